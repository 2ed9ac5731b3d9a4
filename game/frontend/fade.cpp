// Fades, tints, the pulse, flashes, the iris and the cutscene curtains. All
// of them are flat rectangles or textured masks over a view's rectangle.
#include "game/frontend/fade.h"

#include <cmath>

#include "game/characters/character.h"
#include "game/characters/character_death.h"
#include "game/core/dl_cache.h"
#include "game/core/math_trig.h"
#include "game/core/texture.h"
#include "game/core/timed_task.h"
#include "game/core/view.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "port_ram.h"

// Darkens or tints each view by adding rectangles and masks to the display list it is handed.
// Setters store a request in `fade_views`, `fade_pulse` or a timed task, per-frame tick functions
// advance it by `game_frameTicks`, and draw functions turn the current values into commands and
// return the advanced list pointer. A view's fade and its iris share one `FadeView` but run
// independently, the fade by elapsed ticks and the iris by a value from 0 (open) to 1 (closed).
// The iris also reads and advances the death state of the view's character, so `viewzoom_update`
// drives part of the death sequence as well as the picture.
GAME_BSS u8 fade_mode;

// One record per view, indexed by view number without a range check in most functions, so callers
// must pass an index below `FADE_VIEWS`.
GAME_BSS FadeView fade_views[FADE_VIEWS];
GAME_BSS FadePulse fade_pulse;
GAME_BSS ViewZoomOverlay viewzoom_overlay;
// Points at a percentage that is read anew at each draw, so its target must stay valid while this
// is set. Null means no curtains.
GAME_BSS float* viewzoom_maskSource;
// Nonzero makes `viewzoom_ease` put the hole straight on its target instead of gliding there.
GAME_BSS u8 game_irisSnap;

// Pulse colours: rows of two colours, the first one drawn.
static const u8 fade_pulseColours[][2][3] = {
    {{255, 0, 0}, {255, 255, 0}},
};

// Run as a nested list by `viewzoom_draw`, so it has to finish with the end command to return to
// the caller's list.
static const DisplayListCommand fade_irisRenderState[] = {
    {dl_word(DL_OP_GEOMETRY_MODE, 0xC0F9FA), 0x00200005},  // geometry mode: clear 0x3F0605, set 0x200005
    {dl_word(DL_OP_TEXTURE), 0},
    {dl_word(DL_OP_PIPE_SYNC), 0},
    {dl_word(DL_OP_COMBINE, 0xFFFFFF), 0xFFFE793C},
    {dl_word(DL_OP_SET_CONVERT, 0x15FDF0), 0x3B78E42A},
    {dl_word(DL_OP_ENDDL), 0},
};

// A fill rectangle in 10.2 fields, corners already integers.
static inline DisplayListCommand* fade_fill(DisplayListCommand* gfx, u32 x0, u32 y0, u32 x1, u32 y1) {
    // Shifting by 14 and 2 instead of 12 and 0 leaves the two fraction bits at zero. Each corner
    // keeps 10 bits, so a coordinate outside 0 to 1023 would wrap. The lower-right corner goes in
    // the first word, the upper-left in the second.
    return dl_emit(gfx, dl_word(DL_OP_FILL_RECT) | (x1 & 0x3FF) << 14 | (y1 & 0x3FF) << 2, (x0 & 0x3FF) << 14 | (y0 & 0x3FF) << 2);
}

static inline DisplayListCommand* fade_otherModes(DisplayListCommand* gfx, u32 high, u32 low) {
    return dl_emit(gfx, dl_word(DL_OP_OTHER_MODE) | high, low);
}

void fade_resetAll() {
    for (FadeView& f : fade_views) f = FadeView{};
    fade_pulse = FadePulse{};
}

// Direction 0 runs from the full colour to clear, any other direction from clear to the full
// colour.
void fade_start(s32 r, s32 g, s32 b, s32 duration, s32 direction, s32 view) {
    FadeView& f = fade_views[view];
    // Asking again for a fade that has already finished in the same direction changes nothing, not
    // even the colour. Without this a caller repeating its request each frame would restart the
    // fade. One still under way does restart from 0.
    if (f.direction == (u8)direction && f.elapsed >= f.duration) return;
    f.colour[0] = (u8)r, f.colour[1] = (u8)g, f.colour[2] = (u8)b;
    f.duration = duration;
    f.direction = (u8)direction;
    f.elapsed = 0;
}

