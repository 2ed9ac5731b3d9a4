// Effect sprites (object kinds 28, 73 and 86): creation, the update and its
// handler tables, drawing, sorting by sprite and the sprites' messages.

#include "game/Effects/fxsprite.h"

#include <cmath>
#include <cstring>

#include "game/Effects/Ambient/ambient.h"
#include "game/Effects/AttachJet/attachjet.h"
#include "game/Effects/Blood/blood.h"
#include "game/Effects/LevelTasks/leveltasks.h"
#include "game/Effects/CharacterFlameThrower/characterflamethrower.h"
#include "game/Effects/ModelShot/modelshot.h"
#include "game/Effects/RenderPresets/render_presets.h"
#include "game/Effects/SceneShake/sceneshake.h"
#include "game/Effects/SmallHooks/relay_hooks.h"
#include "game/Effects/SmallHooks/small_hooks.h"
#include "game/core/dl_words.h"
#include "game/core/geometry.h"
#include "game/core/heap.h"
#include "game/core/math_trig.h"
#include "game/flow/frame_state.h"
#include "game/frontend/sprite.h"
#include "game/levels/beam.h"
#include "game/levels/glare.h"
#include "game/levels/joint_beam.h"
#include "game/levels/level_callbacks.h"
#include "game/levels/sprite_motions.h"
#include "game/objects/arcfx.h"
#include "game/objects/effectarea.h"
#include "game/objects/frame_blocks.h"
#include "game/objects/fxpresets.h"
#include "game/objects/fxcallbacks.h"
#include "game/objects/impact_handlers.h"
#include "game/objects/jointfx.h"
#include "game/objects/laserfx.h"
#include "game/objects/quad.h"
#include "game/objects/weapons/shot.h"
#include "game/particles/charfire.h"
#include "game/objects/weapons/projectile_launch.h"
#include "game/particles/particle_marks.h"
#include "game/objects/stomp.h"
#include "port_diag.h"
#include "port_ram.h"

// Runs short-lived textured quads from creation to deletion. A creator copies a template into a
// new object and stores handler numbers in it; each update then counts the life down, calls the
// numbered update and second handlers, fades and steps the animation. Drawing asks a numbered
// builder for four vertices per view and emits the display commands, skipping the view when the
// builder gives null. Messages, kills and deletes go through tables indexed by the template's
// variant. The numbers in the sprite and the row order of the tables must therefore agree.
enum : u32 {
    FXSPRITE_SKIP_RELEASE_TAG = 2,     // a skipped view's block: freed by the next ageing pass
    FXSPRITE_GEOMETRY_ZBUFFER = 0x1,
    FXSPRITE_GEOMETRY_CULL_FRONT = 0x200,
    FXSPRITE_GEOMETRY_CULL_BACK = 0x400,
    FXSPRITE_GEOMETRY_LIGHTING = 0x20000,
    FXSPRITE_OTHER_MODE_HIGH = 0x82CA0,
    FXSPRITE_OTHER_MODE_TWO_CYCLE = 0x100000,
    // Vertex indices are doubled in these command words, so loading four vertices gives 4 << 12 |
    // 8.
    FXSPRITE_VTX_FOUR = dl_word(DL_OP_VTX, 4 << 12 | 4 * 2),
    // The two triangles share the diagonal from corner 0 to corner 2: the first word names corners
    // 0, 1, 2 and the second 0, 2, 3. A builder must give its four vertices in order around the
    // quad.
    FXSPRITE_TRI2_QUAD_W0 = dl_word(DL_OP_TRI2, 0 << 16 | 1 * 2 << 8 | 2 * 2),
    FXSPRITE_TRI2_QUAD_W1 = 0 << 16 | 2 * 2 << 8 | 3 * 2,
};

// Tells quad_stepAnimation which template flag bits stand for its end and ping-pong modes; the
// last two entries have no bit in a sprite's flags.
static const QuadAnimFlags fxsprite_animBits = {FXSPRITE_END_AT_LAST, FXSPRITE_END_AT_FIRST, FXSPRITE_PING_PONG, 0,
                                                0};

// Stands in when a creator passes no colours: each corner is full white with full alpha.
static const QuadColours fxsprite_white = {{{255, 255, 255, 255, 0}, {255, 255, 255, 255, 0},
                                            {255, 255, 255, 255, 0}, {255, 255, 255, 255, 0}}};

