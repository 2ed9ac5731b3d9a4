// The N64 operating-system emulation: threads as coroutines on one host
// thread, message queues, and the event table on the virtual clock.
#pragma once

#include <cstddef>

#include "port.h"

// ---- The game's records, in N64 layout (native byte order, in game RAM) ----

struct OSThread {
    u32 next;       // 0: kept 0 by the port
    s32 priority;   // 4
    u32 queue;      // 8: kept 0
    u32 tlnext;     // 12: kept 0
    u16 state;      // 16: 1 stopped, 2 runnable
    u16 flags;      // 18: kept 0
    s32 id;         // 20
    u32 fp;         // 24: kept 0
    u8 rest[0x1B0 - 28];  // profile and register context: unused by the port
};
static_assert(sizeof(OSThread) == 0x1B0);
static_assert(offsetof(OSThread, priority) == 4);
static_assert(offsetof(OSThread, state) == 16);
static_assert(offsetof(OSThread, id) == 20);
static_assert(offsetof(OSThread, fp) == 24);

struct MessageQueue {
    u32 recv_waiters;  // 0: kept 0
    u32 send_waiters;  // 4: kept 0
    s32 count;         // 8
    s32 first;         // 12
    s32 capacity;      // 16
    u32* messages;     // 20
};
static_assert(sizeof(MessageQueue) == 24);
static_assert(offsetof(MessageQueue, count) == 8);
static_assert(offsetof(MessageQueue, messages) == 20);

struct TimerRecord {
    u32 next;          // 0
    u32 prev;          // 4
    u64 interval;      // 8
    u64 countdown;     // 16
    MessageQueue* queue;  // 24
    u32 message;       // 28
};
static_assert(sizeof(TimerRecord) == 32);
static_assert(offsetof(TimerRecord, interval) == 8);
static_assert(offsetof(TimerRecord, countdown) == 16);
static_assert(offsetof(TimerRecord, queue) == 24);
static_assert(offsetof(TimerRecord, message) == 28);

// ---- The port's own tables ----

enum PortThreadState : u32 {
    PORT_THREAD_FREE = 0,
    PORT_THREAD_STOPPED = 1,
    PORT_THREAD_RUNNABLE = 2,
    PORT_THREAD_BLOCKED = 3,
    PORT_THREAD_SLEEPING = 4,
    PORT_THREAD_FINISHED = 5,
    PORT_THREAD_POLLING = 6,
};

enum { PORT_QUEUE_RECEIVE = 0, PORT_QUEUE_SEND = 1 };

struct PortContext;
typedef void (*PortThreadEntry)(u32 arg);
typedef int (*PortPredicate)();

struct PortThreadSlot {
    OSThread* thread;
    s32 priority;
    u32 state;
    u32 sequence;
    MessageQueue* queue;
    u32 direction;
    PortThreadEntry entry;
    u32 arg;
    PortContext* context;
    PortPredicate predicate;
};

enum { PORT_MAX_THREADS = 32, PORT_MAX_EVENTS = 96, PORT_EVENT_BINDINGS = 15 };
enum { PORT_THREAD_STACK = 0x80000 };

enum PortEventType : u32 {
    PORT_EVENT_FREE = 0,
    PORT_EVENT_MESSAGE = 1,
    PORT_EVENT_RETRACE = 2,
    PORT_EVENT_AUDIO_END = 3,
    PORT_EVENT_WAKE = 4,
    PORT_EVENT_GFX_DONE = 5,
};

struct PortEvent {
    u32 type;
    u64 due;
    u64 period;
    void* target;  // MessageQueue* for types 1 and 5, PortThreadSlot* for 4
    u32 message;
    TimerRecord* timer;
};

struct EventBinding {
    MessageQueue* queue;
    u32 message;
};

