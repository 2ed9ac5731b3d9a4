// The colour frame-buffer effect (object kind 52): an object that changes
// the finished picture in the game's 16-bit frame buffer just before it is
// shown. The object carries its parameters, a timer and a behaviour that
// updates them once a frame; the picture work is an apply handler that the
// scheduler runs on each finished frame buffer (colourfb_applyToFrameBuffer).
// Frame-buffer pixels are RGBA5551, stored big-endian, VIDEO_WIDTH a row.
#pragma once

#include <cstddef>

#include "game/core/object.h"
#include "port.h"

enum : s32 {
    COLOURFB_KIND = 52,
    COLOURFB_NONE = -1,           // behaviour or apply index: none
    COLOURFB_BEHAVIOUR_TUNING = 0,
    COLOURFB_BEHAVIOUR_FOLLOW_HEAD = 1,
    COLOURFB_APPLY_PIXELATE = 0,
    COLOURFB_APPLY_LENS = 1,
    COLOURFB_APPLY_MONOCHROME = 2,
    COLOURFB_MESSAGES_NONE = 0,
    COLOURFB_MESSAGES_LENS = 1,
    COLOURFB_MESSAGES_REFERENCE = 2,
    COLOURFB_MESSAGE_CLASSES = 3,
    COLOURFB_STEP_ONE = 65536,    // pixelation step (16.16): one source pixel per pixel
};

enum : u8 {
    COLOURFB_TIMED = 0x01,
    COLOURFB_NOT_IN_CUTSCENE = 0x02,
    COLOURFB_SKIP_ONCE = 0x04,     // skip the next application (cleared when skipped)
    COLOURFB_NOT_ZOOMED = 0x08,    // only while view 0's zoom is off and its fade shows nothing
};

// The creation parameters, copied in unchanged.
struct ColourFbParams {
    u8 flags;          // 0: COLOURFB_*
    s8 behaviour;      // 1: ColourFrameBufferBehaviours row, -1 none
    s8 apply;          // 2: ColourFrameBufferApply row, -1 none
    u8 spare3;         // 3
    u16 timer;         // 4: frame ticks, with COLOURFB_TIMED
    u8 messageClass;   // 6: ColourFrameBufferMessages row
    u8 spare7;         // 7
};
static_assert(offsetof(ColourFbParams, timer) == 4);
static_assert(offsetof(ColourFbParams, messageClass) == 6);
static_assert(sizeof(ColourFbParams) == 8);

struct ColourFrameBufferEffect {
    ObjectHeader header;    // 0
    ColourFbParams params;  // 16
    u8 extra[];             // 24: the creator's bytes
};
static_assert(offsetof(ColourFrameBufferEffect, params) == 16);
static_assert(offsetof(ColourFrameBufferEffect, extra) == 24);

// The words at the start of the extra data that behaviour 0 writes and the
// pixelation reads: the rectangle's centre and half size in picture units
// (-1..1 across and down the 292 x 216 picture, 0 the centre) and the step.
struct ColourFbPixelation {
    float posS, posT;    // -2.0..2.0
    float sizeS, sizeT;  // 0..2.0
    s32 step;            // 16.16, 0..65536
};
static_assert(sizeof(ColourFbPixelation) == 20);

// The extra data of the reference message class: the effect's character
// and its id byte.
struct ColourFbReference {
    void* record;
    u8 id;
    u8 pad[3];
};
static_assert(sizeof(ColourFbReference) == 8);

// The module's state, cleared at each level load: the frame buffer the
// effects were last applied to and the number of applications since.
struct ColourFbState {
    void* lastFrameBuffer;
    u32 applications;
    u32 spare[6];
};
static_assert(sizeof(ColourFbState) == 32);

extern ColourFbState colourfb_state;

typedef s32 (*ColourFbBehaviourFn)(ColourFrameBufferEffect* effect);  // 0 ends the effect
typedef void (*ColourFbApplyFn)(ColourFrameBufferEffect* effect, u16* frameBuffer);
typedef void (*ColourFbMessageFn)(ColourFrameBufferEffect* effect, void* data, s32 code);

ColourFrameBufferEffect* colourfb_create(const ColourFbParams* params, u32 extraBytes, s32 ownerTag, s32 list);
void colourfb_update(ObjectHeader* inst, ObjectHeader* next);
void colourfb_onMessage(ObjectHeader* inst, void* data, s32 code);
void colourfb_applyToFrameBuffer(void* frameBuffer);
void colourfb_sendMessage(void* data, s32 code);
void colourfb_reset();
// A timed monochrome effect lasting value frame ticks.
void colourfb_createPreset(s32 value, s32 ownerTag, s32 list);

// Behaviours, apply handlers and message classes.
s32 colourfb_readTuning(ColourFrameBufferEffect* effect);
void colourfb_pixelate(ColourFrameBufferEffect* effect, u16* frameBuffer);
void colourfb_monochrome(ColourFrameBufferEffect* effect, u16* frameBuffer);
void colourfb_refMessage(ColourFrameBufferEffect* effect, void* data, s32 code);

// Red and blue of every 16-bit pixel in [start, end) replaced by its green.
void framebuffer_makeMonochrome(u16* start, u16* end);
// Pixelates the rectangle [x0, x1) x [y0, y1) of a frame buffer `width`
// pixels wide and `height` rows high with the 16.16 step; the rectangle is
// clamped to the picture first, and an empty one changes nothing.
void framebuffer_pixelate(u16* frameBuffer, s32 width, s32 height, s32 x0, s32 y0, s32 x1, s32 y1, s32 step);
