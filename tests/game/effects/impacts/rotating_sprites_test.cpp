// The impact flash and the drops of the drop emitters: rotating sprites
// sized, moved and ended by their hooks.
#include <cstring>

#include <gtest/gtest.h>

#include "game/Effects/Impact/rotating_sprites.h"
#include "game/Effects/Impact/surface_impact.h"
#include "game/core/object.h"
#include "game/core/objsprite.h"
#include "game/core/timed_task.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "support/effect_harness.h"

namespace {

RotatingSpriteRecord* onlySprite() {
    ObjectHeader* o = object_lists.heads[0][OBJSPRITE_KIND_ROTATING];
    return o != nullptr && o->next == nullptr ? (RotatingSpriteRecord*)o : nullptr;
}
s32 spriteCount() {
    s32 n = 0;
    for (ObjectHeader* o = object_lists.heads[0][OBJSPRITE_KIND_ROTATING]; o != nullptr; o = o->next) n++;
    return n;
}

class RotatingSprites : public ::testing::Test {
protected:
    void SetUp() override {
        fx_resetWorld();
        game_frameTicks = 2;
        game_frameTime = 1.0f;
    }
};

// The flash widens at once, rises over 8 ticks, then shrinks slowly while
// its alpha falls by 17 a tick, and ends when the alpha is gone.
TEST_F(RotatingSprites, TheImpactFlashRisesThenFades) {
    ASSERT_NE(impact_spawnFlashSprite(1, 55, 10.0f, 20.0f, 30.0f), nullptr);
    RotatingSpriteRecord* r = onlySprite();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->flags, 0x2A00);
    EXPECT_EQ(r->sprite, 55);
    EXPECT_EQ(r->position[1], 20);
    const struct {
        s16 height;
        u8 alpha;
    } want[] = {{0, 255}, {20, 255}, {40, 255}, {60, 255}, {80, 255}, {90, 221}};
    for (const auto& w : want) {
        objsprite_updateRotating(&r->header, nullptr);
        EXPECT_EQ(r->width, 14);
        EXPECT_EQ(r->height, w.height) << "age " << r->age;
        EXPECT_EQ(r->alpha, w.alpha) << "age " << r->age;
    }
    for (s32 f = 0; f < 10 && spriteCount() != 0; f++) objsprite_updateRotating(&r->header, nullptr);
    EXPECT_EQ(spriteCount(), 0);
    EXPECT_EQ(impact_spawnFlashSprite(3, 55, 0.0f, 0.0f, 0.0f), nullptr);
}

// A surface whose row has a flash sprite makes one (mode 1, kind 14: 55).
TEST_F(RotatingSprites, ASurfaceImpactWithAFlashRowMakesTheFlash) {
    fx_spawnRotatingSprites(1, 14 | SURFACE_IMPACT_NO_CHIPS, nullptr, nullptr, 0.0f, 0.0f, 0.0f);
    RotatingSpriteRecord* r = onlySprite();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->sprite, 55);
    EXPECT_EQ(r->baseHeight, 256);
}

// A drop emitter's expiry drops a white sprite (alpha 128) at its point and
// re-arms; the end marker means 200 below the start. The drop grows, then
// falls ever faster and ends below its floor.
TEST_F(RotatingSprites, ADropEmitterLetsADropFallToItsEnd) {
    alignas(8) static u8 taskBytes[sizeof(TimedTask) + 12];
    memset(taskBytes, 0, sizeof taskBytes);
    TimedTask* task = (TimedTask*)taskBytes;
    const s16 data[5] = {100, 500, -30, -10000, 0};
    memcpy(task->data, data, 10);
    task->timer = -1;
    fx_taskRotatingPuff(task);
    EXPECT_GE(task->timer, 100);
    EXPECT_LE(task->timer, 227);
    EXPECT_EQ(((const s16*)task->data)[3], 300);
    RotatingSpriteRecord* r = onlySprite();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->alpha, 128);
    EXPECT_EQ(r->floor, 300);
    s32 frames = 0;
    s32 lastY = r->position[1];
    bool grew = false;
    while (spriteCount() != 0 && frames < 200) {
        objsprite_updateRotating(&r->header, nullptr);
        frames++;
        if (spriteCount() == 0) break;
        if (r->width < 32) {
            EXPECT_EQ(r->position[1], 500);
            grew = true;
        } else {
            EXPECT_LE(r->position[1], lastY);
        }
        lastY = r->position[1];
    }
    EXPECT_TRUE(grew);
    EXPECT_EQ(spriteCount(), 0);
    EXPECT_LT(frames, 200);
}

}  // namespace
