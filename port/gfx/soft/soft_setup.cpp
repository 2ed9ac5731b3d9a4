// Triangle setup: edges, planes, gradients and the per-draw constants of one
// screen-space triangle, captured from the draw state at the moment of the
// call.
#include "gfx/soft/soft_setup.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "gfx/gfx_log.h"
#include "gfx/soft/soft_2d.h"
#include "gfx/soft/soft_backend.h"
#include "gfx/soft/soft_batch.h"
#include "gfx/soft/soft_choice.h"
#include "gfx/soft/soft_edge.h"
#include "gfx/soft/soft_hfx.h"
#include "gfx/soft/soft_shader.h"
#include "gfx/soft/soft_span_support.h"
#include "gfx/soft/soft_worker.h"

// Switches of the setup, -1 until read.
static s32 setup_pshade = -1;   // ZUL_PSHADE: shade planes carry 1/w; on unless "0"
static s32 setup_decaldz = -1;  // ZUL_DECALDZ: slope-based decal tolerance; on unless "0"
static s32 setup_hudtri = -1;   // ZUL_HUDTRI: HUD triangles 0 nearest, 1 bilinear, 2 as the sampler says

// Untextured-draw messages so far (at most four in the program's life).
static u32 setup_untextured_messages = 0;

enum { SETUP_UNTEXTURED_MESSAGES = 4 };

static s32 setup_switch_on(const char* name) {
    const char* v = port_getenv(name);
    return (v != nullptr && v[0] == '0') ? 0 : 1;
}

static s32 setup_hudtri_mode() {
    if (setup_hudtri < 0) {
        const char* v = port_getenv("ZUL_HUDTRI");
        long n = v != nullptr ? strtol(v, nullptr, 10) : 0;
        setup_hudtri = (n == 1 || n == 2) ? (s32)n : 0;
    }
    return setup_hudtri;
}

// A float as 16.16 fixed point, saturated.
static inline s32 setup_fixed16(float x) { return gfx_soft_trunc(x * 65536.0f); }

// The integer part of a colour value in 16.16, saturated to a byte.
static inline s32 setup_colour_byte(float x) {
    s32 i = setup_fixed16(x) >> 16;
    return i < 0 ? 0 : i > 255 ? 255 : i;
}

static inline bool setup_pow2(s32 n) { return n > 0 && (n & (n - 1)) == 0; }

static inline s32 setup_max(s32 a, s32 b) { return a > b ? a : b; }
static inline s32 setup_min(s32 a, s32 b) { return a < b ? a : b; }

// gfx_soft_floor of four lanes. Whether the truncation lies above the value
// is the sign of the exact difference, tested in the integer lanes.
static inline int32x4_t setup_floor4(float32x4_t v) {
    const int32x4_t t = vcvtq_s32_f32(v);
    const int32x4_t above = vreinterpretq_s32_f32(vsubq_f32(vcvtq_f32_s32(t), v));
    const uint32x4_t saturated = vceqq_s32(t, vdupq_n_s32(INT32_MIN));
    return vaddq_s32(t, vreinterpretq_s32_u32(vbicq_u32(vcgtq_s32(above, vdupq_n_s32(0)), saturated)));
}

// The pixel box of a triangle: the draw's box and the columns and rows from
// gfx_soft_floor of the vertices' least x and y to gfx_soft_ceil_to_int of
// their greatest, as x0, y0 and x1, y1. The extent is taken in lanes: with
// finite coordinates (and denormals flushed, as the program runs) vmin and
// vmax give what the scalar compare gives, or the other zero, which rounds to
// the same column. The ceiling is the negated floor of the negated value
// (the truncation and its exact difference only change sign), the negation
// saturating: a value at or beyond -2^31 gives -2^31 + 1 for -2^31, which
// empties the box all the same (the draw's box starts at 0 or more).
struct SetupBox {
    int32x2_t low;
    int32x2_t high;
};

static inline SetupBox setup_box(const s32* box, float32x2_t xy0, float32x2_t xy1, float32x2_t xy2) {
    const float32x2_t least = vmin_f32(xy0, vmin_f32(xy1, xy2));
    const float32x2_t most = vmax_f32(xy0, vmax_f32(xy1, xy2));
    // The sign flipped by its bit (GCC takes vneg_f32 apart into scalars).
    const float32x2_t most_negated =
        vreinterpret_f32_u32(veor_u32(vreinterpret_u32_f32(most), vdup_n_u32(0x80000000u)));
    const int32x4_t floors = setup_floor4(vcombine_f32(least, most_negated));
    const int32x4_t limits = vld1q_s32(box);
    return {vmax_s32(vget_low_s32(limits), vget_low_s32(floors)),
            vmin_s32(vget_high_s32(limits), vqneg_s32(vget_high_s32(floors)))};
}

// The plane coefficients of one vertex: its colour lanes (red, green, blue,
// alpha) as blue, green, red, alpha and its plane lanes (z, 1/w, s, t) as s,
// t, 1/w, z, each divided by x. The divisions stay the scalar divider's (the
// pictures depend on its rounding), each written straight into its lane: the
// values are named single registers, so they sit in q0 .. q7 (GCC would move
// every lane through a core register).
struct SetupOverArea {
    float32x4_t colour;
    float32x4_t tex;
};

// The registers of one vertex's step: its inputs in q0 and q1 (results in
// q2 and q3) or in q4 and q5 (results in q6 and q7). P2 takes the second
// form: its values wait there while P0's and P1's steps run (fewer copies,
// counted).
#define SETUP_OVER_AREA(NAME, C, P, CK, TK, S)                                                    \
    static inline SetupOverArea NAME(float32x4_t colour, float32x4_t plane, float x) {           \
        register float32x4_t c asm(C) = colour;                                                    \
        register float32x4_t p asm(P) = plane;                                                     \
        register float32x4_t ck asm(CK);                                                           \
        register float32x4_t tk asm(TK);                                                           \
        asm(S : "=&w"(ck), "=&w"(tk) : "w"(c), "w"(p), "t"(x));                                  \
        return {ck, tk};                                                                           \
    }
SETUP_OVER_AREA(setup_over_area, "q0", "q1", "q2", "q3",
                "vdiv.f32 s8, s2, %4\n\t"
                "vdiv.f32 s9, s1, %4\n\t"
                "vdiv.f32 s10, s0, %4\n\t"
                "vdiv.f32 s11, s3, %4\n\t"
                "vdiv.f32 s12, s6, %4\n\t"
                "vdiv.f32 s13, s7, %4\n\t"
                "vdiv.f32 s14, s5, %4\n\t"
                "vdiv.f32 s15, s4, %4")
