// The small level-state resets of a new game, a level start and a level load.

#include "game/levels/level_resets.h"

#include <cstring>

#include "game/core/script.h"
#include "game/flow/lifecycle.h"
#include "game/flow/message_handlers.h"
#include "game/flow/task.h"
#include "game/flow/tasklist.h"
#include "port_ram.h"

// Three resets of different reach: progress_reset zeroes the progress block with the progress and
// task states, level_resetState clears the running tasks and the level's counters, and
// task_levelLoad rebinds the surviving keys' tasks to the map being entered.
GAME_BSS2 u8 level_progressState[LEVEL_PROGRESS_STATE_BYTES];
GAME_BSS2 u8 level_flagByte;
GAME_BSS2 float level_countdown;
GAME_BSS2 u8 level_resetBytes[2];

enum : s32 {
    LEVEL_COUNTDOWN_START = 999,
    LEVEL_RESET_BYTE_A = 10,
    LEVEL_RESET_BYTE_B = 6,
};

void progress_reset() {
    // The relocation comes first because the clear below writes through progress_block and has to
    // reach the block at its new place.
    progress_relocate();
    memset(progress_block, 0, PROGRESS_BYTES);
    memset(level_progressState, 0, sizeof level_progressState);
    memset(task_flagBits, 0, sizeof task_flagBits);
    memset(task_states, 0, sizeof task_states);
    level_flagByte = 0;
}

void level_resetState() {
    task_updateAll(1);
    task_list.count = 0;
    task_list.head = nullptr;
    task_list.tail = nullptr;
    levelSwitch_resetAll();
    level_countdown = (float)LEVEL_COUNTDOWN_START;
    level_resetBytes[0] = LEVEL_RESET_BYTE_A;
    level_resetBytes[1] = LEVEL_RESET_BYTE_B;
    script_errorChain = nullptr;
    level_flagByte = 0;
}

void task_levelLoad() {
    // A level without keys skips the rebinding but still runs both task passes below.
    for (s32 i = 0; task_levelKeys != nullptr && i < task_levelKeyCount; i++) {
        Task* task = task_find(task_levelKeys[i] & TASK_KEY_MASK);
        if (task != nullptr && (task->keyFlags & TASK_FLAG_MAP_BOUND)) task->map = (u16)game_currentMap;
    }
    task_updateAll(0);
    task_runAll((s32)game_currentMap, 1);
}
