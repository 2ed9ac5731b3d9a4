// The per-frame draw preparation of the characters. Each frame, before the
// characters are drawn, it decides per view whether each character can be
// seen (fading it in or out), builds its root matrix and its joint matrices
// from its animation keys, keeps children on their owners and steps the face
// frames. The matrices go into the joint-matrix pool of the coming frame
// parity and are turned into fixed point once the frame's logic is done:
// the game draws frame n from one pool while it poses frame n + 1 into the
// other. Owners are always prepared before the characters that ride on them.
#include "game/characters/character_prepare.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "game/characters/animation.h"
#include "game/characters/character_draw.h"
#include "game/characters/character_fade.h"
#include "game/characters/character_kinds.h"
#include "game/characters/character_spawn.h"
#include "game/characters/character_tint.h"
#include "game/characters/character_bounds.h"
#include "game/characters/character_face.h"
#include "gfx/gfx_dl.h"
#include "game/characters/character_death.h"
#include "game/characters/character_chain.h"
#include "game/characters/character_head.h"
#include "game/characters/shadow.h"
#include "game/characters/character_reflections.h"
#include "game/characters/character_status.h"
#include "game/characters/character_extras.h"
#include "game/characters/character_slots.h"
#include "game/objects/moneyfx.h"
#include "game/characters/hit.h"
#include "game/characters/character_look.h"
#include "game/characters/character_route.h"
#include "game/characters/character_motion.h"
#include "game/Effects/LevelHooks/levelhooks.h"
#include "game/collision/collision_cull.h"
#include "game/collision/collision_props.h"
#include "game/collision/collision_sweep.h"
#include "game/core/heap.h"
#include "game/core/math_convert.h"
#include "game/core/object.h"
#include "game/core/pi.h"
#include "game/core/view.h"
#include "game/flow/cutscene.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/levels/attachment.h"
#include "game/levels/cast.h"
#include "game/levels/effect_objects.h"
#include "game/levels/morph.h"
#include "game/objects/laserfx.h"
#include "game/objects/frame_blocks.h"
#include "game/objects/occlusion.h"
#include "game/objects/blobshadow.h"
#include "game/objects/fxpresets.h"
#include "game/Effects/Gunfire/spritefx_callbacks.h"
#include "game/player/action.h"
#include "game/player/player_camera.h"
#include "game/player/player_events.h"
#include "game/player/player_record.h"
#include "game/player/player_state.h"
#include "port_cart.h"
#include "port_heap_hooks.h"
#include "port_ram.h"
#include "port/port_calltrace.h"

// The pool state moves as one set. character_beginDrawFrame picks a pool by frame parity and
// resets the cursor and the count; character_buildRootMatrix and character_poseJoints check the
// room, write at the cursor and advance cursor and count together; character_endDrawFrame then
// converts as many matrices as were counted. A cursor moved without its count would leave matrices
// unconverted at the end of the frame.
GAME_BSS2 FloatMatrix* character_jointPools[2];
GAME_BSS2 u16 character_jointPoolCapacity;
// Per slot, the root's place along its motion at the last pose. prepare_rootMotion subtracts it
// from the new one to get the step.
GAME_BSS2 float character_lastRootMotion[CHARACTER_SLOTS];
GAME_BSS2 FloatMatrix* character_jointCursor;
GAME_BSS2 FloatMatrix* character_jointFrameStart;
GAME_BSS2 u16 character_jointsUsed;
// Bit s is set when some character stands on the character in slot s, which forces that one to be
// posed even while hidden.
GAME_BSS2 u32 character_stoodOnMask;
// The animation keys of the character being posed, copied from the cartridge.
GAME_BSS2 static u8 character_keyBuffer[CHARACTER_KEY_BUFFER] __attribute__((aligned(16)));

enum : s32 {
    PREPARE_SLOTS = 25,   // slot 25 is never prepared
    PREPARE_VIEWS = 4,
    VIEW_BITS = 0x0F,
    // Bounds the walk up the owner links, so a ring of owners cannot loop forever.
    MAX_CHILD_DEPTH = 25,
};

enum : u8 {
    KIND_MODE_SPRITE = 2,
    KIND_MODE_ROOT_ONLY = 5,
    KIND_MODE_OVERLAY = 7,
    KIND_SHARED_FIRST_CHILD = 138,  // posed while its first child aims from the view
    KIND_LARGE_BLOB = 77,
    DRAW_FLAG_BLOB_OFF = 1 << 4,
    DRAW_FLAG_ALWAYS_POSE = 1 << 5,
    DRAW_FLAG_NEAR_CAMERA_OK = 1 << 7,
    // The same value as ANIM_STATUS_ROOT_RESTART. A character left unposed for a frame therefore
    // takes the restart branch of prepare_rootMotion when it is next posed, and no distance is
    // measured across the gap.
    ANIM_STATUS_NOT_POSED = 2,
    ANIM_STATUS_ROOT_DONE = 1 << 0,
    ANIM_STATUS_ROOT_RESTART = 1 << 1,
    ANIM_STATUS_ROOT_CUT = 1 << 2,
    MOVE_RATE_FOLLOWS_ROOT = 1 << 6,
    FACE_LID_HALF = 1,
    FACE_LID_CLOSED = 2,
    FACE_LID_TEXTURE_ABOVE = 9,
    SINK_DEEP = 0,
};

enum : u32 {
    FLAGS_B_OCCLUSION = 1u << 23,
    FLAGS_B_HIT_MESH = 1u << 14,
    PLAYER_STATE_HIDDEN_OWN_VIEW = 0x10000,
};

// Setting codes of character_setFade for one view.
enum : s32 { FADE_HIDE = 8, FADE_SHOW = 9, FADE_IMMEDIATE = 10 };

static constexpr float SPHERE_FAR = 20000.0f;
// Replaces a character's own draw distance in the view of a player who aims from the view.
static constexpr float AIM_VIEW_LIMIT = 100000.0f;
static constexpr float MIN_SCALE = 0.1f;
static constexpr s16 BLOB_SINK_LIMIT = -150;

// The kinds whose last four joints are not posed.
static const u8 character_shortSkeletonKinds[] = {59,  117, 130, 136, 144, 150, 152,
                                                   156, 157, 159, 160, 177, 178, 180};

