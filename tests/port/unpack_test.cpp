// The unpacking of the game's initial data from a builder cartridge: every
// row of the table in the game's RAM (or the port's font tables), the gaps
// between rows untouched, the halfword arrays in native order, the kept data
// section; the failures of short or lying streams; the byte-swap helpers.
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "game/core/inflate.h"
#include "port_cart.h"
#include "port_ram.h"
#include "port_unpack.h"
#include "support/cartridge.h"
#include "support/child.h"

namespace {

const u32 kStreamOffset = 0x200001;  // odd: the stream need not be aligned

std::string build_cart(const char* name, size_t stream_size, u32 size_word) {
    std::string path = test_tmp_dir(name) + "/u.z64";
    Cartridge c;
    EXPECT_TRUE(cart_create(&c, path, CART_Z64));
    cart_put_initial_data(&c, kStreamOffset, stream_size, size_word);
    cart_close(&c);
    return path;
}

void use_cart(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0) << path;
    void* image = mmap(nullptr, CART_SIZE, PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    ASSERT_NE(image, MAP_FAILED);
    port_cart_set_image((const u8*)image, CART_SIZE);
}

// The rows as the game's data lays them out: ROM bytes at a ROM offset, or
// bytes of the unpacked stream at an offset into it.
struct Row {
    u32 dest;
    bool from_stream;
    u32 source;
    u32 length;
};

const Row kRows[] = {
    {0x800290D0, false, 0x290D0, 0x1A00},
    {0x8002AC84, false, 0x2AC84, 0x168},
    {0x8002C960, false, 0x2C960, 0xB50},
    {0x80084930, true, 0x1E10, 0x1000},
    {0x80088530, true, 0x5A10, 0x10},
    {0x80088B70, true, 0x6050, 0x10},
    {0x8009E470, true, 0x1B950, 0xC60},
    {0x800A8008, true, 0x254E8, 0x8},
    {(u32)(uintptr_t)port_debug_glyphs, false, 0x1A2768, 0x300},
    {(u32)(uintptr_t)port_debug_glyphs_extra, false, 0x1A33E8, 0x8},
};

// Ranges of the game's RAM between the rows: nothing is written there.
const struct {
    u32 start, end;
} kGaps[] = {
    {0x8002AAD0, 0x8002AC84}, {0x8002C924, 0x8002C960}, {0x80085930, 0x80088530}, {0x80088540, 0x80088B70},
    {0x80088B80, 0x8009E470}, {0x8009F0D0, 0x800A8008}, {0x800A8010, 0x800B0C2C},
};

// Builds the cartridge (bit 31 of the stream's size word set, which is not
// part of the size), fills the gaps with a marker and unpacks; once a process.
void unpack_from_builder() {
    static bool done;
    if (done) return;
    done = true;
    port_map_game_ram();
    std::string dir = std::string("unpack_") + testing::UnitTest::GetInstance()->current_test_info()->name();
    use_cart(build_cart(dir.c_str(), CART_INITIAL_STREAM_SIZE, CART_INITIAL_STREAM_SIZE | 0x80000000u));
    for (const auto& g : kGaps) memset(port_ram_ptr(g.start), 0xA5, g.end - g.start);
    port_unpack_game_data();
}

bool in_halfword_runs(u32 address) { return address >= 0x8009E470 && address < 0x8009E834; }

TEST(Unpack, TableFillsRamFromTheCartridge) {
    unpack_from_builder();
    for (const Row& r : kRows) {
        u32 bad = 0;
        for (u32 k = 0; k < r.length && bad < 4; k++) {
            // In the halfword arrays each byte comes from its partner's place.
            u32 from = in_halfword_runs(r.dest + k) ? r.source + (k ^ 1) : r.source + k;
            u8 expected = r.from_stream ? cart_stream_pattern(from) : cart_rom_pattern(from);
            u8 got = port_ram_ptr(r.dest)[k];
            if (got != expected) {
                bad++;
                ADD_FAILURE() << std::hex << "row " << r.dest << " byte " << k << ": " << (int)got << " not "
                              << (int)expected;
            }
        }
    }
    for (const auto& g : kGaps)
        for (u32 a = g.start; a < g.end; a++)
            if (*port_ram_ptr(a) != 0xA5) {
                ADD_FAILURE() << std::hex << "gap byte " << a << " written";
                break;
            }

    // The first halfword of the arrays reads as the number that the stream
    // held big-endian; the one just past them keeps the stream's order.
    u32 first = 0x1B950, past = 0x1B950 + (0x8009E834 - 0x8009E470);
    ASSERT_NE(cart_stream_pattern(first), cart_stream_pattern(first + 1));
    ASSERT_NE(cart_stream_pattern(past), cart_stream_pattern(past + 1));
    u16 h;
    memcpy(&h, port_ram_ptr(0x8009E470), 2);
    EXPECT_EQ(h, (u16)(cart_stream_pattern(first) << 8 | cart_stream_pattern(first + 1)));
    memcpy(&h, port_ram_ptr(0x8009E834), 2);
    EXPECT_EQ(h, (u16)(cart_stream_pattern(past) | cart_stream_pattern(past + 1) << 8));

    // The sine and cosine's answer for NaN: the ROM's big-endian word.
    u32 w;
    memcpy(&w, port_ram_ptr(0x8002C920), 4);
    EXPECT_EQ(w, (u32)cart_rom_pattern(0x2C920) << 24 | (u32)cart_rom_pattern(0x2C921) << 16 |
                     (u32)cart_rom_pattern(0x2C922) << 8 | cart_rom_pattern(0x2C923));
}

// The game's data reset brings back what the unpacking left, over the whole
// section and no further.
TEST(Unpack, LoadGameDataRestoresTheUnpackedSection) {
    unpack_from_builder();
    const u32 probes[] = {0x80082B20, 0x80084930, 0x80088540, 0x8009E470, 0x800B0C2B};
    std::vector<u8> unpacked;
    for (u32 a : probes) {
        unpacked.push_back(*port_ram_ptr(a));
        *port_ram_ptr(a) ^= 0xFF;
    }
    EXPECT_EQ(*port_ram_ptr(0x80084930), (u8)~cart_stream_pattern(0x1E10));
    *port_ram_ptr(0x800B0C2C) = 0x3C;  // just past the section
    port_load_game_data();
    for (size_t i = 0; i < unpacked.size(); i++)
        EXPECT_EQ(*port_ram_ptr(probes[i]), unpacked[i]) << std::hex << probes[i];
    EXPECT_EQ(*port_ram_ptr(0x80084930), cart_stream_pattern(0x1E10));
    EXPECT_EQ(*port_ram_ptr(0x800B0C2C), 0x3C);
}

TEST(Unpack, BlockInflatesToItsSizeWord) {
    std::vector<u8> data = cart_stream_bytes(5000);
    std::vector<u8> block = cart_pack(data.data(), data.size());
    block[0] |= 0x80;  // bit 31 is not part of the size
    std::vector<u32> work(INFLATE_WORK_SIZE / 4);
    EXPECT_EQ(port_unpack_block(block.data(), (u32)block.size(), work.data()), 5000u);
}

// A stream that does not inflate to exactly its size word stops the program:
// one that claims less than it holds is cut at its buffer's end, never
// written past it; a stream too short for the table's rows is refused.
TEST(Unpack, StreamsOfTheWrongSizeStopTheProgram) {
    if (getenv("TAMSEL_SCENARIO") != nullptr) {
        port_map_game_ram();
        if (in_scenario("load-first")) port_load_game_data();
        if (in_scenario("block-claims-less")) {
            std::vector<u8> data = cart_stream_bytes(5000);
            std::vector<u8> block = cart_pack(data.data(), data.size());
            block[2] = 0x0F, block[3] = 0x00;  // 3840 bytes
            std::vector<u32> work(INFLATE_WORK_SIZE / 4);
            port_unpack_block(block.data(), (u32)block.size(), work.data());
        }
        if (in_scenario("block-cut-short")) {
            // The first half of a packed block, ending where an unreadable
            // page begins: the stream goes on past the block.
            std::vector<u8> data = cart_stream_bytes(5000);
            std::vector<u8> block = cart_pack(data.data(), data.size());
            size_t half = block.size() / 2;
            long page = sysconf(_SC_PAGESIZE);
            size_t room = (half + (size_t)page - 1) / (size_t)page * (size_t)page;
            u8* fenced = (u8*)mmap(nullptr, room + (size_t)page, PROT_READ | PROT_WRITE,
                                   MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            ASSERT_NE(fenced, MAP_FAILED);
            ASSERT_EQ(mprotect(fenced + room, (size_t)page, PROT_NONE), 0);
            memcpy(fenced + room - half, block.data(), half);
            std::vector<u32> work(INFLATE_WORK_SIZE / 4);
            port_unpack_block(fenced + room - half, (u32)half, work.data());
        }
        use_cart(getenv("UNPACK_CART"));
        port_unpack_game_data();
        ADD_FAILURE() << "no fatal stop";
        return;
    }
    const u32 size = CART_INITIAL_STREAM_SIZE;
    const struct {
        const char* scenario;
        size_t stream_size;
        u32 size_word;
        std::string message;
    } cases[] = {
        {"load-first", size, size, "port_load_game_data before the ROM tables are in"},
        {"claims-less", size, size - 0x1000,
         "could not unpack the game data (0 of " + std::to_string(size - 0x1000) + " bytes)"},
        {"claims-more", size, size + 0x100,
         "could not unpack the game data (" + std::to_string(size) + " of " + std::to_string(size + 0x100) +
             " bytes)"},
        {"short-stream", 0x1000, 0x1000, "the game data is too short for its table (4096 bytes, a row needs 11792)"},
        {"block-claims-less", size, size, "could not unpack the game data again (0 of 3840 bytes)"},
        {"block-cut-short", size, size, "could not unpack the game data again (0 of 5000 bytes)"},
    };
    for (const auto& c : cases) {
        std::string cart = build_cart((std::string("unpack_") + c.scenario).c_str(), c.stream_size, c.size_word);
        ChildResult r = run_scenario("Unpack.StreamsOfTheWrongSizeStopTheProgram", c.scenario, {{"UNPACK_CART", cart}});
        EXPECT_EQ(r.status, 3) << c.scenario << "\n" << r.err;
        EXPECT_NE(r.err.find("[port] FATAL: " + c.message + "\n"), std::string::npos) << c.scenario << "\n" << r.err;
    }
}

TEST(Unpack, ByteSwaps) {
    const struct {
        void (*swap)(void*, u32);
        u32 n;  // length in bytes, or count of groups
        size_t at;
        std::vector<u8> expected;  // of the bytes 1, 2, 3, ... from `at` on
    } cases[] = {
        {port_swap32, 6, 0, {4, 3, 2, 1, 5, 6, 7, 8, 9}},
        {port_swap32, 8, 0, {4, 3, 2, 1, 8, 7, 6, 5, 9}},  // the last whole word too
        {port_swap32, 3, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {port_swap16, 5, 0, {2, 1, 4, 3, 5, 6, 7, 8, 9}},
        {port_swap32_bytes, 2, 1, {4, 3, 2, 1, 8, 7, 6, 5, 9}},
        {port_swap32_bytes, 0, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
        u8 buf[16] = {};
        for (u8 b = 0; b < 9; b++) buf[cases[i].at + b] = b + 1;
        cases[i].swap(buf + cases[i].at, cases[i].n);
        EXPECT_EQ(std::vector<u8>(buf + cases[i].at, buf + cases[i].at + 9), cases[i].expected) << "case " << i;
    }

    const u8 be[] = {0xC0, 0x49, 0x0F, 0xDB, 0x05, 0x06, 0x07, 0x08, 0x09};
    EXPECT_EQ(port_read_be_u16(be), 0xC049);
    EXPECT_EQ(port_read_be_s16(be), (s16)-16311);
    EXPECT_EQ(port_read_be_u64(be + 1), 0x490FDB0506070809ull);
    EXPECT_EQ(port_read_be_f32(be), -3.14159274f);
    EXPECT_EQ(port_f32_from_bits(0x3F800000), 1.0f);
}

}  // namespace
