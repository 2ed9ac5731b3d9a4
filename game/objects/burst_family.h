// The burst family's members that spawn no model particles: sprite
// particles, particle-system presets, droplet streams, parameter ribbons,
// particles from a caller's template and streaks, spread over byte-angle
// cones or over a disc in the plane of a level triangle. Each follows the
// family's count rule (min + r mod (range + 1)), random ranges
// (min + rand x range) and draw order, and passes the owner tag and list on.
#pragma once

#include <cstddef>

#include "game/Effects/Ribbon/ribbon.h"
#include "game/collision/collision_ground.h"
#include "game/core/math_vec.h"
#include "port.h"

enum : u8 {
    BURST_PLANE_NORMAL_SCALED = 0x1,  // the normal is normalised and scaled to 1000
    BURST_PLANE_AXES_SET = 0x2,
    BURST_PLANE_AXES_UNIT = 0x4,
};

struct BurstPlane {
    u8 flags;
    u8 pad1[3];
    Vec3f normal;    // 4: the disc's axis
    Vec3f axisA;     // 16
    Vec3f axisB;     // 28
    float radius;    // 40
};
static_assert(offsetof(BurstPlane, normal) == 4);
static_assert(offsetof(BurstPlane, radius) == 40);
static_assert(sizeof(BurstPlane) == 44);

// A level triangle and the side its disc faces.
struct BurstPolygon {
    Vec3f facing;    // the normal is turned so that its dot product with this is not negative
    s16 tri[9];      // 12
    u16 pad30;
    float radius;    // 32
};
static_assert(offsetof(BurstPolygon, tri) == 12);
static_assert(sizeof(BurstPolygon) == 36);

// The cone of a burst: byte angles, each min + r mod (range + 1).
struct BurstCone {
    s16 yawMin, yawRange, pitchMin, pitchRange;
};

struct BurstSpriteParams {
    Vec3f position;
    s16 countMin, countRange;        // 12
    float speedMin, speedRange;      // 16
    s16 lifeMin, lifeRange;          // 24
    float sizeAMin, sizeARange;      // 28
    u8 shadeMin, shadeRange;         // 36
    u8 pad38[2];
    float sizeBMin, sizeBRange;      // 40
    u8 picker;                       // 48
    u8 pad49[3];
    float chanceA;                   // 52
    u8 styleByte;                    // 56
    u8 pad57[3];
    float chanceB;                   // 60
};
static_assert(offsetof(BurstSpriteParams, shadeMin) == 36);
static_assert(offsetof(BurstSpriteParams, chanceB) == 60);
static_assert(sizeof(BurstSpriteParams) == 64);

struct BurstQuadParams {
    s32 countMin, countRange;
    Vec3f origin;
    s16 yawMin, yawRange, pitchMin, pitchRange;
    float maxDistance;
    float sizeMin, sizeRange;
    s16 lifeMin, lifeRange;
    u8 picker;
    u8 pad45[3];
};
static_assert(offsetof(BurstQuadParams, maxDistance) == 28);
static_assert(sizeof(BurstQuadParams) == 48);

struct BurstPresetParams {
    Vec3f position;
    float scaleBMin, scaleBRange;
    float scaleAMin, scaleARange;
    float speedMin, speedRange;
    s16 countMin, countRange;
    s16 valueEMin, valueERange;
    s16 lifeMin, lifeRange;
    u16 shadeMin;
    s16 shadeRange;
    u8 preset;
    u8 pad53[3];
    float chance;
    s16 styleA, styleB;
    s32 styleC;
};
static_assert(offsetof(BurstPresetParams, countMin) == 36);
static_assert(offsetof(BurstPresetParams, chance) == 56);
static_assert(sizeof(BurstPresetParams) == 68);

// A burst of animated model effects in a cone (min + range pairs).
struct BurstModelFxParams {
    s32 countMin, countRange;        // 0: a count of 0 spawns nothing
    Vec3f position;                  // 8
    u16 yawMin;                      // 20
    s16 yawRange;
    u16 pitchMin;                    // 24
    s16 pitchRange;
    float lengthMin, lengthRange;    // 28
    u32 dataWord;                    // 36
    float floatBMin, floatBRange;    // 40
    u16 timerMin;                    // 48
    s16 timerRange;
    u32 templateWordA;               // 52
    u32 templateWordB;               // 56
    u32 modelWord;                   // 60
    float sizeMin, sizeRange;        // 64
    float floatAMin, floatARange;    // 72
    float scaleMin[3];               // 80
    float scaleRange[3];             // 92
    u32 templateWordC;               // 104
    u32 templateWordD;               // 108
    u8 effectFlags;                  // 112
    u8 dataByte;
    u16 templateHalfA;               // 114
    u16 templateHalfB;
    u8 pad118[2];
};
static_assert(offsetof(BurstModelFxParams, dataWord) == 36);
static_assert(offsetof(BurstModelFxParams, scaleMin) == 80);
static_assert(offsetof(BurstModelFxParams, effectFlags) == 112);
static_assert(sizeof(BurstModelFxParams) == 120);

