// The chain bridge's spring chain stepped by hand, the weight a character
// puts on it, and the waves' per-vertex set-up.
#include <cstring>

#include <gtest/gtest.h>

#include "game/characters/character.h"
#include "game/core/heap.h"
#include "game/flow/frame_state.h"
#include "game/levels/deform.h"
#include "game/levels/prop_fields.h"
#include "port_ram.h"

namespace {

Prop g_props[2];
u8 g_source[4 * PROP_VERTEX_SIZE];
u8 g_out[2][4 * PROP_VERTEX_SIZE];

void setUp() {
    port_map_game_ram();
    heap_setBounds();
    heap_init();
    memset(g_props, 0, sizeof g_props);
    memset(characters, 0, sizeof(Character) * CHARACTER_SLOTS);
    prop_array = g_props;
    prop_count = 2;
    prop_matrices[0] = prop_matrices[1] = nullptr;
    game_frameTicks = 1;
    game_frameParity = 0;
    deformCurve_resetAll();
    deformWave_reset();
    g_props[0].id = 20;
    g_props[1].id = 21;
}

void setVertex(s32 i, s16 x, s16 y, s16 z) {
    s16 c[3] = {x, y, z};
    memcpy(g_source + PROP_VERTEX_SIZE * i, c, sizeof c);
}

TEST(DeformCurve, OneFrameOfTheChainWorkedByHand) {
    setUp();
    deformCurve_create(0);
    ASSERT_EQ(deformCurve_count, 1);
    DeformCurvePoint* pt = deformCurve_list[0]->points;
    EXPECT_EQ(pt[39].offset, 3136.0f);
    deformCurve_updateAll();
    // Substep 1: every inner point gets -5 x 0.92; point 38 is pulled up by point 39.
    // Substep 2: point 1 sees (int)4.6 from point 0: force -1, velocity -5.152.
    // Substep 3: force (int)-3.68 + (int)9.752 - 5 = 1, velocity -3.81984.
    EXPECT_NEAR(pt[1].offset, -4.6f - 5.152f - 3.81984f, 1e-3);
    EXPECT_NEAR(pt[1].velocity, -3.81984f, 1e-4);
    EXPECT_EQ(pt[0].offset, 0.0f);
    EXPECT_EQ(pt[39].offset, 3136.0f);
}

TEST(DeformCurve, CharacterWeightFallsOnItsPointAndTheNext) {
    setUp();
    deformCurve_create(0);
    Character* ch = &characters[0];
    ch->classId = 1;
    // At the carrying prop's origin: local depth 0, point 0, and 4/7 on point 1.
    g_props[0].position[1] = 100;
    ch->posY = 150.0f;
    EXPECT_EQ(deformCurve_characterWeight(ch, 0, 0), -50);
    EXPECT_EQ(deformCurve_characterWeight(ch, 1, 0), -28);
    EXPECT_EQ(deformCurve_characterWeight(ch, 2, 0), 0);
    ch->posY = 401.0f;   // more than 300 above the point
    EXPECT_EQ(deformCurve_characterWeight(ch, 0, 0), 0);
    EXPECT_EQ(deformCurve_characterWeight(ch, 0, 1), 0);   // no such curve

    // Standing on point 1's neighbour: the chain's step differs from an empty
    // one; 3.5 above the ground it does not.
    ch->posY = 100.0f;
    ch->heightAboveGround = 3.5f;
    deformCurve_updateAll();
    float airborne = deformCurve_list[0]->points[1].offset;
    setUp();
    deformCurve_create(0);
    deformCurve_updateAll();
    EXPECT_EQ(deformCurve_list[0]->points[1].offset, airborne);
    setUp();
    deformCurve_create(0);
    g_props[0].position[1] = 100;
    ch->classId = 1;
    ch->posY = 100.0f;
    ch->heightAboveGround = 0.0f;
    DeformCurveKinds[0].cooldown = 200;   // the swing's sound is resting
    deformCurve_updateAll();
    EXPECT_LT(deformCurve_list[0]->points[1].offset, airborne);
}

TEST(DeformWave, PhasesAndFalloffPerVertex) {
    setUp();
    memset(g_source, 0, sizeof g_source);
    setVertex(0, 100, 0, 0);    // 1 hundred from the centre
    setVertex(1, 0, 0, 250);    // 2
    setVertex(2, 0, 600, 0);    // 6: outside a range of 500
    g_props[0].modelVertices = g_source;
    g_props[0].vertexCount = 3;
    deformWave_attach(DEFORM_WAVE_FALLOFF, 20, 0, 0, 0.0f, 10.0f, 0, 500, 77, 15, 127, 127, 127, 127, 127, 127);
    deformWave_attach(DEFORM_WAVE_FALLOFF, 20, 0, 0, 0.0f, 10.0f, 0, 0, 77, 15, 127, 127, 127, 127, 127, 127);
    ASSERT_EQ(deformWave_count, 2);
    DeformWave* w = deformWave_list[0];
    EXPECT_EQ(w->stacked, 0);
    EXPECT_EQ(deformWave_list[1]->stacked, 1);
    EXPECT_EQ(w->phases[0], 15);
    EXPECT_EQ(w->phases[1], 30);
    EXPECT_EQ(w->phases[2], 90);
    EXPECT_NEAR(w->amplitudes[0], 10.0f * 0.04f * 16, 1e-3);   // e = 1 - 5
    EXPECT_NEAR(w->amplitudes[1], 10.0f * 0.04f * 9, 1e-3);
    EXPECT_EQ(w->amplitudes[2], 0.0f);
    // Range 0: no falloff, so every amplitude is 0.
    for (s32 v = 0; v < 3; v++) EXPECT_EQ(deformWave_list[1]->amplitudes[v], 0.0f);
    deformWave_attach(0, 99, 0, 0, 0.0f, 10.0f, 0, 0, 77, 15, 0, 0, 0, 0, 0, 0);   // no prop 99
    EXPECT_EQ(deformWave_count, 2);
}

TEST(DeformWave, UpdateMovesTheDeformedVerticesToTheProp) {
    setUp();
    memset(g_source, 0, sizeof g_source);
    memset(g_out, 0, sizeof g_out);
    setVertex(0, 10, 20, 30);
    setVertex(1, -5, 0, 7);
    Prop* p = &g_props[1];
    p->modelVertices = g_source;
    p->drawVertices[0] = g_out[0];
    p->drawVertices[1] = g_out[1];
    p->vertexCount = 2;
    p->position[0] = 1000;
    p->position[1] = 200;
    p->position[2] = -300;
    // Directional without falloff deforms nothing; the vertices still move to the prop.
    deformWave_attach(DEFORM_WAVE_DIRECTIONAL, 21, 0, 0, 0.0f, 1.0f, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0);
    memcpy(g_out[0], g_source, sizeof g_out[0]);
    deformWave_updateAll();   // hidden prop: nothing
    s16 c[3];
    memcpy(c, g_out[0], sizeof c);
    EXPECT_EQ(c[0], 10);
    p->flags = PROP_FLAG_KIND_BITS;
    deformWave_updateAll();
    memcpy(c, g_out[0], sizeof c);
    EXPECT_EQ(c[0], 1010);
    EXPECT_EQ(c[1], 220);
    EXPECT_EQ(c[2], -270);
    memcpy(c, g_out[0] + PROP_VERTEX_SIZE, sizeof c);
    EXPECT_EQ(c[0], 995);
    EXPECT_EQ(c[2], -293);
}

TEST(DeformWave, ARadialWaveRaisesEachVertexByItsPhaseAndTheWaveMovesOnByTheSpeedByte) {
    setUp();
    memset(g_source, 0, sizeof g_source);
    memset(g_out, 0, sizeof g_out);
    setVertex(0, 0, 0, 0);     // at the centre: phase byte 0
    setVertex(1, 100, 0, 0);   // 100 away: D = 1, phase byte 64 (step 64)
    Prop* p = &g_props[0];
    p->modelVertices = g_source;
    p->drawVertices[0] = g_out[0];
    p->drawVertices[1] = g_out[1];
    p->vertexCount = 2;
    p->position[1] = 50;
    p->flags = PROP_FLAG_KIND_BITS;
    deformWave_attach(DEFORM_WAVE_RADIAL, 20, 0, 0, 0.0f, 100.0f, 0, 0, 64, 64, 0, 0, 0, 0, 0, 0);
    ASSERT_EQ(deformWave_count, 1);
    auto y = [](const u8* buf, s32 i) {
        s16 v;
        memcpy(&v, buf + PROP_VERTEX_SIZE * i + 2, 2);
        return v;
    };
    // Frame 1, wave phase 0: cos 0 = 1 at the centre, cos of a quarter turn
    // 100 away; then the prop's height is added.
    deformWave_updateAll();
    EXPECT_EQ(y(g_out[0], 0), 150);
    EXPECT_EQ(y(g_out[0], 1), 50);
    EXPECT_EQ(deformWave_list[0]->spare, 64);
    // Frame 2, wave phase 64 (4 byte angles back): 100 cos(-5.625 deg) and
    // 100 cos(84.375 deg) round to 100 and 10.
    game_frameParity = 1;
    deformWave_updateAll();
    EXPECT_EQ(y(g_out[1], 0), 150);
    EXPECT_EQ(y(g_out[1], 1), 60);
    EXPECT_EQ(deformWave_list[0]->spare, 128);
}

}  // namespace
