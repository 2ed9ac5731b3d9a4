// The pipe explosion: the order of its services and random draws for one
// pipe, a pellet's throw, and the landing of a debris piece.
#include <gtest/gtest.h>

#include <cstring>

#include "game/Effects/ParticleSystem/psys.h"
#include "game/Effects/PipeExplode/pipeexplode.h"
#include "game/Effects/Ribbon/ribbon.h"
#include "game/objects/quad.h"
#include "game/core/view.h"
#include "game/objects/partmodel.h"
#include "game/core/timed_task.h"
#include "game/player/camera_quake.h"
#include "game/objects/partmodel.h"
#include "setpieces_fakes.h"
#include "support/effect_harness.h"

Quad* quad_spawnAttached(const QuadTemplate* t, s32 update, s32 expiry, const s16* triangle, float x, float y, float z,
                         float halfWidth, float, s32 angle, s32 imageFlags, s32 extraBytes, s32 ownerTag, s32 list) {
    fx_log("puddle flags %u life %d sprite %d alpha %d brightness %d colour %d %d %d %d presets %X handlers %d %d on %d "
           "at %g %g %g half %g angle %d variant %d extra %d owner %d list %d",
           (unsigned)t->flags, (int)t->life, (int)t->spriteId, (int)t->alpha, (int)t->brightness, (int)t->red,
           (int)t->green, (int)t->blue, (int)t->colourAlpha, (unsigned)t->presets, (int)update, (int)expiry,
           triangle != nullptr ? (int)triangle[0] : -1, x, y, z, halfWidth, (int)angle, (int)imageFlags,
           (int)extraBytes, (int)ownerTag, (int)list);
    return nullptr;
}

