// The level services the cutscene player calls.
#pragma once

#include "port.h"

struct Character;
struct Player;
struct Prop;

extern u8 level_environmentByte;
void scenery_addFrameItem(s16 x, s16 y, s16 z, Player* player, s32 sizeA, s32 sizeB);
// The cutscene's short form of the gunfire launch (two fixed values and the
// id); which gunfire arguments they stand for is not known yet.
void dbobj_launchProjectileA(Character* ch, float a, float b, s32 id);
void dbobj_flashAtJoint(Character* ch, s32 a, s32 b, s32 owner, s32 flag);
