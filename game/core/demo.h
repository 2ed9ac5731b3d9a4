// Recorded-input (demo) playback: one step a frame while a recording plays.
#pragma once

#include <cstddef>

#include "port.h"

enum : s32 {
    DEMO_ENTRIES = 500,
};

// One frame of a recording: the stick, the frame's tick count and the buttons.
struct DemoEntry {
    s8 stickX;
    s8 stickY;
    u16 ticks;
    u16 buttons;
};
static_assert(sizeof(DemoEntry) == 6);
static_assert(offsetof(DemoEntry, buttons) == 4);

extern DemoEntry* demo_playbackTable;
extern s32 demo_playbackIndex;

// Puts entry[index] into controller 1's input and the frame's ticks, then
// moves on; the last entry repeats once it is reached.
void demo_playbackStep();
