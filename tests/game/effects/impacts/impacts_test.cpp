// Impacts and blasts: surface impacts by surface kind, the chunks' bounces,
// the barrage over frames, head breaks by blood kind, the impact hooks,
// crumbling characters and the needle burst. The services these call in
// other modules are recorders of this program.
#include <gtest/gtest.h>

#include "game/Effects/ClassHooks/classhooks.h"

#include <cstring>
#include <string>
#include <vector>

#include "game/Effects/Blood/head_wound.h"
#include "game/Effects/joint_pair.h"
#include "game/Effects/Crumble/crumble.h"
#include "game/Effects/Impact/blast.h"
#include "game/Effects/Impact/shot_impact.h"
#include "game/objects/weapons/explosion.h"
#include "game/Effects/Ambient/ambient.h"
#include "game/Effects/Light/light.h"
#include "game/collision/collision_ground.h"
#include "game/collision/collision_ray.h"
#include "game/collision/collision_world.h"
#include "game/core/prop.h"
#include "game/core/timed_task.h"
#include "game/core/view.h"
#include "game/levels/area_spawner.h"
#include "game/objects/burst_model.h"
#include "game/objects/burst_ring.h"
#include "game/objects/gunfire.h"
#include "game/core/math_vec.h"
#include "game/objects/chartasks.h"
#include "game/objects/effectarea.h"
#include "game/objects/curve.h"
#include "game/objects/splat_events.h"
#include "game/Effects/Impact/impact_hooks.h"
#include "game/Effects/Impact/surface_impact.h"
#include "game/Effects/Needle/needle.h"
#include "game/characters/character.h"
#include "game/core/objsprite.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/levels/projectile.h"
#include "game/objects/burst_family.h"
#include "game/particles/pad.h"
#include "game/player/action_impact.h"
#include "game/sound/sound_effects.h"
#include "support/effect_harness.h"

// ---- Recorders ----
namespace {
// Handed back by math_randomStep as it stands, so a test picks the step itself. The fixture puts
// it back to 0, and only the surface kinds test sets another value.
u32 g_randomStep = 0;
float g_player[3] = {0.0f, 0.0f, 0.0f};
// Both model particle recorders copy their template here, a refused spawn included. Tests read the
// fields that the log line leaves out, such as life, bounce and position, and see only the last
// template of a run.
ModelParticleTemplate g_lastTemplate;
// Counts calls of partmodel_spawn, refused ones too. Pieces thrown through
// partmodel_spawnFromTemplate are not counted.
s32 g_spawns = 0;
s32 g_refuseFrom = -1;  // spawns from this one on are refused (-1: none)
// One particle stands for every successful spawn, so a caller that writes to the result writes
// over the previous one. The expectations therefore read g_lastTemplate, not this.
ModelParticle g_made;
bool g_groundFound = false;  // what the ground probes find
float g_groundHeight = 0.0f;
const s16* g_rayTriangle = nullptr;  // the triangle a cast ray meets, null: none
// Set apart from the triangle, so the hit point need not lie on it. The wall test reports a hit at
// height 50 on a triangle whose corners all have height 0.
Vec3f g_rayHit = {0.0f, 0.0f, 0.0f};
}  // namespace

// Both traced draws go to the harness's random source. A test can then script the values with
// fx_random_ints and fx_random_floats, and read back the order of the draws as a string of r for
// whole numbers and f for floats.
u32 port_traced_random_next() { return fx_random_nextInt(); }
float port_traced_random_float() { return fx_random_nextFloat(); }
u32 math_randomStep() { return g_randomStep; }

