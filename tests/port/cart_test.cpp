// Cartridge access: masked addresses, bounds, the DMA reply and the word
// reads, on a small image of known bytes.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/os_harness.h"
#include "port_cart.h"
#include "support/child.h"

namespace {

// Checks cartridge access against a generated image whose bytes are known at each offset. Tests
// that read call test_image first, which registers the image, and then compare what an entry point
// delivers with the image's own bytes. The DMA tests also look at the request record and the queue
// that receives its address, and one runs two emulated threads to fix their order. Reads that must
// stop the program run in child processes.
const u32 kImageSize = 0x10000;

// Byte i of the image is (i * 13 + i / 256) mod 256.
const u8* test_image() {
    // Filled by the first call and never resized after it, so pointers handed out earlier stay
    // valid.
    static std::vector<u8> image;
    if (image.empty()) {
        image.resize(kImageSize);
        // i * 13 alone repeats every 256 bytes; the added page number makes the pages differ, so a
        // read from the wrong page shows. Byte 0x1000 is 0x10, byte 0x2000 is 0x20.
        for (u32 i = 0; i < kImageSize; i++) image[i] = (u8)(i * 13 + i / 256);
    }
    port_cart_set_image(image.data(), kImageSize);
    return image.data();
}

TEST(Cart, ReadsUseTheLow28BitsOfTheAddress) {
    const u8* image = test_image();
    for (u32 address : {0x00001000u, 0x10001000u, 0xF0001000u, 0xB0001000u}) {
        u8 buf[64];
        port_cart_read(buf, address, sizeof buf);
        EXPECT_EQ(memcmp(buf, image + 0x1000, sizeof buf), 0) << std::hex << address;
    }
    u8 last[16];
    // 0x1000FFF0 masks to 0xFFF0, and 0xFFF0 + 16 equals the size, which is still allowed.
    port_cart_read(last, 0x10000000 + kImageSize - 16, 16);  // ends exactly at the end
    EXPECT_EQ(memcmp(last, image + kImageSize - 16, 16), 0);
    u8 none[1] = {0x5A};
    // An offset equal to the size is accepted when the length is zero, and the buffer stays
    // untouched.
    port_cart_read(none, kImageSize, 0);
    EXPECT_EQ(none[0], 0x5A);
}

TEST(Cart, WordReadsAreBigEndian) {
    const u8* image = test_image();
    // Built from single bytes, so the expected value does not depend on the host's byte order: 20
    // 2D 3A 47 gives 0x202D3A47.
    u32 expected = (u32)image[0x2000] << 24 | (u32)image[0x2001] << 16 | (u32)image[0x2002] << 8 | image[0x2003];
    EXPECT_EQ(port_cart_read_word(0x10002000), expected);
    u32 v = 0;
    EXPECT_EQ(port_os_pi_read_word(0x10002000, &v), 0);
    EXPECT_EQ(v, expected);
    v = 0;
    EXPECT_EQ(port_os_epi_read_word(0x00002000, &v), 0);
    EXPECT_EQ(v, expected);
    const u8* end = image + kImageSize - 4;
    EXPECT_EQ(port_cart_read_word(kImageSize - 4), (u32)end[0] << 24 | (u32)end[1] << 16 | (u32)end[2] << 8 | end[3]);
}

TEST(Cart, ReadNowRoundsTheLengthUpToEven) {
    const u8* image = test_image();
    u8 buf[8];
    // The fill differs from the image bytes 01 0E 1B 28 read here, so the fourth match proves that
    // 4 bytes were copied for a length of 3. A caller's buffer needs room for the rounded length.
    memset(buf, 0xEE, sizeof buf);
    port_os_pi_read_now(0x10000100, buf, 3);
    EXPECT_EQ(memcmp(buf, image + 0x100, 4), 0);
    EXPECT_EQ(buf[4], 0xEE);
}

// Addresses from 0x80000000 to 0xBFFFFFFF lose their top three bits; the neighbours just outside,
// 0x7FFFFFFF and 0xC0000000, come back unchanged.
TEST(Cart, ToPhysical) {
    const struct {
        u32 in, out;
    } cases[] = {
        {0x80001234, 0x00001234}, {0xA0001234, 0x00001234}, {0x9FFFFFFF, 0x1FFFFFFF}, {0xBFFFFFFF, 0x1FFFFFFF},
        {0x10000000, 0x10000000}, {0x7FFFFFFF, 0x7FFFFFFF}, {0xC0000000, 0xC0000000}, {0x00000040, 0x00000040},
    };
    for (const auto& c : cases) EXPECT_EQ(port_os_to_physical(c.in), c.out) << std::hex << c.in;
}

TEST(Cart, DmaFillsTheRequestAndPostsIt) {
    const u8* image = test_image();
    MessageQueue reply;
    u32 slots[4];
    port_os_reset();
    port_os_queue_create(&reply, slots, 4);
    struct {
        s32 direction;
        u16 type;
        bool copies;
    } cases[] = {{0, PORT_CART_READ_DONE, true}, {1, PORT_CART_WRITE_DONE, false}};
    for (const auto& c : cases) {
        CartRequest req;
        memset(&req, 0xCC, sizeof req);
        u8 ram[32];
        memset(ram, 0, sizeof ram);
        EXPECT_EQ(port_os_pi_start_dma(&req, 7, c.direction, 0x10000040, ram, sizeof ram, &reply), 0);
        EXPECT_EQ(req.type, c.type);
        EXPECT_EQ(req.priority, 7);
        EXPECT_EQ(req.replyQueue, &reply);
        EXPECT_EQ(req.ramAddress, (u32)(uintptr_t)ram);
        EXPECT_EQ(req.cartAddress, 0x10000040u);
        EXPECT_EQ(req.size, 32u);
        // The buffer starts zeroed and the image is not zero here, so one comparison serves both
        // directions: equal after direction 0, different after direction 1.
        EXPECT_EQ(memcmp(ram, image + 0x40, sizeof ram) == 0, c.copies);
        u32 message = 0;
        // Flag 0 does not wait, so the message must already be queued when the DMA call returns.
        EXPECT_EQ(port_os_queue_receive(&reply, &message, 0), 0);
        EXPECT_EQ(message, (u32)(uintptr_t)&req);
    }
    // A full reply queue loses the message but not the copy.
    MessageQueue small;
    u32 one[1];
    port_os_queue_create(&small, one, 1);
    CartRequest a, b;
    u8 ram[8];
    port_os_pi_start_dma(&a, 0, 0, 0x10000000, ram, 8, &small);
    memset(ram, 0, sizeof ram);
    port_os_pi_start_dma(&b, 0, 0, 0x10000008, ram, 8, &small);
    EXPECT_EQ(memcmp(ram, image + 8, 8), 0);
    EXPECT_EQ(small.count, 1);
    // The older message stays and the second request's is dropped, so a sender cannot count on a
    // reply when its queue is full.
    EXPECT_EQ(small.messages[small.first], (u32)(uintptr_t)&a);
}

TEST(Cart, ManagerAndRawEntries) {
    const u8* image = test_image();
    MessageQueue commands;
    u32 slots[8];
    memset(&commands, 0xAA, sizeof commands);
    port_os_pi_manager_create(150, &commands, slots, 8);
    EXPECT_TRUE(port_pi_manager.created);
    EXPECT_EQ(port_pi_manager.commandQueue, &commands);
    EXPECT_EQ(commands.capacity, 8);
    EXPECT_EQ(commands.count, 0);
    EXPECT_EQ(commands.messages, slots);
    EXPECT_EQ(port_os_pi_get_status(), 0);
    u8 ram[16] = {};
    EXPECT_EQ(port_os_pi_raw_start_dma(1, 0x10000200, ram, 16), 0);
    // Image byte 0x200 is 2, so a zero shows that direction 1 copied nothing although it returned
    // 0.
    EXPECT_EQ(ram[0], 0);
    EXPECT_EQ(port_os_epi_raw_start_dma(0, 0x10000200, ram, 16), 0);
    EXPECT_EQ(memcmp(ram, image + 0x200, 16), 0);
}

// The DMA gives way: a higher-priority thread waiting for the reply runs
// before the caller goes on.
MessageQueue g_reply;
u32 g_reply_slots[4];
OSThread g_waiter;
std::string g_order;

void waiter(u32) {
    port_os_queue_receive(&g_reply, nullptr, 1);
    g_order += "waiter ";
}

void dma_caller() {
    port_os_queue_create(&g_reply, g_reply_slots, 4);
    port_os_thread_create(&g_waiter, 50, waiter, 0, nullptr, 20);
    port_os_thread_start(&g_waiter);  // runs at once and blocks on the queue
    CartRequest req;
    u8 ram[4];
    // Posting the reply wakes the waiter, which appends its word before this call returns.
    port_os_pi_start_dma(&req, 0, 0, 0x10000000, ram, 4, &g_reply);
    g_order += "caller";
}

TEST(Cart, DmaGivesWayToTheWokenThread) {
    test_image();
    g_order.clear();
    os_harness_run(dma_caller);
    EXPECT_EQ(g_order, "waiter caller");
}

// Reads past the end are fatal; each runs in a child process.
TEST(Cart, ReadsPastTheEndStopTheProgram) {
    const char* which = getenv("CART_FATAL");
    if (which != nullptr) {
        test_image();
        u8 buf[64];
        u32 v;
        switch (atoi(which)) {
        case 0: port_cart_read(buf, 0x10000000 + kImageSize - 16, 17); break;
        case 1: port_cart_read(buf, 0x1FFFFFF0, 0x20); break;  // address + length wraps past 2^28
        // In 32 bits the sum is 8, which would look in bounds, so the check cannot rely on the
        // plain sum.
        case 2: port_cart_read(buf, 0x10000010, 0xFFFFFFF8); break;  // wraps past 2^32
        case 3: port_cart_read_word(0x10000000 + kImageSize - 3); break;
        case 4: port_os_pi_read_word(0xFFFFFFFE, &v); break;
        case 5: port_os_pi_read_now(kImageSize - 3, buf, 3); break;  // rounded up to 4: one past
        }
        ADD_FAILURE() << "no fatal stop";
        return;
    }
    // Indexed by the case numbers above, so both lists must keep one order; the offsets are
    // printed after masking to 28 bits.
    const char* messages[] = {
        "cartridge read past the end of the ROM: 0000FFF0 + 11",
        "cartridge read past the end of the ROM: 0FFFFFF0 + 20",
        "cartridge read past the end of the ROM: 00000010 + FFFFFFF8",
        "cartridge word read past the end of the ROM: 0000FFFD",
        "cartridge word read past the end of the ROM: 0FFFFFFE",
        "cartridge read past the end of the ROM: 0000FFFD + 4",
    };
    for (int i = 0; i < 6; i++) {
        ChildResult r = run_child(self_path(), {"--gtest_filter=Cart.ReadsPastTheEndStopTheProgram"},
                                  {{"CART_FATAL", std::to_string(i)}});
        EXPECT_EQ(r.status, 3) << i << r.err;
        EXPECT_NE(r.err.find(std::string("[port] FATAL: ") + messages[i] + "\n"), std::string::npos) << r.err;
    }
}

}  // namespace
