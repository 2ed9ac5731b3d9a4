// Character services that the scripted classes call, not built yet.
#pragma once

#include "game/characters/character_class_player.h"
#include "game/characters/character_death.h"
#include "port.h"

struct Character;

// Touches the players that touched the Character (a mount that fades them out).
void character_touchPlayers(Character* ch);
