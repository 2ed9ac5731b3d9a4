// The movement reactions of the impact hooks, by attacker and victim pair:
// what they make and the fields they set, the hit kind they rewrite.
#include <gtest/gtest.h>

#include "actions_fixture.h"
#include "game/Effects/FlatEffect/flatfx.h"
#include "game/characters/character_event_fields.h"
#include "game/core/object.h"
#include "game/core/timed_task.h"
#include "game/Effects/Blood/blood.h"
#include "game/Effects/Blood/emitter.h"
#include "game/particles/particle.h"
#include "game/particles/charfire.h"
#include "game/objects/spritefx.h"
#include "game/characters/hit.h"
#include "game/player/action.h"
#include "game/player/action_impact.h"
#include "game/characters/character_kinds.h"
#include "game/levels/attachment.h"

using namespace player_actions_test;

namespace {

struct Impacts : ::testing::Test, Fixture {
    Character* attacker = nullptr;
    Character* victim = nullptr;
    u8 kind = 12;
    void SetUp() override {
        setUp();
        attacker = current(4);  // the hit's current character is the attacker
        victim = &characters[6];
        victim->classId = 2;
        victim->health = 10;
        victim->id = 7;
        kind = 12;
    }
};

}  // namespace

// The particles alive (a surface burst throws a shower of them).
s32 particles() {
    s32 n = 0;
    for (s32 list = 0; list < 2; list++)
        for (u32 kind : {(u32)PARTICLE_KIND, (u32)PARTICLE_KIND_TYPE1, (u32)PARTICLE_KIND_TYPE2})
            for (ObjectHeader* o = object_lists.heads[list][kind]; o != nullptr; o = o->next) n++;
    return n;
}

// A spent missile: a sticking kind attaches its model to a dead victim and
// is spent either way; other kinds are not spent; a class-25 victim gets the
// turned mark for every kind; kind 17 bursts first.
TEST_F(Impacts, StickMissile) {
    struct Row {
        u16 kind;
        u8 victimHealth;
        u32 victimClass;
        s32 set;  // the set attached at the victim's joint 12, 0 none
        u8 attackerHealthAfter;
    };
    const Row rows[] = {
        {2, 0, 2, 42, 0},
        {18, 0, 2, 47, 0},
        {3, 0, 2, 57, 0},
        {6, 0, 2, 81, 0},
        {2, 5, 2, 0, 0},  // a live victim: no model, still spent
        {7, 0, 25, 0, 1},  // does not stick, not spent, but marked
    };
    // The victim's skeleton: 20 joints, all at the origin.
    static FloatMatrix joints[20];
    for (FloatMatrix& m : joints) {
        memset(&m, 0, sizeof m);
        for (s32 k = 0; k < 4; k++) m.m[k][k] = 1.0f;
    }
    for (const Row& r : rows) {
        SetUp();
        victim->joints = joints;
        victim->kind = 50;
        kindJointCounts[50] = 20;
        attacker->scaleX = 1.5f;
        attacker->health = 1;
        character_events(attacker)->variantKind = r.kind;
        victim->health = r.victimHealth;
        victim->classId = r.victimClass;
        mvmt_imp_stick_missile(attacker, victim, &kind);
        // The missile's model stays on the victim at joint 12, at the missile's scale.
        EXPECT_EQ(setsOn(victim), r.set != 0 ? std::vector<s32>{r.set} : std::vector<s32>{}) << r.kind;
        Attachment* stuck = attach_listHead;
        if (r.set != 0 && stuck != nullptr) {
            EXPECT_EQ(stuck->joint, 12) << r.kind;
            EXPECT_EQ(stuck->scale, 1.5f) << r.kind;
        }
        victim->joints = nullptr;
        kindJointCounts[50] = 0;
        EXPECT_EQ(attacker->health, r.attackerHealthAfter) << r.kind;
        EXPECT_EQ(object_lists.heads[0][FLATFX_KIND] != nullptr, r.victimClass == 25) << r.kind;
    }

    // The mark's angles: level flight along heading 0x4000.
    SetUp();
    victim->classId = 25;
    attacker->speed = 10.0f;
    attacker->scriptHeading = 0x4000;
    attacker->posX = 1.5f, attacker->posY = 2.0f, attacker->posZ = -3.0f;
    mvmt_imp_stick_missile(attacker, victim, &kind);
    ObjectHeader* mark = object_lists.heads[0][FLATFX_KIND];
    ASSERT_NE(mark, nullptr);
    FlatEffect* e = (FlatEffect*)mark;
    EXPECT_EQ(e->mode, FLATFX_MODE_TURNED);
    EXPECT_EQ(e->angleA, 0) << "256 as a byte angle";
    EXPECT_EQ(e->angleB, 128);
    EXPECT_EQ(mark->ownerTag, 255);

    SetUp();
    character_events(attacker)->variantKind = 17;
    victim->kind = 165;  // a surface of shower preset 0
    mvmt_imp_stick_missile(attacker, victim, &kind);
    EXPECT_TRUE(setsOn(victim).empty());
    EXPECT_GT(particles(), 0) << "the surface burst's shower";
}

