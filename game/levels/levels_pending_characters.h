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
// The zone passes of one character: a player's, and the kind-8 zones of
// another character.
void placement_updateForCharacter(Character* ch);
void placement_applyKind8Zones(Character* ch);
// The head of the level's attachment list (newest first); null when empty.
extern void* attach_listHead;
// The attachment's matrix for the current frame buffer: its model
// instance's, its own block's or its owner's joint matrix; null when none.
const void* attach_getMatrices(const void* attachment);
