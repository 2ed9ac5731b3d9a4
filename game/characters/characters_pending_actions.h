// Character services that the action codes, pending events and carry
// routines call, not built yet: the weapon and item codes, and the reaction
// and shot routines.
#pragma once

#include "port.h"

struct ActionCall;
struct Character;
struct RayHit;

// The handler of the weapon and item codes (2, 9, 10, 12, 18 to 22, 24, 25,
// 33 to 36, 38, 52, 55 to 60, 63 to 65).
void character_runItemAction(ActionCall* call);
// The index of the first record of the kind's reaction table with that
// code; 0 when none (index 0 doubles as not found).
s32 character_findAnimKey(s32 code, Character* ch);
// Plays the current stage of record animKey and advances reactionStage.
void character_playAnimKey(s32 slot, Character* ch);
// What a shot does where its ray ends: 0 no hit, 1 the world, 2 a character.
s32 character_applyShot(Character* shooter, RayHit* hit, s32 shotKind);
