// The layers of the per-player screen effects: reticles, corner brackets,
// zoom gauges with their bars, needles, ticks and a ring of dots, scrolling
// bars that follow the look direction and the multiplayer tint. Each is a
// screen splat of type 7 drawn in its player's view, carrying a
// ScreenFxSplatData that names the player; one broadcast removes them.
#pragma once

#include <cstddef>

#include "port.h"

struct Player;
struct Splat;

enum : s32 {
    SCREENFX_SPLAT_TYPE = 7,
    SCREENFX_SPLAT_EXTRA = 88,
    SCREENFX_BAR_ROWS = 5,
    SCREENFX_MSG_NEEDLE = 55,  // data byte 0: the pair id, word 1: the player
    SCREENFX_NEEDLE_BOUNCE = 0x01,
    SCREENFX_BAR_FLASHING = 0x02,
    SCREENFX_FOLLOWS_CUTSCENE = 0x04,
};

struct ScreenFxSplatData {
    Player* player;        // 0
    float glowLevel;       // 4
    float glowTarget;      // 8
    u8 flags;              // 12
    u8 sub;                // 13: the message sub-handler, and the needles' and ticks' variant
    u8 id;                 // 14: needle pair, 0 right, 1 left
    u8 spare;              // 15
    float phase;           // 16: needle bounce, radians
    float needleLevel;     // 20
    float gaugeMin;        // 24
    float gaugeMax;        // 28: always 0
    float gaugeScale;      // 32: 1 / |gaugeMin|
    float angleOffset;     // 36: a ring dot's base angle, radians
    float lastValue;       // 40: 99999 at creation
    float flashColour[4];  // 44
    float restColour[4];   // 60
    float barHeight;       // 76
    float flashTimer;      // 80
    s8 cutsceneIndex;      // 84
    u8 pad[3];
};
static_assert(offsetof(ScreenFxSplatData, flags) == 12);
static_assert(offsetof(ScreenFxSplatData, phase) == 16);
static_assert(offsetof(ScreenFxSplatData, lastValue) == 40);
static_assert(offsetof(ScreenFxSplatData, flashColour) == 44);
static_assert(offsetof(ScreenFxSplatData, barHeight) == 76);
static_assert(offsetof(ScreenFxSplatData, cutsceneIndex) == 84);
static_assert(sizeof(ScreenFxSplatData) == SCREENFX_SPLAT_EXTRA);

struct ScreenFxBarRow {
    u8 restColour[4];
    u8 outlineColour[4];
    float halfWidth, halfHeight;
    float x;
    float gaugeMin[2];    // one player (also three and four), two players
    float gaugeScale[2];
};
struct ScreenFxBarTable {
    u8 flashColour[4];
    ScreenFxBarRow rows[SCREENFX_BAR_ROWS];
};
extern const ScreenFxBarTable screenFxBars;

void screenfx_startForState(Player* player, s32 state);
void screenfx_startAll(Player* player, s32 fadeFlag, s32 cutsceneIndex, s32 owner, s32 taskList);

void screenfx_spawnDot(Player* player, s32 glow);
void screenfx_spawnScopeCorners(Player* player, s32 glow);
void screenfx_spawnRingCorners(Player* player, s32 glow);
void screenfx_spawnBar(Player* player, s32 row, s32 fadeFlag, s32 cutsceneIndex, s32 owner);
void screenfx_spawnNeedles(Player* player, s32 sub, s32 fadeFlag, s32 cutsceneIndex, s32 owner);
void screenfx_spawnScrollBars(Player* player, s32 r, s32 g, s32 b, s32 fadeFlag, s32 owner);
void screenfx_spawnReticle(Player* player, s32 r, s32 g, s32 b, s32 fadeFlag, s32 owner);
void screenfx_spawnWideReticle(Player* player, s32 r, s32 g, s32 b);
void screenfx_spawnTicks(Player* player, s32 fadeFlag, s32 cutsceneIndex, s32 owner);
void screenfx_startTint(Player* player);

// The gauge's value, clamped to its range: a cutscene actor's percentage
// (flag 4) or the player's mean field of view.
float screenfx_gaugeValue(const Splat* s);

// Splat behaviours (return 0 to remove the splat) and the type-7 message.
s32 screenfx_glowUpdate(Splat* s);
s32 screenfx_needleUpdate(Splat* s);
s32 screenfx_ringDotUpdate(Splat* s);
s32 screenfx_barUpdate(Splat* s);
s32 screenfx_scrollBarUpdate(Splat* s);
s32 screenfx_tickUpdate(Splat* s);
void screenfx_splatMessage(Splat* s, void* data, s32 code);
