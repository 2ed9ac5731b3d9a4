// The game's side of the controllers: once a frame the reading of the four
// ports (player mapping, held and pressed buttons, stick dead zone, demo
// playback), the pending save operation that shares the serial interface,
// and rumble: a pulse generator per port and the rumble request objects
// (kind 63) through which the game asks for it.
#pragma once

#include "game/core/object.h"
#include "game/particles/pad_state.h"
#include "port_cont.h"

enum : s32 {
    PAD_QUEUE_SIZE = 8,
    PAD_DEAD_ZONE = 7,
    PAD_ALL_PLAYERS_MAP = 29,  // every player record is filled on this map
    PAD_DEMO_PAGE = 2,
    PAD_NO_PORT = 3,           // a player-to-port value above this: no port
    PAD_RUMBLE_KIND = 63,
    PAD_MSG_STOP_ALL = 88,
    PAD_MSG_PAUSE = 71,
    PAD_READ_DELAY_US = 25,
    PAD_PAK_RUMBLE_A = 10,     // the pak answers of a pak that is not a memory pak
    PAD_PAK_RUMBLE_B = 11,
};

// The caller's parameter record of a rumble request: its first eight bytes.
struct RumbleParams {
    u8 flags;  // 0: bit 0 timed
    u8 spare1;
    s16 timer;  // 2: frame ticks left
    u8 level;   // 4: 0..8
    u8 playerMask;  // 5
    s8 hook;    // 6: rumble hook index, -1 none
    u8 spare7;
};
static_assert(sizeof(RumbleParams) == 8);

// Object kind 63.
struct RumbleRequest {
    ObjectHeader header;
    RumbleParams params;  // 16
    u8 appliedLevel;      // 24
    u8 extra[3];          // 25: the caller's data follows
};
static_assert(offsetof(RumbleRequest, params) == 16);
static_assert(offsetof(RumbleRequest, appliedLevel) == 24);
static_assert(offsetof(RumbleRequest, extra) == 25);

// The extra data of the distance hook.
struct RumbleDistanceData {
    float x, y, z;
    float near;
    float range;
    float factor;  // 1 / range
    u8 player;
};
static_assert(offsetof(RumbleDistanceData, player) == 24);

// Reading state (the players' records and pressed buttons are the pad state's).
extern u32 pad_playerPointers[PAD_PORTS];
extern u16 pad_held[PAD_PORTS];
extern PadInput pad_raw[PAD_PORTS];
extern u16 pad_rawPressed[PAD_PORTS];
extern u16 pad_rawPrevious[PAD_PORTS];
extern u16 pad_injected[PAD_PORTS];
extern u8 pad_playerPort[PAD_PORTS];
extern u8 pad_connectedMask;
extern u8 pad_eepromStatus;
extern ControllerStatus pad_status[PAD_PORTS];

// Rumble state per port (present and motor-on are the pad state's).
extern u8 pad_rumbleActive[PAD_PORTS];
extern u8 pad_rumbleLastActive[PAD_PORTS];
extern float pad_rumblePhase[PAD_PORTS];
extern float pad_rumbleOnTime[PAD_PORTS];
extern float pad_rumbleOffTime[PAD_PORTS];
extern float pad_rumblePeriod[PAD_PORTS];
extern u8 pad_reprobeRequest;   // level start sets it
extern u8 pad_stopAllRequest;   // pad_stopAllRumbleRequests sets it
extern u8 pad_pauseStopRequest; // the fourth pause byte: a one-shot stop, set by the front end

void pad_init();
void pad_initRumblePaks();
void pad_scheduleRead();
// Returns the game address of the table of the four player record pointers.
u32 pad_readAll();
void pad_runPendingPakOperation();
s8 pad_deadZone(s8 v);

void pad_setRumbleLevel(u8 player, s32 level);
void pad_stopRumble(u8 player);
void pad_stopAllRumble();
void pad_updateRumbleMotors();
RumbleRequest* pad_startRumble(const RumbleParams* params, s32 extraBytes, u8 ownerTag, u8 list);
void pad_stopAllRumbleRequests();

// Kind 63's handlers.
void pad_updateRumbleRequest(ObjectHeader* inst, ObjectHeader* next);
void pad_onRumbleMessage(ObjectHeader* inst, void* data, s32 number);
void pad_killRumbleRequest(ObjectHeader* inst);
void pad_deleteRumbleRequest(ObjectHeader* inst);
void pad_releaseRumbleRequest(RumbleRequest* request);
void pad_rumbleHookDistance(RumbleRequest* request);
void pad_rumbleLevelByDistance(RumbleRequest* request, const RumbleDistanceData* data);
