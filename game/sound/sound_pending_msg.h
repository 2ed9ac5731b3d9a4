// Game-sound services that the message handlers call: sounds by handle,
// streamed lines and the MP3 stream, songs.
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

// The sound messages' plays: each answers the handle (0 none) unless said.
s32 soundmsg_playRandomOnProp(Prop* prop, s32 id, const s32* extras);
s32 soundmsg_playRandomAtPlacement(Placement* placement, s32 id, const s32* extras);
// Answers the offset mask without the offset played.
s32 soundmsg_playRandomOnCharacter(Character* ch, s32 id, s32 mask, const s32* extras);
s32 soundmsg_playRandom(s32 id, const s32* extras);
s32 soundmsg_playOnCharacter(Character* ch, s32 id, s32 a, s32 b, s32 c);
s32 soundmsg_playAtCharacter(Character* ch, s32 id, s32 a, s32 b, s32 c);
void soundmsg_playObjectSound(Character* ch, s32 id);
void soundmsg_stopCharacterSounds(Character* ch, s32 channel);
void soundmsg_moveToCharacter(s32 handle, Character* ch, s32 a, s32 b);
