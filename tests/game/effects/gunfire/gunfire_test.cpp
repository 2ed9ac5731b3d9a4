// The gunfire task (alternating hands, its stop on an animation change, the
// target's shake, rumble and shot count, message 0) and the sweep task
// (shots and sway over several frames).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "game/Effects/Gunfire/gunfire.h"
#include "game/Effects/fxsprite.h"
#include "game/characters/character.h"
#include "game/core/math_trig.h"
#include "game/core/object.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/frontend/fade.h"
#include "game/frontend/frontend_page.h"
#include "game/particles/pad.h"
#include "game/particles/pad_state.h"
#include "game/player/player_record.h"
#include "game/player/player_state.h"
#include "game/objects/weapons/shot.h"
#include "game/player/view_shake.h"
#include "support/effect_harness.h"

namespace {

enum : s32 { SHOOTER_SLOT = 4, TARGET_SLOT = 0, ANIMATION = 0x12 };

std::vector<std::string> callsStartingWith(const char* prefix) {
    std::vector<std::string> out;
    for (const std::string& c : fx_calls)
        if (c.rfind(prefix, 0) == 0) out.push_back(c);
    return out;
}

// The shots fired (tracer sprites), oldest first, as "from X Y Z dir X Y Z
// speed S width W length L alpha A shooter yes|no hits 0|1 end E attack C
// views V owner O list L", with the point and direction of their line; and
// how far each flew ahead when fired (its pre-advance, in frame time).
struct ShotsFired {
    std::vector<std::string> text;
    std::vector<float> advance;
};
ShotsFired shotsFired() {
    std::vector<FxSprite*> sprites;
    for (s32 list = 0; list < OBJECT_LIST_COUNT; list++)
        for (s32 kind : {FXSPRITE_KIND, FXSPRITE_KIND_LATE, FXSPRITE_KIND_SORTED})
            for (ObjectHeader* o = object_lists.heads[list][kind]; o != nullptr; o = o->next)
                if (((FxSprite*)o)->updateHandler == SHOT_TRACER_UPDATE) sprites.push_back((FxSprite*)o);
    // Objects are linked newest first.
    ShotsFired out;
    for (auto it = sprites.rbegin(); it != sprites.rend(); ++it) {
        const FxSprite* sp = *it;
        const ShotTracer* tr = (const ShotTracer*)sp->extra;
        const Vec3f& o = tr->hit.origin;
        const Vec3f& d = tr->hit.direction;
        char text[400];
        snprintf(text, sizeof text,
                 "from %g %g %g dir %.4f %.4f %.4f speed %g width %g length %g alpha %d shooter %s hits %d end %d "
                 "attack %d views %d owner %d list %d",
                 o.x, o.y, o.z, d.x, d.y, d.z, tr->speed, sp->t.halfWidth, sp->t.halfHeight, (int)sp->t.alpha,
                 tr->shooter != nullptr ? "yes" : "no", (tr->flags & SHOT_HITS_CHARACTERS) ? 1 : 0,
                 (int)tr->endHandler, (int)tr->attackCode, (int)sp->t.viewMask[0], (int)sp->head.ownerTag,
                 (int)sp->head.list);
        out.text.push_back(text);
        // The sprite starts at the line's point and moves velocity x advance.
        const float along = (sp->t.position.x - o.x) * d.x + (sp->t.position.y - o.y) * d.y +
                            (sp->t.position.z - o.z) * d.z;
        out.advance.push_back(tr->speed != 0.0f ? along / tr->speed : 0.0f);
    }
    return out;
}

TimedTask* onlyTask() {
    ObjectHeader* head = object_lists.heads[GUNFIRE_TASK_LIST][TASK_OBJECT_KIND];
    EXPECT_NE(head, nullptr);
    if (head != nullptr) EXPECT_EQ(head->next, nullptr);
    return (TimedTask*)head;
}

// Four zeroed player records in place of the game's, for one test.
struct PlayerRecords {
    std::vector<u8> block = std::vector<u8>(4 * PLAYER_RECORD_SIZE, 0);
    u8* saved = playerRecords;
    PlayerRecords() { playerRecords = block.data(); }
    ~PlayerRecords() { playerRecords = saved; }
};

class Gunfire : public ::testing::Test {
protected:
    void SetUp() override {
        fx_resetWorld();
        cutscene_running = 0;
        game_frameTime = 1.0f;
        game_frameTicks = 2;
        shooter = fx_fakeCharacter(SHOOTER_SLOT, 40, 8);
        shooter->animId = (s16)(ANIMATION << 8 | 3);
        shooter->visibility = 0xF;  // hidden: no light and no spurt draws
    }
    Character* shooter = nullptr;
};

TEST_F(Gunfire, ShotsOfOneFrameAlternateHands) {
    fxtask_characterKind39(shooter, nullptr, 0, ANIMATION);
    TimedTask* task = onlyTask();
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->taskKind, GUNFIRE_TASK_KIND);
    EXPECT_EQ(task->updateIndex, GUNFIRE_TASK_UPDATE);
    EXPECT_EQ(task->flags, 0);  // not timed: it ends by its own test
    // Per shot: half width, length and alpha of the shot, then the gap 4 + 4r.
    // Frame time 9 from a timer at 0: -9, gap 6 -> -3, gap 6 -> 3: two shots.
    fx_random_floats({0.0f, 0.0f, 0.5f, 0.0f, 0.0f, 0.5f});
    game_frameTime = 9.0f;
    gunfire_updateTask(task);
    EXPECT_EQ(callsStartingWith("muzzle"), (std::vector<std::string>{"muzzle hand 0", "muzzle hand 1"}));
    EXPECT_FLOAT_EQ(((GunfireTask*)task->data)->fireTimer, 3.0f);
    const auto shots = shotsFired().text;
    ASSERT_EQ(shots.size(), 2u);
    EXPECT_NE(shots[0].find("from 0 50 0"), std::string::npos) << shots[0];
    EXPECT_NE(shots[1].find("from 10 50 0"), std::string::npos) << shots[1];
    EXPECT_NE(shots[0].find("speed 252 width 75 length 502"), std::string::npos) << shots[0];
    EXPECT_NE(shots[0].find("shooter yes hits 1 end 4 attack 44 views 255 owner 255 list 1"), std::string::npos)
        << shots[0];

