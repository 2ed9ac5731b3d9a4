// The emitters' machinery: creation of the three kinds, their per-frame
// updates (path-length and time spawning, the joint pair's phase timeline),
// their messages, kill and delete hooks, and the table rows that belong to
// the machinery itself (the keep-alive behaviours and the hook values of the
// joint-pair restarts). The pieces' own spawn rows come with their effect
// files; until then those rows are empty.
#include "game/Effects/Blood/emitter.h"

#include <cstring>

#include "game/Effects/Blood/blood.h"
#include "game/Effects/CutsceneFx/cutscenefx.h"
#include "game/Effects/CharacterFlameThrower/groundfire.h"
#include "game/Effects/Gunfire/spritefx_callbacks.h"
#include "game/Effects/Blood/head_wound.h"
#include "game/Effects/Bubbles/bubble_particles.h"
#include "game/Effects/Bubbles/bubbles.h"
#include "game/Effects/SharedHooks/shared_hooks.h"
#include "game/Effects/Surface/surface.h"
#include "game/Effects/Swoosh/swoosh.h"
#include "game/characters/character.h"
#include "game/core/math_random.h"
#include "game/objects/fxpresets.h"
#include "game/core/geometry.h"
#include "game/flow/cutscene_state.h"
#include "game/levels/level_callbacks.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/player/player_record.h"
#include "game/sound/sound_effects.h"
#include "port_calltrace.h"
#include "port_fpu.h"

// Creates three kinds of emitter objects, runs them each frame and ends them. Creation copies a
// parameter record into the object. The update finds the followed point, turns elapsed time and
// distance into an accumulator of pending pieces, and hands whole pieces to a spawn function that
// a small index picks from a table. The accumulator and the last point carry over between frames,
// so fractions of a piece add up. Lifetimes, keep hooks and messages end an emitter. The creator's
// own data lies behind the object's fixed part and must be filled before a hook reads it.
enum : u32 {
    CHARACTER_CLASS_GONE = 0,
    CHARACTER_CLASS_DYING = 8,
    CHARACTER_CULLED_EVERYWHERE = 15,  // low four bits of hiddenInViews
    EMITTER_SOUND_WATER = 853,         // the looping sound of behaviour 0
    EMITTER_SOUND_VOLUME = 32000,
    EMITTER_SOUND_PAN = 64,
    EMITTER_CLASS_RESTARTS = 5,        // the class that message 17 addresses
    JOINT_PAIR_CLASS_FOLLOW = 1,
    JOINT_PAIR_CLASS_STREAMS = 2,
};

// ---- Rows of the machinery ----

static void emitter_spawnNothing(ObjectHeader*, float, float, float, float, float, float) {}

// The owner sets the keep-alive byte every frame; the byte is read and
// cleared, so the emitter dies on the first frame the owner did not set it.
static s32 emitter_takeKeepAlive(u8* extra) {
    // The creator must have asked for enough extra bytes to hold this record, because it lies past
    // the emitter's fixed part.
    EmitterOwnerBytes* b = (EmitterOwnerBytes*)extra;
    s32 kept = b->keepAlive;
    b->keepAlive = 0;
    return kept;
}

// Behaviour 0 also keeps a looping sound while player 0's second state word
// has bit 0 set.
static s32 emitter_keepWithSound(ObjectHeader* inst) {
    Emitter* e = (Emitter*)inst;
    EmitterOwnerBytes* b = (EmitterOwnerBytes*)e->extra;
    if (player_get(0)->cameraFlags[0] & 1) {
        // A handle of 0 means that no sound is playing. Without this test a new sound would start
        // on every frame while the bit stays set.
        if (b->sound == 0)
            b->sound = (u16)sound_play(EMITTER_SOUND_WATER, EMITTER_SOUND_VOLUME, EMITTER_SOUND_PAN, 0, 0);
    } else if (b->sound != 0) {
        sound_stop(b->sound);
        b->sound = 0;
    }
    // The keep-alive answer is taken last, so the sound step still runs on the frame that ends the
    // emitter.
    return emitter_takeKeepAlive(e->extra);
}

// Behaviour 1 is the keep-alive test alone. It clears no flag other than the byte the owner must
// set again before the next test.
static s32 emitter_clearLinkFlag(ObjectHeader* inst) { return emitter_takeKeepAlive(((Emitter*)inst)->extra); }

