// Carrying and the held item sets. The carried character plays the stages of
// a reaction record as its carried poses: the record's byte 8 is how far in
// front of the carrier it is held, the stage duration (reactionTime / 100)
// its height above the carrier's hand joint, and byte 21 the carry flags.
#include "game/characters/character_carry.h"

#include <cstring>

#include <cmath>

#include "game/characters/animation.h"
#include "game/characters/character_actions.h"
#include "game/characters/character_effect_presets.h"
#include "game/characters/character_kind.h"
#include "game/characters/character_kinds.h"
#include "game/characters/character_motion.h"
#include "game/characters/character_slots.h"
#include "game/characters/character_spawn.h"
#include "game/Effects/fxsprite.h"
#include "game/core/math_vec.h"
#include "game/flow/lifecycle.h"
#include "game/flow/frame_state.h"
#include "game/levels/attachment.h"
#include "port_ram.h"

// Links a carried character to its carrier, keeps it in place while it is held, and handles riders
// and held item sets. character_tryPickUp picks a player and calls character_attachTo, which
// resets scriptWait and starts both animations; character_updateCarried then advances scriptWait,
// whose value decides when syncing, height and closing in take effect. carriedBy and carrying hold
// a slot plus CARRY_SLOT_LINK, while ownerSlotPlus1 holds a slot plus 1, with 0 for no owner. That
// owner link is also what character_followMount and character_findOwnedChild read.
enum : s32 {
    CARRY_REACTION_DEFAULT = 13,
    CARRY_REACTION_KIND_87_FIRST = 36,
    CARRY_REACTION_FLYING = 57,
    CARRY_FLAGS_BYTE = 21,           // of the reaction record
    CARRY_FLAG_NO_OFFSET = 1 << 0,   // keep the heading offset 0
    CARRY_FLAG_TAKE_HEADING = 1 << 1,
    CARRY_POSE_HELD = 9,
    CARRY_POSE_LOW = 4,
    CARRY_HAND_JOINT = 9,
    CARRY_TURN_RATE = 16,
    CARRY_GUARD = 30,
    CARRY_WAIT_CAP = 29,       // scriptWait counts up to here: the time since the pick-up
    CARRY_SYNC_AFTER = 10,     // kinds 87 and 140 follow the carrier's animation from here
    CARRY_HEIGHT_AFTER = 6,
    CARRY_HEIGHT_RAMP = 14,    // the full height offset from here
    CARRY_CLOSE_AFTER = 19,    // the gap closes by scriptWait / 50 until here, then by 0.8
    CARRY_FLYING_STAGE_AFTER = 21,
    CLASS_FLYING_CARRIER = 21,
    KIND_HELD_SPEED_NO_BLEND = 94,
    CHILD_KEEPS_OWNED = 1 << 2,
    FLAGS_B_PICKED = 1u << 23,
    FLAGS_C_PICKABLE = 1u << 3,
    FLAGS_C_PICK_ANYTIME = 1u << 12,
    SET_CARRY_A = 29,
    SET_CARRY_B = 30,
    SET_HELD_GUN = 137,
    STATE_CARRY_SETS = 9,
    STATE_HELD_GUN = 59,
};

enum : s32 {
    KIND_CARRY_87 = 87,
    KIND_CARRY_140 = 140,
    KIND_CARRY_168 = 168,
    KIND_CARRY_169 = 169,
    KIND_CARRY_94 = 94,
    KIND_CARRY_60 = 60,
    KIND_CARRY_137 = 137,
    KIND_CARRIER_155 = 155,
    KIND_FLAT_14 = 14,
    KIND_FLAT_19 = 19,
};

GAME_DATA const CarryStart carryStarts[CARRY_START_ROWS] = {
    {213, 13, 0, 3.0f}, {276, 13, 0, 1.0f}, {23, 57, 0, 1.0f},
    {648, 13, 0, 1.0f}, {52, 13, 0, 1.5f},  {506, 13, 0, 1.0f},
};

