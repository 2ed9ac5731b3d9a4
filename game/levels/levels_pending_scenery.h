// The scenery module's services that the scenery item placement calls.
#pragma once

#include "port.h"

struct SceneryItem;

// Sorts the scenery item records first..last (both included).
void scenery_sort(SceneryItem* first, SceneryItem* last);
