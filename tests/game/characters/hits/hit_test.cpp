// Hits, reaction rules, attacks and reaction sequences on synthetic tables:
// who is hit, the damage, the record and reaction chosen, and slot 25 as
// the attacker when there is no attacking character.
#include <cstdlib>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "game/characters/character.h"
#include "game/characters/character_kind.h"
#include "game/characters/character_kinds.h"
#include "game/characters/character_motion.h"
#include "game/characters/character_raycast.h"
#include "game/characters/hit.h"
#include "game/characters/reaction.h"
#include "game/flow/cutscene_state.h"
#include "support/game_run.h"

namespace {

constexpr s32 kKind = 7;

// A kind's behaviour block: the header, an animation table and a reaction
// table of four records.
struct Block {
    CharacterBehaviourHeader header;
    AnimationEntry animations[2];
    ReactionRecord reactions[4];
    HitRecord hits[4];
};

struct Hits : ::testing::Test {
    HitRecord table[HIT_DEFAULT_RECORDS]{};
    Block block{};
    HitRule rules[4]{};

    void SetUp() override {
        game_test_fresh_heap();
        memset(characters, 0, sizeof(Character) * CHARACTER_SLOTS);
        cutscene_running = 0;
        character_frameFactor = 1.0f;
        character_frameFactor100 = 100;
        // Record i pushes at speed i, so the record applied shows in the speed.
        for (s32 i = 0; i < HIT_DEFAULT_RECORDS; i++) {
            table[i].reactionCode = (u8)(i % 8);
            table[i].damage = 2;
            table[i].pushSpeed = (float)i;
            table[i].gravity = 3.0f;
        }
        character_defaultHitTable = table;
        block.header.reactionTable = (u32)(uintptr_t)block.reactions;
        block.header.reactionTableSize = sizeof block.reactions;
        block.animations[0] = {999, 0, 0};
        block.reactions[0] = {9, {}, 0, 0, 0, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, 0};
        block.reactions[1] = {3, {}, 0, 40, 0, {{5, 0, 20}, {6, 50, 201}, {0, 0, 0}}, 0};
        block.reactions[2] = {4, {}, 0, 0, 0, {{0, 0, 30}, {0, 0, 0}, {0, 0, 0}}, 0};
        block.reactions[3] = {3, {}, 0, 0, 0, {{7, 0, 0}, {0, 0, 0}, {0, 0, 0}}, 0};
        kindBehaviours[kKind] = block.animations;
    }
    void TearDown() override {
        character_defaultHitTable = nullptr;
        kindBehaviours[kKind] = nullptr;
        for (HitRuleSet& s : character_hitRuleSets) s = {0, nullptr};
    }
    Character* body(s32 slot, float x, float z) {
        Character* c = &characters[slot];
        c->classId = 15;
        c->kind = kKind;
        c->health = 10;
        c->playerNumber = 255;
        c->posX = x, c->posZ = z;
        c->bodyRadius = 20, c->bodyHeight = 40, c->bodyCentreY = 40;
        c->reactionTimer = 0;
        c->flagsB = 0x40;
        return c;
    }
};

TEST_F(Hits, AHitFromNoCharacterIsAppliedBySlot25) {
    Character* v = body(4, 0, 0);
    table[3].damage = 0x20 | 0x40 | 3;  // hit flag 2, the victim keeps its heading
    table[3].guard = 0x80 | 12;
    table[3].flags = HIT_FLAG_20 | HIT_FLAG_4;
    table[3].brake = 7;
    v->heading = v->headingTarget = 1000;
    EXPECT_EQ(character_hit(v, 3, 0x4000, 2), 1 << 4);
    const Character* stand = &characters[CHARACTER_OVERFLOW_SLOT];
    EXPECT_EQ(stand->headingTarget, 0x4000);
    EXPECT_EQ(stand->relatedSlot, 3);
    EXPECT_EQ(stand->hitCooldown, HIT_COOLDOWN);
    EXPECT_EQ(stand->lastVictim, 0x80 | 4);
    EXPECT_EQ(v->health, 7);
    EXPECT_EQ(v->speed, 3.0f);
    EXPECT_EQ(v->gravity, 3.0f);
    EXPECT_EQ(v->reactionBrake, 7);
    EXPECT_EQ(v->headingTarget, 1000);
    EXPECT_EQ(v->guardTimer, 12);
    EXPECT_EQ(v->lastAttacker, 0x80 | 2);  // the source's slot
    // The reaction of code 3: record 1, its first stage started.
    EXPECT_EQ(v->reactionTimer, 254);
    EXPECT_EQ(v->animKey, 1);
    EXPECT_EQ(v->reactionStage, 1);
    EXPECT_EQ(v->hitTimer, 40);
    EXPECT_EQ(v->reactionTime, 2000);
    EXPECT_EQ(v->hitFlags, 2 | 0x20 | 4);

    // The damage takes the health to 0, never below; the turn follows the
    // attacker's heading target; only bits 0 to 2 of the damage count.
    v->health = 2;
    v->guardTimer = 0;
    table[5].damage = 0x0F;
    table[5].victimTurn = 0x10;
    EXPECT_EQ(character_hit(v, 5, 0x100, -1), 1 << 4);
    EXPECT_EQ(v->health, 0);
    EXPECT_EQ(v->headingTarget, 0x1100);
    EXPECT_EQ(v->lastAttacker, 0x80 | 0);  // no source: the current character's slot

    // A dead victim, a guarding one, a reacting one, a cutscene: no hit.
    EXPECT_EQ(character_hit(v, 5, 0, -1), 0);
    EXPECT_EQ(character_hit(v, 5 | HIT_EVEN_DEAD, 0, -1), 1 << 4);
    v->health = 5, v->guardTimer = 3, v->reactionTimer = 0;
    EXPECT_EQ(character_hit(v, 5 | HIT_UNLESS_GUARDING, 0, -1), 0);
    v->guardTimer = 0, v->reactionTimer = 9;
    EXPECT_EQ(character_hit(v, 5 | HIT_UNLESS_REACTING, 0, -1), 0);
    cutscene_running = 1;
    EXPECT_EQ(character_hit(v, 5, 0, -1), 0);
    cutscene_running = 0;
    EXPECT_EQ(v->health, 5);
    // A record past the default table: nothing.
    EXPECT_EQ(character_hit(v, 70, 0, -1), 0);
    EXPECT_EQ(v->health, 5);
}

// The record's impact hook comes from the effects' 37-entry table: hook 34
// (past the hit code's old 31 slots) spends an attacker of kind 71; a hook
// past the table runs nothing, and neither does reaction code 39.
// The target finder of swings and missiles: the attacker in slot 0 at the
// origin faces +x (heading 0). Window 20 is 20 x 256 units, 28.1 degrees each
// side; the reach is 3162 (200 with skip slot 254); the pitch window is 32
// units of 256 (45 degrees) around the pitch asked for.
TEST_F(Hits, TheTargetFinderTakesTheNearestHittableCharacterInView) {
    struct Candidate {
        s32 slot;
        float x, y, z;
        u8 reacting, hittable, visible, health;
    };
    struct Case {
        const char* what;
        std::vector<Candidate> candidates;
        s32 skip, pitch, found;
    } cases[] = {
        {"one ahead", {{4, 300, 0, 0, 0, 1, 1, 10}}, 255, 0, 4},
        {"the nearer of two", {{4, 600, 0, 0, 0, 1, 1, 10}, {6, 300, 0, 20, 0, 1, 1, 10}}, 255, 0, 6},
        {"one not reacting beats a nearer one reacting",
         {{4, 600, 0, 0, 0, 1, 1, 10}, {6, 300, 0, 0, 1, 1, 1, 10}}, 255, 0, 4},
        {"a reacting one when no other", {{6, 300, 0, 0, 1, 1, 1, 10}}, 255, 0, 6},
        {"behind", {{4, -300, 0, 0, 0, 1, 1, 10}}, 255, 0, 255},
        {"25 degrees aside", {{4, 300, 0, 139.9f, 0, 1, 1, 10}}, 255, 0, 4},
        {"31 degrees aside", {{4, 300, 0, -180.3f, 0, 1, 1, 10}}, 255, 0, 255},
        {"just within reach", {{4, 3161, 0, 0, 0, 1, 1, 10}}, 255, 0, 4},
        {"at the reach", {{4, 3162, 0, 0, 0, 1, 1, 10}}, 255, 0, 255},
        {"skip 254 shortens the reach", {{4, 201, 0, 0, 0, 1, 1, 10}}, 254, 0, 255},
        {"within the short reach", {{4, 199, 0, 0, 0, 1, 1, 10}}, 254, 0, 4},
        {"not hittable", {{4, 300, 0, 0, 0, 0, 1, 10}}, 255, 0, 255},
        {"not visible this frame", {{4, 300, 0, 0, 0, 1, 0, 10}}, 255, 0, 255},
        {"dead", {{4, 300, 0, 0, 0, 1, 1, 0}}, 255, 0, 255},
        {"the skipped slot", {{4, 300, 0, 0, 0, 1, 1, 10}}, 4, 0, 255},
        // 53 degrees up is 37.7 units of 256: outside pitch 0's window, inside pitch 38's.
        {"too high for pitch 0", {{4, 300, 400, 0, 0, 1, 1, 10}}, 255, 0, 255},
        {"in pitch 38's window", {{4, 300, 400, 0, 0, 1, 1, 10}}, 255, 38, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        Character* a = body(0, 0, 0);
        a->heading = 0;
        for (const Candidate& k : c.candidates) {
            Character* t = body(k.slot, k.x, k.z);
            t->posY = k.y;
            t->reactionTimer = k.reacting ? 20 : 0;
            t->flagsB = k.hittable ? 0x40 : 0;
            t->visibility = k.visible;
            t->health = k.health;
        }
        s16 angle = 0x1111;
        EXPECT_EQ(character_findTargetInView(a, &angle, c.pitch, c.skip, 20), c.found);
        if (c.found != 255) {
            const Character* t = &characters[c.found];
            // The heading that leads to it (a step along heading h is (cos h, -sin h)).
            EXPECT_EQ(angle, (s16)math_angleOfVector(t->posX, -t->posZ)) << "the angle to the target";
        } else {
            EXPECT_EQ(angle, 0x1111) << "no angle without a target";
        }
    }
}

TEST_F(Hits, TheRecordsImpactHookRunsFromTheEffectsTable) {
    Character* v = body(4, 0, 0);
    Character* stand = &characters[CHARACTER_OVERFLOW_SLOT];
    struct Case {
        u8 hook, code;
        s32 standHealth;
    } cases[] = {{34, 3, 0}, {37, 3, 9}, {200, 3, 9}, {34, 39, 9}, {16, 3, 9}};
    for (const Case& c : cases) {
        stand->kind = 71;
        stand->health = 9;
        v->health = 10, v->reactionTimer = 0, v->guardTimer = 0;
        table[3].impactHandler = c.hook;
        table[3].reactionCode = c.code;
        EXPECT_EQ(character_hit(v, 3, 0, 2), 1 << 4) << (int)c.hook;
        EXPECT_EQ(stand->health, c.standHealth) << "hook " << (int)c.hook << " code " << (int)c.code;
    }
}

TEST_F(Hits, TheVictimsRulesChooseWhatTheHitDoes) {
    // The hit is record 11 (code 3) with the rules; the speed tells the record applied.
    struct Case {
        const char* what;
        HitRule rule;
        u8 reacting;
        s32 mask, health;
        float speed;
    };
    const Case cases[] = {
        {"always, record 20", {0, 3, 2, 20}, 0, 1 << 4, 8, 20},
        {"other code: the given record", {0, 4, 2, 20}, 0, 1 << 4, 8, 11},
        {"inverted code match", {0, 4, (s8)0x82, 20}, 0, 1 << 4, 8, 20},
        {"immune", {0, 3, 3, 0}, 0, 0, 10, 0},
        {"only while reacting, not reacting", {3, 3, 3, 0}, 0, 1 << 4, 8, 11},
        {"only while reacting, reacting", {3, 3, 3, 0}, 9, 0, 10, 0},
        {"no damage with record 30", {0, 3, 4, 30}, 0, 1 << 4, 10, 30},
        {"default record 40 as the override", {0, 3, 5, 40}, 0, 1 << 4, 8, 40},
        {"kills only when the damage would", {0, 3, 7, 40}, 0, 1 << 4, 8, 11},
        {"stop and apply the given record", {0, 3, 9, 20}, 0, 1 << 4, 8, 11},
        {"an argument outside the table is skipped", {0, 3, 2, 200}, 0, 1 << 4, 8, 11},
        {"a default record outside the table is skipped", {0, 3, 5, 70}, 0, 1 << 4, 8, 11},
        {"an unknown action is skipped", {0, 3, 99, 20}, 0, 1 << 4, 8, 11},
        {"an unknown condition is skipped", {7, 3, 2, 20}, 0, 1 << 4, 8, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Character* v = body(4, 0, 0);
        v->speed = 0;
        v->reactionTimer = c.reacting;
        v->reactionRuleSet = 5;
        rules[0] = c.rule;
        character_hitRuleSets[5] = {1, rules};
        EXPECT_EQ(character_hit(v, 11 | HIT_WITH_RULES, 0, -1), c.mask);
        EXPECT_EQ(v->health, c.health);
        EXPECT_EQ(v->speed, c.speed);
    }

    // Kill rule: the victim's health is at most the damage: 0, then the override.
    Character* v = body(4, 0, 0);
    v->health = 2;
    v->reactionRuleSet = 5;
    rules[0] = {0, 3, 7, 40};
    EXPECT_EQ(character_hit(v, 11 | HIT_WITH_RULES, 0, -1), 1 << 4);
    EXPECT_EQ(v->health, 0);
    EXPECT_EQ(v->speed, 40.0f);

    // The facing conditions: the attacker stands at -z of the victim, which
    // faces +z (heading 0) or away.
    rules[0] = {1, 3, 2, 20};
    rules[1] = {2, 3, 2, 21};
    character_hitRuleSets[5] = {2, rules};
    Character* attacker = body(6, 0, -100);
    for (s16 heading : {(s16)0, (s16)0x8000}) {
        v = body(4, 0, 0);
        v->heading = heading;
        v->reactionRuleSet = 5;
        s32 delta = character_facingDelta(attacker, v);
        character_applyHitRules(attacker, v, table, 11, 5, 0, 7);
        EXPECT_EQ(v->speed, delta < 16385 ? 20.0f : 21.0f) << heading;
    }

    // The rule set by the victim's byte (its low seven bits): 0 and 56 or
    // more are none; 55 is the last set of the table.
    struct SetCase {
        u8 byte;
        const HitRuleSet* set;
    } sets[] = {{0, nullptr},   {5, &character_hitRuleSets[5]}, {0x85, &character_hitRuleSets[5]},
                {55, &character_hitRuleSets[55]}, {56, nullptr}, {127, nullptr}, {0x80, nullptr}};
    for (const SetCase& c : sets) {
        v->reactionRuleSet = c.byte;
        EXPECT_EQ(character_hitRuleSetOf(v), c.set) << (int)c.byte;
    }
    // A rule set of 56 or more acts as none: the given record applies.
    v = body(4, 0, 0);
    v->reactionRuleSet = 60;
    rules[0] = {0, 3, 3, 0};
    EXPECT_EQ(character_hit(v, 11 | HIT_WITH_RULES, 0, -1), 1 << 4);
    EXPECT_EQ(v->speed, 11.0f);
}

TEST_F(Hits, AnAttackAtAPointHitsEverybodyInReachButItsSource) {
    table[9].strikeRadius = 10;  // radius 40 x 0.5 = 20
    table[9].damage = 4;
    Character* near = body(1, 30, 0);   // touches the strike sphere
    Character* source = body(2, 0, 10);
    Character* guarded = body(3, -10, 0);
    guarded->guardTimer = 5;
    Character* far = body(4, 60, 0);
    Character* flat = body(5, 0, -5);
    flat->bodyHeight = 0;  // a point attack never hits a body without height
    s32 mask = character_attackAt(9, 2, 0, 0, 0, 40, 0, nullptr);
    EXPECT_EQ(mask, 1 << 1);
    EXPECT_EQ(near->health, 6);
    EXPECT_EQ(source->health, 10);
    EXPECT_EQ(guarded->health, 10);
    EXPECT_EQ(far->health, 10);
    EXPECT_EQ(flat->health, 10);
    EXPECT_EQ(characters[CHARACTER_OVERFLOW_SLOT].attack, 0);  // the attack ended with its hit
    EXPECT_EQ(characters[CHARACTER_OVERFLOW_SLOT].sightOrigin, nullptr);

    // With HIT_MAY_HIT_SOURCE the source is hit too.
    table[9].flags = HIT_MAY_HIT_SOURCE;
    EXPECT_EQ(character_attackAt(9, 2, 0, 0, 0, 40, 0, nullptr), 1 << 1 | 1 << 2);
    // Above the body: the squashed height keeps the strike out.
    EXPECT_EQ(character_attackAt(9, 2, 0, 0, 0, 120, 0, nullptr), 0);
}

TEST_F(Hits, ABoxAttackHitsInItsBoxAndStaysActiveWithItsFlag) {
    Character* attacker = body(0, 0, 0);
    attacker->scaleX = attacker->scaleY = 1.0f;
    attacker->headingDeg = 90.0f;  // the box's forward axis is +z
    attacker->flagsB = 0;
    attacker->attack = 1 + 12;
    attacker->attackTimer = 255.0f;
    table[12].flags = HIT_BOX | HIT_STAYS_ACTIVE;
    table[12].strikeTurn = 4;     // half width 20
    table[12].reach = 10;         // depth 50
    table[12].strikeRadius = 99;  // a sideways offset of 99 x 5: nothing in reach
    table[12].strikeHeight = 10;  // height 40
    body(1, 10, 60);
    EXPECT_EQ(character_performAttack(attacker, 255), 0);
    table[12].strikeRadius = 0;
    Character* inside = body(1, 10, 60);   // forward 60 < 20 + 50, lateral 10 < 20 + 20
    Character* beside = body(2, 45, 10);   // lateral 45
    Character* beyond = body(3, 0, 75);    // forward 75
    EXPECT_EQ(character_performAttack(attacker, 255), 1 << 1);
    EXPECT_EQ(inside->health, 8);
    EXPECT_EQ(beside->health, 10);
    EXPECT_EQ(beyond->health, 10);
    EXPECT_EQ(attacker->attack, 13);  // stays active
    EXPECT_EQ(attacker->lastVictim, 0x80 | 1);
    table[12].flags = HIT_BOX;
    EXPECT_EQ(character_performAttack(attacker, 255), 1 << 1);
    EXPECT_EQ(attacker->attack, 0);
    // A timed attack runs out.
    attacker->attack = 13;
    attacker->attackTimer = 0.5f;
    EXPECT_EQ(character_performAttack(attacker, 255), 0);
    EXPECT_EQ(attacker->attack, 0);
}

TEST_F(Hits, ReactionsFindTheirRecordAndPlayStageByStage) {
    Character* c = body(3, 0, 0);
    EXPECT_EQ(character_findAnimKey(3, c), 1);
    EXPECT_EQ(character_findAnimKey(4, c), 2);
    EXPECT_EQ(character_findAnimKey(77, c), 0);
    block.header.reactionTableSize = 20;  // smaller than one record
    EXPECT_EQ(character_findAnimKey(3, c), 0);
    block.header.reactionTableSize = sizeof block.reactions;
    c->kind = 255;
    EXPECT_EQ(character_findAnimKey(3, c), 0);
    c->kind = kKind;

    // Record 1: stage 0 for 20 x 100, stage 1 until its animation ends, then the end.
    c->reactionTimer = 254;
    c->reactionStage = 0;
    c->animKey = 1;
    c->followScriptId = 33;
    c->heading = 100;
    c->headingTarget = 100;
    character_playAnimKey(3, c);
    EXPECT_EQ(c->reactionStage, 1);
    EXPECT_EQ(c->reactionTime, 2000);
    for (int i = 0; i < 19; i++) character_updateReaction(c);
    EXPECT_EQ(c->reactionStage, 1);
    EXPECT_EQ(c->reactionTime, 100);
    character_updateReaction(c);
    EXPECT_EQ(c->reactionStage, 2);
    EXPECT_EQ(c->reactionTime, 20000);
    EXPECT_EQ(c->flagsA & 8, 8u);  // lasts until its animation ends
    EXPECT_EQ(c->hitFlags & 1, 1);
    c->reactionTime = 0;  // the animation ended
    character_updateReaction(c);  // stage 2 has no animation: finished
    EXPECT_EQ(c->reactionTimer, 0);
    EXPECT_EQ(c->flagsA & 8, 0u);
    EXPECT_EQ(c->pendingScriptId, 33);  // handed back to the script
    EXPECT_EQ(c->scriptHeading, 100);

    // A first stage without animation finishes at once, keeping its duration.
    c->reactionTimer = 254;
    c->reactionStage = 0;
    c->animKey = 2;
    character_playAnimKey(3, c);
    EXPECT_EQ(c->reactionTimer, 0);
    EXPECT_EQ(c->reactionTime, 3000);

    // A counted reaction ends with its count.
    c->reactionTimer = 2;
    c->reactionStage = 0;
    c->animKey = 1;
    character_playAnimKey(3, c);
    character_updateReaction(c);
    EXPECT_EQ(c->reactionTimer, 1);
    character_updateReaction(c);
    EXPECT_EQ(c->reactionTimer, 0);
    EXPECT_EQ(c->speed, 0.0f);

    // A dead player with the two-stage record plays stage 0 and dies at
    // stage 1 instead of playing it.
    c->playerNumber = 0;
    c->health = 0;
    c->reactionTimer = 254;
    c->reactionStage = 0;
    c->animKey = 1;
    character_playAnimKey(3, c);
    EXPECT_EQ(c->reactionStage, 1);
    EXPECT_EQ(c->reactionTime, 2000);
    character_playAnimKey(3, c);
    EXPECT_EQ(c->reactionStage, 3);
    EXPECT_EQ(c->reactionTime, 2000);  // stage 1 never started
}

TEST_F(Hits, AShotHitsALivingUnguardedCharacterWithItsShotRecord) {
    Character* shooter = body(0, 0, -500);
    Character* v = body(4, 0, 0);
    table[16].damage = 5;
    RayHit hit{};
    hit.kind = RAYHIT_BODY;
    hit.character = v;
    hit.direction = {0, 0, 1};
    v->guardTimer = 4;  // guarding: no effect at all
    EXPECT_EQ(character_applyShot(shooter, &hit, 2), 2);
    EXPECT_EQ(v->health, 10);
    v->guardTimer = 0;
    EXPECT_EQ(character_applyShot(shooter, &hit, 2), 2);  // shot 2: record 16
    EXPECT_EQ(v->health, 5);
    EXPECT_EQ(v->speed, 16.0f);
    EXPECT_EQ(characters[CHARACTER_OVERFLOW_SLOT].relatedSlot, 1);  // the shooter is the source
    hit.kind = RAYHIT_NONE;
    EXPECT_EQ(character_applyShot(shooter, &hit, 2), 0);
}

}  // namespace
