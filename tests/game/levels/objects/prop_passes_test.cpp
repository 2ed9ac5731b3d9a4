// The props' per-frame passes on hand-built prop arrays: distance fades and
// visible lists, the update and contact passes, removal and the floating
// platform.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/characters/character.h"
#include "game/collision/collision_props.h"
#include "game/core/math_trig.h"
#include "game/core/object.h"
#include "game/core/view.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/frame_state.h"
#include "game/flow/level_links.h"
#include "game/levels/prop_fields.h"
#include "game/levels/prop_find.h"
#include "game/levels/prop_passes.h"
#include "game/sound/sound_effects.h"
#include "level_fakes.h"
#include "port_ram.h"

namespace {

Prop g_props[4];
u32 g_contacts[4];

void prop_setUp(s32 count) {
    port_map_game_ram();
    memset(g_props, 0, sizeof g_props);
    memset(g_contacts, 0, sizeof g_contacts);
    prop_array = g_props;
    prop_count = count;
    prop_levelWords = g_contacts;
    prop_resetPasses();
    playerCountMinusOne = 0;
    cutscene_running = 0;
    game_frameTicks = 2;
    view_defaultFar = 8000.0f;
    levelLinks = nullptr;
    levelLinkCount = 0;
    level_calls.clear();
    for (s32 i = 0; i < count; i++) {
        g_props[i].collision = PROP_HIT_DISTANCE_FADE;
        g_props[i].byte142 = 0xFF;
        g_props[i].byte110 = 255;
        g_props[i].id = (u8)(10 + i);
    }
}

u8 fade(const Prop& p, s32 v) { return ((const u8*)&p.word72)[v]; }

TEST(PropFade, FollowsTheDrawDistanceBandAndTheFadeSpeed) {
    struct Case {
        s32 distance, d;
        u8 current;
        u16 speed;
        u8 expect;
    } cases[] = {
        {900, 1000, 0, 0, 127},     // 100 inside: 255 x 100 / 200 = 127.5
        {1000, 1000, 0, 0, 0},      // at the distance itself
        {1200, 1000, 0, 0, 0},      // beyond
        {999, 1000, 0, 0, 1},       // one unit inside: 255 / 200
        {801, 1000, 0, 0, 253},     // 199 inside: 50745 / 200
        {800, 1000, 40, 0, 255},    // nearer without a fade speed
        {600, 1000, 40, 500, 60},   // at least the fade speed away: +10 a tick, 2 ticks
        {600, 1000, 250, 500, 255}, // capped
        {300, 1000, 40, 500, 20},   // nearer than the fade speed: -10 a tick
        {300, 1000, 15, 500, 0},    // floored
    };
    for (const Case& c : cases)
        EXPECT_EQ(prop_fadeAt(c.distance, c.d, c.current, c.speed, 2), c.expect) << c.distance << " " << c.speed;
}

TEST(PropPasses, ViewPassFadesListsAndGroupsProps) {
    prop_setUp(4);
    g_props[0].position[0] = 900;        // the default far distance 8000: fully in
    g_props[1].position[0] = 30000;      // draw distance 1 = 40000
    g_props[1].word108 = 1;
    g_props[2].position[0] = 7900;       // 100 inside the default distance
    g_props[2].modelFlags = 1 << PROP_STATE_GROUP_SHIFT;
    g_props[3].position[0] = 0;          // outside the view, but shares 2's test
    prop_updateForViews(0);
    EXPECT_EQ(fade(g_props[0], 0), 255);
    EXPECT_EQ(fade(g_props[1], 0), 255);
    EXPECT_EQ(fade(g_props[2], 0), 127);
    EXPECT_EQ(fade(g_props[3], 0), 127);
    ASSERT_EQ(prop_visibleCount[0], 4);
    const u16 expect[4][2] = {{0, 900}, {1, 30000}, {2, 7900}, {3, 7900}};
    for (s32 k = 0; k < 4; k++) {
        EXPECT_EQ(prop_visible[0][k].index, expect[k][0]);
        EXPECT_EQ(prop_visible[0][k].distance, expect[k][1]);
        EXPECT_EQ(g_props[k].flags & PROP_VIEW_BITS, 1) << k;
    }

    // Removed, fade switched off, or out of the group and the view: hidden;
    // a group follows its first prop out of the view.
    g_props[0].byte143 = 1;
    g_props[1].byte142 = 0;
    g_props[2].position[0] = 0;
    g_props[3].position[0] = 900;
    prop_updateForViews(0);
    EXPECT_EQ(prop_visibleCount[0], 0);
    for (s32 k = 0; k < 4; k++) EXPECT_EQ(g_props[k].flags & PROP_VIEW_BITS, 0) << k;
}

void g_update(Prop* p) {
    level_calls.push_back("update " + std::to_string(p - prop_array) + " " + std::to_string(prop_work1(p)) + " " +
                          std::to_string(prop_motion(p)[1]));
}

TEST(PropPasses, UpdatePassRunsMarkedPropsThenLinkedGroupsWithTheLeadersValue) {
    prop_setUp(4);
    for (Prop& p : g_props) p.update = g_update;
    g_props[0].flags = 1;                          // seen in view 0
    g_props[1].modelFlags = PROP_STATE_ALWAYS_UPDATE;
    g_props[2].flags = 1;                          // seen, but has no update
    g_props[2].update = nullptr;
    g_props[3].flags = 2;
    g_props[3].byte143 = 1;                        // removed
    prop_updateAll();
    EXPECT_EQ(g_props[0].flags & PROP_VIEW_UPDATE, PROP_VIEW_UPDATE);
    EXPECT_EQ(g_props[1].flags & PROP_VIEW_UPDATE, PROP_VIEW_UPDATE);
    EXPECT_EQ(g_props[2].flags & PROP_VIEW_UPDATE, 0);
    prop_updateContacts(1);
    EXPECT_EQ(level_calls, (std::vector<std::string>{"update 0 0 0", "update 1 0 0"}));

    // Props 1 then 0 linked: 0 runs after its leader with the leader's value.
    LevelLink link = {PROP_LINK_KIND, 2, 0, {0x3001, 0x3000}};
    levelLinks = &link;
    levelLinkCount = 1;
    prop_work1(&g_props[1]) = 77;
    prop_setMotion(&g_props[1], 0, -3, 0);
    level_calls.clear();
    prop_updateContacts(1);
    EXPECT_EQ(level_calls, (std::vector<std::string>{"update 1 77 -3", "update 0 77 -3"}));
}

void g_touch(Prop* p, Character* ch) {
    level_calls.push_back("touch " + std::to_string(p - prop_array) + " by " + std::to_string(ch - characters));
}

TEST(PropPasses, ContactsPassTouchesForPlayersOrAnyoneAndClearsTheFrameBits) {
    prop_setUp(2);
    for (s32 n = 0; n < 4; n++) characters[n].playerNumber = n == 0 ? 0 : 255;
    for (Prop& p : g_props) p.second = (PropRoutine)g_touch;
    g_props[1].kindByte = 1;  // touches by anyone
    g_contacts[0] = 0b1011;
    g_contacts[1] = 0b1010;
    g_props[0].collision = 0x8C | PROP_HIT_DISTANCE_FADE;
    prop_processContacts();
    EXPECT_EQ(level_calls, (std::vector<std::string>{"touch 0 by 0", "touch 1 by 1", "touch 1 by 3"}));
    EXPECT_EQ(g_contacts[0], 0u);
    EXPECT_EQ(g_contacts[1], 0u);
    EXPECT_EQ(g_props[0].collision, PROP_HIT_DISTANCE_FADE);
    for (s32 n = 0; n < 4; n++) characters[n].playerNumber = 0;
}

// A character standing on a prop (contact bits 2-3 = 01) goes with the
// prop's motion of this frame: its turn about the prop's position, then its
// displacement; a character that only touches it stays.
TEST(PropPasses, AStandingRiderMovesWithThePropsTurnAndDisplacement) {
    prop_setUp(1);
    Prop& p = g_props[0];
    p.position[0] = 100, p.position[1] = 0, p.position[2] = 0;
    prop_setMotion(&p, 0, -3, 5);
    prop_spin(&p)[1] = 180.0f;
    Character& rider = characters[0];
    Character& other = characters[1];
    rider.posX = 110.0f, rider.posY = 0.0f, rider.posZ = 0.0f, rider.heading = 0;
    other.posX = 50.0f, other.posY = 0.0f, other.posZ = 0.0f;
    g_contacts[0] = 0b01;
    p.collision = 0x84 | PROP_HIT_DISTANCE_FADE;
    prop_processContacts();
    EXPECT_NEAR(rider.posX, 90.0f, 1e-3f);
    EXPECT_NEAR(rider.posY, -3.0f, 1e-3f);
    EXPECT_NEAR(rider.posZ, 5.0f, 1e-3f);
    EXPECT_EQ((u16)rider.heading, 0x8000);
    // Touched but not stood on: no carry.
    g_contacts[0] = 0b10;
    p.collision = 0x80 | PROP_HIT_DISTANCE_FADE;
    prop_processContacts();
    EXPECT_EQ(other.posX, 50.0f);
    EXPECT_EQ(other.posZ, 0.0f);
}

TEST(PropPasses, ContactQueries) {
    prop_setUp(2);
    g_contacts[1] = 0b10100;
    struct Case {
        s32 prop, n, expect;
    } cases[] = {{1, -1, 1}, {1, 2, 1}, {1, 3, 0}, {1, 4, 1}, {0, -1, 0}, {0, 0, 0}};
    for (const Case& c : cases) EXPECT_EQ(prop_isTouchedBy(&g_props[c.prop], c.n), c.expect) << c.prop << " " << c.n;
    EXPECT_EQ(prop_firstToucher(&g_props[1]), 2);
    EXPECT_EQ(prop_firstToucher(&g_props[0]), 0);
    prop_levelWords = nullptr;  // a level that keeps no contacts
    EXPECT_EQ(prop_isTouchedBy(&g_props[1], -1), 0);
}

TEST(PropPasses, RemovingFreesTheEffectAndShrinksOnlyFromTheEnd) {
    prop_setUp(3);
    for (Prop& p : g_props) p.flags = 1;
    prop_updateViewVisibility();
    EXPECT_EQ(level_calls, (std::vector<std::string>{"create 0", "create 1", "create 2"}));
    level_calls.clear();
    prop_remove(1);
    EXPECT_EQ(prop_count, 3);
    EXPECT_EQ(g_props[1].byte143, 1);
    EXPECT_EQ(g_props[1].modelFlags & PROP_STATE_REMOVED, PROP_STATE_REMOVED);
    prop_remove(2);
    EXPECT_EQ(prop_count, 1);  // 2 and the removed 1 before it
    EXPECT_EQ(level_calls, (std::vector<std::string>{"kill 1", "kill 2"}));

    // An unseen prop loses its effect unless it keeps it.
    prop_setUp(2);
    g_props[0].flags = 1;
    g_props[1].flags = 1;
    g_props[1].collision |= PROP_HIT_KEEP_EFFECT;
    prop_updateViewVisibility();
    g_props[0].flags = 0;
    g_props[1].flags = 0;
    level_calls.clear();
    prop_updateViewVisibility();
    EXPECT_EQ(level_calls, (std::vector<std::string>{"kill 0"}));
}

// A prop's managed sound follows the prop until the prop is removed; sound
// -1 stops it.
TEST(PropPasses, PropSoundFollowsThePropUntilItIsRemoved) {
    prop_setUp(2);
    sound_requestCount = 0;
    Prop& p = g_props[1];
    p.position[0] = 100, p.position[1] = 20, p.position[2] = -30;
    prop_playSound(&p, 77, 3000, 0);
    ASSERT_EQ(sound_requestCount, 1);
    const SoundRequest& r = sound_requests[0];
    EXPECT_EQ(r.id, 77);
    EXPECT_EQ(r.far, 3000);
    EXPECT_EQ(r.owner, (u32)(uintptr_t)&p);
    // The request's callback moves it with the prop each frame, and drops
    // it once the prop is removed.
    SoundRequest copy = r;
    s32 d = 0, v = 0, pan = 0, cents = 0, effect = 0, id = 77;
    ASSERT_NE(copy.callback, nullptr);
    p.position[0] = 400;
    EXPECT_EQ(copy.callback(&copy, &d, &v, &pan, &cents, &effect, &id), 0);
    EXPECT_EQ(copy.x, 400);
    EXPECT_EQ(copy.z, -30);
    prop_remove(1);
    EXPECT_NE(copy.callback(&copy, &d, &v, &pan, &cents, &effect, &id), 0);
    sound_requestCount = 0;
}

TEST(PropPasses, FindByIdNeverFindsIdZero) {
    prop_setUp(2);
    g_props[0].id = 0;
    EXPECT_EQ(prop_findById(0), nullptr);
    EXPECT_EQ(prop_findById(11), &g_props[1]);
    EXPECT_EQ(prop_findById(0x10B), &g_props[1]);  // 8-bit ids
}

TEST(PropPasses, FloatingPlatformBobsAndRocksFromItsCounters) {
    prop_setUp(1);
    Prop& p = g_props[0];
    prop_work0(&p) = 64 << 3;   // byte angle 64: sine 1
    prop_work1(&p) = 0;
    prop_work2(&p) = 192 << 3;  // sine -1
    game_frameTicks = 3;
    prop_floatUpdate(&p);
    EXPECT_EQ(p.position[1], (s16)(s32)(1130.0f + 10.2f * math_sinByte(64)));
    EXPECT_NEAR(p.position[1], 1140, 1);
    EXPECT_FLOAT_EQ(p.rotation[0], 1.1f * math_sinByte(0));
    EXPECT_NEAR(p.rotation[2], -1.1f, 1e-3f);
    EXPECT_EQ(prop_work0(&p), (64u << 3) + 36);
    EXPECT_EQ(prop_work1(&p), 48u);
    EXPECT_EQ(prop_work2(&p), (192u << 3) + 72);
}

}  // namespace

