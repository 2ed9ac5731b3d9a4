// The cutscene event effects, the ground slam, the effect tasks and the two
// level rules, seen through the objects they make (rumbles, flat effects,
// particles, emitters, shards) and, where stand-ins remain, the bursts and
// questions they reach.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "game/Effects/Blood/emitter.h"
#include "game/Effects/CutsceneFx/cutscenefx.h"
#include "game/Effects/FlatEffect/flatfx.h"
#include "game/Effects/Shard/shard.h"
#include "game/Effects/Scatter/scatter.h"
#include "game/characters/character.h"
#include "game/core/heap.h"
#include "game/core/object.h"
#include "game/core/view.h"
#include "game/flow/cutscene.h"
#include "game/flow/frame_draw.h"
#include "game/flow/lifecycle.h"
#include "game/objects/burst_family.h"
#include "game/frontend/fade.h"
#include "game/frontend/frontend_page.h"
#include "game/particles/pad.h"
#include "game/particles/pad_state.h"
#include "game/particles/particle.h"
#include "game/player/player_record.h"
#include "support/effect_harness.h"
#include "../../collision/collision_fixture.h"

namespace {

// The level's collision map for the real ground searches: a floor at y =
// `height` 16000 across round the origin, or (GROUND_NONE) no triangle.
// Call after fx_resetWorld (the map lies in the game heap).
void useFloor(float height) {
    std::vector<SoupTri> soup;
    if (height != GROUND_NONE) {
        const s16 y = (s16)height;
        soup = {{{{-8000, y, -8000}, {-8000, y, 8000}, {8000, y, 8000}}},
                {{{-8000, y, -8000}, {8000, y, 8000}, {8000, y, -8000}}}};
    }
    collision_build_soup(soup);
}
std::vector<BurstRibbonParams> ribbonBursts;
std::vector<std::pair<BurstCone, BurstSpriteParams>> cones;
// The tracking emitters made.
std::vector<const TrackingEmitter*> trackers() {
    std::vector<const TrackingEmitter*> out;
    for (s32 list = 0; list < OBJECT_LIST_COUNT; list++)
        for (ObjectHeader* o = object_lists.heads[list][EMITTER_KIND_TRACKER]; o != nullptr; o = o->next)
            out.push_back((const TrackingEmitter*)o);
    return out;
}
// The tumbling shards made.
std::vector<const Shard*> shards() {
    std::vector<const Shard*> out;
    for (s32 list = 0; list < OBJECT_LIST_COUNT; list++)
        for (s32 kind : {SHARD_KIND, SHARD_KIND_LATE})
            for (ObjectHeader* o = object_lists.heads[list][kind]; o != nullptr; o = o->next)
                out.push_back((const Shard*)o);
    return out;
}
std::map<std::pair<s32, s32>, s32> answers;  // (target, op) -> answer
constexpr s32 UNTIL_NEXT_KEY = 90;
// The sprite particles made: their template, the bytes their block holds
// past the particle (the hook's, rounded up), owner and list.
struct SpawnedParticle {
    ParticleTemplate t;
    s32 extraBytes, ownerTag, list;
    const Particle* p;
};
std::vector<SpawnedParticle> spawned() {
    std::vector<SpawnedParticle> out;
    for (s32 list = 0; list < OBJECT_LIST_COUNT; list++)
        for (s32 kind : {PARTICLE_KIND, PARTICLE_KIND_TYPE1, PARTICLE_KIND_TYPE2})
            for (ObjectHeader* o = object_lists.heads[list][kind]; o != nullptr; o = o->next) {
                const Particle* p = (const Particle*)o;
                const u32 block = (u32)(uintptr_t)o - HEAP_HEADER_SIZE;
                out.push_back({p->t, (s32)heap_blockSize(block) - (s32)PARTICLE_SIZE, o->ownerTag,
                               o->list, p});
            }
    return out;
}

void resetRecords() {
    ribbonBursts.clear();
    cones.clear();
    answers.clear();
}

}  // namespace

// Kept: the tests choose each random draw (the generator's own values cannot be picked).
u32 port_traced_random_next() { return fx_random_nextInt(); }
u32 port_traced_random_bits() { return fx_random_nextInt(); }
float port_traced_random_float() { return fx_random_nextFloat(); }

