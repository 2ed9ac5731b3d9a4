// Particle drawing: one screen-aligned texture rectangle per particle and
// view at the particle's projected depth, its render state set through the
// state cache so that a run of alike particles costs little more than the
// rectangles.
#include "game/Effects/RenderPresets/render_presets.h"
#include "game/core/dl_cache.h"
#include "game/core/dl_words.h"
#include "game/core/geometry.h"
#include "game/core/math_convert.h"
#include "game/core/objsprite.h"
#include "game/core/view.h"
#include "game/flow/frame_state.h"
#include "game/frontend/sprite.h"
#include "game/particles/lighting.h"
#include "game/particles/particle.h"

// Turns a particle into one texture rectangle for one view. Drawing first applies the view masks
// and the pre-draw hook, then projects the position, sizes the rectangle and drops it if it lies
// wholly outside the view. Depth, colours, texture and render modes are set next, and the
// rectangle with its texture coordinates comes last. Every early exit returns the display list
// pointer unchanged, so a hidden particle adds no commands.
enum : u32 {
    PARTICLE_GEOMETRY_CLEAR_ALWAYS = 0x110000,
    PARTICLE_OTHER_HIGH = 0x2CA0,       // dithering, filtered conversion, bilinear
    PARTICLE_OTHER_TWO_CYCLE = 0x100000,
    PARTICLE_OTHER_LOW_PRIM_DEPTH = 0x4,
    PARTICLE_PRIM_DEPTH = dl_word(DL_OP_PRIM_DEPTH),
    // Rectangle coordinates are in quarter pixels, so this limit is 1023.75 pixels.
    PARTICLE_COORD_MAX = 0xFFF,
};

void particle_primColourForMode(s16* r, s16* g, s16* b, s16* a, const Particle* p) {
    const ParticleTemplate& t = p->t;
    // The shift divides by 256 rather than 255, so two full values of 255 give 254.
    s16 fadeA = (s16)((t.colour1[3] * t.alpha) >> 8);
    switch (t.primMode) {
    case 1: *r = *g = *b = 0, *a = fadeA; break;
    case 2: *r = t.colour1[0], *g = t.colour1[1], *b = t.colour1[2], *a = fadeA; break;
    case 3: *r = t.colour2[0], *g = t.colour2[1], *b = t.colour2[2], *a = fadeA; break;
    case 4: *r = *g = *b = 0, *a = 0; break;
    case 5: *r = *g = *b = 0, *a = t.alpha; break;
    case 6: *r = *g = *b = 0, *a = 0; break;
    case 7: *r = t.colour1[0], *g = t.colour1[1], *b = t.colour1[2], *a = t.alpha; break;
    case 8: *r = t.colour1[0], *g = t.colour1[1], *b = t.colour1[2], *a = 0; break;
    default:
        *r = (s16)((t.colour1[0] * t.brightness) >> 8);
        *g = (s16)((t.colour1[1] * t.brightness) >> 8);
        *b = (s16)((t.colour1[2] * t.brightness) >> 8);
        *a = 0;
        break;
    }
}

// Fills the second colour input, chosen by envMode independently of primMode. Modes 4 and 6 give
// the same result, and values outside 1 to 9 fall to the default, a grey of the particle's
// brightness.
void particle_envColourForMode(s16* r, s16* g, s16* b, s16* a, const Particle* p) {
    const ParticleTemplate& t = p->t;
    s16 B = t.brightness;
    switch (t.envMode) {
    case 1: *r = *g = *b = 0, *a = 0; break;
    case 2: *r = *g = *b = B, *a = 0; break;
    case 3: *r = t.colour1[0], *g = t.colour1[1], *b = t.colour1[2], *a = 0; break;
    case 4:
    case 6: *r = t.colour2[0], *g = t.colour2[1], *b = t.colour2[2], *a = t.alpha; break;
    case 5: *r = *g = *b = 0, *a = 0; break;
    case 7: *r = *g = *b = B, *a = t.alpha; break;
    case 8: *r = *g = *b = 0, *a = t.alpha; break;
    case 9: *r = t.colour1[0], *g = t.colour1[1], *b = t.colour1[2], *a = t.alpha; break;
    default: *r = *g = *b = B, *a = (s16)((t.colour1[3] * t.alpha) >> 8); break;
    }
}

