// Sprite sprays (object kind 7): an invisible object that, for a number of
// ticks, throws world sprites (kind 5) up and out from a small circle around
// a point or a followed position; each sprite falls back and ends when it
// comes down to the height it started from. Also the kind-5 sprite hooks 0
// (shrink or pulse, landing) and 9 (growth), and the glow sprite of bursts.
#pragma once

#include <cstddef>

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
