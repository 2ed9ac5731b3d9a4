// Save slots against an EEPROM image: records encoded here independently
// (big-endian fields, the checksum from 204, the seen masks bit-packed by the
// ROM's bit-count table) are scanned into the slot table; writes go to a
// record that holds no newest copy and read back; bad checksums reset the
// progress, give the default settings and 255 for the options; nothing is
// written while the reset flag is set; the requests' ranges.
//
// The queued EEPROM writer is the front end's and not there yet: where the
// game would have it send a record, the test copies the record's buffer into
// the image itself (deliver).
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/core/boot.h"
#include "game/core/eeprom.h"
#include "game/core/heap.h"
#include "game/core/pi.h"
#include "game/core/rom_assets.h"
#include "game/core/save.h"
#include "game/flow/cutscene_seen.h"
#include "game/flow/lifecycle.h"
#include "game/flow/tasklist.h"
#include "game/frontend/eeprom_write.h"
#include "game/frontend/setup.h"
#include "game/levels/player_stats.h"
#include "port_cart.h"
#include "port_eeprom.h"
#include "port_ram.h"
#include "support/cartridge.h"
#include "support/child.h"
#include "support/fuzz.h"
#include "support/game_run.h"
#include "support/os_harness.h"

namespace {

// ---- The cartridge: root entry 7 is the table of seen-mask bit counts ----

// Bits per map: mostly small, one full 64-bit mask, and a total that leaves
// the last packed byte partly filled.
const std::vector<u8>& bit_counts() {
    static std::vector<u8> counts;
    if (counts.empty()) {
        for (int m = 0; m < SAVE_MAPS; m++) counts.push_back((u8)(m == 10 ? 64 : (m * 5 + 3) % 9));
        int total = 0;
        for (u8 c : counts) total += c;
        if (total % 8 == 0) counts[SAVE_MAPS - 1] += 3;
    }
    return counts;
}

u8* save_rom() {
    static u8* image = nullptr;
    if (image != nullptr) return image;
    std::string dir = test_tmp_dir("save_" + std::to_string(getpid()));
    std::string path = dir + "/save.z64";
    Cartridge cart;
    EXPECT_TRUE(cart_create(&cart, path, CART_Z64));
    const u32 root = CART_ASSET_ROOT;
    std::vector<u8> table(SAVE_BIT_COUNTS_OFFSET + SAVE_MAPS, 0xEE);  // a header the code must skip
    for (int m = 0; m < SAVE_MAPS; m++) table[SAVE_BIT_COUNTS_OFFSET + m] = bit_counts()[m];
    std::vector<CartDirEntry> entries(8, CartDirEntry{0, 0});
    entries[SAVE_BIT_COUNTS_ASSET] = cart_put_asset(&cart, root, root + 0x100, table, true);
    cart_put_dir(&cart, root, entries);
    cart_close(&cart);
    image = cart_map_image(path);
    rmdir(dir.c_str());
    EXPECT_NE(image, nullptr);
    return image;
}

// A fresh heap and game state on the test cartridge; body runs as the game's
// main thread.
void save_run(std::function<void()> body) {
    game_test_run_on_cart(save_rom(), [&body] {
        save_bitCounts = nullptr;
        progress_block = nullptr;
        progress_relocate();
        memset(progress_block, 0, PROGRESS_BYTES);
        memset(task_flagBits, 0, sizeof task_flagBits);
        memset(cutscene_seenMasks, 0, sizeof cutscene_seenMasks);
        save_mapByte = 0;
        save_entranceByte = 0;
        save_playTime = 0;
        save_completeFlag = 0;
        save_pendingOperation = save_pendingArgument = 0;
        preNmi_resetFlag = 0;
        game_multiplayer = 0;
        // A write an earlier test queued waits on that test's timer, which
        // is gone: without this the next write would wait for ever.
        memset(&frontend_eepromRequest, 0, sizeof frontend_eepromRequest);
        std::vector<u8> zeros(PORT_EEPROM_BLOCKS * PORT_EEPROM_BLOCK_SIZE, 0);
        for (s32 b = 0; b < PORT_EEPROM_BLOCKS; b++) port_os_eeprom_write(nullptr, b, &zeros[0]);
        body();
    });
}

// ---- The EEPROM image ----

void eeprom_put(s32 block, const void* bytes, size_t n) {
    const u8* p = (const u8*)bytes;
    for (size_t i = 0; i < n; i += 8) ASSERT_EQ(port_os_eeprom_write(nullptr, block + (s32)(i / 8), p + i), 0);
}

std::vector<u8> eeprom_get(s32 block, size_t n) {
    std::vector<u8> out(n);
    for (size_t i = 0; i < n; i += 8) EXPECT_EQ(port_os_eeprom_read(nullptr, block + (s32)(i / 8), &out[i]), 0);
    return out;
}

std::vector<u8> eeprom_all() { return eeprom_get(0, PORT_EEPROM_BLOCKS * PORT_EEPROM_BLOCK_SIZE); }

s32 record_block(s32 record) { return 4 + 16 * record; }

// What the queued writer would send: the record's buffer, as it is now.
void deliver(s32 block, const void* source, size_t bytes) { eeprom_put(block, source, bytes); }
void deliver_slot(s32 slot) {
    deliver(record_block(save_slots[slot].record), &save_recordBuffer, SAVE_RECORD_SIZE);
}

// ---- Records encoded by the layout ----

u16 checksum_of(const std::vector<u8>& r) {
    u32 sum = 204;
    for (size_t i = 2; i < r.size(); i++) sum += (u32)r[i] << (i & 3);
    return (u16)sum;
}

void seal(std::vector<u8>& r) {
    u16 c = checksum_of(r);
    r[0] = (u8)(c >> 8);
    r[1] = (u8)c;
}

struct Game {
    u8 progress[27];
    u8 state[9];
    u8 map, entrance;
    u16 statistic;
    u32 playTime;
    u64 masks[SAVE_MAPS];
};

// A game state that differs by seed, with `progressBits` bits set in the
// progress block and masks that also have bits above their map's count.
Game game_of(int seed, int progressBits) {
    Game g = {};
    for (int k = 0; k < progressBits; k++) {
        int bit = (k * 37 + seed) % 216;
        while (g.progress[bit >> 3] >> (bit & 7) & 1) bit = (bit + 1) % 216;
        g.progress[bit >> 3] |= (u8)(1 << (bit & 7));
    }
    for (int i = 0; i < 9; i++) g.state[i] = (u8)(seed * 29 + i * 13);
    g.map = (u8)(30 + seed);
    g.entrance = (u8)(seed + 1);
    g.statistic = (u16)(0x1200 + seed);
    g.playTime = 100000u + (u32)seed * 77;
    for (int m = 0; m < SAVE_MAPS; m++) g.masks[m] = 0x9E3779B97F4A7C15ull * (u64)(m + 1 + seed * 71);
    return g;
}

// The masks as a record keeps them: only each map's counted bits.
u64 kept_mask(const Game& g, int map) {
    int n = bit_counts()[map];
    return n >= 64 ? g.masks[map] : g.masks[map] & (((u64)1 << n) - 1);
}

std::vector<u8> encode(const Game& g, int slot, u32 counter) {
    std::vector<u8> r(128, 0);
    r[2] = (u8)slot;
    for (int i = 0; i < 4; i++) r[3 + i] = (u8)(counter >> (24 - 8 * i));
    memcpy(&r[7], g.progress, 27);
    memcpy(&r[34], g.state, 9);
    r[43] = g.map;
    r[44] = g.entrance;
    r[45] = (u8)(g.statistic >> 8);
    r[46] = (u8)g.statistic;
    for (int i = 0; i < 4; i++) r[47 + i] = (u8)(g.playTime >> (24 - 8 * i));
    // Seen masks: map after map, highest counted bit first, from bit 7 of
    // byte 51 down.
    size_t at = 0;
    for (int m = 0; m < SAVE_MAPS; m++)
        for (int b = bit_counts()[m] - 1; b >= 0; b--, at++)
            if (g.masks[m] >> b & 1) r[51 + at / 8] |= (u8)(0x80 >> (at % 8));
    seal(r);
    return r;
}

void set_game(const Game& g) {
    memcpy(progress_block, g.progress, 27);
    memcpy(task_flagBits, g.state, 9);
    save_mapByte = (s8)g.map;
    save_entranceByte = g.entrance;
    save_playTime = g.playTime;
    memcpy(cutscene_seenMasks, g.masks, sizeof g.masks);
    player_setStat(0, STAT_SET_SCORE, g.statistic);
}

// The game state after a load of a record of g (the statistic goes to
// player 0's score).
void expect_loaded(const Game& g, const char* what) {
    EXPECT_EQ(0, memcmp(progress_block, g.progress, 27)) << what;
    EXPECT_EQ(0, memcmp(task_flagBits, g.state, 9)) << what;
    EXPECT_EQ((u8)save_mapByte, g.map) << what;
    EXPECT_EQ(save_entranceByte, g.entrance) << what;
    EXPECT_EQ(save_playTime, g.playTime) << what;
    for (int m = 0; m < SAVE_MAPS; m++) EXPECT_EQ(cutscene_seenMasks[m], kept_mask(g, m)) << what << ", map " << m;
    EXPECT_EQ(player_getStat(0, STAT_GET_SCORE), g.statistic) << what;
}

void scan() {
    save_resetSlotRecords();
    for (s32 n = 0; n < SAVE_RECORDS; n++) save_loadSlot(n);
}

TEST(SaveSlots, TheBitCountTableTotalLeavesAPartByte) {
    int total = 0;
    for (u8 c : bit_counts()) total += c;
    EXPECT_LE(total, SAVE_MAPS * 8);
    EXPECT_NE(total % 8, 0);
}

// Four records: slot 1, a newer and an older copy of slot 0 (the older one
// with the higher completion), and a record that fails its checksum.
TEST(SaveSlots, TheScanKeepsTheNewestCopyOfEachSlotAndTheBestProgress) {
    save_run([] {
        Game slot1 = game_of(1, 10), newer = game_of(2, 30), older = game_of(3, 40);
        slot1.state[8] &= ~0x20;
        older.state[8] &= ~0x20;
        newer.state[8] |= 0x20;
        eeprom_put(record_block(0), encode(slot1, 1, 5).data(), 128);
        eeprom_put(record_block(1), encode(newer, 0, 7).data(), 128);
        eeprom_put(record_block(2), encode(older, 0, 2).data(), 128);
        std::vector<u8> bad = encode(game_of(4, 50), 2, 9);
        bad[100] ^= 1;
        eeprom_put(record_block(3), bad.data(), 128);
        save_mapByte = 99;

        scan();

        EXPECT_EQ(save_slots[0].counter, 7);
        EXPECT_EQ(save_slots[0].record, 1);
        EXPECT_EQ(save_slots[0].completion, 30);
        EXPECT_EQ(save_slots[0].statistic, newer.statistic);
        EXPECT_EQ(save_slots[0].playTime, newer.playTime);
        EXPECT_EQ(save_slots[0].mapByte, newer.map);
        EXPECT_EQ(save_slots[1].counter, 5);
        EXPECT_EQ(save_slots[1].record, 0);
        EXPECT_EQ(save_slots[1].completion, 10);
        EXPECT_EQ(save_slots[2].counter, -1);
        EXPECT_EQ(save_slots[2].record, SAVE_NONE);
        const u8 holders[4] = {1, 0, 0, SAVE_NONE};
        EXPECT_EQ(0, memcmp(save_recordSlot, holders, 4));
        EXPECT_EQ(save_bestCompletion, 30);
        EXPECT_EQ(save_completeFlag, 1);
        EXPECT_EQ(save_scanning, 0);
        // The older copy's progress did not stay; the bad last record reset
        // the map byte, the play time and the seen masks.
        EXPECT_EQ(0, memcmp(progress_block, newer.progress, 27));
        EXPECT_EQ(save_mapByte, SAVE_MAP_AFTER_RESET);
        EXPECT_EQ(save_playTime, 0u);
        for (int m = 0; m < SAVE_MAPS; m++) EXPECT_EQ(cutscene_seenMasks[m], 0u) << m;

        // A load for play (no scan) takes the record whole.
        save_bestCompletion = -1;
        save_loadSlot(2);
        expect_loaded(older, "older copy loaded for play");
        EXPECT_EQ(save_slots[0].counter, 7);
    });
}

// Two slots whose newest copies have the same completion: the one read later
// becomes the best, so its progress block stays; the complete flag, once
// noted for a best record, is not taken back.
TEST(SaveSlots, OfTwoRecordsWithEqualCompletionTheLaterOneIsTheBest) {
    save_run([] {
        for (int laterComplete = 1; laterComplete >= 0; laterComplete--) {
            Game earlier = game_of(6, 25), later = game_of(7, 25);
            ASSERT_NE(0, memcmp(earlier.progress, later.progress, 27));
            earlier.state[8] = laterComplete ? (u8)(earlier.state[8] & ~0x20) : (u8)(earlier.state[8] | 0x20);
            later.state[8] = laterComplete ? (u8)(later.state[8] | 0x20) : (u8)(later.state[8] & ~0x20);
            eeprom_put(record_block(0), encode(earlier, 0, 3).data(), 128);
            eeprom_put(record_block(1), encode(later, 1, 3).data(), 128);
            std::vector<u8> blank(128, 0);
            eeprom_put(record_block(2), blank.data(), 128);
            eeprom_put(record_block(3), blank.data(), 128);
            save_completeFlag = 0;

            scan();

            EXPECT_EQ(save_slots[0].completion, 25);
            EXPECT_EQ(save_slots[1].completion, 25);
            EXPECT_EQ(save_bestCompletion, 25);
            EXPECT_EQ(0, memcmp(progress_block, later.progress, 27)) << laterComplete;
            EXPECT_EQ(save_completeFlag, 1) << laterComplete;
        }
    });
}

TEST(SaveSlots, ABadRecordResetsTheProgressAndLeavesTheSlotTable) {
    save_run([] {
        Game g = game_of(5, 12);
        eeprom_put(record_block(0), encode(g, 2, 4).data(), 128);
        save_resetSlotRecords();
        save_loadSlot(0);
        set_game(g);
        save_loadSlot(1);  // blank EEPROM: an all-zero record fails (the sum starts at 204)
        EXPECT_EQ(save_mapByte, SAVE_MAP_AFTER_RESET);
        EXPECT_EQ(save_playTime, 0u);
        for (int m = 0; m < SAVE_MAPS; m++) EXPECT_EQ(cutscene_seenMasks[m], 0u) << m;
        EXPECT_EQ(save_slots[2].record, 0);
        EXPECT_EQ(save_slots[2].counter, 4);
        EXPECT_EQ(save_recordSlot[1], SAVE_NONE);
        EXPECT_EQ(save_scanning, 1) << "only record 3 ends the scan";
    });
}

TEST(SaveSlots, WritesRotateThroughRecordsHoldingNoNewestCopyAndReadBack) {
    save_run([] {
        scan();  // a blank EEPROM: every slot empty
        Game first = game_of(6, 20), second = game_of(7, 25), other = game_of(8, 5);

        set_game(first);
        save_writeSlot(0);
        EXPECT_EQ(save_slots[0].record, 3) << "all slots empty: record 3 first";
        EXPECT_EQ(save_slots[0].counter, 0);
        EXPECT_EQ(eeprom_get(record_block(3) + 15, 8), std::vector<u8>(8, 0xFE)) << "the guard block went first";
        std::vector<u8> buffer((u8*)&save_recordBuffer, (u8*)&save_recordBuffer + 128);
        EXPECT_EQ(buffer, encode(first, 0, 0)) << "the record as laid out";
        deliver_slot(0);

        set_game(second);
        save_writeSlot(0);
        EXPECT_EQ(save_slots[0].record, 2);
        EXPECT_EQ(save_slots[0].counter, 1);
        deliver_slot(0);

        // Slot 1 goes over the old copy of slot 0.
        set_game(other);
        save_writeSlot(1);
        EXPECT_EQ(save_slots[1].record, 3);
        deliver_slot(1);
        const u8 holders[4] = {SAVE_NONE, SAVE_NONE, 0, 1};
        EXPECT_EQ(0, memcmp(save_recordSlot, holders, 4)) << "record 3 holds slot 1 now";

        scan();
        EXPECT_EQ(save_slots[0].record, 2);
        EXPECT_EQ(save_slots[0].counter, 1);
        EXPECT_EQ(save_slots[1].record, 3);
        EXPECT_EQ(save_slots[1].counter, 0);
        EXPECT_EQ(save_slots[2].counter, -1);
        save_bestCompletion = -1;
        save_loadSlot(save_slots[0].record);
        expect_loaded(second, "slot 0 read back");
        save_loadSlot(save_slots[1].record);
        expect_loaded(other, "slot 1 read back");

        // A write cut short after its first blocks leaves a record that fails
        // its checksum: the scan keeps the previous copy.
        set_game(first);
        save_writeSlot(1);
        EXPECT_EQ(save_slots[1].record, 1);
        frontend_eepromRequest.queue = nullptr;  // the power goes before the queued blocks
        deliver(record_block(1), &save_recordBuffer, 64);
        scan();
        EXPECT_EQ(save_slots[1].record, 3);
        EXPECT_EQ(save_slots[1].counter, 0);

        // Erasing slot 0 spoils only the record that holds it.
        save_eraseSlot(0);
        std::vector<u8> spoiled(16, 0xFF);
        EXPECT_EQ(eeprom_get(record_block(2), 16), spoiled);
        scan();
        EXPECT_EQ(save_slots[0].counter, -1);
        EXPECT_EQ(save_slots[1].record, 3);
    });
}

// With the newest copies of all three slots in records 1 to 3, a write goes
// to record 0, and none of them is lost.
TEST(SaveSlots, AWriteWithThreeSlotsHeldGoesToRecordZero) {
    save_run([] {
        Game g[3] = {game_of(10, 3), game_of(11, 4), game_of(12, 5)};
        for (int slot = 0; slot < 3; slot++) eeprom_put(record_block(3 - slot), encode(g[slot], slot, 6).data(), 128);
        scan();
        set_game(game_of(13, 6));
        save_writeSlot(1);
        EXPECT_EQ(save_slots[1].record, 0);
        EXPECT_EQ(save_slots[1].counter, 7);
        const u8 holders[4] = {1, 2, 1, 0};
        EXPECT_EQ(0, memcmp(save_recordSlot, holders, 4));
    });
}

// A scan of an EEPROM with no good record starts from a clean game state.
TEST(SaveSlots, AScanFindingNoRecordClearsTheProgressAndTheStateBytes) {
    save_run([] {
        set_game(game_of(14, 30));
        scan();
        EXPECT_EQ(std::vector<u8>(progress_block, progress_block + PROGRESS_BYTES), std::vector<u8>(PROGRESS_BYTES, 0));
        EXPECT_EQ(std::vector<u8>(task_flagBits, task_flagBits + TASK_FLAGBIT_BYTES),
                  std::vector<u8>(TASK_FLAGBIT_BYTES, 0));
    });
}

TEST(SaveSlots, NothingIsWrittenWhileTheResetFlagIsSet) {
    save_run([] {
        Game g = game_of(9, 8);
        eeprom_put(record_block(1), encode(g, 0, 3).data(), 128);
        scan();
        std::vector<u8> before = eeprom_all();
        preNmi_resetFlag = 1;
        save_writeSlot(0);
        save_eraseSlot(0);
        save_writeModeSettings();
        save_writeOptions();
        EXPECT_EQ(eeprom_all(), before);
        preNmi_resetFlag = 0;
        save_eraseSlot(0);
        EXPECT_NE(eeprom_all(), before);
    });
}

TEST(SaveSlots, SettingsReadBackOrTakeTheDefaults) {
    save_run([] {
        memset(&save_modeSettings, 0x5A, sizeof save_modeSettings);
        save_readModeSettings();  // all zeros: a bad checksum
        const u8* m = (const u8*)&save_modeSettings;
        EXPECT_EQ(m[0], 0);
        EXPECT_EQ(m[1], 0);
        EXPECT_EQ(m[102], 0);
        EXPECT_EQ(m[103], 0);
        const u8 byte5[10] = {3, 5, 5, 0, 0, 20, 0, 20, 3, 3};
        for (int e = 0; e < 10; e++) {
            const u8* entry = m + 2 + 10 * e;
            u8 want[10] = {0, 3, (u8)(e == 5 ? 0 : 10), 2, 1, byte5[e], 0, 0, 0, 0};
            EXPECT_EQ(0, memcmp(entry, want, 10)) << "entry " << e;
        }

        for (int i = 2; i < SAVE_SETTINGS_SIZE; i++) ((u8*)&save_modeSettings)[i] = (u8)(i * 7 + 1);
        std::vector<u8> written((u8*)&save_modeSettings, (u8*)&save_modeSettings + SAVE_SETTINGS_SIZE);
        save_writeModeSettings();
        EXPECT_EQ(checksum_of(std::vector<u8>(written.begin(), written.end())),
                  (u16)(((u8*)&save_modeSettings)[0] << 8 | ((u8*)&save_modeSettings)[1]));
        deliver(SAVE_SETTINGS_BLOCK, save_settingsBuffer, SAVE_SETTINGS_TRANSFER);
        memset(&save_modeSettings, 0, sizeof save_modeSettings);
        save_readModeSettings();
        EXPECT_EQ(0, memcmp((u8*)&save_modeSettings + 2, &written[2], SAVE_SETTINGS_SIZE - 2));
    });
}

namespace {

// A read option as the read leaves it: a set-up value outside its range
// takes its default.
s8 clamped(int i, s8 raw) {
    if (i >= FRONTEND_SETUP_VALUES) return raw;
    const SetupValueRange& r = frontend_setupTable[i];
    return raw < r.min || raw > r.max ? r.def : raw;
}

}  // namespace

TEST(SaveSlots, OptionsReadBackOrBecome255ButTheSeventeenth) {
    save_run([] {
        for (int i = 0; i < FRONTEND_SETUP_SAVED; i++) frontend_setupValues[i] = (s8)(i + 1);
        frontend_optionsLoaded = 0;
        save_readOptions();  // all zeros: a bad checksum
        for (int i = 0; i < FRONTEND_SETUP_SAVED; i++)
            EXPECT_EQ(frontend_setupValues[i], clamped(i, i == 16 ? 17 : -1)) << "option " << i;
        EXPECT_EQ(frontend_optionsLoaded, 1);

        for (int i = 0; i < FRONTEND_SETUP_SAVED; i++) frontend_setupValues[i] = (s8)(40 - i);
        save_writeOptions();
        std::vector<u8> record((u8*)&save_optionsBuffer, (u8*)&save_optionsBuffer + SAVE_OPTIONS_SIZE);
        EXPECT_EQ(checksum_of(record), (u16)(record[0] << 8 | record[1]));
        EXPECT_EQ(record[2], 40);
        EXPECT_EQ(record[29], 13);
        deliver(SAVE_OPTIONS_BLOCK, &save_optionsBuffer, SAVE_OPTIONS_SIZE);
        memset(frontend_setupValues, 0, sizeof frontend_setupValues);
        save_readOptions();
        for (int i = 0; i < FRONTEND_SETUP_SAVED; i++)
            EXPECT_EQ(frontend_setupValues[i], clamped(i, (s8)(40 - i))) << "option " << i;
    });
}

TEST(SaveSlots, RequestsStoreOnlyOperationsInRange) {
    save_run([] {
        struct Case {
            const char* name;
            void (*request)(s32);
            s32 argument;
            u8 multiplayer;
            s32 operation;  // -1: nothing stored
        } cases[] = {
            {"load record 0", save_requestLoadSlot, 0, 0, SAVE_OP_LOAD_SLOT},
            {"load record 3", save_requestLoadSlot, 3, 0, SAVE_OP_LOAD_SLOT},
            {"load record 4", save_requestLoadSlot, 4, 0, -1},
            {"load in multiplayer", save_requestLoadSlot, 1, 1, -1},
            {"write slot 2", save_requestWriteSlot, 2, 0, SAVE_OP_WRITE_SLOT},
            {"write slot 3", save_requestWriteSlot, 3, 0, -1},
            {"write slot -1", save_requestWriteSlot, -1, 0, -1},
            {"write in multiplayer", save_requestWriteSlot, 0, 1, -1},
            {"erase slot 2", save_requestEraseSlot, 2, 0, SAVE_OP_ERASE_SLOT},
            {"erase slot -1", save_requestEraseSlot, -1, 0, -1},
            {"erase in multiplayer", save_requestEraseSlot, 1, 1, SAVE_OP_ERASE_SLOT},
        };
        for (const Case& c : cases) {
            save_pendingOperation = save_pendingArgument = 77;
            game_multiplayer = c.multiplayer;
            c.request(c.argument);
            if (c.operation < 0) {
                EXPECT_EQ(save_pendingOperation, 77) << c.name;
            } else {
                EXPECT_EQ(save_pendingOperation, c.operation) << c.name;
                EXPECT_EQ(save_pendingArgument, c.argument) << c.name;
            }
        }
        game_multiplayer = 0;

        // A negative record resets the progress at once instead.
        save_pendingOperation = 77;
        save_mapByte = 5;
        save_playTime = 9;
        cutscene_seenMasks[3] = 1;
        save_requestLoadSlot(-1);
        EXPECT_EQ(save_pendingOperation, 77);
        EXPECT_EQ(save_mapByte, SAVE_MAP_AFTER_RESET);
        EXPECT_EQ(save_playTime, 0u);
        EXPECT_EQ(cutscene_seenMasks[3], 0u);
    });
}

TEST(EepromReads, WholeBlocksFromTheFirstOnWrappingAt256) {
    save_run([] {
        for (s32 b = 0; b < PORT_EEPROM_BLOCKS; b++) {
            u8 bytes[8];
            for (int i = 0; i < 8; i++) bytes[i] = (u8)(b + i * 31);
            port_os_eeprom_write(nullptr, b, bytes);
        }
        struct Case {
            u8 first;
            s32 bytes;
            size_t blocks;
        } cases[] = {{68, 112, 14}, {10, 1, 1}, {10, 0, 0}, {10, -8, 0}, {255, 16, 2}};
        for (const Case& c : cases) {
            std::vector<u8> buffer(20 * 8, 0xA5);
            EXPECT_EQ(eeprom_readBlocks(nullptr, c.first, buffer.data(), c.bytes), 0);
            for (size_t k = 0; k < 20; k++) {
                u8 block = (u8)(c.first + k);
                for (int i = 0; i < 8; i++) {
                    u8 want = k < c.blocks ? (u8)(block + i * 31) : 0xA5;
                    ASSERT_EQ(buffer[k * 8 + i], want) << (int)c.first << "+" << c.bytes << ": block " << k;
                }
            }
        }
    });
}


// Mutated save images with their records sealed again (disabled by default,
// see support/fuzz.h): the scan, the settings and a write of each slot stay
// inside the game's records and the EEPROM.
void fuzz_save(const std::vector<u8>& input) {
    std::vector<u8> image = input;
    image.resize(PORT_EEPROM_BLOCKS * PORT_EEPROM_BLOCK_SIZE);
    for (s32 r = 0; r < SAVE_RECORDS; r++) {
        std::vector<u8> record(&image[8 * record_block(r)], &image[8 * record_block(r)] + SAVE_RECORD_SIZE);
        if (record[0] & 1) continue;  // some keep a broken checksum
        seal(record);
        memcpy(&image[8 * record_block(r)], record.data(), SAVE_RECORD_SIZE);
    }
    std::vector<u8> settings(&image[8 * SAVE_SETTINGS_BLOCK], &image[8 * SAVE_SETTINGS_BLOCK] + SAVE_SETTINGS_SIZE);
    seal(settings);
    memcpy(&image[8 * SAVE_SETTINGS_BLOCK], settings.data(), SAVE_SETTINGS_SIZE);
    save_run([&image] {
        eeprom_put(0, image.data(), image.size());
        save_resetSlotRecords();
        for (s32 r = 0; r < SAVE_RECORDS; r++) save_loadSlot(r);
        save_readModeSettings();
        for (s32 slot = 0; slot < SAVE_SLOTS; slot++) {
            save_loadSlot(save_slots[slot].record < SAVE_RECORDS ? save_slots[slot].record : 0);
            save_writeSlot(slot);
            save_eraseSlot(slot);
        }
    });
}

TEST(SaveSlots, DISABLED_FuzzSaveImages) {
    std::vector<u8> image;
    save_run([&image] {
        for (s32 slot = 0; slot < SAVE_SLOTS; slot++) {
            std::vector<u8> record = encode(game_of(slot, 10 * slot), slot, 5 + slot);
            eeprom_put(record_block(slot + 1), record.data(), SAVE_RECORD_SIZE);
        }
        save_defaultModeSettings();
        save_writeModeSettings();
        deliver(SAVE_SETTINGS_BLOCK, save_settingsBuffer, SAVE_SETTINGS_TRANSFER);
        image = eeprom_all();
    });
    EXPECT_EQ(fuzz_run("save", {image}, fuzz_save, fuzz_ends_normally, image.size()).size(), 0u);
}

}  // namespace