// Derives the alpha from the elapsed share of the duration. With 10 of 25 ticks gone the share is
// 10 * 255 / 25 = 102, which is the alpha when fading in, while direction 0 gives 255 - 102 = 153.
s32 fade_alphaOf(s32 v) {
    const FadeView& f = fade_views[v];
    // A zero duration counts as finished, which also avoids dividing by zero.
    s32 a = f.duration == 0 ? 255 : f.elapsed * 255 / f.duration;
    if (a > 255) a = 255;
    return f.direction == 0 ? 255 - a : a;
}

s32 fade_getAlpha(s32 v) { return fade_alphaOf(v); }
s32 fade_isOpaque(s32 v) { return fade_alphaOf(v) == 255; }
// Tells only that time has run out, not what is visible: a finished fade of direction 0 is clear,
// one of another direction is opaque.
s32 fade_isDone(s32 v) { return fade_views[v].elapsed >= fade_views[v].duration; }
// The view's decoration mode byte, which nothing in this game sets: callers
// then go by the fade's alpha.
s32 fade_stateByte(s32 v) { return fade_views[v].decoration; }

// Returns 1 only if each player's view is at least partly covered, by its fade or by its iris. One
// view with neither is enough for 0.
s32 fade_allActive() {
    for (s32 v = 0; v <= playerCountMinusOne; v++)
        if (fade_alphaOf(v) <= 0 && fade_views[v].irisValue <= 0.0f) return 0;
    return 1;
}

// Grows by the frame ticks up to the duration; several ticks a frame never
// carry it past.
void fade_tick(s32 v) {
    FadeView& f = fade_views[v];
    if (f.elapsed == f.duration) return;
    f.elapsed += (s32)game_frameTicks;
    if (f.elapsed > f.duration) f.elapsed = f.duration;
}

// Shared by fades, tints, the pulse and flashes. Colour and alpha go out as the primitive colour,
// each cut to its low 8 bits, and the rectangle is the view's own, with its edges truncated to
// whole pixels.
DisplayListCommand* fade_emitRect(DisplayListCommand* gfx, s32 alpha, s32 r, s32 g, s32 b, s32 v) {
    const View* view = view_get(v);
    // The sync lets earlier primitives finish before the combiner and blend modes change under
    // them.
    gfx = dl_emit(gfx, dl_word(DL_OP_PIPE_SYNC), 0);
    gfx = dl_emit(gfx, dl_word(DL_OP_COMBINE, 0xFFFFFF), 0xFFFDF6FB);
    gfx = dl_emit(gfx, dl_word(DL_OP_PRIM_COLOUR), (u32)(r & 0xFF) << 24 | (u32)(g & 0xFF) << 16 | (u32)(b & 0xFF) << 8 | (u32)(alpha & 0xFF));
    gfx = fade_otherModes(gfx, 0x002CFF, 0x00504344);
    return fade_fill(gfx, (u32)(s32)view->left, (u32)(s32)view->top, (u32)(s32)view->right, (u32)(s32)view->bottom);
}

DisplayListCommand* fade_emit(DisplayListCommand* gfx, s32 v) {
    s32 alpha = fade_alphaOf(v);
    // A clear fade adds no commands, so the other modes are left as they were too.
    if (alpha == 0) return gfx;
    const FadeView& f = fade_views[v];
    return fade_emitRect(gfx, alpha, f.colour[0], f.colour[1], f.colour[2], v);
}

// A tint keeps one constant alpha until its time runs out, then vanishes at once. A duration of 0
// switches it off.
void fade_setTint(s32 r, s32 g, s32 b, s32 alpha, s32 duration, s32 view) {
    FadeView& f = fade_views[view];
    f.tintColour[0] = (u8)r, f.tintColour[1] = (u8)g, f.tintColour[2] = (u8)b;
    f.tintAlpha = (u8)alpha;
    f.tintTime = (u16)duration;
}

DisplayListCommand* fade_emitTint(DisplayListCommand* gfx, s32 v) {
    const FadeView& f = fade_views[v];
    if (f.tintTime == 0 || f.tintAlpha == 0) return gfx;
    return fade_emitRect(gfx, f.tintAlpha, f.tintColour[0], f.tintColour[1], f.tintColour[2], v);
}

void fade_tickTints() {
    // Compares before subtracting because the time is unsigned: 2 ticks left with 3 elapsed must
    // give 0, not wrap to a huge time.
    for (FadeView& f : fade_views) f.tintTime = f.tintTime > game_frameTicks ? (u16)(f.tintTime - game_frameTicks) : 0;
}

// Replaces a pulse already running and starts its phase from 0. With `wave` 0 the alpha stays at
// `maxAlpha` for the whole time.
void fade_startPulse(s32 colourRow, s32 time, s32 phaseRate, s32 maxAlpha, s32 wave) {
    fade_pulse.colourRow = (u8)colourRow;
    fade_pulse.time = (u16)time;
    fade_pulse.rate = (u8)phaseRate;
    fade_pulse.maxAlpha = (u8)maxAlpha;
    fade_pulse.wave = (u8)wave;
    fade_pulse.phase = 0;
}

