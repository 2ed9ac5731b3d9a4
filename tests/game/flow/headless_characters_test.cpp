// The whole game program, headless, on the builder level: its class-15
// character (a box on two joints whose second joint is tipped by a two-key
// animation) is posed and drawn each frame. The pictures are checked against
// the run's own joint matrices and view, read from memory dumps of the same
// frames; and the player's Character stands at the start point it was given.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/cartridge.h"
#include "support/child.h"
#include "support/elf_symbols.h"
#include "support/headless.h"

namespace {

const uint32_t kStreamOffset = 0x100000;  // the packed game data
const int kWidth = 320, kHeight = 240;
const size_t kCharacterSize = 812;
// Character fields read here.
const size_t kPos = 20, kHidden = 110, kHeading = 116, kJoints = 432, kBrain = 724;
const size_t kBrainStartIndex = 221;

struct GameRun {
    int status = -1;
    std::string err;
    unsigned hash = 0;
};

GameRun run_game(const std::string& cart, const std::string& out, int retraces, const std::string& shots,
             const std::string& dumps) {
    std::vector<EnvChange> env = {{"PORT_ROM_NOCHECK", "1"},
                                  {"PORT_SOFT_STUBS", "", true},
                                  {"PORT_MAX_SECONDS", "120"},
                                  {"PORT_SAVE", out + "/save.eep"},
                                  {"PORT_LOG", "", true},
                                  {"PORT_GFX", "", true},
                                  {"PORT_SHOT", shots, shots.empty()},
                                  {"PORT_RAMDUMP", dumps, dumps.empty()},
                                  {"PORT_OUT", out}};
    ChildResult c = run_child(tamsel_port_path(), {cart, std::to_string(retraces)}, env);
    GameRun r;
    r.status = c.status;
    r.err = c.err;
    const char* at = strstr(c.err.c_str(), "[port] heap hash ");
    if (at != nullptr) sscanf(at, "[port] heap hash %x", &r.hash);
    return r;
}

std::string builder_cart(const std::string& dir, bool playerCharacter, bool tipSideways = false) {
    std::string path = dir + "/level.z64";
    Cartridge cart;
    if (!cart_create(&cart, path, CART_Z64)) return "";
    cart_put_initial_data(&cart, kStreamOffset);
    CartLevelOptions options;  // as cart_put_level_assets(&cart) has them, the ledge under the start point
    options.ledge = true;
    options.playerCharacter = playerCharacter;
    options.tipSideways = tipSideways;
    cart_put_level_assets(&cart, cart_scene_block(), options);
    cart_close(&cart);
    return path;
}


// The run's memory dump; a byte outside it reads as 0.
struct RamDump : HeadlessRamDump {
    uint8_t byte(uint32_t address) const { return has(address, 1) ? ram[address - 0x80000000u] : 0; }
};

typedef double Matrix[4][4];

// A fixed-point matrix as the game keeps it: the 16 integer halves, then the
// 16 fraction halves, two to a word.
void read_fixed(const RamDump& d, uint32_t at, Matrix m) {
    for (int j = 0; j < 16; j++) {
        uint32_t hi = d.word(at + 4 * (j / 2)), lo = d.word(at + 32 + 4 * (j / 2));
        int32_t v = (int32_t)((j & 1) ? ((hi << 16) | (lo & 0xFFFF)) : ((hi & 0xFFFF0000u) | (lo >> 16)));
        m[j / 4][j % 4] = v / 65536.0;
    }
}

void read_float(const RamDump& d, uint32_t at, Matrix m) {
    for (int j = 0; j < 16; j++) m[j / 4][j % 4] = d.f32(at + 4 * j);
}

// Row vector times matrix.
void transform(const double v[4], const Matrix m, double out[4]) {
    for (int c = 0; c < 4; c++) out[c] = v[0] * m[0][c] + v[1] * m[1][c] + v[2] * m[2][c] + v[3] * m[3][c];
}

struct Point {
    double x, y;
};

// One frame of the run: the box's joint matrices and the view's camera and
// projection; the box's corners as they land on the screen.
struct Frame {
    Matrix joint[2], view;
    Point project(int joint_index, double x, double y, double z) const {
        double local[4] = {x, y, z, 1.0}, world[4], clip[4];
        transform(local, joint[joint_index], world);
        transform(world, view, clip);
        return {kWidth / 2.0 + kWidth / 2.0 * clip[0] / clip[3], kHeight / 2.0 - kHeight / 2.0 * clip[1] / clip[3]};
    }
    // The box's vertices: bottom corners on joint 0, top corners on joint 1.
    std::vector<Point> corners() const {
        std::vector<Point> p;
        for (int i = 0; i < 8; i++)
            p.push_back(project(i & 4 ? 1 : 0, i & 1 ? 50 : -50, i & 4 ? 100 : 0, i & 2 ? 50 : -50));
        return p;
    }
};

// The convex hull of the points, counter-clockwise in screen coordinates.
std::vector<Point> hull(std::vector<Point> p) {
    std::sort(p.begin(), p.end(), [](const Point& a, const Point& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    auto cross = [](const Point& o, const Point& a, const Point& b) {
        return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
    };
    std::vector<Point> h(2 * p.size());
    size_t k = 0;
    for (size_t i = 0; i < p.size(); i++) {
        while (k >= 2 && cross(h[k - 2], h[k - 1], p[i]) <= 0) k--;
        h[k++] = p[i];
    }
    for (size_t i = p.size() - 1, t = k + 1; i-- > 0;) {
        while (k >= t && cross(h[k - 2], h[k - 1], p[i]) <= 0) k--;
        h[k++] = p[i];
    }
    h.resize(k - 1);
    return h;
}

// The signed distance of a point from the hull's edge: positive inside.
double inside_by(const std::vector<Point>& h, Point q) {
    double d = 1e9;
    for (size_t i = 0; i < h.size(); i++) {
        const Point& a = h[i];
        const Point& b = h[(i + 1) % h.size()];
        double ex = b.x - a.x, ey = b.y - a.y, len = std::hypot(ex, ey);
        if (len == 0.0) continue;
        d = std::min(d, (ex * (q.y - a.y) - ey * (q.x - a.x)) / len);
    }
    return d;
}

uint32_t pixel(const std::vector<uint32_t>& shot, Point p) {
    int x = (int)std::floor(p.x), y = (int)std::floor(p.y);
    if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) return 0xFFFFFFFFu;
    return shot[(size_t)y * kWidth + x];
}

}  // namespace

// The builder level's class-15 character is the Character that the player's
// view follows. Each chosen frame's picture shows its body, in one colour,
// where its joint matrices of that frame (read from a memory dump with the
// view's camera and projection) put it, and the background beside it; a
// pixel that the moving top of the box covers in one frame and leaves in
// another changes between them. Two runs give the same pictures and heap.
TEST(HeadlessCharacters, TheBuilderLevelsCharacterIsDrawnWhereItsJointsPutIt) {
    std::string dir = test_tmp_dir("headless_chars_" + std::to_string(getpid()));
    // The view follows the box from behind, so its top tips sideways to
    // sweep across the picture.
    std::string path = builder_cart(dir, false, true);
    ASSERT_FALSE(path.empty());
    uint32_t characters = 0, cameraProjection = 0;
    ASSERT_TRUE(elf_symbol_address(tamsel_port_path(), "characters", &characters));
    ASSERT_TRUE(elf_symbol_address(tamsel_port_path(), "view_cameraProjection", &cameraProjection));
    const std::vector<int> frames = {6, 8, 10, 12, 14, 16};
    std::string list;
    for (int f : frames) list += (list.empty() ? "" : ",") + std::to_string(f);

    std::vector<std::vector<uint32_t>> shots[2];
    unsigned hashes[2] = {0, 0};
    std::vector<Frame> at(frames.size());
    for (int run = 0; run < 2; run++) {
        GameRun r = run_game(path, dir, 40, list, run == 0 ? list : "");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("FATAL"), std::string::npos) << r.err;
        for (const char* gone : {"character_updateAll", "character_drawAll", "character_beginDrawFrame",
                                 "character_endDrawFrame", "character_allocJointBuffers",
                                 "character_getChannelAlpha"})
            EXPECT_EQ(r.err.find(std::string("skipped: ") + gone + "\n"), std::string::npos) << gone;
        hashes[run] = r.hash;
        for (int f : frames) {
            char name[32];
            snprintf(name, sizeof name, "/shot_%05d.ppm", f);
            shots[run].push_back(headless_read_shot(dir + name));
            ASSERT_FALSE(shots[run].back().empty()) << f;
            unlink((dir + name).c_str());
        }
        if (run != 0) continue;
        for (size_t i = 0; i < frames.size(); i++) {
            RamDump d;
            ASSERT_TRUE(d.load(dir, frames[i], true)) << frames[i];
            ASSERT_EQ(d.word(characters), (uint32_t)CART_CHARACTER_CLASS);
            EXPECT_EQ(d.byte(characters + kHidden) & 1, 0) << "hidden in view 0 at " << frames[i];
            uint32_t joints = d.word(characters + kJoints);
            ASSERT_TRUE(d.has(joints, 2 * 64)) << "no joint matrices at " << frames[i];
            for (int j = 0; j < 2; j++) read_fixed(d, joints + 64 * j, at[i].joint[j]);
            read_float(d, cameraProjection, at[i].view);  // view 0
        }
    }
    EXPECT_EQ(hashes[0], hashes[1]);
    EXPECT_TRUE(shots[0] == shots[1]);

