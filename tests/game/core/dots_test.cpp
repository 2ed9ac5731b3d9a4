// The point field's anti-aliased pixels, the sprite objects' state-cached
// commands and the grey-from-green pixel routine.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "game/core/dl_cache.h"
#include "game/core/dots.h"
#include "game/core/math_convert.h"
#include "game/core/video.h"
#include "game/core/view.h"
#include "game/flow/frame_draw.h"
#include "game/flow/frame_state.h"
#include "game/frontend/sprite.h"

namespace {

s16 upper(float f) { return (s16)(math_floatBits(f) >> 16); }

TEST(Dots, PointsBecomeFourWeightedPixels) {
    static View view;
    view.centreX = 100;
    view.centreY = 80;
    view.projFactorX = 200;
    view.projFactorY = 200;
    View* saved = view_views;
    view_views = &view;
    game_currentView = 0;
    video_screenWidth = 292;
    video_screenHeight = 216;
    static DotPoint points[DOTS_COUNT];
    // All but three points lie behind; one visible at x = 10, y = 5, depth 400
    // (screen 105, 77.5), one too near (depth 203), one off the screen.
    for (auto& p : points) p = {0, 0, upper(100.0f), 0, 255};
    points[7] = {upper(10.0f), upper(5.0f), upper(-400.0f), 1, 200};
    points[8] = {0, 0, upper(-203.0f), 0, 255};
    points[9] = {upper(-2000.0f), 0, upper(-400.0f), 0, 255};
    dots_points = points;
    FloatMatrix m;
    mtx_identity(&m);
    DisplayListCommand list[64];
    DisplayListCommand* end = dots_drawPointField(list, &m.m[0][0]);
    ASSERT_EQ(end - list, 8);
    // fx = 0, fy = 0.5: weights 0.5, 0, 0.5, 0; colour type 1 is 0xCDD3FF.
    const u32 alphas[4] = {100, 0, 100, 0};
    const s32 px[4] = {105, 106, 105, 106}, py[4] = {77, 77, 78, 78};
    for (int k = 0; k < 4; k++) {
        EXPECT_EQ(list[2 * k].w0, 0xFA000000u);
        EXPECT_EQ(list[2 * k].w1, 0xCDD3FF00u | alphas[k]) << k;
        EXPECT_EQ(list[2 * k + 1].w0, 0xF6000000u | (u32)((px[k] + 1) * 4) << 12 | (u32)((py[k] + 1) * 4)) << k;
        EXPECT_EQ(list[2 * k + 1].w1, (u32)(px[k] * 4) << 12 | (u32)(py[k] * 4)) << k;
    }
    view_views = saved;
}

TEST(Dots, SpriteObjectsWriteOnlyWhatChanged) {
    static View views[2];
    views[1].scaleX = views[1].scaleY = 1.0f;
    View* saved = view_views;
    view_views = views;
    game_frameParity = 0;
    dl_resetCache();
    static SpriteInfo info = {0, 1, 0, 32, 16, 0, 2};
    static SpriteObject obj;
    memset(&obj, 0, sizeof(obj));
    obj.image = &info;
    obj.halfWidth = 10;
    obj.halfHeight = 20;
    obj.position[0] = 100;
    obj.flags = SPRITE_OBJECT_ANCHOR_BASE | SPRITE_OBJECT_PRIM_ALPHA;
    obj.alpha = 77;
    DisplayListCommand list[32];
    DisplayListCommand* end = spriteObject_draw(list, &obj, 1);
    // The image's load first: six commands from the pipe sync to the tile size.
    ASSERT_EQ(end - list, 12);
    EXPECT_EQ(list[0].w0, 0xE7000000u);
    EXPECT_EQ(list[5].w0 >> 24, 0xF2u);
    DisplayListCommand* body = list + 6;
    // Combine mode 0, the alpha, the render mode, the vertices, two triangles.
    EXPECT_EQ(body[0].w0, 0xFCFF99FFu);
    EXPECT_EQ(body[1].w1, 77u);
    EXPECT_EQ(body[2].w0, 0xEF082C0Fu);
    EXPECT_EQ(body[2].w1, 0x00504B50u);
    EXPECT_EQ(body[3].w0, 0x01004008u);
    EXPECT_EQ(body[3].w1, (u32)(uintptr_t)obj.vertices[0][0]);
    EXPECT_EQ(body[4].w0, 0x05000402u);
    EXPECT_EQ(body[5].w0, 0x05000604u);
    // Corners from the base up: (90, 0) (110, 0) (110, 40) (90, 40).
    s16 v[3];
    memcpy(v, obj.vertices[0][2], 6);
    EXPECT_EQ(v[0], 110);
    EXPECT_EQ(v[1], 40);
    // Again with the same image and state: only the quad.
    end = spriteObject_draw(list, &obj, 1);
    EXPECT_EQ(end - list, 3);
    // A new combine mode after an unchanged image starts with a pipe sync.
    obj.flags |= SPRITE_OBJECT_COMBINE_6;
    end = spriteObject_draw(list, &obj, 1);
    ASSERT_EQ(end - list, 6);
    EXPECT_EQ(list[0].w0, 0xE7000000u);
    EXPECT_EQ(list[1].w0, 0xEF182C0Fu);
    EXPECT_EQ(list[2].w0, 0xFC1235FFu);
    // Hidden by its view's byte.
    obj.type = SPRITE_OBJECT_TYPE_HIDEABLE;
    spriteObject_hideBytes[1] = 1;
    EXPECT_EQ(spriteObject_draw(list, &obj, 1), list);
    EXPECT_EQ(spriteObject_flagByType(4), 0);
    spriteObject_hideBytes[1] = 0;
    view_views = saved;
}

TEST(Dots, GreyFromGreenRewritesWholeRowsOfEight) {
    std::vector<u16> px(20);
    for (int i = 0; i < 20; i++) px[i] = (u16)(i * 0x1357 + 1);
    std::vector<u16> before = px;
    image_greyFromGreen(px.data(), 2 * 20);
    for (int i = 0; i < 20; i++) {
        u16 g = (before[i] >> 6) & 31;
        u16 want = i < 16 ? (u16)(g << 11 | g << 6 | g << 1 | (before[i] & 1)) : before[i];
        EXPECT_EQ(px[i], want) << i;
    }
}

}  // namespace
