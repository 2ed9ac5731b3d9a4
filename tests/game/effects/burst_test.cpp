// The preset bursts and ground spawns: each preset's recorded spawner calls,
// the burst system's parameter block from its row and draws, the small
// system, the heavy ground burst and the foot's ground quads.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include <cstdio>

#include "effect_fakes.h"
#include "game/Effects/ExpiryQueue/expiryqueue.h"
#include "game/Effects/FlatEffect/flatfx.h"
#include "game/Effects/PresetBurst/burst.h"
#include "game/Effects/Ribbon/ribbon.h"
#include "game/Effects/Scatter/scatter.h"
#include "game/Effects/fxsprite.h"
#include "game/characters/character_effect_presets.h"
#include "game/core/heap.h"
#include "game/core/object.h"
#include "game/flow/frame_state.h"
#include "game/objects/quad.h"
#include "game/player/player_record.h"
#include "game/player/player_state.h"
#include "game/particles/particle.h"
#include "game/levels/scenery.h"
#include "game/Effects/Light/light.h"
#include "game/Effects/light_effect.h"
#include "game/core/timed_task.h"
#include "game/objects/gunfire.h"
#include "game/particles/lighting.h"
#include "game/core/view.h"
#include "game/objects/burst_model.h"
#include "game/objects/partmodel.h"
#include "port_heap_hooks.h"
#include "game/frontend/fade.h"
#include "game/frontend/frontend_page.h"
#include "game/flow/lifecycle.h"
#include "game/particles/pad.h"
#include "game/particles/pad_state.h"
#include "game/player/view_shake.h"
#include "game/player/camera_quake.h"
#include "game/levels/placement.h"
#include "game/core/placement_geometry.h"
#include <cmath>
#include "support/effect_harness.h"
#include "support/game_run.h"

