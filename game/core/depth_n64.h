// The N64 depth format as the renderer writes it into a depth image: a
// big-endian 16-bit word, a 3-bit exponent over an 11-bit mantissa (the low
// two bits are the coverage delta, never read). Every reader of a depth image
// decodes through here.
#pragma once

#include "port.h"

// The 18-bit depth of a sample (its value as read, already in host order):
// (mantissa << shift[e]) + offset[e]. Divided by 8 it is on the scale of
// view_projectPointDepth's depth.
u32 depth_decodeN64(u16 value);
