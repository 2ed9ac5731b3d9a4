// Blood drops, pools, splats, streams along a segment, the tracked spray and
// the drip and spray emitters on a character's joints.
#include <cstring>

#include "game/Effects/Blood/blood.h"
#include "game/Effects/fxsprite.h"
#include "game/characters/character.h"
#include "game/core/math_random.h"
#include "game/core/math_trig.h"
#include "game/core/object.h"
#include "game/flow/lifecycle.h"
#include "game/Effects/CharacterRibbon/charribbon.h"
#include "game/Effects/FxUtil/fxutil.h"
#include "game/objects/fxpresets.h"
#include "game/objects/spritefx.h"
#include "game/objects/spritespray.h"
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
#include "game/objects/weapons/explosion.h"
#include "game/levels/eye_effects.h"
#include "game/Effects/PuffStream/puffstream.h"
#include "game/collision/collision_ground.h"
#include "game/core/math_vec.h"
#include "game/objects/burst_family.h"
#include "game/objects/burst_model.h"
#include "game/objects/partmodel.h"
#include "port.h"
#include "game/particles/lighting.h"
#include "game/particles/particle.h"
#include "game/particles/particle_presets.h"
#include "game/particles/particle_marks.h"
#include "port_calltrace.h"
#include "port_ram.h"

// Turns blood events into particles, ground sprites and emitters. An event on a body segment goes
// from this table through the joint's matrix to two world points, and blood_impactOnGround sprays
// from the first towards the second. Pools and splats search for ground first and are laid on the
// triangle that the search returns. The emitter starters fill a parameter record and hand it over,
// and the spawn routines near the end make one effect, or none, for each call they get. The spray
// starter also leaves one extra byte in its emitter, which blood_spraySpawn reads back as the
// particle kind.
const BloodSegment BloodSegmentTable[BLOOD_SEGMENTS] = {
    {8, {}, {0, 11, -25}, {0, 11, -60}},     {8, {}, {37, 0, 0}, {70, 0, 0}},
    {8, {}, {-37, 0, 0}, {-70, 0, 0}},       {8, {}, {0, 34, 0}, {0, 77, 0}},
    {8, {}, {0, 29, 20}, {0, 62, 44}},       {1, {}, {-23, 1, -7}, {-37, 1, -23}},
    {1, {}, {23, 1, -7}, {37, 1, -23}},      {1, {}, {0, -9, 18}, {0, -17, 43}},
    {1, {}, {0, 1, 22}, {0, 1, 50}},         {1, {}, {0, 15, 20}, {0, 22, 44}},
    {2, {}, {0, 22, 13}, {0, 36, 34}},       {1, {}, {19, -7, -2}, {39, -7, -23}},
    {1, {}, {10, 13, -4}, {2, 23, -20}},     {1, {}, {4, 21, -6}, {12, 27, -30}},
    {2, {}, {-5, 26, -4}, {-13, 37, -30}},   {17, {}, {0, 0, 0}, {23, 17, -2}},
    {22, {}, {0, 0, 0}, {-7, 19, 13}},       {18, {}, {-16, 9, -4}, {-16, 47, -4}},
    {23, {}, {26, 0, 0}, {55, 0, 0}},        {27, {}, {0, 0, 0}, {0, 0, 40}},
    {27, {}, {0, 0, 0}, {0, 0, -42}},        {31, {}, {0, 0, 0}, {0, 0, 40}},
    {31, {}, {0, 0, 0}, {0, 0, -42}},        {34, {}, {0, -4, -37}, {0, -21, -76}},
    {35, {}, {0, 6, -45}, {0, -22, -79}},    {36, {}, {0, 24, -46}, {0, 24, -91}},
    {37, {}, {0, 47, -46}, {0, 47, -73}},
};

