// Limits met exactly in the player and script code: a timed view shake whose
// timer lands on 0, the occlusion walk's two depth tolerances, an animation
// event at exactly the frame reached, and op 157 facing the path point.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "game/characters/character.h"
#include "game/characters/character_behaviour.h"
#include "game/characters/character_spawn.h"
#include "game/core/depth_n64.h"
#include "game/core/object.h"
#include "game/core/view.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/levels/cast.h"
#include "game/player/action.h"
#include "game/player/player_occlusion.h"
#include "game/player/player_record.h"
#include "game/player/script.h"
#include "game/player/view_shake.h"
#include "support/behaviour_asm.h"
#include "support/game_run.h"

namespace {

// ---- View shake

TEST(PlayerLimits, AShakeTimerThatLandsOnZeroHasNotRunOut) {
    struct Case {
        s16 timer;
        u32 ticks;
        s32 frames;
        bool finishing;
    } cases[] = {
        {4, 2, 1, false}, {4, 2, 2, false}, {4, 2, 3, true}, {3, 2, 2, true}, {0, 1, 1, true}, {1, 1, 1, false},
    };
    std::vector<u8> records(4 * PLAYER_RECORD_SIZE);
    u8* saved = playerRecords;
    for (const Case& c : cases) {
        game_test_fresh_heap();
        object_resetLists(0);
        object_resetWalkStack();
        playerRecords = records.data();
        memset(records.data(), 0, records.size());
        player_clearViewShakeOffsets();
        game_frameTicks = c.ticks;
        game_frameTime = 1.0f;
        ViewShakeHead h = {};
        h.flags = VIEW_SHAKE_TIMED;
        h.envelope = VIEW_SHAKE_NO_CALLBACK;
        h.fade = VIEW_SHAKE_NO_CALLBACK;
        h.timer = c.timer;
        h.player = 1;
        h.amplitude[0] = 1.0f, h.speed[0] = 0.01f;  // far from a zero crossing
        ViewShake* s = player_createViewShake(&h, 0, OBJECT_NO_OWNER, 0);
        ASSERT_NE(s, nullptr);
        for (s32 f = 0; f < c.frames; f++) player_updateViewShake(&s->header, nullptr);
        EXPECT_EQ((s->head.flags & VIEW_SHAKE_FINISHING) != 0, c.finishing)
            << c.timer << " - " << c.frames << " x " << c.ticks;
    }
    playerRecords = saved;
}

// ---- Occlusion

u16 n64Word(u32 depth18) {
    static const u32 shift[8] = {6, 5, 4, 3, 2, 1, 0, 0};
    static const u32 offset[8] = {0x00000, 0x20000, 0x30000, 0x38000, 0x3C000, 0x3E000, 0x3F000, 0x3F800};
    u32 e = 7;
    while (e > 0 && depth18 < offset[e]) e--;
    u32 m = (depth18 - offset[e]) >> shift[e];
    if (m > 0x7FF) m = 0x7FF;
    u16 value = (u16)(e << 13 | m << 2);
    return (u16)(value << 8 | value >> 8);
}

// A row at depth 30000 with columns 90 to 95 at `near`; the target at column
// 100, depth 20000; profile 0's tolerances are 400 and 300.
TEST(PlayerLimits, TheOcclusionToleranceIsExceededOnlyWhenPassed) {
    struct Case {
        u32 near;  // a multiple of 4: the depth format holds it exactly here
        u8 left;
    } cases[] = {
        {19596, OCCLUSION_HIDDEN_NEAR},  // 404 nearer
        {19600, OCCLUSION_HIDDEN_FAR},   // exactly the tolerance: only the far one is passed
        {19696, OCCLUSION_HIDDEN_FAR},   // 304
        {19700, OCCLUSION_RESET},        // exactly the far tolerance: clear
    };
    std::vector<u8> records(4 * PLAYER_RECORD_SIZE);
    u8* savedRecords = playerRecords;
    View* savedViews = view_views;
    s32 savedCount = view_recordCount;
    View view = {};
    view.left = 10, view.right = 310, view.top = 20, view.bottom = 220;
    for (const Case& c : cases) {
        memset(records.data(), 0, records.size());
        playerRecords = records.data();
        view_views = &view;
        view_recordCount = 1;
        Player* p = player_get(0);
        p->profile[0] = 0;
        p->savedDistance = p->savedHeight = -1.0f;
        p->distance = 400.0f, p->height = 200.0f;
        p->modeMask[0] = 1;
        game_frameTicks = 2;
        game_currentMap = 1;
        playerCountMinusOne = 0;
        player_initOcclusionLimits();
        p->scanWidths[0] = 35.0f, p->scanWidths[1] = 45.0f;
        memset(occlusionScans, 0, sizeof occlusionScans);
        std::vector<u16> row(200, n64Word(30000 * 8));
        for (s32 x = 90; x <= 95; x++) row[x] = n64Word(c.near * 8);
        ASSERT_EQ(depth_decodeN64((u16)(row[90] << 8 | row[90] >> 8)) >> 3, c.near);
        player_scanDepthRow(p, row.data(), 100, 20000.0f, 0, 200);
        EXPECT_EQ(occlusionScans[0].side[0].state, c.left) << c.near;
    }
    playerRecords = savedRecords;
    view_views = savedViews;
    view_recordCount = savedCount;
}

// ---- Animation events

enum : u8 {
    CODE_RUN_INDEXED = 90,  // event code of entry 261
    ENTRY_MARK = 132,
    ENTRY_CLEAR_MOVE_ANIMATION = 165,
};

AnimationEvent event(float frame, u8 code, u32 argument) {
    AnimationEvent e = {};
    e.frame = frame;
    e.code = code;
    e.argument = argument;
    return e;
}

TEST(PlayerLimits, AnEventAtExactlyTheFrameReachedRuns) {
    const AnimationEvent events[] = {
        event(1.0f, CODE_RUN_INDEXED, ENTRY_MARK),
        event(3.0f, CODE_RUN_INDEXED, ENTRY_CLEAR_MOVE_ANIMATION),
        event(900.0f, 0, 0),
    };
    struct Case {
        float lastFrame, frame;
        u8 indexBefore;
        u8 index, moveAnim, mark;
    } cases[] = {
        {0.0f, 2.999f, 0, 1, 77, 1},
        {0.0f, 3.0f, 0, 2, 0, 1},
        {0.0f, 1.0f, 0, 1, 77, 1},
        {0.0f, 0.999f, 0, 0, 77, 0},
        {3.0f, 3.0f, 2, 2, 77, 0},  // the frame where the last run ended: no restart
        {3.5f, 3.0f, 2, 2, 0, 1},   // behind it: the list starts over
    };
    game_test_fresh_heap();
    cutscene_running = 0;
    for (const Case& c : cases) {
        Character* ch = &characters[5];
        memset(ch, 0, sizeof *ch);
        ch->classId = 15;
        ch->kind = 30;
        ch->animEvents = (void*)events;
        ch->moveAnim = 77;
        ch->animEventIndex = c.indexBefore;
        memcpy(&ch->animFrameCopy, &c.lastFrame, 4);
        character_current = ch;
        character_currentSlot = 5;
        character_runAnimationEvents(ch, 0, c.frame);
        EXPECT_EQ(ch->animEventIndex, c.index) << c.lastFrame << " " << c.frame;
        EXPECT_EQ(ch->moveAnim, c.moveAnim) << c.lastFrame << " " << c.frame;
        EXPECT_EQ(ch->eventMark, c.mark) << c.lastFrame << " " << c.frame;
    }
}

// ---- Op 157

constexpr u8 OP_FACE_PATH_POINT = 157;
constexpr u8 OP_WAIT = 1;

// Faces path point 0 of record 0's path from the origin, with the script
// heading `scriptHeading`, preset a and rate b.
Character* face(const SpawnPathPoint& point, s16 scriptHeading, u8 a, u8 b) {
    alignas(4) static SpawnPathPoint entries[3];
    static u8* route;
    static u8 count;
    entries[0] = {0, 0, 0, 0};
    entries[1] = point;
    entries[2] = {0, 0, 0, 0};
    route = (u8*)entries;
    count = 2;
    cast_spawnPaths = &route;
    cast_spawnPathCounts = &count;
    character_spawnRecordCount = 1;
    static BehaviourAsm s;
    s = BehaviourAsm();
    s.ins(OP_FACE_PATH_POINT, a, b, 0, 0);
    s.ins(OP_WAIT, 10, 255, 255, 0x7F);
    Character* ch = &characters[5];
    memset(ch, 0, sizeof *ch);
    ch->classId = 15;
    ch->script = (u8*)s.bytes().data();
    ch->spawnIndex = 0;
    ch->pathPoint = 0;
    ch->scriptHeading = ch->heading = scriptHeading;
    character_current = ch;
    character_currentSlot = 5;
    character_frameFactor100 = 100;
    script_step(ch);
    return ch;
}

TEST(PlayerLimits, Op157FacesThePathPointAndTurnsPastThePresetsLeastTurn) {
    game_test_fresh_heap();
    u8** savedPaths = cast_spawnPaths;
    u8* savedCounts = cast_spawnPathCounts;
    u8 savedRecords = character_spawnRecordCount;
    // The heading toward each point (no turn animation: no difference).
    struct Heading {
        s16 x, z;
        u16 heading;
    } headings[] = {{100, 0, 0x0000}, {0, -100, 0x4000}, {-100, 0, 0x8000}, {0, 100, 0xC000}};
    for (const Heading& h : headings) {
        Character* ch = face({h.x, 0, h.z, 0}, (s16)h.heading, 1, 9);
        EXPECT_EQ((u16)ch->headingTarget, h.heading) << h.x << "," << h.z;
        EXPECT_EQ(ch->turnAnimSpeed, 0);
    }
    // Preset 0's least turn is 16 byte angles: more starts the turn animation.
    struct Case {
        s32 bytes;  // the script heading lies this many byte angles off the point's
        u8 a;
        bool turns;
    } cases[] = {
        {16, 1, false}, {17, 1, true}, {-16, 1, false}, {-17, 1, true}, {100, 1, true},
        {100, 0, false},                           // no preset
        {100, (u8)(TURN_PRESETS + 1), false},      // past the presets
    };
    for (const Case& c : cases) {
        Character* ch = face({0, 0, -100, 0}, (s16)(0x4000 - c.bytes * 256), c.a, 9);
        EXPECT_EQ((u16)ch->headingTarget, 0x4000);
        EXPECT_EQ(ch->turnAnimSpeed, c.turns ? 9 : 0) << c.bytes << " preset " << (int)c.a;
        EXPECT_EQ(ch->moveMode == MOVE_TURN_ANIMATION, c.turns) << c.bytes << " preset " << (int)c.a;
    }
    cast_spawnPaths = savedPaths;
    cast_spawnPathCounts = savedCounts;
    character_spawnRecordCount = savedRecords;
}

}  // namespace
