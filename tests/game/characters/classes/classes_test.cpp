// The scripted, flying, carrying and small character classes over a few
// updates, with the steps they call in other modules (behaviour, pose,
// reaction, carrying, cutscene, sounds, effects) replaced by recorders.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/characters/aim.h"
#include "game/characters/character.h"
#include "game/objects/laserfx.h"
#include "game/objects/spritespray.h"
#include "game/characters/character_classes.h"
#include "game/characters/character_update.h"
#include "game/Effects/CharacterRibbon/charribbon.h"
#include "game/Effects/FxUtil/fxutil.h"
#include "game/particles/particle_presets.h"
#include "game/objects/burst_model.h"
#include "game/objects/fxpresets.h"
#include "game/objects/spritefx.h"
#include "game/objects/weapons/projectile_launch.h"
#include "game/objects/weapons/weapon_fire.h"
#include "game/objects/fxcallbacks.h"
#include "game/Effects/GroundSlam/groundslam.h"
#include "game/Effects/TwinBarrel/twinbarrel.h"
#include "game/Effects/JointBand/jointband.h"
#include "game/Effects/ClassHooks/classhooks.h"
#include "game/Effects/Scatter/scatter.h"
#include "game/Effects/ParticleSystem/psys.h"
#include "game/Effects/LevelHooks/levelhooks.h"
#include "game/Effects/Gunfire/spritefx_callbacks.h"
#include "game/objects/burst_family.h"
#include "game/objects/weapons/explosion.h"
#include "game/levels/eye_effects.h"
#include "game/Effects/PuffStream/puffstream.h"
#include "game/core/object.h"
#include "game/characters/character_motion.h"
#include "game/characters/character_fade.h"
#include "game/levels/attachment.h"
#include "game/levels/dynmodel.h"
#include "game/characters/character_slots.h"
#include "game/characters/character_spawn.h"
#include "game/characters/spawn.h"
#include "game/characters/animation.h"
#include "game/core/math_vec.h"
#include "game/core/prop.h"
#include "game/flow/cutscene.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/frame_draw.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/flow/mode_object.h"
#include "game/flow/mode.h"
#include "game/flow/msg_state.h"
#include "game/frontend/frontend_page.h"
#include "port.h"
#include "game/frontend/match_start.h"
#include "game/characters/character_raycast.h"
#include "game/levels/cast.h"
#include "game/levels/prop_fields.h"
#include "game/particles/pad_state.h"
#include "game/player/action.h"
#include "game/player/player_record.h"
#include "game/sound/sound_effects.h"
#include "support/game_run.h"

namespace {

std::vector<std::string> calls;
u8 scriptByte;
s32 disposeAnswer = 0;
Prop hookProp;
bool hookPropPresent = false;

void record(const std::string& what) { calls.push_back(what); }

// The sounds the real character sounds asked for since the test's sound
// reset, as "sound ID": the queued requests (also those dropped since, out of
// hearing or stopped), then the sounds started directly.
std::vector<std::string> soundsAsked() {
    std::vector<std::string> out;
    for (s32 i = 0; i < sound_requestCount; i++) out.push_back("sound " + std::to_string(sound_requests[i].id));
    for (const SoundSlot& slot : sound_slots) {
        if (slot.handle == 0) continue;
        bool ofRequest = false;  // a request's sound is listed once
        for (s32 i = 0; i < sound_requestCount; i++) ofRequest |= sound_requests[i].handle == slot.handle;
        if (!ofRequest) out.push_back("sound " + std::to_string(slot.id & 0x7FFF));
    }
    return out;
}

}  // namespace

// ---- The recorders ----

void character_updateBehaviour(Character* ch) { record("behaviour"); }
void character_updatePose(Character* ch) { record("pose"); }
void character_updateReaction(Character* ch) { record("reaction"); }
void character_tryPickUp(Character* ch) { record("tryPickUp"); }
void character_updateCarried(Character* ch) { record("carried"); }
void character_integrateMotion(Character* ch) { record("integrate"); }
void character_applyFlagRequests(Character* ch) { record("flagRequests"); }
s32 character_disposeCorpseWhenDue(Character* ch) {
    record("dispose");
    return disposeAnswer;
}
void cutscene_updateActor(Character* ch, s32 slot, s32 column) { record("cutsceneActor"); }
void character_playAnimation(Character* ch, s32 animation, s32 hold, float speed, float blend, float start, float loop) {
    record("anim " + std::to_string(character_slotOf(ch)) + " " + std::to_string(animation));
}
void character_free(Character* ch, s32 mode) {
    record("free " + std::to_string(mode));
    ch->classId = 0;
}
void fx_startCharacterEffect(s32 slot, s32 a, s32 b, s32 c, s32 owner, s32 list) {
    record("effect " + std::to_string(slot) + " " + std::to_string(a));
}
Prop* prop_findById(s32 id) { return id == 249 && hookPropPresent ? &hookProp : nullptr; }
void character_attachTo(Character* c, s32 carrierSlot) {
    record("attachTo " + std::to_string(character_slotOf(c)) + " " + std::to_string(carrierSlot));
    c->carriedBy = (u8)(carrierSlot + 100);
}
// The turret's aiming services: the bearing of each slot is set by the test.
float bearings[CHARACTER_SLOTS];
float aim_headingTo(Character* ch, Character* other) { return bearings[character_slotOf(other)]; }
float ballisticAnswer = 0.0f;
float aim_lobMiss(Character* ch, float offset, float x, float y, float z, float bias) {
    record("ballistic " + std::to_string((int)y));
    return ballisticAnswer;
}
u8* script_find(s32 id) { return &scriptByte; }
// Thrown and held objects: the ground pass moves the object by groundPush
// and reports groundFloor; the reach test hits reachTarget at reachJoint.
float groundFloor = 0.0f;
float groundPush = 0.0f;
Character* reachTarget = nullptr;
s32 reachJoint = 0;
void character_updateGround(Character* ch, float previousY) {
    ch->posX += groundPush;
    ch->floorY = groundFloor;
}
s32 collision_reachHitsKind(Character* attacker, Character** out, s32 attack, s32 kind, float reach, float radius) {
    *out = reachTarget;
    return reachTarget != nullptr ? reachJoint + 1 : 0;
}
void attach_toJoint(Character* object, Character* owner, s32 model, s32 joint, s32 flagA, s32 flagB) {
    record("attachToJoint " + std::to_string(character_slotOf(owner)) + " " + std::to_string(model) + " " +
           std::to_string(joint));
}
void attach_setVisible(Character* owner, s32 id, s32 visibility, s32 n) { record("alpha " + std::to_string(visibility)); }
void fxutil_puffAt(const Vec3f* point, s32 ownerTag, s32 list) { record("puff " + std::to_string((int)point->y)); }
void spritespray_create(s32 image, s32, s32, s32 y, s32, s32 rise, s32, s32, s32, s32, s32, s32 perFrame, s32, s32,
                        s32, s32) {
    record("spray " + std::to_string(image) + " " + std::to_string(y) + " " + std::to_string(rise) + " " +
           std::to_string(perFrame));
}
// Row 0 of the scatter table (empty in the game) stands in for the pieces of
// the bomb's ring burst: the first piece records its height and byte.
static s32 recordScatterPiece(s32, s32 index, s32, const Vec3f* point, const Vec3f*, float, float, s32, void*, s32,
                              s32 byte) {
    if (index == 0) record("scatter " + std::to_string((int)point->y) + " " + std::to_string(byte));
    return 1;
}
void fx_spawnBlastEffect(Character*) { record("blast"); }
s32 charfx_stopAll(Character*, s32) {
    record("stopFx");
    return 1;
}
void object_sendAboutToAll(void*, s32 number) { record("aboutToAll " + std::to_string(number)); }
void character_spawnEffectPreset(Character*, s32 index, const s32*) { record("preset " + std::to_string(index)); }
void poseTrail_add(Character* ch, s32 counter, s32 spacing) { record("trail " + std::to_string(counter)); }
void anim_syncFrame(Character* ch, Character* other) { record("sync"); }
void fxsprite_broadcastOwnerGone(Character* owner) { record("ownerGone"); }

// Random draws come from a queue; an empty queue answers 255.
namespace {
std::vector<u32> randomQueue;
SpriteRecord lastSprite;
s32 groundHeight = 0;
}  // namespace
u32 port_traced_random_next() {
    if (randomQueue.empty()) return 255;
    u32 v = randomQueue.front();
    randomQueue.erase(randomQueue.begin());
    return v;
}
ObjectHeader* objsprite_createExtended(const void* params, s32, u32, s32, s32, s32 list) {
    memcpy(&lastSprite, params, sizeof lastSprite);
    record("sprite list " + std::to_string(list));
    return nullptr;
}
s32 collision_groundHeightAt(s32 x, s32, s32 z, CollisionTri*) {
    record("ground " + std::to_string(x) + " " + std::to_string(z));
    return groundHeight;
}
FxSprite* weapon_effectAtCharacterPoint(Character* ch, s32 duration, s32 point, s32 aimByRecord, s32 tag, s32 list) {
    record("weaponEffect " + std::to_string(point));
    return nullptr;
}