// Tests for exactly 1, while prepare_cutsceneHides accepts any value but 0. The distance,
// occlusion, near-camera and forced-hiding rules are relaxed for the value 1 alone.
static bool prepare_cutsceneTrack0() { return cutscene_running == 1; }
// A cutscene that shows only its actors.
static bool prepare_cutsceneHides(Character* ch) {
    return cutscene_running != 0 && cutscene_player.allSeen == 0 && cutscene_isActorInCutscene(ch) == 0;
}
static s32 prepare_viewCount() { return playerCount; }
// Owner links are stored as slot + 1 so that 0 can mean no owner: a value of 4 gives
// characters[3].
static Character* prepare_owner(const Character* ch) {
    return ch->ownerSlotPlus1 != 0 ? &characters[ch->ownerSlotPlus1 - 1] : nullptr;
}
static bool prepare_aimsFromView(const Character* ch) { return ch->brain != nullptr && ch->brain->aimFromView != 0; }

// ---- The pools ----

void character_beginDrawFrame() {
    // Has to run before the first matrix of the frame is written, since the room check and both
    // writers work from these three values.
    character_jointFrameStart = character_jointPools[game_frameParity & 1];
    character_jointCursor = character_jointFrameStart;
    character_jointsUsed = 0;
}

// Converts in place, so from here on the pool no longer holds floats. The flag is set even when no
// matrix was used; character_updateHeadPoint reads it and stops taking positions from the joints.
void character_endDrawFrame() {
    if (character_jointsUsed != 0) mtx_arrayToFixedInPlace(character_jointFrameStart, character_jointsUsed);
    mtx_jointMatricesFixed = 1;
}

// Room for n more matrices in this frame's pool.
static bool prepare_poolHasRoom(s32 n) {
    // The sum is made in 32 bits, so a large count cannot wrap round and pass the test. Callers
    // must ask before they write, because nothing checks the bounds later.
    return character_jointFrameStart != nullptr && character_jointsUsed + n <= character_jointPoolCapacity;
}

// The number of joints that are posed, which is also the number of matrices taken from the pool. A
// listed kind with 20 joints gives 16, one with 3 gives 0, and an invalid kind gives 0.
s32 character_getBoneCount(s32 kind) {
    if (!character_isKind(kind)) return 0;
    s32 n = kindJointCounts[kind];
    for (u8 k : character_shortSkeletonKinds)
        if (k == kind) return n >= 4 ? n - 4 : 0;
    return n;
}

// ---- The pass ----

// The number of owners above a child (1 when its owner has none).
static s32 prepare_childDepth(const Character* ch) {
    s32 depth = 0;
    // Each step counts one owner link: an item held by a rider on a mount has depth 2, the rider 1
    // and the mount 0.
    for (const Character* c = ch; c->ownerSlotPlus1 != 0 && depth < MAX_CHILD_DEPTH; c = prepare_owner(c)) depth++;
    return depth;
}

// Runs in a fixed order: the stood-on mask first, since posing reads it; then the characters
// without an owner, then the children by rising depth; then the riding, which needs this frame's
// joints of whatever is stood upon; and last the saving of the poses.
void character_prepareAll() {
    levelfx_nextHighlight();
    // The joints written from here on are floats again, so head points may be read from them.
    mtx_jointMatricesFixed = 0;
    u32 mask = 0;
    for (s32 s = 0; s < PREPARE_SLOTS; s++) {
        // standingOn is a slot + 1 as well: 3 sets bit 2. Values above 32 have no bit in the mask
        // and are passed over.
        u8 on = characters[s].standingOn;
        if (on != 0 && on <= 32) mask |= 1u << (on - 1);
    }
    // When nobody stands on a character the earlier mask is kept, so those stood on last go on
    // being posed.
    if (mask != 0) character_stoodOnMask = mask;
    s32 deepest = 0;
    for (s32 s = 0; s < PREPARE_SLOTS; s++) {
        Character* ch = &characters[s];
        if (ch->ownerSlotPlus1 == 0) {
            character_prepareOne(ch, s);
        } else {
            s32 d = prepare_childDepth(ch);
            if (d > deepest) deepest = d;
        }
    }
    // One pass per depth. A child needs its owner's joints, hidden views and position from this
    // same frame, and slot order alone does not put the owner first.
    for (s32 depth = 1; depth <= deepest; depth++)
        for (s32 s = 0; s < PREPARE_SLOTS; s++)
            if (characters[s].ownerSlotPlus1 != 0 && prepare_childDepth(&characters[s]) == depth)
                character_prepareOne(&characters[s], s);
    // Must come before the poses are saved: character_heightOnCharacter compares this frame's
    // joints with previousJoints, and after the copy below both would be equal and the mesh would
    // seem not to move.
    character_rideCharacters();
    for (s32 s = 0; s < PREPARE_SLOTS; s++)
        if (characters[s].classId != 0) character_keepPreviousPose(&characters[s]);
    attach_updateAll();
    // Unless paused, every character's animation clock moves on by the frame.
    if (!game_paused) character_advanceAnimations(0);
}

void character_prepareOne(Character* ch, s32 slot) {
    // Null stands for not posed this frame. The early returns below rely on it, and children, head
    // points and riding test it before they read a matrix.
    ch->joints = nullptr;
    // Such a character gets a single root matrix and skips the visibility update, the joints, the
    // face and the owner steps.
    if (ch->kindMode == KIND_MODE_ROOT_ONLY) {
        character_buildRootMatrix(slot, 1);
        return;
    }
    if (ch->kindMode == KIND_MODE_OUT_OF_PLAY || ch->kind == KIND_NONE) return;
    if (ch->kindMode == KIND_MODE_SPRITE) {
        if (!game_paused) character_advanceSprite(slot);
        return;
    }
    // Comes first because a change of form changes the kind, and the radius, joint table and model
    // used below are looked up by kind.
    if (ch->formIndex != 0) character_applyFormRequest(ch);
    // Settled before the matrices, as character_buildRootMatrix skips a character that no view
    // shows.
    character_updateViewHidden(slot);
    character_buildRootMatrix(slot, 0);
    character_updateHeadPoint(ch);
    if (ch->joints == nullptr) {
        // Assigned rather than added, so the other root bits are dropped too.
        ch->animStatus = ANIM_STATUS_NOT_POSED;
    } else {
        character_runJointHooks(slot);
        character_updateHeadTracking(ch);
    }
    // A break-apart state overwrites the joint matrices of its pieces; kinds
    // that end by freeing the character leave its class 0.
    if (slot < STATUS_RECORDS && characterStatus[slot].state != STATUS_STATE_NONE) character_updateStatus(slot);
    if (ch->classId == 0) return;
    character_stepFaceFrames(slot);
    // Follows the posing: the child's matrix comes from the owner's joint directly, while this
    // copies the position and the shared state for other users.
    character_followOwner(slot);
    if (ch->tintMode != 0) character_updateTint(ch);
    if (ch->flagsB & FLAGS_B_HIT_MESH) port_traced_collision_759(ch);
    if (ch->extraBlock != nullptr) morph_blendTargets(ch->faceShape, ch->faceShapeTime, slot);
}

