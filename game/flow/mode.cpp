/*
 * Runs the rules shared by the game modes on one record that lives in the data area of the mode's
 * task. mode_start binds the record and sets its starting values; until then mode_slots answers 0
 * and most functions return early. Targeting is a chain: visibility bits feed the per-slot
 * rankings, and mode_chooseTarget or mode_assignTargets picks from those rankings, where a lower
 * score is better. Event points are queued during play and used up by mode_updateZones. Messages
 * for system 15 come in through mode_command and mode_ask, which translate operation numbers into
 * calls.
 */
#include "game/flow/mode.h"

#include <cmath>
#include <cstring>

#include "game/characters/character.h"
#include "game/flow/mode_object.h"
#include "game/flow/msg_state.h"
#include "game/flow/tasklist.h"
#include "game/flow/waypoint_routes.h"
#include "game/levels/level_resets.h"
#include "game/levels/player_stats.h"
#include "game/levels/level_link_state.h"
#include "game/core/placement_geometry.h"
#include "game/levels/placement.h"
#include "game/levels/tether.h"
#include "game/levels/waypoint.h"
#include "game/levels/prop_hooks.h"
#include "game/levels/level_callbacks.h"
#include "game/levels/level_state.h"
#include "game/levels/level_env.h"
#include "port_ram.h"
#include "port/port_calltrace.h"

// Points into the task's data and is not owned here; null while no mode is bound.
GAME_BSS GameModeRecord* mode_record;
GAME_BSS s32 mode_number;
// One bit per slot. Slots whose bit is set are skipped by mode_nextUnclaimedSlot and passed over
// by the rotating pair test of mode_updateVisibility.
GAME_BSS u16 mode_humanSlots;

// The level tables, by the computer-player level 0..4.
static const float mode_targetFactors[MODE_LEVELS] = {1.5f, 1.2f, 0.8f, 0.4f, 0.15f};
static const float mode_slotStarts[MODE_LEVELS] = {0.05f, 0.1f, 0.125f, 0.25f, 1.0f};
static const s8 mode_recordBytes[MODE_LEVELS] = {30, 25, 20, 15, 15};
// Percentages: mode_checkRetarget sets the target flag when a draw is above the entry, so a higher
// entry sets it less often.
static const u8 mode_chances[MODE_LEVELS] = {10, 20, 50, 80, 100};
static const u8 mode_fireTimes[MODE_LEVELS] = {10, 20, 30, 60, 45};
static const s16 mode_actionThresholds[MODE_LEVELS] = {-1, -1, 600, 240, 0};
static const u8 mode_reaimLimits[MODE_LEVELS] = {80, 70, 60, 60, 45};
static const u8 mode_startDelays[MODE_LEVELS] = {120, 80, 40, 10, 0};
// One row per level; the columns are for targets beyond 5000 units, beyond 2000, and nearer. The
// re-aim timer must exceed the entry.
static const s16 mode_retargetDelays[MODE_LEVELS][3] = {
    {900, 300, 80}, {600, 300, 80}, {420, 300, 80}, {360, 240, 60}, {300, 180, 60}};

enum : s32 {
    PATTERN_START = 85,
    PATTERN_SPAN = 170,
    STAT_CARRIED = 6,
    COMMAND_RETARGET = 97,
    RETARGET_VALUE = 8192,
    // Only mode_pickMidRangeTarget skips this team; the ranking does not test for it.
    TEAM_NEVER_PICKED = 3,
    DROP_RETURN_TICKS = 300,
    DROP_LIFT = 50,
    DROP_STATE = 4,
};

// The computer-player level, kept within the tables.
static s32 mode_level() {
    // The level is a signed byte that may lie outside the tables, so -1 reads as level 0 and 7 as
    // level 4.
    s32 level = mode_botLevel;
    return level < 0 ? 0 : level >= MODE_LEVELS ? MODE_LEVELS - 1 : level;
}
float mode_levelTargetFactor() { return mode_targetFactors[mode_level()]; }
float mode_levelSlotStart() { return mode_slotStarts[mode_level()]; }
s32 mode_levelFireTime() { return mode_fireTimes[mode_level()]; }
s32 mode_levelActionThreshold() { return mode_actionThresholds[mode_level()]; }
s32 mode_levelReaimLimit() { return mode_reaimLimits[mode_level()]; }
s32 mode_levelStartDelay() { return mode_startDelays[mode_level()]; }
s32 mode_levelChance() { return mode_chances[mode_level()]; }

