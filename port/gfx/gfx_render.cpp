// Graphics tasks handed over to the render thread. The emulation thread
// posts one task at a time (the next hand-over first waits until the last
// one is drawn) with a snapshot of what the task reads, and goes on running
// the game while the render thread draws it.
//
// Three protocols keep the two consistent:
// - the early draw: a task handed over before the game starts it is accepted
//   at its start when the ranges it reads did not change, else drawn again;
// - draws into RAM: texture rectangles a task draws into images in the
//   game's RAM, which the game reads back, are waited for at the hand-over;
// - the camera's depth row: the game says which image it reads a row of and
//   waits there only until that row is drawn.
#include "gfx/gfx_render.h"

#include <sched.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>

#include "gfx/gfx_frame.h"
#include "gfx/gfx_interp.h"
#include "gfx/gfx_task.h"
#include "gfx/soft/soft_worker.h"
#include "platform/platform.h"
#include "port_os.h"
#include "port_task.h"

RenderState gfx_render = {PTHREAD_MUTEX_INITIALIZER, PTHREAD_COND_INITIALIZER, PTHREAD_COND_INITIALIZER};

enum : size_t { GFX_RENDER_STACK = 2u << 20 };

u64 gfx_now_ns() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (u64)ts.tv_sec * 1000000000u + (u64)ts.tv_nsec;
}

