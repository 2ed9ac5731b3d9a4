/*
 * Moves race objects round a course of linked waypoints, times their laps, finishes their
 * characters and works the cameras before and after a race. An object's place is a window of four
 * waypoints, a fraction of the way from window[1] to window[2], and a lateral fraction across the
 * course. modeObject_start must run first, since it builds the one array that the lookups search.
 * Tracking follows the owner's character through modeObject_advance, which shifts the window and
 * counts segments and laps. The heading and nearest-racer routines then read the course point and
 * direction that tracking stored.
 */
#include "game/flow/mode_object.h"
#include "game/flow/mode.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "game/characters/character.h"
#include "game/core/heap.h"
#include "game/core/math_interp.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/flow/waypoint_routes.h"
#include "game/player/action.h"
#include "game/player/player_camera.h"
#include "game/player/player_events.h"
#include "game/player/script.h"
#include "game/player/script_settings.h"
#include "port_ram.h"

// One array holds both sorts of object: the players' come first, then the extras. It is null when
// no race could be set up.
GAME_BSS ModeObject* modeObjects;
GAME_BSS s8 modeObject_players;
GAME_BSS s8 modeObject_extras;
// Bit k stands for object modeObject_players + k. With 2 players, bit 1 is object 3.
GAME_BSS u16 modeObject_extrasInUse;
GAME_BSS u8 modeObject_nextFinish;
GAME_BSS u8 modeObject_courseDirection;
// Shared by all objects: whichever one last moved forward onto a marked waypoint sets it.
GAME_BSS u8 modeObject_section;
GAME_BSS s32 modeObject_lapLimit;
GAME_BSS s32 modeObject_runningTime;
// Indexed by the owner's slot. A value below 1 means no lap has been timed yet, so the next time
// is taken whatever it is.
GAME_BSS s16 modeObject_bestLaps[16];
GAME_BSS s32 modeObject_totalTimes[16];
GAME_BSS u16 modeObject_humanMask;

enum : s32 {
    // Keeps a lap time within the s16 of modeObject_bestLaps, which ends at 32767.
    LAP_TIME_MAX = 32000,
    TOTAL_TIME_MAX = 360000,
    CLASS_FINISHED = 12,
    TARGET_NONE = 255,
    NO_OBJECT_DISTANCE = 16,
};

// Answers 0 while the array is null, so modeObject_get then refuses every index without a check of
// its own.
static s32 modeObject_count() { return modeObjects ? modeObject_players + modeObject_extras : 0; }

static ModeObject* modeObject_get(s32 n) { return n >= 0 && n < modeObject_count() ? &modeObjects[n] : nullptr; }

// The start values of one object.
static void modeObject_init(ModeObject* o, s32 index, const u8 window[4], u8 segmentsPerLap) {
    memset(o, 0, sizeof *o);
    // 0.5 is the middle of the course, halfway between a waypoint and its partner. The goal starts
    // equal to it so that tracking does not drift sideways at once.
    o->lateral = o->lateralGoal = 0.5f;
    o->dirZ = 1.0f;
    o->value16 = -1;
    memcpy(o->window, window, MODE_OBJECT_WINDOW);
    o->segmentsPerLap = segmentsPerLap;
    // Extras start in the finishing state, which keeps them out of the lap timing:
    // modeObject_newLap takes racing objects only.
    o->state = index < modeObject_players ? MODE_OBJECT_RACING : MODE_OBJECT_FINISHING;
    o->owner = index < modeObject_players ? (u8)index : 0;
    o->finish[0] = o->finish[1] = MODE_OBJECT_UNPLACED;
    o->cameraSpeeds[0] = o->cameraSpeeds[1] = 30.0f;
}

// The first course waypoint from the start: the course link of the smallest
// value, or the largest with the course direction flag.
static s32 modeObject_firstCourseWaypoint(s32 s) {
    s32 best = WAYPOINT_NONE_INDEX;
    for (s32 k = 0; k < WAYPOINT_LINKS; k++) {
        s32 j = waypoints[s].links[k];
        if (j == WAYPOINT_NONE_INDEX || j >= waypointCount || waypoints[j].tag != WAYPOINT_KIND_COURSE) continue;
        if (best == WAYPOINT_NONE_INDEX) {
            best = j;
            continue;
        }
        u8 value = waypoints[j].byte15, bestValue = waypoints[best].byte15;
        // The comparison is strict, so of two links with equal values the earlier one stays
        // chosen.
        if (modeObject_courseDirection ? value > bestValue : value < bestValue) best = j;
    }
    return best;
}