// ---- Per-view visibility ----

static void prepare_hide(Character* ch, s32 v) { ch->hiddenInViews |= (u8)(1 << v); }
static void prepare_show(Character* ch, s32 v) { ch->hiddenInViews &= (u8) ~(1 << v); }

// The near limit: a character closer to the camera than this is hidden.
static float prepare_nearLimit(const Character* ch, const CharacterKindData* data) {
    // The kind's byte selects the rule: 0 uses the character's radius, 1 switches the limit off,
    // and a larger value is a distance scaled by scaleX, so 30 at scale 2 gives 60. The child flag
    // switches it off whatever the kind says.
    if (ch->childKeepsScale & CHILD_NEAR_CAMERA_OK) return 0.0f;
    s32 k = data->drawBytes44[0];
    if (k == 0) return (float)ch->radius;
    if (k == 1) return 0.0f;
    return (float)k * ch->scaleX;
}

// Decides one view. The hidden bit is already set by character_updateViewHidden, and a branch that
// wants the character drawn must clear it. The order counts: out of view (d is 0) and too near
// come before the distance test, so neither is undone by a show branch.
static void prepare_viewDecision(Character* ch, s32 slot, s32 v, s32 d, float near, float limit) {
    float distance = fabsf((float)d);
    bool occlusion = (ch->flagsB & FLAGS_B_OCCLUSION) != 0 && !prepare_cutsceneTrack0();
    if (d == 0) {
        character_setFade(ch, FADE_IMMEDIATE, 1, 0, v);
    } else if (distance <= near && !(ch->drawFlags & DRAW_FLAG_NEAR_CAMERA_OK) && !prepare_cutsceneTrack0()) {
        character_setFade(ch, FADE_IMMEDIATE, 1, 0, v);  // the camera is inside it
    } else if (v == slot || limit == 0.0f) {
        // The upper four bits of the mask stand for the views: view 1 sets 0x20.
        ch->channelMask |= (u8)(1 << (4 + v));
        character_setFade(ch, FADE_SHOW, 0, 0, v);
        if (!(occlusion && occlusion_isHidden(ch, v))) prepare_show(ch, v);
    } else if (distance > limit) {
        // Beyond the limit the character fades instead of vanishing. Its hidden bit is cleared
        // here so that it is still drawn on the way out; with a limit of 1000 and a distance of
        // 1200 it stays visible until its alpha reaches 0 and the last line hides it.
        character_setFade(ch, FADE_HIDE, 0, 0, v);
        character_setFade(ch, FADE_HIDE, 1, 0, v);
        prepare_show(ch, v);
    } else {
        character_setFade(ch, FADE_SHOW, 0, 0, v);
        character_setFade(ch, FADE_SHOW, 1, 0, v);
        // An occluded character keeps its hidden bit but is still faded towards shown, so it needs
        // no new fade-in when it comes back into sight.
        if (!(occlusion && occlusion_isHidden(ch, v))) prepare_show(ch, v);
    }
    // Runs after every branch, and so overrides a show whose fade has not yet raised the alpha
    // above 0.
    if (character_getChannelAlpha(ch, v) == 0) prepare_hide(ch, v);
}

void character_updateViewHidden(s32 slot) {
    Character* ch = &characters[slot];
    // Drawn in all views, with no culling or fading.
    if (ch->kindMode == KIND_MODE_OVERLAY) {
        ch->hiddenInViews &= (u8)~VIEW_BITS;
        return;
    }
    // Hidden everywhere is the starting point, so each early return below, and a kind without
    // data, leaves the character undrawn.
    ch->hiddenInViews |= VIEW_BITS;
    if (prepare_cutsceneHides(ch)) return;
    // 255 marks a character without a player number. For the others the shift binds before the &,
    // so this tests the player's own bit in the presence mask.
    if (ch->playerNumber != 255 && !(game_presenceMask >> ch->playerNumber & 1)) return;
    if ((ch->childKeepsScale & CHILD_NEVER_DRAWN) || ch->alpha == 0) return;
    // A child takes the owner's bits whole, with no test of its own. They are this frame's because
    // owners are prepared first.
    if (ch->ownerSlotPlus1 != 0) {
        ch->hiddenInViews = prepare_owner(ch)->hiddenInViews;
        return;
    }
    const CharacterKindData* data = character_kindDataOf(ch->kind);
    if (data != nullptr) {
        // The width follows scaleX, and the centre and the vertical radius follow scaleY. With a
        // radius of 50, scaleX 2 and scaleY 1 the sphere test gets 100 across and 50 up.
        float r = (float)data->radius * ch->scaleX;
        ch->hitRadius = r;
        float centreY = ch->posY + (float)(data->centreHeight + ch->drawOffsetY) * ch->scaleY;
        float vRadius = (float)data->radius * ch->scaleY;
        // 0 lifts the distance test in prepare_viewDecision, so cutscene actors are not faded out
        // for being far away.
        float limit = prepare_cutsceneTrack0() ? 0.0f : (float)ch->drawDistance;
        float near = prepare_nearLimit(ch, data);
        for (s32 v = 0; v < prepare_viewCount() && v < PREPARE_VIEWS; v++) {
            s32 d = cull_sphereInView(view_get(v), &view_cameraMatrices[v], ch->posX, centreY, ch->posZ, r, vRadius,
                                      SPHERE_FAR);
            Character* viewer = v < CHARACTER_SLOTS ? &characters[v] : nullptr;
            float viewLimit = viewer != nullptr && prepare_aimsFromView(viewer) ? AIM_VIEW_LIMIT : limit;
            prepare_viewDecision(ch, slot, v, d, near, viewLimit);
        }
    }
    // Hides a player's character from its own view when the player looks through its eyes or the
    // mode word asks for it. The slot doubles as the view number here, hence the limit of four.
    // The mode word must equal the value; having the bit among others is not enough.
    if (ch->player != nullptr && ch->playerNumber != 255 && slot < PREPARE_VIEWS) {
        const Player* p = (const Player*)ch->player;
        if (p->modeMask[0] == PLAYER_STATE_HIDDEN_OWN_VIEW || prepare_aimsFromView(ch)) prepare_hide(ch, slot);
    } else if (prepare_aimsFromView(ch) && slot < PREPARE_VIEWS) {
        prepare_hide(ch, slot);
    }
    if (!prepare_cutsceneTrack0()) ch->hiddenInViews |= ch->forcedHiddenViews;
}

