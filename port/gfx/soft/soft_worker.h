// The renderer worker: a second drawing thread that runs one posted job at a
// time, the lock-free row claims by which it and the caller share the rows of
// a draw, and row sharing, a small parallel-for over at most 1023 items.
//
// Only the caller (the thread that calls the renderer operations) posts,
// joins and starts shares; the worker runs jobs and steals shared items. Both
// always draw whole rows of a draw, never the same row of one draw at once.
#pragma once

#include <cstddef>

#include "port.h"

// A job and the row function of a share.
typedef void (*GfxWorkerJob)(void* arg);
typedef void (*GfxWorkerRows)(void* context, s32 first, s32 end);

// The hand-off between the caller and the worker. Sequence words count jobs:
// job_seq - job_done is 0 (idle) or 1 (posted, not finished); job_claim
// equals job_seq once a thread has taken the job.
struct alignas(64) WorkerBlock {
    s32 caller_core;     // core the worker start pins the caller to; < 0: not pinned
    s32 cores_keep_off;  // non-zero: the core plan keeps the worker off
    GfxWorkerRows share_fn;
    void* share_context;
    alignas(64) s32 share_done;  // items of the current share the worker finished
    alignas(64) u32 share_word;  // RowShareWord: next (0-9), end (10-19), chunk (20-31)
    u32 job_seq;                 // last posted job; the worker sleeps on it
    s32 worker_sleeping;
    u32 job_claim;               // last job taken, by either thread
    GfxWorkerJob job_fn;
    void* job_arg;
    u32 job_done;                // last finished job; a joining caller sleeps on it
    s32 caller_sleeping;
    u32 caller_ran;              // jobs the caller ran itself
    u32 join_sleeps;             // times a joining caller went to sleep
    u32 posts;                   // jobs posted to the running worker
};
static_assert(offsetof(WorkerBlock, share_fn) == 8);
static_assert(offsetof(WorkerBlock, share_done) == 64);
static_assert(offsetof(WorkerBlock, share_word) == 128);
static_assert(offsetof(WorkerBlock, job_seq) == 132);
static_assert(offsetof(WorkerBlock, job_done) == 152);
static_assert(offsetof(WorkerBlock, posts) == 168);
static_assert(sizeof(WorkerBlock) == 192);

extern WorkerBlock gfx_worker_block;

// RowClaimWord: bits 0-15 the first row not yet claimed, bits 16-31 one past
// the last. The owner claims from the front, the other thread from the back.
static inline u32 gfx_soft_claim_word(s32 first, s32 end) {
    return ((u32)first & 0xFFFFu) | ((u32)end & 0xFFFFu) << 16;
}

// Stores the core plan: the caller's core, the worker's core (negative: not
// pinned) and whether the plan keeps the worker off. Before the worker starts.
void gfx_worker_set_mode(s32 caller_core, s32 worker_core, s32 keep_off);

// Decides once whether the worker runs and starts it: 1 running, 0 off.
s32 gfx_worker_start();

// The worker's state: -1 not decided, 0 off, 1 running (written by the start
// alone).
extern s32 gfx_worker_state;

static inline bool gfx_worker_is_on() { return gfx_worker_state == 1; }

// Hands one job to the worker; without a running worker the job runs here at
// once. The caller joins before it posts again.
void gfx_worker_post(GfxWorkerJob fn, void* arg);

// Returns when the last posted job is finished, running it here when the
// worker has not taken it (unless PORT_WORKER_STEAL is "0").
void gfx_worker_join();

// Calls fn over disjoint ranges covering [0, count) exactly once, here and on
// the spinning worker; count below 1024, chunk 1 to 255, else all here.
void gfx_worker_share_rows(GfxWorkerRows fn, void* context, s32 count, s32 chunk);

// The worker's side of a share: takes ranges from the back until none is
// left; returns the items it processed.
s32 gfx_worker_steal_rows();

// Stores the posts and the join sleeps (either pointer may be null) and
// clears both.
void gfx_worker_take_stats(u32* posts, u32* sleeps);

// Jobs the caller ran itself.
u32 gfx_worker_stolen_count();

// Takes up to chunk rows of *word, from the front or the back: false when the
// word is empty, else the claimed rows [*first, *end).
bool gfx_soft_claim_rows(u32* word, s32 chunk, bool from_front, s32* first, s32* end);
