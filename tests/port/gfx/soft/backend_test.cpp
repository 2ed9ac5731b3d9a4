// The rasteriser's back end driven through its operations table as the
// display-list interpreter drives it: targets, frame start and end, the
// deferred clear, viewport and scissor, read-back, the frame hash and the
// pipeline statistics; refused target sizes.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "gfx/gfx_frame.h"
#include "gfx/gfx_log.h"
#include "gfx/soft/soft_backend.h"
#include "gfx/soft/soft_shader.h"
#include "support/child.h"

namespace {

bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

// The interpreter's own copy of the table.
GfxRendererOps ops;

// Drain, bands and the end-of-frame passes are not there yet: skip them.
void start_renderer(s32 main_w, s32 main_h, s32 second_w, s32 second_h) {
    setenv("PORT_SOFT_STUBS", "1", 1);
    // The table is copied afresh on each call, so a test that starts the renderer twice calls
    // through the current entries. The sizes must be set before init: a second size of 0 takes the
    // main size, and a main size of 0 takes the picture size.
    ops = gfx_soft_renderer_ops;
    // An active sky clip halves viewport and scissor requests, which would upset the numbers the
    // tests expect, so it starts switched off.
    gfx_soft_sky_clip.active = 0;
    gfx_soft_set_target_size(main_w, main_h, second_w, second_h);
    ops.init();
}

// Both helpers return a reference into the global target table, so after a restart or a resize
// they give the new pointers and sizes rather than remembered ones.
const SoftTarget& main_target() { return gfx_soft_targets.target[GFX_SOFT_MAIN]; }
const SoftTarget& second_target() { return gfx_soft_targets.target[GFX_SOFT_SECOND]; }

// Mismatches are counted first and checked once, so a wrong buffer gives one failure with a total
// instead of thousands of lines. std::hex comes after n, which keeps the count decimal and prints
// just the expected value in hex.
void expect_all(const u32* p, u32 n, u32 v) {
    u32 bad = 0;
    for (u32 i = 0; i < n; i++) bad += p[i] != v;
    EXPECT_EQ(bad, 0u) << "of " << n << " pixels, expected " << std::hex << v;
}

void expect_all16(const u16* p, u32 n, u16 v) {
    u32 bad = 0;
    for (u32 i = 0; i < n; i++) bad += p[i] != v;
    EXPECT_EQ(bad, 0u) << "of " << n << " values, expected " << std::hex << v;
}

// Follows one frame in the interpreter's order: stale contents, start_frame, the delayed colour
// clear, state calls, end_frame. The later steps rely on the earlier ones, for example on the
// scene phase still being 1 when the viewport is set.
TEST(SoftBackend, OneFrameThroughTheOperationsTable) {
    start_renderer(64, 48, 0, 0);
    EXPECT_EQ(ops.z(), 1);
    ASSERT_NE(main_target().colour, nullptr);
    EXPECT_TRUE(gfx_soft_targets.same_size);
    EXPECT_EQ(second_target().width, 64);
    EXPECT_EQ(second_target().height, 48);

    // What the previous frame left in the picture.
    u32 n = 64 * 48;
    // Recognisable old values in both buffers let the checks tell what start_frame clears at once
    // (depth) from what it leaves for later (colour).
    for (u32 i = 0; i < n; i++) main_target().colour[i] = 0x12345678, main_target().depth[i] = 0x1234;
    // The three flags are raised by hand so that their reset by start_frame shows; left at 0 they
    // would pass without it.
    gfx_soft_frame.depth_copy_saved = 1;
    gfx_soft_frame.scene_in_second = 1;
    gfx_soft_frame.crack_fill_pending = 1;

    ops.start_frame();
    EXPECT_EQ(gfx_soft_current.scene_phase, 1);
    // With both targets of one size the scene is drawn straight into the main target, so the scene
    // and overlay pointers are the same.
    EXPECT_EQ(gfx_soft_current.colour, main_target().colour);
    EXPECT_EQ(gfx_soft_current.overlay_colour, main_target().colour);
    expect_all16(main_target().depth, n, 0xFFFF);
    EXPECT_EQ(gfx_soft_frame.depth_copy_saved, 0);
    EXPECT_EQ(gfx_soft_frame.scene_in_second, 0);
    EXPECT_EQ(gfx_soft_frame.crack_fill_pending, 0);
    EXPECT_EQ(gfx_soft_current.crack_map, gfx_soft_frame.crack_map);
    // These are lower bounds: the maps need room for one entry per pixel, here 3072, and may be
    // larger.
    EXPECT_GE(gfx_soft_frame.crack_size, n);
    EXPECT_GE(gfx_soft_frame.edge_marks_size, n);
    // The picture size goes back to the interpreter.
    EXPECT_EQ(gfx_picture_width, 64);
    EXPECT_EQ(gfx_picture_height, 48);
    EXPECT_FLOAT_EQ(gfx_picture_aspect, 64.0f / 48.0f);
    // The whole target until told otherwise.
    EXPECT_EQ(gfx_soft_current.scissor[2], 64);
    EXPECT_EQ(gfx_soft_current.viewport[3], 48);

    // The colour clear waits: the picture still holds the old frame...
    s32 w = 0, h = 0;
    EXPECT_EQ(gfx_soft_get_picture(&w, &h), main_target().colour);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 48);
    EXPECT_EQ(main_target().colour[0], 0x12345678u);
    // ...until a read-back of the buffers performs it.
    u16* depth = nullptr;
    // The sizes go back to 0 so that the 64 checked below must come from this call and not from
    // the one before.
    w = h = 0;
    EXPECT_EQ(gfx_soft_get_buffers(&depth, &w, &h), main_target().colour);
    EXPECT_EQ(depth, main_target().depth);
    EXPECT_EQ(w, 64);
    expect_all(main_target().colour, n, 0);

