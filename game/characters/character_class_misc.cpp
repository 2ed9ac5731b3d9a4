// The small character classes: flyers that bank or hold an altitude
// (classes 7 and 9), the carryable creature (10) and its lifter (11), the whirlpool
// (16), the rolling object (24), the untouchable scripted character
// (35), the hand-back of a player (37), the bomb with a fuse (38), the
// tumbling body (40); and the
// level's character hooks that hold prop 249 in play only while a character
// other than player 1's is updated.
#include "game/characters/character_classes.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "game/characters/animation.h"
#include "game/characters/character_behaviour.h"
#include "game/characters/character_carry.h"
#include "game/characters/character_effect_presets.h"
#include "game/characters/character_motion.h"
#include "game/characters/character_find.h"
#include "game/characters/character_route.h"
#include "game/characters/character_slots.h"
#include "game/characters/character_update.h"
#include "game/characters/character_class_player.h"
#include "game/characters/character_death.h"
#include "game/characters/character_fade.h"
#include "game/characters/reaction.h"
#include "game/collision/collision_nodes.h"
#include "game/core/object.h"
#include "game/core/objsprite.h"
#include "game/flow/cutscene.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/flow/mode.h"
#include "game/frontend/fade.h"
#include "game/levels/prop_fields.h"
#include "game/levels/prop_find.h"
#include "game/particles/pad_state.h"
#include "game/player/action.h"
#include "game/player/action_entries.h"
#include "game/player/player_camera.h"
#include "game/sound/sound_character.h"
#include "game/core/math_trig.h"
#include "game/player/player_record.h"
#include "game/objects/spritespray.h"
#include "port_calltrace.h"

// Runs the per-update handlers of the small character classes, and the two hooks that bracket a
// character's update. A handler rewrites one Character in place: it sets the fields that the
// shared behaviour, motion, pose and animation calls work from, makes those calls, then adjusts
// the result. Links between characters are slot numbers, in some fields stored plus one so that
// zero names nobody; player 1 is characters[0]. The order of steps matters, since several handlers
// compare a value saved before a shared call with the one found after it. A field's use can differ
// by class: targetSlot names the target of a diving flyer but marks a bomb that has been held.
enum : s32 {
    FLYER_TURN_ENABLE = 10,
    FLYER_HOME_ON_ROUTE = 10000,   // class 9's homeY that means "the route point's height"
    MOVE_MODE_FOLLOW_PLAYER = 1,
    MOVE_MODE_TARGET = 3,
    MOVE_MODE_DIVE = 14,
    MOVE_FLAG_OWN_PITCH = 0x8,
    FLY_FLAG_NO_HOLD = 0x40,
    KIND_ROUTE_HOLDER = 68,
    WHIRLPOOL_GUARD = 100,
    LIQUID_SWIMMING = 1,
    UNTOUCHABLE = 3,               // kindMode: out of ray casts, the draw list and hits
    HAND_BACK_STATE = 41,
    HOOK_PROP = 249,
};

static const float FLYER_ALTITUDE = 210.0f;  // class 9 flies this far above its spawn point
// Beyond this distance nothing is pulled; the strength of the pull is counted from zero here up to
// 1100 at the centre.
static const float WHIRLPOOL_REACH = 1100.0f;

// The common end of these handlers: a dead character may be disposed of;
// otherwise a running cutscene may drive it.
static void misc_disposeOrAct(Character* ch) {
    // The corpse check is made only at health 0. A nonzero answer leaves at once, so the cutscene
    // step never follows a disposal; a dead character that is not yet due still gets that step.
    if (ch->health == 0 && character_disposeCorpseWhenDue(ch) != 0) return;
    cutscene_updateActor(ch, 0, -1);
}

// Entry n of the route's path points (its last past the end) as a height;
// the fallback without a route.
static float misc_routePointY(Character* ch, s32 n, float fallback) {
    s32 entries = character_spawnPointCount(ch);
    if (entries <= 1) return fallback;
    // Path point n is entry n + 1, so point 0 reads entry 1. With four entries, n = 1 reads entry
    // 2 and n = 7 is held at entry 3.
    s32 entry = n + 1 < entries ? n + 1 : entries - 1;
    return (float)character_spawnPoint(ch, entry)[1];
}

