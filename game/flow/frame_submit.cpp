// The frame submission. A list that overran its buffer is replaced by an
// empty frame; one that came within FRAME_LIST_MARGIN commands of the end is
// cut there.
#include "game/core/dl_words.h"
#include "game/flow/frame_submit.h"

#include "game/core/heap.h"
#include "game/core/main_loop.h"
#include "game/core/pi.h"
#include "game/core/video.h"
#include "game/core/view.h"
#include "game/flow/level_load.h"
#include "game/flow/lifecycle.h"
#include "game/flow/frame_state.h"
#include "game/levels/level_descriptor_load.h"
#include "game/levels/player_stats.h"
#include "port_ram.h"

// Row 0 holds 0x1510 bytes of text (0x4560 to 0x5A70) and 0x6C0 of data, 0x1BD0 together. The
// longest rows, 1 and 3, take 0x1BF0, just under the 0x1C00 of a buffer.
constexpr u32 frame_microcodeTable[FRAME_UCODE_ROWS][4] = {
    {0x4560, 0x5A70, 0x10460, 0x10B20}, {0x6F80, 0x84B0, 0x111E0, 0x118A0},
    {0x5A70, 0x6F80, 0x10B20, 0x111E0}, {0x84B0, 0x99E0, 0x118A0, 0x11F60},
    {0x99E0, 0xAE80, 0x11F60, 0x12620}, {0xC320, 0xD7C0, 0x12CE0, 0x133A0},
    {0xAE80, 0xC320, 0x12620, 0x12CE0}, {0xD7C0, 0xEC60, 0x133A0, 0x13A60},
};

// Evaluated at compile time by the static_assert in frame_readRow, so a row too long for the
// buffers stops the build.
static constexpr bool frame_rowsFit() {
    for (const auto& row : frame_microcodeTable)
        if ((row[1] - row[0]) + (row[3] - row[2]) > FRAME_UCODE_BUFFER_SIZE) return false;
    return true;
}

GAME_BSS SchedTask frame_schedTasks[2];
GAME_BSS SchedTask* frame_currentTask;
GAME_BSS2 alignas(16) u8 frame_microcodeA[FRAME_UCODE_BUFFER_SIZE];
GAME_BSS2 alignas(16) u8 frame_microcodeB[FRAME_UCODE_BUFFER_SIZE];
GAME_BSS u8* frame_microcodeAData;
GAME_BSS u8* frame_microcodeBData;
// The offset worked out below is 0 or 4, so -1 cannot match it and the first call goes on to read
// the ROM.
GAME_DATA s8 frame_microcodeIndex = -1;
GAME_DATA s8 frame_microcodeOffset = -1;
GAME_BSS u8 frame_altMicrocode;
GAME_BSS s32 game_displayMode;
GAME_BSS u64 frame_outputSize;
GAME_BSS2 u64 frame_gfxStack[FRAME_GFX_STACK_SIZE / 8];
GAME_BSS2 u64 frame_gfxYield[FRAME_GFX_YIELD_SIZE / 8];

static inline u32 frame_address(const void* p) { return (u32)(uintptr_t)p; }

// Reads a row's text into a buffer and its data right behind it; returns
// the data's address.
static u8* frame_readRow(s32 row, u8* buffer) {
    static_assert(frame_rowsFit());
    const u32* r = frame_microcodeTable[row];
    u32 textLength = r[1] - r[0];
    // The text length differs from row to row, so the data has no fixed place in the buffer;
    // callers must keep the returned address.
    pi_readRom(FRAME_UCODE_ROM_BASE + r[0], buffer, textLength, 1);
    pi_readRom(FRAME_UCODE_ROM_BASE + r[2], buffer + textLength, r[3] - r[2], 1);
    return buffer + textLength;
}

void frame_loadMicrocode() {
    // Bytes 0 and 1 give buffer A row m and buffer B row m + 4; from 2 up both buffers get row m -
    // 2. Display mode 1 moves both two rows on. Byte 1 in mode 1 gives rows 3 and 7; byte 3 in
    // another mode gives row 1 twice.
    s32 m = level_microcodeByte();
    s32 offset = 0, index = m - 2;
    if (m <= 1) {
        offset = 4;
        index = m;
    }
    if (game_displayMode == 1) index += 2;
    // Each submitted task calls this, so an unchanged pair must return before the ROM reads.
    if (index == frame_microcodeIndex && offset == frame_microcodeOffset) return;
    // index + offset is the higher of the two rows, so one test covers both reads.
    if (index < 0 || index + offset >= (s32)FRAME_UCODE_ROWS)
        port_fatal("microcode byte %d (display mode %d) outside the microcode table", (int)m, (int)game_displayMode);
    frame_microcodeAData = frame_readRow(index, frame_microcodeA);
    frame_microcodeIndex = (s8)index;
    frame_microcodeOffset = (s8)offset;
    frame_microcodeBData = frame_readRow(index + offset, frame_microcodeB);
}

