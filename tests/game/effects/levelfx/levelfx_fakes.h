// The cartridge of this program's effect-asset tests.
#pragma once

#include <functional>

#include "port.h"

// The records of the effect assets on the cartridge: 16-byte records whose
// record i has joint byte i + 3, 0xAA in its first reserved byte and the
// point (1.5 i, -2, 100) as big-endian floats.
enum : u32 {
    LEVELFX_CART_RECORDS_439 = 3,  // asset 2/9/439 (effect asset slot 6)
    LEVELFX_CART_BYTES_433 = 20,   // asset 2/9/433 (slot 19): not whole records
};
// Runs `body` as the game's main thread with a cartridge whose effect-asset
// folder 2/9 holds the two assets above (every other asset there missing).
void levelfx_onCart(std::function<void()> body);