// Loops over slots use this limit and not the raw slotCount, so they stay inside the record's
// arrays. Without a record it is 0, so mode_slotValid then refuses every slot and its callers need
// no null test of their own.
static s32 mode_slots() {
    if (mode_record == nullptr) return 0;
    return mode_record->slotCount > MODE_MAX_SLOTS ? (s32)MODE_MAX_SLOTS : (s32)mode_record->slotCount;
}

static bool mode_slotValid(s32 slot) { return slot >= 0 && slot < mode_slots(); }

void mode_clear() { mode_record = nullptr; }

// mode_number has to be set and the task's data present before this call. When there is no data,
// an earlier binding stays as it was; a number that is not a mode clears it.
void mode_start() {
    Task* task = task_find(mode_number);
    void* data = task_getData(mode_number);
    if (data == nullptr) return;
    if (mode_number < MODE_FIRST || mode_number > MODE_LAST || mode_number == MODE_NOT_A_MODE ||
        task->dataSize < sizeof(GameModeRecord)) {
        // A data area too small for the record is no mode either: nothing is
        // read or written beyond it.
        mode_record = nullptr;
        return;
    }
    mode_record = (GameModeRecord*)data;
    GameModeRecord* r = mode_record;
    // Needs mode_record bound, and takes the slot count from the task's data, since nothing here
    // sets slotCount.
    mode_fillPattern(mode_slots());
    r->number = (s16)mode_number;
    for (s32 i = 0; i < MODE_MAX_SLOTS; i++) {
        ModeSlot* s = &r->slots[i];
        s->visibility = 0;
        s->chosen = 0;
        s->chosenValue = 0;
        s->nearestEnemy = 0;
        s->value = mode_levelSlotStart();
    }
    r->targetFactor = mode_levelTargetFactor();
    r->recordByte = mode_recordBytes[mode_level()];
    r->eventCount = 0;
    r->rotatingSlot = 0;
    r->pairCursor[0] = r->pairCursor[1] = 0;
}

// Gives each of n rows a rising then falling run of weights from 0 to 255, which mode_chooseTarget
// multiplies into its scores. Each row starts at a different random column, so the slots favour
// different enemies. A row draws exactly two random numbers, however many collisions it meets.
void mode_fillPattern(s32 n) {
    if (mode_record == nullptr || n < 1) return;
    if (n > MODE_MAX_SLOTS) n = MODE_MAX_SLOTS;
    // With 8 slots the step is 170 / 4 = 42, and a row runs 85, 127, 169, 211, 253, 255, 213 and
    // on down.
    s32 step = PATTERN_SPAN / (n < 4 ? 2 : n / 2);
    bool used[MODE_MAX_SLOTS] = {};
    for (s32 row = 0; row < n; row++) {
        s32 start = (s32)(port_traced_random_float() * (float)n);
        // Keeps the index in range should the draw come out as 1.0.
        if (start >= n) start = n - 1;
        s32 direction = port_traced_random_float() > 0.5f ? 1 : -1;
        // Walks to the next free start column. Adding n keeps the remainder from going negative:
        // from 0 with direction -1 and n = 8 it gives 7.
        for (s32 k = 0; k < n && used[start]; k++) start = (start + direction + n) % n;
        used[start] = true;
        s32 value = PATTERN_START, delta = step;
        for (s32 k = 0; k < MODE_MAX_SLOTS; k++) {
            s32 column = (start + k) % MODE_MAX_SLOTS;
            // The peak is capped to fit a byte and the run turns round, once per row, because
            // after the turn it can only fall.
            if (value >= 256) {
                value = 255;
                delta = -delta;
            }
            mode_record->pattern[row][column] = (u8)value;
            value += delta;
            if (value < 0) value = 0;
        }
    }
}

// Cycles through the slots below playerCount: with two players it answers 0, 1, 0, 1. The cursor
// is kept in the record, so callers share one rotation.
s32 mode_nextSlotRoundRobin() {
    if (mode_record == nullptr) return -1;
    s32 next = mode_record->roundRobin + 1;
    if (next >= playerCount) next = 0;
    mode_record->roundRobin = (s8)next;
    return next;
}

// Resumes after the slot it looked at last. With 4 slots and the cursor at 1 it tries 2, 3, 0, 1;
// if none fits, a full turn leaves the cursor where it began.
s32 mode_nextUnclaimedSlot() {
    if (mode_record == nullptr || mode_slots() == 0) return -1;
    s32 n = mode_slots(), i = mode_record->unclaimed;
    for (s32 k = 0; k < n; k++) {
        i = (i + 1) % n;
        mode_record->unclaimed = (s8)i;
        const Character* ch = &characters[i];
        if (ch->classId != 0 && ch->brain != nullptr && ch->brain->playerFlag != 0 && !(mode_humanSlots & (1u << i)))
            return i;
    }
    return -1;
}

