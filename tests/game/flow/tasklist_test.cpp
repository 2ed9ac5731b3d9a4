// The task list on task records of a test cartridge (asset 2/20/key, each
// entry point's script reports itself through a message to system 13): the
// sorted list, the level pass over the level's keys against the descriptor
// table and the progress bits, the level-start and per-frame passes with the
// trap status word's phase codes, reloads, keys beyond the tables, the
// descriptor table's completion, the unlock lists and the progress block's
// relocation.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/core/heap.h"
#include "game/core/math_random.h"
#include "game/core/pi.h"
#include "game/core/rom_assets.h"
#include "game/core/script.h"
#include "game/flow/lifecycle.h"
#include "game/flow/message.h"
#include "game/flow/playermove.h"
#include "game/flow/tasklist.h"
#include "port_cart.h"
#include "port_ram.h"
#include "port_traps.h"
#include "support/cartridge.h"
#include "support/child.h"
#include "support/game_run.h"
#include "support/os_harness.h"
#include "support/script_asm.h"

namespace {

const u16 kDataBytes = 12;

struct TaskAsset {
    s32 key;
    u16 flags;
};
const TaskAsset kTaskAssets[] = {
    {3, 0}, {4, TASK_FLAG_KEEP_SETUP}, {5, TASK_FLAG_MAP_BOUND}, {7, TASK_FLAG_MAP_BOUND | TASK_FLAG_KEEP_DATA},
    {9, TASK_FLAG_OWN_MAP}, {12, 0}, {205, 0},
};

// A task as the ROM holds it: big-endian header (field 4 the code size,
// field 10 not yet set), then the code. Entry point e sends command e to
// entity `key` of system 13 and returns.
std::vector<u8> task_asset(s32 key, u16 flags) {
    ScriptAsm a;
    for (int e = 0; e < 5; e++) {
        if (e > 0) a.entry(e);
        a.ins(sasm::PUSH, sasm::I((int16_t)e));
        a.ins(sasm::PUSH, sasm::L(0xD000 | key));
        a.ins(sasm::CALL, sasm::P(6));
        a.ins(sasm::RET);
    }
    std::vector<u8> image = a.finish(kDataBytes);
    u16 header[12];
    memcpy(header, image.data(), 24);
    u16 codeEnd = header[5];
    header[0] = flags;
    header[2] = codeEnd;
    header[3] = kDataBytes;
    header[5] = 0;
    image.resize(codeEnd);
    for (int i = 0; i < 12; i++) {
        image[2 * i] = (u8)(header[i] >> 8);
        image[2 * i + 1] = (u8)header[i];
    }
    return image;
}

void put_be16(std::vector<u8>& b, size_t at, u32 v) {
    b[at] = (u8)(v >> 8);
    b[at + 1] = (u8)v;
}
void put_be32(std::vector<u8>& b, size_t at, u32 v) {
    for (int k = 0; k < 4; k++) b[at + k] = (u8)(v >> (24 - 8 * k));
}

// Unlock list 1: entry 0, then three entries, each pointing to its two parts
// (offsets from the part pair): B 0x1234 with bits {40, 41, 42}; B 0x0777
// with no bits; B 5 with bits {50, 230}; then two words that are not part of
// the table.
std::vector<u8> unlock_list() {
    std::vector<u8> t(0x100, 0);
    put_be32(t, 0, 0);
    put_be32(t, 4, 4);
    struct Part {
        u32 at;
        u16 b;
        std::vector<u16> bits;
    } parts[3] = {{0x40, 0x1234, {40, 41, 42}}, {0x70, 0x0777, {}}, {0xA0, 5, {50, 230}}};
    for (int i = 0; i < 3; i++) {
        const Part& p = parts[i];
        put_be32(t, 8 + 8 * i, p.at);
        put_be32(t, 12 + 8 * i, 16 | (i == 2 ? 0x80000000u : 0));
        put_be32(t, p.at, 16);  // part 0: B
        put_be32(t, p.at + 4, 2);
        put_be16(t, p.at + 16, p.b);
        put_be32(t, p.at + 8, p.bits.empty() ? 0xFFFFFFFFu : 20);  // part 1: the bits
        put_be32(t, p.at + 12, (u32)(2 * p.bits.size()) | 0x80000000u);
        for (size_t k = 0; k < p.bits.size(); k++) put_be16(t, p.at + 20 + 2 * k, p.bits[k]);
    }
    // Past the table's last entry: words that are no entry. A read of index 3
    // that took them for one would follow 0x40 as a pointer.
    put_be32(t, 32, 0x40);
    put_be32(t, 36, 16);
    return t;
}

u8* tasks_rom() {
    static u8* image = nullptr;
    if (image != nullptr) return image;
    std::string dir = test_tmp_dir("tasklist_" + std::to_string(getpid()));
    std::string path = dir + "/tasks.z64";
    Cartridge cart;
    EXPECT_TRUE(cart_create(&cart, path, CART_Z64));
    const u32 root = CART_ASSET_ROOT, dir2 = root + 0x100, dir3 = root + 0x200, dir38 = root + 0x280,
              dir380 = root + 0x2C0, tasks = root + 0x400;
    u32 at = root + 0x1000;
    std::vector<CartDirEntry> taskEntries(206, CartDirEntry{0, 0});
    for (const TaskAsset& t : kTaskAssets) {
        std::vector<u8> asset = task_asset(t.key, t.flags);
        taskEntries[t.key] = cart_put_asset(&cart, tasks, at, asset, t.key % 2 == 1);
        at += 0x100;
    }
    cart_put_dir(&cart, tasks, taskEntries);
    std::vector<CartDirEntry> d2(21, CartDirEntry{0, 0});
    d2[20] = {tasks - dir2, (u32)taskEntries.size() * 8};
    cart_put_dir(&cart, dir2, d2);
    std::vector<CartDirEntry> d3(9, CartDirEntry{0, 0});
    d3[8] = {dir38 - dir3, 8};
    cart_put_dir(&cart, dir3, d3);
    cart_put_dir(&cart, dir38, {{dir380 - dir38, 24}});
    // List 2: the same list unpacked, for tests that change its ROM bytes.
    CartDirEntry list1 = cart_put_asset(&cart, dir380, at, unlock_list(), true);
    at += 0x100;
    cart_put_dir(&cart, dir380, {{0, 0}, list1, cart_put_asset(&cart, dir380, at, unlock_list())});
    cart_put_dir(&cart, root, {{0, 0}, {0, 0}, {dir2 - root, 21 * 8}, {dir3 - root, 9 * 8}});
    cart_close(&cart);
    image = cart_map_image(path);
    rmdir(dir.c_str());
    EXPECT_NE(image, nullptr);
    return image;
}

// ---- What the scripts and the task list tell the message systems ----

struct EntryRun {
    s32 key, entry;
    u32 phase;
    bool operator==(const EntryRun& o) const { return key == o.key && entry == o.entry && phase == o.phase; }
};
std::ostream& operator<<(std::ostream& os, const EntryRun& r) {
    return os << "{" << r.key << ", " << r.entry << ", " << std::hex << r.phase << std::dec << "}";
}
std::vector<EntryRun> g_runs;
std::vector<s32> g_switches;  // the switch message's on value, each time
s32 g_health;
s32 g_healthQuestions;

s32 report_run(s32 id, s32 op, MessageBlock* block) {
    g_runs.push_back({id, op, port_trap_status});
    return 0;
}
s32 character_ask(s32 id, s32 op, MessageBlock* block) {
    if (id == 0 && op == TASK_HEALTH_QUESTION) g_healthQuestions++;
    return g_health;
}
s32 character_command(s32 id, s32 op, MessageBlock* block) {
    EXPECT_EQ(id, 0);
    EXPECT_EQ(op, TASK_SWITCH_COMMAND);
    EXPECT_EQ(msg_wordCount, 4);
    EXPECT_EQ(block->extra[1], 1);
    g_switches.push_back(block->extra[0]);
    return 0;
}

const u16 kNone[] = {TASK_LIST_END};
const u16 kAfter3[] = {3, TASK_LIST_END};
const u16 kAfter4[] = {4, TASK_LIST_END};
const u16 kBeyond[] = {250, TASK_LIST_END};
const u16 kLevelKeys[] = {3, 4, 5, 7, 9, 12, 205};

void set_row(s32 key, const u16* prerequisites, const u16* together = kNone, u32 menu = 0) {
    task_descriptors[key] = {"task", menu, (u16)(key + 100), (u16)(0xF000 | key), prerequisites, together};
}

void tasks_run(std::function<void()> body) {
    game_test_run_on_cart(tasks_rom(), [&body] {
        SystemTable saved = msg_systemTable;
        msg_systemTable.command[12] = report_run;
        msg_systemTable.ask[1] = character_ask;
        msg_systemTable.command[1] = character_command;
        memset(&task_list, 0, sizeof task_list);
        memset(task_states, 0, sizeof task_states);
        memset(task_flagBits, 0, sizeof task_flagBits);
        memset(task_descriptors, 0, sizeof task_descriptors);
        task_switchRequest = 0;
        task_rescanRequest = 0;
        progress_block = nullptr;
        progress_unlockList = nullptr;
        progress_relocate();
        memset(progress_block, 0, PROGRESS_BYTES);
        task_levelKeys = kLevelKeys;
        task_levelKeyCount = (s32)(sizeof kLevelKeys / sizeof kLevelKeys[0]);
        set_row(3, kNone, kNone, 0);
        set_row(4, kAfter3, kNone, 1);
        set_row(5, kAfter4, kNone, 4);
        set_row(7, kNone, kNone, 2);
        set_row(9, kNone, kNone, 3);
        set_row(12, kBeyond);
        game_currentMap = 20;
        game_multiplayer = 0;
        g_runs.clear();
        g_switches.clear();
        g_health = 1;
        g_healthQuestions = 0;
        port_trap_status = 0;
        body();
        msg_systemTable = saved;
        memset(task_descriptors, 0, sizeof task_descriptors);
    });
}

std::vector<s32> listed_keys() {
    std::vector<s32> keys;
    const Task* prev = nullptr;
    for (Task* t = task_list.head; t != nullptr; t = t->next) {
        EXPECT_EQ(t->prev, prev) << "the back link of key " << (t->keyFlags & TASK_KEY_MASK);
        keys.push_back(t->keyFlags & TASK_KEY_MASK);
        prev = t;
    }
    EXPECT_EQ(task_list.tail, prev);
    EXPECT_EQ((size_t)task_list.count, keys.size());
    return keys;
}

TEST(TaskList, LoadedTasksAreRelocatedAndKeptInKeyOrder) {
    tasks_run([] {
        Task* fiveA = task_load(5);
        Task* three = task_load(3);
        Task* fiveB = task_load(5);
        Task* four = task_load(4);
        // The header is native, the key ORed in, the map the current one; the
        // data area follows the code at the next 8-byte boundary (the loaded
        // block is 16-aligned) and is zeroed.
        std::vector<u8> rom = task_asset(4, TASK_FLAG_KEEP_SETUP);
        u16 codeSize = (u16)(rom[4] << 8 | rom[5]);
        EXPECT_EQ(four->keyFlags, TASK_FLAG_KEEP_SETUP | 4);
        EXPECT_EQ(four->map, 20);
        EXPECT_EQ(four->dataSize, kDataBytes);
        EXPECT_EQ(four->dataOffset, codeSize + 8);
        EXPECT_EQ(four->size, codeSize + 8 + kDataBytes + 4);
        EXPECT_EQ(four->entries[0], (u16)(rom[14] << 8 | rom[15]));
        EXPECT_EQ(0, memcmp(four->code, &rom[32], codeSize - 32)) << "the code stays big-endian";
        EXPECT_EQ(task_getData(4), nullptr) << "not listed yet";

        for (Task* t : {fiveA, three, fiveB, four}) {
            const u8* data = (const u8*)t + t->dataOffset;
            EXPECT_EQ(std::count(data, data + t->dataSize, 0), (long)t->dataSize) << "a fresh data area is zero";
            memset((u8*)t + t->dataOffset, 0x77, t->dataSize);
            task_insert(t);
        }
        EXPECT_EQ(listed_keys(), (std::vector<s32>{3, 4, 5, 5}));
        EXPECT_EQ(task_list.head->next->next, fiveB) << "a task goes in front of those with its key";
        EXPECT_EQ(task_list.tail, fiveA);
        EXPECT_EQ(task_find(5), fiveB);
        EXPECT_EQ(task_getData(4), (u8*)four + four->dataOffset);

        task_remove(fiveB);
        task_remove(three);
        task_remove(fiveA);
        EXPECT_EQ(listed_keys(), (std::vector<s32>{4}));
        task_remove(four);
        EXPECT_EQ(listed_keys(), (std::vector<s32>{}));
        EXPECT_EQ(task_list.head, nullptr);
    });
}

// Key 3 achieved: 4 (after 3) is available, 5 (after 4) not yet; 12 needs a
// key beyond the table and 205 has no row at all.
TEST(TaskList, TheLevelPassGetsTheAvailableTasksAndRunsTheirSetUp) {
    tasks_run([] {
        progress_set(3);
        playermove_records[1].state = PLAYERMOVE_RUNNING;
        playermove_active = 1;
        task_saveRequest = 1;  // the level-load autosave step takes it
        task_saveLock = 0;
        task_runAll(20, 0);
        EXPECT_EQ(task_saveRequest, 0);
        EXPECT_EQ(listed_keys(), (std::vector<s32>{4, 7, 9}));
        EXPECT_EQ(g_runs, (std::vector<EntryRun>{
                              {4, 0, TASK_PHASE_SETUP}, {7, 0, TASK_PHASE_SETUP}, {9, 0, TASK_PHASE_SETUP}}));
        EXPECT_EQ(port_trap_status, 0u);
        EXPECT_EQ(playermove_records[1].state, PLAYERMOVE_FREE);
        EXPECT_EQ(playermove_active, 0);
        EXPECT_TRUE(progress_isSet(3)) << "the relocation keeps the bits";
        for (s32 key : {4, 7, 9}) EXPECT_TRUE(task_find(key)->keyFlags & TASK_FLAG_START_PENDING) << key;

        // Keys beyond the tables: never available, never loaded, no row.
        g_runs.clear();
        for (s32 reload : {0, 1}) EXPECT_EQ(task_get(205, reload), nullptr);
        EXPECT_EQ(task_get(1023, 1), nullptr);
        EXPECT_FALSE(task_isAvailable(205));
        EXPECT_EQ(taskTable_name(205), nullptr);
        EXPECT_EQ(taskTable_map(-1), 0);
        EXPECT_EQ(listed_keys(), (std::vector<s32>{4, 7, 9}));
        EXPECT_TRUE(g_runs.empty());
        progress_set(230);
        EXPECT_FALSE(progress_isSet(230));
        progress_set(215);
        EXPECT_TRUE(progress_isSet(215));
    });
}

TEST(TaskList, GettingATaskAgainFollowsItsFlagsAndItsBit) {
    tasks_run([] {
        Task* five = task_get(5, 0);  // map-bound
        Task* seven = task_get(7, 0);  // map-bound, keeps its data
        Task* four = task_get(4, 0);   // keeps its set-up mark
        Task* three = task_get(3, 0);
        ASSERT_TRUE(five && seven && four && three);
        for (Task* t : {five, seven, four, three}) {
            memset((u8*)t + t->dataOffset, 0x55, t->dataSize);
            t->keyFlags &= (u16)~TASK_FLAG_START_PENDING;
        }
        g_runs.clear();
        struct Case {
            Task* task;
            bool dataZeroed, startPending;
        } cases[] = {{five, true, false}, {seven, false, false}, {four, false, true}, {three, false, false}};
        for (const Case& c : cases) {
            s32 key = c.task->keyFlags & TASK_KEY_MASK;
            EXPECT_EQ(task_get(key, 1), c.task) << key;
            u8* data = (u8*)c.task + c.task->dataOffset;
            EXPECT_EQ(data[0], c.dataZeroed ? 0 : 0x55) << key;
            EXPECT_EQ((c.task->keyFlags & TASK_FLAG_START_PENDING) != 0, c.startPending) << key;
        }
        EXPECT_TRUE(g_runs.empty()) << "listed tasks are not set up again";

        // Achieved: reload 0 gives null, listed or not, and loads nothing.
        progress_set(3);
        progress_set(12);
        EXPECT_EQ(task_get(3, 0), nullptr);
        EXPECT_EQ(task_get(12, 0), nullptr);
        EXPECT_EQ(task_list.count, 4);
        // Reload 1 loads it without running its set-up.
        Task* twelve = task_get(12, 1);
        ASSERT_NE(twelve, nullptr);
        EXPECT_EQ(task_list.count, 5);
        EXPECT_TRUE(g_runs.empty());
        EXPECT_FALSE(twelve->keyFlags & TASK_FLAG_START_PENDING);
    });
}

TEST(TaskList, LevelStartPassesRunTheEntriesTheFlagsAndBitsCallFor) {
    tasks_run([] {
        for (s32 key : {4, 7, 9}) task_get(key, 0);
        progress_set(7);
        g_runs.clear();

        task_levelStart(4);
        EXPECT_EQ(g_runs, (std::vector<EntryRun>{{7, 4, TASK_PHASE_ACHIEVED}}));
        EXPECT_EQ(task_states[7], TASK_STATE_ACHIEVED);
        EXPECT_TRUE(task_find(7)->keyFlags & TASK_FLAG_ENDED);

        g_runs.clear();
        task_levelStart(1);
        // 4 keeps its set-up mark: only the pending start; 9 runs entry 1
        // twice, pending and then as the pass's own.
        EXPECT_EQ(g_runs, (std::vector<EntryRun>{{4, 1, TASK_PHASE_START_PENDING},
                                            {9, 1, TASK_PHASE_START_PENDING},
                                            {9, 1, TASK_PHASE_ENTRY}}));
        EXPECT_FALSE(task_find(4)->keyFlags & TASK_FLAG_START_PENDING);
        EXPECT_EQ(task_currentKey, 9);
        EXPECT_EQ(port_trap_status, 0u);

        // Every frame: entry 2 and state 1; 9 waits while it is off its map.
        g_runs.clear();
        task_levelStart(2);
        EXPECT_EQ(g_runs, (std::vector<EntryRun>{{4, 2, TASK_PHASE_ENTRY}, {9, 2, TASK_PHASE_ENTRY}}));
        EXPECT_EQ(task_states[4], TASK_STATE_RUNNING);
        game_currentMap = 21;
        g_runs.clear();
        task_levelStart(2);
        EXPECT_EQ(g_runs, (std::vector<EntryRun>{{4, 2, TASK_PHASE_ENTRY}}));
        EXPECT_EQ(task_states[9], TASK_STATE_WAITING);

        // The first player's character without health stops the frame's
        // pass before anything (switch message included)...
        g_health = 0;
        g_runs.clear();
        size_t switches = g_switches.size();
        task_levelStart(2);
        EXPECT_TRUE(g_runs.empty());
        EXPECT_EQ(g_switches.size(), switches);
        // ...but not in multiplayer, nor on map 50, where nothing is asked.
        s32 questions = g_healthQuestions;
        game_multiplayer = 1;
        task_levelStart(2);
        game_multiplayer = 0;
        game_currentMap = 50;
        task_levelStart(2);
        EXPECT_EQ(g_healthQuestions, questions);
        EXPECT_EQ(g_runs.size(), 2u);

        // A task whose bit is set while the level runs only takes the
        // achieved state.
        progress_set(4);
        g_runs.clear();
        task_levelStart(2);
        EXPECT_TRUE(g_runs.empty());
        EXPECT_EQ(task_states[4], TASK_STATE_ACHIEVED);
    });
}

TEST(TaskList, TheSwitchMessageAndTheRescanRequest) {
    tasks_run([] {
        g_health = 5;
        task_levelStart(1);
        task_flagBits[TASK_FLAGBIT_SWITCH_OFF >> 3] |= 1 << (TASK_FLAGBIT_SWITCH_OFF & 7);
        task_levelStart(1);
        memset(task_flagBits, 0, sizeof task_flagBits);
        progress_set(PROGRESS_SWITCH_OFF);
        task_switchRequest = 1;
        task_updateAll(0);
        EXPECT_EQ(task_switchRequest, 0);
        task_updateAll(0);  // no request: no message
        EXPECT_EQ(g_switches, (std::vector<s32>{1, 0, 0}));

        // A rescan request runs the level pass again at the end of a pass.
        script_errorChain = (ScriptErrorFrame*)&g_runs;
        task_rescanRequest = 1;
        progress_set(3);
        g_runs.clear();
        task_levelStart(1);
        EXPECT_EQ(task_rescanRequest, 0);
        EXPECT_EQ(listed_keys(), (std::vector<s32>{4, 7, 9}));
        EXPECT_EQ(script_errorChain, nullptr);
    });
}

TEST(TaskList, ThePerFramePassEndsTasksThatAreDoneOrOffTheirMap) {
    tasks_run([] {
        for (s32 key : {3, 4, 5, 7, 9}) task_get(key, 0);
        task_find(9)->keyFlags |= TASK_FLAG_ENDED;
        task_find(7)->map = 33;  // map-bound, keeps its data: still ended off its map
        progress_set(3);
        g_runs.clear();
        task_updateAll(0);
        // 3 achieved: removed quietly; 7 and 9 end through entry 3; 4 and 5 stay.
        EXPECT_EQ(g_runs, (std::vector<EntryRun>{{7, 3, TASK_PHASE_END}, {9, 3, TASK_PHASE_END}}));
        EXPECT_EQ(listed_keys(), (std::vector<s32>{4, 5}));
        EXPECT_EQ(task_states[3], TASK_STATE_ACHIEVED);
        EXPECT_EQ(task_states[7], TASK_STATE_IDLE);
        EXPECT_EQ(port_trap_status, 0u);

        // Finishing all: every task ends, achieved or not.
        progress_set(5);
        g_runs.clear();
        task_updateAll(1);
        EXPECT_EQ(g_runs, (std::vector<EntryRun>{{4, 3, TASK_PHASE_END}, {5, 3, TASK_PHASE_END}}));
        EXPECT_EQ(listed_keys(), (std::vector<s32>{}));
        EXPECT_EQ(task_states[4], TASK_STATE_IDLE);
        EXPECT_EQ(task_states[5], TASK_STATE_ACHIEVED);
    });
}

TEST(TaskList, TheDescriptorTableAndItsCompletion) {
    tasks_run([] {
        EXPECT_EQ(taskTable_count(), 6);
        EXPECT_EQ(taskTable_findByKey(2), 4);
        EXPECT_EQ(taskTable_findByKey(5), 5);
        EXPECT_EQ(taskTable_findByKey(99), TASK_KEYS);
        EXPECT_EQ(taskTable_menuNumber(7), 3);
        EXPECT_EQ(taskTable_map(9), 109);
        EXPECT_EQ(taskTable_entrance(9), 9);

        // 30 completes 31 (and ignores 300); 31 needs 33, which needs 35;
        // 31 brings 32 along, which needs 34.
        static const u16 together30[] = {31, 300, TASK_LIST_END}, together31[] = {32, TASK_LIST_END},
                         after33[] = {33, TASK_LIST_END}, after35[] = {35, TASK_LIST_END},
                         after34[] = {34, TASK_LIST_END};
        set_row(30, kNone, together30);
        set_row(31, after33, together31);
        set_row(32, after34);
        set_row(33, after35);
        set_row(34, kNone);
        set_row(35, kNone);
        taskTable_completeAll(30);
        for (s32 key = 30; key <= 35; key++) {
            bool done = key != 30;
            EXPECT_EQ(task_states[key], done ? TASK_STATE_ACHIEVED : TASK_STATE_IDLE) << key;
            EXPECT_EQ(progress_isSet(key), done ? 1 : 0) << key;
        }
        std::vector<u8> states(task_states, task_states + TASK_KEYS), bits(progress_block, progress_block + 27);
        taskTable_completeAll(30);
        EXPECT_EQ(std::vector<u8>(task_states, task_states + TASK_KEYS), states);
        EXPECT_EQ(std::vector<u8>(progress_block, progress_block + 27), bits);
        EXPECT_EQ(taskTable_complete(30), 0);
    });
}

// An unlock list whose entry or part names bytes outside the list's block
// stops the load: the parts are relocated in place and read through.
TEST(TaskList, UnlockPartsOutsideTheirListStopTheLoad) {
    const struct {
        const char* scenario;
        u32 at, word;  // a word of list 2 changed in the ROM
        const char* message;
    } cases[] = {
        {"parts-past-table", 8, 0x1000, "entry 1: its parts at 1000 lie outside its table of 100 bytes"},
        {"parts-below-table", 8, 0xFFFFFF00u, "entry 1: its parts at FFFFFF00 lie outside its table of 100 bytes"},
        {"one-part-at-the-end", 24, 0xF8, "entry 3: its parts at F8 lie outside its table of 100 bytes"},
        {"one-part-only", 0x44, 16 | 0x80000000u, "entry 1: its parts at 40 end after one part"},
        {"bits-past-table", 0x48, 0xF0, "entry 1: part 1 at 130+6 lies outside its table of 100 bytes"},
        // Entry 2's parts are two empty ones with no end mark: its relocation runs on
        // over entry 1's parts, which then name nothing.
        {"parts-run-over-others", 16, 0x30, "entry 1: part 0 at "},
    };
    const char* scenario = getenv("TAMSEL_SCENARIO");
    if (scenario != nullptr) {
        tasks_run([scenario, &cases] {
            u32 size = 0;
            u32 list = rom_findAsset(&size, 4, (s32)TASK_UNLOCK_DIR, (s32)TASK_UNLOCK_GROUP, 0, 2);
            ASSERT_NE(list, 0u);
            for (const auto& c : cases) {
                u8* word = tasks_rom() + list + c.at;
                if (in_scenario(c.scenario))
                    for (int k = 0; k < 4; k++) word[k] = (u8)(c.word >> (24 - 8 * k));
            }
            s32 count = 0;
            progress_loadUnlockList(2, &count);
            ADD_FAILURE() << "no stop in " << scenario;
        });
        return;
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scenario);
        ChildResult r = run_scenario("TaskList.UnlockPartsOutsideTheirListStopTheLoad", c.scenario);
        EXPECT_EQ(r.status, 3) << r.err;
        EXPECT_NE(r.err.find(std::string("[port] FATAL: progress_loadUnlockList: list 2: ") + c.message),
                  std::string::npos)
            << r.err;
    }
}