// The pointer is cleared before the checks, so each early return (no waypoints, an unknown start,
// no course link, or a course that cannot be followed both ways) leaves no race objects.
void modeObject_start(s32 startId, s32 players, s32 extras) {
    modeObjects = nullptr;
    if (waypoints == nullptr || waypointCount <= 0) return;
    s32 s = waypoint_findById(startId);
    if (s == WAYPOINT_NONE_INDEX) return;
    s32 g = modeObject_firstCourseWaypoint(s);
    if (g == WAYPOINT_NONE_INDEX) return;
    // waypoint_nextOnCourse takes the waypoint come from and the one stood on. Arriving at s from
    // g therefore gives the waypoint before s, and arriving at g from s the one after g.
    s32 before = waypoint_nextOnCourse(g, s, 0);
    s32 after = waypoint_nextOnCourse(s, g, 0);
    if (before == WAYPOINT_NONE_INDEX || after == WAYPOINT_NONE_INDEX) return;
    // Walk forward from g back to s: the segments of a lap. A course that
    // never comes back ends the walk after every waypoint has been passed.
    s32 segments = 1, prev = s, cur = g;
    while (cur != s && segments <= waypointCount) {
        s32 next = waypoint_nextOnCourse(prev, cur, 0);
        if (next == WAYPOINT_NONE_INDEX) break;
        prev = cur;
        cur = next;
        segments++;
    }
    if (players < 0) players = 0;
    if (extras < 0) extras = 0;
    // At most 16 objects exist and players take precedence: 14 players and 4 extras become 14 and
    // 2, while 20 players leave no extras and are cut to 16 on the next line.
    if (players + extras > 16) extras = 16 - players < 0 ? 0 : 16 - players;
    if (players > 16) players = 16;
    modeObject_players = (s8)players;
    modeObject_extras = (s8)extras;
    modeObject_extrasInUse = 0;
    s32 count = players + extras;
    if (count == 0) return;
    modeObjects = (ModeObject*)heap_alloc((u32)count * sizeof(ModeObject), HEAP_TAG_LEVEL, 2, 0, HEAP_MODE_STOP);
    // The objects start on the segment from s to g, the middle pair. The outer two waypoints are
    // there for the curve, which needs a point on either side of the segment.
    const u8 window[4] = {(u8)before, (u8)s, (u8)g, (u8)after};
    for (s32 i = 0; i < count; i++) modeObject_init(&modeObjects[i], i, window, (u8)segments);
    modeObject_nextFinish = 1;
}

// Puts an object back to its start values but leaves it where its window stands on the course. The
// window is copied out first because modeObject_init clears the whole object; the fraction, the
// laps and the segments passed go back to 0.
void modeObject_reset(ModeObject* object, s32 index) {
    u8 window[4];
    memcpy(window, object->window, sizeof window);
    modeObject_init(object, index, window, object->segmentsPerLap);
}

// The section indicator of the new current waypoint's value.
static void modeObject_enterWaypoint(s32 n) {
    if (n == WAYPOINT_NONE_INDEX || n >= waypointCount) return;
    // Values 5 and 6 mean sections 1 and 2. With the course direction flag the values 7, 8 and 9
    // mean sections 1, 2 and 3 instead. Any other value leaves the section as it was.
    u8 value = waypoints[n].byte15;
    if (modeObject_courseDirection) {
        if (value >= 7 && value <= 9) modeObject_section = (u8)(value - 6);
    } else if (value == 5 || value == 6) {
        modeObject_section = (u8)(value - 4);
    }
}

// Lap times of a racing player's object when it reaches a new lap.
static void modeObject_newLap(ModeObject* o, s32 index, s32 lap) {
    if (index >= modeObject_players || o->state != MODE_OBJECT_RACING) return;
    s32 running = modeObject_runningTime;
    // The lap limit is also the number of the finishing lap, so that lap is still timed. With
    // lapStart at 1000 and the clock at 4000 the lap took 3000. Laps beyond the limit, or a clock
    // that has not started, record nothing.
    if (running > 0 && lap <= modeObject_lapLimit) {
        s32 time = running - o->lapStart;
        if (time > LAP_TIME_MAX) time = LAP_TIME_MAX;
        s16& best = modeObject_bestLaps[o->owner & 15];
        if (best < 1 || best > time) best = (s16)time;
        o->lastLapTime = time;
    }
    if (lap == modeObject_lapLimit) {
        // Reaching the limit ends this object's race time: the total is the whole running time,
        // capped, and lapStart then holds that time negated instead of a new lap's start.
        modeObject_totalTimes[o->owner & 15] = running > TOTAL_TIME_MAX ? TOTAL_TIME_MAX : running;
        o->lapStart = -running;
    } else if (lap < modeObject_lapLimit) {
        o->lapStart = running;
    }
}

