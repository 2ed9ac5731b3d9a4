// The game's memory as boot leaves it, for tests of game code: RAM mapped
// and a fresh heap; and a run of test code as the game's main thread with a
// builder cartridge as the ROM.
#pragma once

#include <functional>

#include "port.h"

// Maps game RAM (once) and makes the heap fresh, as the game's initial data
// and boot leave it.
void game_test_fresh_heap();

// Maps `image` (a CART_SIZE cartridge) as the ROM, makes the heap and the
// asset directory cache fresh, then runs `body` on the game's main thread
// once the cartridge DMA manager is up. Returns when `body` has returned.
void game_test_run_on_cart(const u8* image, std::function<void()> body);
