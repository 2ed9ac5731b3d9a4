// The level lifecycle: the frame-time step by time divisor, level change
// requests by type, and the frame step's draining of the frames in flight
// once a change has been asked for.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/core/main_loop.h"
#include "game/core/sched.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/flow/message_handlers.h"
#include "game/flow/msg_state.h"
#include "port_ram.h"
#include "support/os_harness.h"

namespace {

void reset_frame_time() {
    game_timeDivisor = 0;
    game_tickRemainder = 0;
    game_tickParity = 1;
    game_halfTicks = 0;
    game_totalTicks = 0;
    game_totalTicksMod30 = 0;
    game_frameTimeRingIndex = 0;
    game_frameTimeRingCount = 0;
    memset(game_frameTimeRing, 0, sizeof game_frameTimeRing);
}

struct TickStep {
    u32 ticks;             // the scheduler's count for the frame
    u32 frameTicks;        // after the step
    u32 remainder;
    u8 parity;
    u8 halfTicks;
    float frameTime;
    float inverse;
};

struct TickCase {
    const char* name;
    u8 divisor;
    std::vector<TickStep> steps;
};

}  // namespace

TEST(LifecycleFrameTime, TicksParityAndTimeByDivisor) {
    port_map_game_ram();
    const TickCase cases[] = {
        {"normal", 0, {{2, 2, 0, 3, 1, 1.0f, 1.0f}, {3, 3, 0, 4, 2, 1.5f, 1.0f / 1.5f}, {1, 1, 0, 1, 0, 0.5f, 2.0f}}},
        // Slow motion by 2 with 2, 3, 2 ticks from a remainder of 0.
        {"slow by 2", 2, {{2, 1, 0, 2, 1, 0.5f, 2.0f}, {3, 1, 1, 1, 0, 0.75f, 1.0f / 0.75f}, {2, 1, 1, 2, 1, 0.5f, 2.0f}}},
        // Slow motion by 4: a frame below the divisor carries its ticks on.
        {"slow by 4", 4, {{2, 0, 2, 1, 0, 0.25f, 4.0f}, {3, 1, 1, 2, 1, 0.375f, 1.0f / 0.375f}}},
        {"frozen", 1, {{2, 0, 0, 0, 0, 0.0f, 0.0f}, {5, 0, 0, 0, 0, 0.0f, 0.0f}}},
    };
    for (const TickCase& c : cases) {
        SCOPED_TRACE(c.name);
        reset_frame_time();
        game_timeDivisor = c.divisor;
        // Level switch 0 runs with kind 0: one count every 2 of the frame's ticks.
        MessageBlock block;
        memset(&block, 0, sizeof block);
        levelSwitch_resetAll();
        msg_wordCount = 2;  // the target and the kind
        ASSERT_EQ(msgSwitches_start(0, &block), 1);
        msgSwitches_command(0, 0, &block);
        s32 total = 0;
        for (size_t i = 0; i < c.steps.size(); i++) {
            const TickStep& s = c.steps[i];
            SCOPED_TRACE("frame " + std::to_string(i));
            game_frameTicks = s.ticks;
            game_updateFrameTime();
            total += (s32)s.frameTicks;
            EXPECT_EQ(game_rawFrameTicks, s.ticks);
            EXPECT_EQ(game_frameTicks, s.frameTicks);
            EXPECT_EQ(game_tickRemainder, s.remainder);
            EXPECT_EQ(game_tickParity, s.parity);
            EXPECT_EQ(game_halfTicks, s.halfTicks);
            EXPECT_FLOAT_EQ(game_frameTime, s.frameTime);
            EXPECT_FLOAT_EQ(game_frameTimeInverse, s.inverse);
            EXPECT_EQ(game_totalTicks, total);
            EXPECT_EQ(msgSwitches_ask(0, 3, &block), total / 2);
            // Fewer than ten frames seen: the smoothed time is this frame's.
            EXPECT_FLOAT_EQ(game_frameTimeSmooth, s.frameTime);
            EXPECT_FLOAT_EQ(game_frameTimeSmoothInverse, s.inverse);
        }
    }
}

