/*
 * Expands a packed 16-bit depth sample into an 18-bit value through a table.
 */
#include "game/core/depth_n64.h"

// exponent -> {shift, offset}
static const u32 depth_n64Table[8][2] = {{6, 0x00000}, {5, 0x20000}, {4, 0x30000}, {3, 0x38000},
                                         {2, 0x3C000}, {1, 0x3E000}, {0, 0x3F000}, {0, 0x3F800}};

u32 depth_decodeN64(u16 value) {
    // 0x2004 has exponent 1 and mantissa 1: 0x20000 + (1 << 5) = 0x20020.
    u32 exponent = value >> 13, mantissa = (value & 0x1FFFu) >> 2;
    return depth_n64Table[exponent][1] + (mantissa << depth_n64Table[exponent][0]);
}
