// Proximity triggers: delays and lifetimes counted by the frame ticks, the
// followed box, and the actions that must not act.
#include "../collision_fixture.h"
#include "game/characters/character.h"
#include "game/characters/hit.h"
#include "game/collision/trigger.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/frame_state.h"

namespace {

// Runs the game's trigger list against one player and checks when nodes are tested, when they are
// removed and what they call. The character_hit and character_attackAt defined here only record
// their arguments in two global vectors, which the cases read after a pass. The fixture empties
// the list and both vectors and puts the player far away; a case then adds nodes, calls
// trigger_updateAll once per simulated frame and inspects the list, the node or the recorded
// calls. Loops over several cases must clear the recorded calls and leave the list empty between
// turns.
struct HitCall {
    Character* victim;
    s32 flags, heading, source;
};
std::vector<HitCall> hits;
std::vector<std::vector<s32>> attacks;

}  // namespace

// Has external linkage, outside the unnamed namespace, so that the trigger code's calls land here
// and nothing happens to the character.
s32 character_hit(Character* victim, s32 flags, s32 heading, s32 sourceSlot) {
    hits.push_back({victim, flags, heading, sourceSlot});
    return 1;
}
// Stores the position first and then record, source slot and heading, not the parameter order;
// expected vectors must follow the stored order. The two unnamed arguments are dropped.
s32 character_attackAt(s32 record, s32 sourceSlot, s32 heading, s32, s32 x, s32 y, s32 z, const Vec3f*) {
    attacks.push_back({x, y, z, record, sourceSlot, heading});
    return 0;
}

