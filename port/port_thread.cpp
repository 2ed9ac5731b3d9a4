// Emulated threads: every game thread is a coroutine on the host thread that
// called main(), and the scheduler loop always runs the runnable thread of
// highest priority, as the N64's kernel does.
#include <cstdio>
#include <cstring>
#include <new>
#include <sys/mman.h>
#include <ucontext.h>

#include "port_devices.h"
#include "port_diag.h"
#include "port_os.h"

struct PortContext {
    ucontext_t uc;
};

PortOsState port_os;

// Needs no makecontext: swapcontext fills it each time the loop switches to a thread, so it holds
// a valid place to return to whenever a thread runs.
static PortContext port_scheduler_context;

// The stack range is 112 MiB and lies below 4 GiB, so an address on a stack taken from it fits in
// a u32.
enum : uintptr_t { PORT_STACKS_TOP = 0x7F000000u, PORT_STACKS_BOTTOM = 0x78000000u };
static uintptr_t port_next_stack_top = PORT_STACKS_TOP;

bool port_play_mode() {
    // -1 means not read yet; the environment is asked once and the answer holds for the rest of
    // the process.
    static int play = -1;
    if (play < 0) play = port_env_int("PORT_PLAY", 0) > 0;
    return play != 0;
}

// ---- Contexts ----

PortContext* port_context_scheduler() { return &port_scheduler_context; }

