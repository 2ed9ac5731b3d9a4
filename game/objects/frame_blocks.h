// Per-frame display memory of the effect objects: each object keeps four
// block pointers (one per view or per use), each block two halves of the
// same size, one per frame parity, so that the display list of the frame in
// flight keeps its vertices and matrices while the next frame writes the
// other half.
#pragma once

#include "port.h"

enum : s32 {
    FRAME_BLOCK_SLOTS = 4,
    FRAME_BLOCK_HEAP_TAG = 1,       // the block dies with the level at the latest
    FRAME_BLOCK_RELEASE_TAG = 3,    // the deferred release: freed two frames later
    SPRITE_GATE_PLAYERS = 4,
    SPRITE_GATE_OFF = 255,
};

// This frame's half of the block in slots[index] (allocated as 2 x size
// bytes on first use): the second half while the frame parity is 0, the
// first while it is 1. Null when the heap refuses (the caller skips its
// drawing this frame and tries again next time). created, when given, is 1
// when the block was just allocated, else 0.
void* fxutil_getFrameBlock(void** slots, s32 index, s32 size, s32* created);
// Hands every allocated block of the four slots to the heap's deferred
// release; the slots keep their pointers.
void fxutil_releaseFrameBlocks(void** slots);

// The sprite emitters' per-player gate counters (255 = off).
extern u8 spritefx_gates[SPRITE_GATE_PLAYERS];
// Both entries of the object system's level-load hook table: turns the four
// gate counters off.
void spritefx_resetGates();
