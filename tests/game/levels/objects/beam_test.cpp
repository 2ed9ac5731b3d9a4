// Beams: message 58 switches or fires a beam of that id, message 32 fires
// an armed beam at a character that crosses it, message 58's senders, the
// end of a beam and the mode angle.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/characters/character.h"
#include "game/characters/character_bounds.h"
#include "game/core/placement_geometry.h"
#include "game/flow/frame_state.h"
#include "game/collision/collision_nodes.h"
#include "game/collision/collision_world.h"
#include "game/Effects/Light/light_creators.h"
#include "game/levels/beam.h"
#include "game/levels/glare.h"
#include "game/levels/placement.h"
#include "level_fakes.h"
#include "port_ram.h"

void objClass6_fire(FxSprite*, Character* target) {
    level_calls.push_back(target ? "fire at " + std::to_string(target - characters) : "fire");
}
void character_getBounds(Character*, s16* height, s16* radius, s16*) {
    *height = 100;
    *radius = 20;
}
void fxsprite_broadcast(void* data, s32 message) {
    const u32* w = (const u32*)data;
    level_calls.push_back("broadcast " + std::to_string(message) + " {" + std::to_string(w[0]) + ", " +
                          std::to_string(w[1]) + "}");
}
void fxsprite_kill(ObjectHeader*) { level_calls.push_back("default kill"); }

// The level under the beams: rays meet a wall unless `g_rayMisses`; every
// point has a collision node but those at x = kNoNodeX.
static bool g_rayMisses;
static const s32 kNoNodeX = -999;
static u8 g_node[16];
s32 port_traced_cast_ray(float, float, float, float, float, float, CollisionTri*, s16*, float*, float*, float*,
                         float*, s32*, u32*, float) {
    return g_rayMisses ? 0 : 1;
}
CollisionNode* collision_findNode(s32 x, s32) { return x == kNoNodeX ? nullptr : (CollisionNode*)g_node; }
void collision_selectAreaTraced(s32) {}
LightEffect* light_createPresetAt(const u8*, const s32* at, s32, s32, s32, s32, s32, s32, s32, s32, s32) {
    level_calls.push_back("light at " + std::to_string(at[0]) + " " + std::to_string(at[1]) + " " +
                          std::to_string(at[2]));
    return nullptr;
}

