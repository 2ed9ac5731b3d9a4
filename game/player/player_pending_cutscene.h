// The player services the cutscene player calls.
#pragma once

#include "game/player/action.h"
#include "game/player/player_camera.h"
#include "port.h"

struct Character;
struct Player;
struct Prop;

// The codes of the player's event ring. The data word is the address of a
// record where the event reads one, else a plain value the player ignores.
enum PlayerEventCode : u32 {
    PLAYER_EVENT_CAMERA_COMMAND = 1,  // data: the camera zone's placement record
    PLAYER_EVENT_SAVE_CAMERA = 5,     // keep the whole camera in the player's backup
    PLAYER_EVENT_RESTORE_CAMERA = 6,  // take the camera back from the backup
    PLAYER_EVENT_SET_CAMERA = 7,      // data: a fixed-camera record
    PLAYER_EVENT_RESTORE_YAW = 8,     // data: a record whose fourth word is the restore yaw
    PLAYER_EVENT_WATER_LEVEL = 9,     // data: the float that becomes the water level
    PLAYER_EVENT_BLEND_BACK = 10,     // data: a record with the blend-back yaw and ticks
};

// Appends {code, data} to the player's event ring. Also posted by the
// scripted player moves and the race cameras.
void player_postEvent(Player* player, u32 code, u32 data);
void action_extendAttachment60();
