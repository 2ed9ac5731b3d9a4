// Textured quads (object kinds 27 and 74): four-cornered effect pictures laid into the world, flat on the ground,
// on a polygon's plane or turned about the vertical axis.

#include "game/objects/quad.h"

#include <cmath>
#include <cstring>

#include "game/Effects/CharacterFlameThrower/groundfire.h"
#include "game/Effects/Gunfire/spritefx_callbacks.h"
#include "game/Effects/OwnerCamera/fade_hooks.h"
#include "game/Effects/PresetBurst/burst.h"
#include "game/Effects/RenderPresets/render_presets.h"
#include "game/Effects/Surface/surface.h"
#include "game/core/dl_words.h"
#include "game/core/geometry.h"
#include "game/core/heap.h"
#include "game/core/math_convert.h"
#include "game/core/math_random.h"
#include "game/core/math_trig.h"
#include "game/core/objsprite.h"
#include "game/core/view.h"
#include "game/flow/frame_state.h"
#include "game/frontend/sprite.h"
#include "gfx/gfx_dl.h"
#include "port.h"
#include "game/particles/lighting.h"
#include "game/particles/charfx.h"
#include "port/port_calltrace.h"
#include "port_diag.h"
#include "port_ram.h"

// Builds, places, animates and draws single four-cornered pictures as pooled objects. quad_create
// copies the caller's template into a new object and sets its texture frame, corner colours and
// lights; the spawn functions then lay the corners, either level or along a surface. From there
// quad_update counts the life down, runs the quad's own update handler, fades it and steps its
// animation, and any of these can lead to quad_expire. quad_draw turns the resulting state into
// display-list commands for one view. Both update and draw skip a quad whose state bit 0 is clear,
// and the kill and delete paths release the light buffers before the object itself.
enum : u32 {
    QUAD_LIGHT_RELEASE_TAG = 4,         // freed three ageing passes later
    QUAD_GEOMETRY_ZBUFFER = 0x1,
    QUAD_GEOMETRY_CULL_FRONT = 0x200,
    QUAD_GEOMETRY_CULL_BACK = 0x400,
    QUAD_GEOMETRY_LIGHTING = 0x20000,
    QUAD_OTHER_MODE_HIGH = 0x82CA0,     // perspective, bilinear, convert filter, dithering
    QUAD_TEXTURE_CLAMP = 2,
    QUAD_TEXTURE_SOURCE_ROW = 6,        // the image comes from the sprite row itself
    // Four vertices loaded from slot 0: the count sits from bit 12, and the low byte holds the end
    // slot doubled, as the triangle commands also double their vertex numbers.
    QUAD_VTX_FOUR = dl_word(DL_OP_VTX, 4 << 12 | 4 * 2),
};

// The identity matrix means quad vertices are read directly as world coordinates, so the layout
// functions have to write final positions. The half texture scale belongs with the 64 units per
// texel that quad_setImageFrame writes; changing one without the other resizes every picture.
const DisplayListCommand quad_leadList[] = {
    {dl_word(DL_OP_PIPE_SYNC), 0},
    {DL_MTX_LOAD_MODELVIEW, (u32)(uintptr_t)&view_identityMatrix},
    {dl_word(DL_OP_TEXTURE, 0x000002), 0x80008000},  // texture on, tile 0, half scale
    {dl_word(DL_OP_ENDDL), 0},
};

const DisplayListCommand quad_trailList[] = {
    {dl_word(DL_OP_TEXTURE), 0},  // texture off
    {dl_word(DL_OP_ENDDL), 0},
};

static const QuadColours quad_white = {{{255, 255, 255, 255, 0}, {255, 255, 255, 255, 0}, {255, 255, 255, 255, 0},
                                        {255, 255, 255, 255, 0}}};

// Tells quad_stepAnimation which bits of a quad's flags carry each end-of-animation rule. The
// values are matched by position, so their order must follow the fields of QuadAnimFlags.
static const QuadAnimFlags quad_animBits = {QUAD_END_AT_LAST, QUAD_END_AT_FIRST, QUAD_PING_PONG, QUAD_STOP_AT_LAST,
                                            QUAD_STOP_AT_FIRST};

static s32 quad_viewCount() { return playerCountMinusOne + 1; }

