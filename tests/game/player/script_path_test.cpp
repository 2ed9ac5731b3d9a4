// The spawn-path and target opcodes of behaviour scripts on a synthetic path: choosing,
// stepping and rewriting points, and points past the path's end.
#include <cstring>
#include <functional>

#include <gtest/gtest.h>

#include "game/characters/character.h"
#include "game/characters/character_spawn.h"
#include "game/core/math_random.h"
#include "game/flow/waypoint_routes.h"
#include "game/levels/cast.h"
#include "game/player/script.h"
#include "support/behaviour_asm.h"
#include "support/game_run.h"

namespace {

enum : u8 {
    OP_WAIT = 1,
    OP_SET_PATH_RANGE = 28,
    OP_STEP_PATH_POINT = 104,
    OP_PATH_DIRECTION = 134,
    OP_SET_PATH_POINT = 150,
    OP_TELEPORT = 153,
    OP_SET_PATH_COORDINATE = 197,
};

// Spawn record 0's path: an anchor entry, `points` points, and one spare
// entry past the end that nothing may touch.
struct FakePath {
    alignas(4) SpawnPathPoint entries[10] = {};
    u8* route = (u8*)entries;
    u8 count = 0;
    u8** savedPaths = cast_spawnPaths;
    u8* savedCounts = cast_spawnPathCounts;
    u8 savedRecords = character_spawnRecordCount;

    explicit FakePath(u8 points) {
        for (s16 i = 0; i < 10; i++) entries[i] = {(s16)(100 * i), (s16)(10 * i), (s16)(-100 * i), i};
        count = (u8)(points + 1);
        cast_spawnPaths = &route;
        cast_spawnPathCounts = &count;
        character_spawnRecordCount = 1;
    }
    ~FakePath() {
        cast_spawnPaths = savedPaths;
        cast_spawnPathCounts = savedCounts;
        character_spawnRecordCount = savedRecords;
    }
    SpawnPathPoint& point(s32 k) { return entries[k + 1]; }
};

// Runs one instruction (then a wait) for a fresh character on record 0's path.
Character* run(u8 op, u8 a, u8 b, u8 c, u8 d, const std::function<void(Character*)>& setup = {}) {
    static BehaviourAsm s;
    s = BehaviourAsm();
    s.ins(op, a, b, c, d);
    s.ins(OP_WAIT, 10, 255, 255, 0x7F);
    Character* ch = &characters[5];
    memset(ch, 0, sizeof *ch);
    ch->classId = 15;
    ch->script = (u8*)s.bytes().data();
    ch->spawnIndex = 0;
    if (setup) setup(ch);
    character_current = ch;
    character_currentSlot = 5;
    character_frameFactor100 = 100;
    script_step(ch);
    return ch;
}

}  // namespace

TEST(ScriptPath, PointAndRangeSettersCopyTheirOperands) {
    FakePath path(4);
    EXPECT_EQ(run(OP_SET_PATH_POINT, 3, 0, 0, 0)->pathPoint, 3);
    Character* ch = run(OP_SET_PATH_RANGE, 1, 4, 0, 0);
    EXPECT_EQ(ch->pathStart, 1);
    EXPECT_EQ(ch->pathEnd, 4);
}

// (point, direction, start, end, points on the path) -> next point.
TEST(ScriptPath, StepWrapsInsideTheRangeAndKeepsThePointWithoutOne) {
    struct Case { u8 point, dir, start, end, points, next; };
    const Case cases[] = {
        {0, 255, 0, 5, 6, 4},  // back from point 0
        {4, 1, 0, 5, 6, 0},    // forward past the end
        {2, 1, 0, 0, 3, 0},    // end 0: the path's own end
        {1, 1, 0, 0, 3, 2},
        {0, 1, 2, 5, 6, 2},    // below the start
        {3, 1, 0, 0, 0, 3},    // no points: an end of 0 divides nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (int)c.point << " " << (int)c.dir << " " << (int)c.end);
        FakePath path(c.points);
        Character* ch = run(OP_STEP_PATH_POINT, 0, 0, 0, 0, [&](Character* ch) {
            ch->pathPoint = c.point;
            ch->pathDir = c.dir;
            ch->pathStart = c.start;
            ch->pathEnd = c.end;
        });
        EXPECT_EQ(ch->pathPoint, c.next);
    }
}