// ---- Class 7: a flyer that banks into its turns ----

void character_updateClass7(Character* ch) {
    ch->turnEnable = FLYER_TURN_ENABLE;
    const SpawnRoute* route = character_spawnRoute(ch->spawnIndex, nullptr);
    // With no route the goal is the present height, so the altitude hold has no height difference
    // to make up.
    float h = route != nullptr ? (float)route->y : ch->posY;
    character_holdAltitude(ch, h, 1.0f, h, -0.7f, 12.0f, -16.0f);
    // Saved before the behaviour runs, because the bank below is worked out from how far this
    // update moves the heading target.
    s16 before = ch->headingTarget;
    character_updateBehaviour(ch);
    // The turn sets the wanted roll and the present roll is taken off it. A heading target that
    // drops by 256 asks for 256 * 6 / 256 = 6 degrees. The cast to s16 comes before the division,
    // so the product wraps at 16 bits.
    float t = (float)(s16)((before - ch->headingTarget) * 6) / 256.0f - ch->rollDeg;
    t = t < -6.0f ? -6.0f : t > 6.0f ? 6.0f : t;
    // The roll follows through a rate that closes a twentieth of the gap per update, which makes
    // the bank swing in softly. From rest, an error of 6 gives a rate of 0.3 and a roll of 0.3.
    ch->rollRate += (t - ch->rollRate) * 0.05f;
    ch->rollDeg += ch->rollRate;
    character_setHeadingDegrees(ch);
    character_updatePose(ch);
    misc_disposeOrAct(ch);
}

// ---- Class 9: a flyer holding an altitude ----

static bool class9_leans(s32 kind) { return kind == 68 || kind == 5 || kind == 173 || kind == 174 || kind == 175; }
// For these kinds a height taken from homeY is absolute; for other kinds it is measured from the
// floor below.
static bool class9_noFloor(s32 kind) { return kind == 5 || kind == 80 || kind == 173 || kind == 174 || kind == 175; }

// The altitude rules; a dive at a target sets its own vertical speed instead.
static void class9_altitude(Character* ch) {
    // The nose follows the vertical speed, so climbing at 10 gives a pitch of -5. It is level in
    // target mode, and left alone when the flag says something else sets the pitch.
    if ((ch->moveFlags & MOVE_FLAG_OWN_PITCH) == 0) ch->pitch = ch->moveMode == MOVE_MODE_TARGET ? 0.0f : ch->velY * -0.5f;
    if (ch->moveMode == MOVE_MODE_DIVE) {
        const Character* t = ch->targetSlot < CHARACTER_SLOTS ? &characters[ch->targetSlot] : nullptr;
        if (t == nullptr) return;
        // The dive reaches the target's height, offset by homeY, as it arrives over it. At
        // distance 600 and speed 30 the time is 20, so a drop of 200 needs a velY of -10. A speed
        // of zero gives time zero and leaves velY as it was.
        float time = ch->speed != 0.0f ? math_distanceXZ(ch, t) / ch->speed : 0.0f;
        if (time > 0.0f) ch->velY = ((float)ch->homeY + t->posY - ch->posY) / time;
        // Gravity is cleared so that it does not bend the straight descent worked out above.
        ch->gravity = 0.0f;
        return;
    }
    const CharacterSpawnRecord* record = ch->spawnRecord;
    // The goal height is chosen by override: first the spawn height plus 210, then player 1's
    // height in follow mode, then homeY if it is nonzero.
    float a = (record != nullptr ? (float)record->y : ch->posY) + FLYER_ALTITUDE;
    if (ch->moveMode == MOVE_MODE_FOLLOW_PLAYER) a = characters[0].posY + FLYER_ALTITUDE;
    if (ch->homeY == FLYER_HOME_ON_ROUTE) {
        a = misc_routePointY(ch, ch->pathPoint, a);
    } else if (ch->homeY != 0) {
        // homeY counts in steps of 8, so 50 means 400 units, above the floor for kinds that use
        // it.
        a = (float)(ch->homeY * 8);
        if (!class9_noFloor(ch->kind)) a += ch->floorY;
    }
    // This flag skips only the altitude hold; the pitch has already been set.
    if ((ch->flyFlags & FLY_FLAG_NO_HOLD) != 0) return;
    // Kind 68 takes its height from the route whatever homeY says, with the height chosen above as
    // its fallback, and passes smaller limits than the others.
    if (ch->kind == KIND_ROUTE_HOLDER) {
        float b = misc_routePointY(ch, ch->pathPoint, a);
        character_holdAltitude(ch, b, 3.0f, b, -3.0f, 12.0f, -12.0f);
    } else {
        character_holdAltitude(ch, a, 5.0f, a, -5.0f, 35.0f, -35.0f);
    }
}