// Virtual clock: 46,875,000 counts a second; one retrace is 781,250 counts.
enum : u32 {
    PORT_COUNTS_PER_SECOND = 46875000,
    PORT_RETRACE_COUNTS = 781250,
    PORT_CLOCK_READ_STEP = 938,
};

// ---- Contexts ----
PortContext* port_context_scheduler();
PortContext* port_context_new(void (*start)(), size_t stack_size);
void port_context_switch(PortContext* from, PortContext* to);

// ---- Threads ----
void port_os_thread_create(OSThread* t, s32 id, PortThreadEntry entry, u32 arg, void* sp, s32 priority);
void port_os_thread_start(OSThread* t);
void port_os_thread_stop(OSThread* t);
void port_os_thread_destroy(OSThread* t);
void port_os_thread_set_priority(OSThread* t, s32 priority);
s32 port_os_thread_get_priority(OSThread* t);
s32 port_os_thread_get_id(OSThread* t);
OSThread* port_os_current_thread();
void port_os_thread_sleep(u64 counts);
void port_os_wait_until(PortPredicate predicate);
void port_request_quit();

PortThreadSlot* port_os_thread_lookup(OSThread* t);
PortThreadSlot* port_os_pick_thread();
void port_os_wake_queue_waiter(MessageQueue* q, u32 direction);
void port_os_block_on_queue(MessageQueue* q, u32 direction);
void port_os_reschedule();
void port_os_make_runnable(PortThreadSlot* slot);
u32 port_os_next_sequence();

void port_os_run(s32 retrace_limit);
// The same loop with another body for the boot pseudo-thread (tests).
void port_os_run_boot(s32 retrace_limit, void (*boot_body)());
void port_boot_thread();

// State shared by the emulation's modules (host thread only).
struct PortOsState {
    PortThreadSlot slots[PORT_MAX_THREADS];
    u32 sequence;
    PortThreadSlot* current;
    PortThreadSlot* boot;
    s32 polling;
    OSThread* running;
    bool quit;
    bool retrace_fired;
    s32 retrace_limit;
    s64 retraces;  // video retraces so far
};
extern PortOsState port_os;

// Play mode: PORT_PLAY above 0.
bool port_play_mode();

// ---- Message queues ----
void port_os_queue_create(MessageQueue* q, u32* messages, s32 capacity);
s32 port_os_queue_post(MessageQueue* q, u32 message);
s32 port_os_queue_send(MessageQueue* q, u32 message, s32 block);
s32 port_os_queue_receive(MessageQueue* q, u32* message, s32 block);
s32 port_os_queue_jam(MessageQueue* q, u32 message, s32 block);
void port_play_report_lost();

// ---- Virtual clock, events, timers, bindings ----
u64 port_os_get_time();
u32 port_os_get_count();
u64 port_os_clock_step();
void port_os_clock_advance();
u64 port_os_clock_now();
void port_os_clock_set(u64 count);
void port_os_event_add(u64 due, u32 type, void* target, u32 message, u64 period, TimerRecord* timer);
void port_os_event_remove(u32 type, TimerRecord* timer);
PortEvent* port_os_event_earliest();
PortEvent* port_os_event_table();
void port_os_event_post_message(MessageQueue* q, u32 message, u64 delay);
void port_os_set_event_queue(u32 index, MessageQueue* q, u32 message);
MessageQueue* port_os_get_event_queue(u32 index, u32* message);
s32 port_os_set_timer(TimerRecord* t, u64 countdown, u64 interval, MessageQueue* q, u32 message);
s32 port_os_stop_timer(TimerRecord* t);
void port_os_fire_events();

void port_music_wait_begin(s32 player);
void port_music_wait_cancel(s32 player);
s32 port_music_wait_check(s32 player, s32 status);
u32 port_music_wait_step(u32 counter, u32 limit);

// Back to the state of a fresh start (tables, clock, bindings); for tests
// that run the emulation several times in one process.
void port_os_reset();
void port_os_events_reset();
void port_os_queues_reset();