// ---- Matrices ----

// Built even while hidden: something stands on it, or it is aimed through.
static bool prepare_mustPose(const Character* ch, s32 slot) {
    // The cases here override prepare_seenSomewhere: a hidden character still gets joints if other
    // code has to read them.
    if (ch->drawFlags & DRAW_FLAG_ALWAYS_POSE) return true;
    if (prepare_aimsFromView(ch)) return true;
    // The guard keeps the shift inside the 32 bits of the mask.
    if (slot < 32 && (character_stoodOnMask >> slot & 1)) return true;
    if (ch->kind == KIND_SHARED_FIRST_CHILD) {
        Character* child = character_findChild((Character*)ch, 0);
        if (child != nullptr && prepare_aimsFromView(child)) return true;
    }
    return false;
}

static bool prepare_seenSomewhere(Character* ch) {
    // All four bits set settles it without asking for alphas. Otherwise one view in use with some
    // alpha is enough; with a single player only view 0 is asked.
    if ((ch->hiddenInViews & VIEW_BITS) == VIEW_BITS) return false;
    for (s32 v = 0; v <= playerCountMinusOne && v < PREPARE_VIEWS; v++)
        if (character_getChannelAlpha(ch, v) != 0) return true;
    return false;
}

// The joint `carryPose` of the owner, null when the owner has no joints.
static const FloatMatrix* prepare_ownerJoint(const Character* ch) {
    const Character* owner = prepare_owner(ch);
    if (owner == nullptr || owner->joints == nullptr) return nullptr;
    return (const FloatMatrix*)owner->joints + ch->carryPose;
}

