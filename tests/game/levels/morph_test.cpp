// Vertex morphs on a kind-58 character whose targets the test puts in the
// set's part table by hand (the builder cartridge has no target assets):
// blending written into the vertex buffer, the target and duration rules,
// kinds without targets, and targets aged out after three unused frames.
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "game/characters/character.h"
#include "game/characters/character_kinds.h"
#include "game/core/heap.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/levels/morph.h"
#include "port_heap_hooks.h"
#include "support/cartridge.h"
#include "support/game_run.h"

namespace {

enum : s32 { SLOT = 3, KIND = 58, SET = 1, VERTICES = 158 };

u8* builder_rom() {
    static u8* image = cart_builder_level_image("morph");
    return image;
}

alignas(16) u8 g_buffer[VERTICES * KIND_VERTEX_SIZE];
u8 g_forms[1];
MorphState g_state;  // the character's extra block

// Target t puts every coordinate of part p's vertex v at 100 t + 10 p + v % 10.
s16 value(s32 target, s32 part, s32 v) { return (s16)(100 * target + 10 * part + v % 10); }

void fillTargets() {
    for (s32 p = 0; p < MORPH_PARTS; p++)
        for (s32 t = 0; t < morph_sets[SET].targetCount; t++) {
            const s32 n = morph_sets[SET].partVertices[p];
            s16* positions = (s16*)port_heap_alloc(n * 6, HEAP_TAG_LEVEL, 2, HEAP_MODE_NULL);
            ASSERT_NE(positions, nullptr);
            for (s32 v = 0; v < n; v++)
                for (s32 c = 0; c < 3; c++) positions[v * 3 + c] = value(t, p, v);
            morph_partTables[SET][p][t].target = positions;
        }
}

// x of vertex v of part p in the buffer.
s16 written(s32 part, s32 v) {
    s32 first = 0;
    for (s32 p = 0; p < part; p++) first += morph_sets[SET].partVertices[p];
    s16 x;
    memcpy(&x, g_buffer + (first + v) * KIND_VERTEX_SIZE, 2);
    return x;
}

void run(std::function<void()> body) {
    static std::function<void()> g_body;
    g_body = std::move(body);
    game_test_run_on_cart(builder_rom(), [] {
        Character* c = &characters[SLOT];
        memset(c, 0, sizeof *c);
        c->classId = 15;
        g_forms[0] = KIND;
        c->formKinds = g_forms;
        c->formVertexBuffers[0] = c->formVertexBuffers[1] = g_buffer;
        g_state = {1.0f, 1.0f, MORPH_NO_TARGET, MORPH_NO_TARGET, 0, 0};
        c->extraBlock = &g_state;
        kindModels[KIND] = g_buffer;
        kindVertexCounts[KIND] = VERTICES;
        memset(g_buffer, 0, sizeof g_buffer);
        morph_resetSets();
        game_frameParity = 0;
        game_frameTicks = 1;
        game_paused = 0;
        g_body();
    });
}

TEST(Morph, BlendsFromTheLastTargetToTheNewOne) {
    run([] {
        // No target on the cartridge: the first call makes the table and fails to load.
        EXPECT_EQ(morph_blendTargets(2, 0, SLOT), -1);
        ASSERT_NE(morph_partTables[SET], nullptr);
        fillTargets();
        MorphState* m = &g_state;
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->previous, MORPH_NO_TARGET);  // nothing before target 2

        // Target 2 is current: with frames left the call blends (weight 1 already).
        EXPECT_EQ(morph_blendTargets(2, 0, SLOT), 0);
        EXPECT_EQ(written(0, 7), value(2, 0, 7));
        EXPECT_EQ(written(2, 23), value(2, 2, 23));

        // Target 5 over four ticks: a quarter of the way after one.
        EXPECT_EQ(morph_blendTargets(5, 4, SLOT), 0);
        EXPECT_EQ(m->previous, 2);
        EXPECT_EQ(m->current, 5);
        EXPECT_FLOAT_EQ(m->weight, 0.25f);
        EXPECT_EQ(written(1, 3), value(2, 1, 3) + (value(5, 1, 3) - value(2, 1, 3)) / 4);
        EXPECT_EQ(m->framesLeft, MORPH_KEEP_ALIVE);
        // Paused, the weight holds.
        game_paused = 1;
        EXPECT_EQ(morph_blendTargets(5, 4, SLOT), 0);
        EXPECT_FLOAT_EQ(m->weight, 0.25f);
        game_paused = 0;
        for (s32 i = 0; i < 3; i++) morph_blendTargets(5, 4, SLOT);
        EXPECT_FLOAT_EQ(m->weight, 1.0f);
        EXPECT_EQ(written(1, 3), value(5, 1, 3));
        // At the target the frames left run out; then the call is idle.
        EXPECT_EQ(m->framesLeft, 2);
        morph_blendTargets(5, 4, SLOT);
        morph_blendTargets(5, 4, SLOT);
        EXPECT_EQ(m->framesLeft, 0);
        memset(g_buffer, 0, sizeof g_buffer);
        EXPECT_EQ(morph_blendTargets(5, 4, SLOT), 0);
        EXPECT_EQ(m->previous, 5);
        EXPECT_EQ(written(0, 0), 0);

        // A duration of 0 or below blends in one tick.
        EXPECT_EQ(morph_blendTargets(6, -3, SLOT), 0);
        EXPECT_FLOAT_EQ(m->weight, 1.0f);
        EXPECT_EQ(written(0, 4), value(6, 0, 4));
    });
}

