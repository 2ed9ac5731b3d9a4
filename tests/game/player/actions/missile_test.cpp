// Missiles and thrown objects: at most five missiles (the oldest recycled),
// the start point, the aim flags, the kinds' sets and effects, and the
// firing actions' speeds.
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "game/Effects/StateWatch/statewatch.h"
#include "game/core/object.h"
#include "game/particles/charfx.h"
#include "actions_fixture.h"
#include "game/characters/character_event_fields.h"
#include "game/characters/character_motion.h"
#include "game/flow/lifecycle.h"
#include "game/player/action.h"
#include "game/player/action_missile.h"
#include "game/core/math_random.h"
#include "game/characters/character_slots.h"
#include "game/player/player_record.h"
#include "game/Effects/ParticleSystem/psys.h"
#include "game/particles/particle.h"

using namespace player_actions_test;

namespace {

struct Missiles : ::testing::Test, Fixture {
    Character* shooter = nullptr;
    void SetUp() override {
        setUp();
        shooter = current(2);
        shooter->posX = 100.0f, shooter->posY = 200.0f, shooter->posZ = 300.0f;
    }
};

s32 missilesAlive() {
    s32 n = 0;
    for (s32 i = 0; i < CHARACTER_SLOTS; i++) n += characters[i].classId == 4;
    return n;
}

}  // namespace

// A sixth missile takes the slot of the oldest; never more than five.
TEST_F(Missiles, AtMostFiveTheOldestRecycled) {
    Character* made[7];
    for (s32 i = 0; i < 7; i++) {
        made[i] = character_spawnMissile(100, 4, nullptr, 0, 0.0f, 10.0f, 0.0f, 0.0f, 0, 0.5f, 0);
        ASSERT_NE(made[i], nullptr);
        EXPECT_LE(missilesAlive(), 5);
    }
    EXPECT_EQ(missilesAlive(), 5);
    EXPECT_EQ(made[5], made[0]);
    EXPECT_EQ(made[6], made[1]);  // not the newest, which now has the lowest slot
}

// Without joint matrices a missile starts 50 above the shooter; a minimum
// height raises it; a kind past the table makes nothing.
TEST_F(Missiles, StartAndFields) {
    Character* m = character_spawnMissile(7, 2, nullptr, 0, 90.0f, 30.0f, 4.0f, 1.5f, 0, 0.5f, 1);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->posY, 250.0f);
    EXPECT_EQ(m->classId, 4u);
    EXPECT_EQ(m->actionState, 7);
    EXPECT_EQ(m->id, 255 - character_slotOf(m));
    EXPECT_EQ(m->heading, 0);  // 90 degrees - 0x4000
    EXPECT_FLOAT_EQ(m->headingDeg, 90.0f);
    EXPECT_EQ(m->speed, 30.0f);
    EXPECT_EQ(m->velY, 4.0f);
    EXPECT_EQ(m->flagsB, 0x900Eu);
    EXPECT_NE(m->brain, nullptr);
    EXPECT_EQ(m->relatedSlot, 3);
    const CharacterEventFields* f = character_events(m);
    EXPECT_EQ(f->variantKind, 2);
    EXPECT_EQ(f->variantTimer, 60);
    EXPECT_EQ(f->missileMark, 11);
    EXPECT_EQ(m->lateralSpeed, 260.0f);
    EXPECT_EQ(setsOn(m), std::vector<s32>{42});

    Character* high = character_spawnMissile(100, 4, nullptr, 0, 0.0f, 10.0f, 0.0f, 0.0f, 80, 0.5f, 0);
    EXPECT_EQ(high->posY, 280.0f);
    EXPECT_EQ(high->flagsB, 0x100Eu);
    EXPECT_EQ(high->attack, 1);

    EXPECT_EQ(character_spawnMissile(100, 19, nullptr, 0, 0.0f, 10.0f, 0.0f, 0.0f, 0, 0.5f, 0), nullptr);
    EXPECT_EQ(character_spawnMissile(100, -1, nullptr, 0, 0.0f, 10.0f, 0.0f, 0.0f, 0, 0.5f, 0), nullptr);
}