// The argument named state is logged as the life; the same holds for the parabola below. Expected
// strings such as "life 120" refer to that argument.
void curve_spawnToPoint(float, float, float, s32, s32 state, s32 colour, s32 image, s32, s32 size, s32 flags, s32,
                        s32, s32, s32) {
    fx_log("curve %d life %d colour %X size %d flags %d", image, state, colour, size, flags);
}
void curve_spawnParabola(const s16* const*, s32 state, s32, s32 image, float, float, float, s32 size, s32, s32, s32,
                         s32, s32) {
    fx_log("parabola %d life %d size %d", image, state, size);
}
void burst_presetSparkFlash(const Vec3f* at, s32, s32) { fx_log("sparks at %g", at->y); }
// The parameters arrive without an object header, so they are copied in just behind the header of
// a local record. That header stays unset, and only fields after it may be read here. The result
// is a static header, not null, so the caller goes on as after a successful creation.
ObjectHeader* objsprite_createExtended(const void* params, s32, u32, s32, s32, s32) {
    ObjSpriteExtended r;
    memcpy((u8*)&r + sizeof(ObjectHeader), params, sizeof r - sizeof(ObjectHeader));
    fx_log("chip frame %u fall %d", r.textureWord, r.accY);
    static ObjectHeader made;
    return &made;
}
ModelParticle* partmodel_spawn(const ModelParticleTemplate* t, u32, u32, u32, s32, s32) {
    g_lastTemplate = *t;
    g_spawns++;
    // The count was raised before this test, so a limit of 2 lets calls 1 and 2 through and
    // refuses call 3. A refusal returns before the log line, which is why refused pieces do not
    // appear in fx_calls.
    if (g_refuseFrom >= 0 && g_spawns > g_refuseFrom) return nullptr;
    fx_log("piece %d", t->modelId);
    return &g_made;
}
// Logs "fly" where partmodel_spawn logs "piece", so the head break test can tell thrown pieces
// from those that stay. It returns null, so callers must manage without the particle.
ModelParticle* partmodel_spawnFromTemplate(const ModelParticleTemplate* t, u32, u32, const GroundHit*, u32, s32, s32) {
    g_lastTemplate = *t;
    fx_log("fly %d", t->modelId);
    return nullptr;
}
Projectile* dbobj_createProjectile(s32, s32, s32, s32, float, float, float, float, float, float, float, float, float,
                                   float, float, float, float, float, float, float, s32, s32, Character*, s32, s32, s32,
                                   s32, s32) {
    fx_log("projectile");
    return nullptr;
}
// Only the height is filled in, and only when ground is found. The other fields of the hit keep
// what the caller had in them.
s32 collision_findGround(const Vec3f*, s32, GroundHit* hit, float) {
    if (g_groundFound) hit->height = g_groundHeight;
    return g_groundFound ? 1 : 0;
}
// The distance is logged before the outcome is decided, so a missed ray still shows in the calls.
// On a hit the nine shorts are three corners of x, y and z; on a miss no output is written.
s32 collision_castRayWorld(float, float, float, float, float, float, CollisionTri*, s16* vertices, float* x, float* y,
                           float* z, float*, s32*, u32*, float maxDistance) {
    fx_log("ray %g", maxDistance);
    if (g_rayTriangle == nullptr) return 0;
    memcpy(vertices, g_rayTriangle, 9 * sizeof(s16));
    *x = g_rayHit.x, *y = g_rayHit.y, *z = g_rayHit.z;
    return 1;
}
// The blast pieces and the spawners of the shot impacts and the smoke.
void explosion_debrisBurst(const Vec3f* at, s32, s32) { fx_log("debris at %g", at->y); }
void explosion_shakeViews(const Vec3f*, s32, s32) { fx_log("shake"); }
void explosion_rumblePlayers(const Vec3f*, s32, s32) { fx_log("rumble"); }
void explosion_smokeTask(const Vec3f* at, s32, s32) { fx_log("smoke at %g", at->y); }
// Fills in two values that can be recognised later: the 3 and the 494 come back in the "rings on
// polygon" lines, which shows that the blast code carries them through to the burst.
void weapon_explosionRingParams(BurstRingDiscParams* r, float* radius) {
    r->countMin = 3;
    *radius = 494.0f;
}
LightEffect* light_create(const u8* params, const s32* at, s32 size, s32 r, s32 g, s32 b, s32 mask, s32, s32, s32,
                          s32) {
    s16 timer;
    // The timer is the second 16-bit value of a plain byte block. It is copied out because a byte
    // pointer promises no alignment for a direct 16-bit read.
    memcpy(&timer, params + 2, 2);
    fx_log("light at %d size %d timer %d colour %d %d %d mask %d", at[1], size, timer, r, g, b, mask);
    return nullptr;
}
Quad* quad_spawnFlatBurst(s32 alpha, const s16*, const Vec3f* at, s32 timer, float size, s32, s32, s32, s32, s32, s32,
                          s32) {
    fx_log("scorch at %g alpha %d life %d size %g", at->y, alpha, timer, size);
    return nullptr;
}
void burst_onPolygon(const void* record, s32, s32) {
    const BurstPolygon* p = (const BurstPolygon*)record;
    // The caller passes one block with the disc parameters directly behind the polygon. The step p
    // + 1 depends on that layout, so a member put between the two would make the logged height and
    // count wrong.
    const BurstRingDiscParams* d = (const BurstRingDiscParams*)(p + 1);
    fx_log("rings on polygon facing %g %g %g radius %g at %g count %d", p->facing.x, p->facing.y, p->facing.z,
           p->radius, d->centre.y, d->countMin);
}
void burst_particleRingsOnNormal(BurstRingNormalRecord* r, s32, s32) {
    fx_log("rings on normal %g %g %g radius %g at %g", r->normal.x, r->normal.y, r->normal.z, r->radius,
           r->disc.centre.y);
}
void burst_particleRingsRandom(const BurstRingParams* r, s32, s32) {
    fx_log("rings %d+%d at %g", r->countMin, r->countRange, r->centre.y);
}
// Of the model list only its length and first entry are logged. A change to a later entry would
// not show in the expected strings.
void burst_modelParticlesOnPolygon(const BurstPolygonModelParams* p, const s32* models, const float*, s32 n, s32,
                                   s32) {
    fx_log("pieces off polygon at %g models %d first %d", p->origin[1], n, models[0]);
}
void burst_modelParticlesFromList(const BurstModelParams* p, const s32* models, const float*, s32 n, float, s32, s32,
                                  s32) {
    fx_log("pieces at %g models %d first %d", p->origin[1], n, models[0]);
}
void fxtask_particleSourceAt(const Vec3f* at, s32 timer, s32, s32) { fx_log("source at %g life %d", at->y, timer); }
void dbobj_scatterOnGround(const Vec3f* at, GroundHit*, s32 count, s32 hook, float ceiling, float radius, s32, s32) {
    fx_log("scatter %d with hook %d at %g from %g within %g", count, hook, at->y, ceiling, radius);
}
FxSprite* burst_fxSpritesRandom(const FlickerSpriteParams* p, s32, s32, s32, s32, s32) {
    // Two decimals keep float noise out of the expected text, so a width near 16.95 compares equal
    // as a string.
    fx_log("puff at %g %g life %d width %.2f", p->position.x, p->position.z, p->life, p->widthA);
    return nullptr;
}
// Clears the whole hit, so code that reads the character's ground gets the same zeros on each run.
void collision_loadCharacterGround(GroundHit* hit, const Character*) { memset(hit, 0, sizeof *hit); }
float* player_getPosition(s32) { return g_player; }
// Logs nothing, unlike sound_playAt below, so sounds requested through this call do not appear in
// the expected lists.
s32 sound_queue(s32 id, s32, s32, s32, s32, s32, s32, SoundRequestCallback, u32, u32, u32, s32) { return 5; }
JointPairEmitter* emitter_createJointPair(const void* params, s32) {
    JointPairParams p;
    memcpy(&p, params, sizeof p);
    fx_log("stream joint %d life %d spawn %d", p.joint, p.lifetime, p.spawnHook);
    return nullptr;
}
void burst_systemPresetsInCone(const BurstCone* cone, const BurstPresetParams* p, const GroundHit*, s32, s32) {
    fx_log("cone at %g pitch %d+%d preset %d", p->position.y, cone->pitchMin, cone->pitchRange, p->preset);
}
void blood_chunkBurst(const Vec3f*, s32, s32) { fx_log("chunks"); }
void fx_chunkBurst(const Vec3f*, s32, s32) { fx_log("model chunks"); }
void altblood_spawnDrop(float, float, float, const Vec3f*, const Vec3f*, s32, s32, s32, const GroundHit*, s32, s32) {
    fx_log("drop");
}
// The services of the impact hooks.
void charfire_start(Character*, s32 kind, s16, s32, u8, u8, const char* label) { fx_log("fire %d %s", kind, label); }
// The comma expression logs first and then yields the null result, which keeps the recorder to one
// statement. The same form is used by the other one-line recorders that return a pointer.
Emitter* blood_startDrip(Character*, s32 lifetime, s32, s32, float) { return fx_log("drip %d", lifetime), nullptr; }
Emitter* blood_startSprayEmitter(Character*, s32, s32) { return fx_log("spray emitter"), nullptr; }
Emitter* blood_startPlayerDrip(Character*, s32, s32) { return fx_log("player drip"), nullptr; }
RumbleRequest* pad_startRumble(const RumbleParams* r, s32, u8, u8) {
    return fx_log("rumble level %d mask %d", r->level, r->playerMask), nullptr;
}
void charkind_removeEffects(Character*) { fx_log("remove kind effects"); }
void charkind_spawnEffect(Character*, s32, s32 duration, s32 hook, s32, s32, s32, s32 extra, s32, s32) {
    fx_log("kind effect %d hook %d extra %d", duration, hook, extra);
}
void blood_sprayFromCharacter(Character*, s32 a, s32 b, s32 c, s32 d, s32 e, s32, s32) {
    // The five values are printed without spaces: "spray 11110" means 1, 1, 1, 1, 0. This is
    // readable only while each of them has one digit.
    fx_log("spray %d%d%d%d%d", a, b, c, d, e);
}
void character_makeCorpse(Character*) { fx_log("corpse"); }
void character_kill(Character*, s32 death) { fx_log("kill %d", death); }
void character_releaseHeldSet(Character*) { fx_log("release held"); }
void character_stripAttachments(Character*) { fx_log("strip"); }
void fx_impactBurst(Character*, Character*) { fx_log("material burst"); }
void particle_emitPresetA(const Vec3f*, const GroundHit*, s32 n, s32, s32) { fx_log("preset A %d", n); }
void particle_emitPresetB(const Vec3f*, const GroundHit*, s32 n, s32, s32) { fx_log("preset B %d", n); }
void character_attachSet(Character*, s32 set, s32, float) { fx_log("attach set %d", set); }
void fade_startFlash(s32, s32, s32, s32 alpha, s32 duration, s32 view, s32, s32) {
    fx_log("flash %d for %d in view %d", alpha, duration, view);
}
void explosion_onGround(const Vec3f* at, Character*, s32, s32, s32) { fx_log("explosion at %g", at->y); }
void blood_spawnBurst(Character*, const float* a, const float*, const float*, s32, s32) {
    fx_log("blood burst at %g", a[1]);
}
void blood_spray(Character*, Character*) { fx_log("blood spray"); }
TimedTask* blood_startBleeding(Character*, Character*, s32 duration, s32, s32) {
    return fx_log("bleeding %d", duration), nullptr;
}
void burst_groundParticleSystems(const float*, GroundHit*, s32, s32) { fx_log("ground burst"); }
void* particle_spawnSystemPreset(const Vec3f*, const Vec3f*, s32 timer, s32, float, float size, float, float, s32 n,
                                 s32, s32, s32, void*, s32, s32, s32, s32, s32) {
    return fx_log("system timer %d size %g elements %d", timer, size, n), nullptr;
}
s32 sound_playAt(s32 id, s32, s32, s32, s32, s32, s32, s32, s32, s32) { return fx_log("sound %d", id), 1; }