void character_updateClass9(Character* ch) {
    ch->turnEnable = FLYER_TURN_ENABLE;
    s16 before = ch->headingTarget;
    // While a reaction runs, it replaces both the altitude rules and the behaviour; heading, pose
    // and lean are still brought up to date.
    if (ch->reactionTimer != 0) {
        character_updateReaction(ch);
    } else {
        class9_altitude(ch);
        character_updateBehaviour(ch);
    }
    character_setHeadingDegrees(ch);
    character_updatePose(ch);
    // The lean needs the heading target from before the behaviour or reaction, so this has to come
    // after both.
    if (class9_leans(ch->kind)) character_updateLean(ch, before);
    misc_disposeOrAct(ch);
}

// ---- Class 11: the lifter of class 10 ----

enum : s32 {
    LIFTED_CLASS = 10,
    RIDING_PARTNER = 2,  // first turn-rate byte: riding on the partner
};

void character_updateClass11(Character* ch) {
    s32 partnerSlot = CHARACTER_SLOTS - 1;
    Character* partner = character_findByClass(LIFTED_CLASS, &partnerSlot);
    // The search starts with the last slot as its answer, and a slot that high counts as nothing
    // found. The class is checked again before the partner is used.
    if (partnerSlot >= CHARACTER_SLOTS - 1 || partner == nullptr || partner->classId != LIFTED_CLASS) partner = nullptr;
    character_updateBehaviour(ch);
    // The two states swap who leads. Riding, the lifter is placed on its partner; otherwise the
    // partner is hung under the lifter.
    if (ch->turnRates[0] == RIDING_PARTNER) {
        if (partner != nullptr) {
            ch->posX = partner->posX;
            ch->posZ = partner->posZ;
            // scriptWait adds a fifth of its value to the height: at 100 the lifter sits 180 above
            // its partner.
            ch->posY = partner->posY + 160.0f + (float)((u16)ch->scriptWait / 5);
        }
        ch->velY = 0.0f;
        ch->gravity = -1.4f;
        // Restarting the counter makes the next lift begin its swing from the start of the sine.
        ch->classCounter = 0;
    } else {
        character_applyGravity(ch);
        if (partner != nullptr) {
            // The load swings up to 6 degrees either way, timed by classCounter, which wraps at
            // 256.
            partner->pitch = 6.0f * math_sine(ch->classCounter * 0.2f);
            partner->posY = ch->posY - 170.0f;
            // The carrier's slot is stored plus 100. The class 10 handler resets this field to 0
            // on its own update, so it has to be written again while the lift goes on.
            partner->carrying = (u8)(character_slotOf(ch) + 100);
            float offset[3];
            // Shifts the load along its heading against its pitch: a pitch of 6 gives an offset of
            // -42, so it moves sideways as it tilts.
            math_polarOffset(offset, partner->heading, 0.0f, partner->pitch * -7.0f);
            partner->posX = ch->posX + offset[0];
            partner->posZ = ch->posZ + offset[2];
            // 256 a tick is a full turn in 256 ticks.
            partner->heading = (s16)(partner->heading + (s32)game_frameTicks * 256);
            // The load's own movement is cleared, since its position is dictated by the lifter.
            partner->speed = partner->driftX = partner->driftZ = 0.0f;
            partner->liquidState = 0;
        }
        ch->classCounter = (u8)(ch->classCounter + game_frameTicks);
    }
    const Character* p = &characters[0];
    // In both states the lifter ends its update facing player 1, replacing the heading the
    // behaviour gave it.
    ch->heading = (s16)math_angleOfVector(p->posX - ch->posX, ch->posZ - p->posZ);
    character_setHeadingDegrees(ch);
}

