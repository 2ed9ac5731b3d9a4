// Texture and 2D rectangles: corners mapped to target pixels on targets of
// every shape (with and without the HUD regions), fills drawn through the
// real 2D drawer, the texture rectangle's record, the shadow blur and the
// software copy into 16-bit pictures in RAM.
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "gfx/gfx_hud.h"
#include "gfx/gfx_ram_images.h"
#include "gfx/gfx_rects.h"
#include "gfx/gfx_tiles.h"
#include "gfx/soft/soft_fbfx.h"
#include "gfx_fixture.h"
#include "port_fpu.h"
#include "soft/soft_state.h"

namespace {

struct MapCase {
    const char* what;
    s32 w, h;
    s32 ulx, uly, lrx, lry;
    u16 x0, y0, x1, y1;
};

class RectMap : public GfxTest {
protected:
    void SetUp() override {
        GfxTest::SetUp();
        gfx_hud_frame_reset();
        gfx_rects_forget();
    }
    void expect(const MapCase& c) {
        u16 m[4];
        gfx_rect_map(c.ulx, c.uly, c.lrx, c.lry, c.w, c.h, m);
        EXPECT_EQ(m[0], c.x0) << c.what;
        EXPECT_EQ(m[1], c.y0) << c.what;
        EXPECT_EQ(m[2], c.x1) << c.what;
        EXPECT_EQ(m[3], c.y1) << c.what;
    }
};

TEST_F(RectMap, TheGamesFrameFillsTheTargetAsA43Picture) {
    const MapCase cases[] = {
        {"4:3 target", 320, 240, 0, 0, 1152, 864, 0, 0, 320, 240},
        {"wide target: a centred 4:3 picture", 640, 240, 0, 0, 1152, 864, 160, 0, 480, 240},
        {"square target without HUD regions", 240, 240, 0, 0, 1152, 864, 0, 0, 240, 240},
        {"4:3 target, a part", 320, 240, 40, 80, 400, 240, 11, 22, 111, 67},
        {"large 4:3 target", 640, 480, 576, 432, 1152, 864, 320, 240, 640, 480},
        {"square target, a part", 240, 240, 100, 216, 400, 432, 21, 60, 83, 120},
        // Left of or above the target: stored as 0, not wrapped.
        {"corner left of the target", 320, 240, -8, -4, 100, 100, 0, 0, 28, 28},
        {"narrow target, corner left", 240, 240, -40, 0, 8, 8, 0, 0, 2, 2},
    };
    for (const MapCase& c : cases) expect(c);
}

TEST_F(RectMap, HudRegionsSpreadAndScaleOnNarrowTargets) {
    // 240 x 240: sx = 240 / 288, sy = 240 / 216; the spread factor is 1.15.
    gfx_hud.centre_column = 160;
    // No region, a centre column: the rectangle moves whole with its centre
    // c = 110: (160 + (110 - 160) x 1.15) x sx = 85.42, then +- 10 x sx.
    expect({"centre column", 240, 240, 400, 0, 480, 40, 77, 0, 94, 11});
    // A region value: the spread of the value, the rectangle scaled by sy
    // and the region scale about it: spread(100) = 75.83, + 40 x sy x 0.5.
    gfx_hud.region_value = 100;
    gfx_hud.region_scale = 0.5f;
    expect({"region", 240, 240, 400, 0, 560, 40, 76, 0, 98, 11});
    // The 4:3 target ignores the regions.
    expect({"4:3 ignores regions", 320, 240, 0, 0, 1152, 864, 0, 0, 320, 240});
}

TEST_F(RectMap, MessageBoxesKeepTheirShadowBesideThem) {
    gfx_hud.region_value = 150;
    gfx_hud.region_scale = 1.0f;
    gfx_hud.msgbox_mode = 0;
    // 240 x 240: s0 = min(1, 240 / (sy x 256)) = 0.84375. A box wider than
    // 40 about the region value: 120 + (x - 150) x sy x s0.
    expect({"wide box", 240, 240, 400, 40, 800, 80, 73, 11, 167, 22});
    EXPECT_FALSE(gfx_rects.box_known);
    // A box of 20 x 10 pixels: x0 = floor(120 + (110 - 150) x sy - 10 x sy + 0.5) = 64.
    expect({"small box", 240, 240, 400, 40, 480, 80, 64, 11, 86, 22});
    EXPECT_TRUE(gfx_rects.box_known);
    // Its shadow one pixel left of and above it sits one target pixel left.
    expect({"its shadow", 240, 240, 396, 36, 476, 76, 63, 10, 85, 21});
    // One pixel above but not left of the last box: a box of its own.
    expect({"above, not left", 240, 240, 396, 32, 476, 72, 63, 9, 85, 20});
    // Mode 1 scales the offset by s0, mode 2 by the message-box scale (0.92).
    gfx_hud.msgbox_mode = 1;
    expect({"mode 1", 240, 240, 400, 40, 480, 80, 71, 11, 93, 22});
    gfx_hud.msgbox_mode = 2;
    gfx_hud.region_value = 140;
    expect({"mode 2", 240, 240, 400, 40, 480, 80, 78, 11, 100, 22});
}

// The software depth rectangle places target columns in the game's 320-wide
// picture: a squashed picture is stretched over the target, an unsquashed one
// keeps a centred 4:3 shape; a target without height is stretched.
TEST_F(RectMap, TargetColumnsMapIntoTheGamesPicture) {
    struct Case { const char* what; u8 squashed; s32 w, h; float x, want; };
    const Case cases[] = {
        {"4:3 target", 0, 320, 240, 100.0f, 100.0f},
        {"wide target, left edge", 0, 640, 240, 0.0f, -160.0f},
        {"wide target, centre", 0, 640, 240, 320.0f, 160.0f},
        {"wide target squashed, left edge", 1, 640, 240, 0.0f, 0.0f},
        {"wide target squashed, right edge", 1, 640, 240, 640.0f, 320.0f},
        {"no height", 0, 640, 0, 320.0f, 160.0f},
    };
    for (const Case& c : cases) {
        gfx_rdp.squashed = c.squashed;
        EXPECT_FLOAT_EQ(gfx_target_point(c.w, c.h, c.x), c.want) << c.what;
    }
    gfx_rdp.squashed = 0;
}

// ---------------------------------------------------------------------------

enum : u32 { FB = 0x80100000, ZB = 0x80140000, TEXELS = 0x80300000, IMAGE = 0x80310000, SHADOW = 0x80320000 };

class Rects : public GfxTest {
protected:
    SoftStateSaver saved{SOFT_KEEP_TARGETS};
    void SetUp() override {
        GfxTest::SetUp();
        port_fpu_enable_flush_to_zero();
        gfx_rects_forget();
    }
    // Draws go into a 16-bit picture in RAM at IMAGE, `width` x 16 pixels,
    // filled with 0xEEEE, the scissor over all of it.
    void target_ram_picture(u32 width) {
        memset(port_ram_ptr(IMAGE), 0xEE, width * 2 * 16);
        gfx_rdp.cimg_kind = GFX_CIMG_RAM;
        gfx_rdp.cimg_address = IMAGE;
        gfx_rdp.cimg_size = 2;
        gfx_rdp.cimg_width = width;
        gfx_rdp.scissor_raw[2] = 4 * width;
        gfx_rdp.scissor_raw[3] = 4 * 16;
    }
    // A task over `list` through the real rasteriser; the picture after it.
    const u32* draw(DlAsm& a) {
        a.end();
        gfx_run_task(LIST_A, 1, FB);
        s32 w = 0, h = 0;
        const u32* p = gfx_soft_get_picture(&w, &h);
        EXPECT_EQ(w, 320);
        EXPECT_EQ(h, 240);
        return p;
    }
    // A 16-bit texture of 8 x 4 texels at TEXELS, loaded into tile 0.
    void load_texture(const u16* texels) {
        for (int i = 0; i < 32; i++) {
            port_ram_ptr(TEXELS)[2 * i] = (u8)(texels[i] >> 8);
            port_ram_ptr(TEXELS)[2 * i + 1] = (u8)texels[i];
        }
        gfx_dl_settimg(0xFDu << 24 | 2u << 19 | 7, TEXELS);
        gfx_dl_settile(0xF5u << 24 | 2u << 19, 7u << 24);
        gfx_dl_loadblock(0xF3u << 24, 7u << 24 | 31u << 12 | 1024);
        gfx_dl_settile(0xF5u << 24 | 2u << 19 | 2u << 9, 0);
        gfx_dl_settilesize(0xF2u << 24, 7u << 14 | 3u << 2);
    }
    // The 8 x 4 texture put big-endian in RAM at `at`, and the list's
    // commands that load it into texture memory (image, load tile, block).
    void list_load(DlAsm& a, const u16* texels, u32 at) {
        for (int i = 0; i < 32; i++) {
            port_ram_ptr(at)[2 * i] = (u8)(texels[i] >> 8);
            port_ram_ptr(at)[2 * i + 1] = (u8)texels[i];
        }
        a.cmd(0xFDu << 24 | 2u << 19 | 7, at);
        a.cmd(0xF5u << 24 | 2u << 19, 7u << 24);
        a.cmd(0xF3u << 24, 7u << 24 | 31u << 12 | 1024);
    }
    // The same texture put in RAM and loaded by the list's own commands;
    // `wrap` holds the render tile's clamp, mirror and mask bits.
    void list_texture(DlAsm& a, const u16* texels, u32 wrap = 0) {
        list_load(a, texels, TEXELS);
        a.cmd(0xF5u << 24 | 2u << 19 | 2u << 9, wrap);
        a.cmd(0xF2u << 24, 7u << 14 | 3u << 2);
    }
    u16 at(u32 image, u32 width, u32 x, u32 y) {
        const u8* p = port_ram_ptr(image + (y * width + x) * 2);
        return (u16)(p[0] << 8 | p[1]);
    }
};

TEST_F(Rects, FillRectanglesCoverTheirMappedPixels) {
    DlAsm a(LIST_A);
    a.game_picture(FB, ZB);
    a.othermode_h(20, 2, 3u << 20);  // fill cycle
    a.fillcolor(0xF801F801);         // red
    // (48, 80)-(404, 236): lowered by 8, inclusive: (40, 80)-(400, 240),
    // target columns 11 to 110 and rows 22 to 66.
    a.fillrect(48, 80, 404, 236);
    const u32* p = draw(a);
    ASSERT_NE(p, nullptr);
    auto px = [&](int x, int y) { return p[y * 320 + x] & 0xFFFFFF; };
    EXPECT_EQ(px(11, 22), 0xFF0000u);
    EXPECT_EQ(px(110, 66), 0xFF0000u);
    EXPECT_EQ(px(60, 40), 0xFF0000u);
    EXPECT_NE(px(10, 40), 0xFF0000u);
    EXPECT_NE(px(111, 40), 0xFF0000u);
    EXPECT_NE(px(60, 21), 0xFF0000u);
    EXPECT_NE(px(60, 67), 0xFF0000u);
}

TEST_F(Rects, ATextureRectangleCopyingThePictureAtTheLeftEdgeAdvancesItsTexture) {
    DlAsm a(LIST_A);
    a.game_picture(FB, ZB);
    // The texture image is as wide as the picture: the rectangle copies it.
    a.cmd(0xFDu << 24 | 2u << 19 | 319, FB);
    a.texrect(0, 0, 400, 200, 0, 0, 0, 1024, 1024);
    draw(a);
    // The cut-off 2 pixels are 2 texels (64 in s10.5); the corner starts at 0.
    EXPECT_EQ(gfx_rects.corner[0].s, 64);
    EXPECT_EQ(gfx_rects.corner[0].x, 0);
    EXPECT_EQ(gfx_rects.exact_s, 1);
    // A texture image of another width is not a copy: the corner is cut.
    gfx_rects_forget();
    DlAsm b(LIST_A);
    b.cimg(2, 320, FB);
    b.zimg(ZB);
    b.cmd(0xFDu << 24 | 2u << 19 | 31, TEXELS);
    b.texrect(0, 0, 400, 200, 0, 0, 0, 1024, 1024);
    draw(b);
    EXPECT_EQ(gfx_rects.corner[0].s, 0);
    EXPECT_EQ(gfx_rects.corner[0].x, 0);
}

TEST_F(Rects, ACopyModeSpriteIsDrawnWithItsTexelsAtTheirMappedPixels) {
    // 8 x 4 texels, each a colour RGBA5551 holds exactly; opaque.
    u16 texels[32];
    for (int i = 0; i < 32; i++) texels[i] = (u16)((i * 0x0842u + 0x1111u) | 1);
    DlAsm a(LIST_A);
    a.game_picture(FB, ZB);
    a.othermode_h(20, 2, 2u << 20);  // copy cycle
    list_texture(a, texels);
    // Corners (8, 0)-(36, 12): (0, 0)-(32, 16) inclusive after the 2-pixel
    // shift; 4.0 texels a pixel in copy mode is one.
    a.texrect(8, 0, 36, 12, 0, 0, 0, 4096, 1024);
    const u32* p = draw(a);
    ASSERT_NE(p, nullptr);
    // The record: 8 texels across, 4 down; the corners at (0, 0)-(9, 4).
    EXPECT_EQ(gfx_rects.corner[1].s, 8 * 32);
    EXPECT_EQ(gfx_rects.corner[1].t, 4 * 32);
    EXPECT_EQ(gfx_rects.corner[1].x, 9);
    EXPECT_EQ(gfx_rects.corner[1].y, 4);
    auto colour = [](u16 t) { return gfx_soft_colour_from_rgba16(t) & 0xFFFFFF; };
    EXPECT_EQ(p[0] & 0xFFFFFF, colour(texels[0]));
    EXPECT_EQ(p[3 * 320] & 0xFFFFFF, colour(texels[3 * 8]));
    EXPECT_NE(p[4 * 320] & 0xFFFFFF, colour(texels[3 * 8]));
}

// A load after a draw puts a new texture in the same place: the next
// rectangle shows it, not the one drawn before.
TEST_F(Rects, ARectangleAfterANewLoadShowsTheNewTexture) {
    u16 first[32], second[32];
    for (int i = 0; i < 32; i++) {
        first[i] = (u16)((i * 0x0842u + 0x1111u) | 1);
        second[i] = (u16)((i * 0x0842u + 0x8421u) | 1);
    }
    DlAsm a(LIST_A);
    a.game_picture(FB, ZB);
    a.othermode_h(20, 2, 2u << 20);  // copy cycle
    list_texture(a, first);
    a.texrect(8, 0, 36, 12, 0, 0, 0, 4096, 1024);
    list_load(a, second, TEXELS + 0x100);
    a.texrect(8, 0, 36, 12, 0, 0, 0, 4096, 1024);  // over the first
    const u32* p = draw(a);
    ASSERT_NE(p, nullptr);
    auto colour = [](u16 t) { return gfx_soft_colour_from_rgba16(t) & 0xFFFFFF; };
    EXPECT_EQ(p[0] & 0xFFFFFF, colour(second[0]));
    EXPECT_EQ(p[3 * 320] & 0xFFFFFF, colour(second[3 * 8]));
}

TEST_F(Rects, ATextureStartNearTheTopOfItsRangeWrapsLikeOneNearZero) {
    // 8 x 4 texels repeating (masks 3 and 2). A start of 1000 texels in s
    // (125 periods) and t (250 periods) is the phase of a start at 0: the
    // rectangle, whose far corner passes 1024 texels, looks the same.
    u16 texels[32];
    for (int i = 0; i < 32; i++) texels[i] = (u16)((i * 0x0842u + 0x1111u) | 1);
    auto picture = [&](s16 s, s16 t) {
        DlAsm a(LIST_A);
        a.game_picture(FB, ZB);
        a.othermode_h(20, 2, 2u << 20);  // copy cycle
        list_texture(a, texels, 2u << 14 | 3u << 4);
        // 101 x 101 game pixels at one texel a pixel.
        a.texrect(8, 0, 408, 400, 0, s, t, 4096, 1024);
        const u32* p = draw(a);
        return std::vector<u32>(p, p + 320 * 240);
    };
    const std::vector<u32> near_zero = picture(0, 0);
    EXPECT_EQ(near_zero[0] & 0xFFFFFF, gfx_soft_colour_from_rgba16(texels[0]) & 0xFFFFFF);
    for (auto st : {std::pair<s16, s16>{32000, 0}, {0, 32000}, {32000, 32000}}) {
        const std::vector<u32> high = picture(st.first, st.second);
        for (int y = 0; y < 240; y++)
            for (int x = 0; x < 320; x++)
                ASSERT_EQ(high[y * 320 + x], near_zero[y * 320 + x])
                    << x << "," << y << " s " << st.first << " t " << st.second;
    }
}

// A fill whose combiner samples a texture reads it from the tile origin: it
// inherits neither the corners nor the exact steps of the last texture
// rectangle.
TEST_F(Rects, AFillSamplingATextureDoesNotInheritTheLastTextureRectangle) {
    u16 texels[32];
    for (int i = 0; i < 32; i++) texels[i] = (u16)((i * 0x0842u + 0x1111u) | 1);
    DlAsm a(LIST_A);
    a.game_picture(FB, ZB);
    // One cycle, colour and alpha texel 0.
    a.combine(15u << 20 | 31u << 15 | 7u << 12 | 7u << 9, 15u << 28 | 1u << 15 | 7u << 12 | 1u << 9);
    list_texture(a, texels);
    // A texture rectangle from texel (4, 2), one texel a pixel.
    a.texrect(8, 0, 24, 8, 0, 4 * 32, 2 * 32, 1024, 1024);
    a.fillcolor(0xFFFFFFFF);
    // Game pixels (100, 100)-(120, 120): target pixels about (111, 111)-(133, 133).
    a.fillrect(408, 400, 488, 480);
    const u32* p = draw(a);
    ASSERT_NE(p, nullptr);
    const u32 want = gfx_soft_colour_from_rgba16(texels[0]) & 0xFFFFFF;
    for (int xy : {113, 120, 131}) EXPECT_EQ(p[xy * 320 + xy] & 0xFFFFFF, want) << xy;
    EXPECT_EQ(p[113 * 320 + 131] & 0xFFFFFF, want);
}

TEST_F(Rects, RectanglesWithPrimitiveDepthWriteItIntoTheDepthTarget) {
    u16 texels[32];
    for (int i = 0; i < 32; i++) texels[i] = 0xFFFF;
    // Opaque red texels: drawn in colour over the green shade they give black.
    for (int i = 0; i < 32; i++) port_ram_ptr(TEXELS)[2 * i] = 0xF8, port_ram_ptr(TEXELS)[2 * i + 1] = 0x01;
    auto list = [&](DlAsm& a, u32 othermode_l, u32 othermode_h = 0) {
        a.game_picture(FB, ZB);
        // Colour texel 0 x shade, alpha texel 0.
        a.combine(1u << 20 | 4u << 15 | 7u << 12 | 7u << 9, 15u << 28 | 7u << 15 | 7u << 12 | 1u << 9);
        a.cmd(0xEFu << 24 | othermode_h, othermode_l);
        a.cmd(0xEEu << 24, 0x4000u << 16);  // primitive depth 0x4000
        a.cmd(0xFDu << 24 | 2u << 19 | 7, TEXELS);
        a.cmd(0xF5u << 24 | 2u << 19, 7u << 24);
        a.cmd(0xF3u << 24, 7u << 24 | 31u << 12 | 1024);
        a.cmd(0xF5u << 24 | 2u << 19 | 2u << 9, 0);
        a.cmd(0xF2u << 24, 7u << 14 | 3u << 2);
    };
    const u16 want = (u16)(0x4000u * 65535u / 32767u);
    // Depth from the primitive depth with depth update (colour and depth);
    // the same with force blend and a blender that keeps the picture's
    // colour (depth only: the picture stays as it was; in two-cycle mode the
    // second cycle's blender decides); without them the depth target keeps
    // its clear value.
    const u32 zrect = 1u << 2 | 1u << 5, keep_picture = 1u << 14 | 3u << 26 | 1u << 22;
    const u32 keep_second = 1u << 14 | 3u << 24 | 1u << 20, memory_alpha = 1u << 14 | 3u << 26 | 1u << 22 | 1u << 18;
    struct Pass { u32 l, h; bool keeps; };
    const Pass passes[] = {{zrect, 0, false},
                           {zrect | keep_picture, 0, true},
                           {zrect | keep_second, 1u << 20, true},  // two cycle
                           {zrect | memory_alpha, 0, false},
                           {0, 0, false}};
    for (const Pass& pass : passes) {
        const u32 l = pass.l;
        SCOPED_TRACE(l);
        DlAsm a(LIST_A);
        list(a, l, pass.h);
        a.othermode_h(20, 2, 3u << 20);  // fill cycle
        a.fillcolor(0x07C107C1);  // green: what the picture holds before
        a.fillrect(8, 0, 1156, 860);
        a.cmd(0xEFu << 24 | pass.h, l);
        // (8, 0)-(72, 64): game pixels 0-16, picture pixels 0 to 17.8.
        a.texrect(8, 0, 72, 64, 0, 0, 0, 256, 256);
        memset(port_ram_ptr(ZB), 0xEE, 2 * 320 * 8);
        const u32* p = draw(a);
        u16* depth = nullptr;
        s32 w = 0, h = 0;
        ASSERT_NE(gfx_soft_get_buffers(&depth, &w, &h), nullptr);
        // The task drew depth only through the rectangle: the game's depth
        // image is written back at its end all the same.
        EXPECT_EQ(at(ZB, 320, 5, 5), l != 0 ? gfx_ram_depth_word(want) : 0xEEEE);
        EXPECT_EQ(depth[5 * w + 5] == want, l != 0);
        EXPECT_EQ(depth[17 * w + 17] == want, l != 0);
        EXPECT_NE(depth[18 * w + 5], want);
        EXPECT_NE(depth[5 * w + 18], want);
        EXPECT_EQ((p[5 * w + 5] & 0xFFFFFF) == 0x00FF00u, pass.keeps) << std::hex << p[5 * w + 5];
    }
    // A scissor of game pixels 0-8 (picture 0 to 8.9) clips the depth written.
    DlAsm a(LIST_A);
    list(a, 1u << 2 | 1u << 5);
    a.scissor(0, 0, 8 + 32, 864);
    a.texrect(8, 0, 72, 64, 0, 0, 0, 256, 256);
    draw(a);
    u16* depth = nullptr;
    s32 w = 0, h = 0;
    ASSERT_NE(gfx_soft_get_buffers(&depth, &w, &h), nullptr);
    EXPECT_EQ(depth[5 * w + 8], want);
    EXPECT_NE(depth[5 * w + 9], want);
}

TEST_F(Rects, TheLowerRightCornerSnapsToTheFrameEdge) {
    // 1159 lowered by 8 is 1151: drawn to 1152 (the target's edge); a
    // texture step of 2 texels a pixel gives the lower-right s.
    DlAsm a(LIST_A);
    a.cimg(2, 320, FB);
    a.zimg(ZB);
    a.texrect(8, 0, 1159, 863, 0, 0, 0, 2048, 1024);
    draw(a);
    EXPECT_EQ(gfx_rects.corner[1].x, 320);
    EXPECT_EQ(gfx_rects.corner[1].y, 240);
    EXPECT_EQ(gfx_rects.corner[1].s, 1152 * 2048 >> 7);
    EXPECT_EQ(gfx_rects.exact_s, 0);
}

// Only the game's full-frame edges snap (1148..1151 across, 860..863 down,
// after the 2-pixel shift); the exact-step flags are set only for unflipped
// steps of one texel a pixel.
TEST_F(Rects, OnlyTheFrameEdgeSnapsAndOnlyUnflippedUnitStepsAreExact) {
    struct Case { const char* what; u32 lrx, lry; s16 dsdx, dtdy; int flip; u16 x1, y1; s8 exact_s, exact_t; };
    const Case cases[] = {
        {"short of the right edge", 1155, 859, 1024, -1024, 0, 319, 239, 1, -1},
        {"at the right edge", 1156, 860, 2048, 512, 0, 320, 240, 0, 0},
        {"flipped unit steps", 1156, 863, 1024, 1024, 1, 320, 240, 0, 0},
    };
    for (const Case& c : cases) {
        gfx_rects_forget();
        DlAsm a(LIST_A);
        a.cimg(2, 320, FB);
        a.zimg(ZB);
        a.cmd((c.flip ? 0xE5u : 0xE4u) << 24 | c.lrx << 12 | c.lry, 8u << 12);  // from (8, 0)
        a.cmd(0xE1u << 24, 0);
        a.cmd(0xF1u << 24, (u32)(u16)c.dsdx << 16 | (u16)c.dtdy);
        draw(a);
        EXPECT_EQ(gfx_rects.corner[1].x, c.x1) << c.what;
        EXPECT_EQ(gfx_rects.corner[1].y, c.y1) << c.what;
        EXPECT_EQ(gfx_rects.exact_s, c.exact_s) << c.what;
        EXPECT_EQ(gfx_rects.exact_t, c.exact_t) << c.what;
    }
}

TEST_F(Rects, ShadowBlurAveragesNeighboursWithRounding) {
    const u32 W = 16;
    u8* img = port_ram_ptr(SHADOW);
    for (u32 i = 0; i < W * 16; i++) img[i] = (u8)(i * 37 % 251);
    std::vector<u8> before(img, img + W * 16);
    gfx_rdp.cimg_kind = GFX_CIMG_RAM8;
    gfx_rdp.cimg_address = SHADOW;
    gfx_rdp.cimg_size = 1;
    gfx_rdp.cimg_width = W;
    gfx_dl_settimg(0xFDu << 24 | 1u << 19 | (W - 1), SHADOW);
    // The rectangle's rows 3..7 and the row below are copied first (rows 0..8);
    // the bottom neighbour repeats row 8, sources past it are left unchanged.
    auto src = [&](s32 x, s32 y) {
        x = x < 0 ? 0 : x > (s32)W - 1 ? W - 1 : x;
        y = y > 8 ? 8 : y;
        return (u32)before[y * W + x];
    };
    struct Case { s16 s, t; };
    // Half a texel in both, in s only, none; each shifted one texel right.
    // Then half a texel in both, two rows down: the last row's source is
    // past the copied rows.
    for (Case c : {Case{16 + 32, 16}, Case{16 + 32, 0}, Case{32, 0}, Case{16 + 32, 16 + 64}}) {
        memcpy(img, before.data(), before.size());
        // Destination columns 2..13, rows 3..7.
        gfx_texrect(8, 12, 56, 32, 0, (s16)(c.s + 2 * 32), (s16)(c.t + 3 * 32), 1024, 1024, 0);
        for (s32 y = 0; y < 16; y++)
            for (s32 x = 0; x < (s32)W; x++) {
                u32 want = before[y * W + x];
                if (x >= 2 && x < 14 && y >= 3 && y < 8 && y + (c.t >> 5) <= 8) {
                    s32 sx = x + 1, sy = y + (c.t >> 5);
                    bool fs = (c.s & 31) != 0, ft = (c.t & 31) != 0;
                    if (fs && ft) want = (src(sx, sy) + src(sx + 1, sy) + src(sx, sy + 1) + src(sx + 1, sy + 1) + 2) >> 2;
                    else if (fs) want = (src(sx, sy) + src(sx + 1, sy) + 1) >> 1;
                    else want = src(sx, sy);
                }
                ASSERT_EQ(img[y * W + x], want) << x << "," << y << " s " << c.s << " t " << c.t;
            }
    }
    // Other steps draw nothing into an 8-bit picture.
    memcpy(img, before.data(), before.size());
    gfx_texrect(8, 12, 56, 32, 0, 64, 96, 2048, 1024, 0);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), img));
}

