// The ground ripple: its amplitude over its life, its display list (the
// fixed texture words, one vertex load and eight triangles a segment, the
// flat transparent rim outside the arena) and the characters it knocks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "game/Effects/GroundSlam/groundslam.h"
#include "game/Effects/ParticleSystem/psys.h"
#include "game/characters/character.h"
#include "game/core/object.h"
#include "game/core/view.h"
#include "game/objects/partmodel.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/player/camera_quake.h"
#include "game/objects/quad.h"
#include "setpieces_fakes.h"
#include "support/effect_harness.h"

namespace {

// A kind with no kill or delete handler of its own stands for the held object.
s32 plainKind() {
    for (s32 k = OBJECT_KIND_KILLED + 1; k < OBJECT_LAST_UPDATED; k++)
        if (object_kinds[k].kill == nullptr && object_kinds[k].destroy == nullptr) return k;
    return -1;
}

class GroundRippleTest : public ::testing::Test {
protected:
    void SetUp() override {
        fx_resetWorld();
        spfakes_reset();
        game_frameTicks = 1;
        game_frameTime = 0.5f;
        memset(&p, 0, sizeof p);
        p.flags = RIPPLE_TIMED;
        p.endHook = -1;
        p.speed = 43.2f;
        p.segments = 13;
        p.timer = 101;
        p.fadeInEnd = 88;
        p.fadeInRate = 1.677f;
        p.fadeOutStart = 19;
        p.fadeOutRate = 1.147f;
        p.spawnHook = -1;
        p.frameHook = -1;
        for (Character& c : characters) c.classId = 0;
    }
    void TearDown() override {
        for (Character& c : characters) c.classId = 0;
    }
    RippleParams p;
};

TEST_F(GroundRippleTest, AmplitudeRisesHoldsAndFalls) {
    GroundRipple* r = ripple_create(&p, 0, 255, 1);
    ASSERT_NE(r, nullptr);
    EXPECT_FLOAT_EQ(r->angleStep, 6.2831855f / 13.0f);
    EXPECT_NEAR(r->sinCos[2 * 13 - 1], std::cos(12 * r->angleStep), 1e-5) << "the last pair";
    struct Row {
        s32 timer;        // after the update
        float amplitude;  // rising: (101 - timer) x 1.677; falling: timer x 1.147
    } rows[] = {{100, 1.677f}, {89, 12 * 1.677f}, {88, 12 * 1.677f}, {19, 12 * 1.677f}, {18, 18 * 1.147f},
                {1, 1.147f}, {0, 0.0f}};
    s32 frames = 0;
    for (const Row& row : rows) {
        while (r->p.timer > row.timer) {
            ripple_update(&r->head, nullptr);
            frames++;
        }
        EXPECT_FLOAT_EQ(r->amplitude, row.amplitude) << "timer " << row.timer;
    }
    // The radius grows by frame time: 101 frames of half a frame.
    EXPECT_NEAR(r->radius, frames * 0.5f * 43.2f, 0.01f);
    ripple_update(&r->head, nullptr);
    EXPECT_EQ(r->head.kind, 1) << "a negative timer ends it";
}

TEST_F(GroundRippleTest, DisplayListWords) {
    p.segments = 4;
    GroundRipple* r = ripple_create(&p, 0, 255, 1);
    r->radius = 100.0f;
    r->amplitude = 10.0f;
    r->p.centre = {0.0f, 50.0f, 0.0f};
    fx_textureLoaded(RIPPLE_TEXTURE, 0x80400000u + RIPPLE_TEXTURE, 0x1000);
    static DisplayListCommand list[256];
    DisplayListCommand* end = ripple_draw(list, &r->head, 0);
    s32 first = -1;
    for (s32 i = 0; list + i < end; i++)
        if (list[i].w0 == 0xD7000002) {
            first = i;
            break;
        }
    ASSERT_GE(first, 0);
    const u32 want[][2] = {
        {0xD7000002, 0xFFFFFFFF}, {0xFD500000, 0x80400DC5}, {0xF5500000, 0x07000000}, {0xF3000000, 0x073EF000},
        {0xF5400400, 0x01018050}, {0xF2402402, 0x0147E4FE}, {0xF5400280, 0x02014441}, {0xF2202202, 0x0223E27E},
        {0xF54002A0, 0x03010832}, {0xF2102102, 0x0311E13E}, {0xF54002B0, 0x0400CC23}, {0xF2082082, 0x0408E09E},
        {0xF54002B8, 0x05009014}, {0xF2042042, 0x0504604E}, {0xF56004BC, 0x00017C5F}, {0xF2802802, 0x0087E87E},
        {0xFD100000, 0x80401DA5}, {0xF5600100, 0x06000000}, {0xE6000000, 0x00000000}, {0xF0000000, 0x0603C000},
        {0xD7002002, 0xFFFFFFFF},
    };
    const s32 fixed = (s32)(sizeof want / sizeof want[0]);
    for (s32 i = 0; i < fixed; i++) {
        EXPECT_EQ(list[first + i].w0, want[i][0]) << i;
        EXPECT_EQ(list[first + i].w1, want[i][1]) << i;
    }
    // Per segment: ten vertices from ring point k, then (j, j+1, 6+j) and (j, 6+j, 5+j).
    const DisplayListCommand* seg = list + first + fixed;
    ASSERT_EQ(end - seg, 4 * 9);
    const RippleVertex* v = r->vertices[game_frameParity & 1];
    for (s32 k = 0; k < 4; k++, seg += 9) {
        EXPECT_EQ(seg[0].w0, 0x0100A014u);
        EXPECT_EQ(seg[0].w1, (u32)(uintptr_t)(v + 5 * k));
        EXPECT_EQ(seg[1].w0, 0x0500020Cu);  // 0, 1, 6
        EXPECT_EQ(seg[2].w0, 0x05000C0Au);  // 0, 6, 5
        EXPECT_EQ(seg[7].w0, 0x05060812u);  // 3, 4, 9
        EXPECT_EQ(seg[8].w0, 0x05061210u);  // 3, 9, 8
    }
    // Ring point 0 runs along +z: the front at z 100, then the profile behind it.
    const s16 wantY[5] = {50, 80, 100, 100, 50};
    const s16 wantZ[5] = {100, 90, 70, 20, -80};
    // Red by depth: full above 0, 255 - 83 x 80 x 0.00068 at z -80.
    const u8 wantRed[5] = {255, 255, 255, 255, 250};
    for (s32 j = 0; j < 5; j++) {
        EXPECT_EQ(v[j].y, wantY[j]) << j;
        EXPECT_EQ(v[j].z, wantZ[j]) << j;
        EXPECT_EQ(v[j].a, 255);
        EXPECT_EQ(v[j].r, wantRed[j]) << j;
    }
    // Ring point 4 repeats point 0.
    EXPECT_EQ(memcmp(&v[20], &v[0], 5 * sizeof(RippleVertex)), 0);

    // Outside the arena the rim lies flat and transparent.
    r->p.centre = {4000.0f, 50.0f, 0.0f};
    ripple_draw(list, &r->head, 0);
    for (s32 j = 0; j < 5; j++) {
        EXPECT_EQ(v[j].y, 50);
        EXPECT_EQ(v[j].a, 0);
    }
}

TEST_F(GroundRippleTest, KnocksCharactersInTheBandBehindTheFront) {
    GroundRipple* r = ripple_create(&p, 0, 255, 1);
    r->radius = 500.0f;
    struct Row {
        const char* what;
        float x;
        u8 guard;
        float height;
        bool hit;
    } rows[] = {
        {"at the front: distance 600 - 100", 600.0f, 0, 0.0f, true},
        {"just inside the band", 351.0f, 0, 0.0f, true},
        {"beyond the band", 340.0f, 0, 0.0f, false},
        {"ahead of the front", 610.0f, 0, 0.0f, false},
        {"guarded", 500.0f, 3, 0.0f, false},
        {"in the air", 500.0f, 0, 25.0f, false},
    };
    for (const Row& row : rows) {
        fx_calls.clear();
        Character* ch = fx_fakeCharacter(4, 1, 0);
        ch->posX = row.x;
        ch->posZ = 0.0f;
        ch->guardTimer = row.guard;
        ch->heightAboveGround = row.height;
        ch->heading = 0x1234;
        ch->health = 100;
        // A hit is dealt by the overflow slot's stand-in, turned to the
        // victim's heading (0x1234), from no source.
        Character* stand = &characters[CHARACTER_OVERFLOW_SLOT];
        stand->heading = 7;
        stand->relatedSlot = 9;
        ripple_knockCharacters(0.0f, r);
        EXPECT_EQ(stand->heading, row.hit ? 0x1234 : 7) << row.what;
        EXPECT_EQ(stand->relatedSlot, row.hit ? 0 : 9) << row.what;
    }
}

}  // namespace

