// The menu ring camera on synthetic waypoint rings: turning, flying in and
// switching rings, the flight routes (a cycle of links ends), the props of a
// station and the camera values left in the player's record. The songs it
// changes are recorded by a fake of the music player.
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "game/characters/character.h"
#include "game/core/prop.h"
#include "game/flow/frame_state.h"
#include "game/flow/waypoint_routes.h"
#include "game/frontend/frontend_page.h"
#include "game/frontend/ring_camera.h"
#include "game/levels/prop_fields.h"
#include "game/player/player_record.h"
#include "game/player/player_state.h"
#include "port_ram.h"

std::vector<std::pair<s32, s32>> g_songs;  // (song, replaced song)
void music_play(s32 song, s32 old, s32) { g_songs.push_back({song, old}); }

namespace {

std::vector<Waypoint> g_nodes;
std::vector<u8> g_players(PLAYER_RECORD_SIZE);
Character g_character;

// A waypoint with id `id` at (x, y, z) linked to `links` (indices).
Waypoint node(u8 id, s16 x, s16 y, s16 z, std::vector<u8> links = {}) {
    Waypoint w;
    memset(&w, 0, sizeof w);
    w.x = x;
    w.y = y;
    w.z = z;
    w.id = id;
    memset(w.links, WAYPOINT_NONE_INDEX, sizeof w.links);
    for (size_t i = 0; i < links.size(); i++) w.links[i] = links[i];
    return w;
}

// Both rings: centre 0 at the origin with six stations on a circle of 1000
// (ids 1..6, indices 1..6), centre 16 and eight stations 17..24 around
// (5000, 0, 0); no station has further links.
void rings() {
    g_nodes.clear();
    g_nodes.push_back(node(0, 0, 0, 0));
    for (int i = 0; i < 6; i++)
        g_nodes.push_back(node((u8)(1 + i), (s16)(1000 * std::cos(i * M_PI / 3)), 0, (s16)(1000 * std::sin(i * M_PI / 3))));
    g_nodes.push_back(node(16, 5000, 0, 0));
    for (int i = 0; i < 8; i++)
        g_nodes.push_back(node((u8)(17 + i), (s16)(5000 + 800 * std::cos(i * M_PI / 4)), 0, (s16)(800 * std::sin(i * M_PI / 4))));
    waypoints = g_nodes.data();
    waypointCount = (s16)g_nodes.size();
}

Player* setup() {
    port_map_game_ram();
    rings();
    memset(&frontend_modeRecord, 0, sizeof frontend_modeRecord);
    frontend_matchSetup.modeRecord = &frontend_modeRecord;
    frontend_matchSetup.frontendBrightness = 1.0f;
    std::fill(g_players.begin(), g_players.end(), 0);
    playerRecords = g_players.data();
    memset(&g_character, 0, sizeof g_character);
    Player* p = player_get(0);
    p->character = &g_character;
    prop_array = nullptr;
    prop_count = 0;
    frontend_menuSong = 0;
    g_songs.clear();
    game_frameTicks = 1;
    return p;
}

// Steps the camera with `input` on the first frame only.
void step(u16 input, int frames = 1) {
    for (int f = 0; f < frames; f++) {
        frontend_modeRecord.menuInput = f == 0 ? input : 0;
        frontend_playerStateStep(0);
    }
}

}  // namespace

TEST(RingCamera, TurningFacesTheNextStationHalfwayAndFlyingIntoStationZeroSwitchesRings) {
    Player* p = setup();
    ModeRecord& m = frontend_modeRecord;
    // Right at rest: 0.05 a tick; the faced station changes once past the middle.
    std::vector<int> faced;
    step(MENU_RIGHT);
    faced.push_back(m.faced);
    for (int f = 2; f <= 21; f++) {
        step(0);
        faced.push_back(m.faced);
    }
    EXPECT_EQ(faced[8], 0);   // progress 0.45
    EXPECT_EQ(faced[10], 1);  // progress 0.55
    EXPECT_EQ(m.station, 1);
    EXPECT_EQ(m.ringProgress, 0.0f);
    EXPECT_EQ(m.menuNumber, 1);
    // The camera stands at the centre and looks at the faced station.
    EXPECT_EQ(p->eye[0], 0.0f);
    EXPECT_NEAR(p->subjectPosition[0], 500.0f, 1.0f);
    EXPECT_NEAR(p->subjectPosition[2], 866.0f, 1.0f);
    EXPECT_EQ(p->target[0], p->subjectPosition[0]);
    EXPECT_EQ(p->height, 20.0f);
    EXPECT_EQ(p->heightLimit, 15.0f);
    EXPECT_EQ(p->distance, 20.0f);
    EXPECT_EQ(p->currentDistance, 15.0f);
    EXPECT_EQ(g_character.posY, 1000.0f);
    EXPECT_TRUE(g_character.flagsC & 0x200);

    // Left moves the station at once and turns back from 1.0.
    step(MENU_LEFT);
    EXPECT_EQ(m.station, 0);
    EXPECT_EQ(m.faced, 1);
    step(0, 9);
    EXPECT_EQ(m.faced, 1);  // progress 0.55
    step(0, 12);
    EXPECT_EQ(m.faced, 0);
    EXPECT_EQ(m.ringSpeed, 0.0f);

    // Confirm at station 0: in at 0.0085 a tick with song 40, then the
    // multiplayer ring, flying back out from 0.99.
    step(MENU_CONFIRM);
    EXPECT_EQ(g_songs.back(), std::make_pair(40, 0));
    EXPECT_FLOAT_EQ(m.approachSpeed, 0.0085f);
    int frames = 1;
    while (m.menuGroup == 0 && frames < 200) {
        step(0);
        frames++;
    }
    EXPECT_NEAR(frames - 1, 118, 1);  // 1 / 0.0085 ticks
    EXPECT_EQ(m.menuGroup, 1);
    EXPECT_FLOAT_EQ(m.approach, 0.99f);
    EXPECT_EQ(m.flyState, 1);
    EXPECT_FLOAT_EQ(m.approachSpeed, -0.012f);
    // On the way out the special flight turns round to face station 4.
    step(0, 100);
    EXPECT_EQ(m.approach, 0.0f);
    EXPECT_EQ(m.flyState, 0);
    EXPECT_EQ(m.station, 4);
    EXPECT_EQ(m.menuNumber, 4);  // station 4 of the multiplayer ring
}

