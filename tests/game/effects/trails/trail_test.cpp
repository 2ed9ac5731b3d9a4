// The character trails: ground tracks cut to their length and fading when
// stopped; joint puff streams stopped by preset, waiting for their model and
// the snort; the speed streak's alpha along its path; the source trail's
// cut; the side wakes' points and their stop; the ground fire's keep-alive.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/Effects/Blood/emitter.h"
#include "game/Effects/CharacterFlameThrower/groundfire.h"
#include "game/Effects/GroundTrack/groundtrack.h"
#include "game/Effects/PuffStream/puffstream.h"
#include "game/Effects/SourceTrail/sourcetrail.h"
#include "game/Effects/SpeedStreak/speedstreak.h"
#include "game/Effects/StateWatch/statewatch.h"
#include "game/Effects/Wake/wake.h"
#include "game/core/object.h"
#include "game/core/timed_task.h"
#include "game/core/view.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/objects/quad.h"
#include "game/particles/charfx.h"
#include "game/player/player_record.h"
#include "game/player/player_state.h"
#include "support/effect_harness.h"
#include "trail_fakes.h"

namespace {

// Gives each test a fresh world with one character, a flat floor at height 0 and four player
// records held in the fixture's own buffer. Most tests then drive the update functions by hand,
// one call standing for one frame, and read the result from the object lists or from the effect's
// own data. Tests that loop over cases call SetUp themselves, because objects and character state
// of one case would otherwise carry over into the next.
class CharacterTrails : public ::testing::Test {
protected:
    void SetUp() override {
        fx_resetWorld();
        playerCountMinusOne = 0;
        game_frameTime = 1.0f;
        // Two ticks a frame, so the timers checked below fall by 2 for each update: five updates
        // take 300 to 290.
        game_frameTicks = 2;
        // Clearing the record also sets the floor's height to 0; only the ground switch is then
        // turned on.
        memset(&trailFakes, 0, sizeof trailFakes);
        trailFakes.ground = true;
        savedRecords = playerRecords;
        playerRecords = records.data();
        for (s32 n = 0; n < 4; n++) {  // every view's eye
            float* eye = player_get(n)->eye;
            eye[0] = eye[2] = 0.0f;
            eye[1] = 1000.0f;
        }
        // This global outlives a test, so it is emptied here; the snort test reads it to tell
        // whether a watcher is running.
        snort_watcher = nullptr;
        charfx_clearLists();
        ch = fx_fakeCharacter(2, 40, 24);
        // Far below the floor at 0, so the liquid surface stays well away from the character.
        ch->liquidSurfaceY = -10000.0f;
    }
    void TearDown() override { playerRecords = savedRecords; }
    // Takes a pointer to anything that begins with an ObjectHeader. Tests call it after the kill,
    // so it relies on the object's memory still being readable then.
    static bool killed(const void* h) { return ((const ObjectHeader*)h)->kind <= OBJECT_KIND_KILLED; }
    static s32 count(const std::string& prefix) {
        s32 n = 0;
        for (const std::string& c : fx_calls) n += c.compare(0, prefix.size(), prefix) == 0;
        return n;
    }
    // The live particle systems of a class.
    static std::vector<ParticleSystem*> systems(u32 psClass) {
        std::vector<ParticleSystem*> out;
        // A system may sit in any list under the normal or the late kind, so both are walked.
        // Stopped systems that have not been killed yet are still linked and are returned too.
        for (s32 list = 0; list < OBJECT_LIST_COUNT; list++)
            for (s32 kind : {PSYS_KIND, PSYS_KIND_LATE})
                for (ObjectHeader* o = object_lists.heads[list][kind]; o != nullptr; o = o->next)
                    if (((ParticleSystem*)o)->t.psClass == psClass) out.push_back((ParticleSystem*)o);
        return out;
    }
    // The kind of the character's effect link that names the effect, -1 for none.
    s32 linkKindOf(void* effect) const {
        // The lookup fills in the link only when it finds one, hence the early return of -1 before
        // the link is read.
        CharacterEffectLink* link = nullptr;
        if (!charfx_findEffect(*charfx_listOf(ch), effect, &link)) return -1;
        return link->kind;
    }
    // Returns the first match in list order, or null when no task of that kind is linked; enough
    // for tests that expect a single one.
    static TimedTask* firstTask(s32 taskKind) {
        for (s32 list = 0; list < OBJECT_LIST_COUNT; list++)
            for (s32 kind : {TASK_OBJECT_KIND, TASK_OBJECT_KIND_LATE})
                for (ObjectHeader* o = object_lists.heads[list][kind]; o != nullptr; o = o->next)
                    if (((TimedTask*)o)->taskKind == taskKind) return (TimedTask*)o;
        return nullptr;
    }
    Character* ch = nullptr;
    // Four records back to back, because SetUp writes an eye for players 0 to 3.
    std::vector<u8> records = std::vector<u8>(4 * PLAYER_RECORD_SIZE);  // every view's player
    u8* savedRecords = nullptr;
};

// The sum of the steps of the points that have an older neighbour.
template <typename Point>
float trackLength(ParticleSystem* s) {
    float sum = 0.0f;
    // headSlot is the free slot that the next push fills, so the newest point is the one before
    // it.
    s32 slot = psys_ringPrevious(s, s->headSlot);
    // Stops one short of the count: the tail's step leads to a point that is no longer in the
    // ring. Empty and single-point rings give 0. Fourteen points with steps of 100 give 13 x 100 =
    // 1300.
    for (s32 i = 0; i + 1 < s->count; i++, slot = psys_ringPrevious(s, slot))
        sum += ((Point*)psys_element(s, slot, sizeof(Point)))->step;
    return sum;
}

// ---- Ground tracks ----

TEST_F(CharacterTrails, GroundTracksAreCutToTheLengthOfTheirKindAndViews) {
    // The same kind gets a shorter track with two views (260) than with one (500), while kind 37
    // has its own length, alpha and width.
    struct Case {
        u8 kind;
        s32 viewsMinusOne;
        float length;
        u8 newestAlpha;
    } cases[] = {{3, 1, 260.0f, 180}, {3, 0, 500.0f, 180}, {37, 0, 800.0f, 200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        // Starts over for each case, since the last one left its track in the lists and its
        // character 1500 units further on.
        SetUp();
        ch->kind = c.kind;
        ch->scaleX = 1.0f;
        playerCountMinusOne = c.viewsMinusOne;
        TimedTask* task = charspawn_runHook(ch, 0, 255, 1);
        ASSERT_NE(task, nullptr);
        GroundTrackTaskData* d = (GroundTrackTaskData*)task->data;
        // Thirty steps of 50 make 1500 units, well past the longest limit of 800, so the cut is
        // reached in all three cases.
        for (s32 frame = 0; frame < 30; frame++) {
            ch->posX += 50.0f;
            // Must come before the system's update: the first call is what creates the track that
            // psys_update is then given.
            charspawn_updateTrack(task);
            ASSERT_NE(d->track, nullptr);
            psys_update(&d->track->head, nullptr);
        }
        ParticleSystem* s = d->track;
        EXPECT_NEAR(trackLength<GroundTrackPoint>(s), c.length, 0.01f);
        const GroundTrackPoint* newest = groundtrack_point(s, psys_ringPrevious(s, s->headSlot));
        const GroundTrackPoint* tail = groundtrack_point(s, s->tail);
        // The path is straight along x, so the span between the ends must equal the summed steps.
        // For 260 that is five whole steps of 50 and a last one of 10, which shows that the tail's
        // position moved and not only its stored step.
        EXPECT_NEAR(newest->position.x - tail->position.x, c.length, 0.01f);  // the tail moved onto the cut
        EXPECT_EQ(newest->alpha, c.newestAlpha);
        EXPECT_EQ(tail->alpha, 0);
        EXPECT_FLOAT_EQ(tail->halfWidth, c.kind == 37 ? 36.0f : 40.0f);
    }
}

TEST_F(CharacterTrails, AStillCharacterEndsItsTrackWhichFadesAndWalkingStartsANewOne) {
    TimedTask* task = charspawn_runHook(ch, 0, 255, 1);
    GroundTrackTaskData* d = (GroundTrackTaskData*)task->data;
    ch->posX += 40.0f;
    charspawn_updateTrack(task);
    ParticleSystem* first = d->track;
    ASSERT_NE(first, nullptr);
    psys_update(&first->head, nullptr);
    charspawn_updateTrack(task);  // a step of 0
    EXPECT_EQ(d->track, nullptr);
    // Both directions of the link are cut: the task forgets the track and the track forgets the
    // task, so each can end without the other.
    EXPECT_EQ(groundtrack_data(first)->task, nullptr);
    EXPECT_EQ(first->behaviour, 0);
    // The mask looks at bits 0, 1 and 3 only: after the stop bit 1 is clear and the other two are
    // set.
    EXPECT_EQ(first->t.flags & 0x0B, 0x09);
    EXPECT_EQ(first->t.timer, 40);
    // Sets the timer by hand to check one moment of the fade without running the frames before it:
    // 30 of the 40 left gives an alpha of 180.
    first->t.timer = 30;
    groundtrack_shape(first, 0);
    EXPECT_EQ(groundtrack_data(first)->alpha, 180);
    // A jump of more than 300 units lays nothing either; walking on does.
    ch->posX += 301.0f;
    charspawn_updateTrack(task);
    EXPECT_EQ(d->track, nullptr);
    // The step is measured from where the jump landed. Had the old position been kept, this would
    // count as 321 units and again lay nothing.
    ch->posX += 20.0f;
    charspawn_updateTrack(task);
    ASSERT_NE(d->track, nullptr);
    EXPECT_NE(d->track, first);
    // The task's end stops its track; its character going ends the task.
    ch->classId = 0;
    // A classId of 0 marks the character as gone; the task answers by setting its timer below
    // zero.
    charspawn_updateTrack(task);
    EXPECT_LT(task->timer, 0);
}

TEST_F(CharacterTrails, ATrackIsDrawnAsABandThatRepeatsAPairWhereItsPhaseWraps) {
    TimedTask* task = charspawn_runHook(ch, 0, 255, 1);
    ch->posX += 40.0f;
    charspawn_updateTrack(task);
    ParticleSystem* s = ((GroundTrackTaskData*)task->data)->track;
    ASSERT_NE(s, nullptr);
    groundtrack_data(s)->alpha = 128;
    // Empties the ring by hand, so the three points written below are the only ones drawn and slot
    // 0 holds the oldest.
    s->count = s->tail = s->headSlot = 0;
    const float phases[] = {7000.0f, 8000.0f, 100.0f};  // oldest first; wraps before the newest
    for (s32 i = 0; i < 3; i++) {
        GroundTrackPoint* p = groundtrack_point(s, s->headSlot);
        memset(p, 0, sizeof *p);
        p->position = {0.0f, 0.0f, 100.0f * (float)i};
        p->phase = phases[i];
        // With a side of (1, 0) and a half width of 10, the two edges must come out at x = 10 and
        // x = -10.
        p->halfWidth = 10.0f;
        p->sideX = 1.0f;
        p->alpha = 200;
        psys_ringPush(s);
    }
    DisplayListCommand list[64];
    DisplayListCommand* end = groundtrack_draw(s, list, 0);
    std::vector<std::string> geometry;
    std::vector<const EffectVertex*> loads;
    for (const DisplayListCommand* c = list; c < end; c++) {
        // The second word of a vertex load carries the address of its vertices, which lets the
        // test read the coordinates that were written.
        if ((c->w0 >> 24) == 0x01) loads.push_back((const EffectVertex*)(uintptr_t)c->w1);
        // Five characters keep the command's name and vertex count and drop the rest, so the list
        // below compares only the order of loads and triangles.
        if ((c->w0 >> 24) == 0x01 || (c->w0 >> 24) == 0x06) geometry.push_back(dl_describe_effect(*c).substr(0, 5));
    }
    // Three points make two segments. Each loads its own four vertices, because the middle pair
    // needs a different t in each of them.
    EXPECT_EQ(geometry, (std::vector<std::string>{"VTX 4", "TRI2 ", "VTX 4", "TRI2 "}));
    ASSERT_EQ(loads.size(), 2u);
    EXPECT_EQ(dl_describe_effect(*(end - 1)), "TRI2 0 1 2 / 1 3 2");
    // First segment: the newest pair and the wrapped copy of the next, a
    // whole 8192 lower; the second segment starts from the second copy.
    EXPECT_EQ(loads[0][0].t, 100);
    // 8000 - 8192 = -192, so t runs from 100 down to -192 across the segment. Using 8000 here
    // would stretch the texture over 7900 units the wrong way.
    EXPECT_EQ(loads[0][2].t, (s16)(8000 - 0x2000));
    EXPECT_EQ(loads[1][0].t, 8000);
    EXPECT_EQ(loads[1][2].t, 7000);
    EXPECT_EQ(loads[0][0].x, 10);
    EXPECT_EQ(loads[0][1].x, -10);
    EXPECT_EQ(loads[0][0].s, 0x7FF);
    EXPECT_EQ(loads[0][1].s, 0);
    EXPECT_EQ(loads[0][0].a, 100);  // 200 x 128 / 256
}

// ---- Puff streams and the snort ----

TEST_F(CharacterTrails, Message6StopsTheStreamsOfItsPresetOnly) {
    // Each preset is stopped once with a stream of every preset running, so a stop that reached a
    // neighbour would show up.
    for (s32 preset = 0; preset < PUFF_PRESETS; preset++) {
        SCOPED_TRACE(preset);
        SetUp();
        ParticleSystem* streams[PUFF_PRESETS];
        for (s32 p = 0; p < PUFF_PRESETS; p++) ASSERT_NE(streams[p] = psys_createSet3(ch, p, 300, 1, 255, 1), nullptr);
        // The call names a preset and no character; the streams are told apart by their
        // presetIndex alone.
        puffstream_stopPreset(preset);
        for (s32 p = 0; p < PUFF_PRESETS; p++) {
            const bool stopped = p == preset;
            EXPECT_EQ(streams[p]->behaviour, stopped ? 0 : PUFF_HANDLER_SET) << p;
            EXPECT_EQ((streams[p]->t.flags & PUFF_EMITTING) == 0, stopped) << p;
            // The stop adds bits 0 and 2 to the 0x02 that a running stream already has.
            EXPECT_EQ(puffstream_data(streams[p])->streamFlags, stopped ? 0x07 : 0x02) << p;
        }
    }
}

TEST_F(CharacterTrails, AStreamThatLosesItsModelWaitsAndRestartsWithTheTimeItHadLeft) {
    ParticleSystem* s = psys_createSet3(ch, 2, 300, 1, 255, 1);
    ASSERT_NE(s, nullptr);
    // Linked to its character, as a character effect keeps it: the waiting
    // task and then the restarted stream take its place in the links.
    ASSERT_NE(charfx_attach(s, ch, PUFF_LINK_STREAM), nullptr);
    for (s32 i = 0; i < 5; i++) psys_update(&s->head, nullptr);
    EXPECT_GT(s->count, 0);
    EXPECT_EQ(s->t.timer, 290);
    // Kept so that the same joints can be handed back later; a null pointer is how the effects see
    // that the model is missing.
    void* joints = ch->joints;
    ch->joints = nullptr;
    psys_update(&s->head, nullptr);
    EXPECT_EQ(s->behaviour, 0);
    TimedTask* wait = firstTask(PUFF_WAIT_TASK_KIND);
    ASSERT_NE(wait, nullptr);
    EXPECT_EQ(wait->updateIndex, PUFF_WAIT_UPDATE);
    // 290 less the 2 ticks of the frame in which the joints were found missing: the waiting task
    // takes over the time left, not the full 300.
    EXPECT_EQ(wait->timer, 288);
    EXPECT_EQ(wait->flags & TASK_FLAG_COUNTDOWN, TASK_FLAG_COUNTDOWN);
    EXPECT_EQ(linkKindOf(wait), PUFF_LINK_WAITING);
    puffstream_waitUpdate(wait);  // still no model: it waits
    EXPECT_GE(wait->timer, 0);
    ch->joints = joints;
    // A value that is neither 300 nor 288, so the restarted stream's timer can only have come from
    // the waiting task at the moment of the restart.
    wait->timer = 250;
    puffstream_waitUpdate(wait);
    EXPECT_LT(wait->timer, 0);
    ParticleSystem* again = nullptr;
    // The stopped stream is still in the lists until it is killed, so the new one is found by
    // leaving the old one out.
    for (ParticleSystem* p : systems(PUFF_CLASS))
        if (p != s) again = p;
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(puffstream_data(again)->presetIndex, 2);
    EXPECT_EQ(again->t.timer, 250);
    EXPECT_EQ(again->t.flags & PSYS_TIMED, PSYS_TIMED);
    EXPECT_EQ(linkKindOf(again), PUFF_LINK_STREAM);
    // The stopped stream lets go of its link when it dies.
    object_kill(&s->head);
    // The old stream's death must not take the link that now belongs to its successor, which the
    // next line checks.
    EXPECT_EQ(linkKindOf(s), -1);
    EXPECT_EQ(linkKindOf(again), PUFF_LINK_STREAM);
}

TEST_F(CharacterTrails, AStreamNotLinkedToItsCharacterWaitsAndRestartsUnlinked) {
    ParticleSystem* s = psys_createSet3(ch, 1, 300, 0, 255, 1);
    ASSERT_NE(s, nullptr);
    void* joints = ch->joints;
    ch->joints = nullptr;
    psys_update(&s->head, nullptr);
    TimedTask* wait = firstTask(PUFF_WAIT_TASK_KIND);
    ASSERT_NE(wait, nullptr);
    EXPECT_EQ(linkKindOf(wait), -1);
    ch->joints = joints;
    puffstream_waitUpdate(wait);
    // Two systems: the stopped stream, not yet killed, and its replacement.
    ASSERT_EQ(systems(PUFF_CLASS).size(), 2u);
    for (ParticleSystem* p : systems(PUFF_CLASS)) EXPECT_EQ(linkKindOf(p), -1);
}

TEST_F(CharacterTrails, TheSnortWatcherPuffsOnlyAfterMoreThan200TicksOfAnimation124) {
    // At 2 ticks a frame these are 100 and 202 ticks, one on each side of the 200 limit.
    for (s32 frames : {50, 101}) {
        SCOPED_TRACE(frames);
        SetUp();
        ch->animId = 124;
        snort_watch(ch);
        ASSERT_NE(snort_watcher, nullptr);
        // Held separately because the global is cleared when the watcher ends, and its timer is
        // read after that.
        TimedTask* w = snort_watcher;
        for (s32 f = 0; f < frames; f++) snort_watchUpdate(w);  // 2 ticks a frame
        // Leaving the animation is what makes the watcher decide; while animation 124 lasts it
        // only counts.
        ch->animId = 1;
        snort_watchUpdate(w);
        EXPECT_LT(w->timer, 0);
        EXPECT_EQ(snort_watcher, nullptr);
        const size_t streams = systems(PUFF_CLASS).size();
        EXPECT_EQ(streams, frames > 100 ? 2u : 0u);
        EXPECT_EQ(firstTask(SNORT_STOP_TASK_KIND) != nullptr, frames > 100);
    }
}

// ---- The speed streak ----

TEST_F(CharacterTrails, AStreakPointsAlphaFollowsItsPathDistanceFromTheTail) {
    ch->speed = 20.0f;
    ParticleSystem* s = streak_start(ch, 255, 1);
    ASSERT_NE(s, nullptr);
    // The tail, a point on the ramp, the ramp's end at 314, and one beyond it that must get no
    // more than the end does.
    const float distances[] = {0.0f, 100.0f, 314.0f, 400.0f};
    for (float dist : distances) {
        StreakPoint* p = streak_point(s, s->headSlot);
        memset(p, 0, sizeof *p);
        p->timeLeft = 13.0f;
        p->pathDistance = dist;
        psys_ringPush(s);
    }
    streak_move(s, 0);
    // The alpha climbs in proportion to the distance and stays at 155 from 314 on: 155 x 100 / 314
    // = 49.4, stored as 49.
    const u8 expected[] = {0, 49, 155, 155};
    for (s32 i = 0; i < 4; i++) EXPECT_EQ(streak_point(s, i)->alpha, expected[i]) << i;
    // Slowing below 15 stops the laying at once.
    ch->speed = 14.9f;
    streak_lay(s, 0);
    EXPECT_EQ(s->behaviour, 0);
    EXPECT_EQ(s->t.flags & STREAK_FADING, STREAK_FADING);
}

// ---- Source trails ----

TEST_F(CharacterTrails, ASourceTrailOf1300IsCutTo1198WithItsTailOnTheCut) {
    TrailSourceCharacter src = {ch, ch->id, {}};
    ParticleSystem* s = psys_createSet14(&src, 0, sizeof src, 255, 1);
    ASSERT_NE(s, nullptr);
    // Read before the trail dies, so that the glow's own end can be checked afterwards.
    Particle* glow = sourcetrail_data(s)->glow;
    ASSERT_NE(glow, nullptr);
    s->count = s->tail = s->headSlot = 0;
    for (s32 i = 0; i < 14; i++) {
        TrailPoint* p = sourcetrail_point(s, s->headSlot);
        memset(p, 0, sizeof *p);
        p->position = {100.0f * (float)i, 0.0f, 0.0f};
        // The oldest point has no step, which leaves 13 steps of 100 for the 14 points.
        p->step = i == 0 ? 0.0f : 100.0f;
        psys_ringPush(s);
    }
    sourcetrail_cut(s, 0);
    EXPECT_NEAR(trackLength<TrailPoint>(s), 1198.0f, 0.01f);
    // The newest point is at 1300, so the cut falls at 102. The point at 0 goes, the one at 100
    // moves up to 102 as the new tail, and the twelve from 200 to 1300 stay.
    EXPECT_EQ(s->count, 13);
    EXPECT_NEAR(sourcetrail_point(s, s->tail)->position.x, 1300.0f - 1198.0f, 0.01f);
    EXPECT_EQ(sourcetrail_point(s, psys_ringPrevious(s, s->headSlot))->alpha, 255);
    EXPECT_EQ(sourcetrail_point(s, s->tail)->alpha, 0);
    // The character going ends the trail and its glow.
    ch->classId = 0;
    psys_update(&s->head, nullptr);
    EXPECT_TRUE(killed(s));
    EXPECT_TRUE(killed(glow));
}

// ---- Side wakes ----

TEST_F(CharacterTrails, AStillCharacterLaysNoWakePointsAndAMovingOneSpreadsThemApart) {
    WakeOwner owner;
    // Zeroing leaves the wake and task slots empty before the pair is started.
    memset(&owner, 0, sizeof owner);
    owner.character = ch;
    owner.characterId = ch->id;
    owner.sideDistance = 30.0f;
    wake_startPair(&owner);
    ASSERT_NE(owner.leftWake, nullptr);
    ASSERT_NE(owner.rightWake, nullptr);
    for (s32 f = 0; f < 10; f++) {
        psys_update(&owner.leftWake->head, nullptr);
        psys_update(&owner.rightWake->head, nullptr);
    }
    EXPECT_EQ(owner.leftWake->count, 0);
    // Standing still must not build up a remainder either, or the first step afterwards would lay
    // a point too early.
    EXPECT_EQ(wake_data(owner.leftWake)->accumulator, 0.0f);
    for (s32 f = 0; f < 3; f++) {
        ch->posZ += 100.0f;
        psys_update(&owner.leftWake->head, nullptr);
        psys_update(&owner.rightWake->head, nullptr);
    }
    ASSERT_GT(owner.leftWake->count, 0);
    ASSERT_GT(owner.rightWake->count, 0);
    // The tail is the oldest point of each wake, so both sides are compared at the start of the
    // walk.
    const WakePoint* l = wake_point(owner.leftWake, owner.leftWake->tail);
    const WakePoint* r = wake_point(owner.rightWake, owner.rightWake->tail);
    // Walking along +z, class 6 lies toward +x and class 7 toward -x, each
    // spreading away from the other.
    EXPECT_GT(l->x, 0.0f);
    EXPECT_LT(r->x, 0.0f);
    EXPECT_GT(l->spreadX, 0.0f);
    EXPECT_LT(r->spreadX, 0.0f);
    // Without its model the wake stops and its waiting task restarts it.
    ParticleSystem* old = owner.leftWake;
    void* joints = ch->joints;
    ch->joints = nullptr;
    psys_update(&old->head, nullptr);
    EXPECT_EQ(old->behaviour, 0);
    EXPECT_EQ(owner.leftWake, nullptr);
    // The owner's slots change hands: the wake's empties while the waiting task fills its own, and
    // the restart reverses this.
    ASSERT_NE(owner.leftTask, nullptr);
    TimedTask* wait = owner.leftTask;
    wake_waitUpdate(wait);
    EXPECT_EQ(owner.leftTask, wait);  // waits for the model
    ch->joints = joints;
    wake_waitUpdate(wait);
    EXPECT_EQ(owner.leftTask, nullptr);
    ASSERT_NE(owner.leftWake, nullptr);
    EXPECT_NE(owner.leftWake, old);
    EXPECT_LT(wait->timer, 0);
}

TEST_F(CharacterTrails, AStoppedWakeLetsGoOfItsOwnerAndIsMessagedAndKilledWithoutIt) {
    WakeOwner owner;
    memset(&owner, 0, sizeof owner);
    owner.character = ch;
    owner.characterId = ch->id;
    owner.sideDistance = 30.0f;
    wake_startPair(&owner);
    // Taken before the stop, which empties the owner's slots while the wakes themselves live on.
    ParticleSystem* left = owner.leftWake;
    ParticleSystem* right = owner.rightWake;
    wake_stopPair(&owner);
    EXPECT_EQ(owner.leftWake, nullptr);
    EXPECT_EQ(owner.rightWake, nullptr);
    // Without this the wake would go on pointing at an owner that may be freed before it.
    EXPECT_EQ(wake_data(left)->owner, nullptr);
    EXPECT_EQ(wake_data(left)->flags & WAKE_STOPPED, WAKE_STOPPED);
    EXPECT_EQ(left->behaviour, 0);
    // The owner is gone: its bytes must stay as they are.
    memset(&owner, 0xA5, sizeof owner);
    WakeOwner before = owner;
    // The message names its character by address and id; it is sent while both stopped wakes are
    // still alive and without an owner.
    u32 stop[2] = {(u32)(uintptr_t)ch, ch->id};
    psys_sendMessage(stop, WAKE_MSG_STOP);
    object_kill(&left->head);
    object_kill(&right->head);
    EXPECT_TRUE(killed(left));
    EXPECT_EQ(memcmp(&owner, &before, sizeof owner), 0);
    // A wake still owned clears its slot when killed.
    memset(&owner, 0, sizeof owner);
    owner.character = ch;
    owner.characterId = ch->id;
    ParticleSystem* w = wake_create(&owner, WAKE_CLASS_RIGHT);
    // Creating a wake directly also enters it in the owner's slot for its side, here the right
    // one.
    ASSERT_EQ(owner.rightWake, w);
    object_kill(&w->head);
    EXPECT_EQ(owner.rightWake, nullptr);
}

// ---- Ground fire ----

TEST_F(CharacterTrails, OneMissedCallEndsBothGroundFirePieces) {
    StateWatch* w = (StateWatch*)object_create(STATEWATCH_KIND, 1, STATEWATCH_SIZE, 1, 255, 1);
    ASSERT_NE(w, nullptr);
    // Clears only what follows the header, which object_create has filled in and the object lists
    // depend on. The glow and spark hooks start as null, so the first calls below make new pieces.
    memset((u8*)w + sizeof(ObjectHeader), 0, STATEWATCH_SIZE - sizeof(ObjectHeader));
    w->character = ch;
    w->id = ch->id;
    Quad* glow = groundfire_keepGlow(w);
    Emitter* sparks = groundfire_keepSparks(w);
    ASSERT_NE(glow, nullptr);
    ASSERT_NE(sparks, nullptr);
    EXPECT_EQ(w->hooks.glow, glow);
    EXPECT_EQ(w->hooks.sparks, sparks);
    for (s32 frame = 0; frame < 3; frame++) {
        // Frame 0 makes no further call, because creating the pieces already counts as its mark.
        // In later frames the keep calls come before the updates, since each update uses up the
        // mark.
        if (frame > 0) {
            EXPECT_EQ(groundfire_keepGlow(w), glow);  // marked, not made again
            EXPECT_EQ(groundfire_keepSparks(w), sparks);
        }
        quad_update(&glow->head, nullptr);
        emitter_update(&sparks->head, nullptr);
        ASSERT_FALSE(killed(sparks));
        ASSERT_EQ(glow->updateHandler, GROUNDFIRE_GLOW_UPDATE);
    }
    // A frame without the calls.
    quad_update(&glow->head, nullptr);
    // The sparks are killed in this very update, whereas the glow only loses its handlers and is
    // flagged to end by itself.
    emitter_update(&sparks->head, nullptr);
    EXPECT_TRUE(killed(sparks));
    EXPECT_EQ(glow->updateHandler, 0);
    EXPECT_EQ(glow->expiryHandler, 0);
    EXPECT_EQ(glow->t.flags & QUAD_END_AT_LAST, QUAD_END_AT_LAST);
    // Both hooks are emptied, so the next keep call makes a new piece instead of marking one that
    // is ending.
    EXPECT_EQ(w->hooks.glow, nullptr);
    EXPECT_EQ(w->hooks.sparks, nullptr);
    // Burning again makes new pieces; an owner that has gone is not written.
    Quad* glow2 = groundfire_keepGlow(w);
    ASSERT_NE(glow2, nullptr);
    // Any id other than the character's 40 will do: it makes the watch look like one that now
    // belongs to somebody else.
    w->id = 99;
    groundfire_glowExpire(glow2);
    // The hook still names the glow, which shows that the expiry compared the ids before clearing
    // anything.
    EXPECT_EQ(w->hooks.glow, glow2);
}

}  // namespace
