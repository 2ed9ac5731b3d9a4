// The current level's descriptor, and the per-view level colours that its
// palette byte picks.
#include "game/levels/level_state.h"

#include <cstring>

#include "port_ram.h"

// Turns the palette byte of a level descriptor into colour triples. level_setupColours uses the
// byte to pick a row of indices, then copies the indexed triples of palettes A, B and C into all
// four views alike.
GAME_BSS LevelDescriptor* level_descriptor;
GAME_BSS u16 levelEnv_distances[2];
GAME_BSS LevelViewColours level_viewColours[4];
GAME_BSS u8 level_sharedColour[3];

// Per palette byte the rows of palettes A, B and C.
static const u8 level_paletteRows[LEVEL_PALETTE_ROWS][3] = {
    {0, 0, 0}, {0, 1, 1}, {0, 2, 2}, {0, 3, 3}, {0, 4, 4}, {0, 5, 5}, {0, 6, 6},
};
static const u8 level_paletteA[1][3] = {{11, 23, 34}};
static const u8 level_paletteB[LEVEL_PALETTE_ROWS][3] = {
    {20, 40, 20}, {20, 20, 40}, {0, 16, 40}, {20, 20, 20}, {10, 10, 10}, {0, 0, 0}, {20, 20, 10},
};
static const u8 level_paletteC[LEVEL_PALETTE_ROWS][3] = {
    {80, 127, 235}, {80, 235, 127}, {0, 71, 70}, {59, 102, 12}, {70, 85, 45}, {128, 128, 128}, {90, 67, 31},
};

// Byte 2 picks row {0, 2, 2}, giving A {11, 23, 34}, B {0, 16, 40} and C {0, 71, 70}.
void level_setupColours(LevelDescriptor* descriptor) {
    u8 n = descriptor->viewPalette;
    // n is unsigned, so one upper bound covers the table index; returning before the first write
    // keeps the previous colours whole.
    if (n >= LEVEL_PALETTE_ROWS) {
        port_log("[level] view palette %u is not one of the %d rows: the colours stay\n", (unsigned)n,
                 (int)LEVEL_PALETTE_ROWS);
        return;
    }
    const u8* row = level_paletteRows[n];
    for (LevelViewColours& v : level_viewColours) {
        // Zeroes cleared and cleared2, which the copies below never touch.
        memset(&v, 0, sizeof v);
        memcpy(v.a, level_paletteA[row[0]], 3);
        memcpy(v.b, level_paletteB[row[1]], 3);
        memcpy(v.c, level_paletteC[row[2]], 3);
    }
    memcpy(level_sharedColour, level_paletteC[row[2]], 3);
}

GAME_BSS u8 level_environmentByte;
GAME_BSS u32 level_perLevelWords[4];

s32 level_counter(s32) { return port_left_out("level_counter"); }
s32 level_startValue(s32) { return port_left_out("level_startValue"); }