// ---- Class 10: a carryable creature ----

enum : u32 {
    CREATURE_MEETS_WALLS = 1u << 2,
    CREATURE_FLAG_B7 = 1u << 7,
    CREATURE_AT_PLAYER = 1u << 6,  // flagsC: take player 1's x and z as the previous position
};
enum : s32 {
    CREATURE_BUOYANCY = 25,
    CREATURE_REACTION_TIMER = 10,
    CREATURE_RULE_SET = 3,
    CREATURE_RULE_SOUND = 167,
    CREATURE_NOD_WAIT = 8,      // scriptWait above which a carried creature nods
    CREATURE_NOD_CLOCK = 1 << 2,
};
static const float CREATURE_NOD_PITCH = -20.0f;

enum : s32 {
    DUST_CHANCE = 40,      // of 256 updates while carried
    DUST_REACH = 40,       // farthest, in scaleX units
    DUST_SPEED_SCALE = 64,
    DUST_FALL = -30,
    DUST_LIFE = 400,
    DUST_SIZE_BASE = 204,  // the size and alpha grow together with one draw
    DUST_ALPHA_BASE = 81,
    DUST_LIST = 1,
};
// Earth brown, as the sprite sprays' dust.
static const u8 DUST_COLOUR[3] = {0x68, 0x38, 0x10};

// A puff kicked up under a carried creature: a kind-5 sprite on the ground at
// a random point around it, drifting along with player 1's Character.
static void creature_kickDust(Character* ch) {
    // Passes for 40 values of 256, about one update in six. A refused puff uses up just this one
    // random draw.
    if ((port_traced_random_next() & 0xFF) >= DUST_CHANCE) return;
    const float reach = (float)(port_traced_random_next() % DUST_REACH) * ch->scaleX;
    const u32 direction = port_traced_random_next() & 0xFF;
    const float x = ch->posX + math_cosByte(direction) * reach;
    const float z = ch->posZ + math_sinByte(direction) * reach;
    const s32 ground = collision_groundHeightAt((s32)x, (s32)ch->posY, (s32)z, nullptr);
    const Character* p1 = &characters[0];
    // The top byte of the 16-bit heading is the angle the byte trigonometry takes: 0x4000 becomes
    // 64, a quarter turn.
    const u32 heading = (u16)p1->headingTarget >> 8;
    const float speed = p1->speed * DUST_SPEED_SCALE;
    // One draw drives both size and opacity, so bigger puffs are denser. r = 0 gives size 204 and
    // alpha 81; r = 255 gives 408 and 162.
    const u32 r = port_traced_random_next() & 0xFF;

    SpriteRecord rec;
    // Fields not assigned below stay zero.
    memset(&rec, 0, sizeof rec);
    rec.image = scatter_smokeImage(0);
    rec.pos[0] = (s16)(s32)x;
    rec.pos[1] = (s16)ground;
    rec.pos[2] = (s16)(s32)z;
    rec.speedX = (s16)(s32)(speed * math_cosByte(heading));
    rec.speedZ = (s16)(s32)(-speed * math_sinByte(heading));
    rec.speedY = DUST_FALL;
    rec.frameHook = -1;
    rec.life = DUST_LIFE;
    rec.scaleX = rec.scaleY = rec.size = (s16)(DUST_SIZE_BASE + (s32)(1024 * r / 1275));
    rec.colour[0] = DUST_COLOUR[0], rec.colour[1] = DUST_COLOUR[1], rec.colour[2] = DUST_COLOUR[2];
    rec.colour[3] = (u8)(DUST_ALPHA_BASE + (s32)(2048 * r / 6375));
    objsprite_createExtended(&rec, 0, 0, -1, OBJECT_NO_OWNER, DUST_LIST);
}

