// The virtual clock and its table of timed events: retraces, the game's
// timers and delayed messages, audio-buffer ends, thread wake-ups and the
// completion of graphics tasks. Also the N64 system-event bindings.
#include <cstring>

#include "port_devices.h"
#include "port_os.h"

// Keeps virtual time as a 64-bit count and a fixed table of events due at given counts. Timers,
// delayed messages and other callers add entries; port_os_fire_events takes the due ones, earliest
// first, and passes each to the handler for its type, which posts a message, wakes a thread or
// runs a device step. Outside play mode a read of the time itself moves the clock on; in play mode
// that is left to port_play_clock. The music waits at the end measure their timeout on the same
// clock.
static u64 port_clock;
static PortEvent port_events[PORT_MAX_EVENTS];
static EventBinding port_bindings[PORT_EVENT_BINDINGS];

enum { PORT_MUSIC_PLAYERS = 3 };
// In clock counts; the limit equals 500 of the sleeps.
enum : u64 { PORT_MUSIC_WAIT_LIMIT = 23437500, PORT_MUSIC_WAIT_SLEEP = 46875 };
static struct {
    bool waiting;
    u64 since;
} port_music_wait[PORT_MUSIC_PLAYERS];

void port_os_events_reset() {
    port_clock = 0;
    // Zeroed entries count as free only while PORT_EVENT_FREE is 0.
    memset(port_events, 0, sizeof port_events);
    memset(port_bindings, 0, sizeof port_bindings);
    memset(port_music_wait, 0, sizeof port_music_wait);
}

// ---- The clock ----

u64 port_os_clock_now() { return port_clock; }
void port_os_clock_set(u64 count) { port_clock = count; }

// Returns the count before the step, whereas port_os_get_time returns the one after it.
u64 port_os_clock_step() {
    u64 old = port_clock;
    port_clock += PORT_CLOCK_READ_STEP;
    return old;
}

void port_os_clock_advance() {
    if (port_play_mode())
        port_play_clock();
    else
        port_os_clock_step();
}

// Outside play mode each read moves time on, so a loop that spins until a given time does end.
u64 port_os_get_time() {
    port_os_clock_advance();
    return port_clock;
}

u32 port_os_get_count() { return (u32)port_os_get_time(); }

// ---- The event table ----

PortEvent* port_os_event_table() { return port_events; }

// Takes the first free slot. A period of 0 makes a one-shot; a due count already past fires in the
// next pass. A full table is fatal, since a lost event could leave a thread waiting.
void port_os_event_add(u64 due, u32 type, void* target, u32 message, u64 period, TimerRecord* timer) {
    for (auto& e : port_events) {
        if (e.type != PORT_EVENT_FREE) continue;
        e.type = type;
        e.due = due;
        e.period = period;
        e.target = target;
        e.message = message;
        e.timer = timer;
        return;
    }
    port_fatal("event table full");
}

// Frees each match, not just the first. Delayed messages carry a null timer, so a null here with
// PORT_EVENT_MESSAGE would drop them all.
void port_os_event_remove(u32 type, TimerRecord* timer) {
    for (auto& e : port_events)
        if (e.type == type && e.timer == timer) e.type = PORT_EVENT_FREE;
}

// Null when the table is empty; on equal due counts the lower slot wins.
PortEvent* port_os_event_earliest() {
    PortEvent* best = nullptr;
    for (auto& e : port_events)
        if (e.type != PORT_EVENT_FREE && (best == nullptr || e.due < best->due)) best = &e;
    return best;
}

void port_os_event_post_message(MessageQueue* q, u32 message, u64 delay) {
    if (q == nullptr) return;
    port_os_event_add(port_clock + delay, PORT_EVENT_MESSAGE, q, message, 0, nullptr);
}

void port_os_set_event_queue(u32 index, MessageQueue* q, u32 message) {
    if (index >= PORT_EVENT_BINDINGS) return;
    port_bindings[index].queue = q;
    port_bindings[index].message = message;
}

MessageQueue* port_os_get_event_queue(u32 index, u32* message) {
    MessageQueue* q = index < PORT_EVENT_BINDINGS ? port_bindings[index].queue : nullptr;
    u32 m = index < PORT_EVENT_BINDINGS ? port_bindings[index].message : 0;
    if (message != nullptr) *message = m;
    return q;
}

s32 port_os_set_timer(TimerRecord* t, u64 countdown, u64 interval, MessageQueue* q, u32 message) {
    // Setting a running timer again replaces its entry, so it never fires twice per interval.
    port_os_event_remove(PORT_EVENT_MESSAGE, t);
    t->interval = interval;
    t->countdown = countdown;
    t->queue = q;
    t->message = message;
    // A countdown of 0 starts with the interval: at clock 1000 with interval 500 it fires at 1500,
    // then 2000.
    port_os_event_add(port_clock + (countdown != 0 ? countdown : interval), PORT_EVENT_MESSAGE, q, message, interval,
                      t);
    return 0;
}

