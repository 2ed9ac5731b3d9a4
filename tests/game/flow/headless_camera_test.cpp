// The player's camera in the headless game on the builder's level with the
// player's own Character: a controller script walks the Character about,
// and the player record's eye, target and view matrices are read from
// memory dumps of chosen frames.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/behaviour_asm.h"
#include "support/cartridge.h"
#include "support/child.h"
#include "support/elf_symbols.h"
#include "support/headless.h"

namespace {

const uint32_t kStreamOffset = 0x100000;  // the packed game data

// Offsets in the player record and the Character.
const uint32_t kModeMask = 44, kTarget = 580, kEye = 628, kHeight = 664, kReference = 672, kDistance = 688,
               kYaw = 704, kCharacterPointer = 748;
const uint32_t kCharacterSize = 812, kPosition = 20, kHeadingDeg = 64;
const double kPi = 3.14159265358979323846;

struct RunReport {
    int status = -1;
    unsigned hash = 0;
    bool hashSeen = false;
    std::string err;
};

RunReport run_headless(const std::string& cart, int retraces, std::vector<EnvChange> extra) {
    std::vector<EnvChange> env = {{"PORT_ROM_NOCHECK", "1"},
                                  {"PORT_SOFT_STUBS", "", true},
                                  {"PORT_MAX_SECONDS", "120"},
                                  {"PORT_SAVE", test_tmp_dir("headless_save_" + std::to_string(getpid())) + "/save.eep"},
                                  {"PORT_LOG", "", true},
                                  {"PORT_SHOT", "", true},
                                  {"PORT_GFX", "", true}};
    env.insert(env.end(), extra.begin(), extra.end());
    ChildResult r = run_child(tamsel_port_path(), {cart, std::to_string(retraces)}, env);
    RunReport rep;
    rep.status = r.status;
    rep.err = r.err;
    for (const char* at = strstr(r.err.c_str(), "[port] "); at != nullptr; at = strstr(at + 1, "[port] "))
        if (sscanf(at, "[port] heap hash %x", &rep.hash) == 1) rep.hashSeen = true;
    return rep;
}

typedef HeadlessRamDump RamDump;


struct Symbols {
    uint32_t records = 0, matrixA = 0, matrixB = 0, characters = 0, quakes = 0;
};

Symbols symbols() {
    Symbols s;
    const std::string bin = tamsel_port_path();
    EXPECT_TRUE(elf_symbol_address(bin, "playerRecords", &s.records));
    EXPECT_TRUE(elf_symbol_address(bin, "playerMatrixA", &s.matrixA));
    EXPECT_TRUE(elf_symbol_address(bin, "playerMatrixB", &s.matrixB));
    EXPECT_TRUE(elf_symbol_address(bin, "characters", &s.characters));
    EXPECT_TRUE(elf_symbol_address(bin, "cameraQuakes", &s.quakes));
    return s;
}

// What one dump says about the camera.
struct CameraAt {
    uint32_t mask = 0;
    double eye[3], target[3], position[3];
    double yaw, heading, distance, height, reference;
    double matrix[2][16];  // both parities
};

CameraAt camera_at(const RamDump& d, const Symbols& s) {
    CameraAt c;
    uint32_t p = d.word(s.records);
    EXPECT_EQ(d.word(p + kCharacterPointer), s.characters);
    c.mask = d.word(p + kModeMask);
    for (int i = 0; i < 3; i++) {
        c.eye[i] = d.f32(p + kEye + 4 * i);
        c.target[i] = d.f32(p + kTarget + 4 * i);
        c.position[i] = d.f32(s.characters + kPosition + 4 * i);
    }
    c.yaw = d.f32(p + kYaw);
    c.heading = d.f32(s.characters + kHeadingDeg);
    c.distance = d.f32(p + kDistance);
    c.height = d.f32(p + kHeight);
    c.reference = d.f32(p + kReference);
    for (int b = 0; b < 2; b++) {
        uint32_t m = d.word(b == 0 ? s.matrixA : s.matrixB);
        for (int j = 0; j < 16; j++) {
            uint32_t hi = d.word(m + 4 * (j / 2)), lo = d.word(m + 32 + 4 * (j / 2));
            int32_t v = (int32_t)((j & 1) ? ((hi << 16) | (lo & 0xFFFF)) : ((hi & 0xFFFF0000u) | (lo >> 16)));
            c.matrix[b][j] = v / 65536.0;
        }
    }
    return c;
}

// The look-at of an eye and a target with up (0, 1, 0), in double
// precision: rows right, up, back of the camera; the translation last.
void look_at(const double* eye, const double* target, double* m) {
    double back[3] = {eye[0] - target[0], eye[1] - target[1], eye[2] - target[2]};
    double len = std::sqrt(back[0] * back[0] + back[1] * back[1] + back[2] * back[2]);
    for (double& v : back) v /= len;
    double right[3] = {back[2], 0.0, -back[0]};  // (0, 1, 0) x back
    len = std::sqrt(right[0] * right[0] + right[2] * right[2]);
    for (double& v : right) v /= len;
    double up[3] = {back[1] * right[2] - back[2] * right[1], back[2] * right[0] - back[0] * right[2],
                    back[0] * right[1] - back[1] * right[0]};
    const double* axes[3] = {right, up, back};
    for (int j = 0; j < 16; j++) m[j] = 0.0;
    for (int c = 0; c < 3; c++) {
        for (int row = 0; row < 3; row++) m[4 * row + c] = axes[c][row];
        m[12 + c] = -(eye[0] * axes[c][0] + eye[1] * axes[c][1] + eye[2] * axes[c][2]);
    }
    m[15] = 1.0;
}

std::string player_cart(const std::string& dir, const std::string& name, const CartLevelOptions& options) {
    std::string path = dir + "/" + name + ".z64";
    Cartridge cart;
    if (!cart_create(&cart, path, CART_Z64)) return "";
    cart_put_initial_data(&cart, kStreamOffset);
    cart_put_level_assets(&cart, cart_drawn_scene_block(0), options);
    cart_close(&cart);
    return path;
}

std::string write_script(const std::string& path, const std::string& text) {
    FILE* f = fopen(path.c_str(), "w");
    if (f == nullptr) return "";
    fputs(text.c_str(), f);
    fclose(f);
    return path;
}

std::string frame_list(const std::vector<int>& frames) {
    std::string s;
    for (int f : frames) s += (s.empty() ? "" : ",") + std::to_string(f);
    return s;
}

// Which matrix block the dumped frame wrote: the frame parity byte has
// already turned over for the next frame when the dump is taken.
const double* current_matrix(const CameraAt& c, uint32_t parityByte) { return c.matrix[parityByte ? 0 : 1]; }

double worst_difference(const double* a, const double* b) {
    double worst = 0.0;
    for (int j = 0; j < 16; j++) worst = std::max(worst, std::fabs(a[j] - b[j]));
    return worst;
}

uint32_t parity_symbol() {
    uint32_t at = 0;
    EXPECT_TRUE(elf_symbol_address(tamsel_port_path(), "game_frameParity", &at));
    return at;
}

// The follow camera's profile 3 (the set-up profile): distance and height.
const double kProfileDistance = 530.0, kProfileHeight = 400.0;
const double kFloor = -(double)CART_DRAWN_FLOOR;

}  // namespace

