// Triangle batches through the operations table, the drain and the pick
// diagnostics. The span pipelines are not there yet, so the draws here go to
// the band walker's own pixel code (ZUL_CMNEON "0").
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gfx/gfx_log.h"
#include "gfx/soft/soft_2d.h"
#include "gfx/soft/soft_backend.h"
#include "gfx/soft/soft_batch.h"
#include "gfx/soft/soft_choice.h"
#include "gfx/soft/soft_hfx.h"
#include "gfx/soft/soft_shader.h"
#include "shader_ids.h"
#include "soft_state.h"
#include "support/child.h"
#include "walk_support.h"

namespace {

const s32 W = 32, H = 24;
u32 colour_buffer[W * H];
u16 depth_buffer[W * H];
u32 texels[4 * 4];
const u32 BACKGROUND = 0xFF123456u;

// One shade and depth for every vertex; only the place and texture position vary.
BatchVertex vtx(float x, float y, float s = 0.0f, float t = 0.0f) {
    return walk::vtx(x, y, 0.25f, 200, 100, 50, 255, 1.0f, s, t);
}

const u32 SHADE_ONLY = 4 | 4 << 12;

class Batch : public ::testing::Test {
protected:
    SoftStateSaver saved;
    SoftShaderRecord rec;

    void SetUp() override {
        for (u32& p : colour_buffer) p = BACKGROUND;
        for (u16& d : depth_buffer) d = 0xFFFF;
        gfx_soft_targets.target[GFX_SOFT_MAIN] = {W, H, colour_buffer, depth_buffer};
        gfx_soft_targets.target[GFX_SOFT_SECOND] = {W, H, colour_buffer, depth_buffer};
        gfx_soft_targets.same_size = 1;
        gfx_soft_current = soft_test_target(colour_buffer, depth_buffer, W, H);
        gfx_soft_current.overlay_colour = colour_buffer;
        gfx_soft_draw_state = soft_test_depth_state();
        rec = record_for(SHADE_ONLY);
        gfx_soft_current_shader = &rec;
        gfx_soft_texture_slots = {};
        gfx_soft_detail = {};
        for (s32& o : gfx_soft_switches.option) o = 1;
        gfx_soft_switches.option[GFX_SOFT_OPT_CMNEON] = 0;
        gfx_soft_switches.pld = 0;
        gfx_soft_switches.scalarstat = 0;
        gfx_soft_frame = {};
        gfx_soft_stats = {};
        gfx_soft_hud_flag = 0;
        gfx_soft_blend_twice_bytes = nullptr;
    }

    // A 4 x 4 texture under id 7, bound to slot 0 and drawn texel times constant.
    void bind_texture() {
        for (int i = 0; i < 16; i++) texels[i] = 0xFF000000u | (u32)(i * 0x0F0E0D);
        soft_test_texture(7, texels, 4, 4);
        gfx_soft_texture_slots.id[0] = 7;
        rec = record_for(TEXEL_TIMES_CONST);
        gfx_soft_current_shader = &rec;
    }

