// Flickering sprites, fluttering glow sprites and the ambient effect tasks.
// A flickering sprite is an effect sprite whose width, height and animation
// speed drift toward random targets that change at random moments; it grows
// in, flickers, and near the end of its life shrinks or rises away. Glow
// sprites are small sprites thrown out with a velocity that slow down, fall
// and flutter from side to side while falling. The tasks keep the ambient
// effects going: flickers on a disc, a ring of far flickers, glow-sprite
// showers in the distance and a timed particle shower at a point.
#pragma once

#include <cstddef>

#include "game/Effects/fxsprite.h"
#include "game/core/math_vec.h"
#include "game/core/timed_task.h"
#include "port.h"

struct Particle;

enum : s32 {
    FLICKER_EXTRA = 80,
    GLOW_EXTRA = 64,
    // Effect-sprite handler numbers.
    FLICKER_SECOND_FLICKER = 13,
    FLICKER_SECOND_GROW = 14,
    FLICKER_SECOND_SHRINK = 15,
    FLICKER_SECOND_RISE = 16,
    FLICKER_SECOND_RISE_FAR = 25,
    FLICKER_UPDATE_FACING = 20,
    FLICKER_EXPIRY_PUFF = 1,
    FLICKER_BUILDER_UPRIGHT = 10,
    GLOW_UPDATE_MOVE = 19,
    GLOW_SECOND_MOVE = 30,
    GLOW_BUILDER_ROTATED = 17,
    // Task handler numbers.
    SHOWER_TASK_UPDATE = 91,
    FLICKER_DISC_TASK_EXPIRY = 5,
    FLICKER_RING_TASK_UPDATE = 18,
    GLOW_SHOWER_TASK_UPDATE = 23,
    SHOWER_TASK_EXTRA = 20,
};

struct FlickerSpriteParams {
    Vec3f position;           // 0
    float widthA;             // 12
    float heightA;            // 16
    float widthB;             // 20
    float heightB;            // 24
    float heightC;            // 28
    s16 frameSpeedA;          // 32
    s16 frameSpeedB;          // 34
    s16 life;                 // 36
    u8 colour[4];             // 38
    u16 spriteFlags;          // 42
    u8 alpha, brightness;     // 44
    u8 updateHandler;         // 46
    u8 expiryHandler;         // 47
    s32 extraBytes;           // 48
    u8 endHandler;            // 52
    float rise;               // 56
    float maxHeight;          // 60
    float shrink;             // 64
    float growRate;           // 68
};
static_assert(offsetof(FlickerSpriteParams, extraBytes) == 48);
static_assert(sizeof(FlickerSpriteParams) == 72);

struct FlickerExtra {
    float widthA, widthB, widthTarget;          // 0
    s16 widthTimer, widthPeriod;                // 12
    float widthRate;                            // 16
    float heightA, heightB, heightC;            // 20
    float heightTarget;                         // 32
    s16 heightTimer, heightPeriod;              // 36
    float heightRate;                           // 40
    s32 frameSpeedA, frameSpeedB, frameTarget;  // 44
    s16 frameTimer, framePeriod;                // 56
    float frameRate;                            // 60
    float shrink;                               // 64
    float growRate;                             // 68
    u8 endHandler;                              // 72
    float maxHeight;                            // 76
};
static_assert(offsetof(FlickerExtra, frameSpeedA) == 44);
static_assert(sizeof(FlickerExtra) == FLICKER_EXTRA);

struct GlowSpriteParams {
    Vec3f position;      // 0
    Vec3f velocity;      // 12
    float drag;          // 24: factor a tick
    float gravity;       // 28
    u8 colourRG[2];      // 32: red, green
    u8 blue;             // 34
    u8 alpha;            // 35
    s16 life;            // 36
    float halfWidth;     // 40
    float halfHeight;    // 44
    float minFallSpeed;  // 48
};
static_assert(sizeof(GlowSpriteParams) == 52);

struct GlowExtra {
    Vec3f velocity;       // 0
    float gravity;        // 12
    float drag;           // 16
    float spin[3];        // 20: degrees a frame
    float swing;          // 32: the current swing radius
    float swingGrowth;    // 36
    float swingAngle;     // 40
    float phase;          // 44
    float phaseSpeed;     // 48
    float swingWidth;     // 52
    float minFallSpeed;   // 56
    u32 spare;            // 60
};
static_assert(sizeof(GlowExtra) == GLOW_EXTRA);

struct BurstGlowParams {
    s32 countMin, countRange;       // 0
    Vec3f position;                 // 8
    s16 yawMin, yawRange;           // 20: byte angles
    s16 pitchMin, pitchRange;       // 24
    float speedMin, speedRange;     // 28
    float drag;                     // 36
    float gravityMin, gravityRange; // 40
    s8 colourPicker;                // 48: -1 none
    s16 lifeMin, lifeRange;         // 50
    float halfWidthMin, halfHeightMin, halfWidthRange, halfHeightRange;  // 56
    float minFallSpeed;             // 72
};
static_assert(offsetof(BurstGlowParams, lifeMin) == 50);
static_assert(sizeof(BurstGlowParams) == 76);

// Task data.
struct ShowerTaskData {
    Vec3f point;
    float credit;
    u8 variant;
};
struct FlickerDiscTaskData {
    float centreX, centreZ, radius, y;
};
struct GlowShowerTaskData {
    float credit, rate;
};

// The glow-shower task that fxutil_setWeatherLevel steers (set by the level
// set-up, null when none).
extern TimedTask* fxutil_glowShowerTask;

FxSprite* burst_fxSpritesRandom(const FlickerSpriteParams* params, s32 vertexBuilder, s32 atGroundNode, s32 style,
                                s32 ownerTag, s32 list);
void burst_glowSpritesFromRecord(const BurstGlowParams* params, s32 ownerTag, s32 list);
FxSprite* burst_glowSpriteAt(const GlowSpriteParams* params, s32 ownerTag, s32 list);
// The four colour bytes of the dust colour picker (row 0).
void burst_pickDustColour(u8* colour);

void fxutil_colourByDepth(float* red, float* green, float* blue, float height);
void fxutil_spawnBlast(const float* position, s32 ownerTag, s32 list);
void fxutil_startSparkShower(const float* position, s32 duration, s32 withBlast, s32 variant, s32 ownerTag, s32 list);
void fxutil_setWeatherLevel(s32 level);

// Effect-sprite handlers.
s32 flicker_update(FxSprite* s);
s32 flicker_grow(FxSprite* s);
s32 flicker_shrink(FxSprite* s);
s32 flicker_rise(FxSprite* s);
s32 flicker_riseFar(FxSprite* s);
s32 flicker_keepFacingPlayer(FxSprite* s);
s32 flicker_puff(FxSprite* s);
void* flicker_buildUpright(FxSprite* s, s32 view);
s32 glow_move(FxSprite* s);
void* glow_buildRotated(FxSprite* s, s32 view);

// Task handlers.
void shower_update(TimedTask* task);
void flickerDisc_expire(TimedTask* task);
void flickerRing_update(TimedTask* task);
void glowShower_update(TimedTask* task);
// The resting effect at a character (its particle effect is game data the
// port does not hold: nothing).
struct Character;
void fx_restEffect(Character* ch);