SETUP_OVER_AREA(setup_over_area_high, "q4", "q5", "q6", "q7",
                "vdiv.f32 s24, s18, %4\n\t"
                "vdiv.f32 s25, s17, %4\n\t"
                "vdiv.f32 s26, s16, %4\n\t"
                "vdiv.f32 s27, s19, %4\n\t"
                "vdiv.f32 s28, s22, %4\n\t"
                "vdiv.f32 s29, s23, %4\n\t"
                "vdiv.f32 s30, s21, %4\n\t"
                "vdiv.f32 s31, s20, %4")
#undef SETUP_OVER_AREA

// a < b and a == b in four lanes (GCC takes the intrinsics' compares apart
// into scalar ones). Finite values, denormals flushed as the program runs:
// the lanes give what the scalar compares give.
static inline uint32x4_t setup_less4(float32x4_t a, float32x4_t b) {
    uint32x4_t r;
    asm("vcgt.f32 %q0, %q1, %q2" : "=w"(r) : "w"(b), "w"(a));
    return r;
}

static inline uint32x4_t setup_equal4(float32x4_t a, float32x4_t b) {
    uint32x4_t r;
    asm("vceq.f32 %q0, %q1, %q2" : "=w"(r) : "w"(a), "w"(b));
    return r;
}

// Clears the first `size` bytes of a record in 16-byte stores (a library
// memset stores 8 bytes a step).
template <typename T, size_t size = sizeof(T)>
static inline void setup_clear(T* record) {
    static_assert(size % 4 == 0 && size <= sizeof(T));
    u8* bytes = (u8*)record;
    const uint32x4_t zero = vdupq_n_u32(0);
    size_t i = 0;
#pragma GCC unroll 16
    for (; i + 16 <= size; i += 16) vst1q_u8(bytes + i, vreinterpretq_u8_u32(zero));
    for (; i < size; i += 4) vst1q_lane_u32((u32*)(bytes + i), zero, 0);
}

// Copies a record in 32-byte loads and stores (a four-register
// de-interleaving load and the matching interleaving store give back the same
// bytes, in one instruction each), then 16 and 4 bytes at a time.
template <typename T>
static inline void setup_copy(T* to, const T* from) {
    static_assert(sizeof(T) % 4 == 0);
    u8* out = (u8*)to;
    const u8* in = (const u8*)from;
    size_t i = 0;
#pragma GCC unroll 16
    for (; i + 32 <= sizeof(T); i += 32) vst4_u8(out + i, vld4_u8(in + i));
    for (; i + 16 <= sizeof(T); i += 16) vst1q_u8(out + i, vld1q_u8(in + i));
    for (; i < sizeof(T); i += 4) vst1q_lane_u32((u32*)(out + i), vld1q_dup_u32((const u32*)(in + i)), 0);
}

// Fills the SpanSetup's texture fields from a valid arena entry.
static void setup_texture(SpanSetup* s, const TextureArenaEntry* e) {
    s->texels = e->texels;
    s->tex_width = e->width;
    s->tex_height = e->height;
    s->clamp_s = (s32)e->clamp_s;
    s->clamp_t = (s32)e->clamp_t;
    s->mask_s = setup_pow2(e->width) ? e->width - 1 : -1;
    s->mask_t = setup_pow2(e->height) ? e->height - 1 : -1;
    s->texels16 = e->texels16;
    s->tex_width_f = (float)e->width;
    s->tex_height_f = (float)e->height;
}

// Fills the SpanSetup's detail fields from the selection and its entry.
static void setup_detail(SpanSetup* s, const DetailTextureSelection* d, const TextureArenaEntry* e) {
    s->detail_texels = e->texels;
    s->detail_width = e->width;
    s->detail_mask_s = e->width - 1;
    s->detail_mask_t = e->height - 1;
    s->detail_shift[0] = (s32)d->s_left_shift;
    s->detail_shift[1] = (s32)d->s_right_shift;
    s->detail_shift[2] = (s32)d->t_left_shift;
    s->detail_shift[3] = (s32)d->t_right_shift;
    // Sizes go up to 32768, whose limit needs the full unsigned range.
    s->detail_limit[0] = (s32)(((u32)e->width << 16) - 1);
    s->detail_limit[1] = (s32)(((u32)e->height << 16) - 1);
    s->detail_offset[0] = d->s_offset & s->detail_limit[0];
    s->detail_offset[1] = d->t_offset & s->detail_limit[1];
    for (int i = 0; i < 4; i++) {
        u16 f = d->factors[i] < 256 ? d->factors[i] : 256;
        s->detail_factor[i] = f;
        s->detail_factor_inv[i] = (u16)(256 - f);
    }
    s->detail_on = 1;
}

// The decal depth tolerance: the smallest power of two from 2 to 65536 above
// the depth slope (131072 when none is), at least 4.
static s32 setup_decal_tolerance(float slope) {
    s32 tolerance = 131072;
    for (s32 p = 2; p <= 65536; p <<= 1) {
        if ((float)p > slope) {
            tolerance = p;
            break;
        }
    }
    return tolerance < 4 ? 4 : tolerance;
}

// The draw part of a work record: the draw state's SpanSetup, entries and
// flags and the float-edge record's target and SpanSetup pointer.
static void setup_work_draw(const SoftSetupDraw* d, SoftSetupWork* w) {
    setup_copy(&w->setup, &d->setup);
    w->tex_entry = d->tex_entry;
    w->detail_entry = d->detail_entry;
    // textured (0 or 1 in both records), hud .. alpha_inverse as one copy
    // of eleven bytes (blend_twice_taken, the twelfth, is the triangle's).
    static_assert(offsetof(SoftSetupWork, alpha_inverse) - offsetof(SoftSetupWork, textured) == 10);
    static_assert(offsetof(SoftSetupDraw, alpha_inverse) - offsetof(SoftSetupDraw, textured) == 10);
    memcpy(&w->textured, &d->textured, 11);
    SoftTriangle* tri = &w->tri;
    tri->stride = d->target_width;
    tri->colour = d->target_colour;
    tri->depth = d->target_depth;
    tri->setup = &w->setup;
    tri->span_fn = nullptr;  // the route's choice
}

