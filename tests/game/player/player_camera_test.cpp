// The player camera's modes, follow springs, eye against a wall, distance
// profiles, input filter and clamp tables.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "game/characters/character.h"
#include "game/characters/character_bounds.h"
#include "game/collision/collision_fixture.h"
#include "game/core/math_trig.h"
#include "game/collision/collision_sweep.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/player/player_aim.h"
#include "game/player/player_camera.h"
#include "game/player/player_follow.h"
#include "game/player/player_modes.h"

namespace {

const float FRAME = 2.0f / 60.0f;  // two retraces

// A player 0 bound to character 0 with a behaviour record, at the origin.
struct Camera {
    Player p;
    CharacterBrain brain;
    u16 input[2];
    Character* ch;

    Camera() {
        memset(&p, 0, sizeof p);
        memset(&brain, 0, sizeof brain);
        memset(playerLooks, 0, sizeof playerLooks);
        memset(input, 0, sizeof input);
        ch = &characters[0];
        memset(ch, 0, sizeof *ch);
        ch->classId = 2;
        ch->height = 100;
        ch->brain = &brain;
        ch->player = (u8*)&p;
        ch->ceilingY = 20000.0f;
        p.character = ch;
        p.behaviour = &brain;
        p.input = input;
        p.frameTime = FRAME;
        p.modeMask[0] = CAMERA_FOLLOW;
        p.cameraFlags[0] = 14;
        p.profile[0] = 3;
        p.allowedProfiles[0] = 13;
        p.yawOverride = CAMERA_NO_OVERRIDE;
        p.pitchOverride = CAMERA_NO_OVERRIDE;
        brain.cameraYawOverride = CAMERA_NO_OVERRIDE;
        game_frameTicks = 2;
        game_frameTime = 1.0f;
        game_currentMap = 0;
        game_multiplayer = 0;
        cutscene_running = 0;
        player_inputLock = 0;
    }
};

// ---- The mode table ----

TEST(CameraModes, TheMaskPicksTheHandlerOnlyWhenExactlyOneBitIsSet) {
    struct Case {
        const char* what;
        u32 mask;
        void (*handler)(Player*);
    } cases[] = {
        {"follow", CAMERA_FOLLOW, player_followFree},
        {"follow B shares the free follow", CAMERA_FOLLOW_B, player_followFree},
        {"watch", CAMERA_WATCH, player_followWatch},
        {"fixed point", CAMERA_FIXED_POINT, player_followFromPoint},
        {"swim", CAMERA_SWIM, player_followSwim},
        {"aim", CAMERA_AIM, player_updateAimCamera},
        {"point", CAMERA_POINT, player_followPoint},
        {"orbit", CAMERA_ORBIT, player_orbit},
        {"cutscene: the sequence camera moves it", CAMERA_CUTSCENE, nullptr},
        {"held: a special view", CAMERA_HELD, nullptr},
        {"external: nothing moves", CAMERA_EXTERNAL, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CameraModeRow* row = player_modeRow(c.mask);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->handler, c.handler);
        EXPECT_EQ(1u << row->number, c.mask);  // the number is the bit's
    }
    // Behind runs the behind follow with a yaw offset of 0: a row of its own.
    ASSERT_NE(player_modeRow(CAMERA_BEHIND), nullptr);
    EXPECT_NE(player_modeRow(CAMERA_BEHIND)->handler, nullptr);
    EXPECT_EQ(player_modeRow(CAMERA_BEHIND)->number, 3);
    for (u32 mask : {0u, CAMERA_FOLLOW | CAMERA_WATCH, CAMERA_AIM | CAMERA_SWIM, 0x4u, 0x80000000u})
        EXPECT_EQ(player_modeRow(mask), nullptr) << std::hex << mask;

    // A mask with two bits set runs nothing: the eye stays where it was.
    Camera cam;
    cam.p.modeMask[0] = CAMERA_FOLLOW | CAMERA_BEHIND;
    cam.p.eye[0] = 123.0f;
    player_dispatchMode(&cam.p);
    EXPECT_EQ(cam.p.eye[0], 123.0f);
}

// ---- Profiles ----

TEST(CameraProfiles, CuCyclesTheAllowedProfilesAndProfileZeroReadsTheZeroRow) {
    Camera cam;
    Player& p = cam.p;
    std::vector<s32> seen;
    for (s32 press = 0; press < 2; press++) {
        p.newButtons = PAD_BUTTON_C_UP;
        player_cycleProfile(&p);
        seen.push_back(p.profile[0]);
        EXPECT_EQ(p.distance, cameraProfiles[p.profile[0]].distance);
        EXPECT_EQ(p.profileWait, 20);
        // The wait runs out over 10 frames of 2 ticks; presses meanwhile are ignored.
        for (s32 f = 0; f < 10; f++) {
            player_cycleProfile(&p);
            EXPECT_EQ(p.profile[0], seen.back());
        }
    }
    EXPECT_EQ(seen, (std::vector<s32>{2, 3}));  // 3, 2, 3: profile 1 is not allowed by 13

    p.profile[0] = 1;  // the close profile never cycles
    p.newButtons = PAD_BUTTON_C_UP;
    player_cycleProfile(&p);
    EXPECT_EQ(p.profile[0], 1);

    p.profile[0] = 3;  // a mask allowing none of 1..3 leaves the profile as it is
    p.allowedProfiles[0] = 1;
    player_cycleProfile(&p);
    EXPECT_EQ(p.profile[0], 3);

    p.profile[0] = 0;
    player_applyCameraProfile(&p);
    EXPECT_EQ(p.profile[0], 4);
    EXPECT_EQ(p.distance, 0.0f);
    EXPECT_EQ(p.height, 0.0f);
}

// ---- Springs at a fixed frame time ----

// The spring as the camera steps it, in double precision: speed += ((goal -
// value) k - speed) c dt; value += speed dt; crossing the goal lands on it.
struct RefSpring {
    double value, speed;
    void step(double goal, double k, double c, double dt) {
        double before = goal - value;
        speed += (before * k - speed) * c * dt;
        double next = value + speed * dt;
        if ((before < 0) ? next > goal : next <= goal) value = next;
        else value = goal, speed = 0;
    }
};

// A floor at y 0 and, with `wall`, a wall x = 200 with a face to each side.
std::vector<SoupTri> world(bool wall) {
    std::vector<SoupTri> soup;
    soup.push_back({{{-2000, 0, -2000}, {-2000, 0, 2000}, {2000, 0, 2000}}});
    soup.push_back({{{-2000, 0, -2000}, {2000, 0, 2000}, {2000, 0, -2000}}});
    if (wall) {
        soup.push_back({{{200, -500, -2000}, {200, 2000, 2000}, {200, -500, 2000}}});
        soup.push_back({{{200, -500, -2000}, {200, 2000, -2000}, {200, 2000, 2000}}});
        soup.push_back({{{200, -500, -2000}, {200, -500, 2000}, {200, 2000, 2000}}});
        soup.push_back({{{200, -500, -2000}, {200, 2000, 2000}, {200, 2000, -2000}}});
    }
    return soup;
}

TEST(FollowCamera, TheTargetHeightAndTheBehindYawSpringAtTheFrameTime) {
    collision_fresh_ram();
    collision_build_soup(world(false));
    Camera cam;
    Player& p = cam.p;
    Character* ch = cam.ch;
    ch->floorY = 0.0f;
    ch->headingDeg = 90.0f;
    p.currentDistance = 400.0f;
    p.distance = 267.0f;
    p.target[1] = 0.0f;
    p.yaw = 0.0f;
    p.subjectPrevious[0] = 1.0f;  // the character moved
    // Target height: floor + 0.75 x size, spring (4, 8).
    RefSpring height = {0.0, 0.0};
    for (s32 f = 0; f < 30; f++) {
        player_updateSubject(&p);
        height.step(75.0, 4.0, 8.0, FRAME);
        ASSERT_NEAR(p.target[1], height.value, 1e-3) << "frame " << f;
    }
    EXPECT_GT(p.target[1], 60.0f);

    // Behind yaw: heading - 180 with (0.75, 2.2).
    RefSpring yaw = {0.0, 0.0};
    const double goal = 90.0 - 180.0 + 360.0;  // 270, the short way from 0 is -90
    for (s32 f = 0; f < 20; f++) {
        player_followBehind(&p, 0.0f);
        yaw.step(goal - 360.0, 0.75, 2.2, FRAME);
        double want = yaw.value < 0 ? yaw.value + 360.0 : yaw.value;
        ASSERT_NEAR(p.yaw, want, 1e-2) << "frame " << f;
    }
    // The eye sits behind the yaw at the profile distance.
    float dx, dz;
    player_yawDirection(p.yaw, &dx, &dz);
    EXPECT_NEAR(p.eye[0], p.target[0] + dx * p.distance, 1e-3);
    EXPECT_NEAR(p.eye[2], p.target[2] + dz * p.distance, 1e-3);

    // A first frame jumps every spring to its goal.
    p.firstFrames = 1;
    player_followBehind(&p, 0.0f);
    EXPECT_FLOAT_EQ(p.yaw, 270.0f);
    EXPECT_EQ(p.yawSpeed, 0.0f);
}

// The yaw names where the eye stands: heading - 180 puts it behind the
// Character's walk (its heading in degrees points along (sin h, cos h)).
TEST(FollowCamera, TheYawOfTheEyeAndTheBehindDirectionAgree) {
    const float eye[3] = {0.0f, 0.0f, 10.0f}, target[3] = {0.0f, 0.0f, 0.0f};
    EXPECT_NEAR(player_yawOfEye(eye, target), 0.0f, 1e-4);
    const float east[3] = {10.0f, 0.0f, 0.0f};
    EXPECT_NEAR(player_yawOfEye(east, target), 90.0f, 1e-4);
    for (float heading : {0.0f, 37.0f, 142.9f, 250.0f}) {
        float dx, dz;
        player_yawDirection(heading - 180.0f, &dx, &dz);
        const float h = heading * 3.14159265f / 180.0f;
        EXPECT_NEAR(dx, -std::sin(h), 1e-5) << heading;
        EXPECT_NEAR(dz, -std::cos(h), 1e-5) << heading;
    }
}

// The C-button turn: the speed moves 0.5 a frame-factor unit toward 10
// while CR is held and never past it; released it loses 20 % a frame and
// keeps turning the eye about the subject. An eye closer than 42 turns the
// yaw away by an override that the blend switches off again.
TEST(FollowCamera, TheButtonTurnAndTheCloseEyeOverride) {
    Camera cam;
    Player& p = cam.p;
    p.eye[2] = 300.0f;
    cam.input[0] = PAD_BUTTON_C_RIGHT;
    float before = player_yawOfEye(p.eye, p.subjectPosition);
    for (s32 f = 0; f < 40; f++) {
        player_turnByButtons(&p);
        ASSERT_LE(p.turnSpeed, 10.0f);
        ASSERT_NEAR(p.turnSpeed, std::min(10.0f, 0.5f * (f + 1)), 1e-5) << f;
    }
    EXPECT_NEAR(std::hypot(p.eye[0], p.eye[2]), 300.0f, 0.05f);  // turned, not moved away
    float turned = player_yawOfEye(p.eye, p.subjectPosition);
    EXPECT_GT(math_angleDiffDegrees(before, turned), 50.0f);
    cam.input[0] = 0;
    player_turnByButtons(&p);
    EXPECT_NEAR(p.turnSpeed, 8.0f, 1e-5);
    cam.input[0] = PAD_BUTTON_C_LEFT;
    for (s32 f = 0; f < 60; f++) player_turnByButtons(&p);
    EXPECT_FLOAT_EQ(p.turnSpeed, -10.0f);

    // Close: an eye 30 from the target, relative yaw below 180.
    p.yaw = 100.0f;
    p.relativeYaw = 90.0f;
    p.target[0] = p.target[2] = 0.0f;
    p.eye[0] = 30.0f, p.eye[2] = 0.0f;
    player_turnAwayWhenClose(&p);
    EXPECT_FLOAT_EQ(p.yawOverride, 10.0f);
    EXPECT_EQ(p.yawOverrideBlend, 0.0f);
    EXPECT_EQ(p.turnFlags & 2u, 2u);
    player_blendYawOverride(&p);  // factor 0.006: a small step toward the yaw
    EXPECT_NEAR(p.yawOverride, 10.0f + 90.0f * 0.006f, 1e-3);
    for (s32 f = 0; f < 200 && p.yawOverride != CAMERA_NO_OVERRIDE; f++) player_blendYawOverride(&p);
    EXPECT_EQ(p.yawOverride, CAMERA_NO_OVERRIDE);
    EXPECT_EQ(p.turnFlags & 2u, 0u);
}

// ---- The eye against one wall ----

TEST(FollowCamera, TheEyeStopsInFrontOfAWall) {
    collision_fresh_ram();
    collision_build_soup(world(true));
    Camera cam;
    Player& p = cam.p;
    // Yaw 90 (looking along -x) puts the eye along +x, into the wall 200 units away.
    p.yaw = 90.0f;
    p.distance = 530.0f;
    p.profileSpring[0] = 3.0f, p.profileSpring[1] = 2.5f;
    p.subjectPosition[1] = 0.0f;
    p.target[1] = 75.0f;
    player_placeEye(&p);
    // The ray from 140 above the subject meets the wall at 200: 200 - 12.
    EXPECT_NEAR(p.distance, 188.0f, 0.5f);
    EXPECT_LT(p.eye[0], 200.0f);

    // Too close a wall never brings the distance under 50.
    p.distance = 530.0f;
    p.subjectPosition[0] = p.target[0] = 170.0f;
    player_placeEye(&p);
    EXPECT_EQ(p.distance, 50.0f);

    // The sweep of the eye as a body of radius 45 from the last place into
    // the wall: it stops in front of it and reports the block.
    p.subjectPosition[0] = p.target[0] = 0.0f;
    p.eyeSweepStart[0] = 100.0f, p.eyeSweepStart[1] = 100.0f, p.eyeSweepStart[2] = 0.0f;
    p.eye[0] = 260.0f, p.eye[1] = 100.0f, p.eye[2] = 0.0f;
    player_collideEye(&p);
    EXPECT_EQ(p.collided, 0);
    EXPECT_LE(p.eye[0], 200.0f - 45.0f + 0.5f);
    EXPECT_GT(p.eye[0], 100.0f);
    EXPECT_FLOAT_EQ(p.collisionEase, 0.005f);

    // A free move is kept and eases the collision factor back toward 1.
    p.eyeSweepStart[0] = 0.0f;
    p.eye[0] = -100.0f;
    player_collideEye(&p);
    EXPECT_EQ(p.collided, 1);
    EXPECT_EQ(p.eye[0], -100.0f);
    EXPECT_NEAR(p.collisionEase, 0.005f + 0.995f * 0.1f, 1e-6);
}

// ---- Input filter ----

TEST(InputFilter, TheButtonWordsPerBehaviourState) {
    const u16 R = PAD_BUTTON_R, C = PAD_BUTTON_C_ALL, A = 0x8000;
    struct Case {
        const char* what;
        u8 state;
        u32 mode;
        u16 held, pressed, brainPressed;
        u16 wantHeld, wantPressed;
    } cases[] = {
        {"state 2 forces R and takes C from held", 2, CAMERA_FOLLOW, A | C, 0, 0, A | R, R},
        {"state 52 forces R", 52, CAMERA_FOLLOW, 0, C, 0, R, C | R},
        {"state 9 takes the character's own presses", 9, CAMERA_FOLLOW, A | R | C, A, 0x20, A | R | C, 0x20},
        {"state 13 blocks C", 13, CAMERA_FOLLOW, A | C, C, C, A, 0},
        {"state 41 forces R", 41, CAMERA_FOLLOW, 0, 0, 0, R, R},
        {"no state in the aim camera: C cleared", 0, CAMERA_AIM, R | C, C, 0, R, 0},
        {"no state elsewhere: untouched", 0, CAMERA_FOLLOW, R | C, C, 0, R | C, C},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Camera cam;
        cam.p.behaviourState = c.state;
        cam.p.modeMask[0] = c.mode;
        cam.p.aimPhase = c.mode == CAMERA_AIM ? AIM_PHASE_ACTIVE : AIM_PHASE_NONE;
        cam.input[0] = c.held;
        cam.p.newButtons = c.pressed;
        cam.brain.buttonsPressed = c.brainPressed;
        player_filterInput(&cam.p);
        EXPECT_EQ(cam.input[0], c.wantHeld);
        EXPECT_EQ(cam.p.newButtons, c.wantPressed);
    }

    struct Block {
        const char* what;
        void (*set)(Camera&);
        u16 wantHeld, wantPressed;
    } blocks[] = {
        {"dead: nothing new, R and C gone", [](Camera& c) { c.brain.deathState = 4; }, A, 0},
        {"input lock", [](Camera&) { player_inputLock = 1; }, A, 0},
        {"cutscene: R and C gone", [](Camera&) { cutscene_running = 1; }, A, A},
        {"leaving the aim: R gone", [](Camera& c) { c.p.aimPhase = AIM_PHASE_LEAVE; }, A | C, A | C},
        {"a busy byte: R gone", [](Camera& c) { playerLooks[0].busy[1] = 1; }, A | C, A | C},
    };
    for (const Block& b : blocks) {
        SCOPED_TRACE(b.what);
        Camera cam;
        cam.input[0] = A | R | C;
        cam.p.newButtons = A | R | C;
        b.set(cam);
        player_filterInput(&cam.p);
        EXPECT_EQ(cam.input[0], b.wantHeld);
        EXPECT_EQ(cam.p.newButtons, b.wantPressed);
    }
    player_inputLock = 0;
    cutscene_running = 0;

    // The fixed point's mode wait holds R and runs down by the frame's ticks.
    Camera cam;
    cam.p.modeMask[0] = CAMERA_FIXED_POINT;
    cam.p.modeWait = 3;
    cam.input[0] = R;
    player_filterInput(&cam.p);
    EXPECT_EQ(cam.input[0], 0);
    EXPECT_EQ(cam.p.modeWait, 1);
    player_filterInput(&cam.p);
    EXPECT_EQ(cam.p.modeWait, 0);
}

// ---- The aim flag ----

TEST(AimFlag, RHeldInAnAimingStateSetsTheBehaviourRecordsFlagThatTheBoundsRead) {
    struct Case {
        const char* what;
        u8 state;
        u16 held;
        u8 want;
    } cases[] = {
        {"state 9 with R", 9, PAD_BUTTON_R, 1},      {"state 21 with R", 21, PAD_BUTTON_R, 1},
        {"state 38 with R", 38, PAD_BUTTON_R, 1},    {"state 55 with R", 55, PAD_BUTTON_R, 1},
        {"state 59 with R", 59, PAD_BUTTON_R, 1},    {"state 9 without R", 9, 0x8000, 0},
        {"state 12 with R", 12, PAD_BUTTON_R, 0},    {"state 60 with R", 60, PAD_BUTTON_R, 0},
        {"no state with R", 0, PAD_BUTTON_R, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Camera cam;
        cam.ch->kind = 0;
        cam.ch->scaleX = cam.ch->scaleY = 1.0f;
        cam.ch->posX = 10.0f, cam.ch->posY = 20.0f, cam.ch->posZ = 30.0f;
        cam.ch->heightAboveGround = 4.0f;
        cam.p.behaviourState = c.state;
        cam.brain.aimFromView = 1;  // last frame's value is always replaced
        cam.input[0] = c.held;
        player_updateAim(cam.ch, cam.input);
        EXPECT_EQ(cam.brain.aimFromView, c.want);
        // The wide bounds of a player aiming from its view.
        s16 height = 0, radius = 0, side = 0;
        character_getBounds(cam.ch, &height, &radius, &side);
        EXPECT_EQ(radius, c.want ? 120 : 60);
        if (c.want) {
            // The aim line starts at three quarters of the size above the floor.
            EXPECT_FLOAT_EQ(playerLooks[0].aimStart[1], 20.0f + 75.0f + 4.0f);
            EXPECT_FLOAT_EQ(playerLooks[0].aimStart[0], 10.0f);
        }
    }

    // A computer player of a player slot without a Player record aims too by
    // its behaviour record's state, its aim line in its slot's look record.
    Camera cam;
    cam.p.behaviourState = 0;
    cam.ch->player = nullptr;
    cam.ch->posY = 50.0f;
    cam.brain.state = 56;
    cam.input[0] = PAD_BUTTON_R;
    player_updateAim(cam.ch, cam.input);
    EXPECT_EQ(cam.brain.aimFromView, 1);
    EXPECT_FLOAT_EQ(playerLooks[0].aimStart[1], 50.0f + 75.0f);
}

TEST(AimFlag, ResettingTheModesAndLeavingTheAimCameraClearIt) {
    Camera cam;
    cam.brain.aimFromView = 1;
    cam.p.playerNumber = 0;
    player_resetModes(&cam.p);
    EXPECT_EQ(cam.p.behaviour, &cam.brain);
    EXPECT_EQ(cam.brain.aimFromView, 0);
    EXPECT_EQ(cam.p.modeMask[0], CAMERA_FOLLOW);

    // The aim camera without a phase is left: the look and aim flags go.
    Camera aim;
    aim.p.modeMask[0] = CAMERA_AIM;
    aim.p.aimPhase = AIM_PHASE_NONE;
    aim.brain.aimFromView = 1;
    aim.brain.lookFlag = LOOK_ON;
    player_updateAimEntry(&aim.p);
    EXPECT_EQ(aim.brain.aimFromView, 0);
    EXPECT_EQ(aim.brain.lookFlag, 0);
}

// ---- Clamp tables ----

TEST(AimCamera, PresetAndClampTables) {
    struct Preset {
        s32 state, map;
        float distance, pitch;
    } presets[] = {
        {0, 1, 90.0f, 25.0f},    {52, 1, 350.0f, 80.0f}, {59, 60, 106.0f, -12.0f}, {59, 65, 106.0f, -12.0f},
        {59, 1, 75.0f, 5.0f},    {15, 1, 480.0f, 10.0f}, {18, 60, 180.0f, 10.0f},  {18, 1, 75.0f, 5.0f},
        {21, 1, 110.0f, 25.0f},  {56, 1, 110.0f, 5.0f},  {2, 1, 135.0f, 10.0f},    {10, 1, 135.0f, 10.0f},
        {19, 1, 135.0f, 10.0f},  {77, 1, 75.0f, 5.0f},
    };
    for (const Preset& c : presets) {
        const AimPreset* row = player_aimPreset(c.state, c.map);
        EXPECT_EQ(row->distance, c.distance) << "state " << c.state << " map " << c.map;
        EXPECT_EQ(row->pitch, c.pitch) << "state " << c.state << " map " << c.map;
    }
    EXPECT_EQ(player_aimPreset(59, 60)->offset, -28.0f);
    EXPECT_TRUE(player_aimPreset(52, 1)->keepOffset);
    EXPECT_TRUE(player_aimPreset(10, 1)->pitchPreset);

    struct Limit {
        s32 state;
        float low, high;
    } limits[] = {{0, -45, 80}, {19, -37, 30}, {2, -37, 30}, {18, -40, 15}, {52, -5, 15}, {9, -45, 80}};
    for (const Limit& c : limits) {
        EXPECT_EQ(player_aimPitchLimit(c.state)->low, c.low) << c.state;
        EXPECT_EQ(player_aimPitchLimit(c.state)->high, c.high) << c.state;
    }

    // The look pitch, pushed far by the stick, stays in its state's range.
    struct Look {
        u8 state;
        s8 stickY;
        float want;
    } looks[] = {{20, 127, 80.0f}, {20, -127, -80.0f}, {31, -127, -20.0f}, {41, 127, 80.0f}, {41, -127, -20.0f}};
    for (const Look& c : looks) {
        Camera cam;
        cam.p.behaviourState = c.state;
        cam.input[0] = PAD_BUTTON_R;
        ((s8*)cam.input)[3] = c.stickY;
        for (s32 f = 0; f < 400; f++) player_updateLookMode(cam.ch, cam.input);
        EXPECT_EQ(cam.brain.lookFlag, LOOK_ON);
        EXPECT_FLOAT_EQ(playerLooks[0].lookPitchTarget, c.want) << "state " << (int)c.state;
        EXPECT_GE(playerLooks[0].lookPitch, -80.0f);
        EXPECT_LE(playerLooks[0].lookPitch, 80.0f);
    }
}

}  // namespace
