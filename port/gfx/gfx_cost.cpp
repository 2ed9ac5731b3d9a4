// The graphics front end's own measurements: every task's wall time in
// groups of 300 frames with a histogram and the rasteriser's cost counters,
// and the end-of-run report with the render thread's waits, the snapshot's
// cost, play mode's deadline waits and the early draws.
#include <cstring>

#include "gfx/gfx_frame.h"
#include "gfx/gfx_ram_images.h"
#include "gfx/gfx_render.h"
#include "gfx/gfx_task.h"
#include "gfx/gfx_texture.h"
#include "gfx/gfx_tiles.h"
#include "gfx/soft/soft_worker.h"
#include "port_os.h"

// Adds up the wall time and cost counters of each drawing task in a fixed table and prints it all
// as a report. gfx_cost_add_task files a task under its frame's group and reads gfx_task_costs,
// which must still hold that task's counters at the call. gfx_report walks the groups in frame
// order up to the first empty one, after the render thread's lines if that thread is on. The table
// covers 400 x 300 = 120000 frames; later tasks count only towards the overall mean.
enum : u32 { GFX_COST_GROUPS = 400, GFX_GROUP_FRAMES = 300, GFX_BUCKETS = 8 };

// Upper bounds of the histogram's buckets in microseconds: 8, 12, 16.7, 25,
// 33.3, 50 and 100 ms (one, two, ... frames at 60 Hz and the usual steps
// between), then the rest.
static const u32 gfx_bucket_bounds[GFX_BUCKETS] = {8000, 12000, 16667, 25000, 33333, 50000, 100000, 0xFFFFFFFFu};

// Times are in microseconds. frames counts the tasks added, not frame numbers, and zero marks a
// group as unused.
struct GfxCostGroup {
    u32 frames;
    u32 sum_us;
    u32 max_us;
    u32 cost[GFX_COST_WORDS];
    u32 buckets[GFX_BUCKETS];
};
// The offsets leave 56 - 12 = 44 bytes for the counters, that is eleven words. A change in their
// number stops the build here until the layout is looked at again.
static_assert(sizeof(GfxCostGroup) == 88);
static_assert(offsetof(GfxCostGroup, cost) == 12);
static_assert(offsetof(GfxCostGroup, buckets) == 56);

static GfxCostGroup gfx_cost_groups[GFX_COST_GROUPS];
// Every task's wall time, also past the groups' frames: the report's means
// divide it by every frame.
static u64 gfx_cost_total_us;

void gfx_cost_add_task(u32 frame_index, u32 micros) {
    // Comes before the range check, so that frames past the table still enter the total.
    gfx_cost_total_us += micros;
    if (frame_index >= GFX_COST_GROUPS * GFX_GROUP_FRAMES) return;
    // Frame 299 falls into group 0, frame 300 into group 1, and 119999 into the last, 399.
    GfxCostGroup& g = gfx_cost_groups[frame_index / GFX_GROUP_FRAMES];
    g.frames++;
    g.sum_us += micros;
    if (micros > g.max_us) g.max_us = micros;
    for (u32 i = 0; i < GFX_COST_WORDS; i++) g.cost[i] += gfx_task_costs.cost[i];
    // The bounds are exclusive: 8000 us already belongs to the second bucket. A task of 20000 us
    // passes 8000, 12000 and 16667 and stops at bucket 3, below 25000. The index check ends the
    // search at the last bucket even for the largest possible time.
    u32 b = 0;
    while (micros >= gfx_bucket_bounds[b] && b + 1 < GFX_BUCKETS) b++;
    g.buckets[b]++;
}

void gfx_cost_forget() {
    // Resets only what is kept here. The frame index, the render thread's statistics and the RAM
    // image time live elsewhere and keep their values.
    memset(gfx_cost_groups, 0, sizeof gfx_cost_groups);
    gfx_cost_total_us = 0;
}

static double gfx_ms(u64 ns) { return (double)ns / 1e6; }

// An empty count gives 0 and not a division by zero, so a line can be printed before anything of
// its kind has happened.
static double gfx_per(double value, u64 count) { return count != 0 ? value / (double)count : 0.0; }

