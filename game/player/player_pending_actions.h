// Player and script-action services that the characters' action codes,
// pending events and carry routines call.
#pragma once

#include "port.h"

struct Character;
struct Player;

// Starts a timed event of the player record: its pending event value and flag.
void player_setPendingEvent(Player* p, s32 value);
// Makes the Character carried by the current one run the script named by
// the action argument word.
void action_setCarriedScript();
// Ends the current Character's carry link and resets the carried one's motion.
void action_releaseCarried();
// A class-4 missile of kind k from a start point (null: the current
// character's joint) along a heading in degrees with a speed and a vertical
// speed.
Character* character_spawnMissile(s32 tag, s32 kind, const float* start, s32 aimFlags, float headingDeg, float speed,
                                  float verticalSpeed, float gravity, s32 minHeight, float scale, s32 extra);
// Spawns the spawn record named by the action argument word at the current
// Character, as its child.
void action_spawnFromRecord();
