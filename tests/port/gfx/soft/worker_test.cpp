// The renderer worker, row claims, bands, streaming and splits; the drain
// statistics and the sampling profiler.
//
// The worker is decided once per process, so this test program runs with
// TAMSEL_THREADS=1 and every test that needs the worker runs in a child copy
// of it with the switch unset. Pictures drawn with and without the worker are
// compared on the rasteriser benchmark's scenes, run as child programs.
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "walk_support.h"
#include "gfx/soft/soft_bands.h"
#include "gfx/soft/soft_batch.h"
#include "gfx/soft/soft_drainstat.h"
#include "gfx/soft/soft_edge.h"
#include "gfx/soft/soft_profiler.h"
#include "gfx/soft/soft_worker.h"
#include "support/child.h"
#include "support/scoped_env.h"

namespace {

// In-process tests run with the worker off; scenarios decide for themselves.
const int threads_off = getenv("TAMSEL_SCENARIO") == nullptr ? setenv("TAMSEL_THREADS", "1", 1) : 0;

const EnvChange WORKER_ALLOWED = {"TAMSEL_THREADS", "", true};

// ---------------------------------------------------------------------------
// Row claims

TEST(RowClaims, FrontAndBackClaimsNeverOverlap) {
    struct Case {
        s32 first, end, chunk;
        bool front;
        bool ok;
        s32 got_first, got_end, left_first, left_end;
    };
    const Case cases[] = {
        {10, 30, 4, true, true, 10, 14, 14, 30},   // from the front
        {10, 30, 4, false, true, 26, 30, 10, 26},  // from the back
        {10, 12, 4, true, true, 10, 12, 12, 12},   // fewer rows left than the chunk
        {10, 12, 4, false, true, 10, 12, 10, 10},
        {12, 12, 4, true, false, 0, 0, 12, 12},    // empty
        {20, 12, 4, false, false, 0, 0, 20, 12},   // next past end: empty
        // A chunk larger than any row number (a switch's value) takes the rest.
        {10, 30, 0x7FFFFFFF, true, true, 10, 30, 30, 30},
        {10, 30, 0x7FFFFFFF, false, true, 10, 30, 10, 10},
        {2000, 2048, 0x7FFFF000, true, true, 2000, 2048, 2048, 2048},
    };
    for (const Case& c : cases) {
        u32 word = gfx_soft_claim_word(c.first, c.end);
        s32 a = 0, e = 0;
        EXPECT_EQ(gfx_soft_claim_rows(&word, c.chunk, c.front, &a, &e), c.ok) << c.first << " " << c.end;
        if (c.ok) {
            EXPECT_EQ(a, c.got_first);
            EXPECT_EQ(e, c.got_end);
        }
        EXPECT_EQ(word, gfx_soft_claim_word(c.left_first, c.left_end));
    }
    // Alternating claims cover every row once.
    u32 word = gfx_soft_claim_word(3, 40);
    std::vector<int> seen(40, 0);
    s32 a, e;
    for (bool front = true; gfx_soft_claim_rows(&word, 3, front, &a, &e); front = !front)
        for (s32 r = a; r < e; r++) seen[r]++;
    for (int r = 0; r < 40; r++) EXPECT_EQ(seen[r], r >= 3 ? 1 : 0) << r;
}

// With the worker off everything runs on the caller at once.
TEST(Worker, OffRunsJobsAndSharesOnTheCaller) {
    ASSERT_FALSE(gfx_worker_is_on());
    int ran = 0;
    gfx_worker_post([](void* p) { ++*(int*)p; }, &ran);
    EXPECT_EQ(ran, 1);
    gfx_worker_join();
    EXPECT_EQ(ran, 1);
    std::vector<std::pair<s32, s32>> calls;
    gfx_worker_share_rows(
        [](void* p, s32 a, s32 e) { ((std::vector<std::pair<s32, s32>>*)p)->push_back({a, e}); },
        &calls, 600, 8);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], std::make_pair(0, 600));
}

// ---------------------------------------------------------------------------
// Worker scenarios (a child with the worker allowed)

std::atomic<int> share_hits[1024];

void share_mark(void*, s32 a, s32 e) {
    for (s32 i = a; i < e; i++) share_hits[i]++;
}