void gfx_soft_setup_draw(SoftSetupDraw* d) {
    const SoftDrawState& ds = gfx_soft_draw_state;
    const SoftShaderRecord* rec = gfx_soft_current_shader;
    const SoftCurrentTarget* t = &gfx_soft_current;
    // The work record is filled from the rest at the end.
    setup_clear<SoftSetupDraw, offsetof(SoftSetupDraw, work)>(d);
    SpanSetup* s = &d->setup;

    // The pixel box of the target: viewport, target and scissor.
    s32 bx0 = 0, by0 = 0, bx1 = t->width, by1 = t->height;
    if (t->viewport[2] > 0 && t->viewport[3] > 0) {
        bx0 = setup_max(bx0, t->viewport[0]);
        by0 = setup_max(by0, t->viewport[1]);
        bx1 = setup_min(bx1, t->viewport[0] + t->viewport[2]);
        by1 = setup_min(by1, t->viewport[1] + t->viewport[3]);
    }
    d->box[0] = setup_max(bx0, t->scissor[0]);
    d->box[1] = setup_max(by0, t->scissor[1]);
    d->box[2] = setup_min(bx1, t->scissor[2]);
    d->box[3] = setup_min(by1, t->scissor[3]);
    d->target_width = t->width;
    d->target_colour = t->colour;
    d->target_depth = t->depth;
    d->crack_map = gfx_soft_draw_crack_map();

    const bool hud = gfx_soft_hud_flag != 0;
    const bool depth_test = ds.depth_test != 0;
    // Without a record the shader counts as using constant inputs only.
    const u8 alpha_texel = rec != nullptr ? rec->alpha_texel : 0;
    const u8 alpha_const = rec != nullptr ? rec->alpha_const : 1;
    const u8 edge_option = rec != nullptr ? rec->features.option[2] : 0;
    d->hud = hud;
    d->depth_test = depth_test;
    d->fill_rule = ds.fill_rule != 0;
    d->colour_texel = rec != nullptr ? rec->colour_texel : 0;
    d->colour_const = rec != nullptr ? rec->colour_const : 1;
    d->alpha_texel = alpha_texel;
    d->alpha_const = alpha_const;
    d->colour_texel1 = rec != nullptr ? rec->colour_texel1 : 0;
    d->edge_option = edge_option;

    // Texture state. Only ids 1-4095 name entries; any other bound id draws
    // untextured like an entry without texels.
    const TextureArenaEntry* tex_entry = nullptr;
    s->mask_s = -1;
    s->mask_t = -1;
    if (rec != nullptr && (rec->features.tex0_used || rec->features.tex1_used)) {
        const u32 id = gfx_soft_texture_slots.id[0];
        const TextureArenaEntry* e =
            (id >= 1 && id < GFX_SOFT_TEXTURE_IDS) ? &gfx_soft_textures[id] : nullptr;
        // A size of 0 would reach the texel rule's remainder: such an entry
        // draws untextured.
        if (e != nullptr && e->valid && e->width > 0 && e->height > 0) {
            tex_entry = e;
            setup_texture(s, e);
        } else {
            d->untextured = 1;
            d->bound_id = id;
        }
    }
    const bool textured = tex_entry != nullptr;
    d->tex_entry = tex_entry;
    d->textured = textured;
    d->alpha_inverse = textured && rec->alpha_one_minus_texel;

    // Filtering: bilinear, but for HUD triangles as ZUL_HUDTRI says.
    u8 bilinear = 0;
    if (textured) {
        if (!hud) {
            bilinear = 1;
        } else {
            s32 mode = setup_hudtri_mode();
            bilinear = mode == 1 || (mode == 2 && tex_entry->linear);
        }
    }
    s->bilinear = bilinear;

    // Detail texture: a valid one with power-of-two sizes, else none.
    const DetailTextureSelection* dt = &gfx_soft_detail;
    const TextureArenaEntry* detail_entry = nullptr;
    if (dt->id != 0 && dt->id < GFX_SOFT_TEXTURE_IDS) {
        const TextureArenaEntry* e = &gfx_soft_textures[dt->id];
        if (e->valid && setup_pow2(e->width) && setup_pow2(e->height)) {
            detail_entry = e;
            setup_detail(s, dt, e);
        }
    }
    d->detail_entry = detail_entry;
    const u8 second_bilinear = detail_entry != nullptr ? bilinear : (u8)!depth_test;
    s->second_bilinear = second_bilinear;
    s->second_bilinear_copy = second_bilinear;

    // Fog: the triangle decides whether it is on (see the setup).
    d->fog_on = ds.fog_on != 0;
    d->fog_from_z = ds.fog_from_z != 0;
    d->fog_mode = ds.fog_mode;
    d->fog_multiplier = ds.fog_multiplier;
    d->fog_offset = ds.fog_offset;
    s->fog_mode = ds.fog_mode;
    s->fog_colour[0] = (u16)ds.fog_b;
    s->fog_colour[1] = (u16)ds.fog_g;
    s->fog_colour[2] = (u16)ds.fog_r;
    s->fog_colour[3] = 0;

    // Perspective shade (with ZUL_PSHADE) for depth-tested, textured
    // triangles outside HUD drawing.
    if (setup_pshade < 0) setup_pshade = setup_switch_on("ZUL_PSHADE");
    d->shade_perspective = setup_pshade && depth_test && textured && !hud;

    // Depth step limit: 6 with ZUL_NEARW, else 1.
    d->depth_slope_limit = gfx_soft_nearw_enabled() ? 6.0f : 1.0f;
    d->decal = ds.decal != 0;
    if (ds.decal && setup_decaldz < 0) setup_decaldz = setup_switch_on("ZUL_DECALDZ");

    // Alpha stage: with option bit 26 the coverage threshold, the backdrop
    // test and (when everything for it is there) edge-pixel recording.
    const u32 pixels = (u32)t->width * (u32)t->height;
    s->coverage_level = edge_option ? 85 : 8;
    s->edge_flags = edge_option ? 0 : 1;
    const bool edge_record = edge_option && depth_test && ds.edge_mode &&
                             gfx_soft_switches.option[GFX_SOFT_OPT_EDGETINT] &&
                             gfx_soft_frame.edge_marks_size >= pixels;
    s->edge_record = edge_record;
    if (edge_record) {
        s->backdrop = 0;
        s->backdrop_mask = 0;
    } else {
        s->backdrop = gfx_soft_targets.same_size ? (s32)(gfx_soft_frame.clear_colour & 0xFFFFFF) : 0;
        s->backdrop_mask = 0xFFFFFF;
    }
    if (!alpha_texel)
        d->cycle_mode = 2;
    else if (alpha_const || ds.two_cycle)
        d->cycle_mode = 0;
    else
        d->cycle_mode = 1;

    const bool use_alpha = ds.use_alpha != 0;
    s->use_alpha = use_alpha;
    // Blend twice: a blended, depth-tested, textured triangle without depth
    // writes gets its second blend in the setup instead of a second drawing.
    d->blend_twice = use_alpha && depth_test && textured && !ds.depth_write;
    d->depth_write = ds.depth_write != 0;
    s->zskip_step = (gfx_soft_switches.option[GFX_SOFT_OPT_ZSKIP] && depth_test) ? 4 : 0;
    setup_work_draw(d, &d->work);
}

