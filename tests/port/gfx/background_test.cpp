// Background commands: the placement of the frame on the target in each crop
// mode (stretched, or the picture's shape kept and a frame cut at the left
// edge starting later in the image), the scales of G_BG_1CYC, and whole draws
// of 16-bit and colour-index images with the refusal of images and palettes
// outside the game's RAM.
#include <cstring>

#include "gfx_fixture.h"
#include "gfx/gfx_background.h"
#include "gfx/gfx_frame.h"
#include "gfx/gfx_ram_images.h"
#include "gfx/gfx_triangles.h"
#include "gfx/gfx_tiles.h"
#include "gfx/soft/soft_fbfx.h"
#include "port/gfx/soft/picture_support.h"

namespace {

using Background = GfxTest;

// A record with the frame (x, y)-(x + w, y + h) in pixels of the 288 x 216
// picture and an image of iw x ih texels at `image`.
GfxBgRecord record(float x, float y, float w, float h, u32 iw, u32 ih, u32 image = DATA2) {
    GfxBgRecord r = {};
    r.frame_x = (s16)(x * 4);
    r.frame_y = (s16)(y * 4);
    r.frame_w = (u16)(w * 4);
    r.frame_h = (u16)(h * 4);
    r.image_w = (u16)(iw * 4);
    r.image_h = (u16)(ih * 4);
    r.image_address = image;
    r.image_format = GFX_FMT_RGBA;
    r.image_size = GFX_SIZ_16;
    return r;
}

TEST_F(Background, PlacementByCropMode) {
    struct Case {
        const char* what;
        GfxBgRecord r;
        int copy;
        s32 crop, w, h;
        GfxBgPlacement want;
    };
    GfxBgRecord full = record(0, 0, 288, 216, 288, 216);
    GfxBgRecord left = record(-16, 0, 304, 216, 304, 216);
    GfxBgRecord scaled = full, no_x = full, no_y = full;
    scaled.scale_x = 2048;
    scaled.scale_y = 512;
    no_x.scale_y = 2048;
    no_y.scale_x = 2048;
    GfxBgRecord offset = full;
    offset.image_x = 10 * 32 + 16;  // 10.5 texels
    offset.image_y = 3 * 32;
    const float step = 216.0f / 480.0f;
    const Case cases[] = {
        {"stretched 4:3", full, 1, 0, 640, 480, {0, 0, 640, 480, 0, 0, 0.45f, step}},
        {"shape kept 4:3", full, 1, 2, 640, 480, {0, 0, 640, 480, 0, 0, step, step}},
        {"stretched 16:9", full, 1, 0, 640, 360, {0, 0, 640, 360, 0, 0, 0.45f, 0.6f}},
        {"shape kept 16:9: centred", full, 1, 2, 640, 360, {80, 0, 560, 360, 0, 0, 0.6f, 0.6f}},
        {"crop mode 1 as 2", full, 1, 1, 640, 360, {80, 0, 560, 360, 0, 0, 0.6f, 0.6f}},
        // 320.5 + (-16 - 144) x 480 / 216 = -35.06: 35 pixels cut, 35 steps in.
        {"cut at the left", left, 1, 2, 640, 480, {0, 0, 640, 480, 35 * step, 0, step, step}},
        {"cut, stretched: nothing cut", left, 1, 0, 640, 480, {-35, 0, 640, 480, 0, 0, 0.45f, step}},
        {"image start", offset, 1, 0, 288, 216, {0, 0, 288, 216, 10.5f, 3, 1, 1}},
        {"1cyc scales", scaled, 0, 0, 288, 216, {0, 0, 288, 216, 0, 0, 2, 0.5f}},
        {"1cyc without x scale", no_x, 0, 0, 288, 216, {0, 0, 288, 216, 0, 0, 1, 1}},
        {"1cyc without y scale", no_y, 0, 0, 288, 216, {0, 0, 288, 216, 0, 0, 1, 1}},
        {"copy ignores the scales", scaled, 1, 0, 288, 216, {0, 0, 288, 216, 0, 0, 1, 1}},
        {"320 x 240", full, 1, 2, 320, 240, {0, 0, 320, 240, 0, 0, 0.9f, 0.9f}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        GfxBgPlacement p;
        gfx_bg_place(k.r, k.copy, k.crop, k.w, k.h, &p);
        EXPECT_EQ(p.x0, k.want.x0);
        EXPECT_EQ(p.y0, k.want.y0);
        EXPECT_EQ(p.x1, k.want.x1);
        EXPECT_EQ(p.y1, k.want.y1);
        EXPECT_FLOAT_EQ(p.image_x, k.want.image_x);
        EXPECT_FLOAT_EQ(p.image_y, k.want.image_y);
        EXPECT_FLOAT_EQ(p.step_x, k.want.step_x);
        EXPECT_FLOAT_EQ(p.step_y, k.want.step_y);
    }
}

class BackgroundDraw : public GfxTest {
protected:
    PictureStateSaver saved;
    void SetUp() override {
        GfxTest::SetUp();
        picture_start(288, 216);
        gfx_picture = {288, 216, 288.0f / 216.0f};
        gfx_rdp.zimg_address = FRAME_ZB;
        gfx_backend.layer = 0;  // already the 2D layer: the picture is left as filled
        gfx_rdp.env[3] = 255;
        gfx_rdp.cycle[0][3] = 7;
        // The image: 2 x 2 native-order RGBA5551 texels, red, green, blue, white.
        const u16 image[4] = {0xF801, 0x07C1, 0x003F, 0xFFFF};
        memcpy(port_ram_ptr(DATA2), image, sizeof image);
        gfx_soft_frame.clear_pending = 0;  // the picture is the pattern, not a pending clear
        picture_fill(picture_main(), 3);
    }
    // The rasteriser's targets back at the size the other tests draw at.
    void TearDown() override {
        picture_start(320, 240);
        GfxTest::TearDown();
    }
    static u32 pixel(s32 x, s32 y) { return picture_main().colour[y * 288 + x]; }
    static void put(const GfxBgRecord& r) { memcpy(port_ram_ptr(DATA), &r, sizeof r); }
};

TEST_F(BackgroundDraw, ACopyBackgroundLandsOnItsFrame) {
    put(record(10, 20, 2, 2, 2, 2));
    DlAsm a(LIST_A);
    a.cmd((u32)G_BG_COPY << 24, DATA);
    a.end();
    walk(LIST_A);
    u32 outside = pixel(12, 20);
    EXPECT_EQ(pixel(10, 20), 0xFFFF0000u);
    EXPECT_EQ(pixel(11, 20), 0xFF00FF00u);
    EXPECT_EQ(pixel(10, 21), 0xFF0000FFu);
    EXPECT_EQ(pixel(11, 21), 0xFFFFFFFFu);
    EXPECT_NE(outside, 0xFFFF0000u);
    EXPECT_NE(pixel(9, 20), 0xFFFF0000u);
}

TEST_F(BackgroundDraw, AColourIndexBackgroundReadsTheLoadedPalette) {
    const u8 indices[4] = {3, 2, 1, 0};
    memcpy(port_ram_ptr(DATA2), indices, sizeof indices);
    u8* palette = port_ram_ptr(DATA2 + 0x100);
    memset(palette, 0, 512);
    palette[6] = 0xF8, palette[7] = 0x01;  // entry 3: big-endian red
    GfxBgRecord r = record(0, 0, 2, 2, 2, 2);
    r.image_format = GFX_FMT_CI;
    r.image_size = GFX_SIZ_8;
    put(r);
    gfx_tiles.tlut_address = 0;
    gfx_draw_bg(1, DATA);  // no palette loaded: nothing drawn
    EXPECT_NE(pixel(0, 0), 0xFFFF0000u);
    gfx_tiles.tlut_address = DATA2 + 0x100;
    gfx_draw_bg(1, DATA);
    EXPECT_EQ(pixel(0, 0), 0xFFFF0000u);
    // A palette that runs past the game's RAM is refused.
    picture_fill(picture_main(), 4);
    gfx_tiles.tlut_address = 0x803FFF00;
    gfx_draw_bg(1, DATA);
    EXPECT_NE(pixel(0, 0), 0xFFFF0000u);
}

TEST_F(BackgroundDraw, ImagesOutsideTheRamAndUnresolvedAddressesDrawNothing) {
    std::vector<u32> before(picture_main().colour, picture_main().colour + 288 * 216);
    // 16 x 16 texels from 0x803FFFF0: the last 496 bytes lie past the 4 MB.
    put(record(0, 0, 16, 16, 16, 16, 0x803FFFF0));
    gfx_draw_bg(1, DATA);
    EXPECT_EQ(memcmp(before.data(), picture_main().colour, before.size() * 4), 0);
    // An address that no segment resolves.
    put(record(0, 0, 2, 2, 2, 2, 0x20000000));
    gfx_draw_bg(1, DATA);
    EXPECT_EQ(memcmp(before.data(), picture_main().colour, before.size() * 4), 0);
    // A record address that is no address.
    gfx_draw_bg(1, 0x00001000);
    EXPECT_EQ(memcmp(before.data(), picture_main().colour, before.size() * 4), 0);
}

TEST_F(BackgroundDraw, OneCycleWithoutScalesDrawsAtScaleOne) {
    GfxBgRecord r = record(10, 20, 2, 2, 2, 2);
    r.scale_x = 0;
    r.scale_y = 4096;
    put(r);
    gfx_draw_bg(0, DATA);
    EXPECT_EQ(pixel(10, 20), 0xFFFF0000u);
    EXPECT_EQ(pixel(11, 21), 0xFFFFFFFFu);
}

TEST_F(BackgroundDraw, WithFrameBufferEffectsAOneCyclePictureThroughTheCombinerIsDrawnOverTheScreen) {
    // The picture in N64 byte order, as the effects read it: red, green, blue, white.
    const u8 image[8] = {0xF8, 0x01, 0x07, 0xC1, 0x00, 0x3F, 0xFF, 0xFF};
    memcpy(port_ram_ptr(DATA2), image, sizeof image);
    const u8 cycle[8] = {8, 8, 8, 1, 7, 7, 7, 1};  // colour and alpha: texel (D) alone
    memcpy(gfx_rdp.cycle[0], cycle, sizeof cycle);
    put(record(10, 20, 2, 2, 2, 2));
    const u32 untouched = pixel(11, 21);
    gfx_set_fbfx_picture(FRAME_FB);
    gfx_draw_bg(0, DATA);
    gfx_set_fbfx_picture(0);
    // The effect maps its frame from 320 x 240: (10, 20) lands on (9, 18).
    EXPECT_EQ(pixel(9, 18), 0xFFFF0000u);
    EXPECT_EQ(pixel(10, 18), 0xFF00FF00u);
    EXPECT_EQ(pixel(9, 19), 0xFF0000FFu);
    // The background drawer drew nothing.
    EXPECT_EQ(pixel(11, 21), untouched);
}

TEST_F(BackgroundDraw, ThePictureDrawnIntoARamImageSavesTheScreenThere) {
    // The game draws its frame buffer, the picture being drawn, into a 16-bit
    // image of its own: the picture is copied there, scaled to the image's
    // texels, and the screen is left as it is.
    enum : u32 { SAVE = 0x80300000, SAVE_BYTES = 96 * 72 * 2 };
    gfx_rdp.env[3] = 128;  // a one-cycle draw would otherwise go over the screen
    struct Case {
        const char* what;
        int copy;
        u32 cimg_size, cimg, image, iw, ih, fbfx;
        bool saved;
    } cases[] = {
        {"copy", 1, 2, SAVE, FRAME_FB, 96, 72, FRAME_FB, true},
        {"one cycle through the combiner", 0, 2, SAVE, FRAME_FB, 96, 72, FRAME_FB, true},
        {"the picture named in the uncached view", 1, 2, SAVE, FRAME_FB | 0x20000000u, 96, 72, FRAME_FB, true},
        {"frame-buffer effects off", 1, 2, SAVE, FRAME_FB, 96, 72, 0, false},
        {"another image", 1, 2, SAVE, DATA2, 96, 72, FRAME_FB, false},
        {"an 8-bit colour image", 1, 1, SAVE, FRAME_FB, 96, 72, FRAME_FB, false},
        {"the colour image is the picture", 1, 2, FRAME_FB, FRAME_FB, 96, 72, FRAME_FB, false},
        {"the colour image is the effects' picture", 1, 2, SAVE, FRAME_FB, 96, 72, SAVE, false},
        {"641 texels wide", 1, 2, SAVE, FRAME_FB, 641, 1, FRAME_FB, false},
        {"481 texels high", 1, 2, SAVE, FRAME_FB, 1, 481, FRAME_FB, false},
        // 13824 bytes from 0x803FF000 run past the 4 MB: refused, and no
        // other drawing either.
        {"an image running past the RAM", 1, 2, 0x803FF000, FRAME_FB, 96, 72, FRAME_FB, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        picture_fill(picture_main(), 5);
        std::vector<u32> screen(picture_main().colour, picture_main().colour + 288 * 216);
        memset(port_ram_ptr(FRAME_FB), 0x5A, 320 * 240 * 2);  // last frame's picture in RAM
        memset(port_ram_ptr(SAVE), 0xEE, SAVE_BYTES + 2);
        if (k.cimg != SAVE) memset(port_ram_ptr(k.cimg), 0xEE, 0x1000);
        std::vector<u8> ram_before(port_ram_ptr(k.cimg), port_ram_ptr(k.cimg) + 0x1000);
        put(record(0, 0, 96, 72, k.iw, k.ih, k.image));
        gfx_add_frame_buffer(FRAME_FB);  // so that another 16-bit image is one in RAM
        DlAsm a(LIST_A);
        a.cimg(2, 320, FRAME_FB);  // the picture being drawn
        a.cimg(k.cimg_size, 96, k.cimg);
        a.cmd((u32)(k.copy ? G_BG_COPY : G_BG_1CYC) << 24, DATA);
        a.end();
        gfx_set_fbfx_picture(k.fbfx);
        walk(LIST_A);
        gfx_set_fbfx_picture(0);
        const u8* ram = port_ram_ptr(k.cimg);
        if (!k.saved) {
            EXPECT_EQ(memcmp(ram, ram_before.data(), ram_before.size()), 0);
            if (k.cimg >= 0x803FF000)
                EXPECT_EQ(memcmp(screen.data(), picture_main().colour, screen.size() * 4), 0);
            continue;
        }
        EXPECT_EQ(memcmp(screen.data(), picture_main().colour, screen.size() * 4), 0);
        u32 bad = 0;
        for (u32 i = 0; i < 72; i++)
            for (u32 j = 0; j < 96; j++) {
                u16 want = gfx_soft_rgba16_from_colour(screen[(i * 3) * 288 + j * 3]);
                const u8* at = ram + (i * 96 + j) * 2;
                if (at[0] != (want >> 8) || at[1] != (u8)want) bad++;
            }
        EXPECT_EQ(bad, 0u);
        EXPECT_EQ(ram[SAVE_BYTES], 0xEE);  // nothing past the image
    }
}

}  // namespace
