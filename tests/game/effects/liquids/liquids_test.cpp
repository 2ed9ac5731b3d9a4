// Fountains, drip areas, character drips, the spray jet, the joint swoosh,
// the stream fountain task, the spark-point task and the attachment jet.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "game/Effects/AttachJet/attachjet.h"
#include "game/levels/glare.h"
#include "game/Effects/Drip/drip.h"
#include "game/core/objsprite.h"
#include "game/Effects/Fountain/fountain.h"
#include "game/Effects/Fountain/fountain_task.h"
#include "game/Effects/Ribbon/ribbon.h"
#include "game/Effects/SprayJet/sprayjet.h"
#include "game/Effects/Swoosh/swoosh.h"
#include "game/characters/character.h"
#include "game/core/prop.h"
#include "game/core/timed_task.h"
#include "game/core/view.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/objects/sparkpoint.h"
#include "game/Effects/Blood/emitter.h"
#include "game/Effects/Light/light.h"
#include "game/Effects/Light/light_behaviours.h"
#include "game/Effects/light_effect.h"
#include "game/particles/light_record.h"
#include "game/player/player_record.h"
#include "game/levels/attachment.h"
#include "liquid_fakes.h"
#include "support/effect_harness.h"

namespace {

// Every case below starts from an emptied world with one player, no character and a frame of
// length 1. The cases then call the effects' own steps by hand (emit, move, age, task update)
// instead of running a game loop, so the number and order of those calls is the timeline being
// tested. Results are read back from the object lists, the log of calls and sounds, and `lqfakes`.
class Liquids : public ::testing::Test {
protected:
    void SetUp() override {
        fx_resetWorld();
        lqfakes_reset();
        playerCountMinusOne = 0;
        playerCount = 1;
        // With a frame length of 1, amounts per frame come out unscaled, as in the fountain case,
        // where a rate of 2.5 gives 2.5 units. One tick a frame lets the swoosh case count calls
        // as ticks. A case may change these values freely, since they are set again before the
        // next one.
        game_frameTime = 1.0f;
        game_frameTimeInverse = 1.0f;
        game_frameTicks = 1;
        // The slots are global and outlive a case, so a fake character left in one would otherwise
        // still be there for the next.
        memset(characters, 0, sizeof characters);
    }
};

// Goes through every object list, since the kind alone does not tell which list holds an object.
// The result is a snapshot: it does not own the objects, and it does not follow later spawns or
// kills.
std::vector<ObjectHeader*> objectsOf(s32 kind) {
    std::vector<ObjectHeader*> out;
    for (s32 list = 0; list < OBJECT_LIST_COUNT; list++)
        for (ObjectHeader* o = object_lists.heads[list][kind]; o != nullptr; o = o->next) out.push_back(o);
    return out;
}

// Particle systems of all classes share one object kind and differ in `psClass`. The cast is valid
// only because `objectsOf` has already filtered by PSYS_KIND.
std::vector<ParticleSystem*> systemsOfClass(u32 psClass) {
    std::vector<ParticleSystem*> out;
    for (ObjectHeader* o : objectsOf(PSYS_KIND))
        if (((ParticleSystem*)o)->t.psClass == psClass) out.push_back((ParticleSystem*)o);
    return out;
}

// The same two-step filter for timed tasks: the object kind makes the cast valid, then `taskKind`
// picks the sort of task.
std::vector<TimedTask*> tasksOfKind(s32 taskKind) {
    std::vector<TimedTask*> out;
    for (ObjectHeader* o : objectsOf(TASK_OBJECT_KIND))
        if (((TimedTask*)o)->taskKind == taskKind) out.push_back((TimedTask*)o);
    return out;
}

// ---- Drip areas ----

TEST_F(Liquids, DripAreaBottomIsTheLowerFaceOfItsBox) {
    // The corner lies at y 50 and the height may have either sign. With -30 the box hangs down
    // from the corner and its bottom is 50 - 30 = 20; with 30 or 0 the corner itself is the lowest
    // point, so the bottom stays 50.
    struct Case {
        float height, bottom;
    } cases[] = {{-30.0f, 20.0f}, {30.0f, 50.0f}, {0.0f, 50.0f}};
    for (const Case& c : cases) {
        LevelAreaBlock b;
        memset(&b, 0, sizeof b);
        b.corner[0] = 100.0f, b.corner[1] = 50.0f, b.corner[2] = 200.0f;
        b.size[1] = c.height;
        DripArea* a = fx_createLevelArea(&b, 1);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->head.kind, DRIPAREA_KIND);
        EXPECT_EQ(a->bottom, c.bottom) << "height " << c.height;
        EXPECT_EQ(a->splash, 1);
    }
}