// The effects and sets by kind. Kinds 0 and 1 start effect presets 8 and 1,
// whose effects are left out (nothing made); kinds 5 and 13 preset 12, a
// particle system with its particles; kind 15 preset 13, a particle system.
TEST_F(Missiles, KindEffects) {
    struct Row {
        s32 kind;
        std::vector<s32> sets;          // the attachment sets the missile holds
        const char* sound;              // the queued sound, the slot replaced by "S"
        s32 systems, particles;         // particle systems and particle objects made
    };
    const Row rows[] = {
        {0, {}, nullptr, 0, 0},
        {1, {}, nullptr, 0, 0},
        {5, {80}, nullptr, 1, 1},
        {13, {80}, "soundA 567 S 30000 500 2000", 1, 1},
        {15, {147}, nullptr, 1, 0},
        {11, {109}, nullptr, 0, 0},
    };
    auto objects = [](s32 kind) {
        s32 n = 0;
        for (s32 list = 0; list < 2; list++)
            for (ObjectHeader* o = object_lists.heads[list][kind]; o != nullptr; o = o->next) n++;
        return n;
    };
    for (const Row& r : rows) {
        SetUp();
        Character* m = character_spawnMissile(100, r.kind, nullptr, 0, 0.0f, 10.0f, 0.0f, 0.0f, 0, 0.5f, 0);
        std::string slot = "slot" + std::to_string(character_slotOf(m));
        EXPECT_EQ(setsOn(m), r.sets) << r.kind;
        EXPECT_EQ(objects(PSYS_KIND), r.systems) << r.kind;
        EXPECT_EQ(objects(PARTICLE_KIND_TYPE1), r.particles) << r.kind;
        std::vector<std::string> sounds;
        for (std::string c : soundsQueued()) {
            size_t at = c.find(slot);
            if (at != std::string::npos) c.replace(at, slot.size(), "S");
            sounds.push_back(c);
        }
        EXPECT_EQ(sounds, r.sound ? std::vector<std::string>{r.sound} : std::vector<std::string>{}) << r.kind;
        // Kinds 0 and 1 carry a state watch, linked to the missile as its
        // effect of kind 19.
        const bool watched = r.kind == 0 || r.kind == 1;
        StateWatch* watch = nullptr;
        for (s32 list = 0; list < 2; list++)
            for (ObjectHeader* o = object_lists.heads[list][STATEWATCH_KIND]; o != nullptr; o = o->next)
                if (((StateWatch*)o)->character == m) watch = (StateWatch*)o;
        EXPECT_EQ(watch != nullptr, watched) << r.kind;
        CharacterEffectLink** links = charfx_listOf(m);
        ASSERT_NE(links, nullptr);
        bool linked = false;
        for (CharacterEffectLink* l = *links; l != nullptr; l = l->next) linked |= watch != nullptr && l->effect == watch;
        EXPECT_EQ(linked, watched) << r.kind;
    }
}

// Aim flag 0x2 turns toward player 1's character, 0x4 pitches at it, 0x8
// spreads by at most 2304 either way.
TEST_F(Missiles, AimFlags) {
    characters[0].classId = 1;
    characters[0].posX = 100.0f, characters[0].posY = 190.0f, characters[0].posZ = 300.0f + 1000.0f;
    Character* m = character_spawnMissile(100, 4, nullptr, MISSILE_AIM_AT_PLAYER | MISSILE_AIM_PITCH_AT_PLAYER, 0.0f,
                                          100.0f, 0.0f, 0.0f, 0, 0.5f, 0);
    EXPECT_EQ((u16)m->heading, math_angleOfVector(0.0f, -1000.0f));
    EXPECT_FLOAT_EQ(m->velY, (190.0f + 60.0f - 250.0f) / 10.0f);

    for (s32 i = 0; i < 40; i++) {
        SetUp();
        m = character_spawnMissile(100, 4, nullptr, MISSILE_AIM_SPREAD, 90.0f, 10.0f, 0.0f, 0.0f, 0, 0.5f, 0);
        EXPECT_LE(std::abs((s32)m->heading), 2304);
    }

    // Multiplayer aims at the target in view, except with flag 0x1.
    SetUp();
    game_multiplayer = 1;
    // Character 7 stands hittable and seen, ahead and a little to the side.
    Character* target = &characters[7];
    target->classId = 2;
    target->health = 5;
    target->flagsB |= 0x40;
    target->visibility |= 1;
    target->posX = 100.0f + 500.0f, target->posY = 300.0f, target->posZ = 300.0f - 150.0f;
    m = character_spawnMissile(100, 7, nullptr, 0, 90.0f, 50.0f, 0.0f, 0.0f, 0, 0.5f, 0);
    // Turned at it, and rising 50 over the flight of its distance at speed 50.
    EXPECT_EQ(m->heading, (s16)math_angleOfVector(500.0f, 150.0f));
    EXPECT_NE(m->heading, 0);
    EXPECT_FLOAT_EQ(m->velY, 50.0f / (sqrtf(150.0f * 150.0f + 500.0f * 500.0f) / 50.0f));
    SetUp();
    game_multiplayer = 1;
    target->classId = 2;
    target->health = 5;
    target->flagsB |= 0x40;
    target->visibility |= 1;
    target->posX = 100.0f + 500.0f, target->posY = 300.0f, target->posZ = 300.0f - 150.0f;
    m = character_spawnMissile(100, 7, nullptr, MISSILE_AIM_NO_AUTO, 90.0f, 50.0f, 0.0f, 0.0f, 0, 0.5f, 0);
    EXPECT_EQ(m->heading, 0);
    m = character_spawnMissile(100, 4, nullptr, 0, 90.0f, 50.0f, 0.0f, 0.0f, 0, 0.5f, 0);  // kind 4 is never aimed
    EXPECT_EQ(m->heading, 0);
    game_multiplayer = 0;
}