    // The state slots.
    ops.set_depth_test(false);
    ops.set_depth_write(false);
    ops.set_decal(true);
    ops.set_use_alpha(true);
    EXPECT_EQ(gfx_soft_draw_state.depth_test, 0);
    EXPECT_EQ(gfx_soft_draw_state.depth_write, 0);
    EXPECT_EQ(gfx_soft_draw_state.decal, 1);
    EXPECT_EQ(gfx_soft_draw_state.use_alpha, 1);
    ops.set_depth_test(true);
    ops.set_depth_write(true);
    ops.set_decal(false);
    ops.set_use_alpha(false);

    ops.set_viewport(4, 5, 30, 20);
    EXPECT_EQ(gfx_soft_current.viewport[0], 4);
    EXPECT_EQ(gfx_soft_current.viewport[1], 5);
    EXPECT_EQ(gfx_soft_current.viewport[2], 30);
    EXPECT_EQ(gfx_soft_current.viewport[3], 20);

    // The mark is what makes end_frame hand 1 on in gfx_scene_default_next. It lasts for one
    // frame: the next frame here does not set it and gets 0.
    gfx_soft_mark_perspective_drawn();
    // The frame number is compared with its value just before end_frame, so the check does not
    // depend on how many frames earlier tests ran in this process.
    u32 frame = gfx_soft_frame.frame_number;
    ops.end_frame();
    EXPECT_EQ(gfx_soft_frame.frame_number, frame + 1);
    EXPECT_EQ(gfx_scene_default_next, 1);
    EXPECT_EQ(gfx_soft_current.scene_phase, 0);
    EXPECT_EQ(gfx_soft_current.crack_map, nullptr);  // outside the scene
    // end_frame puts the viewport back to the whole target: the width of 30 set above is 64 again.
    EXPECT_EQ(gfx_soft_current.viewport[2], 64);

    // A frame without perspective drawing hands 0 on.
    ops.start_frame();
    ops.end_frame();
    EXPECT_EQ(gfx_scene_default_next, 0);