// The box runs from y 50 down to 20, and that 20 is what the ribbon case expects to find as its
// splash height. Fields not named here stay zero from the memset.
DripArea* emittingArea() {
    LevelAreaBlock b;
    memset(&b, 0, sizeof b);
    b.corner[0] = 100.0f, b.corner[1] = 50.0f, b.corner[2] = 200.0f;
    b.size[1] = -30.0f;
    b.rate = 2.0f;
    b.capacityBase = 4;
    b.lifeBase = 100;
    b.alphaBase = 200;
    b.halfWidth = 5.0f;
    return fx_createLevelArea(&b, 1);
}

TEST_F(Liquids, DripAreaEmitsOnlyNearAPlayerAndItsRibbonSplashesOnce) {
    DripArea* a = emittingArea();
    player_get(0)->eye[0] = 5000.0f;  // far away: nothing, and the test is made again next frame
    driparea_update(&a->head, nullptr);
    driparea_update(&a->head, nullptr);
    EXPECT_TRUE(systemsOfClass(RIBBON_CLASS).empty());
    // The timer has run below zero and is not set anew while the player is far off, so the first
    // update with the player near emits at once.
    EXPECT_LT(a->timer, 0);

    player_get(0)->eye[0] = 0.0f;
    driparea_update(&a->head, nullptr);
    std::vector<ParticleSystem*> ribbons = systemsOfClass(RIBBON_CLASS);
    ASSERT_EQ(ribbons.size(), 1u);
    ParticleSystem* s = ribbons[0];
    EXPECT_EQ(ribbon_params(s)->fadeStep, 10);
    // The area's bottom travels with the ribbon as one float stored directly behind the ribbon's
    // own parameters. It is the height under which the ribbon splashes.
    EXPECT_EQ(*(float*)(s->extra + RIBBON_PARAMS_SIZE), 20.0f);

    ribbon_move(s, 0);
    ribbon_element(s, s->tail)->y = 0.0f;  // the oldest point falls below the box
    fx_random_floats({0.5f});
    ribbon_move(s, 0);
    EXPECT_EQ(lq_count("coloured quad"), 1);
    // The splash switches the ribbon to motion step 4 and drops its splash height to -10000. The
    // point at y 0 is then no longer below that height, which is why the two further moves add no
    // second quad.
    EXPECT_EQ(ribbon_params(s)->motionStep, 4);
    EXPECT_EQ(*(float*)(s->extra + RIBBON_PARAMS_SIZE), -10000.0f);
    fx_random_floats({0.5f, 0.5f});
    ribbon_move(s, 0);
    ribbon_move(s, 0);
    EXPECT_EQ(lq_count("coloured quad"), 1);
}

// ---- Character drips ----

TEST_F(Liquids, DripSourcesOnePerCharacterAndOnlyForTheDrippingKinds) {
    Character* ch = fx_fakeCharacter(1, 4, 1);
    ch->kind = 2;
    DripSource* d = drip_start(ch, 255, 1);
    ASSERT_NE(d, nullptr);
    // A second start for the same character hands back the source it already has, so the count of
    // sources stays at one.
    EXPECT_EQ(drip_start(ch, 255, 0), d);
    EXPECT_EQ(objectsOf(DRIPSOURCE_KIND).size(), 1u);
    Character* other = fx_fakeCharacter(2, 5, 1);
    // Kind 9 does not drip and gets no source, while kinds 2 and 7 do. The same character is
    // reused with kind 7 further down, which works because the refused start left nothing behind.
    other->kind = 9;
    EXPECT_EQ(drip_start(other, 255, 1), nullptr);
    EXPECT_EQ(drip_start(nullptr, 255, 1), nullptr);
    other->kind = 7;
    DripSource* slow = drip_start(other, 255, 1);
    ASSERT_NE(slow, nullptr);
    EXPECT_EQ(slow->directionRange, 55);
    drip_stopAll();
    EXPECT_TRUE(objectsOf(DRIPSOURCE_KIND).empty());
}

