// The collision bounds by class and kind (height, radius, side radius), the
// carry rule, the scaling and the humanoid stances, and their copy into the
// player brains.
#include <gtest/gtest.h>

#include "behaviour_fakes.h"
#include "game/characters/character_bounds.h"
#include "game/flow/lifecycle.h"

using namespace behaviour_test;

namespace {

struct BoundsFixture : ::testing::Test, Fixture {
    void SetUp() override {
        setUp();
        // The multiplayer test below sets this to 1, and kind 83 is sized by it, so clearing it
        // before every test keeps the results independent of the order they run in.
        game_multiplayer = 0;
    }
    void TearDown() override { tearDown(); }
};

struct Size {
    s16 h, r, side;
    bool operator==(const Size& o) const { return h == o.h && r == o.r && side == o.side; }
};
// gtest prints a failed comparison through this operator, so a wrong row reads as height, radius,
// side radius instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Size& s) { return os << s.h << ", " << s.r << ", " << s.side; }

Size boundsOf(Character* ch) {
    // No row expects a negative size, so an output that character_getBounds leaves unwritten stays
    // at -1 and fails the comparison.
    Size s = {-1, -1, -1};
    character_getBounds(ch, &s.h, &s.r, &s.side);
    return s;
}

TEST_F(BoundsFixture, TheCaseTableGivesHeightAndRadii) {
    // h = 40, r = 20 in every row; the carried character (slot 7) is of kind 19.
    struct Row {
        u32 classId;
        u8 kind, kindMode;
        // scaleX acts on the two radii and scaleY on the height. Kind 37, 70 high and 90 wide
        // unscaled, becomes 70 x 0.5 = 35 and 90 x 2 = 180.
        float scaleX, scaleY;
        bool carrying;
        Size expect;
        const char* what;
    } rows[] = {
        {0, 60, 0, 1.0f, 1.0f, false, {180, 60, 60}, "a free slot"},
        {0, 37, 0, 2.0f, 2.0f, true, {180, 60, 60}, "a free slot, whatever it holds"},
        {4, 60, 0, 1.0f, 1.0f, false, {240, 60, 60}, "class 4: 6 h, 3 r"},
        {44, 60, 0, 1.0f, 1.0f, false, {160, 80, 80}, "class 44"},
        {2, 60, 5, 1.0f, 1.0f, true, {80, 20, 20}, "kind mode 5: 2 h, no carry rule"},
        {2, 60, 0, 1.0f, 1.0f, false, {80, 20, 20}, "any other kind: 2 h, r"},
        {2, 60, 0, 1.0f, 1.0f, true, {180, 20, 140}, "carrying kind 19: + 100 high, + 120 aside"},
        {2, 60, 0, 2.0f, 0.5f, false, {80, 20, 20}, "any other kind is not scaled"},
        {2, 60, 0, 2.0f, 0.5f, true, {130, 20, 260}, "its carry rule takes the scale: 80 + 50, 20 + 240"},
        {2, 137, 0, 2.0f, 2.0f, false, {60, 30, 30}, "kind 137, not scaled"},
        {2, 186, 0, 1.0f, 1.0f, true, {160, 30, 150}, "kind 186 carrying"},
        {2, 172, 0, 1.0f, 1.0f, false, {90, 30, 30}, "kind 172"},
        {2, 154, 0, 1.0f, 1.0f, false, {60, 45, 45}, "kind 154"},
        {2, 37, 0, 2.0f, 0.5f, false, {35, 180, 180}, "kind 37 scaled (2.0, 0.5)"},
        {2, 46, 0, 1.0f, 1.0f, true, {170, 90, 210}, "kind 46 carrying"},
        // (70 + 100 x 0.5) x 0.5 = 60; (90 + 120 x 2) x 2 = 660; 90 x 2 = 180.
        {2, 46, 0, 2.0f, 0.5f, true, {60, 180, 660}, "carry rule and scaling both"},
        {2, 54, 0, 1.0f, 1.0f, false, {257, 90, 90}, "kind 54"},
        {2, 83, 0, 1.0f, 1.0f, false, {250, 90, 90}, "kind 83 outside multiplayer"},
        {2, 152, 0, 1.0f, 1.0f, false, {180, 60, 60}, "a humanoid without a brain"},
        {2, 3, 0, 1.5f, 2.0f, false, {360, 90, 90}, "a humanoid scaled"},
    };
    // The carried character stays the same for all rows; whether a row carries it depends on the
    // link in ch->carrying alone.
    Character* carried = &characters[7];
    carried->classId = 2;
    carried->kind = 19;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Character* ch = &characters[5];
        ch->classId = r.classId;
        ch->kind = r.kind;
        ch->kindMode = r.kindMode;
        // The classes and kinds sized from the character's own values show as multiples of these
        // two: class 4 gives 6 x 40 = 240 and 3 x 20 = 60, class 44 gives 4 x 40 = 160 and 4 x 20
        // = 80.
        ch->height = 40;
        ch->radius = 20;
        ch->scaleX = r.scaleX;
        ch->scaleY = r.scaleY;
        // The link is the carried slot plus 100, so 107 names slot 7; 0 means nothing is carried.
        ch->carrying = r.carrying ? 107 : 0;
        EXPECT_EQ(boundsOf(ch), r.expect);
    }
}

