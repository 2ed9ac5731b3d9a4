// The weapon and item action codes: taking out, using and putting away held
// items, raising, firing and lowering weapons, and throwing what the hand
// holds. character_performAction calls character_runItemAction for these
// codes and applies the common entry and endings around it; shots at other
// characters are raised as pending events and run after every character
// has moved.
#include "game/Effects/Blood/blood.h"
#include "game/Effects/FxUtil/fxutil.h"
#include "game/Effects/ModelShot/modelshot.h"
#include "game/core/math_random.h"
#include "game/core/math_trig.h"
#include "game/objects/weapons/weapon_fire.h"
#include "game/particles/charfx.h"
#include "port.h"
#include "game/characters/animation.h"
#include "game/characters/character_actions.h"
#include "game/characters/character_carry.h"
#include "game/characters/character_effect_presets.h"
#include "game/characters/character_fade.h"
#include "game/characters/character_find.h"
#include "game/characters/character_motion.h"
#include "game/characters/character_sounds.h"
#include "game/characters/character_spawn.h"
#include "game/characters/character_update.h"
#include "game/characters/character_carry.h"
#include "game/characters/character_death.h"
#include "game/characters/character_raycast.h"
#include "game/characters/reaction.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/level_load.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/levels/attachment.h"
#include "game/particles/pad_state.h"
#include "game/player/action.h"
#include "game/player/action_entries.h"
#include "game/player/action_missile.h"
#include "game/player/player_events.h"
#include "game/player/player_record.h"
#include "game/sound/sound_character.h"
#include "game/sound/sound_effects.h"
#include "port_calltrace.h"
#include "port_ram.h"

// Take-out, hold, use and put-away animations of the held items (rows 0 to 3:
// codes 2, 19, 10 and 52; row 4 code 9, row 5 code 56, row 6 code 27).
GAME_DATA const u16 ItemAnimations[7][4] = {
    {312, 62, 61, 313}, {312, 62, 217, 313}, {53, 58, 63, 93}, {461, 462, 463, 464},
    {124, 525, 568, 0}, {480, 595, 596, 0},  {420, 848, 0, 0},
};

// The first four values index the columns of ItemAnimations, and the two ITEM_ROW values its rows.
// The STAGE values are states of pickUpBlock: 1 to 4 belong to code 38 and 5 to 7 to code 58, so
// the two actions share one field without taking each other's stages for their own.
enum : s32 {
    ITEM_TAKE_OUT = 0,
    ITEM_HOLD = 1,
    ITEM_USE = 2,
    ITEM_PUT_AWAY = 3,
    ITEM_ROW_CARRIED = 4,  // code 9's aiming walk
    ITEM_ROW_BEAM = 5,     // code 56's aiming walk
    ITEM_TIMER = 90,
    BLEND = 4,
    MAP_SPIN = 54,         // code 9's turn on the spot
    MAP_NO_SWING_119 = 43,
    MAP_CREATURE_186 = 63,
    CREATURE_KIND = 137,
    CREATURE_KIND_MAP_63 = 186,
    CREATURE_ID_60 = 6,    // the character code 60 swings
    STAGE_READY = 1, STAGE_HELD = 2, STAGE_RELEASED = 3, STAGE_THROWN = 4,
    STAGE_TAKE = 5, STAGE_HAND = 6, STAGE_LET_GO = 7,
    HOLD_FLAG_KEEP = 0x0010,
    SPIN_LIMIT = 4096,
    SPIN_SOUND_WORD = (s32)0xFF0105B6,
};

static const u32 CRANK_SOUND_WORD = 0xFF0306E0;

// ---- Small helpers (the terms of the action codes)

static bool onGround(const ActionCall* a) { return a->height <= 0.0f; }
// Differs from onGround: heightAboveGround must be exactly 0 and the character must not be moving
// upward. requestOnB relies on it for taking weapons out.
static bool standing(const Character* ch) { return ch->heightAboveGround == 0.0f && ch->velY <= 0.0f; }
static bool pressedB(const ActionCall* a) { return (a->pressed & PAD_BUTTON_B) != 0; }
static bool pressedA(const ActionCall* a) { return (a->pressed & PAD_BUTTON_A) != 0; }
static bool pressedZ(const ActionCall* a) { return (a->pressed & PAD_BUTTON_Z) != 0; }
static bool heldZ(const ActionCall* a) { return (a->held & PAD_BUTTON_Z) != 0; }
static bool heldR(const ActionCall* a) { return (a->held & PAD_BUTTON_R) != 0; }
static bool brainZ(const ActionCall* a) { return (a->brain->brainButtons & PAD_BUTTON_Z) != 0; }
static bool anyZ(const ActionCall* a) { return heldZ(a) || brainZ(a); }
// True when Z is set in brainButtons but not among the held buttons. Several weapons fire on this,
// so holding Z keeps the aim and the shot waits until the held button is gone.
static bool onlyBrainZ(const ActionCall* a) { return !heldZ(a) && brainZ(a); }
static bool riding(const Character* ch) { return ch->ownerSlotPlus1 != 0; }
static bool plays(const Character* ch, s32 n) { return ch->animId == n; }
static s32 ticks() { return (s32)game_frameTicks; }

// Fills in the animation for the caller to start and reports success. The character itself does
// not change here, so plays() goes on answering for the old animation.
static void choose(ActionCall* a, s32 anim, float speed = 1.0f, float blend = BLEND) {
    a->anim = anim;
    a->speed = speed;
    a->blend = blend;
    a->started = 1;
    a->result = anim;
}

static void notStarted(ActionCall* a, s32 result = ACTION_NOT_STARTED) {
    a->started = 0;
    a->result = result;
}

static void refuse(ActionCall* a) { notStarted(a, ACTION_REFUSED); }

// Done without an animation; the action keeps its state (a weapon stays
// raised through a hit reaction).
static void consume(ActionCall* a) {
    a->started = 1;
    a->result = ACTION_CONSUMED;
    a->anim = -1;
}

static void bothSounds(Character* ch, u8 v) { ch->soundCodeA = ch->soundCodeB = v; }

// Requests n with the state given (0: none); granted: the animation.
static bool request(ActionCall* a, s32 n, s32 state, float speed = 1.0f) {
    if (character_requestAnimation(a->ch, n, 1, state) == ACTION_REFUSED) {
        refuse(a);
        return false;
    }
    choose(a, n, speed);
    return true;
}

// Standing with B pressed: request n; else refused.
static bool requestOnB(ActionCall* a, s32 n, s32 state, float speed = 1.0f) {
    if (!standing(a->ch) || !pressedB(a)) {
        refuse(a);
        return false;
    }
    return request(a, n, state, speed);
}

// Events are added with OR, so one update can raise several. character_pendingAny is a single flag
// shared by the characters and marks that some brain has an event waiting.
static void raise(ActionCall* a, u8 bits) {
    a->brain->pendingEvents |= bits;
    character_pendingAny = 1;
}

static void aimZR(ActionCall* a) { character_updateAim(a->ch, a->held, PAD_BUTTON_Z | PAD_BUTTON_R); }
static void aimR(ActionCall* a) { character_updateAim(a->ch, a->held, PAD_BUTTON_R); }

static void attach(Character* ch, s32 set) { character_attachSet(ch, set, 0, 1.0f); }

// A weapon's set goes: the request is dropped and the action ends.
static void dropSet(ActionCall* a, s32 set) {
    character_detachSet(a->ch, set);
    a->brain->animRequest = ANIM_REQUEST_NONE;
    notStarted(a);
}