// Builds the object and copies the template, so the caller's template may change or go afterwards.
// Returns null when no object could be made. The extraBytes behind the fixed part are not filled
// here, so the caller must write whatever its handlers read from them.
FxSprite* fxsprite_create(const FxSpriteTemplate* t, const QuadColours* colours, s32 update, s32 second, s32 expiry,
                          s32 vertexBuilder, s32 imageFlags, s32 lightSets, u32 lightWord, s32 extraBytes,
                          s32 ownerTag, s32 list) {
    // With both flags set the sorted kind wins, because it is tested first.
    s32 kind = (t->flags & FXSPRITE_SORTED_KIND) ? FXSPRITE_KIND_SORTED
               : (t->flags & FXSPRITE_LATE_KIND) ? FXSPRITE_KIND_LATE
                                                 : FXSPRITE_KIND;
    s32 mode = (t->flags & FXSPRITE_HEAP_MODE_2) ? HEAP_MODE_NULL : HEAP_MODE_REFUSE;
    FxSprite* s = (FxSprite*)object_create(kind, list, (u32)(FXSPRITE_SIZE + extraBytes), 1, ownerTag, mode);
    if (s == nullptr) return nullptr;
    s->t = *t;
    // Handler numbers are kept as bytes. For update, second and expiry 0 means none and n means
    // row n - 1, while the vertex builder counts from 0, so 0 is a real builder there.
    s->updateHandler = (u8)update;
    s->secondHandler = (u8)second;
    s->expiryHandler = (u8)expiry;
    s->vertexBuilder = (u8)vertexBuilder;
    s->handlerBytes[0] = 0;
    // Draw, kill and delete look at these pointers without knowing whether a view was ever drawn,
    // so they must start as null.
    memset(s->frameBlocks, 0, sizeof s->frameBlocks);
    EffectVertex* v = (EffectVertex*)s->vertices;
    // Without a sprite id there is no image to take texture coordinates from, and the vertices
    // keep what the allocation held there.
    if (t->spriteId != FXSPRITE_NO_SPRITE) quad_setImageFrame(v, t->spriteId, imageFlags);
    if (colours == nullptr) colours = &fxsprite_white;
    for (s32 i = 0; i < 4; i++) {
        v[i].flag = 0;
        v[i].r = (u8)colours->corner[i].red;
        v[i].g = (u8)colours->corner[i].green;
        v[i].b = (u8)colours->corner[i].blue;
        v[i].a = (u8)colours->corner[i].alpha;
    }
    s->word20 = 0;
    // Clears only bytes 20 to 31 of handlerData; a handler that needs a starting value in the
    // first 20 must not count on this function for it.
    memset(s->handlerData + 20, 0, 12);
    // The light fields are set even when lightSets is 0, since drawing, kill and delete pass them
    // on for every sprite.
    memset(s->lights.viewBuffers, 0, sizeof s->lights.viewBuffers);
    s->lights.state = nullptr;
    s->lights.option = 0;
    s->lights.count = (u32)lightSets;
    s->lights.lightWord = lightWord;
    s->depth = -10000.0f;
    // Bit 0 is what lets update and draw work on the sprite; with it clear both return at once.
    s->state = 1;
    if (lightSets != 0) quad_allocLights(&s->lights, lightSets);
    return s;
}

// The form for sprites with no lights of their own: it passes 0 light sets and a 0 light word.
FxSprite* fxsprite_createSimple(const FxSpriteTemplate* t, const QuadColours* colours, s32 update, s32 second,
                                s32 expiry, s32 vertexBuilder, s32 imageFlags, s32 extraBytes, s32 ownerTag,
                                s32 list) {
    return fxsprite_create(t, colours, update, second, expiry, vertexBuilder, imageFlags, 0, 0, extraBytes, ownerTag,
                           list);
}

// Passing null colours selects the white corners; lights are left out as well.
FxSprite* fxsprite_createWhite(FxSpriteTemplate* t, s32 update, s32 second, s32 expiry, s32 vertexBuilder,
                               s32 imageFlags, s32 extraBytes, s32 ownerTag, s32 list) {
    return fxsprite_create(t, nullptr, update, second, expiry, vertexBuilder, imageFlags, 0, 0, extraBytes, ownerTag,
                           list);
}

// Writes two edge vectors, six floats, that lie in the surface and are turned by angle. Returns 0
// when the surface gives no usable axes, and then basis is untouched, since each check comes
// before the first write.
s32 fxsprite_layOnSurface(float* basis, s32 angle, const s16* const* points, const s16* triangle, float halfWidth,
                          float halfHeight, s32 slopeMode) {
    // A full turn is 256 steps, so the cosine 64 steps back is the sine. Angle 64 gives c = 0 and
    // s = 1, a quarter turn.
    float c = math_cosByteWrapped(angle), s = math_cosByteWrapped(angle - 64);
    if (slopeMode == 0) {
        if (triangle == nullptr) return 0;
        Vec3f u, v, un, vn;
        // This mode takes its axes from the triangle alone and ignores points. A degenerate
        // triangle fails here or at the normalizing below, which keeps a zero-length axis out of
        // the basis.
        if (!math_triangleAxes(triangle, &u, &v, nullptr)) return 0;
        if (!vec_normalize(&u, &un, nullptr, nullptr) || !vec_normalize(&v, &vn, nullptr, nullptr)) return 0;
        // The unit axes are rotated in the plane, then scaled: the first row is halfWidth along
        // c*u + s*v, the second halfHeight along c*v - s*u. At angle 64 they become halfWidth*v
        // and -halfHeight*u.
        basis[0] = halfWidth * (c * un.x + s * vn.x);
        basis[1] = halfWidth * (c * un.y + s * vn.y);
        basis[2] = halfWidth * (c * un.z + s * vn.z);
        basis[3] = halfHeight * (c * vn.x - s * un.x);
        basis[4] = halfHeight * (c * vn.y - s * un.y);
        basis[5] = halfHeight * (c * vn.z - s * un.z);
        return 1;
    }
    float slopeX, slopeZ;
    if (!math_planeSlopes(points, triangle, &slopeX, &slopeZ)) return 0;
    // Scales each slope direction to unit length, so a tilted sprite keeps its size. A slopeX of
    // 0.75 gives kx = 1 / sqrt(1.5625) = 0.8, and the direction (0.8, 0.6) has length 1.
    float kx = 1.0f / sqrtf(1.0f + slopeX * slopeX), kz = 1.0f / sqrtf(1.0f + slopeZ * slopeZ);
    // A horizontal component that is 0 stays 0.
    auto keep = [](float v) { return v == 0.0f ? 0.0f : v; };
    // Here the first row carries halfHeight and the second halfWidth, the reverse of the other
    // mode. On flat ground at angle 0 the rows are (0, 0.5, halfHeight) and (halfWidth, 0.5, 0).
    // The keep call turns a negative zero, such as -s * halfWidth * kz with s = 0, into plain
    // zero.
    basis[0] = keep(s * halfHeight * kx);
    basis[1] = s * halfHeight * kx * slopeX + c * halfHeight * kz * slopeZ + 0.5f;
    basis[2] = keep(c * halfHeight * kz);
    basis[3] = keep(c * halfWidth * kx);
    basis[4] = c * halfWidth * kx * slopeX - s * halfWidth * kz * slopeZ + 0.5f;
    basis[5] = keep(-s * halfWidth * kz);
    return 1;
}

