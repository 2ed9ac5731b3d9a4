// The camera's output: the look-at view matrix against a double-precision
// reference, the sequence tracks (loading, bounded reads, accumulators) and
// the wobble.
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "game/characters/character.h"
#include "game/core/view.h"
#include "game/flow/frame_state.h"
#include "game/player/player_camera.h"
#include "game/player/player_events.h"
#include "game/player/player_state.h"
#include "game/player/player_view.h"

namespace {

// The reference: forward f from the eye to the target, side s = f x up,
// true up u = s x f; a point p goes to (s.(p-eye), u.(p-eye), -f.(p-eye)).
struct Reference {
    double m[4][4];
};
Reference reference_lookAt(const double eye[3], const double target[3]) {
    const double up[3] = {0, 1, 0};
    double f[3], s[3], u[3];
    for (int i = 0; i < 3; i++) f[i] = target[i] - eye[i];
    double lf = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
    for (double& v : f) v /= lf;
    s[0] = f[1] * up[2] - f[2] * up[1], s[1] = f[2] * up[0] - f[0] * up[2], s[2] = f[0] * up[1] - f[1] * up[0];
    double ls = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
    for (double& v : s) v /= ls;
    u[0] = s[1] * f[2] - s[2] * f[1], u[1] = s[2] * f[0] - s[0] * f[2], u[2] = s[0] * f[1] - s[1] * f[0];
    Reference r = {};
    for (int row = 0; row < 3; row++) r.m[row][0] = s[row], r.m[row][1] = u[row], r.m[row][2] = -f[row];
    for (int c = 0; c < 3; c++) r.m[3][c] = -(eye[0] * r.m[0][c] + eye[1] * r.m[1][c] + eye[2] * r.m[2][c]);
    r.m[3][3] = 1.0;
    return r;
}

TEST(PlayerView, LookAtMatchesADoublePrecisionLookAt) {
    struct Case {
        const char* what;
        double eye[3], target[3];
    } cases[] = {
        {"behind the target along +z", {0, 0, 300}, {0, 0, 0}},
        {"above and behind, looking down", {120, 250, -400}, {100, 40, 0}},
        {"far out in the level", {-3210.5, 812.25, 4400.75}, {-3000, 760, 4100}},
        {"steeply down", {10, 900, 10}, {12, 0, 9}},
    };
    const Vec3f up = {0, 1, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Vec3f eye = {(float)c.eye[0], (float)c.eye[1], (float)c.eye[2]};
        Vec3f target = {(float)c.target[0], (float)c.target[1], (float)c.target[2]};
        FixedMatrix fixed;
        mtx_lookAtIntoFixed(&eye, &target, &up, &fixed);
        FloatMatrix got;
        mtx_fixedToFloat(&got, &fixed);
        Reference want = reference_lookAt(c.eye, c.target);
        for (int r = 0; r < 4; r++) {
            for (int col = 0; col < 4; col++) {
                // Rotation: the 16.16 step; translation: float rounding of the eye as well.
                double tol = r < 3 ? 2.0 / 65536 : 1e-6 * std::fabs(want.m[r][col]) + 2.0 / 65536 + 1e-3;
                EXPECT_NEAR(got.m[r][col], want.m[r][col], tol) << "row " << r << " column " << col;
            }
        }
        // The target lies straight ahead, on the negative z axis.
        double dist = std::sqrt(std::pow(c.target[0] - c.eye[0], 2) + std::pow(c.target[1] - c.eye[1], 2) +
                                std::pow(c.target[2] - c.eye[2], 2));
        float x, y, z;
        mtx_transformPoint(&got, &x, &y, &z, target.x, target.y, target.z);
        EXPECT_NEAR(x, 0.0, 0.02);
        EXPECT_NEAR(y, 0.0, 0.02);
        EXPECT_NEAR(z, -dist, 0.02 + dist * 1e-5);
    }
}

TEST(PlayerView, DegenerateLookAtsStayFinite) {
    const Vec3f up = {0, 1, 0};
    const Vec3f points[][2] = {{{5, 5, 5}, {5, 5, 5}}, {{5, 500, 5}, {5, 0, 5}}};
    for (const auto& p : points) {
        FixedMatrix fixed;
        mtx_lookAtIntoFixed(&p[0], &p[1], &up, &fixed);
        FloatMatrix got;
        mtx_fixedToFloat(&got, &fixed);
        for (auto& row : got.m)
            for (float v : row) EXPECT_TRUE(std::isfinite(v));
        // The rotation stays a rotation: unit rows.
        for (int r = 0; r < 3; r++) {
            float len = got.m[r][0] * got.m[r][0] + got.m[r][1] * got.m[r][1] + got.m[r][2] * got.m[r][2];
            EXPECT_NEAR(len, 1.0f, 1e-3f);
        }
    }
}

// Big-endian words as the cartridge holds them.
u32 big_endian(float f) {
    u32 w;
    memcpy(&w, &f, 4);
    return __builtin_bswap32(w);
}

struct Tracks {
    u32 track0[12];  // two records: record k holds k*10 + 1 .. k*10 + 6
    u32 track1[8];   // 30 bytes offered: not a whole number of records
    Tracks() {
        for (int k = 0; k < 2; k++)
            for (int i = 0; i < 6; i++) track0[k * 6 + i] = big_endian((float)(k * 10 + i + 1));
        for (u32& w : track1) w = big_endian(9.0f);
    }
};

void load_tracks(Tracks* t) {
    player_adoptSequenceTrack(0, t->track0, sizeof t->track0);
    testing::internal::CaptureStderr();
    player_adoptSequenceTrack(1, t->track1, 30);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, "sequence track 1 refused: 30 bytes is not a whole number of 24-byte records\n");
    player_adoptSequenceTrack(2, nullptr, 0);
    player_adoptSequenceTrack(3, t->track0, 0);
}

