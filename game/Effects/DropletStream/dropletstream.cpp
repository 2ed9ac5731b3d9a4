// Droplet streams: creation, the shared flight of the chain, the grow and
// shrink steps, the fade and shrink near the end of the timer, and the strip.
#include "game/Effects/DropletStream/dropletstream.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "game/Effects/RenderPresets/render_presets.h"
#include "game/core/dl_words.h"
#include "game/core/math_convert.h"
#include "game/core/math_interp.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/frontend/sprite.h"
#include "game/objects/frame_blocks.h"
#include "game/objects/quad.h"
#include "game/player/player_camera.h"

// Moves a chain of droplet points held in a ring and draws it as a textured strip turned towards
// the viewer. psys_createSet8 copies the parameters into the system's extra bytes, and that copy
// is the state the handlers share: dropstream_move reads its velocities, dropstream_behave
// rewrites its colour and width, and dropstream_draw turns these into vertices. Growing and
// shrinking steps can be started from either the motion or the behaviour byte. Points run from the
// oldest at tail to the newest just before headSlot.
enum : u32 {
    DROPSTREAM_OTHER_HIGH = 0x00082CA0,
    DROPSTREAM_OTHER_EXTRA = 0x00100000,
};

ParticleSystem* psys_createSet8(ParticleSystemTemplate* t, s32 extraBytes, const void* params, const void* placement,
                                s32 ownerTag, s32 list) {
    // Writes the class into the caller's own template. Only the parameter block is filled in
    // below; the extraBytes after it are left to the caller.
    t->psClass = DROPSTREAM_CLASS;
    ParticleSystem* s = psys_create(t, extraBytes + DROPSTREAM_PARAMS_SIZE, DROPSTREAM_POINT_SIZE, DROPSTREAM_HANDLERS,
                                    DROPSTREAM_HANDLERS, DROPSTREAM_HANDLERS, 0, 0, placement, ownerTag, list);
    if (s == nullptr) return nullptr;
    memcpy(s->extra, params, sizeof(DropletStreamParams));
    return s;
}

s32 dropstream_grow(ParticleSystem* s) {
    DropletStreamParams* p = dropstream_params(s);
    if (s->count < s->t.capacity - 1) {
        DropletPoint* d = dropstream_point(s, s->headSlot);
        d->x = s->t.origin.x, d->y = s->t.origin.y, d->z = s->t.origin.z;
        d->speed = p->startSpeed;
        psys_ringPush(s);
    }
    // Tested again after the push, so growth switches itself off in the same call that adds the
    // last point. With a capacity of 6 that is the fifth point, as one slot stays free.
    if (s->count >= s->t.capacity - 1) p->behaviourStep = -1;
    return 1;
}

s32 dropstream_shrink(ParticleSystem* s) {
    // Removes the newest point by stepping headSlot back, leaving tail alone. Two points are the
    // least it keeps: asked to shrink further, it returns 0, which both callers pass on.
    if (s->count < 3) return 0;
    s->count = (s8)(s->count - 1);
    s->headSlot = (s8)psys_ringPrevious(s, s->headSlot);
    return 1;
}

// One list for both step bytes: motion step m is entry m, behaviour step b
// entry b + 1; -1 (and 0 for motion) is none.
typedef s32 (*DropletStepFn)(ParticleSystem* s);
static const DropletStepFn dropstream_steps[3] = {nullptr, dropstream_grow, dropstream_shrink};

static s32 dropstream_runStep(ParticleSystem* s, s32 entry) {
    // Entries outside the table count as success, so a step of -1 simply carries on. The bound
    // must match the table's size.
    if (entry <= 0 || entry >= 3) return 1;
    return dropstream_steps[entry](s);
}

s32 dropstream_move(ParticleSystem* s, s32) {
    DropletStreamParams* p = dropstream_params(s);
    const float dt = game_frameTime;
    s32 slot = s->tail;
    for (s32 i = 0; i < s->count; i++) {
        DropletPoint* d = dropstream_point(s, slot);
        d->x += p->velocityX * dt;
        // Uses the speed from before this frame's gravity, which is why speed is updated
        // afterwards. With speed 10, gravity -2 and dt 1, y rises by 9 and speed becomes 8.
        // Gravity is added, so a negative value pulls down.
        d->y += d->speed * dt + p->gravity * dt * dt * 0.5f;
        d->z += p->velocityZ * dt;
        d->speed += p->gravity * dt;
        slot = math_ringNext(slot, s->t.capacity);
    }
    // Runs after the points have moved, so a droplet added here stays at the origin until the next
    // move.
    if (dropstream_runStep(s, p->motionStep) == 0) return 0;
    if (s->count > 0) {
        const DropletPoint* o = dropstream_point(s, s->tail);
        s->lightPosition = {o->x, o->y, o->z};
    } else {
        s->lightPosition = {0.0f, 0.0f, 0.0f};
    }
    return 1;
}

