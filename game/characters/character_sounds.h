// Playing a sound at a character: a player's character starts its voices
// directly (centred, raised by the floor it stands on), any other character
// queues managed requests that follow it.
#pragma once

#include "game/characters/character.h"
#include "port.h"

// The mode bits of character_playSoundPositional.
enum : s32 {
    CHARACTER_SOUND_NO_CHANNEL = 0,
    CHARACTER_SOUND_CHANNEL_B = 1,
    CHARACTER_SOUND_CHANNEL_A = 2,
    CHARACTER_SOUND_CHANNEL_A_ONCE = 3,  // channel A unless the same sound already plays there
    CHARACTER_SOUND_CHANNEL_MASK = 3,
    CHARACTER_SOUND_POSITIONAL = 4,
    CHARACTER_SOUND_NO_FLOOR_SHIFT = 8,
};

s32 character_playSound(s32 id, Character* ch);
s32 character_playSoundOneShot(s32 id, Character* ch);
s32 character_playSoundAtVolume(s32 id, Character* ch, s32 volume);
s32 character_playSoundChannelA(s32 id, Character* ch);
s32 character_playSoundPositional(s32 id, Character* ch, s32 volume, s32 pitch, s32 nearDistance, s32 farDistance,
                                  s32 mode);
// The floor shift of a player's character: 0, 16, 32 or 48.
s32 character_floorShift(const Character* ch);

// One of the impact sounds at a point with a random pitch: variant 1 the
// near one, any other one of six.
void character_playImpactSound(s32 x, s32 y, s32 z, s32 variant);
