// The player character's action choice, take-offs and landings, special
// moves and the locomotion animation of the movement states. All of them run
// inside the player class handler for the current Character; buttons are the
// 16-bit words of the controller (A 0x8000, B 0x4000, Z 0x2000, L 0x20, R 0x10).
#include "game/Effects/Blood/blood.h"
#include "game/characters/character_player_actions.h"

#include <initializer_list>

#include "game/characters/animation.h"
#include "game/characters/character_actions.h"
#include "game/characters/character_class_player.h"
#include "game/characters/character_find.h"
#include "game/characters/character_motion.h"
#include "game/characters/character_services.h"
#include "game/characters/character_spawn.h"
#include "game/characters/character_sounds.h"
#include "game/characters/character_update.h"
#include "game/Effects/ClassHooks/classhooks.h"
#include "game/characters/character_death.h"
#include "game/characters/character_slots.h"
#include "game/objects/moneyfx.h"
#include "game/characters/hit.h"
#include "game/characters/character_face.h"
#include "game/characters/character_look.h"
#include "game/characters/character_fade.h"
#include "game/characters/character_route.h"
#include "game/characters/character_status.h"
#include "game/characters/character_reflections.h"
#include "game/characters/shadow.h"
#include "game/core/math_trig.h"
#include "game/Effects/fxsprite.h"
#include "game/objects/rope.h"
#include "game/objects/weapons/explosion.h"
#include "game/Effects/Streamer/streamer.h"
#include "game/objects/fxpresets.h"
#include "game/Effects/Impact/shot_impact.h"
#include "game/Effects/Gunfire/spritefx_callbacks.h"
#include "game/flow/cutscene.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/flow/msg_state.h"
#include "port.h"
#include "game/frontend/setup.h"
#include "game/frontend/match_stats.h"
#include "game/frontend/msgbox.h"
#include "game/particles/pad_state.h"
#include "game/player/action.h"
#include "game/sound/sound_character.h"
#include "port/port_calltrace.h"

