// The joint beam (its target gone, its side hidden, aimed at its target, the
// stop request of one side), the effect-sprite motions (the wobble's clamp,
// the alpha from a float, a fade that runs out) and the character-bound
// tasks: the aim ray's dot cases, the stretch band's pinch, the arcs of
// character effect 49 and the marker's block.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "fakes.h"
#include "game/Effects/Blood/emitter.h"
#include "game/Effects/joint_pair.h"
#include "game/Effects/light_effect.h"
#include "game/characters/character.h"
#include "game/core/dl_cache.h"
#include "game/core/object.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/levels/arc.h"
#include "game/levels/character_fx_tasks.h"
#include "game/levels/eye_effects.h"
#include "game/levels/glare.h"
#include "game/levels/joint_beam.h"
#include "game/particles/light_record.h"
#include "game/levels/sprite_motions.h"
#include "game/objects/burst_model.h"
#include "game/objects/weapons/shot.h"
#include "game/particles/particle.h"
#include "port_ram.h"
#include "support/game_run.h"

using namespace dbobjfake;

namespace {

// make() hands this one array to characters that have a model, so moving a joint here moves it for
// each of them at once. A test that needs two different poses must give one character its own
// array, as the stretch band test does with jb. SetUp returns the entries to identity, because
// tests write into them and leave them changed.
FloatMatrix joints[30];

// The tests call the handlers directly and read three kinds of evidence: the sprites, particles
// and tasks themselves, the object lists, and the records of the fakes (calls, arcLights,
// particleSystems, quads). Ray casts are steered by planting nextHit before the call. These are
// globals, so the set-up must run before each test or one test's objects and hits would show up in
// the next one's counts.
class Effects : public ::testing::Test {
protected:
    void SetUp() override {
        game_test_fresh_heap();
        object_resetLists(0);
        object_resetWalkStack();
        game_frameTicks = 1;
        // With one tick and a frame time of 1, one update call is one unit of motion or countdown.
        // The expected numbers below rely on it, for example a speed of 10 moving a streak from 0
        // to 10 in one call.
        game_frameTime = 1.0f;
        game_frameParity = 0;
        cutscene_running = 0;
        // A zeroed slot has classId 0, which the effects take as no character there. Tests that
        // look up a character by id depend on finding only those they made themselves.
        memset(characters, 0, sizeof(Character) * CHARACTER_SLOTS);
        for (FloatMatrix& m : joints) mtx_identity(&m);
        reset();
    }
    // Fills only the fields the effects look at; the rest stays as SetUp zeroed it. The slot and
    // the id are separate on purpose: the fakes' call strings name the slot, while an effect's
    // reference to its character is checked by id. Passing model = false, or clearing joints
    // later, stands for a frame in which the character has no model.
    static Character* make(s32 slot, u8 id, float x, float y, float z, bool model = true) {
        Character* ch = &characters[slot];
        ch->classId = 1;
        ch->kind = 1;
        ch->id = id;
        ch->posX = x, ch->posY = y, ch->posZ = z;
        ch->joints = model ? joints : nullptr;
        ch->alpha = 255;
        memset(ch->channelAlpha, 255, sizeof ch->channelAlpha);
        return ch;
    }
    // Room for one sprite and 128 bytes of effect data behind it, outside the object system. Each
    // beam() call clears and refills it, so a pointer from an earlier call then shows the new
    // beam.
    alignas(8) static u8 sprite[FXSPRITE_SIZE + 128];
    // Builds a beam ready for its update without starting its parts, so bolts, glow and sparks
    // stay null. The result is not in any object list and must not be killed; the tests that end a
    // beam create a real object instead.
    static FxSprite* beam(Character* owner, Character* target, u8 side) {
        memset(sprite, 0, sizeof sprite);
        FxSprite* s = (FxSprite*)sprite;
        JointBeamData* b = jointBeam_of(s);
        dbobj_bind(&b->owner, owner);
        dbobj_bind(&b->target, target);
        // Written after the bind, so that the reference asks for this id even when the target
        // passed in is null. That is how the first case of the test below gets a beam whose target
        // does not exist.
        b->target.id = JOINT_BEAM_TARGET_ID;
        jointBeam_side(b) = side;
        return s;
    }
};
alignas(8) u8 Effects::sprite[FXSPRITE_SIZE + 128];

TEST_F(Effects, TheJointBeamEndsWithoutItsTargetOrOnAHiddenSideAndHitsWhatItCrosses) {
    Character* owner = make(0, 5, 0, 0, 0);
    FxSprite* s = beam(owner, nullptr, 1);
    EXPECT_EQ(dbobj_updateJointBeam(s), 0) << "no character 18";
    // The x of 78 puts the target straight ahead of the owner's right eye point, which is also at
    // 78. The beam then runs exactly along -z, which makes the length 500 and the direction -1
    // with no rounding to allow for.
    Character* target = make(1, JOINT_BEAM_TARGET_ID, 78, 0, -500);
    s = beam(owner, target, 1);
    EXPECT_EQ(dbobj_updateJointBeam(s), 1);
    JointBeamData* b = jointBeam_of(s);
    EXPECT_TRUE(b->flags & JOINT_BEAM_AIMED);
    EXPECT_FLOAT_EQ(s->t.position.x, 78.0f);  // the right eye point
    EXPECT_FLOAT_EQ(b->length, 500.0f);
    EXPECT_FLOAT_EQ(b->direction.z, -1.0f);
    // Width and alpha vary from update to update, so only their bounds are checked.
    EXPECT_GE(s->t.halfWidth, 11.0f);
    EXPECT_LE(s->t.halfWidth, 21.0f);
    EXPECT_GE(s->t.alpha, 205);
    // Something crossing the beam is tinted and hit by the owner.
    Character* crossing = make(4, 9, 78, 0, -200);
    // The planted hit makes the beam's ray meet the character in slot 4. The strings expected
    // below count slots, not ids: 4 is the crossing character (id 9) and 0 the owner (id 5). The
    // tint has to come before the hit, and exactly two calls are allowed.
    nextHit.kind = RAYHIT_BODY;
    nextHit.character = crossing;
    calls.clear();
    dbobj_updateJointBeam(s);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], "tint 4 255,0,0 144");
    EXPECT_EQ(calls[1], "hit 4 kind " + std::to_string(JOINT_BEAM_HIT_KIND) + " by 0");
    // Hiding the side ends the beam.
    owner->hiddenParts = jointBeam_hiddenBit[1];
    EXPECT_EQ(dbobj_updateJointBeam(s), 0);
}

TEST_F(Effects, AStopRequestEndsOnlyTheBeamOfItsSide) {
    Character* owner = make(0, 5, 0, 0, 0);
    Character* target = make(1, JOINT_BEAM_TARGET_ID, 0, 0, -500);
    // This beam has to be a real object, because the stop request kills it through its header. A
    // killed object keeps its memory for the moment and only its kind changes, which is what the
    // checks read.
    FxSprite* s = (FxSprite*)object_create(FXSPRITE_KIND, 0, FXSPRITE_SIZE + sizeof(JointBeamData), 1, 255, 1);
    ASSERT_NE(s, nullptr);
    // The object system hands the block back as an earlier test left it: the
    // sprite's own fields (its class, frame blocks, light) start clear.
    memset((u8*)s + sizeof(ObjectHeader), 0, FXSPRITE_SIZE - sizeof(ObjectHeader));
    JointBeamData* b = jointBeam_of(s);
    memset(b, 0, sizeof *b);
    dbobj_bind(&b->owner, owner);
    dbobj_bind(&b->target, target);
    jointBeam_side(b) = 0;
    // The last field is the side. The beam is on side 0, so a request for side 1 with the right
    // owner and id must leave it running.
    DbobjStopData other = {owner, 5, 1};
    dbobj_onJointBeamMessage(s, &other, DBOBJ_MSG_STOP);
    EXPECT_EQ(s->head.kind, FXSPRITE_KIND);
    DbobjStopData mine = {owner, 5, 0};
    dbobj_onJointBeamMessage(s, &mine, DBOBJ_MSG_STOP);
    EXPECT_EQ(s->head.kind, OBJECT_KIND_KILLED);
}

