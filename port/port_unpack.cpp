// The game's initial data. The program holds the game's variables at their
// N64 addresses, but some of their contents exist only in the ROM: part is
// copied straight from it, part comes from a DEFLATE stream that the ROM
// points to. A fixed table says which; the halfword arrays among them are
// then turned into native order and the data section is kept so the game can
// reset it later.
#include "port_unpack.h"

#include <cstring>

#include "game/core/inflate.h"
#include "port_cart.h"
#include "port_ram.h"

u8 port_debug_glyphs[PORT_DEBUG_GLYPHS_SIZE];
u8 port_debug_glyphs_extra[PORT_DEBUG_GLYPHS_EXTRA_SIZE];

static const GameDataUnpackEntry port_unpack_table[] = {
    {0x800290D0, PORT_UNPACK_ROM, 0x290D0, 0x1A00},
    {0x8002AC84, PORT_UNPACK_ROM, 0x2AC84, 0x168},
    {0x8002C960, PORT_UNPACK_ROM, 0x2C960, 0xB50},
    {0x80084930, PORT_UNPACK_STREAM, 0x1E10, 0x1000},
    {0x80088530, PORT_UNPACK_STREAM, 0x5A10, 0x10},
    {0x80088B70, PORT_UNPACK_STREAM, 0x6050, 0x10},
    {0x8009E470, PORT_UNPACK_STREAM, 0x1B950, 0xC60},
    {0x800A8008, PORT_UNPACK_STREAM, 0x254E8, 0x8},
    {(u32)(uintptr_t)port_debug_glyphs, PORT_UNPACK_ROM_FAR, 0x3CE0, PORT_DEBUG_GLYPHS_SIZE},
    {(u32)(uintptr_t)port_debug_glyphs_extra, PORT_UNPACK_ROM_FAR, 0x4960, PORT_DEBUG_GLYPHS_EXTRA_SIZE},
    {0, 0, 0, 0},
};

// The halfword arrays: runs of 16-bit values that lie back to back from
// PORT_HALFWORD_RUNS_START to PORT_HALFWORD_RUNS_END, each swapped into
// native order after the copies. Where one run ends and the next begins does
// not change the result: every halfword of the range is swapped once.
struct PortHalfwordRun {
    u32 address;
    u32 length;  // bytes
};
static_assert(sizeof(PortHalfwordRun) == 8);

enum { PORT_HALFWORD_RUN_COUNT = 179 };

struct PortHalfwordRuns {
    PortHalfwordRun rows[PORT_HALFWORD_RUN_COUNT + 1];  // ended by a zero address
};

// 124 runs of three halfwords, then 55 of two.
static constexpr PortHalfwordRuns port_halfword_runs_build() {
    PortHalfwordRuns t{};
    u32 at = PORT_HALFWORD_RUNS_START;
    for (int i = 0; i < PORT_HALFWORD_RUN_COUNT; i++) {
        u32 len = i < 124 ? 6 : 4;
        t.rows[i] = {at, len};
        at += len;
    }
    t.rows[PORT_HALFWORD_RUN_COUNT] = {0, 0};
    return t;
}

static constexpr PortHalfwordRuns port_halfword_runs = port_halfword_runs_build();

static constexpr bool port_halfword_runs_tile_the_range() {
    u32 at = PORT_HALFWORD_RUNS_START;
    for (int i = 0; port_halfword_runs.rows[i].address != 0; i++) {
        if (port_halfword_runs.rows[i].address != at || port_halfword_runs.rows[i].length % 2 != 0) return false;
        at += port_halfword_runs.rows[i].length;
    }
    return at == PORT_HALFWORD_RUNS_END;
}
static_assert(port_halfword_runs_tile_the_range());

// The decoding tables' work area of the unpacking.
static u32 port_unpack_work[INFLATE_WORK_SIZE / 4];

// The data section as it was right after the unpacking.
static u8* port_game_section_copy;

// Inflates the ROM's game-data stream into scratch buffer A and returns it;
// *size is its inflated size. The decoder's limit is the buffer's own size,
// whatever the stream's size word says, and a stream that does not come out
// at exactly that size is fatal.
static const u8* port_inflate_game_data(u32* size) {
    u32 offset = port_cart_read_word(PORT_GAME_DATA_WORD) + PORT_GAME_DATA_WORD;
    u32 expected = port_cart_read_word(offset) & PORT_GAME_DATA_SIZE_MASK;
    u32 available = 0;
    const u8* packed = port_cart_bytes(offset, &available);
    u32 capacity = expected + PORT_GAME_DATA_SLACK;
    u8* data = (u8*)port_scratch_a(capacity);
    u32 produced = inflate_decompress(packed, data, port_unpack_work, capacity, available);
    if (produced != expected)
        port_fatal("could not unpack the game data (%d of %u bytes)", (int)produced, expected);
    *size = expected;
    return data;
}