// The stick pushed forward walks the player's Character away from the eye:
// its heading becomes the camera's yaw + 180, and the follow camera keeps
// the eye behind it at the set-up profile's distance, at the profile's
// height above the floor. Each dumped frame's view matrix is the look-at
// that the test builds from that eye and the Character's position. Two
// runs dump the same values and end with the same heap hash.
TEST(HeadlessCamera, TheEyeStaysBehindTheWalkingCharacterAtItsProfileDistance) {
    std::string dir = test_tmp_dir("headless_camera_behind_" + std::to_string(getpid()));
    CartLevelOptions options;
    options.playerCharacter = true;
    std::string path = player_cart(dir, "behind", options);
    ASSERT_FALSE(path.empty());
    const int kWalkFrom = 20, kWalkTo = 90;
    std::string script = write_script(dir + "/walk.txt", "0 -\n" + std::to_string(kWalkFrom) + " - 0 30\n" +
                                                             std::to_string(kWalkTo) + " -\n");
    ASSERT_FALSE(script.empty());
    const std::vector<int> frames = {30, 45, 60, 75, 88};
    Symbols s = symbols();
    const uint32_t parity = parity_symbol();
    std::vector<CameraAt> runs[2];
    unsigned hashes[2] = {0, 0};
    for (int run = 0; run < 2; run++) {
        RunReport r =
            run_headless(path, 2 * kWalkTo + 20, {{"PORT_INPUT", script}, {"PORT_RAMDUMP", frame_list(frames)}, {"PORT_OUT", dir}});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("FATAL"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("skipped: player_updateAll\n"), std::string::npos) << r.err;
        ASSERT_TRUE(r.hashSeen) << r.err;
        hashes[run] = r.hash;
        for (int f : frames) {
            RamDump d;
            ASSERT_TRUE(d.load(dir, f, true)) << f;
            CameraAt c = camera_at(d, s);
            const double* m = current_matrix(c, d.word(parity) & 0xFF);
            memcpy(c.matrix[0], m, sizeof c.matrix[0]);
            runs[run].push_back(c);
        }
    }
    const CameraAt* first = nullptr;
    for (size_t i = 0; i < frames.size(); i++) {
        const CameraAt& c = runs[0][i];
        SCOPED_TRACE("frame " + std::to_string(frames[i]));
        EXPECT_EQ(c.mask, 1u);  // the follow mode of the set-up
        // The Character walks on the floor, and the camera looks at it.
        EXPECT_NEAR(c.position[1], kFloor, 0.5);
        for (int a = 0; a < 3; a++) EXPECT_NEAR(c.target[a], c.position[a], 0.5) << a;
        // Its heading is the stick's: straight away from the eye.
        double away = std::fmod(c.heading - c.yaw + 720.0, 360.0);
        EXPECT_NEAR(away, 180.0, 0.05);
        // The eye the follow camera places: behind the heading at the
        // profile's distance, the profile's height above the floor.
        const double h = c.heading * kPi / 180.0;
        const double eye[3] = {c.position[0] - kProfileDistance * std::sin(h), kFloor + kProfileHeight,
                               c.position[2] - kProfileDistance * std::cos(h)};
        for (int a = 0; a < 3; a++) EXPECT_NEAR(c.eye[a], eye[a], 0.5) << a;
        double want[16];
        look_at(eye, c.position, want);
        for (int j = 0; j < 16; j++) {
            // Rotation within 1e-3, the translation (world units) within 0.5.
            EXPECT_NEAR(c.matrix[0][j], want[j], j >= 12 ? 0.5 : 1e-3) << "element " << j;
        }
        // The Character moves between the dumps, and the camera with it.
        if (first == nullptr) first = &c;
        else EXPECT_GT(std::hypot(c.position[0] - first->position[0], c.position[2] - first->position[2]), 50.0);
    }
    for (size_t i = 0; i < frames.size(); i++)
        EXPECT_EQ(worst_difference(runs[0][i].matrix[0], runs[1][i].matrix[0]), 0.0) << frames[i];
    EXPECT_EQ(hashes[0], hashes[1]);
    unlink(path.c_str());
}