// The node query under a prop: the points asked, and from which try on the
// prop's two triangles (one higher than the other) lie under the point.
namespace {
// Each query adds its point, so the size of this list is also the number of tries made. A test
// must clear it before the call it wants to count.
std::vector<std::pair<s32, s32>> g_propQueries;
s32 g_propGroundFromTry = -1;
s16 g_propVertices[4][8];  // world-space prop vertices of 16 bytes
// The three numbers are byte offsets into g_propVertices: 0, 16, 32 and 48 are its four vertices
// of 16 bytes. The two triangles share the vertices at 16 and 32.
CollisionTri g_propTris[2] = {{{0, 16, 32}}, {{16, 32, 48}}};
}  // namespace
void port_traced_node_list_apply(s32, const u16*, s32) {}
s32 port_traced_node_list_query(s32 x, s32 z, s32, const u16* list) {
    g_propQueries.push_back({x, z});
    // The point is already recorded, so with a first successful try of 3 the sizes 1 and 2 return
    // nothing and size 3 finds the triangles. A negative setting finds nothing at any try.
    if (g_propGroundFromTry < 0 || (s32)g_propQueries.size() < g_propGroundFromTry) return 0;
    const u32 base = (u32)(uintptr_t)g_propVertices;
    // Candidate heights are in 1/256 units, so these two lie at 100 and 140. The lower one comes
    // first, so code that simply took the first candidate would give a different height from code
    // that takes the highest.
    collision_candidates[0] = {100 * 256, &g_propTris[0], base, list[0]};
    collision_candidates[1] = {140 * 256, &g_propTris[1], base, list[0]};
    return 2;
}

