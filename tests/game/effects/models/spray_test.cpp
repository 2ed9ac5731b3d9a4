// The running spray's foot points: every point lies on the back edge or on
// one side of the 63 x 122 footprint reaching from 31.5 behind the
// character, the back edge taking 122/248 of them and each side 63/248, with
// the byte angle pointing backwards or a quarter turn outwards.
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "game/Effects/Spray/spray.h"
#include "game/characters/character.h"
#include "game/core/object.h"
#include "game/core/timed_task.h"
#include "support/effect_harness.h"
#include "support/game_run.h"

namespace {

TEST(Spray, FootPointsLieOnTheFootprintsEdges) {
    game_test_fresh_heap();
    alignas(8) static Character ch;
    memset(&ch, 0, sizeof ch);
    ch.posX = 1000.0f;
    ch.posZ = -500.0f;
    ch.headingDeg = 90.0f;
    ch.floorY = 42.0f;
    const float h = 90.0f * (float)M_PI / 180.0f;
    Vec3f dir = {std::sin(h), 0.0f, std::cos(h)};
    Vec3f side = {dir.z, 0.0f, -dir.x};
    const s32 back = (s32)(90.0f * 0.7111111f - 128.0f);
    s32 counts[3] = {};
    const s32 n = 4960;
    for (s32 i = 0; i < n; i++) {
        Vec3f p;
        s32 angle;
        spray_footPoint(&ch, &ch, &dir, &side, &p, &angle);
        ASSERT_EQ(p.y, 42.0f);
        float dx = p.x - ch.posX, dz = p.z - ch.posZ;
        float forward = dx * dir.x + dz * dir.z, across = dx * side.x + dz * side.z;
        if (angle == back) {
            counts[0]++;
            EXPECT_NEAR(forward, -31.5f, 1e-3f);
            EXPECT_LE(std::fabs(across), 61.0f + 1e-3f);
        } else if (angle == back + 64) {
            counts[1]++;
            EXPECT_NEAR(across, -61.0f, 1e-3f);
            EXPECT_LE(std::fabs(forward), 31.5f + 1e-3f);
        } else {
            ASSERT_EQ(angle, back - 64);
            counts[2]++;
            EXPECT_NEAR(across, 61.0f, 1e-3f);
            EXPECT_LE(std::fabs(forward), 31.5f + 1e-3f);
        }
    }
    // Shares 122/248, 63/248, 63/248, within a few standard deviations.
    EXPECT_NEAR(counts[0], n * 122 / 248, 150);
    EXPECT_NEAR(counts[1], n * 63 / 248, 130);
    EXPECT_NEAR(counts[2], n * 63 / 248, 130);
}

// The running spray's task: made by the character effect with the
// character, its id and an empty accumulator; it ends when its character
// goes (the update) or when told its character went (the message rule), and
// not for another character.
TEST(Spray, TheTaskFollowsItsCharacterAndEndsWithIt) {
    struct Case {
        const char* what;
        bool byMessage;
        bool otherCharacter;
        bool freed;    // the character's slot freed before the update
        bool newId;    // the slot taken by another character
        bool ends;
    } cases[] = {
        {"the character stays", false, false, false, false, false},
        {"its slot is freed", false, false, true, false, true},
        {"its slot holds another character", false, false, false, true, true},
        {"told that it went", true, false, false, false, true},
        {"told that another character went", true, true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fx_resetWorld();
        Character* ch = fx_fakeCharacter(3, 7, 0);
        TimedTask* t = spray_start(ch);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->timer, 300);
        EXPECT_EQ(t->updateIndex, SPRAY_TASK_UPDATE);
        EXPECT_EQ(t->taskKind, SPRAY_TASK_KIND);
        EXPECT_EQ(t->flags & TASK_FLAG_COUNTDOWN, 0);
        EXPECT_EQ(t->ownerTag, OBJECT_NO_OWNER);
        const SprayTaskData* d = (const SprayTaskData*)t->data;
        EXPECT_EQ(d->character, ch);
        EXPECT_EQ(d->id, 7);
        EXPECT_EQ(d->accumulator, 0.0f);
        if (c.byMessage) {
            Character* other = fx_fakeCharacter(4, 8, 0);
            ObjectAboutData about = {c.otherCharacter ? (void*)other : (void*)ch, c.otherCharacter ? 8u : 7u};
            task_messageSlot((ObjectHeader*)t, &about, OBJECT_MSG_RECORD_GONE);
            EXPECT_EQ(t->kind <= OBJECT_KIND_KILLED, c.ends);
        } else {
            if (c.freed) ch->classId = 0;
            if (c.newId) ch->id = 9;
            task_update((ObjectHeader*)t, nullptr);
            EXPECT_EQ(t->kind <= OBJECT_KIND_KILLED, c.ends);
        }
    }
}

}  // namespace