// Kept for now: event 46 and scatter row 1 are checked by the burst
// parameters they pass (yaw bounds, counts, render words); the real bursts
// spread them over many randomly drawn systems and keep no record of them,
// and reading the systems back is not done yet.
void scatter_line(s32 row, void*, s32, s32 byte, float sx, float sy, float sz, float ex, float ey, float ez,
                  float count, float extra) {
    fx_log("line row %d owner %d %g %g %g to %g %g %g count %g", row, byte, sx, sy, sz, ex, ey, ez, count);
}
void burst_particleSystemsBySine(const BurstRibbonParams* params, s32 ownerTag, s32 list) {
    ribbonBursts.push_back(*params);
    fx_log("ribbons owner %d list %d", ownerTag, list);
}
void burst_spriteParticlesInCone(const BurstCone* cone, const BurstSpriteParams* params, const GroundHit*,
                                 s32 ownerTag, s32 list) {
    cones.push_back({*cone, *params});
    fx_log("cone owner %d list %d", ownerTag, list);
}
// Kept: the real routine scans a loaded cutscene's key stream, which this
// program does not load.
s32 cutscene_untilNext(const CutsceneEventKey*, s32, s32, s32, s32, s32) { return UNTIL_NEXT_KEY; }

// Kept: the answers come from the level's entities, zones and progress
// records, which these tests do not place.
s32 msg_ask(s32 n, s32 target, s32 op, ...) {
    va_list extras;
    va_start(extras, op);
    const s32 about = n > 0 ? va_arg(extras, s32) : 0;
    va_end(extras);
    auto it = answers.find({target, op});
    fx_log("ask %#x op %d about %#x", target, op, about);
    return it != answers.end() ? it->second : 0;
}

namespace {

class CutsceneFx : public ::testing::Test {
protected:
    CutsceneFx() {
        memcpy(savedPorts, pad_playerPort, sizeof savedPorts);
        memcpy(savedPresent, pad_rumblePresent, sizeof savedPresent);
        memcpy(savedFade, fade_views, sizeof savedFade);
    }
    void SetUp() override {
        fx_resetWorld();
        resetRecords();
        useFloor(GROUND_NONE);
        game_frameTime = 1.0f;
        memset(players, 0, sizeof players);
        playerRecords = players;
        playerCountMinusOne = 0;
        game_currentView = 0;
        // Player 1's pad on port 0 with a rumble pak, no fade, no pause.
        memset(fade_views, 0, sizeof fade_views);
        pad_playerPort[0] = 0;
        pad_rumblePresent[0] = 1;
        frontendPage = 0;
        game_paused = game_pauseRequest = game_pauseHold = 0;
        pad_pauseStopRequest = 0;
    }
    void TearDown() override {
        playerRecords = nullptr;
        memcpy(pad_playerPort, savedPorts, sizeof savedPorts);
        memcpy(pad_rumblePresent, savedPresent, sizeof savedPresent);
        memcpy(fade_views, savedFade, sizeof savedFade);
    }