// Makes a sprite lying on a surface. The basis takes the first FXSPRITE_BASIS_BYTES of the extra
// bytes, so the caller's own extraBytes start after it.
FxSprite* fxsprite_spawnAttached(const FxSpriteTemplate* t, const QuadColours* colours, s32 update, s32 second,
                                 float halfWidth, float halfHeight, s32 expiry, s32 imageFlags, s32 angle,
                                 const s16* const* points, const s16* triangle, s32 lightSets, u32 lightWord,
                                 s32 slopeMode, s32 extraBytes, s32 ownerTag, s32 list) {
    // The 12 is the row of fxsprite_buildOnBasis in the builder table; moving that row would break
    // each sprite made here.
    FxSprite* s = fxsprite_create(t, colours, update, second, expiry, 12, imageFlags, lightSets, lightWord,
                                  FXSPRITE_BASIS_BYTES + extraBytes, ownerTag, list);
    if (s == nullptr) return nullptr;
    // The object exists before the surface is known to be usable, so a failed layout has to kill
    // it again; otherwise a sprite with an unwritten basis would be drawn.
    if (!fxsprite_layOnSurface((float*)s->extra, angle, points, triangle, halfWidth, halfHeight, slopeMode)) {
        object_kill(&s->head);
        return nullptr;
    }
    return s;
}

// The same surface sprite without lights of its own; it too returns null when the surface cannot
// be used.
FxSprite* fxsprite_spawnAttachedSimple(const FxSpriteTemplate* t, const QuadColours* colours, s32 update, s32 second,
                                       float halfWidth, float halfHeight, s32 expiry, s32 imageFlags, s32 angle,
                                       const s16* const* points, const s16* triangle, s32 slopeMode, s32 extraBytes,
                                       s32 ownerTag, s32 list) {
    return fxsprite_spawnAttached(t, colours, update, second, halfWidth, halfHeight, expiry, imageFlags, angle, points,
                                  triangle, 0, 0, slopeMode, extraBytes, ownerTag, list);
}

// Swaps the behaviour of a living sprite. Life, template, state and extra bytes stay as they are,
// so the new handlers must fit the data already stored there.
void fxsprite_setHandlers(FxSprite* s, s32 update, s32 second, s32 expiry, s32 vertexBuilder) {
    s->updateHandler = (u8)update;
    s->secondHandler = (u8)second;
    s->expiryHandler = (u8)expiry;
    s->vertexBuilder = (u8)vertexBuilder;
}

// Sends to the four sprite kinds, since creation flags decide which kind's list a sprite is in. A
// new sprite kind has to be added to this array or its sprites miss the messages.
void fxsprite_broadcast(void* data, s32 message) {
    static const u8 kinds[4] = {FXSPRITE_KIND, FXSPRITE_KIND_LATE, FXSPRITE_KIND_SORTED, FXSPRITE_KIND_EXTRA};
    object_sendToKinds(kinds, 4, data, message);
}

void fxsprite_broadcastOwnerGone(Character* owner) {
    // Carries both the pointer and the id byte, because the owner-reference handler accepts a
    // match on either one.
    ObjectAboutData data = {owner, ((u8*)owner)[OBJECT_RECORD_ID_OFFSET]};
    fxsprite_broadcast(&data, FXSPRITE_MSG_OWNER_GONE);
}

// ---- Update ----

// An index past its table is damaged data: the sprite goes on as if it had
// no handler there.
static s32 fxsprite_call(const FxSpriteHandler* table, s32 count, s32 index, FxSprite* s, s32 none) {
    // Numbers count from 1, so index equal to count is the last valid row. Callers must rule out 0
    // first, as it would read the entry before the table. The answer in none is the caller's
    // choice: 1 carries on for update and second handlers, 0 lets an expiry go through.
    if (index > count) {
        port_suspicious("effect-sprite handler past its table", index);
        return none;
    }
    return table[index - 1](s);
}

