// The level's lighting state that the placements and zone actions write and
// the lighting code reads.
#pragma once

#include "port.h"

struct Light;

enum : s32 {
    LIGHTING_PLAYERS = 4,
    LIGHTING_LEVEL_VALUES = 56,
};

struct LightingLevelState {
    Light* lightList;                             // head of the level's lights
    u8 lightsChanged;                             // set when the lights must be rebuilt
    u8 ambient[3];                                // the level ambient colour
    u8 ambientLock;                               // non-zero: the ambient colour is not written
    u8 secondary[3];
    u8 second[3];
    u8 mix[2];                                    // the two colour mix bytes
    s8 playerDirection[LIGHTING_PLAYERS][3];      // per player light direction
    u8 pad[3];
    u8 levelValues[LIGHTING_LEVEL_VALUES];        // per-level light values
};

extern LightingLevelState lighting_state;