    // The next frame goes on with the hand after the last one.
    fx_calls.clear();
    fx_random_floats({0.0f, 0.0f, 0.0f});
    game_frameTime = 4.0f;
    gunfire_updateTask(task);
    EXPECT_EQ(callsStartingWith("muzzle"), (std::vector<std::string>{"muzzle hand 0"}));
}

TEST_F(Gunfire, StopsAtOnceWhenTheShooterIsDone) {
    struct Case {
        const char* what;
        void (*change)(Character*);
    };
    const Case cases[] = {
        {"another animation", [](Character* c) { c->animId = (s16)((ANIMATION + 1) << 8); }},
        {"slot freed", [](Character* c) { c->classId = 0; }},
        {"kind 255", [](Character* c) { c->kind = 255; }},
        {"id changed", [](Character* c) { c->id = 41; }},
        {"a cutscene", [](Character*) { cutscene_running = 1; }},
    };
    for (const Case& c : cases) {
        SetUp();
        fxtask_characterKind39(shooter, nullptr, 0, ANIMATION);
        TimedTask* task = onlyTask();
        c.change(shooter);
        game_frameTime = 9.0f;
        gunfire_updateTask(task);
        EXPECT_EQ(task->timer, -1) << c.what;
        EXPECT_TRUE(callsStartingWith("muzzle").empty()) << c.what;
    }
}

