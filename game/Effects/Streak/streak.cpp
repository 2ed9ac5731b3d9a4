// Streaks: creation, flight with timed life and fade, and the one-triangle draw.
#include "game/Effects/Streak/streak.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "game/Effects/RenderPresets/render_presets.h"
#include "game/core/dl_cache.h"
#include "game/core/dl_words.h"
#include "game/core/math_convert.h"
#include "game/core/view.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/objects/frame_blocks.h"
#include "game/player/player_camera.h"

// Builds, moves and draws a triangle whose tip and wide end travel at separate speeds. The create
// function copies its parameters into the object, the update advances both ends and lowers the
// alpha, and the draw turns the current ends into vertices for one view. The draw obtains vertex
// memory per view as needed, so kill and delete both release it before the object goes.
enum : u32 {
    STREAK_GEOMETRY_SET = 0x200005,      // smooth shading, shading, depth buffer
    STREAK_GEOMETRY_CLEAR = 0x170000,    // LOD, texture generation, lighting, fog
    STREAK_CULL_FRONT_BIT = 0x200,
    STREAK_CULL_BACK_BIT = 0x400,
    STREAK_OTHER_HIGH = 0x00082CA0,      // perspective, bilinear, filtered conversion, noise dithers
    STREAK_BLOCK = 48,
};

const DisplayListCommand streak_leadList[] = {
    {dl_word(DL_OP_PIPE_SYNC), 0},
    {DL_MTX_LOAD_MODELVIEW, (u32)(uintptr_t)&view_identityMatrix},
    {dl_word(DL_OP_ENDDL), 0},
};

Streak* fxk44_create(const StreakParams* p, s32 type, s32 extraBytes, s32 ownerTag, s32 list) {
    s32 kind = type == 1 ? STREAK_KIND_TYPE1 : STREAK_KIND;
    Streak* s = (Streak*)object_create(kind, list, (u32)(STREAK_SIZE + extraBytes), 1, ownerTag, 1);
    if (s == nullptr) return nullptr;
    s->wide = s->tip = p->start;
    s->wideVelocity = {p->direction.x * p->wideSpeed, p->direction.y * p->wideSpeed, p->direction.z * p->wideSpeed};
    s->tipVelocity = {p->direction.x * p->tipSpeed, p->direction.y * p->tipSpeed, p->direction.z * p->tipSpeed};
    s->flags = p->flags;
    s->life = p->life;
    s->presets = p->presets;
    s->halfWidth = p->halfWidth;
    s->alpha = p->alpha;
    s->fadeStart = p->fadeStart;
    s->fadeRate = p->fadeRate;
    // Positions stay 0 here because the draw computes them; the colours set below are what it
    // copies into each view's block.
    memset(s->vertices, 0, sizeof s->vertices);
    for (s32 i = 0; i < 3; i++) {
        // Vertex 0 is the tip and 1 and 2 are the wide end, the same order the draw uses for its
        // positions.
        const u8* c = i == 0 ? p->tipColour : p->wideColour;
        s->vertices[i].r = c[0], s->vertices[i].g = c[1], s->vertices[i].b = c[2], s->vertices[i].a = c[3];
    }
    for (s32 v = 0; v < 4; v++) s->frameBlocks[v] = nullptr;
    return s;
}

Streak* fxk44_createSimple(const StreakParams* p, s32 type, s32 extraBytes) {
    return fxk44_create(p, type, extraBytes, OBJECT_NO_OWNER, 0);
}

void fxk44_update(ObjectHeader* inst, ObjectHeader*) {
    Streak* s = (Streak*)inst;
    if (s->flags & STREAK_TIMED) {
        // Life 0 still counts as alive: a life of 2 at one tick per frame passes through 1 and 0,
        // and the third update kills.
        s->life = (s16)(s->life - (s32)game_frameTicks);
        if (s->life < 0) return object_kill(inst);
    }
    const float f = game_frameTime;
    s->wide.x += f * s->wideVelocity.x, s->wide.y += f * s->wideVelocity.y, s->wide.z += f * s->wideVelocity.z;
    s->tip.x += f * s->tipVelocity.x, s->tip.y += f * s->tipVelocity.y, s->tip.z += f * s->tipVelocity.z;
    if ((s->flags & STREAK_FADES) && s->life < s->fadeStart) {
        // With fadeRate 20, life 9 gives 180 and life 5 gives 100. The result replaces the alpha
        // only when it is lower, so a fade never brightens, and it stops at 0.
        s32 a = (s16)(s->life * s->fadeRate);
        if (a < s->alpha) s->alpha = (u8)(a < 0 ? 0 : a);
    }
}

