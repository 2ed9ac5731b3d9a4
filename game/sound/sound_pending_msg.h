// Game-sound services that the message handlers call: sounds by handle,
// streamed lines and the MP3 stream, songs.
#pragma once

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
// Songs.
void music_play(s32 song, s32 a, s32 b);
void music_stop(s32 song, s32 transition);
void music_setVolume(s32 song, s32 volume, s32 frames);
s32 music_setChannelVolume(s32 song, s32 percent, s32 mask, s32 time);
s32 music_gotoMarker(s32 song, s32 marker, s32 delay, s32 next);
void music_setSongPaused(s32 song, s32 flag);
void* music_findSong(s32 song);
// The end word of a song record that music_findSong found.
s32 music_songEndWord(void* song);
s32 music_trackState(s32 song);
void music_signal(s32 kind, s32 value);