enum : s32 {
    VIEW_NIBBLE = 0x0F,
    // Ground from this source gets no pool disc in blood_spawnPoolDisc.
    POOL_SOURCE_SKIP = GROUND_SOURCE_PROPS_B,
    DRIP_CLASS = 5,          // message 17 ends the class-5 drips of a character
    MSG_END_DRIP = 17,
    // Sent ahead of both the player drip and the spray emitter, so starting either one notifies
    // the character's running emitters first.
    MSG_REPLACE_SPRAY = 22,
    // Stored as the life when the caller passes -1. The sprite's flags are then 0, where a timed
    // splat has 1.
    SPLAT_LIFE_ENDLESS = 300,
    // Added on top of the requested life, so a splat asked to last 100 is given 132.
    SPLAT_FADE_TICKS = 32,
    SPLAT_GROW_HOOK = 26,
    // Depth of the ground search in blood_splatBelow, counted down from the given point.
    SPLAT_BELOW_SEARCH = 1000,
    SPLAT_BELOW_RAISE = 10,
    SPLAT_BELOW_LIST = 1,
};
// Half size handed to the attach call for laying the sprite on its triangle. The visible size is a
// separate value, kept in the template.
static const float SPLAT_LAYING_SIZE = 500.0f;

// Culled means no joint matrices, or hidden in all four views: 0x0F is culled, while 0x07 still
// leaves one view that can show the blood. The pointer is read unchecked, so callers test for null
// first.
static bool blood_culled(const Character* ch) {
    return ch->joints == nullptr || (ch->hiddenInViews & VIEW_NIBBLE) == VIEW_NIBBLE;
}

// Set after the first bad segment index and not cleared here, which keeps a repeated bad index
// from flooding the log.
GAME_BSS2 static u8 blood_segmentReported;

void blood_sprayAlongSegment(Character* ch, s32 segmentIndex, s32 ownerTag, s32 list) {
    // The null test has to come first because blood_culled reads the character. Past this line the
    // joint matrices are known to exist.
    if (ch == nullptr || blood_culled(ch)) return;
    // An index from outside the table does nothing (reported once).
    if ((u32)segmentIndex >= BLOOD_SEGMENTS) {
        // The unsigned comparison above also catches negative indices, since -1 becomes a huge
        // number.
        if (!blood_segmentReported)
            port_log("blood segment %d is past the %d segments: no blood\n", (int)segmentIndex, BLOOD_SEGMENTS);
        blood_segmentReported = 1;
        return;
    }
    const BloodSegment* s = &BloodSegmentTable[segmentIndex];
    // The row's joint number picks one matrix out of the character's array, and both local points
    // go through that same matrix.
    const FloatMatrix* m = (const FloatMatrix*)ch->joints + s->joint;
    Vec3f a, b;
    mtx_localToWorld(&s->pointA, &a, m);
    mtx_localToWorld(&s->pointB, &b, m);
    // Between 0.71 and 2.41. It sets the strength of the random scatter, not the push along the
    // segment.
    float scale = (71.0f + math_randomUnit() * 170.0f) * 0.01f;
    blood_impactOnGround(&a, &b, ownerTag, list, scale);
}