namespace {

// The flash lights made (light effects), newest first, as "flash at X,Y,Z
// owner O list L intensity I colour R G B life T".
std::vector<std::string> flashes() {
    std::vector<std::string> out;
    for (s32 list = 0; list < OBJECT_LIST_COUNT; list++)
        for (ObjectHeader* o = object_lists.heads[list][LIGHT_KIND]; o != nullptr; o = o->next) {
            const LightEffect* e = (const LightEffect*)o;
            const Light* l = e->light;
            char text[160];
            snprintf(text, sizeof text, "flash at %d,%d,%d owner %d list %d intensity %d colour %d %d %d life %d",
                     l->x, l->y, l->z, (int)o->ownerTag, (int)o->list, l->intensity, l->red, l->green, l->blue,
                     (int)e->params.timer);
            out.push_back(text);
        }
    return out;
}

// A task's timer, owner and list and its smoke point, for the smoke sources made.
std::vector<std::string> smokeSources() {
    std::vector<std::string> out;
    for (s32 list = 0; list < OBJECT_LIST_COUNT; list++)
        for (s32 kind : {TASK_OBJECT_KIND, TASK_OBJECT_KIND_LATE})
            for (ObjectHeader* o = object_lists.heads[list][kind]; o != nullptr; o = o->next) {
                const TimedTask* t = (const TimedTask*)o;
                if (t->updateIndex != SMOKE_SOURCE_UPDATE) continue;
                const SmokeTaskData* d = (const SmokeTaskData*)t->data;
                char text[128];
                snprintf(text, sizeof text, "smoke source %d at %g,%g,%g owner %d list %d", (int)t->timer,
                         d->position.x, d->position.y, d->position.z, (int)o->ownerTag, (int)o->list);
                out.push_back(text);
            }
    return out;
}

void modelLoaded(s32 id) { ASSERT_TRUE(fx_modelLoaded(id)); }

// The stand-in character of the attacks at a point: "attack A from S mode M
// at X,Y,Z" (its attack byte is the record + 1, its related slot the
// attacker's slot + 1).
std::string attackStandIn() {
    const Character* s = &characters[CHARACTER_OVERFLOW_SLOT];
    char text[96];
    snprintf(text, sizeof text, "attack %d from %d mode %d at %g,%g,%g", (int)s->attack, (int)s->relatedSlot,
             (int)s->carriedBy, s->posX, s->posY, s->posZ);
    return text;
}

class Bursts : public ::testing::Test {
protected:
    void SetUp() override {
        fx_resetWorld();
        lighting_state.lightList = nullptr;  // an earlier test's lights lay in the old heap
        partmodel_resetModels();  // and its models
        modelLoaded(84);          // the grow-and-fade model of the ground bursts
        playerCountMinusOne = 0;  // one player record below
        particle_settingWord = 7;  // the level's particle setting (no zone of map 0 asks for 10)
        fx_useFloor(0.0f);
        fakes.quad = nullptr;
        expiryqueue_level = nullptr;
        memset(&ground, 0, sizeof ground);
        savedRecords = playerRecords;
        playerRecords = records.data();
    }
    void TearDown() override { playerRecords = savedRecords; }
    std::vector<u8> records = std::vector<u8>(PLAYER_RECORD_SIZE);
    u8* savedRecords;
    GroundHit ground;
    Vec3f at = {10, 0, 20};
};

// Fan A throws the preset's burst systems (scatter row 11) round the point at
// the row's radius, one angle draw and one system's draws a piece; fan B's
// pieces (row 12) draw their angle and lay nothing, the sprite sets being
// left out. The scripted draws run out after the two counts, so every angle
// is 0 and each system lies at (x, y, z + radius).
TEST_F(Bursts, EachPresetFansItsRows) {
    const struct {
        s32 preset;
        std::vector<u32> draws;
        s32 systems;
        float radius;
        s32 spritePieces;
    } cases[] = {
        {0, {5, 5}, 10, 10, 10},
        // Fan A 8 + rand mod 5, fan B 15 + rand mod 11.
        {1, {7, 21}, 10, 6, 25},
        {3, {2, 0}, 9, 6, 15},
        {5, {4, 10}, 4, 3, 25},
        {4, {}, 0, 0, 0},
    };
    for (auto& c : cases) {
        object_resetLists(0);
        fx_random_reset();
        // Fan A's count, then per piece its angle and the system's four integer
        // draws (all 0), then fan B's count.
        std::vector<u32> script;
        if (!c.draws.empty()) {
            script.push_back(c.draws[0]);
            script.resize(1 + 5 * c.systems, 0);
            script.push_back(c.draws[1]);
        }
        fx_random_ints(script);
        fx_spawnPresetBurst(&at, &ground, c.preset, 3, 1);
        std::vector<const ParticleSystem*> systems;
        for (s32 list = 0; list < OBJECT_LIST_COUNT; list++)
            for (s32 kind : {PSYS_KIND, PSYS_KIND_LATE})
                for (ObjectHeader* o = object_lists.heads[list][kind]; o != nullptr; o = o->next)
                    systems.push_back((const ParticleSystem*)o);
        ASSERT_EQ((s32)systems.size(), c.systems) << c.preset;
        for (const ParticleSystem* s : systems) {
            EXPECT_EQ(s->t.psClass, (u32)RIBBON_CLASS);
            EXPECT_EQ(s->head.list, 1);
            EXPECT_EQ(std::vector<float>({s->t.origin.x, s->t.origin.y, s->t.origin.z}),
                      std::vector<float>({10, 0, 20 + c.radius}))
                << c.preset;
        }
        std::string order = c.preset == 4 ? "" : "r";
        for (s32 i = 0; i < c.systems; i++) order += "rfrrrrfff";
        if (c.preset != 4) order += "r" + std::string(c.spritePieces, 'r');
        EXPECT_EQ(fx_random_order(), order) << c.preset;
    }
    object_resetLists(0);
    fx_random_reset();
    fx_spawnPresetBurst(&at, nullptr, 1, 3, 1);
    EXPECT_EQ(fx_random_order(), "");
    EXPECT_EQ(object_lists.heads[1][PSYS_KIND], nullptr);
}

// On a map hit a preset's extra row lays one effect sprite in the level's
// material colour (life = the row's count, both sizes = its value); on a
// prop hit or for a preset without the row nothing more.
TEST_F(Bursts, AMapHitAddsTheExtraRowsTintedSprite) {
    const struct {
        s32 preset;
        u8 groundFlags;
        s32 sprites;
    } cases[] = {{0, GROUND_FLAG_LEVEL, 1}, {0, 0, 0}, {4, GROUND_FLAG_LEVEL, 0}};
    for (const auto& c : cases) {
        object_resetLists(0);
        const s16 flat[9] = {0, 0, 0, 0, 0, 100, 100, 0, 0};
        memcpy(ground.tri, flat, sizeof flat);
        ground.flags = c.groundFlags;
        fx_spawnPresetBurst(&at, &ground, c.preset, 3, 1);
        s32 n = 0;
        for (ObjectHeader* o = object_lists.heads[1][FXSPRITE_KIND]; o != nullptr; o = o->next, n++) {
            const FxSprite* f = (const FxSprite*)o;
            EXPECT_EQ(f->t.life, 75);
            EXPECT_FLOAT_EQ(f->t.halfWidth, 60.0f);
            EXPECT_EQ(f->t.spriteId, 56);
            EXPECT_EQ(o->ownerTag, 3);
        }
        EXPECT_EQ(n, c.sprites) << c.preset << " flags " << (int)c.groundFlags;
    }
}

// The burst system is a parameter ribbon made by the ribbon creator: the
// row's ranges fill its template and parameter block.
TEST_F(Bursts, TheBurstSystemTakesItsRowsRanges) {
    ground.height = -3.0f;
    ground.flags = GROUND_FLAG_LEVEL;
    const struct {
        float alternate;
        u8 flags, groundHook, altGroundHook;
    } cases[] = {
        {0.25f, 8 | 0x20 | 3, 6, 2},  // below the row's 0.5: the alternate form tests the ground
        {0.5f, 8 | 0x20, 0, 0},       // at the chance: the plain form
    };
    for (auto& c : cases) {
        fx_resetWorld();
        fx_useFloor(0.0f);
        BurstData data = {&ground, 1, 7};
        // Row 1: speed 13.99 + f x 3.04, pitch -50 + r mod 14, alpha 100 + r mod 41, points 3 + r mod 3,
        // life 45 + r mod 26, half width 5.05 + f x 1.2, gravity 0.9 + f x 0.2, alternate below 0.5.
        fx_random_reset();
        fx_random_floats({0.0f, 0.5f, 0.5f, c.alternate});
        fx_random_ints({14, 45, 5, 26});
        EXPECT_EQ(fx_scatterBurstSystem(&at, 64, 0, &data, 1), 1);
        EXPECT_EQ(fx_random_order(), "frrrrfff");
        ParticleSystem* s = (ParticleSystem*)object_lists.heads[1][PSYS_KIND];
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->t.psClass, (u32)RIBBON_CLASS);
        EXPECT_EQ(s->t.capacity, 5);
        EXPECT_EQ(s->t.timer, 45);
        EXPECT_EQ(s->t.flags, PSYS_TIMED);
        EXPECT_EQ(s->head.ownerTag, OBJECT_NO_OWNER);
        EXPECT_EQ(memcmp(s->anchor, &ground, sizeof ground), 0);
        const RibbonParams* p = ribbon_params(s);
        EXPECT_EQ(p->alpha, 104);
        EXPECT_EQ(p->brightness, 255);
        EXPECT_FLOAT_EQ(p->halfWidth, 5.05f + 0.6f);
        EXPECT_FLOAT_EQ(p->gravity, 1.0f);
        // Pitch -50 along yaw 64 (+x): (v cos p, -v sin p, 0).
        EXPECT_GT(p->xSpeed, 0.0f);
        EXPECT_GT(p->startSpeed, 0.0f);
        EXPECT_NEAR(p->xSpeed * p->xSpeed + p->startSpeed * p->startSpeed, 13.99f * 13.99f, 0.01f);
        EXPECT_EQ(p->texture, 12);  // setting 7
        EXPECT_EQ(p->flags, c.flags) << c.alternate;
        EXPECT_EQ(p->motionStep, 1);
        EXPECT_EQ(p->fadeStep, 8);
        EXPECT_EQ(p->groundHook, c.groundHook);
        EXPECT_EQ(p->altGroundHook, c.altGroundHook);
        EXPECT_EQ(p->spare, 8);
    }
}