TEST_F(Liquids, AFrozenFrameLetsAFullDripFallWithFiniteSpeeds) {
    Character* ch = fx_fakeCharacter(1, 4, 1);
    ch->kind = 7;
    ch->headSideA[0] = 10, ch->headSideA[1] = 100, ch->headSideA[2] = 20;
    ch->headDir[2] = 127;
    DripSource* d = drip_start(ch, 255, 1);
    ASSERT_NE(d, nullptr);
    // Only the first timer is due. The second is put far off, so that the update makes exactly one
    // ribbon.
    d->timer[0] = 0;
    d->timer[1] = 1000;
    drip_update(&d->head, nullptr);
    std::vector<ParticleSystem*> ribbons = systemsOfClass(RIBBON_CLASS);
    ASSERT_EQ(ribbons.size(), 1u);
    ParticleSystem* s = ribbons[0];
    ASSERT_EQ(ribbon_params(s)->motionStep, DRIP_MOTION_STEP);
    // It hangs from the character while it grows.
    ribbon_move(s, 0);
    EXPECT_EQ(ribbon_element(s, s->tail)->x, 10.0f);
    // Frozen frame: no time passes while the character's point has moved.
    game_frameTime = 0.0f;
    game_frameTimeInverse = 0.0f;
    // The point jumps 50 units, from x 10 to 60, in a frame of no length. A speed found by
    // dividing that distance by the time would be infinite, hence the checks for finite speeds.
    ch->headSideA[0] = 60;
    // The bound of 20 keeps a drip that never lets go from looping forever; the expectation on the
    // motion step then fails instead.
    for (s32 i = 0; i < 20 && ribbon_params(s)->motionStep == DRIP_MOTION_STEP; i++) ribbon_move(s, 0);
    EXPECT_EQ(ribbon_params(s)->motionStep, 3);
    EXPECT_TRUE(std::isfinite(ribbon_params(s)->xSpeed));
    EXPECT_TRUE(std::isfinite(ribbon_params(s)->zSpeed));
    // The drip lets go when its ring of points is full, which is one point short of the capacity.
    EXPECT_EQ(s->count, s->t.capacity - 1);
}

// ---- The spray jet ----

struct JetRig {
    // The character points at this brain, so the rig has to live as long as anything that reads
    // the character's brain.
    CharacterBrain brain;
    Character* ch;
};

// State 3 is the one in which the jet goes on spraying; the freed-character case later leaves it
// by setting the state to 0. The brain is filled in before `jet_start` is called.
ParticleSystem* startJet(JetRig& rig) {
    memset(&rig.brain, 0, sizeof rig.brain);
    rig.brain.state = 3;
    rig.ch = fx_fakeCharacter(0, 5, 1);
    rig.ch->brain = &rig.brain;
    rig.ch->health = 10;
    return jet_start(rig.ch);
}

// The landing splash's hook: both sizes drop by 26 a frame and the splash
// ends on the frame either reaches 9 or less (one or two frames for 35..55).
TEST_F(Liquids, ADripSplashShrinksBy26AndEndsAtNineOrLess) {
    struct Case {
        s16 width, height;
        int frames;
    } cases[] = {{35, 35, 1}, {36, 36, 2}, {55, 55, 2}, {55, 35, 1}, {35, 55, 1}};
    // 35 - 26 = 9 ends in the first frame, while 36 - 26 = 10 needs a second. 55 goes to 29 and
    // then 3. In the mixed rows the smaller side decides: 55x35 ends after one frame with its
    // width still at 29.
    for (const Case& c : cases) {
        ObjSpriteRotating sprite;
        memset(&sprite, 0, sizeof sprite);
        s16 size[2] = {c.width, c.height};
        // The hook keeps its width and height as two 16-bit values in these bytes, in that order.
        // They are copied in and out with memcpy, as the field is not declared with that type.
        memcpy(sprite.pad144, size, sizeof size);
        int frames = 0;
        // A position of 0xFFFF marks the sprite as ended. The limit of 5 frames stops the loop if
        // the hook never sets it.
        while (sprite.position != 0xFFFF && frames < 5) {
            drip_splashSpriteHook(&sprite.header);
            frames++;
        }
        EXPECT_EQ(frames, c.frames) << c.width << "x" << c.height;
        memcpy(size, sprite.pad144, sizeof size);
        EXPECT_EQ(size[0], c.width - 26 * c.frames);
        EXPECT_EQ(size[1], c.height - 26 * c.frames);
    }
}

