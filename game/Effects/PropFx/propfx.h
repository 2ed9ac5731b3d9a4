// Effects at a prop: started by its model number, stopped by its type byte
// (cutscene events), and the prop's effect reset (a prop message).
#pragma once

#include "port.h"

struct Prop;

void propfx_startByModel(Prop* prop, s32 owner, s32 flag);
void propfx_stopByType(Prop* prop, s32 owner, s32 flag);
void propfx_reset(Prop* prop);