// (mode, b, c, d, point, direction) -> direction, point; the path has 4 points.
TEST(ScriptPath, DirectionModesSetReverseOrTurnBack) {
    struct Case { u8 mode, b, c, d, point, dir, dirAfter, pointAfter; };
    const Case cases[] = {
        {0, 7, 0, 0, 2, 1, 7, 2},
        {1, 0, 0, 0, 2, 1, 255, 2},
        {1, 0, 0, 0, 2, 255, 1, 2},
        {3, 9, 0, 0, 2, 1, 1, 2},      // unknown mode
        {2, 0, 0, 0, 0, 1, 255, 3},    // turns back past point 0
        {2, 0, 0, 0, 3, 255, 1, 0},    // turns forward past the last point
        {2, 0, 0, 1, 1, 1, 255, 3},    // one extra step back
        {2, 0, 0, 1, 0, 255, 1, 2},    // one extra step forward
        {2, 0, 3, 0, 2, 255, 1, 0},    // count 3 from c
    };
    FakePath path(4);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (int)c.mode << " " << (int)c.point << " " << (int)c.dir);
        Character* ch = run(OP_PATH_DIRECTION, c.mode, c.b, c.c, c.d, [&](Character* ch) {
            ch->pathPoint = c.point;
            ch->pathDir = c.dir;
        });
        EXPECT_EQ(ch->pathDir, c.dirAfter);
        EXPECT_EQ(ch->pathPoint, c.pointAfter);
    }
}

TEST(ScriptPath, TeleportMovesToThePointAndIgnoresOnePastTheEnd) {
    FakePath path(3);
    Character* ch = run(OP_TELEPORT, 1, 0, 0, 0);
    EXPECT_EQ(ch->pathPoint, 1);
    EXPECT_EQ(ch->posX, 200.0f);  // point 1 is entry 2
    EXPECT_EQ(ch->posY, 20.0f);
    EXPECT_EQ(ch->posZ, -200.0f);

    ch = run(OP_TELEPORT, 250, 0, 0, 0, [](Character* ch) { ch->pathPoint = 2; });
    EXPECT_EQ(ch->pathPoint, 2);
    EXPECT_EQ(ch->posX, 300.0f);

    ch = run(OP_TELEPORT, 3, 0, 0, 0, [](Character* ch) { ch->posX = 5.0f; });
    EXPECT_EQ(ch->pathPoint, 3);
    EXPECT_EQ(ch->posX, 5.0f);
    EXPECT_EQ(ch->posZ, 0.0f);
}

// (point, coordinate, c, d) -> the changed entry's x, y, z, tag.
TEST(ScriptPath, CoordinateWritesLandOnTheirPointOnly) {
    struct Case { u8 point, coord, c, d; s16 x, y, z, tag; };
    const Case cases[] = {
        {1, 0, 0xFF, 0x10, -240, 20, -200, 2},
        {1, 1, 0x01, 0x02, 200, 258, -200, 2},
        {0, 2, 0x80, 0x00, 100, 10, -32768, 1},
        {2, 3, 0x00, 0x07, 300, 30, -300, 7},
        {2, 4, 0x00, 0x07, 300, 30, -300, 3},  // no such coordinate
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (int)c.point << " " << (int)c.coord);
        FakePath path(3);
        run(OP_SET_PATH_COORDINATE, c.point, c.coord, c.c, c.d);
        const SpawnPathPoint& p = path.point(c.point);
        EXPECT_EQ(p.x, c.x);
        EXPECT_EQ(p.y, c.y);
        EXPECT_EQ(p.z, c.z);
        EXPECT_EQ(p.tag, c.tag);
    }
    // Points 3 and beyond are past the end: the entries behind the path stay.
    FakePath path(3);
    const SpawnPathPoint before = path.point(3);
    run(OP_SET_PATH_COORDINATE, 3, 0, 0x12, 0x34);
    run(OP_SET_PATH_COORDINATE, 200, 0, 0x12, 0x34);
    EXPECT_EQ(path.point(3).x, before.x);
}

// (op, remembered) -> target: a sighted slot keeps its marker bit apart.
TEST(ScriptTarget, RememberedTargetsComeBack) {
    struct Case { u8 op, remembered, target; };
    const Case cases[] = {
        {133, 7, 7}, {133, 0x80, 0x80},
        {76, 0x80, 0}, {76, 0x85, 5}, {76, 3, 3},
    };
    FakePath path(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (int)c.op << " " << (int)c.remembered);
        Character* ch = run(c.op, 0, 0, 0, 0, [&](Character* ch) {
            ch->rememberedTarget = c.remembered;
            ch->targetSlot = 9;
        });
        EXPECT_EQ(ch->targetSlot, c.target);
    }
}

