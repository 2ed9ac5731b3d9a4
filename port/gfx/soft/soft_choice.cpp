// Pipeline choice and the route of a set-up triangle to its walker.
#include "gfx/soft/soft_choice.h"

#include <cmath>
#include <cstdlib>

#include "gfx/soft/soft_2d.h"
#include "gfx/soft/soft_backend.h"
#include "gfx/soft/soft_bands.h"
#include "gfx/soft/soft_batch.h"
#include "gfx/soft/soft_hfx.h"
#include "gfx/soft/soft_pipe_general.h"
#include "gfx/soft/soft_pipe_lean.h"
#include "gfx/soft/soft_shader.h"
#include "gfx/soft/soft_sky.h"
#include "gfx/soft/soft_sky_defer.h"
#include "gfx/soft/soft_walk_bands.h"
#include "gfx/soft/soft_walk_rows.h"
#include "gfx/soft/soft_worker.h"

s32 gfx_soft_cmfga_switch = -1;

// Span pipelines by lean_kind; 0 and anything above 5 is the general one.
static const SpanFunction choice_kind_pipelines[6] = {
    gfx_soft_span_general,  gfx_soft_span_lean_alpha, gfx_soft_span_lean_sky,
    gfx_soft_span_lean_lerp, gfx_soft_span_lean_z,    gfx_soft_span_lean_lerp_z,
};

SpanFunction gfx_soft_span_for_kind(u8 lean, u8 lean_kind) {
    if (lean) return gfx_soft_span_lean;
    return lean_kind <= 5 ? choice_kind_pipelines[lean_kind] : gfx_soft_span_general;
}

static inline bool choice_option(int index) { return gfx_soft_switches.option[index] != 0; }

static bool choice_cmfga() {
    if (gfx_soft_cmfga_switch < 0) {
        const char* v = port_getenv("ZUL_CMFGA");
        gfx_soft_cmfga_switch = (v != nullptr && v[0] == '0') ? 0 : 1;
    }
    return gfx_soft_cmfga_switch != 0;
}

// The draw's features that the choice and the statistics look at.
struct ChoiceDraw {
    bool depth;         // D: depth test on
    bool blend;         // B: alpha blending on
    bool constant;      // K: the colour uses a constant input, or two-cycle
    bool hint;          // H: the combiner hint is non-zero
    bool shade_lerp;    // shade-lerp on
    bool texel_lerp;    // texel-lerp on
    bool clamp;         // clamp in s or t
    bool mask_invalid;  // a mask is -1 (a size that is no power of two)
    bool rule_t;        // 16-bit, ZUL_BIL64 on, clamped or a mask of -1
};

static inline ChoiceDraw choice_draw(const SoftSetupWork* w) {
    const SpanSetup* s = &w->setup;
    const SoftDrawState* ds = &gfx_soft_draw_state;
    ChoiceDraw d;
    d.depth = w->depth_test != 0;
    d.blend = s->use_alpha != 0;
    d.constant = w->colour_const || ds->two_cycle;
    d.hint = ds->combiner_hint != 0;
    d.shade_lerp = ds->shade_lerp_on != 0;
    d.texel_lerp = ds->texel_lerp_on != 0;
    d.clamp = s->clamp_s != 0 || s->clamp_t != 0;
    d.mask_invalid = s->mask_s == -1 || s->mask_t == -1;
    d.rule_t = s->texels16 || choice_option(GFX_SOFT_OPT_BIL64) || d.clamp || d.mask_invalid;
    return d;
}

// The colour combines the texel with a constant input (or two-cycle) without
// input 6, on a bilinear draw without a detail texture.
__attribute__((always_inline)) static inline bool
choice_lerp_base(const SoftSetupWork* w, const ChoiceDraw& d) {
    const SpanSetup* s = &w->setup;
    return s->bilinear && w->colour_texel && d.constant && !w->colour_texel1 && !s->detail_on &&
           d.rule_t;
}

// The candidates below test the draw's own flags first: most draws fail on
// them.
__attribute__((always_inline)) static inline bool
choice_lerp_candidate(const SoftSetupWork* w, const ChoiceDraw& d) {
    return d.shade_lerp && !d.texel_lerp && d.depth && !w->blend_twice_taken &&
           choice_option(GFX_SOFT_OPT_LERPLEAN) && choice_option(GFX_SOFT_OPT_CMNEON) &&
           choice_lerp_base(w, d);
}