TEST(Worker, PostJoinAndShareWithTheWorker) {
    if (!in_scenario("worker")) {
        ChildResult r = run_scenario("Worker.PostJoinAndShareWithTheWorker", "worker", {WORKER_ALLOWED});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_NE(r.err.find("worker: on, "), std::string::npos) << r.err;
        return;
    }
    port_fpu_enable_flush_to_zero();
    ASSERT_EQ(gfx_worker_start(), 1);
    EXPECT_EQ(gfx_worker_start(), 1);
    ASSERT_TRUE(gfx_worker_is_on());

    // Every job runs exactly once, on whichever thread takes it.
    static std::atomic<int> runs;
    runs = 0;
    const u32 before = gfx_worker_stolen_count();
    for (int i = 0; i < 200; i++) {
        gfx_worker_post([](void*) { runs++; }, nullptr);
        if (i % 3 == 0) usleep(50);
        gfx_worker_join();
        ASSERT_EQ(runs.load(), i + 1);
    }
    u32 posts = 0, sleeps = 0;
    gfx_worker_take_stats(&posts, &sleeps);
    EXPECT_EQ(posts, 200u);
    EXPECT_LE(gfx_worker_stolen_count() - before, 200u);
    gfx_worker_take_stats(&posts, nullptr);
    EXPECT_EQ(posts, 0u);

    // A share covers every item once; refused shapes run whole on the caller.
    for (auto& h : share_hits) h = 0;
    gfx_worker_share_rows(share_mark, nullptr, 1000, 4);
    for (int i = 0; i < 1024; i++) ASSERT_EQ(share_hits[i].load(), i < 1000 ? 1 : 0) << i;
    struct Refused {
        s32 count, chunk;
    };
    for (const Refused& c : {Refused{8, 8}, Refused{1024, 8}, Refused{100, 0}, Refused{300, 256}}) {
        static std::vector<std::pair<s32, s32>> calls;
        calls.clear();
        gfx_worker_share_rows([](void*, s32 a, s32 e) { calls.push_back({a, e}); }, nullptr, c.count,
                              c.chunk);
        ASSERT_EQ(calls.size(), 1u) << c.count << " " << c.chunk;
        EXPECT_EQ(calls[0], std::make_pair(0, c.count));
    }
}

// With stealing off, a join waits for the sleeping worker, sleeping itself
// once its spin is over.
TEST(Worker, JoinWithoutStealingSleepsUntilTheWorkerRanTheJob) {
    if (!in_scenario("nosteal")) {
        ChildResult r = run_scenario("Worker.JoinWithoutStealingSleepsUntilTheWorkerRanTheJob", "nosteal",
                                     {WORKER_ALLOWED, {"PORT_WORKER_STEAL", "0"}});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        return;
    }
    port_fpu_enable_flush_to_zero();
    ASSERT_EQ(gfx_worker_start(), 1);
    usleep(50000);  // the worker's spin is over: it sleeps
    static std::atomic<int> runs;
    const u32 stolen = gfx_worker_stolen_count();
    gfx_worker_post([](void*) {
        usleep(30000);
        runs++;
    }, nullptr);
    gfx_worker_join();
    EXPECT_EQ(runs.load(), 1);
    EXPECT_EQ(gfx_worker_stolen_count(), stolen);
    u32 sleeps = 0;
    gfx_worker_take_stats(nullptr, &sleeps);
    EXPECT_EQ(sleeps, 1u);
}

TEST(Worker, OffByTheSwitchSaysSo) {
    if (in_scenario("off")) {
        EXPECT_EQ(gfx_worker_start(), 0);
        EXPECT_FALSE(gfx_worker_is_on());
        return;
    }
    ChildResult r = run_scenario("Worker.OffByTheSwitchSaysSo", "off");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(std::regex_search(r.err, std::regex("worker: off \\(TAMSEL_THREADS=1\\), [0-9]+ cores online\n")))
        << r.err;
}

// ---------------------------------------------------------------------------
// Split rows

// Edge functions of a triangle as the setup builds them.
struct Edges {
    float c[3], b[3], y0[3], step[3], sign;
    s32 x_min, x_end;
};

