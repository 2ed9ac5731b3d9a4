// Game modes on fixture records in game RAM: level links fired by their
// codes, the waypoint routines and a race around a six-waypoint circuit with
// its laps, the mode record's start, carried objects and event points, and
// the computer players' target ranking, choice and assignment.
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "game/characters/character.h"
#include "game/core/heap.h"
#include "game/core/math_random.h"
#include "game/core/prop.h"
#include "game/flow/level_links.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/flow/message_handlers.h"
#include "game/flow/mode.h"
#include "game/levels/player_stats.h"
#include "game/flow/mode_object.h"
#include "game/flow/tasklist.h"
#include "game/flow/waypoint_routes.h"
#include "port_ram.h"

namespace {

constexpr u16 BUTTON_R_BIT = 0x0010;

alignas(16) LevelLink g_links[3];
alignas(16) Waypoint g_waypoints[8];
alignas(16) u8 g_modeTask[sizeof(Task) + 32 + sizeof(GameModeRecord)];

// A question to system 15 with the extras.
s32 modeAsk(s32 op, const std::vector<s32>& extras) {
    memset(&msg_block, 0, sizeof msg_block);
    msg_block.id = 0;
    msg_block.op = op;
    for (size_t i = 0; i < extras.size(); i++) msg_block.extra[i] = extras[i];
    msg_wordCount = (s32)extras.size() + 2;
    return msg_dispatch(MSG_ROW_ASK, 0xF000, op, &msg_block);
}

// A ring of six course waypoints 0..5 (ids 10..15) on a hexagon of radius
// 300, each linked to both neighbours, and a partner (kind 4) of waypoint 0
// at index 6, outside the ring.
void makeCircuit() {
    memset(g_waypoints, 0, sizeof g_waypoints);
    static const s16 hexagon[6][2] = {{300, 0}, {150, 260}, {-150, 260}, {-300, 0}, {-150, -260}, {150, -260}};
    for (s32 i = 0; i < 6; i++) {
        Waypoint& w = g_waypoints[i];
        w.x = hexagon[i][0];
        w.y = 10;
        w.z = hexagon[i][1];
        w.id = (u8)(10 + i);
        memset(w.links, 255, sizeof w.links);
        w.links[0] = (u8)((i + 1) % 6);
        w.links[1] = (u8)((i + 5) % 6);
        w.tag = WAYPOINT_KIND_COURSE;
    }
    g_waypoints[0].links[2] = 6;
    Waypoint& partner = g_waypoints[6];
    memset(partner.links, 255, sizeof partner.links);
    partner.x = 500, partner.y = 10, partner.z = 0;
    partner.id = 99;
    partner.tag = WAYPOINT_KIND_PARTNER;
    g_waypoints[2].byte15 = 5;  // entering it sets section 1
    waypoints = g_waypoints;
    waypointCount = 7;
}

class Modes : public ::testing::Test {
protected:
    void SetUp() override {
        port_map_game_ram();
        heap_setBounds();
        heap_init();
        memset(characters, 0, sizeof characters);
        makeCircuit();
        modeObjects = nullptr;
        modeObject_courseDirection = 0;
        mode_record = nullptr;
        mode_botLevel = 2;
        playerCount = 1;
        game_multiplayer = 0;
        msg_wordCount = 0;
        player_clearBlock();  // the slots' statistics (a level start leaves them set)
    }
};

// -------------------------------------------------------------- level links

TEST_F(Modes, LevelLinksFireOnceAndAnswerTheirLastCode) {
    memset(g_links, 0, sizeof g_links);
    g_links[0] = {0, 2, 7, {0x5001, 0x4002}};
    g_links[1] = {1, 3, 8, {0x1003, 0x5004, 0x6005}};
    g_links[2] = {1, 9, 9, {0x7001, 0x7002, 0x7003, 0x7004, 0x7005, 0x7006, 0x7007, 0x7008}};  // count beyond 8
    levelLinks = g_links;
    levelLinkCount = 3;
    EXPECT_EQ(levelLink_findPartner(5, 4, 6), 5);
    EXPECT_EQ(levelLink_findPartner(5, 4, 9), -1);
    EXPECT_EQ(mode_triggerLinks(5, 4), 5);  // the last code's id
    EXPECT_EQ(g_links[1].targetCount, 0);
    EXPECT_EQ(g_links[1].value, 0u);
    // Again: the record is spent; the answer is the first code of the last record in use.
    EXPECT_EQ(mode_triggerLinks(5, 4), 0x7001);
    EXPECT_EQ(mode_triggerLinks(7, 8), 8);  // eight codes at most
    EXPECT_EQ(mode_triggerLinks(5, 1), 2);  // a record whose first code is the trigger applies it too
    EXPECT_EQ(mode_triggerLinks(5, 1), 5);  // nothing in use: the system
    levelLink_clear(7);                     // beyond the records: nothing
    levelLinkCount = 0;
    EXPECT_EQ(mode_triggerLinks(3, 3), 3);
}

// ---------------------------------------------------------------- waypoints

TEST_F(Modes, WaypointRoutines) {
    EXPECT_EQ(waypoint_findById(13), 3);
    EXPECT_EQ(waypoint_findById(40), WAYPOINT_NONE_INDEX);
    EXPECT_FLOAT_EQ(waypoint_distance(0, 1), sqrtf(150 * 150 + 260 * 260));
    float x = -1, y = -1, z = -1;
    waypoint_getPosition(7, &x, &y, &z);  // beyond the count: nothing
    EXPECT_EQ(x, -1.0f);
    waypoint_getPosition(1, &x, &y, &z);
    EXPECT_EQ(x, 150.0f);
    EXPECT_EQ(z, 260.0f);
    // Along the ring, either way; the partner (kind 4) is not on the course.
    EXPECT_EQ(waypoint_nextOnCourse(1, 0, 0), 5);
    EXPECT_EQ(waypoint_nextOnCourse(5, 0, 0), 1);
    EXPECT_EQ(waypoint_nextOnCourse(0, 1, 0), 2);
    EXPECT_EQ(waypoint_nextOnCourse(0, 9, 0), WAYPOINT_NONE_INDEX);
    // A branch: a third course link of value 2 is a fallback while the flag is clear.
    g_waypoints[3].links[2] = 5;
    g_waypoints[5].byte15 = 2;
    EXPECT_EQ(waypoint_nextOnCourse(2, 3, 0), 4);
    g_waypoints[4].byte15 = 1;
    EXPECT_EQ(waypoint_nextOnCourse(2, 3, 1), 5);  // value 1 is the fallback while set: 5 (value 2) is tagged
    EXPECT_EQ(waypoint_nextLink(0, WAYPOINT_KIND_PARTNER, 255, 0), 6);
    EXPECT_EQ(waypoint_nextLink(0, WAYPOINT_NONE_INDEX, 1, 7), 6);  // no value 7: the last that passed
    EXPECT_EQ(waypoint_nextLink(0, 3, 255, 0), WAYPOINT_NONE_INDEX);
    EXPECT_EQ(waypoint_tagOf(6), WAYPOINT_KIND_PARTNER);
    EXPECT_EQ(waypoint_tagOf(7), -1);
}

// --------------------------------------------------------------------- race

// A course that leaves the start and never comes back to it (waypoint 5
// leads on to 2, not to 0): the walk that counts a lap's segments ends after
// every waypoint has been passed instead of going round for ever.
TEST_F(Modes, ACourseThatNeverComesBackEndsItsLapWalk) {
    g_waypoints[5].links[0] = 2;
    modeObject_start(10, 1, 0);
    ASSERT_NE(modeObjects, nullptr);
    EXPECT_EQ(modeObjects[0].segmentsPerLap, waypointCount + 1);
}

TEST_F(Modes, ARaceFollowsTheCircuitAndCountsLaps) {
    modeObject_start(77, 2, 1);  // no waypoint has that id: no race
    EXPECT_EQ(modeObjects, nullptr);
    EXPECT_EQ(modeAsk(13, {0, 0}), 16);
    EXPECT_EQ(modeAsk(9, {0}), 0);

    modeObject_start(10, 2, 1);
    ASSERT_NE(modeObjects, nullptr);
    ModeObject* o = &modeObjects[0];
    const u8 window[4] = {5, 0, 1, 2};
    EXPECT_EQ(memcmp(o->window, window, 4), 0);
    EXPECT_EQ(o->segmentsPerLap, 6);
    EXPECT_EQ(o->value16, -1);
    EXPECT_EQ(modeObjects[1].owner, 1);
    EXPECT_EQ(modeObjects[2].state, MODE_OBJECT_FINISHING);  // the extra object
    EXPECT_EQ(modeAsk(9, {0}), 128);                           // lateral 0.5 as 8.8
    float xs[4], ys[4], zs[4];
    modeObject_windowPositions(o, xs, ys, zs);
    EXPECT_EQ(xs[1], 400.0f);  // waypoint 0 halfway to its partner
    EXPECT_EQ(zs[1], 0.0f);
    EXPECT_EQ(xs[2], 150.0f);

    modeObject_section = 0;
    EXPECT_EQ(modeObject_advance(o, 0.5f), 0);
    EXPECT_EQ(modeObject_advance(o, 0.5f), 1);
    EXPECT_EQ(o->window[1], 1);
    EXPECT_EQ(o->window[3], 3);
    EXPECT_EQ(modeObject_advance(o, 1.0f), 1);
    EXPECT_EQ(modeObject_section, 1);  // entered waypoint 2
    for (int i = 0; i < 4; i++) modeObject_advance(o, 1.0f);
    EXPECT_EQ(o->segmentsPassed, 6);
    EXPECT_EQ(modeAsk(12, {0}), 1);
    EXPECT_EQ(o->highestLap, 1);
    EXPECT_EQ(modeAsk(10, {0}), 6 * 16);
    EXPECT_EQ(modeObject_advance(o, -0.25f), -1);  // back across the start
    EXPECT_EQ(modeAsk(12, {0}), 0);
    EXPECT_EQ(modeAsk(10, {0}), 5 * 16 + 12);
    // Object 1 on the same lap, ahead of 0 by three and a quarter segments.
    ModeObject* b = &modeObjects[1];
    for (int i = 0; i < 9; i++) modeObject_advance(b, 1.0f);
    EXPECT_EQ(modeAsk(13, {0, 1}), 9 * 16 - (5 * 16 + 12));
    EXPECT_EQ(modeAsk(13, {0, 3}), 16);  // no object on that lap
    EXPECT_EQ(modeAsk(14, {}), 0);

    // Extras: a free object for a character, found again, then released.
    EXPECT_EQ(modeObject_findFree(9), 2);
    EXPECT_EQ(modeObject_findFree(10), -1);
    EXPECT_EQ(modeObject_findByOwner(9), 2);
    EXPECT_EQ(modeObject_findByOwner(0), 0);
    modeObject_releaseOwner(9);
    EXPECT_EQ(modeObject_findByOwner(9), -1);
    EXPECT_EQ(modeObject_findFree(10), 2);
    modeObjects[1].value16 = 44;
    modeObject_copy(0, 1);
    EXPECT_EQ(modeObjects[1].segmentsPassed, o->segmentsPassed);
    EXPECT_EQ(modeObjects[1].value16, 44);
    // Commands 19 to 22 through the messages.
    EXPECT_EQ(msg_command(2, 0xF000, 20, 0, 512), 0);
    EXPECT_EQ(o->lateralGoal, 2.0f);
    msg_command(2, 0xF000, 21, 2, 7);
    EXPECT_EQ(modeObjects[2].owner, 7);
    msg_command(2, 0xF000, 21, 3, 7);  // beyond the objects: nothing
    modeObjects[2].state = MODE_OBJECT_FINISHING;
    characters[7].targetSlot = 3;
    msg_command(2, 0xF000, 22, 2, 0);
    EXPECT_EQ(modeObjects[2].state, MODE_OBJECT_FINISHED);
    EXPECT_EQ(modeObjects[2].finish[0], 1);
    EXPECT_EQ(characters[7].targetSlot, 255);
}

TEST_F(Modes, HeadingsAlongTheCourse) {
    modeObject_start(10, 2, 0);
    ASSERT_NE(modeObjects, nullptr);
    const ModeObject* o = &modeObjects[0];
    EXPECT_EQ(modeObject_courseHeading(o), 0x4000);  // the start direction (0, 1)
    Character& ch = characters[1];
    ch.classId = 1;
    ch.heading = 0x4000;  // on the course heading: outside the window, to its near edge
    EXPECT_EQ(modeObject_clampHeading(o, &ch), 0x4000 + 7168);
    ch.heading = 0x4000 + 16000;  // inside: kept
    EXPECT_EQ(modeObject_clampHeading(o, &ch), 0x4000 + 16000);
    ch.heading = (s16)(0x4000 + 30000);
    EXPECT_EQ(modeObject_clampHeading(o, &ch), 0x4000 + 25600);
    modeObject_faceAcross(o, &ch);
    EXPECT_EQ(ch.heading, 0x4000 + 0x3600);
    modeObjects[0].lateral = 0.75f;
    modeObject_faceAcross(o, &ch);
    EXPECT_EQ(ch.heading, (s16)(0x4000 + 0x4A00));
    // Back on the course at object 1's place: waypoint 0 half way to its
    // partner, facing along the course (from waypoint 5 towards waypoint 1:
    // +z), turned round.
    modeObject_resetForCharacter(&ch);
    EXPECT_FLOAT_EQ(ch.posX, 400.0f);
    EXPECT_FLOAT_EQ(ch.posY, 10.0f);
    EXPECT_FLOAT_EQ(ch.posZ, 0.0f);
    EXPECT_EQ(ch.heading, (s16)0x8000);
    EXPECT_FLOAT_EQ(ch.headingDeg, 270.0f);
    EXPECT_EQ(modeObjects[1].segment, 0.0f);
}

TEST_F(Modes, TrackingFollowsTheCharacterAlongTheCourse) {
    modeObject_start(10, 1, 0);
    ModeObject* o = &modeObjects[0];
    Character& ch = characters[0];
    // Standing on the course point: the segment stays; the lateral position
    // eases an eighth of the way to its goal, at most 0.06.
    modeObject_track(o);
    ch.posX = o->coursePoint[0];
    ch.posZ = o->coursePoint[2];
    o->lateralGoal = 1.0f;
    modeObject_track(o);
    EXPECT_FLOAT_EQ(o->lateral, 0.56f);
    EXPECT_NEAR(o->rate, 0.06f, 1e-6);
    EXPECT_EQ(o->segmentsPassed, 0);
    // 150 ahead along the course: the object follows to within 50.
    s32 progress = o->segmentsPassed * 1000 + (s32)(o->segment * 1000);
    o->lateralGoal = o->lateral;
    ch.posX = o->coursePoint[0] + o->dirX * 150.0f;
    ch.posZ = o->coursePoint[2] + o->dirZ * 150.0f;
    modeObject_track(o);
    EXPECT_GT(o->segmentsPassed * 1000 + (s32)(o->segment * 1000), progress);
    EXPECT_LE(fabsf((ch.posX - o->coursePoint[0]) * o->dirX + (ch.posZ - o->coursePoint[2]) * o->dirZ), 50.0f);

    // A finished player runs on: its goal 300 ahead along its heading, its
    // speed by the section (75, 55, 65 for sections 1, 2, 3).
    alignas(16) static CharacterBrain brain;
    brain = CharacterBrain();
    ch.brain = &brain;
    ch.heading = (s16)0xC000;  // facing +x
    o->state = MODE_OBJECT_FINISHED;
    const u8 speeds[4] = {0, 75, 55, 65};
    for (s32 section = 1; section <= 3; section++) {
        modeObject_section = (u8)section;
        modeObject_track(o);
        EXPECT_EQ(ch.speedPercent, speeds[section]);
    }
    EXPECT_NEAR(brain.moveTargetX, ch.posX + 300.0f, 0.01f);
    EXPECT_NEAR(brain.moveTargetZ, ch.posZ, 0.01f);
    // Finishing: a character already finished is left alone.
    modeObject_section = 0;
    o->state = MODE_OBJECT_RACING;
    brain.raceFinished = 1;
    ch.classId = 1;
    modeObject_humanMask = 1;
    modeObject_finish(o, 13);
    EXPECT_EQ(ch.classId, 1u);
    EXPECT_EQ(o->state, MODE_OBJECT_RACING);
}

// --------------------------------------------------------------- mode record

TEST_F(Modes, NearestRacerAheadAndBehind) {
    modeObject_start(10, 4, 0);
    ASSERT_NE(modeObjects, nullptr);
    // Racers along the x axis; object 0 runs towards +x.
    const float xs[4] = {0, 300, -100, 120};
    for (s32 i = 0; i < 4; i++) {
        ModeObject& o = modeObjects[i];
        o.coursePoint[0] = xs[i];
        o.dirX = 1.0f, o.dirZ = 0.0f;
        o.lateral = 0.1f * i;
        o.branch = i == 3 ? 1 : 0;
        characters[i].classId = 1;
    }
    float lateral = 0;
    s32 branch = -1;
    EXPECT_EQ(modeObject_nearestAhead(&modeObjects[0], 1, &lateral, &branch), &characters[3]);
    EXPECT_FLOAT_EQ(lateral, 0.3f);
    EXPECT_EQ(branch, 1);
    EXPECT_EQ(modeObject_nearestAhead(&modeObjects[0], -1, &lateral, &branch), &characters[2]);
    // On a branch only the racers on it count; none ahead of the leader.
    modeObjects[0].branch = 1;
    EXPECT_EQ(modeObject_nearestAhead(&modeObjects[0], 1, nullptr, nullptr), &characters[3]);
    EXPECT_EQ(modeObject_nearestAhead(&modeObjects[0], -1, nullptr, nullptr), nullptr);
    EXPECT_EQ(modeObject_nearestAhead(&modeObjects[1], 1, nullptr, nullptr), nullptr);
}

TEST_F(Modes, RaceCamerasFlyOverTheStartAndFollowTheFinish) {
    game_frameTicks = 10;
    modeObject_start(10, 1, 0);
    ASSERT_NE(modeObjects, nullptr);
    ModeObject* o = &modeObjects[0];
    Character& ch = characters[0];
    ch.classId = 1;
    ch.posX = 1000, ch.posY = 0, ch.posZ = 0;
    ch.heading = (s16)0xC000;  // facing +x
    // No camera waypoints: the flyover path lies behind the character.
    modeObject_updateAll();
    EXPECT_EQ(o->path[4], 1);
    EXPECT_FLOAT_EQ(o->pathPosition, 0.17f);
    EXPECT_NEAR(o->cameraPosition[0], 500.0f, 0.01f);
    EXPECT_NEAR(o->cameraPosition[1], 180.0f, 0.01f);
    EXPECT_NEAR(o->cameraTarget[1], 120.0f, 0.01f);
    EXPECT_FLOAT_EQ(o->savedPosition[0], 1000.0f);
    // With the camera flag set and the flyover started nothing changes; reset gives the camera back.
    modeObject_cameraFlag = 1;
    modeObject_updateAll();
    EXPECT_FLOAT_EQ(o->pathPosition, 0.17f);
    modeObject_cameraStart(o, &ch, 1);
    EXPECT_EQ(o->path[4], 0);
    EXPECT_FLOAT_EQ(o->flyover[0], 999.0f);
    modeObject_cameraFlag = 0;
    // The finish: the path from the waypoint of kind 5 and value 2 (waypoint 7)
    // to its link whose value is 3 (waypoint 6, re-tagged), the camera at
    // most 1000 away towards it.
    Waypoint& start = g_waypoints[7];
    memset(start.links, 255, sizeof start.links);
    start.x = 3000, start.y = 0, start.z = 0;
    start.tag = WAYPOINT_KIND_FINISH_PATH;
    start.byte15 = 2;
    start.links[0] = 6;
    g_waypoints[6].tag = WAYPOINT_KIND_FINISH_PATH;
    g_waypoints[6].byte15 = 3;
    g_waypoints[6].links[0] = 7;
    waypointCount = 8;
    o->state = MODE_OBJECT_FINISHED;
    ch.posX = 500 + 2000, ch.posZ = 0;
    g_waypoints[6].y = 0;
    modeObject_updateAll();
    EXPECT_EQ(o->state, MODE_OBJECT_FINISHED_CAMERA);
    EXPECT_EQ(o->path[1], 6);
    EXPECT_FLOAT_EQ(o->cameraPosition[0], 1500.0f);
    EXPECT_FLOAT_EQ(o->cameraTarget[0], 2500.0f);
    EXPECT_FLOAT_EQ(o->cameraSpeeds[0], 30.0f);
    ch.posX = 600;  // near: the camera on the waypoint itself
    modeObject_updateAll();
    EXPECT_FLOAT_EQ(o->cameraPosition[0], 500.0f);
    game_frameTicks = 0;
}

class ModeRecordTest : public Modes {
protected:
    void SetUp() override {
        Modes::SetUp();
        memset(g_modeTask, 0, sizeof g_modeTask);
        task_list = TaskList();
        Task* t = (Task*)g_modeTask;
        t->keyFlags = 185;
        t->dataOffset = sizeof(Task);
        t->dataSize = sizeof(GameModeRecord);
        task_insert(t);
        mode_number = 185;
        math_randomSeed(99);
        mode_start();
        ASSERT_NE(mode_record, nullptr);
        r = mode_record;
    }
    GameModeRecord* r = nullptr;
    // Slot i's character at (x, z).
    void place(s32 i, float x, float z, s32 team) {
        characters[i].classId = 2;
        characters[i].spawnIndex = (u8)(20 + i);
        characters[i].posX = x;
        characters[i].posZ = z;
        r->slots[i].team = team;
        r->slots[i].liveCount = 1;
        r->inPlayMask |= (u16)(1u << i);
    }
};

TEST_F(ModeRecordTest, StartOffAndOn) {
    EXPECT_EQ(r->number, 185);
    EXPECT_FLOAT_EQ(r->targetFactor, 0.8f);
    EXPECT_FLOAT_EQ(r->slots[15].value, 0.125f);
    EXPECT_EQ(r->recordByte, 20);
    mode_number = 188;  // not a mode: off
    ((Task*)g_modeTask)->keyFlags = 188;
    mode_start();
    EXPECT_EQ(mode_record, nullptr);
    EXPECT_EQ(mode_nextSlotRoundRobin(), -1);
    EXPECT_EQ(mode_dropCarried(0, 1), 0);
    mode_number = 186;  // no task data for it: nothing changes
    mode_start();
    EXPECT_EQ(mode_record, nullptr);
    ((Task*)g_modeTask)->keyFlags = 185;
    ((Task*)g_modeTask)->dataSize = sizeof(GameModeRecord) - 4;  // too small for the record
    mode_number = 185;
    mode_start();
    EXPECT_EQ(mode_record, nullptr);
}

TEST_F(ModeRecordTest, PatternRowsStartAt85AndTurnBelow256) {
    r->slotCount = 4;
    mode_fillPattern(4);
    bool starts[16] = {};
    for (s32 row = 0; row < 4; row++) {
        s32 at = -1;
        for (s32 k = 0; k < 16; k++)
            if (r->pattern[row][k] == 85 && (at < 0)) at = k;
        ASSERT_GE(at, 0) << row;
        EXPECT_FALSE(starts[at]) << "two rows start at " << at;
        starts[at] = true;
        EXPECT_EQ(r->pattern[row][(at + 1) % 16], 85 + 85);
        EXPECT_EQ(r->pattern[row][(at + 2) % 16], 255);  // 255 would pass: stored as 255, the step turns
    }
    // The step is 170 / 2 below four slots, 170 / (n / 2) from four on; each
    // row starts at one of the first n columns.
    const struct {
        s32 n, step;
    } others[] = {{2, 85}, {3, 85}, {8, 42}};
    for (const auto& o : others) {
        SCOPED_TRACE(o.n);
        r->slotCount = (u8)o.n;
        mode_fillPattern(o.n);
        bool used[16] = {};
        for (s32 row = 0; row < o.n; row++) {
            s32 at = -1;
            for (s32 k = 0; k < o.n && at < 0; k++)
                if (r->pattern[row][k] == 85) at = k;
            ASSERT_GE(at, 0) << row;
            EXPECT_FALSE(used[at]) << "two rows start at " << at;
            used[at] = true;
            EXPECT_EQ(r->pattern[row][(at + 1) % 16], 85 + o.step) << row;
        }
    }
}

TEST_F(ModeRecordTest, CarriedObjectsEventPointsAndRoundRobin) {
    r->slotCount = 4;
    place(1, 10.4f, -3.0f, 1);
    characters[1].posY = 7.0f;
    mode_resetCarried();
    EXPECT_EQ(r->objects[5].holder, -1);
    EXPECT_EQ(r->objects[5].state, 1);
    EXPECT_EQ(mode_dropCarried(1, 1), 0);  // carries nothing
    r->slots[1].carried = 2;
    EXPECT_EQ(mode_dropCarried(1, -1), 1);  // only a test
    EXPECT_EQ(r->slots[1].carried, 2);
    EXPECT_EQ(mode_dropCarried(1, 1), 0);
    EXPECT_EQ(r->slots[1].carried, -1);
    EXPECT_EQ(r->objects[2].state, 4);
    EXPECT_EQ(r->objects[2].returnTimer, 300);
    EXPECT_EQ(r->objects[2].drop[0], 10);
    EXPECT_EQ(r->objects[2].drop[1], 57);
    for (int i = 0; i < 9; i++) mode_addEventPoint(1.0f * i, 2, 3, 4);
    EXPECT_EQ(r->eventCount, 8);  // the ninth is ignored
    EXPECT_EQ(r->events[7].x, 7);
    EXPECT_EQ(r->events[7].radius2, 16.0f);
    msg_command(2, 0xF000, 16, 12, 5);  // at waypoint id 12: no room left
    r->eventCount = 0;
    msg_command(2, 0xF000, 16, 12, 5);
    EXPECT_EQ(r->events[0].x, -150);
    EXPECT_EQ(r->eventCount, 1);
    msg_command(2, 0xF000, 16, 40, 5);  // no such waypoint
    EXPECT_EQ(r->eventCount, 1);
    playerCount = 2;
    EXPECT_EQ(mode_nextSlotRoundRobin(), 1);
    EXPECT_EQ(mode_nextSlotRoundRobin(), 0);
    EXPECT_EQ(mode_kindAttachment(9), 29);
    EXPECT_EQ(mode_kindAttachment(37), 4192);
    EXPECT_EQ(mode_kindAttachment(10), -1);
}

// The next unclaimed slot: a computer player, that is a character with a
// behaviour record whose player flag is set, outside the human slots; the
// walk starts after the slot answered last and makes one pass.
TEST_F(ModeRecordTest, UnclaimedSlotsAreComputerPlayersOutsideTheHumanSlots) {
    r->slotCount = 5;
    alignas(16) static CharacterBrain brains[5];
    for (s32 i = 0; i < 5; i++) {
        brains[i] = CharacterBrain();
        brains[i].playerFlag = 1;
        characters[i].classId = 2;
        characters[i].brain = &brains[i];
    }
    mode_humanSlots = 1u << 0;
    brains[2].playerFlag = 0;       // a behaviour record, but no player (a taken-over slot)
    characters[4].brain = nullptr;  // no behaviour record
    r->unclaimed = 0;
    const s32 answers[] = {1, 3, 1, 3};
    for (s32 want : answers) EXPECT_EQ(mode_nextUnclaimedSlot(), want);
    brains[1].playerFlag = brains[3].playerFlag = 0;
    EXPECT_EQ(mode_nextUnclaimedSlot(), -1);
    EXPECT_EQ(r->unclaimed, 3) << "the last slot looked at";
    mode_humanSlots = 0;
    for (s32 i = 0; i < 5; i++) characters[i].brain = nullptr;
}

TEST_F(ModeRecordTest, TargetsAreRankedChosenAndAssigned) {
    r->slotCount = 4;
    playerCount = 1;  // slot 0 is human
    place(0, 0, 0, 1);
    place(1, 1000, 0, 2);
    place(2, 0, 2000, 2);
    place(3, 0, 4000, 1);
    r->slots[3].band = 1;
    // Slot 1 sees slots 0 and 3.
    r->slots[1].visibility = (1u << 16) | (1u << 19);
    r->rotatingSlot = 0;  // ranks slot 1 next
    mode_rankTargets();
    const ModeSlot& s1 = r->slots[1];
    // Slot 0 (human, in view): 1000 x 0.8; slot 3 (in view, other band): sqrt(1000^2+4000^2) + 500.
    EXPECT_EQ(s1.ranking[0], 0);
    EXPECT_EQ(s1.scores[0], 800);
    EXPECT_EQ(s1.ranking[1], 3);
    EXPECT_EQ(s1.scores[1], 4123 + 500);
    EXPECT_EQ(s1.ranking[2], -1);
    EXPECT_EQ(s1.nearestEnemy, 1000);
    // Slot 2 sees nobody: slot 3 out of view and computer-controlled is doubled.
    mode_rankTargets();
    EXPECT_EQ(r->slots[2].ranking[0], 0);
    EXPECT_EQ(r->slots[2].scores[0], 1600);
    EXPECT_EQ(r->slots[2].ranking[1], 3);
    EXPECT_EQ(r->slots[2].scores[1], (2000 + 500) * 2);
    // Out of view with range word 2 is not ranked outside modes 183 and 184.
    r->slots[3].range = 2;
    r->rotatingSlot = 1;
    mode_rankTargets();
    EXPECT_EQ(r->slots[2].ranking[1], -1);
    r->slots[3].range = 0;
    mode_rankTargets();  // slot 3
    mode_rankTargets();  // slot 0
    // Equal scores: the later candidate goes first.
    place(2, 1000, 0, 2);
    characters[2].posX = 0;
    characters[2].posZ = 1000;
    r->rotatingSlot = 3;
    r->slots[0].visibility = (1u << 17) | (1u << 18);
    mode_rankTargets();
    EXPECT_EQ(r->slots[0].ranking[0], 2);
    EXPECT_EQ(r->slots[0].ranking[1], 1);
    // A slot out of play ranks nobody.
    r->inPlayMask &= (u16)~(1u << 1);
    r->rotatingSlot = 0;
    mode_rankTargets();
    EXPECT_EQ(r->slots[1].ranking[0], -1);
    r->inPlayMask |= 1u << 1;
    // Assignment: team 1's slots take the enemies that rank them best,
    // each pick doubling that enemy's weight for the next.
    for (s32 i = 0; i < 4; i++) {
        r->rotatingSlot = (s8)(i - 1);
        mode_rankTargets();
    }
    r->currentSlot = 0;
    mode_assignTargets();
    EXPECT_EQ(r->slots[0].chosen, 1);
    EXPECT_EQ(r->slots[3].chosen, 2);
    // The mid-range pick among the slots with a clear ray.
    r->slots[0].visibility = (1u << 17) | (1u << 18);
    characters[1].posX = 2125;  // half way between 750 and 3500: the best score
    EXPECT_EQ(modeAsk(6, {0}), 1);
    r->slots[0].visibility = 0;
    EXPECT_EQ(modeAsk(6, {0}), -1);
    EXPECT_EQ(modeAsk(6, {16}), -1);
    // Visibility with no tests only answers.
    r->slots[2].visibility = 0x50005;
    EXPECT_EQ(modeAsk(4, {2, 0}), 0x50005);
}

// A computer-controlled candidate in view whose character has an owner:
// ranked up to u = 3000 (distance, plus 500 for another height band); above
// it, not ranked, or in mode 183 ranked at the bare distance.
TEST_F(ModeRecordTest, AnOwnedCandidateInViewIsLimitedAbove3000) {
    struct Case {
        s32 mode;
        float x;
        u8 band;
        s32 score;  // -1: not ranked
    } cases[] = {
        {185, 3000, 0, 3000},
        {185, 3001, 0, -1},
        {MODE_TEAMS, 2500, 1, 3000},  // 2500 + 500
        {MODE_TEAMS, 2501, 1, 2501},  // 3001: the distance alone
    };
    r->slotCount = 2;
    playerCount = 1;
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << k.mode << " at " << k.x);
        r->number = (s16)k.mode;
        place(0, 0, 0, 1);
        place(1, k.x, 0, 2);
        characters[1].ownerSlotPlus1 = 1;
        r->slots[1].band = k.band;
        r->slots[0].visibility = 1u << 17;
        r->rotatingSlot = 1;  // ranks slot 0 next
        mode_rankTargets();
        EXPECT_EQ(r->slots[0].ranking[0], k.score < 0 ? -1 : 1);
        if (k.score >= 0) EXPECT_EQ(r->slots[0].scores[0], k.score);
    }
}

