// The characters' per-frame update pass. Once a frame (and from the
// cutscene player while a cutscene lets the characters run) the pass spawns
// the characters that are due, then walks slots 0 to 24 in order: each live
// character gets the per-character globals set up (current character, frame
// factor, controller of a player slot), the fall-out-of-the-world rule, its
// class handler and the bookkeeping after it. The shared end step then
// records the players' prop contacts and runs two pass-level services.
//
// Frame values: the frame's tick count (game_frameTicks, read as a byte
// here), the frame time in 30 Hz frames and its inverse are the game flow's;
// a catch-up turn in multiplayer rewrites the three for one character and
// puts them back after it.
#include "game/characters/character_update.h"

#include "game/characters/animation.h"
#include "game/characters/character_class_player.h"
#include "game/characters/character_classes.h"
#include "game/characters/character_slots.h"
#include "game/characters/character_spawn.h"
#include "game/Effects/ClassHooks/classhooks.h"
#include "game/characters/character_death.h"
#include "game/characters/character_kind_textures.h"
#include "game/characters/character_face.h"
#include "game/characters/character_fade.h"
#include "game/characters/character_kinds.h"
#include "game/core/math_trig.h"
#include "game/objects/moneyfx.h"
#include "game/characters/hit.h"
#include "game/characters/character_look.h"
#include "game/characters/character_route.h"
#include "game/characters/character_status.h"
#include "game/characters/character_motion.h"
#include "game/collision/collision_cull.h"
#include "game/collision/collision_props.h"
#include "game/collision/collision_sweep.h"
#include "game/core/prop.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/flow/msg_state.h"
#include "port.h"
#include "game/frontend/setup.h"
#include "game/frontend/match_stats.h"
#include "game/frontend/msgbox.h"
#include "game/levels/placement.h"
#include "game/levels/level_state.h"
#include "game/levels/cast.h"
#include "game/levels/effect_objects.h"
#include "game/levels/level_resets.h"
#include "game/levels/player_stats.h"
#include "game/levels/prop_passes.h"
#include "game/player/player_record.h"
#include "game/sound/sound_character.h"
#include "port/port_calltrace.h"
#include "port_ram.h"

GAME_BSS2 u8 character_updatingSlot;
GAME_BSS2 PadInput* character_controller;
GAME_BSS2 u32 character_tickClock;
GAME_BSS2 s32 character_viewHeading;
GAME_BSS2 u8 character_floorSound;
GAME_BSS2 u16 character_deferredTicks;
GAME_BSS2 u32 character_playerPassWord;
GAME_BSS2 u8 character_frontEndEvent;
GAME_BSS2 u8 character_respawnBusy;
// The controller of a player slot beyond the four pads: no buttons and a
// centred stick, cleared before each update that uses it.
GAME_BSS2 PadInput character_blankController;

enum : s32 {
    UPDATED_SLOTS = 25,              // slot 25, the overflow slot, is never updated
    MAP_NO_ALTERNATE_TURNS = 51,     // every character takes every pass there
    PROP_CONTACT_HOLD_TICKS = 5,
    SENSOR_SOUND_A = 475,            // class 18: the owner's script becomes 2
    SENSOR_SOUND_B = 476,            // ... or 3
    SENSOR_SOUND_VOLUME = 32000,
    SENSOR_SOUND_NEAR = 500,
    SENSOR_SOUND_FAR = 2500,
    EXPIRING_UPDATES = 30,           // class 3 lives for 31 updates
    ANIMATED_GUARD_TIMER = 100,
    FLOOR_SOUND_SHIFT = 28,
    FLOOR_SOUND_KINDS = 6,           // 6 and 7 count as 0
    PLAYER_STAT_HEALTH = 5,          // player_setStat kind of the health
};

enum : u32 {
    FLAGS_A_PASS_CLEARED = 0x2000 | 0x8000 | 0x10000 | 0x100000,  // cleared at each update
    FLAGS_B_KIND8_ZONES = 0x400000,
    FLAGS_B_LEFTOVER = 0x1000000,
    FLAGS_C_SKIP_HANDLER = 0x200,
    OPTION_LONG_FRAMES = 0x100,      // multiplayer: frame factors up to 5
    PROP_CONTACT_BITS = 0x84,        // the prop's contact flags for a touching player
};

static const float FRAME_FACTOR_CAP = 2.0f;
static const float FRAME_FACTOR_CAP_LONG = 5.0f;
static const float PLAYER_NO_YAW_OVERRIDE = 999.0f;

// A prop's carrier byte (slot + 100 of the character carrying it, 0 none):
// a byte of the record that no other code uses.
static u8& prop_carrier(Prop* p) { return p->bytes92[12]; }

