// The lamps' start effects: a preset group of light effects at a prop, and a
// light effect by number.
#pragma once

#include "port.h"

struct Prop;

void lightpreset_start(Prop* prop, s32 intensity, s32 list);
void lightfx_start(s32 effect, s32 intensity);