TEST_F(ModeRecordTest, SteeringTurnsTheViewOrTheStickAndPressesTheButtons) {
    alignas(16) static CharacterBrain brain;
    brain = CharacterBrain();
    r->slotCount = 4;
    place(1, 0, 0, 1);
    place(2, 0, 1000, 2);
    characters[1].brain = &brain;
    brain.eyeHeight = 40;
    r->slots[1].value = 1.0f;
    game_frameTicks = 2;
    // Nothing to steer at, or a target that does not exist.
    EXPECT_EQ(mode_steerBot(1, -1, 0, 0, 0, 0), 0);
    EXPECT_EQ(mode_steerBot(1, 0x2000 | 30, 0, 0, 0, 0), 1);
    EXPECT_EQ(brain.brainButtons, 0);
    struct Case {
        s32 state;
        float targetX, targetZ, viewYaw;
        s32 reaimTimer;
        s32 turn;
        float yawAfter;
        s32 stickX;
        u16 held;
        float forward;  // the value the forward speed eases towards
    } cases[] = {
        // Turned directly: the view takes the aimed heading (90 degrees: +z).
        {0, 0, 1000, 0, 0, 1, 90, 0, BUTTON_R_BIT, 35},
        {0, 0, 1000, 90, 0, 0, 90, 0, BUTTON_R_BIT, -80},
        // 45 degrees off is not beyond the turning limit; 46 is.
        {0, 0, 1000, 45, 0, 0, 90, 0, BUTTON_R_BIT, 35},
        {0, 0, 1000, 44, 0, 1, 90, 0, BUTTON_R_BIT, 35},
        // The stick: 90 degrees to go, clamped to -90.
        {27, 1000, 0, 90, 0, 1, 90, -90, BUTTON_R_BIT, 35},
        // Fire style 1: the trigger held while the re-aim timer is within the fire time (30 at level 2).
        {9, 0, 1000, 90, 0, 0, 90, 0, BUTTON_R_BIT | 0x2000, -80},
        {9, 0, 1000, 90, 31, 0, 90, 0, BUTTON_R_BIT, -80},
        {9, 0, 1000, 90, -1, 0, 90, 0, BUTTON_R_BIT | 0x2000, -80},  // timer below 0: the words stay
    };
    for (const Case& c : cases) {
        brain.state = (u8)c.state;
        brain.aimYaw = c.viewYaw;
        brain.forwardSpeed = 0;
        if (c.reaimTimer >= 0) brain.brainButtons = 0;
        brain.stick[0] = 7;
        characters[2].posX = characters[2].prevX = c.targetX;
        characters[2].posZ = characters[2].prevZ = c.targetZ;
        r->slots[1].reaimTimer = c.reaimTimer;
        EXPECT_EQ(mode_steerBot(1, 0x2000 | 22, 0, 0, 0, 0), c.turn) << c.state;
        EXPECT_FLOAT_EQ(brain.aimYaw, c.yawAfter) << c.state;
        EXPECT_EQ(brain.stick[0], c.stickX) << c.state;
        EXPECT_EQ(brain.brainButtons, c.held) << c.state;
        EXPECT_FLOAT_EQ(brain.forwardSpeed, c.forward / 8) << c.state;
        EXPECT_EQ(brain.steered, 1);
        brain.brainButtons = BUTTON_R_BIT | 0x2000;
    }
}

