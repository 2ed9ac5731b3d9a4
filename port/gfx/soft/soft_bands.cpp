// Row bands, streaming and split triangles.
//
// Ownership: only the caller fills and drains the queue and posts the band,
// split and streaming jobs. A queue entry below queued_count is never changed
// while the streaming job may read it; the drain changes a range only after
// the join. The worker walks its own copy of a float triangle; a fixed-point
// record is shared read-only. Span pipelines on both threads touch only the
// pixels of their own rows.
#include "gfx/soft/soft_bands.h"

#include <cstdlib>
#include <cstring>

#include "gfx/gfx_log.h"
#include "gfx/soft/soft_batch.h"
#include "gfx/soft/soft_drainstat.h"
#include "gfx/soft/soft_edge.h"
#include "gfx/soft/soft_walk_bands.h"
#include "gfx/soft/soft_walk_rows.h"
#include "gfx/soft/soft_worker.h"

static QueuedDraw queue_entries[GFX_SOFT_QUEUE_DRAWS];
static QueuedRowRange queue_ranges[GFX_SOFT_QUEUE_DRAWS];
DrawQueue gfx_soft_queue = {queue_entries, queue_ranges, 0, 0.0f, 0, 0, 0, 0, -1, 0, 0};
SoftBandSwitches gfx_soft_band_switches = {-1, -1, -1, -1, -1};

// Band chunks of 8 rows, split claims of 4, streaming pieces of 16 rows so
// that a stop takes effect quickly; a split needs at most 1024 rows (the
// running totals have room for that many).
enum : s32 {
    BAND_AUTOMATIC = 1000,
    BAND_AUTOMATIC_CHUNK = 8,
    SPLIT_AUTOMATIC_CHUNK = 4,
    SPLIT_MAX_ROWS = 1024,
    STREAM_PIECE_ROWS = 16,
    STREAM_CLOCK_EVERY = 64,
};
static const u32 STREAM_IDLE_US = 1000;

static inline s32 load(const s32* p) { return __atomic_load_n(p, __ATOMIC_SEQ_CST); }
static inline void store(s32* p, s32 v) { __atomic_store_n(p, v, __ATOMIC_SEQ_CST); }

static inline void bands_yield() { __asm__ volatile("yield" ::: "memory"); }

static s32 bands_decimal(const char* name, s32 unset) {
    const char* v = port_getenv(name);
    if (v == nullptr || v[0] == '\0') return unset;
    const long n = strtol(v, nullptr, 10);
    return n > 0x7FFFFFFF ? 0x7FFFFFFF : n < -0x7FFFFFFF ? -0x7FFFFFFF : (s32)n;
}

// Walks rows [first, end) of queued draw k with the walker of its kind.
static s32 bands_walk(s32 k, s32 first, s32 end) {
    QueuedDraw* d = &gfx_soft_queue.entries[k];
    if (first >= end) return 0;
    gfx_render_poll_wake();
    if (d->kind == GFX_SOFT_QUEUED_ROWS) return gfx_soft_walk_rows(&d->rows.tri, first, end);
    return gfx_soft_walk_band(&d->fixed, first, end);
}

// ---------------------------------------------------------------------------
// Switches

s32 gfx_soft_split_setup() {
    SoftBandSwitches* s = &gfx_soft_band_switches;
    gfx_worker_start();
    s->split_min_pixels = bands_decimal("ZUL_SPLITPX", 800);
    s32 rows = bands_decimal("ZUL_SPLITROWS", 8);
    s->split_min_rows = rows < 2 ? 2 : rows;
    return s->split_min_rows;
}

s32 gfx_soft_claim_chunk() {
    SoftBandSwitches* s = &gfx_soft_band_switches;
    if (s->claim_chunk < 0) {
        const char* v = port_getenv("YK_STEALROWS");
        if (v == nullptr || v[0] == '\0')
            s->claim_chunk = SPLIT_AUTOMATIC_CHUNK;
        else if (v[0] == 'a')
            s->claim_chunk = BAND_AUTOMATIC;
        else {
            const s32 n = bands_decimal("YK_STEALROWS", SPLIT_AUTOMATIC_CHUNK);
            s->claim_chunk = n < 0 ? 0 : n;
        }
    }
    if (s->claim_chunk == BAND_AUTOMATIC) return gfx_auto_flag != 0 ? SPLIT_AUTOMATIC_CHUNK : 0;
    return s->claim_chunk;
}