// Entry 182 by kind: kind 7 flies at 323 without gravity; the speed splits
// along the pitch (half lengths, as the polar offset gives them).
TEST_F(Missiles, FireMissileByKind) {
    struct Row {
        u32 kind;
        float speed, gravity, scale;
        s8 aimPitch;
    };
    const Row rows[] = {{7, 323.0f, 0.0f, 0.5f, 0}, {1, 323.0f, 2.4f, 0.5f, 0}, {4, 250.0f, 0.0f, 0.5f, -30},
                        {6, 500.0f, 0.0f, 0.5f, 20}};
    for (const Row& r : rows) {
        SetUp();
        shooter->aimPitchByte = r.aimPitch;
        action_argument = r.kind;
        action_table[182]();
        Character* m = nullptr;
        for (Character& c : characters)
            if (c.classId == 4) m = &c;
        ASSERT_NE(m, nullptr);
        float pitch = r.kind == 6 ? 0.0f : -(float)r.aimPitch;
        float a = (float)(s16)(s32)(pitch * 182.04445f) * 6.2831855f / 65536.0f;
        EXPECT_NEAR(m->speed, r.speed * 0.5f * cosf(a), 0.01f) << r.kind;
        EXPECT_NEAR(m->velY, r.speed * 0.5f * sinf(a), 0.01f) << r.kind;
        EXPECT_EQ(m->gravity, r.gravity);
        EXPECT_EQ(m->scaleX, r.scale);
        EXPECT_EQ(character_events(m)->variantKind, r.kind);
    }
}