// A carried object is linked from both sides, the slot's carried and the object's holder, so both
// are cleared together.
void mode_resetCarried() {
    if (mode_record == nullptr) return;
    for (s32 i = 0; i < MODE_MAX_SLOTS; i++) {
        mode_record->slots[i].carried = -1;
        mode_record->slots[i].overrideKind = 0;
    }
    for (s32 n = 0; n < MODE_MAX_OBJECTS; n++) {
        ModeObjectEntry* o = &mode_record->objects[n];
        o->holder = -1;
        o->spawnEntry = -1;
        o->state = 1;
        o->returnTimer = 0;
    }
}

// A negative how only asks: the answer is 1 if the slot carries something, and nothing changes.
// Otherwise the object is released, and the answer is 0 just as it is when there was nothing to
// drop.
s32 mode_dropCarried(s32 slot, s32 how) {
    if (!mode_slotValid(slot)) return 0;
    ModeSlot* s = &mode_record->slots[slot];
    if (s->carried < 0 || s->carried >= MODE_MAX_OBJECTS) return 0;
    if (how < 0) return 1;
    ModeObjectEntry* o = &mode_record->objects[s->carried];
    s->carried = -1;
    // The slot has let go by now, but an object with this flag keeps its holder, state and timer.
    if (o->flags & 2) return 0;
    o->holder = -1;
    o->spawnEntry = -1;
    // Only how 1 leaves the object at the character's position with a return timer; other values
    // put it back in the mode's default state.
    if (how == 1) {
        const Character* ch = &characters[slot];
        o->state = DROP_STATE;
        o->returnTimer = DROP_RETURN_TICKS;
        o->drop[0] = (s32)ch->posX;
        o->drop[1] = (s32)(ch->posY + (float)DROP_LIFT);
        o->drop[2] = (s32)ch->posZ;
    } else {
        o->state = mode_record->defaultState;
    }
    return 0;
}

// Points beyond MODE_MAX_EVENT_POINTS are dropped silently. The list is emptied by
// mode_updateZones, so a lasting event has to be added again before each update.
void mode_addEventPoint(float x, float y, float z, float radius) {
    if (mode_record == nullptr || mode_record->eventCount >= MODE_MAX_EVENT_POINTS) return;
    ModeEventPoint* e = &mode_record->events[mode_record->eventCount++];
    e->radius2 = radius * radius;
    // Fractions are cut off, and a coordinate outside -32768 to 32767 wraps when narrowed to 16
    // bits.
    e->x = (s16)(s32)x;
    e->y = (s16)(s32)y;
    e->z = (s16)(s32)z;
}

// Op 16: an event point at a waypoint given by id.
static void mode_addEventPointAt(s32 id, s32 radius) {
    s32 n = waypoint_findById(id);
    if (n == WAYPOINT_NONE_INDEX) return;
    float x = 0, y = 0, z = 0;
    waypoint_getPosition(n, &x, &y, &z);
    mode_addEventPoint(x, y, z, (float)radius);
}

// MODE_CARRY has its own short list of kinds; other modes, and the case without a record, use the
// second list. A kind found in neither answers -1.
s32 mode_kindAttachment(s32 kind) {
    if (mode_record != nullptr && mode_record->number == MODE_CARRY) {
        switch (kind) {
        case 2: return 4185;
        case 16: return 4121;
        case 1: return 4188;
        }
        return -1;
    }
    // The cases are counted from kind 9, so kind 20 is case 11 and answers 40.
    switch (kind - 9) {
    case 0: return 29;
    case 11: return 40;
    case 12: return 75;
    case 13: return 36;
    case 15: return 85;
    case 16: return 87;
    case 24: return 88;
    case 25: return 86;
    case 26: return 22;
    case 27: return 99;
    case 28: return 4192;
    case 46: return 133;
    case 47: return 123;
    case 48: return 130;
    case 54: return 47;
    case 55: return 33;
    case 56: return 46;
    }
    return -1;
}

// ---------------------------------------------------------------- targets

static float mode_distanceXZ(s32 a, s32 b) {
    // Height is left out, so characters on different floors can measure as close; the ranking
    // makes up for that with its band penalty.
    float dx = characters[a].posX - characters[b].posX, dz = characters[a].posZ - characters[b].posZ;
    return sqrtf(dx * dx + dz * dz);
}

static bool mode_inPlay(s32 i) { return (mode_record->inPlayMask >> i) & 1; }