TEST_F(Liquids, JetSpeedStaysInItsRangeAndTheJetIsCutAt1195) {
    JetRig rig;
    ParticleSystem* s = startJet(rig);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(lq_countIn(fx_soundsPlaying(), "sound 438 "), 1);
    JetData* d = jet_data(s);
    // So long a frame carries the speed past either limit in a single step, so each emit shows the
    // clamp: the maximum with brain flag 0x2000 set, the minimum with it clear.
    game_frameTime = 100.0f;
    rig.brain.brainFlags |= 0x2000;
    jet_emit(s, 0);
    EXPECT_FLOAT_EQ(d->speed, JET_SPEED_MAX);
    rig.brain.brainFlags = 0;
    jet_emit(s, 0);
    EXPECT_FLOAT_EQ(d->speed, JET_SPEED_MIN);
    jet_setSpeed(rig.ch, 0.03f);
    EXPECT_FLOAT_EQ(d->speed, 0.03f);

    // Drops along x from the head at the origin: 500 + 500 + 1000 passes 1195.
    s->count = s->tail = s->headSlot = 0;
    s->t.origin = {0.0f, 0.0f, 0.0f};
    // The drops are pushed oldest first, so x 2000 becomes the tail and x 500 lies nearest the
    // head.
    for (float x : {2000.0f, 1000.0f, 500.0f}) {
        JetDrop* p = jet_drop(s, s->headSlot);
        memset(p, 0, sizeof *p);
        p->x = x;
        psys_ringPush(s);
    }
    jet_impact(s, 0);
    ASSERT_EQ(s->count, 3);
    // The tail drop is pulled back along its segment and not removed. The first two segments use
    // up 1000 of the 1195, so the last one keeps 195 and ends at x 1195.
    EXPECT_FLOAT_EQ(jet_drop(s, s->tail)->x, JET_MAX_LENGTH);
    EXPECT_FLOAT_EQ(jet_drop(s, s->tail)->segment, 195.0f);
}

TEST_F(Liquids, AJetHitsACharacterFromTheHeadingItRunsAlong) {
    // A step along heading h is (cos h, -sin h): the hit's heading must point
    // the way the jet runs, not mirrored in z.
    const struct {
        float dx, dz;
        s32 heading;
    } cases[] = {{1, 0, 0x0001}, {0, -1, 0x4001}, {-1, 0, 0x8001}, {0, 1, 0xC001}, {3, -3, 0x2001}, {-2, 2, 0xA001}};
    for (const auto& c : cases) {
        // Headings count 65536 to a full turn. For (3, -3) both the cosine and the negated sine
        // are positive, which is an eighth of a turn, 0x2000; the low bit is set in each result,
        // giving 0x2001.
        const s32 h = jet_hitHeading(c.dx, c.dz);
        EXPECT_NEAR(h, c.heading, 2) << c.dx << " " << c.dz;
        const float a = (float)h * 6.2831855f / 65536.0f, length = std::sqrt(c.dx * c.dx + c.dz * c.dz);
        EXPECT_NEAR(std::cos(a), c.dx / length, 1e-3f);
        EXPECT_NEAR(-std::sin(a), c.dz / length, 1e-3f);
        EXPECT_EQ(h & 1, 1);
    }
}

