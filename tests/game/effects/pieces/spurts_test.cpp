// Blood that flies and lands: spurt drops and their trails, chunk ageing,
// decal quads, streaks with their drop, the drip's hanging quad, screen
// splats; and the small hooks that ride on model particles. The spawners of
// other modules are recorders (or hand out bare objects) in this program.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "game/Effects/Blood/blood.h"
#include "game/Effects/PresetBurst/burst.h"
#include "game/Effects/Scatter/scatter.h"
#include "game/Effects/SmallHooks/small_hooks.h"
#include "game/Effects/Splat/splat.h"
#include "game/Effects/fxsprite.h"
#include "game/characters/character.h"
#include "game/core/object.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/objects/burst_ring.h"
#include "game/Effects/CharacterRibbon/charribbon.h"
#include "game/Effects/FxUtil/fxutil.h"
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
#include "game/collision/collision_ground.h"
#include "game/core/math_vec.h"
#include "game/objects/burst_family.h"
#include "game/objects/burst_model.h"
#include "game/objects/partmodel.h"
#include "game/objects/quad.h"
#include "game/particles/particle.h"
#include "support/effect_harness.h"

// ---- Recorders and bare objects ----
namespace {
// While true, fxsprite_create still logs the call but hands back null, which lets a test follow
// what a caller does after its sprite is refused.
bool g_refuseSprites = false;
s32 g_surfaceKind = 0;
// player_getPosition returns this array whatever player is asked for, so writing here moves the
// eye that view-facing builders see.
float g_eye[3] = {0.0f, 0.0f, 0.0f};
// The spawn recorders copy the caller's template by value, so its fields can be checked after the
// caller's local is gone. SetUp does not clear these copies: before a test's first spawn they
// still hold what an earlier test left.
ParticleTemplate g_lastParticle;
ModelParticleTemplate g_lastModel;
QuadTemplate g_lastQuad;

// Makes a real object through object_create, so it is linked into the lists that live and
// firstDrop walk. Only the bytes behind the ObjectHeader are zeroed, because clearing the header
// would lose its kind and links. The size must be at least that of the header, or the unsigned
// subtraction wraps. A failed creation is passed on as null.
template <typename T>
T* bareObject(s32 kind, s32 list, u32 size, s32 ownerTag) {
    T* o = (T*)object_create(kind, list, size, 1, ownerTag, 1);
    if (o != nullptr) memset((u8*)o + sizeof(ObjectHeader), 0, size - sizeof(ObjectHeader));
    return o;
}
}  // namespace

// Both random sources draw from the harness, so a test can queue values and afterwards read the
// order of the draws as text, r for an integer and f for a float.
u32 port_traced_random_next() { return fx_random_nextInt(); }
float port_traced_random_float() { return fx_random_nextFloat(); }

// Logs before creating, then copies the template into the object, since the blood hooks work on
// the drop's own fields. The extra bytes start as zero and are left for the caller to fill.
ModelParticle* partmodel_spawn(const ModelParticleTemplate* t, u32, u32, u32 extraBytes, s32 ownerTag, s32 list) {
    g_lastModel = *t;
    fx_log("model %d extra %u", (int)t->modelId, (unsigned)extraBytes);
    ModelParticle* p = bareObject<ModelParticle>(PARTMODEL_KIND, list, PARTMODEL_SIZE + extraBytes, ownerTag);
    if (p != nullptr) p->t = *t;
    return p;
}
// Unlike partmodel_spawn, this leaves the template inside the returned particle zeroed. Tests read
// g_lastParticle or the log line instead.
Particle* particle_spawn(const ParticleTemplate* t, s32, s32 extraBytes, s32 ownerTag, s32 list) {
    g_lastParticle = *t;
    fx_log("particle sprite %d life %d alpha %d size %g mask %d owner %d list %d", (int)t->sprite, (int)t->life,
           (int)t->alpha, t->sizeX, (int)t->viewMask, (int)ownerTag, (int)list);
    return bareObject<Particle>(PARTICLE_KIND, list, PARTICLE_SIZE + extraBytes, ownerTag);
}
// No object is created. The non-null result only tells the caller, and the null checks of the
// decal test, that a quad was asked for.
Quad* quad_spawnAt(const QuadTemplate* t, s32, s32, const s16*, float, float, float, float halfWidth, float, s32,
                   s32, s32, u32, s32, s32, s32) {
    g_lastQuad = *t;
    fx_log("quad sprite %d size %g alpha %d life %d", (int)t->spriteId, halfWidth, (int)t->alpha, (int)t->life);
    return (Quad*)&g_lastQuad;  // not dereferenced by the caller
}
void fx_spawnLandingBurst(s32 count, s32 value1, s32 value2, s32 flag, const Vec3f* point, float sizeA, float, float,
                          float, float, s32, s32) {
    fx_log("landing burst %d values %d %d flag %d at y %g size %g", (int)count, (int)value1, (int)value2, (int)flag,
           point->y, sizeA);
}
s32 particle_spawnRingPiece(const Vec3f*, const Vec3f*, const Vec3f*, s32 life, float, float, float size, s32, s32,
                            s32, s32, s32, s32, s32, s32, s32, s32) {
    fx_log("trail piece life %d size %g", (int)life, size);
    return 1;
}
// The log line comes before the refusal, so a refused sprite still counts as a call. The template
// and the two handler numbers are stored in the object because the hooks under test read their
// state from it.
FxSprite* fxsprite_create(const FxSpriteTemplate* t, const QuadColours*, s32 update, s32, s32, s32 builder, s32, s32,
                          u32, s32 extraBytes, s32 ownerTag, s32 list) {
    fx_log("fx sprite %d update %d builder %d extra %d", (int)t->spriteId, (int)update, (int)builder, (int)extraBytes);
    if (g_refuseSprites) return nullptr;
    FxSprite* s = bareObject<FxSprite>(FXSPRITE_KIND, list, FXSPRITE_SIZE + extraBytes, ownerTag);
    if (s != nullptr) s->t = *t, s->updateHandler = (u8)update, s->vertexBuilder = (u8)builder;
    return s;
}
float* player_getPosition(s32) { return g_eye; }

