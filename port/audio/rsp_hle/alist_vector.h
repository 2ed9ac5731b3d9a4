// Sample arithmetic shared by the sample-by-sample and the vector forms of
// the commands, so both compute each sample from one definition.
#pragma once

#include <arm_neon.h>

#include "audio/rsp_hle/memory.h"

// Eight samples from any byte address (buffer fields may be odd).
static inline int16x8_t alist_load8(const u8* p) { return vreinterpretq_s16_u8(vld1q_u8(p)); }
static inline void alist_store8(u8* p, int16x8_t v) { vst1q_u8(p, vreinterpretq_u8_s16(v)); }

// One mixed sample: clamped(dst + ((src x gain) >> 15)).
static inline s16 alist_mix1(s16 dst, s16 src, s16 gain) { return clamp16(dst + (((s32)src * gain) >> 15)); }

static inline int16x8_t alist_mix8(int16x8_t dst, int16x8_t src, int16x8_t gain) {
    int32x4_t lo = vshrq_n_s32(vmull_s16(vget_low_s16(src), vget_low_s16(gain)), 15);
    int32x4_t hi = vshrq_n_s32(vmull_s16(vget_high_s16(src), vget_high_s16(gain)), 15);
    lo = vaddw_s16(lo, vget_low_s16(dst));
    hi = vaddw_s16(hi, vget_high_s16(dst));
    return vcombine_s16(vqmovn_s32(lo), vqmovn_s32(hi));
}

// The predictor of ADPCM frames and of the pole filter, over up to 8 samples:
//   out[i] = clamped((x[i] x scale + book1[i] x prev_a + book2[i] x prev_b
//                     + sum over j < i of chain[j] x x[i - 1 - j]) >> shift)
// with the sum in 32 bits, wrapping like the coprocessor's accumulator (the
// vector form's multiply-accumulates wrap the same way).
struct AlistPredictor {
    s32 scale;
    const s16* book1;
    s16 prev_a;
    const s16* book2;
    s16 prev_b;
    const s16* chain;
    int shift;
};

static inline void alist_predict(s16* out, const s16* x, const AlistPredictor& p, u32 count) {
    for (u32 i = 0; i < count; i++) {
        u32 acc = (u32)(x[i] * p.scale) + (u32)(p.book1[i] * p.prev_a) + (u32)(p.book2[i] * p.prev_b);
        for (u32 j = 0; j < i; j++) acc += (u32)(p.chain[j] * x[i - 1 - j]);
        out[i] = clamp16((s32)acc >> p.shift);
    }
}

// Lane i of the result holds chain[i - 1 - m] (0 for i <= m): the chain
// shifted to meet input m.
template <int M>
static inline void alist_predict_chain(int32x4_t& lo, int32x4_t& hi, int16x8_t chain, const s16* x) {
    int16x8_t shifted = vextq_s16(vdupq_n_s16(0), chain, 7 - M);
    lo = vmlal_n_s16(lo, vget_low_s16(shifted), x[M]);
    hi = vmlal_n_s16(hi, vget_high_s16(shifted), x[M]);
}

static inline void alist_predict8(s16* out, const s16* x, const AlistPredictor& p) {
    int16x8_t xv = vld1q_s16(x);
    int32x4_t lo = vmulq_n_s32(vmovl_s16(vget_low_s16(xv)), p.scale);
    int32x4_t hi = vmulq_n_s32(vmovl_s16(vget_high_s16(xv)), p.scale);
    int16x8_t b1 = vld1q_s16(p.book1), b2 = vld1q_s16(p.book2), chain = vld1q_s16(p.chain);
    lo = vmlal_n_s16(lo, vget_low_s16(b1), p.prev_a);
    hi = vmlal_n_s16(hi, vget_high_s16(b1), p.prev_a);
    lo = vmlal_n_s16(lo, vget_low_s16(b2), p.prev_b);
    hi = vmlal_n_s16(hi, vget_high_s16(b2), p.prev_b);
    alist_predict_chain<0>(lo, hi, chain, x);
    alist_predict_chain<1>(lo, hi, chain, x);
    alist_predict_chain<2>(lo, hi, chain, x);
    alist_predict_chain<3>(lo, hi, chain, x);
    alist_predict_chain<4>(lo, hi, chain, x);
    alist_predict_chain<5>(lo, hi, chain, x);
    alist_predict_chain<6>(lo, hi, chain, x);
    int32x4_t shift = vdupq_n_s32(-p.shift);
    lo = vshlq_s32(lo, shift);
    hi = vshlq_s32(hi, shift);
    vst1q_s16(out, vcombine_s16(vqmovn_s32(lo), vqmovn_s32(hi)));
}