static s32 bands_min_area() {
    SoftBandSwitches* s = &gfx_soft_band_switches;
    if (s->band_min_area < 0) {
        const s32 n = bands_decimal("YK_BANDPX", 0);
        s->band_min_area = n < 0 ? 0 : n;
    }
    return s->band_min_area;
}

static s32 bands_capacity() {
    SoftBandSwitches* s = &gfx_soft_band_switches;
    if (s->pend_max < 0) {
        const s32 n = bands_decimal("PORT_PENDMAX", 0);
        s->pend_max = (n >= 1 && n < GFX_SOFT_QUEUE_DRAWS) ? n : GFX_SOFT_QUEUE_DRAWS;
    }
    return s->pend_max;
}

// ---------------------------------------------------------------------------
// The split row

// Whether a triangle of this many rows may be shared with the worker at all.
static inline bool bands_rows_shared(s32 rows) {
    if (gfx_soft_band_switches.split_min_pixels < 0) gfx_soft_split_setup();
    return rows <= SPLIT_MAX_ROWS && rows >= gfx_soft_band_switches.split_min_rows &&
           gfx_worker_is_on();
}

s32 gfx_soft_split_row(s32 x_min, s32 x_end, s32 first_row, s32 end_row, float c0, float b0,
                       float y00, float c1, float b1, float y01, float c2, float b2, float y02,
                       float sign, float step0, float step1, float step2) {
    const s32 rows = end_row - first_row;
    if (!bands_rows_shared(rows)) return -1;
    const float c[3] = {c0, c1, c2}, b[3] = {b0, b1, b2}, y0[3] = {y00, y01, y02};
    const float d[3] = {step0, step1, step2};
    float inv[3];
    for (int j = 0; j < 3; j++) inv[j] = d[j] != 0.0f ? 1.0f / d[j] : 0.0f;
    const float width = (float)(x_end - x_min);

    // The covered width of each row, from the three edges; running totals.
    float running[SPLIT_MAX_ROWS];
    float total = 0.0f;
    for (s32 r = 0; r < rows; r++) {
        const float y = (float)(first_row + r) + 0.5f;
        float lo = 0.0f, hi = width;
        for (int j = 0; j < 3; j++) {
            const float v = (c[j] - (y - y0[j]) * b[j]) * sign;
            if (d[j] > 0.0f) {
                const float l = -v * inv[j];
                if (l > lo) lo = l;
            } else if (d[j] < 0.0f) {
                const float h = 1.0f - v * inv[j];
                if (h < hi) hi = h;
            } else if (v < 0.0f) {
                hi = lo;
            }
        }
        if (lo < hi) total += hi - lo;
        running[r] = total;
    }
    if ((float)gfx_soft_band_switches.split_min_pixels > total) return -1;
    s32 k = rows - 1;
    for (s32 r = 0; r < rows - 1; r++)
        if (running[r] >= total * 0.5f) {
            k = r;
            break;
        }
    const s32 split = first_row + 1 + k;
    return (first_row < split && split < end_row) ? split : -1;
}

// ---------------------------------------------------------------------------
// Edge pixels of worker jobs

// A worker job walking an edge-recording draw records into the worker's own
// list (emptied first when `fresh`), never into the frame's, which the
// drawing thread appends to at the same time.
static void bands_edges_to_worker(bool fresh) {
    if (fresh) gfx_soft_worker_edges.count = 0;
    gfx_soft_thread_edges = &gfx_soft_worker_edges;
}

static void bands_edges_to_frame() { gfx_soft_thread_edges = nullptr; }

// After the join: the worker's entries follow the frame's.
static void bands_merge_edges() {
    gfx_soft_merge_worker_edges();
    gfx_soft_worker_edges.count = 0;
}

// ---------------------------------------------------------------------------
// Split-triangle jobs

void gfx_soft_job_band(void* p) {
    FixedTriangleJob* job = (FixedTriangleJob*)p;
    const bool edges = job->triangle->edge_record != 0;
    if (edges) bands_edges_to_worker(true);
    job->pixels = gfx_soft_walk_band(job->triangle, (s32)job->a, job->b);
    if (edges) bands_edges_to_frame();
}

