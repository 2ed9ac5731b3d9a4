// The expiry queue: adds, the retirement of the oldest entry by overflow or
// by the idle countdown, and the level's queue.
#include "game/Effects/ExpiryQueue/expiryqueue.h"

#include "game/Effects/PresetBurst/burst.h"
#include "game/flow/frame_state.h"
#include "game/objects/stomp.h"
#include "port_ram.h"

// Holds effect objects in order of arrival and lets the oldest go when a new one exceeds the
// capacity or when adds have stopped for long enough. Entries form a list from oldest to newest,
// and leaving means running the entry's hook on its record and killing the entry, not the record.
// Table rows without an initializer are null and run nothing.
ExpiryHookFn ExpiryHookTable[EXPIRY_HOOKS] = {nullptr, /* 1 */ fx_quadLanded, /* 2 */ stomp_footprintExpire};
GAME_BSS2 ExpiryQueue* expiryqueue_level;

static void expiryqueue_runHook(void* record, s32 hookIndex) {
    if (hookIndex <= 0 || hookIndex >= EXPIRY_HOOKS) return;
    if (ExpiryHookTable[hookIndex] != nullptr) ExpiryHookTable[hookIndex](record, 0);
}

ExpiryQueue* expiryqueue_create(s32 capacity, s32 period, s32 flags) {
    ExpiryQueue* q =
        (ExpiryQueue*)object_create(EXPIRYQUEUE_KIND, 0, sizeof(ExpiryQueue), 1, OBJECT_NO_OWNER, 1);
    if (q == nullptr) return nullptr;
    q->newest = q->oldest = nullptr;
    q->capacity = (u32)capacity;
    q->count = 0;
    q->period = q->countdown = (s16)period;
    q->flags = (u32)flags;
    return q;
}

ExpiryQueue* expiryqueue_createDefault() {
    // If creation fails the level queue is null, which expiryqueue_add accepts.
    expiryqueue_level =
        expiryqueue_create(EXPIRYQUEUE_LEVEL_CAPACITY, EXPIRYQUEUE_LEVEL_PERIOD, EXPIRYQUEUE_COUNTING);
    return expiryqueue_level;
}

ExpiryEntry* expiryqueue_entryCreate(void* record, s32 hookIndex) {
    ExpiryEntry* e =
        (ExpiryEntry*)object_create(EXPIRYENTRY_KIND, 0, sizeof(ExpiryEntry), 1, OBJECT_NO_OWNER, 1);
    if (e == nullptr) return nullptr;
    e->record = record;
    e->older = e->newer = nullptr;
    e->hook = (u8)hookIndex;
    return e;
}

// The oldest entry leaves: its hook starts the object's fade, the entry ends.
static void expiryqueue_retireOldest(ExpiryQueue* q) {
    ExpiryEntry* e = q->oldest;
    q->oldest = e->newer;
    if (q->oldest != nullptr)
        q->oldest->older = nullptr;
    else
        q->newest = nullptr;
    q->count--;
    // The entry is already out of the list and the count, so the hook sees a consistent queue.
    expiryqueue_runHook(e->record, e->hook);
    object_kill(&e->head);
}

s32 expiryqueue_add(ExpiryQueue* q, void* record, s32 hookIndex) {
    // With no queue, or no memory for an entry, the hook runs at once, so the object does not stay
    // with nothing to retire it.
    if (q == nullptr) {
        expiryqueue_runHook(record, hookIndex);
        return 0;
    }
    ExpiryEntry* e = expiryqueue_entryCreate(record, hookIndex);
    if (e == nullptr) {
        expiryqueue_runHook(record, hookIndex);
        return 0;
    }
    e->older = q->newest;
    if (q->newest != nullptr) q->newest->newer = e;
    q->newest = e;
    if (q->oldest == nullptr) q->oldest = e;
    q->count++;
    q->countdown = q->period;
    // One entry in, one out: the count never passes the capacity.
    if ((u32)q->count > q->capacity) expiryqueue_retireOldest(q);
    return 1;
}

void expiryqueue_update(ObjectHeader* inst, ObjectHeader*) {
    ExpiryQueue* q = (ExpiryQueue*)inst;
    if (q->oldest == nullptr) return;
    // The countdown stays negative until the next add resets it, so one entry leaves per update.
    // With a period of 1000 at 2 ticks, update 501 reaches -2 and update 502 retires the first.
    if (q->countdown < 0)
        expiryqueue_retireOldest(q);
    else if (q->flags & EXPIRYQUEUE_COUNTING)
        q->countdown = (s16)(q->countdown - (s32)game_frameTicks);
}
