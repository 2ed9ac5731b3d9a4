// Picture shape and HUD adjustments: the aspect correction of 3D x with and
// without HUD drawing and the squashed picture, the HUD region markers, the
// HUD spread and the target column of a 320-wide game column.
#include "gfx_fixture.h"
#include "gfx/gfx_hud.h"

namespace {

using Hud = GfxTest;

void set_picture(s32 w, s32 h) { gfx_picture = {w, h, (float)w / (float)h}; }

TEST_F(Hud, ThreeDimensionalXIsCorrectedOnlyOutsideTheHudOnAnUnsquashedPicture) {
    const float persp[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, -1}, {0, 0, -2, 0}};
    dl_put_matrix(DATA, persp);
    dl_put_vertices(DATA2, {GfxInputVertex{10, 20, 30, 0, 0, 0, {9, 8, 7, 6}}});
    struct Case {
        s32 w, h;
        const char* crop;
        u32 marker;  // 0: none
        float factor;
    } cases[] = {
        {640, 360, nullptr, 0, 0.75f},              // 16:9: x narrowed to keep the 4:3 shape
        {640, 360, nullptr, GFX_TAG_PRER, 0.75f},   // crop mode 2 does not squash
        {640, 360, "1", GFX_TAG_PRER, 0.75f},
        {640, 360, "0", GFX_TAG_PRER, 1.0f},        // crop mode 0: the picture is stretched
        {640, 360, nullptr, GFX_TAG_UIIB, 1.0f},    // HUD drawing
        {320, 240, nullptr, 0, 1.0f},               // 4:3 targets need nothing
        {640, 480, nullptr, 0, 1.0f},
        {240, 240, nullptr, 0, 4.0f / 3.0f},
    };
    for (const Case& k : cases) {
        ScopedEnv crop("ZUL_CROP3D", k.crop);
        gfx_switches_forget();
        set_picture(k.w, k.h);
        DlAsm a(LIST_A);
        a.mtx(DATA, G_MTX_PROJECTION | G_MTX_LOAD);
        if (k.marker != 0) a.noop(k.marker);
        a.vtx(DATA2, 0, 1);
        a.noop(GFX_TAG_UIIE);
        a.end();
        walk(LIST_A);
        EXPECT_FLOAT_EQ(gfx_geo.vertex[0].clip[0], 10.0f * k.factor) << k.w << "x" << k.h << " " << std::hex << k.marker;
    }
}

TEST_F(Hud, RegionMarkersSetTheRegionStateAndTheEndMarkerClearsIt) {
    ScopedEnv mask("ZUL_HUD", "58");
    gfx_switches_forget();
    gfx_hud_frame_reset();
    // Kind 5, value 0x2BC, bit 11 set, bit 10 clear: message-box mode 1.
    gfx_hud_region_marker(0x48565000 | 1u << 11 | 0x2BC);
    EXPECT_EQ(gfx_hud.region_value, 0x2BC);
    EXPECT_EQ(gfx_hud.msgbox_mode, 1);
    EXPECT_FLOAT_EQ(gfx_hud.region_scale, 0.92f);
    EXPECT_EQ(gfx_hud.region_dirty, -1);
    // Bit 10 gives mode 2 whatever bit 11 says.
    gfx_hud_region_marker(0x48565000 | 3u << 10 | 0x2BC);
    EXPECT_EQ(gfx_hud.msgbox_mode, 2);
    // Limits change nothing else and mark nothing dirty.
    gfx_hud.region_dirty = 0;
    gfx_hud_region_marker(0x4856F123);
    gfx_hud_region_marker(0x4856E045);
    EXPECT_EQ(gfx_hud.right_limit, 0x123);
    EXPECT_EQ(gfx_hud.left_limit, 0x045);
    EXPECT_EQ(gfx_hud.region_dirty, 0);
    EXPECT_EQ(gfx_hud.region_value, 0x2BC);
    // Feature 3 is off in this mask: no region value, but feature 8 sets the
    // centre column; the scale goes back to 1.
    gfx_hud_region_marker(0x48563123);
    EXPECT_EQ(gfx_hud.region_value, -1);
    EXPECT_EQ(gfx_hud.centre_column, 0x123);
    EXPECT_FLOAT_EQ(gfx_hud.region_scale, 1.0f);
    EXPECT_EQ(gfx_hud.msgbox_mode, -1);
    gfx_hud_region_marker(GFX_HUD_REGION_END);
    EXPECT_EQ(gfx_hud.region_value, -1);
    EXPECT_EQ(gfx_hud.centre_column, -1);
    EXPECT_EQ(gfx_hud.right_limit, -1);
    EXPECT_EQ(gfx_hud.left_limit, -1);

    // Without ZUL_MSGBOX1TO1 a message box keeps no mode; without feature 8
    // (the default mask has it) the centre column is not set.
    ScopedEnv one("ZUL_MSGBOX1TO1", "0");
    ScopedEnv mask2("ZUL_HUD", "5");
    gfx_switches_forget();
    gfx_hud_region_marker(0x48565000 | 1u << 11 | 0x2BC);
    EXPECT_EQ(gfx_hud.msgbox_mode, -1);
    EXPECT_FLOAT_EQ(gfx_hud.region_scale, 0.92f);
    gfx_hud_region_marker(0x48563123);
    EXPECT_EQ(gfx_hud.centre_column, -1);
}

