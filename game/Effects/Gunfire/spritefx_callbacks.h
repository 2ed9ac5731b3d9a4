// Rows the sprite-emitter file fills in other modules' tables: shot hook 4
// (the impact flash by the shot's target), quad expiry 2 (a quad that lets go
// of its system) and emitter kill and delete class 2 (an emitter that lets
// go of its quad).
#pragma once

#include "game/core/object.h"
#include "port.h"

struct FxSprite;
struct Quad;

enum : s32 {
    QUAD_EXPIRY_RELEASE_SYSTEM = 2,
    EMITTER_CLASS_LINKED_QUAD = 2,
    TARGET_FLASH_QUIET_BYTE = 132,  // of the target's behaviour record: 0 lets its player see the flash
};

void shot_targetFlash(FxSprite* sprite);
s32 quad_releaseSystem(Quad* q);
void emitter_killLinked(ObjectHeader* emitter);
void emitter_deleteLinked(ObjectHeader* emitter);

struct Character;

// Left-outs: routines whose game data no description gives; each logs its
// name once and does nothing (a null or unchanged result).
// Marks the record's sound request, stops the sounds it owns and kills its linked effect object.
void fxutil_killWithSound(void* record);
// The blast at a character's feet (ground-surface effect pair 10): scatter pieces, a rumble and a short light.
void fxutil_blastAtObject(Character* ch, s32 foot, s32 remaining);
// A sprite emitter for a character slot (which emitter is game data the port
// does not hold: none is made).
void spritefx_emitterForSlot(s32 slot, s32 argument, s32 ownerTag, s32 list);
// Ends the sprite emitters that follow the current character slot.
void spritefx_killOwnEmitters();
// Animated dust sprites around the Character of a player slot (spread, the
// sprite 409 and its values): the sprite's size, speed and life are not known.
void fxutil_animSpritesAroundPlayer(s32 player, s32 a, s32 b, s32 c, s32 sprite, s32 d, s32 e, s32 owner, s32 list);
