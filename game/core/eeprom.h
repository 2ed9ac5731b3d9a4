// The game's reader of EEPROM blocks, for its save code.
#pragma once

#include "port.h"
#include "port_os.h"

// Lets every block of a pending queued write go out first, so that a read
// never overtakes a write; then reads (byteCount - 1) / 8 + 1 blocks of 8
// bytes from firstBlock on (the block number wrapping at 256) into buffer.
// Returns 0, or the first error of a block read at once. A byte count of 0 or
// less reads nothing.
s32 eeprom_readBlocks(MessageQueue* queue, u8 firstBlock, u8* buffer, s32 byteCount);
