// The square roots and absolute values that the game calls out of line.
#include "port_fpu.h"

float port_sqrtf(float x) { return __builtin_sqrtf(x); }
double port_sqrt(double x) { return __builtin_sqrt(x); }

float port_fabsf(float x) {
    u32 bits;
    __builtin_memcpy(&bits, &x, 4);
    bits &= 0x7FFFFFFFu;
    __builtin_memcpy(&x, &bits, 4);
    return x;
}

double port_fabs(double x) {
    u64 bits;
    __builtin_memcpy(&bits, &x, 8);
    bits &= 0x7FFFFFFFFFFFFFFFull;
    __builtin_memcpy(&x, &bits, 8);
    return x;
}