// Runs an action-table entry with its argument: the table's entries take it
// in action_argument, and the word the caller had there is put back.
static void runAction(ActionFn entry, u32 argument) {
    const ActionArgumentScope withArgument(argument);
    entry();
}

static u32 ownerWord(const Character* ch) { return (u32)(uintptr_t)ch; }

// A sound at the character's position, following nothing.
static void queueAt(Character* ch, s32 id) {
    sound_queue(id, (s32)ch->posX, (s32)ch->posY, (s32)ch->posZ, 32000, 1500, 500, nullptr, ownerWord(ch), ch->id, 0,
                0);
}

// The aiming walk of codes 9 and 56: standing, slow and fast animations of
// the row; the first step stops the character's effect tasks and sounds the
// weapon.
static void aimingWalk(ActionCall* a, s32 row, float blend) {
    Character* ch = a->ch;
    CharacterBrain* b = a->brain;
    const u16* r = ItemAnimations[row];
    // Noted before the new animation is chosen, because the one-time part at the end runs only
    // when none of the row's three was playing.
    const bool walking = plays(ch, r[0]) || plays(ch, r[1]) || plays(ch, r[2]);
    // Three gaits: standing still, slow below a moveSpeedFactor of 20, and fast. The fast one
    // plays at speed / 22 + 0.4, so a speed of 22 plays at 1.4.
    if (ch->speed == 0.0f)
        choose(a, r[0], 1.0f, blend);
    else if (ch->moveSpeedFactor < 20.0f)
        choose(a, r[1], 1.0f, blend);
    else
        choose(a, r[2], ch->speed / 22.0f + 0.4f, blend);
    ch->soundCodeA = 8;
    // Without R the aim angle returns to 0. With R held, code 9 marks variant 0 and code 56 leaves
    // the mark alone.
    if (!heldR(a)) {
        b->aimAngle = 0;
        b->walkVariantMark = 3;
    } else if (row == ITEM_ROW_CARRIED) {
        b->walkVariantMark = 0;
    }
    if (row == ITEM_ROW_CARRIED && !game_multiplayer) ch->speedPercent = 55;
    // What follows belongs to the first step only; without this return the tasks would be stopped
    // and the sound queued again on every call.
    if (walking) return;
    fxutil_stopTasksOfObject(ch);
    queueAt(ch, 719);
    // Two kinds get a second sound one time in four. The kind is tested first, so no random number
    // is drawn for the others; reordering the tests would shift the shared sequence.
    if ((ch->kind == 128 || ch->kind == 59) && (port_traced_random_next() & 3) == 0)
        queueAt(ch, ch->kind == 59 ? sound_pickVariant(1347, 4) : sound_pickVariant(1404, 6));
}

// ---- 2, 10, 19, 52: held items

static void itemSets(s32 code, s32* sets) {
    sets[0] = sets[1] = -1;
    if (code == 2 || code == 19) sets[0] = 8;
    if (code == 10) sets[0] = 40, sets[1] = 41;
    if (code == 52) sets[0] = 61;
}

// Handles four items that differ mainly in their row and sets. The result starts as consumed, and
// the branches then set just the animation number. At the end the state survives only while one of
// the row's first three animations is chosen or playing.
static void itemAction(ActionCall* a) {
    Character* ch = a->ch;
    CharacterBrain* b = a->brain;
    const s32 code = a->code;
    const u16* row = ItemAnimations[code == 2 ? 0 : code == 19 ? 1 : code == 10 ? 2 : 3];
    s32 sets[2];
    itemSets(code, sets);
    auto removeSets = [&] {
        for (s32 s : sets)
            if (s >= 0) character_detachSet(ch, s);
    };
    consume(a);
    // During the hold an item that was out goes back to its holding pose with its sets attached,
    // though code 52 attaches none here. An item that was not out is cleared away.
    if (cutscene_holdCountdown != 0) {
        if (b->animRequest == ANIM_REQUEST_STATE || b->animRequest == ANIM_REQUEST_HELD) {
            ch->soundCodeA = 255;
            b->state = (u8)code;
            b->animRequest = ANIM_REQUEST_HELD;
            a->anim = row[ITEM_HOLD];
            if (code != 52)
                for (s32 s : sets)
                    if (s >= 0) attach(ch, s);
        } else {
            b->animRequest = ANIM_REQUEST_NONE;
            b->state = 0;
            removeSets();
        }
        return;
    }
    if (a->inReaction && (code == 10 || code == 52)) {
        removeSets();
        b->animRequest = ANIM_REQUEST_NONE;
    }
    // Liquid ends the item's state, but only code 10 loses its sets and its request here.
    if (ch->liquidState && (b->state == code || b->animRequest != ANIM_REQUEST_NONE)) {
        b->state = 0;
        bothSounds(ch, 0);
        if (code == 10) {
            removeSets();
            b->animRequest = ANIM_REQUEST_NONE;
        }
    }
    if (b->state == code) ch->speed = 0.0f;
    const Player* p = (const Player*)ch->player;
    const bool aimMoving = p != nullptr && (p->aimPhase == 1 || p->aimPhase == 3);
    s32 chosen = -1;
    // Taking out needs B, ground contact, no other state and an expired timer, and aim phases 1
    // and 3 block it. The timer of 90 then holds back the next B until it has run out.
    if (!a->forced && pressedB(a) && onGround(a) && b->state == 0 && b->actionTimer == 0 && !aimMoving) {
        b->itemUseCount = 0;
        b->animRequest = ANIM_REQUEST_STATE;
        bothSounds(ch, 255);
        b->actionTimer = ITEM_TIMER;
        chosen = row[ITEM_TAKE_OUT];
    } else if (a->forced || (pressedB(a) && onGround(a) && b->state != 0 && b->actionTimer == 0)) {
        bothSounds(ch, 255);
        ch->animRequestCooldown = 255;
        b->animRequest = ANIM_REQUEST_PLAIN;
        b->actionTimer = ITEM_TIMER;
        // The state is cleared at once and the function returns before the check below. The hold
        // or use animation may still be playing, and that check would then set the state back to
        // code.
        b->state = 0;
        a->anim = row[ITEM_PUT_AWAY];
        return;
    } else if (pressedZ(a) && b->state == code && plays(ch, row[ITEM_HOLD])) {
        // Using works only from the hold animation, so presses during the take-out or during an
        // earlier use are not counted.
        b->itemUseCount++;
        chosen = row[ITEM_USE];
    }
    a->anim = chosen;
    // Any other animation, such as a hit reaction, matches none of the three and drops the state
    // to 0 without a put-away.
    bool keeps = chosen >= 0;
    for (s32 c = ITEM_TAKE_OUT; c <= ITEM_USE; c++) keeps = keeps || plays(ch, row[c]);
    if (keeps) {
        b->state = (u8)code;
        // Takes Z out of the controller's buttons so that later readers of them do not act on the
        // same press.
        if (character_controller != nullptr) character_controller->buttons &= (u16)~PAD_BUTTON_Z;
        a->seqMode = 1;  // set after the animation starts, which clears it
    } else {
        b->state = 0;
    }
}

// ---- 9: the heavy weapon of sets 29 and 30

// A step toward a target, not a clamp: no shared routine does it.
static s16 approach(s32 value, s32 target, s32 step) {
    // From 100 toward 900 in steps of 600 this gives 700 and then 900, stopping at the target from
    // either side.
    if (value < target) return (s16)(value + step < target ? value + step : target);
    return (s16)(value - step > target ? value - step : target);
}

