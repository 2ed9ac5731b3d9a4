// Effect-kind services that the object system and the timed tasks call.
#pragma once

#include "game/objects/laserfx.h"
#include "port.h"

#include "game/objects/frame_blocks.h"

struct Character;
struct DisplayListCommand;
struct ObjectHeader;
// Moves the occlusion tester on to the next character that uses it.
void occlusion_nextCharacter();
// Non-zero when the occlusion test hides the character from the view.
s32 occlusion_isHidden(Character* ch, s32 view);
// Blob shadows (object_createKind75) are in game/objects/blobshadow.h.
#include "game/objects/blobshadow.h"
// The eye-tile command of the kinds with eyes of their own.
DisplayListCommand* character_kindEyeTiles(DisplayListCommand* gfx, Character* ch);

struct Player;
// Level rules of the remaining object kinds (rows of levelRuleTable).
void fxutil_cutsceneLightHook(Player* player, s32 map, u32* state);

struct Vec3f;
// A puff effect (a fixed emitter preset) at a point.
void fxutil_puffAt(const Vec3f* point, s32 ownerTag, s32 list);
// The weapon effect (light, beam sprite, particles, sound) at weapon point n
// of a character, coloured by its kind; the sprite, or null.