Edges edges_of(const float* x, const float* y) {
    Edges e;
    const double area = (double)(x[2] - x[0]) * (y[1] - y[0]) - (double)(y[2] - y[0]) * (x[1] - x[0]);
    e.sign = area > 0 ? 1.0f : -1.0f;
    e.x_min = (s32)floorf(fminf(x[0], fminf(x[1], x[2])));
    e.x_end = (s32)ceilf(fmaxf(x[0], fmaxf(x[1], x[2])));
    const int from[3] = {1, 2, 0}, to[3] = {2, 0, 1};
    const float xr = (float)e.x_min + 0.5f;
    for (int i = 0; i < 3; i++) {
        const int a = from[i], b = to[i];
        e.c[i] = (xr - x[a]) * (y[b] - y[a]);
        e.b[i] = x[b] - x[a];
        e.y0[i] = y[a];
        e.step[i] = (y[b] - y[a]) * e.sign;
    }
    return e;
}

s32 split_of(const float* x, const float* y, s32 first, s32 end) {
    const Edges e = edges_of(x, y);
    return gfx_soft_split_row(e.x_min, e.x_end, first, end, e.c[0], e.b[0], e.y0[0], e.c[1], e.b[1],
                              e.y0[1], e.c[2], e.b[2], e.y0[2], e.sign, e.step[0], e.step[1], e.step[2]);
}

TEST(Split, RowHalvesTheEstimatedPixels) {
    if (!in_scenario("split")) {
        ChildResult r = run_scenario("Split.RowHalvesTheEstimatedPixels", "split", {WORKER_ALLOWED});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        return;
    }
    port_fpu_enable_flush_to_zero();
    EXPECT_EQ(gfx_soft_split_setup(), 8);
    ASSERT_TRUE(gfx_worker_is_on());
    // Symmetric about row 32: the pixels halve there.
    const float kx[3] = {0, 0, 64}, ky[3] = {0, 64, 32};
    const s32 split = split_of(kx, ky, 0, 64);
    EXPECT_TRUE(split == 32 || split == 33) << split;
    // Widening downwards: the lower rows hold more, so the split is below the middle.
    const float wx[3] = {32, 0, 64}, wy[3] = {0, 64, 64};
    const s32 low = split_of(wx, wy, 0, 64);
    EXPECT_GT(low, 40);
    EXPECT_LT(low, 50);
    // Refused: 7 rows, 1025 rows, fewer than 800 estimated pixels.
    const float sx[3] = {0, 0, 200}, sy[3] = {0, 7, 3.5f};
    EXPECT_EQ(split_of(sx, sy, 0, 7), -1);
    const float tx[3] = {0, 0, 300}, ty[3] = {0, 1025, 512};
    EXPECT_EQ(split_of(tx, ty, 0, 1025), -1);
    EXPECT_GT(split_of(tx, ty, 0, 1024), 0);
    const float nx[3] = {0, 0, 20}, ny[3] = {0, 60, 30};  // about 600 pixels
    EXPECT_EQ(split_of(nx, ny, 0, 60), -1);
}

// ---------------------------------------------------------------------------
// Pictures with and without the worker

std::string bench_output(bool lean, const std::vector<EnvChange>& env, std::string* err = nullptr) {
    std::vector<std::string> args = {"all", "2"};
    if (lean) args.insert(args.begin(), "--lean");
    ChildResult r = run_child(TAMSEL_RASTER_BENCH, args, env);
    EXPECT_EQ(r.status, 0) << r.err;
    if (err != nullptr) *err = r.err;
    return r.out;
}