__attribute__((always_inline)) static inline bool
choice_lerp_z_candidate(const SoftSetupWork* w, const ChoiceDraw& d) {
    return d.shade_lerp && !d.texel_lerp && !d.depth && !d.blend && !w->setup.fog_on &&
           !w->blend_twice_taken && choice_option(GFX_SOFT_OPT_SKYLERP) &&
           choice_option(GFX_SOFT_OPT_LERPLEAN) && choice_option(GFX_SOFT_OPT_CMNEON) &&
           choice_lerp_base(w, d);
}

__attribute__((always_inline)) static inline bool
choice_lean_z_candidate(const SoftSetupWork* w, const ChoiceDraw& d) {
    return !d.depth && d.blend && !d.hint && !d.shade_lerp && !w->setup.fog_on &&
           choice_option(GFX_SOFT_OPT_NOZLEAN) && choice_option(GFX_SOFT_OPT_ALPHALEAN) &&
           choice_option(GFX_SOFT_OPT_CMNEON) && choice_lerp_base(w, d);
}

// The three shade-lerp and lean-z candidates of a draw, worked out once.
struct ChoiceCandidates {
    bool lerp;    // choice_lerp_candidate
    bool lerp_z;  // choice_lerp_z_candidate
    bool lean_z;  // choice_lean_z_candidate
};

// The draw's shader and textures allow a span pipeline at all.
static inline bool choice_may_shader(const SoftSetupWork* w) {
    const SpanSetup* s = &w->setup;
    if (!choice_option(GFX_SOFT_OPT_CMNEON)) return false;
    if (!w->colour_texel || !w->textured) return false;
    if (w->colour_texel1) return false;
    // An inverted texel alpha is shaded by the band walker's own pixel code.
    if (w->alpha_inverse) return false;
    if (s->detail_on) return false;
    if (w->hud && !s->bilinear && gfx_soft_hud_filter_switch > 0) return false;
    return true;
}

// Core draws; with per-pixel fog only the depth-tested one with a constant
// input and neither shade-lerp nor hint, and with a fog mode and ZUL_CMFGA
// "0" none.
static inline bool choice_core(const SoftSetupWork* w, const ChoiceDraw& d) {
    const SpanSetup* s = &w->setup;
    const bool core_lit = !d.shade_lerp && d.depth && d.constant && !d.hint;
    const bool core_plain = !d.depth && !d.blend && !d.constant;
    if (!s->fog_on) return core_lit || core_plain;
    return core_lit && !(s->fog_mode >= 0 && !choice_cmfga());
}

__attribute__((always_inline)) static inline ChoiceCandidates
choice_candidates(const SoftSetupWork* w, const ChoiceDraw& d) {
    return {choice_lerp_candidate(w, d), choice_lerp_z_candidate(w, d),
            choice_lean_z_candidate(w, d)};
}

static u8 choice_may_use(const SoftSetupWork* w, const ChoiceDraw& d) {
    if (!choice_may_shader(w)) return 0;
    if (choice_core(w, d)) return 1;
    const ChoiceCandidates c = choice_candidates(w, d);
    return c.lerp || c.lerp_z || c.lean_z;
}

u8 gfx_soft_may_use_pipeline(const SoftSetupWork* w) { return choice_may_use(w, choice_draw(w)); }

