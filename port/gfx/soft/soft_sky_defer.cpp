// Deferred sky: the list, its row walker and the four run rasterisers.
//
// Per piece of at most 16 pixels of a run: one perspective divide, then the
// texture position (16.16 texels, biased by half a texel so that texel
// centres fall on whole positions) and the shade (16.16 on the 0..255 scale,
// lanes blue, green, red, alpha) step in fixed point. A covered pixel is left
// alone before any texel is read; an uncovered one gets the bilinear texel
// (copy) or the constant moved toward the shade by it (lerp), alpha 255. No
// depth is written and nothing is blended. Texel taps, the filter and the
// lanes are the lean pipelines' own (soft_pipe_lean_frame.h), so a deferred
// sky pixel is the pixel the lean-sky and lean-lerp-z pipelines would write.
#include "gfx/soft/soft_sky_defer.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "gfx/gfx_log.h"
#include "gfx/soft/soft_backend.h"
#include "gfx/soft/soft_bands.h"
#include "gfx/soft/soft_batch.h"
#include "gfx/soft/soft_choice.h"
#include "gfx/soft/soft_pipe_lean_frame.h"
#include "gfx/soft/soft_sky.h"
#include "gfx/soft/soft_worker.h"

SoftDeferredList gfx_soft_deferred;

enum { DEFER_DRAIN_APPEND = 3552 };

// A scene triangle whose largest z lies below this is in front of the far
// plane's depth 0xFFFF, so the depth buffer shows what it covers.
static const float DEFER_NEAR_Z = 0.9999695f;

// ---------------------------------------------------------------------------
// Run rasterisers

bool gfx_soft_all_bytes_set(const u8* bytes, s32 n) {
    if (n == 16) {
        // A byte b is non-zero exactly when ((b & 0x7F) + 0x7F) | b has bit 7.
        u32 w[4];
        memcpy(w, bytes, 16);
        u32 all = 0x80808080u;
        for (int i = 0; i < 4; i++) all &= ((w[i] & 0x7F7F7F7Fu) + 0x7F7F7F7Fu) | w[i];
        return (all & 0x80808080u) == 0x80808080u;
    }
    for (s32 i = 0; i < n; i++)
        if (bytes[i] == 0) return false;
    return true;
}

