// Dynamic model slots on the builder cartridge, which has no model assets:
// failed loads leave no use and no instance; use counts saturate at 255 and
// then keep the model for the level; the last release gives the model up;
// an instance without a root matrix advances its animation unposed.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "game/core/heap.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/levels/dynmodel.h"
#include "port_heap_hooks.h"
#include "support/cartridge.h"
#include "support/child.h"
#include "support/game_run.h"

namespace {

u8* builder_rom() {
    static u8* image = cart_builder_level_image("dynmodel");
    return image;
}

void run(std::function<void()> body) {
    static std::function<void()> g_body;
    g_body = std::move(body);
    game_test_run_on_cart(builder_rom(), [] {
        memset(dynmodel_models, 0, sizeof dynmodel_models);
        memset(dynmodel_textureLists, 0, sizeof dynmodel_textureLists);
        memset(dynmodel_useCounts, 0, sizeof dynmodel_useCounts);
        g_body();
    });
}

TEST(DynModel, AFailedLoadLeavesNoUseAndNoInstance) {
    run([] {
        EXPECT_EQ(dynmodel_load(5), nullptr);
        EXPECT_EQ(dynmodel_useCounts[5], 0);
        s32 joints = -1;
        EXPECT_EQ(dynmodel_loadData(5, nullptr, nullptr, nullptr, nullptr, nullptr, &joints), 1);
        EXPECT_EQ(joints, -1);
        EXPECT_EQ(dynmodel_useCounts[5], 0);
        void* probe = port_heap_alloc(sizeof(DynModelInstance), HEAP_TAG_LEVEL, 2, HEAP_MODE_NULL);
        heap_free(probe);
        DynModelInstance* m = (DynModelInstance*)&joints;
        EXPECT_EQ(dynmodel_create(5, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &m), 1);
        EXPECT_EQ(m, nullptr);
        EXPECT_EQ(dynmodel_useCounts[5], 0);
        // The instance went back to the heap: a block of its size takes its place again.
        EXPECT_EQ(port_heap_alloc(sizeof(DynModelInstance), HEAP_TAG_LEVEL, 2, HEAP_MODE_NULL), probe);
    });
}

TEST(DynModel, UseCountsSaturateAndOnlyTheLastReleaseGivesTheModelUp) {
    run([] {
        u32* model = (u32*)port_heap_alloc(64, HEAP_TAG_LEVEL, 2, HEAP_MODE_NULL);
        ASSERT_NE(model, nullptr);
        u32 list[2] = {0xDF000000, 0};
        model[0] = (u32)(uintptr_t)list;
        // Saturation: 254 users, two more loads: 255, and releases leave it.
        dynmodel_models[7] = model;
        dynmodel_useCounts[7] = 254;
        EXPECT_EQ(dynmodel_load(7), list);
        EXPECT_EQ(dynmodel_load(7), list);
        EXPECT_EQ(dynmodel_useCounts[7], 255);
        for (int i = 0; i < 300; i++) dynmodel_release(7);
        EXPECT_EQ(dynmodel_useCounts[7], 255);
        EXPECT_EQ(dynmodel_models[7], model);

        // Two users: the first release keeps the model, the second gives it up.
        dynmodel_models[8] = model;
        dynmodel_useCounts[8] = 1;
        EXPECT_EQ(dynmodel_load(8), list);
        dynmodel_release(8);
        EXPECT_EQ(dynmodel_models[8], model);
        dynmodel_release(8);
        EXPECT_EQ(dynmodel_useCounts[8], 0);
        EXPECT_EQ(dynmodel_models[8], nullptr);
        dynmodel_release(8);  // at 0: nothing
        EXPECT_EQ(dynmodel_useCounts[8], 0);
        dynmodel_release(DYNMODEL_NONE);

        // The level load's reset clears every slot, the last one too.
        dynmodel_useCounts[0] = 3;
        dynmodel_useCounts[DYNMODEL_SLOTS - 1] = 9;
        dynmodel_resetUseCounts();
        EXPECT_EQ(dynmodel_useCounts[0], 0);
        EXPECT_EQ(dynmodel_useCounts[DYNMODEL_SLOTS - 1], 0);
    });
}

TEST(DynModel, WithoutARootMatrixTheAnimationAdvancesUnposed) {
    run([] {
        alignas(16) static DynModelInstance m;
        memset(&m, 0, sizeof m);
        m.anim.keyStream[0] = 0x1000;
        m.anim.frameCount[0] = 10.0f;
        m.anim.speed[0] = 0.5f;
        game_frameTime = 2.0f;
        game_paused = 0;
        game_frameParity = 1;
        float root[16] = {};
        m.rootMatrix[0] = root;  // the other parity's
        dynmodel_animate(&m);
        EXPECT_EQ(m.anim.frame[0], 1.0f);
        EXPECT_EQ(m.animated, 0);
    });
}

}  // namespace
