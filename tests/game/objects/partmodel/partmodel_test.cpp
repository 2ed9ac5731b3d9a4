// Model particles: the shared, counted particle models, the live cap, the
// update's motion, contacts, squash, fade and death, the messages and the
// draw.
#include <gtest/gtest.h>

#include <cstring>

#include "game/core/dl_cache.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/objects/partmodel.h"
#include "partmodel_fakes.h"
#include "support/effect_harness.h"

namespace {

struct World {
    World() {
        fx_resetWorld();
        partmodel_useFloor();
        partmodel_resetModels();
        pmfakes = PartModelFakes();
        game_frameTime = 1.0f;
        game_frameTicks = 1;
        game_currentMap = 0;
        game_multiplayer = 0;
    }
};

ModelParticleTemplate plain(u16 model) {
    ModelParticleTemplate t;
    memset(&t, 0, sizeof t);
    t.modelId = model;
    t.alpha = 255;
    t.scale[0] = t.scale[1] = t.scale[2] = 1.0f;
    t.width = t.height = 1.0f;
    t.drawHook = -1;
    t.position[1] = 100.0f;
    return t;
}

bool alive(const ModelParticle* p) { return p->head.kind == PARTMODEL_KIND || p->head.kind == PARTMODEL_KIND_LATE; }
void update(ModelParticle* p) { partmodel_update(&p->head, nullptr); }

TEST(ModelParticles, AModelLoadsOnceIsSharedAndGoesWithItsLastParticleUnlessResident) {
    struct Case {
        u32 flags;
        u32 map;
        u8 multiplayer;
        bool kept;
    } cases[] = {
        {0, 0, 0, false},
        {PARTMODEL_RESIDENT, 0, 0, true},
        {PARTMODEL_RESIDENT, 2, 0, false},
        {PARTMODEL_RESIDENT, 59, 0, false},
        {PARTMODEL_RESIDENT, 0, 1, false},
    };
    for (const Case& c : cases) {
        World w;
        game_currentMap = c.map;
        game_multiplayer = c.multiplayer;
        ModelParticleTemplate t = plain(7);
        t.flags = c.flags;
        ModelParticle* a = partmodel_spawn(&t, 0, 0, 0, 255, 0);
        ModelParticle* b = partmodel_spawn(&t, 0, 0, 0, 255, 0);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(pmfakes.loads, 1);
        EXPECT_EQ(fx_calls[0], "load 2/9/198");  // model 7's file
        EXPECT_EQ(partmodel_modelUseCount[7], 2);
        EXPECT_EQ(a->modelRef, b->modelRef);
        EXPECT_EQ(partmodel_liveCount, 2);
        object_kill(&a->head);
        object_kill(&b->head);
        EXPECT_EQ(partmodel_liveCount, 0);
        EXPECT_EQ(partmodel_modelUseCount[7], c.kept ? 1 : 0) << c.map;
        EXPECT_EQ(partmodel_listHead != nullptr, c.kept) << c.map;
        // A kept model is not loaded again.
        ASSERT_NE(partmodel_spawn(&t, 0, 0, 0, 255, 0), nullptr);
        EXPECT_EQ(pmfakes.loads, c.kept ? 1 : 2);
    }
}

TEST(ModelParticles, RefusedSpawnsLeaveNothingBehind) {
    World w;
    ModelParticleTemplate t = plain(0);
    // The cap: the test comes before the count rises.
    partmodel_liveCount = 300;
    EXPECT_NE(partmodel_spawn(&t, 0, 0, 0, 255, 0), nullptr);
    EXPECT_EQ(partmodel_spawn(&t, 0, 0, 0, 255, 0), nullptr);
    EXPECT_EQ(partmodel_liveCount, 301);

    struct Case {
        const char* what;
        u16 model;
        bool missing, unended;
    } cases[] = {{"id past the table", 233, false, false},
                 {"no asset", 5, true, false},
                 {"a list that runs out of its block", 5, false, true}};
    for (const Case& c : cases) {
        World w2;
        pmfakes.missing = c.missing;
        pmfakes.unended = c.unended;
        ModelParticleTemplate u = plain(c.model);
        EXPECT_EQ(partmodel_spawn(&u, 0, 0, 0, 255, 0), nullptr) << c.what;
        EXPECT_EQ(object_lists.heads[0][PARTMODEL_KIND], nullptr) << c.what;
        EXPECT_EQ(partmodel_listHead, nullptr) << c.what;
        EXPECT_EQ(partmodel_liveCount, 0) << c.what;
        if (c.model < PARTMODEL_MODELS) EXPECT_EQ(partmodel_modelUseCount[c.model], 0) << c.what;
    }
}

TEST(ModelParticles, AFallingParticleLandsBouncesSquashesAndFadesOut) {
    World w;
    ModelParticleTemplate t = plain(1);
    t.motionHandler = 1;
    t.groundHandler = 6;  // bounce
    t.flags = PARTMODEL_GROUND_TEST | PARTMODEL_GRAVITY | PARTMODEL_MOVE | PARTMODEL_BOUNCE_MODE |
              PARTMODEL_LIFE_TIMER | PARTMODEL_FADE;
    t.groundOffset = 2.0f;
    t.bounce = 0.5f;
    t.position[1] = 5.0f;
    t.velocity[1] = -10.0f;
    t.gravity = -1.0f;
    t.life = 8;
    t.fadeStart = 6;
    t.fadeRate = 42;
    ModelParticle* p = partmodel_spawn(&t, 0, 0, 0, 255, 0);
    ASSERT_NE(p, nullptr);
    update(p);
    // Fell through the floor: put on it, thrown back up at half speed, squash started.
    EXPECT_FLOAT_EQ(p->t.position[1], 2.0f);
    EXPECT_FLOAT_EQ(p->t.velocity[1], 5.5f);
    EXPECT_EQ(p->contacts & (PARTMODEL_CONTACT_GROUND | PARTMODEL_BOUNCE_GROUND),
              PARTMODEL_CONTACT_GROUND | PARTMODEL_BOUNCE_GROUND);
    EXPECT_FLOAT_EQ(p->speed, 11.0f);  // measured before the rebound
    // The squash runs instead of the motion: flatter and wider, pushed down.
    update(p);
    EXPECT_LT(p->t.scale[1], 1.0f);
    EXPECT_GT(p->t.scale[0], 1.0f);
    EXPECT_LT(p->t.position[1], 2.0f);
    EXPECT_FLOAT_EQ(p->t.velocity[1], 5.5f);
    // Life 6 -> 5: below fadeStart, alpha 5 x 42 = 210; it never rises again.
    update(p);
    EXPECT_EQ(p->t.life, 5);
    EXPECT_EQ(p->t.alpha, 210);
    p->t.fadeRate = 100;
    update(p);
    EXPECT_EQ(p->t.alpha, 210);
    // A fade rate of 0 (the coloured burst's, whose fade start is above any
    // life) fades nothing: the alpha is not put to 0 at once.
    p->t.alpha = 255;
    p->t.fadeRate = 0;
    update(p);
    EXPECT_EQ(p->t.alpha, 255);
    // Dies below 0, not at 0.
    p->t.life = 1;
    update(p);
    EXPECT_TRUE(alive(p));
    update(p);
    EXPECT_FALSE(alive(p));
    EXPECT_EQ(partmodel_liveCount, 0);
}

TEST(ModelParticles, ContactsAtLowSpeedNeitherSquashNorKeepSettledParticlesMoving) {
    World w;
    ModelParticleTemplate t = plain(1);
    t.motionHandler = 1;
    t.groundHandler = 10;  // settle
    t.flags = PARTMODEL_GROUND_TEST | PARTMODEL_GRAVITY | PARTMODEL_MOVE | PARTMODEL_SPIN | PARTMODEL_BOUNCE_MODE;
    t.bounce = 0.5f;
    t.position[1] = 0.5f;
    t.velocity[1] = -1.0f;
    t.gravity = 0.0f;
    t.spin[0] = 3.0f;
    ModelParticle* p = partmodel_spawn(&t, 0, 0, 0, 255, 0);
    update(p);
    // Speed 1.0: a contact without a squash; the rebound 0.5 settles it.
    EXPECT_EQ(p->contacts, PARTMODEL_CONTACT_GROUND);
    EXPECT_EQ(p->t.flags & (PARTMODEL_GROUND_TEST | PARTMODEL_GRAVITY | PARTMODEL_MOVE | PARTMODEL_SPIN), 0u);
    EXPECT_FLOAT_EQ(p->t.velocity[1], 0.0f);
    EXPECT_FLOAT_EQ(p->t.spin[0], 0.0f);
    const float y = p->t.position[1];
    update(p);
    EXPECT_FLOAT_EQ(p->t.position[1], y);
}

TEST(ModelParticles, MessagesFollowAndForgetTheLightOwner) {
    World w;
    u8 a[64], b[64];
    ModelParticleTemplate t = plain(1);
    t.lightOwner = (Character*)a;
    t.lightOwnerId = 3;
    ModelParticle* keep = partmodel_spawn(&t, 0, 0, 0, 255, 0);
    t.flags = PARTMODEL_HANDLER_SET;
    t.handlerSet = 5;
    ModelParticle* dies = partmodel_spawn(&t, 0, 0, 0, 255, 0);
    // 45: a is replaced by b (the id bytes lead the tag words).
    u8 swap[16] = {};
    void* pa = a;
    void* pb = b;
    memcpy(swap, &pa, 4);
    memcpy(swap + 4, &pb, 4);
    swap[8] = 3, swap[12] = 4;
    partmodel_broadcast(swap, OBJECT_MSG_SWAP_REFERENCES);
    EXPECT_EQ(keep->t.lightOwner, (Character*)b);
    EXPECT_EQ(keep->t.lightOwnerId, 4);
    // 0: b is gone; the owner is cleared, and handler set 5 kills its particle.
    u8 gone[8] = {};
    memcpy(gone, &pb, 4);
    gone[4] = 4;
    partmodel_broadcast(gone, OBJECT_MSG_RECORD_GONE);
    EXPECT_EQ(keep->t.lightOwner, nullptr);
    EXPECT_EQ(keep->t.lightOwnerId, 0);
    EXPECT_TRUE(alive(keep));
    EXPECT_FALSE(alive(dies));
}

TEST(ModelParticles, DrawsTheRenderSetColourModesMatrixAndModelOnlyWhenDrawable) {
    World w;
    ModelParticleTemplate t = plain(1);
    t.alpha = 128;
    t.matrixHandler = 2;
    ModelParticle* p = partmodel_spawn(&t, 0, 0, 0, 255, 0);
    DisplayListCommand list[16];
    dl_resetCache();
    EXPECT_EQ(partmodel_draw(list, &p->head, 0), list);  // no matrix yet
    partmodel_preDraw(&p->head, nullptr);
    ASSERT_NE(p->t.flags & PARTMODEL_DRAWABLE, 0u);
    DisplayListCommand* end = partmodel_draw(list, &p->head, 0);
    std::vector<std::string> got = dl_read_effect(list, end);
    ASSERT_EQ(got.size(), 6u);
    EXPECT_EQ(list[0].w0, 0xDB060020u);  // segment 8
    const u32* set = (const u32*)(uintptr_t)list[0].w1;
    EXPECT_EQ(set[0], 0xEF182CAFu);
    EXPECT_EQ(set[1], 0x0C1849D8u);  // translucent
    EXPECT_EQ(list[1].w0 >> 24, 0xFBu);
    EXPECT_EQ(list[1].w1, 128u);
    EXPECT_EQ(list[2].w0, 0xD9B0F9FFu);  // clears fog, culling, texture generation, lighting, 0x400000
    EXPECT_EQ(list[3].w1, 0x200005u);    // sets shading, smooth shading, depth
    EXPECT_EQ(list[4].w0, 0xDA380003u);
    EXPECT_EQ(list[4].w1, (u32)(uintptr_t)&p->matrices[game_frameParity & 1]);
    EXPECT_EQ(list[5].w0, 0xDE000000u);
    EXPECT_EQ(list[5].w1, p->modelRef->block[0]);
    // Opaque: the other set.
    p->t.alpha = 255;
    partmodel_draw(list, &p->head, 0);
    EXPECT_EQ(((const u32*)(uintptr_t)list[0].w1)[1], 0x0C192078u);
    // Hidden: no matrix and not drawn, but alive.
    p->t.flags |= PARTMODEL_HIDDEN;
    partmodel_preDraw(&p->head, nullptr);
    EXPECT_EQ(partmodel_draw(list, &p->head, 0), list);
    EXPECT_TRUE(alive(p));
}

TEST(ModelParticles, FrozenParticlesKeepTheirMatrixAndSkipTheWorldBounds) {
    World w;
    ModelParticleTemplate t = plain(1);
    t.matrixHandler = 2;
    ModelParticle* p = partmodel_spawn(&t, 0, 0, 0, 255, 0);
    partmodel_preDraw(&p->head, nullptr);
    FixedMatrix before = p->matrices[game_frameParity & 1];
    p->t.flags |= PARTMODEL_FROZEN;
    p->t.position[0] = 1e9f;
    update(p);
    partmodel_preDraw(&p->head, nullptr);
    EXPECT_TRUE(alive(p));
    EXPECT_EQ(memcmp(&before, &p->matrices[game_frameParity & 1], sizeof before), 0);
    p->t.flags &= ~PARTMODEL_FROZEN;
    update(p);
    EXPECT_FALSE(alive(p));
}

}  // namespace
