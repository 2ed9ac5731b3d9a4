// The frame submission on the real scheduler loop: the task record handed
// to the scheduler's graphics queue, field by field; the display-list guard
// (sent whole, cut before the buffer's end, replaced by an empty frame); the
// microcode pair read from the ROM once per level choice.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "../core/boot_fixture.h"
#include "game/core/dl_words.h"
#include "game/core/heap.h"
#include "game/core/main_loop.h"
#include "game/core/pi.h"
#include "game/core/sched.h"
#include "game/core/video.h"
#include "game/core/view.h"
#include "game/flow/level_load.h"
#include "game/flow/lifecycle.h"
#include "game/flow/frame_state.h"
#include "game/flow/frame_submit.h"
#include "support/os_harness.h"

namespace {

// Runs the frame submission and the microcode loader inside the OS harness and reads back what
// they leave in the queue, the command lists, the task record and the buffers. Each test takes the
// cartridge image and resets the devices first, then calls pi_init and set_up_frame inside the
// harness before its cases. The cases of a test share the game's globals, so a case starts from
// what the one before it left, except for what the loop sets again. A submission must be followed
// by take_task, or the next count of queued tasks is wrong.
enum : s32 { kCapacity = 1000 };  // commands per frame list
// Both lists lie back to back in one array: list 0 starts at index 0 and list 1 at index 1000, so
// the command just past list 0 is the head of list 1.
DisplayListCommand g_lists[2 * kCapacity];
u32 g_graphicsMessages[SCHED_GFX_QUEUE_SIZE];
View g_view;
const u8* g_image;

// The task record keeps addresses as 32-bit words, so expected pointers are cut to the same width
// before they are compared.
u32 addr(const void* p) { return (u32)(uintptr_t)p; }

void set_up_frame() {
    // Creating the queue anew empties it, which the count of exactly one in take_task relies on.
    port_os_queue_create(&sched_graphicsQueue, g_graphicsMessages, SCHED_GFX_QUEUE_SIZE);
    game_frameDisplayLists[0] = g_lists;
    game_frameDisplayLists[1] = g_lists + kCapacity;
    // These two only have to differ: the tests compare the addresses and never read or write
    // through them.
    video_frameBuffers[0] = (u16*)(uintptr_t)0x803B7600;
    video_frameBuffers[1] = (u16*)(uintptr_t)0x803D6300;
    view_views = &g_view;
    view_recordCount = 1;
    playerCountMinusOne = 1;
    game_frameParity = 0;
    game_framesInFlight = 0;
    game_displayMode = 0;
    frame_altMicrocode = 0;
    // No row has index -1, so the first load cannot match a remembered choice and has to read.
    frame_microcodeIndex = frame_microcodeOffset = -1;
}

// The task the submission put on the graphics queue (taken off it).
SchedTask* take_task() {
    u32 m = 0;
    EXPECT_EQ(sched_graphicsQueue.count, 1);
    // A failed receive gives null, which the callers catch with an ASSERT before they read any
    // field.
    if (port_os_queue_receive(&sched_graphicsQueue, &m, 0) != 0) return nullptr;
    return (SchedTask*)(uintptr_t)m;
}

// Whether a buffer holds the text then the data of a microcode row, as the ROM has them.
bool holds_row(const u8* buffer, s32 row) {
    // A row holds four offsets from the microcode base: text start, text end, data start, data
    // end. With a row of 0, 0x100, 0x800, 0x880, the buffer must hold 256 bytes of text and then,
    // directly behind them, 128 bytes of data.
    const u32* r = frame_microcodeTable[row];
    u32 text = r[1] - r[0];
    return memcmp(buffer, g_image + FRAME_UCODE_ROM_BASE + r[0], text) == 0 &&
           memcmp(buffer + text, g_image + FRAME_UCODE_ROM_BASE + r[2], r[3] - r[2]) == 0;
}

}  // namespace

