// The sky pass: the flags of the bracket, the half-size layer it draws into
// and the upsampling of that layer over the picture, against a per-pixel
// reference of the composition rule.
#include <string>

#include <gtest/gtest.h>

#include "gfx/gfx_log.h"
#include "gfx/soft/soft_sky.h"
#include "picture_support.h"
#include "support/child.h"

namespace {

class Sky : public testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so this member is constructed before the test
    // body runs and destroyed after it.
    PictureStateSaver saved;
};

// The composition rule, pixel by pixel, written from its definition.
void reference_compose(u32* target, s32 tw, s32 th, const u32* layer, s32 lw, s32 lh) {
    auto clampi = [](s32 v, s32 lo, s32 hi) { return v < lo ? lo : v > hi ? hi : v; };
    for (s32 j = 0; j < th; j++) {
        // Picture row j lies over layer row j / 2, and that covering row gets weight 3 against 1
        // for the neighbour on the nearer side. Row 5 blends layer rows 2 and 3 as 3:1, while row
        // 4 blends rows 1 and 2 as 1:3. The clamps make the border rows blend with themselves.
        const s32 h = j >> 1;
        s32 A, B, wa, wb;
        if (j & 1) {
            A = clampi(h, 0, lh - 1), B = clampi(h + 1, 0, lh - 1), wa = 3, wb = 1;
        } else {
            A = clampi(h - 1, 0, lh - 1), B = clampi(h, 0, lh - 1), wa = 1, wb = 3;
        }
        const s32 C = clampi(h, 0, lh - 1);
        for (s32 i = 0; i < tw; i++) {
            const s32 x = clampi(i >> 1, 0, lw - 1);
            s32 X0, X1, w0, w1;
            if (i & 1)
                X0 = x, X1 = clampi(x + 1, 0, lw - 1), w0 = 3, w1 = 1;
            else
                X0 = clampi(x - 1, 0, lw - 1), X1 = x, w0 = 1, w1 = 3;
            // The covering texel alone decides whether the pixel is touched: with alpha 0 the
            // picture stays as it was, even if the neighbours are opaque.
            const u32 n = layer[C * lw + x];
            if ((n >> 24) == 0) continue;
            const u32 t[4] = {layer[A * lw + X0], layer[A * lw + X1], layer[B * lw + X0], layer[B * lw + X1]};
            // The four alphas are ANDed, not compared one by one, so 0x0F beside 0xF0 gives 0 and
            // takes this branch although neither is transparent. The covering texel is then copied
            // unblended, which keeps the colour of transparent neighbours out of the picture.
            if (((t[0] & t[1] & t[2] & t[3]) >> 24) == 0) {
                target[j * tw + i] = n | 0xFF000000u;
                continue;
            }
            // The four products always add up to 16, as in 9 + 3 + 3 + 1, so the shift by 4 below
            // brings the sum back to a byte. The largest sum, 16 * 255 = 4080, gives 255 and
            // cannot spill into the next channel; fractions are dropped.
            const s32 wt[4] = {wa * w0, wa * w1, wb * w0, wb * w1};
            u32 out = 0xFF000000u;
            for (int k = 0; k < 24; k += 8) {
                s32 sum = 0;
                for (int q = 0; q < 4; q++) sum += wt[q] * (s32)((t[q] >> k) & 0xFF);
                out |= (u32)(sum >> 4) << k;
            }
            target[j * tw + i] = out;
        }
    }
}

// Layer rows of every kind: transparent, opaque, with scattered holes, with
// alphas whose AND is 0 though none is, and a transparent band at one end.
void fill_layer(u32 seed) {
    const SoftSkyLayer& L = gfx_soft_sky_layer;
    for (s32 r = 0; r < L.lh; r++)
        for (s32 x = 0; x < L.lw; x++) {
            const u32 p = picture_pattern((u32)(r * L.lw + x), seed);
            u32 alpha;
            // The kinds alternate by row because each picture row blends two adjacent layer rows,
            // so their borders are exercised too.
            switch (r % 6) {
            case 0: alpha = 0; break;
            case 1: case 4: alpha = 0xFF; break;
            case 2: alpha = (p & 7) == 0 ? 0 : 0xFF; break;
            // Horizontal neighbours have opposite parity, so their AND is 0 except at the left and
            // right edges, where clamping pairs a texel with itself.
            case 3: alpha = (x & 1) ? 0x0F : 0xF0; break;
            // Alpha 0x80 counts as covered: the rule tests only for zero, and the composed pixel
            // still comes out with alpha 0xFF.
            default: alpha = x < L.lw / 3 ? 0 : 0x80; break;
            }
            L.colour[r * L.lw + x] = (p & 0xFFFFFF) | alpha << 24;
        }
}

