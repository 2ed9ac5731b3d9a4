// Swinging lamps: the sway against its formula, a cutscene point held for
// its timer, the lit switch with the glass and the floor light, and the
// glass mapping of the model's 16 vertices.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "game/Effects/Lamp/lamp.h"
#include "game/Effects/VertexModel/vmodel.h"
#include "game/Effects/light_effect.h"
#include "game/core/view.h"
#include "game/flow/cutscene.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/particles/light_record.h"
#include "game/player/player_record.h"
#include "support/effect_harness.h"

namespace {

enum : s32 { COPY_VERTICES = 20 };

struct Vertex {
    s16 x, y, z;
    u16 flag;
    s16 s, t;
    u8 colour[4];
};

// A lamp object in plain memory: one view, a 20-vertex copy per parity, the
// lamp's class data behind them.
class Lamp : public ::testing::Test {
protected:
    void SetUp() override {
        fx_resetWorld();
        playerCountMinusOne = 0;
        game_frameParity = 0;
        game_frameTime = 1.0f;
        cutscene_running = 0;
        fx_playerRecords();  // every viewer at the origin
        const u32 copy = COPY_VERTICES * VMODEL_VERTEX_SIZE;
        block.assign(VMODEL_FIXED_SIZE + 2 * copy + sizeof(LampData), 0);
        m = (VModel*)block.data();
        m->copyTotal = 2 * copy;
        m->copies[0][0] = m->data;
        m->copies[1][0] = m->data + copy;
        m->t.classId = LAMP_CLASS;
        d = (LampData*)vmodel_extra(m);
        d->height = 226.0f;
        d->cutscenePoint = LAMP_NO_POINT;
        d->lit = 1;
    }
    Vertex* vertices() { return (Vertex*)m->copies[0][0]; }
    void move(s32 point, s32 timer) {
        LampMoveMessage msg = {point, timer, 7, {0, 0, 0}};
        lamp_onMessage(m, &msg, LAMP_MSG_MOVE);
    }

