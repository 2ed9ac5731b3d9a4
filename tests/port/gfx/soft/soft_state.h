// The rasteriser's globals that its tests change. A fixture holds a
// SoftStateSaver: everything is saved before the test's set-up and put back
// after its tear-down, so one test never sees what another left.
//
// The targets and the frame's maps are put back too, for tests that lend the
// rasteriser buffers of their own. A fixture whose tests run the real
// rasteriser (tasks, frame starts, a re-initialisation) holds a
// SoftStateSaver{SOFT_KEEP_TARGETS} instead: a start at another size frees
// the buffers saved here, so the live ones stay, only the asked-for size is
// put back, and the current target is pointed at the live ones as a frame
// start would.
#pragma once

#include <cstring>
#include <vector>

#include "gfx/soft/soft_2d.h"
#include "gfx/soft/soft_arena.h"
#include "gfx/soft/soft_backend.h"
#include "gfx/soft/soft_batch.h"
#include "gfx/soft/soft_choice.h"
#include "gfx/soft/soft_edge.h"
#include "gfx/soft/soft_fbfx.h"
#include "gfx/soft/soft_hfx.h"
#include "gfx/soft/soft_pipe_general.h"
#include "gfx/soft/soft_pipe_lean.h"
#include "gfx/soft/soft_shader.h"
#include "gfx/soft/soft_sky.h"
#include "gfx/soft/soft_worker.h"

enum SoftSavedTargets { SOFT_RESTORE_TARGETS, SOFT_KEEP_TARGETS };

// The draw state and switches that every kind of rasteriser test changes;
// the savers below hold one and add what their tests change besides.
struct SoftDrawSaver {
    GfxSwitchCache switches = gfx_soft_switches;
    SoftDrawState draw = gfx_soft_draw_state;
    SoftShaderRecord* shader = gfx_soft_current_shader;
    TextureSlots slots = gfx_soft_texture_slots;
    s32 hud_filter = gfx_soft_hud_filter_switch;
    u8 hud_flag = gfx_soft_hud_flag;

    void restore() const {
        gfx_soft_switches = switches;
        gfx_soft_draw_state = draw;
        gfx_soft_current_shader = shader;
        gfx_soft_texture_slots = slots;
        gfx_soft_hud_filter_switch = hud_filter;
        gfx_soft_hud_flag = hud_flag;
    }
};

struct SoftStateSaver {
    SoftSavedTargets keep;
    SoftCurrentTarget current = gfx_soft_current;
    SoftTargets targets = gfx_soft_targets;
    SoftDrawSaver common;
    DetailTextureSelection detail = gfx_soft_detail;
    SoftFrameState frame = gfx_soft_frame;
    SoftPipelineStats stats = gfx_soft_stats;
    s32 cmfga = gfx_soft_cmfga_switch;
    u8 blend_twice = gfx_soft_blend_twice;
    const u8* blend_twice_bytes = gfx_soft_blend_twice_bytes;
    std::vector<TextureArenaEntry> textures{gfx_soft_textures, gfx_soft_textures + GFX_SOFT_TEXTURE_IDS};

    explicit SoftStateSaver(SoftSavedTargets k = SOFT_RESTORE_TARGETS) : keep(k) {}
    SoftStateSaver(const SoftStateSaver&) = delete;
    SoftStateSaver& operator=(const SoftStateSaver&) = delete;

    ~SoftStateSaver() {
        const SoftFrameState live_frame = gfx_soft_frame;
        const bool replaced = keep == SOFT_KEEP_TARGETS && !same_buffers(targets, gfx_soft_targets);
        if (replaced)
            memcpy(gfx_soft_targets.requested, targets.requested, sizeof targets.requested);
        else
            gfx_soft_targets = targets;
        gfx_soft_current = current;
        common.restore();
        gfx_soft_detail = detail;
        gfx_soft_frame = frame;
        if (keep == SOFT_KEEP_TARGETS) {
            gfx_soft_frame.crack_map = live_frame.crack_map;
            gfx_soft_frame.crack_size = live_frame.crack_size;
            gfx_soft_frame.edge_marks = live_frame.edge_marks;
            gfx_soft_frame.edge_marks_size = live_frame.edge_marks_size;
        }
        gfx_soft_stats = stats;
        gfx_soft_cmfga_switch = cmfga;
        gfx_soft_blend_twice = blend_twice;
        gfx_soft_blend_twice_bytes = blend_twice_bytes;
        memcpy(gfx_soft_textures, textures.data(), sizeof(gfx_soft_textures));
        if (replaced || gfx_soft_frame.crack_map != frame.crack_map) gfx_soft_reset_frame_state(current.scene_phase);
    }

    static bool same_buffers(const SoftTargets& a, const SoftTargets& b) {
        for (int k = 0; k < 2; k++)
            if (a.target[k].colour != b.target[k].colour || a.target[k].depth != b.target[k].depth ||
                a.target[k].width != b.target[k].width || a.target[k].height != b.target[k].height)
                return false;
        return true;
    }
};

// A w x h target over the given buffers: the whole of it in the scissor, in
// the scene phase (no viewport).
inline SoftCurrentTarget soft_test_target(u32* colour, u16* depth, s32 w, s32 h) {
    SoftCurrentTarget c = {};
    c.colour = colour;
    c.depth = depth;
    c.width = w;
    c.height = h;
    c.scissor[2] = w;
    c.scissor[3] = h;
    c.scene_phase = 1;
    return c;
}

// The same with the viewport over the whole target.
inline SoftCurrentTarget soft_test_target_with_viewport(u32* colour, u16* depth, s32 w, s32 h) {
    SoftCurrentTarget c = soft_test_target(colour, depth, w, h);
    c.viewport[2] = w;
    c.viewport[3] = h;
    return c;
}

// A stored texture of width x height texels under arena id `id`, every other
// field zero; the caller sets clamping where it wants it.
inline TextureArenaEntry& soft_test_texture(u32 id, void* texels, s32 width, s32 height, u8 texels16 = 0) {
    TextureArenaEntry& e = gfx_soft_textures[id];
    e = {};
    e.texels = texels;
    e.width = width;
    e.height = height;
    e.texels16 = texels16;
    e.valid = 1;
    return e;
}

// Depth test and write on, no fog.
inline SoftDrawState soft_test_depth_state() {
    SoftDrawState d = {};
    d.depth_test = 1;
    d.depth_write = 1;
    d.fog_mode = -1;
    return d;
}

// The draw state the triangle setup and walkers start from: depth test and
// write, no shader, no textures or detail, every option on but the prefetch,
// a fresh frame, targets of one size, no HUD flag and no double blend.
inline void soft_test_fresh_draw() {
    gfx_soft_draw_state = soft_test_depth_state();
    gfx_soft_current_shader = nullptr;
    gfx_soft_texture_slots = {};
    gfx_soft_detail = {};
    for (s32& o : gfx_soft_switches.option) o = 1;
    gfx_soft_switches.pld = 0;
    gfx_soft_frame = {};
    gfx_soft_targets.same_size = 1;
    gfx_soft_hud_flag = 0;
    gfx_soft_blend_twice = 0;
}
