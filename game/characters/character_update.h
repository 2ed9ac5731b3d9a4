// The characters' per-frame update pass: the class handler table, the pass
// over the slots with the globals every character routine reads while it
// runs, the alternate-pass turns of multiplayer and the linked prop that
// rides with its character.
#pragma once

#include "game/characters/character.h"
#include "game/particles/pad_state.h"
#include "port.h"

// The classes (Character::classId) that have a meaning of their own here.
enum : u32 {
    CHARACTER_CLASS_EXPIRING = 3,
    CHARACTER_CLASS_HEADING_ONLY = 13,
    CHARACTER_CLASS_ANIMATED = 15,
    CHARACTER_CLASS_SENSOR = 18,
    CHARACTER_CLASS_UNTIL_DEAD = 25,
    CHARACTER_CLASS_UNTIL_ANIM_END = 27,
    CHARACTER_CLASS_HANDS_BACK = 37,
    CHARACTER_CLASS_LEFTOVER = 39,
    CHARACTER_CLASSES = 43,
};

// A class's per-frame handler; null entries run no handler.
typedef void (*CharacterClassHandler)(Character* ch);
extern CharacterClassHandler const character_classHandlers[CHARACTER_CLASSES];

// The bits of Character::linkedProp.
enum : u16 {
    LINKED_PROP_INDEX_MASK = 0x0FFF,
    LINKED_PROP_SYSTEM_MASK = 0x7000,
    LINKED_PROP_SYSTEM_PROPS = 0x3000,  // the props system of the message target codes
    LINKED_PROP_HELD = 0x8000,          // the link stays but the prop is not moved
};

// The results of character_takeFrameTurn.
enum : s32 {
    CHARACTER_TURN_SKIP = 0,
    CHARACTER_TURN_NORMAL = 1,
    CHARACTER_TURN_CATCH_UP = 2,  // runs now with the ticks of the skipped passes
};

// The pass's globals (character_current, character_currentSlot and the
// frame factor, counter and parity are declared with the records).
// character_updatingSlot (character.h): slot + 1 of the character being updated, 0 outside the pass
extern PadInput character_blankController;  // the controller record of player slots without a pad
extern PadInput* character_controller;  // the controller record of the current player slot
extern u32 character_tickClock;        // the frame ticks summed over all passes
extern s32 character_viewHeading;      // the current player's camera heading, 16-bit angle units
extern u8 character_floorSound;        // the current character's floor sound kind, 0..5
extern u16 character_deferredTicks;    // the pass's frame ticks while a catch-up turn runs
extern u32 character_playerPassWord;   // summed by the player class during a pass
extern u8 character_frontEndEvent;     // set by the front end, tested by character scripts
// Set by the death code while a player respawns: the pass leaves the
// player's health statistic alone.
extern u8 character_respawnBusy;
// The characters' step after the players' update (left out: its steps are not known).
void character_afterPlayers();

void character_updateAll();
s32 character_takeFrameTurn(Character* ch);
// Keeps a linked prop in step with its character; detach lets go of it,
// clearLink also forgets the link.
void character_syncLinkedProp(Character* ch, s32 detach, s32 clearLink);
// The end of a pass over the characters, shared with the cutscene's own
// pass: the players' prop contacts, the kinds' texture animation, the
// message box, and the current character back to slot 0.
void character_endStep();
// Runs the class handler of the character's class, if the table has one.
void character_runClassHandler(Character* ch);
void character_runClassHook(Character* ch, s32 argument);

// The handlers built with the pass.
void character_updateClassExpiring(Character* ch);
void character_updateClass5(Character* ch);
void character_updateClass6(Character* ch);
void character_updateClass8(Character* ch);
void character_updateHeadingOnly(Character* ch);
void character_updateClassAnimated(Character* ch);
void character_updateClass18(Character* ch);
void character_updateClassUntilDead(Character* ch);
void character_updateClassUntilAnimEnd(Character* ch);
void character_updateClass39(Character* ch);