// The tracker's extra bytes begin with a pointer to a word of its owner. The emitter lives while
// that word is nonzero, and a null pointer ends it as well. The pointer is copied out with memcpy
// because the extra bytes are a plain byte array.
static s32 emitter_trackerKeep(ObjectHeader* inst) {
    TrackingEmitter* e = (TrackingEmitter*)inst;
    const u32* word;
    memcpy(&word, e->extra, sizeof(word));
    return word != nullptr && *word != 0;
}

// The comma form writes the value and then returns 1, which lets the phase go on. A restart hook
// that returned 0 would end the emitter.
static s32 jointpair_restartUnit(JointPairEmitter* e) { return e->hookValue = 1.0f, 1; }
// Clears a counter's worth of extra bytes at the start of a phase. The creator must have reserved
// at least four, since the emitter's fixed size includes none; the next hook needs two.
static s32 jointpair_restartClearWord(JointPairEmitter* e) { return memset(e->extra, 0, 4), 1; }
static s32 jointpair_restartClearHalf(JointPairEmitter* e) { return memset(e->extra, 0, 2), 1; }
// Draws a new hookValue between 0.58 and 0.63 for each phase, so the pieces of one phase share a
// value while phases differ from each other.
static s32 jointpair_restartWide(JointPairEmitter* e) {
    return e->hookValue = 0.58f + math_randomUnit() * (0.63f - 0.58f), 1;
}

// The blood file's "power" tuning value.
static float jointpair_ratePower(JointPairEmitter*) { return blood_getPower(); }

// Rows 6 and 8 to 10 are the blood drips and sprays.
EmitterSpawnFn EmitterSpawnTable[EMITTER_SPAWN_ROWS] = {
    emitter_spawnNothing, /* 1 */ swoosh_sparkSpawn, nullptr, /* 3 */ surface_spawnRisingBubble,
    nullptr,              /* 5 */ groundfire_spark, blood_dripSpawn, /* 7 */ bubbles_spawnTrail,
    blood_spraySpawn,     blood_neckDripSpawn, blood_playerDripSpawn, nullptr};
// A keep function returns 0 to end its emitter. An index past the last row is treated as no
// behaviour, so it keeps the emitter.
EmitterKeepFn EmitterBehaviourTable[EMITTER_BEHAVIOUR_ROWS] = {emitter_keepWithSound, emitter_clearLinkFlag,
                                                                /* 2 */ groundfire_sparksAlive};
// Kill and delete rows are called without a null test, so every row must hold a function. Row 0
// also serves class numbers that are out of range.
EmitterEndFn EmitterKillTable[EMITTER_CLASS_ROWS] = {
    emitter_killDefault, emitter_killDefault, /* 2 */ emitter_killLinked, /* 3 */ groundfire_sparksKill, emitter_killDefault,
    emitter_killDefault, emitter_killDefault, emitter_killDefault, emitter_killDefault, emitter_killDefault};
EmitterEndFn EmitterDeleteTable[EMITTER_CLASS_ROWS] = {
    emitter_deleteDefault, emitter_deleteDefault, /* 2 */ emitter_deleteLinked, /* 3 */ groundfire_sparksDelete,
    emitter_deleteDefault, emitter_deleteDefault, emitter_deleteDefault, emitter_deleteDefault,
    emitter_deleteDefault, emitter_deleteDefault};
// Row 5: the tracked blood spray; row 6: the cutscene tracker's sprites.
EmitterSpawnFn TrackerSpawnTable[TRACKER_SPAWN_ROWS] = {emitter_spawnNothing, blood_trailParticle, bubble_emitterHook, nullptr,
                                                        /* 4 */ fx_trackerSparkle,
                                                        blood_trackerSprayParticle, /* 6 */ particlehook_spawnScaledSprite};
EmitterKeepFn TrackerBehaviourTable[TRACKER_BEHAVIOUR_ROWS] = {emitter_trackerKeep};
JointPairRestartFn JointPairRestartTable[JOINT_PAIR_RESTART_ROWS] = {
    jointpair_restartUnit, nullptr, jointpair_restartClearWord, /* 3 */ emitter41_initHook,
    jointpair_restartClearHalf, jointpair_restartWide, /* 6 */ charShock_initSpawn};