TEST_F(Rects, TextureRectanglesAreCopiedIntoSixteenBitPicturesInRam) {
    u16 texels[32];
    for (int i = 0; i < 32; i++) texels[i] = (u16)(0x1000 * (i % 8) + 0x10 * (i / 8) + (i % 3 != 0));
    load_texture(texels);
    const u32 W = 40;
    target_ram_picture(W);
    // Pixels (2..8, 1..4) take texels (x - 2, y - 1); with alpha compare on,
    // texels without their alpha bit are skipped.
    gfx_rdp.othermode_l = 1;
    gfx_texrect(8, 4, 36, 20, 0, 0, 0, 1024, 1024, 0);
    for (u32 y = 0; y < 8; y++)
        for (u32 x = 0; x < 12; x++) {
            u16 want = 0xEEEE;
            if (x >= 2 && x < 9 && y >= 1 && y < 5 && (texels[(y - 1) * 8 + x - 2] & 1))
                want = texels[(y - 1) * 8 + x - 2];
            ASSERT_EQ(at(IMAGE, W, x, y), want) << x << "," << y;
        }
    EXPECT_EQ(gfx_ram_fill_pixels, 7u * 4u);
    // Flipped: s follows the rows, t the columns.
    memset(port_ram_ptr(IMAGE), 0xEE, W * 2 * 16);
    gfx_rdp.othermode_l = 0;
    gfx_texrect(0, 0, 16, 32, 0, 0, 0, 1024, 1024, 1);
    for (u32 y = 0; y < 8; y++)
        for (u32 x = 0; x < 4; x++) ASSERT_EQ(at(IMAGE, W, x, y), texels[x * 8 + y]) << x << "," << y;
    // A picture whose rows leave the game's RAM is refused.
    gfx_rdp.cimg_address = 0x803FFF00u;
    testing::internal::CaptureStderr();
    gfx_texrect(0, 0, 160, 64, 0, 0, 0, 1024, 1024, 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("texture rectangle into a RAM image at 803FFF00"),
              std::string::npos);
    // Without RAM images nothing is drawn.
    ScopedEnv off("TAMSEL_RAM_IMAGES", "0");
    gfx_switches_forget();
    gfx_rdp.cimg_address = IMAGE;
    memset(port_ram_ptr(IMAGE), 0xEE, W * 2 * 16);
    gfx_texrect(8, 4, 36, 20, 0, 0, 0, 1024, 1024, 0);
    EXPECT_EQ(at(IMAGE, W, 3, 2), 0xEEEE);
}