TEST(RingCamera, RoutesFollowTheFirstLinkThatDoesNotLeadBackAndACycleEnds) {
    setup();
    // Centre 0, station 1, then 7 -> 8 -> 9 -> 7 ... round a cycle.
    g_nodes.clear();
    g_nodes.push_back(node(0, 0, 0, 0));
    g_nodes.push_back(node(1, 100, 0, 0, {0, 2}));
    g_nodes.push_back(node(50, 200, 0, 0, {1, 3}));
    g_nodes.push_back(node(51, 300, 0, 0, {4, 2}));
    g_nodes.push_back(node(52, 400, 0, 0, {5, 3}));
    g_nodes.push_back(node(53, 500, 0, 0, {3, 4}));
    waypoints = g_nodes.data();
    waypointCount = (s16)g_nodes.size();
    u8 route[RING_ROUTE_MAX];
    s32 n = frontend_ringRoute(0, 1, route, RING_ROUTE_MAX);
    ASSERT_EQ(n, RING_ROUTE_MAX);
    const u8 head[] = {0, 1, 2, 3, 4, 5, 3, 4, 5};
    for (size_t i = 0; i < sizeof head; i++) EXPECT_EQ(route[i], head[i]) << i;
    // A station with no link onwards gives the two-point route.
    g_nodes[1] = node(1, 100, 0, 0, {0});
    EXPECT_EQ(frontend_ringRoute(0, 1, route, RING_ROUTE_MAX), 2);
}

TEST(RingCamera, ATwoPointRouteIsAStraightFlightAndTheStationsPropsOpenAndClose) {
    Player* p = setup();
    ModeRecord& m = frontend_modeRecord;
    // Station 1 (waypoint id 2 at (500, 0, 866)), halfway in (the half sine
    // at 0.5 is 0): the eye halfway along, the target as far past the station.
    m.station = 1;
    m.menuNumber = 1;
    m.approach = 0.5f;
    step(0);
    EXPECT_NEAR(p->eye[0], 250.0f, 0.5f);
    EXPECT_NEAR(p->eye[2], 433.0f, 0.5f);
    EXPECT_NEAR(p->subjectPosition[0], 750.0f, 0.5f);
    EXPECT_NEAR(p->subjectPosition[2], 1299.0f, 0.5f);

    // Menu number 2's prop (id 4): flying in it opens past 45 % of the damped
    // flight (0.53 of the approach), flying out it closes at 80 % or below.
    std::vector<Prop> props(1);
    memset(props.data(), 0, sizeof(Prop));
    props[0].id = 4;
    prop_array = props.data();
    prop_count = 1;
    m.station = 2;
    m.menuNumber = 2;
    // The approach after the step, times 0.53, is the percentage.
    struct Case {
        float approach, speed;
        u32 before, after;
    } cases[] = {
        {0.80f, 0.0f, 0, 0},    // not moving: no change
        {0.80f, 0.03f, 0, 0},   // in: 0.83 x 0.53 = 43 %, not past 45
        {0.90f, 0.03f, 0, 1},   // in: 49 %
        {1.00f, -0.03f, 1, 0},  // out: 51 %, at most 80
    };
    for (const Case& c : cases) {
        m.approach = c.approach;
        m.approachSpeed = c.speed;
        prop_param(&props[0]) = c.before;
        step(0);
        EXPECT_EQ(prop_param(&props[0]), c.after) << c.approach << " " << c.speed;
        m.approachSpeed = 0.0f;
    }
    prop_array = nullptr;
    prop_count = 0;
}
