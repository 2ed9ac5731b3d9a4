// Glows and lens flares: bright points (lamps, the sun) drawn as a chain of
// flare sprites from the glow through the centre of the view, brighter the
// nearer the glow is to the centre, hidden while the depth image shows
// something in front of it. A sun glow can whiten the whole view with a glare
// rectangle. Also the three pixel-probe slots and the start-up clearing of
// the audio heap.
#pragma once

#include <cstddef>

#include "game/core/math_vec.h"
#include "gfx/gfx_dl.h"
#include "port.h"

enum : s32 {
    GLOW_NODE_BYTES = 52,
    GLOW_FAR = 4000,                  // glows at or beyond this are not projected
    GLOW_DEPTH_FAR_SAMPLE = -4,       // the depth image's far value, read as s16
    GLOW_HIDDEN = -1,                 // the occlusion value of a glow not seen
    GLOW_GLARE_MAX = 176,
    PIXELPROBE_SLOTS = 3,
};

enum : u8 {
    GLOW_SUN = 0x01,
    GLOW_DRIVES_GLARE = 0x02,
    GLOW_DIRECTIONAL = 0x04,
};

struct GlowNode {
    Vec3f position;          // 0: written by the owner
    float screenX, screenY;  // 12
    Vec3f direction;         // 20: of a directional glow
    float facingThreshold;   // 32
    GlowNode* next;          // 36
    s16 brightness;          // 40: smoothed
    s16 depthSample;         // 42: the depth image's value at the screen position
    u16 depth;               // 44: the glow's own depth (RDP units)
    u8 flags;                // 46: GLOW_*
    u8 type;                 // 47: flare set 0 or 1
    u8 intensity;            // 48: 0 off
    u8 spare49[3];
};
static_assert(offsetof(GlowNode, screenX) == 12);
static_assert(offsetof(GlowNode, next) == 36);
static_assert(offsetof(GlowNode, brightness) == 40);
static_assert(offsetof(GlowNode, flags) == 46);
static_assert(offsetof(GlowNode, intensity) == 48);
static_assert(sizeof(GlowNode) == GLOW_NODE_BYTES);

struct PixelProbe {
    Vec3f position;          // 0
    u8 state;                // 12: 0 idle, 3 requested, else the parity + 1 awaited
    s8 callback;             // 13: -1 none
    u8 spare14[10];
    u8 data[36];             // 24: the caller's
};
static_assert(sizeof(PixelProbe) == 60);

typedef void (*PixelProbeFn)(PixelProbe* probe, s32 red, s32 green, s32 blue);

extern GlowNode* glow_list;
// The glare byte (index 0; 0 none, up to 176) and a second state byte.
extern u8 glow_state[2];
// The level has a sun (set by the level's environment), and its direction.
extern u8 glow_levelHasSun;
extern Vec3f glow_sunDirection;
extern PixelProbe pixelprobe_slots[PIXELPROBE_SLOTS];
extern u32 pixelprobe_depth[PIXELPROBE_SLOTS];
extern u16 pixelprobe_sampledDepth[PIXELPROBE_SLOTS];
extern u16 pixelprobe_sampledColour[PIXELPROBE_SLOTS];
extern u16 pixelprobe_lastColour[PIXELPROBE_SLOTS];
extern PixelProbeFn pixelprobe_callbacks[1];

GlowNode* glow_add(s32 type, s32 intensity);
void glow_remove(GlowNode* node);
void glow_testVisibility();
s32 glow_project(GlowNode* node, s32* depth);
s32 glow_viewDepth(float* screenX, float* screenY, const Vec3f* sunDirection);
DisplayListCommand* glow_draw(DisplayListCommand* gfx, u32 map);
DisplayListCommand* screentint_draw(DisplayListCommand* gfx);
// The RDP depth format's decoded depth (its 18-bit value / 8).
s32 glow_decodeDepth(u16 sample);
// The glow's drawing: brightness and glare for an occlusion value, then
// the flare sprites.
DisplayListCommand* glow_drawOne(DisplayListCommand* gfx, GlowNode* node, s32 occlusion, u8* glare);
DisplayListCommand* pixelprobe_update(DisplayListCommand* gfx, s32 v);
DisplayListCommand* pixelprobe_emitReadback(DisplayListCommand* gfx, s32 slot, s32 x, s32 y);
void sound_clearAudioHeap();
// Empty per-frame hooks of the glow list and of the lights.
void glow_frameHook();
void lighting_frameEndHook();

extern u8 light_levelLights;  // non-zero while the level's lights are on