// Moves the object by a fraction of a segment and answers -1, 0 or 1 for the waypoint passed. At
// most one waypoint is passed in a call, so a step must lie between -1 and 1. From 0.8 a step of
// 0.5 gives 1.3: the window shifts forward and 0.3 remains. From 0.2 a step of -0.5 shifts it back
// and leaves 0.7.
s32 modeObject_advance(ModeObject* o, float step) {
    float t = o->segment + step;
    s32 move = 0;
    u8* w = o->window;
    if (t < 0.0f) {
        // The window shifts from its far end so that no entry is overwritten before it is copied.
        // The new first entry is found by walking the course backwards, from w[2] into w[1].
        w[3] = w[2];
        w[2] = w[1];
        w[1] = w[0];
        w[0] = (u8)waypoint_nextOnCourse(w[2], w[1], o->branch);
        t += 1.0f;
        move = -1;
    } else if (t >= 1.0f) {
        w[0] = w[1];
        w[1] = w[2];
        w[2] = w[3];
        w[3] = (u8)waypoint_nextOnCourse(w[1], w[2], o->branch);
        t -= 1.0f;
        move = 1;
        modeObject_enterWaypoint(w[1]);
    }
    o->segment = t;
    o->segmentsPassed = (s16)(o->segmentsPassed + move);
    // Division truncates towards 0, so an object slightly behind its starting segment is still on
    // lap 0. With 3 segments a lap, lap 1 begins when the third segment is passed.
    s32 lap = o->segmentsPerLap ? o->segmentsPassed / o->segmentsPerLap : 0;
    if (game_multiplayer && lap > modeObject_lapLimit) lap = modeObject_lapLimit + 1;
    o->lap = (u8)lap;
    // Only a lap above the highest so far is timed. Backing over the line and crossing it again
    // therefore records no second, very short lap.
    if (lap > (s8)o->highestLap) {
        o->highestLap = (u8)lap;
        modeObject_newLap(o, (s32)(o - modeObjects), lap);
    }
    return move;
}

// Switching onto the branch rereads the end of the current segment and the waypoint beyond it.
// window[2] must come first, as window[3] is found from it. Switching off leaves the window alone,
// and later advances fill it along the main course.
void modeObject_setBranch(ModeObject* o, s32 flag) {
    if (flag != o->branch && flag) {
        o->window[2] = (u8)waypoint_nextOnCourse(o->window[0], o->window[1], 1);
        o->window[3] = (u8)waypoint_nextOnCourse(o->window[1], o->window[2], 1);
    }
    o->branch = (u8)flag;
}

// The value counts in 256ths of the course width, so 128 is the middle. The object does not jump
// there: modeObject_track eases the lateral position towards this goal.
void modeObject_setLateralGoal(ModeObject* o, s32 value) { o->lateralGoal = (float)value / 256.0f; }

void modeObject_setOwner(ModeObject* o, s32 slot) { o->owner = (u8)slot; }

// A racing character finishes: class 12 with the finishing script, no
// target; 0 for a character that no human plays.
static s32 modeObject_finishCharacter(ModeObject* o, Character* ch, s32 script) {
    // A character already marked as finished is not given its class and script again; the answer
    // still counts as done.
    if (ch->brain != nullptr && ch->brain->raceFinished) return 1;
    u32 bit = 1u << (o->owner & 15);
    if (!(modeObject_humanMask & bit)) return 0;
    if (ch->brain != nullptr) ch->brain->raceFinished = 1;
    ch->classId = CLASS_FINISHED;
    ch->scriptId = (u8)script;
    // script_find runs with the finishing character as the current one. The earlier current
    // character is put back straight after, so the caller's does not change.
    Character* current = character_current;
    character_current = ch;
    ch->script = script_find(script);
    character_current = current;
    ch->targetSlot = TARGET_NONE;
    o->state = MODE_OBJECT_FINISHED;
    return (s32)bit;
}

// Ends an object's race and gives it the next finishing place. A racing object whose character no
// human plays takes its place but stays in the racing state. Each call uses up a place whatever
// the state, so call it once for each finish.
void modeObject_finish(ModeObject* o, s32 script) {
    Character* ch = o->owner < CHARACTER_SLOTS ? &characters[o->owner] : nullptr;
    if (o->state == MODE_OBJECT_RACING) {
        if (ch != nullptr) modeObject_finishCharacter(o, ch, script);
    } else if (o->state == MODE_OBJECT_FINISHING) {
        o->state = MODE_OBJECT_FINISHED;
        if (ch != nullptr) ch->targetSlot = TARGET_NONE;
    }
    o->finish[0] = modeObject_nextFinish++;
}

// Slot 0 answers object 0 without a search, because 0 is also the owner value of extras nobody
// holds. Any other slot is looked for from object 1 up, with -1 when it owns none.
s32 modeObject_findByOwner(s32 slot) {
    if (modeObjects == nullptr) return -1;
    if (slot == 0) return 0;
    for (s32 i = 1; i < modeObject_count(); i++)
        if (modeObjects[i].owner == slot) return i;
    return -1;
}

// Claims the lowest unused extra for a slot and answers its index, or -1 when all are taken. The
// reset sets the owner to 0, so the slot has to be written after it.
s32 modeObject_findFree(s32 slot) {
    if (modeObjects == nullptr) return -1;
    for (s32 bit = 0; bit < modeObject_extras; bit++) {
        if (modeObject_extrasInUse & (1u << bit)) continue;
        modeObject_extrasInUse |= (u16)(1u << bit);
        s32 index = modeObject_players + bit;
        modeObject_reset(&modeObjects[index], index);
        modeObjects[index].owner = (u8)slot;
        return index;
    }
    return -1;
}