void port_unpack_game_data() {
    const u8* stream = nullptr;
    u32 stream_size = 0;
    for (const GameDataUnpackEntry* e = port_unpack_table; e->destination != 0; e++) {
        void* dest = (void*)(uintptr_t)e->destination;
        switch (e->kind) {
        case PORT_UNPACK_ROM:
            port_cart_read(dest, e->source, e->length);
            break;
        case PORT_UNPACK_ROM_FAR:
            port_cart_read(dest, e->source + PORT_UNPACK_FAR_BASE, e->length);
            break;
        case PORT_UNPACK_STREAM:
            if (stream == nullptr) stream = port_inflate_game_data(&stream_size);
            if (e->source > stream_size || e->length > stream_size - e->source)
                port_fatal("the game data is too short for its table (%u bytes, a row needs %u)", stream_size,
                           e->source + e->length);
            memcpy(dest, stream + e->source, e->length);
            break;
        }
    }
    for (const PortHalfwordRun* r = port_halfword_runs.rows; r->address != 0; r++)
        port_swap16(port_ram_ptr(r->address), r->length);
    u32 nan_answer = port_cart_read_word(PORT_NAN_ANSWER_ROM);
    memcpy(port_ram_ptr(PORT_NAN_ANSWER_ADDRESS), &nan_answer, 4);

    if (port_game_section_copy == nullptr) port_game_section_copy = (u8*)port_xmalloc(PORT_GAME_SECTION_SIZE);
    memcpy(port_game_section_copy, port_ram_ptr(PORT_GAME_SECTION_START), PORT_GAME_SECTION_SIZE);
}

void port_load_game_data() {
    if (port_game_section_copy == nullptr) port_fatal("port_load_game_data before the ROM tables are in");
    memcpy(port_ram_ptr(PORT_GAME_SECTION_START), port_game_section_copy, PORT_GAME_SECTION_SIZE);
}

u32 port_unpack_block(const void* block, u32 blockSize, void* workArea) {
    if (blockSize < 4) port_fatal("could not unpack the game data again (a block of %u bytes)", blockSize);
    u32 expected;
    memcpy(&expected, block, 4);
    expected = __builtin_bswap32(expected) & PORT_GAME_DATA_SIZE_MASK;
    u32 capacity = expected + PORT_GAME_DATA_SLACK;
    void* data = port_scratch_a(capacity);
    // The block's size bounds the reads: a stream cut short or altered would
    // otherwise go on reading whatever follows the block in memory.
    u32 produced = inflate_decompress(block, data, workArea, capacity, blockSize);
    if (produced != expected)
        port_fatal("could not unpack the game data again (%d of %u bytes)", (int)produced, expected);
    return produced;
}

// ---- Byte order ----

void port_swap32(void* mem, u32 len) {
    u8* p = (u8*)mem;
    for (u32 i = 0; i + 4 <= len; i += 4) {
        u32 w;
        memcpy(&w, p + i, 4);
        w = __builtin_bswap32(w);
        memcpy(p + i, &w, 4);
    }
}

void port_swap16(void* mem, u32 len) {
    u8* p = (u8*)mem;
    for (u32 i = 0; i + 2 <= len; i += 2) {
        u8 t = p[i];
        p[i] = p[i + 1];
        p[i + 1] = t;
    }
}

void port_swap32_bytes(void* mem, u32 count) {
    u8* p = (u8*)mem;
    for (u32 i = 0; i < count; i++, p += 4) {
        u8 b0 = p[0], b1 = p[1];
        p[0] = p[3];
        p[1] = p[2];
        p[2] = b1;
        p[3] = b0;
    }
}

float port_f32_from_bits(u32 bits) {
    float f;
    memcpy(&f, &bits, 4);
    return f;
}

float port_read_be_f32(const void* p) {
    u32 bits;
    memcpy(&bits, p, 4);
    return port_f32_from_bits(__builtin_bswap32(bits));
}

u16 port_read_be_u16(const void* p) {
    const u8* b = (const u8*)p;
    return (u16)(b[0] << 8 | b[1]);
}

s16 port_read_be_s16(const void* p) { return (s16)port_read_be_u16(p); }

u64 port_read_be_u64(const void* p) {
    u64 v;
    memcpy(&v, p, 8);
    return __builtin_bswap64(v);
}
