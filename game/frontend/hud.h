// The single-player HUD: the 3-D health display that slides into the corner
// when the main character's health changes, its pieces that fall off when
// health is lost, the pop-up slots, the countdown clock panel and the HUD
// countdown. Its slide position, pop scales, counts, show timer and
// projection live in hud_levelState (reset at every level load).
#pragma once

#include <cstddef>

#include "game/core/math_vec.h"
#include "gfx/gfx_dl.h"
#include "port.h"

enum : s32 {
    HUD_PIECES = 6,            // health pieces the display can show
    HUD_SLOTS = 6,
    HUD_PIECE_MODEL = 184,     // dynamic model slot of a health piece
    HUD_METER_MODEL = 185,
    HUD_PANEL_MODEL = 186,     // the countdown clock
    HUD_PANEL_BLOCK = 128,     // the clock's matrix block: one matrix a frame parity
    HUD_SHOW_TICKS = 240,
    HUD_FALL_LIFE = 120,
    HUD_NO_HUD_MAP = 29,
    HUD_LOSS_SOUND = 422,
    HUD_DIGIT_TEXTURE = 4525,  // the clock's digits 0..9
};

// The display's slide x when it is hidden and when it is in place.
constexpr float HUD_HIDDEN_X = -1500.0f, HUD_SHOWN_X = -600.0f;

// A piece that fell off the display (a heap block, tag 1 while it lives).
struct HudFallingPiece {
    FixedMatrix matrices[2];  // 0: one a frame parity
    HudFallingPiece* next;    // 128
    float x, y, z;            // 132: in the display's space
    float vx, vy, vz;         // 144: per frame
    float ax, ay, az;         // 156: degrees
    float spinX, spinY, spinZ;  // 168: angle change a frame
    u8 life;                  // 180: frame ticks left
};
static_assert(offsetof(HudFallingPiece, next) == 128);
static_assert(offsetof(HudFallingPiece, life) == 180);
static_assert(sizeof(HudFallingPiece) == 184);

enum : s8 {
    HUD_SLOT_IDLE = 0,
    HUD_SLOT_GROWING = 1,
    HUD_SLOT_RISING = 2,
    HUD_SLOT_ENDING = 3,
};

struct HudSlot {
    s16 x, y;     // 0: screen position
    s16 baseX;    // 4: centre of the sideways swing
    s16 scale;    // 6: 1638 full size
    s16 swing;    // 8: amplitude
    s16 timer;    // 10: frame ticks
    u8 rise;      // 12: upward speed 0..32
    s8 state;     // 13
    u8 phase;     // 14: swing byte angle
    u8 spin;      // 15
};
static_assert(sizeof(HudSlot) == 16);
static_assert(offsetof(HudSlot, rise) == 12);

enum : s16 { HUD_SLOT_FULL_SCALE = 1638 };

// The HUD's state besides hud_levelState.
struct HudState {
    float springAngle[2];      // the two wobble springs that tilt the display
    float springVelocity[2];
    HudFallingPiece* falling;  // newest first
    u32* pieceModel;           // the piece model's display list; null while not loaded
    FixedMatrix pieceMatrices[HUD_PIECES][2];
    u8 extraPanel;             // the countdown clock is shown
    u32* panelModel;
    FixedMatrix* panelMatrices;  // the clock's heap block
    u8 meterSwitch;            // the timer meter: 0 off, 255 on
    HudSlot slots[HUD_SLOTS];
};

extern HudState hud_state;
// The countdown clock's value in 1/30 s (the cutscene player and the game
// modes set it).
extern s32 hud_extraPanelTimer;
// Set by the screen effects while the level's radar is wanted.
extern u8 hud_radarSwitch;

// Everything of the HUD back to its level-start state (the level load).
void hud_resetLevel();
// The six slots idle and the HUD countdown 0.
void hud_reset();
void hud_update();
// The timer meter's frame (off: its switch stays 0).
void hud_updateTimerMeter();
void hud_updateHealth();
void hud_updateSlots();
// The top piece leaves the display and falls.
void hud_spawnFallingPiece();
DisplayListCommand* hud_draw(DisplayListCommand* gfx);
// Pause mode 1 is the still picture of the pause screen.
DisplayListCommand* hud_drawHealth(DisplayListCommand* gfx, s32 pauseMode);
DisplayListCommand* hud_drawExtraPanel(DisplayListCommand* gfx);
DisplayListCommand* hud_drawSlots(DisplayListCommand* gfx);
void hud_setExtraPanel(s32 on);
void hud_loadExtraPanel();
// Prints a time given in 1/60 s as minutes, seconds and hundredths.
void hud_formatTime(s32 x, s32 y, s32 time, s32 flags);

extern u32 hud_pointer;  // the HUD record
