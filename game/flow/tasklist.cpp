/*
 * Loads scripted tasks, keeps them in a key-sorted linked list and runs their script entry points
 * as a level starts, advances and ends. task_runAll turns the level's key list into tasks through
 * task_get, task_levelStart runs the start, frame and achieved entries, and task_updateAll runs
 * the end entry and frees what is over. A key is also the number of a progress bit, and that bit
 * decides whether a task is loaded, run or dropped. The descriptor functions set the same bits,
 * together with the state bytes. progress_block must exist before a bit is touched;
 * progress_relocate allocates it, and task_runAll calls that before it looks at a key.
 */
#include "game/flow/tasklist.h"

#include <cstring>

#include "game/core/heap.h"
#include "game/core/math_random.h"
#include "game/core/script.h"
#include "game/flow/level_load.h"
#include "game/flow/lifecycle.h"
#include "game/flow/message.h"
#include "game/flow/playermove.h"
#include "port_convert.h"
#include "port_ram.h"
#include "port_traps.h"
#include "port/port_calltrace.h"

GAME_BSS TaskList task_list;
GAME_BSS u8 task_states[TASK_KEYS];
GAME_BSS u8* progress_block;
GAME_BSS u16 task_currentKey;
GAME_BSS u8 task_saveRequest;
GAME_BSS u8 task_saveLock;
GAME_BSS u8 task_switchRequest;
GAME_BSS u8 task_flagBits[TASK_FLAGBIT_BYTES];
GAME_BSS s32 task_rescanRequest;
GAME_BSS const u16* task_levelKeys;
GAME_BSS s32 task_levelKeyCount;
GAME_BSS AssetDirEntry* progress_unlockList;
GAME_BSS s32 progress_unlockEntries;

// Static data: the rows come with the game's data.
TaskDescriptor task_descriptors[TASK_KEYS];

// The unsigned cast folds both range tests into one: 203 passes, 204 fails, and -1 becomes
// 0xFFFFFFFF and fails too.
static bool task_isKey(s32 key) { return (u32)key < (u32)TASK_KEYS; }

static s32 task_keyOf(const Task* task) { return task->keyFlags & TASK_KEY_MASK; }

// Keys past the table are dropped here, so the passes can hand over a listed task's key without
// testing it.
static void task_setState(s32 key, u8 state) {
    if (task_isKey(key)) task_states[key] = state;
}

// The offset counts bytes from the start of the record. The data shares the task's heap block, so
// the pointer dies with task_remove.
static u8* task_dataArea(Task* task) { return (u8*)task + task->dataOffset; }

// ---- Progress bits ----

s32 progress_isSet(s32 bit) {
    if ((u32)bit >= (u32)PROGRESS_BITS) return 0;
    // The shift binds tighter than the mask, so the result is 0 or 1. Bit 120, for example, is bit
    // 0 of byte 15.
    return progress_block[bit >> 3] >> (bit & 7) & 1;
}

void progress_set(s32 bit) {
    if ((u32)bit < (u32)PROGRESS_BITS) progress_block[bit >> 3] |= (u8)(1 << (bit & 7));
}

void progress_clear(s32 bit) {
    // The complement is an int; the cast cuts it back to one byte. Bit 10 gives byte 1 and the
    // mask 0xFB.
    if ((u32)bit < (u32)PROGRESS_BITS) progress_block[bit >> 3] &= (u8) ~(1 << (bit & 7));
}

static bool task_flagIsSet(s32 bit) {
    // Bit 67 is bit 3 of byte 8, the last of the nine bytes.
    return (u32)bit < (u32)TASK_FLAGBIT_COUNT && (task_flagBits[bit >> 3] >> (bit & 7) & 1);
}

