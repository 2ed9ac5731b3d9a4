// The software rasteriser's face towards the display-list interpreter: the
// renderer operations table, the option block, the two render targets with
// the current target's state, frame start and end, the deferred clear,
// viewport, scissor and the read-back entry points.
#pragma once

#include <cstddef>

#include "port.h"

struct BatchVertex;
struct SoftShaderRecord;

// The renderer operations, in slot order. The interpreter copies the table
// once and calls every renderer action through its copy.
struct GfxRendererOps {
    int (*z)();                                                      // 0
    void (*unload_shader)(SoftShaderRecord* record);                 // 1
    void (*load_shader)(SoftShaderRecord* record);                   // 2
    SoftShaderRecord* (*new_shader)(u32 cc_id);                      // 3
    SoftShaderRecord* (*find_shader)(u32 cc_id);                     // 4
    void (*shader_info)(SoftShaderRecord* record, u8* inputs, u8* uses);  // 5
    u32 (*new_texture)();                                            // 6
    void (*bind_texture)(u32 slot, u32 id);                          // 7
    void (*upload_texture)(const void* texels, s32 width, s32 height, s32 type);  // 8
    void (*set_sampler)(u32 slot, u8 linear, u32 clamp_s, u32 clamp_t);  // 9
    void (*set_depth_test)(bool on);                                 // 10
    void (*set_depth_write)(bool on);                                // 11
    void (*set_decal)(bool on);                                      // 12
    void (*set_viewport)(s32 x, s32 y, s32 width, s32 height);       // 13
    void (*set_scissor)(s32 x, s32 y, s32 width, s32 height);        // 14
    void (*set_use_alpha)(bool on);                                  // 15
    void (*draw_triangles)(const BatchVertex* vertices, u32 bytes, u32 count);  // 16
    void (*init)();                                                  // 17
    void (*resize)();                                                // 18
    void (*start_frame)();                                           // 19
    void (*end_frame)();                                             // 20
    void (*finish)();                                                // 21
};
static_assert(sizeof(GfxRendererOps) == 22 * sizeof(void*));
static_assert(offsetof(GfxRendererOps, upload_texture) == 8 * sizeof(void*));
static_assert(offsetof(GfxRendererOps, finish) == 21 * sizeof(void*));

extern const GfxRendererOps gfx_soft_renderer_ops;

// The option block: 33 switches, each 1 unless its value begins with "0"
// (YK_SKYRUNS: "a" gives 2), and ZUL_PLD, 0 unless "1". -1 until gfx_soft_init
// reads them. Further cached switch words of the back end follow.
enum {
    GFX_SOFT_OPT_CMNEON, GFX_SOFT_OPT_BIL64, GFX_SOFT_OPT_CMSPEC, GFX_SOFT_OPT_WATERLEAN,
    GFX_SOFT_OPT_OPAQUELEAN, GFX_SOFT_OPT_ALPHALEAN, GFX_SOFT_OPT_SKYLEAN, GFX_SOFT_OPT_LEANZ,
    GFX_SOFT_OPT_LERPLEAN, GFX_SOFT_OPT_DETCLAMP, GFX_SOFT_OPT_DETLERP, GFX_SOFT_OPT_NOZLEAN,
    GFX_SOFT_OPT_CLAMPTAP, GFX_SOFT_OPT_ALPHASKIP, GFX_SOFT_OPT_ZSKIP, GFX_SOFT_OPT_FASTROWS,
    GFX_SOFT_OPT_UILOOP, GFX_SOFT_OPT_PSVCVT, GFX_SOFT_OPT_2DGEN, GFX_SOFT_OPT_2DLERP,
    GFX_SOFT_OPT_MAGBIL2D, GFX_SOFT_OPT_NEARIN, GFX_SOFT_OPT_UINEON, GFX_SOFT_OPT_TPEFAST,
    GFX_SOFT_OPT_TPEROWS, GFX_SOFT_OPT_BLENDNEON, GFX_SOFT_OPT_CRACKFILL, GFX_SOFT_OPT_CRACKSCAN,
    GFX_SOFT_OPT_EDGETINT, GFX_SOFT_OPT_SKYDEFER, GFX_SOFT_OPT_SKYRUNS, GFX_SOFT_OPT_SKYLERP,
    GFX_SOFT_OPT_SKYZ,
    GFX_SOFT_OPTIONS  // 33
};

struct GfxSwitchCache {
    s32 option[GFX_SOFT_OPTIONS];
    s32 pld;          // ZUL_PLD
    s32 scalarstat;   // YK_SCALARSTAT
    s32 framehash;    // YK_FRAMEHASH
    s32 halfwater;    // ZUL_HALFWATER, read by gfx_soft_halfwater_enabled
};
static_assert(sizeof(GfxSwitchCache) == 37 * 4);
static_assert(offsetof(GfxSwitchCache, pld) == 33 * 4);

extern GfxSwitchCache gfx_soft_switches;

// Reads ZUL_HALFWATER into the switch cache: 1 (logged once through gfx_log)
// unless its value begins with "0". Called while the word is still -1.
void gfx_soft_halfwater_enabled();

