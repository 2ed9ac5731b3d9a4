// The general span pipeline. One routine, many inner loops: the loop is picked
// once per draw from its flags and the ZUL_CMSPEC and ZUL_BIL64 switches, and
// walks each span in runs of at most 16 pixels with one perspective division
// per run and fixed-point stepping inside it (the run walk the lean pipelines
// use). Every loop has a span form, for callers that hand it single spans,
// and a fused row form, which the row walker hands whole triangles: the
// draw's constants are then read once per triangle, not once per row.
//
// Per pixel: depth test, texel fetch (and the second texture's mix), combine
// with the shade and fog, then for translucent draws the alpha choice, alpha
// compare, background key or blend, extra blends and tint; the colour write
// (alpha byte 255) and the depth write. Texel copies only fetch and write.
//
// Colours are bytes blue, green, red, alpha in the low half of eight 8-bit
// lanes; every product is of two bytes and every division by 255 is
// (x + (x >> 8) + 1) >> 8. The rare translucent forms (background key, extra
// blends, tint) work on four 16-bit lanes, whose wrapping arithmetic they
// keep for out-of-range weights.
#include "gfx/soft/soft_pipe_general.h"

#include "gfx/soft/soft_pipe_lean_frame.h"

namespace {

// What a loop does after the combine.
enum : int {
    STAGE_COPY = 0,    // texel copy: fetch and write, no depth
    STAGE_OPAQUE = 1,  // write, depth by depth_write
    STAGE_BLEND = 2,   // translucent without key, extra blends or tint
    STAGE_FULL = 3,    // translucent with any of them
};

// Depth writes a loop is built for: by the draw's flag, never, always.
enum : int { DEPTH_WRITE_ANY = -1, DEPTH_WRITE_NEVER = 0, DEPTH_WRITE_ALWAYS = 1 };

// Alpha sources a loop is built for: any (the draw's, chosen per pixel), the
// combined colour's alpha, or the constant alpha of a fogged draw.
enum : int { ALPHA_ANY = -1, ALPHA_COMBINED = 0, ALPHA_CONSTANT = 3 };

// The draw's constants of the pixel, read once per span or triangle.
struct GeneralConstants {
    LeanTexture tex0;
    LeanWrapLanes wrap;       // texture 0's wrap-form addressing in lanes
    LeanTexture tex1;         // always 32-bit, always masked
    s32 tex1_shl_s, tex1_shr_s, tex1_shl_t, tex1_shr_t;
    u32 tex1_wrap_s, tex1_wrap_t;
    u32 tex1_off_s, tex1_off_t;
    u8 tex1_bilinear;
    uint16x8_t tex0_weight;   // per-lane mix weights, twice
    uint16x8_t tex1_weight;
    uint8x8_t fog;            // fog colour, alpha lane 0
    uint16x4_t fog16;
    uint16x4_t tint_colour;
    s32 tint_k;
    u8 tint_multiply;
    u8 z_write;
    u8 key_on;
    u8 edge_record;
    s32 z_bias;
    s32 alpha_source;
    s32 alpha_ref;
    uint8x8_t alpha_ref8;     // alpha_ref limited to 0..255, in every lane
    s32 const_alpha;
    u32 key_colour;
    u32 key_mask;
    s32 extra_blends;
};

// The constants a loop's pixels read: texture 1 only for two textures, the
// fog colour only with fog, the alpha choice for the translucent stages, the
// key, tint and extra blends for the full one (the others stay unset).
template <bool TWO, bool BIL, int FORM, int STAGE, bool FOG>
GeneralConstants general_constants(const SpanSetup* s) {
    GeneralConstants k;
    k.tex0 = lean_texture(s);
    if (s->detail_on) {
        // Texture 0 of a mixed draw wraps by its masks and is not clamped.
        k.tex0.clamp_s = 0;
        k.tex0.clamp_t = 0;
    }
    if constexpr (BIL && FORM == LEAN_WRAP32) k.wrap = lean_wrap_lanes(k.tex0);
    if constexpr (TWO) {
        k.tex1 = {s->detail_texels, s->detail_width, 0, 0, 0, s->detail_mask_s, s->detail_mask_t, 0,
                  s->detail_mask_t * s->detail_width};
        k.tex1_shl_s = s->detail_shift[0];
        k.tex1_shr_s = s->detail_shift[1];
        k.tex1_shl_t = s->detail_shift[2];
        k.tex1_shr_t = s->detail_shift[3];
        k.tex1_wrap_s = (u32)s->detail_limit[0];
        k.tex1_wrap_t = (u32)s->detail_limit[1];
        k.tex1_off_s = (u32)s->detail_offset[0];
        k.tex1_off_t = (u32)s->detail_offset[1];
        k.tex1_bilinear = s->second_bilinear_copy;
        const uint16x4_t w0 = vld1_u16(s->detail_factor_inv);
        const uint16x4_t w1 = vld1_u16(s->detail_factor);
        k.tex0_weight = vcombine_u16(w0, w0);
        k.tex1_weight = vcombine_u16(w1, w1);
    }
    if constexpr (FOG) {
        k.fog16 = vld1_u16(s->fog_colour);
        k.fog = vmovn_u16(vcombine_u16(vset_lane_u16(0, k.fog16, 3), k.fog16));
    }
    if constexpr (STAGE == STAGE_FULL) {
        k.tint_colour = vld1_u16(s->tint_colour);
        k.tint_k = (s16)(s->tint_factor & 0xFFFF);
        k.tint_multiply = s->tint_multiply;
        k.key_on = s->edge_flags == 0;
        k.edge_record = s->edge_record;
        k.key_colour = (u32)s->backdrop;
        k.key_mask = (u32)s->backdrop_mask;
        k.extra_blends = s->fog_blend;
    }
    k.z_write = s->depth_write;
    k.z_bias = s->decal_mode;
    if constexpr (STAGE == STAGE_BLEND || STAGE == STAGE_FULL) {
        k.alpha_source = s->cycle_mode;
        k.alpha_ref = s->coverage_level;
        k.alpha_ref8 = vdup_n_u8((u8)(k.alpha_ref < 0 ? 0 : k.alpha_ref > 255 ? 255 : k.alpha_ref));
        k.const_alpha = s->fog_mode;
    }
    return k;
}

// --- 16-bit lanes (the full translucent stage) -------------------------------

inline uint16x4_t word_lanes(u32 word) {
    return vget_low_u16(vmovl_u8(vreinterpret_u8_u32(vdup_n_u32(word))));
}

inline uint16x4_t byte_lanes(uint8x8_t c) { return vget_low_u16(vmovl_u8(c)); }

inline u32 lanes_word(uint16x4_t v) {
    return vget_lane_u32(vreinterpret_u32_u8(vmovn_u16(vcombine_u16(v, v))), 0);
}

// The written word: alpha lane ORed with 255, each lane's low byte.
inline u32 lanes_pixel(uint16x4_t v) {
    const uint16x4_t alpha = vcreate_u16(0x00FF000000000000ull);
    return lanes_word(vand_u16(vorr_u16(v, alpha), vdup_n_u16(0xFF)));
}

inline uint16x4_t div255(uint16x4_t x) { return gfx_soft_div255x4(x); }

// c toward k by f: div255(c * (255 - f) + k * f), wrapping per lane.
inline uint16x4_t lerp255(uint16x4_t c, uint16x4_t k, u16 f) {
    return div255(vmla_n_u16(vmul_n_u16(c, (u16)(255 - f)), k, f));
}

// Lanes 0-2 toward the fog colour by f, lane 3 kept.
inline uint16x4_t fog_lanes(uint16x4_t c, uint16x4_t fog, u16 f) {
    const uint16x4_t fogged = lerp255(c, fog, f);
    return vset_lane_u16(vget_lane_u16(c, 3), fogged, 3);
}

// --- The pixel ------------------------------------------------------------------

template <bool TWO, bool BIL, int FORM, int STAGE, bool FOG, int SOURCE, int WRITE>
struct GeneralPixel {
    static constexpr bool records_edges = STAGE == STAGE_FULL;  // full_stage
    GeneralConstants k;

