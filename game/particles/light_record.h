// A dynamic point light of the level's light list, as the light effects
// write it and the lighting code reads it.
#pragma once

#include <cstddef>

#include "port.h"

struct Light {
    Light* next;        // 0: null at the end of the list
    u8 kind;            // 4: 0 a point light
    u8 red, green, blue;  // 5
    u8 groupBits;       // 8: the light mask the callers match
    u8 off;             // 9: non-zero: not lit
    u8 viewOff;         // 10: bit v: never used in view v
    u8 group;           // 11: lighting_setGroupState's id
    u8 viewsUsed;       // 12
    u8 pad13;
    s16 x, y, z;        // 14: world position
    s16 eyePos[4][3];   // 20: per view, eye space
    s16 strength;       // 44: 127 at creation
    u8 spare;           // 46
    u8 intensity;       // 47: strength and reach
    u8 viewsTransformed;  // 48
    u8 pad49[3];
};
static_assert(sizeof(void*) == 4);
static_assert(offsetof(Light, red) == 5);
static_assert(offsetof(Light, off) == 9);
static_assert(offsetof(Light, x) == 14);
static_assert(offsetof(Light, strength) == 44);
static_assert(offsetof(Light, intensity) == 47);
static_assert(sizeof(Light) == 52);