    // Resize keeps the phase and takes the new size.
    ops.start_frame();
    // Setting the size and calling resize are two steps, taken here in the middle of a frame. The
    // scene phase must stay 1, or the rest of the frame would be treated as overlay.
    gfx_soft_set_target_size(40, 30, 0, 0);
    ops.resize();
    EXPECT_EQ(gfx_soft_current.scene_phase, 1);
    EXPECT_EQ(gfx_soft_current.width, 40);
    EXPECT_EQ(gfx_picture_height, 30);
    ops.end_frame();
    ops.finish();
}

TEST(SoftBackend, TargetsOfTwoSizes) {
    start_renderer(64, 48, 32, 24);
    EXPECT_FALSE(gfx_soft_targets.same_size);
    // The ratio is second area over main area: 32 * 24 / (64 * 48) = 768 / 3072 = 0.25.
    EXPECT_FLOAT_EQ(gfx_soft_targets.area_ratio, 0.25f);
    // The coordinate maps scale and round down: 11 * 32 / 64 = 5.5 gives 5 and 47 * 24 / 48 = 23.5
    // gives 23. The way back doubles, so 5 gives 10 and 23 gives 46.
    EXPECT_EQ(gfx_soft_targets.main_to_second_x[11], 5);
    EXPECT_EQ(gfx_soft_targets.main_to_second_y[47], 23);
    EXPECT_EQ(gfx_soft_targets.second_to_main_x[5], 10);
    EXPECT_EQ(gfx_soft_targets.second_to_main_y[23], 46);

    u32 n2 = 32 * 24;
    for (u32 i = 0; i < n2; i++) second_target().colour[i] = 0xABCDEF01;
    // With this flag at 0, start_frame has to clear the second target, which was just filled with
    // a marker value.
    gfx_soft_targets.second_known_clear = 0;
    ops.start_frame();
    // The scene draws into the second target; the overlay into the main one.
    EXPECT_EQ(gfx_soft_current.colour, second_target().colour);
    EXPECT_EQ(gfx_soft_current.width, 32);
    // During the scene phase overlay_colour points at the second target as well; colour moves to
    // the main target at end_frame, as checked further down.
    EXPECT_EQ(gfx_soft_current.overlay_colour, second_target().colour);
    // The pixels are read directly, with no read-back call in between, so the second target's
    // colour is cleared by start_frame itself and not put off like the single-size picture.
    expect_all(second_target().colour, n2, 0);
    expect_all16(second_target().depth, n2, 0xFFFF);
    s32 w = 0, h = 0;
    EXPECT_EQ(gfx_soft_depth_target(&w, &h), second_target().depth);
    EXPECT_EQ(w, 32);
    EXPECT_EQ(h, 24);
    // The buffers are handed out only when both targets are one.
    u16* depth = nullptr;
    // 7 is a marker: when the buffers are refused, the caller's width must be left as it was.
    w = 7;
    EXPECT_EQ(gfx_soft_get_buffers(&depth, &w, &h), nullptr);
    EXPECT_EQ(depth, nullptr);
    EXPECT_EQ(w, 7);

    // A second target known to be clear is not cleared again.
    ops.end_frame();
    EXPECT_EQ(gfx_soft_current.colour, main_target().colour);
    // One odd pixel stands in a target declared clear. If it survives start_frame, the fill was
    // skipped on the strength of the flag alone.
    second_target().colour[3] = 0x55;
    gfx_soft_targets.second_known_clear = 1;
    ops.start_frame();
    EXPECT_EQ(second_target().colour[3], 0x55u);
    ops.end_frame();

    // One size again: the depth target is the main one.
    start_renderer(32, 24, 0, 0);
    EXPECT_EQ(gfx_soft_depth_target(&w, &h), main_target().depth);
    EXPECT_EQ(w, 32);
}

TEST(SoftBackend, MissingMainSizeTakesThePictureSize) {
    // The fallback runs in two steps: the main size of 0 takes 80x60 from these globals, then the
    // second size of 0 takes the main size.
    gfx_picture_width = 80;
    gfx_picture_height = 60;
    start_renderer(0, 0, 0, 0);
    EXPECT_EQ(main_target().width, 80);
    EXPECT_EQ(main_target().height, 60);
    EXPECT_EQ(second_target().width, 80);
    EXPECT_EQ(second_target().height, 60);
}