    // The texel at the pixel's position (biased by half a texel).
    inline uint8x8_t texel0(const LeanPixel& p) const {
        if constexpr (BIL) return lean_filter_by_table(lean_taps<FORM>(k.tex0, p.u(), p.v()), p);
        else return point(k.tex0, (s32)((u32)p.u() + 0x8000u), (s32)((u32)p.v() + 0x8000u));
    }

    // Point sample at unbiased position (s, t), by the form's addressing
    // (texture 1 always takes the masks).
    template <int F>
    static inline uint8x8_t point_form(const LeanTexture& t, s32 s, s32 tc) {
        const s32 x = s >> 16, y = tc >> 16;
        s32 col, row;
        if constexpr (F == LEAN_WRAP32 || F == LEAN_WRAP16) {
            col = x & t.mask_s;
            row = y & t.mask_t;
        } else {
            col = gfx_soft_texel_wrap(x, t.width, t.clamp_s, t.mask_s);
            row = gfx_soft_texel_wrap(y, t.height, t.clamp_t, t.mask_t);
        }
        const s32 i = row * t.width + col;
        if constexpr (F == LEAN_WRAP16 || F == LEAN_GENERAL16)
            return lean_word(lean_texel16(((const u16*)t.texels)[i]));
        else
            return lean_word(((const u32*)t.texels)[i]);
    }
    static inline uint8x8_t point(const LeanTexture& t, s32 s, s32 tc) {
        return point_form<FORM>(t, s, tc);
    }

