// The behaviour-script interpreter: the wait count-down, labels and jumps,
// the script lists, bad opcodes, the timed moves, and the builder
// cartridge's character running its script frame by frame.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/characters/character.h"
#include "game/characters/character_kind.h"
#include "game/characters/character_kinds.h"
#include "game/core/math_random.h"
#include "game/flow/level_load.h"
#include "game/flow/lifecycle.h"
#include "game/flow/tasklist.h"
#include "game/player/script.h"
#include "support/behaviour_asm.h"
#include "support/cartridge.h"
#include "support/child.h"
#include "support/game_run.h"

namespace {

enum : u8 {
    OP_WAIT = 1,
    OP_GOTO = 8,
    OP_FORWARD_SPEED = 85,
    OP_JUMP = 167,
    OP_NOTHING = 0,
};

// A kind with a behaviour block holding `list` (its animation table empty).
struct FakeKind {
    static constexpr s32 KIND = 30;
    alignas(4) u8 block[KIND_BEHAVIOUR_HEADER + 8] = {};
    std::vector<ScriptListEntry> list;
    AnimationEntry* saved = nullptr;

    explicit FakeKind(const std::vector<std::pair<u8, const u8*>>& scripts) {
        for (const auto& [id, script] : scripts) list.push_back({(u32)(uintptr_t)script, id, {0, 0, 0}});
        list.push_back({0, 0, {0, 0, 0}});
        CharacterBehaviourHeader* h = (CharacterBehaviourHeader*)block;
        h->scriptList = (u32)(uintptr_t)list.data();
        saved = kindBehaviours[KIND];
        kindBehaviours[KIND] = (AnimationEntry*)(block + KIND_BEHAVIOUR_HEADER);
    }
    ~FakeKind() { kindBehaviours[KIND] = saved; }
};

Character* fresh_character(const u8* script = nullptr) {
    Character* ch = &characters[5];
    memset(ch, 0, sizeof *ch);
    ch->classId = 15;
    ch->kind = FakeKind::KIND;
    ch->script = (u8*)script;
    character_current = ch;
    character_currentSlot = 5;
    character_frameFactor100 = 100;
    return ch;
}

}  // namespace

// The wait count-down: (wait, ticks, flags) -> wait after the step, flags,
// and whether the script ran (it sets forward speed 7, then waits 3 frames).
TEST(Script, TheWaitCountsDownAndRunsOutOnce) {
    game_test_fresh_heap();
    BehaviourAsm s;
    s.ins(OP_FORWARD_SPEED, 7);
    s.ins(OP_WAIT, 3, 255, 255, 0x7F);
    struct Case { u16 wait, ticks; u32 flags; u16 waitAfter; u32 flagsAfter; bool ran; };
    const Case cases[] = {
        {25500, 100, 0, 25500, 0, false},       // parked
        {25499, 100, 0, 25399, 0, false},
        {150, 100, 0, 50, 0, false},
        {50, 100, 0, 300, 0, true},             // wrapped below zero: runs out
        {100, 100, 0, 300, 0, true},            // exactly out: runs the same frame
        {1, 0, 0, 1, 0, false},                 // no time passed
        {60000, 100, 0, 300, 0, true},          // above 49999: out at once
        {50099, 100, 0, 49999, 0, false},
        {100, 100, 0x400 | 0x1, 20000, 0x4 | 0x1, false},  // extended, nothing runs
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wait);
        Character* ch = fresh_character(s.bytes().data());
        ch->scriptWait = (s16)c.wait;
        ch->waitFlags = c.flags;
        character_frameFactor100 = c.ticks;
        script_step(ch);
        EXPECT_EQ((u16)ch->scriptWait, c.waitAfter);
        EXPECT_EQ(ch->waitFlags & ~0x10u, c.flagsAfter);
        EXPECT_EQ(ch->speed, c.ran ? 7.0f : 0.0f);
    }
}

