// The half-resolution effect layer and its water rasteriser: the composition
// rule, the layer's geometry, water drawn through the setup into the layer
// and composed, against the per-pixel rules worked out for flat surfaces,
// the overlap and target-change resolves, and the worker's share.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pixel_reference.h"
#include "shader_ids.h"
#include "soft_state.h"
#include "gfx/soft/soft_batch.h"
#include "gfx/soft/soft_hfx.h"
#include "gfx/soft/soft_worker.h"
#include "port_fpu.h"
#include "support/child.h"

namespace {

struct HfxSaver {
    ~HfxSaver() {
        gfx_soft_hfx.active = 0;
        gfx_soft_hfx.drawing = 0;
        gfx_soft_hfx.coverage = nullptr;
    }
};

class Hfx : public ::testing::Test {
protected:
    SoftStateSaver saved;
    HfxSaver hfx_saved;
    void SetUp() override {
        gfx_soft_build_texel16_tables();
        for (s32& o : gfx_soft_switches.option) o = 1;
        gfx_soft_switches.halfwater = 1;
        gfx_soft_switches.pld = 0;
        gfx_soft_switches.scalarstat = 0;
        gfx_soft_batch_queues = 0;
        gfx_soft_pick.on = 0;
        gfx_soft_hfx.active = 0;
    }
};

// ---------------------------------------------------------------------------
// Composition of one target pixel

TEST_F(Hfx, ComposePixelRule) {
    const struct {
        const char* name;
        u32 sample;        // all four layer samples
        u16 layer_depth;   // all four
        u32 target;
        u16 scene_depth;
        u32 want;
    } cases[] = {
        {"over black", 0x80800000u, 100, 0xFF000000u, 200, 0xFF800000u},
        {"over white", 0x80800000u, 100, 0xFFFFFFFFu, 200, 0xFFFF7F7Fu},
        {"16 behind: composed", 0x80800000u, 216, 0xFF000000u, 200, 0xFF800000u},
        {"17 behind: not", 0x80800000u, 217, 0xFF000000u, 200, 0xFF000000u},
        {"far scene: always", 0x80800000u, 0xFFFF, 0xFF000000u, 0xFFEF, 0xFF800000u},
        {"empty samples", 0u, 0, 0xFF123456u, 0xFFFF, 0xFF123456u},
        {"opaque", 0xFF204060u, 0, 0xFFFFFFFFu, 0xFFFF, 0xFF204060u},
    };
    for (const auto& c : cases) {
        u32 r0[2] = {c.sample, c.sample}, r1[2] = {c.sample, c.sample};
        u16 d0[2] = {c.layer_depth, c.layer_depth}, d1[2] = {c.layer_depth, c.layer_depth};
        u32 row[4] = {c.target, c.target, c.target, c.target};
        u16 depth[4] = {c.scene_depth, c.scene_depth, c.scene_depth, c.scene_depth};
        gfx_soft_hfx_compose_pixel(row, depth, 1, r0, r1, d0, d1, 2);
        EXPECT_EQ(row[1], c.want) << c.name;
        EXPECT_EQ(row[0], c.target) << c.name;
    }
    // 9:3:3:1 toward the nearer neighbours, rounded: an odd column takes the
    // next layer column, an even one the previous.
    u32 r0[3] = {0x10000000u, 0x20000000u, 0x40000000u}, r1[3] = {0x10000000u, 0x20000000u, 0x40000000u};
    u16 d[3] = {0, 0, 0};
    u32 row[6] = {};
    u16 depth[6] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    for (s32 x = 0; x < 6; x++) gfx_soft_hfx_compose_pixel(row, depth, x, r0, r1, d, d, 3);
    const u32 a[6] = {0x10, 0x10 * 3 / 4 + 0x20 / 4, 0x20 * 3 / 4 + 0x10 / 4, (12 * 0x20 + 4 * 0x40 + 8) >> 4,
                      (12 * 0x40 + 4 * 0x20 + 8) >> 4, 0x40};
    for (s32 x = 0; x < 6; x++) EXPECT_EQ(row[x] >> 24, 0xFFu) << x;
    for (s32 x = 0; x < 6; x++)
        EXPECT_EQ(row[x] & 0xFFFFFF, 0u) << x << " alpha " << a[x];  // black stays black
}

// A 321 x 241 target: a layer of 161 x 121 in 21 x 16 cells; the last
// column and row compose from the layer's last with the one before.
TEST_F(Hfx, OddTargetGeometry) {
    ASSERT_EQ(gfx_soft_hfx_alloc(321, 241), 1);
    EXPECT_EQ(gfx_soft_hfx.half_width, 161);
    EXPECT_EQ(gfx_soft_hfx.half_height, 121);
    EXPECT_EQ(gfx_soft_hfx.cells_per_row, 21);
    for (s32 i = 0; i < 161 * 121; i++) ASSERT_EQ(gfx_soft_hfx.layer_depth[i], 0xFFFF);
    std::vector<u32> layer(161, 0);
    std::vector<u16> ld(161, 0);
    layer[160] = 0xF0000000u;
    layer[159] = 0x10000000u;
    u32 row[321] = {};
    u16 depth[321];
    for (u16& z : depth) z = 0xFFFF;
    gfx_soft_hfx_compose_pixel(row, depth, 320, layer.data(), layer.data(), ld.data(), ld.data(), 161);
    EXPECT_EQ(row[320], 0xFF000000u);  // black under any alpha
    // The alpha that went into it: (12 * 0xF0 + 4 * 0x10 + 8) >> 4 = 0xB8,
    // seen over white as what is left of it.
    for (u32& p : row) p = 0xFFFFFFFFu;
    gfx_soft_hfx_compose_pixel(row, depth, 320, layer.data(), layer.data(), ld.data(), ld.data(), 161);
    EXPECT_EQ(row[320] & 255, (u32)d255((255 - 0xB8) * 255));
}

// ---------------------------------------------------------------------------
// Water through the setup

const s32 W = 64, H = 48;
u32 colour[W * H];
u16 depth[W * H];
u8 crack[W * H];
u32 tex32[16 * 16];
u16 tex16[48 * 16];

BatchVertex wv(float x, float y, u8 alpha = 0) {
    BatchVertex v = {};
    v.s = x / 16.0f;
    v.t = y / 16.0f;
    v.r = 200;
    v.g = 100;
    v.b = 50;
    v.a = alpha;
    v.x = x;
    v.y = y;
    v.z = 0.5f;
    v.q = 1.0f;
    return v;
}

struct WaterCase {
    const char* name;
    u32 cc_id;
    u8 textured;
    u8 texels16;
    s32 tex_width;
    u8 clamp;
    u8 shade_lerp;
    u8 hint;
    s32 m;          // fog mode: the blend weight
    u8 alpha;       // vertex alpha: the fog factor
    u8 twice;       // blend-twice triangle
};

class Water : public Hfx {
protected:
    SoftShaderRecord rec;
    void start(const WaterCase& c) {
        for (s32 i = 0; i < W * H; i++) {
            colour[i] = 0xFF306090u;
            depth[i] = 0xFFFF;
        }
        memset(crack, 0, sizeof crack);
        gfx_soft_current = soft_test_target(colour, depth, W, H);
        gfx_soft_current.overlay_colour = colour;
        gfx_soft_current.crack_map = crack;
        gfx_soft_frame.crack_size = sizeof crack;
        for (u32& t : tex32) t = 0xFF80C0FFu;               // blue 255, green 192, red 128
        for (u16& t : tex16) t = 0x8000;                    // opaque black
        rec = record_for(c.cc_id);
        gfx_soft_current_shader = &rec;
        TextureArenaEntry& e = gfx_soft_textures[9];
        e = {};
        e.texels = c.texels16 ? (void*)tex16 : (void*)tex32;
        e.width = c.tex_width;
        e.height = 16;
        e.texels16 = c.texels16;
        e.clamp_s = c.clamp;
        e.valid = 1;
        gfx_soft_texture_slots.id[0] = c.textured ? 9 : 0;
        SoftDrawState d = soft_test_depth_state();
        d.depth_write = 0;
        d.use_alpha = 1;
        d.fog_on = 1;
        d.fog_mode = c.m;
        d.fog_r = 10;
        d.fog_g = 20;
        d.fog_b = 30;
        d.shade_lerp_on = c.shade_lerp;
        d.shade_lerp_r = 40;
        d.shade_lerp_g = 50;
        d.shade_lerp_b = 60;
        d.combiner_hint = c.hint;
        gfx_soft_draw_state = d;
        gfx_soft_blend_twice = c.twice;
        // Draws that no span pipeline takes: the water lean, alpha lean and
        // lerp kinds would keep them from the layer.
        gfx_soft_cmfga_switch = 0;
        gfx_soft_switches.option[GFX_SOFT_OPT_BIL64] = 0;
    }