namespace {

// Gives each test the same start: an empty world, frames of two ticks with a frame time of 1, and
// map 1. A test that changes the map, the eye, the refusal or the inverse frame time therefore
// needs no clean-up of its own.
class BloodSpurts : public ::testing::Test {
protected:
    void SetUp() override {
        fx_resetWorld();
        game_frameTicks = 2;
        game_frameTime = 1.0f;
        game_frameTimeInverse = 1.0f;
        game_currentMap = 1;
        g_refuseSprites = false;
        g_surfaceKind = 0;
        g_eye[0] = g_eye[1] = g_eye[2] = 0.0f;
        // Sine 0 and cosine 1 mean yaw 0 in all four views, so a quad facing the view lies along
        // x. The expected corners of the drip and of the carried quad depend on this.
        for (s32 v = 0; v < 4; v++) object_viewSine[v] = 0.0f, object_viewCosine[v] = 1.0f;
    }
};

// Walks lists 0 and 1 only, so an object put in a higher list would not be counted.
s32 live(s32 kind) {
    s32 n = 0;
    for (s32 list = 0; list < 2; list++)
        for (ObjectHeader* o = object_lists.heads[list][kind]; o != nullptr; o = o->next) n++;
    return n;
}

// Fields not set here stay 0, including the angle ranges. Each drawn value is its minimum plus the
// draw times its range: a draw of 0.5 gives the size 0.4 + 0.5 x 0.2 = 0.5.
BloodSpurtRecord spurtRecord(s16 count) {
    BloodSpurtRecord r;
    memset(&r, 0, sizeof r);
    r.count = count;
    r.position = {100.0f, 50.0f, -20.0f};
    r.life = 90;
    r.radius = 40.0f;
    r.speedMin = 10.0f, r.speedRange = 4.0f;
    r.upwardMin = 20.0f, r.upwardRange = 10.0f;
    r.sizeMin = 0.4f, r.sizeRange = 0.2f;
    r.gravityMin = -1.0f;
    r.landingBurst = 1, r.landingFlag = 1, r.landingValue1 = 100, r.landingValue2 = 50;
    return r;
}

// Looks only at the head of list 0, which is enough because the tests using it make a single drop.
// Null means that no drop was made.
ModelParticle* firstDrop() { return (ModelParticle*)object_lists.heads[0][PARTMODEL_KIND]; }
// The drop keeps its trail's pointer in bytes 4 to 7 of its extra data. Copying four bytes fills
// the whole pointer only where pointers are 32 bits wide. The result is null once the trail has
// ended.
TrackingEmitter* trailOf(ModelParticle* p) {
    TrackingEmitter* e;
    memcpy(&e, p->extra + 4, 4);
    return e;
}

// Yaw 0 and pitch 0 place a drop at distance r straight along z; mode 0
// throws it along the yaw with the upward speed as its own draw.
TEST_F(BloodSpurts, ARecordsDropsLieOnItsSphereAndCarryATrailThatFollowsThem) {
    BloodSpurtRecord r = spurtRecord(1);
    // A range of 0 still consumes a draw, with a remainder by 1 that gives 0. A range of -1 is the
    // one that skips the draw.
    fx_random_ints({0, 0});                            // yaw, pitch offsets (ranges 0)
    // Values are handed out in queue order, so this list must match the order in which the code
    // draws. The first 0.5 gives the distance 0.5 x 40 = 20.
    fx_random_floats({0.5f, 0.5f, 0.5f, 0.5f, 0.0f, 0.0f, 0.5f});  // r, speed, upward, size, spins, gravity
    blood_spawnFromRecord(&r, 0, 7, 0);
    ModelParticle* p = firstDrop();
    ASSERT_NE(p, nullptr);
    EXPECT_NEAR(p->t.position[0], 100.0f, 1e-3f);
    EXPECT_NEAR(p->t.position[1], 50.0f, 1e-3f);
    EXPECT_NEAR(p->t.position[2], -20.0f + 20.0f, 1e-3f);
    EXPECT_NEAR(p->t.velocity[1], 25.0f, 1e-4f);    // upward 20 + 0.5 x 10
    EXPECT_NEAR(p->t.velocity[2], 12.0f, 1e-4f);    // speed 10 + 0.5 x 4 along z
    EXPECT_NEAR(p->t.width, 0.5f, 1e-6f);
    EXPECT_NEAR(p->t.groundOffset, 15.0f, 1e-4f);   // radius: size x 30
    EXPECT_EQ(p->t.modelId, 27);
    EXPECT_EQ(p->t.flags, 0x21E9u);
    EXPECT_EQ(p->t.behaviourHandler, 5);
    EXPECT_EQ(p->t.groundHandler, 4);
    EXPECT_EQ(p->t.deathHandler, 1);
    TrackingEmitter* e = trailOf(p);
    ASSERT_NE(e, nullptr);
    // The emitter points into the drop's own position instead of holding a copy. That is how it
    // follows the drop, and why it must be ended before the drop's memory is released.
    EXPECT_EQ(e->p.pointerY, &p->t.position[1]);
    EXPECT_EQ(e->p.spawnKind, 1);
    EXPECT_NEAR(e->p.size, 7.5f, 1e-5f);
    // The drop's size is also kept as a float at the start of the emitter's extra data.
    float dropSize;
    memcpy(&dropSize, e->extra, 4);
    EXPECT_EQ(dropSize, 0.5f);
    EXPECT_EQ(fx_random_order(), "rrfffffff");
}

TEST_F(BloodSpurts, ANegativeAngleRangeDrawsNothingAndACountOfZeroMakesNothing) {
    BloodSpurtRecord r = spurtRecord(0);
    blood_spawnFromRecord(&r, 0, 255, 0);
    EXPECT_EQ(live(PARTMODEL_KIND), 0);
    r.count = 1;
    r.yawRange = -1;  // would take a remainder by 0
    r.pitchRange = -1;
    // Mode 2 makes no draw for the speed or the upward speed, hence five float draws here against
    // the seven of mode 0.
    blood_spawnFromRecord(&r, 2, 255, 0);
    EXPECT_EQ(live(PARTMODEL_KIND), 1);
    EXPECT_EQ(fx_random_order(), "fffff");  // distance, size, two spins, gravity: no angle draws
}

// A drop falling at 18 or more bounces; slower it stops and only then leaves
// its landing burst. Either way the trail ends.
TEST_F(BloodSpurts, ASpurtDropBouncesWhenFastAndStopsWithItsBurstWhenSlow) {
    BloodSpurtRecord r = spurtRecord(1);
    fx_random_floats({0.0f, 0.5f});  // distance, size
    blood_spawnFromRecord(&r, 2, 255, 0);
    ModelParticle* p = firstDrop();
    ASSERT_NE(p, nullptr);
    // The velocity is set by hand so that the outcome does not depend on the throw. A fall of 20
    // is above the bounce limit of 18.
    p->t.velocity[0] = 4.0f, p->t.velocity[1] = -20.0f, p->t.spin[0] = 10.0f;
    EXPECT_EQ(blood_spurtLands(p, nullptr, nullptr, 5.0f), 1);
    // A bounce turns the fall around and keeps a fifth of it, 20 becoming 4. Sideways speed and
    // spin are also cut to a fifth: 4 to 0.8 and 10 to 2.
    EXPECT_NEAR(p->t.velocity[1], 4.0f, 1e-5f);
    EXPECT_NEAR(p->t.velocity[0], 0.8f, 1e-5f);
    EXPECT_NEAR(p->t.spin[0], 2.0f, 1e-5f);
    // The drop is lifted by its ground offset, so its centre ends at 5 + 15 = 20 while it touches
    // the surface at 5.
    EXPECT_NEAR(p->t.position[1], 5.0f + p->t.groundOffset, 1e-4f);
    EXPECT_EQ(trailOf(p), nullptr);
    EXPECT_TRUE(fx_calls.empty() || fx_calls.back().find("landing") == std::string::npos);

    // The trail is already gone at this second landing, so the stopping path also has to cope with
    // a null trail pointer.
    p->t.velocity[1] = -10.0f;
    p->t.life = 90;
    fx_random_ints({1});
    blood_spurtLands(p, nullptr, nullptr, 5.0f);
    EXPECT_EQ(p->t.velocity[0], 0.0f);
    EXPECT_EQ(p->t.velocity[1], 0.0f);
    // Stopping shortens the remaining life from 90 to 32 ticks.
    EXPECT_EQ(p->t.life, 32);
    EXPECT_EQ(p->t.flags & 0x6Fu, 0u);
    ASSERT_FALSE(fx_calls.empty());
    // The two values and the flag come from the spurt record, so the drop must have carried them
    // through its flight. The height is that of the ground, 5, and not that of the drop's centre.
    EXPECT_EQ(fx_calls.back(), "landing burst 3 values 100 50 flag 1 at y 5 size 17.5");
}

TEST_F(BloodSpurts, TheTrailEndsOnceTheDropHas31TicksLeft) {
    BloodSpurtRecord r = spurtRecord(1);
    blood_spawnFromRecord(&r, 2, 255, 0);
    ModelParticle* p = firstDrop();
    ASSERT_NE(p, nullptr);
    // The pointer is saved before the hook runs, because trailOf can no longer reach the emitter
    // once the drop has let go of it.
    TrackingEmitter* e = trailOf(p);
    ASSERT_NE(e, nullptr);
    // 32 and 31 stand on either side of the limit: the first must leave the trail alone and the
    // second must end it.
    p->t.life = 32;
    blood_spurtFrameHook(p);
    EXPECT_EQ(trailOf(p), e);
    p->t.life = 31;
    blood_spurtFrameHook(p);
    EXPECT_EQ(trailOf(p), nullptr);
    EXPECT_EQ(e->head.kind, OBJECT_KIND_KILLED);
}

// The chunks of a spray start at age 4; each later spray's message 69 ages
// them, and the fifth starts their expiry.
TEST_F(BloodSpurts, AChunkStartsToExpireAtTheFifthAgeingMessage) {
    ModelParticle* p = bareObject<ModelParticle>(PARTMODEL_KIND, 0, PARTMODEL_SIZE + 12, 255);
    ASSERT_NE(p, nullptr);
    s32 age = 4;
    memcpy(p->extra, &age, 4);
    // Another message number must not age the chunk. If 27 counted, the timer would already start
    // at the fourth real message.
    blood_chunkAgeing(p, nullptr, 27);
    // Four messages bring the age from 4 to 0, and 0 is not yet expired. Only the step to -1
    // switches on the life timer.
    for (s32 i = 0; i < 4; i++) blood_chunkAgeing(p, nullptr, BLOOD_CHUNK_MESSAGE);
    EXPECT_EQ(p->t.flags & PARTMODEL_LIFE_TIMER, 0u);
    blood_chunkAgeing(p, nullptr, BLOOD_CHUNK_MESSAGE);
    EXPECT_EQ(p->t.flags & PARTMODEL_LIFE_TIMER, PARTMODEL_LIFE_TIMER);
    memcpy(&age, p->extra, 4);
    EXPECT_EQ(age, -1);
    // The row is the chunks' message hook.
    EXPECT_EQ(partmodel_messageVariants[BLOOD_CHUNK_HOOK], &blood_chunkAgeing);
}

TEST_F(BloodSpurts, DecalQuadsFollowTheMapsSurfaceRules) {
    const Vec3f at = {0.0f, 0.0f, 0.0f};
    // The two special maps refuse opposite kinds: map 38 rejects kind 2 but takes kind 9, and map
    // 54 the other way round. What map 54 does take is reduced, from size 20 to 12 and from alpha
    // 200 to 100.
    struct Case {
        const char* what;
        u32 map;
        s32 kind;
        const char* made;  // null: nothing
    } cases[] = {
        {"plain", 1, 2, "quad sprite 92 size 20 alpha 200 life 50"},
        {"map 38, kind 2", 38, 2, nullptr},
        {"map 38, kind 9", 38, 9, "quad sprite 92 size 20 alpha 200 life 50"},
        {"map 54, kind 9", 54, 9, nullptr},
        {"map 54, kind 2: smaller, fainter", 54, 2, "quad sprite 133 size 12 alpha 100 life 50"},
    };
    for (const Case& c : cases) {
        // The log is emptied for each case, since the checks expect exactly one call or none.
        fx_calls.clear();
        game_currentMap = c.map;
        g_surfaceKind = c.kind;
        Quad* q = blood_spawnQuad(200, nullptr, &at, 50, 20.0f, 1, 1, (u32)g_surfaceKind, 255, 0);
        if (c.made == nullptr) {
            EXPECT_EQ(q, nullptr) << c.what;
            EXPECT_TRUE(fx_calls.empty()) << c.what;
        } else {
            ASSERT_EQ(fx_calls.size(), 1u) << c.what;
            EXPECT_EQ(fx_calls[0], c.made) << c.what;
            EXPECT_EQ(g_lastQuad.flags, 0x29701u) << c.what;
        }
    }
    // The last case left the map at 54, whose rules would change the plain quad wanted here.
    game_currentMap = 1;
    // A life of -1 is replaced by 300. Bit 0 of the flags, set in the cases above, is clear for
    // this call.
    blood_spawnQuad(200, nullptr, &at, -1, 20.0f, 0, 0, 0, 255, 0);
    EXPECT_EQ(g_lastQuad.flags, 0x29700u);
    EXPECT_EQ(g_lastQuad.life, 300);
    EXPECT_EQ(g_lastQuad.presets, 0x3B0001u);
}

// The splat's growth lies behind the 24 bytes of the surface basis that
// laying it on the triangle writes; the hook grows it and fades its last 32
// ticks.
TEST_F(BloodSpurts, ASplatSpriteKeepsItsBasisAndGrowsFromTheBytesBehindIt) {
    GroundHit floor;
    memset(&floor, 0, sizeof floor);
    // The corners (0,0,0), (100,0,0) and (0,0,100) make a level floor at y 0. The splat's point
    // (20,0,20) lies inside it.
    const s16 tri[9] = {0, 0, 0, 100, 0, 0, 0, 0, 100};
    memcpy(floor.tri, tri, sizeof tri);
    const Vec3f at = {20.0f, 0.0f, 20.0f};
    FxSprite* s = blood_spawnSplat(200, 100, 40, &floor, 0.1f, 0.25f, &at, 0, 0, 255, 0);
    ASSERT_NE(s, nullptr);
    // The 28 extra bytes are the 24 of the basis, six floats, followed by 4 for the growth.
    EXPECT_EQ(fx_calls[0], "fx sprite 58 update 0 builder 12 extra 28");
    float basis[6], growth;
    memcpy(basis, s->extra, sizeof basis);
    memcpy(&growth, s->extra + FXSPRITE_BASIS_BYTES, 4);
    EXPECT_EQ(growth, 0.25f);
    // A first basis vector of length zero would mean that the splat was never laid on the
    // triangle.
    EXPECT_NE(basis[0] * basis[0] + basis[1] * basis[1] + basis[2] * basis[2], 0.0f);
    // Handler numbers count from 1 in this table, so number 26 sits at index 25.
    EXPECT_EQ(fxsprite_secondHandlers[26 - 1], &blood_splatGrowHook);
    const float width = s->t.halfWidth;
    // At 40 ticks the splat is still outside its last 32, so it grows but keeps its alpha. Below
    // that the fade allows 8 alpha per remaining tick: 20 x 8 = 160.
    s->t.life = 40;
    EXPECT_EQ(blood_splatGrowHook(s), 1);
    EXPECT_NEAR(s->t.halfWidth, width + 0.25f, 1e-6f);
    EXPECT_EQ(s->t.alpha, 200);
    s->t.life = 20;  // 160 is below the alpha: the fade takes over
    blood_splatGrowHook(s);
    EXPECT_EQ(s->t.alpha, 160);
}

// The streak keeps the character and joint; its drop is made even when the
// streak is refused.
TEST_F(BloodSpurts, AStreakFollowsItsJointAndItsDropIsMadeEvenWithoutIt) {
    Character* ch = fx_fakeCharacter(3, 0x41, 10);
    // The joint only has a translation, so a world point is the streak's offset plus (10, 20, 30).
    // A goes to z 130 and B to z 230.
    fx_setJointTranslation(ch, 4, 10.0f, 20.0f, 30.0f);
    const Vec3f a = {0.0f, 0.0f, 100.0f}, b = {0.0f, 0.0f, 200.0f}, drop = {1.0f, 2.0f, 3.0f};
    // The first number is the half width of the ribbon. The second is the share of the way from A
    // to B that it covers: 130 + 0.5 x 100 = 180.
    const float widthAndSpan[2] = {40.0f, 0.5f};
    fx_random_ints({1, 2, 0, 0});  // mirror, drop sprite, flips
    FxSprite* s = blood_spurtAtJoint(ch, 4, &a, &b, 1300.0f, widthAndSpan, 6, 220, &drop, 255, 0, -1, 9, 1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(fx_calls[0], "fx sprite 95 update 41 builder 22 extra 48");
    EXPECT_EQ(fx_calls[1], "particle sprite 98 life 7 alpha 220 size 1300 mask 255 owner 9 list 1");
    EXPECT_EQ(g_lastParticle.flags, 0x840000u | 0xC200u | 1u);

    // Following comes before drawing: it writes the world positions of A and B, three floats each,
    // from byte 16 of the extra data.
    ASSERT_EQ(blood_streakFollow(s), 1);
    const float* world = (const float*)(s->extra + 16);
    EXPECT_NEAR(world[0], 10.0f, 1e-4f);
    EXPECT_NEAR(world[2], 130.0f, 1e-4f);
    EXPECT_NEAR(world[5], 230.0f, 1e-4f);
    // Seen from above the joint, the ribbon lies across x, half way to B.
    g_eye[0] = 10.0f, g_eye[1] = 1000.0f, g_eye[2] = 130.0f;
    const EffectVertex* v = (const EffectVertex*)blood_streakDraw(s, 0);
    ASSERT_NE(v, nullptr);
    // Only the distance from the joint's x is checked, so the test does not fix on which side the
    // first corner falls.
    EXPECT_EQ(std::abs(v[0].x - 10), 40);
    EXPECT_EQ(v[0].z, 130);
    EXPECT_EQ(v[1].z, 180);
    // The far corners mirror each other about the joint's x of 10, so their x values add up to 20.
    EXPECT_EQ(v[2].x, 20 - v[1].x);
    EXPECT_EQ(v[3].z, 130);

    // The same character slot with another id must not inherit the streak. The id is compared on
    // each follow, and a mismatch ends the sprite.
    ch->id = 0x42;  // the character was replaced
    EXPECT_EQ(blood_streakFollow(s), 0);

    fx_calls.clear();
    g_refuseSprites = true;
    // The result is null because of the refused streak, yet two calls are logged: the refused
    // sprite and then the drop.
    EXPECT_EQ(blood_spurtAtJoint(ch, 4, &a, &b, 500.0f, widthAndSpan, 4, 200, &drop, 1, 0, -1, 9, 1), nullptr);
    ASSERT_EQ(fx_calls.size(), 2u);
    EXPECT_EQ(fx_calls[1].compare(0, 15, "particle sprite"), 0);
}

TEST_F(BloodSpurts, AStreakOnACulledCharacterIsKeptButNotDrawn) {
    Character* ch = fx_fakeCharacter(3, 0x41, 10);
    const Vec3f a = {0.0f, 0.0f, 0.0f};
    const float widthAndSpan[2] = {40.0f, 0.5f};
    FxSprite* s = blood_spurtAtJoint(ch, 1, &a, &a, 1.0f, widthAndSpan, 6, 220, &a, 255, 0, -1, 9, 1);
    ASSERT_NE(s, nullptr);
    // One bit per view hides the character in all four. Following still returns 1, so the streak
    // lives on and can be drawn again once the character is visible.
    ch->hiddenInViews = 0x0F;
    EXPECT_EQ(blood_streakFollow(s), 1);
    EXPECT_EQ(blood_streakDraw(s, 0), nullptr);
}

// The drip hangs down by its height, twice its width across the view, and
// leans by sqrt(|side|) / 4 as it moves sideways (side < 0 leans positive).
TEST_F(BloodSpurts, ADripHangsAcrossTheViewAndLeansAsItMoves) {
    FxSprite* s = bareObject<FxSprite>(FXSPRITE_KIND, 0, FXSPRITE_SIZE + (u32)BLEED_DRIP_DATA_SIZE, 255);
    ASSERT_NE(s, nullptr);
    s->t.position = {100.0f, 50.0f, 0.0f};
    // The builder uses the rotation field as a second point, and its distance from the position
    // gives the sideways movement. With both equal the drip hangs straight.
    s->t.rotation = s->t.position;
    s->t.halfWidth = 5.0f;
    s->t.halfHeight = 25.0f;
    const EffectVertex* v = (const EffectVertex*)drip_buildVertices(s, 0);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v[0].x, 95);
    EXPECT_EQ(v[1].x, 105);
    EXPECT_EQ(v[2].y, 25);
    EXPECT_EQ(v[3].x, 95);
    EXPECT_EQ(v[3].y, 25);
    // Moving 4 units a frame toward -x: side = -4, a = +0.5 rad.
    s->t.rotation.x = 96.0f;
    v = (const EffectVertex*)drip_buildVertices(s, 0);
    const float a = 0.5f;
    // The lean turns the quad about the drip's position, the middle of its top edge, and not about
    // its centre.
    EXPECT_EQ(v[0].y, (s16)lroundf(50.0f + 5.0f * sinf(a)));
    EXPECT_EQ(v[2].x, (s16)lroundf(100.0f + (5.0f * cosf(a) - 25.0f * sinf(a))));
    EXPECT_EQ(v[2].y, (s16)lroundf(50.0f - 5.0f * sinf(a) - 25.0f * cosf(a)));
    // A frame of no time leans nothing instead of dividing by zero.
    game_frameTimeInverse = 0.0f;
    // The movement is scaled by the inverse frame time, so 0 makes the sideways speed 0 and the
    // corner returns to y 50.
    v = (const EffectVertex*)drip_buildVertices(s, 0);
    EXPECT_EQ(v[0].y, 50);
    EXPECT_EQ(fxsprite_builders[16], &drip_buildVertices);
    EXPECT_EQ(fxsprite_updateHandlers[16 - 1], &drip_fall);
    EXPECT_EQ(fxsprite_updateHandlers[17 - 1], &drip_wobble);
    EXPECT_EQ(fxsprite_secondHandlers[27 - 1], &drip_fadeOut);
}

TEST_F(BloodSpurts, AScreenSplatSpreadsThenRunsDownAndLeavesPast200) {
    const float at[2] = {0.0f, 150.0f};
    fx_random_ints({0, 0});
    fx_random_floats({0.5f, 0.0f, 1.0f, 0.0f});  // growth, drift x, speed y, droplet count 100/1000
    Splat* s = blood_spawnScreenSplat(at, 200, 100, 4, 0.5f, 0.25f, 2.0f, 300, 16, 8, 255, 1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(live(SPLAT_KIND), 1);  // 0.05 droplets: none
    EXPECT_EQ(s->t.type, 2);
    EXPECT_EQ(s->t.image, 58);
    EXPECT_EQ(s->handler & 15, 3);
    // A second splat over it is refused, and so are its droplets.
    EXPECT_EQ(blood_spawnScreenSplat(at, 200, 100, 4, 0.5f, 0.25f, 2.0f, 300, 16, 8, 255, 1), nullptr);
    EXPECT_EQ(live(SPLAT_KIND), 1);
    // Drip time 4 at two ticks a frame: two frames of spreading at speed 0.9.
    const float speedY = 6.0f * 150.0f * 0.001f;
    // Two spreading frames take y from 150 to 151.8 and the half width from 0.5 to 0.65.
    EXPECT_EQ(blood_screenSplatDrip(s), 1);
    EXPECT_EQ(blood_screenSplatDrip(s), 1);
    EXPECT_NEAR(s->t.y, 150.0f + 2.0f * speedY, 1e-4f);
    EXPECT_NEAR(s->t.halfWidth, 0.5f + 2.0f * 0.075f, 1e-5f);
    // Then it accelerates downward until it passes 200.
    s32 frames = 0;
    while (blood_screenSplatDrip(s) == 1 && frames < 100) frames++;
    EXPECT_GT(s->t.y, 200.0f);
    // The cap of 100 keeps the loop finite if the hook never ends the splat. A count below it
    // shows that the hook's own result stopped the loop.
    EXPECT_LT(frames, 100);
}

TEST_F(BloodSpurts, TheSwayHookSwingsXAndZAndLeavesY) {
    ModelParticle* p = bareObject<ModelParticle>(PARTMODEL_KIND, 0, PARTMODEL_SIZE + 16, 255);
    ASSERT_NE(p, nullptr);
    p->t.rotation[1] = 33.0f;
    // The largest swings are collected over 200 frames to show that x comes close to its full
    // amplitude of 3.086, and not merely that it stays within it.
    float maxX = 0.0f, maxZ = 0.0f;
    for (s32 i = 0; i < 200; i++) {
        EXPECT_EQ(partmodel_hookSineSway(p), 1);
        maxX = std::fmax(maxX, std::fabs(p->t.rotation[0]));
        maxZ = std::fmax(maxZ, std::fabs(p->t.rotation[2]));
    }
    // The phases are read after the last frame and still reproduce the rotation, so the stored
    // phase is the one that the final sine was taken from.
    float phase[2];
    memcpy(phase, p->extra + 8, sizeof phase);
    EXPECT_NEAR(p->t.rotation[0], 3.086f * sinf(phase[0]), 1e-3f);
    EXPECT_NEAR(p->t.rotation[2], 5.914f * sinf(phase[1]), 1e-3f);
    EXPECT_LE(maxX, 3.086f + 1e-4f);
    EXPECT_GT(maxX, 3.0f);
    EXPECT_LE(maxZ, 5.914f + 1e-4f);
    EXPECT_EQ(p->t.rotation[1], 33.0f);
    EXPECT_EQ(partmodel_motionHandlers[11 - 1], &partmodel_hookSineSway);
}

// An unturned carrier of scale 2 at (100, 0, 0) carries the offset (0, 10, 0)
// to (100, 20, 0); the quad stands on it, facing the view's yaw.
TEST_F(BloodSpurts, TheQuadOnAModelParticleStandsOnItsCarriedOffset) {
    ModelParticle* carrier = bareObject<ModelParticle>(PARTMODEL_KIND, 0, PARTMODEL_SIZE, 255);
    FxSprite* s = bareObject<FxSprite>(FXSPRITE_KIND, 0, FXSPRITE_SIZE + 84, 255);
    ASSERT_NE(carrier, nullptr);
    ASSERT_NE(s, nullptr);
    carrier->t.width = carrier->t.height = 2.0f;
    carrier->t.position[0] = 100.0f;
    // The sprite finds its carrier through a pointer stored in its extra data. The constant counts
    // 4-byte words, hence the factor 4.
    memcpy(s->extra + SMALLHOOK_CARRIER_WORD * 4, &carrier, 4);
    // With a carrier, the sprite's position is an offset in the carrier's own space, scaled by 2
    // before the carrier's position is added.
    s->t.position = {0.0f, 10.0f, 0.0f};
    s->t.halfWidth = 8.0f;
    s->t.halfHeight = 30.0f;
    const EffectVertex* v = (const EffectVertex*)fxsprite_quadOnModelParticle(s, 0);
    ASSERT_NE(v, nullptr);
    // The quad's own size is not scaled by the carrier: 100 + 8 gives 108, and the top edge is 20
    // + 30 = 50.
    EXPECT_EQ(v[0].x, 108);
    EXPECT_EQ(v[0].y, 20);
    EXPECT_EQ(v[1].x, 92);
    EXPECT_EQ(v[2].y, 50);
    EXPECT_EQ(v[3].x, 108);
    EXPECT_EQ(v[3].y, 50);
    EXPECT_EQ(fxsprite_builders[21], &fxsprite_quadOnModelParticle);
}

TEST_F(BloodSpurts, ScatterRowsFiveAndSixThrowDustAndPebblesAlongTheFan) {
    const Vec3f centre = {0.0f, 0.0f, 0.0f};
    fx_random_ints({0, 0, 0, 0, 0, 0});
    fx_random_floats({0.0f});
    scatter_fan(0, 0, 1, SCATTER_DUST_PUFF, &centre, 10.0f, 0.0f, nullptr, 0, 7);
    EXPECT_EQ(fx_calls.back(), "particle sprite 41 life 70 alpha 90 size 800 mask 0 owner 7 list 0");
    EXPECT_EQ(g_lastParticle.behaviourHook, 2);
    // The angle is -12 in units of 256 to a full turn, about -0.29 radians, so the speed of 15
    // leaves roughly 14.35 along z.
    EXPECT_NEAR(g_lastParticle.velocity.z, 15.0f * cosf(-12.0f * 3.14159265f / 128.0f), 0.05f);
    fx_calls.clear();
    scatter_fan(0, 0, 1, SCATTER_PEBBLE, &centre, 10.0f, 0.0f, nullptr, 0, 7);
    // The same fan call with the pebble row makes a model particle instead of a sprite, so the log
    // and g_lastModel show it.
    EXPECT_EQ(fx_calls.back(), "model 31 extra 0");
    EXPECT_EQ(g_lastModel.flags, 0x9E8u);
    EXPECT_EQ(g_lastModel.spin[0], -25.0f);
    EXPECT_NEAR(g_lastModel.gravity, -0.3f, 1e-6f);
}

}  // namespace