// Jumps by count and to labels, and a script that begins with labels.
TEST(Script, JumpsSkipInstructionsOrFindTheLabelAhead) {
    game_test_fresh_heap();
    struct Case { const char* what; std::vector<u8> bytes; float speed; };
    auto script = [](std::function<void(BehaviourAsm&)> f) {
        BehaviourAsm s;
        f(s);
        return s.bytes();
    };
    const Case cases[] = {
        {"target 0: the next instruction", script([](BehaviourAsm& s) {
             s.ins(OP_JUMP, 0);
             s.ins(OP_FORWARD_SPEED, 1);
             s.ins(OP_WAIT, 1);
         }), 1.0f},
        {"target 2 skips two", script([](BehaviourAsm& s) {
             s.ins(OP_JUMP, 2);
             s.ins(OP_FORWARD_SPEED, 1);
             s.ins(OP_FORWARD_SPEED, 2);
             s.ins(OP_FORWARD_SPEED, 3);
             s.ins(OP_WAIT, 1);
         }), 3.0f},
        {"the matching label past others", script([](BehaviourAsm& s) {
             s.ins(OP_JUMP, 252);
             s.label(250);
             s.ins(OP_FORWARD_SPEED, 1);
             s.label(251);
             s.ins(OP_FORWARD_SPEED, 2);
             s.label(252);
             s.label(253);
             s.ins(OP_WAIT, 1);
         }), 0.0f},
        {"a label behind is not found", script([](BehaviourAsm& s) {
             s.label(250);
             s.ins(OP_FORWARD_SPEED, 4);
             s.ins(OP_JUMP, 251);
             s.ins(OP_FORWARD_SPEED, 5);
             s.label(251);
             s.ins(OP_JUMP, 250);
             for (int i = 0; i < 110; i++) s.ins(OP_NOTHING);
             s.ins(OP_WAIT, 1);
             s.label(250);
             s.ins(OP_FORWARD_SPEED, 6);
             s.ins(OP_WAIT, 1);
         }), 4.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Character* ch = fresh_character(c.bytes.data());
        script_step(ch);
        EXPECT_EQ(ch->speed, c.speed);
        EXPECT_EQ(ch->scriptWait, 100);
    }
}

// A label jump that finds nothing within 100 items continues after the last
// one examined.
TEST(Script, ALabelJumpGivesUpAfterAHundredItems) {
    game_test_fresh_heap();
    BehaviourAsm s;
    s.ins(OP_JUMP, 249);
    for (int i = 0; i < 98; i++) s.ins(OP_NOTHING);
    s.ins(OP_WAIT, 1);   // item 99: the jump itself is item 0
    s.ins(OP_WAIT, 2);   // item 100: not examined
    s.label(249);
    s.ins(OP_WAIT, 3);
    Character* ch = fresh_character(s.bytes().data());
    character_current = ch;
    script_jump(249);
    EXPECT_EQ(ch->script, s.bytes().data() + 5 * 99);
}

// Lookups: the kind's list first, then the global list; an unknown id parks.
TEST(Script, FindUsesTheKindsListThenTheGlobalOne) {
    game_test_fresh_heap();
    static const u8 mine[] = {OP_WAIT, 5, 255, 255, 0x7F};
    static const u8 other[] = {OP_WAIT, 6, 255, 255, 0x7F};
    FakeKind kind({{4, mine}, {250, other}, {4, other}});
    fresh_character();
    EXPECT_EQ(script_find(4), mine);
    EXPECT_EQ(script_find(250), other);
    EXPECT_EQ(script_find(1), script_defaultScript);

    // The id the script starts from; a restart of it through op 8.
    Character* ch = fresh_character();
    ch->scriptId = 4;
    script_step(ch);
    EXPECT_EQ(ch->scriptWait, 500);

    // No behaviour block: the default script for every id.
    ch->kind = 31;
    EXPECT_EQ(script_find(4), script_defaultScript);

    // An unknown id: the character stands parked.
    ch = fresh_character();
    ch->scriptId = 77;
    script_step(ch);
    EXPECT_EQ((u16)ch->scriptWait, 25500u);
    script_step(ch);
    EXPECT_EQ((u16)ch->scriptWait, 25500u);
}

// Opcode bytes with no handler stop the script, parked, without running on.
TEST(Script, AnOpcodeWithoutHandlerStopsTheScript) {
    game_test_fresh_heap();
    for (u8 bad : {37, 151, 163, 214, 230, 246}) {
        SCOPED_TRACE((int)bad);
        BehaviourAsm s;
        s.ins(OP_FORWARD_SPEED, 3);
        s.ins(bad, 1, 2, 3, 4);
        s.ins(OP_FORWARD_SPEED, 9);
        s.ins(OP_WAIT, 1);
        Character* ch = fresh_character(s.bytes().data());
        script_step(ch);
        EXPECT_EQ(ch->speed, 3.0f);
        EXPECT_EQ((u16)ch->scriptWait, 25500u);
        EXPECT_EQ(ch->script, s.bytes().data() + 5);
        script_step(ch);
        EXPECT_EQ(ch->speed, 3.0f);
    }
}

// The timed move of op 1: (a, c, d) -> wait, speed factor, animation, flags.
TEST(Script, TheTimedMoveSetsWaitSpeedAnimationAndEndConditions) {
    game_test_fresh_heap();
    struct Case { u8 a, c, d; u16 wait; float factor; u16 anim; u32 flags; };
    const Case cases[] = {
        {255, 255, 0x7F, 25500, 4.0f, 9, 0x1},
        {3, 1, 0x7F, 300, 0.5f, 9, 0x1},
        {3, 2, 0x85, 300, 2.0f, 5, 0x1 | 0x10},
        {3, 0, 0x00, 300, 0.0f, 0, 0x1},
        {250, 255, 0x7F, 25000, 4.0f, 9, 0x1 | 0x22},
        {251, 255, 0x7F, 25100, 4.0f, 9, 0x1 | 0x4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (int)c.a << " " << (int)c.c << " " << (int)c.d);
        BehaviourAsm s;
        s.ins(OP_WAIT, c.a, 0, c.c, c.d);
        Character* ch = fresh_character(s.bytes().data());
        ch->moveSpeedFactor = 4.0f;
        ch->moveAnim = 9;
        ch->moveMode = 3;
        ch->waitFlags = 0x1 | 0x1000 | 0x400 | 0x20 | 0x10 | 0x8 | 0x4 | 0x2;
        script_step(ch);
        EXPECT_EQ((u16)ch->scriptWait, c.wait);
        EXPECT_EQ(ch->moveSpeedFactor, c.factor);
        EXPECT_EQ(ch->moveAnim, c.anim);
        EXPECT_EQ(ch->waitFlags, c.flags);
        EXPECT_EQ(ch->moveMode, 0);
    }
}

// Op 1 with a = 0 sets no wait: the settings apply and the script runs on.
TEST(Script, AZeroWaitRunsOnInTheSameFrame) {
    game_test_fresh_heap();
    BehaviourAsm s;
    s.ins(OP_WAIT, 0, 0, 2, 0x03);
    s.ins(OP_FORWARD_SPEED, 8);
    s.ins(OP_WAIT, 1, 0, 255, 0x7F);
    Character* ch = fresh_character(s.bytes().data());
    script_step(ch);
    EXPECT_EQ(ch->moveSpeedFactor, 2.0f);
    EXPECT_EQ(ch->moveAnim, 3);
    EXPECT_EQ(ch->speed, 8.0f);
    EXPECT_EQ(ch->scriptWait, 100);
}

// Op 8: b = 0 restarts the own script, d a new own id for later restarts.
TEST(Script, GotoScriptRestartsAndRenamesTheOwnScript) {
    game_test_fresh_heap();
    BehaviourAsm one, five;
    one.ins(OP_FORWARD_SPEED, 1);
    one.ins(OP_WAIT, 1);
    one.ins(OP_GOTO, 0, 0, 0, 5);
    five.ins(OP_FORWARD_SPEED, 5);
    five.ins(OP_WAIT, 1);
    FakeKind kind({{3, one.bytes().data()}, {5, five.bytes().data()}});
    Character* ch = fresh_character();
    ch->scriptId = 3;
    script_step(ch);
    EXPECT_EQ(ch->speed, 1.0f);
    ch->speed = 0.0f;
    script_step(ch);  // restart: script 3 again, now called 5
    EXPECT_EQ(ch->scriptId, 5);
    EXPECT_EQ(ch->speed, 1.0f);
    script_step(ch);
    EXPECT_EQ(ch->speed, 5.0f);
}

namespace {

u8* builder_rom() {
    static u8* image = cart_builder_level_image("script_builder");
    return image;
}

}  // namespace

// The builder's character, spawned at level load, runs its script frame by
// frame at 100 ticks a frame.
TEST(Script, TheBuildersCharacterRunsItsScriptFrameByFrame) {
    game_test_run_on_cart(builder_rom(), [] {
        memset(characters, 0, sizeof(Character) * CHARACTER_SLOTS);
        // The level load's task pass moves the progress block: it must be a heap block.
        progress_block = nullptr;
        progress_relocate();
        game_nextMap = 0;
        level_load();
        Character* ch = &characters[0];
        ASSERT_EQ(ch->classId, CART_CHARACTER_CLASS);
        ASSERT_EQ(ch->scriptId, CART_CHARACTER_SCRIPT);
        ASSERT_EQ(ch->script, nullptr);
        std::vector<u8> expected = cart_character_script();

        // Per frame: the wait left, forward speed, speed factor, movement
        // animation, waitFlags bit 0x10, and where the script goes on (offset).
        struct Frame { u16 wait; float speed, factor; u16 anim; bool keep; u32 at; };
        const Frame frames[] = {
            {200, 12, 3.0f, 0, false, 10},   // speed 12, wait 2 at factor 3
            {100, 12, 3.0f, 0, false, 10},
            {100, 12, 0.5f, 5, true, 26},   // jumped past speed 99 to the label
            {200, 12, 3.0f, 5, false, 10},   // restarted
            {100, 12, 3.0f, 5, false, 10},
            {100, 12, 0.5f, 5, true, 26},
        };
        u8* start = nullptr;
        for (const Frame& f : frames) {
            SCOPED_TRACE(&f - frames);
            character_current = ch;
            character_currentSlot = 0;
            character_frameFactor100 = 100;
            script_step(ch);
            if (start == nullptr) {
                start = ch->script - 10;
                EXPECT_EQ(memcmp(start, expected.data(), expected.size()), 0);
            }
            EXPECT_EQ((u16)ch->scriptWait, f.wait);
            EXPECT_EQ(ch->speed, f.speed);
            EXPECT_EQ(ch->moveSpeedFactor, f.factor);
            EXPECT_EQ(ch->moveAnim, f.anim);
            EXPECT_EQ((ch->waitFlags & 0x10) != 0, f.keep);
            EXPECT_EQ(ch->script - start, (s32)f.at);
        }
    });
}

// The motion opcodes: fields after one step from the same starting record.
TEST(Script, MotionOpcodesSetSpeedsGravityAndHeight) {
    game_test_fresh_heap();
    struct Case { const char* what; u8 op, a, b, c, d; float velY, gravity, posY; s8 hop; };
    const Case cases[] = {
        {"op 6: both", 6, 0x2C, 0xFE, 0x01, 0, 300.0f, -2.0f, 10.0f, 0},
        {"op 6: gravity only", 6, 0x2C, 0xFE, 0x01, 1, 1.5f, -2.0f, 10.0f, 0},
        {"op 6: speed only", 6, 0x00, 0xFE, 0xFF, 2, -256.0f, 3.0f, 10.0f, 0},
        {"op 15: down", 15, 40, 5, 1, 7, -40.0f, 5.0f, 10.0f, 7},
        {"op 15: zeros keep", 15, 0, 0, 0, 9, 1.5f, 3.0f, 10.0f, 9},
        {"op 54: raise", 54, 3, 0, 0, 0, 1.5f, 3.0f, 310.0f, 0},
        {"op 54: absolute", 54, 3, 0, 0, 1, 1.5f, 3.0f, 1800.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BehaviourAsm s;
        s.ins(c.op, c.a, c.b, c.c, c.d);
        s.ins(OP_WAIT, 1);
        Character* ch = fresh_character(s.bytes().data());
        ch->velY = 1.5f;
        ch->gravity = 3.0f;
        ch->posY = 10.0f;
        script_step(ch);
        EXPECT_EQ(ch->velY, c.velY);
        EXPECT_EQ(ch->gravity, c.gravity);
        EXPECT_EQ(ch->posY, c.posY);
        EXPECT_EQ(ch->hopSpeed, c.hop);
    }
}

// Op 117 draws vertical speed, heading and speed in that order.
TEST(Script, ARandomHopDrawsInOrder) {
    game_test_fresh_heap();
    math_randomSeed(1234);
    u32 r1 = math_randomAlt(), r2 = math_randomAlt(), r3 = math_randomAlt();
    BehaviourAsm s;
    s.ins(117, 4, 0, 255, 0x7F);
    Character* ch = fresh_character(s.bytes().data());
    math_randomSeed(1234);
    script_step(ch);
    EXPECT_EQ(ch->velY, (float)(55 + r1 % 20));
    EXPECT_EQ((u16)ch->headingTarget, (u16)(r2 % 65535));
    EXPECT_EQ(ch->speed, (float)(15 + r3 % 20));
    EXPECT_EQ(ch->moveSpeedFactor, ch->speed);
    EXPECT_EQ(ch->gravity, 2.0f);
    EXPECT_EQ(ch->moveMode, 7);
    EXPECT_EQ(ch->scriptWait, 400);
}

// Op 204 adds a random offset to the animation; a spread of 0 adds none.
TEST(Script, ARandomAnimationOffsetOfSpreadZeroKeepsTheAnimation) {
    game_test_fresh_heap();
    for (u8 spread : {0, 4}) {
        SCOPED_TRACE((int)spread);
        math_randomSeed(99);
        u32 r = math_randomAlt();
        BehaviourAsm s;
        s.ins(204, 2, spread, 255, 0x10);
        Character* ch = fresh_character(s.bytes().data());
        math_randomSeed(99);
        script_step(ch);
        EXPECT_EQ(ch->moveAnim, spread == 0 ? 0x10 : 0x10 + r % spread);
        EXPECT_EQ(ch->moveMode, 1);
        EXPECT_EQ(ch->scriptWait, 200);
    }
}

// Op 69 runs again every frame while the character is higher than a x 50.
TEST(Script, WaitLandedRepeatsUntilLowEnough) {
    game_test_fresh_heap();
    BehaviourAsm s;
    s.ins(69, 2);
    s.ins(OP_FORWARD_SPEED, 6);
    s.ins(OP_WAIT, 1);
    Character* ch = fresh_character(s.bytes().data());
    ch->heightAboveGround = 100.5f;
    script_step(ch);
    EXPECT_EQ(ch->scriptWait, 99);
    EXPECT_EQ(ch->script, s.bytes().data());
    ch->heightAboveGround = 100.0f;
    script_step(ch);  // 99 - 100 wraps: out, and the test runs again
    EXPECT_EQ(ch->speed, 6.0f);
    EXPECT_EQ(ch->scriptWait, 100);
}

// Op 84 frees the character: the step ends there and reads nothing more.
TEST(Script, RemovingTheCharacterEndsTheStep) {
    game_test_fresh_heap();
    for (u8 op : {84, 119}) {
        SCOPED_TRACE((int)op);
        BehaviourAsm s;
        s.ins(op);
        s.ins(OP_FORWARD_SPEED, 6);
        s.ins(OP_WAIT, 1);
        Character* ch = fresh_character(s.bytes().data());
        ch->spawnIndex = 255;
        script_step(ch);
        EXPECT_EQ(ch->classId, 0u);
        EXPECT_EQ(ch->speed, 0.0f);
    }
}

// Conditions: (character state, instruction) -> whether the jump is taken.
// The target is the character in slot 3.
TEST(Script, ConditionsJumpWhenTheyHold) {
    game_test_fresh_heap();
    struct Case {
        const char* what;
        ScriptInstruction ins;
        std::function<void(Character*, Character*)> set;
        bool jumps;
    };
    auto none = [](Character*, Character*) {};
    const Case cases[] = {
        {"22 health equal", {22, 1, 4}, [](Character* c, Character*) { c->health = 4; }, true},
        {"22 health differs", {22, 1, 4}, [](Character* c, Character*) { c->health = 5; }, false},
        {"42 kind equal, c 0", {42, 1, 9, 0}, [](Character*, Character* t) { t->kind = 9; }, true},
        {"42 kind equal, c 1", {42, 1, 9, 1}, [](Character*, Character* t) { t->kind = 9; }, false},
        {"42 kind differs, c 1", {42, 1, 9, 1}, [](Character*, Character* t) { t->kind = 8; }, true},
        {"42 kind differs, c 0", {42, 1, 9, 0}, [](Character*, Character* t) { t->kind = 8; }, false},
        {"95 reacting, b 0", {95, 1, 0}, [](Character*, Character* t) { t->reactionTimer = 2; }, true},
        {"95 dead, b 0", {95, 1, 0}, [](Character*, Character* t) { t->health = 0; }, true},
        {"95 busy, b 1", {95, 1, 1}, [](Character*, Character* t) { t->reactionTimer = 2; }, false},
        {"95 idle, b 1", {95, 1, 1}, none, true},
        {"95 idle, b 0", {95, 1, 0}, none, false},
        {"147 at the point", {147, 1, 6, 0}, [](Character* c, Character*) { c->pathPoint = 6; }, true},
        {"147 elsewhere, c 1", {147, 1, 6, 1}, [](Character* c, Character*) { c->pathPoint = 2; }, true},
        {"147 at the point, c 1", {147, 1, 6, 1}, [](Character* c, Character*) { c->pathPoint = 6; }, false},
        {"147 other sense", {147, 1, 6, 2}, [](Character* c, Character*) { c->pathPoint = 6; }, false},
        {"159 target here", {159, 1}, none, false},
        {"159 target gone", {159, 1}, [](Character*, Character* t) { t->classId = 0; }, true},
        {"164 id equal", {164, 1, 33, 0}, [](Character* c, Character*) { c->id = 33; }, true},
        {"164 id differs, c 1", {164, 1, 33, 1}, [](Character* c, Character*) { c->id = 3; }, true},
        {"171 zone equal", {171, 1, 7, 0}, [](Character* c, Character*) { c->zoneIndex = 7; }, true},
        {"171 zone equal, c 1", {171, 1, 7, 1}, [](Character* c, Character*) { c->zoneIndex = 7; }, false},
        {"172 target's zone", {172, 1, 7, 0, 0}, [](Character*, Character* t) { t->zoneIndex = 7; }, true},
        {"172 target's zone, c 1", {172, 1, 7, 1, 0}, [](Character*, Character* t) { t->zoneIndex = 7; }, false},
        {"172 no target asked, has one", {172, 1, 7, 0, 1}, [](Character*, Character* t) { t->zoneIndex = 7; }, false},
        {"172 no target asked, none", {172, 1, 7, 0, 1}, [](Character* c, Character*) { c->targetSlot = 0; }, true},
        {"123 target slower", {123, 0, 0, 10, 1}, [](Character*, Character* t) { t->speed = 9.5f; }, true},
        {"123 target as fast", {123, 0, 0, 10, 1}, [](Character*, Character* t) { t->speed = 10.0f; }, false},
        {"target slot past the table", {159, 1}, [](Character* c, Character*) { c->targetSlot = 200; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BehaviourAsm s;
        s.ins(c.ins.opcode, c.ins.a, c.ins.b, c.ins.c, c.ins.d);
        s.ins(OP_WAIT, 1);
        s.ins(OP_FORWARD_SPEED, 5);
        s.ins(OP_WAIT, 1);
        Character* t = &characters[3];
        memset(t, 0, sizeof *t);
        t->classId = 15;
        t->health = 3;
        Character* ch = fresh_character(s.bytes().data());
        ch->targetSlot = 3;
        c.set(ch, t);
        script_step(ch);
        EXPECT_EQ(ch->speed == 5.0f, c.jumps);
        EXPECT_EQ(ch->scriptWait, 100);
    }
}

// Op 11 jumps when the random number mod 100 is below c.
TEST(Script, ARandomConditionComparesWithThePercentage) {
    game_test_fresh_heap();
    math_randomSeed(7);
    u32 r = math_randomAlt() % 100;
    for (u32 percent : {r, r + 1}) {
        SCOPED_TRACE(percent);
        BehaviourAsm s;
        s.ins(11, 1, 0, (u8)percent);
        s.ins(OP_WAIT, 1);
        s.ins(OP_FORWARD_SPEED, 5);
        s.ins(OP_WAIT, 1);
        Character* ch = fresh_character(s.bytes().data());
        math_randomSeed(7);
        script_step(ch);
        EXPECT_EQ(ch->speed == 5.0f, percent == r + 1);
    }
}

// Speeds from the first player's: (player speed, a, b, c) -> speed factor and
// wait, for op 198 (no wait) and op 181 (timed move with the clamped speed).
TEST(Script, SpeedsMatchTheFirstPlayersWithinBounds) {
    game_test_fresh_heap();
    struct Case { u8 op; float player; u8 a, b, c; float factor; u16 wait; };
    const Case cases[] = {
        {198, 20.7f, 30, 5, 0, 20.0f, 0},
        {198, 20.7f, 30, 5, (u8)-3, 17.0f, 0},   // 17.7 truncated
        {198, 40.0f, 30, 5, 0, 30.0f, 0},        // at most a
        {198, 2.0f, 30, 5, 0, 5.0f, 0},          // at least b
        {198, 1.0f, 30, 0, 0, 0.5f, 0},          // 1 means half
        {181, 20.7f, 2, 5, 4, 24.0f, 200},
        {181, 300.0f, 2, 5, 0, 250.0f, 200},     // at most 250
        {181, 0.0f, 2, 5, 0, 5.0f, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(&c - cases);
        BehaviourAsm s;
        s.ins(c.op, c.a, c.b, c.c, 0x7F);
        s.ins(OP_WAIT, 1, 0, 255, 0x7F);
        memset(&characters[0], 0, sizeof(Character));
        characters[0].speed = c.player;
        Character* ch = fresh_character(s.bytes().data());
        script_step(ch);
        EXPECT_EQ(ch->moveSpeedFactor, c.factor);
        EXPECT_EQ(ch->scriptWait, c.wait == 0 ? 100 : c.wait);
    }
}

// Op 121: a least speed, or a jitter whose zero range keeps that axis.
TEST(Script, SpeedOrJitterKeepsAnAxisWithAZeroRange) {
    game_test_fresh_heap();
    struct Case { u8 a, b, d; float speed; };
    for (const Case& c : {Case{0, 0, 9, 9.0f}, Case{0, 0, 3, 5.0f}, Case{0, 8, 0, 5.0f}, Case{10, 0, 0, 5.0f},
                          Case{10, 8, 0, 5.0f}}) {
        SCOPED_TRACE(testing::Message() << (int)c.a << " " << (int)c.b << " " << (int)c.d);
        math_randomSeed(3);
        u32 r1 = math_randomAlt(), r2 = math_randomAlt();
        float x = 100.0f, z = 200.0f;
        if (c.d == 0 && c.a != 0) x += (float)(3 * ((s32)(r1 % c.a) - c.a / 2));
        u32 rz = c.a != 0 ? r2 : r1;
        if (c.d == 0 && c.b != 0) z += (float)(3 * ((s32)(rz % c.b) - c.b / 2));
        BehaviourAsm s;
        s.ins(121, c.a, c.b, 0, c.d);
        s.ins(OP_WAIT, 1);
        Character* ch = fresh_character(s.bytes().data());
        ch->speed = 5.0f;
        ch->posX = 100.0f;
        ch->posZ = 200.0f;
        math_randomSeed(3);
        script_step(ch);
        EXPECT_EQ(ch->speed, c.speed);
        EXPECT_EQ(ch->posX, x);
        EXPECT_EQ(ch->posZ, z);
    }
}

// Op 81 approaches the first living character of a kind, searching down.
TEST(Script, ApproachKindSearchesDownFromTheRightSlot) {
    game_test_fresh_heap();
    struct Case { s32 self; u8 b; s32 target; };
    for (const Case& c : {Case{5, 0, 2}, Case{5, 1, 9}, Case{0, 0, -1}, Case{2, 0, -1}}) {
        SCOPED_TRACE(testing::Message() << c.self << " " << (int)c.b);
        memset(characters, 0, sizeof(Character) * CHARACTER_SLOTS);
        for (s32 slot : {0, 2, 9}) {
            characters[slot].classId = 15;
            characters[slot].kind = 44;
            characters[slot].health = slot == 0 ? 0 : 1;
        }
        BehaviourAsm s;
        s.ins(81, 44, c.b, 255, 0x7F);
        s.ins(OP_WAIT, 1);
        Character* ch = &characters[c.self];
        ch->classId = 15;
        ch->script = (u8*)s.bytes().data();
        ch->targetSlot = 77;
        character_current = ch;
        character_currentSlot = c.self;
        character_frameFactor100 = 100;
        script_step(ch);
        EXPECT_EQ(ch->targetSlot, c.target < 0 ? 77 : c.target);
        EXPECT_EQ(ch->moveMode, c.target < 0 ? 0 : 9);
        EXPECT_EQ(ch->scriptWait, c.target < 0 ? 100 : 1000);
    }
}
