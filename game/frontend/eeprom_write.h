// The queued EEPROM writer: a write request goes out one 8-byte block per
// expiry of a one-shot 12 ms game timer, so that saving never holds up a
// frame. The controller step advances it once a frame; whoever needs the data
// on the EEPROM at once drains it.
#pragma once

#include "port.h"
#include "port_os.h"

enum : s32 {
    FRONTEND_EEPROM_BLOCK = 8,        // bytes a block
    FRONTEND_EEPROM_DELAY_US = 12000, // timer delay between two blocks
    FRONTEND_OS_CLOCK_RATE = 62500000,  // the OS clock-rate word the delay is computed from
};

// The one write request (queue null: none pending).
struct EepromWriteRequest {
    MessageQueue* queue;  // the serial-interface queue the write uses
    u8 block;             // the block the next write goes to
    const u8* source;     // the next bytes to write
    s32 bytesLeft;        // finished at 0 or less
};

extern EepromWriteRequest frontend_eepromRequest;
extern TimerRecord frontend_eepromTimer;
extern MessageQueue frontend_eepromTimerQueue;

// Queues a write of `bytes` bytes from `source` to the EEPROM from block
// `firstBlock` on; first finishes a pending request, waiting for each of its
// blocks. `source` is read as each block goes out.
void frontend_queueEepromWrite(MessageQueue* queue, s32 firstBlock, const void* source, s32 bytes);
// Writes the next block of the pending request once its timer has expired
// (wait 1: waits for the timer; 0: only when it has already expired). 1 when
// a block was written, 0 when none was (nothing pending, timer not expired,
// request finished or failed).
s32 frontend_eepromWriteStep(s32 wait);
