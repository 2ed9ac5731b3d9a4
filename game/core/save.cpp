/*
 * Keeps progress, mode settings and options in the EEPROM as records sealed with a checksum. Three
 * logical slots share four physical records, so a save goes to a record that holds no slot's
 * newest copy and the previous save survives a write cut short. Before the first write a scan has
 * to fill the slot table: save_resetSlotRecords, then save_loadSlot for each record in ascending
 * order. The request functions leave one pending operation in shared variables. Writes go out from
 * static buffers through a queue and are skipped while preNmi_resetFlag is set.
 */
#include "game/core/save.h"

#include <cstring>

#include "game/core/boot.h"
#include "game/core/eeprom.h"
#include "game/core/heap.h"
#include "game/core/rom_assets.h"
#include "game/flow/cutscene_seen.h"
#include "game/flow/lifecycle.h"
#include "game/flow/tasklist.h"
#include "game/frontend/eeprom_write.h"
#include "game/frontend/setup.h"
#include "game/levels/level_resets.h"
#include "game/levels/player_stats.h"
#include "game/particles/pad_state.h"
#include "port_eeprom.h"
#include "port_ram.h"

static_assert((s32)SAVE_PROGRESS_BYTES == (s32)PROGRESS_BYTES);
static_assert((s32)SAVE_STATE_BYTES == (s32)TASK_FLAGBIT_BYTES);
static_assert((s32)SAVE_MAPS == (s32)CUTSCENE_SEEN_MAPS);
static_assert((s32)SAVE_OPTION_BYTES == (s32)FRONTEND_SETUP_SAVED);

GAME_BSS SaveSlotRecord save_slots[SAVE_SLOTS];
// The slot each physical record holds, older copies included, or SAVE_NONE; save_eraseSlot needs
// the older ones too.
GAME_BSS u8 save_recordSlot[SAVE_RECORDS];
GAME_BSS s16 save_bestCompletion;
GAME_BSS u8 save_scanning;
GAME_BSS u8 save_completeFlag;
GAME_BSS s8 save_mapByte;
GAME_BSS u8 save_entranceByte;
GAME_BSS u32 save_playTime;
GAME_BSS SaveModeSettings save_modeSettings;
// Room for one request: a second one before the first is taken replaces it.
GAME_BSS s32 save_pendingOperation;
GAME_BSS s32 save_pendingArgument;
GAME_BSS SaveBlock save_recordBuffer;
GAME_BSS SaveOptions save_optionsBuffer;
GAME_BSS u8 save_settingsBuffer[SAVE_SETTINGS_TRANSFER];
GAME_BSS const u8* save_bitCounts;

// ---- Record helpers ----

static u32 save_getBig(const u8* p, s32 bytes) {
    u32 v = 0;
    for (s32 i = 0; i < bytes; i++) v = v << 8 | p[i];
    return v;
}

static void save_putBig(u8* p, s32 bytes, u32 v) {
    for (s32 i = bytes - 1; i >= 0; i--, v >>= 8) p[i] = (u8)v;
}

u16 save_checksum(const u8* record, s32 size) {
    u32 sum = SAVE_CHECKSUM_START;
    // Starts at 2 to leave out the stored checksum itself. Each byte is shifted by its index
    // modulo 4, so swapping two unequal neighbours changes the sum: a 1 at index 2, 3 or 4 adds 4,
    // 8 or 1.
    for (s32 i = 2; i < size; i++) sum += (u32)record[i] << (i & 3);
    return (u16)sum;
}

static bool save_checksumGood(const u8* record, s32 size) {
    return save_getBig(record, 2) == save_checksum(record, size);
}

static void save_sealRecord(u8* record, s32 size) { save_putBig(record, 2, save_checksum(record, size)); }

static s32 save_blockOfRecord(s32 record) { return SAVE_RECORD_FIRST_BLOCK + SAVE_RECORD_BLOCKS * record; }

// The queued writer reads a record's buffer while it sends it: a buffer is
// refilled only once every pending block has gone out.
static void save_waitForWrites() {
    while (frontend_eepromWriteStep(1) != 0) {
    }
}

// One block straight to the EEPROM, eight times the same byte.
static void save_fillBlock(s32 block, u8 value) {
    u8 bytes[PORT_EEPROM_BLOCK_SIZE];
    memset(bytes, value, sizeof bytes);
    port_os_eeprom_write(&pad_queue, block, bytes);
}