// ---- Class handlers ----

void character_updateClassExpiring(Character* ch) {
    if (++ch->classCounter > EXPIRING_UPDATES) character_free(ch, CHARACTER_FREE_KILLED);
}

void character_updateClass5(Character*) {}
void character_updateClass6(Character*) {}
void character_updateClass8(Character* ch) { character_updateHeadingOnly(ch); }
void character_updateHeadingOnly(Character* ch) { character_setHeadingDegrees(ch); }

void character_updateClassAnimated(Character* ch) {
    ch->guardTimer = ANIMATED_GUARD_TIMER;
    character_setHeadingDegrees(ch);
    character_playAnimation(ch, 0, 0, 1.0f, 0.0f, 0.0f, 0.0f);
}

void character_updateClass18(Character* ch) {
    if (ch->ownerSlotPlus1 == 0) return;
    Character* owner = &characters[ch->ownerSlotPlus1 - 1];
    s32 slot = character_slotOf(ch);
    for (s32 j = 0; j < playerCount; j++) {
        if (characters[j].standingOn != slot + 1 || owner->scriptId != 1) continue;
        owner->script = nullptr;
        bool two = (port_traced_random_next() & 1) != 0;
        owner->scriptId = two ? 2 : 3;
        sound_playOnCharacter2(two ? SENSOR_SOUND_A : SENSOR_SOUND_B, owner, SENSOR_SOUND_VOLUME, SENSOR_SOUND_NEAR,
                               SENSOR_SOUND_FAR);
    }
}

void character_updateClassUntilDead(Character* ch) {
    if (ch->health == 0) character_free(ch, CHARACTER_FREE_KILLED);
}

void character_updateClassUntilAnimEnd(Character* ch) {
    const AnimationState* state = (const AnimationState*)ch->anim;
    if (state != nullptr && !(state->frame[0] < state->frameCount[0] - 1.0f)) character_free(ch, CHARACTER_FREE_PLAIN);
}

void character_updateClass39(Character* ch) {
    character_setHeadingDegrees(ch);
    ch->flagsB |= FLAGS_B_LEFTOVER;
    u8 ticks = (u8)game_frameTicks;
    if (ticks < (u16)ch->scriptWait) {
        ch->scriptWait = (s16)((u16)ch->scriptWait - ticks);
        return;
    }
    ch->scriptWait = 0;
    if (ch->joints == nullptr) character_free(ch, CHARACTER_FREE_KILLED);
}

// One row per class; two class numbers share the on-foot and the bomb handlers.
CharacterClassHandler const character_classHandlers[CHARACTER_CLASSES] = {
    nullptr,                              // 0 free slot
    character_updateClassPlayer,          // 1
    character_updateClassNpc,             // 2
    character_updateClassExpiring,        // 3
    character_updateClassMissile,         // 4
    character_updateClass5,               // 5
    character_updateClass6,               // 6
    character_updateClass7,               // 7
    character_updateClass8,               // 8
    character_updateClass9,               // 9
    character_updateClass10,              // 10
    character_updateClass11,              // 11
    character_updateClassFlyer,           // 12
    character_updateHeadingOnly,          // 13
    nullptr,                              // 14 not used
    character_updateClassAnimated,        // 15
    character_updateClass16,              // 16
    character_updateClassNpc,             // 17
    character_updateClass18,              // 18
    character_updateClass19,              // 19
    character_updateClass19,              // 20
    character_updateClass21,              // 21
    nullptr,                              // 22 not used
    nullptr,                              // 23 not used
    character_updateClass24,              // 24
    character_updateClassUntilDead,       // 25
    character_updateClass26,              // 26
    character_updateClassUntilAnimEnd,    // 27
    character_updateClass28,              // 28
    nullptr,                              // 29 not used
    character_updateClass30,              // 30
    character_updateClass31,              // 31
    character_updateClass32,              // 32
    character_updateClass33,              // 33
    nullptr,                              // 34 not used
    character_updateClass35,              // 35
    character_updateClass36,              // 36
    character_updateClass37,              // 37
    character_updateClass38,              // 38
    character_updateClass39,              // 39
    character_updateClass40,              // 40
    character_updateClass41,              // 41
    character_updateClassSinking,         // 42
};

typedef void (*LevelCharacterHook)(Character* ch);
// The per-level hooks by the level descriptor's hook bytes; 0 is none.
static const LevelCharacterHook character_levelHooksBefore[] = {nullptr, character_levelHookBefore1};
static const LevelCharacterHook character_levelHooksAfter[] = {nullptr, character_levelHookAfter1};
enum : s32 { LEVEL_CHARACTER_HOOKS = 2 };

