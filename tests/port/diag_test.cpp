// Diagnostics: the heap walk of a state dump, the rate-limited report of
// suspicious values, and the heap hash that the end of a run prints.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "game/core/heap.h"
#include "port_diag.h"
#include "port_ram.h"
#include "support/game_run.h"
#include "support/child.h"

namespace {

void fresh_heap() {
    port_map_game_ram();
    memset(port_ram_ptr(PORT_RAM_BASE), 0, PORT_RAM_SIZE);
    game_test_fresh_heap();
}

size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

}  // namespace

TEST(Diagnostics, HeapWalkListsBlocksInAddressOrderUpToTheLimit) {
    if (in_scenario("walk")) {
        fresh_heap();
        heap_alloc(0x100, HEAP_TAG_LEVEL, 2, 0, HEAP_MODE_STOP);
        heap_alloc(0x40, HEAP_TAG_PERMANENT, 2, 0, HEAP_MODE_STOP);
        port_heap_walk(30);
        port_log("--\n");
        port_heap_walk(1);
        return;
    }
    ChildResult r = run_scenario("Diagnostics.HeapWalkListsBlocksInAddressOrderUpToTheLimit", "walk");
    ASSERT_EQ(r.status, 0) << r.err;
    size_t split = r.err.find("--\n");
    ASSERT_NE(split, std::string::npos) << r.err;
    std::string all = r.err.substr(0, split), one = r.err.substr(split);
    // Each line: the block, its payload 12 bytes on, the size and tag from
    // the big-endian header word; the free rest of the heap comes last.
    EXPECT_NE(all.find("  heap 800E9D14 payload 800E9D20 size 000104 tag 01\n"
                       "  heap 800E9E24 payload 800E9E30 size 000040 tag FF\n"
                       "  heap 800E9E70 payload 800E9E7C size "),
              std::string::npos)
        << all;
    EXPECT_EQ(count_of(all, "  heap "), 3u) << all;
    EXPECT_EQ(count_of(one, "  heap "), 1u) << one;
}

TEST(Diagnostics, SuspiciousValuesAreLoggedEightTimesThenOnlyCounted) {
    if (in_scenario("report")) {
        for (int i = 0; i < 12; i++) port_suspicious("angle", -i);
        return;
    }
    ChildResult r = run_scenario("Diagnostics.SuspiciousValuesAreLoggedEightTimesThenOnlyCounted", "report");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(count_of(r.err, "[port] suspicious angle: "), 8u) << r.err;
    EXPECT_NE(r.err.find("[port] suspicious angle: -7 (0xFFFFFFF9)\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("[port] suspicious angle: -8 "), std::string::npos) << r.err;
}

TEST(Diagnostics, HeapHashCoversTheHeapUpToTheProgramsData) {
    port_map_game_ram();
    memset(port_ram_ptr(PORT_RAM_BASE), 0, PORT_RAM_SIZE);
    const u32 empty = port_heap_hash();
    const struct {
        u32 address;
        bool counted;
    } cases[] = {
        {0x800E9D0C, false},  // just below the heap
        {0x800E9D10, true},   // its first word
        {0x80200000, true},
        {0x803FFFFC, true},   // the last word of RAM
    };
    for (const auto& c : cases) {
        u32* word = (u32*)port_ram_ptr(c.address);
        *word = 0x01000000;
        EXPECT_EQ(port_heap_hash() != empty, c.counted) << std::hex << c.address;
        *word = 0;
        EXPECT_EQ(port_heap_hash(), empty) << std::hex << c.address;
    }
}
