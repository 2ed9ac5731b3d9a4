// The colour combiner on the CPU: (A - B) x C / 255 + D per channel, once or
// twice, for everything that does not depend on texels. Texels count as
// white here; the rasteriser's shader applies them. The result is the batch
// vertex colour. An alpha (1 - texel) x C gives C here: the rasteriser
// multiplies by the texel's inverted alpha.
//
// Two evaluations exist: the reference evaluator, which reads the id and the
// raw second cycle every time, and a compiled byte program, which looks its
// operands up in a 21-byte source vector. Products are of two bytes, so the
// program's magnitude x 32897 >> 23 gives the quotient of the division by 255
// exactly (32897 x 255 = 2^23 + 127 keeps the error below 1/255).
#include "gfx/gfx_combiner.h"

#include <cstring>
#include <initializer_list>

#include "gfx/gfx_interp.h"
#include "gfx/gfx_log.h"
#include "gfx/gfx_switches.h"
#include "gfx/gfx_triangles.h"
#include "gfx/soft/soft_shader.h"

#if defined(__ARM_NEON)
#include <arm_neon.h>
#endif

// Turns a combiner id and the colours in gfx_rdp into one colour per vertex, and picks the shader
// record and lerp settings that let the rasteriser finish the job. gfx_combiner_find supplies a
// pool record, and gfx_combiner_analyse then sorts it into pass-through, constant or per-vertex.
// gfx_shade_lerp_setup decides what is left to the rasteriser. It must run before gfx_vc_compile,
// which bakes shade_lerp, two_cycle, prim, env and the second-cycle selectors into gfx_cc.program.
// The vertex functions run that program, so a change to a baked value needs a new compile, whereas
// gfx_eval_combiner reads the live state.
static GfxCombinerState gfx_cc_initial() {
    GfxCombinerState s = {};
    s.sent_texel_lerp = s.sent_shade_lerp = -1;  // nothing sent yet
    return s;
}
GfxCombinerState gfx_cc = gfx_cc_initial();

// Input codes of the id.
enum : u8 { IN_ZERO = 0, IN_TEXEL0 = 1, IN_TEXEL1 = 2, IN_PRIM = 3, IN_SHADE = 4, IN_ENV = 5, IN_TEXEL0_A = 6, IN_LOD = 7 };
// Source vector indices of the program.
enum : u8 {
    // Shade, first result, prim and env each take four consecutive bytes in channel order, so base
    // + ch picks a channel: env blue is 16 + 2 = 18. The compiler, both runners and the table
    // look-up rely on these positions.
    SRC_SHADE = 0, SRC_LOD = 4, SRC_FIRST = 5, SRC_ZERO = 9, SRC_ONE = 10, SRC_HALF = 11, SRC_PRIM = 12,
    SRC_ENV = 16, SRC_PRIM_LOD = 20,
};

static inline u8 gfx_field(u32 id, int i) { return id >> (3 * i) & 7; }  // colour A-D: 0-3, alpha A-D: 4-7
// The two alpha flags count as a formula even when all alpha codes are zero, since (1 - 0) x 0 + 1
// is one too. Only an id with neither codes nor flags gets the opaque default.
static inline bool gfx_has_alpha_formula(u32 id) { return (id & 0x00FFF000u) != 0 || (id & (GFX_CC_ALPHA_A_ONE | GFX_CC_ALPHA_D_ONE)) != 0; }

// The unclamped sum runs from -255 to 510. For A 10, B 200, C 100, D 50 the product is -19000, the
// quotient -74 and the sum -24, which becomes 0.
static inline u8 gfx_clamp_byte(s32 v) { return (u8)(v < 0 ? 0 : v > 255 ? 255 : v); }
// (a - b) x c / 255 + d, the division truncating toward zero.
static inline u8 gfx_combine(s32 a, s32 b, s32 c, s32 d) { return gfx_clamp_byte((a - b) * c / 255 + d); }

// ---------------------------------------------------------------------------
// Shader ids