TEST_F(Sky, FullResolutionBracketOnlyRaisesTheFlags) {
    picture_start(64, 48);
    gfx_soft_fullsky_switch = 0;
    u32* colour = gfx_soft_current.colour;
    gfx_soft_sky_pass(1);
    EXPECT_EQ(1, gfx_soft_sky_flags[0]);
    EXPECT_EQ(1, gfx_soft_sky_flags[1]);
    EXPECT_EQ(0, gfx_soft_sky_clip.active);
    EXPECT_EQ(colour, gfx_soft_current.colour);
    gfx_soft_sky_pass(0);
    EXPECT_EQ(0, gfx_soft_sky_flags[0]);
    EXPECT_EQ(0, gfx_soft_sky_flags[1]);
    EXPECT_EQ(1, gfx_soft_frame.clear_pending);  // nothing drawn, nothing cleared
}

TEST_F(Sky, LayerUpsampledByTheCompositionRule) {
    // Odd picture sizes round up, so that the last column and row have a layer texel of their own:
    // 321 x 241 needs 161 x 121.
    const struct {
        s32 w, h, lw, lh;
    } sizes[] = {{320, 240, 160, 120}, {321, 241, 161, 121}, {1100, 40, 550, 20}, {30, 9, 15, 5}};
    for (const auto& z : sizes)
        for (int neon = 0; neon < 2; neon++) {
            picture_start(z.w, z.h);
            gfx_soft_fullsky_switch = 1;
            gfx_soft_skyneon_read = 1;
            gfx_soft_skyneon_switch = neon;
            // The main target is held by reference because inside the bracket gfx_soft_current
            // points at the layer instead.
            SoftTarget& m = picture_main();
            gfx_soft_sky_pass(1);
            ASSERT_EQ(1, gfx_soft_sky_clip.active);
            const SoftSkyLayer& L = gfx_soft_sky_layer;
            EXPECT_EQ(z.lw, L.lw);
            EXPECT_EQ(z.lh, L.lh);
            EXPECT_EQ(L.colour, gfx_soft_current.colour);
            EXPECT_EQ(z.lw, gfx_soft_current.width);
            // A freshly opened layer is transparent, with depth at the 16-bit maximum. Both are
            // checked before fill_layer overwrites the colours.
            EXPECT_EQ(0u, L.colour[z.lw * z.lh - 1]);
            EXPECT_EQ(0xFFFF, L.depth[0]);
            fill_layer(3 + (u32)neon);
            // The picture drawn before the bracket.
            gfx_soft_clear_if_pending();
            picture_fill(m, 17);
            // The expected picture is built before the bracket closes, since closing composes into
            // m.colour and the reference needs the pixels from before that.
            std::vector<u32> want(m.colour, m.colour + z.w * z.h);
            reference_compose(want.data(), z.w, z.h, L.colour, L.lw, L.lh);
            gfx_soft_sky_pass(0);
            EXPECT_EQ(0, gfx_soft_sky_clip.active);
            EXPECT_EQ(m.colour, gfx_soft_current.colour);
            EXPECT_EQ(z.w, gfx_soft_current.width);
            std::string what = std::to_string(z.w) + "x" + std::to_string(z.h) + (neon ? " vector" : " scalar");
            expect_same_pixels(m.colour, want.data(), want.size(), what.c_str());
        }
}

TEST_F(Sky, OpaqueLayerOverTheWholePictureCancelsTheClear) {
    for (int opaque = 0; opaque < 2; opaque++) {
        picture_start(64, 48);
        gfx_soft_fullsky_switch = 1;
        SoftTarget& m = picture_main();
        // A stale value that must not survive: if the clear were dropped while the layer has a
        // hole, pixel 10 would still show it.
        for (s32 i = 0; i < 64 * 48; i++) m.colour[i] = 0x11111111;
        gfx_soft_frame.clear_colour = 0xFF222222;
        gfx_soft_sky_pass(1);
        const SoftSkyLayer& L = gfx_soft_sky_layer;
        for (s32 i = 0; i < L.lw * L.lh; i++) L.colour[i] = 0xFF808080;
        // Layer texel 5 of row 0 covers picture columns 10 and 11 of rows 0 and 1, hence the check
        // of m.colour[10] below.
        if (!opaque) L.colour[5] = 0;
        gfx_soft_sky_pass(0);
        EXPECT_EQ(0, gfx_soft_frame.clear_pending);
        EXPECT_EQ(0xFF808080u, m.colour[30 * 64 + 30]);
        // The pixel under the transparent one shows the clear colour.
        EXPECT_EQ(opaque ? 0xFF808080u : 0xFF222222u, m.colour[10]) << opaque;
    }
}