void fade_tickPulse() {
    if (fade_pulse.time == 0) return;
    fade_pulse.time = fade_pulse.time > game_frameTicks ? (u16)(fade_pulse.time - game_frameTicks) : 0;
    // The phase is a byte and is meant to wrap at 256, which keeps the wave going round.
    fade_pulse.phase = (u8)(fade_pulse.phase + game_frameTicks * fade_pulse.rate);
}

DisplayListCommand* fade_drawPulse(DisplayListCommand* gfx) {
    if (fade_pulse.time == 0 || fade_pulse.maxAlpha == 0) return gfx;
    s32 alpha = fade_pulse.maxAlpha;
    // Moves the sine from -1..1 to 0..2 and halves it, so the alpha swings between 0 and
    // `maxAlpha`. With a maximum of 200, a sine of 0 gives 100 and a sine of 1 gives 200.
    if (fade_pulse.wave) alpha = (s32)(fade_pulse.maxAlpha * (math_sinByte(fade_pulse.phase) + 1.0f) * 0.5f);
    // A row past the end of the table falls back to row 0 rather than reading beyond it.
    u32 row = fade_pulse.colourRow < sizeof fade_pulseColours / sizeof fade_pulseColours[0] ? fade_pulse.colourRow : 0;
    const u8* c = fade_pulseColours[row][0];
    // The pulse is drawn over view 0 alone.
    return fade_emitRect(gfx, alpha, c[0], c[1], c[2], 0);
}

static void fade_flashUpdate(TimedTask* task) {
    FadeFlash* f = (FadeFlash*)task->data;
    // Recomputed from the task's timer rather than reduced step by step, so skipped ticks cannot
    // make it drift. With a step of 8, a timer of 10 gives alpha 80.
    f->alpha = (u8)(f->step * task->timer);
}

static DisplayListCommand* fade_flashDraw(DisplayListCommand* gfx, TimedTask* task, s32 view) {
    const FadeFlash* f = (const FadeFlash*)task->data;
    // The handler gets the view being drawn, and a flash belongs to just one.
    if (view != f->view) return gfx;
    return fade_emitRect(gfx, f->alpha, f->r, f->g, f->b, view);
}

// The flash lives in a timed task's data block instead of in `fade_views`, so several can run at
// once and each ends with its task.
void fade_startFlash(s32 r, s32 g, s32 b, s32 alpha, s32 duration, s32 view, s32 ownerTag, s32 list) {
    // Also protects the division by `duration` below.
    if (duration <= 0) return;
    // The handlers are entered in the tables at each start, before the task that refers to them by
    // number exists.
    task_updateHandlers[FADE_FLASH_UPDATE_HANDLER] = fade_flashUpdate;
    task_drawHandlers[FADE_FLASH_DRAW_HANDLER] = fade_flashDraw;
    TimedTask* task = task_create(duration, -1, FADE_FLASH_UPDATE_HANDLER, FADE_FLASH_DRAW_HANDLER, 1, 0,
                                  sizeof(FadeFlash), ownerTag, list);
    if (task == nullptr) return;
    FadeFlash* f = (FadeFlash*)task->data;
    f->r = (u8)r, f->g = (u8)g, f->b = (u8)b, f->alpha = (u8)alpha;
    f->view = (u8)view;
    // Integer division: alpha 200 over 25 ticks gives a step of 8 per tick.
    f->step = (s16)(alpha / duration);
}

// Starts the death zoom from fully open. At 0.01 a tick the value needs about 80 ticks to reach
// 0.8, and from then on `viewzoom_followDeath` decides where it stays.
void viewzoom_start(s32 v) {
    FadeView& f = fade_views[v];
    f.irisFollow = 1;
    f.irisOffset[0] = f.irisOffset[1] = 0.0f;
    f.irisValue = 0.0f;
    f.irisRate = 0.01f;
}

void viewzoom_stop(s32 v) {
    FadeView& f = fade_views[v];
    f.irisFollow = 0;
    f.irisOffset[0] = f.irisOffset[1] = 0.0f;
    f.irisRate = 0.0f;
    f.irisValue = 0.0f;
}

s32 viewzoom_isOff(s32 v) { return fade_views[v].irisValue == 0.0f; }

