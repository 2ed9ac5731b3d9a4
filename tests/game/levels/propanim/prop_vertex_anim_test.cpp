// Vertex animation of props on synthetic meshes: chain links following
// their neighbours' turning, keyframe morphs and the guards of their tables,
// the shaking bush's envelope and fixed vertices, and the jelly's parts,
// presses and floor.
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "game/characters/character.h"
#include "game/core/heap.h"
#include "game/core/math_trig.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/levels/prop_fields.h"
#include "game/levels/prop_vertex_anim.h"
#include "port_ram.h"

namespace {

constexpr s32 PROPS = 3;
constexpr s32 VERTS = 8;

Prop g_props[PROPS];
u8 g_source[VERTS * PROP_VERTEX_SIZE];
u8 g_buffers[2][VERTS * PROP_VERTEX_SIZE];
DisplayListCommand g_list[8];

void setUp() {
    port_map_game_ram();
    heap_setBounds();
    heap_init();
    memset(g_props, 0, sizeof g_props);
    memset(characters, 0, sizeof(Character) * 4);
    prop_array = g_props;
    prop_count = PROPS;
    game_frameTicks = 1;
    game_frameTime = 1.0f;
    game_frameParity = 0;
    game_currentMap = 0;
    prop_morphTable = nullptr;
    prop_morphCount = 0;
    prop_romBlocks = nullptr;
    prop_romBlockCount = 0;
    for (s32 i = 0; i < PROPS; i++) {
        g_props[i].id = (u8)(10 + i);
        for (s32 k = 0; k < 3; k++) g_props[i].scale[k] = 1.0f;
    }
}

// The prop's mesh: positions (flag words 0), both buffers copies of it.
void setMesh(Prop* p, std::initializer_list<std::array<s16, 3>> points) {
    memset(g_source, 0, sizeof g_source);
    s32 i = 0;
    for (const auto& c : points) memcpy(g_source + PROP_VERTEX_SIZE * i++, c.data(), 6);
    memcpy(g_buffers[0], g_source, sizeof g_source);
    memcpy(g_buffers[1], g_source, sizeof g_source);
    p->modelVertices = g_source;
    p->drawVertices[0] = g_buffers[0];
    p->drawVertices[1] = g_buffers[1];
    p->vertexCount = (u16)i;
}

std::array<s16, 3> at(s32 buffer, s32 i) {
    std::array<s16, 3> c;
    memcpy(c.data(), g_buffers[buffer] + PROP_VERTEX_SIZE * i, 6);
    return c;
}
void setFlags(u8* v, s32 i, u16 f) { memcpy(v + PROP_VERTEX_SIZE * i + 6, &f, 2); }
u16 flags(s32 i) {
    u16 f;
    memcpy(&f, g_source + PROP_VERTEX_SIZE * i + 6, 2);
    return f;
}

TEST(PropVertexAnim, AChainLinkFollowsItsNeighboursTurnForTwoFramesThenRests) {
    setUp();
    Prop* link = &g_props[2];
    setMesh(link, {{10, 0, 5}, {0, 10, 6}});
    link->position[0] = 100;
    link->position[1] = 50;
    g_props[1].position[0] = 100;   // the previous prop: vertex 0 turns about it
    g_props[0].position[1] = 50;    // the one before: vertex 1
    prop_rot(&g_props[1], 2) = 90.0f;
    for (u8 parity = 0; parity < 2; parity++) {
        game_frameParity = parity;
        prop_updateChainLink(link);
        // Vertex 0: offset (10, 50) from (100, 0) turned 90 degrees: (-50, 10).
        auto v0 = at(parity, 0), v1 = at(parity, 1);
        EXPECT_NEAR(v0[0], 50, 1) << (int)parity;
        EXPECT_NEAR(v0[1], 10, 1) << (int)parity;
        EXPECT_EQ(v0[2], 5);
        // Vertex 1: offset (100, 10) from (0, 50), not turned.
        EXPECT_EQ(v1, (std::array<s16, 3>{100, 60, 6})) << (int)parity;
    }
    // Standing still: not rewritten.
    memset(g_buffers, 0, sizeof g_buffers);
    prop_updateChainLink(link);
    game_frameParity = 0;
    prop_updateChainLink(link);
    EXPECT_EQ(at(0, 0), (std::array<s16, 3>{0, 0, 0}));
    EXPECT_EQ(at(1, 0), (std::array<s16, 3>{0, 0, 0}));

    // A link whose neighbour lies before the array, or with a parameter, does nothing.
    for (s32 which : {0, 1}) {
        Prop* p = &g_props[which];
        setMesh(p, {{10, 0, 5}});
        memset(g_buffers, 0, sizeof g_buffers);
        prop_updateChainLink(p);
        EXPECT_EQ(at(0, 0), (std::array<s16, 3>{0, 0, 0})) << which;
    }
    prop_param(link) = 1;
    prop_rot(&g_props[1], 2) = 45.0f;
    memset(g_buffers, 0, sizeof g_buffers);
    prop_updateChainLink(link);
    EXPECT_EQ(at(0, 0), (std::array<s16, 3>{0, 0, 0}));
}

TEST(PropVertexAnim, AMorphBlendsItsKeyframesAndMovesTowardItsTarget) {
    setUp();
    Prop* p = &g_props[0];
    setMesh(p, {{0, 0, 0}, {0, 0, 0}});
    p->position[0] = 1000;
    // Tables missing, entry past the table, block past the block table, or a
    // block too small for the keyframes: nothing is read or written.
    static const PropMorphEntry entries[2] = {{0, 2}, {1, 2}};
    static const PropRomBlock blocks[1] = {{0x1000, 0x1000 + 3 * 2 * 6 - 1}};
    struct Case {
        const PropMorphEntry* table;
        s32 count;
        u32 param;
    } cases[] = {{nullptr, 0, 0}, {entries, 2, 2}, {entries, 2, 1}, {entries, 2, 0}};
    for (const Case& c : cases) {
        prop_morphTable = c.table;
        prop_morphCount = c.count;
        prop_romBlocks = blocks;
        prop_romBlockCount = 1;
        prop_param(p) = c.param;
        prop_updateMorph(p);
        EXPECT_EQ(prop_work1(p), 0u) << c.param;
        EXPECT_EQ(at(0, 0), (std::array<s16, 3>{0, 0, 0}));
    }
    // Three keyframes (two past the first) already loaded: vertex 0 goes
    // (0, 0, 0) -> (100, 200, -300) -> (300, 200, -300); vertex 1 stays at 7.
    static s16 keys[3 * 2 * 3] = {0, 0, 0, 7, 7, 7, 100, 200, -300, 7, 7, 7, 300, 200, -300, 7, 7, 7};
    prop_morphTable = entries;
    prop_morphCount = 2;
    prop_param(p) = 10000u << 16;   // speed 10000 a frame, entry 0
    prop_work1(p) = (u32)(uintptr_t)keys;
    struct Step {
        u32 position;
        std::array<s16, 3> v0;
    } steps[] = {
        {0, {1000, 0, 0}},
        {16384, {1000 + 50, 100, -150}},   // t = 0.5
        {65535, {1000 + 300, 200, -300}},  // the last keyframe alone
    };
    for (const Step& s : steps) {
        prop_work2(p) = s.position;
        prop_work0(p) = s.position;   // at its target: it stays
        prop_updateMorph(p);
        auto v = at(0, 0);
        EXPECT_NEAR(v[0], s.v0[0], 1) << s.position;
        EXPECT_NEAR(v[1], s.v0[1], 1) << s.position;
        EXPECT_NEAR(v[2], s.v0[2], 1) << s.position;
        EXPECT_EQ(at(0, 1), (std::array<s16, 3>{1007, 7, 7}));
        EXPECT_EQ(prop_work2(p), s.position);
    }
    prop_work2(p) = 0;
    prop_work0(p) = 25000;
    for (u32 expect : {10000u, 20000u, 25000u, 25000u}) {
        prop_updateMorph(p);
        EXPECT_EQ(prop_work2(p), expect);
    }
    prop_work1(p) = 0;
}

TEST(PropVertexAnim, ABushSetOffAgainRestartsItsEnvelopeAndFixedVerticesOnlyFollowTheProp) {
    setUp();
    Prop* p = &g_props[0];
    setMesh(p, {{0, 0, 0}, {30, 10, 0}});
    setFlags(g_buffers[0], 1, 0x4000);   // fixed: the prop's transform alone
    p->position[0] = 500;
    prop_param(p) = 100u << 16 | 20;     // radius 100, sway 20
    prop_setMotionState(p, PROP_MOTION_FAR);
    prop_updateShakingBush(p);
    BushBlock* b = (BushBlock*)(uintptr_t)prop_work1(p);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->active, 1);
    EXPECT_EQ(prop_motionState(p), PROP_MOTION_REST);
    EXPECT_EQ(at(0, 1), (std::array<s16, 3>{530, 10, 0}));
    // Vertex 0 sways by 20 in x and z around the prop's position.
    auto v = at(0, 0);
    EXPECT_LE(std::abs(v[0] - 500), 20);
    EXPECT_LE(std::abs(v[2]), 20);
    EXPECT_GT(std::abs(v[0] - 500) + std::abs(v[2]), 0);
    // Each half turn of the phase (7 a tick) damps the envelope: 0.8 above
    // the threshold 100, 0.5 below it, until it is at most 3 and the shake stops.
    float envelope = 260.0f;
    s32 phase = 7;
    s32 frames = 1;
    while (b->active && frames < 1000) {
        prop_updateShakingBush(p);
        s32 next = phase + 7;
        if (next / 128 != phase / 128) envelope *= envelope < 100.0f ? 0.5f : 0.8f;
        phase = next & 255;
        frames++;
        if (b->active) EXPECT_FLOAT_EQ(b->envelope, envelope) << frames;
    }
    EXPECT_EQ(b->active, 0);
    EXPECT_LE(envelope, 3.0f);
    EXPECT_EQ(b->amplitude, 0.0f);
    // Set off again: the envelope starts over at 260.
    prop_setMotionState(p, PROP_MOTION_FAR);
    prop_updateShakingBush(p);
    EXPECT_EQ(b->active, 1);
    EXPECT_FLOAT_EQ(b->envelope, 260.0f);
}

