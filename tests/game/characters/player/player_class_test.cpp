// The player-controlled class and its choices: the surface table, the action
// a button chooses, the take-offs and landings, the locomotion of the
// movement states, and one run of the class handler with its controller
// record put back. The real animations (from the builder cartridge), sounds,
// deaths, floor search of a flat ground triangle and sub-behaviours run; only
// the action codes the choice performs are recorded.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/flow/mode.h"
#include "game/characters/character.h"
#include "game/characters/character_actions.h"
#include "game/characters/character_class_player.h"
#include "game/characters/character_death.h"
#include "game/characters/character_player_actions.h"
#include "game/characters/character_update.h"
#include "game/collision/collision_floor.h"
#include "game/flow/cutscene.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/frontend/fade.h"
#include "game/frontend/msgbox.h"
#include "game/player/player_state.h"
#include "game/sound/sound_effects.h"
#include "support/game_run.h"
#include "game/characters/animation.h"
#include "game/characters/character_kind.h"
#include "game/characters/character_kinds.h"
#include "support/cartridge.h"
#include "game/collision/collision_fixture.h"

namespace {

struct Performed {
    s32 code;
    u16 held, pressed;
    s32 inReaction;
};
std::vector<Performed> performed;

// Whether the real sounds queued or play sound `id`.
bool soundPlayed(s32 id) {
    for (s32 i = 0; i < sound_requestCount; i++)
        if (!(sound_requests[i].flags & SOUND_REQ_DROPPED) && sound_requests[i].id == id) return true;
    for (const SoundSlot& slot : sound_slots)
        if (slot.handle != 0 && slot.id == id) return true;
    return false;
}

// Animations from the builder cartridge: the Character's kind gets a table
// whose animations all load the cartridge's one, and the animation asked
// for last is read from the Character's animation state.
enum : s32 { ANIMATIONS = 1000, PRELOADED = ANIMATIONS - 1 };
struct KindBlock {
    CharacterBehaviourHeader header;
    AnimationEntry table[ANIMATIONS + 1];
};
KindBlock kindBlock;
AnimationState animState;

// Plays the stand-in animation, keeping the Character's animation id: what
// is asked for next is seen afresh.
void forgetAnimation(Character* ch) {
    const s16 id = ch->animId;
    ch->animId = -1;
    character_playAnimation(ch, PRELOADED, 0, 1.0f, 0.0f, 0.0f, 0.0f);
    ch->animId = id;
}

void animate(Character* ch) {
    memset(&kindBlock, 0, sizeof kindBlock);
    for (s32 i = 0; i < ANIMATIONS; i++) kindBlock.table[i].animation = 1;
    kindBlock.table[ANIMATIONS].animation = ANIMATION_TABLE_END;
    kindBehaviours[ch->kind] = kindBlock.table;
    kindAnimCounts[ch->kind] = ANIMATIONS;
    memset(&animState, 0, sizeof animState);
    ch->anim = &animState;
    ch->animKind = CART_CHARACTER_KIND;
    ch->updatedThisFrame = 1;  // blends are taken
    forgetAnimation(ch);
}

}  // namespace

// Stays a recorder: what is tested is the code chosen and the buttons given
// with it; the real dispatcher runs that code's handler, whose animations,
// items and messages do not tell which code ran.
s32 character_performAction(Character*, u16 held, u16 pressed, s32, float, s32 code, s32 inReaction, s32, s32) {
    performed.push_back({code, held, pressed, inReaction});
    return 0;
}