u32 gfx_cc_shader_id(u32 id, u8 inputs[2][4]) {
    // Only the option bits are carried over. The "one" flags are dropped, so the alpha-A-one bit
    // is free to mark the inverted-texel form set next.
    u32 out = id & (GFX_CC_USE_ALPHA | GFX_CC_FOG | GFX_CC_TEXTURE_EDGE | GFX_CC_NOISE);
    if (gfx_cc_alpha_one_minus_texel(id)) out |= GFX_CC_SHADER_ALPHA_ONE_MINUS_TEXEL;
    for (int part = 0; part < 2; part++) {
        u8 f[4];
        for (int i = 0; i < 4; i++) f[i] = gfx_field(id, 4 * part + i);
        // A part that adds nothing before D keeps only D.
        if (f[0] == f[1] || f[2] == IN_ZERO) f[0] = f[1] = f[2] = IN_ZERO;
        // Colour and alpha number their constants separately, so code 1 may name prim in one part
        // and shade in the other. Unused slots stay 0.
        u8 count = 0;
        for (int i = 0; i < 4; i++) inputs[part][i] = 0;
        for (int i = 0; i < 4; i++) {
            u8 code = 0;
            switch (f[i]) {
            case IN_ZERO: code = 0; break;
            case IN_TEXEL0: code = GFX_CC_IN_TEXEL0; break;
            case IN_TEXEL1: code = GFX_CC_IN_TEXEL1; break;
            case IN_TEXEL0_A: code = GFX_CC_IN_TEXEL0_ALPHA; break;
            default: {
                // A constant that occurs twice shares one slot. Colour codes 3, 5, 1, 5 give
                // inputs 3, 5, 0, 0 and shader codes 1, 2, 5, 2. Four fields can fill at most four
                // slots, so the codes stay within 1-4, below the texel codes.
                int k = 0;
                while (k < count && inputs[part][k] != f[i]) k++;
                if (k == count) inputs[part][count++] = f[i];
                code = (u8)(k + 1);
            }
            }
            out |= (u32)code << (3 * (4 * part + i));
        }
    }
    return out;
}

// ---------------------------------------------------------------------------
// The reference evaluator

static inline u8 gfx_first_value(u8 code, int ch, const u8 shade[4], u8 lod, bool one) {
    switch (code) {
    case IN_TEXEL0: case IN_TEXEL1: case IN_TEXEL0_A: return 255;
    case IN_PRIM: return gfx_rdp.prim[ch];
    case IN_SHADE: return shade[ch];
    case IN_ENV: return gfx_rdp.env[ch];
    case IN_LOD: return lod;
    // Only code 0 gets here, as the field is three bits wide. A "one" flag therefore has an effect
    // only where the field itself is zero.
    default: return one ? 255 : 0;
    }
}

// Second-cycle colour input of the raw selector for operand k (0-3).
static u8 gfx_second_colour(u8 s, int k, int ch, const u8 shade[4], const u8 comb[4], u8 lod) {
    // The raw selectors mean different things per operand, hence k. Selector 0 is the first
    // cycle's result, 6 is one for A and D but zero for B and C, and 7 is one half for A and the
    // first cycle's alpha for C.
    switch (s) {
    case 0: return comb[ch];
    case 1: case 2: return 255;
    case 3: return gfx_rdp.prim[ch];
    case 4: return shade[ch];
    case 5: return gfx_rdp.env[ch];
    case 6: return (k == 0 || k == 3) ? 255 : 0;
    case 7: return k == 0 ? 128 : k == 2 ? comb[3] : 0;
    default: break;
    }
    // From 8 upwards the selectors name something only for C, mostly an alpha spread over the
    // three colour channels. For A, B and D they read as zero.
    if (k != 2) return 0;
    switch (s) {
    case 8: case 9: return 255;
    case 10: return gfx_rdp.prim[3];
    case 11: return shade[3];
    case 12: return gfx_rdp.env[3];
    case 13: return lod;
    case 14: return gfx_rdp.prim_lod;
    // The evaluator takes the low byte as it is, while the compiled operand for this selector is 0
    // or 255. The checked path can therefore report a difference for this input alone.
    case 15: return (u8)gfx_rdp.convert_k5;
    default: return 0;
    }
}

static u8 gfx_second_alpha(u8 s, int k, const u8 shade[4], const u8 comb[4], u8 lod) {
    switch (s) {
    // For C, selector 0 is the LOD fraction and not the first cycle's alpha, so the second-cycle
    // alpha cannot be multiplied by the first result through C.
    case 0: return k == 2 ? lod : comb[3];
    case 1: case 2: return 255;
    case 3: return gfx_rdp.prim[3];
    case 4: return shade[3];
    case 5: return gfx_rdp.env[3];
    case 6: return k == 2 ? gfx_rdp.prim_lod : 255;
    default: return 0;
    }
}

