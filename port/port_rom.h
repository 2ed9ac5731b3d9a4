// The player's ROM: found, mapped, brought to big-endian order and checked.
#pragma once

#include <cstddef>

#include "port.h"
#include "port_cart.h"

enum PortRomOrder {
    PORT_ROM_Z64 = 0,      // big-endian
    PORT_ROM_V64 = 1,      // 16-bit byte-swapped
    PORT_ROM_N64 = 2,      // 32-bit byte-swapped
    PORT_ROM_UNKNOWN = 3,
};

enum : u32 {
    PORT_ROM_SIZE = 0x4000000,     // 64 MB
    PORT_ROM_HEADER_SIZE = 64,
    PORT_ROM_NAME_OFFSET = 0x20,   // the 10-byte image name
    PORT_ROM_DETAIL_MAX = 640,     // the message detail of a failed check
};

// Returns the mapping of the checked ROM and sets *size to its size (64 MB);
// does not return when there is no usable ROM.
const u8* port_rom_find(const char* path, u32* size);

// 1 when the file is a regular file of 64 MB whose first bytes name a known
// byte order, with the header read and brought into big-endian order; else 0
// (order PORT_ROM_UNKNOWN when the first bytes were not recognised).
int port_rom_probe(const char* path, u8 header[PORT_ROM_HEADER_SIZE], int* order);
// The whole file mapped privately in big-endian order and, unless
// PORT_ROM_NOCHECK is above 0, checked by its SHA-1; null on any failure.
const u8* port_rom_map_and_check(const char* path, int order);
// The byte-order fix-up over len rounded down to a multiple of 4.
void port_rom_fix_byte_order(u8* mem, u32 len, int order);
// The running program's folder ("/" for a program in the root), or null.
char* port_program_folder(char* buf, size_t size);
[[noreturn]] void port_rom_not_found(const char* message);

// For tests: the digest (40 lower-case hexadecimal digits) that the check
// expects in place of the one set at build time.
void port_rom_use_digest(const char* hex);