namespace {

// Decides what a player character does in one pass: jumps, dives, glides, landings, B moves and
// the movement animation. character_playerJump runs its steps in a fixed order and a step can end
// the routine, so the order sets the priority. The steps share a JumpState; what must last between
// passes stays in the character and its brain. There jumpStage leads a jump into the glide,
// lastGroundY is the height a fall is measured from, and speedFlags marks a jump that releasing A
// cuts short. character_playerLand handles the contact with the floor, and
// character_pickLocomotionAnim picks the animation for moving or standing.
constexpr u8 SOUND_CODE_HOLD = 255;
// carrying holds this base plus the slot of the carried character: 107 means slot 7.
constexpr u8 CARRY_SLOT_BASE = 100;
constexpr float NO_SURFACE = -9000.0f;
constexpr s32 SET_SPECIAL_MOVE = 23;
constexpr u16 OPTION_JUMP_ANIM_A = 1u << 10, OPTION_JUMP_ANIM_B = 1u << 11;

// Animations named by what they show.
enum : s32 {
    ANIM_STAND_JUMP = 50,
    ANIM_B_MOVE = 51,
    ANIM_LANDING = 54,
    ANIM_RUN_JUMP = 55,
    ANIM_FALL = 56,
    ANIM_DIVE = 59,
    ANIM_DIVE_END = 60,
    ANIM_JUMP_OFF = 64,
    ANIM_ALT_JUMP = 67,
    ANIM_SURFACE_STROKE = 34,
    ANIM_DEEP_STROKE = 206,
    ANIM_FLOAT_NEAR = 204,
    ANIM_FLOAT_DEEP = 209,
    ANIM_CARRY_FLOAT = 203,
    ANIM_WATER_EDGE = 610,
    ANIM_GLIDE = 233,
    ANIM_CLIMB_UP = 234,
    ANIM_SLIDE_JUMP = 235,
    ANIM_IDLE_JUMP = 633,
    ANIM_STATE33_JUMP = 414,
};

bool isAnyOf(s32 v, std::initializer_list<s32> list) {
    for (s32 x : list)
        if (v == x) return true;
    return false;
}

void play(Character* ch, s32 anim, float speed, float blend) {
    character_playAnimation(ch, anim, 0, speed, blend, 0.0f, 0.0f);
}

// A stored 0 gives slot -1 and therefore no owner.
Character* ownerOf(const Character* ch) {
    const s32 slot = ch->ownerSlotPlus1 - 1;
    return slot >= 0 && slot < CHARACTER_SLOTS ? &characters[slot] : nullptr;
}

bool isComputerPlayer(const Character* ch) { return ch->brain != nullptr && ch->brain->aimMode != 0; }

// ---- Action choice ----

s32 actionOfRide(const Character* ch) {
    const Character* owner = ownerOf(ch);
    // Without an owner the kind is -1, which ends in the default action 14.
    const s32 kind = owner != nullptr ? owner->kind : -1;
    if (kind == 12) return 8;
    if (kind == 35 || kind == 138) return 27;
    if (kind == 40) return 0;
    return 14;
}

// ---- Take-offs ----

struct JumpState {
    Character* ch;
    CharacterBrain* brain;
    const PadInput* pad;
    // Copies of the button words, so that a button can be masked for the later steps without
    // changing the pad.
    u16 held;
    u16 pressed;
    // The height that the take-off and dive tests use. character_playerJump shifts it away from
    // heightAboveGround in several states.
    float height;
    s32 anim;
};

// Step 3: in liquid. Returns true when the routine ends here.
bool jumpInLiquid(JumpState& j) {
    Character* ch = j.ch;
    CharacterBrain* brain = j.brain;
    if (ch->liquidState == 0 || brain->animRequestBlock != 0 || ch->animId == ANIM_WATER_EDGE) return false;
    s32 anim = -1;
    bool jumpedOut = false;
    // The jump out of the liquid works no deeper than 90 units below the surface. On map 41 it is
    // barred while altMoveTime runs.
    if (ch->liquidState == 1 && (j.pressed & PAD_BUTTON_A) && !(game_currentMap == 41 && brain->altMoveTime > 0) &&
        ch->posY > ch->liquidSurfaceY - 90.0f) {
        character_resetMovement(ch);
        // A stage of 0 keeps a second press of A from opening the glide later.
        brain->jumpStage = (brain->specialAction == 7 || brain->specialAction == 8) ? 0 : 1;
        ch->heading = ch->scriptHeading = ch->headingTarget = brain->jumpHeading;
        // True when heading is between a quarter and three quarters of a turn from the offset. A
        // difference of 0x8000 gives 0x4000 and stops the character, while 0x2000 turns negative
        // and keeps its speed. An offset of 0 skips the test.
        if (brain->jumpHeadingOffset != 0 && (s16)(ch->heading - brain->jumpHeadingOffset - 0x4000) >= 0) {
            ch->soundCodeB = SOUND_CODE_HOLD;
            ch->speed = 0.0f;
        }
        ch->slowTimer = 12;
        ch->velY = 46.0f;
        ch->speedFlags = 2;
        ch->gravity = 3.3f;
        ch->soundCodeA = 0;
        anim = ANIM_STAND_JUMP;
        jumpedOut = true;
    }
    bool stroke = false;
    if (!jumpedOut && ch->liquidState == 1) {
        ch->strokeSpeed = 0.0f;
        const bool bNoR = (j.held & PAD_BUTTON_B) && !(j.held & PAD_BUTTON_R);
        if ((j.pressed & PAD_BUTTON_B) && !(j.held & PAD_BUTTON_R) && brain->strokeBoost <= 104)
            brain->strokeBoost = 15;
        // A flat swimmer strokes according to its speed. Others stroke while the boost, read as a
        // signed byte, is above 0, or while B is held without R.
        stroke = brain->swimFlat ? ch->speed > 2.0f : ((s8)brain->strokeBoost > 0 || bNoR);
        if (stroke) {
            ch->soundCodeA = 0;
            // The depth picks both the animation and the push: 15 within 60 units of the surface,
            // 23 below that.
            const bool nearSurface = ch->posY > ch->liquidSurfaceY - 60.0f;
            anim = nearSurface ? ANIM_SURFACE_STROKE : ANIM_DEEP_STROKE;
            ch->strokeSpeed = nearSurface ? 15.0f : 23.0f;
        }
    }
    if (!jumpedOut && !stroke) {
        // Without a stroke the push fades by 0.2 a pass, so 15 takes about 75 passes to reach 0.
        ch->strokeSpeed = ch->strokeSpeed > 0.2f ? ch->strokeSpeed - 0.2f : 0.0f;
        anim = ch->posY > ch->liquidSurfaceY - 70.0f ? ANIM_FLOAT_NEAR : ANIM_FLOAT_DEEP;
    }
    // Carrying changes the animation alone; the stroke speed set above stays.
    if (ch->carrying != 0) anim = ANIM_CARRY_FLOAT;
    // character_playerJump ends after this step and does not reach its own action choice, so a
    // running request or state is served from here, as a forced call.
    if (brain->animRequest != 0 || (brain->state != 0 && brain->state != 39))
        character_selectAction(ch, j.held, j.pressed, 1, j.height);
    play(ch, anim, 1.0f, 4.0f);
    return true;
}

// Step 4: hanging from a ledge prop. Returns true when the routine ends here.
bool jumpFromLedge(JumpState& j) {
    Character* ch = j.ch;
    CharacterBrain* brain = j.brain;
    if (ch->propContact != 1) return false;
    // A character whose aimMode is set lets go without a press. The 2 ends the hanging state that
    // this step tests for.
    if ((j.pressed & PAD_BUTTON_A) || isComputerPlayer(ch)) {
        ch->propContact = 2;
        play(ch, ANIM_JUMP_OFF, 1.0f, 4.0f);
        return true;
    }
    // The lock bars the two stick moves below, but not the jump above.
    if (brain->hangLock) return false;
    // Stick values from -49 to 50 do nothing here: the character stays on the ledge and the later
    // steps still run.
    if (j.pad->stickY >= 51) {
        brain->climbTimer = 12;
        ch->propContact = 0;
        ch->speedFlags = 1;
        ch->velY = 48.0f;
        ch->gravity = 5.0f;
        ch->soundCodeB = 16;
        play(ch, ANIM_CLIMB_UP, 1.0f, 4.0f);
        return true;
    }
    if (j.pad->stickY <= -50) {
        ch->propContact = 0;
        ch->gravity = 3.5f;
        play(ch, ANIM_FALL, 1.0f, 4.0f);
        return true;
    }
    return false;
}

// A true result guarantees an owner, and takeOff relies on that when it reads the owner's kind
// without a null test.
bool leavesMount(const Character* ch) {
    const Character* owner = ownerOf(ch);
    if (owner == nullptr) return false;
    return owner->kind == 35 || owner->kind == 138 || (owner->kind == 40 && game_currentMap != 35);
}

// The ordinary jump from the ground.
void groundJump(JumpState& j) {
    Character* ch = j.ch;
    CharacterBrain* brain = j.brain;
    const bool slippery = character_floorSound != 0;
    if (ch->soundCodeB != 0) ch->soundCodeB = 0;
    ch->heading = ch->headingTarget = brain->jumpHeading;
    // Stage 1 is a standing jump and stage 2 a running one. Either lets a second press in the air
    // start the glide.
    if (ch->speed < 9.0f) {
        brain->jumpStage = 1;
        j.anim = ANIM_STAND_JUMP;
    } else {
        brain->jumpStage = 2;
        j.anim = brain->state == 33 ? ANIM_STATE33_JUMP : ANIM_RUN_JUMP;
    }
    // With these special actions the stage goes back to 0, so no glide can follow the jump.
    if (brain->specialAction == 7 || brain->specialAction == 8) brain->jumpStage = 0;
    ch->velY = 59.0f;
    if (brain->moveState == 1) ch->velY = 40.0f;
    if (brain->moveState == 2) {
        ch->velY = 80.0f;
        u32 word = 2018;
        if (character_resolveSoundId(ch, &word, 0) != 0) character_playSound((s32)word, ch);
    }
    ch->gravity = 4.0f;
    // The surface scales the speed chosen above: an ordinary 59 becomes 41.3 on kind 12 and 32.45
    // on kind 19.
    const u32 surface = ch->groundSurface & SURFACE_KIND_MASK;
    if (surface == 12) ch->velY *= 0.7f;
    if (surface == 19) {
        ch->velY *= 0.55f;
        j.anim = ANIM_STAND_JUMP;
    }
    // The low three bits hold 2 in both cases, the mark of a jump that character_playerJump cuts
    // short when A is released. 130 adds bit 7 on a slippery floor.
    ch->speedFlags = slippery ? 130 : 2;
}

// Step 6: the take-off itself. Returns true when the routine goes on at step 7
// (the alternative movement's jump), false when it ends.
bool takeOff(JumpState& j, bool fromMount) {
    Character* ch = j.ch;
    CharacterBrain* brain = j.brain;
    ch->flyFlags &= (u8)~1;
    // A character leaving a mount in fade mode 0 or 1 becomes fully opaque at once.
    if (fromMount && ch->fadeMode < 2) {
        ch->fadeMode = 0;
        ch->alpha = ch->fadeTarget = 255;
    }
    // Set for the hop and the ground jump. These clear soundCodeA and lift the stored height
    // further down.
    bool ordinary = false;
    j.anim = -1;
    // The first condition that holds wins: idle mode, alternative movement, hop, slide with Z,
    // then the ground jump.
    if (brain->idleMode) {
        ch->animRequestCooldown = 10;
        ch->animId = 0;
        ch->soundCodeA = ch->soundCodeB = SOUND_CODE_HOLD;
        j.anim = ANIM_IDLE_JUMP;
    } else if (brain->altMoveTime != 0) {
        ch->soundCodeA = ch->soundCodeB = SOUND_CODE_HOLD;
        play(ch, ANIM_ALT_JUMP, 1.0f, 4.0f);
        // Leaves before the common reset below, and the routine goes on to the action choice.
        return true;
    } else if (brain->hopJump) {
        ch->soundCodeB = SOUND_CODE_HOLD;
        ch->speedFlags = 1;
        ch->velY = 47.0f;
        ch->gravity = 6.0f;
        j.anim = ANIM_STAND_JUMP;
        ordinary = true;
    } else if ((j.held & PAD_BUTTON_Z) && brain->specialAction != 7 && brain->specialAction != 8) {
        ch->soundCodeB = 23;
        ch->soundCodeA = 100;
        ch->speedFlags = 1;
        // On a floor with a sound kind the slide jump gets gravity 3.8 and 1.4 times its present
        // vertical speed.
        if (character_floorSound != 0) {
            ch->speedFlags = 129;
            ch->gravity = 3.8f;
            ch->velY *= 1.4f;
        }
        j.anim = ANIM_SLIDE_JUMP;
    } else {
        groundJump(j);
        ordinary = true;
    }
    // Runs after the choice above and overrides its speed, velY and stage. The owner gets a new
    // script and the link to it is cut.
    if (fromMount) {
        Character* owner = ownerOf(ch);
        ch->speed = 20.0f;
        const s32 ownerSlot = ch->ownerSlotPlus1 - 1;
        if (owner->kind == 40) {
            character_setScriptOfSlot(ownerSlot, 14);
        } else if (owner->kind == 138) {
            character_setScriptOfSlot(ownerSlot, 5);
            ch->speed = 30.0f;
            if (game_multiplayer) ch->heading = (s16)(ch->posZ > 0.0f ? 0xB000 : 0x3000);
        } else if (owner->kind == 35) {
            character_setScriptOfSlot(ownerSlot, 14);
            ch->speed = 27.0f;
        }
        brain->moveTargetMode = 0;
        ch->ownerSlotPlus1 = 0;
        // 4608 is about 25 degrees of the 65536 in a full turn.
        ch->headingTarget = (s16)(ch->heading + 4608);
        ch->velY = 30.0f;
        ch->guardTimer = 20;
        ch->soundCodeB = SOUND_CODE_HOLD;
        brain->jumpStage = 0;
    }
    brain->jumpGrace = 0;
    if (brain->moveState != 0) ch->jumpByte = 5;
    // Writing a height of 80 makes the character count as airborne before the ground is measured
    // again.
    if (ordinary) {
        ch->soundCodeA = 0;
        ch->heightAboveGround = 80.0f;
    }
    if (brain->moveState != 2 && j.anim >= 0) play(ch, j.anim, 1.0f, 4.0f);
    ch->slideState = 0;
    // Keeps bits 0, 1, 4 and 6. The cleared bits 2, 3, 5 and 7 are ones that landingAnimation
    // tests, so the last jump does not affect the next landing.
    ch->flyFlags &= 0x53;
    ch->pitch = 0.0f;
    return false;
}

// Step 8: jumping off an edge or a rope.
bool jumpOffEdge(JumpState& j) {
    Character* ch = j.ch;
    CharacterBrain* brain = j.brain;
    // Needs a fresh press of A and either the edge mark (animRequestBlock) or the rope mark
    // (noShadow).
    if (!(brain->animRequestBlock || brain->noShadow) || ch->animRequestCooldown != 0 || !(j.pressed & PAD_BUTTON_A))
        return false;
    const bool onRope = brain->noShadow != 0;
    ch->heading = ch->headingTarget = brain->jumpHeading;
    brain->jumpStage = 1;
    ch->soundCodeA = ch->soundCodeB = 0;
    // The mask clears bit 3 first, so adding 8 simply sets it. With that bit landingAnimation
    // plays no ordinary landing.
    ch->flyFlags = (u8)((ch->flyFlags & 0xD6) + 8);
    ch->turnEnable = 10;
    if (ch->liquidState == 0) {
        ch->velY = 40.0f;
        ch->gravity = 3.2f;
    }
    // With little movement the jump goes the other way: 0x8000 is half a turn.
    if (ch->moveSpeedFactor < 4.0f) ch->heading = (s16)(ch->heading + 0x8000);
    // A factor of 0 gives speed 15, and a factor of 20 gives 27.
    ch->speed = ch->moveSpeedFactor * 0.6f + 15.0f;
    brain->animRequestBlock = 0;
    brain->edgeFlip = 0;
    if (onRope) rope_releaseCharacter(ch);
    brain->climbTimer = 0;
    play(ch, ANIM_RUN_JUMP, 1.0f, 4.0f);
    return true;
}

// Step 9: the dive from a height into the water below.
bool startDive(JumpState& j) {
    Character* ch = j.ch;
    CharacterBrain* brain = j.brain;
    if (!(j.pressed & PAD_BUTTON_A) || brain->moveState != 0 || ch->animId == ANIM_DIVE || ch->animId == ANIM_DIVE_END)
        return false;
    if (ch->propContact || ch->carrying || brain->animRequestBlock || brain->noShadow || brain->jumpStage != 0)
        return false;
    // Needs more than 55 units of height, a known liquid surface, and more than 100 units of
    // liquid over the floor.
    if (j.height <= 55.0f || ch->liquidSurfaceY <= NO_SURFACE || ch->liquidSurfaceY - ch->floorY <= 100.0f)
        return false;
    ch->speedFlags = 1;
    // The fall is measured from the start of the dive, not from the last floor.
    ch->lastGroundY = ch->posY;
    ch->soundCodeB = 120;
    ch->gravity = 6.0f;
    play(ch, ANIM_DIVE, 1.0f, 4.0f);
    return true;
}

// Step 10: the glide of a second press in the air.
void glide(JumpState& j, u8 stageAtStart) {
    Character* ch = j.ch;
    CharacterBrain* brain = j.brain;
    // stageAtStart is the stage on entry to character_playerJump. If it was 0 nothing here runs,
    // whatever the steps in between have set.
    if (game_multiplayer || stageAtStart == 0 || ch->liquidState != 0 || ch->kind == 150 || brain->moveState != 0)
        return;
    if (ch->carrying > CARRY_SLOT_BASE) return;
    // From 3 on jumpStage is also the glide's clock and grows by the frame's ticks. Below 13 the
    // character rises at 8, below 19 the glide goes on without A, and at 62 it ends. At 1 tick a
    // pass that is at most 59 passes.
    if (brain->jumpStage >= 3) {
        brain->jumpStage = (u8)(brain->jumpStage + (u8)game_frameTicks);
        if (brain->jumpStage < 13) ch->velY = 8.0f;
        if (brain->jumpStage < 17) ch->animSpeed += 0.25f;
        else ch->animSpeed += (0.6f - ch->animSpeed) * 0.1f;
        brain->walkVariantMark = 6;
        if (((j.held & PAD_BUTTON_A) || brain->jumpStage < 19) && brain->jumpStage < 62) {
            ch->turnEnable = 1;
            ch->soundCodeA = 1;
            ch->speedPercent = 75;
            // Caps the fall at 8 while gliding.
            if (ch->velY < -8.0f) ch->velY = -8.0f;
            play(ch, ANIM_GLIDE, 1.0f, 4.0f);
        } else {
            ch->soundCodeB = SOUND_CODE_HOLD;
            // 85 sets bits 0, 2, 4 and 6. With bits 4 and 6 landingAnimation sets soundCodeA to 8
            // and leaves the speed alone.
            ch->flyFlags = 85;
            // With the stage at 0 the glide cannot be opened again before another jump sets it.
            brain->jumpStage = 0;
            ch->gravity = 4.5f;
            play(character_current, ANIM_FALL, 1.0f, 4.0f);
        }
        return;
    }
    // A second press turns stage 1 or 2 into 3. Taking the present height as lastGroundY wipes out
    // the fall so far.
    if ((brain->jumpStage == 1 || brain->jumpStage == 2) && (j.pressed & PAD_BUTTON_A) &&
        ch->heightAboveGround > 1.0f) {
        ch->speed *= 0.3f;
        brain->jumpStage = 3;
        ch->gravity = 1.0f;
        ch->velY = 0.0f;
        ch->lastGroundY = ch->posY;
        ch->speedFlags = 1;
        // Sound and effect come once, not again while the glide animation is already playing.
        if (ch->animId != ANIM_GLIDE) {
            sound_stopCharacterSound(ch);
            sound_playOnCharacter(1566, ch, 0x7FFF, 500, 200);
            fx_spawnOnCharacter(ch, 255, 1);
        }
        play(ch, ANIM_GLIDE, 1.0f, 4.0f);
    }
}

// ---- Landing ----

void landAtWaterSurface(Character* ch, float d) {
    CharacterBrain* brain = ch->brain;
    // d is the height over the floor. When it is negative, posY - d equals the floor height; posY
    // itself is not raised here.
    if (d < 0.0f) {
        ch->heightAboveGround = 0.0f;
        ch->lastGroundY = ch->posY - d;
    } else {
        ch->heightAboveGround = d;
    }
    const float s = ch->posY - (ch->liquidSurfaceY - 34.0f);
    if (s >= 70.0f || ch->velY >= 18.0f) return;
    // The value 2 makes character_playerJump take the height as 0, so a jump can start from the
    // surface. Faster falls do not set it.
    if (ch->velY > -25.0f) brain->noGroundTilt = 2;
    // Below the line the entry is damped: a fall at -30 becomes -25.5 with the speed cut to 40
    // percent, and one at -20 becomes -17. The negative gravity then lifts the character.
    if (s < 0.0f) {
        if (ch->velY < -12.0f) {
            ch->speedFlags = 0;
            if (ch->velY < -25.0f) {
                ch->velY = -25.5f;
                ch->speed *= 0.4f;
            } else {
                ch->velY *= 0.85f;
            }
        }
        ch->gravity = -1.9f;
    } else {
        if (ch->velY > 10.0f && ch->velY < 25.0f) ch->velY = 10.0f;
        ch->gravity = 2.2f;
    }
}

// A hard landing: returns true when the Character is killed by it.
bool hardLanding(Character* ch, float floorY, float fall) {
    CharacterBrain* brain = ch->brain;
    const float limit = game_currentMap == 67 ? FALL_LETHAL_MAP67 : FALL_LETHAL;
    // A fall is lethal only with a lastGroundY below FALL_UNSET_GROUND, which keeps an unset
    // height from counting as a huge fall.
    const bool lethal = fall > limit && ch->lastGroundY < FALL_UNSET_GROUND;
    const bool state33 = brain->state == 33;
    const u32 surface = ch->groundSurface & SURFACE_KIND_MASK;
    const u32 floorKind = ch->groundSurface >> 12 & 0xF;
    brain->animRequestBlock = 0;
    brain->landingKind = 2;
    bool kill = false;
    bool quick = false;  // the short input lock of the state-33 landings
    auto hurt = [ch]() {
        if (ch->health > 0) ch->health--;
    };
    // The order is the rule: map 41 and the soft surfaces cost no health, kind 117 loses at most
    // one, and for others a lethal fall sets health to 0. On surface 14 that happens without the
    // kill call below.
    if (game_currentMap == 41) {
        play(ch, 48, 1.3f, 4.0f);
    } else if (surface == 19 || floorKind == 2) {
        sound_playOnCharacter(440, ch, 28000, 500, 2500);
        play(ch, 200, 1.0f, 4.0f);
    } else if (ch->kind == 117) {
        if (lethal) hurt();
        if (state33) play(ch, 413, 1.0f, 4.0f), quick = true;
        else if (lethal && brain->state == 37) play(ch, 426, 1.3f, 4.0f);
        else play(ch, lethal ? 39 : 9, 1.3f, 4.0f);
    } else if (lethal) {
        ch->health = 0;
        if (surface != 14) {
            kill = true;
        } else if (state33) {
            play(ch, 413, 1.0f, 4.0f);
            quick = true;
        } else {
            play(ch, 48, 1.3f, 4.0f);
        }
    } else if (state33) {
        play(ch, 413, 1.0f, 4.0f);
        quick = true;
    } else {
        // A hard landing that is not lethal costs one health, and the animation then depends on
        // what is left.
        hurt();
        play(ch, ch->health == 0 ? 48 : (brain->state == 37 ? 426 : 39), 1.3f, 4.0f);
    }
    ch->reactionTimer = 0;
    ch->soundCodeA = 255;
    ch->soundCodeB = 254;
    ch->inputLockTimer = quick ? 10 : 30;
    ch->flyFlags &= (u8)~0x74;
    // Moving lastGroundY to the floor keeps the same fall from being counted again in the next
    // pass.
    ch->posY = ch->lastGroundY = floorY;
    ch->heightAboveGround = 0.0f;
    ch->velY = -4.0f;
    ch->headingTarget = ch->heading;
    ch->jumpByte = 0;
    if (kill) {
        blood_bleedFromCharacter(ch, 255, 0);
        character_kill(ch, 8);
    } else {
        fxutil_animSpritesAroundPlayer(character_currentSlot, 31, 0, 0, 409, 4, 170, 255, 0);
    }
    return kill;
}

// Works through the flyFlags bits from the strongest case down, sets the codes and speed for the
// landing and decides whether an animation is due. A dive overrides that decision afterwards.
void landingAnimation(Character* ch, float heightBefore) {
    CharacterBrain* brain = ch->brain;
    // Drops of less than 1 unit, as on uneven ground, get no landing.
    if (heightBefore < 1.0f || brain->animRequest == ANIM_REQUEST_HELD || brain->moveState != 0) return;
    bool animate = true;
    if (ch->flyFlags & 0x10) {
        ch->soundCodeA = 8;
        if (!(ch->flyFlags & 0x40)) {
            ch->speed = 0.0f;
            ch->soundCodeA = 13;
            ch->soundCodeB = 5;
        }
    } else if (ch->flyFlags & 0x08) {
        animate = false;
    } else if (ch->flyFlags & 0x04) {
        ch->soundCodeA = 20;
        ch->speed *= 0.7f;
    } else if (ch->moveSpeedFactor == 0.0f && ch->rememberedTarget == 0) {
        ch->speed = 0.0f;
        ch->soundCodeA = 16;
    } else {
        animate = false;
    }
    s32 anim = brain->state == 33 ? 413 : (brain->state == 37 ? 216 : ANIM_LANDING);
    // A dive that ends on the floor plays a sound and an animation chosen by the surface, whatever
    // the flags said above.
    if (ch->animId == ANIM_DIVE || ch->animId == ANIM_DIVE_END) {
        const u32 surface = ch->groundSurface & SURFACE_KIND_MASK;
        ch->soundCodeA = 255;
        if (isAnyOf((s32)surface, {10, 11, 12, 15, 19})) {
            sound_playOnCharacter(440, ch, 28000, 500, 2500);
            anim = 200;
        } else {
            sound_playOnCharacter(167, ch, 28000, 500, 2500);
            anim = isAnyOf((s32)surface, {1, 2, 7, 17}) ? 200 : 39;
        }
        ch->soundCodeB = 254;
        animate = true;
    }
    // Bit 5 suppresses even the landing of a dive.
    if (!animate || (ch->flyFlags & 0x20)) return;
    play(ch, anim, 1.0f, 2.0f);
    if (!(ch->flyFlags & 0x80)) ch->flyFlags = 1;
}

void finishLanding(Character* ch, float floorY) {
    ch->posY = floorY;
    // A floor with a sound kind keeps the push and limits the speed to 20. Elsewhere the push
    // ends, unless the character is sliding.
    if (character_floorSound != 0) {
        if (ch->speed > 20.0f) ch->speed = 20.0f;
    } else if (ch->slideState == 0) {
        ch->pushX = ch->pushZ = 0.0f;
    }
    // During a reaction the character bounces at half speed: -30 becomes 15, -70 is held at 28,
    // and a fall slower than 10 stops.
    if (ch->reactionTimer != 0) {
        if (ch->velY < 0.0f) {
            if (ch->flagsA & 0x80) ch->velY = -20.0f;
            else if (ch->velY > -10.0f) ch->velY = 0.0f;
            else ch->velY = -0.5f * ch->velY > 28.0f ? 28.0f : -0.5f * ch->velY;
        }
        if (ch->reactionBrake) ch->speed *= 0.6f;
    } else {
        // A small downward speed, not 0, so the character stays pressed to the floor.
        ch->velY = -4.0f;
    }
    ch->speedFlags = 0;
    // Counts landed passes and stops at 250. character_playerLand reads 0 as the first contact
    // after a drop.
    if (ch->classCounter < 250) ch->classCounter++;
}

// ---- Special moves ----

void specialMoveOnKind108(Character* ch, u16 pressed) {
    Character* rig = character_findByKind(108);
    if (rig == nullptr) return;  // no such character on the level: nothing to follow
    ch->speedFlags = 1;
    // specialState steps from 0 to 100 on the first pass and to 122 when A is pressed. Until then
    // ch keeps the height of the other character's joint 5, plus 20.
    if (rig->specialState == 0) {
        ch->lastGroundY = ch->posY;
        rig->specialState = 100;
        play(ch, ANIM_FALL, 1.0f, 4.0f);
    }
    if ((rig->specialState == 0 || rig->specialState >= 100) && rig->joints != nullptr) {
        // The joint matrices are fixed point: the integer halves of the
        // translation row; y is element 13, the low half of word 6.
        const u32* words = (const u32*)((const u8*)rig->joints + 5 * 64);
        ch->posY = (float)(s16)(words[6] & 0xFFFF) + 20.0f;
    }
    if ((pressed & PAD_BUTTON_A) && rig->specialState == 100) {
        rig->specialState = 122;
        rig->leashRadius = 122;
        character_playSound(910, ch);
        play(ch, 22, 1.0f, 4.0f);
    }
}

// The B move of the ground (the jump rule of the special moves): the
// animation to play, -1 none.
s32 bMove(Character* ch, u16 pressed, float height, float* speed) {
    CharacterBrain* brain = ch->brain;
    // Each refusal returns -1 and leaves *speed alone, so the caller's value of 1 stands.
    if (brain->jumpBlock != 0 || !(pressed & PAD_BUTTON_B)) return -1;
    if ((brain->moveState & 0xF) == 1 || height > 0.0f || ch->soundCodeB == SOUND_CODE_HOLD) return -1;
    if (ch->carrying != 0) {
        if (ch->flagsC & 0x20) return -1;
        ch->soundCodeA = ch->soundCodeB = SOUND_CODE_HOLD;
        if (game_currentMap == 48) return 653;
        *speed = game_multiplayer ? 1.0f : 1.15f;
        return game_multiplayer ? 280 : 214;
    }
    // A chosen or fallback action has priority over the B move, except in move state 2.
    if ((brain->actionBase != 0 || brain->fallbackAction != 0) && brain->moveState != 2) return -1;
    if (isAnyOf((s32)game_currentMap, {43, 45, 48, 52})) return -1;
    if (brain->altMoveTime != 0) {
        ch->soundCodeA = ch->soundCodeB = SOUND_CODE_HOLD;
        *speed = 1.6f;
        return ANIM_B_MOVE;
    }
    ch->soundCodeA = SOUND_CODE_HOLD;
    s32 anim = 476;
    if (game_multiplayer)
        anim = (game_optionWord & OPTION_JUMP_ANIM_A) ? 853 : ((game_optionWord & OPTION_JUMP_ANIM_B) ? 476 : 852);
    // While aiming or in a move state the character keeps its velocity and heading; the path below
    // turns it to jumpHeading and sets velY.
    if (brain->aimMode != 0 || brain->moveState != 0) {
        ch->turnEnable = 1;
        *speed = 1.35f;
        return anim;
    }
    ch->soundCodeB = SOUND_CODE_HOLD;
    ch->velY = -4.0f;
    ch->headingTarget = brain->jumpHeading;
    ch->turnEnable = 1;
    *speed = 1.0f;
    return 70;
}

// ---- Locomotion of the movement states ----

struct StateWalk {
    u8 state;
    s16 slow, fast;   // fast -1: one animation
    u8 fastFrom;      // moveSpeedFactor from which the fast one plays (0: 20)
    u8 percent;       // speedPercent while moving, 0 none
};

// The rows are searched by state, not by index, so their order is free as long as each state
// appears once.
const StateWalk stateWalks[] = {
    {9, 126, -1, 0, 0},    {21, 237, -1, 0, 0},   {22, 232, -1, 0, 0},   {33, 291, 292, 15, 110},
    {34, 347, 348, 0, 80}, {35, 353, 354, 0, 80}, {36, 344, 345, 0, 80}, {37, 215, -1, 0, 80},
    {38, 376, 377, 0, 80}, {45, 432, 433, 0, 0},  {46, 432, 433, 0, 0},  {55, 501, 502, 0, 0},
    {56, 481, 482, 0, 0},  {57, 492, 493, 0, 0},  {58, 507, -1, 0, 80},  {59, 547, 548, 0, 55},
    {18, 236, 248, 0, 0},  {24, 236, 248, 0, 0},  {65, 236, 248, 0, 0},  {25, 274, 273, 0, 0},
    {64, 274, 273, 0, 0},
};

// Returns the animation it played, or 0 when one that must finish is still running.
s32 pickForState(Character* ch, const StateWalk& row, float s1) {
    CharacterBrain* brain = ch->brain;
    // In state 59 a raised aim stance counts as moving even at rest.
    const bool standing = ch->moveSpeedFactor < 1.0f && !(row.state == 59 && brain->aimStance > 0);
    if (standing) return character_startIdleSequence();
    // Animations that must finish before the walk takes over.
    if ((row.state == 55 && ch->animId == 500) || (row.state == 57 && ch->animId == 491) ||
        (row.state == 59 && (ch->animId == 546 || ch->animId == 566)))
        return 0;
    s32 slow = row.slow, fast = row.fast;
    if (row.state == 9 && game_multiplayer) fast = 556;
    if (row.state == 22 && brain->mountFlag) slow = 710;
    if (row.percent != 0) ch->speedPercent = row.percent;
    // These two states switch at a speed of 18; the other rows compare moveSpeedFactor.
    if (row.state == 25 || row.state == 64) {
        const s32 anim = ch->speed < 18.0f ? slow : fast;
        play(ch, anim, 0.6f + s1 * 0.0625f, 4.0f);
        return anim;
    }
    const float from = row.fastFrom != 0 ? (float)row.fastFrom : 20.0f;
    if (fast >= 0 && ch->moveSpeedFactor >= from) {
        // Playback follows s1: 22 gives 1.4, and in state 33 a value of 27 gives 1.0.
        play(ch, fast, row.state == 33 ? s1 / 27.0f : s1 / 22.0f + 0.4f, 4.0f);
        return fast;
    }
    play(ch, slow, 0.6f + s1 * 0.0625f, 4.0f);
    return slow;
}

s32 pickCarrying(Character* ch, float s1) {
    const s32 carried = ch->carrying - CARRY_SLOT_BASE;
    if (ch->speed < 1.0f) return character_startIdleSequence();
    // A slot out of range gives kind -1 and so the default animations.
    const s32 kind = carried >= 0 && carried < CHARACTER_SLOTS ? characters[carried].kind : -1;
    const bool fast = ch->speed > 14.0f;
    // The common walking rate: an s1 of 16 gives 1.6.
    const float rule = 0.6f + s1 * 0.0625f;
    s32 anim;
    float speed;
    switch (kind) {
    case 19: anim = 332, speed = rule; break;
    case 87: anim = fast ? 279 : 278, speed = fast ? s1 / 26.0f + 0.5f : rule + 0.4f, ch->speedPercent = 90; break;
    case 140: anim = fast ? 423 : 422, speed = fast ? s1 / 26.0f + 0.5f : rule + 0.4f, ch->speedPercent = 90; break;
    case 168:
    case 169: anim = fast ? 433 : 432, speed = fast ? s1 / 22.0f + 0.4f : rule; break;
    case 137: anim = 507, speed = rule; break;
    default: anim = fast ? 740 : 215, speed = fast ? 0.5f + s1 * 0.0625f : rule + 0.4f; break;
    }
    play(ch, anim, speed, 4.0f);
    return anim;
}

// The tests run from the most special movement to the plain walk, and what remains falls to the
// idle sequence.
s32 pickWithoutState(Character* ch, float s1, float s2, float s3) {
    CharacterBrain* brain = ch->brain;
    if (brain->altMoveTime > 0) {
        if (s2 < 1.0f) return character_startIdleSequence();
        play(ch, brain->altMoveAnim, s1 / 6.0f + 0.3f, 16.0f);
        return brain->altMoveAnim;
    }
    if (brain->idleMode == 0 && (brain->moveOptions & 2) && ch->moveSpeedFactor >= 1.0f) {
        brain->walkVariantMark = 28;
        ch->speedPercent = 15;
        // About 12 passes in 1000 play one of two variants. The second random number is drawn only
        // then, which matters to whatever else uses the sequence.
        if (port_traced_random_next() % 1000 < 12) {
            const s32 anim = 101 + (s32)(port_traced_random_next() & 1);
            ch->soundCodeA = ch->soundCodeB = SOUND_CODE_HOLD;
            play(ch, anim, 0.65f, 8.0f);
            return anim;
        }
        play(ch, 100, s3 / 5.0f + 0.3f, 8.0f);
        return 100;
    }
    constexpr s32 ANIM_HELD_DOWN = 643;
    constexpr u32 SOUND_HELD_DOWN = 0xFF010604;
    // Reads the shared current controller, not one stored in ch.
    const bool held = character_controller != nullptr && (character_controller->buttons & PAD_BUTTON_Z);
    if (held) {
        // Entry alone plays the sound and cuts the speed to a fifth; doing it on each held pass
        // would stop the character almost at once.
        if (ch->animId != ANIM_HELD_DOWN) {
            u32 word = SOUND_HELD_DOWN;
            if (character_resolveSoundId(ch, &word, 0) != 0) character_playSound((s32)word, ch);
            ch->speed *= 0.2f;
            ch->soundCodeA = ch->soundCodeB = 3;
        }
        play(ch, ANIM_HELD_DOWN, 1.0f, 5.0f);
        return ANIM_HELD_DOWN;
    }
    // Still in this animation with Z released: the same sound marks the way out.
    if (ch->animId == ANIM_HELD_DOWN) {
        u32 word = SOUND_HELD_DOWN;
        if (character_resolveSoundId(ch, &word, 0) != 0) character_playSound((s32)word, ch);
    }
    if (ch->moveSpeedFactor >= 1.0f && ch->soundCodeB == 0) {
        ch->speedPercent = 45;
        play(ch, 78, ch->speed / 9.0f, 5.0f);
        return 78;
    }
    return character_startIdleSequence();
}

}  // namespace

