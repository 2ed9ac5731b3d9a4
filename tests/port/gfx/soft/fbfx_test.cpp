// Frame-buffer effects: the overlay composite between targets of any sizes,
// the screen saved to a big-endian RAM image and drawn back, the monochrome
// tint, the background copy and the picture files.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "gfx/gfx_frame.h"
#include "gfx/soft/soft_fbfx.h"
#include "picture_support.h"
#include "support/child.h"

namespace {

class Fbfx : public testing::Test {
protected:
    PictureStateSaver saved;
};

std::vector<u8> read_file(const std::string& path) {
    std::vector<u8> data;
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr) return data;
    u8 buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
    fclose(f);
    return data;
}

// The composite against the mapping worked out per pixel: main (c, r) takes
// second (c * sw / mw, r * sh / mh) unless that pixel's alpha is 0.
TEST_F(Fbfx, CompositeOfAnySizesTakesTheScaledOpaquePixels) {
    const struct {
        s32 mw, mh, sw, sh;
    } sizes[] = {{320, 240, 320, 240}, {640, 480, 320, 240}, {321, 241, 320, 240},
                 {1100, 600, 320, 240}, {200, 100, 640, 480}};
    for (const auto& z : sizes) {
        picture_start(z.mw, z.mh, z.sw, z.sh);
        SoftTarget& m = picture_main();
        SoftTarget& s = picture_second();
        picture_fill(m, 1);
        picture_fill(s, 2);
        // A quarter of the second target transparent, whatever its colour.
        for (s32 i = 0; i < s.width * s.height; i += 4) s.colour[i] &= 0x00FFFFFF;
        std::vector<u32> want(m.colour, m.colour + m.width * m.height);
        for (s32 r = 0; r < m.height; r++)
            for (s32 c = 0; c < m.width; c++) {
                const u32 p = s.colour[(s64)r * s.height / m.height * s.width + (s64)c * s.width / m.width];
                if (p >> 24) want[r * m.width + c] = p;
            }
        gfx_soft_frame.clear_pending = 0;
        gfx_soft_frame.scene_in_second = 1;
        gfx_soft_targets.second_known_clear = 0;
        gfx_soft_composite_overlay();
        expect_same_pixels(m.colour, want.data(), want.size(), "composite");
        u32 left = 0;
        for (s32 i = 0; i < s.width * s.height; i++) left += s.colour[i] != 0;
        EXPECT_EQ(0u, left) << z.mw << "x" << z.mh;
        EXPECT_EQ(1, gfx_soft_targets.second_known_clear);
        EXPECT_EQ(0, gfx_soft_frame.scene_in_second);
        EXPECT_EQ(1, gfx_soft_frame.main_drawn_outside_scene);
    }
}

// The save is on the trace, with where the game's image is and its size.
TEST_F(Fbfx, TheSavedScreenIsOnTheTrace) {
    static std::vector<u8> ram(96 * 64 * 2);
    if (in_scenario("trace")) {
        picture_start(320, 240);
        gfx_soft_frame.clear_pending = 0;
        gfx_soft_save_screen_rgba16((u16*)ram.data(), 96, 64);
        printf("%p\n", (void*)ram.data());
        return;
    }
    ChildResult r = run_scenario("Fbfx.TheSavedScreenIsOnTheTrace", "trace", {{"TAMSEL_GFX_LOG", "1"}});
    ASSERT_EQ(r.status, 0) << r.err;
    const size_t at = r.out.find("0x");
    ASSERT_NE(at, std::string::npos) << r.out;
    const std::string where = r.out.substr(at, r.out.find('\n', at) - at);
    EXPECT_NE(r.err.find("  fbfx: the screen saved to " + where + " (96x64)\n"), std::string::npos) << r.err;
}

