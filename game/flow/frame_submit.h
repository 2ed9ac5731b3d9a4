// The frame submission: hands each frame's display list to the game's
// scheduler as a graphics task, with the graphics microcode that the level
// asks for.
#pragma once

#include "game/core/sched.h"
#include "port.h"

enum : u32 {
    FRAME_UCODE_ROM_BASE = 0x2D4B0,   // the microcode table's offsets are from here
    FRAME_UCODE_ROWS = 8,
    FRAME_UCODE_BUFFER_SIZE = 0x1C00, // the longest row's text and data
    FRAME_GFX_BOOT = 0x100290D0,      // the boot microcode
    FRAME_GFX_BOOT_SIZE = 208,
    FRAME_UCODE_DATA_SIZE = 2048,
    FRAME_GFX_STACK_SIZE = 1024,
    FRAME_GFX_YIELD_SIZE = 3072,
    FRAME_TASK_FLAGS = 4,
    FRAME_SCHED_FLAGS = 0x23,         // a task that is not the frame's last
    FRAME_SCHED_FLAGS_LAST = 0x63,    // the frame's last task also shows its buffer
    FRAME_LIST_MARGIN = 400,          // commands kept free at the end of a frame list
};

// Per row: text start, text end, data start, data end, from FRAME_UCODE_ROM_BASE.
extern const u32 frame_microcodeTable[FRAME_UCODE_ROWS][4];

// One scheduler task per frame parity; the one handed over last.
extern SchedTask frame_schedTasks[2];
extern SchedTask* frame_currentTask;
// The two microcode buffers (text, then data) and their data pointers. The
// frame uses B; A while the alternative-microcode switch is set.
extern u8 frame_microcodeA[FRAME_UCODE_BUFFER_SIZE];
extern u8 frame_microcodeB[FRAME_UCODE_BUFFER_SIZE];
extern u8* frame_microcodeAData;
extern u8* frame_microcodeBData;
// The rows loaded last (-1: none yet).
extern s8 frame_microcodeIndex;
extern s8 frame_microcodeOffset;
// Set by the scene pass, never cleared.
extern u8 frame_altMicrocode;
// The game's display mode word: 1 takes the second pair of microcode rows.
extern s32 game_displayMode;
// The word the task's output size is reported in.
extern u64 frame_outputSize;
extern u64 frame_gfxStack[FRAME_GFX_STACK_SIZE / 8];
extern u64 frame_gfxYield[FRAME_GFX_YIELD_SIZE / 8];

// Loads the level's microcode pair from the ROM unless it is loaded already.
void frame_loadMicrocode();
// Hands the frame's display list (from this parity's buffer start to the
// cursor) to the scheduler; the frame's last task flips the parity.
void frame_submitGraphicsTask(s32 ignored, s32 lastOfFrame);
