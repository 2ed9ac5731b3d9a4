// The swarm flag of the on-demand effect models (set and cleared by the
// effect broadcasts).
#pragma once

#include "port.h"

extern u8 swarm_flag;