// Steps of the kind decision for a draw that may use a span pipeline.
static inline u16 choice_kind(const SoftSetupWork* w, const ChoiceDraw& d) {
    const SpanSetup* s = &w->setup;
    const bool second = s->second_bilinear != 0;
    const bool detail = s->detail_on != 0;
    const bool bil64 = choice_option(GFX_SOFT_OPT_BIL64);
    bool try_opaque = true;

    // Water lean.
    if (d.blend && !second && bil64 && choice_option(GFX_SOFT_OPT_WATERLEAN) &&
        choice_option(GFX_SOFT_OPT_CMSPEC)) {
        if (s->bilinear && s->fog_on && s->cycle_mode == 3 && !s->depth_write &&
            s->edge_flags == 1 && s->coverage_level <= s->fog_mode && s->fog_mode <= 254 &&
            s->fog_blend <= 1 && s->decal_mode == 0 && !d.clamp && !s->texels16 &&
            !d.mask_invalid && (!detail || second))
            return GFX_SOFT_KIND_LEAN;
        try_opaque = false;
    }

    // Opaque lean.
    if (try_opaque && !second && !d.blend && s->bilinear && !d.clamp && !d.mask_invalid &&
        choice_option(GFX_SOFT_OPT_OPAQUELEAN)) {
        if (s->texels16) {
            if (!detail) return GFX_SOFT_KIND_LEAN;
        } else if (bil64 && (!detail || second)) {
            return GFX_SOFT_KIND_LEAN;
        }
    }

    // Alpha lean. 32-bit texels with ZUL_BIL64 "0" are taken only clamped
    // or with a mask of -1.
    if (!second && s->bilinear && s->fog_blend == 0 && (!detail || second) &&
        choice_option(GFX_SOFT_OPT_ALPHALEAN)) {
        const bool wide_ok = s->texels16 || bil64;
        if (wide_ok ? (d.blend || d.clamp || d.mask_invalid) : (d.clamp || d.mask_invalid))
            return GFX_SOFT_KIND_LEAN_ALPHA;
    }

    // Sky lean.
    if (second && s->bilinear && choice_option(GFX_SOFT_OPT_SKYLEAN)) {
        if (!(!s->texels16 && !bil64 && !d.clamp && !d.mask_invalid))
            return GFX_SOFT_KIND_LEAN_SKY;
    }
    return GFX_SOFT_KIND_GENERAL;
}

u8 gfx_soft_choose_pipeline(SoftSetupWork* w) {
    SpanSetup* s = &w->setup;
    u16 kind = GFX_SOFT_KIND_GENERAL;
    u8 may = 0;
    s->lerp_colour[0] = s->lerp_colour[1] = s->lerp_colour[2] = s->lerp_colour[3] = 0;
    if (choice_may_shader(w)) {
        const ChoiceDraw d = choice_draw(w);
        const ChoiceCandidates c = choice_candidates(w, d);
        may = choice_core(w, d) || c.lerp || c.lerp_z || c.lean_z;
        if (may) {
            kind = choice_kind(w, d);
            if (c.lean_z) kind = GFX_SOFT_KIND_LEAN_Z;
            if (c.lerp) kind = GFX_SOFT_KIND_LEAN_LERP;
            if (c.lerp_z) kind = GFX_SOFT_KIND_LEAN_LERP_Z;
            if (c.lerp || c.lerp_z) {
                const SoftDrawState* ds = &gfx_soft_draw_state;
                s->lerp_colour[0] = (u16)ds->shade_lerp_b;
                s->lerp_colour[1] = (u16)ds->shade_lerp_g;
                s->lerp_colour[2] = (u16)ds->shade_lerp_r;
            }
        }
    }
    s->lean = (u8)(kind & 0xFF);
    s->lean_kind = (u8)(kind >> 8);
    w->tri.span_fn = gfx_soft_span_for_kind(s->lean, s->lean_kind);
    return may;
}

// ---------------------------------------------------------------------------
// Statistics

