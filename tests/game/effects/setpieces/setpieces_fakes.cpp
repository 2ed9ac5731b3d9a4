/*
 * Replaces services that the effects under test call, so a test can steer and observe an effect
 * without the real objects or level data behind them. Answers come from spfakes, which a test
 * fills in before it runs the effect, and random draws come from the harness's script. The
 * services that would spawn something write one line through fx_log instead, and the tests compare
 * those lines in fx_calls, often as whole strings, so the wording, order and number format of a
 * log line are part of what the tests check. The fixtures call fx_resetWorld and then
 * spfakes_reset before each test.
 */
#include "setpieces_fakes.h"

#include "game/Effects/Blood/blood.h"
#include "game/Effects/FxUtil/fxutil.h"
#include "gfx/gfx_dl.h"
#include "game/objects/spritefx.h"
#include "game/Effects/VertexModel/vmodel.h"
#include "game/Effects/PipeExplode/pipeexplode.h"
#include "game/Effects/Shatter/shatter.h"
#include "game/Effects/CharacterRibbon/charribbon.h"
#include "game/particles/particle_presets.h"
#include "game/objects/fxpresets.h"
#include "game/objects/spritespray.h"
#include "game/objects/weapons/projectile_launch.h"
#include "game/objects/weapons/weapon_fire.h"
#include "game/objects/fxcallbacks.h"
#include "game/Effects/GroundSlam/groundslam.h"
#include "game/Effects/TwinBarrel/twinbarrel.h"
#include "game/Effects/JointBand/jointband.h"
#include "game/Effects/ClassHooks/classhooks.h"
#include "game/Effects/ParticleSystem/psys.h"
#include "game/Effects/LevelHooks/levelhooks.h"
#include "game/Effects/Gunfire/spritefx_callbacks.h"
#include "game/levels/eye_effects.h"
#include "game/Effects/PuffStream/puffstream.h"
#include "game/Effects/ModelShot/modelshot.h"
#include "game/particles/charfx.h"
#include "game/objects/weapons/explosion.h"
#include "game/objects/weapons/shot.h"
#include "game/objects/burst_family.h"
#include "game/objects/partmodel.h"
#include "game/objects/quad.h"
#include "game/Effects/Scatter/scatter.h"
#include "game/Effects/Ambient/ambient.h"
#include "game/characters/hit.h"
#include "game/core/texture.h"
#include "game/particles/particle.h"
#include "game/core/math_vec.h"
#include "port.h"
#include "game/particles/particle_marks.h"
#include "game/levels/placement.h"
#include "game/objects/trackers.h"
#include "game/sound/sound_character.h"
#include <cstring>
#include "game/player/player_record.h"
#include "game/player/player_state.h"
#include "game/player/camera_quake.h"
#include "game/core/timed_task.h"
#include "game/characters/character.h"
#include "game/characters/character_raycast.h"
#include "game/collision/collision_ground.h"
#include "game/collision/collision_nodes.h"
#include "game/objects/burst_model.h"
#include "game/objects/burst_ring.h"
#include "game/particles/pad.h"
#include "game/player/view_shake.h"
#include "game/sound/sound_effects.h"
#include "port_calltrace.h"
#include "support/effect_harness.h"

// One global shared by the whole test program: whatever a test puts here stays until the next
// spfakes_reset.
SetPieceFakes spfakes;

// Four zeroed player records for the effects that read the players.
static u8 sp_playerRecords[4 * PLAYER_RECORD_SIZE];

// Assigning a fresh object returns each answer to its declared default, so a field added to
// SetPieceFakes needs no line here.
void spfakes_reset() {
    spfakes = SetPieceFakes();
    memset(sp_playerRecords, 0, sizeof sp_playerRecords);
    playerRecords = sp_playerRecords;
    // Zeroing is not enough for a quake: one at rest has time -1, while 0 is the time of one just
    // started, as the pipe test checks.
    for (s32 p = 0; p < 4; p++) player_resetQuake(p);
    fx_rumblePaks();
    sp_messages.clear();
}

// The particle models are files of the cartridge, which these tests do not
// map: a model loads as an empty block.
bool partmodel_loadModel(s32, ParticleModelRef* ref) {
    // Static because the reference keeps the pointer after this call returns. All models share
    // these 16 zeroed bytes.
    static u32 emptyModel[4];
    ref->block = emptyModel;
    return true;
}

