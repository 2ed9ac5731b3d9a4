// The frame cycle against the recording renderer, the settings it reads
// once, the texture-dump hook, the screenshot path and the switch table.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "gfx_fixture.h"
#include "gfx/gfx_log.h"
#include "gfx/soft/soft_backend.h"
#include "gfx/gfx_task.h"
#include "port_task.h"
#include "support/child.h"
#include "port_os.h"

namespace {

using Frame = GfxTest;

std::vector<std::string> without_shaders(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const std::string& l : lines)
        if (l.rfind("new_shader", 0) != 0 && l != "unload_shader") out.push_back(l);
    return out;
}

TEST_F(Frame, InitPushesTheBelievedStateAndCreatesTheGamesShaders) {
    for (const char* bootsync : {(const char*)nullptr, "0"}) {
        ScopedEnv env("ZUL_BOOTSYNC", bootsync);
        gfx_switches_forget();
        gfx_recorded.clear();
        gfx_init(&gfx_window_ops, &gfx_recording_ops, "t", 1);
        std::vector<std::string> want = {"init"};
        if (bootsync == nullptr)
            want.insert(want.end(), {"depth_test 0", "depth_write 0", "decal 0", "use_alpha 0"});
        EXPECT_EQ(without_shaders(gfx_recorded), want);
    }
    // The 26 ids were created once, by the fixture's own initialisation.
    EXPECT_EQ(gfx_recorder_known_shaders, 26);
    EXPECT_EQ(gfx_geo.stack.depth, 1);
    EXPECT_EQ(gfx_geo.projection.m[3][3], 1.0f);
}

TEST_F(Frame, OneFrameStartsDrawsAndEndsTheRenderersFrame) {
    DlAsm a(LIST_A);
    a.noop();
    a.end();
    run_frame(LIST_A);
    EXPECT_EQ(gfx_recorded, (std::vector<std::string>{"start_frame", "end_frame", "finish"}));
    EXPECT_EQ(gfx_frame_counter(), 1u);
    EXPECT_EQ(gfx_rdp.command_count, 2u);
    // A physical list address goes through segment 0 to game RAM.
    gfx_recorded.clear();
    run_frame(LIST_A & 0x7FFFFF);
    EXPECT_EQ(gfx_rdp.command_count, 2u);
    EXPECT_EQ(gfx_frame_counter(), 2u);
}

TEST_F(Frame, TaskResetKeepsColoursAndClearsThePerTaskState) {
    gfx_rdp.prim[0] = 9;
    gfx_rdp.clip_ratio = 5;
    gfx_rdp.cimg_kind = GFX_CIMG_RAM;
    gfx_rdp.ucode_load = 1;
    gfx_geo.stack.depth = 7;
    gfx_geo.light_count = 3;
    gfx_geo.normals = DATA;
    gfx_rdp.segment[4] = 0x100;
    DlAsm a(LIST_A);
    a.end();
    run_frame(LIST_A);
    EXPECT_EQ(gfx_rdp.prim[0], 9);
    EXPECT_EQ(gfx_rdp.clip_ratio, 2);
    EXPECT_EQ(gfx_rdp.cimg_kind, GFX_CIMG_MAIN);
    EXPECT_EQ(gfx_rdp.ucode_load, 0);
    EXPECT_EQ(gfx_geo.stack.depth, 1);
    EXPECT_EQ(gfx_geo.light_count, 0);
    EXPECT_EQ(gfx_geo.normals, 0u);
    EXPECT_EQ(gfx_rdp.segment[4], 0u);
}