    // Texture 1 at texture 0's unbiased position shifted, offset and wrapped,
    // mixed into texture 0's texel: (t0 * W0 + t1 * W1 + 128) >> 8 per lane.
    inline uint8x8_t mix(uint8x8_t t0, const LeanPixel& p) const {
        const s32 s = (s32)((u32)p.u() + 0x8000u);
        const s32 t = (s32)((u32)p.v() + 0x8000u);
        const u32 s1 = (((u32)(s >> k.tex1_shr_s) << k.tex1_shl_s) + k.tex1_off_s) & k.tex1_wrap_s;
        const u32 t1 = (((u32)(t >> k.tex1_shr_t) << k.tex1_shl_t) + k.tex1_off_t) & k.tex1_wrap_t;
        uint8x8_t second;
        if (k.tex1_bilinear)
            second = lean_bilinear<LEAN_WRAP32>(k.tex1, (s32)(s1 - 0x8000u), (s32)(t1 - 0x8000u));
        else
            second = point_form<LEAN_WRAP32>(k.tex1, (s32)s1, (s32)t1);
        const uint16x8_t sum =
            vmlaq_u16(vmulq_u16(vmovl_u8(t0), k.tex0_weight), vmovl_u8(second), k.tex1_weight);
        return vshrn_n_u16(vaddq_u16(sum, vdupq_n_u16(128)), 8);
    }

    inline void operator()(u32* colour, u16* depth, const LeanPixel& p) const {
        single<true>(colour, depth, p);
    }

