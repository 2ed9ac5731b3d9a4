// The player's view from behind its walking Character, in the headless game
// on the builder level of the drawn room: the room's list loads no matrices
// of its own, so the ground and the walls reach the picture through the
// view's projection and the follow camera that the frame sets up. Points of
// the room are projected through each frame's camera and projection (read
// from a memory dump of that frame) and the picture must show there the
// colour of the texture square they lie in.
#include <unistd.h>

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
const uint32_t kCharacterSize = 812, kPosition = 20;

// The level's view distances, as a real level's descriptor gives them.
const uint16_t kNear = 10, kFar = 5000;
const double kCheckedDepth = 3000.0;

std::string behind_cart(const std::string& dir, uint32_t block) {
    std::string path = dir + "/behind.z64";
    Cartridge cart;
    if (!cart_create(&cart, path, CART_Z64)) return "";
    cart_put_initial_data(&cart, kStreamOffset);
    CartLevelOptions options;
    options.playerCharacter = true;
    options.viewNear = kNear;
    options.viewFar = kFar;
    cart_put_level_assets(&cart, cart_drawn_scene_block(block, true), options);
    cart_close(&cart);
    return path;
}

typedef HeadlessRamDump RamDump;

struct Pixel {
    double x, y, w;
};

// A frame's camera times projection (row vectors), and where the two
// Characters (the player's and the cast's) stand.
struct FrameView {
    double m[4][4];
    double characters[2][3];
    Pixel project(double x, double y, double z) const {
        const double v[4] = {x, y, z, 1.0};
        double c[4];
        for (int j = 0; j < 4; j++) c[j] = v[0] * m[0][j] + v[1] * m[1][j] + v[2] * m[2][j] + v[3] * m[3][j];
        // The viewport reaches 5 pixels past each edge of the game's 292 x 216
        // screen, which the picture shows at 320 x 240.
        const double sx = 146.0 + 151.0 * c[0] / c[3], sy = 108.0 - 113.0 * c[1] / c[3];
        return {sx * kWidth / 292.0, sy * kHeight / 216.0, c[3]};
    }
    // Whether a picture point may lie on a Character's box (its top sways;
    // a generous box around each Character is left out).
    bool nearCharacter(const Pixel& p) const {
        for (const auto& at : characters) {
            double lo[2] = {1e9, 1e9}, hi[2] = {-1e9, -1e9};
            for (int k = 0; k < 8; k++) {
                Pixel c = project(at[0] + (k & 1 ? 90 : -90), at[1] + (k & 2 ? 160 : -10), at[2] + (k & 4 ? 90 : -90));
                if (c.w <= 1.0) return true;
                lo[0] = std::min(lo[0], c.x), hi[0] = std::max(hi[0], c.x);
                lo[1] = std::min(lo[1], c.y), hi[1] = std::max(hi[1], c.y);
            }
            if (p.x > lo[0] - 4 && p.x < hi[0] + 4 && p.y > lo[1] - 4 && p.y < hi[1] + 4) return true;
        }
        return false;
    }
};

// The room's surfaces: a point at texture coordinates (s, t) in texels (32
// across each surface, the 16 x 16 pattern of 4 x 4 squares repeating) and
// the colours of its two kinds of square as the picture shows them.
struct Surface {
    const char* name;
    uint32_t even, odd;
    // World point of surface coordinates u, v in 0..1 (s = 32 u, t = 32 v).
    void (*at)(double u, double v, double* p);
};

const double kRoom = CART_DRAWN_ROOM, kLow = -(double)CART_DRAWN_FLOOR, kHigh = CART_DRAWN_TOP;