// With pictures alone written back (no depth), a copy out of the depth image
// would read what was never written there: it is skipped. The depth image
// spans its width times 432 bytes; with depth written back it is copied.
TEST_F(Rects, ACopyOutOfTheDepthImageIntoARamPictureIsSkippedWithoutDepthWriteBack) {
    u16 texels[32];
    for (int i = 0; i < 32; i++) texels[i] = (u16)(0x1000 * (i % 8) + 0x10 * (i / 8) + 1);
    const u32 W = 40, ZW = 320;
    struct Case { const char* what; const char* mode; u32 zimg; bool drawn; };
    const Case cases[] = {
        {"pictures alone, texture at the depth image", "c", TEXELS, false},
        {"pictures alone, texture in the depth image's last row", "c", TEXELS - ZW * 432 + 2, false},
        {"pictures alone, texture just past the depth image", "c", TEXELS - ZW * 432, true},
        {"pictures alone, no depth image", "c", 0, true},
        {"pictures and depth", "1", TEXELS, true},
    };
    for (const Case& c : cases) {
        ScopedEnv mode("TAMSEL_RAM_IMAGES", c.mode);
        gfx_switches_forget();
        load_texture(texels);
        target_ram_picture(W);
        gfx_rdp.zimg_address = c.zimg;
        gfx_rdp.zimg_width = ZW;
        gfx_texrect(8, 4, 36, 20, 0, 0, 0, 1024, 1024, 0);
        EXPECT_EQ(at(IMAGE, W, 2, 1), c.drawn ? texels[0] : 0xEEEE) << c.what;
    }
    gfx_switches_forget();
}