// Rows 1, 5 and 6: the cutscene streams and the neck streams of the head wounds.
// Row 0, the liquid surface's stream, spawns the head-joint bubbles of row 2.
JointPairSpawnFn JointPairSpawnTable[JOINT_PAIR_SPAWN_ROWS] = {
    /* 0 */ bubbles_spawnFromJoint, blood_streamParticle, /* 2 */ bubbles_spawnFromJoint, /* 3 */ emitter41_spawnHook,
    /* 4 */ fx_jointSparkle, blood_jointPairDrop, altblood_jointPairDrop, /* 7 */ charShock_spawnArc};
// A rate function's result goes into hookValue, not into the spawn rate, which stays the one from
// the parameters. It runs on each spawning frame and so overrides what a restart hook stored.
JointPairRateFn JointPairRateTable[JOINT_PAIR_RATE_ROWS] = {jointpair_ratePower, nullptr, bubbles_waveRate,
                                                            /* 3 */ fx_jointRateGrow};
// The single row is null, so a joint pair whose index is 0 is kept just like one whose index is
// -1.
EmitterKeepFn JointPairBehaviourTable[JOINT_PAIR_BEHAVIOUR_ROWS] = {};
EmitterEndFn JointPairKillTable[JOINT_PAIR_CLASS_ROWS] = {
    emitter_killJointPairDefault, emitter_killJointPairDefault, emitter_killJointPairDefault,
    emitter_killJointPairDefault, emitter_killJointPairDefault, emitter_killJointPairDefault};
EmitterEndFn JointPairDeleteTable[JOINT_PAIR_CLASS_ROWS] = {
    emitter_deleteJointPairDefault, emitter_deleteJointPairDefault, emitter_deleteJointPairDefault,
    emitter_deleteJointPairDefault, emitter_deleteJointPairDefault, emitter_deleteJointPairDefault};

// ---- Shared steps ----

static bool emitter_characterGone(const Character* ch, u8 id) { return ch->classId == CHARACTER_CLASS_GONE || ch->id != id; }
// The joints count as present when the matrix array exists and at least one of the four view bits
// is clear. A value of 15 means hidden in all four views, while 7 still passes.
static bool emitter_jointsVisible(const Character* ch) {
    return ch->joints != nullptr && (ch->hiddenInViews & CHARACTER_CULLED_EVERYWHERE) != CHARACTER_CULLED_EVERYWHERE;
}
// The array pointer is not tested here, so callers must have passed emitter_jointsVisible first.
static const FloatMatrix* emitter_jointMatrix(const Character* ch, s32 joint) {
    return (const FloatMatrix*)ch->joints + joint;
}

// Adds the pieces earned by this frame's time and path and spawns them
// spread along the path, each inside the cube of half edge `size`; the
// accumulator is capped so that a frame spawns at most 6 pieces.
static void emitter_spawnAlongPath(ObjectHeader* inst, EmitterSpawnFn row, const Vec3f* current, const Vec3f* previous,
                                   float size, float rate, float inverseDoubleSize, float* accumulator, bool drain) {
    // The vector points backwards, from this frame's point to the last one. A fraction of 0 below
    // is therefore the present point and 1 is the previous one.
    Vec3f d = {previous->x - current->x, previous->y - current->y, previous->z - current->z};
    float distance = vec_length(&d);
    // At rest the rate counts time alone, and movement adds one more share for each cube width
    // covered. With size 10 the factor is 0.05, so a move of 40 gives 1 + 2, three times the
    // resting rate.
    float acc = *accumulator + (1.0f + distance * inverseDoubleSize) * game_frameTime * rate;
    // The cap of 7 goes with the strict comparison below: 7, 6, 5, 4, 3 and 2 each spawn a piece,
    // and 1 stays pending. After a long frame or a jump the excess is dropped instead of being
    // spawned later.
    if (acc > (float)EMITTER_MAX_ACCUMULATOR) acc = (float)EMITTER_MAX_ACCUMULATOR;
    while (acc > 1.0f) {
        // Draining uses up the accumulator without spawning or drawing random numbers, so no
        // backlog bursts out when the cutscene ends.
        if (!drain) {
            float t = math_randomUnit();
            if (row != nullptr) {
                // The three cube draws sit in their own statements because C++ does not fix the
                // order in which arguments are evaluated. Moving them into the call could change
                // which draw goes to which axis.
                float rx = math_randomUnit();
                float ry = math_randomUnit();
                float rz = math_randomUnit();
                // A draw of 0 puts the piece at +size from the path point and a draw of 1 at
                // -size. The last three arguments are the backward displacement of the whole
                // frame, not a velocity.
                row(inst, current->x + d.x * t + size - 2.0f * size * rx, current->y + d.y * t + size - 2.0f * size * ry,
                    current->z + d.z * t + size - 2.0f * size * rz, d.x, d.y, d.z);
            }
        }
        acc -= 1.0f;
    }
    *accumulator = acc;
}

