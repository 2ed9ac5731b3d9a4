// The idle-sequence tick of a player character: the idle time and what
// clears it, the countdown that ends a sequence, and the music signals of
// the steps of a small sequence table.
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "game/characters/character.h"
#include "game/characters/character_services.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/frame_state.h"
#include "game/levels/anim_sequence.h"
#include "game/sound/music.h"
#include "support/game_run.h"

namespace {

// Sequence 1: records 1, 2, 3. Record 1 raises the music flag and the
// signal, record 2 starts the idle song and keeps the sound, record 3 ends all.
const u8 g_list1[] = {1, 2, 3, 0};
const u8* const g_lists[] = {nullptr, g_list1};
const AnimSeqStep g_steps[] = {
    {},
    {10, 0, 1, 0, 0, ANIMSEQ_MUSIC_FLAG | ANIMSEQ_MUSIC_SIGNAL, 0},
    {11, 0, 1, 0, 0, ANIMSEQ_MUSIC_SONG | ANIMSEQ_KEEP_SOUND, 0},
    {12, 0, 1, 0, 0, 0, 0},
};

struct SequenceFixture : ::testing::Test {
    CharacterBrain brain;
    Character* ch = &characters[2];
    AnimSeqState* s = &animSeq_states[2];
    void SetUp() override {
        game_test_fresh_heap();
        memset(characters, 0, sizeof(Character) * CHARACTER_SLOTS);
        memset(&brain, 0, sizeof brain);
        memset(characterServiceBytes, 0, sizeof characterServiceBytes);
        animSeq_resetAll();
        animSeq_data = {};
        ch->classId = 1;
        ch->brain = &brain;
        ch->playerNumber = 0;
        game_frameTicks = 2;
        cutscene_running = 0;
        music_signalFlags = 0;
    }
};

TEST_F(SequenceFixture, IdleTimeGrowsWhileTheSequenceRunsAndTheCountdownEndsIt) {
    brain.seqMode = 1;
    brain.seqTime = 10;
    s->sequence = 4;
    s->counter = 1;
    s->endCountdown = 3;
    animSeq_tick(ch);
    EXPECT_EQ(brain.seqTime, 12);
    EXPECT_EQ(s->counter, 0);
    EXPECT_EQ(s->endCountdown, 1);
    animSeq_tick(ch);
    EXPECT_EQ(s->counter, 0);
    EXPECT_EQ(s->endCountdown, 0);  // ran out: the end was broadcast
    // The idle time stops at 0xFFFF.
    brain.seqTime = (s16)0xFFFE;
    animSeq_tick(ch);
    EXPECT_EQ((u16)brain.seqTime, 0xFFFF);

    // A cutscene in state 1 clears the sequence.
    characterServiceBytes[2].idleStep = 2;
    cutscene_running = 1;
    animSeq_tick(ch);
    EXPECT_EQ(brain.seqTime, 0);
    EXPECT_EQ(brain.seqMode, 0);
    EXPECT_EQ(s->sequence, 0);
    EXPECT_EQ(characterServiceBytes[2].idleStep, 0);

    // Characters that are no players, or have no behaviour record, are left alone.
    cutscene_running = 0;
    brain.seqMode = 1;
    ch->playerNumber = 255;
    animSeq_tick(ch);
    EXPECT_EQ(brain.seqTime, 0);
    ch->playerNumber = 0;
    ch->brain = nullptr;
    animSeq_tick(ch);
    EXPECT_EQ(brain.seqTime, 0);
}

TEST_F(SequenceFixture, TheStepsMusicSignalsFollowTheirFlagChanges) {
    animSeq_data = {g_lists, 2, g_steps, 4};
    brain.seqMode = 1;
    s->sequence = 1;
    u8& step = characterServiceBytes[2].idleStep;

    step = 0;
    EXPECT_EQ(animSeq_currentStep(ch), &g_steps[1]);
    animSeq_tick(ch);
    EXPECT_EQ(s->musicFlags & ANIMSEQ_MUSIC_FLAG, ANIMSEQ_MUSIC_FLAG);
    EXPECT_NE(music_signalFlags & MUSIC_SIGNAL_1, 0u);
    EXPECT_EQ(animSeq_idleSong, 0);
    // Unchanged flags do nothing again.
    music_signalFlags = 0;
    animSeq_tick(ch);
    EXPECT_EQ(music_signalFlags, 0u);

    // Record 2: the flag and the signal drop, the first idle song starts.
    music_signalFlags = MUSIC_SIGNAL_1;
    step = 1;
    animSeq_tick(ch);
    EXPECT_EQ(s->musicFlags & ANIMSEQ_MUSIC_FLAG, 0);
    EXPECT_EQ(music_signalFlags & MUSIC_SIGNAL_1, 0u);
    EXPECT_EQ(animSeq_idleSong, 21);
    EXPECT_EQ(s->previousFlags, ANIMSEQ_MUSIC_SONG | ANIMSEQ_KEEP_SOUND);

    // The idle songs take turns 21, 22, 23, 21.
    for (u8 want : {22, 23, 21}) {
        step = 2;
        animSeq_tick(ch);
        step = 1;
        animSeq_tick(ch);
        EXPECT_EQ(animSeq_idleSong, want);
    }

    // Past the list's end no step is current: everything clears.
    step = 3;
    EXPECT_EQ(animSeq_currentStep(ch), nullptr);
    animSeq_tick(ch);
    EXPECT_EQ(s->previousFlags, 0);
    // A sequence id past the table, or no table, gives no step.
    s->sequence = 2;
    step = 0;
    EXPECT_EQ(animSeq_currentStep(ch), nullptr);
    animSeq_data = {};
    s->sequence = 1;
    EXPECT_EQ(animSeq_currentStep(ch), nullptr);
}

// The start of the current character's next step: what keeps it from
// starting, the hold ticks it spends first, and the death of a character
// without health.
TEST_F(SequenceFixture, StartingTheNextStepSpendsHoldTicksOrStartsTheDeathOfACharacterWithoutHealth) {
    struct Case {
        const char* name;
        u8 cutscene, mode, status, deathState, hold, health;
        s8 players;
        bool playing;   // the playing flag set
        u8 holdAfter;   // hold ticks left
        bool idleKept;  // the idle time untouched
        bool dies;
    };
    const Case cases[] = {
        {"a running cutscene", 1, 0, 0, 0, 2, 3, 4, false, 2, true, false},
        {"mode 4", 0, 4, 0, 0, 2, 3, 4, false, 2, true, false},
        {"not a player slot", 0, 0, 0, 0, 2, 3, 2, false, 2, true, false},
        {"status bit 0x20", 0, 0, 0x20, 0, 2, 0, 4, true, 2, true, false},
        {"dying already", 0, 0, 0, 2, 2, 0, 4, true, 2, true, false},
        {"hold ticks left", 0, 0, 0x1F, 0, 2, 0, 4, true, 1, false, false},
        {"no health", 0, 0, 0, 0, 0, 0, 4, true, 0, true, true},
        {"health left", 0, 0, 0, 0, 0, 3, 4, true, 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        memset(&brain, 0, sizeof brain);
        ch->kind = 0;
        ch->brain = &brain;
        cutscene_running = c.cutscene;
        ch->kindMode = c.mode;
        ch->animStatus = c.status;
        ch->health = c.health;
        ch->animId = 7;
        brain.deathState = c.deathState;
        brain.seqTime = 40;
        s->holdTicks = c.hold;
        playerCount = c.players;
        character_current = ch;
        animSeq_startCurrent();
        EXPECT_EQ(brain.seqMode, c.playing ? 1 : 0);
        EXPECT_EQ(s->holdTicks, c.holdAfter);
        EXPECT_EQ(brain.seqTime, c.idleKept ? 40 : 0);
        if (c.dies) {
            EXPECT_NE(brain.deathState, 0);
            EXPECT_EQ(brain.deathKind, 0);
            EXPECT_EQ(ch->flagsB & 0x200, 0x200u);  // marked dead
        } else {
            EXPECT_EQ(brain.deathState, c.deathState);
        }
    }
    character_current = nullptr;
    playerCount = 1;
}

}  // namespace
