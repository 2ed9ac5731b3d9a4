// The player services the cutscene player calls.
#pragma once

#include "port.h"

struct Character;
struct Player;
struct Prop;

Character* character_findChild(Character* ch, s32 n);
void player_postEvent(Player* player, s32 code, s32 data);
void player_checkZones(Player* player);
void action_extendAttachment60();
