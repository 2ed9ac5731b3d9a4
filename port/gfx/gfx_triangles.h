// The triangle stage: the batch of projected triangles for the rasteriser,
// the draw state worked out once per state change, what the rasteriser was
// last told, and clipping in clip space.
#pragma once

#include <cstddef>

#include "gfx/gfx_batch.h"
#include "gfx/gfx_combiner.h"
#include "gfx/gfx_geometry.h"
#include "port.h"

enum : u32 {
    GFX_BATCH_TRIANGLES = 1024,
    GFX_CLIP_POLYGON = 12,      // a triangle gains at most one vertex a plane
    GFX_CLIP_TRIANGLES = 10,
};

struct GfxBatch {
    BatchVertex vertex[3 * GFX_BATCH_TRIANGLES];
    u8 flag[GFX_BATCH_TRIANGLES];  // blend-twice byte of each triangle
    u32 triangles;
    u32 vertices;
    u32 bytes;
    u32 flushes;
};
extern GfxBatch gfx_batch;

// The per-draw values, valid until a state change (gfx_rdp.draw_state_valid).
struct GfxDrawState {
    u32 cc;
    GfxCombiner* combiner;
    u8 textured;
    u8 vertex_colour_kind;
    u8 two_cycle;
    u8 force_alpha;
    u8 uses_lod;
    u8 mirror;
    u8 blend_fog;              // the blender takes the fog colour
    u8 pixel_fog;
    u8 fog_alpha_from_vertex;
    u8 combiner_hint;
    s32 fog_mode;
    u8 constant[4];
    float s_scale, t_scale;
    float s_offset, t_offset;
    float s_period, t_period;
    u8 inputs;                 // combiner inputs of the shader
    u8 planned;                // a planner supplied the texture on unit 0
    u32 plan_width, plan_height;
};
extern GfxDrawState gfx_draw;

// What the rasteriser was last told (-1: unknown, sent at the next use).
struct GfxBackendState {
    s16 viewport[4];
    s16 scissor[4];
    u8 viewport_known;
    u8 scissor_known;
    s32 edge_mode;
    s32 two_cycle;
    s32 hint;
    s32 fog_on;
    s32 fog_rgb[3];
    s32 fog_alpha;
    s32 layer;                 // 1 the 3D layer, 0 the 2D layer
    u32 unit0_id;              // texture id last bound on unit 0
    u8 detail_selected;        // a planner selected a detail texture
    u8 perspective_drawn;      // in this task
    u32 last_trace_cc;
    u32 last_trace_othermode_l;
};
extern GfxBackendState gfx_backend;

// Triangle counters of the stage.
struct GfxTriangleCounts {
    u32 ram8;                  // into 8-bit pictures
    u32 emitted;
    u32 clipped;
};
extern GfxTriangleCounts gfx_triangle_counts;

void gfx_draw_triangle(u32 v0, u32 v1, u32 v2);
void gfx_emit_triangle(const GfxVertex* v0, const GfxVertex* v1, const GfxVertex* v2, u32 cc, u8 lod, s32 depth);
void gfx_flush_triangles();
void gfx_select_layer(s32 layer);
// Task start: the 3D layer, viewport and scissor sent again, the draw state invalid.
void gfx_triangles_frame_reset();
// Back to the state before the first task (tests).
void gfx_triangles_forget();
// The draw state set-up, for triangles and for 2D rectangles.
void gfx_draw_state_setup();
void gfx_draw_state_rect_setup();
// The viewport and scissor sent to the rasteriser when they changed.
void gfx_draw_state_view();

// Clipping.
void gfx_clip_triangle(const GfxVertex** out, u32* count, const GfxVertex* v0, const GfxVertex* v1,
                       const GfxVertex* v2);
u32 gfx_clip_edges(GfxVertex* polygon, GfxVertex* scratch, u32 count);
u32 gfx_clip_polygon_plane(GfxVertex* out, const GfxVertex* in, u32 count, const float plane[4]);
void gfx_lerp_vertex(GfxVertex* out, const GfxVertex* a, const GfxVertex* b, float t);
// The vertex copies of the last clip (30 at most); gfx_clip_triangle's list points into it.
extern GfxVertex gfx_clip_output[3 * GFX_CLIP_TRIANGLES];
