// Homing swarms, joint sprites, ropes and the laser beam.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "attached_fakes.h"
#include "game/characters/character.h"
#include "game/core/objsprite.h"
#include "game/core/timed_task.h"
#include "game/core/view.h"
#include "gfx/gfx_geometry.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/frontend/sprite.h"
#include "game/objects/homingfx.h"
#include "game/objects/jointfx.h"
#include "game/objects/laserfx.h"
#include "game/objects/quad.h"
#include "game/objects/rope.h"
#include "game/player/player_record.h"
#include "game/player/player_state.h"
#include "support/effect_harness.h"

namespace {

// Killed objects move to OBJECT_KIND_KILLED, so counting their old kind gives the live ones only.
s32 count(s32 kind) {
    s32 n = 0;
    for (s32 list = 0; list < OBJECT_LIST_COUNT; list++)
        for (ObjectHeader* o = object_lists.heads[list][kind]; o != nullptr; o = o->next) n++;
    return n;
}

SpriteInfo g_images[256];
alignas(8) u8 g_players[2][PLAYER_RECORD_SIZE];
CharacterBrain g_brain;

// The member initialisers save the game's globals when googletest builds the fixture, before SetUp
// repoints them. TearDown must put them back: views is a member, so view_views would otherwise
// point into a destroyed fixture.
class AttachedTest : public ::testing::Test {
protected:
    const SpriteInfo* savedImages = spriteImageTable;
    u8* savedPlayers = playerRecords;
    s32 savedCount = playerCountMinusOne;
    View* savedViews = view_views;
    s32 savedViewCount = view_recordCount;
    View views[1] = {};
    void SetUp() override {
        view_views = views;  // one view, for the swarms' view test
        view_recordCount = 1;
        fx_resetWorld();
        afakes = AttachedFakes();
        // One update is one tick of unit length, so the steps and timers expected below can be
        // counted in calls.
        game_frameTicks = 1;
        game_frameTime = 1.0f;
        game_frameTimeInverse = 1.0f;
        game_currentMap = 0;
        for (SpriteInfo& i : g_images) i = {0x100, 2, 0, 32, 16, 0, 2};
        spriteImageTable = g_images;
        memset(g_players, 0, sizeof g_players);
        playerRecords = &g_players[0][0];
        playerCountMinusOne = 0;
        memset(&g_brain, 0, sizeof g_brain);
        memset(rope_holds, 0, sizeof rope_holds);
    }
    void TearDown() override {
        spriteImageTable = savedImages;
        playerRecords = savedPlayers;
        playerCountMinusOne = savedCount;
        view_views = savedViews;
        view_recordCount = savedViewCount;
    }
};

// ---- Homing swarms ----

TEST_F(AttachedTest, LeaderStepsSixteenUnitsAndOvershoots) {
    // The leader moves a full 16 units towards the target even when less remains, so it swings
    // past: for 40 it goes 16, 32, 48 and back to 32. A target within a unit leaves it where it
    // is.
    struct Case {
        s32 targetX;
        std::vector<s32> xs;  // after each update
    } cases[] = {
        {10, {16, 0, 16}},     // nearer than a step: past it and back
        {40, {16, 32, 48, 32}},
        {1, {0, 0}},           // within a unit: no move
    };
    for (const Case& c : cases) {
        fx_resetWorld();
        homingfx_create(0, nullptr, 9, 0, 0, 0, 0, 100, 255, 0, 0);
        HomingLeader* l = homingfx_findById(9);
        ASSERT_NE(l, nullptr);
        homingfx_retargetPoint(9, c.targetX, 0, 0, 0);
        for (size_t i = 0; i < c.xs.size(); i++) {
            homingfx_update(&l->head, nullptr);
            EXPECT_EQ(l->x, c.xs[i]) << "target " << c.targetX << " update " << i;
        }
    }
}

TEST_F(AttachedTest, SwarmFollowsAPointerAndDiesWithItsMembers) {
    float point[3] = {0.0f, 0.0f, 500.0f};
    homingfx_create(3, point, 7, 0, 0, 0, 0, 0x7FFF, 255, 1, 0);
    HomingLeader* l = homingfx_findById(7);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(count(HOMING_MEMBER_KIND), 3);
    EXPECT_EQ(l->memberSpeed, HOMING_MEMBER_SPEED_MIN);
    homingfx_update(&l->head, nullptr);
    EXPECT_EQ(l->z, 16);
    EXPECT_EQ(fx_soundsStarted(), std::vector<std::string>{"sound 1186 vol 9999 pan 64 cents 0 fx 0"});
    const s32 hum = fx_soundHandle(1186);
    EXPECT_EQ(l->sound, (s16)hum);
    EXPECT_EQ(l->memberSpeed, HOMING_MEMBER_SPEED_MIN + 41);  // far from the target: the members speed up
    homingfx_update(&l->head, nullptr);
    EXPECT_EQ(fx_soundsStarted().size(), 1u);  // the hum moves with the swarm, not started again
    EXPECT_EQ(l->sound, (s16)hum);
    EXPECT_EQ(homingfx_distanceToCharacter(8, 0), 1);  // no such swarm
    // Stopping the leader has to take its three members and the hum with it, since nothing else in
    // this test ends them.
    homingfx_stopById(7);
    EXPECT_EQ(count(HOMING_LEADER_KIND), 0);
    EXPECT_EQ(count(HOMING_MEMBER_KIND), 0);
    EXPECT_TRUE(fx_soundsPlaying().empty());
}

// ---- Joint sprites ----

JointFxPoint g_points[JOINTFX_SLOTS];

// Fills row 0 of the shared type table and puts the old row back on destruction. saved has a
// member initialiser, so it copies the row before the constructor body changes it, and a failed
// ASSERT, which returns early, still restores it.
struct JointRow {
    JointFxType saved = jointfx_types[0];
    JointRow(float rate, s32 maxLive, s32 points) {
        for (s32 i = 0; i < JOINTFX_SLOTS; i++) g_points[i] = {(float)i, 100.0f, 0.0f, 0, {0, 0, 0}};
        jointfx_types[0].points = g_points;
        jointfx_types[0].pointCount = points;
        jointfx_types[0].rate = rate;
        jointfx_types[0].maxLive = maxLive;
    }
    ~JointRow() { jointfx_types[0] = saved; }
};

JointFx* startJointFx(Character* ch, s32 timed, s32 timer) {
    // timed ends up in bit 0 of the flags and goes with a running timer. The effect uses type 0,
    // the row that JointRow sets, so a JointRow is made first.
    JointFxParams p = {ch, ch->id, 0, (s16)timer, (u8)timed, 0, {0, 0}};
    return jointfx_create(&p, 0, 255, 0);
}

TEST_F(AttachedTest, JointSpritesComeAtTheRateAndNeverPastMaxLive) {
    JointRow row(0.45f, 51, 51);
    Character* ch = fx_fakeCharacter(1, 5, 2);
    JointFx* fx = startJointFx(ch, 0, 0);
    ASSERT_NE(fx, nullptr);
    s32 live[3];
    for (s32 f = 0; f < 3; f++) {
        jointfx_update(&fx->head, nullptr);
        live[f] = count(FXSPRITE_KIND);
    }
    EXPECT_EQ(live[0], 0);
    EXPECT_EQ(live[1], 0);
    EXPECT_EQ(live[2], 1);  // credit 0.45, 0.90, 1.35
    EXPECT_EQ(fx->liveCount, 1);

    // The effect reads its row while it runs, so the change takes hold at once. One sprite is live
    // and five more would pass 4 in a single update, so the cap has to hold within an update and
    // not just between updates.
    jointfx_types[0].rate = 5.0f;
    jointfx_types[0].maxLive = 4;
    for (s32 f = 0; f < 6; f++) {
        jointfx_update(&fx->head, nullptr);
        EXPECT_LE(fx->liveCount, 4);
    }
    EXPECT_EQ(fx->liveCount, 4);
}

TEST_F(AttachedTest, ASpriteTooNearTheLiquidSurfaceIsNotMadeButCostsCredit) {
    JointRow row(1.5f, 51, 1);
    Character* ch = fx_fakeCharacter(1, 5, 2);
    ch->liquidState = 1;
    ch->liquidSurfaceY = 80.0f;  // the point at 100 lies less than 26 above it
    JointFx* fx = startJointFx(ch, 0, 0);
    // The point is 100 - 80 = 20 above the surface, too near, so no sprite is made. The credit of
    // 1.5 still pays 1 for the attempt and keeps 0.5.
    jointfx_update(&fx->head, nullptr);
    EXPECT_EQ(fx->liveCount, 0);
    EXPECT_FLOAT_EQ(fx->spawnCredit, 0.5f);
    ch->liquidSurfaceY = 50.0f;
    jointfx_update(&fx->head, nullptr);
    EXPECT_EQ(fx->liveCount, 1);
}

// An effect whose character has lost its joints hands its remaining time to a task that waits for
// them. The timer goes from 50 to 49 in the effect, and both the task and the new effect carry on
// with 49, so no time is lost or gained in the handover.
TEST_F(AttachedTest, TheWaitingTaskRestartsTheEffectAndIsKilledOnce) {
    JointRow row(0.45f, 51, 51);
    Character* ch = fx_fakeCharacter(1, 5, 2);
    void* joints = ch->joints;
    JointFx* fx = startJointFx(ch, 1, 50);
    ch->joints = nullptr;
    jointfx_update(&fx->head, nullptr);  // the model is gone: a waiting task instead
    EXPECT_EQ(fx->head.kind, OBJECT_KIND_KILLED);
    ASSERT_EQ(count(TASK_OBJECT_KIND), 1);
    TimedTask* t = (TimedTask*)object_lists.heads[0][TASK_OBJECT_KIND];
    EXPECT_EQ(t->timer, 49);
    EXPECT_EQ(t->flags & TASK_FLAG_COUNTDOWN, TASK_FLAG_COUNTDOWN);
    jointfx_waitTaskUpdate(t);  // still no model: it waits
    EXPECT_EQ(count(TASK_OBJECT_KIND), 1);
    ch->joints = joints;
    jointfx_waitTaskUpdate(t);
    EXPECT_EQ(count(TASK_OBJECT_KIND), 0);
    // Two also shows that the task is not put on the killed list twice.
    EXPECT_EQ(count(OBJECT_KIND_KILLED), 2);  // the old effect and the task, each once
    ASSERT_EQ(count(JOINTFX_KIND), 1);
    EXPECT_EQ(((JointFx*)object_lists.heads[0][JOINTFX_KIND])->p.timer, 49);
}

TEST_F(AttachedTest, JointEffectMessages) {
    JointRow row(0.45f, 51, 51);
    Character* ch = fx_fakeCharacter(1, 5, 2);
    JointFx* fx = startJointFx(ch, 0, 0);
    // The effect belongs to character 5, so a message about character 6 must pass it by.
    ObjectAboutData other = {&characters[2], 6};
    ObjectAboutData about = {ch, 5};
    jointfx_onMessage(&fx->head, &other, 12);
    EXPECT_EQ(fx->head.kind, JOINTFX_KIND);
    // The effect was started untimed with timer 0; this message sets the timer to 100 and turns on
    // the timed bit.
    jointfx_onMessage(&fx->head, &about, JOINTFX_MSG_END_SOON);
    EXPECT_EQ(fx->p.timer, 100);
    EXPECT_EQ(fx->p.flags & 1, 1);
    jointfx_onMessage(&fx->head, &about, 80);
    EXPECT_EQ(fx->head.kind, OBJECT_KIND_KILLED);
}

// ---- Ropes ----

Rope* makeRope(float top, float end) {
    RopeParams p;
    memset(&p, 0, sizeof p);
    p.id = 3;
    p.yTop = top;
    p.yEnd = end;
    p.length = top - end;
    return rope_create(&p, 0);
}

TEST_F(AttachedTest, ALeftRopeSettlesToHangStraight) {
    Rope* r = makeRope(1900.0f, 0.0f);
    ASSERT_NE(r, nullptr);
    // Twenty points make 19 segments: 1900 / 19 = 100. Point 0 is the free end at yEnd and point
    // 19 the fixed top.
    EXPECT_FLOAT_EQ(r->segment, 100.0f);
    EXPECT_EQ(r->points[0].position.y, 0.0f);
    EXPECT_EQ(r->points[19].position.y, 1900.0f);
    // Swing the rope out to one side.
    for (s32 i = 0; i < 19; i++) r->points[i].position.x = (float)(19 - i) * 40.0f;
    // The free end starts 760 to the side and the offset shrinks by 40 per point up to the top,
    // which is not moved. The top must then stay exact, while the hanging points need only come to
    // rest within 1 unit.
    for (s32 f = 0; f < 600; f++) rope_update(&r->head, nullptr);
    EXPECT_EQ(r->points[19].position.x, 0.0f);
    EXPECT_EQ(r->points[19].position.y, 1900.0f);
    for (s32 i = 0; i < 19; i++) {
        EXPECT_NEAR(r->points[i].position.x, 0.0f, 1.0f) << i;
        EXPECT_NEAR(r->points[i].position.y, 100.0f * i, 1.0f) << i;
    }
    // The creak was chosen (a random draw picks its id); started with the
    // limits 0 and 0 it is heard only at the rope's free end itself, so the
    // listener at the origin hears nothing.
    EXPECT_NE(fx_random_order().find('r'), std::string::npos);
    EXPECT_TRUE(fx_soundsStarted().empty());
}

TEST_F(AttachedTest, LettingGoKeepsTheRopeFromBeingGrabbedFor20Ticks) {
    Rope* r = makeRope(1900.0f, 0.0f);
    Character* ch = fx_fakeCharacter(0, 1, 1);
    // The grab and the release are recorded in the brain's ropeState, so the character needs a
    // brain first.
    ch->brain = &g_brain;
    ch->health = 10;
    ch->posY = 500.0f;
    rope_tryGrab(ch, 3);
    ASSERT_EQ(r->holder, ch);
    EXPECT_EQ(g_brain.ropeState, 1);
    rope_releaseCharacter(ch);
    EXPECT_EQ(r->holder, nullptr);
    EXPECT_EQ(g_brain.ropeState, 0);
    // Two ticks per frame for ten frames make the 20 ticks. The grab is tried before each update,
    // so the last refusal comes after 18 ticks and the try behind the loop after 20.
    game_frameTicks = 2;
    for (s32 f = 0; f < 10; f++) {
        rope_tryGrab(ch, 3);
        EXPECT_EQ(r->holder, nullptr) << "frame " << f;
        rope_update(&r->head, nullptr);
    }
    rope_tryGrab(ch, 3);
    EXPECT_EQ(r->holder, ch);
    rope_tryGrab(ch, 4);  // no such rope: nothing changes
    EXPECT_EQ(rope_holdOf(ch)->ropeId, 3);
}

TEST_F(AttachedTest, TheHeldPointStaysInsideTheRope) {
    struct Case {
        // A segment is length / 19, so the rope of 95 has segments of 5 and the reach of 140 spans
        // 28 of them, more than its 19; the index is then held at 0.
        float top, end, fraction;
        s32 expected;
    } cases[] = {
        {1900, 0, 1.0f, 18},   // 140 / 100: one point below the top, its successor the top
        {1900, 0, 0.5f, 9},
        {95, 0, 1.0f, 0},      // segments of 5: the reach is longer than the rope
        {0, 0, 1.0f, 0},       // no length at all
    };
    for (const Case& c : cases) {
        fx_resetWorld();
        Rope* r = makeRope(c.top, c.end);
        ASSERT_NE(r, nullptr);
        float rest;
        s32 i = rope_heldPoint(r, c.fraction, &rest);
        EXPECT_EQ(i, c.expected) << c.top;
        EXPECT_GE(i, 0);
        // The point after the held one must exist too, so with 20 points the largest index is 18.
        EXPECT_LE(i + 1, r->count - 1);
    }
}

// ---- Laser beam ----

struct Laser {
    Character* owner;
    FxSprite* beam;
};

Laser makeLaser(float texAmp = 0.0f) {
    Character* ch = fx_fakeCharacter(2, 9, 13);
    ch->player = g_players[0];
    ch->playerNumber = 0;
    Vec3f start = {0, 0, 0}, aim = {0, 0, 100};
    FxSprite* beam = laserfx_create(ch, &start, &aim, 12, 20.0f, 1.0f, texAmp, 0.0f, -1, 255, 0, 0, 0, 255, 0);
    return {ch, beam};
}

// Without a hit the beam stays alive: update still returns 1 but clears bit 0 of the beam's flags
// and the spot's flag, and building the beam then yields null. A later hit can therefore show the
// same beam again.
TEST_F(AttachedTest, LaserHidesWhenItsRayMeetsNothing) {
    Laser l = makeLaser();
    ASSERT_NE(l.beam, nullptr);
    EXPECT_EQ(fx_soundsStarted(), std::vector<std::string>{"sound 1232 vol 2000 pan 64 cents 0 fx 0"});
    LaserBeam* b = laserfx_beamOf(l.beam);
    afakes.rayHits = true;
    afakes.hit = {0, 0, 30};
    EXPECT_EQ(laserfx_update(l.beam), 1);
    EXPECT_EQ(b->flags & 1, 1);
    ASSERT_NE(b->spot, nullptr);
    EXPECT_EQ(((LaserSpot*)b->spot->extra)->flags, 1);
    EXPECT_FLOAT_EQ(b->spot->t.position.z, 30.0f);  // nearer than 40: on the hit point
    afakes.rayHits = false;
    EXPECT_EQ(laserfx_update(l.beam), 1);  // alive, but hidden
    EXPECT_EQ(b->flags & 1, 0);
    EXPECT_EQ(((LaserSpot*)b->spot->extra)->flags, 0);
    EXPECT_EQ(laserfx_buildBeam(l.beam, 0), nullptr);
    // The owner pointer still leads to the same slot, so the changed id is what tells that another
    // character is there.
    l.owner->id = 10;  // the slot taken by another character
    EXPECT_EQ(laserfx_update(l.beam), 0);
}

TEST_F(AttachedTest, LaserIsDrawnAtMost3508UnitsLong) {
    Laser l = makeLaser();
    LaserBeam* b = laserfx_beamOf(l.beam);
    afakes.rayHits = true;
    afakes.hit = {0, 0, 5000};
    ((Player*)g_players[0])->eye[0] = 100.0f;
    laserfx_update(l.beam);
    // The stored length keeps the full 5000; the cap of 3508 is applied when the quad is built.
    EXPECT_FLOAT_EQ(b->length, 5000.0f);
    b->flicker = 10.0f;
    EffectVertex* v = (EffectVertex*)laserfx_buildBeam(l.beam, 0);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v[0].z, 3508);
    EXPECT_EQ(v[1].z, 3508);
    EXPECT_EQ(v[2].z, 0);
    EXPECT_EQ(v[0].s - v[3].s, 3508);  // s from the capped length
    EXPECT_EQ(v[1].t, 1984);
}

