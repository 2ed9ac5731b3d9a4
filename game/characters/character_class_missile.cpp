// Class 4, the thrown and fired missiles: homing on their target, flight
// under gravity, their flight sounds by type, bouncing, hitting with their
// attack or with a ray along their flight, and their end. Types 13 and 14
// fly along the race course with a race object of their own.
#include "game/characters/character_classes.h"

#include <cmath>
#include <initializer_list>

#include "game/characters/character_behaviour.h"
#include "game/characters/character_find.h"
#include "game/characters/character_motion.h"
#include "game/characters/character_raycast.h"
#include "game/characters/character_slots.h"
#include "game/characters/character_sounds.h"
#include "game/characters/hit.h"
#include "game/collision/collision_nodes.h"
#include "game/Effects/fxsprite.h"
#include "game/core/math_trig.h"
#include "game/objects/rope.h"
#include "game/objects/weapons/explosion.h"
#include "game/Effects/Streamer/streamer.h"
#include "game/objects/fxpresets.h"
#include "game/Effects/Impact/shot_impact.h"
#include "game/Effects/Gunfire/spritefx_callbacks.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/flow/mode_object.h"
#include "game/flow/mode.h"
#include "game/flow/msg_state.h"
#include "game/frontend/frontend_page.h"
#include "port.h"
#include "game/frontend/match_start.h"
#include "game/player/action.h"
#include "game/player/action_entries.h"
#include "game/sound/sound_character.h"
#include "game/sound/sound_effects.h"
#include "port/port_calltrace.h"
#include "port_ram.h"

// Carries a missile through one update, from steering to its possible end. Race types first get
// their step from a race object; then homing, motion, sounds, gravity and the ground step follow,
// and after them world contact, the attack and the ray along the step are tested. The helpers
// report through booleans, health and the life counter in soundCodeA, and the update gathers these
// at its end to keep or free the missile. animRestartPending gates motion, gravity and world
// contact, and a missile that survives leaves with it set. Some Character fields serve as counters
// here, whatever their names suggest.
GAME_BSS float character_missileStart[3];
// Holds the last attack result that was not zero; a miss leaves the old value in place.
GAME_BSS s32 character_missileHitResult;

namespace {

enum : s32 {
    // Missile types (missileType).
    MISSILE_BOUNCES = 0,
    MISSILE_FALLS_LATER = 2,      // 2 and 18: bit 0x10 aside
    MISSILE_FALLS_LATER_BIT = 0x10,
    MISSILE_TURNS_TO_ID_6 = 15,
    MISSILE_ALWAYS_KILLS = 17,
    MISSILE_RACE_AHEAD = 13,      // follows its race object forward
    MISSILE_RACE_BEHIND = 14,     // and backward
    RACE_TARGET_ID = 6,           // type 15 turns toward the character of this id

    // Homing.
    HOMING_OFF = 100,             // turnEnable at or above: no homing
    // Homing windows are in 256ths of a turn either side, so 40 is about 56 degrees and 8 about
    // 11.
    HOMING_WINDOW_LOCKED = 40,
    HOMING_WINDOW_MIN = 8,
    HOMING_TURN = 0x300,
    STILL_UPDATES_MAX = 30,
    SLOT_LINKS = 25,              // a last-victim byte at or above names no one

    // Sounds.
    SPIN_SOUND = 559,             // 559 or 560
    NEAR_SOUND = 1086,            // 1086..1089
    HUM_SOUND = 750,              // 750..752
    HUM_DELAY = 30,
    BOUNCE_SOUND_LOW = 24,        // 24, 25
    BOUNCE_SOUND_HIGH = 43,       // 43..49
    SOURCE_ANSWER_SOUND = 1339,   // 1339..1341
    BOUNCE_SPRITE = 409,
    EFFECT_OWNER_NONE = 255,
    PLAYER_WINDOW = 0x200,        // +-0x100 of the heading target
    SHOT_HIT_CHARACTER = 2,       // what character_applyShot answers for a character
    NOT_A_PLAYER = 255,           // playerNumber of a character no player plays