namespace {

TEST(GroundSlamClods, BallisticFlight) {
    game_frameTime = 2.0f;
    ModelParticle p;
    memset(&p, 0, sizeof p);
    p.t.velocity[0] = 1.0f, p.t.velocity[1] = 10.0f, p.t.velocity[2] = -1.0f;
    p.t.spin[1] = 5.0f;
    p.t.gravity = -2.0f;
    EXPECT_EQ(fx_ballisticState(&p), 1);
    // y: 2 x 10 + 0.5 x 4 x -2 = 16; vy: 10 - 4.
    EXPECT_FLOAT_EQ(p.t.position[0], 2.0f);
    EXPECT_FLOAT_EQ(p.t.position[1], 16.0f);
    EXPECT_FLOAT_EQ(p.t.position[2], -2.0f);
    EXPECT_FLOAT_EQ(p.t.velocity[1], 6.0f);
    EXPECT_FLOAT_EQ(p.t.rotation[1], 10.0f);
}

}  // namespace

namespace {

TEST_F(GroundRippleTest, SlamWithAndWithoutGround) {
    Character* ch = fx_fakeCharacter(3, 1, 0);
    ch->posX = 100.0f, ch->posY = 40.0f, ch->posZ = -200.0f;
    ch->floorY = 35.0f;
    ch->heading = 0;
    playerCountMinusOne = 0;
    // No ground within 300 below: the quake, the rumble and the ripple at the
    // cached ground height, nothing else.
    spfakes.floor = -1000.0f;
    groundslam_start(ch);
    EXPECT_EQ(cameraQuakes[0].time, 0.0f);  // player 0's quake 7 started, its phases reported
    EXPECT_EQ(cameraQuakes[0].reportPhases, 1u);
    EXPECT_EQ(cameraQuakes[0].peak, (float)cameraQuakePresets[7].peak);
    EXPECT_EQ(fx_rumbles().size(), 1u);
    EXPECT_TRUE(fx_objects(QUAD_KIND).empty());  // no crater
    EXPECT_EQ(sp_count("fan"), 0);
    GroundRipple* r = (GroundRipple*)object_lists.heads[1][RIPPLE_KIND];
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->p.centre.y, 35.0f);
    EXPECT_EQ(r->p.segments, 13);
    EXPECT_EQ(r->p.timer, 101);