void progress_relocate() {
    u32 extra = port_traced_random_next() & 3;
    // The second random number is drawn only when a block exists, so a call uses one draw the
    // first time and two later. A copy of progress_block held across a call may point to a freed
    // block.
    if (progress_block != nullptr && (port_traced_random_next() & 4) == 0) return;
    u8* blocks[4];
    // Takes extra + 1 blocks. The first ones only occupy heap space while the last is allocated:
    // with extra = 3, blocks 0 to 2 are freed and blocks[3] is kept.
    for (u32 i = 0; i <= extra; i++)
        blocks[i] = (u8*)heap_alloc(PROGRESS_BYTES, TASK_HEAP_TAG, TASK_HEAP_ALIGN, 0, HEAP_MODE_STOP);
    for (u32 i = 0; i < extra; i++) heap_free(blocks[i]);
    u8* fresh = blocks[extra];
    if (progress_block != nullptr) {
        // The old block is still allocated here, so the two cannot overlap, and it may be freed
        // only after the copy.
        memcpy(fresh, progress_block, PROGRESS_BYTES);
        heap_free(progress_block);
    }
    progress_block = fresh;
}

// ---- Loading and the list ----

Task* task_load(s32 key) {
    u32 loaded = 0;
    Task* rom = (Task*)rom_loadAsset(&loaded, 3, (s32)TASK_ASSET_DIR, (s32)TASK_ASSET_TASKS, key);
    // The steps below read and write header fields in the loaded buffer, so an absent or too short
    // record must stop here.
    if (rom == nullptr || loaded < TASK_CODE_START)
        port_fatal("task %d: no task record in the ROM (asset %d/%d/%d)", (int)key, (int)TASK_ASSET_DIR,
                   (int)TASK_ASSET_TASKS, (int)key);
    // Comes before the first use of a header field: keyFlags, size and dataSize are read below in
    // their converted form.
    port_convert_message_record(rom);
    // ORed in so that the flags the record brings along survive. task_keyOf gives back this key
    // only if the record's own key bits are clear or agree with it.
    rom->keyFlags |= (u16)(key & TASK_KEY_MASK);
    rom->map = (u16)game_currentMap;

    // The data area starts on the next 8-byte boundary after the code (as
    // the record lay when loaded); the record ends on the boundary after it.
    u32 at = (u32)(uintptr_t)rom;
    u32 code = rom->size;
    u32 data = rom->dataSize;
    // The padding is 1 to 8 bytes, never 0. With the record at a multiple of 8, code = 100 gives
    // 104 and code = 104 gives 112.
    u32 dataOffset = code + 8 - ((at + code) & 7);
    // The same rounding for the end: dataOffset = 104 and data = 20 give 124 + 8 - 4 = 128.
    u32 size = dataOffset + data + 8 - ((at + dataOffset + data) & 7);
    Task* task = (Task*)heap_alloc(size, TASK_HEAP_TAG, TASK_HEAP_ALIGN, 0, HEAP_MODE_STOP);
    // Takes the smaller length, so a size field larger than the bytes loaded does not read past
    // the buffer.
    memcpy(task, rom, code < loaded ? code : loaded);
    // Follows the copy, which brought the record's old value along: from here on size counts the
    // whole block, not just the code. Both fields are 16 bits wide, so the block must stay below
    // 65536 bytes.
    task->size = (u16)size;
    task->dataOffset = (u16)dataOffset;
    memset(task_dataArea(task), 0, data);
    heap_free(rom);
    return task;
}

Task* task_find(s32 key) {
    // With several tasks of one key this finds the one inserted last, because task_insert puts it
    // in front.
    for (Task* t = task_list.head; t != nullptr; t = t->next)
        if (task_keyOf(t) == key) return t;
    return nullptr;
}

void* task_getData(s32 key) {
    Task* t = task_find(key);
    return t != nullptr ? task_dataArea(t) : nullptr;
}

void task_insert(Task* task) {
    s32 key = task_keyOf(task);
    task_list.count++;
    if (task_list.head == nullptr) {
        task->next = task->prev = nullptr;
        task_list.head = task_list.tail = task;
        return;
    }
    // Walks back to the last task with a smaller key. With 10, 20, 30 listed, a new 20 stops at 10
    // and lands before the old 20.
    Task* after = task_list.tail;
    while (after != nullptr && task_keyOf(after) >= key) after = after->prev;
    task->prev = after;
    // No listed key is smaller, so the task becomes the new head.
    if (after == nullptr) {
        task->next = task_list.head;
        task_list.head->prev = task;
        task_list.head = task;
        return;
    }
    task->next = after->next;
    if (after->next != nullptr)
        after->next->prev = task;
    else
        task_list.tail = task;
    after->next = task;
}