static void crank(ActionCall* a) {
    Character* ch = a->ch;
    CharacterBrain* b = a->brain;
    notStarted(a);
    if (!heldZ(a) || ch->timeScale >= 0.6f) {
        // While not cranking, the low byte fills with ones: from 0 it goes 1, 3, 7 and so on,
        // reaching 255 after eight calls. The next crank then crosses 256 almost at once, so it is
        // heard without delay. The high byte is kept, and with it the alternation below.
        b->crankCounter = (u16)((b->crankCounter & 0xFF00) | ((b->crankCounter * 2 + 1) & 0xFF));
        return;
    }
    const u16 old = b->crankCounter;
    b->crankCounter = (u16)(old + character_frameFactor100 * 4 / 3);
    // A step happens only when bit 0x100 changes. At a frameFactor100 of 100 each call adds 133,
    // so that is about every second call.
    if (((old ^ b->crankCounter) & 0x100) == 0) return;
    // Bit 0x200 changes at every second step, so the arguments 19 and 20 come in pairs.
    runAction(action_runIndexed, (b->crankCounter & 0x200) ? 20 : 19);
    runAction(action_playSoundChannelA, CRANK_SOUND_WORD);
    sound_playAtCharacter(757 + (s32)(port_traced_random_next() & 1), ch, 32000, 500, 1000);
    if ((port_traced_random_next() & 7) == 0) sound_playAtCharacterDelayed(1485, ch, 24000, 500, 1000, 60);
}

static void carriedWeapon(ActionCall* a) {
    Character* ch = a->ch;
    CharacterBrain* b = a->brain;
    // Brings the two sets in line with the request during the hold. The rest of the action still
    // runs afterwards.
    if (cutscene_holdCountdown != 0) {
        if (b->animRequest == ANIM_REQUEST_STATE || b->animRequest == ANIM_REQUEST_HELD)
            character_attachSets29And30(ch);
        else
            character_detachSets29And30(ch);
    }
    if (b->state != 9) {
        if (requestOnB(a, 123, 9, 1.4f)) b->holdTimer = 60;
        return;
    }
    const s32 sx = character_controller != nullptr ? character_controller->stickX : 0;
    const s32 sy = character_controller != nullptr ? character_controller->stickY : 0;
    // Both aims move toward the stick by a limited step: with stickX at 80 the yaw target is
    // -8000, reached from 0 in 14 calls. A centred stick leads the yaw back to 0 and the pitch to
    // 576.
    b->carryAimYaw = approach(b->carryAimYaw, -(sx * 100), 600);
    b->carryAimPitch = approach(b->carryAimPitch, sy * 32 + 576, 300);
    if (a->forced) {
        // Riding, reacting, airborne or in liquid, no put-away animation is requested and the sets
        // come off at once. Only a standing character goes through animation 125.
        if (riding(ch) || a->inReaction || !onGround(a) || ch->liquidState) {
            character_detachSets29And30(ch);
            notStarted(a);
        } else if (standing(ch)) {
            request(a, 125, 0, 1.4f);
        } else {
            character_detachSets29And30(ch);
            refuse(a);
        }
        return;
    }
    if (a->inReaction) {
        consume(a);
        return;
    }
    ch->animRequestCooldown = 10;
    // While this mark is set, cranking replaces aiming, the walk and putting away.
    if (b->reactionMark) {
        crank(a);
        return;
    }
    aimZR(a);
    // The take-out 123 and animation 282 play to their end; nothing below may cut them short.
    if (plays(ch, 282) || plays(ch, 123)) {
        notStarted(a);
        return;
    }
    // The timer is restarted together with 282, otherwise it would still be 0 afterwards and 282
    // would be chosen again and again.
    if (b->holdTimer == 0 || pressedA(a)) {
        b->holdTimer = 60;
        bothSounds(ch, 255);
        choose(a, 282);
    } else if (heldZ(a) && ch->soundCodeB == 0) {
        aimingWalk(a, ITEM_ROW_CARRIED, BLEND);
    } else if (onlyBrainZ(a)) {
        fxutil_startTask65ForCharacter(ch, 0, 80, 255, 1);
        fxutil_startTask65ForCharacter(ch, 1, 80, 255, 1);
        notStarted(a);
    } else if (game_currentMap == MAP_SPIN && ch->scriptPoint == 1 && standing(ch) && pressedB(a)) {
        // This branch must stay ahead of the ordinary put-away, which also wants standing and B
        // and would take the press. The heading snaps to 0x8000 on the positive x side and to 0 on
        // the other.
        const bool east = ch->posX > 0.0f;
        ch->heading = ch->headingTarget = (s16)(east ? 0x8000 : 0);
        ch->speedFlags = 1;
        ch->speed = 0.0f;
        bothSounds(ch, 255);
        choose(a, east ? 526 : 527, 0.7f, 16.0f);
    } else if (standing(ch) && pressedB(a)) {
        request(a, 125, 0, 1.4f);
    } else {
        refuse(a);
    }
}

// ---- 12, 22: the hand weapon of set 36

static void handWeapon(ActionCall* a) {
    Character* ch = a->ch;
    CharacterBrain* b = a->brain;
    const s32 code = a->code;
    auto removeSet = [&] {
        character_detachSet(ch, 36);
        b->animRequest = ANIM_REQUEST_NONE;
        ch->soundCodeA = 0;
    };
    if (b->state != code) {
        requestOnB(a, 118, code);
    } else {
        ch->animRequestCooldown = 10;
        // Both codes put the weapon away with 120 when standing, and otherwise the set goes at
        // once. Code 12 also drops it when riding or off the ground, where the cast to integer
        // lets heights below 1 pass as ground.
        if (a->forced && code == 22) {
            if (standing(ch)) {
                request(a, 120, 0);
            } else {
                removeSet();
                ch->soundCodeB = 0;
                refuse(a);
            }
        } else if (a->forced) {
            if (riding(ch) || (s32)ch->heightAboveGround != 0) {
                removeSet();
                notStarted(a);
            } else if (standing(ch)) {
                request(a, 120, 0);
            } else {
                removeSet();
                refuse(a);
            }
        } else if (a->inReaction && code == 22) {
            // Code 22 keeps its set through a reaction. Code 12 keeps it only while on the ground
            // and alive; otherwise the next branch removes it.
            b->actionTimer = 0;
            consume(a);
        } else if (a->inReaction) {
            if (ch->heightAboveGround == 0.0f && ch->health != 0) {
                refuse(a);
            } else {
                removeSet();
                notStarted(a);
            }
        } else if (pressedB(a) && standing(ch)) {
            request(a, 120, 0);
        } else if (pressedZ(a) && !plays(ch, 118) && b->attackCooldown == 0) {
            // The mount flag takes 711. Otherwise it is 519, except that code 22 in multiplayer
            // swings 119 on maps other than 43. The cooldown of 120 spaces the swings.
            s32 swing = b->mountFlag ? 711 : 519;
            if (!b->mountFlag && code == 22 && game_multiplayer && game_currentMap != MAP_NO_SWING_119) swing = 119;
            bothSounds(ch, 255);
            b->attackCooldown = 120;
            choose(a, swing, 1.0f, 0.0f);
            if (b->aimFromView && ch->player != nullptr) player_setPendingEvent((Player*)ch->player, 0);
        } else {
            // An idle call has a 1 in 128 chance of this sound. The random number is drawn only
            // after the tests before it pass, so moving it would shift the sequence that other
            // code draws from.
            if (ch->player != nullptr && ch->kind == 128 && b->aimFromView && (port_traced_random_next() & 0x7F) == 0 &&
                !sound_isCharacterSound2Playing(ch))
                character_playSound(sound_pickVariant(1384, 4), ch);
            notStarted(a);
        }
    }
    // Runs after every branch above: code 12 pins the character in place, and leaving the ground
    // takes the weapon away whatever was chosen.
    if (code == 12) {
        if (b->state == 12 || b->animRequest != ANIM_REQUEST_NONE) ch->speed = 0.0f;
        if ((s32)ch->heightAboveGround != 0) {
            character_detachSet(ch, 36);
            b->animRequest = ANIM_REQUEST_NONE;
            b->state = 0;
        }
    }
}