struct BurstSet8Params {
    s32 countMin, countRange;
    Vec3f position;                  // 8
    float floatAMin, floatARange;    // 20
    float floatBMin, floatBRange;    // 28
    float speedMin, speedRange;      // 36
    s16 yawMin, yawRange, pitchMin, pitchRange;  // 44
    s32 elementMin, elementRange;    // 52
    u16 timerMin;                    // 60
    s16 timerRange;
    u16 systemFlags;                 // 64
    u16 blockHalf;                   // 66
    u8 blockByte;                    // 68
    u8 colourAMin[4];                // 69
    u8 colourARange[4];
    u8 colourBMin[4];
    u8 colourBRange[4];
    u8 extraMin, extraRange;         // 85
    u8 blockBytes[2];                // 87
    u8 pad89[3];
    s32 blockWords[3];               // 92
    s16 blockHalf2;                  // 104
    u8 blockByte2;                   // 106
    u8 pad107;
    s32 blockWord4;                  // 108
    u16 blockHalf3;                  // 112
    u16 pad114;
};
static_assert(offsetof(BurstSet8Params, yawMin) == 44);
static_assert(offsetof(BurstSet8Params, blockHalf) == 66);
static_assert(offsetof(BurstSet8Params, blockWords) == 92);
static_assert(offsetof(BurstSet8Params, blockHalf3) == 112);
static_assert(sizeof(BurstSet8Params) == 116);

// The six step values of the ribbon members (low bytes count).
struct BurstRibbonSteps {
    s32 motionStep, fadeStep, endHook, groundHook, altGroundHook, spareByte;
};

struct BurstRibbonParams {
    Vec3f position;
    float halfWidthMin, halfWidthRange;  // 12
    float gravityMin, gravityRange;      // 20
    float speedMin, speedRange;          // 28
    s16 countMin, countRange;            // 36
    u16 yawMin;                          // 40
    s16 yawRange;
    u16 pitchMin;                        // 44
    s16 pitchRange;
    u16 elementMin;                      // 48
    s16 elementRange;
    u16 timerMin;                        // 52
    s16 timerRange;
    u8 texture;                          // 56
    u8 systemFlags;
    u8 ribbonFlags;
    u8 pad59;
    BurstRibbonSteps steps;              // 60
    u8 brightness;                       // 84
    u8 alphaMin, alphaRange;
    u8 pad87;
    s32 lightSets;                       // 88
    s32 lightWord;                       // 92
    RibbonRenderBlock render;            // 96
    s32 fadeWord;                        // 128: fade start (high half) and rate (low half)
    s32 drawWord;                        // 132
};
static_assert(offsetof(BurstRibbonParams, steps) == 60);
static_assert(offsetof(BurstRibbonParams, render) == 96);
static_assert(sizeof(BurstRibbonParams) == 136);

struct BurstRibbonAtParams {
    Vec3f position;
    float halfWidthMin, halfWidthRange;
    float gravityMin, gravityRange;
    float speedMin, speedRange;
    s16 countMin, countRange;            // 36
    u16 yawMin;
    s16 yawRange;
    u16 pitchMin;
    s16 pitchRange;
    u16 elementMin;
    s16 elementRange;
    u16 timerMin;                        // 52
    s16 timerRange;
    u8 texture;                          // 56
    u8 ribbonFlags;
    u8 pad58[2];
    BurstRibbonSteps steps;              // 60
    u8 brightness;                       // 84
    u8 alpha;
    u8 pad86[2];
};
static_assert(offsetof(BurstRibbonAtParams, steps) == 60);
static_assert(sizeof(BurstRibbonAtParams) == 88);

struct BurstRibbonPolygonParams {
    Vec3f position;
    Vec3f facing;                        // 12
    s16 tri[9];                          // 24
    u16 pad42;
    float discRadius;                    // 44
    float halfWidthMin, halfWidthRange;  // 48
    float gravityMin, gravityRange;      // 56
    float speedMin, speedRange;          // 64
    s16 countMin, countRange;            // 72
    u16 elementMin;                      // 76
    s16 elementRange;
    u16 timerMin;                        // 80
    s16 timerRange;
    u8 texture;                          // 84
    u8 systemFlags;
    u8 ribbonFlags;
    u8 pad87;
    BurstRibbonSteps steps;              // 88
    u8 brightness;                       // 112
    u8 alphaMin, alphaRange;
    u8 pad115;
    s32 lightSets;                       // 116
    s32 lightWord;                       // 120
    RibbonRenderBlock render;            // 124
    s32 fadeWord;                        // 156
    s32 drawWord;                        // 160
};
static_assert(offsetof(BurstRibbonPolygonParams, steps) == 88);
static_assert(offsetof(BurstRibbonPolygonParams, render) == 124);
static_assert(sizeof(BurstRibbonPolygonParams) == 164);

