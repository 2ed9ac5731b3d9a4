// The single-player HUD: the health display's slide, pop and wobble, its
// falling pieces, the pop-up slots, the countdown clock and the per-view
// drawing of all of it through the HUD's own projection.
#include "game/frontend/hud.h"

#include <cmath>
#include <cstring>

#include "game/characters/character.h"
#include "game/core/dl_words.h"
#include "game/core/heap.h"
#include "game/core/math_trig.h"
#include "game/core/texture.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/frontend/frontend_page.h"
#include "game/frontend/hud_panels.h"
#include "game/frontend/sprite.h"
#include "game/frontend/text.h"
#include "game/levels/dynmodel.h"
#include "game/levels/player_stats.h"
#include "game/sound/sound_effects.h"
#include "port_calltrace.h"
#include "port_heap_hooks.h"
#include "port_ram.h"
#include "game/core/dl_cache.h"

// Runs the HUD in two passes. hud_update moves the falling pieces, the slide, the springs, the pop
// scales and the slots by the frame's ticks; hud_draw turns that state into display-list commands
// and hands back the advanced write pointer, or gives the multiplayer case to hud_drawScorePanel.
// Two counts link the passes: displayedCount follows the health at once, while popCount is the
// number of pieces drawn and catches up only with the display in place. Matrices are kept once a
// frame parity, so drawing writes one while the other still holds the frame before.
GAME_BSS u32 hud_pointer;  // the HUD record

GAME_BSS2 HudState hud_state;
// hud_resetLevel clears hud_state only; this timer and the radar switch below keep their values
// through it.
GAME_BSS2 s32 hud_extraPanelTimer;
GAME_BSS2 u8 hud_radarSwitch;

namespace {

enum : s32 {
    HUD_FALL_TAG = HEAP_TAG_LEVEL,
    HUD_FALL_AGEING_TAG = 3,   // handed to the heap's ageing when a piece is gone
    HUD_PANEL_TAG = HEAP_TAG_LEVEL,
    HUD_SOUND_VOLUME = 0x7FFF,
    HUD_SOUND_PAN = 64,
    HUD_RADAR_RENDER_MODE = 0x2C30,
    HUD_RADAR_OFFSETS = 33,
};

enum : u32 {
    HUD_GEOMETRY_CLEAR = dl_word(DL_OP_GEOMETRY_MODE, 0xF1FDFE),
    HUD_TEXTURE_ON = dl_word(DL_OP_TEXTURE, 0x000002),
    HUD_CULL_BACK = 0x400,
    HUD_PIECE_ALPHA_BLACK = 0x000000FF,  // primitive colour
    HUD_OTHER_MODE = dl_word(DL_OP_OTHER_MODE, 0x08AC0F),
    HUD_OTHER_MODE_PAUSE = 0x005041CC,
    HUD_OTHER_MODE_PAUSE_MODEL = 0x005041C8,  // the model's own other-mode commands in the still picture
    HUD_OTHER_MODE_NORMAL = 0x0055204C,
    HUD_COMBINE_PAUSE = dl_word(DL_OP_COMBINE, 0x12D225), HUD_COMBINE_PAUSE_LOW = 0xFFA7FFFFu,
    HUD_COMBINE_NORMAL = dl_word(DL_OP_COMBINE, 0x127E24), HUD_COMBINE_NORMAL_LOW = 0xFFFFF9FCu,
    HUD_SLOT_COMBINE = dl_word(DL_OP_COMBINE, 0xFFB5FF), HUD_SLOT_COMBINE_LOW = 0xFFFCFE38u,
    HUD_SLOT_OTHER_MODE = dl_word(DL_OP_OTHER_MODE, 0x102C0F), HUD_SLOT_OTHER_MODE_LOW = 0x0C184244u,
    HUD_PERSPECTIVE_NORM = dl_word(DL_OP_MOVEWORD, 0x0E0000),
};

// The six piece positions in the display's space.
const float hud_piecePositions[HUD_PIECES][3] = {{-83, 0, -166}, {83, 0, -166}, {-83, 0, 0},
                                                {83, 0, 0},      {-83, 0, 166}, {83, 0, 166}};
// The display's rotation (degrees) and, in the still picture, its place.
const float HUD_TILT_X = 50.0f, HUD_TILT_Y = -20.0f, HUD_TILT_Z = -20.0f;
const float HUD_STILL_X = -654.0f, HUD_STILL_Y = 580.0f, HUD_STILL_Z = -1668.0f;
// From -1500 to -600 is 900 units, so the slide in takes 18 ticks at 50 each. The slide out has no
// fixed speed: its rate is a share of the distance already covered.
const float HUD_SLIDE_IN = 50.0f, HUD_SLIDE_OUT_RATE = 0.1f, HUD_SLIDE_OUT_MIN = 0.01f;
// The pop rate counts per tick: at one tick a frame a new piece reaches full size after 34
// updates. Gravity is taken off once a frame, whatever the tick count.
const float HUD_SPRING_PULL = 0.1f, HUD_SPRING_DAMP = 0.85f, HUD_POP_RATE = 0.03f, HUD_FALL_GRAVITY = 5.0f;
// The countdown clock is drawn at the HUD projection's origin: its place in
// the HUD's space is not given by the clock's model set-up.
const float HUD_PANEL_X = 0.0f, HUD_PANEL_Y = 0.0f, HUD_PANEL_Z = 0.0f;

// The radar's pixel offsets 0..32 of the single-player HUD.
const s16 hud_radarOffsets[HUD_RADAR_OFFSETS] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
                                                 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};