void character_updateClass10(Character* ch) {
    // The wall bit is dropped first and put back only above speed 1, so a slow creature goes
    // without it.
    ch->flagsB = (ch->flagsB & ~CREATURE_MEETS_WALLS) | CREATURE_FLAG_B7;
    if (ch->speed > 1.0f) ch->flagsB |= CREATURE_MEETS_WALLS;
    ch->buoyancy = CREATURE_BUOYANCY;
    // Rewritten each update, so the timer does not run out by itself while this handler is in
    // charge.
    ch->reactionTimer = CREATURE_REACTION_TIMER;
    ch->carrying = 0;
    ch->reactionRuleSet = CREATURE_RULE_SET;
    ch->ruleSound = CREATURE_RULE_SOUND;
    ch->turnEnable = 1;
    // A one-time request: the flag is cleared as it is served, and the previous position becomes
    // player 1's in x and z but not in height.
    if (ch->flagsC & CREATURE_AT_PLAYER) {
        ch->flagsC &= ~CREATURE_AT_PLAYER;
        ch->prevX = characters[0].posX;
        ch->prevZ = characters[0].posZ;
    }
    // The goal stays level unless the creature is carried and has waited long enough, so the pitch
    // eases back after a release.
    float goal = 0.0f;
    if (ch->carriedBy != 0) {
        character_updateCarried(ch);
        s32 carrierSlot = ch->carriedBy - CARRY_SLOT_LINK;
        const Character* carrier =
            carrierSlot >= 0 && carrierSlot < CHARACTER_SLOTS ? &characters[carrierSlot] : nullptr;
        bool carrierStill = carrier != nullptr && carrier->reactionTimer == 0;
        // With a carrier that has no reaction running the nod is held. Otherwise the goal flips
        // with bit 2 of the clock, four counts down and four counts level.
        if (ch->scriptWait > CREATURE_NOD_WAIT && (carrierStill || (character_tickClock & CREATURE_NOD_CLOCK)))
            goal = CREATURE_NOD_PITCH;
    }
    // Closes a fifth of the gap per update: from 0 toward -20 it goes to -4, then -7.2.
    ch->pitch += (goal - ch->pitch) * 0.2f;
    character_setHeadingDegrees(ch);
    character_updatePose(ch);
    character_tryPickUp(ch);
    character_playAnimation(ch, 0, 0, 1.0f, 0.0f, 0.0f, 0.0f);
    cutscene_updateActor(ch, 0, -1);
    if (ch->carriedBy != 0) creature_kickDust(ch);
}

// ---- Class 16: a whirlpool that pulls a swimming player 1 ----

void character_updateClass16(Character* ch) {
    character_setHeadingDegrees(ch);
    ch->guardTimer = WHIRLPOOL_GUARD;
    ch->momentumX = ch->posX;
    ch->momentumZ = ch->posZ;
    Character* p = &characters[0];
    float d = math_distanceXZ(ch, p);
    if (p->classId != 0 && d < WHIRLPOOL_REACH) {
        float dy = ch->posY - p->posY;
        // A player above the centre is caught within 1000. Below it the reach shrinks with depth:
        // 1050 level with it, 980 at 100 below, and nothing from about 1500 below.
        float reach = dy < 0.0f ? 1000.0f : 1050.0f - 0.7f * dy;
        if (d <= reach && p->liquidState == LIQUID_SWIMMING) {
            float q = WHIRLPOOL_REACH - d;
            s32 a = math_angleOfVector(ch->posX - p->posX, p->posZ - ch->posZ);
            // Only within 250 of the centre is the player also dragged down: at distance 200, q is
            // 900 and the sink is 7.2 times the frame factor.
            if (q > 850.0f) p->posY -= (q - 820.0f) * 0.09f * character_frameFactor;
            float push[3];
            // The push is turned 0x3000, or 67.5 degrees, away from the line to the centre, so the
            // swimmer circles while being drawn in. Its strength grows inward: 45.5 at distance
            // 200. It replaces the player's push instead of adding to it.
            math_polarOffset(push, a - 0x3000, 0.0f, 5.0f + 0.045f * q);
            p->pushX = push[0];
            p->pushZ = push[2];
        }
    }
    character_playAnimation(ch, 0, 0, 1.0f, 0.0f, 0.0f, 0.0f);
}

// ---- Class 24: a rolling object ----

enum : s32 {
    KIND_ROLLER_37 = 37,
    KIND_ROLLER_16 = 16,
    KIND_ROLLER_172 = 172,
    ROLLER_EVENT = 4,  // the pending event that hands the roll to player 1
};

enum : u32 {
    ROLLER_EVENT_WORD = 0xFF020133,
    ROLL_SOUND_172 = 0x630,
    ROLL_SOUND_37 = 0x67A,
    ROLL_SOUND = 0x62A,
};

