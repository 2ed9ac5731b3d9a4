// The player's ROM: found, mapped, brought to big-endian order and checked.
#pragma once

#include "port.h"

// Returns the mapping of the checked ROM and sets *size to its size (64 MB);
// does not return when there is no usable ROM.
const u8* port_rom_find(const char* path, u32* size);

// The cartridge image that the game's cartridge reads use.
void port_cart_set_image(const u8* image, u32 size);