// Display-list words hold 32 bits, so only the low half of a 64-bit pointer is kept; memory named
// in a list must be findable from that part alone.
inline u32 hud_address(const void* p) { return (u32)(uintptr_t)p; }


inline float hud_frameTicks() { return (float)game_frameTicks; }

// The health the display shows: character 0's, at most the six pieces it
// has matrices and pop scales for.
u8 hud_shownHealth() {
    u8 h = characters[0].health;
    return h > HUD_PIECES ? (u8)HUD_PIECES : h;
}

void hud_playLossSound() { sound_play(HUD_LOSS_SOUND, HUD_SOUND_VOLUME, HUD_SOUND_PAN, 0, 0); }

// A float matrix's translation and its angles (degrees) in the order the
// rotation builders take them, with the scale of each row divided out.
void hud_decompose(const FloatMatrix* m, float* pos, float* angles) {
    const float(*e)[4] = m->m;
    float s[3];
    for (s32 i = 0; i < 3; i++) {
        float len = sqrtf(e[i][0] * e[i][0] + e[i][1] * e[i][1] + e[i][2] * e[i][2]);
        // A piece still at pop scale 0 has rows of length 0; dividing by 1 instead keeps its
        // angles finite.
        s[i] = len > 0.0f ? len : 1.0f;
    }
    float sh = e[0][1] / s[0];
    // Rounding can leave the sine just past 1, where the arc sine has no value.
    sh = sh > 1.0f ? 1.0f : sh < -1.0f ? -1.0f : sh;
    angles[2] = math_asin(sh) * MATH_RAD_TO_DEG_ROUNDED;
    angles[1] = math_atan2(-e[0][2] / s[0], e[0][0] / s[0]) * MATH_RAD_TO_DEG_ROUNDED;
    angles[0] = math_atan2(-e[2][1] / s[2], e[1][1] / s[1]) * MATH_RAD_TO_DEG_ROUNDED;
    for (s32 i = 0; i < 3; i++) pos[i] = e[3][i];
}

// Each spring runs t steps.
void hud_stepSprings(s32 t) {
    HudState* s = &hud_state;
    for (s32 k = 0; k < 2; k++)
        for (s32 n = 0; n < t; n++) {
            // The velocity changes before the angle uses it. With t = 1, angle 0 and velocity 4,
            // the first step gives 3.4 for both and the second velocity 2.601 and angle 6.001; the
            // pull then turns it back and the damping lets it die out.
            s->springVelocity[k] = (s->springVelocity[k] - HUD_SPRING_PULL * s->springAngle[k]) * HUD_SPRING_DAMP;
            s->springAngle[k] += s->springVelocity[k] * (float)t;
        }
}

// Pieces pop count .. d - 1 start to grow and are drawn from now on.
void hud_popTo(u8 d) {
    HudLevelState* h = &hud_levelState;
    // Scales below the old count stay as they are, so going from 3 to 5 restarts only entries 3
    // and 4.
    for (s32 i = h->popCount; i < d && i < HUD_PIECES; i++) h->popScales[i] = 0.0f;
    h->popCount = d;
}

