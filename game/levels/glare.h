// Glares: effect sprites of class 3, soft camera-facing quads on light
// sources that are brightest seen along their axis, fade with distance, hide
// behind geometry (read from the previous frame's depth image) and may carry
// a lens-flare glow; their size can flicker, pulse, blink or orbit. Also the
// level's sun glow.
#pragma once

#include <cstddef>

#include "game/Effects/fxsprite.h"
#include "game/core/depth_n64.h"
#include "gfx/gfx_dl.h"
#include "port.h"

struct GlowNode;

enum : s32 {
    GLARE_CLASS = 3,
    GLARE_ROWS = 18,
    GLARE_QUERY_SHOWN = -1,
    GLARE_QUERY_COUNT = 3,
    GLARE_QUERY_BEAM = 1,     // objClass6_isOn of the beam kept in params[0]
    GLARE_QUERY_NEVER = 2,
    GLARE_VIEWS = 4,
    GLARE_VERTEX_BUILDER = 1,
    GLARE_FRAME_BLOCK = 64,
    GLARE_SAMPLE_OFF_SCREEN = 0x7FFF,
    GLARE_MSG_KILL = 34,
    GLARE_MSG_SHOW = 36,
    GLARE_MSG_HIDE = 37,
    GLARE_SUN_ENTRIES = 5,
    GLARE_SUN_MODE = 3,
    GLARE_AXIS_LENGTH = 500,
    GLARE_DEPTH_NEAR = 31,  // sprite depth minus scene depth below this: in front
};

enum : u32 {
    GLARE_FLAG_DRAWABLE = 0x2,
    GLARE_FLAG_AXIS_NORMAL = 0x4,
    GLARE_FLAG_DEPTH_TESTED = 0x10,
    GLARE_FLAG_SAMPLED = 0x2000,
    GLARE_FLAG_FROM_BEHIND = 0x10000,
    GLARE_TEMPLATE_FLAGS = 0x40400000,
};

// The class's data in the sprite's extra bytes. The creator's data block is
// copied over its start (the nine floats).
struct GlareData {
    float heightFacing, widthFacing;  // 0: half sizes seen along the axis
    float heightEdge, widthEdge;      // 8: seen from the side
    float offsetFacing, offsetEdge;   // 16: fraction of the way toward the camera
    float alphaFacing, alphaEdge;     // 24
    float fadeRate;                   // 32: fade = 1 - distance x rate
    s32 projX[GLARE_VIEWS];           // 36: -1 not drawn
    s32 projY[GLARE_VIEWS];           // 52
    GlowNode* glow;                   // 68
    float scale;                      // 72
    u16 depthSample[GLARE_VIEWS];     // 76
    u8 visibility[GLARE_VIEWS];       // 84: 255 visible
    u8 row;                           // 88: handler row
    s8 query;                         // 89: -1 always shown, else a query
    u8 pad90[2];
    float params[10];                 // 92: the update handlers' parameters
};
static_assert(sizeof(void*) == 4);
static_assert(offsetof(GlareData, fadeRate) == 32);
static_assert(offsetof(GlareData, projX) == 36);
static_assert(offsetof(GlareData, glow) == 68);
static_assert(offsetof(GlareData, depthSample) == 76);
static_assert(offsetof(GlareData, row) == 88);
static_assert(offsetof(GlareData, params) == 92);
static_assert(sizeof(GlareData) == 132);

extern s32 objClass3_liveCount;

GlareData* glare_data(FxSprite* s);

FxSprite* objClass3_create(const void* data, s32 size, FxSpriteTemplate* t, s32 update, s32 second, s32 expiry,
                           s32 imageFlags, s32 ownerTag, s32 list, s32 query);
void objClass3_kill(ObjectHeader* sprite);
void objClass3_delete(ObjectHeader* sprite);
void objClass3_onMessage(ObjectHeader* sprite, void* data, s32 message);
s32 objClass3_never(FxSprite* s);
void objClass3_broadcast(s32 row, s32 message);
void* objClass3_buildGlare(FxSprite* s, s32 v);
void objClass3_sampleDepth();
void objClass3_postFrame();
void objClass3_followGlow(FxSprite* s);
void objClass3_flicker(FxSprite* s);
void objClass3_pulse(FxSprite* s);
void objClass3_blink(FxSprite* s);
void objClass3_orbit(FxSprite* s);
void objClass3_orbitPlace(FxSprite* s, float distance, float aim, float angleX, float angleZ, const Vec3f* centre);
void glow_setupLevelSun();
void objClass3_resetLevel();

// One step of a glare's smoothed visibility from its sampled scene depth and
// its own depth (both in 1/32 units of the viewport's depth).
u8 glare_stepVisibility(u8 visibility, s32 spriteDepth, u16 sample);

extern u32 objClass3_list;  // head of the world-object class 3 list
