// Level services the zone passes call.
#pragma once

#include "port.h"

struct Character;
struct Placement;

void zoneHook_kind12Sub8(Character* ch, Placement* placement);
// A level-exit zone holds the character.
void player_enterLevelLink(Character* ch, s32 map, s32 startIndex);