// Uncovers a view from fully closed. With several players a black fade of 25 ticks takes the place
// of the iris. Its fields are set directly, so it restarts even where `fade_start` would ignore a
// repeated request.
void viewzoom_startOut(s32 v) {
    FadeView& f = fade_views[v];
    if (game_multiplayer) {
        f.colour[0] = f.colour[1] = f.colour[2] = 0;
        f.direction = 0;
        f.elapsed = 0;
        f.duration = 25;
        return;
    }
    f.irisValue = 1.0f;
    // From 1.0 at 0.004 a tick, the first stop at 0.9 is reached after about 25 ticks.
    f.irisRate = -0.004f;
    f.irisOffset[0] = f.irisOffset[1] = 0.0f;
    f.irisSequence = 1;
}

// The value swings around centre while the counter runs down.
static void viewzoom_wobble(FadeView& f, float centre, s32 ticks, s32 direction) {
    // The phase turns by 20 a tick, backwards for a direction of -1, and wraps in its byte.
    f.wobblePhase = (u8)(f.wobblePhase + direction * 20 * ticks);
    f.wobbleCounter = f.wobbleCounter > ticks ? (u8)(f.wobbleCounter - ticks) : 0;
    // Below 30 the swing shrinks in line with the counter: 15 left gives 0.005. At 0 the amplitude
    // is 0, so the value ends exactly on `centre`.
    float amplitude = f.wobbleCounter < 30 ? f.wobbleCounter * 0.01f / 30.0f : 0.01f;
    f.irisValue = centre + math_sinByte(f.wobblePhase) * amplitude;
}

// The zoom over a dead player's view, by the death state of the view's
// Character: it closes to target A and holds there until the player goes
// on, then closes to B, waits, and closes fully; each step moves the death
// state on. Targets by the number of views.
static const float viewzoom_deathTargetA[4] = {0.8f, 0.9f, 0.9f, 0.9f};
static const float viewzoom_deathTargetB[4] = {0.965f, 0.965f, 0.965f, 0.965f};

static void viewzoom_followDeath(FadeView& f, s32 v, s32 ticks) {
    CharacterBrain* brain = characters[v].brain;
    // Without a brain there is no death state to follow, so the view is kept fully closed.
    if (brain == nullptr) {
        f.irisValue = 1.0f;
        return;
    }
    // Held to 0..3 so that it always indexes the four-entry target tables.
    s32 views = playerCountMinusOne < 0 ? 0 : (playerCountMinusOne > 3 ? 3 : playerCountMinusOne);
    const float a = viewzoom_deathTargetA[views], b = viewzoom_deathTargetB[views];
    switch (brain->deathState) {
    case DEATH_STATE_ZOOM_IN:
        // `viewzoom_update` has already added this frame's step, so the value may be past the
        // target and is set back to it.
        if (f.irisValue >= a) {
            f.irisValue = a;
            f.wobblePhase = 0;
            f.wobbleCounter = 30;
            brain->deathState = DEATH_STATE_ZOOM_HOLD;
        }
        break;
    case DEATH_STATE_ZOOM_HOLD:
        viewzoom_wobble(f, a, ticks, 1);
        if (f.wobbleCounter == 0) {
            f.irisValue = a;
            brain->deathState = DEATH_STATE_ZOOMED;
        }
        break;
    // The rate is still 0.01 here, so the value must be put back at each update or the hole would
    // go on closing. This state is not left from within the switch.
    case DEATH_STATE_ZOOMED: f.irisValue = a; break;
    case DEATH_STATE_ZOOM_BACK:
        // Takes effect from the next update, since this frame's step was added before the switch.
        f.irisRate = 0.009f;
        if (f.irisValue >= b) {
            f.irisValue = b;
            // No case handles `DEATH_STATE_FADING`, so the zero rate is what holds the value at
            // the target meanwhile.
            f.irisRate = 0.0f;
            brain->deathTimer = 30;
            brain->deathState = DEATH_STATE_FADING;
        }
        break;
    // The last stretch, from 0.965 to 1 at 0.004 a tick, takes about 9 ticks.
    case DEATH_STATE_ZOOM_OUT:
        f.irisRate = 0.004f;
        if (f.irisValue >= 1.0f) {
            f.irisValue = 1.0f;
            brain->deathState = DEATH_STATE_DONE;
        }
        break;
    default: break;
    }
}