// In copy mode the lower-right corner is inclusive: the last row and column
// are drawn, and the step is four times the texel step.
TEST_F(Rects, ACopyModeRectangleIntoARamPictureIncludesItsLastRowAndColumn) {
    u16 texels[32];
    for (int i = 0; i < 32; i++) texels[i] = (u16)(0x1000 * (i % 8) + 0x10 * (i / 8) + 1);
    load_texture(texels);
    const u32 W = 40;
    target_ram_picture(W);
    gfx_rdp.othermode_h = 2u << 20;  // copy cycle
    // Pixels (2..5, 1..5) take texels (x - 2, y - 1), rows past the tile
    // repeating its last row.
    gfx_texrect(8, 4, 20, 20, 0, 0, 0, 4096, 1024, 0);
    for (u32 y = 0; y < 8; y++)
        for (u32 x = 0; x < 8; x++) {
            u16 want = 0xEEEE;
            if (x >= 2 && x < 6 && y >= 1 && y < 6) want = texels[(y - 1 < 3 ? y - 1 : 3) * 8 + x - 2];
            ASSERT_EQ(at(IMAGE, W, x, y), want) << x << "," << y;
        }
    EXPECT_EQ(gfx_ram_fill_pixels, 4u * 5u);
    // A scissor ending at column 4 stops the copy there.
    memset(port_ram_ptr(IMAGE), 0xEE, W * 2 * 16);
    gfx_rdp.scissor_raw[2] = 4 * 4;
    gfx_texrect(8, 4, 20, 20, 0, 0, 0, 4096, 1024, 0);
    EXPECT_EQ(at(IMAGE, W, 3, 1), texels[1]);
    EXPECT_EQ(at(IMAGE, W, 4, 1), 0xEEEE);
    // A tile whose origin is one row down (rows 1 to 3 of the texture): t 1
    // is the load's first row, and t is kept to the tile's 3 rows.
    target_ram_picture(W);
    gfx_dl_settilesize(0xF2u << 24 | 4u, 7u << 14 | 3u << 2);
    gfx_texrect(8, 4, 20, 20, 0, 0, 32, 4096, 1024, 0);
    EXPECT_EQ(at(IMAGE, W, 2, 1), texels[0]);
    EXPECT_EQ(at(IMAGE, W, 2, 2), texels[8]);
    EXPECT_EQ(at(IMAGE, W, 2, 5), texels[16]);
}

