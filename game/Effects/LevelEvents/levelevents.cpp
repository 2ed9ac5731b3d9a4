// Level and character effect tasks, their message handlers and the level
// events. See levelevents.h.
#include "game/Effects/LevelEvents/levelevents.h"

#include <cmath>
#include <cstring>

#include "game/Effects/Gunfire/gunfire.h"
#include "game/Effects/FxUtil/fxutil.h"
#include "gfx/gfx_dl.h"
#include "game/objects/spritefx.h"
#include "game/Effects/VertexModel/vmodel.h"
#include "game/Effects/PipeExplode/pipeexplode.h"
#include "game/Effects/Shatter/shatter.h"
#include "game/characters/character.h"
#include "game/core/math_random.h"
#include "game/core/math_trig.h"
#include "game/core/math_vec.h"
#include "game/core/placement_geometry.h"
#include "game/core/timed_task.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/levels/arc.h"
#include "game/levels/area_spawner.h"
#include "game/levels/level_setup.h"
#include "game/levels/effect_objects.h"
#include "game/levels/placement.h"
#include "game/objects/chartasks.h"
#include "game/objects/swirl.h"
#include "game/objects/weapons/explosion.h"
#include "game/particles/lighting_state.h"
#include "game/particles/charfx.h"
#include "game/particles/charkind.h"
#include "port.h"
#include "game/particles/lighting.h"
#include "port_calltrace.h"

namespace {

enum : s32 {
    OWNER_NONE = 255,
    TASK_LIFE = 300,
    // fxtask_areaSpawner clears and fills a whole SweepTask in the child's data, so this must not
    // be less than that struct's size.
    CHILD_TASK_BYTES = 68,
    // Light groups of the level events.
    GROUP_LIGHTS_OFF_ONCE = 6,
    GROUP_EVENT_UNDO_OFF = 7,
    GROUP_EVENT_OFF = 8,
    GROUP_EVENT_ON = 11,
    LIGHTS_PLACEMENT = 25,
    SWIRL_FROM_PLACEMENT = 35,
    SWIRL_TO_PLACEMENT = 34,
    SWIRL_SET = 1,          // the 16-entry debris list of the swirls
    SWIRL_SOUND_BASE = 750,
    AMBIENT_PRIORITY_FORCED = 255,
    UPDATE_NONE = -1,       // the update byte 255
};

constexpr float SPARK_CHANCE = 0.10824f;

template <typename T>
T* dataOf(TimedTask* task) {
    // The cast is unchecked: the update row a task was created with has to match the struct asked
    // for here.
    return (T*)task->data;
}

void endTask(TimedTask* task) {
    // Nothing is freed here. The expired timer needs the countdown flag beside it, since a task
    // may have been created without one, and the callers return at once.
    task->timer = -1;
    task->flags |= TASK_FLAG_COUNTDOWN;
}

// lighting_setGroupState takes the lights' off byte.
void groupOff(s32 group) { lighting_setGroupState(group, 1); }
void groupOn(s32 group) { lighting_setGroupState(group, 0); }

Placement* placementAt(s32 index) {
    // Gives null for a level without placements and for an index equal to the count, so callers
    // must test the result.
    if (placement_records == nullptr || index < 0 || index >= placement_count) return nullptr;
    return &placement_records[index];
}

// The tasks that hold a placement take a message whose data is the placement.
void sendToPlacementTasks(s32 index, s32 message) {
    Placement* p = placementAt(index);
    // The null test does more than avoid a bad pointer: null is what the general broadcasts in
    // this file pass, so a missing placement would otherwise turn this into one of them.
    if (p != nullptr) task_broadcast(p, message);
}

// Sets the ambient colour past every priority, as the black and white
// messages of the flicker ask.
void forceAmbient(u8 level) {
    LightingLevelState* s = &lighting_state;
    s->ambient[0] = s->ambient[1] = s->ambient[2] = level;
    s->ambientLock = AMBIENT_PRIORITY_FORCED;
    s->lightsChanged = 1;
}

// A point on the ring around a placement at a byte angle, its height a
// random share of the placement's.
Vec3f ringPoint(const Placement* p, s32 angle) {
    float dx, dz;
    // The mask lets callers pass sums beyond one turn: 250 + 64 + 100 = 414 becomes 158.
    math_polarXZByte(angle & 0xFF, &dx, &dz, (float)p->sizeA);
    return {(float)p->x + dx, (float)p->y + math_randomUnit() * (float)p->sizeB, (float)p->z + dz};
}

bool takeLevelFlag(s32 index) {
    if (level_flagBlock[index] != 0) return false;
    // The byte is set before the caller does its work, so an event that then gives up is not tried
    // again while the byte stands.
    level_flagBlock[index] = 1;
    return true;
}

}  // namespace

