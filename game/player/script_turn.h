// The turn-on-the-spot presets as the scripts and actions read them: by byte.
#pragma once

#include "game/characters/character_behaviour.h"
#include "port.h"

enum : s32 {
    TURN_PRESET_LEAST = 0,        // byte 0: the least turn (byte angle) for a turn animation
    TURN_PRESET_MEDIUM = 2,       // byte 2: the medium turn threshold
    TURN_PRESET_SMALL_NEG = 3,    // bytes 3 and 4: the small turn's animations (negative, positive side)
};

// Byte i of preset p (0 to 9).
static inline u8 turnPreset_byte(s32 p, s32 i) { return ((const u8*)&turnPresets[p])[i]; }
