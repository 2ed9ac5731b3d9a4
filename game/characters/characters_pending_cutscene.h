// The character services the cutscene player calls.
#pragma once

#include "game/characters/animation.h"
#include "port.h"
#include "game/characters/character_face.h"
#include "game/characters/character_fade.h"

struct Character;
struct Player;
struct Prop;

void animSeq_restart(Character* ch);
s16 character_kindHeight(Character* ch);
extern u8 character_talkerSlot;
