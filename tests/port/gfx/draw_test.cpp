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

    gfx_put_triangle_frame(0);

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

}  // namespace
