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
    LeanQuadLanes quad_lanes;  // and for quads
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
        // Only the word's lanes 0-3 are stored.
        const uint8x8_t sh = lean_shade_low(p.shade);
        uint8x8_t x = lean_div255(vmull_u8(texel(p), sh));
        if constexpr (FOG) x = lean_mix255(fog, x, vdup_lane_u8(sh, 3));
        if constexpr (MODE == MODE_BLEND_ONCE || MODE == MODE_BLEND_TWICE) {
            uint8x8_t b = lean_mix255(x, lean_word(*colour), factor);
            if constexpr (MODE == MODE_BLEND_TWICE) b = lean_mix255(x, b, factor);
            lean_store(colour, b);
        } else {
            lean_store_or(colour, x);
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

    // The opaque loops of the wrap form without fog also go four pixels at a
    // time through runs wholly in front: whole quads by one loop in
    // assembly (GCC's own spills and copies in this loop cost more than its
    // savings), the run's last pixels by the quad step.
    static constexpr bool quads = pairs && FORM == LEAN_WRAP32 && !FOG;

    // A run's quads from colour and depth: whole quads until depth reaches
    // end (at least one; NONE: none when depth is end), then its last `tail`
    // (0 to 3) pixels by one quad (3), the quad's first pair (2) or its
    // first pixel (1) that writes them. First the loop's constants from
    // quad_lanes and the four pixels' u, v and depth in lanes from the first
    // pixel's (the same wrapping sums as single steps). Each quad in the
    // order of the pair step: the texel addresses of the four pixels in
    // lanes (the masks and base read from quad_lanes every quad), each
    // pair's taps, filter, shade and product, one store of the four words
    // and one of the four depths, then the steps by four pixels.
    // F as the pair step's: without LEAN_PAIR_INSIDE a pixel's left column
    // may be the last one, whose right-hand neighbour wraps to column 0:
    // each quad then tests its lanes' columns, and a quad with one there
    // reads each pair's eight words one by one, the right column's address
    // taken back by the row's width where the left one is the last.
    // Register use: q0-q3 u, v, z24, shade (q0 the first pixel's position
    // at the start, q3 the second pixel's shade after it); q4 the shade's step by one pixel, q9 the pixel index
    // at the start, then the shade's step by two; d11 the fraction byte
    // table; q6 4 in every lane; q7 the position step (u, v, z, z); q8 1 in
    // every 16-bit lane; q10-q15 the work.
    // STRETCHES: the pixels drawn are those whose bits are set in `pass`
    // (bit 0 set, for the pixel at colour and depth; end and tail unused),
    // each stretch of them by its whole quads and its tail, then the lanes
    // and pointers stepped on to the next stretch's first pixel (the colour
    // pointer from the depth pointer, the two stepping together).
    template <int F, bool NONE = false, bool STRETCHES = false>
    __attribute__((always_inline)) inline void quad_run(u32* colour, u16* depth, const u16* end,
                                                        s32 tail, const LeanQuad& q,
                                                        int32x4_t pos_step, u32 pass = 0) const {
// The addresses of both rows of the four pixels in q13 (row 0) and q12,
// pixels 0-1 moved to a0-a3; CHECK runs on the columns (times 4) in q15,
// q10 the mask.
#define LEAN_QUAD_ADDRESSES(CHECK)                                                                 \
    "vldmia %[lanes], {d20-d29}\n\t"                                                               \
    "vshr.s32 q15, q0, #14\n\t"                                                                    \
    "vand q15, q15, q10\n\t"                                                                       \
    CHECK                                                                                          \
    "vadd.i32 q15, q15, q12\n\t"                                                                   \
    "vshl.s32 q10, q1, q13\n\t"                                                                    \
    "vand q10, q10, q11\n\t"                                                                       \
    "vadd.i32 q12, q10, q14\n\t"                                                                   \
    "vand q12, q12, q11\n\t"                                                                       \
    "vadd.i32 q13, q15, q10\n\t"                                                                   \
    "vadd.i32 q12, q15, q12\n\t"                                                                   \
    "vmov %[a0], %[a1], d26\n\t"                                                                   \
    "vmov %[a2], %[a3], d24\n\t"
// To LABEL when a column of the four pixels (CHECK4) or of the first two
// (CHECK2) is the last one.
#define LEAN_QUAD_CHECK4(LABEL)                                                                    \
    "vceq.i32 q10, q15, q10\n\t"                                                                   \
    "vorr d20, d20, d21\n\t"                                                                       \
    "vmov %[a0], %[a1], d20\n\t"                                                                   \
    "orrs %[a0], %[a0], %[a1]\n\t"                                                                 \
    "bne " LABEL "\n\t"
#define LEAN_QUAD_CHECK2(LABEL)                                                                    \
    "vceq.i32 q10, q15, q10\n\t"                                                                   \
    "vmov %[a0], %[a1], d20\n\t"                                                                   \
    "orrs %[a0], %[a0], %[a1]\n\t"                                                                 \
    "bne " LABEL "\n\t"
// The taps of the pair whose addresses are in a0-a3: d28/d29 the upper
// row's left and right columns, d30/d31 the lower row's.
#define LEAN_QUAD_TAPS                                                                             \
    "vld2.32 {d28[], d29[]}, [%[a0]]\n\t"                                                          \
    "vld2.32 {d28[1], d29[1]}, [%[a1]]\n\t"                                                        \
    "vld2.32 {d30[], d31[]}, [%[a2]]\n\t"                                                          \
    "vld2.32 {d30[1], d31[1]}, [%[a3]]\n\t"
// After a check that found the last column (q15 the columns, q11-q14 the
// lanes' row mask, base, shift and next row): each tap's address of the
// four pixels, the right column's less the row's width where the left one
// is the last, q13/q14 the upper row's left and right columns, q12/q15 the
// lower row's.
#define LEAN_QUAD_WRAP_ADDRESSES                                                                   \
    "vld1.32 {d20-d21}, [%[lanes]]\n\t"                                                            \
    "vceq.i32 q10, q15, q10\n\t"                                                                   \
    "vand q10, q10, q14\n\t"                                                                       \
    "vsub.i32 q10, q6, q10\n\t"                                                                    \
    "vadd.i32 q15, q15, q12\n\t"                                                                   \
    "vshl.s32 q12, q1, q13\n\t"                                                                    \
    "vand q12, q12, q11\n\t"                                                                       \
    "vadd.i32 q13, q12, q14\n\t"                                                                   \
    "vand q11, q13, q11\n\t"                                                                       \
    "vadd.i32 q13, q15, q12\n\t"                                                                   \
    "vadd.i32 q12, q15, q11\n\t"                                                                   \
    "vadd.i32 q14, q13, q10\n\t"                                                                   \
    "vadd.i32 q15, q12, q10\n\t"
// Two words each into D0 (from a0, a1) and D1 (from a2, a3).
#define LEAN_QUAD_WRAP_LOAD2(D0, D1)                                                               \
    "vld1.32 {" D0 "[0]}, [%[a0]]\n\t"                                                             \
    "vld1.32 {" D0 "[1]}, [%[a1]]\n\t"                                                             \
    "vld1.32 {" D1 "[0]}, [%[a2]]\n\t"                                                             \
    "vld1.32 {" D1 "[1]}, [%[a3]]\n\t"
// The first pair's taps word by word: d24/d25 the upper row's left and
// right columns, d26/d27 the lower row's (the second pair's addresses in
// d25 and d27 lost).
#define LEAN_QUAD_WRAP_FIRST_LOADS                                                                 \
    "vmov %[a0], %[a1], d26\n\t"                                                                   \
    "vmov %[a2], %[a3], d24\n\t"                                                                   \
    LEAN_QUAD_WRAP_LOAD2("d24", "d26")                                                             \
    "vmov %[a0], %[a1], d28\n\t"                                                                   \
    "vmov %[a2], %[a3], d30\n\t"                                                                   \
    LEAN_QUAD_WRAP_LOAD2("d25", "d27")
// Both pairs' taps word by word, the first pair's as above and the
// second's in d28-d31 the same way, each address read before its register
// takes a word.
#define LEAN_QUAD_WRAP_BOTH_LOADS                                                                  \
    "vmov %[a0], %[a1], d26\n\t"                                                                   \
    "vmov %[a2], %[a3], d24\n\t"                                                                   \
    LEAN_QUAD_WRAP_LOAD2("d24", "d26")                                                             \
    "vmov %[a0], %[a1], d28\n\t"                                                                   \
    "vmov %[a2], %[a3], d25\n\t"                                                                   \
    "vld1.32 {d25[0]}, [%[a0]]\n\t"                                                                \
    "vld1.32 {d25[1]}, [%[a1]]\n\t"                                                                \
    "vmov %[a0], %[a1], d30\n\t"                                                                   \
    "vld1.32 {d30[0]}, [%[a2]]\n\t"                                                                \
    "vld1.32 {d30[1]}, [%[a3]]\n\t"                                                                \
    "vmov %[a2], %[a3], d27\n\t"                                                                   \
    LEAN_QUAD_WRAP_LOAD2("d27", "d28")                                                             \
    "vmov %[a0], %[a1], d29\n\t"                                                                   \
    "vmov %[a2], %[a3], d31\n\t"                                                                   \
    LEAN_QUAD_WRAP_LOAD2("d29", "d31")
// A pair's rows filtered across by the fractions in d20: the taps UL, UR
// (upper row) and LL, LR (lower), the upper row in QA and the lower in QB,
// both narrowed by one unzip of their high bytes into QB (upper row in its
// low half).
#define LEAN_QUAD_ROWS2(UL, UR, LL, LR, QA, QB)                                                    \
    "vshll.i8 " QA ", " UL ", #8\n\t"                                                              \
    "vmlsl.u8 " QA ", " UL ", d20\n\t"                                                             \
    "vmlal.u8 " QA ", " UR ", d20\n\t"                                                             \
    "vshll.i8 " QB ", " LL ", #8\n\t"                                                              \
    "vmlsl.u8 " QB ", " LL ", d20\n\t"                                                             \
    "vmlal.u8 " QB ", " LR ", d20\n\t"                                                             \
    "vuzp.8 " QA ", " QB "\n\t"
// The pair's product into OUT: the fractions from US and VS, the rows by
// ROWS into UP and LOW, the filter down into T, the shades as 16-bit lanes
// by SHADES into d20 (first pixel) and d21 (second; a lone pixel leaves it,
// its second lane then of no use), narrowed into S.
#define LEAN_QUAD_LANES_OF(US, VS, ROWS, UP, LOW, T, S, SHADES, OUT)                               \
    "vtbl.8 d20, {" US "}, d11\n\t"                                                                \
    "vtbl.8 d21, {" VS "}, d11\n\t"                                                                \
    ROWS                                                                                           \
    "vshll.i8 q11, " UP ", #8\n\t"                                                                 \
    "vmlsl.u8 q11, " UP ", d21\n\t"                                                                \
    "vmlal.u8 q11, " LOW ", d21\n\t"                                                               \
    "vshrn.i16 " T ", q11, #8\n\t"                                                                 \
    SHADES                                                                                         \
    "vqmovun.s16 " S ", q10\n\t"                                                                   \
    "vmull.u8 q11, " T ", " S "\n\t"                                                               \
    "vsra.u16 q11, q11, #8\n\t"                                                                    \
    "vaddhn.i16 " OUT ", q11, q8\n\t"
// The shades of the first pair and of the second: q3 holds the second
// pixel's accumulators (one step past the first pixel's), so each of the
// four pixels' is one narrowing from q3 with none, q4 (one step) or q9 (two).
#define LEAN_QUAD_FIRST_SHADES                                                                     \
    "vsubhn.i32 d20, q3, q4\n\t"                                                                   \
    "vshrn.i32 d21, q3, #16\n\t"
#define LEAN_QUAD_SECOND_SHADES                                                                    \
    "vaddhn.i32 d20, q3, q4\n\t"                                                                   \
    "vaddhn.i32 d21, q3, q9\n\t"
#define LEAN_QUAD_PAIR(US, VS, SHADES, OUT)                                                        \
    LEAN_QUAD_LANES_OF(US, VS, LEAN_QUAD_ROWS2("d28", "d29", "d30", "d31", "q11", "q13"), "d26",   \
                       "d27", "d28", "d29", SHADES, OUT)
// A lone pixel's filter without its last narrowing, into ACC (lanes 0-3),
// its taps from a0 (upper row) and a2, its fractions the bytes US and VS:
// both rows' taps in one register pair (upper row in lanes 0-3, lower in
// 4-7), filtered across at once, the lower row then moved under the upper
// for the filter down.
#define LEAN_QUAD_LONE_WIDE(US, VS, ACC)                                                           \
    "vld2.32 {d28[0], d29[0]}, [%[a0]]\n\t"                                                        \
    "vld2.32 {d28[1], d29[1]}, [%[a2]]\n\t"                                                        \
    "vdup.8 d20, " US "\n\t"                                                                       \
    "vdup.8 d21, " VS "\n\t"                                                                       \
    "vshll.i8 q11, d28, #8\n\t"                                                                    \
    "vmlsl.u8 q11, d28, d20\n\t"                                                                   \
    "vmlal.u8 q11, d29, d20\n\t"                                                                   \
    "vshrn.i16 d26, q11, #8\n\t"                                                                   \
    "vext.8 d27, d26, d26, #4\n\t"                                                                 \
    "vshll.i8 " ACC ", d26, #8\n\t"                                                                \
    "vmlsl.u8 " ACC ", d26, d21\n\t"                                                               \
    "vmlal.u8 " ACC ", d27, d21\n\t"
// The lone pixel's product into OUT, its shade by SHADE into d20.
#define LEAN_QUAD_LONE(US, VS, SHADE, OUT)                                                         \
    LEAN_QUAD_LONE_WIDE(US, VS, "q11")                                                             \
    "vshrn.i16 d28, q11, #8\n\t"                                                                   \
    SHADE                                                                                          \
    "vqmovun.s16 d29, q10\n\t"                                                                     \
    "vmull.u8 q11, d28, d29\n\t"                                                                   \
    "vsra.u16 q11, q11, #8\n\t"                                                                    \
    "vaddhn.i16 " OUT ", q11, q8\n\t"
// A pair's filter without its last narrowing, into ACC: the fractions from
// US and VS, the rows by ROWS into UP and LOW.
#define LEAN_QUAD_WIDE(US, VS, ROWS, UP, LOW, ACC)                                                 \
    "vtbl.8 d20, {" US "}, d11\n\t"                                                                \
    "vtbl.8 d21, {" VS "}, d11\n\t"                                                                \
    ROWS                                                                                           \
    "vshll.i8 " ACC ", " UP ", #8\n\t"                                                             \
    "vmlsl.u8 " ACC ", " UP ", d21\n\t"                                                            \
    "vmlal.u8 " ACC ", " LOW ", d21\n\t"
// After both pairs' filters narrowed together (the texels in T0 and T1):
// the shades, the second pair's by SECOND, and both products, the words
// into d24 (0-1) and d25 (2-3).
#define LEAN_QUAD_PRODUCTS(T0, T1, SECOND)                                                         \
    LEAN_QUAD_FIRST_SHADES                                                                         \
    "vqmovun.s16 d26, q10\n\t"                                                                     \
    SECOND                                                                                         \
    "vqmovun.s16 d27, q10\n\t"                                                                     \
    "vmull.u8 q14, " T0 ", d26\n\t"                                                                \
    "vmull.u8 q15, " T1 ", d27\n\t"                                                                \
    "vsra.u16 q14, q14, #8\n\t"                                                                    \
    "vsra.u16 q15, q15, #8\n\t"                                                                    \
    "vaddhn.i16 d24, q14, q8\n\t"                                                                  \
    "vaddhn.i16 d25, q15, q8\n\t"
#define LEAN_QUAD_FOUR_END(T0, T1) LEAN_QUAD_PRODUCTS(T0, T1, LEAN_QUAD_SECOND_SHADES)
#define LEAN_QUAD_ROWS_AT_28 LEAN_QUAD_ROWS2("d28", "d29", "d30", "d31", "q11", "q13")
// The first pair filtered (the second pair's addresses moved to a0-a3),
// into q12 without its last narrowing.
#define LEAN_QUAD_FIRST_WIDE(CHECK)                                                                \
    LEAN_QUAD_ADDRESSES(CHECK)                                                                     \
    LEAN_QUAD_TAPS                                                                                 \
    "vmov %[a0], %[a1], d27\n\t"                                                                   \
    "vmov %[a2], %[a3], d25\n\t"                                                                   \
    LEAN_QUAD_WIDE("d0", "d2", LEAN_QUAD_ROWS_AT_28, "d26", "d27", "q12")
// FOUR: both pairs filtered, both narrowed by one unzip (d22 the first
// pair's texels, d23 the second's). THREE: the same with the third pixel
// alone (d25[1] of no use).
#define LEAN_QUAD_FOUR(CHECK)                                                                      \
    LEAN_QUAD_FIRST_WIDE(CHECK)                                                                    \
    LEAN_QUAD_TAPS                                                                                 \
    LEAN_QUAD_WIDE("d1", "d3", LEAN_QUAD_ROWS_AT_28, "d26", "d27", "q11")                          \
    "vuzp.8 q12, q11\n\t"                                                                          \
    LEAN_QUAD_FOUR_END("d22", "d23")
#define LEAN_QUAD_THREE(CHECK)                                                                     \
    LEAN_QUAD_FIRST_WIDE(CHECK)                                                                    \
    LEAN_QUAD_LONE_WIDE("d1[1]", "d3[1]", "q11")                                                   \
    "vuzp.8 q12, q11\n\t"                                                                          \
    LEAN_QUAD_PRODUCTS("d22", "d23", "vaddhn.i32 d20, q3, q4\n\t")
// The first pair's words into d24.
#define LEAN_QUAD_FIRST_PAIR(CHECK)                                                                \
    LEAN_QUAD_ADDRESSES(CHECK)                                                                     \
    LEAN_QUAD_TAPS                                                                                 \
    LEAN_QUAD_PAIR("d0", "d2", LEAN_QUAD_FIRST_SHADES, "d24")
// The first pixel's word into d24[0].
#define LEAN_QUAD_FIRST(CHECK)                                                                     \
    LEAN_QUAD_ADDRESSES(CHECK)                                                                     \
    LEAN_QUAD_LONE("d0[1]", "d2[1]", "vsubhn.i32 d20, q3, q4\n\t", "d24")
// The same after a check that found the last column, the taps word by word.
#define LEAN_QUAD_WRAP_FIRST_PAIR                                                                  \
    LEAN_QUAD_WRAP_ADDRESSES                                                                       \
    LEAN_QUAD_WRAP_FIRST_LOADS                                                                     \
    LEAN_QUAD_LANES_OF("d0", "d2", LEAN_QUAD_ROWS2("d24", "d25", "d26", "d27", "q11", "q12"),      \
                       "d24", "d25", "d28", "d29", LEAN_QUAD_FIRST_SHADES, "d24")
#define LEAN_QUAD_WRAP_FOUR                                                                        \
    LEAN_QUAD_WRAP_ADDRESSES                                                                       \
    LEAN_QUAD_WRAP_BOTH_LOADS                                                                      \
    LEAN_QUAD_WIDE("d0", "d2", LEAN_QUAD_ROWS2("d24", "d25", "d26", "d27", "q11", "q12"), "d24",   \
                   "d25", "q11")                                                                   \
    LEAN_QUAD_WIDE("d1", "d3", LEAN_QUAD_ROWS2("d28", "d29", "d30", "d31", "q12", "q13"), "d26",   \
                   "d27", "q12")                                                                   \
    "vuzp.8 q11, q12\n\t"                                                                          \
    LEAN_QUAD_FOUR_END("d24", "d25")
// The whole run, the tail's form chosen by one table branch on its length
// (the table holds the forms' byte offsets halved); DEPTH4, DEPTH3, DEPTH2,
// DEPTH1 store that many depths from d20 (pointer stepped by four in
// DEPTH4). With WRAP, the loop's
// quads, the three-pixel tail and the one- and two-pixel tails test their
// columns and go to 3, 13, 12 and 11 for the taps word by word, which
// return to 4, 8, 2 and 7; those forms sit between the table and the
// tails, so that the one-pixel tail ends the run without a branch.
#define LEAN_QUAD_RUN(ENTRY, DEPTH4, DEPTH3, DEPTH2, DEPTH1, WRAP)                                 \
    "vldmia %[lanes]!, {d11-d13}\n\t"                                                              \
    "vldmia %[lanes]!, {d16-d19}\n\t"                                                              \
    "vdup.32 q2, d1[0]\n\t"                                                                        \
    "vdup.32 q1, d0[1]\n\t"                                                                        \
    "vdup.32 q0, d0[0]\n\t"                                                                        \
    "vmla.i32 q0, q9, d14[0]\n\t"                                                                  \
    "vmla.i32 q1, q9, d14[1]\n\t"                                                                  \
    "vmla.i32 q2, q9, d15[0]\n\t"                                                                  \
    "vadd.i32 q9, q4, q4\n\t"                                                                      \
    "vadd.i32 q3, q3, q4\n\t"                                                                      \
    ENTRY                                                                                          \
    "1:\n\t"                                                                                       \
    LEAN_QUAD_FOUR(WRAP(LEAN_QUAD_CHECK4("3f")))                                                   \
    "4:\n\t"                                                                                       \
    "vorr.i32 q12, #0xff000000\n\t"                                                                \
    "vst1.32 {d24-d25}, [%[colour]]!\n\t"                                                          \
    DEPTH4                                                                                         \
    "vmla.i32 q0, q6, d14[0]\n\t"                                                                  \
    "vmla.i32 q1, q6, d14[1]\n\t"                                                                  \
    "vmla.i32 q2, q6, d15[0]\n\t"                                                                  \
    "vmla.i32 q3, q4, d12[0]\n\t"                                                                  \
    "cmp %[depth], %[end]\n\t"                                                                     \
    "bne 1b\n\t"                                                                                   \
    "14:\n\t"                                                                                      \
    "tbh [pc, %[tail], lsl #1]\n\t"                                                                \
    "15:\n\t"                                                                                      \
    ".hword (9f - 15b) / 2\n\t"                                                                    \
    ".hword (5f - 15b) / 2\n\t"                                                                    \
    ".hword (6f - 15b) / 2\n\t"                                                                    \
    ".hword (16f - 15b) / 2\n\t"                                                                   \
    WRAP("3:\n\t" LEAN_QUAD_WRAP_FOUR "b 4b\n\t"                                                   \
         "13:\n\t" LEAN_QUAD_WRAP_FOUR "b 8f\n\t"                                                  \
         "12:\n\t" LEAN_QUAD_WRAP_FIRST_PAIR "b 2f\n\t"                                            \
         "11:\n\t" LEAN_QUAD_WRAP_FIRST_PAIR "b 7f\n\t")                                           \
    "16:\n\t"                                                                                      \
    LEAN_QUAD_THREE(WRAP(LEAN_QUAD_CHECK4("13b")))                                                 \
    "8:\n\t"                                                                                       \
    "vorr.i32 q12, #0xff000000\n\t"                                                                \
    "vst1.32 {d24}, [%[colour]]!\n\t"                                                              \
    "vst1.32 {d25[0]}, [%[colour]]\n\t"                                                            \
    DEPTH3                                                                                         \
    "b 9f\n\t"                                                                                     \
    "6:\n\t"                                                                                       \
    LEAN_QUAD_FIRST_PAIR(WRAP(LEAN_QUAD_CHECK2("12b")))                                            \
    "2:\n\t"                                                                                       \
    "vorr.i32 d24, #0xff000000\n\t"                                                                \
    "vst1.32 {d24}, [%[colour]]\n\t"                                                               \
    DEPTH2                                                                                         \
    "b 9f\n\t"                                                                                     \
    "5:\n\t"                                                                                       \
    LEAN_QUAD_FIRST(WRAP(LEAN_QUAD_CHECK2("11b")))                                                 \
    "7:\n\t"                                                                                       \
    "vorr.i32 d24, #0xff000000\n\t"                                                                \
    "vst1.32 {d24[0]}, [%[colour]]\n\t"                                                            \
    DEPTH1                                                                                         \
    "9:\n\t"
#define LEAN_QUAD_WITH(...) __VA_ARGS__
        register int32x4_t u asm("q0") = q.pos;
        register int32x4_t shade asm("q3") = q.shade;
        register int32x4_t step asm("q4") = q.shade_step;
        register int32x4_t steps asm("q7") = pos_step;
        const LeanQuadLanes* lanes = &quad_lanes;
        const u32 *a0, *a1, *a2, *a3;
        const u16* stretch_end;
        s32 stretch_tail, delta;
// The loop's operands, the same for every form.
#define LEAN_QUAD_OPERANDS                                                                         \
    : [u] "+w"(u), [shade] "+w"(shade), [colour] "+r"(colour), [depth] "+r"(depth),               \
      [lanes] "+r"(lanes), [a0] "=&r"(a0), [a1] "=&r"(a1), [a2] "=&r"(a2), [a3] "=&r"(a3)         \
    : [end] "r"(end), [tail] "r"(tail), "w"(step), "w"(steps)                                     \
    : "d2", "d3", "d4", "d5", "d11", "d12", "d13", "d16", "d17", "d18", "d19", "d20", "d21",      \
      "d22", "d23", "d24", "d25", "d26", "d27", "d28", "d29", "d30", "d31", "cc", "memory"
#define LEAN_QUAD_DEPTHS                                                                           \
    "vqshrun.s32 d20, q2, #8\n\t"                                                                  \
    "vst1.16 {d20}, [%[depth]]!\n\t",                                                              \
    "vqshrun.s32 d20, q2, #8\n\t"                                                                  \
    "vst1.32 {d20[0]}, [%[depth]]!\n\t"                                                            \
    "vst1.16 {d20[2]}, [%[depth]]\n\t",                                                            \
    "vqshrun.s32 d20, q2, #8\n\t"                                                                  \
    "vst1.32 {d20[0]}, [%[depth]]\n\t",                                                            \
    "vqshrun.s32 d20, q2, #8\n\t"                                                                  \
    "vst1.16 {d20[0]}, [%[depth]]\n\t"
#define LEAN_QUAD_NO_DEPTHS "add %[depth], %[depth], #8\n\t", "", "", ""
#define LEAN_QUAD_RUN_OF(...) LEAN_QUAD_RUN(__VA_ARGS__)
// With NONE the run may have no whole quad: straight to its tail.
#define LEAN_QUAD_ENTRY_NONE                                                                       \
    "cmp %[depth], %[end]\n\t"                                                                     \
    "beq 14f\n\t"
// A stretch's length from the pass bits, then its end and tail.
#define LEAN_QUAD_ENTRY_STRETCH                                                                    \
    "sub %[delta], %[colour], %[depth], lsl #1\n\t"                                                \
    "20:\n\t"                                                                                      \
    "add %[tail], %[pass], #1\n\t"                                                                 \
    "rbit %[tail], %[tail]\n\t"                                                                    \
    "clz %[tail], %[tail]\n\t"                                                                     \
    "lsr %[pass], %[pass], %[tail]\n\t"                                                            \
    "bic %[end], %[tail], #3\n\t"                                                                  \
    "add %[end], %[depth], %[end], lsl #1\n\t"                                                     \
    "and %[tail], %[tail], #3\n\t"                                                                 \
    LEAN_QUAD_ENTRY_NONE
// After a stretch (its lanes at its tail's first pixel, end): on past the
// tail and the gap to the next stretch, if any.
#define LEAN_QUAD_NEXT_STRETCH                                                                     \
    "cmp %[pass], #0\n\t"                                                                          \
    "beq 19f\n\t"                                                                                  \
    "rbit %[a0], %[pass]\n\t"                                                                      \
    "clz %[a0], %[a0]\n\t"                                                                         \
    "lsr %[pass], %[pass], %[a0]\n\t"                                                              \
    "add %[a0], %[a0], %[tail]\n\t"                                                                \
    "add %[depth], %[end], %[a0], lsl #1\n\t"                                                      \
    "add %[colour], %[delta], %[depth], lsl #1\n\t"                                                \
    "vdup.32 q10, %[a0]\n\t"                                                                       \
    "vmla.i32 q0, q10, d14[0]\n\t"                                                                 \
    "vmla.i32 q1, q10, d14[1]\n\t"                                                                 \
    "vmla.i32 q2, q10, d15[0]\n\t"                                                                 \
    "vmla.i32 q3, q4, q10\n\t"                                                                     \
    "b 20b\n\t"                                                                                    \
    "19:\n\t"
#define LEAN_QUAD_STRETCH_OPERANDS                                                                 \
    : [u] "+w"(u), [shade] "+w"(shade), [colour] "+r"(colour), [depth] "+r"(depth),               \
      [lanes] "+r"(lanes), [pass] "+r"(pass), [end] "=&r"(stretch_end),                           \
      [tail] "=&r"(stretch_tail), [delta] "=&r"(delta), [a0] "=&r"(a0), [a1] "=&r"(a1),          \
      [a2] "=&r"(a2), [a3] "=&r"(a3)                                                              \
    : "w"(step), "w"(steps)                                                                        \
    : "d2", "d3", "d4", "d5", "d11", "d12", "d13", "d16", "d17", "d18", "d19", "d20", "d21",      \
      "d22", "d23", "d24", "d25", "d26", "d27", "d28", "d29", "d30", "d31", "cc", "memory"
#define LEAN_QUAD_RUN_ANY(DEPTHS, WRAP)                                                            \
    if constexpr (STRETCHES)                                                                       \
        asm volatile(LEAN_QUAD_RUN_OF(LEAN_QUAD_ENTRY_STRETCH, DEPTHS, WRAP)                       \
                         LEAN_QUAD_NEXT_STRETCH LEAN_QUAD_STRETCH_OPERANDS);                       \
    else if constexpr (NONE)                                                                       \
        asm volatile(LEAN_QUAD_RUN_OF(LEAN_QUAD_ENTRY_NONE, DEPTHS, WRAP) LEAN_QUAD_OPERANDS);     \
    else                                                                                           \
        asm volatile(LEAN_QUAD_RUN_OF("", DEPTHS, WRAP) LEAN_QUAD_OPERANDS);
        constexpr bool write_depth = MODE == MODE_FAST || (F & 1) != 0;
        // Every quad tests its own columns (cheaper than a run's test of its
        // whole span): no form without the test.
        static_assert((F & LEAN_PAIR_INSIDE) == 0);
        if constexpr (write_depth) {
            LEAN_QUAD_RUN_ANY(LEAN_QUAD_DEPTHS, LEAN_QUAD_WITH)
        } else {
            LEAN_QUAD_RUN_ANY(LEAN_QUAD_NO_DEPTHS, LEAN_QUAD_WITH)
        }
#undef LEAN_QUAD_RUN_ANY
#undef LEAN_QUAD_STRETCH_OPERANDS
#undef LEAN_QUAD_NEXT_STRETCH
#undef LEAN_QUAD_ENTRY_STRETCH
#undef LEAN_QUAD_ENTRY_NONE
#undef LEAN_QUAD_RUN_OF
#undef LEAN_QUAD_NO_DEPTHS
#undef LEAN_QUAD_DEPTHS
#undef LEAN_QUAD_OPERANDS
#undef LEAN_QUAD_WITH
#undef LEAN_QUAD_RUN
#undef LEAN_QUAD_WRAP_FOUR
#undef LEAN_QUAD_WRAP_FIRST_PAIR
#undef LEAN_QUAD_FIRST_PAIR
#undef LEAN_QUAD_FIRST
#undef LEAN_QUAD_FOUR
#undef LEAN_QUAD_PAIR
#undef LEAN_QUAD_PAIR_OF
#undef LEAN_QUAD_LANES_OF
#undef LEAN_QUAD_FIRST_SHADES
#undef LEAN_QUAD_SECOND_SHADES
#undef LEAN_QUAD_LONE
#undef LEAN_QUAD_FIRST_WIDE
#undef LEAN_QUAD_LONE_WIDE
#undef LEAN_QUAD_PRODUCTS
#undef LEAN_QUAD_WIDE
#undef LEAN_QUAD_THREE
#undef LEAN_QUAD_ROWS2
#undef LEAN_QUAD_WRAP_LOAD2
#undef LEAN_QUAD_WRAP_FIRST_LOADS
#undef LEAN_QUAD_WRAP_BOTH_LOADS
#undef LEAN_QUAD_FOUR_END
#undef LEAN_QUAD_ROWS_AT_28
#undef LEAN_QUAD_WRAP_ADDRESSES
#undef LEAN_QUAD_TAPS
#undef LEAN_QUAD_CHECK2
#undef LEAN_QUAD_CHECK4
#undef LEAN_QUAD_ADDRESSES
    }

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
// The texture's part: from the texels, width and masks alone.
template <bool TWO, int FORM, bool FOG, int MODE>
__attribute__((always_inline)) inline void lean_op_texture(LeanOp<TWO, FORM, FOG, MODE>& op,
                                                           const SpanSetup* s) {
    static_assert(FORM == LEAN_WRAP32 || FORM == LEAN_WRAP16);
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
    if constexpr (LeanOp<TWO, FORM, FOG, MODE>::quads) op.quad_lanes = lean_quad_lanes(op.wrap);
}

// The rest.
template <bool TWO, int FORM, bool FOG, int MODE>
__attribute__((always_inline)) inline void lean_op_rest(LeanOp<TWO, FORM, FOG, MODE>& op,
                                                        const SpanSetup* s) {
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
}

template <bool TWO, int FORM, bool FOG, int MODE>
LeanOp<TWO, FORM, FOG, MODE> lean_op(const SpanSetup* s) {
    LeanOp<TWO, FORM, FOG, MODE> op;
    lean_op_texture(op, s);
    lean_op_rest(op, s);
    return op;
}

// A pixel record kept by each thread for the fused row loop of one path,
// with the SpanSetup's first 32 bytes its texture part was built from
// (texels, sizes, clamps, masks, texel width: the texture part reads no
// other field, so equal bytes give the same part). The first word starts
// as no texels' address can be.
template <class Op>
struct LeanOpKept {
    u32 key[8];
    Op op;
};

// The pixel of a triangle from the kept record: its texture part rebuilt
// only when the draw's texture fields differ from those it was built from,
// the rest (per triangle or read from the frame's state) every time.
template <bool TWO, int FORM, bool FOG, int MODE>
__attribute__((always_inline)) inline const LeanOp<TWO, FORM, FOG, MODE>& lean_op_kept(
    const SpanSetup* s) {
    static_assert(offsetof(SpanSetup, mask_t) < 32 && offsetof(SpanSetup, tex_width) < 32);
    static thread_local LeanOpKept<LeanOp<TWO, FORM, FOG, MODE>> kept = {{~0u}, {}};
    const uint32x4_t a = vld1q_u32((const u32*)s), b = vld1q_u32((const u32*)s + 4);
    const uint32x4_t diff =
        vorrq_u32(veorq_u32(a, vld1q_u32(kept.key)), veorq_u32(b, vld1q_u32(kept.key + 4)));
    const uint32x2_t any = vorr_u32(vget_low_u32(diff), vget_high_u32(diff));
    u32 lo, hi;
    asm("vmov %0, %1, %P2" : "=r"(lo), "=r"(hi) : "w"(any));
    if ((lo | hi) != 0) {
        vst1q_u32(kept.key, a);
        vst1q_u32(kept.key + 4, b);
        lean_op_texture(kept.op, s);
    }
    lean_op_rest(kept.op, s);
    return kept.op;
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
        const auto& op = lean_op_kept<TWO, FORM, FOG, MODE>(tri->setup);
        // (The runs' loops of this pipeline come out shorter with their own
        // test for the other pixel than with lean_no_other; it says `never`
        // too, so that the runs' set-up may leave out what only another
        // pixel reads.)
        struct None {
            typedef void never;
            constexpr bool operator()(u32*, s32) const { return false; }
        };
        const None none;
        if constexpr (MODE != MODE_FAST) {
            return lean_rows<LEAN_USES>(tri, first_row, end_row, op, none, op);
        } else {
            // Without an active map no span marks it: its loop is not built.
            const OverdrawMap& m = gfx_soft_overdraw_map;
            if (!m.active || m.bytes == nullptr)
                return lean_rows<LEAN_USES>(tri, first_row, end_row, op, none, op);
            return rows_map(tri, first_row, end_row, op);
        }
    }

    // The fast path's rows with the map marked where it covers a run (out
    // of line: its pixel record stays off the common path's stack).
    static __attribute__((noinline)) s32 rows_map(const SoftTriangle* tri, s32 first_row,
                                                  s32 end_row,
                                                  const LeanOp<TWO, FORM, FOG, MODE>& op) {
        const auto map_op = lean_op<TWO, FORM, FOG, MODE_FAST_MAP>(tri->setup);
        return lean_rows<LEAN_USES>(
            tri, first_row, end_row, op,
            [](u32* colour, s32 n) { return lean_map_covers(colour, n); }, map_op);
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