TEST(Morph, OtherKindsAndMissingBuffers) {
    run([] {
        g_forms[0] = 7;
        EXPECT_EQ(morph_blendTargets(1, 0, SLOT), -1);
        EXPECT_EQ(g_state.current, MORPH_NO_TARGET);
        EXPECT_EQ(morph_blendTargets(1, 0, CHARACTER_SLOTS), -1);
        // A character of the right kind without its blend state (no extra block).
        g_forms[0] = KIND;
        characters[SLOT].extraBlock = nullptr;
        EXPECT_EQ(morph_blendTargets(1, 0, SLOT), -1);
        EXPECT_EQ(morph_partTables[SET], nullptr);
        characters[SLOT].extraBlock = &g_state;

        // Without the vertex buffer of this parity only the state moves.
        g_forms[0] = KIND;
        characters[SLOT].formVertexBuffers[1] = nullptr;
        game_frameParity = 1;
        EXPECT_EQ(morph_blendTargets(4, 2, SLOT), -1);
        MorphState* m = &g_state;
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->current, 4);
        EXPECT_EQ(m->weight, 0.0f);
        EXPECT_EQ(morph_blendTargets(4, 2, SLOT), -1);
        EXPECT_FLOAT_EQ(m->weight, 0.5f);
        EXPECT_EQ(morph_partTables[SET], nullptr);
        EXPECT_EQ(written(0, 1), 0);
    });
}

TEST(Morph, TargetsNotAskedForThreeFramesAreFreed) {
    run([] {
        morph_blendTargets(1, 100, SLOT);
        fillTargets();
        // Asked for in every frame of a blend, with the ageing after it.
        for (s32 frame = 0; frame < 5; frame++) {
            ASSERT_EQ(morph_blendTargets(1, 100, SLOT), 0);
            morph_ageTargets();
            EXPECT_EQ(morph_partTables[SET][0][3].target, nullptr);  // never asked for
        }
        EXPECT_NE(morph_partTables[SET][0][1].target, nullptr);
        EXPECT_NE(morph_partTables[SET][2][1].target, nullptr);
        // Three ageings since it was last asked for: the third frees it.
        morph_ageTargets();
        EXPECT_NE(morph_partTables[SET][0][1].target, nullptr);
        morph_ageTargets();
        EXPECT_EQ(morph_partTables[SET][0][1].target, nullptr);
        EXPECT_EQ(morph_partTables[SET][2][1].target, nullptr);
    });
}

}  // namespace