namespace {

enum : int { SKY_BY_COVER = 0, SKY_BY_DEPTH = 1 };

// YK_SKYRUNS: whole covered pieces skipped (1), never (0), or while the
// interpreter's automatic flag is up (2).
inline bool sky_skips_pieces() {
    const s32 runs = gfx_soft_switches.option[GFX_SOFT_OPT_SKYRUNS];
    return runs == 1 || (runs == 2 && gfx_auto_flag != 0);
}

template <int TEST>
inline bool sky_piece_covered(const u8* cover, const u16* depth, s32 m) {
    if constexpr (TEST == SKY_BY_COVER) return gfx_soft_all_bytes_set(cover, m);
    for (s32 i = 0; i < m; i++)
        if (depth[i] == 0xFFFF) return false;
    return true;
}

template <int TEST>
inline bool sky_covered(const u8* cover, const u16* depth, s32 i) {
    if constexpr (TEST == SKY_BY_COVER) return cover[i] != 0;
    return depth[i] != 0xFFFF;
}

// The nine start values of a run.
struct SkyStart {
    float z, red, green, blue, alpha, sq, tq, q, w;
};

template <int FORM, bool LERP, int TEST>
void sky_run(const SpanSetup* s, u32* colour, const u8* cover, const u16* depth, s32 n,
             SkyStart v) {
    const LeanTexture tex = lean_texture(s);
    const bool persp = s->perspective != 0;
    const bool skip = sky_skips_pieces();
    const float grad[4] = {s->db_dx, s->dg_dx, s->dr_dx, s->da_dx};
    float shade[4] = {v.blue, v.green, v.red, v.alpha};
    uint8x8_t constant = vdup_n_u8(0);
    if constexpr (LERP) {
        const uint16x4_t c16 = vld1_u16(s->lerp_colour);
        constant = vmovn_u16(vcombine_u16(c16, c16));
    }
    float w = v.w, sq = v.sq, tq = v.tq, q = v.q;

    while (n > 0) {
        const s32 m = n < LEAN_RUN ? n : LEAN_RUN;
        const float mf = (float)m;
        const float q1 = q + mf * s->dq_dx;
        const float w1 = persp && q1 > 1e-12f ? 1.0f / q1 : 0.0f;

        if (!(skip && sky_piece_covered<TEST>(cover, depth, m))) {
            SoftPieceStart st;
            gfx_soft_piece_start(s, m, sq, tq, w, w1, shade, LERP, &st);
            // Texel centres fall on whole positions.
            s32 u = st.s - 0x8000, t = st.t - 0x8000;
            const s32 du = st.ds, dt = st.dt;
            int32x4_t sh = vdupq_n_s32(0), sh_step = vdupq_n_s32(0);
            if constexpr (LERP) {
                sh = vld1q_s32(st.shade);
                sh_step = vld1q_s32(st.shade_step);
            }

            for (s32 i = 0; i < m; i++) {
                if (!sky_covered<TEST>(cover, depth, i)) {
                    const uint8x8_t c = lean_bilinear<FORM>(tex, u, t);
                    if constexpr (LERP) {
                        const uint8x8_t k = lean_shade(sh);
                        const uint8x8_t up = lean_div255(vmull_u8(vqsub_u8(k, constant), c));
                        const uint8x8_t down = lean_div255(vmull_u8(vqsub_u8(constant, k), c));
                        lean_store(colour + i, vsub_u8(vadd_u8(constant, up), down));
                    } else {
                        lean_store(colour + i, c);
                    }
                }
                // Positions wrap in 32 bits like the lean pipelines' steps.
                u = (s32)((u32)u + (u32)du);
                t = (s32)((u32)t + (u32)dt);
                if constexpr (LERP) sh = vaddq_s32(sh, sh_step);
            }
        }

        for (int k = 0; k < 4; k++) shade[k] += mf * grad[k];
        v.z += mf * s->dz_dx;
        sq += mf * s->dsq_dx;
        tq += mf * s->dtq_dx;
        w = w1;
        q = q1;
        colour += m;
        if constexpr (TEST == SKY_BY_COVER) cover += m;
        else depth += m;
        n -= m;
    }
}

typedef void (*SkyRun)(const SpanSetup*, u32*, const u8*, const u16*, s32, SkyStart);

// By [lerp][test][texel form].
const SkyRun sky_runs[2][2][4] = {
    {{sky_run<LEAN_WRAP32, false, SKY_BY_COVER>, sky_run<LEAN_WRAP16, false, SKY_BY_COVER>,
      sky_run<LEAN_GENERAL32, false, SKY_BY_COVER>, sky_run<LEAN_GENERAL16, false, SKY_BY_COVER>},
     {sky_run<LEAN_WRAP32, false, SKY_BY_DEPTH>, sky_run<LEAN_WRAP16, false, SKY_BY_DEPTH>,
      sky_run<LEAN_GENERAL32, false, SKY_BY_DEPTH>, sky_run<LEAN_GENERAL16, false, SKY_BY_DEPTH>}},
    {{sky_run<LEAN_WRAP32, true, SKY_BY_COVER>, sky_run<LEAN_WRAP16, true, SKY_BY_COVER>,
      sky_run<LEAN_GENERAL32, true, SKY_BY_COVER>, sky_run<LEAN_GENERAL16, true, SKY_BY_COVER>},
     {sky_run<LEAN_WRAP32, true, SKY_BY_DEPTH>, sky_run<LEAN_WRAP16, true, SKY_BY_DEPTH>,
      sky_run<LEAN_GENERAL32, true, SKY_BY_DEPTH>, sky_run<LEAN_GENERAL16, true, SKY_BY_DEPTH>}},
};

inline void sky_dispatch(bool lerp, int test, const SpanSetup* s, u32* colour, const u8* cover,
                         const u16* depth, s32 n, const SkyStart& v) {
    if (n <= 0) return;
    sky_runs[lerp][test][lean_form(s)](s, colour, cover, depth, n, v);
}

}  // namespace

void gfx_soft_sky_copy_run(const SpanSetup* s, u32* colour, s32 n, const u8* cover, float z,
                           float red, float green, float blue, float alpha, float sq, float tq,
                           float q, float w) {
    sky_dispatch(false, SKY_BY_COVER, s, colour, cover, nullptr, n,
                 {z, red, green, blue, alpha, sq, tq, q, w});
}

void gfx_soft_sky_lerp_run(const SpanSetup* s, u32* colour, s32 n, const u8* cover, float z,
                           float red, float green, float blue, float alpha, float sq, float tq,
                           float q, float w) {
    sky_dispatch(true, SKY_BY_COVER, s, colour, cover, nullptr, n,
                 {z, red, green, blue, alpha, sq, tq, q, w});
}

void gfx_soft_sky_copy_run_z(const SpanSetup* s, u32* colour, const u16* depth, s32 n, float z,
                             float red, float green, float blue, float alpha, float sq, float tq,
                             float q, float w) {
    sky_dispatch(false, SKY_BY_DEPTH, s, colour, nullptr, depth, n,
                 {z, red, green, blue, alpha, sq, tq, q, w});
}

