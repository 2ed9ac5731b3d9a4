// The fixed answers of the OS calls, the traps and their status names, the
// page pool on a fresh game heap, and the unported N64 library entries.
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "game/core/heap.h"
#include "port_os_fixed.h"
#include "port_page_pool.h"
#include "port_ram.h"
#include "port_traps.h"
#include "support/child.h"
#include "support/os_harness.h"

namespace {

bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

TEST(OsFixed, AnswersAreFixed) {
    int x = 0;
    // These calls hand back their first argument, so a caller that uses the result as an address
    // or value carries on unchanged.
    EXPECT_EQ(port_os_boot_noop(0x1234), 0x1234u);
    EXPECT_EQ(port_os_tlb_unmap_range(7, 9), 7u);
    EXPECT_EQ(port_os_dcache_invalidate(&x, 4), &x);
    EXPECT_EQ(port_os_icache_invalidate(&x, 4), &x);
    EXPECT_EQ(port_os_dcache_writeback(&x, 4), &x);
    port_os_dcache_writeback_all();
    EXPECT_EQ(port_os_disable_interrupts(), 1u);
    port_os_restore_interrupts(1);
    // The answer is the same full mask whatever is passed in: 1 and 0x3FFF01 both give 0x3FFF01.
    EXPECT_EQ(port_os_set_int_mask(1), 0x3FFF01u);
    EXPECT_EQ(port_os_set_int_mask(0x3FFF01), 0x3FFF01u);
    // The written value is dropped; the read that follows still gives 0.
    port_os_set_status_register(0xFFFFFFFF);
    EXPECT_EQ(port_os_get_status_register(), 0u);
    // Returns the previous value and stores the new one. The first call sees the starting value
    // 0x01000800, the second sees what the first stored, so the order of the two lines matters.
    EXPECT_EQ(port_os_set_fpu_control(0x01000C00), 0x01000800u);
    EXPECT_EQ(port_os_set_fpu_control(0), 0x01000C00u);
}

TEST(Traps, StatusNamesAndTheDebugTrap) {
    // An ASSERT, since the loop below indexes the table by status minus PORT_STATUS_FIRST and must
    // not run on a table of another size.
    ASSERT_EQ(PORT_STATUS_COUNT, 41u);
    const struct {
        u32 status;
        const char* name;
    } cases[] = {
        {0x0C000032, "SCHEDULER_CPU_LOCKUP"},     {0x0C000036, "DODOWNLOAD_SIZE_MISMATCH"},
        {0x0C000042, "HEAP_RAN_OUT_OF_MEMORY"},   {0x0C000046, "INVALID_TEXTURE_NUMBER"},
        {0x0C000052, "ABI LIST ERROR (see Brun)"}, {0x0C00005A, "GFX LIST CHECK (Olek)"},
    };
    for (const auto& c : cases) EXPECT_STREQ(port_status_names[c.status - PORT_STATUS_FIRST], c.name);

    // The trap prints this global as eight hex digits and then returns, so the test can read the
    // captured text.
    port_trap_status = 0x0F000003;
    testing::internal::CaptureStderr();
    boot_debugTrap();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[port] boot_debugTrap (status 0F000003)\n");
}

// Rebuilds the heap so that no block of an earlier test remains. It leaves port_page_count alone;
// a test that depends on the previous count must set it itself.
void fresh_heap() {
    port_map_game_ram();
    heap_use8MB = 0;
    heap_setBounds();
    heap_largestSize = HEAP_INITIAL_LARGEST;
    heap_init();
}

// Heap address of the pool's block header: puts back the top bit missing from the recorded
// address, then steps back over the header that precedes the data.
u32 pool_block() { return (port_page_pool_address | 0x80000000u) - HEAP_HEADER_SIZE; }

TEST(PagePool, CreateAndReset) {
    fresh_heap();
    port_page_count = 0;
    port_page_pool_create(235);
    EXPECT_EQ(port_page_count, 235);
    EXPECT_EQ(port_page_limit_low, 508);
    EXPECT_EQ(port_page_limit_high, 1023);
    // The pool: 235 pages from the top of the heap, 8 KB aligned, kept (tag 255),
    // recorded without the address's top 4 bits.
    EXPECT_EQ(port_page_pool_address & 0xF0000000u, 0u);
    EXPECT_EQ(port_page_pool_address % 8192, 0u);
    EXPECT_EQ(heap_blockTag(pool_block()), 255u);
    EXPECT_GE(heap_blockSize(pool_block()), 235u * 4096);
    // No next block: the pool is the last one in the heap.
    EXPECT_EQ(heap_blockNext(pool_block()), 0u);
    // The bitmap: 30 bytes of a block of its own.
    u32 first = port_page_bitmap_first | 0x80000000u;
    // 235 bits need 30 bytes (29 * 8 = 232, 3 over). The last address is inclusive, hence 29.
    EXPECT_EQ(port_page_bitmap_last - port_page_bitmap_first, 29u);
    EXPECT_EQ(heap_blockTag(first - HEAP_HEADER_SIZE), 255u);
    EXPECT_GE(heap_blockSize(first - HEAP_HEADER_SIZE), 30u);

    // Clears two bytes beyond the bitmap as well, so that a reset writing too far would show.
    memset(port_ram_ptr(first), 0, 32);
    EXPECT_EQ(port_page_pool_reset(0x5EED), 0x5EEDu);
    for (u32 i = 0; i < 29; i++) EXPECT_EQ(port_ram_ptr(first)[i], 0xFF) << i;
    // The 3 bits left over from 232 are the low ones: 0x07.
    EXPECT_EQ(port_ram_ptr(first)[29], 0x07);
    EXPECT_EQ(port_ram_ptr(first)[30], 0x00);  // the block's slack is not the bitmap's

    // A whole number of bytes keeps its last byte whole.
    fresh_heap();
    // 16 pages fill exactly 2 bytes, with a remainder of 0 bits, which must not turn into an empty
    // last byte.
    port_page_pool_create(16);
    port_page_pool_reset(0);
    EXPECT_EQ(port_page_bitmap_last - port_page_bitmap_first, 1u);
    EXPECT_EQ(*port_ram_ptr(port_page_bitmap_last | 0x80000000u), 0xFF);
}

// Leaves less than `pages` pages free at the top of a fresh heap.
void fill_heap_leaving(u32 pages) {
    fresh_heap();
    // For 20 pages the request is 81920 + 16384 = 98304 bytes short of the first block's size.
    // That gap holds 12 pages (49152 bytes) but neither 100 (409600) nor 235 (962560).
    heap_alloc(heap_blockSize(heap_firstBlock) - pages * 4096 - 2 * 8192, 1, 0, 0, 0);
}

TEST(PagePool, FallsBackToThePreviousCount) {
    fill_heap_leaving(20);
    // Must be set before the create call, which falls back on this count when 235 pages do not
    // fit.
    port_page_count = 12;
    port_page_pool_create(235);
    EXPECT_EQ(port_page_count, 12);
    EXPECT_GE(heap_blockSize(pool_block()), 12u * 4096);
    EXPECT_EQ(port_page_bitmap_last - port_page_bitmap_first, 1u);
    port_page_pool_reset(0);
    // 12 pages are one full byte and 4 bits: 0x0F.
    EXPECT_EQ(*port_ram_ptr(port_page_bitmap_last | 0x80000000u), 0x0F);
}

TEST(PagePool, NoRoomForEitherCountStopsTheProgram) {
    // The test runs itself again in a child process, since the fatal stop ends the program. This
    // branch is the child's; the parent goes on below and checks exit status and message.
    if (in_scenario("no-room")) {
        fill_heap_leaving(20);
        port_page_count = 100;
        port_page_pool_create(235);
        ADD_FAILURE() << "no fatal stop";
        return;
    }
    ChildResult r = run_scenario("PagePool.NoRoomForEitherCountStopsTheProgram", "no-room");
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_TRUE(contains(
        r.err, "[port] FATAL: no room in the game's heap for the page pool: neither 235 pages nor the previous 100\n"))
        << r.err;
}

// The entries differ in their parameters; lambdas without captures wrap them into one plain
// function pointer type.
typedef s32 (*Entry)();
const struct {
    const char* name;
    Entry call;
} kUnported[] = {
    {"__osContAddressCrc", [] { return __osContAddressCrc(0); }},
    {"__osContGetInitData", [] { return __osContGetInitData(nullptr, nullptr); }},
    {"__osContRamRead", [] { return __osContRamRead(nullptr, 0, 0, nullptr); }},
    {"__osContRamWrite", [] { return __osContRamWrite(nullptr, 0, 0, nullptr, 0); }},
    {"__osPackRequestData", [] { return __osPackRequestData(0); }},
    {"__osSiCreateAccessQueue", [] { return __osSiCreateAccessQueue(); }},
    {"__osSiGetAccess", [] { return __osSiGetAccess(); }},
    {"__osSiRawStartDma", [] { return __osSiRawStartDma(0, nullptr); }},
    {"__osSiRelAccess", [] { return __osSiRelAccess(); }},
    {"debugger_readTlb", [] { return debugger_readTlb(); }},
};

TEST(Unported, LibraryEntriesAreSkippedOnceEach) {
    setenv("PORT_SOFT_STUBS", "1", 1);
    std::string expected;
    testing::internal::CaptureStderr();
    for (const auto& e : kUnported) {
        // Three calls but a single expected line per entry, in table order: later calls still
        // return 0 and print nothing.
        for (int i = 0; i < 3; i++) EXPECT_EQ(e.call(), 0) << e.name;
        expected += std::string("[port] not ported yet, skipped: ") + e.name + "\n";
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), expected);
}

void call_cont_ram_read() {
    unsetenv("PORT_SOFT_STUBS");  // the harness turned them on
    __osContRamRead(nullptr, 0, 0, nullptr);
}

TEST(Unported, LibraryEntryStopsTheProgramNamingTheThread) {
    if (in_scenario("hard")) {
        // The harness runs the function on the game thread with id 3, the number the message must
        // name.
        os_harness_run(call_cont_ram_read);
        ADD_FAILURE() << "no fatal stop";
        return;
    }
    ChildResult r = run_scenario("Unported.LibraryEntryStopsTheProgramNamingTheThread", "hard",
                                 {{"PORT_SOFT_STUBS", "", true}});
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_TRUE(contains(r.err, "[port] FATAL: not ported yet: __osContRamRead (called from thread 3)\n")) << r.err;
}

}  // namespace
