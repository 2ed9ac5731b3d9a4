// Animated-model effects (object kinds 54, 76 and 91): one animated dynamic
// model shown as an effect object, with debris, flying or spinning props and
// animated set pieces as its uses. Four small hook tables give an effect its
// motion, its placing, and extra commands before and after its draw; the
// three kinds differ only in the draw group they belong to.
#pragma once

#include <cstddef>

#include "game/core/dl_cache.h"
#include "game/core/math_vec.h"
#include "game/core/object.h"
#include "game/levels/dynmodel.h"
#include "port.h"

enum : s32 {
    MODELFX_KIND = 54,
    MODELFX_KIND_B = 76,  // flag 0x10
    MODELFX_KIND_C = 91,  // flag 0x80, before 0x10
    MODELFX_MOTION_SIZE = 56,
    MODELFX_OTHER_MODE_HIGH = 0x82C00,
    MODELFX_UPDATE_HOOKS = 4,
    MODELFX_CHECK_HOOKS = 7,
    MODELFX_PREDRAW_HOOKS = 4,
    MODELFX_POSTDRAW_HOOKS = 1,
};

enum : u8 {
    MODELFX_TIMED = 0x01,
    MODELFX_LIGHTS = 0x02,
    MODELFX_LIGHT_OPTION = 0x04,
    MODELFX_VIEW_MASK = 0x08,
    MODELFX_AS_KIND_B = 0x10,
    MODELFX_FADE = 0x20,
    MODELFX_ALT_MATERIALS = 0x40,
    MODELFX_AS_KIND_C = 0x80,
};

// The creation record, copied verbatim into the effect.
struct ModelEffectParams {
    u8 flags;              // 0
    s8 updateHook;         // 1: -1 none
    s8 checkHook;          // 2
    s8 preDrawHook;        // 3
    s8 postDrawHook;       // 4
    u8 spare5;
    s16 timer;             // 6: frame ticks left (MODELFX_TIMED)
    u32 model;             // 8: the dynamic model slot, loaded by the creator
    u32 modelVariant;      // 12
    u32 renderModeA;       // 16
    u32 geometryClear;     // 20
    u32 geometrySet;       // 24
    u32 renderModeRow;     // 28
    u8 combinePreset;      // 32
    u8 spare33[3];
    u32 renderModeB;       // 36
    u32 renderModeC;       // 40
    u8 primColourMode;     // 44
    u8 envColourMode;      // 45
    u8 spare46[2];
    u8 colourA[4];         // 48: rgba
    u8 colourB[4];         // 52
    u8 spare56[4];
    void* owner;           // 60
    u8 ownerTag;           // 64
    u8 lightMode;          // 65
    u8 spare66[2];
    Vec3f position;        // 68
    const u8* viewMask;    // 80: its 16-bit word at byte 2 holds the view bits
    s16 fadeStart;         // 84
    u16 fadeRate;          // 86
};
static_assert(sizeof(void*) == 4);
static_assert(offsetof(ModelEffectParams, timer) == 6);
static_assert(offsetof(ModelEffectParams, model) == 8);
static_assert(offsetof(ModelEffectParams, combinePreset) == 32);
static_assert(offsetof(ModelEffectParams, primColourMode) == 44);
static_assert(offsetof(ModelEffectParams, colourA) == 48);
static_assert(offsetof(ModelEffectParams, owner) == 60);
static_assert(offsetof(ModelEffectParams, position) == 68);
static_assert(offsetof(ModelEffectParams, viewMask) == 80);
static_assert(offsetof(ModelEffectParams, fadeRate) == 86);
static_assert(sizeof(ModelEffectParams) == 88);

struct ModelEffect {
    ObjectHeader head;           // 0
    ModelEffectParams p;         // 16
    DynModelInstance* instance;  // 104
    u32* displayLists;           // 108
    u8 displayListCount;         // 112
    u8 pad113[3];
    void* segmentBase;           // 116: segment 1 of the model's lists
    u32 fourth;                  // 120
    u32 pad124;
    FloatMatrix matrix[2];       // 128: per frame parity, the instance's root
    ObjectLightBlock lights;     // 256
    u8 extra[8];                 // 288: the caller's bytes begin here
};
static_assert(offsetof(ModelEffect, p) == 16);
static_assert(offsetof(ModelEffect, instance) == 104);
static_assert(offsetof(ModelEffect, matrix) == 128);
static_assert(offsetof(ModelEffect, lights) == 256);
static_assert(offsetof(ModelEffect, extra) == 288);

