// The attachments' handler table (rows 1 to 24) and the small hooks kept
// with them: held pictures and texture windows driven by the owner's
// animation, the kind-40 ray filter and the mass-effect level hook.
#include "game/levels/attachment_handlers.h"

#include "game/characters/animation.h"
#include "game/characters/character.h"
#include "game/core/dl_words.h"
#include "game/core/math_convert.h"
#include "game/Effects/LevelHooks/levelhooks.h"
#include "game/Effects/MassFx/massfx.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/frame_state.h"
#include "game/levels/attachment.h"

enum : s32 {
    TILE_WORD_BASE = (s32)dl_word(DL_OP_TILE_SIZE, 0x002000),
    DL_SCAN_LIMIT = 4096,  // commands looked at before giving up on a list
    HANDLER_MODEL_SWING = 39,
    HANDLER_MODEL_POLE = 41,
    HANDLER_MODEL_SPINNER = 53,
    HANDLER_MODEL_GLOW = 55,
    HANDLER_MODEL_KEPT = 17,
};

static const AnimationState* handler_ownerAnim(const Character* owner) { return (const AnimationState*)owner->anim; }

static float handler_ownerFrame(const Character* owner) {
    const AnimationState* s = handler_ownerAnim(owner);
    return s != nullptr ? s->frame[0] : 0.0f;
}

u32* attach_tileSizeCommand(const Attachment* a, s32 n) {
    if (a->displayLists == nullptr || a->displayLists[0] == 0) return nullptr;
    u32* w = (u32*)(uintptr_t)a->displayLists[0];
    for (s32 i = 0; i < DL_SCAN_LIMIT; i++, w += 2) {
        const u32 op = w[0] >> 24;
        if (op == DL_OP_TILE_SIZE && n-- == 0) return w;
        if (op == DL_OP_ENDDL) return nullptr;
    }
    return nullptr;
}

// Rows 3 and 13: the fourth tile size follows the owner's animations 85 and 86.
static void handler_rewriteGlowTile(const Attachment* a, const Character* owner) {
    u32* w = attach_tileSizeCommand(a, 3);
    if (w == nullptr) return;
    const float frame = handler_ownerFrame(owner);
    s32 t;
    if (owner->animId == 85) t = 0x01B;
    else if (owner->animId == 86 || frame < 0.0f || frame > 120.0f) t = 0x002;
    else t = math_truncToInt((1.0f - frame / 120.0f) * 25.0f + 2.0f);
    w[0] = (u32)(TILE_WORD_BASE | t);
}

static s32 handler_glowTile(Attachment* a, Character* owner) {
    handler_rewriteGlowTile(a, owner);
    return 0;
}

// Row 6: plays animation 0 of its model once, then goes.
static s32 handler_playOnce(Attachment* a, Character*) {
    if (a->model == nullptr) return 0;
    if (a->state[0] == 0) {
        dynmodel_setAnimation(a->model, 0, nullptr, 1, 1.0f);
        a->state[0] = 1;
        return 0;
    }
    const AnimationState* s = &a->model->anim;
    return s->frame[0] >= s->frameCount[0] - 1.0f ? 1 : 0;
}

// Row 7: lasts 30 ticks after its owner leaves the liquid.
static s32 handler_liquidCountdown(Attachment* a, Character* owner) {
    if (cutscene_running == 1) return 0;
    if (owner->liquidState != 0 || owner->floorY <= owner->liquidSurfaceY) {
        a->state[0] = 30;
        return 0;
    }
    a->state[0] -= (s32)game_frameTicks;
    return a->state[0] <= 0 ? 1 : 0;
}

// Row 9: the model shows the owner's animation at the owner's frame.
static s32 handler_followFrame(Attachment* a, Character* owner) {
    const AnimationState* own = handler_ownerAnim(owner);
    if (a->model == nullptr || own == nullptr || owner->animId < 0) return 0;
    AnimationState* s = &a->model->anim;
    if ((s->animNumber[0] & 0x7FFF) != (u16)owner->animId)
        dynmodel_setAnimation(a->model, owner->animId, nullptr, 0, 0.0f);
    float frame = own->frame[0];
    if (frame > s->frameCount[0] - 1.0f) frame = s->frameCount[0] - 1.0f;
    if (frame < 0.0f) frame = 0.0f;
    s->frame[0] = frame;
    return 0;
}