// The bit counts are kept for the rest of the run (the loader's blocks are
// freed at the next level load otherwise).
static const u8* save_loadBitCounts() {
    if (save_bitCounts == nullptr) {
        u8* asset = (u8*)rom_loadAsset(nullptr, 1, (s32)SAVE_BIT_COUNTS_ASSET);
        if (asset == nullptr) port_fatal("save: no table of seen-mask bit counts in the ROM");
        heap_setTag(asset, HEAP_TAG_PERMANENT);
        save_bitCounts = asset + SAVE_BIT_COUNTS_OFFSET;
    }
    return save_bitCounts;
}

// The seen masks, packed map after map: each mask's used bits from the
// highest down to bit 0, filling each byte from bit 7 down.
static void save_packMasks(u8* out) {
    const u8* counts = save_loadBitCounts();
    memset(out, 0, SAVE_MAPS);
    u32 at = 0;
    for (s32 map = 0; map < SAVE_MAPS; map++) {
        // The position advances for clear bits too, so the layout depends on the counts alone and
        // save_unpackMasks can follow it. Counts 3 and 2 with masks 101 and 10 give the bits
        // 10110, a first byte of 0xB0 if nothing follows.
        for (s32 bit = counts[map] - 1; bit >= 0; bit--, at++) {
            if (at >= SAVE_MAPS * 8u) return;
            if (bit < 64 && (cutscene_seenMasks[map] >> bit & 1)) out[at >> 3] |= (u8)(0x80 >> (at & 7));
        }
    }
}

static void save_unpackMasks(const u8* in) {
    const u8* counts = save_loadBitCounts();
    u32 at = 0;
    for (s32 map = 0; map < SAVE_MAPS; map++) {
        u64 mask = 0;
        for (s32 bit = counts[map] - 1; bit >= 0; bit--, at++)
            if (at < SAVE_MAPS * 8u && bit < 64 && (in[at >> 3] & (0x80 >> (at & 7)))) mask |= (u64)1 << bit;
        cutscene_seenMasks[map] = mask;
    }
}

static u8 save_countBits(const u8* bytes, s32 count) {
    s32 n = 0;
    for (s32 i = 0; i < count; i++) n += __builtin_popcount(bytes[i]);
    return (u8)n;
}

// ---- Requests ----

static void save_request(s32 operation, s32 argument) {
    save_pendingOperation = operation;
    save_pendingArgument = argument;
}

void save_requestLoadSlot(s32 record) {
    // A negative record resets the progress at once instead of waiting as a request, even in a
    // multiplayer game. The argument is a physical record, not a slot.
    if (record < 0) {
        save_resetProgress();
        return;
    }
    if (record >= SAVE_RECORDS || game_multiplayer) return;
    save_request(SAVE_OP_LOAD_SLOT, record);
}

// A slot number outside 0..2 (the front end's "no slot" is -1) asks nothing.
void save_requestWriteSlot(s32 slot) {
    if ((u32)slot >= (u32)SAVE_SLOTS || game_multiplayer) return;
    save_request(SAVE_OP_WRITE_SLOT, slot);
}

void save_requestEraseSlot(s32 slot) {
    if ((u32)slot >= (u32)SAVE_SLOTS) return;
    save_request(SAVE_OP_ERASE_SLOT, slot);
}

void save_requestReadModeSettings() { save_request(SAVE_OP_READ_SETTINGS, 0); }
void save_requestWriteModeSettings() { save_request(SAVE_OP_WRITE_SETTINGS, 0); }
void save_requestReadOptions() { save_request(SAVE_OP_READ_OPTIONS, 0); }
void save_requestWriteOptions() { save_request(SAVE_OP_WRITE_OPTIONS, 0); }

void save_init() {}

// ---- Save slots ----

void save_resetSlotRecords() {
    for (s32 s = 0; s < SAVE_SLOTS; s++) {
        memset(&save_slots[s], 0, sizeof save_slots[s]);
        // Stored counters start at 0, so -1 lets the first good record of a slot win and tells
        // save_writeSlot that the slot is empty.
        save_slots[s].counter = -1;
        save_slots[s].record = SAVE_NONE;
    }
    save_bestCompletion = -1;
    save_scanning = 1;
    memset(progress_block, 0, PROGRESS_BYTES);
    memset(task_flagBits, 0, TASK_FLAGBIT_BYTES);
    memset(save_recordSlot, SAVE_NONE, sizeof save_recordSlot);
}

void save_resetProgress() {
    progress_reset();
    memset(cutscene_seenMasks, 0, sizeof cutscene_seenMasks);
    save_mapByte = SAVE_MAP_AFTER_RESET;
    save_playTime = 0;
}