void gfx_soft_job_rows(void* p) {
    RowsTriangleJob* job = (RowsTriangleJob*)p;
    job->triangle.setup = &job->setup;
    const bool edges = job->setup.edge_record != 0;
    if (edges) bands_edges_to_worker(true);
    job->pixels = gfx_soft_walk_rows(&job->triangle, (s32)job->a, job->b);
    if (edges) bands_edges_to_frame();
}

void gfx_soft_job_band_claimed(void* p) {
    FixedTriangleJob* job = (FixedTriangleJob*)p;
    s32 first, end;
    while (gfx_soft_claim_rows(&job->a, job->b, false, &first, &end))
        job->pixels += gfx_soft_walk_band(job->triangle, first, end);
}

void gfx_soft_job_rows_claimed(void* p) {
    RowsTriangleJob* job = (RowsTriangleJob*)p;
    job->triangle.setup = &job->setup;
    s32 first, end;
    while (gfx_soft_claim_rows(&job->a, job->b, false, &first, &end))
        job->pixels += gfx_soft_walk_rows(&job->triangle, first, end);
}

// The split of a triangle drawn at once: -1 when it is drawn whole, else the
// split row; *chunk is the rows per claim (0: two halves).
static s32 bands_split(const SoftSetupWork* w, bool edge_record, s32* chunk) {
    if (w->hud || !bands_rows_shared(w->y_end - w->y_min)) return -1;
    const SoftTriangle* r = &w->tri;
    const s32 split = gfx_soft_split_row(
        r->x_min, r->x_end, w->y_min, w->y_end, r->edge0[0], r->edge0[1], r->edge0[2], r->edge1[0],
        r->edge1[1], r->edge1[2], r->edge2[0], r->edge2[1], r->edge2[2], r->sign, r->edge_step[0],
        r->edge_step[1], r->edge_step[2]);
    if (split < 0) return -1;
    *chunk = edge_record ? 0 : gfx_soft_claim_chunk();
    return split;
}

// A triangle the worker may take rows of (out of line: its job record stays
// off the stack of the triangles walked whole).
__attribute__((noinline)) static s32 bands_rows_shared_draw(SoftSetupWork* w) {
    const bool edges = w->setup.edge_record != 0;
    s32 chunk = 0;
    const s32 split = bands_split(w, edges, &chunk);
    if (split < 0) return gfx_soft_walk_rows(&w->tri, w->y_min, w->y_end);
    RowsTriangleJob job;
    job.triangle = w->tri;
    job.setup = w->setup;
    job.pixels = 0;
    s32 drawn = 0;
    if (chunk > 0) {
        job.a = gfx_soft_claim_word(w->y_min, w->y_end);
        job.b = chunk;
        gfx_worker_post(gfx_soft_job_rows_claimed, &job);
        s32 first, end;
        while (gfx_soft_claim_rows(&job.a, chunk, true, &first, &end))
            drawn += gfx_soft_walk_rows(&w->tri, first, end);
        gfx_worker_join();
    } else {
        job.a = (u32)split;
        job.b = w->y_end;
        gfx_worker_post(gfx_soft_job_rows, &job);
        drawn = gfx_soft_walk_rows(&w->tri, w->y_min, split);
        gfx_worker_join();
        if (edges) bands_merge_edges();
    }
    return drawn + job.pixels;
}

s32 gfx_soft_draw_rows_now(SoftSetupWork* w) {
    // Most triangles are too small to share: walked whole before anything
    // for the worker is set up.
    if (w->hud || !bands_rows_shared(w->y_end - w->y_min))
        return gfx_soft_walk_rows(&w->tri, w->y_min, w->y_end);
    return bands_rows_shared_draw(w);
}