TEST_F(AttachedTest, LaserSoundStopsOnKillAndOnDelete) {
    for (s32 del = 0; del < 2; del++) {
        fx_resetWorld();
        Laser l = makeLaser();
        ASSERT_NE(l.beam, nullptr);
        // Fetched before the beam goes, because the beam's record is the way to reach the spot.
        FxSprite* spot = laserfx_beamOf(l.beam)->spot;
        if (del) object_delete(&l.beam->head);
        else object_kill(&l.beam->head);
        EXPECT_EQ(fx_soundsStarted().size(), 1u) << (del ? "delete" : "kill");
        EXPECT_TRUE(fx_soundsPlaying().empty()) << (del ? "delete" : "kill");
        if (!del) EXPECT_EQ(spot->head.kind, OBJECT_KIND_KILLED);
    }
}

}  // namespace

// ---- The companion link ----

namespace {

// Tasks share one object kind, so taskKind tells them apart; a killed task leaves that kind and
// drops out of the count.
s32 countTasksOfKind(s32 taskKind) {
    s32 n = 0;
    for (s32 list = 0; list < OBJECT_LIST_COUNT; list++)
        for (ObjectHeader* o = object_lists.heads[list][TASK_OBJECT_KIND]; o != nullptr; o = o->next)
            if (((TimedTask*)o)->taskKind == taskKind) n++;
    return n;
}

}  // namespace

