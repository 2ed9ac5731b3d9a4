// Sprite sprays (object kind 7): an invisible object that, for a number of
// ticks, throws world sprites (kind 5) up and out from a small circle around
// a point or a followed position; each sprite falls back and ends when it
// comes down to the height it started from. Also the kind-5 sprite hooks 0
// (shrink or pulse, landing) and 9 (growth), and the glow sprite of bursts.
#pragma once

#include <cstddef>

#include "game/core/math_vec.h"
#include "game/core/object.h"
#include "game/core/objsprite.h"
#include "port.h"

enum : s32 {
    SPRITESPRAY_KIND = 7,
    SPRITEHOOK_PULSE = 0,
    SPRITEHOOK_GROW = 9,
};

struct SpriteSpray {
    ObjectHeader head;  // 0
    float* follow;      // 16: three floats to follow, or null
    u8 imageIndex;      // 20: row of the effect image table
    u8 mode;            // 21: the sprites' mode word; 1 pulse, 2 dim orange
    s16 x, y, z;        // 22
    s16 riseSpeed;      // 28: 8.8
    s16 riseSpread;     // 30
    s16 outSpeed;       // 32
    s16 outSpread;      // 34
    s16 endSize;        // 36
    s16 startSize;      // 38
    s16 perFrame;       // 40
    s16 timer;          // 42: ticks left
};
static_assert(offsetof(SpriteSpray, imageIndex) == 20);
static_assert(offsetof(SpriteSpray, riseSpeed) == 28);
static_assert(offsetof(SpriteSpray, timer) == 42);
static_assert(sizeof(SpriteSpray) == 44);

// The 56-byte record of a kind-5 sprite, as objsprite_createExtended copies it.
struct SpriteRecord {
    const void* image;  // 0: image descriptor
    s16 hookLow;        // 4: the hook word's low half
    s16 hookHigh;       // 6: its high half
    u32 mode;           // 8
    u16 animPosition;   // 12: 8.8 frames
    s16 animSpeed;      // 14
    s16 pos[3];         // 16: x, y, z whole units
    s16 speedX, speedZ; // 22: 8.8 units per tick
    s16 size;           // 26
    u8 fracX, fracZ, fracY;  // 28
    s8 frameHook;       // 31: -1 none
    s16 speedY;         // 32
    s16 gravity;        // 34
    s16 scaleX, scaleY; // 36
    s16 life;           // 40: ticks
    s8 fade;            // 42
    u8 phase;           // 43
    u8 colour[4];       // 44: red, green, blue, alpha
    u8 colour2[3];      // 48
    u8 pad51;
    u16 flags;          // 52
    u8 pad54[2];
};
static_assert(offsetof(SpriteRecord, mode) == 8);
static_assert(offsetof(SpriteRecord, pos) == 16);
static_assert(offsetof(SpriteRecord, size) == 26);
static_assert(offsetof(SpriteRecord, frameHook) == 31);
static_assert(offsetof(SpriteRecord, life) == 40);
static_assert(offsetof(SpriteRecord, colour) == 44);
static_assert(offsetof(SpriteRecord, flags) == 52);
static_assert(sizeof(SpriteRecord) == 56);

// The glow record of bursts.
struct GlowRecord {
    float position[3];     // 0: float mode
    s16 pos[3];            // 12
    u8 frac[3];            // 18
    u8 unused21;
    s16 scaleX, scaleY;    // 22
    s16 growthX, growthY;  // 26
    s16 speedX, speedZ, speedY;  // 30
    s16 gravity;           // 36
    s16 life;              // 38
    u8 colour[3];          // 40
    u8 colour2[3];         // 43
    u8 intensity;          // 46
    u8 alpha;              // 47
    u8 fade;               // 48
    u8 phase;              // 49
};
static_assert(offsetof(GlowRecord, scaleX) == 22);
static_assert(offsetof(GlowRecord, colour) == 40);
static_assert(offsetof(GlowRecord, phase) == 49);
static_assert(sizeof(GlowRecord) == 52);

void spritespray_create(s32 imageIndex, s32 mode, s32 x, s32 y, s32 z, s32 riseSpeed, s32 riseSpread, s32 outSpeed,
                        s32 outSpread, s32 endSize, s32 startSize, s32 perFrame, s32 timer, s32 follow, s32 ownerTag,
                        s32 list);
void spritespray_update(ObjectHeader* inst, ObjectHeader* next);
void spritespray_spawnOne(s32 imageIndex, s32 mode, s32 x, s32 y, s32 z, s32 angleRange, s32 riseSpeed,
                          s32 riseSpread, s32 outSpeed, s32 outSpread, s32 radius, s32 endSize, s32 startSize,
                          s32 ownerTag, s32 list, float angleOffset);
void spritehook_pulse(ObjectHeader* sprite);
void spritehook_grow(ObjectHeader* sprite);
void spritehook_growMode1(ObjectHeader* sprite);
void fxutil_spawnGlowSprite(const GlowRecord* glow, s32 floatMode);

// The two 16 x 16 intensity-alpha smoke images of scatter row 4 (index 0 or 1).
const SpriteInfo* scatter_smokeImage(s32 index);

// Scatter spawner row 4: one grey kind-5 sprite at the piece point, thrown up
// and out along the piece angle. Word 0 picks one of the two fixed images (0
// or 1; any other word spawns nothing); the caller byte is the owner tag.
s32 scatter_spriteRow(s32 mode, s32 index, s32 angle, const Vec3f* point, const Vec3f* centre, float radius,
                      float extra, s32 baseAngle, void* word0, s32 word1, s32 byte);

// A sprite parameter set of the preset bursts (44 bytes). Ranges are
// base + random mod (range + 1) for integers, base + frand x range for floats.
struct BurstSpriteSet {
    u8 head[4];           // 0: not read by the sprite row
    u16 pitchBase;        // 4: byte angle (negative upward)
    u16 pitchRange;       // 6
    float speedBase;      // 8
    float speedRange;     // 12
    u16 lifeBase;         // 16
    u16 lifeRange;        // 18
    u8 alphaBase;         // 20
    u8 alphaRange;        // 21
    u8 pad22[2];
    float sizeBase;       // 24
    float sizeRange;      // 28
    float gravityBase;    // 32
    float gravityRange;   // 36
    float chance;         // 40: of the landing hook
};
static_assert(offsetof(BurstSpriteSet, pitchBase) == 4);
static_assert(offsetof(BurstSpriteSet, speedBase) == 8);
static_assert(offsetof(BurstSpriteSet, lifeBase) == 16);
static_assert(offsetof(BurstSpriteSet, alphaBase) == 20);
static_assert(offsetof(BurstSpriteSet, sizeBase) == 24);
static_assert(offsetof(BurstSpriteSet, chance) == 40);
static_assert(sizeof(BurstSpriteSet) == 44);

// The sprite parameter sets that column 3 of a burst preset names. The game
// data carries none yet: with no sets the row spawns nothing.
extern const BurstSpriteSet* BurstSpriteSets;
extern s32 BurstSpriteSetCount;

// Scatter spawner row 12: one sprite particle at the piece point from the
// sprite parameter set of a burst preset. Word 0 is the burst's data block
// (ground hit, list, and the picker in its byte 8), word 1 the preset.
s32 scatter_presetSpriteRow(s32 mode, s32 index, s32 angle, const Vec3f* point, const Vec3f* centre, float radius,
                            float extra, s32 baseAngle, void* word0, s32 word1, s32 byte);
