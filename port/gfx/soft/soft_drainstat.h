// Drain statistics (PORT_DRAINSTAT): every drain that finds queued work is
// counted and timed under the reason code its caller names, and every 300
// frames one "[drain]" line reports per reason how often it drained, how much
// queued work the streaming job still had ahead of it, and how long the
// drains took.
#pragma once

#include "port.h"

struct DrainStatEntry {
    s32 reason;     // 0: a free slot
    u32 drains;
    u32 left;       // sum of the draws the streaming job had not finished
    u32 time_us;    // sum of the drains' durations
};
static_assert(sizeof(DrainStatEntry) == 16);

enum { GFX_SOFT_DRAIN_SLOTS = 48, GFX_SOFT_DRAIN_FRAMES = 300 };

struct SoftDrainStats {
    s32 enabled;            // -1 until PORT_DRAINSTAT is read, then 0 or 1
    s32 current_slot;       // slot of the drain being timed, -1 when none
    u32 start_us;
    u32 frames;             // frames since the last report
    u32 idle_count;         // drains begun while no streaming job ran
    DrainStatEntry slot[GFX_SOFT_DRAIN_SLOTS];
};
extern SoftDrainStats gfx_soft_drain_stats;

// Opens and closes the timing of one drain; called only while the switch is
// not 0 (also while it is still unread), around the run of the bands.
void gfx_soft_drainstat_begin(s32 reason);
void gfx_soft_drainstat_end();

// Once per frame, by the frame end right after its drain.
void gfx_soft_drain_report();