TEST(FrameSubmit, FillsTheSchedulerTaskFieldByField) {
    g_image = boot_cart_image();
    boot_reset_devices();
    os_harness_run([] {
        pi_init();
        set_up_frame();
        const struct {
            s32 parity, lastOfFrame;
            u8 alt, layoutChanged;
            u32 flags;
        } cases[] = {
            {0, 1, 0, 1, 0x63 | 2 << 16},  // the new layout's view count goes with the task once
            {1, 1, 1, 0, 0x63},
            {0, 0, 0, 0, 0x23},            // not the frame's last: the parity stays
        };
        for (const auto& c : cases) {
            SCOPED_TRACE("parity " + std::to_string(c.parity) + ", last " + std::to_string(c.lastOfFrame));
            game_frameParity = (u8)c.parity;
            frame_altMicrocode = c.alt;
            view_layoutChanged = c.layoutChanged;
            // The count is not reset between cases, so it is compared with its value before the
            // call: it goes 0, 1, 2, 3 over the three cases, also for the one that is not the
            // frame's last.
            s16 inFlight = game_framesInFlight;
            DisplayListCommand* start = game_frameDisplayLists[c.parity];
            // 123 commands stay well below the guard's limit of 600, so the list goes out as it
            // is; at 8 bytes each the task's size must be 984.
            game_displayListCursor = start + 123;
            SchedTask* stale = &frame_schedTasks[c.parity];
            // Each parity has one task record that is used again, so a link left from earlier use
            // must be cleared by the submission.
            stale->next = 0xDEADBEEF;

            frame_submitGraphicsTask(0, c.lastOfFrame);

            SchedTask* s = take_task();
            ASSERT_EQ(s, stale);
            EXPECT_EQ(frame_currentTask, s);
            EXPECT_EQ(s->next, 0u);
            // The last submission of a frame adds 0x40 to 0x23, giving 0x63; the first case also
            // carries 2 in the upper half, 0x20063 in all.
            EXPECT_EQ(s->flags, c.flags);
            EXPECT_EQ(s->frameBuffer, addr(video_frameBuffers[c.parity]));
            EXPECT_EQ(s->doneQueue, &game_frameQueue);
            EXPECT_EQ(s->doneMessage, addr(&game_gfxDoneMessages[c.parity]));
            const OSTask& t = s->task;
            EXPECT_EQ(t.type, (u32)PORT_TASK_GRAPHICS);
            EXPECT_EQ(t.flags, 4u);
            EXPECT_EQ(t.ucode_boot, 0x100290D0u);
            EXPECT_EQ(t.ucode_boot_size, 208u);
            EXPECT_EQ(t.ucode, addr(c.alt ? frame_microcodeA : frame_microcodeB));
            EXPECT_EQ(t.ucode_data, addr(c.alt ? frame_microcodeAData : frame_microcodeBData));
            EXPECT_EQ(t.ucode_data_size, 2048u);
            EXPECT_EQ(t.dram_stack, addr(frame_gfxStack));
            EXPECT_EQ(t.dram_stack_size, 1024u);
            EXPECT_EQ(t.output_buff, heap_gfxOutputBuffer);
            EXPECT_EQ(t.output_buff_size, addr(&frame_outputSize));
            EXPECT_EQ(t.data_ptr, addr(start));
            EXPECT_EQ(t.data_size, 123u * 8);
            EXPECT_EQ(t.yield_data_ptr, addr(frame_gfxYield));
            EXPECT_EQ(t.yield_data_size, 3072u);
            // The mark must be down after the submission, or the next task would carry the view
            // count again.
            EXPECT_EQ(view_layoutChanged, 0);
            EXPECT_EQ(game_frameParity, c.lastOfFrame ? c.parity ^ 1 : c.parity);
            EXPECT_EQ(game_framesInFlight, inFlight + 1);
        }
    });
}

