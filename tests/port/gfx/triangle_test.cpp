// The triangle stage through the walk with the recording renderer: state sent
// once per change, the batch limit, draw distance, culling and clipping,
// the layers, the 8-bit shadow pictures and fog blended into the colours.
#include <algorithm>
#include <cstring>

#include "gfx_fixture.h"
#include "support/child.h"
#include "gfx/gfx_log.h"
#include "gfx/gfx_triangles.h"
#include "gfx/soft/soft_shader.h"

namespace {

enum : u32 { VERTS = 0x80280000, MATRICES = 0x80290000, VIEWPORT = 0x802A0000, SHADOW = 0x802B0000 };

const u32 SHADE_W0 = 0xFC000000u | 31u << 15 | 7u << 12 | 7u << 9;  // colour and alpha D shade
const u32 SHADE_W1 = 31u << 28 | 4u << 15 | 7u << 21 | 7u << 18 | 4u << 9;

GfxInputVertex vertex(s16 x, s16 y, s16 z, u32 rgba = 0xFFFFFFFF) {
    return GfxInputVertex{x, y, z, 0, 0, 0, {(u8)(rgba >> 24), (u8)(rgba >> 16), (u8)(rgba >> 8), (u8)rgba}};
}

class Triangles : public GfxTest {
protected:
    DlAsm a{LIST_A};
    // Viewport, scissor, the shade combiner and the projection: perspective
    // (w = z, depth z / 2) or orthographic (the identity).
    void begin(bool perspective = true) {
        float persp[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0.5f, 1}, {0, 0, 0, 0}};
        float identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
        dl_put_matrix(MATRICES, perspective ? persp : identity);
        dl_put_matrix(MATRICES + 64, identity);
        dl_put_viewport(VIEWPORT, 576, 432, 511, 584, 432, 511);
        a.viewport(VIEWPORT);
        a.scissor(0, 0, 1150, 862);
        a.cmd(SHADE_W0, SHADE_W1);
        a.mtx(MATRICES, G_MTX_PROJECTION | G_MTX_LOAD | G_MTX_NOPUSH);
        a.mtx(MATRICES + 64, G_MTX_LOAD | G_MTX_NOPUSH);
    }
    void load(const std::vector<GfxInputVertex>& v) {
        dl_put_vertices(VERTS, v);
        a.vtx(VERTS, 0, (u32)v.size());
    }
    int count(const std::string& line) { return (int)std::count(gfx_recorded.begin(), gfx_recorded.end(), line); }
    int draws() {
        int n = 0;
        for (const std::string& l : gfx_recorded) n += l.compare(0, 5, "draw ") == 0;
        return n;
    }
};

TEST_F(Triangles, StateIsSentOncePerChange) {
    begin();
    a.geometry(0xFFFFFF, G_ZBUFFER);
    a.othermode_l(5, 1, 1u << 5);
    load({vertex(-5, -5, 10), vertex(5, -5, 10), vertex(0, 5, 10)});
    a.tri1(0, 1, 2);
    a.tri1(0, 1, 2);
    a.primcolor(0x10203040);  // invalidates the draw state; nothing the renderer knows changes
    a.tri1(0, 1, 2);
    a.end();
    run_frame(LIST_A);
    EXPECT_EQ(count("depth_test 1"), 1);
    EXPECT_EQ(count("depth_write 1"), 1);
    EXPECT_EQ(count("use_alpha 1"), 1);
    int viewports = 0;
    for (const std::string& l : gfx_recorded) viewports += l.compare(0, 9, "viewport ") == 0;
    EXPECT_EQ(viewports, 1);
    EXPECT_EQ(count("draw 3"), 1);
    EXPECT_EQ(draws(), 1);
    // The three projected as the batch vertex is defined: x = 0.5 + x/w/2 of 320.
    ASSERT_EQ(gfx_drawn.size(), 9u);
    EXPECT_FLOAT_EQ(gfx_drawn[0].x, gfx_view.viewport[0] + 0.25f * gfx_view.viewport[2]);
    EXPECT_FLOAT_EQ(gfx_drawn[0].z, 0.75f);
    EXPECT_FLOAT_EQ(gfx_drawn[0].q, 0.1f);
}

TEST_F(Triangles, TheBatchHoldsAThousandAndTwentyFourTriangles) {
    begin();
    load({vertex(-5, -5, 10), vertex(5, -5, 10), vertex(0, 5, 10)});
    for (int i = 0; i < 1025; i++) a.tri1(0, 1, 2);
    a.end();
    run_frame(LIST_A);
    EXPECT_EQ(count("draw 1024"), 1);
    EXPECT_EQ(count("draw 1"), 1);
    EXPECT_EQ(draws(), 2);
}

