// The builder level's character casting its projected shadow in the headless
// game: its silhouette, seen from the shadow's light, is drawn into the 64 x
// 64 shadow picture in the game's RAM, and the ground triangles under it are
// drawn textured with that picture, in the frame's own list.
#include <unistd.h>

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
const int kPicture = 64;

std::string shadow_cart(const std::string& dir, uint32_t block) {
    std::string path = dir + "/shadow.z64";
    Cartridge cart;
    if (!cart_create(&cart, path, CART_Z64)) return "";
    cart_put_initial_data(&cart, kStreamOffset);
    CartLevelOptions options;
    options.silhouette = true;
    options.viewNear = 10;
    options.viewFar = 5000;
    cart_put_level_assets(&cart, cart_drawn_scene_block(block, true), options);
    cart_close(&cart);
    return path;
}

std::vector<uint8_t> read_dump(const std::string& dir, int frame) {
    char name[32];
    snprintf(name, sizeof name, "/ram_%05d.bin", frame);
    std::vector<uint8_t> ram;
    FILE* f = fopen((dir + name).c_str(), "rb");
    if (f == nullptr) return ram;
    uint8_t buf[65536];
    for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) ram.insert(ram.end(), buf, buf + n);
    fclose(f);
    unlink((dir + name).c_str());
    return ram;
}

}  // namespace

// Each frame the character's silhouette is drawn into the shadow picture:
// the picture is cleared to 255 and the silhouette (darker than 128) lies
// inside it around its middle, never on its one-pixel border. The frame's
// list then loads that picture as the texture of the ground triangles under
// the character, which reach the rasteriser. Two runs give the same picture
// and heap; the log names none of the shadow routines as not ported.
TEST(HeadlessShadow, TheCharactersSilhouetteIsDrawnIntoTheShadowPictureAndOntoTheGround) {
    std::string dir = test_tmp_dir("headless_shadow_" + std::to_string(getpid()));
    std::string path = shadow_cart(dir, 0);
    ASSERT_FALSE(path.empty());
    HeadlessShots probe = headless_run_shots(path, dir, {99}, 6, headless_drawn_probe_env());
    ASSERT_EQ(probe.status, 0) << probe.err;
    const uint32_t block = headless_drawn_block_address(probe.err);
    ASSERT_NE(block, 0u) << "the room's triangles never reached the frame";
    path = shadow_cart(dir, block);
    ASSERT_FALSE(path.empty());
    uint32_t picture = 0;
    ASSERT_TRUE(elf_symbol_address(tamsel_port_path(), "shadowPicture", &picture));

    const int kFrame = 20;
    std::vector<uint8_t> pictures[2];
    std::string traces[2];
    unsigned hashes[2] = {0, 0};
    for (int run = 0; run < 2; run++) {
        // The pictures of the frames before the dump are drawn (and shot).
        HeadlessShots r = headless_run_shots(
            path, dir, {kFrame - 2, kFrame - 1, kFrame}, 2 * kFrame + 10,
            {{"PORT_RAMDUMP", std::to_string(kFrame)}, {"PORT_GFX_TRACE", std::to_string(kFrame)}});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("FATAL"), std::string::npos) << r.err;
        for (const char* gone : {"shadow_drawAll", "shadow_reset", "character_clearStatusAll"})
            EXPECT_EQ(r.err.find(std::string("skipped: ") + gone + "\n"), std::string::npos) << gone;
        const char* at = strstr(r.err.c_str(), "[port] heap hash ");
        ASSERT_NE(at, nullptr) << r.err;
        sscanf(at, "[port] heap hash %x", &hashes[run]);
        traces[run] = r.err;
        std::vector<uint8_t> ram = read_dump(dir, kFrame);
        const size_t o = picture - 0x80000000u;
        ASSERT_GE(ram.size(), o + kPicture * kPicture);
        pictures[run].assign(ram.begin() + o, ram.begin() + o + kPicture * kPicture);
    }
    EXPECT_EQ(hashes[0], hashes[1]);
    EXPECT_TRUE(pictures[0] == pictures[1]);

    // The picture: white border, a dark silhouette around its middle.
    const std::vector<uint8_t>& p = pictures[0];
    int dark = 0, x0 = kPicture, x1 = -1, y0 = kPicture, y1 = -1;
    for (int y = 0; y < kPicture; y++)
        for (int x = 0; x < kPicture; x++) {
            const uint8_t v = p[y * kPicture + x];
            if (x == 0 || y == 0 || x == kPicture - 1 || y == kPicture - 1) {
                EXPECT_EQ(v, 255) << x << ", " << y;
                continue;
            }
            if (v >= 128) continue;
            dark++;
            x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
    EXPECT_GE(dark, 200);
    EXPECT_TRUE(x0 < 32 && x1 > 32 && y0 < 32 && y1 > 32) << x0 << "-" << x1 << ", " << y0 << "-" << y1;

    // The frame's list: the picture as the colour image (8-bit, 64 wide),
    // then the ground's render mode and the picture loaded as its texture,
    // then ground triangles drawn.
    char word[16];
    snprintf(word, sizeof word, "%08X", picture);
    const std::string& t = traces[0];
    size_t cimg = t.find("FF48003F " + std::string(word));
    ASSERT_NE(cimg, std::string::npos) << "the silhouette was not drawn into the picture";
    size_t ground = t.find("EF082C3F 005049D8", cimg);
    ASSERT_NE(ground, std::string::npos) << "no ground triangles after the silhouette";
    snprintf(word, sizeof word, "0x%08x", picture);
    size_t load = t.find("settimg fmt 4 siz 2 width 1 addr " + std::string(word), ground);
    ASSERT_NE(load, std::string::npos) << "the ground does not load the picture";
    EXPECT_NE(t.find("  bbox ", load), std::string::npos) << "no ground triangle reached the rasteriser";
    unlink(path.c_str());
}
