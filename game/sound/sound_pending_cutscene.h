// The game-sound services the cutscene player calls.
#pragma once

#include "game/sound/music.h"
#include "game/sound/sound_env.h"
#include "game/sound/speech.h"
#include "port.h"

struct Character;
struct Player;
struct Prop;

extern s32 sound_cutsceneWord;