// The carried kind chooses the row first, then the carrier.
static const CarryStart* carryRow(const Character* c, const Character* carrier) {
    switch (c->kind) {
    case KIND_CARRY_94: return &carryStarts[3];
    case KIND_CARRY_60: return &carryStarts[4];
    case KIND_CARRY_137: return &carryStarts[5];
    default: break;
    }
    // Tested before kind 87, so kind 87 on a carrier of kind 155 gets row 2 and not row 1. Kinds
    // 94, 60 and 137 have already returned their own rows, whatever the carrier is.
    if (carrier->kind == KIND_CARRIER_155) return &carryStarts[2];
    if (c->kind == KIND_CARRY_87) return &carryStarts[1];
    return &carryStarts[0];
}

static Character* linkedCharacter(s32 link) {
    s32 slot = link - CARRY_SLOT_LINK;
    return slot >= 0 && slot < CHARACTER_SLOTS ? &characters[slot] : nullptr;
}

const ReactionRecord* character_reactionRecord(const Character* ch, s32 index) {
    // Null covers an invalid kind, a kind without behaviour data and a negative index, so callers
    // must test the result before reading stages.
    if (!character_isKind(ch->kind) || kindBehaviours[ch->kind] == nullptr || index < 0) return nullptr;
    // The header lies directly before the behaviour data, so it is reached by stepping back
    // KIND_BEHAVIOUR_HEADER bytes from the kind's pointer.
    const CharacterBehaviourHeader* h =
        (const CharacterBehaviourHeader*)((const u8*)kindBehaviours[ch->kind] - KIND_BEHAVIOUR_HEADER);
    // index + 1 makes the whole record fit: a table with room for 2 records accepts index 1 and
    // refuses index 2.
    if (h->reactionTable == 0 || (u32)(index + 1) * sizeof(ReactionRecord) > h->reactionTableSize) return nullptr;
    return (const ReactionRecord*)(uintptr_t)h->reactionTable + index;
}

// The source's frame is put on the target. Mind the order: the slots come as source, target, but
// anim_syncFrame takes the target first.
Character* character_syncAnimFrame(s32 sourceSlot, s32 targetSlot) {
    if (sourceSlot < 0 || sourceSlot >= CHARACTER_SLOTS || targetSlot < 0 || targetSlot >= CHARACTER_SLOTS)
        return nullptr;
    Character* source = &characters[sourceSlot];
    anim_syncFrame(&characters[targetSlot], source);
    return source;
}

// ---- Pick-up

// The first player that bumped into something this pass and is free to carry.
static s32 pickUpCarrier() {
    // With a negative playerCount only slot 0 is considered, and only its carrying field is
    // tested, not the bump bit or the other conditions.
    if (playerCount < 0) return characters[0].carrying == 0 ? 0 : -1;
    for (s32 i = 0; i < playerCount && i < CHARACTER_SLOTS; i++) {
        const Character* p = &characters[i];
        // Bit i of character_bumpedThisPass belongs to slot i; the shift binds before the &.
        // character_attachTo sets soundCodeB to 255, so a carrier is passed over here until that
        // code is 0 again.
        if ((character_bumpedThisPass >> i & 1) && p->carrying == 0 && p->soundCodeB == 0 &&
            p->classId == CHARACTER_CLASS_PLAYER && p->reactionTimer == 0 && p->playerNumber != 255)
            return i;
    }
    return -1;
}

void character_tryPickUp(Character* c) {
    s32 slot = pickUpCarrier();
    if (slot < 0) return;
    Character* p = &characters[slot];
    const CharacterBrain* pb = p->brain;
    if (pb == nullptr || pb->animLock != 0 || p->health == 0 || pb->pickUpBlock != 0) return;
    if (c->carriedBy != 0 || c->heightAboveGround != 0.0f || p->heightAboveGround != 0.0f) return;
    // A character can normally be picked up only while its reactionTimer runs.
    // FLAGS_C_PICK_ANYTIME and kind 87 lift that condition, but the pickable flag below is still
    // required.
    if (c->reactionTimer == 0 && !(c->flagsC & FLAGS_C_PICK_ANYTIME) && c->kind != KIND_CARRY_87) return;
    if (!(c->flagsC & FLAGS_C_PICKABLE)) return;
    // The two kinds split the players by playerSetupSlot: 169 goes only to a player with slot 0,
    // 168 only to one with another slot.
    if (c->kind == KIND_CARRY_169 && p->playerSetupSlot != 0) return;
    if (c->kind == KIND_CARRY_168 && p->playerSetupSlot == 0) return;
    p->speed = 0.0f;
    // Must come before character_attachTo, which sets carrying back to 0 for kind 60. Set
    // afterwards, the link would stay on the carrier.
    p->carrying = (u8)(character_slotOf(c) + CARRY_SLOT_LINK);
    p->brain->pickUpWord = 0;
    character_attachTo(c, slot);
}

