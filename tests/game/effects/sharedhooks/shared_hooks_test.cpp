// The character sparkle emitters and the hooks they reach through the shared
// tables: the pair's two mirrored emitters and their growing rate, the
// particle that stays on its character and drops it when told, and the two
// trivial routines.
#include <cstring>

#include <gtest/gtest.h>

#include "game/Effects/Blood/emitter.h"
#include "game/Effects/CharacterGlow/character_glow.h"
#include "game/Effects/SharedHooks/shared_hooks.h"
#include "game/core/object.h"
#include "game/core/timed_task.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/particles/particle.h"
#include "game/sound/sound_effects.h"
#include "support/effect_harness.h"

namespace {

// Walks both object lists, so the result does not depend on which one an emitter was put in. The
// order is that of the lists: callers can't tell from the index which of the two mirrored emitters
// they hold.
std::vector<JointPairEmitter*> jointPairs() {
    std::vector<JointPairEmitter*> out;
    for (s32 list = 0; list < 2; list++)
        for (ObjectHeader* o = object_lists.heads[list][EMITTER_KIND_JOINT_PAIR]; o != nullptr; o = o->next)
            out.push_back((JointPairEmitter*)o);
    return out;
}

// Every test starts from a reset world with a frame of two ticks but a frame time of 1. The two
// differ on purpose in effect: the sparkle counter and the damping go by ticks, the movement by
// frame time, so a mix-up of the two changes the expected numbers.
class SharedHooks : public ::testing::Test {
protected:
    void SetUp() override {
        fx_resetWorld();
        game_frameTicks = 2;
        game_frameTime = 1.0f;
        game_frameTimeInverse = 1.0f;
    }
};

TEST_F(SharedHooks, TheJointPairMakesTwoMirroredSparkleEmitters) {
    Character* ch = fx_fakeCharacter(3, 7, 2);
    fx_jointEmitterPair(ch);
    std::vector<JointPairEmitter*> pair = jointPairs();
    ASSERT_EQ(pair.size(), 2u);
    float xs[2][2];
    for (s32 i = 0; i < 2; i++) {
        JointPairEmitter* e = pair[i];
        EXPECT_EQ(e->p.character, ch);
        EXPECT_EQ(e->p.followedId, 7);
        EXPECT_EQ(e->p.restartHook, 4);
        EXPECT_EQ(e->p.spawnHook, 4);
        EXPECT_EQ(e->p.rateHook, 3);
        EXPECT_EQ(e->p.period, 50);
        EXPECT_EQ(e->p.pause, 300);
        EXPECT_EQ(e->p.lifetime, 100);
        EXPECT_FLOAT_EQ(e->p.rate, 0.3006f);
        EXPECT_FLOAT_EQ(e->p.pointA.y, -34.0f);
        EXPECT_FLOAT_EQ(e->p.pointB.z, -182.0f);
        // The emitter's extra bytes are copied out and, where a test changes them, copied back as
        // a whole.
        SparkleEmitterBytes b;
        memcpy(&b, e->extra, sizeof b);
        EXPECT_EQ(b.counter, 0);
        EXPECT_EQ(b.characterId, 7);
        xs[i][0] = e->p.pointA.x;
        xs[i][1] = e->p.pointB.x;
    }
    // Products are compared because either emitter may come first in the list: 31 and -31 give
    // -961 both ways. Together with the sum of 0 below, this pins the x of point A to exactly 31
    // on one side and -31 on the other.
    EXPECT_FLOAT_EQ(xs[0][0] * xs[1][0], -31.0f * 31.0f);
    EXPECT_FLOAT_EQ(xs[0][1] * xs[1][1], -35.0f * 35.0f);
    EXPECT_FLOAT_EQ(xs[0][0] + xs[1][0], 0.0f);
}

// The rate is 0.04 plus 0.002 for each tick counted so far, read before the frame's own ticks are
// added.
TEST_F(SharedHooks, TheSparkleRateGrowsThroughAPhaseAndRestartsWithTheNext) {
    Character* ch = fx_fakeCharacter(0, 1, 2);
    fx_jointEmitterPair(ch);
    JointPairEmitter* e = jointPairs().at(0);
    SparkleEmitterBytes b;
    memcpy(&b, e->extra, sizeof b);
    // A leftover count, so that the restart's clearing shows: if it stayed, the first rate would
    // be 0.04 + 77 x 0.002 = 0.194.
    b.counter = 77;
    memcpy(e->extra, &b, sizeof b);
    // The first update ends the pause: the restart row clears the counter,
    // then the rate row gives 0.04 and counts the frame's two ticks.
    emitter_updateJointPair(&e->head, nullptr);
    EXPECT_FLOAT_EQ(e->hookValue, 0.04f);
    emitter_updateJointPair(&e->head, nullptr);
    // The second update finds the two ticks of the first, 0.04 + 2 x 0.002, and then leaves the
    // counter at 4.
    EXPECT_FLOAT_EQ(e->hookValue, 0.044f);
    memcpy(&b, e->extra, sizeof b);
    EXPECT_EQ(b.counter, 4);
    // The restart clears the counter alone; the character id beside it must survive.
    EXPECT_EQ(b.characterId, 1);
    // Through the table on its own: 0.04 + 10 x 0.002.
    b.counter = 10;
    memcpy(e->extra, &b, sizeof b);
    EXPECT_FLOAT_EQ(JointPairRateTable[SPARKLE_JOINT_RATE](e), 0.06f);
}

// Spawns a moving particle with the sparkle's behaviour hook and handler class. Its start (1, 2,
// 3) lies away from the owner's position, so following and free flight can be told apart. Returns
// null when no particle could be made.
Particle* sparkleParticle(Character* owner, u8 ownerId) {
    ParticleTemplate t;
    memset(&t, 0, sizeof t);
    t.life = 100;
    t.flags = PARTICLE_AGES | PARTICLE_MOVES | PARTICLE_CLASS_HANDLERS;
    t.velocity = {10.0f, 0.0f, 0.0f};
    t.position = {1.0f, 2.0f, 3.0f};
    t.behaviourHook = SPARKLE_PARTICLE_HOOK;
    t.deathHook = t.preDrawHook = -1;
    t.handlerClass = SPARKLE_PARTICLE_CLASS;
    Particle* p = particle_spawn(&t, 0, sizeof(SparkleParticleData), 255, 0);
    if (p == nullptr) return nullptr;
    // The owner data is written after the spawn, which only reserves room for it by size; it must
    // be in place before the first update or message. The 0.5 is the damping factor per tick.
    SparkleParticleData d = {0.5f, owner, ownerId, {}};
    memcpy(p->data, &d, sizeof d);
    return p;
}

TEST_F(SharedHooks, TheSparkleParticleStaysOnItsOwnerAndIsDamped) {
    Character* ch = fx_fakeCharacter(2, 5, 1);
    ch->posX = 100.0f, ch->posY = 200.0f, ch->posZ = 300.0f;
    struct Case {
        const char* name;
        u8 ownerId;
        bool freeSlot;
        bool follows;
    } cases[] = {
        {"live owner", 5, false, true},
        {"owner tag 255", 255, false, false},
        {"owner slot free", 5, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ch->classId = c.freeSlot ? 0 : 1;
        Particle* p = sparkleParticle(ch, c.ownerId);
        ASSERT_NE(p, nullptr);
        particle_update(&p->head, nullptr);
        if (c.follows) {
            EXPECT_FLOAT_EQ(p->t.position.x, 100.0f);
            EXPECT_FLOAT_EQ(p->t.position.z, 300.0f);
        } else {
            // Free flight moves by the undamped velocity, 1 + 10 x 1 = 11; the damping shows only
            // in the velocity left for the next frame, 10 x 0.5 x 0.5 = 2.5.
            EXPECT_FLOAT_EQ(p->t.position.x, 1.0f + 10.0f * game_frameTime);
            EXPECT_FLOAT_EQ(p->t.position.z, 3.0f);
        }
        // Two ticks of damping by 0.5.
        EXPECT_FLOAT_EQ(p->t.velocity.x, 2.5f);
        object_kill(&p->head);
    }
    ch->classId = 1;
}

TEST_F(SharedHooks, TheSparkleParticleEndsWithItsOwnerAndFollowsASwap) {
    Character* a = fx_fakeCharacter(2, 5, 1);
    Character* other = fx_fakeCharacter(4, 9, 1);
    Particle* p = sparkleParticle(a, 5);
    ASSERT_NE(p, nullptr);
    // A message about another character leaves it alone.
    ObjectAboutData about = {other, 9};
    // The same message is sent again after the swap, and then it must end the particle.
    particle_onMessage(&p->head, &about, OBJECT_MSG_RECORD_GONE);
    EXPECT_EQ(p->head.kind, PARTICLE_KIND);
    ObjectSwapData swap;
    memset(&swap, 0, sizeof swap);
    swap.recordA = a;
    swap.recordB = other;
    swap.tagA = 5;
    swap.tagB = 9;
    particle_onMessage(&p->head, &swap, OBJECT_MSG_SWAP_REFERENCES);
    SparkleParticleData d;
    memcpy(&d, p->data, sizeof d);
    // Pointer and id have to change together, since the message about the new owner carries both.
    EXPECT_EQ(d.owner, other);
    EXPECT_EQ(d.ownerId, 9);
    about = {other, 9};
    particle_onMessage(&p->head, &about, OBJECT_MSG_RECORD_GONE);
    EXPECT_NE(p->head.kind, PARTICLE_KIND);
}

TEST_F(SharedHooks, TheSparkleSpawnRowsAreLeftOutAndSpawnNothing) {
    Character* ch = fx_fakeCharacter(0, 1, 2);
    fx_jointEmitterPair(ch);
    JointPairEmitter* e = jointPairs().at(0);
    Vec3f a = {0, 0, 0}, b = {1, 1, 1}, v = {0, 0, 0};
    JointPairSpawnTable[SPARKLE_JOINT_SPAWN](&a, &b, &v, &v, e, 0.5f);
    TrackerSpawnTable[SPARKLE_TRACKER_SPAWN](&e->head, 0, 0, 0, 1, 1, 1);
    EXPECT_EQ(object_lists.heads[0][PARTICLE_KIND], nullptr);
    EXPECT_EQ(object_lists.heads[1][PARTICLE_KIND], nullptr);
}

// Dropped requests can still occupy their array entries, so they are filtered by flag. The
// pointers lead into sound_requests itself, and writing through them changes the live request.
std::vector<SoundRequest*> humRequests() {
    std::vector<SoundRequest*> out;
    for (s32 i = 0; i < sound_requestCount; i++)
        if (sound_requests[i].callback == fx_characterHumUpdate && !(sound_requests[i].flags & SOUND_REQ_DROPPED))
            out.push_back(&sound_requests[i]);
    return out;
}

// Runs one frame of the hum callback directly and discards what it writes to the outputs. A result
// of 0 keeps the request, 1 means it is over.
s32 runHum(SoundRequest* r) {
    s32 distance = 0, volume = 0, pan = 0, cents = 0, effect = 0, id = r->id;
    return fx_characterHumUpdate(r, &distance, &volume, &pan, &cents, &effect, &id);
}

TEST_F(SharedHooks, TheHumPicksItsSoundByTheVerticalSpeed) {
    struct Case {
        float speed;
        s32 id;
    } cases[] = {{0.0f, 0x4A3},  {1.0f, 0x4A3},  {-1.0f, 0x4A3}, {1.5f, 0x4A5},
                 {5.5f, 0x4A8}, {-1.5f, 0x4A7}, {-6.0f, 0x4A9}};
    // Speeds from -1 to 1, both ends included, keep the idle hum; beyond that, climbing and
    // falling each have a slower and a faster sound.
    for (const Case& c : cases) EXPECT_EQ(fx_humSoundFor(c.speed), c.id) << c.speed;
}

TEST_F(SharedHooks, TheHumFollowsItsCharacterAndFadesBetweenSounds) {
    sound_requestCount = 0;
    Character* ch = fx_fakeCharacter(1, 4, 1);
    ch->posX = 10, ch->posY = 20, ch->posZ = 30;
    ch->velY = 0.0f;
    fx_characterHumSound(ch);
    ASSERT_EQ(humRequests().size(), 1u);
    SoundRequest* r = humRequests()[0];
    EXPECT_EQ(r->id, HUM_SOUND_IDLE);
    EXPECT_EQ(r->far, HUM_SOUND_FAR);
    EXPECT_EQ(r->near, HUM_SOUND_NEAR);
    // Queuing runs the request's first frame: one step up already.
    EXPECT_EQ(r->volume, 2 * HUM_VOLUME_STEP);
    // The same sound ramps up and keeps to the character.
    ch->posX = 111;
    EXPECT_EQ(runHum(r), 0);
    EXPECT_EQ(r->x, 111);
    EXPECT_EQ(r->volume, 3 * HUM_VOLUME_STEP);
    // Climbing: the idle hum fades out, then the rising one starts quietly.
    ch->velY = 3.0f;
    // The volume falls from three steps to two, then one; the third call ends this request and
    // queues the next.
    EXPECT_EQ(runHum(r), 0);
    EXPECT_EQ(runHum(r), 0);
    EXPECT_EQ(r->volume, HUM_VOLUME_STEP);
    EXPECT_EQ(runHum(r), 1);
    std::vector<SoundRequest*> now = humRequests();
    ASSERT_FALSE(now.empty());
    // The newest request is the last one: runHum does not act on the 1 it returns, so the old
    // request may still be listed.
    SoundRequest* next = now.back();
    EXPECT_EQ(next->id, HUM_SOUND_RISE);
    EXPECT_EQ(next->volume, 2 * HUM_VOLUME_STEP);
    // The owner field holds only 32 bits, so the pointer is narrowed the same way for the
    // comparison.
    EXPECT_EQ(next->owner, (u32)(uintptr_t)ch);
    // A full hum stays at full volume.
    next->volume = HUM_VOLUME_FULL;
    EXPECT_EQ(runHum(next), 0);
    EXPECT_EQ(next->volume, HUM_VOLUME_FULL);
    // The character leaves: the hum goes with it.
    ch->classId = 0;
    EXPECT_EQ(runHum(next), 1);
    // The request array is global; emptying it keeps requests naming this character out of later
    // tests.
    sound_requestCount = 0;
}

// A task kind whose message handler keeps what it was told.
enum : s32 { RELAY_TEST_KIND = 73 };
// Global because the handler is a plain function pointer and has nowhere else to leave its
// findings.
struct Heard {
    s32 message;
    void* record;
    u8 tag;
} heard;
void hearMessage(TimedTask*, void* data, s32 message) {
    const ObjectAboutData* about = (const ObjectAboutData*)data;
    heard = {message, about->record, (u8)about->tag};
}

TEST_F(SharedHooks, TheRelayTellsEveryTimedTaskThatTheGlowIsToEnd) {
    TaskMessageFn saved = task_messageHandlers[RELAY_TEST_KIND];
    task_messageHandlers[RELAY_TEST_KIND] = hearMessage;
    heard = {};
    ASSERT_NE(task_createSimple(100, -1, -1, 0, RELAY_TEST_KIND, 0, 255, 0), nullptr);
    Character* ch = fx_fakeCharacter(5, 12, 1);
    fx_relayMessage(ch);
    // The handler table is shared by all tests, so the borrowed row is given back before the
    // results are checked.
    task_messageHandlers[RELAY_TEST_KIND] = saved;
    EXPECT_EQ(heard.message, GLOW_MSG_CHARACTER_GONE);
    EXPECT_EQ(heard.record, ch);
    EXPECT_EQ(heard.tag, 12);
}

TEST_F(SharedHooks, TheGlowIsLeftOutAndMakesNothing) {
    Character* ch = fx_fakeCharacter(5, 12, 2);
    EXPECT_EQ(fx_spawnPropBurst(ch, 255, 1), nullptr);
    // Both lists were emptied by the fixture's reset, so a task in either could only come from the
    // call above.
    for (s32 list = 0; list < 2; list++) EXPECT_EQ(object_lists.heads[list][TASK_OBJECT_KIND], nullptr);
}

TEST_F(SharedHooks, TheTrivialRoutines) {
    EXPECT_EQ(fx_returnZero(), 0);
    for (s32 v : {0, 1, -5, 0x7FFFFFFF}) EXPECT_EQ(fx_identity(v), v);
}

}  // namespace