// The streak grows, fades over its last 32 ticks and, in the alternate form,
// leaves a mark where its oldest point meets the ground and shrinks away.
TEST_F(Bursts, TheBurstSystemFadesAndMarksTheGround) {
    EXPECT_EQ(ribbon_hooks[7], fx_systemSpawnSprite);
    ParticleSystemTemplate t;
    memset(&t, 0, sizeof t);
    t.origin = at;
    t.timer = 20;
    t.flags = PSYS_TIMED;
    t.extraIndex = -1;
    t.capacity = 4;
    RibbonParams p;
    memset(&p, 0, sizeof p);
    p.halfWidth = 2.0f;
    p.alpha = 200;
    ParticleSystem* s = psys_createWithParams(&t, &p, 0, 1, 8, 0, 6, 2, 8, 0, 0, &ribbon_sparkRenderBlock, nullptr,
                                              4, 1);
    ASSERT_NE(s, nullptr);
    // Timer 20: 20 x 8 = 160 lowers the alpha; a timer of 32 would not.
    EXPECT_EQ(fx_systemFadeAlpha(s), 1);
    EXPECT_EQ(ribbon_params(s)->alpha, 160);
    s->t.timer = 32;
    ribbon_params(s)->alpha = 250;
    fx_systemFadeAlpha(s);
    EXPECT_EQ(ribbon_params(s)->alpha, 250);
    ribbon_move(s, 0);
    ribbon_move(s, 0);
    ASSERT_EQ(s->count, 2);
    GroundHit g;
    memset(&g, 0, sizeof g);
    g.flags = GROUND_FLAG_LEVEL;
    for (u32 draw : {1u, 0u}) {
        fx_random_reset();
        fx_random_ints({draw, 40});
        ribbon_params(s)->motionStep = 3;
        EXPECT_EQ(fx_systemSpawnSprite(s, &g, 0.0f, 0.0f, 0.0f, -3.0f), 1);
        EXPECT_EQ(ribbon_params(s)->motionStep, 4) << draw;
    }
}