void character_attachTo(Character* c, s32 carrierSlot) {
    if (carrierSlot < 0 || carrierSlot >= CHARACTER_SLOTS) return;
    Character* carrier = &characters[carrierSlot];
    c->flagsB &= ~FLAGS_B_PICKED;
    c->carriedBy = (u8)(carrierSlot + CARRY_SLOT_LINK);
    // Restarts the count that times the carry. character_updateCarried measures its thresholds
    // from here, so without the reset a second pick-up would skip the slow approach.
    c->scriptWait = 0;
    c->gravity = 4.0f;
    c->flagsC &= ~FLAGS_C_PICKABLE;
    carrier->soundCodeA = carrier->soundCodeB = 255;
    const CarryStart* row = carryRow(c, carrier);
    // For kind 60 the carrier keeps no link and is turned by the direction between the two
    // positions, while the carried character still records its carrier in carriedBy.
    if (c->kind == KIND_CARRY_60) {
        carrier->carrying = 0;
        carrier->headingTarget = (s16)math_angleOfVector(c->posX - carrier->posX, carrier->posZ - c->posZ);
    }
    character_playAnimation(carrier, row->carrierAnim, 0, row->speed, 0.0f, 0.0f, 0.0f);
    c->reactionTimer = 254;
    c->reactionStage = 0;
    c->animKey = (u8)character_findAnimKey(row->reactionCode, c);
    c->animId = -1;
    character_playAnimKey(character_slotOf(c), c);
    const ReactionRecord* rec = character_reactionRecord(c, c->animKey);
    if (rec != nullptr) {
        u8 flags = ((const u8*)rec)[CARRY_FLAGS_BYTE];
        // Done before the offset is worked out below, so a character that takes the carrier's
        // heading ends with offset 0 even without the no-offset flag.
        if (flags & CARRY_FLAG_TAKE_HEADING) c->heading = carrier->heading;
        if (flags & CARRY_FLAG_NO_OFFSET) {
            c->carryHeadingOffset = 0;
            return;
        }
    }
    // Keeps the high byte of the heading difference, in 1/256 turn; the u16 cast wraps a negative
    // difference. Heading 0x1000 against a carrier at 0x2000 gives 0xF000, stored as 0xF0.
    // character_updateCarried multiplies by 256 and adds the carrier's heading, which wraps back
    // to 0x1000.
    c->carryHeadingOffset = (u8)((u16)(c->heading - carrier->heading) >> 8);
}

// ---- The carried update

// The stage by the carrier's animation: stage 1 or 2 for those two, else 0.
static s32 stageOf(const Character* carrier, s32 stage1Anim, s32 stage2Anim) {
    if (carrier->animId == stage1Anim) return 1;
    if (carrier->animId == stage2Anim) return 2;
    return 0;
}