struct BurstTemplateParams {
    s16 countMin, countRange;
    u8 sprite;                           // 4
    u8 pad5;
    u16 renderPreset;                    // 6: the template's word before its life
    u32 geometrySet;                     // 8: the first word
    u32 geometryClear;                   // 12: the mode word
    u16 lifeMin;                         // 16
    s16 lifeRange;
    s32 animSpeedMin, animSpeedRange;    // 20
    u8 colour1[4];                       // 28
    u8 colour2[3];                       // 32: r and g as one half-word, then b
    u8 alphaMin, alphaRange;             // 35
    u8 brightness;                       // 37
    s16 fadeStart;                       // 38
    s16 fadeRate, growStart;             // 40
    float growFactor;                    // 44
    float sizeMin, sizeRange;            // 48
    Vec3f position;                      // 56
    u16 yawMin, pitchMin;                // 68
    s16 yawRange, pitchRange;            // 72
    float speedMin, speedRange;          // 76
    float gravityMin, gravityRange;      // 84
    u32 flags;                           // 92
    s8 behaviourHook;                    // 96
    s8 deathHook;
    u16 colourModes;                     // 98: primitive (high byte) and environment mode
    u8 typeByte;                         // 100
    u8 pad101[3];
    u32 tailWord;                        // 104
};
static_assert(offsetof(BurstTemplateParams, lifeMin) == 16);
static_assert(offsetof(BurstTemplateParams, fadeStart) == 38);
static_assert(offsetof(BurstTemplateParams, position) == 56);
static_assert(offsetof(BurstTemplateParams, flags) == 92);
static_assert(sizeof(BurstTemplateParams) == 108);

struct BurstStreakParams {
    s16 countMin, countRange;
    Vec3f start;                         // 4
    u16 yawMin, pitchMin;                // 16
    s16 yawRange, pitchRange;            // 20
    float wideSpeedMin, wideSpeedRange;  // 24
    float tipSpeedMin, tipSpeedRange;    // 32
    u8 wideColour[4];                    // 40
    u8 tipColour[4];                     // 44
    u8 flags;                            // 48
    u8 pad49;
    s16 lifeMin, lifeRange;              // 50
    u16 presets;                         // 54
    float halfWidthMin, halfWidthRange;  // 56
    u8 alphaMin, alphaRange;             // 64
    s16 fadeStart;                       // 66
    s16 fadeRate;                        // 68
    u8 typeByte;                         // 70
    u8 pad71;
};
static_assert(offsetof(BurstStreakParams, flags) == 48);
static_assert(offsetof(BurstStreakParams, halfWidthMin) == 56);
static_assert(sizeof(BurstStreakParams) == 72);

struct BurstKind5Params {
    Vec3f position;
    s16 countMin, countRange;        // 12
    u16 yawMin;                      // 16
    s16 yawRange;
    u16 pitchMin;                    // 20
    s16 pitchRange;
    float speedMin, speedRange;      // 24
    u16 lifeMin;                     // 32
    s16 lifeRange;
    u16 gravityMin;                  // 36
    s16 gravityRange;
    u8 hookByte;                     // 40
    u8 spriteFlags;
    u16 fadeMin;                     // 42
    s16 fadeRange;
    u16 frameSpeed;                  // 46
    u16 scaleAMin;                   // 48
    s16 scaleARange;
    u16 scaleBMin;                   // 52
    s16 scaleBRange;
    u32 image;                       // 56: the image descriptor's address
    u8 shade;                        // 60
    u8 alpha;
    u8 pad62[2];
};
static_assert(offsetof(BurstKind5Params, hookByte) == 40);
static_assert(offsetof(BurstKind5Params, image) == 56);
static_assert(sizeof(BurstKind5Params) == 64);

