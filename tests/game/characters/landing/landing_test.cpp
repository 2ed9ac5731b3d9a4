// The landing and wall-rebound sounds: a bouncing character that lands hard,
// or a reflecting one that rebounds fast off a wall, plays its landing word
// in its first sound channel. The sound action and the wall and floor
// searches are replaced by recorders.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "game/characters/character.h"
#include "game/characters/character_motion.h"
#include "game/collision/collision_floor.h"
#include "game/collision/collision_sweep.h"
#include "game/flow/lifecycle.h"
#include "game/player/action.h"
#include "game/player/action_entries.h"
#include "support/game_run.h"

namespace {

std::vector<u32> played;  // action_argument at each channel-A play
s32 wallPushX;            // how far the wall sweep moves the character in x (0: no wall)
float floorHeight;

}  // namespace

void action_playSoundChannelA() { played.push_back(action_argument); }

s32 collision_collideCharacterWalls(Character* ch, s32, s32, float, float, float) {
    if (wallPushX == 0) return 0;
    ch->posX += (float)wallPushX;
    return 1;
}

s32 collision_findFloorFullRange(CollisionTri*, s16*, float* heightOut, float*, u32*, s32*, s32, Character*, float,
                                 float, float, float) {
    *heightOut = floorHeight;
    return 1;
}

namespace {

constexpr u32 WORD = 0xFF0102A5;

struct Landing : ::testing::Test {
    void SetUp() override {
        game_test_fresh_heap();
        memset(characters, 0, sizeof characters);
        character_frameFactor = 1.0f;
        playerCount = 1;
        played.clear();
        action_argument = 0;
        wallPushX = 0;
        floorHeight = 0.0f;
    }
    Character* bouncer(float velY, u8 percent, u32 sound) {
        Character* ch = &characters[3];
        ch->classId = 2;
        ch->flagsB = 1u << 11;  // bounces
        ch->gravity = 1.0f;
        ch->heightAboveGround = 20.0f;
        ch->posY = -1.0f;
        ch->velY = velY;
        ch->bouncePercent = percent;
        ch->landingSound = sound;
        return ch;
    }
};

TEST_F(Landing, AHardBounceSoundsTheLandingWord) {
    struct Case {
        float velY;
        u8 percent;
        u32 sound;
        bool plays;
        float velAfter;
    } cases[] = {
        {-20.0f, 50, WORD, true, 10.0f},   // bounce 10
        {-10.0f, 50, WORD, false, 5.0f},   // bounce exactly 5: silent
        {-12.0f, 50, WORD, true, 6.0f},    // bounce 6
        {-20.0f, 50, 0, false, 10.0f},     // no landing word
        {-3.0f, 90, WORD, false, -4.0f},   // too slow to bounce: pressed down instead
    };
    for (const Case& c : cases) {
        played.clear();
        Character* ch = bouncer(c.velY, c.percent, c.sound);
        character_setGroundHeight(ch, 0.0f);
        EXPECT_FLOAT_EQ(ch->velY, c.velAfter) << c.velY;
        if (c.plays) {
            ASSERT_EQ(played.size(), 1u) << c.velY;
            EXPECT_EQ(played[0], WORD);
        } else {
            EXPECT_TRUE(played.empty()) << c.velY;
        }
    }
    // A reacting character bounces without the sound.
    Character* ch = bouncer(-20.0f, 50, WORD);
    ch->reactionTimer = 10;
    played.clear();
    character_setGroundHeight(ch, 0.0f);
    EXPECT_FLOAT_EQ(ch->velY, 10.0f);
    EXPECT_TRUE(played.empty());
}

TEST_F(Landing, AFastWallReboundSoundsTheLandingWord) {
    struct Case {
        u32 flagsB;
        float speed;
        u32 sound;
        s32 push;
        bool plays;
    } cases[] = {
        {(1u << 2) | (1u << 12), 20.0f, WORD, 3, true},    // 20 x 0.3 = 6
        {(1u << 2) | (1u << 12), 16.0f, WORD, 3, false},   // 4.8 after the wall
        {(1u << 2) | (1u << 12), 20.0f, 0, 3, false},      // no word
        {(1u << 2), 20.0f, WORD, 3, false},                // no reflection
        {(1u << 2) | (1u << 12), 20.0f, WORD, 0, false},   // no wall met
    };
    for (const Case& c : cases) {
        played.clear();
        Character* ch = &characters[3];
        memset(ch, 0, sizeof *ch);
        ch->classId = 2;
        ch->flagsB = c.flagsB;
        ch->speed = c.speed;
        ch->landingSound = c.sound;
        ch->prevX = -10.0f;  // it moved this update
        wallPushX = c.push;
        character_updateGround(ch, 0.0f);
        if (c.plays) {
            ASSERT_EQ(played.size(), 1u) << c.speed;
            EXPECT_EQ(played[0], WORD);
        } else {
            EXPECT_TRUE(played.empty()) << c.speed << " " << c.flagsB;
        }
    }
}

}  // namespace
