// The expiry queue (object kinds 29 and 30): a bounded first-in first-out
// list of long-lived effect objects (ground marks, flat quads, splats). The
// oldest leaves when the queue is over its capacity, or one a frame once no
// object has been added for `period` ticks; leaving runs the hook its entry
// names, which starts the object's own fade (the object then ends itself).
#pragma once

#include <cstddef>

#include "game/core/object.h"
#include "port.h"

enum : s32 {
    EXPIRYQUEUE_KIND = 29,
    EXPIRYENTRY_KIND = 30,
    EXPIRY_HOOKS = 6,
    EXPIRYQUEUE_LEVEL_CAPACITY = 12,
    EXPIRYQUEUE_LEVEL_PERIOD = 1000,
};

enum : u32 {
    EXPIRYQUEUE_COUNTING = 0x1,  // the countdown runs
};

struct ExpiryEntry {
    ObjectHeader head;
    void* record;         // 16: the queued object
    ExpiryEntry* older;   // 20
    ExpiryEntry* newer;   // 24
    u8 hook;              // 28: ExpiryHookTable row, 0 none
    u8 pad29[3];
};
static_assert(offsetof(ExpiryEntry, record) == 16);
static_assert(offsetof(ExpiryEntry, hook) == 28);
static_assert(sizeof(ExpiryEntry) == 32);

struct ExpiryQueue {
    ObjectHeader head;
    ExpiryEntry* newest;  // 16
    ExpiryEntry* oldest;  // 20
    u32 capacity;         // 24
    s32 count;            // 28
    s16 period;           // 32: frame ticks without an add before draining
    s16 countdown;        // 34
    u32 flags;            // 36
};
static_assert(offsetof(ExpiryQueue, capacity) == 24);
static_assert(offsetof(ExpiryQueue, period) == 32);
static_assert(sizeof(ExpiryQueue) == 40);

typedef void (*ExpiryHookFn)(void* record, s32 arg);
// Rows 1 (a flat quad's fade), 2 and 5 (an effect sprite's timer and fade)
// belong to the quad and sprite kinds and are filled with them; an empty row
// retires its object without a hook.
extern ExpiryHookFn ExpiryHookTable[EXPIRY_HOOKS];
// The level's queue, read by the level's effect files.
extern ExpiryQueue* expiryqueue_level;

ExpiryQueue* expiryqueue_create(s32 capacity, s32 period, s32 flags);
ExpiryQueue* expiryqueue_createDefault();
ExpiryEntry* expiryqueue_entryCreate(void* record, s32 hookIndex);
s32 expiryqueue_add(ExpiryQueue* queue, void* record, s32 hookIndex);
void expiryqueue_update(ObjectHeader* inst, ObjectHeader* next);