// Sprays from a, using the vector from a to b as the main direction. A hit on ground of the
// GROUND_SOURCE_PROPS_B source gets a plain run of drops and nothing else; otherwise system
// presets and sprites are thrown, both with a random scatter of the given scale. The scale plays
// no part in the first case.
void blood_impactOnGround(const Vec3f* a, const Vec3f* b, s32 ownerTag, s32 list, float scale) {
    Vec3f d = {b->x - a->x, b->y - a->y, b->z - a->z};
    GroundHit g;
    memset(&g, 0, sizeof g);
    // The search starts far above the point, at height 10000, and has the height of a as its
    // limit, so it looks for prop ground over the point and not beneath it.
    Vec3f from = {a->x, 10000.0f, a->z};
    if (collision_propGround(&from, 0, &g, a->y) && g.source == GROUND_SOURCE_PROPS_B) {
        for (s32 n = math_randomRange(10, 10); n > 0; n--) {
            // These drops follow the segment with 0.086 to 0.153 of its length as velocity,
            // without random scatter.
            float f = (86.0f + math_randomUnit() * 67.0f) * 0.001f;
            Vec3f v = {d.x * f, d.y * f, d.z * f};
            s32 life = math_randomRange(99, 51);
            float size = 30.0f + math_randomUnit() * 50.0f;
            float gravity = math_randomUnit() * 0.041f;
            s32 alpha = math_randomRange(100, 155);
            // The life is passed twice, and 255 / life is a whole-number division: a life of 99
            // gives 2 and a life of 150 gives 1. Raising the life range past 255 would turn this
            // value into 0.
            particle_spawnKind(0, a, &v, life, size, 1.01f, 1.0f, gravity, alpha, life, 255 / life, 1, ownerTag, list);
        }
        // Leaves before the two loops below, so the two styles of spray do not mix.
        return;
    }
    for (s32 n = math_randomRange(3, 4); n > 0; n--) {
        s32 yaw = (s32)(port_traced_random_next() & 0xFF);
        // A byte angle from -63 to 64, close to a quarter turn down or up, so together with the
        // yaw the scatter covers nearly the whole sphere.
        s32 pitch = (s32)math_randomBelow(128) - 63;
        Vec3f v;
        math_directionFromByteAngles(yaw, pitch, &v, scale);
        float f = (201.0f + math_randomUnit() * 618.0f) * 0.001f;
        // Adds 0.201 to 0.819 of the segment to the scatter. The direction call fills v, so this
        // has to come after it.
        v.x += d.x * f, v.y += d.y * f, v.z += d.z * f;
        s32 life = math_randomRange(20, 20);
        s32 byte = math_randomRange(100, 100);
        float valueA = math_randomUnit() * 1.013f;
        float valueB = 1.9f + math_randomUnit() * 4.2f;
        s32 particles = math_randomRange(3, 2);
        particle_spawnSystemPreset(a, &v, life, byte, valueA, valueB, 1.0f, 1.0f, particles, 0, 0, 0, nullptr, 16, 15,
                                   0, ownerTag, list);
    }
    for (s32 n = math_randomRange(10, 10); n > 0; n--) {
        s32 yaw = (s32)(port_traced_random_next() & 0xFF);
        s32 pitch = (s32)math_randomBelow(128) - 63;
        Vec3f v;
        math_directionFromByteAngles(yaw, pitch, &v, scale);
        // At most a fifth of the segment is added here, so these sprites spread more evenly around
        // the point than the presets above.
        float f = math_randomUnit() * 0.2f;
        v.x += d.x * f, v.y += d.y * f, v.z += d.z * f;
        s32 life = math_randomRange(31, 51);
        // From -0.302 to -0.155, so it stays negative, whereas the prop branch uses small values
        // from zero up.
        float gravity = math_randomUnit() * 0.147f - 0.302f;
        float size = 50.0f + math_randomUnit() * 50.0f;
        s32 alpha = math_randomRange(155, 100);
        particle_spawnSprite(a, &v, 0, life, gravity, size, 1.0f, 1.0f, alpha, 0, 0, 0, 1, 0, ownerTag, list);
    }
}

