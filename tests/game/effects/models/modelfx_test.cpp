// Animated-model effects: the kind follows the flags, the fade only lowers
// colour A's alpha and a timed effect dies when its timer goes negative, the
// draw binds the instance's segments and calls each model list, the view
// mask, the ballistic mover, and the release of the model on the way out.
#include <cstring>

#include <gtest/gtest.h>

#include <functional>

#include "game/Effects/ModelEffect/modelfx.h"
#include "game/characters/character_draw.h"
#include "game/core/dl_words.h"
#include "game/core/heap.h"
#include "game/core/view.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/levels/dynmodel.h"
#include "model_fakes.h"
#include "support/game_run.h"

namespace {

class ModelEffects : public ::testing::Test {
protected:
    void SetUp() override {
        game_test_fresh_heap();
        object_resetLists(0);
        object_resetWalkStack();
        dynmodel_resetUseCounts();
        memset(dynmodel_models, 0, sizeof dynmodel_models);
        game_frameTicks = 1;
        game_frameTime = 1.0f;
        game_frameParity = 0;
        playerCountMinusOne = 0;
        memset(&p, 0, sizeof p);
        p.updateHook = p.checkHook = p.preDrawHook = p.postDrawHook = -1;
        p.model = MODELS_DYNAMIC;
        memset(p.colourA, 255, 4);
        memset(p.colourB, 255, 4);
    }
    ModelEffect* make(s32 extra = 0) {
        ModelEffect* e = modelfx_create(&p, 1, 0, 0, 1.0f, extra, OBJECT_NO_OWNER, 0);
        EXPECT_NE(e, nullptr);
        return e;
    }
    ModelEffectParams p;
    // Runs the test on the cartridge of the model tests (a fresh heap there).
    void run(std::function<void()> body) {
        models_onCart([&] {
            SetUp();
            body();
        });
    }
    // Whether the heap still holds `payload` as a block in use.
    static bool heapHolds(const void* payload) {
        for (u32 b = heap_firstBlock; b != 0; b = heap_blockNext(b))
            if (b + HEAP_HEADER_SIZE == (u32)(uintptr_t)payload) return heap_blockTag(b) != HEAP_TAG_FREE;
        return false;
    }
};

TEST_F(ModelEffects, TheFlagsChooseTheKind) {
  run([&] {
    const struct {
        u8 flags;
        u8 kind;
    } cases[] = {{0, 54}, {0x10, 76}, {0x80, 91}, {0x90, 91}, {0x6F, 54}};
    for (const auto& c : cases) {
        p.flags = c.flags;
        ModelEffect* e = make();
        EXPECT_EQ(e->head.kind, c.kind) << (int)c.flags;
        EXPECT_EQ(memcmp(&e->p, &p, sizeof p), 0);
        EXPECT_EQ(e->displayListCount, 2);
        // Without light sets nothing is allocated for lights.
        EXPECT_EQ(e->lights.state, nullptr);
        for (void* b : e->lights.viewBuffers) EXPECT_EQ(b, nullptr);
        // The instance is posed through the effect's own two matrices.
        EXPECT_EQ(e->instance->rootMatrix[0], &e->matrix[0].m[0][0]);
        EXPECT_EQ(e->instance->rootMatrix[1], &e->matrix[1].m[0][0]);
    }
  });
}

TEST_F(ModelEffects, TheFadeOnlyLowersAlphaAndATimedEffectDiesBelowZero) {
  run([&] {
    p.flags = MODELFX_TIMED | MODELFX_FADE;
    p.timer = 10;
    p.fadeStart = 10;
    p.fadeRate = 25;
    p.colourA[3] = 210;
    ModelEffect* e = make();
    // timer after the update -> alpha
    const u8 expected[] = {210, 200, 175, 150, 125, 100, 75, 50, 25, 0};
    DynModelInstance* instance = e->instance;
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->animated, 0);
    for (s32 timer = 9; timer >= 0; timer--) {
        modelfx_update(&e->head, nullptr);
        ASSERT_EQ(e->head.kind, MODELFX_KIND) << timer;
        EXPECT_EQ(e->p.timer, timer);
        EXPECT_EQ(e->p.colourA[3], expected[9 - timer]) << timer;
    }
    EXPECT_EQ(instance->animated, 1);  // posed through the effect's matrices
    modelfx_update(&e->head, nullptr);
    EXPECT_EQ(e->head.kind, OBJECT_KIND_KILLED);
    // The kill gave the model slot and the instance up.
    EXPECT_EQ(dynmodel_useCounts[MODELS_DYNAMIC], 0);
    EXPECT_EQ(dynmodel_models[MODELS_DYNAMIC], nullptr);
    EXPECT_EQ(e->instance, nullptr);
    EXPECT_FALSE(heapHolds(instance));
  });
}