s32 port_os_stop_timer(TimerRecord* t) {
    port_os_event_remove(PORT_EVENT_MESSAGE, t);
    return 0;
}

// ---- The event pass ----

static void port_event_message(const PortEvent& e) { port_os_queue_post((MessageQueue*)e.target, e.message); }

static void port_event_retrace(const PortEvent&) {
    port_os_vi_retrace();
    port_os.retrace_fired = port_play_mode();
}

static void port_event_audio_end(const PortEvent&) { port_os_ai_buffer_end(); }

static void port_event_wake(const PortEvent& e) {
    PortThreadSlot* slot = (PortThreadSlot*)e.target;
    // The thread may have stopped sleeping before its event came due; the event then does nothing.
    if (slot->state == PORT_THREAD_SLEEPING) port_os_make_runnable(slot);
}

static void port_event_gfx_done(const PortEvent& e) {
    port_os_sp_done_collect();
    if (e.target != nullptr) port_os_queue_post((MessageQueue*)e.target, e.message);
}

// Indexed by event type, so the order must match the PORT_EVENT_ values.
static void (*const port_event_handlers[])(const PortEvent&) = {
    nullptr, port_event_message, port_event_retrace, port_event_audio_end, port_event_wake, port_event_gfx_done,
};

static void port_os_poll_waiters() {
    int walked = 0;
    for (auto& s : port_os.slots) {
        // The polling count lets the walk stop early, so it must drop with each thread released
        // here.
        if (port_os.polling <= 0 || walked++ >= PORT_MAX_THREADS) break;
        if (s.state == PORT_THREAD_POLLING && s.predicate()) {
            port_os_make_runnable(&s);
            port_os.polling--;
        }
    }
}

void port_os_fire_events() {
    if (port_play_mode()) {
        port_play_clock();
        port_os_gfx_done_event();
        if (port_os.polling > 0) port_os_poll_waiters();
    }
    // Each entry fires at most once a pass: a periodic event that fell far
    // behind catches up one period per pass rather than in a burst.
    bool fired_this_pass[PORT_MAX_EVENTS] = {};
    for (;;) {
        PortEvent* e = nullptr;
        for (int i = 0; i < PORT_MAX_EVENTS; i++) {
            PortEvent& c = port_events[i];
            if (c.type != PORT_EVENT_FREE && !fired_this_pass[i] && (e == nullptr || c.due < e->due)) e = &c;
        }
        if (e == nullptr || e->due > port_clock) return;
        fired_this_pass[e - port_events] = true;
        // In play mode a second retrace waits until retrace_fired is cleared. Returning before the
        // entry is changed keeps it due, and stops later events from overtaking it.
        if (port_play_mode() && port_os.retrace_fired && e->type == PORT_EVENT_RETRACE) return;
        // The handler gets a copy because it may add an event that reuses the slot just freed.
        PortEvent fired = *e;
        if (e->period != 0)
            e->due += e->period;
        else
            e->type = PORT_EVENT_FREE;
        port_event_handlers[fired.type](fired);
    }
}

// ---- Waits of the game's music players ----

void port_music_wait_begin(s32 player) {
    if (player < 0 || player >= PORT_MUSIC_PLAYERS) return;
    port_music_wait[player].waiting = true;
    port_music_wait[player].since = port_clock;
}

void port_music_wait_cancel(s32 player) {
    if (player < 0 || player >= PORT_MUSIC_PLAYERS) return;
    port_music_wait[player].waiting = false;
}

// While a wait is open, a status of 0 is reported as 1 until the limit has passed; then 0 goes
// through and the wait closes. A nonzero status closes it at once.
s32 port_music_wait_check(s32 player, s32 status) {
    if (player < 0 || player >= PORT_MUSIC_PLAYERS || !port_music_wait[player].waiting) return status;
    if (status != 0) {
        port_music_wait[player].waiting = false;
        return status;
    }
    if (port_clock - port_music_wait[player].since <= PORT_MUSIC_WAIT_LIMIT) return 1;
    port_music_wait[player].waiting = false;
    return 0;
}

u32 port_music_wait_step(u32 counter, u32 limit) {
    port_os_thread_sleep(PORT_MUSIC_WAIT_SLEEP);
    // Testing counter >= limit first keeps the unsigned subtraction from wrapping, and the sum
    // can't pass the limit: 2000 of 7000 gives 5000, then 7000.
    if (counter >= limit || limit - counter <= 3000) return limit;
    return counter + 3000;
}