// The depth written by a rectangle follows the alpha compare: with a
// threshold compare the blend colour's alpha is the threshold, with the
// dithered compare half, without a compare (or with coverage in the alpha)
// every pixel passes. The alpha here is the primitive alpha.
TEST_F(Rects, RectangleDepthFollowsTheAlphaCompare) {
    for (int i = 0; i < 32; i++) port_ram_ptr(TEXELS)[2 * i] = port_ram_ptr(TEXELS)[2 * i + 1] = 0xFF;
    struct Case { const char* what; u32 compare; u8 prim_alpha, blend_alpha; bool written; };
    const Case cases[] = {
        {"threshold above the alpha", 1, 200, 220, false},
        {"threshold below the alpha", 1, 200, 180, true},
        {"dithered, alpha below half", 3, 100, 0, false},
        {"dithered, alpha above half", 3, 200, 255, true},
        {"no compare", 0, 0, 255, true},
        {"threshold with coverage as alpha", 1 | 2u << 12, 0, 255, true},
    };
    const u16 want = (u16)(0x4000u * 65535u / 32767u);
    for (const Case& c : cases) {
        DlAsm a(LIST_A);
        a.game_picture(FB, ZB);
        // Colour texel 0 x shade, alpha the primitive alpha.
        a.combine(1u << 20 | 4u << 15 | 7u << 12 | 7u << 9, 15u << 28 | 7u << 15 | 7u << 12 | 3u << 9);
        a.cmd(0xEFu << 24, 1u << 2 | 1u << 5 | c.compare);  // one cycle, depth from the primitive
        a.cmd(0xEEu << 24, 0x4000u << 16);
        a.cmd(0xFAu << 24, c.prim_alpha);
        a.cmd(0xF9u << 24, c.blend_alpha);
        a.cmd(0xFDu << 24 | 2u << 19 | 7, TEXELS);
        a.cmd(0xF5u << 24 | 2u << 19, 7u << 24);
        a.cmd(0xF3u << 24, 7u << 24 | 31u << 12 | 1024);
        a.cmd(0xF5u << 24 | 2u << 19 | 2u << 9, 0);
        a.cmd(0xF2u << 24, 7u << 14 | 3u << 2);
        a.texrect(8, 0, 72, 64, 0, 0, 0, 256, 256);
        draw(a);
        u16* depth = nullptr;
        s32 w = 0, h = 0;
        ASSERT_NE(gfx_soft_get_buffers(&depth, &w, &h), nullptr);
        EXPECT_EQ(depth[5 * w + 5] == want, c.written) << c.what;
    }
}