// Fog of a triangle: off for a mode-less triangle whose vertex alphas are
// all 0.
static inline bool setup_fog_on(const SoftSetupDraw* d, const BatchVertex* p0,
                                const BatchVertex* p1, const BatchVertex* p2) {
    return d->fog_on && (d->fog_mode >= 0 || (p0->a | p1->a | p2->a) != 0);
}

// Blend twice: the second blend of a triangle so marked is taken in the
// setup when the state allows it.
static inline bool setup_blend_twice(const SoftSetupDraw* d) {
    return d->blend_twice && gfx_soft_blend_twice;
}

// The steps of the setup after the box test for a work record whose draw
// part (setup_work_draw) holds the draw's: every other field of the work
// record is written, so a record serves one triangle after another. ROWS:
// the triangle goes straight to its row loop, which reads the triangle and
// its SpanSetup alone; the fields only the other routes read (the vertices,
// the area and the per-vertex values) are left as they were. fog_on and
// blend_twice: setup_fog_on's and setup_blend_twice's.
template <bool ROWS = false>
__attribute__((always_inline)) static inline s32
setup_triangle(const SoftSetupDraw* d, const BatchVertex* p0, const BatchVertex* p1,
               const BatchVertex* p2, SoftSetupWork* w, bool fog_on, bool blend_twice) {
    const BatchVertex* v[3] = {p0, p1, p2};
    // Each vertex in two four-lane loads: s, t, the colour bytes and x, then
    // x, y, z, 1/w.
    static_assert(offsetof(BatchVertex, x) == 12 && offsetof(BatchVertex, q) == 24);
    float32x4_t head[3], tail[3];
#pragma GCC unroll 3
    for (int i = 0; i < 3; i++) {
        head[i] = vld1q_f32(&v[i]->s);
        tail[i] = vld1q_f32(&v[i]->x);
    }
    const float x0 = vgetq_lane_f32(tail[0], 0), y0 = vgetq_lane_f32(tail[0], 1);
    const float x1 = vgetq_lane_f32(tail[1], 0), y1 = vgetq_lane_f32(tail[1], 1);
    const float x2 = vgetq_lane_f32(tail[2], 0), y2 = vgetq_lane_f32(tail[2], 1);

    // Area and rejection. A triangle whose coordinates or area are not finite
    // has no edges to walk and is dropped like a degenerate one.
    const float area = (x2 - x0) * (y1 - y0) - (y2 - y0) * (x1 - x0);
    if (area == 0.0f) return -1;
    // v - v is +0 for a finite v and NaN for an infinite or NaN one; the
    // positions are summed in lanes, x and y.
    const float32x2_t xy0 = vget_low_f32(tail[0]), xy1 = vget_low_f32(tail[1]),
                      xy2 = vget_low_f32(tail[2]);
    const float32x2_t finite_xy =
        vadd_f32(vadd_f32(vsub_f32(xy0, xy0), vsub_f32(xy1, xy1)), vsub_f32(xy2, xy2));
    const float finite = (area - area) + vget_lane_f32(vpadd_f32(finite_xy, finite_xy), 0);
    if (!(finite == 0.0f)) return -1;

    // The pixel box: the target's box and the vertices' extent. The
    // conversions saturate, so a vertex far off the target only widens the
    // box up to the target's edge.
    const SetupBox pixel_box = setup_box(d->box, xy0, xy1, xy2);
    const uint32x2_t empty = vcge_s32(pixel_box.low, pixel_box.high);
    if (vget_lane_u32(vpmax_u32(empty, empty), 0) != 0) return -1;
    const s32 bx0 = vget_lane_s32(pixel_box.low, 0);
    // The columns x0, x1 and the rows y0, y1 of the box, each pair stored at once.
    const int32x2x2_t box_xy = vzip_s32(pixel_box.low, pixel_box.high);

    // The vertices, read once: the records written below may not be assumed
    // apart from them. Per vertex the colour goes in lanes as red, green,
    // blue, alpha and the depth plane values as z, 1/w, s, t.
    float vx[3], vy[3];
    float32x4_t colour[3], plane[3];
#pragma GCC unroll 3
    for (int i = 0; i < 3; i++) {
        vx[i] = vgetq_lane_f32(tail[i], 0);
        vy[i] = vgetq_lane_f32(tail[i], 1);
        // The colour bytes r, g, b, a (the low four bytes of the head's
        // high half) as floats, all four at once (exact).
        const uint8x8_t bytes = vreinterpret_u8_f32(vget_high_f32(head[i]));
        colour[i] = vcvtq_f32_u32(vmovl_u16(vget_low_u16(vmovl_u8(bytes))));
        plane[i] = vcombine_f32(vget_high_f32(tail[i]), vget_low_f32(head[i]));
    }
    // The colour bytes as words (red in the low byte, alpha in the high one):
    // the bits where the other two vertices differ from P0.
    static_assert(offsetof(BatchVertex, a) - offsetof(BatchVertex, r) == 3);
    u32 word[3];
#pragma GCC unroll 3
    for (int i = 0; i < 3; i++) memcpy(&word[i], &v[i]->r, 4);
    const u32 differ = (word[0] ^ word[1]) | (word[0] ^ word[2]);
    const bool colours_same = (differ & 0x00FFFFFFu) == 0;

    // The SpanSetup holds the draw state's fields; the triangle's own are
    // written below and by the route.
    SpanSetup* s = &w->setup;
    const bool textured = d->textured != 0;
    if constexpr (!ROWS) {
        w->vertex[0] = p0;
        w->vertex[1] = p1;
        w->vertex[2] = p2;
        w->area = area;
    }
    static_assert(offsetof(SoftSetupWork, y_end) - offsetof(SoftSetupWork, y_min) == 4);
    vst1_s32(&w->y_min, box_xy.val[1]);
    if (d->untextured && setup_untextured_messages < SETUP_UNTEXTURED_MESSAGES) {
        setup_untextured_messages++;
        gfx_log("gfx: untextured draw: tex %u not valid (bound %u/%u, arena %d%%)\n", d->bound_id,
                gfx_soft_texture_slots.id[0], gfx_soft_texture_slots.id[1],
                (int)gfx_soft_arena_percent());
    }

    // With fog from z each vertex's alpha is the fog factor.
    s->fog_on = fog_on;
    if (d->fog_from_z) {
#pragma GCC unroll 3
        for (int i = 0; i < 3; i++) {
            float f = d->fog_offset + d->fog_multiplier * vgetq_lane_f32(plane[i], 0);
            if (f < -16000.0f) f = -16000.0f;
            if (f > 16000.0f) f = 16000.0f;
            colour[i] = vsetq_lane_f32(f, colour[i], 3);
        }
    }

    // Flat: one colour on all three vertices (with fog from z, the alphas
    // are the fog factors).
    bool flat = differ == 0;
    if (d->fog_from_z) {
        const float a0 = vgetq_lane_f32(colour[0], 3);
        flat = colours_same && a0 == vgetq_lane_f32(colour[1], 3) && a0 == vgetq_lane_f32(colour[2], 3);
    }

    // Perspective: texture coordinates (and with ZUL_PSHADE the shade) are
    // interpolated divided by w when all three vertices have 1/w > 0.
    // The three 1/w (P2's twice) compared in lanes: NaN fails as in the
    // scalar compare, a denormal too (flushed, as the program runs).
    const float32x2x2_t zq01 = vzip_f32(vget_low_f32(plane[0]), vget_low_f32(plane[1]));
    const uint32x4_t q_positive = setup_less4(
        vdupq_n_f32(0.0f), vcombine_f32(zq01.val[1], vdup_lane_f32(vget_low_f32(plane[2]), 1)));
    const uint32x2_t q_both = vand_u32(vget_low_u32(q_positive), vget_high_u32(q_positive));
    const bool all_q = vget_lane_u32(vpmin_u32(q_both, q_both), 0) != 0;
    const bool perspective = textured && all_q;
    const bool shade_perspective = d->shade_perspective && !flat && all_q;
    s->perspective = perspective;
    s->shade_perspective = shade_perspective;
#pragma GCC unroll 3
    for (int i = 0; i < 3; i++) {
        const float32x2_t zq = vget_low_f32(plane[i]);
        if (shade_perspective) colour[i] = vmulq_lane_f32(colour[i], zq, 1);
        if (perspective) plane[i] = vcombine_f32(zq, vmul_lane_f32(vget_high_f32(plane[i]), zq, 1));
    }
    if constexpr (!ROWS) {
        // vert_red .. vert_alpha and vert_z .. vert_tq, three vertices each.
        static_assert(offsetof(SoftSetupWork, vert_alpha) - offsetof(SoftSetupWork, vert_red) == 36);
        static_assert(offsetof(SoftSetupWork, vert_tq) - offsetof(SoftSetupWork, vert_z) == 36);
        vst3q_f32(w->vert_red, (float32x4x3_t){{colour[0], colour[1], colour[2]}});
        vst3q_f32(w->vert_z, (float32x4x3_t){{plane[0], plane[1], plane[2]}});
    }

    // The edges in lanes 0 .. 2 (a = P1, P2, P0 and b = P2, P0, P1; lane 3
    // repeats edge 0's inputs): their a's x and y and the y change b - a.
    const float32x2x2_t xy12 = vzip_f32(xy1, xy2);  // x1 x2, y1 y2
    const float32x2x2_t xy01 = vzip_f32(xy0, xy1);  // x0 x1, y0 y1
    const float32x4_t xa = vcombine_f32(xy12.val[0], xy01.val[0]);
    const float32x4_t ya = vcombine_f32(xy12.val[1], xy01.val[1]);
    const float32x4_t dy = vsubq_f32(vextq_f32(ya, ya, 1), ya);

    // Gradients per pixel in x from the barycentric x-gradients g0 = (y2 -
    // y1) / A, g1 = (y0 - y2) / A, g2 = (y1 - y0) / A (the edges' y changes
    // times 1/A, in lanes), each g0 * v0 + g1 * v1 + g2 * v2 in lanes.
    const float k = 1.0f / area;
    const float32x4_t g = vmulq_n_f32(dy, k);
    if constexpr (!ROWS) {
        // Lane 3 (0) lands on vert_x[0], written next.
        static_assert(offsetof(SoftSetupWork, vert_x) - offsetof(SoftSetupWork, weight_dx) == 12);
        w->inv_area = k;
        vst1q_f32(w->weight_dx, g);
#pragma GCC unroll 3
        for (int i = 0; i < 3; i++) {
            w->vert_x[i] = vx[i];
            w->vert_y[i] = vy[i];
        }
    }
    // z, 1/w, s, t turned to 1/w, s, t, z: the SpanSetup's order.
    static_assert(offsetof(SpanSetup, dz_dx) - offsetof(SpanSetup, dq_dx) == 12);
    const float32x2_t g01 = vget_low_f32(g), g22 = vget_high_f32(g);
    const float32x4_t plane_dx = vmlaq_lane_f32(
        vmlaq_lane_f32(vmulq_lane_f32(plane[0], g01, 0), plane[1], g01, 1), plane[2], g22, 0);
    const float dz_dx = vgetq_lane_f32(plane_dx, 0);
    vst1q_f32(&s->dq_dx, vextq_f32(plane_dx, plane_dx, 1));
    float32x4_t colour_dx = vdupq_n_f32(0.0f);
    if (!flat) {
        colour_dx = vmlaq_lane_f32(
            vmlaq_lane_f32(vmulq_lane_f32(colour[0], g01, 0), colour[1], g01, 1), colour[2], g22, 0);
    }
    static_assert(offsetof(SpanSetup, da_dx) - offsetof(SpanSetup, dr_dx) == 12);
    vst1q_f32(&s->dr_dx, colour_dx);
    // The fixed-point steps go blue, green, red, alpha: red and blue swap.
    const int32x4_t colour_fixed = vcvtq_s32_f32(vmulq_n_f32(colour_dx, 65536.0f));
    const uint32x4_t odd_lanes = vreinterpretq_u32_u64(vdupq_n_u64(0xffffffff00000000ull));
    vst1q_s32(s->dcolour_dx_fixed,
              vbslq_s32(odd_lanes, colour_fixed, vextq_s32(colour_fixed, colour_fixed, 2)));

    // Depth step in fixed point, the slope limited to +-limit in lanes (NaN
    // stays NaN and truncates to 0, as in the scalar compares; the negated
    // limit by its sign bit).
    const float32x2_t limit = vld1_dup_f32(&d->depth_slope_limit);
    const float32x2_t least =
        vreinterpret_f32_u32(veor_u32(vreinterpret_u32_f32(limit), vdup_n_u32(0x80000000u)));
    const float32x2_t dz = vmax_f32(vmin_f32(vget_low_f32(plane_dx), limit), least);
    s->dz_dx_fixed = vget_lane_s32(vcvt_s32_f32(vmul_n_f32(dz, (float)GFX_SOFT_DEPTH_ONE)), 0);

    // Decal tolerance.
    s32 decal_mode = 0;
    if (d->decal) {
        if (!setup_decaldz) {
            decal_mode = 4;
        } else {
            // The z lanes: the perspective step left them as they were.
            const float z0 = vgetq_lane_f32(plane[0], 0), z1 = vgetq_lane_f32(plane[1], 0),
                        z2 = vgetq_lane_f32(plane[2], 0);
            const float dz_dy = ((x2 - x0) * z1 + (x1 - x2) * z0 + (x0 - x1) * z2) / area;
            decal_mode = setup_decal_tolerance((fabsf(dz_dx) + fabsf(dz_dy)) * 262140.0f);
        }
    }
    s->decal_mode = decal_mode;

    // The frame's edge list follows the target whose pixels get recorded. The
    // half-resolution layer's water walker records none, so a draw into the
    // layer leaves the list with the scene it belongs to.
    if (s->edge_record && !gfx_soft_hfx_drawing) gfx_soft_edge_list_use(d->target_colour);
    s->cycle_mode = fog_on && d->fog_mode >= 0 ? 3 : d->cycle_mode;
    s->depth_write = blend_twice ? 0 : d->depth_write;
    s->fog_blend = blend_twice ? 1 : 0;
    if constexpr (!ROWS) w->blend_twice_taken = blend_twice;

    // The float-edge record. Edge i runs from vertex a to vertex b; its plane
    // coefficients carry the opposite vertex's attributes over |A|. The
    // edges go in lanes 0 .. 2 (a = P1, P2, P0 and b = P2, P0, P1; lane 3
    // repeats edge 0's inputs).
    SoftTriangle* tri = &w->tri;
    const float sign = area > 0.0f ? 1.0f : -1.0f;
    const float xr = (float)bx0 + 0.5f;
    const float abs_area = fabsf(area);
    const float32x4_t step = vmulq_n_f32(dy, sign);
    // c, b, y0 of each edge; lane 3 lands on sign and edge_step, stored next.
    static_assert(offsetof(SoftTriangle, sign) - offsetof(SoftTriangle, edge0) == 36);
    static_assert(offsetof(SoftTriangle, edge_step) - offsetof(SoftTriangle, sign) == 4);
    vst3q_f32(tri->edge0, (float32x4x3_t){{vmulq_f32(vsubq_f32(vdupq_n_f32(xr), xa), dy),
                                           vsubq_f32(vextq_f32(xa, xa, 1), xa), ya}});
    vst1q_f32(&tri->sign, vextq_f32(vdupq_n_f32(sign), step, 3));
    // 0: step > 0, 1: step < 0, 2: +-0 (never NaN: the coordinates are
    // finite), from the float's bits. Lane 3 lands on flat and perspective,
    // written below.
    static_assert(offsetof(SoftTriangle, flat) - offsetof(SoftTriangle, fill_mode) == 12);
    const uint32x4_t step_bits = vreinterpretq_u32_f32(step);
    const uint32x4_t step_zero = vceqq_u32(vshlq_n_u32(step_bits, 1), vdupq_n_u32(0));
    vst1q_s32(tri->fill_mode, vreinterpretq_s32_u32(
                                  vbslq_u32(step_zero, vdupq_n_u32(2), vshrq_n_u32(step_bits, 31))));
    float* colour_k[3] = {tri->colour_k0, tri->colour_k1, tri->colour_k2};
    float* tex_k[3] = {tri->tex_k0, tri->tex_k1, tri->tex_k2};
#pragma GCC unroll 3
    for (int i = 0; i < 3; i++) {
        // The plane values over |A|, each set of four stored at once.
        const SetupOverArea k = i == 2 ? setup_over_area_high(colour[i], plane[i], abs_area)
                                       : setup_over_area(colour[i], plane[i], abs_area);
        vst1q_f32(colour_k[i], k.colour);
        vst1q_f32(tex_k[i], k.tex);
    }
    // P0's colour as blue, green, red, alpha: red and blue swap.
    const uint32x4_t odd = vreinterpretq_u32_u64(vdupq_n_u64(0xffffffff00000000ull));
    vst1q_f32(tri->flat_colour, vbslq_f32(odd, colour[0], vextq_f32(colour[0], colour[0], 2)));
    static_assert(offsetof(SoftTriangle, x_end) - offsetof(SoftTriangle, x_min) == 4);
    vst1_s32(&tri->x_min, box_xy.val[0]);
    tri->flat = flat;
    tri->perspective = perspective;
    tri->coverage = nullptr;
    return 0;
}

