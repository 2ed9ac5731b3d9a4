// Screen splats (object kinds 93 and 87): textured rectangles laid over one view or every view, placed in view-
// relative coordinates (blood on the lens, flashes, stains, per-player overlays).

#include "game/Effects/Splat/splat.h"

#include <cstring>

#include "game/Effects/Blood/blood.h"
#include "game/Effects/HopMarker/hopmarker.h"
#include "game/Effects/ScreenFx/screenfx_layers.h"
#include "game/Effects/LevelEvents/levelevents.h"
#include "game/Effects/RenderPresets/render_presets.h"
#include "game/core/dl_cache.h"
#include "game/core/dl_words.h"
#include "game/core/view.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/frontend/fade.h"
#include "game/frontend/sprite.h"
#include "game/objects/quad.h"
#include "game/objects/waterfx.h"
#include "port_ram.h"

// The per-frame handlers and the message handlers are filled by the modules
// whose splats use them.
GAME_DATA2 SplatHandler splat_handlers[SPLAT_HANDLERS] = {
    /* 0 */ nullptr,
    /* 1 */ splat_behaviourFallStretch,
    /* 2 */ water_dropSlide,
    /* 3 */ blood_screenSplatDrip,
    /* 4 */ screenfx_glowUpdate,
    /* 5 */ screenfx_needleUpdate,
    /* 6 */ screenrain_sway,
    /* 7 */ screenfx_ringDotUpdate,
    /* 8 */ screenfx_barUpdate,
    /* 9 */ screenfx_scrollBarUpdate,
    /* 10 */ nullptr,
    /* 11 */ screenfx_tickUpdate,
    /* 12 */ hopmarker_update,
    /* 13 */ hopdrop_update,
    /* 14 */ splat_hookFadeIn,
};
// Indexed by the template's type. The entries left null, 0 and 2 to 6, make splat_onMessage drop
// the message for splats of those types.
GAME_DATA2 SplatMessageFn splat_messageHandlers[SPLAT_TYPES] = {
    nullptr, /* 1 */ water_dropOnMessage, nullptr, nullptr, nullptr, nullptr, nullptr,
    /* 7 */ screenfx_splatMessage,
    /* 8 */ hopmarker_onMessage};

// Turns texturing on for the rectangles and loads the identity matrix; splat_trailList turns
// texturing off again.
const DisplayListCommand splat_leadList[] = {
    {dl_word(DL_OP_PIPE_SYNC), 0},
    {DL_MTX_LOAD_MODELVIEW, (u32)(uintptr_t)&view_identityMatrix},
    {dl_word(DL_OP_TEXTURE, 0x000002), 0x80008000},  // texture on, tile 0, half scale
    {dl_word(DL_OP_ENDDL), 0},
};
const DisplayListCommand splat_trailList[] = {
    {dl_word(DL_OP_PIPE_SYNC), 0},
    {dl_word(DL_OP_TEXTURE), 0},  // texture off
    {dl_word(DL_OP_ENDDL), 0},
};

namespace {

// Both kinds in one table, so that the nearness test and the broadcast also reach the splats of
// the later draw group.
const u8 splat_kinds[2] = {SPLAT_KIND, SPLAT_KIND_LATE};

bool splat_isLive(const ObjectHeader* o) { return o->kind == SPLAT_KIND || o->kind == SPLAT_KIND_LATE; }

float absf(float v) { return v < 0.0f ? -v : v; }

}  // namespace

s32 splat_nearnessTest(const SplatTemplate* t, const u8* types, s32 typeCount) {
    for (s32 list = 0; list < OBJECT_LIST_COUNT; list++)
        for (u8 kind : splat_kinds)
            for (ObjectHeader* o = object_lists.heads[list][kind]; o != nullptr; o = o->next) {
                const Splat* e = (const Splat*)o;
                bool listed = false;
                // With a typeCount of 0 nothing is ever listed and the result is 0.
                for (s32 i = 0; i < typeCount; i++) listed |= e->t.type == types[i];
                if (!listed) continue;
                if (absf(e->t.x - t->x) <= t->halfWidth + e->t.halfWidth &&
                    absf(e->t.y - t->y) <= t->halfHeight + e->t.halfHeight)
                    return 1;
            }
    return 0;
}

