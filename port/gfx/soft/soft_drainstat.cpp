// Drain statistics. Touched only by the thread that drains; the streaming
// job's words (stream_next, stream_busy) are read with acquire order.
#include "gfx/soft/soft_drainstat.h"

#include <cstdio>

#include "gfx/gfx_log.h"
#include "gfx/soft/soft_bands.h"

// Counts and times drains per caller reason and prints averages once enough frames have passed.
// The begin call picks a slot and stamps the start time, the end call adds the elapsed time to
// that slot, and the report prints the table and clears it. One current slot and one start time
// are shared, so begin and end must pair without nesting.
SoftDrainStats gfx_soft_drain_stats = {-1, -1, 0, 0, 0, {}};

enum { DRAIN_LINE = 1400, DRAIN_LINE_ROOM = 1359 };

static void drain_read_switch() {
    const char* v = port_getenv("PORT_DRAINSTAT");
    gfx_soft_drain_stats.enabled = (v != nullptr && v[0] == '1') ? 1 : 0;
}

void gfx_soft_drainstat_begin(s32 reason) {
    SoftDrainStats* d = &gfx_soft_drain_stats;
    if (d->enabled < 0) drain_read_switch();
    if (d->enabled != 1) return;
    // The last slot also takes every reason that finds no slot of its own.
    int i = 0;
    while (i < GFX_SOFT_DRAIN_SLOTS - 1 && d->slot[i].reason != 0 && d->slot[i].reason != reason) i++;
    DrainStatEntry* e = &d->slot[i];
    const DrawQueue* q = &gfx_soft_queue;
    // In the shared last slot this overwrites the previous reason, so the report shows the latest
    // one beside the sums of them all.
    e->reason = reason;
    e->drains++;
    // Draws not yet claimed by the stream: 10 queued with stream_next at 7 adds 3.
    e->left += (u32)(q->queued_count - __atomic_load_n(&q->stream_next, __ATOMIC_SEQ_CST));
    d->current_slot = i;
    if (__atomic_load_n(&q->stream_busy, __ATOMIC_SEQ_CST) == 0) d->idle_count++;
    d->start_us = gfx_now_us();
}

void gfx_soft_drainstat_end() {
    SoftDrainStats* d = &gfx_soft_drain_stats;
    // The slot is negative when begin returned early with the statistics off.
    if (d->current_slot >= 0) d->slot[d->current_slot].time_us += gfx_now_us() - d->start_us;
    d->current_slot = -1;
}

void gfx_soft_drain_report() {
    SoftDrainStats* d = &gfx_soft_drain_stats;
    if (d->enabled < 0) drain_read_switch();
    if (d->enabled != 1) return;
    if (++d->frames < GFX_SOFT_DRAIN_FRAMES) return;
    int used = 0;
    u32 drains = 0, time_us = 0;
    // Slots fill from the front, so the first zero reason ends the used ones.
    while (used < GFX_SOFT_DRAIN_SLOTS && d->slot[used].reason != 0) {
        drains += d->slot[used].drains;
        time_us += d->slot[used].time_us;
        used++;
    }
    // Whole percent, rounded down: 3 idle of 8 drains gives 37.
    const u32 idle = drains > 0 ? 100u * d->idle_count / drains : 0;
    const double frames = (double)d->frames;
    char line[DRAIN_LINE];
    int len = snprintf(line, sizeof line,
                       "[drain] %u frames: %.1f drains, %.2f ms a frame, stream idle at %u%%; "
                       "line:drains/frame,left/drain,us/frame",
                       d->frames, (double)drains / frames, ((double)time_us / 1000.0) / frames, idle);
    for (int i = 0; i < used && len >= 0 && len <= DRAIN_LINE_ROOM; i++) {
        const DrainStatEntry* e = &d->slot[i];
        const int n = snprintf(line + len, sizeof line - (size_t)len, " %d:%.1f,%.0f,%.0f", e->reason,
                               (double)e->drains / frames, (double)e->left / (double)e->drains,
                               (double)e->time_us / frames);
        // snprintf returns the untruncated length, so adding it here would push len past the
        // buffer.
        if (n < 0 || len + n >= (int)sizeof line) break;  // cut where it ends
        len += n;
    }
    gfx_print("%s\n", line);
    for (DrainStatEntry& e : d->slot) e = DrainStatEntry{};
    d->frames = 0;
    d->idle_count = 0;
}