    // The body: points inside the box, on joint 0, below the tipping top.
    const double inner[][3] = {{0, 30, 0}, {-25, 15, -25}, {25, 15, 25}, {-25, 40, 25}, {25, 40, -25}, {0, 5, 0}};
    uint32_t body = pixel(shots[0][0], at[0].project(0, 0, 30, 0));
    for (size_t i = 0; i < frames.size(); i++) {
        const std::vector<uint32_t>& shot = shots[0][i];
        std::vector<Point> outline = hull(at[i].corners());
        for (const auto& p : inner) {
            Point q = at[i].project(0, p[0], p[1], p[2]);
            ASSERT_GT(inside_by(outline, q), 3.0) << frames[i];
            EXPECT_EQ(pixel(shot, q), body) << "frame " << frames[i] << " at " << q.x << ", " << q.y;
        }
        // Beside the box, on the rows of its body: the background, the same
        // left and right of it, and not the body's colour.
        double left = kWidth, right = 0, top = kHeight, bottom = 0;
        for (const Point& c : outline) {
            left = std::min(left, c.x), right = std::max(right, c.x);
            top = std::min(top, c.y), bottom = std::max(bottom, c.y);
        }
        ASSERT_GT(left, 10.0);
        ASSERT_LT(right, kWidth - 10.0);
        for (double y = top + 4; y < bottom - 4; y += 8) {
            uint32_t l = pixel(shot, {left - 6, y}), r = pixel(shot, {right + 6, y});
            EXPECT_NE(l, body) << frames[i] << " row " << y;
            EXPECT_EQ(l, r) << frames[i] << " row " << y;
        }
    }