namespace {

constexpr u16 A = 0x8000, B = 0x4000, Z = 0x2000, L = 0x0020;

struct PlayerClass : ::testing::Test {
    CharacterBrain brain = {};
    PadInput pad = {};
    Character* ch = nullptr;
    // Runs the test's body with the builder cartridge as the ROM (the heap
    // made fresh), a flat floor at height 0 under everything the tests do
    // and the Character animated.
    void onCart(std::function<void()> body) {
        static u8* image = cart_builder_level_image("player_class");
        game_test_run_on_cart(image, [&] {
            memset(level_sceneSets, 0, sizeof level_sceneSets);
            prop_count = 0;
            collision_visStream = nullptr;
            collision_build_soup({{{{-6000, 0, -6000}, {6000, 0, -6000}, {0, 0, 6000}}}});
            animate(ch);
            body();
            kindBehaviours[ch->kind] = nullptr;
            kindAnimCounts[ch->kind] = 0;
        });
    }
    void SetUp() override {
        memset(characters, 0, sizeof characters);
        performed.clear();
        memset(msgbox_available, 0, sizeof msgbox_available);
        sound_reset();
        memset(sound_listeners, 0, sizeof sound_listeners);  // every listener at the origin
        game_levelState = 0;                                 // no level change pending
        playerCount = 1;
        game_currentMap = 0;
        game_multiplayer = 0;
        game_frameTicks = 2;
        game_levelEntryPhase = 0;
        cutscene_runningOf(0) = 0;
        cutscene_player.actorLock = 0;
        character_frameFactor = 1.0f;
        character_frameFactor100 = 100;
        character_viewHeading = 0;
        character_floorSound = 0;
        player_buttonsPressed = player_buttonsPressedRaw = 0;
        memset(pad_pressed, 0, sizeof pad_pressed);
        ch = &characters[0];
        character_current = ch;
        character_currentSlot = 0;
        character_controller = &pad;
        ch->classId = 1;
        ch->kind = 7;
        ch->health = 3;
        ch->brain = &brain;
        ch->timeScale = 1.0f;
        ch->liquidSurfaceY = -10000.0f;
    }
    // The animation asked for since the last forgetAnimation(), or -1.
    s32 lastAnim() const {
        const s32 n = animState.animNumber[0] & 0x7FFF;
        return ch->anim != &animState || n == PRELOADED ? -1 : n;
    }
};

// Surface kinds (bits 0-4 of the floor's surface word) give the sink target,
// (base - speed) x factor x 0.1 truncated, and a speed limit taken only when
// none is set. Kinds past the 22 rows read as a plain floor.
TEST_F(PlayerClass, TheSurfaceTableSinksAndSlowsByFloorKind) {
    onCart([&] {
        struct Case {
            u32 surface;
            float speed;
            s16 sink;
            u8 percent;
        } cases[] = {
            {0, 0.0f, 0, 0},
            {7, 0.0f, -22, 50},     // (45 - 0) x -5 x 0.1 = -22.5
            {7, 45.0f, 0, 50},      // at speed 45 it does not sink
            {7, 20.0f, -12, 50},    // (45 - 20) x -5 x 0.1 = -12.5
            {10, 30.0f, -6, 90},    // factor 0: the base itself
            {12, 0.0f, -26, 40},    // 44 x -6 x 0.1 = -26.4
            {14, 0.0f, -100, 0},
            {18, 4.0f, -16, 80},    // 40 x -4 x 0.1
            {19, 0.0f, -100, 30},
            {21, 0.0f, -64, 64},
            {0x1000 | 7, 0.0f, -22, 50},  // only the low 5 bits count
            {22, 0.0f, 0, 0},
            {31, 10.0f, 0, 0},
        };
        for (const Case& c : cases) {
            ch->groundSurface = c.surface;
            ch->speed = c.speed;
            ch->speedPercent = 0;
            ch->drawOffsetTarget = 99;
            character_applySurface(ch);
            EXPECT_EQ(ch->drawOffsetTarget, c.sink) << c.surface << " at " << c.speed;
            EXPECT_EQ(ch->speedPercent, c.percent) << c.surface;
        }
        // A speed limit already set stays.
        ch->groundSurface = 7;
        ch->speedPercent = 75;
        character_applySurface(ch);
        EXPECT_EQ(ch->speedPercent, 75);
    });
}

// The sink eases by a twelfth of the gap plus one and never passes the
// target; standing on kind 14 at last kills with death kind 3 once deeper
// than -93.
TEST_F(PlayerClass, TheSinkEasesTowardItsTargetWithoutPassingIt) {
    onCart([&] {
        ch->drawOffsetTarget = -22;
        std::vector<s16> steps;
        for (int i = 0; i < 6; i++) {
            character_easeSink(ch);
            steps.push_back(ch->drawOffsetY);
        }
        // -22/12 + 1 = -2 (toward zero), then -20/12 + 1 ...
        EXPECT_EQ(steps, (std::vector<s16>{-2, -4, -6, -8, -10, -12}));
        for (int i = 0; i < 40; i++) character_easeSink(ch);
        EXPECT_EQ(ch->drawOffsetY, -22);
        ch->drawOffsetTarget = 0;
        for (int i = 0; i < 40; i++) character_easeSink(ch);
        EXPECT_EQ(ch->drawOffsetY, 0);
    });
}

// The action code that a frame performs, by the situation.
TEST_F(PlayerClass, TheActionChoiceFollowsTheCodeTheRideAndTheState) {
    onCart([&] {
        struct Case {
            const char* what;
            u8 actionBase, fallback, state, idleMode, moveState, riddenKind, reaction;
            u16 held;
            s32 code;  // performed, -1 none
        } cases[] = {
            {"the behaviour's code", 5, 0, 0, 0, 0, 0, 0, 0, 5},
            {"bit 7 of the code is not part of it", 0x85, 0, 0, 0, 0, 0, 0, 0, 5},
            {"the fallback when there is none", 0, 7, 0, 0, 0, 0, 0, 0, 7},
            {"no code: nothing performed", 0, 0, 0, 0, 0, 0, 0, 0, -1},
            {"L with the message present asks", 5, 0, 0, 0, 0, 0, 0, L, 26},
            {"the idle mode", 5, 0, 0, 1, 0, 0, 0, 0, 60},
            {"a movement state performs nothing", 5, 0, 0, 0, 1, 0, 0, 0, -1},
            {"riding kind 12", 5, 0, 0, 0, 0, 12, 0, 0, 8},
            {"riding kind 35", 5, 0, 0, 0, 0, 35, 0, 0, 27},
            {"riding kind 138", 5, 0, 0, 0, 0, 138, 0, 0, 27},
            {"riding kind 40: none", 5, 0, 0, 0, 0, 40, 0, 0, -1},
            {"riding another kind", 5, 0, 0, 0, 0, 99, 0, 0, 14},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            performed.clear();
            brain = {};
            brain.actionBase = c.actionBase;
            brain.fallbackAction = c.fallback;
            brain.idleMode = c.idleMode;
            brain.moveState = c.moveState;
            memset(msgbox_available, 0xFF, sizeof msgbox_available);  // every message present
            ch->ownerSlotPlus1 = 0;
            if (c.riddenKind != 0) {
                characters[2].classId = 2;
                characters[2].kind = c.riddenKind;
                ch->ownerSlotPlus1 = 3;
            }
            character_selectAction(ch, c.held, 0, 0, 0.0f);
            if (c.code < 0) {
                EXPECT_TRUE(performed.empty());
            } else {
                ASSERT_EQ(performed.size(), 1u);
                EXPECT_EQ(performed[0].code, c.code);
            }
        }
    });
}

TEST_F(PlayerClass, AStateIsPerformedOnceForcedAndAReactionTakesTheButtons) {
    onCart([&] {
        // A state other than the code: performed first (forced) with the state
        // as the code, then the code; the state is cleared.
        brain.actionBase = 5;
        brain.state = 9;
        character_selectAction(ch, A, A, 0, 0.0f);
        ASSERT_EQ(performed.size(), 2u);
        EXPECT_EQ(performed[0].code, 9);
        EXPECT_EQ(performed[1].code, 5);
        EXPECT_EQ(brain.state, 0);
        EXPECT_EQ(brain.actionBase, 5);
        // In a reaction the buttons count as none and the in-reaction flag is set.
        performed.clear();
        ch->reactionTimer = 20;
        character_selectAction(ch, A | B, A | B, 0, 0.0f);
        ASSERT_EQ(performed.size(), 1u);
        EXPECT_EQ(performed[0].held, 0);
        EXPECT_EQ(performed[0].pressed, 0);
        EXPECT_EQ(performed[0].inReaction, 1);
        // While cutscene track 0 runs nothing is chosen.
        performed.clear();
        cutscene_runningOf(0) = 1;
        EXPECT_EQ(character_selectAction(ch, 0, 0, 0, 0.0f), SELECT_ACTION_IN_CUTSCENE);
        EXPECT_TRUE(performed.empty());
    });
}

// Jumps from the ground: the vertical speed, gravity, stage and animation.
TEST_F(PlayerClass, TheGroundJumpTakesOffByMovementAndFloor) {
    onCart([&] {
        struct Case {
            const char* what;
            float speed;
            u8 moveState, hop;
            u32 surface;
            float velY, gravity;
            u8 stage;
            s32 anim;
        } cases[] = {
            {"standing", 0.0f, 0, 0, 0, 59.0f, 4.0f, 1, 50},
            {"running", 20.0f, 0, 0, 0, 59.0f, 4.0f, 2, 55},
            {"movement state 1", 0.0f, 1, 0, 0, 40.0f, 4.0f, 1, 50},
            {"surface 12", 0.0f, 0, 0, 12, 59.0f * 0.7f, 4.0f, 1, 50},
            {"surface 19 while running", 20.0f, 0, 0, 19, 59.0f * 0.55f, 4.0f, 2, 50},
            {"the hop", 0.0f, 0, 1, 0, 47.0f, 6.0f, 0, 50},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            brain = {};
            forgetAnimation(ch);
            brain.moveState = c.moveState;
            brain.hopJump = c.hop;
            brain.jumpHeading = 0x1234;
            ch->speed = c.speed;
            ch->groundSurface = c.surface;
            ch->heightAboveGround = 0.0f;
            ch->velY = -4.0f;
            ch->soundCodeB = 0;
            pad.buttons = A;
            player_buttonsPressed = A;
            character_playerJump(ch, &pad);
            EXPECT_FLOAT_EQ(ch->velY, c.velY);
            EXPECT_FLOAT_EQ(ch->gravity, c.gravity);
            EXPECT_EQ(brain.jumpStage, c.stage);
            EXPECT_EQ(lastAnim(), c.anim);
            EXPECT_EQ(brain.jumpGrace, 0);
            if (!c.hop) EXPECT_EQ(ch->heading, 0x1234);
            EXPECT_FLOAT_EQ(ch->heightAboveGround, 80.0f);
        }
        // Releasing A while rising turns speed flags 2 into 1 and gravity 6.2.
        pad.buttons = 0;
        player_buttonsPressed = 0;
        ch->speedFlags = 2;
        ch->gravity = 4.0f;
        character_playerJump(ch, &pad);
        EXPECT_EQ(ch->speedFlags, 1);
        EXPECT_FLOAT_EQ(ch->gravity, 6.2f);
        // No take-off in the air without a grace, nor with the jump lock.
        for (int locked = 0; locked < 2; locked++) {
            brain = {};
            brain.jumpLock = (u8)locked;
            ch->heightAboveGround = locked ? 0.0f : 30.0f;
            ch->velY = -4.0f;
            ch->gravity = 5.0f;
            pad.buttons = player_buttonsPressed = A;
            character_playerJump(ch, &pad);
            EXPECT_FLOAT_EQ(ch->velY, -4.0f) << locked;
        }
    });
}

// Landing after falls around the hard and lethal limits (an ordinary player
// of kind 7, behaviour state 0, health 3, an ordinary floor).
TEST_F(PlayerClass, LandingsAtTheHardAndLethalFallLimits) {
    onCart([&] {
        struct Case {
            const char* what;
            s32 map;
            float lastGround, fall;
            u8 landing, health;
            bool killed;
            s32 anim;
        } cases[] = {
            {"600 is ordinary", 0, 0.0f, 600.0f, 1, 3, false, 54},
            {"600.1 is hard", 0, 0.0f, 600.1f, 2, 2, false, 39},
            {"1800 is hard, not lethal", 0, 0.0f, 1800.0f, 2, 2, false, 39},
            {"1800.1 is lethal", 0, 0.0f, 1800.1f, 2, 0, true, -1},
            {"1000.1 is lethal on map 67", 67, 0.0f, 1000.1f, 2, 0, true, -1},
            {"1000.1 on another map is only hard", 0, 0.0f, 1000.1f, 2, 2, false, 39},
            {"an unset last ground never kills", 0, 90000.0f, 5000.0f, 2, 2, false, 39},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            brain = {};
            forgetAnimation(ch);
                game_currentMap = (u32)c.map;
            ch->health = 3;
            ch->reactionTimer = 0;
            ch->flyFlags = 0;
            ch->speed = 0.0f;
            ch->moveSpeedFactor = 0.0f;
            ch->groundSurface = 0;
            ch->heightAboveGround = 30.0f;
            // The floor at 0; the Character just below it after a fall of c.fall
            // (from the float values the game compares).
            const float floorY = 0.0f;
            ch->posY = -0.5f;
            ch->lastGroundY = c.lastGround == 0.0f ? ch->posY + c.fall : c.lastGround;
            ch->velY = -60.0f;
            character_playerLand(ch, floorY);
            EXPECT_EQ(brain.landingKind, c.landing);
            EXPECT_EQ(ch->health, c.health);
            // A lethal fall kills with death kind 8 (the death animation follows);
            // the others land with their animation.
            const bool killed = brain.deathState != DEATH_STATE_ALIVE && brain.deathKind == 8;
            EXPECT_EQ(killed, c.killed);
            if (c.killed) {
                EXPECT_TRUE(lastAnim() != 39 && lastAnim() != 54) << lastAnim();
            } else {
                EXPECT_EQ(lastAnim(), c.anim);
            }
            if (c.landing == 2) {
                EXPECT_EQ(ch->inputLockTimer, 30);
                if (!c.killed) EXPECT_EQ(ch->soundCodeB, 254);  // the death sets its own sound code
            }
            EXPECT_FLOAT_EQ(ch->posY, floorY);
            EXPECT_FLOAT_EQ(ch->heightAboveGround, 0.0f);
        }
        // A deadly floor kills whatever the height of the fall: the player
        // loses its life (class 41) with the fade-out death.
        brain = {};
        game_currentMap = 0;
        ch->groundSurface = 0x1000;
        ch->posY = -0.5f;
        ch->lastGroundY = 0.0f;
        character_playerLand(ch, 0.0f);
        EXPECT_EQ(ch->classId, 41);
        EXPECT_EQ(brain.deathKind, DEATH_KIND_FADE_OUT);
        EXPECT_NE(brain.deathState, DEATH_STATE_ALIVE);
    });
}

// The locomotion of the movement states: the animation by state and speed.
TEST_F(PlayerClass, TheLocomotionOfTheMovementStatesByStateAndSpeed) {
    onCart([&] {
        struct Case {
            u8 state;
            float factor, speed;
            s32 anim;
            u8 percent;
        } cases[] = {
            {9, 5.0f, 5.0f, 126, 0},   {21, 5.0f, 5.0f, 237, 0},  {22, 5.0f, 5.0f, 232, 0},
            {33, 5.0f, 5.0f, 291, 110}, {33, 15.0f, 15.0f, 292, 110}, {34, 5.0f, 5.0f, 347, 80},
            {34, 20.0f, 20.0f, 348, 80}, {35, 20.0f, 20.0f, 354, 80}, {36, 5.0f, 5.0f, 344, 80},
            {37, 5.0f, 5.0f, 215, 80}, {38, 20.0f, 20.0f, 377, 80}, {45, 20.0f, 20.0f, 433, 0},
            {46, 5.0f, 5.0f, 432, 0},  {55, 20.0f, 20.0f, 502, 0}, {56, 5.0f, 5.0f, 481, 0},
            {57, 20.0f, 20.0f, 493, 0}, {58, 20.0f, 20.0f, 507, 80}, {59, 5.0f, 5.0f, 547, 55},
            {18, 20.0f, 20.0f, 248, 0}, {24, 5.0f, 5.0f, 236, 0},  {65, 5.0f, 5.0f, 236, 0},
            {25, 5.0f, 10.0f, 274, 0}, {64, 5.0f, 20.0f, 273, 0},
        };
        for (const Case& c : cases) {
            forgetAnimation(ch);
            brain = {};
            brain.state = c.state;
            ch->moveSpeedFactor = c.factor;
            ch->speed = c.speed;
            ch->speedPercent = 0;
            ch->animId = 0;
            EXPECT_EQ(character_pickLocomotionAnim(ch, 0, c.speed, c.speed, c.speed), c.anim) << (int)c.state;
            EXPECT_EQ(lastAnim(), c.anim) << (int)c.state;
            EXPECT_EQ(ch->speedPercent, c.percent) << (int)c.state;
        }
        // Standing in a state: the standing chooser.
        forgetAnimation(ch);
        brain.state = 34;
        ch->moveSpeedFactor = 0.5f;
        EXPECT_EQ(character_pickLocomotionAnim(ch, 0, 0.0f, 0.0f, 0.0f), ACTION_REFUSED);
        EXPECT_EQ(lastAnim(), -1);
        // The turn of the moving heading and movement state 2 come first.
        brain.moveHeadingTime = 5;
        EXPECT_EQ(character_pickLocomotionAnim(ch, 0, 24.0f, 0.0f, 0.0f), 76);
        brain.moveHeadingTime = 0;
        brain.moveState = 2;
        EXPECT_EQ(character_pickLocomotionAnim(ch, 0, 24.0f, 0.0f, 0.0f), 5);
    });
}

// Special move 5 follows the first character of kind 108; without one it
// does nothing.
TEST_F(PlayerClass, TheKind108MoveDoesNothingWithoutThatCharacter) {
    onCart([&] {
        brain.specialAction = 5;
        ch->posY = 40.0f;
        ch->speedFlags = 0;
        character_doSpecialMove(ch, 0, 0, 0, 0.0f);
        EXPECT_EQ(brain.specialAction, 0);
        EXPECT_EQ(ch->speedFlags, 0);
        EXPECT_FLOAT_EQ(ch->posY, 40.0f);
        EXPECT_EQ(lastAnim(), -1);
        characters[4].classId = 2;
        characters[4].kind = 108;
        brain.specialAction = 5;
        character_doSpecialMove(ch, 0, 0, 0, 0.0f);
        EXPECT_EQ(ch->speedFlags, 1);
        EXPECT_EQ(characters[4].specialState, 100);
        EXPECT_EQ(lastAnim(), 56);
    });
}

// One run of the handler: the stick steers and accelerates the Character,
// and inputs taken away by a script lock are cleared for the handler and put
// back in the controller record afterwards; a computer player's record is
// the same after the handler as before it.
TEST_F(PlayerClass, TheHandlerSteersAndPutsBackTheControllerRecord) {
    onCart([&] {
        ch->prevX = ch->posX = 100.0f;
        ch->prevZ = ch->posZ = 200.0f;
        ch->lastGroundY = 0.0f;
        ch->gravity = 5.0f;
        // The stick straight up (speed 35) steers along the camera's heading +
        // 0x4000, which the Character already faces.
        ch->heading = ch->headingTarget = 0x4000;
        pad = {0, 0, 80, {0, 0}};
        for (int frame = 0; frame < 3; frame++) {
            ch->prevX = ch->posX, ch->prevY = ch->posY, ch->prevZ = ch->posZ;
            character_updateClassPlayer(ch);
        }
        EXPECT_EQ(player_inputBlock & INPUT_BLOCK_STEERS, INPUT_BLOCK_STEERS);
        // Three frames of acceleration 1.0, each moving half the speed.
        EXPECT_FLOAT_EQ(ch->speed, 3.0f);
        const float moved = std::hypot(ch->posX - 100.0f, ch->posZ - 200.0f);
        EXPECT_NEAR(moved, 0.5f * (1.0f + 2.0f + 3.0f), 1e-3f);
        EXPECT_EQ(brain.brainButtons, 0);

        // A script lock takes the stick away for this handler only.
        ch->inputLockTimer = 20;
        const float before = ch->speed;
        pad = {A, 0, 80, {0, 0}};
        pad_pressed[0] = A;
        character_updateClassPlayer(ch);
        EXPECT_NE(player_inputBlock & INPUT_BLOCK_SCRIPT, 0u);
        EXPECT_LT(ch->speed, before);   // no stick: it brakes
        EXPECT_EQ(ch->velY < 0.0f, true);  // and A did not jump
        EXPECT_EQ(pad.buttons, A);
        EXPECT_EQ(pad.stickY, 80);
        EXPECT_EQ(ch->inputLockTimer, 18);  // lowered by the frame's ticks

        // A computer player steers by its virtual controls; the record is kept.
        ch->inputLockTimer = 0;
        brain.aimMode = 1;
        brain.stick[1] = 80;
        pad = {0x1234, 5, -7, {0, 0}};
        u8 script[4] = {};
        ch->script = script;
        ch->scriptWait = 500;  // the behaviour's script step counts it down
        character_updateClassPlayer(ch);
        EXPECT_EQ(pad.buttons, 0x1234);
        EXPECT_EQ(pad.stickX, 5);
        EXPECT_EQ(pad.stickY, -7);
        EXPECT_EQ(ch->scriptWait, 400);  // the behaviour ran once
        ch->script = nullptr;
    });
}

// A dying player's view zoom above 0.75 takes the controls away.
TEST_F(PlayerClass, AViewZoomAboveThreeQuartersTakesTheControls) {
    onCart([&] {
        pad = {A, 0, 80, {0, 0}};
        fade_views[0].irisFollow = 1;
        fade_views[0].irisValue = 0.8f;
        character_updateClassPlayer(ch);
        EXPECT_NE(player_inputBlock & INPUT_BLOCK_VIEW_ZOOM, 0u);
        EXPECT_FLOAT_EQ(ch->speed, 0.0f);
        EXPECT_EQ(pad.stickY, 80);
        fade_views[0].irisValue = 0.75f;
        character_updateClassPlayer(ch);
        EXPECT_EQ(player_inputBlock & INPUT_BLOCK_VIEW_ZOOM, 0u);
        EXPECT_GT(ch->speed, 0.0f);
        // Game mode 2 lets a dying player keep the controls.
        fade_views[0].irisValue = 0.8f;
        mode_number = 2;
        character_updateClassPlayer(ch);
        EXPECT_EQ(player_inputBlock & INPUT_BLOCK_VIEW_ZOOM, 0u);
        mode_number = 0;
        fade_views[0] = FadeView{};
    });
}

}  // namespace