    // One triangle whose right angle is (x0, y0) and whose long edge passes
    // through (x1, y1): it covers the rectangle with no inner edge (pixels
    // on an edge two triangles share would be blended by both).
    s32 draw_quad(float x0, float y0, float x1, float y1, u8 alpha) {
        const BatchVertex v[3] = {wv(x0, y0, alpha), wv(2 * x1 - x0, y0, alpha),
                                  wv(x0, 2 * y1 - y0, alpha)};
        return gfx_soft_setup_triangle(&v[0], &v[1], &v[2]);
    }
};

// The flat water pixel by the rules: combine, fog by the shade's alpha,
// alpha 255, blended over a cleared layer pixel once or twice, then composed
// over the target.
u32 water_reference(const WaterCase& c, u32 target) {
    const s32 S[4] = {50, 100, 200, c.alpha};
    s32 T[4] = {255, 192, 128, 255};
    if (c.texels16) T[0] = T[1] = T[2] = 0;
    const s32 K[3] = {60, 50, 40}, F[3] = {30, 20, 10};
    s32 C[4];
    for (int k = 0; k < 3; k++) {
        if (!c.textured) C[k] = S[k];
        else if (c.cc_id == (5u | 5u << 12)) C[k] = T[k];
        else if (c.shade_lerp) C[k] = K[k] + d255((S[k] > K[k] ? S[k] - K[k] : 0) * T[k]) - d255((K[k] > S[k] ? K[k] - S[k] : 0) * T[k]);
        else if (c.hint) C[k] = T[k] + S[k] > 255 ? 255 : T[k] + S[k];
        else C[k] = d255(S[k] * T[k]);
        C[k] = d255(C[k] * (255 - c.alpha) + F[k] * c.alpha);
    }
    C[3] = 255;
    s32 X[4];
    for (int k = 0; k < 4; k++) {
        X[k] = d255(C[k] * c.m);
        if (c.twice) X[k] = d255(C[k] * c.m + X[k] * (255 - c.m));
    }
    const Lanes P = from_word(target);
    Lanes out;
    for (int k = 0; k < 3; k++) {
        const s32 o = X[k] + d255((255 - X[3]) * P.v[k]);
        out.v[k] = o > 255 ? 255 : o;
    }
    out.v[3] = 255;
    return to_pixel(out);
}

const u32 TEXEL_ONLY = 5 | 5 << 12;

TEST_F(Water, FlatWaterIsComposedByTheRules) {
    const WaterCase cases[] = {
        // name                cc_id              tex 16  w  cl lerp hint  m  alpha twice
        {"modulate (fast)",    TEXEL_TIMES_CONST, 1, 0, 16, 0, 0,  0,  128, 0,   0},
        {"modulate, fogged",   TEXEL_TIMES_CONST, 1, 0, 16, 0, 0,  0,  128, 100, 0},
        {"modulate, opaque",   TEXEL_TIMES_CONST, 1, 0, 16, 0, 0,  0,  255, 0,   0},
        {"blended twice",      TEXEL_TIMES_CONST, 1, 0, 16, 0, 0,  0,  128, 0,   1},
        {"texel only",         TEXEL_ONLY,        1, 0, 16, 0, 0,  0,  200, 30,  0},
        {"shade lerp",         TEXEL_TIMES_CONST, 1, 0, 16, 0, 1,  0,  160, 0,   0},
        {"combiner hint",      TEXEL_TIMES_CONST, 1, 0, 16, 0, 0,  1,  90,  0,   0},
        {"untextured",         CONST_ONLY,        0, 0, 16, 0, 0,  0,  128, 50,  0},
        {"48 wide",            TEXEL_TIMES_CONST, 1, 0, 48, 0, 0,  0,  128, 0,   0},
    };
    for (const WaterCase& c : cases) {
        start(c);
        const s32 drawn = draw_quad(4, 4, 60, 44, c.alpha);
        // A texture of a size that is no power of two is no candidate: drawn
        // at full resolution.
        if (c.tex_width == 48) {
            EXPECT_EQ(gfx_soft_hfx.active, 0) << c.name;
            gfx_soft_blend_twice = 0;
            continue;
        }
        ASSERT_EQ(gfx_soft_hfx.active, 1) << c.name;
        EXPECT_EQ(gfx_soft_blend_twice_taken, c.twice) << c.name;
        EXPECT_GT(drawn, 500) << c.name;   // about a quarter of the target
        EXPECT_LT(drawn, 800) << c.name;
        EXPECT_EQ(colour[20 * W + 30], 0xFF306090u) << c.name << ": drawn only at the resolve";
        // One layer pixel: premultiplied, alpha m (or the twice-blended alpha).
        const u32 lp = gfx_soft_hfx.colour[10 * gfx_soft_hfx.half_width + 15];
        const u32 want_alpha = c.twice ? (u32)d255(255 * c.m + c.m * (255 - c.m)) : (u32)c.m;
        EXPECT_EQ(lp >> 24, want_alpha) << c.name;
        EXPECT_EQ(gfx_soft_hfx.layer_depth[10 * gfx_soft_hfx.half_width + 15], 0x7FFF) << c.name;
        // The crack map is marked over the water at full resolution.
        EXPECT_EQ(crack[20 * W + 30], 1) << c.name;
        EXPECT_EQ(crack[1 * W + 1], 0) << c.name;
        gfx_soft_drain(4798);
        EXPECT_EQ(gfx_soft_hfx.active, 0) << c.name;
        const u32 want = water_reference(c, 0xFF306090u);
        for (s32 y = 8; y < 40; y++)
            for (s32 x = 8; x < 56; x++)
                ASSERT_EQ(colour[y * W + x], want) << c.name << " at " << x << "," << y;
        EXPECT_EQ(colour[1 * W + 1], 0xFF306090u) << c.name;
        for (s32 i = 0; i < gfx_soft_hfx.half_width * gfx_soft_hfx.half_height; i++) {
            ASSERT_EQ(gfx_soft_hfx.colour[i], 0u) << c.name;
            ASSERT_EQ(gfx_soft_hfx.layer_depth[i], 0xFFFF) << c.name;
        }
        gfx_soft_blend_twice = 0;
    }
}

// Below the coverage threshold nothing is drawn (85 with option bit 26 and
// a weight of 84), through the fast span and the general one; the scene
// nearer than the water keeps it out.
TEST_F(Water, ThresholdAndDepthKeepTheWaterOut) {
    for (u32 cc : {TEXEL_TIMES_CONST | 1u << 26, TEXEL_ONLY | 1u << 26}) {
        start({"", cc, 1, 0, 16, 0, 0, 0, 84, 0, 0});
        draw_quad(4, 4, 60, 44, 0);
        for (s32 i = 0; i < gfx_soft_hfx.half_width * gfx_soft_hfx.half_height; i++)
            ASSERT_EQ(gfx_soft_hfx.colour[i], 0u) << cc;
        gfx_soft_drain(4798);
    }
    start({"", TEXEL_TIMES_CONST, 1, 0, 16, 0, 0, 0, 128, 0, 0});
    for (s32 y = 0; y < H; y++)
        for (s32 x = 0; x < W / 2; x++) depth[y * W + x] = 0x7FFF;  // equal: passes
    for (s32 y = 0; y < H; y++) depth[y * W + 16] = depth[y * W + 17] = 0x7FFE;  // nearer
    draw_quad(4, 4, 60, 44, 0);
    const s32 hw = gfx_soft_hfx.half_width;
    EXPECT_NE(gfx_soft_hfx.colour[10 * hw + 6], 0u);
    EXPECT_EQ(gfx_soft_hfx.colour[10 * hw + 8], 0u);
    EXPECT_EQ(gfx_soft_hfx.layer_depth[10 * hw + 8], 0xFFFF);
    gfx_soft_drain(4798);
}

// A full-resolution triangle over used cells composes the layer first; one
// beside them does not; another target composes the layer onto the old one.
TEST_F(Water, OverlapAndTargetChangeResolve) {
    const WaterCase c = {"", TEXEL_TIMES_CONST, 1, 0, 16, 0, 0, 0, 128, 0, 0};
    start(c);
    draw_quad(4, 4, 12, 12, 0);
    ASSERT_EQ(gfx_soft_hfx.active, 1);
    EXPECT_EQ(gfx_soft_hfx.box_x1, 2);  // cells of 16 target pixels, one layer pixel of margin
    SoftShaderRecord opaque = record_for(TEXEL_TIMES_CONST);
    gfx_soft_current_shader = &opaque;
    SoftDrawState d = soft_test_depth_state();
    gfx_soft_draw_state = d;
    const BatchVertex beside[3] = {wv(40, 30), wv(60, 30), wv(40, 46)};
    gfx_soft_setup_triangle(&beside[0], &beside[1], &beside[2]);
    EXPECT_EQ(gfx_soft_hfx.active, 1);
    const u32 before = colour[10 * W + 10];
    const BatchVertex over[3] = {wv(0, 0), wv(8, 0), wv(0, 8)};
    gfx_soft_setup_triangle(&over[0], &over[1], &over[2]);
    EXPECT_EQ(gfx_soft_hfx.active, 0);
    EXPECT_NE(colour[10 * W + 10], before);  // the water landed

    // Target change.
    start(c);
    draw_quad(4, 4, 20, 20, 0);
    static u32 other[32 * 32];
    static u16 other_depth[32 * 32];
    for (u16& z : other_depth) z = 0xFFFF;
    gfx_soft_current = soft_test_target(other, other_depth, 32, 32);
    const u32 old_before = colour[10 * W + 10];
    gfx_soft_draw_state.fog_on = 1;
    draw_quad(2, 2, 10, 10, 0);
    EXPECT_NE(colour[10 * W + 10], old_before);
    EXPECT_EQ(gfx_soft_hfx.target_colour, other);
    EXPECT_EQ(gfx_soft_hfx.half_width, 16);
    gfx_soft_drain(4798);
}

// With ZUL_HALFWATER "0" water is drawn at full resolution.
TEST_F(Water, SwitchedOffDrawsAtFullResolution) {
    start({"", TEXEL_TIMES_CONST, 1, 0, 16, 0, 0, 0, 128, 0, 0});
    gfx_soft_switches.halfwater = 0;
    draw_quad(4, 4, 60, 44, 0);
    EXPECT_EQ(gfx_soft_hfx.active, 0);
    EXPECT_NE(colour[20 * W + 30], 0xFF306090u);
}

// The resolve shared with the worker (cell rows claimed from both ends)
// gives the picture of the caller alone.
TEST_F(Water, WorkerOnAndOffGiveTheSamePicture) {
    auto picture = [&]() {
        start({"", TEXEL_TIMES_CONST, 1, 0, 16, 0, 0, 0, 150, 40, 0});
        for (s32 i = 0; i < 16 * 16; i++) tex32[i] = 0xFF000000u | (u32)i * 0x010305u;
        for (s32 i = 0; i < W * H; i++) colour[i] = 0xFF000000u | (u32)i * 0x020101u;
        draw_quad(1, 1, 63, 47, 40);
        gfx_soft_drain(4798);
        u32 h = 2166136261u;
        for (u32 p : colour) h = (h ^ p) * 16777619u;
        char line[16];
        snprintf(line, sizeof line, "%08x", h);
        return std::string(line);
    };
    if (in_scenario("worker")) {
        port_fpu_enable_flush_to_zero();
        ASSERT_EQ(gfx_worker_start(), 1);
        printf("HASH %s\n", picture().c_str());
        return;
    }
    const std::string alone = picture();
    ChildResult r = run_scenario("Water.WorkerOnAndOffGiveTheSamePicture", "worker",
                                 {{"TAMSEL_THREADS", "", true}});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("HASH " + alone), std::string::npos) << alone << "\n" << r.out;
}

}  // namespace
