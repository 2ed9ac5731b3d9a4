// Game modes: the rules of the multiplayer levels. The mode record lives in
// the data area of the level task whose key is the mode number; while a mode
// runs, mode_record points at it, and every routine does nothing (or answers
// 0 or -1) while it is null.
#pragma once

#include <cstddef>

#include "game/flow/message.h"
#include "port.h"

enum : s32 {
    MODE_FIRST = 183,
    MODE_LAST = 190,
    MODE_NOT_A_MODE = 188,
    MODE_TEAMS = 183,            // the mode with its own ranking rules
    MODE_CARRY = 184,
    MODE_TIMED = 185,
    MODE_MAX_SLOTS = 16,
    MODE_MAX_OBJECTS = 16,
    MODE_MAX_EVENT_POINTS = 8,
    MODE_SPAWN_LIST = 16,
    MODE_LEVELS = 5,             // computer-player levels 0..4
    MODE_NO_VALUE = 10000000,
    MODE_NO_DISTANCE = 32000,
};

struct ModeEventPoint {
    float radius2;  // 0
    s16 x, y, z;    // 4
    u16 pad;        // 10
};
static_assert(sizeof(ModeEventPoint) == 12);

struct ModeSlot {
    s32 team;            // 0
    s32 state;           // 4
    s32 liveCount;       // 8: scored only above 0
    s32 band;            // 12: height band of its character
    s32 range;           // 16: 2 and 3 get special handling
    float value;         // 20: the steering fraction per tick
    s32 target;          // 24: -1 none
    s32 aim;             // 28: 0 inactive, 1 none, else 2 + the slot aimed at
    float steer[3];      // 32: x, z, height
    s8 jitter[2];        // 44
    s8 jitterGoal[2];    // 46
    s32 chosen;          // 48: -1 none
    s32 chosenValue;     // 52
    s32 nearestEnemy;    // 56
    s32 actionTimer;     // 60
    s32 reaimTimer;      // 64
    s32 countdowns[3];   // 68
    s32 carried;         // 80: object index, -1 none
    u32 visibility;      // 84: bits 16-31 clear ray, bits 0-15 in view
    s8 ranking[16];      // 88: candidate slots, best first, -1 empty
    s32 scores[16];      // 104
    u32 flags;           // 168
    s32 zoneEntry;       // 172
    s32 overrideKind;    // 176
    s32 slotByte;        // 180: the character's byte at activation, -1 none
    s32 fresh;           // 184: 1 after activation
    s32 word188;         // 188: cleared at activation outside the timed mode
    s32 active;          // 192: set up since its last activation
    s32 savedInput;      // 196: the input byte before it was masked to 7 bits
    s32 playerByte;      // 200
    u32 pad204;          // 204
};
static_assert(sizeof(ModeSlot) == 208);
static_assert(offsetof(ModeSlot, visibility) == 84);
static_assert(offsetof(ModeSlot, scores) == 104);

struct ModeObjectEntry {
    s32 propId;       // 0
    s32 holder;       // 4: -1 none, else the holder's target code
    s32 spawnEntry;   // 8: -1 none
    s32 state;        // 12: counts down to a respawn; -1 while carried
    s32 kind;         // 16
    u32 flags;        // 20: bit 0 random respawn, bit 1 stays with its holder, bit 2 not placed
    s32 fixedEntry;   // 24
    s32 returnTimer;  // 28
    s32 drop[3];      // 32
};
static_assert(sizeof(ModeObjectEntry) == 44);

struct GameModeRecord {
    s16 number;             // 0
    u8 slotCount;           // 2
    s8 currentSlot;         // 3
    u16 inPlayMask;         // 4
    u16 humanMask;          // 6
    u16 seenMask;           // 8
    s8 rotatingSlot;        // 10: mode_rankTargets
    s8 roundRobin;          // 11: mode_nextSlotRoundRobin
    s8 unclaimed;           // 12: mode_nextUnclaimedSlot
    s8 pairCursor[2];       // 13: mode_updateVisibility
    s8 eventCount;          // 15
    float targetFactor;     // 16
    float frameScale;       // 20
    s8 recordByte;          // 24
    u8 objectCount;         // 25
    u8 spawnListLength;     // 26
    u8 pad27;               // 27
    s32 defaultState;       // 28
    s32 defaultKind;        // 32
    u8 spawnList[MODE_SPAWN_LIST];                  // 36: waypoint ids
    ModeEventPoint events[MODE_MAX_EVENT_POINTS];    // 52
    ModeSlot slots[MODE_MAX_SLOTS];                  // 148
    ModeObjectEntry objects[MODE_MAX_OBJECTS];       // 3476
    u8 pattern[MODE_MAX_SLOTS][MODE_MAX_SLOTS];      // 4180
};
static_assert(offsetof(GameModeRecord, events) == 52);
static_assert(offsetof(GameModeRecord, slots) == 148);
static_assert(offsetof(GameModeRecord, objects) == 3476);
static_assert(sizeof(GameModeRecord) == 4436);