void gfx_eval_combiner(u32 id, const u8 shade[4], u8 lod, u8 out[4]) {
    u8 r[4];
    for (int ch = 0; ch < 4; ch++) {
        int part = ch == 3 ? 4 : 0;
        bool a_one = (id & (ch == 3 ? GFX_CC_ALPHA_A_ONE : GFX_CC_COLOUR_A_ONE)) != 0;
        bool d_one = (id & (ch == 3 ? GFX_CC_ALPHA_D_ONE : GFX_CC_COLOUR_D_ONE)) != 0;
        u8 a = gfx_first_value(gfx_field(id, part), ch, shade, lod, a_one);
        // (1 - texel) x C: the vertex stage gives C, the rasteriser the rest.
        u8 b = ch == 3 && gfx_cc_alpha_one_minus_texel(id) ? 0 : gfx_first_value(gfx_field(id, part + 1), ch, shade, lod, false);
        u8 c = gfx_first_value(gfx_field(id, part + 2), ch, shade, lod, false);
        u8 d = gfx_first_value(gfx_field(id, part + 3), ch, shade, lod, d_one);
        r[ch] = gfx_combine(a, b, c, d);
    }
    // This comes before the second cycle, so selectors that read the first cycle's alpha see 255
    // and not the 0 that an empty formula would give.
    if (!gfx_has_alpha_formula(id)) r[3] = 255;
    if (!gfx_cc.two_cycle) {
        memcpy(out, r, 4);
        return;
    }
    // Bytes 0-3 hold the colour selectors A-D and bytes 4-7 the alpha selectors, unpacked and in
    // the hardware's own coding, not that of the id.
    const u8* s = gfx_rdp.cycle[1];
    u8 o[4];
    for (int ch = 0; ch < 3; ch++) {
        o[ch] = gfx_combine(gfx_second_colour(s[0], 0, ch, shade, r, lod), gfx_second_colour(s[1], 1, ch, shade, r, lod),
                            gfx_second_colour(s[2], 2, ch, shade, r, lod), gfx_second_colour(s[3], 3, ch, shade, r, lod));
        // With a shade lerp the rasteriser blends shade towards a constant by the texel, so it
        // needs the plain shade colour. Alpha still goes through its own formula below.
        if (gfx_cc.shade_lerp) o[ch] = shade[ch];
    }
    o[3] = gfx_combine(gfx_second_alpha(s[4], 0, shade, r, lod), gfx_second_alpha(s[5], 1, shade, r, lod),
                       gfx_second_alpha(s[6], 2, shade, r, lod), gfx_second_alpha(s[7], 3, shade, r, lod));
    // The output is written only after the last read of shade, so both may be the same array.
    memcpy(out, o, 4);
}

// ---------------------------------------------------------------------------
// The program

static u8 gfx_first_operand(u8 code, int ch, bool one) {
    // Has to match gfx_first_value case by case: that one returns the value, this one the index
    // where the value sits in the source vector.
    switch (code) {
    case IN_TEXEL0: case IN_TEXEL1: case IN_TEXEL0_A: return SRC_ONE;
    case IN_PRIM: return (u8)(SRC_PRIM + ch);
    case IN_SHADE: return (u8)(SRC_SHADE + ch);
    case IN_ENV: return (u8)(SRC_ENV + ch);
    case IN_LOD: return SRC_LOD;
    default: return one ? SRC_ONE : SRC_ZERO;
    }
}

// The index counterpart of gfx_second_colour. A selector changed in one must change in the other,
// or the program and the reference part ways.
static u8 gfx_second_colour_operand(u8 s, int k, int ch) {
    switch (s) {
    case 0: return (u8)(SRC_FIRST + ch);
    case 1: case 2: return SRC_ONE;
    case 3: return (u8)(SRC_PRIM + ch);
    case 4: return (u8)(SRC_SHADE + ch);
    case 5: return (u8)(SRC_ENV + ch);
    case 6: return (k == 0 || k == 3) ? SRC_ONE : SRC_ZERO;
    case 7: return k == 0 ? (u8)SRC_HALF : k == 2 ? (u8)(SRC_FIRST + 3) : (u8)SRC_ZERO;
    default: break;
    }
    if (k != 2) return SRC_ZERO;
    switch (s) {
    case 8: case 9: return SRC_ONE;
    case 10: return SRC_PRIM + 3;
    case 11: return SRC_SHADE + 3;
    case 12: return SRC_ENV + 3;
    case 13: return SRC_LOD;
    case 14: return SRC_PRIM_LOD;
    // The vector has no K5 byte: the program takes it as 0 or 255.
    case 15: return gfx_rdp.convert_k5 < 128 ? SRC_ZERO : SRC_ONE;
    default: return SRC_ZERO;
    }
}

static u8 gfx_second_alpha_operand(u8 s, int k) {
    switch (s) {
    case 0: return k == 2 ? (u8)SRC_LOD : (u8)(SRC_FIRST + 3);
    case 1: case 2: return SRC_ONE;
    case 3: return SRC_PRIM + 3;
    case 4: return SRC_SHADE + 3;
    case 5: return SRC_ENV + 3;
    case 6: return k == 2 ? SRC_PRIM_LOD : SRC_ONE;
    default: return SRC_ZERO;
    }
}

