// The class of the characters that players steer (class 1): one frame of
// controller input becomes the Character's motion. The handler reads the
// controls (a human's pad, a computer player's virtual controls), takes them
// away when the situation forbids them, turns the stick into a target
// heading and speed by the movement state, turns, accelerates and moves the
// Character, searches its floor and walls, grabs ledges, sinks it into soft
// floors, puts it into deep water, counts long falls and chooses the
// locomotion animation. Also the per-frame player globals that the action
// code and the player module read.
#pragma once

#include "game/characters/character.h"
#include "game/characters/character_motion.h"
#include "game/particles/pad_state.h"
#include "port.h"

// Why inputs were taken away this frame (player_inputBlock).
enum : u32 {
    INPUT_BLOCK_RAN = 0x001,
    INPUT_BLOCK_VIEW_ZOOM = 0x002,    // a dying player's view zoom is above 0.75
    INPUT_BLOCK_CUTSCENE = 0x004,     // the cutscene locks the player
    INPUT_BLOCK_SCRIPT = 0x008,       // inputLockTimer or the hold flag
    INPUT_BLOCK_STEERS = 0x010,       // the stick steers in the action state
    INPUT_BLOCK_STICK_IGNORED = 0x020,
    INPUT_BLOCK_WALK_IN = 0x040,      // the walk-in from the start point
    INPUT_BLOCK_LOCOMOTION = 0x080,   // the locomotion animation was chosen
    INPUT_BLOCK_Z = 0x100,
    INPUT_BLOCK_A = 0x200,
    INPUT_BLOCK_ALL = INPUT_BLOCK_VIEW_ZOOM | INPUT_BLOCK_CUTSCENE | INPUT_BLOCK_SCRIPT | INPUT_BLOCK_WALK_IN,
};

// One row of the floor surface table: how deep a standing Character sinks
// and the speed limit in percent (0: none).
struct SurfaceRow {
    s8 sinkBase;
    s8 sinkFactor;
    u8 speedPercent;
};
static_assert(sizeof(SurfaceRow) == 3);

enum : s32 {
    SURFACE_TABLE_ROWS = 22,
    SURFACE_KIND_MASK = 0x1F,
};

extern u32 player_inputBlock;
extern s16 player_headTurnTarget;
extern float player_headTurnDivisor;
extern u8 player_actionLock;
extern u16 player_targetHeading;

// The row of a surface word's kind; kinds past the table read as a row of zeros.
const SurfaceRow* character_surfaceRow(u32 groundSurface);

void character_updateClassPlayer(Character* ch);
void character_applyFlagRequests(Character* ch);
void character_tickTimers(Character* ch);
void character_applySurface(Character* ch);
void character_easeSink(Character* ch);
void character_selectLocomotionAnim(Character* ch, float targetSpeed, s32 overrideAnim);
