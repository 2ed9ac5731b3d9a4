// The random draws of the sprite-effect tests come from the scripted source.
#include "support/effect_harness.h"

u32 port_traced_random_next() { return fx_random_nextInt(); }
u32 port_traced_random_bits() { return fx_random_nextInt(); }
float port_traced_random_float() { return fx_random_nextFloat(); }