u32 gfx_soft_draw_signature(const SoftSetupWork* w, s32 walker) {
    const SpanSetup* s = &w->setup;
    const SoftDrawState* ds = &gfx_soft_draw_state;
    const ChoiceDraw d = choice_draw(w);
    u32 sig = 0;
    sig |= (u32)(w->textured != 0) << 0;
    sig |= (u32)(d.depth && w->textured) << 1;
    sig |= (u32)(!d.hint && !w->colour_texel1) << 2;
    sig |= (u32)(d.shade_lerp && !d.texel_lerp) << 3;
    sig |= (u32)d.texel_lerp << 4;
    sig += (u32)ds->combiner_hint << 5;
    sig |= (u32)(w->colour_texel1 != 0) << 6;
    sig |= (u32)(w->colour_texel && w->colour_const) << 7;
    sig |= (u32)(w->colour_texel != 0) << 8;
    sig |= (u32)(w->edge_option != 0) << 9;
    sig |= (u32)(w->alpha_const || ds->two_cycle) << 10;
    sig |= (u32)(w->alpha_texel != 0) << 11;
    sig |= (u32)(s->fog_mode >= 0) << 12;
    sig |= (u32)(gfx_soft_detail.id != 0) << 13;
    sig |= (u32)(s->use_alpha != 0) << 14;
    sig |= (u32)(s->bilinear != 0) << 15;
    sig |= (u32)(s->texels16 != 0) << 16;
    sig |= (u32)(w->fill_rule != 0) << 17;
    sig |= (u32)(s->shade_perspective != 0) << 18;
    sig |= (u32)(s->perspective != 0) << 19;
    sig |= (u32)(w->tri.flat != 0) << 20;
    sig |= (u32)d.clamp << 21;
    sig |= (u32)(gfx_soft_detail.enable != 0) << 22;
    if (walker != GFX_SOFT_STAT_FAST) return sig | GFX_SOFT_SIG_FIXED;
    const u32 top = s->lean ? 0xC7u : (((u32)s->lean_kind << 1) | 1u);
    return (sig & 0xFFFFFFu) | top << 24;
}

void gfx_soft_count_draw(const SoftSetupWork* w, s32 walker) {
    SoftPipelineStats* st = &gfx_soft_stats;
    if (gfx_soft_switches.scalarstat < 0) {
        const char* v = port_getenv("YK_SCALARSTAT");
        gfx_soft_switches.scalarstat = v != nullptr ? (s32)strtol(v, nullptr, 10) : 0;
    }
    if (gfx_soft_switches.scalarstat <= 0 || w->hud) return;
    const u64 box = (u64)(s64)(w->tri.x_end - w->tri.x_min + 1) * (u64)(s64)(w->y_end - w->y_min + 1);
    const float half = fabsf(w->area) * 0.5f;
    const u64 area = half >= 1.8e19f ? ~0ull : (u64)half;
    const u64 estimate = box < area ? box : area;
    st->pixels[walker] += estimate;
    if (walker == GFX_SOFT_STAT_FAST && gfx_soft_switches.scalarstat == 1) return;
    const u32 sig = gfx_soft_draw_signature(w, walker);
    SoftStatSlot* free_slot = nullptr;
    for (int i = 0; i < GFX_SOFT_STAT_SLOTS; i++) {
        SoftStatSlot* slot = &st->slot[i];
        if (slot->pixels == 0) {
            if (free_slot == nullptr) free_slot = slot;
            continue;
        }
        if (slot->signature == sig) {
            slot->pixels += estimate + 1;
            slot->triangles++;
            return;
        }
    }
    if (free_slot == nullptr) return;  // a full table drops the sample
    free_slot->signature = sig;
    free_slot->pixels = estimate + 1;
    free_slot->triangles = 1;
}

// ---------------------------------------------------------------------------
// Route

// The half-resolution water test (gfx_soft_halfwater_candidate), inline for
// the route.
__attribute__((always_inline)) static inline bool choice_halfwater(const SoftSetupWork* w) {
    const SpanSetup* s = &w->setup;
    if (!s->fog_on || s->fog_mode < 0 || gfx_soft_hfx_drawing) return false;
    if (gfx_soft_switches.halfwater < 0) gfx_soft_halfwater_enabled();
    const bool pow2_32 =
        w->tex_entry == nullptr || (s->mask_s >= 0 && s->mask_t >= 0 && !s->texels16);
    // Inside the sky bracket (layer or not) the sky draws take their own ways.
    return gfx_soft_switches.halfwater > 0 && !gfx_soft_pick_active() &&
           !gfx_soft_sky_clip.active && !gfx_soft_sky_flags[0] && !w->hud && s->use_alpha &&
           !s->lean && !s->lean_kind &&
           !s->clamp_s && !s->clamp_t && !s->detail_on && pow2_32;
}

bool gfx_soft_halfwater_candidate(const SoftSetupWork* w) { return choice_halfwater(w); }

