// The event-side state actions: the fields each entry sets, the event run
// they steer (stop, hold in the air, hold for a counter, skips), carried and
// linked characters, and the spawn-record respawn.
#include <cmath>
#include <cstring>
#include <functional>

#include <gtest/gtest.h>

#include "actions_fixture.h"
#include "support/cartridge.h"
#include "game/characters/character_spawn.h"
#include "game/characters/character_event_fields.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/Effects/Blood/emitter.h"
#include "game/core/object.h"
#include "game/levels/anim_sequence.h"
#include "game/flow/tasklist.h"
#include "port.h"
#include "game/frontend/msgbox.h"
#include "game/particles/pad_state.h"
#include "game/player/action.h"
#include "game/player/action_missile.h"
#include "game/player/script.h"
#include "game/player/script_settings.h"

using namespace player_actions_test;

namespace {

struct EventActions : ::testing::Test, Fixture {
    void SetUp() override { setUp(); }
};

void run(s32 entry, u32 w) {
    action_argument = w;
    std::memcpy(&action_argumentFloat, &w, 4);
    action_table[entry]();
}

AnimationEvent event(float frame, u8 code, u32 argument) {
    AnimationEvent e = {};
    e.frame = frame;
    e.code = code;
    e.argument = argument;
    return e;
}

enum : u8 {
    CODE_SET_SCRIPT_VAR_A = 103,  // entry 274
    CODE_STOP = 57,               // entry 228
    CODE_HOLD_AIRBORNE = 60,      // entry 231
    CODE_SET_COUNTER = 133,       // entry 304
    CODE_HOLD_COUNTER = 134,      // entry 305
    CODE_SKIP_IF_BITS = 161,      // entry 332
};

}  // namespace

