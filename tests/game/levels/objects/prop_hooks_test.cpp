// The view test of a point against a hand-made matrix, the area music hook,
// which switches the music once on the way in and once on the way out, the
// scripted blast with its stop, whose effect calls are recorded, the
// cutscene hiding of model particles and the shot zones of level 10.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/Effects/FxUtil/fxutil.h"
#include "game/characters/character.h"
#include "game/core/math_vec.h"
#include "game/core/placement_geometry.h"
#include "game/flow/cutscene.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/frame_draw.h"
#include "game/levels/placement.h"
#include "game/levels/prop_hooks.h"
#include "game/levels/shot_zones.h"
#include "game/objects/burst_model.h"
#include "game/objects/gunfire.h"
#include "game/objects/partmodel.h"
#include "game/particles/pad.h"
#include "game/player/view_shake.h"
#include "game/player/player_record.h"
#include "game/player/player_state.h"
#include "game/sound/music.h"
#include "level_fakes.h"
#include "port_ram.h"

namespace {

// One line per call, with the arguments in the order they were passed.
std::vector<std::string> g_music;

// One record shared by the effect fakes, so that the order among different effects is kept. The
// text holds the name, owner and list. The rumble has no point and puts its flags, level and
// player mask in x, y and z.
struct BlastCall {
    std::string what;
    float x, y, z;
    float a, b, c;   // what the call carries besides its point
};
std::vector<BlastCall> g_blast;
std::vector<ModelParticleTemplate> g_pieces;

}  // namespace

// The preset, the player and whether a point was given go to a, b and c; the coordinates stay 0.
ViewShake* player_startViewShake(s32 preset, s32 player, const ViewShakePoint* point, s32 owner, s32 list) {
    g_blast.push_back({"shake", 0, 0, 0, (float)preset, (float)player, point == nullptr ? 0.0f : 1.0f});
    g_blast.back().what += " " + std::to_string(owner) + " " + std::to_string(list);
    return nullptr;
}
void fxtask_particleSourceAt(const Vec3f* p, s32 timer, s32 owner, s32 list) {
    g_blast.push_back(
        {"smoke " + std::to_string(owner) + " " + std::to_string(list), p->x, p->y, p->z, (float)timer, 0, 0});
}
void fxutil_presetRingBurst(const Vec3f* p, s32 owner, s32 list) {
    g_blast.push_back({"ring " + std::to_string(owner) + " " + std::to_string(list), p->x, p->y, p->z, 0, 0, 0});
}
void fxutil_flashLightB(const Vec3f* p, s32 owner, s32 list) {
    g_blast.push_back({"light " + std::to_string(owner) + " " + std::to_string(list), p->x, p->y, p->z, 0, 0, 0});
}
// Duration, spread and size go to a, b and c.
ModelParticle* burst_modelParticlesScaled(const Vec3f* p, s32 owner, s32 list, float duration, float spread,
                                          float size, float) {
    g_blast.push_back({"debris " + std::to_string(owner) + " " + std::to_string(list), p->x, p->y, p->z, duration,
                       spread, size});
    return nullptr;
}
// The log entry holds just the point, model and life. The full template is kept in g_pieces for
// the checks on velocity and spin.
ModelParticle* partmodel_spawnFromTemplate(const ModelParticleTemplate* t, u32, u32, const GroundHit*, u32, s32 owner,
                                           s32 list) {
    g_blast.push_back({"piece " + std::to_string(owner) + " " + std::to_string(list), t->position[0], t->position[1],
                       t->position[2], (float)t->modelId, (float)t->life, 0});
    g_pieces.push_back(*t);
    return nullptr;
}

// The text ends with the extra byte count; the timer goes to a and the hook to b.
RumbleRequest* pad_startRumble(const RumbleParams* r, s32 extra, u8 owner, u8 list) {
    g_blast.push_back({"rumble " + std::to_string(owner) + " " + std::to_string(list) + " " + std::to_string(extra),
                       (float)r->flags, (float)r->level, (float)r->playerMask, (float)r->timer, (float)r->hook, 0});
    return nullptr;
}

void music_play(s32 song, s32 old, s32 transition) {
    g_music.push_back("play " + std::to_string(song) + " " + std::to_string(old) + " " + std::to_string(transition));
}
void music_stop(s32 song, s32 transition) {
    g_music.push_back("stop " + std::to_string(song) + " " + std::to_string(transition));
}