void hud_updateFalling(s32 t) {
    // link is the address of the pointer that leads to the current piece, so the head needs no
    // special case when a piece is unlinked. Movement is per frame but life is in ticks: at 2
    // ticks a frame a life of 120 ends on the 60th update.
    HudFallingPiece** link = &hud_state.falling;
    while (*link != nullptr) {
        HudFallingPiece* p = *link;
        p->vy -= HUD_FALL_GRAVITY;
        p->y += p->vy;
        p->x += p->vx;
        p->z += p->vz;
        p->ax += p->spinX;
        p->ay += p->spinY;
        p->az += p->spinZ;
        // The life is a byte: a piece with no more ticks left than this frame
        // has is gone (subtracting first would wrap it round to a long life).
        if (p->life <= (u32)t) {
            *link = p->next;
            // The piece is already out of the list here. link stays where it is, since it now
            // leads to the next piece.
            heap_setTag(p, HUD_FALL_AGEING_TAG);
            continue;
        }
        p->life = (u8)(p->life - t);
        link = &p->next;
    }
}

// The display matrix: the still picture's fixed place, or the slide
// position with the wobble springs' tilt.
void hud_displayMatrix(FloatMatrix* d, s32 pauseMode) {
    const HudLevelState* h = &hud_levelState;
    if (pauseMode == 1)
        mtx_fromRotScaleDegreesTrans(d, HUD_TILT_X, HUD_TILT_Y, HUD_TILT_Z, 1, 1, 1, HUD_STILL_X, HUD_STILL_Y,
                                     HUD_STILL_Z);
    else
        mtx_fromRotScaleDegreesTrans(d, HUD_TILT_X + hud_state.springAngle[0], HUD_TILT_Y,
                                     hud_state.springAngle[1] + HUD_TILT_Z, 1, 1, 1, h->slide[0], h->slide[1],
                                     h->slide[2]);
}

// The still picture takes the model's colours as they are: its own
// other-mode commands blend like the HUD's and its combiners are dropped.
void hud_stillModel(u32* list) {
    // Edits the loaded model in place, so the change outlasts the call, and a second run alters
    // nothing more. The walk has no length limit and relies on the end command. Zeroed commands do
    // nothing but keep the others in position.
    for (DisplayListCommand* c = (DisplayListCommand*)list; c->w0 >> 24 != DL_OP_ENDDL; c++) {
        if (c->w0 >> 24 == DL_OP_OTHER_MODE) {
            c->w1 = HUD_OTHER_MODE_PAUSE_MODEL;
        } else if (c->w0 >> 24 == DL_OP_COMBINE) {
            c->w0 = 0;
            c->w1 = 0;
        }
    }
}

}  // namespace

// Forgets its pointers without freeing or releasing what they lead to, so it must run only when
// the old level's blocks and models are already gone.
void hud_resetLevel() {
    HudState* s = &hud_state;
    // The heap's level blocks (falling pieces, the clock's block) go with the
    // level; the models' uses went with the level's dynamic models.
    memset(s, 0, sizeof *s);
}

void hud_reset() {
    // The other fields may keep old values, as hud_updateSlots passes over idle slots.
    for (HudSlot& slot : hud_state.slots) slot.state = HUD_SLOT_IDLE;
    hud_levelState.countdown = 0;
}

void hud_update() {
    hud_updateHealth();
    hud_updateSlots();
    hud_updateTimerMeter();
}

// The timer meter is switched on by character 0's meter flag byte and timer,
// whose places in the character record no piece gives: it stays off.
void hud_updateTimerMeter() {
    port_left_out("hud_updateTimerMeter");
    hud_state.meterSwitch = 0;
}