// The template is copied into the object, so the caller may reuse or discard its own. The
// extraBytes behind the head are not filled here; a creator whose handler reads them must write
// them through the returned pointer, after checking it for null. A null types or a typeCount of 0
// skips the nearness test.
Splat* splat_spawnUnlessNear(const SplatTemplate* t, s32 handler, const u8* types, s32 typeCount, s32 extraBytes,
                             s32 ownerTag, s32 list) {
    if (types != nullptr && typeCount > 0 && splat_nearnessTest(t, types, typeCount)) return nullptr;
    // The kind is fixed at creation; changing the flag in a live splat would not move it to the
    // other draw group.
    s32 kind = (t->flags & SPLAT_LATE_KIND) ? SPLAT_KIND_LATE : SPLAT_KIND;
    Splat* s = (Splat*)object_create(kind, list, SPLAT_HEAD_SIZE + extraBytes, 1, ownerTag, 1);
    if (s == nullptr) return nullptr;
    memcpy(&s->t, t, sizeof(SplatTemplate));
    s->handler = (u8)handler;
    return s;
}

void splat_broadcast(s32 message, void* data) { object_sendToKinds(splat_kinds, 2, data, message); }

void splat_onMessage(ObjectHeader* inst, void* data, s32 message) {
    if (!splat_isLive(inst)) return;
    Splat* s = (Splat*)inst;
    // The type is checked against the table size first, because the template's byte can hold
    // values past the last row.
    if (s->t.type < SPLAT_TYPES && splat_messageHandlers[s->t.type] != nullptr)
        splat_messageHandlers[s->t.type](s, data, message);
}

// The order matters: the timer runs first, so an expired splat goes without its handler being
// called, and the handler and the fade both see this frame's timer. The timer must fall below
// zero: a splat at 2 after a frame of 2 ticks stands at 0 and lives on for this frame.
void splat_update(ObjectHeader* inst, ObjectHeader*) {
    Splat* s = (Splat*)inst;
    SplatTemplate& t = s->t;
    if (t.flags & SPLAT_TIMED) {
        t.timer = (s16)(t.timer - (s32)game_frameTicks);
        if (t.timer < 0) {
            object_kill(inst);
            return;
        }
    }
    s32 keep = 1;
    s32 h = s->handler & 15;
    // Handler 0 or an empty row leaves keep at 1, so such a splat ends only by its timer or from
    // outside.
    if (h != 0 && splat_handlers[h] != nullptr) keep = splat_handlers[h](s);
    // The fade follows the timer and can only lower alpha. With fadeStart 20 and fadeRate 10, a
    // timer of 15 gives 150: an alpha of 255 drops to 150, while an alpha of 100 stays.
    if ((t.flags & SPLAT_FADE) && t.timer < t.fadeStart) {
        s16 v = (s16)(t.timer * t.fadeRate);
        if (v < (s16)t.colour[3]) t.colour[3] = (u8)v;
    }
    if (keep == 0) object_kill(inst);
}

