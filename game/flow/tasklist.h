// The task list of scripted level events. Each event is a condition script
// (a Task, see task.h) keyed by a progress bit, the bit that is set once the
// event has been achieved. The list keeps the loaded tasks sorted by key and
// runs their entry points at level load, at level start, every frame and
// when a task ends; it keeps a state byte per key, owns the progress block,
// the static table of task descriptors with their prerequisites, and the
// unlock lists that the front end reads.
//
// Keys index three tables: the progress bits (216), the task states and the
// descriptor rows (204 each). A key at or beyond a table's end is ignored:
// it has no row, no state and no bit, is never available and never loaded.
#pragma once

#include <cstddef>

#include "game/core/rom_assets.h"
#include "game/flow/task.h"
#include "port.h"

enum : s32 {
    TASK_KEYS = 204,                  // keys with a state byte and a descriptor row
    PROGRESS_BYTES = 27,
    PROGRESS_BITS = PROGRESS_BYTES * 8,
    TASK_FLAGBIT_BYTES = 9,
    TASK_FLAGBIT_COUNT = TASK_FLAGBIT_BYTES * 8,
    TASK_FLAGBIT_SWITCH_OFF = 67,     // task flag bit: the switch message says off
    PROGRESS_SWITCH_OFF = 120,        // progress bit that does the same
    PROGRESS_TEXT_SECOND_SET = 24,    // progress bit that moves progress_textBase on
    TASK_ASSET_DIR = 2,               // task records: asset 2/20/key
    TASK_ASSET_TASKS = 20,
    TASK_UNLOCK_DIR = 3,              // unlock lists: asset 3/8/0/n
    TASK_UNLOCK_GROUP = 8,
    TASK_UNLOCK_NONE_A = 191,         // value A of a missing unlock entry
    TASK_HEAP_TAG = 255,
    TASK_HEAP_ALIGN = 2,              // 16 bytes
    TASK_MAP_NO_HEALTH_TEST = 50,     // the level-start passes skip the health question here
    TASK_HEALTH_QUESTION = 147,       // character question: health
    TASK_SWITCH_COMMAND = 54,         // character command: the switch
    TASK_TEXT_BASE = 5120,
    TASK_TEXT_SECOND_SET = 1024,
};

enum : u16 {
    TASK_LIST_END = 0xFFFF,  // ends a descriptor's key list
};

// The state byte of a key.
enum : u8 {
    TASK_STATE_IDLE = 0,      // not running, or ended without its bit
    TASK_STATE_RUNNING = 1,   // its every-frame entry ran this frame
    TASK_STATE_WAITING = 2,   // waiting for its own map
    TASK_STATE_ACHIEVED = 3,
};

// Entry points of a task's script.
enum : u32 {
    TASK_ENTRY_SETUP = 0,     // when the task is first got
    TASK_ENTRY_START = 1,     // level start
    TASK_ENTRY_FRAME = 2,     // every frame
    TASK_ENTRY_END = 3,       // removed unfinished, or a forced finish
    TASK_ENTRY_ACHIEVED = 4,  // at level load, for a task whose bit is set
};

// Phase codes in the trap status word while the passes run scripts.
enum : u32 {
    TASK_PHASE_LEVEL_PASS = 0x05000000,
    TASK_PHASE_SETUP = 0x06000000,
    TASK_PHASE_END = 0x06000001,
    TASK_PHASE_ACHIEVED = 0x06000002,
    TASK_PHASE_START_PENDING = 0x06000003,
    TASK_PHASE_ENTRY = 0x06000004,
};

// The loaded tasks, doubly linked through next and prev, sorted by key
// ascending; a task goes in front of those with the same key.
struct TaskList {
    u16 count;   // 0
    u16 unused;  // 2
    Task* head;  // 4
    Task* tail;  // 8
};
static_assert(offsetof(TaskList, head) == 4);
static_assert(offsetof(TaskList, tail) == 8);
static_assert(sizeof(TaskList) == 12);