TEST(SoftBackend, DeferredClearFillsEveryPixelWithTheColour) {
    // 91 is 11 * 8 + 3, so a fill that works on eight pixels at a time must also handle the last
    // three.
    start_renderer(13, 7, 0, 0);  // 91 pixels: not a multiple of eight
    gfx_soft_frame.clear_colour = 0x11223344;
    gfx_soft_frame.clear_pending = 1;
    gfx_soft_clear_if_pending();
    expect_all(main_target().colour, 13 * 7, 0x11223344);
    EXPECT_EQ(gfx_soft_frame.clear_pending, 0);
    // One pixel is changed after the fill, so a second fill with nothing pending would overwrite
    // the 9 and be noticed.
    main_target().colour[0] = 9;
    gfx_soft_clear_if_pending();  // nothing pending
    EXPECT_EQ(main_target().colour[0], 9u);
}

TEST(SoftBackend, FrameStartClearsTheDepthAndTheCrackMap) {
    start_renderer(45, 7, 0, 0);  // 315 pixels: the clears end in a part of a block
    // A complete frame runs first so that the crack map exists; it can then be dirtied before the
    // frame start under test.
    ops.start_frame();
    ops.end_frame();
    ASSERT_NE(gfx_soft_frame.crack_map, nullptr);
    for (u32 i = 0; i < 45 * 7; i++) main_target().depth[i] = 0x1234;
    // The whole allocation is dirtied, not just the 315 pixels, because the clear must also cover
    // what lies beyond the picture.
    for (u32 i = 0; i < gfx_soft_frame.crack_size; i++) gfx_soft_frame.crack_map[i] = 1;
    ops.start_frame();
    expect_all16(main_target().depth, 45 * 7, 0xFFFF);
    u32 covered = 0;
    for (u32 i = 0; i < gfx_soft_frame.crack_size; i++) covered += gfx_soft_frame.crack_map[i] != 0;
    EXPECT_EQ(covered, 0u) << "of " << gfx_soft_frame.crack_size << " crack map bytes";
    ops.end_frame();
}

void viewport_and_scissor();

TEST(SoftBackend, ViewportAndScissorLogLinesAndClipping) {
    // The test has two roles. The parent starts the test program again for this same test with a
    // scenario name and extra environment variables; the child finds its scenario here, does the
    // real work and returns before it reaches the parent's part.
    if (in_scenario("clip")) {
        viewport_and_scissor();
        return;
    }
    ChildResult r = run_scenario("SoftBackend.ViewportAndScissorLogLinesAndClipping", "clip",
                                 {{"TAMSEL_GFX_LOG", ""}});
    EXPECT_EQ(r.status, 0) << r.err;
    // Exit status 0 alone is not enough: a gtest run whose filter matches no test also succeeds.
    // The summary line proves that one test ran, so the name passed above must stay equal to this
    // test's name.
    EXPECT_TRUE(contains(r.out, "[  PASSED  ] 1 test")) << r.out << r.err;
}

