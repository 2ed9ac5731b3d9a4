#pragma once

#include <functional>

#include "port.h"

// The flat ground's height.
struct OverlayFakes {
    s32 ground = 0;
};
extern OverlayFakes ofakes;
// Runs `body` as the game's main thread with a cartridge that holds the
// flyers' models (assets 2/9/173 + slot), each 512 bytes; with `smallWings`
// slot 7's is 160 bytes (too small for its wing vertices) and slot 6's missing.
void overlays_onCart(bool smallWings, std::function<void()> body);