TEST_F(Frame, DrawDistanceAndPictureSizeSettings) {
    struct Dist {
        const char* text;
        float far;
    } dists[] = {{"5000", 5000.0f}, {"5000m", 1e30f}, {"-1", 1e30f}, {"0", 1e30f}, {"2e9", 1e30f}, {nullptr, 1e30f}};
    for (const Dist& d : dists) {
        ScopedEnv env("ZUL_DRAWDIST", d.text);
        gfx_init(&gfx_window_ops, &gfx_recording_ops, "t", 1);
        EXPECT_EQ(gfx_geo.far_cull, d.far) << (d.text ? d.text : "unset");
    }
    struct Res {
        const char* text;
        s32 w, h;
    } sizes[] = {{"640x480", 640, 480}, {"640", 320, 240}, {"big", 320, 240}, {"0x480", 320, 240},
                 {"4000x10", 320, 240}, {"", 320, 240}, {nullptr, 320, 240}};
    testing::internal::CaptureStderr();
    for (const Res& r : sizes) {
        ScopedEnv env("TAMSEL_GFX_RES", r.text);
        gfx_init(&gfx_window_ops, &gfx_recording_ops, "t", 1);
        EXPECT_EQ(gfx_picture.width, r.w) << (r.text ? r.text : "unset");
        EXPECT_EQ(gfx_picture.height, r.h);
        EXPECT_FLOAT_EQ(gfx_picture.aspect, (float)r.w / r.h);
        EXPECT_EQ(gfx_soft_targets.requested[0], r.w);
    }
    // A size that does not read as one is reported, once for the setting
    // (the first such value); one out of range has its own line each time.
    std::string log = testing::internal::GetCapturedStderr();
    auto count = [&](const std::string& text) {
        size_t n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) n++;
        return n;
    };
    EXPECT_EQ(count("[port] TAMSEL_GFX_RES: \"640\" is not a picture size WxH; ignored\n"), 1u) << log;
    EXPECT_EQ(count("[port] TAMSEL_GFX_RES: "), 1u) << log;
    EXPECT_EQ(count("[gfx] TAMSEL_GFX_RES="), 2u) << log;
}

TEST_F(Frame, SwitchTableReadsEachVariableItsOwnWay) {
    struct Case {
        GfxSwitch which;
        const char* text;
        s32 value;
    } cases[] = {
        {GFX_SW_NEARCLIP, "00", 0},   {GFX_SW_NEARCLIP, "", 1},      {GFX_SW_NEARCLIP, nullptr, 1},
        {GFX_SW_VTXFLAGS, "1x", 1},   {GFX_SW_VTXFLAGS, "yes", 0},   {GFX_SW_VTXFLAGS, nullptr, 0},
        {GFX_SW_TRACEMAX, "12", 12},  {GFX_SW_TRACEMAX, nullptr, 4000},
        {GFX_SW_HUD, "35", 1 << 3 | 1 << 5}, {GFX_SW_HUD, "x", 0}, {GFX_SW_HUD, nullptr, 1012},
        {GFX_SW_HUD, "1", 1022},      {GFX_SW_HUD, "all", 1022},     {GFX_SW_HUD, "15", 1 << 1 | 1 << 5},
        {GFX_SW_HUD, "20", 1 << 2},   // a 0 turns nothing on
        {GFX_SW_CROP3D, "7", 2},      {GFX_SW_CROP3D, "0", 0},       {GFX_SW_CROP3D, "1", 1},
        {GFX_SW_FOGPX, "2", 2},       {GFX_SW_FOGPX, "1", 1},        {GFX_SW_FOGPX, "9", 2},
        {GFX_SW_RAM_IMAGES, "copy", 2}, {GFX_SW_RAM_IMAGES, "0", 0}, {GFX_SW_RAM_IMAGES, "on", 1},
        {GFX_SW_MODIFYVTX, "ab", GFX_MODIFYVTX_AB}, {GFX_SW_MODIFYVTX, "0", 0}, {GFX_SW_MODIFYVTX, "x", 1},
        {GFX_SW_CLIPEDGES, "1", 1},   {GFX_SW_CLIPEDGES, "3", 2},
        {GFX_SW_PORT_SHOT, "", 1},    {GFX_SW_PORT_SHOT, nullptr, 0},
    };
    for (const Case& k : cases)
        EXPECT_EQ(gfx_switch_parse(k.which, k.text), k.value) << gfx_switch_name(k.which) << "="
                                                               << (k.text ? k.text : "unset");
    struct FloatCase {
        GfxFloatSwitch which;
        const char* text;
        float value;
    } floats[] = {
        {GFX_SWF_HUD_MSGSCALE, "0.5", 0.92f}, {GFX_SWF_HUD_MSGSCALE, "1", 1.0f}, {GFX_SWF_HUD_MSGSCALE, "0.7", 0.7f},
        {GFX_SWF_HUD_BTNSPREAD, "1", 1.0f},   {GFX_SWF_HUD_BTNSPREAD, "1.5", 1.15f},
        {GFX_SWF_NORMFLOOR, nullptr, 0.015f}, {GFX_SWF_NORMFLOOR, "abc", 0.015f},
    };
    for (const FloatCase& k : floats) EXPECT_EQ(gfx_switch_parse_float(k.which, k.text), k.value);

    // Read once: a later change of the variable does not reach the word.
    ScopedEnv first("ZUL_NEARCLIP", "0");
    gfx_switches_forget();
    EXPECT_FALSE(gfx_nearclip_enabled());
    ScopedEnv later("ZUL_NEARCLIP", "1");
    EXPECT_FALSE(gfx_nearclip_enabled());
    EXPECT_FALSE(gfx_non_enabled());  // ZUL_NON needs the near clip
}