// The path pick: a random point of the walked range (b 255), the same but
// never the point behind (b 254: a pick of that point keeps the current
// one), and a range of no points keeps the point.
TEST(ScriptPath, ThePathPickDrawsInsideTheRange) {
    FakePath path(4);
    for (s32 seed = 1; seed <= 12; seed++) {
        SCOPED_TRACE(seed);
        math_randomSeed(seed);
        u32 r = math_randomAlt();
        math_randomSeed(seed);
        Character* ch = run(102, 3, 255, 2, 0x7F, [](Character* c) { c->pathStart = 1; c->pathPoint = 3; });
        EXPECT_EQ(ch->pathPoint, 1 + r % 3);
        EXPECT_EQ(ch->scriptWait, 300);
        EXPECT_EQ(ch->moveSpeedFactor, 2.0f);
        math_randomSeed(seed);
        ch = run(17, 3, 254, 2, 0x7F, [](Character* c) { c->pathStart = 1; c->pathPoint = 3; });
        EXPECT_EQ(ch->pathPoint, 1 + r % 3 == 2 ? 3u : 1 + r % 3) << "never point 2, the one behind";
        EXPECT_EQ(ch->moveMode, 5);
    }
    Character* ch = run(102, 3, 255, 2, 0x7F, [](Character* c) { c->pathStart = 4; c->pathPoint = 2; });
    EXPECT_EQ(ch->pathPoint, 4) << "no range: the point stays, raised to the start";
    ch = run(105, 3, 0, 2, 0x7F, [](Character* c) { c->pathStart = 2; });
    EXPECT_EQ(ch->pathPoint, 2) << "a point below the start is raised to it";
    EXPECT_EQ(ch->moveMode, 11);
}

// Op 16 flies to a point in twice the distance over the speed factor, at
// least 12 frames; a speed factor of 0 leaves only the timed move.
TEST(ScriptPath, AJumpToAPathPointFliesAtLeastTwelveFrames) {
    FakePath path(4);  // point 0 at (100, 10, -100)
    struct Case { float x; u8 speed; u16 wait; float factor, velY; u8 mode; };
    const Case cases[] = {
        {40.0f, 10, 1200, 10.0f, 12.0f, 4},
        {70.0f, 10, 1200, 5.0f, 12.0f, 4},
        {0.0f, 10, 2000, 10.0f, 20.0f, 4},
        {40.0f, 0, 100, 0.0f, 0.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        Character* ch = run(16, 1, 0, c.speed, 0x7F, [&](Character* ch) {
            ch->posX = c.x;
            ch->posZ = -100.0f;
            ch->gravity = 2.0f;
        });
        EXPECT_EQ(ch->scriptWait, c.wait);
        EXPECT_EQ(ch->moveSpeedFactor, c.factor);
        EXPECT_EQ(ch->velY, c.velY);
        EXPECT_EQ(ch->moveMode, c.mode);
        EXPECT_EQ(ch->pathPoint, 0);
    }
    // Op 145 with no frames keeps the speed factor.
    Character* ch = run(145, 1, 0, 7, 0x7F);
    EXPECT_EQ(ch->moveSpeedFactor, 7.0f);
}

// Op 168 puts a point beside the target; a point past the path is not written.
TEST(ScriptPath, APointBesideTheTarget) {
    FakePath path(4);
    auto target = [](Character* c) {
        c->targetSlot = 3;
        characters[3].posX = 10.0f;
        characters[3].posY = 20.0f;
        characters[3].posZ = 30.0f;
    };
    run(168, 1 << 6 | 2, 1, 0, 0, target);
    EXPECT_EQ(path.point(2).x, 138);
    EXPECT_EQ(path.point(2).y, 20);
    EXPECT_EQ(path.point(2).z, 30);
    SpawnPathPoint spare = path.entries[5];
    run(168, 1 << 6 | 4, 1, 0, 0, target);
    EXPECT_EQ(memcmp(&path.entries[5], &spare, sizeof spare), 0);
}

// Op 187: kind 255, or kind 58 within 250 of the anchor (two draws first).
TEST(ScriptPath, RespawnNearTheAnchor) {
    FakePath path(4);
    EXPECT_EQ(run(187, 0, 0, 1, 0)->kind, 255);
    math_randomSeed(77);
    u32 r1 = math_randomAlt(), r2 = math_randomAlt();
    math_randomSeed(77);
    Character* ch = run(187, 0, 0, 0, 0);
    EXPECT_EQ(ch->kind, 58);
    EXPECT_EQ(ch->posX, (float)((s32)(r1 % 500) - 250));
    EXPECT_EQ(ch->posZ, (float)((s32)(r2 % 500) - 250));
}

// Op 146 picks the first or the nearest candidate by kind, or by class while
// not reacting; guarded, owned and dead characters are passed over; none
// leaves slot 0.
TEST(ScriptTarget, SelectTargetByKindOrClass) {
    FakePath path(1);
    auto world = [](Character* ch) {
        for (s32 slot : {1, 2, 3, 4, 6}) {
            memset(&characters[slot], 0, sizeof(Character));
            characters[slot].classId = 15;
            characters[slot].health = 3;
            characters[slot].kind = 40;
        }
        characters[1].posX = 500.0f;           // kind 40, far
        characters[2].guardTimer = 5;          // guarded
        characters[3].ownerSlotPlus1 = 1;      // owned
        characters[3].posX = 5.0f;
        characters[4].posX = 50.0f;            // kind 40, near
        characters[6].kind = 7;                // class 15, reacting
        characters[6].reactionTimer = 2;
    };
    struct Case { u8 a, b, c, d, target; };
    const Case cases[] = {
        {40, 0, 0, 0, 1},   // the first
        {40, 0, 0, 1, 4},   // the nearest
        {40, 0, 1, 1, 3},   // owned ones allowed
        {41, 16, 0, 0, 5},  // by class: the current character itself counts
        {41, 9, 0, 0, 0},   // none
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (int)c.a << " " << (int)c.b << " " << (int)c.c << " " << (int)c.d);
        Character* ch = run(146, c.a, c.b, c.c, c.d, [&](Character* ch) {
            world(ch);
            ch->classId = 16;
            ch->health = 3;
            ch->targetSlot = 9;
        });
        EXPECT_EQ(ch->targetSlot, c.target);
    }
    memset(characters, 0, sizeof(Character) * CHARACTER_SLOTS);
}