namespace {

// A result of 0 means the point is in view and 1 that it is not. The two floats returned are the
// margins left to the side and top edges, as a fraction of the half width and half height.
TEST(PropHooks, TheViewTestKeepsPointsBetweenNearAndFarAndInsideTheEdges) {
    // Looking down -z from 50 units back: depth = -(z + 50).
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 50, 1};
    float mx = -1, my = -1;
    // The depth here is -(-150 + 50) = 100, and the sign of y does not matter for its margin.
    EXPECT_EQ(prop_projectPoint(m, &mx, &my, 10, -5, -150, 10, 1000, 1.0f, 2.0f), 0);
    EXPECT_FLOAT_EQ(mx, 0.9f);   // 1 - 10 x 1 / 100
    EXPECT_FLOAT_EQ(my, 0.9f);   // 1 - 5 x 2 / 100
    struct Case {
        float x, y, z;
        s32 want;
        const char* what;
    } cases[] = {
        {0, 0, -55, 1, "nearer than near"},
        {0, 0, -60, 0, "at near"},
        {0, 0, -1051, 1, "beyond far"},
        {101, 0, -150, 1, "past the side edge"},
        {-100, 0, -150, 0, "on the side edge"},
        {0, 51, -150, 1, "past the top edge"},
    };
    // Depths follow from z: -55 gives 5, under the near 10, -60 gives exactly 10 and is kept, and
    // -1051 gives 1001, past 1000. Sideways 101 / 100 is out and 100 / 100 is kept; upward 51 x 2
    // / 100 = 1.02 is out. Null margin pointers are accepted.
    for (const Case& c : cases) EXPECT_EQ(prop_projectPoint(m, nullptr, nullptr, c.x, c.y, c.z, 10, 1000, 1.0f, 2.0f), c.want) << c.what;
}

TEST(PropHooks, TheAreaMusicSwitchesOnceInAndOnceOut) {
    static u8 records[PLAYER_RECORD_SIZE];
    memset(records, 0, sizeof records);
    u8* saved = playerRecords;
    playerRecords = records;
    Player* p = player_get(0);
    g_music.clear();
    // The hook acts on a change of this state, so it has to start as outside for the first entry
    // to count.
    levelhook_inArea = 0;
    // Moves the eye of player 0 and runs the hook once, like one frame at that place.
    auto at = [&](float x, float y, float z) {
        p->eye[0] = x;
        p->eye[1] = y;
        p->eye[2] = z;
        levelhook_areaMusic(0);
    };
    at(-2418, 2300, 1775);   // below the area
    EXPECT_TRUE(g_music.empty());
    // The floor of the area counts as inside at 2301, while 2300 above was still outside. The next
    // call stays inside and must add no line.
    at(-2418 + 1199, 2301, 1775);   // inside: 1199 off, at its floor
    at(-2418, 2400, 1775);
    EXPECT_EQ(g_music, (std::vector<std::string>{"play 95 15 6", "stop 16 4"}));
    // The radius is exclusive: 1199 off was inside, 1200 is not. The second identical call shows
    // that leaving is also handled once.
    at(-2418 + 1200, 2400, 1775);   // 1200 off: outside
    at(-2418 + 1200, 2400, 1775);
    EXPECT_EQ(g_music, (std::vector<std::string>{"play 95 15 6", "stop 16 4", "play 15 95 4", "play 16 0 3"}));
    playerRecords = saved;
}