TEST_F(Effects, TheJointBeamStartsItsPartsWhichClearTheirSlotsAndGoWithIt) {
    Character* owner = make(0, 5, 0, 0, 0);
    make(1, JOINT_BEAM_TARGET_ID, 78, 0, -500);
    // The two refusals come first, while no beam exists: no owner, and a side past 0 and 1.
    EXPECT_EQ(dbobj_startJointBeam(nullptr, 0), nullptr);
    EXPECT_EQ(dbobj_startJointBeam(owner, 2), nullptr);
    FxSprite* s = dbobj_startJointBeam(owner, 1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->updateHandler, JOINT_BEAM_UPDATE);
    // Handler numbers in a sprite count from 1 and the table from 0, hence the minus one. The
    // builder tables used further down are indexed directly.
    EXPECT_EQ(fxsprite_updateHandlers[JOINT_BEAM_UPDATE - 1], dbobj_updateJointBeam);
    EXPECT_EQ(s->t.variant, JOINT_BEAM_CLASS);
    EXPECT_TRUE(s->t.flags & FXSPRITE_FLAG_VARIANT);
    JointBeamData* b = jointBeam_of(s);
    EXPECT_EQ(b->target.ch, &characters[1]);
    EXPECT_EQ(jointBeam_side(b), 1);
    // Each bolt carries a pointer back to its beam. It is the link a part needs to find the beam
    // it belongs to, and it is checked here because the slot clearing below depends on the two
    // knowing each other.
    for (Bolt* bolt : b->bolts) {
        ASSERT_NE(bolt, nullptr);
        EXPECT_EQ(bolt->p.count, JOINT_BEAM_BOLT_POINTS);
        EXPECT_EQ(bolt->p.hookA, BOLT_HOOK_BEAM);
        EXPECT_EQ(((JointBeamBoltData*)bolt->data)->beam, s);
    }
    TimedTask* sparks = (TimedTask*)b->sparkTask;
    ASSERT_NE(sparks, nullptr);
    EXPECT_EQ(sparks->taskKind, JOINT_BEAM_SPARK_TASK_KIND);
    EXPECT_EQ(sparks->updateIndex, JOINT_BEAM_SPARK_UPDATE);
    FxSprite* glow = (FxSprite*)b->glow;
    ASSERT_NE(glow, nullptr);
    EXPECT_EQ(glare_data(glow)->row, JOINT_BEAM_GLOW_ROW);
    EXPECT_EQ(glow->updateHandler, JOINT_BEAM_GLOW_UPDATE);
    EXPECT_EQ(arcLights, 1) << "the beam's light (faked: none comes back)";

    // Aimed: the glow runs 500 along the beam from its start and is drawable.
    ASSERT_EQ(dbobj_updateJointBeam(s), 1);
    // The glow takes its place and length from the beam, so the beam's own update has to run first
    // in the frame. The sprite's rotation field holds the far end here, not an angle: the beam
    // starts at z = 0 and is 500 long towards -z, which gives -500.
    ASSERT_EQ(dbobj_updateBeamGlow(glow), 1);
    EXPECT_EQ(glow->t.position.x, 78.0f);
    EXPECT_FLOAT_EQ(glow->t.rotation.z, -500.0f);
    EXPECT_EQ(glow->t.flags & 6u, 6u);
    // Sparks at the end while aimed; a debt is written off while not.
    BeamSparkTask* d = (BeamSparkTask*)sparks->data;
    // The spark rate is fractional and the accumulator carries the remainder between frames.
    // Starting at 0.9, one update brings it to between 1.264 and 1.564; one spark is paid out and
    // 0.264 to 0.564 stays.
    d->accumulator = 0.9f;
    dbobj_updateBeamSparks(sparks);
    EXPECT_EQ(particleSystems, 1) << "0.9 + 0.364..0.664 owes one";
    EXPECT_LT(d->accumulator, 1.0f);
    b->flags &= (u8)~JOINT_BEAM_AIMED;
    // Three and a half sparks owed while the beam is not aimed: the count stays at 1 and the whole
    // part is dropped. If the debt were kept, the beam would throw it all out in one burst when it
    // next found its aim.
    d->accumulator = 3.5f;
    dbobj_updateBeamSparks(sparks);
    EXPECT_EQ(particleSystems, 1);
    EXPECT_LT(d->accumulator, 1.0f);
    dbobj_updateBeamGlow(glow);
    EXPECT_EQ(glow->t.flags & 6u, 0u);

    // A part ended from outside clears its own slot; the beam's end takes the rest.
    Bolt* first = b->bolts[0];
    // Both bolts are remembered before anything is killed, since their slots in the beam are null
    // afterwards and the checks still need the objects.
    Bolt* second = b->bolts[1];
    object_kill(&first->head);
    EXPECT_EQ(b->bolts[0], nullptr);
    object_kill(&glow->head);
    EXPECT_EQ(b->glow, nullptr);
    // By now one bolt and the glow are gone and their slots are null, so the beam's end only meets
    // parts that still exist. A slot left pointing at an ended part would make it end that part
    // again, when the block may already belong to something else.
    object_kill(&s->head);
    EXPECT_EQ(second->head.kind, OBJECT_KIND_KILLED);
    EXPECT_EQ(sparks->kind, OBJECT_KIND_KILLED);
    EXPECT_EQ(b->bolts[1], nullptr);
    EXPECT_EQ(b->sparkTask, nullptr);
}

TEST_F(Effects, AZapStartsTheBeamWithAFlashAndSparksUnlessItsSideIsHidden) {
    Character* owner = make(0, 5, 0, 0, 0);
    make(1, JOINT_BEAM_TARGET_ID, 0, 0, -500);
    // Counts beams by their variant, because other effects, the beam's glow among them, are
    // sprites of the same object kind. Both object lists are walked, so the count does not depend
    // on the list a beam was put in.
    auto sprites = [] {
        s32 n = 0;
        for (s32 list = 0; list < 2; list++)
            for (ObjectHeader* o = object_lists.heads[list][FXSPRITE_KIND]; o != nullptr; o = o->next)
                n += ((FxSprite*)o)->t.variant == JOINT_BEAM_CLASS;
        return n;
    };
    // The bit for side 0 stays set for the rest of the test. The second zap, from side 1, still
    // works, so a hidden side stops only its own zap. On the hidden side the flash and the
    // particles must be missing too, not just the beam.
    owner->hiddenParts = jointBeam_hiddenBit[0];
    dbobj_zapFromEye(owner, 0);
    EXPECT_EQ(sprites(), 0);
    EXPECT_EQ(arcLights, 0);
    EXPECT_EQ(particleSystems, 0);
    dbobj_zapFromEye(owner, 1);
    EXPECT_EQ(sprites(), 1);
    EXPECT_EQ(arcLights, 2) << "the beam's light and the flash";
    EXPECT_GE(particleSystems, 9);
    EXPECT_LE(particleSystems, 15);
}