// Scatters flat blood sprites over a disc around the character, with a count that grows with the
// disc's area. A null character does nothing.
void blood_spawnPoolDisc(Character* ch, float radius, s32 ownerTag, s32 list) {
    if (ch == nullptr) return;
    // The count is a random density times the area. For radius 100 the area is about 31416, which
    // gives 3.39 to 12.97 and so 3 to 12 passes of the loop; radius 50 can start at 0.85 and then
    // lays nothing.
    float n = (108.0f + math_randomUnit() * 305.0f) * 0.000001f * MATH_PI * radius * radius;
    GroundHit ground;
    memset(&ground, 0, sizeof ground);
    collision_loadCharacterGround(&ground, ch);
    for (; n > 1.0f; n -= 1.0f) {
        s32 angle = (s32)(port_traced_random_next() & 0xFF);
        // An even spread over the distance, not over the area, so the sprites lie denser near the
        // centre.
        float dist = math_randomUnit() * radius;
        float u, w;
        math_polarXZByte(angle, &u, &w, dist);
        // Starts 500 above the character so that ground higher than its feet is found too; the
        // search below reaches down to 5000 under it.
        Vec3f from = {ch->posX + u, ch->posY + 500.0f, ch->posZ + w};
        GroundHit g;
        memset(&g, 0, sizeof g);
        // A failed or skipped spot still uses up one pass, so a character near an edge gets fewer
        // sprites, not replacements elsewhere.
        if (!collision_findGround(&from, 0, &g, ch->posY - 5000.0f) || g.source == POOL_SOURCE_SKIP) continue;
        Vec3f at = {from.x, g.height, from.z};
        s32 alpha = math_randomRange(100, 100);
        float size = 10.0f + math_randomUnit() * 20.0f;
        s32 life = math_randomRange(400, 200);
        particle_spawnQuadSprite(0, alpha, g.tri, &at, size, life, 1, 1, 0, ownerTag, list);
    }
}

// The cutscene's blood splat: on the ground found within 1000 below the
// point, with the sizes of the splat under a bleeding character; nothing
// without ground.
void blood_splatBelow(const float* position, s32 ownerTag) {
    Vec3f from = {position[0], position[1], position[2]};
    GroundHit g;
    memset(&g, 0, sizeof g);
    // The limit is an absolute height, not a depth: a point at height 300 searches down to -700.
    if (!collision_findGround(&from, 0, &g, position[1] - SPLAT_BELOW_SEARCH)) return;
    Vec3f at = {from.x, g.height + SPLAT_BELOW_RAISE, from.z};
    s32 alpha = math_randomRange(155, 100);
    s32 blend = math_randomRange(100, 100);
    s32 life = math_randomRange(70, 55);
    // Size 0.09 to 0.12 and growth 0.00103 to 0.00206, the same ranges that
    // blood_burstAroundCharacter uses for its splat.
    float size = (90.0f + math_randomUnit() * 30.0f) * 0.001f;
    float growth = (103.0f + math_randomUnit() * 103.0f) * 0.00001f;
    blood_spawnSplat(alpha, blend, life, &g, size, growth, &at, 0, 1, ownerTag, SPLAT_BELOW_LIST);
}

void blood_cutsceneDrop(const float*, s32, s32) { port_left_out("blood_cutsceneDrop"); }
void blood_cutsceneSpurt(const float*, s32, s32) { port_left_out("blood_cutsceneSpurt"); }