static DisplayListCommand* frame_endList(DisplayListCommand* gfx) {
    gfx[0] = {dl_word(DL_OP_FULL_SYNC), 0};
    gfx[1] = {dl_word(DL_OP_ENDDL), 0};
    return gfx + 2;
}

void frame_submitGraphicsTask(s32, s32 lastOfFrame) {
    s32 parity = game_frameParity;
    SchedTask* sched = &frame_schedTasks[parity];
    sched->next = 0;
    frame_currentTask = sched;

    DisplayListCommand* start = game_frameDisplayLists[parity];
    // Counted in commands, as the distance between the two lists; this relies on list 1 lying
    // directly behind list 0.
    s32 capacity = (s32)(game_frameDisplayLists[1] - game_frameDisplayLists[0]);
    s32 used = (s32)(game_displayListCursor - start);
    // Commands past the end of list 0 land in the head of list 1, so the headers are written again
    // before the body is cut to its two end commands.
    if (used > capacity || used < 0) {
        view_writeFrameHeaders();
        game_displayListCursor = frame_endList(game_frameListBody[parity]);
    } else if (used > capacity - (s32)FRAME_LIST_MARGIN) {
        // With a capacity of 10000 and 9700 commands used, the end commands go to 9600 and 9601
        // and the cursor to 9602.
        game_displayListCursor = frame_endList(start + capacity - FRAME_LIST_MARGIN);
    }

    OSTask* task = &sched->task;
    task->data_ptr = frame_address(start);
    // Measured in bytes, and only after the cut above, so the size matches the list that is handed
    // over.
    task->data_size = (u32)((u8*)game_displayListCursor - (u8*)start);
    // Has to run before the data pointers are copied below, since a new pair changes them.
    frame_loadMicrocode();
    task->type = PORT_TASK_GRAPHICS;
    task->flags = FRAME_TASK_FLAGS;
    task->ucode_boot = FRAME_GFX_BOOT;
    task->ucode_boot_size = FRAME_GFX_BOOT_SIZE;
    // The choice only matters for microcode bytes 0 and 1; for the others both buffers hold the
    // same row.
    if (frame_altMicrocode) {
        task->ucode = frame_address(frame_microcodeA);
        task->ucode_data = frame_address(frame_microcodeAData);
    } else {
        task->ucode = frame_address(frame_microcodeB);
        task->ucode_data = frame_address(frame_microcodeBData);
    }
    task->ucode_data_size = FRAME_UCODE_DATA_SIZE;
    task->dram_stack = frame_address(frame_gfxStack);
    task->dram_stack_size = FRAME_GFX_STACK_SIZE;
    task->output_buff = heap_gfxOutputBuffer;
    task->output_buff_size = frame_address(&frame_outputSize);
    task->yield_data_ptr = frame_address(frame_gfxYield);
    task->yield_data_size = FRAME_GFX_YIELD_SIZE;

    u32 flags = lastOfFrame ? FRAME_SCHED_FLAGS_LAST : FRAME_SCHED_FLAGS;
    // The player count travels in the bits from 16 up, once per change: two players turn 0x23 into
    // 0x20023.
    if (view_layoutChanged) {
        view_layoutChanged = 0;
        flags |= (u32)(playerCountMinusOne + 1) << 16;
    }
    sched->flags = flags;
    sched->frameBuffer = frame_address(video_frameBuffers[parity]);
    sched->doneQueue = &game_frameQueue;
    sched->doneMessage = frame_address(&game_gfxDoneMessages[parity]);

    // The record is complete before it is sent, because the scheduler works from its address and
    // not from a copy made here.
    port_os_queue_send(sched_getGraphicsQueue(), frame_address(sched), 1);
    if (lastOfFrame) game_frameParity ^= 1;
    // Counts tasks, not frames; game_frameDone takes one off for each done message.
    game_framesInFlight++;
}
