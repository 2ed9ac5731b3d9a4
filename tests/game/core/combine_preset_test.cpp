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

// Every preset's command words, packed by hand from its sixteen inputs in
// the standard combine layout, and every render-mode word.
TEST(CombinePreset, EveryPresetMatchesItsHandPackedWords) {
    static const u32 words[COMBINE_PRESETS][2] = {
        {0xFC129A25, 0xFF35F6FB}, {0xFC129A25, 0x3337BFDF}, {0xFC129A25, 0xFF35F6FB},
        {0xFC129A25, 0xFF35FEFF}, {0xFCF29BE5, 0xFF35FEFF}, {0xFC129825, 0xFF33FFFF},
        {0xFC129825, 0xFF33FFFF}, {0xFC129825, 0xFF33FFFF}, {0xFC129A25, 0xFF35FEFF},
        {0xFC129BFF, 0xFFFDFE38}, {0xFC129BFF, 0x3FFFFE38}, {0xFC129825, 0xFF33FFFF},
        {0xFCFF97FF, 0xFF2CFE7F}, {0xFC30B261, 0x5566FF7F}, {0xFC343268, 0x5566FF7F},
        {0xFC30B5FF, 0x5FFEFE38}, {0xFC129A25, 0xFF37FFFF}, {0xFC119623, 0xFF2FFFFF},
        {0xFC111403, 0xFF0FFFFF}, {0xFCFFFFFF, 0xFFFCF279}, {0xFCFF97FF, 0xFF2CFE7F},
        {0xFC71FEE3, 0xFFFFF7FB}, {0xFCFFCBFF, 0xFF967F3F}, {0xFC12FE25, 0xFFFFF3F9},
        {0xFCFFFFFF, 0xFFFE7B3D}, {0xFCFF9BFF, 0xFF36FF7F}, {0xFCFF9BFF, 0xFF36FF7F},
        {0xFC121824, 0xFF33FFFF}, {0xFC121A24, 0xFF37FFFF}, {0xFC119A23, 0xFF37FFFF},
        {0xFC17B22F, 0x5565FEFF}, {0xFC129625, 0xFF2FFFFF}, {0xFC343268, 0x5566FF7F},
        {0xFC26A080, 0x1F1093FF}, {0xFCFF9BFF, 0xFF34FE7F}, {0xFCFF99FF, 0xFF30FE7F},
        {0xFCFF99FF, 0xFF31FEFF}, {0xFC121A24, 0xFF37FFFF}, {0xFC121A24, 0xFF37FFFF},
        {0xFC129A25, 0xFF37FFFF}, {0xFC129625, 0xFF2FFFFF}, {0xFC129625, 0xFF2FFFFF},
        {0xFC129625, 0xFF2FFFFF}, {0xFCFFFFFF, 0xFFFCF279}, {0xFC129A25, 0xFF37FFFF},
        {0xFC129A25, 0xFF37FFFF}, {0xFCFFFFFF, 0xFFFCF279}, {0xFC12FEC3, 0xF5FFF238},
        {0xFC129A04, 0xFFFFFFF8}, {0xFCFF9BFF, 0xFF36FF7F}, {0xFCFF9BFF, 0xFF36FF7F},
        {0xFC129A25, 0xFF37FFFF}, {0xFCFF9BFF, 0xFF36FF7F}, {0xFCFFFFFF, 0xFFFF7DBE},
        {0xFCFFFFFF, 0xFFFE793C}, {0xFC121824, 0xFF33FFFF}, {0xFC121A24, 0xFF37FFFF},
        {0xFC12CA25, 0xFF97FFFF}, {0xFCFFFFFF, 0xFFFE793C}, {0xFC121A24, 0xFF37FFFF},
        {0xFC129A25, 0xFF37FFFF}, {0xFCFF9BFF, 0xFF34FE7F}, {0xFC129A25, 0xFF37FFFF},
        {0xFC121A24, 0xFF37FFFF}, {0xFC121A24, 0xFF37FFFF}, {0xFC121A24, 0xFF37FFFF},
        {0xFCFF9BFF, 0xFF34FE7F}, {0xFCFFFFFF, 0xFFFCF279}, {0xFC129A25, 0xFF37FFFF},
        {0xFCFF99FF, 0xFF30FE7F}, {0xFC121A24, 0xFF37FFFF}, {0xFC127E24, 0xFFFFFDFE},
        {0xFC521AA4, 0xFF37FFFF}, {0xFC127E24, 0xFFFFF3F9}, {0xFCFFCBFF, 0xFF967F3F},
        {0xFCFF97FF, 0xFF2CFE7F}, {0xFCFF99FF, 0xFF30FE7F}, {0xFC129825, 0xFF33FFFF},
        {0xFC121824, 0xFF33FFFF}, {0xFCFFFFFF, 0xFFFF79BC}, {0xFC1196C5, 0xF1FFFE38},
        {0xFC309A61, 0x5536FF7F}, {0xFC129625, 0x332DFEFF}, {0xFCFFFFFF, 0xFFFCFA7D},
        {0xFCFFFFFF, 0xFFFEFB7D}, {0xFCFF9BFF, 0xFF377FBF}, {0xFCFF99FF, 0xFF337FBF},
        {0xFCFF99FF, 0xFF32FF7F}, {0xFC12D825, 0xFFB3FFFF}, {0xFCFFD9FF, 0xFFB2FF7F},
        {0xFCFF9BFF, 0xFF36FF7F}, {0xFCFF9BFF, 0xFF12FE3F},
    };
    static const u32 modes[RENDER_PRESETS] = {
        0x005049D8, 0x005049D8, 0x00404DD8, 0x00504350, 0x00504358, 0x005049F8,
        0x00504DF8, 0x005041C8, 0x00504240, 0x00553078, 0xC8112230, 0xC8104A50,
        0xC81049F8, 0x0C1841C8, 0x0C1849F8, 0x0C1849D8, 0x00552078, 0x0C184A50,
        0x0F0A3238, 0x00552048, 0x00552230, 0x005049F8, 0x00552078, 0x00504340,
        0x00504870, 0x00504840, 0x0C184350, 0x00504340,
    };
    for (s32 i = 0; i < COMBINE_PRESETS; i++) {
        EXPECT_EQ(combinePreset_word0(i), words[i][0]) << "preset " << i;
        EXPECT_EQ(combinePreset_word1(i), words[i][1]) << "preset " << i;
    }
    for (s32 i = 0; i < RENDER_PRESETS; i++) EXPECT_EQ(renderPreset_mode(i), modes[i]) << "render preset " << i;
}

}  // namespace