// Null stands for an untextured quad and also covers the time before the image table exists; the
// callers here test for it. Any other id is used as an index unchecked, so it must be a real row.
const SpriteInfo* quad_spriteInfo(s32 spriteId) {
    if (spriteId == QUAD_NO_SPRITE || spriteImageTable == nullptr) return nullptr;
    return &spriteImageTable[spriteId];
}

void quad_setImageFrame(EffectVertex* v, s32 spriteId, s32 imageFlags) {
    const SpriteInfo* info = quad_spriteInfo(spriteId);
    if (info == nullptr) return;
    // Coordinates run to the last texel at 64 units each. A 32-texel width gives 31 * 64 = 1984,
    // which the half texture scale turns into 992, or 31 texels in 1/32 steps. Sizes up to 512 fit
    // the signed 16-bit range.
    s16 s0 = 0, s1 = (s16)((info->width - 1) * 64), t0 = 0, t1 = (s16)((info->height - 1) * 64);
    // Bit 0 mirrors the picture left to right and bit 1 top to bottom, by swapping the texture
    // ends while the corners stay where they are.
    if (imageFlags & 1) { s16 k = s0; s0 = s1; s1 = k; }
    if (imageFlags & 2) { s16 k = t0; t0 = t1; t1 = k; }
    v[0].s = s0, v[0].t = t0;
    v[1].s = s1, v[1].t = t0;
    v[2].s = s1, v[2].t = t1;
    v[3].s = s0, v[3].t = t1;
}

void quad_allocLights(ObjectLightBlock* lights, s32 lightSets) {
    // One buffer for each active view, plus a state block shared by them. The results are stored
    // as they come, so a null is possible and quad_releaseLights tests for it.
    for (s32 v = 0; v < quad_viewCount(); v++) lights->viewBuffers[v] = lighting_allocLightBuffer(lightSets);
    lights->state = lighting_allocLightState();
}

void quad_releaseLights(ObjectLightBlock* lights) {
    // Only retags the blocks, so they outlive the quad by a few ageing passes and a display list
    // that already refers to them can still be read. The loop uses the current view count, which
    // therefore has to match the count at allocation.
    for (s32 v = 0; v < quad_viewCount(); v++)
        if (lights->viewBuffers[v] != nullptr) heap_setTag(lights->viewBuffers[v], QUAD_LIGHT_RELEASE_TAG);
    if (lights->state != nullptr) heap_setTag(lights->state, QUAD_LIGHT_RELEASE_TAG);
}

Quad* quad_create(const QuadTemplate* t, const QuadColours* colours, s32 updateHandler, s32 expiryHandler,
                  s32 imageFlags, s32 lightSets, u32 lightWord, const float* position, s32 extraBytes, s32 ownerTag,
                  s32 list) {
    s32 kind = (t->flags & QUAD_LATE_KIND) ? QUAD_KIND_LATE : QUAD_KIND;
    // extraBytes reserves room behind the fixed part for a handler's private data, such as the
    // QuadWander record of quad_flicker. The caller must ask for enough to suit the handler it
    // chooses.
    Quad* q = (Quad*)object_create(kind, list, (u32)(QUAD_SIZE + extraBytes), 1, ownerTag, HEAP_MODE_REFUSE);
    if (q == nullptr) return nullptr;
    // The quad owns this copy: life, alpha, frame position and speed change in it during play, so
    // one constant template can serve many spawns.
    q->t = *t;
    if (t->spriteId != QUAD_NO_SPRITE) quad_setImageFrame(q->vertices, t->spriteId, imageFlags);
    if (colours == nullptr) colours = &quad_white;
    for (s32 i = 0; i < 4; i++) {
        EffectVertex& v = q->vertices[i];
        v.flag = 0;
        v.r = (u8)colours->corner[i].red;
        v.g = (u8)colours->corner[i].green;
        v.b = (u8)colours->corner[i].blue;
        v.a = (u8)colours->corner[i].alpha;
    }
    q->updateHandler = (u8)updateHandler;
    q->expiryHandler = (u8)expiryHandler;
    q->lights.count = (u32)lightSets;
    q->lights.lightWord = lightWord;
    q->word20 = 0;
    // The light pointers are cleared before the optional allocation, because release walks them
    // even for a quad created with no light sets.
    memset(q->lights.viewBuffers, 0, sizeof q->lights.viewBuffers);
    q->lights.state = nullptr;
    q->state = 1;
    if (lightSets != 0) quad_allocLights(&q->lights, lightSets);
    // Without a position lightPosition is not written here. The corners are not placed either;
    // each spawn function does that after this returns.
    if (position != nullptr) q->lightPosition = {position[0], position[1], position[2]};
    return q;
}