// The option names in block order.
extern const char* const gfx_soft_option_names[GFX_SOFT_OPTIONS];

// 16-bit texel t (bit 15 A, 14-10 B, 9-5 G, 4-0 R) as 0xAARRGGBB:
// gfx_soft_texel16_high[t >> 8] | gfx_soft_texel16_low[t & 0xFF]. Built by
// gfx_soft_init.
extern u32 gfx_soft_texel16_high[256];
extern u32 gfx_soft_texel16_low[256];
void gfx_soft_build_texel16_tables();

// One render target: 0xAARRGGBB colour and 16-bit depth, width x height each.
struct SoftTarget {
    s32 width;
    s32 height;
    u32* colour;
    u16* depth;
};
static_assert(sizeof(SoftTarget) == 16);

enum { GFX_SOFT_MAIN = 0, GFX_SOFT_SECOND = 1, GFX_SOFT_SCALE_ENTRIES = 512 };

// The longest side a render target may have.
enum { GFX_SOFT_MAX_SIDE = 2048 };

// Both targets, their requested sizes and the tables that map between them.
struct SoftTargets {
    SoftTarget target[2];           // main, second
    s32 requested[4];               // main w, h, second w, h
    u8 same_size;                   // every draw goes to the main target
    u8 second_known_clear;
    float area_ratio;               // second area / main area
    u16 main_to_second_x[GFX_SOFT_SCALE_ENTRIES];
    u16 main_to_second_y[GFX_SOFT_SCALE_ENTRIES];
    u16 second_to_main_x[GFX_SOFT_SCALE_ENTRIES];
    u16 second_to_main_y[GFX_SOFT_SCALE_ENTRIES];
};

extern SoftTargets gfx_soft_targets;

// The target being drawn and its clip state.
struct SoftCurrentTarget {
    u32* colour;
    u16* depth;
    s32 width;
    s32 height;
    u8* crack_map;          // null outside the scene phase or when too small
    u32* crack_colour;      // the colour buffer the crack map was attached for
    u32* overlay_colour;    // the second target's colour, or the main one when both are one
    s32 scissor[4];         // x0, y0, x1, y1 (half-open)
    s32 viewport[4];        // x, y, width, height
    s32 scene_phase;        // 1: the frame draws its perspective scene
};

extern SoftCurrentTarget gfx_soft_current;

// State reset each frame.
struct SoftFrameState {
    u8 clear_pending;
    u32 clear_colour;
    u8* crack_map;
    u32 crack_size;          // bytes
    u8* edge_marks;          // one byte per pixel, zero between filter runs
    u32 edge_marks_size;     // bytes
    u8 scene_in_second;
    u8 main_drawn_outside_scene;
    u8 perspective_drawn;
    u8 crack_fill_pending;
    u8 depth_copy_saved;     // a depth copy for the depth restore exists
    u32 frame_number;        // counted at each frame end
};

extern SoftFrameState gfx_soft_frame;

// The sky layer of the sky pass: while active, viewport and scissor requests
// are saved here at full resolution and applied halved.
struct SoftSkyLayerClip {
    u8 active;
    s32 saved_viewport[4];   // x, y, width, height
    s32 saved_scissor[4];    // x, y, width, height
};

extern SoftSkyLayerClip gfx_soft_sky_clip;

// Pipeline statistics (filled by the pipeline choice, printed every 300
// frames when YK_SCALARSTAT is positive).
enum { GFX_SOFT_STAT_SLOTS = 48 };
struct SoftStatSlot {
    u32 signature;
    u64 pixels;
    u32 triangles;
};
struct SoftPipelineStats {
    u32 frames;
    u64 pixels[3];   // fast, rows+neon, scalar
    SoftStatSlot slot[GFX_SOFT_STAT_SLOTS];
};

extern SoftPipelineStats gfx_soft_stats;

// Operations-table entries of the back end.
int gfx_soft_z();
void gfx_soft_set_depth_test(bool on);
void gfx_soft_set_depth_write(bool on);
void gfx_soft_set_decal(bool on);
void gfx_soft_set_viewport(s32 x, s32 y, s32 width, s32 height);
void gfx_soft_set_scissor(s32 x, s32 y, s32 width, s32 height);
void gfx_soft_set_use_alpha(bool on);
void gfx_soft_init();
void gfx_soft_resize();
void gfx_soft_start_frame();
void gfx_soft_end_frame();
void gfx_soft_finish();

void gfx_soft_set_target_size(s32 main_w, s32 main_h, s32 second_w, s32 second_h);
void gfx_soft_alloc_targets();
void gfx_soft_reset_frame_state(s32 scene_phase);
void gfx_soft_clear_if_pending();
void gfx_soft_clear_picture();
u32* gfx_soft_get_picture(s32* width, s32* height);
u32* gfx_soft_get_buffers(u16** depth, s32* width, s32* height);
u16* gfx_soft_depth_target(s32* width, s32* height);
void gfx_soft_mark_perspective_drawn();

// 32-bit FNV-1a over the low 24 bits of each pixel.
u32 gfx_soft_frame_hash(const u32* pixels, u32 count);