TEST_F(Gunfire, MuzzleTakesOnlyHandsZeroAndOne) {
    gunfire_muzzle(shooter, 2, 255, 1);
    gunfire_muzzle(shooter, -1, 255, 1);
    gunfire_muzzle(nullptr, 0, 255, 1);
    EXPECT_TRUE(fx_calls.empty());
    EXPECT_TRUE(shotsFired().text.empty());
    gunfire_muzzle(shooter, 1, 255, 1);
    EXPECT_EQ(callsStartingWith("muzzle"), (std::vector<std::string>{"muzzle hand 1"}));
    EXPECT_EQ(shotsFired().text.size(), 1u);
}

TEST_F(Gunfire, PlayerTargetShakesRumblesAndCountsShots) {
    PlayerRecords records;
    Character* target = fx_fakeCharacter(TARGET_SLOT, 1, 1);
    Player* p = player_get(2);
    p->playerNumber = 2;
    target->player = (u8*)p;
    CharacterBrain brain;
    memset(&brain, 0, sizeof brain);
    target->brain = &brain;
    fxtask_characterKind39(shooter, target, 5, ANIMATION);
    TimedTask* task = onlyTask();
    ASSERT_NE(task, nullptr);
    ViewShake* shake = (ViewShake*)task->attached[0];
    ASSERT_NE(shake, nullptr);
    EXPECT_EQ(shake->head.player, 2);
    EXPECT_EQ(shake->head.flags & VIEW_SHAKE_TIMED, 0);  // lives as long as the task
    EXPECT_FLOAT_EQ(shake->head.amplitude[1], 20.0f);

    // Player 3's pad (mask 4) sits on port 2 and can rumble; no fade or zoom.
    u8 savedPorts[PAD_PORTS], savedPresent[PAD_PORTS];
    memcpy(savedPorts, pad_playerPort, sizeof savedPorts);
    memcpy(savedPresent, pad_rumblePresent, sizeof savedPresent);
    FadeView savedFade[FADE_VIEWS];
    memcpy(savedFade, fade_views, sizeof savedFade);
    memset(fade_views, 0, sizeof fade_views);
    pad_playerPort[2] = 2;
    pad_rumblePresent[2] = 1;
    frontendPage = 0;
    game_paused = game_pauseRequest = game_pauseHold = 0;
    pad_pauseStopRequest = 0;
    auto rumbles = [] {
        std::vector<const RumbleRequest*> out;
        for (s32 list = 0; list < OBJECT_LIST_COUNT; list++)
            for (ObjectHeader* o = object_lists.heads[list][PAD_RUMBLE_KIND]; o != nullptr; o = o->next)
                out.push_back((const RumbleRequest*)o);
        return out;
    };

    // First frame: no shot yet (timer 5), the rumble at once, then every 250 ticks.
    fx_random_ints({2});  // level 3 + 2
    game_frameTime = 1.0f;
    game_frameTicks = 2;
    gunfire_updateTask(task);
    ASSERT_EQ(rumbles().size(), 1u);
    const RumbleRequest* r = rumbles()[0];
    EXPECT_EQ(r->params.timer, 30);
    EXPECT_EQ(r->params.level, 5);
    EXPECT_EQ(r->params.playerMask, 4);
    EXPECT_EQ(r->header.ownerTag, 255);
    EXPECT_EQ(r->header.list, 1);
    EXPECT_EQ(brain.shotCount, 0);
    fx_calls.clear();
    game_frameTime = 5.0f;
    gunfire_updateTask(task);  // one shot; 248 ticks of the 250 left
    EXPECT_EQ(brain.shotCount, 1);
    EXPECT_EQ(rumbles().size(), 1u);  // no new rumble
    memcpy(pad_playerPort, savedPorts, sizeof savedPorts);
    memcpy(pad_rumblePresent, savedPresent, sizeof savedPresent);
    memcpy(fade_views, savedFade, sizeof savedFade);

    // The shooter's record going away ends the task, and the shake with it.
    ObjectAboutData gone = {shooter, 0};
    memcpy(&gone.tag, &shooter->id, 1);
    gunfire_onMessage(task, &gone, OBJECT_MSG_RECORD_GONE);
    EXPECT_EQ(task->attached[0], nullptr);
    EXPECT_EQ(shake->header.kind, OBJECT_KIND_KILLED);
    EXPECT_EQ(task->kind, OBJECT_KIND_KILLED);
}

