// The ribbons' drawing: a bolt of two points is one straight quad, the
// tether's band turns toward the eye (and has no width seen along its line),
// the arc's cross-sections and command words, and the budget.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "fakes.h"
#include "game/characters/character.h"
#include "game/core/dl_cache.h"
#include "game/core/object.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/levels/arc.h"
#include "game/levels/bolt.h"
#include "game/levels/tether.h"
#include "game/player/player_record.h"
#include "game/player/player_state.h"
#include "port_ram.h"
#include "support/game_run.h"

using namespace dbobjfake;

namespace {

class Draws : public ::testing::Test {
protected:
    void SetUp() override {
        game_test_fresh_heap();
        object_resetLists(0);
        object_resetWalkStack();
        game_frameTicks = 1;
        game_frameTime = 1.0f;
        game_frameParity = 0;
        game_frameDisplayLists[0] = buffer;
        game_displayListBudget = 400;
        dl_resetCache();
        reset();
    }
    static DisplayListCommand buffer[512];
    // The commands after the state commands: those of the vertex loads on.
    static const DisplayListCommand* firstVtx(const DisplayListCommand* from, const DisplayListCommand* end) {
        for (const DisplayListCommand* c = from; c < end; c++)
            if (c->w0 >> 24 == 0x01) return c;
        return end;
    }
    static bool hasOtherMode(const DisplayListCommand* from, const DisplayListCommand* end, u32 low) {
        for (const DisplayListCommand* c = from; c < end; c++)
            if (c->w0 >> 24 == 0xEF && (c->w0 & 0x82CA0) == 0x82CA0 && c->w1 == low) return true;
        return false;
    }
};
DisplayListCommand Draws::buffer[512];

TEST_F(Draws, ABoltOfTwoPointsIsOneStraightQuadAcrossTheEye) {
    BoltParams p;
    memset(&p, 0, sizeof p);
    p.count = 2;
    p.regenBase = 100.0f;
    p.amplitude = 30.0f;
    p.halfWidth = 6.0f;
    p.hookA = p.hookB = -1;
    p.flags = BOLT_VISIBLE;
    p.start = {0, 0, 0};
    p.end = {0, 0, -200};
    p.reference = {0, 1, 0};
    p.length = 200.0f;
    p.inverseLength = 1.0f / 200.0f;
    Bolt* b = dbobj_createBolt(&p, 0, OBJECT_NO_OWNER, 0);
    ASSERT_NE(b, nullptr);
    dbobj_updateBolt(&b->head, nullptr);  // builds the zigzag: two points never move
    eye[0] = 0, eye[1] = 100, eye[2] = -100;
    DisplayListCommand* end = dbobj_drawBolt(buffer, &b->head, 0);
    const DisplayListCommand* v = firstVtx(buffer, end);
    ASSERT_EQ(end - v, 3);
    EXPECT_EQ(v[0].w0, 0x01004008u);
    EXPECT_EQ(v[1].w0, 0x05000204u);
    EXPECT_EQ(v[2].w0, 0x05000406u);
    EXPECT_TRUE(hasOtherMode(buffer, v, 0x00504350));
    const GfxInputVertex* q = (const GfxInputVertex*)(uintptr_t)v[0].w1;
    // The ribbon runs along -z, the eye above: the side is along x.
    const s16 want[4][5] = {{0, 0, 0, 0, 0}, {0, 0, 0, 0x3C0, 0}, {0, 0, -200, 0x3C0, 0x3C0}, {0, 0, -200, 0, 0x3C0}};
    for (s32 i = 0; i < 4; i++) {
        EXPECT_EQ(std::abs(q[i].x), 6) << i;
        EXPECT_EQ(q[i].y, want[i][1]) << i;
        EXPECT_EQ(q[i].z, want[i][2]) << i;
        EXPECT_EQ(q[i].s, want[i][3]) << i;
        EXPECT_EQ(q[i].t, want[i][4]) << i;
    }
    EXPECT_EQ(q[0].x, q[3].x);
    EXPECT_EQ(q[1].x, q[2].x);
    EXPECT_EQ(q[0].x, -q[1].x);
    // Invisible: nothing; over the budget: the start again.
    b->p.flags &= (u8)~BOLT_VISIBLE;
    EXPECT_EQ(dbobj_drawBolt(buffer, &b->head, 0), buffer);
    b->p.flags |= BOLT_VISIBLE;
    game_displayListBudget = 2;
    dl_resetCache();
    EXPECT_EQ(dbobj_drawBolt(buffer, &b->head, 0), buffer);
}

TEST_F(Draws, TheTetherBandTurnsToTheEyeAndIsFlatSeenAlongItsLine) {
    TetherParams p;
    memset(&p, 0, sizeof p);
    p.a = {0, 0, 0};
    p.b = {0, 100, 0};
    p.hook = TETHER_HOOK_NONE;
    p.textureScale = 0.5f;
    Tether* t = dbobj_createTether(&p, 0);
    ASSERT_NE(t, nullptr);
    alignas(8) static u8 records[PLAYER_RECORD_SIZE];
    memset(records, 0, sizeof records);
    playerRecords = records;  // the first player's colour flags clear: the plain colours
    eye[0] = 0, eye[1] = 50, eye[2] = 300;
    DisplayListCommand* end = dbobj_drawTether(buffer, &t->head, 0);
    const DisplayListCommand* v = firstVtx(buffer, end);
    ASSERT_EQ(end - v, 3);
    EXPECT_EQ(v[0].w1, (u32)(uintptr_t)t->vertices[0]);
    EXPECT_TRUE(hasOtherMode(buffer, v, 0x005049D8));
    GfxInputVertex* q = (GfxInputVertex*)t->vertices[0];
    // Band along y seen from +z: the side is along x at 8.4 (truncated to 8).
    EXPECT_EQ(q[0].y, 100);
    EXPECT_EQ(q[2].y, 0);
    EXPECT_EQ(std::abs(q[0].x), 8);
    EXPECT_EQ(q[0].x, -q[1].x);
    EXPECT_EQ(q[0].z, 0);
    EXPECT_EQ(q[2].t, (s16)(100 * 0.5f * 64));
    EXPECT_EQ(q[1].s, 0x3C0);
    // The eye on the band's line: no width.
    eye[0] = 0, eye[1] = 400, eye[2] = 0;
    dbobj_drawTether(buffer, &t->head, 0);
    for (s32 i = 0; i < 4; i++) EXPECT_EQ(q[i].x, 0) << i;
    playerRecords = nullptr;
}

TEST_F(Draws, TheArcDrawsThreeVerticesAcrossEachPointAndFourTrianglesASegment) {
    ArcParams p;
    memset(&p, 0, sizeof p);
    p.life = 10;
    p.control[0] = {0, 0, 0};
    p.control[1] = {100, 0, 0};
    p.control[2] = {200, 0, 0};
    p.control[3] = {300, 0, 0};
    p.hook = ARC_HOOK_NONE;
    p.count = 2;
    p.jitter = 0.0f;
    p.width = 10.0f;
    p.colour[0] = 1, p.colour[1] = 2, p.colour[2] = 3, p.colour[3] = 4;
    Arc* a = dbobj_createArc(&p, 0, OBJECT_NO_OWNER, 0);
    ASSERT_NE(a, nullptr);
    eye[0] = 150, eye[1] = 0, eye[2] = 500;
    DisplayListCommand* end = dbobj_drawArc(buffer, &a->head, 0);
    const DisplayListCommand* v = firstVtx(buffer, end);
    ASSERT_EQ(end - v, 3 * 5);  // three segments between four points
    const u32 tris[4] = {0x05000206, 0x05020806, 0x0502040A, 0x05020A08};
    for (s32 k = 0; k < 3; k++) {
        EXPECT_EQ(v[k * 5].w0, 0x0100600Cu);
        for (s32 j = 0; j < 4; j++) EXPECT_EQ(v[k * 5 + 1 + j].w0, tris[j]);
    }
    EXPECT_TRUE(hasOtherMode(buffer, v, 0x005049D8));
    const GfxInputVertex* q = (const GfxInputVertex*)(uintptr_t)v[0].w1;
    for (s32 k = 0; k < 4; k++) {
        // Along x, seen from +z: the side is along y at the width; s 0, 0x200, 0x400.
        EXPECT_NEAR(q[k * 3 + 1].x, k * 100, 1) << k;
        EXPECT_EQ(std::abs(q[k * 3].y), 10) << k;
        EXPECT_EQ(q[k * 3].y, -q[k * 3 + 2].y) << k;
        EXPECT_EQ(q[k * 3].s, 0);
        EXPECT_EQ(q[k * 3 + 1].s, 0x200);
        EXPECT_EQ(q[k * 3 + 2].s, 0x400);
    }
}

}  // namespace