// Turns the brain's action, its state and the ride into one action code, performs it, then gives
// the B button and pending special moves their turn. forced is for calls that must not run the
// action timer. Returns the result of the action, ACTION_NOT_STARTED without one, or a value of
// its own during a cutscene.
s32 character_selectAction(Character* ch, u16 held, u16 pressed, s32 forced, float height) {
    if (cutscene_runningOf(0) != 0) return SELECT_ACTION_IN_CUTSCENE;
    CharacterBrain* brain = ch->brain;
    if (brain == nullptr) return ACTION_NOT_STARTED;
    bool timerRanOut = false;
    if (!forced && brain->actionTimer != 0) {
        const u32 ticks = game_frameTicks;
        // Compared before subtracting, because the 16-bit timer would wrap: 1 minus 2 must become
        // 0, not 65535.
        timerRanOut = ticks >= brain->actionTimer;
        brain->actionTimer = timerRanOut ? 0 : (u16)(brain->actionTimer - ticks);
    }
    // The low seven bits are the code, and the fallback applies when they are 0.
    s32 code = brain->actionBase & 0x7F;
    if (code == 0) code = brain->fallbackAction;
    const s32 state = brain->state;
    const bool stateWins = state == 26 || state == 42;
    if (game_currentMap == 41 || game_currentMap == 46 || state != 0) {
        if (stateWins) code = state;
    } else if ((held & PAD_BUTTON_L) && msgbox_isMessageAvailable(code)) {
        code = 26;
    }

    // The code to perform, where 0 means no action.
    s32 v;
    s32 carryForced = 0, inReaction = 0;
    bool clearedByIdle = false;
    const bool busyWithProp = ch->carrying != 0 || ch->propContact != 0;
    if (busyWithProp && forced) {
        v = code;
        if (brain->idleMode) {
            v = 60;
            if (ch->reactionTimer != 0) {
                inReaction = 1;
                held = pressed = 0;
                clearedByIdle = true;
            }
        }
        // Passed on as noPlay, so a special move keeps its effects but does not replace the
        // carrying or hanging animation.
        carryForced = 1;
    } else if (forced || ch->ownerSlotPlus1 == 0) {
        v = busyWithProp ? 0 : code;
        if (brain->idleMode) v = 60;
    } else {
        v = brain->idleMode ? 60 : actionOfRide(ch);
    }

    // The running state no longer matches the code. One forced call runs with the old state as the
    // action, then actionBase is restored and the state cleared. The inner call cannot recurse,
    // since forced skips this block.
    if (!forced && state != 0 && (state & 0x7F) != v) {
        const u8 old = brain->actionBase;
        brain->actionBase = (u8)state;
        character_selectAction(ch, held, pressed, 1, height);
        brain->actionBase = old;
        brain->state = 0;
    }
    // A reaction drops the button presses, and the held buttons too when there is an action, but
    // the action still runs and learns of it through inReaction.
    if (!clearedByIdle && ch->reactionTimer != 0) {
        pressed = 0;
        if (v != 0) {
            held = 0;
            inReaction = 1;
        }
    }
    s32 result = ACTION_NOT_STARTED;
    if (v != 0) {
        // In a move state no action is performed, but the special moves below still get their
        // turn.
        if (brain->moveState != 0) v = 0;
        else result = character_performAction(ch, held, pressed, forced, height, v, inReaction, timerRanOut, carryForced);
    }
    if (brain->specialAction != 0 || (pressed & PAD_BUTTON_B))
        character_doSpecialMove(ch, pressed, carryForced, result, height);
    return result;
}