TEST(LifecycleFrameTime, SmoothsOverTheLastTenFramesAndKeepsTheTotalModulo30) {
    port_map_game_ram();
    reset_frame_time();
    for (int i = 0; i < 10; i++) {
        game_frameTicks = 2;
        game_updateFrameTime();
        EXPECT_FLOAT_EQ(game_frameTimeSmooth, 1.0f);
    }
    EXPECT_EQ(game_frameTimeRingCount, 10);
    EXPECT_EQ(game_frameTimeRingIndex, 0);
    // The eleventh frame averages the ring: nine times 1.0 and one 2.0.
    game_frameTicks = 4;
    game_updateFrameTime();
    EXPECT_FLOAT_EQ(game_frameTime, 2.0f);
    EXPECT_NEAR(game_frameTimeSmooth, 1.1f, 1e-6);
    EXPECT_NEAR(game_frameTimeSmoothInverse, 1.0f / 1.1f, 1e-6);
    EXPECT_EQ(game_totalTicks, 24);
    EXPECT_EQ(game_totalTicksMod30, 24);
    game_frameTicks = 8;
    game_updateFrameTime();
    EXPECT_EQ(game_totalTicksMod30, 2);

    // Time frozen: the smoothed time falls towards 0 and the total stays.
    game_timeDivisor = 1;
    float last = game_frameTimeSmooth;
    for (int i = 0; i < 10; i++) {
        game_frameTicks = 2;
        game_updateFrameTime();
        EXPECT_EQ(game_frameTicks, 0u);
        EXPECT_LT(game_frameTimeSmooth, last);
        last = game_frameTimeSmooth;
    }
    EXPECT_FLOAT_EQ(game_frameTimeSmooth, 0.0f);
    EXPECT_FLOAT_EQ(game_frameTimeSmoothInverse, 0.0f);
    EXPECT_EQ(game_totalTicks, 32);
}

TEST(LifecycleChange, EachRequestTypeSetsTheStateAndMaps) {
    port_map_game_ram();
    struct Case {
        s32 type;
        u8 multiplayer;
        u8 state;        // after; 9 stands for the state before (unchanged)
        u32 nextMap;
        u8 entrance;
        u16 mode, mask;
    };
    const Case cases[] = {
        {0, 0, 9, 77, 7, 70, 71},  {1, 0, 3, 12, 7, 70, 71}, {2, 0, 3, 12, 4, 70, 71}, {3, 0, 4, 77, 7, 70, 71},
        {3, 1, 9, 77, 7, 70, 71},  {4, 0, 2, 12, 4, 5, 6},   {5, 0, 1, 5, 7, 70, 71},  {6, 1, 2, 12, 4, 5, 6},
        {7, 0, 9, 77, 7, 70, 71},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type) + " multiplayer " + std::to_string(c.multiplayer));
        game_levelState = 8;
        game_nextMap = 77;
        game_entrance = 7;
        game_playerMode = 70;
        game_presenceMask = 71;
        game_multiplayer = c.multiplayer;
        game_carriedValue = 0x1234;
        game_requestLevelChange(c.type, 12, 4, 5, 6);
        EXPECT_EQ(game_levelState, c.state == 9 ? 8 : c.state);
        EXPECT_EQ(game_nextMap, c.nextMap);
        EXPECT_EQ(game_entrance, c.entrance);
        EXPECT_EQ(game_playerMode, c.mode);
        EXPECT_EQ(game_presenceMask, c.mask);
        EXPECT_EQ(game_carriedValue, 0);
    }
}

namespace {

u32 g_queueMessages[MAINLOOP_FRAME_QUEUE_SIZE];
SchedMessage g_build;
std::vector<s32> g_results;

}  // namespace

