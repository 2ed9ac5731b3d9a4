// The sound bank's records as the synthesis code reads them (after the
// port's conversion to native byte order), their relocation into pointers,
// and the sequence table.
//
// Entries of a bank or instrument list are 32-bit values: a pointer into the
// game's RAM once the record is there, or a reference that the audio
// manager's record loader resolves. A value is a usable pointer when it is
// 4-aligned and its top byte is 0x80 (`synth_isRamPointer`).
#pragma once

#include <cstddef>

#include "port.h"

struct Envelope {
    s32 attackTime;   // microseconds
    s32 decayTime;    // -1: the sound holds until stopped
    s32 releaseTime;
    u8 attackVolume;
    u8 decayVolume;
    u8 unused[2];
};
static_assert(sizeof(Envelope) == 16);

enum : s32 { ENVELOPE_HOLD = -1 };

struct KeyMap {
    u8 velocityLow;
    u8 velocityHigh;
    u8 keyLow;   // the sound player: low 5 bits the volume group
    u8 keyHigh;  // the sound player: high nibble flags, low nibble effect boost
    u8 baseKey;
    s8 detune;   // cents
};
static_assert(sizeof(KeyMap) == 6);

struct AdpcmLoop {
    u32 start;
    u32 end;
    u32 count;  // ADPCM_LOOP_FOREVER: for ever
    s16 state[16];
};
static_assert(sizeof(AdpcmLoop) == 44);

struct RawLoop {
    u32 start;
    u32 end;
    u32 count;
};
static_assert(sizeof(RawLoop) == 12);

enum : u32 { ADPCM_LOOP_FOREVER = 0xFFFFFFFFu };

struct AdpcmBook {
    s32 order;
    s32 predictors;
    s16 book[8];  // order x predictors x 8 coefficients
};
static_assert(offsetof(AdpcmBook, book) == 8);

enum : u8 { WAVE_ADPCM = 0, WAVE_RAW16 = 1 };

struct WaveTable {
    u32 base;     // the sample data: an offset, a ROM address once relocated
    s32 length;   // bytes
    u8 kind;      // WAVE_ADPCM or WAVE_RAW16
    u8 relocated;
    u8 used;      // set by a voice each frame it plays the table
    u8 unused11;
    void* loop;   // AdpcmLoop or RawLoop; 0 = none
    AdpcmBook* book;
    u32 cleared;  // set to 0 at relocation
};
static_assert(sizeof(WaveTable) == 24);
static_assert(offsetof(WaveTable, loop) == 12);
static_assert(offsetof(WaveTable, book) == 16);

struct Sound {
    Envelope* envelope;
    KeyMap* keyMap;
    WaveTable* wave;
    u8 samplePan;
    u8 sampleVolume;
    u8 relocated;
    u8 unused15;
};
static_assert(sizeof(Sound) == 16);
static_assert(offsetof(Sound, samplePan) == 12);

struct Instrument {
    u8 volume;
    u8 pan;
    u8 priority;
    u8 relocated;
    u8 tremoloType, tremoloRate, tremoloDepth, tremoloDelay;
    u8 vibratoType, vibratoRate, vibratoDepth, vibratoDelay;
    s16 bendRange;  // cents
    s16 soundCount;
    u32 sounds[1];  // soundCount entries
};
static_assert(offsetof(Instrument, bendRange) == 12);
static_assert(offsetof(Instrument, sounds) == 16);

struct Bank {
    s16 instrumentCount;
    u8 relocated;
    u8 unused3;
    s32 sampleRate;
    u32 percussion;      // 0 = none
    u32 instruments[1];  // instrumentCount entries
};
static_assert(offsetof(Bank, percussion) == 8);
static_assert(offsetof(Bank, instruments) == 12);

struct BankFile {
    s16 tag;  // BANK_FILE_TAG
    s16 bankCount;
    u32 banks[1];  // offsets, pointers after set-up
};
static_assert(offsetof(BankFile, banks) == 4);

enum : u16 { BANK_FILE_TAG = 0x4231 };  // "B1"

struct SequenceTableEntry {
    u32 offset;  // a ROM address after set-up
    u32 length;  // bytes
};

struct SequenceTable {
    s16 revision;
    s16 count;
    SequenceTableEntry entries[1];
};
static_assert(offsetof(SequenceTable, entries) == 4);

static inline bool synth_isRamPointer(u32 value) { return (value & 3) == 0 && (value >> 24) == 0x80; }
static inline u32 synth_address(const void* p) { return (u32)(uintptr_t)p; }

// Converts the file (`size` bytes, which bound the conversion) and, for a
// "B1" file, relocates its banks. `instrumentBase` is added (as a reference:
// shifted left 5, low byte cleared) to the entries that name records outside
// the file. The sample base is not read here.
void synth_bankSetup(BankFile* file, u32 sampleBase, u32 instrumentBase, u32 size);
void synth_sequenceTableSetup(SequenceTable* table, u32 romBase, u32 size);
// Relocates one sound and its wave table against the record base and the
// sample base.
void synth_soundSetup(Sound* sound, u32 recordBase, u32 sampleBase);