TEST_F(Liquids, AJetWhoseCharacterIsFreedEndsWithoutReadingIt) {
    JetRig rig;
    ParticleSystem* s = startJet(rig);
    ASSERT_NE(s, nullptr);
    JetData* d = jet_data(s);
    const u8 usesBefore = character_brainMore(&rig.brain)->sprayUses;
    // The freed slot's behaviour record is gone: any read of it would fault.
    rig.ch->classId = 0;
    // The address is invalid but not null, so a mere null test on the brain would not be enough to
    // pass; the jet has to go by the class id of 0.
    rig.ch->brain = (CharacterBrain*)(uintptr_t)8;
    EXPECT_EQ(jet_emit(s, 0), 0);
    // A count of 60 is due to be booked as a use in the character's record. With the character
    // freed the counter is still cleared, but `sprayUses` must stay as it was.
    d->useCounter = 60;
    EXPECT_EQ(jet_move(s, 0), 1);
    EXPECT_EQ(d->useCounter, 0);
    // The valid pointer has to be back before `character_brainMore` reads through it.
    rig.ch->brain = &rig.brain;
    EXPECT_EQ(character_brainMore(&rig.brain)->sprayUses, usesBefore);
    // A live character that left the spraying state stops and fades.
    rig.ch->classId = 1;
    rig.brain.state = 0;
    EXPECT_EQ(jet_emit(s, 0), 1);
    EXPECT_EQ(s->behaviour, 0);
    EXPECT_EQ(s->t.timer, 40);
    EXPECT_EQ(s->t.flags & (JET_SPRAYING | JET_FADING | JET_TIMED), JET_FADING | JET_TIMED);
    object_kill(&s->head);
    EXPECT_EQ(lq_countIn(fx_soundsStarted(), "sound 438 "), 1);
    EXPECT_EQ(lq_countIn(fx_soundsPlaying(), "sound 438 "), 0);  // stopped with the jet
}

// ---- The joint swoosh ----

TEST_F(Liquids, SwooshPointsLive65TicksAndAHiddenJointRestartsTheSwoosh) {
    Character* ch = fx_fakeCharacter(0, 3, 2);
    psys_spawnSet6Group(ch, 7);
    std::vector<ParticleSystem*> swooshes = systemsOfClass(SWOOSH_CLASS);
    ASSERT_EQ(swooshes.size(), 1u);
    ParticleSystem* s = swooshes[0];
    EXPECT_TRUE(s->t.flags & SWOOSH_JOINT_READ);
    std::vector<ObjectHeader*> emitters = fx_objects(EMITTER_KIND);
    ASSERT_EQ(emitters.size(), 1u);
    EXPECT_EQ(((Emitter*)emitters[0])->p.spawnKind, 1);
    EXPECT_EQ(lq_countIn(fx_soundRequests(), "request 426 "), 1);  // on the character
    // A light on joint 1 with no offset: the joint's own origin.
    std::vector<ObjectHeader*> lights = fx_objects(LIGHT_KIND);
    ASSERT_EQ(lights.size(), 1u);
    const LightAttachBlock* attach = (const LightAttachBlock*)lightEffect_data((LightEffect*)lights[0]);
    EXPECT_EQ(attach->character, ch);
    EXPECT_EQ(attach->joint, 1);
    EXPECT_EQ(attach->offset[0], 0.0f);
    EXPECT_EQ(attach->offset[1], 0.0f);
    EXPECT_EQ(attach->offset[2], 0.0f);
    EXPECT_EQ(tasksOfKind(PUFFER_KIND).size(), 1u);

    swoosh_emit(s, 0);  // standing still: no points
    EXPECT_EQ(s->count, 0);
    // 100 x 0.018 is 1.8, of which only the whole point is laid down.
    fx_setJointTranslation(ch, 1, 100.0f, 0.0f, 0.0f);  // 100 units at 0.018 a unit: one point
    swoosh_emit(s, 0);
    ASSERT_EQ(s->count, 1);
    for (s32 tick = 1; tick <= 64; tick++) swoosh_age(s, 0);
    EXPECT_EQ(s->count, 1);  // 40 ticks of delay, then 170 - 7 x 24 is still 2
    // This is the 25th tick after the delay: 170 - 7 x 25 is -5, so the point is dropped.
    swoosh_age(s, 0);
    EXPECT_EQ(s->count, 0);

    ch->hiddenInViews = 0xF;
    swoosh_emit(s, 0);
    // Hiding ends this swoosh for good: it loses its behaviour and is marked as ended, and a
    // waiting task takes over to start a new one later.
    EXPECT_EQ(s->behaviour, 0);
    EXPECT_TRUE(swoosh_data(s)->flags & SWOOSH_ENDED);
    std::vector<TimedTask*> waiting = tasksOfKind(SWOOSH_WAIT_KIND);
    ASSERT_EQ(waiting.size(), 1u);
    swoosh_waitUpdate(waiting[0]);  // still hidden: it waits
    EXPECT_EQ(waiting[0]->timer, 300);
    ch->hiddenInViews = 0;
    swoosh_waitUpdate(waiting[0]);
    EXPECT_EQ(waiting[0]->timer, -1);
    // The wait ends by spawning a fresh swoosh. The ended one is still in the object lists, hence
    // two.
    EXPECT_EQ(systemsOfClass(SWOOSH_CLASS).size(), 2u);
}

