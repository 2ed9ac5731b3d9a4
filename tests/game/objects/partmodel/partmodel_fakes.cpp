// The recorders of this program: the random wrappers draw from the scripted
// source, the model loader hands out a synthetic particle model (counting its
// loads); the ground searches are the real ones, on a level collision map of a floor at y = 0.
#include "partmodel_fakes.h"

#include <cstdarg>
#include <cstring>

#include "game/core/heap.h"
#include "game/core/rom_assets.h"
#include "port_heap_hooks.h"
#include "support/effect_harness.h"
#include "../../collision/collision_fixture.h"

PartModelFakes pmfakes;

// Kept: the tests choose each random draw (the generator's own values cannot be picked).
u32 port_traced_random_next() { return fx_random_nextInt(); }
float port_traced_random_float() { return fx_random_nextFloat(); }

// Kept: these tests map no cartridge. The synthetic model: an entry {list, size}, then the list (a pipe sync and
// the end), or with pmfakes.unended a list that runs to the block's end.
AssetDirEntry* rom_loadAssetTable(u32* size, s32, s32* countOut, s32 count, ...) {
    va_list ap;
    va_start(ap, count);
    s32 path[4] = {0, 0, 0, 0};
    for (s32 i = 0; i < count && i < 4; i++) path[i] = va_arg(ap, s32);
    va_end(ap);
    fx_log("load %d/%d/%d", (int)path[0], (int)path[1], (int)path[2]);
    pmfakes.loads++;
    if (pmfakes.missing) return nullptr;
    const u32 bytes = 32;
    u32* block = (u32*)port_heap_alloc(bytes, HEAP_TAG_LEVEL, 2, HEAP_MODE_NULL);
    memset(block, 0, bytes);
    block[0] = (u32)(uintptr_t)(block + 2);
    block[1] = bytes;
    block[2] = 0xE7000000;
    block[4] = pmfakes.unended ? 0xE7000000 : 0xDF000000;
    block[6] = 0xE7000000;
    if (size != nullptr) *size = bytes;
    if (countOut != nullptr) *countOut = 1;
    return (AssetDirEntry*)block;
}
// Kept: the synthetic model is written in this machine's order already.
void port_convert_attachment_list(void*, u32, int, int) {}

void partmodel_useFloor() {
    // Two triangles 16000 across round the origin at y = 0, facing up.
    collision_build_soup({{{{-8000, 0, -8000}, {-8000, 0, 8000}, {8000, 0, 8000}}},
                          {{{-8000, 0, -8000}, {8000, 0, 8000}, {8000, 0, -8000}}}});
}