// Expiry: a handler that answers non-zero keeps the sprite; otherwise it dies.
static void fxsprite_expire(FxSprite* s) {
    // A kept sprite whose life ran out still has a negative life, so it comes back here on the
    // next update unless something renews it.
    if (s->expiryHandler != 0 &&
        fxsprite_call(fxsprite_expiryHandlers, FXSPRITE_EXPIRIES, s->expiryHandler, s, 0) != 0)
        return;
    object_kill(&s->head);
}

// One tick step, in fixed order: life, update handler, second handler, expiry, fade, animation.
// Each path into expiry returns at once, because the sprite may be dead afterwards.
void fxsprite_update(ObjectHeader* inst, ObjectHeader*) {
    FxSprite* s = (FxSprite*)inst;
    if (!(s->state & 1)) return;
    bool expired = false;
    if (s->t.flags & FXSPRITE_TIMED) {
        // Expiry needs a life below 0, so a sprite at exactly 0 lives one more update. With life 1
        // and 2 ticks passed, the result is -1 and it expires.
        s->t.life = (s16)(s->t.life - (s32)game_frameTicks);
        expired = s->t.life < 0;
    }
    // A 0 from the update handler ends the sprite, but not before the second handler, if there is
    // one, has run a last time. A timed-out sprite likewise still gets both handlers in its last
    // update.
    if (s->updateHandler != 0 && fxsprite_call(fxsprite_updateHandlers, FXSPRITE_UPDATES, s->updateHandler, s, 1) == 0) {
        if (s->secondHandler == 0) return fxsprite_expire(s);
        expired = true;
    }
    if (s->secondHandler != 0 && fxsprite_call(fxsprite_secondHandlers, FXSPRITE_SECONDS, s->secondHandler, s, 1) == 0)
        return fxsprite_expire(s);
    if (expired) return fxsprite_expire(s);
    FxSpriteTemplate& t = s->t;
    // The fade follows the remaining life: with fadeStart 16 and fadeRate 16, life 15 gives 240
    // and life 5 gives 80.
    if (t.life < t.fadeStart) {
        s32 v = (s32)t.life * (s32)t.fadeRate;
        if (t.flags & FXSPRITE_FADE_ALPHA) {
            // The fade may only lower alpha. A sprite with alpha 100 ignores the value 240 and
            // starts to dim once the product falls below 100.
            if (v < (s32)t.alpha) t.alpha = (u8)v;
        } else if (t.flags & FXSPRITE_FADE_COLOUR_ALPHA) {
            // In this mode alpha is only the ceiling and keeps its value; the falling number goes
            // into the fourth colour component instead. If both fade flags are set, only the alpha
            // fade runs.
            if ((s32)t.alpha > v) t.colour[3] = (u8)v;
        }
    }
    // A non-zero answer means the animation has ended, and this too passes through the expiry
    // handler, which may keep the sprite.
    if (quad_stepAnimation(&t.framePos, &t.frameSpeed, t.spriteId, t.flags, &fxsprite_animBits)) fxsprite_expire(s);
}

// ---- Draw ----

static bool fxsprite_hiddenInView(const FxSprite* s, s32 view) {
    // Two independent masks can hide a view, and a clear bit hides it. With mask 5 (binary 101),
    // views 0 and 2 are shown and view 1 is not.
    const FxSpriteTemplate& t = s->t;
    if ((t.flags & FXSPRITE_USE_VIEW_MASK) && !(t.viewMask[0] >> view & 1)) return true;
    // The second mask is read through the pointer at each draw, from the 16-bit value 2 bytes into
    // the source, so a non-null viewSource has to stay valid as long as the sprite uses it.
    if ((t.flags & FXSPRITE_USE_VIEW_SOURCE) && t.viewSource != nullptr &&
        !(*(const s16*)((const u8*)t.viewSource + 2) >> view & 1))
        return true;
    return false;
}

static void* fxsprite_build(FxSprite* s, s32 view) {
    // Builder numbers count from 0, hence >= here where the handler check uses >. A bad number
    // gives null, which draw treats as a view to skip.
    if (s->vertexBuilder >= FXSPRITE_BUILDERS) {
        port_suspicious("effect-sprite vertex builder past its table", s->vertexBuilder);
        return nullptr;
    }
    return fxsprite_builders[s->vertexBuilder](s, view);
}