// Runs liquid, ledge, take-off, action choice, edge, dive and glide in that order. The take-off
// comes before the action choice, so a press of A on the ground normally ends the routine before
// an action sees it.
void character_playerJump(Character* ch, const PadInput* pad) {
    CharacterBrain* brain = ch->brain;
    if (brain == nullptr) return;
    if (ch->reactionTimer != 0 || ch->health == 0) {
        ch->strokeSpeed = 0.0f;
        return;
    }
    if (brain->moveHeadingTime > 0 || brain->lifeLostTicks >= 100 || brain->jumpLock) return;
    JumpState j{ch, brain, pad, pad->buttons, player_buttonsPressed, ch->heightAboveGround, -1};
    // In move state 2 a jump can start up to 150 units above the ground.
    if (brain->moveState == 2) j.height -= 150.0f;
    if (brain->noGroundTilt == 2) j.height = 0.0f;
    // A rising character counts 50 higher, so at height 0 it does not pass as grounded and needs
    // jumpGrace to jump.
    if (ch->velY > 0.0f) j.height += 50.0f;
    if (ch->slideState) j.held &= (u16)~PAD_BUTTON_Z;
    const u8 stageAtStart = brain->jumpStage;

    if (jumpInLiquid(j)) return;
    if (jumpFromLedge(j)) return;
    const bool fromMount = leavesMount(ch);
    if (fromMount || j.height <= 0.0f || brain->jumpGrace) {
        ch->propContact = 0;
        // The mask makes 1 and 3 equal, and both block the jump: 3 & ~2 is 1, while 2 & ~2 is 0.
        // character_doSpecialMove sets these two while its animations start.
        if ((j.pressed & PAD_BUTTON_A) && (brain->animRequest & ~2) != 1 &&
            (fromMount || (ch->carrying == 0 && ch->animRequestCooldown == 0 && ch->soundCodeB != SOUND_CODE_HOLD))) {
            if (!takeOff(j, fromMount)) return;
        }
    }
    character_selectAction(ch, j.held, j.pressed, 0, j.height);
    if (jumpOffEdge(j)) return;
    if (startDive(j)) return;
    glide(j, stageAtStart);
    // Releasing A turns 2 into 1 and raises the gravity, which makes a short press a low jump. The
    // upper bits stay, so 130 becomes 129.
    if ((ch->speedFlags & 7) == 2 && !(j.held & PAD_BUTTON_A)) {
        ch->speedFlags = (u8)((ch->speedFlags & ~7) | 1);
        ch->gravity = 6.2f;
    }
}