TEST(PropHooks, TheScriptedBlastFiresItsEffectsAtItsFixedPointsInOrder) {
    g_blast.clear();
    g_pieces.clear();
    // A view other than 0 shows that the shake goes to the current player and not to a fixed one.
    game_currentView = 1;
    fx_scriptedBlast();
    game_currentView = 0;
    // One shake, one smoke source, ring, light and debris, then four pieces.
    ASSERT_EQ(g_blast.size(), 9u);
    EXPECT_EQ(g_blast[0].what, "shake 255 1");
    EXPECT_EQ(g_blast[0].a, 2.0f);   // preset 2 for the current player, no point
    EXPECT_EQ(g_blast[0].b, 1.0f);
    EXPECT_EQ(g_blast[0].c, 0.0f);
    EXPECT_EQ(g_blast[1].what, "smoke 255 1");
    EXPECT_EQ(std::vector<float>({g_blast[1].x, g_blast[1].y, g_blast[1].z}),
              std::vector<float>({-304.75f, 250.0f, 6214.25f}));
    EXPECT_GE(g_blast[1].a, 120.0f);   // 120 + random mod 62
    EXPECT_LE(g_blast[1].a, 181.0f);
    const char* flashes[3] = {"ring 255 1", "light 255 1", "debris 255 1"};
    for (s32 i = 0; i < 3; i++) {
        const BlastCall& c = g_blast[2 + i];
        EXPECT_EQ(c.what, flashes[i]);
        // The flashes share one point, 54.5 units above the smoke source.
        EXPECT_EQ(std::vector<float>({c.x, c.y, c.z}), std::vector<float>({-304.75f, 304.5f, 6214.25f})) << c.what;
    }
    EXPECT_GE(g_blast[4].a, 12.0f);   // 12 + 4 x a fraction
    EXPECT_LE(g_blast[4].a, 16.0f);
    EXPECT_FLOAT_EQ(g_blast[4].b, 1.641f);
    EXPECT_GE(g_blast[4].c, 200.0f);   // 200 + (random / 8) mod 56
    EXPECT_LE(g_blast[4].c, 255.0f);
    // The four pieces: models 168 to 171 from their points, thrown at 15 to
    // 45 units a frame, spinning within 7.554 either way, living 50 to 100.
    const float points[4][3] = {{-309, 335, 6247}, {-312, 266, 6251}, {-299, 269, 6178}, {-299, 348, 6181}};
    ASSERT_EQ(g_pieces.size(), 4u);
    for (s32 i = 0; i < 4; i++) {
        const ModelParticleTemplate& t = g_pieces[i];
        EXPECT_EQ(g_blast[5 + i].what, "piece 255 1");
        EXPECT_EQ(t.modelId, 168 + i);
        EXPECT_EQ(std::vector<float>({t.position[0], t.position[1], t.position[2]}),
                  std::vector<float>({points[i][0], points[i][1], points[i][2]}));
        // Only the length of the velocity is bounded, because its direction is random; the limits
        // leave 0.01 for rounding.
        float speed = std::sqrt(t.velocity[0] * t.velocity[0] + t.velocity[1] * t.velocity[1] +
                                t.velocity[2] * t.velocity[2]);
        EXPECT_GE(speed, 14.99f) << i;
        EXPECT_LE(speed, 45.01f) << i;
        EXPECT_LE(std::fabs(t.spin[0]), 7.5541f) << i;
        EXPECT_LE(std::fabs(t.spin[2]), 7.5541f) << i;
        EXPECT_GE(t.life, 50) << i;
        EXPECT_LE(t.life, 100) << i;
    }
}

// Slots 0 and 3 are filled with a gap between them, so the stop has to look at all slots and not
// end at the first empty one.
TEST(PropHooks, TheBlastsStopKillsTheHeldObjectsAndEmptiesTheSlots) {
    level_calls.clear();
    level_fxSlots[0] = &level_effects[2];
    level_fxSlots[1] = nullptr;   // empty slots are skipped
    level_fxSlots[2] = nullptr;
    level_fxSlots[3] = &level_effects[0];
    fx_killScriptedBlast();
    EXPECT_EQ(level_calls, (std::vector<std::string>{"kill 2", "kill 0"}));
    for (ObjectHeader* slot : level_fxSlots) EXPECT_EQ(slot, nullptr);
    // With the slots emptied a second stop finds nothing, so no object is killed twice.
    fx_killScriptedBlast();
    EXPECT_EQ(level_calls.size(), 2u);
}

TEST(PropHooks, ModelParticlesAreHiddenOnlyWhileCutscenes11To13Run) {
    // Motion 24 of the model particles is this hook.
    EXPECT_EQ(partmodel_motionHandlers[24 - 1], &fx_cutsceneFlagHook);
    struct Case {
        // Numbers 10 and 14 lie just outside the range on either side, and the first row has a
        // fitting number but no cutscene running.
        u8 running, number;
        bool hidden;
    } cases[] = {{0, 12, false}, {1, 10, false}, {1, 11, true}, {1, 12, true}, {1, 13, true}, {1, 14, false}};
    u8 savedRunning = cutscene_running, savedNumber = cutscene_numberOf(0);
    for (const Case& c : cases) {
        // Each case starts once with the particle shown and once hidden, so the hook has to clear
        // the flag as well as set it. The extra bit 0x100 must come through untouched.
        for (u32 before : {0u, (u32)PARTMODEL_HIDDEN}) {
            ModelParticle p;
            memset(&p, 0, sizeof p);
            p.t.flags = before | 0x100;
            cutscene_running = c.running;
            cutscene_numberOf(0) = c.number;
            EXPECT_EQ(fx_cutsceneFlagHook(&p), 1);
            EXPECT_EQ(p.t.flags, 0x100u | (c.hidden ? (u32)PARTMODEL_HIDDEN : 0u))
                << (int)c.running << " " << (int)c.number << " " << before;
        }
    }
    // Both cutscene values are global and are put back for later tests.
    cutscene_running = savedRunning;
    cutscene_numberOf(0) = savedNumber;
}

