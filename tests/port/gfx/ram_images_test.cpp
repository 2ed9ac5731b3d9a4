// RAM images: the rasteriser's picture and depth written back into the game's
// RAM in N64 formats, only the rows asked for, from the 288 x 216 samples.
#include <cstring>

#include "gfx/gfx_ram_images.h"
#include "gfx/gfx_tiles.h"
#include "gfx/soft/soft_fbfx.h"
#include "gfx/soft/soft_worker.h"
#include "gfx_fixture.h"
#include "port_fpu.h"
#include "soft/soft_state.h"

namespace {

enum : u32 { FB = 0x80100000, ZB = 0x80180000, FENCE = 0xEE };

class RamImages : public GfxTest {
protected:
    SoftStateSaver saved{SOFT_KEEP_TARGETS};
    u32* colour = nullptr;
    u16* depth = nullptr;
    s32 w = 0, h = 0;
    void SetUp() override {
        GfxTest::SetUp();
        port_fpu_enable_flush_to_zero();
        // One empty task brings the real rasteriser up with its targets.
        DlAsm a(LIST_A);
        a.end();
        gfx_run_task(LIST_A, 1, 0);
        colour = gfx_soft_get_buffers(&depth, &w, &h);
        ASSERT_NE(colour, nullptr);
        for (s32 i = 0; i < w * h; i++) {
            colour[i] = (u32)(i * 2654435761u) & 0xFFFFFF;
            depth[i] = (u16)(i * 40503u);
        }
        memset(port_ram_ptr(FB), FENCE, 0x80000);
        memset(port_ram_ptr(ZB), FENCE, 0x80000);
        gfx_rdp.main_address = FB;
        gfx_rdp.main_width = 320;
        gfx_rdp.zimg_address = ZB;
    }
    u16 at(u32 image, u32 width, u32 x, u32 y) {
        const u8* p = port_ram_ptr(image + (y * width + x) * 2);
        return (u16)(p[0] << 8 | p[1]);
    }
    // The target pixel that picture pixel (x, y), x in 2..289, samples.
    u32 sample(u32 x, u32 y) {
        u32 tx = (2 * (x - 2) + 1) * (u32)w / 576, ty = (2 * y + 1) * (u32)h / 432;
        return colour[ty * w + tx];
    }
    u16 depth_sample(u32 x, u32 y) {
        u32 tx = (2 * (x - 2) + 1) * (u32)w / 576, ty = (2 * y + 1) * (u32)h / 432;
        return depth[ty * w + tx];
    }
};

u16 rgba5551(u32 px) { return (u16)((px >> 19 & 31) << 11 | (px >> 11 & 31) << 6 | (px >> 3 & 31) << 1 | 1); }

TEST_F(RamImages, PictureRowsAreWrittenOnlyAsAsked) {
    gfx_write_ram_picture(100, 120);
    for (u32 y = 99; y <= 120; y++) {
        bool written = y >= 100 && y < 120;
        SCOPED_TRACE(y);
        if (!written) {
            EXPECT_EQ(at(FB, 320, 100, y), FENCE << 8 | FENCE);
            continue;
        }
        for (u32 x = 2; x < 290; x++) ASSERT_EQ(at(FB, 320, x, y), rgba5551(sample(x, y))) << x;
        EXPECT_EQ(at(FB, 320, 0, y), at(FB, 320, 2, y));
        EXPECT_EQ(at(FB, 320, 1, y), at(FB, 320, 2, y));
        for (u32 x = 290; x < 320; x++) EXPECT_EQ(at(FB, 320, x, y), at(FB, 320, 289, y));
    }
    EXPECT_EQ(gfx_ram_pending.picture_rows, 20u);
    // Rows past 215 are never written; a picture 288 wide is left alone.
    gfx_write_ram_picture(210, 400);
    EXPECT_EQ(at(FB, 320, 100, 216), FENCE << 8 | FENCE);
    gfx_rdp.main_width = 288;
    memset(port_ram_ptr(FB), FENCE, 0x80000);
    gfx_write_ram_picture(0, 216);
    EXPECT_EQ(at(FB, 288, 100, 10), FENCE << 8 | FENCE);
}

TEST_F(RamImages, ALoadFromTheDrawnPictureWritesTheRowsItReads) {
    gfx_rdp.main_drawn = 1;
    // 1600 16-bit texels from pixel 50 of row 10 into row 15.
    gfx_dl_settimg(0xFDu << 24 | 2u << 19, FB + 10 * 640 + 100);
    gfx_dl_settile(0xF5u << 24 | 2u << 19, 7u << 24);
    gfx_dl_loadblock(0xF3u << 24, 7u << 24 | 1599u << 12 | 1);
    EXPECT_EQ(at(FB, 320, 100, 9), FENCE << 8 | FENCE);
    EXPECT_EQ(at(FB, 320, 100, 10), rgba5551(sample(100, 10)));
    EXPECT_EQ(at(FB, 320, 100, 15), rgba5551(sample(100, 15)));
    EXPECT_EQ(at(FB, 320, 100, 16), FENCE << 8 | FENCE);
}

// After a depth clear a load from the depth image reads the rasteriser's
// depth; once a picture is drawn into the depth image (the game holds its
// paused picture there) loads read that picture as drawn, until the next
// depth clear.
TEST_F(RamImages, APictureDrawnIntoTheDepthImageIsReadAsDrawn) {
    auto load_rows_10_to_15 = [] {
        gfx_dl_settimg(0xFDu << 24 | 2u << 19, ZB + 10 * 640 + 100);
        gfx_dl_settile(0xF5u << 24 | 2u << 19, 7u << 24);
        gfx_dl_loadblock(0xF3u << 24, 7u << 24 | 1599u << 12 | 1);
    };
    gfx_rdp.depth_cleared = 1;
    load_rows_10_to_15();
    EXPECT_EQ(at(ZB, 320, 100, 12), gfx_ram_depth_word(depth_sample(100, 12)));

    memset(port_ram_ptr(ZB), FENCE, 0x80000);
    gfx_rdp.cimg_address = ZB;
    gfx_rdp.cimg_width = 320;
    gfx_flush_ram_images_before_fill();  // what a draw into the depth image does first
    load_rows_10_to_15();
    EXPECT_EQ(at(ZB, 320, 100, 12), FENCE << 8 | FENCE) << "the drawn picture stays";
    EXPECT_EQ(gfx_rdp.depth_cleared, 0);
}

TEST_F(RamImages, APictureReadsBackBitForBitOnOneCoreAndTwo) {
    // Colours that RGBA5551 holds exactly come back as they were drawn, and
    // the rows the worker converts equal those the caller does.
    for (s32 i = 0; i < w * h; i++) {
        u32 c = (u32)(i * 2654435761u);
        colour[i] = gfx_soft_colour_from_rgba16(c & 0xFFFE) & 0xFFFFFF;
    }
    std::vector<u8> one_core;
    for (int pass = 0; pass < 2; pass++) {
        // Ranges below 32 rows stay on the caller; the whole picture at once
        // is shared with the worker when it runs.
        if (pass == 1 && gfx_worker_start() != 1) break;  // a single core: nothing to share
        memset(port_ram_ptr(FB), FENCE, 0x80000);
        if (pass == 0)
            for (u32 y = 0; y < 216; y += 24) gfx_write_ram_picture(y, y + 24);
        else
            gfx_write_ram_picture(0, 216);
        for (u32 y = 0; y < 216; y++)
            for (u32 x = 2; x < 290; x++)
                ASSERT_EQ(gfx_soft_colour_from_rgba16(at(FB, 320, x, y)), sample(x, y) | 0xFF000000u) << x << "," << y;
        std::vector<u8> image(port_ram_ptr(FB), port_ram_ptr(FB) + 320 * 2 * 216);
        if (pass == 0) one_core = image;
        else EXPECT_TRUE(image == one_core);
    }
}

TEST_F(RamImages, ARowSamplesTheRightColumnsAtEveryTargetWidth) {
    // Narrow and wide targets (blocks of eight samples reaching up to 16
    // pixels, more than 16, and past the first 640) and images with 1 to 31
    // pixels after the samples, in every case each sample as one pixel alone.
    struct Case { s32 target; u32 image; };
    const Case cases[] = {{1, 291},   {100, 320}, {287, 290}, {288, 297}, {320, 320},
                          {333, 400}, {575, 321}, {576, 320}, {640, 320}, {2048, 320}};
    std::vector<u32> row;
    std::vector<u8> image;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        row.resize((size_t)c.target);
        for (s32 i = 0; i < c.target; i++) row[(size_t)i] = (u32)(i + 7) * 0x9E3779B9u;
        gfx_ram_image_maps(c.target, 240);
        image.assign(2 * (size_t)c.image + 2, FENCE);
        gfx_ram_picture_row(row.data(), image.data(), c.image);
        auto pixel = [&](u32 x) { return (u16)(image[2 * x] << 8 | image[2 * x + 1]); };
        for (u32 x = 2; x < 290; x++)
            ASSERT_EQ(pixel(x), rgba5551(row[(2 * (x - 2) + 1) * (u32)c.target / 576])) << x;
        EXPECT_EQ(pixel(0), pixel(2));
        EXPECT_EQ(pixel(1), pixel(2));
        for (u32 x = 290; x < c.image; x++) ASSERT_EQ(pixel(x), pixel(289)) << x;
        EXPECT_EQ(pixel(c.image), FENCE << 8 | FENCE);
    }
}

