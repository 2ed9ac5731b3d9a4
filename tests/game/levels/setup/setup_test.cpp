// The per-level set-up rows against a call log, the effect density table,
// placements of every kind the spawner and the kind handlers act on, the area
// spawner's accumulator, the zone actions and the sound cooldowns.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/characters/character.h"
#include "game/core/placement_geometry.h"
#include "game/core/view.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/flow/tasklist.h"
#include "game/levels/area_spawner.h"
#include "game/levels/effect_objects.h"
#include "game/levels/level_setup.h"
#include "game/levels/level_state.h"
#include "game/levels/placement_spawn.h"
#include "game/levels/zone_actions.h"
#include "game/objects/arcfx.h"
#include "game/particles/lighting_state.h"
#include "port_ram.h"
#include "setup_fakes.h"

namespace {

// Matches a whole logged call, arguments included. It suits calls whose place in the log does not
// matter, while the tests that care about order compare the whole vector.
bool has(const std::string& call) {
    for (const std::string& c : setup_calls)
        if (c == call) return true;
    return false;
}

// One logged call per line, streamed into failure messages so that a mismatch shows the complete
// log.
std::string joined() {
    std::string s;
    for (const std::string& c : setup_calls) s += c + "\n";
    return s;
}

// ---- Set-up rows ----

TEST(LevelSetup, RowsMakeTheirCallsInOrder) {
    port_map_game_ram();
    game_currentMap = 6;
    struct Row {
        // The index goes to level_runSetup. The calls are compared as a whole vector, so an extra,
        // missing or swapped call fails, while of the tasks only the number is compared.
        s32 index;
        std::vector<std::string> calls;  // the whole log, in order
        size_t tasks;
    } rows[] = {
        {1,
         {"scroll(0, 506, 0, -1, 0, 0, -6)", "scroll(1, 506, 0, -1, 1, 0, -6)", "levelArea(0, 800, -3000, 400, 0, 500, 1)",
          "sound(1567, 52, 0, 0, 12000, 1000, 400, 72)"},
         0},
        {3, {}, 0},
        {4, {}, 17},
        {5, {"scroll(0, 4141, 1, -1, 0, 0, -8)", "scroll(1, 4141, 1, -1, 1, 0, -8)"}, 4},
        {7, {}, 0},
        {9, {"wave(1, 216, -3500, 0, 0, 30, 1211, 15000, 77, 15)"}, 1},
        {16, {"tremor"}, 0},
        {17, {"lightGroup(1, 0)", "lightGroup(2, 1)", "sound(77, 765, 55, -367, 12000, 600, 300, 8)"}, 2},
        {18,
         {"wave(1, 255, 0, 108, 0, 64, 0, 15000, 77, 15)", "wave(0, 255, 6628, 108, 0, 64, 0, 15000, 77, 15)"},
         0},
        {22, {"rope(7, 600)", "tremor"}, 0},
        {25, {"scroll(0, 340, 0, -1, 0, 0, 4)", "scroll(1, 340, 0, -1, 1, 0, 4)"}, 0},
        {27, {}, 0},
        {35, {"scroll(0, 386, 0, -1, 0, 0, 8)", "scroll(0, 295, 0, -1, 0, 8, 0)"}, 0},
        {37,
         {"sound(108, -3580, -546, -6129, 18000, 1111, 1100, 8)", "sound(108, -2929, -1121, -2158, 18000, 1590, 1580, 8)",
          "sound(108, 497, -1071, -2105, 18000, 2040, 2030, 8)", "sound(1567, 26, 0, 0, 12000, 2500, 1800, 72)",
          "sound(1567, 27, 0, 0, 8000, 2000, 1000, 72)"},
         0},
        // Past the table: nothing runs.
        {38, {}, 0},
        {255, {}, 0},
    };
    for (const Row& r : rows) {
        // The reset stands inside the loop so that the log and the task list hold the work of one
        // row alone.
        setup_reset();
        level_runSetup(r.index);
        EXPECT_EQ(setup_calls, r.calls) << "row " << r.index << "\n" << joined();
        EXPECT_EQ(setup_tasks.size(), r.tasks) << "row " << r.index;
    }
}

TEST(LevelSetup, DropEmittersAndStateRows) {
    port_map_game_ram();
    setup_reset();
    // Has to be set before row 4 runs, because the emitters draw their timers while they are made.
    // 130 lies above 128, so the remainder shows: 130 % 128 = 2, and 10 + 2 = 12.
    setup_randomNext = 130;
    level_runSetup(4);
    ASSERT_EQ(setup_tasks.size(), 17u);
    // The seventh emitter: expiry 1, timer 10 + 130 % 128, counting down, flag 1.
    TimedTask* t = setup_tasks[6];
    EXPECT_EQ(t->expiryIndex, 1);
    EXPECT_EQ(t->timer, 12);
    EXPECT_EQ(t->flags & TASK_FLAG_COUNTDOWN, TASK_FLAG_COUNTDOWN);
    // The task's data starts with 16-bit values: d[0] is bytes 0 and 1, d[3] is bytes 6 and 7, and
    // the flag at byte 8 follows straight after.
    const s16* d = (const s16*)t->data;
    EXPECT_EQ(d[0], 1464);
    EXPECT_EQ(d[3], -492);
    EXPECT_EQ(t->data[8], 1);

    // Rows 2 and 14 only clear state; 28 clears the gates and countdowns.
    level_setupState.messageCounters[1] = 9;
    level_setupState.messageFlags[1][13] = 1;
    level_setupState.level14Bytes[4] = 7;
    level_countdowns[3] = 5;
    // Any pointer that is not null will do here: the test only looks whether the entry has gone
    // back to nullptr.
    level_gateBlock[2] = (Placement*)&t;
    setup_reset();
    // The three rows run without a reset between them, so the one check for an empty log covers
    // them all.
    for (s32 row : {2, 14, 28}) level_runSetup(row);
    EXPECT_TRUE(setup_calls.empty());
    EXPECT_EQ(level_setupState.messageCounters[1], 0);
    EXPECT_EQ(level_setupState.messageFlags[1][13], 0);
    EXPECT_EQ(level_setupState.level14Bytes[4], 0);
    EXPECT_EQ(level_countdowns[3], 0);
    EXPECT_EQ(level_gateBlock[2], nullptr);
}

// Row 31 puts the environment's fill colour (48, 95, 56) as three bytes.
TEST(LevelSetup, Row31WritesTheFillColourBytes) {
    port_map_game_ram();
    // Static, because the global level_descriptor points at it while the row runs; the memset
    // gives it a known start even when the test is repeated in one process.
    static LevelDescriptor d;
    static u8 progress[32];
    memset(&d, 0, sizeof d);
    level_descriptor = &d;
    u8* saved = progress_block;
    progress_block = progress;
    // Byte 20 of the progress block decides whether the row writes the colour: with 1 the three
    // bytes are written, with 0 they are left alone.
    progress[20] = 1;
    setup_reset();
    level_runSetup(31);
    EXPECT_EQ(setup_calls, (std::vector<std::string>{"curve(2, 40)", "curve(3, 40)"}));
    EXPECT_EQ(d.fillRed, 48);
    EXPECT_EQ(d.fillGreen, 95);
    EXPECT_EQ(d.fillBlue, 56);
    progress[20] = 0;
    // 1 differs from the 95 the row would write, so finding it again proves that no write took
    // place.
    d.fillGreen = 1;
    level_runSetup(31);
    EXPECT_EQ(d.fillGreen, 1);
    // Both globals point at this test's own statics, so they are put back before the next test
    // runs.
    progress_block = saved;
    level_descriptor = nullptr;
}

TEST(LevelSetup, EffectDensityByViewsAndPlayers) {
    port_map_game_ram();
    // In each row the scale is 1 / 2^shift, for example shift 3 with 0.125. Three and four views
    // share shift 2. Player counts 1, 2, 4, 8 and 16 give shifts 0 to 4, and a count outside that
    // range, 17 or -3, gives shift 0. The 17 follows the 16 on purpose: its 0 cannot be the
    // earlier 4 left standing.
    struct Case {
        s32 viewsMinusOne;
        s8 players;
        u8 viewShift;
        float viewScale;
        u8 playerShift;
        float playerScale;
    } cases[] = {
        {0, 1, 0, 1.0f, 0, 1.0f},     {1, 2, 1, 0.5f, 1, 0.5f},      {3, 4, 2, 0.25f, 2, 0.25f},
        {2, 8, 2, 0.25f, 3, 0.125f},  {0, 16, 0, 1.0f, 4, 0.0625f},  {0, 17, 0, 1.0f, 0, 1.0f},
        {0, -3, 0, 1.0f, 0, 1.0f},
    };
    for (const Case& c : cases) {
        playerCountMinusOne = c.viewsMinusOne;
        playerCount = c.players;
        level_setEffectDensity();
        EXPECT_EQ(level_densityByViews.shift, c.viewShift) << c.viewsMinusOne;
        EXPECT_EQ(level_densityByViews.scale, c.viewScale);
        // The cast makes the message print a number, since an s8 would be streamed as a character.
        EXPECT_EQ(level_densityByPlayers.shift, c.playerShift) << (int)c.players;
        EXPECT_EQ(level_densityByPlayers.scale, c.playerScale);
    }
    // Another view count leaves the pair.
    playerCountMinusOne = 7;
    level_setEffectDensity();
    // The last case of the table had one view and left shift 0, so 0 here is the value that was
    // kept.
    EXPECT_EQ(level_densityByViews.shift, 0);
    // One view and one player again for the tests that follow.
    playerCountMinusOne = 0;
    playerCount = 1;

    level_countdowns[0] = 4;
    // The reset looks at the map number it is given: 42 leaves the countdown at 4, and only 43
    // clears it.
    level_resetMap43State(42);
    EXPECT_EQ(level_countdowns[0], 4);
    level_resetMap43State(43);
    EXPECT_EQ(level_countdowns[0], 0);
}

// ---- Placements ----

struct PlacementSpec {
    // Kind and shape end up packed in one byte of the record, so a shape has to stay within 0..3
    // and a kind within 0..63.
    s32 kind, shape, subKind;
    u32 a, b, c;
    s16 sizeA = 100, sizeB = 50, sizeC = 40;
};

// At file scope, because the lists, slots and tasks made from a placement keep its address after
// load has returned. A test names a record by its position in the list it loaded: the third entry
// is g_records[2].
Placement g_records[32];
u8 g_progress[64];

// Replaces the whole placement set and clears the progress bytes, so nothing carries over from an
// earlier load. It takes at most 32 specs, the size of g_records.
void load(const std::vector<PlacementSpec>& specs) {
    memset(g_records, 0, sizeof g_records);
    for (size_t i = 0; i < specs.size(); i++) {
        Placement& p = g_records[i];
        // The x coordinate numbers the record, so a position in the log tells its origin:
        // light(100, ...) comes from record 1.
        p.x = (s16)(100 * i);
        p.y = 10;
        p.z = -50;
        p.sizeA = specs[i].sizeA;
        p.sizeB = specs[i].sizeB;
        p.sizeC = specs[i].sizeC;
        // A cosine of 1 on both axes leaves the placement unturned.
        p.cosPitch = p.cosYaw = 1.0f;
        // The kind takes the upper six bits and the shape the lower two: kind 9 with shape 3 gives
        // 9 * 4 + 3 = 39.
        p.kindShape = (u8)(specs[i].kind << 2 | specs[i].shape);
        p.subKind = (u8)specs[i].subKind;
        p.valueA = specs[i].a;
        p.valueB = specs[i].b;
        p.valueC = specs[i].c;
    }
    placement_records = g_records;
    placement_count = (s32)specs.size();
    memset(g_progress, 0, sizeof g_progress);
    progress_block = g_progress;
}

TEST(PlacementSpawn, SpawnMakesLightsColoursAndLists) {
    port_map_game_ram();
    load({
        {9, 3, 0, 0xC5102030u, 0x0000AB00u, 0x00070012u},  // light, preset 18
        {9, 3, 0, 0x00010203u, 0, 89},                     // preset id past 88: light only
        {10, 3, 0, 0x00405060u, 0, 3},                     // ambient with small preset 3
        {10, 3, 0, 0x00010101u, 0, 6},                     // small preset 6: colour only
        {16, 3, 0, 0x44112233u, 0x88AABBCCu, 0},           // level colours
        {15, 3, 0, 0, 0, 0},
        {24, 3, 0, 0, 0, 0},
        {15, 3, 0, 0, 0, 0},
        {7, 3, 0, 0, 0, 0},                                // nothing
    });
    setup_reset();
    // The lists must be emptied before the spawn, since the check below that list 15 ends after
    // two entries counts on it. The call also sets the lighting defaults checked next.
    placement_resetLists();
    EXPECT_EQ(lighting_state.lightsChanged, 1);
    EXPECT_EQ(lighting_state.second[1], 255);
    EXPECT_EQ(lighting_state.playerDirection[3][0], 127);
    // A second reset, so that the log compared below holds the calls of placement_spawnAll alone.
    setup_reset();
    placement_spawnAll(0);
    // The first light shows how the values are split. A = 0xC5102030 gives 48, 32 and 16 from the
    // low byte upwards, and its top byte 0xC5 gives 69 in the low seven bits and 1 in the high
    // bit. B = 0xAB00 gives 171 from its second byte. C = 0x00070012 gives 7 from the upper half
    // and preset 18 from the lower half.
    std::vector<std::string> expect = {
        "light(0, 10, -50, 171, 48, 32, 16, 69, 1, 7)", "preset(18)",
        "light(100, 10, -50, 0, 3, 2, 1, 0, 0, 0)",     "ambient(96, 80, 64, 0)",
        "smallPreset(3)",                               "ambient(1, 1, 1, 0)",
    };
    EXPECT_EQ(setup_calls, expect) << joined();
    // The level colours come from both words. The low byte of A, 0x33, goes to secondary[0] and
    // the third byte of B, 0xAA, to second[2]. The top bytes become the mix: 0x88 from B first,
    // then 0x44 from A.
    EXPECT_EQ(lighting_state.secondary[0], 0x33);
    EXPECT_EQ(lighting_state.second[2], 0xAA);
    EXPECT_EQ(lighting_state.mix[0], 0x88);
    EXPECT_EQ(lighting_state.mix[1], 0x44);
    // Spawning a light marks its placement as untracked, while one that goes into a list keeps the
    // flag clear.
    EXPECT_TRUE(g_records[0].flags & PLACEMENT_FLAG_UNTRACKED);
    EXPECT_FALSE(g_records[5].flags & PLACEMENT_FLAG_UNTRACKED);
    // Newest first.
    ASSERT_NE(placementList15, nullptr);
    EXPECT_EQ(placementList15->placement, &g_records[7]);
    ASSERT_NE(placementList15->next, nullptr);
    EXPECT_EQ(placementList15->next->placement, &g_records[5]);
    EXPECT_EQ(placementList15->next->next, nullptr);
    ASSERT_NE(placementList24, nullptr);
    EXPECT_EQ(placementList24->placement, &g_records[6]);
}

TEST(PlacementSpawn, KindHandlersMakeTheirTasksAndEntries) {
    port_map_game_ram();
    // The view count has to be set because flow and jet placements make nothing with three views.
    playerCountMinusOne = 0;
    game_currentMap = 1;
    load({
        {3, 0, 9, 0, 0, 0, 100, 50},         // tremor zone: cylinder
        {3, 2, 9, 0, 0, 0, 10, 50, 20},      // tremor zone: box 4 x 10 x 20
        {3, 0, 4, 2, 0, 0},                  // area spawner of type 2
        {3, 0, 16, 1, 0, 0},                 // marker 1
        {3, 0, 19, 2, 0, 0},                 // gate 2
        {3, 0, 6, 0, 0, 0},                  // volume task 6
        {12, 0, 9, 0, 4, 0},                 // slot 4
        {12, 0, 9, 5, 1, 0},                 // box task 70
        {19, 0, 0, 0, 0x00020001u, 0},       // flow task
        {21, 2, 0, 0x01020304u, 0, 0},       // sheet task
        {23, 0, 0, 0x00030002u, 1, 9},       // task 49
        {3, 0, 5, 3, 0, 0, 100, 80},         // rope 3
        {3, 0, 30, 0, 0, 0},                 // sub-kind past the table: nothing
        {27, 0, 0, 0, 0, 0},                 // kind without handler
    });
    setup_reset();
    placement_runTypeHandlers();
    // Area of a cylinder zone whose radius is size A, here 100: about 31416.
    const float cylinder = 3.14159265f * 100 * 100;
    ASSERT_NE(tremorZoneList, nullptr);
    EXPECT_EQ(tremorZoneList->placement, &g_records[1]);
    // The box sizes count from the centre, so the floor is (2 x 10) x (2 x 20) = 800; size B, the
    // height, plays no part. The later record heads the list.
    EXPECT_FLOAT_EQ(tremorZoneList->area, 800.0f);
    EXPECT_EQ(tremorZoneList->next->placement, &g_records[0]);
    // The total is the sum over both zones, about 32216. The tolerance of 1 allows for float
    // rounding at that size.
    EXPECT_NEAR(tremorZoneArea, cylinder + 800.0f, 1.0f);

    // Tasks are looked up by their update index, so the check does not depend on the order in
    // which the handlers made them.
    std::vector<TimedTask*> spawners = setup_tasksWithUpdate(AREA_SPAWNER_UPDATE);
    ASSERT_EQ(spawners.size(), 1u);
    EXPECT_EQ(spawners[0]->taskKind, AREA_SPAWNER_TASK_KIND);
    AreaSpawner* s = areaSpawner_of(spawners[0]);
    EXPECT_EQ(s->d.placement, &g_records[2]);
    // Compared for equality, not bit by bit, so a flag set in addition would fail as well.
    EXPECT_EQ(s->d.flags, AREA_ACTIVE | AREA_ON_PLACEMENT);
    EXPECT_FLOAT_EQ(s->d.rateBase, 4e-07f);
    EXPECT_EQ(s->extra[AREA_EXTRA_TYPE_BYTE], 2);
    EXPECT_NEAR(s->area, cylinder, 1.0f);
    EXPECT_TRUE(g_records[2].flags & PLACEMENT_FLAG_UNTRACKED);

    // Value A serves as the index for markers and gates, while the slot is picked by value B,
    // which is 4 in record 6.
    EXPECT_EQ(placement_markers[1], &g_records[3]);
    EXPECT_EQ(level_gateBlock[2], &g_records[4]);
    EXPECT_EQ(placement_slots[4], &g_records[6]);

    ASSERT_EQ(setup_tasksWithUpdate(60).size(), 1u);
    TimedTask* v = setup_tasksWithUpdate(60)[0];
    EXPECT_EQ(v->taskKind, 45);
    // The placement itself is disabled once its volume task exists.
    EXPECT_EQ(g_records[5].state, PLACEMENT_DISABLED);
    float radius;
    // The task's data is raw bytes, so the float is copied out instead of being read through a
    // cast pointer. It holds size A, the radius.
    memcpy(&radius, v->data + 24, 4);
    EXPECT_EQ(radius, 100.0f);

    ASSERT_EQ(setup_tasksWithUpdate(70).size(), 1u);
    EXPECT_EQ(setup_tasksWithUpdate(70)[0]->taskKind, 57);

    ASSERT_EQ(setup_tasksWithUpdate(41).size(), 1u);
    float rate;
    memcpy(&rate, setup_tasksWithUpdate(41)[0]->data + 12, 4);
    EXPECT_FLOAT_EQ(rate, 0.0f);  // value C's halves are 0

    ASSERT_EQ(setup_tasksWithUpdate(44).size(), 1u);
    u32 aCopy;
    memcpy(&aCopy, setup_tasksWithUpdate(44)[0]->data + 48, 4);
    EXPECT_EQ(aCopy, 0x01020304u);

    ASSERT_EQ(setup_tasksWithUpdate(49).size(), 1u);
    TimedTask* t49 = setup_tasksWithUpdate(49)[0];
    const ArcGenData* arcs = (const ArcGenData*)t49->data;
    EXPECT_EQ(t49->taskKind, ARCGEN_TASK_KIND);  // message 52 reaches it
    // Value A, 0x00030002, is split in halves: the lower one gives the base delay 2, the upper one
    // the range 3.
    EXPECT_EQ(arcs->baseDelay, 2);
    EXPECT_EQ(arcs->delayRange, 3);

    // The rope takes its number from value A and its length from size B. Only its presence is
    // checked, so other handlers may log calls around it.
    EXPECT_TRUE(has("rope(3, 80)")) << joined();
}

// The light ring: six lights it owns, without behaviour, lasting 300 ticks,
// red, red, green, green, blue, blue at the placement (all red on map 64).
// The light failing makes the ring's task none the less.
TEST(PlacementSpawn, TheLightRingMakesSixOwnedLightsInItsColours) {
    port_map_game_ram();
    // Map 1 stands for the ordinary colours and map 64 for the all-red ring; both runs load the
    // same placement.
    for (s32 map : {1, 64}) {
        game_currentMap = (u32)map;
        load({{22, 0, 0, 0, 0, 0}});
        setup_reset();
        placement_runTypeHandlers();
        const long colours[2][6][3] = {
            {{255, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 255, 0}, {0, 0, 255}, {0, 0, 255}},
            {{255, 0, 0}, {255, 0, 0}, {255, 0, 0}, {255, 0, 0}, {255, 0, 0}, {255, 0, 0}}};
        std::vector<std::string> lights;
        for (const std::string& c : setup_calls)
            if (c.rfind("light(", 0) == 0) lights.push_back(c);
        ASSERT_EQ(lights.size(), 6u) << joined();
        for (s32 i = 0; i < 6; i++) {
            // The comparison is used as an index: false picks the mixed colours, true the red
            // ones.
            const long* c = colours[map == 64][i];
            EXPECT_EQ(lights[i], setup_call("light", {2, -1, 300, 0, 10, -50, 255, c[0], c[1], c[2], 255, 0, 0})) << i;
        }
        EXPECT_EQ(setup_tasksWithUpdate(46).size(), 1u) << map;
    }
}

// Indexes read from placement data are checked: a bad one makes nothing.
TEST(PlacementSpawn, BadIndexesFromPlacementDataAreRefused) {
    port_map_game_ram();
    playerCountMinusOne = 0;
    load({
        {3, 0, 3, 7, 0, 0},               // area-effect row 7: past the table
        {12, 0, 9, 9, 8, 0},              // prop group 8: past the 8 x 8 table
        {17, 0, 0, 0x05000000u, 0, 0},    // object type 5: past 0..4
        {20, 0, 0, 0x00000101u, 0, 0},    // jet: top byte of B 0
        {3, 0, 19, 3, 0, 0},              // gate 3: past the three
        {12, 0, 9, 5, 2, 0},              // box row 2: past the two
    });
    setup_reset();
    // Gate entries may still point at records from an earlier test, so they are cleared before the
    // check for nullptr.
    memset(level_gateBlock, 0, sizeof level_gateBlock);
    placement_runTypeHandlers();
    EXPECT_TRUE(setup_tasksWithUpdate(6).empty());
    EXPECT_TRUE(setup_tasksWithUpdate(-1).empty());
    EXPECT_EQ(level_gateBlock[0], nullptr);
    // The jet task is made with its two rates left 0.
    ASSERT_EQ(setup_tasksWithUpdate(42).size(), 1u);
    float rates[2];
    // The two rates lie side by side from byte 28, so one copy of eight bytes takes both.
    memcpy(rates, setup_tasksWithUpdate(42)[0]->data + 28, 8);
    EXPECT_EQ(rates[0], 0.0f);
    EXPECT_EQ(rates[1], 0.0f);
    // The jet's task is the only one, so the other five records made none at all.
    EXPECT_EQ(setup_tasks.size(), 1u);

    // Flow and jet placements make nothing with three views.
    playerCountMinusOne = 2;
    // This jet has a top byte of 1 in B, unlike the one above, so it is the view count and not its
    // data that stops it.
    load({{19, 0, 0, 0, 0, 0}, {20, 0, 0, 0x0101, 0x01000000u, 0}});
    setup_reset();
    placement_runTypeHandlers();
    EXPECT_TRUE(setup_tasks.empty());
    playerCountMinusOne = 0;
}

// ---- Area spawner ----

TEST(AreaSpawner, AccumulatorSpawnsWholeUnitsAndCarriesTheRest) {
    port_map_game_ram();
    setup_reset();
    // With a frame time of 1 each update adds exactly one frame's worth to the accumulator.
    game_frameTime = 1.0f;
    setup_randomFloat = 0.5f;
    AreaSpawnerDesc d;
    memset(&d, 0, sizeof d);
    d.flags = AREA_ACTIVE | AREA_NO_GROUND;
    d.radius = 10.0f;
    // (rate base + 0.5 x rate random) x area = (0.004 + 0.5 x 0.002) x 100 pi = 1.5708 a frame.
    d.rateBase = 0.004f;
    d.rateRandom = 0.002f;
    d.conditionHook = AREA_HOOK_NONE;
    // The sprite hook logs one call for each spawn, so the size of the log is the number of
    // spawns.
    d.spawnHook = AREA_HOOK_SPRITE;
    TimedTask* t = dbobj_createAreaSpawner(&d, AREA_SPAWNER_EXTRA, 255, 1);
    ASSERT_NE(t, nullptr);
    AreaSpawner* s = areaSpawner_of(t);
    // Without a ground search the height starts at this very large value.
    EXPECT_FLOAT_EQ(s->ground.height, 99999.9f);
    // Cleared before the first update, so that the hook works from known extra bytes.
    memset(s->extra, 0, AREA_SPAWNER_EXTRA);
    // Frame by frame: 1.5708 -> 1 spawn, 0.5708 left; 2.1416 -> 2, 0.1416; 1.7124 -> 1, 0.7124.
    const int spawns[3] = {1, 2, 1};
    for (int frame = 0; frame < 3; frame++) {
        setup_calls.clear();
        dbobj_updateAreaSpawner(t);
        EXPECT_EQ((int)setup_calls.size(), spawns[frame]) << frame;
    }
    // Cross-check over the three frames: 3 x 1.5708 = 4.7124, less the 4 spawned, leaves 0.7124.
    EXPECT_NEAR(s->accumulator, 0.7124f, 1e-3f);
    // Inactive, or a rate of 0: nothing.
    s->d.flags &= (u8)~AREA_ACTIVE;
    setup_calls.clear();
    dbobj_updateAreaSpawner(t);
    EXPECT_TRUE(setup_calls.empty());
    s->d.flags |= AREA_ACTIVE;
    s->d.rateBase = s->d.rateRandom = 0.0f;
    // The carried 0.7124 is dropped too, so the five updates start from 0 and a spawn could only
    // come from the rates.
    s->accumulator = 0.0f;
    for (int i = 0; i < 5; i++) dbobj_updateAreaSpawner(t);
    EXPECT_TRUE(setup_calls.empty());
    game_frameTime = 0.0f;
}

TEST(AreaSpawner, PresetsAndTheirRange) {
    port_map_game_ram();
    setup_reset();
    // Presets 9 and -1 lie outside the table on either side: the result is null and no task is
    // made.
    EXPECT_EQ(dbobj_spawnPreset(-10000.0f, 100.0f, 5, 9, nullptr, nullptr, -1), nullptr);
    EXPECT_EQ(dbobj_spawnPreset(-10000.0f, 100.0f, 5, -1, nullptr, nullptr, -1), nullptr);
    EXPECT_TRUE(setup_tasks.empty());
    // Chosen to show rounding to the nearest unit: 10.4 becomes 10, 20.6 becomes 21 and -30.6
    // becomes -31, where cutting off would give 20 and -30.
    const float at[3] = {10.4f, 20.6f, -30.6f};
    TimedTask* t = dbobj_spawnPreset(-10000.0f, 100.0f, PRESET_NODE_MASK | PRESET_LIGHT | PRESET_IMAGE_B, 4, nullptr,
                                     at, 50);
    ASSERT_NE(t, nullptr);
    AreaSpawner* s = areaSpawner_of(t);
    EXPECT_EQ(s->d.flags, AREA_ACTIVE | AREA_VIEW_MASKED);
    EXPECT_EQ(s->d.type, AREA_SPAWNER_TYPE_PRESET);
    EXPECT_EQ(s->d.spawnHook, AREA_HOOK_SPRITE);
    EXPECT_FLOAT_EQ(s->d.rateBase, 2.492e-05f);
    EXPECT_EQ(s->extra[0] & AREA_EXTRA_IMAGE_B, AREA_EXTRA_IMAGE_B);
    // The last argument, 50, turns up twice: as the timer of the task and as the second value of
    // its light.
    EXPECT_EQ(t->timer, 50);
    EXPECT_EQ(setup_calls, (std::vector<std::string>{"presetLight(515, 50, 10, 21, -31, 255, 194, 94)"}));
}

TEST(AreaSpawner, ScatterSkipsPointsWithoutGround) {
    port_map_game_ram();
    setup_reset();
    Vec3f centre = {0, 0, 0};
    // Makes the faked ground search fail for every point, so nothing may be spawned.
    setup_groundFound = false;
    dbobj_scatterOnGround(&centre, nullptr, 5, 1, 100.0f, 50.0f, 0, 0);
    EXPECT_TRUE(setup_calls.empty());
}

// ---- Zone actions ----

Placement zonePlacement(u32 a, u32 b, s16 radius = 100) {
    Placement p;
    memset(&p, 0, sizeof p);
    p.sizeA = radius;
    p.valueA = a;
    p.valueB = b;
    return p;
}

TEST(ZoneActions, EasingConvergesAndThePulseRepeats) {
    port_map_game_ram();
    Character* ch = &characters[0];
    memset(ch, 0, sizeof *ch);
    // The light action answers only to the character with id 1, as the check with id 2 further
    // down shows.
    ch->classId = 1;
    ch->id = 1;
    memset(&level_setupState, 0, sizeof level_setupState);
    lighting_state.ambientLock = 0;
    Placement bright = zonePlacement(1, 1);
    // 200 calls are enough for the easing to arrive. The check for exactly 229 needs it to land on
    // the target and not merely to come close.
    for (int i = 0; i < 200; i++) zone_runAction(ch, &bright);
    EXPECT_EQ(level_setupState.baseLight[0], 229.0f);
    EXPECT_EQ(lighting_state.ambient[0], 229);
    // 17 is a marker: once the easing is at its target, a further call must not write the byte
    // again.
    lighting_state.ambient[0] = 17;
    zone_runAction(ch, &bright);
    EXPECT_EQ(lighting_state.ambient[0], 17);   // at the target: the current byte stays
    EXPECT_EQ(lighting_state.ambient[1], 253);
    // The lock keeps the colour.
    lighting_state.ambientLock = 1;
    // Cleared first, so that staying 0 shows that the locked call reported no change.
    lighting_state.lightsChanged = 0;
    Placement dim = zonePlacement(1, 0);
    zone_runAction(ch, &dim);
    EXPECT_EQ(lighting_state.ambient[0], 17);
    EXPECT_EQ(lighting_state.lightsChanged, 0);
    lighting_state.ambientLock = 0;
    // Another character than id 1 does nothing.
    ch->id = 2;
    float before = level_setupState.baseLight[0];
    zone_runAction(ch, &dim);
    EXPECT_EQ(level_setupState.baseLight[0], before);
    ch->id = 1;
    // The pulse: after a whole turn of the phase the targets come round again.
    Placement pulse = zonePlacement(1, 2);
    game_frameTime = 1.0f;
    // baseLight[3] holds the phase of the pulse, and starting it at 0 fixes where the sampling
    // begins.
    level_setupState.baseLight[3] = 0.0f;
    std::vector<float> phases;
    for (int i = 0; i < 200; i++) {
        zone_runAction(ch, &pulse);
        phases.push_back(level_setupState.baseLight[3]);
    }
    for (float p : phases) {
        EXPECT_GE(p, 0.0f);
        // 6.2832 is just above 2 pi, so the phase has to wrap before it passes a full turn.
        EXPECT_LT(p, 6.2832f);
    }
    // The phase starts at 0 and grows, so a value below 0.1 after the first 80 samples is only
    // possible once it has wrapped.
    EXPECT_LT(*std::min_element(phases.begin() + 80, phases.end()), 0.1f);  // wrapped at least once
    game_frameTime = 0.0f;
}

TEST(ZoneActions, HitsAndTheSafeRadius) {
    port_map_game_ram();
    Character* ch = &characters[3];
    memset(ch, 0, sizeof *ch);
    ch->classId = 1;
    ch->health = 10;
    ch->heading = 0x1234;
    ch->radius = 10;
    // Static, since characters[3] still points at it after the test has returned.
    static CharacterBrain brain;
    memset(&brain, 0, sizeof brain);
    ch->brain = &brain;
    setup_reset();
    cutscene_running = 0;
    Placement hit45 = zonePlacement(5, 0);
    // The result is a mask with one bit for each character hit: slot 3 gives 1 << 3 = 8.
    EXPECT_EQ(zone_runAction(ch, &hit45), 1 << 3);
    // The hit is dealt in the name of the substitute slot, which takes over the victim's heading
    // for action 5 and the fixed 0xC000 for action 7.
    EXPECT_EQ(characters[ZONE_SUBSTITUTE_SLOT].heading, 0x1234);
    Placement hit51 = zonePlacement(7, 0);
    ch->guardTimer = 255;  // action 7 ignores the guard
    EXPECT_EQ(zone_runAction(ch, &hit51), 1 << 3);
    // The cast compares the bits, whatever the sign of the stored heading.
    EXPECT_EQ((u16)characters[ZONE_SUBSTITUTE_SLOT].heading, 0xC000);
    EXPECT_EQ(zone_runAction(ch, &hit45), 0);  // guarded
    ch->guardTimer = 0;
    cutscene_running = 1;
    EXPECT_EQ(zone_runAction(ch, &hit45), 0);
    cutscene_running = 0;
    // Two entries only: the guarded hit and the one during the cutscene were refused before
    // anything was logged.
    EXPECT_EQ(setup_calls, (std::vector<std::string>{"applyHit(45, 4, 7)", "applyHit(51, 4, 7)"}));

    // B = 100 spares a character nearer than radius - its own radius (90).
    setup_reset();
    // 80 is below the limit of 100 - 10 = 90 and spares the character; 95 further down is beyond
    // it and kills.
    ch->posX = 80.0f;
    Placement kill = zonePlacement(6, 100);
    zone_runAction(ch, &kill);
    EXPECT_TRUE(setup_calls.empty());
    ch->posX = 95.0f;
    zone_runAction(ch, &kill);
    EXPECT_EQ(setup_calls, (std::vector<std::string>{"hit(3, 47, 0, -1)", "blood", "corpse", "kill(6)"}));
    setup_reset();
    ch->posX = 0.0f;
    // With B = 0 there is no safe radius, so even a character at the very centre goes through the
    // same four calls.
    Placement killAll = zonePlacement(6, 0);
    zone_runAction(ch, &killAll);
    EXPECT_EQ(setup_calls.size(), 4u);
    // A value past the table does nothing.
    setup_reset();
    Placement past = zonePlacement(12, 0);
    EXPECT_EQ(zone_runAction(ch, &past), 0);
    EXPECT_TRUE(setup_calls.empty());
}

// ---- Effect objects ----

TEST(EffectObjects, SoundCooldownTimersAndReferences) {
    port_map_game_ram();
    ViewSoundTimers[0] = 5;
    ViewSoundTimers[1] = 600;
    ViewSoundTimers[2] = 0;
    // Seven ticks are taken from each timer with a floor at 0: 5 ends at 0 instead of -2, 600 ends
    // at 593, and a timer already at 0 stays there.
    game_frameTicks = 7;
    EXPECT_EQ(dbobj_tickViewTimers(), 7);
    EXPECT_EQ(ViewSoundTimers[0], 0);
    EXPECT_EQ(ViewSoundTimers[1], 593);
    EXPECT_EQ(ViewSoundTimers[2], 0);
    game_frameTicks = 0;
    dbobj_clearViewTimers();
    EXPECT_EQ(ViewSoundTimers[1], 0);

    Character* a = &characters[4];
    Character* b = &characters[5];
    a->classId = b->classId = 1;
    a->id = 40;
    b->id = 50;
    CharacterRef ref;
    // The reference keeps the character's address together with its id, here 40.
    dbobj_bind(&ref, a);
    EXPECT_TRUE(dbobj_refValid(&ref));
    DbobjSwapData swap = {a, b, 40, 50};
    // The message replaces a with b, and the reference follows in both address and id. An answer
    // of 0 means it stays in use, 1 that its character is finished.
    EXPECT_EQ(dbobj_refMessage(&ref, &swap, DBOBJ_MSG_SWAPPED, DBOBJ_NO_SIDE), 0);
    EXPECT_EQ(ref.ch, b);
    EXPECT_EQ(ref.id, 50);
    DbobjStopData stop = {b, 50, 1};
    // The stop names side 1, so a holder on side 0 carries on and one on side 1 ends.
    EXPECT_EQ(dbobj_refMessage(&ref, &stop, DBOBJ_MSG_STOP, 0), 0);
    EXPECT_EQ(dbobj_refMessage(&ref, &stop, DBOBJ_MSG_STOP, 1), 1);
    // The address is null here, so the match has to come from the id 50.
    DbobjGoneData gone = {nullptr, 50};
    EXPECT_EQ(dbobj_refMessage(&ref, &gone, DBOBJ_MSG_GONE, DBOBJ_NO_SIDE), 1);
    // The slot is the same but its id has changed, as when another character takes it over, and
    // the stored 50 no longer fits.
    b->id = 51;
    EXPECT_FALSE(dbobj_refValid(&ref));
}

}  // namespace
