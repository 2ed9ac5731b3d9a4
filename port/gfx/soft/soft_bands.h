// Row bands, streaming and split triangles: how queued and large draws are
// shared between the caller and the renderer worker.
//
// - The draw queue: the setup queues draws; gfx_soft_run_bands drains them in
//   bands of rows, the caller claiming rows from the front of each band and
//   the worker from the back, every chunk of rows drawn with the draws in
//   queue order, so each pixel still sees the draws in queue order.
// - Streaming: while the caller sets up more draws, the worker draws those
//   already queued, whole and in queue order, in pieces of 16 rows so that a
//   drain stops it quickly; the drain resumes at the row where it stopped.
// - Splits: one large triangle drawn at once is split between the two
//   threads, by row claims or in two halves at the row that halves its
//   estimated pixels.
#pragma once

#include "gfx/soft/soft_setup.h"
#include "port.h"

enum { GFX_SOFT_QUEUE_DRAWS = 4096 };

// Kinds of queued draw.
enum : s32 { GFX_SOFT_QUEUED_ROWS = 1, GFX_SOFT_QUEUED_FIXED = 2 };

// A queued float-edge triangle with the SpanSetup its setup pointer aims at.
struct QueuedRowsDraw {
    SoftTriangle tri;
    SpanSetup setup;
};

struct QueuedDraw {
    s32 kind;       // GFX_SOFT_QUEUED_ROWS: rows walker; anything else: band walker
    u8 stat;        // the setup's walker counter (drawing does not use it)
    u8 alone;       // never shared in a band: the draw records edge pixels
    union {
        QueuedRowsDraw rows;
        SoftFixedTriangle fixed;
    };
};
static_assert(offsetof(QueuedDraw, rows) == 8);
static_assert(sizeof(QueuedDraw) == 8 + sizeof(SoftFixedTriangle));

struct QueuedRowRange {
    s16 first;
    s16 end;
};
static_assert(sizeof(QueuedRowRange) == 4);

// The queue. queued_count is stored with release order after the entry and
// its range are complete; stream_next, stream_busy and stream_stop_row are
// written by the streaming job. The entries (3 MB) and ranges are static
// arrays of GFX_SOFT_QUEUE_DRAWS each.
struct DrawQueue {
    QueuedDraw* entries;
    QueuedRowRange* ranges;
    s32 queued_count;
    float queued_area;      // estimated pixels queued
    u8 stream_started;      // a streaming job was posted since the last drain
    s32 stream_stop;        // set by the drain to stop the streaming job
    s32 stream_busy;        // 1 from gfx_soft_stream_start until the job returns
    s32 stream_next;        // first draw the streaming job has not finished
    s32 stream_stop_row;    // -1, or the row it stopped at inside stream_next
    u8 stream_edges;        // the streaming job recorded edge pixels
    u32 stream_pixels;      // pixels the streaming job handed to span code
};

extern DrawQueue gfx_soft_queue;

// Switch caches, -1 until read.
struct SoftBandSwitches {
    s32 split_min_pixels;   // ZUL_SPLITPX: least estimated pixels for a split (800)
    s32 split_min_rows;     // ZUL_SPLITROWS: least rows for a split or a shared band (8, at least 2)
    s32 claim_chunk;        // YK_STEALROWS: rows per claim of a split (4; 0 halves; 1000 automatic)
    s32 band_min_area;      // YK_BANDPX: least queued area for sharing a band (0)
    s32 pend_max;           // PORT_PENDMAX: queue capacity (1..4095, else 4096)
};
extern SoftBandSwitches gfx_soft_band_switches;

// Draws everything queued and stops streaming; the queue is empty afterwards.
void gfx_soft_run_bands();

// Queues a prepared and chosen draw (the row walker's record when row_walker,
// else the band walker's with use_pipeline = may) and returns 0. A full queue
// is run first. Streams when the batch streams and no streaming job is busy.
s32 gfx_soft_queue_draw(SoftSetupWork* work, u8 may, bool row_walker, u8 stat);

// Draws a prepared triangle at once: split with the worker when
// gfx_soft_split_row finds a split row, else on the caller alone. The
// coverage (crack map) pointer is already in the record(s). Returns the
// pixels drawn by both threads.
s32 gfx_soft_draw_rows_now(SoftSetupWork* work);
s32 gfx_soft_draw_fixed_now(SoftSetupWork* work, const SoftFixedTriangle* fixed);

// Starts the worker and reads ZUL_SPLITPX and ZUL_SPLITROWS; returns the least
// rows of a split.
s32 gfx_soft_split_setup();

// The row at which a triangle over rows [first_row, end_row) is split between
// the two threads, or -1 when it is drawn whole (edge functions as in
// SoftTriangle: three {c, b, y0}, the sign, the three x-steps).
s32 gfx_soft_split_row(s32 x_min, s32 x_end, s32 first_row, s32 end_row, float c0, float b0,
                       float y00, float c1, float b1, float y01, float c2, float b2, float y02,
                       float sign, float step0, float step1, float step2);

// Rows per claim for a split triangle; 0: two halves.
s32 gfx_soft_claim_chunk();

// Streamed drawing: the job the setup posts, and its start.
void gfx_soft_stream_start();
void gfx_soft_stream_job(void* unused);

// A band shared with the worker: draws [first, end) of the queue over the
// rows of `rows`.
struct BandJob {
    s32 first;
    s32 end;
    u32 rows;        // RowClaimWord over the band's rows
    s32 chunk_rows;
    u32 pixels;      // pixels the worker handed to span code
};
void gfx_soft_band_job(void* job);

// Split-triangle jobs. `a` and `b` are the first and end rows (the halves
// jobs) or the RowClaimWord and the rows per claim (the claimed jobs).
struct FixedTriangleJob {
    const SoftFixedTriangle* triangle;
    u32 a;
    s32 b;
    s32 pixels;
};
struct RowsTriangleJob {
    SoftTriangle triangle;
    SpanSetup setup;
    u32 a;
    s32 b;
    s32 pixels;
};
void gfx_soft_job_band(void* job);
void gfx_soft_job_band_claimed(void* job);
void gfx_soft_job_rows(void* job);
void gfx_soft_job_rows_claimed(void* job);