// Builds a sprite template, attaches it to the surface triangle and stores the growth in the
// sprite's extra bytes. A life of -1 asks for an untimed splat. The surface may be null, in which
// case no triangle is passed, and the result is null when no sprite was made.
FxSprite* blood_spawnSplat(s32 alpha, s32 blend, s32 life, const GroundHit* surface, float size, float growth,
                           const Vec3f* position, s32 sideFlag, s32 fadeFlag, s32 ownerTag, s32 list) {
    FxSpriteTemplate t;
    memset(&t, 0, sizeof t);
    // One of the four sprites 58 to 61.
    t.spriteId = (u8)(58 + (port_traced_random_next() & 3));
    if (life == -1) {
        t.life = SPLAT_LIFE_ENDLESS;
        t.flags = 0;
    } else {
        // The sum is narrowed to 16 bits, so the life has to stay below 32736.
        t.life = (s16)(life + SPLAT_FADE_TICKS);
        t.flags = 1;
    }
    t.colour[0] = 0xFF;  // the colour word 0xff000000: red
    t.halfWidth = t.halfHeight = size;
    t.position = *position;
    t.scale = {1.0f, 1.0f, 1.0f};
    t.alpha = (u8)alpha;
    t.brightness = (u8)blend;
    // The half-word after the sprite: render preset 3, combine preset 2 for
    // the side flag, else 1.
    t.renderPreset = 3;
    t.combinePreset = sideFlag ? 2 : 1;
    s32 mirror = (s32)math_randomBelow(3);
    s32 rotation = (s32)(port_traced_random_next() & 0xFF);
    // Laid with half sizes 500 on the surface's triangle; the growth follows
    // the 24 bytes of the surface basis.
    FxSprite* s = fxsprite_spawnAttached(&t, nullptr, 0, SPLAT_GROW_HOOK, SPLAT_LAYING_SIZE, SPLAT_LAYING_SIZE, 0,
                                         mirror, rotation, nullptr, surface != nullptr ? surface->tri : nullptr,
                                         fadeFlag ? 3 : 0, fadeFlag ? 255u : 0u, 0, 4, ownerTag, list);
    // The growth can only be written once the sprite exists. It is copied as bytes because the
    // extra area is a byte block, and it must start after the basis or it would overwrite it.
    if (s != nullptr) memcpy(s->extra + FXSPRITE_BASIS_BYTES, &growth, 4);
    return s;
}

// The parameters hold pointers to the coordinates and not their values, so the three floats must
// stay valid for as long as the emitter reads them. The timed flag is set for every lifetime, so 0
// has no special meaning here as it has in blood_startDrip.
TrackingEmitter* blood_createTrackingSpray(float* pointerX, float* pointerY, float* pointerZ, s32 lifetime,
                                           s32 ownerTag, s32 list) {
    TrackingEmitterParams p;
    memset(&p, 0, sizeof p);
    p.pointerX = pointerX, p.pointerY = pointerY, p.pointerZ = pointerZ;
    p.size = 10.3f;
    p.rate = 0.5009f;
    p.lifetime = (s16)lifetime;
    p.flags = TRACKER_TIMED | TRACKER_RUN_BEHAVIOUR;
    p.spawnKind = 5;
    p.messageClass = 2;
    p.behaviour = -1;
    return emitter_createTracker(&p, 0, ownerTag, list);
}

// Sends one sprite against the given d vector at 0.247 to 0.359 of its length. It uses the
// emitter's own list, whereas the joint emitters' spawn routines below put their particles in list
// 1.
void blood_trackerSprayParticle(ObjectHeader* emitter, float x, float y, float z, float dx, float dy, float dz) {
    float f = (247.0f + math_randomUnit() * 112.0f) * 0.001f;
    Vec3f v = {-dx * f, -dy * f, -dz * f};
    Vec3f at = {x, y, z};
    s32 life = math_randomRange(25, 15);
    float gravity = math_randomUnit() * 0.27f - 0.31f;
    float size = 129.0f + math_randomUnit() * 119.0f;
    s32 alpha = math_randomRange(155, 100);
    particle_spawnSprite(&at, &v, 0, life, gravity, size, 1.0f, 1.0f, alpha, 0, 1, 0, 1, 0, emitter->ownerTag,
                         emitter->list);
}

// ---- Drip and spray emitters ----

struct BloodEmitterRow {
    s32 messageFirst;  // 0 none
    u8 joint;
    Vec3f offset;
    float size;
    float rate;
    u8 spawnKind;
    u8 emitterClass;
};