// Prefers a visible target in the middle of the asking slot's range over one that is very near or
// very far.
s32 mode_pickMidRangeTarget(s32 id, MessageBlock* block) {
    s32 a = msg_extra(block, 1);
    if (!mode_slotValid(a)) return -1;
    const ModeSlot* sa = &mode_record->slots[a];
    float g = sa->range != 0 ? 8000.0f : 3500.0f, h = sa->range != 0 ? 1500.0f : 750.0f;
    s32 best = -1;
    float bestScore = -1.0f;
    for (s32 i = 0; i < mode_slots(); i++) {
        if (!mode_inPlay(i) || mode_record->slots[i].team == TEAM_NEVER_PICKED) continue;
        // Visibility holds two bits per other slot, one in each half of the word; this reads the
        // upper one, which the scoring treats as in view.
        if (!(sa->visibility & (1u << (16 + i)))) continue;
        // Without both characters the distance counts as far, which clamps to g and scores 0. Such
        // a slot can still win if nothing scores higher.
        float f = (float)MODE_NO_DISTANCE;
        if (characters[a].classId && characters[i].classId) f = mode_distanceXZ(a, i);
        if (f < h) f = h;
        if (f > g) f = g;
        // One full sine wave over the range h to g: 0 at both ends and 2 in the middle. For 750 to
        // 3500 the best distance is 2125.
        float score = sinf(6.2831855f / (g - h) * (f - h) - 1.5707964f) + 1.0f;
        if (score > bestScore) {
            bestScore = score;
            best = i;
        }
    }
    return best;
}

// Inserts candidate j with score u before the first entry of equal or greater score.
static void mode_insertRanked(ModeSlot* s, s32 j, s32 u) {
    // The list is sorted by rising score and ended by -1. Scores after the end are stale, so only
    // ranking tells how long the list is.
    s32 at = 0;
    while (at < MODE_MAX_SLOTS && s->ranking[at] != -1 && s->scores[at] < u) at++;
    if (at >= MODE_MAX_SLOTS) return;
    // Shifts from the back so that no entry is overwritten before it is copied; in a full list the
    // last one falls off.
    for (s32 k = MODE_MAX_SLOTS - 1; k > at; k--) {
        s->ranking[k] = s->ranking[k - 1];
        s->scores[k] = s->scores[k - 1];
    }
    s->ranking[at] = (s8)j;
    s->scores[at] = u;
}

// The score of candidate j for h; false when j is not ranked.
static bool mode_scoreCandidate(s32 h, s32 j, s32 d, s32* score) {
    // The score is a distance with penalties. For example, outside MODE_TEAMS, 2000 units in
    // another band is 2500; a computer slot out of view doubles to 5000, while a human at level 4
    // drops to 375.
    const ModeSlot* sh = &mode_record->slots[h];
    const ModeSlot* sj = &mode_record->slots[j];
    bool human = j < playerCount;
    bool inView = (sh->visibility >> (16 + j)) & 1;
    bool owned = characters[j].ownerSlotPlus1 != 0;
    bool special = sj->range == 2 || sj->range == 3;
    s32 u = d + (sj->band != sh->band ? 500 : 0);
    // Outside MODE_TEAMS, a distant owned candidate or a special one out of view may be refused
    // outright; in MODE_TEAMS the same cases fall back to the plain distance.
    if (mode_record->number != MODE_TEAMS) {
        if (inView && u > 3000 && owned) return false;
        if (!inView) {
            if (!human) u *= 2;
            if (mode_record->number != MODE_CARRY && special) return false;
        }
    } else {
        if (!human && !inView) u *= 2;
        if ((inView && u > 3000 && owned) || (!inView && special)) u = d;
        if (characters[j].carrying != 0) {
            if (!human) u *= 2;
            // The more the candidate's stat holds, the more attractive it gets: with a stat of 3,
            // a score of 2000 becomes 400.
            s32 divisor = player_getStat(j, STAT_CARRIED) + 2;
            u = divisor == 0 ? 0 : u / divisor;
        }
    }
    if (human) {
        // Tested before the factor, because -1 times 0.15 would be cut to 0 and pass the test for
        // negative scores below.
        if (u == -1) return false;
        u = (s32)((float)u * mode_record->targetFactor);
    }
    // Stored scores must not be negative, since mode_scoreOf uses -1 to say that a slot is not
    // ranked.
    if (u < 0) return false;
    *score = u;
    return true;
}