// Loads physical record n into the game. While the four records are scanned
// after save_resetSlotRecords, the slot table keeps the newest copy of each
// slot, and the progress block is left as the best record seen had it.
void save_loadSlot(s32 record) {
    u8 previous[PROGRESS_BYTES];
    // Loading overwrites progress_block, so the best progress found so far is kept aside to be put
    // back if this record loses.
    memcpy(previous, progress_block, PROGRESS_BYTES);
    save_loadBitCounts();
    SaveBlock* r = &save_recordBuffer;
    eeprom_readBlocks(&pad_queue, (u8)save_blockOfRecord(record), (u8*)r, SAVE_RECORD_SIZE);

    if (save_checksumGood((const u8*)r, SAVE_RECORD_SIZE)) {
        memcpy(progress_block, r->progress, PROGRESS_BYTES);
        memcpy(task_flagBits, r->gameState, TASK_FLAGBIT_BYTES);
        save_mapByte = (s8)r->mapByte;
        save_entranceByte = r->entranceByte;
        u16 statistic = (u16)save_getBig(r->statistic, 2);
        player_setStat(0, PLAYER_STAT_SAVED_WRITE, statistic);
        save_playTime = save_getBig(r->playTime, 4);
        save_unpackMasks(r->masks);
        // Outside a scan the load is complete here and the slot table stays untouched. A slot
        // number out of range still loads the state but enters no table.
        if (r->slot < SAVE_SLOTS && save_scanning) {
            save_recordSlot[record] = r->slot;
            SaveSlotRecord* s = &save_slots[r->slot];
            s32 counter = (s32)save_getBig(r->counter, 4);
            // With counters 4 and 5 for the same slot the table ends with 5, whichever is read
            // first. On a tie the record read first stays.
            if (s->counter < counter) {
                s->playTime = save_playTime;
                s->statistic = statistic;
                s->counter = counter;
                s->mapByte = r->mapByte;
                s->completion = save_countBits(r->progress, PROGRESS_BYTES);
                s->record = (u8)record;
                // A draw in completion goes to the record read later. Only progress_block is put
                // back here; the task bits, map byte, play time and masks already loaded stay.
                if (s->completion < save_bestCompletion) {
                    memcpy(progress_block, previous, PROGRESS_BYTES);
                } else {
                    save_bestCompletion = s->completion;
                    if (r->gameState[SAVE_STATE_BYTES - 1] & SAVE_COMPLETE_BIT) save_completeFlag = 1;
                }
            } else {
                memcpy(progress_block, previous, PROGRESS_BYTES);
            }
        }
    } else {
        save_resetProgress();
        // The reset must not cost the scan its best progress, so that is put back if there is any;
        // outside a scan the game stays reset.
        if (save_scanning && save_bestCompletion != -1) memcpy(progress_block, previous, PROGRESS_BYTES);
    }
    // The scan ends with the last record even if that one was bad, so the records have to be read
    // with it at the end.
    if (record == SAVE_RECORDS - 1) save_scanning = 0;
}

// Writes the game's state as logical slot n into a physical record that
// holds no newest copy of a slot: the first free of 3, 2, 1, else 0.
void save_writeSlot(s32 slot) {
    SaveSlotRecord* s = &save_slots[slot];
    s32 counter = (s->counter + 1) & 0x7FFFFFFF;
    // Three slots mark at most three of the four records, so one is free. The slot's own current
    // copy counts as taken and is not overwritten. With only records 3 and 1 taken the target is
    // 2; with 3, 2 and 1 taken it is 0.
    bool taken[SAVE_RECORDS] = {};
    for (s32 k = 0; k < SAVE_SLOTS; k++)
        if (save_slots[k].counter != -1 && save_slots[k].record < SAVE_RECORDS) taken[save_slots[k].record] = true;
    s32 target = 0;
    for (s32 p = SAVE_RECORDS - 1; p >= 1; p--) {
        if (!taken[p]) {
            target = p;
            break;
        }
    }
    s->counter = counter;
    s->record = (u8)target;
    save_recordSlot[target] = (u8)slot;

    save_waitForWrites();
    // The record's last block goes first, so that a write cut short leaves a
    // record that fails its checksum.
    if (!preNmi_resetFlag) save_fillBlock(save_blockOfRecord(target) + SAVE_RECORD_BLOCKS - 1, 0xFE);

    SaveBlock* r = &save_recordBuffer;
    memset(r, 0, sizeof *r);
    r->slot = (u8)slot;
    save_putBig(r->counter, 4, (u32)counter);
    memcpy(r->progress, progress_block, PROGRESS_BYTES);
    memcpy(r->gameState, task_flagBits, TASK_FLAGBIT_BYTES);
    r->mapByte = (u8)save_mapByte;
    r->entranceByte = save_entranceByte;
    save_putBig(r->statistic, 2, (u32)player_getStat(0, PLAYER_STAT_SAVED_READ));
    save_putBig(r->playTime, 4, save_playTime);
    save_packMasks(r->masks);
    // The seal must come after the last field: a later change would make the checksum fail on
    // loading.
    save_sealRecord((u8*)r, SAVE_RECORD_SIZE);
    if (!preNmi_resetFlag) frontend_queueEepromWrite(&pad_queue, save_blockOfRecord(target), r, SAVE_RECORD_SIZE);
}