s32 gfx_soft_setup_prepare_drawn(const SoftSetupDraw* d, const BatchVertex* p0,
                                 const BatchVertex* p1, const BatchVertex* p2, SoftSetupWork* w) {
    setup_work_draw(d, w);
    return setup_triangle(d, p0, p1, p2, w, setup_fog_on(d, p0, p1, p2), setup_blend_twice(d));
}

s32 gfx_soft_setup_prepare(const BatchVertex* p0, const BatchVertex* p1, const BatchVertex* p2,
                           SoftSetupWork* w) {
    SoftSetupDraw d;
    gfx_soft_setup_draw(&d);
    return gfx_soft_setup_prepare_drawn(&d, p0, p1, p2, w);
}

void gfx_soft_setup_fill_fixed(const SoftSetupWork* w, u8 use_pipeline, SoftFixedTriangle* out) {
    const SpanSetup* s = &w->setup;
    const SoftTriangle* tri = &w->tri;
    const SoftDrawState* ds = &gfx_soft_draw_state;
    // Every field is written below; the bytes between them (after
    // depth_test, in the fill edges and after alpha_inverse) are cleared as
    // the words that hold them are.
    // Three floats a field (per vertex or per edge), copied whole.
    memcpy(out->vert_alpha, w->vert_alpha, sizeof out->vert_alpha);
    memcpy(out->vert_blue, w->vert_blue, sizeof out->vert_blue);
    memcpy(out->vert_red, w->vert_red, sizeof out->vert_red);
    memcpy(out->vert_green, w->vert_green, sizeof out->vert_green);
    static_assert(offsetof(SoftFixedTriangle, edge2) - offsetof(SoftFixedTriangle, edge0) == 24);
    static_assert(offsetof(SoftTriangle, edge2) - offsetof(SoftTriangle, edge0) == 24);
    vst1q_f32(out->edge0, vld1q_f32(tri->edge0));
    vst1q_f32(out->edge0 + 4, vld1q_f32(tri->edge0 + 4));
    out->edge2[2] = tri->edge2[2];
    memcpy(out->weight_dx, w->weight_dx, sizeof out->weight_dx);
    // vert_z .. vert_tq lie in the same order in both records.
    static_assert(offsetof(SoftFixedTriangle, vert_tq) - offsetof(SoftFixedTriangle, vert_z) == 36);
    static_assert(offsetof(SoftSetupWork, vert_tq) - offsetof(SoftSetupWork, vert_z) == 36);
    vst1q_f32(&out->vert_z[0], vld1q_f32(&w->vert_z[0]));
    vst1q_f32(&out->vert_z[0] + 4, vld1q_f32(&w->vert_z[0] + 4));
    vst1q_f32(&out->vert_z[0] + 8, vld1q_f32(&w->vert_z[0] + 8));
    // dr .. da turned round: alpha, blue, green, red.
    static_assert(offsetof(SpanSetup, da_dx) - offsetof(SpanSetup, dr_dx) == 12);
    const float32x4_t colour_dx = vrev64q_f32(vld1q_f32(&s->dr_dx));
    vst1q_f32(out->colour_dx, vextq_f32(colour_dx, colour_dx, 2));
    out->inv_area = w->inv_area;
    out->dq_dx = s->dq_dx;
    out->dsq_dx = s->dsq_dx;
    out->dtq_dx = s->dtq_dx;
    out->dz_dx = s->dz_dx;
    out->colour_dx_fixed[0] = s->dcolour_dx_fixed[3];
    out->colour_dx_fixed[1] = s->dcolour_dx_fixed[0];
    out->colour_dx_fixed[2] = s->dcolour_dx_fixed[1];
    out->colour_dx_fixed[3] = s->dcolour_dx_fixed[2];
    out->dz_dx_fixed = s->dz_dx_fixed;
    out->coverage_level = s->coverage_level;
    out->edge_flags = s->edge_flags;
    out->fog_mode = s->fog_mode;
    out->fog_rgb[0] = s->fog_colour[0];
    out->fog_rgb[1] = s->fog_colour[1];
    out->fog_rgb[2] = s->fog_colour[2];
    // Flat colour bytes of P0.
    out->flat_argb[0] = setup_colour_byte(w->vert_alpha[0]);
    out->flat_argb[1] = setup_colour_byte(w->vert_blue[0]);
    out->flat_argb[2] = setup_colour_byte(w->vert_green[0]);
    out->flat_argb[3] = setup_colour_byte(w->vert_red[0]);
    out->lerp_colour[0] = ds->shade_lerp_b;
    out->lerp_colour[1] = ds->shade_lerp_g;
    out->lerp_colour[2] = ds->shade_lerp_r;
    out->x_end = tri->x_end;
    out->x_min = tri->x_min;
    out->tex_height = s->tex_height;
    out->tex_width = s->tex_width;
    // clamp_s .. mask_t in the same order in both records.
    static_assert(offsetof(SpanSetup, mask_t) - offsetof(SpanSetup, clamp_s) == 12);
    static_assert(offsetof(SoftFixedTriangle, mask_t) - offsetof(SoftFixedTriangle, clamp_s) == 12);
    vst1q_s32(&out->clamp_s, vld1q_s32(&s->clamp_s));
    out->decal_mode = s->decal_mode;
    out->backdrop = s->backdrop;
    out->backdrop_mask = s->backdrop_mask;

    // depth_test is the first byte of its word, the other three padding.
    static_assert(offsetof(SoftFixedTriangle, depth_test) % 4 == 0);
    static_assert(offsetof(SoftFixedTriangle, tex_entry) - offsetof(SoftFixedTriangle, depth_test) == 4);
    const u32 depth_test_word = w->depth_test;
    memcpy(&out->depth_test, &depth_test_word, 4);
    out->alpha_modulate = w->alpha_const || ds->two_cycle;
    out->alpha_from_texel = w->alpha_texel;
    out->modulate_fast = ds->combiner_hint == 0 && !w->colour_texel1;
    out->use_pipeline = use_pipeline;
    out->second_bilinear = s->second_bilinear;
    out->depth_write = s->depth_write;
    out->edge_record = s->edge_record;
    out->flat = tri->flat;
    out->fog_on = s->fog_on;
    out->fill_rule = w->fill_rule;
    out->perspective = s->perspective;
    out->shade_perspective = s->shade_perspective;
    out->colour_combine = w->colour_const || ds->two_cycle;
    out->texel_colour = w->colour_texel;
    out->alpha_as_colour = w->colour_texel1;
    out->texels16 = s->texels16;
    out->colour_add = ds->combiner_hint != 0;
    out->lerp_to_shade = ds->shade_lerp_on && !ds->texel_lerp_on;
    out->lerp_to_constant = ds->texel_lerp_on != 0;
    out->bilinear = s->bilinear;

    out->tex_entry = w->tex_entry;
    out->texels = s->texels;
    out->colour = tri->colour;
    out->depth = tri->depth;
    out->coverage = nullptr;
    setup_copy(&out->setup_copy, s);

    // Fill-rule edges, each stored from its upper vertex (ties: the smaller
    // x), so dy >= 0; the direction turns when the edge was reversed. The
    // edges go in lanes 0 .. 2: their from vertices P1, P2, P0 (and P1 again
    // in lane 3) and, turned by one lane, their to vertices P2, P0, P1.
    static_assert(offsetof(SoftSetupWork, vert_y) - offsetof(SoftSetupWork, vert_x) == 12);
    static_assert(offsetof(SoftSetupWork, vert_red) - offsetof(SoftSetupWork, vert_y) == 12);
    const float32x4_t xs = vld1q_f32(&w->vert_x[0]), ys = vld1q_f32(&w->vert_y[0]);
    const float32x4_t x_from =
        vcombine_f32(vext_f32(vget_low_f32(xs), vget_high_f32(xs), 1), vget_low_f32(xs));
    const float32x4_t y_from =
        vcombine_f32(vext_f32(vget_low_f32(ys), vget_high_f32(ys), 1), vget_low_f32(ys));
    const float32x4_t x_to = vextq_f32(x_from, x_from, 1), y_to = vextq_f32(y_from, y_from, 1);
    const uint32x4_t reverse = vorrq_u32(
        setup_less4(y_to, y_from), vandq_u32(setup_equal4(y_to, y_from), setup_less4(x_to, x_from)));
    float32x4x4_t edge;
    edge.val[0] = vbslq_f32(reverse, x_to, x_from);
    edge.val[1] = vbslq_f32(reverse, y_to, y_from);
    edge.val[2] = vbslq_f32(reverse, vsubq_f32(x_from, x_to), vsubq_f32(x_to, x_from));
    edge.val[3] = vbslq_f32(reverse, vsubq_f32(y_from, y_to), vsubq_f32(y_to, y_from));
    const float32x4_t sign = vld1q_dup_f32(&tri->sign);
    float32x4x2_t tail;
    tail.val[0] = vreinterpretq_f32_u32(
        veorq_u32(vreinterpretq_u32_f32(sign), vandq_u32(reverse, vdupq_n_u32(0x80000000u))));
    // top_left and its reserved bytes as one word: 1 or 0.
    const float32x4_t zero = vdupq_n_f32(0.0f);
    const uint32x4_t top_left = vorrq_u32(
        setup_less4(vmulq_f32(tail.val[0], edge.val[3]), zero),
        vandq_u32(setup_equal4(edge.val[3], zero), setup_less4(vmulq_f32(tail.val[0], edge.val[2]), zero)));
    tail.val[1] = vreinterpretq_f32_u32(vshrq_n_u32(top_left, 31));
    static_assert(offsetof(SoftFillEdge, direction) == 16 && offsetof(SoftFillEdge, top_left) == 20);
    float* e = &out->fill_edges[0].start_x;
    vst4q_lane_f32(e, edge, 0);
    vst2q_lane_f32(e + 4, tail, 0);
    vst4q_lane_f32(e + 6, edge, 1);
    vst2q_lane_f32(e + 10, tail, 1);
    vst4q_lane_f32(e + 12, edge, 2);
    vst2q_lane_f32(e + 16, tail, 2);
    // use_alpha .. alpha_inverse and one byte of padding as one word.
    static_assert(offsetof(SoftFixedTriangle, use_alpha) % 4 == 0);
    static_assert(offsetof(SoftFixedTriangle, detail_copy) - offsetof(SoftFixedTriangle, use_alpha) == 4);
    const u32 flags = (u32)s->use_alpha | (u32)w->hud << 8 | (u32)w->alpha_inverse << 16;
    memcpy(&out->use_alpha, &flags, 4);
    setup_copy(&out->detail_copy, &gfx_soft_detail);
    if (w->detail_entry != nullptr) {
        setup_copy(&out->second_entry_copy, w->detail_entry);
        out->second_entry = &out->second_entry_copy;
    } else {
        setup_clear(&out->second_entry_copy);
        out->second_entry = nullptr;
    }
}