    // The pixel; TEST false leaves out the depth test (known to pass).
    template <bool TEST>
    __attribute__((always_inline)) inline void single(u32* colour, u16* depth,
                                                      const LeanPixel& p) const {
        if constexpr (STAGE == STAGE_COPY) {
            lean_store(colour, texel0(p));
            return;
        } else {
            const s32 z16 = lean_depth16(p.z24());
            const s32 stored = *depth;
            if (TEST && (s32)((u32)stored + (u32)k.z_bias) < z16) return;
            uint8x8_t tex = texel0(p);
            if constexpr (TWO) tex = mix(tex, p);
            const uint8x8_t sh = lean_shade_low(p.shade);
            uint8x8_t f = lean_div255(vmull_u8(tex, sh));
            if constexpr (FOG) {
                // The factor's alpha lane is 0, which keeps f's alpha exactly.
                const uint8x8_t rgb = vcreate_u8(0x0000000000FFFFFFull);
                f = lean_mix255(k.fog, f, vand_u8(vdup_lane_u8(sh, 3), rgb));
            }
            if constexpr (STAGE == STAGE_OPAQUE) {
                lean_store(colour, f);
                write_depth(depth, z16);
            } else {
                s32 a;
                if constexpr (SOURCE == ALPHA_COMBINED) {
                    a = vget_lane_u8(f, 3);
                } else if constexpr (SOURCE == ALPHA_CONSTANT) {
                    a = k.const_alpha;
                } else {
                    switch (k.alpha_source) {
                    case 0: a = vget_lane_u8(f, 3); break;
                    case 1: a = vget_lane_u8(tex, 3); break;
                    case 3: a = FOG ? k.const_alpha : vget_lane_u8(sh, 3); break;
                    case 4:
                        a = FOG ? gfx_soft_div255(vget_lane_u8(tex, 3) * k.const_alpha)
                                : vget_lane_u8(sh, 3);
                        break;
                    default: a = vget_lane_u8(sh, 3); break;
                    }
                }
                if (k.alpha_ref > a) return;
                if constexpr (STAGE == STAGE_BLEND) {
                    if ((u32)a < 255u) {
                        lean_store(colour, lean_mix255(f, lean_word(*colour), vdup_n_u8((u8)a)));
                    } else if (a >= 255) {
                        lean_store(colour, f);
                    } else {
                        *colour = lanes_pixel(lerp255(word_lanes(*colour), byte_lanes(f), (u16)a));
                    }
                } else {
                    *colour = full_stage(colour, stored, z16, byte_lanes(f), byte_lanes(sh), a);
                }
                write_depth(depth, z16);
            }
        }
    }

    // Two neighbouring pixels at once (one texture, opaque or a plain blend
    // by the combined or constant alpha): texels, shade, fog, alpha and blend
    // on the pair's byte lanes, each written only where its alpha test passes.
    static constexpr bool pairs =
        !TWO && (STAGE == STAGE_OPAQUE || (STAGE == STAGE_BLEND && SOURCE != ALPHA_ANY));

    __attribute__((always_inline)) inline uint8x8_t texel_pair(const LeanPair& q) const {
        if constexpr (BIL) {
            return lean_bilinear_pair<FORM, false, true>(k.tex0, k.wrap, q.uv);
        } else {
            const uint8x8_t t0 = texel0(lean_pair_pixel<0>(q));
            const uint8x8_t t1 = texel0(lean_pair_pixel<1>(q));
            return vreinterpret_u8_u32(
                vtrn_u32(vreinterpret_u32_u8(t0), vreinterpret_u32_u8(t1)).val[0]);
        }
    }

    inline s32 depth_bias() const { return k.z_bias; }

