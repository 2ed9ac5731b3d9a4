// Ground pickups and the lives count display: who collects a pickup and what
// the collection leaves, the number the display shows for a lives count,
// its wait for a calm screen, its slide and its end, and a newer display
// ending an older one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "game/Effects/Pickup/pickup.h"
#include "game/characters/character.h"
#include "game/core/object.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/lifecycle.h"
#include "game/flow/tasklist.h"
#include "game/Effects/Shard/shard.h"
#include "game/Effects/Splat/splat.h"
#include "game/frontend/fade.h"
#include "game/levels/player_stats.h"
#include "game/objects/partmodel.h"
#include "game/particles/particle.h"
#include "pickup_fakes.h"
#include "support/effect_harness.h"

namespace {

// The digits a count display shows, as "digit sprite N", tens first.
std::vector<std::string> digitsOf(const CountDisplay* d) {
    std::vector<std::string> out;
    for (const Splat* s : {d->tens, d->units})
        if (s != nullptr) out.push_back("digit sprite " + std::to_string(s->t.image));
    return out;
}

// What a collection leaves: the line shards and the template particles at
// a point, and the remains models, as "remains model M set S flags F life L
// turned T".
s32 objectsAt(std::initializer_list<s32> kinds, float x, float y, float z) {
    s32 n = 0;
    for (s32 list = 0; list < OBJECT_LIST_COUNT; list++)
        for (s32 kind : kinds)
            for (ObjectHeader* o = object_lists.heads[list][kind]; o != nullptr; o = o->next) {
                const Vec3f& at = kind == SHARD_KIND || kind == SHARD_KIND_LATE ? ((Shard*)o)->t.position
                                                                                : ((Particle*)o)->t.position;
                n += at.x == x && at.y == y && at.z == z;
            }
    return n;
}
std::vector<std::string> remains() {
    std::vector<std::string> out;
    for (s32 list = 0; list < OBJECT_LIST_COUNT; list++)
        for (s32 kind : {PARTMODEL_KIND, PARTMODEL_KIND_LATE})
            for (ObjectHeader* o = object_lists.heads[list][kind]; o != nullptr; o = o->next) {
                const ModelParticle* p = (const ModelParticle*)o;
                char text[128];
                snprintf(text, sizeof text, "remains model %d set %d flags %x life %d turned %g", (int)p->t.modelId,
                         (int)p->t.handlerSet, (unsigned)p->t.flags, (int)p->t.life, p->t.rotation[1]);
                out.push_back(text);
            }
    return out;
}

// View 0's screen: a zoom running or not, a fade at `alpha`.
void setScreen(bool zoomOff, s32 alpha) {
    fade_views[0].irisValue = zoomOff ? 0.0f : 1.0f;
    fade_views[0].duration = 255;
    fade_views[0].elapsed = (u16)alpha;
    fade_views[0].direction = 1;
}

s32 liveCountDisplays() {
    s32 n = 0;
    for (ObjectHeader* o = object_lists.heads[1][TASK_OBJECT_KIND]; o != nullptr; o = o->next)
        if (((TimedTask*)o)->taskKind == COUNTDISPLAY_TASK_KIND) n++;
    return n;
}

class Pickups : public ::testing::Test {
protected:
    void SetUp() override {
        fx_resetWorld();
        pickup_fakes_reset();
        game_currentMap = 1;
        game_frameTime = 1.0f;
        cutscene_running = 0;
        level_introFlag = 0;
        memset(progress, 0, sizeof progress);
        progress_block = progress;
        for (Character& c : characters) {
            memset(&c, 0, sizeof c);
            c.playerNumber = 255;
            c.kind = 255;
        }
    }
    void TearDown() override { progress_block = nullptr; }
    void setPickupsLive() { progress[25] |= 4; }
    Character* place(s32 slot, u8 playerNumber, float x, float y, float z) {
        Character* ch = &characters[slot];
        ch->classId = playerNumber == 255 ? 2 : 1;
        ch->kind = 3;
        ch->playerNumber = playerNumber;
        ch->posX = x, ch->posY = y, ch->posZ = z;
        return ch;
    }