static double gfx_thread_cpu_seconds() {
    struct timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

void gfx_cpu_relax() {
#if defined(__arm__) || defined(__aarch64__)
    __asm__ __volatile__("yield" ::: "memory");
#else
    sched_yield();
#endif
}

// pthread condition waits do not fail with EINTR; a spurious return only
// leads back to the caller's loop.
static void gfx_done_wait() { pthread_cond_wait(&gfx_render.done_cond, &gfx_render.mutex); }

// ---------------------------------------------------------------------------
// Start

// On unless set to a number that reads as 0.
static u8 gfx_setting_on(const char* name) { return port_env_int(name, 1) != 0; }

// PORT_DRAW_CORES: the game thread's and render thread's cores and the
// worker's plan (core, mode, keep-off) for the rasteriser.
struct GfxCorePlan {
    const char* value;  // null: anything else
    const char* name;
    s32 game_core, render_core;
    s32 worker_core, worker_mode, worker_off;
};

static const GfxCorePlan gfx_core_plans[] = {
    {"split", "split", 0, 1, -1, 0, 0},   {"alone", "alone", 0, 1, -1, -1, 1},
    {"shared", "shared", 0, 0, -1, 1, 0}, {"float", "float", 0, 1, -1, -1, 0},
    {nullptr, "free", -1, -1, -1, -1, 0},
};

static void gfx_choose_cores() {
    RenderState& r = gfx_render;
    if (!port_play_mode()) {
        r.game_core = r.render_core = -1;
        r.cores_name = "not pinned";
        gfx_worker_set_mode(-1, -1, 0);
        return;
    }
    const char* v = port_getenv("PORT_DRAW_CORES");
    if (v == nullptr) v = "split";
    const GfxCorePlan* p = gfx_core_plans;
    while (p->value != nullptr && strcmp(p->value, v) != 0) p++;
    r.game_core = p->game_core;
    r.render_core = p->render_core;
    r.cores_name = p->name;
    // The worker control takes the caller's core first, always unpinned here.
    gfx_worker_set_mode(p->worker_core, p->worker_mode, p->worker_off);
}

static void* gfx_render_thread_main(void*);

int gfx_render_thread_start() {
    bool wanted = false;
    long value;
    // Set, it rules, and only a number above 0 turns the thread on.
    if (port_getenv("PORT_ASYNC_DRAW") != nullptr)
        wanted = port_env_number("PORT_ASYNC_DRAW", 0, LONG_MIN, &value, nullptr, "taken as 0: drawn inline") &&
                 value > 0;
    else
        wanted = port_play_mode();
    if (!gfx_output_wanted() || !wanted) return 0;

    RenderState& r = gfx_render;
    r.zrow_wait = gfx_setting_on("PORT_ZROW_WAIT");
    r.copy_split = gfx_setting_on("PORT_DRAW_COPY_SPLIT");
    gfx_choose_cores();
    bool play = port_play_mode();
    // The thread runs to the end of the process; a second start (tests
    // that forgot the state) finds it waiting for work.
    static bool made = false;
    if (made) {
        r.on = 1;
        return 1;
    }

    // Timed waits on the done condition take monotonic deadlines, so a
    // change of the wall clock never stretches or cuts a frame's wait.
    pthread_condattr_t ca;
    pthread_condattr_init(&ca);
    pthread_condattr_setclock(&ca, CLOCK_MONOTONIC);
    pthread_cond_init(&r.done_cond, &ca);
    pthread_condattr_destroy(&ca);
    pthread_cond_init(&r.work, nullptr);

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_attr_setstacksize(&attr, GFX_RENDER_STACK);
    pthread_t thread;
    r.on = 1;
    int failed = pthread_create(&thread, &attr, gfx_render_thread_main, nullptr);
    pthread_attr_destroy(&attr);
    if (failed != 0) {
        r.on = 0;
        port_log("[gfx] render thread: pthread_create failed, drawing inline\n");
        return 0;
    }
    made = true;
    port_log("[gfx] render thread on: tasks drawn beside the game%s; cores %s\n",
             play ? "" : " (headless: each DP done at its inline virtual time)", r.cores_name);
    return 1;
}

// ---------------------------------------------------------------------------
// The render thread

static void gfx_wait_for_halves() {
    while (__atomic_load_n(&gfx_render.halves, __ATOMIC_ACQUIRE) != 2) gfx_cpu_relax();
}

static void* gfx_render_thread_main(void*) {
    RenderState& r = gfx_render;
    port_fpu_check_flush_to_zero("render thread");
    if (r.render_core >= 0) port_cpu_pin_thread(r.render_core);
    pthread_mutex_lock(&r.mutex);
    for (;;) {
        while (r.done == r.posted) pthread_cond_wait(&r.work, &r.mutex);
        RenderJob job = r.job;
        pthread_mutex_unlock(&r.mutex);

        double cpu0 = gfx_thread_cpu_seconds();
        u64 t0 = gfx_now_ns();
        if (job.copy) {
            u32 free_claim = 0;
            if (__atomic_compare_exchange_n(&r.claim, &free_claim, 1u, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST))
                gfx_task_done();
            gfx_wait_for_halves();
        }
        gfx_run_task(gfx_snapshot_translate(job.display_list), job.number, job.frame_buffer);
        u32 micros = (u32)((gfx_now_ns() - t0) / 1000u);
        double cpu = gfx_thread_cpu_seconds() - cpu0;

        pthread_mutex_lock(&r.mutex);
        r.last_draw_us = micros;
        r.cpu_total += cpu;
        r.finished_task = job.task;
        r.finished_number = job.number;
        r.done++;
        pthread_cond_broadcast(&r.done_cond);
    }
    return nullptr;
}

void gfx_task_done() {
    const GfxSnapshot& s = gfx_snapshot;
    gfx_snapshot_copy(s.split, s.count);
    __atomic_add_fetch(&gfx_render.halves, 1u, __ATOMIC_SEQ_CST);
}

// ---------------------------------------------------------------------------
// Waits of the game thread

void gfx_wait_render_idle(int reason) {
    RenderState& r = gfx_render;
    if (r.done == r.posted) return;
    u64 t0 = gfx_now_ns();
    while (r.done != r.posted) gfx_done_wait();
    r.stats.waits[reason]++;
    r.stats.wait_ns[reason] += gfx_now_ns() - t0;
}

// Until the render thread has made `target` draws into RAM in its task, or
// finished the task (mutex held).
static void gfx_wait_depth_row_reads(s32 target) {
    RenderState& r = gfx_render;
    r.ram_target = target;
    r.stats.ram_waits++;
    u64 t0 = gfx_now_ns();
    while (r.ram_draws < target && r.done != r.posted) gfx_done_wait();
    if (r.done == r.posted) r.stats.ram_waits_to_end++;
    r.stats.ram_wait_ns += gfx_now_ns() - t0;
}

void gfx_wait_swap() {
    RenderState& r = gfx_render;
    if (!r.on) return;
    pthread_mutex_lock(&r.mutex);
    gfx_wait_render_idle(GFX_WAIT_SYNC);
    pthread_mutex_unlock(&r.mutex);
}

// ---------------------------------------------------------------------------
// Hand-over

// The early task at its start (mutex held): true when it is accepted as
// drawn, false when the task must be drawn (again).
static bool gfx_take_early_task(OSTask* task) {
    RenderState& r = gfx_render;
    bool same = task == r.early_task && task->data_ptr == r.early_list;
    u64 t0 = gfx_now_ns();
    bool unchanged = same && gfx_snapshot_unchanged();
    u64 t1 = gfx_now_ns();
    r.stats.compare_ns += t1 - t0;
    if (unchanged) {
        r.early_task = nullptr;
        r.stats.early_accepted++;
        r.stats.early_ns += t1 - r.early_at_ns;
        r.ram_task_posted = r.posted;
        r.zrow_expect = r.early_expect;
        if (r.early_target != 0) gfx_wait_depth_row_reads(r.early_target);
        return true;
    }
    if (same)
        r.stats.early_redrawn++;
    else
        r.stats.early_other++;
    gfx_wait_render_idle(GFX_WAIT_HAND_OVER);
    r.early_task = nullptr;
    // The early picture is never reported: the task is drawn again.
    r.reported = r.done;
    return false;
}

void gfx_hand_over_task(OSTask* task, s32 number, u32 frame_buffer) {
    RenderState& r = gfx_render;
    pthread_mutex_lock(&r.mutex);
    if (r.early_task != nullptr && gfx_take_early_task(task)) {
        pthread_mutex_unlock(&r.mutex);
        return;
    }
    s32 expectation = 0;
    s32 target = gfx_snapshot_build(task, number, frame_buffer, &expectation);
    r.zrow_expect = expectation;
    r.ram_task_posted = r.posted;
    if (target != 0) gfx_wait_depth_row_reads(target);
    pthread_mutex_unlock(&r.mutex);
}

bool gfx_render_idle() {
    RenderState& r = gfx_render;
    if (!r.on) return false;
    pthread_mutex_lock(&r.mutex);
    bool idle = gfx_snapshot.buffer != nullptr && r.posted == r.done && r.done == r.reported &&
                r.early_task == nullptr;
    pthread_mutex_unlock(&r.mutex);
    return idle;
}

void gfx_render_submit(OSTask* task, s32 number, u32 frame_buffer) {
    RenderState& r = gfx_render;
    pthread_mutex_lock(&r.mutex);
    s32 expectation = 0;
    s32 target = gfx_snapshot_build(task, number, frame_buffer, &expectation);
    r.early_task = task;
    r.early_list = task->data_ptr;
    r.early_target = target;
    r.early_expect = expectation;
    r.early_at_ns = gfx_now_ns();
    r.stats.early_handed++;
    pthread_mutex_unlock(&r.mutex);
}

// ---------------------------------------------------------------------------
// Draws into RAM and the camera's depth row

void gfx_count_depth_row_read() {
    RenderState& r = gfx_render;
    if (!r.on) return;
    pthread_mutex_lock(&r.mutex);
    s32 n = ++r.ram_draws;
    if (n == r.ram_target || (r.posted == r.ram_task_posted && n == r.zrow_expect))
        pthread_cond_broadcast(&r.done_cond);
    pthread_mutex_unlock(&r.mutex);
}

static bool gfx_image_listed(const u32* list, s32 count, u32 address) {
    for (s32 i = 0; i < count; i++)
        if (gfx_same_image(list[i], address)) return true;
    return false;
}

static void gfx_image_list_add(u32* list, s32* count, u32 address) {
    if (address == 0 || gfx_image_listed(list, *count, address) || *count >= GFX_IMAGE_LIST) return;
    list[(*count)++] = address;
}

bool gfx_depth_row_image(u32 address) {
    return gfx_image_listed(gfx_render.zrow_images, gfx_render.zrow_count, address);
}

bool gfx_ram_image_known(u32 address) {
    return gfx_image_listed(gfx_render.ram_images, gfx_render.ram_image_count, address);
}

void gfx_note_ram_image(u32 address) {
    gfx_image_list_add(gfx_render.ram_images, &gfx_render.ram_image_count, address);
}

bool gfx_depth_row_drawn() {
    const RenderState& r = gfx_render;
    return r.done >= r.ram_task_posted || r.ram_draws >= r.zrow_expect;
}

bool gfx_depth_row_ready() {
    pthread_mutex_lock(&gfx_render.mutex);
    bool ready = gfx_depth_row_drawn();
    pthread_mutex_unlock(&gfx_render.mutex);
    return ready;
}

static int gfx_depth_row_ready_predicate() { return gfx_depth_row_ready() ? 1 : 0; }

void gfx_depth_row_sync(u32 address) {
    RenderState& r = gfx_render;
    if (!r.on || !r.zrow_wait) return;
    pthread_mutex_lock(&r.mutex);
    r.stats.zrow_calls++;
    gfx_image_list_add(r.zrow_images, &r.zrow_count, address);
    if (!gfx_depth_row_drawn()) {
        r.stats.zrow_waits++;
        u64 t0 = gfx_now_ns();
        if (port_play_mode()) {
            // The emulation goes on with other threads while this one polls.
            r.game_in_sync = 1;
            pthread_mutex_unlock(&r.mutex);
            port_os_wait_until(gfx_depth_row_ready_predicate);
            pthread_mutex_lock(&r.mutex);
            r.game_in_sync = 0;
        } else {
            while (!gfx_depth_row_drawn()) gfx_done_wait();
        }
        r.stats.zrow_ns += gfx_now_ns() - t0;
    }
    pthread_mutex_unlock(&r.mutex);
}

bool gfx_render_on() { return gfx_render.on != 0; }

void gfx_render_forget() {
    RenderState& r = gfx_render;
    pthread_mutex_lock(&r.mutex);
    r.on = 0;
    r.posted = r.done = r.reported = 0;
    r.job = {};
    r.early_task = nullptr;
    r.ram_target = r.ram_draws = r.ram_task_posted = r.zrow_expect = 0;
    r.zrow_count = r.ram_image_count = 0;
    r.game_in_sync = r.vsync_wait = 0;
    r.guard_armed = 0;
    r.first_report_done = 0;
    r.cpu_total = r.cpu_reported = 0;
    r.stats = {};
    pthread_mutex_unlock(&r.mutex);
}