const Surface kSurfaces[] = {
    // The ground: white texels times its green shade, red ones dark.
    {"ground", 0x40C040, 0x400000,
     [](double u, double v, double* p) { p[0] = -kRoom + 2 * kRoom * u, p[1] = kLow, p[2] = -kRoom + 2 * kRoom * v; }},
    {"north wall", 0xFFFFFF, 0xFF0000,
     [](double u, double v, double* p) { p[0] = -kRoom + 2 * kRoom * u, p[1] = kLow + (kHigh - kLow) * v, p[2] = -kRoom; }},
    {"south wall", 0xFFFFFF, 0xFF0000,
     [](double u, double v, double* p) { p[0] = -kRoom + 2 * kRoom * u, p[1] = kLow + (kHigh - kLow) * v, p[2] = kRoom; }},
    {"east wall", 0xFFFFFF, 0x444444,
     [](double u, double v, double* p) { p[0] = kRoom, p[1] = kLow + (kHigh - kLow) * v, p[2] = -kRoom + 2 * kRoom * u; }},
    {"west wall", 0xFFFFFF, 0x444444,
     [](double u, double v, double* p) { p[0] = -kRoom, p[1] = kLow + (kHigh - kLow) * v, p[2] = -kRoom + 2 * kRoom * u; }},
};

struct Checked {
    int points = 0, wrong = 0, even = 0, odd = 0;
    std::string first;
};

// Five points of each inner square (8 x 8 squares a surface, the edge filter
// mixes the ones at its borders with what lies behind: its centre and
// four points 0.6 texels off it, where the filtered texels are the square's
// own) that land inside the picture, in front of the eye and nearer than
// kCheckedDepth, with a quarter of the square at least 4 pixels
// across around them and away from the Characters, must show the square's
// colour.
Checked check_surface(const Surface& s, const FrameView& f, const std::vector<uint32_t>& shot) {
    Checked c;
    const double offsets[5][2] = {{0, 0}, {-0.15, -0.15}, {0.15, -0.15}, {-0.15, 0.15}, {0.15, 0.15}};
    for (int i = 1; i < 7; i++)
        for (int j = 1; j < 7; j++)
            for (const auto& o : offsets) {
                const double u = (i + 0.5 + o[0]) / 8, v = (j + 0.5 + o[1]) / 8, quarter = 0.25 / 8;
                double centre[3], around[4][3];
                s.at(u, v, centre);
                for (int k = 0; k < 4; k++) {
                    const double d = k & 1 ? quarter : -quarter;
                    s.at(k & 2 ? u + d : u, k & 2 ? v : v + d, around[k]);
                }
                Pixel p = f.project(centre[0], centre[1], centre[2]);
                if (p.w <= kNear || p.w > kCheckedDepth || p.x < 3 || p.x > kWidth - 4 || p.y < 3 || p.y > kHeight - 4)
                    continue;
                bool clear = true;
                for (int k = 0; k < 4 && clear; k++) {
                    Pixel q = f.project(around[k][0], around[k][1], around[k][2]);
                    clear = q.w > kNear && std::hypot(q.x - p.x, q.y - p.y) >= 4.0;
                }
                if (!clear || f.nearCharacter(p)) continue;
                const bool odd = ((i + j) & 1) != 0;
                const uint32_t want = odd ? s.odd : s.even;
                const uint32_t got = shot[(int)p.y * kWidth + (int)p.x];
                c.points++;
                (odd ? c.odd : c.even)++;
                if (got != want && c.wrong++ == 0) {
                    char text[160];
                    snprintf(text, sizeof text, "%s at (%.3f, %.3f), pixel (%.1f, %.1f): %06X, not %06X", s.name, u,
                             v, p.x, p.y, got, want);
                    c.first = text;
                }
            }
    return c;
}

}  // namespace

