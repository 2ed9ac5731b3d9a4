// Save slots. The game keeps its progress in the cartridge EEPROM (256 blocks
// of 8 bytes): three logical save slots stored in four physical records, so
// that a slot is always written to a record that holds no newest copy of any
// slot; beside them a 32-byte options record and a 104-byte settings record.
//
// EEPROM map, in blocks:
//   0 to 3                 the options record
//   4 + 16n to 19 + 16n    physical save record n (n = 0..3)
//   68 to 81               the settings record, moved as 112 bytes
//
// Every record starts with a 16-bit big-endian checksum over the rest of it:
// the sum, from 204, of byte[i] << (i & 3) for i from 2 to the end, modulo
// 65536. A bad checksum never stops the game: a slot load resets the
// progress, a settings load takes the defaults, an options load takes 255.
//
// Front-end pages request an operation; the pad code runs it at a safe moment
// through the routines here. Writes go through the front end's queued EEPROM
// writer (one block every 12 ms), which reads the record's buffer as it goes;
// the guard block of a slot write and the blocks that an erase spoils go to
// the EEPROM at once. Nothing is written while the reset flag is set.
#pragma once

#include <cstddef>

#include "port.h"

enum : s32 {
    SAVE_SLOTS = 3,
    SAVE_RECORDS = 4,                // physical save records
    SAVE_RECORD_SIZE = 128,
    SAVE_RECORD_FIRST_BLOCK = 4,
    SAVE_RECORD_BLOCKS = 16,
    SAVE_OPTIONS_BLOCK = 0,
    SAVE_OPTIONS_SIZE = 32,
    SAVE_OPTION_BYTES = 28,
    SAVE_OPTION_KEPT = 16,           // the option byte that a bad record leaves alone
    SAVE_SETTINGS_BLOCK = 68,
    SAVE_SETTINGS_SIZE = 104,
    SAVE_SETTINGS_TRANSFER = 112,
    SAVE_MODES = 10,                 // mode entries of the settings record
    SAVE_MODE_SIZE = 10,
    SAVE_PROGRESS_BYTES = 27,
    SAVE_STATE_BYTES = 9,
    SAVE_MAPS = 69,                  // per-map seen masks
    SAVE_CHECKSUM_START = 204,
    SAVE_NONE = 255,                 // no slot, no record
    SAVE_MAP_AFTER_RESET = 24,
    SAVE_BIT_COUNTS_ASSET = 7,       // the bit count of each map's mask, from byte 8 of asset 7
    SAVE_BIT_COUNTS_OFFSET = 8,
    SAVE_COMPLETE_BIT = 0x20,        // in the last game-state byte of the best record
};

// The pending operation that the pad code runs.
enum : s32 {
    SAVE_OP_NONE = 0,
    SAVE_OP_LOAD_SLOT = 1,       // argument: physical record 0..3
    SAVE_OP_WRITE_SLOT = 2,      // argument: logical slot 0..2
    SAVE_OP_ERASE_SLOT = 3,      // argument: logical slot 0..2
    SAVE_OP_READ_SETTINGS = 4,
    SAVE_OP_WRITE_SETTINGS = 5,
    SAVE_OP_READ_OPTIONS = 6,
    SAVE_OP_WRITE_OPTIONS = 7,
};

// One physical save record as the EEPROM holds it (every field big-endian).
struct SaveBlock {
    u8 checksum[2];                       // 0: over bytes 2 to 127
    u8 slot;                              // 2: logical slot 0..2
    u8 counter[4];                        // 3: write counter (31 bits)
    u8 progress[SAVE_PROGRESS_BYTES];     // 7: the progress block
    u8 gameState[SAVE_STATE_BYTES];       // 34: the task flag bits
    u8 mapByte;                           // 43: the map to play next (24 after a reset)
    u8 entranceByte;                      // 44: its entrance
    u8 statistic[2];                      // 45: player 0's saved statistic, 16 bits
    u8 playTime[4];                       // 47: play time in seconds (0 after a reset)
    u8 masks[SAVE_MAPS];                  // 51: the seen masks, bit-packed
    u8 unused[8];                         // 120
};
static_assert(offsetof(SaveBlock, slot) == 2);
static_assert(offsetof(SaveBlock, counter) == 3);
static_assert(offsetof(SaveBlock, progress) == 7);
static_assert(offsetof(SaveBlock, gameState) == 34);
static_assert(offsetof(SaveBlock, mapByte) == 43);
static_assert(offsetof(SaveBlock, entranceByte) == 44);
static_assert(offsetof(SaveBlock, statistic) == 45);
static_assert(offsetof(SaveBlock, playTime) == 47);
static_assert(offsetof(SaveBlock, masks) == 51);
static_assert(sizeof(SaveBlock) == SAVE_RECORD_SIZE);