void gfx_vc_compile(u32 id) {
    GfxVcProgram& p = gfx_cc.program;
    memset(&p, 0, sizeof p);
    p.src[SRC_ZERO] = 0;
    p.src[SRC_ONE] = 255;
    p.src[SRC_HALF] = 128;
    // Prim, env and the prim LOD are copies taken now. A later change in gfx_rdp does not reach
    // the program until it is compiled again.
    memcpy(&p.src[SRC_PRIM], gfx_rdp.prim, 4);
    memcpy(&p.src[SRC_ENV], gfx_rdp.env, 4);
    p.src[SRC_PRIM_LOD] = gfx_rdp.prim_lod;
    // After the memset every index is 0, which is shade red. Pointing all lanes at the zero byte
    // makes the four unused ones compute 0, whatever the vertex.
    for (int k = 0; k < 4; k++)
        for (int lane = 0; lane < 8; lane++) p.op[0][k][lane] = p.op[1][k][lane] = SRC_ZERO;
    for (int ch = 0; ch < 4; ch++) {
        int part = ch == 3 ? 4 : 0;
        bool a_one = (id & (ch == 3 ? GFX_CC_ALPHA_A_ONE : GFX_CC_COLOUR_A_ONE)) != 0;
        bool d_one = (id & (ch == 3 ? GFX_CC_ALPHA_D_ONE : GFX_CC_COLOUR_D_ONE)) != 0;
        for (int k = 0; k < 4; k++) {
            bool one = (k == 0 && a_one) || (k == 3 && d_one);
            p.op[0][k][ch] = gfx_first_operand(gfx_field(id, part + k), ch, one);
        }
    }
    // Left alone, B would be the white texel and the alpha (255 - 255) x C = 0. With B zero it is
    // 255 x C / 255 = C.
    if (gfx_cc_alpha_one_minus_texel(id)) p.op[0][1][3] = SRC_ZERO;  // as the evaluator
    if (!gfx_has_alpha_formula(id)) {
        // (0 - 0) x 0 + 255
        p.op[0][0][3] = p.op[0][1][3] = p.op[0][2][3] = SRC_ZERO;
        p.op[0][3][3] = SRC_ONE;
    }
    // The second cycle's operands are filled in either way; this flag alone decides whether the
    // runners use them.
    p.two_cycle = gfx_cc.two_cycle;
    const u8* s = gfx_rdp.cycle[1];
    for (int ch = 0; ch < 3; ch++)
        for (int k = 0; k < 4; k++) p.op[1][k][ch] = gfx_second_colour_operand(s[k], k, ch);
    // Replaces the colour lanes by (0 - 0) x 0 + shade, the same override that the evaluator
    // applies after its second cycle.
    if (gfx_cc.shade_lerp)
        for (int ch = 0; ch < 3; ch++) {
            p.op[1][0][ch] = p.op[1][1][ch] = p.op[1][2][ch] = SRC_ZERO;
            p.op[1][3][ch] = (u8)(SRC_SHADE + ch);
        }
    for (int k = 0; k < 4; k++) p.op[1][k][3] = gfx_second_alpha_operand(s[4 + k], k);
}

static void gfx_vc_run_scalar(const u8* src, const u8 op[4][8], u8 out[4]) {
    for (int ch = 0; ch < 4; ch++)
        out[ch] = gfx_combine(src[op[0][ch]], src[op[1][ch]], src[op[2][ch]], src[op[3][ch]]);
}

void gfx_vertex_colors_scalar(const u8 shade[4], u8 lod, u8 out[4]) {
    GfxVcProgram& p = gfx_cc.program;
    // Shade and LOD are the only sources that change per vertex. They are written into the shared
    // program, so two threads must not run it at the same time.
    memcpy(&p.src[SRC_SHADE], shade, 4);
    p.src[SRC_LOD] = lod;
    u8 r[4];
    gfx_vc_run_scalar(p.src, p.op[0], r);
    if (p.two_cycle) {
        // The first result becomes a source for the second cycle. The first cycle never refers to
        // these bytes, so what an earlier vertex left there does no harm.
        memcpy(&p.src[SRC_FIRST], r, 4);
        gfx_vc_run_scalar(p.src, p.op[1], r);
    }
    memcpy(out, r, 4);
}

#if defined(__ARM_NEON)
// All four channels at once: the operands by table look-up, the product of
// two bytes, the quotient by the multiply-shift, the sign put back, D added
// with saturation.
static inline uint8x8_t gfx_vc_run_neon(uint8x8x3_t table, const u8 op[4][8]) {
    uint8x8_t a = vtbl3_u8(table, vld1_u8(op[0]));
    uint8x8_t b = vtbl3_u8(table, vld1_u8(op[1]));
    uint8x8_t c = vtbl3_u8(table, vld1_u8(op[2]));
    uint8x8_t d = vtbl3_u8(table, vld1_u8(op[3]));
    // The absolute difference keeps the product unsigned: at most 255 x 255 = 65025, which fits 16
    // bits. The sign is restored further down.
    uint16x8_t product = vmull_u8(vabd_u8(a, b), c);
    // Only the low four lanes carry channels. The largest intermediate, 65025 x 32897 =
    // 2139127425, fits 32 bits and shifts down to 255.
    uint32x4_t quotient = vshrq_n_u32(vmull_n_u16(vget_low_u16(product), 32897), 23);
    int16x4_t q = vreinterpret_s16_u16(vmovn_u32(quotient));
    // The byte mask is 0xFF where A is below B, and sign extension makes it -1. XOR with -1 and
    // subtracting -1 negates: 74 becomes -75, then -74. As the magnitude was rounded down, this
    // truncates toward zero like the scalar division.
    int16x4_t negative = vget_low_s16(vmovl_s8(vreinterpret_s8_u8(vclt_u8(a, b))));
    q = vsub_s16(veor_s16(q, negative), negative);
    int16x4_t sum = vadd_s16(vreinterpret_s16_u16(vget_low_u16(vmovl_u8(d))), q);
    // Saturating to unsigned bytes does the work of gfx_clamp_byte: -24 becomes 0 and 510 becomes
    // 255.
    return vqmovun_s16(vcombine_s16(sum, sum));
}
#endif

