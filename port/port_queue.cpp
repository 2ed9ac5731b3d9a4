// Message queues: fixed rings of 32-bit messages in game RAM, with the N64's
// blocking and non-blocking send, receive and jam.
#include <cstring>

#include "port_os.h"

// Play mode counts the messages that full queues lost.
enum { PORT_LOST_QUEUES = 6 };
// Entries fill from the front and keep their queue until a reset, so the first null pointer ends
// the used part. Both the counting and the reporting loop rely on that.
static struct {
    MessageQueue* queue[PORT_LOST_QUEUES];
    long count[PORT_LOST_QUEUES];
    long other;
} port_lost;

void port_os_queues_reset() { memset(&port_lost, 0, sizeof port_lost); }

// A queue takes the first entry that is already its own or still free. With six queues recorded,
// losses on a seventh go into the shared count, which names no queue.
static void port_os_count_lost(MessageQueue* q) {
    if (!port_play_mode()) return;
    for (int i = 0; i < PORT_LOST_QUEUES; i++) {
        if (port_lost.queue[i] == q || port_lost.queue[i] == nullptr) {
            port_lost.queue[i] = q;
            port_lost.count[i]++;
            return;
        }
    }
    port_lost.other++;
}

void port_play_report_lost() {
    for (int i = 0; i < PORT_LOST_QUEUES && port_lost.queue[i] != nullptr; i++)
        port_log("[play] queue %p (%d entries) was full %ld times: messages lost\n", (void*)port_lost.queue[i],
                 (int)port_lost.queue[i]->capacity, port_lost.count[i]);
    if (port_lost.other != 0) port_log("[play] %ld more lost on other queues\n", port_lost.other);
}

void port_os_queue_create(MessageQueue* q, u32* messages, s32 capacity) {
    q->recv_waiters = 0;
    q->send_waiters = 0;
    q->count = 0;
    q->first = 0;
    q->capacity = capacity;
    q->messages = messages;
}

// Appends without blocking or switching: the devices' way in.
static s32 port_os_queue_append(MessageQueue* q, u32 message) {
    // A queue of capacity 0 counts as full here, so the remainder below never divides by 0.
    if (q->count >= q->capacity) return -1;
    // The free entry lies count places after the oldest message, wrapping at the end: with
    // capacity 4, first 3 and count 2, the message goes to (3 + 2) % 4 = 1.
    q->messages[(q->first + q->count) % q->capacity] = message;
    q->count++;
    port_os_wake_queue_waiter(q, PORT_QUEUE_RECEIVE);
    return 0;
}

s32 port_os_queue_post(MessageQueue* q, u32 message) {
    if (port_os_queue_append(q, message) == 0) return 0;
    port_os_count_lost(q);
    return -1;
}

s32 port_os_queue_send(MessageQueue* q, u32 message, s32 block) {
    // The append is tried again after each block, because another sender may have taken the freed
    // entry first.
    while (port_os_queue_post(q, message) != 0) {
        if (!block) return -1;
        port_os_block_on_queue(q, PORT_QUEUE_SEND);
    }
    port_os_reschedule();
    return 0;
}

s32 port_os_queue_receive(MessageQueue* q, u32* message, s32 block) {
    while (q->count <= 0) {
        if (!block) return -1;
        port_os_block_on_queue(q, PORT_QUEUE_RECEIVE);
    }
    // The message is copied out before its entry is given up. A null pointer drops it, but still
    // takes it off the queue.
    if (message != nullptr) *message = q->messages[q->first];
    q->first = (q->first + 1) % q->capacity;
    q->count--;
    port_os_wake_queue_waiter(q, PORT_QUEUE_SEND);
    port_os_reschedule();
    return 0;
}

s32 port_os_queue_jam(MessageQueue* q, u32 message, s32 block) {
    while (q->count >= q->capacity) {
        if (!block) return -1;
        port_os_block_on_queue(q, PORT_QUEUE_SEND);
    }
    // Jamming puts the message in front of the oldest, so it is received next. Adding the capacity
    // keeps the remainder from going negative: with first 0 and capacity 4, (0 - 1 + 4) % 4 = 3.
    q->first = (q->first - 1 + q->capacity) % q->capacity;
    q->messages[q->first] = message;
    q->count++;
    port_os_wake_queue_waiter(q, PORT_QUEUE_RECEIVE);
    port_os_reschedule();
    return 0;
}
