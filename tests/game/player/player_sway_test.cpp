// The camera sway (its eased value, the turn of the eye and target, the
// decay) and the heading trigger (its countdown, the follow-heading bit, the
// forced R and the commands to player 0).
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "game/characters/character.h"
#include "game/core/math_random.h"
#include "game/flow/lifecycle.h"
#include "game/flow/message.h"
#include "game/player/player_follow.h"
#include "game/player/player_camera.h"
#include "game/player/player_modes.h"
#include "port/port_calltrace.h"
#include "port_ram.h"

namespace {

const double DEG = 3.14159265358979 / 180.0;

// The player reads its buttons through a pointer into this same object, so a Rig has to stay where
// it was built: a copy would still point at the first one's input. The frame time and map are
// globals that tests here change, so each new Rig sets them again.
struct Rig {
    Player p;
    u16 input[2];
    Rig() {
        port_map_game_ram();
        memset(&p, 0, sizeof p);
        memset(input, 0, sizeof input);
        p.input = input;
        p.modeMask[0] = CAMERA_FOLLOW;
        p.eye[0] = 0.0f, p.eye[1] = 180.0f, p.eye[2] = 300.0f;
        p.target[0] = 0.0f, p.target[1] = 60.0f, p.target[2] = 0.0f;
        game_frameTime = 1.0f;
        game_currentMap = 0;
    }
};

// The signed turn in degrees that takes `from` to `to` about `centre` (x, z).
double turnAbout(const float* centre, const float* from, const float* to) {
    double a = std::atan2(from[0] - centre[0], from[2] - centre[2]);
    double b = std::atan2(to[0] - centre[0], to[2] - centre[2]);
    // Both angles run from +z towards +x and their difference can pass half a turn: 170 to -170
    // gives 340, which the loops bring back to -20.
    double d = (a - b) / DEG;
    while (d > 180.0) d -= 360.0;
    while (d < -180.0) d += 360.0;
    return d;
}
// Height is left out because the sway turns points about a vertical axis.
double flatDistance(const float* a, const float* b) { return std::hypot(a[0] - b[0], a[2] - b[2]); }

TEST(PlayerSway, MenuViewSwaysBySmallRandomStepsAndTurnsEyeAndTarget) {
    Rig r;
    r.p.modeMask[0] = CAMERA_MENU;
    r.p.swayPhase = 1.0f;
    r.p.swayValue = 0.5f;
    game_frameTime = 2.0f;  // two frame-factor units: up to 4 degrees of phase
    math_randomSeed(77);
    float eye0[3], target0[3];
    memcpy(eye0, r.p.eye, sizeof eye0);
    memcpy(target0, r.p.target, sizeof target0);
    double span = flatDistance(r.p.eye, r.p.target);

    player_updateSway(&r.p);

    // The step is random, so the checks below start from the phase the update produced instead of
    // predicting the draw.
    double step = r.p.swayPhase - 1.0;
    EXPECT_GE(step, 0.0);
    EXPECT_LE(step, 4.0 * DEG + 1e-6);
    // The value moves 4 percent of the way to 4 x sin(phase), using the phase already advanced.
    // With a step of 0 that is 0.5 + (3.366 - 0.5) x 0.04, about 0.615. The factor is the same at
    // frame time 1 in the decay test, so this easing goes by calls, not by time.
    double value = 0.5 + (4.0 * std::sin((double)r.p.swayPhase) - 0.5) * 0.04;
    EXPECT_NEAR(r.p.swayValue, value, 1e-5);
    // The eye turns about the old target by value x 0.05 x 4 degrees, the
    // target about the new eye twenty times as much; heights stay.
    EXPECT_NEAR(std::fabs(turnAbout(target0, eye0, r.p.eye)), std::fabs(value * 0.2), 1e-3);
    // The centre is the eye after its own turn, so the order of the two turns matters. For a value
    // of 0.615 the eye turns by about 0.12 degrees and the target by about 2.46.
    EXPECT_NEAR(std::fabs(turnAbout(r.p.eye, target0, r.p.target)), std::fabs(value * 0.2 * 20.0), 1e-2);
    EXPECT_NEAR(flatDistance(r.p.eye, r.p.target), span, 1e-2);
    EXPECT_FLOAT_EQ(r.p.eye[1], 180.0f);
    EXPECT_FLOAT_EQ(r.p.target[1], 60.0f);

    // Over many frames the phase stays in one turn and the value within 4.
    for (int i = 0; i < 2000; i++) {
        player_updateSway(&r.p);
        ASSERT_GE(r.p.swayPhase, 0.0f);
        ASSERT_LE(r.p.swayPhase, 6.2832f);
        // Each call moves the value part of the way to a sine scaled to 4, so from a start inside
        // that range it cannot leave it.
        ASSERT_LE(std::fabs(r.p.swayValue), 4.0f);
    }
}

TEST(PlayerSway, SwayBitWorksOutsideTheHeldViewAndDecaysWithoutRandomDraws) {
    struct Case {
        const char* what;
        u32 mask, flags;
        bool sways;
    } cases[] = {
        {"follow camera with the sway bit", CAMERA_FOLLOW, PLAYER_STATE_SWAY, true},
        {"held view with the sway bit", CAMERA_HELD, PLAYER_STATE_SWAY, false},
        {"follow camera without the bit", CAMERA_FOLLOW, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig r;
        r.p.modeMask[0] = c.mask;
        r.p.stateFlags = c.flags;
        r.p.swayPhase = 1.0f;
        r.p.swayValue = 2.0f;
        math_randomSeed(5);
        player_updateSway(&r.p);
        // Reseeding replays the sequence: if the update drew nothing, this is the seed's first
        // number and matches the draw made after the second seeding; if it drew one, this is the
        // second number.
        u32 nextDraw = port_traced_random_next();
        math_randomSeed(5);
        if (c.sways) {
            EXPECT_GE(r.p.swayPhase, 1.0f);
            EXPECT_NE(nextDraw, port_traced_random_next()) << "one draw per frame";
            continue;
        }
        // No draw: the frame keeps the random sequence of a repeatable run.
        EXPECT_EQ(nextDraw, port_traced_random_next());
        EXPECT_NEAR(r.p.swayPhase, 0.92f, 1e-6);
        // The value may rise before it settles: 4 x sin(0.92) is about 3.18, so 2.0 first becomes
        // about 2.05. It reaches 0 only after the phase has fallen.
        EXPECT_NEAR(r.p.swayValue, 2.0 + (4.0 * std::sin(0.92) - 2.0) * 0.04, 1e-5);
        for (int i = 0; i < 400; i++) player_updateSway(&r.p);
        EXPECT_NEAR(r.p.swayPhase, 0.0f, 1e-6);
        EXPECT_NEAR(r.p.swayValue, 0.0f, 1e-3);
    }
}

struct Sent {
    s32 id, op, words[3];
};
// The handler is a plain function with no fixture argument, so its list lives at namespace scope
// and SetUp has to empty it.
std::vector<Sent> g_sent;
s32 recordCommand(s32 id, s32 op, MessageBlock* b) {
    g_sent.push_back({id, op, {b->extra[0], b->extra[1], b->extra[2]}});
    return 0;
}

class HeadingTrigger : public ::testing::Test {
protected:
    void SetUp() override {
        port_map_game_ram();
        saved = msg_systemTable;
        // The system number in a target's high bits counts from 1, the table from 0.
        msg_systemTable.command[(MSG_TARGET_PLAYER >> MSG_SYSTEM_SHIFT) - 1] = recordCommand;
        g_sent.clear();
        memset(&ch, 0, sizeof ch);
        // The fraction shows that the heading is cut to whole degrees: the map 66 case expects
        // 123, not 124.
        ch.headingDeg = 123.7f;
        rig.p.character = &ch;
        rig.p.headingTriggerCountdown = 2;
    }
    void TearDown() override { msg_systemTable = saved; }
    SystemTable saved;
    Rig rig;
    Character ch;
};

TEST_F(HeadingTrigger, CountsDownThenFollowsTheHeadingWithRHeldEveryFrame) {
    Player& p = rig.p;
    p.behaviourState = 3;
    player_updateHeadingTrigger(&p);
    EXPECT_EQ(p.headingTriggerCountdown, 1);
    EXPECT_EQ(p.stateFlags & PLAYER_STATE_FOLLOW_HEADING, 0u);
    EXPECT_EQ(rig.input[0] & PAD_BUTTON_R, 0);
    for (int frame = 0; frame < 3; frame++) {
        SCOPED_TRACE(frame);
        // Both words are cleared so that the R seen below comes from this frame's update and not
        // the last one's.
        rig.input[0] = 0, p.newButtons = 0;
        player_updateHeadingTrigger(&p);
        EXPECT_NE(p.stateFlags & PLAYER_STATE_FOLLOW_HEADING, 0u);
        EXPECT_EQ(rig.input[0], PAD_BUTTON_R);
        EXPECT_EQ(p.newButtons, PAD_BUTTON_R);
        // The countdown rests at 1 while the state lasts, which makes the trigger act again on
        // each frame.
        EXPECT_EQ(p.headingTriggerCountdown, 1);
    }
    EXPECT_TRUE(g_sent.empty()) << "state 3 sends nothing";

    // Leaving the state hands the view back once and re-arms the countdown.
    p.behaviourState = 0;
    player_updateHeadingTrigger(&p);
    // The second call must add nothing: the two commands counted below both come from the first.
    player_updateHeadingTrigger(&p);
    ASSERT_EQ(g_sent.size(), 2u);
    EXPECT_EQ(g_sent[0].id, 0);
    EXPECT_EQ(g_sent[0].op, 16);
    EXPECT_EQ(g_sent[0].words[0], 0);
    EXPECT_EQ(g_sent[1].id, 0);
    EXPECT_EQ(g_sent[1].op, 15);
    EXPECT_EQ(g_sent[1].words[0], 0);
    EXPECT_EQ(p.stateFlags & PLAYER_STATE_FOLLOW_HEADING, 0u);
    EXPECT_EQ(p.headingTriggerCountdown, 2);
}

TEST_F(HeadingTrigger, State26FixesPlayer0sViewAlongTheHeadingOnMap66) {
    struct Case {
        u32 map;
        s32 words[3];
    } cases[] = {{12, {0, 0, 250}}, {66, {123, 0, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.map);
        g_sent.clear();
        game_currentMap = c.map;
        rig.p.behaviourState = 26;
        rig.p.headingTriggerCountdown = 2;
        player_updateHeadingTrigger(&rig.p);
        EXPECT_TRUE(g_sent.empty());
        // The first call only takes the countdown from 2 to 1; this one sends the command.
        player_updateHeadingTrigger(&rig.p);
        ASSERT_EQ(g_sent.size(), 1u);
        EXPECT_EQ(g_sent[0].id, 0);
        EXPECT_EQ(g_sent[0].op, 24);
        for (int i = 0; i < 3; i++) EXPECT_EQ(g_sent[0].words[i], c.words[i]);
        EXPECT_NE(rig.p.stateFlags & PLAYER_STATE_FOLLOW_HEADING, 0u);
    }
}

}  // namespace