TEST_F(Effects, TheOrbitGlowPulsesOnItsCharacterAndTheTrailDropsGlowsAlongItsWay) {
    Character* ch = make(2, 7, 10, 20, 30);
    Particle* p = dbobj_startOrbitParticle(ch);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->t.behaviourHook, ORBIT_PARTICLE_HOOK);
    EXPECT_EQ(p->t.handlerClass, ORBIT_PARTICLE_CLASS);
    EXPECT_EQ(p->t.sizeX, 250.0f);
    OrbitParticleData* d = (OrbitParticleData*)p->data;
    for (float phase : d->phase) {
        EXPECT_GE(phase, 0.0f);
        EXPECT_LT(phase, 6.2832f);
    }
    // The start phases are drawn at random, so they are set to 0 to make the next update exact.
    // The first gives 243 x sin(0.263) + 780 = about 843.2 for the width, and the third gives 50 x
    // sin(0.25) + 200 = 212.4, cut to an alpha of 212.
    d->phase[0] = d->phase[1] = d->phase[2] = 0.0f;
    ch->posX = 50.0f;
    ASSERT_EQ(particle_hookTables.hooks[ORBIT_PARTICLE_HOOK](p, nullptr, 0), 1);
    EXPECT_EQ(p->t.position.x, 50.0f);
    // One frame-time unit: the phases 0.263, 0.303 and 0.25.
    EXPECT_NEAR(p->t.sizeX, 243.0f * std::sin(0.263f) + 780.0f, 1e-3);
    EXPECT_NEAR(p->t.sizeY, 243.0f * std::sin(0.303f) + 780.0f, 1e-3);
    EXPECT_EQ(p->t.alpha, (u8)(s32)(50.0f * std::sin(0.25f) + 200.0f));
    DbobjStopData stop = {ch, 7, 1};
    particle_onMessage(&p->head, &stop, DBOBJ_MSG_STOP);
    EXPECT_EQ(p->head.kind, OBJECT_KIND_KILLED) << "a stop request of any side";
    p = dbobj_startOrbitParticle(ch);
    // The slot is still in use but its id has changed, as when another character takes it over. A
    // pointer check alone would let the glow carry on with the newcomer; the id check makes the
    // hook return 0. The id is put back afterwards because the trail below needs it.
    ch->id = 8;
    EXPECT_EQ(dbobj_orbitParticleHook(p, nullptr, 0), 0);
    ch->id = 7;

    TimedTask* t = dbobj_startTrailTask(ch);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->taskKind, TRAIL_TASK_KIND);
    EXPECT_EQ(t->updateIndex, TRAIL_TASK_UPDATE);
    TrailTaskData* trail = (TrailTaskData*)t->data;
    EXPECT_EQ(trail->last.x, 50.0f);
    // Set just under 1 so that the smallest possible step still owes a glow. The character then
    // moves from 50 to 80, so a glow may start anywhere in between, and it takes a third of the
    // frame's movement as its velocity: 30 x 0.333 = 9.99.
    trail->accumulator = 0.95f;
    ch->posX = 80.0f;
    // Particles from the orbit part may already be in this list. New objects go in at the head, so
    // a head that differs from this one is a glow dropped by the update.
    ObjectHeader* before = object_lists.heads[1][PARTICLE_KIND_TYPE1];
    dbobj_updateTrailTask(t);
    EXPECT_EQ(trail->last.x, 80.0f);
    Particle* q = (Particle*)object_lists.heads[1][PARTICLE_KIND_TYPE1];
    ASSERT_NE((ObjectHeader*)q, before) << "0.95 + at least 0.109 owes one";
    EXPECT_GE(q->t.position.x, 50.0f);
    EXPECT_LE(q->t.position.x, 80.0f);
    EXPECT_FLOAT_EQ(q->t.velocity.x, 30.0f * 0.333f);
    EXPECT_GE(q->t.alpha, 80);
    EXPECT_LE(q->t.alpha, 150);
    EXPECT_GE(q->t.life, 60);
    EXPECT_LE(q->t.life, 90);
    // The character's record gone: the task ends; a stop request kills it.
    ch->classId = 0;
    dbobj_updateTrailTask(t);
    // The two ways a task ends look different: one that ends itself from its update has its timer
    // at -1, while one killed by a message has its kind changed at once. That is why a second task
    // is started for the stop request.
    EXPECT_EQ(t->timer, -1);
    ch->classId = 1;
    TimedTask* other = dbobj_startTrailTask(ch);
    task_messageHandlers[TRAIL_TASK_KIND](other, &stop, DBOBJ_MSG_STOP);
    EXPECT_EQ(other->kind, OBJECT_KIND_KILLED);
}

TEST_F(Effects, TheWobbleClampsAtItsBoundsAndTheAlphaFollowsItsFloat) {
    alignas(8) static u8 mem[FXSPRITE_SIZE + 64];
    memset(mem, 0, sizeof mem);
    FxSprite* s = (FxSprite*)mem;
    WobbleMotion* w = (WobbleMotion*)s->extra;
    w->baseSize = 10.0f;
    // The first update goes 1.1 + 0.15 = 1.25, held at 1.2, and the speed changes sign; the half
    // width is 10 x 1.2 = 12. The second goes back by the same 0.15 to 1.05, since a damping of 1
    // takes nothing from the speed. The alpha meanwhile goes 25, 15, 5, and the third step of 10
    // ends the sprite.
    w->wobble[0] = 1.1f;
    w->wobble[1] = 1.0f;
    w->speed[0] = 0.15f;
    w->damping = 1.0f;
    w->alphaStep = 10;
    s->t.alpha = 25;
    EXPECT_EQ(dbobj_updateWobbleSprite(s), 1);
    EXPECT_FLOAT_EQ(w->wobble[0], 1.2f);  // 1.25 clamped, and turned back
    EXPECT_LT(w->speed[0], 0.0f);
    EXPECT_FLOAT_EQ(s->t.halfWidth, 12.0f);
    EXPECT_EQ(s->t.alpha, 15);
    EXPECT_EQ(dbobj_updateWobbleSprite(s), 1);
    EXPECT_NEAR(w->wobble[0], 1.05f, 1e-6);
    EXPECT_EQ(dbobj_updateWobbleSprite(s), 0) << "a step larger than the alpha left ends it";
    EXPECT_EQ(s->t.alpha, 0);

    // The extra bytes are now read as another motion's data, which overwrites the wobble's values.
    // Neither may be updated with the other's handler after this point.
    PointerMotion* p = (PointerMotion*)s->extra;
    float alpha = 300.0f;
    p->alpha = &alpha;
    // The float may lie outside the range of a byte. It is held to 0 and 255 before the
    // conversion, as a plain cast of 300 would not give full alpha, and the fraction is cut off,
    // not rounded.
    const struct {
        float in;
        u8 out;
    } cases[] = {{300.0f, 255}, {-5.0f, 0}, {127.9f, 127}};
    for (const auto& c : cases) {
        alpha = c.in;
        dbobj_alphaFromPointer(s);
        EXPECT_EQ(s->t.alpha, c.out) << c.in;
    }
}