    u8 progress[PROGRESS_BYTES];
};

// Lives c show 0 for c = 0, else min(c, 100) - 1, in one digit below 10 and
// two from 10; the digits are sprites 196 + d.
TEST_F(Pickups, TheDisplayShowsTheLivesLessOne) {
    struct Row {
        s32 lives;
        s32 shown;
        std::vector<std::string> digits;
    };
    const Row rows[] = {
        {0, 0, {"digit sprite 196"}},
        {1, 0, {"digit sprite 196"}},
        {10, 9, {"digit sprite 205"}},
        {11, 10, {"digit sprite 197", "digit sprite 196"}},
        {150, 99, {"digit sprite 205", "digit sprite 205"}},
    };
    for (const Row& r : rows) {
        SetUp();
        player_block.stats[0].lives = (s8)std::min(r.lives, 127);  // the stat holds at most 127
        EXPECT_EQ(countdisplay_shownNumber(r.lives), r.shown) << r.lives;
        TimedTask* task = countdisplay_start(255, 1);
        ASSERT_NE(task, nullptr);
        const CountDisplay* d = (const CountDisplay*)task->data;
        EXPECT_EQ(digitsOf(d), r.digits) << r.lives;
        EXPECT_EQ(d->tens != nullptr, r.shown >= 10) << r.lives;
        EXPECT_NE(d->units, nullptr);
    }
}

TEST_F(Pickups, ANewDisplayEndsTheOldOne) {
    ASSERT_NE(countdisplay_start(255, 1), nullptr);
    EXPECT_EQ(liveCountDisplays(), 1);
    ASSERT_NE(countdisplay_start(255, 1), nullptr);
    EXPECT_EQ(liveCountDisplays(), 1);
}

// The display waits out a cutscene, a zoom, a fade and the level's
// introduction, then slides: height = 150 - 85 s with s = sin(1.905 (110 - t)
// 0.048614483) over its first 20.57 ticks, sin(1.905) at rest, and back out
// over its last 20.57; the tens digit sits 36 below the height, the units 60.
TEST_F(Pickups, TheDisplayWaitsForACalmScreenThenSlidesInAndOut) {
    player_block.stats[0].lives = 12;  // shows 11: two digits
    TimedTask* task = countdisplay_start(255, 1);
    ASSERT_NE(task, nullptr);
    CountDisplay* d = (CountDisplay*)task->data;
    ASSERT_NE(d->tens, nullptr);
    struct Wait {
        const char* what;
        u8 cutscene, intro;
        s32 zoomOff, fade;
    };
    const Wait waits[] = {{"cutscene", 1, 0, 1, 0}, {"zoom", 0, 0, 0, 0}, {"fade", 0, 0, 1, 40}, {"intro", 0, 1, 1, 0}};
    for (const Wait& w : waits) {
        cutscene_running = w.cutscene, level_introFlag = w.intro;
        setScreen(w.zoomOff != 0, w.fade);
        countdisplay_update(task);
        EXPECT_EQ(d->timeLeft, 110.0f) << w.what;
        EXPECT_EQ(d->flags & COUNTDISPLAY_STARTED, 0) << w.what;
    }
    cutscene_running = 0, level_introFlag = 0;
    setScreen(true, 0);
    auto expectHeight = [&](double height, const char* when) {
        EXPECT_NEAR(d->tens->t.y, height + 36.0, 1e-3) << when;
        EXPECT_NEAR(d->units->t.y, height + 60.0, 1e-3) << when;
        EXPECT_EQ(d->units->t.x, -15.0f) << when;
    };
    countdisplay_update(task);
    expectHeight(150.0, "first frame");
    EXPECT_EQ(d->timeLeft, 109.0f);
    // The display was started: a fade now does not stop it.
    setScreen(true, 40);
    for (s32 i = 0; i < 4; i++) countdisplay_update(task);
    expectHeight(150.0 - 85.0 * std::sin(1.905 * 4.0 * 0.048614483), "sliding in");
    for (s32 i = 0; i < 55; i++) countdisplay_update(task);
    expectHeight(150.0 - 85.0 * std::sin(1.905), "at rest");
    while (d->timeLeft > 10.0f) countdisplay_update(task);
    countdisplay_update(task);
    expectHeight(150.0 - 85.0 * std::sin(1.905 * 10.0 * 0.048614483), "sliding out");
    EXPECT_EQ(liveCountDisplays(), 1);
    while (d->timeLeft >= 0.0f) countdisplay_update(task);
    EXPECT_EQ(liveCountDisplays(), 0);
}

// A pickup of kind 1 worth 2 lives placed at (100, 50, 200) heading 90
// degrees lies at (139, 10, 200): 39 ahead and 40 below.
TEST_F(Pickups, APlayerWithinReachCollectsIt) {
    setPickupsLive();
    const float at[3] = {100.0f, 50.0f, 200.0f};
    ModelEffect* e = modelfx_spawnOnGround(at, 2, 0, 1, 90.0f);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->p.flags, 14);
    EXPECT_EQ(e->p.updateHook, PICKUP_UPDATE_HOOK);
    EXPECT_EQ(e->p.checkHook, PICKUP_CHECK_HOOK);
    EXPECT_EQ(e->p.model, 162u);
    EXPECT_EQ(e->p.timer, 300);
    EXPECT_EQ(e->p.spare56[0], 1) << "the variant of kind 1";
    const PickupBlock* b = (const PickupBlock*)e->extra;
    EXPECT_NEAR(b->point.x, 139.0f, 1e-3);
    EXPECT_NEAR(b->point.y, 10.0f, 1e-3);
    EXPECT_NEAR(b->point.z, 200.0f, 1e-3);
    EXPECT_EQ(b->value, 2);