// Takes in a health change, then moves the display, then grows the pieces. With the display away,
// a change sets only displayedCount and the show timer. Example: health drops from 5 to 3 while
// hidden; displayedCount becomes 3, popCount stays 5, and after 18 ticks of sliding two pieces
// fall together.
void hud_updateHealth() {
    HudLevelState* h = &hud_levelState;
    const s32 t = (s32)game_frameTicks;
    hud_updateFalling(t);
    const u8 health = hud_shownHealth();
    // The exact float comparison holds because the slide in is clamped to this same constant.
    const bool inPlace = h->slide[0] == HUD_SHOWN_X;
    if (health < h->displayedCount) {
        h->showTimer = HUD_SHOW_TICKS;
        if (inPlace) {
            while (h->displayedCount > health) {
                h->displayedCount--;
                hud_spawnFallingPiece();
            }
        } else {
            h->displayedCount = health;
        }
        // Sounds once however many pieces are lost. A loss taken while the display is away sounds
        // here and again when the pieces fall at the end of the slide.
        hud_playLossSound();
    } else if (health > h->displayedCount) {
        h->showTimer = HUD_SHOW_TICKS;
        if (inPlace) hud_popTo(health);
        h->displayedCount = health;
    }
    if (h->showTimer == 0) {
        if (h->slide[0] != HUD_HIDDEN_X) {
            // The step grows with the distance from the shown place: 100 units out it is 10 a
            // tick. At the shown place it would be 0 and the display would never leave, hence the
            // minimum.
            float step = (HUD_SHOWN_X - h->slide[0]) * HUD_SLIDE_OUT_RATE;
            if (step < HUD_SLIDE_OUT_MIN) step = HUD_SLIDE_OUT_MIN;
            h->slide[0] -= (float)t * step;
            // The clamp must land on this exact value, which hud_draw tests for to stop drawing
            // and release the model.
            if (h->slide[0] < HUD_HIDDEN_X) h->slide[0] = HUD_HIDDEN_X;
        }
    } else if (h->slide[0] == HUD_SHOWN_X) {
        // Runs down only in place, so the slide in does not use up any of the 240 ticks. They also
        // outlast a falling piece's 120, so the pieces are gone before the display leaves.
        h->showTimer -= t;
        if (h->showTimer < 0) h->showTimer = 0;
        hud_stepSprings(t);
    } else {
        h->slide[0] += HUD_SLIDE_IN * (float)t;
        if (h->slide[0] >= HUD_SHOWN_X) {
            h->slide[0] = HUD_SHOWN_X;
            // Settles whatever changed on the way in. The loop below ends even with a full heap,
            // because the spawn lowers popCount before it allocates.
            if (h->displayedCount < h->popCount) {
                while (h->popCount > h->displayedCount) hud_spawnFallingPiece();
                hud_playLossSound();
            } else if (h->displayedCount > h->popCount) {
                hud_popTo(h->displayedCount);
            }
        }
    }
    for (float& scale : h->popScales)
        if (scale < 1.0f) {
            scale += HUD_POP_RATE * (float)t;
            if (scale > 1.0f) scale = 1.0f;
        }
}

// Lowers the count and kicks the springs before it asks for memory: with no heap space the piece
// simply vanishes while the display still wobbles. Such a call draws one random number, a full one
// six, so the order of the steps also fixes the random sequence.
void hud_spawnFallingPiece() {
    HudLevelState* h = &hud_levelState;
    if (h->popCount == 0) return;
    const s32 piece = --h->popCount;
    // r is 0..4, and the second velocity completes a kick of length 5: r = 3 gives 3 and 4, r = 0
    // gives 0 and 5. The root's argument is at least 9.
    const u32 r = port_traced_random_next() % 5;
    hud_state.springVelocity[0] = (float)r;
    hud_state.springVelocity[1] = sqrtf((float)(25 - r * r));
    HudFallingPiece* p = (HudFallingPiece*)port_heap_alloc(sizeof(HudFallingPiece), HUD_FALL_TAG, 2, HEAP_MODE_NULL);
    if (p == nullptr) return;
    // Clearing has to come before linking, as it would wipe next.
    memset(p, 0, sizeof *p);
    p->next = hud_state.falling;
    hud_state.falling = p;
    FloatMatrix m;
    // hud_drawHealth writes the matrix of the current parity, so the other one is from the frame
    // before and the fall starts where the piece was last seen.
    mtx_fixedToFloat(&m, &hud_state.pieceMatrices[piece][game_frameParity ^ 1]);
    float pos[3], angles[3];
    hud_decompose(&m, pos, angles);
    p->x = pos[0];
    p->y = pos[1];
    p->z = pos[2];
    p->ax = angles[0];
    p->ay = angles[1];
    p->az = angles[2];
    p->vx = (float)((port_traced_random_next() & 15) + 10);
    // The start is upwards, 20 to 51. Gravity comes off before the move, so 20 gives steps of 15,
    // 10, 5 and 0, and then the piece sinks.
    p->vy = (float)((port_traced_random_next() & 31) + 20);
    p->vz = 0.0f;
    p->spinX = (float)(port_traced_random_next() & 15);
    p->spinY = (float)(port_traced_random_next() & 15);
    p->spinZ = (float)(port_traced_random_next() & 15);
    p->life = HUD_FALL_LIFE;
}

