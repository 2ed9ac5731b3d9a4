// The player's sub-behaviours, read from the state the real routines they
// call leave (death_fakes.cpp): the swimmer's air counter and its thresholds,
// slides on slippery floors, the stagger and the dive to a point.
#include <cstring>

#include <gtest/gtest.h>

#include "death_fakes.h"
#include "game/core/math_random.h"
#include "game/sound/sound_effects.h"
#include "game/characters/character.h"
#include "game/characters/character_death.h"
#include "game/characters/character_motion.h"
#include "game/characters/character_player_states.h"
#include "game/characters/character_class_player.h"
#include "game/characters/character_slots.h"
#include "game/characters/character_update.h"
#include "game/Effects/ClassHooks/classhooks.h"
#include "game/characters/character_death.h"
#include "game/core/view.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "support/game_run.h"

namespace {

struct PlayerStates : ::testing::Test {
    CharacterBrain brain{};
    PadInput pad{};
    Character* ch = &characters[0];

    void SetUp() override {
        game_test_fresh_heap();
        memset(characters, 0, sizeof(Character) * CHARACTER_SLOTS);
        memset(&brain, 0, sizeof brain);
        pad = PadInput{};
        ch->classId = CHARACTER_CLASS_PLAYER;
        ch->brain = &brain;
        ch->health = 6;
        ch->alpha = 255;
        ch->liquidSurfaceY = -10000.0f;
        death_calls.clear();
        death_listen();
        death_resetViews();  // no level change asked for
        sound_reset();
        memset(sound_listeners, 0, sizeof sound_listeners);  // every listener at the origin
        playerCount = 1;
        playerCountMinusOne = 0;
        game_multiplayer = 0;
        game_frameTicks = 2;
        game_frameTime = game_frameTimeInverse = 1.0f;
        character_frameFactor = 1.0f;
        character_frameFactor100 = 100;
        character_controller = &pad;
        character_floorSound = 0;
        cutscene_running = 0;
    }
    void TearDown() override { death_unlisten(); }
};

// The air counter (playerWord) of a diver deep below the surface (head
// under, no rise, no buoyancy), and of one whose head is out: each row is
// one update at 2 ticks.
TEST_F(PlayerStates, TheSwimmersAirCounterAndItsThresholds) {
    struct Row {
        const char* what;
        bool headOut;
        s16 air;
        u8 health;
        u8 deathState;
        s16 airAfter;
        u8 healthAfter;
        std::vector<std::string> calls;
    } rows[] = {
        {"counting", false, 100, 6, 0, 102, 6, {}},
        {"1441: jumps by 120, no warning with health", false, 1439, 6, 0, 1561, 6, {}},
        {"1442: jumps by 120, a warning below 4", false, 1440, 3, 0, 1562, 3, {"sound 1177"}},
        {"1500: past the jump", false, 1498, 6, 0, 1500, 6, {}},
        {"1561: a health point, 60 back", false, 1559, 6, 0, 1501, 5, {}},
        {"a warning at exactly 4", false, 1600, 4, 0, 1542, 3, {"sound 1177"}},
        {"out of air with 1: drowns", false, 1600, 1, 0, 1600, 0, {"message 3", "anim 40 opt 0 speed 10 blend 30"}},
        {"no health, alive: drowns", false, 100, 0, 0, 100, 0, {"message 3", "anim 40 opt 0 speed 10 blend 30"}},
        {"no health, dying: counts on", false, 1440, 0, 2, 1562, 0, {"sound 1177"}},
        {"breath, no gasp", true, 30, 6, 0, 0, 6, {}},
        {"breath, a gasp", true, 721, 6, 0, 0, 6, {"sound 360"}},
        {"breath, a deep gasp", true, 1501, 6, 0, 0, 6, {"sound 423"}},
        {"head out without health: counts on", true, 100, 0, 1, 102, 0, {}},
    };
    death_onCart([&] {
        for (const Row& r : rows) {
            SCOPED_TRACE(r.what);
            SetUp();
            death_animate(ch);
            ch->liquidState = 1;
            ch->liquidSurfaceY = 0.0f;
            ch->posY = -500.0f;
            ch->heightAboveGround = 100.0f;
            ch->headPoint[1] = r.headOut ? 0 : -400;
            ch->playerWord = r.air;
            ch->health = r.health;
            brain.deathState = r.deathState;
            character_updateSwimming(ch, 0.0f);
            EXPECT_EQ(ch->playerWord, r.airAfter);
            EXPECT_EQ(ch->health, r.healthAfter);
            EXPECT_EQ(death_seen(), r.calls);
            EXPECT_EQ(ch->posY, -500.0f);
            EXPECT_EQ(ch->lastGroundY, -500.0f);
        }
    });
}

TEST_F(PlayerStates, ASwimmerLeavesTheLiquidAtTheShore) {
    ch->liquidState = 1;
    ch->liquidSurfaceY = 0.0f;
    ch->posY = -30.0f;  // at least the swim level (-60) + 20
    ch->heightAboveGround = 5.0f;
    ch->pitch = 40.0f;
    character_updateSwimming(ch, 0.0f);
    EXPECT_EQ(ch->liquidState, 0);
    EXPECT_EQ(ch->speed, 15.0f);
    EXPECT_EQ(ch->gravity, 4.0f);
    EXPECT_EQ(ch->soundCodeB, 6);
    // Without a surface the diver stops swimming at once.
    SetUp();
    ch->liquidState = 1;
    ch->pitch = 40.0f;
    character_updateSwimming(ch, 0.0f);
    EXPECT_EQ(ch->liquidState, 0);
    EXPECT_EQ(ch->pitch, 0.0f);
}

// A slippery floor under a human player starts a slide when it moves
// downhill: a skid, or (standing on a kind 8 Character) forward or back by
// its heading. A rough floor or a move across the slope starts none.
TEST_F(PlayerStates, SlidesStartOnSlipperyFloors) {
    struct Row {
        const char* what;
        u32 floorKind;
        bool onKind8;
        s16 heading;
        float moveX, moveZ;
        u8 slideState;
        std::vector<std::string> calls;
    } rows[] = {
        {"a skid", 0, false, 0x4000, 0.0f, -50.0f, 3, {"anim 654 opt 0 speed 20 blend 60"}},
        {"forward", 0, true, 0x4000, 0.0f, -50.0f, 1, {"anim 257 opt 0 speed 10 blend 60"}},
        {"backward", 0, true, (s16)0xC000, 0.0f, -50.0f, 2, {"anim 208 opt 0 speed 10 blend 60"}},
        {"a rough floor", 3, false, 0x4000, 0.0f, -50.0f, 0, {}},
        {"across the slope", 0, false, 0x4000, 50.0f, 0.0f, 0, {}},
    };
    death_onCart([&] {
        for (const Row& r : rows) {
            SCOPED_TRACE(r.what);
            SetUp();
            death_animate(ch);
            // The ground falls 106 for every 100 along +z: downhill (0, 50),
            // slope heading 0x4000, tilt 0 and 1.06 (squared sum 1.12).
            const s16 tri[9] = {0, 0, 0, 100, 0, 0, 0, -106, 100};
            memcpy(ch->groundTri, tri, sizeof tri);
            ch->groundSurface = r.floorKind << 12;
            ch->heading = r.heading;
            if (r.onKind8) {
                characters[6].kind = 8;
                ch->standingOn = 7;
            }
            ch->prevX = ch->prevZ = 0.0f;
            character_updateSliding(ch, 0, r.moveX, r.moveZ);
            EXPECT_EQ(ch->slideState, r.slideState);
            EXPECT_EQ(death_seen(), r.calls);
            EXPECT_EQ(character_floorSound, r.floorKind == 3 ? 0 : 1);
            if (r.floorKind != 3) EXPECT_EQ(ch->slideHeading, 0x4000);
        }
    });
}

TEST_F(PlayerStates, SlidesEndOffTheSlipperyFloor) {
    death_onCart([&] {
        // Leaving the ground mid-slide: launched at least at 22 along the move.
        ch->slideState = 1;
        ch->slideContact = 1;
        ch->heightAboveGround = 10.0f;
        ch->pushX = ch->driftX = 3.0f;
        character_updateSliding(ch, 0, 3.0f, -4.0f);
        EXPECT_EQ(ch->slideContact, 0);
        EXPECT_EQ(ch->speed, 22.0f);
        EXPECT_EQ(ch->headingTarget, (s16)math_angleOfVector(3.0f, 4.0f));
        EXPECT_EQ(ch->driftX, 0.0f);
        EXPECT_EQ(ch->slideState, 1) << "still fast enough";
        // A backward slide that runs out on the ground gets up facing about.
        SetUp();
        death_animate(ch);
        ch->slideState = 2;
        ch->slideHeading = 0x1000;
        ch->speed = 1.0f;
        character_updateSliding(ch, 0, 0.0f, 0.0f);
        EXPECT_EQ(ch->slideState, 0);
        EXPECT_EQ(death_seen(), std::vector<std::string>{"anim 165 opt 0 speed 14 blend 50"});
        EXPECT_EQ(ch->heading, (s16)0x9000);
        EXPECT_EQ(ch->headingTarget, (s16)0x9000);
        EXPECT_EQ(ch->soundCodeA, 60);
        EXPECT_EQ(ch->animRequestCooldown, 30);
        // Any other slide ends below 12.
        SetUp();
        ch->slideState = 1;
        ch->speed = 11.0f;
        character_updateSliding(ch, 0, 0.0f, 0.0f);
        EXPECT_EQ(ch->slideState, 0);
    });
}

TEST_F(PlayerStates, TheStagger) {
    struct Row {
        s16 anim;
        u8 dazed;
        u8 speedPercent;
        bool eyesReset;
    } rows[] = {{0, 0, 32, true}, {0, 1, 25, false}, {167, 0, 50, true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.anim * 10 + r.dazed);
        SetUp();
        ch->animId = r.anim;
        ch->bodyTiltDeg = 10.0f;
        character_brainMore(&brain)->dazed = r.dazed;
        character_brainMore(&brain)->wobblePhase = 64;  // a quarter turn: sine 1
        s32 heading = 0x1234, lean = 7;
        float speed = 20.0f;
        EXPECT_NEAR(character_updateStagger(ch, &heading, &speed, &lean), 1.0f, 1e-4);
        EXPECT_EQ(character_brainMore(&brain)->wobblePhase, 66);
        EXPECT_EQ(character_brainMore(&brain)->wobblePeriod, 166);
        EXPECT_EQ(brain.turnRate, 5);
        EXPECT_EQ(ch->speedPercent, r.speedPercent);
        EXPECT_EQ(ch->bodyTiltDeg, 5.0f);
        EXPECT_EQ(lean, 7);
        EXPECT_EQ(player_headTurnDivisor, 16.0f);
        EXPECT_EQ(ch->eyeTrackTimer, r.eyesReset ? 30 : 0);
    }
    // Leaning animations take the lean from the stick; a moving stagger in
    // animation 170 barely turns and records its heading.
    SetUp();
    pad.stickY = -7;
    ch->animId = 224;
    s32 heading = 0x1234, lean = 0;
    float speed = 0.0f;
    character_updateStagger(ch, &heading, &speed, &lean);
    EXPECT_EQ(lean, -4);
    ch->animId = 170;
    speed = 20.0f;
    character_updateStagger(ch, &heading, &speed, &lean);
    EXPECT_EQ(brain.turnRate, 1);
    EXPECT_EQ(character_brainMore(&brain)->staggerHeading, 0x1234);
}

TEST_F(PlayerStates, TheDiveToAPoint) {
    death_onCart([&] {
        SetUp();
        death_animate(ch);
        character_brainMore(&brain)->divePoint[0] = 100;
        character_brainMore(&brain)->divePoint[1] = 200;
        character_brainMore(&brain)->divePoint[2] = -50;
        brain.diveState = 1;
        character_updateDiveToPoint(ch);
        // 0.4 of the way to (100, 200 - 80, -50).
        EXPECT_FLOAT_EQ(ch->posX, 40.0f);
        EXPECT_FLOAT_EQ(ch->posY, 48.0f);
        EXPECT_FLOAT_EQ(ch->posZ, -20.0f);
        EXPECT_EQ(ch->velY, -10.0f);
        EXPECT_EQ(ch->gravity, 6.2f);
        EXPECT_EQ(ch->lastGroundY, 0.0f);
        EXPECT_EQ(death_seen(), std::vector<std::string>{"anim 20 opt 0 speed 10 blend 60"});
        brain.diveState = 2;
        character_updateDiveToPoint(ch);
        EXPECT_FLOAT_EQ(ch->posY, 120.0f);
        // Falling, it ends on the ground.
        brain.diveState = 4;
        ch->heightAboveGround = 0.4f;
        character_updateDiveToPoint(ch);
        EXPECT_EQ(brain.diveState, 0);
        // Below the liquid surface it swims.
        brain.diveState = 3;
        ch->liquidSurfaceY = 500.0f;
        character_updateDiveToPoint(ch);
        EXPECT_EQ(brain.diveState, 0);
        EXPECT_EQ(ch->liquidState, 1);
        EXPECT_EQ(ch->gravity, 0.0f);
        EXPECT_EQ(ch->velY, 0.0f);
    });
}

}  // namespace
