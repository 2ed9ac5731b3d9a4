// Attachment and level set-up services that the characters' slots and
// spawning call.
#pragma once

#include "port.h"

struct Character;

// Frees every attachment owned by the character.
void attach_freeAllOf(Character* ch);
// Exchanges the owner tags a and b in all attachments.
void attach_swapOwners(s32 a, s32 b);
// Creates an attachment of a character unless one of the same kind and id
// exists (the values of an attachment-set item).
void attach_create(Character* ch, s32 kind, s32 param, s32 value, s32 flags, s32 options, s32 arg, s32 set,
                   s32 classOrJoint, const u8* placement, s32 animation, s32 valueA, s32 valueB);
// Frees every attachment of the character that carries the given id.
void attach_removeAllById(Character* ch, s32 id);
// The level's per-player byte that spawning reads (-2: the player waits to respawn).
s32 level_playerSpawnByte(s32 player);
// The level's player word that spawning gives a player's character.
s32 level_playerWord();

struct DisplayListCommand;
// The per-frame update of all attachments (following their owners' joints).
void attach_updateAll();
// The display lists of all visible attachments of a view in one mode.
DisplayListCommand* attach_drawAll(DisplayListCommand* gfx, s32 view, s32 mode);
// The display lists of one character's visible attachments.
DisplayListCommand* attach_drawForCharacter(DisplayListCommand* gfx, Character* ch, s32 view, s32 option);
// Runs the pending script callbacks of the active characters.
void character_runScriptHooks();
// Advances the face-shape blend of a character with an extra block.
void face_updateShapeBlend(s32 shape, s32 ticks, s32 slot);
