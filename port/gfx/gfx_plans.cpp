// Two-texture draw planning: the tpe and blend plans bake the first cycle's
// mix of both tiles into one texture, kept in a cache of 32 shared by both
// and replaced least recently used first; the detail plan binds tile 1's
// texture as the rasteriser's second texture instead.
//
// Coordinates: tile 0's texel (s0 + i, t0 + j) is pre-combined texel (i, j);
// tile 1 reads it through the relative shift code of each direction (0 none,
// 1-10 a right shift, 11-15 a left shift by 16 - code). Exponents are the
// powers of two a shift code scales a coordinate by (code 1 halves it: -1).
#include "gfx/gfx_plans.h"

#include <cstring>

#include "gfx/gfx_combiner.h"
#include "gfx/gfx_frame.h"
#include "gfx/gfx_interp.h"
#include "gfx/gfx_log.h"
#include "gfx/gfx_switches.h"
#include "gfx/gfx_texture.h"
#include "gfx/gfx_tiles.h"
#include "gfx/gfx_triangles.h"
#include "gfx/soft/soft_arena.h"
#include "gfx/soft/soft_backend.h"
#include "gfx/soft/soft_bake.h"

GfxPlans gfx_plans;

// ---------------------------------------------------------------------------
// Shift codes and sizes

s32 gfx_shift_exponent(u32 code) {
    if (code >= 1 && code <= 10) return -(s32)code;
    if (code >= 11 && code <= 15) return 16 - (s32)code;
    return 0;
}

static u32 gfx_tile_shift(const GfxTileDescriptor& d, int direction) { return direction == 0 ? d.shifts : d.shiftt; }

s32 gfx_tile_shift_delta(int direction) {
    const GfxTileDescriptor* t = gfx_tiles.tile;
    if (!gfx_switch(GFX_SW_TILESHIFT)) return (s32)gfx_tile_shift(t[1], direction);
    s32 d = gfx_shift_exponent(gfx_tile_shift(t[1], direction)) - gfx_shift_exponent(gfx_tile_shift(t[0], direction));
    // Beyond a 1024-fold minification or a 32-fold magnification the nearest
    // code stands in: a shift code only reaches 10 right or 5 left.
    if (d < -10) return 10;
    if (d > 5) return 11;
    if (d <= 0) return -d;
    return 16 - d;
}

static bool gfx_power_of_two(u32 v) { return v != 0 && (v & (v - 1)) == 0; }

// Tile 1's extent in one direction, in whole texels, at least 1.
static u32 gfx_tile_extent(const GfxTileDescriptor& d, int direction) {
    s32 ul = direction == 0 ? d.uls : d.ult, lr = direction == 0 ? d.lrs : d.lrt;
    s32 w = (lr - ul + 4) / 4;
    return w < 1 ? 1 : (u32)w;
}

// The pre-combined size in one direction: texture 0's, grown to tile 1's
// repeat when both are powers of two and tile 0 repeats.
static u32 gfx_plan_side(const GfxTextureCacheEntry* e0, const GfxTextureCacheEntry* e1, int direction, bool tpe) {
    const GfxTileDescriptor* t = gfx_tiles.tile;
    u32 mirror_bit = 1u << direction;
    u32 size = direction == 0 ? e0->width : e0->height;
    if (e0->mirror & mirror_bit) size *= 2;
    if (e1 == nullptr) return size;
    u32 w = gfx_tile_extent(t[1], direction);
    u32 mask = direction == 0 ? t[1].masks : t[1].maskt;
    u8 cm1 = direction == 0 ? t[1].eff_cms : t[1].eff_cmt;
    if (tpe && mask >= 1 && mask <= 10 && (1u << mask) > w && !(cm1 & GFX_CM_CLAMP)) w = 1u << mask;
    if (mask >= 1 && mask <= 15 && w > (1u << mask) && gfx_tilemask_enabled()) w = 1u << mask;
    if (e1->mirror & mirror_bit) w *= 2;
    u8 cm0 = direction == 0 ? t[0].eff_cms : t[0].eff_cmt;
    if (gfx_power_of_two(size) && gfx_power_of_two(w) && !(cm0 & GFX_CM_CLAMP) && w > size) size = w;
    return size;
}