TEST(WorkerPictures, BitIdenticalWithAndWithoutTheWorker) {
    // The pictures and fragment counts of one thread, with and without the
    // lean pipelines.
    const std::string alone[2] = {bench_output(false, {{"TAMSEL_THREADS", "1"}}),
                                  bench_output(true, {{"TAMSEL_THREADS", "1"}})};
    ASSERT_NE(alone[0].find("scene d: "), std::string::npos) << alone[0];
    struct Variant {
        const char* name;
        bool lean;
        std::vector<EnvChange> env;
    };
    const Variant variants[] = {
        {"bands and streaming", false, {WORKER_ALLOWED}},
        {"bands and streaming, lean pipelines", true, {WORKER_ALLOWED}},
        {"bands alone", false, {WORKER_ALLOWED, {"YK_STREAMDRAW", "0"}}},
        {"bands run after every batch", false, {WORKER_ALLOWED, {"YK_BANDCARRY", "0"}}},
        {"a queue of 5 draws", true, {WORKER_ALLOWED, {"PORT_PENDMAX", "5"}}},
        {"split triangles by claims", false, {WORKER_ALLOWED, {"YK_BATCHBAND", "0"}, {"ZUL_SPLITPX", "100"}}},
        {"split triangles in halves", true,
         {WORKER_ALLOWED, {"YK_BATCHBAND", "0"}, {"YK_STEALROWS", "0"}, {"ZUL_SPLITPX", "100"}}},
        {"joins that never steal", false, {WORKER_ALLOWED, {"PORT_WORKER_STEAL", "0"}}},
    };
    for (const Variant& v : variants) {
        std::string err;
        EXPECT_EQ(bench_output(v.lean, v.env, &err), alone[v.lean]) << v.name;
        // The worker took jobs in every scene.
        EXPECT_NE(err.find("worker: on"), std::string::npos) << v.name << "\n" << err;
        EXPECT_EQ(std::string::npos, err.find(" 0 jobs")) << v.name << "\n" << err;
    }
}

// Edge-recording draws (blended, combiner option bit 26, edge mode on) over
// untouched pixels: the frame's edge list and the picture, in a child.
// Streamed draws and the lower halves of split draws record into the
// worker's list, appended after the join, so the list comes out in drawing
// order.
u32 fnv(u32 h, u32 v) { return (h ^ v) * 16777619u; }

std::string edge_scene_output() {
    const s32 W = 96, H = 64;
    GfxRendererOps ops = gfx_soft_renderer_ops;
    gfx_soft_set_target_size(W, H, W, H);
    ops.init();
    ops.start_frame();
    ops.set_viewport(0, 0, W, H);
    ops.set_scissor(0, 0, W, H);
    ops.new_shader((1u << 9 | 1u << 21) | 1u << 26);  // shade colour and alpha, option bit 26
    ops.set_depth_test(true);
    ops.set_depth_write(true);
    ops.set_use_alpha(true);
    gfx_soft_set_edge_mode(1);
    u32 seed = 0xE0E0E001u;
    auto next = [&seed](u32 n) {
        seed = seed * 1664525u + 1013904223u;
        return (u32)(((u64)(seed >> 8) * n) >> 24);
    };
    std::vector<BatchVertex> batch;
    for (int i = 0; i < 120; i++) {
        const float cx = (float)next(W), cy = (float)next(H);
        const float size = i % 10 == 0 ? 50.0f : 8.0f + (float)next(10);
        for (int k = 0; k < 3; k++) {
            const float angle = (float)k * 2.0943951f + (float)i;
            BatchVertex v = walk::vtx(cx + size * cosf(angle), cy + size * sinf(angle),
                                      0.1f + (float)next(80) / 100.0f, (u8)next(256), (u8)next(256),
                                      (u8)next(256), (u8)(40 + next(200)));
            batch.push_back(v);
        }
    }
    ops.draw_triangles(batch.data(), (u32)(batch.size() * sizeof(BatchVertex)), 60);
    ops.draw_triangles(batch.data() + 180, (u32)((batch.size() - 180) * sizeof(BatchVertex)), 60);
    u16* depth = nullptr;
    s32 w = 0, h = 0;
    const u32* colour = gfx_soft_get_buffers(&depth, &w, &h);
    const EdgePixelList& l = gfx_soft_frame_edges;
    u32 order = 2166136261u;
    for (s32 i = 0; i < l.count; i++) {
        const u32 entry = fnv(fnv(fnv(2166136261u, (u32)l.pixel_index[i]), l.depth[i]), l.coverage[i]);
        order = fnv(order, entry);
    }
    char line[160];
    snprintf(line, sizeof line, "edges %d order %08x picture %08x\n", (int)l.count, order,
             gfx_soft_frame_hash(colour, (u32)(w * h)));
    return line;
}