// A one-cycle combiner that subtracts a texel is worked out per pixel by the
// 2D drawer; any other is worked out at the corners and multiplied by the
// texel there. Only the first cycle counts in one-cycle mode.
TEST_F(Rects, AOneCycleRectangleSubtractingItsTexelIsCombinedPerPixel) {
    // Texels R 255, G 132, B 0, opaque.
    u16 texels[32];
    for (int i = 0; i < 32; i++) texels[i] = 0xFC01;
    // (a, b, c, d) of the colour and of the alpha of one cycle.
    struct Cycle { u32 a, b, c, d, aa, ab, ac, ad; };
    auto combine = [](DlAsm& a, const Cycle& c0, const Cycle& c1) {
        a.combine(c0.a << 20 | c0.c << 15 | c0.aa << 12 | c0.ac << 9 | c1.a << 5 | c1.c,
                  c0.b << 28 | c1.b << 24 | c1.aa << 21 | c1.ac << 18 | c0.d << 15 | c0.ab << 12 | c0.ad << 9 |
                      c1.d << 6 | c1.ab << 3 | c1.ad);
    };
    const Cycle texel_by_shade = {1, 15, 4, 7, 7, 7, 7, 6}, one_less_texel = {6, 1, 5, 7, 7, 7, 7, 6};
    const Cycle one_less_texel_clear = {6, 1, 5, 7, 7, 7, 7, 7};
    struct Case { const char* what; Cycle c0, c1; u32 want, othermode_l = 0; };
    const Case cases[] = {
        {"texel by the shade", texel_by_shade, texel_by_shade, 0x008400},
        {"one less the texel, by the environment", one_less_texel, texel_by_shade, 0x007BFF},
        // Without alpha compare or blending (blender B not 1 - A) a clear
        // result is still drawn.
        {"one less the texel, alpha 0", one_less_texel_clear, texel_by_shade, 0x007BFF, 1u << 18},
    };
    for (const Case& c : cases) {
        DlAsm a(LIST_A);
        a.game_picture(FB, ZB);
        a.othermode_h(20, 2, 3u << 20);  // fill cycle
        a.fillcolor(0x07C107C1);         // green: the picture, and the shade of the next rectangle
        a.fillrect(8, 0, 1156, 860);
        a.cmd(0xEFu << 24, c.othermode_l);  // one cycle
        a.cmd(0xFBu << 24, 0xFFFFFFFFu);
        combine(a, c.c0, c.c1);
        list_texture(a, texels);
        a.texrect(8, 0, 72, 64, 0, 0, 0, 1024, 1024);
        const u32* p = draw(a);
        ASSERT_NE(p, nullptr);
        const u32 got = p[5 * 320 + 5];
        for (int k = 0; k < 24; k += 8)
            EXPECT_NEAR((s32)(got >> k & 0xFF), (s32)(c.want >> k & 0xFF), 3) << c.what << std::hex << " " << got;
    }
}