// The result is grouped by kind in the order of the list below, so an index says nothing about age
// across kinds.
std::vector<Particle*> sp_particles() {
    std::vector<Particle*> out;
    for (s32 kind : {PARTICLE_KIND, PARTICLE_KIND_TYPE1, PARTICLE_KIND_TYPE2})
        for (ObjectHeader* o : fx_objects(kind)) out.push_back((Particle*)o);
    return out;
}

std::vector<std::pair<s32, u8>> sp_messages;
// A test installs this in task_messageHandlers. It keeps the message number and the first byte of
// the data, so the pipe test reads {23, 4} and {23, 5}. Missing data is recorded as 0, the same as
// a real code 0, and the receiving task is not recorded.
void sp_recordMessage(TimedTask*, void* data, s32 number) {
    sp_messages.push_back({number, data != nullptr ? *(u8*)data : (u8)0});
}

// Counts the logged lines that begin with the prefix. A line shorter than the prefix does not
// match, and an empty prefix counts every line.
s32 sp_count(const std::string& prefix) {
    s32 n = 0;
    for (const std::string& c : fx_calls) n += c.compare(0, prefix.size(), prefix) == 0;
    return n;
}

// The scripted random source: the tests choose each draw.
u32 port_traced_random_next() { return fx_random_nextInt(); }
// Takes from the same queue of integers as the function above, so a test lists its integers in
// call order whichever of the two draws them. Floats have their own queue: the pipe test's order
// "rrfrfr" uses 1, 1, 0.5, 2, 0.0, 0.
u32 port_traced_random_bits() { return fx_random_nextInt(); }
float port_traced_random_float() { return fx_random_nextFloat(); }

// Kept, as the map-node search below: the ground searches read the level's
// collision map, which these tests do not load.
s32 collision_findGround(const Vec3f* point, s32, GroundHit* hit, float limit) {
    // On a miss the triangle is left unwritten, so callers must check the result before they read
    // it.
    if (!fx_floorSearch(spfakes.floor, point, hit, limit)) return 0;
    // The floor's triangle, facing up, under the point.
    const s16 x = (s16)point->x, y = (s16)spfakes.floor, z = (s16)point->z;
    // The point is cut to whole units and becomes the first corner: with the floor at 0, a point
    // at x 100.7, z -40.2 gives corners (100, 0, -40), (110, 0, -40) and (100, 0, -30).
    // Coordinates must fit 16 bits.
    const s16 tri[9] = {x, y, z, (s16)(x + 10), y, z, x, y, (s16)(z + 10)};
    memcpy(hit->tri, tri, sizeof tri);
    return 1;
}
// Gives one height for every place and leaves the triangle unwritten. It is separate from
// spfakes.floor, so a test that uses both searches sets both.
s32 collision_groundHeightAt(s32, s32, s32, CollisionTri*) { return spfakes.groundAt; }

FxSprite* shot_fire(const Vec3f* muzzle, const Vec3f* direction, const Vec3f*, const Vec3f*, float speed,
                    float inverseSpeed, float halfWidth, float length, float maxTime, float preAdvance, s32 unit,
                    const RayHit* hit, s32 alpha, Character* shooter, s32 traceNow, s32 hits, s32 precise, s32 flyby,
                    s32 notify, s32 run, s32 endHandler, s32 attackCode, s32 viewMask, s32 filter, s32 extraBytes,
                    s32 ownerTag, s32 list) {
    // A null direction or hit is logged as zeros, so the log cannot tell it from a real zero
    // vector.
    Vec3f at = direction ? *direction : Vec3f{0.0f, 0.0f, 0.0f};
    Vec3f point = hit ? hit->point : Vec3f{0.0f, 0.0f, 0.0f};
    // Speed times its inverse is logged to check that the two arguments agree: 50 with 0.02 prints
    // 1.
    fx_log("shot from %g %g %g at %g %g %g hit %g %g %g speed %g %g sizes %g %g %g %g unit %d alpha %d shooter %d "
           "options %d %d %d %d %d %d end %d kind %d mask %d filter %d extra %d owner %d list %d",
           muzzle->x, muzzle->y, muzzle->z, at.x, at.y, at.z, point.x, point.y, point.z, speed, speed * inverseSpeed,
           halfWidth, length, maxTime, preAdvance, (int)unit, (int)alpha, shooter ? (int)shooter->id : -1,
           (int)traceNow, (int)hits, (int)precise, (int)flyby, (int)notify, (int)run, (int)endHandler,
           (int)attackCode, (int)viewMask, (int)filter, (int)extraBytes, (int)ownerTag, (int)list);
    return nullptr;
}