    alignas(8) u8 players[PLAYER_RECORD_SIZE];
    u8 savedPorts[PAD_PORTS], savedPresent[PAD_PORTS];
    FadeView savedFade[FADE_VIEWS];
};

// ---- The ground slam ----

// The rumble requests made, as "at X Y Z near N range R factor F timer T
// player P owner O list L".
std::vector<std::string> rumbles() {
    std::vector<std::string> out;
    for (s32 list = 0; list < OBJECT_LIST_COUNT; list++)
        for (ObjectHeader* o = object_lists.heads[list][PAD_RUMBLE_KIND]; o != nullptr; o = o->next) {
            const RumbleRequest* q = (const RumbleRequest*)o;
            RumbleDistanceData d;
            memcpy(&d, q->extra, sizeof d);
            char text[200];
            snprintf(text, sizeof text, "at %g %g %g near %g range %g factor %g timer %d player %d owner %d list %d",
                     d.x, d.y, d.z, d.near, d.range, d.factor, (int)q->params.timer, (int)d.player,
                     (int)o->ownerTag, (int)o->list);
            out.push_back(text);
        }
    return out;
}
// The flat effects made, as "mode M at X Y Z".
std::vector<std::string> flats() {
    std::vector<std::string> out;
    for (s32 list = 0; list < OBJECT_LIST_COUNT; list++)
        for (ObjectHeader* o = object_lists.heads[list][FLATFX_KIND]; o != nullptr; o = o->next) {
            const FlatEffect* e = (const FlatEffect*)o;
            out.push_back("mode " + std::to_string(e->mode) + " at " + std::to_string(e->x) + " " +
                          std::to_string(e->y) + " " + std::to_string(e->z));
        }
    return out;
}

// The slam always rumbles every pad (12 + r mod 16 ticks) and flashes the
// players in zone 0x4022 (the level has no such zone: nothing); only with
// ground under the character does it leave a flat ring 6 above it and a fan
// of 30 + r mod 11 dust puffs of row 5 across the view's yaw.
TEST_F(CutsceneFx, GroundSlamLeavesMarksOnlyOnTheGround) {
    const std::string rumble = "at 100 -50 300 near 1307 range 2000 factor 0.0005 timer 15 player 0 owner 255 list 0";
    struct Case {
        const char* what;
        float floor;
        std::vector<std::string> flats;
        size_t puffs;
    } cases[] = {
        {"in the air", GROUND_NONE, {}, 0},
        {"on the ground", -80.0f, {"mode " + std::to_string(FLATFX_MODE_FLAT) + " at 100 -74 300"}, 33},
    };
    for (const Case& c : cases) {
        SetUp();
        player_get(0)->yaw = 90.0f;
        Character* ch = fx_fakeCharacter(3, 9, 1);
        ch->posX = 100.0f, ch->posY = -50.0f, ch->posZ = 300.0f;
        ch->floorY = -50.0f;  // the slam starts its search from the remembered floor
        useFloor(c.floor);
        fx_random_ints({3, 3});  // the rumble's ticks, the fan's count
        charfx_groundSlam(ch, 1, 0);
        EXPECT_EQ(rumbles(), std::vector<std::string>{rumble}) << c.what;
        EXPECT_EQ(flats(), c.flats) << c.what;
        const std::vector<SpawnedParticle> puffs = spawned();
        ASSERT_EQ(puffs.size(), c.puffs) << c.what;
        for (const SpawnedParticle& puff : puffs) {
            EXPECT_EQ(puff.t.sprite, 41) << c.what;
            EXPECT_EQ(std::vector<float>({puff.t.position.x, puff.t.position.y, puff.t.position.z}),
                      std::vector<float>({100.0f, -80.0f, 300.0f}))
                << c.what;
        }
    }

    SetUp();
    Character* bare = fx_fakeCharacter(3, 9, 1);
    bare->joints = nullptr;
    charfx_groundSlam(bare, 1, 0);
    EXPECT_TRUE(rumbles().empty() && flats().empty() && spawned().empty())
        << "a character without joint matrices makes no slam";
    EXPECT_EQ(charfx_selectGroundSlam(0, bare), GROUND_SLAM_EFFECT);
}

// A floor of -9500 or lower is none: the point keeps the character's own y.
TEST_F(CutsceneFx, GroundPointFallsBackToTheCharacterHeight) {
    Character* ch = fx_fakeCharacter(2, 4, 1);
    ch->posX = 1.0f, ch->posY = 2.0f, ch->posZ = 3.0f;
    const float floors[] = {-9500.0f, -9499.0f};
    const float expected[] = {2.0f, -9499.0f};
    for (s32 i = 0; i < 2; i++) {
        ch->floorY = floors[i];
        Vec3f p;
        EXPECT_EQ(cutscenefx_groundPoint(&p, ch, nullptr), 1);
        EXPECT_EQ(p.y, expected[i]) << floors[i];
        EXPECT_EQ(p.x, 1.0f);
        EXPECT_EQ(p.z, 3.0f);
    }
}

// ---- Cutscene events ----

CutsceneEvent actionEvent(CutsceneEventKey* key, s32 a1, float* position) {
    memset(key, 0, sizeof *key);
    key->type = CUTSCENE_EVENT_ACTION;
    key->a1 = (s16)a1;
    return {key, 0, 0, 0, 0, nullptr, nullptr, position, 7};
}

// Event 46: two ribbon bursts and a sprite cone at (8152, 40, -309), the
// wide burst again at z = +309 turned to yaw -41, then two scatter lines of
// rows 1 and 3, all owned by the cutscene number on list 1.
TEST_F(CutsceneFx, Event46StartsTheFixedBursts) {
    float position[3] = {1, 2, 3};
    CutsceneEventKey key;
    const CutsceneEvent e = actionEvent(&key, 46, position);
    fx_random_floats({0.5f, 0.25f});
    EXPECT_EQ(cutscene_runEventB(&e), 1);
    const std::vector<std::string> calls = {
        "ribbons owner 7 list 1", "ribbons owner 7 list 1", "cone owner 7 list 1", "ribbons owner 7 list 1",
        "line row 1 owner 7 8500 -490 -328 to 8500 -490 328 count 12",
        "line row 3 owner 7 8843 -560 -580 to 8117 -560 -580 count 4.75",
    };
    EXPECT_EQ(fx_calls, calls);
    ASSERT_EQ(ribbonBursts.size(), 3u);
    const Vec3f at[] = {{8152, 40, -309}, {8152, 40, -309}, {8152, 40, 309}};
    const s16 yawMin[] = {-160, -108, -41};
    const s16 countMin[] = {12, 2, 2};
    for (s32 i = 0; i < 3; i++) {
        const BurstRibbonParams& b = ribbonBursts[i];
        EXPECT_EQ(b.position.x, at[i].x);
        EXPECT_EQ(b.position.z, at[i].z);
        EXPECT_EQ((s16)b.yawMin, yawMin[i]) << i;
        EXPECT_EQ(b.countMin, countMin[i]) << i;
        EXPECT_EQ(b.texture, 11);
        EXPECT_EQ(b.steps.fadeStep, 4);
        EXPECT_EQ(b.fadeWord, 0x15000c);
        EXPECT_EQ(b.render.combinePreset, 0x3b);
    }
    ASSERT_EQ(cones.size(), 1u);
    EXPECT_EQ(cones[0].first.yawMin, -159);
    EXPECT_EQ(cones[0].first.yawRange, 68);
    EXPECT_EQ(cones[0].second.countMin, 25);
    EXPECT_EQ(cones[0].second.picker, 6);
    EXPECT_EQ(cones[0].second.position.z, -309.0f);
}

// Events 57 and 83 both follow the column's state floats 0..2 with the
// cutscene's tracker: until the next same key, timed, spawn row 6.
TEST_F(CutsceneFx, TrackerEventsFollowTheColumnState) {
    CutsceneActorState states[1];
    memset(states, 0, sizeof states);
    for (s32 a1 : {57, 83}) {
        SetUp();
        cutscene_slots[0].states = states;
        float position[3] = {0, 0, 0};
        CutsceneEventKey key;
        const CutsceneEvent e = actionEvent(&key, a1, position);
        EXPECT_EQ(cutscene_runEventB(&e), 1);
        ASSERT_EQ(trackers().size(), 1u) << a1;
        const TrackingEmitter* tracker = trackers()[0];
        const TrackingEmitterParams& p = tracker->p;
        EXPECT_EQ(p.pointerX, &states[0].f[0]);
        EXPECT_EQ(p.pointerZ, &states[0].f[2]);
        EXPECT_EQ(p.lifetime, UNTIL_NEXT_KEY);
        EXPECT_EQ(p.flags, TRACKER_TIMED | TRACKER_RUN_BEHAVIOUR | TRACKER_FIRST_FRAME);
        EXPECT_EQ(p.spawnKind, CUTSCENEFX_TRACKER_SPAWN);
        EXPECT_EQ(p.behaviour, -1);
        EXPECT_EQ(tracker->head.ownerTag, 7);
        EXPECT_EQ(tracker->head.list, 0);
    }
    EXPECT_EQ(TrackerSpawnTable[CUTSCENEFX_TRACKER_SPAWN], particlehook_spawnScaledSprite);
    cutscene_slots[0].states = nullptr;
}

// Scatter row 1 bursts at z = 0, turned by the piece's z: trunc((z + 15 -
// 30 r) x 0.070122) - 64; z = 300, r = 0.5 gives 21 - 64 = -43.
TEST_F(CutsceneFx, ScatterRowTurnsItsBurstByThePieceZ) {
    const Vec3f piece = {8500, -490, 300};
    fx_random_floats({0.5f});
    EXPECT_EQ(ScatterSpawnerTable[CUTSCENEFX_SCATTER_SYSTEMS](0, 0, 0, &piece, &piece, 0, 0, 0, nullptr, 0, 7), 1);
    ASSERT_EQ(ribbonBursts.size(), 1u);
    EXPECT_EQ((s16)ribbonBursts[0].yawMin, -43);
    EXPECT_EQ(ribbonBursts[0].position.z, 0.0f);
    EXPECT_EQ(ribbonBursts[0].speedMin, 200.0f);
}

// ---- The character task of update 82 ----

// Rate (0.581 r + 0.3143) x frame time: r = 0 at frame time 2 gives 0.6286,
// nothing yet; the next frame reaches 1.2572 and throws one shard, keeping
// 0.2572. A record that holds another character ends the task.
TEST_F(CutsceneFx, Kind82TaskSpendsWholeUnitsAndEndsWithItsCharacter) {
    Character* ch = fx_fakeCharacter(5, 21, 1);
    ch->scaleX = ch->scaleY = 1.0f;
    TimedTask* t = fxtask_characterKind82(ch, 7, 1);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->taskKind, KIND82_TASK_KIND);
    EXPECT_EQ(t->updateIndex, KIND82_UPDATE);
    game_frameTime = 2.0f;
    const CutsceneFxCharacterTask* d = (const CutsceneFxCharacterTask*)t->data;
    fxtask_kind82Update(t);
    EXPECT_TRUE(shards().empty());
    EXPECT_NEAR(d->accumulator, 0.6286f, 1e-5f);
    fxtask_kind82Update(t);
    ASSERT_EQ(shards().size(), 1u);
    EXPECT_NEAR(d->accumulator, 0.2572f, 1e-5f);
    EXPECT_EQ(shards()[0]->t.timer, 60);
    EXPECT_GE(t->timer, 0);