// With bilinear filtering a rectangle is filtered when it magnifies its
// texture more than twice, or more than once while it spans at least three
// quarters of the target's width: its alternating black and white columns
// then show greys. 240 target pixels are three quarters of 320.
TEST_F(Rects, AMagnifiedRectangleIsFilteredWhenItSpansThreeQuartersOfTheTarget) {
    u16 texels[32];
    for (int i = 0; i < 32; i++) texels[i] = i % 2 ? 0xFFFF : 0x0001;
    struct Case { const char* what; u32 lrx; s16 dsdx; bool filtered; };
    const Case cases[] = {
        {"240 pixels, 0.75 texel a pixel", 872, 853, true},
        {"239 pixels, 0.75 texel a pixel", 868, 853, false},
        {"239 pixels, 0.4 texel a pixel", 868, 455, true},
    };
    for (const Case& c : cases) {
        DlAsm a(LIST_A);
        a.game_picture(FB, ZB);
        a.othermode_h(12, 2, 2u << 12);  // bilinear
        a.envcolor(0xFFFFFFFFu);
        // Texel by the environment, opaque, in both cycles.
        a.combine(1u << 20 | 5u << 15 | 7u << 12 | 7u << 9 | 1u << 5 | 5u,
                  15u << 28 | 15u << 24 | 7u << 21 | 7u << 18 | 7u << 15 | 7u << 12 | 6u << 9 | 7u << 6 | 7u << 3 | 6u);
        list_texture(a, texels);
        a.texrect(8, 0, c.lrx, 64, 0, 0, 0, c.dsdx, 512);
        const u32* p = draw(a);
        ASSERT_NE(p, nullptr);
        int greys = 0, whites = 0;
        for (int x = 0; x < 10; x++) {
            const u32 g = p[5 * 320 + x] >> 8 & 0xFF;
            greys += g > 24 && g < 231;
            whites += g >= 231;
        }
        EXPECT_GT(greys + whites, 0) << c.what;  // the rectangle is drawn
        EXPECT_EQ(greys > 0, c.filtered) << c.what;
    }
}

