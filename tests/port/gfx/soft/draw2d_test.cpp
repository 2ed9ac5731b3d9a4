// The 2D drawer against per-pixel references of its rules: fills, the
// whole-target fill that becomes the clear, blending and its thresholds, the
// combine of texel and record colour, box-filtered HUD rows and their cache,
// the 2D program, bilinear mode-5 records and the override.
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gfx/gfx_frame.h"
#include "gfx/soft/soft_2d.h"
#include "gfx/soft/soft_walk_bands.h"
#include "picture_support.h"
#include "shader_ids.h"
#include "support/child.h"

namespace {

// Colour and alpha from texel 0 alone: the straight texture.
const u32 TEXEL_ONLY = 5 << 9 | 5 << 21;

// The alpha is forced to 255 because written() always returns alpha 255. A pixel blended or copied
// by the reference then differs from its neighbours in colour alone, and the patterned colours
// make a pixel read or written at the wrong place show up.
void fill_background() {
    SoftTarget& m = picture_main();
    for (s32 i = 0; i < m.width * m.height; i++) m.colour[i] = picture_pattern((u32)i, 77) | 0xFF000000u;
}

// The constructor keeps the skip switch before SetUp calls fresh(), which sets it to 1, and the
// destructor puts the kept value back. Tests that run many cases call fresh() again for each one,
// so no shader, blend setting or program carries over from the case before.
class Draw2D : public testing::Test {
protected:
    PictureStateSaver saved;
    s32 skip = gfx_soft_2d_skip_switch;
    ~Draw2D() override { gfx_soft_2d_skip_switch = skip; }
    void SetUp() override { fresh(); }

public:
    static void fresh() {
        // This comes first because fill_background() at the end walks the main target by the width
        // and height set here. The helpers picture() and expect_rect() count on this 64 x 48 size.
        picture_start(64, 48);
        gfx_soft_reset_arena();
        gfx_soft_current_shader = nullptr;
        gfx_soft_draw_state = {};
        // Set after the whole state is zeroed, since the zeroing would leave the mode at 0.
        gfx_soft_draw_state.fog_mode = -1;
        // A fill of the whole target may be kept as a pending clear instead of being drawn, so one
        // left over from an earlier case must not reach the next.
        gfx_soft_frame.clear_pending = 0;
        gfx_soft_hud_filter_switch = 1;
        gfx_soft_2d_skip_switch = 1;
        gfx_soft_rect_blend = 0;
        // With no program set, records go through the fill and texture paths. Only the program
        // test sets one.
        gfx_soft_set_2d_program(nullptr, 0);
        fill_background();
    }
};

// Builds one record from two corners. The colour is packed 0xRRGGBBAA, unlike the 0xAARRGGBB of
// texels and target pixels. Texel coordinates are narrowed to signed 16 bits, so -3 is kept; pixel
// positions go into unsigned 16 bits and must not be negative.
Soft2DRect rect(s32 x0, s32 y0, s32 x1, s32 y1, s32 s0, s32 t0, s32 s1, s32 t1, u32 rgba, u16 mode = 0) {
    Soft2DRect r = {};
    // The first corner carries the mode and fixed colour bytes 0x11 to 0x44. The references take
    // the colour from the second corner, so a drawer that read the first one would fail them.
    r.corner[0] = {(s16)s0, (s16)t0, 0x11, 0x22, 0x33, 0x44, (u16)x0, (u16)y0, mode};
    r.corner[1] = {(s16)s1, (s16)t1, (u8)(rgba >> 24), (u8)(rgba >> 16), (u8)(rgba >> 8), (u8)rgba,
                   (u16)x1, (u16)y1, 0};
    return r;
}

void draw(const Soft2DRect& r) { gfx_soft_draw_2d(&r, 0, 1); }

// A w x h 32-bit texture (0xAARRGGBB texels) bound to slot 0.
u32 texture(s32 w, s32 h, const std::function<u32(s32, s32)>& texel) {
    std::vector<u8> bytes((size_t)w * h * 4);
    for (s32 y = 0; y < h; y++)
        for (s32 x = 0; x < w; x++) {
            const u32 c = texel(x, y);
            u8* p = &bytes[((size_t)y * w + x) * 4];
            // The bytes go out in the order red, green, blue, alpha: texel 0x80102030 is stored as
            // 10 20 30 80.
            p[0] = (u8)(c >> 16);
            p[1] = (u8)(c >> 8);
            p[2] = (u8)c;
            p[3] = (u8)(c >> 24);
        }
    // The upload call takes no id and fills the texture that is bound, so the new id has to be
    // bound first. It stays bound to slot 0 for the draws that follow.
    const u32 id = gfx_soft_new_texture();
    gfx_soft_bind_texture(0, id);
    gfx_soft_upload_texture(bytes.data(), w, h, GFX_SOFT_TEXELS_RGBA);
    return id;
}

// The colour must have red in bits 16 to 23. A record colour has to be shifted right by 8 first,
// which drops its alpha.
u32 ch(u32 c, int k) { return (c >> (16 - 8 * k)) & 255; }  // k: 0 red, 1 green, 2 blue

// The write rule, from its definition.
u32 written(u32 old, u32 r, u32 g, u32 b, u32 al, bool blending, u32 threshold) {
    // The threshold counts only while blending. With blending off, even alpha 0 overwrites the
    // pixel.
    if (blending && al < threshold) return old;
    // Alpha 255 gives the same result as the blend formula would, since in x 255 / 255 is in, and
    // the old colour has weight 0.
    if (!blending || al == 255) return 0xFF000000u | r << 16 | g << 8 | b;
    const u32 in[3] = {r, g, b};
    u32 out = 0xFF000000u;
    // Each channel is divided, rounding down, before it is shifted into place, so no remainder
    // spills into the channel below. For example 200 over 100 at alpha 100 is (20,000 + 15,500) /
    // 255 = 139.2, stored as 139.
    for (int k = 0; k < 3; k++) out |= (in[k] * al + ch(old, k) * (255 - al)) / 255 << (16 - 8 * k);
    return out;
}

// Copies the target by value, so the result stays as it was when later draws change the pixels. It
// is valid only for the 64 x 48 target of fresh(); tests with another size make their own copies.
std::vector<u32> picture() { return {picture_main().colour, picture_main().colour + 64 * 48}; }

// Every pixel of the main target: inside [x0, x1) x [y0, y1) the function's
// colour over the old one, outside unchanged.
void expect_rect(const std::vector<u32>& before, s32 x0, s32 y0, s32 x1, s32 y1,
                 const std::function<u32(s32, s32, u32)>& inside, const std::string& what) {
    // Starting from the old picture means pixels outside the rectangle are compared too, so a draw
    // that runs one column or row too far fails. The row stride is fixed at 64.
    std::vector<u32> want = before;
    for (s32 y = y0; y < y1; y++)
        for (s32 x = x0; x < x1; x++) want[y * 64 + x] = inside(x, y, before[y * 64 + x]);
    expect_same_pixels(picture_main().colour, want.data(), want.size(), what.c_str());
}

TEST_F(Draw2D, FillsBlendAndThresholds) {
    const struct {
        const char* what;
        u32 rgba;
        bool blend;
        s32 skip;
        bool edge_shader;
    } cases[] = {
        {"opaque", 0x0A141E63, false, 1, false},
        {"blended 128", 0xFF000080, true, 1, false},
        {"alpha 7 below the threshold", 0x40506007, true, 1, false},
        {"alpha 7, no skip test", 0x40506007, true, 0, false},
        {"alpha 8 blends", 0x40506008, true, 1, false},
        {"opaque while blending", 0x405060FF, true, 1, false},
        {"edge threshold 85: 84 stays", 0x40506054, true, 0, true},
        {"edge threshold 85: 85 blends", 0x40506055, true, 0, true},
    };
    // fresh() does not touch this switch, so the test keeps its value and restores it after the
    // loops.
    const s32 neon = gfx_soft_neon2d_switch;
    for (int vector = 0; vector < 2; vector++)
    for (const auto& c : cases) {
        fresh();
        gfx_soft_neon2d_switch = vector;
        gfx_soft_draw_state.use_alpha = c.blend;
        // This has to follow fresh(), which sets the switch to 1.
        gfx_soft_2d_skip_switch = c.skip;
        // Other cases run with no current shader at all. Only the edge cases make one, and that
        // raises the lowest alpha that blends from 8 to 85.
        if (c.edge_shader) gfx_soft_new_shader(CONST_ONLY | GFX_CC_TEXTURE_EDGE);
        const std::vector<u32> before = picture();
        // Right to left and bottom to top: the same pixels.
        draw(rect(40, 30, 5, 3, 0, 0, 0, 0, c.rgba));
        // The threshold does not depend on the skip switch: alpha 7 must leave the picture
        // unchanged with the switch at 1 and at 0.
        const u32 threshold = c.edge_shader ? 85 : 8;
        expect_rect(before, 5, 3, 40, 30,
                    [&](s32, s32, u32 old) {
                        return written(old, c.rgba >> 24, (c.rgba >> 16) & 255, (c.rgba >> 8) & 255,
                                       c.rgba & 255, c.blend, threshold);
                    },
                    std::string(c.what) + (vector ? " vector" : ""));
        // Covered in the crack map even where nothing was written.
        EXPECT_EQ(1, gfx_soft_current.crack_map[3 * 64 + 5]) << c.what;
        // Row 2 lies just above the rectangle's top edge at 3, so coverage must not reach it.
        EXPECT_EQ(0, gfx_soft_current.crack_map[2 * 64 + 5]) << c.what;
        EXPECT_EQ(1, gfx_soft_frame.main_drawn_outside_scene);
    }
    gfx_soft_neon2d_switch = neon;

    // Red 255 over black at alpha 128: 32,640 / 255 = 128.
    fresh();
    gfx_soft_draw_state.use_alpha = 1;
    // Black replaces the background pattern here so that the result is the incoming colour's share
    // alone.
    picture_main().colour[0] = 0xFF000000;
    draw(rect(0, 0, 1, 1, 0, 0, 0, 0, 0xFF000080));
    EXPECT_EQ(0xFF800000u, picture_main().colour[0]);

    // A zero-width rectangle draws nothing.
    const std::vector<u32> before = picture();
    // Both x values are 9, so the half-open range [9, 9) holds no column although the rows 3 to 29
    // are valid.
    draw(rect(9, 3, 9, 30, 0, 0, 0, 0, 0xFFFFFFFF));
    expect_same_pixels(picture_main().colour, before.data(), before.size(), "zero width");
}

TEST_F(Draw2D, WholeTargetOpaqueFillBecomesTheClear) {
    for (int variant = 0; variant < 4; variant++) {
        // Only variant 2 gets a second target, of 160 x 120. The fill of 320 x 240 is larger than
        // that target and has to be clipped to it.
        picture_start(320, 240, variant == 2 ? 160 : 0, variant == 2 ? 120 : 0);
        gfx_soft_current_shader = nullptr;
        gfx_soft_draw_state = {};
        gfx_soft_frame.clear_pending = 0;
        SoftTarget& m = picture_main();
        // No fill here can produce this value, so a pixel that still holds it was not written.
        for (s32 i = 0; i < 320 * 240; i++) m.colour[i] = 0x12345678;
        // The scissor starts at x = 1 and is 319 wide, so column 0 is shut out. The fill no longer
        // covers the whole target and has to be drawn as pixels.
        if (variant == 1) gfx_soft_set_scissor(1, 0, 319, 240);
        if (variant == 2) gfx_soft_set_scene_phase(1);  // the scene draws into the second target
        if (variant == 3) gfx_soft_draw_state.use_alpha = 1;  // blending but alpha 255
        // Alpha 99 has no effect with blending off, so variant 0 is still opaque. Variant 3 turns
        // blending on and needs 255 to be opaque.
        const u32 a = variant == 3 ? 255 : 99;
        draw(rect(0, 0, 320, 240, 0, 0, 0, 0, 0x0A141E00 | a));
        const std::string what = "variant " + std::to_string(variant);
        if (variant == 0 || variant == 3) {
            EXPECT_EQ(1, gfx_soft_frame.clear_pending) << what;
            EXPECT_EQ(0xFF0A141Eu, gfx_soft_frame.clear_colour) << what;
            // The last pixel keeps its old value, which shows that the fill was only recorded as a
            // clear and that no pixel was written.
            EXPECT_EQ(0x12345678u, m.colour[320 * 240 - 1]) << what;
        } else {
            EXPECT_EQ(0, gfx_soft_frame.clear_pending) << what;
            // The current target is the main one in variant 1 and the second one in variant 2. Its
            // last pixel must be filled in both, while its first is outside the scissor in variant
            // 1.
            const u32* c = gfx_soft_current.colour;
            EXPECT_EQ(0xFF0A141Eu, c[gfx_soft_current.width * gfx_soft_current.height - 1]) << what;
            EXPECT_EQ(variant == 1 ? 0x12345678u : 0xFF0A141Eu, c[0]) << what;
        }
    }
}

// The textured path per pixel: nearest texels at s0 + dsdx (x - x0 + 0.5),
// combined with the record colour by the shader's flags.
TEST_F(Draw2D, TexelsCombinedWithTheRecordColour) {
    // Red follows the column, green the row, and blue and alpha both, so a wrong texel shows in
    // some channel. Texel (3, 2) has red 111, green 106, blue 55 and alpha 101. Alphas start at 0
    // and 7, so the threshold of 8 is met from both sides.
    auto tex_colour = [](s32 x, s32 y) { return (u32)(x * 37 % 256) << 16 | (u32)(y * 53 % 256) << 8 | (u32)((x + y) * 11 % 256) | (u32)((x * 29 + y * 7) % 256) << 24; };
    const struct {
        const char* what;
        u32 cc;
        u8 hint, lerp, blend;
        u32 rgba;
    } cases[] = {
        {"modulate", TEXEL_TIMES_CONST, 0, 0, 0, 0x80C0FF80},
        {"modulate, blended", TEXEL_TIMES_CONST, 0, 0, 1, 0xFE017FC8},
        {"additive hint", TEXEL_TIMES_CONST, 1, 0, 0, 0x64C81E80},
        {"shade lerp", TEXEL_TIMES_CONST, 0, 1, 1, 0x64FF00FF},
        {"straight", TEXEL_ONLY, 0, 0, 1, 0x00000000},
        {"colour from the texel's alpha", 6 | 5 << 21, 0, 0, 0, 0xFFFFFFFF},
        {"edge shader, straight", TEXEL_ONLY | GFX_CC_TEXTURE_EDGE, 0, 0, 1, 0},
    };
    const s32 neon = gfx_soft_neon2d_switch;
    for (int vector = 0; vector < 2; vector++)
    for (const auto& c : cases) {
        fresh();
        gfx_soft_neon2d_switch = vector;
        texture(16, 8, tex_colour);
        gfx_soft_new_shader(c.cc);
        gfx_soft_draw_state.combiner_hint = c.hint;
        gfx_soft_draw_state.use_alpha = c.blend;
        // The three numbers are the red, green and blue that a texel of 0 gives in the lerp. They
        // have to match K in the reference below.
        gfx_soft_set_shade_lerp(c.lerp, 200, 10, 128);
        const std::vector<u32> before = picture();
        // 20 x 12 pixels over texels (-3, 2)..(17, 8): wrapping both ways.
        draw(rect(6, 5, 26, 17, -3, 2, 17, 8, c.rgba));
        // The reference takes the decoded flags from the shader record instead of reading c.cc
        // itself. It therefore checks how the flags are used, not how they are decoded.
        const SoftShaderRecord& sh = *gfx_soft_current_shader;
        const u32 threshold = (c.cc & GFX_CC_TEXTURE_EDGE) ? 85 : 8;
        expect_rect(before, 6, 5, 26, 17,
                    [&](s32 x, s32 y, u32 old) {
                        // Samples are taken at pixel centres. The slope is (17 + 3) / 20 = 1, so
                        // the first column is at -2.5, whose floor -3 wraps to column 13, and the
                        // last is at 16.5, which wraps to 0.
                        const float s = -3.0f + 1.0f * ((float)(x - 6) + 0.5f);
                        // Six texel rows over twelve pixel rows give a slope of 0.5: the first row
                        // samples 2.25 and the last 7.75.
                        const float t = 2.0f + 0.5f * ((float)(y - 5) + 0.5f);
                        // The remainder of a negative number is negative or zero in C++, so 16 is
                        // added and the remainder taken again: -3 % 16 is -3, then 13.
                        const u32 texel = tex_colour(((s32)floorf(s) % 16 + 16) % 16, ((s32)floorf(t) % 8 + 8) % 8);
                        // Signed, because S - K is negative whenever the record colour is darker
                        // than the shade, and an unsigned product would wrap.
                        const s32 K[3] = {200, 10, 128};
                        u32 out[3];
                        for (int k = 0; k < 3; k++) {
                            const u32 S = ch(c.rgba >> 8, k);
                            s32 v = sh.colour_texel ? (s32)(sh.colour_texel1 ? texel >> 24 : ch(texel, k)) : (s32)S;
                            if (sh.colour_texel && sh.colour_const) {
                                // The lerp is tried before the additive hint, so a case with both
                                // set would be a lerp. Neither matters unless the colour uses both
                                // the texel and the record.
                                if (c.lerp)
                                    v = K[k] + v * ((s32)S - K[k]) / 255;
                                else if (c.hint)
                                    v = v + (s32)S > 255 ? 255 : v + (s32)S;
                                else
                                    v = v * (s32)S / 255;
                            }
                            out[k] = (u32)v;
                        }
                        const u32 a = c.rgba & 255, ta = texel >> 24;
                        // The record's alpha counts only if the shader multiplies by it. That is
                        // why the straight cases can carry a record colour of 0 and still expect
                        // texels to be drawn.
                        const u32 al = sh.alpha_const ? ta * a / 255 : ta;
                        return written(old, out[0], out[1], out[2], al, c.blend, threshold);
                    },
                    std::string(c.what) + (vector ? " vector" : ""));
    }
    gfx_soft_neon2d_switch = neon;
}

TEST_F(Draw2D, CombineExamples) {
    // The expected reds are written out as numbers, so these cases do not lean on the formula used
    // by the reference above. Division rounds down: 1 x 254 / 255 is 0, and the sum 200 + 100 is
    // held at 255.
    const struct {
        const char* what;
        u32 texel, rgba;
        u8 hint, lerp;
        u32 want_red;
    } cases[] = {
        {"modulate 255 x 128", 0xFFFF0000, 0x800000FF, 0, 0, 128},
        {"modulate 1 x 254", 0xFF010000, 0xFE0000FF, 0, 0, 0},
        {"additive 200 + 100", 0xFFC80000, 0x640000FF, 1, 0, 255},
        {"lerp, texel 255", 0xFFFF0000, 0x640000FF, 0, 1, 100},
        {"lerp, texel 0", 0xFF000000, 0x640000FF, 0, 1, 200},
        {"lerp, texel 128", 0xFF800000, 0x640000FF, 0, 1, 150},
    };
    for (const auto& c : cases) {
        fresh();
        texture(1, 1, [&](s32, s32) { return c.texel; });
        gfx_soft_new_shader(TEXEL_TIMES_CONST);
        gfx_soft_draw_state.combiner_hint = c.hint;
        // The shade has red 200. With texel 128 and record red 100, 128 x (100 - 200) / 255 is
        // -50.2, cut towards zero to -50, which leaves 150.
        gfx_soft_set_shade_lerp(c.lerp, 200, 0, 0);
        draw(rect(2, 2, 3, 3, 0, 0, 1, 1, c.rgba));
        EXPECT_EQ(c.want_red, ch(picture_main().colour[2 * 64 + 2], 0)) << c.what;
    }
}

// Minified HUD rows (1.02 < dsdx <= 3, ZUL_HUDFILTER on) are box-filtered:
// one cached row for runs of at most 512 pixels, per pixel beyond.
TEST_F(Draw2D, HudRowsAreBoxFilteredAndCached) {
    // The top alpha bit is forced on, so every alpha is at least 128 and no pixel falls below the
    // blend threshold of 8.
    auto tex_colour = [](s32 x, s32 y) { return picture_pattern((u32)(y * 256 + x), 5) | 0x80000000u; };
    const struct {
        const char* what;
        s32 width;     // pixels
        float dsdx;
        s32 filter;    // ZUL_HUDFILTER
        bool boxed;
    } cases[] = {
        {"dsdx 1.02", 100, 1.02f, 1, false}, {"dsdx 1.03", 100, 1.03f, 1, true},
        {"dsdx 3.0", 100, 3.0f, 1, true},   {"dsdx 3.01", 100, 3.01f, 1, false},
        {"filter off", 50, 2.0f, 0, false}, {"run of 513", 513, 2.0f, 1, true},
    };
    for (const auto& c : cases) {
        for (int blend = 0; blend < 2; blend++) {
            Draw2D::fresh();
            // The 64-pixel target of fresh() is too narrow for a run of 513, so a wider one
            // replaces it.
            picture_start(600, 8);
            gfx_soft_frame.clear_pending = 0;
            gfx_soft_hud_filter_switch = c.filter;
            texture(256, 4, tex_colour);
            gfx_soft_new_shader(TEXEL_ONLY);
            gfx_soft_draw_state.use_alpha = (u8)blend;
            // The count checked at the end must come from this draw alone.
            gfx_soft_clear_box_cache();
            SoftTarget& m = picture_main();
            for (s32 i = 0; i < 600 * 8; i++) m.colour[i] = 0xFF203040;
            // s from 0 to dsdx x width texels: whole texels, so dsdx is the
            // exact float quotient.
            const s32 s1 = (s32)lroundf(c.dsdx * (float)c.width);
            Soft2DRect r = rect(0, 2, c.width, 4, 0, 1, s1, 3, 0xFFFFFFFF);
            draw(r);
            const float dsdx = (float)s1 / (float)c.width;
            // Both values are in 16.16 fixed point, and the start is half a step in, at the first
            // pixel's centre. A slope of 2 gives start 65,536 and step 131,072, so pixel 0 begins
            // at texel 1 and pixel 1 at texel 3.
            const s32 start = (s32)(dsdx * 0.5f * 65536.0f), step = (s32)(dsdx * 65536.0f);
            const TextureArenaEntry& e = gfx_soft_textures[gfx_soft_texture_slots.id[0]];
            for (s32 y = 2; y < 4; y++)
                for (s32 x = 0; x < c.width; x++) {
                    // Texel rows 1 to 3 cover two pixel rows: y = 2 samples 1.5, which is row 1,
                    // and y = 3 samples row 2.
                    const s32 row = (s32)floorf(1.0f + 1.0f * ((float)(y - 2) + 0.5f));
                    // The boxed value comes from the filter function itself. The test therefore
                    // checks which runs are filtered, and with what row, start and step, but not
                    // the averaging. The row, start and step must be computed as the drawer
                    // computes them.
                    const u32 texel = c.boxed ? gfx_soft_filter_texel_row(e.texels, 0, row * 256, start + x * step,
                                                                          step, 256, 0, 255, (u8)blend)
                                              : tex_colour((start + x * step) >> 16 & 255, row);
                    const u32 want = written(0xFF203040, ch(texel, 0), ch(texel, 1), ch(texel, 2), texel >> 24,
                                             blend, 8);
                    ASSERT_EQ(want, m.colour[y * 600 + x]) << c.what << " blend " << blend << " at " << x << "," << y;
                }
            const bool cached = c.boxed && c.width <= GFX_SOFT_BOX_RUN;
            // The two pixel rows read two different texel rows, so a cached run leaves two
            // entries. A run of 513 is filtered as well but leaves none.
            EXPECT_EQ(cached ? 2u : 0u, gfx_soft_box_cache.count) << c.what;
        }
    }
}

// The loops the switches choose (ZUL_NEON2D's vector rows, ZUL_2DGEN's
// integer loop, ZUL_2DLERP's gathered shade lerp, ZUL_MAGBIL2D's vector
// bilinear rows) against the generic per-pixel loop, pixel for pixel: odd
// starts and widths, rows shorter than eight, runs longer than a gathered
// piece of 256, both texel sizes, widths that are not powers of two, clamps
// and every combine. Texel alphas take every value, so thresholds and
// blends are met.
TEST_F(Draw2D, SwitchedLoopsDrawAsTheGenericLoop) {
    // Sized for the larger of the two texture widths, 1,024 texels. The 48-wide cases read the
    // first 768 of them.
    static u32 tex32[48 * 16 > 64 * 16 ? 48 * 16 : 64 * 16];
    static u16 tex16[64 * 16];
    for (u32 i = 0; i < 64 * 16; i++) {
        tex32[i] = picture_pattern(i, 9);
        tex16[i] = (u16)picture_pattern(i, 31);
    }
    const struct {
        const char* what;
        u32 cc;
        u8 hint, lerp, blend, texels16, clamp;
        s32 width;            // of the texture
        // The number of columns is x1 - x0. From 3 to 264 there are 261, which makes one piece of
        // 256 and one of 5.
        s32 x0, x1, s0, s1;   // columns; s in texels, or 1/32 texel with mode 5
        // In mode 5 the s values in the table are already in 1/32 texel: 3,648 over 57 columns is
        // 64 units, or 2 texels, for each column.
        u16 mode;
        u32 rgba;
    } cases[] = {
        {"direct, unit step, odd start", TEXEL_ONLY, 0, 0, 1, 0, 0, 64, 3, 24, 5, 26, 0, 0},
        {"direct, unit step, opaque", TEXEL_ONLY, 0, 0, 0, 0, 0, 64, 3, 24, 5, 26, 0, 0},
        {"direct, white record", TEXEL_TIMES_CONST, 0, 0, 1, 0, 0, 64, 1, 40, 0, 39, 0, 0xFFFFFFFF},
        {"direct, wrapped from a negative start", TEXEL_ONLY, 0, 0, 1, 0, 0, 64, 5, 42, -7, 30, 0, 0},
        {"direct, 48 wide, past its end", TEXEL_ONLY, 0, 0, 1, 0, 0, 48, 5, 42, 20, 57, 0, 0},
        {"direct, dsdx 22/29", TEXEL_ONLY, 0, 0, 1, 0, 0, 64, 1, 30, 0, 22, 0, 0},
        {"direct, 7 columns", TEXEL_ONLY, 0, 0, 1, 0, 0, 64, 9, 16, 0, 7, 0, 0},
        {"box rows, straight", TEXEL_ONLY, 0, 0, 1, 0, 0, 64, 3, 104, 0, 202, 0, 0},
        {"box rows, modulated", TEXEL_TIMES_CONST, 0, 0, 1, 0, 0, 64, 3, 104, 1, 203, 0, 0x80C0FF80},
        {"box rows, shade lerp", TEXEL_TIMES_CONST, 0, 1, 1, 0, 0, 64, 3, 104, 1, 203, 0, 0x64FF00C0},
        {"HUD run of 513, modulated", TEXEL_TIMES_CONST, 0, 0, 1, 0, 0, 64, 0, 513, 0, 1026, 0, 0x80C0FF80},
        {"modulate over two pieces", TEXEL_TIMES_CONST, 0, 0, 1, 0, 0, 64, 3, 300, -10, 257, 0, 0xFE017FC8},
        {"modulate, opaque", TEXEL_TIMES_CONST, 0, 0, 0, 0, 0, 64, 3, 300, -10, 257, 0, 0xFE017FC8},
        {"additive", TEXEL_TIMES_CONST, 1, 0, 1, 0, 0, 64, 7, 90, 3, 60, 0, 0x64C81E80},
        {"shade lerp", TEXEL_TIMES_CONST, 0, 1, 1, 0, 0, 64, 7, 90, 3, 60, 0, 0x64FF00FF},
        {"shade lerp, opaque", TEXEL_TIMES_CONST, 0, 1, 0, 0, 0, 64, 7, 90, 3, 60, 0, 0x0A80F0FF},
        {"colour from the texel's alpha", 6 | 5 << 21, 0, 0, 1, 0, 0, 64, 7, 90, 3, 60, 0, 0xFFFFFFFF},
        {"edge threshold", TEXEL_ONLY | GFX_CC_TEXTURE_EDGE, 0, 0, 1, 0, 0, 64, 7, 90, 3, 60, 0, 0},
        {"16-bit texels, modulated", TEXEL_TIMES_CONST, 0, 0, 1, 1, 0, 64, 3, 52, -5, 40, 0, 0x80C0FF80},
        {"16-bit texels, straight", TEXEL_ONLY, 0, 0, 1, 1, 0, 64, 3, 52, 0, 49, 0, 0},
        {"clamped, 48 wide", TEXEL_TIMES_CONST, 0, 0, 1, 0, 1, 48, 2, 71, -20, 80, 0, 0x80C0FF80},
        {"mode 5 over two pieces", TEXEL_TIMES_CONST, 0, 0, 1, 0, 0, 64, 3, 300, -40, 3000, 5, 0x80C0FF80},
        {"mode 5, straight, opaque", TEXEL_ONLY, 0, 0, 0, 0, 0, 64, 1, 30, 7, 333, 5, 0},
        {"mode 5, 16-bit, clamped, lerp", TEXEL_TIMES_CONST, 0, 1, 1, 1, 1, 64, 5, 46, -100, 2100, 5, 0x64FF00FF},
        {"mode 5, 48 wide, additive", TEXEL_TIMES_CONST, 1, 0, 1, 0, 0, 48, 5, 46, 900, 60, 5, 0x64C81E80},
        {"mode 5, 7 columns", TEXEL_TIMES_CONST, 0, 0, 1, 0, 0, 64, 9, 16, 0, 100, 5, 0x80C0FF80},
        {"mode 5, 1 column", TEXEL_TIMES_CONST, 0, 0, 1, 0, 0, 64, 9, 10, 0, 40, 5, 0x80C0FF80},
        {"mode 5, 3 columns, 16-bit, lerp", TEXEL_TIMES_CONST, 0, 1, 1, 1, 0, 64, 4, 7, 10, 150, 5, 0x64FF00FF},
        {"mode 5, 9 columns, opaque", TEXEL_TIMES_CONST, 0, 0, 0, 0, 0, 64, 2, 11, 3, 200, 5, 0xFE017FC8},
        {"mode 5, second piece of 5", TEXEL_TIMES_CONST, 0, 0, 1, 0, 1, 48, 3, 264, -40, 1500, 5, 0x80C0FF80},
        {"mode 5, HUD step", TEXEL_ONLY, 0, 0, 1, 0, 0, 64, 3, 60, 0, 3648, 5, 0},
    };
    // ZUL_NEON2D, ZUL_2DGEN, ZUL_2DLERP, ZUL_MAGBIL2D.
    const s32 forms[][4] = {{0, 1, 0, 0}, {0, 0, 0, 1}, {1, 0, 0, 0}, {1, 0, 1, 0}, {1, 0, 0, 1}, {1, 1, 1, 1}};
    s32* option = gfx_soft_switches.option;
    // The switches are global and fresh() does not reset them, so the four values are kept here
    // and put back after the last case.
    const s32 saved[4] = {gfx_soft_neon2d_switch, option[GFX_SOFT_OPT_2DGEN], option[GFX_SOFT_OPT_2DLERP],
                          option[GFX_SOFT_OPT_MAGBIL2D]};
    // Draws one case with one set of switches and returns a copy of the target. It sets up the
    // target, background, texture, shader and blending anew each time, so two calls for the same
    // case differ only in their switches.
    auto draw_with = [&](const auto& c, const s32* form) {
        picture_start(600, 12);
        gfx_soft_frame.clear_pending = 0;
        gfx_soft_neon2d_switch = form[0];
        option[GFX_SOFT_OPT_2DGEN] = form[1];
        option[GFX_SOFT_OPT_2DLERP] = form[2];
        option[GFX_SOFT_OPT_MAGBIL2D] = form[3];
        // A filtered row stored under one set of switches would otherwise be found under the next,
        // and that loop would be compared against pixels it had not computed.
        gfx_soft_clear_box_cache();
        picture_fill(picture_main(), 3);
        const u32 id = gfx_soft_new_texture();
        gfx_soft_bind_texture(0, id);
        soft_test_texture(id, c.texels16 ? (void*)tex16 : (void*)tex32, c.width, 16, c.texels16);
        // Both axes get the same sampler value, so a clamped case clamps its rows as well as its
        // columns.
        gfx_soft_set_sampler(0, 0, c.clamp ? 2 : 0, c.clamp ? 2 : 0);
        gfx_soft_new_shader(c.cc);
        gfx_soft_draw_state.combiner_hint = c.hint;
        gfx_soft_draw_state.use_alpha = c.blend;
        gfx_soft_set_shade_lerp(c.lerp, 200, 10, 128);
        // Rows 1-10 over texel rows -3 .. 17 (wrapped or clamped).
        const s32 unit = c.mode == 5 ? 32 : 1;
        draw(rect(c.x0, 1, c.x1, 11, c.s0, -3 * unit, c.s1, 17 * unit, c.rgba, c.mode));
        return std::vector<u32>(picture_main().colour, picture_main().colour + 600 * 12);
    };
    const s32 generic[4] = {0, 0, 0, 0};
    for (const auto& c : cases) {
        Draw2D::fresh();
        const std::vector<u32> want = draw_with(c, generic);
        // The rectangle was drawn, not left alone.
        const std::vector<u32> untouched = (picture_fill(picture_main(), 3),
                                            std::vector<u32>(picture_main().colour, picture_main().colour + 600 * 12));
        // Without this check a case in which no loop drew anything would pass, since all the
        // pictures would be equal.
        EXPECT_NE(want, untouched) << c.what;
        for (const auto& form : forms) {
            const std::vector<u32> got = draw_with(c, form);
            // The four digits name the switches in the order of the forms table, so a failure
            // shows which loop differed.
            const std::string what = std::string(c.what) + ", switches " + std::to_string(form[0]) +
                                     std::to_string(form[1]) + std::to_string(form[2]) + std::to_string(form[3]);
            expect_same_pixels(got.data(), want.data(), (u32)want.size(), what.c_str());
        }
    }
    gfx_soft_neon2d_switch = saved[0];
    option[GFX_SOFT_OPT_2DGEN] = saved[1];
    option[GFX_SOFT_OPT_2DLERP] = saved[2];
    option[GFX_SOFT_OPT_MAGBIL2D] = saved[3];
}

TEST_F(Draw2D, BoxCacheHitsAcrossFramesAndFollowsUploads) {
    const u32 id = texture(64, 4, [](s32 x, s32 y) { return 0xFF000000u | (u32)(x * 4) << 16 | (u32)(y * 60); });
    gfx_soft_new_shader(TEXEL_ONLY);
    gfx_soft_clear_box_cache();
    // Forty texels over twenty pixels is a slope of 2, inside the range that is box-filtered. With
    // one pixel row this makes exactly one cache entry.
    const Soft2DRect r = rect(0, 0, 20, 1, 0, 0, 40, 1, 0xFFFFFFFF);
    draw(r);
    ASSERT_EQ(1u, gfx_soft_box_cache.count);
    const u32 first = picture_main().colour[5];
    // The next frame: the same row is found, and marked used.
    gfx_soft_frame.frame_number++;
    // Clearing the pixel proves that the second draw wrote it again and that the old value did not
    // just stay there.
    picture_main().colour[5] = 0;
    draw(r);
    EXPECT_EQ(1u, gfx_soft_box_cache.count);
    EXPECT_EQ(gfx_soft_frame.frame_number, gfx_soft_box_cache.entries[0].last_used);
    EXPECT_EQ(first, picture_main().colour[5]);
    // A stored row stands for its content: what is in the store is drawn.
    gfx_soft_box_cache.pixels[gfx_soft_box_cache.entries[0].pixel_offset + 5] = 0xFF010203;
    draw(r);
    EXPECT_EQ(0xFF010203u, picture_main().colour[5]);
    // An upload into the same id changes its generation: computed again.
    gfx_soft_bind_texture(0, id);
    std::vector<u8> white(64 * 4 * 4, 0xFF);
    gfx_soft_upload_texture(white.data(), 64, 4, GFX_SOFT_TEXELS_RGBA);
    draw(r);
    // The row of the old content is still stored beside the new one. An upload only stops it from
    // being found; it does not remove it.
    EXPECT_EQ(2u, gfx_soft_box_cache.count);
    EXPECT_EQ(0xFFFFFFFFu, picture_main().colour[5]);
}

TEST_F(Draw2D, BoxCacheMakesRoomOldestFirst) {
    texture(64, 4, [](s32 x, s32) { return 0xFF000000u | (u32)x; });
    gfx_soft_new_shader(TEXEL_ONLY);
    gfx_soft_clear_box_cache();
    draw(rect(0, 0, 10, 1, 0, 0, 20, 1, 0xFFFFFFFF));  // makes the cache
    BoxCache& B = gfx_soft_box_cache;
    // The entries below are written by hand into storage that the first draw has to have set up.
    ASSERT_EQ(1, B.state);
    // A full store (as its count says) of three runs of 500: last used two
    // frames ago, one frame ago and now.
    const u32 now = 100;
    gfx_soft_frame.frame_number = now;
    B.count = 3;
    const u32 ages[3] = {2, 1, 0};
    for (u32 k = 0; k < 3; k++) {
        B.entries[k] = {};
        // Made-up keys that tell the three entries apart after they have moved.
        B.entries[k].texels = 0x1000 + k;
        B.entries[k].run = 500;
        B.entries[k].pixel_offset = k * 500;
        B.entries[k].last_used = now - ages[k];
        // Only the first pixel of each run is marked, which is enough to see that the pixels moved
        // together with their entry.
        B.pixels[k * 500] = 0xABC00000u + k;
    }
    // The three runs take only 1,500 pixels, but the count claims the store is full, so the next
    // new row has to make room.
    B.used = GFX_SOFT_BOX_PIXELS;
    // The hash slots filled by the first draw refer to an entry that has just been overwritten, so
    // they are emptied to match.
    memset(B.hash, 0, GFX_SOFT_BOX_SLOTS * 2);
    draw(rect(0, 1, 10, 2, 0, 0, 20, 1, 0xFFFFFFFF));
    // The entry older than one frame went; the rest moved down in order.
    ASSERT_EQ(3u, B.count);
    EXPECT_EQ(0x1001u, B.entries[0].texels);
    EXPECT_EQ(0u, B.entries[0].pixel_offset);
    EXPECT_EQ(0xABC00001u, B.pixels[0]);
    EXPECT_EQ(0x1002u, B.entries[1].texels);
    EXPECT_EQ(500u, B.entries[1].pixel_offset);
    EXPECT_EQ(0xABC00002u, B.pixels[500]);
    // The run length is read from the low ten bits alone; whatever else the field holds is not
    // checked.
    EXPECT_EQ(10u, B.entries[2].run & 0x3FF);
    // Two kept runs of 500 and the new one of 10, which was placed right behind them at offset
    // 1,000.
    EXPECT_EQ(1010u, B.used);

    // Compaction by age alone, keeping the order and rehashing.
    gfx_soft_compact_box_cache(now, 0);
    // An age limit of 0 keeps only what was used in frame 100: the entry 0x1002 and the row just
    // drawn. Entry 0x1001 is one frame old and goes, so 0x1002 moves from offset 500 to 0.
    EXPECT_EQ(2u, B.count);
    EXPECT_EQ(0x1002u, B.entries[0].texels);
    EXPECT_EQ(0u, B.entries[0].pixel_offset);
    // Both remaining entries are now five frames old against a limit of one, so the store must end
    // up empty.
    gfx_soft_compact_box_cache(now + 5, 1);
    EXPECT_EQ(0u, B.count);
    EXPECT_EQ(0u, B.used);
}

TEST_F(Draw2D, ProgramPathCombinesConstantsAndTexel) {
    // The alpha is 64 x column + row and the colour is the same everywhere, so the compare value
    // alone decides which columns are drawn.
    texture(4, 4, [](s32 x, s32 y) { return (u32)(x * 64 + y) << 24 | 0xFF8001u; });
    gfx_soft_new_shader(TEXEL_ONLY);
    // The texel times 255, over 256: 255 gives 254.
    const s16 copy[16] = {-1, -1, -1, 0, 0, 0, 255, 255, 255, 0, 0, 0, -2, 0, 255, 0};
    gfx_soft_set_2d_program(copy, 128);
    const std::vector<u32> before = picture();
    draw(rect(10, 10, 14, 14, 0, 0, 4, 4, 0x00000000));
    expect_rect(before, 10, 10, 14, 14,
                [](s32 x, s32 y, u32 old) {
                    // Columns 10 and 11 have alphas up to 67 and are dropped. Column 12 starts at
                    // 128, where (128 x 255 + 128) >> 8 is again 128 and just passes.
                    const u32 a = (u32)((x - 10) * 64 + (y - 10));
                    const u32 v = (a * 255 + 128) >> 8;
                    return v < 128 ? old : 0xFFFE8001u;
                },
                "copy program, compare 128");
    // This pixel has alpha 0 and was dropped by the compare. The fill path marks such a pixel as
    // covered even so; the program path does not.
    EXPECT_EQ(0, gfx_soft_current.crack_map[10 * 64 + 10]);  // no coverage marked

    // Blending by the program's alpha, with constants only and no texture.
    gfx_soft_current_shader = nullptr;
    gfx_soft_draw_state.use_alpha = 1;
    const s16 constant[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 200, 100, 50, 0, 0, 0, 100};
    gfx_soft_set_2d_program(constant, 0);
    const std::vector<u32> before2 = picture();
    // The record is white and opaque, but the expected colour and alpha come from the program's
    // constants.
    draw(rect(0, 0, 3, 3, 0, 0, 0, 0, 0xFFFFFFFF));
    expect_rect(before2, 0, 0, 3, 3,
                [](s32, s32, u32 old) {
                    // d x 256 + 128 >> 8 gives d back.
                    return written(old, 200, 100, 50, 100, true, 0);
                },
                "constant program");
    // A program that needs the texel without a texture: the fill instead.
    gfx_soft_set_2d_program(copy, 0);
    gfx_soft_draw_state.use_alpha = 0;
    // Blending is off again, so the fill writes the record colour 0x010203 and its alpha 0x7F has
    // no effect.
    draw(rect(0, 0, 1, 1, 0, 0, 0, 0, 0x0102037F));
    EXPECT_EQ(0xFF010203u, picture_main().colour[0]);
}

TEST_F(Draw2D, ModeFiveSamplesBilinearly) {
    // Red depends only on the column and green only on the row, so each channel shows the weights
    // of one axis.
    texture(4, 2, [](s32 x, s32 y) { return 0xFF000000u | (u32)(x * 60) << 16 | (u32)(y * 90) << 8; });
    gfx_soft_new_shader(TEXEL_ONLY);
    // s = 32 / 32 = 1 texel everywhere: s' = 0.5 mixes texels 0 and 1 by 128.
    draw(rect(0, 0, 4, 1, 32, 16, 32, 16, 0xFFFFFFFF, 5));
    // t = 0.5 texel: t' = 0, row 0 alone. Red (0 x 256 + 128 x 60) x 256 >> 16 = 30.
    EXPECT_EQ(0xFF1E0000u, picture_main().colour[0]);
    // Both corners have the same s, so the slope is 0 and the last pixel must equal the first.
    EXPECT_EQ(0xFF1E0000u, picture_main().colour[3]);
    // Row 1 too: t = 1 texel, so t' = 0.5: green half of 90 = 45.
    draw(rect(0, 1, 1, 2, 32, 32, 32, 32, 0xFFFFFFFF, 5));
    EXPECT_EQ(0xFF1E2D00u, picture_main().colour[64]);

    // s = t = 24 / 32: s' = t' = 0.25, weights 3/4 and 1/4 on each axis. Red
    // 255 at (1, 0) and (0, 1): 255 x 3/8 = 95.625, rounded 96; blue 255 at
    // (1, 1) alone: 255 / 16 = 15.94, rounded 16.
    texture(2, 2, [](s32 x, s32 y) { return 0xFF000000u | (x != y ? 0xFF0000u : 0) | (x + y == 2 ? 0xFFu : 0); });
    draw(rect(0, 2, 1, 3, 24, 24, 24, 24, 0xFFFFFFFF, 5));
    // Each of the two red texels weighs 3/4 x 1/4 = 3/16, together 3/8, and the blue one 1/4 x 1/4
    // = 1/16. The results 96 and 16 are 0x60 and 0x10.
    EXPECT_EQ(0xFF600010u, picture_main().colour[2 * 64]);
}

TEST_F(Draw2D, OverrideStandsAside) {
    gfx_soft_set_rect_blend(1);
    const std::vector<u32> before = picture();
    // The cost and the flag are set to 0 before the draw, so finding them still 0 shows that the
    // record was neither counted nor noted as drawn.
    gfx_task_costs.cost[GFX_COST_2D] = 0;
    gfx_soft_frame.main_drawn_outside_scene = 0;
    draw(rect(0, 0, 10, 10, 0, 0, 0, 0, 0xFFFFFFFF));
    expect_same_pixels(picture_main().colour, before.data(), before.size(), "override");
    EXPECT_EQ(0u, gfx_task_costs.cost[GFX_COST_2D]);
    EXPECT_EQ(0, gfx_soft_frame.main_drawn_outside_scene);
    gfx_soft_set_rect_blend(0);
}

// The HUD flag's call reads ZUL_HUDFILTER once; the trace line of a record.
// Runs in a child with the graphics log on.
TEST_F(Draw2D, HudFlagAndTraceLine) {
    // The test runs twice. The parent starts a child with the two variables set, checks its result
    // and returns; the child finds itself in the scenario and goes on to the checks below.
    if (!in_scenario("trace")) {
        ChildResult r = run_scenario("Draw2D.HudFlagAndTraceLine", "trace",
                                     {{"TAMSEL_GFX_LOG", "1"}, {"ZUL_HUDFILTER", "0"}});
        EXPECT_EQ(0, r.status) << r.err;
        // A status of 0 alone would not do, because a run whose filter matches no test can also
        // end with 0.
        EXPECT_NE(std::string::npos, r.out.find("[  PASSED  ] 1 test")) << r.out << r.err;
        return;
    }
    // The value -1 stands for a setting not read yet. The first call takes the 0 from the
    // environment, while the flag still follows the call's argument.
    gfx_soft_hud_filter_switch = -1;
    gfx_soft_set_hud_filter(1);
    EXPECT_EQ(1, gfx_soft_hud_flag);
    EXPECT_EQ(0, gfx_soft_hud_filter_switch);
    gfx_soft_set_hud_filter(0);
    EXPECT_EQ(0, gfx_soft_hud_flag);

    texture(16, 8, [](s32, s32) { return 0xFFFFFFFFu; });
    gfx_soft_new_shader(TEXEL_TIMES_CONST | GFX_CC_TEXTURE_EDGE);
    gfx_soft_draw_state.combiner_hint = 1;
    gfx_soft_draw_state.use_alpha = 1;
    // Switched on only after the texture and shader are set up, so that just the draw is traced.
    gfx_trace_active = 1;
    testing::internal::CaptureStderr();
    draw(rect(40, 30, 5, 3, 7, 8, 1, 2, 0x11223344));
    gfx_trace_active = 0;
    draw(rect(40, 30, 5, 3, 7, 8, 1, 2, 0x11223344));  // untraced: no line
    const std::string err = testing::internal::GetCapturedStderr();
    // The corners are printed in the order given, not sorted. Because the whole captured text is
    // compared, a line from the second draw would fail the test as well.
    EXPECT_EQ("  2d.s: (40,30)-(5,3) uv(7,8)-(1,2) col 11223344 tex 1(16x8) ua=1 te=1 mod=1 add=1\n", err);
}

}  // namespace