TEST_F(Effects, TheStreaksTailTrailsItsHeadAndItsAlphaFadesWithItsLife) {
    alignas(8) static u8 mem[FXSPRITE_SIZE + 64];
    memset(mem, 0, sizeof mem);
    FxSprite* s = (FxSprite*)mem;
    StreakMotion* m = (StreakMotion*)s->extra;
    m->velocity = {10, 0, 0};
    m->damping = 1.0f;
    m->gravity = -1.0f;
    m->lag = 0.5f;
    m->shrink = 0.1f;
    m->fadeStart = 10;
    m->alphaStep = 20;
    s->t.halfWidth = s->t.halfHeight = 1.0f;
    s->t.life = 20;
    s->t.alpha = 255;
    // The tail first moves with the head's velocity, from -20 to -10, which is 20 behind the
    // head's new x of 10. The lag of 0.5 keeps half of that distance, so the tail ends at 10 - 10
    // = 0. Gravity reaches the velocity before the move, which is why the head is at y = -1 after
    // a single update.
    fxsprite_tail(s).x = -20.0f;
    dbobj_updateStreakSprite(s);
    EXPECT_FLOAT_EQ(fxsprite_head(s).x, 10.0f);
    EXPECT_FLOAT_EQ(fxsprite_head(s).y, -1.0f);
    EXPECT_FLOAT_EQ(fxsprite_tail(s).x, 0.0f);  // 10 + (-20 + 10 - 10) x 0.5
    dbobj_fadeStreakSprite(s);
    EXPECT_FLOAT_EQ(s->t.halfWidth, 0.9f);
    EXPECT_EQ(s->t.alpha, 255);  // life 20 is above the fade start
    // Below the fade start of 10, the alpha is the life left times the step: 5 x 20 = 100. It
    // depends on the life alone and not on the alpha before it, so it gets to 0 together with the
    // life.
    s->t.life = 5;
    dbobj_fadeRigidSprite(s);
    EXPECT_EQ(s->t.alpha, 100);
    EXPECT_FLOAT_EQ(s->t.halfWidth, 0.9f);  // the rigid fade keeps the width

    // The sprite tables reach the rigid and wobble motions, the rigid fade and
    // the streak's quad (table rows count handlers from 1, builders from 0).
    EXPECT_EQ(fxsprite_updateHandlers[7 - 1], dbobj_updateRigidSprite);
    EXPECT_EQ(fxsprite_updateHandlers[8 - 1], dbobj_updateWobbleSprite);
    EXPECT_EQ(fxsprite_secondHandlers[7 - 1], dbobj_fadeRigidSprite);
    ASSERT_EQ(fxsprite_builders[6], dbobj_streakSpriteVertices);
    eye[0] = 0.0f, eye[1] = 0.0f, eye[2] = 500.0f;
    // The rotation field is the tail's point, as in the beam's glow. With the head at (10, -1, 0)
    // this makes a streak 100 long on x, seen from +z, so its width must show on y. The builder's
    // vertices are compared with dbobj_streakQuad after the same cut to whole numbers.
    s->t.rotation = {110.0f, -1.0f, 0.0f};
    s->t.halfHeight = 1.0f;
    const GfxInputVertex* v = (const GfxInputVertex*)fxsprite_builders[6](s, 0);
    ASSERT_NE(v, nullptr);
    Vec3f q[4];
    const Vec3f at = {eye[0], eye[1], eye[2]};
    dbobj_streakQuad(s, &at, q);
    for (s32 i = 0; i < 4; i++) {
        EXPECT_EQ(v[i].x, (s16)(s32)q[i].x) << i;
        EXPECT_EQ(v[i].y, (s16)(s32)q[i].y) << i;
    }
    EXPECT_NE(v[0].y, v[1].y) << "the quad has a width across the line of sight";
}

TEST_F(Effects, TheJointStreamerFliesFlatFromItsJointAsARigidQuad) {
    Character* ch = make(0, 5, 0, 0, 0);
    const JointStreamerPair& row = dbobj_jointStreamerPairs[0];
    // Joint 5 turned so that its z axis runs along -x: the flight runs along -x.
    FloatMatrix& j = joints[row.joint];
    memset(&j, 0, sizeof j);
    // Rows are the joint's axes and the last row its place. The third row, (-1, 0, 0), sends a
    // local z offset towards -x, so the pair's start, 14 along z, lands at 100 - 14 = 86.
    j.m[0][2] = 1.0f, j.m[1][1] = 1.0f, j.m[2][0] = -1.0f, j.m[3][0] = 100.0f, j.m[3][3] = 1.0f;
    FxSprite* s = dbobj_jointStreamer(ch, 0, 7, 1);
    ASSERT_NE(s, nullptr);
    // One constant picks the update, the fade and the vertex builder. The two handler tables are
    // read at that number minus one and the builder table at the number itself, so the rows have
    // to be kept in step when a motion is added.
    EXPECT_EQ(s->updateHandler, SPRITE_MOTION_RIGID);
    EXPECT_EQ(s->secondHandler, SPRITE_MOTION_RIGID);
    EXPECT_EQ(s->vertexBuilder, SPRITE_MOTION_RIGID);
    EXPECT_EQ(s->head.ownerTag, 7);
    // Start: 100 - 14 on x; velocity: the row's speed along the flat unit direction.
    EXPECT_FLOAT_EQ(fxsprite_head(s).x, 100.0f - row.from.z);
    const StreakMotion* m = (const StreakMotion*)s->extra;
    EXPECT_FLOAT_EQ(m->velocity.x, -row.speed);
    EXPECT_FLOAT_EQ(m->velocity.y, 0.0f);
    EXPECT_FLOAT_EQ(m->velocity.z, 0.0f);
    EXPECT_EQ(m->fadeStart, row.fadeStart);

    // Builder 7: corners at the head +- the half width on x and +- the length
    // factor on y and z together.
    ASSERT_EQ(fxsprite_builders[7], dbobj_rigidSpriteVertices);
    s->t.position = {10.0f, 20.0f, 30.0f};
    s->t.halfWidth = 4.0f;
    s->t.halfHeight = 6.0f;
    const GfxInputVertex* v = (const GfxInputVertex*)dbobj_rigidSpriteVertices(s, 0);
    ASSERT_NE(v, nullptr);
    // For the centre (10, 20, 30), the half width 4 gives x = 14 or 6. The factor 6 is added to or
    // taken from y and z together, so the corners pair 26 with 36 and 14 with 24. Unlike the
    // streak's quad, the expected corners do not depend on the eye.
    const s16 corners[4][3] = {{14, 26, 36}, {6, 26, 36}, {6, 14, 24}, {14, 14, 24}};
    for (s32 i = 0; i < 4; i++) {
        EXPECT_EQ(v[i].x, corners[i][0]) << i;
        EXPECT_EQ(v[i].y, corners[i][1]) << i;
        EXPECT_EQ(v[i].z, corners[i][2]) << i;
    }

    // The two points straight above each other give no direction; no model,
    // no sprite; a pair past the table, none.
    memset(&j, 0, sizeof j);
    // The joint's z axis now points straight up. The flight is flattened to the ground plane, so
    // nothing is left of the direction, and there is no length to divide by; the streamer refuses
    // to start.
    j.m[0][0] = 1.0f, j.m[2][1] = 1.0f, j.m[1][2] = -1.0f, j.m[3][3] = 1.0f;
    EXPECT_EQ(dbobj_jointStreamer(ch, 0, 7, 1), nullptr);
    // Back to a pose with a usable direction, so that the next two refusals can only come from the
    // pair number and from the missing model.
    mtx_identity(&j);
    EXPECT_EQ(dbobj_jointStreamer(ch, JOINT_STREAMER_PAIRS, 7, 1), nullptr);
    ch->joints = nullptr;
    EXPECT_EQ(dbobj_jointStreamer(ch, 0, 7, 1), nullptr);
}