TEST(PlayerView, TracksLoadWholeRecordsAndReadsStayInside) {
    Tracks t;
    load_tracks(&t);
    EXPECT_EQ(sequenceTracks[0].count, 2);
    EXPECT_EQ(sequenceTracks[1].count, 0);
    EXPECT_EQ(sequenceTracks[1].records, nullptr);
    EXPECT_EQ(sequenceTracks[2].count, 0);
    EXPECT_EQ(sequenceTracks[3].count, 0);
    EXPECT_EQ(sequenceTracks[0].records[1].translation[2], 16.0f);

    struct Read {
        const char* what;
        s32 track;
        u32 tick;
        s32 record;  // index into track 0, -1 for none
    } reads[] = {
        {"first record", 0, 0, 0},         {"last record", 0, 1, 1},
        {"one past the end", 0, 2, -1},    {"far past the end", 0, 0xFFFFFFFFu, -1},
        {"refused track", 1, 0, -1},       {"missing track", 2, 0, -1},
        {"empty track", 3, 0, -1},         {"track below 0", -1, 0, -1},
        {"track above 3", 4, 0, -1},
    };
    for (const Read& r : reads) {
        SCOPED_TRACE(r.what);
        const SequenceRecord* got = player_sequenceRecord(r.track, r.tick);
        EXPECT_EQ(got, r.record < 0 ? nullptr : &sequenceTracks[0].records[r.record]);
    }
}

