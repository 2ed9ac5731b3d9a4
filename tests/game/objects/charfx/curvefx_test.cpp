// Curve emitters: what a frame's owed pieces become by piece kind, and the
// end of a task whose character is replaced.
#include <gtest/gtest.h>

#include <algorithm>

#include "game/Effects/ParticleSystem/psys.h"
#include "game/core/timed_task.h"
#include "game/flow/lifecycle.h"
#include "game/objects/curvefx.h"
#include "game/objects/partmodel.h"
#include "game/particles/particle.h"
#include "support/effect_harness.h"
#include "charfx_fakes.h"

namespace {

// The particle systems made; a spark cone makes 1 + random mod 5 of them, one
// while the scripted draws are 0.
s32 countSystems() {
    s32 n = 0;
    for (s32 list = 0; list < OBJECT_LIST_COUNT; list++)
        for (s32 kind : {PSYS_KIND, PSYS_KIND_LATE})
            for (ObjectHeader* o = object_lists.heads[list][kind]; o != nullptr; o = o->next) n++;
    return n;
}
s32 countParticles() {
    s32 n = 0;
    for (s32 list = 0; list < OBJECT_LIST_COUNT; list++)
        for (ObjectHeader* o = object_lists.heads[list][PARTICLE_KIND_TYPE1]; o != nullptr; o = o->next) n++;
    return n;
}

s32 countModels() {
    s32 n = 0;
    for (s32 list = 0; list < OBJECT_LIST_COUNT; list++)
        for (s32 kind : {PARTMODEL_KIND, PARTMODEL_KIND_LATE})
            for (ObjectHeader* o = object_lists.heads[list][kind]; o != nullptr; o = o->next) n++;
    return n;
}

// rate x 351.8639 x frame time = 3.5 pieces owed: three are made and the
// accumulator keeps 0.5, also when no piece kind is set.
TEST(CurveFxTest, PieceKindChoosesWhatTheOwedPiecesBecome) {
  // On the cartridge of this program, whose particle models the real loader reads.
  charfx_onCart([&] {
    struct Row {
        const char* what;
        s32 pieceKind;
        s32 sparks, cones, splinters;
    } rows[] = {
        {"no piece kind", CURVEFX_NONE, 0, 0, 0},
        {"sparks", CURVEFX_PIECE_SPARK, 3, 3, 0},
        {"splinters", CURVEFX_PIECE_SPLINTER, 0, 0, 3},
    };
    for (const Row& r : rows) {
        fx_resetWorld();
        partmodel_resetModels();
        game_frameTime = 1.0f;
        Character* ch = fx_fakeCharacter(0, 7, 16);
        TimedTask* t = curvefx_startOnCharacter(ch, -1, CURVEFX_NONE, r.pieceKind, 3.5f / 351.8639f, 0, 255, 1);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->timer, 300);
        EXPECT_EQ(t->flags & TASK_FLAG_COUNTDOWN, 0);
        curvefx_updateCharacter(t);
        EXPECT_NEAR(((CurveCharacterData*)t->data)->accumulator, 0.5f, 1e-4f) << r.what;
        EXPECT_EQ(countParticles(), r.sparks) << r.what;
        EXPECT_EQ(countSystems(), r.cones) << r.what;
        EXPECT_EQ(countModels(), r.splinters) << r.what;
        EXPECT_EQ(t->timer, 300) << r.what;
    }
  });
}

TEST(CurveFxTest, ReplacedCharacterEndsTheTaskAtOnce) {
    fx_resetWorld();
    game_frameTime = 1.0f;
    Character* ch = fx_fakeCharacter(0, 7, 16);
    TimedTask* t = curvefx_startOnCharacter(ch, 50, CURVEFX_NONE, CURVEFX_PIECE_SPARK, 0.01f, 0, 255, 1);
    ASSERT_NE(t, nullptr);
    ch->id = 9;
    curvefx_updateCharacter(t);
    EXPECT_EQ(t->timer, -1);
    EXPECT_NE(t->flags & TASK_FLAG_COUNTDOWN, 0);
    EXPECT_EQ(countParticles(), 0);
}

}  // namespace