TEST_F(Fbfx, ScreenSavedBigEndianAndDrawnBack) {
    picture_start(320, 240);
    SoftTarget& m = picture_main();
    picture_fill(m, 7);
    m.colour[0] = 0xFFFFFFFF;
    m.colour[2] = 0xFF000000;
    m.colour[4] = 0xFF123456;
    m.colour[1] = 0xFFABCDEF;  // an odd column: not sampled
    gfx_soft_frame.clear_pending = 0;
    std::vector<u8> ram(160 * 120 * 2 + 4, 0xEE);
    gfx_soft_save_screen_rgba16((u16*)ram.data(), 160, 120);
    EXPECT_EQ(0xFF, ram[0]);
    EXPECT_EQ(0xFF, ram[1]);
    EXPECT_EQ(0x00, ram[2]);
    EXPECT_EQ(0x01, ram[3]);
    EXPECT_EQ(0x11, ram[4]);
    EXPECT_EQ(0x95, ram[5]);
    EXPECT_EQ(0xEE, ram[160 * 120 * 2]);  // nothing past the image
    for (s32 i = 0; i < 120; i += 7)
        for (s32 j = 0; j < 160; j += 5) {
            const u16 v = gfx_soft_rgba16_from_colour(m.colour[i * 2 * 320 + j * 2]);
            ASSERT_EQ(v >> 8, ram[(i * 160 + j) * 2]) << i << "," << j;
            ASSERT_EQ(v & 0xFF, ram[(i * 160 + j) * 2 + 1]) << i << "," << j;
        }

    // Drawn back over the whole screen at half a texel a pixel through the
    // copy combiner (A texel, B 0, C shade taken as 255, D 0): each picture
    // pixel becomes its saved neighbour's colour at five bits a channel.
    std::vector<u32> want(320 * 240);
    for (s32 y = 0; y < 240; y++)
        for (s32 x = 0; x < 320; x++)
            want[y * 320 + x] = gfx_soft_colour_from_rgba16(
                gfx_soft_rgba16_from_colour(m.colour[(y & ~1) * 320 + (x & ~1)]));
    const u8 copy[8] = {1, 7, 4, 7, 7, 7, 7, 7};
    const u8 prim[4] = {0, 0, 0, 255}, env[4] = {0, 0, 0, 255};
    gfx_soft_frame.main_drawn_outside_scene = 0;
    gfx_soft_draw_image_over((const u16*)ram.data(), 160, 120, copy, 0, 0, 320, 240, 0, 0, 0.5f,
                             0.5f, prim, env, 0, 0);
    expect_same_pixels(m.colour, want.data(), want.size(), "image over");
    EXPECT_EQ(1, gfx_soft_frame.main_drawn_outside_scene);
}

// The image-over pass per pixel: combiner inputs, blend by the combined alpha.
TEST_F(Fbfx, ImageOverCombinesAndBlends) {
    picture_start(32, 24);
    SoftTarget& m = picture_main();
    const u32 old = 0xFF204060;
    for (s32 i = 0; i < 32 * 24; i++) m.colour[i] = old;
    gfx_soft_frame.clear_pending = 0;
    // One opaque texel of red 31 (248 + 7 = 255), green 16 (132), blue 1 (8).
    const u16 texel = (u16)(31 << 11 | 16 << 6 | 1 << 1 | 1);
    const u8 be[2] = {(u8)(texel >> 8), (u8)texel};
    const u8 prim[4] = {100, 150, 200, 128}, env[4] = {10, 20, 30, 64};
    // (texel - env) * prim + env; alpha (T - 0) * env alpha + 0, blended.
    const u8 sel[8] = {1, 5, 3, 5, 1, 7, 5, 7};
    gfx_soft_draw_image_over((const u16*)be, 1, 1, sel, 8, 8, 16, 16, 0, 0, 1, 1, prim, env, 0, 1);
    const s32 t[3] = {255, 132, 8};
    const s32 alpha = 255 * 64 / 255;
    u32 want = 0xFF000000u;
    for (int k = 0; k < 3; k++) {
        s32 c = env[k] + prim[k] * (t[k] - env[k]) / 255;
        c = c < 0 ? 0 : c > 255 ? 255 : c;
        const s32 o = (s32)(old >> (16 - 8 * k)) & 0xFF;
        want |= (u32)((c * alpha + (255 - alpha) * o) / 255) << (16 - 8 * k);
    }
    // Frame 8..16 of 320 on a 32-wide target: columns 1 (trunc 0.5 + 0.8) to 1.
    EXPECT_EQ(want, m.colour[1 * 32 + 1]) << std::hex << m.colour[1 * 32 + 1];
    EXPECT_EQ(old, m.colour[0]);
    EXPECT_EQ(old, m.colour[2 * 32 + 2]);

    // The inputs by slot and selector.
    const struct {
        s32 sel, slot, want;
    } inputs[] = {{0, 0, 11}, {6, 0, 255}, {6, 1, 0}, {6, 3, 255}, {3, 1, 33}, {5, 3, 55},
                  {8, 0, 0},  {6, 2, 0},   {8, 2, 22}, {10, 2, 44}, {12, 2, 66}, {14, 2, 77},
                  {13, 2, 0}, {11, 2, 255}, {4, 2, 255}, {15, 2, 0}};
    for (const auto& c : inputs)
        EXPECT_EQ(c.want, gfx_soft_cc_input_value(c.sel, c.slot, 11, 22, 33, 44, 55, 66, 77))
            << c.sel << " slot " << c.slot;
}