void modeObject_releaseOwner(s32 slot) {
    s32 index = modeObject_findByOwner(slot);
    if (index < 0) return;
    modeObjects[index].owner = 0;
    // Only extras have a bit in the mask. A player's object just loses its owner and can't be
    // handed out by modeObject_findFree.
    if (index >= modeObject_players) modeObject_extrasInUse &= (u16)~(1u << (index - modeObject_players));
}

void modeObject_copy(s32 a, s32 b) {
    ModeObject* from = modeObject_get(a);
    ModeObject* to = modeObject_get(b);
    if (from == nullptr || to == nullptr) return;
    // value16 belongs to the destination and survives the copy; everything else, the owner
    // included, comes from the source.
    s16 kept = to->value16;
    *to = *from;
    to->value16 = kept;
}

// Gives the four control points of the course curve at the object's lateral position: 0 lies on
// the waypoint and 1 on its partner. With x at 100 and 300, a lateral of 0.25 gives 150. A
// waypoint without a partner gives its own position, a missing one gives zeros, and the height is
// always that of the waypoint itself.
void modeObject_windowPositions(const ModeObject* o, float* xs, float* ys, float* zs) {
    for (s32 i = 0; i < MODE_OBJECT_WINDOW; i++) {
        s32 n = o->window[i];
        xs[i] = ys[i] = zs[i] = 0.0f;
        if (n == WAYPOINT_NONE_INDEX || n >= waypointCount) continue;
        const Waypoint* w = &waypoints[n];
        const Waypoint* partner = w;
        for (s32 k = 0; k < WAYPOINT_LINKS; k++) {
            s32 j = w->links[k];
            if (j != WAYPOINT_NONE_INDEX && j < waypointCount && waypoints[j].tag == WAYPOINT_KIND_PARTNER) {
                partner = &waypoints[j];
                break;
            }
        }
        xs[i] = w->x + (partner->x - w->x) * o->lateral;
        ys[i] = w->y;
        zs[i] = w->z + (partner->z - w->z) * o->lateral;
    }
}

// Progress counts 16ths of a segment from the start of the race, not of the lap: 5 segments and a
// half give 88.
static s32 modeObject_progress(const ModeObject* o) { return o->segmentsPassed * 16 + (s32)(o->segment * 16.0f); }

s32 modeObject_ask(s32 op, s32 n, s32 argument) {
    // This question concerns object 0 only and ignores n, so it is answered before the lookup that
    // could fail.
    if (op == 14) return modeObjects != nullptr && modeObjects[0].window[2] == WAYPOINT_NONE_INDEX;
    ModeObject* o = modeObject_get(n);
    if (o == nullptr) return op == 13 ? (s32)NO_OBJECT_DISTANCE : 0;
    switch (op) {
    case 9: return (s32)(o->lateral * 256.0f);
    case 10: return modeObject_progress(o);
    case 11: return (s32)o->rate;
    case 12: return (s8)o->lap;
    case 13: {
        // Looks for the nearest player object ahead among those whose lap is this object's lap
        // plus the argument. Racers level or behind don't count. Finding none answers 16, the same
        // as a racer exactly one segment ahead.
        s32 lap = (s8)o->lap + argument, best = -1;
        for (s32 i = 0; i < modeObject_players; i++) {
            const ModeObject* other = &modeObjects[i];
            if (other == o || (s8)other->lap != lap) continue;
            s32 d = modeObject_progress(other) - modeObject_progress(o);
            if (d > 0 && (best < 0 || d < best)) best = d;
        }
        return best < 0 ? (s32)NO_OBJECT_DISTANCE : best;
    }
    }
    return 0;
}

// ------------------------------------------------------------- headings

enum : s32 {
    // Straight along the course is an offset of 16384 from the course heading. The window reaches
    // 9216 to either side of that, about 50.6 degrees.
    HEADING_WINDOW_LOW = 7168,
    HEADING_WINDOW_HIGH = 25600,
    FACE_ACROSS_LEFT = 0x4A00,
    FACE_ACROSS_RIGHT = 0x3600,
};

// The 16-bit angle of a direction, a quarter turn on from atan2 as the
// characters' headings count.
static s32 modeObject_angleOf(float x, float z) { return ((s32)(atan2f(x, z) * 10430.378f) + 0x4000) & 0xFFFF; }

// Reads the direction stored by the last modeObject_track. Before the first one it is the start
// value (0, 1), whose angle is 0x4000.
s32 modeObject_courseHeading(const ModeObject* o) { return modeObject_angleOf(o->dirX, o->dirZ); }

s32 modeObject_clampHeading(const ModeObject* o, Character* ch) {
    s32 course = modeObject_courseHeading(o);
    // The mask brings the difference into 0..65535, so a heading just below the course heading
    // shows as a large offset rather than a negative one.
    s32 offset = (ch->heading - course) & 0xFFFF;
    if (offset < HEADING_WINDOW_LOW || offset > HEADING_WINDOW_HIGH) {
        // The nearer edge of the window, going round the turn.
        s32 toLow = (HEADING_WINDOW_LOW - offset) & 0xFFFF, toHigh = (offset - HEADING_WINDOW_HIGH) & 0xFFFF;
        // Offset 2000 is 5168 short of the low edge and goes there. Offset 30000 is 4400 past the
        // high edge and goes to that one. Offset 60000 is nearer the low edge, 12704 away round
        // the turn.
        ch->heading = (s16)(course + (toLow < toHigh ? HEADING_WINDOW_LOW : HEADING_WINDOW_HIGH));
    }
    return ch->heading & 0xFFFF;
}

