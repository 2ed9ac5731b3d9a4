// Diagnostics: the heap walk of a state dump, the rate-limited report of
// suspicious values, and the heap hash that the end of a run prints.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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
    // The RAM holds the program's initialised variables: put back at the end
    // for the tests that follow in this process.
    const std::vector<u8> saved(port_ram_ptr(PORT_RAM_BASE), port_ram_ptr(PORT_RAM_BASE) + PORT_RAM_SIZE);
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
    memcpy(port_ram_ptr(PORT_RAM_BASE), saved.data(), PORT_RAM_SIZE);
}

TEST(Diagnostics, HeapWalkStopsAtALinkOutsideTheHeap) {
    if (in_scenario("broken")) {
        fresh_heap();
        heap_alloc(0x100, HEAP_TAG_LEVEL, 2, 0, HEAP_MODE_STOP);
        // The first block's big-endian next link is made to leave the heap.
        u32 link = __builtin_bswap32((u32)strtoul(getenv("WALK_LINK"), nullptr, 16));
        memcpy(port_ram_ptr(heap_firstBlock), &link, 4);
        heap_end = (u32)strtoul(getenv("WALK_HEAP_END"), nullptr, 16);
        port_heap_walk(30);
        return;
    }
    const struct {
        const char *link, *heap_end;
        int listed;
        const char* stop;
    } cases[] = {
        {"80401000", "80400000", 1, "  heap link 80401000 lies outside the heap: walk stopped\n"},
        // The heap's end itself broken (below the first block's header):
        // nothing lies inside, no link is followed.
        {"90000000", "4", 0, "  heap link 800E9D14 lies outside the heap: walk stopped\n"},
    };
    for (const auto& c : cases) {
        ChildResult r = run_scenario("Diagnostics.HeapWalkStopsAtALinkOutsideTheHeap", "broken",
                                     {{"WALK_LINK", c.link}, {"WALK_HEAP_END", c.heap_end}});
        ASSERT_EQ(r.status, 0) << c.heap_end << "\n" << r.err;
        EXPECT_EQ(count_of(r.err, "  heap 8"), (size_t)c.listed) << r.err;
        EXPECT_NE(r.err.find(c.stop), std::string::npos) << r.err;
    }
}

// The watch in a child process: writes to the watched word through both
// views and from a conditional block are reported with the old and new
// values, another word of its page is only counted, nothing is caught
// outside the frames, and a fault elsewhere still reaches the fatal report.
TEST(Diagnostics, WriteWatchReportsWritesToItsWordInItsFrames) {
    if (in_scenario("watch")) {
        port_install_fault_handlers();
        port_map_game_ram();
        volatile u32* word = (volatile u32*)port_ram_ptr(0x80123450);
        *word = 5;
        port_watch_frame(0);
        *word = 6;  // before the first frame
        port_watch_frame(2);
        *word = 7;
        *(volatile u32*)port_ram_ptr(0xA0123450) = 8;  // the uncached view
        *(volatile u32*)port_ram_ptr(0x80123800) = 1;  // same page, another word
        port_watch_frame(3);
#if defined(__thumb2__)
        // A write in a conditional block whose next instruction is skipped.
        u32 elsewhere = 0;
        asm volatile(
            "cmp %[c], #0\n\t"
            "ite ne\n\t"
            "strne %[v], [%[a]]\n\t"
            "streq %[v], [%[b]]\n\t"
            :
            : [c] "r"(1), [v] "r"(11), [a] "r"(word), [b] "r"(&elsewhere)
            : "cc", "memory");
#else
        *word = 11;
#endif
        *word = 9;
        port_watch_frame(4);
        *word = 10;  // after the last frame
        port_log("value %u\n", (unsigned)*word);
        *(volatile u32*)(uintptr_t)0x10 = 1;  // a null pointer: the port's own fault report
        return;
    }
    ChildResult r = run_scenario("Diagnostics.WriteWatchReportsWritesToItsWordInItsFrames", "watch",
                                 {{"PORT_WATCH", "80123452,2,4"}});
    EXPECT_EQ(r.status, 3) << r.err;
    const char* want[] = {
        "[watch] 80123450 from frame 2 to 4 (page 80123000, 4096 bytes)\n",
        "[watch] frame 2: watching 80123450 = 00000006\n",
        "[watch] frame 00000002 write 80123450 00000006 -> 00000007 pc ",
        "[watch] frame 00000002 write 80123450 00000007 -> 00000008 pc ",
        "at a0123450 \n[watch]   callers ",
        "[watch] frame 00000003 write 80123450 00000008 -> 0000000b pc ",
        "[watch] frame 00000003 write 80123450 0000000b -> 00000009 pc ",
        "[watch] frame 4: stopped, 5 writes to its page, 4 logged; 80123450 = 00000009\n",
        "value 10\n",
        "[port] FATAL: signal 11 at address 0x10",
    };
    size_t at = 0;
    for (const char* w : want) {
        size_t found = r.err.find(w, at);
        EXPECT_NE(found, std::string::npos) << w << "\n" << r.err;
        if (found != std::string::npos) at = found;
    }
    EXPECT_EQ(count_of(r.err, "[watch]   callers "), 4u) << r.err;
}

// A RAM dump that cannot be written whole (a full disk) is reported and not
// left behind cut short.
TEST(Diagnostics, RamDumpCutShortIsReportedAndNotKept) {
    const std::string dir = test_tmp_dir("diag_ramdump_" + std::to_string(getpid()));
    if (in_scenario("full")) {
        port_map_game_ram();
        FileSizeLimit full(100000);
        port_ramdump_write(7);
        return;
    }
    ChildResult r = run_scenario("Diagnostics.RamDumpCutShortIsReportedAndNotKept", "full", {{"PORT_OUT", dir}});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("[port] cannot write " + dir + "/ram_00007.bin\n"), std::string::npos) << r.err;
    EXPECT_EQ(folder_names(dir), std::vector<std::string>{}) << r.err;
}

// Frames that never come or never end the watch are refused like any
// unusable value: no watch is started.
TEST(Diagnostics, WriteWatchRefusesFramesItCouldNotKeep) {
    if (in_scenario("frames")) {
        port_install_fault_handlers();
        port_map_game_ram();
        for (long frame = 0; frame < 6; frame++) port_watch_frame(frame);
        return;
    }
    for (const char* frames : {"80123450,5,2", "80123450,3,3", "80123450,-1", "80123450,-3,-1"}) {
        ChildResult r = run_scenario("Diagnostics.WriteWatchRefusesFramesItCouldNotKeep", "frames",
                                     {{"PORT_WATCH", frames}});
        ASSERT_EQ(r.status, 0) << frames << "\n" << r.err;
        EXPECT_NE(r.err.find("[port] PORT_WATCH: \"" + std::string(frames) + "\" is not "), std::string::npos)
            << frames << "\n" << r.err;
        EXPECT_EQ(r.err.find("[watch]"), std::string::npos) << frames << "\n" << r.err;
    }
}
