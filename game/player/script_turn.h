// The turn-on-the-spot presets that the scripts and actions turn with.
#pragma once

#include "port.h"

enum : s32 {
    TURN_PRESETS = 12,
    TURN_PRESET_LEAST = 0,        // byte 0: the least turn (byte angle) for a turn animation
    TURN_PRESET_MEDIUM = 2,       // byte 2: the medium turn threshold
    TURN_PRESET_SMALL_NEG = 3,    // bytes 3 and 4: the small turn's animations (negative, positive side)
};

// 10 bytes a preset: the least turn, a byte not read, the medium threshold,
// the small turn's animations (negative, positive side), the medium turn's,
// the large threshold and the large turn's; 255 = none.
extern const u8 TurnPreset[TURN_PRESETS][10];