TEST(PlayerView, AccumulatorsDecayAndPlayTheEventsTrack) {
    Tracks t;
    load_tracks(&t);
    static Player player;
    struct Case {
        const char* what;
        u8 state, ticks;
        u32 track;
        bool lookFlag;
        float want0;  // the first accumulator, starting at 100
    } cases[] = {
        {"no event: 8 % off", 0, 0, 0, false, 92.0f},
        {"no event, look flag: still 8 % off", 0, 0, 0, true, 92.0f},
        {"new event reads record 0 despite old ticks", 1, 200, 0, false, 93.0f},
        {"playing: record at the ticks", 2, 1, 0, false, 103.0f},
        {"playing with the look flag: no decay", 2, 1, 0, true, 111.0f},
        {"ticks past the track add nothing", 2, 2, 0, false, 92.0f},
        {"refused track adds nothing", 2, 0, 1, true, 100.0f},
        {"track number out of range adds nothing", 2, 0, 7, false, 92.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        memset(&player, 0, sizeof player);
        for (float& a : player.trackAccumulators) a = 100.0f;
        player.pendingEventState = c.state;
        player.pendingEventTicks = c.ticks;
        player.pendingEventValue = c.track;
        player_addSequenceTrack(&player, c.lookFlag);
        EXPECT_FLOAT_EQ(player.trackAccumulators[0], c.want0);
    }
}

// The pending event: a start becomes playing from tick 0 (or ends at once on
// a track without records); playing, the ticks grow by the frame's retraces
// and the event ends when they reach the track's length. The tick byte never
// wraps: a track longer than 255 retraces ends when the byte is full.
TEST(PlayerView, ThePendingEventStepsThroughItsTrackAndEnds) {
    Tracks t;
    load_tracks(&t);
    static u32 longTrack[300 * 6];
    player_adoptSequenceTrack(2, longTrack, sizeof longTrack);
    static Player player;
    memset(&player, 0, sizeof player);
    player_setPendingEvent(&player, 2);
    EXPECT_EQ(player.pendingEventState, PENDING_EVENT_STARTED);
    EXPECT_EQ(player.pendingEventValue, 2u);

    struct Case {
        const char* what;
        u8 state, ticks;
        u32 track, frameTicks;
        u8 wantState, wantTicks;
    } cases[] = {
        {"start: playing from tick 0", 1, 77, 0, 2, 2, 0},
        {"start on a refused track: ends at once", 1, 0, 1, 2, 0, 0},
        {"start on a track out of range: ends at once", 1, 0, 9, 2, 0, 0},
        {"one short of the end", 2, 0, 0, 1, 2, 1},
        {"exactly at the end", 2, 0, 0, 2, 0, 0},
        {"past the end", 2, 1, 0, 3, 0, 1},
        {"idle stays idle", 0, 5, 0, 2, 0, 5},
        {"long track: 254 + 1 still plays", 2, 254, 2, 1, 2, 255},
        {"long track: the byte is full", 2, 254, 2, 2, 0, 254},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        memset(&player, 0, sizeof player);
        player.pendingEventState = c.state;
        player.pendingEventTicks = c.ticks;
        player.pendingEventValue = c.track;
        game_frameTicks = c.frameTicks;
        player_stepPendingEvent(&player);
        EXPECT_EQ(player.pendingEventState, c.wantState);
        EXPECT_EQ(player.pendingEventTicks, c.wantTicks);
    }
    player_adoptSequenceTrack(2, nullptr, 0);
}

TEST(PlayerView, WobbleSettlesPerModeAndScalesTheView) {
    static Player player;
    static Character ch;
    static FixedMatrix matrices[2][1];
    playerMatrixA = matrices[0];
    playerMatrixB = matrices[1];
    game_frameParity = 1;
    game_frameTicks = 2;
    struct Case {
        const char* what;
        u32 mask, stateFlags;
        float eyeY, speed, want;
    } cases[] = {
        {"menu view", CAMERA_MENU, 0, 0, 0, 0.003f},
        {"under water, moving", 1, 0, -50, 5, 0.04f},
        {"under water, still", 1, 0, -50, 0, 0.03f},
        {"wobble flag", 1, 0x8, 50, 0, 0.03f},
        {"wobble flag in the held view", CAMERA_HELD, 0x8, 50, 0, 0.0f},
        {"dry follow camera", 1, 0, 50, 5, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        memset(&player, 0, sizeof player);
        memset(&ch, 0, sizeof ch);
        ch.speed = c.speed;
        player.character = &ch;
        player.modeMask[0] = c.mask;
        player.stateFlags = c.stateFlags;
        player.waterLevel = 0.0f;
        player.eye[1] = c.eyeY;
        player.frameTime = 2.0f / 60.0f;
        for (int frame = 0; frame < 3000; frame++) {
            mtx_identityFixed(&matrices[1][0]);
            player_updateWobble(&player);
        }
        EXPECT_NEAR(player.wobbleAmplitude, c.want, 1e-4f);
        EXPECT_GE(player.wobblePhase, -3.1416f);
        EXPECT_LE(player.wobblePhase, 3.1416f);
        // Only a scale reaches the matrix of the current parity: no roll.
        FloatMatrix m;
        mtx_fixedToFloat(&m, &matrices[1][0]);
        float a = player.wobbleAmplitude, ph = player.wobblePhase;
        EXPECT_NEAR(m.m[0][0], 1 + 2 * a + 2 * a * std::sin(ph), 1e-4);
        EXPECT_NEAR(m.m[1][1], 1 + a + a * std::cos(ph), 1e-4);
        EXPECT_NEAR(m.m[2][2], 1.0f, 1e-4);
        EXPECT_NEAR(m.m[0][1], 0.0f, 1e-4);
        EXPECT_NEAR(m.m[1][0], 0.0f, 1e-4);
    }
    // A first frame takes the amplitude at once, and the phase advances
    // 2.5 degrees a retrace only while a wobble is wanted.
    memset(&player, 0, sizeof player);
    player.character = &ch;
    ch.speed = 5;
    player.waterLevel = 0.0f;
    player.eye[1] = -10;
    player.firstFrames = 1;
    player_updateWobble(&player);
    EXPECT_FLOAT_EQ(player.wobbleAmplitude, 0.04f);
    EXPECT_NEAR(player.wobblePhase, 5.0 * M_PI / 180.0, 1e-6);
    player.waterLevel = -10000.0f;
    player_updateWobble(&player);
    EXPECT_NEAR(player.wobblePhase, 5.0 * M_PI / 180.0, 1e-6);
    EXPECT_FLOAT_EQ(player.wobbleAmplitude, 0.0f);
}

// Snap behind (cameraFlags bit 3): once the occlusion wait has run out, the
// eye jumps to the Character and the yaw looks along its heading in degrees
// (heading - 180, as everywhere else in the camera), the wait starts again
// at 60 and the next frame is a first frame.
TEST(PlayerView, SnapBehindLooksAlongTheCharactersHeading) {
    static Player player;
    static Character ch;
    static FixedMatrix matrices[2][1];
    playerMatrixA = matrices[0];
    playerMatrixB = matrices[1];
    game_frameParity = 0;
    static View view;
    memset(&view, 0, sizeof view);
    view.left = 0, view.right = 320, view.top = 0, view.bottom = 240;
    View* savedViews = view_views;
    s32 savedViewCount = view_recordCount;
    view_views = &view;
    view_recordCount = 1;
    memset(&player, 0, sizeof player);
    memset(&ch, 0, sizeof ch);
    player.fovH = player.fovV = 45.0f;
    ch.posX = 10.0f, ch.posY = 20.0f, ch.posZ = 30.0f;
    ch.floorY = 5.0f;
    ch.heading = 0;          // the 16-bit heading 0 ...
    ch.headingDeg = 90.0f;   // ... is 90 degrees: (heading + 0x4000) x 360 / 65536
    player.character = &ch;
    player.eye[2] = -500.0f;
    player.target[2] = 30.0f;
    player.cameraFlags[0] = CAMERA_FLAG_SNAP_BEHIND;
    player.occlusionWait = 0;
    player_frameTail(&player);
    EXPECT_FLOAT_EQ(std::fmod(player.yaw + 360.0f, 360.0f), 270.0f);
    EXPECT_EQ(player.occlusionWait, 60);
    EXPECT_EQ(player.firstFrames, 1);
    EXPECT_EQ(player.referenceHeight, 5.0f);
    EXPECT_EQ(player.eye[0], 10.0f);
    EXPECT_EQ(player.eyeSweepStart[2], 30.0f);
    // While the wait runs nothing jumps.
    player.eye[0] = -400.0f;
    player.occlusionWait = 5;
    player.firstFrames = 0;
    player_frameTail(&player);
    EXPECT_EQ(player.eye[0], -400.0f);
    EXPECT_EQ(player.occlusionWait, 5);
    EXPECT_EQ(player.firstFrames, 0);
    view_views = savedViews;
    view_recordCount = savedViewCount;
}

}  // namespace