namespace {

struct BeamBlock {
    u8 bytes[FXSPRITE_SIZE + sizeof(BeamData)];
    FxSprite* sprite() { return (FxSprite*)bytes; }
};

BeamData* beam_setUp(BeamBlock* b, u8 state) {
    port_map_game_ram();
    memset(b, 0, sizeof *b);
    b->sprite()->t.variant = BEAM_CLASS;
    BeamData* d = beam_data(b->sprite());
    d->a = {0, 50, 0};
    d->b = {1000, 50, 0};  // along x at height 50
    d->id = 77;
    d->state = state;
    level_calls.clear();
    return d;
}

TEST(Beam, Message58SwitchesOrFiresTheBeamOfItsId) {
    static BeamBlock b;
    struct Case {
        u8 state;
        BeamSwitch message;
        u8 expect;
        const char* call;
    } cases[] = {
        {BEAM_ON, {77, BEAM_SWITCH_OFF}, BEAM_ON | BEAM_DISABLED, nullptr},
        {BEAM_ON | BEAM_DISABLED, {77, BEAM_SWITCH_ON}, BEAM_ON, nullptr},
        {BEAM_ON, {77, BEAM_SWITCH_FIRE}, BEAM_ON, "fire"},
        {BEAM_ON, {78, BEAM_SWITCH_OFF}, BEAM_ON, nullptr},   // another id
        {BEAM_ON, {78, BEAM_SWITCH_FIRE}, BEAM_ON, nullptr},
    };
    for (const Case& c : cases) {
        BeamData* d = beam_setUp(&b, c.state);
        BeamSwitch m = c.message;
        objClass6_onMessage(&b.sprite()->head, &m, BEAM_MSG_SWITCH);
        EXPECT_EQ(d->state, c.expect) << m.id << " " << m.state;
        EXPECT_EQ(level_calls, c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{});
    }
}

TEST(Beam, Message32FiresAnArmedBeamAtACharacterThatCrossesIt) {
    static BeamBlock b;
    Character& ch = characters[3];
    struct Case {
        u8 state;
        u32 id;
        float x, y, z;
        bool fires;
    } cases[] = {
        {BEAM_ARMED | BEAM_ON, 77, 500, 0, 10, true},    // the beam runs through its middle
        {BEAM_ARMED | BEAM_ON, 77, 500, 0, 60, false},   // beside it
        {BEAM_ARMED | BEAM_ON, 77, 500, 60, 0, false},   // above it
        {BEAM_ARMED | BEAM_ON, 76, 500, 0, 10, false},   // another id
        {BEAM_ON, 77, 500, 0, 10, false},                // not armed
        {BEAM_ARMED | BEAM_DISABLED, 77, 500, 0, 10, false},
    };
    for (const Case& c : cases) {
        beam_setUp(&b, c.state);
        ch.kind = 3;
        ch.posX = c.x, ch.posY = c.y, ch.posZ = c.z;
        BeamTest m = {&ch, c.id};
        objClass6_onMessage(&b.sprite()->head, &m, BEAM_MSG_TEST);
        EXPECT_EQ(level_calls, c.fires ? std::vector<std::string>{"fire at 3"} : std::vector<std::string>{})
            << c.state << " " << c.id << " " << c.z;
    }
    // A big kind counts with radius 50: 40 beside the beam is a hit.
    beam_setUp(&b, BEAM_ARMED);
    ch.kind = BEAM_BIG_KIND;
    ch.posX = 500, ch.posY = 0, ch.posZ = 40;
    BeamTest m = {&ch, 77};
    objClass6_onMessage(&b.sprite()->head, &m, BEAM_MSG_TEST);
    EXPECT_EQ(level_calls, std::vector<std::string>{"fire at 3"});
}

TEST(Beam, SendersBroadcastTheIdAndStateAndGlaresAskTheirBeam) {
    static BeamBlock b;
    BeamData* d = beam_setUp(&b, BEAM_ON);
    static Placement placements[3];
    Placement* savedRecords = placement_records;
    s32 savedCount = placement_count;
    placement_records = placements;
    placement_count = 3;
    levelfx_sendMessage58(2, 1);
    levelfx_sendMessage58(2, 3);  // no such placement
    object_sendMessage58(&placements[0], 0);
    objClass6_testInZone(&characters[2], 77);
    const u32 p1 = (u32)(uintptr_t)&placements[1], p0 = (u32)(uintptr_t)&placements[0];
    const u32 c2 = (u32)(uintptr_t)&characters[2];
    EXPECT_EQ(level_calls, (std::vector<std::string>{"broadcast 58 {" + std::to_string(p1) + ", 2}",
                                                     "broadcast 58 {" + std::to_string(p0) + ", 0}",
                                                     "broadcast 32 {" + std::to_string(c2) + ", 77}"}));
    placement_records = savedRecords;
    placement_count = savedCount;

    u8 glareBytes[FXSPRITE_SIZE + sizeof(GlareData)] = {};
    FxSprite* glare = (FxSprite*)glareBytes;
    glare->t.variant = GLARE_CLASS;
    FxSprite* owner = b.sprite();
    memcpy(&glare_data(glare)->params[0], &owner, sizeof owner);
    EXPECT_EQ(objClass6_isOn(glare), 1);
    d->state = BEAM_ARMED;
    EXPECT_EQ(objClass6_isOn(glare), 0);
    EXPECT_EQ(objClass6_isOn(b.sprite()), 0);
}

TEST(Beam, EndingABeamKillsItsOwnedObjects) {
    static BeamBlock b;
    BeamData* d = beam_setUp(&b, BEAM_ON);
    ObjectHeader owned[2];
    d->owned[0] = &owned[0];
    d->owned[4] = &owned[1];
    objClass6_destroy(&b.sprite()->head);
    EXPECT_EQ(level_calls, (std::vector<std::string>{"kill object", "kill object", "default kill"}));
    for (ObjectHeader* o : d->owned) EXPECT_EQ(o, nullptr);
}

TEST(Beam, ModeAngleIsTheDirectionOfTheOffsetPointInDegrees) {
    struct Case {
        s32 a, b;
        float degrees;
    } cases[] = {{-1, 45, 0.0f}, {0, 44, 90.0f}, {-1, 43, 180.0f}, {-2, 44, 270.0f}, {0, 45, 45.0f}};
    for (const Case& c : cases) EXPECT_NEAR(mode_angleToPoint(c.a, c.b), c.degrees, 0.01f) << c.a << " " << c.b;
}

// The animation's timers run on by the frame ticks (wrapping at 16 bits)
// only while the beam animates.
TEST(Beam, AnimationTimersRunOnlyWhileAnimating) {
    static BeamBlock b;
    struct Case {
        u8 state;
        u32 ticks;
        u16 before[2];
        u16 after[2];
    } cases[] = {
        {BEAM_ANIMATING, 2, {0, 100}, {2, 102}},
        {BEAM_ANIMATING | BEAM_ON, 3, {65534, 7}, {1, 10}},
        {BEAM_ON, 2, {5, 6}, {5, 6}},
        {0, 4, {5, 6}, {5, 6}},
    };
    for (const Case& c : cases) {
        BeamData* d = beam_setUp(&b, c.state);
        game_frameTicks = c.ticks;
        memcpy(d->timers, c.before, sizeof d->timers);
        EXPECT_EQ(objClass6_animate(b.sprite()), 1);
        EXPECT_EQ(d->timers[0], c.after[0]) << (s32)c.state;
        EXPECT_EQ(d->timers[1], c.after[1]) << (s32)c.state;
        EXPECT_EQ(d->state, c.state);
    }
}


// A kind-12 sub-kind-8 placement: a vertical beam of its height from its
// position, whose options come from value A; a disabled placement, an end
// that no ray anchors or an end without a collision node makes none.
TEST(Beam, APlacementMakesItsBeamWithEndCapsAndTheLightItAsksFor) {
    struct Case {
        const char* what;
        u8 state;
        bool rayMisses;
        s16 x;
        u32 valueA;
        bool made;
        u8 beamState;
        bool light;
        u8 placementState;
    } cases[] = {
        // Bits 27 and 29 clear: state bits 1 and 0 (on, animating); bit 30 arms it.
        {"armed", 0, false, 100, 0x40000000u, true, BEAM_ARMED | BEAM_ON | BEAM_ANIMATING, false, 0},
        // Not armed: the placement is disabled; bit 28 asks for the light.
        {"light", 0, false, 100, 0x10000000u, true, BEAM_ON | BEAM_ANIMATING, true, 1},
        // Bits 25 and 26 set bits 3 and 2; bits 27 and 29 set clear bits 1 and 0.
        {"off", 0, false, 100, 0x2E000000u, true, 0x08 | BEAM_DISABLED, false, 1},
        {"disabled", 1, false, 100, 0, false, 0, false, 1},
        {"no wall", 0, true, 100, 0, false, 0, false, 0},
        {"no node", 0, false, kNoNodeX, 0, false, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        port_map_game_ram();
        level_calls.clear();
        g_rayMisses = c.rayMisses;
        static Placement p;
        memset(&p, 0, sizeof p);
        p.x = c.x, p.y = 20, p.z = -30;
        p.sizeB = 400;
        p.cosPitch = 1.0f, p.cosYaw = 1.0f;   // upright
        p.state = c.state;
        p.valueA = c.valueA;
        p.valueC = 0x80FF;
        objClass6_fromPlacement(&p);
        EXPECT_EQ(p.state, c.placementState);
        if (!c.made) {
            EXPECT_EQ(level_calls, std::vector<std::string>{});
            continue;
        }
        // Two glares (picture 32) at the ends, then the light, then the beam.
        std::vector<std::string> calls = {"sprite 32", "sprite 32"};
        if (c.light) calls.push_back("light at " + std::to_string(c.x) + " 220 -30");
        calls.push_back("sprite 255");
        EXPECT_EQ(level_calls, calls);
        FxSprite* beam = (FxSprite*)level_lastSprite;
        BeamData* d = beam_data(beam);
        EXPECT_EQ(beam->t.variant, BEAM_CLASS);
        EXPECT_EQ(d->id, (u32)(uintptr_t)&p);
        EXPECT_EQ(d->state, c.beamState);
        EXPECT_EQ(d->a.y, 20.0f);
        EXPECT_EQ(d->b.y, 420.0f);
        EXPECT_EQ(d->b.x, (float)c.x);
        // Each cap asks this beam whether it is on.
        for (s32 i = 0; i < 2; i++) {
            FxSprite* cap = (FxSprite*)d->owned[i];
            ASSERT_NE(cap, nullptr);
            EXPECT_EQ(*(FxSprite**)&glare_data(cap)->params[0], beam);
            EXPECT_EQ(glare_data(cap)->query, GLARE_QUERY_BEAM);
            EXPECT_FLOAT_EQ(glare_data(cap)->alphaFacing, 128.0f / 255.0f);
            EXPECT_FLOAT_EQ(glare_data(cap)->alphaEdge, 1.0f);
        }
        // Message 58 with the placement as id reaches it.
        BeamSwitch on = {(u32)(uintptr_t)&p, BEAM_SWITCH_ON};
        objClass6_onMessage(&beam->head, &on, BEAM_MSG_SWITCH);
        EXPECT_EQ(d->state & BEAM_DISABLED, 0);
    }
    g_rayMisses = false;
}

// A kind-12 sub-kind-8 zone tells the effect sprites who stands in it.
TEST(Beam, ASpecialZoneOfSubKind8TellsTheSpritesWhoStandsInIt) {
    level_calls.clear();
    static Placement p;
    zoneHook_kind12Sub8(nullptr, &p);
    EXPECT_EQ(level_calls, std::vector<std::string>{});
    zoneHook_kind12Sub8(&characters[2], &p);
    EXPECT_EQ(level_calls, std::vector<std::string>{"broadcast 32 {" +
                                                    std::to_string((u32)(uintptr_t)&characters[2]) + ", " +
                                                    std::to_string((u32)(uintptr_t)&p) + "}"});
}

}  // namespace
