// Texel coordinate rules and the depth-image textured rectangle.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "gfx/gfx_batch.h"
#include "gfx/gfx_log.h"
#include "gfx/soft/soft_arena.h"
#include "gfx/soft/soft_backend.h"
#include "gfx/soft/soft_texcoord.h"
#include "port_fpu.h"
#include "support/child.h"

namespace {

struct WrapCase {
    s32 i, size, clamp, mask, want;
};

TEST(TexCoord, WrapClampsMasksOrTakesTheRemainder) {
    const WrapCase cases[] = {
        {-1, 8, 0, -1, 7}, {9, 8, 1, 7, 7},  {13, 8, 0, 7, 5}, {-1, 8, 1, 7, 0},  {-1, 8, 0, 7, 7},
        {-1, 3, 0, -1, 2}, {3, 3, 0, -1, 0}, {4, 3, 0, -1, 1}, {-7, 3, 0, -1, 2}, {5, 0, 0, -1, 5},
        {2, 8, 1, -1, 2},  {8, 8, 1, -1, 7},
    };
    for (const WrapCase& c : cases)
        EXPECT_EQ(c.want, gfx_soft_texel_wrap(c.i, c.size, c.clamp, c.mask))
            << c.i << " " << c.size << " " << c.clamp << " " << c.mask;
}

struct MirrorCase {
    s32 i, clamp, mask, mirror, size, want;
};

TEST(TexCoord, MirrorClampsMasksMirrorsAndWraps) {
    const MirrorCase cases[] = {
        {9, 0, 8, 1, 8, 6},   // mirrored copy of the lower half
        {9, 0, 8, 1, 16, 9},  // the stored texture holds the mirror
        {-3, 4, 0, 0, 8, 0},  // clamped
        {6, 4, 0, 0, 8, 3},
        {4, 4, 0, 0, 8, 3},   // exactly at the clamp size: the last texel
        {9, 0, 8, 0, 8, 1},   // plain mask
        {4, 0, 8, 1, 8, 4},   // not in the mirrored half
        {-1, 0, 4, 1, 8, 7},  // the 8-texel texture holds the mirror of 4
        {-1, 0, 4, 1, 4, 0},  // -1 has the mask bit: mirrored to 3 - 3
        {11, 0, 0, 0, 8, 3},  // remainder by the texture size
        {-2, 0, 0, 0, 8, 6},
        {5, 0, 0, 0, 0, 5},
    };
    for (const MirrorCase& c : cases)
        EXPECT_EQ(c.want, gfx_soft_texel_mirror(c.i, c.clamp, c.mask, c.mirror, c.size))
            << c.i << " " << c.clamp << " " << c.mask << " " << c.mirror << " " << c.size;
}

// The rectangle needs the depth target and two interpreter services not
// built yet (the drain and the picture mapping), so it runs in a child whose
// placeholders return 0; the expected columns come from the same mapping.
const s32 W = 40, H = 30;

void use_target() {
    gfx_soft_set_target_size(W, H, W, H);
    gfx_soft_alloc_targets();
    s32 w, h;
    u16* d = gfx_soft_depth_target(&w, &h);
    ASSERT_NE(nullptr, d);
    ASSERT_EQ(W, w);
    for (s32 i = 0; i < W * H; i++) d[i] = (u16)(0x8000 + i);
}

bool row_in(s32 y, float y0, float y1) {
    const float py = ((float)y + 0.5f) * 240.0f / (float)H;
    return py >= y0 && py < y1;
}

bool col_in(s32 x, float x0, float x1) {
    const float px = gfx_target_point(W, H, (float)x + 0.5f);
    return px >= x0 && px < x1;
}

// Runs `test` again in a child whose placeholders return 0; true in the
// child, which then does the work.
bool in_rectangle_child(const char* test, const char* scenario) {
    if (in_scenario(scenario)) return true;
    ChildResult r = run_scenario(test, scenario, {{"PORT_SOFT_STUBS", "1"}});
    EXPECT_EQ(0, r.status) << r.out << r.err;
    return false;
}

TEST(TexCoord, DepthRectangleWritesAndRestores) {
    if (!in_rectangle_child("TexCoord.DepthRectangleWritesAndRestores", "texrect")) return;
    use_target();
    s32 w, h;
    u16* depth = gfx_soft_depth_target(&w, &h);
    const s32 sampler[6] = {0, 0, 0, 0, 0, 0};

    // Constant inputs: (255 - 0) * 255 + 128 >> 8 = 254, below a threshold of
    // 255: nothing is written, but the target is saved.
    const s16 constant[4] = {255, 0, 255, 0};
    gfx_soft_texrect(constant, 255, 0x1234, sampler, -10, -10, 400, 300, 0, 0, 0, 0);
    for (s32 i = 0; i < W * H; i++) ASSERT_EQ((u16)(0x8000 + i), depth[i]);
    EXPECT_EQ(1, gfx_soft_frame.depth_copy_saved & 1);

    // Threshold 254: the rows whose centres lie in [y0, y1) are written.
    const float y0 = 40.0f, y1 = 100.0f;  // row centres at 4, 12, ...: rows 5 to 12
    gfx_soft_texrect(constant, 254, 0x1234, sampler, -10, y0, 400, y1, 0, 0, 0, 0);
    s32 written = 0;
    for (s32 y = 0; y < H; y++)
        for (s32 x = 0; x < W; x++) {
            const bool in = row_in(y, y0, y1) && col_in(x, -10, 400);
            EXPECT_EQ(in ? 0x1234 : 0x8000 + y * W + x, depth[y * W + x]) << x << "," << y;
            written += in;
        }
    EXPECT_GT(written, 0);

    // Texel alpha through (T - 0) * 255 + 0: a texture whose alpha is 255 in
    // column 0 and 0 elsewhere, point-like (sampled at texel centres).
    u32 texels[4 * 2] = {0xFF000000u, 0, 0, 0, 0xFF000000u, 0, 0, 0};
    TextureArenaEntry saved = gfx_soft_textures[7];
    gfx_soft_textures[7] = {texels, 4, 2, 0, 0, 1, 0, 0};
    gfx_soft_texture_slots.id[0] = 7;
    const s16 texel_alpha[4] = {-1, 0, 255, 0};
    gfx_soft_texrect(texel_alpha, 128, 0x0777, sampler, -10, 0, 400, 240, 0.5f, 0.0f, 0.5f, 0.0f);
    for (s32 y = 0; y < H; y++)
        EXPECT_EQ(0x0777, depth[y * W]) << y;  // every column samples column 0
    gfx_soft_texrect(texel_alpha, 128, 0x0555, sampler, -10, 0, 400, 240, 1.5f, 0.0f, 0.5f, 0.0f);
    EXPECT_EQ(0x0777, depth[0]);  // column 1 has alpha 0: not written

    // An invalid texture draws nothing.
    gfx_soft_texture_slots.id[0] = 4096;
    gfx_soft_texrect(texel_alpha, 0, 0x0111, sampler, -10, 0, 400, 240, 0, 0, 0, 0);
    for (s32 i = 0; i < W * H; i++) ASSERT_NE(0x0111, depth[i]);

    // The restore puts back the depth from before the first rectangle.
    gfx_soft_restore_depth();
    for (s32 i = 0; i < W * H; i++) ASSERT_EQ((u16)(0x8000 + i), depth[i]);
    EXPECT_EQ(0, gfx_soft_frame.depth_copy_saved);
    gfx_soft_textures[7] = saved;
}

// The filtered alpha is rounded to the nearest of 65025ths: between texel
// alphas 0 and 1, a fraction of 127/255 gives 0 and one of 128/255 gives 1.
TEST(TexCoord, DepthRectangleRoundsTheFilteredAlpha) {
    if (!in_rectangle_child("TexCoord.DepthRectangleRoundsTheFilteredAlpha", "texrect_round")) return;
    use_target();
    s32 w, h;
    u16* depth = gfx_soft_depth_target(&w, &h);
    u32 texels[2 * 2] = {0x00000000u, 0x01000000u, 0x00000000u, 0x01000000u};
    TextureArenaEntry saved = gfx_soft_textures[7];
    gfx_soft_textures[7] = {texels, 2, 2, 1, 1, 1, 0, 0};
    gfx_soft_texture_slots.id[0] = 7;
    const s32 sampler[6] = {2, 0, 0, 2, 0, 0};  // clamped to the two texels
    const s16 alpha[4] = {-1, 0, 256, 0};      // the texel alpha as it is
    const struct {
        float s0;  // u = s0 - 0.5 everywhere (ds 0)
        u16 want;
    } cases[] = {{1.0f, 0x0100}, {1.003f, 0x0200}};  // fractions 127 and 128
    for (const auto& c : cases) {
        for (s32 i = 0; i < W * H; i++) depth[i] = 0x0100;
        gfx_soft_texrect(alpha, 1, 0x0200, sampler, -10, -10, 400, 300, c.s0, 0.0f, 0.5f, 0.0f);
        for (s32 i = 0; i < W * H; i++) ASSERT_EQ(c.want, depth[i]) << c.s0 << " at " << i;
    }
    gfx_soft_textures[7] = saved;
}

// The restore comes after the drawing before it: triangles still queued for
// the worker's bands are drawn against the rectangle's depth, not against
// the depth put back. A depth rectangle near the eye over the left half, then
// an opaque triangle over the whole target behind it, then the restore.
TEST(TexCoord, DepthRestoreComesAfterTheQueuedTriangles) {
    if (in_scenario("restore_queued")) {
        port_fpu_enable_flush_to_zero();
        const GfxRendererOps ops = gfx_soft_renderer_ops;
        gfx_soft_set_target_size(W, H, W, H);
        ops.init();
        ops.start_frame();
        ops.set_viewport(0, 0, W, H);
        ops.set_scissor(0, 0, W, H);
        const s16 constant[4] = {255, 0, 255, 255};
        const s32 sampler[6] = {};
        gfx_soft_texrect(constant, 0, 0x0100, sampler, -10, -10, 160, 300, 0, 0, 0, 0);
        ops.new_shader(1u << 9 | 1u << 21);  // shade colour and alpha
        ops.set_depth_test(true);
        ops.set_depth_write(true);
        BatchVertex tri[3] = {{0, 0, 255, 0, 0, 255, -1, -1, 0.5f, 1},
                              {0, 0, 255, 0, 0, 255, 3 * W, -1, 0.5f, 1},
                              {0, 0, 255, 0, 0, 255, -1, 3 * H, 0.5f, 1}};
        ops.draw_triangles(tri, sizeof tri, 1);
        gfx_soft_restore_depth();
        s32 w = 0, h = 0;
        const u32* colour = gfx_soft_get_picture(&w, &h);
        s32 left = 0, right = 0;
        for (s32 y = 0; y < h; y++)
            for (s32 x = 0; x < w; x++)
                if (colour[y * w + x] == 0xFFFF0000u) (col_in(x, -10, 160) ? left : right)++;
        printf("left %d right %d\n", (int)left, (int)right);
        return;
    }
    for (const char* stream : {"0", "1"}) {
        ChildResult r = run_scenario("TexCoord.DepthRestoreComesAfterTheQueuedTriangles", "restore_queued",
                                     {{"TAMSEL_THREADS", "", true}, {"YK_STREAMDRAW", stream}});
        ASSERT_EQ(0, r.status) << r.out << r.err;
        EXPECT_NE(std::string::npos, r.out.find("left 0 right " + std::to_string(W * H / 2)))
            << "streaming " << stream << ": " << r.out;
    }
}

// The rectangle takes the depth pixels whose centres lie inside it, its
// left and top edges included and its right and bottom ones not. Here the
// picture is the target's size times 8, so the centres lie at 8k + 4.
TEST(TexCoord, DepthRectangleTakesThePixelsWhoseCentresLieInside) {
    if (!in_rectangle_child("TexCoord.DepthRectangleTakesThePixelsWhoseCentresLieInside", "texrect_edges"))
        return;
    use_target();
    s32 w, h;
    u16* depth = gfx_soft_depth_target(&w, &h);
    const s16 constant[4] = {255, 0, 255, 255};
    const s32 sampler[6] = {};
    const struct {
        float x0, y0, x1, y1;
        s32 col0, col1, row0, row1;  // the pixels written: [col0, col1) x [row0, row1)
    } cases[] = {
        {44, 40, 99, 100, 5, 12, 5, 12},       // on a centre at the left, between at the right
        {36, 44, 100, 92, 4, 12, 5, 11},       // on centres at all four edges
        {36.5f, 44.5f, 43.5f, 51.5f, 0, 0, 0, 0},  // between two centres both ways: none
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x0 << " " << c.y0 << " " << c.x1 << " " << c.y1);
        for (s32 i = 0; i < W * H; i++) depth[i] = 0xFFFF;
        gfx_soft_texrect(constant, 0, 0x0100, sampler, c.x0, c.y0, c.x1, c.y1, 0, 0, 0, 0);
        for (s32 y = 0; y < H; y++)
            for (s32 x = 0; x < W; x++) {
                const bool in = x >= c.col0 && x < c.col1 && y >= c.row0 && y < c.row1;
                ASSERT_EQ(in ? 0x0100 : 0xFFFF, depth[y * W + x]) << x << "," << y;
            }
    }
}

TEST(TexCoord, DepthRectangleRefusesTargetsWiderThan1024) {
    if (!in_rectangle_child("TexCoord.DepthRectangleRefusesTargetsWiderThan1024", "texrect_wide")) return;
    gfx_soft_set_target_size(1025, 4, 1025, 4);
    gfx_soft_alloc_targets();
    s32 w, h;
    u16* depth = gfx_soft_depth_target(&w, &h);
    ASSERT_EQ(1025, w);
    for (s32 i = 0; i < w * h; i++) depth[i] = 0xFFFF;
    const s16 constant[4] = {255, 0, 255, 255};
    const s32 sampler[6] = {};
    gfx_soft_texrect(constant, 0, 0x10, sampler, -1000, -1000, 1000, 1000, 0, 0, 0, 0);
    for (s32 i = 0; i < w * h; i++) ASSERT_EQ(0xFFFF, depth[i]);
    EXPECT_EQ(0, gfx_soft_frame.depth_copy_saved);
}

}  // namespace
