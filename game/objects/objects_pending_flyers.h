// Services of the flyer swarms that other effect files provide, not built yet.
#pragma once

#include "port.h"

// Flaps the listed wing vertices of a model by the angle and steps the angle
// between its limits.
void swarm_flapWings(float* angle, u32 vertices, float* speed, const u8* vertexList, s32 count, float amplitude,
                     float upper, float lower);
