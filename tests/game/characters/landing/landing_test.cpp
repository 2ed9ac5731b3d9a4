// The landing and wall-rebound sounds: a bouncing character that lands hard,
// or a reflecting one that rebounds fast off a wall, plays its landing word
// in its first sound channel. The real sound action and floor search (of a
// flat ground triangle) run; the wall sweep is recorded.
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
#include "game/collision/collision_fixture.h"
#include "game/sound/sound_character.h"
#include "game/sound/sound_effects.h"

namespace {

s32 wallPushX;  // how far the wall sweep moves the character in x (0: no wall)

// The sounds queued on the characters' first channel and not stopped.
std::vector<s32> playedIds() {
    std::vector<s32> out;
    for (s32 i = 0; i < sound_requestCount; i++) {
        const SoundRequest& r = sound_requests[i];
        if (!(r.flags & SOUND_REQ_DROPPED) && (r.key & SOUND_KEY_CHANNEL_A)) out.push_back(r.id);
    }
    return out;
}

}  // namespace

// Still a recorder: the rebound cases need a wall met (or not) at a known
// push, which no small test map here lays out yet.
s32 collision_collideCharacterWalls(Character* ch, s32, s32, float, float, float) {
    if (wallPushX == 0) return 0;
    ch->posX += (float)wallPushX;
    return 1;
}


namespace {

constexpr u32 WORD = 0xFF0102A5;
constexpr s32 WORD_SOUND = 0x2A5;  // the sound the landing word names

struct Landing : ::testing::Test {
    void SetUp() override {
        game_test_fresh_heap();
        // A flat floor at height 0.
        memset(level_sceneSets, 0, sizeof level_sceneSets);
        prop_count = 0;
        collision_visStream = nullptr;
        collision_build_soup({{{{-6000, 0, -6000}, {6000, 0, -6000}, {0, 0, 6000}}}});
        sound_reset();
        memset(sound_listeners, 0, sizeof sound_listeners);  // every listener at the origin
        game_levelState = 0;                                 // no level change pending
        memset(characters, 0, sizeof characters);
        character_frameFactor = 1.0f;
        playerCount = 1;
        action_argument = 0;
        character_current = &characters[3];  // the update pass's character, which the sound action plays on
        wallPushX = 0;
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
        sound_reset();
        Character* ch = bouncer(c.velY, c.percent, c.sound);
        character_setGroundHeight(ch, 0.0f);
        EXPECT_FLOAT_EQ(ch->velY, c.velAfter) << c.velY;
        if (c.plays) {
            EXPECT_EQ(playedIds(), std::vector<s32>{WORD_SOUND}) << c.velY;
        } else {
            EXPECT_TRUE(playedIds().empty()) << c.velY;
        }
    }
    // A reacting character bounces without the sound.
    Character* ch = bouncer(-20.0f, 50, WORD);
    ch->reactionTimer = 10;
    sound_reset();
    character_setGroundHeight(ch, 0.0f);
    EXPECT_FLOAT_EQ(ch->velY, 10.0f);
    EXPECT_TRUE(playedIds().empty());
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
        sound_reset();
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
            EXPECT_EQ(playedIds(), std::vector<s32>{WORD_SOUND}) << c.speed;
        } else {
            EXPECT_TRUE(playedIds().empty()) << c.speed << " " << c.flagsB;
        }
    }
}

}  // namespace