TEST_F(BoundsFixture, MultiplayerWidensKind83AndACarriedOtherKindChangesNothing) {
    Character* ch = &characters[5];
    ch->classId = 2;
    ch->kind = 83;
    game_multiplayer = 1;
    EXPECT_EQ(boundsOf(ch), (Size{300, 150, 150}));
    characters[7].classId = 2;
    characters[7].kind = 20;
    // The link itself is valid here, so only the carried kind, 20 instead of 19, can keep the
    // extra size away.
    ch->carrying = 107;
    EXPECT_EQ(boundsOf(ch), (Size{300, 150, 150}));
    ch->carrying = 7;  // a slot without the carry link's 100 is no carried character
    // Kind 19 would earn the extra size, which leaves the missing 100 in the link as the only
    // reason for the unchanged result.
    characters[7].kind = 19;
    EXPECT_EQ(boundsOf(ch), (Size{300, 150, 150}));
}

// Several rows set more than one condition to pin the precedence: slow move state 1 comes before
// compact, compact before idle, idle before liquid, and liquid before aiming from the view. The
// liquid row also aims, for example, yet expects a radius of 90 and not 120. The speed limit is
// strict: 39 still counts as slow, 40 does not.
TEST_F(BoundsFixture, AHumanoidsBrainChoosesItsStance) {
    struct Row {
        u32 compact;
        u8 idle, liquid, aimFromView, wide;
        u16 extraHeight;
        u8 moveState, noTilt;
        float speed;
        Size expect;
        const char* what;
    } rows[] = {
        {0, 0, 0, 0, 0, 0, 0, 0, 50.0f, {180, 60, 60}, "standing"},
        {0, 0, 0, 0, 0, 25, 0, 0, 50.0f, {205, 60, 60}, "with extra height"},
        {0, 0, 0, 1, 0, 0, 0, 0, 50.0f, {180, 120, 120}, "aiming from its view"},
        {0, 0, 0, 0, 1, 0, 0, 0, 50.0f, {180, 120, 120}, "wide"},
        {0, 0, 1, 1, 0, 0, 0, 0, 50.0f, {180, 90, 90}, "in liquid"},
        {0, 1, 1, 0, 0, 0, 0, 0, 50.0f, {300, 70, 70}, "idle"},
        {1, 1, 1, 0, 0, 0, 0, 0, 50.0f, {80, 60, 60}, "compact before all"},
        {0, 0, 0, 0, 0, 0, 0x21, 0, 39.0f, {500, 110, 110}, "move state 1, slow"},
        {0, 0, 0, 0, 0, 0, 0x21, 0, 40.0f, {180, 60, 60}, "move state 1 at speed 40"},
        {0, 0, 0, 0, 0, 0, 0x21, 1, 10.0f, {180, 60, 60}, "move state 1 with no ground tilt"},
        {1, 0, 0, 0, 0, 0, 1, 0, 0.0f, {500, 110, 110}, "move state 1 overrides compact"},
    };
    // One brain serves all rows, so the loop has to write every field a row can change, or a
    // stance would leak into the next row.
    CharacterBrain brain = {};
    Character* ch = &characters[5];
    ch->classId = 2;
    ch->kind = 0;
    ch->brain = &brain;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        brain.boundsCompact = r.compact;
        brain.idleMode = r.idle;
        brain.aimFromView = r.aimFromView;
        brain.boundsWide = r.wide;
        brain.boundsExtraHeight = r.extraHeight;
        brain.moveState = r.moveState;
        brain.noGroundTilt = r.noTilt;
        // These two inputs live on the character, not on its brain.
        ch->liquidState = r.liquid;
        ch->speed = r.speed;
        EXPECT_EQ(boundsOf(ch), r.expect);
    }
}

TEST_F(BoundsFixture, NullOutputsAreSkippedAndPlayerBrainsGetTheirBounds) {
    Character* ch = &characters[5];
    ch->classId = 2;
    ch->kind = 60;
    ch->height = 40;
    ch->radius = 20;
    s16 side = 0;
    // Only the side radius is asked for; with nothing carried it equals the plain radius of 20.
    character_getBounds(ch, nullptr, nullptr, &side);
    EXPECT_EQ(side, 20);

    // The brains start zeroed, so the sizes expected below can only come from the refresh.
    CharacterBrain brains[2] = {};
    playerCount = 3;
    characters[0].classId = 1;
    characters[0].kind = 1;
    characters[0].brain = &brains[0];
    characters[1].classId = 1;
    // A player's bounds follow its kind too: this one gets kind 37's 70 and 90, not the humanoid
    // 180 and 60 of slot 0.
    characters[1].kind = 37;
    characters[1].brain = &brains[1];
    // Kind 37 is scaled, so both scales must be 1 for its plain sizes to come out.
    characters[1].scaleX = characters[1].scaleY = 1.0f;
    characters[2].classId = 1;  // no brain: nothing to copy into
    characters[5].brain = nullptr;
    character_refreshPlayerBounds();
    // In a brain's bounds the height comes first and the radii follow.
    EXPECT_EQ(brains[0].bounds[0], 180);
    EXPECT_EQ(brains[0].bounds[1], 60);
    EXPECT_EQ(brains[1].bounds[0], 70);
    EXPECT_EQ(brains[1].bounds[2], 90);
}

}  // namespace
