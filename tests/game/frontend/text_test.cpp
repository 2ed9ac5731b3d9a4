// The text print queue: the records the formatter queues (lines, icons,
// conversions, the bounds of a line and of its arguments, anchors) and the
// commands of a draw pass (centring, shadow, the frame's budget).
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/characters/character.h"
#include "game/core/heap.h"
#include "game/core/view.h"
#include "game/flow/frame_draw.h"
#include "game/flow/frame_state.h"
#include "game/frontend/sprite.h"
#include "game/frontend/text.h"
#include "port_ram.h"

namespace {

struct Text : ::testing::Test {
    alignas(8) View views[1] = {};
    DisplayListCommand list[512] = {};

    void SetUp() override {
        port_map_game_ram();
        heap_setBounds();
        heap_init();
        // The whole heap is one free block again, also after a test that
        // took it down to what refuses text.
        heap_findLargestFree();
        view_views = views;
        view_recordCount = 1;
        playerCountMinusOne = 0;
        game_currentView = 0;
        View& v = views[0];
        v.width = 320, v.height = 240, v.halfWidth = 160, v.halfHeight = 120;
        v.centreX = 160, v.centreY = 120, v.scaleX = v.scaleY = 1.0f;
        v.left = 0, v.top = 0, v.right = 320, v.bottom = 240;
        game_frameTicks = 1;
        game_frameDisplayLists[game_frameParity] = list;
        game_displayListBudget = 1000;
        frontend_controllerCount = 1;
        // Glyph 'A' (index 10): 5 wide, 8 high, offsets 1 and 2.
        memset(font_glyphSizes, 0, sizeof font_glyphSizes);
        font_glyphSizes[10][0] = 5, font_glyphSizes[10][1] = 8, font_glyphSizes[10][2] = 1, font_glyphSizes[10][3] = 2;
        text_resetQueue();
    }
    void TearDown() override {
        text_resetQueue();
        view_views = nullptr;
    }

    static std::vector<TextRecord*> queued() {
        std::vector<TextRecord*> r;
        for (TextRecord* t = text_queueHead; t != nullptr; t = t->next) r.push_back(t);
        return r;
    }
};

TEST_F(Text, LinesTakeTheStyleAndStepDown) {
    text_setColour(1, 2, 3, 4);
    text_setScale(2.0f);
    text_printAt(10, 10, 128, "12\n34\n");
    std::vector<TextRecord*> r = queued();
    ASSERT_EQ(r.size(), 2u);  // a newline that ends the format adds nothing
    EXPECT_STREQ(r[0]->text, "12");
    EXPECT_STREQ(r[1]->text, "34");
    EXPECT_EQ(r[0]->y, 10);
    EXPECT_EQ(r[1]->y, 21);
    EXPECT_EQ(r[1]->x, 10);
    EXPECT_EQ(r[1]->flags, 128);
    EXPECT_EQ(r[1]->scale, 2.0f);
    EXPECT_EQ(memcmp(r[1]->colour, "\1\2\3\4", 4), 0);
    EXPECT_EQ(r[1]->style[3], 128);
    EXPECT_EQ(r[1]->anchor, nullptr);
    text_printf("5");
    EXPECT_EQ(queued().back()->y, 32);
    // The draw pass puts the style back: white, scale 1.0, at (10, 10).
    text_drawQueue(list);
    EXPECT_EQ(text_queueHead, nullptr);
    text_printf("6");
    r = queued();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0]->x, 10);
    EXPECT_EQ(r[0]->y, 10);
    EXPECT_EQ(r[0]->flags, 0);
    EXPECT_EQ(r[0]->scale, 1.0f);
    EXPECT_EQ(memcmp(r[0]->colour, "\xFF\xFF\xFF\xFF", 4), 0);
}

TEST_F(Text, ConversionsAndTheirBounds) {
    static const char kName[] = "Tam";
    static const float kHalf = 2.5f;
    const std::string line200(200, 'x');
    struct Case {
        const char* what;
        const char* format;
        std::vector<u32> words;
        std::string want;
    } cases[] = {
        {"percent", "100%%", {}, "100%"},
        {"width", "%5d", {42}, "   42"},
        {"hex", "%x/%X", {255, 255}, "ff/FF"},
        {"flags", "%+05d|%-4d|", {7, 7}, "+0007|7   |"},
        {"string", "<%s>", {(u32)(uintptr_t)kName}, "<Tam>"},
        {"float by address", "%.2f %F", {(u32)(uintptr_t)&kHalf, (u32)(uintptr_t)&kHalf}, "2.50 2.500000"},
        // Size letters would read words of another size: left out.
        {"size letters", "%lld %hd", {9, 10}, "9 10"},
        // A "%" that nothing closes is a plain character.
        {"trailing percent", "50%", {}, "50%"},
        {"unclosed before newline", "a%5", {}, "a%5"},
        // A conversion longer than its room: the "%" is plain, the rest copied.
        {"long conversion", "%12345678d", {}, "%12345678d"},
        // Words the caller did not give read as 0; a null string as nothing.
        {"missing words", "%d %s|", {}, "0 |"},
        // A line is cut at 63 characters.
        {"long line", line200.c_str(), {}, std::string(63, 'x')},
        {"long conversion output", "%70d", {1}, std::string(62, ' ') + " "},
    };
    for (const Case& c : cases) {
        text_resetQueue();
        u32 words[TEXT_ARGS] = {};
        for (size_t i = 0; i < c.words.size(); i++) words[i] = c.words[i];
        text_format(c.format, words);
        std::vector<TextRecord*> r = queued();
        ASSERT_EQ(r.size(), 1u) << c.what;
        EXPECT_EQ(std::string(r[0]->text), c.want) << c.what;
        // The line ends inside its 64 bytes (the heap's blocks are not
        // cleared: only the terminator counts).
        EXPECT_NE(memchr(r[0]->text, 0, sizeof r[0]->text), nullptr) << c.what;
    }
    // More than 16 words: the 17th reads as 0.
    text_resetQueue();
    text_printf("%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d", 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 9);
    ASSERT_EQ(queued().size(), 1u);
    EXPECT_STREQ(queued()[0]->text, "11111111111111110");
    // Empty formats queue nothing.
    text_resetQueue();
    text_printf("");
    EXPECT_EQ(text_queueHead, nullptr);
}

