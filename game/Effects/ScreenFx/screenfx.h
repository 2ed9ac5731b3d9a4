// Per-player screen effects: the overlays one player sees in their own view
// while their Character aims, looks through a scope or zooms. Every layer
// names its Player and is removed by one broadcast (message 33) when the
// view ends. This file holds the removal, the bar flash and the lens: a
// colour frame-buffer effect that pastes a magnified disc about the view's
// centre into each finished picture.
#pragma once

#include <cstddef>

#include "game/Effects/ColourFrameBuffer/colourfb.h"
#include "port.h"

struct Player;
struct View;

enum : s32 {
    SCREENFX_MSG_REMOVE = 33,      // data word 0: the player
    SCREENFX_MSG_BAR_FLASH = 70,   // data word 0: the player
    SCREENFX_LENS_BLOCK = 24,      // the lens's copied block: 24 x 24 pixels
    SCREENFX_LENS_RADIUS = 12,     // pixels about the view centre
    SCREENFX_LENS_EXTRA = 1176,
    SCREENFX_LENS_TIMER = 300,
};

// The lens's extra data.
struct ScreenFxLens {
    Player* player;    // 0
    View* view;        // 4
    u16* block;        // 8: the pixel block below
    s32 column;        // 12: the block's left column in the frame buffer
    s32 rowOffset;     // 16: its top row x the frame buffer's width
    u32 spare;         // 20
    u16 pixels[SCREENFX_LENS_BLOCK * SCREENFX_LENS_BLOCK];  // 24
};
static_assert(offsetof(ScreenFxLens, block) == 8);
static_assert(offsetof(ScreenFxLens, rowOffset) == 16);
static_assert(sizeof(ScreenFxLens) == SCREENFX_LENS_EXTRA);

// Set by screenfx_startAll on map 39, cleared by the removal and the level
// set-up; the HUD reads it.
extern u8 screenfxHudFlag;

void screenfx_removeForOwner(Player* player);
void screenfx_sendMessage70(Player* player);
// The screen effect started at level load after a player's death (with 255
// and 1): which effect it starts is not known, so it starts none (left out).
void screenfx_playerDeathEffect(s32 a, s32 b);
// The lens of a player's view (not in multiplayer games).
ColourFrameBufferEffect* screenfx_createLens(Player* player);
void screenfx_lensApply(ColourFrameBufferEffect* effect, u16* frameBuffer);
void screenfx_lensMessage(ColourFrameBufferEffect* effect, void* data, s32 code);
// Whether message `code` with `data` ends a layer of `player`: code 33 naming
// the player, or code 0 naming a Character played by the player.
bool screenfx_messageEnds(const Player* player, const void* data, s32 code);
// The half chord of a circle of radius r at distance x from its centre,
// times `scale`; 0 outside the circle.
float math_circleHeight(float x, float r, float scale);