// Each simple entry writes its field from the argument word.
TEST_F(EventActions, EntriesSetTheirFields) {
    struct Row {
        s32 entry;
        u32 w;
        std::function<bool(const Character*)> check;
    };
    const Row rows[] = {
        {172, (u32)-12, [](const Character* c) { return c->velY == -12.0f; }},
        {174, 3, [](const Character* c) { return c->gravity == 3.0f; }},
        {194, 25, [](const Character* c) { return c->gravity == 2.5f; }},
        {207, 40, [](const Character* c) { return c->speed == 40.0f; }},
        {306, 7, [](const Character* c) { return c->moveSpeedFactor == 7.0f; }},
        {176, 9, [](const Character* c) { return character_events(c)->eventValue == 9.0f; }},
        {177, 4, [](const Character* c) { return c->busyState == 4; }},
        {178, 0x1203, [](const Character* c) { return c->attack == 3 && c->attackTimer == 18.0f; }},
        {197, 2, [](const Character* c) { return character_events(c)->groundMode == 2; }},
        {202, 77, [](const Character* c) { return c->guardTimer == 77; }},
        {208, 0x12345678, [](const Character* c) { return c->scriptVar[2] == 0x12345678u; }},
        {214, 5, [](const Character* c) { return c->scriptVar[1] == 5; }},
        {274, 6, [](const Character* c) { return c->scriptVar[0] == 6; }},
        {209, 9, [](const Character* c) { return c->reactionRuleSet == 9; }},
        {210, 0x0A0B, [](const Character* c) {
             return c->turnRates[0] == 0x0B && c->turnRates[1] == 0x0A && c->turnRates[2] == 0x11;
         }},
        {215, 3, [](const Character* c) { return c->health == 3; }},
        {219, 0x20, [](const Character* c) { return c->flagsB == 0x21; }},
        {323, 0x1, [](const Character* c) { return c->flagsB == 0; }},
        {243, 0x40, [](const Character* c) { return c->waitFlags == 0x40; }},
        {256, 0x40, [](const Character* c) { return c->waitFlags == 0x41; }},
        {246, 0x1, [](const Character* c) { return c->waitFlags == 0; }},
        {244, 0x800, [](const Character* c) { return c->flagsC == 0x802; }},
        {245, 0x2, [](const Character* c) { return c->flagsC == 0; }},
        {324, 0x4, [](const Character* c) { return c->hitFlags == 0x3; }},
        {241, 300, [](const Character* c) { return c->scriptWait == 300; }},
        {252, 4, [](const Character* c) { return character_events(c)->landingState == 4; }},
        {284, 99, [](const Character* c) { return c->reactionTime == 99; }},
        {287, 8, [](const Character* c) { return c->reactionTimer == 8; }},
        {292, 500, [](const Character* c) { return c->sightCooldown == 500; }},
        {275, 5, [](const Character* c) { return c->zoneBits == 0x105; }},
        {302, 0, [](const Character* c) { return c->zoneBits == 0x2; }},
        {294, 0x10, [](const Character* c) { return c->hiddenParts == ~0x11u; }},
        {295, 0x2, [](const Character* c) { return c->hiddenParts == 0x4; }},
        {296, 0x8, [](const Character* c) { return c->hiddenParts == 0xE; }},
        {300, 7, [](const Character* c) { return character_events(c)->mouthMode == 3 && character_events(c)->mouthValue == 7; }},
        {322, 2, [](const Character* c) { return character_events(c)->formOption == 2; }},
        {239, 0x21, [](const Character* c) { return c->poseFlags == 0x21; }},
        {237, 9, [](const Character* c) { return c->actionState == 9 && (c->poseFlags & 0x10) && c->brain->holdFlag == 1; }},
        {262, 0x05020040, [](const Character* c) {
             const CharacterEventFields* f = character_events(c);
             return f->variantKind == 5 && f->variantMode == 2 && f->variantTimer == 0x40 && f->variantData[0] == 0;
         }},
        {185, 0x00010203, [](const Character* c) {
             const CharacterEventFields* f = character_events(c);
             return f->variantTimer == 0xFFFF && f->variantMode == 5 && f->variantData[2] == 2 && f->variantData[3] == 3;
         }},
        {331, 10, [](const Character* c) { return character_brainMore(c->brain)->counterWord == 12; }},
        {309, 0x07060010, [](const Character* c) {
             const CharacterBrainMore* more = character_brainMore(c->brain);
             return more->aimValue == 16.0f && more->aimBytes[0] == 6 && more->aimBytes[1] == 7;
         }},
    };
    for (const Row& r : rows) {
        setUp();
        Character* ch = current(4);
        ch->brain = &brains[0];
        character_brainMore(ch->brain)->counterWord = 2;
        ch->flagsB = 1, ch->waitFlags = 1, ch->flagsC = 2, ch->hitFlags = 7, ch->zoneBits = 0x102, ch->hiddenParts = 0x6;
        ch->turnRates[2] = 0x11;
        character_events(ch)->variantData[0] = 9;
        run(r.entry, r.w);
        EXPECT_TRUE(r.check(ch)) << "entry " << r.entry;
    }
}

// Entry 228 ends the run with w as its result; with w = 0 it starts the
// events over and marks it.
TEST_F(EventActions, StopEventsEndsTheRun) {
    AnimationEvent events[] = {event(1.0f, CODE_STOP, 7), event(2.0f, CODE_SET_SCRIPT_VAR_A, 5),
                               event(900.0f, 0, 0)};
    Character* ch = current(4);
    ch->animEvents = events;
    EXPECT_EQ(character_runAnimationEvents(ch, 0, 3.0f), 7.0f);
    EXPECT_EQ(ch->scriptVar[0], 0u);
    EXPECT_EQ(ch->animEventIndex, 1);

    events[0].argument = 0;
    ch->animEventIndex = 0;
    EXPECT_FLOAT_EQ(character_runAnimationEvents(ch, 0, 3.0f), 0.1f);
    EXPECT_EQ(ch->scriptVar[0], 0u);
    EXPECT_EQ(character_events(ch)->animFlags & 0x4, 0x4);
}

