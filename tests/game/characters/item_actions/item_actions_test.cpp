// The weapon and item action codes and the effect actions, read from the
// state the real routines leave (animations, sounds, tasks, particles,
// rumbles, missiles), with the action tests' fixture (actions_fakes.cpp)
// and one recorder left below.
#define ACTIONS_REAL_ITEM_CODES
#include "../actions/actions_fakes.cpp"

#include <cmath>

#include <gtest/gtest.h>

#include "game/Effects/Crumble/crumble.h"
#include "game/Effects/Needle/needle.h"
#include "game/player/player_state.h"
#include "game/player/player_record.h"
#include "game/frontend/frontend_page.h"
#include "game/frontend/fade.h"
#include "game/particles/pad_state.h"
#include "game/particles/pad.h"
#include "game/objects/partmodel.h"
#include "game/Effects/Blood/blood.h"
#include "game/Effects/CharacterRibbon/charribbon.h"
#include "game/particles/pad_state.h"
#include "game/particles/particle_presets.h"
#include "game/objects/fxpresets.h"
#include "game/objects/spritefx.h"
#include "game/objects/spritespray.h"
#include "game/objects/weapons/projectile_launch.h"
#include "game/objects/weapons/weapon_fire.h"
#include "port.h"
#include "game/objects/fxcallbacks.h"
#include "game/Effects/GroundSlam/groundslam.h"
#include "game/Effects/TwinBarrel/twinbarrel.h"
#include "game/Effects/JointBand/jointband.h"
#include "game/Effects/ClassHooks/classhooks.h"
#include "game/Effects/ParticleSystem/psys.h"
#include "game/Effects/LevelHooks/levelhooks.h"
#include "game/Effects/Gunfire/spritefx_callbacks.h"
#include "game/objects/weapons/explosion.h"
#include "game/levels/eye_effects.h"
#include "game/Effects/PuffStream/puffstream.h"
#include "game/Effects/ModelShot/modelshot.h"
#include "game/particles/charfx.h"
#include "game/Effects/flame_jet_params.h"
#include "game/characters/character_carry.h"
#include "game/characters/character_effect_presets.h"
#include "game/characters/character_fade.h"
#include "game/Effects/FxUtil/fxutil.h"
#include "game/collision/collision_ground.h"
#include "game/Effects/Scatter/scatter.h"
#include "game/core/math_vec.h"
#include "game/objects/burst_model.h"
#include "game/objects/burst_family.h"
#include "game/objects/quad.h"
#include "game/sound/sound_effects.h"
#include "game/core/timed_task.h"
#include "game/Effects/CharacterFlameThrower/characterflamethrower.h"
#include "game/core/object.h"

// ---- Fakes of the routines the weapon codes and effect actions call

// Not converted yet: the real projectile launch (model 47 loaded) made this
// program hang under qemu; cause not found.
void weapon_effectsForCharacter(Character* ch, Character* target, const WeaponImpactRequest* r, s32 mode, s32 tag,
                                s32 list) {
    record("weaponFx %d %d req %d %d %d %d mode %d %d %d", character_slotOf(ch),
           target != nullptr ? character_slotOf(target) : -1, r->kind,
           r->first != nullptr ? character_slotOf(r->first) : -1, r->second != nullptr ? character_slotOf(r->second) : -1,
           r->third != nullptr ? character_slotOf(r->third) : -1, mode, tag, list);
}