TEST_F(Bursts, TheSmallSystemPassesItsValues) {
    fx_random_floats({0.0f, 1.0f});
    fx_random_ints({19, 0, 1});
    fx_scatterSmallSystem(&at, 0, 0, 6);
    EXPECT_EQ(fx_random_order(), "frrfr");
    EXPECT_EQ(fx_presetSystems(), std::vector<std::string>{"system preset v 0.000,0.000,4.400 life 50 byte 155 0.68 "
                                                           "9.03 1 1 n 4 marks 1 row 0 16 15 0 owner 6 list 1"});
}

// Scatter row 21 in a vertical fan along heading 64 (+x): the system flies
// from the centre towards its piece: level along the heading for angle 0,
// straight up for angle 192. The fan's draw comes first.
TEST_F(Bursts, ScatterRow21ThrowsTheSmallSystemTowardsItsPiece) {
    const struct {
        s32 angle;
        const char* velocity;
    } cases[] = {{0, "4.400,0.000,0.000"}, {192, "0.000,4.400,0.000"}};
    for (auto& c : cases) {
        fx_resetWorld();  // no system of the case before
        fx_useFloor(0.0f);
        fx_random_ints({0, 19, 0, 1});
        fx_random_floats({0.0f, 1.0f});
        scatter_verticalFan(64, c.angle, c.angle, 1, 21, &at, 10.0f, 0.0f, nullptr, 0, 6);
        EXPECT_EQ(fx_random_order(), "rfrrfr");
        EXPECT_EQ(fx_presetSystems(), std::vector<std::string>{std::string("system preset v ") + c.velocity +
                                                               " life 50 byte 155 0.68 9.03 1 1 n 4 marks 1 row 0 16 "
                                                               "15 0 owner 6 list 1"})
            << c.angle;
    }
}

