// The wing flap of the flyer models: the listed wing vertices of a model are
// swung on an angle that rocks between two limits.
#pragma once

#include "port.h"

// With a = *angle in degrees: the first half of the `count` vertices that
// vertexList names (indexes into the 16-byte vertices at `vertices`) get
// x = -amplitude cos a, the second half x = +amplitude cos a, all of them
// y = amplitude sin a (16-bit, truncated). Then *angle advances by the frame
// ticks x *speed; reaching a limit clamps it there and reverses *speed.
// Without a vertex list no vertex moves and only the angle steps.
void swarm_flapWings(float* angle, u32 vertices, float* speed, const u8* vertexList, s32 count, float amplitude,
                     float upper, float lower);