void gfx_vertex_colors_neon(const u8 shade[4], u8 lod, u8 out[4]) {
#if defined(__ARM_NEON)
    if (gfx_switch(GFX_SW_VCNEON)) {
        GfxVcProgram& p = gfx_cc.program;
        memcpy(&p.src[SRC_SHADE], shade, 4);
        p.src[SRC_LOD] = lod;
        uint8x8x3_t table = {{vld1_u8(p.src), vld1_u8(p.src + 8), vld1_u8(p.src + 16)}};
        uint8x8_t r = gfx_vc_run_neon(table, p.op[0]);
        if (p.two_cycle) {
            // The store writes eight bytes. Aimed straight at the first-result slot it would run
            // over the zero, 255 and 128 constants and prim red, so it goes through a buffer and
            // four bytes are copied.
            u8 first[8];
            vst1_u8(first, r);
            memcpy(&p.src[SRC_FIRST], first, 4);
            // The first result lies in bytes 5-8 and so straddles the first two table registers;
            // both need reloading. The third, from byte 16, is unchanged.
            table.val[0] = vld1_u8(p.src);
            table.val[1] = vld1_u8(p.src + 8);
            r = gfx_vc_run_neon(table, p.op[1]);
        }
        u8 result[8];
        vst1_u8(result, r);
        memcpy(out, result, 4);
        return;
    }
#endif
    gfx_vertex_colors_scalar(shade, lod, out);
}

void gfx_vertex_colors_checked(u32 id, const u8 shade[4], u8 lod, u8 out[4]) {
    u8 ref[4], prog[4];
    gfx_eval_combiner(id, shade, lod, ref);
    gfx_vertex_colors_neon(shade, lod, prog);
    // The counter is touched only on a mismatch. It goes on counting after the twentieth, but
    // nothing more is printed. The program must have been compiled for this same id, or the
    // comparison means nothing.
    if (memcmp(ref, prog, 4) != 0 && gfx_cc.vcprog_reports++ < 20)
        gfx_print("vcprog: cc %08X cc2 %d shade %02X%02X%02X%02X lod %d: ref %02X%02X%02X%02X prog %02X%02X%02X%02X\n",
                  id, gfx_cc.two_cycle, shade[0], shade[1], shade[2], shade[3], lod, ref[0], ref[1], ref[2], ref[3],
                  prog[0], prog[1], prog[2], prog[3]);
    memcpy(out, ref, 4);
}

// ---------------------------------------------------------------------------
// The pool

void gfx_combiner_analyse(GfxCombiner* c) {
    bool shade = false, lod = false;
    for (int i = 0; i < 8; i++) {
        // Looks at the first-cycle codes only, and counts an input even where a zero factor
        // cancels it. Such an id merely misses the constant kind.
        shade |= gfx_field(c->id, i) == IN_SHADE;
        lod |= gfx_field(c->id, i) == IN_LOD;
    }
    c->uses_lod = lod;
    c->force_alpha = 0;
    if (!shade && !lod) {
        c->kind = 1;
        return;
    }
    if (lod) {
        c->kind = 2;
        return;
    }
    // One cycle: whether the combiner hands the shade colour on unchanged.
    u8 saved = gfx_cc.two_cycle;
    // The evaluator takes the cycle count from gfx_cc, so it is switched to one cycle for the
    // trials and put back afterwards.
    gfx_cc.two_cycle = 0;
    // Two colours with distinct channels, so that a constant which happens to equal one of them is
    // not mistaken for shade. Neither alpha is 255, which keeps "unchanged" and "forced to one"
    // apart.
    static const u8 tests[2][4] = {{10, 20, 30, 40}, {200, 100, 50, 150}};
    u8 out[2][4];
    for (int t = 0; t < 2; t++) gfx_eval_combiner(c->id, tests[t], 0, out[t]);
    gfx_cc.two_cycle = saved;
    bool rgb = memcmp(out[0], tests[0], 3) == 0 && memcmp(out[1], tests[1], 3) == 0;
    bool alpha_same = out[0][3] == tests[0][3] && out[1][3] == tests[1][3];
    bool alpha_one = out[0][3] == 255 && out[1][3] == 255;
    if (rgb && (alpha_same || alpha_one)) {
        c->kind = 0;
        c->force_alpha = !alpha_same;
    } else {
        c->kind = 2;
    }
}

