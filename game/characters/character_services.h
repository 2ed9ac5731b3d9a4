// Small character routines that serve the shots, the cutscenes, the messages
// and the class handlers: stripping attachments and damage stages, ending a
// carry, the virtual-button timers of computer players, the angles of the
// ground under a character, and the level's entry cutscene.
#pragma once

#include "game/characters/character.h"
#include "port.h"

// Frees a character's worn attachment sets and marks the part bits of its
// kind as gone (a shot or a cutscene tearing things off).
void character_stripAttachments(Character* ch);
// Frees every attachment set the character holds an attachment of.
void character_removeAttachmentSets(Character* ch);
// The damage stages 4 to 9 of a shot character: its special state, hidden
// parts and part bits.
void character_setDamageStage(Character* ch, s32 level);
// Ends the character's carry link (kinds 168 and 169 are first told to run script 3).
void character_dropCarried(Character* ch);
// A computer player's virtual buttons: the pressed ones become this update's,
// and each set is cleared when its timer has run out.
void character_tickBrainTimers(Character* ch);
// The roll (returned) and the pitch (in *pitchOut) in degrees of the ground
// whose direction is (x, z) under the character's heading, each limited to
// -limit..limit.
float character_slopeAngles(float x, float z, float limit, const Character* ch, float* pitchOut);
// Level load: when a respawn continues the game, the next map and the entry
// become the stored continue map and entry; the chosen start point + 1, 0 otherwise.
s32 character_checkEntryCutscene(s32* entrance, s32 flag, s32 entranceValue);
// Level load: the entry cutscene of the entrance's start point, if its mode has one.
void character_startEntryCutscene(s32 entrance, s32 startIndex);
// Moves pitchStep toward the target by 6 (mode 16) or 3, without passing it.
void character_approachStepValue(Character* ch, s32 target, s32 mode);
// The movement reset of the jump out of the water.
void character_resetMovement(Character* ch);
// The character in `slot` gets script `scriptId` (its carry byte and script
// pointer cleared); returns it, null for a slot outside the table.
Character* character_setScriptOfSlot(s32 slot, s32 scriptId);
// Bytes of a character's behaviour state that its behaviour record has no
// room for, one set per slot.
struct CharacterServiceBytes {
    u8 ledgeState;  // 1 while hanging from a ledge
    u8 idleLock;    // 1: the idle sequence may not be restarted
    u8 idleStep;    // the step of the idle sequence
    u8 pad;
};
static_assert(sizeof(CharacterServiceBytes) == 4);
extern CharacterServiceBytes characterServiceBytes[25];
// The bytes of a character's slot, null for a character outside slots 0..24.
CharacterServiceBytes* character_serviceBytes(const Character* ch);

// Frees the character (mode 0) after its owner has let go of the ledge and
// the owner's effect sprites were told that their owner is gone.
void character_freeWithSprites(Character* ch, Character* owner);
// The standing chooser: restarts the current character's idle sequence from
// its first step unless it is locked; 999, no animation.
s32 character_startIdleSequence();
// The crawl animation: 395 on maps 27 and 30, else 27.
s32 character_crawlAnimId();
// The second pass over slots 0..24 of the world update (not during a
// cutscene): each character becomes current, players get their controller
// record, and kinds 40 and 119 run their extras.
void character_updateKindExtrasPass();
// The per-frame extras of kinds 40 and 119 (left out: their steps are not known).
void character_updateKind40Extras(Character* ch);
// Characters with bit 0x100000 of flagsB lean with the floor under them:
// rollDeg and pitch ease toward the slope's roll and pitch (limit 50
// degrees); on a steep slope with bit 0x80000 kind 119 also slows down.
void character_tiltToGround(Character* ch);
