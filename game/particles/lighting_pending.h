// Lighting services that the views call.
#pragma once

#include "port.h"

// A per-view light buffer of the given number of light sets.
void* lighting_allocLightBuffer(s32 sets);