TEST(LifecycleStep, AChangeMidFrameWaitsForTheFramesInFlight) {
    port_map_game_ram();
    static DisplayListCommand lists[2][16];
    game_frameDisplayLists[0] = lists[0];
    game_frameDisplayLists[1] = lists[1];
    game_levelState = GAME_LEVEL_LOAD;
    game_framesInFlight = 2;
    game_frameCounter = 0;
    // The lists here are not the heap's: they are forgotten before the last
    // done message, so that the level's end frees nothing the heap never gave.
    os_harness_run([] {
        port_os_queue_create(&game_frameQueue, g_queueMessages, MAINLOOP_FRAME_QUEUE_SIZE);
        g_build.type = SCHED_MESSAGE_RETRACE;
        game_gfxDoneMessages[0].head.type = SCHED_MESSAGE_GFX_DONE;
        game_gfxDoneMessages[1].head.type = SCHED_MESSAGE_GFX_DONE;
        const u32 first[] = {(u32)(uintptr_t)&g_build, (u32)(uintptr_t)&game_gfxDoneMessages[0],
                             (u32)(uintptr_t)&g_build};
        for (u32 m : first) port_os_queue_send(&game_frameQueue, m, 0);
        g_results.clear();
        for (size_t i = 0; i < 3; i++) g_results.push_back(game_stepFrame());
        game_frameDisplayLists[0] = nullptr;
        game_frameDisplayLists[1] = nullptr;
        port_os_queue_send(&game_frameQueue, (u32)(uintptr_t)&game_gfxDoneMessages[1], 0);
        g_results.push_back(game_stepFrame());
    });
    EXPECT_EQ(g_results, (std::vector<s32>{1, 1, 1, 0}));
    EXPECT_EQ(game_framesInFlight, 0);
    EXPECT_EQ(game_frameCounter, 0);  // nothing was built
    EXPECT_EQ(game_frameDisplayLists[0], nullptr);
    EXPECT_EQ(game_frameDisplayLists[1], nullptr);

    // While the level runs, a done message only counts the frame.
    game_levelState = GAME_LEVEL_RUNNING;
    game_framesInFlight = 1;
    game_frameDisplayLists[0] = lists[0];
    game_frameDisplayLists[1] = lists[1];
    os_harness_run([] {
        port_os_queue_create(&game_frameQueue, g_queueMessages, MAINLOOP_FRAME_QUEUE_SIZE);
        port_os_queue_send(&game_frameQueue, (u32)(uintptr_t)&game_gfxDoneMessages[0], 0);
        g_results.clear();
        g_results.push_back(game_stepFrame());
    });
    EXPECT_EQ(g_results, (std::vector<s32>{1}));
    EXPECT_EQ(game_framesInFlight, 0);
    EXPECT_EQ(game_frameDisplayLists[0], lists[0]);
}

// ---- The order of the frame's updates ----

#include "game/core/heap.h"
#include "game/core/view.h"
#include "game/flow/cutscene.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/mode.h"
#include "game/levels/glare.h"
#include "game/levels/level_descriptor_load.h"
#include "game/levels/level_env.h"
#include "game/levels/level_link_state.h"
#include "game/levels/level_resets.h"
#include "game/levels/level_setup.h"
#include "game/levels/placement.h"
#include "game/levels/placement_spawn.h"
#include "game/levels/player_stats.h"
#include "game/levels/waypoint.h"
#include "game/characters/character_status.h"
#include "game/levels/level_state.h"
#include "game/player/player_state.h"
#include "support/child.h"
#include "game/particles/pad.h"

