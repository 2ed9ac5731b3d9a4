// The lean pipeline (the lean kind byte): texture times shade for the
// opaque-lean and water-lean draws. The setup guarantees wrap addressing with
// power-of-two sizes for both textures, 32-bit texels wherever a second
// texture or a blend is involved, and fog with every blend.
//
// Per pixel, in this order: the depth test (z16 <= stored, plus depth_bias in
// the general opaque loops); the first texture's bilinear texel; with a second
// texture, its texel at the shifted, offset and wrapped position and the
// per-lane mix (T1 * W1 + T2 * W2 + 128) >> 8; X = div255(T * S); the fog
// step X = div255((255 - a) * X + a * fog) with a the shade's alpha; for the
// blended loops B = div255(f * X + (255 - f) * D) with f = const_alpha, once or
// twice; the write with byte 3 forced to 0xff; then the depth (always in the
// fast-depth loops, by depth_write in the general ones, never when blended)
// and the overdraw-map byte in the loops that mark it.
//
// 22 loops, chosen once per span (or once per triangle by the fused row
// loop): textures (one or two), texel width, fog, and the colour-and-depth
// mode below; the overdraw-map marking is chosen per span.
#include "gfx/soft/soft_pipe_lean.h"

#include "gfx/soft/soft_pipe_lean_frame.h"

OverdrawMap gfx_soft_overdraw_map = {0, nullptr, nullptr, 0};

namespace {

// How a loop writes colour, depth and map.
enum : int {
    MODE_BLEND_ONCE = 0,   // blended over the colour buffer, depth never stored
    MODE_BLEND_TWICE = 1,  // the same blend applied a second time
    MODE_FAST_MAP = 2,     // written, depth always stored, map byte set
    MODE_FAST = 3,         // written, depth always stored
    MODE_GENERAL = 4,      // written, test with depth_bias, depth by depth_write
};

template <bool TWO, int FORM, bool FOG, int MODE>
struct LeanOp {
    LeanTexture tex;
    LeanWrapLanes wrap;   // the wrap form's addressing in lanes, for pairs
    LeanSecond second;
    uint8x8_t fog;
    uint8x8_t factor;     // const_alpha in every lane
    s32 bias;
    u8 depth_write;
    const u32* map_target;
    u8* map_bytes;

    inline uint8x8_t texel(const LeanPixel& p) const {
        const uint8x8_t t1 = lean_bilinear<FORM>(tex, p);
        if constexpr (!TWO) return t1;
        else return lean_second_mix(second, t1, p);
    }

    inline void operator()(u32* colour, u16* depth, const LeanPixel& p) const {
        single<true>(colour, depth, p);
    }

    // The pixel; TEST false leaves out the depth test (known to pass).
    template <bool TEST>
    __attribute__((always_inline)) inline void single(u32* colour, u16* depth,
                                                      const LeanPixel& p) const {
        const s32 z16 = lean_depth16(p.z24());
        if constexpr (TEST) {
            const s32 stored = *depth;
            if constexpr (MODE == MODE_GENERAL) {
                if ((s32)((u32)stored + (u32)bias) < z16) return;
            } else {
                if (stored < z16) return;
            }
        }
        const uint8x8_t sh = lean_shade(p.shade);
        uint8x8_t x = lean_div255(vmull_u8(texel(p), sh));
        if constexpr (FOG) x = lean_mix255(fog, x, vdup_lane_u8(sh, 3));
        if constexpr (MODE == MODE_BLEND_ONCE || MODE == MODE_BLEND_TWICE) {
            uint8x8_t b = lean_mix255(x, lean_word(*colour), factor);
            if constexpr (MODE == MODE_BLEND_TWICE) b = lean_mix255(x, b, factor);
            lean_store(colour, b);
        } else {
            lean_store(colour, x);
            if constexpr (MODE == MODE_GENERAL) {
                if (depth_write) *depth = (u16)z16;
            } else {
                *depth = (u16)z16;
            }
            if constexpr (MODE == MODE_FAST_MAP) map_bytes[colour - map_target] = 1;
        }
    }

    // The opaque one-texture loops also go two neighbouring pixels at a time
    // (both passing the depth test) on the pair's byte lanes.
    static constexpr bool pairs = !TWO && (MODE == MODE_FAST || MODE == MODE_GENERAL);
    inline s32 depth_bias() const { return MODE == MODE_GENERAL ? bias : 0; }
    // The fast modes are chosen only for draws without a depth bias.
    static constexpr bool no_depth_bias = MODE != MODE_GENERAL;
    inline bool pairs_fit() const { return true; }