void character_updateCarried(Character* c) {
    Character* carrier = linkedCharacter(c->carriedBy);
    if (carrier == nullptr) return;
    s32 carrierSlot = character_slotOf(carrier);
    s32 ticks = (s32)game_frameTicks;
    c->guardTimer = CARRY_GUARD;
    // Read before posY is changed further down, so it holds the height from before this update.
    c->lastGroundY = c->posY;
    c->gravity = 4.5f;
    c->velY = 0.0f;
    c->floorY = carrier->floorY;
    // The test comes before the addition, so the count can pass the cap once: 29 with 2 ticks
    // becomes 31 and then stays. It therefore reaches each threshold used below, the highest being
    // 21.
    if (c->scriptWait <= CARRY_WAIT_CAP) c->scriptWait = (s16)(c->scriptWait + ticks);

    s32 stage = 0, code = CARRY_REACTION_DEFAULT;
    bool owned = true;
    switch (c->kind) {
    case KIND_CARRY_87:
        c->carryPose = CARRY_POSE_HELD;
        // For the first ticks the character stays on stage 0 of the default reaction. After that
        // the carrier's animation chooses the stage and its frame is copied. Kinds 168, 169 and 94
        // choose their stage from the start and are not synced.
        if (c->scriptWait >= CARRY_SYNC_AFTER) {
            if (carrier->animId == carryStarts[1].carrierAnim) code = CARRY_REACTION_KIND_87_FIRST;
            else stage = stageOf(carrier, 278, 279);
            character_syncAnimFrame(carrierSlot, character_slotOf(c));
        }
        break;
    case KIND_CARRY_140:
        c->carryPose = CARRY_POSE_LOW;
        if (c->scriptWait >= CARRY_SYNC_AFTER) {
            stage = stageOf(carrier, 422, 423);
            character_syncAnimFrame(carrierSlot, character_slotOf(c));
        }
        break;
    case KIND_CARRY_168:
    case KIND_CARRY_169:
        c->carryPose = CARRY_POSE_HELD;
        stage = stageOf(carrier, 432, 433);
        break;
    case KIND_CARRY_94:
        c->carryPose = CARRY_POSE_HELD;
        stage = stageOf(carrier, 638, 646);
        break;
    // Other kinds are not owned, so their ownerSlotPlus1 is cleared at the end of each update
    // unless the liquid case below claims them.
    default: owned = false; break;
    }

    bool flying = carrier->classId == CLASS_FLYING_CARRIER;
    // Placed after the switch so that it overrides the code chosen by kind; the record looked up
    // next depends on it.
    if (flying) code = CARRY_REACTION_FLYING;
    const ReactionRecord* rec = character_reactionRecord(c, character_findAnimKey(code, c));
    if (carrier->classId == CHARACTER_CLASS_PLAYER && carrier->liquidState != 0) {
        c->carryPose = CARRY_POSE_LOW;
        // Stage 1 is taken only if the record has an animation for it; otherwise the stage from
        // the switch stays.
        if (rec != nullptr && rec->stages[1].animation != 0) stage = 1;
        owned = true;
    }

    // The share of the remaining gap closed in one call. At scriptWait 10 it is 0.2, at 19 it is
    // 0.38, and from 20 on 0.8. During the level intro the early phase uses 1.0, which puts the
    // character in place at once.
    float follow = c->scriptWait > CARRY_CLOSE_AFTER ? 0.8f
                   : level_introFlag != 0            ? 1.0f
                                                     : (float)c->scriptWait / 50.0f;
    character_turnTowards(c, CARRY_TURN_RATE, (s16)(carrier->heading + c->carryHeadingOffset * 256));
    // hitTimer serves here as the holding distance. Kind 19 and a flying carrier replace it below.
    float distance = c->hitTimer;

    if (carrier->joints != nullptr && !flying && c->scriptWait > CARRY_HEIGHT_AFTER) {
        Vec3f hand;
        mtx_getTranslation(carrier->joints, CARRY_HAND_JOINT, &hand);
        // The height offset fades in: at scriptWait 7 half of it counts, from 14 on all of it.
        // With a reactionTime of 3000 that is 15 and then 30 units above the hand. Up to
        // scriptWait 6 posY is left alone.
        float ramp = (float)c->scriptWait / (float)CARRY_HEIGHT_RAMP;
        if (ramp > 1.0f) ramp = 1.0f;
        c->posY = std::floor(hand.y) + (float)c->reactionTime / 100.0f * ramp;
    }
    if (c->kind == KIND_FLAT_14) c->rollDeg = 0.0f;
    if (c->kind == KIND_FLAT_19) {
        distance = 204.0f;
        c->rollDeg = 0.0f;
    }
    // Runs after the general steps because it overrides them: the heading is copied outright
    // instead of turned, the height is tied to the carrier's position and not to a hand joint, and
    // distance 0 holds the character at the carrier's own x and z. Only the roll is eased, by 12
    // percent of the difference per call.
    if (flying) {
        c->heading = carrier->heading;
        c->posY = carrier->posY - 10.0f;
        if (c->scriptWait >= CARRY_FLYING_STAGE_AFTER && carrier->heightAboveGround > 100.0f) stage = 1;
        c->rollDeg += (carrier->rollDeg - c->rollDeg) * 0.12f;
        distance = 0.0f;
        c->speed = 0.0f;
    }

    float offset[3];
    math_polarOffset(offset, carrier->heading, 0.0f, distance);
    // With follow 0.8 a gap of 50 units shrinks to 10 in one call. The same factor on both axes
    // keeps the movement on a straight line to the holding point.
    c->posX += (carrier->posX + offset[0] - c->posX) * follow;
    c->posZ += (carrier->posZ + offset[2] - c->posZ) * follow;

    // A stage without an animation leaves the current one playing. Stage speeds are in hundredths,
    // so 150 plays at 1.5, and 0 means normal speed.
    if (rec != nullptr && rec->stages[stage].animation != 0) {
        float speed = rec->stages[stage].speed != 0 ? rec->stages[stage].speed / 100.0f : 1.0f;
        float blend = c->kind == KIND_HELD_SPEED_NO_BLEND ? 0.0f : 6.0f;
        character_playAnimation(c, rec->stages[stage].animation, 0, speed, blend, 0.0f, 0.0f);
    }
    if (owned) {
        c->ownerSlotPlus1 = (u8)(carrierSlot + 1);
        c->childKeepsScale |= CHILD_KEEPS_OWNED;
    } else {
        c->ownerSlotPlus1 = 0;
    }
}