GfxCombiner* gfx_combiner_pool_get(u32 id) {
    GfxCombinerState& S = gfx_cc;
    // Triangles queued under an earlier record go out first, before recycling can overwrite that
    // record.
    gfx_flush_triangles();
    if (S.used >= GFX_COMBINER_POOL) {
        gfx_print("gfx: combiner pool full, recycling\n");
        // Recycling only resets the count. Old records stop being found at once and are
        // overwritten one by one, so a pointer kept across this call may come to describe another
        // id.
        S.used = 0;
    }
    GfxCombiner* c = &S.pool[S.used++];
    *c = {};
    c->id = id;
    // The call does two things: it fills the record's inputs and returns the id by which the
    // shader is looked up. Combiner ids that differ only in which constants they use can share a
    // shader.
    c->shader = gfx_shader_lookup(gfx_cc_shader_id(id, c->inputs));
    // The caller has to run gfx_combiner_analyse before relying on the kind.
    c->kind = -1;
    S.last = c;
    return c;
}

GfxCombiner* gfx_combiner_find(u32 id) {
    GfxCombinerState& S = gfx_cc;
    // The bound check rejects a remembered record that lies beyond the used part of the pool, even
    // if its id still matches.
    if (S.last != nullptr && S.last->id == id && S.last < S.pool + S.used) return S.last;
    for (u32 i = 0; i < S.used; i++)
        if (S.pool[i].id == id) return S.last = &S.pool[i];
    return gfx_combiner_pool_get(id);
}

// ---------------------------------------------------------------------------
// Constant inputs and shapes

int gfx_cc_color_input(u8 s, u8 rgb[3]) {
    // Returns 0 with a constant in rgb, 1 or 2 for the alpha of texel 0 or 1, and -1 for anything
    // else that is no constant. rgb is written only when 0 is returned.
    const u8* v = nullptr;
    u8 alpha = 0;
    bool repeat = false;
    switch (s) {
    case 3: v = gfx_rdp.prim; break;
    case 5: v = gfx_rdp.env; break;
    case 10: alpha = gfx_rdp.prim[3]; repeat = true; break;
    case 12: alpha = gfx_rdp.env[3]; repeat = true; break;
    case 14: alpha = gfx_rdp.prim_lod; repeat = true; break;
    case 8: return 1;
    case 9: return 2;
    case 0: case 1: case 2: case 4: case 6: case 7: case 11: return -1;
    default: repeat = true; alpha = 0; break;  // 13, 15-31: black
    }
    if (repeat) rgb[0] = rgb[1] = rgb[2] = alpha;
    else memcpy(rgb, v, 3);
    return 0;
}

int gfx_cc_alpha_input(u8 s, u8* alpha) {
    switch (s) {
    case 0: case 7: *alpha = 0; return 0;
    case 3: *alpha = gfx_rdp.prim[3]; return 0;
    case 5: *alpha = gfx_rdp.env[3]; return 0;
    case 6: *alpha = gfx_rdp.prim_lod; return 0;
    case 1: return 1;
    case 2: return 2;
    default: return -1;
    }
}

int gfx_cc_uses_texel1() {
    const u8* c = gfx_rdp.cycle[0];
    // Selector 9 is tested for C alone, where it means texel 1's alpha.
    if (c[0] == 2 || c[1] == 2 || c[3] == 2 || c[2] == 2 || c[2] == 9) return 1;
    for (int i = 4; i < 8; i++)
        if (c[i] == 2) return 1;
    return 0;
}

int gfx_cc_classify_texels(u8 a, u8 b, u8 c, u8 d, int t0a, int t1a) {
    const u8 T0 = 1, T1 = 2;
    bool t0_ab = a == T0 || b == T0, t1_ab = a == T1 || b == T1;
    bool t0_cd = c == T0 || d == T0, t1_cd = c == T1 || d == T1;
    // A negative t0a or t1a says that the formula has no selector for that texel's alpha, as for
    // the alpha part.
    bool c_t1a = t1a >= 0 && c == t1a, c_t0a = t0a >= 0 && c == t0a;
    // Result 2 is (T1 - T0) x C + T0 and 3 the reverse. They are tested first because the next
    // line turns away any other A and B that hold both texels. Otherwise 0 or 1 names the one
    // texel in use, -1 means a mixture, and no texel at all also gives 0.
    if (a == T1 && b == T0 && d == T0) return 2;
    if (a == T0 && b == T1 && d == T1) return 3;
    if (t0_ab && t1_ab) return -1;
    if (t0_ab && t1_cd) return -1;
    if (t0_ab) return c_t1a ? -1 : 0;
    if (t0_cd) return (t1_ab || t1_cd || c_t1a) ? -1 : 0;
    if (t1_ab || t1_cd) return c_t0a ? -1 : 1;
    return c_t1a ? 1 : 0;
}