    ch->id = 22;  // the slot now holds another character
    fxtask_kind82Update(t);
    EXPECT_EQ(t->timer, -1);
    EXPECT_EQ(shards().size(), 1u);
}

// ---- The joint and point tasks ----

// Update 21 without joint matrices only spends its accumulator; with them each
// piece leaves joint 32 (odd draw) or 25, 36 units out along its yaw. Heading
// 0x4000 (byte 64): y = 128 - 49 + 49 = 128, straight along -z.
TEST_F(CutsceneFx, JointTaskThrowsPuffsSidewaysFromItsJoints) {
    Character* ch = fx_fakeCharacter(6, 30, 33);
    ch->heading = 0x4000;
    fx_setJointTranslation(ch, 32, 100.0f, 50.0f, 0.0f);
    fx_setJointTranslation(ch, 25, -100.0f, 50.0f, 0.0f);
    TimedTask* t = fxtask_characterKind21(ch);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->taskKind, JOINT_PARTICLES_TASK_KIND);
    EXPECT_EQ(t->timer, 60);
    CutsceneFxCharacterTask* d = (CutsceneFxCharacterTask*)t->data;
    void* joints = ch->joints;
    ch->joints = nullptr;
    game_frameTime = 3.0f;  // 0.697 x 3 = 2.091: two pieces due, none made
    fxtask_jointParticlesUpdate(t);
    EXPECT_TRUE(spawned().empty());
    EXPECT_NEAR(d->accumulator, 0.091f, 1e-5f);

    ch->joints = joints;
    game_frameTime = 1.0f;  // 0.091 + 0.697 + 0.342 = 1.13: one piece
    // life, alpha, (size), joint (odd: 32), yaw, (speed), flag 0x40, flag 0x80
    fx_random_ints({10, 20, 1, 49, 1, 0});
    fx_random_floats({1.0f, 0.0f, 0.0f});  // rate, size, speed
    fxtask_jointParticlesUpdate(t);
    const std::vector<SpawnedParticle> particles = spawned();
    ASSERT_EQ(particles.size(), 1u);
    const ParticleTemplate& p = particles[0].t;
    EXPECT_EQ(p.life, 40);
    EXPECT_EQ(p.alpha, 120);
    EXPECT_FLOAT_EQ(p.sizeX, 199.0f);
    EXPECT_NEAR(p.position.x, 100.0f + 19.0f, 1e-3f);
    EXPECT_NEAR(p.position.z, 25.0f - 36.0f, 1e-3f);
    EXPECT_NEAR(p.velocity.z, -9.95f, 1e-3f);
    EXPECT_EQ(p.flags, 0xe05u | 0x40u);
    EXPECT_EQ(p.behaviourHook, 10);
    EXPECT_GE(particles[0].extraBytes, 4);  // the block's size is rounded up
    float drag;
    memcpy(&drag, particles[0].p->data, sizeof drag);
    EXPECT_FLOAT_EQ(drag, 0.924f);
}