// Adds the sprite's commands for one view and returns the new end of the list. When nothing is to
// be drawn, gfx comes back unchanged.
DisplayListCommand* fxsprite_draw(DisplayListCommand* gfx, ObjectHeader* inst, s32 view) {
    FxSprite* s = (FxSprite*)inst;
    if (!(s->state & 1)) return gfx;
    void* vertices = fxsprite_hiddenInView(s, view) ? nullptr : fxsprite_build(s, view);
    if (vertices == nullptr) {
        if (s->frameBlocks[view] != nullptr) {
            // The block is tagged for release, not freed on the spot. Clearing the pointer keeps
            // later skipped frames, and the kill, from handling the same block again.
            heap_setTag(s->frameBlocks[view], FXSPRITE_SKIP_RELEASE_TAG);
            s->frameBlocks[view] = nullptr;
        }
        return gfx;
    }
    const FxSpriteTemplate& t = s->t;
    // This one flag goes by address through the texture, colour, combiner and mode calls below, so
    // each sees what the one before left in it. A call added between them should share it.
    u8 sync = 1;
    gfx = dl_emitObjectLights(gfx, &s->lights, DL_LIGHTS_LEVEL, nullptr, 0, (s16)view, &t.position, 0,
                              (t.flags & FXSPRITE_USE_LIGHT_PARAM) ? t.lightParam : 0);
    s16 pr, pg, pb, pa, er, eg, eb, ea;
    // Primitive and environment colour are worked out from the same inputs and differ only in
    // mode: 4 and 5 unless the template's flags choose others.
    dl_primColourForMode(&pr, &pg, &pb, &pa, t.colour[0], t.colour[1], t.colour[2], t.colour[3], 255, 255, 255,
                         t.alpha, t.brightness, (t.flags & FXSPRITE_USE_PRIM_MODE) ? t.primMode : 4);
    dl_envColourForMode(&er, &eg, &eb, &ea, t.colour[0], t.colour[1], t.colour[2], t.colour[3], 255, 255, 255,
                        t.alpha, t.brightness, (t.flags & FXSPRITE_USE_ENV_MODE) ? t.envMode : 5);
    // The cull bits are put in either set or clear each time, so a culling mode left by an earlier
    // draw cannot carry over to this quad.
    u32 set = FXSPRITE_GEOMETRY_ZBUFFER, clear = 0;
    if (t.flags & FXSPRITE_CULL_FRONT) set |= FXSPRITE_GEOMETRY_CULL_FRONT;
    else clear |= FXSPRITE_GEOMETRY_CULL_FRONT;
    if (t.flags & FXSPRITE_CULL_BACK) set |= FXSPRITE_GEOMETRY_CULL_BACK;
    else clear |= FXSPRITE_GEOMETRY_CULL_BACK;
    if (t.flags & FXSPRITE_LIGHTING) set |= FXSPRITE_GEOMETRY_LIGHTING;
    gfx = dl_setGeometryMode(gfx, set, clear);
    // Null info means no texture is loaded, and the palette bits are then left out of the
    // other-mode word further down.
    const SpriteInfo* info = quad_spriteInfo(t.spriteId);
    if (info != nullptr)
        gfx = dl_setTexture(gfx, info, t.framePos, (t.flags & FXSPRITE_TEXTURE_WRAP) ? 0 : 2, SPRITE_ORIGIN,
                            SPRITE_ORIGIN, t.spriteId, 6, nullptr, &sync, (t.flags & FXSPRITE_LOAD_MODE_62) ? 62 : 3);
    gfx = dl_setEnvColour(gfx, er, eg, eb, ea, &sync);
    gfx = dl_setPrimColour(gfx, 242, 0, pr, pg, pb, pa, &sync);
    gfx = dl_setCombinePreset(gfx, t.combinePreset, &sync);
    u32 high = FXSPRITE_OTHER_MODE_HIGH | ((t.flags & FXSPRITE_TWO_CYCLE) ? FXSPRITE_OTHER_MODE_TWO_CYCLE : 0) |
               (info != nullptr ? sprite_paletteMode : 0);
    gfx = dl_setOtherMode(gfx, high, renderPreset_mode(t.renderPreset), &sync);
    // The command stores only the address of the vertices, so their block must outlive the running
    // of the display list. The cast to 32 bits relies on 4-byte pointers.
    gfx = dl_emit(gfx, FXSPRITE_VTX_FOUR, (u32)(uintptr_t)vertices);
    return dl_emit(gfx, FXSPRITE_TRI2_QUAD_W0, FXSPRITE_TRI2_QUAD_W1);
}

// The sort key: sprite row x 256 + the current (signed) frame.
static s32 fxsprite_sortKey(const ObjectHeader* o) {
    // Sprite 3 with framePos 0x28000 is at frame 2, since the frame is the upper 16 bits, and its
    // key is 3 * 256 + 2 = 770.
    const FxSprite* s = (const FxSprite*)o;
    return (s32)s->t.spriteId * 256 + (s16)(s->t.framePos >> 16);
}