static void character_runLevelHook(const LevelCharacterHook* table, u8 number, Character* ch) {
    if (number != 0 && number < LEVEL_CHARACTER_HOOKS) table[number](ch);
}

void character_runClassHandler(Character* ch) {
    if (ch->classId < CHARACTER_CLASSES && character_classHandlers[ch->classId] != nullptr)
        character_classHandlers[ch->classId](ch);
}

// The handlers take the character only: the cutscene's argument has no
// handler that reads it.
void character_runClassHook(Character* ch, s32) { character_runClassHandler(ch); }

// ---- Alternate-pass turns and the linked prop ----

// Sets the frame ticks and the frame time with its inverse from them.
static void character_setFrameTicks(u32 ticks) {
    game_frameTicks = ticks;
    game_frameTime = (float)ticks * 0.5f;
    game_frameTimeInverse = game_frameTime != 0.0f ? 1.0f / game_frameTime : 0.0f;
}

s32 character_takeFrameTurn(Character* ch) {
    CharacterBrain* brain = ch->brain;
    if (brain == nullptr) return CHARACTER_TURN_NORMAL;
    if (ch->joints != nullptr || game_currentMap == MAP_NO_ALTERNATE_TURNS || ch->classId == CHARACTER_CLASS_HANDS_BACK) {
        brain->skippedTicks = 0;
        return CHARACTER_TURN_NORMAL;
    }
    if ((ch->playerNumber & 1) != character_frameParity) {
        brain->skippedTicks = (u8)(brain->skippedTicks + game_frameTicks);
        return CHARACTER_TURN_SKIP;
    }
    if (brain->skippedTicks == 0) return CHARACTER_TURN_NORMAL;
    character_deferredTicks = (u16)game_frameTicks;
    character_setFrameTicks(game_frameTicks + brain->skippedTicks);
    brain->skippedTicks = 0;
    return CHARACTER_TURN_CATCH_UP;
}

void character_syncLinkedProp(Character* ch, s32 detach, s32 clearLink) {
    u16 link = ch->linkedProp;
    if (link == 0) return;
    if (detach == 0 && (link & LINKED_PROP_HELD)) return;
    if ((link & LINKED_PROP_SYSTEM_MASK) != LINKED_PROP_SYSTEM_PROPS) return;
    // A link past the level's props names nothing: the record's byte is
    // from the level data and the level may have fewer props.
    s32 index = link & LINKED_PROP_INDEX_MASK;
    if (prop_array == nullptr || index >= prop_count) return;
    Prop* p = &prop_array[index];
    if (clearLink != 0) {
        prop_carrier(p) = 0;
        ch->linkedProp = 0;
        return;
    }
    prop_carrier(p) = (u8)(character_slotOf(ch) + 100);
    if (detach != 0) {
        prop_carrier(p) = 0;
        return;
    }
    p->collision = (u8)((p->collision & ~PROP_COLLISION_CLASS_MASK) | PROP_COLLISION_CLASS_NONE);
    p->position[0] = (s16)(s32)ch->posX;
    p->position[1] = (s16)(s32)(ch->posY + (float)ch->linkedPropLift);
    p->position[2] = (s16)(s32)ch->posZ;
}

// ---- The pass ----

static void character_startUpdate(Character* ch, s32 slot) {
    ch->standingOn = 0;
    ch->flagsA &= ~FLAGS_A_PASS_CLEARED;
    ch->movedThisFrame = 0;
    character_currentSlot = slot;
}

// The fall-out rule: true when the character left the pass (freed, or a
// player in single-player who lost a life).
static bool character_fellOut(Character* ch, s32 slot) {
    if (ch->posY > (float)ch->lowLimitY) return false;
    if (ch->playerNumber == 255) {
        character_free(ch, CHARACTER_FREE_PLAIN);
        return true;
    }
    if (game_multiplayer) return false;
    character_playerLifeLost(slot);
    return true;
}

static void character_preparePlayerSlot(Character* ch, s32 slot) {
    if (slot >= playerCount) return;
    if (ch->brain != nullptr) {
        s32 left = (s32)ch->brain->tickCountdown - (s32)game_frameTicks;
        ch->brain->tickCountdown = (u8)(left < 0 ? 0 : left);
        ch->brain->passByte = 0;
    }
    if (slot < PAD_PORTS) {
        character_controller = &pad_players[slot];
    } else {
        character_blankController = PadInput{};
        character_controller = &character_blankController;
    }
}