namespace {

// A camera zone on the walk: a player zone (kind 0) whose camera command of
// kind 4 runs setup code 16, which pushes the behind-follow mode into the
// command's slot.
const int16_t kZoneX = 420, kZoneZ = -600, kZoneRadius = 200;
const uint32_t kCameraBehind = 0x8, kCameraFollow = 0x1;

std::vector<uint8_t> camera_zone() {
    CartZonePlacement z;
    z.x = kZoneX;
    z.y = -200;
    z.z = kZoneZ;
    z.sizeA = kZoneRadius;
    z.sizeB = 400;
    z.kind = 0;
    z.shape = 0;
    z.subKind = 4;  // the command kind
    z.valueA = 0;
    z.valueB = 0;
    z.valueC = 16;  // the setup code
    return cart_zone_placement(z);
}

// The builder's walker watches the player's Character: once its x is at
// least kQuakeX (inside the zone on the walk's line) the script starts
// camera quake `preset` on player 0 (reporting its phases), then waits for
// ever. A preset past the table starts nothing. Label jumps only look
// ahead, so the check is repeated by restarting the script.
const int16_t kQuakeX = 330;
std::vector<uint8_t> quake_script(uint8_t preset) {
    BehaviourAsm s;
    s.ins(55, 251, (uint8_t)((uint16_t)kQuakeX >> 8), (uint8_t)kQuakeX, 2);  // player's x below: to 251
    s.ins(23, preset, 1);                                                      // the quake
    s.ins(1, 255, 0, 0, 0x7F);                                                 // a parked wait, speed factor 0
    s.label(251);
    s.ins(1, 1, 0, 0, 0x7F);  // wait a frame
    s.ins(8);                 // and start the own script again
    return s.bytes();
}

// Camera quake preset 0: attack, decay, sustain and release ticks.
const int kQuakePreset = 0, kQuakeTicks = 30 + 20 + 30 + 30;
const uint32_t kQuakeTime = 40, kQuakePhase = 80;

struct ZoneRun {
    std::vector<uint32_t> masks;
    std::vector<std::vector<double>> matrices;
    std::vector<float> quakeTime;
    std::vector<uint32_t> quakePhase;
    std::vector<double> x, z;
};

}  // namespace

