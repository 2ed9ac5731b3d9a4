// Matrices, lights and the vertex buffer: what G_MTX, G_POPMTX, G_MOVEMEM,
// G_MOVEWORD, G_VTX and G_MODIFYVTX build for the triangle stage.
#pragma once

#include <cstddef>

#include "port.h"

// Row-major 4 x 4, row vectors: a point p becomes p x M.
struct GfxMatrix {
    float m[4][4];
};

// One transformed vertex, 48 bytes.
struct GfxVertex {
    float view[3];     // after the top modelview
    float view_depth;  // minus view z
    float clip[4];     // after modelview x projection (x aspect-corrected)
    float s, t;        // after the G_TEXTURE scale, 10.5 units
    u8 r, g, b, a;     // colour after lighting; A the fog value when fog is on
    u32 clip_codes;
};
static_assert(sizeof(GfxVertex) == 48);
static_assert(offsetof(GfxVertex, clip) == 16);
static_assert(offsetof(GfxVertex, s) == 32);
static_assert(offsetof(GfxVertex, r) == 40);
static_assert(offsetof(GfxVertex, clip_codes) == 44);

// The input vertex as the game writes it (16 bytes, native order).
struct GfxInputVertex {
    s16 x, y, z;
    u16 flag;
    s16 s, t;
    u8 c[4];  // R, G, B, A, or normal x, y, z and A for lit geometry
};
static_assert(sizeof(GfxInputVertex) == 16);

// Clip codes of a vertex.
enum : u32 {
    GFX_CLIP_FAR = 0x001,
    GFX_CLIP_NEAR = 0x002,
    GFX_CLIP_Y_ABOVE_3W = 0x004,
    GFX_CLIP_Y_BELOW_3W = 0x008,
    GFX_CLIP_X_ABOVE_3W = 0x010,
    GFX_CLIP_X_BELOW_3W = 0x020,
    GFX_CLIP_X_LEFT = 0x100,
    GFX_CLIP_X_RIGHT = 0x200,
    GFX_CLIP_Y_BOTTOM = 0x400,
    GFX_CLIP_Y_TOP = 0x800,
    GFX_CLIP_RATIO = 0x1000,
};

enum : u32 {
    GFX_VERTICES = 64,
    GFX_STACK_DEPTH = 32,
    GFX_LIGHTS = 13,        // slots of light records
    GFX_LIGHTS_USED = 12,   // the light count is capped at this
};

struct GfxMatrixStack {
    GfxMatrix entry[GFX_STACK_DEPTH];
    u8 depth;  // 1: only the base entry
};

// A light record as G_MOVEMEM leaves it.
struct GfxLight {
    float colour[3];  // byte / 255
    float dir[3];     // normalised when its length is above 0
    s16 pos[3];
    float factor;     // byte 12 / 16
};

// The packed light set, prepared at the first lit G_VTX after a change: the
// directions brought into model space.
struct GfxLightSet {
    s32 count;                     // directional lights (slots 0 .. count - 1)
    float ambient[3];
    float colour[GFX_LIGHTS_USED][3];
    float dir[GFX_LIGHTS_USED][3];
    float pos[GFX_LIGHTS_USED][3];
    float factor[GFX_LIGHTS_USED];
    float lookat[2][3];
};

struct GfxGeometry {
    GfxMatrixStack stack;
    GfxMatrix projection;
    GfxMatrix combined;    // top modelview x projection
    u8 perspective;        // the projection's fourth column is not empty
    u8 lights_dirty;       // the light set must be prepared again
    s32 light_count;       // from G_MOVEWORD, 0..12
    GfxLight light[GFX_LIGHTS];
    float lookat[2][3];
    u32 normals;           // the normals array, 0 when none
    float coeff[16];       // the game's coefficient words
    GfxLightSet set;
    GfxVertex vertex[GFX_VERTICES];
    u32 modify_count[4];   // G_MODIFYVTX by kind: colour, st, screen xy, screen z
    float far_cull;        // clip w beyond which triangles are dropped
};
extern GfxGeometry gfx_geo;

// Per-task reset: stack depth 1, no lights, no normals array.
void gfx_geometry_task_reset();

void gfx_matrix_identity(GfxMatrix* m);
// out = a x b; out may be a or b.
void gfx_matrix_multiply(GfxMatrix* out, const GfxMatrix* a, const GfxMatrix* b);
// The 64-byte fixed-point matrix at `src` (integer halves, then fractions).
void gfx_matrix_from_fixed(GfxMatrix* out, const u32* src);

// G_MTX, G_POPMTX, the light and look-at records of G_MOVEMEM, the normals
// array, the coefficient words of G_MOVEWORD.
void gfx_load_matrix(u32 params, u32 address);
void gfx_pop_matrix(u32 count);
void gfx_load_light(u32 offset, u32 address);
void gfx_set_light_count(u32 count);
void gfx_set_coefficients(u32 offset, u32 value);

// G_VTX: count vertices from `src` (null: unreadable) into first...
void gfx_load_vertices(u32 count, u32 first, const GfxInputVertex* src);
// G_MODIFYVTX.
void gfx_modify_vertex(u32 vertex, u32 where, u32 value);

// A direction by the top modelview's upper 3 x 3, normalised under the
// ZUL_NORMFIX rules; `lookat` selects the floor used for look-at vectors.
void gfx_transform_normal(const float in[3], float out[3], bool lookat);
float gfx_near_epsilon();

// The transform of one load: its parameter block and the per-vertex work over
// [first, end) of it, in the NEON form and the scalar form.
struct GfxTransformParams {
    const GfxInputVertex* in;  // the copied input, `count` vertices
    GfxVertex* out;            // the vertex buffer at the load's first index
    u32 first;                 // buffer index of in[0] (for the normals array)
    GfxMatrix combined;
    GfxMatrix modelview;
    const GfxLightSet* lights;
    const s8* normals;         // the normals array, or null
    const float* coeff;
    u32 geometry_mode;
    u8 lighting, texgen, texgen_linear, fog;
    u8 point_lights;           // positional lights (microcode-load flag and bit 22)
    u8 ucode_load;
    u8 texgen_sign;            // negate the look-at products before the arc cosine
    u8 bit_flags;              // clip codes on the floats' bit patterns
    u8 fast_light;             // the vertex colour scaled (ZUL_VTXFAST), else the classic sum
    u8 nearclip, non;
    float aspect_x;            // clip x factor, 1 when no correction
    u32 scale_s, scale_t;
    float fog_multiplier, fog_offset;
    float near_epsilon;
    float clip_ratio;
};

void gfx_transform_vertices_neon(const GfxTransformParams* p, s32 first, s32 end);
void gfx_transform_vertices_scalar(const GfxTransformParams* p, s32 first, s32 end);
// Fills the parameter block from the interpreter's state.
void gfx_transform_params(GfxTransformParams* p, const GfxInputVertex* in, u32 first);
// Clip codes of a clip-space position.
u32 gfx_clip_codes(const float clip[4], const GfxTransformParams* p);