TEST_F(ModeRecordTest, ZoneExitsAroundEventPoints) {
    ModeZoneFlood flood = {};
    flood.x = 300, flood.z = 0, flood.radius2 = 100 * 100;
    mode_zoneFlood(0, &flood);
    ASSERT_EQ(flood.count, 3);  // both ring neighbours and the partner lie outside
    EXPECT_EQ(flood.exits[0], 1);
    EXPECT_EQ(flood.exits[1], 5);
    EXPECT_EQ(flood.exits[2], 6);
    EXPECT_FLOAT_EQ(flood.exitDistances[2], 200.0f * 200.0f);
    ModeZoneFlood all = {};
    all.x = 0, all.z = 0, all.radius2 = 1e7f;
    mode_zoneFlood(3, &all);
    EXPECT_EQ(all.count, 0);
    EXPECT_EQ(all.visited[0], 0x7F);  // every waypoint once
    mode_zoneFlood(40, &all);         // beyond the waypoints: nothing
    // Entries of slots near no event point end the frame as -1; the points end.
    r->slotCount = 4;
    place(1, 5000, 0, 2);
    place(2, 5000, 5000, 2);
    place(3, 0, 0, 2);
    characters[3].posY = -100;  // 100 below: not near
    r->slots[2].zoneEntry = 13;
    r->slots[3].zoneEntry = -1;
    mode_addEventPoint(0, 0, 0, 100);
    mode_updateZones();
    EXPECT_EQ(r->slots[2].zoneEntry, -1);
    EXPECT_EQ(r->slots[3].zoneEntry, -1);
    EXPECT_EQ(r->eventCount, 0);
}

