// The character countdown task. See charcountdown.h.
#include "game/Effects/CharCountdown/charcountdown.h"

#include <cstring>

#include "game/characters/character.h"
#include "game/core/object.h"
#include "game/core/timed_task.h"
#include "game/flow/frame_state.h"

namespace {

// Runs a status task tied to one character by pointer and id byte, taking the frame's ticks off a
// signed word while that character has a player. Starting it registers the handlers and creates
// the task. The update first checks that the character is still the same one. A stop is broadcast,
// and the receiving task decides whether it is meant.
enum : s32 { OWNER_NONE = 255, LIST = 1, DEAD_KIND = 255 };

CountdownTaskData* dataOf(TimedTask* task) { return (CountdownTaskData*)task->data; }

}  // namespace

void charcountdown_start(Character* ch) {
    task_updateHandlers[CHARCOUNTDOWN_UPDATE] = charcountdown_update;
    task_messageHandlers[CHARCOUNTDOWN_TASK_KIND] = charcountdown_onMessage;
    TimedTask* task = task_create(CHARCOUNTDOWN_LIFE, -1, CHARCOUNTDOWN_UPDATE, -1, 0, CHARCOUNTDOWN_TASK_KIND,
                                  sizeof(CountdownTaskData), OWNER_NONE, LIST);
    if (task == nullptr) return;
    CountdownTaskData* d = dataOf(task);
    d->character = ch;
    d->id = ch->id;
    d->spare = 0;
    d->countdown = 0;
}

void charcountdown_stop(Character* ch) {
    ObjectAboutData about = {ch, 0};
    // The id goes into the tag's first byte, the same byte the message handler reads back.
    memcpy(&about.tag, &ch->id, 1);
    task_broadcast(&about, CHARCOUNTDOWN_MSG_STOP);
}

void charcountdown_update(TimedTask* task) {
    CountdownTaskData* d = dataOf(task);
    const Character* ch = d->character;
    if (ch->classId == 0 || ch->kind == DEAD_KIND || ch->id != d->id) {
        task->timer = -1;
        return;
    }
    // The word starts at 0 and goes negative: three frames of 2 ticks leave -6.
    if (ch->player != nullptr) d->countdown = (s16)(d->countdown - (s32)game_frameTicks);
}

void charcountdown_onMessage(TimedTask* task, void* data, s32 message) {
    CountdownTaskData* d = dataOf(task);
    if (message == CHARCOUNTDOWN_MSG_STOP) {
        const ObjectAboutData* about = (const ObjectAboutData*)data;
        u8 id;
        memcpy(&id, &about->tag, 1);
        // A match on either the record or the id is enough.
        if (about->record == d->character || id == d->id) object_kill((ObjectHeader*)task);
        return;
    }
    void* ref = d->character;
    task_handleRefMessage(data, message, &ref, &d->id, task);
    d->character = (Character*)ref;
}