// ---- 18: the hand gun

static void liquidReset(ActionCall* a) {
    a->brain->state = 0;
    bothSounds(a->ch, 0);
    a->brain->animRequest = ANIM_REQUEST_NONE;
    notStarted(a);
}

static void handGun(ActionCall* a) {
    Character* ch = a->ch;
    CharacterBrain* b = a->brain;
    if (b->state != 18) {
        // Liquid also cancels a request still under way, not just a gun already drawn.
        if (b->animRequest != ANIM_REQUEST_NONE && ch->liquidState) {
            liquidReset(a);
        } else if (requestOnB(a, 196, 18)) {
            ch->speed = 0.0f;
        }
        return;
    }
    if (ch->liquidState) {
        liquidReset(a);
        return;
    }
    ch->speed = 0.0f;
    if (a->forced && riding(ch)) {
        b->animRequest = ANIM_REQUEST_NONE;
        notStarted(a);
        return;
    }
    ch->animRequestCooldown = 20;
    // Raised before the branches on each call with Z in either source, so it does not depend on
    // the animation chosen below. A jumpBlock of 2 replaces the ray with a hand attack.
    if (anyZ(a)) raise(a, b->jumpBlock == 2 ? PENDING_HAND_ATTACK_1 : PENDING_SHOOT_RAY);
    if (a->forced) {
        bothSounds(ch, 255);
        if (!onGround(a)) b->animRequest = ANIM_REQUEST_NONE;
        choose(a, 198);
    } else if (heldZ(a) && !plays(ch, 196)) {
        // Holding Z chooses the aim 266, but a shot 199 still playing is left to finish. The shot
        // itself belongs to the next branch, once only brainButtons has Z and the cooldown has run
        // out.
        ch->soundCodeB = 0;
        ch->soundCodeA = 8;
        ch->animRequestCooldown = 8;
        if (plays(ch, 199))
            notStarted(a);
        else
            choose(a, 266);
    } else if (onlyBrainZ(a) && !plays(ch, 196) && b->attackCooldown == 0) {
        bothSounds(ch, 255);
        b->attackCooldown = 60;
        choose(a, 199, 1.0f, 0.0f);
    } else if (standing(ch) && pressedB(a)) {
        request(a, 198, 0);
    } else {
        refuse(a);
    }
}

// ---- 20, 63: the weapon raised and lowered with B

static void raisedWeapon(ActionCall* a) {
    Character* ch = a->ch;
    CharacterBrain* b = a->brain;
    const bool second = a->code == 63;
    const s32 set = second ? 47 : 40;
    if (a->timerRanOut && b->state != 0) attach(ch, set);
    // B toggles the weapon. The request is set directly, without character_requestAnimation, so
    // the test is onGround and not standing. Both directions play at double speed.
    if (pressedB(a) && onGround(a)) {
        if (b->state == 0) {
            b->state = (u8)a->code;
            b->animRequest = ANIM_REQUEST_STATE;
            bothSounds(ch, 16);
            ch->animRequestCooldown = 16;
            choose(a, second ? 714 : 258, 2.0f);
        } else {
            b->state = 0;
            b->animRequest = ANIM_REQUEST_PLAIN;
            bothSounds(ch, 255);
            ch->animRequestCooldown = 255;
            choose(a, second ? 715 : 259, 2.0f);
        }
        return;
    }
    if (b->state != a->code) {
        if (a->forced && riding(ch)) {
            character_detachSet(ch, set);
            b->animRequest = ANIM_REQUEST_NONE;
        }
        refuse(a);
        return;
    }
    ch->speedPercent = 75;
    if (a->inReaction) {
        consume(a);
        return;
    }
    // In view aiming the shot is carried by two pending events raised together. startFrame is set
    // after choose and starts the animation at frame 6; the timer of 40 spaces the shots.
    if (b->aimFromView) {
        ch->soundCodeB = 0;
        ch->animRequestCooldown = 10;
        if (pressedZ(a) && b->actionTimer == 0) {
            ch->soundCodeA = 15;
            raise(a, PENDING_SHOOT_RAY | PENDING_STATE_EVENT);
            b->actionTimer = 40;
            choose(a, second ? 718 : 299);
            a->startFrame = 6.0f;
        } else {
            notStarted(a);
        }
    } else if (pressedZ(a) && onGround(a) && ch->soundCodeB == 0 && b->actionTimer == 0) {
        // Outside view aiming no event is raised here. soundCodeB must have returned to 0, and a
        // speed of 2 separates the standing from the moving animation.
        b->actionTimer = 40;
        bothSounds(ch, 15);
        ch->animRequestCooldown = 15;
        if (ch->speed <= 2.0f)
            choose(a, second ? 716 : 247);
        else
            choose(a, second ? 717 : 195);
    } else {
        refuse(a);
    }
}

// ---- 21: the weapon of set 75 carried while walking

static void walkingWeapon(ActionCall* a) {
    Character* ch = a->ch;
    CharacterBrain* b = a->brain;
    if (b->state != 21) {
        requestOnB(a, 360, 21);
        return;
    }
    // Only riding takes the set off at once; otherwise a forced call falls through to the normal
    // handling.
    if (a->forced && riding(ch)) {
        character_detachSet(ch, 75);
        notStarted(a);
        return;
    }
    ch->animRequestCooldown = 10;
    aimZR(a);
    if (heldZ(a) && !plays(ch, 360)) {
        // Remembered so that the counter and effect preset 9 run once at the start of the walk,
        // not on every call with Z held.
        const bool walking = plays(ch, 231) || plays(ch, 555);
        if (ch->speed == 0.0f) {
            choose(a, 231);
        } else {
            ch->speedPercent = 80;
            b->walkVariantMark = 3;
            b->aimAngle = 0;
            // Slow walking plays at 0.6 + speed / 16, so a speed of 8 gives 1.1. From a
            // moveSpeedFactor of 20 on, the rate is speed / 22 + 0.4.
            choose(a, 555, ch->moveSpeedFactor < 20.0f ? 0.6f + ch->speed * 0.0625f : ch->speed / 22.0f + 0.4f);
        }
        ch->soundCodeB = 0;
        ch->soundCodeA = 8;
        if (!walking) {
            b->actionCounter++;
            character_spawnEffectPreset(ch, 9, nullptr);
        }
    } else if (standing(ch) && pressedB(a)) {
        request(a, 228, 0);
    } else {
        refuse(a);
    }
}

// ---- 24, 65: guns that shoot from the view

