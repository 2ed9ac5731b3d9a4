// The player camera's own services: set-up, the mode stack, the binding to a
// Character, the per-frame update and the small queries other modules make.
#pragma once

#include "game/player/player_record.h"
#include "gfx/gfx_dl.h"
#include "port.h"

struct Character;

enum : u32 {
    CAMERA_FOLLOW = 0x1,
    CAMERA_AIM = 0x100,
    CAMERA_CUTSCENE = 0x2000,
    CAMERA_EXTERNAL = 0x400000,
    CAMERA_FLAGS_START = 14,           // cameraFlags after set-up
    CAMERA_FLAG_SNAP_BEHIND = 0x8,     // cameraFlags: jump behind the Character once it stays hidden
    CAMERA_FLAG_COMMAND_FIRST = 0x400, // cameraFlags: the camera command runs before the level rule...
    CAMERA_FLAG_COMMAND_LATE = 0x8000000,  // ...unless this one is also set
    PLAYER_STATE_SET_UP = 0x80000000u, // stateFlags: set at set-up
    PLAYER_STATE_FOLLOW_HEADING = 0x2, // stateFlags: the camera follows the Character's heading
    PLAYER_STATE_EVENT_MOVED = 0x4,    // stateFlags: the camera was moved by an event this frame
    PLAYER_STATE_SWAY = 0x8,           // stateFlags: the view sways (not in the held view)
};

enum : s32 {
    PLAYER_SLOT_LOOK = 1,      // stack slot of the look and zoom modes
    PLAYER_SLOT_CUTSCENE = 5,  // stack slot of the cutscene camera
    PLAYER_PROFILE_START = 3,
    PLAYER_ALLOWED_PROFILES_START = 13,
    PLAYER_HOLD_KEEPS_EVENT_BIT = 4,  // a hold counter of 4 keeps PLAYER_STATE_EVENT_MOVED
    PLAYER_OCCLUSION_WAIT = 60,
};

static const float PLAYER_NO_OVERRIDE = 999.0f;

// Mode stack: slots are owned by their users, never overwritten.
s32 player_pushState(Player* player, u32 mask, u32 param, u32 option, s32 slot);
s32 player_popState(Player* player, s32 slot);
void player_refreshModeNumber(Player* player);
void player_resetModes(Player* player);

// Set-up and binding.
void player_init(u8* player, s32 n, s32 level, s32 option);
void player_setCharacter(Player* player, s32 slot);
void player_syncFromCharacter(u8* player, Character* ch);
void player_placeAt(Player* player, Character* ch, const float* viewPoint);
void player_replace(Player* player);
void player_resetCamera(Player* player);
void player_setFollower(Player* player, Character* ch);
void player_setMoveTarget(Player* player, s32 startPoint);
void player_checkZones(Player* player);

// Angles: the pitch and yaw from the eye-target line, the radian angles and
// the view direction.
void player_refreshAngles(Player* player);
void player_refreshDirection(Player* player);

// The frame.
void player_updateAll();
void player_update(Player* player);
void player_buildViewMatrix(Player* player);
void player_frameTail(Player* player);
// The camera of a cutscene or a held view: the view matrix alone, with the
// sequence track of a running pending event.
void player_runSequenceCamera(Player* player);

// The screen flash: the camera quake of the player, started from a preset.
s32 player_startScreenFlash(Player* player, s32 preset, s32 value);
s32 player_screenFlashState(Player* player);

// Queries.
float* player_getPosition(s32 player);
float player_getHeadingDegrees(s32 player);
s32 player_isWithinDistance(s32 player, const float* point, float distance);
s32 player_hitInZone(s32 preset, s32 zone);

// ---- What the frame's drawing passes call or read ----

// The two 16-byte look-at records of the player camera, one block per frame
// parity, loaded by the frame's microcode switch.
struct PlayerLookAt {
    u8 records[2][16];
};
static_assert(sizeof(PlayerLookAt) == 32);
extern PlayerLookAt player_lookAt[2];

// The player's draw-order bit: set, the world's object pass A is drawn
// before the second prop pass; clear, pass B is.
s32 player_drawOrderBit(s32 player);
// 1 when the player's clip sign value is negative.
s32 player_clipSignNegative(s32 player);
// The player-specific extra drawing.
DisplayListCommand* player_drawExtra(DisplayListCommand* gfx);
// The view's two 16-byte look-at records for a frame parity (game address).
u32 player_lookAtRecords(s32 v, s32 parity);

// Set by the players' message system.
extern s32 player_viewPreset;       // the global view preset
extern float player_clipDistance;   // the shared clip distance