TEST_F(Triangles, DrawDistanceCullingAndClipping) {
    struct Case {
        const char* name;
        u32 cull;
        std::vector<GfxInputVertex> v;
        int triangles;  // -1: some
    } cases[] = {
        {"beyond the draw distance", 0, {vertex(-5, -5, 60), vertex(5, -5, 60), vertex(0, 5, 60)}, 0},
        {"one vertex inside the distance", 0, {vertex(-5, -5, 40), vertex(5, -5, 60), vertex(0, 5, 60)}, 1},
        {"front facing, back culling", G_CULL_BACK, {vertex(-5, -5, 10), vertex(5, -5, 10), vertex(0, 5, 10)}, 1},
        {"back facing, back culling", G_CULL_BACK, {vertex(-5, -5, 10), vertex(0, 5, 10), vertex(5, -5, 10)}, 0},
        {"back facing, front culling", G_CULL_FRONT, {vertex(-5, -5, 10), vertex(0, 5, 10), vertex(5, -5, 10)}, 1},
        {"zero area, back culling", G_CULL_BACK, {vertex(-5, -5, 10), vertex(0, 0, 10), vertex(5, 5, 10)}, 0},
        {"zero area, front culling", G_CULL_FRONT, {vertex(-5, -5, 10), vertex(0, 0, 10), vertex(5, 5, 10)}, 0},
        {"both culled", G_CULL_FRONT | G_CULL_BACK, {vertex(-5, -5, 10), vertex(5, -5, 10), vertex(0, 5, 10)}, 0},
        {"crossing w = 0, front facing", G_CULL_BACK, {vertex(-5, -5, 10), vertex(5, -5, 10), vertex(0, 5, -5)}, -1},
        {"crossing w = 0, back facing", G_CULL_BACK, {vertex(-5, -5, 10), vertex(0, 5, -5), vertex(5, -5, 10)}, 0},
        {"all outside one side", 0, {vertex(20, -5, 10), vertex(30, -5, 10), vertex(25, 5, 10)}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gfx_recorded.clear();
        gfx_drawn.clear();
        a = DlAsm(LIST_A);
        begin();
        a.geometry(0, c.cull);
        load(c.v);
        a.tri1(0, 1, 2);
        a.end();
        gfx_geo.far_cull = 50;
        walk(LIST_A);
        gfx_flush_triangles();
        if (c.triangles < 0) EXPECT_GE(gfx_drawn.size(), 6u);
        else EXPECT_EQ(gfx_drawn.size(), 3u * c.triangles);
    }
}

// On the trace a clipped triangle's bounds line is preceded by what clipping
// made of its texture coordinates and colours; an unclipped one has none.
TEST_F(Triangles, TheTraceShowsWhatClippingMadeOfATriangle) {
    if (in_scenario("trace")) {
        begin();
        load({vertex(-5, -5, 10, 0x10000080), vertex(5, -5, 10, 0x20000090), vertex(0, 5, -5, 0x300000A0),
              vertex(0, 5, 10, 0x40000040)});
        a.tri1(0, 1, 2);  // crosses w = 0
        a.tri1(0, 1, 3);  // wholly in front
        a.end();
        walk(LIST_A);
        gfx_flush_triangles();
        return;
    }
    ChildResult r = run_scenario("Triangles.TheTraceShowsWhatClippingMadeOfATriangle", "trace",
                                 {{"TAMSEL_GFX_LOG", "1"}});
    ASSERT_EQ(r.status, 0) << r.err;
    const size_t clipped = r.err.find("  clipped uv out [");
    ASSERT_NE(clipped, std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("  clipped uv out [", clipped + 1), std::string::npos) << r.err;
    const std::string line = r.err.substr(clipped, r.err.find('\n', clipped) - clipped);
    EXPECT_NE(line.find("src r 16/32/48 a 128/144/160"), std::string::npos) << line;
    EXPECT_EQ(r.err.compare(clipped + line.size() + 1, 9, "  bbox n="), 0) << r.err;
    const size_t second = r.err.find("  bbox n=3 ", clipped + line.size());
    EXPECT_NE(second, std::string::npos) << r.err;
}

TEST_F(Triangles, OrthographicTrianglesFollowThePerspectiveOnes) {
    gfx_triangles_frame_reset();
    a = DlAsm(LIST_A);
    begin(false);
    load({vertex(-1, -1, 0), vertex(1, -1, 0), vertex(0, 1, 0)});
    gfx_scene_default_next = 1;
    a.tri1(0, 1, 2);
    a.end();
    walk(LIST_A);
    EXPECT_EQ(gfx_backend.layer, 1);  // the previous frame had 3D content
    gfx_triangles_frame_reset();
    gfx_scene_default_next = 0;
    walk(LIST_A);
    EXPECT_EQ(gfx_backend.layer, 0);

    // After a perspective triangle of the task, orthographic ones go to the 2D layer.
    gfx_triangles_frame_reset();
    gfx_scene_default_next = 1;
    DlAsm b(LIST_B);
    float persp[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0.5f, 1}, {0, 0, 0, 0}};
    dl_put_matrix(MATRICES + 128, persp);
    dl_put_vertices(VERTS + 256, {vertex(-5, -5, 10), vertex(5, -5, 10), vertex(0, 5, 10)});
    b.mtx(MATRICES + 128, G_MTX_PROJECTION | G_MTX_LOAD | G_MTX_NOPUSH);
    b.vtx(VERTS + 256, 0, 3);
    b.tri1(0, 1, 2);
    b.dl(LIST_A);
    b.end();
    walk(LIST_B);
    EXPECT_EQ(gfx_backend.layer, 0);
    EXPECT_EQ(gfx_backend.perspective_drawn, 1);
    gfx_scene_default_next = 0;
}