// Takes stacks downwards from the top of the range: with a size of 0x100000 the first lies at
// 0x7EF00000, the next at 0x7EE00000. The top moves before the mapping is tried, so an occupied
// place is not tried again. When the range is used up or the place is taken, the stack goes
// wherever the kernel puts it; null means that failed too.
static void* port_stack_map(size_t size) {
    if (port_next_stack_top >= PORT_STACKS_BOTTOM + size) {
        uintptr_t at = port_next_stack_top - size;
        port_next_stack_top = at;
        void* p = mmap((void*)at, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE,
                       -1, 0);
        if (p == (void*)at) return p;
        // A kernel that does not know MAP_FIXED_NOREPLACE treats the address as a hint and may map
        // elsewhere; that mapping is given back.
        if (p != MAP_FAILED) munmap(p, size);
    }
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

PortContext* port_context_new(void (*start)(), size_t stack_size) {
    PortContext* c = new (std::nothrow) PortContext;
    void* stack = port_stack_map(stack_size);
    if (c == nullptr || stack == nullptr) port_fatal("no memory for a thread");
    port_stack_table_add((uintptr_t)stack, (uintptr_t)stack + stack_size);
    memset(c, 0, sizeof *c);
    getcontext(&c->uc);
    c->uc.uc_stack.ss_sp = stack;
    c->uc.uc_stack.ss_size = stack_size;
    // With no successor context, returning from start would end the host thread, so start must
    // switch away instead of returning.
    c->uc.uc_link = nullptr;
    makecontext(&c->uc, start, 0);
    return c;
}

// Returns only when something later switches back to from.
void port_context_switch(PortContext* from, PortContext* to) { swapcontext(&from->uc, &to->uc); }

// ---- Slots ----

u32 port_os_next_sequence() { return ++port_os.sequence; }

void port_os_make_runnable(PortThreadSlot* slot) {
    slot->state = PORT_THREAD_RUNNABLE;
    // A fresh sequence number puts the thread behind those of equal priority that are already
    // runnable.
    slot->sequence = port_os_next_sequence();
}

// Finished slots still match, since only FREE ones are passed over. Null never matches, which
// keeps the boot slot, whose thread is null, from being found.
static PortThreadSlot* port_os_slot_of(OSThread* t) {
    for (auto& s : port_os.slots)
        if (s.state != PORT_THREAD_FREE && s.thread == t && t != nullptr) return &s;
    return nullptr;
}

// Null stands for the current thread, and the result is null when none is running, as in the
// scheduler loop; an unknown thread is fatal.
PortThreadSlot* port_os_thread_lookup(OSThread* t) {
    if (t == nullptr) return port_os.current;
    PortThreadSlot* s = port_os_slot_of(t);
    if (s == nullptr) port_fatal("unknown OSThread %p", (void*)t);
    return s;
}

// Gives the host thread back to the scheduler loop from the current thread.
static void port_os_to_scheduler() {
    port_context_switch(port_os.current->context, &port_scheduler_context);
}

// Threads at or below the floor are not picked. The floor is 0, or the highest priority among
// polling threads: while one polls at 20, a runnable thread at 15 waits and one at 30 runs. Among
// equals the lowest sequence, the longest wait, wins.
PortThreadSlot* port_os_pick_thread() {
    s32 floor = 0;
    if (port_os.polling > 0)
        for (const auto& s : port_os.slots)
            if (s.state == PORT_THREAD_POLLING && s.priority > floor) floor = s.priority;
    PortThreadSlot* best = nullptr;
    for (auto& s : port_os.slots) {
        if (s.state != PORT_THREAD_RUNNABLE || s.priority <= floor) continue;
        if (best == nullptr || s.priority > best->priority ||
            (s.priority == best->priority && s.sequence < best->sequence))
            best = &s;
    }
    return best;
}

// Wakes at most one waiter, the highest in priority and then the longest blocked. It only marks
// the thread runnable; no switch happens here.
void port_os_wake_queue_waiter(MessageQueue* q, u32 direction) {
    PortThreadSlot* best = nullptr;
    for (auto& s : port_os.slots) {
        if (s.state != PORT_THREAD_BLOCKED || s.queue != q || s.direction != direction) continue;
        if (best == nullptr || s.priority > best->priority ||
            (s.priority == best->priority && s.sequence < best->sequence))
            best = &s;
    }
    if (best != nullptr) port_os_make_runnable(best);
}

void port_os_block_on_queue(MessageQueue* q, u32 direction) {
    PortThreadSlot* cur = port_os.current;
    if (cur == nullptr || cur == port_os.boot) port_fatal("the boot code blocked on queue %p", (void*)q);
    cur->queue = q;
    cur->direction = direction;
    cur->state = PORT_THREAD_BLOCKED;
    // Orders the waiters of equal priority, so that the first to block is the first woken.
    cur->sequence = port_os_next_sequence();
    port_os_to_scheduler();
}

void port_os_reschedule() {
    // Due events come first because they can make a thread runnable that the pick below must see.
    port_os_fire_events();
    PortThreadSlot* cur = port_os.current;
    if (cur == nullptr) return;
    PortThreadSlot* next = port_os_pick_thread();
    // Only a strictly higher priority takes the processor; an equal one waits until the current
    // thread gives it up.
    if (next != nullptr && next != cur && next->priority > cur->priority) {
        cur->sequence = port_os_next_sequence();
        port_os_to_scheduler();
    }
}

// ---- Thread calls of the game ----

static void port_os_thread_entry() {
    // The loop sets current before it switches here, so the new thread finds its own slot this
    // way.
    PortThreadSlot* slot = port_os.current;
    char name[32];
    snprintf(name, sizeof name, "game %d", slot->thread ? (int)slot->thread->id : -1);
    port_fpu_check_flush_to_zero(name);
    slot->entry(slot->arg);
    slot->state = PORT_THREAD_FINISHED;
    port_os_to_scheduler();
    port_fatal("a finished thread was resumed");
}

void port_os_thread_create(OSThread* t, s32 id, PortThreadEntry entry, u32 arg, void* sp, s32 priority) {
    // Creating a thread again on the same OSThread takes over its old slot instead of using up
    // another.
    PortThreadSlot* slot = port_os_slot_of(t);
    if (slot == nullptr)
        for (auto& s : port_os.slots)
            if (s.state == PORT_THREAD_FREE) {
                slot = &s;
                break;
            }
    if (slot == nullptr) port_fatal("too many threads");
    slot->thread = t;
    // The thread runs on a host stack of PORT_THREAD_STACK bytes; the caller's sp is not used.
    slot->context = port_context_new(port_os_thread_entry, PORT_THREAD_STACK);
    slot->entry = entry;
    slot->arg = arg;
    slot->priority = priority;
    slot->sequence = 0;
    slot->queue = nullptr;
    slot->direction = 0;
    slot->predicate = nullptr;
    slot->state = PORT_THREAD_STOPPED;
    // The scheduler goes by the slot, not by this record. Blocking, sleeping and polling change
    // only the slot's state.
    t->next = 0;
    t->priority = priority;
    t->queue = 0;
    t->tlnext = 0;
    t->state = PORT_THREAD_STOPPED;
    t->flags = 0;
    t->id = id;
    t->fp = 0;
}

void port_os_thread_start(OSThread* t) {
    PortThreadSlot* slot = port_os_thread_lookup(t);
    if (slot != nullptr && slot->state == PORT_THREAD_STOPPED) {
        port_os_make_runnable(slot);
        if (slot->thread) slot->thread->state = PORT_THREAD_RUNNABLE;
    }
    PortThreadSlot* cur = port_os.current;
    // Boot ends at the first thread it starts, and the rest of its body never runs. Its priority
    // of 0x7FFFFFFF could not be exceeded, so a plain reschedule would never let the new thread
    // in.
    if (cur != nullptr && cur == port_os.boot) {
        cur->state = PORT_THREAD_FINISHED;
        port_os_to_scheduler();
        port_fatal("a finished thread was resumed");
    }
    port_os_reschedule();
}

// Stop and destroy share this: the slot leaves the run, and the current
// thread gives the processor back at once.
static void port_os_thread_leave(OSThread* t, u32 state) {
    // Unlike the lookup, an OSThread without a slot is ignored here.
    PortThreadSlot* slot = t ? port_os_slot_of(t) : port_os.current;
    if (slot == nullptr) return;
    slot->state = state;
    if (state == PORT_THREAD_STOPPED && slot->thread) slot->thread->state = PORT_THREAD_STOPPED;
    if (slot == port_os.current) port_os_to_scheduler();
}

void port_os_thread_stop(OSThread* t) { port_os_thread_leave(t, PORT_THREAD_STOPPED); }
void port_os_thread_destroy(OSThread* t) { port_os_thread_leave(t, PORT_THREAD_FINISHED); }

void port_os_thread_set_priority(OSThread* t, s32 priority) {
    PortThreadSlot* slot = port_os_thread_lookup(t);
    if (slot == nullptr) return;
    slot->priority = priority;
    if (slot->thread) slot->thread->priority = priority;
    // The pick never takes priority 0 or below, so such a thread must leave at once. A reschedule
    // would keep it running when nothing higher is runnable, and the loop could not move the clock
    // on.
    if (slot == port_os.current && priority <= 0) {
        slot->sequence = port_os_next_sequence();
        port_os_to_scheduler();
        return;
    }
    port_os_reschedule();
}

s32 port_os_thread_get_priority(OSThread* t) {
    PortThreadSlot* slot = port_os_thread_lookup(t);
    return slot ? slot->priority : 0;
}

s32 port_os_thread_get_id(OSThread* t) {
    PortThreadSlot* slot = port_os_thread_lookup(t);
    return (slot && slot->thread) ? slot->thread->id : 0;
}

OSThread* port_os_current_thread() { return port_os.current ? port_os.current->thread : nullptr; }

void port_os_thread_sleep(u64 counts) {
    PortThreadSlot* cur = port_os.current;
    if (cur == nullptr) return;
    port_os_event_add(port_os_clock_now() + counts, PORT_EVENT_WAKE, cur, 0, 0, nullptr);
    cur->state = PORT_THREAD_SLEEPING;
    port_os_to_scheduler();
}

// The predicate is tested before any switch and again after each resume. Without a game thread to
// suspend, or outside play mode, the host simply spins and no other emulated thread runs
// meanwhile.
void port_os_wait_until(PortPredicate predicate) {
    PortThreadSlot* cur = port_os.current;
    if (cur == nullptr || cur == port_os.boot || !port_play_mode()) {
        while (!predicate()) {
        }
        return;
    }
    while (!predicate()) {
        cur->sequence = port_os_next_sequence();
        cur->state = PORT_THREAD_POLLING;
        cur->predicate = predicate;
        // A count above 0 makes the pick work out the floor, which holds back threads of this
        // priority and below during the wait.
        port_os.polling++;
        port_os_to_scheduler();
    }
}

// Takes effect when the loop next comes round, after the running thread has given up the
// processor.
void port_request_quit() { port_os.quit = true; }

// ---- The scheduler loop ----

void port_os_run(s32 retrace_limit) { port_os_run_boot(retrace_limit, port_boot_thread); }

static void port_os_boot_body(u32 arg) { ((void (*)())(uintptr_t)arg)(); }

void port_os_run_boot(s32 retrace_limit, void (*boot_body)()) {
    port_os.retrace_limit = retrace_limit;
    if (port_play_mode()) port_play_init();
    port_save_load();

    PortThreadSlot* boot = nullptr;
    for (auto& s : port_os.slots)
        if (s.state == PORT_THREAD_FREE) {
            boot = &s;
            break;
        }
    if (boot == nullptr) port_fatal("too many threads");
    memset(boot, 0, sizeof *boot);
    boot->context = port_context_new(port_os_thread_entry, PORT_THREAD_STACK);
    boot->entry = port_os_boot_body;
    // The address travels through the u32 argument, so the boot function must lie below 4 GiB.
    boot->arg = (u32)(uintptr_t)boot_body;
    boot->priority = 0x7FFFFFFF;
    boot->state = PORT_THREAD_RUNNABLE;
    boot->sequence = 0;
    port_os.boot = boot;

    // Gives the loop something to wait for once every thread is blocked; with no pending event it
    // would stop as a deadlock.
    port_os_event_add(PORT_RETRACE_COUNTS, PORT_EVENT_RETRACE, nullptr, 0, PORT_RETRACE_COUNTS, nullptr);

    port_note_loop_start();
    for (;;) {
        // A record the game is writing is let finish (boundedly) first.
        if (port_os.quit && !port_save_hold_end()) {
            port_print_end_statistics();
            if (port_play_mode()) port_play_report();
            return;
        }
        port_os_fire_events();
        PortThreadSlot* next = port_os_pick_thread();
        if (next != nullptr) {
            port_os.retrace_fired = false;
            port_os.current = next;
            port_os.running = next->thread;
            port_context_switch(&port_scheduler_context, next->context);
            // Calls made from the loop itself must see that no thread is current.
            port_os.current = nullptr;
            continue;
        }
        PortEvent* e = port_os_event_earliest();
        if (e == nullptr) port_fatal("deadlock: no runnable thread and no pending event");
        if (e->due > port_os_clock_now()) {
            // Outside play mode idle time is skipped: at 1000 with an event due at 5000, the clock
            // jumps to 5000. In play mode it moves only if both calls return 0; otherwise the loop
            // starts over and looks at quit, events and threads again.
            if (!port_play_mode()) {
                port_os_clock_set(e->due);
            } else if (port_draw_early(e->due) == 0 && port_play_wait_due(e->due) == 0) {
                port_os_clock_set(e->due);
            }
        }
        port_os.retrace_fired = false;
    }
}

// Must not run on an emulated thread, which needs current to get back to the loop. Mapped stacks
// and the next stack address are kept.
void port_os_reset() {
    memset(&port_os, 0, sizeof port_os);
    port_os_events_reset();
    port_os_queues_reset();
}