s32 gfx_soft_draw_fixed_now(SoftSetupWork* w, const SoftFixedTriangle* fixed) {
    const bool edges = fixed->edge_record != 0;
    s32 chunk = 0;
    const s32 split = bands_split(w, edges, &chunk);
    if (split < 0) return gfx_soft_walk_band(fixed, w->y_min, w->y_end);
    FixedTriangleJob job = {fixed, 0, 0, 0};
    s32 drawn = 0;
    if (chunk > 0) {
        job.a = gfx_soft_claim_word(w->y_min, w->y_end);
        job.b = chunk;
        gfx_worker_post(gfx_soft_job_band_claimed, &job);
        s32 first, end;
        while (gfx_soft_claim_rows(&job.a, chunk, true, &first, &end))
            drawn += gfx_soft_walk_band(fixed, first, end);
        gfx_worker_join();
    } else {
        job.a = (u32)split;
        job.b = w->y_end;
        gfx_worker_post(gfx_soft_job_band, &job);
        drawn = gfx_soft_walk_band(fixed, w->y_min, split);
        gfx_worker_join();
        if (edges) bands_merge_edges();
    }
    return drawn + job.pixels;
}

// ---------------------------------------------------------------------------
// The queue

s32 gfx_soft_queue_draw(SoftSetupWork* w, u8 may, bool row_walker, u8 stat) {
    DrawQueue* q = &gfx_soft_queue;
    if (q->queued_count >= bands_capacity()) gfx_soft_run_queued(3102);
    const s32 n = q->queued_count;
    QueuedDraw* d = &q->entries[n];
    d->stat = stat;
    d->alone = w->setup.edge_record;
    if (row_walker) {
        d->kind = GFX_SOFT_QUEUED_ROWS;
        d->rows.tri = w->tri;
        d->rows.setup = w->setup;
        d->rows.tri.setup = &d->rows.setup;
    } else {
        d->kind = GFX_SOFT_QUEUED_FIXED;
        gfx_soft_setup_fill_fixed(w, may, &d->fixed);
        d->fixed.coverage = w->tri.coverage;
    }
    q->ranges[n].first = (s16)w->y_min;
    q->ranges[n].end = (s16)w->y_end;
    const float box = (float)(w->tri.x_end - w->tri.x_min) * (float)(w->y_end - w->y_min);
    const float half = (w->area < 0.0f ? -w->area : w->area) * 0.5f;
    q->queued_area += box < half ? box : half;
    // The entry and its range are complete before the worker can see them.
    store(&q->queued_count, n + 1);
    if (gfx_soft_batch_streams && load(&q->stream_busy) == 0) gfx_soft_stream_start();
    return 0;
}

// ---------------------------------------------------------------------------
// Streaming

void gfx_soft_stream_start() {
    DrawQueue* q = &gfx_soft_queue;
    gfx_worker_join();
    store(&q->stream_busy, 1);
    q->stream_started = 1;
    gfx_worker_post(gfx_soft_stream_job, nullptr);
}

void gfx_soft_stream_job(void*) {
    DrawQueue* q = &gfx_soft_queue;
    s32 i = load(&q->stream_next);
    for (;;) {
        // Wait for the next queued draw, helping with row shares meanwhile;
        // 1 ms without one ends the job.
        bool idle_start_known = false;
        u32 idle_start = 0, spins = 0;
        bool stop = false;
        for (;;) {
            if (load(&q->stream_stop) != 0) {
                stop = true;
                break;
            }
            if (load(&q->queued_count) > i) break;
            if (gfx_worker_steal_rows() > 0) {
                idle_start_known = false;
                spins = 0;
                continue;
            }
            if (++spins % STREAM_CLOCK_EVERY == 0) {
                const u32 now = gfx_now_us();
                if (!idle_start_known) {
                    idle_start = now;
                    idle_start_known = true;
                } else if (now - idle_start >= STREAM_IDLE_US) {
                    stop = true;
                    break;
                }
            }
            bands_yield();
        }
        if (stop) break;

        // Draw i whole, 16 rows at a time, stopping between pieces when asked.
        const QueuedRowRange range = q->ranges[i];
        const bool edges = q->entries[i].alone != 0;
        for (s32 j = range.first; j < range.end; j += STREAM_PIECE_ROWS) {
            if (load(&q->stream_stop) != 0) {
                store(&q->stream_stop_row, j);
                stop = true;
                break;
            }
            const s32 e = j + STREAM_PIECE_ROWS < range.end ? j + STREAM_PIECE_ROWS : range.end;
            if (edges) {
                bands_edges_to_worker(false);
                q->stream_edges = 1;
            }
            q->stream_pixels += (u32)bands_walk(i, j, e);
            if (edges) bands_edges_to_frame();
        }
        if (stop) break;
        i++;
        store(&q->stream_next, i);
    }
    store(&q->stream_busy, 0);
}

