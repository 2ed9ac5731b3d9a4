// Front-end services that the save slots use: the queued EEPROM writer, the
// set-up values kept in the options record, and what follows a read of them.
#pragma once

#include "port.h"
#include "port_os.h"

enum : s32 {
    FRONTEND_SETUP_SAVED = 28,  // the 23 set-up values and the five bytes saved with them
};

// The set-up values (signed bytes) and the five saved bytes after them.
extern s8 frontend_setupValues[FRONTEND_SETUP_SAVED];
// Set once the options record has been read.
extern u8 frontend_optionsLoaded;

// Queues a write of `bytes` bytes from `source` to the EEPROM from block
// `firstBlock` on, sent one 8-byte block every 12 ms; waits first while an
// earlier write is pending. `source` is read as each block goes out.
void frontend_queueEepromWrite(MessageQueue* queue, s32 firstBlock, const void* source, s32 bytes);
// Writes the next block of a pending write (wait 1: waits for its timer);
// 1 while blocks remain, 0 when none is pending.
s32 frontend_eepromWriteStep(s32 wait);
// Puts every set-up value outside its range back to its default.
void frontend_clampSetup();
// Applies the sound option of the set-up values.
void frontend_applySoundOption();