// ---- Task updates ----

void fxtask_areaSpawner(TimedTask* task) {
    SweepSpawnerTask* d = dataOf<SweepSpawnerTask>(task);
    d->countdown -= (s32)game_frameTicks;
    // Fires below zero, not at zero: a countdown of 1 with 2 ticks gives -1 and starts a child.
    // However late the frame is, one run starts at most one.
    if (d->countdown >= 0) return;
    const s32 timer = math_randomRange(d->childTimerMin, d->childTimerRange);
    TimedTask* child = task_createSimple(timer, -1, SWEEP_TASK_UPDATE, TASK_FLAG_COUNTDOWN, 0, CHILD_TASK_BYTES,
                                         task->ownerTag, task->list);
    if (child != nullptr) {
        // The sweep's record: the copied angles lead it, the copied value is
        // the shot speed and the 12 copied bytes follow it.
        SweepTask* c = (SweepTask*)child->data;
        memset(c, 0, sizeof *c);
        const Placement* p = d->placement;
        const float ox = math_randomUnit() * d->radius;
        const float oz = math_randomUnit() * d->radius;
        // Random phases keep sweeps from the same spawner from swaying in unison.
        c->yawPhase = math_randomUnit() * MATH_TWO_PI;
        c->pitchPhase = math_randomUnit() * MATH_TWO_PI;
        const float height = d->heightBase + math_randomUnit() * d->heightRange;
        c->muzzle = {(float)p->x + ox, (float)p->y + height, (float)p->z + oz};
        // This copies 8 bytes starting at yaw, and the copy below 12 bytes starting at
        // inverseSpeed. Both run over several fields, so the member order of SweepTask must not
        // change.
        memcpy(&c->yaw, d->childAngles, sizeof d->childAngles);
        c->shotSpeed = d->childValue;
        memcpy(&c->inverseSpeed, d->childTail, sizeof d->childTail);
    }
    // Restarted even when no child could be created, so a failed start waits a whole interval. The
    // overshoot below zero is dropped.
    d->countdown = math_randomRange(d->intervalMin, d->intervalRange);
}

void fxtask_characterSparks(TimedTask* task) {
    CharTaskHead* d = dataOf<CharTaskHead>(task);
    Character* ch = d->character;
    // Has to come before any use of the pointer. The stored id is compared as well as the pointer,
    // so the task can end once its character is gone.
    if (character_isGone(ch, d->characterId)) {
        endTask(task);
        return;
    }
    if (ch->joints == nullptr) return;
    // Two separate draws, one for the body and one for the weapon point: about 20 percent of runs
    // (1 - 0.89176 squared) give at least one spark. The chance is per run and is not scaled by
    // frame time.
    if (math_randomUnit() < SPARK_CHANCE) {
        const Vec3f at = {ch->posX, ch->posY, ch->posZ};
        burst_sparkPreset69(&at, task->ownerTag, task->list);
    }
    if (math_randomUnit() < SPARK_CHANCE) {
        Vec3f at;
        weapon_sparkPoint(ch, &at);
        burst_sparkPreset69(&at, task->ownerTag, task->list);
    }
}