void gfx_soft_sky_lerp_run_z(const SpanSetup* s, u32* colour, const u16* depth, s32 n, float z,
                             float red, float green, float blue, float alpha, float sq, float tq,
                             float q, float w) {
    sky_dispatch(true, SKY_BY_DEPTH, s, colour, nullptr, depth, n,
                 {z, red, green, blue, alpha, sq, tq, q, w});
}

// ---------------------------------------------------------------------------
// Row walker and its worker jobs

static u8* deferred_record_coverage(const SoftEffectTriangle* tri) {
    // The crack map pointer follows the effect record inside its list record.
    const SoftDeferredRecord* r =
        (const SoftDeferredRecord*)((const u8*)tri - offsetof(SoftDeferredRecord, tri));
    return r->coverage;
}

s32 gfx_soft_raster_special_b(const SpanSetup* setup, const SoftEffectTriangle* tri,
                              s32 first_row, s32 end_row) {
    const bool by_depth = gfx_soft_switches.option[GFX_SOFT_OPT_SKYZ] != 0;
    const bool lerp = setup->lean_kind == 5;
    u8* coverage = deferred_record_coverage(tri);
    u32* target = gfx_soft_deferred.target;
    const u8* cover = gfx_soft_deferred.cover;
    s32 pixels = 0;
    for (s32 y = first_row; y < end_row; y++) {
        SoftEffectRun run;
        if (!gfx_soft_effect_row(tri, y, &run)) continue;
        pixels += run.n;
        const size_t i = (size_t)y * tri->stride + run.x;
        if (coverage != nullptr) memset(coverage + i, 1, (size_t)run.n);
        const float* v = run.start;
        const SkyStart start = {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]};
        if (by_depth)
            sky_dispatch(lerp, SKY_BY_DEPTH, setup, target + i, nullptr, tri->depth + i, run.n,
                         start);
        else
            sky_dispatch(lerp, SKY_BY_COVER, setup, target + i, cover + i, nullptr, run.n, start);
    }
    return pixels;
}

void gfx_soft_job_deferred(void* arg) {
    DeferredJob* job = (DeferredJob*)arg;
    job->pixels = gfx_soft_raster_special_b(job->setup, job->triangle, (s32)job->a, job->b);
}

void gfx_soft_job_deferred_claimed(void* arg) {
    DeferredJob* job = (DeferredJob*)arg;
    s32 first, end;
    while (gfx_soft_claim_rows(&job->a, job->b, false, &first, &end))
        job->pixels += gfx_soft_raster_special_b(job->setup, job->triangle, first, end);
}

// ---------------------------------------------------------------------------
// The list

// One record, its rows shared with the worker when the split rule finds a
// split row: by claims from both ends, or in two halves.
static void deferred_draw(const SoftDeferredRecord* r) {
    const SoftEffectTriangle* t = &r->tri;
    // The weights are the edge values times 1/A, so 1/A serves as the sign.
    const s32 split = gfx_soft_split_row(t->x_min, t->x_end, t->y_min, t->y_end, t->edge0[0],
                                         t->edge0[1], t->edge0[2], t->edge1[0], t->edge1[1],
                                         t->edge1[2], t->edge2[0], t->edge2[1], t->edge2[2],
                                         t->scale, t->edge_step[0], t->edge_step[1],
                                         t->edge_step[2]);
    if (split < 0) {
        gfx_soft_raster_special_b(&r->setup, t, t->y_min, t->y_end);
        return;
    }
    DeferredJob job = {&r->setup, t, 0, 0, 0};
    const s32 chunk = gfx_soft_claim_chunk();
    if (chunk > 0) {
        job.a = gfx_soft_claim_word(t->y_min, t->y_end);
        job.b = chunk;
        gfx_worker_post(gfx_soft_job_deferred_claimed, &job);
        s32 first, end;
        while (gfx_soft_claim_rows(&job.a, chunk, true, &first, &end))
            gfx_soft_raster_special_b(&r->setup, t, first, end);
    } else {
        job.a = (u32)split;
        job.b = t->y_end;
        gfx_worker_post(gfx_soft_job_deferred, &job);
        gfx_soft_raster_special_b(&r->setup, t, t->y_min, split);
    }
    gfx_worker_join();
}

void gfx_soft_deferred_draw_all() {
    const s32 count = gfx_soft_deferred_count;
    for (s32 i = 0; i < count; i++) deferred_draw(&gfx_soft_deferred.records[i]);
    gfx_soft_deferred_count = 0;
    gfx_soft_deferred.interrupted = 0;
    if (gfx_soft_deferred.uses_cover) {
        gfx_soft_deferred.uses_cover = 0;
        gfx_soft_overdraw_map.active = 0;
    }
}