    // The general mode's pair step in two forms, with and without the depth
    // write (form 1 writes).
    static constexpr int pair_variants = MODE == MODE_GENERAL ? 2 : 1;
    inline int pair_flags() const { return depth_write != 0 ? 1 : 0; }
    static constexpr bool pair_inside = FORM == LEAN_WRAP32;
    static constexpr bool pair_lanes = true;

    template <int F>
    __attribute__((always_inline)) inline void pair(u32* colour, u16* depth,
                                                    const LeanPair& q) const {
        pair<F>(colour, depth, q, wrap);
    }
    template <int F>
    __attribute__((always_inline)) inline void pair(u32* colour, u16* depth, const LeanPair& q,
                                                    const LeanWrapLanes& w) const {
        const uint8x8_t sh = lean_shade_pair_narrowed(q);
        uint8x8_t x = lean_div255(
            vmull_u8(lean_bilinear_pair<FORM, (F & LEAN_PAIR_INSIDE) != 0, true>(tex, w, q.uv), sh));
        if constexpr (FOG) x = lean_mix255(fog, x, lean_pair_alpha(sh));
        constexpr bool write_depth = MODE == MODE_FAST || (F & 1) != 0;
        if constexpr ((F & LEAN_PAIR_FIRST) != 0) {
            lean_store(colour, x);
            if constexpr (write_depth) vst1_lane_u16(depth, vqshrun_n_s32(q.z24x4, 8), 0);
        } else if constexpr ((F & LEAN_PAIR_SECOND) != 0) {
            lean_store_second(colour + 1, x);
            if constexpr (write_depth) vst1_lane_u16(depth + 1, vqshrun_n_s32(q.z24x4, 8), 1);
        } else {
            lean_store_pair(colour, x);
            if constexpr (write_depth) lean_store_depth_pair(depth, q.z24x4);
        }
    }
};

// The pixel of a draw, built once a triangle: only the fields its mode's
// steps read are filled. The wrap forms' taps read the texels, the width,
// the masks and the row wrap of the texture (not its height, clamps or the
// general form's bound); the fog colour serves the fogged loops, the factor
// the blended ones, the bias and the depth write the general mode, the map
// the map-marking one.
template <bool TWO, int FORM, bool FOG, int MODE>
LeanOp<TWO, FORM, FOG, MODE> lean_op(const SpanSetup* s) {
    static_assert(FORM == LEAN_WRAP32 || FORM == LEAN_WRAP16);
    LeanOp<TWO, FORM, FOG, MODE> op;
    op.tex.texels = s->texels;
    op.tex.width = s->tex_width;
    op.tex.height = 0;
    op.tex.clamp_s = 0;
    op.tex.clamp_t = 0;
    op.tex.mask_s = s->mask_s;
    op.tex.mask_t = s->mask_t;
    op.tex.fast_bound = 0;
    op.tex.row_mask = s->mask_t * s->tex_width;
    if constexpr (FORM == LEAN_WRAP32) op.wrap = lean_wrap_lanes(op.tex);
    if constexpr (TWO) op.second = lean_second(s);
    if constexpr (FOG) {
        const uint16x4_t fog = vld1_u16(s->fog_colour);
        op.fog = vmovn_u16(vcombine_u16(fog, fog));
    }
    if constexpr (MODE == MODE_BLEND_ONCE || MODE == MODE_BLEND_TWICE)
        op.factor = vdup_n_u8((u8)s->fog_mode);
    if constexpr (MODE == MODE_GENERAL) {
        op.bias = s->decal_mode;
        op.depth_write = s->depth_write;
    }
    if constexpr (MODE == MODE_FAST_MAP) {
        op.map_target = gfx_soft_overdraw_map.target;
        op.map_bytes = gfx_soft_overdraw_map.bytes;
    }
    return op;
}

// The colour target's map applies when it is active and the span lies inside
// the pixels it covers; a span of any other target marks nothing.
bool lean_map_covers(const u32* colour, s32 n) {
    const OverdrawMap& m = gfx_soft_overdraw_map;
    if (!m.active || m.bytes == nullptr) return false;
    // Below the target the unsigned offset wraps far beyond any capacity.
    const uintptr_t first = ((uintptr_t)colour - (uintptr_t)m.target) / sizeof(u32);
    return first <= m.capacity && (uintptr_t)n <= m.capacity - first;
}

constexpr int LEAN_USES = LEAN_USES_DEPTH | LEAN_USES_SHADE;

// One path: its span loop and its fused row loop. The fast-depth path marks
// the overdraw map in the spans that the map covers, decided per span.
template <bool TWO, int FORM, bool FOG, int MODE>
struct LeanPath {
    static void span(const SpanSetup* s, u32* colour, u16* depth, s32 n, float z, float red,
                     float green, float blue, float alpha, float sq, float tq, float q,
                     float iq) {
        if constexpr (MODE == MODE_FAST) {
            if (lean_map_covers(colour, n)) {
                const auto op = lean_op<TWO, FORM, FOG, MODE_FAST_MAP>(s);
                lean_walk<LEAN_USES>(s, colour, depth, n, z, red, green, blue, alpha, sq, tq, q,
                                     iq, op);
                return;
            }
        }
        const auto op = lean_op<TWO, FORM, FOG, MODE>(s);
        lean_walk<LEAN_USES>(s, colour, depth, n, z, red, green, blue, alpha, sq, tq, q, iq, op);
    }