// Update 73's smoke carries its hook's 16 bytes: s16 0, two steps 4..8, two
// drifts 27 r and the drag 0.979; its mirror bits come from two draws.
TEST_F(CutsceneFx, PointTaskSmokeCarriesItsHookBytes) {
    const Vec3f at = {5, 6, 7};
    TimedTask* t = fxtask_pointParticles(&at, 9, 1);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->updateIndex, POINT_PARTICLES_UPDATE);
    EXPECT_EQ(t->timer, 69);
    game_frameTime = 20.0f;  // 0.0786 x 20 = 1.572: one puff
    fx_random_ints({4, 2, 1, 0, 0, 0});
    fx_random_floats({0.0f, 0.5f, 1.0f, 1.0f});  // rate, the two drifts, gravity
    fxtask_pointParticlesUpdate(t);
    const std::vector<SpawnedParticle> particles = spawned();
    ASSERT_EQ(particles.size(), 1u);
    const SpawnedParticle& s = particles[0];
    EXPECT_GE(s.extraBytes, 16);  // the block's size is rounded up
    EXPECT_EQ(s.ownerTag, 9);
    EXPECT_EQ(s.list, 1);
    EXPECT_EQ(s.t.position.z, 7.0f);
    EXPECT_EQ(s.t.flags, (0x90de07u & ~0xC0u) | 0x80u);
    EXPECT_NEAR(s.t.gravity, 0.135f + 0.209f, 1e-6f);
    const PointParticleData* d = (const PointParticleData*)s.p->data;
    EXPECT_EQ(d->zero, 0);
    EXPECT_EQ(d->bytes[0], 8);
    EXPECT_EQ(d->bytes[1], 6);
    EXPECT_FLOAT_EQ(d->drift[0], 13.5f);
    EXPECT_FLOAT_EQ(d->drift[1], 27.0f);
    EXPECT_FLOAT_EQ(d->drag, 0.979f);
}

