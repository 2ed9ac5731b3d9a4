// Level set-up services that the characters' slots and
// spawning call.
#pragma once

#include "port.h"

struct Character;

// The level's per-player byte that spawning reads (-2: the player waits to respawn).
s32 level_playerSpawnByte(s32 player);
// The level's player word that spawning gives a player's character.
s32 level_playerWord();

struct DisplayListCommand;
// The display lists of all visible attachments of a view in one mode.
DisplayListCommand* attach_drawAll(DisplayListCommand* gfx, s32 view, s32 mode);
// The display lists of one character's visible attachments.
DisplayListCommand* attach_drawForCharacter(DisplayListCommand* gfx, Character* ch, s32 view, s32 option);
// Advances the face-shape blend of a character with an extra block.
void face_updateShapeBlend(s32 shape, s32 ticks, s32 slot);
// Makes an attachment of the owner's set `model` that stays where `object`
// now is relative to joint `joint` of the owner.
void attach_toJoint(Character* object, Character* owner, s32 model, s32 joint, s32 flagA, s32 flagB);