namespace {

// Puts the harness and the recorders' switches back before each test, so that no test depends on
// the one before. The ground height, the ray's hit point and the prop queries are left alone: they
// matter only once a test turns their feature on, and it sets or clears them itself then.
class Impacts : public ::testing::Test {
protected:
    void SetUp() override {
        fx_resetWorld();
        g_randomStep = 0;
        g_spawns = 0;
        g_refuseFrom = -1;
        game_multiplayer = 0;
        g_groundFound = false;
        g_rayTriangle = nullptr;
        // One less than the number of views, so 0 is a single view. The floor test raises it to 2
        // to get the reduced rings.
        playerCountMinusOne = 0;
    }
};

using Calls = std::vector<std::string>;

// ---- Shot impacts and blasts on surfaces ----

// Vertices wound so that the triangle's normal points down (a ceiling) or up
// (a floor).
const s16 kFacingDown[9] = {0, 0, 0, 0, 0, 100, 100, 0, 0};
// The same three corners as above with the last two exchanged. This reverses the winding, and with
// it the sign of the normal, while the plane stays the same.
const s16 kFacingUp[9] = {0, 0, 0, 100, 0, 0, 0, 0, 100};

// Runs one shot along z against three ray results. The blast calls are the same each time and come
// first; what follows depends on whether a triangle was met and which way it is wound. The smoke
// appears for one winding only.
TEST_F(Impacts, AShotOnAWallFlashesScorchesAndBreaksPiecesOffThePolygonItMeets) {
    const Vec3f from = {0.0f, 50.0f, 0.0f}, hit = {0.0f, 50.0f, 100.0f};
    // The shared beginning of each run, in call order. The ray stands last on purpose: the final
    // check drops exactly that entry.
    const Calls start = {"debris at 50", "shake", "rumble", "light at 50 size 5 timer 6 colour 255 255 255 mask 54",
                         "ray 150"};
    struct Case {
        const s16* tri;
        Calls after;
    };
    const Case cases[] = {
        {nullptr, {}},  // the ray meets nothing: no scorch, rings or pieces
        {kFacingDown,
         {"scorch at 50 alpha 200 life 299 size 75", "smoke at 50",
          "rings on polygon facing -0 -0 -1 radius 494 at 50 count 3", "pieces off polygon at 50 models 9 first 4"}},
        {kFacingUp,
         {"scorch at 50 alpha 200 life 299 size 75", "rings on polygon facing -0 -0 -1 radius 494 at 50 count 3",
          "pieces off polygon at 50 models 9 first 4"}},
    };
    for (const Case& c : cases) {
        // The world is not reset between the cases, so the calls of the previous one have to be
        // removed by hand.
        fx_calls.clear();
        g_rayTriangle = c.tri;
        g_rayHit = hit;
        // The facing is the shot's direction turned round: travel along (0, 0, 1) gives (-0, -0,
        // -1). The minus on the zeros comes from negating 0.0 and is printed by %g, so computing
        // the facing in another way could change the text though the value is equal.
        fx_shotHitWall(nullptr, &hit, &from, 255, 1);
        Calls want = start;
        want.insert(want.end(), c.after.begin(), c.after.end());
        EXPECT_EQ(fx_calls, want);
    }
    // A shot of no length has no direction: the blast only.
    fx_calls.clear();
    // A triangle is offered although the shot has no length. The missing scorch and rings then
    // come from the ray not being cast at all, not from a ray that found nothing.
    g_rayTriangle = kFacingDown;
    fx_shotHitWall(nullptr, &hit, &hit, 255, 1);
    EXPECT_EQ(fx_calls, Calls(start.begin(), start.end() - 1));
}

// The shot goes from height 100 to height 0, so the blast, the light and the rings sit at 50. The
// scorch and the pieces use the height found by the ground probe, 10, so the two sources cannot be
// confused.
TEST_F(Impacts, AShotOnTheFloorBlastsAtTheMidpointAndScorchesTheGroundUnderIt) {
    const Vec3f from = {0.0f, 100.0f, 0.0f}, hit = {0.0f, 0.0f, 0.0f};
    const Calls start = {"debris at 50", "shake", "rumble", "light at 50 size 5 timer 6 colour 255 255 255 mask 54"};
    g_groundFound = true;
    g_groundHeight = 10.0f;
    fx_shotHitFloor(nullptr, &hit, &from, 255, 1);
    Calls want = start;
    want.insert(want.end(), {"rings 6+4 at 50", "scorch at 10 alpha 200 life 299 size 75",
                             "pieces at 10 models 3 first 45"});
    EXPECT_EQ(fx_calls, want);
    // Three or four views: fewer rings; no ground: no scorch and no pieces.
    fx_calls.clear();
    // Three views. The ring count falls from 6+4 to 3+2, half of both the fixed and the random
    // part. The blast calls before it stay the same.
    playerCountMinusOne = 2;
    g_groundFound = false;
    fx_shotHitFloor(nullptr, &hit, &from, 255, 1);
    want = start;
    want.push_back("rings 3+2 at 50");
    EXPECT_EQ(fx_calls, want);
}

// The same blast is made with and without a polygon. In both cases the rings face against the
// direction, (-1, -0, -0), and not along the normal of the triangle given; only the kind of ring
// burst changes. Neither case makes a light.
TEST_F(Impacts, ABlastOnASurfaceLaysItsRingsOnThePolygonOrAcrossTheDirection) {
    const Vec3f at = {0.0f, 7.0f, 0.0f}, direction = {1.0f, 0.0f, 0.0f};
    BurstPolygon polygon;
    // Only the triangle is filled in afterwards, so the other fields must start from known zeros.
    memset(&polygon, 0, sizeof polygon);
    memcpy(polygon.tri, kFacingUp, sizeof polygon.tri);
    fx_explosionOnSurface(&polygon, &at, &direction, 255, 1);
    EXPECT_EQ(fx_calls, (Calls{"debris at 7", "shake", "rumble",
                               "rings on polygon facing -1 -0 -0 radius 494 at 7 count 3"}));
    fx_calls.clear();
    fx_explosionOnSurface(nullptr, &at, &direction, 255, 1);
    EXPECT_EQ(fx_calls, (Calls{"debris at 7", "shake", "rumble", "rings on normal -1 -0 -0 radius 494 at 7"}));
}

// Covers two steps that work together: the expired task finds the ground and scatters points on
// it, and the sprite hook makes the puffs for one such point. The recorder of the scatter does not
// run the hook, so the test calls it directly.
TEST_F(Impacts, GroundSmokeStartsOnTheGroundNearItsPointWithPuffsAround) {
    EXPECT_EQ(task_expiryHandlers[GROUND_SMOKE_EXPIRY], fx_taskGroundSmoke);
    // The task's data follows its fixed part in the same block, so the buffer needs room for both.
    // The alignment lets the bytes be used as a TimedTask.
    alignas(8) u8 bytes[sizeof(TimedTask) + sizeof(Vec3f)];
    memset(bytes, 0, sizeof bytes);
    TimedTask* task = (TimedTask*)bytes;
    const Vec3f point = {0.0f, 100.0f, 0.0f};
    memcpy(task->data, &point, sizeof point);
    fx_taskGroundSmoke(task);
    EXPECT_TRUE(fx_calls.empty());  // no ground within 500
    g_groundFound = true;
    g_groundHeight = 40.0f;
    fx_taskGroundSmoke(task);
    // With the ground at 40 the source starts there, not at the task's height of 100. The
    // scatter's ceiling of 540 is that ground height plus 500.
    EXPECT_EQ(fx_calls, (Calls{"source at 40 life 120", "scatter 3 with hook 1 at 40 from 540 within 60"}));

    // The scatter's puffs: one at the point at full size (x 1..1.5), then one
    // to three 30 units away at three quarters (x 0.75..1.25).
    fx_calls.clear();
    fx_taskSpriteBurst(&point, nullptr, 0, 0);
    // With zero draws there is one puff at the point and one beside it. The second width is three
    // quarters of the first: 22.60 x 0.75 = 16.95.
    EXPECT_EQ(fx_calls, (Calls{"puff at 0 0 life 150 width 22.60", "puff at 0 30 life 150 width 16.95"}));
    fx_calls.clear();
    // The first draw lengthens the first puff's life from 150 to 300. The 2 raises the outer puffs
    // from one to three, which makes four calls with the one at the point.
    fx_random_ints({150, 2});
    fx_taskSpriteBurst(&point, nullptr, 0, 0);
    ASSERT_EQ(fx_calls.size(), 4u);
    EXPECT_EQ(fx_calls[0], "puff at 0 0 life 300 width 22.60");
}

TEST_F(Impacts, GooBurstLeavesASourceAndTheCharactersSpray) {
    Character ch;
    memset(&ch, 0, sizeof ch);
    ch.posY = 5.0f;
    fx_gooBurstAtCharacter(&ch, 255, 1);
    EXPECT_EQ(fx_calls, (Calls{"source at 5 life 500", "spray 11110"}));
}

// ---- Surface impacts ----

TEST_F(Impacts, EachSurfaceKindMakesItsRowsSpawnsAndKindsWithoutARowNone) {
    // An address that is not null but has no table behind it. It marks the chip sprites as
    // present; code that read through it would fault, so only the pointer itself can be used in
    // this test.
    static const SpriteInfo* const anyTable = (const SpriteInfo*)16;
    for (s32 i = 0; i < 4; i++) impact_chipSprites[i] = anyTable;
    g_randomStep = 5;
    struct Case {
        s32 kind;
        std::vector<std::string> calls;
    };
    // Mode 1: one chip; every random draw is 0, so any spark chance above 0 fires.
    const Case cases[] = {
        {0, {"sparks at 20"}},
        {1, {"curve 59 life 120 colour B5AD size 36 flags 0", "chip frame 385 fall -218", "sparks at 20"}},
        {2, {"chip frame 385 fall -218"}},
        {3, {"curve 63 life 120 colour B5AD size 36 flags 0", "chip frame 385 fall -218", "piece 6", "sparks at 20"}},
        {8, {"curve 19 life 30 colour 0 size 66 flags 15", "chip frame 385 fall -218"}},
        {9, {"curve 63 life 120 colour B5AD size 26 flags 0", "sparks at 20"}},
        {13, {}},
        {19, {}},
    };
    for (const Case& c : cases) {
        fx_calls.clear();
        ImpactRecord record;
        // Fills the record with a value the code does not write, so a byte set to 0 can be told
        // from one left alone. Kinds 13 and 19 show nothing and yet set the byte to 0, while kinds
        // from 20 on leave 0xAA in place.
        memset(&record, 0xAA, sizeof record);
        fx_spawnRotatingSprites(1, c.kind, nullptr, &record, 0.0f, 0.0f, 0.0f);
        EXPECT_EQ(fx_calls, c.calls) << "kind " << c.kind;
        // The sparks come last for each kind that makes them, so it is enough to look at the last
        // call. Searching backwards from position 0 tests whether the text begins with the word.
        const bool sparked = !c.calls.empty() && c.calls.back().rfind("sparks", 0) == 0;
        EXPECT_EQ(record.sparked, sparked ? 100 : 0) << "kind " << c.kind;
    }
    // Surface kinds run to 31; those past the table's 20 rows show nothing
    // and leave the record alone.
    for (s32 kind = 20; kind < 32; kind++) {
        fx_calls.clear();
        // Empties the record of draws, so the order checked below belongs to this kind alone. An
        // empty order shows that the kind is turned away before any random value is used, which
        // keeps the shared random sequence unmoved.
        fx_random_reset();
        ImpactRecord record;
        memset(&record, 0xAA, sizeof record);
        fx_spawnRotatingSprites(1, kind, nullptr, &record, 0.0f, 0.0f, 0.0f);
        EXPECT_TRUE(fx_calls.empty()) << "kind " << kind;
        EXPECT_EQ(fx_random_order(), "") << "kind " << kind;
        EXPECT_EQ(record.sparked, 0xAA);
    }
    // Mode 0 never sparks and clears the record's byte; the flag 0x8000 keeps
    // the curves and the sparks but makes no chips and no chunk.
    fx_calls.clear();
    ImpactRecord record;
    // Any value other than 0 would do: it has to differ from the result, or the clearing could not
    // be seen.
    record.sparked = 7;
    // The same kind 9 as in the table above, which made a curve of life 120 and size 26 in mode 1.
    // In mode 0 the curve has life 30 and size 8, and the sparks are gone.
    fx_spawnRotatingSprites(0, 9, nullptr, &record, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(fx_calls, std::vector<std::string>{"curve 63 life 30 colour B5AD size 8 flags 0"});
    EXPECT_EQ(record.sparked, 0);
    fx_calls.clear();
    // The flag is joined to the kind in one argument, so the kind has to be separated from it
    // before the table is used. Compared with plain kind 3 the chip and "piece 6" are missing. The
    // record may be null, even though this kind sparks.
    fx_spawnRotatingSprites(1, 3 | SURFACE_IMPACT_NO_CHIPS, nullptr, nullptr, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(fx_calls,
              (std::vector<std::string>{"curve 63 life 120 colour B5AD size 36 flags 0", "sparks at 20"}));
}

// Checks the search for a point on top of a prop: random points within its radius are asked for
// ground, up to five times, and the first that has some gets the impact. The node query recorder
// decides at which try that happens.
TEST_F(Impacts, APropImpactFindsGroundOnTopOfThePropWithinItsRadius) {
    Prop props[2];
    memset(props, 0, sizeof props);
    // The second of two props, so its place in the array is not 0. The impact code accepts a prop
    // only when it lies in prop_array, so the array is pointed at these two below.
    Prop* prop = &props[1];
    prop->position[0] = 1000, prop->position[2] = -500;
    prop->sizeA = 40;
    prop->kindData1 = 9;  // the default surface: kind 9 always sparks
    // These globals are not part of the fixture's reset. They are saved because they are about to
    // point at props on this test's stack, which end with the test.
    Prop* savedArray = prop_array;
    const s32 savedCount = prop_count;
    CollisionTri* savedTris = collision_setTriangles[COLLISION_SET_PROPS];
    prop_array = props;
    prop_count = 2;
    collision_setTriangles[COLLISION_SET_PROPS] = g_propTris;

    // No ground under five tries: five points, nothing made.
    g_propQueries.clear();
    g_propGroundFromTry = -1;
    fx_calls.clear();
    fx_propImpact(prop);
    EXPECT_EQ(g_propQueries.size(), 5u);
    EXPECT_TRUE(fx_calls.empty());
    for (auto [x, z] : g_propQueries) {
        // The centre is 1000 and the radius 40, so x runs from 960 up to but not including 1040.
        // The line for z does the same around -500.
        EXPECT_TRUE(x >= 960 && x < 1040) << x;
        EXPECT_TRUE(z >= -540 && z < -460) << z;
    }
    // Ground from the third try: the higher triangle's height, the prop's
    // surface, the triangle as the curves' target.
    g_propQueries.clear();
    g_propGroundFromTry = 3;
    fx_propImpact(prop);
    EXPECT_EQ(g_propQueries.size(), 3u);
    // The higher triangle at 140 is used, and the sparks start 20 above the impact as in the
    // surface test: 140 + 20 = 160. The lower triangle would have given 120. A parabola replaces
    // the plain curve because there is a triangle to aim at.
    EXPECT_EQ(fx_calls, (Calls{"parabola 63 life 120 size 21", "sparks at 160"}));

    // A prop of radius 0 is hit at its own position; one outside the level's
    // array not at all.
    prop->sizeA = 0;
    g_propQueries.clear();
    fx_calls.clear();
    fx_propImpact(prop);
    // The query still finds ground only from the third try, so there are three points again, even
    // though a radius of 0 leaves no room to move.
    ASSERT_EQ(g_propQueries.size(), 3u);
    EXPECT_EQ(g_propQueries[0], (std::pair<s32, s32>{1000, -500}));
    Prop stray;
    memset(&stray, 0, sizeof stray);
    g_propQueries.clear();
    fx_propImpact(&stray);
    // No query at all: the prop is turned away before the search starts, not after five failed
    // tries.
    EXPECT_TRUE(g_propQueries.empty());

    prop_array = savedArray;
    prop_count = savedCount;
    collision_setTriangles[COLLISION_SET_PROPS] = savedTris;
}

// All three corners are the same vertex, so the edges have no length and there is no normal to
// throw the chips along. Nothing may be spawned from such a triangle.
TEST_F(Impacts, ChipsOnADegenerateTriangleMakeNothing) {
    const s16 v[3] = {10, 0, 10};
    const s16* tri[3] = {v, v, v};
    ImpactRecord record;
    memset(&record, 0, sizeof record);
    fx_impactChips(10, 1, tri, &record, 0.0f, 0.0f, 0.0f);
    EXPECT_TRUE(fx_calls.empty());
}

// ---- Chunk bounces ----

ModelParticle chunkMoving(float vx, float vy, float vz, float restitution) {
    ModelParticle p;
    memset(&p, 0, sizeof p);
    p.t.groundOffset = 2.0f;
    p.t.bounce = restitution;
    p.t.velocity[0] = vx, p.t.velocity[1] = vy, p.t.velocity[2] = vz;
    p.t.spin[0] = 10.0f;
    p.t.flags = 0x29E9;
    return p;
}

// Runs the bounce on a floor, on a wall and without a triangle, then once with a slow fall. The
// bounce depends on the plane of the triangle, so the wall turns x round and leaves the sign of y.
TEST_F(Impacts, ChunkReflectsOffTheTrianglePlaneAndRestsWhenSlow) {
    // A floor (normal along y) and a wall (normal along x).
    const s16 floor[9] = {0, 0, 0, 0, 0, 100, 100, 0, 0};
    // The corners lie in the plane x = 0. For the wall case (5, -3, 0) becomes (-5, -3, 0) by
    // reflection and then (-2, -1.5, 0) by the factors 0.4 and 0.5.
    const s16 wall[9] = {0, 0, 0, 0, 100, 0, 0, 0, 100};
    struct Case {
        const s16* tri;
        float v[3];
        float want[3];
    };
    const Case cases[] = {
        {floor, {3.0f, -10.0f, 4.0f}, {1.2f, 5.0f, 1.6f}},    // y reflected, then x, z x 0.4 and y x 0.5
        {wall, {5.0f, -3.0f, 0.0f}, {-2.0f, -1.5f, 0.0f}},    // x reflected
        {nullptr, {4.0f, -8.0f, 2.0f}, {2.0f, 4.0f, 1.0f}},   // no triangle: y turned over
    };
    for (const Case& c : cases) {
        ModelParticle p = chunkMoving(c.v[0], c.v[1], c.v[2], 0.5f);
        EXPECT_EQ(chunk_bounce(&p, c.tri, nullptr, 100.0f), 1);
        for (s32 i = 0; i < 3; i++) EXPECT_NEAR(p.t.velocity[i], c.want[i], 1e-4f) << i;
        // The ground height plus the particle's offset plus a lift of 0.2: 100 + 2 + 0.2.
        EXPECT_FLOAT_EQ(p.t.position[1], 102.2f);
        EXPECT_FLOAT_EQ(p.t.spin[0], 5.0f);
    }
    // The sideways speed is that of the floor case above; only the fall is slower, 1.5 instead of
    // 10. So it is the fall speed that makes the chunk rest.
    ModelParticle slow = chunkMoving(3.0f, -1.5f, 4.0f, 0.5f);
    chunk_bounce(&slow, floor, nullptr, 0.0f);
    EXPECT_EQ(slow.t.velocity[0], 0.0f);
    EXPECT_EQ(slow.t.velocity[1], 0.0f);
    // Of the starting flags, the bits 0x69 lie inside the mask 0x6F and are cleared, which leaves
    // 0x2980. The bits outside the mask must survive the rest.
    EXPECT_EQ(slow.t.flags, 0x29E9u & ~0x6Fu);
}

// With a restitution of 0.25 each part of the motion is a quarter of what it was: the fall of 10
// becomes a rise of 2.5, x goes from 4 to 1 and the spin from 10 to 2.5. The height is set as in
// the bounce above, 50 + 2 + 0.2.
TEST_F(Impacts, CrumbleChunkBouncesWithItsRestitutionOrRests) {
    ModelParticle fast = chunkMoving(4.0f, -10.0f, 2.0f, 0.25f);
    EXPECT_EQ(chunk_contact(&fast, nullptr, nullptr, 50.0f), 1);
    EXPECT_FLOAT_EQ(fast.t.velocity[1], 2.5f);
    EXPECT_FLOAT_EQ(fast.t.velocity[0], 1.0f);
    EXPECT_FLOAT_EQ(fast.t.spin[0], 2.5f);
    EXPECT_FLOAT_EQ(fast.t.position[1], 52.2f);
    ModelParticle slow = chunkMoving(4.0f, -1.0f, 2.0f, 0.25f);
    chunk_contact(&slow, nullptr, nullptr, 50.0f);
    EXPECT_EQ(slow.t.velocity[0], 0.0f);
    EXPECT_EQ(slow.t.flags & 0x6Fu, 0u);
}

// ---- The barrage ----

TEST_F(Impacts, BarrageRisesFallsAndEndsOverFrames) {
    fx_barrage = {};
    fx_barrage.active = 1;
    // Starts just below the turning point of 130, so the rise and the fall both fit into a few
    // frames. The falling steps of 2 per frame agree with the cycle reaching 131 on the third
    // frame, the first that shows 18.
    fx_barrage.cycle = 125;
    fx_barrage.intensity = 16;
    fx_barrage.intensityCap = 20;
    fx_barrage.spreadStep = 30;
    std::vector<s32> intensity, projectiles;
    for (s32 frame = 0; frame < 13; frame++) {
        fx_calls.clear();
        fx_barrageStep();
        intensity.push_back(fx_barrage.intensity);
        // The recorder writes one line per projectile and the list is cleared each frame, so its
        // size is the number fired in that frame. An intensity of 20 fires two, 18 down to 10 one,
        // and 8 down to 2 none.
        projectiles.push_back((s32)fx_calls.size());
    }
    // Up to the cap until the cycle passes 130, then down by the frame ticks;
    // a wave fires while its running value is above 9 (every random draw is
    // 0 here); the last step ends the barrage with one more wave.
    EXPECT_EQ(intensity, (std::vector<s32>{20, 20, 18, 16, 14, 12, 10, 8, 6, 4, 2, 0, 0}));
    EXPECT_EQ(projectiles, (std::vector<s32>{2, 2, 1, 1, 1, 1, 1, 0, 0, 0, 0, 1, 0}));
    EXPECT_EQ(fx_barrage.active, 0);
    // A wave whose value is not above 9 fires when the draw modulo 11 equals it.
    fx_barrage = {};
    fx_barrage.active = 1;
    fx_barrage.cycle = 40;
    fx_barrage.intensity = 6;
    fx_barrage.intensityCap = 6;
    fx_random_ints({7});
    fx_calls.clear();
    fx_barrageStep();
    EXPECT_EQ(fx_calls, std::vector<std::string>{"projectile"});
    // A cap of 0 ends on the first falling step.
    fx_barrage = {};
    fx_barrage.active = 1;
    fx_calls.clear();
    fx_barrageStep();
    EXPECT_EQ(fx_barrage.active, 0);
    EXPECT_EQ(fx_calls, std::vector<std::string>{"projectile"});
}

// ---- Head wounds ----

TEST_F(Impacts, HeadBreakKeepsTheMaskedPiecesAndThrowsTheOthers) {
    // For each blood kind the first draw selects a mask, in which bit n keeps piece n on the
    // character. Mask 12 has bits 2 and 3 set, so those two are logged as "piece" and the others
    // as "fly"; mask 8 has only bit 3 set, so one stays and three fly.
    struct Case {
        u8 kind;
        u32 maskDraw;
        std::vector<std::string> calls;  // after the stream and the mist
    };
    const Case cases[] = {
        // blood kind 0, mask 12: pieces 2 and 3 stay, 0 and 1 fly
        {0, 1, {"piece 124", "piece 125", "chunks", "fly 118", "fly 119"}},
        // blood kind 3, mask 0: all four fly, and the jaw
        {88, 5, {"chunks", "fly 78", "fly 79", "fly 80", "fly 81", "fly 72"}},
        // blood kind 2, mask 8: drops before the flying pieces (draw 0: 5 drops)
        {90, 0, {"piece 100", "drop", "drop", "drop", "drop", "drop", "fly 93", "fly 94", "fly 95"}},
        // blood kind 8, mask 1
        {160, 1, {"piece 179", "chunks", "fly 182"}},
        // blood kind 9, mask 2
        {159, 2, {"piece 184", "chunks", "fly 185"}},
        // blood kind 1 (the default table), mask 4
        {17, 1, {"piece 107", "chunks", "fly 102", "fly 103"}},
        // blood kind 4: the chunk burst only
        {136, 0, {"chunks"}},
        // blood kind 10: nothing more
        {71, 0, {}},
    };
    for (const Case& c : cases) {
        // Each case needs fresh calls and a fresh character, because the harness state would
        // otherwise carry over into the exact comparison.
        fx_resetWorld();
        Character* ch = fx_fakeCharacter(3, 9, 13);
        ch->kind = c.kind;
        ch->scaleX = ch->scaleY = 1.0f;
        fx_random_ints({c.maskDraw});
        blood_sprayFromJoint(ch, 255, 1);
        // Must stop the test here when it fails: the next lines index the first two calls and
        // start a range at the third.
        ASSERT_GE(fx_calls.size(), 2u) << "kind " << (int)c.kind;
        // Only the beginning is compared, because the life and the spawn hook of the stream vary
        // with the blood kind. The test after this one checks those values.
        EXPECT_EQ(fx_calls[0].rfind("stream joint 12 life ", 0), 0u);
        EXPECT_EQ(fx_calls[1].rfind("cone", 0), 0u);
        EXPECT_EQ(std::vector<std::string>(fx_calls.begin() + 2, fx_calls.end()), c.calls) << "kind " << (int)c.kind;
    }
    // Blood kind 16: no stream, no mist, the model chunks first; its flying
    // pieces leave no ground marks.
    fx_resetWorld();
    Character* ch = fx_fakeCharacter(3, 9, 13);
    ch->kind = 180;
    fx_random_ints({0});
    blood_sprayFromJoint(ch, 255, 1);
    EXPECT_EQ(fx_calls, (std::vector<std::string>{"model chunks", "fly 228", "fly 230"}));
    EXPECT_EQ(g_lastTemplate.scale[1], 2.0f);
    // Without joint matrices only the neck stream.
    fx_resetWorld();
    ch = fx_fakeCharacter(3, 9, 13);
    ch->kind = 0;
    // The neck stream is still made, as it names its joint by number. The mist, the chunks and the
    // pieces do not appear without the matrices.
    ch->joints = nullptr;
    blood_sprayFromJoint(ch, 255, 1);
    EXPECT_EQ(fx_calls, std::vector<std::string>{"stream joint 12 life 600 spawn 5"});
}

// The expected lines are in call order. The one call with 0 as its last argument gives the stream
// on joint 1, and the others land on joint 12. Four calls leave only three lines, so one of the
// later two starts no stream.
TEST_F(Impacts, NeckStreamLastsByBloodKindAndHiddenParts) {
    Character* ch = fx_fakeCharacter(3, 9, 13);
    blood_startWoundStream(ch, 8, 1);
    // Stays set for all the calls that follow; only the first one runs without it.
    ch->hiddenParts = 4;
    blood_startWoundStream(ch, 9, 0);
    blood_startWoundStream(ch, 2, 1);
    blood_startWoundStream(ch, 17, 1);
    EXPECT_EQ(fx_calls, (std::vector<std::string>{"stream joint 12 life 240 spawn 5", "stream joint 1 life 120 spawn 5",
                                                  "stream joint 12 life 600 spawn 6"}));
}

// ---- Impact hooks ----

TEST_F(Impacts, EachEffectHookMakesItsCalls) {
    // One run of an entry of the hook table. The same entry comes up several times with other
    // victim kinds, classes or player modes, and an empty list means that the hook must leave that
    // victim alone.
    struct Case {
        s32 entry;
        u8 victimKind;
        u32 victimClass;
        u8 attackerKind;
        u8 multiplayer;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {2, 3, 2, 30, 0, {"fire 10 effects_impact_lavaboulder"}},
        {2, 5, 2, 30, 0, {}},
        {5, 0, 2, 30, 0, {"fire 12 effects_impact_fireimp"}},
        {8, 1, 2, 30, 0, {"stream joint 13 life 500 spawn 1", "stream joint 12 life 500 spawn 1", "drip 90", "cone at 40 pitch -63+35 preset 0"}},
        {10, 0, 2, 30, 0, {"cone at 270 pitch -160+32 preset 0", "spray emitter"}},
        {10, 180, 2, 30, 0, {}},
        {11, 83, 2, 30, 0, {"cone at 95 pitch -63+57 preset 0", "rumble level 8 mask 1"}},
        {16, 0, 2, 30, 0, {}},
        {18, 17, 2, 30, 0, {"spray 11110", "corpse", "kill 6"}},
        {18, 22, 2, 30, 0, {"spray 11110", "corpse"}},
        {18, 5, 2, 30, 0, {}},
        {19, 0, 2, 30, 0, {"remove kind effects", "kind effect 300 hook -1 extra 0"}},
        {19, 0, 2, 30, 1, {"remove kind effects", "kind effect 250 hook 0 extra 12"}},
        {19, 5, 2, 30, 0, {"remove kind effects"}},
        {20, 0, 2, 30, 0, {"strip", "stream joint 12 life 600 spawn 5", "cone at 30 pitch -63+78 preset 0", "fly 58"}},
        {21, 62, 2, 30, 0, {"material burst"}},
        {21, 63, 2, 30, 0, {}},
        {22, 83, 2, 30, 0, {"preset A 0"}},
        {22, 117, 2, 30, 0, {"stream joint 1 life 600 spawn 6", "spray 11111", "attach set 115"}},
        {23, 0, 1, 30, 0, {"flash 255 for 35 in view 0", "spray 11110", "corpse", "kill 6"}},
        {24, 0, 2, 30, 0, {"explosion at 50", "spray 00100", "corpse", "kill 6"}},
        {26, 0, 2, 30, 1, {"remove kind effects", "kind effect 250 hook -1 extra 0"}},
        {27, 0, 2, 30, 0, {"blood burst at 50", "blood burst at 50"}},
        {28, 6, 2, 30, 0, {"sparks at 0"}},
        {28, 147, 2, 30, 0, {"preset A 5"}},
        {28, 10, 2, 30, 0, {"preset A 0"}},
        {28, 11, 2, 30, 0, {}},
        {32, 0, 2, 30, 0, {"blood spray", "bleeding 1000"}},
        {33, 63, 2, 30, 0, {"preset B 6"}},
        {34, 0, 1, 71, 0, {"spray 11110", "corpse", "kill 6"}},
        {34, 0, 2, 30, 0, {}},
        {35, 0, 2, 30, 0, {"fire 11 effects_impact_lava", "ground burst", "ground burst"}},
        {35, 0, 2, 30, 1, {"remove kind effects", "kind effect 250 hook 0 extra 12", "ground burst", "ground burst"}},
        {36, 0, 2, 30, 0, {"rumble level 8 mask 1"}},
    };
    for (const Case& c : cases) {
        // Each case is compared in full, so the calls and characters of the last one must be gone
        // before the mode and the two characters are set up.
        fx_resetWorld();
        game_multiplayer = c.multiplayer;
        Character* attacker = fx_fakeCharacter(1, 1, 1);
        attacker->kind = c.attackerKind;
        // Not 0, so that the case of entry 34 with attacker kind 71 can show that the hook also
        // uses up the attacker.
        attacker->health = 10;
        Character* victim = fx_fakeCharacter(2, 2, 13);
        victim->kind = c.victimKind;
        victim->classId = c.victimClass;
        u8 hitKind = 3;
        // The next line calls through this pointer, and the table does have an empty entry, 31, so
        // a null has to end the test before the call.
        ASSERT_NE(CharacterImpactHooks[c.entry], nullptr);
        CharacterImpactHooks[c.entry](attacker, victim, &hitKind);
        EXPECT_EQ(fx_calls, c.calls) << "entry " << c.entry << " victim kind " << (int)c.victimKind;
        if (c.entry == 34 && c.attackerKind == 71) {
            EXPECT_EQ(attacker->health, 0);
        }
    }
    // The movement reactions sit at their entries; 25 is the class hooks'
    // flash, 31 is not here.
    EXPECT_EQ(CharacterImpactHooks[4], mvmt_imp_stick_missile);
    EXPECT_EQ(CharacterImpactHooks[30], mvmt_imp_fatal);
    EXPECT_EQ(CharacterImpactHooks[25], impact_flashAndStreams);
    EXPECT_EQ(CharacterImpactHooks[31], nullptr);
}

// ---- Crumbling ----

TEST_F(Impacts, ShedChunkDrawsInItsOrder) {
    Character* ch = fx_fakeCharacter(4, 7, 1);
    ch->kind = CRUMBLE_KIND;
    ch->radius = 40;
    ch->height = 100;
    ch->posX = 10.0f, ch->posY = 20.0f, ch->posZ = 30.0f;
    // o = 0 (cos 1, sin 0), r = 0.5 x 40, then ten floats, the life and the restitution.
    fx_random_ints({0, 0, 5});
    fx_random_floats({0.5f, 0.0f, 0.5f, 0.5f, 0.0f, 0.0f, 0.0f, 0.25f, 0.0f, 0.5f, 0.5f, 0.5f});
    crumble_shedChunk(ch);
    EXPECT_EQ(fx_random_order(), "rfr" + std::string(10, 'f') + "rf");
    EXPECT_EQ(fx_calls, std::vector<std::string>{"piece 1"});
    // The character's x plus the radius drawn, at angle 0: 10 + 0.5 x 40 = 30.
    EXPECT_FLOAT_EQ(g_lastTemplate.position[0], 30.0f);
    EXPECT_FLOAT_EQ(g_lastTemplate.position[1], 20.0f + 25.0f + 4.0f);
    EXPECT_FLOAT_EQ(g_lastTemplate.width, 0.035f);
    EXPECT_EQ(g_lastTemplate.life, 65);
    EXPECT_FLOAT_EQ(g_lastTemplate.bounce, 0.35f);
    EXPECT_EQ(g_lastTemplate.groundHandler, CRUMBLE_CHUNK_CONTACT);
    EXPECT_EQ(g_lastTemplate.lightOwner, ch);
    // Another kind, or no character, draws nothing.
    fx_random_reset();
    // Any kind other than CRUMBLE_KIND does. The null call after it must return before it reads
    // the kind.
    ch->kind = 31;
    crumble_shedChunk(ch);
    crumble_shedChunk(nullptr);
    EXPECT_EQ(fx_random_order(), "");
}

TEST_F(Impacts, ShedChunkMaybeStopsOnAClearBitAndPicksItsDirection) {
    Character* ch = fx_fakeCharacter(4, 7, 1);
    ch->kind = CRUMBLE_KIND;
    // The first draw decides alone: with its low bit clear the function stops after one draw. This
    // is why the order is a single r.
    fx_random_ints({0});
    crumble_shedChunkMaybe(ch);
    EXPECT_EQ(fx_random_order(), "r");
    EXPECT_TRUE(fx_calls.empty());
    fx_random_reset();
    // The leading 1 passes the first check and the other three are used up further on. No floats
    // are scripted, and a restitution draw of 0 gives the lowest value seen here, 0.3, against
    // 0.35 for a draw of 0.5.
    fx_random_ints({1, 0, 1, 0});
    crumble_shedChunkMaybe(ch);
    EXPECT_EQ(fx_random_order(), "rrfffrrffffffff");
    EXPECT_EQ(fx_calls, std::vector<std::string>{"piece 1"});
    EXPECT_EQ(g_lastTemplate.life, 150);
    EXPECT_FLOAT_EQ(g_lastTemplate.bounce, 0.3f);
}

// Compares the two ways a crumbling character breaks. Both make small chunks and then particle
// systems; only crumble_burst goes on to the two large pieces of model 0 and the sound.
TEST_F(Impacts, DeathBurstsMakeChunksBurstsPiecesAndSound) {
    Character* ch = fx_fakeCharacter(4, 7, 1);
    ch->kind = CRUMBLE_KIND;
    ch->radius = 30;
    ch->scaleX = ch->scaleY = 1.0f;
    fx_random_ints({2, 1});  // 8 chunks, 11 bursts
    crumble_burst(ch);
    std::vector<std::string> want(8, "piece 1");
    for (s32 i = 0; i < 11; i++) want.push_back("system timer 25 size 13 elements 2");
    want.insert(want.end(), {"piece 0", "piece 0", "sound 170"});
    EXPECT_EQ(fx_calls, want);
    fx_calls.clear();
    fx_random_reset();
    fx_random_ints({0});  // 6 chunks, then every draw 0: 2 bursts, no large pieces
    crumble_shatter(ch);
    std::vector<std::string> shatter(6, "piece 1");
    shatter.insert(shatter.end(), 2, "system timer 25 size 5 elements 2");
    EXPECT_EQ(fx_calls, shatter);
    // The chunks stop at the first that cannot be made.
    fx_calls.clear();
    fx_random_reset();
    // The spawns of the two bursts above have already been counted, so without this reset the
    // limit of 2 would refuse even the first chunk.
    g_spawns = 0;
    g_refuseFrom = 2;
    crumble_shatter(ch);
    std::vector<std::string> refused(2, "piece 1");
    // A refused chunk ends only the loop of the chunks. The particle systems are made by another
    // call and still appear.
    refused.insert(refused.end(), 2, "system timer 25 size 5 elements 2");
    EXPECT_EQ(fx_calls, refused);
}

// ---- Needle burst ----

TEST_F(Impacts, NeedleBurstDrawsFourteenWordsPerNeedleAndFadesOut) {
    // The first needle's life draw takes 7 off its life.
    fx_random_ints({0, 0, 0, 0, 7});
    fx_createKind6(10, 15, 7, 100.0f, 0.0f, 0.0f, 0.1f, 0.03f);
    // The creation is used without a result, so the new burst is picked up from the head of its
    // object list.
    NeedleBurst* b = (NeedleBurst*)object_lists.heads[0][NEEDLE_KIND];
    ASSERT_NE(b, nullptr);
    ASSERT_NE(b->needles, nullptr);
    EXPECT_EQ(b->needles[0].speed, 10.0f);
    // The life of 15 less the scripted draw of 7. The next needle draws 0 and keeps all 15, which
    // gives the test two needles of different life to age side by side.
    EXPECT_EQ(b->needles[0].life, 8);
    EXPECT_EQ(b->needles[1].life, 15);
    EXPECT_EQ(b->needles[8].order, 1);
    // Has to hold NEEDLE_COUNT x NEEDLE_DRAW_COMMANDS commands, because the draw writes all
    // needles one after another. The returned end is the place behind the last command.
    static DisplayListCommand list[200];
    DisplayListCommand* end = needle_draw(list, &b->head, 0);
    ASSERT_EQ(end - list, NEEDLE_COUNT * NEEDLE_DRAW_COMMANDS);
    const std::vector<std::string> first = dl_read_effect(list, list + NEEDLE_DRAW_COMMANDS);
    EXPECT_EQ(list[0].w0, 0xDA380003u);
    EXPECT_EQ(list[1].w0, 0xDA380001u);
    EXPECT_EQ(list[2].w0, 0xFA000100u);
    EXPECT_EQ(list[2].w1, 0xFFFFFFFFu);  // a fresh needle is opaque
    // Three triangles that all use corner 0, each with two of the other three corners. Together
    // they form the sides that meet at that corner.
    EXPECT_EQ(first[4], "TRI1 0 1 2");
    EXPECT_EQ(first[5], "TRI1 0 1 3");
    EXPECT_EQ(first[6], "TRI1 0 2 3");
    // Ticks past a needle's life clamp its age: it is transparent.
    game_frameTicks = 10;
    needle_update(&b->head, nullptr);
    needle_draw(list, &b->head, 0);
    EXPECT_EQ(b->needles[0].age, 8);
    // Only the low byte of the colour word changes with age, from FF for a fresh needle to 00 at
    // the end of its life.
    EXPECT_EQ(list[2].w1, 0xFFFFFF00u);
    EXPECT_EQ(b->needles[1].age, 10);
    // The age of the longest needle would now be 20, past its life of 15, so the burst is marked
    // as removed. It is still in its list at this point.
    needle_update(&b->head, nullptr);
    EXPECT_EQ(b->age, NEEDLE_REMOVED);
    // A marked burst writes no commands, so the draw hands back the start of the list unchanged.
    EXPECT_EQ(needle_draw(list, &b->head, 0), list);
    // The object is killed one update after it was marked. Code that looks for live bursts has to
    // expect a marked one in between.
    needle_update(&b->head, nullptr);
    EXPECT_EQ(b->head.kind, 1);  // killed
}

}  // namespace