namespace {

struct Triggers : ::testing::Test {
    CharacterBrain brain{};
    void SetUp() override {
        collision_fresh_ram();
        hits.clear();
        attacks.clear();
        cutscene_running = 0;
        trigger_list = 0;
        game_frameTicks = 1;
        memset(&characters[0], 0, sizeof(Character));
        characters[0].brain = &brain;
        // In order height, width and depth, the same order that the box cases rely on.
        brain.bounds[0] = 180, brain.bounds[1] = 60, brain.bounds[2] = 60;
        characters[0].posX = 5000, characters[0].posY = 0, characters[0].posZ = 5000;  // far from every box
    }
    // The brain is a member of the fixture and dies with it, while characters is global, so the
    // pointer must not outlive the test.
    void TearDown() override { characters[0].brain = nullptr; }
    // Walks the list through 32-bit RAM addresses, where 0 ends it; each link goes through
    // port_ram_ptr before it is read.
    static s32 count() {
        s32 n = 0;
        for (u32 p = trigger_list; p != 0; p = ((TriggerNode*)port_ram_ptr(p))->next) n++;
        return n;
    }
};

TEST_F(Triggers, DelaysAndLifetimesCountDownByTheTicks) {
    struct Case {
        const char* what;
        u32 ticks;
        // A delay of 3 at two ticks goes 3, 1, then used up, so the third pass is the first to
        // test. A lifetime of -1 does not run out.
        s32 delay, lifetime;
        s32 firstTested;  // pass in which the followed position is first copied
        s32 removedAfter; // pass after which the node is gone (0: never within 6)
    } cases[] = {
        {"delay 3, one tick: tested in the fourth pass", 1, 3, -1, 4, 0},
        {"delay 3, two ticks: tested in the third pass", 2, 3, -1, 3, 0},
        {"lifetime 1: gone after the first pass", 1, 0, 1, 1, 1},
        {"lifetime 3, two ticks: gone after the second pass", 2, 0, 3, 1, 2},
        {"lifetime 4: gone after the fourth pass, never tested under delay 5", 1, 5, 4, 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts each case from an empty list, since nodes with lifetime -1 would otherwise stay
        // and upset count(). It also sets the ticks back to 1, so the case's own value has to come
        // after it.
        SetUp();
        game_frameTicks = c.ticks;
        s16 pos[3] = {10, 20, 30}, size = 320;
        TriggerNode* node = trigger_add(c.lifetime, c.delay, 1, 0, 0, 0, 0, pos, &size);
        ASSERT_NE(node, nullptr);
        s32 tested = 0;
        for (s32 pass = 1; pass <= 6; pass++) {
            // Taken before the pass, because a node with lifetime 1 is both tested and removed in
            // that same pass.
            bool listed = count() == 1;
            trigger_updateAll();
            // The node's x turns into 10 only when the followed position is copied, which marks
            // the first pass that got past the delay.
            if (listed && tested == 0 && node->x == 10) tested = pass;
            if (c.removedAfter == pass) {
                EXPECT_EQ(count(), 0);
                // The removed node's block is only tagged for release, not reused at once, so
                // reading node->x just after its removal still works. The tag sits in the header
                // before the node.
                EXPECT_EQ(heap_blockTag((u32)(uintptr_t)node - HEAP_HEADER_SIZE), (u32)HEAP_TAG_NEXT_FRAME);
                break;
            }
            EXPECT_EQ(count(), 1) << "pass " << pass;
        }
        EXPECT_EQ(tested, c.firstTested);
    }
}

TEST_F(Triggers, NewNodesGoToTheFrontAndRemovalKeepsTheRest) {
    TriggerNode* a = trigger_alloc(sizeof(TriggerNode), TRIGGER_KIND_BOX, -1, 0, 0, 1, 2, 3);
    // The only node with a finite lifetime, in the middle of c, b, a: one pass must unlink it and
    // join c to a.
    TriggerNode* b = trigger_alloc(sizeof(TriggerNode), TRIGGER_KIND_BOX, 1, 0, 0, 4, 5, 6);
    TriggerNode* c = trigger_alloc(sizeof(TriggerNode), TRIGGER_KIND_BOX, -1, 0, 0, 7, 8, 9);
    EXPECT_EQ(trigger_list, (u32)(uintptr_t)c);
    EXPECT_EQ(c->next, (u32)(uintptr_t)b);
    EXPECT_EQ(a->x, 1);
    EXPECT_EQ(c->z, 9);
    trigger_updateAll();
    EXPECT_EQ(c->next, (u32)(uintptr_t)a);
    EXPECT_EQ(count(), 2);
}

TEST_F(Triggers, ActionsHitThePlayerFromItsOwnHeading) {
    characters[0].posX = 0, characters[0].posY = 0, characters[0].posZ = 0;
    characters[0].heading = 1234;
    struct Case {
        const char* what;
        s32 action;
        u8 guard, reaction, cutscene;
        s32 hitKind;  // -1: no hit
    } cases[] = {
        {"action 1", 1, 0, 0, 0, 5},
        {"action 2", 2, 0, 0, 0, 4},
        {"action 3", 3, 0, 0, 0, 64},
        {"action 4", 4, 0, 0, 0, 1},
        {"action 2 during a cutscene", 2, 0, 0, 1, -1},
        {"action 1 during a cutscene", 1, 0, 0, 1, 5},
        {"action 0", 0, 0, 0, 0, -1},
        {"action 5", 5, 0, 0, 0, -1},
        {"action 200", 200, 0, 0, 0, -1},
        {"guard timer running", 1, 3, 0, 0, -1},
        {"reaction timer running", 4, 0, 2, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hits.clear();
        characters[0].guardTimer = c.guard;
        characters[0].reactionTimer = c.reaction;
        cutscene_running = c.cutscene;
        // Lifetime 1 makes the node leave after its single pass, whether or not it hit, so the
        // next case starts with an empty list.
        TriggerNode* node = trigger_alloc(sizeof(TriggerNode), TRIGGER_KIND_BOX, 1, 0, c.action, 0, 0, 0);
        node->depth = node->width = node->height = 100;
        trigger_updateAll();
        EXPECT_EQ(count(), 0);
        if (c.hitKind < 0) {
            EXPECT_TRUE(hits.empty());
            continue;
        }
        ASSERT_EQ(hits.size(), 1u);
        EXPECT_EQ(hits[0].victim, &characters[0]);
        EXPECT_EQ(hits[0].flags, c.hitKind);
        EXPECT_EQ(hits[0].heading, 1234);
        EXPECT_EQ(hits[0].source, -1);
    }
}

// Box of half width 100, half depth 30, height 50 at the origin; the player's
// bounds are height 180, width 10, depth 20. Unturned: |dx| < 110, |dz| < 50,
// -230 < y < 50. A quarter turn swaps the ground axes.
TEST_F(Triggers, TheBoxIsTurnedAndItsEdgesAreStrict) {
    // Width and depth differ so that a swapped axis shows. At angle 64, a quarter of the 256
    // steps, x = 49 is still inside: the limit is 30 + 20 = 50, so the player's own bounds turn
    // with the box. Unturned bounds would give 30 + 10 = 40.
    brain.bounds[0] = 180, brain.bounds[1] = 10, brain.bounds[2] = 20;
    struct Case {
        u8 angle;
        float x, y, z;
        bool inside;
    } cases[] = {
        {0, 109, 0, 49, true},   {0, 110, 0, 0, false},  {0, 0, 0, 50, false},   {0, -109, 0, -49, true},
        {0, 0, 49, 0, true},     {0, 0, 50, 0, false},   {0, 0, -229, 0, true},  {0, 0, -230, 0, false},
        {64, 49, 0, 109, true},  {64, 50, 0, 0, false},  {64, 0, 0, 110, false}, {64, 109, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "angle " << (int)c.angle << " at " << c.x << " " << c.y << " " << c.z);
        hits.clear();
        characters[0].posX = c.x, characters[0].posY = c.y, characters[0].posZ = c.z;
        TriggerNode* node = trigger_alloc(sizeof(TriggerNode), TRIGGER_KIND_BOX, 1, 0, 1, 0, 0, 0);
        node->width = 100, node->depth = 30, node->height = 50, node->angle = c.angle;
        trigger_updateAll();
        EXPECT_EQ(hits.size(), c.inside ? 1u : 0u);
    }
}

TEST_F(Triggers, AnAttackNodeAttacksAndNeverActs) {
    characters[0].posX = 0, characters[0].posY = 0, characters[0].posZ = 0;
    // Lifetime 2 gives one attack in each of two passes. Action 1 would hit the player standing
    // here if the node were a box.
    TriggerNode* node = trigger_alloc(sizeof(TriggerNode), TRIGGER_KIND_ATTACK, 2, 0, 1, 0, 5, 0);
    // For this kind the depth field carries the attack record, which comes back as the 7 in the
    // recorded call.
    node->depth = 7;
    trigger_updateAll();
    trigger_updateAll();
    EXPECT_TRUE(hits.empty());
    ASSERT_EQ(attacks.size(), 2u);
    EXPECT_EQ(attacks[0], (std::vector<s32>{0, 5, 0, 7, 255, 0}));
    EXPECT_EQ(count(), 0);
}

// A kind-1 node follows its sprite: moving the followed position moves the box
// in the next pass, and the followed size sets every half size.
TEST_F(Triggers, AFollowingNodeMovesWithItsSprite) {
    // The followed size is 32 times the half size, so 3200 gives 100.
    s16 pos[3] = {0, 0, 0}, size = 32 * 100;
    trigger_add(-1, 0, 1, 0, 0, 0, 0, pos, &size);
    // Changed after the node was added: a position copied at that moment would leave the box at 0
    // and miss the player at 850.
    pos[0] = 700;
    characters[0].posX = 700 + 150, characters[0].posY = 0, characters[0].posZ = 0;  // within 100 + 60
    trigger_updateAll();
    EXPECT_EQ(hits.size(), 1u);
    pos[0] = 0;
    trigger_updateAll();
    // The box is back at 0 and reaches only to 160, so the count stays at 1; a box left at 700
    // would have hit again.
    EXPECT_EQ(hits.size(), 1u);
}

}  // namespace