// Runs with the graphics log on (TAMSEL_GFX_LOG present, even empty).
void viewport_and_scissor() {
    // Two different target sizes let the log lines show which target a call was applied to.
    start_renderer(64, 48, 32, 24);
    gfx_trace_active = 1;
    ops.start_frame();  // the scene: the second target, "internal"
    // Capturing begins after start_frame, so whatever that call prints stays out of the text under
    // test.
    testing::internal::CaptureStderr();
    ops.set_viewport(1, 2, 30, 40);
    // The right edge is -10 + 100 = 90 and the bottom edge 20 + 10 = 30. Clipped to the 32x24
    // target this leaves columns 0 to 31 and rows 20 to 23.
    ops.set_scissor(-10, 20, 100, 10);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(contains(err, "  soft: viewport 1,2 30x40 (target 32x24 internal)\n")) << err;
    EXPECT_TRUE(contains(err, "  soft: scissor -10,20 100x10 -> [0,32)x[20,24) (target 32x24)\n")) << err;
    EXPECT_EQ(gfx_soft_current.scissor[0], 0);
    EXPECT_EQ(gfx_soft_current.scissor[1], 20);
    EXPECT_EQ(gfx_soft_current.scissor[2], 32);
    EXPECT_EQ(gfx_soft_current.scissor[3], 24);
    ops.end_frame();  // the overlay: the main target, "native"

    testing::internal::CaptureStderr();
    ops.set_viewport(0, 0, 64, 48);
    gfx_trace_active = 0;
    ops.set_viewport(1, 1, 2, 2);  // untraced: no line
    err = testing::internal::GetCapturedStderr();
    // The whole captured text is compared, so a line from the untraced call would fail the test
    // too.
    EXPECT_EQ(err, "  soft: viewport 0,0 64x48 (target 64x48 native)\n");

    // The sky layer keeps the request and applies half of it.
    gfx_soft_sky_clip.active = 1;
    // Origins are halved and rounded down, 5 to 2 and 7 to 3, while these odd sizes come out
    // rounded up: 31 gives 16 and 21 gives 11. The saved copies keep the full values.
    ops.set_viewport(5, 7, 31, 21);
    ops.set_scissor(3, -3, 61, 100);
    gfx_soft_sky_clip.active = 0;
    EXPECT_EQ(gfx_soft_sky_clip.saved_viewport[0], 5);
    EXPECT_EQ(gfx_soft_sky_clip.saved_viewport[3], 21);
    EXPECT_EQ(gfx_soft_current.viewport[0], 2);
    EXPECT_EQ(gfx_soft_current.viewport[1], 3);
    EXPECT_EQ(gfx_soft_current.viewport[2], 16);
    EXPECT_EQ(gfx_soft_current.viewport[3], 11);
    EXPECT_EQ(gfx_soft_sky_clip.saved_scissor[1], -3);
    EXPECT_EQ(gfx_soft_current.scissor[0], 1);
    EXPECT_EQ(gfx_soft_current.scissor[1], 0);  // -3 / 2 = -1, clipped to 0
    EXPECT_EQ(gfx_soft_current.scissor[2], 32);  // 1 + 31
    EXPECT_EQ(gfx_soft_current.scissor[3], 48);
}