static bool gfx_plan_size(const GfxTextureCacheEntry* e0, const GfxTextureCacheEntry* e1, bool tpe, u32* w, u32* h) {
    *w = gfx_plan_side(e0, e1, 0, tpe);
    *h = gfx_plan_side(e0, e1, 1, tpe);
    if ((u64)*w * *h <= GFX_PLAN_MAX_TEXELS) return true;
    gfx_log("  tpe skip size %ux%u\n", *w, *h);
    return false;
}

// Texture 1 can be imported apart from texture 0: its tile has a load of its
// own and the import gave it a texture.
static bool gfx_texture1_importable() {
    const GfxTileDescriptor* t = gfx_tiles.tile;
    return gfx_find_load_slot(t[1].tmem) != gfx_find_load_slot(t[0].tmem) && gfx_texcache.bound[1] != nullptr;
}

void gfx_import_second_texture() {
    GfxTileState& T = gfx_tiles;
    s32 slot0 = gfx_find_load_slot(T.tile[0].tmem), slot1 = gfx_find_load_slot(T.tile[1].tmem);
    if (!gfx_load_slots.slot[slot1].in_use || slot1 == slot0) {
        gfx_import_texture(1);
        return;
    }
    GfxTileDescriptor saved = T.tile[0];
    T.tile[0] = T.tile[1];
    gfx_tile_fix(&T.tile[0]);
    gfx_import_texture(1);
    T.tile[0] = saved;
}

// ---------------------------------------------------------------------------
// The cache of pre-combined textures

static void gfx_plan_key_start(GfxPlanKey* k, const GfxTextureCacheEntry* e0, const GfxTextureCacheEntry* e1, u32 w,
                               u32 h, u32 tag) {
    const GfxTileDescriptor* t = gfx_tiles.tile;
    memset(k, 0, sizeof *k);
    const GfxTextureCacheEntry* e[2] = {e0, e1};
    for (int i = 0; i < 2; i++) {
        if (e[i] == nullptr) continue;
        k->entry[i] = (u16)(e[i] - gfx_texcache.pool);
        k->texture_id[i] = e[i]->texture_id;
        k->texels[i] = e[i]->address;
        k->origin[i] = (u32)(t[i].uls / 4) | (u32)(t[i].ult / 4) << 16;
    }
    k->size = w | h << 16;
    memcpy(k->cycle, gfx_rdp.cycle[0], sizeof k->cycle);
    memcpy(k->prim, gfx_rdp.prim, 4);
    memcpy(k->env, gfx_rdp.env, 4);
    k->tag = tag;
}

// The slot holding the key (hit), else the slot to build it in: the first
// invalid one, else the one least recently used.
static GfxPlanSlot* gfx_plan_find(const GfxPlanKey& key, bool* hit) {
    GfxPlanSlot* victim = nullptr;
    for (GfxPlanSlot& s : gfx_plans.slot) {
        if (s.valid && memcmp(&s.key, &key, sizeof key) == 0) {
            *hit = true;
            return &s;
        }
        if (victim != nullptr && !victim->valid) continue;
        if (victim == nullptr || !s.valid || s.last_used < victim->last_used) victim = &s;
    }
    *hit = false;
    return victim;
}

// A plan's cached texture (a hit: *slot is null), else the slot to bake it in
// and the texture it bakes into: the slot's own, else a new one (0 when none
// can be made). The batch is flushed first: it may still sample the slot's
// old texture.
static u32 gfx_plan_lookup(const GfxPlanKey& key, const char* what, GfxPlanSlot** slot) {
    bool hit = false;
    GfxPlanSlot* s = gfx_plan_find(key, &hit);
    if (hit) {
        s->last_used = gfx_frame_counter();
        gfx_log("  %s hit %u %ux%u\n", what, s->texture_id, key.size & 0xFFFF, key.size >> 16);
        *slot = nullptr;
        return s->texture_id;
    }
    gfx_flush_triangles();
    if (s->texture_id == 0) s->texture_id = gfx_frame.renderer->new_texture();
    *slot = s;
    return s->texture_id;
}

// After the bake: the slot holds the key, or is freed when the bake failed.
static bool gfx_plan_finish(GfxPlanSlot* s, const GfxPlanKey& key, bool baked) {
    if (!baked) {
        s->valid = 0;
        return false;
    }
    s->key = key;
    s->valid = 1;
    s->last_used = gfx_frame_counter();
    return true;
}

void gfx_plans_forget() {
    memset(&gfx_plans, 0, sizeof gfx_plans);
    gfx_plans.detail_period[0] = gfx_plans.detail_period[1] = 1.0f;
}

// ---------------------------------------------------------------------------
// tpe plan

