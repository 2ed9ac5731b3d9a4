// Placements and zones: the volume tests by shape (a table of points), the
// zone pass's narrowing against a test of every placement, the 192-placement
// limit, the queries and setters by code, the segment entry of a cylinder,
// and the builder level's zone on its cartridge.
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "game/characters/character.h"
#include "game/core/placement_geometry.h"
#include "game/flow/lifecycle.h"
#include "game/levels/placement.h"
#include "port_ram.h"
#include "support/cartridge.h"
#include "support/game_run.h"

namespace {

// Shape numbers as they sit in the low two bits of kindShape. make puts the kind above them, so
// KIND_PLAIN with BOX packs to 10 << 2 | 2 = 42.
enum : u8 { CYL = 0, SPHERE = 1, BOX = 2, GATE = 3 };
enum : s32 { KIND_PLAIN = 10 };  // a kind whose zones do nothing but set their bit

// Builds one record from zero, so whatever is not passed in (state, subKind, the values) starts as
// 0, and a zero state counts as enabled in the tests below. The sines and cosines of the angles
// are not set here either; a record has to go through install before a test may use them.
Placement make(s16 x, s16 y, s16 z, u8 shape, s16 a, s16 b, s16 c = 0, float pitch = 0.0f, float yaw = 0.0f,
               u8 flags = 0, s32 kind = KIND_PLAIN) {
    Placement p;
    memset(&p, 0, sizeof p);
    p.x = x;
    p.y = y;
    p.z = z;
    p.sizeA = a;
    p.sizeB = b;
    p.sizeC = c;
    p.pitch = pitch;
    p.yaw = yaw;
    // The kind gets six bits of the byte; a kind above 63 would lose its top bits in the cast.
    p.kindShape = (u8)(kind << 2 | shape);
    p.flags = flags;
    return p;
}

// The previous position matters to gates, which look at the move from it to the current one. The
// default floor lies far below, and the floor counts just for placements with the height test
// flag.
ZoneBlock block(float x, float y, float z, float px, float py, float pz, s16 radius = 0, float floor = -10000.0f) {
    ZoneBlock b;
    b.posX = x;
    b.posY = y;
    b.posZ = z;
    b.prevX = px;
    b.prevY = py;
    b.prevZ = pz;
    b.radius = radius;
    b.floorY = floor;
    return b;
}

// A block that has not moved: previous and current positions are equal, so it can never cross a
// gate.
ZoneBlock still(float x, float y, float z, s16 radius = 0, float floor = -10000.0f) {
    return block(x, y, z, x, y, z, radius, floor);
}

// The placements under test, with their bounds made as the load makes them.
std::vector<Placement> g_records;

// Makes the given records the current placements. They are copied into g_records because
// placement_records points into that vector and the setters write through it; the tests then read
// the results back from g_records. The pointer and the count must be set before
// placement_buildBounds, which works from both.
void install(const std::vector<Placement>& records) {
    g_records = records;
    placement_records = g_records.empty() ? nullptr : g_records.data();
    placement_count = (s32)g_records.size();
    placement_buildBounds();
    // Zone bits and hints outlive a record set, and a hint left from other records would refer to
    // the wrong placement. Hint 0 means none.
    for (s32 s = 0; s < PLACEMENT_ZONE_SLOTS; s++) {
        memset(&placement_slotZones[s], 0, sizeof(PlacementSet));
        placement_slotHints[s] = 0;
    }
}

// Clears what the tests share before each one. With the presence mask at 0 no character counts as
// a present player, so zone_query tests volumes until a test sets a bit.
struct Zones : ::testing::Test {
    void SetUp() override {
        game_test_fresh_heap();
        memset(characters, 0, sizeof characters);
        game_presenceMask = 0;
        game_currentMap = 0;
    }
};

TEST_F(Zones, VolumeTestsByShape) {
    // Each row gives one placement, one block and the answer. For the pitched cylinder the point
    // (0, 40, 90) fits the upright shape: 90 is under the radius 100 and 40 under the height 50.
    // Pitch 30 makes its local height 90 x 0.5 + 40 x 0.866 = 79.6, which is above the top, while
    // pitch -30 is ignored and leaves it inside. With the radius used, x 110 falls within 100 +
    // 20.
    struct Case {
        const char* what;
        Placement p;
        ZoneBlock b;
        s32 useRadius;
        s32 expected;  // 0 inside
    } cases[] = {
        // Boxes are always turned; at yaw 90 the half-width lies along z.
        {"box yaw 90, along z", make(0, 0, 0, BOX, 100, 50, 10, 0, 90), still(0, 10, 50), 0, 0},
        {"box yaw 90, along x", make(0, 0, 0, BOX, 100, 50, 10, 0, 90), still(50, 10, 0), 0, 1},
        {"box unturned, along x", make(0, 0, 0, BOX, 100, 50, 10), still(50, 10, 0), 0, 0},
        {"box base", make(0, 0, 0, BOX, 100, 50, 10), still(0, 0, 0), 0, 1},
        {"box top", make(0, 0, 0, BOX, 100, 50, 10), still(0, 50, 0), 0, 1},
        {"box radius widens it", make(0, 0, 0, BOX, 100, 50, 10), still(0, 10, 15, 10), 1, 0},
        // Gates: a crossing from behind (z' < 0 to >= 0) inside the rectangle.
        {"gate crossed", make(0, 0, 0, GATE, 100, 50), block(0, 10, 10, 0, 10, -10), 0, 0},
        {"gate crossed at height 0", make(0, 0, 0, GATE, 100, 50), block(0, 0, 10, 0, 0, -10), 0, 0},
        {"gate crossed at height B", make(0, 0, 0, GATE, 100, 50), block(0, 50, 10, 0, 50, -10), 0, 1},
        {"gate crossed from the front", make(0, 0, 0, GATE, 100, 50), block(0, 10, -10, 0, 10, 10), 0, 1},
        {"gate stood on", make(0, 0, 0, GATE, 100, 50), still(0, 10, 0), 0, 1},
        {"gate crossed beside it", make(0, 0, 0, GATE, 100, 50), block(150, 10, 10, 150, 10, -10), 0, 1},
        {"gate turned 90, crossed along x", make(0, 0, 0, GATE, 100, 50, 0, 0, 90), block(10, 10, 0, -10, 10, 0), 0, 0},
        {"gate turned 90, crossed along -x", make(0, 0, 0, GATE, 100, 50, 0, 0, 90), block(-10, 10, 0, 10, 10, 0), 0, 1},
        // The height test: 5.0 above the floor is still inside, 6.0 not.
        {"height 5.0", make(0, 0, 0, CYL, 100, 50, 0, 0, 0, PLACEMENT_FLAG_HEIGHT_TEST), still(0, 5, 0, 0, 0), 0, 0},
        {"height 6.0", make(0, 0, 0, CYL, 100, 50, 0, 0, 0, PLACEMENT_FLAG_HEIGHT_TEST), still(0, 6, 0, 0, 0), 0, 1},
        {"height 6.0 without the flag", make(0, 0, 0, CYL, 100, 50), still(0, 6, 0, 0, 0), 0, 0},
        // Cylinders: base and top are outside; negative angles do not turn.
        {"cylinder base", make(0, 0, 0, CYL, 100, 50), still(0, 0, 0), 0, 1},
        {"cylinder top", make(0, 0, 0, CYL, 100, 50), still(0, 50, 0), 0, 1},
        {"cylinder pitch -30", make(0, 0, 0, CYL, 100, 50, 0, -30, -30), still(0, 40, 90), 0, 0},
        {"cylinder pitch 30", make(0, 0, 0, CYL, 100, 50, 0, 30, 0), still(0, 40, 90), 0, 1},
        {"cylinder radius", make(0, 0, 0, CYL, 100, 50), still(110, 10, 0, 20), 0, 1},
        {"cylinder radius used", make(0, 0, 0, CYL, 100, 50), still(110, 10, 0, 20), 1, 0},
        // Spheres are centred on the position.
        {"sphere below", make(0, 0, 0, SPHERE, 100, 0), still(0, -60, 0), 0, 0},
        {"sphere corner", make(0, 0, 0, SPHERE, 100, 0), still(90, 90, 0), 0, 1},
    };
    // All rows are installed together, in table order, so record i belongs to case i. The test
    // reads g_records[i] and not c.p, since the copy in the table has not been through install.
    std::vector<Placement> records;
    for (const Case& c : cases) records.push_back(c.p);
    install(records);
    for (size_t i = 0; i < records.size(); i++) {
        const Case& c = cases[i];
        EXPECT_EQ(zone_containsBlock(&c.b, &g_records[i], c.useRadius), c.expected) << c.what;
    }
}

// zone_test and zone_query look at the state first and answer 1, outside, for a disabled
// placement. zone_contains looks at the volume alone and still answers 0.
TEST_F(Zones, ADisabledPlacementIsOutsideForTheTestsButNotForTheBareVolumeTest) {
    install({make(0, 0, 0, CYL, 100, 50)});
    // Character 20 is not marked present, so zone_query has no zone bits to read and tests the
    // volume.
    Character* ch = &characters[20];
    ch->posY = 10.0f;
    ch->floorY = 10.0f;
    ch->classId = 1;
    EXPECT_EQ(zone_test(ch, &g_records[0], 0), 0);
    EXPECT_EQ(zone_query(20, 0x4000), 0);
    // Placements are named by a code, 0x4000 plus the index; 0x4000 itself is placement 0.
    placement_setState(0x4000, PLACEMENT_DISABLED);
    EXPECT_EQ(zone_test(ch, &g_records[0], 0), 1);
    EXPECT_EQ(zone_query(20, 0x4000), 1);
    EXPECT_EQ(zone_contains(ch, &g_records[0], 0), 0);
    // A null character or a null placement answers outside.
    EXPECT_EQ(zone_test(nullptr, &g_records[0], 0), 1);
    EXPECT_EQ(zone_test(ch, nullptr, 0), 1);
}

// The brute force: every placement's volume test, untracked ones left out.
PlacementSet brute(const Character* ch) {
    PlacementSet s = {};
    // Stops at the tracked limit because a set has no bits for later placements.
    for (s32 i = 0; i < placement_count && i < PLACEMENT_TRACKED_MAX; i++) {
        if (placement_records[i].flags & PLACEMENT_FLAG_UNTRACKED) continue;
        // Placement 130 is word 130 >> 6 = 2, bit 130 & 63 = 2. The cast to u64 comes before the
        // shift, as an int could not be shifted by up to 63. The radius is left out, as the zone
        // pass leaves it out.
        if (zone_test(ch, &placement_records[i], 0) == 0) s.words[i >> 6] |= (u64)1 << (i & 63);
    }
    return s;
}

// Walks a character through random placements and compares the pass's set with the brute force
// after every step, so a placement wrongly skipped by the narrowing shows as a missing bit.
TEST_F(Zones, TheZonePassFindsWhatATestOfEveryPlacementFinds) {
    // The fixed seed repeats the same walk from run to run of one build. Another standard library
    // may draw other numbers, so the checks must not depend on particular positions.
    std::mt19937 rng(62);
    auto uni = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    std::vector<Placement> records;
    // 170 stays below the limit of 192, so all of these have a bit, and they reach into the third
    // word.
    for (int i = 0; i < 170; i++) {
        u8 shape = (u8)uni(0, 3);
        float pitch = uni(0, 3) == 0 ? (float)uni(-40, 40) : 0.0f;
        float yaw = uni(0, 1) ? (float)uni(-180, 180) : 0.0f;
        // About one in ten is always tested and about one in eleven is untracked; the rest carry
        // no flag.
        u8 flags = uni(0, 9) == 0 ? PLACEMENT_FLAG_ALWAYS : uni(0, 9) == 0 ? PLACEMENT_FLAG_UNTRACKED : 0;
        records.push_back(make((s16)uni(-600, 600), (s16)uni(-100, 100), (s16)uni(-600, 600), shape,
                               (s16)uni(20, 250), (s16)uni(20, 300), (s16)uni(20, 250), pitch, yaw, flags));
    }
    install(records);
    Character* ch = &characters[3];
    ch->classId = 1;
    ch->floorY = -10000.0f;
    int held = 0, hinted = 0;
    float x = 0, y = 0, z = 0;
    for (int step = 0; step < 3000; step++) {
        // The last position becomes the previous one before the move, so the pass and the brute
        // force judge gates by the same crossing.
        ch->prevX = x;
        ch->prevY = y;
        ch->prevZ = z;
        // Mostly small moves (so the hint is used), sometimes a jump.
        if (uni(0, 20) == 0) {
            x = (float)uni(-800, 800), y = (float)uni(-150, 350), z = (float)uni(-800, 800);
        } else {
            // The fractions put the character between whole units as well as on them, while the
            // bounds are integers.
            x += (float)uni(-40, 40) + 0.5f, y += (float)uni(-20, 20) * 0.25f, z += (float)uni(-40, 40) - 0.25f;
        }
        ch->posX = x;
        ch->posY = y;
        ch->posZ = z;
        // Read before the pass, which replaces the hint: this counts the passes that start from
        // one.
        if (placement_slotHints[3] != 0) hinted++;
        placement_updateForCharacter(ch);
        PlacementSet expected = brute(ch);
        for (s32 w = 0; w < PLACEMENT_SET_WORDS; w++)
            ASSERT_EQ(placement_slotZones[3].words[w], expected.words[w]) << "step " << step << " word " << w;
        if (expected.words[0] | expected.words[1] | expected.words[2]) held++;
    }
    // Two sets that are always empty would also agree, and so would passes that never use a hint.
    // These totals make sure that both cases were really exercised.
    EXPECT_GT(held, 500);
    EXPECT_GT(hinted, 500);
}

TEST_F(Zones, TheSmallerOverlapCountBecomesTheHint) {
    // Two small boxes inside a large one: the character in the large box
    // and one small box takes the small one (fewer overlaps) as its hint.
    install({make(0, 0, 0, BOX, 500, 300, 500), make(100, 0, 100, BOX, 50, 100, 50),
             make(-300, 0, -300, BOX, 50, 100, 50), make(900, 0, 0, BOX, 50, 50, 50)});
    // A count includes the placement itself: the large box has itself and two small ones, 3, and a
    // small box has itself and the large one, 2. The box at x 900 touches none of them.
    EXPECT_EQ(placement_bounds[0].overlapCount, 3);
    EXPECT_EQ(placement_bounds[1].overlapCount, 2);
    Character* ch = &characters[2];
    ch->posX = ch->prevX = 100.0f;
    ch->posY = ch->prevY = 10.0f;
    ch->posZ = ch->prevZ = 100.0f;
    placement_updateForCharacter(ch);
    // Bits 0 and 1: the large box and the small one at (100, 100).
    EXPECT_EQ(placement_slotZones[2].words[0], 3u);
    // Hints hold the index plus one, so placement 1 is stored as 2 and 0 stays free for none.
    EXPECT_EQ(placement_slotHints[2], 2);
    // Next time the pass starts from that box's overlap set and still finds both.
    placement_updateForCharacter(ch);
    EXPECT_EQ(placement_slotZones[2].words[0], 3u);
}

TEST_F(Zones, PlacementsFrom192OnAreTestedByVolumeAndNeverWritePastTheSets) {
    std::vector<Placement> records;
    // Centres are 300 apart with radius 100, so neighbours stay clear of each other. From index
    // 110 on, x wraps to negative values (33000 becomes -32536), and up to index 198 these stay
    // more than 6000 units from placement 0.
    for (int i = 0; i < 200; i++) records.push_back(make((s16)(i * 300), 0, 0, CYL, 100, 50));
    // Three placements share the character's spot: 5 has a zone bit, 195 and 199 lie past the
    // limit.
    records[5] = make(0, 0, 5000, CYL, 100, 50);
    records[195] = make(0, 0, 5000, CYL, 100, 50);
    records[199] = make(0, 0, 5000, GATE, 100, 50);
    install(records);
    // Marks character 4 as a present player, so queries for tracked placements read its zone bits.
    game_presenceMask = 1 << 4;
    u16 hintsBefore[PLACEMENT_ZONE_SLOTS];
    Character* ch = &characters[4];
    ch->classId = 1;
    ch->posX = ch->prevX = 0.0f;
    ch->posY = ch->prevY = 10.0f;
    ch->posZ = 5000.0f;
    ch->prevZ = 4990.0f;  // crossing the gate at 199 too
    placement_updateForCharacter(ch);
    // Saved after the pass, which may change hints itself, so the comparison at the end covers
    // just the queries and setters in between.
    memcpy(hintsBefore, placement_slotHints, sizeof hintsBefore);
    for (s32 s = 0; s < PLACEMENT_ZONE_SLOTS; s++) {
        // Bit 5 of slot 4 is the one bit expected anywhere. Placement 195 would be word 3, past
        // the three words of a set, and such a write could land in the following slot; that is why
        // all slots are checked.
        const u64 expected0 = s == 4 ? (u64)1 << 5 : 0;
        EXPECT_EQ(placement_slotZones[s].words[0], expected0) << s;
        EXPECT_EQ(placement_slotZones[s].words[1], 0u) << s;
        EXPECT_EQ(placement_slotZones[s].words[2], 0u) << s;
    }
    // The queries fall back to the volume test for the untracked ones.
    EXPECT_EQ(zone_query(4, 0x4000 | 5), 0);
    EXPECT_EQ(zone_query(4, 0x4000 | 195), 0);
    EXPECT_EQ(zone_query(4, 0x4000 | 196), 1);
    EXPECT_EQ(zone_query(4, 0x4000 | 200), 1);  // past the count
    // Past the count, not holding, holding, holding: the answer is the first hit in list order,
    // 195 and not the lower 5, given as a bare index without 0x4000.
    const s32 list[] = {0x4000 | 300, 0x4000 | 7, 0x4000 | 195, 0x4000 | 5};
    EXPECT_EQ(zone_anyOfListHolds(4, 4, list), 195);
    EXPECT_EQ(zone_firstPlayerIn(0x4000 | 195), 4);
    placement_setState(0x4000 | 195, PLACEMENT_DISABLED);
    EXPECT_EQ(zone_query(4, 0x4000 | 195), 1);
    placement_set(197, 0, 0, 5000);  // moving an untracked one touches no bounds
    EXPECT_EQ(memcmp(hintsBefore, placement_slotHints, sizeof hintsBefore), 0);
}

TEST_F(Zones, QueriesReadThePresentPlayersZoneBitsAndTestEveryoneElse) {
    install({make(0, 0, 0, CYL, 100, 50), make(1000, 0, 0, CYL, 100, 50)});
    Character* ch = &characters[1];
    ch->classId = 1;
    ch->posY = ch->prevY = 10.0f;
    // At x 120 the character is outside the radius 100 but inside 100 + 30, so the answer shows
    // whether the radius was added.
    ch->radius = 30;
    ch->posX = ch->prevX = 120.0f;  // outside placement 0 but for its radius
    game_presenceMask = 1 << 1;
    placement_updateForCharacter(ch);
    EXPECT_EQ(placement_slotZones[1].words[0], 0u);
    EXPECT_EQ(zone_query(1, 0x4000), 1);  // its zone bits say outside
    // The same position now answers differently because the character is no longer a present
    // player.
    game_presenceMask = 0;
    EXPECT_EQ(zone_query(1, 0x4000), 0);  // the volume test adds the radius
    ch->posX = 10.0f;
    game_presenceMask = 1 << 1;
    placement_updateForCharacter(ch);
    EXPECT_EQ(zone_query(1, 0x4000), 0);
    EXPECT_EQ(zone_firstPlayerIn(0x4000), 1);
    // -1 stands for no player, both for an empty placement and for a code past the count.
    EXPECT_EQ(zone_firstPlayerIn(0x4001), -1);
    EXPECT_EQ(zone_firstPlayerIn(0x4002), -1);
    // Disabling clears the bit of every slot at once; enabling sets nothing.
    placement_setState(0x4000, PLACEMENT_DISABLED);
    EXPECT_EQ(placement_slotZones[1].words[0], 0u);
    placement_setState(0x4000, PLACEMENT_ENABLED);
    // Still outside although enabled and stood in: the bit comes back with the next pass.
    EXPECT_EQ(zone_query(1, 0x4000), 1);
    placement_updateForCharacter(ch);
    EXPECT_EQ(zone_query(1, 0x4000), 0);
}

TEST_F(Zones, SettersMaskTheCodeAndIgnoreIndicesPastTheCount) {
    install({make(0, 0, 0, CYL, 100, 50), make(500, 0, 0, CYL, 100, 50)});
    // A value to be cleared: placement_setValues sets valueB to 0 when it writes valueA.
    g_records[1].valueB = 77;
    placement_setValues(0x4001, 12, -1);
    EXPECT_EQ(g_records[1].valueA, 12u);
    EXPECT_EQ(g_records[1].valueB, 0u);
    // -1 leaves its part alone: here valueA stays 12 and the subKind becomes 9, the reverse of the
    // call before.
    placement_setValues(0x4001, -1, 9);
    EXPECT_EQ(g_records[1].valueA, 12u);
    EXPECT_EQ(g_records[1].subKind, 9);
    // The mask picks the fields, bit 0 for the subKind and then valueA, valueB and valueC. 2 | 8
    // writes 66 and 88 and skips 55 and 77. A bare index is taken as well as a code.
    placement_setFields(1, 2 | 8, 55, 66, 77, 88);
    EXPECT_EQ(g_records[1].subKind, 9);
    EXPECT_EQ(g_records[1].valueA, 66u);
    EXPECT_EQ(g_records[1].valueB, 0u);
    EXPECT_EQ(g_records[1].valueC, 88u);
    s32 sub = -1, a = -1, b = -1, c = -1;
    EXPECT_EQ(placement_getFields(1, &sub, &a, &b, &c), &g_records[1]);
    EXPECT_EQ(sub, 9);
    EXPECT_EQ(c, 88);
    // Index 2 is the first one past the count. The copy lets the byte comparison below show that
    // none of the four setters wrote to either record.
    std::vector<Placement> before = g_records;
    placement_setState(2, 1);
    placement_setValues(0x4002, 1, 1);
    placement_setFields(2, 15, 1, 1, 1, 1);
    placement_set(2, 1, 1, 1);
    EXPECT_EQ(placement_getFields(0xFFF, &sub, &a, &b, &c), nullptr);
    EXPECT_EQ(memcmp(before.data(), g_records.data(), before.size() * sizeof(Placement)), 0);
    // A moved placement is found at its new place.
    Character* ch = &characters[0];
    ch->posX = ch->prevX = 2000.0f;
    ch->posY = ch->prevY = 10.0f;
    placement_updateForCharacter(ch);
    EXPECT_EQ(placement_slotZones[0].words[0], 0u);
    // The bounds have to move with the placement; with the old ones the narrowed pass would miss
    // it at x 2000.
    placement_set(0x4000, 2000, 0, 0);
    placement_updateForCharacter(ch);
    EXPECT_EQ(placement_slotZones[0].words[0], 1u);
}

TEST_F(Zones, FindContainingTakesTheFirstEnabledOfTheKindAndSubKind) {
    // Three identical volumes, so the state, kind and subKind alone decide which is returned. The
    // first is disabled, which leaves the second.
    std::vector<Placement> r = {make(0, 0, 0, CYL, 100, 50, 0, 0, 0, 0, 3), make(0, 0, 0, CYL, 100, 50, 0, 0, 0, 0, 3),
                                make(0, 0, 0, CYL, 100, 50, 0, 0, 0, 0, 3)};
    r[0].subKind = 11;
    r[0].state = PLACEMENT_DISABLED;
    r[1].subKind = 11;
    r[2].subKind = 11;
    install(r);
    EXPECT_EQ(placement_findContaining(3, 11, 10.7f, 20.2f, 0.0f), &g_records[1]);
    EXPECT_EQ(placement_findContaining(3, 10, 10.7f, 20.2f, 0.0f), nullptr);
    // Inside the radius but above the height of 50.
    EXPECT_EQ(placement_findContaining(3, 11, 10.7f, 60.0f, 0.0f), nullptr);
    EXPECT_EQ(placement_anyContaining(11, 0.0f, 10.0f, 0.0f), 1);
    // The point tests answer 1 for inside, the opposite of the zone tests, where 0 is inside.
    // Disabled and null placements answer 0.
    EXPECT_EQ(placement_containsPoint(&g_records[0], 0.0f, 10.0f, 0.0f), 0);
    EXPECT_EQ(placement_containsPoint(&g_records[2], 0.0f, 10.0f, 0.0f), 1);
    EXPECT_EQ(placement_containsPoint(nullptr, 0.0f, 10.0f, 0.0f), 0);
}

TEST_F(Zones, GatePlanesAnswerBySide) {
    install({make(0, 0, 0, GATE, 100, 50, 0, 0, 90), make(0, 0, 0, CYL, 100, 50)});
    Character* ch = &characters[6];
    ch->posX = -5.0f;  // at yaw 90 the plane's forward side is +x
    EXPECT_EQ(zone_characterBehindPlane(6, 0x4000), 1);
    ch->posX = 5.0f;
    EXPECT_EQ(zone_characterBehindPlane(6, 0x4000), 0);
    // The two refusals differ: a placement that is not a gate answers 0, a code past the count
    // answers 1, the same as behind.
    EXPECT_EQ(zone_characterBehindPlane(6, 0x4001), 0);  // not a gate
    EXPECT_EQ(zone_characterBehindPlane(6, 0x4002), 1);  // past the count
}

// The entry point lies on the segment and on the cylinder's surface.
TEST_F(Zones, SegmentEntryMeetsTheCylindersSurface) {
    install({make(0, 0, 0, CYL, 100, 50), make(30, -20, 40, CYL, 80, 60, 0, 25, 40)});
    float out[3];
    const float from[3] = {-200, 25, 0}, to[3] = {200, 25, 0};
    // The segment runs through the axis at height 25, so it enters the radius 100 at x -100. Here
    // 1 means a hit, and out receives the point.
    ASSERT_EQ(cylinder_segmentEntry(&g_records[0], from, to, out), 1);
    EXPECT_NEAR(out[0], -100.0f, 1e-3f);
    EXPECT_NEAR(out[1], 25.0f, 1e-3f);
    // Level at 60, the segment passes over the top at 50.
    const float high[3] = {-200, 60, 0}, high2[3] = {200, 60, 0};
    EXPECT_EQ(cylinder_segmentEntry(&g_records[0], high, high2, out), 0);
    const float down[3] = {0, 100, 0}, down2[3] = {0, -100, 0};
    EXPECT_EQ(cylinder_segmentEntry(&g_records[0], down, down2, out), 0);  // no horizontal change
    const float a[3] = {-300, 10, -250}, b[3] = {250, 30, 300};
    ASSERT_EQ(placement_segmentHitsCylinder(&g_records[1], a, b, out), 1);
    const Placement& p = g_records[1];
    float dx = out[0] - p.x, dy = out[1] - p.y, dz = out[2] - p.z;
    // Takes the hit point into the cylinder's own axes, undoing first the yaw and then the pitch,
    // so that ly is the height above the base and r the distance from the axis.
    float lx = p.cosYaw * dx - p.sinYaw * dz, t = p.sinYaw * dx + p.cosYaw * dz;
    float lz = p.cosPitch * t - p.sinPitch * dy, ly = p.sinPitch * t + p.cosPitch * dy;
    float r = sqrtf(lx * lx + lz * lz);
    // Either surface will do: the side at r = 80 between the caps, or a cap at height 0 or 60
    // within the radius. The margin of 0.05 allows for float rounding.
    bool onSide = fabsf(r - p.sizeA) < 0.05f && ly >= -0.05f && ly <= p.sizeB + 0.05f;
    bool onCap = (fabsf(ly) < 0.05f || fabsf(ly - p.sizeB) < 0.05f) && r <= p.sizeA + 0.05f;
    EXPECT_TRUE(onSide || onCap) << r << " " << ly;
    // On the segment: the cross product of (out - a) and (b - a) vanishes.
    float ux = b[0] - a[0], uy = b[1] - a[1], uz = b[2] - a[2];
    float vx = out[0] - a[0], vy = out[1] - a[1], vz = out[2] - a[2];
    // The products run to many thousands, so they are scaled down before the comparison. Two
    // components are enough: the cross product is at right angles to the segment, and with uz =
    // 550 the third must vanish with the other two.
    EXPECT_NEAR((vy * uz - vz * uy) / 1000.0f, 0.0f, 0.05f);
    EXPECT_NEAR((vz * ux - vx * uz) / 1000.0f, 0.0f, 0.05f);
    g_records[1].state = PLACEMENT_DISABLED;
    EXPECT_EQ(placement_segmentHitsCylinder(&g_records[1], a, b, out), 0);
}

// The builder level's placements, loaded from its cartridge: a character
// moved into the zone around the start gets the zone's bit; in the liquid
// box it gets the liquid's.
TEST(ZonesOnCart, ACharacterMovedIntoTheStartZoneGetsItsBit) {
    static u8* image = cart_builder_level_image("zones");
    ASSERT_NE(image, nullptr);
    game_test_run_on_cart(image, [] {
        memset(characters, 0, sizeof characters);
        game_currentMap = 0;
        placement_load(0);
        // A failed assertion leaves just this lambda, before the checks that rely on the loaded
        // placements.
        ASSERT_EQ(placement_count, (s32)CART_LEVEL_PLACEMENTS);
        Character* ch = &characters[2];
        ch->classId = 1;
        ch->floorY = -100.0f;
        ch->posX = ch->prevX = 3000.0f;
        ch->posY = ch->prevY = 0.0f;
        placement_updateForCharacter(ch);
        // At x 3000 the character is in no placement, so the bits found below come from the moves.
        EXPECT_EQ(placement_slotZones[2].words[0], 0u);
        ch->posX = ch->prevX = (float)CART_START_ZONE_X + 100.0f;
        ch->posZ = ch->prevZ = (float)CART_START_ZONE_Z - 100.0f;
        placement_updateForCharacter(ch);
        // Bit 0: the start zone is the level's placement 0.
        EXPECT_EQ(placement_slotZones[2].words[0], 1u);
        EXPECT_EQ(zone_query(2, 0x4000), 0);
        // Inside the turned liquid box (local x -150, z 140), outside its unturned outline.
        ch->posX = ch->prevX = (float)CART_LIQUID_X - 60.0f;
        ch->posY = ch->prevY = (float)CART_LIQUID_Y + 50.0f;
        ch->posZ = ch->prevZ = (float)CART_LIQUID_Z + 196.0f;
        placement_updateForCharacter(ch);
        // Bit 1 alone: the pass builds the set anew, so the start zone's bit is gone once the
        // character has left it.
        EXPECT_EQ(placement_slotZones[2].words[0], 2u);
    });
}

}  // namespace