namespace {

CharacterBrain brains[CHARACTER_SLOTS];
CharacterSpawnRecord records[2];
s16 routeData[4 * 8];
u8* routes[2];
u8 routeCounts[2];

class Classes : public ::testing::Test {
protected:
    void SetUp() override {
        game_test_fresh_heap();
        memset(characters, 0, sizeof(Character) * CHARACTER_SLOTS);
        memset(brains, 0, sizeof brains);
        memset(records, 0, sizeof records);
        for (s32 i = 0; i < CHARACTER_SLOTS; i++) characters[i].playerNumber = 255;
        calls.clear();
        sound_reset();
        memset(sound_listeners, 0, sizeof sound_listeners);  // every listener at the origin
        game_levelState = 0;                                 // no level change pending
        randomQueue.clear();
        disposeAnswer = 0;
        ballisticAnswer = 0.0f;
        memset(bearings, 0, sizeof bearings);
        hookPropPresent = false;
        groundFloor = groundPush = 0.0f;
        reachTarget = nullptr;
        cutscene_running = 0;
        game_multiplayer = 0;
        game_frameTicks = 1;
        game_frameTime = 0.5f;
        character_frameFactor = 1.0f;
        character_frameFactor100 = 100;
        character_bumpedThisPass = 0;
        character_standOnSlot = 0;
        memset(pad_players, 0, sizeof pad_players);
        memset(pad_pressed, 0, sizeof pad_pressed);
        playerCount = 1;
        character_spawnRecords = records;
        character_spawnRecordCount = 2;
        cast_spawnPaths = routes;
        cast_spawnPathCounts = routeCounts;
        routes[0] = routes[1] = nullptr;
        routeCounts[0] = routeCounts[1] = 0;
    }
    void TearDown() override {
        cast_spawnPaths = nullptr;
        cast_spawnPathCounts = nullptr;
        character_spawnRecords = nullptr;
        character_spawnRecordCount = 0;
    }
    // A character of a class in a slot, with a behaviour record, scales at
    // their base values.
    Character* make(s32 slot, u32 classId, u8 kind = 1) {
        Character* c = &characters[slot];
        memset(c, 0, sizeof *c);
        c->playerNumber = 255;
        c->classId = classId;
        c->kind = kind;
        c->health = 3;
        c->brain = &brains[slot];
        c->scaleX = c->scaleY = c->baseScaleX = c->baseScaleY = 1.0f;
        character_current = c;
        character_currentSlot = slot;
        return c;
    }
    // Route 0: ceiling (the header's y) and path points of the given heights.
    void route(s16 ceiling, std::vector<s16> heights) {
        memset(routeData, 0, sizeof routeData);
        routeData[1] = ceiling;
        for (size_t i = 0; i < heights.size(); i++) routeData[4 + 4 * i + 1] = heights[i];
        routes[0] = (u8*)routeData;
        routeCounts[0] = (u8)(heights.size() + 1);
    }
};

// ---- Scripted characters on foot ----

TEST_F(Classes, AScriptedCharacterThinksPosesAndHandsItselfToTheCutsceneInOrder) {
    Character* c = make(3, 2);
    c->heading = 0x1000;
    c->rollDeg = 10.0f;
    c->flagsC = 0x80;
    character_updateClassNpc(c);
    EXPECT_EQ(calls, (std::vector<std::string>{"effect 3 3", "effect 3 2", "flagRequests", "behaviour", "pose",
                                                "tryPickUp", "cutsceneActor"}));
    EXPECT_EQ(c->flagsC, 0u);
    EXPECT_EQ(c->turnEnable, 10);
    EXPECT_FLOAT_EQ(c->headingDeg, (float)0x5000 * 360.0f / 65536.0f);
    EXPECT_FLOAT_EQ(c->rollDeg, 8.0f);  // a fifth of the way to 0

    // In a reaction: the reaction runs in place of the behaviour; carried,
    // neither runs, and the lean is left to the carrier.
    calls.clear();
    c->reactionTimer = 5;
    character_updateClassNpc(c);
    EXPECT_EQ(calls[1], "reaction");
    calls.clear();
    c->carriedBy = 100;
    character_updateClassNpc(c);
    EXPECT_EQ(calls, (std::vector<std::string>{"flagRequests", "pose", "tryPickUp", "carried", "cutsceneActor"}));
    EXPECT_FLOAT_EQ(c->rollDeg, 6.4f);
}

TEST_F(Classes, ADeadlyFloorTakesAllHealthAndTheCorpseRulesMayEndTheUpdate) {
    Character* c = make(2, 17);
    c->groundSurface = 0x20 | 14;  // kind 14 in the low five bits
    disposeAnswer = 1;
    character_updateClassNpc(c);
    EXPECT_EQ(c->health, 0);
    EXPECT_EQ(calls.back(), "dispose");
    // In the air the floor does nothing.
    c = make(2, 17);
    c->groundSurface = 14;
    c->heightAboveGround = 3.0f;
    calls.clear();
    character_updateClassNpc(c);
    EXPECT_EQ(c->health, 3);
    EXPECT_EQ(calls.back(), "cutsceneActor");
}

TEST_F(Classes, TheScaleStepsTowardItsBaseAndNothingIsCalledWhenItIsThere) {
    Character* c = make(1, 2);
    const float x = c->scaleX, y = c->scaleY;
    character_approachScale(c);
    EXPECT_TRUE(calls.empty());
    EXPECT_FLOAT_EQ(c->scaleX, x);
    EXPECT_FLOAT_EQ(c->scaleY, y);
    c->scaleX = 1.5f, c->scaleY = 0.9f, c->scaleRate = 0.2f;
    character_approachScale(c);
    EXPECT_FLOAT_EQ(c->scaleX, 1.3f);
    EXPECT_FLOAT_EQ(c->scaleY, 1.0f);  // the step stops at the base
}

TEST_F(Classes, ATimedKindWarnsInItsLastTwoSecondsAndTakesScript6WhenItRunsOut) {
    Character* c = make(1, 2, 27);
    c->specialState = 121;  // above the frame ticks + 119: no warning yet
    c->scriptId = 3;
    c->script = (u8*)&routeData[0];
    character_runKindExtras(c);
    EXPECT_EQ(c->specialState, 120);
    EXPECT_TRUE(calls.empty());
    character_runKindExtras(c);
    EXPECT_EQ(c->specialState, 119);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(soundsAsked(), std::vector<std::string>{"sound 929"});
    calls.clear();
    sound_reset();
    c->specialState = 1;
    character_runKindExtras(c);
    EXPECT_EQ(c->specialState, 0);
    EXPECT_EQ(c->scriptId, 6);
    EXPECT_EQ(c->script, nullptr);
    EXPECT_TRUE(calls.empty());
}

// ---- The lean and the strafe ----

TEST_F(Classes, TheLeanEasesTowardTheTurnOverTheDivisorAndTurnRate) {
    struct Case {
        u8 kind, hoverGain, rate;
        s16 turn;  // previous heading target - the new one
        float frameFactor;
        float roll;
    } cases[] = {
        {1, 0, 2, 1400, 1.0f, (1400 / 14) * 0.08f},   // divisor 7 x rate 2
        {10, 0, 1, 1400, 1.0f, (1400 / 40) * 0.08f},  // kind 10: divisor 40
        {1, 0, 2, 1400, 2.0f, (700 / 14) * 0.08f},    // per unit of frame time
        {1, 0, 0, 1400, 1.0f, 0.0f},                  // no turn rate: nothing
        {8, 0, 2, 1400, 1.0f, 0.0f},                  // kind 8 never leans
        {1, 255, 2, 800, 1.0f, (800 / 8) * 0.3f},     // floating: divisor 4, rate 0.3
    };
    for (const Case& k : cases) {
        Character* c = make(4, 12, k.kind);
        c->hoverGain = k.hoverGain;
        c->turnRates[0] = k.rate;
        c->headingTarget = 1000;
        character_frameFactor = k.frameFactor;
        character_frameFactor100 = (u16)(k.frameFactor * 100);
        character_leanSign[4] = 0;
        character_updateLean(c, (s16)(1000 + k.turn));
        EXPECT_FLOAT_EQ(c->rollDeg, k.roll) << (int)k.kind << " " << k.turn;
    }
    // A floating character whose turn changes side does not lean that update.
    Character* c = make(4, 12);
    c->hoverGain = 255;
    c->turnRates[0] = 1;
    character_leanSign[4] = 0;
    character_updateLean(c, (s16)(c->headingTarget - 800));
    EXPECT_FLOAT_EQ(c->rollDeg, 0.0f);
    EXPECT_EQ(character_leanSign[4], 1);
}

TEST_F(Classes, TheStrafeAddsToThePitchOnTheSideOfTheAngle) {
    Character* c = make(1, 24);
    c->heading = 0;
    StrafeResult r = character_strafeToward(c, 0x6000, 4.0f, 0.5f);  // 0x6000 - 0x4000: bit 15 clear
    EXPECT_FLOAT_EQ(r.pitch, -2.0f);
    r = character_strafeToward(c, 0x2000, 4.0f, 0.5f);
    EXPECT_FLOAT_EQ(r.pitch, 0.0f);
    EXPECT_FLOAT_EQ(r.speed, 4.0f);
    EXPECT_FLOAT_EQ(c->headingDeg, 90.0f);
}

// ---- Flyers ----

TEST_F(Classes, AFlyerWhoseTargetLiesAboveItsPathsCeilingHoldsTheCeiling) {
    route(300, {500});  // the path point lies above the ceiling
    Character* c = make(5, 12);
    c->spawnIndex = 0;
    c->hoverGain = 20;  // gain 2.0
    c->climbRate = 10;
    c->posY = 350.0f;
    c->velY = 25.0f;
    character_updateClassFlyer(c);
    EXPECT_FLOAT_EQ(c->gravity, 2.0f);  // above the ceiling: pulled down
    EXPECT_FLOAT_EQ(c->velY, 10.0f);    // clamped to the climb rate
    EXPECT_NE(c->flagsB & 0x10000, 0u);
    c->posY = 290.0f;
    character_updateClassFlyer(c);
    EXPECT_FLOAT_EQ(c->gravity, -2.0f);
    // Without the ceiling the point's height is the target: 350 is below it.
    route(600, {500});
    c->posY = 350.0f;
    character_updateClassFlyer(c);
    EXPECT_FLOAT_EQ(c->gravity, -2.0f);
    EXPECT_EQ(calls[0], "behaviour");
    EXPECT_EQ(calls[1], "pose");
}

TEST_F(Classes, AZonedFlyerLevelsOffWithinItsClimbBand) {
    route(1000, {200});
    Character* c = make(5, 12, 131);
    c->spawnIndex = 0;
    c->climbRate = 10;  // band: 10 x frame time 0.5 = 5
    c->posY = 196.0f;
    c->velY = 3.0f;
    c->gravity = 1.0f;
    character_updateClassFlyer(c);
    EXPECT_FLOAT_EQ(c->velY, 0.0f);
    EXPECT_FLOAT_EQ(c->gravity, 0.0f);
    EXPECT_FLOAT_EQ(c->posY, 196.0f + 4.0f * 0.15f);
}

// ---- Calls and landings ----

TEST_F(Classes, ACallOnABusyPlayerChangesNothingNotEvenTheCallersScript) {
    Character* player = make(0, 1);
    Character* c = make(6, 31);
    c->relatedSlot = 0;
    c->scriptId = 7;
    for (int busy = 0; busy < 3; busy++) {
        player->reactionTimer = busy == 0 ? 4 : 0;
        player->soundCodeB = busy == 1 ? 9 : 0;
        brains[0].ropeState = busy == 2 ? 1 : 0;
        character_callTarget(c, 16, -1, 50.0f, 3.0f);
        EXPECT_EQ(c->scriptId, 7);
        EXPECT_EQ(player->velY, 0.0f);
        EXPECT_TRUE(calls.empty());
    }
    brains[0].ropeState = 0;
    c->posX = 120.0f, c->posZ = -40.0f;
    c->heading = 0x2345;
    character_callTarget(c, 16, -1, 50.0f, 3.0f);
    EXPECT_EQ(c->scriptId, 16);
    EXPECT_FLOAT_EQ(player->velY, 50.0f);
    EXPECT_FLOAT_EQ(player->gravity, 3.0f);
    EXPECT_EQ(player->guardTimer, 255);
    EXPECT_EQ(player->headingTarget, 0x2345);
    EXPECT_EQ(brains[0].pullTimer, 70);
    EXPECT_FLOAT_EQ(brains[0].pullX, 120.0f);
    EXPECT_FLOAT_EQ(brains[0].pullZ, -40.0f);
    EXPECT_EQ(character_brainMore(&brains[0])->pullFlag, 1);
    EXPECT_EQ(calls, std::vector<std::string>{"anim 0 50"});
}

TEST_F(Classes, ALandingBindsOnlyAFallingPlayerBelowTheTopAndNeverALinkPastTheSlots) {
    Character* player = make(0, 1);
    Character* c = make(6, 31);
    c->posY = 100.0f;
    c->scaleY = 2.0f;  // top at 100 + 156 x 2
    c->heading = 0x1234;
    player->posY = 420.0f;
    player->velY = -5.0f;
    character_onLandedOn(c, 1, 4, 0, 156.0f, 10, 255, 0, 0, 0);  // above the top
    EXPECT_EQ(c->carrying, 0);
    player->posY = 400.0f;
    player->velY = 0.0f;
    character_onLandedOn(c, 1, 4, 0, 156.0f, 10, 255, 0, 0, 0);  // not falling
    EXPECT_EQ(c->carrying, 0);
    c->relatedSlot = 26;  // a link byte past the slots is no link, even forced
    character_onLandedOn(c, 1, 4, 0, 156.0f, 10, 255, 0, 1, 0);
    EXPECT_EQ(c->carrying, 0);
    c->relatedSlot = 0;
    player->velY = -1.0f;
    player->alpha = 255;
    player->fadeMode = CHARACTER_FADE_NONE;
    character_onLandedOn(c, 1, 4, 1, 156.0f, 10, 255, 3, 0, 0);
    EXPECT_EQ(c->carrying, 100);
    EXPECT_EQ(player->ownerSlotPlus1, 7);
    EXPECT_EQ(player->carryPose, 1u);
    EXPECT_EQ(player->guardTimer, 255);
    EXPECT_EQ(player->reactionRuleSet, 3);
    EXPECT_EQ(player->childKeepsScale, 4 | 0x40);  // link flags, and the fade reset's bit
    EXPECT_EQ(player->headingTarget, 0x1234);
    EXPECT_FLOAT_EQ(player->lastGroundY, 400.0f);
    EXPECT_EQ(c->scriptId, 10);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(player->alpha, 0);  // the fade reset sets the carried one's alpha to 0 at once
    EXPECT_EQ(player->fadeTarget, 0);
    EXPECT_EQ(player->fadeMode, CHARACTER_FADE_NONE);
}

TEST_F(Classes, AnEffectFlyerCarriesItsRiderUnboundAndSquashed) {
    Character* player = make(0, 1);
    Character* c = make(8, 32, 40);
    c->posY = 50.0f;
    c->heading = 0x4000;
    player->posY = 80.0f;
    player->velY = -3.0f;
    character_onLandedOn(c, 0, 4, 0, 100.0f, 5, 7, 2, 0, 0);
    EXPECT_EQ(player->ownerSlotPlus1, 0);
    EXPECT_FLOAT_EQ(c->scaleY, 0.75f);
    EXPECT_FLOAT_EQ(player->posY, 50.0f);
    EXPECT_EQ(brains[0].moveState, 1);
    EXPECT_EQ(player->heading, 0x4000);
    EXPECT_FLOAT_EQ(player->headingDeg, -180.0f);  // 0x8000 taken as signed
    EXPECT_EQ(c->scriptId, 5);
    EXPECT_EQ(c->carrying, 100);
}

TEST_F(Classes, Class36CallsTheFirstFreePlayerThatTouchedIt) {
    Character* c = make(9, 36);
    c->scriptId = 1;  // the call script of kinds other than 35
    Character* blocked = make(1, 1);
    blocked->playerNumber = 1;
    brains[1].pickUpBlock = 1;
    Character* free2 = make(2, 1);
    free2->playerNumber = 2;
    Character* notPlayer = make(3, 2);
    (void)notPlayer;
    character_bumpedThisPass = 1u << 1 | 1u << 2 | 1u << 3;
    character_current = c;
    character_currentSlot = 9;
    character_updateClass36(c);
    EXPECT_EQ(c->relatedSlot, 2);
    EXPECT_EQ(c->scriptId, 2);  // the carry script
    EXPECT_EQ(brains[2].holdTimer, 600);
    EXPECT_FLOAT_EQ(free2->velY, 44.0f);
    // Only out-of-play or blocked players: nobody is called.
    c->scriptId = 1;
    c->relatedSlot = 0;
    game_outOfPlayMasks[0] = 1u << 2;
    character_bumpedThisPass = 1u << 1 | 1u << 2;
    character_updateClass36(c);
    EXPECT_EQ(c->scriptId, 1);
    game_outOfPlayMasks[0] = 0;
}

// ---- Mounts ----

TEST_F(Classes, TheMountsButtonsChooseByTheTable) {
    const u16 A = 0x8000, B = 0x4000, Z = 0x2000;
    struct Case {
        u8 kind, soundCodeB, cooldown;
        float aboveGround;
        u16 buttons;
        s32 choice;
    } cases[] = {
        {1, 0, 0, 0.0f, A, 1},          {1, 0, 0, 0.0f, A | B, 2},     {1, 0, 0, 0.0f, A | Z, 2},
        {1, 7, 0, 0.0f, A | B, 1},      {1, 0, 0, 0.0f, B, 2},         {1, 0, 0, 0.0f, Z, 2},
        {1, 7, 0, 0.0f, B, 0},          {1, 0, 3, 0.0f, A, 0},         {1, 0, 3, 0.0f, A | B, 2},
        {1, 0, 0, 10.0f, A | B | Z, 0}, {1, 0, 0, 10.0f, B, 0},        {1, 0, 0, 0.0f, 0, 0},
        {33, 7, 0, 0.0f, A | B, 2},     {33, 255, 0, 0.0f, A | B, 1},  {33, 0, 0, 0.0f, B, 2},
        {33, 255, 0, 0.0f, Z, 0},
    };
    for (const Case& k : cases) {
        Character* c = make(7, 31, k.kind);
        c->soundCodeB = k.soundCodeB;
        c->animRequestCooldown = k.cooldown;
        c->heightAboveGround = k.aboveGround;
        EXPECT_EQ(character_mountChoice(c, k.buttons), k.choice)
            << (int)k.kind << " " << (int)k.soundCodeB << " " << std::hex << k.buttons;
    }
}

TEST_F(Classes, ARiddenMountTakesItsChoicesScriptAndOtherwiseSteersByPlayer1) {
    Character* player = make(0, 1);
    brains[0].jumpHeading = 0x1000;
    player->moveSpeedFactor = 20.0f;
    Character* c = make(7, 31);
    c->carrying = 100;  // player 1 rides it
    c->moveMode = 1;
    c->headingTarget = (s16)0x9000;  // 0x9000 - 0x1000 = 0x8000: the wish lies behind
    c->speed = 40.0f;
    pad_pressed[0] = 0x4000;  // B, second choice open
    character_updateClass31(c);
    EXPECT_EQ(c->scriptId, 1);
    EXPECT_EQ(c->soundCodeB, 180);
    c->soundCodeB = 0;
    pad_pressed[0] = 0;
    character_updateClass31(c);
    EXPECT_FLOAT_EQ(c->moveSpeedFactor, 35.0f);
    EXPECT_EQ(c->scriptHeading, 0x1000);
    EXPECT_EQ(c->turnRates[0], 3);
    EXPECT_EQ(c->scriptId, 4);  // turning round at speed
    // Too slow a wish stops it facing where it goes.
    player->moveSpeedFactor = 2.0f;
    character_updateClass31(c);
    EXPECT_FLOAT_EQ(c->moveSpeedFactor, 0.0f);
    EXPECT_EQ(c->scriptHeading, c->headingTarget);
    pad_pressed[0] = 0;
}

// ---- The flying carrier ----

TEST_F(Classes, TheFlyingCarrierTakesOffLandsAndLetsItsLoadGo) {
    Character* c = make(4, 21);
    pad_players[0] = PadInput{};
    pad_pressed[0] = 0x8000;  // A newly pressed: take-off
    character_updateClass21(c);
    EXPECT_EQ(c->flightMode, 1);
    EXPECT_EQ(c->scriptId, 8);
    EXPECT_EQ(c->targetSlot, 0);
    // A character bumped into less than 30 above the ground: only a hop.
    c->flightMode = 0;
    pad_pressed[0] = 0;
    Character* load = make(6, 2, 156);
    character_current = c;
    character_standOnSlot = 106;
    c->heightAboveGround = 20.0f;
    calls.clear();
    character_updateClass21(c);
    EXPECT_FLOAT_EQ(c->velY, 23.0f);
    EXPECT_EQ(c->carrying, 0);
    EXPECT_EQ(c->scriptId, 7);
    EXPECT_EQ(c->flightMode, 0);
    // In flight, a character on the ground that it touches is picked up.
    c->flightMode = 1;
    c->heightAboveGround = 200.0f;
    calls.clear();
    character_updateClass21(c);
    EXPECT_EQ(c->carrying, 106);
    EXPECT_EQ(load->carriedBy, 104);
    EXPECT_FLOAT_EQ(c->posY, load->posY + 70.0f);
    EXPECT_EQ(calls.back(), "anim 4 23");  // the carrying animation
    // A drop request lets it go: it runs script 33 and is no target again.
    character_standOnSlot = 0;
    load->flagsB = 0x400;
    c->flagsC = 0x2;
    character_updateClass21(c);
    EXPECT_EQ(c->carrying, 0);
    EXPECT_EQ(c->flagsC, 0u);
    EXPECT_EQ(load->carriedBy, 0);
    EXPECT_EQ(load->scriptId, 33);
    EXPECT_EQ(load->flagsB & 0x400, 0u);
    // Coming down without B and without a load: back on foot.
    c->heightAboveGround = 0.0f;
    character_updateClass21(c);
    EXPECT_EQ(c->flightMode, 0);
    EXPECT_FLOAT_EQ(c->heightAboveGround, 0.1f);
    EXPECT_FLOAT_EQ(c->pitch, 20.0f);
}

TEST_F(Classes, AHitFlyingCarrierLetsItsLoadGoAtOnce) {
    Character* c = make(4, 21);
    Character* load = make(6, 2, 156);
    pad_players[0] = PadInput{};
    pad_pressed[0] = 0;
    c->flightMode = 1;
    c->carrying = 106;
    load->carriedBy = 104;
    c->reactionTimer = 3;
    c->speed = 12.0f;
    character_updateClass21(c);
    EXPECT_EQ(c->carrying, 0);
    EXPECT_EQ(load->carriedBy, 0);
    EXPECT_FLOAT_EQ(load->speed, 12.0f);
    EXPECT_EQ(calls, (std::vector<std::string>{"reaction", "pose"}));
}

TEST_F(Classes, AboveItsCeilingTheFlyingCarrierCannotClimb) {
    Character* c = make(4, 21);
    pad_players[0] = PadInput{};
    pad_players[0].stickY = -60;  // the stick asks to climb
    pad_pressed[0] = 0;
    c->flightMode = 1;
    c->posY = 2200.0f;
    c->velY = 0.0f;
    c->heightAboveGround = 2200.0f;
    character_updateClass21(c);
    EXPECT_FLOAT_EQ(c->velY, -1.5f);
    EXPECT_GT(c->gravity, 0.0f);  // p = 40: pulled down
    pad_players[0] = PadInput{};
}

// ---- The turret vehicle ----

TEST_F(Classes, TheTurretsAutoAimScoresByAngleOverDistance) {
    Character* c = make(5, 30);
    struct Case {
        float bearing, yaw, x;
        float score;
    } cases[] = {
        {10.0f, 10.0f, 100.0f, 0.35f},     // straight ahead at 100
        {10.0f, 20.0f, 100.0f, 0.25f},     // 10 degrees off
        {10.0f, 45.0f, 100.0f, 0.0f},      // 35 degrees off: no score
        {350.0f, 10.0f, 100.0f, 0.15f},    // 20 degrees off across the wrap
        {10.0f, 10.0f, 7000.0f, 0.0f},     // too far
        {10.0f, 10.0f, 6999.0f, 35.0f / 6999.0f},
        {10.0f, 10.0f, 0.5f, 35.0f},       // nearer than 1: not divided
    };
    for (const Case& k : cases) {
        Character* o = make(2, 2);
        o->posX = k.x;
        bearings[2] = k.bearing;
        EXPECT_FLOAT_EQ(character_turretAimScore(c, o, k.yaw), k.score) << k.bearing << " " << k.yaw << " " << k.x;
    }
}

TEST_F(Classes, TheTurretWrapsItsYawOnceAndClampsItsElevation) {
    CharacterBrain b = {};
    struct Case {
        float yaw, pitch, wantYaw, wantPitch;
    } cases[] = {{725.0f, 90.0f, 365.0f, 80.0f}, {-10.0f, -25.0f, 350.0f, -20.0f}, {360.0f, 5.0f, 360.0f, 5.0f},
                 {-400.0f, 0.0f, -40.0f, 0.0f}};
    for (const Case& k : cases) {
        b.turretYaw = k.yaw, b.turretPitch = k.pitch;
        character_turretLimits(&b);
        EXPECT_FLOAT_EQ(b.turretYaw, k.wantYaw) << k.yaw;
        EXPECT_FLOAT_EQ(b.turretPitch, k.wantPitch) << k.pitch;
    }
}

TEST_F(Classes, ADrivenTurretAimsAtTheBestTargetTheLowerSlotOnTiesAndLimitsItsStep) {
    game_frameTime = 1.0f;
    Character* driver = make(0, 1);
    Character* a = make(2, 2);
    Character* b = make(3, 2);
    a->flagsB = b->flagsB = 0x40;
    a->posX = b->posX = 300.0f;
    a->headTopY = 111, b->headTopY = 222;
    bearings[2] = bearings[3] = 0.0f;
    Character* c = make(5, 30);
    c->carrying = 100;
    brains[5].turretYaw = 0.0f;
    ballisticAnswer = 100000.0f;  // far too high: the step is limited
    character_updateClass30(c);
    EXPECT_NE(std::find(calls.begin(), calls.end(), "ballistic 111"), calls.end());
    EXPECT_EQ(std::find(calls.begin(), calls.end(), "ballistic 222"), calls.end());
    EXPECT_FLOAT_EQ(brains[5].turretPitch, 4.0f);
    // The turret's values for the pose: yaw x 50 and -(pitch x 50).
    s16 halves[2];
    memcpy(halves, &c->specialState, 4);
    EXPECT_EQ(halves[0], 0);
    EXPECT_EQ(halves[1], -200);
    // Without a target in the cone the elevation sinks back.
    bearings[2] = bearings[3] = 90.0f;
    calls.clear();
    character_updateClass30(c);
    EXPECT_FLOAT_EQ(brains[5].turretPitch, 3.6f);
    (void)driver;
}

TEST_F(Classes, RStopsADrivenTurretDeadAndTheStickEasesItsSteering) {
    game_frameTime = 1.0f;
    Character* driver = make(0, 1);
    Character* c = make(5, 30);
    c->carrying = 100;
    c->speed = 30.0f;
    pad_players[0].buttons = 0x0010;
    pad_players[0].stickY = 50;
    character_updateClass30(c);
    EXPECT_FLOAT_EQ(c->speed, 0.0f);
    EXPECT_FLOAT_EQ(c->moveSpeedFactor, 0.0f);
    EXPECT_EQ(brains[0].actionBase, 31);
    EXPECT_EQ(brains[0].state, 31);
    // The stick eases the steering a quarter of the way; centred within
    // -4..4 it stops turning at once.
    pad_players[0].buttons = 0;
    pad_players[0].stickX = 40;
    character_updateClass30(c);
    EXPECT_EQ(c->climbRate, 10);
    EXPECT_FLOAT_EQ(c->moveSpeedFactor, 50 * 0.64f);
    EXPECT_EQ(brains[0].actionBase, 0);
    pad_players[0].stickX = 0;
    c->climbRate = 4;
    character_updateClass30(c);
    EXPECT_EQ(c->climbRate, 0);
    EXPECT_EQ(c->scriptHeading, c->heading);
    (void)driver;
}

// ---- The small classes and the hooks ----

TEST_F(Classes, Class7BanksIntoItsTurnAndHoldsItsRoutesHeight) {
    route(250, {});
    Character* c = make(4, 7);
    c->spawnIndex = 0;
    c->posY = 300.0f;
    c->velY = -30.0f;
    c->headingTarget = 2048;
    character_updateClass7(c);  // the fake behaviour leaves the heading target: no turn
    EXPECT_FLOAT_EQ(c->gravity, 1.0f);
    EXPECT_FLOAT_EQ(c->velY, -16.0f);
    EXPECT_FLOAT_EQ(c->rollDeg, 0.0f);
    c->rollDeg = 2.0f;
    character_updateClass7(c);
    // t = -2 (no turn, less the roll); the rate moves a twentieth of the way.
    EXPECT_FLOAT_EQ(c->rollRate, -0.1f);
    EXPECT_FLOAT_EQ(c->rollDeg, 1.9f);
    EXPECT_EQ(calls.back(), "cutsceneActor");
}

TEST_F(Classes, Class16PullsOnlyASwimmingPlayerOneWithinItsReach) {
    Character* player = make(0, 1);
    Character* c = make(5, 16);
    c->posX = 0.0f, c->posZ = 0.0f;
    player->posX = 200.0f, player->posZ = 0.0f, player->posY = 10.0f;
    c->posY = 0.0f;
    character_updateClass16(c);
    EXPECT_EQ(player->pushX, 0.0f);  // not swimming
    player->liquidState = 1;
    character_updateClass16(c);
    EXPECT_NE(player->pushX, 0.0f);
    EXPECT_FLOAT_EQ(player->posY, 10.0f - (900.0f - 820.0f) * 0.09f);  // q = 900 sinks it
    EXPECT_EQ(c->guardTimer, 100);
    player->pushX = 0.0f;
    player->posX = 1100.0f;
    character_updateClass16(c);
    EXPECT_EQ(player->pushX, 0.0f);
}

TEST_F(Classes, ARollingObjectIsSlowedToTwiceItsMeasuredSpeedAndRollsOn) {
    Character* c = make(4, 24);
    c->posX = 0.0f, c->prevX = -1.0f;  // 1 unit in half a frame: 2 per unit of frame time
    c->speed = 20.0f;
    character_current = c;  // the update pass's character, which the sound action plays on
    character_updateClass24(c);
    EXPECT_FLOAT_EQ(c->speed, 4.0f);
    EXPECT_FLOAT_EQ(c->pitchRate, 2.0f);
    EXPECT_FLOAT_EQ(c->moveSpeedFactor, 4.0f);
    EXPECT_EQ(c->scriptHeading, 0);
    EXPECT_FLOAT_EQ(c->gravity, 3.0f);
    EXPECT_EQ(soundsAsked(), std::vector<std::string>{"sound 1578"});  // the rolling sound starts
    // The pending event 4 hands the roll to player 1 and stops the object.
    c->soundCodeA = 4;
    c->speed = 3.0f;
    character_updateClass24(c);
    EXPECT_FLOAT_EQ(c->pushX, 2.0f);
    EXPECT_FLOAT_EQ(c->speed, 0.0f);
    EXPECT_EQ(c->soundCodeA, 8);  // shifted on
}

TEST_F(Classes, Class11RidesOnItsPartnerOrCarriesItBelow) {
    Character* partner = make(3, 10);
    partner->posX = 40.0f, partner->posY = 100.0f, partner->posZ = -20.0f;
    Character* c = make(6, 11);
    c->turnRates[0] = 2;
    c->scriptWait = 50;
    character_updateClass11(c);
    EXPECT_FLOAT_EQ(c->posX, 40.0f);
    EXPECT_FLOAT_EQ(c->posY, 270.0f);
    EXPECT_FLOAT_EQ(c->gravity, -1.4f);
    c->turnRates[0] = 0;
    c->posY = 500.0f;
    c->gravity = 0.0f;
    partner->speed = 9.0f;
    character_updateClass11(c);
    EXPECT_FLOAT_EQ(partner->posY, 330.0f);
    EXPECT_EQ(partner->carrying, 106);
    EXPECT_FLOAT_EQ(partner->speed, 0.0f);
    EXPECT_EQ(partner->heading, 256);
    EXPECT_EQ(c->classCounter, 1);
}

// Class 10 sets its flags and rules each update; carried (carrier in slot
// 2), it nods toward -20 a fifth of the way at a time while its wait runs
// and its carrier is out of a reaction or the clock's bit 2 is set.
TEST_F(Classes, Class10NodsWhileCarriedAndTakesPlayer1sPlaceWhenAsked) {
    Character* carrier = make(2, 2);
    Character* p1 = make(0, 1);
    p1->posX = 70.0f, p1->posZ = -30.0f;
    Character* c = make(5, 10);
    c->flagsB = 0x4;
    c->flagsC = 0x40 | 0x1;
    c->carrying = 7;
    c->speed = 0.5f;
    c->pitch = 10.0f;
    character_updateClass10(c);
    EXPECT_EQ(c->flagsB, 0x80u);
    EXPECT_EQ(c->flagsC, 0x1u);
    EXPECT_FLOAT_EQ(c->prevX, 70.0f);
    EXPECT_FLOAT_EQ(c->prevZ, -30.0f);
    EXPECT_EQ(c->buoyancy, 25);
    EXPECT_EQ(c->reactionTimer, 10);
    EXPECT_EQ(c->carrying, 0);
    EXPECT_EQ(c->reactionRuleSet, 3);
    EXPECT_EQ(c->ruleSound, 167u);
    EXPECT_EQ(c->turnEnable, 1);
    EXPECT_FLOAT_EQ(c->pitch, 8.0f);  // not carried: toward 0
    EXPECT_EQ(calls, (std::vector<std::string>{"pose", "tryPickUp", "anim 5 0", "cutsceneActor"}));

    struct Case {
        s16 wait;
        u8 carrierReaction;
        u32 clock;
        float pitch;
    } cases[] = {
        {9, 0, 0, -4.0f},   // nods
        {8, 0, 0, 0.0f},    // the wait is over
        {9, 3, 0, 0.0f},    // the carrier reacts, clock bit 2 clear
        {9, 3, 4, -4.0f},   // ... set
    };
    for (const Case& k : cases) {
        c->carriedBy = 102;
        c->scriptWait = k.wait;
        carrier->reactionTimer = k.carrierReaction;
        character_tickClock = k.clock;
        c->pitch = 0.0f;
        c->speed = 2.0f;
        calls.clear();
        character_updateClass10(c);
        EXPECT_FLOAT_EQ(c->pitch, k.pitch) << k.wait << " " << (int)k.carrierReaction << " " << k.clock;
        EXPECT_EQ(calls.front(), "carried");
        EXPECT_EQ(c->flagsB, 0x84u);  // moving: meets the walls
    }
    // A carrier link past the slots is no carrier: no nod without the clock bit.
    c->carriedBy = 100 + 30;
    c->scriptWait = 9;
    character_tickClock = 0;
    c->pitch = 0.0f;
    character_updateClass10(c);
    EXPECT_FLOAT_EQ(c->pitch, 0.0f);
}

TEST_F(Classes, Class40TumblesAndSlows) {
    Character* c = make(4, 40);
    c->pitchRate = 10.0f, c->rollRate = 4.0f, c->speed = 100.0f;
    character_updateClass40(c);
    EXPECT_FLOAT_EQ(c->pitch, 10.0f);
    EXPECT_FLOAT_EQ(c->pitchRate, 9.9f);
    EXPECT_FLOAT_EQ(c->rollDeg, 4.0f);
    EXPECT_FLOAT_EQ(c->rollRate, 3.8f);
    EXPECT_FLOAT_EQ(c->speed, 97.0f);
    EXPECT_EQ(calls, std::vector<std::string>{"integrate"});
}

TEST_F(Classes, TheLevelHooksHoldProp249InPlayOnlyForCharactersOtherThanPlayer1s) {
    hookPropPresent = true;
    character_levelHookBefore1(&characters[0]);
    EXPECT_EQ(prop_removed(&hookProp), 1);
    character_levelHookBefore1(&characters[4]);
    EXPECT_EQ(prop_removed(&hookProp), 0);
    character_levelHookAfter1(&characters[4]);
    EXPECT_EQ(prop_removed(&hookProp), 1);
    hookPropPresent = false;
    character_levelHookBefore1(&characters[4]);  // no prop: nothing
}

TEST_F(Classes, Class35BecomesUntouchableOnItsFirstUpdate) {
    Character* c = make(4, 35);
    c->radius = 40;
    character_updateClass35(c);
    EXPECT_EQ(c->kindMode, 3);
    EXPECT_EQ(c->radius, 0);
    EXPECT_EQ(c->guardTimer, 255);
    EXPECT_EQ(calls[0], "flagRequests");
}

// ---- Thrown objects (class 33) ----

Character* thrown(s32 type, u8 life, float y) {
    Character* c = &characters[4];
    memset(c, 0, sizeof *c);
    c->playerNumber = 255;
    c->classId = 33;
    c->kind = 1;
    c->health = 3;
    character_missileType(c) = (u16)type;
    c->soundCodeA = life;
    c->liquidSurfaceY = -10000.0f;
    c->posY = c->prevY = y;
    character_current = c;
    character_currentSlot = 4;
    return c;
}

// Updates until the object is freed (at most 60); the alphas given on the way.
std::vector<s32> runThrown(Character* c, s32* updates) {
    std::vector<s32> alphas;
    for (*updates = 1; *updates <= 60; ++*updates) {
        calls.clear();
        character_updateClass33(c);
        for (const std::string& s : calls)
            if (s.rfind("alpha ", 0) == 0) alphas.push_back(std::stoi(s.substr(6)));
        if (c->classId == 0) break;
    }
    return alphas;
}

TEST_F(Classes, Class33FadesOutAndIsFreedAtTheEndOfItsLifeOrAfter31UpdatesOnTheGround) {
    s32 updates = 0;
    Character* c = thrown(0, 12, 0.0f);
    std::vector<s32> alphas = runThrown(c, &updates);
    EXPECT_EQ(updates, 12);
    EXPECT_EQ(alphas, (std::vector<s32>{255, 255, 229, 204, 178, 153, 127, 102, 76, 51, 25}));
    EXPECT_EQ(calls.back(), "free 1");

    c = thrown(0, 200, 0.0f);
    alphas = runThrown(c, &updates);
    EXPECT_EQ(updates, 31);
    ASSERT_EQ(alphas.size(), 30u);
    EXPECT_EQ(alphas[19], 255);
    EXPECT_EQ(alphas[20], 229);
    EXPECT_EQ(alphas[29], 0);
    EXPECT_EQ(c->classCounter, 31);

    c = thrown(0, 200, 300.0f);  // in the air: no ground updates counted
    character_updateClass33(c);
    EXPECT_EQ(c->classCounter, 0);
    EXPECT_EQ(c->soundCodeA, 199);
}

TEST_F(Classes, Class33Type66SticksWhereItReachedTheHeightOrInTheCharacterItHits) {
    Character* c = thrown(66, 50, 1.0f);
    c->prevX = 0.0f, c->prevY = 100.0f, c->prevZ = 40.0f;
    c->posX = 80.0f, c->posZ = 0.0f;
    c->gravity = 2.0f;
    c->speed = 30.0f;
    c->headingTarget = -0x6000;
    character_current = c;  // the update pass's character, which the sound action plays on
    character_updateClass33(c);  // falls to the floor at 0: back to 25 above it
    EXPECT_EQ(calls, (std::vector<std::string>{"integrate", "alpha 255"}));
    EXPECT_EQ(soundsAsked(), std::vector<std::string>{"sound 176"});  // its landing word 0xFF0100B0
    EXPECT_FLOAT_EQ(c->posY, 25.0f);
    EXPECT_FLOAT_EQ(c->posX, 60.0f);
    EXPECT_FLOAT_EQ(c->posZ, 10.0f);
    EXPECT_EQ(c->gravity, 0.0f);
    EXPECT_EQ(c->velY, 0.0f);
    EXPECT_EQ(c->speed, 0.0f);
    EXPECT_FLOAT_EQ(c->headingDeg, 315.0f);  // within a turn whatever the sign of the heading
    calls.clear();
    character_updateClass33(c);  // stays stuck, silently
    EXPECT_EQ(calls, (std::vector<std::string>{"integrate", "alpha 255"}));
    EXPECT_FLOAT_EQ(c->posY, 25.0f);
    EXPECT_FLOAT_EQ(c->posX, 60.0f);

    c = thrown(66, 50, 300.0f);
    reachTarget = &characters[7];
    reachJoint = 3;
    calls.clear();
    character_updateClass33(c);
    EXPECT_EQ(calls, (std::vector<std::string>{"attachToJoint 7 77 3", "free 1"}));
}

TEST_F(Classes, Class33Type53BurstsWhenPushedInTheAirOrOnTheGround) {
    struct Case {
        float y, push;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {300.0f, 5.0f, {"integrate", "puff 320", "free 1"}},
        {300.0f, 0.0f, {"integrate", "alpha 255"}},
        {0.0f, 0.0f, {"integrate", "puff 20", "free 1"}},
    };
    for (const Case& k : cases) {
        Character* c = thrown(53, 50, k.y);
        groundPush = k.push;
        calls.clear();
        sound_reset();
        character_updateClass33(c);
        EXPECT_EQ(calls, k.expected) << k.y << " " << k.push;
        const bool bursts = k.expected.back() == "free 1";
        EXPECT_EQ(soundsAsked(), bursts ? std::vector<std::string>{"sound 864"} : std::vector<std::string>{})
            << k.y << " " << k.push;
    }
}

// ---- Held objects (class 28) ----

AnimationState itemAnim, ownerAnim;

// An item of the kind in slot 5 held by the character in slot 2.
Character* held(u8 kind, s16 ownerAnimation, float ownerFrame) {
    Character* o = &characters[2];
    if (o->classId == 0) {
        memset(o, 0, sizeof *o);
        o->classId = 2, o->health = 3, o->brain = &brains[2];
        o->anim = &ownerAnim;
        brains[2].state = 18;
    }
    o->animId = ownerAnimation;
    ownerAnim.frame[0] = ownerFrame;
    Character* c = &characters[5];
    if (c->classId == 0) {
        memset(c, 0, sizeof *c);
        c->classId = 28, c->kind = kind, c->health = 3;
        c->ownerSlotPlus1 = 3;
        c->anim = &itemAnim;
        memset(&itemAnim, 0, sizeof itemAnim);
    }
    calls.clear();
    return c;
}

TEST_F(Classes, Class28ItemShowsItsSetOnlyBetweenFrames6And11OfTheOwnersUse) {
    // The attachment sets' one attachment, of a model loaded already.
    enum : s32 { SET_MODEL = 250 };
    static AttachmentItem setItem;
    static u32 setModel[8], setModelLists[1];
    setItem = AttachmentItem{};
    setItem.kind = SET_MODEL;
    setItem.type = ATTACHMENT_ITEM_ATTACHMENT;
    for (s32 set = 1; set < CHARACTER_ATTACHMENT_SETS; set++) character_attachmentSets[set] = {&setItem, 1, {0, 0, 0}};
    memset(setModel, 0, sizeof setModel);
    setModelLists[0] = 0;
    setModel[0] = (u32)(uintptr_t)setModelLists;
    setModel[1] = 1u << 2;  // one part
    dynmodel_models[SET_MODEL] = setModel;
    dynmodel_useCounts[SET_MODEL] = 1;
    auto setsOn = [](Character* ch) {
        Attachment* list[16];
        s32 n = attach_listOf(ch, list, 16);
        std::vector<s32> out;
        for (s32 i = 0; i < n; i++) out.push_back(list[i]->id);
        return out;
    };

    using V = std::vector<std::string>;
    using Sets = std::vector<s32>;
    const V use = {"anim 5 2", "sync"};
    struct Step {
        s16 animation;
        float frame;
        V expected;
        Sets held;  // the sets the item holds after the step
    };
    const Step steps[] = {
        {199, 5.0f, use, {}},
        {199, 6.0f, use, {57}},
        {199, 10.9f, use, {57}},
        {199, 11.0f, use, {}},
        {199, 12.0f, use, {}},
        {196, 0.0f, {"anim 5 0", "sync"}, {}},
        {198, 0.0f, {"anim 5 3", "sync"}, {}},
        {100, 0.0f, {"anim 5 1"}, {}},
        {199, 12.0f, use, {}},  // a use joined past frame 11 never shows the set
        {199, 14.0f, use, {}},
        {199, 8.0f, use, {57}},
        {100, 0.0f, {"anim 5 1"}, {}},
    };
    for (const Step& s : steps) {
        Character* c = held(29, s.animation, s.frame);
        c->id = 250;  // an owner the attachments can name
        character_updateClass28(c);
        EXPECT_EQ(calls, s.expected) << s.animation << " " << s.frame;
        EXPECT_EQ(setsOn(c), s.held) << s.animation << " " << s.frame;
    }
    memset(character_attachmentSets, 0, sizeof character_attachmentSets);
    dynmodel_models[SET_MODEL] = nullptr;
    dynmodel_useCounts[SET_MODEL] = 0;
}

TEST_F(Classes, Class28ItemEffectFollowsZAndTheItemIsReleasedWithItsOwner) {
    Character* c = held(47, 100, 0.0f);
    brains[2].brainButtons = 0x2000;
    character_updateClass28(c);
    EXPECT_EQ(calls, (std::vector<std::string>{"anim 5 1", "weaponEffect 3"}));
    calls.clear();
    character_updateClass28(c);
    EXPECT_EQ(calls, (std::vector<std::string>{"anim 5 1"}));
    brains[2].brainButtons = 0;
    calls.clear();
    character_updateClass28(c);
    EXPECT_EQ(calls, (std::vector<std::string>{"anim 5 1", "ownerGone"}));

    c->ownerSlotPlus1 = 30;  // names no slot: no owner
    calls.clear();
    character_updateClass28(c);
    EXPECT_TRUE(calls.empty());
    c->ownerSlotPlus1 = 3;

    brains[2].animRequest = 3;
    characters[2].health = 0;
    calls.clear();
    character_updateClass28(c);
    EXPECT_EQ(calls, (std::vector<std::string>{"ownerGone", "free 0"}));
    EXPECT_EQ(brains[2].animRequest, 0);
}

TEST_F(Classes, Class28SwingTrailFollowsTheOwnersSwing) {
    Character* c = held(65, 72, 0.0f);
    character_updateClass28(c);
    EXPECT_EQ(calls, (std::vector<std::string>{"trail 100"}));
    held(65, 75, 0.0f);
    character_updateClass28(c);
    EXPECT_EQ(calls, (std::vector<std::string>{"trail 100", "anim 5 1"}));
    held(65, 75, 0.0f);
    c->animId = 1;
    itemAnim.frameCount[0] = 10.0f;
    itemAnim.frame[0] = 9.0f;
    character_updateClass28(c);
    EXPECT_EQ(calls, (std::vector<std::string>{"free 0"}));
    held(65, 10, 0.0f);
    c->classId = 28;
    character_updateClass28(c);
    EXPECT_EQ(calls, (std::vector<std::string>{"free 0"}));
}

}  // namespace

