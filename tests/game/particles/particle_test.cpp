// Particles: the update by frame ticks, the rectangle words of the drawing,
// and the light sets and view terms of the lighting.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/core/dl_cache.h"
#include "game/core/objsprite.h"
#include "game/core/view.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/frontend/sprite.h"
#include "game/levels/placement_spawn.h"
#include "game/particles/lighting.h"
#include "game/particles/particle.h"
#include "support/effect_harness.h"

namespace {

// Row 0: 4 frames of 32 x 16; row 1: one frame.
const SpriteInfo g_images[2] = {{0x100, 4, 0, 32, 16, 0, 2}, {0x101, 1, 0, 8, 8, 0, 2}};

struct ParticleWorld {
    const SpriteInfo* savedImages = spriteImageTable;
    ParticleWorld() {
        fx_resetWorld();
        spriteImageTable = g_images;
        game_frameTime = 1.0f;
        game_frameParity = 0;
        lighting_state.lightList = nullptr;
        placementList15 = placementList24 = nullptr;
        lighting_lastSet.count = 0;
    }
    ~ParticleWorld() { spriteImageTable = savedImages; }
};

ParticleTemplate baseTemplate() {
    ParticleTemplate t;
    memset(&t, 0, sizeof t);
    t.behaviourHook = t.deathHook = t.preDrawHook = -1;
    t.alpha = 200;
    t.sizeX = t.sizeY = 10.0f;
    return t;
}

Particle* spawn(const ParticleTemplate& t) {
    Particle* p = particle_spawnUnowned(&t, 0, 28);
    EXPECT_NE(p, nullptr);
    return p;
}

bool killed(const Particle* p) { return p->head.kind == OBJECT_KIND_KILLED; }

TEST(Particle, UpdateStepsByTheFrameTicks) {
    ParticleWorld w;
    ParticleTemplate t = baseTemplate();
    t.flags = PARTICLE_AGES | PARTICLE_GRAVITY | PARTICLE_MOVES | PARTICLE_GROWS;
    t.life = 10, t.growStart = 100, t.growFactor = 0.5f;
    t.velocity = {1.0f, 2.0f, 0.0f}, t.gravity = -1.0f;
    t.animSpeed = 0x8000, t.sprite = 0;

    // 0 ticks: life, animation and additive growth stay; the frame time
    // still accelerates and moves the particle.
    game_frameTicks = 0;
    Particle* p = spawn(t);
    particle_update(&p->head, nullptr);
    EXPECT_EQ(p->t.life, 10);
    EXPECT_EQ(p->t.animPos, 0);
    EXPECT_EQ(p->t.sizeX, 10.0f);
    EXPECT_EQ(p->t.velocity.y, 1.0f);
    EXPECT_EQ(p->t.position.x, 1.0f);
    EXPECT_EQ(p->t.position.y, 1.0f);

    // 3 ticks: the life falls by 3, growth and animation step 3 times.
    game_frameTicks = 3;
    particle_update(&p->head, nullptr);
    EXPECT_EQ(p->t.life, 7);
    EXPECT_EQ(p->t.animPos, 3 * 0x8000);
    EXPECT_EQ(p->t.sizeX, 11.5f);
    EXPECT_EQ(p->t.sizeY, 11.5f);
    EXPECT_FALSE(killed(p));

    // Without ageing a particle never dies, whatever its life.
    t.flags = 0, t.life = -5;
    Particle* q = spawn(t);
    particle_update(&q->head, nullptr);
    EXPECT_FALSE(killed(q));
}

// Every hook row is filled (rows whose data is not known hold left-outs that
// keep the particle), so no particle can call an empty row: a particle on
// behaviour hook 19 (owner unknown) lives on by its life.
TEST(Particle, EveryHookKillAndDeleteRowIsFilledAndAnUnknownHookKeepsTheParticle) {
    for (s32 i = 0; i < PARTICLE_HOOKS; i++) EXPECT_NE(particle_hookTables.hooks[i], nullptr) << i;
    for (s32 i = 0; i < PARTICLE_CLASSES; i++) {
        EXPECT_NE(particle_hookTables.kill[i], nullptr) << i;
        EXPECT_NE(particle_hookTables.destroy[i], nullptr) << i;
    }
    ParticleWorld w;
    game_frameTicks = 1;
    ParticleTemplate t = baseTemplate();
    t.flags = PARTICLE_AGES;
    t.life = 2;
    for (s8 hook : {18, 19, 37}) {
        t.behaviourHook = hook;
        Particle* p = spawn(t);
        particle_update(&p->head, nullptr);
        EXPECT_FALSE(killed(p)) << (int)hook;
    }
}

TEST(Particle, AnimationWrapsAndPingPongs) {
    ParticleWorld w;
    game_frameTicks = 1;
    struct Case {
        u8 sprite;
        u32 flags;
        s32 pos, speed;
        s32 wantPos, wantSpeed;
        bool dies;
    } cases[] = {
        // A one-frame sprite wraps by 65535, not 65536.
        {1, 0, 65535, 1, 1, 1, false},
        // Four frames: span 262143; ping-pong reflects about the span.
        {0, PARTICLE_PING_PONG, 262140, 10, 262143 - 7, -10, false},
        {0, PARTICLE_PING_PONG, 5, -10, 5, 10, false},
        {0, 0, 5, -10, 262138, -10, false},
        {0, PARTICLE_END_AT_LAST, 262140, 10, 262150, 10, true},
        {0, PARTICLE_END_AT_FIRST, 5, -10, -5, -10, true},
    };
    for (const Case& c : cases) {
        ParticleTemplate t = baseTemplate();
        t.sprite = c.sprite, t.flags = c.flags, t.animPos = c.pos, t.animSpeed = c.speed;
        t.behaviourHook = 44;  // returns 0: the particle ends when the hook runs
        Particle* p = spawn(t);
        particle_update(&p->head, nullptr);
        EXPECT_EQ(p->t.animPos, c.wantPos) << c.pos << " " << c.speed;
        EXPECT_EQ(p->t.animSpeed, c.wantSpeed) << c.pos << " " << c.speed;
        // The hook runs (and ends it) unless the animation ended it first.
        EXPECT_TRUE(killed(p));
    }
}

TEST(Particle, DyingParticleFadesAndGrowsButSkipsItsBehaviour) {
    ParticleWorld w;
    game_frameTicks = 2;
    ParticleTemplate t = baseTemplate();
    t.flags = PARTICLE_AGES | PARTICLE_FADES | PARTICLE_GROWS | PARTICLE_GROW_MULTIPLY | PARTICLE_GROW_X_ONLY;
    t.life = 3, t.fadeStart = 5, t.fadeRate = 20, t.growStart = 5, t.growFactor = 2.0f;
    t.behaviourHook = 16;  // damping that would halve the velocity
    memset(&t.velocity, 0, sizeof t.velocity);
    t.velocity.x = 8.0f;
    Particle* p = spawn(t);
    *(float*)p->data = 0.5f;
    particle_update(&p->head, nullptr);
    EXPECT_EQ(p->t.alpha, 20);          // life 1 x rate 20
    EXPECT_EQ(p->t.sizeX, 40.0f);       // x only, twice
    EXPECT_EQ(p->t.sizeY, 10.0f);
    EXPECT_EQ(p->t.velocity.x, 2.0f);   // damped twice, still alive
    particle_update(&p->head, nullptr);
    EXPECT_EQ(p->t.alpha, 0);           // life -1: faded out, never up
    EXPECT_EQ(p->t.velocity.x, 2.0f);   // the dying frame skips the hook
    EXPECT_TRUE(killed(p));
}

TEST(Particle, GroundCheckOfARisingParticleDoesNotProbe) {
    ParticleWorld w;
    ParticleTemplate t = baseTemplate();
    t.position = {0.0f, 50.0f, 0.0f};
    Particle* p = spawn(t);
    ParticleGroundBlock block = {1, 0, 0, 0.5f};
    Vec3f below = {0.0f, 40.0f, 0.0f};
    p->ground.flags = 0x5A;
    EXPECT_EQ(particle_groundCheck(p, &below, &block), 1);
    EXPECT_EQ(p->ground.flags, 0x5A);  // untouched: no ground search
    // Outside the world's bounds a falling particle ends.
    p->t.position = {1.0e6f, 10.0f, 0.0f};
    Vec3f above = {1.0e6f, 20.0f, 0.0f};
    EXPECT_EQ(particle_groundCheck(p, &above, &block), 0);
}

// ---- Drawing ----

struct DrawWorld : ParticleWorld {
    View views[1];
    View* savedViews = view_views;
    FloatMatrix savedProjection = view_cameraProjection[0];
    float savedNear = view_defaultNear;
    DrawWorld(float centreX) {
        view_defaultNear = 1.0f;
        memset(views, 0, sizeof views);
        View& v = views[0];
        v.centreX = centreX, v.centreY = 120.0f;
        v.halfWidth = v.halfHeight = 95.0f;  // + the margin of 5: 100 pixels a unit of x / depth
        v.scaleX = v.scaleY = 1.0f;
        v.left = 0.0f, v.right = 320.0f, v.top = 0.0f, v.bottom = 240.0f;
        v.viewports[0].scale[2] = 0x1FF, v.viewports[0].translate[2] = 0x1FF;
        view_views = views;
        FloatMatrix m;
        memset(&m, 0, sizeof m);
        m.m[0][0] = m.m[1][1] = m.m[2][2] = 1.0f;
        m.m[2][3] = 1.0f;  // w = depth
        view_cameraProjection[0] = m;
        dl_resetCache();
    }
    ~DrawWorld() {
        view_views = savedViews;
        view_cameraProjection[0] = savedProjection;
        view_defaultNear = savedNear;
    }
};

struct Rect {
    u32 w0, w1, half1, half2;
};

Rect drawRect(Particle* p) {
    std::vector<DisplayListCommand> list(64);
    DisplayListCommand* end = particle_draw(list.data(), &p->head, 0);
    for (DisplayListCommand* c = list.data(); c + 2 < end; c++)
        if (c->w0 >> 24 == 0xE4) return {c->w0, c->w1, c[1].w1, c[2].w1};
    return {0, 0, 0, 0};
}

TEST(ParticleDraw, RectangleWordsClippedInEitherMirror) {
    struct Case {
        float centreX;
        u32 mirror;
        Rect want;
    } cases[] = {
        // 20 x 20 pixels at (160, 120): dsdx 32 x 4096 / 80, dtdy 16 x 4096 / 80.
        {160.0f, 0, {0xE4000000 | 680 << 12 | 520, 600 << 12 | 440, 0, 1638u << 16 | 819}},
        // Left edge at -5 pixels: clipped at 0, s moved by (20 x 1638) >> 7.
        {5.0f, 0, {0xE4000000 | 60 << 12 | 520, 0 << 12 | 440, 255u << 16, 1638u << 16 | 819}},
        // Mirrored: s starts at 31 x 32 and moves back by 256.
        {5.0f, PARTICLE_MIRROR_X, {0xE4000000 | 60 << 12 | 520, 0 << 12 | 440, 736u << 16, (u32)(u16)-1638 << 16 | 819}},
        {160.0f, PARTICLE_MIRROR_Y, {0xE4000000 | 680 << 12 | 520, 600 << 12 | 440, 15 * 32, 1638u << 16 | (u16)-819}},
    };
    for (const Case& c : cases) {
        DrawWorld w(c.centreX);
        ParticleTemplate t = baseTemplate();
        t.position = {0.0f, 0.0f, 10.0f};
        t.sizeX = t.sizeY = 1000.0f;
        t.maxScreenSize = 10.0f;
        t.flags = PARTICLE_MAX_SIZE | c.mirror;
        Rect r = drawRect(spawn(t));
        EXPECT_EQ(r.w0, c.want.w0) << std::hex << c.mirror;
        EXPECT_EQ(r.w1, c.want.w1) << std::hex << c.mirror;
        EXPECT_EQ(r.half1, c.want.half1) << std::hex << c.mirror;
        EXPECT_EQ(r.half2, c.want.half2) << std::hex << c.mirror;
    }
}

TEST(ParticleDraw, HugeRectangleClampsInsteadOfWrapping) {
    DrawWorld w(160.0f);
    ParticleTemplate t = baseTemplate();
    t.position = {0.0f, 0.0f, 10.0f};
    t.sizeX = t.sizeY = 1000.0f;  // 1695 pixels each way
    Rect r = drawRect(spawn(t));
    EXPECT_EQ(r.w0, 0xE4000000u | 0xFFF << 12 | 0xFFF);
    EXPECT_EQ(r.w1, 0u);
    // Wholly off the view: nothing at all.
    t.position = {-100.0f, 0.0f, 10.0f};
    t.sizeX = t.sizeY = 1.0f;
    std::vector<DisplayListCommand> list(8);
    EXPECT_EQ(particle_draw(list.data(), &spawn(t)->head, 0), list.data());
}

// ---- Lights ----

std::vector<DisplayListCommand> emitLights(u8 countByte, const void* buffer, const void* ambient) {
    std::vector<DisplayListCommand> list(16);
    DisplayListCommand* end = lighting_emitLights(list.data(), buffer, 4, countByte, ambient);
    list.resize(end - list.data());
    return list;
}

u32 slotWord(s32 slot) { return 0xDC28000Au | (((u32)(48 * slot + 96) << 5) & 0xFFFF); }
u32 addr(const void* p) { return (u32)(uintptr_t)p; }

TEST(Lighting, ReplayOfAStoredSet) {
    ParticleWorld w;
    LightEntry buffer[8];
    u8 ambient[16];
    const LightEntry* e = buffer;
    struct Case {
        u8 count;
        std::vector<std::pair<u32, u32>> want;
    } cases[] = {
        // One entry, the filler, the view light and the ambient.
        {0x83, {{0xDB020000, 144}, {slotWord(0), addr(e)}, {slotWord(1), addr(&lighting_fillerLight)},
                {slotWord(2), addr(e + 1)}, {slotWord(3), addr(ambient)}}},
        {0x02, {{0xDB020000, 96}, {slotWord(0), addr(e)}, {slotWord(1), addr(e + 1)}, {slotWord(2), addr(ambient)}}},
        // Too small a count for the view light: no entry is read.
        {0x80, {{0xDB020000, 0}, {slotWord(0), addr(ambient)}}},
        {0x81, {{0xDB020000, 48}, {slotWord(1), addr(ambient)}}},
    };
    for (const Case& c : cases) {
        std::vector<DisplayListCommand> got = emitLights(c.count, buffer, ambient);
        ASSERT_EQ(got.size(), c.want.size()) << std::hex << (int)c.count;
        for (size_t i = 0; i < got.size(); i++) {
            EXPECT_EQ(got[i].w0, c.want[i].first) << std::hex << (int)c.count << " " << i;
            EXPECT_EQ(got[i].w1, c.want[i].second) << std::hex << (int)c.count << " " << i;
        }
    }
    // The second frame buffer's entries follow the first's.
    game_frameParity = 1;
    EXPECT_EQ(emitLights(0x02, buffer, ambient)[1].w1, addr(e + 4));
}

struct ShadeResult {
    u8 count;
    std::vector<Light*> picked;
};

ShadeResult shade(s32 x, s32 y, s32 z, s32 entries, u32 flags) {
    std::vector<LightEntry> buffer(2 * (entries > 0 ? entries : 1));
    u8 ambient[16] = {};
    void* picked[8] = {};
    u8 count = 0xEE;
    std::vector<DisplayListCommand> list(32);
    lighting_shadeObject(list.data(), 0, x, y, z, 0, buffer.data(), entries, ambient, &count, 0xFF, nullptr,
                         flags | 0x8, picked);
    ShadeResult r{count, {}};
    for (s32 i = 0; i < 8 && picked[i] != nullptr; i++) r.picked.push_back((Light*)picked[i]);
    return r;
}

Light* light(s32 x, s32 y, s32 z, s32 intensity, s32 groupBits = 2) {
    return lighting_createLight(x, y, z, intensity, 255, 255, 255, groupBits, 0, 0);
}

TEST(Lighting, ObjectSetsTakeTheNearestLightsInReach) {
    ParticleWorld w;
    Light* far = light(300, 0, 0, 10);
    Light* near = light(100, 0, 0, 10);
    Light* tieA = light(0, 200, 0, 10);
    Light* tieB = light(0, 0, 200, 10);
    // Three chosen: count 5 with bit 7, the nearest first, a tie in list order.
    ShadeResult r = shade(0, 0, 0, 4, 0);
    EXPECT_EQ(r.count, 0x85);
    EXPECT_EQ(r.picked, (std::vector<Light*>{near, tieA, tieB}));
    // Two: count 3; the farthest fell out.
    r = shade(0, 0, 0, 3, 0);
    EXPECT_EQ(r.count, 3);
    EXPECT_EQ(r.picked, (std::vector<Light*>{near, tieA}));
    // No places: count 0.
    EXPECT_EQ(shade(0, 0, 0, 0, 0).count, 0);
    (void)far;
}

TEST(Lighting, ReachLimitAndFarLightsAtTheWorldsEdge) {
    ParticleWorld w;
    // Intensity 1 reaches d = 1 << 17 = 256² + 256²; one unit more is out.
    Light* edge = light(256, 256, 0, 1);
    light(256, 256, 1, 1);
    EXPECT_EQ(shade(0, 0, 0, 4, 0).picked, (std::vector<Light*>{edge}));

    // Without a reach limit: a light 46341 units away on two axes is
    // 2^32 + 9266 squared units away, farther than one 100 units away.
    lighting_state.lightList = nullptr;
    light(26341, 0, 26341, 255);
    Light* close = light(-19900, 0, -20000, 255);
    EXPECT_EQ(shade(-20000, 0, -20000, 2, 0x4).picked, (std::vector<Light*>{close}));
}

TEST(Lighting, MarkedLightsServeOnlyAfterAMarkingPick) {
    ParticleWorld w;
    Light* l = light(10, 0, 0, 10, 3);
    EXPECT_TRUE(shade(0, 0, 0, 4, 0).picked.empty());
    EXPECT_EQ(shade(0, 0, 0, 4, 0x20).picked.size(), 1u);  // marks view 0
    EXPECT_EQ(l->viewsUsed, 1);
    EXPECT_EQ(shade(0, 0, 0, 4, 0).picked.size(), 1u);
    lighting_clearFrame();
    EXPECT_TRUE(shade(0, 0, 0, 4, 0).picked.empty());
}

TEST(Lighting, ParticleColourStopsAtTheNullOfAnOddSet) {
    ParticleWorld w;
    lighting_state.ambient[0] = 40, lighting_state.ambient[1] = 50, lighting_state.ambient[2] = 60;
    u8 out[3];
    lighting_shadeParticle(0, 0, 0, 0, 255, out, 0, 0);
    EXPECT_EQ(out[0], 40);  // an empty set: the ambient alone
    Light* a = light(10, 0, 0, 1);  // 2048 / 100: full strength
    a->red = 100, a->green = 0, a->blue = 250;
    lighting_lastSet.count = 0x83;  // one light, then the null of the filler
    lighting_lastSet.lights[0] = a;
    lighting_lastSet.lights[1] = nullptr;
    lighting_shadeParticle(0, 0, 0, 0, 255, out, 0, 0);
    EXPECT_EQ(out[0], 140);
    EXPECT_EQ(out[1], 50);
    EXPECT_EQ(out[2], 255);
}

TEST(Lighting, ViewTermsFromTheFixedProjection) {
    ParticleWorld w;
    FixedMatrix m;
    memset(&m, 0, sizeof m);
    auto set = [&](s32 r, s32 c, s32 value) {
        s32 i = r * 4 + c;
        u32 shift = (i & 1) ? 0 : 16;
        m.integer[i >> 1] |= ((u32)value >> 16) << shift;
        m.fraction[i >> 1] |= ((u32)value & 0xFFFF) << shift;
    };
    set(0, 0, 0x20000);  // 2.0: t0 = 0.5
    set(1, 1, 0x8000);   // 0.5: t1 = 2.0
    set(2, 2, 1);        // tiny: t2 saturates
    set(3, 2, -40000);   // t3 saturates
    u32 t[4];
    lighting_computeViewTerms(&m, t);
    EXPECT_EQ(t[0], 0x8000u);
    EXPECT_EQ(t[1], 0x20000u);
    EXPECT_EQ(t[2], 0x7FFF0000u);
    EXPECT_EQ(t[3], 0x7FFFu);
    set(3, 2, 0);
    m.integer[7] = 0, m.fraction[7] = 0;
    set(3, 2, 1234);
    lighting_computeViewTerms(&m, t);
    EXPECT_EQ(t[3], (u32)-1234);
}

}  // namespace