static void viewGun(ActionCall* a) {
    Character* ch = a->ch;
    CharacterBrain* b = a->brain;
    const bool second = a->code == 65;
    const s32 raiseAnim = second ? 712 : 251;
    if (b->state != a->code) {
        requestOnB(a, raiseAnim, a->code);
        return;
    }
    if (a->inReaction) {
        b->actionTimer = 0;
        consume(a);
        return;
    }
    // View aiming needs the gun fully in hand. The ray event is raised on every call with Z, but
    // the state event only together with the shot, which the cooldown of 60 limits.
    if (b->aimFromView && b->animRequest == ANIM_REQUEST_HELD) {
        ch->animRequestCooldown = 10;
        ch->soundCodeB = 0;
        ch->soundCodeA = 10;
        if (anyZ(a)) raise(a, PENDING_SHOOT_RAY);
        if (plays(ch, raiseAnim)) {
            notStarted(a);
        } else if (onlyBrainZ(a) && b->attackCooldown == 0) {
            raise(a, PENDING_STATE_EVENT);
            b->attackCooldown = 60;
            bothSounds(ch, 255);
            choose(a, 268, 1.0f, 0.0f);
        } else if (plays(ch, 268)) {
            notStarted(a);
        } else {
            choose(a, 266);
        }
        return;
    }
    ch->animRequestCooldown = 20;
    // Outside the view the shot starts on the press of Z itself and raises no event here.
    if (pressedZ(a) && !plays(ch, raiseAnim) && b->attackCooldown == 0) {
        bothSounds(ch, 255);
        b->attackCooldown = 60;
        choose(a, second ? 713 : 252, 1.0f, 0.0f);
    } else if (standing(ch) && pressedB(a)) {
        request(a, 198, 0);
    } else {
        refuse(a);
    }
}

// ---- 25, 64, 33, 34: melee weapons with an attack combo

static void attackWith(ActionCall* a, s32 first, s32 second, s32 finisher, float speed) {
    const s32 pick = character_pickAttackAnimation(a->ch, first, second, finisher);
    // Set before the result is looked at, so it stands even after a refused attack.
    a->ch->soundCodeB = 255;
    if (pick == ACTION_REFUSED)
        refuse(a);
    else
        choose(a, pick, speed);
}

static void comboWeapon(ActionCall* a) {
    Character* ch = a->ch;
    CharacterBrain* b = a->brain;
    const bool second = a->code == 64;
    // Tested before the state, so a reaction also blocks taking the weapon out.
    if (a->inReaction) {
        b->actionTimer = 0;
        consume(a);
        return;
    }
    if (b->state != a->code) {
        requestOnB(a, second ? 706 : 270, a->code);
    } else if (b->animRequest != ANIM_REQUEST_HELD) {
        // The weapon is not fully in hand yet, or is on its way out of it, so Z and B have to
        // wait.
        notStarted(a);
    } else if (pressedZ(a)) {
        attackWith(a, 275, 275, 281, 1.0f);
    } else if (standing(ch) && pressedB(a)) {
        request(a, second ? 707 : 272, 0);
    } else {
        refuse(a);
    }
}

static void clubWeapon(ActionCall* a) {
    Character* ch = a->ch;
    CharacterBrain* b = a->brain;
    const bool second = a->code == 34;
    if (a->forced && riding(ch)) {
        dropSet(a, second ? 86 : 88);
        return;
    }
    if (a->inReaction) {
        b->actionTimer = 0;
        consume(a);
        return;
    }
    // In the air code 33 does nothing. Code 34 goes on to requestOnB, which refuses a character
    // that is not standing.
    const bool airborne = !onGround(a);
    if (airborne && !second) {
        notStarted(a);
        return;
    }
    if (b->state != a->code || (second && airborne)) {
        requestOnB(a, second ? 349 : 288, a->code, 1.4f);
    } else if (b->animRequest != ANIM_REQUEST_HELD) {
        notStarted(a);
    } else if (pressedZ(a)) {
        if (second)
            attackWith(a, 351, 351, 351, 1.3f);
        else
            attackWith(a, 297, 298, 296, 1.3f);
    } else if (standing(ch) && pressedB(a)) {
        request(a, second ? 350 : 289, 0, 1.4f);
    } else {
        refuse(a);
    }
}

// ---- 35: six shots to a load

static void loadedGun(ActionCall* a) {
    Character* ch = a->ch;
    CharacterBrain* b = a->brain;
    if (b->state != 35) {
        requestOnB(a, 355, 35);
        return;
    }
    if (a->forced && riding(ch)) {
        character_detachSet(ch, 22);
        notStarted(a);
        return;
    }
    if (a->inReaction) {
        consume(a);
        return;
    }
    // The sixth shot brings the count to 6, so the reload starts on a later call on the ground. A
    // reloads early, but not during the reload 622 itself. The cooldown of 180 holds back shots
    // meanwhile.
    if ((b->shotCount > 5 || (pressedA(a) && !plays(ch, 622))) && ch->heightAboveGround == 0.0f) {
        bothSounds(ch, 255);
        b->attackCooldown = 180;
        b->shotCount = 0;
        choose(a, 622);
        return;
    }
    if (b->aimFromView && b->animRequest == ANIM_REQUEST_HELD) {
        ch->soundCodeB = 0;
        ch->soundCodeA = 10;
        ch->animRequestCooldown = 10;
        // Unlike in viewGun, the ray event waits for the cooldown as well.
        if (anyZ(a) && b->attackCooldown == 0) raise(a, PENDING_SHOOT_RAY);
        if (plays(ch, 355)) {
            notStarted(a);
        } else if (onlyBrainZ(a) && plays(ch, 357)) {
            // A shot starts only from the aiming pose 357, and the pose is kept while the cooldown
            // runs. This branch and the one outside the view both count the shot, or the reload
            // would come late.
            if (b->attackCooldown == 0) {
                raise(a, PENDING_STATE_EVENT);
                b->shotCount++;
                b->attackCooldown = 30;
                bothSounds(ch, 255);
                choose(a, 359, 1.0f, 0.0f);
            } else {
                choose(a, 357);
            }
        } else if (plays(ch, 359)) {
            notStarted(a);
        } else {
            choose(a, 357);
        }
        return;
    }
    ch->animRequestCooldown = 20;
    if (pressedZ(a) && !plays(ch, 355) && !plays(ch, 358) && b->attackCooldown == 0) {
        bothSounds(ch, 255);
        b->shotCount++;
        b->attackCooldown = 30;
        choose(a, 358, 1.0f, 0.0f);
    } else if (standing(ch) && pressedB(a)) {
        request(a, 356, 0);
    } else {
        refuse(a);
    }
}

// ---- 36: the hand weapon of set 99

static bool hardSurface(const Character* ch) {
    // Only the low five bits are compared. The four listed values let strikeWeapon add its delayed
    // sound.
    const u32 s = ch->groundSurface & 0x1F;
    return s == 3 || s == 5 || s == 6 || s == 9;
}

static void strikeWeapon(ActionCall* a) {
    Character* ch = a->ch;
    CharacterBrain* b = a->brain;
    if (b->state != 36) {
        requestOnB(a, 338, 36);
        return;
    }
    if (a->forced) {
        // The put-away animation needs the weapon in hand and a standing character; in other cases
        // set, request and sound codes are cleared at once.
        if (standing(ch) && b->animRequest == ANIM_REQUEST_HELD) {
            request(a, 341, 0);
        } else {
            character_detachSet(ch, 99);
            b->animRequest = ANIM_REQUEST_NONE;
            bothSounds(ch, 0);
            notStarted(a);
        }
        return;
    }
    if (a->inReaction) {
        consume(a);
        return;
    }
    if (b->aimFromView && b->animRequest == ANIM_REQUEST_HELD) {
        ch->soundCodeB = 0;
        ch->soundCodeA = 10;
        ch->animRequestCooldown = 10;
        if (anyZ(a) && b->attackCooldown == 0) raise(a, PENDING_SHOOT_RAY);
        if (plays(ch, 338)) {
            notStarted(a);
        } else if (onlyBrainZ(a) && plays(ch, 343)) {
            if (b->attackCooldown == 0) {
                raise(a, PENDING_STATE_EVENT);
                bothSounds(ch, 255);
                b->attackCooldown = 120;
                choose(a, 342, 1.0f, 0.0f);
                if (ch->player != nullptr && standing(ch) && hardSurface(ch))
                    sound_playOnCharacterDelayed(747 + (s32)math_randomBelow(3), ch, 32000, 100, 120, 110);
            } else {
                choose(a, 343);
            }
        } else if (plays(ch, 342)) {
            notStarted(a);
        } else {
            choose(a, 343);
        }
        return;
    }
    ch->animRequestCooldown = 20;
    if (pressedZ(a) && !plays(ch, 338) && b->attackCooldown == 0) {
        bothSounds(ch, 255);
        b->attackCooldown = 120;
        choose(a, 340, 1.0f, 0.0f);
    } else if (standing(ch) && pressedB(a)) {
        request(a, 341, 0);
    } else {
        refuse(a);
    }
}

