// The game's main loop: the body of the main thread after boot.
#pragma once

#include "game/core/sched.h"
#include "port_os.h"

enum : s32 { MAINLOOP_FRAME_QUEUE_SIZE = 16 };

// A frame's graphics-done message, one per frame buffer: the scheduler sends
// its address to the frame queue once the frame is shown.
struct MainLoopDoneMessage {
    SchedMessage head;  // type SCHED_MESSAGE_GFX_DONE
    u32 spare[7];
};
static_assert(sizeof(MainLoopDoneMessage) == 32);

// The scheduler's client queue: build-a-frame messages, the graphics-done
// messages and the frame step's own.
extern MessageQueue game_frameQueue;
extern MainLoopDoneMessage game_gfxDoneMessages[2];

// Sets up every system that lives for the whole program, then runs the
// levels for ever.
[[noreturn]] void game_mainLoop();