TEST_F(Effects, ThePointerSpriteFollowsItsThreeFloatsWithTheAlphaOfTheFourth) {
    float f[4] = {10.0f, 20.0f, 30.0f, 300.0f};
    // The sprite keeps these addresses, not the values, so the floats have to live as long as it
    // does. A null among the three, a null alpha address or a null object is refused before a
    // sprite is made.
    float* const at[3] = {&f[0], &f[1], &f[2]};
    float* const broken[3] = {&f[0], nullptr, &f[2]};
    u8 object;
    EXPECT_EQ(dbobj_pointerSprite(nullptr, at, &f[3], 0, 10, 7, 1), nullptr);
    EXPECT_EQ(dbobj_pointerSprite(&object, broken, &f[3], 0, 10, 7, 1), nullptr);
    EXPECT_EQ(dbobj_pointerSprite(&object, at, nullptr, 0, 10, 7, 1), nullptr);
    EXPECT_EQ(dbobj_pointerSprite(&object, at, &f[3], 0, 0, 7, 1), nullptr) << "no frames";
    FxSprite* s = dbobj_pointerSprite(&object, at, &f[3], 0, 10, 7, 1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->t.life, 10);
    EXPECT_EQ(s->t.alpha, 255) << "300 held at 255";
    ASSERT_EQ(fxsprite_updateHandlers[s->updateHandler - 1], dbobj_positionFromPointers);
    ASSERT_EQ(fxsprite_secondHandlers[s->secondHandler - 1], dbobj_alphaFromPointer);
    // Changed after the sprite was made and without telling it. The handlers read through the
    // pointers on each call, so the head's x and the alpha follow, while z still reads the
    // untouched 30. A position is taken as it is, negative or not; only the alpha is held to a
    // range.
    f[0] = -5.0f, f[3] = 40.0f;
    fxsprite_updateHandlers[s->updateHandler - 1](s);
    fxsprite_secondHandlers[s->secondHandler - 1](s);
    EXPECT_EQ(fxsprite_head(s).x, -5.0f);
    EXPECT_EQ(fxsprite_head(s).z, 30.0f);
    EXPECT_EQ(s->t.alpha, 40);
}

TEST_F(Effects, TheAimRayTintsAnOpaqueCharacterButNotASeeThroughOneAndRestsInCutscenes) {
    Character* aimer = make(0, 5, 0, 0, 0);
    Character* seen = make(3, 9, 0, 0, -300);
    TimedTask* t = dbobj_startAimRay(aimer);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->taskKind, AIM_RAY_TASK_KIND);
    EXPECT_EQ(t->list, 1);
    AimRayTask* a = (AimRayTask*)t->data;
    Particle* blue = (Particle*)a->blueGlow;
    Particle* red = (Particle*)a->redGlow;
    ASSERT_NE(blue, nullptr);
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(blue->t.colour1[2], 255);
    EXPECT_EQ(blue->t.colour1[0], 0);
    EXPECT_EQ(red->t.colour1[0], 255);
    EXPECT_EQ(red->t.colour1[2], 0);
    EXPECT_EQ(red->t.sizeX, 1504.0f);
    EXPECT_EQ(red->t.sprite, 100);
    EXPECT_EQ(red->head.list, 1);
    // A pre-draw hook of -1 means nothing stops the drawing. The aim ray hides a dot by giving it
    // another hook, so the two particles live on through frames in which neither is seen.
    auto shown = [](const Particle* p) { return p->t.preDrawHook == -1; };
    EXPECT_FALSE(shown(blue) || shown(red)) << "hidden until the first cast";
    // Hit kind, the hit character's channel-0 alpha: the tint and which dot shows.
    const struct {
        // Only a body with full alpha is tinted and gets the red dot. At 128 the ray still lands
        // on the character, but it is treated like a wall: blue dot, no tint. No hit shows neither
        // dot.
        u8 kind, alpha;
        bool tinted, blueShown, redShown;
    } cases[] = {{RAYHIT_BODY, 255, true, false, true},
                 {RAYHIT_BODY, 128, false, true, false},
                 {RAYHIT_WORLD, 255, false, true, false},
                 {RAYHIT_NONE, 255, false, false, false}};
    for (const auto& c : cases) {
        calls.clear();
        nextHit.kind = c.kind;
        nextHit.character = c.kind == RAYHIT_BODY ? seen : nullptr;
        // The alpha doubles as the z of the hit, so that neighbouring cases land at different
        // places: 255, 128, 255. The blue dot's place is checked even when the red one is showing,
        // so both dots have to be moved on each hit.
        nextHit.point = {1.0f, 2.0f, (float)c.alpha};
        seen->channelAlpha[0] = c.alpha;
        dbobj_updateAimRay(t);
        EXPECT_EQ(!calls.empty() && calls[0].rfind("tint 3 255,0,0 127", 0) == 0, c.tinted) << (int)c.kind;
        EXPECT_EQ(shown(blue), c.blueShown) << (int)c.kind << " " << (int)c.alpha;
        EXPECT_EQ(shown(red), c.redShown) << (int)c.kind << " " << (int)c.alpha;
        if (c.kind != RAYHIT_NONE) EXPECT_EQ(blue->t.position.z, (float)c.alpha);
    }
    EXPECT_TRUE(a->castFlags & 1);
    EXPECT_FLOAT_EQ(a->hit.origin.y, 46.0f);
    // The last case above left both dots hidden. A hit that shows the blue one has to come first,
    // or the cutscene check below would pass without anything having been hidden.
    nextHit.kind = RAYHIT_WORLD;
    dbobj_updateAimRay(t);
    ASSERT_TRUE(shown(blue));
    cutscene_running = 1;
    s32 casts = rayCasts;
    dbobj_updateAimRay(t);
    EXPECT_EQ(rayCasts, casts);
    EXPECT_FALSE(shown(blue) || shown(red));
    cutscene_running = 0;
    // The stop request for its character ends it and unlinks it.
    calls.clear();
    dbobj_stopAimRay(aimer);
    EXPECT_EQ(t->kind, OBJECT_KIND_KILLED);
    EXPECT_EQ(calls.back(), "unlink");
    EXPECT_EQ(blue->head.kind, OBJECT_KIND_KILLED);
    EXPECT_EQ(red->head.kind, OBJECT_KIND_KILLED);
    // A character that goes ends the ray on its next update.
    TimedTask* t2 = dbobj_startAimRay(aimer);
    // The new id makes the ray's reference stale. The ray ends itself by its timer on the next
    // update, where the stop request above killed the task at once.
    aimer->id = 6;
    dbobj_updateAimRay(t2);
    EXPECT_EQ(t2->timer, -1);
}