// A child placed by its owner's joint: the joint's axes scaled by the
// child's scales (first made unit length with CHILD_NORMALISE_AXES).
static bool prepare_rootFromJoint(const Character* ch, FloatMatrix* m) {
    // Without owner joints nothing is built and the caller leaves the child unposed. The position
    // is copied unscaled, so scaling the child does not shift it off the joint.
    const FloatMatrix* joint = prepare_ownerJoint(ch);
    if (joint == nullptr) return false;
    for (s32 row = 0; row < 3; row++) {
        float scale = row == 1 ? ch->scaleY : ch->scaleX;
        // Takes the owner's own scaling out. With a joint axis of length 2 and a child scale of 1,
        // the factor becomes 0.5 and the child's axis ends at length 1. A zero-length axis is left
        // alone to avoid dividing by 0.
        if (ch->childKeepsScale & CHILD_NORMALISE_AXES) {
            const float* r = joint->m[row];
            float length = sqrtf(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
            if (length != 0.0f) scale /= length;
        }
        for (s32 col = 0; col < 3; col++) m->m[row][col] = joint->m[row][col] * scale;
        m->m[row][3] = 0.0f;
    }
    for (s32 col = 0; col < 3; col++) m->m[3][col] = joint->m[3][col];
    m->m[3][3] = 1.0f;
    return true;
}

static bool prepare_keysMissing(const Character* ch) {
    const AnimationState* state = (const AnimationState*)ch->anim;
    return state != nullptr && state->keyStream[0] == 0;
}

static void prepare_rootFromAngles(const Character* ch, FloatMatrix* m) {
    // Such a child turns by its own angles but sits at the owner's joint, or at the origin when
    // the owner has no joints. posX to posZ and rootLift are not used for it.
    bool atJoint = ch->ownerSlotPlus1 != 0;  // a child with its own rotation
    float tx = ch->posX, ty = ch->posY + ch->rootLift * ch->scaleY, tz = ch->posZ;
    const Character* offsetFrom = ch;
    if (atJoint) {
        const FloatMatrix* joint = prepare_ownerJoint(ch);
        tx = joint != nullptr ? joint->m[3][0] : 0.0f;
        ty = joint != nullptr ? joint->m[3][1] : 0.0f;
        tz = joint != nullptr ? joint->m[3][2] : 0.0f;
        offsetFrom = prepare_owner(ch);
    }
    // The height offset is added here, unscaled, only when the animation has no key stream in its
    // first channel. For a child the owner's animation and offset decide.
    if (prepare_keysMissing(offsetFrom)) ty += (float)offsetFrom->drawOffsetY;
    mtx_fromRotScaleDegreesTrans(m, ch->pitch, ch->headingDeg, ch->rollDeg, ch->scaleX, ch->scaleY, ch->scaleX, tx,
                                 ty, tz);
}

void character_buildRootMatrix(s32 slot, s32 rootOnly) {
    Character* ch = &characters[slot];
    // A zero scale would flatten the axes, so it is replaced by 0.1, in the base scale as well.
    if (ch->scaleX == 0.0f) ch->scaleX = ch->baseScaleX = MIN_SCALE;
    if (ch->scaleY == 0.0f) ch->scaleY = ch->baseScaleY = MIN_SCALE;
    if (!prepare_mustPose(ch, slot) && !prepare_seenSomewhere(ch)) return;
    character_currentSlot = slot;
    FloatMatrix m;
    if (ch->ownerSlotPlus1 != 0 && !(ch->childKeepsScale & CHILD_OWN_ROTATION)) {
        if (!prepare_rootFromJoint(ch, &m)) return;
    } else {
        prepare_rootFromAngles(ch, &m);
    }
    if (!rootOnly) {
        character_poseJoints(&m, slot);
        return;
    }
    // With a full pool the character simply has no joints this frame.
    if (!prepare_poolHasRoom(1)) return;
    *character_jointCursor = m;
    ch->joints = character_jointCursor;
    character_jointCursor++;
    character_jointsUsed++;
}

// Root motion: the distance the animation's root travelled since the last
// pose, for the movement code to apply.
static void prepare_rootMotion(Character* ch) {
    // Brings the root's place into the same unit as the total below, which is kept in 1/32 steps.
    float p = (float)anim_rootMotion / 32768.0f;
    float& last = character_lastRootMotion[character_slotOf(ch)];
    float q = last;
    // With the cut bit set, the old place is moved back by one whole cycle. For a total of 320 (10
    // units), a last place of 9.5 and a new one of 0.25, q becomes -0.5 and the step 0.75 instead
    // of -9.25.
    if (ch->animStatus & ANIM_STATUS_ROOT_CUT) q -= (float)anim_rootMotionTotal / 32.0f;
    last = p;
    // After a restart the stored place belongs to another run of the animation, so the character's
    // speed stands in for the step this once.
    if (ch->animStatus & ANIM_STATUS_ROOT_RESTART) {
        ch->animStatus &= (u8) ~(ANIM_STATUS_ROOT_DONE | ANIM_STATUS_ROOT_RESTART);
        ch->slowTurnValue = ch->speed;
    } else {
        ch->animStatus |= ANIM_STATUS_ROOT_DONE;
        ch->slowTurnValue = p - q;
    }
    AnimationState* state = (AnimationState*)ch->anim;
    if ((ch->moveAnimRate & MOVE_RATE_FOLLOWS_ROOT) && state != nullptr && state->frameCount[0] != 0.0f) {
        // travel is the root's distance per animation frame. A total of 320 over 20 frames at
        // scale 1 gives 0.5; at a speed of 2 the animation then runs at 2 / 0.5 * 0.5 = 2. Zero
        // travel is left out because it is divided by.
        float travel = (float)anim_rootMotionTotal / 32.0f * ch->scaleX / state->frameCount[0];
        if (travel != 0.0f) state->speed[0] = ch->speed / travel * 0.5f;
    }
}

// Poses one character into the pool: it makes sure of the model, the animation and the room,
// collects adjustments, keys and hooks, and passes them to the pose call with the root matrix. The
// pool is advanced only at the end, so an early return takes no matrices.
void character_poseJoints(const FloatMatrix* root, s32 slot) {
    Character* ch = &characters[slot];
    s32 kind = ch->kind;
    if (character_ensureKindModel(kind, ch->spawnRecord, 0, ch->childFlags) != 0 || !character_isKind(kind) ||
        kindJointTables[kind] == nullptr) {
        ch->joints = nullptr;
        return;
    }
    if (ch->anim == nullptr && character_initAnimation(ch, 0, 0, 1.0f) != 0) return;
    // A kind with a single joint can be posed without an animation; more joints need one.
    if (ch->anim == nullptr && kindJointCounts[kind] > 1) return;
    s32 n = character_getBoneCount(kind);
    if (!prepare_poolHasRoom(n)) {
        ch->joints = nullptr;
        return;
    }
    character_noteKindDrawn(ch);
    ch->joints = character_jointCursor;
    PoseAdjustment adjustments[ANIM_POSE_MAX];
    // The end mark goes in first, so the list is already valid and empty before anything is added
    // to it.
    adjustments[0].target = POSE_ADJUST_END;
    character_buildPoseAdjustments(adjustments, slot);
    AnimationState* state = (AnimationState*)ch->anim;
    // All characters share the one key buffer. The copied keys last until the next fetch, so the
    // pose call has to use them before another character is handled.
    if (state != nullptr) character_fetchKeys(state, ch, character_keyBuffer);
    s32 yOffset = prepare_cutsceneTrack0() ? 0 : (s16)math_truncToInt((float)ch->drawOffsetY * ch->scaleY);
    // The pose call gets the address of this local copy, so character_jointCursor itself stays put
    // until it is moved by n below.
    float* cursor = (float*)character_jointCursor;
    const u8* hooks = character_buildJointHooks(kind);
    port_traced_move_along_surface(&cursor, (const float*)root, (AnimationState*)ch->anim,
                           (const JointRecord*)kindJointTables[kind], n, adjustments, hooks, yOffset);
    // The root results are globals that the next pose can replace, so they are stored in this
    // character now.
    ch->rootTurnValue = anim_rootTurnAngle;
    if (anim_rootMotionTotal != 0) prepare_rootMotion(ch);
    character_jointCursor += n;
    character_jointsUsed = (u16)(character_jointsUsed + n);
}

// ---- Keys ----

static u8* prepare_align16(u8* p) { return (u8*)(((uintptr_t)p + 15) & ~(uintptr_t)15); }

// Short reads are copied at once; longer ones go through the cartridge DMA
// in whole 16-byte blocks (masked to `mask`).
static void prepare_readKeys(u32 rom, u8* to, u32 length, u32 mask) {
    // The long read can write up to 15 bytes more than asked for: 205 bytes become 208. The
    // destination needs room for that.
    if (length < 200) port_os_pi_read_now(rom, to, length);
    else pi_readRom(rom, to, ((length + 15) & ~15u) & mask, 1);
}

// Copies the two keys around the current frame and notes in keyCopy and keyStride where they lie.
// Returns the first free byte after them, or `at` unchanged when the channel has no stream to
// read.
static u8* prepare_fetchChannel(AnimationState* state, s32 c, u8* at) {
    const u8* header = state->channel[c];
    u32 d = header[ANIM_H_KEY_SIZE];
    if (d == 0) state->keyStride[c] = 0;
    u32 stream = state->keyStream[c];
    if (stream <= 1) return at;
    s32 interval = header[ANIM_H_KEY_INTERVAL] + 1;
    s32 frames = (s32)state->frameCount[c];
    float frame = state->frame[c];
    s32 f = (s32)frame;
    if (f >= frames) f = frames - 1;
    if (f < 0) f = 0;
    // With an interval of 2, frame 5.5 gives f = 5 and k = 2, and the keys 2 and 3 are read.
    s32 k = f / interval;
    // The last frame has a key of its own even when it is off the interval, so the index is
    // rounded up: 20 frames at an interval of 2 give key 10 for frame 19, where the plain division
    // gives 9.
    if (interval != 1 && f >= frames - 1) k = (frames - 1 + interval - 1) / interval;
    bool last = frame + 1.0f >= (float)frames;
    u32 address = stream + d * (u32)k;
    // The read starts on a 4-byte boundary, and keyCopy skips the extra bytes. For a key at 0x1006
    // the read starts at 0x1004 and the key lies 2 bytes into the copy.
    u32 start = address & ~3u;
    u32 length = (address - start) + d * (last ? 1 : 2);
    state->keyCopy[c] = at + (address - start);
    state->keyStride[c] = (u8)d;
    prepare_readKeys(start, at, length, ~0u);
    at += length;
    if (last) {
        // The key after the last one is the stream's first.
        u8* first = prepare_align16(at);
        u32 from = stream, size = d;
        // The second read needs an even address. One byte more is read in front, and firstKey
        // steps over it.
        if (from & 1) {
            from--;
            size++;
        }
        prepare_readKeys(from, first, size, 0x3F0);
        u8* firstKey = first + (stream - from);
        // The stride becomes the gap between the two copies, so a step of one stride from the last
        // key lands on the first. With 10-byte keys copied to offset 0, the first key goes to
        // offset 16 and the stride is 16. It is stored in a byte, so the gap must stay below 256.
        state->keyStride[c] = (u8)(firstKey - state->keyCopy[c]);
        at = first + size;
    }
    return at;
}

u8* character_fetchKeys(AnimationState* state, Character* ch, u8* buffer) {
    // When a character is given, its own state replaces the argument, and is read after the
    // clearing, which may change it.
    if (ch != nullptr) {
        if (ch->animId == -1) character_clearAnimation(ch);
        state = (AnimationState*)ch->anim;
    }
    if (state == nullptr) return buffer;
    u8* at = prepare_fetchChannel(state, 0, prepare_align16(buffer));
    // The second channel is needed only while two animations are blended.
    if (state->blendWeight > 0) at = prepare_fetchChannel(state, 1, prepare_align16(at));
    return at;
}

// ---- Children, faces, forms, heads ----

void character_followOwner(s32 slot) {
    Character* ch = &characters[slot];
    Character* owner = prepare_owner(ch);
    if (owner == nullptr || (ch->childKeepsScale & CHILD_STAYS_PUT)) return;
    Vec3f at = {owner->posX, owner->posY, owner->posZ};
    // The owner's joint gives the exact place; the owner's own position serves when it was not
    // posed.
    if (owner->joints != nullptr) mtx_getTranslation(owner->joints, (s32)ch->carryPose, &at);
    ch->posX = at.x;
    ch->posY = at.y;
    ch->posZ = at.z;
    ch->velY = -4.0f;
    ch->floorY = owner->floorY;
    // Heading and fading are copied separately, so a child may keep either one of its own while
    // the position still follows the owner.
    if (!(ch->childKeepsScale & CHILD_OWN_HEADING)) {
        ch->headingTarget = owner->headingTarget;
        ch->speed = owner->speed;
        ch->headingDeg = owner->headingDeg;
        ch->heading = owner->heading;
        ch->scriptHeading = owner->scriptHeading;
    }
    if (!(ch->childKeepsScale & CHILD_OWN_ALPHA)) {
        ch->alpha = owner->alpha;
        ch->fadeTarget = owner->fadeTarget;
        ch->fadeSpeed = owner->fadeSpeed;
        ch->fadeMode = owner->fadeMode;
        ch->channelMask = owner->channelMask;
        for (s32 v = 0; v < prepare_viewCount() && v < PREPARE_VIEWS; v++) ch->channelAlpha[v] = owner->channelAlpha[v];
    }
}

void character_stepFaceFrames(s32 slot) {
    Character* ch = &characters[slot];
    for (s32 i = 0; i < 2; i++) {
        u8& frame = ch->lidFrame[i];
        // Values above 9 are not lid steps and are left as they are.
        if (frame > FACE_LID_TEXTURE_ABOVE) continue;
        // The lids move one step per call: even targets open towards 0, odd ones close towards 2,
        // so a lid at 0 with target 1 goes to 1, then 2, and stays. Any other target sets it half
        // closed at once.
        switch (ch->lidTarget[i]) {
        case 0:
        case 2:
            if (frame > 0) frame--;
            break;
        case 1:
        case 3:
            if (frame < FACE_LID_CLOSED) frame++;
            break;
        default: frame = FACE_LID_HALF; break;
        }
    }
    character_updateFacePartMask(ch);
}

void character_applyFormRequest(Character* ch) {
    s32 form;
    // Requests are form + 1: 3 asks for form 2. 255 asks for form 0 and is cleared at once; others
    // stay set and end at the lodIndex test below once the form is in place.
    if (ch->formIndex == 255) {
        form = 0;
        ch->formIndex = 0;
    } else {
        form = ch->formIndex - 1;
    }
    if (form >= ch->formListLength || form == ch->lodIndex || ch->formKinds == nullptr) return;
    s32 oldKind = ch->kind;
    s32 oldAnim = ch->animId;
    bool track0 = prepare_cutsceneTrack0();
    if (track0) cutscene_running = 0;
    character_setKind(character_slotOf(ch), ch->formKinds[form]);
    ch->lodIndex = (u8)form;
    // The running byte is cleared around the switch only, so that the kind
    // change is not refused as an outside change to a cutscene actor.
    bool sameBehaviour = character_isKind(oldKind) && character_isKind(ch->kind) &&
                         kindBehaviours[oldKind] == kindBehaviours[ch->kind];
    if (track0) cutscene_running = 1;
    // Kinds with different behaviours do not share animation numbers safely, so the animation is
    // started again: the old number if the new kind has that many, otherwise 0.
    if (!sameBehaviour) {
        ch->animId = -1;
        s32 count = character_isKind(ch->kind) ? kindAnimCounts[ch->kind] : 0;
        s32 anim = oldAnim >= 0 && oldAnim < count ? oldAnim : 0;
        character_playAnimation(ch, anim, 0, 1.0f, 0.0f, 0.0f, 0.0f);
    }
    character_restoreBaseExpression(ch);
}

// A row of a joint scaled to a length (a zero length gives a zero vector).
static void prepare_scaledAxis(const FloatMatrix* j, s32 row, float length, float out[3]) {
    const float* r = j->m[row];
    float l = sqrtf(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
    float s = l != 0.0f ? length / l : 0.0f;
    for (s32 k = 0; k < 3; k++) out[k] = r[k] * s;
}

void character_updateHeadPoint(Character* ch) {
    const CharacterKindData* data = character_kindDataOf(ch->kind);
    // Without usable float joints the head is estimated from the bounds, at 7/8 of the height: a
    // height of 160 at posY 100 gives 240. Both side points fall together at the head top, and
    // headDir keeps its earlier value.
    if (data == nullptr || ch->joints == nullptr || mtx_jointMatricesFixed) {
        s16 height = 0;
        character_getBounds(ch, &height, nullptr, nullptr);
        s16 y = (s16)math_truncToInt(ch->posY + (float)height * 7.0f / 8.0f);
        ch->headPoint[0] = (s16)math_truncToInt(ch->posX);
        ch->headPoint[1] = y;
        ch->headPoint[2] = (s16)math_truncToInt(ch->posZ);
        float top = data != nullptr ? (float)data->headAxisLength * ch->scaleY : 0.0f;
        ch->headTopY = (s16)math_truncToInt((float)y + top);
        for (s16* side : {ch->headSideA, ch->headSideB}) {
            side[0] = ch->headPoint[0];
            side[1] = ch->headTopY;
            side[2] = ch->headPoint[2];
        }
        ch->sightConeOffset = 0;
        return;
    }
    const FloatMatrix* j = (const FloatMatrix*)ch->joints + data->headJoint;
    float a[3], b[3], c[3];
    // The axes are brought to the kind's lengths whatever scale the joint carries, so scaleY is
    // applied once here.
    prepare_scaledAxis(j, 0, (float)data->headAxisC * ch->scaleY, a);
    prepare_scaledAxis(j, 1, (float)data->headAxisLength * ch->scaleY, b);
    prepare_scaledAxis(j, 2, (float)data->headAxisB * ch->scaleY, c);
    float head[3];
    for (s32 k = 0; k < 3; k++) head[k] = j->m[3][k] + c[k];
    float cl = sqrtf(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
    for (s32 k = 0; k < 3; k++) {
        ch->headPoint[k] = (s16)math_truncToInt(head[k]);
        // The two side points are level with the raised head and lie on opposite sides of it,
        // along the joint's first axis.
        ch->headSideA[k] = (s16)math_truncToInt(head[k] + a[k] + b[k]);
        ch->headSideB[k] = (s16)math_truncToInt(head[k] - a[k] + b[k]);
        // The unit direction is stored in bytes from -127 to 127; a zero-length axis gives 0.
        ch->headDir[k] = (s8)(cl != 0.0f ? math_truncToInt(c[k] / cl * 127.0f) : 0);
    }
    ch->headTopY = (s16)math_truncToInt(j->m[3][1] + b[1]);
}

// Saves the float joints for next frame's riding, so it has to run before character_endDrawFrame
// converts them. The block is allocated on first use and then reused; if there is no memory,
// riding treats the mesh as still.
void character_keepPreviousPose(Character* ch) {
    if (!(ch->flagsB & FLAGS_B_HIT_MESH) || ch->hitMesh == nullptr || ch->joints == nullptr) return;
    u32 bytes = (u32)kindJointCounts[ch->kind] * sizeof(FloatMatrix);
    if (ch->previousJoints == nullptr)
        ch->previousJoints = port_heap_alloc(bytes, HEAP_TAG_LEVEL, 2, HEAP_MODE_NULL);
    if (ch->previousJoints != nullptr) memcpy(ch->previousJoints, ch->joints, bytes);
}

// ---- Standing on another character's mesh ----

namespace {

// A mesh vertex placed by its joint in one pose.
struct MeshPoint {
    float x, y, z;
};

// The joint of the run that holds the vertex at `address`; -1 when no run does.
s32 ride_jointOf(s32 kind, u32 address) {
    const KindVertexRun* runs = kindVertexRuns[kind];
    // A run covers its first address up to, but not including, the end of its last vertex, so a
    // vertex on the border of two runs belongs to the later one.
    for (u32 r = 0; r < kindVertexRunCounts[kind]; r++)
        if (address >= runs[r].first && address < runs[r].first + runs[r].count * KIND_VERTEX_SIZE)
            return (s32)runs[r].joint;
    return -1;
}

MeshPoint ride_place(const FloatMatrix& m, const s16* v) {
    float out[3];
    // Row 3 is the joint's position and rows 0 to 2 its axes, each weighted by one vertex
    // coordinate.
    for (s32 i = 0; i < 3; i++) out[i] = m.m[3][i] + v[0] * m.m[0][i] + v[1] * m.m[1][i] + v[2] * m.m[2][i];
    return {out[0], out[1], out[2]};
}

// Twice the signed area of (a, b, p) in the ground plane.
float ride_edge(const MeshPoint& a, const MeshPoint& b, float x, float z) {
    return (b.x - a.x) * (z - a.z) - (b.z - a.z) * (x - a.x);
}

}  // namespace

// Finds the highest triangle of the other's mesh above or below the point, then moves the point as
// that spot of the mesh moved since the last pose. The caller's coordinates change only when a
// triangle is found.
void character_heightOnCharacter(Character* other, float* x, float* y, float* z, s32 triangles) {
    const s32 kind = other->kind;
    if (!character_isKind(kind) || other->joints == nullptr || kindModels[kind] == nullptr ||
        kindTriangles[kind] == nullptr || kindVertexRuns[kind] == nullptr)
        return;
    const FloatMatrix* now = (const FloatMatrix*)other->joints;
    // Without last frame's pose the mesh has not moved.
    const FloatMatrix* before = other->previousJoints != nullptr ? (const FloatMatrix*)other->previousJoints : now;
    const s32 jointCount = kindJointCounts[kind];
    const u32 model = (u32)(uintptr_t)kindModels[kind];
    bool hit = false;
    float bestY = 0.0f, moveX = 0.0f, moveY = 0.0f, moveZ = 0.0f, baseY = 0.0f;
    for (s32 t = 0; t < triangles; t++) {
        const KindTriangle& tri = kindTriangles[kind][t];
        MeshPoint a[3], b[3];
        bool placed = true;
        for (s32 k = 0; k < 3 && placed; k++) {
            const u32 address = model + tri.offset[k];
            const s32 joint = ride_jointOf(kind, address);
            if (joint < 0 || joint >= jointCount) {
                placed = false;
                break;
            }
            const s16* v = (const s16*)(uintptr_t)address;
            a[k] = ride_place(now[joint], v);
            b[k] = ride_place(before[joint], v);
        }
        if (!placed) continue;
        // A triangle whose three vertices all lie on one side of the point is
        // rejected before the edge tests.
        if ((a[0].x < *x && a[1].x < *x && a[2].x < *x) || (a[0].x > *x && a[1].x > *x && a[2].x > *x) ||
            (a[0].z < *z && a[1].z < *z && a[2].z < *z) || (a[0].z > *z && a[1].z > *z && a[2].z > *z))
            continue;
        // Each edge value belongs to the vertex opposite the edge. For the corners (0,0), (4,0),
        // (0,4) and the point (1,1) they are 8, 4 and 4, so the weights are 0.5, 0.25 and 0.25.
        const float e0 = ride_edge(a[1], a[2], *x, *z), e1 = ride_edge(a[2], a[0], *x, *z),
                    e2 = ride_edge(a[0], a[1], *x, *z);
        const float area = e0 + e1 + e2;
        // A triangle seen edge-on from above has no area; it cannot carry anything and would
        // divide by 0.
        if (area == 0.0f) continue;
        // Equal signs mean inside, for either winding. Zero counts as inside, so a point on a
        // shared edge does not fall between two triangles.
        if (!((e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0))) continue;
        // The point's place on the triangle, in the current and in the last pose.
        const float w0 = e0 / area, w1 = e1 / area, w2 = e2 / area;
        const float hNow = w0 * a[0].y + w1 * a[1].y + w2 * a[2].y;
        if (hit && hNow <= bestY) continue;
        hit = true;
        bestY = hNow;
        // The same weights applied to the old pose give the place this spot had last frame; the
        // difference is the motion to pass on.
        baseY = w0 * b[0].y + w1 * b[1].y + w2 * b[2].y;
        moveX = *x - (w0 * b[0].x + w1 * b[1].x + w2 * b[2].x);
        moveY = hNow - baseY;
        moveZ = *z - (w0 * b[0].z + w1 * b[1].z + w2 * b[2].z);
    }
    // For a mesh that rose from 50 to 53 and a point at 48, the point is first lifted to 50 and
    // then carried to 53.
    if (!hit) return;
    // Raised onto the triangle where it stood last frame, then carried with
    // the mesh's motion since.
    if (*y < baseY) *y = baseY;
    *x += moveX;
    *y += moveY;
    *z += moveZ;
}

void character_rideCharacters() {
    for (s32 s = 0; s < PREPARE_SLOTS; s++) {
        Character* ch = &characters[s];
        if (ch->classId == 0 || ch->standingOn == 0 || ch->standingOn > CHARACTER_SLOTS) continue;
        Character* other = &characters[ch->standingOn - 1];
        // Starts from the floor height, so the mesh's motion is added to the ground and not to an
        // earlier result.
        ch->posY = ch->floorY;
        s32 triangles = character_isKind(other->kind) ? kindTriangleCounts[other->kind] : 0;
        character_heightOnCharacter(other, &ch->posX, &ch->posY, &ch->posZ, triangles);
        // The ride can raise the floor but not lower the character below it: with a floor of 100,
        // a result of 103 sets both to 103, and 97 puts the character back at 100.
        if (ch->posY >= ch->floorY) ch->floorY = ch->posY;
        else ch->posY = ch->floorY;
    }
}

// ---- Blob shadows ----

static bool prepare_wantsBlob(Character* ch) {
    if (ch->classId == 0 || ch->kind == KIND_NONE || ch->kindMode == KIND_MODE_OUT_OF_PLAY) return false;
    if (ch->childMark != 0 || (ch->drawFlags & DRAW_FLAG_BLOB_OFF) || ch->kindWord == 0) return false;
    if (ch->ownerSlotPlus1 != 0 || prepare_cutsceneHides(ch)) return false;
    // A character sunk more than 150 below its place loses its shadow, unless its sink mode is
    // SINK_DEEP.
    if (ch->sinkMode != SINK_DEEP && ch->drawOffsetY < BLOB_SINK_LIMIT) return false;
    for (s32 v = 0; v < prepare_viewCount() && v < PREPARE_VIEWS; v++)
        if (character_getChannelAlpha(ch, v) != 0) return true;
    return false;
}

// Creates a shadow when one becomes wanted and removes it when it no longer is. attachedObject is
// the record of which state holds, so it is cleared with the kill; otherwise the dead object would
// be killed again and no new one made.
void character_updateBlobShadows() {
    for (s32 s = 0; s < PREPARE_SLOTS; s++) {
        Character* ch = &characters[s];
        if (prepare_wantsBlob(ch)) {
            if (ch->attachedObject == nullptr) {
                bool large = ch->kind == KIND_LARGE_BLOB;
                ch->attachedObject = object_createKind75(0, ch, large ? 2 : 0, 0, large ? 1 : 0);
            }
        } else if (ch->attachedObject != nullptr) {
            object_kill((ObjectHeader*)ch->attachedObject);
            ch->attachedObject = nullptr;
        }
    }
}

// ---- The frame flow's entries ----

void character_prepareDraw() { character_prepareAll(); }
// The views themselves were settled in character_prepareAll; this step reads the resulting alphas
// to keep the blob shadows in line with them.
void character_cullForViews() { character_updateBlobShadows(); }