// ---------------------------------------------------------------------------
// Bands

// Draws every queued draw of [first, end) over the rows [f, l), in queue
// order; returns the pixels handed to span code.
static u32 bands_draw_rows(s32 first, s32 end, s32 f, s32 l) {
    const QueuedRowRange* ranges = gfx_soft_queue.ranges;
    u32 pixels = 0;
    for (s32 k = first; k < end; k++) {
        if (ranges[k].first >= l || ranges[k].end <= f) continue;
        const s32 a = ranges[k].first > f ? ranges[k].first : f;
        const s32 b = ranges[k].end < l ? ranges[k].end : l;
        pixels += (u32)bands_walk(k, a, b);
    }
    return pixels;
}

void gfx_soft_band_job(void* p) {
    BandJob* job = (BandJob*)p;
    s32 f, l;
    while (gfx_soft_claim_rows(&job->rows, job->chunk_rows, false, &f, &l))
        job->pixels += bands_draw_rows(job->first, job->end, f, l);
}

// A run of draws that may share rows: one band over all their rows, shared
// with the worker when it is tall enough and enough is queued. Returns the
// pixels both threads handed to span code.
static u32 bands_run(s32 first, s32 end) {
    DrawQueue* q = &gfx_soft_queue;
    s32 top = q->ranges[first].first, bottom = q->ranges[first].end;
    for (s32 k = first + 1; k < end; k++) {
        if (q->ranges[k].first < top) top = q->ranges[k].first;
        if (q->ranges[k].end > bottom) bottom = q->ranges[k].end;
    }
    s32 chunk = gfx_soft_band_chunk_rows;
    if (chunk == BAND_AUTOMATIC) chunk = BAND_AUTOMATIC_CHUNK;
    if (gfx_soft_band_switches.split_min_rows < 0) gfx_soft_split_setup();
    const bool shared = chunk > 0 && bottom - top >= gfx_soft_band_switches.split_min_rows &&
                        (float)bands_min_area() <= q->queued_area && gfx_worker_is_on();
    u32 pixels = 0;
    if (!shared) {
        for (s32 k = first; k < end; k++) pixels += (u32)bands_walk(k, q->ranges[k].first, q->ranges[k].end);
        return pixels;
    }
    BandJob job = {first, end, gfx_soft_claim_word(top, bottom), chunk, 0};
    gfx_worker_post(gfx_soft_band_job, &job);
    s32 f, l;
    while (gfx_soft_claim_rows(&job.rows, chunk, true, &f, &l)) pixels += bands_draw_rows(first, end, f, l);
    gfx_worker_join();
    return pixels + job.pixels;
}

void gfx_soft_run_bands() {
    DrawQueue* q = &gfx_soft_queue;
    s32 start = 0;
    u64 pixels = 0;
    if (q->stream_started) {
        store(&q->stream_stop, 1);
        gfx_worker_join();
        store(&q->stream_stop, 0);
        q->stream_started = 0;
        start = load(&q->stream_next);
        pixels += q->stream_pixels;
        q->stream_pixels = 0;
        const s32 stop_row = load(&q->stream_stop_row);
        if (stop_row >= 0) {
            q->ranges[start].first = (s16)stop_row;
            store(&q->stream_stop_row, -1);
        }
        // The streamed draws' edge pixels precede everything drawn from here.
        if (q->stream_edges) {
            q->stream_edges = 0;
            bands_merge_edges();
        }
    }
    const s32 n = q->queued_count;
    s32 i = start;
    while (i < n) {
        s32 e = i;
        while (e < n && !q->entries[e].alone) e++;
        if (e > i) pixels += bands_run(i, e);
        i = e;
        if (i < n) {
            // An edge-recording draw: after every row of the draws before it,
            // before any row of the draws after it.
            pixels += (u32)bands_walk(i, q->ranges[i].first, q->ranges[i].end);
            i++;
        }
    }
    gfx_soft_fragments += pixels;
    q->queued_area = 0.0f;
    store(&q->queued_count, 0);
    store(&q->stream_next, 0);
}
