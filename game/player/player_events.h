// Player events and camera commands. Other systems steer a player's camera
// only by posting {code, data} pairs to its ring; the player takes them all
// at one point of its frame. The main event hands the camera a camera
// command: the record of a camera zone the player's Character is in, run
// every frame for as long as the zone keeps posting it.
#pragma once

#include <cstddef>

#include "port.h"

struct Player;
struct Placement;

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

// Appends {code, data} to the player's event ring; a ring that already holds
// 19 unread events refuses it (one log line per overflow). Posted by the
// cutscene player, the placements, the scripted player moves and the race
// cameras.
void player_postEvent(Player* player, u32 code, u32 data);

enum : u32 {
    PLAYER_EVENT_SLOTS = 20,  // one slot always stays free: 19 unread events at most
};

struct PlayerEvent {
    u32 code;  // PLAYER_EVENT_*
    u32 data;
};

struct PlayerEventRing {
    PlayerEvent entries[PLAYER_EVENT_SLOTS];  // 0
    u32 dropped;     // 160: events refused since the ring was last empty
    u32 spare;       // 164
    u32 readIndex;   // 168
    u32 writeIndex;  // 172: the ring is empty when the two are equal
};
static_assert(sizeof(PlayerEventRing) == 176);
static_assert(offsetof(PlayerEventRing, readIndex) == 168);

// The camera commands (the zone's kind byte).
enum : u8 {
    COMMAND_DISTANCE = 0,      // distance and height from the zone, re-posted while inside
    COMMAND_EASE_SUBJECT = 1,  // the same, the subject eased toward the zone's point
    COMMAND_CUTSCENE = 2,      // the eye pushed out to a distance
    COMMAND_POINT = 3,         // the camera looks from a point
    COMMAND_TAKE_PROFILE = 4,  // ends the start-point use, keeps the profile
    COMMAND_FIXED_POINT = 5,   // the eye on the line from a pivot to the target
    COMMAND_RAIL = 7,          // the eye runs on a waypoint rail
    COMMAND_WATCH_CHARACTER = 10,
    COMMAND_HEIGHT_LIMITS = 11,
    COMMAND_ENDED = 13,        // the kind of a command that has ended; also: push only
    COMMAND_FOLLOW_CHARACTER = 14,
    COMMAND_ORBIT = 15,
};

// The fixed-camera record of event 7 (also the cutscene's camera block):
// words 3 and 4 carry the restore yaw and the blend-back ticks of event 10.
struct FixedCameraRecord {
    s32 kind;         // 0: 0 or 2 the target is given, else three angles
    s32 track;        // 4: a cutscene track number
    float fovScale;   // 8
    float yaw;        // 12: 999.0 = the Character's heading - 180 (event 10)
    s32 ticks;        // 16: the blend-back length (event 10)
    float eye[3];     // 20
    float angles[3];  // 32: the target, or pitch, roll and yaw
    float words[3];   // 44: roll and fields of view, by kind
};
static_assert(sizeof(FixedCameraRecord) == 56);
static_assert(offsetof(FixedCameraRecord, eye) == 20);

// Shared with the systems that save and restore the camera: restores to
// skip (each skipped one counts it down) and a restore yaw for the next
// restore (999.0 = none).
extern u8 player_restoreSkip;
extern float player_sharedRestoreYaw;
// The distance and height a blend back hands the follow code while it runs.
extern float player_followBlendDistance;
extern float player_followBlendHeight;

// Level load: the shared values above.
void player_resetEventState();

// The ring.
PlayerEventRing* player_eventRing(const Player* player);
PlayerEvent player_popEvent(Player* player);
s32 player_eventsEmpty(const Player* player);
void player_clearEvents(Player* player);
// Takes every event of the ring (once a frame).
void player_processEvents(Player* player);

// Camera commands.
void player_runCameraCommand(Player* player);
void player_setupCommand(Player* player, u32 code);
// The timed pending event that plays a sequence track into the view: set by
// the character code, stepped by the view matrix once a frame while it runs.
enum : u8 {
    PENDING_EVENT_IDLE = 0,
    PENDING_EVENT_STARTED = 1,  // record 0 is played this frame
    PENDING_EVENT_PLAYING = 2,  // the ticks grow by the frame's retraces
};
void player_setPendingEvent(Player* player, s32 track);
void player_stepPendingEvent(Player* player);
// While the followed Character's behaviour state is 42 the camera is held
// behind and beside it (the whole camera saved on entry, restored on leaving).
void player_fixedCameraForState42(Player* player);
// The blend from a restored camera back to the live one.
void player_startBlendBack(Player* player);
void player_blendBack(Player* player);
