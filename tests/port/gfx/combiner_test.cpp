// The colour combiner: the compiled vertex-colour program (vector and scalar)
// against the reference evaluator on a table of combiners and random inputs,
// the vertex-colour kinds, shader ids, the pool and the checked evaluation.
#include <random>

#include "gfx_fixture.h"
#include "gfx/gfx_combiner.h"

namespace {

// A G_SETCOMBINE from the N64 selectors of both cycles.
struct Cycles {
    u8 c[2][8];  // a, b, c, d, Aa, Ab, Ac, Ad
};
void set_combine(const Cycles& k) {
    const u8* a = k.c[0];
    const u8* b = k.c[1];
    u32 w0 = (u32)a[0] << 20 | (u32)a[2] << 15 | (u32)a[4] << 12 | (u32)a[6] << 9 | (u32)b[0] << 5 | b[2];
    u32 w1 = (u32)a[1] << 28 | (u32)b[1] << 24 | (u32)b[4] << 21 | (u32)b[6] << 18 | (u32)a[3] << 15 |
             (u32)a[5] << 12 | (u32)a[7] << 9 | (u32)b[3] << 6 | (u32)b[5] << 3 | b[7];
    gfx_rdp.combiner_id = gfx_combiner_pack(w0, w1, gfx_rdp.cycle, &gfx_rdp.cycle1_pass);
}

class Combiner : public GfxTest {};

TEST_F(Combiner, TheProgramAgreesWithTheEvaluator) {
    const Cycles table[] = {
        {{{31, 31, 31, 4, 7, 7, 7, 4}, {0, 0, 31, 0, 0, 0, 7, 0}}},    // shade
        {{{1, 31, 4, 31, 1, 7, 4, 7}, {0, 0, 31, 0, 0, 0, 7, 0}}},     // texel 0 x shade
        {{{3, 4, 1, 4, 3, 4, 1, 4}, {0, 0, 31, 0, 0, 0, 7, 0}}},       // lerp shade to prim by texel
        {{{4, 5, 13, 5, 4, 5, 0, 5}, {0, 0, 31, 0, 0, 0, 7, 0}}},      // lerp by the LOD fraction
        {{{6, 4, 8, 3, 6, 4, 3, 6}, {0, 0, 31, 0, 0, 0, 7, 0}}},       // one minus, ones in A and D
        {{{5, 3, 4, 6, 0, 0, 0, 0}, {0, 0, 31, 0, 0, 0, 7, 0}}},       // no alpha formula
        {{{1, 31, 4, 31, 1, 7, 4, 7}, {3, 0, 4, 0, 5, 0, 0, 0}}},      // two cycles
        {{{4, 31, 3, 5, 4, 7, 5, 3}, {0, 5, 12, 3, 0, 3, 6, 5}}},      // second cycle of constants and alphas
        {{{4, 31, 3, 5, 4, 7, 5, 3}, {7, 6, 13, 6, 1, 7, 0, 4}}},      // 128, LOD, one
        {{{3, 5, 14, 4, 5, 3, 6, 4}, {4, 0, 10, 0, 0, 4, 3, 0}}},
        {{{3, 5, 1, 4, 5, 3, 6, 4}, {4, 0, 15, 0, 0, 4, 3, 0}}},       // K5 in the second cycle
    };
    std::mt19937 rng(5);
    for (size_t k = 0; k < sizeof table / sizeof table[0]; k++) {
        set_combine(table[k]);
        u32 id = gfx_rdp.combiner_id;
        for (bool two : {false, true}) {
            gfx_cc.two_cycle = two;
            for (int trial = 0; trial < 200; trial++) {
                for (u8& b : gfx_rdp.prim) b = (u8)rng();
                for (u8& b : gfx_rdp.env) b = (u8)rng();
                gfx_rdp.prim_lod = (u8)rng();
                // K5 at 0 or 255 is what the program can hold.
                gfx_rdp.convert_k5 = (trial & 1) ? 255 : 0;
                gfx_vc_compile(id);
                u8 shade[4] = {(u8)rng(), (u8)rng(), (u8)rng(), (u8)rng()};
                u8 lod = (u8)rng();
                u8 ref[4], scalar[4], vec[4];
                gfx_eval_combiner(id, shade, lod, ref);
                gfx_vertex_colors_scalar(shade, lod, scalar);
                gfx_vertex_colors_neon(shade, lod, vec);
                SCOPED_TRACE(testing::Message() << "case " << k << " two " << two << " trial " << trial);
                ASSERT_EQ(memcmp(scalar, vec, 4), 0);
                ASSERT_EQ(memcmp(ref, scalar, 4), 0) << (int)ref[0] << " " << (int)scalar[0];
            }
        }
    }
    // K5 of 200: the evaluator reads it, the program takes 255.
    set_combine(table[10]);
    gfx_rdp.prim[0] = 255, gfx_rdp.env[0] = 0, gfx_rdp.prim_lod = 255;
    gfx_cc.two_cycle = 1;
    gfx_rdp.convert_k5 = 200;
    gfx_vc_compile(gfx_rdp.combiner_id);
    u8 shade[4] = {200, 100, 50, 20}, ref[4], prog[4];
    gfx_eval_combiner(gfx_rdp.combiner_id, shade, 0, ref);
    gfx_vertex_colors_scalar(shade, 0, prog);
    EXPECT_NE(memcmp(ref, prog, 3), 0);
}

// (A - B) x C / 255 + D worked out by hand, truncating toward zero and
// clamped, texels white, with prim {200, 100, 50, 128}, env {40, 80, 120,
// 60}, shade {10, 20, 30, 40}, LOD 64 and prim LOD 100; the evaluator and
// both forms of the compiled program give each.
TEST_F(Combiner, HandWorkedColours) {
    const struct {
        const char* what;
        Cycles k;
        bool two;
        u8 want[4];
    } cases[] = {
        // (200-40)10/255+40 = 46, (100-80)20/255+80 = 81, (50-120)30/255+120
        // = -8+120 = 112, (128-60)40/255+60 = 70.
        {"lerp env to prim by shade", {{{3, 5, 4, 5, 3, 5, 4, 5}, {0, 0, 31, 0, 0, 0, 7, 0}}}, false, {46, 81, 112, 70}},
        // (255-200)40/255+10 = 18, 155x80/255+20 = 68, 205x120/255+30 = 126,
        // 127x60/255+40 = 69.
        {"one minus prim, times env, plus shade", {{{6, 3, 5, 4, 6, 3, 5, 4}, {0, 0, 31, 0, 0, 0, 7, 0}}}, false,
         {18, 68, 126, 69}},
        // prim x 255/255 + prim: 400, 200, 100, 256.
        {"clamped at 255", {{{3, 15, 1, 3, 3, 7, 1, 3}, {0, 0, 31, 0, 0, 0, 7, 0}}}, false, {255, 200, 100, 255}},
        // env - prim: -160, -20, 70, -68.
        {"clamped at 0", {{{5, 3, 1, 7, 5, 3, 1, 7}, {0, 0, 31, 0, 0, 0, 7, 0}}}, false, {0, 0, 70, 0}},
        // (prim-env) 64/255 + env: 40+40, 5+80, -17+120; alpha 40x128/255 = 20.
        {"lerp by the LOD fraction", {{{3, 5, 13, 5, 4, 7, 3, 7}, {0, 0, 31, 0, 0, 0, 7, 0}}}, false, {80, 85, 103, 20}},
        {"no alpha formula: 255", {{{31, 31, 31, 4, 7, 7, 7, 7}, {0, 0, 31, 0, 0, 0, 7, 0}}}, false, {10, 20, 30, 255}},
        // From {46, 81, 112, 70}: (c-env) 128/255 + env = 43, 80, -4+120;
        // alpha 70 x prim LOD 100 / 255 = 27.
        {"second cycle: toward env by prim alpha", {{{3, 5, 4, 5, 3, 5, 4, 5}, {0, 5, 10, 5, 0, 7, 6, 7}}}, true,
         {43, 80, 116, 27}},
        // From {18, 68, 126, 69}: (shade-c) 69/255 + c = -2+18, -12+68,
        // -25+126; alpha (255-69) 64/255 + 69 = 115.
        {"second cycle: toward shade by combined alpha", {{{6, 3, 5, 4, 6, 3, 5, 4}, {4, 0, 7, 0, 6, 0, 0, 0}}}, true,
         {16, 56, 101, 115}},
    };
    const u8 prim[4] = {200, 100, 50, 128}, env[4] = {40, 80, 120, 60}, shade[4] = {10, 20, 30, 40};
    for (const auto& c : cases) {
        set_combine(c.k);
        memcpy(gfx_rdp.prim, prim, 4);
        memcpy(gfx_rdp.env, env, 4);
        gfx_rdp.prim_lod = 100;
        gfx_cc.two_cycle = c.two;
        gfx_cc.shade_lerp = 0;
        gfx_vc_compile(gfx_rdp.combiner_id);
        u8 ref[4], scalar[4], vec[4];
        gfx_eval_combiner(gfx_rdp.combiner_id, shade, 64, ref);
        gfx_vertex_colors_scalar(shade, 64, scalar);
        gfx_vertex_colors_neon(shade, 64, vec);
        for (int ch = 0; ch < 4; ch++) {
            EXPECT_EQ(c.want[ch], ref[ch]) << c.what << " evaluator, channel " << ch;
            EXPECT_EQ(c.want[ch], scalar[ch]) << c.what << " program, channel " << ch;
            EXPECT_EQ(c.want[ch], vec[ch]) << c.what << " vector program, channel " << ch;
        }
    }
}

TEST_F(Combiner, VertexColourKinds) {
    struct Case {
        Cycles k;
        int kind, force, lod;
    } cases[] = {
        {{{{31, 31, 31, 4, 7, 7, 7, 4}}}, 0, 0, 0},     // shade passes
        {{{{1, 31, 4, 31, 1, 7, 4, 7}}}, 0, 0, 0},      // texel 0 x shade passes
        {{{{31, 31, 31, 4, 7, 7, 7, 6}}}, 0, 1, 0},     // shade with alpha one
        {{{{31, 31, 31, 3, 7, 7, 7, 5}}}, 1, 0, 0},     // prim and env alpha: constant
        {{{{4, 5, 13, 5, 4, 5, 0, 5}}}, 2, 0, 1},       // the LOD fraction
        {{{{4, 3, 5, 31, 4, 7, 5, 7}}}, 2, 0, 0},       // (shade - prim) x env
        {{{{31, 31, 31, 4, 7, 7, 7, 3}}}, 2, 0, 0},     // shade colour, prim alpha
    };
    for (const Case& c : cases) {
        set_combine(c.k);
        GfxCombiner* r = gfx_combiner_find(gfx_rdp.combiner_id);
        gfx_rdp.prim[3] = 99;
        gfx_combiner_analyse(r);
        EXPECT_EQ(r->kind, c.kind) << std::hex << gfx_rdp.combiner_id;
        EXPECT_EQ(r->force_alpha, c.force) << std::hex << gfx_rdp.combiner_id;
        EXPECT_EQ(r->uses_lod, c.lod) << std::hex << gfx_rdp.combiner_id;
    }
    // Kind 0 without force: the combiner's alpha is the shade alpha.
    set_combine(cases[0].k);
    EXPECT_EQ(gfx_combiner_alpha_for(gfx_combiner_find(gfx_rdp.combiner_id), gfx_rdp.combiner_id, 0x40, 0), 0x40);
}

TEST_F(Combiner, ShaderIdsNumberTheConstantsInOrderOfAppearance) {
    u8 inputs[2][4];
    // Colour (env - prim) x texel 0 + shade; alpha texel 0 x prim.
    u32 id = 5 | 3 << 3 | 1 << 6 | 4 << 9 | 1 << 12 | 0 << 15 | 3 << 18 | 0 << 21 | GFX_CC_USE_ALPHA;
    u32 shader = gfx_cc_shader_id(id, inputs);
    EXPECT_EQ(shader, (u32)(1 | 2 << 3 | 5 << 6 | 3 << 9 | 5 << 12 | 0 << 15 | 1 << 18 | 0 << 21) | GFX_CC_USE_ALPHA);
    EXPECT_EQ(inputs[0][0], 5);
    EXPECT_EQ(inputs[0][1], 3);
    EXPECT_EQ(inputs[0][2], 4);
    EXPECT_EQ(inputs[1][0], 3);
    // A part with A = B keeps only D.
    id = 3 | 3 << 3 | 1 << 6 | 4 << 9;
    EXPECT_EQ(gfx_cc_shader_id(id, inputs), 1u << 9);
}

// An alpha (1 - texel 0) x C with C prim, shade or env and D zero: the vertex stage gives C (the texel left to the rasteriser, which
// inverts its alpha) and the shader id carries the marker bit. Near forms
// keep the texels white and get no marker.
TEST_F(Combiner, OneMinusTexelAlphaLeavesTheTexelToTheRasteriser) {
    const struct {
        const char* what;
        Cycles k;
        bool marked;
        u8 alpha;   // with shade alpha 40, prim alpha 128, env alpha 77
        int kind;
    } cases[] = {
        {"shade colour, (1 - texel) x shade", {{{31, 31, 31, 4, 6, 1, 4, 7}}}, true, 40, 0},
        {"texel x shade, (1 - texel) x prim", {{{1, 31, 4, 31, 6, 1, 3, 7}}}, true, 128, 2},
        {"(1 - texel) x env", {{{31, 31, 31, 4, 6, 1, 5, 7}}}, true, 77, 2},
        {"D one", {{{31, 31, 31, 4, 6, 1, 4, 6}}}, false, 255, 0},
        {"A prim", {{{31, 31, 31, 4, 3, 1, 4, 7}}}, false, 0, 2},
        {"C texel", {{{31, 31, 31, 4, 6, 1, 1, 7}}}, false, 0, 2},
        {"B texel 1", {{{31, 31, 31, 4, 6, 2, 4, 7}}}, false, 0, 2},
    };
    const u8 shade[4] = {10, 20, 30, 40};
    for (const auto& c : cases) {
        set_combine(c.k);
        const u32 id = gfx_rdp.combiner_id;
        gfx_rdp.prim[3] = 128;
        gfx_rdp.env[3] = 77;
        gfx_cc.two_cycle = 0;
        gfx_cc.shade_lerp = 0;
        u8 inputs[2][4];
        EXPECT_EQ((gfx_cc_shader_id(id, inputs) & GFX_CC_SHADER_ALPHA_ONE_MINUS_TEXEL) != 0, c.marked) << c.what;
        gfx_vc_compile(id);
        u8 ref[4], scalar[4], vec[4];
        gfx_eval_combiner(id, shade, 64, ref);
        gfx_vertex_colors_scalar(shade, 64, scalar);
        gfx_vertex_colors_neon(shade, 64, vec);
        EXPECT_EQ(ref[3], c.alpha) << c.what;
        EXPECT_EQ(scalar[3], c.alpha) << c.what;
        EXPECT_EQ(vec[3], c.alpha) << c.what;
        GfxCombiner* r = gfx_combiner_find(id);
        gfx_combiner_analyse(r);
        EXPECT_EQ(r->kind, c.kind) << c.what;
    }
}

TEST_F(Combiner, ThePoolRecyclesAndTheCheckedEvaluationReportsTwentyTimes) {
    testing::internal::CaptureStderr();
    for (u32 i = 0; i < GFX_COMBINER_POOL; i++) gfx_combiner_pool_get(0x100 + i);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    testing::internal::CaptureStderr();
    GfxCombiner* c = gfx_combiner_pool_get(0x999);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "gfx: combiner pool full, recycling\n");
    EXPECT_EQ(c, &gfx_cc.pool[0]);
    EXPECT_EQ(gfx_combiner_find(0x999), c);

    // K5 of 200 in the second cycle: the program disagrees every time.
    set_combine({{{3, 5, 1, 4, 5, 3, 6, 4}, {4, 0, 15, 0, 0, 4, 3, 0}}});
    gfx_cc.two_cycle = 1;
    gfx_rdp.convert_k5 = 200;
    gfx_rdp.prim[0] = 255, gfx_rdp.env[0] = 0, gfx_rdp.prim_lod = 255;
    gfx_vc_compile(gfx_rdp.combiner_id);
    testing::internal::CaptureStderr();
    for (int i = 0; i < 25; i++) {
        u8 shade[4] = {200, 100, 50, (u8)i}, out[4], ref[4];
        gfx_vertex_colors_checked(gfx_rdp.combiner_id, shade, 0, out);
        gfx_eval_combiner(gfx_rdp.combiner_id, shade, 0, ref);
        EXPECT_EQ(memcmp(out, ref, 4), 0);
    }
    std::string err = testing::internal::GetCapturedStderr();
    size_t lines = 0;
    for (size_t at = err.find("vcprog: cc "); at != std::string::npos; at = err.find("vcprog: cc ", at + 1)) lines++;
    EXPECT_EQ(lines, 20u);
}

}  // namespace