// Turns the character 0xA00, about 14 degrees, off straight ahead (0x4000). The side depends on
// which half of the course the object is in, and the course direction flag swaps the two.
void modeObject_faceAcross(const ModeObject* o, Character* ch) {
    bool right = (o->lateral > 0.5f) != (modeObject_courseDirection != 0);
    ch->heading = (s16)(modeObject_courseHeading(o) + (right ? FACE_ACROSS_LEFT : FACE_ACROSS_RIGHT));
}

// True when waypoint n has a link of kind 4 (its partner across the course)
// with a value other than 0.
static bool modeObject_onTaggedPartner(s32 n) {
    if (n == WAYPOINT_NONE_INDEX || n >= waypointCount) return false;
    for (s32 k = 0; k < WAYPOINT_LINKS; k++) {
        s32 j = waypoints[n].links[k];
        if (j != WAYPOINT_NONE_INDEX && j < waypointCount && waypoints[j].tag == WAYPOINT_KIND_PARTNER &&
            waypoints[j].byte15 != 0)
            return true;
    }
    return false;
}

// Puts a character back on the middle of the course at its object's current waypoint, facing along
// the curve. It does nothing when the character owns no object.
void modeObject_resetForCharacter(Character* ch) {
    s32 index = modeObject_findByOwner(character_slotOf(ch));
    ModeObject* o = modeObject_get(index);
    if (o == nullptr) return;
    o->lateral = 0.5f;
    o->segment = 0.5f;
    // Steps on past waypoints with a tagged partner. Each step of 1 from 0.5 passes exactly one
    // waypoint and counts towards the laps like any other advance. The bound ends the search on a
    // course where every waypoint is tagged.
    for (s32 k = 0; k < waypointCount && modeObject_onTaggedPartner(o->window[1]); k++) modeObject_advance(o, 1.0f);
    o->segment = 0.0f;
    float xs[4], ys[4], zs[4], dx, dz;
    modeObject_windowPositions(o, xs, ys, zs);
    ch->posX = math_catmullRomSlope(xs, 0, &dx, 0.0f);
    ch->posY = math_catmullRom(ys, 0, 0.0f);
    ch->posZ = math_catmullRomSlope(zs, 0, &dz, 0.0f);
    // For a course along +z the angle is 0x4000, so this heading is 0xC000, or 270 degrees, and
    // the 16-bit heading below becomes 0x8000. modeObject_facing turns that 0x8000 back into the
    // direction (0, 1).
    s32 heading = (modeObject_angleOf(dx, dz) + 0x8000) & 0xFFFF;
    ch->headingDeg = (float)heading * 360.0f / 65536.0f;
    ch->heading = ch->headingTarget = ch->scriptHeading = (s16)(heading - 0x4000);
}

// The unit direction the character faces (its 16-bit heading, as
// modeObject_resetForCharacter sets it along the course).
static void modeObject_facing(const Character* ch, float* dx, float* dz) {
    // The factor is a full turn in radians divided by 65536. The mask is needed because the
    // heading is stored as a signed value.
    float a = (float)((ch->heading - 0x8000) & 0xFFFF) * 9.58738e-5f;
    *dx = sinf(a);
    *dz = cosf(a);
}

// ----------------------------------------------------------------- tracking

enum : s32 {
    TRACK_PASSES = 11,
    TRACK_NEAR = 50,         // the passes stop when the character is this near the course point
    RUN_ON_AHEAD = 300,      // a finished player's goal ahead of it
};

// The course point and the unit direction at the object's segment position.
static void modeObject_coursePoint(const ModeObject* o, float* point, float* dir) {
    float xs[4], ys[4], zs[4], dx, dz;
    modeObject_windowPositions(o, xs, ys, zs);
    point[0] = math_catmullRomSlope(xs, 0, &dx, o->segment);
    point[1] = math_catmullRom(ys, 0, o->segment);
    point[2] = math_catmullRomSlope(zs, 0, &dz, o->segment);
    float length = sqrtf(dx * dx + dz * dz);
    // A curve without slope here has no direction, so +z stands in and nothing is divided by 0.
    dir[0] = length > 0.0f ? dx / length : 0.0f;
    dir[1] = length > 0.0f ? dz / length : 1.0f;
}

