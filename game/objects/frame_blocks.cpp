// Per-frame display memory of the effect objects: each object keeps four block pointers (one per view or per use),
// each block two halves of the same size, one per frame parity, so that the display list of the frame in flight
// keeps its vertices and matrices while the next frame writes the other half.

#include "game/objects/frame_blocks.h"

#include "game/core/heap.h"
#include "game/flow/frame_state.h"
#include "port_heap_hooks.h"
#include "port_ram.h"

GAME_BSS2 u8 spritefx_gates[SPRITE_GATE_PLAYERS];

void* fxutil_getFrameBlock(void** slots, s32 index, s32 size, s32* created) {
    s32 fresh = 0;
    if (slots[index] == nullptr) {
        slots[index] = port_heap_alloc((u32)(2 * size), FRAME_BLOCK_HEAP_TAG, 2, 1);
        if (slots[index] == nullptr) return nullptr;
        fresh = 1;
    }
    if (created != nullptr) *created = fresh;
    u8* block = (u8*)slots[index];
    return (game_frameParity & 1) ? block : block + size;
}

void fxutil_releaseFrameBlocks(void** slots) {
    for (s32 i = 0; i < FRAME_BLOCK_SLOTS; i++)
        if (slots[i] != nullptr) heap_setTag(slots[i], FRAME_BLOCK_RELEASE_TAG);
}

void spritefx_resetGates() {
    for (s32 i = 0; i < SPRITE_GATE_PLAYERS; i++) spritefx_gates[i] = SPRITE_GATE_OFF;
}
