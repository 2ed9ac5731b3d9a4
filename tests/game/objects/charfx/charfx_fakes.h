#pragma once

#include <functional>

#include "port.h"

struct CharFxFakes {
    bool rayHits = false;
    s32 triangle[9] = {0, 0, 0, 100, 0, 0, 0, 0, 100};
};
extern CharFxFakes cfakes;
// Runs `body` as the game's main thread with a cartridge that holds every
// particle model (each the smallest model file).
void charfx_onCart(std::function<void()> body);