// Brings an object level with its owner's character. It first eases the lateral position, then
// moves along the course in passes until the course point is near, and last stores the point and
// direction that the other routines use.
void modeObject_track(ModeObject* o) {
    if (o->owner >= CHARACTER_SLOTS) return;
    const Character* ch = &characters[o->owner];
    // An eighth of the remaining way each call, at most 0.06 of the width: from 0.5 to a goal of
    // 0.9 the step is 0.05, while from 0 to 1 it is cut to 0.06.
    float before = o->lateral, step = (o->lateralGoal - o->lateral) / 8.0f;
    if (step > 0.06f) step = 0.06f;
    if (step < -0.06f) step = -0.06f;
    o->lateral += step;
    float point[3], dir[2], damping = 0.75f, previous = 10000.0f;
    for (s32 pass = 0; pass < TRACK_PASSES; pass++) {
        modeObject_coursePoint(o, point, dir);
        // The character's distance from the course point measured along the course: positive when
        // it is ahead of the object, negative when behind. Its distance to the side plays no part.
        float along = (ch->posX - point[0]) * dir[0] + (ch->posZ - point[2]) * dir[1];
        if (fabsf(along) <= (float)TRACK_NEAR) break;
        // A pass that ended farther off than the one before has overshot, so the later moves are
        // halved to let the search settle.
        if (fabsf(along) > previous) damping *= 0.5f;
        previous = fabsf(along);
        float length = o->window[2] == WAYPOINT_NONE_INDEX ? 0.0f : waypoint_distance(o->window[1], o->window[2]);
        if (length <= 0.0f) break;
        // A character 300 ahead on a segment of length 1000 gives a move of 0.225. The limit of
        // half a segment keeps each pass to one waypoint at most, as modeObject_advance requires.
        float move = along / length * damping;
        if (move > 0.5f) move = 0.5f;
        if (move < -0.5f) move = -0.5f;
        modeObject_advance(o, move);
    }
    // The last pass may have moved the object after its point was worked out, so the point is
    // taken afresh before it is stored.
    modeObject_coursePoint(o, point, dir);
    memcpy(o->coursePoint, point, sizeof point);
    o->dirX = dir[0];
    o->dirZ = dir[1];
    o->rate = o->lateral - before;
    // A player past the race runs on by itself: its goal ahead along its
    // heading, its speed by the section of the course.
    if (o->state != MODE_OBJECT_RACING && o->owner < playerCount && ch->brain != nullptr) {
        float fx, fz;
        modeObject_facing(ch, &fx, &fz);
        ch->brain->moveTargetX = ch->posX + fx * (float)RUN_ON_AHEAD;
        ch->brain->moveTargetZ = ch->posZ + fz * (float)RUN_ON_AHEAD;
        Character* runner = &characters[o->owner];
        // Section 0, before any marked waypoint is reached, leaves the speed as it is.
        if (modeObject_section == 1) runner->speedPercent = 75;
        else if (modeObject_section == 3) runner->speedPercent = 65;
        else if (modeObject_section == 2) runner->speedPercent = 55;
    }
}

// ------------------------------------------------------- nearest racer

Character* modeObject_nearestAhead(const ModeObject* o, s32 sign, float* lateral, s32* branch) {
    // Finds the nearest other player object in front of o, or behind it when sign is negative.
    // Distances are measured along o's direction between stored course points, so they are as
    // fresh as the last modeObject_track of each object.
    if (modeObjects == nullptr || o == nullptr) return nullptr;
    const ModeObject* best = nullptr;
    float bestDistance = 0.0f;
    for (s32 i = 0; i < modeObject_players; i++) {
        const ModeObject* other = &modeObjects[i];
        if (other == o || other->owner == o->owner) continue;
        // An object on the branch sees only racers on the same branch, while one on the main
        // course sees all of them.
        if (o->branch != 0 && other->branch != o->branch) continue;
        float d = (other->coursePoint[0] - o->coursePoint[0]) * o->dirX +
                  (other->coursePoint[2] - o->coursePoint[2]) * o->dirZ;
        if (sign < 0) d = -d;
        if (d > 0.0f && (best == nullptr || d < bestDistance)) {
            best = other;
            bestDistance = d;
        }
    }
    // When the nearest racer's owner is not a character slot the answer is null; the next nearest
    // is not tried.
    if (best == nullptr || best->owner >= CHARACTER_SLOTS) return nullptr;
    if (lateral != nullptr) *lateral = best->lateral;
    if (branch != nullptr) *branch = best->branch;
    return &characters[best->owner];
}

// ------------------------------------------------------------ race cameras

enum : s32 {
    CAMERA_PATH_POINTS = 4,
    CAMERA_STARTED = 4,       // path[4]: the flyover has started
    CAMERA_BEHIND = 500,      // the point behind the character that ends a path
    CAMERA_RAISE_POSITION = 180,
    CAMERA_RAISE_TARGET = 120,
    CAMERA_FINISH_REACH = 1000,
    FINISH_PATH_START = 2,    // the value of the finishing path's first waypoint
    FINISH_PATH_SIDE = 3,
};

GAME_BSS u8 modeObject_cameraFlag;

static Player* modeObject_player(const Character* ch) { return (Player*)ch->player; }

