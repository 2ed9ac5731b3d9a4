// Character weapon fire and launched projectiles against recording fakes:
// the shot each weapon member hands to shot_fire, the split-screen rule of the
// two-hands weapon, and a projectile whose path passes glass panes and that
// explodes and deals its damage where the path ends or where a character
// steps into its flight.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "game/Effects/Blood/blood.h"
#include "game/Effects/Blood/emitter.h"
#include "game/Effects/FxUtil/fxutil.h"
#include "game/Effects/Light/light.h"
#include "game/Effects/fxsprite.h"
#include "game/characters/character_sounds.h"
#include "game/characters/character_tint.h"
#include "game/characters/character_head.h"
#include "game/Effects/CharacterRibbon/charribbon.h"
#include "game/particles/particle_presets.h"
#include "game/objects/burst_model.h"
#include "game/objects/fxpresets.h"
#include "game/objects/spritefx.h"
#include "game/objects/spritespray.h"
#include "port.h"
#include "game/objects/fxcallbacks.h"
#include "game/Effects/GroundSlam/groundslam.h"
#include "game/Effects/TwinBarrel/twinbarrel.h"
#include "game/Effects/JointBand/jointband.h"
#include "game/Effects/ClassHooks/classhooks.h"
#include "game/Effects/Scatter/scatter.h"
#include "game/Effects/ParticleSystem/psys.h"
#include "game/Effects/LevelHooks/levelhooks.h"
#include "game/Effects/Gunfire/spritefx_callbacks.h"
#include "game/levels/eye_effects.h"
#include "game/Effects/PuffStream/puffstream.h"
#include "game/Effects/ModelShot/modelshot.h"
#include "game/characters/character.h"
#include "game/characters/character_queries.h"
#include "game/characters/character_raycast.h"
#include "game/core/object.h"
#include "game/core/prop.h"
#include "game/core/timed_task.h"
#include "game/core/view.h"
#include "game/flow/lifecycle.h"
#include "game/levels/attachment.h"
#include "game/levels/character_fx_tasks.h"
#include "game/particles/charfx.h"
#include "game/objects/burst_family.h"
#include "game/objects/partmodel.h"
#include "game/objects/weapons/projectile_launch.h"
#include "game/objects/weapons/weapon_fire.h"
#include "game/levels/level_setup.h"
#include "game/objects/weapons/explosion.h"
#include "game/objects/weapons/shot.h"
#include "game/particles/particle.h"
#include "game/particles/pad.h"
#include "game/sound/sound_effects.h"
#include "support/effect_harness.h"

// ---- Recording fakes ----

namespace {

// One recorded shot_fire call. The vectors are copied by value, so a test can still compare them
// after the weapon member has returned and the pointers it passed are gone. Arguments the fake
// leaves unnamed are not kept.
struct ShotCall {
    Vec3f muzzle;
    bool direction, aimPair;
    Vec3f aimed;  // the direction or the aim direction handed over
    float speed, inverseSpeed, halfWidth, length, maxTime;
    s32 aimIsUnit, alpha, traceNow, hits, precise, flyby, notifyProp, runEnd, endHandler, attack, viewMask, filter;
    s32 ownerTag, list;
};
// Emptied by World. Tests assert that exactly one shot was recorded before they read element 0,
// because indexing an empty vector would be undefined.
std::vector<ShotCall> g_shots;

// The world of the ray casts: planes across +z (panes or a wall) and one
// character sphere that the flight casts meet.
struct Plane {
    float z;
    // Decides whether a hit reports a prop: true gives &g_pane, false gives a null prop, which
    // stands for the solid wall.
    bool pane;
};
// May be listed in any order, since character_raycast picks the nearest plane ahead of the ray's
// origin.
std::vector<Plane> g_planes;
// Shared by all panes, so a hit's prop pointer tells pane from wall but not one pane from another.
Prop g_pane;
Character* g_stepper = nullptr;  // hit by a characters-only cast that reaches stepperZ
float g_stepperZ = 0.0f;

// Offset from the character's position to the point it aims at, also handed out as the aim
// direction. It is 1000 long, not a unit vector, so code that needs a unit direction has to
// normalise it.
Vec3f g_aim = {0.0f, 0.0f, 1000.0f};
// The characters off the aim line at launch: all but slots 0 and 4.
const u32 kMissed = 0xFFFFFFEEu;
// The one attachment that attach_find returns for every id. World zeroes it and puts it on the
// weapon hand joint.
Attachment g_attachment;

}  // namespace

// Both traced draws forward to the harness generator, so the values a test scripts with
// fx_random_ints and fx_random_floats reach callers of either pair of functions.
u32 port_traced_random_next() { return fx_random_nextInt(); }
float port_traced_random_float() { return fx_random_nextFloat(); }

