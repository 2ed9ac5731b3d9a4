// The characters' update pass over a table of slots: which handler runs for
// which slot and in what order, what the pass skips, the frame factor, the
// alternate turns of multiplayer, the linked prop and the players' prop
// contacts. The frees, lost lives, stats, spawns, message box and
// animations around the pass are the real ones, read back from their state.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/characters/animation.h"
#include "game/characters/character.h"
#include "game/characters/character_slots.h"
#include "game/characters/character_update.h"
#include "game/collision/collision_cull.h"
#include "game/collision/collision_props.h"
#include "game/collision/collision_sweep.h"
#include "game/core/prop.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/flow/msg_state.h"
#include "game/levels/level_state.h"
#include "game/levels/prop_passes.h"
#include "game/levels/player_stats.h"
#include "game/frontend/msgbox.h"
#include "game/frontend/match_start.h"
#include "support/game_run.h"
#include "support/cartridge.h"
#include "game/characters/character_kind.h"
#include "game/characters/character_kinds.h"

namespace {

struct Call {
    std::string what;
    s32 slot;
    s32 updatingSlot;  // character_updatingSlot during the call
};
std::vector<Call> calls;
// What the player-class recorder saw of the frame values.
float seenFactor, seenTime, seenInverse;
u16 seenFactor100;
u32 seenTicks;
PadInput* seenController;
s32 freesInHandler = -1;  // the slot whose handler frees its character

void record(const char* what, Character* ch) {
    calls.push_back({what, ch != nullptr ? character_slotOf(ch) : -1, character_updatingSlot});
}

}  // namespace