// ---- The spinning bomb (classes 19 and 20) ----

TEST_F(Classes, ABombStartsWithItsSprayWhistlesAsItFallsAndBurstsOnLanding) {
    const ScatterRowFn savedRow = ScatterSpawnerTable[0];
    ScatterSpawnerTable[0] = recordScatterPiece;
    Character* bomb = make(3, 20);
    bomb->posY = 100.0f;
    bomb->heightAboveGround = 50.0f;
    bomb->velY = -5.0f;
    character_updateClass19(bomb);
    EXPECT_EQ(calls, (std::vector<std::string>{"spray 47 130 2000 1", "spray 47 130 2200 20", "scatter 130 255",
                                               "preset 6", "pose"}));
    EXPECT_EQ(soundsAsked(), (std::vector<std::string>{"sound 146", "sound 425"}));
    ScatterSpawnerTable[0] = savedRow;
    EXPECT_EQ(bomb->guardTimer, 255);
    EXPECT_EQ(bomb->attack, 1);
    EXPECT_EQ(bomb->flagsB & 0x1008000u, 0x1008000u);
    EXPECT_FLOAT_EQ(bomb->pitch, 70.0f);
    EXPECT_FLOAT_EQ(bomb->rollRate, 70.0f * 0.96f);
    // The fall whistle sounds once; the fresh flag goes after ten updates.
    for (s32 i = 1; i < 11; i++) {
        calls.clear();
        sound_reset();
        character_updateClass19(bomb);
        EXPECT_EQ(calls, (std::vector<std::string>{"spray 47 130 2000 1", "pose"})) << i;
        EXPECT_TRUE(soundsAsked().empty()) << i;
    }
    EXPECT_EQ(bomb->flagsB & 0x8000u, 0u);
    // On the ground it waits for its 21st update, then bursts.
    bomb->heightAboveGround = 0.0f;
    bomb->velY = 0.0f;
    for (s32 i = 11; i < 20; i++) character_updateClass19(bomb);
    EXPECT_EQ(bomb->classId, 20u);
    calls.clear();
    sound_reset();
    character_updateClass19(bomb);
    EXPECT_EQ(calls, (std::vector<std::string>{"spray 47 130 2000 1", "pose", "blast", "stopFx", "aboutToAll 0",
                                               "free 1"}));
    EXPECT_EQ(soundsAsked(), std::vector<std::string>{"sound 147"});
}