// The task must be in the list. Its record and data area are gone afterwards, so a caller that
// walks the list has to take next beforehand.
void task_remove(Task* task) {
    if (task->prev != nullptr)
        task->prev->next = task->next;
    else
        task_list.head = task->next;
    if (task->next != nullptr)
        task->next->prev = task->prev;
    else
        task_list.tail = task->prev;
    task_list.count--;
    heap_free(task);
}

// Runs one entry point with its phase code in the trap status word.
static void task_run(Task* task, u32 entry, u32 phase) {
    port_trap_status = phase;
    port_traced_evaluate_protected(task, entry);
    // The word is cleared, not restored: inside task_runAll the level-pass code is gone once a
    // set-up entry has run.
    port_trap_status = 0;
}

// With reload 0 an achieved key gives null even if its task is still listed. With reload set the
// task is returned or loaded all the same, but an achieved one skips its set-up entry.
Task* task_get(s32 key, s32 reload) {
    if (!task_isKey(key)) return nullptr;
    Task* task = task_find(key);
    if (task != nullptr) {
        if (reload == 0) {
            if (progress_isSet(key)) return nullptr;
        } else if ((task->keyFlags & (TASK_FLAG_MAP_BOUND | TASK_FLAG_KEEP_DATA)) == TASK_FLAG_MAP_BOUND) {
            // Only a map-bound task without TASK_FLAG_KEEP_DATA starts over with zeroed data. The
            // set-up entry is not run again for a task that was already listed.
            memset(task_dataArea(task), 0, task->dataSize);
        }
    } else {
        if (reload == 0 && progress_isSet(key)) return nullptr;
        task = task_load(key);
        // Inserted before the set-up entry runs, so that task_find and task_getData already find
        // the task while its script executes.
        task_insert(task);
        if (!progress_isSet(key)) task_run(task, TASK_ENTRY_SETUP, TASK_PHASE_SETUP);
    }
    // Makes the next pass 1 or 2 run the start entry first. On a reload only tasks with
    // TASK_FLAG_KEEP_SETUP need this, since pass 1 runs the start entry of the others anyway.
    if (reload == 0 || (task->keyFlags & TASK_FLAG_KEEP_SETUP)) task->keyFlags |= TASK_FLAG_START_PENDING;
    return task;
}

// ---- The passes ----

// The switch of the first player's character: off while the switch-off flag
// or progress bit 120 is set.
static void task_sendSwitch() {
    // The || binds tighter than the ?:, so either condition alone gives 0.
    s32 on = task_flagIsSet(TASK_FLAGBIT_SWITCH_OFF) || progress_isSet(PROGRESS_SWITCH_OFF) ? 0 : 1;
    msg_command(2, MSG_TARGET_CHARACTER, TASK_SWITCH_COMMAND, on, 1);
}

void task_runAll(s32 map, s32 reload) {
    port_trap_status = TASK_PHASE_LEVEL_PASS;
    progress_relocate();
    // Cleared ahead of the loop, because task_get runs set-up scripts and a later clear would wipe
    // whatever they record here.
    memset(playermove_records, 0, sizeof playermove_records);
    playermove_active = 0;
    for (s32 i = 0; i < task_levelKeyCount; i++) {
        s32 key = task_levelKeys[i];
        // Tested key by key: a bit set by one task's set-up script can make a later key of the
        // same list available.
        if (task_isAvailable(key)) task_get(key, reload);
    }
    // Follows the loop so that progress made by set-up scripts is part of the save.
    game_saveProgressIfAllowed();
    port_trap_status = 0;
}

