// The stand-ins of this program: the random wrappers draw from the scripted
// source, the floor is flat at y = 0 (or missing), the model files are
// synthetic.
#include "tasks_fakes.h"

#include <cstring>

#include "game/Effects/Ambient/ambient.h"
#include "game/core/heap.h"
#include "game/core/rom_assets.h"
#include "game/Effects/fxsprite.h"
#include "game/objects/partmodel.h"
#include "game/objects/quad.h"
#include "game/objects/spritespray.h"
#include "game/particles/pad.h"
#include "game/particles/particle.h"
#include "game/sound/sound_effects.h"
#include "port_heap_hooks.h"
#include "support/effect_harness.h"
#include "../../collision/collision_fixture.h"


// Kept: the tests choose each random draw (the generator's own values cannot be picked).
u32 port_traced_random_next() { return fx_random_nextInt(); }
float port_traced_random_float() { return fx_random_nextFloat(); }

void tasks_useGround(bool floor) {
    // Two triangles 16000 across round the origin at y = 0, facing up; or none.
    std::vector<SoupTri> soup;
    if (floor)
        soup = {{{{-8000, 0, -8000}, {-8000, 0, 8000}, {8000, 0, 8000}}},
                {{{-8000, 0, -8000}, {8000, 0, 8000}, {8000, 0, -8000}}}};
    collision_build_soup(soup);
}
// Kept: these tests map no cartridge. Every particle model is a synthetic
// block: an entry {list, size}, then a list holding only its end.
AssetDirEntry* rom_loadAssetTable(u32* size, s32, s32* countOut, s32, ...) {
    const u32 bytes = 16;
    u32* block = (u32*)port_heap_alloc(bytes, HEAP_TAG_LEVEL, 2, HEAP_MODE_NULL);
    memset(block, 0, bytes);
    block[0] = (u32)(uintptr_t)(block + 2);
    block[1] = bytes;
    block[2] = 0xDF000000;
    if (size != nullptr) *size = bytes;
    if (countOut != nullptr) *countOut = 1;
    return (AssetDirEntry*)block;
}
// Kept: the synthetic model is written in this machine's order already.
void port_convert_attachment_list(void*, u32, int, int) {}