// Records the shot and creates nothing. The null return means callers under test must cope with
// getting no sprite back.
FxSprite* shot_fire(const Vec3f* muzzle, const Vec3f* direction, const Vec3f* aimOrigin, const Vec3f* aimDirection,
                    float speed, float inverseSpeed, float halfWidth, float length, float maxTime, float,
                    s32 aimDirectionIsUnit, const RayHit*, s32 alpha, Character*, s32 traceNow, s32 hitsCharacters,
                    s32 preciseTest, s32 flybyChance, s32 notifyProp, s32 runEndHandler, s32 endHandler,
                    s32 attackCode, s32 viewMask, s32 characterFilter, s32, s32 ownerTag, s32 ownerList) {
    ShotCall c;
    c.muzzle = *muzzle;
    c.direction = direction != nullptr;
    c.aimPair = aimOrigin != nullptr && aimDirection != nullptr;
    // The aim pair wins over the plain direction. With neither, the vector stays zero and the
    // length check in EachMemberFiresItsShot fails.
    c.aimed = c.aimPair ? *aimDirection : direction != nullptr ? *direction : Vec3f{};
    c.speed = speed, c.inverseSpeed = inverseSpeed, c.halfWidth = halfWidth, c.length = length, c.maxTime = maxTime;
    c.aimIsUnit = aimDirectionIsUnit, c.alpha = alpha, c.traceNow = traceNow, c.hits = hitsCharacters;
    c.precise = preciseTest, c.flyby = flybyChance, c.notifyProp = notifyProp, c.runEnd = runEndHandler;
    c.endHandler = endHandler, c.attack = attackCode, c.viewMask = viewMask, c.filter = characterFilter;
    c.ownerTag = ownerTag, c.list = ownerList;
    g_shots.push_back(c);
    return nullptr;
}
// Gives the same mask for any ray and logs only the filter. The projectile test later looks for
// this mask in the launched state.
u32 fxutil_charactersMissedByRay(const Vec3f*, const Vec3f*, Character*, s32 filter) {
    fx_log("missed filter %d", filter);
    return kMissed;
}
// A null ground character is logged as slot -1, so the log line shows whether the explosion was
// tied to a character.
void explosion_onGround(const Vec3f* point, Character* ground, s32 withRings, s32, s32) {
    fx_log("explosion ground %g %g %g slot %d rings %d", point->x, point->y, point->z,
           ground != nullptr ? character_slotOf(ground) : -1, withRings);
}
void explosion_onPolygon(const BurstPolygon* polygon, const Vec3f* point, const Vec3f*, s32 withRings, s32, s32) {
    fx_log("explosion polygon %g %g %g facing z %g rings %d", point->x, point->y, point->z, polygon->facing.z,
           withRings);
}
void explosion_inAir(const Vec3f* point, const Vec3f*, s32, s32, s32) { fx_log("explosion air %g", point->z); }
void burst_presetSparkFlash(const Vec3f*, s32, s32) { fx_log("spark flash"); }