TEST_F(Fbfx, MonochromeTint) {
    picture_start(16, 8);
    SoftTarget& m = picture_main();
    picture_fill(m, 3);
    m.colour[0] = 0xFFFFFFFF;
    m.colour[1] = 0xFF000000;
    gfx_soft_frame.clear_pending = 0;
    std::vector<u32> before(m.colour, m.colour + 128);
    const u8 env[4] = {10, 200, 30, 0};
    u8 prim[4] = {250, 40, 90, 0};
    gfx_soft_mono_filter(prim, env);  // alpha 0: nothing changes
    expect_same_pixels(m.colour, before.data(), 128, "alpha 0");

    prim[3] = 255;
    gfx_soft_mono_filter(prim, env);
    EXPECT_EQ(0xFFFA285Au, m.colour[0]);  // white: the primitive colour
    EXPECT_EQ(0xFF0AC81Eu, m.colour[1]);  // black: the environment colour

    // A half mix against the formula.
    std::vector<u32> picture = before;
    memcpy(m.colour, picture.data(), 128 * 4);
    prim[3] = 100;
    gfx_soft_mono_filter(prim, env);
    for (int i = 0; i < 128; i++) {
        const u32 c = picture[i];
        const s32 l = (s32)((((c >> 3) & 31) + 2 * ((c >> 19) & 31) + 4 * ((c >> 11) & 31)) * 255 / 217);
        u32 want = 0xFF000000u;
        for (int k = 0; k < 3; k++) {
            s32 t = env[k] + l * (prim[k] - env[k]) / 255;
            t = t < 0 ? 0 : t > 255 ? 255 : t;
            const u32 o = (c >> (16 - 8 * k)) & 0xFF;
            want |= ((155 * o + 100 * (u32)t) / 255) << (16 - 8 * k);
        }
        ASSERT_EQ(want, m.colour[i]) << i;
    }
}

TEST_F(Fbfx, BackgroundCopyCropsAtTheClipAndMarksCoverage) {
    picture_start(64, 32);
    SoftTarget& m = picture_main();
    // A 16 x 4 palette image: index = column * 16 + row; entry i = 0x8001 | i << 1.
    u8 image[16 * 4];
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 16; x++) image[y * 16 + x] = (u8)(x * 16 + y);
    u8 palette[512];
    for (int i = 0; i < 256; i++) {
        const u16 e = (u16)(0x8001 | i << 1);
        palette[2 * i] = (u8)(e >> 8);
        palette[2 * i + 1] = (u8)e;
    }
    gfx_soft_set_scissor(20, 4, 30, 20);  // [20, 50) x [4, 24)
    gfx_soft_frame.clear_colour = 0xFF112233;
    // Starts 10 pixels left and 2 above the clip at 0.25 texels a pixel.
    gfx_soft_draw_bg(image, 16, 4, 1, 1.0f, 0.0f, 0.25f, 0.25f, palette, 10, 2, 60, 40);
    EXPECT_EQ(0, gfx_soft_frame.clear_pending);
    for (s32 y = 0; y < 32; y++)
        for (s32 x = 0; x < 64; x++) {
            u32 want = 0xFF112233;
            const bool inside = x >= 20 && x < 50 && y >= 4 && y < 24;
            if (inside) {
                s32 u = (s32)(1.0f + ((float)(x - 10) + 0.5f) * 0.25f);
                s32 v = (s32)(((float)(y - 2) + 0.5f) * 0.25f);
                u = u > 15 ? 15 : u;
                v = v > 3 ? 3 : v;
                want = gfx_soft_colour_from_rgba16(0x8001 | (u * 16 + v) << 1);
            }
            ASSERT_EQ(want, m.colour[y * 64 + x]) << x << "," << y;
            ASSERT_EQ(inside ? 1 : 0, gfx_soft_current.crack_map[y * 64 + x]) << x << "," << y;
        }
    // At the clip's left edge: image column trunc(1 + 10.5 x 0.25) = 3.
    EXPECT_EQ(gfx_soft_colour_from_rgba16(0x8001 | (3 * 16 + 0) << 1), m.colour[4 * 64 + 20]);

    // A rectangle outside the clip draws nothing but still clears.
    gfx_soft_start_frame();
    gfx_soft_set_scissor(20, 4, 30, 20);
    gfx_soft_frame.clear_colour = 0xFF445566;
    gfx_soft_draw_bg(image, 16, 4, 1, 0, 0, 1, 1, palette, 0, 0, 5, 5);
    EXPECT_EQ(0, gfx_soft_frame.clear_pending);
    EXPECT_EQ(0xFF445566u, m.colour[0]);

    // Native-order 16-bit images; nothing without an image or a palette.
    gfx_soft_set_scissor(0, 0, 64, 32);
    const u16 direct[2] = {(u16)(31 << 11 | 1), (u16)(31 << 1 | 1)};
    gfx_soft_draw_bg(direct, 2, 1, 0, 0, 0, 1, 1, nullptr, 0, 0, 2, 1);
    EXPECT_EQ(0xFFFF0000u, m.colour[0]);
    EXPECT_EQ(0xFF0000FFu, m.colour[1]);
    gfx_soft_draw_bg(image, 16, 4, 1, 0, 0, 1, 1, nullptr, 0, 0, 2, 1);
    EXPECT_EQ(0xFFFF0000u, m.colour[0]);
}

