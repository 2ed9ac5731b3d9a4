// Engine services that the level start calls.
#pragma once

#include "port.h"

// Projects a world point into view v (mode 0; other modes take x and y as
// they are) and sets the view's iris offset from it.
void view_projectToScreen(s32 mode, s32 v, const float* point);