TEST_F(Frame, TextureDumpsStopAtFourHundredButUploadsGoOn) {
    std::string dir = test_tmp_dir("texdump_" + std::to_string(getpid()));
    ScopedEnv env("TAMSEL_TEXDUMP", dir.c_str());
    gfx_frame.saved_upload = gfx_recording_ops.upload_texture;
    gfx_frame.texdump_on = 1;
    // A 2 x 1 texture of each kind: 32-bit, 4 bits a channel, 5 bits a channel.
    u8 t32[8] = {10, 20, 30, 40, 50, 60, 70, 80};
    u8 t16[4] = {0x21, 0x03, 0xFF, 0x7F};
    gfx_texdump_hook(t32, 2, 1, 3);
    gfx_texdump_hook(t16, 2, 1, 2);
    gfx_texdump_hook(t16, 2, 1, 1);
    auto read = [&](const std::string& name) {
        std::ifstream f(dir + "/" + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    };
    EXPECT_EQ(read("tex_000_2x1_t3.ppm"), std::string("P6\n2 1\n255\n\x0A\x14\x1E\x32\x3C\x46", 17));
    EXPECT_EQ(read("tex_001_2x1_t2.ppm"), std::string("P6\n2 1\n255\n\x11\x22\x33\xFF\xFF\xFF", 17));
    // 0x0321: R 1, G 25, B 0; 0x7FFF: all 31.
    EXPECT_EQ(read("tex_002_2x1_t1.ppm"), std::string("P6\n2 1\n255\n\x08\xCD\x00\xFF\xFF\xFF", 17));

    gfx_frame.texdumps = GFX_TEXDUMP_MAX;
    gfx_recorded.clear();
    gfx_texdump_hook(t32, 2, 1, 3);
    EXPECT_EQ(access((dir + "/tex_400_2x1_t3.ppm").c_str(), F_OK), -1);
    EXPECT_EQ(gfx_recorded, (std::vector<std::string>{"upload 2 1 3"}));

    // A link planted where a dump goes is not followed.
    gfx_frame.texdumps = 5;
    std::string target = dir + "/elsewhere";
    ASSERT_EQ(symlink(target.c_str(), (dir + "/tex_005_2x1_t3.ppm").c_str()), 0);
    gfx_texdump_hook(t32, 2, 1, 3);
    EXPECT_EQ(access(target.c_str(), F_OK), -1);
    EXPECT_EQ(gfx_frame.texdumps, 6);  // the index still advances

    // A folder whose name leaves no room for a dump's: nothing is written
    // (the name cut short would be "tex_006_2x1_t3.").
    const std::string long_dir = test_long_dir("texdump_long", 495);
    ScopedEnv long_env("TAMSEL_TEXDUMP", long_dir.c_str());
    gfx_texdump_hook(t32, 2, 1, 3);
    EXPECT_EQ(folder_names(long_dir), std::vector<std::string>{});
}

TEST_F(Frame, ScreenshotPathLongerThanItsBufferIsRefused) {
    std::string folder(600, 'd');
    ScopedEnv env("PORT_OUT", folder.c_str());
    EXPECT_FALSE(gfx_write_screenshot(3));

    // A folder that exists, where the path cut to its 511 characters would
    // name another file ("shot_00003" without its ".ppm").
    const std::string near = test_long_dir("frame_shot_long", 500);
    ScopedEnv out("PORT_OUT", near.c_str());
    gfx_soft_set_target_size(8, 8, 0, 0);
    gfx_soft_init();
    gfx_soft_start_frame();
    EXPECT_FALSE(gfx_write_screenshot(3));
    EXPECT_EQ(folder_names(near), std::vector<std::string>{});
}

TEST_F(Frame, InlineTaskDrawsNothingWhenNoOutputIsWanted) {
    // Play mode (read once a process; ctest runs each test in its own) draws.
    if (port_play_mode()) GTEST_SKIP() << "play mode was read as on earlier in this process";
    ScopedEnv shot("PORT_SHOT", nullptr);
    ScopedEnv gfx("PORT_GFX", nullptr);
    gfx_switches_forget();
    OSTask task = {};
    task.type = PORT_TASK_GRAPHICS;
    task.data_ptr = LIST_A;
    EXPECT_EQ(gfx_run_task_inline(&task, 1), 0);
    EXPECT_FALSE(gfx_frame.initialised);
    EXPECT_EQ(gfx_frame_counter(), 0u);
}

}  // namespace
