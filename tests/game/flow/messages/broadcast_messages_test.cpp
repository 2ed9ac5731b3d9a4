// The effect and light broadcasts (system 14) start effects that are not
// built yet: a fake of the character marker, with the interface the marker is
// built to, takes the place of its placeholder and records what start 37 asks.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/flow/message.h"
#include "port_ram.h"

static std::vector<std::string> g_marks;

void charmark_set(s32 slot, s32 duration, float height) {
    char line[80];
    snprintf(line, sizeof line, "slot %d for %d ticks at height %g", (int)slot, (int)duration, height);
    g_marks.push_back(line);
}

namespace {

TEST(BroadcastMessages, StartThirtySevenMarksTheCharacterOfExtraOneAtTheHeightOfExtraTwo) {
    // A placeholder reached by mistake is skipped (and so records nothing)
    // rather than stopping the test program.
    setenv("PORT_SOFT_STUBS", "1", 1);
    port_map_game_ram();
    g_marks.clear();
    s32 words[3] = {0xE000 | 37, 0x2000 | 5, 300};
    msg_wordCount = 3;
    EXPECT_EQ(msg_dispatch(MSG_ROW_START, words[0], 0, (MessageBlock*)words), 0);
    msg_wordCount = 0;
    EXPECT_EQ(g_marks, (std::vector<std::string>{"slot 5 for 120 ticks at height 300"}));
}

}  // namespace
