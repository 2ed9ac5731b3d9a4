// Animated-model effects (object kinds 54, 76 and 91): one animated dynamic model shown as an effect object, with
// debris, flying or spinning props and animated set pieces as its uses.

#include "game/Effects/ModelEffect/modelfx.h"

#include <cstring>

#include "game/Effects/Pickup/pickup.h"
#include "game/Effects/RenderPresets/render_presets.h"
#include "game/Effects/LevelEvents/levelevents.h"
#include "game/characters/character_draw.h"
#include "game/core/dl_words.h"
#include "game/core/view.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/objects/moneyfx.h"
#include "game/objects/quad.h"
#include "port_diag.h"

// Runs a dynamic model as a game object whose behaviour is put together from hooks. The creation
// parameters carry signed hook bytes that pick rows in four tables: update and check hooks run
// from modelfx_update, pre-draw and post-draw hooks from modelfx_draw. The effect owns two root
// matrices, one per frame parity; the placing hooks write the current one and drawing takes the
// joint matrices of the same parity. Modules with their own motion data keep it in the extra bytes
// behind the fixed record, where the motion hooks expect a ModelEffectMotionBlock first.
enum : u32 {
    MODELFX_FOG_COLOUR = dl_word(DL_OP_FOG_COLOUR),
    MODELFX_SEGMENT_JOINTS = dl_word(DL_OP_MOVEWORD, 0x06000C),  // segment 3
    MODELFX_SEGMENT_MODEL = dl_word(DL_OP_MOVEWORD, 0x060004),   // segment 1
    MODELFX_SEGMENT_MATERIALS = dl_word(DL_OP_MOVEWORD, 0x060020),  // segment 8
};

const DisplayListCommand ModelEffectLeadDL[] = {
    {dl_word(DL_OP_PIPE_SYNC), 0},
    {DL_MTX_LOAD_MODELVIEW, (u32)(uintptr_t)&view_identityMatrix},
    {dl_word(DL_OP_TEXTURE, 0x000002), 0x80008000},  // texture on, both scales 0x8000
    {dl_word(DL_OP_ENDDL), 0},
};

const DisplayListCommand ModelEffectTrailDL[] = {
    {dl_word(DL_OP_TEXTURE), 0},  // texture off
    {dl_word(DL_OP_ENDDL), 0},
};

// Rows other effect modules fill stay empty until those modules exist; an
// effect naming an empty row runs no hook there.
const ModelEffectHook ModelUpdateHookTable[MODELFX_UPDATE_HOOKS] = {modelfx_updateMotion, /* 1 */ pickup_collectCheck, nullptr,
                                                                    modelfx_hookFadeIn};
const ModelEffectHook ModelCheckHookTable[MODELFX_CHECK_HOOKS] = {
    modelfx_checkIdentity, modelfx_checkPlaceScaled, /* 2 */ pickup_placeMatrix, /* 3 */ moneyfx_updateModel, modelfx_hookOffsets,
    modelfx_checkPlaceStretched, nullptr};
const ModelEffectPreDrawHook ModelPreDrawHookTable[MODELFX_PREDRAW_HOOKS] = {modelfx_drawAlways, /* 1 */ moneyfx_bindSegments,
                                                                            modelfx_hookMoneySegments, nullptr};
// All rows are null, so a post-draw byte of 0 or more is reported by modelfx_hookRow and runs
// nothing.
const ModelEffectPostDrawHook ModelPostDrawHookTable[MODELFX_POSTDRAW_HOOKS] = {nullptr};

static s32 modelfx_viewCount() { return playerCountMinusOne + 1; }

// The row of a hook byte, null for -1, for a row past the table and for an
// empty row.
template <typename Fn, size_t N>
static Fn modelfx_hookRow(const Fn (&table)[N], s8 row) {
    // Tested before the cast: as a size_t, -1 would be a huge row and be reported, though it is
    // the normal way to ask for no hook.
    if (row < 0) return nullptr;
    if ((size_t)row >= N || table[row] == nullptr) {
        port_suspicious("model effect hook without a row", row);
        return nullptr;
    }
    return table[row];
}