// The bleeding tasks running (a bleeding impact starts one).
s32 bleedTasks() {
    s32 n = 0;
    for (s32 list = 0; list < 2; list++)
        for (ObjectHeader* o = object_lists.heads[list][TASK_OBJECT_KIND]; o != nullptr; o = o->next)
            n += ((TimedTask*)o)->taskKind == BLEED_TASK_KIND;
    return n;
}

// The grabs link the current character's target to it at the entry's joint,
// only for a player victim; entry 15 always ends with its surface burst.
TEST_F(Impacts, Grabs) {
    struct Row {
        void (*hook)(Character*, Character*, u8*);
        u8 attackerKind;
        u32 victimClass;
        s32 joint;      // -1: no grab
        u32 argument;
    };
    const Row rows[] = {
        {mvmt_imp_bleed_and_grab, 30, 1, 6, 0x60000},
        {mvmt_imp_bleed_and_grab, 30, 2, -1, 0},
        {mvmt_imp_grab, 30, 1, 7, 0x70000},
        {mvmt_imp_grab, 30, 2, -1, 0},
        {mvmt_imp_grab_or_burst, 142, 1, 20, 0x140000},
        {mvmt_imp_grab_or_burst, 30, 1, 6, 0x60000},
        {mvmt_imp_grab_or_burst, 30, 2, -1, 0},
    };
    for (const Row& r : rows) {
        SetUp();
        Character* g = &characters[9];
        g->classId = 2;
        attacker->targetSlot = 9;
        attacker->kind = r.attackerKind;
        victim->classId = r.victimClass;
        victim->kind = 165;  // bleeds the default blood
        action_argument = 0;
        r.hook(attacker, victim, &kind);
        if (r.joint < 0) {
            EXPECT_EQ(g->ownerSlotPlus1, 0);
            EXPECT_EQ(victim->guardTimer, 0);
        } else {
            EXPECT_EQ(g->ownerSlotPlus1, 5);
            EXPECT_EQ(g->carryPose, (u32)r.joint);
            EXPECT_EQ(g->childKeepsScale, 4);
            EXPECT_EQ(attacker->guardTimer, 255);
            EXPECT_EQ(victim->guardTimer, 200);
            EXPECT_EQ(action_argument, r.argument);
        }
        EXPECT_EQ(bleedTasks(), r.hook == mvmt_imp_bleed_and_grab ? 1 : 0) << "the victim bleeds";
        if (r.hook == mvmt_imp_grab_or_burst) EXPECT_GT(particles(), 0) << "the surface burst's shower";
    }
}

