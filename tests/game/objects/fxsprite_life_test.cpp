// A timed effect sprite lives while its life is 0 or more; the fade starts
// below its fade start, not at it.
#include <gtest/gtest.h>

#include <cstring>

#include "game/Effects/fxsprite.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "support/effect_harness.h"

namespace {

// Builds a sprite with no handlers, so nothing but the timer and the alpha fade acts on it. Alpha
// starts at 255, and a fade rate of 0 comes with a fade start of 0 in the life test.
FxSprite* timedSprite(s16 life, s16 fadeStart, u8 fadeRate) {
    FxSpriteTemplate t;
    memset(&t, 0, sizeof t);
    t.spriteId = 255;
    t.flags = FXSPRITE_TIMED | FXSPRITE_FADE_ALPHA;
    t.halfWidth = 10, t.halfHeight = 5;
    t.scale = {1, 1, 1};
    t.alpha = 255;
    t.life = life;
    t.fadeStart = fadeStart;
    t.fadeRate = fadeRate;
    return fxsprite_createSimple(&t, nullptr, 0, 0, 0, 0, 0, 48, 255, 0);
}

TEST(FxSpriteLife, ALifeOfExactlyZeroStillShows) {
    struct Case {
        s16 life;
        u32 ticks;
        s32 framesAlive;
    } cases[] = {{4, 2, 2}, {5, 2, 2}, {3, 2, 1}, {0, 1, 0}, {1, 1, 1}};
    // The ticks come off before the check: life 4 by 2 shows at 2 and 0 and ends at -2, while life
    // 3 shows at 1 and ends at -1.
    for (const Case& c : cases) {
        fx_resetWorld();
        game_frameTime = 1.0f;
        game_frameTicks = c.ticks;
        FxSprite* s = timedSprite(c.life, 0, 0);
        ASSERT_NE(s, nullptr);
        s32 alive = 0;
        // The limit of ten frames makes a sprite that fails to end a failed count, not an endless
        // loop.
        for (s32 f = 0; f < 10 && s->head.kind != OBJECT_KIND_KILLED; f++) {
            fxsprite_update(&s->head, nullptr);
            if (s->head.kind != OBJECT_KIND_KILLED) alive++;
        }
        EXPECT_EQ(alive, c.framesAlive) << c.life << " by " << c.ticks;
    }
}

TEST(FxSpriteLife, TheFadeStartsBelowTheFadeStart) {
    struct Case {
        s16 life;
        u8 alpha;  // after one frame of 2 ticks, fade start 10, rate 20
    } cases[] = {{12, 255}, {11, 180}, {13, 255}, {4, 40}};
    // Below the fade start alpha is the remaining life times the rate: 11 - 2 = 9 gives 9 x 20 =
    // 180. Life 12 falls to exactly 10 and keeps 255.
    for (const Case& c : cases) {
        fx_resetWorld();
        game_frameTime = 1.0f;
        game_frameTicks = 2;
        FxSprite* s = timedSprite(c.life, 10, 20);
        fxsprite_update(&s->head, nullptr);
        EXPECT_EQ(s->t.alpha, c.alpha) << c.life;
    }
}

}  // namespace
