// Parameter ribbons (particle-system class 1): a strip of points that leave
// the system's position one a frame with a given velocity, fall under
// gravity and are drawn as a camera-facing textured band. Everything the
// ribbon does comes from its 72-byte parameter block: speeds, gravity,
// texture, colours, fade, render state and small step indices.
#pragma once

#include <cstddef>

#include "game/Effects/ParticleSystem/psys.h"
#include "game/collision/collision_ground.h"
#include "port.h"

enum : s32 {
    RIBBON_CLASS = 1,
    RIBBON_HANDLERS = 1,          // motion and draw row
    RIBBON_ELEMENT_SIZE = 20,
    RIBBON_PARAMS_SIZE = 72,
    RIBBON_TEXTURES = 16,
    RIBBON_HOOKS = 14,
    RIBBON_T_SPAN = 0x1000,
    RIBBON_VERTEX_PAIR = 32,
    RIBBON_MOTION_STEPS = 6,      // 0 none, 1..5
    RIBBON_FADE_STEPS = 13,       // 0 none, 1..12
};

enum : u8 {
    RIBBON_GROUND_TEST = 0x01 | 0x02 | 0x04 | 0x10,
    RIBBON_T_DOWNWARD = 0x20,
    RIBBON_FADE_BY_TIMER = 0x40,
    RIBBON_LOAD_MODE_62 = 0x80,
};

struct RibbonElement {
    float x, y, z;
    float speed;   // vertical
    s16 t;         // along the strip, 0x1000 spans it
    u8 pad18[2];
};
static_assert(sizeof(RibbonElement) == RIBBON_ELEMENT_SIZE);

struct RibbonRenderBlock {
    u32 bitsA;            // 0: other-mode high bits
    u32 geometrySet;      // 4
    u32 geometryClear;    // 8
    u32 renderPreset;     // 12: render-mode preset row
    u8 combinePreset;     // 16
    u8 pad17[3];
    u32 bitsB;            // 20
    u32 bitsC;            // 24
    u8 primMode;          // 28
    u8 envMode;           // 29
    u8 pad30[2];
};
static_assert(sizeof(RibbonRenderBlock) == 32);

struct RibbonParams {
    float halfWidth;      // 0
    float xSpeed;         // 4: per unit of frame time
    float startSpeed;     // 8: vertical speed of a new point
    float zSpeed;         // 12
    float gravity;        // 16
    u8 unread20[4];       // 20
    u8 flags;             // 24
    u8 texture;           // 25: effect texture row 0..15
    u8 brightness;        // 26
    u8 alpha;             // 27
    s16 fadeStart;        // 28
    u16 fadeRate;         // 30
    u8 motionStep;        // 32
    u8 fadeStep;          // 33
    u8 endHook;           // 34
    u8 groundHook;        // 35
    u8 altGroundHook;     // 36
    u8 spare;             // 37
    u8 pad38[2];
    RibbonRenderBlock render;  // 40
};
static_assert(offsetof(RibbonParams, flags) == 24);
static_assert(offsetof(RibbonParams, fadeStart) == 28);
static_assert(offsetof(RibbonParams, motionStep) == 32);
static_assert(offsetof(RibbonParams, render) == 40);
static_assert(sizeof(RibbonParams) == RIBBON_PARAMS_SIZE);

// The ground and end hooks: the hit ground (null for end hooks), the oldest
// point's position before this frame's move and the ground height.
typedef s32 (*RibbonHookFn)(ParticleSystem* s, const GroundHit* ground, float x, float y, float z, float height);
extern RibbonHookFn ribbon_hooks[RIBBON_HOOKS];
extern const u16 ribbon_textureIds[RIBBON_TEXTURES];

static inline RibbonParams* ribbon_params(ParticleSystem* s) { return (RibbonParams*)s->extra; }
static inline RibbonElement* ribbon_element(ParticleSystem* s, s32 slot) {
    return (RibbonElement*)psys_element(s, slot, RIBBON_ELEMENT_SIZE);
}

// Sets the template's class to 1; the first 32 bytes of params are the
// ribbon's speeds, flags and colours; extraBytes of the creator's own follow
// the 72-byte block. Null when the heap refuses.
ParticleSystem* psys_createWithParams(ParticleSystemTemplate* t, const void* params, s32 extraBytes, s32 motionStep,
                                      s32 fadeStep, s32 endHook, s32 groundHook, s32 altGroundHook, s32 spareByte,
                                      s32 lightSets, u32 lightWord, const RibbonRenderBlock* renderBlock,
                                      const void* placement, s32 ownerTag, s32 list);
// The cutscene line of sparks along byte angles.
ParticleSystem* ribbon_spawnFromAngles(s32 textureIndex, s32 lengthLess3, s32 yaw, s32 pitch, float x, float y,
                                       float z, float speed, float halfWidth, float gravity, s32 life, s32 ownerTag);
// The render block of the cutscene sparks, shared by the bursts that draw the same way.
extern const RibbonRenderBlock ribbon_sparkRenderBlock;

s32 ribbon_move(ParticleSystem* s, s32);
DisplayListCommand* ribbon_draw(ParticleSystem* s, DisplayListCommand* gfx, s32 view);
s32 ribbon_grow(ParticleSystem* s);
s32 ribbon_drift(ParticleSystem* s);
s32 ribbon_driftAndLand(ParticleSystem* s);
s32 ribbon_shrink(ParticleSystem* s);
s32 ribbon_startShrink(ParticleSystem* s, const GroundHit*, float, float, float, float);
// The alpha a fade step gives at the timer (steps without an alpha change keep it).
s32 ribbon_fadeAlpha(s32 step, s32 timer, s32 alpha);