void fxtask_placementDebris(TimedTask* task) {
    PlacementDebrisTask* d = dataOf<PlacementDebrisTask>(task);
    const Placement* p = d->placement;
    const u8 state = p->state;
    const u8 last = d->lastState;
    // The old state is saved and replaced before the test, so the message goes out once on the
    // change to disabled and again only after the placement has left that state.
    d->lastState = state;
    if (state == PLACEMENT_DISABLED && last != PLACEMENT_DISABLED)
        task_broadcast(nullptr, PLACEMENT_DEBRIS_MSG_STARTED);
    if (state == PLACEMENT_DISABLED) return;
    // The amount per unit of frame time is 0.15 to 0.305, on average about one piece every 4.4
    // units. It does not grow while the placement is disabled.
    d->accumulator += (0.15f + 0.155f * math_randomUnit()) * game_frameTime;
    while (d->accumulator > 1.0f) {
        const s32 angle = (s32)(port_traced_random_next() & 0xFF);
        const Vec3f from = ringPoint(p, angle);
        // The added angle is 64 to 192, a quarter to three quarters of a turn, so the piece flies
        // across the ring and not to a point next to its start.
        const Vec3f to = ringPoint(p, angle + 64 + (s32)math_randomBelow(129));
        dbobj_spawnPieceToward(0.435f, &from, &to, 4, 35.0f, 35.0f, 1, task->ownerTag, task->list);
        // Taking off 1 instead of clearing keeps the fraction, and a long frame can release
        // several pieces.
        d->accumulator -= 1.0f;
    }
}

void fxtask_ambientFlicker(TimedTask* task) {
    AmbientFlickerTask* d = dataOf<AmbientFlickerTask>(task);
    math_randomTimerStep(&d->timer, &d->target, &d->level, 10.0f, 50.0f, 100.0f, 123.0f, 0.249f);
    const LightingLevelState* s = &lighting_state;
    // Green and blue are offered back at their present values, so just the red part follows the
    // flicker.
    lighting_offerAmbient((s32)d->level, s->ambient[1], s->ambient[2], 0);
}

void fxtask_characterCrackle(TimedTask* task) {
    CharacterCrackleTask* d = dataOf<CharacterCrackleTask>(task);
    Character* ch = d->character;
    if (character_isGone(ch, d->id)) {
        endTask(task);
        return;
    }
    const s32 ticks = (s32)game_frameTicks;
    // The three timers run independently and fire below zero. The new values differ in scale:
    // light from 69, sparks from 25, launch from 15, each plus its own random part.
    d->lightTimer = (s16)(d->lightTimer - ticks);
    d->sparkTimer = (s16)(d->sparkTimer - ticks);
    d->launchTimer = (s16)(d->launchTimer - ticks);
    if (d->lightTimer < 0) {
        const Vec3f at = {ch->posX, ch->posY, ch->posZ};
        const s32 timer = math_randomRange(5, 10);
        const s32 size = math_randomRange(50, 120);
        explosion_timedLight(&at, timer, size, 255, 255, 255, task->ownerTag, task->list);
        d->lightTimer = (s16)math_randomRange(69, 80);
    }
    if (d->sparkTimer < 0) {
        const s32 sparks = math_randomRange(2, 2);
        for (s32 i = 0; i < sparks; i++) {
            DbSparkColour colour = {0xD2AE, 255, 0};
            const float size = 25.0f + 20.0f * math_randomUnit();
            const s32 yaw = math_randomRange(-63, 128);
            const s32 pitch = math_randomRange(10, 20);
            // Size, yaw, pitch and alpha are drawn in separate statements, which fixes the order
            // of the random numbers.
            colour.alpha = (u8)math_randomRange(150, 60);
            // The arcs redraw their zigzag every 0 to 1 ticks, as the
            // character sparks' arcs do.
            dbobj_spawnFromCharacter(ch, yaw, pitch, -1, 40.0f, size, 4, 0, 1, &colour, task->ownerTag, task->list);
        }
        d->sparkTimer = (s16)math_randomRange(25, 140);
    }
    if (d->launchTimer < 0) {
        const s32 value = (s32)port_traced_random_next();
        // The mask gives 0 to 127, so the turn is -64 to 63, up to a quarter turn either way.
        const s32 turn = (s32)(port_traced_random_next() & 0x7F) - 64;
        dbobj_sparkFlashAtCharacter(ch, value, turn);
        d->launchTimer = (s16)math_randomRange(15, 25);
    }
}