s32 dropstream_behave(ParticleSystem* s, s32) {
    DropletStreamParams* p = dropstream_params(s);
    if (p->behaviourStep >= 0 && dropstream_runStep(s, p->behaviourStep + 1) == 0) return 0;
    const s32 timer = s->t.timer;
    if ((p->flags & DROPSTREAM_FADES) && timer < p->fadeStart) {
        s32 a = timer * p->fadeStep, limit = dropstream_alphaLimit(p);
        // The 16-bit alpha is stored low byte first and only when it is below the limit, so fading
        // does not brighten the stream. A timer of 20 with a fadeStep of 8 gives 160.
        if (a < limit) {
            p->colour[3] = (u8)a;
            p->colour[4] = (u8)(a >> 8);
        }
    }
    if ((p->flags & DROPSTREAM_SHRINKS) && timer < p->shrinkStart && p->shrinkDisabled == 0)
        for (u32 i = 0; i < game_frameTicks; i++) p->width *= p->shrinkFactor;
    return 1;
}

DisplayListCommand* dropstream_draw(ParticleSystem* s, DisplayListCommand* gfx, s32 view) {
    // Besides having no strip to draw, a single point would make the divisions by count - 1 below
    // divide by zero.
    if (s->count < 2) return gfx;
    const s32 pairs = s->t.capacity;
    // Sized by capacity rather than count, so the block's size stays the same as the chain grows
    // or shrinks.
    u8* block = (u8*)fxutil_getFrameBlock(s->frameBlocks, view, pairs * DROPSTREAM_VERTEX_PAIR, nullptr);
    if (block == nullptr) return gfx;
    const DropletStreamParams* p = dropstream_params(s);
    const u8* c = p->colour;
    const s32 alpha = dropstream_alphaLimit(p);
    u8 sync = 1;
    s16 r, g, b, a;
    dl_primColourForMode(&r, &g, &b, &a, c[0], c[1], c[2], c[8], c[5], c[6], c[7], (u8)alpha, alpha, p->primMode);
    gfx = dl_setPrimColour(gfx, 0, 0, r, g, b, a, &sync);
    dl_envColourForMode(&r, &g, &b, &a, c[0], c[1], c[2], c[8], c[5], c[6], c[7], alpha, c[8], p->envMode);
    gfx = dl_setEnvColour(gfx, r, g, b, a, &sync);
    const SpriteInfo* info = quad_spriteInfo(DROPSTREAM_SPRITE_ROW);
    if (info != nullptr) gfx = dl_setTexture(gfx, info, 0, 0, 0, 0, DROPSTREAM_SPRITE_ROW, 6, nullptr, &sync, 62);
    gfx = dl_setGeometryMode(gfx, p->geometrySet, p->geometryClear);
    u32 high = DROPSTREAM_OTHER_HIGH | ((p->flags & DROPSTREAM_HIGH_BIT) ? (u32)DROPSTREAM_OTHER_EXTRA : 0u) |
               (info != nullptr ? sprite_paletteMode : 0);
    gfx = dl_setOtherMode(gfx, high, renderPreset_mode(p->renderPreset), &sync);
    const float* eye = player_getPosition(view);
    const s32 step = 255 / (s->count - 1);
    s32 slot = psys_ringPrevious(s, s->headSlot);
    const DropletPoint* newer = nullptr;
    for (s32 i = 0; i < s->count && i < pairs; i++) {
        const DropletPoint* d = dropstream_point(s, slot);
        s32 olderSlot = psys_ringPrevious(s, slot);
        // Walks from newest to oldest. The newest point has no newer neighbour, so it borrows the
        // segment to the next older one; all segments run from older to newer, which keeps the two
        // edges on consistent sides.
        const DropletPoint* from = newer != nullptr ? d : dropstream_point(s, olderSlot);
        const DropletPoint* to = newer != nullptr ? newer : d;
        float sx = to->x - from->x, sy = to->y - from->y, sz = to->z - from->z;
        float ox = d->x - eye[0], oy = d->y - eye[1], oz = d->z - eye[2];
        // The cross product of the segment and the line from the eye is at right angles to both,
        // so the strip shows its flat side. It is scaled to width on each side, and a segment
        // pointing straight at the eye gives zero length and collapses the pair.
        float nx = sy * oz - sz * oy, ny = sz * ox - sx * oz, nz = sx * oy - sy * ox;
        float len = sqrtf(nx * nx + ny * ny + nz * nz);
        float k = len == 0.0f ? 0.0f : p->width / len;
        nx *= k, ny *= k, nz *= k;
        EffectVertex* v = (EffectVertex*)(block + i * DROPSTREAM_VERTEX_PAIR);
        for (s32 j = 0; j < 2; j++) {
            float sign = j == 0 ? 1.0f : -1.0f;
            v[j].x = (s16)math_truncToInt(d->x + sign * nx);
            v[j].y = (s16)math_truncToInt(d->y + sign * ny);
            v[j].z = (s16)math_truncToInt(d->z + sign * nz);
            v[j].flag = 0;
            v[j].s = (s16)(j == 0 ? 0 : 0x800);
            v[j].t = (s16)(i * 0x800 / (s->count - 1));
            v[j].r = v[j].g = v[j].b = 255;
            // The newest pair is fully transparent and the oldest nearly opaque: five points give
            // 0, 63, 126, 189 and 252.
            v[j].a = (u8)(i * step);
        }
        if (i > 0) {
            // Each quad joins the previous pair to this one, so the first pair emits nothing.
            gfx = dl_emitStripQuad(gfx, block + (i - 1) * DROPSTREAM_VERTEX_PAIR);
        }
        newer = d;
        slot = olderSlot;
    }
    return gfx;
}