// Rebuilds the ranking of one slot per call, in rotation, so with 8 slots a ranking can be up to 8
// calls old.
void mode_rankTargets() {
    if (mode_record == nullptr || mode_slots() == 0) return;
    s32 h = mode_record->rotatingSlot + 1;
    if (h >= mode_slots()) h = 0;
    mode_record->rotatingSlot = (s8)h;
    ModeSlot* sh = &mode_record->slots[h];
    // Cleared before the in-play test, so a slot out of play ends up with an empty ranking and not
    // an old one.
    for (s32 k = 0; k < MODE_MAX_SLOTS; k++) sh->ranking[k] = -1;
    if (!mode_inPlay(h)) return;
    s32 nearest = MODE_NO_DISTANCE;
    for (s32 j = 0; j < mode_slots(); j++) {
        const ModeSlot* sj = &mode_record->slots[j];
        if (j == h || sj->liveCount <= 0 || sj->team == sh->team) continue;
        s32 d = (s32)mode_distanceXZ(h, j);
        // Measured before scoring, so nearestEnemy also covers enemies that the ranking refuses.
        if (d < nearest) nearest = d;
        s32 u;
        if (mode_scoreCandidate(h, j, d, &u)) mode_insertRanked(sh, j, u);
    }
    sh->nearestEnemy = nearest;
}

// The score that j's ranking gives to c; -1 when c is not in it.
static s32 mode_scoreOf(s32 j, s32 c) {
    const ModeSlot* sj = &mode_record->slots[j];
    for (s32 k = 0; k < MODE_MAX_SLOTS && sj->ranking[k] != -1; k++)
        if (sj->ranking[k] == c) return sj->scores[k];
    return -1;
}

// Refreshes visibility and one ranking, then picks for currentSlot. It searches the other slots'
// rankings for c, so c goes for the enemy that scores c lowest after the pattern weight, not for
// the one c itself ranks first.
void mode_chooseTarget() {
    if (mode_record == nullptr) return;
    // 8 slots make 28 pairs but 16 make 120, so larger games test more pairs per call. Slot 0 is
    // passed only because a valid slot is required; the answer is not used.
    mode_updateVisibility(0, mode_slots() > 8 ? 4 : 1);
    mode_rankTargets();
    s32 c = mode_record->currentSlot;
    if (!mode_slotValid(c)) return;
    ModeSlot* sc = &mode_record->slots[c];
    if (mode_slots() < 1) {
        sc->chosen = -1;
        sc->chosenValue = MODE_NO_VALUE;
        return;
    }
    s32 winner = -1, best = 0;
    for (s32 j = 0; j < mode_slots(); j++) {
        if (j == c || mode_record->slots[j].liveCount < 1) continue;
        s32 s = mode_scoreOf(j, c);
        if (s == -1) continue;
        float w = (float)mode_record->pattern[c][j] / 255.0f;
        // Favours the present target by a fifth so that the choice does not flicker. A score of
        // 1000 with pattern 170 weighs 666, or 533 for the present target.
        if (sc->target == j) w *= 0.8f;
        s32 weight = (s32)((float)s * w);
        if (winner < 0 || weight < best) {
            winner = j;
            best = weight;
        }
    }
    sc->chosen = winner;
    // Holds a distance here, while mode_assignPass stores the winning weight in the same field.
    sc->chosenValue = winner < 0 ? MODE_NO_VALUE : (s32)mode_distanceXZ(c, winner);
}

// One pass of the assignment over the slots of the current team.
static void mode_assignPass(bool special, s32* picks) {
    // Spreads the team over its enemies: each pick already made on an enemy doubles its score for
    // the next slot. An enemy scoring 500 with two picks weighs 2000 and loses to a fresh one at
    // 1200.
    s32 team = mode_record->slots[mode_record->currentSlot].team;
    for (s32 i = 0; i < mode_slots(); i++) {
        ModeSlot* si = &mode_record->slots[i];
        bool isSpecial = si->range == 2 || si->range == 3;
        if (si->team != team || isSpecial != special) continue;
        s32 winner = -1, best = 0;
        for (s32 j = 0; j < mode_slots(); j++) {
            const ModeSlot* sj = &mode_record->slots[j];
            if (sj->liveCount <= 0 || sj->team == team) continue;
            s32 s = mode_scoreOf(j, i);
            if (s == -1) continue;
            s32 weight = picks[j] >= 31 ? 0x7FFFFFFF : s << picks[j];
            if (winner < 0 || weight < best) {
                winner = j;
                best = weight;
            }
        }
        if (winner >= 0) picks[winner]++;
        si->chosen = winner;
        si->chosenValue = winner < 0 ? MODE_NO_VALUE : best;
    }
}

void mode_assignTargets() {
    if (mode_record == nullptr || !mode_slotValid(mode_record->currentSlot)) return;
    // Shared by both passes: slots with range 2 or 3 choose first, and their picks then push the
    // rest of the team towards other enemies.
    s32 picks[MODE_MAX_SLOTS] = {};
    mode_assignPass(true, picks);
    mode_assignPass(false, picks);
}

