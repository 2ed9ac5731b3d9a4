// The rope's vertex template: per point four vertices whose s runs across
// the image's width and whose t steps down its height point by point, in
// both halves; white, brown on map 57; sprite 55 with a finer t on map 11.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/core/objsprite.h"
#include "game/frontend/sprite.h"
#include "game/flow/lifecycle.h"
#include "game/objects/quad.h"
#include "game/objects/rope.h"
#include "support/effect_harness.h"

namespace {

TEST(RopeVertices, TextureCoordinatesAndColoursOfBothHalves) {
    struct Case {
        s32 map;
        u16 width, height;
        s16 s[4];
        s16 t[3];  // points 0, 1 and 19 (the last wraps past 16 bits)
        u8 r, g, b;
    } cases[] = {
        {1, 32, 64, {8192, 8448, 8704, 8960}, {8192, 10208, -19040}, 255, 255, 255},
        {57, 32, 64, {8192, 8448, 8704, 8960}, {8192, 10208, -19040}, 88, 75, 44},
        {11, 16, 128, {8192, 8320, 8448, 8576}, {4096, 6128, -22832}, 255, 255, 255},
        {1, 8, 16, {8192, 8256, 8320, 8384}, {8192, 8672, 17312}, 255, 255, 255},
    };
    static SpriteInfo images[56];
    const SpriteInfo* saved = spriteImageTable;
    for (const Case& c : cases) {
        fx_resetWorld();
        game_currentMap = c.map;
        memset(images, 0, sizeof images);
        images[c.map == 11 ? 55 : 54].width = c.width;
        images[c.map == 11 ? 55 : 54].height = c.height;
        spriteImageTable = images;
        RopeParams p;
        memset(&p, 0, sizeof p);
        p.yTop = 1900.0f, p.yEnd = 0.0f, p.length = 1900.0f;
        Rope* r = rope_create(&p, 0);
        ASSERT_NE(r, nullptr);
        for (s32 half = 0; half < 2; half++) {
            const EffectVertex* v = (const EffectVertex*)(r->vertices + half * ROPE_POINTS * 4 * 16);
            const s32 points[3] = {0, 1, ROPE_POINTS - 1};
            for (s32 n = 0; n < 3; n++) {
                const s32 i = points[n];
                for (s32 k = 0; k < 4; k++) {
                    const EffectVertex& e = v[i * 4 + k];
                    EXPECT_EQ(e.s, c.s[k]) << c.map << " half " << half << " point " << i << " vertex " << k;
                    EXPECT_EQ(e.t, c.t[n]) << c.map << " point " << i;
                    EXPECT_EQ(e.r, c.r);
                    EXPECT_EQ(e.g, c.g);
                    EXPECT_EQ(e.b, c.b);
                    EXPECT_EQ(e.a, 255);
                }
            }
        }
    }
    spriteImageTable = saved;
    game_currentMap = 0;
}

}  // namespace