TEST_F(RamImages, ImagesOutsideTheGamesRamAreRefusedWithALogLine) {
    // The picture's rows would run past the end of the 4 MB.
    u32 last_rows = 0x80400000u - 320 * 2 * 100;
    memset(port_ram_ptr(last_rows), FENCE, 320 * 2 * 100);
    gfx_rdp.main_address = last_rows;
    testing::internal::CaptureStderr();
    gfx_write_ram_picture(0, 10);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("picture written back at 803F0600 (138240 bytes) lies outside the game's RAM: refused"),
              std::string::npos) << log;
    EXPECT_EQ(at(last_rows, 320, 100, 0), FENCE << 8 | FENCE);
    EXPECT_EQ(gfx_ram_pending.picture_rows, 0u);
    // The same for a depth image above the RAM and a picture beyond it.
    gfx_rdp.zimg_address = 0x80400000u;
    gfx_rdp.main_address = 0x90000000u;
    testing::internal::CaptureStderr();
    gfx_write_ram_depth(0, 10);
    gfx_write_ram_picture(0, 10);
    log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("depth written back at 80400000"), std::string::npos) << log;
    EXPECT_NE(log.find("picture written back at 90000000"), std::string::npos) << log;
    EXPECT_EQ(gfx_ram_pending.depth_rows, 0u);
}