// An achieved task is freed without a script. One that has ended, or is bound to a map the player
// has left, gets its end entry first; the rest stay. finishAll sends every task visited through
// the end entry, achieved or not.
void task_updateAll(s32 finishAll) {
    if (task_switchRequest) {
        task_sendSwitch();
        task_switchRequest = 0;
    }
    // Scripts may add or remove tasks: the next task is taken before a task
    // runs, and the count is the one at the start.
    s32 count = task_list.count;
    Task* task = task_list.head;
    for (s32 i = 0; i < count && task != nullptr; i++) {
        Task* next = task->next;
        // Read out now, because the state is written after task_remove has freed the record.
        s32 key = task_keyOf(task);
        if (progress_isSet(key) && !finishAll) {
            task_remove(task);
            task_setState(key, TASK_STATE_ACHIEVED);
        } else if (finishAll || (task->keyFlags & TASK_FLAG_ENDED) ||
                   ((task->keyFlags & TASK_FLAG_MAP_BOUND) && task->map != (u16)game_currentMap)) {
            task_run(task, TASK_ENTRY_END, TASK_PHASE_END);
            task_remove(task);
            // The bit is read again, since the end entry may just have set it.
            task_setState(key, progress_isSet(key) ? TASK_STATE_ACHIEVED : TASK_STATE_IDLE);
        }
        task = next;
    }
}

void task_levelStart(s32 pass) {
    playermove_step(pass);
    if (!game_multiplayer && game_currentMap != TASK_MAP_NO_HEALTH_TEST) {
        s32 health = msg_ask(0, MSG_TARGET_CHARACTER, TASK_HEALTH_QUESTION);
        // Leaves before a task runs, so pending starts and a rescan request wait for a later
        // frame. playermove_step has already run.
        if (pass == 2 && health == 0) return;
    }
    task_sendSwitch();
    // The count is read again before each task: scripts may add or remove
    // tasks.
    Task* task = task_list.head;
    for (s32 i = 0; i < task_list.count && task != nullptr; i++) {
        Task* next = task->next;
        s32 key = task_keyOf(task);
        task_currentKey = (u16)key;
        if (!(task->keyFlags & TASK_FLAG_ENDED)) {
            bool achieved = progress_isSet(key);
            if (pass == 4) {
                if (achieved) {
                    task_run(task, TASK_ENTRY_ACHIEVED, TASK_PHASE_ACHIEVED);
                    task_setState(key, TASK_STATE_ACHIEVED);
                    // The ended flag keeps the later passes off this task; the next task_updateAll
                    // removes it.
                    task->keyFlags |= TASK_FLAG_ENDED;
                }
            } else if (achieved) {
                task_setState(key, TASK_STATE_ACHIEVED);
            } else {
                bool skip = false;
                if (task->keyFlags & TASK_FLAG_START_PENDING) {
                    // A pending start runs even on a foreign map, as the map test comes after it.
                    // In pass 1 a task without TASK_FLAG_KEEP_SETUP then runs the start entry
                    // again below, under the other phase code.
                    task_run(task, TASK_ENTRY_START, TASK_PHASE_START_PENDING);
                    task->keyFlags &= (u16)~TASK_FLAG_START_PENDING;
                    skip = (task->keyFlags & TASK_FLAG_ENDED) != 0;
                }
                // Such a task stays listed and waits for its map, whereas task_updateAll ends a
                // map-bound one.
                if (!skip && (task->keyFlags & TASK_FLAG_OWN_MAP) && task->map != (u16)game_currentMap) {
                    task_setState(key, TASK_STATE_WAITING);
                    skip = true;
                }
                if (!skip && pass == 2) {
                    task_run(task, TASK_ENTRY_FRAME, TASK_PHASE_ENTRY);
                    task_setState(key, TASK_STATE_RUNNING);
                } else if (!skip && pass == 1 && !(task->keyFlags & TASK_FLAG_KEEP_SETUP)) {
                    task_run(task, TASK_ENTRY_START, TASK_PHASE_ENTRY);
                }
            }
        }
        task = next;
    }
    if (task_rescanRequest) {
        // Cleared before the call, so a request raised by a set-up script lasts until the next
        // pass. The rescan itself waits until the walk over the list is over.
        task_rescanRequest = 0;
        task_runAll((s32)game_currentMap, 0);
    }
    script_errorChain = nullptr;
}

// ---- The descriptor table ----

static const TaskDescriptor* taskTable_row(s32 key) {
    if (!task_isKey(key) || task_descriptors[key].name == nullptr) return nullptr;
    return &task_descriptors[key];
}

