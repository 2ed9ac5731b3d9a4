// The player character's choices within a frame of the player class: the
// action code a button picks, the take-offs (jumps, strokes, climbs, glides,
// the dive), the landing against the floor (hard landings and deadly falls),
// the special moves and the locomotion animation of the movement states.
#pragma once

#include "game/characters/character.h"
#include "game/particles/pad_state.h"
#include "port.h"

enum : s32 {
    SELECT_ACTION_IN_CUTSCENE = 1,  // the result while cutscene track 0 runs
};

// Falls longer than this are hard landings; falls longer than the lethal
// limit kill (the limit on map 67 is shorter); a lastGroundY at or above
// the unset height never kills.
constexpr float FALL_HARD = 600.0f;
constexpr float FALL_LETHAL = 1800.0f;
constexpr float FALL_LETHAL_MAP67 = 1000.0f;
constexpr float FALL_UNSET_GROUND = 90000.0f;

// The action code performed this frame: the result of character_performAction
// (an animation number, 0, 999 or 1000), 1 while cutscene track 0 runs.
s32 character_selectAction(Character* ch, u16 held, u16 pressed, s32 forced, float height);
void character_playerJump(Character* ch, const PadInput* pad);
void character_playerLand(Character* ch, float floorY);
// Starts the pending special move (or the B move); noPlay keeps the chosen
// animation from being played.
void character_doSpecialMove(Character* ch, u16 pressed, s32 noPlay, s32 actionResult, float height);
// The animation of the movement states; 0 or 999 when none was played.
s32 character_pickLocomotionAnim(Character* ch, s32 forcedAnim, float s1, float s2, float s3);