u8* gfx_soft_draw_crack_map() {
    const SoftCurrentTarget* t = &gfx_soft_current;
    const u32 pixels = (u32)t->width * (u32)t->height;
    // Sky draws (the bracket open, the layer or not) mark nothing: a pixel
    // only the sky covered stays a hole for the crack filler.
    if (t->colour == t->overlay_colour && t->crack_map != nullptr &&
        gfx_soft_frame.crack_size >= pixels && !gfx_soft_sky_flags[0] && !gfx_soft_sky_clip.active)
        return t->crack_map;
    return nullptr;
}

// The row loop gfx_soft_walk_rows takes for a triangle of this span
// pipeline and draw; the lean pipeline's own loop for the draw straight
// away (its choice is the draw's).
static SoftRowsFunction choice_rows(const SoftTriangle* tri) {
    if (tri->span_fn == &gfx_soft_span_lean) return gfx_soft_lean_rows_for(tri->setup);
    const SoftRowsFunction own = gfx_soft_own_row_loop(tri->span_fn);
    return own ? own : gfx_soft_walk_rows;
}

// The choice of a triangle from the draw-state record: worked out for the
// first triangle of each value of the inputs it reads besides the state
// (fog on, blend-twice taken) and kept for the others. The record's own work
// record keeps the last choice written into it, as does a triangle's.
static __attribute__((noinline)) const SoftChoiceKept* choice_take(SoftSetupWork* w,
                                                                   SoftSetupDraw* d,
                                                                   SoftChoiceKept* k) {
    SpanSetup* s = &w->setup;
    if (w == &d->work) d->work_choice = k;
    if (!k->known) {
        k->may = gfx_soft_choose_pipeline(w);
        k->lean = s->lean;
        k->lean_kind = s->lean_kind;
        for (int i = 0; i < 4; i++) k->lerp_colour[i] = s->lerp_colour[i];
        k->span_fn = w->tri.span_fn;
        k->row_walker = k->may && !w->fill_rule && choice_option(GFX_SOFT_OPT_FASTROWS) &&
                        gfx_soft_switches.pld != 1;
        k->rows = choice_rows(&w->tri);
        k->known = 1;
        gfx_soft_setup_row_choice(d);
        return k;
    }
    s->lean = k->lean;
    s->lean_kind = k->lean_kind;
    for (int i = 0; i < 4; i++) s->lerp_colour[i] = k->lerp_colour[i];
    w->tri.span_fn = k->span_fn;
    gfx_soft_setup_row_choice(d);
    return k;
}

__attribute__((always_inline)) static inline const SoftChoiceKept* choice_kept(SoftSetupWork* w,
                                                                        SoftSetupDraw* d) {
    SoftChoiceKept* k = &d->choice[(w->setup.fog_on != 0) | (w->blend_twice_taken != 0) << 1];
    if (w == &d->work && d->work_choice == k) return k;
    return choice_take(w, d, k);
}

bool gfx_soft_route_quiet() {
    return gfx_soft_pick.on <= 0 && !gfx_soft_hfx.drawing && !gfx_soft_hfx.active &&
           !(gfx_soft_switches.option[GFX_SOFT_OPT_SKYDEFER] != 0 && gfx_soft_sky_flags[0] != 0) &&
           gfx_soft_deferred_count == 0 && gfx_soft_switches.scalarstat == 0 &&
           !gfx_soft_batch_queues && gfx_soft_queue.queued_count == 0 &&
           !gfx_soft_queue.stream_started && !gfx_worker_is_on();
}

static s32 route_full(SoftSetupWork* w, SoftSetupDraw* d, const SoftChoiceKept* kept);
static s32 route_full_quiet(SoftSetupWork* w, SoftSetupDraw* d, const SoftChoiceKept* kept);

// Out of line: its record stays off the stack of the row walker's triangles.
__attribute__((noinline)) s32 gfx_soft_route_band(SoftSetupWork* w, u8 may) {
    static_assert(sizeof(SoftFixedTriangle) < 1024);
    SoftFixedTriangle fixed;
    gfx_soft_setup_fill_fixed(w, may, &fixed);
    fixed.coverage = w->tri.coverage;
    return gfx_soft_draw_fixed_now(w, &fixed);
}