// The id is the first byte in memory of the tag field, so the result depends on byte order if the
// field is wider than a byte.
static u8 emitter_aboutId(const ObjectAboutData* about) { return *(const u8*)&about->tag; }
// Either the pointer or the id is enough for a match.
static bool emitter_aboutMatches(const ObjectAboutData* about, const void* record, u8 id) {
    return about->record == record || emitter_aboutId(about) == id;
}

// ---- Kind 40 ----

Emitter* emitter_create(const EmitterParams* params, s32 extraBytes, s32 ownerTag, s32 list) {
    // The extra bytes are reserved here but not written. The creator fills them after the return
    // and must allow for null.
    Emitter* e = (Emitter*)object_create(EMITTER_KIND, list, EMITTER_SIZE + extraBytes, 1, ownerTag, 1);
    if (e == nullptr) return nullptr;
    e->p = *params;
    if (e->p.flags & EMITTER_AT_JOINT) {
        const Character* ch = (const Character*)e->p.followed;
        // The id is compared as well as the class, because a character record can be taken over by
        // another character while the pointer stays the same.
        if (ch->classId == CHARACTER_CLASS_GONE || ch->id != e->p.followedId) {
            object_kill(&e->head);
            return nullptr;
        }
        // Storing the joint's position now lets the first update measure a real path from the
        // moment of creation. With no joints to read, the first update must not use lastPosition,
        // which has not been set.
        if (emitter_jointsVisible(ch))
            mtx_localToWorld(&e->p.offset, &e->lastPosition, emitter_jointMatrix(ch, e->p.joint));
        else
            e->p.flags |= EMITTER_NO_PREVIOUS;
    } else {
        // Outside joint mode there is no earlier point yet. The wait for a draw affects matrix
        // mode alone, since record mode returns its position before that flag is tested.
        e->p.flags |= EMITTER_NO_PREVIOUS | EMITTER_WAIT_DRAW;
    }
    e->accumulator = 0.0f;
    // The size must be nonzero, because this reciprocal scales the distance in every update.
    e->inverseDoubleSize = 1.0f / (e->p.size + e->p.size);
    return e;
}

// The followed point this frame; false when there is none (the emitter may
// have been killed).
static bool emitter_currentPosition(Emitter* e, Vec3f* current) {
    // Record mode wins if both mode bits are set. It reads three floats at the offset of posX in
    // Character, so another type of record must keep its position at that same offset.
    if (e->p.flags & EMITTER_AT_RECORD) {
        memcpy(current, (const u8*)e->p.followed + offsetof(Character, posX), sizeof(Vec3f));
        return true;
    }
    if (e->p.flags & EMITTER_AT_JOINT) {
        const Character* ch = (const Character*)e->p.followed;
        // This test is stricter than the one at creation: a character in the dying class also ends
        // the emitter.
        if (ch->classId == CHARACTER_CLASS_GONE || ch->classId == CHARACTER_CLASS_DYING || ch->id != e->p.followedId) {
            object_kill(&e->head);
            return false;
        }
        if (!emitter_jointsVisible(ch)) {
            // The joint may have moved far while it was hidden. Forgetting the last point keeps
            // pieces from being spread over that gap when it shows again.
            e->p.flags |= EMITTER_NO_PREVIOUS;
            return false;
        }
        mtx_localToWorld(&e->p.offset, current, emitter_jointMatrix(ch, e->p.joint));
        return true;
    }
    if (e->p.flags & EMITTER_WAIT_DRAW) return false;
    // The two matrices take turns by frame parity, so the owner has to keep both of them valid
    // while the emitter lives.
    mtx_localToWorld(&e->p.offset, current, game_frameParity ? e->p.matrixOdd : e->p.matrixEven);
    return true;
}