void quad_setHandlers(Quad* q, s32 updateHandler, s32 expiryHandler) {
    q->updateHandler = (u8)updateHandler;
    q->expiryHandler = (u8)expiryHandler;
}

// Byte angles: 256 a turn, the sine is the cosine a quarter turn back.
static float quad_cos(s32 angle) { return math_cosByteWrapped(angle); }
// A quarter turn is 64 steps, so angle 64 reads the cosine at 0 and gives 1.
static float quad_sin(s32 angle) { return math_cosByteWrapped(angle - 64); }

// Vertices hold whole 16-bit units, and the fraction is dropped towards zero: 10.9 becomes 10 and
// -10.9 becomes -10. The final coordinates must lie within the signed 16-bit range.
static void quad_setCorner(EffectVertex* v, float x, float y, float z) {
    v->x = (s16)math_truncToInt(x);
    v->y = (s16)math_truncToInt(y);
    v->z = (s16)math_truncToInt(z);
}

// The corner offsets of the flat layout in corner order: +A+B, -A+B, -A-B, +A-B.
static const float quad_cornerSigns[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};

// A and B are the half-width and half-height edges turned about the vertical axis. At angle 0 they
// are (halfWidth, 0) and (0, halfHeight) in x and z, so corner 0 lands at x + halfWidth, z +
// halfHeight. All four corners share the same y.
void quad_layFlat(Quad* q, s32 angle, float x, float y, float z, float halfWidth, float halfHeight) {
    float c = quad_cos(angle), s = quad_sin(angle);
    float ax = c * halfWidth, az = s * halfWidth;
    float bx = -s * halfHeight, bz = c * halfHeight;
    for (s32 i = 0; i < 4; i++) {
        float a = quad_cornerSigns[i][0], b = quad_cornerSigns[i][1];
        quad_setCorner(&q->vertices[i], x + a * ax + b * bx, y, z + a * az + b * bz);
    }
}

// Finds how much a plane rises per unit of x and of z from three of its points. packedPoints, nine
// consecutive values, wins over the array of pointers when both are given. A return of 0 leaves
// both slopes at zero and means no points, or a plane that is vertical or degenerate.
s32 math_planeSlopes(const s16* const* points, const s16* packedPoints, float* slopeX, float* slopeZ) {
    *slopeX = 0.0f;
    *slopeZ = 0.0f;
    const s16* p[3];
    if (packedPoints != nullptr) {
        for (s32 i = 0; i < 3; i++) p[i] = packedPoints + 3 * i;
    } else if (points != nullptr) {
        for (s32 i = 0; i < 3; i++) p[i] = points[i];
    } else {
        return 0;
    }
    // (P0, A, B): the orderings in the order they are tried.
    static const u8 orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    // The orderings matter because the final division needs the first edge to have some x extent.
    // If only that fails, swapping A and B helps; if the determinant is zero, the points are in
    // line when seen from above and no ordering works.
    for (const auto& o : orders) {
        const s16 *p0 = p[o[0]], *a = p[o[1]], *b = p[o[2]];
        float dxA = (float)(a[0] - p0[0]), dyA = (float)(a[1] - p0[1]), dzA = (float)(a[2] - p0[2]);
        float dxB = (float)(b[0] - p0[0]), dyB = (float)(b[1] - p0[1]), dzB = (float)(b[2] - p0[2]);
        float det = dxA * dzB - dzA * dxB;
        if (det == 0.0f || dxA == 0.0f) continue;
        // Solves dy = slopeX * dx + slopeZ * dz for both edges. With edges (10, 5, 0) and (0, 20,
        // 10) the determinant is 100, slopeZ is 200 / 100 = 2 and slopeX is 5 / 10 = 0.5.
        float sz = (dxA * dyB - dxB * dyA) / det;
        *slopeZ = sz;
        *slopeX = (dyA - dzA * sz) / dxA;
        return 1;
    }
    return 0;
}

