// Finding a level prop by its id.
#pragma once

#include "game/core/prop.h"
#include "port.h"

// The level's prop with that 8-bit id, or null (always null for id 0).
Prop* prop_findById(s32 id);