// Rectangle coordinates: at least 0 and, so that a huge particle cannot
// wrap round the 12-bit field, at most 0xFFF.
static u32 particle_coord(s32 v) {
    if (v < 0) return 0;
    return v > (s32)PARTICLE_COORD_MAX ? PARTICLE_COORD_MAX : (u32)v;
}

DisplayListCommand* particle_draw(DisplayListCommand* gfx, ObjectHeader* inst, s32 view) {
    Particle* p = (Particle*)inst;
    const ParticleTemplate& t = p->t;
    // Bit n of the mask allows view n: mask 2 shows the particle in view 1 only.
    if ((t.flags & PARTICLE_VIEW_MASK) && !(t.viewMask >> view & 1)) return gfx;
    u8 sync = 1;
    if ((t.flags & PARTICLE_PREDRAW) && t.preDrawHook != -1) {
        const s32 index = PARTICLE_PREDRAW_BASE + t.preDrawHook;
        if (index < PARTICLE_PREDRAW_BASE || index >= PARTICLE_HOOKS)
            port_fatal("particle pre-draw hook %d outside the hook table", (int)t.preDrawHook);
        // Runs before the template values below are read. Since t refers to the particle itself,
        // changes the hook makes to size, colour or position take effect in this same draw.
        if (particle_hookTables.hooks[index](p, nullptr, view) == 0) return gfx;
    }
    if ((t.flags & PARTICLE_VIEW_SOURCE) && t.viewMaskSource != nullptr &&
        !(((const u16*)t.viewMaskSource)[1] >> view & 1))
        return gfx;
    Vec3f at = t.position;
    if (t.flags & PARTICLE_USE_OFFSET) at.x += t.offset.x, at.y += t.offset.y, at.z += t.offset.z;
    float screen[2], z, w, inv;
    if (!view_projectPointClipped(&at, screen, &z, &w, &inv, (u8)view)) return gfx;
    const View* v = &view_views[view];
    // The inverse depth factor shrinks the rectangle with distance. The size limits that follow
    // apply to these projected half sizes, not to the world sizes.
    float halfW = inv * t.sizeX * v->scaleX * 16.949f, halfH = inv * t.sizeY * v->scaleY * 16.949f;
    if (t.flags & PARTICLE_MAX_SIZE) {
        if (halfW > t.maxScreenSize) halfW = t.maxScreenSize;
        if (halfH > t.maxScreenSize) halfH = t.maxScreenSize;
    }
    if (t.flags & PARTICLE_MIN_SIZE) {
        if (halfW < (float)t.minScreenSize) halfW = (float)t.minScreenSize;
        if (halfH < (float)t.minScreenSize) halfH = (float)t.minScreenSize;
    }
    float x = screen[0], y = screen[1];
    if (v->left > x + halfW || v->right < x - halfW || v->top > y + halfH || v->bottom < y - halfH) return gfx;
    // Converts to quarter pixels: a centre at 100 with half width 8 gives 368 and 432.
    s32 x0 = math_truncToInt(4.0f * (x - halfW)), x1 = math_truncToInt(4.0f * (x + halfW));
    s32 y0 = math_truncToInt(4.0f * (y - halfH)), y1 = math_truncToInt(4.0f * (y + halfH));
    // The pipe sync must precede the primitive depth change, because earlier rectangles may still
    // be drawing with the old state. Clearing sync records that it has been issued before the
    // setters below receive the flag.
    gfx = dl_emit(gfx, dl_word(DL_OP_PIPE_SYNC), 0);
    sync = 0;
    const ViewViewport& vp = v->viewports[game_frameParity & 1];
    // Applies the perspective divide and the viewport's depth scale and offset by hand, since a
    // rectangle has no vertices to carry depth. One value serves the whole particle.
    float depth = (float)vp.translate[2] + (z * inv) * (float)vp.scale[2];
    gfx = dl_emit(gfx, PARTICLE_PRIM_DEPTH, (u32)math_truncToInt(depth * 32.0f) << 16);

    const SpriteInfo* info = spriteImageTable != nullptr ? &spriteImageTable[t.sprite] : nullptr;
    s32 width = info != nullptr ? info->width : 0, height = info != nullptr ? info->height : 0;
    // The texture step per pixel has 10 fraction bits. A 32-texel image across 128 quarter pixels
    // gives 1024, one texel per pixel. The comparison avoids dividing by zero when the rectangle
    // collapses.
    s32 dsdx = x0 < x1 ? math_truncToInt((float)(width * 4096) / (float)(x1 - x0)) : 0;
    s32 dtdy = y1 > y0 ? math_truncToInt((float)(height * 4096) / (float)(y1 - y0)) : 0;
    s32 s = 0, tt = 0;
    // Mirroring starts at the last texel and steps backwards. Start coordinates have 5 fraction
    // bits, so a width of 32 starts at 31 * 32 = 992.
    if (t.flags & PARTICLE_MIRROR_X) s = (width - 1) * 32, dsdx = -dsdx;
    if (t.flags & PARTICLE_MIRROR_Y) tt = (height - 1) * 32, dtdy = (s16)-dtdy;

    s16 pr, pg, pb, pa, er, eg, eb, ea;
    if (t.flags & PARTICLE_LIT) {
        particle_primColourForMode(&pr, &pg, &pb, &pa, p);
        u8 lit[3];
        lighting_shadeParticle(view, math_truncToInt(t.position.x), math_truncToInt(t.position.y),
                               math_truncToInt(t.position.z), 255, lit, 0, 0);
        // Lit particles take their environment colour from the lighting at their position, so
        // envMode is not used; the primitive colour still follows primMode.
        er = lit[0], eg = lit[1], eb = lit[2], ea = t.alpha;
    } else {
        particle_envColourForMode(&er, &eg, &eb, &ea, p);
        particle_primColourForMode(&pr, &pg, &pb, &pa, p);
    }
    gfx = dl_setCombinePreset(gfx, t.renderPreset >> 8, &sync);
    gfx = dl_setGeometryMode(gfx, t.geometrySet, t.geometryClear | PARTICLE_GEOMETRY_CLEAR_ALWAYS);
    gfx = dl_setPrimColour(gfx, 0, 0, pr, pg, pb, pa, &sync);
    gfx = dl_setEnvColour(gfx, er, eg, eb, ea, &sync);
    if (info != nullptr)
        gfx = dl_setTexture(gfx, info, t.animPos, 2, SPRITE_ORIGIN, SPRITE_ORIGIN, t.sprite, 6, nullptr, &sync,
                            (t.flags & PARTICLE_RETAIN) ? 62 : 3);
    u32 high = sprite_paletteMode | PARTICLE_OTHER_HIGH | ((t.flags & PARTICLE_TWO_CYCLE) ? PARTICLE_OTHER_TWO_CYCLE : 0);
    gfx = dl_setOtherMode(gfx, high, renderPreset_mode(t.renderPreset & 0xFF) | PARTICLE_OTHER_LOW_PRIM_DEPTH, &sync);

    // The left edge is clamped to 0 below, so the texture start must skip the hidden part or the
    // image would slide. With x0 at -40 and a step of 1024, s gains 320, which is 10 texels for 10
    // pixels. This follows mirroring so that the step has its final sign.
    if (x0 < 0) s += -(x0 * dsdx) >> 7;
    if (y0 < 0) tt += -(y0 * dtdy) >> 7;
    // The command takes the lower right corner first, then the upper left. The two half words
    // after it carry its texture start and steps, so nothing may be emitted between the three.
    gfx = dl_emit(gfx, dl_word(DL_OP_TEXRECT, particle_coord(x1) << 12 | particle_coord(y1)),
                  particle_coord(x0) << 12 | particle_coord(y0));
    gfx = dl_emit(gfx, dl_word(DL_OP_RDPHALF_1), (u32)(u16)s << 16 | (u16)tt);
    // The casts to 16 bits keep a negative step's sign bits out of the neighbouring field.
    gfx = dl_emit(gfx, dl_word(DL_OP_RDPHALF_2), (u32)(u16)dsdx << 16 | (u16)dtdy);
    return gfx;
}
