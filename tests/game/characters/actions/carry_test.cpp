// Carrier and carried pairs: the pick-up (who may carry, what may be
// carried), the link and the carried reaction it starts, the ride (the gap
// closed over the first ticks, the height over the hand joint, the owned
// kinds, the stage by the carrier's animation), the drop, and the held item
// sets of behaviour states 9 and 59; the riding animation, the release of a
// held item and the owned child lookup.
#include <gtest/gtest.h>

#include "actions_fakes.h"
#include "game/characters/character_spawn.h"
#include "game/characters/character_actions.h"
#include "game/characters/character_carry.h"
#include "game/characters/character_motion.h"
#include "game/characters/character_services.h"

using namespace actions_test;

namespace {

// Slot 0 is the player and slot 5 the creature throughout. Links between a pair are stored as 100
// plus the slot, so carrying 105 means the creature and carriedBy 100 means the player, with 0 for
// no link. Ownership uses slot plus 1 instead, so the two encodings must not be mixed.
struct CarryFixture : ::testing::Test, Fixture {
    Character* player;
    Character* creature;
    // Many tests call this a second time inside onCart, so both pointers and all the preconditions
    // of a pick-up are set here afresh, not once for the whole suite.
    void SetUp() override {
        setUp();
        player = live(0, 1);
        player->playerNumber = 0;
        player->health = 3;
        player->heightAboveGround = 0.0f;
        player->soundCodeB = 0;
        player->playerSetupSlot = 0;
        creature = live(5);
        // A pick-up clears bit 3, so a test that wants another one has to start again from this
        // state.
        creature->flagsC = 1u << 3 | 1u << 12;  // may be picked up, at any time
        creature->heightAboveGround = 0.0f;
        character_bumpedThisPass = 1;  // slot 0 bumped into something
    }
    void TearDown() override { tearDown(); }
};

TEST_F(CarryFixture, APlayerThatBumpedPicksUpAndTheCarriedOneStartsItsReaction) {
    onCart([this] {
        SetUp();
        animate(player);
        animate(creature);
        // The headings differ by 0x2000, creature minus carrier. The offset is kept in units of
        // 256, so 0x2000 becomes the 0x20 expected below; subtracting the other way round would
        // not give that value.
        player->heading = 0x1000;
        creature->heading = 0x3000;
        // Starts nonzero so that the 0 checked afterwards can come only from the pick-up stopping
        // the carrier.
        player->speed = 7.0f;
        character_tryPickUp(creature);
        EXPECT_EQ(player->carrying, 105);
        EXPECT_EQ(player->speed, 0.0f);
        EXPECT_EQ(player->soundCodeA, 255);
        EXPECT_EQ(creature->carriedBy, 100);
        EXPECT_EQ(creature->flagsC & (1u << 3), 0u) << "no second pick-up";
        EXPECT_EQ(creature->gravity, 4.0f);
        EXPECT_EQ(creature->reactionTimer, 254);
        EXPECT_EQ(creature->animKey, 1) << "the record of reaction code 13";
        EXPECT_EQ(creature->carryHeadingOffset, 0x20);
        // The carried one's reaction: stage 0 of the record at its 50 percent.
        std::vector<std::string> expected = {"play 0 213 3 0", "play 5 5 0.5 6"};
        // The number after "play" is the slot: the carrier's own animation is logged first, then
        // the carried one's at speed 0.5, which is the 50 percent of its stage.
        EXPECT_EQ(seen(), expected);
    });
}

// Each row spoils one condition of the state that SetUp leaves, so a refusal can be put down to
// that condition alone.
TEST_F(CarryFixture, OnlyAFreePlayerThatBumpedThisPassPicksUp) {
    struct Case {
        const char* what;
        // Plain function pointers cannot capture the fixture, so the characters are passed in.
        // That also gives each row the pointers made by the latest SetUp.
        void (*setup)(Character* player, Character* creature);
    } cases[] = {
        {"no bump this pass", [](Character*, Character*) { character_bumpedThisPass = 0; }},
        {"already carrying", [](Character* p, Character*) { p->carrying = 107; }},
        {"in the air", [](Character* p, Character*) { p->heightAboveGround = 5.0f; }},
        {"not pickable", [](Character*, Character* c) { c->flagsC = 1u << 12; }},
        {"neither reacting nor pickable at any time", [](Character*, Character* c) { c->flagsC = 1u << 3; }},
        {"kind 168 is for the second player", [](Character*, Character* c) { c->kind = 168; }},
        {"already carried", [](Character*, Character* c) { c->carriedBy = 103; }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // The framework has already run SetUp once, so each row tears down first and rebuilds,
        // which keeps a row's change from leaking into the next.
        TearDown();
        SetUp();
        k.setup(player, creature);
        character_tryPickUp(creature);
        // The link itself is no proof here, since the last row starts with carriedBy already set.
        // An untouched reaction timer and an empty log show a refusal in all the rows; a
        // successful pick-up sets the timer to 254.
        EXPECT_EQ(creature->reactionTimer, 0);
        EXPECT_TRUE(calls.empty());
    }
    // With a negative player count slot 0 carries whatever it bumped or not, if it carries nothing.
    TearDown();
    SetUp();
    // Must follow SetUp, which sets the bump flags to 1.
    character_bumpedThisPass = 0;
    playerCount = -1;
    character_tryPickUp(creature);
    EXPECT_EQ(creature->carriedBy, 100);
}

TEST_F(CarryFixture, KindSixtyLeavesOnlyTheCarriedLinkAndCarryFlagsSetTheHeading) {
    onCart([this] {
        SetUp();
        animate(player);
        animate(creature);
        creature->kind = 60;
        creature->posX = 100.0f;
        // Preset so that the 0 checked below shows the attach clearing the link, not merely never
        // writing it.
        player->carrying = 105;
        // The second argument is the bare carrier slot, without the 100 that the stored links add.
        character_attachTo(creature, 0);
        EXPECT_EQ(player->carrying, 0) << "the carrier's link is cleared at once";
        EXPECT_EQ(creature->carriedBy, 100);
        EXPECT_EQ(player->headingTarget, (s16)math_angleOfVector(100.0f, 0.0f));
        EXPECT_EQ(seen(), std::vector<std::string>{"play 0 52 1.5 0"});

        // Carry flags of the record: take the carrier's heading, keep the offset 0.
        creature->kind = kKind;
        // The timing field of stage 2 is read as the carry flags of the record, not as a time. The
        // value 3 sets two bits, and both effects are checked: the heading is copied and the
        // offset becomes 0.
        reactions[1].stages[2].timing = 3;
        player->heading = 0x1000;
        creature->heading = 0x5000;
        // The headings differ by 0x4000, which would give an offset of 0x40 without the flags.
        // Starting from 9 also shows that the 0 is really written.
        creature->carryHeadingOffset = 9;
        character_attachTo(creature, 0);
        EXPECT_EQ(creature->heading, 0x1000);
        EXPECT_EQ(creature->carryHeadingOffset, 0);

        calls.clear();
        forgetAnimations();
        character_attachTo(creature, 26);  // a carrier slot past the array
        EXPECT_TRUE(seen().empty());
    });
}

TEST_F(CarryFixture, TheCarriedOneClosesTheGapThenRidesAtTheHandJoint) {
    onCart([this] {
        SetUp();
        animate(player);
        animate(creature);
        character_attachTo(creature, 0);
        // The attach has logged its own plays, among them the same stage 0 animation, so the log
        // is emptied before the update is watched.
        calls.clear();
        forgetAnimations();
        // While a character is carried, hitTimer holds the distance in front of the carrier, which
        // is why the target point is computed with 40.
        creature->hitTimer = 40;  // held 40 in front
        creature->reactionTime = 1500;
        creature->posX = 300.0f, creature->posZ = 0.0f;
        player->posX = 0.0f, player->posZ = 0.0f;
        float offset[3];
        math_polarOffset(offset, player->heading, 0.0f, 40.0f);

        // The share of the gap closed depends on scriptWait. Were offset[0] 0, this first call
        // would move x from 300 to 294, and the later call at 0.8 would move it from 294 to 58.8.
        character_updateCarried(creature);  // scriptWait 1: 1/50 of the way
        EXPECT_EQ(creature->scriptWait, 1);
        EXPECT_FLOAT_EQ(creature->posX, 300.0f + (offset[0] - 300.0f) / 50.0f);
        EXPECT_EQ(creature->guardTimer, 30);
        EXPECT_EQ(creature->ownerSlotPlus1, 0) << "a kind of its own is not owned";
        EXPECT_EQ(seen(), std::vector<std::string>{"play 5 5 0.5 6"}) << "stage 0 of reaction 13 at 50 percent";

        // One past the last counted value, so the update uses the large 0.8 step and leaves the
        // counter alone.
        creature->scriptWait = 30;
        player->joints = joints;
        // The fraction shows that the height is cut to a whole number before 15 is added: 123.7
        // gives 123 and then 138, where rounding would give 139.
        joints[9].m[3][1] = 123.7f;  // the hand joint's height
        float x = creature->posX;
        character_updateCarried(creature);
        EXPECT_FLOAT_EQ(creature->posX, x + (offset[0] - x) * 0.8f);
        EXPECT_FLOAT_EQ(creature->posY, 123.0f + 15.0f);
        EXPECT_EQ(creature->scriptWait, 30) << "counts only while 29 or less";
    });
}

TEST_F(CarryFixture, KindEightySevenIsOwnedAndFollowsTheCarriersAnimation) {
    onCart([this] {
        SetUp();
        animate(player);
        animate(creature);
        creature->kind = 87;
        character_attachTo(creature, 0);
        creature->scriptWait = 12;
        // This animation selects stage 2, which plays 7 at speed 1, in place of stage 0 with 5 at
        // speed 0.5 as in the ride above.
        player->animId = 279;
        calls.clear();
        forgetAnimations();
        character_updateCarried(creature);
        // The owner is slot 0, stored as 1, because 0 stands for no owner.
        EXPECT_EQ(creature->ownerSlotPlus1, 1);
        EXPECT_EQ(creature->childKeepsScale & 4, 4);
        EXPECT_EQ(creature->carryPose, 9u);
        EXPECT_EQ(seen(), std::vector<std::string>{"play 5 7 1 6"}) << "stage 2 by the carrier's animation 279";
    });
}

TEST_F(CarryFixture, DroppingTellsKinds168And169ToRunScriptThree) {
    struct Case {
        u8 kind;
        u8 carrying;
        bool script3;   // the carried one runs script 3
        bool released;  // the carried one (slot 5) is let go
    } cases[] = {
        {168, 105, true, true},
        {169, 105, true, true},
        {kKind, 105, false, true},
        {168, 130, false, false},  // a link past the array
    };
    // Nothing is rebuilt between rows, so each one rewrites the links and the script that the
    // previous drop changed. In the last row 130 means slot 30: the creature keeps its link and
    // script, yet the player's own link is still cleared.
    for (const Case& k : cases) {
        creature->kind = k.kind;
        creature->carriedBy = 100;
        creature->scriptId = 1;
        player->carrying = k.carrying;
        // Slot 3 is neither of the pair, so finding it unchanged afterwards shows that the drop
        // leaves the current slot as its caller had it, even when it starts a script on the
        // carried one.
        character_current = &characters[3], character_currentSlot = 3;
        character_dropCarried(player);
        EXPECT_EQ(creature->scriptId, k.script3 ? 3 : 1) << (int)k.kind << " " << (int)k.carrying;
        EXPECT_EQ(creature->carriedBy, k.released ? 0 : 100) << (int)k.kind << " " << (int)k.carrying;
        EXPECT_EQ(player->carrying, 0);
        EXPECT_EQ(character_currentSlot, 3);
    }
}

TEST_F(CarryFixture, TheHeldSetsFollowTheirStates) {
    onCart([this] {
        SetUp();
        animate(player);
        animate(creature);
        CharacterBrain& b = brains[0];
        character_attachSets29And30(player);
        EXPECT_EQ(seen(), std::vector<std::string>{"play 0 127 1 0"});
        EXPECT_EQ(setsOn(player), (std::vector<s32>{30, 29}));
        EXPECT_EQ(b.state, 9);
        EXPECT_EQ(b.animRequest, ANIM_REQUEST_HELD);
        EXPECT_EQ(b.holdTimer, 60);
        EXPECT_EQ(player->animRequestCooldown, 20);
        // Detaching undoes the sets, state, request and cooldown together, so the next attach
        // starts from a free player.
        character_detachSets29And30(player);
        EXPECT_TRUE(setsOn(player).empty());
        EXPECT_EQ(b.state, 0);
        EXPECT_EQ(b.animRequest, 0);
        EXPECT_EQ(player->animRequestCooldown, 0);
        character_attachSet137(player);
        EXPECT_EQ(setsOn(player), std::vector<s32>{137});
        EXPECT_EQ(b.state, 59);
        EXPECT_EQ(b.animRequest, ANIM_REQUEST_HELD);
        // The earlier play of 127 is not listed again although the log was not cleared by hand:
        // seen() yields what was logged since its last use.
        EXPECT_EQ(seen(), std::vector<std::string>{"play 0 545 1 0"});
        // Cleared so that the refusal comes from the held state and not from a cooldown still
        // running.
        player->animRequestCooldown = 0;
        EXPECT_EQ(character_requestAnimation(player, 100, 1, 16), ACTION_REFUSED) << "no request with a state while held";
    });
}

}  // namespace

namespace {

TEST_F(CarryFixture, TheRiderPlaysTheAnimationOfItsMount) {
    onCart([this] {
        SetUp();
        animate(player);
        animate(creature);
        // Kind 138 chooses by the mount's script and the flag: script 4 gives 848 with the flag
        // and 420 without. The other kinds go by the mount's animation, and the same animation 12
        // gives 91, 140, 361 or 15 depending on the kind.
        struct Row {
            u8 mountKind;
            s16 mountAnim;
            u8 mountScript;
            u8 mountFlag;
            s32 riderAnim;
        } rows[] = {
            {12, 12, 0, 0, 91},  {12, 13, 0, 0, 92},  {12, 5, 0, 0, 90},    {83, 11, 0, 0, 162}, {83, 13, 0, 0, 163},
            {83, 12, 0, 0, 140}, {33, 12, 0, 0, 361}, {138, 0, 4, 1, 848}, {138, 0, 3, 1, 847}, {138, 0, 4, 0, 420},
            {138, 0, 3, 0, 417}, {50, 12, 0, 0, 15},
        };
        for (const Row& r : rows) {
            Character* mount = live(2);
            mount->kind = r.mountKind;
            mount->animId = r.mountAnim;
            mount->scriptId = r.mountScript;
            // The mount is found through the owner field: slot 2 is stored as 3.
            creature->ownerSlotPlus1 = 3;
            // The flag is read from the rider's brain, not from the mount's.
            creature->brain->mountFlag = r.mountFlag;
            calls.clear();
            forgetAnimations();
            character_followMount(creature);
            EXPECT_EQ(seen(), std::vector<std::string>{"play 5 " + std::to_string(r.riderAnim) + " 1 6"})
                << (int)r.mountKind << " " << r.mountAnim;
        }
        creature->ownerSlotPlus1 = 0;
        calls.clear();
        character_followMount(creature);
        EXPECT_TRUE(calls.empty()) << "no mount";
    });
}

TEST_F(CarryFixture, ReleasingTheHeldSetRemovesItOnlyWhenHeld) {
    struct Row {
        u8 kind;
        bool held;
        s32 set;  // the kind's held set
    } rows[] = {{50, false, 44}, {50, true, 44}, {117, true, 100}, {177, true, 100}};
    creature->posX = 10.0f;
    creature->posY = 20.0f;
    creature->posZ = 30.0f;
    for (const Row& r : rows) {
        creature->kind = r.kind;
        // Both start at 2 so that each outcome is visible: a release takes the count to 1 and the
        // request to 0, while a character without its set keeps 2 and 2.
        creature->brain->heldCount = 2;
        creature->brain->animRequest = 2;
        if (r.held) character_attachSet(creature, r.set, 0, 1.0f);
        character_attachSet(creature, 7, 0, 1.0f);  // another set, kept
        calls.clear();
        character_releaseHeldSet(creature);
        EXPECT_EQ(setsOn(creature), std::vector<s32>{7}) << (int)r.kind;
        bool burst = false;
        // The log is searched, not compared whole, so other calls made by the release do not
        // matter. Slot 5 gives the tag 6.
        for (const std::string& c : calls) burst |= c == "burst 5 10 20 30 tag 6";
        EXPECT_EQ(burst, r.held) << "a burst at the character, tagged with its slot + 1";
        EXPECT_EQ(creature->brain->heldCount, r.held ? 1 : 2);
        EXPECT_EQ(creature->brain->animRequest, r.held ? 0 : 2);
        // Set 7 is attached anew in each row, so it is removed here to keep the next row's list at
        // one entry.
        character_detachSet(creature, 7);
    }
    creature->brain->heldCount = 0;
    character_releaseHeldSet(creature);
    EXPECT_EQ(creature->brain->heldCount, 0) << "the count stays at 0";
}

TEST_F(CarryFixture, TheOwnedChildIsFoundByKindAndOwner) {
    Character* a = live(7);
    a->kind = 137;
    a->ownerSlotPlus1 = 2;  // owned by slot 1
    Character* b = live(9);
    b->kind = 137;
    b->ownerSlotPlus1 = 1;  // owned by slot 0
    EXPECT_EQ(character_findOwnedChild(137, 0), b);
    EXPECT_EQ(character_findOwnedChild(137, 1), a);
    // The child of slot 1 stores 2, so comparing the bare slot with the field would wrongly find
    // it here.
    EXPECT_EQ(character_findOwnedChild(137, 2), nullptr);
    EXPECT_EQ(character_findOwnedChild(186, 0), nullptr);
    // Kind and owner stay as they were, so the lookup has to check classId as well to pass over a
    // freed slot.
    b->classId = 0;
    EXPECT_EQ(character_findOwnedChild(137, 0), nullptr) << "a free slot is no child";
}

}  // namespace

// Dropping a held child: the owner's attach state is cleared, its effect
// sprites learn that it is gone, and the child is freed with mode 0.
TEST_F(CarryFixture, DroppingAHeldChildClearsTheAttachStateAndFreesIt) {
    ASSERT_NE(player->brain, nullptr);
    character_brainMore(player->brain)->attachState = 2;
    creature->ownerSlotPlus1 = 1;
    creature->brain = nullptr;  // the fixture's record is no heap block for the free to release
    // The sprite belongs to the owner, not to the child, so its end shows that the drop reaches
    // beyond the character it frees.
    ObjectHeader* sprite = ownedSprite(player);
    ASSERT_NE(sprite, nullptr);
    ASSERT_TRUE(ownedSpriteAlive(sprite));
    character_dropHeldChild(creature, player);
    EXPECT_EQ(character_brainMore(player->brain)->attachState, 0);
    EXPECT_EQ(creature->classId, 0u) << "the child is freed";
    EXPECT_FALSE(ownedSpriteAlive(sprite)) << "the owner's sprite is told it is gone";
}
