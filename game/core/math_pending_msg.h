// Spring steps that the game modes' messages use.
#pragma once

#include "port.h"

// Moves value and velocity towards a target over a time step.
float math_springStep(float* value, float* velocity, float target, float stiffness, float damping, float dt);
float math_springAngleDegrees(float* value, float* velocity, float target, float stiffness, float damping, float dt);