TEST_F(Effects, TheStretchBandPinchesItsMiddleAsTheCharactersPartAndEndsWithoutThem) {
    TimedTask* lonely = dbobj_startStretchBand(100, 255, 0);
    ASSERT_NE(lonely, nullptr);
    static DisplayListCommand buffer[256];
    // The band is drawn straight into a local buffer, and the budget of 200 commands keeps it
    // inside the 256 there. With no characters the draw returns the pointer it was given, so it
    // has written nothing, and it is the draw that ends the task.
    game_frameDisplayLists[0] = buffer;
    game_displayListBudget = 200;
    EXPECT_EQ(dbobj_drawStretchBand(buffer, lonely, 0), buffer);
    EXPECT_EQ(lonely->timer, -1) << "character 23 does not exist";

    make(0, STRETCH_BAND_ID_A, 0, 0, 0);
    Character* B = make(1, STRETCH_BAND_ID_B, 0, 0, 0);
    // The second character needs its own joints. With the shared array both ends of the band would
    // move together and it could not be stretched.
    static FloatMatrix jb[2];
    mtx_identity(&jb[0]);
    mtx_identity(&jb[1]);
    B->joints = jb;
    TimedTask* t = dbobj_startStretchBand(100, 255, 0);
    StretchBandTask* band = (StretchBandTask*)t->data;
    // The middle narrows evenly from full width at length 0 to a tenth at 250 and stays there
    // beyond it: 1 - 0.9 x 125 / 250 = 0.55, while 400 gives the same 0.1 as 250.
    const struct {
        float length, middle;
    } cases[] = {{400.0f, 0.1f}, {250.0f, 0.1f}, {125.0f, 0.55f}, {0.0f, 1.0f}};
    for (const auto& c : cases) EXPECT_NEAR(1.0f - dbobj_stretchBandPinch(band, c.length), c.middle, 1e-5) << c.length;
    // Drawn 303 apart along x (from x -3 to 300), seen from above: the
    // middle vertices sit at a tenth of the half width 18.
    jb[1].m[3][0] = 300.0f;
    jb[1].m[3][1] = 5.0f;
    // Together with the z given to joint 1 of the first character, this brings the band's centre
    // line to z = 0. A vertex's z is then the half width itself, which the checks below read
    // directly.
    jb[1].m[3][2] = 7.0f;
    joints[1].m[3][1] = -11.0f;
    joints[1].m[3][2] = 4.0f;
    eye[0] = 150, eye[1] = 1000, eye[2] = 0;
    dl_resetCache();
    DisplayListCommand* end = dbobj_drawStretchBand(buffer, t, 0);
    // Ten segments of three commands each: one vertex load and two triangle commands. The last
    // load is therefore three commands before the end.
    ASSERT_GE(end - buffer, 30);
    EXPECT_EQ(end[-3].w0, 0x01004008u);
    const GfxInputVertex* v = band->vertices[0];
    EXPECT_EQ(std::abs(v[0].z), 18);            // segment 0 start: full width
    EXPECT_LE(std::abs(v[5 * 4].z), 2);         // the middle: 18 x 0.1
    // Segment 5 starts halfway along: -3 + 303 / 2 = 148.5, cut to 148.
    EXPECT_EQ(v[5 * 4].x, 148);
    EXPECT_EQ(v[9 * 4 + 2].t, 2048);
    EXPECT_EQ(v[1].s, 0x7C0);
    EXPECT_EQ(v[0].c[0], 255);
    EXPECT_EQ(v[0].c[1], 0);
}

TEST_F(Effects, CharacterEffect49sArcsFireOnTheFirstFrameThenEvery90To180Ticks) {
    Character* ch = make(2, 7, 0, 0, 0);
    TimedTask* t = task_create(300, -1, CHARFX49_ARCS_UPDATE, -1, 0, CHARFX49_ARCS_TASK_KIND, 8, 255, 0);
    ASSERT_NE(t, nullptr);
    // The reference is followed by a countdown in the last two of the eight bytes. Zero there
    // means due now, which makes the first update fire; a block left uncleared would delay the
    // first arcs by whatever it held.
    memset(t->data, 0, 8);
    dbobj_bind((CharacterRef*)t->data, ch);
    charfx49_updateArcs(t);
    s32 arcs = 0;
    for (ObjectHeader* o = object_lists.heads[0][ARC_KIND]; o != nullptr; o = o->next) arcs++;
    EXPECT_GE(arcs, 2);
    EXPECT_LE(arcs, 3);
    EXPECT_EQ(arcLights, 1);
    EXPECT_EQ(calls.back(), "sound 1657");
    s16 countdown = *(s16*)(t->data + 6);
    EXPECT_GE(countdown, 90);
    EXPECT_LE(countdown, 180);
    // Running the countdown down to 0 fires nothing; the arcs come on the update after that. A
    // countdown of 90 therefore means the 91st update.
    for (s32 i = 0; i < countdown; i++) charfx49_updateArcs(t);
    EXPECT_EQ(arcLights, 1);
    charfx49_updateArcs(t);
    EXPECT_EQ(arcLights, 2);
}

// Character effect 49's sprite stands along joint 0 (head 55, tail 115
// below it) with its light at the head while the model shows; hidden part 1
// hides the sprite and switches the light off; a gone character ends it.
TEST_F(Effects, TheEffect49SpriteFollowsJoint0AndHidesWithItsPart) {
    Character* ch = make(2, 49, 0, 0, 0);
    joints[0].m[3][0] = 100.0f;   // joint 0 stands at (100, 300, 0)
    joints[0].m[3][1] = 300.0f;
    TimedTask* t = task_createSimple(300, -1, CHARFX49_SPRITE_UPDATE, 0, CHARFX49_SPRITE_TASK_KIND,
                                     sizeof(Charfx49SpriteTask), OBJECT_NO_OWNER, 1);
    ASSERT_NE(t, nullptr);
    Charfx49SpriteTask* d = (Charfx49SpriteTask*)t->data;
    memset(d, 0, sizeof *d);
    dbobj_bind(&d->ref, ch);
    alignas(8) static u8 sprite[FXSPRITE_SIZE + 8];
    // The sprite and the light are plain memory, not objects, so the task can only be checked for
    // what it writes into them. It ends by its timer here and must not be made to kill them.
    static Light light;
    static LightEffect effect;
    memset(sprite, 0, sizeof sprite);
    memset(&light, 0, sizeof light);
    memset(&effect, 0, sizeof effect);
    effect.light = &light;
    d->sprite = (FxSprite*)sprite;
    d->light = &effect;
    // Starts switched off, so the 0 expected after the update shows that the task turned the light
    // on.
    light.off = 1;

    charfx49_updateSprite(t);
    EXPECT_EQ(d->sprite->state & 1, 1u);
    // Joint 0 is at y = 300 and the sprite hangs below it: the head at 300 - 55 = 245 and the
    // tail, in the rotation field, at 300 - 115 = 185. The light stands at the head in whole
    // numbers.
    EXPECT_EQ(d->sprite->t.position.y, 245.0f);
    EXPECT_EQ(d->sprite->t.rotation.y, 185.0f);
    EXPECT_EQ(d->sprite->t.halfWidth, 4.0f);
    EXPECT_EQ(d->sprite->t.halfHeight, 8.0f);
    EXPECT_EQ(light.off, 0);
    EXPECT_EQ(light.x, 100);
    EXPECT_EQ(light.y, 245);

    ch->hiddenParts |= 1;
    charfx49_updateSprite(t);
    EXPECT_EQ(d->sprite->state & 1, 0u);
    EXPECT_EQ(light.off, 1);
    EXPECT_EQ(d->sprite->t.halfHeight, 8.0f);

    ch->id = 50;  // the slot now holds another character
    charfx49_updateSprite(t);
    EXPECT_EQ(t->timer, -1);
}

TEST_F(Effects, TheMarkersBlockHoldsItsTimesAndTheTypesPlace) {
    u8 block[60];
    dbobj_markerBlock(block, 10, 40, 20, 0);
    s16 h[4];
    // The fields are copied out by byte offset because the block is a plain byte array with no
    // promise of alignment. For the times 10, 40 and 20, the third field is their sum, 70.
    memcpy(h, block + 8, 8);
    EXPECT_EQ(h[0], 40);
    EXPECT_EQ(h[1], 10);
    EXPECT_EQ(h[2], 70);
    EXPECT_EQ(h[3], 20);
    float f[2];
    memcpy(f, block + 28, 8);
    EXPECT_EQ(f[0], 146.0f);
    const struct {
        s32 type;
        s16 x, y;
        u8 b48, b54, b57;
    } cases[] = {{0, 160, 192, 10, 24, 32}, {2, 240, 186, 9, 8, 16}, {5, 270, 124, 9, 8, 16}};
    // The same block is filled again for each type without being cleared, so the values of the
    // type before must be fully replaced.
    for (const auto& c : cases) {
        dbobj_markerBlock(block, 10, 40, 20, c.type);
        s16 at[2];
        memcpy(at, block + 44, 4);
        EXPECT_EQ(at[0], c.x) << c.type;
        EXPECT_EQ(at[1], c.y) << c.type;
        EXPECT_EQ(block[48], c.b48) << c.type;
        EXPECT_EQ(block[54], c.b54) << c.type;
        EXPECT_EQ(block[57], c.b57) << c.type;
    }
    dbobj_showMarker(10, 40, 20, 1);
    EXPECT_EQ(calls.back(), "screen image");
}

