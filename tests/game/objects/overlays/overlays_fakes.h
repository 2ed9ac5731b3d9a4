#pragma once

#include <map>
#include <vector>

#include "port.h"

// The effect-model files the slot loader reads: asset number -> block size
// (absent: the asset is missing), and every block loaded.
struct OverlayFakes {
    std::map<s32, u32> modelSizes;
    std::vector<void*> loaded;
    s32 ground = 0;
};
extern OverlayFakes ofakes;
