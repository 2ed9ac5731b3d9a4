// The player record's mode stack and the order of the per-frame camera
// steps. The camera steps around the update are replaced by fakes that write
// their names into a call log.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/characters/character.h"
#include "game/core/view.h"
#include "game/flow/cutscene.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/frame_state.h"
#include "game/particles/pad.h"
#include "game/player/player_camera.h"
#include "game/player/player_follow.h"
#include "game/player/player_aim.h"
#include "game/player/player_events.h"
#include "game/player/player_modes.h"
#include "game/player/player_setup.h"
#include "game/player/player_state.h"

namespace {

std::vector<std::string> calls;
s32 specialView = 0;
s32 presentStat = 1;
View fakeView;

void log(const char* name) { calls.push_back(name); }

}  // namespace

// The fakes.
void player_updateSwimMode(Player*) { log("swimMode"); }
s32 player_updateSpecialView(Player*) { log("specialView"); return specialView; }
void player_dispatchMode(Player*) { log("dispatch"); }
void player_updateStateFlags(Player*) { log("stateFlags"); }
void player_clearEvents(Player*) { log("clearEvents"); }
void player_processEvents(Player*) { log("events"); }
void player_runCameraCommand(Player*) { log("command"); }
void player_applyCameraProfile(Player*) { log("profile"); }
void player_updateSubject(Player*) { log("subject"); }
void player_updateHeadingTrigger(Player*) { log("headingTrigger"); }
void player_cycleProfile(Player*) { log("cycleProfile"); }
void player_readTurnButtons(Player*) { log("readTurn"); }
void player_turnByButtons(Player*) { log("turn"); }
void player_updateSway(Player*) { log("sway"); }
void player_turnAwayWhenClose(Player*) { log("close"); }
void player_collideEye(Player*) { log("collide"); }
void player_blendYawOverride(Player*) { log("blendYaw"); }
void player_filterInput(Player*) { log("filter"); }
void player_updateAimEntry(Player*) { log("aimEntry"); }
void player_leaveLookMode(Player*) { log("leaveLook"); }
void player_updateOcclusion(Player*) { log("occlusion"); }
void player_updateQuake(s32) { log("quake"); }
void playermove_push(s32) { log("push"); }
void level_runEnvironmentHook(Player*, s32) { log("levelRule"); }
s32 player_getStat(s32, s32) { return presentStat; }
View* view_get(s32) { return &fakeView; }
s32 zoneAnswer = 1;
s32 zone_query(s32, s32) { return zoneAnswer; }
std::vector<RumbleParams> rumbles;
RumbleRequest* pad_startRumble(const RumbleParams* params, s32, u8, u8) {
    rumbles.push_back(*params);
    return nullptr;
}
std::vector<std::vector<s32>> quakes;
void player_startCameraQuake(s32 player, s32 preset, u32 report) { quakes.push_back({player, preset, (s32)report}); }
void view_setFov(s32, float, float, float, float) { log("fov"); }

