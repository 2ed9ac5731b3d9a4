// Class 33, a thrown object that flies, spins, lands, sticks in the ground
// or bursts and fades out at the end of its life; and class 28, an object
// held by its owner that follows the owner's animation (the trail of a swing,
// or a held item with a use animation and an effect).
#include "game/characters/character_classes.h"

#include "game/characters/animation.h"
#include "game/characters/character_motion.h"
#include "game/characters/character_slots.h"
#include "game/characters/character_spawn.h"
#include "game/characters/hit.h"
#include "game/collision/collision_spheres.h"
#include "game/core/math_trig.h"
#include "game/core/math_vec.h"
#include "game/Effects/fxsprite.h"
#include "game/objects/rope.h"
#include "game/objects/weapons/explosion.h"
#include "game/Effects/Streamer/streamer.h"
#include "game/Effects/Impact/shot_impact.h"
#include "game/flow/frame_state.h"
#include "game/levels/attachment.h"
#include "game/levels/cast.h"
#include "game/levels/effect_objects.h"
#include "game/levels/pose_trail.h"
#include "game/objects/fxpresets.h"
#include "game/objects/laserfx.h"
#include "game/objects/frame_blocks.h"
#include "game/objects/occlusion.h"
#include "game/objects/blobshadow.h"
#include "game/Effects/Gunfire/spritefx_callbacks.h"
#include "game/particles/pad_state.h"
#include "game/player/action.h"
#include "game/player/action_entries.h"
#include "game/player/player_camera.h"
#include "game/player/player_record.h"
#include "game/player/player_state.h"
#include "game/sound/sound_character.h"
#include "game/sound/sound_effects.h"
#include "port/port_calltrace.h"

// Runs the per-update logic of two object classes. character_updateClass33 lets
// thrown_beforeMoving handle the type's spin and hits, then moves the object, resolves ground and
// liquid, and finishes in thrown_live, which counts down the life and sets the fade, or in a
// burst. character_updateClass28 looks up the owner and hands over to held_swingTrail or
// held_useItem, which pick the object's animation from the owner's. State between updates sits in
// the character's kind values. Several helpers free the character, so their callers have to return
// without touching it again.
enum : s32 {
    // Class 33's object types (missileType).
    THROWN_STICKS = 66,        // sticks in what it hits or where it lands
    THROWN_SPINS_HIGH = 78,
    THROWN_STRIKES = 136,      // attacks as it flies, gone on a hit
    THROWN_ROLLS = 31,         // rolls, bounces, and ends at the player's view
    THROWN_BURSTS = 53,        // bursts when pushed or on the ground
    STICK_TARGET_KIND = 83,
    STICK_ATTACK = 15,
    STICK_MODEL = 77,
    STRIKE_ATTACK = 16,
    SURFACE_KIND_MASK = 31,
    SURFACE_BURSTS = 14,
    IN_LIQUID = 2,             // specialState: entered a liquid (or bounced)
    ROLL_SOUND = 560,
    ROLL_PUSHED_SOUND = 932,   // 932..936
    ROLL_BOUNCE_SOUND = 926,
    ROLL_END_SOUND = 737,
    ROLL_END_FLASH = 8,
    BURST_SOUND = 864,
    GROUND_UPDATES_MAX = 30,
    // Class 28.
    KIND_SWING_TRAIL = 65,
    SWING_ANIMATION_A = 72,
    SWING_ANIMATION_B = 75,
    SWING_TRAIL_LENGTH = 100,
    OWNER_ANIMATION_ALT = 198,
    OWNER_ANIMATION_EFFECT = 266,
    ANIM_REQUEST_HOLD = 3,
    STATE_EFFECT_OFF = 18,
};

// Compared for equality, so the field must hold exactly this value where there is no liquid.
static const float NO_LIQUID = -10000.0f;
static const u32 STICK_SOUND_WORD = 0xFF0100B0;

// The heading in degrees that the thrown object shows: its target heading
// turned a quarter, 0..360 (the 16-bit sum keeps the angle small; a wider sum
// would give angles of millions of degrees and lose their precision).
static void thrown_setHeadingDegrees(Character* ch) {
    // A target of 0xE000 gives 0x12000, cut to 0x2000, which is 45 degrees.
    ch->headingDeg = math_headingToDegrees((float)(u16)(ch->headingTarget + 0x4000));
}

static float thrown_flightPitch(const Character* ch) {
    // Negative while climbing: equal upward and forward speeds give -45 degrees.
    return -math_atan2(ch->velY, ch->speed) * MATH_RAD_TO_DEG_ROUNDED;
}

static void thrown_sound2(Character* ch, s32 id) { sound_playOnCharacter2(id, ch, 32000, 500, 2500); }