// ---- The stream fountain task and the spark points ----

TEST_F(Liquids, FountainRowZeroNeverSpraysAndRowTwoHasNoTask) {
    Prop prop;
    memset(&prop, 0, sizeof prop);
    EXPECT_EQ(fountain_startForProp(&prop, 2), nullptr);
    FountainTask* quiet = fountain_startForProp(&prop, 0);
    FountainTask* spraying = fountain_startForProp(&prop, 1);
    ASSERT_NE(quiet, nullptr);
    ASSERT_NE(spraying, nullptr);
    // 40 updates are more than the 31 that row 1 needs for its first burst, so silence here shows
    // that row 0 does not build up at that rate.
    for (s32 i = 0; i < 40; i++) {
        fx_random_floats({0.99f});
        fountain_taskUpdate(&quiet->task);
    }
    EXPECT_TRUE(lqfakes.streamBursts.empty());
    // After 30 updates the sum is 30 x 0.0327 = 0.981, still short of 1; the 31st brings it to
    // 1.0137 and sets off the single burst.
    for (s32 i = 0; i < 31; i++) {
        fx_random_floats({0.99f});
        fountain_taskUpdate(&spraying->task);
    }
    ASSERT_EQ(lqfakes.streamBursts.size(), 1u);  // 31 x 0.0327 passes 1
    const BurstSet8Params& b = lqfakes.streamBursts[0];
    EXPECT_EQ(b.countMin, 5);
    EXPECT_EQ(b.pitchMin, -63);
    EXPECT_EQ(b.blockHalf, 0x020C);
}

TEST_F(Liquids, ASparkPointWithAZeroCoordinateIsSkippedButTheCountdownIsReset) {
    TimedTask* t = task_create(300, -1, SPARKPOINT_UPDATE, -1, 0, 0, sizeof(SparkPointData), 9, 0);
    ASSERT_NE(t, nullptr);
    SparkPointData* d = (SparkPointData*)t->data;
    d->baseDelay = 20, d->delayRange = 50, d->countdown = 0;
    memset(level_sparkPoints, 0, sizeof level_sparkPoints);
    // r = 4 picks entry (4 mod 3) x 10 + 4 mod 10 = 14.
    level_sparkPoints[14][0] = 5.0f, level_sparkPoints[14][2] = 7.0f;
    // The second draw sets the next delay: 20 + 10 = 30. The delay is drawn even though the entry,
    // whose y is still 0, is skipped.
    fx_random_ints({4, 10});
    sparkpoint_taskUpdate(t);
    EXPECT_EQ(lq_count("streaks"), 0);
    EXPECT_TRUE(fx_objects(LIGHT_KIND).empty());
    EXPECT_EQ(d->countdown, 30);

    level_sparkPoints[14][1] = 6.0f;
    d->countdown = 0;
    // Clears what is left of the earlier script, so that the 4 below is again the first draw and
    // picks entry 14.
    fx_random_reset();
    fx_random_ints({4, 0, 0, 0, 0, 0, 0, 0});
    sparkpoint_taskUpdate(t);
    EXPECT_EQ(lq_count("streaks at 5 6 7 owner 9"), 1);
    EXPECT_EQ(lq_particles(), 1);
    std::vector<ObjectHeader*> lights = fx_objects(LIGHT_KIND);
    ASSERT_EQ(lights.size(), 1u);
    const LightEffect* light = (const LightEffect*)lights[0];
    ASSERT_NE(light->light, nullptr);
    EXPECT_EQ(light->light->x, 5);
    EXPECT_EQ(light->light->y, 6);
    EXPECT_EQ(light->light->z, 7);
    EXPECT_EQ(light->light->intensity, 100);
    EXPECT_EQ(light->params.timer, 5);
    EXPECT_EQ(light->head.ownerTag, 9);
    EXPECT_EQ(d->countdown, 20);
}

// ---- The attachment jet ----