// ---- Held item sets

void character_attachSets29And30(Character* ch) {
    // The brain is optional: without one the sets and the animation are still started, and only
    // the state, request and hold timer are left out.
    if (ch->brain != nullptr) ch->brain->state = STATE_CARRY_SETS;
    character_attachSet(ch, SET_CARRY_A, 0, 1.0f);
    character_attachSet(ch, SET_CARRY_B, 0, 1.0f);
    character_playAnimation(ch, 127, 0, 1.0f, 0.0f, 0.0f, 0.0f);
    if (ch->brain != nullptr) {
        ch->brain->animRequest = ANIM_REQUEST_HELD;
        ch->brain->holdTimer = 60;
    }
    ch->animRequestCooldown = 20;
    ch->soundCodeA = ch->soundCodeB = 0;
}

// Undoes the state, sets, request and cooldown of character_attachSets29And30, but starts no
// animation of its own.
void character_detachSets29And30(Character* ch) {
    if (ch->brain != nullptr) ch->brain->state = 0;
    character_detachSet(ch, SET_CARRY_A);
    character_detachSet(ch, SET_CARRY_B);
    if (ch->brain != nullptr) ch->brain->animRequest = ANIM_REQUEST_NONE;
    ch->animRequestCooldown = 0;
    ch->soundCodeA = ch->soundCodeB = 0;
}

void character_attachSet137(Character* ch) {
    if (ch->brain != nullptr) ch->brain->state = STATE_HELD_GUN;
    character_attachSet(ch, SET_HELD_GUN, 0, 1.0f);
    character_playAnimation(ch, 545, 0, 1.0f, 0.0f, 0.0f, 0.0f);
    if (ch->brain != nullptr) ch->brain->animRequest = ANIM_REQUEST_HELD;
    ch->animRequestCooldown = 20;
    ch->soundCodeA = ch->soundCodeB = 0;
}

// ---- Riding

struct MountAnims {
    u8 mountKind;
    s16 mountAnimA, animA;  // the rider's animation while the mount plays mountAnimA
    s16 mountAnimB, animB;
    s16 otherwise;
};