TEST_F(RamImages, FrameBufferEffectRectanglesFillEightBitImagesOnlyOnceTheRegisterIsSet) {
    enum : u32 { IMAGE = 0x80300000 };
    memset(port_ram_ptr(IMAGE), 0, 0x10000);
    gfx_rdp.cimg_kind = GFX_CIMG_RAM8;
    gfx_rdp.cimg_address = IMAGE;
    gfx_rdp.cimg_size = 1;
    gfx_rdp.cimg_width = 64;
    EXPECT_FALSE(gfx_fbfx_enabled());
    EXPECT_FALSE(gfx_fbfx_rect(4, 4, 13, 9));
    gfx_set_fbfx_picture(0x80310000);
    EXPECT_TRUE(gfx_fbfx_enabled());
    // Columns 1 up to 13/4 rounded up, rows 1 up to 9/4 rounded up.
    EXPECT_TRUE(gfx_fbfx_rect(4, 4, 13, 9));
    for (u32 y = 0; y < 5; y++)
        for (u32 x = 0; x < 6; x++) {
            bool in = x >= 1 && x < 4 && y >= 1 && y < 3;
            EXPECT_EQ(*port_ram_ptr(IMAGE + y * 64 + x), in ? 0xFF : 0) << x << "," << y;
        }
    // Other pictures are dropped: taken, nothing written.
    gfx_rdp.cimg_size = 2;
    memset(port_ram_ptr(IMAGE), 0, 0x10000);
    EXPECT_TRUE(gfx_fbfx_rect(0, 0, 64, 64));
    EXPECT_EQ(*port_ram_ptr(IMAGE + 64 + 2), 0);
    // An 8-bit image whose rows leave the RAM is refused.
    gfx_rdp.cimg_size = 1;
    gfx_rdp.cimg_address = 0x803FFF00u;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(gfx_fbfx_rect(0, 0, 256, 256));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("frame-buffer effect at 803FFF00"), std::string::npos);
    // The main picture and the depth image are never effect targets.
    gfx_rdp.cimg_kind = GFX_CIMG_MAIN;
    EXPECT_FALSE(gfx_fbfx_rect(0, 0, 64, 64));
    gfx_set_fbfx_picture(0);
}

