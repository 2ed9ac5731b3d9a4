// Small hooks of the later effect files that other modules keep in their
// tables or call directly: a character-kind effect's reference swap, the
// stop relay of a character's effects, the effect sprites that end their
// sounds with them, the zone hit whose attacker is the
// character that last set off the zone's lightning, and the level effect hook
// that makes the kind-40 characters look around.
#pragma once

#include "port.h"

struct Character;
struct CharacterHolder;
struct ObjectHeader;
struct Placement;
struct TimedTask;

enum : s32 {
    CHARKIND_SWAP_HOOK = 2,        // the character-kind message hook of charkind_swapReference
    RELAY_STOP_HOLDERS = 42,       // the message to the effect holders
    RELAY_STOP_FIRES = 73,         // the message to the character fires
    TASK_OWNER_HIT = 0x60034,      // hit kind 52 with flag bits 0x60000
    LOOK_AROUND_KIND = 40,
    LOOK_AROUND_ANGLE = 20,        // degrees, both look angles
};

// Set while the level mode that makes the kind-40 characters look around
// runs (1). The mode that sets it is not built yet: it stays 0.
extern u8 levelhook_lookAroundMode;

// Character-kind message hook 2: on message 45 the reference the creator
// stored in the holder's first data word (behind the effect's own bytes)
// moves to the other record of the swap; other messages are ignored.
void charkind_swapReference(CharacterHolder* holder, void* data, s32 message);
// Message 42 to the character holders and message 73 to the character fires,
// each with {character, its id byte}.
void charfx_relayStop(Character* ch);
// The timed task of task kind 44 (both lists, both task kinds) whose first
// data word is `value`, or null.
TimedTask* task_findKind44(const void* value);
// Zone action 4: hits the character (hit kind 52, flags 0x60000, from its own
// heading); the attacker is the character held by the lightning task of the
// placement, -1 when there is none. Returns character_hit's result.
s32 hit_byTaskOwner(Character* ch, Placement* value);
// Level effect hook 17: the view timers count down; in the look-around mode
// every kind-40 character of the 25 regular slots looks 20 degrees aside.
void levelhook_lookAround(s32 arg);
// Effect-sprite kill and delete variant 10: the sprite's sounds and linked
// effect end first, then the default kill or delete.
void fxsprite_killWithSound(ObjectHeader* inst);
void fxsprite_deleteWithSound(ObjectHeader* inst);