DisplayListCommand* splat_draw(DisplayListCommand* gfx, ObjectHeader* inst, s32 view) {
    const Splat* s = (const Splat*)inst;
    const SplatTemplate& t = s->t;
    if ((t.flags & SPLAT_ONE_VIEW) && t.view != view) return gfx;
    if ((t.flags & SPLAT_HIDE_IN_CUTSCENE) && cutscene_running) return gfx;
    // Each view has its own gate bit, counted up from 0x800; view 2 tests 0x2000. A gated splat
    // needs the zoom off and a fade alpha of at most 200.
    if ((t.flags & (SPLAT_ZOOM_GATE << view)) && (!viewzoom_isOff(view) || fade_getAlpha(view) > 200)) return gfx;
    u8 sync = 1;
    // Without an image, info stays null: no texture is loaded, and the zero image size below makes
    // both texture steps 0.
    const SpriteInfo* info = t.image != SPLAT_NO_IMAGE ? quad_spriteInfo(t.image) : nullptr;
    if (info != nullptr)
        gfx = dl_setTexture(gfx, info, 0, (t.flags & SPLAT_LOAD_MODE_0) ? 0 : 2, SPRITE_ORIGIN, SPRITE_ORIGIN, t.image,
                            6, nullptr, &sync, (t.flags & SPLAT_TEXTURE_MODE_62) ? 62 : 3);
    gfx = dl_setGeometryMode(gfx, t.geometrySet, t.geometryClear);
    s16 pr, pg, pb, pa, er, eg, eb, ea;
    dl_primColourForMode(&pr, &pg, &pb, &pa, t.colour2[0], t.colour2[1], t.colour2[2], t.colour2[3], t.colour[0],
                         t.colour[1], t.colour[2], t.colour[3], t.intensity, t.primMode);
    dl_envColourForMode(&er, &eg, &eb, &ea, t.colour2[0], t.colour2[1], t.colour2[2], t.colour2[3], t.colour[0],
                        t.colour[1], t.colour[2], t.colour[3], t.intensity, t.envMode);
    gfx = dl_setEnvColour(gfx, er, eg, eb, ea, &sync);
    gfx = dl_setPrimColour(gfx, 0, 0, pr, pg, pb, pa, &sync);
    gfx = dl_setCombinePreset(gfx, t.combinePreset, &sync);
    // The unsigned comparison also turns a negative preset into an out-of-range one, which gives a
    // low word of 0 instead of a read outside the table.
    u32 low = (u32)t.renderPreset < RENDER_PRESETS ? renderPreset_mode(t.renderPreset) : 0;
    gfx = dl_setOtherMode(gfx, t.renderBits | t.renderBits3 | sprite_paletteMode | t.renderBits2 | 0x2C00, low, &sync);

    const View& v = view_views[view];
    // An x or y of -1 and 1 are the view's edges. With a centre of 160 and a half width of 160, x
    // = 0.5 lands on pixel 240.
    float cx = v.centreX + v.halfWidth * t.x, cy = v.centreY + v.halfHeight * t.y;
    float hw = v.halfWidth * t.halfWidth, hh = v.halfHeight * t.halfHeight;
    // The rectangle command takes quarter pixels, hence the factor 4.
    s32 left = (s32)((cx - hw) * 4.0f), right = (s32)((cx + hw) * 4.0f);
    s32 top = (s32)((cy - hh) * 4.0f), bottom = (s32)((cy + hh) * 4.0f);
    s32 imageW = info != nullptr ? info->width : 0, imageH = info != nullptr ? info->height : 0;
    // Steps in 1/1024 texel per pixel: the whole image spans the rectangle.
    float rectW = (right - left) * 0.25f, rectH = (bottom - top) * 0.25f;
    // A 32 texel image over 64 pixels gives 512, half a texel per pixel. An empty rectangle gets
    // step 0 instead of a division by zero.
    float fs = rectW > 0.0f ? imageW * 1024.0f / rectW : 0.0f;
    float ft = rectH > 0.0f ? imageH * 1024.0f / rectH : 0.0f;
    if (t.flags & SPLAT_TEXTURE_SCALE) fs *= t.sScale, ft *= t.tScale;
    s32 ds = (s32)fs, dt = (s32)ft;
    s32 s0 = 0, t0 = 0;
    // Mirroring starts at the last texel and steps backwards: a 32 texel image starts at 31 x 32 =
    // 992.
    if (t.flags & SPLAT_MIRROR_S) s0 = (imageW - 1) * 32, ds = -ds;
    if (t.flags & SPLAT_MIRROR_T) t0 = (imageH - 1) * 32, dt = -dt;
    if (t.flags & SPLAT_TEXTURE_OFFSET) s0 += (s32)t.sOffset, t0 += (s32)t.tOffset;
    // The corner fields are unsigned, so a negative left edge is moved to 0 and the texture start
    // advanced by the part cut off. Quarter pixels times 1/1024 texel, shifted by 7, gives 1/32
    // texel: left = -40 (10 pixels) with ds = 512 adds 160, or 5 texels. The step was taken from
    // the uncut width, so the image keeps its scale.
    if (left < 0) {
        s0 += (-left * ds) >> 7;
        left = 0;
    }
    if (top < 0) {
        t0 += (-top * dt) >> 7;
        top = 0;
    }
    gfx = dl_emit(gfx, dl_word(DL_OP_TEXRECT, ((u32)right & 0xFFF) << 12 | ((u32)bottom & 0xFFF)),
                  ((u32)left & 0xFFF) << 12 | ((u32)top & 0xFFF));
    // The rectangle command reads its texture start and then its steps from the two commands right
    // behind it, so nothing may be emitted between the three.
    gfx = dl_emit(gfx, dl_word(DL_OP_RDPHALF_1), (u32)s0 << 16 | ((u32)t0 & 0xFFFF));
    return dl_emit(gfx, dl_word(DL_OP_RDPHALF_2), (u32)ds << 16 | ((u32)dt & 0xFFFF));
}

// Needs at least 16 extra bytes, with the two speeds at offsets 8 and 12.
s32 splat_behaviourFallStretch(Splat* s) {
    float speeds[2];
    memcpy(speeds, s->extra + 8, sizeof speeds);
    const float dt = game_frameTime;
    speeds[0] += 0.125f * dt;
    speeds[1] += 0.08f * dt;
    memcpy(s->extra + 8, speeds, sizeof speeds);
    s->t.y += dt * speeds[0];
    s->t.halfHeight += dt * speeds[1];
    if (s->t.y > 130.0f) return 0;
    // Worked out in a signed int so that passing zero is seen instead of wrapping in the byte.
    // From alpha 255 the splat lasts 127 ticks and goes on the 128th.
    s32 alpha = (s32)s->t.colour[3] - 2 * (s32)game_frameTicks;
    if (alpha < 0) return 0;
    s->t.colour[3] = (u8)alpha;
    return 1;
}