// The current slot is chosen by the slots that rank it: the lowest of score
// x pattern byte / 255 (x 0.8 for its current target) wins, and the value is
// the x/z distance to the winner, slot 0 included.
TEST_F(ModeRecordTest, TheSlotsThatRankTheCurrentOneChooseItsTarget) {
    r->slotCount = 3;
    place(0, 0, 0, 1);
    place(1, 300, 400, 2);
    place(2, 3000, 400, 1);
    r->currentSlot = 1;
    r->rotatingSlot = 0;  // the ranking pass takes slot 1 itself
    memset(r->slots[0].ranking, -1, sizeof r->slots[0].ranking);
    memset(r->slots[2].ranking, -1, sizeof r->slots[2].ranking);
    r->slots[0].ranking[0] = 1;
    r->slots[2].ranking[0] = 1;
    r->pattern[1][0] = r->pattern[1][2] = 255;
    const struct {
        s32 score0, score2, target, chosen, value;
    } cases[] = {
        {300, 400, -1, 0, 500},   // slot 0, 500 away
        {500, 400, -1, 2, 2700},  // slot 2, 2700 away
        {450, 500, 2, 2, 2700},   // 500 x 0.8 beats 450
        {400, 400, -1, 0, 500},   // equal weights: the lower slot stays
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.score0);
        r->slots[0].scores[0] = c.score0;
        r->slots[2].scores[0] = c.score2;
        r->slots[1].target = c.target;
        r->rotatingSlot = 0;
        mode_chooseTarget();
        EXPECT_EQ(r->slots[1].chosen, c.chosen);
        EXPECT_EQ(r->slots[1].chosenValue, c.value);
    }
}