// Finds the point, spawns, stores the point, and only then tests the end conditions, so an
// expiring emitter still spawns on its last frame. While there is no point the lifetime goes on
// counting, but the early return puts off the expiry and the keep hook to a later frame.
void emitter_update(ObjectHeader* inst, ObjectHeader*) {
    Emitter* e = (Emitter*)inst;
    bool expired = false;
    if (e->p.flags & EMITTER_TIMED) {
        e->p.lifetime = (s16)(e->p.lifetime - (s32)game_frameTicks);
        // The test is strict: a lifetime of 2 with 2 ticks a frame reaches 0 and lives on, then
        // reaches -2 and expires.
        expired = e->p.lifetime < 0;
    }
    Vec3f current;
    if (!emitter_currentPosition(e, &current)) return;
    // Using the current point as the previous one makes the distance zero, which leaves the time
    // share alone.
    const Vec3f* previous = (e->p.flags & EMITTER_NO_PREVIOUS) ? &current : &e->lastPosition;
    bool drain = (e->p.flags & EMITTER_CUTSCENE_DRAIN) && cutscene_running;
    EmitterSpawnFn row = e->p.spawnKind < EMITTER_SPAWN_ROWS ? EmitterSpawnTable[e->p.spawnKind] : nullptr;
    emitter_spawnAlongPath(inst, row, &current, previous, e->p.size, e->p.rate, e->inverseDoubleSize, &e->accumulator,
                           drain);
    e->lastPosition = current;
    e->p.flags &= (u8)~EMITTER_NO_PREVIOUS;
    if (expired) return object_kill(inst);
    if (e->p.behaviour != -1) {
        // The cast turns negative indices other than -1 into large ones, such as -2 into 254, so
        // they fail the range test instead of reading before the table.
        EmitterKeepFn keep =
            (u8)e->p.behaviour < EMITTER_BEHAVIOUR_ROWS ? EmitterBehaviourTable[(u8)e->p.behaviour] : nullptr;
        if (keep != nullptr && keep(inst) == 0) object_kill(inst);
    }
}

// Adds no drawing commands. The draw pass is used only as the signal that a matrix emitter may
// begin.
DisplayListCommand* emitter_draw(DisplayListCommand* gfx, ObjectHeader* inst, s32) {
    ((Emitter*)inst)->p.flags &= (u8)~EMITTER_WAIT_DRAW;
    return gfx;
}

void emitter_onMessage(ObjectHeader* inst, void* data, s32 message) {
    Emitter* e = (Emitter*)inst;
    const ObjectAboutData* about = (const ObjectAboutData*)data;
    switch (message) {
    case OBJECT_MSG_RECORD_GONE:
    case EMITTER_MSG_CHARACTER_DIED:
        if (emitter_aboutMatches(about, e->p.followed, e->p.followedId)) object_kill(inst);
        break;
    case EMITTER_MSG_CLASS5_RESTART:
        // Emitters of other classes ignore this message even when it names their character.
        if (e->p.emitterClass == EMITTER_CLASS_RESTARTS && emitter_aboutMatches(about, e->p.followed, e->p.followedId))
            object_kill(inst);
        break;
    case EMITTER_MSG_REPLACE:
        // Here the pointer alone decides. An equal id on another record does not end the emitter.
        if (about->record == e->p.followed) object_kill(inst);
        break;
    case OBJECT_MSG_SWAP_REFERENCES:
        // The pointer and the id must change together, since later updates and messages compare
        // both.
        object_swapReference(&e->p.followed, &e->p.followedId, (const ObjectSwapData*)data);
        break;
    default: break;
    }
}

void emitter_killDefault(ObjectHeader* inst) { object_killDefault(inst); }
void emitter_deleteDefault(ObjectHeader* inst) { object_free(inst); }
void emitter_killJointPairDefault(ObjectHeader* inst) { object_killDefault(inst); }
void emitter_deleteJointPairDefault(ObjectHeader* inst) { object_free(inst); }

// An unknown class falls back to row 0 instead of reading past the table.
static u32 emitter_classRow(u32 c, u32 rows) { return c < rows ? c : 0; }

