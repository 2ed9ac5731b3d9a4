// The game's initial data: the parts of its variables that come only from the
// ROM, unpacked before the game runs, the copy of its main data section that
// the game resets itself from, and the byte-swap helpers of the converters
// and loaders.
#pragma once

#include <cstddef>

#include "port.h"

// One row of the unpack table. A row with destination 0 ends the table.
struct GameDataUnpackEntry {
    u32 destination;  // 0: where the bytes go
    u32 kind;         // 4: PORT_UNPACK_*
    u32 source;       // 8: ROM offset, or offset into the inflated game-data stream
    u32 length;       // 12: bytes
};
static_assert(sizeof(GameDataUnpackEntry) == 16);
static_assert(offsetof(GameDataUnpackEntry, kind) == 4);
static_assert(offsetof(GameDataUnpackEntry, source) == 8);
static_assert(offsetof(GameDataUnpackEntry, length) == 12);

enum : u32 {
    PORT_UNPACK_ROM = 0,        // copied from the ROM at the source offset
    PORT_UNPACK_STREAM = 1,     // copied from the inflated game-data stream
    PORT_UNPACK_ROM_FAR = 2,    // copied from the ROM at the source offset + PORT_UNPACK_FAR_BASE
    PORT_UNPACK_FAR_BASE = 0x19EA88,

    PORT_GAME_DATA_WORD = 0x42450,     // ROM offset of the stream's offset (counted from here)
    PORT_GAME_DATA_SIZE_MASK = 0x7FFFFFFF,  // the stream's first word without bit 31: its inflated size
    PORT_GAME_DATA_SLACK = 16,         // bytes of the stream's buffer beyond the inflated size

    PORT_GAME_SECTION_START = 0x80082B20,  // the data section that the game resets
    PORT_GAME_SECTION_SIZE = 0x2E10C,      // 188,684 bytes, up to 0x800B0C2C

    PORT_NAN_ANSWER_ADDRESS = 0x8002C920,  // the float that the sine and cosine give for NaN
    PORT_NAN_ANSWER_ROM = 0x2C920,

    PORT_HALFWORD_RUNS_START = 0x8009E470,  // the halfword arrays, back to back
    PORT_HALFWORD_RUNS_END = 0x8009E834,

    PORT_DEBUG_GLYPHS_SIZE = 768,   // 96 characters from the space on, 8 rows of 8 pixels each
    PORT_DEBUG_GLYPHS_EXTRA_SIZE = 8,
};

// The bitmap font of the game's debug text and the 8-byte table beside it,
// both filled from the ROM by the unpacking.
extern u8 port_debug_glyphs[PORT_DEBUG_GLYPHS_SIZE];
extern u8 port_debug_glyphs_extra[PORT_DEBUG_GLYPHS_EXTRA_SIZE];

// Fills the game's variables from the ROM following the unpack table, turns
// the halfword arrays into native order and keeps a copy of the data section.
// Called once by the boot pseudo-thread, before the game's boot.
void port_unpack_game_data();
// Copies the kept data section back (the game's data reset); fatal before
// the unpacking.
void port_load_game_data();
// Inflates a block packed like the game-data stream (big-endian size word,
// bit 31 ignored, then the DEFLATE data) into scratch buffer A and returns
// its size; fatal when it does not inflate to exactly that size. Nothing is
// read past the block's `blockSize` bytes.
u32 port_unpack_block(const void* block, u32 blockSize, void* workArea);

// Byte order.
void port_swap32(void* mem, u32 len);          // every whole 32-bit word reversed
void port_swap16(void* mem, u32 len);          // every whole 16-bit value swapped
void port_swap32_bytes(void* mem, u32 count);  // count groups of 4 bytes, any alignment

// Big-endian reads.
float port_f32_from_bits(u32 bits);
float port_read_be_f32(const void* p);
u16 port_read_be_u16(const void* p);
s16 port_read_be_s16(const void* p);
u64 port_read_be_u64(const void* p);
