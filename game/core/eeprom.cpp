/*
 * Finishes pending writes even when nothing is to be read, then fetches blocks in ascending order.
 */
#include "game/core/eeprom.h"

#include "game/frontend/eeprom_write.h"
#include "game/frontend/setup.h"
#include "port_eeprom.h"

s32 eeprom_readBlocks(MessageQueue* queue, u8 firstBlock, u8* buffer, s32 byteCount) {
    while (frontend_eepromWriteStep(1) != 0) {
    }
    if (byteCount <= 0) return 0;
    // Rounds up to whole blocks: 9 bytes give 8 / 8 + 1 = 2.
    s32 blocks = (byteCount - 1) / PORT_EEPROM_BLOCK_SIZE + 1;
    for (s32 i = 0; i < blocks; i++) {
        s32 error = port_os_eeprom_read(queue, (u8)(firstBlock + i), buffer + PORT_EEPROM_BLOCK_SIZE * i);
        if (error != 0) return error;
    }
    return 0;
}