void emitter_kill(ObjectHeader* inst) {
    EmitterKillTable[emitter_classRow(((Emitter*)inst)->p.emitterClass, EMITTER_CLASS_ROWS)](inst);
}

void emitter_delete(ObjectHeader* inst) {
    EmitterDeleteTable[emitter_classRow(((Emitter*)inst)->p.emitterClass, EMITTER_CLASS_ROWS)](inst);
}

// ---- Kind 42 ----

TrackingEmitter* emitter_createTracker(TrackingEmitterParams* params, s32 extraBytes, s32 ownerTag, s32 list) {
    // The flag is set in the caller's own record before it is copied, so the caller sees its
    // parameters changed.
    params->flags |= TRACKER_FIRST_FRAME;
    TrackingEmitter* e =
        (TrackingEmitter*)object_create(EMITTER_KIND_TRACKER, list, TRACKING_EMITTER_SIZE + extraBytes, 1, ownerTag, 1);
    if (e == nullptr) return nullptr;
    e->p = *params;
    e->lastPosition = {*params->pointerX, *params->pointerY, *params->pointerZ};
    e->accumulator = 0.0f;
    e->inverseDoubleSize = 1.0f / (2.0f * e->p.size);
    return e;
}

void emitter_updateTracker(ObjectHeader* inst, ObjectHeader*) {
    TrackingEmitter* e = (TrackingEmitter*)inst;
    // The floats are read before the keep hook runs, so they must still be readable on the frame
    // in which the owner's word ends the emitter.
    Vec3f current = {*e->p.pointerX, *e->p.pointerY, *e->p.pointerZ};
    if ((e->p.flags & TRACKER_RUN_BEHAVIOUR) && e->p.behaviour != -1) {
        EmitterKeepFn keep =
            (u8)e->p.behaviour < TRACKER_BEHAVIOUR_ROWS ? TrackerBehaviourTable[(u8)e->p.behaviour] : nullptr;
        // Unlike kind 40, a tracker asks its keep hook before spawning, so nothing is spawned on
        // the frame it ends this way.
        if (keep != nullptr && keep(inst) == 0) return object_kill(inst);
    }
    // The first update only records the point. Spawning, and with it the count of elapsed time,
    // begins on the second.
    if (e->p.flags & TRACKER_FIRST_FRAME) {
        e->p.flags &= (u8)~TRACKER_FIRST_FRAME;
    } else {
        EmitterSpawnFn row = e->p.spawnKind < TRACKER_SPAWN_ROWS ? TrackerSpawnTable[e->p.spawnKind] : nullptr;
        emitter_spawnAlongPath(inst, row, &current, &e->lastPosition, e->p.size, e->p.rate, e->inverseDoubleSize,
                               &e->accumulator, false);
    }
    e->lastPosition = current;
    if (e->p.flags & TRACKER_TIMED) {
        e->p.lifetime = (s16)(e->p.lifetime - (s32)game_frameTicks);
        if (e->p.lifetime < 0) object_kill(inst);
    }
}

// Message class 1: a record pointer and its id byte begin the extra bytes.
void emitter_onMessageTracker(ObjectHeader* inst, void* data, s32 message) {
    TrackingEmitter* e = (TrackingEmitter*)inst;
    if (e->p.messageClass != 1) return;
    void* record;
    memcpy(&record, e->extra, sizeof(record));
    // The id byte directly follows the stored pointer, so a creator that uses this message class
    // must reserve at least a pointer and one byte.
    u8* id = (u8*)e + TRACKING_EMITTER_SIZE + sizeof(void*);
    if (message == OBJECT_MSG_RECORD_GONE) {
        if (emitter_aboutMatches((const ObjectAboutData*)data, record, *id)) object_kill(inst);
    } else if (message == OBJECT_MSG_SWAP_REFERENCES) {
        object_swapReference(&record, id, (const ObjectSwapData*)data);
        // The swap worked on a local copy of the pointer, so the result has to be written back;
        // the id was changed in place.
        memcpy(e->extra, &record, sizeof(record));
    }
}

// ---- Kind 41 ----