// The start flyover's next path point after b (coming from a); 255 at the end.
static s32 modeObject_flyoverNext(s32 a, s32 b) {
    if (b == WAYPOINT_NONE_INDEX || b >= waypointCount) return WAYPOINT_NONE_INDEX;
    return waypoint_nextLink(b, WAYPOINT_KIND_CAMERA, a, 0);
}

// The first flyover point: the camera waypoint whose value is the course
// direction flag + 1.
static s32 modeObject_flyoverStart() {
    for (s32 n = 0; n < waypointCount; n++)
        if (waypoints[n].tag == WAYPOINT_KIND_CAMERA && waypoints[n].byte15 == modeObject_courseDirection + 1) return n;
    return WAYPOINT_NONE_INDEX;
}

static void modeObject_flyoverFrom(ModeObject* o, s32 first) {
    // Each point is found from the two before it, so the order matters. Once the path ends, the
    // rest of the entries become 255 as well.
    o->path[0] = (u8)first;
    o->path[1] = (u8)modeObject_flyoverNext(WAYPOINT_NONE_INDEX, first);
    o->path[2] = (u8)modeObject_flyoverNext(o->path[0], o->path[1]);
    o->path[3] = (u8)modeObject_flyoverNext(o->path[1], o->path[2]);
}

void modeObject_cameraStart(ModeObject* o, Character* ch, s32 reset) {
    Player* player = modeObject_player(ch);
    s32 slot = character_slotOf(ch);
    if (reset) {
        // The values go into the object because the event carries their address, and the object
        // outlives this call.
        o->flyover[0] = 999.0f;
        o->flyover[1] = 120.0f;
        player_postEvent(player, PLAYER_EVENT_BLEND_BACK, (u32)(uintptr_t)o->flyover);
        player_postEvent(player, PLAYER_EVENT_RESTORE_CAMERA, slot);
        o->path[CAMERA_STARTED] = 0;
        return;
    }
    if (!o->path[CAMERA_STARTED]) {
        modeObject_flyoverFrom(o, modeObject_flyoverStart());
        o->pathPosition = 0.0f;
        o->savedPosition[0] = ch->posX;
        o->savedPosition[1] = ch->posY;
        o->savedPosition[2] = ch->posZ;
        o->path[CAMERA_STARTED] = 1;
        player_postEvent(player, PLAYER_EVENT_SAVE_CAMERA, slot);
    }
    // A tick covers 0.017 of the way between two path points, so each stretch takes about 59
    // ticks.
    o->pathPosition += 0.017f * (float)game_frameTicks;
    if (o->pathPosition > 1.0f) {
        o->pathPosition -= 1.0f;
        // Here path[2] was the point behind the character and the camera has just arrived there,
        // so the flyover begins again from its first waypoint.
        if (o->path[2] == WAYPOINT_NONE_INDEX) {
            modeObject_flyoverFrom(o, modeObject_flyoverStart());
        } else {
            o->path[0] = o->path[1];
            o->path[1] = o->path[2];
            o->path[2] = o->path[3];
            o->path[3] = (u8)modeObject_flyoverNext(o->path[1], o->path[2]);
        }
    }
    // Points past the path's end lie behind the character.
    float fx, fz;
    modeObject_facing(ch, &fx, &fz);
    float behindX = ch->posX - fx * (float)CAMERA_BEHIND, behindZ = ch->posZ - fz * (float)CAMERA_BEHIND;
    float xs[CAMERA_PATH_POINTS], ys[CAMERA_PATH_POINTS], ts[CAMERA_PATH_POINTS], zs[CAMERA_PATH_POINTS];
    for (s32 k = 0; k < CAMERA_PATH_POINTS; k++) {
        s32 n = o->path[k];
        if (n == WAYPOINT_NONE_INDEX || n >= waypointCount) {
            xs[k] = behindX;
            zs[k] = behindZ;
            // ys feeds the camera's height and ts its target's. They are equal at a waypoint, but
            // behind the character the camera ends 60 above its target.
            ys[k] = ch->posY + (float)CAMERA_RAISE_POSITION;
            ts[k] = ch->posY + (float)CAMERA_RAISE_TARGET;
        } else {
            xs[k] = waypoints[n].x;
            zs[k] = waypoints[n].z;
            ys[k] = ts[k] = waypoints[n].y;
        }
    }
    o->cameraPosition[0] = o->cameraTarget[0] = math_catmullRom(xs, 0, o->pathPosition);
    o->cameraPosition[1] = math_catmullRom(ys, 0, o->pathPosition);
    o->cameraTarget[1] = math_catmullRom(ts, 0, o->pathPosition);
    o->cameraPosition[2] = o->cameraTarget[2] = math_catmullRom(zs, 0, o->pathPosition);
    player_postEvent(player, PLAYER_EVENT_SET_CAMERA, (u32)(uintptr_t)o->cameraPosition);
}

static float modeObject_distanceTo(s32 n, const Character* ch) {
    float dx = waypoints[n].x - ch->posX, dz = waypoints[n].z - ch->posZ;
    return sqrtf(dx * dx + dz * dz);
}

