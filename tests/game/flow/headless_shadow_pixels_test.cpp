// The builder level's character casting its projected shadow on the ground in
// the headless game: the picture of a run with the character against the
// same frame of a run whose level has no character.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/cartridge.h"
#include "support/child.h"
#include "support/headless.h"

namespace {

const uint32_t kStreamOffset = 0x100000;  // the packed game data
const int kWidth = 320, kHeight = 240;

std::string shadow_cart(const std::string& dir, uint32_t block, bool character) {
    std::string path = dir + (character ? "/with.z64" : "/without.z64");
    Cartridge cart;
    if (!cart_create(&cart, path, CART_Z64)) return "";
    cart_put_initial_data(&cart, kStreamOffset);
    CartLevelOptions options;
    options.silhouette = true;
    options.viewNear = 10;
    options.viewFar = 5000;
    options.noCastCharacter = !character;
    cart_put_level_assets(&cart, cart_drawn_scene_block(block, true), options);
    cart_close(&cart);
    return path;
}

int channel(uint32_t p, int k) { return (int)(p >> (8 * k) & 255); }

}  // namespace

// Frame 20 with the character against frame 20 without it: the pixels the
// character's own box covers differ either way, and beside them lies the
// shadow, ground pixels darker in every channel (the ground blended toward
// the shadow's black). Two runs with the character give the same picture and
// heap; the log names none of the shadow routines as not ported.
TEST(HeadlessShadowPixels, TheCharactersShadowDarkensTheGroundUnderItTheSameInTwoRuns) {
    std::string dir = test_tmp_dir("headless_shadow_pixels_" + std::to_string(getpid()));
    std::string path = shadow_cart(dir, 0, true);
    ASSERT_FALSE(path.empty());
    HeadlessShots probe = headless_run_shots(path, dir, {99}, 6, headless_drawn_probe_env());
    ASSERT_EQ(probe.status, 0) << probe.err;
    const uint32_t block = headless_drawn_block_address(probe.err);
    ASSERT_NE(block, 0u) << "the room's triangles never reached the frame";

    const int kFrame = 20;
    std::vector<uint32_t> with[2], without;
    unsigned hashes[2] = {0, 0};
    for (int run = 0; run < 3; run++) {
        const bool character = run < 2;
        path = shadow_cart(dir, block, character);
        ASSERT_FALSE(path.empty());
        HeadlessShots r = headless_run_shots(path, dir, {kFrame}, 2 * kFrame + 10);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("FATAL"), std::string::npos) << r.err;
        for (const char* gone : {"shadow_drawAll", "shadow_reset", "character_clearStatusAll"})
            EXPECT_EQ(r.err.find(std::string("skipped: ") + gone + "\n"), std::string::npos) << gone;
        ASSERT_EQ(r.shots.size(), 1u);
        ASSERT_EQ(r.shots[0].size(), (size_t)(kWidth * kHeight)) << r.err;
        if (character) {
            const char* at = strstr(r.err.c_str(), "[port] heap hash ");
            ASSERT_NE(at, nullptr) << r.err;
            sscanf(at, "[port] heap hash %x", &hashes[run]);
            with[run] = r.shots[0];
        } else {
            without = r.shots[0];
        }
        unlink(path.c_str());
    }
    EXPECT_EQ(hashes[0], hashes[1]);
    EXPECT_TRUE(with[0] == with[1]);

    // The changed pixels lie in two bands of rows: the character's box
    // above, and below it, apart from it, the shadow on the ground. A
    // shadow pixel is darker: every channel lower or equal and the sum lower
    // by at least a tenth (the ground blended toward the shadow's black).
    auto darker = [](uint32_t a, uint32_t b) {
        int sa = 0, sb = 0;
        for (int k = 0; k < 3; k++) {
            if (channel(a, k) > channel(b, k)) return false;
            sa += channel(a, k);
            sb += channel(b, k);
        }
        return 10 * (sb - sa) >= sb;
    };
    std::vector<int> changed(kHeight, 0);
    for (int y = 0; y < kHeight; y++)
        for (int x = 0; x < kWidth; x++) changed[y] += with[0][y * kWidth + x] != without[y * kWidth + x];
    struct Band {
        int y0, y1;
    };
    std::vector<Band> bands;
    for (int y = 0; y < kHeight; y++) {
        if (changed[y] == 0) continue;
        if (bands.empty() || bands.back().y1 != y - 1) bands.push_back({y, y});
        bands.back().y1 = y;
    }
    ASSERT_EQ(bands.size(), 2u) << "the box and its shadow";
    const Band body = bands[0], shadow = bands[1];
    EXPECT_GE(shadow.y0, body.y1 + 10);
    int bx0 = kWidth, bx1 = -1, dark = 0, other = 0, sx0 = kWidth, sx1 = -1;
    for (int y = body.y0; y <= body.y1; y++)
        for (int x = 0; x < kWidth; x++)
            if (with[0][y * kWidth + x] != without[y * kWidth + x]) bx0 = std::min(bx0, x), bx1 = std::max(bx1, x);
    for (int y = shadow.y0; y <= shadow.y1; y++)
        for (int x = 0; x < kWidth; x++) {
            const uint32_t a = with[0][y * kWidth + x], b = without[y * kWidth + x];
            if (a == b) continue;
            if (!darker(a, b)) {
                other++;
                continue;
            }
            dark++;
            sx0 = std::min(sx0, x), sx1 = std::max(sx1, x);
        }
    EXPECT_GE(dark, 500);
    EXPECT_LE(5 * other, dark) << "the shadow's pixels are darker but for its rim";
    // Under the box: the shadow spans the box's middle column.
    EXPECT_TRUE(sx0 < (bx0 + bx1) / 2 && sx1 > (bx0 + bx1) / 2) << sx0 << "-" << sx1 << ", box " << bx0 << "-" << bx1;
    // The ground at the shadow's middle column, row by row: darker but where
    // the ground is already black, never lighter.
    const int mx = (bx0 + bx1) / 2;
    int rows = 0, darkRows = 0;
    for (int y = shadow.y0 + 2; y <= shadow.y1 - 2; y++, rows++) {
        const uint32_t a = with[0][y * kWidth + mx], b = without[y * kWidth + mx];
        darkRows += darker(a, b);
        for (int k = 0; k < 3; k++) EXPECT_LE(channel(a, k), channel(b, k)) << mx << ", " << y;
    }
    EXPECT_GE(rows, 6);
    EXPECT_GE(5 * darkRows, 4 * rows);
}