    std::vector<u8> block;
    VModel* m = nullptr;
    LampData* d = nullptr;
};

// sway x = 7.105 sin(0.0857 t), sway z = 7.105 sin(0.0783 t), t the frame
// time summed, the phases kept in [0, 2 pi).
TEST_F(Lamp, SwayFollowsItsTwoPhases) {
    const float frameTimes[] = {1.0f, 1.7f, 0.5f};
    for (float ft : frameTimes) {
        SetUp();
        game_frameTime = ft;
        double t = 0.0;
        for (s32 frame = 1; frame <= 300; frame++) {
            ASSERT_EQ(lamp_sway(m), 1);
            t += ft;
            EXPECT_NEAR(d->swayX, 7.105 * std::sin(0.0857 * t), 2e-3) << "frame " << frame << " at " << ft;
            EXPECT_NEAR(d->swayZ, 7.105 * std::sin(0.0783 * t), 2e-3) << "frame " << frame << " at " << ft;
            ASSERT_GE(d->phaseX, 0.0f);
            ASSERT_LT(d->phaseX, 6.2832f);
        }
        EXPECT_EQ(d->height, 226.0f);
    }
}

// A cutscene point holds the lamp at that point's height while the timer
// lasts (2 ticks a frame; cleared once it goes below 0).
TEST_F(Lamp, ACutscenePointHoldsTheHeightForItsTimer) {
    CutsceneActorState states[3];
    memset(states, 0, sizeof states);
    states[2].f[1] = 500.0f;
    cutscene_slots[0].states = states;
    cutscene_slots[0].actorCount = 3;
    cutscene_running = 1;
    struct Row {
        s32 timer, framesHeld;
    };
    const Row rows[] = {{0, 0}, {1, 0}, {2, 1}, {10, 5}};
    for (const Row& r : rows) {
        move(2, r.timer);
        EXPECT_EQ(d->cutsceneByte, 7);
        s32 held = 0;
        for (s32 frame = 0; frame < 10; frame++) {
            lamp_sway(m);
            held += d->height == 500.0f;
        }
        EXPECT_EQ(held, r.framesHeld) << "timer " << r.timer;
        EXPECT_EQ(d->height, 226.0f);
        EXPECT_EQ(d->cutscenePoint, LAMP_NO_POINT);
    }
    // Outside a cutscene, or at a point the cutscene does not have, the
    // default height stands.
    move(2, 100);
    cutscene_running = 0;
    lamp_sway(m);
    EXPECT_EQ(d->height, 226.0f);
    cutscene_running = 1;
    move(9, 100);
    lamp_sway(m);
    EXPECT_EQ(d->height, 226.0f);
    cutscene_slots[0].states = nullptr;
    cutscene_running = 0;
}

// The rope's line from the pivot (0, 226, 0) through (0, -1108, 0) turned by
// the sway scaled by 0.157 meets no floor here: at rest the light hangs at
// 226 - 1108 x 0.157 = 52.
TEST_F(Lamp, TheSwitchTogglesTheGlassAndTheFloorLight) {
    Light light;
    memset(&light, 0, sizeof light);
    std::vector<u8> effectBlock(sizeof(LightEffect) + 4, 0);
    LightEffect* e = (LightEffect*)effectBlock.data();
    e->light = &light;
    memcpy(lightEffect_data(e), &m, sizeof m);

    const s32 expectedHook[3] = {LAMP_MATRIX_GLASS, LAMP_MATRIX_HIDDEN, LAMP_MATRIX_GLASS};
    const u8 expectedOff[3] = {0, 1, 0};
    for (s32 i = 0; i < 3; i++) {
        if (i > 0) lamp_onMessage(m, nullptr, LAMP_MSG_SWITCH);
        lamp_swayLit(m);
        d->swayX = d->swayZ = 0.0f;
        EXPECT_EQ(lamp_light(e), 1);
        EXPECT_EQ(m->t.preDrawHook, expectedHook[i]) << "switch " << i;
        EXPECT_EQ(light.off, expectedOff[i]) << "switch " << i;
        EXPECT_EQ(light.x, 0);
        EXPECT_EQ(light.y, 52);
        EXPECT_EQ(light.z, 0);
    }
}

// For the first 16 vertices: t = (0.358 y' + 81) x 32 and
// s = (26 + 0.213 (x' dx + z' dz)) x 32, with (x', y', z') the vertex turned
// by the lamp (at rest: scaled by 0.157, raised by 226) and (dx, dz) the
// viewer's direction in the ground plane (unchanged when it is 0).
TEST_F(Lamp, TheGlassMapsTheModelsSixteenVertices) {
    struct Row {
        float eyeX, eyeZ, dx, dz;
    };
    const Row rows[] = {{300.0f, 400.0f, 0.6f, 0.8f}, {0.0f, -50.0f, 0.0f, -1.0f}, {0.0f, 0.0f, 0.0f, 0.0f}};
    for (const Row& r : rows) {
        SetUp();
        player_get(0)->eye[0] = r.eyeX;
        player_get(0)->eye[2] = r.eyeZ;
        for (s32 i = 0; i < COPY_VERTICES; i++) {
            Vertex& v = vertices()[i];
            v.x = (s16)(100 * i - 700), v.y = (s16)(-40 * i), v.z = (s16)(55 * i);
            v.s = v.t = 1234;
        }
        EXPECT_EQ(lamp_matrixGlass(m, 0), 1);
        for (s32 i = 0; i < COPY_VERTICES; i++) {
            const Vertex& v = vertices()[i];
            if (i >= LAMP_MODEL_VERTICES) {
                EXPECT_EQ(v.s, 1234) << "vertex " << i << " is not glass";
                EXPECT_EQ(v.t, 1234) << "vertex " << i << " is not glass";
                continue;
            }
            const double x = 0.157 * v.x, y = 0.157 * v.y + 226.0, z = 0.157 * v.z;
            EXPECT_NEAR(v.t, (0.358 * y + 81.0) * 32.0, 1.0) << "vertex " << i;
            EXPECT_NEAR(v.s, (26.0 + 0.213 * (x * r.dx + z * r.dz)) * 32.0, 1.0) << "vertex " << i;
        }
    }
}

// Update 3: the output is taken from the phases before they advance.
TEST_F(Lamp, GenericSwayOutputsBeforeItsPhasesAdvance) {
    GenericSwayData g = {1.0f, 6.0f, 0.5f, 0.5f, 10.0f, 20.0f, {0, 0, 0}, 0, 0};
    std::vector<u8> gb(VMODEL_FIXED_SIZE + sizeof g, 0);
    VModel* gm = (VModel*)gb.data();
    memcpy(vmodel_extra(gm), &g, sizeof g);
    game_frameTime = 1.0f;
    lamp_genericSway(gm);
    const GenericSwayData* after = (const GenericSwayData*)vmodel_extra(gm);
    EXPECT_NEAR(after->outputX, 10.0 * std::sin(1.0), 1e-4);
    EXPECT_NEAR(after->outputZ, 20.0 * std::sin(6.0), 1e-4);
    EXPECT_NEAR(after->phaseX, 1.5, 1e-5);
    EXPECT_NEAR(after->phaseZ, 6.5 - 2.0 * M_PI, 1e-4) << "wrapped";
}

}  // namespace
