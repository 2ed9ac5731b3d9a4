// Wedge bursts live ten updates and throw their sprites at the fifth.
#include <gtest/gtest.h>

#include <cmath>

#include "game/core/objsprite.h"
#include "game/frontend/sprite.h"
#include "game/objects/wedgeburst.h"
#include "support/effect_harness.h"

namespace {

// Walks the intrusive list of one kind from its head, so an empty list gives 0. Only the lists
// under heads[0] are looked at.
s32 countKind(s32 kind) {
    s32 n = 0;
    for (ObjectHeader* o = object_lists.heads[0][kind]; o != nullptr; o = o->next) n++;
    return n;
}

TEST(WedgeBurstTest, LivesTenUpdatesAndThrowsSpritesAtTheFifth) {
    fx_resetWorld();
    static const SpriteInfo image = {0, 1, 0, 32, 32, 0, 2};
    crossquad_image = &image;
    crossquad_create(100, 200, 300, 1.0f, 0);
    ObjectHeader* q = object_lists.heads[0][CROSSQUAD_KIND];
    ASSERT_NE(q, nullptr);
    // One entry per update in each vector, so a failure shows at which update the count or the
    // life went wrong.
    std::vector<s32> sprites, alive;
    for (s32 u = 1; u <= 10; u++) {
        crossquad_update(q, nullptr);
        sprites.push_back(countKind(OBJSPRITE_KIND_EXTENDED));
        // The pointer is still read after the tenth update: a finished burst is recognised by its
        // changed kind.
        alive.push_back(q->kind == CROSSQUAD_KIND);
    }
    crossquad_image = nullptr;
    EXPECT_EQ(sprites, (std::vector<s32>{0, 0, 0, 0, 3, 3, 3, 3, 3, 3}));
    EXPECT_EQ(alive, (std::vector<s32>{1, 1, 1, 1, 1, 1, 1, 1, 1, 0}));
}

// The wedges' matrices carry the burst's scale: exactly 1.0 takes the
// rotation-and-translation form, anything else the scaled one.
TEST(WedgeBurstTest, MatricesCarryTheScale) {
    for (float scale : {1.0f, 0.45f, 0.15f}) {
        fx_resetWorld();
        // The three scripted draws feed the yaws in order: 10, then 10 + 90 + 20 = 120, then 120 +
        // 90 + 30 = 240.
        fx_random_ints({10, 20, 30});
        crossquad_create(-40, 5, 60, scale, 0);
        CrossQuad* q = (CrossQuad*)object_lists.heads[0][CROSSQUAD_KIND];
        ASSERT_NE(q, nullptr);
        // Yaws 10, 10 + 90 + 20 and that + 90 + 30 degrees.
        const float yaws[3] = {10.0f, 120.0f, 240.0f};
        for (s32 i = 0; i < CROSSQUAD_WEDGES; i++) {
            FloatMatrix m;
            mtx_fixedToFloat(&m, &q->matrices[i]);
            // A pure rotation has rows of length 1, so the length of the first row is the scale
            // itself, whatever the yaw.
            const float row = sqrtf(m.m[0][0] * m.m[0][0] + m.m[0][1] * m.m[0][1] + m.m[0][2] * m.m[0][2]);
            EXPECT_NEAR(row, scale, 1e-3f) << scale;
            EXPECT_NEAR(m.m[3][0], -40.0f, 1e-2f);
            EXPECT_NEAR(m.m[3][2], 60.0f, 1e-2f);
            // Only the size of the cosine is compared, not its sign. For 120 degrees at scale 0.45
            // it is 0.45 x 0.5 = 0.225.
            EXPECT_NEAR(fabsf(m.m[0][0]), scale * fabsf(cosf(yaws[i] * (float)M_PI / 180.0f)), 2e-3f) << i;
        }
    }
}

}  // namespace
