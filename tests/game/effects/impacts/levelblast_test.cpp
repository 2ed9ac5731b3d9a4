// The level blast: 13..21 debris pieces and 17..25 fire puffs from random
// points of the two blast placements, thrown up and out; nothing on a level
// with fewer than two placements.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "game/Effects/Crumble/crumble.h"
#include "game/core/object.h"
#include "game/core/placement_geometry.h"
#include "game/core/view.h"
#include "game/levels/placement.h"
#include "game/particles/particle.h"
#include "game/player/player_record.h"
#include "game/player/player_state.h"
#include "support/effect_harness.h"

namespace {

// Counts the logged calls that begin with `prefix`. An entry shorter than the prefix does not
// match, while "fly 1" also matches a longer number such as "fly 12".
s32 countCalls(const std::string& prefix) {
    s32 n = 0;
    for (const std::string& c : fx_calls) n += c.compare(0, prefix.size(), prefix) == 0;
    return n;
}

TEST(LevelBlast, DebrisAndFirePuffsLeaveTheTwoPlacements) {
    fx_resetWorld();
    alignas(16) static Player players[1];
    memset(players, 0, sizeof players);
    playerRecords = (u8*)players;
    playerCountMinusOne = 0;
    static Placement blast[2];
    memset(blast, 0, sizeof blast);
    // Two points (shape 3) far apart.
    blast[0].x = 1000, blast[0].y = 50, blast[0].z = -400, blast[0].kindShape = 3;
    blast[1].x = -2000, blast[1].y = 80, blast[1].z = 900, blast[1].kindShape = 3;
    placement_records = blast;
    // Both records are already filled in, so only the count tells the blast that the second
    // placement is absent.
    placement_count = 1;
    levelblast_start(255, 1);
    EXPECT_EQ(countCalls("fly"), 0);

    placement_count = 2;
    // Only the call log is emptied here. A puff made by the one-placement call would still be in
    // the particle list and add to the total below.
    fx_calls.clear();
    levelblast_start(255, 1);
    const s32 pieces = countCalls("fly 1");
    EXPECT_GE(pieces, 13);
    EXPECT_LE(pieces, 21);
    s32 puffs = 0;
    for (ObjectHeader* o = object_lists.heads[1][PARTICLE_KIND_TYPE1]; o != nullptr; o = o->next, puffs++) {
        const Particle* p = (const Particle*)o;
        // Exact comparison works because these whole numbers have exact float values; the start
        // height is not checked.
        const bool atA = p->t.position.x == 1000.0f && p->t.position.z == -400.0f;
        const bool atB = p->t.position.x == -2000.0f && p->t.position.z == 900.0f;
        EXPECT_TRUE(atA || atB);
        EXPECT_EQ(p->t.sprite, 108);
        EXPECT_GT(p->t.velocity.y, 0.0f);  // thrown upward
        float extra;
        // The extra data is raw bytes, so it is copied out rather than read through a float
        // pointer.
        memcpy(&extra, p->data, sizeof extra);
        EXPECT_FLOAT_EQ(extra, 0.917f);
    }
    EXPECT_GE(puffs, 17);
    EXPECT_LE(puffs, 25);
    // EXPECT checks do not leave the test on failure, so these globals are reset even then.
    placement_records = nullptr;
    placement_count = 0;
    playerRecords = nullptr;
}

}  // namespace
