// Shared state of this program's recorders.
#pragma once

#include <map>
#include <vector>

#include "port.h"

struct LevelFxFakes {
    std::map<s32, std::vector<u8>> assets;   // ROM number -> bytes of asset 2/9/n
};
extern LevelFxFakes lfx;