// Sets a view's hole centre. In mode 0 `point` is a world position taken through the view's camera
// projection, otherwise its x and y are already screen coordinates and z is not read.
void view_projectToScreen(s32 mode, s32 v, const float* point) {
    // The unsigned comparison turns away negative views as well.
    if ((u32)v >= (u32)FADE_VIEWS) return;
    const View* view = view_get(v);
    float x = point[0], y = point[1];
    if (mode == 0) {
        float px, py, pz, w;
        mtx_transformPointW(&view_cameraProjection[v], &px, &py, &pz, point[0], point[1], point[2], &w);
        // Keeps the perspective division defined for a point in the camera's plane.
        if (w == 0.0f) w = 1.0f;
        x = view->halfWidth * px / w + view->halfWidth + view->left;
        // The y term is subtracted because projected y grows upwards and screen y downwards.
        y = view->halfHeight - view->halfHeight * py / w + view->top;
    }
    x = x < -VIEWZOOM_SCREEN_LIMIT ? -VIEWZOOM_SCREEN_LIMIT : x > VIEWZOOM_SCREEN_LIMIT ? VIEWZOOM_SCREEN_LIMIT : x;
    y = y < -VIEWZOOM_SCREEN_LIMIT ? -VIEWZOOM_SCREEN_LIMIT : y > VIEWZOOM_SCREEN_LIMIT ? VIEWZOOM_SCREEN_LIMIT : y;
    // Only the half size is taken off, so the view's left and top stay in the offset, and
    // `viewzoom_draw` gets the screen position back by adding the half size. With left 160 and
    // half width 80, a centred point has x 240 and offset 160, and is drawn at 80 + 160 = 240.
    fade_views[v].irisOffset[0] = x - view->halfWidth;
    fade_views[v].irisOffset[1] = y - view->halfHeight;
}

// One axis of the hole's easing: an old place further than `limit` from the
// new one is first brought to that distance, then it moves a twentieth of
// the way (all of it with the snap switch set).
static float viewzoom_ease(float from, float to, float limit) {
    // With a limit of 100, going from 0 to 200 first jumps to 100, then eases on from there. This
    // bounds how far the hole can trail a fast target.
    if (from > to + limit) from = to + limit;
    if (from < to - limit) from = to - limit;
    if (game_irisSnap) return to;
    return from + (to - from) * VIEWZOOM_EASE;
}

// The opening and closing iris keeps its hole on the view's character: its
// position, or with a model the point 40 sizes above the model's origin.
static void viewzoom_followPlayer(FadeView& f, s32 v) {
    const Character* ch = &characters[v];
    float point[3] = {ch->posX, ch->posY, ch->posZ};
    if (ch->joints != nullptr) {
        Vec3f offset = {0.0f, 40.0f * ch->scaleY, 0.0f}, out;
        mtx_localToWorld(&offset, &out, ch->joints);
        point[0] = out.x, point[1] = out.y, point[2] = out.z;
    }
    // Saved first because `view_projectToScreen` overwrites the offsets with the new target, which
    // is then replaced by the eased place.
    const float oldX = f.irisOffset[0], oldY = f.irisOffset[1];
    view_projectToScreen(0, v, point);
    f.irisOffset[0] = viewzoom_ease(oldX, f.irisOffset[0], VIEWZOOM_FOLLOW_LIMIT_X);
    f.irisOffset[1] = viewzoom_ease(oldY, f.irisOffset[1], VIEWZOOM_FOLLOW_LIMIT_Y);
}

// Runs each view in one of three ways: the death zoom while `irisFollow` is set, the opening
// sequence while `irisSequence` is nonzero, or else a plain run at the set rate until 0 or 1.
void viewzoom_update() {
    s32 ticks = (s32)game_frameTicks;
    for (s32 v = 0; v < FADE_VIEWS; v++) {
        FadeView& f = fade_views[v];
        if (f.irisFollow) {
            f.irisValue += ticks * f.irisRate;
            viewzoom_followDeath(f, v, ticks);
            continue;
        }
        if (f.irisSequence == 0) {
            if (f.irisRate == 0.0f) continue;
            // The limits are tested before the step is added, so a value that crosses one is set
            // exactly to 0 or 1 on the following update.
            if (f.irisRate > 0.0f && f.irisValue >= 1.0f) {
                f.irisValue = 1.0f, f.irisRate = 0.0f;
            } else if (f.irisRate < 0.0f && f.irisValue <= 0.0f) {
                f.irisValue = 0.0f, f.irisRate = 0.0f;
            } else {
                f.irisValue += ticks * f.irisRate;
            }
            continue;
        }
        f.irisValue += ticks * f.irisRate;
        viewzoom_followPlayer(f, v);
        switch (f.irisSequence) {
        case 1:
            // Closed to open in steps: down to 0.9, a 30-tick wobble there, a 60-tick hold, then
            // the rest of the way.
            if (f.irisValue <= 0.9f) f.irisValue = 0.9f, f.irisRate = 0.0f, f.wobbleCounter = 30, f.irisSequence = 2;
            break;
        case 2:
            viewzoom_wobble(f, 0.9f, ticks, -1);
            if (f.wobbleCounter == 0) f.irisSequence = 3, f.holdTimer = 60;
            break;
        case 3:
            f.holdTimer = f.holdTimer > ticks ? (u16)(f.holdTimer - ticks) : 0;
            // From 0.9 at 0.009 a tick, the final opening takes about 100 ticks.
            if (f.holdTimer == 0) f.irisSequence = 4, f.irisRate = -0.009f;
            break;
        default:
            // The rate stays negative here. With the sequence at 0, the next update takes the
            // plain branch, which finds the value at 0 and clears the rate.
            if (f.irisValue <= 0.0f) f.irisValue = 0.0f, f.irisSequence = 0;
            break;
        }
    }
}