// The finishing path's waypoint after b (coming from a).
static s32 modeObject_finishNext(s32 a, s32 b) {
    if (b == WAYPOINT_NONE_INDEX || b >= waypointCount) return WAYPOINT_NONE_INDEX;
    return waypoint_nextLink(b, WAYPOINT_KIND_FINISH_PATH, a, -1);
}

void modeObject_cameraFinish(ModeObject* o, Character* ch) {
    Player* player = modeObject_player(ch);
    // The search runs once, on the first call after the finish. It moves the state on even when no
    // path exists, and later calls then return at the check of path[1].
    if (o->state == MODE_OBJECT_FINISHED) {
        s32 a = WAYPOINT_NONE_INDEX, b = WAYPOINT_NONE_INDEX;
        for (s32 n = 0; n < waypointCount && a == WAYPOINT_NONE_INDEX; n++)
            if (waypoints[n].tag == WAYPOINT_KIND_FINISH_PATH && waypoints[n].byte15 == FINISH_PATH_START) a = n;
        if (a != WAYPOINT_NONE_INDEX) {
            for (s32 k = 0; k < WAYPOINT_LINKS; k++) {
                s32 j = waypoints[a].links[k];
                if (j == WAYPOINT_NONE_INDEX || j >= waypointCount) continue;
                // Picks the way round the path: without the direction flag the neighbour of value
                // 3, with it a neighbour of another value. If several fit, the last link wins.
                if ((waypoints[j].byte15 == FINISH_PATH_SIDE) != (modeObject_courseDirection != 0)) b = j;
            }
        }
        // The pair along the path whose second waypoint is nearest the character.
        s32 bestA = a, bestB = b;
        float best = b == WAYPOINT_NONE_INDEX ? 0.0f : modeObject_distanceTo(b, ch);
        for (s32 k = 0; k < waypointCount && b != WAYPOINT_NONE_INDEX; k++) {
            s32 next = modeObject_finishNext(a, b);
            // The walk stops at the path's end or when it comes round to the first waypoint of the
            // best pair; the waypoint count bounds any other loop.
            if (next == WAYPOINT_NONE_INDEX || next == bestA) break;
            a = b;
            b = next;
            float d = modeObject_distanceTo(b, ch);
            if (d < best) best = d, bestA = a, bestB = b;
        }
        o->path[0] = (u8)bestA;
        o->path[1] = (u8)bestB;
        o->state = MODE_OBJECT_FINISHED_CAMERA;
        player_postEvent(player, PLAYER_EVENT_SAVE_CAMERA, character_slotOf(ch));
    }
    s32 cur = o->path[1];
    if (cur == WAYPOINT_NONE_INDEX || cur >= waypointCount) return;
    s32 next = modeObject_finishNext(o->path[0], cur);
    // The camera moves on by at most one waypoint a call, only when that one is nearer the
    // character, and never goes back.
    if (next != WAYPOINT_NONE_INDEX && modeObject_distanceTo(next, ch) < modeObject_distanceTo(cur, ch)) {
        o->path[0] = (u8)cur;
        o->path[1] = (u8)next;
        cur = next;
    }
    float dx = waypoints[cur].x - ch->posX, dy = waypoints[cur].y - ch->posY, dz = waypoints[cur].z - ch->posZ;
    float length = sqrtf(dx * dx + dy * dy + dz * dz);
    // The camera stands on the waypoint while that is within 1000 of the character. At 2000 the
    // factor is 0.5, which puts it halfway, exactly 1000 away. A length of 0 takes the other
    // branch and is not divided by.
    float k = length > (float)CAMERA_FINISH_REACH ? (float)CAMERA_FINISH_REACH / length : 1.0f;
    o->cameraTarget[0] = ch->posX;
    o->cameraTarget[1] = ch->posY;
    o->cameraTarget[2] = ch->posZ;
    o->cameraPosition[0] = ch->posX + dx * k;
    o->cameraPosition[1] = ch->posY + dy * k;
    o->cameraPosition[2] = ch->posZ + dz * k;
    o->cameraSpeeds[0] = o->cameraSpeeds[1] = 30.0f;
    player_postEvent(player, PLAYER_EVENT_SET_CAMERA, (u32)(uintptr_t)o->cameraPosition);
}

// Runs the cameras of the player objects; extras have none. Objects whose owner has no live
// character (class 0) are passed over.
void modeObject_updateAll() {
    if (modeObjects == nullptr) return;
    for (s32 i = 0; i < modeObject_players; i++) {
        ModeObject* o = &modeObjects[i];
        if (o->owner >= CHARACTER_SLOTS || characters[o->owner].classId == 0) continue;
        Character* ch = &characters[o->owner];
        // Takes in both finished states, so the finishing camera's state has to be numbered above
        // the plain finished one.
        if (o->state >= MODE_OBJECT_FINISHED) modeObject_cameraFinish(o, ch);
        else if (!modeObject_cameraFlag) modeObject_cameraStart(o, ch, 0);
        else if (!o->path[CAMERA_STARTED]) modeObject_cameraStart(o, ch, 1);
    }
}

void modeObject_step(s32, s32, float) { port_left_out("modeObject_step"); }