TEST_F(Text, IconsAreWhiteAndKeepTheLine) {
    text_setColour(10, 20, 30, 40);
    text_printAt(50, 60, 0, "#x%d\n#", 26, 7, 3);
    std::vector<TextRecord*> r = queued();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0]->icon, 26);
    EXPECT_STREQ(r[0]->text, "7");  // "#" and the character behind it are consumed
    EXPECT_EQ(memcmp(r[0]->colour, "\xFF\xFF\xFF\x28", 4), 0);
    EXPECT_EQ(r[1]->icon, 3);  // a "#" that ends the format ends the line
    EXPECT_EQ(r[1]->y, 60);    // no line step after an icon
    text_printf("a");
    EXPECT_EQ(queued().back()->y, 60);
}

TEST_F(Text, AnAnchorFloatsTheNextPrintOnly) {
    static Character ch;
    text_setScale(1.5f);
    frontend_controllerCount = 2;
    text_setAnchor(&ch, 300);
    text_printAt(5, 6, 128, "a\nb");
    text_printf("c");
    std::vector<TextRecord*> r = queued();
    ASSERT_EQ(r.size(), 3u);
    for (s32 i = 0; i < 2; i++) {
        EXPECT_EQ(r[i]->anchor, &ch);
        EXPECT_EQ(r[i]->flags, 129);
        EXPECT_EQ(r[i]->y, 300);
        EXPECT_EQ(r[i]->scale, 3.0f);  // doubled while more than one controller plays
    }
    EXPECT_EQ(r[2]->anchor, nullptr);
    EXPECT_EQ(r[2]->flags, 128);  // the style's flags: the anchor's bit was dropped by printAt
    EXPECT_EQ(r[2]->scale, 1.5f);
}

TEST_F(Text, ARefusedBlockDropsTheRest) {
    // Take the heap down to less than the 30 KB that text may not use.
    while (heap_allocFromBottom(16384, HEAP_TAG_LEVEL, 0, HEAP_MODE_REFUSE) != nullptr) {
    }
    text_printf("a\nb");
    EXPECT_EQ(text_queueHead, nullptr);
}

// Finds the texture rectangles of a list: their upper-left x in quarter pixels.
std::vector<u32> rect_lefts(const DisplayListCommand* from, const DisplayListCommand* to) {
    std::vector<u32> x;
    for (const DisplayListCommand* c = from; c < to; c++)
        if (c->w0 >> 24 == 0xE4) x.push_back(c->w1 >> 12 & 0xFFF);
    return x;
}

TEST_F(Text, DrawPassWords) {
    EXPECT_EQ(text_drawQueue(list), list);  // an empty queue writes nothing
    text_setColour(200, 100, 50, 255);
    text_printAt(100, 20, 129, "AA");
    DisplayListCommand* end = text_drawQueue(list);
    // The pass opens with the render state and its other modes.
    EXPECT_EQ(list[0].w0, 0xDE000000u);
    EXPECT_EQ(list[0].w1, (u32)(uintptr_t)text_renderStateList);
    EXPECT_EQ(list[1].w0, 0xEF002C3Fu);
    EXPECT_EQ(list[1].w1, 0x00504240u);
    EXPECT_EQ(end[-1].w0, 0xE7000000u);
    EXPECT_EQ(end[-2].w0, 0xE7000000u);
    // "AA" is 2 x (5 + 1 - 1) = 10 wide: centred, the line starts at 95; the
    // shadow first, black, one pixel right; each glyph's left is one pixel in.
    std::vector<u32> lefts = rect_lefts(list, end);
    ASSERT_EQ(lefts.size(), 4u);
    EXPECT_EQ(lefts[0], 97u * 4);
    EXPECT_EQ(lefts[2], 96u * 4);
    std::vector<u32> colours;
    for (DisplayListCommand* c = list; c < end; c++)
        if (c->w0 == 0xFA000100u) colours.push_back(c->w1);
    ASSERT_GE(colours.size(), 2u);
    EXPECT_EQ(colours.front(), 0x000000FFu);
    EXPECT_EQ(colours.back(), 0xC86432FFu);
}

TEST_F(Text, TheBudgetDropsWhatCrossesIt) {
    text_printAt(10, 10, 0, "A");
    DisplayListCommand* one = text_drawQueue(list);
    const s32 perRecord = (s32)(one - list) - 3;  // without the opening pair and the closing sync
    // Room for the first record but not the second: the second's glyph is
    // cut, its pipe sync and the closing sync remain.
    game_displayListBudget = 2 + perRecord + 4;
    text_printAt(10, 10, 0, "A");
    text_printAt(10, 40, 0, "A");
    DisplayListCommand* end = text_drawQueue(list);
    std::vector<u32> lefts = rect_lefts(list, end);
    EXPECT_EQ(lefts.size(), 1u);
    EXPECT_LE(end - list, game_displayListBudget + 2);
    EXPECT_EQ(text_queueHead, nullptr);
}

}  // namespace