TEST_F(Bursts, TheGroundBurstRunsItsStepsInOrder) {
    Character* ch = fx_fakeCharacter(0, 1, 1);
    fx_spawnGroundBurst(nullptr, ch, &at, 1, 0, 255, 0);
    EXPECT_EQ(characters[CHARACTER_OVERFLOW_SLOT].attack, 0);  // no attack without a source
    EXPECT_TRUE(flashes().empty());
    EXPECT_TRUE(fx_soundsStarted().empty());
    fx_random_ints({0, 0, 0, 0, 0});
    fx_random_floats({0.5f});
    fx_setListener(10, 0, 20, 0.0f);  // at the burst
    // Its pad on port 0 with a rumble pak, no fade.
    u8 savedPorts[PAD_PORTS], savedPresent[PAD_PORTS];
    memcpy(savedPorts, pad_playerPort, sizeof savedPorts);
    memcpy(savedPresent, pad_rumblePresent, sizeof savedPresent);
    FadeView savedFade[FADE_VIEWS];
    memcpy(savedFade, fade_views, sizeof savedFade);
    memset(fade_views, 0, sizeof fade_views);
    pad_playerPort[0] = 0;
    pad_rumblePresent[0] = 1;
    frontendPage = 0;
    game_paused = game_pauseRequest = game_pauseHold = 0;
    pad_pauseStopRequest = 0;
    fx_spawnGroundBurst(ch, ch, &at, 2, 9, 4, 1);
    memcpy(pad_playerPort, savedPorts, sizeof savedPorts);
    memcpy(pad_rumblePresent, savedPresent, sizeof savedPresent);
    memcpy(fade_views, savedFade, sizeof savedFade);
    // The two attacks at the point (records 0x42 then 0x41, mode 9) run on the
    // stand-in character, which keeps the second.
    EXPECT_EQ(attackStandIn(), "attack 66 from 1 mode 9 at 10,0,20");
    // The grow-and-fade model at the point: its time is 12 + 4 x a draw (the
    // ring burst before it takes the scripted 0.5, so its draw is 0), growth
    // 1.641, alpha 200 + 0..55.
    std::vector<const ModelParticle*> models;
    for (s32 list = 0; list < OBJECT_LIST_COUNT; list++)
        for (s32 kind : {PARTMODEL_KIND, PARTMODEL_KIND_LATE})
            for (ObjectHeader* o = object_lists.heads[list][kind]; o != nullptr; o = o->next)
                models.push_back((const ModelParticle*)o);
    ASSERT_EQ(models.size(), 1u);
    const GrowFadeExtra* grow = (const GrowFadeExtra*)models[0]->extra;
    EXPECT_EQ(models[0]->t.modelId, 84);
    EXPECT_EQ(std::vector<float>({models[0]->t.position[0], models[0]->t.position[1], models[0]->t.position[2],
                                  grow->duration, grow->growth, grow->startAlpha}),
              std::vector<float>({10, 0, 20, 12, 1.641f, 200}));
    EXPECT_EQ(std::vector<s32>({models[0]->head.ownerTag, models[0]->head.list}), std::vector<s32>({4, 1}));
    // The ring burst: 9 + 0..3 rings of 7 + 0..3 particles (the scripted draws are 0).
    s32 ringParticles = 0;
    for (s32 list = 0; list < OBJECT_LIST_COUNT; list++)
        for (s32 kind : {PARTICLE_KIND, PARTICLE_KIND_TYPE1, PARTICLE_KIND_TYPE2})
            for (ObjectHeader* o = object_lists.heads[list][kind]; o != nullptr; o = o->next)
                ringParticles += o->ownerTag == 4 && o->list == 1;
    EXPECT_EQ(ringParticles, 63);
    // The flat burst: a lit, timed quad of alpha 155 living 500 + 20 ticks, black, on the ground at the point.
    std::vector<const Quad*> quads;
    for (s32 list = 0; list < OBJECT_LIST_COUNT; list++)
        for (s32 kind : {QUAD_KIND, QUAD_KIND_LATE})
            for (ObjectHeader* o = object_lists.heads[list][kind]; o != nullptr; o = o->next)
                quads.push_back((const Quad*)o);
    ASSERT_EQ(quads.size(), 1u);
    const QuadTemplate& q = quads[0]->t;
    EXPECT_EQ(std::vector<s32>({q.alpha, q.life, (s32)(q.flags & 0x401), q.red, q.green, q.blue,
                                quads[0]->head.ownerTag, quads[0]->head.list}),
              std::vector<s32>({155, 520, 0x401, 0, 0, 0, 4, 1}));
    // A flash light of 34 + 0..23 for 20 + 0..10 ticks and a smoke source for 120 at the point.
    EXPECT_EQ(flashes(),
              std::vector<std::string>{"flash at 10,0,20 owner 4 list 1 intensity 34 colour 255 161 162 life 20"});
    EXPECT_EQ(smokeSources(), std::vector<std::string>{"smoke source 120 at 10,0,20 owner 4 list 1"});
    // The pad rumbles 15 + 0..20 ticks fading from the point over 506..1013;
    // the view shakes by preset 5 from the point.
    auto only = [](s32 kind) {
        std::vector<ObjectHeader*> found;
        for (s32 list = 0; list < OBJECT_LIST_COUNT; list++)
            for (ObjectHeader* o = object_lists.heads[list][kind]; o != nullptr; o = o->next) found.push_back(o);
        EXPECT_EQ(found.size(), 1u) << "kind " << kind;
        return found.empty() ? nullptr : found[0];
    };
    ObjectHeader* rumble = only(PAD_RUMBLE_KIND);
    ASSERT_NE(rumble, nullptr);
    EXPECT_EQ(((RumbleRequest*)rumble)->params.timer, 15);
    RumbleDistanceData d;
    memcpy(&d, ((RumbleRequest*)rumble)->extra, sizeof d);
    EXPECT_EQ(std::vector<float>({d.x, d.y, d.z, d.near, d.range}), std::vector<float>({10, 0, 20, 506, 1013}));
    ObjectHeader* shake = only(VIEW_SHAKE_KIND);
    ASSERT_NE(shake, nullptr);
    const ViewShakePoint* from = player_viewShakePoint((ViewShake*)shake);
    EXPECT_EQ(std::vector<float>({from->point[0], from->point[2], from->nearDistance, from->width}),
              std::vector<float>({10, 20, 506, 1013}));
    // The impact sound: the first of its six (draw 0) at the point, no pitch change (draw 0).
    EXPECT_EQ(fx_soundsStarted(), std::vector<std::string>{"sound 689 vol 32699 pan 64 cents 0 fx 0"});
}