// Once a frame (view 0), a stable insertion sort of the kind's list by image
// and frame, so that sprites sharing a texture draw one after another.
DisplayListCommand* fxsprite_sortBySprite(DisplayListCommand* gfx, s32 kind, s32 list, s32 view) {
    // The order is shared by all views, so sorting again for the others would be wasted work.
    if (view != 0) return gfx;
    ObjectHeader** head = &object_lists.heads[list][kind];
    if (*head == nullptr) return gfx;
    ObjectHeader* cur = (*head)->next;
    while (cur != nullptr) {
        // Taken before cur is moved, because relinking overwrites cur->next and the walk would go
        // on from the wrong place.
        ObjectHeader* next = cur->next;
        s32 key = fxsprite_sortKey(cur);
        ObjectHeader* p = cur->prev;
        // The strict comparison leaves equal keys in their old order. For keys 3, 5, 5, 4 only the
        // last node moves: it passes both fives, stops at 3, and the list becomes 3, 4, 5, 5.
        if (key < fxsprite_sortKey(p)) {
            // Unlink cur.
            p->next = next;
            if (next != nullptr) next->prev = p;
            while (p != nullptr && fxsprite_sortKey(p) > key) p = p->prev;
            // Running off the front means that cur has the smallest key so far and becomes the new
            // head.
            if (p == nullptr) {
                cur->prev = nullptr;
                cur->next = *head;
                (*head)->prev = cur;
                *head = cur;
            } else {
                cur->prev = p;
                cur->next = p->next;
                // p->next cannot be null here: the walk passed at least one node with a larger
                // key, and that node now follows p.
                p->next->prev = cur;
                p->next = cur;
            }
        }
        cur = next;
    }
    return gfx;
}

// ---- Messages, kill and delete ----

static s32 fxsprite_variant(const FxSprite* s) { return (s->t.flags & FXSPRITE_FLAG_VARIANT) ? s->t.variant : 0; }

// The layout that message handler 1 expects at the very start of a sprite's extra bytes. Whoever
// creates a sprite of variant 1 must fill it in, and must put other data behind it.
struct FxSpriteOwnerRef {
    void* owner;
    u8 id;
};

// Message handler 1: the sprite dies with its owner and follows it when it
// is replaced.
static void fxsprite_ownerReference(ObjectHeader* inst, void* data, s32 message) {
    FxSpriteOwnerRef* r = (FxSpriteOwnerRef*)((FxSprite*)inst)->extra;
    const u8* d = (const u8*)data;
    // The first word is the object pointer and byte 4 the id behind it, matching what
    // fxsprite_broadcastOwnerGone sends with 4-byte pointers.
    void* word0 = *(void* const*)d;
    if (message == FXSPRITE_MSG_OWNER_GONE) {
        // Either match is enough, so the sprite also dies when only the id byte agrees.
        if (word0 == r->owner || d[4] == r->id) object_kill(inst);
    } else if (message == OBJECT_MSG_SWAP_REFERENCES) {
        // The swap data as the object system sends it: each id byte leads
        // its own word.
        object_swapReference(&r->owner, &r->id, (const ObjectSwapData*)data);
    }
}

// The message handler of each variant (0: none).
static const u8 fxsprite_messageOfVariant[FXSPRITE_VARIANTS] = {0, 1, 0, 4, 8, 2, 3, 5, 6, 7, 0, 9, 10};
// Handlers 6 and 9 are those of effect files that no description gives.
static const ObjectMessageFn fxsprite_messageHandlers[FXSPRITE_MESSAGE_HANDLERS] = {
    fxsprite_ownerReference, blood_streakMessage, objClass6_onMessage, objClass3_onMessage, dbobj_onJointBeamMessageSlot,
    fxsprite_unknownMessage, fx_strikeOnMessage,  shot_onTracerMessage, fxsprite_unknownMessage, fxsprite_refMessage10,
};

void fxsprite_onMessage(ObjectHeader* inst, void* data, s32 message) {
    // Variant to handler takes two steps: variant 3 gives number 4, and number 4 is entry 3,
    // objClass3_onMessage. A variant past the table, or one with number 0, ignores the message.
    s32 v = fxsprite_variant((FxSprite*)inst);
    if (v >= FXSPRITE_VARIANTS) return;
    s32 h = fxsprite_messageOfVariant[v];
    if (h == 0) return;
    fxsprite_messageHandlers[h - 1](inst, data, message);
}

// The default kill, also used for sprites without a variant. The sprite's blocks and lights are
// released before the common kill takes over.
void fxsprite_kill(ObjectHeader* inst) {
    FxSprite* s = (FxSprite*)inst;
    fxutil_releaseFrameBlocks(s->frameBlocks);
    quad_releaseLights(&s->lights);
    object_killDefault(inst);
}

// Makes the same releases as the kill, then frees the object itself. That must come last, since s
// and its block pointers lie inside the freed memory.
void fxsprite_delete(ObjectHeader* inst) {
    FxSprite* s = (FxSprite*)inst;
    fxutil_releaseFrameBlocks(s->frameBlocks);
    quad_releaseLights(&s->lights);
    object_free(inst);
}

// Kill and delete by variant. The variants of effect files not built yet
// end in the defaults, as theirs do after their own clean-up.
static const ObjectKillFn fxsprite_kills[FXSPRITE_VARIANTS] = {
    fxsprite_kill, laserfx_killBeam, laserfx_killSpot, objClass3_kill, fxsprite_kill, fxsprite_kill, objClass6_destroy,
    /* 7 */ dbobj_killJointBeam, fxsprite_kill, /* 9 */ fx_strikeKill, /* 10 */ fxsprite_killWithSound, fxsprite_kill, fxsprite_kill,
};
// Must keep the same variant order as the kill table. A row missing from the end of either would
// be a null pointer, which the dispatchers call without a test.
static const ObjectKillFn fxsprite_deletes[FXSPRITE_VARIANTS] = {
    fxsprite_delete, laserfx_deleteBeam, laserfx_deleteSpot, objClass3_delete, fxsprite_delete,
    fxsprite_delete, objClass6_delete, /* 7 */ dbobj_deleteJointBeam, fxsprite_delete, /* 9 */ fx_strikeDelete,
    /* 10 */ fxsprite_deleteWithSound, fxsprite_delete, fxsprite_delete,
};

