// Solid shards (object kinds 55 and 85): small vertex-coloured solids (splinters, leaves, a translucent octahedron)
// placed by a matrix that a hook builds each frame, optionally lit, optionally flying with drag and spin and fading
// at the end of their life.

#include "game/Effects/Shard/shard.h"

#include <cstring>

#include "game/Effects/Shard/shard_tumble.h"
#include "game/Effects/RenderPresets/render_presets.h"
#include "game/core/dl_words.h"
#include "game/core/view.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/objects/quad.h"
#include "port_diag.h"

const DisplayListCommand shard_leadList[] = {
    {dl_word(DL_OP_PIPE_SYNC), 0},
    {DL_MTX_LOAD_MODELVIEW, (u32)(uintptr_t)&view_identityMatrix},
    {dl_word(DL_OP_TEXTURE, 0x000002), 0x80008000},  // texture on, both scales 0x8000
    {dl_word(DL_OP_ENDDL), 0},
};

const DisplayListCommand shard_trailList[] = {
    {dl_word(DL_OP_TEXTURE), 0},  // texture off
    {dl_word(DL_OP_ENDDL), 0},
};

// ---- The five shapes ----

#define SHARD_VERTEX(x, y, z, rgba) \
    {x, y, z, 0, 0, 0, (u8)((rgba) >> 24), (u8)((rgba) >> 16), (u8)((rgba) >> 8), (u8)(rgba)}

// A splinter: a long tip, a small triangle, a short tail.
static const EffectVertex shard_vertices0[5] = {
    SHARD_VERTEX(0, -127, -255, 0xFFFF00FFu), SHARD_VERTEX(0, 25, 0, 0xC8C800FFu),
    SHARD_VERTEX(-22, -12, 0, 0xA05014FFu),   SHARD_VERTEX(22, -12, 0, 0x648212FFu),
    SHARD_VERTEX(0, 51, 255, 0x804000FFu)};
// A leaf: a triangle and a point.
static const EffectVertex shard_vertices1[4] = {
    SHARD_VERTEX(0, 25, -255, 0xC8AA14FFu), SHARD_VERTEX(-22, -12, -255, 0x802008FFu),
    SHARD_VERTEX(22, -12, -255, 0x646400FFu), SHARD_VERTEX(0, 0, 255, 0x804000FFu)};
static const EffectVertex shard_vertices2[5] = {
    SHARD_VERTEX(0, -127, -255, 0xFC5205FFu), SHARD_VERTEX(0, 25, 0, 0xFE8D30FFu),
    SHARD_VERTEX(-22, -12, 0, 0xF0621CFFu),   SHARD_VERTEX(22, -12, 0, 0xF95B14FFu),
    SHARD_VERTEX(0, 51, 255, 0x852900FFu)};
static const EffectVertex shard_vertices3[4] = {
    SHARD_VERTEX(0, 25, -255, 0xF85814FFu), SHARD_VERTEX(-22, -12, -255, 0xC63E03FFu),
    SHARD_VERTEX(22, -12, -255, 0xFE8F3DFFu), SHARD_VERTEX(0, 0, 255, 0xFC5205FFu)};
// A translucent octahedron.
static const EffectVertex shard_vertices4[6] = {
    SHARD_VERTEX(0, 255, 0, 0xFF000040u), SHARD_VERTEX(255, 0, 0, 0xFF000040u),
    SHARD_VERTEX(0, -255, 0, 0xFF000040u), SHARD_VERTEX(-255, 0, 0, 0xFF000040u),
    SHARD_VERTEX(0, 0, 255, 0xFF000040u), SHARD_VERTEX(0, 0, -255, 0xFF000040u)};

#define SHARD_VTX(vertices, n) {dl_word(DL_OP_VTX, (n) << 12 | (n) * 2), (u32)(uintptr_t)(vertices)}
#define SHARD_TRI(a, b, c) {dl_word(DL_OP_TRI1, (a) * 2 << 16 | (b) * 2 << 8 | (c) * 2), 0}
#define SHARD_END {dl_word(DL_OP_ENDDL), 0}

static const DisplayListCommand shard_list0[] = {
    SHARD_VTX(shard_vertices0, 5), SHARD_TRI(0, 1, 2), SHARD_TRI(0, 2, 3), SHARD_TRI(0, 3, 1),
    SHARD_TRI(1, 4, 2),            SHARD_TRI(2, 4, 3), SHARD_TRI(3, 4, 1), SHARD_END};
static const DisplayListCommand shard_list1[] = {SHARD_VTX(shard_vertices1, 4), SHARD_TRI(0, 1, 2),
                                                 SHARD_TRI(0, 3, 1),            SHARD_TRI(1, 3, 2),
                                                 SHARD_TRI(2, 3, 0),            SHARD_END};
