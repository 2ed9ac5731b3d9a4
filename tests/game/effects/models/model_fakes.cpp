// Stand-ins of the loaders and model services the model effects call: a
// model asset handed out by the test and a dynamic model instance without a
// model behind it (both come from a mapped cartridge in the game).
#include "model_fakes.h"

#include <cstring>

#include "game/core/heap.h"
#include "game/core/rom_assets.h"
#include "game/core/texture.h"
#include "game/levels/dynmodel.h"
#include "port_heap_hooks.h"

ModelFakes model_fakes;

// Kept: these tests map no cartridge; the model asset is the test's.
AssetDirEntry* rom_loadAssetTable(u32* size, s32, s32* countOut, s32, ...) {
    model_fakes.assetLoads++;
    if (size != nullptr) *size = model_fakes.assetSize;
    if (countOut != nullptr) *countOut = 5;
    return (AssetDirEntry*)model_fakes.asset;
}

// Kept: the synthetic model is written in this machine's order already.
void port_convert_attachment_list(void*, u32, int, int) {}

// Kept: a dynamic model's data loads from a mapped cartridge; the instance
// below has none behind it, so its animation, release and free are the test's too.
s32 dynmodel_create(s32 slot, u32** displayLists, s32* partCount, void** modelData, u32* fifthWord, JointRecord**,
                    s32*, DynModelInstance** out) {
    static DynModelInstance instance;
    memset(&instance, 0, sizeof instance);
    instance.jointMatrices[0] = (float*)model_fakes.joints[0];
    instance.jointMatrices[1] = (float*)model_fakes.joints[1];
    instance.slot = (u16)slot;
    *out = &instance;
    if (displayLists != nullptr) *displayLists = model_fakes.lists;
    if (partCount != nullptr) *partCount = 2;
    if (modelData != nullptr) *modelData = model_fakes.segment;
    if (fifthWord != nullptr) *fifthWord = 0;
    return 0;
}
void dynmodel_setAnimation(DynModelInstance*, s32, const AnimationEntry*, s32, float) {}
void dynmodel_animate(DynModelInstance*) { model_fakes.animated++; }
void dynmodel_release(s32) { model_fakes.released++; }
void dynmodel_free(DynModelInstance*) { model_fakes.freed++; }


u8* model_fakes_asset(u32 vertices, s32 listOffset, u32 listWords) {
    u32 size = 40 + vertices * 16 + listWords * 4;
    u8* a = (u8*)port_heap_alloc(size, HEAP_TAG_LEVEL, 2, HEAP_MODE_NULL);
    memset(a, 0, size);
    u32 list = (u32)(uintptr_t)a + (u32)listOffset;
    memcpy(a, &list, 4);
    for (u32 v = 0; v < vertices; v++)
        for (u32 b = 0; b < 16; b++) a[40 + 16 * v + b] = (u8)(v * 16 + b + 1);
    model_fakes.asset = a;
    model_fakes.assetSize = size;
    return a;
}

u32 model_fakes_tag(const void* payload) { return heap_blockTag((u32)(uintptr_t)payload - HEAP_HEADER_SIZE); }
