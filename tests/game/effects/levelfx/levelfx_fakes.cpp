// The recorders of this program: the random wrapper draws from the scripted
// source and the asset loader hands out the test's assets.
#include <cstdarg>
#include <cstring>
#include <map>
#include <vector>

#include "game/core/heap.h"
#include "levelfx_fakes.h"
#include "support/effect_harness.h"

LevelFxFakes lfx;

// Kept: the tests choose each random draw (the generator's own values cannot be picked).
u32 port_traced_random_next() { return fx_random_nextInt(); }
float port_traced_random_float() { return fx_random_nextFloat(); }

// Kept: these tests map no cartridge; only the effect asset path 2/9/n is served.
void* rom_loadAsset(u32* size, s32 count, ...) {
    va_list ap;
    va_start(ap, count);
    s32 path[3] = {-1, -1, -1};
    for (s32 i = 0; i < count && i < 3; i++) path[i] = va_arg(ap, s32);
    va_end(ap);
    fx_log("load %d/%d/%d", (int)path[0], (int)path[1], (int)path[2]);
    auto it = lfx.assets.find(path[2]);
    if (count != 3 || path[0] != 2 || path[1] != 9 || it == lfx.assets.end()) return nullptr;
    void* block = heap_alloc((u32)it->second.size(), HEAP_TAG_LEVEL, 0, 0, HEAP_MODE_NULL);
    if (block == nullptr) return nullptr;
    memcpy(block, it->second.data(), it->second.size());
    if (size != nullptr) *size = (u32)it->second.size();
    return block;
}
