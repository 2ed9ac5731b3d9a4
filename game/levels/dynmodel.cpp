// Dynamic models: slots with use counts, their loads and releases, and the
// animated instances posed like characters.
#include "game/levels/dynmodel.h"

#include <cstring>

#include "gfx/gfx_dl.h"
#include "game/characters/animation.h"
#include "game/characters/character_draw.h"
#include "game/characters/character_kinds.h"
#include "game/characters/character_prepare.h"
#include "game/characters/character_face.h"
#include "game/characters/character_death.h"
#include "game/characters/character_chain.h"
#include "game/characters/character_head.h"
#include "game/characters/shadow.h"
#include "game/characters/character_reflections.h"
#include "game/characters/character_status.h"
#include "game/characters/character_extras.h"
#include "game/core/heap.h"
#include "game/core/math_vec.h"
#include "game/core/objsprite.h"
#include "game/core/rom_assets.h"
#include "game/core/texture.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "port_convert.h"
#include "port_heap_hooks.h"
#include "port_ram.h"
#include "port/port_calltrace.h"

// Shares loaded models between users by numbered slot. The first dynmodel_load or
// dynmodel_loadData of a slot reads the asset and fixes up its display lists in place; later calls
// just raise the use count, and the last dynmodel_release retires the memory. dynmodel_create adds
// an instance with its own animation state and a joint matrix buffer per frame parity. The root
// matrix of the current parity has to be set before dynmodel_animate, which poses the joints from
// it and then advances the animation.
enum : s32 {
    DYNMODEL_TAG = HEAP_TAG_LEVEL,  // instances and buffers outlive the frame
    DYNMODEL_TAG_RETIRED = 4,       // freed a few frames later, once no drawn frame reads it
    DYNMODEL_SCRATCH = 800,
    DYNMODEL_MODEL_PATH = 9,
};

GAME_BSS2 u8 dynmodel_useCounts[DYNMODEL_SLOTS];
GAME_BSS2 u16* dynmodel_textureLists[DYNMODEL_SLOTS];
GAME_BSS2 u32* dynmodel_models[DYNMODEL_SLOTS];
// Keeps its value after a release, so it counts only while dynmodel_models[slot] is set.
static u32 dynmodel_sizes[DYNMODEL_SLOTS];

// The unsigned compare also rejects negative slots.
static bool dynmodel_validSlot(s32 slot) { return (u32)slot < (u32)DYNMODEL_SLOTS; }

// Sticks at 255: wrapping to 0 would make the next load replace a model still in use.
static void dynmodel_use(s32 slot) {
    if (dynmodel_useCounts[slot] < DYNMODEL_USE_MAX) dynmodel_useCounts[slot]++;
}

// Loads and converts the slot's asset; null when it is missing.
static AssetDirEntry* dynmodel_loadAsset(s32 slot, s32 withTable) {
    u32 size = 0;
    s32 count = 0;
    AssetDirEntry* file = rom_loadAssetTable(&size, 0, &count, 3, 2, DYNMODEL_MODEL_PATH, slot);
    if (file == nullptr) return nullptr;
    port_convert_attachment_list(file, size, count, withTable);
    dynmodel_sizes[slot] = size;
    return file;
}

// For assets whose first word is a single display list. The fix-up runs only at count 0, so users
// sharing a slot need the same loader: dynmodel_loadData reads that word as a table of lists.
u32* dynmodel_load(s32 slot) {
    if (!dynmodel_validSlot(slot)) return nullptr;
    if (dynmodel_useCounts[slot] == 0) {
        AssetDirEntry* file = dynmodel_loadAsset(slot, 0);
        if (file == nullptr) return nullptr;
        dynmodel_models[slot] = (u32*)file;
        DisplayListCommand* list = (DisplayListCommand*)(uintptr_t)file[0].offset;
        if (list != nullptr) {
            texture_resolveDisplayList(list, 0, 1, 0, &dynmodel_textureLists[slot]);
            dl_relocate(list, (u32)(uintptr_t)file);
        }
    }
    dynmodel_use(slot);
    return (u32*)(uintptr_t)dynmodel_models[slot][0];
}