// Character effect presets 11 and 14 hand their parameter block to the
// ground burst: word 0 the attacked character (none here), words 1 to 3 the
// point, word 4 the attack's parameter; the burst kind is the attack mode.
TEST_F(Bursts, TheCharacterPresetsBurstAtTheirBlocksPoint) {
    Character* ch = fx_fakeCharacter(0, 1, 1);
    s32 block[EFFECT_PRESET_PARAMETERS] = {};
    memcpy(&block[1], &at, sizeof at);
    block[4] = 9;
    const struct {
        s32 preset;
        const char* attack;
    } cases[] = {{11, "attack 43 from 1 mode 9 at 10,0,20"}, {14, "attack 66 from 1 mode 9 at 10,0,20"}};
    for (auto& c : cases) {
        memset(&characters[CHARACTER_OVERFLOW_SLOT], 0, sizeof(Character));
        const size_t before = flashes().size();
        character_spawnEffectPreset(ch, c.preset, block);
        const std::vector<std::string> lit = flashes();
        ASSERT_EQ(lit.size(), before + 1) << c.preset;
        EXPECT_EQ(lit[0].rfind("flash at 10,0,20 owner 255 list 1 ", 0), 0u) << lit[0];
        EXPECT_EQ(attackStandIn(), c.attack) << c.preset;
    }
}