// Compares the character with the floor once per call. Above it the height is just recorded; below
// it come deadly floors, hard falls, liquid and at last the ordinary landing. Most branches return
// early, so their order decides which rule applies.
void character_playerLand(Character* ch, float floorY) {
    CharacterBrain* brain = ch->brain;
    if (brain == nullptr) return;
    const float d = ch->posY - floorY;
    if (brain->noGroundTilt) {
        landAtWaterSurface(ch, d);
        return;
    }
    // A rider is kept on or above the floor without any landing effects.
    if (ch->ownerSlotPlus1 != 0) {
        if (d < 0.0f) {
            ch->posY = ch->lastGroundY = floorY;
            ch->heightAboveGround = 0.0f;
        } else {
            ch->heightAboveGround = d;
        }
        return;
    }
    if (d >= 0.0f) {
        // A character just above the floor keeps a height of exactly 1, so landingAnimation, which
        // ignores heights below 1, still plays when contact comes.
        if (d < 1.0f && ch->heightAboveGround > 0.0f) {
            ch->heightAboveGround = 1.0f;
        } else {
            // More than 20 units up, the counter restarts, and the next contact counts as a new
            // landing.
            if (d > 20.0f) ch->classCounter = 0;
            ch->heightAboveGround = d;
        }
        // In liquid the fall is measured anew from the present height.
        if (ch->liquidState != 0) ch->lastGroundY = ch->posY;
        return;
    }
    // Kept because the height is overwritten before the landing is judged.
    const float heightBefore = ch->heightAboveGround;
    if (ch->liquidState == 0) {
        ch->propContact = 0;
        ch->gravity = 5.0f;
        brain->jumpGrace = 4;
        if (heightBefore > 0.0f) {
            brain->landingKind = 1;
            brain->jumpStage = 0;
        }
        ch->flyFlags &= (u8)~2;
    }
    // Floor kind 1 kills on contact, whatever the height of the fall.
    if ((ch->groundSurface >> 12 & 0xF) == 1) {
        if (game_currentMap == 20) {
            blood_bleedFromCharacter(ch, 255, 0);
            character_kill(ch, 8);
        } else {
            character_killPlayerCharacter(ch);
        }
        return;
    }
    // Must be taken before lastGroundY moves to the new floor.
    const float fall = ch->lastGroundY - ch->posY;
    if (fall > FALL_HARD && brain->deathState == 0 && brain->state != 1) {
        hardLanding(ch, floorY, fall);
        return;
    }
    ch->lastGroundY = floorY;
    if (ch->liquidState != 0) {
        ch->posY = floorY;
        ch->heightAboveGround = 0.0f;
        return;
    }
    if (ch->reactionTimer == 0 && ch->classCounter == 0) {
        if (ch->speed < 9.0f) {
            ch->headingTarget = ch->heading;
            ch->classCounter = 10;
        } else {
            const s32 diff = (s16)(ch->headingTarget - ch->heading);
            // 79 x 256 is about 111 degrees, and the signed cast picks the shorter way round. A
            // sharper turn leaves the counter at 0.
            if ((diff < 0 ? -diff : diff) <= 79 * 256) ch->classCounter = 10;
        }
    }
    if (ch->jumpByte == 2) {
        const s32 under = ch->standingOn - 1;
        Character* other = under >= 0 && under < CHARACTER_SLOTS ? &characters[under] : nullptr;
        // The character underneath switches to its stomp script. Its script pointer is cleared so
        // that it does not go on with the old one.
        if (other != nullptr && other->stompScriptId != 0) {
            other->scriptId = other->stompScriptId;
            other->script = nullptr;
        }
        ch->soundCodeA = 255;
        ch->speed = 0.0f;
        play(ch, 75, 1.0f, 2.0f);
        if (character_currentSlot < 4) brain->hardLanding = 1;
        if (other == nullptr) character_playSoundOneShot(25, ch);
    } else {
        landingAnimation(ch, heightBefore);
    }
    finishLanding(ch, floorY);
    ch->heightAboveGround = 0.0f;
}