JointPairEmitter* emitter_createJointPair(const void* params, s32 extraBytes) {
    JointPairEmitter* e = (JointPairEmitter*)object_create(EMITTER_KIND_JOINT_PAIR, 0,
                                                           JOINT_PAIR_EMITTER_SIZE + extraBytes, 1, OBJECT_NO_OWNER, 1);
    if (e == nullptr) return nullptr;
    memcpy(&e->p, params, sizeof(JointPairParams));
    e->state = JOINT_PAIR_FOLLOWING;
    e->word20 = 0;
    // Starting at the end of a pause makes the first update with visible joints and a nonzero tick
    // count open a spawning phase at once.
    e->phaseTimer = (s16)-e->p.pause;
    e->accumulator = e->hookValue = e->timeCarry = 0.0f;
    return e;
}

static void jointpair_carry(JointPairEmitter* e, const FloatMatrix* m, Vec3f* a, Vec3f* b) {
    const Vec3f* points[2] = {&e->p.pointA, &e->p.pointB};
    Vec3f* outs[2] = {a, b};
    mtx_localToWorldMany(points, outs, m, 2);
}

static Vec3f jointpair_scaled(const Vec3f* to, const Vec3f* from, float k) {
    return {(to->x - from->x) * k, (to->y - from->y) * k, (to->z - from->z) * k};
}

// The spawning frame: the pieces are spread over the path from the points
// reached last frame to the points now, each with its time offset.
static void jointpair_spawn(JointPairEmitter* e, const FloatMatrix* m) {
    // The accumulator is above 1 here, so the division is sound. With 2.5 pending each step is 0.4
    // of the path: two pieces are spawned, the points advance 0.8 of the way, and 0.5 stays
    // pending.
    float k = 1.0f / e->accumulator;
    float t = game_frameTime + e->timeCarry;
    float tStep = k * t;
    Vec3f newA, newB;
    jointpair_carry(e, m, &newA, &newB);
    Vec3f velocityA = jointpair_scaled(&newA, &e->currentA, game_frameTimeInverse);
    Vec3f velocityB = jointpair_scaled(&newB, &e->currentB, game_frameTimeInverse);
    Vec3f stepA = jointpair_scaled(&newA, &e->currentA, k);
    Vec3f stepB = jointpair_scaled(&newB, &e->currentB, k);
    JointPairSpawnFn row =
        (u8)e->p.spawnHook < JOINT_PAIR_SPAWN_ROWS ? JointPairSpawnTable[(u8)e->p.spawnHook] : nullptr;
    do {
        // A piece is spawned before the points advance, so the first one starts at the oldest
        // point and has the largest time offset.
        if (e->p.spawnHook != -1 && row != nullptr) row(&e->currentA, &e->currentB, &velocityA, &velocityB, e, t);
        e->accumulator -= 1.0f;
        e->currentA = {e->currentA.x + stepA.x, e->currentA.y + stepA.y, e->currentA.z + stepA.z};
        e->currentB = {e->currentB.x + stepB.x, e->currentB.y + stepB.y, e->currentB.z + stepB.z};
        t -= tStep;
    } while (e->accumulator > 1.0f);
    // The time that belongs to the unspawned fraction is kept, matching the part of the path the
    // points have not yet covered.
    e->timeCarry = t;
}

// The phase work of a following emitter whose character is present; true
// when the emitter is to end.
static bool jointpair_phase(JointPairEmitter* e, const Character* ch) {
    // With no visible joints the phase timer stands still, while the lifetime in the caller goes
    // on running.
    if (!emitter_jointsVisible(ch)) return false;
    const FloatMatrix* m = emitter_jointMatrix(ch, e->p.joint);
    e->phaseTimer = (s16)(e->phaseTimer - (s32)game_frameTicks);
    // With period 40, pause 16 and 2 ticks a frame, the timer spawns from 40 down to 2, rests from
    // 0 to -16, and restarts when it would reach -18.
    if (e->phaseTimer < -e->p.pause) {
        e->phaseTimer = e->p.period;
        // The points are set afresh at each restart, so the movement during the pause does not
        // become part of the new path.
        jointpair_carry(e, m, &e->currentA, &e->currentB);
        if (e->p.restartHook != -1) {
            JointPairRestartFn restart = (u8)e->p.restartHook < JOINT_PAIR_RESTART_ROWS
                                             ? JointPairRestartTable[(u8)e->p.restartHook]
                                             : nullptr;
            if (restart != nullptr && restart(e) == 0) {
                e->phaseTimer = -1;
                return true;
            }
        }
    }
    if (e->phaseTimer > 0) {
        if (e->p.rateHook != -1) {
            JointPairRateFn rate =
                (u8)e->p.rateHook < JOINT_PAIR_RATE_ROWS ? JointPairRateTable[(u8)e->p.rateHook] : nullptr;
            if (rate != nullptr) e->hookValue = rate(e);
        }
        e->accumulator += game_frameTime * e->p.rate;
        if (e->accumulator > 1.0f) jointpair_spawn(e, m);
    }
    return false;
}