s32 dynmodel_loadData(s32 slot, u32** displayLists, s32* partCount, void** modelData, u32* fifthWord,
                      JointRecord** partData, s32* jointCount) {
    if (!dynmodel_validSlot(slot)) return 1;
    if (dynmodel_useCounts[slot] == 0) {
        AssetDirEntry* file = dynmodel_loadAsset(slot, 1);
        if (file == nullptr) return 1;
        dynmodel_models[slot] = (u32*)file;
        u32* table = (u32*)(uintptr_t)file[0].offset;
        u32 parts = (file[0].sizeFlags >> 2) & 0xFF;
        const u32 base = (u32)(uintptr_t)file, size = dynmodel_sizes[slot];
        for (u32 p = 0; table != nullptr && p < parts; p++) {
            // An offset outside the asset names no list.
            if (table[p] == 0 || table[p] >= size) {
                table[p] = 0;
                continue;
            }
            // Turns the offset into an address in place. Doing it again would add the base twice,
            // hence the first-use branch.
            table[p] += base;
            DisplayListCommand* list = (DisplayListCommand*)(uintptr_t)table[p];
            texture_resolveDisplayList(list, 0, 1, 0, nullptr);
            dl_relocate(list, base);
        }
    }
    dynmodel_use(slot);
    const u32* w = dynmodel_models[slot];
    if (displayLists != nullptr) *displayLists = (u32*)(uintptr_t)w[0];
    // The part count sits in bits 2 to 9: a word of 0x2C gives 11.
    if (partCount != nullptr) *partCount = (s32)(w[1] >> 2 & 0xFF);
    if (modelData != nullptr) *modelData = (u8*)w + DYNMODEL_HEADER;
    if (fifthWord != nullptr) *fifthWord = w[4];
    if (partData != nullptr) *partData = (JointRecord*)(uintptr_t)w[2];
    if (jointCount != nullptr) *jointCount = (s32)(w[3] >> 4);
    return 0;
}

u32 dynmodel_dataSize(s32 slot) {
    if (!dynmodel_validSlot(slot) || dynmodel_models[slot] == nullptr) return 0;
    // An asset no longer than its header gives 0 instead of wrapping the unsigned difference.
    return dynmodel_sizes[slot] > (u32)DYNMODEL_HEADER ? dynmodel_sizes[slot] - DYNMODEL_HEADER : 0;
}

void dynmodel_release(s32 slot) {
    if (!dynmodel_validSlot(slot) || dynmodel_useCounts[slot] == 0) return;
    // A saturated count no longer counts its users: the slot stays for the level.
    if (dynmodel_useCounts[slot] == DYNMODEL_USE_MAX) return;
    if (--dynmodel_useCounts[slot] != 0) return;
    texture_releaseList(dynmodel_textureLists[slot]);
    dynmodel_textureLists[slot] = nullptr;
    // Retagged, not freed, while the slot is detached at once, so a new load gets its own copy.
    if (dynmodel_models[slot] != nullptr) heap_setTag(dynmodel_models[slot], DYNMODEL_TAG_RETIRED);
    dynmodel_models[slot] = nullptr;
}