TEST_F(ModeRecordTest, ASingleSlotChoosesNobody) {
    r->slotCount = 1;
    place(0, 0, 0, 1);
    r->currentSlot = 0;
    mode_chooseTarget();
    EXPECT_EQ(r->slots[0].chosen, -1);
    EXPECT_EQ(r->slots[0].chosenValue, 10000000);
    EXPECT_EQ(r->slots[0].ranking[0], -1);
    EXPECT_EQ(r->slots[0].nearestEnemy, 32000);
}

// ------------------------------------------------------- per-frame update

TEST_F(ModeRecordTest, UpdateTimersActivationSteeringAndFlags) {
    alignas(16) static CharacterBrain brains[8];
    memset(brains, 0, sizeof brains);
    r->slotCount = 8;
    game_frameTicks = 2;
    struct Case {
        bool inPlay;
        s32 active, state, aim, action, actionTimer, reaimTimer, countdown, input, reset;
        // after one frame
        s32 stateAfter, actionAfter, reaimAfter, countdownAfter, flagsAfter, targetAfter;
    } cases[] = {
        // Activated: state, target and first countdown cleared; not aiming: re-aim timer -40.
        {true, 0, 2, 0, 0, 0, 5, 9, 0, 0, 0, 2, -40, 0, 0, -1},
        // State 3 with its countdown's low bits at 29 (61) signals with command 97.
        {true, 1, 3, 0, 0, 0, 0, 63, 0, 0, 3, 2, -40, 61, 0, 7},
        // Prepared with action 5: the action timer starts at 30, the steering point is placed.
        {true, 1, 0, 1, 5, 10, 0, 0, 0, 0, 0, 30, 2, 0, 0, 7},
        // Action 4 restarts the action timer; the re-aim timer past 60 restarts.
        {true, 1, 0, 1, 4, 0, 59, 0, 0, 0, 0, 0, 0, 0, 0, 7},
        // State 1 is steered without preparation.
        {true, 1, 1, 1, 5, 10, 0, 0, 0, 0, 1, 12, 2, 0, 0, 7},
        // Bit 7 of the input byte resets the state and sets the flag word.
        {true, 1, 2, 1, 0, 40, 0, 0, 0x85, 0, 0, 42, 2, 0, 1, 7},
        // So does the character's reset byte.
        {true, 1, 2, 1, 0, 40, 0, 0, 0, 1, 0, 42, 2, 0, 1, 7},
        // Not in play and not yet seen: set up as a new slot.
        {false, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 2, -40, 0, 0, -1},
    };
    for (s32 i = 0; i < 8; i++) {
        const Case& c = cases[i];
        place(i, 100.0f * i, 0, 1);
        if (!c.inPlay) r->inPlayMask &= (u16)~(1u << i);
        characters[i].brain = &brains[i];
        characters[i].modeSlotByte = 255;
        characters[i].modeAction = (u8)c.action;
        characters[i].modeReset = (u8)c.reset;
        ModeSlot& s = r->slots[i];
        s.active = c.active;
        s.state = c.state;
        s.aim = c.aim;
        s.actionTimer = c.actionTimer;
        s.reaimTimer = c.reaimTimer;
        s.countdowns[0] = c.countdown;
        s.countdowns[1] = 1;
        s.target = 7;
        s.carried = -1;
        s.jitterGoal[0] = 40;
        mode_slotTable[i] = (s8)c.input;
    }
    mode_update();
    for (s32 i = 0; i < 8; i++) {
        const Case& c = cases[i];
        const ModeSlot& s = r->slots[i];
        EXPECT_EQ(s.state, c.stateAfter) << i;
        EXPECT_EQ(s.actionTimer, c.actionAfter) << i;
        EXPECT_EQ(s.reaimTimer, c.reaimAfter) << i;
        EXPECT_EQ(s.countdowns[0], c.countdownAfter) << i;
        EXPECT_EQ(s.countdowns[1], 0) << i;  // counted down to no less than 0
        EXPECT_EQ(s.flags, (u32)c.flagsAfter) << i;
        EXPECT_EQ(s.target, c.targetAfter) << i;
        EXPECT_EQ(s.active, 1) << i;
        EXPECT_EQ(s.jitter[0], c.aim != 0 ? 10 : 0) << i;  // a quarter of the way to its goal
        EXPECT_EQ(characters[i].modeTeamMark, 1) << i;     // timed mode, team 1
    }
    EXPECT_EQ(brains[1].value97[0], 0x8000);
    EXPECT_EQ(brains[0].value97[0], 0);
    EXPECT_EQ(r->slots[0].slotByte, -1);
    EXPECT_EQ(r->slots[0].fresh, 1);
    EXPECT_EQ(characters[2].modeAimSlot, 255);  // aim word 1: no slot
    EXPECT_FLOAT_EQ(r->slots[2].value, 0.125f);
    EXPECT_GE(r->slots[2].steer[0], 200.0f);
    EXPECT_LE(r->slots[2].steer[0], 250.0f);
    EXPECT_FLOAT_EQ(r->slots[2].steer[2], 40.0f);
    EXPECT_EQ(mode_slotTable[5], 5);
    EXPECT_EQ(r->seenMask, 0x80);
    EXPECT_FLOAT_EQ(r->frameScale, 2.0f);
    // The seen slot out of play only loses its live count and band from now on.
    r->slots[7].actionTimer = 5;
    r->slots[7].band = 3;
    game_frameTicks = 0;
    mode_update();
    EXPECT_EQ(r->slots[7].actionTimer, 5);
    EXPECT_EQ(r->slots[7].band, -1);
    EXPECT_FLOAT_EQ(r->frameScale, 1.0f);
    // Marked slots are not set up again while they stay activated.
    r->slots[0].target = 4;
    mode_update();
    EXPECT_EQ(r->slots[0].target, 4);
}

