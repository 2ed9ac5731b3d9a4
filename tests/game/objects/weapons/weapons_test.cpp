// Shots and explosions: shots traced against a wall (the plane z = 3000) and
// ball-shaped characters and flown to their end, a weapon's hit on a
// character by its health, an explosion's pieces in order, and the level's
// effect thinning on a tracer's impact. The services these call in other
// modules are recorders of this program.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "game/Effects/fxsprite.h"
#include "game/characters/character.h"
#include "game/characters/hit.h"
#include "game/collision/collision_ground.h"
#include "game/core/object.h"
#include "game/core/view.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/levels/level_setup.h"
#include "game/objects/burst_family.h"
#include "game/objects/burst_ring.h"
#include "game/objects/quad.h"
#include "game/objects/weapons/explosion.h"
#include "game/objects/weapons/shot.h"
#include "support/effect_harness.h"
#include "../../collision/collision_fixture.h"

// The recorders below handle these types only through pointers, so a declaration is enough for
// their signatures.
struct Quad;
struct LightEffect;
struct ModelParticle;
struct ParticleSystem;
struct ParticleSystemTemplate;
struct TimedTask;

// ---- Recorders ----
namespace {
constexpr float WALL_Z = 3000.0f;
constexpr float FLOOR_Y = -40.0f;
// Counts the psys_createSet8 calls. It is kept apart from fx_calls, so a particle system never
// shows up in the logged order that the tests compare.
s32 g_systems = 0;
}  // namespace

// Integer and float draws both come from the harness's scripted source, so the values queued by a
// test are handed out in the order the code under test asks for them.
u32 port_traced_random_next() { return fx_random_nextInt(); }
float port_traced_random_float() { return fx_random_nextFloat(); }

// The world: one wall across +z at WALL_Z.
s32 port_traced_cast_ray(float x, float y, float z, float dx, float dy, float dz, CollisionTri*, s16* vertices,
                         float* hx, float* hy, float* hz, float* distance, s32* prop, u32* surface, float) {
    // A ray along the wall or away from it misses. A start exactly at WALL_Z still passes this
    // check and hits with t = 0, which the shot fired from inside the wall depends on.
    if (dz <= 0.0f || z > WALL_Z) return 0;
    // t counts lengths of the direction vector, not world units, so the distance has to be scaled
    // by that length. From z = 0 with dz = 2, t is 1500 and the distance is 1500 * 2 = 3000.
    const float t = (WALL_Z - z) / dz;
    *hx = x + dx * t, *hy = y + dy * t, *hz = WALL_Z;
    *distance = t * std::sqrt(dx * dx + dy * dy + dz * dz);
    // 18 bytes are nine s16 values. The caller's buffer must hold at least that many.
    memset(vertices, 0, 18);
    *prop = -1;
    *surface = 0;
    return 1;
}
// The heading is cut to 16 bits so that a negative or wrapped angle still prints as four hex
// digits at most. Nothing is done to the victim, so a change of health seen by a test was made by
// the caller.
s32 character_hit(Character* victim, s32 flags, s32 heading, s32 slot) {
    fx_log("hit slot %d flags %X heading %X by %d", character_slotOf(victim), flags, heading & 0xFFFF, slot);
    return 1;
}
void blood_spawnBurst(Character*, const float* a, const float*, const float*, s32, s32) {
    fx_log("blood at z %g", a[2]);
}
void blood_sprayFromCharacter(Character*, s32, s32, s32, s32, s32, s32, s32) { fx_log("spray"); }
void character_stripAttachments(Character*) { fx_log("strip"); }
// Returns no quad, so the code under test has to cope with a null result here, as with the other
// recorders that return a pointer.
Quad* blood_spawnQuad(s32, const s16*, const Vec3f* at, s32 life, float, s32, s32, u32, s32, s32) {
    fx_log("hole at z %g life %d", at->z, life);
    return nullptr;
}
LightEffect* light_create(const u8* params, const s32* at, s32 size, s32, s32 green, s32, s32, s32, s32, s32, s32) {
    s16 timer;
    // The timer is a 16-bit value inside a byte array. Copying it out avoids a read through a
    // pointer that may not be aligned for s16.
    memcpy(&timer, params + 2, 2);
    fx_log("light at y %d timer %d size %d green %d", at[1], timer, size, green);
    return nullptr;
}
ModelParticle* burst_modelParticlesScaled(const Vec3f*, s32, s32, float scale, float, float size, float) {
    fx_log("debris scale %g size %g", scale, size);
    return nullptr;
}
void fxutil_shakeAllViews(const Vec3f*, s32 preset, s32, s32, float nearDistance, float width, float) {
    // The second number is the width argument as passed, not a sum with nearDistance.
    fx_log("shake %d %g..%g", preset, nearDistance, width);
}
void fxutil_rumbleAllPlayers(const Vec3f*, s32 minimum, s32 range, s32, s32, float, float, float) {
    fx_log("rumble %d+%d", minimum, range);
}
void burst_particleRingsRandom(const BurstRingParams* r, s32, s32) {
    fx_log("rings %d+%d", r->countMin, r->countRange);
}
void burst_particleRingsOnNormal(BurstRingNormalRecord* r, s32, s32) {
    fx_log("rings on normal %g %g %g radius %g count %d+%d", r->normal.x, r->normal.y, r->normal.z, r->radius,
           r->disc.countMin, r->disc.countRange);
}
Quad* quad_spawnFlatBurst(s32 alpha, const s16*, const Vec3f* at, s32 timer, float, s32, s32, s32, s32, s32, s32,
                          s32 list) {
    fx_log("scorch at y %g alpha %d timer %d list %d", at->y, alpha, timer, list);
    return nullptr;
}
void fxtask_particleSourceAt(const Vec3f* at, s32 timer, s32, s32) { fx_log("smoke at y %g timer %d", at->y, timer); }
void collision_loadCharacterGround(GroundHit* hit, const Character*) { memset(hit, 0, sizeof *hit); }
ParticleSystem* psys_createSet8(ParticleSystemTemplate*, s32, const void*, const void*, s32, s32) {
    // Counted instead of logged: the thinning test expects exactly two log entries whether or not
    // sparks were made.
    g_systems++;
    return nullptr;
}

