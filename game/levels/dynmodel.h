// Dynamic models: the loose models (held items, effect props, HUD models) in
// 484 numbered slots, loaded on first use and kept while their use count is
// above 0; an animated user gets an instance pairing an animation state with
// joint matrix buffers for the two frame parities.
#pragma once

#include <cstddef>

#include "game/characters/animation.h"
#include "port.h"

enum : s32 {
    DYNMODEL_SLOTS = 484,
    DYNMODEL_NONE = 484,
    DYNMODEL_USE_MAX = 255,  // a slot used this often stays for the level
    DYNMODEL_HEADER = 24,    // the model data follows the header words
};

struct DynModelInstance {
    AnimationState anim;        // 0
    float* rootMatrix[2];       // 992: per frame parity; null: not posed this frame
    float* jointMatrices[2];    // 1000: per frame parity, jointCount matrices
    JointRecord* partData;      // 1008
    u8 jointCount;              // 1012
    u8 animated;                // 1013: posed this frame
    u16 slot;                   // 1014
};
static_assert(sizeof(DynModelInstance) == 1016);
static_assert(offsetof(DynModelInstance, rootMatrix) == 992);
static_assert(offsetof(DynModelInstance, partData) == 1008);

extern u8 dynmodel_useCounts[DYNMODEL_SLOTS];
extern u16* dynmodel_textureLists[DYNMODEL_SLOTS];
extern u32* dynmodel_models[DYNMODEL_SLOTS];

// The slot's display list, loading the model on first use; null when it
// cannot be loaded (the count is then unchanged).
u32* dynmodel_load(s32 slot);
// The multi-part load; 0 with the outputs that are not null, 1 on failure.
s32 dynmodel_loadData(s32 slot, u32** displayLists, s32* partCount, void** modelData, u32* fifthWord,
                      JointRecord** partData, s32* jointCount);
void dynmodel_release(s32 slot);
// Bytes of the loaded model's data after its header; 0 when not loaded.
u32 dynmodel_dataSize(s32 slot);
// An animated instance of the slot's model, stored at *out; 0, or 1 (and null
// stored) when it cannot be had.
s32 dynmodel_create(s32 slot, u32** displayLists, s32* partCount, void** modelData, u32* fifthWord,
                    JointRecord** partData, s32* jointCount, DynModelInstance** out);
void dynmodel_setAnimation(DynModelInstance* m, s32 animation, const AnimationEntry* entry, s32 hold, float speed);
void dynmodel_animate(DynModelInstance* m);
void dynmodel_free(DynModelInstance* m);
void dynmodel_resetUseCounts();
