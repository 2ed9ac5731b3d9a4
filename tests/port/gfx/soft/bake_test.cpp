// Two-texture bakes: every blend form and factor source and a table of tpe
// combiners against a per-texel reference written from the rules (the
// filtered texel 1 through its row of vertical blends), the worked values,
// the refusals (including sizes that wrap in 32 bits) and the reuse of a
// bake's arena block.
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "pixel_reference.h"
#include "soft_state.h"
#include "gfx/soft/soft_arena.h"
#include "gfx/soft/soft_backend.h"
#include "gfx/soft/soft_bake.h"

namespace {

// The widths and heights 5, 3 and 6 are not powers of two, so wrapping by a bit mask instead of a
// true remainder would give wrong texels and be caught.
u32 t0_texels[5 * 3];
u16 t1_texels16[8 * 4];
u32 t1_texels[6 * 5];

// Indices into gfx_soft_textures, kept distinct so that a bake does not overwrite its own sources.
// Id 0 and ids from 4096 up are refused.
const u32 ID0 = 11, ID1 = 12, ID1_16 = 13, DST = 14;

// A test bakes into DST through the real pass and compares the result, texel by texel, with the
// plain reference functions below. Sources and destination live in the global texture table, so
// SetUp rebuilds them and empties the arena before each test.
class Bake : public ::testing::Test {
protected:
    SoftStateSaver saved;
    // Read while the fixture is constructed, before SetUp forces the switch to 1, so TearDown can
    // put back the value from outside the test.
    s32 blendbil = gfx_soft_blendbil_switch;
    void SetUp() override {
        // The arena is created once per process. Later tests find its base set and merely reset
        // it, which keeps them independent of which test runs first.
        if (gfx_soft_arena.base == nullptr) {
            gfx_soft_set_target_size(16, 16, 0, 0);
            gfx_soft_init();
        }
        gfx_soft_reset_arena();
        gfx_soft_build_texel16_tables();
        // The unsigned products wrap and spread over all four channels, so swapped lanes or
        // neighbouring texels show up as differences.
        for (u32 i = 0; i < 15; i++) t0_texels[i] = i * 0x9E3779B9u;
        for (u32 i = 0; i < 32; i++) t1_texels16[i] = (u16)(i * 0x9E37u + 0x1234u);
        for (u32 i = 0; i < 30; i++) t1_texels[i] = i * 0x85EBCA6Bu + 0x01020304u;
        soft_test_texture(ID0, t0_texels, 5, 3);
        soft_test_texture(ID1, t1_texels, 6, 5);
        soft_test_texture(ID1_16, t1_texels16, 8, 4, 1);
        // The destination must start empty: a bake of equal size reuses the block it finds here,
        // and after the arena reset an old block would no longer be accounted for.
        gfx_soft_textures[DST] = {};
        gfx_soft_blendbil_switch = 1;
    }
    void TearDown() override { gfx_soft_blendbil_switch = blendbil; }
    // Looked up again on each call, because a bake of another size moves the destination to a new
    // block.
    static const u32* baked() { return (const u32*)gfx_soft_textures[DST].texels; }
};

// --- Reference --------------------------------------------------------------

u32 ref_tex(u32 id, s32 col, s32 row) {
    const TextureArenaEntry& e = gfx_soft_textures[id];
    const s32 i = row * e.width + col;
    return e.texels16 ? widen16(((const u16*)e.texels)[i]) : ((const u32*)e.texels)[i];
}
// The remainder of a negative number is negative in C++: -3 % 5 is -3. Adding n and taking the
// remainder again gives 2, a valid index.
s32 ref_mod(s32 i, s32 n) { return ((i % n) + n) % n; }
// Codes 1 to 10 divide by a power of two, rounding down for negative x too. Codes from 11
// multiply: 11 by 32, 12 by 16. A multiplication is used because x may be negative. Codes above 16
// must not be passed, as the shift count would be negative.
s32 ref_shift(s32 x, s32 code) {
    if (code >= 1 && code <= 10) return x >> code;
    if (code >= 11) return x * (1 << (16 - code));
    return x;
}
s32 lane(u32 w, int k) { return (s32)(w >> (8 * k) & 255); }  // 0 blue, 1 green, 2 red, 3 alpha

// Two neighbouring texel indices on one axis, already wrapped, and the share of i1 in 256ths;
// weight 0 means i0 alone.
struct Axis {
    s32 i0, i1, weight;
};
// Filtered positions are in 256ths of a texel, with fx and forg in quarters. For x = 3, shift 1
// and origin 0, 768 >> 1 = 384, which is texel 1 with weight 128. Other shift codes give one texel
// and weight 0.
Axis ref_axis(s32 x, s32 fx, s32 shift, s32 org, s32 forg, s32 size) {
    if (shift >= 1 && shift <= 8) {
        const s32 p = ((x * 256 + fx * 64) >> shift) - (org * 256 + forg * 64);
        return {ref_mod(p >> 8, size), ref_mod((p >> 8) + 1, size), p & 255};
    }
    const s32 i = ref_mod(ref_shift(x, shift) - org, size);
    return {i, i, 0};
}

// Forms: 0 takes texel 0, 1 texel 1, 2 goes from texel 0 toward texel 1, 3 the other way. Sources:
// 0 is the constant, 1 texel 0's alpha, 2 texel 1's alpha. fraction_bits packs four 2-bit
// quarters, from the low end s0, t0, s1, t1; 0xE4 gives 0, 1, 2, 3.
struct BlendArgs {
    s32 colour_form, alpha_form, colour_source;
    u8 constant[3];
    s32 alpha_source;
    u8 alpha_constant;
    s32 filter;
    s32 fraction_bits;
    s32 shift_s, shift_t;
    u32 tex1;
};

u32 ref_blend(const BlendArgs& a, s32 W, s32 i, s32 j, s32 s0, s32 t0, s32 s1, s32 t1) {
    const TextureArenaEntry& e0 = gfx_soft_textures[ID0];
    const TextureArenaEntry& e1 = gfx_soft_textures[a.tex1];
    // Texel 0 is tiled from the corner of the bake; the origins s0 and t0 affect texel 1 alone.
    const u32 x0 = ref_tex(ID0, i % e0.width, j % e0.height);
    u32 x1;
    // One axis with a shift of 1 to 8 is enough to turn filtering on; the other then gets weight 0
    // from ref_axis. Codes 9 and 10 also shrink but stay on nearest texels.
    const bool filtered = (a.filter & 1) && W <= 1024 &&
                          ((a.shift_s >= 1 && a.shift_s <= 8) || (a.shift_t >= 1 && a.shift_t <= 8));
    if (filtered) {
        const Axis t = ref_axis(t0 + j, (a.fraction_bits >> 2) & 3, a.shift_t, t1, (a.fraction_bits >> 6) & 3, e1.height);
        const Axis s = ref_axis(s0 + i, a.fraction_bits & 3, a.shift_s, s1, (a.fraction_bits >> 4) & 3, e1.width);
        // The row V of vertical blends, then the horizontal blend.
        std::vector<u32> V(e1.width);
        // The order matters for an exact match: both blends drop their fraction at >> 8, so going
        // horizontally first could give a value one lower or higher.
        for (s32 k = 0; k < e1.width; k++) {
            u32 v = 0;
            for (int c = 0; c < 4; c++)
                v |= (u32)(((256 - t.weight) * lane(ref_tex(a.tex1, k, t.i0), c) + t.weight * lane(ref_tex(a.tex1, k, t.i1), c)) >> 8) << (8 * c);
            V[k] = v;
        }
        x1 = 0;
        for (int c = 0; c < 4; c++)
            x1 |= (u32)(((256 - s.weight) * lane(V[s.i0], c) + s.weight * lane(V[s.i1], c)) >> 8) << (8 * c);
    } else {
        x1 = ref_tex(a.tex1, ref_mod(ref_shift(s0 + i, a.shift_s) - s1, e1.width),
                     ref_mod(ref_shift(t0 + j, a.shift_t) - t1, e1.height));
    }
    auto factor = [&](s32 src, s32 k) { return src == 1 ? lane(x0, 3) : src == 2 ? lane(x1, 3) : k; };
    u32 out = 0;
    const bool from_t1 = a.colour_form == 1 || a.colour_form == 3;
    const u32 cb = from_t1 ? x1 : x0, co = from_t1 ? x0 : x1;
    for (int c = 0; c < 3; c++) {  // blue, green, red lanes; the constant is red, green, blue
        s32 v = lane(cb, c);
        // Integer division cuts toward zero, so both directions move equally far: 200 toward 0
        // with 100 is 200 - 78 = 122, where rounding down would give 121. The result stays between
        // the two inputs, so no clamp is needed.
        if (a.colour_form >= 2) v = v + (lane(co, c) - v) * factor(a.colour_source, a.constant[2 - c]) / 255;
        out |= (u32)v << (8 * c);
    }
    const u32 ab = (a.alpha_form == 1 || a.alpha_form == 3) ? x1 : x0;
    const u32 ao = (a.alpha_form == 1 || a.alpha_form == 3) ? x0 : x1;
    s32 al = lane(ab, 3);
    if (a.alpha_form >= 2) al = al + (lane(ao, 3) - al) * factor(a.alpha_source, a.alpha_constant) / 255;
    return out | (u32)al << 24;
}

TEST_F(Bake, BlendFormsAndSourcesMatchTheReference) {
    // The negative origins make some texel 1 coordinates negative and so test the wrap. The size
    // 13x7 is larger than texture 0, which has to repeat in both directions.
    const s32 W = 13, H = 7, s0 = -3, t0 = 5, s1 = 2, t1 = -1;
    // The loops give 4 * 4 * 3 = 48 cases. The alpha source runs against the colour source as 2 -
    // src, so a pass that used one source for both would fail where they differ.
    std::vector<BlendArgs> cases;
    for (s32 cf = 0; cf < 4; cf++)
        for (s32 af = 0; af < 4; af++)
            for (s32 src = 0; src < 3; src++)
                cases.push_back({cf, af, src, {100, 7, 250}, 2 - src, 99, 0, 0, 0, 0, ID1});
    // Shifts, 16-bit texel 1, filtering with fractions.
    cases.push_back({2, 2, 0, {100, 7, 250}, 0, 99, 0, 0, 2, 12, ID1_16});
    cases.push_back({3, 3, 1, {1, 2, 3}, 2, 0, 1, 0xE4, 1, 0, ID1});
    cases.push_back({2, 3, 2, {1, 2, 3}, 1, 0, 1, 0x1B, 3, 2, ID1_16});
    cases.push_back({2, 2, 0, {128, 128, 128}, 0, 128, 1, 0, 0, 9, ID1});  // filter bit, no shift in 1..8
    for (const BlendArgs& a : cases) {
        ASSERT_EQ(gfx_soft_blend_pass(DST, ID0, a.tex1, W, H, s0, t0, s1, t1, a.shift_s, a.shift_t,
                                      a.colour_form, a.alpha_form, a.colour_source, a.constant,
                                      a.alpha_source, a.alpha_constant, a.filter, a.fraction_bits),
                  1);
        for (s32 j = 0; j < H; j++)
            for (s32 i = 0; i < W; i++)
                ASSERT_EQ(baked()[j * W + i], ref_blend(a, W, i, j, s0, t0, s1, t1))
                    << "forms " << a.colour_form << "/" << a.alpha_form << " source " << a.colour_source
                    << " shift " << a.shift_s << "/" << a.shift_t << " filter " << a.filter << " at " << i << "," << j;
    }
    // ZUL_BLENDBIL "0": the filtering case takes nearest texels.
    gfx_soft_blendbil_switch = 0;
    BlendArgs a = {3, 3, 1, {1, 2, 3}, 2, 0, 1, 0xE4, 1, 0, ID1};
    ASSERT_EQ(gfx_soft_blend_pass(DST, ID0, ID1, W, H, s0, t0, s1, t1, 1, 0, 3, 3, 1, a.constant, 2, 0, 1, 0xE4), 1);
    // The filter bit is cleared for the reference only after the pass ran with it set: with the
    // switch at 0 the pass must behave as if the bit were absent.
    a.filter = 0;
    for (s32 j = 0; j < H; j++)
        for (s32 i = 0; i < W; i++) ASSERT_EQ(baked()[j * W + i], ref_blend(a, W, i, j, s0, t0, s1, t1));
}

TEST_F(Bake, BlendWorkedValues) {
    // Form 0/0 copies tex0 tiled.
    const u8 k100[3] = {100, 100, 100};
    ASSERT_EQ(gfx_soft_blend_pass(DST, ID0, ID1, 11, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, k100, 0, 0, 0, 0), 1);
    for (s32 j = 0; j < 7; j++)
        for (s32 i = 0; i < 11; i++) ASSERT_EQ(baked()[j * 11 + i], t0_texels[(j % 3) * 5 + i % 5]);
    // Constant 100: 0 toward 200 gives 78, 200 toward 0 gives 122.
    u32 a = 0xFF000000u, b = 0xFFC8C8C8u;
    // With 1x1 textures any coordinate wraps to the single texel, so these results depend on the
    // blend arithmetic alone.
    soft_test_texture(ID0, &a, 1, 1);
    soft_test_texture(ID1, &b, 1, 1);
    ASSERT_EQ(gfx_soft_blend_pass(DST, ID0, ID1, 1, 1, 0, 0, 0, 0, 0, 0, 2, 0, 0, k100, 0, 0, 0, 0), 1);
    EXPECT_EQ(baked()[0] & 0xFF, 78u);
    soft_test_texture(ID0, &b, 1, 1);
    soft_test_texture(ID1, &a, 1, 1);
    ASSERT_EQ(gfx_soft_blend_pass(DST, ID0, ID1, 1, 1, 0, 0, 0, 0, 0, 0, 2, 0, 0, k100, 0, 0, 0, 0), 1);
    EXPECT_EQ(baked()[0] & 0xFF, 122u);
    // Texel 1's alpha as the factor, 0: texel 0's colour exactly.
    u32 c = 0x00123456u;
    soft_test_texture(ID1, &c, 1, 1);
    ASSERT_EQ(gfx_soft_blend_pass(DST, ID0, ID1, 1, 1, 0, 0, 0, 0, 0, 0, 2, 0, 2, k100, 0, 0, 0, 0), 1);
    EXPECT_EQ(baked()[0] & 0xFFFFFF, b & 0xFFFFFF);

    s32 i0, i1, w;
    // 3 at shift 1 is position 1.5: texels 1 and 2 with weight 128.
    gfx_soft_blend_coord(3, 0, 1, 0, 0, 64, &i0, &i1, &w);
    EXPECT_EQ(i0, 1);
    EXPECT_EQ(i1, 2);
    EXPECT_EQ(w, 128);
    // Shift 11: x to 32x before the wrap.
    gfx_soft_blend_coord(3, 0, 11, 0, 0, 1000, &i0, &i1, &w);
    // 3 * 32 = 96 lies below the size of 1000, so the wrap leaves it unchanged and shows the
    // multiplication by itself.
    EXPECT_EQ(i0, 96);
    EXPECT_EQ(w, 0);
}

// --- Tpe --------------------------------------------------------------------

struct TpeArgs {
    u8 sel[8];
    s32 keep_alpha;
    s32 filter;
    s32 shift_s, shift_t;
    u32 tex1;
};

// Entries 0 to 3 are the colour and alpha behind selector 3, entries 4 to 7 those behind selector
// 5. Entry 8 is a lone factor for the c slot. All differ, so reading a wrong entry shows.
const u8 COLOURS[9] = {10, 20, 30, 40, 200, 150, 100, 50, 77};

u32 ref_tpe_filtered(u32 id, s32 x, s32 y, const TpeArgs& a, s32 s1, s32 t1) {
    const TextureArenaEntry& e = gfx_soft_textures[id];
    auto scale = [](s32 c) { return c >= 1 && c <= 10 ? 1.0f / (float)(1 << c) : c >= 11 ? (float)(1 << (16 - c)) : 1.0f; };
    // Unlike the blend pass, sampling is taken at texel centres, hence the two halves. With x = 4,
    // shift 1 and s1 = 1, 4.5 * 0.5 - 0.5 - 1 = 0.75, which is texel 0 with weight 192.
    const float u = ((float)x + 0.5f) * scale(a.shift_s) - 0.5f - (float)s1;
    const float v = ((float)y + 0.5f) * scale(a.shift_t) - 0.5f - (float)t1;
    // floorf and not a plain cast: for negative positions a cast would round toward zero, picking
    // the wrong texel and making the weight negative.
    const s32 fx = (s32)floorf(u), fy = (s32)floorf(v);
    const s32 fu = (s32)((u - floorf(u)) * 256.0f), fv = (s32)((v - floorf(v)) * 256.0f);
    u32 out = 0;
    for (int c = 0; c < 4; c++) {
        // Here the horizontal blends come first and the vertical one last, the reverse of
        // ref_blend. Each stage cuts its fraction, so the order must be kept.
        const s32 top = ((256 - fu) * lane(ref_tex(id, ref_mod(fx, e.width), ref_mod(fy, e.height)), c) +
                         fu * lane(ref_tex(id, ref_mod(fx + 1, e.width), ref_mod(fy, e.height)), c)) >> 8;
        const s32 bottom = ((256 - fu) * lane(ref_tex(id, ref_mod(fx, e.width), ref_mod(fy + 1, e.height)), c) +
                            fu * lane(ref_tex(id, ref_mod(fx + 1, e.width), ref_mod(fy + 1, e.height)), c)) >> 8;
        out |= (u32)(((256 - fv) * top + fv * bottom) >> 8) << (8 * c);
    }
    return out;
}

// The slot decides what a selector means: 8, 9, 10, 12 and 14 are alpha-like factors in slot 2 and
// read 0 elsewhere, while 6 is full intensity in slots 0 and 3 only. Unlisted selectors read 0.
s32 ref_input(u8 sel, int slot, u32 x0, u32 x1, int c /* 2 red, 1 green, 0 blue lane */) {
    const int ch = 2 - c;  // colour index red 0, green 1, blue 2
    switch (sel) {
    case 1: return lane(x0, c);
    case 2: return lane(x1, c);
    case 3: return COLOURS[ch];
    case 5: return COLOURS[4 + ch];
    }
    if (slot == 2) return sel == 8 ? lane(x0, 3) : sel == 9 ? lane(x1, 3) : sel == 10 ? COLOURS[3] : sel == 12 ? COLOURS[7] : sel == 14 ? COLOURS[8] : 0;
    return (slot == 0 || slot == 3) && sel == 6 ? 255 : 0;
}

u32 ref_tpe(const TpeArgs& a, s32 i, s32 j, s32 s0, s32 t0, s32 s1, s32 t1) {
    const TextureArenaEntry& e0 = gfx_soft_textures[ID0];
    const u32 x0 = ref_tex(ID0, i % e0.width, j % e0.height);
    u32 x1 = 0;
    if (a.tex1 != 0) {
        const TextureArenaEntry& e1 = gfx_soft_textures[a.tex1];
        // The range is 1 to 10 here, wider than the 1 to 8 of the blend pass, and one shrinking
        // axis is enough to filter both.
        const bool down = (a.shift_s >= 1 && a.shift_s <= 10) || (a.shift_t >= 1 && a.shift_t <= 10);
        if (a.filter && down)
            x1 = ref_tpe_filtered(a.tex1, s0 + i, t0 + j, a, s1, t1);
        else
            x1 = ref_tex(a.tex1, ref_mod(ref_shift(s0 + i, a.shift_s) - s1, e1.width),
                         ref_mod(ref_shift(t0 + j, a.shift_t) - t1, e1.height));
    }
    u32 out = 0;
    for (int c = 0; c < 3; c++) {
        // For the first case with texel 0's red at 255: 200 + (255 - 0) * 40 / 255 = 240. Adding d
        // can push the sum out of range, so it is clamped when it is packed.
        s32 v = ref_input(a.sel[3], 3, x0, x1, c) +
                (ref_input(a.sel[0], 0, x0, x1, c) - ref_input(a.sel[1], 1, x0, x1, c)) * ref_input(a.sel[2], 2, x0, x1, c) / 255;
        out |= (u32)(v < 0 ? 0 : v > 255 ? 255 : v) << (8 * c);
    }
    // Selector 6 is 255 in the a, b and d slots but COLOURS[8] in the c slot. This differs from
    // colour, where slot 1 reads 0 for it.
    auto al = [&](u8 sel, int slot) -> s32 {
        switch (sel) {
        case 1: return lane(x0, 3);
        case 2: return lane(x1, 3);
        case 3: return COLOURS[3];
        case 5: return COLOURS[7];
        case 6: return slot == 2 ? COLOURS[8] : 255;
        }
        return 0;
    };
    // keep_alpha leaves texel 0's alpha in place; otherwise this starting value is replaced by the
    // clamped combiner result.
    s32 alpha = lane(x0, 3);
    if (!a.keep_alpha) {
        alpha = al(a.sel[7], 3) + (al(a.sel[4], 0) - al(a.sel[5], 1)) * al(a.sel[6], 2) / 255;
        alpha = alpha < 0 ? 0 : alpha > 255 ? 255 : alpha;
    }
    return out | (u32)alpha << 24;
}

TEST_F(Bake, TpeCombinersMatchTheReference) {
    const TpeArgs cases[] = {
        {{1, 7, 10, 5, 1, 0, 3, 5}, 0, 0, 0, 0, ID1},     // env + t0 * prim alpha, clamped
        {{2, 1, 8, 1, 2, 1, 1, 0}, 0, 0, 1, 2, ID1},      // lerp t0 -> t1 by t0 alpha, shifted
        {{1, 2, 9, 2, 1, 2, 6, 2}, 0, 1, 1, 1, ID1_16},   // filtered 16-bit texel 1
        {{3, 5, 14, 6, 6, 3, 0, 5}, 1, 0, 12, 0, ID1},    // constants, LOD fraction, keep alpha
        {{2, 4, 12, 2, 2, 4, 6, 6}, 0, 1, 0, 0, 0},       // no texel 1: reads 0
        {{1, 6, 13, 4, 4, 6, 6, 4}, 0, 1, 2, 0, ID1},     // shade, centre, LOD: zeros
    };
    const s32 W = 9, H = 6, s0 = 4, t0 = -2, s1 = 1, t1 = 3;
    // The printed selectors identify the failing case, since the loop itself has no case number.
    for (const TpeArgs& a : cases) {
        ASSERT_EQ(gfx_soft_tpe_pass(DST, ID0, a.tex1, W, H, s0, t0, s1, t1, a.shift_s, a.shift_t,
                                    a.sel, COLOURS, a.keep_alpha, a.filter),
                  1);
        for (s32 j = 0; j < H; j++)
            for (s32 i = 0; i < W; i++)
                ASSERT_EQ(baked()[j * W + i], ref_tpe(a, i, j, s0, t0, s1, t1))
                    << (int)a.sel[0] << (int)a.sel[1] << (int)a.sel[2] << (int)a.sel[3] << " at " << i << "," << j;
    }
}

// Refusals write nothing: bad ids, invalid sources, sizes out of range
// (65537 texels; sides whose product wraps to 0 or to 4 in 32 bits), a tpe row past
// 1024, a filtered blend over a texel 1 wider than 1024, a full arena.
TEST_F(Bake, RefusalsAndBlockReuse) {
    const u8 k[3] = {0, 0, 0};
    const u8 sel[8] = {1, 0, 0, 0, 1, 0, 0, 0};
    // The shorthands pass zero origins and shifts and no filter, so a refusal comes from the ids,
    // the size or the arena and not from sampling.
    auto blend = [&](u32 dst, u32 a, u32 b, s32 w, s32 h) {
        return gfx_soft_blend_pass(dst, a, b, w, h, 0, 0, 0, 0, 0, 0, 0, 0, 0, k, 0, 0, 0, 0);
    };
    auto tpe = [&](u32 dst, u32 a, u32 b, s32 w, s32 h) {
        return gfx_soft_tpe_pass(dst, a, b, w, h, 0, 0, 0, 0, 0, 0, sel, COLOURS, 0, 0);
    };
    EXPECT_EQ(blend(0, ID0, ID1, 4, 4), 0);
    EXPECT_EQ(blend(4096, ID0, ID1, 4, 4), 0);
    EXPECT_EQ(blend(DST, 4096, ID1, 4, 4), 0);
    EXPECT_EQ(blend(DST, ID0, 20, 4, 4), 0);  // not valid
    EXPECT_EQ(blend(DST, ID0, ID1, 0, 4), 0);
    EXPECT_EQ(blend(DST, ID0, ID1, 65537, 1), 0);
    EXPECT_EQ(blend(DST, ID0, ID1, 65536, 65536), 0);
    EXPECT_EQ(tpe(DST, 0, ID1, 4, 4), 0);
    EXPECT_EQ(tpe(DST, ID0, ID1, 1025, 1), 0);
    EXPECT_EQ(tpe(DST, ID0, ID1, 65536, 65536), 0);
    // SetUp emptied the destination, so this proves that none of the refusals above marked it
    // valid.
    EXPECT_EQ(gfx_soft_textures[DST].valid, 0);
    // 4 x (2^30 + 1) is 4 texels in 32 bits: refused by its size, before the
    // destination's generation moves (as the arena's refusal would let it).
    const u32 before_wrap = gfx_soft_texture_generation[DST];
    EXPECT_EQ(blend(DST, ID0, ID1, 4, (1 << 30) + 1), 0);
    EXPECT_EQ(tpe(DST, ID0, ID1, 4, (1 << 30) + 1), 0);
    EXPECT_EQ(gfx_soft_texture_generation[DST], before_wrap);
    // 257 * 255 = 65535 is within the texel limit and the row is below 1024, so the size checks
    // must not refuse it.
    EXPECT_EQ(tpe(DST, ID0, ID1, 257, 255), 1);  // 65535 texels in rows of 257
    static u32 wide[1025];
    soft_test_texture(ID1, wide, 1025, 1);
    const u32 generation = gfx_soft_texture_generation[DST];
    const void* before = gfx_soft_textures[DST].texels;
    // The bake is just 4 wide, so it is texel 1's width of 1025 that counts. This refusal comes
    // later than the size checks: the generation has moved on by one, but the destination keeps
    // its block.
    EXPECT_EQ(gfx_soft_blend_pass(DST, ID0, ID1, 4, 4, 0, 0, 0, 0, 1, 0, 2, 2, 0, k, 0, 0, 1, 0), 0);
    EXPECT_EQ(gfx_soft_texture_generation[DST], generation + 1);
    EXPECT_EQ(gfx_soft_textures[DST].texels, before);
    soft_test_texture(ID1, t1_texels, 6, 5);

    // The same size reuses the block, another size takes a new one.
    ASSERT_EQ(blend(DST, ID0, ID1, 8, 8), 1);
    const void* block = gfx_soft_textures[DST].texels;
    const u32 used = gfx_soft_arena.used;
    // Both passes share the reuse rule: the tpe bake takes over the block the blend made, because
    // its size is the same.
    ASSERT_EQ(tpe(DST, ID0, ID1, 8, 8), 1);
    EXPECT_EQ(gfx_soft_textures[DST].texels, block);
    EXPECT_EQ(gfx_soft_arena.used, used);
    ASSERT_EQ(blend(DST, ID0, ID1, 8, 4), 1);
    EXPECT_NE(gfx_soft_textures[DST].texels, block);
    // 8 * 4 texels of 4 bytes add 128 bytes. The use grows although the new bake is smaller, so
    // the old block is not given back.
    EXPECT_EQ(gfx_soft_arena.used, used + 8 * 4 * 4);

    // A full arena.
    gfx_soft_arena.used = GFX_SOFT_ARENA_BYTES - 64;
    EXPECT_EQ(blend(DST, ID0, ID1, 9, 9), 0);
    EXPECT_EQ(gfx_soft_arena.used, GFX_SOFT_ARENA_BYTES - 64);
    // The used count was set by hand, so the arena is emptied instead of being left looking full.
    gfx_soft_reset_arena();
}

}  // namespace