// Shared by the four starters below: the row holds what is fixed for an emitter, the arguments
// what varies. The callers have already ruled out a null character.
static Emitter* blood_jointEmitter(Character* ch, const BloodEmitterRow* r, float rate, s32 lifetime, u8 flags,
                                   s32 extraBytes, s32 ownerTag, s32 list) {
    // Goes out before emitter_create, so that the message is not aimed at the emitter about to be
    // made.
    if (r->messageFirst != 0) object_sendAboutToKind(EMITTER_KIND, ch, r->messageFirst);
    EmitterParams p;
    memset(&p, 0, sizeof p);
    p.followedId = ch->id;
    p.followed = ch;
    p.joint = r->joint;
    p.offset = r->offset;
    p.size = r->size;
    p.rate = rate;
    // Narrowed to 16 bits. Whether the lifetime counts is decided by EMITTER_TIMED in the flags,
    // not by its value.
    p.lifetime = (s16)lifetime;
    p.flags = flags;
    p.spawnKind = r->spawnKind;
    p.behaviour = -1;
    p.emitterClass = r->emitterClass;
    return emitter_create(&p, extraBytes, ownerTag, list);
}

Emitter* blood_startDrip(Character* ch, s32 lifetime, s32 ownerTag, s32 list, float rate) {
    static const BloodEmitterRow row = {MSG_END_DRIP, 1, {0, 0, 0}, 15.4f, 0, 6, DRIP_CLASS};
    if (ch == nullptr) return nullptr;
    // Lifetime 0 asks for a drip without a time limit: the timed flag is left out, though 300 is
    // still stored.
    if (lifetime == 0) return blood_jointEmitter(ch, &row, rate, 300, EMITTER_AT_JOINT, 0, ownerTag, list);
    return blood_jointEmitter(ch, &row, rate, lifetime, EMITTER_AT_JOINT | EMITTER_TIMED, 0, ownerTag, list);
}

Emitter* blood_startPlayerDrip(Character* ch, s32 ownerTag, s32 list) {
    static const BloodEmitterRow row = {MSG_REPLACE_SPRAY, 1, {0, 0, 0}, 9.8f, 0, 10, 9};
    if (ch == nullptr) return nullptr;
    return blood_jointEmitter(ch, &row, 0.143f, 320, EMITTER_AT_JOINT | EMITTER_TIMED, 0, ownerTag, list);
}

// Starts a spray only for characters whose blood leaves marks, and returns null for the others.
Emitter* blood_startSprayEmitter(Character* ch, s32 ownerTag, s32 list) {
    static const BloodEmitterRow row = {MSG_REPLACE_SPRAY, 2, {0, -27, 16}, 15.0f, 0, 8, 7};
    if (ch == nullptr) return nullptr;
    s32 k = blood_kindForCharacter(ch);
    // The kind must be tested first, because BLOOD_NONE is not a row of the table.
    if (k == BLOOD_NONE || BloodKindInfoTable[k].groundStyle == BLOOD_STYLE_NO_MARKS) return nullptr;
    s32 lifetime = math_randomRange(40, 20);
    Emitter* e = blood_jointEmitter(ch, &row, 0.448f, lifetime, EMITTER_AT_JOINT | EMITTER_TIMED, 1, ownerTag, list);
    // The one extra byte requested above: 1 for the second ground style, else 0. blood_spraySpawn
    // depends on it.
    if (e != nullptr) e->extra[0] = BloodKindInfoTable[k].groundStyle == BLOOD_STYLE_SECOND ? 1 : 0;
    return e;
}

Emitter* blood_startNeckDrip(Character* ch, s32 ownerTag, s32 list) {
    // The first value is 0, so no message is sent and an emitter already running is left alone.
    // Joint and offset are those of the spray emitter.
    static const BloodEmitterRow row = {0, 2, {0, -27, 16}, 9.8f, 0, 9, 8};
    if (ch == nullptr) return nullptr;
    return blood_jointEmitter(ch, &row, 0.143f, 300, EMITTER_AT_JOINT, 0, ownerTag, list);
}

