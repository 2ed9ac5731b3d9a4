// The game program headless on the builder's level with the ledge: the
// player's Character walks off it and dies, and the death's iris closes over
// the view with its hole on the dead Character: the hole's offset is the
// Character's focus point projected into the view; while the iris closes the
// level shows through it (dimmed only by the fade of a player who is down),
// once it holds the view is black beyond the hole's square. No routine is
// skipped: the run goes without PORT_SOFT_STUBS.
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

enum {
    kWalkFrom = 20,
    kFirstLook = 300,
    kLastLook = 580,
    kCharacterSize = 812,
    kBrainOffset = 724,
    kJointsOffset = 432,
    kScaleYOffset = 308,
    kDeathStateOffset = 228,
    kClosing = 3,
    kZoomed = 5,
    kFadeViewSize = 44,
    kIrisValueOffset = 20,
    kIrisOffsetOffset = 28,
    kViewTopOffset = 36,
    kViewLeftOffset = 44,
};

// Element e (row-major, row vectors) of the joint matrix at `joints`: floats
// while the frame builds them, the game's fixed-point form (integer halves,
// then fraction halves, two elements a word) once the frame's end has
// converted them.
float joint_element(const HeadlessRamDump& d, uint32_t joints, bool fixed, int e) {
    if (!fixed) return d.f32(joints + 4 * e);
    const uint32_t k = (uint32_t)e >> 1, whole = d.word(joints + 4 * k), fraction = d.word(joints + 32 + 4 * k);
    const uint32_t v = e & 1 ? (whole << 16) | (fraction & 0xFFFFu) : (whole & 0xFFFF0000u) | (fraction >> 16);
    return (float)(int32_t)v / 65536.0f;
}

// The focus point of a dead player's view: 30 sizes above the root joint's
// origin through its matrix (the builder's kind has fewer joints than its
// class's focus joint), or the position without joints.
void focus_point(const HeadlessRamDump& d, uint32_t character, bool fixed, float* p) {
    const uint32_t joints = d.word(character + kJointsOffset);
    if (joints == 0) {
        for (int i = 0; i < 3; i++) p[i] = d.f32(character + 20 + 4 * i);
        return;
    }
    const float up = 30.0f * d.f32(character + kScaleYOffset);
    for (int i = 0; i < 3; i++) p[i] = joint_element(d, joints, fixed, 4 + i) * up + joint_element(d, joints, fixed, 12 + i);
}

}  // namespace