u32 gfx_plan_tpe(int kind, u32* width, u32* height) {
    const GfxTileDescriptor* t = gfx_tiles.tile;
    const GfxTextureCacheEntry* e0 = gfx_texcache.bound[0];
    const GfxTextureCacheEntry* e1 = gfx_texcache.bound[1];
    bool importable = gfx_texture1_importable();
    if (e0 == nullptr) {
        gfx_log("  tpe skip n0 %p n1 %p importable %d\n", (const void*)e0, (const void*)e1, importable);
        return 0;
    }
    // Tile 1 reading tile 0's load in the same way is texture 0 again.
    bool shared = false;
    if (gfx_switch(GFX_SW_TPESHARED) && e1 != nullptr && t[1].maskt != 0 &&
        gfx_find_load_slot(t[1].tmem) == gfx_find_load_slot(t[0].tmem) && e1 == e0 && t[1].format == t[0].format &&
        t[1].size == t[0].size && t[1].line == t[0].line && t[1].cms == t[0].cms && t[1].cmt == t[0].cmt &&
        t[1].masks == t[0].masks && t[1].maskt == t[0].maskt) {
        e1 = e0;
        shared = true;
    }
    bool mirror_ok = gfx_switch(GFX_SW_TPEMIRROR) != 0;
    bool usable1 = e1 != nullptr && importable && (mirror_ok || e1->mirror == 0);
    if ((e0->mirror != 0 && !mirror_ok) || (!usable1 && !shared)) {
        gfx_log("  tpe skip n0 %p n1 %p importable %d\n", (const void*)e0, (const void*)e1, importable);
        return 0;
    }
    u32 w, h;
    if (!gfx_plan_size(e0, e1, true, &w, &h)) return 0;
    u32 shift_s = (u32)gfx_tile_shift_delta(0), shift_t = (u32)gfx_tile_shift_delta(1);
    bool filter = (u64)w * h <= GFX_PLAN_FILTER_TEXELS && gfx_filtering();
    GfxPlanKey key;
    gfx_plan_key_start(&key, e0, e1, w, h, GFX_PLAN_TAG_TPE);
    key.mode = shift_s | shift_t << 8 | (u32)kind << 16 | (u32)gfx_rdp.prim_lod << 24;
    key.mode2 = filter;

    *width = w;
    *height = h;
    GfxPlanSlot* s;
    u32 id = gfx_plan_lookup(key, "tpe", &s);
    if (s == nullptr) return id;
    u8 colours[9];
    memcpy(colours, gfx_rdp.prim, 4);
    memcpy(colours + 4, gfx_rdp.env, 4);
    colours[8] = gfx_rdp.prim_lod;
    const u8* c = gfx_rdp.cycle[0];
    // Kind 1 combines colour only: the pre-combined alpha is texel 0's.
    s32 keep_alpha = (kind & 2) == 0;
    bool baked = id != 0 && gfx_soft_tpe_pass(id, e0->texture_id, e1->texture_id, (s32)w, (s32)h, t[0].uls / 4,
                                              t[0].ult / 4, t[1].uls / 4, t[1].ult / 4, (s32)shift_s, (s32)shift_t, c,
                                              colours, keep_alpha, filter);
    if (!gfx_plan_finish(s, key, baked)) return 0;
    gfx_log("  tpe tex %u %ux%u plan %d cc1 %u %u %u %u / %u %u %u %u\n", id, w, h, kind, c[0], c[1], c[2], c[3], c[4],
            c[5], c[6], c[7]);
    return id;
}

// ---------------------------------------------------------------------------
// Colour and alpha modes of the blend and detail plans

struct GfxTexelModes {
    s32 colour, alpha;          // GFX_SOFT_BLEND_*
    s32 colour_k, alpha_k;      // factor sources (GFX_SOFT_FACTOR_*)
    u8 k[4];                    // colour K red, green, blue, alpha K
};