    // The moving joint: the two frames whose top corners lie furthest apart,
    // and a pixel well inside the box in one and well outside it in the other.
    size_t a = 0, b = 1;
    double apart = -1.0;
    for (size_t i = 0; i < frames.size(); i++)
        for (size_t j = i + 1; j < frames.size(); j++) {
            double d = 0.0;
            std::vector<Point> ci = at[i].corners(), cj = at[j].corners();
            for (int k = 4; k < 8; k++) d = std::max(d, std::hypot(ci[k].x - cj[k].x, ci[k].y - cj[k].y));
            if (d > apart) apart = d, a = i, b = j;
        }
    ASSERT_GT(apart, 4.0) << "the top of the box does not move";
    std::vector<Point> outlineA = hull(at[a].corners()), outlineB = hull(at[b].corners());
    int swept = 0;
    for (int y = 0; y < kHeight; y++)
        for (int x = 0; x < kWidth; x++) {
            Point q = {x + 0.5, y + 0.5};
            double ia = inside_by(outlineA, q), ib = inside_by(outlineB, q);
            if (!((ia > 2.0 && ib < -2.0) || (ib > 2.0 && ia < -2.0))) continue;
            swept++;
            uint32_t pa = pixel(shots[0][a], q), pb = pixel(shots[0][b], q);
            EXPECT_NE(pa, pb) << "frames " << frames[a] << ", " << frames[b] << " at " << x << ", " << y;
            EXPECT_EQ(ia > 0 ? pa : pb, body) << x << ", " << y;
        }
    EXPECT_GT(swept, 0);
    unlink(path.c_str());
}

