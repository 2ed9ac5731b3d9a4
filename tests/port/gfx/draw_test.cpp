// Hand-built display lists drawn through the real rasteriser: segments, a
// nested list, matrices, vertex loads, the viewport, textures and the
// triangle stage go through the interpreter, the frame is drawn as a task and
// its screenshot is checked.
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>

#include "gfx_fixture.h"
#include "gfx/gfx_batch.h"
#include "gfx/soft/soft_shader.h"
#include "port_fpu.h"
#include "soft/soft_state.h"
#include "support/child.h"

namespace {

// G_SETCOMBINE words: colour and alpha the shade; colour texel 0 x shade.
const u32 SHADE_W0 = 0xFC000000u | 31u << 15 | 7u << 12 | 7u << 9;
const u32 SHADE_W1 = 15u << 28 | 4u << 15 | 7u << 12 | 4u << 9;
const u32 TEXEL_W0 = 0xFC000000u | 1u << 20 | 4u << 15 | 7u << 12 | 7u << 9;
const u32 TEXEL_W1 = 15u << 28 | 7u << 15 | 7u << 12 | 4u << 9;

class Draw : public GfxTest {
protected:
    SoftStateSaver saved{SOFT_KEEP_TARGETS};
    std::string dir;
    std::optional<ScopedEnv> out_env, shot_env;
    // Screenshots of task `number` into a fresh folder starting `name`, every
    // switch at its default.
    void start_pictures(const char* name, const char* number) {
        // As the program's start-up does: the renderer worker inherits this
        // thread's floating-point mode and refuses to draw without flush-to-zero.
        port_fpu_enable_flush_to_zero();
        dir = test_tmp_dir(name + std::to_string(getpid()));
        out_env.emplace("PORT_OUT", dir.c_str());
        shot_env.emplace("PORT_SHOT", number);
        for (s32& o : gfx_soft_switches.option) o = -1;
    }
    // The picture of task `number` as 0xRRGGBB pixels.
    std::vector<u32> shot(long number) {
        char name[32];
        snprintf(name, sizeof name, "/shot_%05ld.ppm", number);
        std::ifstream f(dir + name, std::ios::binary);
        std::string ppm(std::istreambuf_iterator<char>(f), {});
        const std::string header = "P6\n320 240\n255\n";
        if (ppm.size() != header.size() + 320 * 240 * 3 || ppm.compare(0, header.size(), header) != 0) return {};
        std::vector<u32> px(320 * 240);
        const u8* p = (const u8*)ppm.data() + header.size();
        for (size_t i = 0; i < px.size(); i++) px[i] = (u32)p[3 * i] << 16 | (u32)p[3 * i + 1] << 8 | p[3 * i + 2];
        return px;
    }
};

// The drawn frames' images and records (gfx_put_frame_view puts the view's).
enum : u32 { FB = FRAME_FB, ZB = FRAME_ZB, VERTS = FRAME_VERTS, MATRICES = FRAME_MATRICES, VIEWPORT = FRAME_VIEWPORT };

// The end of a list drawing the textured quad at VERTS through the matrices
// at MATRICES.
void end_with_quad(DlAsm& a) {
    a.mtx(MATRICES + 64, G_MTX_PROJECTION | G_MTX_LOAD | G_MTX_NOPUSH);
    a.mtx(MATRICES, G_MTX_LOAD | G_MTX_NOPUSH);
    a.vtx(VERTS, 0, 4);
    a.tri2(0, 1, 2, 0, 2, 3);
    a.end();
}

// Texturing on and the 8 x 8 RGBA16 texture at `texels` loaded through tile
// 7 into tile 0.
void load_texture_8x8(DlAsm& a, u32 texels) {
    a.texture(0xFFFF, 0xFFFF);
    a.cmd(0xFDu << 24 | 2u << 19, texels);                        // G_SETTIMG RGBA16
    a.cmd(0xF5u << 24 | 2u << 19, 7u << 24);                      // G_SETTILE 7
    a.cmd(0xF3u << 24, 7u << 24 | 63u << 12 | 0x200);             // G_LOADBLOCK 64 texels
    a.cmd(0xF5u << 24 | 2u << 19 | 2u << 9, 3u << 14 | 3u << 4);  // tile 0: line 2, masks 3
    a.cmd(0xF2u << 24, 28u << 12 | 28);                           // G_SETTILESIZE 8 x 8
}

GfxInputVertex vertex(s16 x, s16 y, u32 rgba, s16 s = 0, s16 t = 0) {
    return GfxInputVertex{x, y, 0, 0, s, t, {(u8)(rgba >> 24), (u8)(rgba >> 16), (u8)(rgba >> 8), (u8)rgba}};
}

TEST_F(Draw, ColouredTrianglesReachTheScreenshot) {
    start_pictures("draw_", "7");
    ScopedEnv cmneon("ZUL_CMNEON", "0");  // the band walker's own pixel code
    gfx_put_triangle_frame(0, SHADE_W0, SHADE_W1);

    gfx_run_task(LIST_A, 7, FRAME_FB);

    std::ifstream f(dir + "/shot_00007.ppm", std::ios::binary);
    ASSERT_TRUE(f.good());
    std::string ppm(std::istreambuf_iterator<char>(f), {});
    const std::string header = "P6\n320 240\n255\n";
    ASSERT_EQ(ppm.size(), header.size() + 320 * 240 * 3);
    ASSERT_EQ(ppm.compare(0, header.size(), header), 0);
    auto pixel = [&](int x, int y) {
        const u8* p = (const u8*)ppm.data() + header.size() + (y * 320 + x) * 3;
        return (u32)p[0] << 16 | (u32)p[1] << 8 | p[2];
    };
    // Screen x = (0.5 + x / 200) x 320, y = (0.5 - y / 200) x 240.
    EXPECT_EQ(pixel(40, 180), 0xFF0000u);   // inside the red triangle
    EXPECT_EQ(pixel(280, 180), 0x00FF00u);  // the green one
    EXPECT_EQ(pixel(160, 50), 0x0000FFu);   // the blue one, from the nested list
    EXPECT_EQ(pixel(160, 200), 0u);         // between them: the cleared picture
    EXPECT_EQ(pixel(150, 180), 0u);         // right of the red triangle's hypotenuse
    EXPECT_EQ(gfx_frame.frame_buffers, 1);
}

TEST_F(Draw, ATexturedQuadSamplesItsTexels) {
    start_pictures("draw_tex_", "8");

    // An 8 x 8 RGBA16 texture of four 4 x 4 squares: red, blue / blue, red.
    enum : u32 { TEXELS = 0x802B0000 };
    for (u32 y = 0; y < 8; y++)
        for (u32 x = 0; x < 8; x++) {
            u16 texel = ((x / 4 + y / 4) & 1) ? 0x003F : 0xF801;  // blue : red, alpha set
            port_ram_ptr(TEXELS)[(y * 8 + x) * 2] = (u8)(texel >> 8);
            port_ram_ptr(TEXELS)[(y * 8 + x) * 2 + 1] = (u8)texel;
        }
    gfx_put_frame_view();
    // A quad over model x, y in -50..50 with s, t 0..8 texels (10.5 units).
    dl_put_vertices(VERTS, {vertex(-50, -50, 0xFFFFFFFF, 0, 256), vertex(50, -50, 0xFFFFFFFF, 256, 256),
                            vertex(50, 50, 0xFFFFFFFF, 256, 0), vertex(-50, 50, 0xFFFFFFFF, 0, 0)});

    DlAsm a(LIST_A);
    a.cimg(2, 320, FB);
    a.zimg(ZB);
    a.viewport(VIEWPORT);
    a.scissor(0, 0, 1150, 862);
    a.cmd(TEXEL_W0, TEXEL_W1);
    load_texture_8x8(a, TEXELS);
    end_with_quad(a);

    gfx_run_task(LIST_A, 8, FB);

    std::vector<u32> px = shot(8);
    ASSERT_FALSE(px.empty());
    auto pixel = [&](int x, int y) { return px[y * 320 + x]; };
    // The quad spans x 80..240, y 60..180; t = 0 at the top.
    EXPECT_EQ(pixel(120, 90), 0xFF0000u);   // texels (0..3, 0..3): red
    EXPECT_EQ(pixel(200, 90), 0x0000FFu);   // (4..7, 0..3): blue
    EXPECT_EQ(pixel(120, 150), 0x0000FFu);
    EXPECT_EQ(pixel(200, 150), 0xFF0000u);
    EXPECT_EQ(pixel(40, 40), 0u);           // outside: the cleared picture
}

// Once the rasteriser's 64 shader records are in use, every new shader id
// takes over the last record. Triangles still gathered for the draw whose
// shader that record held must be drawn with that shader, not with the one
// a later combiner's look-up puts there.
TEST_F(Draw, GatheredTrianglesKeepTheirShaderWhenTheLastRecordIsTakenOver) {
    start_pictures("draw_recycle_", "9");
    // The records live for the program: fill them here, put them back after.
    std::vector<SoftShaderRecord> records(gfx_soft_shaders, gfx_soft_shaders + GFX_SOFT_SHADERS);
    const s32 count = gfx_soft_shader_count;
    gfx_soft_shader_count = 0;
    while (gfx_soft_shader_count < GFX_SOFT_SHADERS) gfx_soft_new_shader(0x00FFF000u + (u32)gfx_soft_shader_count);

    enum : u32 { TEXELS = 0x802B0000 };
    for (u32 i = 0; i < 64; i++) {  // 8 x 8 RGBA16, all blue
        port_ram_ptr(TEXELS)[i * 2] = 0x00;
        port_ram_ptr(TEXELS)[i * 2 + 1] = 0x3F;
    }
    gfx_put_frame_view();
    // Two textured quads (white shade) and between them a red, shade-only
    // triangle whose texture position is also on the blue texels.
    dl_put_vertices(VERTS, {vertex(-90, 10, 0xFFFFFFFF, 0, 256), vertex(-50, 10, 0xFFFFFFFF, 256, 256),
                            vertex(-50, 50, 0xFFFFFFFF, 256, 0), vertex(-90, 50, 0xFFFFFFFF, 0, 0),
                            vertex(-30, -60, 0xFF0000FF, 192, 64), vertex(30, -60, 0xFF0000FF, 192, 64),
                            vertex(0, 0, 0xFF0000FF, 192, 64),
                            vertex(50, 10, 0xFFFFFFFF, 0, 256), vertex(90, 10, 0xFFFFFFFF, 256, 256),
                            vertex(90, 50, 0xFFFFFFFF, 256, 0), vertex(50, 50, 0xFFFFFFFF, 0, 0)});

    DlAsm a(LIST_A);
    a.cimg(2, 320, FB);
    a.zimg(ZB);
    a.viewport(VIEWPORT);
    a.scissor(0, 0, 1150, 862);
    load_texture_8x8(a, TEXELS);
    a.mtx(MATRICES + 64, G_MTX_PROJECTION | G_MTX_LOAD | G_MTX_NOPUSH);
    a.mtx(MATRICES, G_MTX_LOAD | G_MTX_NOPUSH);
    a.cmd(TEXEL_W0, TEXEL_W1);
    a.vtx(VERTS, 0, 4);
    a.tri2(0, 1, 2, 0, 2, 3);
    a.cmd(SHADE_W0, SHADE_W1);
    a.vtx(VERTS + 4 * 16, 0, 3);
    a.tri1(0, 1, 2);
    a.cmd(TEXEL_W0, TEXEL_W1);
    a.vtx(VERTS + 7 * 16, 0, 4);
    a.tri2(0, 1, 2, 0, 2, 3);
    a.end();

    gfx_run_task(LIST_A, 9, FB);
    std::vector<u32> px = shot(9);
    memcpy(gfx_soft_shaders, records.data(), sizeof gfx_soft_shaders);
    gfx_soft_shader_count = count;
    ASSERT_FALSE(px.empty());
    auto pixel = [&](int x, int y) { return px[y * 320 + x]; };
    EXPECT_EQ(pixel(160, 170), 0xFF0000u);  // the shade-only triangle
    EXPECT_EQ(pixel(40, 60), 0x0000FFu);    // the quads: blue texels, white shade
    EXPECT_EQ(pixel(280, 60), 0x0000FFu);
}

}  // namespace

