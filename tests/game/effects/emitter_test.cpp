// The emitters: pieces by time and by path length with their cap of 6, the
// spread of the pieces along the path, joint following on fake joints, the
// joint pair's phase timeline and its two points, the tracker, and the
// messages.
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "effect_fakes.h"
#include "game/Effects/Blood/emitter.h"
#include "game/core/heap.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/sound/sound_effects.h"
#include "support/effect_harness.h"
#include "support/game_run.h"

namespace {

// These tests step the emitters by hand: each creates an emitter with a parameter block and calls
// its update or message handler directly, without a game loop. The pieces that come out go to
// recording functions placed in borrowed rows of the spawn tables, which turn them into text in
// fx_calls for exact comparison. Random draws come from a scripted queue, so positions can be
// worked out in advance. The fixture sets the frame time to 1.0, which the timers count as 2 ticks
// per update. A killed emitter is recognised by its head's kind, which the tests still read after
// the kill.
enum : u8 { TEST_SPAWN_ROW = 9 };

// Serves both the plain emitter's row and the tracker's row, which share one function type. The
// two decimals are part of the expected strings, so a change of format breaks the comparisons.
void recordSpawn(ObjectHeader*, float x, float y, float z, float dx, float dy, float dz) {
    fx_log("spawn %.2f,%.2f,%.2f path %.1f,%.1f,%.1f", x, y, z, dx, dy, dz);
}
// Logs the two end points, the x of the first velocity, t and the emitter's hook value; the second
// velocity is left out of the text.
void recordPair(Vec3f* a, Vec3f* b, Vec3f* va, Vec3f*, JointPairEmitter* e, float t) {
    fx_log("pair %.1f,%.1f,%.1f / %.1f,%.1f,%.1f v %.1f t %.2f hook %.3f", a->x, a->y, a->z, b->x, b->y, b->z, va->x, t,
           e->hookValue);
}

class Emitters : public ::testing::Test {
protected:
    void SetUp() override {
        fx_resetWorld();
        game_frameTime = 1.0f;
        game_frameTimeInverse = 1.0f;
        // The game's rows must be read before the recorders go in, otherwise TearDown would put
        // the recorders back as if they were the game's.
        savedSpawn = EmitterSpawnTable[TEST_SPAWN_ROW];
        savedTracker = TrackerSpawnTable[TRACKER_SPAWN_ROWS - 1];
        savedPair = JointPairSpawnTable[JOINT_PAIR_SPAWN_ROWS - 1];
        EmitterSpawnTable[TEST_SPAWN_ROW] = recordSpawn;
        TrackerSpawnTable[TRACKER_SPAWN_ROWS - 1] = recordSpawn;
        JointPairSpawnTable[JOINT_PAIR_SPAWN_ROWS - 1] = recordPair;
    }
    // The rows borrowed for the recorders are the game's: they go back.
    void TearDown() override {
        EmitterSpawnTable[TEST_SPAWN_ROW] = savedSpawn;
        TrackerSpawnTable[TRACKER_SPAWN_ROWS - 1] = savedTracker;
        JointPairSpawnTable[JOINT_PAIR_SPAWN_ROWS - 1] = savedPair;
    }
    EmitterSpawnFn savedSpawn = nullptr, savedTracker = nullptr;
    JointPairSpawnFn savedPair = nullptr;
    // Starts from a zeroed block, so followedId, joint and lifetime are 0 until a test sets them.
    // The behaviour has to be set to -1 explicitly, because a zero would be taken as a row number
    // instead of none.
    static EmitterParams params(void* followed, u8 flags, float size, float rate) {
        EmitterParams p;
        memset(&p, 0, sizeof p);
        p.followed = followed;
        p.flags = flags;
        p.size = size;
        p.rate = rate;
        p.spawnKind = TEST_SPAWN_ROW;
        p.behaviour = -1;
        return p;
    }
};

TEST_F(Emitters, AtRestOnePiecePerFrameFromTheSecondFrame) {
    Character* record = fx_fakeCharacter(0, 1, 1);
    record->posX = 10;
    EmitterParams p = params(record, EMITTER_AT_RECORD, 2.0f, 1.0f);
    Emitter* e = emitter_create(&p, 0, 255, 0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->p.flags, EMITTER_AT_RECORD | EMITTER_NO_PREVIOUS | EMITTER_WAIT_DRAW);
    // 1 / (2 x size) = 1 / 4: the factor that turns distance travelled into pieces.
    EXPECT_FLOAT_EQ(e->inverseDoubleSize, 0.25f);
    emitter_update(&e->head, nullptr);  // 1.0: exactly 1 spawns nothing
    EXPECT_TRUE(fx_calls.empty());
    EXPECT_FLOAT_EQ(e->accumulator, 1.0f);
    // t, then rx, ry, rz: x = 10 + 0 x t + 2 - 4 x 0.5.
    fx_random_floats({0.3f, 0.5f, 0.0f, 1.0f});
    // The accumulator goes from 1.0 to 2.0, one piece is spent and 1.0 stays. By the same formula
    // as x, y = 0 + 2 - 4 x 0 = 2 and z = 0 + 2 - 4 x 1 = -2.
    emitter_update(&e->head, nullptr);
    EXPECT_EQ(fx_calls, std::vector<std::string>{"spawn 10.00,2.00,-2.00 path 0.0,0.0,0.0"});
    EXPECT_EQ(fx_random_order(), "ffff");
    EXPECT_FLOAT_EQ(e->accumulator, 1.0f);
}

TEST_F(Emitters, AJumpSpawnsSixPiecesAlongThePathAndKeepsOne) {
    Character* record = fx_fakeCharacter(0, 1, 1);
    EmitterParams p = params(record, EMITTER_AT_RECORD, 0.5f, 1.0f);
    Emitter* e = emitter_create(&p, 0, 255, 0);
    emitter_update(&e->head, nullptr);
    fx_calls.clear();
    record->posX = 600;  // 600 x 1 / (2 x 0.5) pieces earned, capped at 7
    std::vector<float> draws;
    // Four draws per piece: t, then the three offsets. An offset of 0.5 cancels the spread (0.5 -
    // 1 x 0.5 = 0), so the logged positions lie exactly on the path. Piece 3 has t = 3 / 6, hence
    // x = 600 - 300 = 300.
    for (s32 i = 0; i < 6; i++) draws.insert(draws.end(), {i / 6.0f, 0.5f, 0.5f, 0.5f});
    fx_random_floats(draws);
    emitter_update(&e->head, nullptr);
    ASSERT_EQ(fx_calls.size(), 6u);
    // The path points back to the previous position: x = 600 - 600 t.
    EXPECT_EQ(fx_calls[0], "spawn 600.00,0.00,0.00 path -600.0,0.0,0.0");
    EXPECT_EQ(fx_calls[3], "spawn 300.00,0.00,0.00 path -600.0,0.0,0.0");
    // Capped at 7 and with six pieces spent, the accumulator is back at 1, so the rest of the 600
    // units is dropped and not paid out in later frames.
    EXPECT_FLOAT_EQ(e->accumulator, 1.0f);
    // An empty row still draws t for each piece.
    fx_random_reset();
    // The jump back to 0 again earns six pieces. The order shows six draws and not 24: the three
    // offsets are not drawn when the row has no function.
    e->p.spawnKind = 4;
    record->posX = 0;
    emitter_update(&e->head, nullptr);
    EXPECT_EQ(fx_random_order(), "ffffff");
}

TEST_F(Emitters, AJointEmitterWaitsWhileCulledAndResumesWithoutABurst) {
    Character* ch = fx_fakeCharacter(3, 42, 8);
    fx_setJointTranslation(ch, 5, 0, 100, 0);
    EmitterParams p = params(ch, EMITTER_AT_JOINT | EMITTER_TIMED, 1.0f, 1.0f);
    // Must equal the id given to the fake character above; the last step of this test shows
    // creation failing when they differ.
    p.followedId = 42;
    p.joint = 5;
    p.lifetime = 3;
    ch->hiddenInViews = 15;
    Emitter* e = emitter_create(&p, 0, 255, 0);
    EXPECT_EQ(e->p.flags & EMITTER_NO_PREVIOUS, EMITTER_NO_PREVIOUS);
    // Two updates of 2 ticks take the lifetime from 3 to 1 to -1. The timer runs on while the
    // character is hidden, but the accumulator earns nothing.
    emitter_update(&e->head, nullptr);
    emitter_update(&e->head, nullptr);  // lifetime below 0 but no position: lives on
    EXPECT_EQ(e->p.lifetime, -1);
    EXPECT_EQ(e->head.kind, EMITTER_KIND);
    EXPECT_FLOAT_EQ(e->accumulator, 0.0f);
    ch->hiddenInViews = 0;
    fx_setJointTranslation(ch, 5, 500, 100, 0);
    emitter_update(&e->head, nullptr);  // seen again: no distance measured, then expired
    EXPECT_FLOAT_EQ(e->accumulator, 1.0f);
    EXPECT_FLOAT_EQ(e->lastPosition.x, 500.0f);
    EXPECT_EQ(e->head.kind, OBJECT_KIND_KILLED);

    // A character already gone at creation: nothing is made.
    p.followedId = 41;
    EXPECT_EQ(emitter_create(&p, 0, 255, 0), nullptr);
}

TEST_F(Emitters, KeepAliveBehavioursReadAndClearTheOwnersByte) {
    Character* record = fx_fakeCharacter(0, 1, 1);
    EmitterParams p = params(record, EMITTER_AT_RECORD, 1.0f, 0.0f);
    // Behaviour 1 uses the owner's byte in the extra memory asked for at creation. The update
    // consumes it, so an owner has to set it again before the next update or the emitter dies. The
    // rate of 0 keeps pieces out of the test.
    p.behaviour = 1;
    Emitter* e = emitter_create(&p, sizeof(EmitterOwnerBytes), 255, 0);
    EmitterOwnerBytes* owner = (EmitterOwnerBytes*)e->extra;
    owner->keepAlive = 1;
    emitter_update(&e->head, nullptr);
    EXPECT_EQ(e->head.kind, EMITTER_KIND);
    EXPECT_EQ(owner->keepAlive, 0);
    emitter_update(&e->head, nullptr);
    EXPECT_EQ(e->head.kind, OBJECT_KIND_KILLED);
}

TEST_F(Emitters, MessagesNameTheFollowedRecord) {
    Character* ch = fx_fakeCharacter(2, 7, 1);
    Character* other = fx_fakeCharacter(4, 9, 1);
    // The emitter under test follows ch with id 7 throughout. Message 0 matches on the record or
    // the id alone, as the first two rows show with the other half wrong; message 22 needs the
    // record; message 17 also depends on the emitter's class.
    const struct {
        const char* what;
        s32 message;
        u8 emitterClass;
        void* record;
        u8 id;
        bool dies;
    } cases[] = {
        {"record gone, by record", 0, 0, ch, 0, true},
        {"record gone, by id", 0, 0, nullptr, 7, true},
        {"character died", 3, 0, ch, 7, true},
        {"17 to class 5", 17, 5, ch, 7, true},
        {"17 to another class", 17, 4, ch, 7, false},
        {"22 by record only", 22, 0, nullptr, 7, false},
        {"22 by record", 22, 0, ch, 0, true},
        {"another record", 0, 0, other, 9, false},
        {"other messages", 5, 0, ch, 7, false},
    };
    // A fresh emitter per row, since some rows kill theirs. Survivors of earlier rows do no harm,
    // as the handler is called on the new emitter directly.
    for (auto c : cases) {
        EmitterParams p = params(ch, EMITTER_AT_RECORD, 1.0f, 0.0f);
        p.followedId = 7;
        p.emitterClass = c.emitterClass;
        Emitter* e = emitter_create(&p, 0, 255, 0);
        ObjectAboutData about = {c.record, c.id};
        emitter_onMessage(&e->head, &about, c.message);
        EXPECT_EQ(e->head.kind == OBJECT_KIND_KILLED, c.dies) << c.what;
    }
    EmitterParams p = params(ch, EMITTER_AT_RECORD, 1.0f, 0.0f);
    p.followedId = 7;
    Emitter* e = emitter_create(&p, 0, 255, 0);
    // Pairs other with id 9 and ch with id 7. Pointer and id have to move together, because an
    // emitter recognises its character by both.
    ObjectSwapData swap = {other, ch, 9, 7};
    emitter_onMessage(&e->head, &swap, OBJECT_MSG_SWAP_REFERENCES);
    EXPECT_EQ(e->p.followed, other);
    EXPECT_EQ(e->p.followedId, 9);
}

TEST_F(Emitters, AJointPairSpawnsSixtyTicksRestsSixtyOneAndRestarts) {
    Character* ch = fx_fakeCharacter(1, 5, 4);
    fx_setJointTranslation(ch, 2, 10, 0, 0);
    JointPairParams p;
    memset(&p, 0, sizeof p);
    p.followedId = 5;
    p.character = ch;
    p.joint = 2;
    // An offset from the joint: with joint 2 at x = 10 the second point is logged as 10, 0, 30,
    // while the first, left at zero, lies on the joint itself.
    p.pointB = {0, 0, 30};
    p.period = 60;
    p.pause = 60;
    p.restartHook = 0;  // hook value 1.0
    p.spawnHook = JOINT_PAIR_SPAWN_ROWS - 1;
    p.rateHook = -1;
    p.behaviourHook = -1;
    p.rate = 0.5f;
    p.sound = 0;
    JointPairEmitter* e = emitter_createJointPair(&p, 0);
    ASSERT_NE(e, nullptr);
    // Starting at the end of the pause makes the very first update restart the phase, so spawning
    // begins without an initial rest.
    EXPECT_EQ(e->phaseTimer, -60);
    EXPECT_EQ(e->head.ownerTag, 255);
    std::string timeline;
    // 30 spawning frames, 31 resting ones and 2 after the restart make 63.
    for (s32 frame = 0; frame < 63; frame++) {
        size_t before = fx_calls.size();
        emitter_updateJointPair(&e->head, nullptr);
        // Read after the update: a letter means the phase timer is positive, the capital that a
        // pair was logged in this frame. With rate 0.5 the accumulator runs 0.5, 1.0, 1.5, and the
        // first piece comes in frame 3. Frame 30 ends on 1.0, which is why the second spell opens
        // with a capital.
        timeline += e->phaseTimer > 0 ? (fx_calls.size() > before ? 'S' : 's') : '.';
    }
    // 30 frames of 2 ticks spawning (rate 0.5: a piece whenever the accumulator passes 1), 31
    // frames resting (0 down to -60), then the restart; the accumulator's remainder carries over.
    std::string spawning = "ss";
    for (s32 i = 0; i < 14; i++) spawning += "Ss";
    EXPECT_EQ(timeline, spawning + std::string(31, '.') + "Ss");
    EXPECT_EQ(fx_calls[0], "pair 10.0,0.0,0.0 / 10.0,0.0,30.0 v 0.0 t 1.00 hook 1.000");
    EXPECT_EQ(e->head.kind, EMITTER_KIND_JOINT_PAIR);
}

TEST_F(Emitters, AJointPairToldItsCharacterDiedStopsAndEndsWithIt) {
    Character* ch = fx_fakeCharacter(1, 5, 4);
    JointPairParams p;
    memset(&p, 0, sizeof p);
    p.followedId = 5;
    p.character = ch;
    p.jointPairClass = 1;
    // -1 means no hook; 0 would select a row, as the restart hook of the previous test does.
    p.restartHook = p.spawnHook = p.rateHook = p.behaviourHook = -1;
    p.sound = (u16)sound_play(12, 20000, 64, 0, 0);  // the pair's looping sound
    ASSERT_NE(p.sound, 0);
    JointPairEmitter* e = emitter_createJointPair(&p, 0);
    ObjectAboutData about = {ch, 5};
    emitter_onMessageJointPair(&e->head, &about, EMITTER_MSG_CHARACTER_DIED);
    EXPECT_EQ(e->state & JOINT_PAIR_FOLLOWING, 0u);
    emitter_updateJointPair(&e->head, nullptr);
    EXPECT_EQ(e->head.kind, EMITTER_KIND_JOINT_PAIR);  // dormant
    // The one thing changed between the two updates: the dormant emitter outlives the message and
    // goes when the character's class becomes 0.
    ch->classId = 0;
    emitter_updateJointPair(&e->head, nullptr);
    EXPECT_EQ(e->head.kind, OBJECT_KIND_KILLED);
    // Checked after both steps, so it shows that the sound has been stopped by the time the
    // emitter is gone, not which step stopped it.
    EXPECT_EQ(fx_soundsStarted(), std::vector<std::string>{"sound 12 vol 20000 pan 64 cents 0 fx 0 stopped"});
}

TEST_F(Emitters, ATrackerSkipsItsFirstFrameAndFollowsItsPointers) {
    float at[3] = {0, 0, 0};
    TrackingEmitterParams p;
    memset(&p, 0, sizeof p);
    // The tracker reads the position through these pointers at each update, so the floats must
    // outlive it.
    p.pointerX = &at[0];
    p.pointerY = &at[1];
    p.pointerZ = &at[2];
    p.size = 1.0f;
    p.rate = 2.0f;
    p.lifetime = 3;
    p.flags = TRACKER_TIMED;
    p.spawnKind = TRACKER_SPAWN_ROWS - 1;
    p.behaviour = -1;
    TrackingEmitter* e = emitter_createTracker(&p, 0, 255, 1);
    ASSERT_NE(e, nullptr);
    // Read from p, not from the emitter: creation writes the flag into the caller's block.
    EXPECT_EQ(p.flags & TRACKER_FIRST_FRAME, TRACKER_FIRST_FRAME);
    emitter_updateTracker(&e->head, nullptr);
    EXPECT_TRUE(fx_calls.empty());
    at[2] = 4;  // 2 x (1 + 4 / 2): 6 earned, 5 spawned
    // The pieces are made before the lifetime is enforced, so the update that kills the tracker
    // still spawns its five.
    emitter_updateTracker(&e->head, nullptr);
    EXPECT_EQ(fx_calls.size(), 5u);
    EXPECT_EQ(e->head.kind, OBJECT_KIND_KILLED);  // lifetime 3 - 4 ticks
}

TEST_F(Emitters, HeapRefusalLeavesNothingBehind) {
    Character* record = fx_fakeCharacter(0, 1, 1);
    // Makes the heap turn down the allocations that follow.
    heap_largestSize = 0;
    EmitterParams p = params(record, EMITTER_AT_RECORD, 1.0f, 1.0f);
    EXPECT_EQ(emitter_create(&p, 4, 255, 0), nullptr);
    JointPairParams jp = {};
    EXPECT_EQ(emitter_createJointPair(&jp, 0), nullptr);
    // Looks at list 0, where both refused emitters would have gone; an object linked before its
    // memory was certain would show up here.
    for (s32 kind : {EMITTER_KIND, EMITTER_KIND_JOINT_PAIR, EMITTER_KIND_TRACKER})
        EXPECT_EQ(object_lists.heads[0][kind], nullptr);
}

}  // namespace