static void thrown_burst(Character* ch) {
    sound_playAtCharacter(BURST_SOUND, ch, 20000, 500, 2500);
    // The puff is left out at or below the liquid surface. The object is freed either way, so
    // callers return right after this.
    if (ch->liquidSurfaceY < ch->posY) {
        Vec3f at = {ch->posX, ch->posY + 20.0f, ch->posZ};
        fxutil_puffAt(&at, 255, 1);
    }
    character_free(ch, CHARACTER_FREE_KILLED);
}

// Fades over the last ten updates of life or the last ten on the ground, with life taking
// precedence. A life of 5 gives 127, and so do 25 ground updates; 30 ground updates give 0.
s32 character_thrownAlpha(s32 lifeLeft, s32 groundUpdates) {
    if (lifeLeft <= 9) return lifeLeft * 255 / 10;
    if (groundUpdates > 20) return (7650 - 255 * groundUpdates) / 10;
    return 255;
}

// Type by type, before the object moves; false when it is gone.
static bool thrown_beforeMoving(Character* ch, s32 type) {
    const s32 ticks = (s32)game_frameTicks;
    switch (type) {
    case THROWN_STICKS: {
        // Close to the ground on the way down the last angle is kept, and zero gravity marks an
        // object that has already landed.
        if (ch->gravity != 0.0f && (ch->velY > 0.0f || ch->heightAboveGround > 25.0f)) ch->pitch = thrown_flightPitch(ch);
        Character* target = nullptr;
        s32 hit = collision_reachHitsKind(ch, &target, STICK_ATTACK, STICK_TARGET_KIND, 40.0f, 10.0f);
        if (hit == 0 || target == nullptr) return true;
        // The hit result is a joint number plus one, with 0 for a miss. The flying object is
        // exchanged for a model fixed to that joint.
        attach_toJoint(ch, target, STICK_MODEL, hit - 1, 0, 0);
        character_free(ch, CHARACTER_FREE_KILLED);
        return false;
    }
    case THROWN_SPINS_HIGH:
        if (ch->heightAboveGround > 25.0f) ch->pitch += 3.0f * (float)ticks;
        return true;
    case THROWN_STRIKES:
        ch->pitch = thrown_flightPitch(ch);
        ch->attack = STRIKE_ATTACK;
        // A nonzero result ends the object, so it strikes once.
        if (character_performAttack(ch, character_currentSlot) == 0) return true;
        character_free(ch, CHARACTER_FREE_KILLED);
        return false;
    case THROWN_ROLLS:
        ch->pitch += (float)ticks * ch->speed;
        // A kind value of 1 asks for the rolling sound; clearing it keeps the sound from
        // restarting on every update.
        if (character_kindValue(ch) == 1) {
            thrown_sound2(ch, ROLL_SOUND);
            character_kindValue(ch) = 0;
        }
        return true;
    case THROWN_BURSTS:
        ch->pitch += 16.0f * (float)ticks;
        return true;
    default:
        return true;
    }
}

// The life count-down, the fade and the rolling object's end at the player's
// view.
static void thrown_live(Character* ch, s32 type) {
    // Counts updates, not ticks. As a byte, a starting value of 0 wraps to 255 instead of ending
    // the object.
    ch->soundCodeA = (u8)(ch->soundCodeA - 1);
    if (ch->soundCodeA == 0 || ch->classCounter > GROUND_UPDATES_MAX) {
        character_free(ch, CHARACTER_FREE_KILLED);
        return;
    }
    attach_setVisible(ch, type, character_thrownAlpha(ch->soundCodeA, ch->classCounter), 0);
    // The records may not exist yet, so the pointer is tested before player 0 is fetched.
    if (type != THROWN_ROLLS || playerRecords == nullptr) return;
    Player* p = player_get(0);
    float dx = p->eye[0] - ch->posX, dy = p->eye[1] - ch->posY, dz = p->eye[2] - ch->posZ;
    // Compares squares: the object ends within 30 units of the eye.
    if (dx * dx + dy * dy + dz * dz >= 900.0f) return;
    player_startScreenFlash(p, ROLL_END_FLASH, 0);
    sound_playAt(ROLL_END_SOUND, 28000, 0, 0, 0, (s32)ch->posX, (s32)ch->posY, (s32)ch->posZ, 500, 1000);
    // Stopped before the character that carries the sound is freed.
    sound_stopCharacterSound2(ch);
    character_free(ch, CHARACTER_FREE_KILLED);
}

