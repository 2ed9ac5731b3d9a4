// The character sparks task. See charsparks.h.
#include "game/Effects/CharSparks/charsparks.h"

#include <cstring>

#include "game/Effects/EffectAsset/fxasset.h"
#include "game/characters/character.h"
#include "game/characters/character_tint.h"
#include "game/core/math_random.h"
#include "game/core/object.h"
#include "game/core/timed_task.h"
#include "game/flow/lifecycle.h"
#include "game/levels/arc.h"
#include "game/levels/area_spawner.h"
#include "port_calltrace.h"

namespace {

// Runs a task that keeps a character tinted white and throws arcs and spark flashes off it at
// random intervals. Two accumulators turn frame time into whole spawns, so the rate does not
// depend on the frame length. Starting the task registers the handlers and takes one user of the
// effect asset, which the kill and the delete handler each give back. The stored pointer and id
// byte are checked on every update, and messages can end the task or move it to another character.
enum : s32 {
    ENDLESS_TIMER = 300,
    DEAD_KIND = 255,
    MSG_GONE = 0,
    MSG_SWAP = 45,
    // The white tint, renewed every frame.
    TINT_STRENGTH = 30,
    TINT_SPEED = 10,
    // The arcs: life 15..30 ticks, four points, regrown every 0..1 frames.
    ARC_LIFE_BASE = 15,
    ARC_POINTS = 4,
    ARC_REGEN_MIN = 0,
    ARC_REGEN_RANGE = 1,
    ARC_COLOUR = 0xD2BA,
    ARC_LEVEL = 0xFF,
    PITCH_RANGE = 101,   // pitch -63..37
    PITCH_BASE = -63,
};

const float ARC_JITTER = 129.0f;

SparksTaskData* dataOf(TimedTask* task) { return (SparksTaskData*)task->data; }

// The id is compared because the record may have been taken over by another character while the
// pointer stayed the same.
bool characterGone(const SparksTaskData* d) {
    const Character* ch = d->character;
    return ch->classId == 0 || ch->id != d->id || ch->kind == DEAD_KIND;
}

void spawnArc(TimedTask* task, Character* ch) {
    DbSparkColour colour;
    colour.colour = ARC_COLOUR;
    colour.level = ARC_LEVEL;
    // The remainder 0..125 less 126 is negative and wraps in the byte: 0 gives -126, stored as
    // 130, and 125 gives -1, stored as 255.
    colour.alpha = (u8)((s32)((port_traced_random_next() >> 1) % 126) - 126);  // 130..255
    s32 yaw = (s32)(port_traced_random_next() & 0xFF);
    s32 pitch = math_randomRange(PITCH_BASE, PITCH_RANGE - 1);
    s32 life = (s32)(port_traced_random_next() & 15) + ARC_LIFE_BASE;
    float width = 35.0f + 75.0f * math_randomUnit();
    dbobj_spawnFromCharacter(ch, yaw, pitch, life, ARC_JITTER, width, ARC_POINTS, ARC_REGEN_MIN, ARC_REGEN_RANGE,
                             &colour, task->ownerTag, task->list);
}

void launch(Character* ch) {
    s32 yaw = (s32)(port_traced_random_next() & 0xFF);
    dbobj_sparkFlashAtCharacter(ch, yaw, math_randomRange(PITCH_BASE, PITCH_RANGE - 1));
}

}  // namespace

TimedTask* charsparks_start(Character* ch, s32 duration, s32 ownerTag, s32 list) {
    if (ch == nullptr) return nullptr;
    task_updateHandlers[CHARSPARKS_UPDATE] = charsparks_update;
    task_killHandlers[CHARSPARKS_TASK_KIND] = charsparks_kill;
    task_deleteHandlers[CHARSPARKS_TASK_KIND] = charsparks_delete;
    task_messageHandlers[CHARSPARKS_TASK_KIND] = charsparks_onMessage;
    const bool endless = duration == CHARSPARKS_ENDLESS;
    // An endless task gets timer 300 with the flag 0, so the timer is not counted; a duration of
    // 45 gives timer 45 with the flag 1.
    TimedTask* task = task_create(endless ? ENDLESS_TIMER : duration, -1, CHARSPARKS_UPDATE, -1, endless ? 0 : 1,
                                  CHARSPARKS_TASK_KIND, sizeof(SparksTaskData), ownerTag, list);
    if (task == nullptr) return nullptr;
    SparksTaskData* d = dataOf(task);
    memset(d, 0, sizeof *d);
    d->character = ch;
    d->id = ch->id;
    // Taken only once the task exists, so a failed start leaves no user behind that nothing would
    // release.
    fxasset_acquire(CHARSPARKS_ASSET);
    return task;
}

void charsparks_update(TimedTask* task) {
    SparksTaskData* d = dataOf(task);
    if (characterGone(d)) {
        task->timer = -1;
        return;
    }
    Character* ch = d->character;
    character_setTint(ch, 255, 255, 255, TINT_STRENGTH, 0, TINT_SPEED);
    // Adds 0.256 to 0.552 per unit of frame time and keeps the remainder: 0.7 plus 0.8 is 1.5,
    // which throws one arc and carries 0.5 over.
    d->sparkAccumulator += (0.256f + 0.296f * math_randomUnit()) * game_frameTime;
    for (; d->sparkAccumulator > 1.0f; d->sparkAccumulator -= 1.0f) spawnArc(task, ch);
    d->launchAccumulator += (0.209f + 0.184f * math_randomUnit()) * game_frameTime;
    for (; d->launchAccumulator > 1.0f; d->launchAccumulator -= 1.0f) launch(ch);
}

void charsparks_kill(TimedTask* task) {
    fxasset_release(CHARSPARKS_ASSET);
    task_kill(task);
}

void charsparks_delete(TimedTask* task) {
    fxasset_release(CHARSPARKS_ASSET);
    task_free(task);
}

void charsparks_onMessage(TimedTask* task, void* data, s32 message) {
    SparksTaskData* d = dataOf(task);
    if (message == MSG_GONE) {
        const ObjectAboutData* about = (const ObjectAboutData*)data;
        u8 id;
        memcpy(&id, &about->tag, 1);
        if (about->record == d->character || id == d->id) object_kill((ObjectHeader*)task);
        return;
    }
    if (message != MSG_SWAP) return;
    const ObjectSwapData* swap = (const ObjectSwapData*)data;
    u8 idA, idB;
    memcpy(&idA, &swap->tagA, 1);
    memcpy(&idB, &swap->tagB, 1);
    // The two tests must exclude each other: after the first branch the pointer equals recordB,
    // and a second plain test would swap it straight back.
    if (d->character == swap->recordA) {
        d->character = (Character*)swap->recordB;
        d->id = idB;
    } else if (d->character == swap->recordB) {
        d->character = (Character*)swap->recordA;
        d->id = idA;
    }
}