static const DisplayListCommand shard_list2[] = {
    SHARD_VTX(shard_vertices2, 5), SHARD_TRI(0, 1, 2), SHARD_TRI(0, 2, 3), SHARD_TRI(0, 3, 1),
    SHARD_TRI(1, 4, 2),            SHARD_TRI(2, 4, 3), SHARD_TRI(3, 4, 1), SHARD_END};
static const DisplayListCommand shard_list3[] = {SHARD_VTX(shard_vertices3, 4), SHARD_TRI(0, 1, 2),
                                                 SHARD_TRI(0, 3, 1),            SHARD_TRI(1, 3, 2),
                                                 SHARD_TRI(2, 3, 0),            SHARD_END};
static const DisplayListCommand shard_list4[] = {
    SHARD_VTX(shard_vertices4, 6), SHARD_TRI(0, 1, 5), SHARD_TRI(0, 5, 3), SHARD_TRI(0, 3, 4),
    SHARD_TRI(0, 4, 1),            SHARD_TRI(5, 1, 2), SHARD_TRI(3, 5, 2), SHARD_TRI(4, 3, 2),
    SHARD_TRI(1, 4, 2),            SHARD_END};

const DisplayListCommand* const shard_shapes[SHARD_SHAPES] = {shard_list0, shard_list1, shard_list2, shard_list3,
                                                              shard_list4};

// Row 1 of both tables is the tumbling shard's (shard_tumble.cpp).
const ShardUpdateHook shard_updateHooks[SHARD_UPDATE_HOOKS] = {shard_fly, kind55_tumble, shard_fade};
const ShardPreDrawHook shard_preDrawHooks[SHARD_PREDRAW_HOOKS] = {shard_matrixTurned, kind55_matrix,
                                                                  shard_matrixSized};

Shard* shard_create(const ShardTemplate* t, s32 lightSetCount, u32 lightWord, s32 laterGroup, s32 extraSize,
                    s32 ownerTag, s32 list) {
    Shard* s = (Shard*)object_create(laterGroup != 0 ? SHARD_KIND_LATE : SHARD_KIND, list,
                                     SHARD_FIXED_SIZE + (u32)extraSize, 1, ownerTag, 1);
    if (s == nullptr) return nullptr;
    s->t = *t;
    memset(&s->lights, 0, sizeof s->lights);
    s->lights.count = (u32)lightSetCount;
    s->lights.lightWord = lightWord;
    if (lightSetCount != 0) quad_allocLights(&s->lights, lightSetCount);
    return s;
}

Shard* shard_createUnlit(const ShardTemplate* t, s32 laterGroup, s32 extraSize, s32 ownerTag, s32 list) {
    return shard_create(t, 0, 0, laterGroup, extraSize, ownerTag, list);
}

void shard_update(ObjectHeader* inst, ObjectHeader*) {
    Shard* s = (Shard*)inst;
    if (s->t.flags & SHARD_TIMED) {
        s->t.timer = (s16)(s->t.timer - (s32)game_frameTicks);
        if (s->t.timer < 0) {
            object_kill(inst);
            return;
        }
    }
    s8 hook = s->t.updateHook;
    if (hook < 0) return;
    if (hook >= SHARD_UPDATE_HOOKS || shard_updateHooks[hook] == nullptr) {
        port_suspicious("shard update hook without a row", hook);
        return;
    }
    if (shard_updateHooks[hook](s) == 0) object_kill(inst);
}

DisplayListCommand* shard_draw(DisplayListCommand* gfx, ObjectHeader* inst, s32 view) {
    Shard* s = (Shard*)inst;
    const ShardTemplate& t = s->t;
    FixedMatrix* slot = &s->matrix[game_frameParity & 1];
    s8 hook = t.preDrawHook;
    if (hook >= 0) {
        if (hook >= SHARD_PREDRAW_HOOKS || shard_preDrawHooks[hook] == nullptr) {
            port_suspicious("shard pre-draw hook without a row", hook);
            return gfx;
        }
        if (shard_preDrawHooks[hook](slot, s) == 0) return gfx;
    }
    if (t.shape >= SHARD_SHAPES) {
        port_suspicious("shard shape without a display list", t.shape);
        return gfx;
    }
    u8 sync = 1;
    gfx = dl_setGeometryMode(gfx, t.geometrySet, t.geometryClear);
    s16 pr, pg, pb, pa, er, eg, eb, ea;
    const u8 *a = t.colourA, *b = t.colourB;
    dl_primColourForMode(&pr, &pg, &pb, &pa, b[0], b[1], b[2], b[3], a[0], a[1], a[2], a[3], 255, t.primMode);
    dl_envColourForMode(&er, &eg, &eb, &ea, b[0], b[1], b[2], b[3], a[0], a[1], a[2], 255, 255, t.envMode);
    gfx = dl_setEnvColour(gfx, er, eg, eb, ea, &sync);
    gfx = dl_setPrimColour(gfx, 0, 0, pr, pg, pb, pa, &sync);
    gfx = dl_setCombinePreset(gfx, (s32)t.combinePreset, &sync);
    gfx = dl_setOtherMode(gfx, t.otherModeA | t.otherModeC | t.otherModeB | SHARD_OTHER_MODE_HIGH,
                          renderPreset_mode((s32)t.renderModeRow), &sync);
    if (t.flags & SHARD_LIT)
        gfx = dl_emitObjectLights(gfx, &s->lights, t.lightMode, (Character*)t.reference, t.referenceTag, (s16)view,
                                  &t.position, (t.flags >> 2) & 1, s->lights.lightWord);
    gfx = dl_emit(gfx, DL_MTX_LOAD_MODELVIEW, (u32)(uintptr_t)slot);
    gfx = dl_emit(gfx, dl_word(DL_OP_DL), (u32)(uintptr_t)shard_shapes[t.shape]);
    return gfx;
}

