// Combiner and render-mode presets: effects name how texture, primitive
// colour, shade and environment colour are mixed, and how the result is
// blended into the picture, by number.
#pragma once

#include "game/core/dl_cache.h"
#include "port.h"

enum : s32 {
    COMBINE_PRESETS = 92,
    RENDER_PRESETS = 28,
};

extern const u8 combinePreset_table[COMBINE_PRESETS][16];
extern const u32 renderPreset_table[RENDER_PRESETS][2];

// The two words of the combine command of a preset.
u32 combinePreset_word0(s32 preset);
u32 combinePreset_word1(s32 preset);
// Emits the combine command of the preset unless it was the last one emitted
// (the state cache's combine slot holds 32767 - preset); a pipe sync goes
// first when *syncPending is 1. A preset outside the table writes nothing.
DisplayListCommand* dl_setCombinePreset(DisplayListCommand* gfx, s32 preset, u8* syncPending);
// The render-mode word of a preset: its two blender words ORed (0 outside
// the table).
u32 renderPreset_mode(s32 preset);