namespace {

View g_views[2];
FixedMatrix g_playerMatrices[2][4];

// One graphics-done message through the frame step while the level runs.
void frame_done() {
    port_os_queue_create(&game_frameQueue, g_queueMessages, MAINLOOP_FRAME_QUEUE_SIZE);
    game_gfxDoneMessages[0].head.type = SCHED_MESSAGE_GFX_DONE;
    port_os_queue_send(&game_frameQueue, (u32)(uintptr_t)&game_gfxDoneMessages[0], 0);
    game_levelState = GAME_LEVEL_RUNNING;
    game_framesInFlight = 1;
    EXPECT_EQ(game_stepFrame(), 1);
}

// A depth-tested glare whose point is off the screen: the post-frame step
// samples it as 0x7FFF.
FxSprite* g_glare;

void update_order_body() {
    heap_setBounds();
    heap_init();
    static u8 glareBlock[FXSPRITE_SIZE + sizeof(GlareData)];
    g_glare = (FxSprite*)glareBlock;
    g_glare->t.flags = GLARE_FLAG_SAMPLED | GLARE_FLAG_DEPTH_TESTED;
    GlareData* glare = glare_data(g_glare);
    glare->projX[0] = -1;
    ObjectHeader* savedHead = object_lists.heads[0][FXSPRITE_KIND];
    object_lists.heads[0][FXSPRITE_KIND] = &g_glare->head;
    // A finished frame with the class 3 list empty runs no post-frame step.
    objClass3_list = 0;
    frame_done();
    EXPECT_EQ(glare->depthSample[0], 0);
    view_views = g_views;
    view_recordCount = 1;
    playerCountMinusOne = 0;
    playerMatrixA = g_playerMatrices[0];
    playerMatrixB = g_playerMatrices[1];
    game_paused = 0;
    game_multiplayer = 0;
    game_timeDivisor = 0;
    game_frameTicks = 2;
    mode_objectFlag = 1;
    levelEnv_lightFogFrameByte = 0xA5;
    // The pads' reads: this frame's and the level runner's last one.
    static u32 sched_messages[8];
    port_os_queue_create(&sched_eventQueue, sched_messages, 8);
    pad_init();
    port_os_queue_send(&pad_queue, 0, 0);
    port_os_queue_send(&pad_queue, 0, 0);
    // The frame's commands start after the head that the frame headers wrote
    // (segment 0, the set-up list, the depth image, the viewport).
    static DisplayListCommand lists[2][64];
    for (s32 p = 0; p < 2; p++) {
        game_frameDisplayLists[p] = lists[p];
        game_frameListBody[p] = lists[p] + 5;
    }
    game_updateSystems();
    EXPECT_EQ(game_displayListCursor, game_frameListBody[game_frameParity]);
    game_updateWorld();
    EXPECT_EQ(levelEnv_lightFogFrameByte, 0);
    // With the list not empty the class's post-frame step runs.
    objClass3_list = 0x80300000;
    frame_done();
    objClass3_list = 0;
    EXPECT_EQ(glare->depthSample[0], GLARE_SAMPLE_OFF_SCREEN);
    object_lists.heads[0][FXSPRITE_KIND] = savedHead;

    // A level's run starts with the game-mode object flag clear: here a run
    // that only drains its last frame.
    game_frameDisplayLists[0] = nullptr;
    game_frameDisplayLists[1] = nullptr;
    port_os_queue_send(&game_frameQueue, (u32)(uintptr_t)&game_gfxDoneMessages[0], 0);
    game_levelState = GAME_LEVEL_LOAD;
    game_framesInFlight = 1;
    game_runLevel();
    EXPECT_EQ(mode_objectFlag, 0);
    EXPECT_EQ(game_framesInFlight, 0);
}

}  // namespace