// One random number picks the outcome: below 0.15 nothing, from there to 0.25 a system preset in a
// random direction, and above that a sprite thrown against d, so about 15, 10 and 75 percent.
void blood_dripSpawn(ObjectHeader* emitter, float x, float y, float z, float dx, float dy, float dz) {
    Vec3f at = {x, y, z};
    float r = math_randomUnit();
    if (r < 0.15f) return;
    if (r < 0.25f) {
        s32 a = (s32)(port_traced_random_next() & 0xFF);
        s32 b = (s32)math_randomBelow(128);
        float s = (20.0f + math_randomUnit() * 80.0f) * 0.1f;
        // A direction from byte angles, with b - 63 as the pitch. At b = 63 the drop leaves level,
        // at b = 127 straight down, and at b = 0 almost straight up. The speed s lies between 2
        // and 10.
        Vec3f v = {math_cosByteWrapped(a - 64) * math_cosByteWrapped(b - 63) * s, -math_cosByteWrapped(b - 127) * s,
                   math_cosByteWrapped(a) * math_cosByteWrapped(b - 63) * s};
        s32 life = math_randomRange(60, 40);
        s32 byte = math_randomRange(155, 100);
        float valueA = 0.21f + math_randomUnit() * 0.406f;
        float valueB = 3.1f + math_randomUnit() * 4.0f;
        s32 particles = math_randomRange(3, 4);
        s32 flag = math_randomUnit() > 0.0f;
        particle_spawnSystemPreset(&at, &v, life, byte, valueA, valueB, 1.0f, 1.0f, particles, flag, 0, 0, nullptr, 16,
                                   15, 0, emitter->ownerTag, 1);
        return;
    }
    Vec3f v = {-dx * 0.103f, -dy * 0.103f, -dz * 0.103f};
    s32 life = math_randomRange(60, 30);
    float gravity = math_randomUnit() * 0.602f - 1.045f;
    float size = 77.0f + math_randomUnit() * 219.0f;
    s32 alpha = math_randomRange(155, 100);
    // True for roughly one drip in five.
    s32 side = math_randomUnit() > 0.805f;
    particle_spawnSprite(&at, &v, 0, life, gravity, size, 1.0f, 1.0f, alpha, side, 0, 0, 1, 0, emitter->ownerTag, 1);
}

// Only for emitters that carry at least one extra byte, as those from blood_startSprayEmitter do,
// since extra[0] is read without a test.
void blood_spraySpawn(ObjectHeader* emitter, float x, float y, float z, float dx, float dy, float dz) {
    Vec3f at = {x, y, z};
    Vec3f v = {-dx * 0.205f, -dy * 0.205f, -dz * 0.205f};
    s32 life = math_randomRange(20, 30);
    float gravity = math_randomUnit() * 0.497f - 1.0f;
    float size = 109.0f + math_randomUnit() * 152.0f;
    s32 alpha = math_randomRange(155, 100);
    s32 side = (s32)(port_traced_random_next() & 1);
    particle_spawnSprite(&at, &v, ((Emitter*)emitter)->extra[0], life, gravity, size, 1.7f, 1.7f, alpha, side, 0, 0, 1,
                         0, emitter->ownerTag, 1);
}

void blood_neckDripSpawn(ObjectHeader* emitter, float x, float y, float z, float dx, float dy, float dz) {
    Vec3f at = {x, y, z};
    Vec3f v = {-dx * 0.13f, -dy * 0.13f, -dz * 0.13f};
    s32 life = math_randomRange(10, 15);
    float gravity = math_randomUnit() * 0.126f - 0.702f;
    float size = 142.0f + math_randomUnit() * 202.0f;
    s32 alpha = math_randomRange(137, 44);
    s32 side = (s32)(port_traced_random_next() & 1);
    particle_spawnSprite(&at, &v, 0, life, gravity, size, 1.7f, 1.7f, alpha, side, 0, 0, 1, 0, emitter->ownerTag, 1);
}

// Shares the neck drip's particle, so a change to blood_neckDripSpawn alters both.
void blood_playerDripSpawn(ObjectHeader* emitter, float x, float y, float z, float dx, float dy, float dz) {
    blood_neckDripSpawn(emitter, x, y, z, dx, dy, dz);
}