TEST(TaskList, UnlockEntriesNeedAllTheirBits) {
    tasks_run([] {
        s32 count = -1;
        EXPECT_EQ(progress_loadUnlockList(0, &count), 0) << "no such list";
        EXPECT_EQ(count, 0);
        ASSERT_EQ(progress_loadUnlockList(1, &count), 1);
        EXPECT_EQ(count, 3);
        progress_set(40);
        progress_set(41);
        progress_set(50);
        struct Case {
            s32 i, a, b, unlocked;
        } cases[] = {{0, 40, 0x1234, 0}, {1, 191, 0x0777, 1}, {2, 50, 5, 0}, {3, 191, 0, 0}, {-1, 191, 0, 0}};
        for (const Case& c : cases) {
            s32 a = -9, b = -9;
            EXPECT_EQ(progress_getUnlockEntry(0, c.i, &a, &b), c.unlocked) << c.i;
            EXPECT_EQ(a, c.a) << c.i;
            EXPECT_EQ(b, c.b) << c.i;
        }
        progress_set(42);
        EXPECT_EQ(progress_getUnlockEntry(0, 0, nullptr, nullptr), 1);
        progress_freeUnlockList();
        EXPECT_EQ(progress_getUnlockEntry(0, 0, nullptr, nullptr), 0);

        EXPECT_EQ(progress_textBase(7), 5127);
        progress_set(PROGRESS_TEXT_SECOND_SET);
        EXPECT_EQ(progress_textBase(7), 6151);
    });
}

TEST(TaskList, TheProgressBlockMovesHalfTheTimeAndKeepsItsBits) {
    tasks_run([] {
        for (int k = 0; k < 27; k++) progress_block[k] = (u8)(k * 9 + 1);
        std::vector<u8> bits(progress_block, progress_block + 27);
        size_t used = 0;
        for (u32 b = heap_firstBlock; b != 0; b = heap_blockNext(b)) used += heap_blockTag(b) != HEAP_TAG_FREE;
        math_randomSeed(12345);
        int moves = 0;
        for (int i = 0; i < 400; i++) {
            u8* before = progress_block;
            progress_relocate();
            moves += progress_block != before;
            ASSERT_EQ(std::vector<u8>(progress_block, progress_block + 27), bits) << i;
        }
        EXPECT_GT(moves, 150);
        EXPECT_LT(moves, 250);
        size_t after = 0;
        for (u32 b = heap_firstBlock; b != 0; b = heap_blockNext(b)) after += heap_blockTag(b) != HEAP_TAG_FREE;
        EXPECT_EQ(after, used) << "the extra blocks and the old block are freed";
    });
}

}  // namespace