void hud_updateSlots() {
    const s32 t = (s32)game_frameTicks;
    HudLevelState* h = &hud_levelState;
    h->countdown -= t;
    if (h->countdown < 0) h->countdown = 0;
    for (HudSlot& s : hud_state.slots) {
        switch (s.state) {
        case HUD_SLOT_GROWING:
            // From scale 0 at one tick a frame this takes nine updates: 1800 is past 1638 and is
            // cut back to it.
            s.scale = (s16)(s.scale + 200 * t);
            if (s.scale >= HUD_SLOT_FULL_SCALE) {
                s.scale = HUD_SLOT_FULL_SCALE;
                s.state = HUD_SLOT_RISING;
            }
            break;
        case HUD_SLOT_RISING: {
            s.timer = (s16)(s.timer - t);
            if (s.timer <= 0) {
                s.state = HUD_SLOT_ENDING;
                s.timer = 6;
                break;
            }
            // Summed in 32 bits and capped before it returns to the byte, so it cannot wrap. The
            // shift divides by 16: at the cap a slot climbs 2 pixels a tick, and at one tick a
            // frame it does not move until rise reaches 16.
            s32 rise = s.rise + t;
            s.rise = (u8)(rise > 32 ? 32 : rise);
            s.y = (s16)(s.y - ((t * s.rise) >> 4));
            s32 scale = s.scale;
            // One whole-number step a tick, so 1638 becomes 1663 after the first.
            for (s32 n = 0; n < t; n++) scale = scale * 260 / 256;
            s.scale = (s16)scale;
            // The byte wraps exactly at a full turn, about 51 ticks at 5 each, while the amplitude
            // keeps growing.
            s.phase = (u8)(s.phase + 5 * t);
            s.swing = (s16)(s.swing + 30 * t);
            s.spin = (u8)(s.spin + 10 * t);
            s.x = (s16)(s.baseX + (s32)(math_sinByte(s.phase) * (float)s.swing) / 256);
            break;
        }
        case HUD_SLOT_ENDING:
            if (s.timer == 0) s.state = HUD_SLOT_IDLE;
            break;
        default:
            break;
        }
    }
}

// Loads the model on first use; without one nothing is emitted and the next call tries again. The
// normal picture shows popCount pieces at their pop scales and the falling ones. The still picture
// goes by the health itself, at full size, so it is right even when popCount has not caught up.
DisplayListCommand* hud_drawHealth(DisplayListCommand* gfx, s32 pauseMode) {
    HudState* s = &hud_state;
    if (s->pieceModel == nullptr) s->pieceModel = dynmodel_load(HUD_PIECE_MODEL);
    if (s->pieceModel == nullptr) return gfx;
    gfx = dl_emit(gfx, HUD_GEOMETRY_CLEAR, 0);
    gfx = dl_emit(gfx, HUD_TEXTURE_ON, 0xFFFFFFFFu);
    gfx = dl_emit(gfx, DL_GEOMETRY_SET, HUD_CULL_BACK);
    gfx = dl_emit(gfx, dl_word(DL_OP_PIPE_SYNC), 0);
    gfx = dl_emit(gfx, dl_word(DL_OP_PRIM_COLOUR), HUD_PIECE_ALPHA_BLACK);
    s32 count;
    if (pauseMode == 1) {
        // The normal picture relies on hud_draw having loaded this projection; the still picture
        // loads it for itself.
        gfx = dl_emit(gfx, HUD_PERSPECTIVE_NORM, hud_levelState.projectionNorm);
        gfx = dl_emit(gfx, DL_MTX_LOAD_PROJECTION, hud_address(&hud_levelState.projection));
        gfx = dl_emit(gfx, HUD_OTHER_MODE, HUD_OTHER_MODE_PAUSE);
        gfx = dl_emit(gfx, HUD_COMBINE_PAUSE, HUD_COMBINE_PAUSE_LOW);
        gfx = dl_emit(gfx, dl_word(DL_OP_ENV_COLOUR), 0xFFFFFF00u | (u8)frontend_matchSetup.overlayAlpha);
        hud_stillModel(s->pieceModel);
        count = hud_shownHealth();
        if (count == 0) return gfx;
    } else {
        gfx = dl_emit(gfx, dl_word(DL_OP_ENV_COLOUR), 0xFFFFFFFFu);
        gfx = dl_emit(gfx, HUD_COMBINE_NORMAL, HUD_COMBINE_NORMAL_LOW);
        gfx = dl_emit(gfx, HUD_OTHER_MODE, HUD_OTHER_MODE_NORMAL);
        count = hud_levelState.popCount;
    }
    FloatMatrix display;
    hud_displayMatrix(&display, pauseMode);
    const u8 parity = game_frameParity;
    for (s32 i = 0; i < count && i < HUD_PIECES; i++) {
        const float scale = pauseMode == 1 ? 1.0f : hud_levelState.popScales[i];
        FloatMatrix place, piece;
        mtx_scale(&place, scale, scale, scale);
        place.m[3][0] = hud_piecePositions[i][0];
        place.m[3][1] = hud_piecePositions[i][1];
        place.m[3][2] = hud_piecePositions[i][2];
        // The piece's own scale and place come before the display's tilt and slide, so the six
        // pieces move as one body.
        mtx_multiply(&place, &display, &piece);
        mtx_toFixed(&piece, &s->pieceMatrices[i][parity]);
        gfx = dl_emit(gfx, DL_MTX_LOAD_MODELVIEW, hud_address(&s->pieceMatrices[i][parity]));
        gfx = dl_emit(gfx, dl_word(DL_OP_DL), hud_address(s->pieceModel));
    }
    if (pauseMode == 1) return gfx;
    for (HudFallingPiece* p = s->falling; p != nullptr; p = p->next) {
        FloatMatrix m;
        // The display matrix is not applied: position and angles came from a finished piece
        // matrix, so a falling piece no longer follows the slide or the wobble.
        mtx_fromRotScaleDegreesTrans(&m, p->ax, p->ay, p->az, 1, 1, 1, p->x, p->y, p->z);
        mtx_toFixed(&m, &p->matrices[parity]);
        gfx = dl_emit(gfx, DL_MTX_LOAD_MODELVIEW, hud_address(&p->matrices[parity]));
        gfx = dl_emit(gfx, dl_word(DL_OP_DL), hud_address(s->pieceModel));
    }
    return gfx;
}