// ---------------------------------------------------------------------------
// The report's render-thread lines

static void gfx_report_render_thread() {
    const RenderState& r = gfx_render;
    const RenderStats& s = r.stats;
    bool play = port_play_mode();
    port_log("[gfx] render thread: %ld tasks; the game waited for it %u times at a hand-over (%.1f ms), %u at a present "
             "(%.1f ms), %u at a sync (%.1f ms); cores %s\n",
             (long)r.done, (unsigned)s.waits[GFX_WAIT_HAND_OVER], gfx_ms(s.wait_ns[GFX_WAIT_HAND_OVER]),
             (unsigned)s.waits[GFX_WAIT_PRESENT], gfx_ms(s.wait_ns[GFX_WAIT_PRESENT]), (unsigned)s.waits[GFX_WAIT_SYNC],
             gfx_ms(s.wait_ns[GFX_WAIT_SYNC]), play ? r.cores_name : "not pinned");
    if (s.copy_tasks != 0)
        port_log("[gfx] the RSP's inputs copied at each start: %.1f KB and %.3f ms a task (the game thread; %.3f ms of it "
                 "the copy); %llu tasks drew into RAM and were waited for until those draws were done (%.1f ms; %llu to "
                 "their end)\n",
                 gfx_per((double)s.copy_bytes / 1024.0, s.copy_tasks), gfx_per(gfx_ms(s.build_ns), s.copy_tasks),
                 gfx_per(gfx_ms(s.copy_ns), s.copy_tasks), (unsigned long long)s.ram_waits, gfx_ms(s.ram_wait_ns),
                 (unsigned long long)s.ram_waits_to_end);
    if (play) {
        port_log("[gfx] the game thread's waits for a deadline: %llu sleeps for the panel's vsync (%llu ended by the "
                 "guard's timeout), %llu for the render thread's signal (%llu by the guard), %llu on the kernel's tick; "
                 "%llu waits yielded to the deadline (%.1f s in all)\n",
                 (unsigned long long)s.kind_waits[GFX_KIND_VSYNC], (unsigned long long)s.kind_guard[GFX_KIND_VSYNC],
                 (unsigned long long)s.kind_waits[GFX_KIND_SIGNAL], (unsigned long long)s.kind_guard[GFX_KIND_SIGNAL],
                 (unsigned long long)s.kind_waits[GFX_KIND_TICK], (unsigned long long)s.yields,
                 (double)s.yield_ns / 1e9);
        // Indexed by wait kind. The null entries must not reach the format string, so the loop
        // below runs only from the vsync kind to the signal kind, which have to stay at positions
        // 1 and 2.
        static const char* const names[GFX_KINDS] = {nullptr, "the panel's vsync", "the render thread", nullptr};
        for (int k = GFX_KIND_VSYNC; k <= GFX_KIND_SIGNAL; k++) {
            // Kinds that never woke late get no line.
            if (s.late[k] == 0) continue;
            port_log("[gfx] woken for a deadline by %s %llu times: %.2f ms after it (mean), %.1f at most, %llu more "
                     "than 2 ms, %llu more than 8\n",
                     names[k], (unsigned long long)s.late[k], gfx_per(gfx_ms(s.late_sum[k]), s.late[k]),
                     gfx_ms(s.late_max[k]), (unsigned long long)s.late_2ms[k], (unsigned long long)s.late_8ms[k]);
        }
    }
    if (r.nice_value != 0)
        port_log("[gfx] the game thread yielded at nice %d before a deadline %llu times (PORT_SPIN_NICE)\n",
                 (int)r.nice_value, (unsigned long long)s.nice_on);
    if (s.copy_tasks != 0)
        port_log("[gfx] the copy's second half: on the render thread for %llu of %llu tasks%s\n",
                 (unsigned long long)s.second_half_render, (unsigned long long)s.copy_tasks,
                 r.copy_split ? "" : " (PORT_DRAW_COPY_SPLIT=0: all on the game thread)");
    // The two means have different divisors: the lead time is spread over the tasks accepted, the
    // comparison over all that were handed over. None may have been accepted, which gfx_per turns
    // into 0.
    if (s.early_handed != 0)
        port_log("[gfx] drawn early (PORT_DRAW_EARLY): %llu tasks handed over before their start (%.1f ms before it, "
                 "mean), %llu drawn again (their RSP inputs changed), %llu not the task started; the comparison %.3f ms "
                 "a task\n",
                 (unsigned long long)s.early_handed, gfx_per(gfx_ms(s.early_ns), s.early_accepted),
                 (unsigned long long)s.early_redrawn, (unsigned long long)s.early_other,
                 gfx_per(gfx_ms(s.compare_ns), s.early_handed));
    if (r.zrow_wait)
        port_log("[gfx] the camera's depth row: %llu reads, %llu waited for the render thread (%.1f ms in all); %d rows "
                 "known\n",
                 (unsigned long long)s.zrow_calls, (unsigned long long)s.zrow_waits, gfx_ms(s.zrow_ns),
                 (int)r.zrow_count);
    else
        port_log("[gfx] the camera's depth row: PORT_ZROW_WAIT=0, waited for at each task's start\n");
}

