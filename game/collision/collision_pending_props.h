// The floor under a prop, for the props that float on it.
#pragma once

#include "port.h"

struct Prop;

float collision_propFloorHeight(Prop* prop);
