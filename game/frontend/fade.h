// Full-view colour effects drawn over each split-screen view after the scene:
// timed fades, tints, the screen-wide pulse, flashes, the iris and the
// cutscene curtains.
#pragma once

#include "gfx/gfx_dl.h"
#include "port.h"

enum : s32 {
    FADE_VIEWS = 4,
    FADE_FLASH_UPDATE_HANDLER = 57,
    FADE_FLASH_DRAW_HANDLER = 3,
    VIEWZOOM_RIM_TEXTURE = 1968,
    VIEWZOOM_CURTAIN_TOP_TEXTURE = 1956,
    VIEWZOOM_CURTAIN_BOTTOM_TEXTURE = 1957,
};

// The iris hole: screen places are held to +-10000; while the iris opens or
// closes the hole eases after the character by a twentieth a frame, never
// lagging more than 15 pixels across or 11.25 down.
constexpr float VIEWZOOM_SCREEN_LIMIT = 10000.0f;
constexpr float VIEWZOOM_EASE = 0.05f;
constexpr float VIEWZOOM_FOLLOW_LIMIT_X = 15.0f;
constexpr float VIEWZOOM_FOLLOW_LIMIT_Y = 11.25f;

// The per-view fade and iris state.
struct FadeView {
    u8 colour[3];
    u8 direction;       // 1: towards the colour, 0: away from it
    s32 elapsed;        // frame ticks since the start
    s32 duration;       // frame ticks; 0 completes at once
    u8 tintColour[3];
    u8 tintAlpha;
    u16 tintTime;       // frame ticks left
    u8 irisFollow;
    u8 irisSequence;    // 0 none, 1 close, 2 wobble, 3 hold, 4 open
    float irisValue;    // 0 open .. 1 closed
    float irisRate;     // change per frame tick
    float irisOffset[2];
    u8 wobbleCounter, wobblePhase;
    u16 holdTimer;
    u8 decoration;
    u8 pad[3];
};
static_assert(sizeof(FadeView) == 44);

// The screen-wide pulse.
struct FadePulse {
    u16 time;
    u8 phase, rate;
    u8 colourRow, maxAlpha, wave;
    u8 pad;
};
static_assert(sizeof(FadePulse) == 8);

// The extra bytes of a flash task.
struct FadeFlash {
    u8 r, g, b, alpha;
    u8 view;
    u8 spare;
    s16 step;
};
static_assert(sizeof(FadeFlash) == 8);

// The cutscene's iris values (closure, hole x, hole y in percent) and its
// curtain value (percent closed).
struct ViewZoomOverlay {
    u8 on;
    float* source[3];
};

extern FadeView fade_views[FADE_VIEWS];
extern FadePulse fade_pulse;
extern ViewZoomOverlay viewzoom_overlay;
extern float* viewzoom_maskSource;
// The game's smoothing switch: set, the iris hole jumps to its character at
// once instead of easing after it. Nothing in this game sets it.
extern u8 game_irisSnap;

void fade_resetAll();
void fade_start(s32 r, s32 g, s32 b, s32 duration, s32 direction, s32 view);
s32 fade_alphaOf(s32 v);
s32 fade_getAlpha(s32 v);
s32 fade_isOpaque(s32 v);
s32 fade_isDone(s32 v);
// The state byte of view v's fade (0: none set).
s32 fade_stateByte(s32 v);
s32 fade_allActive();
void fade_tick(s32 v);
DisplayListCommand* fade_emit(DisplayListCommand* gfx, s32 v);
DisplayListCommand* fade_emitRect(DisplayListCommand* gfx, s32 alpha, s32 r, s32 g, s32 b, s32 v);
void fade_setTint(s32 r, s32 g, s32 b, s32 alpha, s32 duration, s32 view);
DisplayListCommand* fade_emitTint(DisplayListCommand* gfx, s32 v);
void fade_tickTints();
void fade_startPulse(s32 colourRow, s32 time, s32 phaseRate, s32 maxAlpha, s32 wave);
void fade_tickPulse();
DisplayListCommand* fade_drawPulse(DisplayListCommand* gfx);
void fade_startFlash(s32 r, s32 g, s32 b, s32 alpha, s32 duration, s32 view, s32 ownerTag, s32 list);

// Projects a world point into view v (mode 0; other modes take x and y as
// they are), held to +-10000 pixels, and makes it the view's iris hole.
void view_projectToScreen(s32 mode, s32 v, const float* point);

void viewzoom_start(s32 v);
void viewzoom_stop(s32 v);
void viewzoom_startOut(s32 v);
s32 viewzoom_isOff(s32 v);
void viewzoom_update();
DisplayListCommand* viewzoom_draw(DisplayListCommand* gfx, s32 v);
DisplayListCommand* viewzoom_drawMask(DisplayListCommand* gfx);

extern u8 fade_mode;  // the fade mode byte
