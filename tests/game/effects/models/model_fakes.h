#pragma once

#include <functional>

#include "port.h"


// Runs `body` as the game's main thread with a cartridge of vertex models,
// each a 40-byte header whose first entry names the display list, the
// vertices (byte b of vertex v is 16 v + b + 1 before conversion) and the
// list (its end first):
enum : u32 {
    MODELS_SHINE = 429,  // 2/9/429, the character shine's: 22 vertices, list of 2 words
    MODELS_RING = 430,   // 2/9/430, the ring shapes': 140 vertices, list of 2 words; vertex 0
                         // (-2088, 1500, -2924) and vertex 12 (-4264, 1490, -1264), their other fields 0
    MODELS_THREE = 431,  // 3 vertices, list of 4 words
    MODELS_NONE = 432,   // no vertices, list of 4 words
    MODELS_ONE = 433,    // 1 vertex, list of 2 words
    MODELS_MISSING = 434,
    // 2/9/165: a dynamic model of two lists (each only its end) and one joint.
    MODELS_DYNAMIC = 165,
    // Every other 2/9/n below 429 holds the smallest model file (one list,
    // only its end): the pieces' dynamic models.
    // 2/10/0..3: 3 vertices and 4 list words, the list at 20 (inside the
    // header), 80 (not whole vertices), 120 (past the asset), -64 (before it);
    // that directory is not converted (the converter refuses such lists itself).
    MODELS_REFUSED = 4,
};
void models_onCart(std::function<void()> body);
// The heap tag of a block.
u32 model_fakes_tag(const void* payload);