// Keeps point and direction consistent: the point is the character's position plus g_aim, so
// moving the character moves the point but leaves the direction as it is.
void character_aimDirection(const Character* ch, Vec3f* point, Vec3f* dir) {
    *dir = g_aim;
    *point = {ch->posX + g_aim.x, ch->posY + g_aim.y, ch->posZ + g_aim.z};
}
// Stands in for two kinds of cast. With skipWorld set it can meet only g_stepper; otherwise it
// meets only the planes and ignores characters. Both understand just rays that run towards +z, and
// a ray with dz of zero or less misses everything.
s32 character_raycast(Character*, RayHit* hit, s32 skipWorld, s32 worldOnly, float ox, float oy, float oz, float dx,
                      float dy, float dz, float maxDistance, s32, s32, s32, u32 skipMask) {
    memset(hit, 0, sizeof *hit);
    // A miss leaves kind 0 from the memset and distance -1, so a caller can tell it from a hit at
    // distance 0.
    hit->distance = -1.0f;
    if (skipWorld) {
        // The flight's step: the stepper is met when the step reaches it.
        if (g_stepper != nullptr && (skipMask >> character_slotOf(g_stepper) & 1) == 0 && dz > 0.0f &&
            oz <= g_stepperZ && oz + dz * maxDistance >= g_stepperZ) {
            // The x and y of the ray are not tested, so the stepper is met wherever the ray passes
            // its z. The distance is a plain z difference, which equals the length along the ray
            // only for a unit direction along +z. In the condition, a set bit in skipMask hides
            // the character of that slot; kMissed has bit 4 clear, so a stepper in slot 4 can be
            // met.
            hit->kind = RAYHIT_SPHERE;
            hit->character = g_stepper;
            hit->distance = g_stepperZ - oz;
            hit->point = {ox, oy, g_stepperZ};
        }
        return hit->kind;
    }
    (void)worldOnly;
    // The comparison with the origin is strict, so a cast that starts exactly on a plane does not
    // meet it again: from z 0 the pane at 100 is found, and from z 100 the one at 200. Without
    // that, a path continued from a pane's hit point would stay stuck on the same pane.
    const Plane* best = nullptr;
    for (const Plane& p : g_planes)
        if (dz > 0.0f && p.z > oz && (best == nullptr || p.z < best->z)) best = &p;
    // maxDistance is not applied to planes, so a plane ahead is reported however far away it is.
    // Only a ray with no plane ahead returns 0.
    if (best == nullptr) return 0;
    // The distance counts in lengths of the direction vector. From z 0 to a wall at 500 a unit
    // direction gives 500, while the raw g_aim of length 1000 would give 0.5.
    const float t = (best->z - oz) / dz;
    hit->kind = RAYHIT_WORLD;
    hit->distance = t;
    hit->point = {ox + dx * t, oy + dy * t, best->z};
    hit->prop = best->pane ? &g_pane : nullptr;
    // Fills the triangle with 1 to 9, so that each coordinate is non-zero and differs from the
    // others.
    for (s32 n = 0; n < 9; n++) hit->triangle[n] = (s16)(n + 1);
    return RAYHIT_WORLD;
}
// Succeeds for any id and logs it, so a test that expects an empty call list also proves that no
// attachment was looked up.
Attachment* attach_find(Character*, s32 id, s32) {
    fx_log("attach_find %d", id);
    return &g_attachment;
}
// Treats each joint as the identity at the origin, so a muzzle comes out equal to the offset the
// weapon passes in. It reports success without looking at the character's joints.
s32 character_jointWorldPositions(const Character*, const void*, s32, const Vec3f** offsets, Vec3f** outs, s32 n) {
    for (s32 i = 0; i < n; i++) *outs[i] = *offsets[i];
    return 1;
}
void fxutil_flashLightA(const Vec3f* p, s32, s32) { fx_log("flash %g %g %g", p->x, p->y, p->z); }
void fxutil_ejectModelParticle(const Vec3f*, const Vec3f*, const void*, Character*, float, s32, s32) {
    fx_log("casing");
}
void fxutil_attackAtMidpoint(Character*, const Vec3f*, const Vec3f*, s32 attack) { fx_log("midpoint %d", attack); }
void fxutil_attackAtPoint(const Vec3f* p, const Vec3f*, Character*, Character*, s32 a, s32 b, s32 mode) {
    fx_log("attack at %g %g %g: %d %d mode %d", p->x, p->y, p->z, a, b, mode);
}
void fxutil_attackToward(const Vec3f* p, const Vec3f*, Character*, s32, s32 attack) {
    fx_log("attack toward %g: %d", p->z, attack);
}
FxSprite* blood_spurtAtJoint(Character*, s32 joint, const Vec3f*, const Vec3f*, float, const float*, s32, s32,
                             const Vec3f*, s32, s32, s32, s32, s32) {
    fx_log("smoke jet joint %d", joint);
    return nullptr;
}
Particle* blood_spawnDrop(s32, s32, const float*, s32, float, s32, s32) {
    fx_log("drop");
    return nullptr;
}
LightEffect* light_create(const u8*, const s32* at, s32 size, s32, s32, s32, s32, s32, s32, s32, s32) {
    fx_log("light %d", size);
    return nullptr;
}
FxSprite* fxsprite_create(const FxSpriteTemplate* t, const QuadColours*, s32 update, s32, s32, s32 builder, s32, s32,
                          u32, s32, s32, s32) {
    fx_log("sprite %d update %d builder %d", t->spriteId, update, builder);
    return nullptr;
}
Particle* particle_spawnFromTemplate(const ParticleTemplate* t, s32, const GroundHit*, s32, s32, s32) {
    fx_log("particle sprite %d at %g %g %g", t->sprite, t->position.x, t->position.y, t->position.z);
    return nullptr;
}
RumbleRequest* pad_startRumble(const RumbleParams* r, s32, u8, u8) {
    fx_log("rumble %d level %d", r->timer, r->level);
    return nullptr;
}
s32 sound_queue(s32 id, s32, s32, s32, s32, s32, s32, SoundRequestCallback, u32, u32, u32, s32) {
    fx_log("sound %d", id);
    return 0;
}
// Logs nothing, so a sound stop does not disturb tests that expect an empty call list.
void sound_stopOwner(SoundRequestCallback, u32, u32) {}
TrackingEmitter* emitter_createTracker(TrackingEmitterParams*, s32, s32, s32) {
    fx_log("trail");
    return nullptr;
}
// Logs speed times timePerUnit instead of timePerUnit itself. The product is 1 when the caller
// passes the reciprocal of the speed, which keeps a rounded fraction out of the expected strings.
void fx_spawnAimedModelParticles(const Vec3f* start, const Vec3f*, void*, const Vec3f* target, float speed,
                                 float timePerUnit, float maxTime, u8 copyTarget, const RayHit*, Character*,
                                 u8 traceNow, u8 impactAtEnd, u8 hits, u8, s32 hitType, s8 filter, s32 sound, u8,
                                 s32, s32) {
    fx_log("aimed model from %g %g %g speed %g x %g max %g copy %d target %d trace %d end %d hits %d attack %d filter %d "
           "sound %d",
           start->x, start->y, start->z, speed, speed * timePerUnit, maxTime, copyTarget, target != nullptr, traceNow,
           impactAtEnd, hits, hitType, filter, sound);
}
namespace {
// Head of the effect link list that charfx_listOf hands out for any character. World sets it to
// null, and a test hangs its own link here.
CharacterEffectLink* g_links = nullptr;
}
CharacterEffectLink** charfx_listOf(const Character*) { return &g_links; }
void character_playImpactSound(s32, s32, s32, s32 variant) { fx_log("impact sound %d", variant); }