    // Race objects.
    NO_FOLLOWED = -1,
    OPTION_TEAM_BIT = 6,
};

enum : u32 {
    ID6_CALL_SOUND_WORD = 0xFF0100A7,
    FLAGS_A_TOUCHED_FLOOR = 0x8000,
    FLAGS_A_TOUCHED_WALL = 0x10000,
};

// Compared after a touch has halved the speed, so the missile must have come in faster than 40.
const float BOUNCE_MIN_SPEED = 20.0f;
const float RACE_GOAL_RISE = 100.0f;
const float RACE_CHASE_RANGE_SQUARED = 1000000.0f;
// Used both as the clearance kept above the ground and as the height above the missile from which
// the ground is looked up.
const float RACE_LIFT = 50.0f;

bool missile_typeIn(s32 type, std::initializer_list<s32> types) {
    for (s32 t : types)
        if (t == type) return true;
    return false;
}

// Types 2 and 18 fly level until their timer runs out.
void missile_fallTimer(Character* ch, s32 type) {
    // Clearing bit 0x10 turns 18 into 2, so one comparison covers both types.
    if ((type & ~MISSILE_FALLS_LATER_BIT) != MISSILE_FALLS_LATER) return;
    u16& timer = character_missileTimer(ch);
    // Compared before subtracting, so the unsigned timer cannot wrap. With 2 ticks an update, 5
    // goes to 3, 1 and 0. From then on gravity is set to 1 on each update, even after a hit has
    // raised it.
    if (timer > game_frameTicks) {
        timer = (u16)(timer - game_frameTicks);
    } else {
        timer = 0;
        ch->gravity = 1.0f;
    }
}

Character* missile_slotCharacter(s32 slot) {
    return slot >= 0 && slot < CHARACTER_SLOTS ? &characters[slot] : nullptr;
}

// The goal of a race missile: the character it chases or its object's
// course point raised; the object's lateral position eases toward the
// weight and its branch takes the team.
void missile_raceGoal(Character* ch, s32 type, ModeObject* o, float goal[3]) {
    float weight = 0.5f;
    s32 team = (game_optionWord >> OPTION_TEAM_BIT) & 1;
    Character* c;
    // pathDir is stored as an unsigned byte, so the cast is needed for 255 to read as -1, nobody
    // followed.
    if ((s8)ch->pathDir == NO_FOLLOWED) {
        float pickedWeight;
        s32 pickedTeam;
        c = modeObject_nearestAhead(o, type == MISSILE_RACE_AHEAD ? 1 : -1, &pickedWeight, &pickedTeam);
        const Character* source = ch->relatedSlot != 0 ? missile_slotCharacter(ch->relatedSlot - 1) : nullptr;
        // The character that launched the missile is not chased; the middle weight and the option
        // word's team then stay in force.
        if (c == source) c = nullptr;
        if (c != nullptr) weight = pickedWeight, team = pickedTeam;
    } else {
        c = missile_slotCharacter((s8)ch->pathDir);
    }
    // A quarry that is dying or guarded is dropped and the link cleared, so a new one is looked
    // for on the next update.
    if (c != nullptr && ((c->brain != nullptr && c->brain->deathState != 0) || c->guardTimer != 0)) {
        c = nullptr;
        ch->pathDir = (u8)NO_FOLLOWED;
    }
    // Only the forward type chases, and only once speedFlags has counted up to 10. The character
    // must be within 1000 in x and z; it is then remembered in pathDir, and the race object's
    // lateral position and branch are left alone.
    if (c != nullptr && ch->speedFlags > 9 && type == MISSILE_RACE_AHEAD) {
        float dx = c->posX - ch->posX, dz = c->posZ - ch->posZ;
        if (dx * dx + dz * dz <= RACE_CHASE_RANGE_SQUARED) {
            goal[0] = c->posX, goal[1] = c->posY, goal[2] = c->posZ;
            ch->pathDir = (u8)character_slotOf(c);
            return;
        }
    }
    goal[0] = o->coursePoint[0];
    goal[1] = o->coursePoint[1] + RACE_GOAL_RISE;
    goal[2] = o->coursePoint[2];
    // Closes an eighth of the gap: from 0.1 toward 0.5 the first step gives 0.15.
    o->lateral += (weight - o->lateral) / 8.0f;
    o->branch = (u8)team;
}

// Moves the missile toward its goal, at most its type's step, and keeps it
// 50 above the ground under it.
void missile_raceMove(Character* ch, s32 type, const float goal[3]) {
    float d[3] = {goal[0] - ch->posX, goal[1] - ch->posY, goal[2] - ch->posZ};
    float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // Within 1 of the goal the direction means little, so the heading is kept; the short remaining
    // step is still made.
    if (length > 1.0f) {
        float most = type == MISSILE_RACE_AHEAD ? 200.0f : 30.0f;
        // A goal 500 away is scaled by 0.4 to a step of 200 for type 13. A shorter distance is
        // covered whole.
        if (length > most)
            for (float& v : d) v *= most / length;
        ch->headingTarget = (s16)math_angleOfVector(-d[0], d[2]);
    }
    ch->posX += d[0], ch->posY += d[1], ch->posZ += d[2];
    float ground;
    if (collision_facingGroundHeight(&ground, ch->posX, ch->posZ, ch->posY + RACE_LIFT) > 0 &&
        ch->posY - ground < RACE_LIFT)
        ch->posY = ground + RACE_LIFT;
    ch->soundCodeB = 1;
    ch->animRestartPending = 1;
    // The step has been made directly on the position, so speed is cleared to keep the motion call
    // that follows from adding forward flight.
    ch->speed = 0.0f;
}

// Types 13 and 14; true when the missile ends after this update.
bool missile_followRaceObject(Character* ch, s32 type) {
    s32 m = modeObjects != nullptr ? modeObject_findByOwner(character_slotOf(ch)) : -1;
    // Without a race object of its own the missile is not moved here, but its life still runs.
    if (m >= 0 && m < modeObject_players + modeObject_extras) {
        modeObject_step(m, 0, type == MISSILE_RACE_AHEAD ? 0.2f : 0.0f);
        ch->hudMarker = 1;
        float goal[3];
        missile_raceGoal(ch, type, &modeObjects[m], goal);
        missile_raceMove(ch, type, goal);
    }
    // Its life runs down every second update.
    ch->playerWord = ch->playerWord == 0 ? 1 : 0;
    // The main update takes one off soundCodeA each time and this gives one back on alternate
    // updates, so a count of 10 lasts about 20 updates.
    if (ch->playerWord == 1) ch->soundCodeA = (u8)(ch->soundCodeA + 1);
    if (ch->speedFlags < 10) ch->speedFlags++;
    if (frontendPage != 0 || frontend_eliminationFlag != 0) {
        // The decrement at the end of the main update brings this to 0, which ends the missile
        // along with the true returned here.
        ch->soundCodeA = 1;
        return true;
    }
    return false;
}

void missile_home(Character* ch) {
    if (ch->turnEnable >= HOMING_OFF) return;
    const bool locked = ch->brain != nullptr && ch->brain->turnLock != 0;
    // While the lock holds, the window is reopened to 40 each update; once it is lost, the window
    // closes by one per update down to 8.
    if (locked) ch->homingWindow = HOMING_WINDOW_LOCKED;
    const Character* target = missile_slotCharacter(ch->homingTarget);
    if (target != nullptr) {
        float dx = target->posX - ch->posX, dz = target->posZ - ch->posZ;
        ch->scriptHeading = (s16)math_angleOfVector(-dx, dz);
        s16 difference = (s16)(ch->scriptHeading - ch->headingTarget);
        // One unsigned comparison tests both sides. With a window of 8, a difference of 5 gives
        // 13, below 16, and passes; 9 gives 17 and fails; -9 gives -1, which wraps to 255 and
        // fails.
        if ((u8)(ch->homingWindow + difference / 256) < 2 * ch->homingWindow) {
            character_turnHeadingTarget(ch, HOMING_TURN);
            // Height is steered only with a lock and while the target is more than 16 times the
            // speed away, 800 at speed 50. Closer in, velY is left alone.
            if (locked && dx * dx + dz * dz > (16.0f * ch->speed) * (16.0f * ch->speed)) {
                float want = (target->posY + ch->homeY - ch->posY) * 0.18f;
                // The wanted climb is 18% of the height difference, limited to 90. A target 1000
                // higher asks for 180, gets 90, and velY rises from 0 to 16.2.
                want = want < -90.0f ? -90.0f : want > 90.0f ? 90.0f : want;
                ch->velY += (want - ch->velY) * 0.18f;
            }
        }
    }
    if (ch->homingWindow > HOMING_WINDOW_MIN) ch->homingWindow--;
}

void missile_flightSounds(Character* ch, s32 type) {
    if (missile_typeIn(type, {2, 12, 18})) {
        // A missile at rest neither spins nor starts the sound again.
        if (ch->speed == 0.0f && ch->velY == 0.0f) return;
        // 15 degrees a tick, a full turn in 24 ticks.
        ch->pitch += (float)game_frameTicks * 15.0f;
        if (!sound_isCharacterSoundPlaying(ch))
            sound_playOnCharacter(SPIN_SOUND + (s32)(port_traced_random_bits() & 1), ch, 30000, 500, 1000);
        return;
    }
    if (!missile_typeIn(type, {3, 4, 5, 6, 9, 10, 11, 13, 15, 17})) return;
    // The nose points along the flight: with velY and speed both 20 the pitch is -45.
    ch->pitch = -std::atan2(ch->velY, ch->speed) * MATH_RAD_TO_DEG_ROUNDED;
    if (missile_typeIn(type, {3, 6, 11, 17})) {
        // The warning is played once per missile, the first time a player is found ahead; the flag
        // stops repeats.
        if (character_missileSoundPlayed(ch) == 0 && character_findPlayerAhead(ch, PLAYER_WINDOW, 15.0f) >= 0) {
            sound_playOnCharacter(NEAR_SOUND + (s32)(port_traced_random_next() & 3), ch, 30000, 2000, 2100);
            character_missileSoundPlayed(ch) = 1;
        }
    } else if (missile_typeIn(type, {4, 5, 9, 10, 13})) {
        u8& delay = character_missileSoundDelay(ch);
        // The hum waits for 30 ticks counted up in a byte, held at 30 so it cannot wrap, and is
        // then started whenever the missile is silent.
        if (delay < HUM_DELAY) {
            delay = (u8)(delay + game_frameTicks > HUM_DELAY ? HUM_DELAY : delay + game_frameTicks);
        } else if (!sound_isCharacterSoundPlaying(ch)) {
            sound_playOnCharacter(HUM_SOUND + (s32)(port_traced_random_next() % 3), ch, 30000, 500, 1000);
        }
    }
}

// A touch of the world halves the speed; a fast type-0 missile bounces off a
// wall with a sound; other types end. True when the missile ends.
bool missile_touchWorld(Character* ch, s32 type) {
    if (!ch->animRestartPending || !(ch->flagsA & (FLAGS_A_TOUCHED_FLOOR | FLAGS_A_TOUCHED_WALL))) return false;
    if (ch->speed > 0.0f) ch->speed *= 0.5f;
    if (type != MISSILE_BOUNCES) return true;
    if (ch->speed > BOUNCE_MIN_SPEED && (ch->flagsA & FLAGS_A_TOUCHED_WALL)) {
        // Nine equal chances: 0 and 1 give sounds 24 and 25, and 2 to 8 give 43 to 49.
        s32 r = (s32)(port_traced_random_next() % 9);
        s32 sound = r < 2 ? BOUNCE_SOUND_LOW + r : BOUNCE_SOUND_HIGH + r - 2;
        character_playSoundPositional(sound, ch, 30000, 0, 500, 1500, 5);
        fxutil_animSpritesAroundPlayer(character_currentSlot, 0, 20, 0, BOUNCE_SPRITE, 4, 170, EFFECT_OWNER_NONE, 0);
    }
    return false;
}

void missile_faceFrom(Character* ch, float fromX, float fromZ, float toX, float toZ) {
    // Sets the heading and its target together, so the missile turns at once instead of easing
    // round.
    ch->headingTarget = ch->heading = (s16)math_angleOfVector(-(toX - fromX), toZ - fromZ);
}

// Type 15 without an attack: pushed apart from what it touches; touching the
// character of id 6 it calls out and turns toward it, keeping its speed.
void missile_nudgeTowardId6(Character* ch) {
    character_pushApart(ch, character_slotOf(ch));
    Character* c = character_findById(RACE_TARGET_ID);
    // Tests the bump mask for the bit of that character's slot, so it has to follow the push apart
    // above.
    if (c == nullptr || !(character_bumpedThisPass >> character_slotOf(c) & 1)) return;
    action_argument = ID6_CALL_SOUND_WORD;
    action_playSoundChannelAFar();
    missile_faceFrom(ch, ch->posX, ch->posZ, c->posX, c->posZ);
}

// The attack; true on a hit.
bool missile_attack(Character* ch, s32 type) {
    // A missile without an attack can never report a hit; type 15 uses the step to push and turn
    // instead.
    if (ch->attack == 0) {
        if (type == MISSILE_TURNS_TO_ID_6) missile_nudgeTowardId6(ch);
        return false;
    }
    s32 result = character_performAttack(ch, character_currentSlot);
    if (result == 0) return false;
    character_missileHitResult = result;
    ch->soundCodeB = 1;
    ch->speed *= 0.3f;
    if (type == MISSILE_TURNS_TO_ID_6) {
        // Nobody with the id: the missile keeps its heading.
        if (const Character* c = character_findById(RACE_TARGET_ID)) {
            missile_faceFrom(ch, ch->posX, ch->posZ, c->posX, c->posZ);
            ch->velY *= 0.4f;
        }
    } else {
        // The low seven bits name the victim, and values from 25 up name nobody, in which case the
        // heading stays as it is.
        const Character* struck = missile_slotCharacter(ch->lastVictim & 0x7F);
        if (struck != nullptr && (ch->lastVictim & 0x7F) < SLOT_LINKS)
            missile_faceFrom(ch, struck->posX, struck->posZ, ch->prevX, ch->prevZ);
        // The missile is thrown up from its victim, back the way it came, and the stronger gravity
        // soon pulls it down.
        ch->velY = 35.0f;
        ch->gravity = 6.0f;
    }
    // Zero health makes the main update end the missile. Other types in single player fly on after
    // a hit until something else ends them.
    if (type == MISSILE_ALWAYS_KILLS || game_multiplayer) ch->health = 0;
    return true;
}

// The ray along the last step; true when it hit a character.
bool missile_ray(Character* ch, s32 type) {
    // The ray needs the hit record kept in the brain, so a missile without one is tested by its
    // attack alone.
    if ((ch->flagsB & CHARACTER_FLAGS_B_FLYING) || ch->brain == nullptr) return false;
    RayHit* hit = (RayHit*)ch->brain->shotHit;
    // Testing the whole step finds a character that a fast missile would pass between two updates.
    float d[3] = {ch->posX - ch->prevX, ch->posY - ch->prevY, ch->posZ - ch->prevZ};
    float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (length == 0.0f) return false;  // no step: nothing to cross
    character_raycast(ch, hit, 0, 0, ch->prevX, ch->prevY, ch->prevZ, d[0] / length, d[1] / length,
                      d[2] / length, length, 0, RAY_NO_FILTER, 0, 1u << character_slotOf(ch));
    // The shot is applied whatever the ray met, but only a character hit ends the missile.
    if (character_applyShot(ch, hit, type) != SHOT_HIT_CHARACTER) return false;
    Character* source = ch->relatedSlot != 0 ? missile_slotCharacter(ch->relatedSlot - 1) : nullptr;
    // The launcher answers with one of three sounds, and only if a player plays it.
    if (source != nullptr && source->playerNumber != NOT_A_PLAYER)
        character_playSound(SOURCE_ANSWER_SOUND + (s32)(port_traced_random_next() % 3), source);
    return true;
}

void missile_end(Character* ch, s32 type, bool attackHit) {
    if (type == MISSILE_RACE_AHEAD) {
        float at[3] = {ch->posX, ch->posY, ch->posZ};
        float flight[3] = {ch->posX - ch->prevX, ch->posY - ch->prevY, ch->posZ - ch->prevZ};
        // A hit spawns the emitters at the spot; otherwise they are given the last step as
        // direction, and a missile that did not move gets none.
        if (attackHit)
            fx_spawnEmitterPair(at, EFFECT_OWNER_NONE, 1);
        else if (flight[0] != 0.0f || flight[1] != 0.0f || flight[2] != 0.0f)
            fx_spawnEmitterPairAt(nullptr, at, flight, EFFECT_OWNER_NONE, 1);
    } else if (type == MISSILE_RACE_BEHIND) {
        modeObject_releaseOwner(character_slotOf(ch));
    }
    // Last, because the effects above and the release by slot still read the character.
    character_free(ch, CHARACTER_FREE_KILLED);
}

}  // namespace