// Counts the live objects of `kinds` owned by `ownerTag` and the farthest of
// their points (read by `at`) from (cx, cz) across the ground.
struct Spread {
    s32 count = 0;
    float nearest = 1e9f, farthest = 0.0f;
};
template <typename F>
Spread spread(std::initializer_list<s32> kinds, s32 ownerTag, float cx, float cz, F at) {
    Spread out;
    for (s32 list = 0; list < OBJECT_LIST_COUNT; list++)
        for (s32 kind : kinds)
            for (ObjectHeader* o = object_lists.heads[list][kind]; o != nullptr; o = o->next) {
                if (o->ownerTag != ownerTag) continue;
                float x, z;
                at(o, &x, &z);
                const float d = sqrtf((x - cx) * (x - cx) + (z - cz) * (z - cz));
                out.count++;
                out.nearest = std::min(out.nearest, d);
                out.farthest = std::max(out.farthest, d);
            }
    return out;
}

TEST_F(Bursts, FootQuadsGoIntoTheLevelQueueOrAreKilled) {
    memset(scenery_origin, 0, sizeof scenery_origin);
    modelLoaded(31);  // the pebble
    Character* ch = fx_fakeCharacter(0, 1, 30);
    fx_setJointTranslation(ch, 26, 50, 999, 60);
    ch->floorY = 5;
    player_get(0)->yaw = 90.0f;  // 64 byte units
    player_get(0)->character = ch;
    ch->health = 10;  // alive: the hit asks for a live player
    // The first player stands in zone 0x22 (of 35 placements), which the step's hit asks for.
    std::vector<Placement> zones(35);
    memset(zones.data(), 0, zones.size() * sizeof(Placement));
    Placement* savedRecords = placement_records;
    const s32 savedCount = placement_count;
    const u16 savedPresence = game_presenceMask;
    const PlacementSet savedZones = placement_slotZones[0];
    placement_records = zones.data();
    placement_count = 35;
    game_presenceMask = 1;
    memset(&placement_slotZones[0], 0, sizeof(PlacementSet));
    placement_slotZones[0].words[0] = 1ull << 0x22;
    cameraQuakes[0].time = -1.0f;
    cameraQuakes[0].peak = 0.0f;
    // A killable stand-in for the ground quad, with the four extra bytes of
    // the fade that the refused queue's hook (fx_quadLanded) starts at once.
    ObjectHeader* quad = object_create(27, 0, QUAD_SIZE + 4, 1, 255, 1);
    ASSERT_NE(quad, nullptr);
    memset((u8*)quad + sizeof(ObjectHeader), 0, QUAD_SIZE + 4 - sizeof(ObjectHeader));
    fakes.quad = quad;
    fx_spawnGroundQuads(ch, 1, 8);
    placement_records = savedRecords;
    placement_count = savedCount;
    game_presenceMask = savedPresence;
    placement_slotZones[0] = savedZones;
    player_get(0)->character = nullptr;
    // The step's hit: the view's quake of preset 5 started.
    EXPECT_EQ(cameraQuakes[0].time, 0.0f);
    EXPECT_EQ(cameraQuakes[0].peak, (float)cameraQuakePresets[5].peak);
    // 30 dust puffs 40 from the foot and 6 pebbles 60 from it (the scripted
    // draws are 0: the least counts and radii).
    const Spread dust = spread({PARTICLE_KIND, PARTICLE_KIND_TYPE1, PARTICLE_KIND_TYPE2}, 8, 50, 60,
                               [](ObjectHeader* o, float* x, float* z) {
                                   *x = ((Particle*)o)->t.position.x, *z = ((Particle*)o)->t.position.z;
                               });
    EXPECT_EQ(dust.count, 30);
    EXPECT_NEAR(dust.nearest, 40.0f, 0.01f);
    EXPECT_NEAR(dust.farthest, 40.0f, 0.01f);
    const Spread pebbles = spread({PARTMODEL_KIND, PARTMODEL_KIND_LATE}, 8, 50, 60,
                                  [](ObjectHeader* o, float* x, float* z) {
                                      *x = ((ModelParticle*)o)->t.position[0], *z = ((ModelParticle*)o)->t.position[2];
                                  });
    EXPECT_EQ(pebbles.count, 6);
    EXPECT_NEAR(pebbles.nearest, 60.0f, 0.01f);
    EXPECT_NEAR(pebbles.farthest, 60.0f, 0.01f);
    EXPECT_EQ(fx_calls, (std::vector<std::string>{"ground quad size 200 rot 0 flip 0 tex 7340 life 2A012C value 2000 "
                                                  "colours FFFF D00FF00 option 170002 owner 8"}));
    EXPECT_EQ(std::vector<s16>(scenery_origin, scenery_origin + 3), (std::vector<s16>{50, 11, 60}));  // the flat effect's
    EXPECT_EQ(quad->kind, OBJECT_KIND_KILLED);  // no level queue: refused
    // The refusal ran expiry hook 1 first: a 50-tick fade by quad update 6.
    const Quad* faded = (const Quad*)quad;
    EXPECT_EQ(faded->t.life, 50);
    EXPECT_EQ(faded->t.flags & QUAD_TIMED, QUAD_TIMED);
    EXPECT_EQ(faded->updateHandler, 6);
    FlatEffect* flat = (FlatEffect*)object_lists.heads[1][FLATFX_KIND];
    ASSERT_NE(flat, nullptr);
    EXPECT_EQ(flat->life, 18);
    EXPECT_EQ(flat->growth, 25);

    fx_calls.clear();
    ExpiryQueue* q = expiryqueue_createDefault();
    ObjectHeader* kept = object_create(27, 0, QUAD_SIZE + 4, 1, 255, 1);
    ASSERT_NE(kept, nullptr);
    memset((u8*)kept + sizeof(ObjectHeader), 0, QUAD_SIZE + 4 - sizeof(ObjectHeader));
    fakes.quad = kept;
    fx_spawnGroundQuads(ch, 1, 8);
    EXPECT_EQ(kept->kind, 27);
    EXPECT_EQ(q->count, 1);

    fx_calls.clear();
    ch->classId = 8;
    fx_spawnGroundQuads(ch, 1, 8);
    ch->classId = 1;
    ch->joints = nullptr;
    fx_spawnGroundQuads(ch, 0, 8);
    EXPECT_TRUE(fx_calls.empty());
}

// Quad update 6 (fx_quadFade): below the fade start in extra bytes 0 the
// alpha falls to life x the step in extra bytes 2, never rising.
TEST_F(Bursts, TheLandedQuadFadesByItsExtraWords) {
    ObjectHeader* h = object_create(27, 0, QUAD_SIZE + 4, 1, 255, 1);
    ASSERT_NE(h, nullptr);
    memset((u8*)h + sizeof(ObjectHeader), 0, QUAD_SIZE + 4 - sizeof(ObjectHeader));
    Quad* q = (Quad*)h;
    fx_quadLanded(q, 0);
    const struct {
        s16 life;
        u8 alpha, expected;
    } cases[] = {{50, 255, 255}, {49, 255, 245}, {10, 255, 50}, {10, 30, 30}, {0, 200, 0}};
    for (const auto& c : cases) {
        q->t.life = c.life;
        q->t.alpha = c.alpha;
        EXPECT_EQ(fx_quadFade(q), 1);
        EXPECT_EQ(q->t.alpha, c.expected) << c.life;
    }
}

}  // namespace
