// The game-sound services the cutscene player calls.
#pragma once

#include "game/sound/music.h"
#include "game/sound/sound_env.h"
#include "game/sound/speech.h"
#include "port.h"

struct Character;
struct Player;
struct Prop;

// A queued sound's per-frame update: its volume and position; 0 stops it.
typedef s32 (*SoundEnvelopeCallback)(void* data, s32* outVolume, float* outPosition);

extern s32 sound_cutsceneWord;
s32 sound_queue(s32 id, s16 x, s16 y, s16 z, s32 volume, s32 far, s32 near, s32 option, s32 flags, SoundEnvelopeCallback callback, void* data);
