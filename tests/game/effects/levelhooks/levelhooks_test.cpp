// The level and character hooks of one effect file: the conveyor scroll on a
// scene list of its own, the segment textures, the walk of the level's box
// tree (loops and offsets that leave the node area included), the occlusion
// cycle, attachment handler 10 and the pose, joint and face hooks.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

#include "game/Effects/LevelEffects/levelfx.h"
#include "game/Effects/LevelHooks/charhooks.h"
#include "game/Effects/LevelHooks/levelhooks.h"
#include "game/characters/animation.h"
#include "game/characters/character.h"
#include "game/characters/character_classes.h"
#include "game/collision/collision_world.h"
#include "game/core/dl_words.h"
#include "game/core/level_scene.h"
#include "game/core/placement_geometry.h"
#include "game/core/texture.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/levels/attachment.h"
#include "game/levels/placement.h"
#include "support/effect_harness.h"

namespace {

// The scroll placements sit at indexes 59 to 61, so the array has to reach at least 62 records.
constexpr s32 PLACEMENTS = 62;

// Puts the world, the clock and the placement table into a known state before a test. The worked
// numbers in the tests rest on 2 ticks and a frame time of 1.0, so changing either one changes the
// expected words.
class LevelHooks : public ::testing::Test {
protected:
    Placement placements[PLACEMENTS] = {};
    void SetUp() override {
        fx_resetWorld();
        game_frameTicks = 2;
        game_frameTime = 1.0f;
        placement_records = placements;
        placement_count = PLACEMENTS;
        placement_bounds = nullptr;
        memset(level_scrollSpeeds, 0, sizeof level_scrollSpeeds);
        memset(level_highlightIndex, 0, sizeof level_highlightIndex);
        // With the class ids at 0, a character exists for a hook only when the test makes it,
        // which is how the conveyor test gets a present character 6 and an absent 7.
        for (Character& c : characters) c.classId = 0;
    }
    // These globals point into the fixture or at arrays local to a test, so they must be cleared
    // before that memory goes away.
    void TearDown() override {
        placement_records = nullptr;
        placement_count = 0;
        level_sceneSets[0].displayList = nullptr;
        collision_setTree[0] = nullptr;
        for (Character& c : characters) c.classId = 0;
    }
};

// ---- The conveyor scroll ----

TEST_F(LevelHooks, ConveyorScrollRewritesTheTileAfterEachScrollTexture) {
    // The top byte of the image address (2, 3 or 4) ties a texture to placement 59, 60 or 61 and
    // to scroll speed 0, 1 or 2. Address 0x05000000 matches none of them, so the tile size behind
    // it must survive.
    DisplayListCommand scene[] = {
        {0xFD100000, 0x02000000}, {0xF5100000, 0x07000000}, {0xF2000FFC, 0x0007C07C},  // placement 59
        {0xFD100000, 0x03000000}, {0xF2004010, 0x0107C07C},                            // placement 60
        {0xFD100000, 0x05000000}, {0xF2000100, 0x0007C07C},                            // no scroll texture
        {0xFD100000, 0x04000000}, {0xF2123456, 0x0207C07C},                            // placement 61
        {0xF2000777, 0x0007C07C},  // a second tile size after the same image: kept
        {0xDF000000, 0},
        {0xF2000000, 0},  // past the end: never read
    };
    level_sceneSets[0].displayList = scene;
    placements[59].state = 1;
    placements[60].state = 1;
    placements[61].state = 0;
    level_scrollSpeeds[0] = 90;  // + 2 ticks = 92: t advances 2 x (92 >> 4) = 10
    level_scrollSpeeds[1] = 95;  // tops out at 96: 2 x 6 = 12
    level_scrollSpeeds[2] = 50;  // its placement is off: 0 at once
    Character* mover = fx_fakeCharacter(3, 6, 2);
    mover->posX = 1234.7f, mover->posY = -20.2f, mover->posZ = -345.9f;
    placements[4].x = 77, placements[4].state = 0;
    // Four ticks plus this call's 2 make 6, which passes the 5 of one frame; frame 3 then steps to
    // 4 and wraps to 0.
    animFrameIndex = 3, animFrameTicks = 4;

    // The skipped call has to come first, while the words and speeds still hold their starting
    // values.
    levelfx_conveyorScroll(1);
    EXPECT_EQ(scene[2].w0, 0xF2000FFCu) << "a skipped call changes nothing";
    EXPECT_EQ(level_scrollSpeeds[0], 90);

    levelfx_conveyorScroll(0);
    EXPECT_EQ(scene[2].w0, 0xF2000006u) << "0xFFC + 10 wraps within 12 bits";
    // The upper 12-bit field (4) stays and only the lower one moves: 0x010 + 12 = 0x01C.
    EXPECT_EQ(scene[4].w0, 0xF200401Cu);
    EXPECT_EQ(scene[6].w0, 0xF2000100u);
    EXPECT_EQ(scene[8].w0, 0xF2002002u) << "a stopped counter";
    EXPECT_EQ(scene[8].w1, 0x0207C07Cu);
    EXPECT_EQ(scene[9].w0, 0xF2000777u);
    EXPECT_EQ(scene[11].w0, 0xF2000000u);
    EXPECT_EQ(level_scrollSpeeds[0], 92);
    EXPECT_EQ(level_scrollSpeeds[1], 96);
    EXPECT_EQ(level_scrollSpeeds[2], 0);
    // Character 6 carries placement 3; character 7 is absent, so placement 4
    // is switched off where it was.
    EXPECT_EQ(placements[3].state, PLACEMENT_ENABLED);
    // The position is cut towards zero, not floored: -20.2 gives -20 and -345.9 gives -345, where
    // a floor would give -21 and -346.
    EXPECT_EQ(placements[3].x, 1234);
    EXPECT_EQ(placements[3].y, -20);
    EXPECT_EQ(placements[3].z, -345);
    EXPECT_EQ(placements[4].state, PLACEMENT_DISABLED);
    EXPECT_EQ(placements[4].x, 77);
    EXPECT_EQ(animFrameIndex, 0) << "the shared frame steps (5 ticks a frame, 4 frames)";
}

// Checks the commands that point segments 2, 3 and 4 at a texture, the same segments whose image
// addresses the conveyor scroll looks for. The low byte of the first word is the segment number
// times 4, hence 8, 0xC and 0x10.
TEST_F(LevelHooks, SegmentTexturesFollowTheScrollPlacements) {
    const s32 ids[] = {1894, 1895, 1896, 1897, 1898};
    for (s32 id : ids) {
        texture_compressedSize[id] = 1;
        // The address contains the id, so a wrong texture choice shows up directly in the second
        // word.
        texture_address[id] = 0x80200000u + (u32)id;
    }
    placements[59].state = 1;
    // State 2 must count as running just like state 1; placement 60 keeps state 0 and stands for
    // the stopped case.
    placements[61].state = 2;
    animFrameIndex = 2;
    DisplayListCommand out[4] = {};
    DisplayListCommand* end = levelfx_segmentTextures(out);
    EXPECT_EQ(end, out + 3);
    const DisplayListCommand want[] = {
        {0xDB060008, 0x80200000u + 1897},  // running: frame 2 of 1895..1898
        {0xDB06000C, 0x80200000u + 1894},  // stopped
        {0xDB060010, 0x80200000u + 1897},
    };
    for (s32 i = 0; i < 3; i++) {
        EXPECT_EQ(out[i].w0, want[i].w0) << i;
        EXPECT_EQ(out[i].w1, want[i].w1) << i;
    }
    // The texture tables are global, so the made-up entries are removed before another test can
    // see them.
    for (s32 id : ids) texture_compressedSize[id] = 0, texture_address[id] = 0;
}

// ---- The box walk ----

// Nodes in the level's node area: a root box with two children, the first a
// leaf that blocks for bit 1, the second a box without the bit.
struct BoxTree {
    CollisionNode* root;
    CollisionNode* leaf;
    CollisionNode* open;
    // A link is a signed byte distance from the node that holds it, not from the root, so the same
    // target needs a different value in a different node. Zero means there is no link.
    static s16 offset(const CollisionNode* from, const CollisionNode* to) {
        return (s16)((const u8*)to - (const u8*)from);
    }
    // The bit mask goes into highY. Both links are cleared here, so they have to be set after this
    // call. A box spans centre plus and minus half: the leaf covers -900 to -100 on both axes, the
    // open box 100 to 900.
    static void box(CollisionNode* n, s16 mask, s16 cx, s16 cz, u16 half) {
        n->lowY = 0, n->highY = mask, n->halfSize = half, n->centreX = cx, n->centreZ = cz;
        n->next = 0, n->firstChild = 0;
    }
    BoxTree() {
        game_currentMap = 0;
        // The node area must be allocated before nodes are appended, and the walk's range checks
        // are measured against that area.
        collision_allocNodes();
        root = collision_appendEmptyNode();
        leaf = collision_appendEmptyNode();
        open = collision_appendEmptyNode();
        box(root, 1, 0, 0, 1000);
        box(leaf, 1, -500, -500, 400);
        box(open, 0, 500, 500, 400);
        root->firstChild = offset(root, leaf);
        leaf->next = offset(leaf, open);
        collision_setTree[0] = root;
    }
};

// A result of 0 means blocked and 1 means free, the reverse of what the function's name suggests.
TEST_F(LevelHooks, TheBoxWalkFindsBlockedPoints) {
    BoxTree t;
    struct Case {
        const char* what;
        s32 x, z;
        u32 bit;
        s32 want;
    } cases[] = {
        {"in the leaf with the bit", -500, -500, 1, 0},
        {"in a box without the bit", 500, 500, 1, 1},
        {"the root lacks the bit", -500, -500, 2, 1},
        {"between the children: the last next is 0", 0, 900, 1, 1},
        {"outside the root", 5000, 0, 1, 1},
    };
    // The point (0, 900) is inside the root, but x = 0 falls in the gap between the children's
    // ranges, so the walk runs through the sibling links to their end.
    for (const Case& c : cases) EXPECT_EQ(levelfx_zoneBlocks(c.x, c.z, c.bit), c.want) << c.what;

    Character* ch = fx_fakeCharacter(5, 9, 1);
    // Fractions on both sides of -500 stay well inside the leaf, so the result depends on zoneBits
    // alone: 1 matches the masks, 4 does not.
    ch->posX = -499.6f, ch->posZ = -500.2f;
    ch->zoneBits = 1;
    EXPECT_EQ(levelfx_characterZoneBlocks(ch), 0);
    ch->zoneBits = 4;
    EXPECT_EQ(levelfx_characterZoneBlocks(ch), 1);
}

TEST_F(LevelHooks, ABoxListWithALoopOrAnOffsetOutOfRangeEndsNotBlocked) {
    BoxTree t;
    // The second child leads back to the first: a point in neither goes round.
    t.open->next = BoxTree::offset(t.open, t.leaf);
    // A walk that followed the links without a limit would never return from this call.
    EXPECT_EQ(levelfx_zoneBlocks(0, 900, 1), 1);
    t.open->next = 0;

    // Past the end of the written nodes lies what would look like a blocking
    // leaf for the point; the walk must not step there.
    const u8 *start, *end;
    collision_nodeArea(&start, &end);
    CollisionNode* beyond = (CollisionNode*)(end + 16);
    // The planted box is centred on the tested point and carries the tested bit, so a walk that
    // stepped onto it would return 0 and fail the case.
    BoxTree::box(beyond, 1, 0, 900, 50);
    struct Case {
        const char* what;
        CollisionNode* from;
        // A pointer to member lets one loop damage either kind of link.
        s16 CollisionNode::*field;
        s16 offset;
    } cases[] = {
        {"a next past the node area", t.leaf, &CollisionNode::next, BoxTree::offset(t.leaf, beyond)},
        {"a child past the node area", t.root, &CollisionNode::firstChild, BoxTree::offset(t.root, beyond)},
        {"a next before the node area", t.leaf, &CollisionNode::next, (s16)-64},
        {"a next into the middle of the last node", t.leaf, &CollisionNode::next,
         (s16)(BoxTree::offset(t.leaf, t.open) + 8)},
    };
    for (const Case& c : cases) {
        // Only one link is broken at a time; the old value goes back before the next case, and the
        // check after the loop confirms it.
        s16 kept = c.from->*c.field;
        c.from->*c.field = c.offset;
        EXPECT_EQ(levelfx_zoneBlocks(0, 900, 1), 1) << c.what;
        c.from->*c.field = kept;
    }
    EXPECT_EQ(levelfx_zoneBlocks(-500, -500, 1), 0) << "the tree is whole again";
}

// ---- The occlusion cycle ----

TEST_F(LevelHooks, TheCycleMovesToTheNextSlotWithTheFlag) {
    struct Case {
        const char* what;
        u8 active, current;
        std::initializer_list<s32> flagged;
        u8 want;
    } cases[] = {
        {"the next flagged slot", 1, 3, {5, 20}, 5},
        {"wraps from 24 to 0", 1, 20, {5, 20}, 5},
        {"slot 24 and then 0", 1, 23, {0, 24}, 24},
        {"no other slot: stays", 1, 3, {3}, 3},
        {"none at all: stays", 1, 3, {}, 3},
        {"inactive", 0, 3, {5}, 3},
    };
    for (const Case& c : cases) {
        for (Character& ch : characters) ch.flagsB = 0;
        // Two bits are set, so a comparison of the whole word with a single flag would find no
        // slot.
        for (s32 s : c.flagged) characters[s].flagsB = 0x800000 | 0x1;
        level_highlightIndex[0] = c.active, level_highlightIndex[1] = c.current;
        levelfx_nextHighlight();
        EXPECT_EQ(level_highlightIndex[1], c.want) << c.what;
    }
}

// ---- Attachment handler 10 ----

TEST_F(LevelHooks, TheAttachmentScrollRewritesItsFirstTileSize) {
    Character* owner = fx_fakeCharacter(2, 4, 1);
    // u = bits 12..23 of the old word = 300: t = (2 - 100) mod 64 = 30.
    DisplayListCommand list[] = {{0xFD100000, 0}, {0xF212C005, 0x0007C07C}, {0xF2000001, 0}, {0xDF000000, 0}};
    // The table holds 32-bit addresses, so the list must lie where its address fits in 32 bits.
    u32 lists[1] = {(u32)(uintptr_t)list};
    Attachment a = {};
    a.displayLists = lists;
    // A start value other than 0 shows that the stopped call really writes the state.
    a.state[0] = 7;

    character_kindValue(owner) = 0;
    EXPECT_EQ(levelfx_scrollAttachment(&a, owner), 0);
    EXPECT_EQ(a.state[0], 0);
    EXPECT_EQ(list[1].w0, 0xF200201Eu) << "stopped: s = 2";
    EXPECT_EQ(list[2].w0, 0xF2000001u) << "only the first tile size";

    // Running: timer 10 - 1 = 9, f = 1 - 9 x 0.0625 = 0.4375, s = (int)(2 +
    // 218.75) = 220; u is now 2: t = 2.
    character_kindValue(owner) = 1;
    // The timer falls by the frame time, 1.0 from the set-up. The hook works on the list in place,
    // so this call reads the word that the stopped call wrote, whose upper field is 2.
    owner->attackTimer = 10.0f;
    owner->auxValue = 0.0625f;
    EXPECT_EQ(levelfx_scrollAttachment(&a, owner), 0);
    EXPECT_EQ(a.state[0], 2);
    EXPECT_FLOAT_EQ(owner->attackTimer, 9.0f);
    // The s value 220 is 0x0DC and t is 2, which gives 0xF2, 0DC, 002.
    EXPECT_EQ(list[1].w0, 0xF20DC002u);

    // The timer runs out: the flag is cleared and the attachment goes.
    owner->attackTimer = 0.5f;
    EXPECT_EQ(levelfx_scrollAttachment(&a, owner), 1);
    EXPECT_EQ(character_kindValue(owner), 0);

    Attachment bare = {};
    EXPECT_EQ(levelfx_scrollAttachment(&bare, owner), 0) << "no display list";
}

// ---- Character hooks ----

TEST_F(LevelHooks, TheSwingValueMovesToItsClampsAndFillsSixPairs) {
    Character* ch = fx_fakeCharacter(6, 11, 1);
    struct Case {
        const char* what;
        // Animation 33 drives the value down and animation 1 drives it up. The clamps differ:
        // -6000 - 1092 = -7092 is held at -6553, and 5000 + 1092 = 6092 at 5461.
        s16 animation, from, want;
    } cases[] = {
        {"down by 2 x 546", 33, 0, -1092},
        {"down to the clamp", 33, -6000, -6553},
        {"up by 2 x 546", 1, 0, 1092},
        {"up to the clamp", 1, 5000, 5461},
    };
    for (const Case& c : cases) {
        ch->animId = c.animation;
        // The swing value is a global that carries over between calls, so it is set afresh for
        // each case.
        charfx_swingValue = c.from;
        PoseAdjustment list[8] = {};
        // The hook returns the position behind its last pair, so the returned pointer also proves
        // how many pairs were written.
        EXPECT_EQ(charfx_swingParams(list, 6), list + CHARFX_SWING_PAIRS) << c.what;
        for (s32 i = 0; i < CHARFX_SWING_PAIRS; i++) {
            EXPECT_EQ(list[i].target, 178 + 6 * i) << c.what;
            EXPECT_EQ(list[i].value, c.want) << c.what;
        }
    }
}

TEST_F(LevelHooks, StateHeadingAndFaceHooks) {
    // Joints count from 0, so joint 62, which the pulse check reads below, needs 63 of them.
    Character* ch = fx_fakeCharacter(7, 12, 63);
    // The upper halves are filled on purpose: a pair's value takes just the low 16 bits, so
    // 0x1234000F arrives as 0x000F and 0x00057FFE as 0x7FFE.
    character_kindValue(ch) = 0x1234000F;
    character_kindValueB(ch) = 0x00057FFE;
    ch->heading = -300;
    PoseAdjustment list[3] = {};
    EXPECT_EQ(charfx_stateParams(list, 7), list + 2);
    EXPECT_EQ(list[0].target, 104);
    EXPECT_EQ(list[0].value, 0x7FFE);
    EXPECT_EQ(list[1].target, 14);
    EXPECT_EQ(list[1].value, 0x000F);

    cutscene_running = 0;
    EXPECT_EQ(charfx_headingParam(list, 7), list + 1);
    EXPECT_EQ(list[0].target, 26);
    EXPECT_EQ(list[0].value, -300);
    cutscene_running = 1;
    EXPECT_EQ(charfx_headingParam(list, 7), list) << "the first cutscene track runs";
    cutscene_running = 0;

    struct Face {
        s16 animation;
        s32 state;
        u8 eyes, mouth;
    } faces[] = {{20, 0, 27, 19}, {1, 0x3, 12, 20}, {1, 0xC, 12, 23}, {20, 0xF, 27, 23}, {1, 0x5, 12, 19}};
    for (const Face& f : faces) {
        ch->animId = f.animation;
        character_kindValue(ch) = f.state;
        charfx_setFace(ch);
        EXPECT_EQ(ch->faceEyeSet, f.eyes) << f.state;
        EXPECT_EQ(ch->faceMouthSet, f.mouth) << f.state;
    }

    // Bits 2 and 3 win over bits 0 and 1: the phase goes from -6000 by
    // 2 x 3000 to 0, where joint 62 is at its largest (0.9 + 0.35).
    character_kindValue(ch) = 0xF;
    charfx_pulsePhase = -6000;
    FloatMatrix* m = (FloatMatrix*)ch->joints + 62;
    charfx_pulseJointScale(ch);
    EXPECT_EQ(charfx_pulsePhase, 0);
    EXPECT_FLOAT_EQ(m->m[0][0], 1.25f);
    EXPECT_FLOAT_EQ(m->m[1][1], 1.25f);
    EXPECT_FLOAT_EQ(m->m[0][1], 0.0f);
    EXPECT_FLOAT_EQ(m->m[3][3], 1.0f) << "the translation row is kept";

    ch->posX = 12.0f, ch->posZ = -4.0f;
    charfx_pinJoint1(ch);
    FloatMatrix* j1 = (FloatMatrix*)ch->joints + 1;
    EXPECT_EQ(j1->m[3][0], 12.0f);
    // The height is a fixed 2706; only x and z follow the character.
    EXPECT_EQ(j1->m[3][1], 2706.0f);
    EXPECT_EQ(j1->m[3][2], -4.0f);
}

}  // namespace