TEST_F(Classes, ABombWithAKindValueTrailsItsPoseAndAHitBurstsItInTheAir) {
    Character* bomb = make(4, 19);
    character_kindValue(bomb) = 1;
    bomb->heightAboveGround = 300.0f;
    character_updateClass19(bomb);
    EXPECT_EQ(calls, (std::vector<std::string>{"trail 100", "pose"}));
    EXPECT_EQ(soundsAsked(), std::vector<std::string>{"sound 425"});
    // The update count stops at its top instead of starting the bomb again.
    character_classCounter2(bomb) = 255;
    calls.clear();
    sound_reset();
    character_updateClass19(bomb);
    EXPECT_EQ(character_classCounter2(bomb), 255);
    EXPECT_EQ(calls, (std::vector<std::string>{"pose"}));
    EXPECT_TRUE(soundsAsked().empty());
    bomb->hitCooldown = 3;
    calls.clear();
    sound_reset();
    character_updateClass19(bomb);
    EXPECT_EQ(calls, (std::vector<std::string>{"pose", "blast", "stopFx", "aboutToAll 0", "free 1"}));
    EXPECT_EQ(soundsAsked(), std::vector<std::string>{"sound 147"});
}

// ---- Thrown and fired missiles ----

namespace {

s32 shotAnswer = 0;
Character* raceAhead = nullptr;
float raceWeight = 0.0f;
s32 raceTeam = 0;

}  // namespace

