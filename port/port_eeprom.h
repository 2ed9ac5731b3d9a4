// The cartridge EEPROM: a 2 KB image in port memory, loaded from the save
// file named by PORT_SAVE at start and written back whole, through a
// temporary file, once the game has stopped writing blocks for 60 retraces.
//
// Declared with the devices in port_devices.h and built here:
//   port_save_load      the save file into the image, before the boot;
//   port_save_flush     the image into the save file when it has changes
//                       (called by the retrace handler when due, and at the
//                       end of the run);
//   port_eeprom_dirty   whether the image has changes, and the retrace count
//                       of the last block write.
#pragma once

#include "port_devices.h"
#include "port_os.h"

enum { PORT_EEPROM_BLOCKS = 256, PORT_EEPROM_BLOCK_SIZE = 8 };

// The 16-kbit EEPROM of the cartridge: 256 blocks of 8 bytes, the save
// file's whole contents.
struct EepromImage {
    u8 bytes[PORT_EEPROM_BLOCKS * PORT_EEPROM_BLOCK_SIZE];
};
static_assert(sizeof(EepromImage) == 2048);

// Calls of the game. The queue is not used: the answer is immediate.
// The probe writes the 16-bit type 0xC000 (16 kbit) and a 16-bit 0 into the
// status and returns 0. Read and write copy one 8-byte block and return 0;
// a block outside the image is refused with -1 and nothing is copied.
s32 port_os_eeprom_probe(MessageQueue* queue, u16* status);
s32 port_os_eeprom_read(MessageQueue* queue, s32 block, u8* buffer);
s32 port_os_eeprom_write(MessageQueue* queue, s32 block, const u8* buffer);

// The processor time when the save was loaded, the start of the run for the
// end-of-run statistics.
double port_save_cpu_start();