// ---- 38: the held throwable

static void lowerHeldCount(CharacterBrain* b) {
    if (b->heldCount != 0) b->heldCount--;
}

// pickUpBlock drives the throw: READY takes the item in hand, HELD waits for C-down to be let go,
// RELEASED starts the throw animation, and THROWN spawns the item on the following call. READY has
// to be set from outside this function.
static void throwable(ActionCall* a) {
    Character* ch = a->ch;
    CharacterBrain* b = a->brain;
    const bool firstKinds = ch->kind == 117 || ch->kind == 177;
    const s32 first = firstKinds ? 374 : 373;
    const s32 set = firstKinds ? 100 : 44;
    const s32 spawnArgument = firstKinds ? 17 : 18;
    const s32 throwAnim = firstKinds ? 363 : 364;
    // A throw lets the item go on the next call, a reaction in the holding
    // state drops it: either way it becomes a character of its own.
    if (b->pickUpBlock == STAGE_THROWN || (a->inReaction && b->state == 38)) {
        // A thrown item spawns without the set being looked for. After a reaction it spawns only
        // if the set is on the character, so an item not yet attached produces nothing.
        if (attach_find(ch, set, 0) != nullptr || b->pickUpBlock == STAGE_THROWN) {
            character_detachSet(ch, set);
            {
                // The spawn entry takes no character parameter, so the scope names ch for it. The
                // argument is 17 or 18 plus 0x10000.
                const CharacterScope current(ch, character_slotOf(ch));
                runAction(action_spawnFromRecord, (u32)spawnArgument + 0x10000);
            }
            lowerHeldCount(b);
        }
        b->pickUpBlock = 0;
        b->animRequest = ANIM_REQUEST_NONE;
        b->state = 0;
        consume(a);
        return;
    }
    if (a->inReaction) {
        b->state = 0;
        consume(a);
        return;
    }
    aimR(a);
    notStarted(a);
    switch (b->pickUpBlock) {
    case STAGE_READY:
        if (b->state == 38) break;
        b->state = 38;
        b->animRequest = ANIM_REQUEST_STATE;
        bothSounds(ch, 30);
        ch->animRequestCooldown = 30;
        b->pickUpBlock = STAGE_HELD;
        b->holdTime = 240;
        b->actionCounter++;
        choose(a, first);
        break;
    case STAGE_HELD:
        // Letting go of C-down moves on to the throw unless HOLD_FLAG_KEEP is set. The timer below
        // runs in the same call and can still override this by ending the hold.
        if (!(player_buttonsHeldRaw & PAD_BUTTON_C_DOWN) && !(ch->holdFlags & HOLD_FLAG_KEEP))
            b->pickUpBlock = STAGE_RELEASED;
        // Compared before subtracting, so the counter does not wrap below 0. At 2 ticks a call,
        // 240 runs out on the 120th call, and the set is then released without a throw animation.
        if (b->holdTime > ticks()) {
            b->holdTime = (u16)(b->holdTime - ticks());
        } else {
            b->holdTime = 0;
            b->pickUpBlock = 0;
            b->state = 0;
            ch->guardTimer = 0;
            character_releaseHeldSet(ch);
        }
        break;
    case STAGE_RELEASED:
        // The throw waits for ground contact and for the take-out animation to finish; until then
        // the stage stays RELEASED.
        if (!onGround(a) || plays(ch, first)) break;
        bothSounds(ch, 255);
        b->pickUpBlock = STAGE_THROWN;
        b->state = 0;
        b->animRequest = ANIM_REQUEST_PLAIN;
        lowerHeldCount(b);
        choose(a, throwAnim);
        break;
    default: break;
    }
}

// ---- 55, 56, 57: guns of sets 133, 123 and 130

static void randomShotGun(ActionCall* a) {
    Character* ch = a->ch;
    CharacterBrain* b = a->brain;
    if (b->state != 55) {
        requestOnB(a, 503, 55, 1.4f);
        return;
    }
    if (a->forced && riding(ch)) {
        character_detachSet(ch, 133);
        notStarted(a);
        return;
    }
    if (a->inReaction) {
        consume(a);
        return;
    }
    ch->animRequestCooldown = 10;
    aimZR(a);
    if (pressedZ(a) && !plays(ch, 503) && b->attackCooldown == 0) {
        b->attackCooldown = 120;
        bothSounds(ch, 255);
        choose(a, (port_traced_random_next() & 3) == 0 ? 565 : 500, 1.0f, 0.0f);
    } else if (pressedB(a)) {
        if (standing(ch))
            request(a, 504, 0, 1.4f);
        else
            refuse(a);
    } else {
        notStarted(a);
    }
}

enum : s32 { CHARGE_CUT = 175, CHARGE_MAX = 7680 };

static void beamWeapon(ActionCall* a) {
    Character* ch = a->ch;
    CharacterBrain* b = a->brain;
    if (b->state != 56) {
        requestOnB(a, 477, 56, 1.4f);
        return;
    }
    if (a->forced && riding(ch)) {
        character_detachSet(ch, 123);
        notStarted(a);
        return;
    }
    if (a->inReaction) {
        consume(a);
        return;
    }
    ch->animRequestCooldown = 10;
    aimZR(a);
    if (plays(ch, 477)) {
        notStarted(a);
        return;
    }
    if (heldZ(a)) {
        aimingWalk(a, ITEM_ROW_BEAM, 0.0f);
        // The rate gains 10 per tick, and the level is cut to 175 before the rate is added. At one
        // tick a call the level goes 10, 30, 60, 100, 150, 210 and then 175 + 70 = 245, so past
        // the cut it follows the rate alone, up to 7680.
        b->chargeRate = (s16)(b->chargeRate + 10 * ticks());
        s32 level = b->chargeLevel > (s32)CHARGE_CUT ? (s32)CHARGE_CUT : (s32)b->chargeLevel;
        level += b->chargeRate * ticks();
        b->chargeLevel = (u16)(level > CHARGE_MAX ? CHARGE_MAX : level < 0 ? 0 : level);
        return;
    }
    // A call that gets here without Z held discards the charge, so the next one starts from 0.
    b->chargeLevel = 0;
    b->chargeRate = 0;
    if (standing(ch) && pressedB(a))
        request(a, 478, 0, 1.4f);
    else
        refuse(a);
    // Depends only on brainButtons and comes after the put-away test, so it can run beside either
    // result.
    if (brainZ(a)) fxutil_startTask65ForCharacter(ch, 5, 120, 255, 1);
}