TEST(HeadlessDeathIris, TheDeathsIrisClosesWithItsHoleOnTheDeadCharacter) {
    std::string dir = test_tmp_dir("headless_iris_" + std::to_string(getpid()));
    std::string path = dir + "/iris.z64";
    {
        Cartridge cart;
        ASSERT_TRUE(cart_create(&cart, path, CART_Z64));
        cart_put_initial_data(&cart, 0x100000);
        CartLevelOptions options;
        options.playerCharacter = true;
        options.ledge = true;
        cart_put_level_assets(&cart, cart_scene_block(), options);
        cart_close(&cart);
    }
    const std::string script = dir + "/iris.txt";
    {
        FILE* f = fopen(script.c_str(), "w");
        ASSERT_NE(f, nullptr);
        fprintf(f, "0 -\n%d - 0 30\n", kWalkFrom);
        fclose(f);
    }
    const std::string bin = tamsel_port_path();
    uint32_t characters = 0, fadeViews = 0, projection = 0;
    ASSERT_TRUE(elf_symbol_address(bin, "characters", &characters));
    ASSERT_TRUE(elf_symbol_address(bin, "fade_views", &fadeViews));
    ASSERT_TRUE(elf_symbol_address(bin, "view_cameraProjection", &projection));
    uint32_t views = 0;
    ASSERT_TRUE(elf_symbol_address(bin, "view_views", &views));
    uint32_t jointsFixed = 0;
    ASSERT_TRUE(elf_symbol_address(bin, "mtx_jointMatricesFixed", &jointsFixed));
    std::vector<int> frames;
    for (int f = kFirstLook; f <= kLastLook; f += 20) frames.push_back(f);
    std::string dumps;
    for (int f : frames) dumps += (dumps.empty() ? "" : ",") + std::to_string(f);
    HeadlessShots r = headless_run_unstubbed(bin, path, dir, frames, 2 * kLastLook + 6,
                                             {{"PORT_INPUT", script}, {"PORT_RAMDUMP", dumps}});
    const std::string missing = headless_not_ported(r.err);
    EXPECT_EQ(missing, "") << "the level's frames stop at a routine not built yet";
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("FATAL"), std::string::npos) << r.err;
    // The shot at (gx, gy) of the game's 292 x 216 screen; 0 off the shot.
    auto pixel = [](const std::vector<uint32_t>& shot, float gx, float gy) {
        const int x = (int)(gx * 320 / 292), y = (int)(gy * 240 / 216);
        EXPECT_TRUE(x >= 0 && x < 320 && y >= 0 && y < 240) << gx << " " << gy;
        return x >= 0 && x < 320 && y >= 0 && y < 240 ? shot[y * 320 + x] : 0u;
    };
    bool seen = false, closing = false;
    int alive = -1;  // the last frame looked at before the death
    for (size_t i = 0; i < frames.size() && !seen; i++) {
        HeadlessRamDump d;
        ASSERT_TRUE(d.load(dir, frames[i], true)) << frames[i];
        ASSERT_EQ(r.shots[i].size(), 320u * 240u) << frames[i];
        const uint32_t brain = d.word(characters + kBrainOffset);
        ASSERT_NE(brain, 0u);
        const int state = d.byte(brain + kDeathStateOffset);
        if (state == 0) alive = (int)i;
        const float ox = d.f32(fadeViews + kIrisOffsetOffset), oy = d.f32(fadeViews + kIrisOffsetOffset + 4);
        const float hx = 146.0f + ox, hy = 108.0f + oy;
        SCOPED_TRACE(frames[i]);
        if (state == kClosing && !closing && alive >= 0) {
            // The iris closing (its hole's square wider than the screen) over
            // the view that goes dark as the player is down: the level's
            // picture shows through, dimmed by that fade only.
            closing = true;
            const float k = d.f32(fadeViews + kIrisValueOffset);
            ASSERT_LT(k, 0.6f) << "the square around the hole covers the screen";
            const int32_t elapsed = (int32_t)d.word(fadeViews + 4), duration = (int32_t)d.word(fadeViews + 8);
            ASSERT_GT(duration, 0);
            ASSERT_LT(elapsed, duration) << "the view is not black yet";
            const int alpha = elapsed * 255 / duration;
            for (float dx : {-60.0f, 40.0f}) {
                const uint32_t before = pixel(r.shots[alive], hx + dx, hy), now = pixel(r.shots[i], hx + dx, hy);
                EXPECT_NE(now, 0u);
                for (int b = 0; b < 24; b += 8) {
                    const int want = (int)(before >> b & 255) * (255 - alpha) / 255;
                    EXPECT_NEAR((int)(now >> b & 255), want, 3) << std::hex << before << " " << now;
                }
            }
        }
        if (state != kZoomed) continue;
        seen = true;
        EXPECT_FLOAT_EQ(d.f32(fadeViews + kIrisValueOffset), 0.8f) << "one view: the zoom holds at 0.8";
        // The hole's offset from the view's centre (146, 108 of the game's
        // 292 x 216 screen): the focus point through the camera projection,
        // which places the view on the screen.
        float p[3];
        focus_point(d, characters, d.byte(jointsFixed) != 0, p);
        double c[4];
        for (int j = 0; j < 4; j++)
            c[j] = p[0] * d.f32(projection + 4 * j) + p[1] * d.f32(projection + 16 + 4 * j) +
                   p[2] * d.f32(projection + 32 + 4 * j) + d.f32(projection + 48 + 4 * j);
        ASSERT_GT(c[3], 0.0);
        const uint32_t view = d.word(views);
        const float left = d.f32(view + kViewLeftOffset), top = d.f32(view + kViewTopOffset);
        EXPECT_NEAR(ox, 146.0 * c[0] / c[3] + left, 0.5);
        EXPECT_NEAR(oy, -108.0 * c[1] / c[3] + top, 0.5);
        // Black away from the hole (radius 400 - 399 x 0.8 = 80 pixels): in
        // the far corner and beyond the hole's square.
        const std::vector<uint32_t>& shot = r.shots[i];
        const float fx = hx < 146.0f ? 290.0f : 2.0f, fy = hy < 108.0f ? 214.0f : 2.0f;
        EXPECT_EQ(pixel(shot, fx, fy), 0u) << "away from the hole";
        EXPECT_EQ(pixel(shot, hx, hy - 84.0f), 0u) << "above the hole's square";
        EXPECT_EQ(pixel(shot, hx, hy + 84.0f), 0u) << "below the hole's square";
    }
    EXPECT_TRUE(closing) << "the iris was seen closing after a frame of the living player";
    EXPECT_TRUE(seen) << "the death's zoom was held in one of the frames looked at";
    unlink(path.c_str());
}