// Lays the quad centred on x, y, z along a polygon in one of two ways: a triangle supplies
// in-plane axes, otherwise the slopes of three points are used. It returns 0 without writing a
// corner when the surface gives no usable plane, including when both inputs are null.
s32 quad_layOnSurface(Quad* q, const s16* const* points, const s16* triangle, s32 angle, float x, float y, float z,
                      float halfWidth, float halfHeight) {
    float c = quad_cos(angle), s = quad_sin(angle);
    if (triangle != nullptr) {
        Vec3f u, v;
        if (!math_triangleAxes(triangle, &u, &v, nullptr)) return 0;
        Vec3f un, vn;
        if (!vec_normalize(&u, &un, nullptr, nullptr) || !vec_normalize(&v, &vn, nullptr, nullptr)) return 0;
        // Both half edges are turned within the triangle's own plane, so this path does not depend
        // on slopes and can also follow a steep or vertical face.
        Vec3f a = {halfWidth * (c * un.x + s * vn.x), halfWidth * (c * un.y + s * vn.y),
                   halfWidth * (c * un.z + s * vn.z)};
        Vec3f b = {halfHeight * (c * vn.x - s * un.x), halfHeight * (c * vn.y - s * un.y),
                   halfHeight * (c * vn.z - s * un.z)};
        // The corners start at -A+B and run round the opposite way from quad_cornerSigns. That
        // order decides which texture corner goes where and which side counts as the front for
        // culling.
        static const float signs[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
        for (s32 i = 0; i < 4; i++) {
            float sa = signs[i][0], sb = signs[i][1];
            quad_setCorner(&q->vertices[i], x + sa * a.x + sb * b.x, y + sa * a.y + sb * b.y,
                           z + sa * a.z + sb * b.z);
        }
        return 1;
    }
    float slopeX, slopeZ;
    if (!math_planeSlopes(points, nullptr, &slopeX, &slopeZ)) return 0;
    // Length of one horizontal unit once it follows the slope. Dividing by it keeps the picture
    // from stretching: at slope 0.75 the factor is 1.25, so an offset of 10 becomes 8 across and 6
    // up, which is 10 along the surface.
    float kx = sqrtf(1.0f + slopeX * slopeX), kz = sqrtf(1.0f + slopeZ * slopeZ);
    float ax = c * halfWidth, az = s * halfWidth;
    float bx = -s * halfHeight, bz = c * halfHeight;
    for (s32 i = 0; i < 4; i++) {
        float sa = quad_cornerSigns[i][0], sb = quad_cornerSigns[i][1];
        float dx = sa * ax + sb * bx, dz = sa * az + sb * bz;
        dx = dx == 0.0f ? 0.0f : dx / kx;
        dz = dz == 0.0f ? 0.0f : dz / kz;
        // The extra half unit in y makes a positive height round to the nearest unit instead of
        // down when quad_setCorner drops the fraction.
        quad_setCorner(&q->vertices[i], x + dx, y + dx * slopeX + dz * slopeZ + 0.5f, z + dz);
    }
    return 1;
}

Quad* quad_spawnRotated(const QuadTemplate* t, const QuadColours* colours, s32 updateHandler, s32 expiryHandler,
                        float x, float y, float z, float halfWidth, float halfHeight, s32 angle, s32 imageFlags,
                        s32 extraBytes, s32 ownerTag, s32 list) {
    Quad* q = quad_create(t, colours, updateHandler, expiryHandler, imageFlags, 0, 0, nullptr, extraBytes, ownerTag,
                          list);
    if (q != nullptr) quad_layFlat(q, angle, x, y, z, halfWidth, halfHeight);
    return q;
}

// Same level layout as quad_spawnRotated, but the centre is also stored as the light position and
// the quad can own light buffers.
Quad* quad_spawnRotatedAt(const QuadTemplate* t, const QuadColours* colours, s32 updateHandler, s32 expiryHandler,
                          float x, float y, float z, float halfWidth, float halfHeight, s32 angle, s32 imageFlags,
                          s32 lightSets, u32 lightWord, s32 extraBytes, s32 ownerTag, s32 list) {
    float at[3] = {x, y, z};
    Quad* q = quad_create(t, colours, updateHandler, expiryHandler, imageFlags, lightSets, lightWord, at, extraBytes,
                          ownerTag, list);
    if (q != nullptr) quad_layFlat(q, angle, x, y, z, halfWidth, halfHeight);
    return q;
}

Quad* quad_spawnAt(const QuadTemplate* t, s32 updateHandler, s32 expiryHandler, const s16* triangle, float x,
                   float y, float z, float halfWidth, float halfHeight, s32 angle, s32 imageFlags, s32 lightSets,
                   u32 lightWord, s32 extraBytes, s32 ownerTag, s32 list) {
    float at[3] = {x, y, z};
    Quad* q = quad_create(t, nullptr, updateHandler, expiryHandler, imageFlags, lightSets, lightWord, at, extraBytes,
                          ownerTag, list);
    if (q == nullptr) return nullptr;
    // A quad that cannot be laid has no valid corners, so it is killed at once and the caller sees
    // the same null as for a refused allocation. A null triangle always ends here, since no point
    // array is passed as an alternative.
    if (!quad_layOnSurface(q, nullptr, triangle, angle, x, y, z, halfWidth, halfHeight)) {
        object_kill(&q->head);
        return nullptr;
    }
    return q;
}

Quad* quad_spawnAttached(const QuadTemplate* t, s32 updateHandler, s32 expiryHandler, const s16* triangle, float x,
                         float y, float z, float halfWidth, float halfHeight, s32 angle, s32 imageFlags,
                         s32 extraBytes, s32 ownerTag, s32 list) {
    Quad* q = quad_create(t, nullptr, updateHandler, expiryHandler, imageFlags, 0, 0, nullptr, extraBytes, ownerTag,
                          list);
    if (q == nullptr) return nullptr;
    // Same rule as in quad_spawnAt: a failed layout removes the object again. This variant carries
    // no lights.
    if (!quad_layOnSurface(q, nullptr, triangle, angle, x, y, z, halfWidth, halfHeight)) {
        object_kill(&q->head);
        return nullptr;
    }
    return q;
}

void quad_broadcast(void* data, s32 message) {
    static const u8 kinds[3] = {QUAD_KIND, 97, QUAD_KIND_LATE};
    object_sendToKinds(kinds, 3, data, message);
}

// A sprite row without frames (or no image at all) does not animate: its
// wrap step would be -1 and the wrap would never end.
s32 quad_stepAnimation(s32* framePos, s32* frameSpeed, s32 spriteId, u32 flags, const QuadAnimFlags* bits) {
    // The return value says whether the animation has ended the object: 1 asks the caller to
    // expire it, 0 means carry on. A speed of zero holds the current frame.
    if (*frameSpeed == 0) return 0;
    const SpriteInfo* info = quad_spriteInfo(spriteId);
    s32 frames = info != nullptr ? info->frameCount : 0;
    if (frames == 0) return 0;
    // The position counts frames in its upper 16 bits and fractions in the lower 16. Four frames
    // give a maximum of 262143, the last fraction of frame 3.
    s32 max = frames * 65536 - 1;
    // Speed is per tick, so the step grows with the ticks this frame took: 0x8000 over two ticks
    // advances one whole frame.
    s32 pos = *framePos + (s32)game_frameTicks * *frameSpeed;
    if (pos > max) {
        // Ending returns before the position is written back, so the stored frame remains the last
        // valid one.
        if (flags & bits->endAtLast) return 1;
        if (flags & bits->stopAtLast) {
            *frameSpeed = 0;
            pos = max;
        } else if (flags & bits->pingPong) {
            *frameSpeed = -*frameSpeed;
            // Reflects the overshoot back into range and reverses the speed: 10 past a maximum of
            // 262143 becomes 262133. The remainder keeps this in range even when one step passes
            // the end by more than a full cycle.
            pos = max - pos % max;
        } else {
            while (pos > max) pos -= max;
        }
    } else if (pos < 0) {
        if (flags & bits->endAtFirst) return 1;
        if (flags & bits->stopAtFirst) {
            *frameSpeed = 0;
            pos = 0;
        } else if (flags & bits->pingPong) {
            *frameSpeed = -*frameSpeed;
            // The mirror case at the start: a position of -10 becomes 10 and the speed turns
            // positive again.
            pos = (-pos) % max;
        } else {
            while (pos < 0) pos += max;
        }
    }
    *framePos = pos;
    return 0;
}

// Handler indices are 1-based, with 0 for no handler. The none argument is the answer when nothing
// runs, including for a missing row, which is also reported. Both callers pass 1: it keeps a quad
// alive after an update and lets it die on expiry.
static s32 quad_callHandler(const QuadHandler* table, s32 count, s32 index, Quad* q, s32 none) {
    if (index == 0) return none;
    if (index > count || table[index - 1] == nullptr) {
        port_suspicious("quad handler without a row", index);
        return none;
    }
    return table[index - 1](q);
}

// Expiry: a handler that returns 0 has taken the quad over; otherwise it dies.
static void quad_expire(Quad* q) {
    // A handler that keeps the quad must also deal with whatever caused the expiry. If a timed
    // quad is left with a negative life and its state bit set, the next update comes back here.
    if (q->expiryHandler != 0 && quad_callHandler(quad_expiryHandlers, QUAD_EXPIRIES, q->expiryHandler, q, 1) == 0)
        return;
    object_kill(&q->head);
}

void quad_update(ObjectHeader* inst, ObjectHeader*) {
    Quad* q = (Quad*)inst;
    if (!(q->state & 1)) return;
    bool expired = false;
    if (q->t.flags & QUAD_TIMED) {
        q->t.life = (s16)(q->t.life - (s32)game_frameTicks);
        // Life 0 still counts as alive; the quad expires once the count goes below it.
        if (q->t.life < 0) {
            if (q->updateHandler == 0) return quad_expire(q);
            // With an update handler the expiry is held back, so the handler runs one last time
            // and can see the negative life.
            expired = true;
        }
    }
    if (q->updateHandler != 0) {
        if (quad_callHandler(quad_updateHandlers, QUAD_UPDATES, q->updateHandler, q, 1) == 0) expired = true;
        // Returns straight after expiry, because the quad may be dead and must not be faded or
        // animated.
        if (expired) return quad_expire(q);
    }
    // The flags are read only now because the update handler may have changed them.
    u32 f = q->t.flags;
    if (q->t.life < q->t.fadeStart) {
        s32 v = (s32)q->t.life * (s32)q->t.fadeRate;
        if (f & QUAD_FADE_ALPHA) {
            // Lowers alpha but never raises it. With a rate of 8 and 20 ticks left the value is
            // 160, so an alpha of 255 drops to 160 while one of 100 stays until the product falls
            // below it.
            if (v < (s32)q->t.alpha) q->t.alpha = (u8)v;
        } else if (f & QUAD_FADE_COLOUR_ALPHA) {
            if ((s32)q->t.alpha > v) q->t.colourAlpha = (u8)v;
        }
    }
    if (quad_stepAnimation(&q->t.framePos, &q->t.frameSpeed, q->t.spriteId, f, &quad_animBits)) quad_expire(q);
}

DisplayListCommand* quad_draw(DisplayListCommand* gfx, ObjectHeader* inst, s32 view) {
    Quad* q = (Quad*)inst;
    if (!(q->state & 1)) return gfx;
    const QuadTemplate& t = q->t;
    // The mask has one bit per view: a mask of 2 draws the quad in view 1 only.
    if ((t.flags & QUAD_USE_VIEW_MASK) && !(t.viewMask >> view & 1)) return gfx;
    // One flag is handed by pointer through the state setters that follow, so they share what is
    // known about the pipeline's need for a sync. Keep passing the same variable when adding a
    // setter.
    u8 sync = 1;
    gfx = dl_emitObjectLights(gfx, &q->lights, DL_LIGHTS_LEVEL, nullptr, 0, (s16)view, &q->lightPosition, 0,
                              (t.flags & QUAD_USE_LIGHT_PARAM) ? t.lightParam : 0);
    s16 pr, pg, pb, pa, er, eg, eb, ea;
    dl_primColourForMode(&pr, &pg, &pb, &pa, t.red, t.green, t.blue, t.colourAlpha, 255, 255, 255, t.alpha,
                         t.brightness, (t.flags & QUAD_USE_PRIM_MODE) ? t.primMode : 3);
    dl_envColourForMode(&er, &eg, &eb, &ea, t.red, t.green, t.blue, t.colourAlpha, 255, 255, 255, t.alpha,
                        t.brightness, (t.flags & QUAD_USE_ENV_MODE) ? t.envMode : 4);
    // Each culling bit goes into either the set or the clear mask, so the quad does not inherit
    // the culling of whatever was drawn before it.
    u32 set = QUAD_GEOMETRY_ZBUFFER, clear = 0;
    if (t.flags & QUAD_CULL_FRONT) set |= QUAD_GEOMETRY_CULL_FRONT;
    else clear |= QUAD_GEOMETRY_CULL_FRONT;
    if (t.flags & QUAD_CULL_BACK) set |= QUAD_GEOMETRY_CULL_BACK;
    else clear |= QUAD_GEOMETRY_CULL_BACK;
    if (t.flags & QUAD_LIGHTING) set |= QUAD_GEOMETRY_LIGHTING;
    gfx = dl_setGeometryMode(gfx, set, clear);
    const SpriteInfo* info = quad_spriteInfo(t.spriteId);
    if (info != nullptr)
        gfx = dl_setTexture(gfx, info, t.framePos, QUAD_TEXTURE_CLAMP, SPRITE_ORIGIN, SPRITE_ORIGIN, t.spriteId,
                            QUAD_TEXTURE_SOURCE_ROW, nullptr, &sync, (t.flags & QUAD_LOAD_MODE_62) ? 62 : 3);
    gfx = dl_setEnvColour(gfx, er, eg, eb, ea, &sync);
    gfx = dl_setPrimColour(gfx, 0, 0, pr, pg, pb, pa, &sync);
    // presets packs two choices: bits 16 to 23 select the colour combiner and bits 0 to 7 the
    // render mode. A value of 0x00120005 would mean combiner 0x12 and render mode 5.
    gfx = dl_setCombinePreset(gfx, (s32)(t.presets >> 16 & 0xFF), &sync);
    u32 high = QUAD_OTHER_MODE_HIGH | (info != nullptr ? sprite_paletteMode : 0);
    gfx = dl_setOtherMode(gfx, high, renderPreset_mode((s32)(t.presets & 0xFF)), &sync);
    // The command stores a pointer to the quad's own vertices, not a copy, so the quad's memory
    // has to stay intact until the list has been run.
    gfx = dl_emit(gfx, QUAD_VTX_FOUR, (u32)(uintptr_t)q->vertices);
    // Triangles 0-1-2 and 0-2-3 share the diagonal from corner 0 to corner 2. This is why each
    // layout must write its corners in order around the edge; a crossed order would fold the
    // picture.
    gfx = dl_emit(gfx, dl_word(DL_OP_TRI1, 0 << 16 | 1 * 2 << 8 | 2 * 2), 0);
    gfx = dl_emit(gfx, dl_word(DL_OP_TRI1, 0 << 16 | 2 * 2 << 8 | 3 * 2), 0);
    return gfx;
}

void quad_onMessage(ObjectHeader*, void*, s32) {}

// Both kill variants are the default one.
void quad_kill(ObjectHeader* inst) {
    // The lights are separate heap blocks reached only through the quad, so they are handled while
    // its fields can still be read.
    quad_releaseLights(&((Quad*)inst)->lights);
    object_killDefault(inst);
}

void quad_delete(ObjectHeader* inst) {
    quad_releaseLights(&((Quad*)inst)->lights);
    object_free(inst);
}

// ---- Handler rows ----

// Updates 1 and 5: the last 32 ticks fade out (update 4, the same fade, is
// quad_hookLifeFade).
static s32 quad_fadeLast32(Quad* q) {
    // Alpha is overwritten whatever it was: 248 at 31 ticks, 128 at 16. A quad fainter than 248
    // would brighten as the fade starts, so these rows suit nearly opaque quads.
    if (q->t.life < 32) q->t.alpha = (u8)(q->t.life * 8);
    return 1;
}

// Updates 2, 3: the last 64 ticks fade out.
static s32 quad_fadeLast64(Quad* q) {
    // The same overwriting fade over twice the time, starting at 252 with 63 ticks left.
    if (q->t.life < 64) q->t.alpha = (u8)(q->t.life * 4);
    return 1;
}

// Updates 10 to 13: the last 32 ticks fade, never brightening.
static s32 quad_fadeLast32Down(Quad* q) {
    // An alpha of 100 holds until 12 ticks remain, when 12 * 8 = 96 is the first smaller value.
    if (q->t.life <= 31 && q->t.life * 8 < q->t.alpha) q->t.alpha = (u8)(q->t.life * 8);
    return 1;
}

// Private record of quad_flicker, kept in the quad's extra bytes. A quad using that handler needs
// at least 32 of them, filled in by the spawner.
struct QuadWander {
    void* owner;        // 0
    u8 keepAlive;       // 4: set by the owner every frame
    u8 pad5[3];
    // Speeds here use the unit of frameSpeed, 65536 being one frame per tick.
    float baseSpeed;    // 8
    float speedRange;   // 12
    float targetSpeed;  // 16
    s16 timer;          // 20
    u16 minPeriod;      // 22
    s16 periodRange;    // 24
    u8 pad26[2];
    // Share of the gap to targetSpeed that is closed at each update.
    float easing;       // 28
};
static_assert(offsetof(QuadWander, timer) == 20);
static_assert(sizeof(QuadWander) == 32);

// Updates 7, 8, 9: a wandering animation speed that lives while its owner
// keeps setting the keep-alive byte.
s32 quad_flicker(Quad* q) {
    QuadWander* w = (QuadWander*)q->extra;
    // Read and cleared in one go, so the owner has to set it again before the next update;
    // otherwise that update returns 0 and the quad expires.
    u8 alive = w->keepAlive;
    w->keepAlive = 0;
    w->timer = (s16)(w->timer - (s32)game_frameTicks);
    if (w->timer < 0) {
        u32 span = (u32)(w->periodRange + 1);
        u32 r = port_traced_random_next();
        // Picks the ticks until the next speed change: a minimum of 20 and a range of 10 give 20
        // to 30. The zero test avoids a division by zero when the range is -1.
        w->timer = (s16)(w->minPeriod + (span != 0 ? r % span : 0));
        w->targetSpeed = w->baseSpeed + math_randomUnit() * w->speedRange;
    }
    // Eases towards the target: from 1000 to 2000 at 0.25 the next speed is 1250. The step is
    // truncated, so the speed stops moving once the remaining gap times the easing is below 1. It
    // is applied per update, not per tick.
    q->t.frameSpeed += math_truncToInt((w->targetSpeed - (float)q->t.frameSpeed) * w->easing);
    return alive != 0;
}

// Rows another effect file owns stay empty until it is built (an empty row
// is taken as no handler).
GAME_DATA2 QuadHandler quad_updateHandlers[QUAD_UPDATES] = {
    quad_fadeLast32,     quad_fadeLast64,     quad_fadeLast64,     quad_hookLifeFade,   quad_fadeLast32,
    fx_quadFade,         quad_flicker,        quad_flicker,        quad_flicker,        quad_fadeLast32Down,
    quad_fadeLast32Down, quad_fadeLast32Down, quad_fadeLast32Down,
};
// Expiry rows 1 to 3 belong to the three owners whose links they clear: the
// liquid surface's ripple, a particle system's quad and the ground fire's glow.
GAME_DATA2 QuadHandler quad_expiryHandlers[QUAD_EXPIRIES] = {/* 1 */ surface_rippleEnd, /* 2 */ quad_releaseSystem, /* 3 */ groundfire_glowExpire};

// ---- Left-outs ----
// Its game data (template, table or record) is given by no description: it logs once and does nothing.

void* quad_spawnFromWords(const GroundHit* ground, const Vec3f* point, float size, s32 rotation, s32 flip, u32 textureWord, u32 lifeWord, s32 value, u32 colourA, u32 colourB, u32 optionWord, s32 ownerTag) {
    (void)ground, (void)point, (void)size, (void)rotation, (void)flip, (void)textureWord, (void)lifeWord, (void)value, (void)colourA, (void)colourB, (void)optionWord, (void)ownerTag;
    port_left_out("quad_spawnFromWords");
    return nullptr;
}
