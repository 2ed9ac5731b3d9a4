// The character actions: the animation-event runner (frame order, the 900
// end, filters, wraps, bad codes, a freed character), opcode 213, the child
// searches, the script-side state actions and the sound words.
#include <cstring>
#include <functional>
#include <iterator>

#include <gtest/gtest.h>

#include "game/sound/sound_effects.h"
#include "game/characters/character.h"
#include "game/core/math_random.h"
#include "game/flow/cutscene_state.h"
#include "game/player/action.h"
#include "game/player/script.h"
#include "support/behaviour_asm.h"
#include "support/game_run.h"
#include "support/scoped_env.h"

namespace {

enum : u8 {
    CODE_RUN_INDEXED = 90,  // event code of entry 261
    ENTRY_MARK = 132,
    ENTRY_END_WAIT = 143,
    ENTRY_FREE = 150,
    ENTRY_CLEAR_MOVE_ANIMATION = 165,
};

AnimationEvent event(float frame, u8 code, u32 argument) {
    AnimationEvent e = {};
    e.frame = frame;
    e.code = code;
    e.argument = argument;
    return e;
}

Character* fresh(const AnimationEvent* events) {
    Character* ch = &characters[5];
    memset(ch, 0, sizeof *ch);
    ch->classId = 15;
    ch->kind = 30;
    ch->animEvents = (void*)events;
    ch->moveAnim = 77;
    character_current = ch;
    character_currentSlot = 5;
    return ch;
}

}  // namespace

// Events run in frame order up to the frame reached; the event at 900 ends
// the list; a frame behind the last one reached starts over.
TEST(Actions, EventsRunInFrameOrderUpToTheEnd) {
    game_test_fresh_heap();
    const AnimationEvent events[] = {
        event(1.0f, CODE_RUN_INDEXED, ENTRY_MARK),
        event(3.0f, CODE_RUN_INDEXED, ENTRY_CLEAR_MOVE_ANIMATION),
        event(900.0f, CODE_RUN_INDEXED, ENTRY_END_WAIT),
    };
    Character* ch = fresh(events);
    ch->scriptWait = 500;
    EXPECT_EQ(character_runAnimationEvents(ch, 0, 2.0f), 0.0f);
    EXPECT_EQ(ch->eventMark, 1);
    EXPECT_EQ(ch->moveAnim, 77);
    EXPECT_EQ(ch->animEventIndex, 1);
    character_runAnimationEvents(ch, 0, 2000.0f);
    EXPECT_EQ(ch->moveAnim, 0);
    EXPECT_EQ(ch->animEventIndex, 2);
    EXPECT_EQ(ch->scriptWait, 500) << "the event at frame 900 never runs";

    // The animation wrapped: the list starts over.
    ch->eventMark = 0;
    float last = 5.0f;
    memcpy(&ch->animFrameCopy, &last, 4);
    character_runAnimationEvents(ch, 0, 1.5f);
    EXPECT_EQ(ch->eventMark, 1);
    EXPECT_EQ(ch->animEventIndex, 1);
}

