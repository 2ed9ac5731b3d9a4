// World sprites (object kinds 18 and 103) and their emitters (kinds 17 and
// 102): small textured sprites drawn at the projected screen position of a
// world point (sparks, puffs, flame licks, glints, splashes). An emitter sits
// at an anchor (a fixed point, a followed point or a character joint) and at
// its interval spawns waves of sprites with randomised size, colour, position
// and speed; a sprite lives a few ticks, runs one of nine step hooks a frame
// and draws itself as a screen-aligned rectangle. Kinds 102 and 103 are the
// same code in a later draw group; an emitter of kind 102 spawns at most 3
// sprites a wave.
#pragma once

#include <cstddef>

#include "game/core/object.h"
#include "port.h"

struct TriggerNode;

enum : s32 {
    SPRITEFX_EMITTER_KIND = 17,
    SPRITEFX_KIND = 18,
    SPRITEFX_EMITTER_KIND_LATE = 102,
    SPRITEFX_KIND_LATE = 103,
    SPRITEFX_HOOKS = 9,
    SPRITEFX_LATE_PER_WAVE = 3,
    SPRITEFX_ENDLESS = 0xFFFF,
    SPRITEFX_NO_CHARACTER = 255,
    SPRITEFX_JOINT_ROWS = 6,
};

enum : u16 {
    SPRITEFX_SQUARE = 0x01,
    SPRITEFX_CHANCE_BY_LIFE = 0x04,
    SPRITEFX_BURST = 0x08,
    SPRITEFX_ANCHOR_S16 = 0x10,
    SPRITEFX_ANCHOR_F32 = 0x20,
    SPRITEFX_UPPER_HALF = 0x40,
    SPRITEFX_ANCHOR_SPEED = 0x80,
};

struct SpriteFx {
    ObjectHeader head;            // 0
    s16 x, y, z;                  // 16
    s16 width, height;            // 22
    s16 riseSpeed;                // 26: 8.8 units a tick
    u8 image;                     // 28
    u8 frame;                     // 29
    u8 red, green, blue;          // 30
    u8 alpha;                     // 33
    u8 envRed, envGreen, envBlue; // 34
    u8 stepHook;                  // 37
    u8 life;                      // 38: 0 = fading out
    u8 yFraction;                 // 39
    u8 param[10];                 // 40
    TriggerNode* trigger;         // 52
};
static_assert(offsetof(SpriteFx, riseSpeed) == 26);
static_assert(offsetof(SpriteFx, stepHook) == 37);
static_assert(offsetof(SpriteFx, param) == 40);
static_assert(offsetof(SpriteFx, trigger) == 52);
static_assert(sizeof(SpriteFx) == 56);

struct SpriteFxEmitter {
    ObjectHeader head;              // 0
    s16 anchorX, anchorY, anchorZ;  // 16
    s16 width, height;              // 22
    s16 widthRange, heightRange;    // 26
    s16 riseSpeed;                  // 30
    u16 riseRange;                  // 32
    u16 life;                       // 34: 0xFFFF endless
    u16 flags;                      // 36
    u8 image, frame;                // 38
    u8 red, green, blue, alpha;     // 40
    u8 envRed, envGreen, envBlue;   // 44
    u8 stepHook;                    // 47
    u8 param[10];                   // 48
    u8 paramRange[4];               // 58
    u8 initialLife;                 // 62
    u8 scatterXZ;                   // 63
    u8 scatterY;                    // 64
    u8 character;                   // 65: 255 none
    u8 spriteLife;                  // 66
    u8 interval;                    // 67
    u8 countdown;                   // 68
    u8 chance;                      // 69
    u8 perWave;                     // 70
    u8 burstSpeed;                  // 71
    u8 burstRadius;                 // 72
    u8 joint;                       // 73
    u8 spriteTrigger;               // 74
    u8 pad75;
};
static_assert(offsetof(SpriteFxEmitter, flags) == 36);
static_assert(offsetof(SpriteFxEmitter, param) == 48);
static_assert(offsetof(SpriteFxEmitter, initialLife) == 62);
static_assert(offsetof(SpriteFxEmitter, spriteTrigger) == 74);
static_assert(sizeof(SpriteFxEmitter) == 76);

// Step hooks return 1 to end the sprite.
typedef s32 (*SpriteFxHook)(SpriteFx* s);
extern SpriteFxHook spritefx_hooks[SPRITEFX_HOOKS];

SpriteFxEmitter* spritefx_createEmitter(s32 anchorX, s32 anchorY, s32 anchorZ, s32 image, s32 frame, s32 red,
                                       s32 green, s32 blue, s32 alpha, s32 envRed, s32 envGreen, s32 envBlue,
                                       s32 stepHook, s32 param0, s32 param1, s32 param2, s32 param3, s32 param4,
                                       s32 param5, s32 param6, s32 param7, s32 param8, s32 param9, s32 paramRange0,
                                       s32 paramRange1, s32 paramRange2, s32 paramRange3, s32 width, s32 height,
                                       s32 widthRange, s32 heightRange, s32 life, s32 scatterXZ, s32 scatterY,
                                       s32 character, s32 spriteLife, s32 riseSpeed, s32 riseRange, s32 flags,
                                       s32 interval, s32 chance, s32 perWave, s32 burstSpeed, s32 burstRadius,
                                       s32 laterGroup, s32 joint, s32 spriteTrigger, s32 ownerTag, s32 list);
