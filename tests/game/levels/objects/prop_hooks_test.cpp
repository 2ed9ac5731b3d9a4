// The view test of a point against a hand-made matrix, and the area music
// hook, which switches the music once on the way in and once on the way out.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/levels/prop_hooks.h"
#include "game/player/player_record.h"
#include "game/player/player_state.h"
#include "game/sound/music.h"
#include "port_ram.h"

namespace {

std::vector<std::string> g_music;

}  // namespace

void music_play(s32 song, s32 old, s32 transition) {
    g_music.push_back("play " + std::to_string(song) + " " + std::to_string(old) + " " + std::to_string(transition));
}
void music_stop(s32 song, s32 transition) {
    g_music.push_back("stop " + std::to_string(song) + " " + std::to_string(transition));
}

namespace {

TEST(PropHooks, TheViewTestKeepsPointsBetweenNearAndFarAndInsideTheEdges) {
    // Looking down -z from 50 units back: depth = -(z + 50).
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 50, 1};
    float mx = -1, my = -1;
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
    for (const Case& c : cases) EXPECT_EQ(prop_projectPoint(m, nullptr, nullptr, c.x, c.y, c.z, 10, 1000, 1.0f, 2.0f), c.want) << c.what;
}

TEST(PropHooks, TheAreaMusicSwitchesOnceInAndOnceOut) {
    static u8 records[PLAYER_RECORD_SIZE];
    memset(records, 0, sizeof records);
    u8* saved = playerRecords;
    playerRecords = records;
    Player* p = player_get(0);
    g_music.clear();
    levelhook_inArea = 0;
    auto at = [&](float x, float y, float z) {
        p->eye[0] = x;
        p->eye[1] = y;
        p->eye[2] = z;
        levelhook_areaMusic(0);
    };
    at(-2418, 2300, 1775);   // below the area
    EXPECT_TRUE(g_music.empty());
    at(-2418 + 1199, 2301, 1775);   // inside: 1199 off, at its floor
    at(-2418, 2400, 1775);
    EXPECT_EQ(g_music, (std::vector<std::string>{"play 95 15 6", "stop 16 4"}));
    at(-2418 + 1200, 2400, 1775);   // 1200 off: outside
    at(-2418 + 1200, 2400, 1775);
    EXPECT_EQ(g_music, (std::vector<std::string>{"play 95 15 6", "stop 16 4", "play 15 95 4", "play 16 0 3"}));
    playerRecords = saved;
}

}  // namespace
