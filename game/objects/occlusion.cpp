// The occlusion test of the characters that use it (flagsB bit 23).

#include "game/objects/occlusion.h"

s32 occlusion_isHidden(Character* ch, s32 view) {
    if (level_highlightIndex[0] == 0) return 0;
    // How the test decides is described nowhere: no character is hidden.
    (void)ch, (void)view;
    return port_left_out("occlusion_isHidden");
}