// Spoils the checksum of every record that holds the slot.
void save_eraseSlot(s32 slot) {
    if (preNmi_resetFlag) return;
    for (s32 p = 0; p < SAVE_RECORDS; p++) {
        // Older copies have to go too: if only the newest were spoiled, the next scan would bring
        // back the one before it.
        if (save_recordSlot[p] != slot) continue;
        // The first block holds the checksum. Only the EEPROM changes; save_slots and
        // save_recordSlot keep their entries until save_resetSlotRecords.
        save_fillBlock(save_blockOfRecord(p), 0xFF);
        save_fillBlock(save_blockOfRecord(p) + 1, 0xFF);
    }
}

// ---- Settings ----

void save_defaultModeSettings() {
    SaveModeSettings* m = &save_modeSettings;
    memset(m, 0, sizeof *m);
    for (s32 e = 0; e < SAVE_MODES; e++) {
        u8* entry = m->modes[e];
        entry[1] = 3;
        entry[2] = 10;
        entry[3] = 2;
        entry[4] = 1;
        entry[9] = 0;
    }
    static const struct {
        s32 entry;
        u8 value;
    } byte5[] = {{0, 3}, {8, 3}, {9, 3}, {1, 5}, {2, 5}, {5, 20}, {7, 20}};
    for (const auto& b : byte5) m->modes[b.entry][5] = b.value;
    // Has to follow the first loop, which set this byte to 10.
    m->modes[5][2] = 0;
}

void save_readModeSettings() {
    eeprom_readBlocks(&pad_queue, SAVE_SETTINGS_BLOCK, save_settingsBuffer, SAVE_SETTINGS_TRANSFER);
    // The copy is checked first, so a bad record doesn't reach save_modeSettings; the defaults
    // carry no valid checksum until save_writeModeSettings seals them.
    if (save_checksumGood(save_settingsBuffer, SAVE_SETTINGS_SIZE))
        memcpy(&save_modeSettings, save_settingsBuffer, SAVE_SETTINGS_SIZE);
    else
        save_defaultModeSettings();
}

void save_writeModeSettings() {
    save_sealRecord((u8*)&save_modeSettings, SAVE_SETTINGS_SIZE);
    save_waitForWrites();
    memset(save_settingsBuffer, 0, sizeof save_settingsBuffer);
    memcpy(save_settingsBuffer, &save_modeSettings, SAVE_SETTINGS_SIZE);
    if (!preNmi_resetFlag)
        frontend_queueEepromWrite(&pad_queue, SAVE_SETTINGS_BLOCK, save_settingsBuffer, SAVE_SETTINGS_TRANSFER);
}

// ---- Options ----

void save_readOptions() {
    SaveOptions* o = &save_optionsBuffer;
    eeprom_readBlocks(&pad_queue, SAVE_OPTIONS_BLOCK, (u8*)o, SAVE_OPTIONS_SIZE);
    if (save_checksumGood((const u8*)o, SAVE_OPTIONS_SIZE)) {
        memcpy(frontend_setupValues, o->options, SAVE_OPTION_BYTES);
    } else {
        // A bad record sets the options to -1 but leaves the one at SAVE_OPTION_KEPT as it was.
        // Both paths then go through frontend_clampSetup.
        for (s32 i = 0; i < SAVE_OPTION_BYTES; i++)
            if (i != SAVE_OPTION_KEPT) frontend_setupValues[i] = (s8)0xFF;
    }
    frontend_clampSetup();
    frontend_applySoundOption();
    frontend_optionsLoaded = 1;
}

void save_writeOptions() {
    SaveOptions* o = &save_optionsBuffer;
    // Must come before the memset: an earlier write of the options may still be reading this
    // buffer.
    save_waitForWrites();
    memset(o, 0, sizeof *o);
    memcpy(o->options, frontend_setupValues, SAVE_OPTION_BYTES);
    save_sealRecord((u8*)o, SAVE_OPTIONS_SIZE);
    if (!preNmi_resetFlag) frontend_queueEepromWrite(&pad_queue, SAVE_OPTIONS_BLOCK, o, SAVE_OPTIONS_SIZE);
}