TEST_F(Impacts, MotionAndScripts) {
    mvmt_imp_flag_attacker(attacker, victim, &kind);
    EXPECT_EQ(attacker->scriptVar[1], 1u);

    character_events(victim)->hitScriptId = 44;
    attacker->script = (u8*)&kind;
    mvmt_imp_run_hit_script(attacker, victim, &kind);
    EXPECT_EQ(attacker->scriptId, 44);
    EXPECT_EQ(attacker->script, nullptr);

    attacker->speed = 3.0f;
    mvmt_imp_recoil(attacker, victim, &kind);
    EXPECT_EQ(attacker->lateralSpeed, -5.0f);
    EXPECT_EQ(attacker->gravity, 5.0f);
    EXPECT_EQ(attacker->velY, 12.0f);
    attacker->speed = 0.0f;
    mvmt_imp_recoil(attacker, victim, &kind);
    EXPECT_EQ(attacker->lateralSpeed, 5.0f);

    attacker->gravity = 1.0f;
    mvmt_imp_heavy(attacker, victim, &kind);
    EXPECT_EQ(attacker->gravity, 5.0f);

    // Pushed away from (-2641, 3039): the attacker 400 east of it.
    attacker->posX = -2641.0f - 400.0f;
    attacker->posZ = 3039.0f;
    auto emitters = [] {
        s32 n = 0;
        for (s32 list = 0; list < 2; list++)
            for (ObjectHeader* o = object_lists.heads[list][EMITTER_KIND]; o != nullptr; o = o->next) n++;
        return n;
    };
    victim->kind = 1;  // a player
    s32 emittersBefore = emitters();
    mvmt_imp_push_from_point(attacker, victim, &kind);
    EXPECT_FLOAT_EQ(victim->speed, 12.0f);
    // The player's wound: a blood drip and its cone.
    EXPECT_GT(emitters(), emittersBefore);

    mvmt_imp_none(attacker, victim, &kind);
    EXPECT_EQ(kind, 12);
}

TEST_F(Impacts, GroundMarkAndSmoke) {
    character_strikePoint[0] = 1.0f, character_strikePoint[1] = 2.0f, character_strikePoint[2] = 3.0f;
    victim->reactionRuleSet = 0x84;
    mvmt_imp_ground_mark(attacker, victim, &kind);
    victim->reactionRuleSet = 0x85;
    mvmt_imp_ground_mark(attacker, victim, &kind);
    mvmt_imp_set_up_smoke(attacker, victim, &kind);
    // The chips at the point are a left-out; the smoke is two sprite emitters
    // and a fire on the victim.
    auto count = [](u32 kind) {
        s32 n = 0;
        for (s32 list = 0; list < 2; list++)
            for (ObjectHeader* o = object_lists.heads[list][kind]; o != nullptr; o = o->next) n++;
        return n;
    };
    EXPECT_EQ(count(SPRITEFX_EMITTER_KIND), 2) << "flame and smoke";
    ASSERT_EQ(count(CHARFIRE_KIND), 1);
    ObjectHeader* fire = object_lists.heads[0][CHARFIRE_KIND];
    if (fire == nullptr) fire = object_lists.heads[1][CHARFIRE_KIND];
    EXPECT_EQ(((CharacterFire*)fire)->character, victim);
}

// Entry 30 kills the victim and takes the hit over; kind 83 only bleeds.
TEST_F(Impacts, Fatal) {
    // The victim dies as a character with a brain, within the counted slots.
    CharacterBrain victimBrain = {};
    playerCount = 7;
    victim->brain = &victimBrain;
    victim->kind = 165;  // bleeds the default blood
    mvmt_imp_fatal(attacker, victim, &kind);
    EXPECT_EQ(victim->kindMode, 3);        // a corpse
    EXPECT_EQ(victimBrain.deathKind, 8);   // killed with death kind 8
    EXPECT_TRUE(victim->flagsB & 0x200);  // marked dead
    EXPECT_EQ(bleedTasks(), 1);
    EXPECT_EQ(victim->health, 0);
    EXPECT_EQ(kind, 39);

    SetUp();
    victimBrain = {};
    playerCount = 7;
    victim->brain = &victimBrain;
    victim->kind = 83;
    mvmt_imp_fatal(attacker, victim, &kind);
    EXPECT_EQ(victim->kindMode, 0);  // not a corpse
    EXPECT_FALSE(victim->flagsB & 0x200);
    EXPECT_EQ(bleedTasks(), 1);
    EXPECT_EQ(victim->health, 10);
    EXPECT_EQ(kind, 12);

    // Kind 136 makes a quick attacker skip three events.
    for (u8 cooldown : {54, 55}) {
        SetUp();
        victim->kind = 136;
        victim->brain = nullptr;
        attacker->hitCooldown = cooldown;
        attacker->animEventIndex = 2;
        mvmt_imp_fatal(attacker, victim, &kind);
        EXPECT_EQ(attacker->animEventIndex, cooldown <= 54 ? 5 : 2);
    }
}