void emitter_updateJointPair(ObjectHeader* inst, ObjectHeader*) {
    JointPairEmitter* e = (JointPairEmitter*)inst;
    const Character* ch = e->p.character;
    bool following = e->state & JOINT_PAIR_FOLLOWING;
    bool ending = false;
    if (emitter_characterGone(ch, e->p.followedId)) {
        // An emitter that no longer follows dies at once when its character goes. One that still
        // follows passes through the behaviour and lifetime steps below before it ends.
        if (!following) return object_kill(inst);
        ending = true;
    } else if (!following) {
        return;  // dormant until the character goes
    } else {
        ending = jointpair_phase(e, ch);
    }
    if (e->p.behaviourHook != -1) {
        EmitterKeepFn keep = (u8)e->p.behaviourHook < JOINT_PAIR_BEHAVIOUR_ROWS
                                 ? JointPairBehaviourTable[(u8)e->p.behaviourHook]
                                 : nullptr;
        if (keep != nullptr && keep(inst) == 0) {
            if (e->p.flags & JOINT_PAIR_TIMED) e->p.lifetime = (s16)(e->p.lifetime - (s32)game_frameTicks);
            return object_kill(inst);
        }
    }
    if (e->p.flags & JOINT_PAIR_TIMED) {
        e->p.lifetime = (s16)(e->p.lifetime - (s32)game_frameTicks);
        if (e->p.lifetime < 0) return object_kill(inst);
    }
    if (ending) object_kill(inst);
}

void emitter_onMessageJointPair(ObjectHeader* inst, void* data, s32 message) {
    JointPairEmitter* e = (JointPairEmitter*)inst;
    // The swap comes before the match test because it changes references instead of addressing the
    // emitter's character.
    if (message == OBJECT_MSG_SWAP_REFERENCES) {
        void* followed = e->p.character;
        object_swapReference(&followed, &e->p.followedId, (const ObjectSwapData*)data);
        e->p.character = (Character*)followed;
        return;
    }
    const ObjectAboutData* about = (const ObjectAboutData*)data;
    bool match = emitter_aboutMatches(about, e->p.character, e->p.followedId);
    if (!match) return;
    switch (e->p.jointPairClass) {
    case JOINT_PAIR_CLASS_FOLLOW:
        if (message == OBJECT_MSG_RECORD_GONE) object_kill(inst);
        // Clearing the bit stops the spawning but leaves the object alive. The update then does
        // nothing until the character record is gone or taken over.
        if (message == EMITTER_MSG_CHARACTER_DIED) e->state &= ~JOINT_PAIR_FOLLOWING;
        break;
    case JOINT_PAIR_CLASS_STREAMS:
        if (message == OBJECT_MSG_RECORD_GONE || message == EMITTER_MSG_JOINT_STREAMS) object_kill(inst);
        break;
    default:
        if (message == OBJECT_MSG_RECORD_GONE) object_kill(inst);
        break;
    }
}

// Both the kill and the delete hook call this. Zeroing the handle keeps the second call from
// stopping a sound that may by then be someone else's.
static void jointpair_stopSound(JointPairEmitter* e) {
    if (e->p.sound == 0) return;
    sound_stop(e->p.sound);
    e->p.sound = 0;
}

void emitter_killJointPair(ObjectHeader* inst) {
    JointPairEmitter* e = (JointPairEmitter*)inst;
    jointpair_stopSound(e);
    JointPairKillTable[emitter_classRow(e->p.jointPairClass, JOINT_PAIR_CLASS_ROWS)](inst);
}

void emitter_deleteJointPair(ObjectHeader* inst) {
    JointPairEmitter* e = (JointPairEmitter*)inst;
    jointpair_stopSound(e);
    JointPairDeleteTable[emitter_classRow(e->p.jointPairClass, JOINT_PAIR_CLASS_ROWS)](inst);
}