// Recursive: every prerequisite must itself be available and have its bit set. The key's own bit
// is not looked at. The lists must not form a cycle, because nothing else would end the recursion.
s32 task_isAvailable(s32 key) {
    const TaskDescriptor* row = taskTable_row(key);
    if (row == nullptr) return 0;
    if (row->prerequisites == nullptr) return 1;
    for (const u16* p = row->prerequisites; *p != TASK_LIST_END; p++)
        if (!task_isAvailable(*p) || !progress_isSet(*p)) return 0;
    return 1;
}

// Takes a menu number and gives the first matching key, or TASK_KEYS when there is none. The table
// stores the number less one: a field of 4 matches 5.
s32 taskTable_findByKey(s32 menuNumber) {
    for (s32 key = 0; key < TASK_KEYS; key++) {
        const TaskDescriptor* row = &task_descriptors[key];
        if (row->name != nullptr && (s32)(row->menu & TASK_MENU_NUMBER_MASK) + 1 == menuNumber) return key;
    }
    return TASK_KEYS;
}

s32 taskTable_count() {
    s32 count = 0;
    for (s32 key = 0; key < TASK_KEYS; key++)
        if (task_descriptors[key].name != nullptr) count++;
    return count;
}

const char* taskTable_name(s32 key) { return task_isKey(key) ? task_descriptors[key].name : nullptr; }

s32 taskTable_map(s32 key) { return task_isKey(key) ? task_descriptors[key].map : 0; }

s32 taskTable_entrance(s32 key) { return task_isKey(key) ? task_descriptors[key].entrance & TASK_ENTRANCE_MASK : 0; }

// Zero can stand for a key out of range because a stored number plus one is at least 1.
s32 taskTable_menuNumber(s32 key) {
    return task_isKey(key) ? (s32)(task_descriptors[key].menu & TASK_MENU_NUMBER_MASK) + 1 : 0;
}

void taskTable_completePrerequisites(s32 key) {
    if (!task_isKey(key) || task_descriptors[key].prerequisites == nullptr) return;
    for (const u16* p = task_descriptors[key].prerequisites; *p != TASK_LIST_END; p++) {
        if (!task_isKey(*p)) continue;
        // Goes down first, so the earliest tasks of a chain are marked first. The key passed in by
        // the caller is not marked itself.
        taskTable_completePrerequisites(*p);
        task_states[*p] = TASK_STATE_ACHIEVED;
        progress_set(*p);
    }
}

// Completes the keys listed in together; the key itself counts only if that list names it. Returns
// how many states changed, not how many keys were listed.
s32 taskTable_complete(s32 key) {
    if (!task_isKey(key) || task_descriptors[key].together == nullptr) return 0;
    s32 count = 0;
    for (const u16* q = task_descriptors[key].together; *q != TASK_LIST_END; q++) {
        if (!task_isKey(*q)) continue;
        progress_set(*q);
        if (task_states[*q] != TASK_STATE_ACHIEVED) {
            task_states[*q] = TASK_STATE_ACHIEVED;
            taskTable_completePrerequisites(*q);
            count++;
        }
    }
    return count;
}

void taskTable_completeAll(s32 key) {
    taskTable_complete(key);
    s32 more;
    // Completing k may mark a key below k that this sweep has already passed, so sweeps repeat
    // until one changes nothing. This ends because states here only move to achieved.
    do {
        more = 0;
        for (s32 k = 0; k < TASK_KEYS; k++)
            if (task_states[k] == TASK_STATE_ACHIEVED) more += taskTable_complete(k);
    } while (more != 0);
}

// ---- Unlock lists ----

// The 16-bit values of the unlock parts stay in the ROM's byte order.
static s32 progress_readBig16(const u16* p) {
    // The high byte comes first: bytes 01 02 give 258. Reading bytes makes the result independent
    // of the machine's byte order.
    const u8* b = (const u8*)p;
    return b[0] << 8 | b[1];
}