    // Both pixels pass the depth test.
    __attribute__((always_inline)) inline void pair(u32* colour, u16* depth,
                                                    const LeanPair& q) const {
        const s32 z0 = lean_depth16(vget_lane_s32(q.z24, 0));
        const s32 z1 = lean_depth16(vget_lane_s32(q.z24, 1));
        const uint8x8_t tex = texel_pair(q);
        const uint8x8_t sh = lean_shade_pair(q);
        uint8x8_t f = lean_div255(vmull_u8(tex, sh));
        if constexpr (FOG) {
            // Each pixel's shade alpha in its colour lanes, 0 in its alpha lane.
            const uint8x8_t weight = vtbl1_u8(sh, vcreate_u8(0xFF070707FF030303ull));
            f = lean_mix255(vreinterpret_u8_u32(vdup_lane_u32(vreinterpret_u32_u8(k.fog), 0)), f,
                            weight);
        }
        if constexpr (STAGE == STAGE_OPAQUE) {
            lean_store_pair(colour, f);
            write_depth_pair(depth, q.z24);
        } else {
            uint8x8_t a;
            if constexpr (SOURCE == ALPHA_COMBINED)
                a = vtbl1_u8(f, vcreate_u8(0x0707070703030303ull));
            else
                a = vdup_n_u8((u8)k.const_alpha);
            // The blend by alpha 255 gives f itself. A pixel whose alpha is
            // below the reference keeps its stored word (all four bytes).
            const uint8x8_t dest = vreinterpret_u8_u32(vld1_u32(colour));
            const uint8x8_t out =
                vorr_u8(lean_mix255(f, dest, a), vcreate_u8(0xFF000000FF000000ull));
            const uint8x8_t below = vclt_u8(a, k.alpha_ref8);
            if constexpr (WRITE == DEPTH_WRITE_NEVER) {
                vst1_u32(colour, vreinterpret_u32_u8(vbsl_u8(below, dest, out)));
                return;
            }
            const uint32x2_t kept = vreinterpret_u32_u8(below);
            const bool pass0 = vget_lane_u32(kept, 0) == 0;
            const bool pass1 = vget_lane_u32(kept, 1) == 0;
            if (pass0 && pass1) {
                vst1_u32(colour, vreinterpret_u32_u8(out));
                write_depth(depth, z0);
                write_depth(depth + 1, z1);
                return;
            }
            if (pass0) {
                vst1_lane_u32(colour, vreinterpret_u32_u8(out), 0);
                write_depth(depth, z0);
            }
            if (pass1) {
                vst1_lane_u32(colour + 1, vreinterpret_u32_u8(out), 1);
                write_depth(depth + 1, z1);
            }
        }
    }

    // Whether the pair step gives this draw's pixels: the alpha reference
    // and a constant alpha within the byte range.
    inline bool pairs_fit() const {
        if constexpr (STAGE != STAGE_BLEND)
            return true;
        else
            return k.alpha_ref <= 255 && (SOURCE != ALPHA_CONSTANT || (u32)k.const_alpha <= 255u);
    }

    // Both 16-bit depths of a pair from its lanes (limited as lean_depth16
    // limits them).
    inline void write_depth_pair(u16* depth, int32x2_t z24) const {
        if (WRITE == DEPTH_WRITE_NEVER || (WRITE == DEPTH_WRITE_ANY && !k.z_write)) return;
        lean_store_depth_pair(depth, z24);
    }

    inline void write_depth(u16* depth, s32 z16) const {
        if constexpr (WRITE == DEPTH_WRITE_ALWAYS) *depth = (u16)z16;
        else if constexpr (WRITE == DEPTH_WRITE_ANY)
            if (k.z_write) *depth = (u16)z16;
    }

    // The translucent stage with the background key, extra blends and tint.
    inline u32 full_stage(u32* colour, s32 stored, s32 z16, uint16x4_t f, uint16x4_t sh,
                          s32 a) const {
        uint16x4_t out;
        const bool background = k.key_on && stored == 0xFFFF;
        if (a >= 255) {
            out = f;
        } else if (background && (*colour & k.key_mask) == k.key_colour) {
            if (k.edge_record)
                gfx_soft_record_edge_pixel(colour, (u8)a, k.z_write ? (u16)z16 : (u16)0xFFFF);
            out = f;
        } else {
            out = lerp255(word_lanes(*colour), f, (u16)a);
        }
        for (s32 e = 0; e < k.extra_blends; e++) {
            const u32 previous = lanes_pixel(out);
            if (a >= 255)
                out = f;
            else if (background && (previous & 0x00FFFFFFu) == k.key_colour)
                out = f;
            else
                out = lerp255(word_lanes(previous), f, (u16)a);
        }
        if (k.tint_k != 0) {
            uint16x4_t target;
            if (k.tint_multiply) {
                target = div255(vmul_u16(k.tint_colour, out));
            } else {
                target = div255(vmul_u16(k.tint_colour, sh));
                if constexpr (FOG) target = fog_lanes(target, k.fog16, vget_lane_u16(sh, 3));
            }
            out = lerp255(out, target, (u16)k.tint_k);
        }
        return lanes_pixel(out);
    }
};

// --- Loops ---------------------------------------------------------------------

template <bool TWO, bool BIL, int FORM, int STAGE, bool FOG, int SOURCE, int WRITE>
struct GeneralLoop {
    static constexpr int USES =
        STAGE == STAGE_COPY ? 0 : (LEAN_USES_DEPTH | LEAN_USES_SHADE);
    typedef GeneralPixel<TWO, BIL, FORM, STAGE, FOG, SOURCE, WRITE> Pixel;

