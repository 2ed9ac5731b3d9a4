#include "game/core/pi.h"

#include "port_ram.h"

// The manager is set up by the idle thread before the main thread clears the
// RAM above the game's first variables: its state lives below that area.
GAME_BSS MessageQueue pi_commandQueue;
GAME_BSS MessageQueue pi_replyQueues[3];
GAME_BSS MessageQueue pi_completionQueue;
GAME_BSS CartRequest pi_requests[PI_COMPLETION_COUNT];
GAME_BSS u8 pi_requestCounter;
GAME_BSS u8 pi_outstanding;
GAME_BSS static u32 pi_commandMessages[PI_COMMAND_COUNT];
GAME_BSS static u32 pi_replyMessages[3];
GAME_BSS static u32 pi_completionMessages[PI_COMPLETION_COUNT];

void pi_init() {
    port_os_pi_manager_create(PI_COMMAND_PRIORITY, &pi_commandQueue, pi_commandMessages, PI_COMMAND_COUNT);
    for (int i = 0; i < 3; i++) port_os_queue_create(&pi_replyQueues[i], &pi_replyMessages[i], 1);
    port_os_queue_create(&pi_completionQueue, pi_completionMessages, PI_COMPLETION_COUNT);
    pi_requestCounter = 0;
    pi_outstanding = 0;
}

static s32 pi_currentThreadId() {
    OSThread* t = port_os_current_thread();
    return t != nullptr ? port_os_thread_get_id(t) : -1;
}

// The reply queue of the calling thread: ids 3, 4 and 5 have their own, any
// other thread shares that of id 3.
static MessageQueue* pi_replyQueue() {
    s32 id = pi_currentThreadId();
    return id >= 3 && id <= 5 ? &pi_replyQueues[id - 3] : &pi_replyQueues[0];
}

static void pi_readWaiting(u32 romAddress, void* dest, u32 length) {
    CartRequest request;
    MessageQueue* reply = pi_replyQueue();
    u32 message;
    port_os_pi_start_dma(&request, 0, 0, romAddress, dest, length, reply);
    port_os_queue_receive(reply, &message, 1);
}

void pi_readRom(u32 romAddress, void* dest, u32 length, s32 wait) {
    // Short reads of the main thread are copied at once. The copy is exact:
    // the port's cartridge needs no even length, and the caller's buffer is
    // never written beyond what it asked for.
    if (length < PI_IMMEDIATE_BELOW && pi_currentThreadId() == PI_MAIN_THREAD) {
        port_cart_read(dest, romAddress, length);
        return;
    }
    if (wait) {
        pi_readWaiting(romAddress, dest, length);
        return;
    }
    CartRequest* request = &pi_requests[pi_requestCounter];
    pi_requestCounter++;
    pi_outstanding++;
    port_os_pi_start_dma(request, 0, 0, romAddress, dest, length, &pi_completionQueue);
}

void pi_readRomChunked(u32 romAddress, void* dest, u32 length) {
    u8* to = (u8*)dest;
    while (length != 0) {
        u32 piece = length < PI_CHUNK_SIZE ? length : PI_CHUNK_SIZE;
        pi_readWaiting(romAddress, to, piece);
        romAddress += piece;
        to += piece;
        length -= piece;
    }
}

void pi_waitAll() {
    u32 message;
    for (u32 i = 0; i < pi_outstanding; i++) port_os_queue_receive(&pi_completionQueue, &message, 1);
    pi_outstanding = 0;
}