// A variant past the table has no row: the default ends the sprite rather
// than a read past the table.
void fxsprite_killDispatch(ObjectHeader* inst) {
    // Without the variant flag this gives 0, whose row is the default kill, whatever number the
    // variant field holds.
    s32 v = fxsprite_variant((FxSprite*)inst);
    if (v >= FXSPRITE_VARIANTS) {
        port_suspicious("effect-sprite kill variant", v);
        return fxsprite_kill(inst);
    }
    fxsprite_kills[v](inst);
}

void fxsprite_deleteDispatch(ObjectHeader* inst) {
    // Reads the variant afresh, so a change of variant during a sprite's life also changes which
    // clean-up runs.
    s32 v = fxsprite_variant((FxSprite*)inst);
    if (v >= FXSPRITE_VARIANTS) {
        port_suspicious("effect-sprite delete variant", v);
        return fxsprite_delete(inst);
    }
    fxsprite_deletes[v](inst);
}

// ---- Handler tables ----
// Rows whose routines belong to effect files that no description gives hold
// the left-outs below: the sprite lives on by its life and is not drawn.

s32 fxsprite_unknownUpdate(FxSprite*) {
    // Logs the gap and answers 1, which update takes as carry on.
    port_left_out("fxsprite_unknownUpdate");
    return 1;
}

s32 fxsprite_unknownSecond(FxSprite*) {
    // The 1 matters here as well: a 0 would end the sprite on its first update.
    port_left_out("fxsprite_unknownSecond");
    return 1;
}

void* fxsprite_unknownBuilder(FxSprite*, s32) {
    // Null makes draw skip the view, so the sprite stays alive but unseen.
    port_left_out("fxsprite_unknownBuilder");
    return nullptr;
}

void fxsprite_unknownMessage(ObjectHeader*, void*, s32) { port_left_out("fxsprite_unknownMessage"); }

// Row n is reached as n from the creators, so rows must not be moved or dropped; a gap needs a
// placeholder. A handler returns 0 to end its sprite and anything else to go on.
GAME_DATA2 FxSpriteHandler fxsprite_updateHandlers[FXSPRITE_UPDATES] = {
    /* 1 */ fxsprite_motionFree,
    /* 2 */ fxsprite_updateJointPair,
    /* 3 */ fxsprite_growThenSink,
    /* 4 */ fxsprite_fallSpin,
    /* 5 */ fxsprite_trailMove,
    /* 6 */ fxsprite_trailLag,
    /* 7 */ dbobj_updateRigidSprite,
    /* 8 */ dbobj_updateWobbleSprite,
    /* 9 */ dbobj_positionFromPointers,
    /* 10 */ flamepuff_move,
    /* 11 */ fxsprite_grow,
    /* 12 */ jointfx_spriteHold,
    /* 13 */ jointfx_spriteFall,
    /* 14 */ particle_puddleUpdate,
    /* 15 */ fxsprite_tracerFly,
    /* 16 */ drip_fall,
    /* 17 */ drip_wobble,
    /* 18 */ fxsprite_growB,
    /* 19 */ glow_move,
    /* 20 */ flicker_keepFacingPlayer,
    /* 21 */ laserfx_update,
    /* 22 */ shot_updateTracer,
    /* 23 */ fxsprite_hookKeep,
    /* 24 */ fxsprite_motionGrow,
    /* 25 */ fxsprite_motionDamped,
    /* 26 */ fxsprite_unknownUpdate,
    /* 27 */ projectile_updateGlow,
    /* 28 */ ceilingdrip_dropFall,
    /* 29 */ dbobj_updateBeamGlow,
    /* 30 */ dbobj_updateJointBeam,
    /* 31 */ jetpuff_move,
    /* 32 */ fxsprite_dragFall,
    /* 33 */ fxsprite_dragFallTail,
    /* 34 */ fxsprite_unknownUpdate,
    /* 35 */ fxsprite_updateBob,
    /* 36 */ trailpuff_update,
    /* 37 */ fxsprite_unknownUpdate,
    /* 38 */ fxsprite_updateJointGrow,
    /* 39 */ fxsprite_travel,
    /* 40 */ fxsprite_unknownUpdate,
    /* 41 */ blood_streakFollow,
};
// Same signature and numbering as the update table, which is why glow_move can stand in both, as
// update 19 and second 30. Lines that hold several rows count each of them.
GAME_DATA2 FxSpriteHandler fxsprite_secondHandlers[FXSPRITE_SECONDS] = {
    /* 1 */ fxsprite_fadeLast32,
    /* 2 */ fxsprite_fadeAboveFloor,
    /* 3 */ fxsprite_unknownSecond,
    /* 4 */ fxsprite_flicker,
    /* 5 */ fxsprite_growIn,
    /* 6 */ fxsprite_shrinkFade,
    /* 7 */ dbobj_fadeRigidSprite,
    /* 8 */ dbobj_alphaFromPointer,
    /* 9 */ charfire_spriteFlicker,
    /* 10 */ fxsprite_unknownSecond,
    /* 11 */ flamepuff_fade,
    /* 12 */ charfire_spriteFixedSize,
    /* 13 */ flicker_update,
    /* 14 */ flicker_grow,
    /* 15 */ flicker_shrink,
    /* 16 */ flicker_rise,
    /* 17 */ fxsprite_fadeLast16,
    /* 18 */ jointfx_spriteFade,
    /* 19 */ particle_puddleGrow,
    /* 20 */ particle_fxSpritePulse,
    /* 21 */ fxsprite_fadeLast8,
    /* 22 */ stomp_footprintLight,
    /* 23 */ stomp_footprintHeavy,
    /* 24 */ fxsprite_fadeAndGrow,
    /* 25 */ flicker_riseFar,
    /* 26 */ blood_splatGrowHook,
    /* 27 */ drip_fadeOut,
    /* 28 */ fxsprite_riseShrink,
    /* 29 */ fxsprite_fadeLast16B,
    /* 30 */ glow_move,
    /* 31 */ laserfx_animate,
    /* 32, 33 */ fxsprite_unknownSecond, fxsprite_unknownSecond,
    /* 34 */ jetpuff_fade,
    /* 35..37 */ fxsprite_unknownSecond, fxsprite_unknownSecond, fxsprite_unknownSecond,
    /* 38 */ sinesprite_update,
    /* 39 */ attachjet_endFlicker,
    /* 40..42 */ fxsprite_unknownSecond, fxsprite_unknownSecond, fxsprite_unknownSecond,
    /* 43 */ fx_strikeUpdate,
};
// The answer has another meaning here: non-zero saves the sprite from the kill that would follow.
GAME_DATA2 FxSpriteHandler fxsprite_expiryHandlers[FXSPRITE_EXPIRIES] = {/* 1 */ flicker_puff};