// ---- Level rules ----

// Rule 21: the game state decides the speeds; the second flag word's aim bit
// follows the two progress answers.
TEST_F(CutsceneFx, ProgressRuleSetsSpeedsByState) {
    struct Case {
        const char* what;
        std::map<std::pair<s32, s32>, s32> answers;
        float speeds[4];
        u32 firstFlags, secondFlags;
    } cases[] = {
        {"held, entity 69 set", {{{0x5043, 26}, 1}, {{0x5045, 26}, 1}}, {0, -1, -1, -1}, 0x404000, 0},
        {"in zone 48", {{{0x4030, 6}, 1}, {{0x2000, 188}, 5}}, {235, -1, -1, -1}, 0, 0x100},
        {"elsewhere, c is -1", {{{0x2000, 188}, 5}, {{0x2000, 187}, -1}}, {60, 114, 114, 384}, 0, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        answers = c.answers;
        Player* p = player_get(0);
        for (s32 i = 0; i < 4; i++) p->speedPairs[i / 2][i % 2] = -1.0f;
        p->stateFlags = 0x100;
        levelrule_progressSpeeds(p, 0, nullptr);
        for (s32 i = 0; i < 4; i++) EXPECT_EQ(p->speedPairs[i / 2][i % 2], c.speeds[i]) << c.what << " value " << i;
        EXPECT_EQ(p->cameraFlags[0], c.firstFlags) << c.what;
        EXPECT_EQ(p->stateFlags, c.secondFlags) << c.what;
    }
}

// Rule 29: zone 84 sets the first flag word's 0x10000; zone 91 lifts the
// character's liquid surface to its floor + 10 unless zone 92 holds or the
// player is in the fixed-point view.
TEST_F(CutsceneFx, ZoneRuleFlagsAndShallowFloor) {
    struct Case {
        const char* what;
        std::map<std::pair<s32, s32>, s32> answers;
        u32 mode;
        u32 flags;
        float liquid;
    } cases[] = {
        {"zone 84 only", {{{0x4054, 6}, 1}}, 1, 0x10000, GROUND_NONE},
        {"zone 91", {{{0x405b, 6}, 1}}, 1, 0, 210.0f},
        {"zone 91, fixed view", {{{0x405b, 6}, 1}}, 64, 0, GROUND_NONE},
        {"zone 91 held by 92", {{{0x405b, 6}, 1}, {{0x405c, 6}, 1}}, 1, 0, GROUND_NONE},
    };
    for (const Case& c : cases) {
        SetUp();
        answers = c.answers;
        Player* p = player_get(0);
        Character* ch = fx_fakeCharacter(0, 1, 1);
        ch->floorY = 200.0f;
        ch->liquidSurfaceY = GROUND_NONE;
        p->character = ch;
        p->modeMask[0] = c.mode;
        p->cameraFlags[0] = c.flags ? 0 : 0x10000;  // the rule must change the bit either way
        levelrule_zoneFlags(p, 0, nullptr);
        EXPECT_EQ(p->cameraFlags[0], c.flags) << c.what;
        EXPECT_EQ(ch->liquidSurfaceY, c.liquid) << c.what;
    }
}

}  // namespace
