// Screen images (object kind 94): pictures drawn in screen coordinates, made
// of the parts of a multi-part image, optionally with a rotating sprite on
// top, an animated frame, a colour, combiner and render-mode presets and a
// per-frame hook; and the scripted sequence of such images of level 5.
#pragma once

#include <cstddef>

#include "game/core/object.h"
#include "game/frontend/sprite.h"
#include "gfx/gfx_dl.h"
#include "port.h"

enum : s32 {
    SCREENIMG_KIND = 94,
    SCREENIMG_SIZE = 76,
    LEVEL5_SLOTS = 10,
    LEVEL5_IDLE = 3,
};

enum : u8 {
    SCREENIMG_OVERLAY = 0x01,
    SCREENIMG_OVERLAY_TURN = 0x02,
    SCREENIMG_DEPTH = 0x20,
};

struct ScreenImageParams {
    const SpriteInfo* image;     // 0: multi-part image
    const SpriteInfo* overlay;   // 4: sprite drawn first with SCREENIMG_OVERLAY
    s16 startX, startY;          // 8
    s32 goal;                    // 12
    s16 endX, endY;              // 16: endX is hook 5's step
    s16 timer;                   // 20: ticks left, 0 endless
    s16 frame;                   // 22: 8.8
    s16 frameSpeed;              // 24: 8.8 per tick
    s16 pad26;
    float x, y;                  // 28
    s32 overlayTurn;             // 36
    s16 width, height;           // 40: 0 in either: not drawn
    s16 partWidth, partHeight;   // 44
    u8 hook;                     // 48
    u8 frameCount;               // 49
    u8 colour[4];                // 50
    u8 renderPreset;             // 54
    u8 combinePreset;            // 55
    u8 mode;                     // 56
    u8 flags;                    // 57
    u8 pad58[2];
};
static_assert(offsetof(ScreenImageParams, goal) == 12);
static_assert(offsetof(ScreenImageParams, timer) == 20);
static_assert(offsetof(ScreenImageParams, x) == 28);
static_assert(offsetof(ScreenImageParams, overlayTurn) == 36);
static_assert(offsetof(ScreenImageParams, partWidth) == 44);
static_assert(offsetof(ScreenImageParams, hook) == 48);
static_assert(offsetof(ScreenImageParams, colour) == 50);
static_assert(offsetof(ScreenImageParams, flags) == 57);
static_assert(sizeof(ScreenImageParams) == 60);

struct ScreenImage {
    ObjectHeader head;
    ScreenImageParams p;
};
static_assert(sizeof(ScreenImage) == SCREENIMG_SIZE);

struct ViewFilter;
// The level-5 sequence: the command byte (LEVEL5_IDLE when idle), its view
// filter and its image slots.
extern u8 level5_command;
extern ViewFilter* level5_filter;
extern ScreenImage* level5_slots[LEVEL5_SLOTS];

ScreenImage* fxk94_create(const ScreenImageParams* params, s32 ownerTag);
void fxk94_createSimple(const u8* params);
void fxk94_update(ObjectHeader* inst, ObjectHeader* next);
DisplayListCommand* fxk94_draw(DisplayListCommand* gfx, ObjectHeader* inst, s32 view);

// End hooks 4 to 8 of the extended sprites, also the images' per-frame hooks.
void screenimg_spin(ObjectHeader* inst);
void screenimg_scrollLine(ObjectHeader* inst);
void screenimg_unfold(ObjectHeader* inst);
void screenimg_slide(ObjectHeader* inst);
void screenimg_settle(ObjectHeader* inst);

void screenimg_frameSpot(s32 y, s32 x, s32 ticks, s32 ownerTag);
void cutscenefx_screenImage(s32 a, s32 b, s32 c);
// The cutscene's forms: images framing the screen spot (x, y) for the
// duration, and the phased image of map 33.
void fxk94_createAt(float x, float y, s32 duration, s32 owner);
void fxk94_createPhased(s32 lead, s32 middle, s32 tail);

void level5_runCommand(s32 arg);
void level5_reset();