void mode_checkRetarget(s32 slot) {
    if (!mode_slotValid(slot)) return;
    ModeSlot* s = &mode_record->slots[slot];
    Character* ch = &characters[slot];
    // Copied on every call, before the range test, so a target of -1 reaches the brain as 255.
    if (ch->brain != nullptr) ch->brain->target = (u8)s->target;
    s32 t = s->target;
    if (t < 0 || t >= MODE_MAX_SLOTS) return;
    float d = mode_distanceXZ(slot, t);
    s32 band = d > 5000.0f ? 0 : d > 2000.0f ? 1 : 2;
    // At level 4 a target 2500 units away needs a timer above 180. The timer restarts even if the
    // target is out of view; only the message depends on the visibility bit.
    if (s->reaimTimer > mode_retargetDelays[mode_level()][band]) {
        s->reaimTimer = 0;
        if (s->visibility & (1u << (16 + t)))
            msg_command(1, MSG_TARGET_CHARACTER | ch->spawnIndex, COMMAND_RETARGET, RETARGET_VALUE);
    }
    // Drawn again only while the timer is 0; in between the flag keeps its value. At level 0 draws
    // from 11 up set it, at level 4 none up to 100 does.
    if (s->reaimTimer == 0 && ch->brain != nullptr)
        ch->brain->targetFlag = (s32)(port_traced_random_float() * 100.0f) > mode_chances[mode_level()];
}

// -------------------------------------------------------------------- zones

enum : s32 {
    ZONE_NONE = -1,
    ZONE_PENDING = -2,   // not yet set this frame
    ZONE_ABOVE = 200,    // how far a slot's character may stand above the point
    ZONE_BELOW = 100,    // and below it
    ZONE_MARGIN2 = 100,  // added to the radius squared
};

// Walks the waypoint links depth first from n. Waypoints inside the radius are walked through; the
// first one beyond it on each path is noted as an exit and not followed further. The caller
// supplies a zeroed record with centre and squared radius filled in.
void mode_zoneFlood(s32 n, ModeZoneFlood* f) {
    if (n < 0 || n >= waypointCount || n >= 256) return;
    // Marked before the links are followed, so loops in the graph end. Waypoint 77 is bit 5 of
    // byte 9.
    f->visited[n >> 3] |= (u8)(1 << (n & 7));
    const Waypoint* w = &waypoints[n];
    float dx = w->x - f->x, dz = w->z - f->z, d2 = dx * dx + dz * dz;
    if (d2 > f->radius2) {
        // Exits past the eighth are ignored, but they still stop the walk.
        if (f->count < 8) {
            f->exits[f->count] = n;
            f->exitDistances[f->count] = d2;
            f->count++;
        }
        return;
    }
    for (s32 k = 0; k < WAYPOINT_LINKS; k++) {
        s32 j = w->links[k];
        if (j == WAYPOINT_NONE_INDEX || j >= 256 || (f->visited[j >> 3] & (1 << (j & 7)))) continue;
        mode_zoneFlood(j, f);
    }
}

// The slot's character stands near enough to the event point.
static bool mode_nearEventPoint(s32 i, const ModeEventPoint* e) {
    const Character* ch = &characters[i];
    float dy = ch->posY - e->y, dx = ch->posX - e->x, dz = ch->posZ - e->z;
    return dy <= (float)ZONE_ABOVE && -dy < (float)ZONE_BELOW && dx * dx + dz * dz < e->radius2 + (float)ZONE_MARGIN2;
}