static inline bool gfx_in(u8 v, std::initializer_list<u8> set) {
    for (u8 s : set)
        if (v == s) return true;
    return false;
}

// The alpha outcome of the two-texture kind.
static int gfx_tpe_alpha_tail(const u8* k) {
    return (k[4] == 2 || k[5] == 2 || k[6] == 2 || k[7] == 2) ? 0 : 1;
}
static int gfx_tpe_alpha_end(const u8* k) {
    u8 al = k[4], be = k[5], ga = k[6], de = k[7];
    // True when none of A, B and C is selector 0 or 4. With a D that is neither as well, the
    // result is 3.
    bool not04 = !gfx_in(al, {0, 4}) && !gfx_in(be, {0, 4}) && !gfx_in(ga, {0, 4});
    if (!gfx_in(de, {0, 4}) && (al == be || not04)) return 3;
    return gfx_tpe_alpha_tail(k);
}
static int gfx_tpe_final(const u8* k, bool use_alpha) {
    if (!use_alpha) return 1;
    if (gfx_in(k[7], {0, 4})) return gfx_tpe_alpha_tail(k);
    if (k[6] != 7) return gfx_tpe_alpha_end(k);
    return 3;
}

int gfx_cc_two_texture_kind(bool use_alpha) {
    const u8* k = gfx_rdp.cycle[0];
    u8 a = k[0], b = k[1], c = k[2], d = k[3], al = k[4], be = k[5], ga = k[6], de = k[7];
    if (d == 0 || d == 4) return 0;
    // A product that counts (A unlike B, C below 16) goes on only with these operand choices; all
    // others are kind 0. With A equal to B, or C from 16 up, the test is skipped.
    if (c < 16 && a != b &&
        !(!gfx_in(a, {0, 4, 7}) && (gfx_in(b, {1, 2, 3, 5}) || b >= 8) && gfx_in(c, {1, 2, 3, 5, 8, 9, 10, 12, 14})))
        return 0;
    int kc = gfx_cc_classify_texels(a, b, c, d, 8, 9);
    int ka = gfx_cc_classify_texels(al, be, ga, de, -1, -1);
    bool t1_colour = a == 2 || b == 2 || c == 2 || c == 9;
    bool t1_rest = d == 2 || al == 2 || be == 2 || ga == 2 || de == 2;
    u8 scratch[3], alpha;
    bool shape = true;
    // Colour selectors 1, 3, 9, 3 mix texel 0 with texel 1's alpha, so kc is -1. Texel 1 is in
    // use, the shape is rejected, and without alpha the result is kind 1.
    if (kc < 0 || ka < 0 || (kc == 0 && ka == 0) || (kc > 1 && gfx_cc_color_input(c, scratch) < 0)) {
        if (t1_colour || t1_rest) shape = false;
    } else if (ka > 1) {
        if ((t1_colour || t1_rest) && gfx_cc_alpha_input(ga, &alpha) < 0) shape = false;
    }
    if (!shape) return gfx_tpe_final(k, use_alpha);
    // The shape checks.
    if (c < 16 && kc < 2) {
        if ((a != b && gfx_in(c, {6, 7, 9, 10, 11, 12, 14, 15})) || a == 7 || b == 6 || b == 7)
            return gfx_tpe_final(k, use_alpha);
    }
    if (!use_alpha || ga == 7 || al == be || (ga != 6 && be != 6) || ka > 1) {
        bool two_cycle = gfx_cycle_type() == GFX_CYCLE_TWO && !gfx_rdp.cycle1_pass;
        // The one exception to kind 0 here: a first cycle of the form (A - K) x texel + K with K
        // prim or env, in a true two-cycle draw.
        if (gfx_switch(GFX_SW_TPEKLERP) && two_cycle && (c == 1 || c == 2) && d == b && (d == 3 || d == 5) && a != d)
            return gfx_tpe_final(k, use_alpha);
        return 0;
    }
    return gfx_tpe_alpha_end(k);
}

// K of a prim (3) or env (5) selector.
static const u8* gfx_k_colour(u8 s) { return s == IN_PRIM ? gfx_rdp.prim : gfx_rdp.env; }

static bool gfx_second_cycle_texel_lerp(const u8** k) {
    const u8* s = gfx_rdp.cycle[1];
    if (!gfx_switch(GFX_SW_TEXLERP2)) return false;
    // Matches (X - K) x first result + K, with K prim or env and X prim, shade, env or one. It is
    // a lerp by the texel only if the first cycle hands the texel on, which the caller checks. k
    // is left untouched on failure.
    if (s[2] == 0 && s[1] == s[3] && (s[3] == 3 || s[3] == 5) && s[0] != s[3] && s[0] >= 3 && s[0] <= 6) {
        *k = gfx_k_colour(s[3]);
        return true;
    }
    return false;
}