extern GameModeRecord* mode_record;
// The current mode number, set by the front end when a game starts.
extern s32 mode_number;
// The game's mask of human-controlled slots.
extern u16 mode_humanSlots;
// The game's mask of slots taken over by another player, its count of
// take-overs, its per-slot table of values (a slot is taken over only above
// 50) and the players per team.
extern u16 mode_takenOverSlots;
extern u8 mode_takeOverCount;
extern u8 mode_slotBytes[MODE_MAX_SLOTS];
extern s8 mode_teamCounts[MODE_MAX_SLOTS];

// Op 6, once a frame: every slot's timers, activation, steering and flags.
void mode_update();
// Op 11, once a frame: the kinds the slots hold and the pick-up objects.
void mode_updateCarried();
// Op 15: slot x takes over slot a's player; 1 when it did.
s32 mode_takeOver(s32 x, s32 a);
// A command to the character of a slot (system 2 by its spawn index).
void mode_sendCommand(s32 slot, s32 op, s32 value);
void mode_sendCommand20(s32 slot, s32 value);
void mode_sendCommand97(s32 slot, s32 value);

void mode_clear();
// Op 4.
void mode_start();
void mode_fillPattern(s32 n);
s32 mode_nextSlotRoundRobin();
s32 mode_nextUnclaimedSlot();
void mode_resetCarried();
s32 mode_dropCarried(s32 slot, s32 how);
void mode_addEventPoint(float x, float y, float z, float radius);
s32 mode_kindAttachment(s32 kind);
// Computer players.
s32 mode_pickMidRangeTarget(s32 slot, MessageBlock* block);
void mode_rankTargets();
void mode_chooseTarget();
void mode_assignTargets();
void mode_checkRetarget(s32 slot);
// Ask op 4: a's visibility mask after n pair tests (0: only the answer).
s32 mode_updateVisibility(s32 a, s32 n);
// The level tables by the computer-player level.
float mode_levelTargetFactor();
float mode_levelSlotStart();
// Op 9: steers the character of slot m towards the target (a character
// target code; -1 none): its view or stick, its buttons and its forward
// speed. Answers the turn flag (1 also when the target does not exist).
s32 mode_steerBot(s32 m, s32 target, s32 reaim, s32 action, s32 jitter1, s32 jitter2);
// The computer-player level's fire time (ticks the trigger is held).
s32 mode_levelFireTime();
s32 mode_levelActionThreshold();
s32 mode_levelReaimLimit();
s32 mode_levelStartDelay();
s32 mode_levelChance();
// The exits of a zone around an event point, gathered by mode_zoneFlood.
struct ModeZoneFlood {
    float x, z, radius2;   // the point and its radius squared
    u8 visited[32];        // one bit per waypoint
    s32 exits[8];          // waypoint indices
    float exitDistances[8];  // their squared distances from the point
    s32 count;
};
// Floods the waypoint graph from n: a waypoint outside the radius is an exit
// (kept while fewer than 8 are held); inside, its unvisited links are flooded.
void mode_zoneFlood(s32 n, ModeZoneFlood* flood);
// After every mode_update: the computer slots near an event point take the
// zone exit nearest to them that leads away from the point (its waypoint id
// as their zone entry); the event points then end.
void mode_updateZones();

// ---- The values the message handlers of system 15 reach

enum : s32 {
    MODE_SLOTS = 16,
};

// The per-slot values of the game modes.
extern float mode_slotValues[MODE_SLOTS];
extern float mode_slotVelocities[MODE_SLOTS];
extern u8 mode_slotFlags[MODE_SLOTS];
extern s8 mode_slotTable[MODE_SLOTS];
extern s8 mode_botLevel;   // the computer-player level
extern s32 mode_word;      // the mode word of system 15 command 2

// The operations of system 15 that the game modes own (mode.cpp).
s32 mode_command(s32 id, s32 op, MessageBlock* block);
s32 mode_ask(s32 id, s32 op, MessageBlock* block);
s32 mode_pickMidRangeTarget(s32 id, MessageBlock* block);
// The 16-bit value of a slot's entry in the level's player table (read and
// cleared by ask op 17 and command op 23) and the 63-entry table of kind
// values (ask op 7): their places and values are not known (left out: 0, and
// nothing cleared).
s32 mode_slotValue(s32 slot);
void mode_clearSlotValue(s32 slot);
s32 mode_kindValue(s32 kind);
// Sets the two slots' sight bits when a clear ray joins their characters
// (mode_visibility.cpp).
void mode_testVisibility(s32 a, s32 b);
// The game mode takes back player p's timed item (how the record keeps it is
// not known: left out).
void mode_releaseItem(s32 player, s32 how);
// The game mode's per-update step of race object m (its lateral position
// and its motion along the course) at the rate (not known: left out).
void modeObject_step(s32 m, s32 unused, float rate);

// Set while the race objects of a game mode run: the world update then
// updates them. A level's run starts with it clear.
extern u8 mode_objectFlag;
// The game-mode record's count of slots that play as players (0 without a
// mode); the level's cast makes the characters of those slots players.
s32 mode_playerSlotCount();