TEST_F(ModeRecordTest, CarriedKindsAndPickUpObjects) {
    alignas(16) static CharacterBrain brain;
    r->slotCount = 1;
    place(0, 0, 0, 0);
    characters[0].brain = &brain;
    r->defaultKind = 12;
    r->objects[2].kind = 37;
    struct Case {
        s32 counter, override, carried, shownBefore;
        s32 shown, attachedAfter;
    } cases[] = {
        {5, 0, 2, 0, 58, 1},
        {1, 0, -1, 58, 38, 1},
        {0, 1111, -1, 0, 0, 1},   // the override that stands for kind 0 (already shown)
        {0, 44, 2, 0, 44, 1},
        {0, 0, 2, 9, 37, 0},      // kind 9's attachment (29) goes
        {0, 0, -1, 37, 12, 0},    // so does kind 37's (4192), carried no more: the default kind
    };
    for (const Case& c : cases) {
        brain = CharacterBrain();
        brain.modeCounter = (u8)c.counter;
        brain.modeShownKind = (u8)c.shownBefore;
        brain.modeAttached = 1;
        r->slots[0].overrideKind = c.override;
        r->slots[0].carried = c.carried;
        mode_updateCarried();
        EXPECT_EQ(brain.modeShownKind, c.shown) << c.counter << " " << c.override << " " << c.carried;
        EXPECT_EQ(brain.modeAttached, c.attachedAfter) << c.shownBefore;
    }
    // The timed mode leaves out slots whose character carries the team mark.
    brain.modeShownKind = 0;
    characters[0].modeTeamMark = 1;
    mode_updateCarried();
    EXPECT_EQ(brain.modeShownKind, 0);

    // Objects: a dropped one shows where it fell, then returns to its spawn waypoint.
    alignas(16) static Prop props[1];
    memset(props, 0, sizeof props);
    props[0].id = 5;
    prop_array = props;
    prop_count = 1;
    r->objectCount = 1;
    r->spawnListLength = 2;
    r->spawnList[0] = 10;
    r->spawnList[1] = 12;
    ModeObjectEntry& o = r->objects[0];
    o.propId = 5;
    o.fixedEntry = 1;
    o.state = 4;
    o.returnTimer = 300;
    o.drop[0] = 7, o.drop[1] = 8, o.drop[2] = 9;
    game_frameTicks = 3;
    mode_updateCarried();
    EXPECT_EQ(o.state, 1);
    EXPECT_EQ(props[0].position[0], 0);
    mode_updateCarried();
    EXPECT_EQ(o.state, 0);
    EXPECT_EQ(props[0].position[0], 7);
    EXPECT_EQ(props[0].position[2], 9);
    EXPECT_EQ(o.returnTimer, 294);
    game_frameTicks = 294;
    mode_updateCarried();  // the return timer runs out: state 4 counted down at once
    EXPECT_EQ(o.returnTimer, 0);
    EXPECT_EQ(o.state, 0);
    EXPECT_EQ(o.spawnEntry, 1);
    EXPECT_EQ(props[0].position[0], -150);  // waypoint id 12, raised 60
    EXPECT_EQ(props[0].position[1], 70);
    EXPECT_EQ(props[0].position[2], 260);
    // A random entry not in use by another object.
    r->objectCount = 2;
    r->objects[1].spawnEntry = 0;
    o.flags = 1;
    o.state = 1;
    game_frameTicks = 1;
    mode_updateCarried();
    EXPECT_EQ(o.spawnEntry, 1);
    prop_array = nullptr;
    prop_count = 0;
}