    static void span(const SpanSetup* s, u32* colour, u16* depth, s32 n, float z, float red,
                     float green, float blue, float alpha, float sq, float tq, float q,
                     float iq) {
        const Pixel op = {general_constants<TWO, BIL, FORM, STAGE, FOG>(s)};
        lean_walk<USES>(s, colour, depth, n, z, red, green, blue, alpha, sq, tq, q, iq, op);
    }
    static s32 rows(const SoftTriangle* tri, s32 first_row, s32 end_row) {
        const Pixel op = {general_constants<TWO, BIL, FORM, STAGE, FOG>(tri->setup)};
        return lean_rows<USES>(tri, first_row, end_row, op);
    }
};

template <bool TWO, bool BIL, int FORM, int STAGE, bool FOG, int SOURCE, int WRITE = DEPTH_WRITE_ANY>
constexpr LeanLoop general_entry = {GeneralLoop<TWO, BIL, FORM, STAGE, FOG, SOURCE, WRITE>::span,
                                    GeneralLoop<TWO, BIL, FORM, STAGE, FOG, SOURCE, WRITE>::rows};

// Depth writes fixed by the loop for one texture; by the draw's flag for two.
template <bool TWO, int WRITE>
constexpr int loop_write = TWO ? DEPTH_WRITE_ANY : WRITE;

// The opaque and plain-blend loops of one texture-0 form, stage class and
// fog, by depth write (off, on).
template <bool TWO, bool BIL, int FORM, int STAGE, bool FOG, int SOURCE>
constexpr LeanLoop general_by_write[2] = {
    general_entry<TWO, BIL, FORM, STAGE, FOG, SOURCE, loop_write<TWO, DEPTH_WRITE_NEVER>>,
    general_entry<TWO, BIL, FORM, STAGE, FOG, SOURCE, loop_write<TWO, DEPTH_WRITE_ALWAYS>>};

// The shaded loops of one texture-0 form, by stage class, fog and depth
// write: [opaque, blend by the combined alpha, blend by any source][fog][write].
template <bool TWO, bool BIL, int FORM>
constexpr const LeanLoop* general_shaded[3][2] = {
    {general_by_write<TWO, BIL, FORM, STAGE_OPAQUE, false, ALPHA_ANY>,
     general_by_write<TWO, BIL, FORM, STAGE_OPAQUE, true, ALPHA_ANY>},
    {general_by_write<TWO, BIL, FORM, STAGE_BLEND, false, ALPHA_COMBINED>,
     general_by_write<TWO, BIL, FORM, STAGE_BLEND, true, ALPHA_COMBINED>},
    {general_by_write<TWO, BIL, FORM, STAGE_BLEND, false, ALPHA_ANY>,
     general_by_write<TWO, BIL, FORM, STAGE_BLEND, true, ALPHA_ANY>},
};

struct FormLoops {
    const LeanLoop* const (*shaded)[2];
    LeanLoop full[2];       // by fog
    LeanLoop copy;
    LeanLoop constant[2];   // constant alpha with fog: blend, full
};

template <bool TWO, bool BIL, int FORM>
constexpr FormLoops form_loops = {
    general_shaded<TWO, BIL, FORM>,
    {general_entry<TWO, BIL, FORM, STAGE_FULL, false, ALPHA_ANY>,
     general_entry<TWO, BIL, FORM, STAGE_FULL, true, ALPHA_ANY>},
    general_entry<false, BIL, FORM, STAGE_COPY, false, ALPHA_ANY>,
    {general_entry<TWO, BIL, FORM, STAGE_BLEND, true, ALPHA_CONSTANT>,
     general_entry<TWO, BIL, FORM, STAGE_FULL, true, ALPHA_CONSTANT>}};

// [two textures][bilinear][form]
constexpr const FormLoops* all_loops[2][2][4] = {
    {{&form_loops<false, false, 0>, &form_loops<false, false, 1>, &form_loops<false, false, 2>,
      &form_loops<false, false, 3>},
     {&form_loops<false, true, 0>, &form_loops<false, true, 1>, &form_loops<false, true, 2>,
      &form_loops<false, true, 3>}},
    {{&form_loops<true, false, 0>, &form_loops<true, false, 1>, &form_loops<true, false, 2>,
      &form_loops<true, false, 3>},
     {&form_loops<true, true, 0>, &form_loops<true, true, 1>, &form_loops<true, true, 2>,
      &form_loops<true, true, 3>}},
};
static_assert(LEAN_WRAP32 == 0 && LEAN_WRAP16 == 1 && LEAN_GENERAL32 == 2 && LEAN_GENERAL16 == 3);

inline bool switch_on(int option) { return gfx_soft_switches.option[option] != 0; }

__attribute__((always_inline)) inline const LeanLoop& general_choose(const SpanSetup* s) {
    const bool bil64 = switch_on(GFX_SOFT_OPT_BIL64);
    const bool cmspec = switch_on(GFX_SOFT_OPT_CMSPEC);
    const bool bilinear = s->bilinear != 0;
    const bool translucent = s->use_alpha != 0;
    const bool fog = s->fog_on != 0;
    const bool tex16 = s->texels16 != 0;
    const bool masks = s->mask_s >= 0 && s->mask_t >= 0;
    const bool two = s->detail_on != 0;
    // A size without a mask wraps by remainder, and 16-bit storage is read as
    // such, so every fetch stays inside the stored texels; texture 0 of a
    // mixed draw is never clamped.
    const bool wrap = masks && (two || (s->clamp_s == 0 && s->clamp_t == 0));
    const int form = (wrap ? LEAN_WRAP32 : LEAN_GENERAL32) + (tex16 ? 1 : 0);
    const FormLoops& loops = *all_loops[two][bilinear][form];
    if (!two && s->second_bilinear) return loops.copy;
    const int write = s->depth_write != 0;
    if (!translucent) return loops.shaded[0][fog][write];
    const bool full = s->edge_flags == 0 || s->fog_blend > 0 || (s16)(s->tint_factor & 0xFFFF) != 0;
    // The constant-alpha loops: the same pixels, the alpha fixed for the draw.
    const bool constant = cmspec && bil64 && bilinear && fog && s->cycle_mode == 3 &&
                          form == LEAN_WRAP32 && (!two || s->second_bilinear_copy);
    if (constant) return loops.constant[full];
    if (full) return loops.full[fog];
    return loops.shaded[s->cycle_mode == 0 ? 1 : 2][fog][write];
}

}  // namespace

void gfx_soft_span_general(const SpanSetup* s, u32* colour, u16* depth, s32 n, float z,
                           float red, float green, float blue, float alpha, float sq, float tq,
                           float q, float w) {
    if (n <= 0) return;
    general_choose(s).span(s, colour, depth, n, z, red, green, blue, alpha, sq, tq, q, w);
}

s32 gfx_soft_draw_batch_general(const SoftTriangle* tri, s32 first_row, s32 end_row) {
    if (first_row >= end_row) return 0;
    return general_choose(tri->setup).rows(tri, first_row, end_row);
}