u64 gfx_soft_fragments = 0;

// Counts a triangle's pixels drawn at once (drawn, or nothing for -1) in
// the record's fragments: drawn and with all bits of its sign cleared.
static inline void setup_count_fragments(SoftSetupDraw* d, s32 drawn) {
    d->fragments += (u32)drawn & ~(u32)(drawn >> 31);
}

// The kept choice of the draw-state record's own triangle when its whole
// route is its walker (what gfx_soft_route_triangle does then): the batch
// is quiet, the record holds the triangle's kept choice already and it
// cannot be half-resolution water (no fog by a mode). Null for any other:
// its route decides. Worked out before the set-up from the choice's inputs
// (the triangle's fog and blend-twice mark).
static inline const SoftChoiceKept* setup_walker_only(const SoftSetupDraw* d, bool fog_on,
                                                      bool blend_twice) {
    if (!d->route_quiet || (fog_on && d->fog_mode >= 0)) return nullptr;
    const SoftChoiceKept* k = &d->choice[(fog_on ? 1 : 0) | (blend_twice ? 2 : 0)];
    return d->work_choice == k ? k : nullptr;
}

s32 gfx_soft_setup_triangle_drawn(SoftSetupDraw* d, const BatchVertex* p0, const BatchVertex* p1,
                                  const BatchVertex* p2) {
    SoftSetupWork* w = &d->work;
    const bool fog_on = setup_fog_on(d, p0, p1, p2);
    const bool blend_twice = setup_blend_twice(d);
    const SoftChoiceKept* k = setup_walker_only(d, fog_on, blend_twice);
    s32 drawn;
    if (k != nullptr && k->row_walker) {
        if (setup_triangle<true>(d, p0, p1, p2, w, fog_on, blend_twice) < 0) {
            gfx_soft_blend_twice_taken = 0;
            return -1;
        }
        gfx_soft_blend_twice_taken = blend_twice;
        w->tri.coverage = d->crack_map;
        drawn = k->rows(&w->tri, w->y_min, w->y_end);
    } else {
        if (setup_triangle(d, p0, p1, p2, w, fog_on, blend_twice) < 0) {
            gfx_soft_blend_twice_taken = 0;
            return -1;
        }
        gfx_soft_blend_twice_taken = blend_twice;
        if (k != nullptr) {
            w->tri.coverage = d->crack_map;
            drawn = gfx_soft_route_band(w, k->may);
        } else {
            drawn = gfx_soft_route_triangle(w, d);
        }
    }
    setup_count_fragments(d, drawn);
    return drawn;
}

s32 gfx_soft_setup_triangle_row(SoftSetupDraw* d, const BatchVertex* p0, const BatchVertex* p1,
                                const BatchVertex* p2) {
    // Without fog or blend-twice mark.
    SoftSetupWork* w = &d->work;
    if (setup_triangle<true>(d, p0, p1, p2, w, false, false) < 0) {
        gfx_soft_blend_twice_taken = 0;
        return -1;
    }
    gfx_soft_blend_twice_taken = 0;
    w->tri.coverage = d->crack_map;
    const s32 drawn = d->row_choice->rows(&w->tri, w->y_min, w->y_end);
    setup_count_fragments(d, drawn);
    return drawn;
}

s32 gfx_soft_setup_triangle(const BatchVertex* p0, const BatchVertex* p1, const BatchVertex* p2) {
    SoftSetupDraw d;
    gfx_soft_setup_draw(&d);
    const s32 drawn = gfx_soft_setup_triangle_drawn(&d, p0, p1, p2);
    gfx_soft_fragments += d.fragments;
    return drawn;
}