// The handlers the table dispatches to stay recorders: the order and the
// slot of each call is what is tested, and the real handlers (behaviour,
// missiles, bombs, placements, faces, the level's hooks) leave no trace
// that names the slot and the moment they ran.
#define RECORDING_HANDLER(name) \
    void name(Character* ch) { record(#name, ch); }
RECORDING_HANDLER(character_updateClassNpc)
RECORDING_HANDLER(character_updateClassMissile)
RECORDING_HANDLER(character_updateClass7)
RECORDING_HANDLER(character_updateClass19)
RECORDING_HANDLER(character_updateClassSinking)
RECORDING_HANDLER(character_updateExpression)
RECORDING_HANDLER(placement_updateForCharacter)
RECORDING_HANDLER(placement_applyKind8Zones)
RECORDING_HANDLER(character_levelHookBefore1)
RECORDING_HANDLER(character_levelHookAfter1)

void character_updateClassPlayer(Character* ch) {
    record("character_updateClassPlayer", ch);
    seenFactor = character_frameFactor;
    seenFactor100 = character_frameFactor100;
    seenTicks = game_frameTicks;
    seenTime = game_frameTime;
    seenInverse = game_frameTimeInverse;
    seenController = character_controller;
    if (character_slotOf(ch) == freesInHandler) ch->classId = 0;
}

namespace {

struct UpdatePass : ::testing::Test {
    LevelDescriptor descriptor{};
    CharacterBrain brains[4]{};
    void SetUp() override {
        game_test_fresh_heap();
        memset(characters, 0, sizeof(Character) * CHARACTER_SLOTS);
        for (Character& c : characters) character_reset(&c);
        calls.clear();
        freesInHandler = -1;
        playerCount = 0;
        game_multiplayer = 0;
        game_optionWord = 0;
        game_currentMap = 1;
        game_frameTicks = 2;
        game_frameTime = 1.0f;
        game_frameTimeInverse = 1.0f;
        character_frameParity = 0;
        character_respawnBusy = 0;
        level_descriptor = nullptr;
        prop_array = nullptr;
        prop_count = 0;
        prop_levelWords = nullptr;
        memset(collision_ledgeFlags, 0, sizeof collision_ledgeFlags);
        memset(&player_block.stats, 0, sizeof player_block.stats);
        for (PlayerStat& st : player_block.stats) st.lives = 3;
        frontend_optionWord = 0;
        game_levelState = 0;
        msgbox_reset();
    }
    Character* use(s32 slot, u32 classId) {
        Character* c = &characters[slot];
        c->classId = classId;
        c->visibility = 1;
        c->posY = 100.0f;
        return c;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> v;
        for (const Call& c : calls) v.push_back(c.what + " " + std::to_string(c.slot));
        return v;
    }
};

// Slot by slot: free slots are skipped, a handler runs with the pass's
// globals on its character, classes share handlers as the table says, an
// empty entry or the skip bit runs none but the bookkeeping still runs, and
// an unseen character gets only the resets. The level hooks run around
// every handler.
TEST_F(UpdatePass, EachSlotRunsTheHandlerOfItsClassInSlotOrder) {
    // On the builder cartridge: the animated class (15) plays its kind's first
    // animation, read back from the character's animation state.
    static u8* image = cart_builder_level_image("update");
    game_test_run_on_cart(image, [&] {
        descriptor.characterHookA = descriptor.characterHookB = 1;
        level_descriptor = &descriptor;
        struct Slot {
            s32 slot;
            u32 classId;
        } slots[] = {{1, 2}, {2, 17}, {4, 19}, {5, 20}, {6, 4}, {7, 7}, {8, 42}, {9, 14}, {10, 13}, {11, 15}, {24, 2}};
        for (const Slot& s : slots) use(s.slot, s.classId);
        struct KindBlock {
            CharacterBehaviourHeader header;
            AnimationEntry table[3];
        };
        static KindBlock block;
        static AnimationState animState;
        memset(&block, 0, sizeof block);
        memset(&animState, 0, sizeof animState);
        block.table[0].animation = block.table[1].animation = 1;  // the cartridge's animation
        block.table[2].animation = ANIMATION_TABLE_END;
        kindBehaviours[CART_CHARACTER_KIND] = block.table;
        kindAnimCounts[CART_CHARACTER_KIND] = 2;
        Character* animated = &characters[11];
        animated->kind = CART_CHARACTER_KIND;
        animated->anim = &animState;
        animated->animKind = CART_CHARACTER_KIND;
        animated->animId = -1;
        animated->updatedThisFrame = 1;
        character_playAnimation(animated, 1, 0, 2.0f, 0.0f, 0.0f, 0.0f);  // something else first
        Character* skipped = use(12, 2);
        skipped->flagsC = 0x200;
        Character* unseen = use(13, 2);
        unseen->visibility = 0;
        unseen->standingOn = 3;
        unseen->flagsA = 0xFFFFFFFF;
        unseen->posX = 55.0f;
        use(25, 2);  // the overflow slot is never updated
        characters[10].heading = 0x2000;  // class 13: (0x2000 + 0x4000) x 360 / 65536 = 135 degrees
        u32 ticksBefore = character_tickClock, countBefore = character_frameCounter;
        // A message box whose bubble has ended: the pass closes it at its end.
        u8 bubble[16] = {};
        msgbox_open = 1;
        msgbox_bubble = (decltype(msgbox_bubble))bubble;
        msgbox_desc.pageCount = 0;

        character_updateAll();

        auto around = [](const char* handler, s32 slot) {
            std::vector<std::string> v = {"character_levelHookBefore1 " + std::to_string(slot)};
            if (handler != nullptr) v.push_back(std::string(handler) + " " + std::to_string(slot));
            v.push_back("character_updateExpression " + std::to_string(slot));
            v.push_back("character_levelHookAfter1 " + std::to_string(slot));
            return v;
        };
        std::vector<std::string> expected;
        struct Row {
            const char* handler;
            s32 slot;
        } rows[] = {{"character_updateClassNpc", 1},     {"character_updateClassNpc", 2},
                    {"character_updateClass19", 4},      {"character_updateClass19", 5},
                    {"character_updateClassMissile", 6}, {"character_updateClass7", 7},
                    {"character_updateClassSinking", 8}, {nullptr, 9},
                    {nullptr, 10},                       {nullptr, 11},
                    {nullptr, 12},                       {"character_updateClassNpc", 24}};
        for (const Row& r : rows) {
            std::vector<std::string> part = around(r.handler, r.slot);
            expected.insert(expected.end(), part.begin(), part.end());
        }
        EXPECT_EQ(names(), expected);
        for (const Call& c : calls) EXPECT_EQ(c.updatingSlot, c.slot + 1) << c.what;
        EXPECT_EQ(msgbox_open, 0);
        EXPECT_EQ(msgbox_bubble, nullptr);

        EXPECT_EQ(characters[10].headingDeg, 135.0f);
        EXPECT_EQ(characters[11].guardTimer, 100);
        EXPECT_EQ(characters[11].headingDeg, 90.0f);
        EXPECT_EQ(animState.animNumber[0] & 0x7FFF, 0);  // animation 0 at speed 1
        EXPECT_FLOAT_EQ(animState.speed[0], 1.0f);
        kindBehaviours[CART_CHARACTER_KIND] = nullptr;
        kindAnimCounts[CART_CHARACTER_KIND] = 0;
        for (const Row& r : rows) {
            EXPECT_EQ(characters[r.slot].updateCount, 1) << r.slot;
            EXPECT_EQ(characters[r.slot].updatedThisFrame, 1) << r.slot;
        }
        // The unseen character: resets only.
        EXPECT_EQ(unseen->standingOn, 0);
        EXPECT_EQ(unseen->flagsA, ~(u32)(0x2000 | 0x8000 | 0x10000 | 0x100000));
        EXPECT_EQ(unseen->updateCount, 0);
        EXPECT_EQ(unseen->updatedThisFrame, 0);
        EXPECT_EQ(unseen->prevX, 0.0f);
        EXPECT_EQ(characters[25].updateCount, 0);
        // The pass's own values.
        EXPECT_EQ(character_tickClock, ticksBefore + 2);
        EXPECT_EQ(character_frameCounter, countBefore + 1);
        EXPECT_EQ(character_frameParity, 1);
        EXPECT_EQ(character_current, &characters[0]);
        EXPECT_EQ(character_currentSlot, 0);
        EXPECT_EQ(character_updatingSlot, 0);
    });
}

// Below its low limit a character other than a player is freed before its
// handler; a player loses a life in single-player and is updated as usual
// in multiplayer. A handler that frees its character ends its update there,
// but the slot is still marked updated.
TEST_F(UpdatePass, FallingOutAndFreeingEndTheUpdate) {
    playerCount = 2;
    Character* npc = use(3, 2);
    npc->posY = -10000.0f;  // at the limit: not above it
    npc->lowLimitY = -10000;
    Character* player = use(1, 1);
    player->playerNumber = 1;
    player->posY = -20000.0f;
    player_block.stats[1].lives = 3;
    character_updateAll();
    // Neither handler ran: the player lost a life (a restart is asked for),
    // the other was freed.
    EXPECT_TRUE(calls.empty()) << ::testing::PrintToString(names());
    EXPECT_EQ(player_block.stats[1].lives, 2);
    EXPECT_EQ(character_respawnBusy, 1);
    EXPECT_EQ(npc->classId, 0u);
    EXPECT_EQ(player->classId, 1u);

    calls.clear();
    character_respawnBusy = 0;
    game_levelState = 0;
    game_multiplayer = 1;
    player->classId = 1;
    freesInHandler = 1;
    character_updateAll();
    EXPECT_EQ(names(), (std::vector<std::string>{"placement_updateForCharacter 1", "character_updateClassPlayer 1"}));
    EXPECT_EQ(player->updatedThisFrame, 1);
}

// The frame factor: the frame time capped at 2 (5 in multiplayer with the
// option bit 0x100), times the character's time scale.
TEST_F(UpdatePass, TheFrameFactorIsTheCappedFrameTimeTimesTheTimeScale) {
    struct Case {
        const char* what;
        u8 multiplayer;
        u16 option;
        float time, expected;
        u16 expected100;
    } cases[] = {
        {"3.0 capped at 2, x 0.5", 0, 0x100, 3.0f, 1.0f, 100},
        {"multiplayer with the option: 3.0 x 0.5", 1, 0x100, 3.0f, 1.5f, 150},
        {"multiplayer without it: capped at 2", 1, 0, 3.0f, 1.0f, 100},
        {"multiplayer with it, 6.0 capped at 5", 1, 0x100, 6.0f, 2.5f, 250},
        {"below the cap: 0.9 x 0.5 = 0.45, x 100 truncated", 0, 0, 0.9f, 0.45f, 45},
    };
    playerCount = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        use(0, 1)->timeScale = 0.5f;
        characters[0].playerNumber = 0;
        game_multiplayer = c.multiplayer;
        game_optionWord = c.option;
        game_frameTime = c.time;
        seenFactor = -1.0f;
        character_updateAll();
        EXPECT_FLOAT_EQ(seenFactor, c.expected);
        EXPECT_EQ(seenFactor100, c.expected100);
    }
}

// Player slots get their pad's record; a slot past the four pads a blank one.
TEST_F(UpdatePass, PlayerSlotsReadTheirPadAndSlotFourABlankRecord) {
    playerCount = 5;
    for (s32 slot : {0, 4}) {
        for (Character& c : characters) c.classId = 0;
        use(slot, 1)->playerNumber = (u8)slot;
        pad_players[slot < 4 ? slot : 0] = PadInput{0x8000, 40, -50, {0, 0}};
        character_updateAll();
        if (slot < 4) {
            EXPECT_EQ(seenController, &pad_players[slot]);
        } else {
            ASSERT_NE(seenController, nullptr);
            EXPECT_EQ(seenController->buttons, 0);
            EXPECT_EQ(seenController->stickX, 0);
            EXPECT_EQ(seenController->stickY, 0);
        }
    }
}

// In multiplayer a character that was not drawn (no joints) takes every
// second pass, on the parity of its player number (non-players: 1), and
// then runs with the ticks of the pass it skipped; the frame values are put
// back for the characters after it.
TEST_F(UpdatePass, MultiplayerCharactersOffScreenTakeTurnsAndCatchUp) {
    game_multiplayer = 1;
    playerCount = 1;
    Character* player = use(0, 1);  // player 0: parity 0
    player->playerNumber = 0;
    player->brain = &brains[0];
    Character* other = use(5, 1);  // a non-player with a behaviour record: parity 1
    other->brain = &brains[1];
    character_frameParity = 1;  // the first pass runs parity 0

    player->health = 4;
    character_updateAll();
    EXPECT_EQ(names(), (std::vector<std::string>{"placement_updateForCharacter 0", "character_updateClassPlayer 0",
                                                 "character_updateExpression 0"}));
    EXPECT_EQ(player_block.stats[0].health, 4);  // the player's health is kept in its stats
    EXPECT_EQ(brains[1].skippedTicks, 2);
    EXPECT_EQ(other->updateCount, 1);  // counted though it did not run

    calls.clear();
    character_updateAll();  // parity 1: the player waits, the other catches up
    ASSERT_EQ(calls.size(), 2u) << ::testing::PrintToString(names());
    EXPECT_EQ(calls[0].what + " " + std::to_string(calls[0].slot), "character_updateClassPlayer 5");
    EXPECT_EQ(seenTicks, 4u);
    EXPECT_EQ(seenTime, 2.0f);
    EXPECT_EQ(seenInverse, 0.5f);
    EXPECT_EQ(brains[1].skippedTicks, 0);
    EXPECT_EQ(brains[0].skippedTicks, 2);
    EXPECT_EQ(game_frameTicks, 2u);
    EXPECT_EQ(game_frameTime, 1.0f);
    EXPECT_EQ(game_frameTimeInverse, 1.0f);

    // A character that was drawn last frame runs in every pass.
    other->joints = &brains[2];
    brains[1].skippedTicks = 7;
    EXPECT_EQ(character_takeFrameTurn(other), CHARACTER_TURN_NORMAL);
    EXPECT_EQ(brains[1].skippedTicks, 0);
}

// The linked prop rides with its character, lets go, or forgets the link;
// an index past the level's props is not followed.
TEST_F(UpdatePass, TheLinkedPropFollowsItsCharacterWithinTheLevelsProps) {
    static Prop props[3];
    memset(props, 0, sizeof props);
    prop_array = props;
    prop_count = 3;
    Character* ch = use(4, 6);
    ch->posX = 10.7f, ch->posY = 20.2f, ch->posZ = -30.9f;
    ch->linkedPropLift = 5;
    props[2].collision = 0x40 | 0x01;

    ch->linkedProp = 0x3000 | 2;
    character_syncLinkedProp(ch, 0, 0);
    EXPECT_EQ(props[2].position[0], 10);
    EXPECT_EQ(props[2].position[1], 25);
    EXPECT_EQ(props[2].position[2], -30);
    EXPECT_EQ(props[2].collision, 0x20 | 0x01) << "bits 5-6 become 01";
    EXPECT_EQ(props[2].bytes92[12], 104) << "carried by slot 4";

    ch->posX = 99.0f;
    ch->linkedProp = 0x8000 | 0x3000 | 2;  // held: only a detach acts
    character_syncLinkedProp(ch, 0, 0);
    EXPECT_EQ(props[2].position[0], 10);
    character_syncLinkedProp(ch, 1, 0);
    EXPECT_EQ(props[2].bytes92[12], 0);
    EXPECT_EQ(props[2].position[0], 10);
    character_syncLinkedProp(ch, 1, 1);
    EXPECT_EQ(ch->linkedProp, 0);

    // Another system's link, and links at or past the prop count, touch nothing.
    for (u16 link : {(u16)(0x2000 | 1), (u16)(0x3000 | 3), (u16)(0x3000 | 0xFFF)}) {
        Prop before[3];
        memcpy(before, props, sizeof props);
        ch->linkedProp = link;
        character_syncLinkedProp(ch, 0, 1);
        EXPECT_EQ(memcmp(before, props, sizeof props), 0) << std::hex << link;
        EXPECT_EQ(ch->linkedProp, link);
    }
}

// After the walk the player slots' prop contacts: the ledge entry names the
// prop (index + 1) that gets the contact bits and the player's bit; the
// hold byte is 5 while touching and counts down after. An entry past the
// props is not followed.
TEST_F(UpdatePass, PlayersTouchingPropsMarkThemAndHoldTheContact) {
    static Prop props[2];
    static u32 contacts[2];
    memset(props, 0, sizeof props);
    memset(contacts, 0, sizeof contacts);
    prop_array = props;
    prop_count = 2;
    prop_levelWords = contacts;
    playerCount = 2;
    for (s32 j = 0; j < 2; j++) {
        use(j, 1)->playerNumber = (u8)j;
        characters[j].brain = &brains[j];
        characters[j].visibility = 0;  // the end step runs for players not updated too
    }
    characters[1].propContact = 1;
    collision_ledgeFlags[1] = 2;  // prop 1
    brains[0].propContactHold = 3;
    character_updateAll();
    EXPECT_EQ(props[1].collision, 0x84);
    EXPECT_EQ(contacts[1], 1u << 1);
    EXPECT_EQ(props[0].collision, 0);
    EXPECT_EQ(brains[1].propContactHold, 5);
    EXPECT_EQ(brains[0].propContactHold, 2);

    collision_ledgeFlags[1] = 3;  // past the two props
    contacts[1] = 0;
    character_updateAll();
    EXPECT_EQ(contacts[0] | contacts[1], 0u);
    EXPECT_EQ(brains[1].propContactHold, 5);
}

// The small handlers of the table: a short-lived character lives 31
// updates; a leftover counts its wait down by the ticks and is freed once
// it is over and it was not drawn.
TEST_F(UpdatePass, ShortLivedAndLeftoverCharactersEndOnTime) {
    Character* brief = use(2, 3);
    for (s32 i = 1; i <= 30; i++) character_runClassHandler(brief);
    EXPECT_EQ(brief->classId, 3u);
    character_runClassHandler(brief);
    EXPECT_EQ(brief->classId, 0u);  // freed

    calls.clear();
    Character* leftover = use(3, 39);
    leftover->scriptWait = 5;
    game_frameTicks = 2;
    character_runClassHandler(leftover);
    character_runClassHandler(leftover);
    EXPECT_EQ(leftover->scriptWait, 1);
    EXPECT_EQ(leftover->flagsB & 0x1000000, 0x1000000u);
    EXPECT_EQ(leftover->classId, 39u);
    character_runClassHandler(leftover);
    EXPECT_EQ(leftover->scriptWait, 0);
    EXPECT_EQ(leftover->classId, 0u);  // freed
}

}  // namespace