void gfx_shade_lerp_setup(u32 id, bool two_cycle) {
    static const u8 white[4] = {255, 255, 255, 255};
    u8 a = gfx_field(id, 0), b = gfx_field(id, 1), c = gfx_field(id, 2), d = gfx_field(id, 3);
    bool a_one = id & GFX_CC_COLOUR_A_ONE, d_one = id & GFX_CC_COLOUR_D_ONE;
    bool texel = false, shade = false;
    const u8* k = nullptr;
    if (!two_cycle) {
        if (c == IN_TEXEL0 && b == d && (d == IN_PRIM || d == IN_ENV) && (a != d || a_one) && !d_one) {
            k = gfx_k_colour(d);
            texel = true;
        }
    } else if (!d_one && c == IN_ZERO && d == IN_TEXEL0) {
        const u8* s = gfx_rdp.cycle[1];
        if (gfx_second_cycle_texel_lerp(&k)) {
            texel = true;
        } else if (gfx_switch(GFX_SW_SHADELERP) && s[2] == 0 && s[1] == 4 && s[3] == 4 &&
                   (s[0] == 3 || s[0] == 5 || s[0] == 6)) {
            // The second cycle is (K - shade) x first result + shade, so the colour to pass on is
            // A; selector 6 is one, hence white.
            k = s[0] == 6 ? white : gfx_k_colour(s[0]);
            texel = shade = true;
        }
    } else if (b == IN_ZERO && d == IN_ZERO && !a_one && gfx_switch(GFX_SW_TEXLERP2M) &&
               ((a == IN_TEXEL0 && c >= IN_PRIM && c <= IN_ENV) || (c == IN_TEXEL0 && a >= IN_PRIM && a <= IN_ENV))) {
        // Here the first cycle is texel 0 times prim, shade or env, in either order, so its result
        // still scales with the texel.
        texel = gfx_second_cycle_texel_lerp(&k);
    }
    // A lerp towards black is no lerp.
    if (texel && !shade && k[0] == 0 && k[1] == 0 && k[2] == 0) texel = false;
    GfxCombinerState& S = gfx_cc;
    S.texel_lerp = texel;
    S.shade_lerp = shade;
    if (texel) memcpy(S.lerp_rgb, k, 3);
    else memset(S.lerp_rgb, 0, 3);
    // The sent flags start at -1, which equals neither 0 nor 1, so the first call always sends.
    // Later calls send only on a change, which spares a flush per draw.
    if (S.sent_texel_lerp != (s8)texel || S.sent_shade_lerp != (s8)shade || memcmp(S.sent_rgb, S.lerp_rgb, 3) != 0) {
        // Must precede the two setters, or triangles already queued would be drawn with the new
        // lerp.
        gfx_flush_triangles();
        // The rasteriser's names are the other way round: its texel-lerp flag
        // is the shade lerp, its shade-lerp state the lerp by the texel.
        gfx_soft_set_texel_lerp(shade);
        gfx_soft_set_shade_lerp(texel, S.lerp_rgb[0], S.lerp_rgb[1], S.lerp_rgb[2]);
        S.sent_texel_lerp = (s8)texel;
        S.sent_shade_lerp = (s8)shade;
        memcpy(S.sent_rgb, S.lerp_rgb, 3);
    }
}

u8 gfx_cc_hint(u32 id, u8 rgb[3]) {
    u8 a = gfx_field(id, 0), c = gfx_field(id, 2), d = gfx_field(id, 3);
    if (!(a == IN_ZERO && (id & GFX_CC_COLOUR_A_ONE) && c == IN_TEXEL0 && (d == IN_PRIM || d == IN_ENV) &&
          !(id & GFX_CC_COLOUR_D_ONE)))
        return 0;
    const u8* k = gfx_k_colour(d);
    // rgb is filled even when the result is 0 because the constant is black or a texel lerp is
    // active. The latter test needs gfx_shade_lerp_setup to have run for this draw.
    memcpy(rgb, k, 3);
    return (k[0] | k[1] | k[2]) != 0 && !gfx_cc.texel_lerp;
}

u8 gfx_combiner_alpha_for(const GfxCombiner* c, u32 id, u8 shade_alpha, u8 lod) {
    static const u8 zero[4] = {0, 0, 0, 0};
    // Alpha depends on no colour channel of shade in either cycle, so the first three values are
    // arbitrary and only the fourth matters.
    u8 test[4] = {90, 140, 200, shade_alpha};
    u8 out[4];
    if (c->kind == 0) return c->force_alpha ? 255 : shade_alpha;
    if (c->kind == 1) {
        gfx_eval_combiner(id, zero, 0, out);
        return out[3];
    }
    gfx_eval_combiner(id, test, lod, out);
    return out[3];
}