static const MountAnims mountAnims[] = {
    {12, 12, 91, 13, 92, 90},
    {83, 11, 162, 13, 163, 140},
    {33, -1, 0, -1, 0, 361},
};

enum : s32 {
    KIND_MOUNT_138 = 138,
    MOUNT_SCRIPT_LOW = 4,
    ANIM_RIDE_DEFAULT = 15,
};

void character_followMount(Character* c) {
    // ownerSlotPlus1 names the mount here. A value of 0 becomes slot -1 and ends the call, so a
    // character without an owner is left alone.
    s32 mountSlot = c->ownerSlotPlus1 - 1;
    if (mountSlot < 0 || mountSlot >= CHARACTER_SLOTS) return;
    const Character* mount = &characters[mountSlot];
    s32 anim = ANIM_RIDE_DEFAULT;
    if (mount->kind == KIND_MOUNT_138) {
        bool low = mount->scriptId == MOUNT_SCRIPT_LOW;
        if (c->brain != nullptr && c->brain->mountFlag != 0) anim = low ? 848 : 847;
        else anim = low ? 420 : 417;
    }
    for (const MountAnims& m : mountAnims) {
        if (mount->kind != m.mountKind) continue;
        anim = mount->animId == m.mountAnimA ? m.animA : mount->animId == m.mountAnimB ? m.animB : m.otherwise;
    }
    character_playAnimation(c, anim, 0, 1.0f, 6.0f, 0.0f, 0.0f);
    // Follows the play call so that the mount's frame is applied to the animation just chosen for
    // the rider.
    character_syncAnimFrame(mountSlot, character_slotOf(c));
}

// ---- The held item

enum : s32 {
    SET_HELD_THROWABLE = 44,
    SET_HELD_THROWABLE_BIG = 100,  // kinds 117 and 177
    HELD_JOINT = 4,
    EFFECT_RELEASE_BURST = 11,
};

void character_releaseHeldSet(Character* ch) {
    s32 set = ch->kind == 117 || ch->kind == 177 ? SET_HELD_THROWABLE_BIG : SET_HELD_THROWABLE;
    // Nothing happens when the set is not attached, so a repeated call neither spawns a second
    // burst nor lowers heldCount again.
    if (attach_find(ch, set, 0) == nullptr) return;
    Vec3f at = {ch->posX, ch->posY, ch->posZ};
    if (ch->joints != nullptr) mtx_getTranslation(ch->joints, HELD_JOINT, &at);
    // The burst's parameter block: a parameter, the point (as float words) and the owner tag.
    s32 parameters[EFFECT_PRESET_PARAMETERS] = {};
    // Copies the bits of the three floats into words 1 to 3. Plain assignment to the s32 words
    // would convert the values and lose their fractions.
    memcpy(&parameters[1], &at, sizeof at);
    parameters[4] = character_slotOf(ch) + 1;
    character_spawnEffectPreset(ch, EFFECT_RELEASE_BURST, parameters);
    character_detachSet(ch, set);
    if (ch->brain != nullptr) {
        // The test keeps the count from being lowered past 0.
        if (ch->brain->heldCount != 0) ch->brain->heldCount--;
        ch->brain->animRequest = ANIM_REQUEST_NONE;
    }
}

Character* character_findOwnedChild(s32 kind, s32 ownerSlot) {
    for (s32 i = 0; i < CHARACTER_SEARCH_SLOTS; i++) {
        Character* ch = &characters[i];
        // The lowest matching slot wins, and entries with classId 0 are skipped. ownerSlot must be
        // a real slot: -1 would match characters that have no owner.
        if (ch->classId != 0 && ch->kind == kind && ch->ownerSlotPlus1 == ownerSlot + 1) return ch;
    }
    return nullptr;
}

void character_dropHeldChild(Character* child, Character* owner) {
    // The owner is told first and the child freed last. A null owner skips both notices, but the
    // child is freed in any case.
    if (owner != nullptr && owner->brain != nullptr) character_brainMore(owner->brain)->attachState = 0;
    if (owner != nullptr) fxsprite_broadcastOwnerGone(owner);
    character_free(child, 0);
}
