// The game's DEFLATE decoder: raw DEFLATE streams (stored, fixed and dynamic
// blocks) behind the game's 2- or 4-byte stream header, inflated from RAM into
// RAM with the decoding tables in a fixed work area and an output limit.
#pragma once

#include "port.h"

enum : u32 {
    INFLATE_WORK_SIZE = 8192,               // bytes of the decoding work area
    INFLATE_UNBOUNDED_LIMIT = 0x70000000,   // the output limit of the unbounded entry
    INFLATE_SIZE_UNKNOWN = 0xFFFFFFFFu,     // the caller does not know the packed size
    INFLATE_SHORT_HEADER = 0x7211,          // first halfword of a 2-byte header (bytes 0x11, 0x72)
};

// One entry of a decoding table.
//   op 16: a literal (value), 15: end of block, 0..14: a length or distance
//   with op extra bits (value is its base), 17..31: a link to a sub-table of
//   op - 16 further bits at index value, 99: an invalid code.
struct InflateEntry {
    u8 op;
    u8 bits;    // bits of the code that this entry uses
    u16 value;
};
static_assert(sizeof(InflateEntry) == 4);

enum : u8 {
    INFLATE_OP_END = 15,
    INFLATE_OP_LITERAL = 16,
    INFLATE_OP_INVALID = 99,
};

// Running totals of the timed entry (kept while PORT_TIME_LOAD is above 0).
struct InflateTotals {
    double seconds;   // processor seconds spent inflating
    u32 streams;      // streams inflated
    u32 bytes;        // bytes written
};
extern InflateTotals inflate_totals;

// Every entry returns the number of bytes written, 0 on any error. The output
// never reaches `limit` bytes past dest for copies and stored blocks (the
// limit is exclusive), nor passes it for literals. sourceSize, when the caller
// knows it, is the packed size including the header: input is never read
// beyond it. consumed, when given, receives the bytes the stream took up,
// header included, once it decodes to its end (the last block's final byte
// counts whole).
u32 inflate_decompress(const void* source, void* dest, void* workArea, u32 limit,
                       u32 sourceSize = INFLATE_SIZE_UNKNOWN, u32* consumed = nullptr);
// Checks a stream as inflate_decompress would inflate it, writing nothing:
// the bytes it would write (0 on any error, the same errors under the same
// limit) and, when given, the bytes it takes up.
u32 inflate_measure(const void* source, void* workArea, u32 limit, u32 sourceSize, u32* consumed = nullptr);
// Limit: the smaller of (workArea - dest) and (source - dest), the second only
// when the source lies above dest (a packed copy loaded at the top of its own
// destination).
u32 inflate_decompressBounded(const void* source, void* dest, void* workArea,
                              u32 sourceSize = INFLATE_SIZE_UNKNOWN);
// The loaders' entry: bounded, and counted in inflate_totals when the port's
// load timing is on.
u32 inflate_decompressTimed(const void* source, void* dest, void* workArea,
                            u32 sourceSize = INFLATE_SIZE_UNKNOWN);
u32 inflate_decompressUnbounded(const void* source, void* dest, void* workArea,
                                u32 sourceSize = INFLATE_SIZE_UNKNOWN);

// Builds the fixed-code tables (boot; the decoder also builds them on first
// use if boot has not).
void inflate_buildFixedTables();