namespace {

// A ball-shaped character that the rays may hit, at (0, 0, z).
Character* ballAt(s32 slot, float z) {
    // The id is 40 + slot, so id and slot differ and code that mixes them up would give a wrong
    // number in the checks.
    Character* ch = fx_fakeCharacter(slot, (u8)(40 + slot), 1);
    ch->posZ = z;
    // With squash and stretch at 1 the near side of the ball lies 50 before its centre: a ball at
    // z = 1500 is struck at z = 1450.
    ch->bodyRadius = 50;
    ch->bodyHeight = 50;
    ch->bodySquash = 1.0f;
    ch->bodyStretch = 1.0f;
    ch->flagsB |= 0x40;
    ch->kind = 1;
    ch->health = 5;
    return ch;
}

// Rebuilds the world before each test. The tests that loop over cases and fire shots also call
// SetUp themselves, because a case must not see the log, characters or counter of the one before
// it.
struct WeaponsTest : ::testing::Test {
    void SetUp() override {
        fx_resetWorld();
        // The level's collision map: a floor at FLOOR_Y 16000 across round the origin.
        const s16 y = (s16)FLOOR_Y;
        // Two triangles that share the diagonal from (-8000, -8000) to (8000, 8000) make up the
        // square floor. The ground explosion's scorch mark is expected at this height.
        collision_build_soup({{{{-8000, y, -8000}, {-8000, y, 8000}, {8000, y, 8000}}},
                              {{{-8000, y, -8000}, {8000, y, 8000}, {8000, y, -8000}}}});
        // The character table is global, so a ball placed by an earlier test would otherwise still
        // stand in the line of fire.
        for (s32 i = 0; i < CHARACTER_SEARCH_SLOTS; i++) memset(&characters[i], 0, sizeof characters[i]);
        game_currentMap = 1;
        // With a frame time of 1, speeds and times read directly as units per frame and frames.
        game_frameTime = 1.0f;
        level_fxThinning = 0;
        level_fxDensity = 0.0f;
        g_systems = 0;
    }

    // A character weapon's shot from the origin along z: speed 300, the end
    // handler 0 (the impact) at the end.
    FxSprite* fire(float dirZ, s32 hitsCharacters, float maxTime = 50.0f) {
        // With the muzzle at the origin, dirZ alone decides the outcome: 1 flies at the wall, and
        // -1 is refused by the ray recorder and meets nothing.
        const Vec3f muzzle = {0.0f, 0.0f, 0.0f};
        const Vec3f direction = {0.0f, 0.0f, dirZ};
        // The sixth argument is the reciprocal of the speed before it, so the two must be changed
        // together. The 53 is 0x35, which comes back in the low digits of the logged hit flags,
        // E0035.
        return shot_fire(&muzzle, &direction, nullptr, nullptr, 300.0f, 1.0f / 300.0f, 25.0f, 400.0f, maxTime, 0.0f,
                         0, nullptr, 200, nullptr, 1, hitsCharacters, 0, 0, 1, 1, 0, 53, 255, -1, 0, 255, 1);
    }

