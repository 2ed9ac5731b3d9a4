// Shattering props, debris fans and small scripted effects: props that break
// into six tumbling model pieces, a fan of model debris thrown upwards, a
// ring and a rectangle of 2D sprites around a point or a prop, removing a
// character with or without a blast, and a per-kind puff of a character.
#pragma once

#include <cstddef>

#include "game/core/math_vec.h"
#include "game/core/object.h"
#include "port.h"

struct Character;
struct Prop;

// The creation record of a display-list model (object kind 16), as the
// model object keeps it after its two matrices.
struct DlModelTemplate {
    Vec3f position;   // 0
    Vec3f rotation;   // 12: degrees
    Vec3f velocity;   // 24
    Vec3f spin;       // 36
    Vec3f scale;      // 48
    s32 life;         // 60: frame ticks
    void* model;      // 64: a loaded dynamic model
    u32 word68;
    float valueA;     // 72
    float valueB;     // 76
    float valueC;     // 80
    u16 half84;       // 84
    u8 byte86;
    u8 radius;        // 87
    u8 modelNumber;   // 88
    u8 byte89;
    u16 half90;
    u8 pad92[4];
};
static_assert(sizeof(void*) == 4);
static_assert(offsetof(DlModelTemplate, life) == 60);
static_assert(offsetof(DlModelTemplate, model) == 64);
static_assert(offsetof(DlModelTemplate, half84) == 84);
static_assert(offsetof(DlModelTemplate, radius) == 87);
static_assert(offsetof(DlModelTemplate, half90) == 90);
static_assert(sizeof(DlModelTemplate) == 96);

struct ShatterPieceB {
    u16 model;
    u8 pad2[2];
    Vec3f offset;
    float rotationX, rotationY;  // degrees
    u32 zero;
};
static_assert(sizeof(ShatterPieceB) == 28);

extern const Vec3f ShatterOffsets[6];
extern const ShatterPieceB ShatterPiecesB[6];

void fx_shatterProp(Prop* prop, s32 modelBase, s32 byte, s32 flags, s32 ownerTag, s32 list);
void fx_shatterPropByMap(Prop* prop, s32 ownerTag, s32 list);
void fx_shatterPropB(Prop* prop, s32 ownerTag, s32 list);
void fx_removeCharacter(Character* character);
void fx_spawnSparkFan(s32 count, s32 model, s32 byte, s32 life, float x, float y, float z, float speed,
                      float scaleMin, float scaleMax, float spread, float fall, s32 ownerTag, s32 list);
void fx_propOutlineSprites(Prop* prop, s32 ownerTag, s32 list);
void fx_spritesAroundRect(Prop* prop, s32 a, s32 b, s32 count, float halfX, float halfZ, float offsetX,
                          float offsetY, float offsetZ, float scale, s32 spriteCount, s32 ownerTag, s32 list);
void fx_spawnSpriteRing(s32 size, s32 colourIndex, s32 count, s32 ownerTag, s32 list, float x, float y, float z,
                        float radius, float sizeSpread);
void fx_characterPuffByKind(Character* character, s32 arg);
// The kind-84 character routine (game data the port does not hold: nothing).
void fxobj_characterAction84(Character* ch, s32 arg, s32 one);
