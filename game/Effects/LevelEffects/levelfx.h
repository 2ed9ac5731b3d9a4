// The level's own effects: once a frame the texture scrolls, the animated
// texture coordinates, the level's effect hook (descriptor byte 11), the
// scenery and colour slots (single player) and the glyph clock; at two fixed
// points of each view's display list the level's draw hooks (descriptor
// bytes 12 and 13). Also the small level hooks and counters of this file.
#pragma once

#include "gfx/gfx_dl.h"
#include "port.h"

enum : s32 {
    LEVEL_EFFECT_HOOKS = 27,
    LEVEL_DRAW_HOOKS = 1,            // every row empty: no level draws through them
    LEVEL_TILE_ORIGINS = 4,
};

typedef void (*LevelEffectHookFn)(s32 arg);
typedef DisplayListCommand* (*LevelDrawHookFn)(DisplayListCommand* gfx, s32 view);

extern const LevelEffectHookFn LevelEffectHookTable[LEVEL_EFFECT_HOOKS];
extern const LevelDrawHookFn LevelDrawHookTableA[LEVEL_DRAW_HOOKS];
extern const LevelDrawHookFn LevelDrawHookTableB[LEVEL_DRAW_HOOKS];

// A shared animation frame and its tick counter (cleared at level start).
extern u8 animFrameIndex;
extern u8 animFrameTicks;

void levelfx_update(s32 map, s32 arg);
DisplayListCommand* levelfx_drawHookA(DisplayListCommand* gfx, u32 map, s32 view);
DisplayListCommand* levelfx_drawHookB(DisplayListCommand* gfx, u32 map, s32 view);
// Level effect hook 20: moves the texture origins that segtex_setTileSizes writes.
void levelfx_scrollTileOrigins(s32 arg);
// Two tile-size commands (tiles 0 and 1) from the level's texture origins.
DisplayListCommand* segtex_setTileSizes(DisplayListCommand* gfx);
// Advances animFrameIndex (wrapping at frameCount) once more than
// ticksPerFrame ticks have gathered.
void fx_stepByteCounter(s32 ticksPerFrame, s32 frameCount);

// The ground-plane vector of a triangle given as nine coordinates (three
// vertices, x y z each): its downhill way as the height's fall per unit of x
// and of z, (nx / ny, nz / ny) of its upward normal. Both outputs are 0
// without coordinates (a vertex-reference triple alone is not resolved) and
// for a triangle standing on edge.
void collision_triSlope(const void* triangle, const s16* coordinates, float* xOut, float* zOut);

extern u32 effects_listWord;  // an effect list word cleared at each level load
