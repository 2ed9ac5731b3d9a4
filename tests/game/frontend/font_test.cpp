// The proportional font: run-length glyphs decoded into their textures,
// strings measured, glyphs drawn as texture rectangles.
#include <gtest/gtest.h>
#include <string.h>

#include "game/core/view.h"
#include "game/flow/frame_draw.h"
#include "game/flow/frame_state.h"
#include "game/frontend/font.h"
#include "game/frontend/sprite.h"
#include "port_ram.h"

namespace {

struct Font : ::testing::Test {
    alignas(8) View views[1] = {};
    DisplayListCommand list[64] = {};

    void SetUp() override {
        port_map_game_ram();
        view_views = views;
        view_recordCount = 1;
        playerCountMinusOne = 0;
        game_currentView = 0;
        View& v = views[0];
        v.width = 320, v.height = 240, v.scaleX = v.scaleY = 1.0f;
        v.left = 0, v.top = 0, v.right = 320, v.bottom = 240;
        memset(font_glyphSizes, 0, sizeof font_glyphSizes);
        game_frameTicks = 1;
        game_frameDisplayLists[game_frameParity] = list;
        game_displayListBudget = 1000;
    }
    void TearDown() override { view_views = nullptr; }
};

// A glyph 5 wide (4 columns behind the blank one) and 2 high, offsets 1, 3:
// row 1 is 0xF0 x3 then 0x80; row 2 is 0x10 x4.
const u8 glyphTwoRows[] = {4, 1, 1, 3, 0, 0, 0, 11, 0xF2, 0x80, 0x13};

TEST_F(Font, DecodesRunsIntoInterleavedRows) {
    font_decodeGlyph(glyphTwoRows, sizeof glyphTwoRows, 7, 0);
    EXPECT_EQ(font_glyphSizes[7][0], 5);
    EXPECT_EQ(font_glyphSizes[7][1], 2);
    EXPECT_EQ(font_glyphSizes[7][2], 1);
    EXPECT_EQ(font_glyphSizes[7][3], 3);
    u8 want[224] = {};
    // Stride 8; row 1 is odd: column c at 8 + (c ^ 4).
    want[8 + 5] = 0xF0, want[8 + 6] = 0xF0, want[8 + 7] = 0xF0, want[8 + 0] = 0x80;
    // Row 2 even: columns 1 to 4 at 16 + c.
    want[17] = want[18] = want[19] = want[20] = 0x10;
    EXPECT_EQ(memcmp(font_glyphTextures[7], want, sizeof want), 0);
}

TEST_F(Font, ClipsOversizedAndTruncatedRecords) {
    memset(font_glyphTextures[3], 0xAA, 224);
    // 8 header bytes only: the glyph is blank, nothing read past its end.
    const u8 truncated[] = {4, 1, 0, 0, 0, 0, 0, 20};
    font_decodeGlyph(truncated, sizeof truncated, 3, 0);
    for (s32 i = 0; i < 224; i++) ASSERT_EQ(font_glyphTextures[3][i], 0) << i;
    // 40 wide (stride 40), 8 high: 10 rows would need 400 bytes; rows past
    // the texture are dropped, the next glyph's texture is untouched.
    u8 big[8 + 8 * 3];
    big[0] = 39, big[1] = 7, big[2] = 0, big[3] = 0;
    for (u32 i = 8; i < sizeof big; i++) big[i] = 0xFF;  // 16 texels of 0xF0 each
    memset(font_glyphTextures[4], 0x55, 224);
    font_decodeGlyph(big, sizeof big, 3, 0);
    EXPECT_EQ(font_glyphTextures[3][40 + (1 ^ 4)], 0xF0);
    EXPECT_EQ(font_glyphTextures[3][5 * 40 + 3], 0xF0);
    for (s32 i = 0; i < 224; i++) ASSERT_EQ(font_glyphTextures[4][i], 0x55) << i;
}

TEST_F(Font, MeasuresLinesGlyphsAndBlanks) {
    font_decodeGlyph(glyphTwoRows, sizeof glyphTwoRows, 10, 0);  // 'A': 5 x 2, offsets 1, 3
    struct Case {
        const char* text;
        s32 width, height;
    } cases[] = {
        {"", 0, 12},
        {"A", 5, 5},           // width + x offset - 1; height + y offset
        {"a", 5, 5},           // folded to the capital
        {"A\nA", 5, 17},       // first line held to 12
        {"A A", 14, 12},
        {"\x5F", 4, 12},       // past the glyph tables: a blank
        {"\x7F\x80\xA0", 12, 12},
        {"\xBC" "AA", 5, 5},   // the repeat byte and the next count for nothing
    };
    for (const Case& c : cases) {
        s32 w = -1, h = -1, r = -1;
        font_measureString(c.text, &w, &h, &r);
        EXPECT_EQ(w, c.width) << c.text;
        EXPECT_EQ(h, c.height) << c.text;
        EXPECT_EQ(r, 0) << c.text;
    }
}

TEST_F(Font, DrawsOneGlyphHalfARowDown) {
    font_decodeGlyph(glyphTwoRows, sizeof glyphTwoRows, 10, 0);
    DisplayListCommand* end = font_drawString(list, "AA", 10, 20, 30, 40, 2, 100.0f, 10.5f, 4096.0f, 4096.0f);
    u32 tex = (u32)(uintptr_t)font_glyphTextures[10];
    const u32 want[][2] = {
        {0xE7000000, 0}, {0xFA000100, 0x0A141E28},
        {0xE7000000, 0}, {0xF5880200, 0x03080200}, {0xF2000000, 0x0301C008},
        {0xFD900000, tex}, {0xF3000000, 0x0100B000},
        // x 101, y 13.5: (404, 52) to (424, 60); t 16 in 10.5.
        {0xE41A803C, 0x03194034}, {0xE1000000, 0x00000010}, {0xF1000000, 0x04000400},
        {0xE7000000, 0},
        {0xFD900000, tex}, {0xF3000000, 0x0100B000},
        // pen 105 + 1 = 106.
        {0xE41BC03C, 0x031A8034}, {0xE1000000, 0x00000010}, {0xF1000000, 0x04000400},
    };
    ASSERT_EQ(end - list, (s32)(sizeof want / sizeof want[0]));
    for (u32 i = 0; i < sizeof want / sizeof want[0]; i++) {
        EXPECT_EQ(list[i].w0, want[i][0]) << i;
        EXPECT_EQ(list[i].w1, want[i][1]) << i;
    }
}

TEST_F(Font, BlankBytesMoveThePenOnly) {
    font_decodeGlyph(glyphTwoRows, sizeof glyphTwoRows, 10, 0);
    for (u8 c : {(u8)0x5F, (u8)0x7F, (u8)0x90, (u8)0xA0}) {
        const char text[3] = {(char)c, 'A', 0};
        DisplayListCommand* end = font_drawString(list, text, 255, 255, 255, 255, 2, 100.0f, 10.0f, 4096.0f, 4096.0f);
        // sync, colour, sync (blank), sync, tile, size, image, load, rect x3.
        ASSERT_EQ(end - list, 11) << (int)c;
        // Pen 100 + 4 + 1 = 105.
        EXPECT_EQ(list[8].w1 >> 12 & 0xFFF, 105u * 4) << (int)c;
    }
}

}  // namespace
