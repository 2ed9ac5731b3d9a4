// Effect-kind services that the object system and the timed tasks call.
#pragma once

#include "game/objects/laserfx.h"
#include "port.h"

#include "game/objects/frame_blocks.h"

struct Character;
struct DisplayListCommand;
struct ObjectHeader;
// The occlusion tester is in game/objects/occlusion.h.
#include "game/objects/occlusion.h"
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

// Marks the record's sound request, stops the sounds it owns and kills its
// linked effect object (the sprite file's utility).
void fxutil_killWithSound(void* record);