// A rectangle with primitive depth keeps a clamped and mirrored direction's
// mirror, clamp and all, when its mask reaches over the tile. Even rows
// opaque, odd rows clear, a tile of 4 rows, a mask of 2: within the tile
// mirrored rows 2 and 3 read rows 1 and 0, wrapped ones rows 0 and 1; past
// the tile a clamped direction repeats its last row (mirrored: row 0), an
// unclamped mirror reads row 5 as row 1.
TEST_F(Rects, RectangleDepthKeepsAClampedMirrorWhoseMaskReachesOverTheTile) {
    u16 texels[32];
    for (int i = 0; i < 32; i++) texels[i] = (i / 8) % 2 == 0 ? 0xFFFF : 0x0000;
    struct Case { const char* what; u32 cmt; bool period_2_opaque, past_tile_opaque, unmasked = false; };
    const Case cases[] = {
        {"clamped and mirrored", 3, false, true},
        {"mirrored", 1, false, false},
        {"clamped: wraps", 2, true, false},
        {"wraps", 0, true, false},
        {"no mask: wraps over the whole texture", 0, true, false, true},
    };
    const u16 want = (u16)(0x4000u * 65535u / 32767u);
    for (const Case& c : cases) {
        DlAsm a(LIST_A);
        a.game_picture(FB, ZB);
        // Alpha texel 0, compared against half.
        a.combine(1u << 20 | 4u << 15 | 7u << 12 | 7u << 9, 15u << 28 | 7u << 15 | 7u << 12 | 1u << 9);
        a.cmd(0xEFu << 24, 1u << 2 | 1u << 5 | 3);
        a.cmd(0xEEu << 24, 0x4000u << 16);
        list_texture(a, texels, c.cmt << 18 | (c.unmasked ? 0 : 1u << 14) | 3u << 4);
        // Texel rows 0-6 over picture rows 0 to 26.7: picture row 2 samples
        // texel row 0, row 11 the start of texel row 2, row 24 of texel row 5.
        a.texrect(8, 0, 72, 96, 0, 0, 0, 256, 256);
        draw(a);
        u16* depth = nullptr;
        s32 w = 0, h = 0;
        ASSERT_NE(gfx_soft_get_buffers(&depth, &w, &h), nullptr);
        EXPECT_EQ(depth[2 * w + 5], want) << c.what;
        EXPECT_EQ(depth[11 * w + 5] == want, c.period_2_opaque) << c.what;
        EXPECT_EQ(depth[24 * w + 5] == want, c.past_tile_opaque) << c.what;
    }
    // The same across: even columns opaque, a tile of 8 columns, a mask of 4.
    for (int i = 0; i < 32; i++) texels[i] = (i % 8) % 2 == 0 ? 0xFFFF : 0x0000;
    for (const Case& c : cases) {
        DlAsm a(LIST_A);
        a.game_picture(FB, ZB);
        a.combine(1u << 20 | 4u << 15 | 7u << 12 | 7u << 9, 15u << 28 | 7u << 15 | 7u << 12 | 1u << 9);
        a.cmd(0xEFu << 24, 1u << 2 | 1u << 5 | 3);
        a.cmd(0xEEu << 24, 0x4000u << 16);
        list_texture(a, texels, 2u << 14 | c.cmt << 8 | (c.unmasked ? 0 : 2u << 4));
        // Texel columns 0-10.7 over picture columns 0 to 47.4: picture column
        // 2 samples texel column 0, column 20 the start of texel column 4,
        // column 42 the start of texel column 9.
        a.texrect(8, 0, 200, 32, 0, 0, 0, 256, 256);
        draw(a);
        u16* depth = nullptr;
        s32 w = 0, h = 0;
        ASSERT_NE(gfx_soft_get_buffers(&depth, &w, &h), nullptr);
        EXPECT_EQ(depth[4 * w + 2], want) << c.what << " across";
        EXPECT_EQ(depth[4 * w + 20] == want, c.period_2_opaque) << c.what << " across";
        EXPECT_EQ(depth[4 * w + 42] == want, c.past_tile_opaque) << c.what << " across";
    }
}

}  // namespace
