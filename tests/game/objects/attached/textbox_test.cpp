// Text boxes: lines stepped by message 81, the cross-fade of the subtitle and
// the caption, the typing console, and lines longer than a signed byte.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/Effects/TextBox/textbox.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/frontend/text.h"
#include "support/effect_harness.h"

namespace {

// Drives text boxes by creating them, stepping them with messages and drawing them into the text
// queue, whose records are then compared as strings. The shared text holds three lines, "AB", an
// empty one and "CDE", since \xbd separates lines. The literal is split because C, D and E are hex
// digits and would otherwise join the escape.
const u8 kText[] = "AB\xbd\xbd" "CDE";

// What one draw printed: "text@alpha" per record.
std::vector<std::string> draw(TimedTask* t) {
    // Emptied first so that records of an earlier draw are not taken for this one's.
    text_resetQueue();
    textbox_draw(nullptr, t, 0);
    std::vector<std::string> out;
    for (TextRecord* r = text_queueHead; r != nullptr; r = r->next)
        out.push_back(std::string(r->text) + "@" + std::to_string(r->colour[3]));
    text_resetQueue();
    return out;
}

// The message carries a pointer to a box id, and a box with a different id ignores it.
void next(TimedTask* t, u8 id) { textbox_onMessage(t, &id, TEXTBOX_MSG_NEXT_LINE); }

using Prints = std::vector<std::string>;

class TextBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        fx_resetWorld();
        game_frameTicks = 1;
        game_frameTime = 1.0f;
    }
};

TEST_F(TextBoxTest, LinesStepByMessageAndStopAtTheLast) {
    TimedTask* t = textbox_createPlain(4, kText, 100, 255, 1);
    ASSERT_NE(t, nullptr);
    TextBox* b = textbox_of(t);
    EXPECT_EQ(t->taskKind, TEXTBOX_TASK_KIND);
    EXPECT_EQ(t->kind, TASK_OBJECT_KIND_LATE);
    EXPECT_EQ(b->buffers[1] - b->buffers[0], 4);  // longest line 3, and its zero
    EXPECT_STREQ((const char*)b->buffers[0], "AB");
    next(t, 5);  // another box
    EXPECT_STREQ((const char*)b->buffers[b->currentBuffer], "AB");
    next(t, 4);
    EXPECT_STREQ((const char*)b->buffers[b->currentBuffer], "");
    next(t, 4);
    EXPECT_STREQ((const char*)b->buffers[b->currentBuffer], "CDE");
    // Xor 1 picks the buffer that is not current, which keeps the previous line after a step.
    EXPECT_STREQ((const char*)b->buffers[b->currentBuffer ^ 1], "");
    next(t, 4);  // the last line stays
    EXPECT_STREQ((const char*)b->buffers[b->currentBuffer], "CDE");
    EXPECT_STREQ((const char*)b->buffers[b->currentBuffer ^ 1], "");
}

TEST_F(TextBoxTest, SubtitleAndCaptionCrossFadeTheirLines) {
    struct Case {
        TimedTask* (*create)(s32, const u8*, s32, s32, s32);
        // The incoming line comes first and the two alphas add up to 255: 7 + 248, then 69 + 186.
        // It is empty here but still leaves a record; the outgoing line leaves none once the other
        // reaches 255.
        std::vector<Prints> frames;  // draws after the first message 81
    } cases[] = {
        {textbox_createPlain,
         {{"@7", "AB@248"}, {"@69", "AB@186"}, {"@100", "AB@155"}, {"@131", "AB@124"}, {"@162", "AB@93"},
          {"@193", "AB@62"}, {"@224", "AB@31"}, {"@255"}, {"@255"}}},
        {textbox_createStyle2,
         {{"@15", "AB@240"}, {"@39", "AB@216"}, {"@51", "AB@204"}}},
    };
    for (const Case& c : cases) {
        fx_resetWorld();
        game_frameTicks = 1;
        TimedTask* t = c.create(1, kText, 100, 255, 1);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(draw(t).front().substr(0, 2), "AB");
        draw(t);
        next(t, 1);
        for (size_t i = 0; i < c.frames.size(); i++) EXPECT_EQ(draw(t), c.frames[i]) << "draw " << i;
    }
}

TEST_F(TextBoxTest, ConsoleTypesBehindThePrompt) {
    TimedTask* t = textbox_createConsole(2, kText, 100, 255, 1);
    ASSERT_NE(t, nullptr);
    // At frame time 1 a letter appears on every second draw: none, none, A, A, AB, AB.
    const Prints expected[] = {{"C:>  \xbb@150"}, {"C:>  \xbb@150"}, {"C:> A \xbb@150"},  {"C:> A \xbb@150"},
                               {"C:> AB \xbb@150"}, {"C:> AB \xbb@150"}};
    for (size_t i = 0; i < 6; i++) EXPECT_EQ(draw(t), expected[i]) << "draw " << i;
    // Two messages, to pass the empty middle line and reach "CDE".
    next(t, 2);
    next(t, 2);
    EXPECT_EQ(draw(t), Prints{"C:>  \xbb@150"});  // a new line starts untyped
}

TEST_F(TextBoxTest, ALineLongerThanASignedByteIsCopiedAndTypedWhole) {
    std::string text(200, 'x');
    text += "\xbd" "yz";
    TimedTask* t = textbox_createConsole(3, (const u8*)text.c_str(), 100, 255, 1);
    ASSERT_NE(t, nullptr);
    TextBox* b = textbox_of(t);
    EXPECT_EQ(strlen((const char*)b->buffers[0]), 200u);
    // Long enough to type all 200 letters in one draw; the count must stop at the line's end.
    game_frameTime = 1000.0f;
    draw(t);
    // Must match the field order and sizes at the start of the console's style state, which is
    // read through a cast.
    struct Console {
        float typed;
        s16 shown;
    };
    EXPECT_EQ(((Console*)b->styleState)->shown, 200);
    next(t, 3);
    EXPECT_STREQ((const char*)b->buffers[b->currentBuffer], "yz");
    EXPECT_EQ(strlen((const char*)b->buffers[b->currentBuffer ^ 1]), 200u);
}

TEST_F(TextBoxTest, TheCashDisplaysStyleEndsABoxWithoutItsCharacter) {
    TimedTask* t = textbox_create(1, (const u8*)"A", 50, 16, 3, 0, 255, 1);
    ASSERT_NE(t, nullptr);
    // Clears what creation stored, so the draw finds no character, prints nothing and sets the
    // timer to -1.
    memset(textbox_of(t)->styleState, 0, 16);
    EXPECT_TRUE(draw(t).empty());
    EXPECT_EQ(t->timer, -1);
}

}  // namespace