TEST(FrameSubmit, SendsAListWholeCutsItNearTheEndAndReplacesAnOverrun) {
    g_image = boot_cart_image();
    boot_reset_devices();
    os_harness_run([] {
        pi_init();
        set_up_frame();
        // The last 400 commands are a reserve: up to 600 used commands are sent untouched, and
        // from 601 on the list is cut.
        const s32 limit = kCapacity - 400;
        // An empty frame is these 5 commands plus the sync and the end at indices 5 and 6, so 7
        // commands or 56 bytes are sent.
        const s32 headCommands = 5;  // the frame head that the views write
        const struct {
            s32 parity, used;
            s32 endAt;     // index of the written sync and end commands, -1 none
            s32 sentCommands;
        } cases[] = {
            {0, limit, -1, limit},                  // exactly at the limit: whole
            {1, limit, -1, limit},
            {0, limit + 1, limit, limit + 2},       // one more: cut at the limit
            {1, kCapacity, limit, limit + 2},
            {0, kCapacity + 1, headCommands, headCommands + 2},  // overran: an empty frame
            {1, kCapacity + 1, headCommands, headCommands + 2},
            {0, -1, headCommands, headCommands + 2},             // before the buffer
        };
        for (const auto& c : cases) {
            SCOPED_TRACE("parity " + std::to_string(c.parity) + ", used " + std::to_string(c.used));
            // The filler makes any command that the submission writes stand out from those it
            // leaves alone.
            for (auto& cmd : g_lists) cmd = {0x01010101, 0x02020202};
            game_frameParity = (u8)c.parity;
            DisplayListCommand* start = game_frameDisplayLists[c.parity];
            // Only the cursor is moved, no commands are written: the guard judges a list by the
            // cursor's distance from its start. At 1000 the list just fills its buffer and is
            // still cut; 1001 and -1 lie outside it.
            game_displayListCursor = start + c.used;

            frame_submitGraphicsTask(0, 0);

            SchedTask* s = take_task();
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(s->task.data_ptr, addr(start));
            EXPECT_EQ(s->task.data_size, (u32)c.sentCommands * 8);
            // The cursor must end just behind what was sent: after a cut at 600 the sync is at
            // 600, the end at 601 and the cursor at 602.
            EXPECT_EQ(game_displayListCursor, start + c.sentCommands);
            if (c.endAt >= 0) {
                EXPECT_EQ(start[c.endAt].w0, dl_word(DL_OP_FULL_SYNC));
                EXPECT_EQ(start[c.endAt].w1, 0u);
                EXPECT_EQ(start[c.endAt + 1].w0, dl_word(DL_OP_ENDDL));
                EXPECT_EQ(start[c.endAt + 1].w1, 0u);
            }
            if (c.endAt == headCommands) {
                // Both lists' heads were written again.
                EXPECT_EQ(game_frameListBody[0], g_lists + headCommands);
                EXPECT_EQ(game_frameListBody[1], g_lists + kCapacity + headCommands);
                // This looks at the first command of the other parity's list, index 1000 for
                // parity 0 and index 0 for parity 1.
                EXPECT_NE(g_lists[kCapacity * (c.parity ^ 1)].w0, 0x01010101u);
            } else {
                u32 touched = 0;
                // Counts the commands of this list that lost their filler, leaving out the sync
                // and end pair; a list sent whole has no such pair, so there every change counts.
                for (s32 i = 0; i < kCapacity; i++)
                    touched += start[i].w0 != 0x01010101u && !(c.endAt >= 0 && (i == c.endAt || i == c.endAt + 1));
                EXPECT_EQ(touched, 0u);
            }
        }
    });
}

TEST(FrameSubmit, LoadsTheMicrocodePairOncePerChoice) {
    g_image = boot_cart_image();
    boot_reset_devices();
    os_harness_run([] {
        pi_init();
        set_up_frame();
        // The level's microcode byte is 0 here: rows 0 and 4, or with the
        // display mode 1, rows 2 and 6.
        const struct {
            s32 displayMode;
            bool reads;
            s32 rowA, rowB;
        } steps[] = {{0, true, 0, 4}, {0, false, 0, 4}, {1, true, 2, 6}, {1, false, 2, 6}, {0, true, 0, 4}};
        // The order matters, since each step is judged against the choice left by the one before.
        // The last step goes back to mode 0 and must read again, because only the latest choice is
        // remembered.
        for (const auto& s : steps) {
            SCOPED_TRACE("display mode " + std::to_string(s.displayMode));
            game_displayMode = s.displayMode;
            memset(frame_microcodeA, 0xEE, 16);  // a read writes the buffers again
            memset(frame_microcodeB, 0xEE, 16);
            frame_loadMicrocode();
            if (!s.reads) {
                // The marks must survive: the same choice twice in a row may not touch either
                // buffer.
                EXPECT_EQ(frame_microcodeA[0], 0xEE);
                EXPECT_EQ(frame_microcodeB[0], 0xEE);
                continue;
            }
            EXPECT_TRUE(holds_row(frame_microcodeA, s.rowA));
            EXPECT_TRUE(holds_row(frame_microcodeB, s.rowB));
            const u32* a = frame_microcodeTable[s.rowA];
            const u32* b = frame_microcodeTable[s.rowB];
            // The data has no fixed place in the buffer; it starts where the row's text ends, so
            // the pointer has to follow the text length of the chosen row.
            EXPECT_EQ(frame_microcodeAData, frame_microcodeA + (a[1] - a[0]));
            EXPECT_EQ(frame_microcodeBData, frame_microcodeB + (b[1] - b[0]));
            EXPECT_EQ(frame_microcodeIndex, s.rowA);
            // The second row is 4 past the first in both modes: 0 and 4, or 2 and 6.
            EXPECT_EQ(frame_microcodeOffset, 4);
        }
    });
}