bool gfx_soft_deferred_uses(const void* texels) {
    for (s32 i = 0; i < gfx_soft_deferred_count; i++) {
        const SpanSetup& s = gfx_soft_deferred.records[i].setup;
        if (s.texels == texels || s.detail_texels == texels) return true;
    }
    return false;
}

bool gfx_soft_deferred_candidate(const SoftSetupWork* w) {
    const u16 kind = (u16)(w->setup.lean | w->setup.lean_kind << 8);
    return gfx_soft_switches.option[GFX_SOFT_OPT_SKYDEFER] != 0 && gfx_soft_sky_flags[0] != 0 &&
           (kind == GFX_SOFT_KIND_LEAN_SKY || kind == GFX_SOFT_KIND_LEAN_LERP_Z) &&
           !gfx_soft_sky_clip.active && !gfx_soft_pick_active();
}

// The depth-buffer test of a triangle drawn ahead of the list: opaque, depth
// tested and written, into the list's target and nearer than the far plane.
static bool deferred_ahead_by_depth(const SoftSetupWork* w) {
    const SpanSetup* s = &w->setup;
    const float z = fmaxf(w->vert_z[0], fmaxf(w->vert_z[1], w->vert_z[2]));
    return w->depth_test && s->depth_write && !s->use_alpha &&
           gfx_soft_current.colour == gfx_soft_deferred.target && z < DEFER_NEAR_Z;
}

// The sky-cover test: an opaque lean draw on the depth-writing loops, which
// mark the map, into the list's target.
static bool deferred_ahead_by_cover(const SoftSetupWork* w) {
    const SpanSetup* s = &w->setup;
    return s->lean && !s->use_alpha && s->depth_write && s->decal_mode == 0 &&
           gfx_soft_switches.option[GFX_SOFT_OPT_LEANZ] != 0 &&
           gfx_soft_current.colour == gfx_soft_deferred.target;
}

void gfx_soft_deferred_before_draw(const SoftSetupWork* w) {
    if (gfx_soft_deferred_count == 0) return;
    const bool ahead = gfx_soft_deferred.uses_cover ? deferred_ahead_by_cover(w)
                                                    : deferred_ahead_by_depth(w);
    if (ahead) {
        gfx_soft_deferred.interrupted = 1;
        return;
    }
    gfx_soft_run_queued(DEFER_DRAIN_APPEND);
    gfx_soft_flush_queued();
}

// The sky-cover map for the current target, grown when smaller and cleared,
// and handed to the lean pipeline. False when it cannot be had.
static bool deferred_prepare_cover() {
    SoftDeferredList& L = gfx_soft_deferred;
    const SoftCurrentTarget& c = gfx_soft_current;
    const u32 pixels = (u32)c.width * (u32)c.height;
    if (L.cover_size < pixels) {
        u8* bytes = (u8*)realloc(L.cover, pixels);
        if (bytes == nullptr) return false;
        L.cover = bytes;
        L.cover_size = pixels;
    }
    memset(L.cover, 0, pixels);
    gfx_soft_overdraw_map = {1, c.colour, L.cover, pixels};
    L.uses_cover = 1;
    return true;
}

s32 gfx_soft_deferred_append(SoftSetupWork* w) {
    SoftDeferredList& L = gfx_soft_deferred;
    const SoftCurrentTarget& c = gfx_soft_current;
    const bool by_depth = gfx_soft_switches.option[GFX_SOFT_OPT_SKYZ] != 0;
    if (by_depth && gfx_soft_deferred_count > 0 && deferred_ahead_by_depth(w)) L.interrupted = 1;
    if (gfx_soft_deferred_count > 0) {
        gfx_soft_run_queued(DEFER_DRAIN_APPEND);
        if (gfx_soft_deferred_count >= GFX_SOFT_DEFERRED_MAX || L.target != c.colour ||
            L.interrupted)
            gfx_soft_flush_queued();
    }
    u8* coverage = nullptr;
    if (gfx_soft_deferred_count == 0) {
        if (!by_depth) {
            gfx_soft_run_queued(DEFER_DRAIN_APPEND);
            if (!deferred_prepare_cover()) return -1;
        } else {
            L.uses_cover = 0;
        }
    }
    if (by_depth) coverage = gfx_soft_draw_crack_map();
    SoftDeferredRecord* r = &L.records[gfx_soft_deferred_count];
    r->setup = w->setup;
    gfx_soft_effect_fill(w, &r->tri);
    r->coverage = coverage;
    L.target = c.colour;
    L.interrupted = 0;
    gfx_soft_deferred_count++;
    return 0;
}
