// The level descriptor's load at each level load, and the frame's two
// display-list buffers that it sizes.
#pragma once

#include "port.h"

enum : u32 {
    LEVEL_DESCRIPTOR_MISSING = 0x0C000037,   // trap status of a map without a descriptor
    LEVEL_DISPLAY_LIST_DEFAULT = 8400,       // commands, when the descriptor gives 0
    LEVEL_DISPLAY_LIST_MARGIN = 400,
    LEVEL_SKY_ENVIRONMENT_SET = 4,
    LEVEL_SKY_GRADIENT = 2,
};

// The descriptor's second block (16-bit entries) and its entry count.
extern u16* level_descriptorSecond;
extern u32 level_descriptorSecondCount;

void level_loadDescriptor(s32 map);
void level_allocDisplayLists();

// The microcode byte of the current level's descriptor (left out: 0).
u8 level_microcodeByte();