// The link's state drives its beam: a change to 2 makes one, a change to 1 removes it, and an
// unchanged state makes nothing new. The link holds its characters by pointer and A also by id, so
// a reused slot can be told from the character it started with.
TEST_F(AttachedTest, CompanionLinkFollowsTheStateAndEndsWithItsCharacters) {
    Character* a = fx_fakeCharacter(0, 5, 3);
    Character* b = fx_fakeCharacter(1, 1, 1);
    EXPECT_EQ(companionlink_start(nullptr), nullptr);
    TimedTask* task = companionlink_start(a);
    ASSERT_NE(task, nullptr);
    CompanionLink* link = (CompanionLink*)task->data;
    EXPECT_EQ(task->updateIndex, COMPANIONLINK_UPDATE);
    EXPECT_EQ(task->taskKind, COMPANIONLINK_TASK_KIND);
    EXPECT_EQ(link->a, a);
    EXPECT_EQ(link->b, b);
    EXPECT_EQ(link->aId, 5);
    EXPECT_EQ(link->state, 0);

    // B not following A: state 2 with a joint beam on A.
    task_update((ObjectHeader*)task, nullptr);
    EXPECT_EQ(link->state, 2);
    ASSERT_NE(link->beam, nullptr);
    const JointBeam* beam = (const JointBeam*)link->beam->data;
    EXPECT_EQ(beam->character, a);
    EXPECT_EQ(beam->joint, 2);
    EXPECT_EQ(beam->width, 5.0f);
    // The back pointer leads from the beam to the link whose beam field is cleared when the beam
    // is killed.
    EXPECT_EQ(beam->link, task);
    EXPECT_EQ(link->beam->drawIndex, JOINTBEAM_DRAW);
    EXPECT_EQ(countTasksOfKind(JOINTBEAM_TASK_KIND), 1);
    task_update((ObjectHeader*)task, nullptr);  // same state: nothing new
    EXPECT_EQ(countTasksOfKind(JOINTBEAM_TASK_KIND), 1);

    // B follows A: the beam goes.
    b->ownerSlotPlus1 = 1;
    // ownerSlotPlus1 is 1 for slot 0, where A sits, and 0 when B follows nobody.
    task_update((ObjectHeader*)task, nullptr);
    EXPECT_EQ(link->state, 1);
    EXPECT_EQ(link->beam, nullptr);
    EXPECT_EQ(countTasksOfKind(JOINTBEAM_TASK_KIND), 0);

    // A beam killed on its own clears the link's pointer.
    b->ownerSlotPlus1 = 0;
    task_update((ObjectHeader*)task, nullptr);
    ASSERT_NE(link->beam, nullptr);
    object_kill((ObjectHeader*)link->beam);
    EXPECT_EQ(link->beam, nullptr);

    // Message 45 swaps A for another character, with that character's id.
    Character* c = fx_fakeCharacter(2, 9, 1);
    // Old and new character, then their ids. The id must change along with the pointer, or the
    // link would hold c under the id of a.
    ObjectSwapData swap = {a, c, 5, 9};
    task_broadcast(&swap, OBJECT_MSG_SWAP_REFERENCES);
    EXPECT_EQ(link->a, c);
    EXPECT_EQ(link->aId, 9);

    // B changing its id ends the link, and its beam with it.
    link->state = 0;
    // The killed beam left the state at 2, where an update makes nothing new. Forced back to 0,
    // the state changes to 2 again and brings a fresh beam.
    task_update((ObjectHeader*)task, nullptr);
    ASSERT_NE(link->beam, nullptr);
    b->id = 7;
    task_update((ObjectHeader*)task, nullptr);
    EXPECT_EQ(countTasksOfKind(COMPANIONLINK_TASK_KIND), 0);
    EXPECT_EQ(countTasksOfKind(JOINTBEAM_TASK_KIND), 0);
}