    // Frames flown until the tracer ends (at most `limit`).
    s32 fly(FxSprite* s, s32 limit) {
        // Frames are counted from 1, so a result of 10 means that the tenth update returned 0.
        // Updating stops at that first 0, and -1 means the shot outlived the limit.
        for (s32 frame = 1; frame <= limit; frame++)
            if (shot_updateTracer(s) == 0) return frame;
        return -1;
    }

    // The shot's state lives in the sprite's extra bytes. This is a view of them and not a copy,
    // so a test that writes through it changes the shot in flight.
    static ShotTracer* tracer(FxSprite* s) { return (ShotTracer*)s->extra; }
};

TEST_F(WeaponsTest, AShotFliesToTheWallAndRunsItsImpactThere) {
    FxSprite* s = fire(1.0f, 1);
    ASSERT_NE(s, nullptr);
    ShotTracer* tr = tracer(s);
    EXPECT_EQ(tr->hit.kind, RAYHIT_WORLD);
    EXPECT_FLOAT_EQ(tr->hit.point.z, WALL_Z);
    EXPECT_FLOAT_EQ(tr->timeLeft, 10.0f);  // 3000 at 300 a frame
    EXPECT_EQ(tr->flags, SHOT_NOTIFY_PROP | SHOT_RUN_END_HANDLER | SHOT_HITS_CHARACTERS);
    EXPECT_EQ(tr->shooterId, SHOT_NO_SHOOTER_ID);
    // Queued after fire(), so nothing drawn while firing can use up the value meant for the
    // impact. 15 % 46 is 15, which gives the life of 40.
    fx_random_ints({15});  // the impact's life draw: 25 + 15 % 46
    EXPECT_EQ(fly(s, 20), 10);
    // No impact light at a density of 0.
    EXPECT_EQ(fx_calls, (std::vector<std::string>{"hole at z 3000 life 40"}));
}

// The character stands between the muzzle and the wall: the trace found it,
// but the tracer hits it in flight, and only when the shot hits characters.
TEST_F(WeaponsTest, ACharacterOnTheLineIsHitByTheTracerInFlight) {
    struct Case {
        s32 hitsCharacters;
        s32 frames;
        std::vector<std::string> calls;
    };
    // At 300 a frame the tracer is at 1200 after four frames and would reach 1500 in the fifth,
    // passing the ball's near side at 1450. In the second case it flies on through the ball, and
    // the hole gets a life of 25 because no draw is scripted.
    const Case cases[] = {
        {1, 5, {"blood at z 1450", "hit slot 3 flags E0035 heading C001 by -1"}},
        {0, 10, {"hole at z 3000 life 25"}},
    };
    for (const Case& c : cases) {
        SetUp();
        ballAt(3, 1500.0f);
        FxSprite* s = fire(1.0f, c.hitsCharacters);
        ASSERT_NE(s, nullptr);
        // The wall behind the character sets the flight time either way.
        EXPECT_FLOAT_EQ(tracer(s)->timeLeft, 10.0f);
        EXPECT_EQ(fly(s, 20), c.frames) << c.hitsCharacters;
        EXPECT_EQ(fx_calls, c.calls) << c.hitsCharacters;
        // Attack 53 takes no health by itself, as the rows for it in the health test also show.
        EXPECT_EQ(characters[3].health, 5);
    }
}

TEST_F(WeaponsTest, AShotThatMeetsNothingFliesItsLongestTimeWithoutAnImpact) {
    FxSprite* s = fire(-1.0f, 1, 50.0f);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(tracer(s)->hit.kind, RAYHIT_NONE);
    EXPECT_EQ(tracer(s)->flags, SHOT_HITS_CHARACTERS);  // no prop report, no end handler
    // The limit of 100 lies above the shot's time of 50, so the result shows the shot's own end.
    // 50 frames at 300 give the z of -15000.
    EXPECT_EQ(fly(s, 100), 50);
    EXPECT_FLOAT_EQ(s->t.position.z, -15000.0f);
    EXPECT_TRUE(fx_calls.empty());
}

TEST_F(WeaponsTest, AShotFiredFromInsideTheWallEndsAtOnceAfterItsImpact) {
    const Vec3f muzzle = {0.0f, 0.0f, WALL_Z};
    const Vec3f direction = {0.0f, 0.0f, 1.0f};
    FxSprite* s = shot_fire(&muzzle, &direction, nullptr, nullptr, 300.0f, 1.0f / 300.0f, 25.0f, 400.0f, 50.0f, 0.0f,
                            0, nullptr, 200, nullptr, 1, 1, 0, 0, 1, 1, 0, 53, 255, -1, 0, 255, 1);
    // The flight time is 0, so shot_fire runs the impact itself and has no tracer to hand back. A
    // null result therefore does not mean that nothing happened.
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(fx_calls, (std::vector<std::string>{"hole at z 3000 life 25"}));
    // A zero direction fires nothing.
    const Vec3f zero = {0.0f, 0.0f, 0.0f};
    EXPECT_EQ(shot_fire(&muzzle, &zero, nullptr, nullptr, 300.0f, 1.0f / 300.0f, 25.0f, 400.0f, 50.0f, 0.0f, 0,
                        nullptr, 200, nullptr, 1, 1, 0, 0, 1, 1, 0, 53, 255, -1, 0, 255, 1),
              nullptr);
}

TEST_F(WeaponsTest, ASwapOfCharactersMovesTheShooter) {
    Character* a = ballAt(1, -500.0f);
    Character* b = ballAt(2, -800.0f);
    FxSprite* s = fire(1.0f, 0);
    ASSERT_NE(s, nullptr);
    // fire() passes no shooter, so one is put in by hand. Pointer and id belong together and are
    // both expected to change in the swap.
    tracer(s)->shooter = a;
    tracer(s)->shooterId = a->id;
    ObjectSwapData swap = {a, b, a->id, b->id};
    shot_onTracerMessage(&s->head, &swap, OBJECT_MSG_SWAP_REFERENCES);
    EXPECT_EQ(tracer(s)->shooter, b);
    EXPECT_EQ(tracer(s)->shooterId, b->id);
}

// The weapon's hit by the victim's health; the heading of a shot along +z is
// 0xC000 with bit 0 set.
TEST_F(WeaponsTest, AWeaponHitDependsOnTheVictimsHealth) {
    struct Case {
        s32 attack;
        u8 health;
        u8 healthAfter;
        s32 result;
        std::vector<std::string> calls;
    };
    // Attack 778 is 0x30A and shows in the flags E030A while the victim lives on: 5 goes to 4. At
    // health 2 it goes straight to 0, strips and sprays, and sends the flags 180020 instead. A
    // victim already at 0 still gets the effects but no hit, and the result is 0. Attack 53 leaves
    // the health as it was.
    const Case cases[] = {
        {778, 5, 4, 1, {"blood at z 10", "hit slot 4 flags E030A heading C001 by -1"}},
        {778, 2, 0, 1, {"strip", "spray", "blood at z 10", "hit slot 4 flags 180020 heading C001 by -1"}},
        {778, 0, 0, 0, {"strip", "spray", "blood at z 10"}},
        {53, 0, 0, 0, {"blood at z 10"}},
        {53, 2, 2, 1, {"blood at z 10", "hit slot 4 flags E0035 heading C001 by -1"}},
    };
    const Vec3f point = {0.0f, 0.0f, 10.0f}, normal = {0.0f, 0.0f, -1.0f}, direction = {0.0f, 0.0f, 1.0f};
    for (const Case& c : cases) {
        fx_calls.clear();
        Character* victim = ballAt(4, 10.0f);
        // Must follow ballAt, which sets the health to 5 for every case.
        victim->health = c.health;
        s32 r = fxutil_weaponHitCharacter(victim, nullptr, &point, &normal, nullptr, c.attack, &direction, 255, 1);
        EXPECT_EQ(r, c.result) << c.attack << " " << (int)c.health;
        EXPECT_EQ(victim->health, c.healthAfter) << c.attack << " " << (int)c.health;
        EXPECT_EQ(fx_calls, c.calls) << c.attack << " " << (int)c.health;
    }
}

TEST_F(WeaponsTest, AGroundExplosionLaysItsPiecesInOrder) {
    Character* ground = ballAt(5, 0.0f);
    // The point lies 50 above the floor, so the expected log tells the pieces apart: light and
    // smoke stay at y 10, while the scorch is laid on the floor at -40.
    const Vec3f at = {0.0f, 10.0f, 0.0f};
    // light timer 20 + 5, size 60 + 7; debris scale 14 + 4 x 0.5, size 200 + 3;
    // scorch alpha 200 + 1, timer 299 + 2; smoke 120 + 4.
    fx_random_ints({5, 7, 3, 1, 2, 4});
    fx_random_floats({0.5f});
    explosion_onGround(&at, ground, 1, 255, 1);
    EXPECT_EQ(fx_calls, (std::vector<std::string>{
                            "light at y 10 timer 25 size 67 green 255", "debris scale 16 size 203",
                            "shake 5 800..2000", "rumble 15+20", "rings 6+4",
                            "scorch at y -40 alpha 201 timer 301 list 0", "smoke at y 10 timer 124"}));

    // Without rings: the first four pieces only.
    fx_calls.clear();
    // The third argument of 0 drops the rings and also the scorch and the smoke after them, so the
    // log ends with the rumble.
    explosion_onGround(&at, ground, 0, 255, 1);
    ASSERT_EQ(fx_calls.size(), 4u);
    EXPECT_EQ(fx_calls[3], "rumble 15+20");

    // In the air the rings face back along the flight; with three players
    // there are fewer of them.
    fx_calls.clear();
    playerCountMinusOne = 2;
    const Vec3f down = {0.0f, -1.0f, 0.0f};
    explosion_inAir(&at, &down, 1, 255, 1);
    // Put back before the next ASSERT, which would leave the test on failure and let later tests
    // run with three players.
    playerCountMinusOne = 0;
    ASSERT_EQ(fx_calls.size(), 5u);
    // The normal is the flight direction negated. Negating 0.0 gives a negative zero, which %g
    // prints as -0. The count of 3+2 is half of the 6+4 seen with one player.
    EXPECT_EQ(fx_calls[4], "rings on normal -0 1 -0 radius 494 count 3+2");
}

TEST_F(WeaponsTest, TheCutscenesSparkFlashSitsAtTheOriginOfTheCharactersJoint) {
    Character* ch = fx_fakeCharacter(4, 44, 3);
    fx_setJointTranslation(ch, 2, 3.0f, 40.0f, -5.0f);
    struct Case {
        const char* what;
        s32 joint;
        bool joints;
        bool flashes;
    } cases[] = {
        {"joint 2", 2, true, true},
        {"no joint matrices", 2, false, false},
        {"a joint number below 0", -1, true, false},
        {"a joint number past a byte", 256, true, false},
    };
    // Kept so that the case without matrices can clear the pointer and the next case, and the end
    // of the test, can put it back.
    void* joints = ch->joints;
    for (const Case& c : cases) {
        fx_calls.clear();
        fx_random_reset();
        ch->joints = c.joints ? joints : nullptr;
        burst_presetSparkFlashAtJoint(ch, c.joint, 255, 1);
        bool lit = false;
        // Searching from position 0 makes this a test of the beginning of the text. The space
        // after 40 keeps a height such as 400 from matching.
        for (const std::string& call : fx_calls) lit |= call.rfind("light at y 40 ", 0) == 0;
        EXPECT_EQ(lit, c.flashes) << c.what;
        if (!c.flashes) EXPECT_TRUE(fx_calls.empty()) << c.what;
    }
    ch->joints = joints;
}

TEST_F(WeaponsTest, TheLevelsThinningTakesTheSparksOfAShotImpact) {
    struct Case {
        s32 thinning;
        bool sparks;
    };
    for (const Case& c : {Case{0, true}, Case{3, false}}) {
        SetUp();
        // Both levels are set after SetUp, which puts them back to 0.
        level_fxDensity = 1.0f;  // the impact light's draw of 0 is below 0.253
        level_fxThinning = (u8)c.thinning;
        FxSprite* s = fire(1.0f, 0);
        ASSERT_NE(s, nullptr);
        fx_calls.clear();
        // The end handler is called directly, without flying the shot. The log was cleared just
        // before, so it holds the impact's entries only.
        shot_endImpact(s);
        ASSERT_EQ(fx_calls.size(), 2u) << c.thinning;
        // The light comes in both cases. Only the particle systems depend on the thinning: at 0 at
        // least one is made, at 3 none.
        EXPECT_EQ(fx_calls[1], "light at y 0 timer 4 size 12 green 255") << c.thinning;
        EXPECT_EQ(g_systems > 0, c.sparks) << c.thinning;
    }
}

}  // namespace
