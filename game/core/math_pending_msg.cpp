// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/core/math_pending_msg.h"

#include "port_ram.h"

float math_springStep(float* value, float* velocity, float target, float stiffness, float damping, float dt) { return (float)port_not_ported("math_springStep"); }
float math_springAngleDegrees(float* value, float* velocity, float target, float stiffness, float damping, float dt) { return (float)port_not_ported("math_springAngleDegrees"); }