static s32 character_viewHeadingOf(const Character* ch) {
    const Player* player = (const Player*)ch->player;
    if (player == nullptr) return 0;
    float degrees = player->yawOverride != PLAYER_NO_YAW_OVERRIDE ? player->yawOverride : player->yaw;
    return (s32)(degrees * MATH_DEG_TO_HEADING);
}

static void character_setFrameFactor(Character* ch) {
    float cap = game_multiplayer && (game_optionWord & OPTION_LONG_FRAMES) ? FRAME_FACTOR_CAP_LONG : FRAME_FACTOR_CAP;
    float time = game_frameTime < cap ? game_frameTime : cap;
    character_frameFactor = time * ch->timeScale;
    character_frameFactor100 = (u16)(s32)(character_frameFactor * 100.0f);
}

// Everything from the zones to the moved flag for a character that takes
// its turn.
static void character_runUpdate(Character* ch, s32 slot, s32 turn) {
    character_preparePlayerSlot(ch, slot);
    character_viewHeading = character_viewHeadingOf(ch);
    if (ch->playerNumber != 255) placement_updateForCharacter(ch);
    else if (ch->flagsB & FLAGS_B_KIND8_ZONES) placement_applyKind8Zones(ch);
    u32 floor = ch->groundSurface >> FLOOR_SOUND_SHIFT & 7;
    character_floorSound = (u8)(floor < FLOOR_SOUND_KINDS ? floor : 0);
    ch->prevX = ch->posX;
    ch->prevY = ch->posY;
    ch->prevZ = ch->posZ;
    character_setFrameFactor(ch);
    if (level_descriptor != nullptr) character_runLevelHook(character_levelHooksBefore, level_descriptor->characterHookA, ch);
    if (!(ch->flagsC & FLAGS_C_SKIP_HANDLER)) character_runClassHandler(ch);
    if (ch->classId != 0) {
        character_updateExpression(ch);
        character_syncLinkedProp(ch, 0, 0);
        if (slot < playerCount && !character_respawnBusy) player_setStat(ch->playerNumber, PLAYER_STAT_HEALTH, ch->health);
    }
    ch->updatedThisFrame = 1;
    if (turn == CHARACTER_TURN_CATCH_UP) character_setFrameTicks(character_deferredTicks);
    if (ch->posX != ch->prevX || ch->posY != ch->prevY || ch->posZ != ch->prevZ) ch->movedThisFrame = 1;
    if (level_descriptor != nullptr) character_runLevelHook(character_levelHooksAfter, level_descriptor->characterHookB, ch);
}

void character_updateAll() {
    player_inputBlock = 0;
    character_tickClock += (u8)game_frameTicks;
    character_frameCounter++;
    character_frontEndEvent = 0;
    character_playerPassWord = 0;
    character_currentSlot = 0;
    character_spawnAllDue(0);
    character_frameParity ^= 1;
    for (s32 s = 0; s < UPDATED_SLOTS; s++) {
        Character* ch = &characters[s];
        if (ch->classId == 0) continue;
        character_startUpdate(ch, s);
        if (character_fellOut(ch, s)) continue;
        if (ch->visibility == 0) continue;
        character_updatingSlot = (u8)(s + 1);
        ch->updateCount++;
        character_current = ch;
        character_deferredTicks = 0;
        s32 turn = game_multiplayer ? character_takeFrameTurn(ch) : CHARACTER_TURN_NORMAL;
        if (turn == CHARACTER_TURN_SKIP) continue;
        character_runUpdate(ch, s, turn);
    }
    character_endStep();
}

// Player slot j touches a prop: the slot's ledge flag names it (index + 1).
static void character_notePropContact(Character* ch, s32 j) {
    if (ch->propContact == 0) {
        if (ch->brain->propContactHold > 0) ch->brain->propContactHold--;
        return;
    }
    s32 entry = collision_ledgeFlags[j];
    if (entry != 0 && prop_array != nullptr && entry - 1 < prop_count) {
        prop_array[entry - 1].collision |= PROP_CONTACT_BITS;
        if (prop_levelWords != nullptr) prop_levelWords[entry - 1] |= 1u << j;
    }
    ch->brain->propContactHold = PROP_CONTACT_HOLD_TICKS;
}

void character_endStep() {
    for (s32 j = 0; j < playerCount && j < CHARACTER_SLOTS; j++) {
        Character* ch = &characters[j];
        if (ch->classId != 0 && ch->brain != nullptr) character_notePropContact(ch, j);
    }
    character_animateKindTextures();
    msgbox_closeIfDone();
    character_current = &characters[0];
    character_currentSlot = 0;
    character_updatingSlot = 0;
}

// The characters' step after the players' update is named but its steps are
// given nowhere; it is left out.
void character_afterPlayers() { port_left_out("character_afterPlayers"); }