TEST_F(Fbfx, PictureFilesReportFailure) {
    picture_start(320, 240);
    SoftTarget& m = picture_main();
    picture_fill(m, 9);
    const std::string dir = test_tmp_dir("fbfx_ppm");
    const std::string path = dir + "/shot.ppm";
    ASSERT_TRUE(gfx_soft_write_ppm(path.c_str()));
    std::vector<u8> data = read_file(path);
    ASSERT_EQ(15u + 230400u, data.size());
    EXPECT_EQ(0, memcmp(data.data(), "P6\n320 240\n255\n", 15));
    for (u32 i = 0; i < 320 * 240; i += 997) {
        const u32 c = m.colour[i];
        ASSERT_EQ((u8)(c >> 16), data[15 + 3 * i]);
        ASSERT_EQ((u8)(c >> 8), data[16 + 3 * i]);
        ASSERT_EQ((u8)c, data[17 + 3 * i]);
    }

    // The alpha picture of 16-bit texels: one byte a texel.
    const u16 texels[3] = {0x8000, 0x7FFF, 0xFFFF};
    ASSERT_TRUE(gfx_soft_write_picture_file((dir + "/a.pgm").c_str(), GFX_SOFT_PGM_ALPHA, texels, 1, 3, 1));
    data = read_file(dir + "/a.pgm");
    const u8 pgm[] = {'P', '5', '\n', '3', ' ', '1', '\n', '2', '5', '5', '\n', 0xFF, 0x00, 0xFF};
    ASSERT_EQ(sizeof pgm, data.size());
    EXPECT_EQ(0, memcmp(pgm, data.data(), sizeof pgm));

    // Failures: no folder, a full device, a planted link.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(gfx_soft_write_ppm((dir + "/missing/shot.ppm").c_str()));
    EXPECT_FALSE(gfx_soft_write_ppm("/dev/full"));
    const std::string target = dir + "/elsewhere";
    ASSERT_EQ(0, symlink(target.c_str(), (dir + "/link.ppm").c_str()));
    EXPECT_FALSE(gfx_soft_write_ppm((dir + "/link.ppm").c_str()));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, err.find("gfx_soft: screenshot " + dir + "/missing/shot.ppm not written: "))
        << err;
    EXPECT_NE(std::string::npos, err.find("gfx_soft: screenshot /dev/full not written: No space left"))
        << err;
    struct stat st;
    EXPECT_NE(0, stat(target.c_str(), &st));  // the link was not followed

    // A picture cut short (a full disk) is not left behind; a device named
    // in its place is not removed.
    testing::internal::CaptureStderr();
    {
        FileSizeLimit full(100000);
        EXPECT_FALSE(gfx_soft_write_ppm(path.c_str()));
    }
    testing::internal::GetCapturedStderr();
    EXPECT_NE(0, stat(path.c_str(), &st)) << st.st_size;
    EXPECT_EQ(0, stat("/dev/full", &st));
}

}  // namespace
