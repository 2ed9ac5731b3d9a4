// The line attack among several eligible characters at different depths:
// the nearest along the line is struck, whatever the order of their slots.
#include <cstring>

#include <gtest/gtest.h>

#include "game/characters/character.h"
#include "game/collision/collision_spheres.h"
#include "support/game_run.h"

namespace {

Character* standOnLine(s32 slot, float z) {
    Character* c = &characters[slot];
    c->classId = 2;
    c->kind = 9;
    c->posX = 0.0f, c->posY = 0.0f, c->posZ = z;
    c->scaleX = c->scaleY = 1.0f;
    c->health = 10;
    c->radius = 20, c->height = 40, c->centreY = 30;
    return c;
}

TEST(LineAttack, TheNearestOfSeveralIsStruckInEitherSlotOrder) {
    struct Case {
        float zLow, zHigh;  // the lower slot's depth and the higher slot's
        s32 struck;
    } cases[] = {
        {400.0f, 200.0f, 4},
        {200.0f, 400.0f, 2},
        {350.0f, 340.0f, 4},
        {120.0f, 500.0f, 2},
    };
    for (const Case& c : cases) {
        game_test_fresh_heap();
        memset(characters, 0, sizeof(Character) * CHARACTER_SLOTS);
        character_currentSlot = 0;
        Character* a = standOnLine(0, 0.0f);
        a->headingTarget = 0x2345;
        standOnLine(2, c.zLow);
        standOnLine(4, c.zHigh);
        EXPECT_EQ(collision_findCharacterOnLine(a, 0, 11, 0.0f, 30.0f, 0.0f, 0.0f, 30.0f, 600.0f), 1);
        for (s32 slot : {2, 4})
            EXPECT_EQ(characters[slot].headingTarget, slot == c.struck ? 0x2345 : 0)
                << c.zLow << " " << c.zHigh << " slot " << slot;
    }
}

}  // namespace