enum : u32 { MODELFX_FIXED_SIZE = offsetof(ModelEffect, extra) };

enum : u8 {
    MODELFX_MOVE = 0x01,
    MODELFX_SPIN = 0x02,
    MODELFX_GRAVITY = 0x04,
    MODELFX_DRAG = 0x08,
};

// The first extra bytes of an effect made by modelfx_createWithData.
struct ModelEffectMotionBlock {
    Vec3f angles;        // 0: degrees
    float scale;         // 12
    float verticalScale; // 16
    Vec3f velocity;      // 20
    Vec3f spin;          // 32: degrees per unit of frame time
    float gravity;       // 44
    float drag;          // 48: factor per frame tick
    u8 motionFlags;      // 52
    u8 spare[3];
};
static_assert(offsetof(ModelEffectMotionBlock, velocity) == 20);
static_assert(offsetof(ModelEffectMotionBlock, gravity) == 44);
static_assert(offsetof(ModelEffectMotionBlock, motionFlags) == 52);
static_assert(sizeof(ModelEffectMotionBlock) == MODELFX_MOTION_SIZE);

typedef s32 (*ModelEffectHook)(ModelEffect* e);
typedef DisplayListCommand* (*ModelEffectPreDrawHook)(DisplayListCommand* gfx, ModelEffect* e, s32 view,
                                                      u8* syncPending, s32* draw);
typedef DisplayListCommand* (*ModelEffectPostDrawHook)(DisplayListCommand* gfx, ModelEffect* e, s32 view,
                                                       u8* syncPending);

extern const ModelEffectHook ModelUpdateHookTable[MODELFX_UPDATE_HOOKS];
extern const ModelEffectHook ModelCheckHookTable[MODELFX_CHECK_HOOKS];
extern const ModelEffectPreDrawHook ModelPreDrawHookTable[MODELFX_PREDRAW_HOOKS];
extern const ModelEffectPostDrawHook ModelPostDrawHookTable[MODELFX_POSTDRAW_HOOKS];
extern const DisplayListCommand ModelEffectLeadDL[];
extern const DisplayListCommand ModelEffectTrailDL[];

ModelEffect* modelfx_create(const ModelEffectParams* params, s32 animation, s32 lightSets, u32 lightWord,
                            float animationSpeed, s32 extraBytes, s32 ownerTag, s32 list);
ModelEffect* modelfx_createWithData(const ModelEffectParams* params, const ModelEffectMotionBlock* motionBlock,
                                    s32 animation, s32 lightSets, u32 lightWord, float animationSpeed,
                                    s32 extraBytes, s32 ownerTag, s32 list);

// The kind rows.
void modelfx_update(ObjectHeader* inst, ObjectHeader* next);
DisplayListCommand* modelfx_draw(DisplayListCommand* gfx, ObjectHeader* inst, s32 view);
void modelfx_onMessage(ObjectHeader* inst, void* data, s32 type);
void modelfx_kill(ObjectHeader* inst);
void modelfx_delete(ObjectHeader* inst);

// Hooks of this module.
s32 modelfx_updateMotion(ModelEffect* e);
// Pre-draw hook 0: draws with no change.
DisplayListCommand* modelfx_drawAlways(DisplayListCommand* gfx, ModelEffect* e, s32 view, u8* syncPending, s32* draw);
s32 modelfx_checkIdentity(ModelEffect* e);
s32 modelfx_checkPlaceScaled(ModelEffect* e);
s32 modelfx_checkPlaceStretched(ModelEffect* e);
// The matrix of the current frame: its translation set, its first and third
// rows scaled by factorA and its second by factorB.
void modelfx_scaleFrameMatrix(ModelEffect* e, const Vec3f* translation, float factorA, float factorB);
// Rotation by the block's angles, translation = the effect's position, the
// first and third rows scaled by scale, the second by verticalScale.
void modelfx_placeStretched(ModelEffect* e, const ModelEffectMotionBlock* block);