// One row of the task descriptor table; the row index is the key. The texts
// and key lists belong to the game's initial data.
struct TaskDescriptor {
    const char* name;          // 0: null marks an empty row
    u32 menu;                  // 4: bits 0-28 the menu number - 1, bits 29-31 flags
    u16 map;                   // 8: where the task is played
    u16 entrance;              // 10: bits 0-11 the entrance on that map
    const u16* prerequisites;  // 12: keys, ended by TASK_LIST_END
    const u16* together;       // 16: keys achieved together with this one, ended likewise
};
static_assert(offsetof(TaskDescriptor, menu) == 4);
static_assert(offsetof(TaskDescriptor, map) == 8);
static_assert(offsetof(TaskDescriptor, entrance) == 10);
static_assert(offsetof(TaskDescriptor, prerequisites) == 12);
static_assert(offsetof(TaskDescriptor, together) == 16);
static_assert(sizeof(TaskDescriptor) == 20);

enum : u32 {
    TASK_MENU_NUMBER_MASK = 0x1FFFFFFF,
    TASK_ENTRANCE_MASK = 0x0FFF,
};

extern TaskList task_list;
extern u8 task_states[TASK_KEYS];
// The progress block (PROGRESS_BYTES bytes in a heap block of its own): bit k
// is bit (k & 7) of byte (k >> 3).
extern u8* progress_block;
// The key of the task whose level-start entry runs.
extern u16 task_currentKey;
// The level-load autosave's request and lock.
extern u8 task_saveRequest;
extern u8 task_saveLock;
// The switch message is sent at the next per-frame pass while this is set.
extern u8 task_switchRequest;
// The task flag bits, numbered like the progress bits.
extern u8 task_flagBits[TASK_FLAGBIT_BYTES];
// Set by the game-state messages: the next level-start pass runs the level's
// task pass again.
extern s32 task_rescanRequest;
// The level's task keys, set by the level descriptor.
extern const u16* task_levelKeys;
extern s32 task_levelKeyCount;
// The task descriptor table.
extern TaskDescriptor task_descriptors[TASK_KEYS];
// The loaded unlock list and its number of entries (entry 0 included).
extern AssetDirEntry* progress_unlockList;
extern s32 progress_unlockEntries;

// Progress bits; a bit beyond the block reads 0 and is not changed.
s32 progress_isSet(s32 bit);
void progress_set(s32 bit);
void progress_clear(s32 bit);
// Moves the progress block to a fresh heap block (half the time when one
// exists), after 0 to 3 other allocations that are freed again.
void progress_relocate();

// Loads asset 2/20/key as a task: header converted, key ORed in, the current
// map stored, data area placed and zeroed in a block of its own.
Task* task_load(s32 key);
// The listed or newly loaded task of a key; null when it is already achieved
// and reload is 0, or when the key has no state byte.
Task* task_get(s32 key, s32 reload);
Task* task_find(s32 key);
void* task_getData(s32 key);
void task_insert(Task* task);
// Unlinks the task and frees its record.
void task_remove(Task* task);
// The level's task pass (the map is not used).
void task_runAll(s32 map, s32 reload);
// The per-frame pass (0), or the end of every task (1).
void task_updateAll(s32 finishAll);
// Level-start passes: 4 then 1 at level load, 2 every frame.
void task_levelStart(s32 pass);
// Whether a key's prerequisites are all available and achieved.
s32 task_isAvailable(s32 key);

// The descriptor table.
s32 taskTable_findByKey(s32 menuNumber);
s32 taskTable_count();
const char* taskTable_name(s32 key);
s32 taskTable_map(s32 key);
s32 taskTable_entrance(s32 key);
s32 taskTable_menuNumber(s32 key);
void taskTable_completePrerequisites(s32 key);
s32 taskTable_complete(s32 key);
void taskTable_completeAll(s32 key);

// Unlock lists (asset 3/8/0/n).
s32 progress_loadUnlockList(s32 n, s32* count);
void progress_freeUnlockList();
s32 progress_getUnlockEntry(s32 ignored, s32 i, s32* a, s32* b);
s32 progress_textBase(s32 n);