void hud_loadExtraPanel() {
    HudState* s = &hud_state;
    if (s->panelModel == nullptr) s->panelModel = dynmodel_load(HUD_PANEL_MODEL);
    // Model and block are tested apart, so a later call fetches only the one that is missing.
    if (s->panelMatrices == nullptr)
        s->panelMatrices = (FixedMatrix*)port_heap_alloc(HUD_PANEL_BLOCK, HUD_PANEL_TAG, 2, HEAP_MODE_NULL);
}

void hud_setExtraPanel(s32 on) {
    if (!on) {
        hud_state.extraPanel = 0;
        return;
    }
    // Turning the clock off keeps its model and block for the next time. While it is on, repeated
    // calls stop here and do not retry a failed load.
    if (hud_state.extraPanel) return;
    hud_state.extraPanel = 1;
    hud_loadExtraPanel();
}

DisplayListCommand* hud_drawExtraPanel(DisplayListCommand* gfx) {
    HudState* s = &hud_state;
    if (s->panelModel == nullptr || s->panelMatrices == nullptr) return gfx;
    const s32 v = hud_extraPanelTimer;
    // A value of 4000 gives 133 - 120 = 13 seconds and 2 minutes, so the digits are 3, 1, 2, 0,
    // lowest place first.
    const s32 seconds = v / 30 - (v / 1800) * 60, minutes = v / 1800;
    const s32 digits[4] = {seconds % 10, seconds / 10 % 10, minutes % 10, minutes / 10 % 10};
    for (s32 k = 0; k < 4; k++) {
        const u32 address = texture_getAddress(HUD_DIGIT_TEXTURE + digits[k], nullptr, 0, 0);
        if (address == TEXTURE_NONE) return gfx;
        // The seconds' units go to segment 4 and the minutes' tens to segment 1. All four must be
        // set before the model's list is called below.
        const u32 segment = (u32)(4 - k);
        gfx = dl_emit(gfx, dl_word(DL_OP_MOVEWORD, DL_MW_SEGMENT << 16 | segment * 4), address);
    }
    FixedMatrix* m = &s->panelMatrices[game_frameParity];
    mtx_translationFixed(m, HUD_PANEL_X, HUD_PANEL_Y, HUD_PANEL_Z);
    gfx = dl_emit(gfx, DL_MTX_LOAD_MODELVIEW, hud_address(m));
    return dl_emit(gfx, dl_word(DL_OP_DL), hud_address(s->panelModel));
}

