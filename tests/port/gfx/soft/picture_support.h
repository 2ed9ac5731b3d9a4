// Targets of a chosen size for the tests of the passes that work on whole
// pictures (effects, filters, sky, 2D), with the rasteriser's state saved.
#pragma once

#include <vector>

#include <gtest/gtest.h>

#include "gfx/gfx_log.h"
#include "gfx/soft/soft_2d.h"
#include "gfx/soft/soft_arena.h"
#include "gfx/soft/soft_backend.h"
#include "gfx/soft/soft_edge.h"
#include "gfx/soft/soft_fbfx.h"
#include "gfx/soft/soft_shader.h"
#include "gfx/soft/soft_sky.h"
#include "soft_state.h"

// The renderer set up with targets of the given sizes (0: the main size) and
// a frame started: the scene phase, depth cleared, the colour clear pending.
inline void picture_start(s32 main_w, s32 main_h, s32 second_w = 0, s32 second_h = 0) {
    gfx_soft_set_target_size(main_w, main_h, second_w, second_h);
    gfx_soft_init();
    gfx_soft_start_frame();
}

inline SoftTarget& picture_main() { return gfx_soft_targets.target[GFX_SOFT_MAIN]; }
inline SoftTarget& picture_second() { return gfx_soft_targets.target[GFX_SOFT_SECOND]; }

// A pattern that differs in every channel from pixel to pixel.
inline u32 picture_pattern(u32 i, u32 seed = 0) {
    u32 h = (i + seed) * 2654435761u;
    h ^= h >> 13;
    h *= 0x5BD1E995u;
    h ^= h >> 15;
    return h;
}

inline void picture_fill(SoftTarget& t, u32 seed, u32 alpha_mask = 0xFFFFFFFFu) {
    for (s32 i = 0; i < t.width * t.height; i++) t.colour[i] = picture_pattern((u32)i, seed) & alpha_mask;
}

// The state these tests change, put back after each test. The targets and
// the frame's maps are not: they own buffers that a later test's start may
// have replaced, and every test starts its own frame.
struct PictureStateSaver {
    SoftDrawSaver common;
    SoftSkyLayerClip sky_clip = gfx_soft_sky_clip;
    u8 sky_flags[2] = {gfx_soft_sky_flags[0], gfx_soft_sky_flags[1]};
    s32 fullsky = gfx_soft_fullsky_switch;
    s32 skyneon = gfx_soft_skyneon_switch;
    u8 skyneon_read = gfx_soft_skyneon_read;
    s32 trace = gfx_trace_active;

    ~PictureStateSaver() {
        common.restore();
        gfx_soft_sky_clip = sky_clip;
        gfx_soft_sky_flags[0] = sky_flags[0];
        gfx_soft_sky_flags[1] = sky_flags[1];
        gfx_soft_fullsky_switch = fullsky;
        gfx_soft_skyneon_switch = skyneon;
        gfx_soft_skyneon_read = skyneon_read;
        gfx_trace_active = trace;
        gfx_soft_frame_edges.count = 0;
    }
};

// Counts the pixels of a and b that differ and reports the first.
inline void expect_same_pixels(const u32* got, const u32* want, u32 n, const char* what) {
    u32 bad = 0, first = 0;
    for (u32 i = 0; i < n; i++)
        if (got[i] != want[i] && bad++ == 0) first = i;
    EXPECT_EQ(0u, bad) << what << ": first at " << first << " got " << std::hex << got[first]
                       << " want " << want[first];
}