namespace {

// A G_SETCOMBINE from the N64 selectors of both cycles (a, b, c, d, Aa, Ab, Ac, Ad).
DisplayListCommand combine(const u8 a[8], const u8 b[8]) {
    u32 w0 = 0xFC000000u | (u32)a[0] << 20 | (u32)a[2] << 15 | (u32)a[4] << 12 | (u32)a[6] << 9 | (u32)b[0] << 5 | b[2];
    u32 w1 = (u32)a[1] << 28 | (u32)b[1] << 24 | (u32)b[4] << 21 | (u32)b[6] << 18 | (u32)a[3] << 15 |
             (u32)a[5] << 12 | (u32)a[7] << 9 | (u32)b[3] << 6 | (u32)b[5] << 3 | b[7];
    return DisplayListCommand{w0, w1};
}

TEST_F(Draw, TwoTexturesLerpedByPrimDrawThroughAPreCombinedTexture) {
    start_pictures("draw_two_", "9");

    // Texture 0 all red, texture 1 all blue, 8 x 8 RGBA16 each.
    enum : u32 { TEXELS0 = 0x802B0000, TEXELS1 = 0x802B1000 };
    for (u32 i = 0; i < 64; i++) {
        port_ram_ptr(TEXELS0)[2 * i] = 0xF8, port_ram_ptr(TEXELS0)[2 * i + 1] = 0x01;
        port_ram_ptr(TEXELS1)[2 * i] = 0x00, port_ram_ptr(TEXELS1)[2 * i + 1] = 0x3F;
    }
    gfx_put_frame_view();
    dl_put_vertices(VERTS, {vertex(-50, -50, 0xFFFFFFFF, 0, 256), vertex(50, -50, 0xFFFFFFFF, 256, 256),
                            vertex(50, 50, 0xFFFFFFFF, 256, 0), vertex(-50, 50, 0xFFFFFFFF, 0, 0)});
    // Colour: texel 0 + (texel 1 - texel 0) x prim; alpha: texel 0.
    const u8 c0[8] = {2, 1, 3, 1, 7, 7, 7, 1}, c1[8] = {0, 0, 31, 0, 0, 0, 7, 0};
    DisplayListCommand cc = combine(c0, c1);

    DlAsm a(LIST_A);
    a.cimg(2, 320, FB);
    a.zimg(ZB);
    a.viewport(VIEWPORT);
    a.scissor(0, 0, 1150, 862);
    a.cmd(cc.w0, cc.w1);
    a.cmd(0xFAu << 24, 0x80808080u);                                        // G_SETPRIMCOLOR
    a.texture(0xFFFF, 0xFFFF);
    a.cmd(0xFDu << 24 | 2u << 19, TEXELS0);                                 // G_SETTIMG RGBA16
    a.cmd(0xF5u << 24 | 2u << 19, 7u << 24);                                // G_SETTILE 7 at TMEM 0
    a.cmd(0xF3u << 24, 7u << 24 | 63u << 12 | 0x200);                       // G_LOADBLOCK 64 texels
    a.cmd(0xFDu << 24 | 2u << 19, TEXELS1);
    a.cmd(0xF5u << 24 | 2u << 19 | 256u, 7u << 24);                         // G_SETTILE 7 at TMEM 256
    a.cmd(0xF3u << 24, 7u << 24 | 63u << 12 | 0x200);
    a.cmd(0xF5u << 24 | 2u << 19 | 2u << 9, 3u << 14 | 3u << 4);            // tile 0: line 2, masks 3
    a.cmd(0xF2u << 24, 28u << 12 | 28);                                     // G_SETTILESIZE 8 x 8
    a.cmd(0xF5u << 24 | 2u << 19 | 2u << 9 | 256u, 1u << 24 | 3u << 14 | 3u << 4);  // tile 1 at TMEM 256
    a.cmd(0xF2u << 24, 1u << 24 | 28u << 12 | 28);
    end_with_quad(a);

    gfx_run_task(LIST_A, 9, FB);

    std::vector<u32> px = shot(9);
    ASSERT_FALSE(px.empty());
    // 255 + (0 - 255) x 128 / 255 = 127 red, 0 + 255 x 128 / 255 = 128 blue.
    EXPECT_EQ(px[120 * 320 + 160], 0x7F0080u);
    EXPECT_EQ(px[40 * 320 + 40], 0u);

    // Tile 1 twice as fine (shift code 15 both ways): the detail texture is
    // bound over texture 0 and stays bound for the draw.
    u32* tile1 = (u32*)port_ram_ptr(LIST_A);
    while (tile1[0] != (0xF5u << 24 | 2u << 19 | 2u << 9 | 256u)) tile1 += 2;
    tile1[1] |= 15u << 10 | 15u;
    gfx_run_task(LIST_A, 10, FB);
    EXPECT_NE(gfx_soft_detail.id, 0u);
    EXPECT_EQ(gfx_soft_detail.s_left_shift, 1u);
    EXPECT_EQ(gfx_soft_detail.factors[0], 0x80);
}

}  // namespace