TEST_F(ModelEffects, TheDrawBindsTheSegmentsAndCallsEveryModelList) {
  run([&] {
    p.colourA[3] = 128;  // translucent
    ModelEffect* e = make();
    ASSERT_NE(e->instance, nullptr);
    const u32* model = dynmodel_models[MODELS_DYNAMIC];
    const u32* lists = (const u32*)(uintptr_t)model[0];
    game_frameParity = 1;
    dl_resetCache();
    DisplayListCommand buf[64];
    DisplayListCommand* end = modelfx_draw(buf, &e->head, 0);
    ASSERT_GE(end - buf, 8);
    DisplayListCommand* tail = end - 7;
    EXPECT_EQ(tail[0].w0, dl_word(DL_OP_PIPE_SYNC));
    EXPECT_EQ(tail[1].w0, 0xF8000000u);
    EXPECT_EQ(tail[1].w1, 0xFFu);
    EXPECT_EQ(tail[2].w0, 0xDB06000Cu);
    EXPECT_EQ(tail[2].w1, (u32)(uintptr_t)e->instance->jointMatrices[1]);
    EXPECT_EQ(tail[3].w0, 0xDB060004u);
    EXPECT_EQ(tail[3].w1, (u32)(uintptr_t)((const u8*)model + DYNMODEL_HEADER));
    EXPECT_EQ(tail[4].w0, 0xDB060020u);
    EXPECT_EQ(tail[4].w1, (u32)(uintptr_t)characterRenderModes[RENDER_TABLE_TRANSLUCENT]);
    EXPECT_EQ(tail[5].w0, 0xDE000000u);
    EXPECT_EQ(tail[5].w1, lists[0]);
    EXPECT_EQ(tail[6].w1, lists[1]);

    // Opaque colours bind the opaque table.
    e->p.colourA[3] = 255;
    dl_resetCache();
    end = modelfx_draw(buf, &e->head, 0);
    EXPECT_EQ((end - 3)->w1, (u32)(uintptr_t)characterRenderModes[RENDER_TABLE_OPAQUE]);
  });
}

TEST_F(ModelEffects, TheViewMaskLimitsTheViewsOnlyWithItsRecord) {
  run([&] {
    p.flags = MODELFX_VIEW_MASK;
    ModelEffect* e = make();
    DisplayListCommand buf[64];
    // Without a record: every view.
    for (s32 view = 0; view < 4; view++) EXPECT_NE(modelfx_draw(buf, &e->head, view), buf) << view;
    u8 mask[4] = {0, 0, 0x05, 0};  // views 0 and 2
    e->p.viewMask = mask;
    const bool drawn[4] = {true, false, true, false};
    for (s32 view = 0; view < 4; view++) EXPECT_EQ(modelfx_draw(buf, &e->head, view) != buf, drawn[view]) << view;
  });
}

TEST_F(ModelEffects, TheMoverAveragesTheDraggedSpeedAndHalvesTheFall) {
  run([&] {
    p.updateHook = 0;
    p.position = {100.0f, 50.0f, -20.0f};
    ModelEffectMotionBlock m;
    memset(&m, 0, sizeof m);
    m.velocity = {10.0f, 4.0f, -8.0f};
    m.spin = {1.0f, -2.0f, 3.0f};
    m.gravity = -1.0f;
    m.drag = 0.5f;
    m.motionFlags = MODELFX_MOVE | MODELFX_SPIN | MODELFX_GRAVITY | MODELFX_DRAG;
    ModelEffect* e = modelfx_createWithData(&p, &m, 1, 0, 0, 1.0f, 0, OBJECT_NO_OWNER, 0);
    ASSERT_NE(e, nullptr);
    game_frameTicks = 2;
    game_frameTime = 2.0f;
    modelfx_update(&e->head, nullptr);
    const ModelEffectMotionBlock* b = (const ModelEffectMotionBlock*)e->extra;
    // Drag twice: 10 -> 2.5, -8 -> -2; x moves by the mean of old and new.
    EXPECT_FLOAT_EQ(b->velocity.x, 2.5f);
    EXPECT_FLOAT_EQ(b->velocity.z, -2.0f);
    EXPECT_FLOAT_EQ(e->p.position.x, 100.0f + (10.0f + 2.5f) / 2 * 2);
    EXPECT_FLOAT_EQ(e->p.position.z, -20.0f + (-8.0f - 2.0f) / 2 * 2);
    // The fall: vertical speed not dragged, half the gravity in the move.
    EXPECT_FLOAT_EQ(b->velocity.y, 2.0f);
    EXPECT_FLOAT_EQ(e->p.position.y, 50.0f + (4.0f - 0.5f * 2) * 2);
    EXPECT_FLOAT_EQ(b->angles.x, 2.0f);
    EXPECT_FLOAT_EQ(b->angles.y, -4.0f);
    EXPECT_FLOAT_EQ(b->angles.z, 6.0f);

    // Stretched placing: rows 0 and 2 by scale, row 1 by the vertical scale.
    ModelEffectMotionBlock s;
    memset(&s, 0, sizeof s);
    s.scale = 2.0f;
    s.verticalScale = 3.0f;
    modelfx_placeStretched(e, &s);
    const FloatMatrix& mm = e->matrix[game_frameParity & 1];
    EXPECT_FLOAT_EQ(mm.m[0][0], 2.0f);
    EXPECT_FLOAT_EQ(mm.m[1][1], 3.0f);
    EXPECT_FLOAT_EQ(mm.m[2][2], 2.0f);
    EXPECT_FLOAT_EQ(mm.m[3][0], e->p.position.x);
    EXPECT_FLOAT_EQ(mm.m[3][1], e->p.position.y);
  });
}

TEST_F(ModelEffects, AHeapRefusalAllocatesNothing) {
  run([&] {
    heap_largestSize = 0;
    EXPECT_EQ(modelfx_create(&p, 1, 0, 0, 1.0f, 0, OBJECT_NO_OWNER, 0), nullptr);
    EXPECT_EQ(dynmodel_useCounts[MODELS_DYNAMIC], 0);
  });
}

}  // namespace