TEST(WorkerPictures, EdgeRecordingDrawsKeepTheirEdgeList) {
    if (in_scenario("edges")) {
        port_fpu_enable_flush_to_zero();
        SoftStateSaver saved;
        printf("%s", edge_scene_output().c_str());
        u32 jobs = 0;
        gfx_worker_take_stats(&jobs, nullptr);
        fprintf(stderr, "jobs %u\n", jobs);
        return;
    }
    // jobs: whether the worker takes part (edge-recording draws are never
    // shared in a band: without streaming the caller draws them all).
    auto run = [](const std::vector<EnvChange>& env, bool jobs) {
        ChildResult r = run_scenario("WorkerPictures.EdgeRecordingDrawsKeepTheirEdgeList", "edges", env);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(jobs, !std::regex_search(r.err, std::regex("jobs 0\n"))) << r.err;
        std::smatch m;
        EXPECT_TRUE(std::regex_search(r.out, m, std::regex("edges [0-9]+ order [0-9a-f]+ picture [0-9a-f]+\n")))
            << r.out;
        return m.size() > 0 ? m.str(0) : std::string();
    };
    const std::string alone = run({}, false);
    ASSERT_EQ(alone.find("edges 0 "), std::string::npos) << alone;  // the scene records edges
    EXPECT_EQ(run({WORKER_ALLOWED}, true), alone) << "streamed";
    EXPECT_EQ(run({WORKER_ALLOWED, {"PORT_PENDMAX", "5"}}, true), alone) << "streamed, a queue of 5 draws";
    EXPECT_EQ(run({WORKER_ALLOWED, {"YK_STREAMDRAW", "0"}}, false), alone) << "bands";
    EXPECT_EQ(run({WORKER_ALLOWED, {"YK_BATCHBAND", "0"}, {"ZUL_SPLITPX", "100"}}, true), alone) << "split";
}

// ---------------------------------------------------------------------------
// Streaming: a stop inside a draw resumes at the row where it stopped

class Stream : public walk::Scene {
protected:
    static std::vector<int> rows_drawn;
    static int stop_after;

    // Counts the rows drawn and asks the streaming job to stop once
    // stop_after of them are done.
    static void counting_span(const SpanSetup*, u32* colour, u16*, s32, float, float, float, float,
                              float, float, float, float, float) {
        const s32 row = (s32)((colour - gfx_soft_current.colour) / gfx_soft_current.width);
        rows_drawn[row]++;
        if (--stop_after == 0) __atomic_store_n(&gfx_soft_queue.stream_stop, 1, __ATOMIC_SEQ_CST);
    }

    // A triangle over rows [0, 60) queued for the bands.
    void queue_tall_triangle() {
        target(64, 64);
        const BatchVertex a = walk::vtx(0, 0), b = walk::vtx(0, 60), c = walk::vtx(64, 30);
        SoftSetupWork w;
        ASSERT_EQ(gfx_soft_setup_prepare(&a, &b, &c, &w), 0);
        w.tri.span_fn = counting_span;
        w.tri.coverage = nullptr;
        gfx_soft_batch_streams = 0;
        ASSERT_EQ(gfx_soft_queue_draw(&w, 1, true, 0), 0);
        ASSERT_EQ(gfx_soft_queue.queued_count, 1);
    }

    void TearDown() override {
        gfx_soft_queue.queued_count = 0;
        gfx_soft_queue.stream_next = 0;
        gfx_soft_queue.stream_stop = 0;
        gfx_soft_queue.stream_stop_row = -1;
        gfx_soft_queue.stream_started = 0;
        gfx_soft_queue.stream_busy = 0;
        gfx_soft_queue.queued_area = 0;
    }
};
std::vector<int> Stream::rows_drawn;
int Stream::stop_after;

TEST_F(Stream, StopInsideADrawResumesWithoutGapOrRepeat) {
    struct Case {
        int stop_after;    // rows before the stop request; 0: never
        s32 stopped_row;   // where the job stops (-1: it finished the draw)
    };
    // The request is seen between pieces of 16 rows.
    for (const Case& c : {Case{20, 32}, Case{1, 16}, Case{16, 16}, Case{0, -1}}) {
        rows_drawn.assign(64, 0);
        stop_after = c.stop_after;
        queue_tall_triangle();
        gfx_soft_queue.stream_busy = 1;
        gfx_soft_queue.stream_started = 1;
        gfx_soft_stream_job(nullptr);  // on this thread: the worker is off
        EXPECT_EQ(gfx_soft_queue.stream_busy, 0);
        EXPECT_EQ(gfx_soft_queue.stream_stop_row, c.stopped_row) << c.stop_after;
        EXPECT_EQ(gfx_soft_queue.stream_next, c.stopped_row < 0 ? 1 : 0);
        for (int r = 0; r < 64; r++)
            EXPECT_EQ(rows_drawn[r], r < (c.stopped_row < 0 ? 60 : c.stopped_row) ? 1 : 0) << r;
        gfx_soft_run_bands();
        for (int r = 0; r < 64; r++) EXPECT_EQ(rows_drawn[r], r < 60 ? 1 : 0) << c.stop_after << " row " << r;
        EXPECT_EQ(gfx_soft_queue.queued_count, 0);
        EXPECT_EQ(gfx_soft_queue.stream_stop_row, -1);
        EXPECT_EQ(gfx_soft_queue.stream_started, 0);
    }
}

