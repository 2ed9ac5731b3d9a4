// The gunfire and sweep tasks, and task kind 37's kill and delete.
#include "game/Effects/Gunfire/gunfire.h"

#include <cstring>

#include "game/characters/character.h"
#include "game/core/math_random.h"
#include "game/core/math_trig.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/objects/weapons/shot.h"
#include "game/particles/pad.h"
#include "game/player/player_record.h"
#include "game/player/view_shake.h"
#include "port_calltrace.h"

// Runs two independent kinds of timed task. The gunfire task counts down frame time, fires from
// alternating hands and ends once its shooter is gone, changes animation or a cutscene runs; a
// target with a player also gets rumbles and a view shake held in the task's first attached slot.
// That slot must be emptied before the task is killed or freed, which the kill and delete handlers
// here do. The sweep task has no character: it turns elapsed time into a number of shots and
// spreads them over the frame.
enum : s32 {
    GUNFIRE_OWNER = 255,
    GUNFIRE_GONE_KIND = 255,
    GUNFIRE_RUMBLE_TIMER = 30,
    GUNFIRE_RUMBLE_LEVEL_MIN = 3,
    GUNFIRE_RUMBLE_LEVEL_RANGE = 6,  // 3..8
    SWEEP_ALPHA_MIN = 200,
    SWEEP_ALPHA_RANGE = 55,
};

static const float GUNFIRE_GAP_MIN = 4.0f;
static const float GUNFIRE_GAP_RANGE = 4.0f;
static const float SWEEP_DIRECTION_LENGTH = 5.0f;

// The target's shake: no envelope and no fade, so it runs until the task
// that holds it ends it.
static const ViewShakeHead GunfireShake = {
    VIEW_SHAKE_USE_FADE, -1, -1, 0, GUNFIRE_TASK_TIMER, 0, 0,
    {12.0f, 20.0f, 19.0f, 0.1979f, 0.2346f, 0.1586f},
    {0.5690f, 0.72f, 1.149f, 1.8866f, 1.9912f, 1.2549f},
};

static const Player* gf_player(const Character* ch) { return (const Player*)ch->player; }

// ---- Gunfire ----

void fxtask_characterKind39(Character* shooter, Character* target, s32 firstDelay, s32 animation) {
    if (shooter == nullptr) return;
    TimedTask* task = task_create(GUNFIRE_TASK_TIMER, -1, GUNFIRE_TASK_UPDATE, -1, 0, GUNFIRE_TASK_KIND,
                                  sizeof(GunfireTask), GUNFIRE_OWNER, GUNFIRE_TASK_LIST);
    if (task == nullptr) return;
    // The data is built in a zeroed local and copied into the task at the end. The rumble timer
    // starts at 0, so the first rumble comes with the first update that has elapsed ticks.
    GunfireTask g;
    memset(&g, 0, sizeof g);
    g.shooter = shooter;
    g.shooterId = shooter->id;
    g.target = target;
    g.targetId = target != nullptr ? target->id : 0;
    g.fireTimer = (float)firstDelay;
    g.animation = (u8)animation;
    // Must be set explicitly, because the zero left by memset would name view 0.
    g.rumbleView = GUNFIRE_NO_VIEW;
    if (target != nullptr && target->player != nullptr) {
        const s32 view = gf_player(target)->playerNumber;
        // The shared settings are constant, so a copy takes the player number.
        ViewShakeHead head = GunfireShake;
        head.player = (u8)view;
        task->attached[0] = player_createViewShake(&head, 0, GUNFIRE_OWNER, GUNFIRE_TASK_LIST);
        g.rumbleView = (s8)view;
    }
    memcpy(task->data, &g, sizeof g);
}

// The animation is compared by its high byte only: 0x2F03 and 0x2F10 both give 0x2F, so a change
// in the low byte does not end the gunfire. The shooter is never null here, as the task is not
// created without one.
static bool gunfire_shooterStopped(const GunfireTask* g) {
    const Character* s = g->shooter;
    return s->classId == 0 || s->kind == GUNFIRE_GONE_KIND || s->id != g->shooterId || cutscene_running ||
           (u8)((u16)s->animId >> 8) != g->animation;
}