TEST(LifecycleOrder, TheFrameUpdatesRunInTheirFixedOrder) {
    if (in_scenario("run")) {
        port_map_game_ram();
        os_harness_run(update_order_body);
        return;
    }
    ChildResult r = run_scenario("LifecycleOrder.TheFrameUpdatesRunInTheirFixedOrder", "run");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // The first call of each routine that is left out for want of its
    // data: a finished frame, the systems update (with the frame-time step),
    // the world update with the logic update inside.
    const char* calls[] = {
        "left out, its game data is not known: character_afterPlayers",
        "left out, its game data is not known: heap_agePageRecords"};
    size_t at = 0;
    for (const char* name : calls) {
        size_t p = r.err.find("[port] " + std::string(name) + "\n", at);
        ASSERT_NE(p, std::string::npos) << name << " missing or out of order\n" << r.err;
        at = p;
    }
}

// ---- The world update's heap ageing ----

namespace {

u32 g_agedBlocks[4];
u32 g_agedTags[4];

void ageing_body() {
    update_order_body();  // a first frame, after which the heap is settled
    const s32 tags[4] = {HEAP_TAG_NEXT_FRAME, 3, 4, HEAP_TAG_LEVEL};
    for (int i = 0; i < 4; i++)
        g_agedBlocks[i] = (u32)(uintptr_t)heap_alloc(64, tags[i], 0, 0, 0) - HEAP_HEADER_SIZE;
    game_updateWorld();
    // A freed block may have merged with a free neighbour: look it up.
    for (int i = 0; i < 4; i++) {
        g_agedTags[i] = HEAP_TAG_FREE;
        for (u32 b = heap_firstBlock; b != 0; b = heap_blockNext(b))
            if (b == g_agedBlocks[i]) g_agedTags[i] = heap_blockTag(b);
    }
}

}  // namespace

// Each world update ages the timed heap blocks: a block tagged for the next
// frame is freed, tags 3 and 4 count down by one, others stay.
TEST(LifecycleOrder, TheWorldUpdateAgesTheTimedHeapBlocks) {
    if (in_scenario("ageing")) {
        port_map_game_ram();
        os_harness_run(ageing_body);
        EXPECT_EQ(g_agedTags[0], (u32)HEAP_TAG_FREE);
        EXPECT_EQ(g_agedTags[1], 2u);
        EXPECT_EQ(g_agedTags[2], 3u);
        EXPECT_EQ(g_agedTags[3], (u32)HEAP_TAG_LEVEL);
        return;
    }
    ChildResult r = run_scenario("LifecycleOrder.TheWorldUpdateAgesTheTimedHeapBlocks", "ageing");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
}

// ---- The world update's race objects ----

#include "game/characters/character.h"
#include "game/flow/mode_object.h"

namespace {

ModeObject g_race;
float g_racePathStart[2];  // the flyover's saved position after a frame without and with the flag

void race_body() {
    update_order_body();
    // One racer, its character at x 1000, whose start flyover has not begun.
    memset(&g_race, 0, sizeof g_race);
    g_race.owner = 0;
    g_race.state = MODE_OBJECT_RACING;
    characters[0].classId = 1;
    characters[0].posX = 1000.0f;
    modeObjects = &g_race;
    modeObject_players = 1;
    modeObject_cameraFlag = 0;
    for (u8 flag = 0; flag < 2; flag++) {
        mode_objectFlag = flag;
        game_updateWorld();
        g_racePathStart[flag] = g_race.savedPosition[0];
    }
    modeObjects = nullptr;
}

}  // namespace

// While the game-mode object flag is set each world update runs the race
// objects: the start flyover begins from where the racer stands.
TEST(LifecycleOrder, TheWorldUpdateRunsTheRaceObjectsWhileTheirFlagIsSet) {
    if (in_scenario("race")) {
        port_map_game_ram();
        os_harness_run(race_body);
        EXPECT_FLOAT_EQ(g_racePathStart[0], 0.0f);
        EXPECT_FLOAT_EQ(g_racePathStart[1], 1000.0f);
        return;
    }
    ChildResult r = run_scenario("LifecycleOrder.TheWorldUpdateRunsTheRaceObjectsWhileTheirFlagIsSet", "race");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
}