static void roundsGunShotSound(Character* ch) {
    // The character's earlier sounds are stopped first, so shots in quick succession cut each
    // other off instead of piling up.
    sound_stopOwner(nullptr, ownerWord(ch), ch->id);
    sound_queue(755 + (s32)(port_traced_random_next() & 1), (s32)ch->posX, (s32)ch->posY, (s32)ch->posZ, 32000, 1500,
                500, nullptr, ownerWord(ch), ch->id, 0, 0);
    if (ch->player != nullptr)
        sound_playOnCharacterDelayed(747 + (s32)math_randomBelow(3), ch, 32000, 100, 120, 30);
}

static void roundsGun(ActionCall* a) {
    Character* ch = a->ch;
    CharacterBrain* b = a->brain;
    if (b->state != 57) {
        if (requestOnB(a, 494, 57, 1.4f)) b->holdTimer = 30;
        return;
    }
    if (a->forced && riding(ch)) {
        character_detachSet(ch, 130);
        notStarted(a);
        return;
    }
    if (a->inReaction) {
        consume(a);
        return;
    }
    ch->animRequestCooldown = 10;
    aimZR(a);
    if (plays(ch, 494)) {
        notStarted(a);
        return;
    }
    if (plays(ch, 542)) ch->soundCodeB = 255;
    // 542 starts when the timer reaches 0 or on A, but only on the ground. A does not restart it
    // while it is playing.
    if ((b->holdTimer == 0 || (pressedA(a) && !plays(ch, 542))) && ch->heightAboveGround == 0.0f) {
        b->holdTimer = 30;
        bothSounds(ch, 255);
        choose(a, 542);
    } else if (pressedZ(a) && !plays(ch, 542)) {
        roundsGunShotSound(ch);
        // A moving character gets no firing animation: indexed action 83 runs and the call is
        // refused. One at rest plays 491. The sound has been made in both cases.
        if (ch->speed != 0.0f) {
            runAction(action_runIndexed, 83);
            refuse(a);
        } else {
            choose(a, 491);
        }
    } else if (standing(ch) && pressedB(a)) {
        request(a, 495, 0, 1.4f);
    } else {
        refuse(a);
    }
}

// ---- 58: the creature thrown from the hand

static Character* heldCreature(const Character* ch, s32 kind) {
    // The creature is found through its link: its ownerSlotPlus1 holds the carrier's slot plus 1.
    // The first match in slot order is returned, or null, which the callers check.
    const s32 link = character_slotOf(ch) + 1;
    for (s32 s = 0; s < CHARACTER_SLOTS; s++) {
        Character* c = &characters[s];
        if (c->classId != 0 && c->kind == kind && c->ownerSlotPlus1 == link) return c;
    }
    return nullptr;
}

static void creatureThrow(ActionCall* a) {
    Character* ch = a->ch;
    CharacterBrain* b = a->brain;
    const bool map63 = game_currentMap == MAP_CREATURE_186;
    const s32 kind = map63 ? CREATURE_KIND_MAP_63 : CREATURE_KIND;
    if (a->inReaction) {
        if (b->state == 58) {
            Character* c = heldCreature(ch, kind);
            if (c != nullptr) {
                // Cutting the link with no speed left and a gravity of 4 lets the creature drop
                // where it is.
                c->ownerSlotPlus1 = 0;
                c->velY = 0.0f;
                c->speed = 0.0f;
                c->gravity = 4.0f;
            }
            b->pickUpBlock = 0;
            b->state = 0;
            b->animRequest = ANIM_REQUEST_NONE;
        }
        consume(a);
        return;
    }
    aimR(a);
    notStarted(a);
    if (b->pickUpBlock == STAGE_TAKE) {
        // The set goes on before the search. If no creature is linked to this character after
        // that, the stage returns to 0 and nothing is taken.
        if (b->state != 58) attach(ch, map63 ? 159 : 134);
        Character* c = heldCreature(ch, kind);
        if (c == nullptr) {
            b->pickUpBlock = 0;
            return;
        }
        b->state = 58;
        b->animRequest = ANIM_REQUEST_STATE;
        ch->soundCodeB = 30;
        ch->soundCodeA = 255;
        ch->animRequestCooldown = 255;
        b->pickUpBlock = STAGE_HAND;
        // While this is nonzero, character_performAttack passes over the creature.
        c->guardTimer = 255;
        character_setScale(c, 1.0f, 1.0f);
        c->flagsB = 0x401807;
        c->relatedSlot = (u8)(character_slotOf(ch) + 1);
        // Read again at the throw: the lower it has fallen by then, the harder the throw.
        c->specialState = 240;
        c->leashRadius = 240;
        character_playAnimation(c, 2, 0, 1.0f, (float)BLEND, 0.0f, 0.0f);
        charfx_burstHandler(c);
        choose(a, 505);
    } else if (b->pickUpBlock == STAGE_HAND) {
        if (!(player_buttonsHeldRaw & PAD_BUTTON_C_DOWN)) b->pickUpBlock = STAGE_LET_GO;
    } else if (b->pickUpBlock == STAGE_LET_GO && onGround(a) && !plays(ch, 505)) {
        bothSounds(ch, 255);
        b->pickUpBlock = 0;
        b->state = 0;
        b->animRequest = ANIM_REQUEST_NONE;
        lowerHeldCount(b);
        b->actionCounter++;
        Character* c = heldCreature(ch, kind);
        if (c != nullptr) {
            c->ownerSlotPlus1 = 0;
            // The speed grows as specialState falls: 240 gives 40, 120 gives 120 * 210 / 240 + 40
            // = 145, and 0 gives 250.
            const s32 v = (240 - c->specialState) * 210 / 240 + 40;
            const float degrees = b->jumpBlock ? 30.0f - b->aimPitch : 30.0f;
            float out[3];
            // Splits the speed by the throw angle: out[0] becomes the forward speed and -out[2]
            // the upward speed. The angle is 30 degrees, less the aim pitch when jumpBlock is set.
            math_polarOffset(out, (s16)(s32)(degrees * MATH_DEG_TO_HEADING), 0.0f, (float)v);
            c->speed = out[0];
            c->velY = -out[2];
            c->gravity = 4.0f;
            c->heading = c->headingTarget = (s16)(ch->heading - b->aimAngle);
        }
        choose(a, 508);
    }
}

// ---- 59: the gun of set 137