    // A scripted character on the spot and a player 44 away leave it.
    place(3, 255, 139.0f, 10.0f, 200.0f);
    Character* player = place(0, 0, 139.0f + 44.0f, 10.0f, 200.0f);
    player_block.stats[0].lives = 1;
    EXPECT_EQ(pickup_collectCheck(e), 1);
    EXPECT_EQ(player_block.stats[0].lives, 1);
    EXPECT_TRUE(fx_soundsStarted().empty());
    EXPECT_TRUE(remains().empty());
    EXPECT_EQ(liveCountDisplays(), 0);
    // Its effect box two units wide brings the player within 43.
    player->bodyRadius = 2;
    player->bodyHeight = 1;
    EXPECT_EQ(pickup_collectCheck(e), 0);
    EXPECT_EQ(player_block.stats[0].lives, 3);  // two more
    EXPECT_EQ(fx_soundsStarted(), std::vector<std::string>{"sound 1297 vol 32000 pan 64 cents 0 fx 0"});
    // The display shows the new count less one; 24 + 0..10 line shards and
    // 20 + 0..8 sparkles at the pickup; its remains.
    ASSERT_EQ(liveCountDisplays(), 1);
    const TimedTask* display = (const TimedTask*)object_lists.heads[1][TASK_OBJECT_KIND];
    EXPECT_EQ(digitsOf((const CountDisplay*)display->data), std::vector<std::string>{"digit sprite 198"});
    const s32 shards = objectsAt({SHARD_KIND, SHARD_KIND_LATE}, 139, 10, 200);
    const s32 sparkles = objectsAt({PARTICLE_KIND, PARTICLE_KIND_TYPE1, PARTICLE_KIND_TYPE2}, 139, 10, 200);
    EXPECT_TRUE(shards >= 24 && shards <= 34) << shards;
    EXPECT_TRUE(sparkles >= 20 && sparkles <= 28) << sparkles;
    EXPECT_EQ(remains(), std::vector<std::string>{"remains model 38 set 2 flags c1d00 life 300 turned 90"});
}

TEST_F(Pickups, WithoutTheProgressBitOnlyItsModelLies) {
    const float at[3] = {0.0f, 0.0f, 0.0f};
    EXPECT_EQ(modelfx_spawnOnGround(at, 1, 0, 0, 0.0f), nullptr);
    EXPECT_EQ(modelfx_spawnOnGround(at, 1, 1, 1, 0.0f), nullptr);
    EXPECT_EQ(remains(), (std::vector<std::string>{"remains model 38 set 3 flags c1d00 life 300 turned 0",
                                                   "remains model 38 set 3 flags c5d00 life 300 turned 0"}));
    // Kind 2 is live without the bit; kind 3 is no pickup.
    ModelEffect* e = modelfx_spawnOnGround(at, 1, 1, 2, 0.0f);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->p.flags, 30) << "the quick flag selects the later kind";
    EXPECT_EQ(e->p.spare56[0], 2);
    EXPECT_EQ(modelfx_spawnOnGround(at, 1, 0, 3, 0.0f), nullptr);
    EXPECT_EQ(remains().size(), 2u);  // nothing more
}

}  // namespace