// With the player's own record enabled, the player's Character (class
// CART_PLAYER_CLASS, slot 0) stands where the level load put it: at the start
// point that its behaviour record names as chosen (point 0: one player plays,
// so its redirect to point 1 is not taken), facing the point's heading; the
// cast's character keeps the position of its own record.
TEST(HeadlessCharacters, ThePlayersCharacterStandsAtTheChosenStartPoint) {
    std::string dir = test_tmp_dir("headless_start_chars_" + std::to_string(getpid()));
    std::string path = builder_cart(dir, true);
    ASSERT_FALSE(path.empty());
    uint32_t characters = 0, records = 0, count = 0;
    ASSERT_TRUE(elf_symbol_address(tamsel_port_path(), "characters", &characters));
    ASSERT_TRUE(elf_symbol_address(tamsel_port_path(), "startPoint_records", &records));
    ASSERT_TRUE(elf_symbol_address(tamsel_port_path(), "startPoint_count", &count));
    GameRun r = run_game(path, dir, 12, "", "4");
    ASSERT_EQ(r.status, 0) << r.err;
    RamDump d;
    ASSERT_TRUE(d.load(dir, 4, true));
    ASSERT_EQ(d.word(characters), (uint32_t)CART_PLAYER_CLASS);
    uint32_t brain = d.word(characters + kBrain);
    ASSERT_TRUE(d.has(brain, 256));
    int chosen = d.byte(brain + kBrainStartIndex);
    EXPECT_EQ(chosen, 0);
    ASSERT_LT(chosen, (int)d.word(count));
    uint32_t point = d.word(records) + 24 * chosen;
    ASSERT_TRUE(d.has(point, 24));
    auto s16 = [&](uint32_t a) { return (int16_t)(d.byte(a) | d.byte(a + 1) << 8); };
    for (int k = 0; k < 3; k++)
        EXPECT_EQ(d.f32(characters + kPos + 4 * k), (float)s16(point + 2 * k)) << "axis " << k;
    EXPECT_EQ(d.f32(characters + kPos), (float)CART_START_X);
    EXPECT_EQ(d.f32(characters + kPos + 8), (float)CART_START_Z);
    EXPECT_EQ(s16(characters + kHeading) & 0xFFFF, (CART_START_HEADING << 8) & 0xFFFF);
    // The cast's character, in slot 1, at its own record's place.
    const uint32_t cast = characters + kCharacterSize;
    ASSERT_EQ(d.word(cast), (uint32_t)CART_CHARACTER_CLASS);
    EXPECT_EQ(d.f32(cast + kPos), (float)CART_CHARACTER_X);
    EXPECT_EQ(d.f32(cast + kPos + 8), (float)CART_CHARACTER_Z);
    unlink(path.c_str());
}
