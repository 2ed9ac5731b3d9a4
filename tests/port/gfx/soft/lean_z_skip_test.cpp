// The lean z pipeline's alpha skip at its threshold: taps whose alpha is
// exactly the threshold (with no colour bits to lift their word) are drawn,
// as the alpha stage would draw them; one below is left out. Singles and
// pairs, the alpha from the texel and from the modulated colour, with the
// skip switched on and off.
#include <cstring>

#include <gtest/gtest.h>

#include "gfx/soft/soft_backend.h"
#include "gfx/soft/soft_pipe_lean.h"
#include "gfx/soft/soft_pipe_lean_frame.h"
#include "soft_state.h"

namespace {

TEST(LeanZSkip, TapsAtExactlyTheThresholdAreDrawn) {
    SoftStateSaver saver;
    const s32 savedSkip = gfx_soft_switches.option[GFX_SOFT_OPT_ALPHASKIP];
    const s32 level = 70;
    struct Case {
        u32 texel;
        bool drawn;
    } cases[] = {
        {(u32)(level - 1) << 24, false},
        {(u32)level << 24, true},
        {(u32)(level + 1) << 24, true},
        {(u32)(level - 1) << 24 | 0x000001u, false},  // colour bits below the alpha: still under the threshold
    };
    for (int skip = 1; skip >= 0; skip--) {
        gfx_soft_switches.option[GFX_SOFT_OPT_ALPHASKIP] = skip;
        for (const Case& c : cases) {
            for (s32 source : {0, 1}) {  // the modulated colour's alpha, the texel's
                for (s32 n : {1, 2, 3, 4, 8}) {
                    SpanSetup s;
                    memset(&s, 0, sizeof s);
                    s.texels = &c.texel;
                    s.tex_width = s.tex_height = 1;
                    s.tex_width_f = s.tex_height_f = 1.0f;
                    s.clamp_s = s.clamp_t = 1;  // the general texel form, which skips
                    s.use_alpha = 1;
                    s.depth_write = 0;
                    s.cycle_mode = source;
                    s.coverage_level = level;
                    s.edge_flags = 1;  // no background key: partial pixels blend
                    s.edge_record = 0;
                    s.zskip_step = 0;
                    u32 colour[8];
                    u16 depth[8];
                    for (s32 i = 0; i < 8; i++) colour[i] = 0xFFFFFFFFu, depth[i] = 0xFFFF;
                    gfx_soft_span_lean_z(&s, colour, depth, n, 0.5f, 255, 255, 255, 255, 0, 0, 1, 0);
                    for (s32 i = 0; i < 8; i++) {
                        bool changed = colour[i] != 0xFFFFFFFFu;
                        EXPECT_EQ(changed, c.drawn && i < n)
                            << std::hex << c.texel << std::dec << " source " << source << " n " << n << " pixel "
                            << i << " skip " << skip;
                        EXPECT_EQ(depth[i], 0xFFFF);
                    }
                }
            }
        }
    }
    gfx_soft_switches.option[GFX_SOFT_OPT_ALPHASKIP] = savedSkip;
}

}  // namespace