void shard_onMessage(ObjectHeader* inst, void* data, s32 code) {
    Shard* s = (Shard*)inst;
    if (code == OBJECT_MSG_SWAP_REFERENCES) {
        object_handleRefMessage(data, code, &s->t.reference, &s->t.referenceTag, inst);
    } else if (code == OBJECT_MSG_RECORD_GONE) {
        // The shard outlives the record: it only forgets it.
        const ObjectAboutData* about = (const ObjectAboutData*)data;
        u8 tag;
        memcpy(&tag, &about->tag, 1);
        if (about->record == s->t.reference || tag == s->t.referenceTag) {
            s->t.reference = nullptr;
            s->t.referenceTag = 0;
        }
    }
}

void shard_kill(ObjectHeader* inst) {
    quad_releaseLights(&((Shard*)inst)->lights);
    object_killDefault(inst);
}

void shard_delete(ObjectHeader* inst) {
    quad_releaseLights(&((Shard*)inst)->lights);
    object_free(inst);
}

s32 shard_fly(Shard* s) {
    ShardFlight* f = (ShardFlight*)s->extra;
    const float fs = game_frameTime;
    Vec3f old = f->velocity;
    for (u32 i = 0; i < game_frameTicks; i++) {
        f->velocity.x *= f->drag;
        f->velocity.z *= f->drag;
    }
    Vec3f& p = s->t.position;
    p.x += (old.x + (f->velocity.x - old.x) * game_frameTimeInverse * 0.5f * fs) * fs;
    p.z += (old.z + (f->velocity.z - old.z) * game_frameTimeInverse * 0.5f * fs) * fs;
    f->velocity.y = old.y + f->gravity * fs;
    p.y += (old.y + f->gravity * 0.5f * fs) * fs;
    f->angles.x += fs * f->spin.x;
    f->angles.y += fs * f->spin.y;
    f->angles.z += fs * f->spin.z;
    return 1;
}

s32 shard_fade(Shard* s) {
    const ShardFade* f = (const ShardFade*)s->extra;
    if (s->t.timer < (s16)f->fadeStart) {
        s32 v = (s32)s->t.timer * f->fadeRate;
        if (v < (s32)s->t.colourA[3]) s->t.colourA[3] = (u8)v;
    }
    return 1;
}

void shard_flightMatrix(FixedMatrix* slot, const Vec3f* position, const ShardFlight* f) {
    FloatMatrix m;
    mtx_rotationDegrees(&m, f->angles.x, f->angles.y, f->angles.z);
    for (s32 r = 0; r < 3; r++)
        for (s32 c = 0; c < 3; c++) m.m[r][c] *= f->scale;
    m.m[3][0] = position->x;
    m.m[3][1] = position->y;
    m.m[3][2] = position->z;
    mtx_toFixed(&m, slot);
}

s32 shard_matrixTurned(FixedMatrix* slot, Shard* s) {
    shard_flightMatrix(slot, &s->t.position, (const ShardFlight*)s->extra);
    return 1;
}

s32 shard_matrixSized(FixedMatrix* slot, Shard* s) {
    float size;
    memcpy(&size, s->extra, 4);
    FloatMatrix m;
    mtx_identity(&m);
    m.m[0][0] = m.m[1][1] = m.m[2][2] = size / 255.0f;
    m.m[3][0] = s->t.position.x;
    m.m[3][1] = s->t.position.y;
    m.m[3][2] = s->t.position.z;
    mtx_toFixed(&m, slot);
    return 1;
}
