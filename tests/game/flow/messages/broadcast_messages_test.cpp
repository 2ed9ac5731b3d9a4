// The effect and light broadcasts (system 14) start effects of other
// modules: fakes with their interfaces record what starts 0, 7 and 37 ask.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/characters/character.h"
#include "game/core/math_vec.h"
#include "game/flow/message.h"
#include "port_ram.h"

static std::vector<std::string> g_marks;
static std::vector<std::string> g_effects;

struct TimedTask;

TimedTask* charsparks_start(Character* ch, s32 duration, s32 ownerTag, s32 list) {
    char line[96];
    snprintf(line, sizeof line, "sparks on slot %d for %d, owner %d list %d", (int)(ch - characters), (int)duration,
             (int)ownerTag, (int)list);
    g_effects.push_back(line);
    return nullptr;
}

void fx_spawnScriptBlast(const Vec3f* at, s32 ownerTag, s32 list) {
    char line[96];
    snprintf(line, sizeof line, "blast at %g %g %g, owner %d list %d", at->x, at->y, at->z, (int)ownerTag, (int)list);
    g_effects.push_back(line);
}

void fxpreset_start(s32 n) {
    char line[32];
    snprintf(line, sizeof line, "preset %d", (int)n);
    g_effects.push_back(line);
}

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

// Start 0: the Character of spawn index extra 1 gets the sparks for the
// signed high half of extra 2; start 7 with extra 1 = 999: the scripted blast
// at extras 2 to 4, else effect preset extra 1 & 255.
TEST(BroadcastMessages, StartsZeroAndSevenReachTheSparksTheScriptedBlastAndThePresets) {
    setenv("PORT_SOFT_STUBS", "1", 1);
    port_map_game_ram();
    for (Character& c : characters) c.classId = 0;
    characters[4].classId = 1;
    characters[4].spawnIndex = 9;
    struct Case {
        const char* what;
        std::vector<s32> words;
        std::string want;
    } cases[] = {
        {"sparks for 150 ticks", {0xE000 | 0, 0x2000 | 9, 150 << 16}, "sparks on slot 4 for 150, owner 255 list 1"},
        {"sparks until the character goes", {0xE000 | 0, 0x2000 | 9, (s32)0xFFFF0000}, "sparks on slot 4 for -1, owner 255 list 1"},
        {"no such character", {0xE000 | 0, 0x2000 | 8, 150 << 16}, ""},
        {"the scripted blast", {0xE000 | 7, 999, 100, -20, 3000}, "blast at 100 -20 3000, owner 255 list 1"},
        {"a preset", {0xE000 | 7, 0x1234}, "preset 52"},
    };
    for (const Case& c : cases) {
        g_effects.clear();
        std::vector<s32> words = c.words;
        msg_wordCount = (s32)words.size();
        EXPECT_EQ(msg_dispatch(MSG_ROW_START, words[0], 0, (MessageBlock*)words.data()), 0) << c.what;
        msg_wordCount = 0;
        EXPECT_EQ(g_effects.empty() ? std::string() : g_effects[0], c.want) << c.what;
        EXPECT_LE(g_effects.size(), 1u) << c.what;
    }
    characters[4].classId = 0;
}

}  // namespace