DisplayListCommand* fxk44_draw(DisplayListCommand* gfx, ObjectHeader* inst, s32 view) {
    Streak* s = (Streak*)inst;
    s32 created = 0;
    u8* half = (u8*)fxutil_getFrameBlock(s->frameBlocks, view, STREAK_BLOCK, &created);
    if (half == nullptr) return gfx;
    if (created) {
        // The block holds two 48-byte halves. Both get the colours once, on creation, because the
        // draw itself rewrites x, y and z alone.
        u8* base = (u8*)s->frameBlocks[view];
        memcpy(base, s->vertices, STREAK_BLOCK);
        memcpy(base + STREAK_BLOCK, s->vertices, STREAK_BLOCK);
    }
    u32 cull = ((s->flags & STREAK_CULL_FRONT) ? STREAK_CULL_FRONT_BIT : 0) |
               ((s->flags & STREAK_CULL_BACK) ? STREAK_CULL_BACK_BIT : 0);
    // Cull bits not asked for go into the clear mask, so an earlier draw's culling does not
    // persist. With only back culling wanted, the set mask is 0x200405 and the clear mask
    // 0x170200.
    gfx = dl_setGeometryMode(gfx, STREAK_GEOMETRY_SET | cull,
                             STREAK_GEOMETRY_CLEAR | ((STREAK_CULL_FRONT_BIT | STREAK_CULL_BACK_BIT) & ~cull));
    u8 sync = 1;
    gfx = dl_setEnvColour(gfx, 0, 0, 0, s->alpha, &sync);
    gfx = dl_setPrimColour(gfx, 0, 0, 0, 0, 0, 0, &sync);
    gfx = dl_setCombinePreset(gfx, s->presets >> 8, &sync);
    gfx = dl_setOtherMode(gfx, STREAK_OTHER_HIGH, renderPreset_mode(s->presets & 0xFF), &sync);
    const float* eye = player_getPosition(view);
    Vec3f a = {s->wide.x - s->tip.x, s->wide.y - s->tip.y, s->wide.z - s->tip.z};
    Vec3f b = {s->wide.x - eye[0], s->wide.y - eye[1], s->wide.z - eye[2]};
    // The cross product of the streak's axis and the line from the eye is perpendicular to both,
    // which spreads the wide end across the view.
    Vec3f n = {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    float len = sqrtf(n.x * n.x + n.y * n.y + n.z * n.z);
    // An eye in line with the streak, or ends that coincide, gives a zero vector; k = 0 then folds
    // the wide end to a point instead of dividing by 0.
    float k = len == 0.0f ? 0.0f : s->halfWidth / len;
    n = {n.x * k, n.y * k, n.z * k};
    EffectVertex* v = (EffectVertex*)half;
    const Vec3f at[3] = {s->tip, {s->wide.x + n.x, s->wide.y + n.y, s->wide.z + n.z},
                         {s->wide.x - n.x, s->wide.y - n.y, s->wide.z - n.z}};
    for (s32 i = 0; i < 3; i++) {
        v[i].x = (s16)math_truncToInt(at[i].x);
        v[i].y = (s16)math_truncToInt(at[i].y);
        v[i].z = (s16)math_truncToInt(at[i].z);
    }
    gfx = dl_emit(gfx, dl_word(DL_OP_VTX, 0x003006), (u32)(uintptr_t)half);
    return dl_emit(gfx, dl_word(DL_OP_TRI1, 0x000204), 0);
}

void fxk44_kill(ObjectHeader* inst) {
    fxutil_releaseFrameBlocks(((Streak*)inst)->frameBlocks);
    object_killDefault(inst);
}

void fxk44_delete(ObjectHeader* inst) {
    fxutil_releaseFrameBlocks(((Streak*)inst)->frameBlocks);
    object_free(inst);
}