TEST(PropVertexAnim, AJellyFindsItsOuterPartsIsPressedByAPlayerAndKeepsItsVerticesAboveTheFloor) {
    setUp();
    Prop* p = &g_props[0];
    // A centre vertex and a flap: vertices 1 and 2 lie outside radius 10 and
    // share a triangle with each other; vertex 3 is outside but touches no
    // member, so it starts a part of its own.
    setMesh(p, {{0, 5, 0}, {0, 0, 20}, {0, 20, 20}, {-30, 0, 0}});
    g_list[0] = {0x01004008, 0x01000000};   // 4 vertices from 0
    g_list[1] = {0x05000204, 0};             // (0, 1, 2)
    g_list[2] = {0xDF000000, 0};
    p->displayList = g_list;
    p->position[1] = 100;
    prop_updateJelly(p);
    EXPECT_EQ(prop_work2(p), 1u);
    EXPECT_EQ(flags(0), 0);
    // Part 1 lies along +z (direction 0, not above its number): keeps number 1.
    EXPECT_EQ(flags(1), 1);
    EXPECT_EQ(flags(2), 1);
    // Part 2 lies along -x: atan2(-30, 0) x 40.743664 truncated (-63 or -64)
    // as a byte, turned back by it onto +z; wave index 1, that direction.
    u8 d = (u8)(s32)(math_atan2(-30.0f, 0.0f) * 40.743664f);
    EXPECT_GE(d, 192);
    EXPECT_EQ(flags(3), 256 + d);
    s16 turned[3];
    memcpy(turned, g_source + 3 * PROP_VERTEX_SIZE, 6);
    EXPECT_NEAR(turned[0], 0, 1);
    EXPECT_NEAR(turned[2], 30, 1);

    // A player within reach without a hard landing: pressed 31 frames, then idle from 0.
    Character* ch = &characters[0];
    ch->classId = 1;
    ch->playerNumber = 0;
    ch->posY = 100.0f;
    prop_work0(p) = 500;
    prop_updateJelly(p);
    EXPECT_EQ(prop_work0(p), (u32)PROP_JELLY_PRESS);
    ch->posY = 1000.0f;   // gone
    for (s32 f = 0; f < 30; f++) prop_updateJelly(p);
    EXPECT_EQ(prop_work0(p), (u32)PROP_JELLY_PRESSED + 1);
    prop_updateJelly(p);
    EXPECT_EQ(prop_work0(p), 0u);
    EXPECT_EQ(prop_workFloat(prop_work1(p)), 0.0f);

    // Pressed hard: held at 1056 for good, every wave at the amplitude. The
    // flap's top vertex tilts by that angle; a vertex the tilt takes below
    // height 1 stays at 1 and is pushed out by the difference.
    static CharacterBrain brain;
    memset(&brain, 0, sizeof brain);
    brain.landingKind = PROP_LANDED_HARD;
    ch->brain = &brain;
    ch->posY = 100.0f;
    prop_updateJelly(p);
    EXPECT_EQ(prop_work0(p), (u32)PROP_JELLY_HELD);
    ch->posY = 1000.0f;
    for (s32 f = 0; f < 40; f++) prop_updateJelly(p);
    EXPECT_EQ(prop_work0(p), (u32)PROP_JELLY_HELD);
    float A = prop_workFloat(prop_work1(p));
    EXPECT_NEAR(A, 32.0f, 1.0f);
    u8 w = (u8)(s32)A;
    float cw = math_cosByte(w), sw = math_sinByte(w);
    // Vertex 1 (0, 0, 20): y' = -20 sin w (below 1), z' = 20 cos w.
    float y1 = -20.0f * sw, z1 = 20.0f * cw;
    ASSERT_LT(y1, 1.0f);
    z1 -= y1;
    auto v1 = at(0, 1);
    EXPECT_EQ(v1[1], 100 + 1);
    EXPECT_NEAR(v1[2], z1, 1.0f);
    EXPECT_NEAR(v1[0], 0, 1);
    // The centre vertex is only placed.
    EXPECT_EQ(at(0, 0), (std::array<s16, 3>{0, 105, 0}));
}

}  // namespace