namespace {

alignas(8) u8 records[2][PLAYER_RECORD_SIZE];
FixedMatrix matrices[2][2];

struct PlayerCamera : ::testing::Test {
    Player* p = (Player*)records[0];
    void SetUp() override {
        memset(records, 0, sizeof records);
        playerRecords = records[0];
        playerMatrixA = matrices[0];
        playerMatrixB = matrices[1];
        playerCountMinusOne = 0;
        cutscene_running = 0;
        game_frameTicks = 2;
        game_frameParity = 0;
        fakeView = {};
        fakeView.projScale = 1.0f;
        specialView = 0;
        presentStat = 1;
        playerFrameCounter = 0;
        for (s32 n = 0; n < 2; n++) {
            Player* q = (Player*)records[n];
            q->playerNumber = (u8)n;
            q->modeMask[0] = CAMERA_FOLLOW;
            q->cameraFlags[0] = CAMERA_FLAGS_START;
            q->eye[2] = 300.0f;
            q->eyeSaved[2] = 300.0f;
        }
        calls.clear();
    }
};

TEST_F(PlayerCamera, TheModeStackKeepsEachSlotUntilItIsPopped) {
    // A full stack: every slot takes a push and gives its mode back in turn.
    for (s32 slot = 0; slot < PLAYER_MODE_STACK; slot++) {
        p->cameraFlags[0] = 100 + (u32)slot;
        p->profile[0] = (s16)(slot % 4);
        ASSERT_EQ(player_pushState(p, 1u << (slot % 24), (u32)slot, 7, slot), 1) << slot;
        EXPECT_EQ(p->modeNumber[0], slot % 24) << slot;
        EXPECT_EQ(p->modeParam[0], (u32)slot);
        EXPECT_EQ(p->modeOption[0], 7u);
    }
    // A slot in use is never overwritten, and the mode stays as it is.
    u32 mask = p->modeMask[0];
    EXPECT_EQ(player_pushState(p, 0x400, 1, 1, 3), 0);
    EXPECT_EQ(p->modeMask[0], mask);
    for (s32 slot = PLAYER_MODE_STACK - 1; slot >= 0; slot--) {
        calls.clear();
        ASSERT_EQ(player_popState(p, slot), 1) << slot;
        EXPECT_EQ(calls, std::vector<std::string>{"profile"});
        EXPECT_EQ(p->cameraFlags[0], 100u + (u32)slot) << "the flags saved with the slot";
        EXPECT_EQ(p->profile[0], (s16)(slot % 4));
        EXPECT_EQ(p->slotInUse[slot], 0);
    }
    EXPECT_EQ(p->modeMask[0], (u32)CAMERA_FOLLOW);
    EXPECT_EQ(p->modeNumber[0], 0);
    // Popping a free slot does nothing.
    calls.clear();
    EXPECT_EQ(player_popState(p, 4), 0);
    EXPECT_TRUE(calls.empty());
    // The mode number is the lowest set bit.
    player_pushState(p, 0x400, 0, 0, 2);
    EXPECT_EQ(p->modeNumber[0], 10);
    player_pushState(p, 0x4001, 0, 0, 7);
    EXPECT_EQ(p->modeNumber[0], 0);
    EXPECT_DEATH(player_pushState(p, 1, 0, 0, PLAYER_MODE_STACK), "stack slot 21");
}

TEST_F(PlayerCamera, TheFrameRunsItsStepsInOrderAndSettlesOnAFirstFrame) {
    const std::vector<std::string> head = {"fov", "push", "events", "filter", "specialView"};
    const std::vector<std::string> middle = {"levelRule", "subject", "headingTrigger", "aimEntry", "command",
                                             "cycleProfile", "swimMode", "dispatch"};
    // cameraFlags 14 holds 0x2: the C buttons turn the camera.
    const std::vector<std::string> turn = {"readTurn", "turn", "sway", "quake"};
    const std::vector<std::string> eye = {"close", "occlusion", "collide"};
    const std::vector<std::string> tail = {"blendYaw"};
    auto join = [](std::initializer_list<std::vector<std::string>> parts) {
        std::vector<std::string> all;
        for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    // A first frame: the mode handler runs three times and the eye steps twice.
    p->firstFrames = 1;
    player_updateAll();
    EXPECT_EQ(calls, join({head, middle, {"dispatch", "dispatch"}, turn, eye, eye, tail}));
    EXPECT_EQ(p->firstFrames, 0);
    EXPECT_FLOAT_EQ(p->frameTime, 2.0f / 60.0f);
    EXPECT_EQ(playerFrameCounter, 1u);
    // A usual frame; the camera command runs before the level rule with its flag.
    calls.clear();
    p->cameraFlags[0] |= CAMERA_FLAG_COMMAND_LATE;
    player_updateAll();
    std::vector<std::string> early = middle;
    early.erase(early.begin() + 4);
    early.insert(early.begin(), "command");
    EXPECT_EQ(calls, join({head, early, turn, eye, tail}));
    // A special view owns the frame: nothing after it runs.
    calls.clear();
    specialView = 1;
    player_updateAll();
    EXPECT_EQ(calls, head);
}

TEST_F(PlayerCamera, AbsentPlayersAndCutscenesTakeTheirOwnWay) {
    // Player 1 is not present: its record is left as it was.
    playerCountMinusOne = 1;
    presentStat = 0;
    Player* second = (Player*)records[1];
    second->frameTime = 5.0f;
    player_updateAll();
    EXPECT_FLOAT_EQ(second->frameTime, 5.0f);
    EXPECT_FLOAT_EQ(p->frameTime, 2.0f / 60.0f);
    // In a cutscene the cutscene camera takes slot 5 and, in place of the
    // normal update, the view matrix is built from the eye and target as
    // they stand; afterwards the slot is given back before the normal update.
    playerCountMinusOne = 0;
    cutscene_running = 1;
    calls.clear();
    const float eye[3] = {100.0f, 50.0f, 300.0f}, target[3] = {100.0f, 50.0f, 0.0f};
    memcpy(p->eye, eye, sizeof eye);
    memcpy(p->target, target, sizeof target);
    memset(matrices, 0, sizeof matrices);
    player_updateAll();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "profile"), 0);  // no normal update
    EXPECT_EQ(memcmp(p->eyeSaved, eye, sizeof eye), 0);
    EXPECT_EQ(memcmp(p->targetSaved, target, sizeof target), 0);
    // Looking down -z from z = 300: the matrix moves the eye to the origin.
    FloatMatrix view;
    mtx_fixedToFloat(&view, &matrices[0][0]);
    EXPECT_NEAR(view.m[3][2], -300.0f, 0.01f);
    EXPECT_NEAR(view.m[2][2], 1.0f, 0.001f);
    EXPECT_EQ(p->modeMask[0], (u32)CAMERA_CUTSCENE);
    EXPECT_EQ(p->slotInUse[PLAYER_SLOT_CUTSCENE], 1);
    cutscene_running = 0;
    calls.clear();
    player_updateAll();
    EXPECT_EQ(p->modeMask[0], (u32)CAMERA_FOLLOW);
    EXPECT_EQ(p->slotInUse[PLAYER_SLOT_CUTSCENE], 0);
    EXPECT_EQ(calls.front(), "profile");
    // A cutscene that drives its own camera leaves the player's camera to its
    // normal update.
    // The cutscene says so with its player switch (event 5/19) on slot 0.
    cutscene_running = 1;
    CutsceneEventKey key = {CUTSCENE_EVENT_ACTION, 0, 19, 1, 0, 0};
    const CutsceneEvent event = {&key, 0, 0, 0, 0, nullptr, nullptr, nullptr, 0};
    EXPECT_EQ(cutscene_runEventA(&event), 1);
    EXPECT_EQ(cutscene_ownCamera(), 1);
    calls.clear();
    player_updateAll();
    EXPECT_EQ(p->modeMask[0], (u32)CAMERA_FOLLOW);
    EXPECT_NE(std::count(calls.begin(), calls.end(), "dispatch"), 0);
    // Switched off again, the sequence camera takes the frame.
    key.a2 = 0;
    cutscene_runEventA(&event);
    EXPECT_EQ(cutscene_ownCamera(), 0);
    player_updateAll();
    EXPECT_EQ(p->modeMask[0], (u32)CAMERA_CUTSCENE);
    // The slot's reset clears it with the other switches.
    key.a2 = 1;
    cutscene_runEventA(&event);
    cutscene_reset(0);
    EXPECT_EQ(cutscene_ownCamera(), 0);
    cutscene_running = 0;
    player_updateAll();
}