// A list that starts at 900 runs nothing; kind state 4, the filter, code 0
// and a running cutscene skip events.
TEST(Actions, SkippedEvents) {
    game_test_fresh_heap();
    const AnimationEvent endOnly[] = {event(900.0f, CODE_RUN_INDEXED, ENTRY_MARK)};
    Character* ch = fresh(endOnly);
    character_runAnimationEvents(ch, 0, 1000.0f);
    EXPECT_EQ(ch->eventMark, 0);

    const AnimationEvent events[] = {
        event(1.0f, CODE_RUN_INDEXED, ENTRY_MARK),
        event(1.0f, 0, ENTRY_MARK),
        event(999.0f, 0, 0),
    };
    struct Case { const char* what; s32 filtered; u8 kindMode, cutscene; u8 index, mark; };
    const Case cases[] = {
        {"runs", 0, 0, 0, 2, 1},
        {"filtered out", 1, 0, 0, 2, 0},
        {"kind state 4", 0, 4, 0, 0, 0},
        {"in a cutscene", 0, 0, 1, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ch = fresh(events);
        ch->kindMode = c.kindMode;
        cutscene_running = c.cutscene;
        character_runAnimationEvents(ch, c.filtered, 2.0f);
        EXPECT_EQ(ch->animEventIndex, c.index);
        EXPECT_EQ(ch->eventMark, c.mark);
    }
    cutscene_running = 0;
}

// An event code or an indexed entry past the table stops the character's
// script with a log line and runs nothing.
TEST(Actions, ABadEntryStopsTheScript) {
    game_test_fresh_heap();
    for (u32 argument : {0u, 400u}) {
        SCOPED_TRACE(argument);
        const AnimationEvent events[] = {
            argument == 0 ? event(1.0f, 200, 0) : event(1.0f, CODE_RUN_INDEXED, argument),
            event(1.0f, CODE_RUN_INDEXED, ENTRY_MARK),
            event(900.0f, 0, 0),
        };
        Character* ch = fresh(events);
        character_runAnimationEvents(ch, 0, 2.0f);
        EXPECT_EQ((u16)ch->scriptWait, SCRIPT_WAIT_PARKED);
        EXPECT_EQ(ch->eventMark, 1) << "the next event still runs";
    }
    // An empty entry run by index does nothing.
    const AnimationEvent empty[] = {event(1.0f, CODE_RUN_INDEXED, 129), event(900.0f, 0, 0)};
    Character* ch = fresh(empty);
    character_runAnimationEvents(ch, 0, 2.0f);
    EXPECT_EQ(ch->scriptWait, 0);
    EXPECT_EQ(ch->animEventIndex, 1);
}

// An event that frees its character ends the run.
TEST(Actions, AFreedCharacterEndsTheEvents) {
    game_test_fresh_heap();
    ScopedEnv soft("PORT_SOFT_STUBS", "1");  // the character effects are not built yet
    const AnimationEvent events[] = {
        event(1.0f, CODE_RUN_INDEXED, ENTRY_FREE),
        event(1.0f, CODE_RUN_INDEXED, ENTRY_MARK),
        event(900.0f, 0, 0),
    };
    Character* ch = fresh(events);
    ch->spawnIndex = 255;
    character_runAnimationEvents(ch, 0, 2.0f);
    EXPECT_EQ(ch->classId, 0u);
    EXPECT_EQ(ch->eventMark, 0);
}

// Opcode 213 runs a script-side entry as the current character and restores it.
TEST(Actions, ScriptsRunActions) {
    game_test_fresh_heap();
    BehaviourAsm s;
    s.ins(213, ENTRY_MARK);
    s.ins(213, 129);  // empty: nothing
    s.ins(1, 2, 255, 255, 0x7F);
    Character* ch = fresh(nullptr);
    ch->script = (u8*)s.bytes().data();
    character_frameFactor100 = 100;
    script_step(ch);
    EXPECT_EQ(ch->eventMark, 1);
    EXPECT_EQ(ch->scriptWait, 200);
    EXPECT_EQ(character_current, ch);
}

// The child searches: n-th owned record of slots 0..24 (free ones counted),
// and the first living one of all slots.
TEST(Actions, ChildSearches) {
    memset(characters, 0, sizeof characters);
    Character* owner = &characters[4];
    characters[2].ownerSlotPlus1 = 5;  // free, but counted
    characters[7].ownerSlotPlus1 = 5;
    characters[7].classId = 15;
    characters[7].kind = 255;
    characters[9].ownerSlotPlus1 = 5;
    characters[9].classId = 15;
    characters[25].ownerSlotPlus1 = 5;
    characters[25].classId = 15;
    EXPECT_EQ(character_findChild(owner, 0), &characters[2]);
    EXPECT_EQ(character_findChild(owner, 2), &characters[9]);
    EXPECT_EQ(character_findChild(owner, 3), nullptr) << "slot 25 is not searched";
    EXPECT_EQ(character_findChildAny(owner), &characters[9]);
    characters[9].ownerSlotPlus1 = 0;
    EXPECT_EQ(character_findChildAny(owner), &characters[25]);
    memset(characters, 0, sizeof characters);
}

// Script-side state actions as field changes.
TEST(Actions, StateActionsSetTheirFields) {
    static CharacterBrain brain;
    struct Case {
        const char* what;
        s32 entry;
        std::function<void(Character*)> before, check;
    };
    const Case cases[] = {
        {"113 moves pose bit 3 to bit 2", 113, [](Character* c) { c->poseFlags = 0x8A; }, nullptr},
        {"125 restarts while player 1 holds the child", 125,
         [](Character* c) { characters[8].ownerSlotPlus1 = 6; characters[0].grabSlot = 9; c->script = (u8*)1; },
         [](Character* c) { EXPECT_EQ(c->script, nullptr); EXPECT_EQ(c->scriptId, 4); }},
        {"125 without a hold", 125,
         [](Character* c) { characters[8].ownerSlotPlus1 = 6; characters[0].grabSlot = 3; c->script = (u8*)1; },
         [](Character* c) { EXPECT_EQ(c->script, (u8*)1); }},
        {"143 ends the wait", 143, [](Character* c) { c->scriptWait = 900; },
         [](Character* c) { EXPECT_EQ(c->scriptWait, 0); }},
        {"147 in liquid", 147, [](Character* c) { c->brain = &brain; c->liquidSurfaceY = 50.0f; },
         [](Character* c) { EXPECT_EQ(brain.idleAnimation, 720); }},
        {"147 repeats counted down", 147,
         [](Character* c) { c->brain = &brain; c->liquidSurfaceY = -10000.0f; c->animId = 167; brain.idleRepeats = 2; },
         [](Character* c) { EXPECT_EQ(brain.idleRepeats, 1); }},
        {"165 clears the movement animation", 165, nullptr, [](Character* c) { EXPECT_EQ(c->moveAnim, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        memset(characters, 0, sizeof characters);
        memset(&brain, 0, sizeof brain);
        Character* ch = fresh(nullptr);
        if (c.before) c.before(ch);
        action_table[c.entry]();
        if (c.check) c.check(ch);
        if (c.entry == 113) EXPECT_EQ(ch->poseFlags, 0x86);
    }
    memset(characters, 0, sizeof characters);
}

// The sound-word resolver with a pinned random sequence and synthetic rows.
TEST(Actions, SoundWordsResolve) {
    game_test_fresh_heap();
    static const u32 row[3] = {0xFF030010, 0, 0x00000021};
    static const u32* const rows[2] = {nullptr, row};
    const u32* const* savedRows = character_soundRows;
    character_soundRows = rows;
    // Without a level's variant table a variant is the plain draw below (a
    // table left by another test would skip the variants played before).
    u8* savedVariants = sound_variants;
    sound_variants = nullptr;
    Character* ch = fresh(nullptr);
    ch->soundRow = 1;
    struct Case { const char* what; u32 word; };
    const Case cases[] = {
        {"a plain id", 5},
        {"half the time, the base id", 0x7F010005},
        {"a row entry of 0", 2001},
        {"a row entry with its own variants", 2000},
        {"a row entry replacing the low bits", 0x00200000 | 2002},
        {"only-if-silent with chance 0", 0x00200005},
    };
    for (s32 seed = 1; seed <= 8; seed++) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            // The expected result, drawn from the same sequence.
            math_randomSeed(seed);
            u32 w = c.word, id = w & 0x7FFF;
            s32 plays = 1;
            if (id >= 2000) {
                u32 v = row[id - 2000];
                if (v == 0) plays = 0;
                else w = (w & 0xFF200000) ? (v & 0x00FFFFFF) | (w & 0xFF200000) : v;
            }
            if (plays && (w >> 16) != 0) {
                if ((math_random() & 255) > (w >> 24)) plays = 0;
                else {
                    u32 n = (w >> 16) & 31, r = math_random();
                    w = n <= 1 ? (w & 0x7FFF) : (w & 0x7FFF) + r % n;
                }
            }
            math_randomSeed(seed);
            u32 word = c.word;
            EXPECT_EQ(character_resolveSoundId(ch, &word, SOUND_TEST_CHANNEL_A), plays);
            if (plays) EXPECT_EQ(word, w);
        }
    }
    // The plain id always plays as itself; the row entry 0 never plays.
    u32 word = 5;
    EXPECT_EQ(character_resolveSoundId(ch, &word, SOUND_TEST_CHANNEL_B), 1);
    EXPECT_EQ(word, 5u);
    sound_variants = savedVariants;
    character_soundRows = savedRows;
}

// An event word with the arm bit keeps itself for the next event unless its
// group test fails.
TEST(Actions, SoundEventsArmAVariantPickForTheirGroup) {
    game_test_fresh_heap();
    Character* ch = fresh(nullptr);
    ch->kind = 0;  // no kind data: the group is the kind, 0
    struct Case { u32 word; u32 pending; };
    const Case cases[] = {
        {0x00010000 | 7, 0x00010008},
        {0x00014000 | 7, 0x00014008},              // only group 0: it is
        {0x05014000 | 7, 0},                        // only group 5: it is not
        {0x00018000 | 7, 0},                        // not group 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        action_pendingSoundWord = 123;
        action_argument = c.word;
        action_soundEvent();
        EXPECT_EQ(action_pendingSoundWord, c.pending);
    }
    action_pendingSoundWord = 0;
    action_argument = 5;
    action_soundVariantEvent();  // nothing armed: nothing happens
    EXPECT_EQ(action_argument, 5u);
}