namespace {

// Three waypoints along +x, 100 apart, radius 0 (no sideways offset): 0 - 1 - 2.
struct FakeWaypoints {
    Waypoint nodes[3] = {};
    Waypoint* savedNodes = waypoints;
    s16 savedCount = waypointCount;
    FakeWaypoints() {
        for (s32 i = 0; i < 3; i++) {
            nodes[i].x = (s16)(100 * i);
            nodes[i].y = 7;
            nodes[i].z = 0;
            memset(nodes[i].links, 255, sizeof nodes[i].links);
        }
        nodes[0].links[0] = 1;
        nodes[1].links[0] = 0;
        nodes[1].links[1] = 2;
        nodes[2].links[0] = 1;
        waypoints = nodes;
        waypointCount = 3;
    }
    ~FakeWaypoints() {
        waypoints = savedNodes;
        waypointCount = savedCount;
    }
};

}  // namespace

// Op 210: walking toward routeTarget takes the next waypoint of the route and
// stamps the route's remaining length; wandering takes a link other than the
// one it came by, or turns back at a dead end with the route-done flag; a
// character at its destination only sets the flag.
TEST(ScriptPath, RouteStepTakesTheNextWaypointOrTurnsBackAtADeadEnd) {
    FakeWaypoints graph;
    struct Case {
        const char* what;
        u8 mode, start, previous, target, points;
        u8 startAfter, previousAfter;
        bool done, moved;
        s16 x;
        u16 stamp;
    };
    const Case cases[] = {
        {"toward waypoint 2 from 0", 0, 0, 255, 2, 3, 1, 0, false, true, 100, 100},
        {"at the destination", 0, 2, 1, 2, 3, 2, 1, true, false, 0, 0},
        {"wander on from 1, not back to 0", 1, 1, 0, 255, 3, 2, 1, false, true, 200, 0},
        {"wander at the dead end 2", 1, 2, 1, 255, 3, 1, 2, true, true, 100, 0},
        {"a path of one point", 0, 0, 255, 2, 1, 0, 255, false, false, 0, 55},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakePath path(c.points);
        SpawnPathPoint before = path.point(0);
        Character* ch = run(210, c.mode, 0, 0, 0, [&](Character* ch) {
            ch->routeStart = c.start;
            ch->routePrevious = c.previous;
            ch->routeTarget = c.target;
            ch->routeTarget2 = 255;
            ch->routeStamp = 55;
            waypoint_lastDistance = 0;
            ch->pathPoint = 2;
            ch->flagsC = c.done ? 0 : CONTROL_ROUTE_DONE;
        });
        EXPECT_EQ(ch->routeStart, c.startAfter);
        EXPECT_EQ(ch->routePrevious, c.previousAfter);
        EXPECT_EQ((ch->flagsC & CONTROL_ROUTE_DONE) != 0, c.done);
        EXPECT_EQ(ch->routeStamp, c.stamp);
        if (c.moved) {
            EXPECT_EQ(ch->pathPoint, 0);
            EXPECT_EQ(path.point(0).x, c.x);
            EXPECT_EQ(path.point(0).y, 7);
            EXPECT_EQ(path.point(0).z, 0);
        } else {
            EXPECT_EQ(ch->pathPoint, 2);
            EXPECT_EQ(memcmp(&path.point(0), &before, sizeof before), 0);
        }
    }
}