// Builds the object, its model instance and its lights, and returns null when the object cannot be
// created. The parameters are copied, so the caller's block may be temporary. If both kind flags
// are set, kind C wins.
ModelEffect* modelfx_create(const ModelEffectParams* params, s32 animation, s32 lightSets, u32 lightWord,
                            float animationSpeed, s32 extraBytes, s32 ownerTag, s32 list) {
    s32 kind = (params->flags & MODELFX_AS_KIND_C) ? MODELFX_KIND_C
               : (params->flags & MODELFX_AS_KIND_B) ? MODELFX_KIND_B
                                                      : MODELFX_KIND;
    ModelEffect* e =
        (ModelEffect*)object_create(kind, list, (u32)(MODELFX_FIXED_SIZE + extraBytes), 1, ownerTag, 1);
    if (e == nullptr) return nullptr;
    memcpy(&e->p, params, sizeof(ModelEffectParams));
    u32* lists = nullptr;
    s32 count = 0;
    void* base = nullptr;
    e->fourth = 0;
    dynmodel_create((s32)params->model, &lists, &count, &base, &e->fourth, nullptr, nullptr, &e->instance);
    e->displayLists = lists;
    e->displayListCount = (u8)count;
    e->segmentBase = base;
    // Both matrices start as identity because the parity alternates: an effect without a check
    // hook would otherwise draw from an unset one every other frame.
    mtx_identity(&e->matrix[0]);
    mtx_identity(&e->matrix[1]);
    if (e->instance != nullptr) {
        // The instance points into the effect's own matrices, so a check hook moves the model just
        // by writing them. The effect therefore has to outlive the instance, which modelfx_release
        // frees first.
        e->instance->rootMatrix[0] = &e->matrix[0].m[0][0];
        e->instance->rootMatrix[1] = &e->matrix[1].m[0][0];
        dynmodel_setAnimation(e->instance, animation, nullptr, 0, animationSpeed);
    }
    ObjectLightBlock& l = e->lights;
    memset(&l, 0, sizeof l);
    l.count = (u32)lightSets;
    l.lightWord = lightWord;
    if (lightSets != 0) quad_allocLights(&l, lightSets);
    return e;
}

// Reserves room for the motion block in front of the caller's own extra bytes and fills it. Update
// hook 0 and check hooks 1 and 5 read that block, so effects using them need this layout.
ModelEffect* modelfx_createWithData(const ModelEffectParams* params, const ModelEffectMotionBlock* motionBlock,
                                    s32 animation, s32 lightSets, u32 lightWord, float animationSpeed,
                                    s32 extraBytes, s32 ownerTag, s32 list) {
    ModelEffect* e = modelfx_create(params, animation, lightSets, lightWord, animationSpeed,
                                    extraBytes + MODELFX_MOTION_SIZE, ownerTag, list);
    if (e != nullptr) memcpy(e->extra, motionBlock, MODELFX_MOTION_SIZE);
    return e;
}

void modelfx_update(ObjectHeader* inst, ObjectHeader*) {
    ModelEffect* e = (ModelEffect*)inst;
    ModelEffectParams& p = e->p;
    if (p.flags & MODELFX_TIMED) {
        p.timer = (s16)(p.timer - (s32)game_frameTicks);
        // An effect reaching exactly 0 lives on for this frame: timer 5 less 5 ticks stays, and
        // the next tick kills it before any hook runs.
        if (p.timer < 0) {
            object_kill(inst);
            return;
        }
    }
    ModelEffectHook update = modelfx_hookRow(ModelUpdateHookTable, p.updateHook);
    ModelEffectHook check = modelfx_hookRow(ModelCheckHookTable, p.checkHook);
    // An update hook ends the effect by returning 0. The check hook still runs once more then,
    // with its result ignored, before the kill.
    if (update != nullptr && update(e) == 0) {
        if (check != nullptr) check(e);
        object_kill(inst);
        return;
    }
    if (check != nullptr && check(e) == 0) {
        object_kill(inst);
        return;
    }
    // Comes after the check hook, which has by now written this frame's root matrix.
    if (e->instance != nullptr) dynmodel_animate(e->instance);
    if ((p.flags & MODELFX_FADE) && p.timer < p.fadeStart) {
        // The alpha follows the remaining time: timer 10 at rate 8 gives 80. It is only ever
        // lowered, so an effect already fainter than that does not brighten. The product has to
        // stay below 256 throughout the fade, as the result is a byte.
        u8 faded = (u8)(p.timer * p.fadeRate);
        if (faded < p.colourA[3]) p.colourA[3] = faded;
    }
}

// Segment 8's render-mode tables by alternate flag and opacity. The alternate
// versions hold the same modes as the normal ones.
static const void* modelfx_materials(const ModelEffectParams& p) {
    // Both alphas count, so an effect switches to the translucent table as soon as its fade lowers
    // the first colour's alpha below 255.
    bool opaque = p.colourA[3] == 255 && p.colourB[3] == 255;
    return characterRenderModes[opaque ? RENDER_TABLE_OPAQUE : RENDER_TABLE_TRANSLUCENT];
}

