// The follow camera's occlusion test. Each frame the view drawing copies one
// row of the frame's depth image (the row through the target's projected
// point) into the player's row buffer; the next frame the camera reads it and
// compares the depths left and right of the target with the target's own. A
// side covered by something nearer turns the eye toward the free side; both
// sides covered for long push the camera in and up over the Character.
//
// Threads: the renderer writes the row buffer through the display list; the
// game's main thread reads it one frame later, after gfx_depth_row_sync has
// waited for the row's copy to be drawn. Nothing else is shared.
#pragma once

#include <cstddef>

#include "game/player/player_setup.h"
#include "gfx/gfx_dl.h"
#include "port.h"

struct Player;

enum : s32 {
    OCCLUSION_PROFILES = 4,
    OCCLUSION_COUNTDOWN_FILL = 0xFCFF,  // the row reads as far while the test is skipped
    OCCLUSION_WAIT_FRAMES = 60,
};

// The scan state of one side.
enum : u8 {
    OCCLUSION_CLEAR = 0,
    OCCLUSION_HIDDEN_NEAR = 1,  // nearer than the target by more than the tolerance
    OCCLUSION_HIDDEN_FAR = 2,   // nearer only by more than the second tolerance
    OCCLUSION_RESET = 4,        // neither side covered this frame
};

// What the combined scan found (OcclusionScans.direction): the side the eye
// turns away from.
enum : s32 {
    OCCLUSION_BOTH_LEFT = 0,   // both covered; turning away from the left
    OCCLUSION_BOTH_RIGHT = 1,  // both covered; turning away from the right
    OCCLUSION_LEFT_ONLY = 2,
    OCCLUSION_RIGHT_ONLY = 3,
    OCCLUSION_NONE = -1,
};

// The limits of one camera profile: scan widths in pixels and two depth
// tolerances.
struct OcclusionLimit {
    s16 leftWidth;
    s16 rightWidth;
    s16 tolerance;
    s16 farTolerance;
};
static_assert(sizeof(OcclusionLimit) == 8);

struct OcclusionSide {
    u8 state;          // OCCLUSION_*
    u8 previousState;
    s16 column;        // columns from the target's to the first covering one
    s32 difference;    // target depth - sample depth there; -4 when clear
};
static_assert(sizeof(OcclusionSide) == 8);

struct OcclusionScans {
    OcclusionSide side[2];  // 0 left, 1 right
    s32 direction;          // OCCLUSION_BOTH_*, _LEFT_ONLY, _RIGHT_ONLY, _NONE
    float amount;           // the turn in degrees, signed
};
static_assert(sizeof(OcclusionScans) == 24);

extern OcclusionLimit occlusionLimits[PLAYER_MAX][OCCLUSION_PROFILES];
extern OcclusionScans occlusionScans[PLAYER_MAX];

// Level load: the limits for the level's player count and map, the scans cleared.
void player_initOcclusionLimits();
// One frame of the test (the follow modes only).
void player_updateOcclusion(Player* player);
// Walks the row left and right of column x against the target's depth; fills
// the player's scan records and returns the turn amount.
float player_scanDepthRow(Player* player, const u16* row, s32 x, float depth, s32 left, s32 right);
// Appends the commands that copy row depthRow of the frame's depth image into
// the player's row buffer; returns the cursor after them.
DisplayListCommand* player_buildDepthRowCopy(DisplayListCommand* gfx, Player* player);
