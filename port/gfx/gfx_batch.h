// The projected vertex that the display-list interpreter batches and the
// software rasteriser's triangle setup consumes, three per triangle.
#pragma once

#include <cstddef>

#include "port.h"

// One projected vertex, 28 bytes.
struct BatchVertex {
    float s;     // texture coordinate in texture widths (0 when untextured)
    float t;     // the same in texture heights
    u8 r;        // colour after combiner evaluation and fog
    u8 g;
    u8 b;
    u8 a;
    float x;     // screen x in target pixels, pixel centres at +0.5
    float y;     // screen y in target pixels
    float z;     // depth in [0, 1]
    float q;     // 1/w, or 0 when 1/w is not greater than 0
};
static_assert(sizeof(BatchVertex) == 28);
static_assert(offsetof(BatchVertex, s) == 0);
static_assert(offsetof(BatchVertex, t) == 4);
static_assert(offsetof(BatchVertex, r) == 8);
static_assert(offsetof(BatchVertex, a) == 11);
static_assert(offsetof(BatchVertex, x) == 12);
static_assert(offsetof(BatchVertex, y) == 16);
static_assert(offsetof(BatchVertex, z) == 20);
static_assert(offsetof(BatchVertex, q) == 24);
