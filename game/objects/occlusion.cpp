#include "game/objects/occlusion.h"

s32 occlusion_isHidden(Character* ch, s32 view) {
    if (level_highlightIndex[0] == 0) return 0;
    // How the test decides is described nowhere.
    return port_not_ported("occlusion_isHidden");
}