static void aimedGun(ActionCall* a) {
    Character* ch = a->ch;
    CharacterBrain* b = a->brain;
    auto removeAll = [&] {
        character_detachSet(ch, 137);
        b->animRequest = ANIM_REQUEST_NONE;
        b->state = 0;
    };
    // Matches set and request to the state, so only a drawn gun stays attached. The action then
    // goes on.
    if (cutscene_holdCountdown != 0) {
        if (b->state != 59) {
            character_detachSet(ch, 137);
            b->animRequest = ANIM_REQUEST_NONE;
        } else {
            attach(ch, 137);
            b->animRequest = ANIM_REQUEST_HELD;
        }
    }
    if (ch->liquidState && (b->state == 59 || b->animRequest != ANIM_REQUEST_NONE)) {
        removeAll();
        bothSounds(ch, 0);
        notStarted(a);
        return;
    }
    if (b->state != 59) {
        requestOnB(a, 549, 59);
        return;
    }
    if (a->forced) {
        // Riding, a reaction or carrying someone removes the gun at once; a standing character
        // puts it away with 550.
        if (riding(ch) || a->inReaction || ch->carrying != 0) {
            removeAll();
            notStarted(a);
        } else if (standing(ch)) {
            request(a, 550, 0);
        } else {
            removeAll();
            ch->soundCodeA = 0;
            refuse(a);
        }
        return;
    }
    if (a->inReaction) {
        consume(a);
        return;
    }
    ch->animRequestCooldown = 20;
    aimZR(a);
    // These come from player_buttonsHeldRaw, not from a->held, which the choice of shot animation
    // further down still uses for R.
    const bool rawZ = (player_buttonsHeldRaw & PAD_BUTTON_Z) != 0;
    const bool rawR = (player_buttonsHeldRaw & PAD_BUTTON_R) != 0;
    if (b->attackCooldown == 0 && (rawZ || brainZ(a)))
        raise(a, b->jumpBlock == 2 ? PENDING_HAND_ATTACK_0 : PENDING_SHOOT_RAY);
    // The take-out and the four shot animations. While one of them plays, neither an aiming pose
    // nor a new shot replaces it.
    const bool busy = plays(ch, 549) || plays(ch, 546) || plays(ch, 551) || plays(ch, 566) || plays(ch, 567);
    if (rawR && rawZ) {
        ch->soundCodeB = 0;
        ch->soundCodeA = 8;
        ch->animRequestCooldown = 8;
        if (busy)
            notStarted(a);
        else if (ch->moveSpeedFactor < 1.0f)
            choose(a, b->aimStance > 0 ? 547 : 545);
        else if (ch->moveSpeedFactor < 20.0f)
            choose(a, 547);
        else
            choose(a, 795, ch->speed / 22.0f + 0.4f);
        return;
    }
    // Two ways to fire: pressing Z without R, or holding R after Z has left the raw buttons while
    // brainButtons still has it. With R held, the shot therefore does not come while Z is down.
    const bool shot = b->attackCooldown == 0 && !busy &&
                      ((pressedZ(a) && !rawR) || (rawR && !rawZ && brainZ(a)));
    if (shot) {
        raise(a, PENDING_STATE_EVENT);
        bothSounds(ch, 255);
        b->attackCooldown = 60;
        const bool rare = (port_traced_random_next() & 3) == 0;
        if (heldR(a))
            choose(a, rare ? 567 : 551, 1.0f, 0.0f);
        else
            choose(a, rare ? 566 : 546, 1.0f, 0.0f);
    } else if (standing(ch) && pressedB(a)) {
        request(a, 550, 0);
    } else {
        refuse(a);
    }
}

// ---- 60: swinging a carried character about

static s32 magnitude(s32 v) { return v < 0 ? -v : v; }

static void swingCarried(ActionCall* a) {
    Character* ch = a->ch;
    CharacterBrain* b = a->brain;
    // Set on every call, so character_applyHitRules uses rule set 47 when this character is hit.
    ch->reactionRuleSet = 47;
    if (ch->carrying == 0) {
        if (!pressedB(a) || !onGround(a) || ch->animRequestCooldown != 0 || plays(ch, 637)) {
            notStarted(a);
            return;
        }
        const bool inCombo = ch->animId >= 634 && ch->animId <= 637;
        s32 anim;
        if (ch->soundCodeB == 0 || !inCombo) {
            anim = 634;
        } else if (ch->animRestartPending || ch->hitCooldown) {
            // The combo goes on only if the last swing hit someone, which sets hitCooldown, or if
            // a restart is pending: 634 leads to 635 and so on up to 637. The cooldown is cleared
            // below, so an old hit does not carry the combo further.
            anim = ch->animId + 1;
        } else {
            refuse(a);
            return;
        }
        ch->hitCooldown = 0;
        bothSounds(ch, 255);
        choose(a, anim);
        return;
    }
    bothSounds(ch, 255);
    // pickUpWord keeps the spin between calls. It loses 20 per call toward 0, and small values
    // stop dead: 300 becomes 280, and 15 becomes 0.
    s32 spin = b->pickUpWord;
    spin = spin > 0 ? (spin > 20 ? spin - 20 : 0) : (spin < -20 ? spin + 20 : 0);
    if (ch->moveSpeedFactor > 10.0f) {
        // crankCounter holds the jumpHeading of the previous call, so d is how far it has turned.
        // Turns of 257 to 8191 push the spin by 40, a net gain of 20 after the loss above; smaller
        // jitter and larger jumps add nothing.
        const s32 d = (s16)(b->jumpHeading - b->crankCounter);
        if (magnitude(d) <= 8191 && magnitude(d) > 256) {
            spin += d > 0 ? 40 : -40;
            spin = spin > SPIN_LIMIT ? SPIN_LIMIT : spin < -SPIN_LIMIT ? -SPIN_LIMIT : spin;
        }
    }
    const s16 oldHeading = ch->heading;
    // The spin is in heading units per call at a frameFactor100 of 100, so the limit of 4096 is a
    // sixteenth of a turn.
    ch->heading = ch->headingTarget = (s16)(ch->heading + character_frameFactor100 * spin / 100);
    // Above 512 the sound marks each pass of the view direction's mark. For positive spin the
    // relative angle falls, so going from 0x7100 to 0x6F00 crosses 0x7000 and plays it once.
    if (spin < -512 || spin > 512) {
        const u16 before = (u16)(character_viewHeading - oldHeading);
        const u16 after = (u16)(character_viewHeading - ch->heading);
        const bool passing = spin < 0 ? ((u16)(before - 0x1000) > 0xE000 && after >= 0x1000 && after <= 0x6FFF)
                                      : (before > 0x7000 && after <= 0x7000);
        if (passing) runAction(action_playSoundChannelA, (u32)SPIN_SOUND_WORD);
    }
    // Stored only after d has been taken; earlier, the difference would read as 0 and the spin
    // could not grow.
    b->crankCounter = (u16)b->jumpHeading;
    b->pickUpWord = (s16)spin;
    const s32 size = magnitude(spin);
    // A spin of up to 200 takes 648, up to 2000 takes 646, and above that 638.
    choose(a, size <= 200 ? 648 : size > 2000 ? 638 : 646, 1.0f, level_introFlag ? 0.0f : 16.0f);
    if (!pressedB(a)) return;
    // Let go: only a character that is there (id 6) flies off.
    Character* c = character_findById(CREATURE_ID_60);
    // Without that character the carrier keeps spinning and carrying stays set.
    if (c == nullptr) return;
    c->reactionTimer = 0;
    c->carriedBy = 0;
    c->script = nullptr;
    c->scriptId = 2;
    // The throw speed has two slopes: a spin of 2600 gives 3600 / 36 = 100, and a spin of 400
    // gives 2400 / 80 = 30.
    c->speed = size > 2000 ? (float)(size + 1000) / 36.0f : (float)(size + 2000) / 80.0f;
    ch->carrying = 0;
    ch->soundCodeA = 0;
    ch->soundCodeB = 10;
}

// ---- By code

void character_runItemAction(ActionCall* a) {
    switch (a->code) {
    case 2:
    case 10:
    case 19:
    case 52: itemAction(a); break;
    case 9: carriedWeapon(a); break;
    case 12:
    case 22: handWeapon(a); break;
    case 18: handGun(a); break;
    case 20:
    case 63: raisedWeapon(a); break;
    case 21: walkingWeapon(a); break;
    case 24:
    case 65: viewGun(a); break;
    case 25:
    case 64: comboWeapon(a); break;
    case 33:
    case 34: clubWeapon(a); break;
    case 35: loadedGun(a); break;
    case 36: strikeWeapon(a); break;
    case 38: throwable(a); break;
    case 55: randomShotGun(a); break;
    case 56: beamWeapon(a); break;
    case 57: roundsGun(a); break;
    case 58: creatureThrow(a); break;
    case 59: aimedGun(a); break;
    case 60: swingCarried(a); break;
    default: notStarted(a); break;
    }
}
