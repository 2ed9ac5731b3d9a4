// The bit patterns of floats and doubles, for tests that check results bit
// for bit.
#pragma once

#include <cstring>

#include "port.h"

inline u32 bits_of(float f) {
    u32 b;
    memcpy(&b, &f, 4);
    return b;
}
inline float float_of(u32 b) {
    float f;
    memcpy(&f, &b, 4);
    return f;
}
inline u64 bits_of(double d) {
    u64 b;
    memcpy(&b, &d, 8);
    return b;
}
inline double double_of(u64 b) {
    double d;
    memcpy(&d, &b, 8);
    return d;
}