    // On the floor at 0: the crater's four quarters of a square of side 2 x 176
    // turned by -64 (192: c1 = 0, c2 = -176), in the colour of depth -200
    // (255 - 83, 113 and 173 x 0.1367), then the dust and the clods.
    fx_calls.clear();
    spfakes.floor = 0.0f;
    groundslam_start(ch);
    struct Quarter {
        s32 sprite;
        float x, z;
    } quarters[] = {{81, 276, -376}, {82, -76, -376}, {83, 276, -24}, {84, -76, -24}};
    std::vector<ObjectHeader*> quads = fx_objects(QUAD_KIND);
    ASSERT_EQ(quads.size(), 4u);
    for (const Quarter& k : quarters) {
        const Quad* q = nullptr;
        for (ObjectHeader* o : quads)
            if (((const Quad*)o)->t.spriteId == k.sprite) q = (const Quad*)o;
        ASSERT_NE(q, nullptr) << k.sprite;
        EXPECT_EQ(q->updateHandler, 12);
        EXPECT_EQ(q->t.alpha, 180);
        float x = 0.0f, y = 0.0f, z = 0.0f;
        for (const EffectVertex& v : q->vertices) {
            x += v.x / 4.0f, y += v.y / 4.0f, z += v.z / 4.0f;
            EXPECT_EQ(v.r, 243);
            EXPECT_EQ(v.g, 239);
            EXPECT_EQ(v.b, 231);
            EXPECT_EQ(v.a, 255);
        }
        EXPECT_NEAR(x, k.x, 1.0f) << k.sprite;
        EXPECT_NEAR(y, 10.0f, 1.0f) << k.sprite;
        EXPECT_NEAR(z, k.z, 1.0f) << k.sprite;
        const float dx = q->vertices[0].x - x, dz = q->vertices[0].z - z;
        EXPECT_NEAR(std::sqrt(dx * dx + dz * dz), 176.0f * std::sqrt(2.0f), 2.0f) << k.sprite;
    }
    EXPECT_EQ(sp_count("fan 0..255 count 10 row 19 at 100 0 -200 radius 170 word 0 owner 255"), 1);
    // The clods' word holds the depth colour's red, green and blue bytes.
    const std::string clods = "fan 0..255 count 10 row 20 at 100 0 -200 radius 150 word ";
    s32 clodFans = 0;
    for (const std::string& c : fx_calls) {
        if (c.compare(0, clods.size(), clods) != 0) continue;
        clodFans++;
        const unsigned long word = std::stoul(c.substr(clods.size()), nullptr, 16);
        EXPECT_EQ(word & 0xFFFFFFu, 0xE7EFF3u) << c;
    }
    EXPECT_EQ(clodFans, 1);
}

// Particle-system class 16 ends the object its parameter block names
// whether the system is killed or deleted, and nothing when it names none.
TEST(ParticleSystemClass16, TheSystemsEndTakesItsObjectWithIt) {
    struct Case {
        bool deleted, holds;
    } cases[] = {{false, true}, {true, true}, {false, false}, {true, false}};
    for (const Case& c : cases) {
        fx_resetWorld();
        ASSERT_GT(plainKind(), 0);
        ObjectHeader* held = object_create(plainKind(), 0, 32, 0, 255, 1);
        ASSERT_NE(held, nullptr);
        ParticleSystemTemplate t;
        memset(&t, 0, sizeof t);
        t.psClass = 16;
        t.extraIndex = -1;
        ParticleSystem* s = psys_create(&t, 8, 4, 0, 0, 0, 0, 0, nullptr, 255, 0);
        ASSERT_NE(s, nullptr);
        ObjectHeader* word = c.holds ? held : nullptr;
        memcpy(s->extra, &word, sizeof word);
        if (c.deleted)
            object_delete(&s->head);
        else
            object_kill(&s->head);
        EXPECT_EQ(held->kind == OBJECT_KIND_KILLED, c.holds) << "deleted " << c.deleted << " holds " << c.holds;
        if (!c.deleted) EXPECT_EQ(s->head.kind, OBJECT_KIND_KILLED);
    }
}

}  // namespace