// Gives each computer slot near an event point a waypoint by which to leave it. Entries from the
// last update are marked pending first, and those still pending at the end are cleared.
void mode_updateZones() {
    if (mode_record == nullptr) return;
    GameModeRecord* r = mode_record;
    for (s32 i = 0; i < MODE_MAX_SLOTS; i++)
        if (r->slots[i].zoneEntry != ZONE_NONE) r->slots[i].zoneEntry = ZONE_PENDING;
    s32 points = r->eventCount > MODE_MAX_EVENT_POINTS ? (s32)MODE_MAX_EVENT_POINTS : r->eventCount;
    for (s32 p = 0; p < points; p++) {
        const ModeEventPoint* e = &r->events[p];
        ModeZoneFlood flood = {};
        bool flooded = false;
        for (s32 i = playerCount; i < mode_slots(); i++) {
            if (i < 0 || !mode_nearEventPoint(i, e)) continue;
            // The walk is done only once a slot is near the point, and its exits then serve the
            // other slots near the same point.
            if (!flooded) {
                flood.x = e->x;
                flood.z = e->z;
                flood.radius2 = e->radius2;
                mode_zoneFlood(waypoint_findNearest(0, waypoint_bandOfHeight(e->y), e->x, e->y, e->z), &flood);
                flooded = true;
            }
            const Character* ch = &characters[i];
            s32 best = -1;
            float bestD2 = 0.0f;
            for (s32 k = 0; k < flood.count; k++) {
                const Waypoint* w = &waypoints[flood.exits[k]];
                float dx = w->x - ch->posX, dz = w->z - ch->posZ, d2 = dx * dx + dz * dz;
                // An exit counts only if it is nearer to the character than to the point: 400 from
                // the point and 300 from the character is kept.
                if (flood.exitDistances[k] <= d2) continue;  // it does not lead away from the point
                if (best < 0 || d2 < bestD2) {
                    best = flood.exits[k];
                    bestD2 = d2;
                }
            }
            if (best < 0) continue;
            ModeSlot* s = &r->slots[i];
            // Still pending means the slot had an entry before this update; the flag is set when
            // it had none, or when an earlier point has already replaced it in this pass.
            if (s->zoneEntry != ZONE_PENDING) s->flags = 1;
            s->zoneEntry = waypoints[best].id;
        }
    }
    for (s32 i = 0; i < MODE_MAX_SLOTS; i++)
        if (r->slots[i].zoneEntry == ZONE_PENDING) r->slots[i].zoneEntry = ZONE_NONE;
    r->eventCount = 0;
}

// ------------------------------------------------------------- visibility

static void mode_clearPair(s32 a, s32 b) {
    // Clears both bits of the pair, in both directions, so the two slots never disagree because of
    // an old result.
    mode_record->slots[a].visibility &= ~((1u << b) | (1u << (16 + b)));
    mode_record->slots[b].visibility &= ~((1u << a) | (1u << (16 + a)));
}

static void mode_testPair(s32 a, s32 b) {
    mode_clearPair(a, b);
    mode_testVisibility(a, b);
}

// Each human slot tests the three nearest computer slots of another team it
// has no bits for.
static void mode_testNearestToHumans() {
    s32 humans = playerCount < mode_slots() ? playerCount : mode_slots();
    for (s32 i = 0; i < humans; i++) {
        s32 chosen[3] = {-1, -1, -1};
        float dist[3] = {0, 0, 0};
        for (s32 j = humans; j < mode_slots(); j++) {
            const ModeSlot* sj = &mode_record->slots[j];
            u32 bits = mode_record->slots[i].visibility;
            if (sj->team == mode_record->slots[i].team || (bits & (1u << j)) || (bits & (1u << (16 + j)))) continue;
            float d = mode_distanceXZ(i, j);
            d *= d;
            // A quarter of the squared distance is half the distance, so an enemy aiming at this
            // human from 2000 units competes as if at 1000.
            if (sj->target == i) d *= 0.25f;
            for (s32 k = 0; k < 3; k++) {
                if (chosen[k] >= 0 && d >= dist[k]) continue;
                // Moves the farther candidates down one place, and the third falls off.
                for (s32 m = 2; m > k; m--) {
                    chosen[m] = chosen[m - 1];
                    dist[m] = dist[m - 1];
                }
                chosen[k] = j;
                dist[k] = d;
                break;
            }
        }
        // Tested after the search is complete, since mode_testPair changes the visibility bits
        // that the search reads.
        for (s32 k = 0; k < 3; k++)
            if (chosen[k] >= 0) mode_testPair(i, chosen[k]);
    }
}

// Moves the pair cursor to the next pair of slots.
static void mode_advancePair(s32 count) {
    // With 4 slots the pairs come as 0-1, 0-2, 0-3, 1-2, 1-3, 2-3 and then 0-1 again, so each pair
    // gets its turn.
    s8* c = mode_record->pairCursor;
    s32 g = c[0], h = c[1] + 1;
    if (h >= count) {
        h = g + 2;
        g = g + 1;
        if (g >= count - 1) g = 0, h = 1;
    }
    c[0] = (s8)g;
    c[1] = (s8)h;
}