TEST_F(ModeRecordTest, TakeOverMovesTheSlotsStateToTheTakingSlot) {
    alignas(16) static CharacterBrain brain, taken;
    brain = CharacterBrain();
    taken = CharacterBrain();
    r->slotCount = 4;
    place(1, 0, 0, 1);
    place(2, 0, 0, 2);
    characters[1].brain = &brain;
    brain.value97[0] = 77;
    brain.playerFlag = 1;
    characters[2].brain = &taken;  // the record that comes to slot 1
    taken.playerFlag = 1;
    mode_humanSlots = 0x2;
    mode_takenOverSlots = 0;
    mode_takeOverCount = 0;
    r->humanMask = 0x2;
    ModeSlot& a = r->slots[2];
    a.state = 3;
    a.value = 0.5f;
    a.carried = 3;
    a.visibility = 0x00060006;
    // A slot value of 50 or less, or a slot already taken over: nothing.
    mode_slotBytes[1] = 50;
    EXPECT_EQ(mode_takeOver(1, 2), 0);
    mode_slotBytes[1] = 51;
    mode_takenOverSlots = 0x2;
    EXPECT_EQ(mode_takeOver(1, 2), 0);
    EXPECT_EQ(r->slots[1].team, 1);
    mode_takenOverSlots = 0;
    EXPECT_EQ(mode_takeOver(1, 2), 1);
    const ModeSlot& x = r->slots[1];
    EXPECT_EQ(x.team, 2);
    EXPECT_EQ(x.state, 3);
    EXPECT_FLOAT_EQ(x.value, 0.5f);
    EXPECT_EQ(x.carried, 3);
    EXPECT_EQ(a.carried, -1);
    EXPECT_EQ(r->objects[3].holder, 0x2001);
    EXPECT_EQ(x.visibility, 0x00060006u);
    EXPECT_EQ(mode_humanSlots, 0x4);
    EXPECT_EQ(r->humanMask, 0x4);
    EXPECT_EQ(mode_takenOverSlots, 0x2);
    EXPECT_EQ(mode_takeOverCount, 1);
    // The records changed slots: slot 1's value 97 stays with the slot.
    EXPECT_EQ(characters[1].brain, &taken);
    EXPECT_EQ(characters[2].brain, &brain);
    EXPECT_EQ(taken.value97[0], 77);
    EXPECT_EQ(taken.playerFlag, 0);
    EXPECT_EQ(taken.takeOverMark, 64);
    EXPECT_EQ(characters[1].guardTimer, 90);
    EXPECT_EQ(mode_takeOver(1, 2), 0);  // once only
    EXPECT_EQ(mode_takeOver(1, 1), 0);
    EXPECT_EQ(mode_takeOver(1, 9), 0);
}

}  // namespace

// The cast's count of slots that play as players: the mode record's slot
// count, 0 without a mode.
TEST_F(ModeRecordTest, PlayerSlotCountIsTheRecordsSlotCount) {
    r->slotCount = 3;
    EXPECT_EQ(mode_playerSlotCount(), 3);
    mode_clear();
    EXPECT_EQ(mode_playerSlotCount(), 0);
}