TEST_F(Effects, AShotsImpactDebrisLeavesAMarkAndOnlySparksOnItsSoftSurface) {
    ASSERT_EQ(shot_endHandlers[5], dbobj_shotImpactDebris);
    alignas(8) static u8 tracer[FXSPRITE_SIZE + sizeof(ShotTracer)];
    memset(tracer, 0, sizeof tracer);
    FxSprite* s = (FxSprite*)tracer;
    ShotTracer* tr = (ShotTracer*)s->extra;
    tr->hit.point = {10.0f, 20.0f, 30.0f};
    // A unit vector pointing down and forward. The pieces must face the other way, (0, 0.6, -0.8),
    // which is checked at the end.
    tr->hit.direction = {0.0f, -0.6f, 0.8f};
    const s16 tri[9] = {0, 0, 0, 100, 0, 0, 0, 0, 100};
    memcpy(tr->hit.triangle, tri, sizeof tri);
    // Many hits on each surface: the soft kind (9, whatever the upper bits)
    // never throws pieces; another kind throws them at times, never alone
    // without its mark.
    const struct {
        u32 surface;
        bool pieces;
    } cases[] = {{9, false}, {0x49, false}, {3, true}};
    for (const auto& c : cases) {
        tr->hit.surface = c.surface;
        // Clears the fakes' records, so each surface starts from no quads and no calls. The count
        // of i + 1 below depends on it and shows that each impact leaves exactly one mark.
        reset();
        s32 pieces = 0, flashes = 0;
        for (s32 i = 0; i < 200; i++) {
            dbobj_shotImpactDebris(s);
            ASSERT_EQ(quads.size(), (size_t)i + 1);
            const DebrisCall& q = quads.back();
            EXPECT_GE(q.alpha, 200);
            EXPECT_LE(q.alpha, 255);
            EXPECT_GE(q.life, 50);
            EXPECT_LE(q.life, 130);
            EXPECT_GE(q.size, 15.0f);
            EXPECT_LE(q.size, 40.0f);
            // Compares addresses: the mark is handed the tracer's own triangle and not a copy.
            EXPECT_EQ(q.triangle, tr->hit.triangle);
            EXPECT_EQ(q.surface, c.surface);
        }
        for (const std::string& n : calls) pieces += n == "pieces", flashes += n == "spark flash";
        EXPECT_EQ(pieces > 0, c.pieces) << c.surface;
        EXPECT_GT(flashes, 0) << c.surface;
        EXPECT_LT(pieces, 200) << c.surface;
    }
    // The surface that throws pieces is the last case, so what the fake kept comes from it. Cases
    // added after it should throw pieces too, or these checks lose their subject. The bytes are
    // copied into a real struct before any field is read.
    BurstPolygonModelParams p;
    memcpy(&p, lastPieces, sizeof p);
    EXPECT_EQ(lastPieceModel, 133);
    EXPECT_EQ(lastPieceScale, 0.1f);
    EXPECT_EQ(p.countMin, 1);
    EXPECT_EQ(p.countRange, 3);
    EXPECT_EQ(p.origin[2], 30.0f);
    EXPECT_EQ(p.facing[1], 0.6f);  // back along the ray
    EXPECT_EQ(p.facing[2], -0.8f);
    EXPECT_EQ(0, memcmp(p.triangle, tri, sizeof tri));
    EXPECT_EQ(p.discRadius, 614.0f);
    EXPECT_EQ(p.lifeMin, 15);
    EXPECT_EQ(p.spin, 25.777f);
}

TEST_F(Effects, TheJointStreamSpawnsAlongJoint5AtItsRateAndEndsWithItsCharacter) {
    Character* ch = make(2, 7, 0, 0, 0);
    joints[5].m[3][0] = 100.0f;  // joint 5 stands at x = 100
    TimedTask* t = dbobj_startJointStream(ch, 200, 4, 1);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->taskKind, JOINT_STREAM_TASK_KIND);
    auto particles = [] {
        std::vector<Particle*> v;
        for (ObjectHeader* o = object_lists.heads[1][PARTICLE_KIND_TYPE1]; o != nullptr; o = o->next)
            v.push_back((Particle*)o);
        return v;
    };
    // 40 frames owe 0.26 to 0.455 particles each.
    for (s32 i = 0; i < 40; i++) dbobj_updateJointStream(t);
    // Forty updates at 0.26 to 0.455 owe between 10.4 and 18.2 particles. Only whole ones are made
    // and the fraction is carried on, hence 10 to 18.
    std::vector<Particle*> made = particles();
    EXPECT_GE(made.size(), 10u);
    EXPECT_LE(made.size(), 18u);
    for (Particle* p : made) {
        const s32 life = p->t.life;
        EXPECT_GE(life, 20);
        EXPECT_LE(life, 40);
        // Whole-number division: a life of 20 fades by 12 a tick and a life of 40 by 6.
        EXPECT_EQ(p->t.fadeRate, 255 / life);
        EXPECT_EQ(p->t.sprite, 108);
        EXPECT_EQ(p->t.colour2[0], 180);
        EXPECT_EQ(p->t.behaviourHook, 16);
        // Bits 0x40 and 0x80 are left out of the comparison on both sides, so they may differ
        // between particles; the other flags are fixed.
        EXPECT_EQ(p->t.flags & ~0xC0u, 0x0084CE07u & ~0xC0u);
        float drag;
        memcpy(&drag, p->data, sizeof drag);
        EXPECT_EQ(drag, 0.973034f);
        // Along the joint's z axis from (100, 0, 14), at 0.078 to 0.119 of the 64-unit segment.
        EXPECT_EQ(p->t.velocity.x, 0.0f);
        EXPECT_GE(p->t.velocity.z, 64.0f * 0.078f - 1e-4f);
        // The speed lies between 64 x 0.078 = 4.99 and 64 x 0.119 = 7.62, with a little room for
        // float rounding. The place is spread over one frame's flight from the joint's point, so
        // no start lies further than the velocity beyond 14.
        EXPECT_LE(p->t.velocity.z, 64.0f * 0.119f + 1e-4f);
        EXPECT_EQ(p->t.position.x, 100.0f);
        EXPECT_GE(p->t.position.z, 14.0f);
        EXPECT_LE(p->t.position.z, 14.0f + p->t.velocity.z);
    }
    // No model this frame: nothing more, and nothing owed.
    ch->joints = nullptr;
    for (s32 i = 0; i < 10; i++) dbobj_updateJointStream(t);
    EXPECT_EQ(particles().size(), made.size());
    // The model is back before the id changes, so the end of the task comes from the id alone. Ten
    // frames without a model only paused it.
    ch->joints = joints;
    ch->id = 8;
    dbobj_updateJointStream(t);
    EXPECT_EQ(t->timer, -1);
}