namespace {

using actions_test::calls;

// The timed tasks alive, as "task KIND list L timer T slot S byte8 B": the
// character their data starts with and their data's byte 8 (a point
// trail's point kind).
// The needle bursts alive, as "needles life L cross C length N at X Y Z",
// each killed once read.
std::vector<std::string> takeNeedles() {
    std::vector<std::string> out;
    for (ObjectHeader* o = object_lists.heads[0][NEEDLE_KIND]; o != nullptr;) {
        const NeedleBurst* b = (const NeedleBurst*)o;
        char text[120];
        snprintf(text, sizeof text, "needles life %d cross %g length %g at %g %g %g", b->life, b->crossScale,
                 b->lengthScale, b->position[0], b->position[1], b->position[2]);
        out.push_back(text);
        ObjectHeader* next = o->next;
        object_kill(o);
        o = next;
    }
    return out;
}

// The crumbling kind's chunk model, as loaded: one tiny display list.
u32 chunkList[2] = {0xDF000000u, 0};
ParticleModelRef chunkModel;
void loadChunkModel() {
    partmodel_resetModels();
    memset(&chunkModel, 0, sizeof chunkModel);
    chunkModel.block = chunkList;
    chunkModel.modelId = CRUMBLE_CHUNK_MODEL;
    partmodel_listHead = partmodel_listTail = &chunkModel;
    partmodel_modelUseCount[CRUMBLE_CHUNK_MODEL] = 1;
}

// The chunks shed, as "chunk of slot S".
std::vector<std::string> chunksSeen() {
    std::vector<std::string> out;
    for (ObjectHeader* o = object_lists.heads[0][PARTMODEL_KIND]; o != nullptr; o = o->next) {
        const ModelParticle* p = (const ModelParticle*)o;
        if (p->t.modelId == CRUMBLE_CHUNK_MODEL)
            out.push_back("chunk of slot " + std::to_string(character_slotOf((Character*)p->t.lightOwner)));
    }
    return out;
}

// Every port with a rumble pack, player n on port n, no view faded or
// zoomed; the players' records for characters 0 and 2.
alignas(8) u8 rumblePlayers[3][PLAYER_RECORD_SIZE];
void rumbleReady() {
    for (s32 p = 0; p < PAD_PORTS; p++) pad_rumblePresent[p] = 1, pad_playerPort[p] = (u8)p;
    memset(fade_views, 0, sizeof fade_views);
    frontendPage = 0;
    memset(rumblePlayers, 0, sizeof rumblePlayers);
    for (s32 slot : {0, 2}) {
        ((Player*)rumblePlayers[slot])->playerNumber = (u8)slot;
        characters[slot].player = rumblePlayers[slot];
    }
}

// The rumble requests alive, newest first, as "rumble mask M" (with " near
// N range R" for a request that weakens with the distance); each killed once read.
std::vector<std::string> takeRumbles() {
    std::vector<std::string> out;
    for (s32 list = 0; list < 2; list++)
        for (ObjectHeader* o = object_lists.heads[list][PAD_RUMBLE_KIND]; o != nullptr;) {
            const RumbleRequest* r = (const RumbleRequest*)o;
            std::string text = "rumble mask " + std::to_string(r->params.playerMask);
            if (r->params.hook >= 0) {
                RumbleDistanceData d;
                memcpy(&d, r->extra, sizeof d);
                char more[64];
                snprintf(more, sizeof more, " near %g range %g", d.near, d.range);
                text += more;
            }
            out.push_back(text);
            ObjectHeader* next = o->next;
            object_kill(o);
            o = next;
        }
    for (u8& p : pad_rumblePresent) p = 0;
    return out;
}

// The flame jets alive, as "jet joint J length L cap C owner S tag T list L".
std::vector<std::string> jetsSeen() {
    std::vector<std::string> out;
    for (s32 list = 0; list < 2; list++)
        for (ObjectHeader* o = object_lists.heads[list][PSYS_KIND]; o != nullptr; o = o->next) {
            ParticleSystem* s = (ParticleSystem*)o;
            if (s->t.psClass != FLAMEJET_CLASS) continue;
            const FlameJetState* j = flamejet_state(s);
            char text[160];
            snprintf(text, sizeof text, "jet joint %d length %g cap %u owner %d tag %d list %d", j->joint, j->maxLength,
                     s->t.capacity, character_slotOf(j->owner), o->ownerTag, list);
            out.push_back(text);
        }
    return out;
}

std::vector<std::string> tasksSeen() {
    std::vector<std::string> out;
    for (s32 kind : {(s32)TASK_OBJECT_KIND, (s32)TASK_OBJECT_KIND_LATE})
        for (s32 list = 0; list < 2; list++)
            for (ObjectHeader* o = object_lists.heads[list][kind]; o != nullptr; o = o->next) {
                const TimedTask* t = (const TimedTask*)o;
                Character* c;
                memcpy(&c, t->data, sizeof c);
                char text[120];
                snprintf(text, sizeof text, "task %d list %d timer %d slot %d byte8 %d", t->taskKind, list, t->timer,
                         character_slotOf(c), t->data[8]);
                out.push_back(text);
            }
    return out;
}

const u16 A = PAD_BUTTON_A, B = PAD_BUTTON_B, Z = PAD_BUTTON_Z, R = PAD_BUTTON_R;

struct ItemFixture : ::testing::Test, actions_test::Fixture {
    Character* ch = nullptr;
    CharacterBrain* b = nullptr;
    void SetUp() override {
        setUp();
        ch = live(0, 1);
        b = ch->brain;
        ch->heightAboveGround = 0.0f;
        ch->velY = 0.0f;
        action_argument = 0;
    }
    void TearDown() override {
        partmodel_resetModels();  // no test keeps another's loaded models
        tearDown();
    }
    s32 run(s32 code, u16 pressed, u16 held = 0, float height = 0.0f, s32 forced = 0, s32 inReaction = 0,
            s32 timerRanOut = 0) {
        return character_performAction(ch, held, pressed, forced, height, code, inReaction, timerRanOut, 0);
    }
};

// One call of a weapon or item code: its setting, buttons, result, the
// calls it makes and the fields it leaves.
struct ItemRow {
    const char* what;
    s32 code;
    u16 pressed, held;
    void (*setup)(Character* ch, CharacterBrain* b);
    s32 result;
    std::vector<std::string> calls;
    void (*expect)(const Character* ch, const CharacterBrain* b);
};

void standingStill(Character*, CharacterBrain*) {}

// A shot's sound still queued for the character, as its own shots queue them
// (owner the character, key its id): a new shot stops it.
void earlierShotSound(Character* ch) {
    sound_queue(756, 0, 0, 0, 32000, 1500, 500, nullptr, (u32)(uintptr_t)ch, ch->id, 0, 0);
}

// The spawn records while `on`: the player's (record 0) and, behind it, the
// one (id 0x12, class 2, no kind) that code 38 throws.
CharacterSpawnRecord character_spawnRecords_thrown[2];
void thrownItemRecord(bool on) {
    memset(character_spawnRecords_thrown, 0, sizeof character_spawnRecords_thrown);
    CharacterSpawnRecord& r = character_spawnRecords_thrown[1];
    r.id = 0x12;
    r.classId = 2;
    r.kind = 255;
    r.health = 1;
    r.scaleX = r.scaleY = 1.0f;
    character_spawnRecords = on ? character_spawnRecords_thrown : nullptr;
    character_spawnRecordCount = on ? 2 : 0;
    character_spawnStates = nullptr;
}

const ItemRow itemRows[] = {
    {"code 2 takes the item out", 2, B, 0, standingStill, ACTION_CONSUMED, {"play 0 312 1 4"},
     [](const Character* ch, const CharacterBrain* b) {
         EXPECT_EQ(b->state, 2);
         EXPECT_EQ(b->animRequest, ANIM_REQUEST_STATE);
         EXPECT_EQ(b->actionTimer, 90);
         EXPECT_EQ(b->seqMode, 1);
         EXPECT_EQ(ch->soundCodeA, 255);
     }},
    {"code 10 uses the item while its hold animation plays", 10, Z, Z,
     [](Character* ch, CharacterBrain* b) { b->state = 10, ch->animId = 58, b->itemUseCount = 2; }, ACTION_CONSUMED,
     {"play 0 63 1 4"},
     [](const Character*, const CharacterBrain* b) {
         EXPECT_EQ(b->itemUseCount, 3);
         EXPECT_EQ(b->state, 10);
     }},
    {"code 52 puts the item away", 52, B, 0, [](Character*, CharacterBrain* b) { b->state = 52; }, ACTION_CONSUMED,
     {"play 0 464 1 4"},
     [](const Character* ch, const CharacterBrain* b) {
         EXPECT_EQ(b->state, 0);
         EXPECT_EQ(b->animRequest, ANIM_REQUEST_PLAIN);
         EXPECT_EQ(ch->animRequestCooldown, 255);
     }},
    {"code 19 holds its set while the cutscene holds", 19, 0, 0,
     [](Character*, CharacterBrain* b) { b->animRequest = ANIM_REQUEST_STATE, cutscene_holdCountdown = 5; },
     ACTION_CONSUMED, {"play 0 62 1 4"},
     [](const Character* ch, const CharacterBrain* b) {
         EXPECT_EQ(setsOn((Character*)ch), std::vector<s32>{8});
         EXPECT_EQ(b->state, 19);
         EXPECT_EQ(b->animRequest, ANIM_REQUEST_HELD);
     }},
    {"code 20 raises its weapon", 20, B, 0, standingStill, 258, {"play 0 258 2 4"},
     [](const Character* ch, const CharacterBrain* b) {
         EXPECT_EQ(b->state, 20);
         EXPECT_EQ(ch->soundCodeB, 16);
         EXPECT_EQ(ch->animRequestCooldown, 16);
     }},
    {"code 63 lowers its weapon", 63, B, 0, [](Character*, CharacterBrain* b) { b->state = 63; }, 715,
     {"play 0 715 2 4"},
     [](const Character*, const CharacterBrain* b) {
         EXPECT_EQ(b->state, 0);
         EXPECT_EQ(b->animRequest, ANIM_REQUEST_PLAIN);
     }},
    {"code 24 from the view: a brain-only Z shoots with the state event", 24, 0, 0,
     [](Character*, CharacterBrain* b) {
         b->state = 24, b->aimFromView = 1, b->animRequest = ANIM_REQUEST_HELD, b->brainButtons = Z;
     },
     268, {"play 0 268 1 0"},
     [](const Character*, const CharacterBrain* b) {
         EXPECT_EQ(b->pendingEvents, PENDING_SHOOT_RAY | PENDING_STATE_EVENT);
         EXPECT_EQ(b->attackCooldown, 60);
     }},
    {"code 18 with jump block 2 raises hand attack 1", 18, 0, 0,
     [](Character*, CharacterBrain* b) { b->state = 18, b->jumpBlock = 2, b->brainButtons = Z, b->attackCooldown = 5; },
     ACTION_REFUSED, {},
     [](const Character* ch, const CharacterBrain* b) {
         EXPECT_EQ(b->pendingEvents, PENDING_HAND_ATTACK_1);
         EXPECT_EQ(ch->speed, 0.0f);
     }},
    {"code 35 reloads after six shots whatever the buttons", 35, 0, 0,
     [](Character*, CharacterBrain* b) { b->state = 35, b->shotCount = 6; }, 622, {"play 0 622 1 4"},
     [](const Character*, const CharacterBrain* b) {
         EXPECT_EQ(b->attackCooldown, 180);
         EXPECT_EQ(b->shotCount, 0);
     }},
    {"code 35 fires with Z and counts the shot", 35, Z, Z, [](Character*, CharacterBrain* b) { b->state = 35; }, 358,
     {"play 0 358 1 0"},
     [](const Character*, const CharacterBrain* b) {
         EXPECT_EQ(b->shotCount, 1);
         EXPECT_EQ(b->attackCooldown, 30);
     }},
    {"code 57 with no rounds reloads on the ground", 57, Z, Z, [](Character*, CharacterBrain* b) { b->state = 57; },
     542, {"play 0 542 1 4"}, [](const Character*, const CharacterBrain* b) { EXPECT_EQ(b->holdTimer, 30); }},
    {"code 57 with no rounds fires in the air", 57, Z, Z,
     [](Character* ch, CharacterBrain* b) {
         b->state = 57, ch->heightAboveGround = 3.0f;
         earlierShotSound(ch);
     },
     491, {"play 0 491 1 4", "at 755 slot0"},  // the earlier shot's sound is stopped
     [](const Character*, const CharacterBrain* b) { EXPECT_EQ(b->holdTimer, 0); }},
    {"code 57 on the move runs action 83 instead of an animation", 57, Z, Z,
     [](Character* ch, CharacterBrain* b) {
         b->state = 57, b->holdTimer = 10, ch->speed = 4.0f;
         earlierShotSound(ch);
         rumbleReady();  // a player's character: action 83's shot shakes its pad
     },
     ACTION_REFUSED, {"at 755 slot0", "rumble mask 1"}, [](const Character*, const CharacterBrain*) {}},
    {"code 25 attacks only while the request is held", 25, Z, Z,
     [](Character*, CharacterBrain* b) { b->state = 25, b->animRequest = ANIM_REQUEST_STATE; }, ACTION_NOT_STARTED, {},
     [](const Character*, const CharacterBrain*) {}},
    {"code 33 does nothing in the air", 33, B, 0, [](Character* ch, CharacterBrain*) { ch->heightAboveGround = 20.0f; },
     ACTION_NOT_STARTED, {}, [](const Character*, const CharacterBrain*) {}},
    {"code 21's first aiming step starts effect preset 9", 21, 0, Z,
     [](Character* ch, CharacterBrain* b) { b->state = 21, ch->speed = 8.0f, ch->moveSpeedFactor = 5.0f; }, 555,
     {"play 0 555 1.1 4"},
     [](const Character* ch, const CharacterBrain* b) {
         // Effect preset 9: its timed task (kind 33) for the character.
         EXPECT_EQ(tasksSeen().size(), 1u);
         EXPECT_EQ(tasksSeen()[0].rfind("task 33 list 1 timer 10 slot 0 ", 0), 0u) << tasksSeen()[0];
         EXPECT_EQ(b->actionCounter, 1);
         EXPECT_EQ(ch->speedPercent, 80);
     }},
    {"code 38 at the thrown stage lets the item go", 38, 0, 0,
     [](Character* ch, CharacterBrain* b) {
         b->pickUpBlock = 4, b->heldCount = 2;
         ch->heading = 0x1200;
         thrownItemRecord(true);
         character_attachSet(ch, 44, 0, 1.0f);  // the held item
     },
     ACTION_CONSUMED, {},
     [](const Character* ch, const CharacterBrain* b) {
         EXPECT_TRUE(setsOn((Character*)ch).empty()) << "the held item's set is let go";
         EXPECT_EQ(b->heldCount, 1);
         EXPECT_EQ(b->pickUpBlock, 0);
         // Record 0x12 spawned the item as the thrower's child, sent off
         // along its heading from 100 above it.
         const Character* item = nullptr;
         for (s32 slot = 1; slot < CHARACTER_SLOTS; slot++)
             if (characters[slot].classId != 0) item = &characters[slot];
         thrownItemRecord(false);
         ASSERT_NE(item, nullptr);
         EXPECT_EQ(item->spawnRecord, &character_spawnRecords_thrown[1]);
         EXPECT_EQ(item->relatedSlot, 1);
         EXPECT_EQ(item->id, 150);
         EXPECT_EQ(item->posY, ch->posY + 100.0f);
         EXPECT_EQ(item->heading, 0x1200);
         EXPECT_EQ(item->speed, 40.0f);
     }},
    {"code 9's crank fires a hand shot as bit 8 turns", 9, 0, Z,
     [](Character* ch, CharacterBrain* b) {
         b->state = 9, b->reactionMark = 1, b->crankCounter = 0xF0, ch->timeScale = 0.5f;
     },
     ACTION_NOT_STARTED, {"soundA 1760 slot0", "at 757 slot0"},
     [](const Character*, const CharacterBrain* b) {
         EXPECT_EQ(b->crankCounter, 0xF0 + 133);
         EXPECT_EQ(b->shotCount, 1) << "action 19: the hand shot";
     }},
    {"code 56 charges and its level is cut at 175 first", 56, 0, Z,
     [](Character* ch, CharacterBrain* b) {
         b->state = 56, b->chargeLevel = 500, b->chargeRate = 10, ch->animId = 480;
     },
     480, {"play 0 480 1 0"},
     [](const Character*, const CharacterBrain* b) {
         EXPECT_EQ(b->chargeRate, 20);
         EXPECT_EQ(b->chargeLevel, 195);
     }},
};

TEST_F(ItemFixture, EachWeaponAndItemRowDoesWhatItSays) {
    onCart([this] {
        for (const ItemRow& row : itemRows) {
            SCOPED_TRACE(row.what);
            TearDown();
            SetUp();
            animate(ch);
            row.setup(ch, b);
            calls.clear();
            const s32 result = run(row.code, row.pressed, row.held, ch->heightAboveGround);
            // The calls recorded, the animations asked for, then the sound
            // requests left queued; the shot sound is one of 755 and 756, the
            // crank's one of 757 and 758, its channel-A word's one of the three
            // from 1760. Requests not owned by a character
            // (the crank's rare delayed sound, the traced shot's) are left out.
            std::vector<std::string> seen = this->seen();
            for (std::string& q : actions_test::soundsQueued()) {
                if (q.rfind("at 756 ", 0) == 0) q = "at 755 " + q.substr(7);
                if (q.rfind("at 758 ", 0) == 0) q = "at 757 " + q.substr(7);
                if (q.rfind("soundA 1761 ", 0) == 0 || q.rfind("soundA 1762 ", 0) == 0) q = "soundA 1760 " + q.substr(12);
                const s32 slot = atoi(q.c_str() + q.rfind(" slot") + 5);
                if (slot >= 0 && slot < CHARACTER_SLOTS && q.find(" slot-") == std::string::npos) seen.push_back(q);
            }
            for (const std::string& r : takeRumbles()) seen.push_back(r);
            EXPECT_EQ(result, row.result);
            EXPECT_EQ(seen, row.calls);
            row.expect(ch, b);
        }
    });
}

TEST_F(ItemFixture, CodesTwoTenNineteenAndFiftyTwoAlwaysReturnAThousand) {
    for (s32 code : {2, 10, 19, 52}) {
        for (u16 pressed : {(u16)0, B, Z}) {
            TearDown();
            SetUp();
            EXPECT_EQ(run(code, pressed, pressed), ACTION_CONSUMED) << code << " " << pressed;
            EXPECT_EQ(run(code, pressed, pressed, 0.0f, 1), ACTION_CONSUMED) << "forced " << code;
        }
    }
}

TEST_F(ItemFixture, ACreatureThrownAtFullLeashFliesAtForty) {
    Character* creature = live(4);
    creature->kind = 137;
    creature->ownerSlotPlus1 = 1;
    creature->specialState = 240;
    b->pickUpBlock = 7;
    b->state = 58;
    b->heldCount = 1;
    ch->heading = 0x1000;
    b->aimAngle = 0x100;
    EXPECT_EQ(run(58, 0), 508);
    EXPECT_EQ(creature->ownerSlotPlus1, 0);
    EXPECT_NEAR(creature->speed, 20.0f * std::cos(30.0f * 3.14159265f / 180.0f), 0.01f);
    EXPECT_NEAR(creature->velY, 20.0f * std::sin(30.0f * 3.14159265f / 180.0f), 0.01f);
    EXPECT_EQ(creature->gravity, 4.0f);
    EXPECT_EQ(creature->heading, 0x0F00);
    EXPECT_EQ(b->heldCount, 0);
    EXPECT_EQ(b->state, 0);
}

TEST_F(ItemFixture, TheSpinOfCodeSixtyStaysWithinItsLimitsAndPicksItsAnimation) {
    ch->carrying = 101;
    ch->moveSpeedFactor = 20.0f;
    struct Case {
        s16 spin, d;
        s16 spinAfter;
        s32 anim;
    };
    const Case cases[] = {
        {4090, 1000, 4096, 638},   // grows by 40 after the decay of 20, cut at 4096
        {-4090, -1000, -4096, 638},
        {150, 0, 130, 648},        // decays toward 0
        {10, 100, 0, 648},         // a sign change gives 0; d inside -256..256 adds nothing
        {1000, 9000, 980, 646},    // d beyond 8191 adds nothing
    };
    for (const Case& c : cases) {
        b->pickUpWord = c.spin;
        b->crankCounter = 0;
        b->jumpHeading = c.d;
        calls.clear();
        EXPECT_EQ(run(60, 0), c.anim) << c.spin;
        EXPECT_EQ(b->pickUpWord, c.spinAfter) << c.spin;
        EXPECT_EQ(ch->reactionRuleSet, 47);
        EXPECT_EQ(b->crankCounter, (u16)c.d);
    }
}

TEST_F(ItemFixture, LettingGoWithNobodyOfIdSixChangesNothing) {
    ch->carrying = 101;
    b->pickUpWord = 1000;
    EXPECT_EQ(run(60, B), 646);
    EXPECT_EQ(ch->carrying, 101);
    Character* held = live(3);
    held->id = 6;
    held->carriedBy = 100;
    held->scriptId = 9;
    b->pickUpWord = 2500;
    EXPECT_EQ(run(60, B), 638);
    EXPECT_EQ(ch->carrying, 0);
    EXPECT_EQ(held->carriedBy, 0);
    EXPECT_EQ(held->scriptId, 2);
    EXPECT_FLOAT_EQ(held->speed, (2480.0f + 1000.0f) / 36.0f);
    EXPECT_EQ(ch->soundCodeB, 10);
}

// ---- Effect actions

struct EffectFixture : ItemFixture {
    void runEntry(s32 entry, u32 argument = 0) {
        character_current = ch;
        character_currentSlot = 0;
        action_argument = argument;
        calls.clear();
        action_table[entry]();
    }
};

TEST_F(EffectFixture, EachEffectEntryCallsItsConstructorWithItsArguments) {
    struct Row {
        s32 entry;
        std::vector<std::string> calls;
    };
    alignas(8) static u8 jets[64 * 20];
    const Row rows[] = {
        {0, {"chunk of slot 0"}},  // the crumbling kind sheds a chunk
        {6, {}},  // the ground ring (left out)
        {7, {}},
        {9, {"jet joint 12 length 1200 cap 15 owner 0 tag 255 list 0"}},
        {12, {"jet joint 13 length 370 cap 15 owner 0 tag 255 list 0"}},
        {73, {"jet joint 9 length 312 cap 15 owner 0 tag 255 list 0"}},
        {19, {"rumble mask 1", "shots 1"}},  // a hand shot, counted, shaking the player's pad
        {20, {"rumble mask 1", "shots 1"}},
        {66, {}},  // the shots from the joints (left out)
        // A point trail (task kind 53) at point kind 4 or 3, for 120 ticks.
        {88, {"task 53 list 1 timer 120 slot 0 byte8 4"}},
        {90, {"task 53 list 1 timer 120 slot 0 byte8 3"}},
        {55, {"weaponFx 0 -1 req 1 0 -1 -1 mode 0 255 1", "rumble mask 1"}},
        {76, {}},  // no joint matrices: nothing
        {96, {"rumble mask 1 near 1502 range 3000"}},  // every player (one), weakened with the distance
        {97, {}},  // nobody with id 18
    };
    // The left-out constructors log their line at their first call, which no
    // other test of this program makes.
    testing::internal::CaptureStderr();
    for (const Row& r : rows) {
        TearDown();
        SetUp();
        loadChunkModel();
        ch->kind = CRUMBLE_KIND;
        if (r.entry == 9 || r.entry == 12 || r.entry == 73) ch->joints = jets;  // a jet leaves a joint
        rumbleReady();
        runEntry(r.entry);
        std::vector<std::string> seen = calls;
        for (const std::string& t : takeRumbles()) seen.push_back(t);
        for (const std::string& t : tasksSeen()) seen.push_back(t);
        for (const std::string& c : chunksSeen()) seen.push_back(c);
        for (const std::string& j : jetsSeen()) seen.push_back(j);
        if (b->shotCount != 0) seen.push_back("shots " + std::to_string(b->shotCount));
        EXPECT_EQ(seen, r.calls) << "entry " << r.entry;
    }
    // A new point trail stops the character's earlier one.
    runEntry(88);
    runEntry(90);
    EXPECT_EQ(tasksSeen(), std::vector<std::string>{"task 53 list 1 timer 120 slot 0 byte8 3"});
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[port] left out, its game data is not known: fxutil_jointGroundRing\n"), std::string::npos);
    EXPECT_NE(log.find("[port] left out, its game data is not known: dbobj_fireFromJoint\n"), std::string::npos);
    ch->kind = 140;
    runEntry(0);
    EXPECT_TRUE(chunksSeen().empty()) << "kind 140 sheds nothing";
    ch->hiddenParts = 0x10;
    runEntry(66);
    EXPECT_TRUE(calls.empty());
    ch->hiddenParts = 0x18;
    runEntry(66);
    EXPECT_TRUE(calls.empty());
}

TEST_F(EffectFixture, TheMountedGunFiresByKindAndCountsMultiplayerShots) {
    // The calls recorded, the missiles launched (freed once seen), then the
    // rumbles started (newest first).
    auto fire = [&] {
        rumbleReady();
        runEntry(61);
        std::vector<std::string> seen = calls;
        for (Character& c : characters)
            if (c.classId == 4) {  // the missiles' class
                seen.push_back("missile");
                character_free(&c, CHARACTER_FREE_PLAIN);
            }
        for (const std::string& r : takeRumbles()) seen.push_back(r);
        return seen;
    };
    ch->kind = 40;
    EXPECT_TRUE(fire().empty()) << "a kind-40 gun without a gunner";
    Character* gunner = live(2);
    gunner->ownerSlotPlus1 = 1;
    EXPECT_EQ(fire(), std::vector<std::string>({"missile", "rumble mask 4"}));  // missile kind 5
    gunner->brain->armed = 1;
    EXPECT_EQ(fire(), std::vector<std::string>({"weaponFx 2 -1 req 3 2 -1 0 mode 0 255 1", "rumble mask 4"}));
    ch->kind = 119;
    game_multiplayer = 1;
    b->boostFlags = 0x10;
    character_brainMore(b)->shotsLeft = 3;
    EXPECT_EQ(fire(), std::vector<std::string>({"missile", "rumble mask 1"}));  // missile kind 10
    EXPECT_EQ(character_brainMore(b)->shotsLeft, 2);
    character_pairPartner[0] = 2;
    EXPECT_EQ(fire(), std::vector<std::string>({"weaponFx 0 2 req 3 0 2 0 mode 1 255 1", "rumble mask 4", "rumble mask 1"}));
    character_pairPartner[0] = 0;
    ch->kind = 50;
    EXPECT_TRUE(fire().empty());
}

TEST_F(EffectFixture, FloorEffectsAndTheLineAttack) {
    ch->heightAboveGround = 0.0f;
    ch->posX = 7.0f, ch->posY = 8.0f, ch->posZ = 9.0f;
    runEntry(249, 0);
    EXPECT_EQ(takeNeedles(), std::vector<std::string>({"needles life 30 cross 0.1 length 0.1 at 7 8 9"}));
    ch->heightAboveGround = 5.0f;
    runEntry(249, 0);
    EXPECT_TRUE(takeNeedles().empty());
    s32 puffs = 0;
    for (s32 i = 0; i < 400; i++) {
        sound_reset();
        runEntry(249, 1);
        std::vector<std::string> needles = takeNeedles();
        if (!needles.empty()) {
            // With each puff the sound word (262) on channel A.
            EXPECT_EQ(needles, std::vector<std::string>({"needles life 20 cross 0.03 length 0.02 at 7 8 9"}));
            EXPECT_EQ(actions_test::soundsQueued(), std::vector<std::string>{"soundA 262 slot0"});
            puffs++;
        }
    }
    EXPECT_GT(puffs, 60);
    EXPECT_LT(puffs, 140);

    ch->posX = 100.0f, ch->posY = 10.0f, ch->posZ = -50.0f;
    ch->bodyCentreY = 40;
    ch->heading = 0;
    ch->headingTarget = 0x1234;
    character_brainMore(b)->lineAttackCount = 4;
    // Along the heading (+x) from 40 above the character: one character in
    // the line's way, one beside it.
    Character* inWay = live(3);
    Character* beside = live(4);
    for (Character* c : {inWay, beside}) {
        c->posX = 3000.0f, c->posY = 0.0f, c->posZ = -50.0f;
        c->centreY = 50;
        c->radius = 40;
        c->height = 100;
        c->health = 5;
        c->guardTimer = 0;
        c->headingTarget = 0x0777;
    }
    beside->posZ = 500.0f;
    runEntry(288);
    EXPECT_EQ(character_brainMore(b)->lineAttackCount, 3);
    EXPECT_EQ(inWay->headingTarget, 0x1234) << "the character the line meets turns with the attacker";
    EXPECT_EQ(beside->headingTarget, 0x0777);
}

}  // namespace