DisplayListCommand* modelfx_draw(DisplayListCommand* gfx, ObjectHeader* inst, s32 view) {
    ModelEffect* e = (ModelEffect*)inst;
    const ModelEffectParams& p = e->p;
    // One flag goes by address through the pre-draw hook, the state setters and the post-draw
    // hook, so each sees what the earlier ones left in it.
    u8 sync = 1;
    ModelEffectPreDrawHook pre = modelfx_hookRow(ModelPreDrawHookTable, p.preDrawHook);
    if (pre != nullptr) {
        // Starts at 0, so a pre-draw hook has to set it for the model to appear. Commands the hook
        // emitted are kept even when it declines.
        s32 draw = 0;
        gfx = pre(gfx, e, view, &sync, &draw);
        if (draw == 0) return gfx;
    }
    if ((p.flags & MODELFX_VIEW_MASK) && p.viewMask != nullptr) {
        u16 bits;
        // One bit per view: 0x2 shows the effect in view 1 but not in view 0. The copy reads the
        // 16 bits without asking for alignment.
        memcpy(&bits, p.viewMask + 2, 2);
        if (!(bits >> view & 1)) return gfx;
    }
    if (e->instance == nullptr) return gfx;
    gfx = dl_setGeometryMode(gfx, p.geometrySet, p.geometryClear);
    s16 pr, pg, pb, pa, er, eg, eb, ea;
    const u8 *a = p.colourA, *b = p.colourB;
    dl_primColourForMode(&pr, &pg, &pb, &pa, a[0], a[1], a[2], a[3], b[0], b[1], b[2], b[3], 255, p.primColourMode);
    dl_envColourForMode(&er, &eg, &eb, &ea, a[0], a[1], a[2], a[3], b[0], b[1], b[2], 255, 255, p.envColourMode);
    gfx = dl_setEnvColour(gfx, er, eg, eb, ea, &sync);
    gfx = dl_setPrimColour(gfx, 0, 0, pr, pg, pb, pa, &sync);
    gfx = dl_setCombinePreset(gfx, p.combinePreset, &sync);
    gfx = dl_setOtherMode(gfx, p.renderModeA | p.renderModeB | p.renderModeC | MODELFX_OTHER_MODE_HIGH,
                          renderPreset_mode((s32)p.renderModeRow), &sync);
    if (p.flags & MODELFX_LIGHTS)
        gfx = dl_emitObjectLights(gfx, &e->lights, p.lightMode, (Character*)p.owner, p.ownerTag, (s16)view,
                                  &p.position, (p.flags & MODELFX_LIGHT_OPTION) ? 1 : 0, 0);
    gfx = dl_emit(gfx, dl_word(DL_OP_PIPE_SYNC), 0);
    gfx = dl_emit(gfx, MODELFX_FOG_COLOUR, 0x000000FF);
    // The segments have to be set before the display list calls below, since commands run in the
    // order they are emitted. The parity picks the joint matrices of the frame being built.
    gfx = dl_emit(gfx, MODELFX_SEGMENT_JOINTS, (u32)(uintptr_t)e->instance->jointMatrices[game_frameParity & 1]);
    gfx = dl_emit(gfx, MODELFX_SEGMENT_MODEL, (u32)(uintptr_t)e->segmentBase);
    gfx = dl_emit(gfx, MODELFX_SEGMENT_MATERIALS, (u32)(uintptr_t)modelfx_materials(p));
    for (s32 i = 0; i < e->displayListCount; i++)
        gfx = dl_emit(gfx, dl_word(DL_OP_DL), e->displayLists != nullptr ? e->displayLists[i] : 0);
    ModelEffectPostDrawHook post = modelfx_hookRow(ModelPostDrawHookTable, p.postDrawHook);
    if (post != nullptr) gfx = post(gfx, e, view, &sync);
    return gfx;
}

void modelfx_onMessage(ObjectHeader* inst, void* data, s32 type) {
    // Passes the addresses of the owner and its tag, so the message handler can change the
    // reference that modelfx_draw later hands to the lights.
    ModelEffect* e = (ModelEffect*)inst;
    object_handleRefMessage(data, type, &e->p.owner, &e->p.ownerTag, inst);
}

// The light buffers go to the deferred release (display lists already built
// may still read them); the model slot and the instance are given up.
static void modelfx_release(ModelEffect* e) {
    quad_releaseLights(&e->lights);
    dynmodel_release((s32)e->p.model);
    dynmodel_free(e->instance);
    // modelfx_update and modelfx_draw both test for a null instance, so an effect still visited
    // after its release neither animates nor draws the freed model.
    e->instance = nullptr;
}

void modelfx_kill(ObjectHeader* inst) {
    // The release comes first because it reads the model number, lights and instance from the
    // record that the next call gives up.
    modelfx_release((ModelEffect*)inst);
    object_killDefault(inst);
}

void modelfx_delete(ObjectHeader* inst) {
    modelfx_release((ModelEffect*)inst);
    object_free(inst);
}

static ModelEffectMotionBlock* modelfx_motion(ModelEffect* e) { return (ModelEffectMotionBlock*)e->extra; }