// In the air entry 231 holds the animation at its event, run after run,
// until the character lands; on the ground it does nothing.
TEST_F(EventActions, HoldWhileAirborneUntilLanding) {
    const AnimationEvent events[] = {event(1.0f, CODE_HOLD_AIRBORNE, 0x12), event(2.0f, CODE_SET_SCRIPT_VAR_A, 5),
                                     event(900.0f, 0, 0)};
    Character* ch = current(4);
    ch->animEvents = (void*)events;
    ch->heightAboveGround = 40.0f;
    for (s32 i = 0; i < 3; i++) {
        EXPECT_EQ(character_runAnimationEvents(ch, 0, 3.0f), 18.0f);
        EXPECT_EQ(ch->animEventIndex, 0);
        EXPECT_EQ(ch->scriptVar[0], 0u);
    }
    ch->heightAboveGround = 0.0f;
    character_runAnimationEvents(ch, 0, 3.0f);
    EXPECT_EQ(ch->scriptVar[0], 5u);

    // Bit 15: held only while player 1's character is below.
    setUp();
    ch = current(4);
    ch->animEvents = (void*)events;
    AnimationEvent flagged[3];
    std::memcpy(flagged, events, sizeof flagged);
    flagged[0].argument = 0x8012;
    ch->animEvents = flagged;
    ch->heightAboveGround = 40.0f;
    ch->posY = 100.0f;
    characters[0].posY = 200.0f;
    character_runAnimationEvents(ch, 0, 3.0f);
    EXPECT_EQ(ch->scriptVar[0], 5u);
}

// Entry 305 holds for as many runs as the frame ticks take to use up the counter.
TEST_F(EventActions, HoldForCounter) {
    const AnimationEvent events[] = {event(0.5f, CODE_SET_COUNTER, 3), event(1.0f, CODE_HOLD_COUNTER, 20),
                                     event(2.0f, CODE_SET_SCRIPT_VAR_A, 5), event(900.0f, 0, 0)};
    Character* ch = current(4);
    ch->animEvents = (void*)events;
    game_frameTicks = 2;
    EXPECT_EQ(character_runAnimationEvents(ch, 0, 3.0f), 20.0f);  // 3 - 2 = 1
    EXPECT_EQ(character_runAnimationEvents(ch, 0, 3.0f), 0.0f);   // 1 - 2 < 0: goes on
    EXPECT_EQ(ch->scriptVar[0], 5u);
}

// Entry 332 with 0x02000101 skips two events when bit 0 of script variable A
// is clear, none when it is set.
TEST_F(EventActions, SkipIfVarBits) {
    const AnimationEvent events[] = {event(1.0f, CODE_SKIP_IF_BITS, 0x02000101), event(2.0f, CODE_SET_SCRIPT_VAR_A, 5),
                                     event(2.5f, CODE_SET_SCRIPT_VAR_A, 6), event(900.0f, 0, 0)};
    for (u32 bit : {0u, 1u}) {
        setUp();
        Character* ch = current(4);
        ch->animEvents = (void*)events;
        ch->scriptVar[0] = bit;
        character_runAnimationEvents(ch, 0, 3.0f);
        EXPECT_EQ(ch->scriptVar[0], bit == 0 ? 0u : 6u);
    }
}

// A carried character is thrown or let go; one not really carried only
// clears the carrier's slot.
TEST_F(EventActions, CarriedCharacters) {
    Character* ch = current(4);
    Character* c = &characters[7];
    c->classId = 2;
    ch->carrying = 107;
    c->carriedBy = 104;
    ch->heading = 0x1234;
    run(225, 0);
    EXPECT_EQ(ch->carrying, 0);
    EXPECT_EQ(c->carriedBy, 0);
    EXPECT_EQ(c->speed, 18.0f);
    EXPECT_EQ(c->velY, 40.0f);
    EXPECT_EQ(c->gravity, 6.0f);
    EXPECT_EQ(c->scriptHeading, 0x1234);
    EXPECT_EQ(c->lastGroundY, 999424.0f);
    EXPECT_EQ(c->flagsC & 0x40, 0x40u);

    c->carriedBy = 0;  // not really carried
    c->speed = 3.0f;
    ch->carrying = 107;
    run(196, 0);
    EXPECT_EQ(ch->carrying, 0);
    EXPECT_EQ(c->speed, 3.0f);

    c->carriedBy = 104;
    ch->carrying = 107;
    run(195, 12);
    EXPECT_EQ(c->scriptId, 12);
    run(196, 0);
    EXPECT_EQ(c->speed, 0.0f);
    EXPECT_EQ(c->gravity, 6.0f);
    EXPECT_EQ(c->carriedBy, 0);
}