static void roller_sound(Character* ch, float roll) {
    // Nearly still means silent; the sound is started again once the roll picks up.
    if (roll < 0.2f) {
        sound_stopCharacterSound(ch);
        return;
    }
    if (!sound_isCharacterSoundPlaying(ch)) {
        // The starting update leaves the volume alone; it is set from the next update on, while
        // the sound is playing.
        const CharacterScope current(ch);
        action_argument = ch->kind == KIND_ROLLER_172 ? ROLL_SOUND_172 : ch->kind == KIND_ROLLER_37 ? ROLL_SOUND_37 : ROLL_SOUND;
        action_playSoundChannelA();
        return;
    }
    // The volume follows the roll and reaches its ceiling of 28000 at a roll of 11.2; kind 37 gets
    // half, at most 14000.
    s32 volume = (s32)(roll * 2500.0f);
    if (volume > 28000) volume = 28000;
    if (ch->kind == KIND_ROLLER_37) volume /= 2;
    sound_setCharacterSoundVolume(ch, volume);
}

void character_updateClass24(Character* ch) {
    ch->turnEnable = FLYER_TURN_ENABLE;
    float brake = 0.25f;
    // A reference, so the shift further down changes the stored byte. An event entered as 1
    // becomes 2, then 4, and so acts as ROLLER_EVENT two updates later if no other bit is pending.
    u8& events = character_classCounter2(ch);
    if (ch->kind == KIND_ROLLER_37) {
        // Kind 37 lets its push die away and brakes more gently than the others, 0.1 against 0.25.
        math_approachPoint2(&ch->pushX, &ch->pushZ, 0.0f, 0.0f, 0.15f);
        brake = 0.1f;
        if (events & 1) {
            ch->homeY = (s16)ch->posY;
            ch->slideContact = ch->poseFlags = 0;  // the 16-bit word after kindWord
        }
    }
    character_approachSpeed(ch, 0.0f, 0.0f, 2.0f, brake);
    ch->gravity = 3.0f;
    float k = ch->kind == KIND_ROLLER_16 ? 0.28125f : ch->kind == KIND_ROLLER_172 ? 1.125f : 0.375f;
    character_updateBehaviour(ch);
    if (ch->carriedBy != 0) character_updateCarried(ch);
    character_updatePose(ch);
    float t = game_frameTime;
    // Speed is measured from the distance really covered, not from the speed field; a zero frame
    // time gives zero instead of a division by it.
    float vx = t != 0.0f ? (ch->posX - ch->prevX) / t : 0.0f, vz = t != 0.0f ? (ch->posZ - ch->prevZ) / t : 0.0f;
    ch->pitchRate = vx;
    ch->rollRate = vz;
    float v = sqrtf(vx * vx + vz * vz);
    // Speed that does not show as movement is taken away. Asked for 30 but moving at 1, the roller
    // fails the test, as 10 is below 30, and drops to 2.
    if (2.0f * (v + 4.0f) < ch->speed) ch->speed = 2.0f * v;
    if (events == ROLLER_EVENT) {
        {
            const CharacterScope current(&characters[0]);
            action_argument = ROLLER_EVENT_WORD;
            action_playSoundChannelB();
        }
        // The measured velocity carries on as push, and speed is cleared so the same motion is not
        // counted twice.
        ch->pushX = vx;
        ch->pushZ = vz;
        ch->speed = 0.0f;
    }
    events = (u8)(events << 1);
    // Below 0.5 the direction of so short a movement means little, so the last heading is kept; it
    // is also kept while carried.
    if (v > 0.5f && ch->carriedBy == 0) ch->scriptHeading = (s16)math_angleOfVector(vx, -vz);
    s32 goal = ch->scriptHeading;
    // Differences are cut to 16 bits so they take the short way round. With heading 0 and goal
    // 0x7000, ahead is 28672 and behind is -4096, so the back end is turned to the goal.
    s32 ahead = (s16)(goal - ch->heading), behind = (s16)(goal + 0x8000 - ch->heading);
    if (abs(behind) < abs(ahead)) goal += 0x8000;  // it may roll backwards
    character_turnTowards(ch, 2, (s16)goal);
    // Carried it does not roll. Higher than 30 above the ground the roll loses a tenth per update,
    // and lower down it follows the measured speed.
    if (ch->carriedBy != 0)
        ch->moveSpeedFactor = 0.0f;
    else if (ch->heightAboveGround > 30.0f)
        ch->moveSpeedFactor *= 0.9f;
    else
        ch->moveSpeedFactor = 2.0f * v;
    // Smaller bodies get a larger last factor: k at scaleX 1, one and a half times k at 0.5.
    character_strafeToward(ch, ch->scriptHeading, ch->moveSpeedFactor, (2.0f - ch->scaleX) * k);
    roller_sound(ch, ch->moveSpeedFactor);
}