// The cutscene's joint drops: one timed joint-pair emitter on joint 3 that
// lives for the caller's value; no character, no emitter.
TEST_F(Effects, JointDropsAreATimedJointPairEmitterOnJoint3) {
    dbobj_startJointDrops(nullptr, 90);
    EXPECT_EQ(object_lists.heads[0][EMITTER_KIND_JOINT_PAIR], nullptr);
    Character* ch = make(2, 7, 0, 0, 0);
    dbobj_startJointDrops(ch, 90);
    // Reads the head of the list and then checks that nothing follows it, which makes this the
    // only emitter. The null character above must have left the list empty for that to hold.
    const JointPairEmitter* e = (const JointPairEmitter*)object_lists.heads[0][EMITTER_KIND_JOINT_PAIR];
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->head.next, nullptr);
    const JointPairParams& p = e->p;
    EXPECT_EQ(p.character, ch);
    EXPECT_EQ(p.followedId, 7);
    EXPECT_EQ(p.joint, 3);
    EXPECT_EQ(p.pointA.x + p.pointA.y + p.pointA.z, 0.0f);
    EXPECT_EQ(p.pointB.y, 4.7f);
    EXPECT_EQ(p.pointB.z, 8.5f);
    EXPECT_EQ(p.flags, JOINT_PAIR_TIMED);
    EXPECT_EQ(p.period, 40);
    EXPECT_EQ(p.pause, 16);
    EXPECT_EQ(p.lifetime, 90);
    EXPECT_EQ(p.restartHook, 5);
    EXPECT_EQ(p.spawnHook, 8);
    EXPECT_EQ(p.rateHook, -1);
    EXPECT_EQ(p.behaviourHook, -1);
    EXPECT_EQ(p.rate, 1.0f);
}

TEST_F(Effects, AnArcFromACharacterRunsFromItsEffectPointToWhatItsRayHits) {
    Character* ch = make(4, 11, 100.0f, 0.0f, 0.0f);
    ch->centreY = 50, ch->radius = 30, ch->height = 1;
    // The first number packs two channels, red in the high byte and green in the low one: 0xD2AE
    // is 0xD2 and 0xAE. Blue and alpha follow on their own.
    const DbSparkColour colour = {0xD2AE, 255, 170};
    nextHit.kind = RAYHIT_WORLD;
    nextHit.point = {400.0f, 50.0f, 90.0f};
    // No model this frame, or nothing hit: no arc.
    ch->joints = nullptr;
    EXPECT_EQ(dbobj_spawnFromCharacter(ch, 32, 0, -1, 40.0f, 30.0f, 4, 0, 1, &colour, 255, 1), nullptr);
    // The model is restored before the hit is taken away, so that each refusal has one cause only.
    ch->joints = joints;
    nextHit.kind = RAYHIT_NONE;
    EXPECT_EQ(dbobj_spawnFromCharacter(ch, 32, 0, -1, 40.0f, 30.0f, 4, 0, 1, &colour, 255, 1), nullptr);
    nextHit.kind = RAYHIT_WORLD;
    // A negative life means an arc without a time limit: it stores 300 but does not get the timed
    // flag. A life of 20 is stored as it is and counts.
    const struct {
        s32 life;
        s16 storedLife;
        u8 timed;
    } cases[] = {{-1, 300, 0}, {20, 20, ARC_TIMED}};
    for (const auto& c : cases) {
        Arc* arc = dbobj_spawnFromCharacter(ch, 32, 250, c.life, 40.0f, 30.0f, 4, 0, 1, &colour, 255, 1);
        ASSERT_NE(arc, nullptr);
        EXPECT_EQ(arc->p.life, c.storedLife);
        EXPECT_EQ(arc->p.flags & ARC_TIMED, c.timed);
        Vec3f start, direction;
        dbobj_characterEffectPoint(ch, 32, 250, &start, &direction);
        const Vec3f* P = arc->p.control;
        EXPECT_EQ(P[0].x, start.x);
        EXPECT_EQ(P[0].y, start.y);
        EXPECT_EQ(P[3].x, 400.0f);
        EXPECT_EQ(P[3].z, 90.0f);
        // The inner control points lie about a third and two thirds along the straight line from
        // start to hit. From a start at x = 100 the first would be at 100 + 300 x 0.333 = 199.9.
        // The factors are kept exactly, since a true third would give slightly different values.
        EXPECT_FLOAT_EQ(P[1].x, start.x + (400.0f - start.x) * 0.333f);
        EXPECT_FLOAT_EQ(P[2].z, start.z + (90.0f - start.z) * 0.6667f);
        EXPECT_EQ(arc->p.hook, ARC_HOOK_CHARACTER);
        EXPECT_EQ(arc->p.type, ARC_TYPE_FOLLOW);
        EXPECT_EQ(arc->p.count, 4);
        EXPECT_EQ(arc->p.jitter, 40.0f);
        EXPECT_EQ(arc->p.width, 30.0f);
        EXPECT_EQ(arc->p.regenRange, 1);
        const u8 rgba[4] = {0xD2, 0xAE, 255, 170};
        EXPECT_EQ(0, memcmp(arc->p.colour, rgba, 4));
        const ArcFollowData* f = (const ArcFollowData*)arc->data;
        EXPECT_EQ(f->ref.ch, ch);
        EXPECT_EQ(f->ref.id, 11);
        EXPECT_EQ(f->yaw, 32);
        EXPECT_EQ(f->pitch, 250);
    }
}

TEST_F(Effects, AnArcsEndGlowsTakeItsColourFollowItsEndsAndGoWithIt) {
    Character* ch = make(4, 11, 100.0f, 0.0f, 0.0f);
    const DbSparkColour colour = {0xD2AE, 255, 170};
    nextHit.kind = RAYHIT_WORLD;
    nextHit.point = {400.0f, 50.0f, 90.0f};
    Arc* arc = dbobj_spawnFromCharacter(ch, 32, 0, -1, 40.0f, 30.0f, 4, 0, 1, &colour, 9, 1);
    ASSERT_NE(arc, nullptr);
    // Taken as pointers into the arc, so they follow its control points as they change. Glow 0
    // belongs to the start and glow 1 to the hit, and the order matters in the checks after the
    // move.
    const Vec3f* ends[2] = {&arc->p.control[0], &arc->p.control[3]};
    Particle* glows[2] = {(Particle*)arc->glows[0], (Particle*)arc->glows[1]};
    for (s32 i = 0; i < 2; i++) {
        ASSERT_NE(glows[i], nullptr) << i;
        EXPECT_EQ(glows[i]->t.position.x, ends[i]->x) << i;
        EXPECT_EQ(glows[i]->t.position.z, ends[i]->z) << i;
        const u8 rgb[3] = {0xD2, 0xAE, 255};
        EXPECT_EQ(0, memcmp(glows[i]->t.colour2, rgb, 3)) << i;
        EXPECT_EQ(glows[i]->t.alpha, 170) << i;
        EXPECT_EQ(glows[i]->t.sizeX, 4.0f * 30.0f) << "four half widths";
        EXPECT_FALSE(glows[i]->t.flags & PARTICLE_AGES) << "it lives as long as the arc";
        EXPECT_EQ(glows[i]->head.ownerTag, 9);
    }
    // The character moves: the start glow follows the new start.
    ch->posX += 50.0f;
    // The update works out the start again from the character's new place and takes the glow
    // along. The planted hit has not changed, so the far end stays at 400.
    dbobj_updateArc(&arc->head, nullptr);
    EXPECT_EQ(glows[0]->t.position.x, arc->p.control[0].x);
    EXPECT_EQ(glows[1]->t.position.x, 400.0f);
    object_kill(&arc->head);
    EXPECT_EQ(glows[0]->head.kind, OBJECT_KIND_KILLED);
    EXPECT_EQ(glows[1]->head.kind, OBJECT_KIND_KILLED);
    // The slot is emptied as its glow goes, as with the beam's parts, so nothing can reach the
    // ended particle through the arc.
    EXPECT_EQ(arc->glows[0], nullptr);
}

}  // namespace