// Advances position and angles by the frame time. It returns 1 in all cases, so an effect on this
// hook ends by its timer, its check hook or a kill from elsewhere.
s32 modelfx_updateMotion(ModelEffect* e) {
    ModelEffectMotionBlock* m = modelfx_motion(e);
    const float t = game_frameTime;
    Vec3f& pos = e->p.position;
    if (m->motionFlags & MODELFX_MOVE) {
        // The velocity at the start of the frame is kept, because the position steps below need
        // both the old and the new value.
        Vec3f v = m->velocity;
        if ((m->motionFlags & MODELFX_DRAG) && game_frameTicks != 0) {
            // Applied once per tick, so the slowdown does not depend on the frame rate: drag 0.9
            // over 3 ticks leaves 0.729 of the speed. The vertical speed is not dragged.
            for (u32 i = 0; i < game_frameTicks; i++) {
                m->velocity.x *= m->drag;
                m->velocity.z *= m->drag;
            }
        }
        float fall = 0.0f;
        if (m->motionFlags & MODELFX_GRAVITY) {
            m->velocity.y = v.y + m->gravity * t;
            fall = m->gravity * 0.5f;
        }
        // Exact for constant gravity: speed 10, gravity -2 and t = 3 move it by (10 - 3) * 3 = 21
        // and leave speed 4. Without the gravity flag the fall term is 0.
        pos.y += (v.y + fall * t) * t;
        // Sideways the mean of old and new speed is used: slowing from 10 to 8 over t = 2 moves
        // 18.
        pos.x += (v.x + (m->velocity.x - v.x) * 0.5f) * t;
        pos.z += (v.z + (m->velocity.z - v.z) * 0.5f) * t;
    }
    if (m->motionFlags & MODELFX_SPIN) {
        m->angles.x += m->spin.x * t;
        m->angles.y += m->spin.y * t;
        m->angles.z += m->spin.z * t;
    }
    return 1;
}

static FloatMatrix* modelfx_currentMatrix(ModelEffect* e) { return &e->matrix[game_frameParity & 1]; }

DisplayListCommand* modelfx_drawAlways(DisplayListCommand* gfx, ModelEffect*, s32, u8*, s32* draw) {
    *draw = 1;
    return gfx;
}

// Draws the model at its own coordinates: the effect's position does not enter the matrix, though
// modelfx_draw still gives it to the lights.
s32 modelfx_checkIdentity(ModelEffect* e) {
    mtx_identity(modelfx_currentMatrix(e));
    return 1;
}

// Rotation by the angles in degrees with its rows scaled, translation = the
// effect's position.
static void modelfx_place(ModelEffect* e, const Vec3f& angles, float sx, float sy, float sz) {
    FloatMatrix* m = modelfx_currentMatrix(e);
    mtx_rotationDegrees(m, angles.x, angles.y, angles.z);
    const float scale[3] = {sx, sy, sz};
    // The translation sits in the fourth row, so scaling row r stretches the model along its own
    // axis r before the rotation. sy = 2 doubles it along its own y axis however it is turned, and
    // the position stays unscaled.
    for (s32 r = 0; r < 3; r++)
        for (s32 c = 0; c < 3; c++) m->m[r][c] *= scale[r];
    m->m[3][0] = e->p.position.x;
    m->m[3][1] = e->p.position.y;
    m->m[3][2] = e->p.position.z;
}

s32 modelfx_checkPlaceScaled(ModelEffect* e) {
    ModelEffectMotionBlock* m = modelfx_motion(e);
    modelfx_place(e, m->angles, m->scale, m->scale, m->scale);
    return 1;
}

// Takes the block as an argument, so a caller can place the effect from data other than its own
// extra bytes. verticalScale affects the model's y axis, scale the other two.
void modelfx_placeStretched(ModelEffect* e, const ModelEffectMotionBlock* block) {
    modelfx_place(e, block->angles, block->scale, block->verticalScale, block->scale);
}

s32 modelfx_checkPlaceStretched(ModelEffect* e) {
    modelfx_placeStretched(e, modelfx_motion(e));
    return 1;
}

// Multiplies what is already in the current matrix, so the rotation has to be written anew for
// this frame first; two calls with factor 2 would scale by 4. The translation is replaced, not
// scaled, and comes from the argument instead of the effect's position.
void modelfx_scaleFrameMatrix(ModelEffect* e, const Vec3f* translation, float factorA, float factorB) {
    FloatMatrix* m = &e->matrix[game_frameParity & 1];
    const float factors[3] = {factorA, factorB, factorA};
    for (s32 r = 0; r < 3; r++)
        for (s32 c = 0; c < 3; c++) m->m[r][c] *= factors[r];
    m->m[3][0] = translation->x;
    m->m[3][1] = translation->y;
    m->m[3][2] = translation->z;
}