// One fill rectangle held inside the view; an empty one writes nothing.
static DisplayListCommand* viewzoom_fillInside(DisplayListCommand* gfx, const View* view, s32 x0, s32 y0, s32 x1,
                                               s32 y1) {
    s32 l = (s32)view->left, t = (s32)view->top, r = (s32)view->right, b = (s32)view->bottom;
    if (x0 < l) x0 = l;
    if (y0 < t) y0 = t;
    if (x1 > r) x1 = r;
    if (y1 > b) y1 = b;
    // Tested after clipping, since a bar beside a hole that reaches past the view's edge ends up
    // with its corners crossed.
    if (x1 <= x0 || y1 <= y0) return gfx;
    return fade_fill(gfx, (u32)x0, (u32)y0, (u32)x1, (u32)y1);
}

// A texture rectangle with 10.2 corners; a negative upper-left corner is
// clamped at 0 and its texture start moved on.
static DisplayListCommand* viewzoom_texRect(DisplayListCommand* gfx, s32 x0, s32 y0, s32 x1, s32 y1, s32 s, s32 t,
                                            s32 dsdx, s32 dtdy) {
    // Pixels cut off at the left must also be skipped in the texture. The shift by 7 turns a 10.2
    // position times a 5.10 step into 10.5 texels: x0 = -40 (10 pixels) at step 1024 adds 320,
    // which is 10 texels.
    if (x0 < 0) s -= ((s32)(s16)x0 * (s32)(s16)dsdx) >> 7, x0 = 0;
    if (y0 < 0) t -= ((s32)(s16)y0 * (s32)(s16)dtdy) >> 7, y0 = 0;
    if (x1 < 0) x1 = 0;
    if (y1 < 0) y1 = 0;
    gfx = dl_emit(gfx, dl_word(DL_OP_TEXRECT) | (u32)(x1 & 0xFFF) << 12 | (u32)(y1 & 0xFFF), (u32)(x0 & 0xFFF) << 12 | (u32)(y0 & 0xFFF));
    gfx = dl_emit(gfx, dl_word(DL_OP_RDPHALF_1), (u32)(s & 0xFFFF) << 16 | (u32)(t & 0xFFFF));
    return dl_emit(gfx, dl_word(DL_OP_RDPHALF_2), (u32)(dsdx & 0xFFFF) << 16 | (u32)(dtdy & 0xFFFF));
}

