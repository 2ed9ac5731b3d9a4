// The combiner presets: the command packed from a preset's sixteen inputs,
// and the cache that writes it only when the preset changes.
#include <gtest/gtest.h>

#include "game/Effects/RenderPresets/render_presets.h"
#include "game/core/dl_cache.h"

namespace {

TEST(CombinePreset, PacksTheInputsAndWritesOnlyWhenThePresetChanges) {
    // Preset 25: colour (0 0 0 env), alpha (tex - 0) x env + 0 in both cycles,
    // packed by hand from its inputs 31 31 31 5 / 1 7 5 7 (twice).
    EXPECT_EQ(combinePreset_word0(25), 0xFCFF9BFFu);
    EXPECT_EQ(combinePreset_word1(25), 0xFF36FF7Fu);
    DisplayListCommand list[8] = {};
    dl_resetCache();
    u8 sync = 1;
    DisplayListCommand* end = dl_setCombinePreset(list, 25, &sync);
    ASSERT_EQ(end - list, 2);
    EXPECT_EQ(list[0].w0, 0xE7000000u);   // the owed pipe sync first
    EXPECT_EQ(list[1].w0, 0xFCFF9BFFu);
    EXPECT_EQ(list[1].w1, 0xFF36FF7Fu);
    EXPECT_EQ(sync, 0);
    // The same preset again writes nothing and leaves an owed sync owed.
    sync = 1;
    EXPECT_EQ(dl_setCombinePreset(end, 25, &sync), end);
    EXPECT_EQ(sync, 1);
    // Presets 0 and 2 hold the same inputs but are different presets.
    end = dl_setCombinePreset(end, 0, nullptr);
    DisplayListCommand* after = dl_setCombinePreset(end, 2, nullptr);
    ASSERT_EQ(after - end, 1);
    EXPECT_EQ(end[-1].w0, end[0].w0);
    EXPECT_EQ(end[-1].w1, end[0].w1);
    // Outside the table nothing is written; a reset forgets the last preset.
    EXPECT_EQ(dl_setCombinePreset(after, 92, nullptr), after);
    EXPECT_EQ(dl_setCombinePreset(after, -1, nullptr), after);
    dl_resetCache();
    EXPECT_EQ(dl_setCombinePreset(after, 2, nullptr) - after, 1);
    // Render-mode presets: the two blender words ORed.
    EXPECT_EQ(renderPreset_mode(3), 0x00504350u);
    EXPECT_EQ(renderPreset_mode(28), 0u);
}

}  // namespace