// The table's builders take only sprite and view, so these small wrappers fix the third argument
// and turn one routine into two rows.
static void* fxsprite_buildBeam0(FxSprite* s, s32 view) { return fxsprite_buildBeam(s, view, 0); }
static void* fxsprite_buildBeam1(FxSprite* s, s32 view) { return fxsprite_buildBeam(s, view, 1); }
static void* fxsprite_buildUpright0(FxSprite* s, s32 view) { return fxsprite_buildUpright(s, view, 0); }
static void* fxsprite_buildUpright1(FxSprite* s, s32 view) { return fxsprite_buildUpright(s, view, 1); }
// Forwards the call unchanged, so that the glare builder fits the table's type.
static void* fxsprite_buildGlare(FxSprite* s, s32 view) { return objClass3_buildGlare(s, view); }

// The row number is the stored number itself, with no subtraction. Rows 23 and 30 share one
// routine, and both must stay because sprites select them by number.
GAME_DATA2 FxSpriteBuilder fxsprite_builders[FXSPRITE_BUILDERS] = {
    /* 0 */ fxsprite_buildRotated,
    /* 1 */ fxsprite_buildGlare,
    /* 2 */ fxbuild_yawBillboardLow,
    /* 3 */ fxsprite_buildLeaning,
    /* 4 */ fxbuild_beam,
    /* 5 */ charfire_spriteLean,
    /* 6 */ dbobj_streakSpriteVertices,
    /* 7 */ dbobj_rigidSpriteVertices,
    /* 8 */ fxsprite_unknownBuilder,
    /* 9 */ flamepuff_buildQuad,
    /* 10 */ flicker_buildUpright,
    /* 11 */ fxbuild_yawBillboard,
    /* 12 */ fxsprite_buildOnBasis,
    /* 13 */ jointfx_buildSpriteVertices,
    /* 14 */ particle_fxSpriteVertices,
    /* 15 */ fxbuild_tail,
    /* 16 */ drip_buildVertices,
    /* 17 */ glow_buildRotated,
    /* 18 */ laserfx_buildBeam,
    /* 19 */ laserfx_buildSpot,
    /* 20 */ shot_buildTracerVertices,
    /* 21 */ fxsprite_quadOnModelParticle,
    /* 22 */ blood_streakDraw,
    /* 23 */ fxsprite_buildRotatedUnscaled,
    /* 24, 25 */ fxsprite_unknownBuilder, fxsprite_unknownBuilder,
    /* 26 */ jetpuff_buildQuad,
    /* 27 */ fxsprite_buildBeam0,
    /* 28 */ fxsprite_buildBeam1,
    /* 29 */ fxsprite_unknownBuilder,
    /* 30 */ fxsprite_buildRotatedUnscaled,
    /* 31 */ beam_buildVertices,
    /* 32 */ lightning_buildBolt,
    /* 33 */ trailpuff_buildVertices,
    /* 34 */ fxsprite_buildUpright0,
    /* 35 */ fxsprite_buildUpright1,
    /* 36 */ fx_strikeVertices,
    /* 37 */ fxsprite_buildSpanned,
    /* 38 */ fxsprite_buildWhenLookingUp,
};