s32 gfx_soft_route_triangle(SoftSetupWork* w, SoftSetupDraw* d) {
    if (d->route_quiet) {
        // What the full route does then for a row-walker triangle that is
        // no half-resolution water: its row loop. Any other may change what
        // the quiet route leaves out.
        const SoftChoiceKept* kept = choice_kept(w, d);
        if (!choice_halfwater(w)) {
            w->tri.coverage = d->crack_map;
            if (kept->row_walker) return kept->rows(&w->tri, w->y_min, w->y_end);
            return gfx_soft_route_band(w, kept->may);
        }
        return route_full_quiet(w, d, kept);
    }
    return route_full(w, d, choice_kept(w, d));
}

// The full route of a triangle of a quiet batch; the batch is quiet after it
// when the state still says so.
static __attribute__((noinline)) s32 route_full_quiet(SoftSetupWork* w, SoftSetupDraw* d,
                                                      const SoftChoiceKept* kept) {
    const s32 drawn = route_full(w, d, kept);
    d->route_quiet = gfx_soft_route_quiet();
    gfx_soft_setup_row_choice(d);
    return drawn;
}

static __attribute__((noinline)) s32 route_full(SoftSetupWork* w, SoftSetupDraw* d, const SoftChoiceKept* kept) {
    SpanSetup* s = &w->setup;
    const u8 may = kept->may;
    if (gfx_soft_pick.on > 0) gfx_soft_pick.bilinear = s->bilinear;

    // Inside the half-resolution layer's drawing: the water walker.
    if (gfx_soft_hfx_drawing) return gfx_soft_hfx_setup_draw(w);

    // Blended water goes to the half-resolution layer; drawn at full
    // resolution only when the layer cannot have its buffers.
    if (choice_halfwater(w)) {
        gfx_soft_run_queued(3521);
        const s32 r = gfx_soft_hfx_draw_triangle(w->vertex[0], w->vertex[1], w->vertex[2],
                                                 w->tri.x_min, w->y_min, w->tri.x_end, w->y_end);
        if (r != -2) return r;
    }
    // A triangle over used cells of the layer lands on the composed water.
    if (gfx_soft_hfx_active && gfx_soft_current.colour == gfx_soft_hfx.target_colour &&
        gfx_soft_hfx_box_used(w->tri.x_min, w->y_min, w->tri.x_end, w->y_end))
        gfx_soft_flush_half_res();

    // Sky of the bracket waits in the deferred list; a triangle drawn while
    // the list is pending goes ahead of it or flushes it first.
    // (Neither has anything to do while the sky-defer switch or the bracket's
    // sky flag is off and the list is empty.)
    if (gfx_soft_switches.option[GFX_SOFT_OPT_SKYDEFER] != 0 && gfx_soft_sky_flags[0] != 0 &&
        gfx_soft_deferred_candidate(w) && gfx_soft_deferred_append(w) == 0)
        return 0;
    if (gfx_soft_deferred_count != 0) gfx_soft_deferred_before_draw(w);

    // The triangle's walker.
    const bool row_walker = kept->row_walker != 0;
    const s32 walker = !may ? GFX_SOFT_STAT_ROWS_NEON
                       : row_walker ? GFX_SOFT_STAT_FAST
                                    : GFX_SOFT_STAT_SCALAR;

    u8* crack = d->crack_map;

    // Statistics only while YK_SCALARSTAT is positive (or not read yet).
    if (gfx_soft_switches.scalarstat != 0) gfx_soft_count_draw(w, walker);

    // Queued draws go to the row bands. They keep the crack map too: the
    // crack filler must see the same coverage whether or not a draw waited
    // in the queue.
    w->tri.coverage = crack;
    if (gfx_soft_batch_queues) return gfx_soft_queue_draw(w, may, row_walker, (u8)walker);

    // Drawn at once, split with the worker while it runs (after what waits
    // in the queue).
    if (gfx_soft_queue.queued_count != 0 || gfx_soft_queue.stream_started) gfx_soft_run_queued(3651);
    if (row_walker) {
        // Without the worker every triangle is walked whole (its box is
        // not empty: at least one row).
        if (!gfx_worker_is_on()) return kept->rows(&w->tri, w->y_min, w->y_end);
        return gfx_soft_draw_rows_now(w);
    }
    return gfx_soft_route_band(w, may);
}