void character_updateClass33(Character* ch) {
    const s32 type = character_missileType(ch);
    // The first two types count as landed 25 units above the floor, the others at the floor
    // itself.
    const float landing = type == THROWN_STICKS || type == THROWN_SPINS_HIGH ? 25.0f : 0.0f;
    if (!thrown_beforeMoving(ch, type)) return;

    character_integrateMotion(ch);
    ch->reactionTimer = 1;
    character_applyGravity(ch);
    // Taken after the motion and before the ground step, so that any difference afterwards is a
    // push from the surroundings.
    const float noted[3] = {ch->posX, ch->posY, ch->posZ};
    character_updateGround(ch, ch->prevY);

    bool pushed;
    const float surface = ch->liquidSurfaceY;
    // True on the update in which the object passes down through the surface. It then sinks slowly
    // at a tenth of its speed, and the kind value mutes later push and bounce sounds.
    if (surface != NO_LIQUID && ch->posY <= surface && surface <= ch->prevY) {
        character_kindValue(ch) = IN_LIQUID;
        ch->gravity = 0.0f;
        ch->velY = -3.0f;
        ch->speed *= 0.1f;
        pushed = false;
    } else {
        pushed = ch->posX != noted[0] || ch->posY != noted[1] || ch->posZ != noted[2];
        if (pushed && type == THROWN_ROLLS && character_kindValue(ch) != IN_LIQUID)
            thrown_sound2(ch, ROLL_PUSHED_SOUND + (s32)(port_traced_random_next() % 5));
    }
    character_setGroundHeight(ch, ch->floorY);

    if (ch->heightAboveGround > landing) {
        thrown_setHeadingDegrees(ch);
        if (type == THROWN_BURSTS && pushed) {
            thrown_burst(ch);
            return;
        }
        thrown_live(ch, type);
        return;
    }

    // Not reset in the air, so a bouncing object uses up its ground updates over several landings.
    ch->classCounter = (u8)(ch->classCounter + 1);
    if ((ch->groundSurface & SURFACE_KIND_MASK) == SURFACE_BURSTS) {
        Vec3f at = {ch->posX, ch->posY, ch->posZ};
        burst_class33Attack(&at, 255, 0);
        character_free(ch, CHARACTER_FREE_KILLED);
        return;
    }
    if (type == THROWN_STICKS) {
        // The sound routine takes its argument from this global, so it is set first. Gravity is
        // zeroed just below, which limits the sound to the first landing.
        action_argument = STICK_SOUND_WORD;
        if (ch->gravity != 0.0f) action_playSoundChannelA();
        ch->gravity = ch->velY = ch->speed = 0.0f;
        // Back along the last step to the point where it reached the height.
        const float oldY = ch->posY;
        ch->posY = ch->floorY + 25.0f;
        // Going from height 45 to 5 with a rest height of 35 gives t = 0.25, so a quarter of the
        // horizontal step is kept. Without vertical movement t is 0, which avoids the division.
        const float t = oldY == ch->prevY ? 0.0f : (ch->posY - ch->prevY) / (oldY - ch->prevY);
        ch->posX = ch->prevX + (ch->posX - ch->prevX) * t;
        ch->posZ = ch->prevZ + (ch->posZ - ch->prevZ) * t;
        thrown_setHeadingDegrees(ch);
        thrown_live(ch, type);
        return;
    }
    if (ch->posY < ch->liquidSurfaceY) {
        ch->gravity = ch->velY = ch->speed = 0.0f;
    } else if (type == THROWN_ROLLS && ch->velY > 5.0f) {
        // The kind value doubles as a marker that the bounce sound has played.
        if (character_kindValue(ch) != IN_LIQUID) {
            thrown_sound2(ch, ROLL_BOUNCE_SOUND);
            character_kindValue(ch) = IN_LIQUID;
        }
        thrown_setHeadingDegrees(ch);
        thrown_live(ch, type);
        return;
    }
    thrown_setHeadingDegrees(ch);
    if (type == THROWN_BURSTS) {
        thrown_burst(ch);
        return;
    }
    thrown_live(ch, type);
}

// ---- Class 28 ----

static AnimationState* held_anim(const Character* ch) { return (AnimationState*)ch->anim; }

// Kind 65: the trail of the owner's swing, gone when the swing ends.
static void held_swingTrail(Character* ch, Character* owner) {
    if (owner->animId != SWING_ANIMATION_A && owner->animId != SWING_ANIMATION_B) {
        character_free(ch, CHARACTER_FREE_PLAIN);
        return;
    }
    AnimationState* a = held_anim(ch);
    if (ch->animId == 0) {
        // The trail is added at the first frame of the object's own animation 0.
        if (a->frame[0] == 0.0f) poseTrail_add(ch, SWING_TRAIL_LENGTH, 0);
        if (ch->animId == 0 && owner->animId == SWING_ANIMATION_B) character_playAnimation(ch, 1, 0, 1.0f, 3.0f, 0.0f, 0.0f);
    }
    // The last frame is the count minus one, so 12 frames end at 11.
    if (ch->animId == 1 && a->frame[0] >= a->frameCount[0] - 1.0f) character_free(ch, CHARACTER_FREE_PLAIN);
}

