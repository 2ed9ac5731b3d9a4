// A hand-built display list drawn through the real rasteriser: segments, a
// nested list, matrices, vertex loads and the viewport go through the
// interpreter, the frame is drawn as a task and its screenshot is checked.
//
// The triangle stage of the interpreter is not written yet, so this test puts
// the fixture's stand-in behind G_TRI1.
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "gfx_fixture.h"
#include "gfx/gfx_batch.h"
#include "gfx/soft/soft_shader.h"
#include "port_fpu.h"
#include "soft/soft_state.h"
#include "support/child.h"

namespace {

class Draw : public GfxTest {
protected:
    SoftStateSaver saved;
    GfxCommandHandler tri1 = gfx_dl_table[G_TRI1];
    void TearDown() override {
        gfx_dl_table[G_TRI1] = tri1;
        GfxTest::TearDown();
    }
};

enum : u32 { FB = 0x80100000, ZB = 0x80140000, VERTS = 0x80280000, MATRICES = 0x80290000, VIEWPORT = 0x802A0000 };

GfxInputVertex vertex(s16 x, s16 y, u32 rgba) {
    return GfxInputVertex{x, y, 0, 0, 0, 0, {(u8)(rgba >> 24), (u8)(rgba >> 16), (u8)(rgba >> 8), (u8)rgba}};
}

TEST_F(Draw, ColouredTrianglesReachTheScreenshot) {
    // As the program's start-up does: the renderer worker inherits this
    // thread's floating-point mode and refuses to draw without flush-to-zero.
    port_fpu_enable_flush_to_zero();
    std::string dir = test_tmp_dir("draw_" + std::to_string(getpid()));
    ScopedEnv out("PORT_OUT", dir.c_str());
    ScopedEnv shot("PORT_SHOT", "7");
    ScopedEnv cmneon("ZUL_CMNEON", "0");  // the band walker's own pixel code
    for (s32& o : gfx_soft_switches.option) o = -1;
    gfx_dl_table[G_TRI1] = gfx_stand_in_triangle;

    // Model units of 1/100: the modelview scales, the projection is the identity.
    float scale[4][4] = {{0.01f, 0, 0, 0}, {0, 0.01f, 0, 0}, {0, 0, 0.01f, 0}, {0, 0, 0, 1}};
    float identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    dl_put_matrix(MATRICES, scale);
    dl_put_matrix(MATRICES + 64, identity);
    dl_put_viewport(VIEWPORT, 576, 432, 511, 584, 432, 511);  // the whole frame
    dl_put_vertices(VERTS, {
        vertex(-90, -90, 0xFF0000FF), vertex(-10, -90, 0xFF0000FF), vertex(-90, 80, 0xFF0000FF),  // red
        vertex(10, -90, 0x00FF00FF), vertex(90, -90, 0x00FF00FF), vertex(90, 80, 0x00FF00FF),     // green
        vertex(-40, 40, 0x0000FFFF), vertex(40, 40, 0x0000FFFF), vertex(0, 90, 0x0000FFFF),       // blue
    });

    DlAsm a(LIST_A), b(LIST_B);
    a.segment(6, VERTS & 0x7FFFFF);
    a.cimg(2, 320, FB);
    a.zimg(ZB);
    a.viewport(VIEWPORT);
    a.scissor(0, 0, 1150, 862);
    a.mtx(MATRICES + 64, G_MTX_PROJECTION | G_MTX_LOAD | G_MTX_NOPUSH);
    a.mtx(MATRICES, G_MTX_LOAD | G_MTX_NOPUSH);
    a.vtx(0x06000000, 0, 6);
    a.tri1(0, 1, 2);
    a.tri1(3, 4, 5);
    a.dl(LIST_B);
    a.end();
    b.vtx(0x06000000 + 6 * 16, 0, 3);
    b.tri1(0, 1, 2);
    b.end();

    gfx_run_task(LIST_A, 7, FB);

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

}  // namespace