// A job that sees nothing new for 1 ms ends by itself.
TEST_F(Stream, IdleJobEndsByItself) {
    gfx_soft_queue.stream_busy = 1;
    gfx_soft_stream_job(nullptr);
    EXPECT_EQ(gfx_soft_queue.stream_busy, 0);
    EXPECT_EQ(gfx_soft_queue.stream_stop_row, -1);
}

// ---------------------------------------------------------------------------
// Bands: a draw that is never shared ends its run

class Bands : public walk::Scene {
protected:
    static const s32 ROWS = 48;
    static std::atomic<int> seen[ROWS];
    static int order[ROWS][3];
    static std::atomic<int> worker_rows;
    static s32 main_tid;

    // Notes which queued draw reached each row, in the order they came.
    static void ordering_span(const SpanSetup* s, u32* colour, u16*, s32, float, float, float, float,
                              float, float, float, float, float) {
        const s32 row = (s32)((colour - gfx_soft_current.colour) / gfx_soft_current.width);
        int draw = 0;
        while (draw < 3 && s != &gfx_soft_queue.entries[draw].rows.setup) draw++;
        order[row][seen[row]++ % 3] = draw;
        // The caller waits (up to 2 s) for the worker to take rows of the first
        // run; the worker's rows are slow, so the caller is long done with its
        // share of a run when the worker still draws its rows.
        if ((s32)syscall(SYS_gettid) != main_tid) {
            worker_rows++;
            usleep(3000);
        } else {
            for (int i = 0; draw == 0 && worker_rows.load() == 0 && i < 20000; i++) usleep(100);
        }
    }

    void queue(bool alone) {
        const BatchVertex a = walk::vtx(0, 0), b = walk::vtx(0, ROWS), c = walk::vtx(64, ROWS / 2);
        SoftSetupWork w;
        ASSERT_EQ(gfx_soft_setup_prepare(&a, &b, &c, &w), 0);
        w.tri.span_fn = ordering_span;
        w.tri.coverage = nullptr;
        w.setup.edge_record = alone;
        ASSERT_EQ(gfx_soft_queue_draw(&w, 1, true, 0), 0);
    }
};
std::atomic<int> Bands::seen[Bands::ROWS];
int Bands::order[Bands::ROWS][3];
std::atomic<int> Bands::worker_rows;
s32 Bands::main_tid;

// Two shared runs with a draw that is never shared between them: every row
// sees the three draws in queue order, whichever thread drew it.
TEST_F(Bands, DrawNeverSharedEndsTheRunBeforeIt) {
    if (!in_scenario("bands")) {
        ChildResult r = run_scenario("Bands.DrawNeverSharedEndsTheRunBeforeIt", "bands", {WORKER_ALLOWED});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        return;
    }
    port_fpu_enable_flush_to_zero();
    ASSERT_EQ(gfx_worker_start(), 1);
    main_tid = (s32)syscall(SYS_gettid);
    target(64, 64);
    gfx_soft_batch_streams = 0;
    gfx_soft_band_chunk_rows = 8;
    queue(false);
    queue(true);
    queue(false);
    ASSERT_EQ(gfx_soft_queue.queued_count, 3);
    gfx_soft_run_bands();
    EXPECT_GT(worker_rows.load(), 0);
    for (s32 r = 0; r < ROWS; r++) {
        ASSERT_EQ(seen[r].load(), 3) << r;
        EXPECT_EQ(order[r][0], 0) << r;
        EXPECT_EQ(order[r][1], 1) << r;
        EXPECT_EQ(order[r][2], 2) << r;
    }
}