void character_updateClassMissile(Character* ch) {
    const s32 type = character_missileType(ch);
    bool ended = false;
    missile_fallTimer(ch, type);
    // Comes before homing and motion, since the race step sets the heading target, speed and
    // motion gate they use.
    if (type == MISSILE_RACE_AHEAD || type == MISSILE_RACE_BEHIND) ended = missile_followRaceObject(ch, type);
    missile_home(ch);
    if (ch->animRestartPending) character_integrateMotion(ch);
    missile_flightSounds(ch, type);

    ch->reactionTimer = 1;
    if (ch->animRestartPending) character_applyGravity(ch);
    // Kept after motion but before the ground step, which may change the position.
    character_missileStart[0] = ch->posX, character_missileStart[1] = ch->posY, character_missileStart[2] = ch->posZ;
    character_updateGround(ch, ch->prevY);
    character_setGroundHeight(ch, ch->floorY);

    if (missile_touchWorld(ch, type)) ended = true;
    // The attack and the ray are still run when the missile has already ended, so one that strikes
    // a wall can hurt somebody in the same update.
    const bool attackHit = missile_attack(ch, type);
    if (missile_ray(ch, type)) ended = true;

    character_setHeadingDegrees(ch);
    if (ch->heightAboveGround == 0.0f && !(ch->flagsB & CHARACTER_FLAGS_B_FLYING)) {
        // Counts updates spent on the ground and is not reset here on leaving it; the 31st ends
        // the missile.
        ch->classCounter = (u8)(ch->classCounter + 1);
        if (ch->scriptId != 0) ch->posY = ch->prevY;
    }
    // The life counter: a missile that comes in with 1 ends in this update, while 0 would wrap to
    // 255.
    ch->soundCodeA = (u8)(ch->soundCodeA - 1);
    if (!ended && ch->classCounter <= STILL_UPDATES_MAX && ch->soundCodeA != 0 && ch->health != 0) {
        ch->animRestartPending = 1;
        return;
    }
    missile_end(ch, type, attackHit);
}
