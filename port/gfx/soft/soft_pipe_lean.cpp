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
// 22 loops, chosen once per span: textures (one or two), texel width, fog,
// and the colour-and-depth mode below.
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

// The second texture: 32-bit texels, wrapped by its masks, reached from the
// first texture's position by shifts, an offset and the 16.16 wrap limits.
struct LeanSecond {
    LeanTexture tex;
    s32 shl_s, shr_s, shl_t, shr_t;
    u32 limit_s, limit_t;
    u32 offset_s, offset_t;
    uint16x8_t weight1;   // first texture's lane weights, twice
    uint16x8_t weight2;
};

template <bool TWO, int FORM, bool FOG, int MODE>
struct LeanOp {
    LeanTexture tex;
    LeanSecond second;
    uint8x8_t fog;
    uint8x8_t factor;     // const_alpha in every lane
    s32 bias;
    u8 depth_write;
    const u32* map_target;
    u8* map_bytes;

    inline uint8x8_t texel(const LeanPixel& p) const {
        const uint8x8_t t1 = lean_bilinear<FORM>(tex, p);
        if constexpr (!TWO) {
            return t1;
        } else {
            // The second texture maps the unbiased position, in wrapping
            // 32-bit arithmetic (negative positions shift as such).
            const LeanSecond& k = second;
            const s32 s = (s32)((u32)p.u() + 0x8000u);
            const s32 t = (s32)((u32)p.v() + 0x8000u);
            const u32 s2 = (k.offset_s + ((u32)(s >> k.shr_s) << k.shl_s)) & k.limit_s;
            const u32 t2 = (k.offset_t + ((u32)(t >> k.shr_t) << k.shl_t)) & k.limit_t;
            const uint8x8_t t2x = lean_bilinear<LEAN_WRAP32>(k.tex, (s32)(s2 - 0x8000u),
                                                             (s32)(t2 - 0x8000u));
            const uint16x8_t sum =
                vmlaq_u16(vmulq_u16(vmovl_u8(t1), k.weight1), vmovl_u8(t2x), k.weight2);
            return vrshrn_n_u16(sum, 8);
        }
    }

    inline void operator()(u32* colour, u16* depth, const LeanPixel& p) const {
        const s32 z16 = lean_depth16(p.z24());
        const s32 stored = *depth;
        if constexpr (MODE == MODE_GENERAL) {
            if ((s32)((u32)stored + (u32)bias) < z16) return;
        } else {
            if (stored < z16) return;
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
};

template <bool TWO, int FORM, bool FOG, int MODE>
void lean_span(const SpanSetup* s, u32* colour, u16* depth, s32 n, float z, float red,
               float green, float blue, float alpha, float sq, float tq, float q, float iq) {
    LeanOp<TWO, FORM, FOG, MODE> op;
    op.tex = lean_texture(s);
    if constexpr (TWO) {
        LeanSecond& k = op.second;
        k.tex = {s->detail_texels, s->detail_width, 0, 0, 0, s->detail_mask_s, s->detail_mask_t, 0,
                 s->detail_mask_t * s->detail_width};
        k.shl_s = s->detail_shift[0];
        k.shr_s = s->detail_shift[1];
        k.shl_t = s->detail_shift[2];
        k.shr_t = s->detail_shift[3];
        k.limit_s = (u32)s->detail_limit[0];
        k.limit_t = (u32)s->detail_limit[1];
        k.offset_s = (u32)s->detail_offset[0];
        k.offset_t = (u32)s->detail_offset[1];
        const uint16x4_t w1 = vld1_u16(s->detail_factor_inv);
        const uint16x4_t w2 = vld1_u16(s->detail_factor);
        k.weight1 = vcombine_u16(w1, w1);
        k.weight2 = vcombine_u16(w2, w2);
    }
    const uint16x4_t fog = vld1_u16(s->fog_colour);
    op.fog = vmovn_u16(vcombine_u16(fog, fog));
    op.factor = vdup_n_u8((u8)s->fog_mode);
    op.bias = s->decal_mode;
    op.depth_write = s->depth_write;
    op.map_target = gfx_soft_overdraw_map.target;
    op.map_bytes = gfx_soft_overdraw_map.bytes;
    lean_walk<LEAN_USES_DEPTH | LEAN_USES_SHADE>(s, colour, depth, n, z, red, green, blue, alpha,
                                                 sq, tq, q, iq, op);
}

template <bool TWO, int FORM, int MODE>
constexpr SpanFunction lean_fog_pair[2] = {lean_span<TWO, FORM, false, MODE>,
                                           lean_span<TWO, FORM, true, MODE>};

// Opaque modes of one texture: 16-bit and 32-bit texels, without and with fog.
template <int MODE>
constexpr const SpanFunction* lean_one_opaque[2] = {lean_fog_pair<false, LEAN_WRAP32, MODE>,
                                                    lean_fog_pair<false, LEAN_WRAP16, MODE>};

// The colour target's map applies when it is active and the span lies inside
// the pixels it covers; a span of any other target marks nothing.
bool lean_map_covers(const u32* colour, s32 n) {
    const OverdrawMap& m = gfx_soft_overdraw_map;
    if (!m.active || m.bytes == nullptr) return false;
    // Below the target the unsigned offset wraps far beyond any capacity.
    const uintptr_t first = ((uintptr_t)colour - (uintptr_t)m.target) / sizeof(u32);
    return first <= m.capacity && (uintptr_t)n <= m.capacity - first;
}

SpanFunction lean_choose(const SpanSetup* s, const u32* colour, s32 n) {
    const bool fog = s->fog_on != 0;
    const bool twice = s->fog_blend != 0;
    const bool fast = gfx_soft_switches.option[GFX_SOFT_OPT_LEANZ] != 0 && s->decal_mode == 0 &&
                      (s->depth_write & 1) != 0;
    const bool map = fast && lean_map_covers(colour, n);
    if (s->detail_on) {
        if (s->use_alpha)
            return twice ? lean_span<true, LEAN_WRAP32, true, MODE_BLEND_TWICE>
                         : lean_span<true, LEAN_WRAP32, true, MODE_BLEND_ONCE>;
        if (map) return lean_fog_pair<true, LEAN_WRAP32, MODE_FAST_MAP>[fog];
        if (fast) return lean_fog_pair<true, LEAN_WRAP32, MODE_FAST>[fog];
        return lean_fog_pair<true, LEAN_WRAP32, MODE_GENERAL>[fog];
    }
    if (s->use_alpha)
        return twice ? lean_span<false, LEAN_WRAP32, true, MODE_BLEND_TWICE>
                     : lean_span<false, LEAN_WRAP32, true, MODE_BLEND_ONCE>;
    const int narrow = s->texels16 ? 1 : 0;
    if (map) return lean_one_opaque<MODE_FAST_MAP>[narrow][fog];
    if (fast) return lean_one_opaque<MODE_FAST>[narrow][fog];
    return lean_one_opaque<MODE_GENERAL>[narrow][fog];
}

}  // namespace

void gfx_soft_span_lean(const SpanSetup* s, u32* colour, u16* depth, s32 n, float z, float red,
                        float green, float blue, float alpha, float sq, float tq, float q,
                        float iq) {
    if (n <= 0) return;
    lean_choose(s, colour, n)(s, colour, depth, n, z, red, green, blue, alpha, sq, tq, q, iq);
}