// ---------------------------------------------------------------------------
// Drain statistics

class DrainStat : public ::testing::Test {
protected:
    SoftDrainStats saved = gfx_soft_drain_stats;
    void TearDown() override {
        gfx_soft_drain_stats = saved;
        unsetenv("PORT_DRAINSTAT");
    }
    void reset(const char* value) {
        gfx_soft_drain_stats = {-1, -1, 0, 0, 0, {}};
        test_set_env("PORT_DRAINSTAT", value);
    }
    static void drains(s32 reason, int n, s32 queued, s32 streamed) {
        gfx_soft_queue.queued_count = queued;
        gfx_soft_queue.stream_next = streamed;
        for (int i = 0; i < n; i++) {
            gfx_soft_drainstat_begin(reason);
            gfx_soft_drainstat_end();
        }
        gfx_soft_queue.queued_count = 0;
        gfx_soft_queue.stream_next = 0;
    }
    static std::string report_300() {
        testing::internal::CaptureStderr();
        for (int i = 0; i < 300; i++) gfx_soft_drain_report();
        return testing::internal::GetCapturedStderr();
    }
};

TEST_F(DrainStat, ReportLineOnAFixedSequence) {
    reset("1");
    drains(3651, 450, 0, 0);
    drains(4798, 150, 5, 2);  // three draws left ahead of the streaming job each time
    const std::string line = report_300();
    EXPECT_TRUE(std::regex_match(
        line, std::regex("\\[drain\\] 300 frames: 2\\.0 drains, [0-9]+\\.[0-9]{2} ms a frame, stream idle at "
                         "100%; line:drains/frame,left/drain,us/frame 3651:1\\.5,0,[0-9]+ 4798:0\\.5,3,[0-9]+\n")))
        << line;
    // Cleared: the next 300 frames have no drain.
    EXPECT_EQ(report_300(), "[drain] 300 frames: 0.0 drains, 0.00 ms a frame, stream idle at 0%; "
                            "line:drains/frame,left/drain,us/frame\n");
}

TEST_F(DrainStat, FullTableRelabelsItsLastSlot) {
    reset("1");
    for (s32 r = 1; r <= 49; r++) drains(r * 10, 1, 0, 0);
    EXPECT_EQ(gfx_soft_drain_stats.slot[46].reason, 470);
    EXPECT_EQ(gfx_soft_drain_stats.slot[47].reason, 490);
    EXPECT_EQ(gfx_soft_drain_stats.slot[47].drains, 2u);
}

TEST_F(DrainStat, OnlyAValueBeginningWithOneTurnsItOn) {
    for (const char* v : {"yes", "0", "", (const char*)nullptr}) {
        reset(v);
        drains(3651, 3, 0, 0);
        EXPECT_EQ(gfx_soft_drain_stats.enabled, 0) << (v ? v : "unset");
        EXPECT_EQ(gfx_soft_drain_stats.slot[0].drains, 0u);
        EXPECT_EQ(report_300(), "");
    }
    reset("1x");
    drains(3651, 3, 0, 0);
    EXPECT_EQ(gfx_soft_drain_stats.slot[0].drains, 3u);
}

// ---------------------------------------------------------------------------
// The sampling profiler

TEST(Profiler, FrameWindowsFromTheSetting) {
    struct Case {
        const char* text;
        std::vector<ProfWindow> want;
    };
    const Case cases[] = {
        {"100-200,300", {{100, 200}, {300, 300}}},
        {"5-,9", {{5, 0}, {9, 9}}},
        {"abc", {{0, 0}}},
        {"", {{0, 2147483647}}},
        {nullptr, {{0, 2147483647}}},
        {" +7- 8", {{7, 8}}},
        {"1,2,3,4,5,6,7,8,9", {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}}},
        {"500-600,100-200", {{500, 600}, {100, 200}}},
        {"1,2,3,4,5,6,7,8,", {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}}},
    };
    for (const Case& c : cases) {
        ProfWindow got[PROF_WINDOWS];
        testing::internal::CaptureStderr();
        const s32 n = port_prof_parse_windows(c.text, got);
        // Only a window beyond the eighth is dropped, and that is told.
        const bool ninth = c.text != nullptr && strcmp(c.text, "1,2,3,4,5,6,7,8,9") == 0;
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  ninth ? "[prof] PORT_PROF_FRAMES: more than 8 windows; only the first 8 are used\n" : "")
            << (c.text ? c.text : "null");
        ASSERT_EQ(n, (s32)c.want.size()) << (c.text ? c.text : "null");
        for (s32 i = 0; i < n; i++) {
            EXPECT_EQ(got[i].first, c.want[i].first) << c.text << " " << i;
            EXPECT_EQ(got[i].last, c.want[i].last) << c.text << " " << i;
        }
    }
}