// A frame that ends inside the bracket has its layer composed by the frame
// end, which also closes the bracket: the next frame draws at full size.
TEST_F(Sky, FrameEndComposesAnOpenLayer) {
    picture_start(64, 48);
    gfx_soft_fullsky_switch = 1;
    SoftTarget& m = picture_main();
    // The pending clear is settled before the pattern is drawn, so that composing the layer later
    // has no clear left to carry out over it.
    gfx_soft_clear_if_pending();
    picture_fill(m, 23);
    gfx_soft_sky_pass(1);
    ASSERT_EQ(1, gfx_soft_sky_clip.active);
    fill_layer(11);
    const SoftSkyLayer& L = gfx_soft_sky_layer;
    std::vector<u32> want(m.colour, m.colour + 64 * 48);
    reference_compose(want.data(), 64, 48, L.colour, L.lw, L.lh);

    gfx_soft_end_frame();
    EXPECT_EQ(0, gfx_soft_sky_clip.active);
    EXPECT_EQ(0, gfx_soft_sky_flags[0]);
    EXPECT_EQ(0, gfx_soft_sky_flags[1]);
    EXPECT_EQ(m.colour, gfx_soft_current.colour);
    expect_same_pixels(m.colour, want.data(), want.size(), "frame end");

    gfx_soft_start_frame();
    // Were the bracket still open, these values would be halved to 1 and 20.
    gfx_soft_set_viewport(2, 4, 60, 40);
    EXPECT_EQ(2, gfx_soft_current.viewport[0]);
    EXPECT_EQ(40, gfx_soft_current.viewport[3]);
    gfx_soft_end_frame();
}

TEST_F(Sky, ViewportAndScissorHalvedInsideRestoredAfter) {
    picture_start(64, 48);
    gfx_soft_fullsky_switch = 1;
    gfx_soft_set_viewport(2, 4, 60, 41);
    gfx_soft_set_scissor(3, 5, 50, 40);
    gfx_soft_sky_pass(1);
    EXPECT_EQ(1, gfx_soft_current.viewport[0]);
    // The height 41 rounds up to 21, whereas the scissor's far edges below round down: 53 to 26
    // and 45 to 22.
    EXPECT_EQ(21, gfx_soft_current.viewport[3]);
    EXPECT_EQ(1, gfx_soft_current.scissor[0]);  // [3, 53) x [5, 45) halved
    EXPECT_EQ(2, gfx_soft_current.scissor[1]);
    EXPECT_EQ(26, gfx_soft_current.scissor[2]);
    EXPECT_EQ(22, gfx_soft_current.scissor[3]);
    // Values set inside the bracket are given in full-size units, and these, not the ones from
    // before it, are in force once it closes.
    gfx_soft_set_viewport(10, 10, 20, 20);
    gfx_soft_set_scissor(0, 0, 100, 100);
    // 100 halves to 50, beyond the layer's 24 rows. After the bracket the same request is clipped
    // to the picture's 64 x 48.
    EXPECT_EQ(24, gfx_soft_current.scissor[3]);  // clipped to the layer

    // A second SKYB draws on into the same layer.
    gfx_soft_sky_layer.colour[7] = 0xFF010203;
    gfx_soft_sky_pass(1);
    EXPECT_EQ(0xFF010203u, gfx_soft_sky_layer.colour[7]);

    gfx_soft_sky_pass(0);
    EXPECT_EQ(10, gfx_soft_current.viewport[0]);
    EXPECT_EQ(20, gfx_soft_current.viewport[3]);
    EXPECT_EQ(0, gfx_soft_current.scissor[0]);
    EXPECT_EQ(64, gfx_soft_current.scissor[2]);
    EXPECT_EQ(48, gfx_soft_current.scissor[3]);
}

// Runs in a child with the graphics log on.
TEST_F(Sky, NoLayerWithTargetsOfTwoSizesAndTraceLine) {
    // The parent only launches this same test again in a child process and judges the result; the
    // child skips this block and runs the body below. The name passed on must match the test's
    // own.
    if (!in_scenario("trace")) {
        ChildResult r = run_scenario("Sky.NoLayerWithTargetsOfTwoSizesAndTraceLine", "trace",
                                     {{"TAMSEL_GFX_LOG", "1"}});
        EXPECT_EQ(0, r.status) << r.err;
        // The exit status alone is not enough, because a run whose filter matches no test can also
        // end with 0.
        EXPECT_NE(std::string::npos, r.out.find("[  PASSED  ] 1 test")) << r.out << r.err;
        return;
    }
    // The second target is 32 x 24, so no layer opens although the switch is on, yet the flags are
    // still raised.
    picture_start(64, 48, 32, 24);
    gfx_soft_fullsky_switch = 1;
    gfx_trace_active = 1;
    // Only the opening call is captured, so the whole text can be compared with a single line.
    testing::internal::CaptureStderr();
    gfx_soft_sky_pass(1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ("  soft: sky pass 1 (unified 0 nat 0)\n", err);
    EXPECT_EQ(0, gfx_soft_sky_clip.active);
    EXPECT_EQ(1, gfx_soft_sky_flags[0]);
    gfx_soft_sky_pass(0);
}

}  // namespace
