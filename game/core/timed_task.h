// Timed tasks: object instances (kind 35, or 95 for the later draw group)
// that count a timer down by the frame ticks, run an update handler every
// frame and an expiry handler when the timer runs out, and optionally draw.
// Their handlers are picked by small indices into shared tables; the task
// kind (0..73) picks the kill, delete and message handlers.
#pragma once

#include <cstddef>

#include "game/core/object.h"
#include "gfx/gfx_dl.h"
#include "port.h"

enum : s32 {
    TASK_OBJECT_KIND = 35,
    TASK_OBJECT_KIND_LATE = 95,
    TASK_FLAG_COUNTDOWN = 1,   // the timer counts down by the frame ticks
    TASK_FLAG_LATE_GROUP = 2,  // kind 95 instead of 35 (at creation)
    TASK_EXPIRY_HANDLERS = 10,
    TASK_UPDATE_HANDLERS = 98,
    TASK_DRAW_HANDLERS = 6,
    TASK_KINDS = 74,
    TASK_HEADER_SIZE = 40,     // the caller's data follows
};

struct __attribute__((may_alias)) TimedTask {
    u8 kind;
    u8 list;
    u16 unused;
    ObjectHeader* prev;
    ObjectHeader* next;
    u8 ownerTag;
    u8 flags;
    s16 timer;          // frame ticks; negative: expired
    s8 expiryIndex;     // -1 none
    s8 updateIndex;     // -1 none
    s8 drawIndex;       // -1 none
    u8 taskKind;        // 0..73; larger values act as 0
    void* attached[4];  // blocks released by the default kill and delete
    u32 unused36;
    u8 data[0];         // the caller's data
};
static_assert(offsetof(TimedTask, flags) == 13);
static_assert(offsetof(TimedTask, timer) == 14);
static_assert(offsetof(TimedTask, expiryIndex) == 16);
static_assert(offsetof(TimedTask, drawIndex) == 18);
static_assert(offsetof(TimedTask, taskKind) == 19);
static_assert(offsetof(TimedTask, attached) == 20);
static_assert(offsetof(TimedTask, data) == 40);
static_assert(sizeof(TimedTask) == 40);

typedef void (*TaskHandlerFn)(TimedTask* task);
typedef DisplayListCommand* (*TaskDrawFn)(DisplayListCommand* gfx, TimedTask* task, s32 arg);
typedef void (*TaskMessageFn)(TimedTask* task, void* data, s32 number);

// The handler tables (static data; the entries are routines of the modules
// that use tasks, filled as those modules are built).
extern TaskHandlerFn task_expiryHandlers[TASK_EXPIRY_HANDLERS];
extern TaskHandlerFn task_updateHandlers[TASK_UPDATE_HANDLERS];
extern TaskDrawFn task_drawHandlers[TASK_DRAW_HANDLERS];
extern TaskHandlerFn task_killHandlers[TASK_KINDS];
extern TaskHandlerFn task_deleteHandlers[TASK_KINDS];
extern TaskMessageFn task_messageHandlers[TASK_KINDS];

TimedTask* task_create(s32 timer, s32 expiryIndex, s32 updateIndex, s32 drawIndex, s32 flags, s32 taskKind,
                       u32 extraBytes, s32 ownerTag, s32 list);
TimedTask* task_createSimple(s32 timer, s32 expiryIndex, s32 updateIndex, s32 flags, s32 taskKind, u32 extraBytes,
                             s32 ownerTag, s32 list);
void task_broadcast(void* data, s32 number);
void task_handleRefMessage(void* data, s32 number, void** refField, u8* refTagField, TimedTask* task);
void task_kill(TimedTask* task);
void task_free(TimedTask* task);
void task_releaseAttached(TimedTask* task);

// The slots of kind rows 35 and 95.
void task_update(ObjectHeader* inst, ObjectHeader* next);
DisplayListCommand* task_drawSlot(DisplayListCommand* gfx, ObjectHeader* inst, s32 arg);
void task_messageSlot(ObjectHeader* inst, void* data, s32 number);
void task_killSlot(ObjectHeader* inst);
void task_deleteSlot(ObjectHeader* inst);