// Row 11: held at the root while the owner is in movement mode 5; two of the
// models also spin.
static s32 handler_rootWhileMode5(Attachment* a, Character* owner) {
    if (owner->moveMode != 5) return 0;
    if (a->modelSlot != HANDLER_MODEL_SWING && a->modelSlot != HANDLER_MODEL_POLE &&
        a->modelSlot != HANDLER_MODEL_SPINNER)
        return 0;
    a->joint = 0;
    if (a->modelSlot != HANDLER_MODEL_POLE) a->spin = (s16)(a->spin + 0xAAA * (s32)game_frameTicks);
    return 0;
}

// Row 13: model 55's glow.
static s32 handler_glowTile55(Attachment* a, Character* owner) {
    if (a->modelSlot == HANDLER_MODEL_GLOW) handler_rewriteGlowTile(a, owner);
    return 0;
}

// Row 14: only model 17 stays, and only through the owner's holding animations.
static s32 handler_keepWhileHolding(Attachment* a, Character* owner) {
    if (a->modelSlot != HANDLER_MODEL_KEPT) return 1;
    static const s16 holding[] = {61, 62, 65, 217, 312, 313};
    for (s16 id : holding)
        if (owner->animId == id) return 0;
    return 1;
}

// Row 20: goes when the owner enters movement mode 3.
static s32 handler_goneInMode3(Attachment*, Character* owner) { return owner->moveMode == 3 ? 1 : 0; }

// Row 5: the model runs the owner's animation in step with it; a change of
// animation keeps the old pose in the second channel to blend from.
static s32 handler_inStep(Attachment* a, Character* owner) {
    const AnimationState* own = handler_ownerAnim(owner);
    if (a->model == nullptr || own == nullptr || owner->animId < 0) return 0;
    AnimationState* s = &a->model->anim;
    if ((s->animNumber[0] & 0x7FFF) != (u16)owner->animId) {
        character_snapshotAnimation(s);
        dynmodel_setAnimation(a->model, owner->animId, nullptr, 0, own->speed[0]);
    }
    s->speed[0] = own->speed[0];
    float frame = own->frame[0];
    if (frame > s->frameCount[0] - 1.0f) frame = s->frameCount[0] - 1.0f;
    if (frame < 0.0f) frame = 0.0f;
    s->frame[0] = frame;
    return 0;
}

// Row 22: shown only while the owner is out of liquid (no surface, or at
// least 300 above it). An owner in liquid with a behaviour record loses the
// attachment; the behaviour byte that the game also clears then has no known
// place in the record, so it is left alone.
enum : s32 { HANDLER_OUT_OF_LIQUID = 300 };
static s32 handler_outOfLiquid(Attachment* a, Character* owner) {
    if (cutscene_running == 1) return 0;
    const bool inLiquid =
        owner->liquidState != 0 && owner->posY < owner->liquidSurfaceY + (float)HANDLER_OUT_OF_LIQUID;
    a->visibility = inLiquid ? 0 : ATTACH_SHOWN;
    return inLiquid && owner->brain != nullptr ? 1 : 0;
}

// Rows whose data no piece gives (texture ids and tables, sounds, light
// messages, weapon effects, the tile animations, the behaviour byte that rows
// 23 and 24 read): left out.
static s32 handler_row1(Attachment*, Character*) { return port_left_out("attach_handlerRow1"); }
static s32 handler_row2(Attachment*, Character*) { return port_left_out("attach_handlerRow2"); }
static s32 handler_row8(Attachment*, Character*) { return port_left_out("attach_handlerRow8"); }
static s32 handler_row12(Attachment*, Character*) { return port_left_out("attach_handlerRow12"); }
static s32 handler_row15(Attachment*, Character*) { return port_left_out("attach_handlerRow15"); }
static s32 handler_row16(Attachment*, Character*) { return port_left_out("attach_handlerRow16"); }
static s32 handler_row17(Attachment*, Character*) { return port_left_out("attach_handlerRow17"); }
static s32 handler_row18(Attachment*, Character*) { return port_left_out("attach_handlerRow18"); }
static s32 handler_row19(Attachment*, Character*) { return port_left_out("attach_handlerRow19"); }
static s32 handler_row23(Attachment*, Character*) { return port_left_out("attach_handlerRow23"); }
static s32 handler_row24(Attachment*, Character*) { return port_left_out("attach_handlerRow24"); }

