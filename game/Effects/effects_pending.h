// Effect services that the game's scheduler calls.
#pragma once

#include "port.h"

// Applies the colour frame-buffer effects to a finished frame buffer before
// it is shown.
void colourfb_applyToFrameBuffer(void* frameBuffer);

struct ObjectHeader;
// Creates a joint-pair emitter object from a parameter record (null when the
// heap refuses).
ObjectHeader* emitter_createJointPair(const void* record, s32 extraBytes);

struct Player;
// The per-player screen effects of a behaviour state (aim and zoom views).
void screenfx_startForState(Player* player, s32 state);
// The underwater view of a player: the eye went under, stays under, came out.
void underwaterView_start(s32 player);
void underwaterView_keep(s32 player);
void underwaterView_stop(s32 player);