TEST_F(Liquids, AttachmentJetFlaresAbove6WithOneSprayAndTapersToNothingOnTheGround) {
    // The character's jet attachment (set 121), without matrices of its own.
    static Attachment attachment;
    memset(&attachment, 0, sizeof attachment);
    attachment.ownerId = 9;
    attachment.id = 121;  // the jet's attachment set
    // The attachment is static because this global list head still points at it when the case
    // returns.
    attach_listHead = &attachment;
    CharacterBrain brain;
    memset(&brain, 0, sizeof brain);
    Character* ch = fx_fakeCharacter(5, 9, 1);
    ch->joints = nullptr;  // the fallback points above the character
    ch->brain = &brain;
    character_brainMore(&brain)->scripted = 1;
    ParticleSystem* s = psys_spawnSet13Group(ch, 255, 1);
    ASSERT_NE(s, nullptr);
    const std::vector<std::string> requests = fx_soundRequests();
    EXPECT_EQ(lq_countIn(requests, "request 1459 "), 1);
    EXPECT_EQ(lq_countIn(requests, "request 1460 "), 1);
    EXPECT_EQ(lq_countIn(requests, "request 1468 "), 1);
    AttachJetData* d = attachjet_data(s);
    EXPECT_EQ(d->attachment, &attachment);
    // Its two end glows, at the fallback points above the character until
    // the points are read.
    ASSERT_NE(d->nearEnd, nullptr);
    ASSERT_NE(d->farEnd, nullptr);
    EXPECT_FLOAT_EQ(d->farEnd->t.position.y - d->nearEnd->t.position.y, 500.0f);

    ch->moveSpeedFactor = 6.0f;
    attachjet_behave(s, 0);
    EXPECT_EQ(d->state, ATTACHJET_NORMAL);
    EXPECT_EQ(lq_particles(), 0);
    // The threshold is strict: a factor of exactly 6 keeps the normal state, and anything just
    // above it starts the flare.
    ch->moveSpeedFactor = 6.01f;
    attachjet_behave(s, 0);
    EXPECT_EQ(d->state, ATTACHJET_FLARE);
    EXPECT_EQ(lq_particles(), 10);
    attachjet_behave(s, 0);
    EXPECT_EQ(lq_particles(), 10);  // one spray on entering the flare
    EXPECT_FLOAT_EQ(d->targetWidth, 50.0f);
    // The flare's far end swells toward 2.1 by 0.65 of the gap a frame and
    // its image flickers among the four glows.
    FxSprite* far = d->farEnd;
    const AttachJetEnd* farData = (const AttachJetEnd*)glare_data(far)->params;
    EXPECT_EQ(farData->jet, d);
    EXPECT_FLOAT_EQ(farData->targetScale, 2.1f);
    EXPECT_EQ(far->secondHandler, 39);
    game_frameTicks = 1;
    for (int i = 0; i < 12; i++) {
        EXPECT_EQ(attachjet_endFlicker(far), 1);
        EXPECT_TRUE(far->t.spriteId == 121 || far->t.spriteId == 52 || far->t.spriteId == 21 ||
                    far->t.spriteId == 56) << (int)far->t.spriteId;
        EXPECT_GE(farData->timer, 0);
        EXPECT_LE(farData->timer, 10);
    }
    // Each pass leaves 0.35 of the gap, so after 12 passes about 0.0000034 of it remains, well
    // inside the tolerance.
    EXPECT_NEAR(glare_data(far)->scale, 2.1f, 1e-3f);
    // Without its model the jet's ends are not shown.
    EXPECT_EQ(d->nearEnd->t.flags & 0x2, 0u);

    // On the ground the jet has no length: every width is 0, not NaN.
    ch->posY += 30.0f;
    attachjet_behave(s, 0);
    // Set after `attachjet_behave` and directly before the taper, so that the taper works with a
    // height of exactly 0.
    ch->heightAboveGround = 0.0f;
    attachjet_taper(s, 0);
    // `headSlot` is the next slot to be written, so the newest point is the one before it. The
    // walk goes back from there over `count` points. A NaN width would fail the comparison too,
    // since NaN equals nothing.
    s32 slot = psys_ringPrevious(s, s->headSlot);
    for (s32 i = 0; i < s->count; i++) {
        EXPECT_EQ(attachjet_point(s, slot)->width, 0.0f);
        slot = psys_ringPrevious(s, slot);
    }
    // An end glow that dies on its own is forgotten by the jet, which goes
    // on without it; the jet's end takes the other glow with it.
    FxSprite* nearEnd = d->nearEnd;
    object_kill(&far->head);
    EXPECT_LE(far->head.kind, OBJECT_KIND_KILLED);
    EXPECT_EQ(d->farEnd, nullptr);
    EXPECT_EQ(d->nearEnd, nearEnd);
    attachjet_behave(s, 0);
    // The glow is checked through the local pointer taken earlier, because the jet clears its own
    // `nearEnd` when it ends.
    object_kill(&s->head);
    EXPECT_LE(nearEnd->head.kind, OBJECT_KIND_KILLED);
    EXPECT_EQ(d->nearEnd, nullptr);
}