// The target and children: grab, link, scripts, free by id.
TEST_F(EventActions, LinkedCharacters) {
    Character* ch = current(4);
    Character* t = &characters[6];
    t->classId = 2;
    // A grabber of kind 83 makes a grabbed kind 22 bleed from the neck.
    ch->kind = 83;
    t->kind = 22;
    t->id = 40;
    auto neckDrips = [&] {
        s32 n = 0;
        for (s32 list = 0; list < 2; list++)
            for (ObjectHeader* o = object_lists.heads[list][EMITTER_KIND]; o != nullptr; o = o->next)
                n += ((Emitter*)o)->p.followed == t;
        return n;
    };
    ch->targetSlot = 6;
    run(267, 0x00090021);
    EXPECT_EQ(t->ownerSlotPlus1, 5);
    EXPECT_EQ(t->carryPose, 9u);
    EXPECT_EQ(t->scriptId, 0x21);
    EXPECT_EQ(t->guardTimer, 255);
    EXPECT_EQ(t->bodyStretch, 1.0f);
    EXPECT_EQ(neckDrips(), 1);

    // No target slot in single player: nothing.
    ch->targetSlot = 0;
    run(267, 0x00090021);
    EXPECT_EQ(neckDrips(), 1);

    run(271, 40);
    EXPECT_EQ(t->scriptId, 40);
    t->id = 33;
    run(319, 33);
    EXPECT_EQ(t->ownerSlotPlus1, 0);
    run(298, 33);  // not owned: stays
    EXPECT_EQ(t->classId, 2);
    run(297, 33);
    EXPECT_EQ(t->classId, 0);  // freed
    EXPECT_EQ(t->id, 0);
}

// Entry 265 lets player 1's character go with the current character's
// release motion: with w = 0 only while the current character's first child
// grabs it (turned to face back); with w set, held in place when scriptVarB
// is past 112, else thrown up from a zone.
TEST_F(EventActions, ReleaseHeldPlayer) {
    onCart([this] {
        setUp();
        Character* p = &characters[0];
        p->classId = 1;
        p->brain = &brains[0];
        p->posY = 100.0f;
        Character* ch = current(4);
        ch->scriptHeading = 0x1000;
        CharacterEventFields* f = character_events(ch);
        f->holdMotion[0] = 12.0f, f->holdMotion[1] = 3.0f, f->holdMotion[2] = 20.0f;
        Character* child = &characters[9];
        child->classId = 2;
        child->ownerSlotPlus1 = 5;

        p->kind = 30;
        AnimationState* state = animate(p);
        p->grabSlot = 3;  // grabbed by another: nothing
        run(265, 0);
        EXPECT_EQ(p->animId, -1);
        EXPECT_EQ(p->velY, 0.0f);

        character_playAnimation(p, 1, 0, 1.0f, 0.0f, 0.0f, 0.0f);  // a loaded animation to blend from
        p->grabSlot = 10;
        run(265, 0);
        EXPECT_EQ(p->lastGroundY, -4992.0f);
        EXPECT_EQ(p->scriptHeading, (s16)0x9000);
        EXPECT_EQ(p->velY, 12.0f);
        EXPECT_EQ(p->gravity, 3.0f);
        EXPECT_EQ(p->speed, 20.0f);
        EXPECT_EQ(character_events(p)->releaseFlag, 1);
        EXPECT_EQ(brains[0].holdFlag, 1);
        // Animation 404 from frame 6 at speed 1, blended over 2 frames.
        EXPECT_EQ(p->animId, 404);
        EXPECT_EQ(state->animNumber[0], 404);
        EXPECT_EQ(state->speed[0], 1.0f);
        EXPECT_EQ(state->frame[0], 6.0f);
        EXPECT_EQ(state->blendStep, 250);

        struct Case {
            u32 varB;
            u8 zone;
            float lastGroundY, speed;
            s16 heading;
        } cases[] = {
            {113, 1, 7.0f, 0.0f, 0x2222},      // held: no forward speed, nothing else
            {112, 1, 900.0f, 20.0f, 0x1000},  // from a zone: up 800, the current heading
            {112, 0, 7.0f, 20.0f, 0x2222},
        };
        for (const Case& k : cases) {
            f->holdMotion[2] = 20.0f;
            ch->scriptVar[0] = 0;
            ch->scriptVar[1] = k.varB;
            ch->zoneIndex = k.zone;
            p->lastGroundY = 7.0f;
            p->scriptHeading = 0x2222;
            run(265, 1);
            EXPECT_EQ(p->lastGroundY, k.lastGroundY) << k.varB << " " << (int)k.zone;
            EXPECT_EQ(p->speed, k.speed) << k.varB << " " << (int)k.zone;
            EXPECT_EQ(p->scriptHeading, k.heading) << k.varB << " " << (int)k.zone;
            EXPECT_EQ(ch->scriptVar[0], 50u);
        }
    });
}