s32 character_raycast(Character*, RayHit* hit, s32, s32, float, float, float, float, float, float, float, s32, s32,
                      s32, u32) {
    record("ray");
    return 0;
}
s32 character_applyShot(Character*, RayHit*, s32 kind) {
    record("shot " + std::to_string(kind));
    return shotAnswer;
}
// Stays a recorder: the real one is left out (its sprite data is not given).
void fxutil_animSpritesAroundPlayer(s32, s32, s32, s32, s32 sprite, s32, s32, s32, s32) {
    record("sprites " + std::to_string(sprite));
}
void modeObject_step(s32 m, s32, float rate) { record("step " + std::to_string(m) + " " + std::to_string(rate)); }
Character* modeObject_nearestAhead(const ModeObject*, s32 sign, float* lateral, s32* branch) {
    record("ahead " + std::to_string(sign));
    *lateral = raceWeight, *branch = raceTeam;
    return raceAhead;
}
s32 collision_facingGroundHeight(float*, float, float, float) { return 0; }

namespace {

class Missiles : public Classes {
protected:
    void SetUp() override {
        Classes::SetUp();
        shotAnswer = 0;
        raceAhead = nullptr;
        frontendPage = 0;
        frontend_eliminationFlag = 0;
        modeObjects = nullptr;
    }
    void TearDown() override {
        modeObjects = nullptr;
        modeObject_players = modeObject_extras = 0;
        Classes::TearDown();
    }
    // A missile of the type at rest in the air at (0, y, 0) with a long life.
    Character* missile(s32 slot, u16 type, float y = 500.0f) {
        Character* m = make(slot, 4);
        character_missileType(m) = type;
        m->posY = m->prevY = y;
        m->heightAboveGround = y;
        m->soundCodeA = 200;
        m->turnEnable = 100;  // no homing unless a test asks for it
        return m;
    }
    size_t count(const std::string& what) { return (size_t)std::count(calls.begin(), calls.end(), what); }
};

TEST_F(Missiles, TheHomingWindowOpensAt40OnATurnLockAndNarrowsTo8TurningOnlyWhileTheTargetIsInside) {
    Character* m = missile(5, 1);
    m->turnEnable = 0;
    m->homingTarget = 6;
    Character* t = make(6, 2);
    t->posX = 300.0f, t->posZ = 400.0f, t->posY = 600.0f;
    character_current = m, character_currentSlot = 5;
    const s16 toTarget = (s16)math_angleOfVector(-300.0f, 400.0f);
    const s16 start = (s16)(toTarget - 20 * 256);  // 20/256 of a turn off
    m->brain->turnLock = 1;
    std::vector<s32> windows, turned;
    for (s32 i = 0; i < 34; i++) {
        m->headingTarget = start;
        character_updateClassMissile(m);
        if (i == 0) {
            // The lock eases velY toward (600 - 500) x 0.18 = 18 at 0.18.
            EXPECT_FLOAT_EQ(m->velY, 18.0f * 0.18f);
            m->brain->turnLock = 0;
            m->velY = 0.0f;
        }
        windows.push_back(m->homingWindow);
        turned.push_back(m->headingTarget == (s16)(start + 0x300));
    }
    EXPECT_EQ(m->classId, 4u);
    // Window w before the narrowing: the target is inside while
    // (u8)(w + 20) < 2w, that is w above 20: updates 0 to 19 (w 40 to 21).
    for (s32 i = 0; i < 34; i++) {
        EXPECT_EQ(windows[i], std::max(39 - i, 8)) << i;
        EXPECT_EQ(turned[i], i < 20) << i;
    }
}

TEST_F(Missiles, AMissileEndsAfter31StillUpdatesOrWhenItsLifeRunsOut) {
    struct Case {
        const char* what;
        u16 type;
        float y;
        u8 life;
        s32 freedAt;  // the update (from 1) that frees it
    } cases[] = {
        {"type 0 lying still on the floor: freed when the count passes 30", 0, 0.0f, 200, 31},
        {"type 1 on the floor: its landing is a touch of the world once it moves", 1, 0.0f, 200, 2},
        {"in the air: its life of 5 runs out", 1, 500.0f, 5, 5},
    };
    for (const Case& c : cases) {
        Character* m = missile(5, c.type, c.y);
        m->soundCodeA = c.life;
        calls.clear();
        s32 freedAt = 0;
        for (s32 i = 1; i <= 40 && freedAt == 0; i++) {
            m->flagsA &= ~(0x8000u | 0x10000u);  // as the update pass clears them
            character_updateClassMissile(m);
            if (count("free 1") == 1) freedAt = i;
        }
        EXPECT_EQ(freedAt, c.freedAt) << c.what;
    }
}

TEST_F(Missiles, ATouchHalvesTheSpeedAFastType0BouncesOffAWallWithASoundAndOtherTypesEnd) {
    struct Case {
        const char* what;
        u16 type;
        u32 touch;
        float speed;
        bool sound;
        bool freed;
    } cases[] = {
        {"type 0 at a wall at 50: 25 after halving, a bounce sound", 0, 0x10000, 50.0f, true, false},
        {"type 0 at a wall at 30: 15 after halving, silent", 0, 0x10000, 30.0f, false, false},
        {"type 0 on the floor at 50: silent", 0, 0x8000, 50.0f, false, false},
        {"type 3 at a wall ends", 3, 0x10000, 50.0f, false, true},
    };
    for (const Case& c : cases) {
        Character* m = missile(5, c.type);
        m->animRestartPending = 1;
        m->flagsA = c.touch;
        m->speed = c.speed;
        calls.clear();
        sound_reset();
        character_updateClassMissile(m);
        EXPECT_FLOAT_EQ(m->speed, c.speed / 2.0f) << c.what;
        bool sounded = false;
        for (const std::string& s : soundsAsked())
            if (s.rfind("sound ", 0) == 0) {
                s32 id = std::stoi(s.substr(6));
                EXPECT_TRUE(id == 24 || id == 25 || (id >= 43 && id <= 49)) << id;
                sounded = true;
            }
        EXPECT_EQ(sounded, c.sound) << c.what;
        EXPECT_EQ(count("sprites 409"), c.sound ? 1u : 0u) << c.what;
        EXPECT_EQ(count("free 1"), c.freed ? 1u : 0u) << c.what;
    }
}

TEST_F(Missiles, ARayAlongTheStepThatHitsACharacterEndsTheMissileAndOnlyAStepCastsOne) {
    Character* m = missile(5, 7);
    character_updateClassMissile(m);
    EXPECT_EQ(count("ray"), 0u);  // no step: nothing crossed
    m->posX = 40.0f;  // the step from (0, 500, 0)
    shotAnswer = 1;   // the world
    character_updateClassMissile(m);
    EXPECT_EQ(count("shot 7"), 1u);
    EXPECT_EQ(m->classId, 4u);
    m->posX = 80.0f;
    shotAnswer = 2;   // a character
    character_updateClassMissile(m);
    EXPECT_EQ(count("free 1"), 1u);
}

TEST_F(Missiles, ARaceMissileStepsItsObjectFliesAtMost200TowardItsGoalAndLivesHalfAsFast) {
    ModeObject objects[2];
    memset(objects, 0, sizeof objects);
    objects[1].owner = 5;
    objects[1].lateral = 0.1f;
    objects[1].coursePoint[2] = 1000.0f;
    modeObjects = objects;
    modeObject_players = 1, modeObject_extras = 1;
    game_optionWord = 0x40;
    Character* m = missile(5, 13, 0.0f);
    m->pathDir = 0xFF;
    m->soundCodeA = 10;
    m->relatedSlot = 8;  // thrown by slot 7
    raceAhead = make(7, 2);  // the thrower is ahead: not taken
    raceWeight = 0.9f;
    character_current = m, character_currentSlot = 5;
    character_updateClassMissile(m);
    EXPECT_EQ(calls[0], "step 1 0.200000");
    EXPECT_EQ(calls[1], "ahead 1");
    // No one to chase: the course point raised by 100, 200 of the way there.
    const float length = std::sqrt(100.0f * 100.0f + 1000.0f * 1000.0f);
    EXPECT_NEAR(m->posZ, 1000.0f * 200.0f / length, 1e-3f);
    EXPECT_FLOAT_EQ(m->speed, 0.0f);
    EXPECT_EQ(m->hudMarker, 1);
    EXPECT_FLOAT_EQ(objects[1].lateral, 0.1f + (0.5f - 0.1f) / 8.0f);
    EXPECT_EQ(objects[1].branch, 1);  // bit 6 of the option word
    EXPECT_EQ(m->soundCodeA, 10);     // gained one, lost one
    character_updateClassMissile(m);
    EXPECT_EQ(m->soundCodeA, 9);

    // Another racer near by and the missile under way: it chases it.
    Character* other = make(9, 2);
    other->posX = 300.0f, other->posZ = m->posZ;
    raceAhead = other;
    m->speedFlags = 10;
    character_current = m, character_currentSlot = 5;
    const float before[3] = {m->posX, m->posY, m->posZ};
    character_updateClassMissile(m);
    EXPECT_EQ(m->pathDir, 9);
    const float step[3] = {m->posX - before[0], m->posY - before[1], m->posZ - before[2]};
    EXPECT_NEAR(std::sqrt(step[0] * step[0] + step[1] * step[1] + step[2] * step[2]), 200.0f, 1e-2f);
    EXPECT_GT(step[0], 190.0f);  // toward the racer
    EXPECT_FLOAT_EQ(step[2], 0.0f);
    // A followed racer that is guarded is let go.
    other->guardTimer = 5;
    character_updateClassMissile(m);
    EXPECT_EQ((s8)m->pathDir, -1);
}

TEST_F(Missiles, ANearSoundPlaysOnceWhenAPlayerLiesAheadWithinHalf15TimesTheSpeed) {
    Character* player = make(0, 1);
    player->playerNumber = 0;
    Character* m = missile(5, 3);
    m->speed = 40.0f;  // reach 15 x 40 / 2 = 300
    m->flagsB |= CHARACTER_FLAGS_B_FLYING;  // no ray in this test
    struct Case {
        const char* what;
        float x, z;
        bool heard;
    } cases[] = {
        {"straight ahead at 250", 0.0f, 250.0f, true},
        {"ahead at 310: too far", 0.0f, 310.0f, false},
        {"behind at 250", 0.0f, -250.0f, false},
        {"at 250 but 0x180 off the heading", 250.0f * std::sin(0x180 * 6.2831853f / 65536.0f),
         250.0f * std::cos(0x180 * 6.2831853f / 65536.0f), false},
    };
    for (const Case& c : cases) {
        player->posX = c.x, player->posY = 500.0f, player->posZ = c.z;
        m->headingTarget = (s16)0xC000;  // along +z: a step along heading h is (cos h, -sin h)
        character_missileSoundPlayed(m) = 0;
        calls.clear();
        sound_reset();
        character_current = m, character_currentSlot = 5;
        character_updateClassMissile(m);
        size_t heard = 0;
        for (const std::string& s : soundsAsked())
            if (s == "sound 1086" || s == "sound 1087" || s == "sound 1088" || s == "sound 1089") heard++;
        EXPECT_EQ(heard, c.heard ? 1u : 0u) << c.what;
        EXPECT_EQ(character_missileSoundPlayed(m), c.heard ? 1 : 0) << c.what;
    }
    // Once played, never again.
    player->posX = 0.0f, player->posZ = 250.0f;
    character_missileSoundPlayed(m) = 1;
    calls.clear();
    sound_reset();
    character_updateClassMissile(m);
    const std::vector<std::string> asked = soundsAsked();
    EXPECT_TRUE(std::none_of(asked.begin(), asked.end(), [](const std::string& s) { return s.rfind("sound 108", 0) == 0; }));
}

TEST_F(Missiles, Type15WithoutAnAttackCallsOutAndTurnsOnlyWhenItTouchesTheCharacterOfId6) {
    struct Case {
        const char* what;
        u8 id;
        float x;
        bool calls;
    } cases[] = {
        {"touching id 6", 6, 20.0f, true},
        {"touching another", 5, 20.0f, false},
        {"id 6 out of reach", 6, 300.0f, false},
    };
    for (const Case& c : cases) {
        Character* other = make(6, 2);
        other->id = c.id;
        other->radius = 20;
        other->visibility = 1;
        other->posX = c.x, other->posY = 500.0f, other->posZ = 20.0f;
        Character* m = missile(5, 15);
        m->radius = 20;
        m->flagsB |= CHARACTER_FLAGS_B_FLYING;
        m->heading = m->headingTarget = 0;
        calls.clear();
        sound_reset();
        character_current = m, character_currentSlot = 5;
        character_updateClassMissile(m);
        // The call-out: word 0xFF0100A7, sound 0xA7 on the first channel.
        EXPECT_EQ(soundsAsked(), c.calls ? std::vector<std::string>{"sound 167"} : std::vector<std::string>{})
            << c.what;
        if (c.calls) {
            // Turned toward it from where the push left the missile.
            EXPECT_EQ(m->headingTarget, (s16)math_angleOfVector(-(other->posX - m->posX), other->posZ - m->posZ))
                << c.what;
        } else {
            EXPECT_EQ(m->headingTarget, 0) << c.what;
        }
    }
}


// Carried, the creature kicks up dust on 40 updates of 256: a brown sprite on
// the ground at (random mod 40) x scaleX in a random byte direction, moving
// with player 1 (speed x 64 along its heading byte, -30 down) for 400 ticks;
// one more draw r sets the size 204 + 1024 r / 1275 and alpha 81 + 2048 r / 6375.
TEST_F(Classes, Class10KicksUpDustWhileCarried) {
    make(2, 2);
    Character* p1 = make(0, 1);
    p1->headingTarget = 0x4000;  // byte 64: along +z
    p1->speed = 3.0f;
    Character* c = make(5, 10);
    c->posX = 100.0f, c->posY = 300.0f, c->posZ = -40.0f;
    c->scaleX = 2.0f;
    c->carriedBy = 102;
    groundHeight = 120;
    randomQueue = {39, 25, 64, 200};
    character_updateClass10(c);
    EXPECT_EQ(calls.back(), "sprite list 1");
    EXPECT_TRUE(std::find(calls.begin(), calls.end(), "ground 100 10") != calls.end());  // 25 x 2 along +z
    EXPECT_EQ(lastSprite.pos[0], 100);
    EXPECT_EQ(lastSprite.pos[1], 120);
    EXPECT_EQ(lastSprite.pos[2], 10);
    EXPECT_EQ(lastSprite.speedX, 0);
    EXPECT_EQ(lastSprite.speedZ, -192);
    EXPECT_EQ(lastSprite.speedY, -30);
    EXPECT_EQ(lastSprite.life, 400);
    EXPECT_EQ(lastSprite.scaleX, 204 + 160);  // 204800 / 1275 = 160.6
    EXPECT_EQ(lastSprite.colour[3], 81 + 64);  // 409600 / 6375 = 64.25
    EXPECT_NE(lastSprite.image, nullptr);
    // A draw of 40 or more makes none; nor does a creature that is not carried.
    calls.clear();
    randomQueue = {40};
    character_updateClass10(c);
    EXPECT_EQ(calls.back(), "cutsceneActor");
    EXPECT_TRUE(randomQueue.empty());
    c->carriedBy = 0;
    randomQueue = {0};
    character_updateClass10(c);
    EXPECT_EQ(randomQueue.size(), 1u);
}

}  // namespace