s32 progress_loadUnlockList(s32 n, s32* count) {
    u32 size = 0;
    s32 entries = 0;
    progress_unlockList = rom_loadAssetTable(&size, 0, &entries, 4, (s32)TASK_UNLOCK_DIR, (s32)TASK_UNLOCK_GROUP, 0, n);
    if (progress_unlockList == nullptr || entries < 1) {
        progress_unlockList = nullptr;
        progress_unlockEntries = 0;
        *count = 0;
        return 0;
    }
    progress_unlockEntries = entries;
    // Each entry after the first points to its two parts, a run of entries
    // ended by bit 31; the length of part 1 becomes a count of values. The
    // parts are relocated in place and later read through, so both parts and
    // the values they name must lie inside the list's block. They are checked
    // once all are relocated: parts that overlap the table or other parts
    // have been relocated twice by then.
    u8* end = (u8*)progress_unlockList + size;
    for (s32 pass = 0; pass < 2; pass++) {
        for (s32 i = 1; i < entries; i++) {
            AssetDirEntry* parts = (AssetDirEntry*)(uintptr_t)progress_unlockList[i].offset;
            if (parts == nullptr) continue;
            u32 at = rom_entryOffset(progress_unlockList, &progress_unlockList[i]);
            // The subtraction runs only when at <= size, so it cannot wrap.
            if (at > size || size - at < 2 * sizeof(AssetDirEntry))
                port_fatal("progress_loadUnlockList: list %d: entry %d: its parts at %X lie outside its table of %X "
                           "bytes",
                           (int)n, (int)i, at, size);
            if (pass == 0) {
                if (rom_relocateTable(parts, 0, (u32)(end - (u8*)parts)) < 2)
                    port_fatal("progress_loadUnlockList: list %d: entry %d: its parts at %X end after one part", (int)n,
                               (int)i, at);
                continue;
            }
            for (s32 k = 0; k < 2; k++)
                if (!rom_entryInTable(progress_unlockList, size, &parts[k]))
                    port_fatal("progress_loadUnlockList: list %d: entry %d: part %d at %X+%X lies outside its table of "
                               "%X bytes",
                               (int)n, (int)i, (int)k, rom_entryOffset(progress_unlockList, &parts[k]),
                               parts[k].sizeFlags, size);
            // 12 bytes become 6 values. This has to follow the range check, which needs the length
            // in bytes.
            parts[1].sizeFlags /= 2;
        }
    }
    *count = entries - 1;
    return 1;
}

void progress_freeUnlockList() {
    if (progress_unlockList != nullptr) heap_free(progress_unlockList);
    // With the pointer cleared, a second call does nothing and progress_getUnlockEntry reports the
    // entries as missing.
    progress_unlockList = nullptr;
    progress_unlockEntries = 0;
}

s32 progress_getUnlockEntry(s32 ignored, s32 i, s32* a, s32* b) {
    s32 valueA = TASK_UNLOCK_NONE_A, valueB = 0, unlocked = 0;
    const AssetDirEntry* parts = nullptr;
    // i leaves out entry 0: of 3 entries, only i = 0 and 1 are valid.
    if (progress_unlockList != nullptr && i >= 0 && i + 1 < progress_unlockEntries)
        parts = (const AssetDirEntry*)(uintptr_t)progress_unlockList[i + 1].offset;
    if (parts != nullptr) {
        const u16* valuesB = (const u16*)(uintptr_t)parts[0].offset;
        const u16* bits = (const u16*)(uintptr_t)parts[1].offset;
        u32 bitCount = bits != nullptr ? parts[1].sizeFlags : 0;
        // The length of part 0 is still in bytes, so 2 means one value; part 1 was turned into a
        // count at loading.
        if (valuesB != nullptr && parts[0].sizeFlags >= 2) valueB = progress_readBig16(valuesB);
        // An empty bit list has no value A; the entry counts as unlocked.
        unlocked = 1;
        if (bitCount > 0) valueA = progress_readBig16(bits);
        // Part 1 lists progress bit numbers, and one clear bit locks the entry. A number beyond
        // the progress block reads as clear and locks it too.
        for (u32 k = 0; k < bitCount; k++)
            if (!progress_isSet(progress_readBig16(bits + k))) unlocked = 0;
    }
    if (a != nullptr) *a = valueA;
    if (b != nullptr) *b = valueB;
    return unlocked;
}

s32 progress_textBase(s32 n) {
    // Gives 5120 + n, or 6144 + n once bit 24 is set.
    return n + TASK_TEXT_BASE + (progress_isSet(PROGRESS_TEXT_SECOND_SET) ? TASK_TEXT_SECOND_SET : 0);
}