TEST_F(RamImages, DepthBecomesTheN64sDepthWords) {
    gfx_ram_pending.z_scale = 511;
    gfx_ram_pending.z_translation = 511;
    gfx_rdp.depth_clear_value = 0xFFFC;
    depth[0] = 65535;
    // A value never drawn is the game's clear value; 0 is z = -1 with the
    // depth mapped to [0, 1], else z = 0.
    EXPECT_EQ(gfx_ram_depth_word(65535), 0xFFFC);
    EXPECT_EQ(gfx_ram_depth_word(0), 0);
    {
        ScopedEnv near("ZUL_NEARCLIP", "0");
        gfx_switches_forget();
        // (511 + 0) x 256 = 130816: exponent 0, mantissa 130816 >> 6.
        EXPECT_EQ(gfx_ram_depth_word(0), 2044u << 2);
    }
    gfx_switches_forget();
    // The viewport's usual range (scale and translation 511) at a few depths,
    // with the depth range [0, 1] and [-1, 1].
    struct Case { u16 depth; u16 word; u16 word_nearclip; };
    const Case cases[] = {
        {1000, 0x20D8, 0x00F8}, {32768, 0x3FD0, 0x1FF0}, {60000, 0x92D4, 0x73D4}, {65534, 0xF7F8, 0xF7F0}};
    for (const Case& c : cases) {
        EXPECT_EQ(gfx_ram_depth_word(c.depth), c.word_nearclip) << c.depth;
        ScopedEnv near("ZUL_NEARCLIP", "0");
        gfx_switches_forget();
        EXPECT_EQ(gfx_ram_depth_word(c.depth), c.word) << c.depth;
        gfx_switches_forget();
    }
    gfx_write_ram_depth(5, 7);
    for (u32 x = 2; x < 290; x++) ASSERT_EQ(at(ZB, 320, x, 5), gfx_ram_depth_word(depth_sample(x, 5))) << x;
    EXPECT_EQ(at(ZB, 320, 0, 5), FENCE << 8 | FENCE);
    EXPECT_EQ(at(ZB, 320, 100, 7), FENCE << 8 | FENCE);

    // Mode "c" writes pictures but no depth.
    ScopedEnv copy("TAMSEL_RAM_IMAGES", "c");
    gfx_switches_forget();
    gfx_write_ram_depth(10, 11);
    EXPECT_EQ(at(ZB, 320, 100, 10), FENCE << 8 | FENCE);
}

// Every row and sample of the depth image, at a word-aligned image (the
// 320-pixel target's fixed columns read and stored by whole words) and at
// one two bytes on (the same columns pixel by pixel), on one core and with
// the worker's half: only samples 2 to 289 of each row are written.
TEST_F(RamImages, DepthRowsWriteEverySampleAtAnyImageAddress) {
    ASSERT_EQ(w, 320);
    gfx_ram_pending.z_scale = 511;
    gfx_ram_pending.z_translation = 511;
    gfx_rdp.depth_clear_value = 0xFFFC;
    for (s32 i = 0; i < w * h; i++) depth[i] = (u16)(i * 40503u ^ i >> 3);
    depth[0] = 65535;  // sample 2 of row 0
    for (u32 address : {(u32)ZB, (u32)ZB + 2}) {
        SCOPED_TRACE(address);
        gfx_rdp.zimg_address = address;
        memset(port_ram_ptr(ZB), FENCE, 0x80000);
        gfx_write_ram_depth(0, 216);
        for (u32 y = 0; y < 216; y++) {
            for (u32 x = 2; x < 290; x++)
                ASSERT_EQ(at(address, 320, x, y), gfx_ram_depth_word(depth_sample(x, y))) << x << "," << y;
            ASSERT_EQ(at(address, 320, 1, y), FENCE << 8 | FENCE) << y;
            ASSERT_EQ(at(address, 320, 290, y), FENCE << 8 | FENCE) << y;
        }
        EXPECT_EQ(at(address, 320, 2, 0), 0xFFFC);  // never drawn: the clear value
    }
}

TEST_F(RamImages, TheTaskEndWritesBackWhatWasDrawnAndClearsTheMarks) {
    gfx_ram_pending.picture = 1;
    gfx_ram_images_report();
    EXPECT_EQ(at(FB, 320, 100, 215), rgba5551(sample(100, 215)));
    EXPECT_EQ(gfx_ram_pending.picture, 0);
    EXPECT_EQ(gfx_ram_pending.picture_rows, 0u);
}

TEST_F(RamImages, APictureDrawnOnlyByFillRectanglesIsWrittenBackAtTheTaskEnd) {
    // A task that only fills the picture (a screen wiped to one colour).
    DlAsm a(LIST_A);
    a.game_picture(FB, ZB);
    a.othermode_h(20, 2, 3u << 20);  // fill cycle
    a.fillcolor(0xF801F801);         // red
    a.fillrect(0, 0, 1156, 860);
    a.end();
    gfx_run_task(LIST_A, 1, FB);
    EXPECT_EQ(at(FB, 320, 100, 100), 0xF801);
    EXPECT_EQ(at(FB, 320, 0, 215), 0xF801);
}

}  // namespace