DisplayListCommand* hud_drawSlots(DisplayListCommand* gfx) {
    gfx = dl_emit(gfx, dl_word(DL_OP_PIPE_SYNC), 0);
    gfx = dl_emit(gfx, HUD_SLOT_COMBINE, HUD_SLOT_COMBINE_LOW);
    gfx = dl_emit(gfx, HUD_SLOT_OTHER_MODE, HUD_SLOT_OTHER_MODE_LOW);
    // The slots' pictures need their image sizes, which nothing gives; no
    // slot is ever started, so none is drawn.
    return gfx;
}

DisplayListCommand* hud_draw(DisplayListCommand* gfx) {
    if (game_currentMap == HUD_NO_HUD_MAP) return gfx;
    DisplayListCommand* const entry = gfx;
    gfx = dl_emit(gfx, HUD_PERSPECTIVE_NORM, hud_levelState.projectionNorm);
    gfx = dl_emit(gfx, DL_MTX_LOAD_PROJECTION, hud_address(&hud_levelState.projection));
    if (game_multiplayer) {
        gfx = hud_drawScorePanel(gfx);
    } else {
        if (hud_state.extraPanel) gfx = hud_drawExtraPanel(gfx);
        // During a cutscene the clock is the only part drawn.
        if (cutscene_running == 1) return gfx;
        if (hud_radarSwitch) {
            s16 offsets[HUD_RADAR_OFFSETS];
            s32 step = 1024;
            for (s32 i = 0; i < HUD_RADAR_OFFSETS; i++) offsets[i] = hud_radarOffsets[i];
            if (overlay_screenScaleX != 1.0f) {
                // Step and offsets change in opposite directions: at a scale of 0.5 the step
                // becomes 2048 and offset 8 becomes 4.
                step = (s32)(1024.0f / overlay_screenScaleX);
                for (s32 i = 0; i < HUD_RADAR_OFFSETS; i++) offsets[i] = (s16)((float)offsets[i] * overlay_screenScaleX);
            }
            gfx = hud_drawRadar(gfx, step, offsets, HUD_RADAR_RENDER_MODE, 1);
        }
        if (hud_levelState.slide[0] != HUD_HIDDEN_X) {
            gfx = hud_drawHealth(gfx, 0);
        } else if (hud_state.pieceModel != nullptr) {
            // Pairs with the single load in hud_drawHealth. Clearing the pointer makes the next
            // appearance load the model again.
            dynmodel_release(HUD_PIECE_MODEL);
            hud_state.pieceModel = nullptr;
        }
        gfx = sprite_beginRenderState(gfx);
        gfx = hud_drawSlots(gfx);
        gfx = sprite_emitRenderState(gfx);
    }
    // Tested after the commands are written, so the list needs room beyond the budget for a whole
    // HUD. Returning entry drops them all, as the next writer starts over the same place.
    if (gfx - game_frameDisplayLists[game_frameParity] > game_displayListBudget) return entry;
    return gfx;
}

void hud_formatTime(s32 x, s32 y, s32 time, s32 flags) {
    if (time < 0) {
        text_printAt(x - 16, y, flags, "--");
        text_printAt(x - 8, y, flags, ": --");
        text_printAt(x + 8, y, flags, ": --");
        return;
    }
    // 99 minutes are 356400, so from there on the time stays at 99:00:00.
    if (time > 356399) {
        text_printAt(x - 21, y, flags, "%d", 99);
        text_printAt(x - 8, y, flags, ":%02d", 0);
        text_printAt(x + 8, y, flags, ":%02d", 0);
        return;
    }
    // 4000 gives 1:06:66, the 40 sixtieths left over becoming 40 * 100 / 60 = 66. Even 59 gives
    // only 98, so two digits are enough.
    const s32 minutes = time / 3600, seconds = time / 60 % 60, hundredths = time % 60 * 100 / 60;
    // From ten minutes (36000) on, the extra digit starts 5 pixels further left and the colons
    // stay put.
    text_printAt(time > 35999 ? x - 21 : x - 16, y, flags, "%d", minutes);
    text_printAt(x - 8, y, flags, ":%02d", seconds);
    text_printAt(x + 8, y, flags, ":%02d", hundredths);
}
