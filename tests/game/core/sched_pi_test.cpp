// The cartridge DMA manager on the real scheduler loop: which way a read
// goes (copied at once, waited for on the caller's reply queue, or queued),
// the exact bytes it leaves, reads in pieces, and collecting queued reads.
#include <cstring>

#include <gtest/gtest.h>

#include "boot_fixture.h"
#include "game/core/pi.h"
#include "support/os_harness.h"

namespace {

const u32 kRomAddress = 0x29001;  // odd, among the cartridge's patterned bytes
const u32 kMarker = 'M';

enum Path { IMMEDIATE = -1, QUEUE_ID3 = 0, QUEUE_ID4 = 1, QUEUE_ID5 = 2, QUEUED = 3 };

struct ReadCase {
    s32 threadId;
    u32 length;
    s32 wait;
    int path;
};
const ReadCase* g_case;
const u8* g_image;
u8 g_dest[256];
OSThread g_reader;

void read_once(u32) { pi_readRom(kRomAddress, g_dest, g_case->length, g_case->wait); }

}  // namespace

TEST(PiRead, GoesByThreadLengthAndWaitAndCopiesExactly) {
    const ReadCase cases[] = {
        {3, 199, 1, IMMEDIATE}, {3, 199, 0, IMMEDIATE}, {3, 200, 1, QUEUE_ID3}, {3, 200, 0, QUEUED},
        {4, 10, 1, QUEUE_ID4},  {5, 199, 1, QUEUE_ID5}, {6, 10, 1, QUEUE_ID3},  {4, 10, 0, QUEUED},
    };
    static const ReadCase* all = cases;
    static size_t count = sizeof cases / sizeof cases[0];
    g_image = boot_cart_image();
    boot_reset_devices();
    os_harness_run([] {
        pi_init();
        for (size_t i = 0; i < count; i++) {
            g_case = &all[i];
            SCOPED_TRACE("thread " + std::to_string(g_case->threadId) + ", " + std::to_string(g_case->length) +
                         " bytes, wait " + std::to_string(g_case->wait));
            // Each reply queue holds a marker (it is full): a waiting read's
            // reply is lost there and the read takes the marker instead, so
            // the queue that ends up empty is the one the read used.
            for (auto& q : pi_replyQueues)
                if (q.count == 0) port_os_queue_send(&q, kMarker, 0);
            memset(g_dest, 0xEE, sizeof g_dest);
            u8 outstanding = pi_outstanding, counter = pi_requestCounter;
            s32 completions = pi_completionQueue.count;

            if (g_case->threadId == 3) {
                read_once(0);
            } else {  // above this thread: it runs to its end at once
                port_os_thread_create(&g_reader, g_case->threadId, read_once, 0, nullptr, 11);
                port_os_thread_start(&g_reader);
            }

            EXPECT_EQ(memcmp(g_dest, g_image + kRomAddress, g_case->length), 0);
            EXPECT_EQ(g_dest[g_case->length], 0xEE);  // not a byte more
            for (int q = 0; q < 3; q++) EXPECT_EQ(pi_replyQueues[q].count, g_case->path == q ? 0 : 1) << "queue " << q;
            bool queued = g_case->path == QUEUED;
            EXPECT_EQ(pi_outstanding, (u8)(outstanding + queued));
            EXPECT_EQ(pi_completionQueue.count, completions + queued);
            EXPECT_EQ(pi_requestCounter, (u8)(counter + queued));
            if (queued) {
                const CartRequest& r = pi_requests[counter];
                EXPECT_EQ(r.type, PORT_CART_READ_DONE);
                EXPECT_EQ(r.replyQueue, &pi_completionQueue);
                EXPECT_EQ(r.ramAddress, (u32)(uintptr_t)g_dest);
                EXPECT_EQ(r.size, g_case->length);
            }
        }
    });
}

TEST(PiRead, ChunkedReadsAndCollectingQueuedReads) {
    g_image = boot_cart_image();
    boot_reset_devices();
    os_harness_run([] {
        pi_init();
        // Three pieces (two of 81,920 bytes, then the rest), all in place.
        static u8 big[200001];
        const u32 from = kBootStreamOffset - 3;
        big[200000] = 0xEE;
        pi_readRomChunked(from, big, 200000);
        EXPECT_EQ(memcmp(big, g_image + from, 200000), 0);
        EXPECT_EQ(big[200000], 0xEE);
        for (auto& q : pi_replyQueues) EXPECT_EQ(q.count, 0);

        // Nothing queued: returns at once.
        pi_waitAll();
        EXPECT_EQ(pi_outstanding, 0);

        // The request records go round by the 8-bit counter.
        pi_requestCounter = 255;
        for (u32 i = 0; i < 3; i++) pi_readRom(kRomAddress, g_dest, 200 + 20 * i, 0);
        EXPECT_EQ(pi_requestCounter, 2);
        EXPECT_EQ(pi_requests[255].ramAddress, (u32)(uintptr_t)g_dest);
        EXPECT_EQ(pi_requests[1].size, 240u);
        EXPECT_EQ(pi_outstanding, 3);
        EXPECT_EQ(pi_completionQueue.count, 3);
        pi_waitAll();
        EXPECT_EQ(pi_outstanding, 0);
        EXPECT_EQ(pi_completionQueue.count, 0);
    });
    boot_reset_devices();
}