// The queries other modules make, and a hit in a zone: the screen flash of
// the player inside it and a rumble on every pad.
TEST_F(PlayerCamera, QueriesAndAHitInAZone) {
    p->yaw = -90.0f;
    EXPECT_EQ(player_getPosition(0), p->eye);
    EXPECT_FLOAT_EQ(player_getHeadingDegrees(0), 270.0f);
    const float near[3] = {0.0f, 0.0f, 200.0f}, far[3] = {0.0f, 0.0f, 199.0f};
    EXPECT_EQ(player_isWithinDistance(0, near, 100.0f), 1);
    EXPECT_EQ(player_isWithinDistance(0, far, 100.0f), 0);

    Character* ch = &characters[0];
    memset(ch, 0, sizeof *ch);
    p->character = ch;
    quakes.clear();
    rumbles.clear();
    zoneAnswer = 0;
    EXPECT_EQ(player_hitInZone(3, 0x4001), 0) << "nobody alive";
    ch->health = 1;
    zoneAnswer = 1;
    EXPECT_EQ(player_hitInZone(3, 0x4001), 0) << "nobody in the zone";
    zoneAnswer = 0;
    EXPECT_EQ(player_hitInZone(3, 0x4001), 1);
    ASSERT_EQ(quakes.size(), 1u);
    EXPECT_EQ(quakes[0], (std::vector<s32>{0, 3, 1}));
    ASSERT_EQ(rumbles.size(), 1u);
    EXPECT_EQ(rumbles[0].playerMask, 0xFF);
    EXPECT_GE(rumbles[0].timer, 20);
    EXPECT_LE(rumbles[0].timer, 35);
    EXPECT_GE(rumbles[0].level, 4);
    EXPECT_LE(rumbles[0].level, 7);
}

}  // namespace