namespace {

// The words of the commands one prop's draw emits.
std::vector<DisplayListCommand> drawOne(Prop* p, const FixedMatrix* m) {
    static DisplayListCommand list[16];
    DisplayListCommand* end = prop_drawOne(list, p, m, 0, 1);
    return std::vector<DisplayListCommand>(list, end);
}

}  // namespace

TEST(PropPasses, EachPropIsDrawnFromThisFramesVertexBufferThroughSegmentOne) {
    prop_setUp(2);
    static u8 model[4 * PROP_VERTEX_SIZE], own[2][4 * PROP_VERTEX_SIZE];
    static DisplayListCommand list[1] = {{0xDF000000, 0}};
    FixedMatrix matrices[2][2];
    prop_matrices[0] = matrices[0];
    prop_matrices[1] = matrices[1];
    for (s32 i = 0; i < 2; i++) {
        g_props[i].displayList = list;
        g_props[i].modelVertices = model;
        g_props[i].flags = 1;   // seen by view 0
        ((u8*)&g_props[i].word72)[0] = 255;
        g_props[i].position[0] = 100;
        g_props[i].scale[0] = g_props[i].scale[1] = g_props[i].scale[2] = 1.0f;
    }
    // Prop 0 shares its model's vertices; prop 1 has world-space buffers of
    // its own, one a frame parity.
    g_props[0].drawVertices[0] = g_props[0].drawVertices[1] = model;
    g_props[1].modelFlags = PROP_MODEL_OWN_VERTICES;
    g_props[1].drawVertices[0] = own[0];
    g_props[1].drawVertices[1] = own[1];
    FixedMatrix identity;
    mtx_identityFixed(&identity);
    for (u8 parity = 0; parity < 2; parity++) {
        game_frameParity = parity;
        memset(matrices[parity], 0xAB, sizeof matrices[parity]);
        prop_prepareDraw();
        EXPECT_EQ(memcmp(&matrices[parity][1], &identity, sizeof identity), 0) << "own buffers need no placing";
        EXPECT_NE(memcmp(&matrices[parity][0], &identity, sizeof identity), 0) << "moved to x 100";
        const u8* expect[2] = {model, own[parity]};
        for (s32 i = 0; i < 2; i++) {
            std::vector<DisplayListCommand> c = drawOne(&g_props[i], &matrices[parity][i]);
            ASSERT_GE(c.size(), 3u);
            EXPECT_EQ(c[0].w0, 0xDB060004u) << "segment 1";
            EXPECT_EQ(c[0].w1, (u32)(uintptr_t)expect[i]) << "prop " << i << " parity " << (int)parity;
            EXPECT_EQ(c[1].w0 >> 24, 0xDAu);
            EXPECT_EQ(c[1].w1, (u32)(uintptr_t)&matrices[parity][i]);
        }
    }
    prop_matrices[0] = prop_matrices[1] = nullptr;
    game_frameParity = 0;
}