struct HeldItem {
    s32 kind;
    s32 startAnimation;  // the owner's; the item plays its animation 0
    s32 useAnimation;    // the owner's; the item plays its animation 2
    s32 set;             // the attachment set shown in the use
};

static const HeldItem HELD_ITEMS[] = {
    {29, 196, 199, 57},
    {47, 712, 713, 81},
    {110, 251, 252, 81},
};

// Null for a kind that is not in the table; such an object is then left alone.
static const HeldItem* held_item(s32 kind) {
    for (const HeldItem& h : HELD_ITEMS)
        if (h.kind == kind) return &h;
    return nullptr;
}

// Whether the owner holds the item no longer.
static bool held_released(const Character* ch, const Character* owner) {
    if (owner->ownerSlotPlus1 != 0 || owner->health == 0 || owner->carrying != 0) return true;
    if (ch->kind == 29 && owner->reactionTimer != 0) return true;
    const CharacterBrain* b = owner->brain;
    if (b == nullptr) return true;
    const s32 state = b->state;
    // The item stays in hand in these three states, or in another state while the hold request
    // stands.
    return state != 18 && state != 24 && state != 65 && b->animRequest != ANIM_REQUEST_HOLD;
}

static void held_play(Character* ch, Character* owner, s32 animation) {
    character_playAnimation(ch, animation, 0, 1.0f, 0.0f, 0.0f, 0.0f);
    // Animation 1 runs at its own pace; the others are kept on the owner's frame.
    if (animation != 1) anim_syncFrame(ch, owner);
}

static bool held_effectWanted(const Character* owner, s32 ownerSlot) {
    const CharacterBrain* b = owner->brain;
    if (b != nullptr && (b->brainButtons & PAD_BUTTON_Z) != 0) return true;
    if (owner->animId == OWNER_ANIMATION_EFFECT && held_anim(owner)->blendWeight <= 0) return true;
    if (b == nullptr || b->state == STATE_EFFECT_OFF || b->aimFromView == 0) return false;
    // The port test comes first because owners beyond the pads have no entry to read. Slots above
    // 3 need no button.
    const bool padAims = ownerSlot < PAD_PORTS && (pad_players[ownerSlot].buttons & PAD_BUTTON_R) != 0;
    return b->aimMode != 0 || ownerSlot > 3 || padAims;
}

static void held_useItem(Character* ch, Character* owner, const HeldItem& item) {
    if (held_released(ch, owner)) {
        // A missing brain is one of the reasons for release, so it has to be tested again here.
        if (owner->brain != nullptr) owner->brain->animRequest = 0;
        fxsprite_broadcastOwnerGone(owner);
        character_free(ch, CHARACTER_FREE_PLAIN);
        return;
    }
    s32& attached = character_kindValue(ch);
    const float frame = held_anim(owner)->frame[0];
    if (owner->animId == item.useAnimation) {
        // The set is shown from frame 6 up to frame 11 of the owner's animation. The flag makes
        // attaching and detaching happen once per use, however many updates fall in between.
        if (attached == 0 && frame >= 6.0f && frame < 11.0f) {
            character_attachSet(ch, item.set, 0, 1.0f);
            attached = 1;
        }
        if (attached != 0 && frame >= 11.0f) {
            character_detachSet(ch, item.set);
            attached = 0;
        }
        held_play(ch, owner, 2);
    } else {
        // The owner may leave the use animation early, before frame 11 has removed the set.
        if (attached != 0) {
            character_detachSet(ch, item.set);
            attached = 0;
        }
        held_play(ch, owner, owner->animId == item.startAnimation ? 0 : owner->animId == OWNER_ANIMATION_ALT ? 3 : 1);
    }
    s32& effect = character_kindValueB(ch);
    const bool wanted = held_effectWanted(owner, character_slotOf(owner));
    // Acts on changes only: the effect starts when it becomes wanted and is told to end when it no
    // longer is.
    if (wanted && effect == 0) {
        weapon_effectAtCharacterPoint(owner, -1, 3, 1, 255, 1);
        effect = 1;
    } else if (!wanted && effect == 1) {
        effect = 0;
        fxsprite_broadcastOwnerGone(owner);
    }
}

void character_updateClass28(Character* ch) {
    // A link byte that names no slot (26 and above) is no owner.
    if (ch->anim == nullptr || ch->ownerSlotPlus1 == 0 || ch->ownerSlotPlus1 > CHARACTER_SLOTS) return;
    // The link is the slot plus one, so 3 names slot 2.
    Character* owner = &characters[ch->ownerSlotPlus1 - 1];
    if (owner->anim == nullptr) return;
    if (ch->kind == KIND_SWING_TRAIL) {
        held_swingTrail(ch, owner);
        return;
    }
    const HeldItem* item = held_item(ch->kind);
    if (item != nullptr) held_useItem(ch, owner, *item);
}