// Level 10's placements: upright cylinders of radius 50 and height 100 on
// the ground along x, all others disabled.
struct ShotZoneLevel {
    static constexpr s32 COUNT = 80;
    Placement records[COUNT];
    // The member initialisers run before the constructor body, so these hold the real table by the
    // time the body replaces it.
    Placement* savedRecords = placement_records;
    s32 savedCount = placement_count;
    ShotZoneLevel() {
        memset(records, 0, sizeof records);
        for (Placement& p : records) {
            p.state = PLACEMENT_DISABLED;
            // With the sines left at 0 by the memset, cosines of 1 mean no rotation, which keeps
            // the cylinders upright.
            p.cosPitch = p.cosYaw = 1.0f;
        }
        placement_records = records;
        placement_count = COUNT;
        // Starts each level with an empty effect log, so an explosion can be counted per case.
        g_blast.clear();
    }
    // Also takes the guard out of its character slot; otherwise a later case meant to run without
    // a guard would still find one.
    ~ShotZoneLevel() {
        placement_records = savedRecords;
        placement_count = savedCount;
        Character& guard = characters[5];
        guard.classId = 0;
        guard.id = 0;
    }
    // The base stands at y = 0, so a shot at height 50 passes through the middle and enters 50
    // units before the centre.
    void cylinder(s32 index, s16 x) {
        Placement& p = records[index];
        p.state = PLACEMENT_ENABLED;
        p.x = x;
        p.y = 0;
        p.z = 0;
        p.sizeA = 50;
        p.sizeB = 100;
    }
    // Puts the guard in character slot 5. leashRadius starts at 0 because a taken target writes
    // its place in the target list there.
    Character& guard() {
        Character& ch = characters[5];
        ch.classId = 1;
        ch.id = SHOT_ZONE_GUARD_ID;
        ch.leashRadius = 0;
        return ch;
    }
};

TEST(ShotZones, TheGuardDecidesWhetherAShotIsRecordedTakenAbsorbedOrLetThrough) {
    // Cylinders at x = 0 (placement 3), 200 (4), 400 (2), 600 (1), 800 (50)
    // and 1000 (76); a shot runs along x at height 50 from `from` to `to`.
    struct Case {
        bool guard;
        float from, to;
        s32 result;
        s32 taken;       // the disabled target, 0 none
        s32 leash;       // its place in the target list
        float entryX;    // where the zone was entered (when one took it)
        bool recorded;   // placement 76's hit word set
        const char* what;
    } cases[] = {
        {false, 900, 1100, 0, 0, 0, 0, true, "no guard: the recorder notes the shot, which goes on"},
        {false, -100, 700, 0, 0, 0, 0, false, "no guard: the targets take nothing"},
        {true, 900, 1100, 0, 0, 0, 0, false, "with the guard the recorder is no zone"},
        {true, -100, 300, 1, 4, 3, 150, false, "through 3 and 4: placement 4 is tested first"},
        {true, 500, 700, 1, 1, 1, 550, false, "target 1 is first in the list"},
        {true, 700, 900, 1, 0, 0, 750, false, "an absorber stops the shot"},
        {true, 1300, 1500, 0, 0, 0, 0, false, "nothing entered"},
    };
    for (const Case& c : cases) {
        // Built anew for each case, since a taken target stays disabled; the destructor restores
        // the globals at the end of each round.
        ShotZoneLevel level;
        const s16 xs[6] = {0, 200, 400, 600, 800, 1000};
        const s32 zones[6] = {3, 4, 2, 1, 50, SHOT_ZONE_RECORDER};
        for (s32 i = 0; i < 6; i++) level.cylinder(zones[i], xs[i]);
        Character* guard = c.guard ? &level.guard() : nullptr;
        float from[3] = {c.from, 50, 0}, to[3] = {c.to, 50, 0}, out[3] = {0, 0, 0};
        EXPECT_EQ(zone_checkShot(from, to, out), c.result) << c.what;
        for (s32 i = 0; i < 6; i++) {
            bool disabled = zones[i] == c.taken;
            // Exactly the taken target is switched off. An absorber stops the shot too but stays
            // enabled.
            EXPECT_EQ(level.records[zones[i]].state, disabled ? PLACEMENT_DISABLED : PLACEMENT_ENABLED) << c.what;
        }
        EXPECT_EQ(level.records[SHOT_ZONE_RECORDER].valueC, c.recorded ? 1u : 0u) << c.what;
        if (guard != nullptr) EXPECT_EQ(guard->leashRadius, c.leash) << c.what;
        // The entry point is checked just for shots that were stopped.
        if (c.result == 1) EXPECT_NEAR(out[0], c.entryX, 0.01f) << c.what;
        // Only a taken target explodes: smoke, rumble, shake and two rounds.
        EXPECT_EQ(g_blast.size(), c.taken != 0 ? 9u : 0u) << c.what;
    }
}