// With n of 0 or less it only reads the bits of slot a; otherwise it first tests pairs near the
// humans and then n pairs from the rotation.
s32 mode_updateVisibility(s32 a, s32 n) {
    if (!mode_slotValid(a)) return 0;
    if (n > 0) {
        mode_testNearestToHumans();
        s32 count = mode_slots();
        for (s32 t = 0; t < n && count >= 2; t++) {
            // Looks for a pair worth testing, but the 64th is tested whatever it is, so the search
            // ends even when every pair would be passed over.
            for (s32 tries = 1; tries <= 64; tries++) {
                mode_advancePair(count);
                s32 g = mode_record->pairCursor[0], h = mode_record->pairCursor[1];
                // Pairs passed over lose their bits too, which makes pairs with a human eligible
                // again for mode_testNearestToHumans.
                mode_clearPair(g, h);
                bool passOver = (mode_humanSlots & ((1u << g) | (1u << h))) ||
                                characters[g].playerSetupSlot == characters[h].playerSetupSlot;
                if (!passOver || tries == 64) {
                    mode_testVisibility(g, h);
                    break;
                }
            }
        }
    }
    return (s32)mode_record->slots[a].visibility;
}

// ------------------------------------------------------ system 15 dispatch

s32 mode_command(s32 id, s32 op, MessageBlock* block) {
    // The extras are copied out before any call, because some operations, such as
    // mode_checkRetarget, send messages that refill the shared block.
    s32 e1 = msg_extra(block, 1), e2 = msg_extra(block, 2), e3 = msg_extra(block, 3);
    switch (op) {
    case 4: mode_start(); return 0;
    case 5: mode_rankTargets(); return 0;
    case 7: mode_assignTargets(); return 0;
    case 8: return 0;
    case 10: mode_resetCarried(); return 0;
    case 12: return mode_dropCarried(e1, e2);
    case 13: mode_chooseTarget(); return 0;
    case 14: mode_checkRetarget(e1); return 0;
    case 16: mode_addEventPointAt(e1, e2); return 0;
    case 17: modeObject_start(e1, e2, e3); return 0;
    case 19: case 20: case 21: case 22: {
        // The index runs over the players' objects and the extra ones as a single array.
        if (modeObjects == nullptr || e1 < 0 || e1 >= modeObject_players + modeObject_extras) return 0;
        ModeObject* o = &modeObjects[e1];
        if (op == 19) modeObject_setBranch(o, e2);
        else if (op == 20) modeObject_setLateralGoal(o, e2);
        else if (op == 21) modeObject_setOwner(o, e2);
        else modeObject_finish(o, e2);
        return 0;
    }
    case 6: mode_update(); return 0;
    case 9: return mode_steerBot(e1, e2, e3, msg_extra(block, 4), msg_extra(block, 5), msg_extra(block, 6));
    case 11: mode_updateCarried(); return 0;
    case 15: return mode_takeOver(e1, e2);
    case 18:
        if (modeObjects == nullptr || e1 < 0 || e1 >= modeObject_players + modeObject_extras) return 0;
        modeObject_track(&modeObjects[e1]);
        return 0;
    case 23: mode_clearSlotValue(e1); return 0;
    }
    return 0;
}

// Not all of these questions leave the state alone: operations 2 and 3 move a cursor, and 4 with a
// positive count runs visibility tests, so asking twice can give different answers.
s32 mode_ask(s32 id, s32 op, MessageBlock* block) {
    switch (op) {
    case 2: return mode_nextSlotRoundRobin();
    case 3: return mode_nextUnclaimedSlot();
    case 9: case 10: case 11: case 12: case 13: case 14:
        return modeObject_ask(op, msg_extra(block, 1), msg_extra(block, 2));
    case 4: return mode_updateVisibility(msg_extra(block, 1), msg_extra(block, 2));
    case 7: return mode_kindValue(msg_extra(block, 1));
    case 17: return mode_slotValue(msg_extra(block, 1));
    }
    return 0;
}

// ---- The per-slot values of system 15 and the left-outs

GAME_BSS float mode_slotValues[MODE_SLOTS];
GAME_BSS float mode_slotVelocities[MODE_SLOTS];
GAME_BSS u8 mode_slotFlags[MODE_SLOTS];
GAME_BSS s8 mode_slotTable[MODE_SLOTS];
// Read through mode_level, which limits it to 0 to 4.
GAME_BSS s8 mode_botLevel;
GAME_BSS s32 mode_word;

s32 mode_slotValue(s32) { return port_left_out("mode_slotValue"); }
void mode_clearSlotValue(s32) { port_left_out("mode_clearSlotValue"); }
s32 mode_kindValue(s32) { return port_left_out("mode_kindValue"); }
void mode_releaseItem(s32, s32) { port_left_out("mode_releaseItem"); }

GAME_BSS u8 mode_objectFlag;

// Gives the raw count, not capped at MODE_MAX_SLOTS as in mode_slots, so a caller that indexes
// slots with it must apply the limit itself.
s32 mode_playerSlotCount() { return mode_record != nullptr ? (s32)mode_record->slotCount : 0; }