TEST_F(Gunfire, MessageWithoutTargetIgnoresOtherRecords) {
    fxtask_characterKind39(shooter, nullptr, 0, ANIMATION);
    TimedTask* task = onlyTask();
    ObjectAboutData other = {&characters[7], 0};  // id byte 0, the unset target's id
    gunfire_onMessage(task, &other, OBJECT_MSG_RECORD_GONE);
    EXPECT_EQ(task->kind, TASK_OBJECT_KIND);
}

// ---- Sweep ----

TimedTask* makeSweep(float rate, float yawRate) {
    TimedTask* task = task_create(100, -1, SWEEP_TASK_UPDATE, -1, TASK_FLAG_COUNTDOWN, 0, sizeof(SweepTask), 9, 0);
    SweepTask s;
    memset(&s, 0, sizeof s);
    s.yaw = 1.0f;
    s.pitch = -0.25f;
    s.muzzle = {100.0f, 20.0f, -40.0f};
    s.shotSpeed = 60.0f;
    s.inverseSpeed = 1.0f / 60.0f;
    s.maxTime = 30.0f;
    s.yawAmplitude = 0.5f;
    s.yawRate = yawRate;
    s.rate = rate;
    memcpy(task->data, &s, sizeof s);
    return task;
}

TEST_F(Gunfire, SweepShotsFollowTheSwayFrameByFrame) {
    TimedTask* task = makeSweep(2.0f, 0.6f);
    // Rate 2, frame time 1: the first frame holds 2 units (one shot, 1 left
    // over), each later one 3 (two shots). A shot's phase step is the rate
    // times the frame's share per unit (1/2, then 1/3); its advance is the
    // share times the units still left after it.
    struct Shot {
        float phase, advance;
    };
    const Shot expected[] = {{0.0f, 0.5f}, {0.3f, 2.0f / 3}, {0.5f, 1.0f / 3}, {0.7f, 2.0f / 3}, {0.9f, 1.0f / 3}};
    for (s32 frame = 0; frame < 3; frame++) sweep_updateTask(task);
    const ShotsFired shots = shotsFired();
    ASSERT_EQ(shots.text.size(), 5u);
    for (size_t i = 0; i < shots.text.size(); i++) {
        Vec3f dir;
        math_directionFromAngles(&dir, 1.0f + sinf(expected[i].phase) * 0.5f, -0.25f, 5.0f);
        const float length = sqrtf(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
        char want[400];
        snprintf(want, sizeof want, "from 100 20 -40 dir %.4f %.4f %.4f speed 60 width 55 length 250 alpha 200 "
                 "shooter no hits 0 end -1 attack 0 views 255 owner 9 list 0",
                 dir.x / length, dir.y / length, dir.z / length);
        EXPECT_EQ(shots.text[i], want) << "shot " << i;
        EXPECT_NEAR(shots.advance[i], expected[i].advance, 1e-4f) << "shot " << i;
    }
    EXPECT_NEAR(((SweepTask*)task->data)->yawPhase, 1.1f, 1e-5f);
    EXPECT_FLOAT_EQ(((SweepTask*)task->data)->accumulator, 1.0f);
}

TEST_F(Gunfire, SweepWithoutAWholeUnitFiresNothingAndWrapsThePhases) {
    TimedTask* task = makeSweep(0.25f, 1.0f);
    SweepTask* s = (SweepTask*)task->data;
    s->yawPhase = 7.0f;    // past one turn
    s->pitchPhase = -1.0f;
    sweep_updateTask(task);
    EXPECT_TRUE(shotsFired().text.empty());
    EXPECT_NEAR(s->yawPhase, 7.0f - 6.2831855f, 1e-4f);
    EXPECT_NEAR(s->pitchPhase, 6.2831855f - 1.0f, 1e-4f);
    EXPECT_FLOAT_EQ(s->accumulator, 0.25f);
}

}  // namespace