// A model particle without its model: the template and the extra bytes in
// the test heap, as the object system would hold them.
namespace {
// Room for a single particle followed by one ProjectileState. It is static, so the state can still
// be read after the flight has ended, but a second spawn overwrites the first.
alignas(8) u8 g_particle[PARTMODEL_SIZE + sizeof(ProjectileState)];
// Zero after a weapon call tells launchAndFly that nothing was launched and that g_particle must
// not be flown.
s32 g_spawned = 0;
}  // namespace
// Clears the whole buffer first, so no state from an earlier test shows through. Whatever a test
// finds in the extra bytes was therefore written after this call returned. extraBytes is only
// logged; the room itself is fixed.
ModelParticle* partmodel_spawn(const ModelParticleTemplate* t, u32, u32, u32 extraBytes, s32 ownerTag, s32 list) {
    memset(g_particle, 0, sizeof g_particle);
    ModelParticle* p = (ModelParticle*)g_particle;
    p->t = *t;
    p->head.ownerTag = (u8)ownerTag;
    p->head.list = (u8)list;
    g_spawned++;
    fx_log("projectile model %d motion %d set %d extra %u", t->modelId, t->motionHandler, t->handlerSet, extraBytes);
    return p;
}

namespace {

// A character with a model (identity joints at the origin), no player and no
// behaviour record.
struct World {
    // Puts the globals shared by the fakes and the code under test back to a one-player, one-view
    // game. It overwrites them, so a test has to build its World first and only then set planes,
    // player counts, map or frame time.
    World() {
        fx_resetWorld();
        g_shots.clear();
        g_planes.clear();
        g_stepper = nullptr;
        g_aim = {0.0f, 0.0f, 1000.0f};
        memset(&g_pane, 0, sizeof g_pane);
        g_pane.collision = 0x40;
        memset(&g_attachment, 0, sizeof g_attachment);
        g_attachment.joint = WEAPON_HAND_JOINT;
        playerCountMinusOne = 0;
        playerCount = 1;
        game_multiplayer = 0;
        game_currentMap = 1;
        // With a frame time of 1, a projectile's remaining time converts directly into frames: 2.5
        // left means it ends in the third frame.
        game_frameTime = 1.0f;
        level_fxThinning = 0;
        level_projectileHook = nullptr;
        g_spawned = 0;
        g_links = nullptr;
        // Slot 1 and id 7. Bit 1 of kMissed is set, so the shooter's own slot is masked out of the
        // flight casts.
        ch = fx_fakeCharacter(1, 7, 32);
    }
    Character* ch;
};

// Matches a whole log line, not a part of it. Expected strings must therefore be written as %g
// prints them: 27 and not 27.0, and at most six significant digits.
bool has(const std::string& call) {
    for (const std::string& c : fx_calls)
        if (c == call) return true;
    return false;
}

// Runs each weapon member once in a fresh World and compares what it hands to shot_fire with a
// table row. A row with aimPair 0 expects a plain direction, and one with aimPair 1 an aim origin
// together with an aim direction.
TEST(WeaponFire, EachMemberFiresItsShot) {
    // Every float draw is 0.5 and every integer 0, so half-width 25 + 10 x 0.5,
    // length min + range / 2 and alpha its minimum.
    struct Case {
        const char* what;
        std::function<void(Character*)> fire;
        float speed, halfWidth, length, maxTime;
        s32 alpha, aimPair, aimIsUnit, trace, hits, precise, flyby, notify, endHandler, attack, filter;
        Vec3f muzzle;  // the set's muzzle through identity joints
    } cases[] = {
        {"joints: hand barrel", [](Character* c) { weapon_fireFromJoints(c, 255, 1); }, 300, 30, 500, 50, 100, 0, 0,
         1, 1, 0, 0, 1, 0, 53, -1, {10, -102, 75}},
        {"attachment 130: traced shot", [](Character* c) { weapon_fireTracedShot(c, 255, 1); }, 300, 30, 700, 50,
         100, 1, 1, 1, 1, 1, 1, 0, 0, 26, -1, {9.574f, -124.071f, 91.024f}},
        {"two hands in play, hand 1", [](Character* c) { weapon_fireAimed(c, 1, 0, -1, 255, 1); }, 300, 30, 475, 50,
         100, 1, 0, 1, 1, 1, 8, 1, 0, 26, -1, {-4, -117, 27}},
        {"two hands scripted, hand 0", [](Character* c) { weapon_fireAimed(c, 0, 1, -1, 255, 1); }, 300, 30, 475,
         50, 100, 1, 0, 0, 0, 0, 8, 0, 0, 26, -1, {3, -117, 27}},
        {"rifle", [](Character* c) { weapon_fireBurstAt(c, 255, 1); }, 300, 30, 701.5f, 50, 200, 1, 0, 1, 1, 0, 255,
         1, 0, 26, -1, {7, -136, 45}},
        {"launcher, hand 0", [](Character* c) { weapon_fireSpread(c, 0, 255, 1); }, 130, 38, 462, 100, 255, 0, 0, 1,
         1, 0, 0, 0, 3, 26, -1, {17, 0, 570}},
    };
    for (const Case& k : cases) {
        World w;
        // The draws are scripted again for each case, after its World is built, so no case depends
        // on how many draws the one before it used up.
        fx_random_floats(std::vector<float>(64, 0.5f));
        k.fire(w.ch);
        ASSERT_EQ(g_shots.size(), 1u) << k.what;
        const ShotCall& s = g_shots[0];
        EXPECT_FLOAT_EQ(s.speed, k.speed) << k.what;
        EXPECT_FLOAT_EQ(s.inverseSpeed, 1.0f / k.speed) << k.what;
        EXPECT_FLOAT_EQ(s.halfWidth, k.halfWidth) << k.what;
        EXPECT_FLOAT_EQ(s.length, k.length) << k.what;
        EXPECT_FLOAT_EQ(s.maxTime, k.maxTime) << k.what;
        EXPECT_EQ(s.alpha, k.alpha) << k.what;
        EXPECT_EQ(s.aimPair, k.aimPair != 0) << k.what;
        EXPECT_EQ(s.aimIsUnit, k.aimIsUnit) << k.what;
        EXPECT_EQ(s.traceNow, k.trace) << k.what;
        EXPECT_EQ(s.hits, k.hits) << k.what;
        EXPECT_EQ(s.precise, k.precise) << k.what;
        EXPECT_EQ(s.flyby, k.flyby) << k.what;
        EXPECT_EQ(s.notifyProp, k.notify) << k.what;
        EXPECT_EQ(s.runEnd, 1) << k.what;
        EXPECT_EQ(s.endHandler, k.endHandler) << k.what;
        EXPECT_EQ(s.attack, k.attack) << k.what;
        EXPECT_EQ(s.filter, k.filter) << k.what;
        EXPECT_EQ(s.viewMask, 255) << k.what;
        // The 255 and 1 that each row passes as its last two arguments must arrive as the owner
        // tag and the list.
        EXPECT_EQ(s.ownerTag, 255) << k.what;
        EXPECT_EQ(s.list, 1) << k.what;
        EXPECT_NEAR(s.muzzle.x, k.muzzle.x, 1e-3) << k.what;
        EXPECT_NEAR(s.muzzle.y, k.muzzle.y, 1e-3) << k.what;
        EXPECT_NEAR(s.muzzle.z, k.muzzle.z, 1e-3) << k.what;
        // The shot flies along +z: the aim, the barrel or the launcher's aim line.
        const Vec3f d = s.aimed;
        const float length = sqrtf(d.x * d.x + d.y * d.y + d.z * d.z);
        ASSERT_GT(length, 0.0f) << k.what;
        // g_aim is 1000 long, so a member that declares its direction to be a unit vector must
        // have normalised it. The others only have to hand over something that is not zero.
        if (k.aimIsUnit) {
            EXPECT_NEAR(length, 1.0f, 1e-5) << k.what;
        }
    }
}

// Changes one condition at a time. Kind 152 gives the traced shot filter 1, and a multiplayer game
// turns its attack from 26 into 53. Map 43 gives the rifle attack 39 and midpoint attack 40, while
// the neighbouring map 42 keeps 26 and 30.
TEST(WeaponFire, ShooterCodesFollowTheMapAndTheKind) {
    struct Case {
        const char* what;
        u8 kind;
        u8 multiplayer;
        u32 map;
        std::function<void(Character*)> fire;
        s32 attack, filter;
        const char* midpoint;
    } cases[] = {
        {"traced shot of kind 152: filter 1", 152, 0, 1, [](Character* c) { weapon_fireTracedShot(c, 255, 1); }, 26,
         1, nullptr},
        {"traced shot in a multiplayer game", 3, 1, 1, [](Character* c) { weapon_fireTracedShot(c, 255, 1); }, 53, -1,
         nullptr},
        {"rifle on map 43", 3, 0, 43, [](Character* c) { weapon_fireBurstAt(c, 255, 1); }, 39, -1, "midpoint 40"},
        {"rifle elsewhere", 3, 0, 42, [](Character* c) { weapon_fireBurstAt(c, 255, 1); }, 26, -1, "midpoint 30"},
    };
    for (const Case& k : cases) {
        World w;
        // These must follow the World, whose constructor resets the multiplayer flag and the map.
        w.ch->kind = k.kind;
        game_multiplayer = k.multiplayer;
        game_currentMap = k.map;
        k.fire(w.ch);
        ASSERT_EQ(g_shots.size(), 1u) << k.what;
        EXPECT_EQ(g_shots[0].attack, k.attack) << k.what;
        EXPECT_EQ(g_shots[0].filter, k.filter) << k.what;
        // A null midpoint means the row makes no claim about a midpoint attack, not that there
        // must be none.
        if (k.midpoint != nullptr) {
            EXPECT_TRUE(has(k.midpoint)) << k.what;
        }
    }
}

TEST(WeaponFire, TheModelShotFiresFromAttachment130) {
    World w;
    fx_random_ints({0, 3});  // flash set A, then sound 807 + 3
    weapon_fireModelShot(w.ch, 255, 1);
    // This member fires an aimed model particle and bypasses shot_fire, so its shot shows up in
    // the call log and not in g_shots.
    EXPECT_TRUE(g_shots.empty());
    EXPECT_TRUE(has("aimed model from 9.574 -124.071 91.024 speed 54 x 1 max 300 copy 0 target 0 trace 1 end 1 hits 1 "
                    "attack 26 filter 1 sound 810"));
    EXPECT_TRUE(has("flash 9.68 -7.02 24.842"));
    EXPECT_TRUE(has("casing"));
}

// The shot depends on an aim task found through the character's effect links. Without a link, or
// while castFlags is still 0, no model is fired; a stored hit of kind 1 fires with impact at the
// end, and kind 2 without it. The muzzle flash and the smoke jet appear in all four cases.
TEST(WeaponFire, TheHandPairFiresAlongItsStoredAim) {
    struct Case {
        const char* what;
        bool link;
        u8 castFlags, hitKind;
        const char* shot;
    } cases[] = {
        {"no aim link", false, 0, 0, nullptr},
        {"an aim link before its first cast", true, 0, 1, nullptr},
        {"a stored world hit", true, 1, 1,
         "aimed model from -4 -117 27 speed 54 x 1 max 500 copy 0 target 0 trace 0 end 1 hits 1 attack 26 filter -1 "
         "sound 0"},
        {"a stored character hit", true, 1, 2,
         "aimed model from -4 -117 27 speed 54 x 1 max 500 copy 0 target 0 trace 0 end 0 hits 1 attack 26 filter -1 "
         "sound 0"},
    };
    for (const Case& k : cases) {
        World w;
        // Raw storage for a task with its AimRayTask payload behind the header. It is zeroed, so
        // only the fields set below differ from an empty task.
        alignas(8) u8 task[sizeof(TimedTask) + sizeof(AimRayTask)] = {};
        AimRayTask* aim = (AimRayTask*)((TimedTask*)task)->data;
        aim->castFlags = k.castFlags;
        aim->hit.kind = k.hitKind;
        aim->hit.direction = {0.0f, 0.0f, 1.0f};
        CharacterEffectLink link = {};
        link.effect = task;
        // The link is made with kind 27 and points at the task, which is how the weapon reaches
        // the stored aim.
        link.kind = 27;
        if (k.link) g_links = &link;
        weapon_fireFromHandPair(w.ch, 1, 255, 1);
        s32 shots = 0;
        // rfind with position 0 tests for a prefix. Counting the matches catches a shot fired
        // twice, which has() would miss.
        for (const std::string& c : fx_calls) shots += c.rfind("aimed model", 0) == 0;
        EXPECT_EQ(shots, k.shot != nullptr ? 1 : 0) << k.what;
        if (k.shot != nullptr) {
            EXPECT_TRUE(has(k.shot)) << k.what;
        }
        EXPECT_TRUE(has("flash -4 -117 27")) << k.what;
        EXPECT_TRUE(has("smoke jet joint 4")) << k.what;
    }
}

// The shot itself is fired with any number of views, but flash and casing appear only with a
// single one.
TEST(WeaponFire, TwoHandsInPlayMakeNoFlashOrCasingWithTwoViews) {
    for (s32 views = 1; views <= 4; views++) {
        World w;
        playerCountMinusOne = views - 1;
        // Odd integer draws: every 1-in-2 chance comes up.
        fx_random_ints(std::vector<u32>(32, 1));
        weapon_fireAimed(w.ch, 0, 0, -1, 255, 1);
        ASSERT_EQ(g_shots.size(), 1u) << views;
        const bool flash = has("flash 3 -117 27"), casing = has("casing");
        // All chances were scripted to come up, so a missing flash or casing is due to the number
        // of views and not to a draw.
        EXPECT_EQ(flash, views == 1) << views;
        EXPECT_EQ(casing, views == 1) << views;
    }
    // Without a model the side muzzle fires and nothing is drawn.
    World w;
    w.ch->joints = nullptr;
    // Moves the character away from the origin, so that a muzzle derived from its position can be
    // told from one taken from the identity joints.
    w.ch->posX = 100.0f;
    fx_random_ints(std::vector<u32>(32, 1));
    weapon_fireAimed(w.ch, 0, 0, -1, 255, 1);
    ASSERT_EQ(g_shots.size(), 1u);
    // Aim along +z: the side muzzle lies 34 units across it, at x - 34.
    EXPECT_FLOAT_EQ(g_shots[0].muzzle.x, 66.0f);
    EXPECT_FLOAT_EQ(g_shots[0].muzzle.y, 49.0f);
    EXPECT_FLOAT_EQ(g_shots[0].muzzle.z, 0.0f);
    EXPECT_FALSE(has("casing"));
}

// Hands other than 0 and 1, and members that need joints the character lacks, must give up before
// they reach any logging fake. An empty fx_calls proves that not even a sound or an attachment
// lookup came first.
TEST(WeaponFire, MembersWithoutTheirPartsDoNothing) {
    World w;
    weapon_fireAimed(w.ch, 2, 0, -1, 255, 1);
    w.ch->joints = nullptr;
    weapon_fireSpread(w.ch, 0, 255, 1);
    // The scripted form, with 1 as its third argument, does nothing without joints. The same call
    // in play, with 0 there, falls back to the side muzzle, as the test above shows.
    weapon_fireAimed(w.ch, 0, 1, -1, 255, 1);
    weapon_muzzleBurst(w.ch, 0, 255, 1);
    EXPECT_TRUE(g_shots.empty());
    EXPECT_TRUE(fx_calls.empty());
}

// ---- Launched projectiles ----

struct Flight {
    // Holds only calls made during the flight; those of the launch are cleared before the first
    // frame.
    std::vector<std::string> calls;
    // Counts the frame that ended the flight too. It is 0 if nothing was launched and 100 if the
    // projectile was still flying at the limit.
    s32 frames = 0;
    // The state as it was right after the launch, before any motion.
    ProjectileState state;
};

// Launches through weapon_effectsForCharacter and then calls the motion handler once per frame
// until it returns 0. The state must be copied before the loop, since flying uses up the remaining
// time that the tests check.
Flight launchAndFly(Character* ch, s32 impactKind) {
    Flight f;
    const WeaponImpactRequest request = {1, ch, nullptr, nullptr};
    weapon_effectsForCharacter(ch, nullptr, &request, impactKind, 255, 1);
    if (g_spawned == 0) return f;
    ModelParticle* p = (ModelParticle*)g_particle;
    f.state = *projectile_state(p);
    fx_calls.clear();
    // The limit keeps a projectile that fails to end from hanging the test. The longest flight
    // expected here takes 25 frames.
    while (f.frames < 100) {
        f.frames++;
        if (projectile_motion(p) == 0) break;
    }
    f.calls = fx_calls;
    return f;
}

bool contains(const std::vector<std::string>& calls, const std::string& call) {
    for (const std::string& c : calls)
        if (c == call) return true;
    return false;
}

TEST(Projectile, PassesPanesAndExplodesOnTheWallBehind) {
    World w;
    g_planes = {{100.0f, true}, {200.0f, true}, {500.0f, false}};
    Flight f = launchAndFly(w.ch, 0);
    ASSERT_EQ(g_spawned, 1);
    // The launch point is joint 9's origin; the path runs through both panes
    // to the wall 500 units along +z, 2.5 units of frame time at speed 200.
    EXPECT_EQ(f.state.path.kind, RAYHIT_WORLD);
    // A null prop shows that the path ended at the wall and not at one of the panes, which would
    // report g_pane.
    EXPECT_TRUE(f.state.path.prop == nullptr);
    EXPECT_NEAR(f.state.path.distance, 500.0f, 0.01f);
    EXPECT_NEAR(f.state.timeLeft, 2.5f, 1e-4);
    EXPECT_EQ(f.state.ignoreMask, kMissed);
    // Frame time 1 uses up 2.5 as 1.5, then 0.5, and the third frame ends the flight.
    EXPECT_EQ(f.frames, 3);
    EXPECT_TRUE(contains(f.calls, "impact sound 0"));
    EXPECT_TRUE(contains(f.calls, "attack at 0 0 500: 22 21 mode 0"));
    EXPECT_TRUE(contains(f.calls, "explosion polygon 0 0 500 facing z -1 rings 1"));
}

// Kinds 0 and 3 attack at the impact point with 22 and a second code, 21 or 38. Kinds 1 and 2
// attack towards it with a single code, 36 or 37.
TEST(Projectile, ImpactKindsChooseTheirAttacks) {
    struct Case {
        s32 kind;
        const char* attack;
    } cases[] = {
        {0, "attack at 0 0 300: 22 21 mode 0"},
        {1, "attack toward 300: 36"},
        {2, "attack toward 300: 37"},
        {3, "attack at 0 0 300: 22 38 mode 0"},
    };
    for (const Case& k : cases) {
        World w;
        g_planes = {{300.0f, false}};
        Flight f = launchAndFly(w.ch, k.kind);
        EXPECT_TRUE(contains(f.calls, k.attack)) << k.kind;
    }
}

// At speed 200 the first step covers z 0 to 200 and the second 200 to 400, which takes in the
// stepper at 350. The flight must end there in frame 2, with the character's impact sound and a
// ground explosion, and must not go on to the wall at 1000.
TEST(Projectile, ACharacterSteppingIntoTheFlightIsHit) {
    World w;
    g_planes = {{1000.0f, false}};
    g_stepper = fx_fakeCharacter(4, 9, 1);
    g_stepperZ = 350.0f;
    Flight f = launchAndFly(w.ch, 3);
    EXPECT_EQ(f.frames, 2);
    EXPECT_TRUE(contains(f.calls, "impact sound 1"));
    EXPECT_TRUE(contains(f.calls, "attack at 0 0 350: 22 38 mode 0"));
    EXPECT_TRUE(contains(f.calls, "explosion ground 0 0 350 slot 4 rings 1"));
    EXPECT_FALSE(contains(f.calls, "explosion polygon 0 0 1000 facing z -1 rings 1"));
}

// The fake cast reports -1 for a miss, yet the state has to hold the full reach of 5000, which at
// speed 200 lasts 25 frames. The empty call list shows that the end brings no sound, attack or
// explosion.
TEST(Projectile, APathThatMeetsNothingVanishesWithoutExploding) {
    World w;
    Flight f = launchAndFly(w.ch, 0);
    EXPECT_NEAR(f.state.path.distance, 5000.0f, 0.01f);
    EXPECT_NEAR(f.state.timeLeft, 25.0f, 1e-3);
    EXPECT_EQ(f.frames, 25);
    EXPECT_TRUE(f.calls.empty());
}

// Message 45 carries a pair of characters, and a shooter that matches either entry becomes the
// other one. Sending the same pair twice must therefore lead back to the first shooter, which
// covers both directions.
TEST(Projectile, ASwapMovesTheShooterReference) {
    World w;
    g_planes = {{500.0f, false}};
    launchAndFly(w.ch, 0);
    ModelParticle* p = (ModelParticle*)g_particle;
    Character* other = fx_fakeCharacter(5, 11, 1);
    Character* pair[2] = {w.ch, other};
    projectile_onMessage(p, pair, 45);
    EXPECT_EQ(projectile_state(p)->shooter, other);
    projectile_onMessage(p, pair, 45);
    EXPECT_EQ(projectile_state(p)->shooter, w.ch);
}

// Views and player slots are limited separately: three views suppress the trail, and so do four
// slots with only two views. The projectile is launched in each case.
TEST(Projectile, NoTrailWithThreePlayersOrFourPlayerSlots) {
    struct Case {
        s32 viewsMinusOne, playerSlots;
        bool trail;
    } cases[] = {{0, 1, true}, {1, 2, true}, {2, 3, false}, {1, 4, false}};
    for (const Case& k : cases) {
        World w;
        playerCountMinusOne = k.viewsMinusOne;
        playerCount = (s8)k.playerSlots;
        g_planes = {{500.0f, false}};
        const WeaponImpactRequest request = {1, w.ch, nullptr, nullptr};
        weapon_effectsForCharacter(w.ch, nullptr, &request, 0, 255, 1);
        EXPECT_EQ(has("trail"), k.trail) << k.viewsMinusOne << " " << k.playerSlots;
        EXPECT_TRUE(has("projectile model 47 motion 10 set 1 extra 152"));
    }
}

// ---- Point trails ----

TimedTask* onlyTask() {
    // Looks in list 1, the one the tests pass as their last argument. It returns null both for no
    // task and for more than one, so a non-null result also proves that just one was created.
    ObjectHeader* o = object_lists.heads[1][TASK_OBJECT_KIND];
    return o != nullptr && o->next == nullptr ? (TimedTask*)o : nullptr;
}

// Relies on the wording that the particle_spawnFromTemplate fake logs; changing that format would
// make the count 0.
s32 trailPuffs() {
    s32 n = 0;
    for (const std::string& c : fx_calls)
        if (c.rfind("particle sprite 108", 0) == 0) n++;
    return n;
}

// A puff needs a previous point and a short step between the two. Over the frames x runs 0, 0, 4,
// 10, 10: the first has nothing to compare with, the step of 4 still smokes, the jump of 6 does
// not, and standing still afterwards smokes again.
TEST(PointTrail, SmokesOnlyWhileItsPointMovesSlowly) {
    World w;
    game_frameTime = 3.3f;  // (0.2 + 0.209 x 0.5) x 3.3 = 1.005: one puff a frame
    fx_random_floats(std::vector<float>(256, 0.5f));
    void* joints = w.ch->joints;
    w.ch->joints = nullptr;  // no point at the start
    fxutil_startTask65ForCharacter(w.ch, 5, 120, 255, 1);
    TimedTask* task = onlyTask();
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->updateIndex, 65);
    EXPECT_EQ(task->taskKind, 53);
    // The joints come back only after the task has started, so the first update is the first time
    // it can find its point.
    w.ch->joints = joints;
    struct Step {
        const char* what;
        float moveX;
        s32 puffs;
    } steps[] = {
        {"first frame: no previous point", 0.0f, 0},
        {"still", 0.0f, 1},
        {"a 4-unit step", 4.0f, 1},
        {"a 6-unit jump", 6.0f, 0},
        {"still again", 0.0f, 1},
    };
    float x = 0.0f;
    for (const Step& k : steps) {
        x += k.moveX;
        fx_setJointTranslation(w.ch, WEAPON_HAND_JOINT, x, 0.0f, 0.0f);
        // Clears the log before each update, so that the count covers this frame alone.
        fx_calls.clear();
        fxtask_pointTrailUpdate(task);
        EXPECT_EQ(trailPuffs(), k.puffs) << k.what;
    }
    // The stop message for its character ends the task at once.
    struct {
        // The message names the character by both pointer and id, and here both match the one the
        // task was started for.
        void* record;
        u32 id;
    } stop = {w.ch, w.ch->id};
    fxtask_pointTrailOnMessage(task, &stop, 60);
    EXPECT_EQ(onlyTask(), nullptr);
}

// ---- The held model ----

TEST(HeldModel, LivesWhileItsOwnerPlaysAnimation233) {
    World w;
    w.ch->animId = 233;
    heldmodel_spawn(w.ch, 255, 1);
    EXPECT_TRUE(has("projectile model 15 motion 23 set 0 extra 1"));
    ModelParticle* p = (ModelParticle*)g_particle;
    EXPECT_EQ(p->t.lightOwner, w.ch);
    // The owner's id is stored next to the pointer; 7 is the id that World gives its character.
    EXPECT_EQ(p->t.lightOwnerId, 7);
    EXPECT_EQ(heldmodel_motion(p), 1);
    w.ch->animId = 56;
    EXPECT_EQ(heldmodel_motion(p), 0);
}

}  // namespace