// ---- Class 35: an untouchable scripted character ----

void character_updateClass35(Character* ch) {
    // The setup is made once, on the change of mode, so later changes to the radius or guard time
    // are not overwritten here while the mode holds.
    if (ch->kindMode != UNTOUCHABLE) {
        ch->kindMode = UNTOUCHABLE;
        ch->radius = 0;
        ch->guardTimer = 255;
    }
    character_updateClassNpc(ch);
}

// ---- Class 37: hands a player's view back to a player character ----

void character_updateClass37(Character* ch) {
    ch->kindMode = UNTOUCHABLE;
    ch->guardTimer = 255;
    ch->radius = 0;
    ch->hudMarker = 0;
    Player* p = (Player*)ch->player;
    // Without a player the character still becomes untouchable, but nothing is handed over.
    if (p == nullptr) return;
    s32 view = p->playerNumber;
    // View 3 gets character 1 and any other view gets character 0; the same index picks the pad
    // whose R button is released.
    s32 o = view == 3 ? 1 : 0;
    player_setCharacter(p, o);
    if (ch->brain != nullptr) ch->brain->state = HAND_BACK_STATE;
    pad_players[o].buttons &= ~PAD_BUTTON_R;
    Character* c = &characters[o];
    // One bit per view in a byte, so view 3 sets 8 and views from 8 up have no bit to set.
    if (view < 8) c->forcedHiddenViews |= (u8)(1 << view);
    // The pending tint is cleared as it is used, so it is started once.
    if (character_tintPending(c) != 0) {
        character_tintPending(c) = 0;
        fade_setTint(255, 0, 0, 180, 20, view);
    }
}

// ---- Class 38: a bomb with a fuse ----

enum : s32 {
    BOMB_HELD_A_ANIMATION = 505,  // the holder's animation that shows the bomb's animation 2
    BOMB_HELD_B_ANIMATION = 507,  // ... and animation 3
    BOMB_DROPPING_CLASS = 5,      // a holder of this class lets go of the bomb
    BOMB_PRESET = 14,
    BOMB_PRESET_MULTIPLAYER = 11,
};

enum : u32 {
    FLAGS_B_BOMB = 0x4000000,
};

// Slot links here start at 1; zero or a number past the last slot gives null.
static Character* bomb_slotPlus1(s32 n) { return n >= 1 && n <= CHARACTER_SLOTS ? &characters[n - 1] : nullptr; }

static void bomb_burst(Character* ch) {
    Character* holder = bomb_slotPlus1(ch->ownerSlotPlus1);
    if (holder != nullptr) {
        // A living holder goes into the burst with no reaction or guard time and with health 1. A
        // dead one stays at 0 and is not revived.
        holder->reactionTimer = 0;
        holder->guardTimer = 0;
        if (holder->health != 0) holder->health = 1;
    }
    s32 parameters[EFFECT_PRESET_PARAMETERS] = {};
    // The position is copied as raw float bits into integer parameters; an assignment would
    // convert and round it.
    memcpy(&parameters[1], &ch->posX, 4);
    memcpy(&parameters[2], &ch->posY, 4);
    memcpy(&parameters[3], &ch->posZ, 4);
    parameters[4] = ch->ownerSlotPlus1;
    // The effect is spawned from the character in relatedSlot. With none there, the bomb goes
    // without an effect.
    Character* source = bomb_slotPlus1(ch->relatedSlot);
    if (source != nullptr)
        character_spawnEffectPreset(source, game_multiplayer != 0 ? BOMB_PRESET_MULTIPLAYER : BOMB_PRESET, parameters);
    // The bomb is freed here, so callers must return without using ch again.
    character_free(ch, CHARACTER_FREE_KILLED);
}