const AttachmentHandler AttachmentHandlerTable[ATTACH_HANDLERS + 1] = {
    nullptr,
    handler_row1,
    handler_row2,
    handler_glowTile,
    dbobj_attachFramePicture,
    handler_inStep,
    handler_playOnce,
    handler_liquidCountdown,
    handler_row8,
    handler_followFrame,
    levelfx_scrollAttachment,
    handler_rootWhileMode5,
    handler_row12,
    handler_glowTile55,
    handler_keepWhileHolding,
    handler_row15,
    handler_row16,
    handler_row17,
    handler_row18,
    handler_row19,
    handler_goneInMode3,
    dbobj_attachTileScroll,
    handler_outOfLiquid,
    handler_row23,
    handler_row24,
};

// ---- Held pictures and texture windows ----

s32 dbobj_framePictureIndex(float f) {
    if (f < 36.0f || f > 119.0f) return 6;
    if (f <= 51.0f) return math_truncToInt(6.0f * (1.0f - (f - 36.0f) * 0.0625f));
    if (f <= 54.0f) return 0;
    if (f <= 60.0f) return math_truncToInt((f - 54.0f) * (1.0f / 7.0f) * 6.0f);
    if (f <= 65.0f) return 7 + math_truncToInt((f - 60.0f) * (1.0f / 6.0f) * 2.0f);
    if (f <= 67.0f) return 7 + math_truncToInt(2.0f * (1.0f - (f - 65.0f) * (1.0f / 3.0f)));
    if (f <= 70.0f) return 4 + math_truncToInt(2.0f * (1.0f - (f - 67.0f) * 0.25f));
    if (f <= 74.0f) return 4 + math_truncToInt(2.0f * 0.2f * (f - 70.0f));
    return 7 + math_truncToInt(2.0f * (f - 74.0f) / 46.0f);
}

s32 dbobj_attachFramePicture(Attachment* a, Character* owner) {
    const AnimationState* s = handler_ownerAnim(owner);
    if (s == nullptr) return 0;
    const s32 index = owner->animId == 174 ? dbobj_framePictureIndex(s->frame[0]) : 6;
    a->textures[0] = (u16)(ATTACH_PICTURE_FIRST + index);
    return 0;
}

s32 dbobj_attachTileScroll(Attachment* a, Character* owner) {
    const AnimationState* s = handler_ownerAnim(owner);
    if (s == nullptr) return 0;
    u32* w = attach_tileSizeCommand(a, 0);
    float v = 0.0f;
    if (a->state[0] == 0) {
        if (owner->animId != 5) {
            if (w != nullptr) w[0] = (u32)TILE_WORD_BASE | 0x002;
            return 0;
        }
        a->state[0] = 1;
    }
    if (a->state[0] == 1) {
        v = 1.0f;
        if (owner->animId == 5) {
            const float f = s->frame[0];
            if (f > 84.0f) {
                v = 0.0f;
                a->state[0] = 2;
            } else if (f >= 69.0f) {
                v = 1.0f - (f - 69.0f) / 15.0f;
            }
        }
    }
    if (w != nullptr) w[0] = (u32)(TILE_WORD_BASE | (math_truncToInt(58.0f * v + 44.0f) & 0xFFF));
    return 0;
}

s32 dbobj_raycastFilterKind40(Character* ch) { return ch->kind == 40 ? 1 : 0; }

void dbobj_levelHookMass() { massfx_update(0); }