TEST_F(Triangles, ShadowPicturesAreFilledWithTheFogRed) {
    memset(port_ram_ptr(SHADOW), 0, 64 * 64);
    begin(false);
    a.cmd(0xF8000000u, 0x55000000u);  // fog colour red 0x55
    a.cimg(1, 64, SHADOW);
    a.scissor(0, 0, 256, 256);
    // The viewport maps x/w = -1..1 to 0..320 quarter-pixel units / 4.
    load({vertex(-1, 1, 0), vertex(0, 1, 0), vertex(-1, 0, 0)});
    a.tri1(0, 1, 2);
    a.end();
    walk(LIST_A);
    const u8* p = port_ram_ptr(SHADOW);
    // Screen x = tx/4 + (x/w) sx/4 = 146 - 72 = 74.. , inside the picture's 64 columns only partly.
    int set = 0;
    for (int i = 0; i < 64 * 64; i++) set += p[i] == 0x55;
    EXPECT_GT(set, 0);
    for (int i = 0; i < 64 * 64; i++) EXPECT_TRUE(p[i] == 0 || p[i] == 0x55);
    EXPECT_EQ(gfx_drawn.size(), 0u);

    // A vertex at w <= 0 draws nothing.
    memset(port_ram_ptr(SHADOW), 0, 64 * 64);
    float zero_w[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 1}, {0, 0, 0, 0}};
    dl_put_matrix(MATRICES, zero_w);
    walk(LIST_A);
    for (int i = 0; i < 64 * 64; i++) ASSERT_EQ(p[i], 0);
}

// Corners far off (as w near 0 gives them) or NaN: the box is converted with
// saturation, so the scissor (columns 8-27, rows 4-13) holds it; edges of a
// NaN corner cover nothing.
TEST_F(Triangles, ShadowTrianglesWithFarOffOrNaNCornersStayInTheScissor) {
    const float nan = __builtin_nanf(""), far = 1e18f;
    const struct {
        const char* what;
        float x[3], y[3];
        bool fills;  // the whole scissor
    } cases[] = {
        {"right and down to 1e18", {-2, far, -2}, {-2, -2, far}, true},
        {"left and up to -1e18", {40, -far, 40}, {30, 30, -far}, true},
        {"one NaN corner", {-2, nan, 40}, {-2, nan, 30}, false},
        {"three NaN corners", {nan, nan, nan}, {nan, nan, nan}, false},
    };
    for (const auto& c : cases) {
        u8* p = port_ram_ptr(SHADOW);
        memset(p, 0, 64 * 64);
        gfx_rdp.cimg_kind = GFX_CIMG_RAM8;
        gfx_rdp.cimg_address = SHADOW;
        gfx_rdp.cimg_width = 64;
        gfx_rdp.fog[0] = 0x55;
        const u32 scissor[4] = {8 * 4, 4 * 4, 28 * 4, 14 * 4};
        memcpy(gfx_rdp.scissor_raw, scissor, sizeof scissor);
        // Screen x = x / w, y = y / w.
        const s16 viewport[8] = {4, -4, 0, 0, 0, 0, 0, 0};
        memcpy(gfx_rdp.viewport_raw, viewport, sizeof viewport);
        for (int i = 0; i < 3; i++) gfx_geo.vertex[i].clip[0] = c.x[i], gfx_geo.vertex[i].clip[1] = c.y[i],
                                     gfx_geo.vertex[i].clip[3] = 1.0f;
        gfx_draw_triangle(0, 1, 2);
        int wrong = 0;
        for (int y = 0; y < 64; y++)
            for (int x = 0; x < 64; x++) {
                const bool inside = c.fills && x >= 8 && x <= 27 && y >= 4 && y <= 13;
                wrong += p[y * 64 + x] != (inside ? 0x55 : 0);
            }
        EXPECT_EQ(0, wrong) << c.what;
    }
}