TEST_F(Missiles, AheadAndThrown) {
    shooter->headingDeg = 45.0f;
    shooter->drawFlags = 0xFF;
    action_argument = 1;
    action_table[320]();
    Character* m = nullptr;
    for (Character& c : characters)
        if (c.classId == 4) m = &c;
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(character_events(m)->variantKind, 18);
    EXPECT_EQ(m->speed, 150.0f);
    EXPECT_EQ(m->posY, 260.0f);
    EXPECT_EQ(m->drawFlags, 0xC);

    Character* t = character_spawnThrown(shooter, -1, 31, 100, 0.0f, 0.0f, 16.0f, 90.0f, 42.8f, 49.9f, 2.9f);
    EXPECT_EQ(t->classId, 33u);
    EXPECT_EQ(t->posX, 100.0f);
    EXPECT_EQ(t->flagsB, 0x100Eu);
    EXPECT_EQ(t->auxValue, 10.0f);
    EXPECT_EQ(t->heading, (s16)(shooter->heading + 16384));
    EXPECT_EQ(t->scaleX, 0.5f);
    EXPECT_EQ(t->height, 10);
    Character* plain = character_spawnThrown(shooter, -1, 66, 100, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
    EXPECT_EQ(plain->flagsB, 2u);
}

namespace {

// The seed after which the next draw mod 1000 is below (or not below) 200.
s32 seedForAimDraw(bool aimed) {
    for (s32 seed = 0;; seed++) {
        math_randomSeed(seed);
        if ((math_random() % 1000 < 200) == aimed) {
            math_randomSeed(seed);
            return seed;
        }
    }
}

// The thrown characters made since `before` (class 33), in slot order.
std::vector<Character*> thrownSince(const bool* before) {
    std::vector<Character*> out;
    for (s32 i = 0; i < CHARACTER_SLOTS; i++)
        if (characters[i].classId == 33 && !before[i]) out.push_back(&characters[i]);
    return out;
}

}  // namespace

// Entry 301 by its argument. 0: a throw of kind 31 from joint 23, aimed at the
// player's aim point (heading toward it, vertical speed to reach it, no
// gravity, script value 1) when the point lies ahead of the joint and the
// draw allows it, else plain. 1 and 3: kinds 66 and 136 from joint 14 with a
// spread; 2: kind 53 from joint 9, sideways at 180.
TEST_F(Missiles, ThrowObjectByArgument) {
    static FloatMatrix joints[24];
    for (FloatMatrix& j : joints) {
        memset(&j, 0, sizeof j);
        for (s32 k = 0; k < 4; k++) j.m[k][k] = 1.0f;
        j.m[3][0] = 100.0f, j.m[3][1] = 200.0f, j.m[3][2] = 300.0f;
    }
    shooter->joints = joints;
    static Player player;
    memset(&player, 0, sizeof player);
    player.behaviour = &brains[0];
    shooter->player = (u8*)&player;
    struct Case {
        const char* what;
        float aim[3];
        bool draw;
        bool aimed;
    } cases[] = {
        {"ahead, drawn", {200.0f, 300.0f, 716.0f}, true, true},
        {"ahead, not drawn", {200.0f, 300.0f, 716.0f}, false, false},
        {"beside the joint", {700.0f, 300.0f, 316.0f}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool before[CHARACTER_SLOTS];
        for (s32 i = 0; i < CHARACTER_SLOTS; i++) before[i] = characters[i].classId == 33;
        memcpy(brains[0].aimPoint, c.aim, sizeof c.aim);
        seedForAimDraw(c.draw);
        action_argument = 0;
        action_table[301]();
        std::vector<Character*> got = thrownSince(before);
        ASSERT_EQ(got.size(), 1u);
        Character* t = got[0];
        EXPECT_EQ(character_events(t)->variantKind, 31);
        EXPECT_NE(t->flagsB & 0x1000000u, 0u);
        EXPECT_FLOAT_EQ(t->posZ, 316.0f);  // 16 ahead of the joint
        EXPECT_FLOAT_EQ(t->speed, 42.8f);
        if (c.aimed) {
            // From (100, 200, 316) to the aim point: 100 across, 100 up, 400 ahead.
            EXPECT_EQ(t->heading, (s16)((s32)(std::atan2(100.0, 400.0) * 180.0 / M_PI * 182.04445) - 0x4000));
            EXPECT_NEAR(t->velY, 100.0f * 42.8f / std::sqrt(100.0f * 100.0f + 400.0f * 400.0f), 1e-3f);
            EXPECT_EQ(t->gravity, 0.0f);
            EXPECT_EQ(t->scriptVar[0], 1u);
        } else {
            EXPECT_EQ(t->heading, shooter->heading);
            EXPECT_FLOAT_EQ(t->velY, 49.9f);
            EXPECT_FLOAT_EQ(t->gravity, 2.9f);
            EXPECT_EQ(t->scriptVar[0], 0u);
        }
        character_free(t, 0);
    }

    struct Spray {
        u32 argument;
        u16 kind;
        float spreadScale;
    } sprays[] = {{1, 66, 0.5f}, {3, 136, 10.0f}};
    shooter->scriptVar[0] = 50;  // argument 1 scales the spread by this x 0.01
    for (const Spray& s : sprays) {
        SCOPED_TRACE(s.argument);
        bool before[CHARACTER_SLOTS];
        for (s32 i = 0; i < CHARACTER_SLOTS; i++) before[i] = characters[i].classId == 33;
        action_argument = s.argument;
        action_table[301]();
        std::vector<Character*> got = thrownSince(before);
        ASSERT_EQ(got.size(), 1u);
        Character* t = got[0];
        EXPECT_EQ(character_events(t)->variantKind, s.kind);
        EXPECT_EQ(t->flagsB & 0x1000000u, 0u);
        // Each speed within +-20 x the scale of its base.
        EXPECT_LE(std::fabs(t->speed - 42.8f), 20.0f * s.spreadScale + 1e-3f);
        EXPECT_LE(std::fabs(t->velY - 58.4f), 20.0f * s.spreadScale + 1e-3f);
        EXPECT_FLOAT_EQ(t->gravity, 2.9f);
        character_free(t, 0);
    }

    bool before[CHARACTER_SLOTS];
    for (s32 i = 0; i < CHARACTER_SLOTS; i++) before[i] = characters[i].classId == 33;
    action_argument = 2;
    action_table[301]();
    std::vector<Character*> got = thrownSince(before);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(character_events(got[0])->variantKind, 53);
    EXPECT_NE(got[0]->flagsB & 0x1000000u, 0u);
    EXPECT_EQ(got[0]->lateralSpeed, 180.0f);
    EXPECT_FLOAT_EQ(got[0]->posY, 227.3f);  // joint 9 raised by 27.3
    EXPECT_EQ(got[0]->heading, (s16)(shooter->heading + (s32)(180.0f * 182.04445f)));
    character_free(got[0], 0);
    shooter->player = nullptr;
    shooter->joints = nullptr;
}