volatile u32 busy_sink;
void busy(int rounds) {
    for (int i = 0; i < rounds; i++) busy_sink = busy_sink * 1664525u + 1013904223u;
}

// Samples of frames 1 to 2; the file is written when frame 3 begins.
TEST(Profiler, ShortRunWritesItsSamples) {
    const std::string dir = in_scenario("prof") ? getenv("PROF_DIR") : test_tmp_dir("prof_short");
    const std::string path = dir + "/samples.bin";
    if (!in_scenario("prof")) {
        ChildResult r = run_scenario("Profiler.ShortRunWritesItsSamples", "prof",
                                     {{"PORT_PROF", path}, {"PORT_PROF_FRAMES", "1-2"},
                                      {"PORT_PROF_US", "500"}, {"PROF_DIR", dir}});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_NE(r.err.find("[prof] sampling every 500 us of each thread's CPU into " + path +
                             ", 1 window(s), last ends at frame 2\n"),
                  std::string::npos)
            << r.err;
        std::smatch m;
        ASSERT_TRUE(std::regex_search(r.err, m, std::regex("\\[prof\\] ([0-9]+) samples -> " + path +
                                                           " \\(main tid [0-9]+, ([0-9]+) threads timed\\)\n")))
            << r.err;
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ((long)st.st_size, std::stol(m[1]) * 16);
        EXPECT_GE(std::stoi(m[2]), 1);
        // Every sample is of a frame inside the window.
        FILE* f = fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        ProfSample s;
        while (fread(&s, sizeof s, 1, f) == 1) {
            EXPECT_GE(s.frame, 1u);
            EXPECT_LE(s.frame, 2u);
            EXPECT_NE(s.thread_id, 0u);
        }
        fclose(f);
        return;
    }
    for (s32 frame = 0; frame <= 4; frame++) {
        port_prof_frame_at(frame);
        busy(3000000);
    }
    EXPECT_EQ(port_prof.stage, PROF_FINISHED);
    EXPECT_GT(port_prof.sample_count, 0);
}

// A run that ends inside its window still writes what it sampled.
TEST(Profiler, RunEndingInsideTheWindowWritesAtTheEnd) {
    const std::string dir = in_scenario("profend") ? getenv("PROF_DIR") : test_tmp_dir("prof_end");
    const std::string path = dir + "/samples.bin";
    if (!in_scenario("profend")) {
        ChildResult r = run_scenario("Profiler.RunEndingInsideTheWindowWritesAtTheEnd", "profend",
                                     {{"PORT_PROF", path}, {"PORT_PROF_FRAMES", "0-1000"}, {"PROF_DIR", dir}});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_TRUE(std::regex_search(r.err, std::regex("\\[prof\\] [0-9]+ samples -> " + path)))
            << r.err;
        struct stat st;
        EXPECT_EQ(stat(path.c_str(), &st), 0);
        return;
    }
    for (s32 frame = 0; frame < 3; frame++) {
        port_prof_frame_at(frame);
        busy(1000000);
    }
    EXPECT_EQ(port_prof.stage, PROF_ARMED);
    port_prof_finish();
    EXPECT_EQ(port_prof.stage, PROF_FINISHED);
    port_prof_finish();  // once only
}

TEST(Profiler, WithoutAPathItStaysOff) {
    if (!in_scenario("profoff")) {
        ChildResult r = run_scenario("Profiler.WithoutAPathItStaysOff", "profoff", {{"PORT_PROF", ""}});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.err.find("[prof]"), std::string::npos) << r.err;
        return;
    }
    port_prof_frame_at(0);
    EXPECT_EQ(port_prof.stage, PROF_OFF);
    port_prof_finish();
}

}  // namespace
