// The game's 4 MB of RAM at its N64 addresses, its uncached view and the
// hardware-register pages.
#pragma once

#include "port.h"

enum : u32 {
    PORT_RAM_BASE = 0x80000000u,
    PORT_RAM_UNCACHED = 0xA0000000u,
    PORT_RAM_SIZE = 0x400000u,
    PORT_REGS_BASE = 0xA4000000u,
    PORT_REGS_SIZE = 0x900000u,
    PORT_RODATA_START = 0x80400000u,
};

// Places for the game's variables inside its RAM. GAME_DATA variables lie in
// a hole of the first initialised range that the ROM's data leaves alone
// (0x8002ADEC-0x8002C920), GAME_DATA2 ones below the ROM's data in the second
// (0x80082B20-0x80084930; that section is the one the game resets from its
// saved copy), GAME_BSS and GAME_BSS2 in the two zero-filled ranges, which
// the game's boot clears. Data whose address the game relies on is reached
// through that address.
#define GAME_DATA __attribute__((section(".data.n64_1")))
#define GAME_BSS __attribute__((section(".bss.n64_1")))
#define GAME_DATA2 __attribute__((section(".data.n64_2")))
#define GAME_BSS2 __attribute__((section(".bss.n64_2")))

// Checks that the program was linked as the RAM mapping needs it.
void port_check_layout();
// Maps the RAM (carrying the game's initialised variables over), the
// uncached view and the register pages. Only the first call does anything.
void port_map_game_ram();
bool port_ram_is_mapped();

// Game addresses as host pointers: the same numbers on this port.
static inline u8* port_ram_ptr(u32 address) { return (u8*)(uintptr_t)address; }
