// The occlusion tester's choice moves, in turn and wrapping, only among the
// characters that use occlusion tests, and only while testing is on; while
// it is off no character is hidden.
#include <cstring>

#include <gtest/gtest.h>

#include "game/characters/character.h"
#include "game/objects/occlusion.h"

TEST(Occlusion, TheChoiceMovesInTurnAmongTheUsersWhileTestingIsOn) {
    memset(characters, 0, sizeof(Character) * CHARACTER_SLOTS);
    characters[3].flagsB = characters[20].flagsB = 1u << 23;
    characters[25].flagsB = 1u << 23;  // slot 25 is never chosen
    level_highlightIndex[0] = 0;
    level_highlightIndex[1] = 0;
    levelfx_nextHighlight();
    EXPECT_EQ(level_highlightIndex[1], 0);
    EXPECT_EQ(occlusion_isHidden(&characters[3], 0), 0);
    level_highlightIndex[0] = 1;
    const int expected[] = {3, 20, 3, 20};
    for (int want : expected) {
        levelfx_nextHighlight();
        EXPECT_EQ(level_highlightIndex[1], want);
    }
    characters[3].flagsB = characters[20].flagsB = 0;
    levelfx_nextHighlight();
    EXPECT_EQ(level_highlightIndex[1], 20) << "no user: the choice stays";
    level_highlightIndex[0] = 0;
    level_highlightIndex[1] = 0;
    characters[25].flagsB = 0;
}