struct BurstFxSpriteParams {
    s16 countMin, countRange;
    Vec3f position;                  // 4
    Vec3f facing;                    // 16
    s16 tri[9];                      // 28
    u16 pad46;
    float discRadius;                // 48
    u8 spriteWord[4];                // 52: sprite id, variant, render preset, combiner preset
    s16 lifeMin, lifeRange;          // 56
    float halfSizeMin, halfSizeRange;  // 60
    s32 spriteFlags;                 // 68
    u8 alphaMin, alphaRange;         // 72
    u8 pad74[2];
    float valueMin, valueRange;      // 76
    float speedMin, speedRange;      // 84
    u16 colourModes;                 // 92: primitive (high byte) and environment mode
    u16 pad94;
    s32 lightSets;                   // 96
    s32 lightWord;                   // 100
    s32 fadeWord;                    // 104: fade start (high half) and rate (low half)
    s32 extraWord;                   // 108
    float spin;                      // 112
};
static_assert(offsetof(BurstFxSpriteParams, tri) == 28);
static_assert(offsetof(BurstFxSpriteParams, colourModes) == 92);
static_assert(sizeof(BurstFxSpriteParams) == 116);

// The bytes behind a disc effect sprite.
struct BurstFxSpriteExtra {
    Vec3f velocity;
    float value;
    s32 extraWord;
    float spinX, spinY, spinZ;
};
static_assert(sizeof(BurstFxSpriteExtra) == 32);

void burst_planeFromPolygon(const BurstPolygon* polygon, BurstPlane* plane);
s32 burst_completePlane(BurstPlane* plane);
void burst_randomPointOnDisc(const BurstPlane* plane, Vec3f* out, float scale);

void burst_spriteParticlesOnPlane(BurstPlane* plane, const BurstSpriteParams* params, const GroundHit* ground,
                                  s32 ownerTag, s32 list);
void burst_spriteParticlesOnPolygon(const BurstPolygon* polygon, const BurstSpriteParams* params,
                                    const GroundHit* ground, s32 ownerTag, s32 list);
void burst_spriteParticlesInCone(const BurstCone* cone, const BurstSpriteParams* params, const GroundHit* ground,
                                 s32 ownerTag, s32 list);
void burst_systemPresetsOnDisc(BurstPlane* plane, const BurstPresetParams* params, const GroundHit* ground,
                               s32 ownerTag, s32 list);
void burst_systemPresetsOnPolygon(const BurstPolygon* polygon, const BurstPresetParams* params,
                                  const GroundHit* ground, s32 ownerTag, s32 list);
void burst_systemPresetsInCone(const BurstCone* cone, const BurstPresetParams* params, const GroundHit* ground,
                               s32 ownerTag, s32 list);
void burst_particleSystemsInCone(const BurstSet8Params* params, s32 ownerTag, s32 list);
void burst_particleSystemsBySine(const BurstRibbonParams* params, s32 ownerTag, s32 list);
void burst_particleSystemsAt(const BurstRibbonAtParams* params, s32 ownerTag);
void burst_particleSystemsOnPolygon(const BurstRibbonPolygonParams* params, s32 ownerTag, s32 list);
void burst_particlesFromTemplate(const BurstTemplateParams* params, s32 viewMask, s32 ownerTag, s32 list);
void burst_streaksFromRecord(const BurstStreakParams* params, s32 ownerTag);
void burst_kind5SpritesFromRecord(const BurstKind5Params* params, s32 ownerTag, s32 list);
void burst_fxSpritesOnPolygon(const BurstFxSpriteParams* params, s32 ownerTag, s32 list);
// Animated model effects flung in a cone from a point.
void burst_modelEffectsInCone(const BurstModelFxParams* params, s32 ownerTag, s32 list);
// Attempts rays from the origin; hits on marked surfaces get textured quads.
void burst_quadSpritesOnSurfaces(const BurstQuadParams* params, s32 ownerTag, s32 list);

struct GroundHit;

// Left-outs: routines whose game data no description gives; each logs its
// name once and does nothing (a null or unchanged result).
// The blood of the second style: a burst between two points, drops at a position, one drop.
void altblood_spawnBurst(const Vec3f* pointA, const Vec3f* pointB, const Vec3f* direction, s32 a, s32 b, s32 c, s32 ownerTag, s32 list);
void altblood_spawnDrops(const Vec3f* position, const GroundHit* ground, s32 ownerTag, s32 list);
void altblood_spawnDrop(float gravity, float factor, float size, const Vec3f* position, const Vec3f* velocity, s32 alpha, s32 life, s32 flag, const GroundHit* ground, s32 ownerTag, s32 list);
// Pieces at a landing point; the two values and the flag come from the caller's record.
void fx_spawnLandingBurst(s32 count, s32 value1, s32 value2, s32 flag, const Vec3f* point, float sizeA, float sizeB, float sizeC, float sizeD, float sizeE, s32 ownerTag, s32 list);
// Particle bursts on a disc at the character's ground point, and a preset
// cone burst of model particles at a point on the ground: their records are
// game data the port does not hold.
struct Character;
void fx_groundDiscBurst(Character* ch, s32 ownerTag, s32 list);
void burst_chipsAtPoint(const float* point, const GroundHit* ground, s32 preset, s32 count, s32 ownerTag, s32 list);