namespace {

class PipeExplode : public ::testing::Test {
protected:
    void SetUp() override {
        fx_resetWorld();
        spfakes_reset();
        playerCountMinusOne = 0;
    }
};

TEST_F(PipeExplode, BurstsPipeTwoInOrder) {
    // The spurt's bit (4 spurts), the second fan's bit (yes), then per fan the
    // radius before the count: 31 + 73 x 0.5 with 4 + 2, then 31 + 0 with 4.
    fx_random_ints({1, 1, 2, 0});
    fx_random_floats({0.5f, 0.0f});
    fx_setListener(-1980, 351, -17, 0.0f);  // at the pipe
    task_messageHandlers[0] = sp_recordMessage;
    ASSERT_NE(task_create(300, -1, -1, -1, 0, 0, 0, 255, 0), nullptr);
    pipeexplode_start(2, 255);
    task_messageHandlers[0] = nullptr;
    // Player 0's camera quake 7, its phases reported; the tasks told codes 4 and 5.
    EXPECT_EQ(cameraQuakes[0].time, 0.0f);
    EXPECT_EQ(cameraQuakes[0].reportPhases, 1u);
    EXPECT_EQ(cameraQuakes[0].peak, (float)cameraQuakePresets[7].peak);
    const std::vector<std::pair<s32, u8>> messages = {{23, 4}, {23, 5}};
    EXPECT_EQ(sp_messages, messages);
    EXPECT_EQ(fx_random_order(), "rrfrfr");
    const std::vector<std::string> want = {
        "spurt 4 at -1980 351 -17 yaw 31+64 pitch -40+80 mode 0 owner 255 list 1",
        "vertical fan heading 127 0..255 count 6 row 9 at -1980 351 -17 radius 67.5 factor 0.00961538 owner 255",
        "vertical fan heading 127 0..255 count 4 row 9 at -1980 351 -17 radius 31 factor 0.00961538 owner 255",
        "kind44 burst 30+15 yaw -1+128 pitch -45+90 owner 255",
        "systems 15+8 life 60+20 types 6 8 yaw 38+50 owner 255",
        "systems 10+6 life 100+0 types 6 9 yaw 38+50 owner 255",
    };
    EXPECT_EQ(fx_calls, want);
    // Both sounds at the pipe, heard from there.
    EXPECT_EQ(fx_soundsStarted(), (std::vector<std::string>{"sound 231 vol 32766 pan 64 cents 0 fx 0",
                                                            "sound 34 vol 32766 pan 64 cents 0 fx 0"}));

    fx_calls.clear();
    fx_resetSound();
    player_resetQuake(0);
    pipeexplode_start(3, 255);  // past the three pipes
    EXPECT_TRUE(fx_calls.empty());
    EXPECT_TRUE(fx_soundsStarted().empty());
    EXPECT_EQ(cameraQuakes[0].time, -1.0f);  // no quake
}

// The model particles made, oldest first, described as
// "model M at X Y Z velocity VX VY VZ spin SX SZ gravity G size W flags F life L contact C fade S R owner O list N".
std::vector<std::string> modelsMade() {
    std::vector<std::string> out;
    for (s32 list = 0; list < OBJECT_LIST_COUNT; list++)
        for (ObjectHeader* o = object_lists.heads[list][PARTMODEL_KIND]; o != nullptr; o = o->next) {
            const ModelParticleTemplate* t = &((const ModelParticle*)o)->t;
            char text[400];
            snprintf(text, sizeof text,
                     "model %d at %g %g %g velocity %.3f %.3f %.3f spin %g %g gravity %g size %g flags %X life %d "
                     "contact %d fade %d %d owner %d list %d",
                     (int)t->modelId, t->position[0], t->position[1], t->position[2], t->velocity[0],
                     t->velocity[1], t->velocity[2], t->spin[0], t->spin[2], t->gravity, t->width,
                     (unsigned)t->flags, (int)t->life, (int)t->groundHandler, (int)t->fadeStart, (int)t->fadeRate,
                     (int)o->ownerTag, (int)o->list);
            out.insert(out.begin(), text);
        }
    return out;
}

TEST_F(PipeExplode, PelletThrowAndDraws) {
    // Angle 64: sin 1, cos 0: yaw h - 64, pitch 48 - 20 = 28.
    fx_random_floats({0.0f, 0.5f, 1.0f, 0.0f, 1.0f});
    Vec3f at = {1.0f, 2.0f, 3.0f};
    EXPECT_EQ(pipeexplode_spawnPellet(3, 0, 64, &at, &at, 50.0f, 0.01f, 64 + 64, nullptr, 0, 255), 1);
    EXPECT_EQ(fx_random_order(), "fffff");  // speed, spin x, spin z, gravity, scale
    std::vector<std::string> models = modelsMade();
    ASSERT_EQ(models.size(), 1u);
    // speed 18 along yaw 64 (+x), pitched up by 28/256 of a turn: 18 cos, -18 sin.
    EXPECT_EQ(models[0], "model 28 at 1 2 3 velocity 13.914 -11.419 -0.000 spin 0 40 gravity -0.837 size 102.3 "
                         "flags 9E8 life 100 contact 0 fade 1 255 owner 255 list 0");

    // With the tuning defaults the debris stands still, lives 300 + 32 and fades.
    fx_random_reset();
    EXPECT_EQ(pipeexplode_spawnDebris(3, 0, 64, &at, &at, 50.0f, 0.01f, 128, nullptr, 0, 255), 1);
    models = modelsMade();
    ASSERT_EQ(models.size(), 2u);
    EXPECT_NE(models[1].find("velocity 0.000 0.000 -0.000 spin -2 -2 gravity 0 size 100 flags 29E9 life 332 "
                             "contact 5 fade 32 7 owner 255"),
              std::string::npos)
        << models[1];
}

TEST_F(PipeExplode, DebrisStopsOnASlowLandingAndBouncesOnAFastOne) {
    ModelParticle p;
    memset(&p, 0, sizeof p);
    const float stopping = -18.0f;
    memcpy(p.extra, &stopping, 4);
    p.t.groundOffset = 10.0f;
    p.t.bounce = 0.2f;
    p.t.flags = 0x29E9;
    p.t.life = 200;
    p.t.velocity[0] = 5.0f, p.t.velocity[1] = -10.0f, p.t.velocity[2] = 5.0f;
    EXPECT_EQ(pipeexplode_debrisContact(&p, nullptr, nullptr, 100.0f), 1);
    EXPECT_EQ(p.t.position[1], 110.0f);
    EXPECT_EQ(p.t.velocity[0], 0.0f);
    EXPECT_EQ(p.t.velocity[1], 0.0f);
    EXPECT_EQ(p.t.flags, 0x2980u);
    EXPECT_EQ(p.t.life, 32);

    p.t.flags = 0x29E9;
    p.t.life = 200;
    p.t.velocity[0] = 5.0f, p.t.velocity[1] = -30.0f, p.t.velocity[2] = 5.0f;
    p.t.spin[0] = 10.0f;
    pipeexplode_debrisContact(&p, nullptr, nullptr, 100.0f);
    EXPECT_FLOAT_EQ(p.t.velocity[1], 6.0f);
    EXPECT_FLOAT_EQ(p.t.velocity[0], 1.0f);
    EXPECT_FLOAT_EQ(p.t.spin[0], 2.0f);
    EXPECT_EQ(p.t.flags, 0x29E9u);
    EXPECT_EQ(p.t.life, 200);
}

// A jet ribbon whose oldest point lands: a puddle on the ground's triangle
// and a small spray in the jet's colours, and the jet shrinks away.
TEST_F(PipeExplode, AJetThatLandsLeavesAPuddleAndASprayAndShrinks) {
    ASSERT_EQ(ribbon_hooks[PIPE_SPLASH_HOOK], pipeexplode_jetSplash);
    ParticleSystemTemplate t;
    memset(&t, 0, sizeof t);
    t.psClass = RIBBON_CLASS;
    t.capacity = 5;
    t.lightingWord = 0x55;
    ParticleSystem* jet = psys_create(&t, RIBBON_PARAMS_SIZE, RIBBON_ELEMENT_SIZE, RIBBON_HANDLERS, 0,
                                      RIBBON_HANDLERS, 0, 0, nullptr, 9, 1);
    ASSERT_NE(jet, nullptr);
    RibbonParams* p = ribbon_params(jet);
    memset(p, 0, sizeof *p);
    p->halfWidth = 8.0f, p->xSpeed = 1.5f, p->startSpeed = 4.0f, p->zSpeed = -2.0f, p->gravity = 0.5f;
    p->texture = 6, p->brightness = 0xA0, p->alpha = 0xC0;
    p->motionStep = 3;
    RibbonElement* oldest = ribbon_element(jet, 0);
    *oldest = {100.0f, 5.0f, -40.0f, -3.0f, 0, {0, 0}};
    jet->tail = 0, jet->headSlot = 1, jet->count = 1;
    GroundHit ground;
    memset(&ground, 0, sizeof ground);
    ground.tri[0] = 77;

    // Sprite 15 + (4 mod 3), half size 50 + 50 x 0.5, angle 0x1AB & 255,
    // variant 1 + 0; then the spray's upward speed 15 + 15 x 0.2.
    fx_random_ints({4, 0x1AB, 3, 2});
    fx_random_floats({0.5f, 0.2f});
    EXPECT_EQ(pipeexplode_jetSplash(jet, &ground, 0.0f, 0.0f, 0.0f, 2.0f), 1);
    EXPECT_EQ(fx_random_order(), "rfrrrf");
    EXPECT_EQ(p->motionStep, PIPE_SPLASH_SHRINK_STEP);
    const std::vector<std::string> want = {
        "puddle flags 17 life 150 sprite 16 alpha 192 brightness 160 colour 0 0 255 0 presets 30002 handlers 0 0 on 77 "
        "at 100 2 -40 half 75 angle 171 variant 1 extra 0 owner 9 list 1",
    };
    EXPECT_EQ(fx_calls, want);

    ParticleSystem* spray = nullptr;
    for (ObjectHeader* o = object_lists.heads[1][jet->head.kind]; o != nullptr; o = o->next)
        if (o != &jet->head) spray = (ParticleSystem*)o;
    ASSERT_NE(spray, nullptr);
    EXPECT_EQ(spray->t.capacity, 7);
    EXPECT_EQ(spray->t.timer, 60);
    EXPECT_EQ(spray->t.origin.x, 100.0f);
    EXPECT_EQ(spray->t.origin.y, 2.0f);
    EXPECT_EQ(spray->t.lightingWord, 0x55u);
    EXPECT_EQ(spray->head.ownerTag, 9);
    const RibbonParams* q = ribbon_params(spray);
    EXPECT_FLOAT_EQ(q->halfWidth, 6.0f);
    EXPECT_FLOAT_EQ(q->xSpeed, 1.5f);
    EXPECT_FLOAT_EQ(q->startSpeed, 18.0f);
    EXPECT_FLOAT_EQ(q->zSpeed, -2.0f);
    EXPECT_FLOAT_EQ(q->gravity, 0.5f);
    EXPECT_EQ(q->flags, 8);
    EXPECT_EQ(q->texture, 6);
    EXPECT_EQ(q->brightness, 0xA0);
    EXPECT_EQ(q->alpha, 0xC0);
    EXPECT_EQ(q->motionStep, 1);
    EXPECT_EQ(q->render.primMode, 9);
}

}  // namespace