void fxtask_swirlBetween(TimedTask* task) {
    SwirlBetweenTask* d = dataOf<SwirlBetweenTask>(task);
    // Adds 0.08 to 0.26 per unit of frame time, so a swirl starts about every 6 units on average;
    // the loop keeps the remainder as in fxtask_placementDebris.
    d->accumulator += (0.08f + 0.18f * math_randomUnit()) * game_frameTime;
    const SwirlModelSet& set = swirl_modelSets[SWIRL_SET];
    while (d->accumulator > 1.0f) {
        Vec3f from, to;
        placement_randomPoint(d->from, &from);
        placement_randomPoint(d->to, &to);
        // One index picks both the model and its height factor, so the two lists of the set must
        // stay parallel and the count above zero.
        const s32 entry = (s32)math_randomBelow(set.count);
        const float speed = 30.0f + 25.0f * math_randomUnit();
        const float height = (1.0f + math_randomUnit()) * set.factors[entry];
        const s32 sound = math_randomRange(SWIRL_SOUND_BASE, 2);
        // The speed is at least 30, so its reciprocal, passed along with it, cannot divide by
        // zero.
        swirl_spawn(&from, &to, set.models[entry], 1, speed, 1.0f / speed, height, sound, task->ownerTag, task->list);
        d->accumulator -= 1.0f;
    }
}

// ---- Task messages ----

void fxtask_onAmbientMessage(TimedTask* task, void*, s32 message) {
    switch (message) {
    case AMBIENT_MSG_BLACK:
        // Stopping the update before forcing the colour keeps the task's own later offers from
        // competing with it. The stop message does the same but leaves the ambient light as it
        // was.
        task->updateIndex = UPDATE_NONE;
        forceAmbient(0);
        break;
    case AMBIENT_MSG_RESUME: task->updateIndex = AMBIENT_RESUME_UPDATE; break;
    case AMBIENT_MSG_STOP: task->updateIndex = UPDATE_NONE; break;
    case AMBIENT_MSG_WHITE:
        task->updateIndex = UPDATE_NONE;
        forceAmbient(255);
        break;
    }
}

void fxtask_onKillMessage(TimedTask* task, void*, s32 message) {
    // The black and resume messages leave the task alive. The task must not be touched after the
    // kill.
    if (message == AMBIENT_MSG_STOP || message == AMBIENT_MSG_WHITE) object_kill((ObjectHeader*)task);
}

// ---- Level events ----

void levelfx_taskOnce(s32 ownerTag, s32 list) {
    // The flag is used up even if a placement is missing or the task cannot be created.
    if (!takeLevelFlag(LEVELFX_FLAG_TASK_ONCE)) return;
    Placement* from = placementAt(SWIRL_FROM_PLACEMENT);
    Placement* to = placementAt(SWIRL_TO_PLACEMENT);
    if (from == nullptr || to == nullptr) return;  // a level without the two placements
    // The flags are 0, without the countdown flag that the sweep children get; the task's kind
    // ties its end to fxtask_onKillMessage.
    TimedTask* task = task_createSimple(TASK_LIFE, -1, SWIRL_BETWEEN_UPDATE, 0, KILL_MESSAGE_TASK_KIND,
                                        sizeof(SwirlBetweenTask), ownerTag, list);
    if (task == nullptr) return;
    SwirlBetweenTask* d = dataOf<SwirlBetweenTask>(task);
    d->from = from;
    d->to = to;
    d->accumulator = 0.0f;
}

void levelfx_lightsOffOnce() {
    // Has its own byte in the flag block, so it does not depend on whether levelfx_taskOnce has
    // run.
    if (!takeLevelFlag(LEVELFX_FLAG_LIGHTS_ONCE)) return;
    groupOff(GROUP_LIGHTS_OFF_ONCE);
    modelfx_createLightsOffPreset();
}

// Takes no level flag, unlike the two events above, so repeated calls switch the groups and send
// both messages again.
void levelfx_lightsEvent() {
    groupOff(GROUP_EVENT_OFF);
    groupOn(GROUP_EVENT_ON);
    sendToPlacementTasks(LIGHTS_PLACEMENT, LIGHTS_PLACEMENT_MSG_ON);
    task_broadcast(nullptr, AMBIENT_MSG_RESUME);
}

void levelfx_lightsEventUndo() {
    groupOn(GROUP_EVENT_OFF);
    groupOff(GROUP_EVENT_UNDO_OFF);
    sendToPlacementTasks(LIGHTS_PLACEMENT, LIGHTS_PLACEMENT_MSG_OFF);
    // Goes to the ambient tasks, which stop updating and force the light to black; tasks of the
    // kill kind ignore this message.
    task_broadcast(nullptr, AMBIENT_MSG_BLACK);
}