TEST(SoftBackend, FrameHashIgnoresAlphaAndRepeatsForTheSamePicture) {
    if (in_scenario("hash")) {
        start_renderer(16, 8, 0, 0);
        for (int frame = 0; frame < 3; frame++) {
            ops.start_frame();
            u16* depth;
            s32 w, h;
            // Reading the buffers back carries out the pending clear first. Pixels written before
            // this call would be wiped by it and the hash would see the clear colour.
            u32* p = gfx_soft_get_buffers(&depth, &w, &h);
            // The largest pixel, 127 * 0x010305 = 0x807F7B, fits in 24 bits, so the third frame
            // differs from the others in its top byte alone and must give the same hash.
            for (int i = 0; i < w * h; i++) p[i] = (u32)(i * 0x010305) | (frame == 2 ? 0x7F000000u : 0);
            ops.end_frame();
        }
        return;
    }
    // FNV-1a over the low 24 bits of each pixel, worked out here.
    u32 want = 0x811C9DC5u;
    // One xor and one multiplication per pixel, not per byte; the product wraps in 32 bits and
    // must do so in the same way as the renderer's.
    for (u32 i = 0; i < 16 * 8; i++) want = (want ^ ((i * 0x010305) & 0xFFFFFF)) * 0x01000193u;
    char line[64];

    ChildResult r = run_scenario("SoftBackend.FrameHashIgnoresAlphaAndRepeatsForTheSamePicture", "hash",
                                 {{"YK_FRAMEHASH", "1"}});
    EXPECT_EQ(r.status, 0) << r.err;
    // Frames are numbered from 1 in the output, and all three lines must carry the one hash.
    for (int frame = 1; frame <= 3; frame++) {
        snprintf(line, sizeof line, "FHASH %d %08x\n", frame, want);
        EXPECT_TRUE(contains(r.err, line)) << line << r.err;
    }

    r = run_scenario("SoftBackend.FrameHashIgnoresAlphaAndRepeatsForTheSamePicture", "hash",
                     {{"YK_FRAMEHASH", "0"}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(contains(r.err, "FHASH")) << r.err;
}

TEST(SoftBackend, PipelineStatisticsEvery300Frames) {
    if (in_scenario("stats")) {
        start_renderer(8, 8, 0, 0);
        // The comma keeps both calls in the loop body. 299 frames must print nothing, which the
        // marker line after them proves, since it has to come directly before the statistics.
        for (int frame = 0; frame < 299; frame++) ops.start_frame(), ops.end_frame();
        fprintf(stderr, "-- 299 --\n");
        // The counters are sums over 300 frames, so 300 * 100 prints as 100. Shares are of the
        // total 100 + 50 + 49 = 199 and are cut, not rounded: 49 / 199 is 24.6% and prints as 24%.
        gfx_soft_stats.pixels[0] = 300 * 100;
        gfx_soft_stats.pixels[1] = 300 * 50;
        gfx_soft_stats.pixels[2] = 300 * 49;
        // A slot holds the signature with its flag bits, the pixels and the triangles. The flags
        // choose the label and are removed before printing, so 0x00800123 appears as neon 000123.
        // Slots are listed by falling pixel count; slots 0 and 3 tie at 40 and keep their order.
        gfx_soft_stats.slot[0] = {0x00800123, 300 * 40, 300 * 2};            // neon
        gfx_soft_stats.slot[1] = {0x00000456, 300 * 49, 300 * 3};            // scalar
        gfx_soft_stats.slot[2] = {(99u << 25) | 1u << 24 | 0x7, 300 * 100, 300};  // lean
        gfx_soft_stats.slot[3] = {(5u << 25) | 1u << 24 | 0x9, 300 * 40, 300};   // leanlz, ties with slot 0
        ops.start_frame();
        ops.end_frame();
        fprintf(stderr, "-- 300 --\n");
        ops.start_frame();  // everything was cleared
        return;
    }
    ChildResult r = run_scenario("SoftBackend.PipelineStatisticsEvery300Frames", "stats",
                                 {{"YK_SCALARSTAT", "1"}});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string want =
        "-- 299 --\n"
        "SCALAR px/frame: fast 100 (50%) | rows+neon 50 (25%) | scalar 49 (24%)\n"
        "SCALAR   lean  sig 000007: 100 px/frame (50%), 1 tris\n"
        "SCALAR   scal sig 000456: 49 px/frame (24%), 3 tris\n"
        "SCALAR   neon sig 000123: 40 px/frame (20%), 2 tris\n"
        "SCALAR   leanlz sig 000009: 40 px/frame (20%), 1 tris\n"
        "-- 300 --\n";
    std::string err;
    for (size_t pos = 0; pos < r.err.size();) {  // without the skipped-routine notices
        size_t end = r.err.find('\n', pos);
        std::string l = r.err.substr(pos, end - pos + 1);
        // rfind with position 0 tests only the start of the line. Dropping these notices leaves
        // the expected lines next to each other, as the single search below needs.
        if (l.rfind("[port]", 0) != 0) err += l;
        pos = end + 1;
    }
    EXPECT_TRUE(contains(err, want)) << err;

    r = run_scenario("SoftBackend.PipelineStatisticsEvery300Frames", "stats", {{"YK_SCALARSTAT", "", true}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(contains(r.err, "SCALAR")) << r.err;
}

TEST(SoftBackend, OptionBlockReadAtInit) {
    if (in_scenario("options")) {
        // -1 marks an option that has not been read. This can be seen only before the first init
        // of a process, so the check needs a fresh child.
        EXPECT_EQ(gfx_soft_switches.option[GFX_SOFT_OPT_CMNEON], -1);  // not read yet
        start_renderer(16, 16, 0, 0);
        const GfxSwitchCache& s = gfx_soft_switches;
        // In these samples a value that starts with 0 reads as 0, even 0x and 00. The empty string
        // and yes read as 1, and the letter a gives 2 for GFX_SOFT_OPT_SKYRUNS.
        EXPECT_EQ(s.option[GFX_SOFT_OPT_CMNEON], 0);
        EXPECT_EQ(s.option[GFX_SOFT_OPT_BIL64], 1);     // "1"
        EXPECT_EQ(s.option[GFX_SOFT_OPT_CMSPEC], 1);    // "yes"
        EXPECT_EQ(s.option[GFX_SOFT_OPT_LEANZ], 1);     // empty
        EXPECT_EQ(s.option[GFX_SOFT_OPT_SKYRUNS], 2);   // "a"
        EXPECT_EQ(s.option[GFX_SOFT_OPT_SKYZ], 0);
        EXPECT_EQ(s.option[GFX_SOFT_OPT_CRACKFILL], 0);
        EXPECT_EQ(s.option[GFX_SOFT_OPT_EDGETINT], 0);
        EXPECT_EQ(s.pld, 1);
        // Without the crack filler and edge tint their maps are never made.
        ops.start_frame();
        EXPECT_EQ(gfx_soft_frame.crack_map, nullptr);
        EXPECT_EQ(gfx_soft_current.crack_map, nullptr);
        EXPECT_EQ(gfx_soft_frame.edge_marks, nullptr);
        EXPECT_EQ(gfx_soft_frame.edge_marks_size, 0u);
        return;
    }
    ChildResult r = run_scenario("SoftBackend.OptionBlockReadAtInit", "options",
                                 {{"ZUL_CMNEON", "0"},
                                  {"ZUL_BIL64", "1"},
                                  {"ZUL_CMSPEC", "yes"},
                                  {"ZUL_LEANZ", ""},
                                  {"YK_SKYRUNS", "a"},
                                  {"YK_SKYZ", "0x"},
                                  {"ZUL_CRACKFILL", "0"},
                                  {"ZUL_EDGETINT", "00"},
                                  {"ZUL_PLD", "1"}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "[  PASSED  ] 1 test")) << r.out << r.err;
}

// Every side must be 1 to 2048 pixels; products are never wrapped into a
// buffer too small for the frame start's fills.
TEST(SoftBackend, TargetSizesOutOfRangeAreRefused) {
    // The name of a case is also its scenario name, so one test serves all four children. In the
    // wraps case 65536 * 65536 is 2^32, which is 0 in 32 bits; the sides must be checked before
    // they are multiplied.
    const struct {
        const char* name;
        s32 w, h, w2, h2;
        const char* message;
    } cases[] = {
        {"wide", 2049, 100, 0, 0, "render target 2049x100 refused"},
        {"flat", 320, -5, 0, 0, "render target 320x-5 refused"},
        {"wraps", 65536, 65536, 0, 0, "render target 65536x65536 refused"},
        {"second", 320, 240, 4096, 10, "render target 4096x10 refused"},
    };
    for (const auto& c : cases) {
        if (in_scenario(c.name)) {
            start_renderer(c.w, c.h, c.w2, c.h2);
            // Reached only if start_renderer returns; the expected stop ends the child inside that
            // call with status 3.
            ADD_FAILURE() << "no fatal stop";
            return;
        }
    }
    // A child whose scenario matched no case ends here. Without this it would go on to start
    // children of its own.
    if (getenv("TAMSEL_SCENARIO") != nullptr) return;
    for (const auto& c : cases) {
        ChildResult r = run_scenario("SoftBackend.TargetSizesOutOfRangeAreRefused", c.name);
        EXPECT_EQ(r.status, 3) << c.name << "\n" << r.err;
        EXPECT_TRUE(contains(r.err, std::string("[port] FATAL: gfx_soft: ") + c.message +
                                        ": each side must be 1 to 2048\n"))
            << r.err;
    }
    // The largest allowed side is taken.
    start_renderer(2048, 2, 1, 2048);
    EXPECT_EQ(main_target().width, 2048);
    EXPECT_EQ(second_target().height, 2048);
    // Goes back to an ordinary size, so later tests in this process do not inherit the extreme
    // targets.
    start_renderer(64, 48, 0, 0);
}

}  // namespace