// A failure gives back what was taken and stores null at *out, but the other outputs may already
// have been written.
s32 dynmodel_create(s32 slot, u32** displayLists, s32* partCount, void** modelData, u32* fifthWord,
                    JointRecord** partData, s32* jointCount, DynModelInstance** out) {
    DynModelInstance* m =
        (DynModelInstance*)port_heap_alloc(sizeof(DynModelInstance), DYNMODEL_TAG, 2, HEAP_MODE_NULL);
    *out = m;
    if (m == nullptr) return 1;
    // Clears only the first 64 of 1016 bytes. The fields after the animation state are set one by
    // one below, so a new field needs its own line.
    memset(m, 0, 64);
    JointRecord* joints = nullptr;
    s32 count = 0;
    if (dynmodel_loadData(slot, displayLists, partCount, modelData, fifthWord, &joints, &count) != 0) {
        heap_free(m);
        *out = nullptr;
        return 1;
    }
    if (partData != nullptr) *partData = joints;
    if (jointCount != nullptr) *jointCount = count;
    m->partData = joints;
    m->jointCount = (u8)count;
    m->slot = (u16)slot;
    m->animated = 0;
    m->rootMatrix[0] = m->rootMatrix[1] = nullptr;
    // One matrix of 64 bytes per joint: 21 joints take 1344 bytes in each buffer.
    u32 bytes = (u32)count * 64;
    m->jointMatrices[0] = (float*)port_heap_alloc(bytes, DYNMODEL_TAG, 2, HEAP_MODE_NULL);
    m->jointMatrices[1] =
        m->jointMatrices[0] != nullptr ? (float*)port_heap_alloc(bytes, DYNMODEL_TAG, 2, HEAP_MODE_NULL) : nullptr;
    // The second buffer is tried only when the first was had, so this test covers both.
    if (m->jointMatrices[1] == nullptr) {
        if (m->jointMatrices[0] != nullptr) heap_free(m->jointMatrices[0]);
        heap_free(m);
        dynmodel_release(slot);
        *out = nullptr;
        return 1;
    }
    // Starts animation 1 at speed 1, so the instance has a state to pose before
    // dynmodel_setAnimation is called.
    character_startAnimationEntry(nullptr, nullptr, &m->anim, 1.0f, 0.0f, 0.0f, 0.0f, 1, 1, slot, 0);
    return 0;
}

void dynmodel_setAnimation(DynModelInstance* m, s32 animation, const AnimationEntry* entry, s32 hold, float speed) {
    character_startAnimationEntry(nullptr, entry, &m->anim, speed, 0.0f, 0.0f, 0.0f, 1, animation, m->slot, hold);
}

void dynmodel_animate(DynModelInstance* m) {
    const s32 parity = game_frameParity & 1;
    // Without a root matrix nothing is posed, but time still runs, so the animation does not fall
    // behind.
    if (m->rootMatrix[parity] == nullptr) {
        anim_advanceState(&m->anim, nullptr, 0, game_frameTime);
        return;
    }
    PoseAdjustment* scratch = (PoseAdjustment*)port_heap_alloc(DYNMODEL_SCRATCH, HEAP_TAG_NEXT_FRAME, 2, HEAP_MODE_NULL);
    // Here the whole update is skipped: the old matrices stay and the animation does not advance.
    if (scratch == nullptr) return;
    scratch[0] = {POSE_ADJUST_END, 0};
    character_buildPose(&m->anim, scratch);
    // A copy, because the call gets its address and may move it; the buffer's start is needed
    // again below.
    float* cursor = m->jointMatrices[parity];
    port_traced_move_along_surface(&cursor, m->rootMatrix[parity], &m->anim, m->partData, m->jointCount, scratch, nullptr,
                           0);
    // From here the buffer holds fixed-point matrices despite its float type, so it must not be
    // converted twice.
    mtx_arrayToFixedInPlace(m->jointMatrices[parity], m->jointCount);
    m->animated = 1;
    anim_advanceState(&m->anim, nullptr, 0, game_frameTime);
    heap_free(scratch);
}

// Does not give back the slot use that dynmodel_create took; that needs a dynmodel_release, with
// the slot read before this call.
void dynmodel_free(DynModelInstance* m) {
    if (m == nullptr) return;
    for (float* buffer : m->jointMatrices)
        if (buffer != nullptr) heap_setTag(buffer, DYNMODEL_TAG_RETIRED);
    heap_free(m);
}

// The model pointers stay, but a count of 0 makes the next load read the asset again and replace
// them.
void dynmodel_resetUseCounts() { memset(dynmodel_useCounts, 0, sizeof dynmodel_useCounts); }