struct SaveOptions {
    u8 checksum[2];                   // 0: over bytes 2 to 31
    u8 options[SAVE_OPTION_BYTES];    // 2: the front end's set-up values
    u8 unused[2];                     // 30
};
static_assert(offsetof(SaveOptions, options) == 2);
static_assert(sizeof(SaveOptions) == SAVE_OPTIONS_SIZE);

struct SaveModeSettings {
    u8 checksum[2];                          // 0: over bytes 2 to 103
    u8 modes[SAVE_MODES][SAVE_MODE_SIZE];    // 2: one entry per mode, read and changed by the front end
    u8 extra[2];                             // 102
};
static_assert(offsetof(SaveModeSettings, modes) == 2);
static_assert(offsetof(SaveModeSettings, extra) == 102);
static_assert(sizeof(SaveModeSettings) == SAVE_SETTINGS_SIZE);

// The newest copy of one logical slot, as the scan of the records found it.
struct SaveSlotRecord {
    u32 playTime;     // 0: the record's play time
    u16 statistic;    // 4
    u16 unused6;      // 6
    s32 counter;      // 8: write counter, -1 for an empty slot
    u8 mapByte;       // 12
    u8 completion;    // 13: set bits in the record's progress block
    u8 record;        // 14: the physical record holding it, SAVE_NONE for none
    u8 unused15;      // 15
};
static_assert(offsetof(SaveSlotRecord, statistic) == 4);
static_assert(offsetof(SaveSlotRecord, counter) == 8);
static_assert(offsetof(SaveSlotRecord, mapByte) == 12);
static_assert(offsetof(SaveSlotRecord, completion) == 13);
static_assert(offsetof(SaveSlotRecord, record) == 14);
static_assert(sizeof(SaveSlotRecord) == 16);

extern SaveSlotRecord save_slots[SAVE_SLOTS];
// The logical slot held by each physical record, SAVE_NONE for none.
extern u8 save_recordSlot[SAVE_RECORDS];
// The best completion seen while scanning, -1 for none.
extern s16 save_bestCompletion;
// Set by save_resetSlotRecords, cleared once physical record 3 has been read.
extern u8 save_scanning;
// Set when the best record has SAVE_COMPLETE_BIT in its last game-state byte.
extern u8 save_completeFlag;
// The game state kept with the progress.
extern s8 save_mapByte;
extern u8 save_entranceByte;
extern u32 save_playTime;
// The settings record that the front-end pages read and change.
extern SaveModeSettings save_modeSettings;
// The pending operation and its argument.
extern s32 save_pendingOperation;
extern s32 save_pendingArgument;
// The records as they go to and come from the EEPROM; the queued writer
// reads them block by block after the write has been queued.
extern SaveBlock save_recordBuffer;
extern SaveOptions save_optionsBuffer;
extern u8 save_settingsBuffer[SAVE_SETTINGS_TRANSFER];
// The bit count of each map's seen mask (the table asset, loaded once).
extern const u8* save_bitCounts;

// Requests: they only store the operation and its argument.
void save_requestLoadSlot(s32 record);
void save_requestWriteSlot(s32 slot);
void save_requestEraseSlot(s32 slot);
void save_requestReadModeSettings();
void save_requestWriteModeSettings();
void save_requestReadOptions();
void save_requestWriteOptions();

// The operations.
void save_loadSlot(s32 record);
void save_writeSlot(s32 slot);
void save_eraseSlot(s32 slot);
void save_readModeSettings();
void save_writeModeSettings();
void save_defaultModeSettings();
void save_readOptions();
void save_writeOptions();

// Empties the slot table and starts a scan of the four records.
void save_resetSlotRecords();
// A new game's progress: progress reset, no cutscene seen, map 24, no play time.
void save_resetProgress();
// Called by the pad set-up; does nothing.
void save_init();

// The checksum of a record of `size` bytes (over bytes 2 to size - 1).
u16 save_checksum(const u8* record, s32 size);