// Joint 2 is at height 100 and the quad is centred at 142, 42 above it. The beam's width of 5 goes
// to each side, giving 137 and 147, and x runs from -27 to 27. The eye is also at height 142 and
// straight out along z, so the quad that faces it lies flat at z = 0.
TEST_F(AttachedTest, JointBeamDrawsAQuadFacingTheViewAndEndsWithItsCharacter) {
    Character* a = fx_fakeCharacter(0, 5, 3);
    fx_fakeCharacter(1, 1, 1);
    fx_setJointTranslation(a, 2, 0.0f, 100.0f, 0.0f);
    Player* pl = (Player*)g_players[0];
    pl->eye[0] = 0.0f, pl->eye[1] = 142.0f, pl->eye[2] = 500.0f;
    TimedTask* task = companionlink_start(a);
    task_update((ObjectHeader*)task, nullptr);
    TimedTask* beam = ((CompanionLink*)task->data)->beam;
    ASSERT_NE(beam, nullptr);

    static DisplayListCommand list[64];
    DisplayListCommand* end = task_drawSlot(list, (ObjectHeader*)beam, 0);
    ASSERT_GE(end - list, 2);
    EXPECT_EQ(end[-2].w0 >> 24, 0x01u);  // four vertices
    EXPECT_EQ(end[-1].w0 >> 24, 0x06u);  // triangles (0, 1, 2) and (0, 2, 3)
    // Each index is stored doubled in its own byte: 0, 1, 2 as 00 02 04 and 0, 2, 3 as 00 04 06.
    EXPECT_EQ(end[-1].w0 & 0xFFFFFF, 0x000204u);
    EXPECT_EQ(end[-1].w1, 0x000406u);
    const GfxInputVertex* v = (const GfxInputVertex*)(uintptr_t)end[-2].w1;
    const s16 expect[4][3] = {{27, 137, 0}, {27, 147, 0}, {-27, 147, 0}, {-27, 137, 0}};
    for (s32 i = 0; i < 4; i++) {
        EXPECT_EQ(v[i].x, expect[i][0]) << i;
        EXPECT_EQ(v[i].y, expect[i][1]) << i;
        EXPECT_EQ(v[i].z, expect[i][2]) << i;
    }

    a->id = 6;  // A is gone: the beam ends and draws nothing
    // The draw checks the id itself, with no update in between. It adds no commands, so it returns
    // the list pointer it was given, and it leaves the timer negative to end the beam.
    EXPECT_EQ(task_drawSlot(list, (ObjectHeader*)beam, 0), list);
    EXPECT_LT(beam->timer, 0);
}