// Only the centre and lowest yaw are logged; the scene burst test finds its height 70 and yaw 209
// in this line.
void burst_particleRingsRandom(const BurstRingParams* b, s32, s32) {
    fx_log("rings at %g %g %g yaw %d", b->centre.x, b->centre.y, b->centre.z, (int)b->yawMin);
}

// ---- The pipe explosion's services ----
void blood_spawnFromRecord(const BloodSpurtRecord* r, s32 mode, s32 owner, s32 list) {
    // The pitch is read as signed 16 bits, so the pattern 0xFFD8 prints as -40 and not 65496.
    fx_log("spurt %d at %g %g %g yaw %d+%d pitch %d+%d mode %d owner %d list %d", (int)r->count, r->position.x,
           r->position.y, r->position.z, (int)r->yawMin, (int)r->yawRange, (int)(s16)r->pitchMin,
           (int)r->pitchRange, (int)mode, (int)owner, (int)list);
}
s32 scatter_verticalFan(s32 heading, s32 a, s32 b, s32 count, s32 row, const Vec3f* centre, float radius,
                        float extra, void*, s32, s32 byte) {
    // %g keeps six significant digits, so a factor of 1/104 appears as 0.00961538 in the expected
    // lines.
    fx_log("vertical fan heading %d %d..%d count %d row %d at %g %g %g radius %g factor %g owner %d", (int)heading,
           (int)a, (int)b, (int)count, (int)row, centre->x, centre->y, centre->z, radius, extra, (int)byte);
    return 1;
}
void burst_streaksFromRecord(const BurstStreakParams* b, s32 ownerTag) {
    fx_log("kind44 burst %d+%d yaw %d+%d pitch %d+%d owner %d", (int)b->countMin, (int)b->countRange,
           (int)(s16)b->yawMin, (int)b->yawRange, (int)(s16)b->pitchMin, (int)b->pitchRange, (int)ownerTag);
}
void burst_particleSystemsAt(const BurstRibbonAtParams* b, s32 ownerTag) {
    // The two numbers after "types" are the texture and the ribbon flags, in that order.
    fx_log("systems %d+%d life %d+%d types %d %d yaw %d+%d owner %d", (int)b->countMin, (int)b->countRange,
           (int)b->timerMin, (int)b->timerRange, (int)b->texture, (int)b->ribbonFlags, (int)(s16)b->yawMin,
           (int)b->yawRange, (int)ownerTag);
}

// ---- The twin barrel's services ----
FxSprite* blood_spurtAtJoint(Character*, s32 joint, const Vec3f* from, const Vec3f* to, float dropSize,
                             const float* widthAndSpan, s32 life, s32 alpha, const Vec3f* drop, s32 viewMask, s32,
                             s32 attachment, s32 ownerTag, s32 list) {
    // The caller must pass two floats, width first. They are logged after the drop size.
    const float width = widthAndSpan[0], span = widthAndSpan[1];
    fx_log("spurt joint %d from %g %g %g to %g %g %g sizes %g %g %g life %d alpha %d drop %g %g %g mask %d "
           "attachment %d owner %d list %d",
           (int)joint, from->x, from->y, from->z, to->x, to->y, to->z, dropSize, width, span, (int)life, (int)alpha,
           drop->x, drop->y, drop->z, (int)viewMask, (int)attachment, (int)ownerTag, (int)list);
    return nullptr;
}

// ---- Level rule 12 and the prop vent ----
// Kept: the zone questions measure against the level's zone boxes and the
// players' places, which these tests do not lay out.
s32 msg_ask(s32, s32 target, s32, ...) {
    // Only the zone asked about matters: the question and the other arguments are ignored, so
    // every player gets the same answer. An empty list means outside all zones.
    for (s32 zone : spfakes.zonesInside)
        if (zone == target) return 1;
    return 0;
}
// Both arguments are ignored; a null node lets a test run a vent whose prop lies in no node.
CollisionNode* collision_findNode(s32, s32) { return spfakes.node; }

// ---- The ground ripple's services ----

// ---- The ground slam's services ----
s32 scatter_fan(s32 a, s32 b, s32 count, s32 row, const Vec3f* centre, float radius, float, void*, s32 word1,
                s32 byte) {
    // The unnamed float and pointer are not logged, so a test cannot notice a change in them.
    fx_log("fan %d..%d count %d row %d at %g %g %g radius %g word %X owner %d", (int)a, (int)b, (int)count, (int)row,
           centre->x, centre->y, centre->z, radius, (unsigned)word1, (int)byte);
    return 1;
}