// Draws the closed part as four bars round a square hole, then lays the rim picture over the
// square as four mirrored quarters to make it round.
DisplayListCommand* viewzoom_draw(DisplayListCommand* gfx, s32 v) {
    FadeView& f = fade_views[v];
    float k = f.irisValue;
    if (viewzoom_overlay.on) {
        // With the overlay on, the cutscene's percentages replace the view's own iris value. The
        // offsets are scaled by view 0's size, and y is negated so that positive values move the
        // hole up.
        if (cutscene_running) {
            k = *viewzoom_overlay.source[0] / 100.0f;
            k = k < 0.0f ? 0.0f : k > 1.0f ? 1.0f : k;
            const View* v0 = view_get(0);
            f.irisOffset[0] = *viewzoom_overlay.source[1] / 100.0f * v0->width;
            f.irisOffset[1] = -(*viewzoom_overlay.source[2] / 100.0f) * v0->height;
        } else {
            // Overlay on but no cutscene running: the view is covered completely.
            k = 1.0f;
        }
    }
    if (k == 0.0f) return gfx;
    const View* view = view_get(v);
    gfx = dl_emit(gfx, dl_word(DL_OP_DL), (u32)(uintptr_t)fade_irisRenderState);
    gfx = dl_emit(gfx, dl_word(DL_OP_PIPE_SYNC), 0);
    gfx = dl_emit(gfx, dl_word(DL_OP_FILL_COLOUR), 0x00010001);
    gfx = dl_emit(gfx, dl_word(DL_OP_PRIM_COLOUR), 0x000000FF);
    gfx = dl_emit(gfx, dl_word(DL_OP_COMBINE, 0xFFFFFF), 0xFFFDF6FB);
    gfx = fade_otherModes(gfx, 0x000CFF, 0x0F0A4004);
    gfx = dl_emit(gfx, dl_word(DL_OP_GEOMETRY_MODE, 0xE0FFFE), 0x00200004);
    // Fully closed needs neither hole nor rim, and returning here keeps the radius below at 1 or
    // more.
    if (k >= 1.0f) {
        gfx = fade_fill(gfx, (u32)view->left, (u32)view->top, (u32)view->right, (u32)view->bottom);
        // The operand holds the complement of the bits to clear, so this clears none and just sets
        // bit 0 again, which the state above had cleared. Each exit past that point has to do the
        // same.
        return dl_emit(gfx, dl_word(DL_OP_GEOMETRY_MODE, 0xFFFFFF), 1);
    }
    // Radius in pixels, from 400 when open to 1 when closed: 0.8 gives 80, 0.9 gives 40 and 0.965
    // gives 14.
    s32 r = (s32)(400.0f - 399.0f * k);
    float cxf = view->halfWidth + f.irisOffset[0], cyf = view->halfHeight + f.irisOffset[1];
    s32 cx = (s32)cxf, cy = (s32)cyf;
    s32 l = (s32)view->left, t = (s32)view->top, rt = (s32)view->right, b = (s32)view->bottom;
    // The top and bottom bars span the whole width, and the side bars fill only the rows between
    // them, so no pixel is covered twice.
    gfx = viewzoom_fillInside(gfx, view, l, t, rt, cy - r);
    gfx = viewzoom_fillInside(gfx, view, l, cy + r, rt, b);
    gfx = viewzoom_fillInside(gfx, view, l, cy - r, cx - r, cy + r);
    gfx = viewzoom_fillInside(gfx, view, cx + r, cy - r, rt, cy + r);
    // Without the rim's picture the square is left open: a texture image at
    // the no-texture address would darken it with whatever lies there.
    const u32 rim = texture_getAddress(VIEWZOOM_RIM_TEXTURE, nullptr, 3, 0);
    if (rim == TEXTURE_NONE) return dl_emit(gfx, dl_word(DL_OP_GEOMETRY_MODE, 0xFFFFFF), 1);
    gfx = dl_emit(gfx, dl_word(DL_OP_PIPE_SYNC), 0);
    gfx = dl_emit(gfx, dl_word(DL_OP_COMBINE, 0xFFFFFF), 0xFFFFF3F9);
    gfx = dl_emit(gfx, dl_word(DL_OP_TEXTURE, 0x000002), 0xFFFFFFFF);
    gfx = dl_emit(gfx, dl_word(DL_OP_SET_TEXTURE_IMAGE, 0x900000), rim);
    gfx = dl_emit(gfx, dl_word(DL_OP_SET_TILE, 0x900000), 0x07000000);
    gfx = dl_emit(gfx, dl_word(DL_OP_LOAD_BLOCK), 0x077FF000);
    gfx = dl_emit(gfx, dl_word(DL_OP_SET_TILE, 0x881000), 0x00098260);
    gfx = dl_emit(gfx, dl_word(DL_OP_TILE_SIZE, 0x002002), 0x000FE0FE);
    gfx = fade_otherModes(gfx, 0x002CFF, 0x005011C4);
    // Texture step in 5.10 that spreads 64 texels over the radius: at 80 pixels, 64 / 80 * 1024 =
    // 819.
    s32 d = (s32)(u32)(64.0f / r * 1024.0f);
    // Texture starts: from the centre, or from the outer edge.
    s32 sCentre = 64 * 32 + ((s32)(cxf * 32.0f) & 31), tCentre = 64 * 32 + ((s32)(cyf * 32.0f) & 31);
    s32 sEdge = 31 - ((s32)((cxf - r) * 32.0f) & 31), tEdge = 31 - ((s32)((cyf - r) * 32.0f) & 31);
    // Texel 64 lies at the centre and 0 at the outer edge. Quarters starting at the centre
    // therefore step backwards by -d, and those starting at the edge step forwards by d.
    gfx = viewzoom_texRect(gfx, cx * 4, cy * 4, (cx + r) * 4, (cy + r) * 4, sCentre, tCentre, -d, -d);
    gfx = viewzoom_texRect(gfx, (cx - r) * 4, (cy - r) * 4, cx * 4, cy * 4, sEdge, tEdge, d, d);
    gfx = viewzoom_texRect(gfx, cx * 4, (cy - r) * 4, (cx + r) * 4, cy * 4, sCentre, tEdge, -d, d);
    gfx = viewzoom_texRect(gfx, (cx - r) * 4, cy * 4, cx * 4, (cy + r) * 4, sEdge, tCentre, d, -d);
    return dl_emit(gfx, dl_word(DL_OP_GEOMETRY_MODE, 0xFFFFFF), 1);
}