// The stick walks the player's Character away from the eye; from frame 30
// on, each chosen frame's picture shows the Character's box in the middle,
// and the room's ground and the walls in view at the pixels where that
// frame's camera and projection put their squares. Two runs give the same
// pictures and heap.
TEST(HeadlessBehind, TheRoomIsDrawnThroughTheFollowCameraBehindTheWalkingCharacter) {
    std::string dir = test_tmp_dir("headless_behind_" + std::to_string(getpid()));
    // A first run finds where the level put the room's block; its texture
    // images are addressed there.
    std::string path = behind_cart(dir, 0);
    ASSERT_FALSE(path.empty());
    HeadlessShots probe = headless_run_shots(path, dir, {99}, 6, headless_drawn_probe_env());
    ASSERT_EQ(probe.status, 0) << probe.err;
    const uint32_t block = headless_drawn_block_address(probe.err);
    ASSERT_NE(block, 0u) << "the room's triangles never reached the frame";
    path = behind_cart(dir, block);
    ASSERT_FALSE(path.empty());
    std::string script = dir + "/walk.txt";
    FILE* s = fopen(script.c_str(), "w");
    ASSERT_NE(s, nullptr);
    fputs("0 -\n20 - 0 30\n90 -\n", s);
    fclose(s);

    uint32_t cameraProjection = 0, characters = 0;
    ASSERT_TRUE(elf_symbol_address(tamsel_port_path(), "view_cameraProjection", &cameraProjection));
    ASSERT_TRUE(elf_symbol_address(tamsel_port_path(), "characters", &characters));
    const std::vector<int> frames = {30, 50, 70, 88};
    std::string list;
    for (int f : frames) list += (list.empty() ? "" : ",") + std::to_string(f);
    std::vector<std::vector<uint32_t>> shots[2];
    std::vector<FrameView> views(frames.size());
    unsigned hashes[2] = {0, 0};
    for (int run = 0; run < 2; run++) {
        HeadlessShots r =
            headless_run_shots(path, dir, frames, 2 * frames.back() + 20,
                               {{"PORT_INPUT", script}, {"PORT_RAMDUMP", list, run != 0}});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("FATAL"), std::string::npos) << r.err;
        const char* at = strstr(r.err.c_str(), "[port] heap hash ");
        ASSERT_NE(at, nullptr) << r.err;
        sscanf(at, "[port] heap hash %x", &hashes[run]);
        shots[run] = r.shots;
        for (const auto& shot : r.shots) ASSERT_FALSE(shot.empty());
        if (run != 0) continue;
        for (size_t i = 0; i < frames.size(); i++) {
            RamDump d;
            ASSERT_TRUE(d.load(dir, frames[i], true)) << frames[i];
            for (int e = 0; e < 16; e++) views[i].m[e / 4][e % 4] = d.f32(cameraProjection + 4 * e);  // view 0
            for (int c = 0; c < 2; c++)
                for (int a = 0; a < 3; a++)
                    views[i].characters[c][a] = d.f32(characters + c * kCharacterSize + kPosition + 4 * a);
        }
    }
    EXPECT_EQ(hashes[0], hashes[1]);
    for (size_t i = 0; i < frames.size(); i++) EXPECT_TRUE(shots[0][i] == shots[1][i]) << frames[i];

    for (size_t i = 0; i < frames.size(); i++) {
        SCOPED_TRACE("frame " + std::to_string(frames[i]));
        // The Character walks away from the eye: the view moves with it.
        if (i > 0) EXPECT_GT(std::hypot(views[i].characters[0][0] - views[0].characters[0][0],
                                        views[i].characters[0][2] - views[0].characters[0][2]),
                             100.0 * i);
        int ground = 0, walls = 0;
        for (const Surface& surface : kSurfaces) {
            Checked c = check_surface(surface, views[i], shots[0][i]);
            EXPECT_EQ(c.wrong, 0) << c.first << " (" << c.points << " points)";
            if (surface.name[0] == 'g') EXPECT_TRUE(c.even > 0 && c.odd > 0) << "one kind of ground square only";
            (surface.name[0] == 'g' ? ground : walls) += c.points;
        }
        EXPECT_GE(ground, 8);
        // The player's Character stands in front of the eye, in the middle
        // of the picture, and its box covers the room there.
        const double* at = views[i].characters[0];
        Pixel body = views[i].project(at[0], at[1] + 40.0, at[2]);
        EXPECT_NEAR(body.x, kWidth / 2.0, 20.0);
        EXPECT_NEAR(body.y, kHeight / 2.0, 40.0);
        const uint32_t shown = shots[0][i][(int)body.y * kWidth + (int)body.x];
        for (const Surface& surface : kSurfaces)
            EXPECT_TRUE(shown != surface.even && shown != surface.odd) << std::hex << shown << " " << surface.name;
        // The walls ahead fill enough of the picture once it nears them.
        if (frames[i] >= 70) EXPECT_GE(walls, 8);
    }
    unlink(path.c_str());
    unlink(script.c_str());
}