// ---------------------------------------------------------------------------
// The report

void gfx_report() {
    u32 frames = gfx_task_costs.frame_index;
    // Also keeps the per-frame divisions at the end from dividing by zero.
    if (frames == 0) return;
    if (gfx_render.on) gfx_report_render_thread();
    u32 posts = 0, sleeps = 0;
    gfx_worker_take_stats(&posts, &sleeps);

    port_log("[gfx] drawing cost by wall clock, per %d frames: mean ms, max ms | 3D 2D tex comp clear (mean ms) | frames "
             "under 8 12 16.7 25 33.3 50 100 ms, over\n",
             (int)GFX_GROUP_FRAMES);
    // The test for an empty group ends the list and protects the divisions by g.frames in the
    // body. Groups after a gap are not printed.
    for (u32 i = 0; i < GFX_COST_GROUPS && gfx_cost_groups[i].frames != 0; i++) {
        const GfxCostGroup& g = gfx_cost_groups[i];
        // Each append gets only the room that is left. The eight counts take at most 88
        // characters, so a row of ordinary values stays well within the buffer.
        char line[256];
        // The first column is the group's first frame number. A sum of 3000000 us over 300 frames
        // prints as 10.00 ms.
        int n = port_format(line, sizeof line, "[gfx] %5d %7.2f %7.2f |", (int)(i * GFX_GROUP_FRAMES),
                            (double)g.sum_us / g.frames / 1000.0, (double)g.max_us / 1000.0);
        // Prints only the counters from 3D to clear, in the order of the heading above; the enum
        // must keep them adjacent.
        for (int c = GFX_COST_3D; c <= GFX_COST_CLEAR; c++)
            n += port_format(line + n, sizeof line - n, " %6.2f", (double)g.cost[c] / g.frames / 1000.0);
        n += port_format(line + n, sizeof line - n, " |");
        for (u32 b : g.buckets) n += port_format(line + n, sizeof line - n, " %u", b);
        port_log("%s\n", line);
    }
    // Divides by the frame index and not by the groups' counts, so this mean includes frames
    // beyond the table.
    port_log("[gfx] %ld frames, %.2f ms mean wall per frame; second core: %u jobs (%u run by the caller: the worker had "
             "not started them), %u sleeps\n",
             (long)frames, (double)gfx_cost_total_us / 1000.0 / frames, posts, gfx_worker_stolen_count(), sleeps);
    // The share needs its own zero check, since the total can be 0 after gfx_cost_forget while
    // frames is not.
    port_log("[gfx] images into RAM: %.3f ms mean per frame (%.2f%% of drawing)\n",
             (double)gfx_ram_pending.micros / 1000.0 / frames,
             gfx_cost_total_us != 0 ? (double)gfx_ram_pending.micros * 100.0 / (double)gfx_cost_total_us : 0.0);
}
