// The recorders of this program: the random wrappers draw from the scripted
// source; the effect-model files are small synthetic blocks whose four
// entries point into them; the ground is flat.
#include "overlays_fakes.h"

#include <cstdarg>
#include <cstring>

#include "game/collision/collision_floor.h"
#include "game/collision/collision_world.h"
#include "game/core/heap.h"
#include "game/core/rom_assets.h"
#include "game/frontend/sprite.h"
#include "support/effect_harness.h"

OverlayFakes ofakes;

// Kept: the tests choose each random draw (the generator's own values cannot be picked).
u32 port_traced_random_next() { return fx_random_nextInt(); }
float port_traced_random_float() { return fx_random_nextFloat(); }

// Kept: these tests map no cartridge; the effect models are synthetic blocks.
AssetDirEntry* rom_loadAssetTable(u32* size, s32, s32* countOut, s32 count, ...) {
    va_list ap;
    va_start(ap, count);
    s32 path[3] = {0, 0, 0};
    for (s32 i = 0; i < count && i < 3; i++) path[i] = va_arg(ap, s32);
    va_end(ap);
    auto it = ofakes.modelSizes.find(path[2]);
    if (it == ofakes.modelSizes.end()) return nullptr;
    const u32 bytes = it->second;
    u32* block = (u32*)heap_alloc(bytes, 1, 2, 0, 1);
    if (block == nullptr) return nullptr;
    memset(block, 0, bytes);
    const u32 base = (u32)(uintptr_t)block;
    // Entries: vertices at 32, the second variant at 48, the set-up list at
    // 32 from the end and the draw list at 16 from the end.
    block[0] = base + 32, block[1] = 16;
    block[2] = base + 48, block[3] = bytes > 96 ? bytes - 80 : 0;
    block[4] = base + bytes - 32, block[5] = 16;
    block[6] = base + bytes - 16, block[7] = 16 | 0x80000000u;
    if (size != nullptr) *size = bytes;
    if (countOut != nullptr) *countOut = 4;
    ofakes.loaded.push_back(block);
    return (AssetDirEntry*)block;
}

// Kept: the synthetic models are written in this machine's order already.
void port_convert_effect_model(void*, u32, int) {}



// Kept: no level collision map is loaded; the ground is flat at ofakes.ground.
s32 collision_groundHeightAt(s32, s32, s32, CollisionTri* out) {
    if (out != nullptr) *out = CollisionTri{};
    return ofakes.ground;
}


// Kept: no level collision map is loaded; the floor is at ofakes.ground.
s32 collision_findFloorFullRange(CollisionTri*, s16*, float* heightOut, float*, u32*, s32*, s32, Character*, float,
                                 float, float, float) {
    if (heightOut != nullptr) *heightOut = (float)ofakes.ground;
    return 1;
}
