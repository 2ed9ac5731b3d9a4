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