// The first cycle read as a choice or lerp between the two texels; false
// when it is neither, or a lerp's factor is no constant or texel alpha.
static bool gfx_texel_modes(GfxTexelModes* m) {
    const u8* c = gfx_rdp.cycle[0];
    *m = {};
    m->colour = gfx_cc_classify_texels(c[0], c[1], c[2], c[3], 8, 9);
    m->alpha = gfx_cc_classify_texels(c[4], c[5], c[6], c[7], -1, -1);
    if (m->colour < 0 || m->alpha < 0 || (m->colour == 0 && m->alpha == 0)) return false;
    if (m->colour >= GFX_SOFT_BLEND_T0_TO_T1) {
        m->colour_k = gfx_cc_color_input(c[2], m->k);
        if (m->colour_k < 0) return false;
    }
    if (m->alpha >= GFX_SOFT_BLEND_T0_TO_T1) {
        m->alpha_k = gfx_cc_alpha_input(c[6], &m->k[3]);
        if (m->alpha_k < 0) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// blend plan

u32 gfx_plan_blend(u32* width, u32* height) {
    const GfxTileDescriptor* t = gfx_tiles.tile;
    const GfxTextureCacheEntry* e0 = gfx_texcache.bound[0];
    const GfxTextureCacheEntry* e1 = gfx_texcache.bound[1];
    if (e0 == nullptr || e0->mirror != 0 || !gfx_texture1_importable()) return 0;
    if (e1->mirror != 0 && !gfx_switch(GFX_SW_BLENDMIRROR)) return 0;
    GfxTexelModes m;
    if (!gfx_texel_modes(&m)) return 0;
    u32 w, h;
    if (!gfx_plan_size(e0, e1, false, &w, &h)) return 0;
    u32 shift_s = (u32)gfx_tile_shift_delta(0), shift_t = (u32)gfx_tile_shift_delta(1);
    bool filter = gfx_filtering();
    u32 fractions = 0;
    if (filter && gfx_switch(GFX_SW_BLENDFRAC))
        fractions = (t[0].uls & 3u) | (t[0].ult & 3u) << 2 | (t[1].uls & 3u) << 4 | (t[1].ult & 3u) << 6;
    GfxPlanKey key;
    gfx_plan_key_start(&key, e0, e1, w, h, GFX_PLAN_TAG_BLEND);
    key.mode = shift_s | shift_t << 8 | (u32)m.colour << 16 | (u32)m.alpha << 20 | (u32)m.colour_k << 24 |
               (u32)m.alpha_k << 28;
    key.mode2 = (u32)filter | fractions << 8;
    memcpy(key.constant, m.k, 4);

    *width = w;
    *height = h;
    GfxPlanSlot* s;
    u32 id = gfx_plan_lookup(key, "blend", &s);
    if (s == nullptr) return id;
    bool baked = id != 0 && gfx_soft_blend_pass(id, e0->texture_id, e1->texture_id, (s32)w, (s32)h, t[0].uls / 4,
                                                t[0].ult / 4, t[1].uls / 4, t[1].ult / 4, (s32)shift_s, (s32)shift_t,
                                                m.colour, m.alpha, m.colour_k, m.k, m.alpha_k, m.k[3], filter,
                                                (s32)fractions);
    if (!gfx_plan_finish(s, key, baked)) return 0;
    gfx_log("  blend tex %u %ux%u modes %d/%d k %d:%02X%02X%02X %d:%02X\n", id, w, h, m.colour, m.alpha, m.colour_k,
            m.k[0], m.k[1], m.k[2], m.alpha_k, m.k[3]);
    return id;
}

// ---------------------------------------------------------------------------
// detail plan

float gfx_detail_rebase(s32 exponent, s32 extent, s32 base) {
    if (!gfx_switch(GFX_SW_DETAILREBASE) || extent < 1 || base == 0) return 1.0f;
    s32 n = __builtin_ctz((u32)base);
    s32 k = 0;
    while ((1 << k) < extent && k < 30) k++;
    s32 j = k - exponent - n;
    if (j <= 0) return 1.0f;
    return (float)(1u << (j < 20 ? j : 20));
}

// The weight of texel 1 for a mode: none, all, K or the rest of K.
static u16 gfx_detail_weight(s32 mode, u8 k) {
    switch (mode) {
    case GFX_SOFT_BLEND_T1: return 256;
    case GFX_SOFT_BLEND_T0_TO_T1: return k;
    case GFX_SOFT_BLEND_T1_TO_T0: return (u16)(256 - k);
    default: return 0;
    }
}

static bool gfx_clamps(const GfxTileDescriptor& d) { return ((d.eff_cms | d.eff_cmt) & GFX_CM_CLAMP) != 0; }

int gfx_plan_detail(int forced) {
    GfxPlans& P = gfx_plans;
    const GfxTileDescriptor* t = gfx_tiles.tile;
    const GfxTextureCacheEntry* e0 = gfx_texcache.bound[0];
    const GfxTextureCacheEntry* e1 = gfx_texcache.bound[1];
    if (!gfx_switch(GFX_SW_TILESHIFT) || e0 == nullptr || e1 == nullptr) return 0;
    s32 es = gfx_shift_exponent(t[1].shifts) - gfx_shift_exponent(t[0].shifts);
    s32 et = gfx_shift_exponent(t[1].shiftt) - gfx_shift_exponent(t[0].shiftt);
    bool shared = e0 == e1;
    if (!forced && !shared && es <= 0 && et <= 0) return 0;
    if (!gfx_switch(GFX_SW_DETAIL)) return 0;
    GfxTexelModes m;
    if (forced) {
        m = {};
        m.colour = GFX_SOFT_BLEND_T1;
        const u8* c = gfx_rdp.cycle[0];
        m.alpha = gfx_cc_classify_texels(c[4], c[5], c[6], c[7], -1, -1);
        if (m.alpha >= GFX_SOFT_BLEND_T0_TO_T1) m.alpha_k = gfx_cc_alpha_input(c[6], &m.k[3]);
        if (m.alpha < 0 || m.alpha_k < 0) return 0;
    } else if (!gfx_texel_modes(&m)) {
        return 0;
    }
    // The weights are fixed for the draw: a factor from a texel's alpha
    // cannot be one.
    if (m.colour_k != GFX_SOFT_FACTOR_CONST || m.alpha_k != GFX_SOFT_FACTOR_CONST) return 0;
    if (es < -10 || es > 8 || et < -10 || et > 8) return 0;
    if (gfx_clamps(t[0]) || gfx_clamps(t[1])) return 0;
    u8 mirror_s = t[1].eff_cms & GFX_CM_MIRROR, mirror_t = t[1].eff_cmt & GFX_CM_MIRROR;
    if (t[0].masks != 0 && t[1].masks != 0 && (t[0].eff_cms & GFX_CM_MIRROR) != mirror_s) return 0;
    if (t[0].maskt != 0 && t[1].maskt != 0 && (t[0].eff_cmt & GFX_CM_MIRROR) != mirror_t) return 0;

    GfxDetailBinding b = {};
    b.id = e1->texture_id;
    b.exponent[0] = es;
    b.exponent[1] = et;
    // Tile 0's origin in 16.16 texels (10.2 << 14), the bilinear half texel
    // off, taken into tile 1's scale.
    s32 half = gfx_filtering() ? 0x8000 : 0;
    s32 origin[2] = {(s32)t[0].uls * (1 << 14) - half, (s32)t[0].ult * (1 << 14) - half};
    for (int i = 0; i < 2; i++) {
        s32 e = b.exponent[i];
        b.offset[i] = e >= 0 ? (s32)((u32)origin[i] << e) : origin[i] >> -e;
        b.extent[i] = (s32)gfx_tile_extent(t[1], i);
    }
    for (int i = 0; i < 3; i++) b.weight[i] = gfx_detail_weight(m.colour, m.k[i]);
    b.weight[3] = gfx_detail_weight(m.alpha, m.k[3]);
    b.forced = forced;
    b.mirror[0] = mirror_s != 0;
    b.mirror[1] = mirror_t != 0;

    if (!P.detail_sent || memcmp(&b, &P.detail, sizeof b) != 0) {
        gfx_flush_triangles();
        if (!gfx_soft_select_texture(b.id, es, et, b.offset[0], b.offset[1], b.weight, forced, b.mirror[0],
                                     b.mirror[1], b.extent[0], b.extent[1])) {
            P.detail_sent = 0;
            return 0;
        }
        P.detail = b;
        P.detail_sent = 1;
    }
    // An axis whose detail texture has no power-of-two size never repeats
    // with texture 0: the rebase leaves it alone.
    u32 base[2] = {e0->width * ((e0->mirror & 1) ? 2u : 1u), e0->height * ((e0->mirror & 2) ? 2u : 1u)};
    for (int i = 0; i < 2; i++)
        P.detail_period[i] = gfx_power_of_two((u32)b.extent[i]) ? gfx_detail_rebase(b.exponent[i], b.extent[i], (s32)base[i])
                                                                : 1e9f;
    gfx_log("  detail tex %u (tile 0 %u%s) e %d/%d w %u %u %u %u\n", b.id, e0->texture_id, shared ? ", shared" : "", es,
            et, b.weight[0], b.weight[1], b.weight[2], b.weight[3]);
    return 1;
}