// The glide: A pressed again in the air glides; let go, it goes on to stage
// 19 and ends as the jump's rules say (the busy code, the fall animation on
// the current Character), then the landing. The effect the glide attaches
// has no data here: it is left out, and nothing of the glide waits for it
// (no PORT_SOFT_STUBS in this test program).
TEST_F(PlayerClass, TheGlideStartsGoesOnAndEndsWithoutItsEffect) {
    onCart([&] {
        brain.jumpStage = 2;  // a running jump
        ch->heightAboveGround = 60.0f;
        ch->posY = 160.0f;
        ch->speed = 20.0f;
        ch->velY = 12.0f;
        ch->soundCodeB = 0;
        alignas(8) static u8 playerRecord[PLAYER_RECORD_SIZE];
        memset(playerRecord, 0, sizeof playerRecord);
        ch->player = playerRecord;  // the glide's sound is a player's: it plays centred
        pad.buttons = A;
        player_buttonsPressed = A;
        character_playerJump(ch, &pad);
        EXPECT_EQ(brain.jumpStage, 3);
        EXPECT_FLOAT_EQ(ch->speed, 6.0f);
        EXPECT_FLOAT_EQ(ch->gravity, 1.0f);
        EXPECT_FLOAT_EQ(ch->velY, 0.0f);
        EXPECT_FLOAT_EQ(ch->lastGroundY, 160.0f);
        EXPECT_EQ(ch->speedFlags, 1);
        EXPECT_EQ(lastAnim(), 233);
        EXPECT_TRUE(soundPlayed(1566));

        // A let go: below stage 19 the glide goes on, two ticks a frame.
        pad.buttons = 0;
        player_buttonsPressed = 0;
        for (int stage = 5; stage < 19; stage += 2) {
            SCOPED_TRACE(stage);
            character_playerJump(ch, &pad);
            EXPECT_EQ(brain.jumpStage, stage);
            EXPECT_EQ(ch->soundCodeA, 1);
            EXPECT_EQ(ch->speedPercent, 75);
            EXPECT_EQ(lastAnim(), 233);
            if (stage < 13) EXPECT_FLOAT_EQ(ch->velY, 8.0f);
        }
        character_playerJump(ch, &pad);  // stage 19: the end
        EXPECT_EQ(brain.jumpStage, 0);
        EXPECT_EQ(ch->soundCodeB, 255);
        EXPECT_EQ(ch->flyFlags, 85);
        EXPECT_FLOAT_EQ(ch->gravity, 4.5f);
        EXPECT_EQ(lastAnim(), 56);

        // The landing: from the air (flags 85: bit 4, with bit 6) an ordinary
        // landing with its animation; the busy code waits for the animations'
        // hooks, as after any action animation.
        ch->velY = -20.0f;
        ch->posY = -2.0f;
        ch->lastGroundY = 100.0f;
        character_playerLand(ch, 0.0f);
        EXPECT_EQ(brain.landingKind, 1);
        EXPECT_EQ(ch->soundCodeA, 8);
        EXPECT_EQ(lastAnim(), 54);
        EXPECT_FLOAT_EQ(ch->posY, 0.0f);
        EXPECT_EQ(brain.jumpGrace, 4);
    });
}
