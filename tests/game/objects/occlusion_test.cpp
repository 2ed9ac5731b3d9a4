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
    occlusion_choice = -1;
    occlusion_testing = 0;
    occlusion_nextCharacter();
    EXPECT_EQ(occlusion_choice, -1);
    EXPECT_EQ(occlusion_isHidden(&characters[3], 0), 0);
    occlusion_testing = 1;
    const int expected[] = {3, 20, 3, 20};
    for (int want : expected) {
        occlusion_nextCharacter();
        EXPECT_EQ(occlusion_choice, want);
    }
    characters[3].flagsB = characters[20].flagsB = 0;
    occlusion_nextCharacter();
    EXPECT_EQ(occlusion_choice, 20) << "no user: the choice stays";
    occlusion_testing = 0;
    occlusion_choice = -1;
    characters[25].flagsB = 0;
}