// Attachment 60 lasts 2400 ticks more; without one nothing happens.
TEST_F(EventActions, ExtendAttachment60) {
    Character* ch = current(4);
    ch->id = 21;
    run(335, 0);
    // Another owner's attachment 60 and the character's attachment 61 are
    // left alone.
    Attachment other = {}, wrongId = {}, a = {};
    other.ownerId = 22, other.id = 60, other.lifetime = 5;
    wrongId.ownerId = 21, wrongId.id = 61, wrongId.lifetime = 5;
    a.ownerId = 21, a.id = 60, a.lifetime = 5;
    other.next = &wrongId;
    wrongId.next = &a;
    attach_listHead = &other;
    run(335, 0);
    attach_listHead = nullptr;
    EXPECT_EQ(a.lifetime, 2400);
    EXPECT_EQ(other.lifetime, 5);
    EXPECT_EQ(wrongId.lifetime, 5);
}

// Entry 327: damage to the current character in multiplayer, else to player
// 1's character only while the current one carries something.
TEST_F(EventActions, Damage) {
    Character* ch = current(4);
    characters[0].classId = 1;
    characters[0].health = 5;
    characters[0].brain = &brains[0];
    run(327, 2);
    EXPECT_EQ(characters[0].health, 5);
    ch->carrying = 107;
    run(327, 2);
    EXPECT_EQ(characters[0].health, 3);
    ch->health = 9;
    run(327, 3);
    EXPECT_EQ(characters[0].health, 0);
    EXPECT_EQ(ch->health, 0);
    EXPECT_EQ(characters[0].guardTimer, 255);
    EXPECT_EQ(brains[0].deathKind, 6);  // killed with death kind 6
    characters[0].brain = nullptr;
}

extern u8** cast_spawnPaths;
extern u8* cast_spawnPathCounts;

// Entry 326 makes the record's character the current one's child, 100 above
// it, sent off along the heading at speed 40 with script 1.
TEST_F(EventActions, SpawnFromRecordAndLaunchSpawned) {
    onCart([this] {
        setUp();
        // Record 2 makes the builder cartridge's character.
        CharacterSpawnRecord records[3] = {};
        u8 states[3] = {9, 9, 9};
        records[2].id = 40;
        records[2].kind = CART_CHARACTER_KIND;
        records[2].classId = 2;
        character_spawnRecords = records;
        character_spawnRecordCount = 3;
        character_spawnStates = states;
        alignas(8) static u8 route[3 * 8];
        memset(route, 0, sizeof route);
        u8* paths[3] = {nullptr, nullptr, route};
        u8 counts[3] = {0, 0, 3};
        cast_spawnPaths = paths;
        cast_spawnPathCounts = counts;
        Character* ch = current(4);
        ch->posX = 10.0f, ch->posY = 20.0f, ch->posZ = 30.0f;
        ch->heading = 0x1000;

        run(326, 0x00000028);
        Character* c = spawnedBy(&records[2]);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->kind, CART_CHARACTER_KIND);
        EXPECT_EQ(states[2] & 0x7F, character_slotOf(c) + 1) << "the record's state names the new slot";
        EXPECT_EQ(c->relatedSlot, 5);
        EXPECT_EQ(c->id, 154);
        EXPECT_EQ(c->posY, 120.0f);
        EXPECT_EQ(c->speed, 40.0f);
        EXPECT_EQ(c->heading, 0x1000);
        EXPECT_EQ(c->lastGroundY, 120.0f);
        EXPECT_EQ(c->scriptId, 1);
        EXPECT_EQ(c->health & 0x80, 0x80);
        run(326, 0x00000029);  // no such record
        EXPECT_EQ(liveCharacters(), 2);

        // 290 without a character of the record does nothing.
        run(290, 0x00000029);
        EXPECT_EQ(c->speed, 40.0f);
        EXPECT_EQ(c->scriptId, 1);
        cast_spawnPaths = nullptr;
        cast_spawnPathCounts = nullptr;
        character_spawnRecords = nullptr;
        character_spawnRecordCount = 0;
        character_spawnStates = nullptr;
    });
}

