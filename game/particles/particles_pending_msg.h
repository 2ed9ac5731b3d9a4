// Character-effect and light services that the message handlers call.
#pragma once

#include "game/particles/charfx.h"
#include "game/particles/charkind.h"
#include "port.h"

struct Character;

void lighting_setGroupState(s32 group, s32 on);