// Runs the pending special move, or the B move when none applies. With noPlay the state changes
// still happen and only the animation is left out.
void character_doSpecialMove(Character* ch, u16 pressed, s32 noPlay, s32 actionResult, float height) {
    CharacterBrain* brain = ch->brain;
    if (brain == nullptr) return;
    // A nonzero action result uses up the B press, in the shared raw word as well, so that it does
    // not also start a B move.
    if (actionResult != 0) {
        pressed &= (u16)~PAD_BUTTON_B;
        player_buttonsPressedRaw &= (u16)~PAD_BUTTON_B;
    }
    s32 anim = -1;
    float speed = 1.0f;
    bool jumpRule = false;
    const s32 move = brain->specialAction;
    // Moves 1 to 12 are cleared before they run, so each must be requested again to repeat.
    if (move >= 1 && move <= 12) brain->specialAction = 0;
    switch (move) {
    case 1:
        ch->soundCodeA = ch->soundCodeB = SOUND_CODE_HOLD;
        ch->animId = 0;
        brain->moveTargetMode = 13;
        // specialState packs two signed halves: 0xFF9C0064 gives x -100 and z 100.
        brain->moveTargetX = (float)(s16)((u32)ch->specialState >> 16);
        brain->moveTargetZ = (float)(s16)((u32)ch->specialState & 0xFFFF);
        ch->headingTarget = (s16)((u32)ch->leashRadius & 0xFFFF);
        anim = 150;
        break;
    case 2:
        ch->soundCodeA = ch->soundCodeB = SOUND_CODE_HOLD;
        anim = 221;
        speed = 0.8f;
        break;
    case 3:
    case 4:
        brain->brainByte148 = move == 3 ? 1 : 0;
        // On the ground the change goes through an animation and request 1 or 3. In liquid or in
        // the air the set is attached or removed at once, with request 2 or 0.
        if (ch->liquidState == 0 && ch->heightAboveGround < 1.0f) {
            ch->soundCodeA = ch->soundCodeB = SOUND_CODE_HOLD;
            ch->animRequestCooldown = 255;
            brain->animRequest = move == 3 ? 1 : 3;
            anim = move == 3 ? 337 : 334;
            speed = 3.0f;
        } else if (move == 3) {
            character_attachSet(ch, SET_SPECIAL_MOVE, 0, 1.0f);
            brain->animRequest = 2;
        } else {
            character_detachSet(ch, SET_SPECIAL_MOVE);
            brain->animRequest = 0;
        }
        break;
    case 5: specialMoveOnKind108(ch, pressed); break;
    case 6:
    case 8:
        if ((pressed & PAD_BUTTON_B) && height <= 0.0f) {
            ch->soundCodeA = ch->soundCodeB = SOUND_CODE_HOLD;
            anim = ANIM_B_MOVE;
            speed = 2.0f;
        } else {
            return;
        }
        break;
    case 7: jumpRule = true; break;
    case 9:
        ch->soundCodeA = ch->soundCodeB = SOUND_CODE_HOLD;
        anim = 557;
        break;
    case 10:
    case 12:
        if (ch->heightAboveGround <= 1.0f) {
            ch->soundCodeA = SOUND_CODE_HOLD;
            anim = move == 10 ? 410 : 743;
            ch->soundCodeB = ch->animRequestCooldown = 200;
        }
        break;
    case 11: {
        const float dx = -1884.0f - ch->posX, dz = 100.0f - ch->posZ;
        // Within 1000 units of a fixed place the drift moves toward the offset to it, a small step
        // on each axis.
        if (dx * dx + dz * dz < 1000.0f * 1000.0f) math_approachPoint2(&ch->driftX, &ch->driftZ, dx, dz, 0.1f);
        jumpRule = true;
        break;
    }
    default: jumpRule = true; break;
    }
    if (jumpRule) anim = bMove(ch, pressed, height, &speed);
    if (anim >= 0 && !noPlay) play(ch, anim, speed, 4.0f);
}

