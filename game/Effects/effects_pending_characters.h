// Effect services that spawning calls.
#pragma once

#include "game/Effects/fxsprite.h"
#include "game/objects/rope.h"
#include "game/objects/weapons/explosion.h"
#include "port.h"

// Switches on the effect pass that walks the characters.
void fx_enableCharacterPass();
// A screen flash that pulses `count` times from `value` to `low`, at the strength given.
void fx_startFlashCurve(s32 count, s32 value, s32 low, float strength);

struct Character;
// The effects of the characters' canned effect presets (owner 255 is no
// owner; list 1 attaches them to the level).
void fx_spawnCharacterEffectB(Character* ch, const float* previous, const float* impact, s32 owner, s32 list);
void fx_spawnCharacterEffectC(Character* ch, const float* previous, const float* impact, s32 owner, s32 list);
void fx_spawnCharacterEffectD(Character* ch, s32 owner, s32 list);
void fx_spawnCharacterEffectE(Character* ch, s32 owner, s32 list);
#include "game/Effects/Streamer/streamer.h"
// The two-burst impact effect at a position, and the same along a
// direction with the surface triangle hit (null: none).
void fx_spawnEmitterPair(const float* position, s32 owner, s32 list);
void fx_spawnEmitterPairAt(const s16* triangle, const float* position, const float* direction, s32 owner, s32 list);
// The preset burst of sparks at a point (burst_presetSparksAt) is in
// game/objects/weapons/explosion.h.
// The player's take-offs and landings: the glide's effect attached to the
// character, the blood of a deadly fall, and a ring of dust sprites around
// the Character of a player slot.
void fx_spawnOnCharacter(Character* ch, s32 owner, s32 list);
void fxutil_animSpritesAroundPlayer(s32 player, s32 a, s32 b, s32 c, s32 sprite, s32 d, s32 e, s32 owner, s32 list);
// Starts a character effect for the Character in the slot with the values given.
void fx_startCharacterEffect(s32 slot, s32 a, s32 b, s32 c, s32 owner, s32 list);