// The creator's settings, filled field by field, with the values most
// emitters share.
struct SpriteFxEmitterArgs {
    s32 anchor[3] = {0, 0, 0};
    s32 image = 0, frame = 0;
    s32 colour[4] = {255, 255, 255, 0};
    s32 env[3] = {0, 0, 0};
    s32 hook = 0;
    s32 param[10] = {};
    s32 paramRange[4] = {};
    s32 width = 0, height = 0, widthRange = 0, heightRange = 0;
    s32 life = 0, scatterXZ = 0, scatterY = 0, character = SPRITEFX_NO_CHARACTER, spriteLife = 0;
    s32 rise = 0, riseRange = 0, flags = 0, interval = 0, chance = 0, perWave = 1;
    s32 burstSpeed = 0, burstRadius = 0, laterGroup = 0, joint = 0, trigger = 0;
};
inline SpriteFxEmitter* spritefx_createEmitterFrom(const SpriteFxEmitterArgs& a, s32 ownerTag, s32 list) {
    return spritefx_createEmitter(
        a.anchor[0], a.anchor[1], a.anchor[2], a.image, a.frame, a.colour[0], a.colour[1], a.colour[2], a.colour[3],
        a.env[0], a.env[1], a.env[2], a.hook, a.param[0], a.param[1], a.param[2], a.param[3], a.param[4], a.param[5],
        a.param[6], a.param[7], a.param[8], a.param[9], a.paramRange[0], a.paramRange[1], a.paramRange[2],
        a.paramRange[3], a.width, a.height, a.widthRange, a.heightRange, a.life, a.scatterXZ, a.scatterY, a.character,
        a.spriteLife, a.rise, a.riseRange, a.flags, a.interval, a.chance, a.perWave, a.burstSpeed, a.burstRadius,
        a.laterGroup, a.joint, a.trigger, ownerTag, list);
}
SpriteFx* spritefx_createSprite(s32 x, s32 y, s32 z, s32 image, s32 frame, s32 red, s32 green, s32 blue, s32 alpha,
                                s32 envRed, s32 envGreen, s32 envBlue, s32 stepHook, s32 param0, s32 param1,
                                s32 param2, s32 param3, s32 param4, s32 param5, s32 param6, s32 param7, s32 param8,
                                s32 param9, s32 width, s32 height, s32 life, s32 riseSpeed, s32 laterGroup,
                                s32 triggerAction, s32 ownerTag, s32 list);

void spritefx_updateEmitter(ObjectHeader* inst, ObjectHeader* next);
void spritefx_updateSprite(ObjectHeader* inst, ObjectHeader* next);
DisplayListCommand* spritefx_drawSprite(DisplayListCommand* gfx, ObjectHeader* inst, s32 view);
void spritefx_resetFrame();
extern const DisplayListCommand spritefx_leadList[];
extern const DisplayListCommand spritefx_trailList[];

// Speed helpers of the hooks: param[0..1] the x speed, param[2..3] the z
// speed (8.8, high byte first), param[4] and param[5] the fractions.
void spritefx_moveHorizontal(SpriteFx* s);
void spritefx_scaleSpeedX(SpriteFx* s, s32 n);
void spritefx_scaleSpeedZ(SpriteFx* s, s32 n);
void spritefx_scaleSpeedXZ(SpriteFx* s, s32 n);
void spritefx_scaleSpeedAll(SpriteFx* s, s32 n);
void spritefx_randomDirection(s32 flags, float* x, float* y, float* z);

// Presets; each returns its (first) emitter or null.
SpriteFxEmitter* spritefx_presetPointPuff(float* point, s32 life, s32 image, s32 ownerTag, s32 list);
SpriteFxEmitter* spritefx_presetCharacterGlow(s32 slot, s32 life, s32 ownerTag, s32 list);
SpriteFxEmitter* spritefx_presetPlayerSparkle(s32 player, s32 minGap, s32 ownerTag, s32 list);
SpriteFxEmitter* spritefx_presetSparkle(s32 slot, s32 life, s32 ownerTag, s32 list);
SpriteFxEmitter* spritefx_presetSparklePair(s32 slot, s32 life, s32 spriteLife2, s32 trigger2, s32 ownerTag,
                                           s32 list);
SpriteFxEmitter* spritefx_presetBurst(s32 x, s32 y, s32 z, s32 laterGroup, s32 ownerTag, s32 list);
SpriteFxEmitter* spritefx_presetSmokeAtCharacter(s32 slot, s32 life, s32 ownerTag, s32 list);
SpriteFxEmitter* spritefx_presetSplash(s32 x, s32 y, s32 z, s32 angle, s32 single, s32 ownerTag, s32 list);
void spritefx_sprayAt(s32 x, s32 y, s32 z, s32 count, s32 speed, s32 ownerTag, s32 list);
SpriteFxEmitter* spritefx_presetSmokePair(s32 x, s32 y, s32 z, s32 life, s32 soundLevel, s32 xSpeedHigh,
                                         s32 riseSpeed, s32 zSpeedHigh, s32 size, s32 sizeRange, s32 scatter,
                                         s32 subType1, s32 subType2, s32 ownerTag, s32 list);
struct Vec3f;
// Sprites along the four edges of the outline through `corners`, drifting
// outward from (centreX, centreZ).
void spritefx_alongOutline(const Vec3f* corners, s32 subType, s32 colourIndex, s32 countA, float centreX,
                           float centreZ, float scale, s32 countB, s32 ownerTag, s32 list);