// Entry 293 remakes the record's character here; only a character the
// record made is freed first (bit 23 keeps it).
TEST_F(EventActions, RespawnHere) {
    onCart([this] {
        setUp();
        CharacterSpawnRecord records[3] = {};
        u8 states[3] = {9, 9, 9};
        records[2].id = 40;
        records[2].used = 1;
        records[2].kind = CART_CHARACTER_KIND;
        records[2].classId = 2;
        character_spawnRecords = records;
        character_spawnRecordCount = 3;
        character_spawnStates = states;
        Character* ch = current(4);
        ch->posX = 10.0f, ch->posY = 20.0f, ch->posZ = 30.0f;

        run(293, 0x00058328);  // id 40, joint 3, no link, script 5
        EXPECT_EQ(records[2].used, 0);
        Character* c = spawnedBy(&records[2]);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(states[2] & 0x7F, character_slotOf(c) + 1);
        EXPECT_EQ(liveCharacters(), 2) << "nothing was freed";
        EXPECT_EQ(c->carryPose, 3u);
        EXPECT_EQ(c->scriptId, 5);
        EXPECT_EQ(c->ownerSlotPlus1, 5);
        EXPECT_EQ(c->childKeepsScale, 0);
        EXPECT_EQ(c->posY, 20.0f);

        // Again: the character the record made is freed, a new one made.
        run(293, 0x00000028);
        EXPECT_EQ(liveCharacters(), 2) << "the old one went, the new one came";
        Character* made = spawnedBy(&records[2]);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->childKeepsScale, 4);
        EXPECT_EQ(made->carryPose, 0u);

        // Bit 23 keeps it: now there are two.
        run(293, 0x00800028);
        EXPECT_EQ(liveCharacters(), 3);
        run(293, 0x00000029);  // no such record
        EXPECT_EQ(liveCharacters(), 3);
        character_spawnRecords = nullptr;
        character_spawnRecordCount = 0;
        character_spawnStates = nullptr;
    });
}

// Entry 166 sets the held flag in a player slot's input word, and with a
// behaviour record clears its state and marks the box's last message as seen;
// the sequence starts either way. Slots past the four players have no input.
TEST_F(EventActions, FlagPlayerAndSequence) {
    u8 block[PROGRESS_BYTES] = {};
    u8* savedBlock = progress_block;
    progress_block = block;
    msgbox_messageNumber = 19;
    for (PadInput& p : pad_players) p.buttons = 0x0001;

    // Slot 2 is a player's character with a sequence state to start.
    playerCount = 3;
    animSeq_resetAll();
    Character* ch = current(2);
    ch->brain = &brains[2];
    ch->health = 10;
    brains[2].state = 7;
    run(166, 0);
    EXPECT_EQ(pad_players[2].buttons, 0x4001);
    EXPECT_EQ(brains[2].state, 0);
    EXPECT_EQ(block[19 >> 3], 1 << (19 & 7));
    EXPECT_EQ(brains[2].seqMode, 1);  // its sequence runs

    block[19 >> 3] = 0;
    current(9)->brain = nullptr;
    run(166, 0);
    for (s32 p : {0, 1, 3}) EXPECT_EQ(pad_players[p].buttons, 0x0001);
    EXPECT_EQ(block[19 >> 3], 0);

    input_setControllerFlags(1, 0x2010);
    input_setControllerFlags(4, 0xFFFF);
    EXPECT_EQ(pad_players[1].buttons, 0x2010);
    progress_block = savedBlock;
    for (PadInput& p : pad_players) p.buttons = 0;
}