// The second argument is a step and not an end point: 300 + 80 = 380 reaches into the cylinder,
// whose near side is at 400 - 50 = 350. The short step must leave the target enabled for the
// second call.
TEST(ShotZones, TheProjectileHookTestsTheStepFromItsStart) {
    ShotZoneLevel level;
    level.cylinder(2, 400);
    level.guard();
    const float start[3] = {300, 50, 0};
    const float shortStep[3] = {40, 0, 0}, longStep[3] = {80, 0, 0};
    float out[3];
    EXPECT_EQ(zone_checkShotAt(start, shortStep, out), 0);   // ends at 340, short of 350
    EXPECT_EQ(zone_checkShotAt(start, longStep, out), 1);
    EXPECT_NEAR(out[0], 350.0f, 0.01f);
    EXPECT_EQ(level.records[2].state, PLACEMENT_DISABLED);
}

TEST(ShotZones, ALevelWithFewerPlacementsHasNoSuchZones) {
    ShotZoneLevel level;
    level.cylinder(3, 0);
    // Of the target, absorber and recorder numbers, those at or above the count of 4 do not exist
    // here, while placement 3 still has to work.
    placement_count = 4;   // placement 3 is the last one
    const float from[3] = {-100, 50, 0}, to[3] = {100, 50, 0};
    // A null output pointer is accepted, both for a shot that goes on and, below, for one that is
    // taken.
    EXPECT_EQ(zone_checkShot(from, to, nullptr), 0);   // no guard, no recorder
    level.guard();
    EXPECT_EQ(zone_checkShot(from, to, nullptr), 1);
    EXPECT_EQ(level.records[3].state, PLACEMENT_DISABLED);
}

TEST(ShotZones, ATargetsExplosionRisesHalfItsHeightInTheSecondRound) {
    ShotZoneLevel level;
    level.cylinder(7, 120);
    level.records[7].y = -40;
    level.records[7].z = 30;
    fx_zoneBurst(&level.records[7], 255, 1);
    // Smoke, rumble and shake come once, followed by two rounds of light, ring and debris.
    ASSERT_EQ(g_blast.size(), 9u);
    const BlastCall& smoke = g_blast[0];
    EXPECT_EQ(smoke.what, "smoke 255 1");
    EXPECT_EQ(std::vector<float>({smoke.x, smoke.y, smoke.z}), std::vector<float>({120, -40, 30}));
    EXPECT_GE(smoke.a, 300.0f);   // 300 + random mod 101
    EXPECT_LE(smoke.a, 400.0f);
    const BlastCall& rumble = g_blast[1];
    EXPECT_EQ(rumble.what, "rumble 255 1 0");
    // Timed, level 0, the first pad, 15 + random mod 21 ticks, no hook.
    EXPECT_EQ(std::vector<float>({rumble.x, rumble.y, rumble.z, rumble.b}), std::vector<float>({1, 0, 1, -1}));
    EXPECT_GE(rumble.a, 15.0f);
    EXPECT_LE(rumble.a, 35.0f);
    EXPECT_EQ(g_blast[2].what, "shake 255 1");
    EXPECT_EQ(std::vector<float>({g_blast[2].a, g_blast[2].b, g_blast[2].c}), std::vector<float>({0, 0, 0}));
    const char* round[3] = {"light 255 1", "ring 255 1", "debris 255 1"};
    for (s32 i = 0; i < 6; i++) {
        const BlastCall& c = g_blast[3 + i];
        EXPECT_EQ(c.what, round[i % 3]);
        // The first round is at the base, y = -40, and the second at -40 + 0.5 x 100 = 10.
        EXPECT_EQ(std::vector<float>({c.x, c.y, c.z}), std::vector<float>({120, i < 3 ? -40.0f : 10.0f, 30}))
            << i;   // the second round 0.5 x 100 higher
    }
    // Entries 5 and 8 are the debris calls that close the two rounds; each draws its own duration
    // and size.
    for (s32 i : {5, 8}) {
        EXPECT_GE(g_blast[i].a, 12.0f);
        EXPECT_LE(g_blast[i].a, 16.0f);
        EXPECT_FLOAT_EQ(g_blast[i].b, 1.641f);
        EXPECT_GE(g_blast[i].c, 200.0f);
        EXPECT_LE(g_blast[i].c, 255.0f);
    }
}

}  // namespace