// The height term follows the rows: 40 gives 1000, so state 1 aims at 7000 + 1000 = 8000, and 100
// gives 2500, so state 2 aims at 9500. A height of 300 would give 7500, but the cap makes it 7000
// + 5000 = 12000, and its pitch of 1500 is held at 1000.
TEST_F(Liquids, AttachmentJetSoundAims) {
    // h = trunc(height x 25), capped at 5000.
    struct Case {
        s32 key, state;
        float height;
        s32 players, volume, pitch;
        bool setNow;
    } cases[] = {
        {1459, 0, 10.0f, 1, 0, 400, false},      // h 250: fades out
        {1459, 0, 40.0f, 1, 1000, 400, true},    // h 1000 at once
        {1459, 1, 40.0f, 1, 8000, 400, false},   // 7000 + h
        {1459, 2, 100.0f, 1, 9500, 500, false},  // pitch = height x 5
        {1459, 2, 300.0f, 1, 12000, 1000, false},
        {1460, 0, 0.0f, 1, 16000, 400, true},
        {1460, 1, 0.0f, 1, 12000, 0, false},
        {1460, 2, 0.0f, 4, 0, 400, false},
        {1460, 2, 0.0f, 6, 12000, 0, false},
        {1468, 0, 0.0f, 1, 24000, 0, true},
        {1468, 2, 0.0f, 1, 400, 0, false},
        {999, 0, 0.0f, 1, 0, 0, false},
    };
    for (const Case& c : cases) {
        // These are left unset on purpose of the check: the function has to write all three for
        // each key, including the unknown 999, which gets zeros and false.
        s32 volume, pitch;
        bool setNow;
        attachjet_soundAims(c.key, c.state, c.height, c.players, &volume, &pitch, &setNow);
        EXPECT_EQ(volume, c.volume) << c.key << " state " << c.state << " height " << c.height;
        EXPECT_EQ(pitch, c.pitch) << c.key << " state " << c.state << " height " << c.height;
        EXPECT_EQ(setNow, c.setNow) << c.key << " state " << c.state;
    }
}

}  // namespace

namespace {

TEST_F(Liquids, AFountainEmitsUntilStoppedAndItsSoundGoesWithIt) {
    FountainParams p;
    memset(&p, 0, sizeof p);
    p.direction = {0.0f, 1.0f, 0.0f};
    p.baseSpeed = 10.0f;
    p.emissionRate = 2.5f;
    p.blobLife = 100;
    p.startSize = 4.0f;
    const Vec3f at = {10.0f, 20.0f, 30.0f};
    ParticleSystem* s = fountain_create(&p, &at, 8);
    ASSERT_NE(s, nullptr);
    // Comparing the whole list also shows that creating the fountain makes exactly one sound
    // request.
    EXPECT_EQ(fx_soundRequests(), std::vector<std::string>{"request 545 at 10,20,30 vol 25000 near 600 far 4000 playing"});
    fountain_emit(s, 0);
    EXPECT_EQ(s->count, 2);  // 2.5 units: two blobs, half a unit kept
    EXPECT_FLOAT_EQ(fountain_data(s)->accumulator, 0.5f);
    fountain_stopAll();
    EXPECT_EQ(s->behaviour, 0);
    EXPECT_TRUE(fountain_data(s)->params.flags & FOUNTAIN_STOPPED);
    EXPECT_EQ(s->t.flags & FOUNTAIN_EMITTING, 0);
    // Stopping only ends the emission. The two blobs already in the air keep the system alive, so
    // the move still returns 1, and the object has to be killed before the sound is checked.
    EXPECT_EQ(fountain_move(s, 0), 1);
    object_kill(&s->head);
    EXPECT_TRUE(fx_soundRequests().empty());  // its request stopped
    EXPECT_TRUE(fx_soundsPlaying().empty());
}

}  // namespace