    static u32 changed_pixels() {
        u32 n = 0;
        for (u32 p : colour_buffer) n += p != BACKGROUND;
        return n;
    }
};

// Two triangles, left and right halves of the picture, handed over in one
// batch through the operations table and read back after the drain.
TEST_F(Batch, BatchDrawsEveryTriangleIntoTheTarget) {
    const BatchVertex tris[6] = {vtx(0, 0),  vtx(12, 0), vtx(0, 12),
                                 vtx(31, 23), vtx(20, 23), vtx(31, 12)};
    gfx_soft_renderer_ops.draw_triangles(tris, sizeof(tris), 2);
    s32 w = 0, h = 0;
    const u32* picture = gfx_soft_get_picture(&w, &h);
    ASSERT_EQ(picture, colour_buffer);
    EXPECT_EQ(w, W);
    EXPECT_EQ(h, H);
    // Inside each triangle the pixel is drawn, far from both it is not.
    EXPECT_NE(picture[2 * W + 2], BACKGROUND);
    EXPECT_NE(picture[21 * W + 29], BACKGROUND);
    EXPECT_EQ(picture[2 * W + 29], BACKGROUND);
    EXPECT_EQ(picture[21 * W + 2], BACKGROUND);
    EXPECT_LT(depth_buffer[2 * W + 2], 0xFFFF);
    // Each covers about 72 pixels.
    EXPECT_GT(changed_pixels(), 100u);
    EXPECT_LT(changed_pixels(), 200u);

    // An empty batch draws nothing.
    const u32 before = changed_pixels();
    gfx_soft_draw_triangles(tris, 0, 0);
    EXPECT_EQ(changed_pixels(), before);
}

// The frame words a batch sets, by target sizes, scene phase, depth writes
// and the sky layer; a pending colour clear of the main target runs first.
TEST_F(Batch, BatchSetsTheFrameWords) {
    const struct {
        u8 same_size, scene, depth_write, sky;
        u8 scene_in_second, outside, crack;
    } table[] = {
        {1, 1, 1, 0, 0, 0, 1}, {1, 1, 0, 0, 0, 0, 0}, {1, 0, 1, 0, 0, 0, 0},
        {0, 1, 1, 0, 1, 0, 1}, {0, 0, 1, 0, 0, 1, 0}, {1, 1, 1, 1, 0, 0, 0},
    };
    const BatchVertex far_away[3] = {vtx(100, 100), vtx(110, 100), vtx(100, 110)};
    for (const auto& c : table) {
        gfx_soft_frame = {};
        gfx_soft_targets.same_size = c.same_size;
        gfx_soft_targets.second_known_clear = 1;
        gfx_soft_current.scene_phase = c.scene;
        gfx_soft_draw_state.depth_write = c.depth_write;
        gfx_soft_sky_clip.active = c.sky;
        gfx_soft_draw_triangles(far_away, sizeof(far_away), 1);
        gfx_soft_sky_clip.active = 0;
        EXPECT_EQ(gfx_soft_frame.scene_in_second, c.scene_in_second);
        EXPECT_EQ(gfx_soft_targets.second_known_clear, c.scene_in_second ? 0 : 1);
        EXPECT_EQ(gfx_soft_frame.main_drawn_outside_scene, c.outside);
        EXPECT_EQ(gfx_soft_frame.crack_fill_pending, c.crack);
    }

    gfx_soft_frame = {};
    gfx_soft_frame.clear_pending = 1;
    gfx_soft_frame.clear_colour = 0xFF00FF00u;
    gfx_soft_draw_triangles(far_away, sizeof(far_away), 1);
    EXPECT_EQ(gfx_soft_frame.clear_pending, 0);
    EXPECT_EQ(colour_buffer[0], 0xFF00FF00u);
}

// While the sky layer is active the vertices are halved: a triangle over the
// right half lands in the left half.
TEST_F(Batch, SkyLayerHalvesTheVertices) {
    const BatchVertex tri[3] = {vtx(40, 0), vtx(64, 0), vtx(40, 24)};
    gfx_soft_sky_clip.active = 1;
    gfx_soft_draw_triangles(tri, sizeof(tri), 1);
    gfx_soft_sky_clip.active = 0;
    EXPECT_NE(colour_buffer[1 * W + 21], BACKGROUND);
    EXPECT_EQ(colour_buffer[1 * W + 31], BACKGROUND);
    EXPECT_EQ(colour_buffer[1 * W + 10], BACKGROUND);
}

// A blend-twice triangle that the setup does not take itself is set up a
// second time; one the setup takes is set up once. Counted by the statistics.
TEST_F(Batch, BlendTwiceTrianglesTheSetupDoesNotTakeAreDrawnTwice) {
    bind_texture();
    gfx_soft_switches.scalarstat = 2;
    const BatchVertex tri[3] = {vtx(0, 0, 0, 0), vtx(20, 0, 1, 0), vtx(0, 20, 0, 1)};
    const u8 twice[1] = {1};
    const struct { u8 use_alpha, depth_write, mark; u32 triangles; } table[] = {
        {0, 1, 1, 2},  // opaque: not taken, drawn twice
        {1, 1, 1, 2},  // depth writes on: not taken
        {1, 0, 1, 1},  // taken by the setup
        {1, 0, 0, 1},  // no mark
    };
    for (const auto& c : table) {
        gfx_soft_stats = {};
        gfx_soft_draw_state.use_alpha = c.use_alpha;
        gfx_soft_draw_state.depth_write = c.depth_write;
        gfx_soft_blend_twice_bytes = c.mark ? twice : nullptr;
        gfx_soft_draw_triangles(tri, sizeof(tri), 1);
        u32 triangles = 0;
        for (const SoftStatSlot& s : gfx_soft_stats.slot) triangles += s.triangles;
        EXPECT_EQ(triangles, c.triangles) << (int)c.use_alpha << (int)c.depth_write << (int)c.mark;
        EXPECT_EQ(gfx_soft_blend_twice, 0);
    }
}

// Batches of several draw states whose triangles differ in what the setup
// takes from the vertices (fog dropped for zero alphas, one colour, a 1/w not
// above 0, the blend-twice mark). A batch works out the state's part of the
// setup and the pipeline choice once, so the picture, the depth, the
// fragments and the walker statistics are those of the same triangles drawn
// one call each.
TEST_F(Batch, BatchesDrawLikeTheirTrianglesOneCallEach) {
    static u32 texels32[8 * 8];
    static u16 texels16[8 * 8];
    for (int i = 0; i < 64; i++) {
        texels32[i] = 0x30000000u * (u32)(i & 3) + 0x0F1D2Bu * (u32)i;
        texels16[i] = (u16)(0x8000u | (u32)i * 0x0421u);
    }
    soft_test_texture(7, texels32, 8, 8);
    TextureArenaEntry& e16 = soft_test_texture(8, texels16, 8, 8, 1);
    e16.clamp_s = e16.clamp_t = 1;
    const u32 TEXEL_ONLY = 5 | 5 << 12;
    const SoftShaderRecord records[3] = {record_for(TEXEL_TIMES_CONST), record_for(TEXEL_ONLY),
                                         record_for(CONST_ONLY)};

    const struct State {
        const char* name;
        u8 shader;       // index into records
        u32 texture;
        u8 depth, write, blend;
        u8 fog;          // 1: fog on without a mode (zero alphas drop it), 2: mode 100
        u8 shade_lerp, decal, hud, fill_rule;
    } states[] = {
        {"opaque",                    0, 7, 1, 1, 0, 0, 0, 0, 0, 0},
        {"blended, no depth writes",  0, 7, 1, 0, 1, 0, 0, 0, 0, 0},
        {"fog by alphas, no depth",   1, 7, 0, 0, 0, 1, 0, 0, 0, 0},
        {"fog by alphas, blended",    0, 7, 1, 0, 1, 1, 0, 0, 0, 0},
        {"fog by a mode, blended",    0, 7, 1, 0, 1, 2, 0, 0, 0, 0},
        {"shade lerp",                0, 7, 1, 1, 0, 0, 1, 0, 0, 0},
        {"decal, 16-bit clamped",     0, 8, 1, 1, 0, 0, 0, 1, 0, 0},
        {"HUD, no texture",           2, 0, 0, 0, 1, 0, 0, 0, 1, 0},
        {"exact fill rule",           0, 7, 1, 1, 0, 0, 0, 0, 0, 1},
        {"opaque again",              0, 7, 1, 1, 0, 0, 0, 0, 0, 0},
    };
    // Overlapping triangles: shaded, zero alphas, one colour, a 1/w of 0,
    // zero alphas in one colour, shaded again.
    const BatchVertex tris[18] = {
        walk::vtx(1, 1, 0.3f, 200, 90, 40, 255, 1.0f, 0, 0),
        walk::vtx(30, 3, 0.4f, 60, 220, 90, 200, 0.8f, 2, 0),
        walk::vtx(6, 22, 0.5f, 90, 40, 250, 120, 0.6f, 0, 2),
        walk::vtx(3, 20, 0.2f, 250, 250, 10, 0, 0.9f, 0, 1),
        walk::vtx(28, 1, 0.6f, 10, 120, 200, 0, 0.7f, 1, 0),
        walk::vtx(29, 23, 0.4f, 130, 30, 60, 0, 1.0f, 1, 1),
        walk::vtx(0, 8, 0.25f, 70, 140, 210, 180, 1.0f, 0, 0),
        walk::vtx(20, 0, 0.25f, 70, 140, 210, 180, 0.5f, 1, 0),
        walk::vtx(16, 23, 0.45f, 70, 140, 210, 180, 0.7f, 0, 1),
        walk::vtx(10, 2, 0.1f, 220, 60, 60, 255, 1.0f, 0, 0),
        walk::vtx(31, 12, 0.5f, 60, 220, 60, 255, 0.0f, 1, 0),
        walk::vtx(12, 23, 0.3f, 60, 60, 220, 255, 0.5f, 0, 1),
        walk::vtx(2, 2, 0.35f, 40, 80, 120, 0, 1.0f, 0, 0),
        walk::vtx(14, 3, 0.35f, 40, 80, 120, 0, 1.0f, 1, 0),
        walk::vtx(4, 18, 0.35f, 40, 80, 120, 0, 1.0f, 0, 1),
        walk::vtx(31, 0, 0.15f, 255, 0, 128, 90, 0.9f, 0, 0),
        walk::vtx(31, 23, 0.7f, 0, 255, 128, 250, 0.6f, 1, 1),
        walk::vtx(8, 12, 0.4f, 128, 128, 0, 30, 0.8f, 0, 1),
    };
    const u8 marks[6] = {1, 0, 1, 1, 0, 1};  // blend twice

    gfx_soft_switches.option[GFX_SOFT_OPT_CMNEON] = 1;
    gfx_soft_switches.scalarstat = 2;
    const auto apply = [&](const State& st) {
        SoftDrawState d = soft_test_depth_state();
        d.depth_test = st.depth;
        d.depth_write = st.write;
        d.use_alpha = st.blend;
        d.fog_on = st.fog != 0;
        d.fog_mode = st.fog == 2 ? 100 : -1;
        d.fog_r = 30;
        d.fog_g = 200;
        d.fog_b = 90;
        d.shade_lerp_on = st.shade_lerp;
        d.shade_lerp_r = 250;
        d.shade_lerp_g = 10;
        d.shade_lerp_b = 100;
        d.decal = st.decal;
        d.fill_rule = st.fill_rule;
        gfx_soft_draw_state = d;
        rec = records[st.shader];
        gfx_soft_current_shader = &rec;
        gfx_soft_texture_slots.id[0] = st.texture;
        gfx_soft_hud_flag = st.hud;
    };
    struct Result {
        std::vector<u32> colour;
        std::vector<u16> depth;
        u64 fragments;
        SoftPipelineStats stats;
    };
    const auto draw = [&](bool batched) {
        for (u32& p : colour_buffer) p = BACKGROUND;
        for (u16& d : depth_buffer) d = 0xFFFF;
        gfx_soft_stats = {};
        const u64 fragments = gfx_soft_fragments;
        for (const State& st : states) {
            apply(st);
            if (batched) {
                gfx_soft_blend_twice_bytes = marks;
                gfx_soft_draw_triangles(tris, sizeof(tris), 6);
            } else {
                for (u32 i = 0; i < 6; i++) {
                    gfx_soft_blend_twice_bytes = &marks[i];
                    gfx_soft_draw_triangles(&tris[3 * i], 3 * sizeof(BatchVertex), 1);
                }
            }
        }
        gfx_soft_blend_twice_bytes = nullptr;
        gfx_soft_drain(4798);
        return Result{std::vector<u32>(colour_buffer, colour_buffer + W * H),
                      std::vector<u16>(depth_buffer, depth_buffer + W * H),
                      gfx_soft_fragments - fragments, gfx_soft_stats};
    };
    const Result one = draw(false);
    const Result batch = draw(true);
    EXPECT_GT(one.fragments, 500u);
    EXPECT_EQ(batch.fragments, one.fragments);
    EXPECT_TRUE(batch.colour == one.colour);
    EXPECT_TRUE(batch.depth == one.depth);
    for (int i = 0; i < 3; i++) EXPECT_EQ(batch.stats.pixels[i], one.stats.pixels[i]) << i;
    for (int i = 0; i < GFX_SOFT_STAT_SLOTS; i++) {
        EXPECT_EQ(batch.stats.slot[i].signature, one.stats.slot[i].signature) << i;
        EXPECT_EQ(batch.stats.slot[i].pixels, one.stats.slot[i].pixels) << i;
        EXPECT_EQ(batch.stats.slot[i].triangles, one.stats.slot[i].triangles) << i;
    }
    // Every walker drew some: the row walker, the band walker with a span
    // pipeline and with its own pixels.
    for (int i = 0; i < 3; i++) EXPECT_GT(one.stats.pixels[i], 0u) << i;

    // Without marks or statistics a batch takes the short route while
    // nothing else lies on it; the water of the fogged, blended state goes
    // to the half-resolution layer, which every triangle after it must see.
    gfx_soft_switches.scalarstat = 0;
    gfx_soft_switches.halfwater = 1;
    gfx_soft_cmfga_switch = 0;
    bool layer_used = false;
    const auto draw_plain = [&](bool batched) {
        for (u32& p : colour_buffer) p = BACKGROUND;
        for (u16& d : depth_buffer) d = 0xFFFF;
        const u64 fragments = gfx_soft_fragments;
        for (const State& st : states) {
            apply(st);
            if (batched) {
                gfx_soft_draw_triangles(tris, sizeof(tris), 6);
            } else {
                for (u32 i = 0; i < 6; i++)
                    gfx_soft_setup_triangle(&tris[3 * i], &tris[3 * i + 1], &tris[3 * i + 2]);
            }
            layer_used = layer_used || gfx_soft_hfx.active;
        }
        gfx_soft_drain(4798);
        return Result{std::vector<u32>(colour_buffer, colour_buffer + W * H),
                      std::vector<u16>(depth_buffer, depth_buffer + W * H),
                      gfx_soft_fragments - fragments, {}};
    };
    const Result plain_one = draw_plain(false);
    EXPECT_TRUE(layer_used);
    const Result plain_batch = draw_plain(true);
    EXPECT_EQ(plain_batch.fragments, plain_one.fragments);
    EXPECT_TRUE(plain_batch.colour == plain_one.colour);
    EXPECT_TRUE(plain_batch.depth == plain_one.depth);
}

// With nothing queued or deferred the drain has nothing to do.
TEST_F(Batch, DrainWithNothingPendingLeavesThePicture) {
    for (s32 reason : {299, 2471, 3727, 4349, 4798}) gfx_soft_drain(reason);
    gfx_soft_flush_queued();
    gfx_soft_flush_half_res();
    gfx_soft_flush_effects_using(texels);
    EXPECT_EQ(changed_pixels(), 0u);
}

// ZUL_PICK logs every triangle that changes the picked pixel; ZUL_DUMP writes
// its texture once.
TEST_F(Batch, PickLogsChangesAndDumpsTheTextureOnce) {
    if (in_scenario("pick")) {
        port_fpu_enable_flush_to_zero();  // the worker's rule, when it runs
        bind_texture();
        const BatchVertex tris[9] = {vtx(0, 0, 0, 0),  vtx(20, 0, 1, 0),  vtx(0, 20, 0, 1),
                                     vtx(0, 0, 0, 0),  vtx(20, 0, 1, 0),  vtx(0, 20, 0, 1),
                                     vtx(25, 15), vtx(31, 15), vtx(25, 23)};
        gfx_soft_draw_triangles(tris, sizeof(tris), 3);
        // A changed depth with the same colour is logged too.
        BatchVertex nearer[3] = {vtx(0, 0, 0, 0), vtx(20, 0, 1, 0), vtx(0, 20, 0, 1)};
        for (BatchVertex& v : nearer) v.z = 0.125f;
        gfx_soft_draw_triangles(nearer, sizeof(nearer), 1);
        fprintf(stderr, "done\n");
        return;
    }
    const std::string dir = test_tmp_dir("batch_pick");
    ChildResult r = run_scenario("Batch.PickLogsChangesAndDumpsTheTextureOnce", "pick",
                                 {{"ZUL_PICK", "3,4"}, {"ZUL_DUMP", dir}, {"TAMSEL_GFX_LOG", "1"}});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_NE(r.err.find("done\n"), std::string::npos) << r.err;
    // The first draw changes the pixel, the identical second one does not, the
    // third misses it, the nearer one changes its depth.
    size_t lines = 0;
    for (size_t at = r.err.find("  PICK (3,4) "); at != std::string::npos;
         at = r.err.find("  PICK (3,4) ", at + 1))
        lines++;
    EXPECT_EQ(lines, 2u) << r.err;
    EXPECT_NE(r.err.find(" tex 7 4x4 wrap 0/0 bilin 1 "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("uv (0.000,0.000) (1.000,0.000) (0.000,1.000)\n"), std::string::npos) << r.err;

    FILE* f = fopen((dir + "/pick_tex_7.ppm").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char data[256];
    const size_t n = fread(data, 1, sizeof(data), f);
    fclose(f);
    const std::string header = "P6\n4 4\n255\n";
    ASSERT_EQ(n, header.size() + 48);
    EXPECT_EQ(std::string(data, header.size()), header);
    // Texel 5 of the 32-bit texture: 0xFF000000 | 5 * 0x0F0E0D.
    const u32 texel = 5 * 0x0F0E0Du;
    EXPECT_EQ((u8)data[header.size() + 15], (u8)(texel >> 16));
    EXPECT_EQ((u8)data[header.size() + 16], (u8)(texel >> 8));
    EXPECT_EQ((u8)data[header.size() + 17], (u8)texel);

    // With the renderer worker allowed, each triangle is still drawn before
    // the pixel is read again: the same two lines.
    r = run_scenario("Batch.PickLogsChangesAndDumpsTheTextureOnce", "pick",
                     {{"ZUL_PICK", "3,4"}, {"TAMSEL_GFX_LOG", "1"}, {"ZUL_DUMP", "", true},
                      {"TAMSEL_THREADS", "", true}});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_NE(r.err.find("worker: on"), std::string::npos) << r.err;
    lines = 0;
    for (size_t at = r.err.find("  PICK (3,4) "); at != std::string::npos;
         at = r.err.find("  PICK (3,4) ", at + 1))
        lines++;
    EXPECT_EQ(lines, 2u) << r.err;

    // A folder whose file name does not fit the 1024-byte name: no file, in
    // it or, under a cut name, above it.
    const std::string long_dir = test_long_dir("batch_pick_long", 1030);
    const std::string above = long_dir.substr(0, long_dir.rfind('/'));
    r = run_scenario("Batch.PickLogsChangesAndDumpsTheTextureOnce", "pick",
                     {{"ZUL_PICK", "3,4"}, {"ZUL_DUMP", long_dir}, {"TAMSEL_GFX_LOG", "1"}});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(folder_names(long_dir).size(), 0u);
    EXPECT_EQ(folder_names(above), std::vector<std::string>{long_dir.substr(above.size() + 1)});

    // A picked pixel outside the target never logs.
    r = run_scenario("Batch.PickLogsChangesAndDumpsTheTextureOnce", "pick",
                     {{"ZUL_PICK", "300,4"}, {"TAMSEL_GFX_LOG", "1"}, {"ZUL_DUMP", "", true}});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("PICK"), std::string::npos) << r.err;
}

// A 16-bit texture is dumped through the RGBA5551 expansion.
TEST_F(Batch, SixteenBitTexturesAreDumpedExpanded) {
    gfx_soft_build_texel16_tables();
    static u16 small[2] = {0x001F, 0x7C00};  // red, blue
    soft_test_texture(7, small, 2, 1, 1);
    const std::string path = test_tmp_dir("batch_dump16") + "/t.ppm";
    ASSERT_EQ(gfx_soft_write_texture_ppm(path.c_str(), 7), 1);
    FILE* f = fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    unsigned char data[64];
    const size_t n = fread(data, 1, sizeof(data), f);
    fclose(f);
    ASSERT_EQ(n, 11u + 6u);
    const u32 red = gfx_soft_texel16_high[0x00] | gfx_soft_texel16_low[0x1F];
    const u32 blue = gfx_soft_texel16_high[0x7C] | gfx_soft_texel16_low[0x00];
    EXPECT_EQ(data[11], (u8)(red >> 16));
    EXPECT_EQ(data[13], (u8)red);
    EXPECT_EQ(data[16], (u8)blue);
    EXPECT_EQ(data[14], (u8)(blue >> 16));
    // An unopenable path is skipped.
    EXPECT_EQ(gfx_soft_write_texture_ppm("/nonexistent-dir/t.ppm", 7), 0);
}

}  // namespace