TEST_F(Hud, MarkersInAListReachTheStateAndTheFrameStartClearsItButTheScale) {
    ScopedEnv mask("ZUL_HUD", "all");
    gfx_switches_forget();
    DlAsm a(LIST_A);
    a.noop(0x48565000 | 0x100);
    a.noop(0x48563080);
    a.noop(0x48554432);  // "HUD2"
    a.end();
    walk(LIST_A);
    EXPECT_EQ(gfx_hud.region_value, 0x80);
    EXPECT_EQ(gfx_hud.centre_column, 0x80);
    EXPECT_EQ(gfx_rdp.hud_mode, 2);
    gfx_hud.region_scale = 0.75f;
    gfx_dl_frame_reset();
    EXPECT_EQ(gfx_rdp.hud_mode, 0);
    EXPECT_EQ(gfx_hud.region_value, -1);
    EXPECT_EQ(gfx_hud.centre_column, -1);
    EXPECT_EQ(gfx_hud.msgbox_mode, -1);
    EXPECT_FLOAT_EQ(gfx_hud.region_scale, 0.75f);
}

TEST_F(Hud, SpreadMovesColumnsAwayFromTheCentre) {
    struct Case {
        s32 centre, left, right;
        float x, scale, want;
    } cases[] = {
        {-1, -1, -1, 100, 2, 200},          // no centre column: scaled only
        {160, -1, -1, 100, 1, 91},          // 160 + (100 - 160) x 1.15
        {160, -1, -1, 200, 2, 412},         // (160 + 40 x 1.15) x 2
        {160, -1, 250, 200, 1, 213.5f},     // right of the centre: 200 + 90 x 0.15, as far as the limit moves
        {160, -1, 250, 100, 1, 91},         // left of the centre: spread
        {160, 120, -1, 100, 1, 100},        // left of the left limit: untouched
        {160, 120, -1, 130, 1, 125.5f},
    };
    for (const Case& k : cases) {
        gfx_hud.centre_column = k.centre;
        gfx_hud.left_limit = k.left;
        gfx_hud.right_limit = k.right;
        EXPECT_FLOAT_EQ(gfx_hud_spread_x(k.x, k.scale), k.want) << k.x << " " << k.centre << " " << k.left << " " << k.right;
    }
    ScopedEnv f("ZUL_HUD_BTNSPREAD", "1.3");
    gfx_switches_forget();
    gfx_hud.left_limit = gfx_hud.right_limit = -1;
    EXPECT_FLOAT_EQ(gfx_hud_spread_x(100, 1), 160 - 60 * 1.3f);
}

TEST_F(Hud, TargetColumnsKeepThePicturesShapeUnlessSquashed) {
    EXPECT_EQ(gfx_target_column(0, 640, 480), 1);
    EXPECT_EQ(gfx_target_column(320, 640, 480), -1);  // 641
    EXPECT_EQ(gfx_target_column(319, 640, 480), 639);
    EXPECT_EQ(gfx_target_column(0, 640, 360), 80);    // 16:9: the 4:3 picture centred
    EXPECT_EQ(gfx_target_column(160, 240, 240), 120);
    EXPECT_EQ(gfx_target_column(0, 240, 240), -1);
    gfx_rdp.squashed = 1;
    EXPECT_EQ(gfx_target_column(160, 640, 360), 320);
    EXPECT_EQ(gfx_target_column(319, 640, 360), 638);
    gfx_rdp.squashed = 0;
    ScopedEnv flare("ZUL_FLARE", "0");
    gfx_switches_forget();
    EXPECT_EQ(gfx_target_column(0, 640, 360), 0);
}

TEST_F(Hud, TheUncalledAccessorsReportSizeAndShapeScale) {
    set_picture(240, 240);
    float aspect = 0;
    s32 w = 0, h = 0;
    gfx_picture_size(&aspect, &w, &h);
    EXPECT_EQ(w, 240);
    EXPECT_EQ(h, 240);
    EXPECT_FLOAT_EQ(aspect, 1.0f);
    EXPECT_FLOAT_EQ(gfx_hud_scale(2), (240.0f / 216) / (240.0f / 288));
    EXPECT_FLOAT_EQ(gfx_hud_scale(3), 1.0f);  // feature 3 is off by default
    set_picture(640, 360);
    EXPECT_FLOAT_EQ(gfx_hud_scale(2), 1.0f);
}

}  // namespace