// Closes a curtain from the top and one from the bottom of view 0, by the percentage at
// `viewzoom_maskSource`. Values of 0 or less draw nothing, those over 100 count as 100.
DisplayListCommand* viewzoom_drawMask(DisplayListCommand* gfx) {
    if (viewzoom_maskSource == nullptr) return gfx;
    float p = *viewzoom_maskSource / 100.0f;
    if (p <= 0.0f) return gfx;
    if (p > 1.0f) p = 1.0f;
    const View* view = view_get(0);
    s32 l = (s32)view->left, t = (s32)view->top, r = (s32)view->right, b = (s32)view->bottom;
    // The 30 pixels are the height of the soft edge, which starts just outside the view. In a view
    // from 0 to 240, half closed gives 69 for the top curtain and 219 for the bottom one, and
    // fully closed gives 168 for both, so they meet.
    s32 e1 = (s32)(view->top - 30.0f + (30.0f + 0.7f * view->height) * p);
    s32 e2 = (s32)(view->bottom + 30.0f - (30.0f + 0.3f * view->height) * p);
    gfx = dl_emit(gfx, dl_word(DL_OP_PIPE_SYNC), 0);
    gfx = dl_emit(gfx, dl_word(DL_OP_FILL_COLOUR), 0x00010001);
    gfx = dl_emit(gfx, dl_word(DL_OP_GEOMETRY_MODE, 0xE0FFFE), 0);
    gfx = dl_emit(gfx, dl_word(DL_OP_GEOMETRY_MODE, 0xFFFFFF), 0x00200004);
    gfx = fade_otherModes(gfx, 0x302C0F, 0x00000004);
    gfx = viewzoom_fillInside(gfx, view, l, t, r, e1);
    gfx = viewzoom_fillInside(gfx, view, l, e2, r, b);
    // The solid parts must be finished before the modes change for the textured edges.
    gfx = dl_emit(gfx, dl_word(DL_OP_PIPE_SYNC), 0);
    gfx = dl_emit(gfx, dl_word(DL_OP_TEXTURE, 0x000002), 0xFFFFFFFF);
    gfx = fade_otherModes(gfx, 0x002CFF, 0x005011C4);
    gfx = dl_emit(gfx, dl_word(DL_OP_COMBINE, 0xFFFFFF), 0xFFFFF3F9);
    // Stretches 128 texels across the view's width: 320 pixels give 128 / 320 * 1024 = 409.
    s32 dsdx = (s32)(128.0f / view->width * 1024.0f);
    for (s32 edge = 0; edge < 2; edge++) {
        s32 texture = edge == 0 ? VIEWZOOM_CURTAIN_TOP_TEXTURE : VIEWZOOM_CURTAIN_BOTTOM_TEXTURE;
        const u32 address = texture_getAddress(texture, nullptr, 3, 0);
        if (address == TEXTURE_NONE) continue;  // a curtain without its soft edge
        gfx = dl_emit(gfx, dl_word(DL_OP_SET_TEXTURE_IMAGE, 0x900000), address);
        gfx = dl_emit(gfx, dl_word(DL_OP_SET_TILE, 0x900000), 0x07000000);
        gfx = dl_emit(gfx, dl_word(DL_OP_LOAD_BLOCK), 0x077FF000);
        gfx = dl_emit(gfx, dl_word(DL_OP_SET_TILE, 0x801000), 0x0009C270);
        gfx = dl_emit(gfx, dl_word(DL_OP_TILE_SIZE, 0x002002), 0x001FE0FE);
        // The top curtain's soft edge hangs below its solid part, while the bottom curtain's lies
        // above its own.
        s32 y0 = edge == 0 ? e1 : e2 - 30, y1 = edge == 0 ? e1 + 30 : e2;
        // A vertical step of 0x222, or 546, takes the 30 rows through about 16 texels.
        gfx = viewzoom_texRect(gfx, l * 4, y0 * 4, r * 4, y1 * 4, 0, 0, dsdx, 0x222);
    }
    return dl_emit(gfx, dl_word(DL_OP_GEOMETRY_MODE, 0xFFFFFF), 1);
}
