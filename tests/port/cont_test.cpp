// The emulated controllers: one present, three that never answer, and the
// serial interface's completion message.
#include <cstring>

#include <gtest/gtest.h>

#include "port_cont.h"
#include "support/os_harness.h"

TEST(Controller, OnePresentControllerAndThreeThatNeverAnswer) {
    os_harness_run([] {
        port_cont_reset();
        u8 present = 0xEE;
        ControllerStatus status[PORT_CONTROLLERS];
        memset(status, 0xEE, sizeof status);
        EXPECT_EQ(port_os_cont_init(nullptr, &present, status), 0);
        EXPECT_EQ(present, 1);
        for (int i = 0; i < PORT_CONTROLLERS; i++) {
            SCOPED_TRACE(i);
            EXPECT_EQ(status[i].type, i == 0 ? 5 : 0);
            EXPECT_EQ(status[i].status, 0);
            EXPECT_EQ(status[i].error, i == 0 ? 0 : 8);
        }

        ControllerData records[PORT_CONTROLLERS];
        memset(records, 0xEE, sizeof records);
        port_os_cont_read(records);
        for (int i = 0; i < PORT_CONTROLLERS; i++) {
            SCOPED_TRACE(i);
            EXPECT_EQ(records[i].buttons, 0);
            EXPECT_EQ(records[i].stick_x, 0);
            EXPECT_EQ(records[i].stick_y, 0);
            EXPECT_EQ(records[i].error, i == 0 ? 0 : 8);
            EXPECT_EQ(records[i].spare, 0xEE) << "the last byte is left alone";
        }
    });
}

TEST(Controller, SerialDoneCarriesTheBoundMessageOnlyToTheBoundQueue) {
    os_harness_run([] {
        static MessageQueue bound, other;
        static u32 bound_buf[2], other_buf[2];
        port_os_queue_create(&bound, bound_buf, 2);
        port_os_queue_create(&other, other_buf, 2);
        port_os_set_event_queue(5, &bound, 0x55);
        u64 start = port_os_clock_now();
        port_os_si_post_done(&bound);
        port_os_si_post_done(&other);
        port_os_si_post_done(nullptr);
        EXPECT_EQ(bound.count + other.count, 0) << "posted one count later, not at once";
        u32 m = 1;
        port_os_queue_receive(&bound, &m, 1);
        EXPECT_EQ(m, 0x55u);
        EXPECT_GE(port_os_clock_now(), start + 1);
        port_os_queue_receive(&other, &m, 1);
        EXPECT_EQ(m, 0u);
    });
}