// The walk of the first test crosses a camera zone: the camera command it
// hands the player changes the camera's mode. A camera quake started there
// moves the view for the preset's length, then leaves the view matrix
// exactly as in a run whose script starts no quake.
TEST(HeadlessCamera, ACameraZoneChangesTheModeAndAQuakeThereShakesTheViewForItsLength) {
    std::string dir = test_tmp_dir("headless_camera_zone_" + std::to_string(getpid()));
    const int kWalkFrom = 20, kWalkTo = 90, kFirst = 40, kLast = 150;
    std::string script = write_script(dir + "/walk.txt", "0 -\n" + std::to_string(kWalkFrom) + " - 0 30\n" +
                                                             std::to_string(kWalkTo) + " -\n");
    ASSERT_FALSE(script.empty());
    std::vector<int> frames;
    for (int f = kFirst; f <= kLast; f++) frames.push_back(f);
    Symbols s = symbols();
    const uint32_t parity = parity_symbol();
    ZoneRun runs[2];  // 0 with the quake, 1 without
    for (int run = 0; run < 2; run++) {
        CartLevelOptions options;
        options.playerCharacter = true;
        options.extraPlacements = camera_zone();
        options.walker = true;
        options.walkerScript = quake_script(run == 0 ? kQuakePreset : 9);
        std::string path = player_cart(dir, "zone" + std::to_string(run), options);
        ASSERT_FALSE(path.empty());
        RunReport r =
            run_headless(path, 2 * kLast + 20, {{"PORT_INPUT", script}, {"PORT_RAMDUMP", frame_list(frames)}, {"PORT_OUT", dir}});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("FATAL"), std::string::npos) << r.err;
        for (int f : frames) {
            RamDump d;
            ASSERT_TRUE(d.load(dir, f, true)) << f;
            CameraAt c = camera_at(d, s);
            runs[run].masks.push_back(c.mask);
            const double* m = current_matrix(c, d.word(parity) & 0xFF);
            runs[run].matrices.push_back(std::vector<double>(m, m + 16));
            runs[run].quakeTime.push_back(d.f32(s.quakes + kQuakeTime));
            runs[run].quakePhase.push_back(d.word(s.quakes + kQuakePhase));
            runs[run].x.push_back(c.position[0]);
            runs[run].z.push_back(c.position[2]);
        }
        unlink(path.c_str());
    }
    // The mode: the follow mode until the Character enters the zone, the
    // behind-follow mode from then on, in both runs alike.
    const ZoneRun& q = runs[0];
    const ZoneRun& n = runs[1];
    EXPECT_EQ(q.masks.front(), kCameraFollow);
    size_t entered = 0;
    while (entered < q.masks.size() && q.masks[entered] == kCameraFollow) entered++;
    ASSERT_LT(entered, q.masks.size());
    for (size_t i = entered; i < q.masks.size(); i++) EXPECT_EQ(q.masks[i], kCameraBehind) << frames[i];
    EXPECT_TRUE(q.masks == n.masks);
    // The quake: it starts when the Character's x reaches kQuakeX, inside
    // the zone, after the mode has changed.
    size_t started = 0;
    while (started < q.quakeTime.size() && q.quakeTime[started] < 0.0f) started++;
    ASSERT_LT(started, q.quakeTime.size());
    EXPECT_GE(q.x[started], (double)kQuakeX);
    EXPECT_LT(q.x[started > 0 ? started - 1 : 0], (double)kQuakeX + 20.0);
    EXPECT_LT(std::hypot(q.x[started] - kZoneX, q.z[started] - kZoneZ), (double)kZoneRadius);
    EXPECT_GE(started, entered);
    for (float t : n.quakeTime) EXPECT_EQ(t, -1.0f);  // the other run starts none
    // Running: the time grows by the frame's 2 ticks until past the
    // preset's length; then the quake is done (phase 5, time -1).
    size_t ended = started;
    while (ended < q.quakeTime.size() && q.quakeTime[ended] >= 0.0f) ended++;
    ASSERT_LT(ended, q.quakeTime.size());
    EXPECT_EQ(q.quakePhase[ended], 5u);
    const int frames_run = (int)(ended - started);
    EXPECT_GE(2 * frames_run, kQuakeTicks);
    EXPECT_LE(2 * frames_run, kQuakeTicks + 6);
    // Before the quake the two runs' views are the same; while it runs the
    // view moves (after its first frame, whose amplitude is still 0); once
    // it has ended the view is exactly the one without the quake.
    for (size_t i = 0; i < started; i++) EXPECT_EQ(worst_difference(q.matrices[i].data(), n.matrices[i].data()), 0.0) << frames[i];
    size_t moved = 0;
    double most = 0.0;
    for (size_t i = started + 1; i < ended; i++) {
        double d = worst_difference(q.matrices[i].data(), n.matrices[i].data());
        moved += d > 1e-3;
        most = std::max(most, d);
    }
    EXPECT_GE(moved, (ended - started - 1) / 2);
    EXPECT_GT(most, 1.0);  // world units of the view's translation
    for (size_t i = ended; i < q.matrices.size(); i++)
        EXPECT_EQ(worst_difference(q.matrices[i].data(), n.matrices[i].data()), 0.0) << frames[i];
}
