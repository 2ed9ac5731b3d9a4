// Screen splats (object kinds 93 and 87): textured rectangles laid over one
// view or every view, placed in view-relative coordinates (blood on the lens,
// flashes, stains, per-player overlays). A creator fills an 88-byte
// SplatTemplate and calls splat_spawnUnlessNear, which refuses the splat when
// one of the listed types already covers that spot. The low four bits of the
// splat's handler byte pick a per-frame handler; its type picks a message
// handler. Kind 87 is the same code in a later draw group.
#pragma once

#include <cstddef>

#include "game/core/object.h"
#include "port.h"

enum : s32 {
    SPLAT_KIND = 93,
    SPLAT_KIND_LATE = 87,
    SPLAT_HEAD_SIZE = 112,  // the caller's extra bytes follow
    SPLAT_HANDLERS = 16,    // per-frame handlers 1..15, 0 none
    SPLAT_TYPES = 9,        // message handlers by type
    SPLAT_NO_IMAGE = 255,
};

enum : u32 {
    SPLAT_TIMED = 0x01,
    SPLAT_MIRROR_S = 0x02,
    SPLAT_MIRROR_T = 0x04,
    SPLAT_FADE = 0x08,
    SPLAT_ONE_VIEW = 0x10,
    SPLAT_LATE_KIND = 0x20,
    SPLAT_HIDE_IN_CUTSCENE = 0x40,
    SPLAT_TEXTURE_SCALE = 0x80,
    SPLAT_TEXTURE_OFFSET = 0x100,
    SPLAT_LOAD_MODE_0 = 0x200,
    SPLAT_TEXTURE_MODE_62 = 0x400,
    SPLAT_ZOOM_GATE = 0x800,  // << view: shown only while the zoom is off and the fade light
};

struct SplatTemplate {
    float x, y;              // 0: view centre + view half size x this
    float halfWidth;         // 8: times the view's half width
    float halfHeight;        // 12
    u8 image;                // 16: sprite table row, 255 untextured
    u8 unused17;
    s16 timer;               // 18: ticks left (SPLAT_TIMED)
    u16 flags;               // 20
    s16 fadeStart;           // 22
    s16 fadeRate;            // 24
    u8 type;                 // 26
    u8 colour[4];            // 27: R, G, B, A (the faded alpha)
    u8 colour2[4];           // 31
    u8 intensity;            // 35
    u32 renderBits;          // 36
    u32 geometryClear;       // 40
    u32 geometrySet;         // 44
    s32 renderPreset;        // 48
    u8 combinePreset;        // 52
    u8 unused53[3];
    u32 renderBits2;         // 56
    u32 renderBits3;         // 60
    u8 primMode;             // 64
    u8 envMode;              // 65
    u8 unused66[2];
    u8 view;                 // 68
    u8 unused69[3];
    float sScale, tScale;    // 72
    float sOffset, tOffset;  // 80: texels x 32
};
static_assert(offsetof(SplatTemplate, image) == 16);
static_assert(offsetof(SplatTemplate, timer) == 18);
static_assert(offsetof(SplatTemplate, type) == 26);
static_assert(offsetof(SplatTemplate, colour) == 27);
static_assert(offsetof(SplatTemplate, colour2) == 31);
static_assert(offsetof(SplatTemplate, renderBits) == 36);
static_assert(offsetof(SplatTemplate, renderPreset) == 48);
static_assert(offsetof(SplatTemplate, renderBits2) == 56);
static_assert(offsetof(SplatTemplate, primMode) == 64);
static_assert(offsetof(SplatTemplate, view) == 68);
static_assert(offsetof(SplatTemplate, sScale) == 72);
static_assert(offsetof(SplatTemplate, tOffset) == 84);
static_assert(sizeof(SplatTemplate) == 88);

struct Splat {
    ObjectHeader head;   // 0
    SplatTemplate t;     // 16
    u8 handler;          // 104: low four bits the per-frame handler
    u8 unused105[7];
    u8 extra[0];         // 112: the caller's bytes
};
static_assert(offsetof(Splat, handler) == 104);
static_assert(sizeof(Splat) == SPLAT_HEAD_SIZE);

// Per-frame handlers return non-zero to keep the splat.
typedef s32 (*SplatHandler)(Splat* s);
typedef void (*SplatMessageFn)(Splat* s, void* data, s32 message);
extern SplatHandler splat_handlers[SPLAT_HANDLERS];
extern SplatMessageFn splat_messageHandlers[SPLAT_TYPES];

// Null when `types` names a type of a splat that overlaps the new one, or
// when the object system refuses.
Splat* splat_spawnUnlessNear(const SplatTemplate* t, s32 handler, const u8* types, s32 typeCount, s32 extraBytes,
                             s32 ownerTag, s32 list);
s32 splat_nearnessTest(const SplatTemplate* t, const u8* types, s32 typeCount);
void splat_broadcast(s32 message, void* data);

void splat_update(ObjectHeader* inst, ObjectHeader* next);
DisplayListCommand* splat_draw(DisplayListCommand* gfx, ObjectHeader* inst, s32 view);
void splat_onMessage(ObjectHeader* inst, void* data, s32 message);
extern const DisplayListCommand splat_leadList[];
extern const DisplayListCommand splat_trailList[];

// Per-frame handler 1: the splat falls and stretches (speeds in the third
// and fourth words of its extra bytes) and fades by 2 a tick.
s32 splat_behaviourFallStretch(Splat* s);
