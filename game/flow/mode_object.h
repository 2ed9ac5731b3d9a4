// Race objects: one per racer along a circuit of waypoints, tracking where
// along the course its character is, its lap, lap times and finishing order.
#pragma once

#include <cstddef>

#include "port.h"

struct Character;

enum : u8 {
    MODE_OBJECT_RACING = 0,
    MODE_OBJECT_FINISHING = 1,
    MODE_OBJECT_FINISHED = 2,
    MODE_OBJECT_FINISHED_CAMERA = 3,
};

enum : s32 {
    MODE_OBJECT_WINDOW = 4,         // previous, current, next, after
    MODE_OBJECT_UNPLACED = 127,     // the finishing bytes before the finish
};

struct ModeObject {
    float lateral;          // 0: 0 to 1 across the course; 0.5 at start
    float lateralGoal;      // 4
    float segment;          // 8: position along the current segment, 0 to 1
    float dirX;             // 12: course direction (unit)
    float dirZ;             // 16
    float rate;             // 20: the lateral drift rate
    s32 lapStart;           // 24
    s32 lastLapTime;        // 28
    s16 value16;            // 32: -1 at start
    s16 segmentsPassed;     // 34
    u8 segmentsPerLap;      // 36
    u8 lap;                 // 37
    u8 highestLap;          // 38
    u8 finish[2];           // 39: finishing order
    u8 window[MODE_OBJECT_WINDOW];  // 41
    u8 branch;              // 45
    u8 state;               // 46: MODE_OBJECT_*
    u8 owner;               // 47: the character slot
    u8 bytes48[2];          // 48
    u8 path[8];             // 50: the camera routines' waypoints and flags
    u8 pad58[2];            // 58
    float cameraPosition[3];  // 60
    float cameraTarget[3];    // 72
    float cameraSpeeds[2];    // 84: 30.0 twice at set-up
    float flyover[2];         // 92: 999.0 and 120 for the start flyover
    float coursePoint[3];     // 100
    float pathPosition;       // 112
    float savedPosition[3];   // 116
    u32 word128;              // 128
};
static_assert(sizeof(ModeObject) == 132);
static_assert(offsetof(ModeObject, value16) == 32);
static_assert(offsetof(ModeObject, window) == 41);
static_assert(offsetof(ModeObject, state) == 46);
static_assert(offsetof(ModeObject, cameraPosition) == 60);

extern ModeObject* modeObjects;        // null when no race runs
extern s8 modeObject_players;          // racers that are players
extern s8 modeObject_extras;           // extra objects
extern u16 modeObject_extrasInUse;     // bit per extra object
extern u8 modeObject_nextFinish;       // the next finishing order (from 1)
extern u8 modeObject_courseDirection;  // selects the alternative branch tags
extern u8 modeObject_section;          // set when a racer enters a tagged waypoint
extern s32 modeObject_lapLimit;        // the level's lap limit
extern u16 modeObject_humanMask;       // the game's mask of human players

// Op 17: the race along the circuit from the waypoint of the start id.
void modeObject_start(s32 startId, s32 players, s32 extras);
// Moves the object along the course by `step` segments: -1, 0 or +1, the
// waypoints the window moved by.
s32 modeObject_advance(ModeObject* object, float step);
// Op 19, 20, 21.
void modeObject_setBranch(ModeObject* object, s32 flag);
void modeObject_setLateralGoal(ModeObject* object, s32 value);
void modeObject_setOwner(ModeObject* object, s32 slot);
// Op 22: a racing object finishes, one that is finishing is finished; the
// object takes the next finishing order.
void modeObject_finish(ModeObject* object, s32 script);
// The object of the first character, or the one whose owner is the slot; -1.
s32 modeObject_findByOwner(s32 slot);
s32 modeObject_findFree(s32 slot);
void modeObject_releaseOwner(s32 slot);
void modeObject_copy(s32 a, s32 b);
void modeObject_reset(ModeObject* object, s32 index);
// Ask ops 9 to 14 for object n.
s32 modeObject_ask(s32 op, s32 n, s32 argument);
// The four window waypoints' course points at the object's lateral position.
void modeObject_windowPositions(const ModeObject* object, float* xs, float* ys, float* zs);
// The 16-bit heading of the object's course direction.
s32 modeObject_courseHeading(const ModeObject* object);
// Keeps the character's heading within the window of the course heading
// (+7168 to +25600); answers the heading.
s32 modeObject_clampHeading(const ModeObject* object, Character* ch);
// Turns the character across the course, towards the side it is on.
void modeObject_faceAcross(const ModeObject* object, Character* ch);
// Puts the character back on the course at its object's place, facing along it.
void modeObject_resetForCharacter(Character* ch);
// Among the racing players' objects other than this one's owner (on its
// branch when it has one), the nearest ahead of it (sign >= 0) or behind it
// along its direction: its character, lateral position and branch.
Character* modeObject_nearestAhead(const ModeObject* object, s32 sign, float* lateral, s32* branch);
// Set while the start flyover is not to run (it is reset until it starts).
extern u8 modeObject_cameraFlag;
// The start flyover along the level's camera waypoints (reset: gives the
// camera back), and the finishing camera along the finishing path.
void modeObject_cameraStart(ModeObject* object, Character* ch, s32 reset);
void modeObject_cameraFinish(ModeObject* object, Character* ch);
// Every frame: the racing players' cameras.
void modeObject_updateAll();
// Op 18, once a frame for a racing character: the lateral position eases
// towards its goal, and the segment position follows the character along
// the course (stored with the course point and direction).
void modeObject_track(ModeObject* object);
