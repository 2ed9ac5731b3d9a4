// The special walkers' triangle record and their shared row walk.
#include "gfx/soft/soft_effect.h"

#include "gfx/soft/soft_backend.h"
#include "gfx/soft/soft_span_support.h"

void gfx_soft_effect_fill(const SoftSetupWork* w, SoftEffectTriangle* out) {
    const SoftTriangle* tri = &w->tri;
    for (int i = 0; i < 3; i++) {
        out->edge0[i] = tri->edge0[i];
        out->edge1[i] = tri->edge1[i];
        out->edge2[i] = tri->edge2[i];
        // Edge i runs from P(i+1) to P(i+2): its weight's x-gradient is g_i.
        out->edge_step[i] = w->weight_dx[i];
        out->z_k[i] = w->vert_z[i];
        out->red_k[i] = w->vert_red[i];
        out->green_k[i] = w->vert_green[i];
        out->blue_k[i] = w->vert_blue[i];
        out->alpha_k[i] = w->vert_alpha[i];
        out->sq_k[i] = w->vert_sq[i];
        out->tq_k[i] = w->vert_tq[i];
        out->q_k[i] = w->vert_q[i];
    }
    out->scale = w->inv_area;
    out->x_min = tri->x_min;
    out->x_end = tri->x_end;
    out->y_min = w->y_min;
    out->y_end = w->y_end;
    out->stride = tri->stride;
    out->flat = tri->flat;
    out->perspective = tri->perspective;
    out->depth = tri->depth;
}

// The crossing column of an edge as a float, held to +-1000000 so that the
// bound added to x_min cannot overflow; a bound that far out empties the row
// or changes nothing, as the unbounded value would. NaN passes the limit:
// the saturating conversions take it to 0, and its weight covers no pixel.
static inline float effect_limit(float t) {
    return t > 1000000.0f ? 1000000.0f : t < -1000000.0f ? -1000000.0f : t;
}

static inline float effect_at(const float* k, float w0, float w1, float w2) {
    return (w1 * k[1] + w0 * k[0]) + w2 * k[2];
}

bool gfx_soft_effect_row(const SoftEffectTriangle* tri, s32 y, SoftEffectRun* run) {
    const float* edges[3] = {tri->edge0, tri->edge1, tri->edge2};
    const float yc = (float)y + 0.5f;
    float e[3];
    s32 lo = tri->x_min, hi = tri->x_end;
    for (int i = 0; i < 3; i++) {
        e[i] = (edges[i][0] - (yc - edges[i][2]) * edges[i][1]) * tri->scale;
        const float d = tri->edge_step[i];
        if (d > 0.0f && e[i] < 0.0f) {
            const s32 c = tri->x_min + gfx_soft_ceil_to_int(effect_limit(-e[i] / d - 0.00001f));
            if (c > lo) lo = c;
        } else if (d < 0.0f) {
            const s32 c = tri->x_min + gfx_soft_floor(effect_limit(-e[i] / d + 0.00001f)) + 1;
            if (c < hi) hi = c;
        } else if (d == 0.0f && e[i] < 0.0f) {
            return false;
        }
    }
    if (lo >= hi) return false;

    // The bounds are estimates: step right to the first pixel all three
    // weights cover (a NaN weight never does).
    s32 x = lo;
    float w[3];
    for (;; x++) {
        if (x >= hi) return false;
        const float dx = (float)(x - tri->x_min);
        w[0] = e[0] + dx * tri->edge_step[0];
        w[1] = e[1] + dx * tri->edge_step[1];
        w[2] = e[2] + dx * tri->edge_step[2];
        if (w[0] >= 0.0f && w[1] >= 0.0f && w[2] >= 0.0f) break;
    }
    run->x = x;
    run->n = hi - x;
    float* v = run->start;
    v[0] = effect_at(tri->z_k, w[0], w[1], w[2]);
    if (tri->flat) {
        v[1] = tri->red_k[0];
        v[2] = tri->green_k[0];
        v[3] = tri->blue_k[0];
        v[4] = tri->alpha_k[0];
    } else {
        v[1] = effect_at(tri->red_k, w[0], w[1], w[2]);
        v[2] = effect_at(tri->green_k, w[0], w[1], w[2]);
        v[3] = effect_at(tri->blue_k, w[0], w[1], w[2]);
        v[4] = effect_at(tri->alpha_k, w[0], w[1], w[2]);
    }
    v[5] = effect_at(tri->sq_k, w[0], w[1], w[2]);
    v[6] = effect_at(tri->tq_k, w[0], w[1], w[2]);
    v[7] = effect_at(tri->q_k, w[0], w[1], w[2]);
    v[8] = tri->perspective && v[7] > 1e-12f ? 1.0f / v[7] : 0.0f;
    return true;
}

// A texture coordinate as 16.16 texels, held to +-16000 texels so that it fits.
static inline s32 effect_texcoord(float x) {
    const float limited = x > 16000.0f ? 16000.0f : x < -16000.0f ? -16000.0f : x;
    return gfx_soft_trunc(limited * 65536.0f);
}

enum { EFFECT_PIECE = 16 };

void gfx_soft_piece_start(const SpanSetup* p, s32 m, float sq, float tq, float w, float w1,
                          const float* shade, bool with_shade, SoftPieceStart* out) {
    const float mf = (float)m;
    // A full piece steps by a sixteenth: a multiply where others divide.
    float s0 = sq, ds = p->dsq_dx, t0 = tq, dt = p->dtq_dx;
    if (p->perspective) {
        s0 = sq * w;
        t0 = tq * w;
        const float s1 = (sq + mf * p->dsq_dx) * w1, t1 = (tq + mf * p->dtq_dx) * w1;
        ds = m == EFFECT_PIECE ? (s1 - s0) * 0.0625f : (s1 - s0) / mf;
        dt = m == EFFECT_PIECE ? (t1 - t0) * 0.0625f : (t1 - t0) / mf;
    }
    out->s = effect_texcoord(s0 * p->tex_width_f);
    out->ds = effect_texcoord(ds * p->tex_width_f);
    out->t = effect_texcoord(t0 * p->tex_height_f);
    out->dt = effect_texcoord(dt * p->tex_height_f);
    if (!with_shade) return;
    const float grad[4] = {p->db_dx, p->dg_dx, p->dr_dx, p->da_dx};
    for (int k = 0; k < 4; k++) {
        if (p->perspective && p->shade_perspective) {
            const float a = shade[k] * w, b = (shade[k] + mf * grad[k]) * w1;
            out->shade[k] = gfx_soft_trunc(a * 65536.0f);
            out->shade_step[k] = gfx_soft_trunc(
                (m == EFFECT_PIECE ? (b - a) * 0.0625f : (b - a) / mf) * 65536.0f);
        } else {
            out->shade[k] = gfx_soft_trunc(shade[k] * 65536.0f);
            out->shade_step[k] = p->dcolour_dx_fixed[k];
        }
    }
}
