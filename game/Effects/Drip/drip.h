// Character drips (object kind 31): a drip source bound to a character
// releases short parameter ribbons from two points of the character now and
// then; they hang from the character while they grow (ribbon motion step 5),
// then fall free and splash where they land (ribbon hook-list entries 3, 4, 5
// and 10). The file also gives scatter row 2 with its ring caller and a burst
// of ribbons at a character.
#pragma once

#include <cstddef>

#include "game/Effects/ParticleSystem/psys.h"
#include "game/collision/collision_ground.h"
#include "game/core/math_vec.h"
#include "port.h"

struct Character;

enum : s32 {
    DRIPSOURCE_KIND = 31,
    DRIPSOURCE_SIZE = 68,
    DRIP_MOTION_STEP = 5,
    DRIP_POINTS = 2,
};

struct DripSource {
    ObjectHeader head;
    float speed, speedRange;            // 16
    float halfWidth, halfWidthRange;    // 24
    s16 capacityRange;                  // 32
    s16 directionRange;                 // 34: byte angle
    Character* character;               // 36
    u8 characterId;                     // 40
    u8 texture;                         // 41
    u8 ribbonFlags;                     // 42
    u8 pad43;
    s32 timer[DRIP_POINTS];             // 44: ticks
    float lastX[DRIP_POINTS];           // 52
    float lastZ[DRIP_POINTS];           // 60
};
static_assert(offsetof(DripSource, character) == 36);
static_assert(offsetof(DripSource, timer) == 44);
static_assert(offsetof(DripSource, lastZ) == 60);
static_assert(sizeof(DripSource) == DRIPSOURCE_SIZE);

// The bytes a drip ribbon keeps after its parameter block: the source, the
// point number and a local offset per ring slot.
struct DripRibbonExtra {
    DripSource* source;
    u8 point;
    u8 pad5[3];
    Vec3f local[1];   // capacity of them
};
static_assert(offsetof(DripRibbonExtra, local) == 8);

DripSource* drip_start(Character* ch, s32 ownerTag, s32 list);
void drip_stopAll();
void drip_update(ObjectHeader* inst, ObjectHeader* next);
void drip_onMessage(ObjectHeader* inst, void* data, s32 number);
void drip_kill(ObjectHeader* inst);
void drip_delete(ObjectHeader* inst);
// The character point n (0 or 1) of the 16-bit joint-position table.
Vec3f drip_characterPoint(const Character* ch, s32 n);

// Ribbon motion step 5.
s32 drip_growAttached(ParticleSystem* s);
// Ribbon hook-list entries 3, 4, 5 and 10.
s32 drip_groundSplash(ParticleSystem* s, const GroundHit* ground, float x, float y, float z, float height);
s32 drip_markA(ParticleSystem* s, const GroundHit* ground, float x, float y, float z, float height);
s32 drip_markB(ParticleSystem* s, const GroundHit* ground, float x, float y, float z, float height);
s32 drip_propSplash(ParticleSystem* s, const GroundHit* ground, float x, float y, float z, float height);

// Rotating-sprite hook 12 of the landing splash: both sizes drop by 26 each
// frame; at 9 or less the splash ends.
enum : s32 {
    DRIP_SPLASH_SIZES_AT = 144,
    DRIP_SPLASH_SHRINK = 26,
    DRIP_SPLASH_LAST = 9,
};
void drip_splashSpriteHook(ObjectHeader* inst);

// Scatter row 2 and its ring.
s32 scatter_ribbonPiece(s32 mode, s32 index, s32 angle, const Vec3f* point, const Vec3f* centre, float radius,
                        float extra, s32 baseAngle, void* word0, s32 word1, s32 byte);
s32 scatter_ribbonRing(const Vec3f* centre, float extra, void* word0, s32 word1, s32 ownerTag);
// 30 ribbons flung out around a character; 0 without a character.
s32 ribbon_burstAtCharacter(Character* ch, s32 ownerTag);
