// An alpha of (1 - texel 0 alpha) x shade alpha through the operations table:
// a textured triangle over a 32 x 32 texture whose alpha ramps across it,
// drawn with its texels one to one on the pixels (every bilinear fraction
// 0), blended over a plain background. Each pixel must be the formula's,
// whichever pipelines the switches allow (the lean ones, or the general one
// with 32-bit bilinear draws kept off the lean ones), with the colour the
// shade alone (a projected shadow's ground) or the texel times the shade.
#include <cstring>

#include <gtest/gtest.h>

#include "gfx/gfx_combiner.h"
#include "gfx/soft/soft_2d.h"
#include "gfx/soft/soft_backend.h"
#include "gfx/soft/soft_batch.h"
#include "gfx/soft/soft_shader.h"
#include "soft_state.h"
#include "walk_support.h"

namespace {

const s32 N = 32;
u32 colour_buffer[N * N];
u16 depth_buffer[N * N];
u32 texels[N * N];
const u32 BACKGROUND = 0xFF30A0E0u;
const u8 SHADE[4] = {20, 90, 160, 200};  // red, green, blue, alpha

s32 mul255(s32 a, s32 b) { return (a * b + 1 + ((a * b) >> 8)) >> 8; }

// Combiner ids (the interpreter's codes): alpha (one - texel 0) x shade, the
// colour shade, or texel 0 x shade.
const u32 ALPHA_ONE_MINUS_TEXEL = 1u << 15 | 4u << 18 | GFX_CC_ALPHA_A_ONE;
const u32 COLOUR_SHADE = 4u << 9;
const u32 COLOUR_TEXEL_TIMES_SHADE = 1u | 4u << 6;

class InverseAlpha : public ::testing::Test {
protected:
    SoftStateSaver saved;
    SoftShaderRecord rec;

    void SetUp() override {
        soft_test_fresh_draw();
        gfx_soft_build_texel16_tables();
        gfx_soft_targets.target[GFX_SOFT_MAIN] = {N, N, colour_buffer, depth_buffer};
        gfx_soft_targets.target[GFX_SOFT_SECOND] = {N, N, colour_buffer, depth_buffer};
        gfx_soft_targets.same_size = 1;
        gfx_soft_current = soft_test_target_with_viewport(colour_buffer, depth_buffer, N, N);
        gfx_soft_current.overlay_colour = colour_buffer;
        gfx_soft_switches.scalarstat = 0;
        gfx_soft_hud_flag = 0;
        gfx_soft_blend_twice_bytes = nullptr;
        gfx_soft_draw_state.use_alpha = 1;
        soft_test_texture(7, texels, N, N);
        gfx_soft_texture_slots.id[0] = 7;
    }

    // Alpha 255 - 8 (x + y): from 255 at the corner down to 23 at the
    // checked pixels' far side; the colour white, or different from texel to
    // texel. (The band walker's quick modulation multiplies a depth-tested
    // draw's colour by the texel even where the colour is the shade alone,
    // so the shade-coloured draw takes white texels.)
    static void fill_texels(bool white) {
        for (s32 y = 0; y < N; y++)
            for (s32 x = 0; x < N; x++) {
                const u32 a = (u32)(255 - 8 * (x + y) < 0 ? 0 : 255 - 8 * (x + y));
                texels[y * N + x] = a << 24 | (white ? 0xFFFFFFu
                                                     : (u32)(7 * x) << 16 | (u32)(5 * y + 40) << 8 | (u32)(x * y & 255));
            }
    }

    // Draws the triangle (0, 0), (N, 0), (0, N), texel (x, y) at pixel (x, y),
    // through the operations table, the combiner id's shader current.
    void draw(u32 cc_id) {
        for (u32& p : colour_buffer) p = BACKGROUND;
        for (u16& d : depth_buffer) d = 0xFFFF;
        u8 inputs[2][4];
        rec = record_for(gfx_cc_shader_id(cc_id, inputs));
        gfx_soft_current_shader = &rec;
        auto v = [](float x, float y) {
            return walk::vtx(x, y, 0.25f, SHADE[0], SHADE[1], SHADE[2], SHADE[3], 1.0f, x / N, y / N);
        };
        const BatchVertex tri[3] = {v(0, 0), v((float)N, 0), v(0, (float)N)};
        gfx_soft_renderer_ops.draw_triangles(tri, sizeof(tri), 1);
        gfx_soft_drain(0);
    }

    // The pixel the formula gives at (x, y): alpha mul255(255 - texel alpha,
    // shade alpha), below the threshold 8 nothing, else blended.
    static u32 expected(s32 x, s32 y, bool texel_colour) {
        const u32 t = texels[y * N + x];
        const s32 alpha = mul255(255 - (s32)(t >> 24), SHADE[3]);
        if (alpha < 8) return BACKGROUND;
        u32 out = 0xFF000000u;
        for (int k = 0; k < 3; k++) {  // blue, green, red
            const s32 shade = SHADE[2 - k];
            const s32 c = texel_colour ? mul255((s32)(t >> (8 * k) & 255), shade) : shade;
            const s32 b = (s32)(BACKGROUND >> (8 * k) & 255);
            s32 r = c;
            if (alpha < 255) {
                const s32 m = c * alpha + b * (255 - alpha);
                r = (m + 1 + (m >> 8)) >> 8;
            }
            out |= (u32)r << (8 * k);
        }
        return out;
    }
};

// Each pixel wholly inside is the formula's: where the texel's alpha is 255
// or 247 the inverted product falls below the threshold and the background
// stays; toward the far side the shade covers more and more.
TEST_F(InverseAlpha, TheTexelsAlphaEntersInvertedInEveryPipelineSetting) {
    struct Setting {
        const char* name;
        bool bil64, cmneon;
    } settings[] = {{"lean", true, true}, {"general", false, true}, {"walker", true, false}};
    for (const Setting& s : settings)
        for (bool texel_colour : {false, true}) {
            SCOPED_TRACE(testing::Message() << s.name << (texel_colour ? ", texel colour" : ", shade colour"));
            for (s32& o : gfx_soft_switches.option) o = 1;
            gfx_soft_switches.option[GFX_SOFT_OPT_BIL64] = s.bil64;
            gfx_soft_switches.option[GFX_SOFT_OPT_CMNEON] = s.cmneon;
            gfx_soft_switches.pld = 0;
            fill_texels(!texel_colour);
            draw(ALPHA_ONE_MINUS_TEXEL | (texel_colour ? COLOUR_TEXEL_TIMES_SHADE : COLOUR_SHADE));
            EXPECT_EQ(rec.alpha_one_minus_texel, 1);
            int bad = 0, checked = 0, unchanged = 0;
            for (s32 y = 0; y < N; y++)
                for (s32 x = 0; x + y <= N - 3; x++) {
                    const u32 want = expected(x, y, texel_colour), got = colour_buffer[y * N + x];
                    checked++;
                    unchanged += want == BACKGROUND;
                    if (got != want && bad++ < 5)
                        ADD_FAILURE() << "at " << x << ", " << y << ": got " << std::hex << got << " want " << want;
                }
            EXPECT_EQ(bad, 0);
            EXPECT_EQ(checked, 465);
            EXPECT_EQ(unchanged, 3);  // x + y of 0 or 1
            // Far side: texel alpha 23 gives mul255(232, 200) = 182.
            EXPECT_NE(colour_buffer[(N - 3) * N], BACKGROUND);
        }
}

}  // namespace