void gunfire_updateTask(TimedTask* task) {
    GunfireTask* g = (GunfireTask*)task->data;
    if (gunfire_shooterStopped(g)) {
        task->timer = -1;
        return;
    }
    g->fireTimer -= game_frameTime;
    // A long frame fires several shots. From 1 unit left, a frame of 12 gives -11, and gaps of 6
    // bring it to -5 and then 1, so two shots are fired. Adding the gap to the remainder keeps the
    // average rate, and the gap must stay positive for the loop to end.
    while (g->fireTimer < 0.0f) {
        gunfire_muzzle(g->shooter, g->hand, task->ownerTag, task->list);
        g->hand ^= 1;
        if (g->target != nullptr && g->target->brain != nullptr) g->target->brain->shotCount++;
        g->fireTimer += GUNFIRE_GAP_MIN + GUNFIRE_GAP_RANGE * math_randomUnit();
    }
    if (g->rumbleView == GUNFIRE_NO_VIEW) return;
    g->rumbleTimer = (s16)(g->rumbleTimer - (s32)game_frameTicks);
    if (g->rumbleTimer >= 0) return;
    RumbleParams r = {};
    r.flags = 1;
    r.timer = GUNFIRE_RUMBLE_TIMER;
    r.level = (u8)(GUNFIRE_RUMBLE_LEVEL_MIN + (s32)math_randomBelow(GUNFIRE_RUMBLE_LEVEL_RANGE));
    // One bit for each player: view 2 gives the mask 4.
    r.playerMask = (u8)(1u << (g->rumbleView & 3));
    r.hook = -1;
    pad_startRumble(&r, 0, task->ownerTag, task->list);
    // The timer is set rather than added to, so any overshoot is dropped and the next rumble is a
    // full interval away.
    g->rumbleTimer = GUNFIRE_RUMBLE_INTERVAL;
}

// Message 0 names a record that is gone: the shooter's or the target's ends
// the gunfire. A task without a target matches no id for it.
void gunfire_onMessage(TimedTask* task, void* data, s32 message) {
    if (message != OBJECT_MSG_RECORD_GONE) return;
    GunfireTask* g = (GunfireTask*)task->data;
    const ObjectAboutData* about = (const ObjectAboutData*)data;
    u8 id;
    // Only the first byte in memory of the tag is compared with the stored ids.
    memcpy(&id, &about->tag, 1);
    bool named = about->record == g->shooter || id == g->shooterId;
    if (g->target != nullptr) named = named || about->record == g->target || id == g->targetId;
    if (named) object_kill((ObjectHeader*)task);
}

// ---- Task kind 37's release ----

// The held object is not a frame block: it is killed and its slot cleared,
// so that the release of the task's blocks does not hand it to the heap too.
void fxtask_releaseObject(TimedTask* task) {
    ObjectHeader* held = (ObjectHeader*)task->attached[0];
    // Clearing the slot before the kill means a second release, as when a delete follows a kill,
    // finds nothing to do.
    task->attached[0] = nullptr;
    if (held != nullptr && held->kind > OBJECT_KIND_KILLED) object_kill(held);
}

void fxtask_killWithObject(TimedTask* task) {
    fxtask_releaseObject(task);
    task_kill(task);
}

void fxtask_deleteWithObject(TimedTask* task) {
    fxtask_releaseObject(task);
    task_free(task);
}

// ---- Sweep ----

void sweep_updateTask(TimedTask* task) {
    SweepTask* s = (SweepTask*)task->data;
    const float dt = game_frameTime;
    s->accumulator += dt * s->rate;
    if (s->accumulator > 1.0f) {
        // Each accumulated unit stands for this share of the frame's time.
        const float share = dt / s->accumulator;
        // Each pass uses up one unit. With dt = 2 and the accumulator at 2.5, share is 0.8: two
        // shots go out and 0.5 is carried into the next frame. A total of exactly 1 waits.
        while (s->accumulator > 1.0f) {
            Vec3f dir;
            math_directionFromAngles(&dir, s->yaw + math_sinf(s->yawPhase) * s->yawAmplitude,
                                     s->pitch + math_sinf(s->pitchPhase) * s->pitchAmplitude,
                                     SWEEP_DIRECTION_LENGTH);
            const float halfWidth = 55.0f + 40.0f * math_randomUnit();
            const float length = 250.0f + 300.0f * math_randomUnit();
            const s32 alpha = math_randomRange(SWEEP_ALPHA_MIN, SWEEP_ALPHA_RANGE);
            // Earlier shots in the frame get a bigger head start. In that example the advances are
            // 1.2 and 0.4, so the shots are spaced out instead of leaving the muzzle together.
            const float advance = (s->accumulator - 1.0f) * share;
            shot_fire(&s->muzzle, &dir, nullptr, nullptr, s->shotSpeed, s->inverseSpeed, halfWidth, length,
                      s->maxTime, advance, 0, nullptr, alpha, nullptr, 0, 0, 0, 0, 0, 0, SHOT_NO_END_HANDLER, 0,
                      255, -1, 0, task->ownerTag, task->list);
            // The sway moves on once for each shot, so shots of the same frame differ in direction
            // and the phases rest in a frame without any.
            s->yawPhase += s->yawRate * share;
            s->pitchPhase += s->pitchRate * share;
            s->accumulator -= 1.0f;
        }
    }
    // Wrapping keeps the phases small, so that a long sweep does not lose precision in the sines.
    s->yawPhase = math_wrapRadians(s->yawPhase);
    s->pitchPhase = math_wrapRadians(s->pitchPhase);
}
