// The sound messages' plays: sounds picked at random among a range of ids and
// placed by the message's target (a prop, a zone, a character's second
// channel, or nowhere), sounds on a character's channels, and the move of a
// playing sound to a character.
#pragma once

#include "game/sound/music.h"
#include "game/sound/sound_character.h"
#include "game/sound/mpeg_player.h"
#include "game/sound/sound_effects.h"
#include "game/sound/speech.h"
#include "port.h"

struct Character;
struct Placement;
struct Prop;

// The distances of a sound the messages place in the world.
enum : s32 { SOUNDMSG_NEAR = 500, SOUNDMSG_FAR = 2500 };

// The plays answer the handle (0 none) unless said. `extras` are the start
// message's extra words from extra 1 on: extras[1] is the last id of the range.
s32 soundmsg_playRandomOnProp(Prop* prop, s32 id, const s32* extras);
s32 soundmsg_playRandomAtPlacement(Placement* placement, s32 id, const s32* extras);
// On the character's second channel, the offset (0 .. last - id) drawn among
// the bits of `mask` (0: all); answers the mask without the offset played.
s32 soundmsg_playRandomOnCharacter(Character* ch, s32 id, s32 mask, const s32* extras);
s32 soundmsg_playRandom(s32 id, const s32* extras);
s32 soundmsg_playOnCharacter(Character* ch, s32 id, s32 volume, s32 near, s32 far);
s32 soundmsg_playAtCharacter(Character* ch, s32 id, s32 volume, s32 near, s32 far);
void soundmsg_playObjectSound(Character* ch, s32 id);
void soundmsg_stopCharacterSounds(Character* ch, s32 channel);
// The playing sound `handle` moves to the character's place, with the
// distances near and far.
void soundmsg_moveToCharacter(s32 handle, Character* ch, s32 near, s32 far);
