// The camera-sorted scenery's per-frame step, not built yet.
#pragma once

void scenery_update();
