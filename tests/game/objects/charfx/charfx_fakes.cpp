// The stand-ins of this program: the random wrappers draw from the scripted
// source, the world ray meets what the test sets, and model files are
// synthetic.
#include "charfx_fakes.h"

#include <cstring>

#include "game/characters/character.h"
#include "game/core/heap.h"
#include "game/core/rom_assets.h"
#include "game/objects/burst_family.h"
#include "game/objects/partmodel.h"
#include "game/objects/quad.h"
#include "game/sound/sound_effects.h"
#include "port_heap_hooks.h"
#include "support/effect_harness.h"

CharFxFakes cfakes;

// Kept: the tests choose each random draw (the generator's own values cannot be picked).
u32 port_traced_random_next() { return fx_random_nextInt(); }
float port_traced_random_float() { return fx_random_nextFloat(); }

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

// Kept: these tests load no level collision map; the ray meets prop 3 when the test says so.
s32 port_traced_cast_ray(float, float, float, float, float, float, CollisionTri*, s16* vertices, float*, float*,
                         float*, float* distance, s32* prop, u32* surface, float) {
    if (!cfakes.rayHits) return 0;
    if (vertices != nullptr)
        for (s32 i = 0; i < 9; i++) vertices[i] = (s16)cfakes.triangle[i];
    if (distance != nullptr) *distance = 100.0f;
    if (prop != nullptr) *prop = 3;
    if (surface != nullptr) *surface = 0;
    return 1;
}