// Tries the movement forms in order of priority and returns the animation played, or 0 when none
// was started. A forced animation applies only without a brain state, and after the carrying and
// move-state cases.
s32 character_pickLocomotionAnim(Character* ch, s32 forcedAnim, float s1, float s2, float s3) {
    CharacterBrain* brain = ch->brain;
    if (brain == nullptr) return 0;
    if (brain->moveHeadingTime > 0) {
        play(ch, 76, s1 / 24.0f, 4.0f);
        return 76;
    }
    if (brain->moveState == 2) {
        const s32 anim = brain->facingPlacement >= 1 ? 84 : 5;
        play(ch, anim, 1.0f, 2.0f);
        return anim;
    }
    if (ch->carrying >= CARRY_SLOT_BASE) return pickCarrying(ch, s1);
    if (forcedAnim > 0 && brain->state == 0) {
        play(ch, forcedAnim, s1 / 15.0f + 0.6f, 4.0f);
        return forcedAnim;
    }
    if (ch->moveSpeedFactor > 2.6f && (brain->moveOptions & 1)) {
        const s32 anim = character_crawlAnimId();
        ch->speedPercent = 40;
        play(ch, anim, ch->moveSpeedFactor / 15.0f + 0.5f, 5.0f);
        return anim;
    }
    if (brain->state != 0) {
        for (const StateWalk& row : stateWalks)
            if (row.state == brain->state) return pickForState(ch, row, s1);
        // A state without a row gets the idle sequence at rest; while moving, the animation
        // already running is kept.
        return ch->moveSpeedFactor < 1.0f ? character_startIdleSequence() : 0;
    }
    return pickWithoutState(ch, s1, s2, s3);
}
