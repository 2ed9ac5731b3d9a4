// The game's cartridge DMA manager: the queues through which every loader
// reads ROM bytes, either waiting for the copy or queueing it and collecting
// the completions once a frame.
#pragma once

#include "port.h"
#include "port_cart.h"
#include "port_os.h"

enum : u32 {
    PI_COMMAND_COUNT = 200,       // the N64 cartridge manager's command queue
    PI_COMMAND_PRIORITY = 150,
    PI_COMPLETION_COUNT = 300,    // completion messages (and request records) of queued reads
    PI_IMMEDIATE_BELOW = 200,     // the main thread copies reads shorter than this at once
    PI_CHUNK_SIZE = 81920,        // the largest piece of a chunked read
    PI_MAIN_THREAD = 3,
};

// The manager's state (the game's).
extern MessageQueue pi_commandQueue;
extern MessageQueue pi_replyQueues[3];     // waiting reads of the threads with ids 3, 4 and 5
extern MessageQueue pi_completionQueue;
extern CartRequest pi_requests[PI_COMPLETION_COUNT];
extern u8 pi_requestCounter;               // the next request record (only the first 256 are used)
extern u8 pi_outstanding;                  // queued reads not collected yet

void pi_init();
// Reads length ROM bytes at romAddress into dest: waiting (wait not 0) on the
// calling thread's reply queue, or queued until pi_waitAll. The main thread's
// reads of fewer than 200 bytes are copied at once.
void pi_readRom(u32 romAddress, void* dest, u32 length, s32 wait);
// A waiting read in pieces of at most 81,920 bytes.
void pi_readRomChunked(u32 romAddress, void* dest, u32 length);
// Collects the completion of every queued read.
void pi_waitAll();