TEST_F(Triangles, FogIsBlendedIntoTheColoursWhenNotPerPixel) {
    ScopedEnv px("ZUL_FOGPX", "0");
    gfx_switches_forget();
    begin();
    a.cmd(0xF8000000u, 0xFF000000u);   // fog colour red
    a.othermode_l(30, 2, 3u << 30);    // the blender takes the fog colour
    load({vertex(-5, -5, 10, 0x0000FF80), vertex(5, -5, 10, 0x0000FF80), vertex(0, 5, 10, 0x0000FF80)});
    a.tri1(0, 1, 2);
    a.end();
    walk(LIST_A);
    gfx_flush_triangles();
    ASSERT_EQ(gfx_drawn.size(), 3u);
    EXPECT_EQ(gfx_drawn[0].r, 128);  // (0 x 127 + 255 x 128) / 255
    EXPECT_EQ(gfx_drawn[0].g, 0);
    EXPECT_EQ(gfx_drawn[0].b, 127);  // (255 x 127 + 0 x 128) / 255
}

// Per-pixel fog takes the fog colour of the draw: a new colour between two
// triangles of one state reaches the rasteriser for the second, and the first
// is drawn with the colour it was given.
TEST_F(Triangles, ANewFogColourReachesPerPixelFogBeforeTheNextTriangle) {
    begin();
    a.othermode_l(18, 14, 3u << 30 | 1u << 18);  // the blender takes the fog colour, no alpha: fog per pixel
    load({vertex(-5, -5, 10), vertex(5, -5, 10), vertex(0, 5, 10)});
    a.cmd(0xF8000000u, 0xFF000000u);  // red
    a.tri1(0, 1, 2);
    a.cmd(0xF8000000u, 0x0000FF00u);  // blue
    a.tri1(0, 1, 2);
    a.end();
    walk(LIST_A);
    EXPECT_EQ(draws(), 1);  // the red triangle, drawn before the change
    gfx_flush_triangles();
    EXPECT_EQ(draws(), 2);
    const SoftDrawState& s = gfx_soft_draw_state;
    EXPECT_EQ(s.fog_on, 1);
    EXPECT_EQ(s.fog_r, 0);
    EXPECT_EQ(s.fog_b, 255);
}

// A viewport or a scissor set between two triangles of one draw state
// reaches the rasteriser before the second: it bounds what the rasteriser
// draws.
TEST_F(Triangles, AViewportOrScissorOfItsOwnReachesTheRasteriserBeforeTheNextTriangle) {
    begin();
    load({vertex(-5, -5, 10), vertex(5, -5, 10), vertex(0, 5, 10)});
    a.tri1(0, 1, 2);
    a.scissor(0, 0, 584, 862);  // the left half
    a.tri1(0, 1, 2);
    dl_put_viewport(VIEWPORT + 16, 288, 216, 511, 296, 216, 511);  // the upper-left quarter
    a.viewport(VIEWPORT + 16);
    a.tri1(0, 1, 2);
    a.end();
    walk(LIST_A);
    gfx_flush_triangles();
    std::vector<std::string> seen;
    for (const std::string& l : gfx_recorded)
        if (l.compare(0, 5, "draw ") == 0 || l.compare(0, 8, "scissor ") == 0 || l.compare(0, 9, "viewport ") == 0)
            seen.push_back(l.substr(0, l.find(' ')));
    EXPECT_EQ(seen, (std::vector<std::string>{"viewport", "scissor", "draw", "scissor", "draw", "viewport", "draw"}));
    const s16* s = gfx_view.scissor;
    const s16* v = gfx_view.viewport;
    EXPECT_EQ(count("scissor " + std::to_string(s[0]) + " " + std::to_string(s[1]) + " " + std::to_string(s[2]) + " " +
                    std::to_string(s[3])),
              1);
    EXPECT_EQ(count("viewport " + std::to_string(v[0]) + " " + std::to_string(v[1]) + " " + std::to_string(v[2]) +
                    " " + std::to_string(v[3])),
              1);
    EXPECT_LT(s[2], 200);
    EXPECT_LT(v[2], 200);
}

}  // namespace