void character_updateClass38(Character* ch) {
    ch->flagsB |= FLAGS_B_BOMB;
    // targetSlot is filled while somebody holds the bomb, so nonzero without an owner means it has
    // just been let go. The previous position is then taken from the thrower, once, before motion
    // and ground are worked out.
    if (ch->targetSlot != 0 && ch->ownerSlotPlus1 == 0) {
        Character* thrower = bomb_slotPlus1(ch->relatedSlot);
        if (thrower != nullptr) {
            ch->prevX = thrower->posX;
            ch->prevY = thrower->posY;
            ch->prevZ = thrower->posZ;
        }
        ch->targetSlot = 0;
    }
    character_integrateMotion(ch);
    character_applyGravity(ch);
    character_updateGround(ch, ch->prevY);
    character_setGroundHeight(ch, ch->floorY);
    // On the ground the speed halves per update: 40, 20, 10.
    if (ch->heightAboveGround == 0.0f) ch->speed *= 0.5f;
    Character* holder = bomb_slotPlus1(ch->ownerSlotPlus1);
    s32 animation = 0;
    if (holder != nullptr) {
        ch->targetSlot = ch->ownerSlotPlus1;
        animation = holder->animId == BOMB_HELD_A_ANIMATION ? 2 : holder->animId == BOMB_HELD_B_ANIMATION ? 3 : 1;
    }
    character_playAnimation(ch, animation, 0, 0.0f, 0.0f, 0.0f, 0.0f);
    // Comes after the animation is chosen, so the bomb's frame is matched to the holder's within
    // the new animation.
    if (holder != nullptr) anim_syncFrame(ch, holder);
    s32& fuse = character_kindValue(ch);
    // Zero means no fuse is burning, and such a bomb just moves and animates.
    if (fuse == 0) return;
    if (holder != nullptr && holder->classId == BOMB_DROPPING_CLASS) {
        // The fuse goes to zero with the release, so the dropped bomb does not burst later.
        ch->ownerSlotPlus1 = 0;
        fuse = 0;
        return;
    }
    s32 ticks = (s32)game_frameTicks;
    if (game_multiplayer == 0) {
        // Outside multiplayer a lit bomb bursts as soon as nobody holds it, unless a cutscene is
        // running; in multiplayer only the fuse counts.
        if (cutscene_runningOf(0) == 0 && ch->ownerSlotPlus1 == 0) {
            bomb_burst(ch);
            return;
        }
        if (fuse <= ticks) {
            bomb_burst(ch);
            return;
        }
        fuse -= ticks;
        return;
    }
    // Tested before the subtraction, so a burning fuse never lands on 0, which would read as
    // unlit. With 2 ticks an update, 5 goes to 3, then 1, then bursts.
    if (fuse <= ticks) {
        bomb_burst(ch);
        return;
    }
    fuse -= ticks;
    mode_addEventPoint(ch->posX, ch->posY, ch->posZ, 900.0f);
}

// ---- Class 40: a tumbling body ----

void character_updateClass40(Character* ch) {
    // Pitch and roll are stepped before their rates are damped. Left alone, a pitch rate of 10
    // turns the body about 1000 degrees in total and a roll rate of 10 about 200.
    ch->pitch += ch->pitchRate;
    ch->pitchRate *= 0.99f;
    ch->speed *= 0.97f;
    ch->rollDeg += ch->rollRate;
    ch->rollRate *= 0.95f;
    character_integrateMotion(ch);
}

// ---- Level hooks ----

void character_levelHookBefore1(Character* ch) {
    Prop* p = prop_findById(HOOK_PROP);
    // Marked removed for player 1 and present for anyone else. The After hook has to follow, or
    // the prop would stay in play past this character's update.
    if (p != nullptr) prop_removed(p) = ch == &characters[0] ? 1 : 0;
}

void character_levelHookAfter1(Character*) {
    Prop* p = prop_findById(HOOK_PROP);
    // Restores the removed state whoever was updated, so it needs no memory of what the Before
    // hook did.
    if (p != nullptr) prop_removed(p) = 1;
}