    static s32 rows(const SoftTriangle* tri, s32 first_row, s32 end_row) {
        const SpanSetup* s = tri->setup;
        const auto op = lean_op<TWO, FORM, FOG, MODE>(s);
        if constexpr (MODE != MODE_FAST) {
            return lean_rows<LEAN_USES>(tri, first_row, end_row, op);
        } else {
            // Without an active map no span marks it: its loop is not built.
            const OverdrawMap& m = gfx_soft_overdraw_map;
            if (!m.active || m.bytes == nullptr)
                return lean_rows<LEAN_USES>(tri, first_row, end_row, op);
            const auto map_op = lean_op<TWO, FORM, FOG, MODE_FAST_MAP>(s);
            return lean_rows<LEAN_USES>(
                tri, first_row, end_row, op,
                [](u32* colour, s32 n) { return lean_map_covers(colour, n); }, map_op);
        }
    }
};

template <bool TWO, int FORM, bool FOG, int MODE>
constexpr LeanLoop lean_path = {LeanPath<TWO, FORM, FOG, MODE>::span,
                                LeanPath<TWO, FORM, FOG, MODE>::rows};

template <bool TWO, int FORM, int MODE>
constexpr LeanLoop lean_fog_pair[2] = {lean_path<TWO, FORM, false, MODE>,
                                       lean_path<TWO, FORM, true, MODE>};

// Opaque modes of one texture: 16-bit and 32-bit texels, without and with fog.
template <int MODE>
constexpr const LeanLoop* lean_one_opaque[2] = {lean_fog_pair<false, LEAN_WRAP32, MODE>,
                                                lean_fog_pair<false, LEAN_WRAP16, MODE>};

__attribute__((always_inline)) inline const LeanLoop& lean_choose(const SpanSetup* s) {
    const bool fog = s->fog_on != 0;
    const bool twice = s->fog_blend != 0;
    const bool fast = gfx_soft_switches.option[GFX_SOFT_OPT_LEANZ] != 0 && s->decal_mode == 0 &&
                      (s->depth_write & 1) != 0;
    if (s->detail_on) {
        if (s->use_alpha)
            return twice ? lean_path<true, LEAN_WRAP32, true, MODE_BLEND_TWICE>
                         : lean_path<true, LEAN_WRAP32, true, MODE_BLEND_ONCE>;
        if (fast) return lean_fog_pair<true, LEAN_WRAP32, MODE_FAST>[fog];
        return lean_fog_pair<true, LEAN_WRAP32, MODE_GENERAL>[fog];
    }
    if (s->use_alpha)
        return twice ? lean_path<false, LEAN_WRAP32, true, MODE_BLEND_TWICE>
                     : lean_path<false, LEAN_WRAP32, true, MODE_BLEND_ONCE>;
    const int narrow = s->texels16 ? 1 : 0;
    if (fast) return lean_one_opaque<MODE_FAST>[narrow][fog];
    return lean_one_opaque<MODE_GENERAL>[narrow][fog];
}

}  // namespace

void gfx_soft_span_lean(const SpanSetup* s, u32* colour, u16* depth, s32 n, float z, float red,
                        float green, float blue, float alpha, float sq, float tq, float q,
                        float iq) {
    if (n <= 0) return;
    lean_choose(s).span(s, colour, depth, n, z, red, green, blue, alpha, sq, tq, q, iq);
}

s32 gfx_soft_draw_batch_lean(const SoftTriangle* tri, s32 first_row, s32 end_row) {
    if (first_row >= end_row) return 0;
    return lean_choose(tri->setup).rows(tri, first_row, end_row);
}

SoftRowsFunction gfx_soft_lean_rows_for(const SpanSetup* s) { return lean_choose(s).rows; }
