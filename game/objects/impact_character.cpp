// Character bursts, shot impacts, landing marks and the sparkle ring. Every
// random draw follows the order the effect was tuned with: a burst draws its
// sounds first, then per gib the disc, the speed factor, the rotation, the
// spin, the gravity and the life.
#include "game/objects/impact_character.h"

#include <cmath>
#include <cstring>

#include "game/Effects/Blood/blood.h"
#include "game/characters/character.h"
#include "game/collision/collision_nodes.h"
#include "game/collision/collision_world.h"
#include "game/core/geometry.h"
#include "game/core/math_random.h"
#include "game/core/math_trig.h"
#include "game/core/view.h"
#include "game/frontend/fade.h"
#include "game/levels/level_setup.h"
#include "game/levels/placement.h"
#include "game/objects/burst_model.h"
#include "game/objects/impact_handlers.h"
#include "game/collision/collision_ground.h"
#include "game/core/math_vec.h"
#include "game/objects/burst_family.h"
#include "game/objects/chartasks.h"
#include "game/objects/effectarea.h"
#include "game/objects/curve.h"
#include "game/objects/partmodel.h"
#include "game/objects/weapons/explosion.h"
#include "game/particles/particle.h"
#include "game/sound/sound_character.h"
#include "game/sound/sound_effects.h"
#include "port_calltrace.h"

namespace {

// Turns hits, landings and character events into sounds, model particles, marks and flashes.
// impact_characterHit works out one ThrowBasis from the character's last movement and hands it to
// each gib and to the player's marks. impact_bulletHit first settles which surface was struck; the
// sound choice then decides whether debris bounces off or sticks. The code keeps no state between
// calls: ownerTag and list are passed down to what is spawned. Since the random draws share one
// sequence, moving a draw or adding an early return changes the effects after it.
enum : s32 {
    SURFACE_BURNS = 14,           // the surface kind that takes burn marks and its own burst sound
    BURST_SOUND_BURNING = 1076,
    BURST_SOUND = 1224,
    BURST_SOUND_SPLIT = 694,      // + random 0..1
    BURST_SOUND_SPLAT = 689,      // + random 0..3
    BURST_SURFACE_REACH = 397,    // a surface nearer than this along the throw lays the gibs' basis
    BURST_LIST_FIRST = 2,         // the blood kind's model list is read from this entry on
    GIB_MOTION = 8,
    GIB_MATRIX = 2,
    GIB_LIGHT_MODE = 1,
    SHOT_RICOCHET_KIND = 1,
    SHOT_THUD_SOUND = 176,
    SHOT_RICOCHET_SOUND = 1113,   // + random 0..2
    SHOT_RICOCHET_QUEUED = 262,   // played instead while the managed one is queued
    SHOT_MOTION_EMBEDDED = 12,
    SPARKLE_SPRITE = 108,
    SPARKLE_GLOW_SPRITE = 121,
    SPARKLE_HOOK = 30,
    SPARKLE_GLOW_HOOK = 31,
    SPARKLE_CLASS = 8,
    SPARKLE_GLOW_CLASS = 9,
    SPARKLE_RAISE = 60,
};

const u32 GIB_FLAGS = 0x21E8;        // gravity, move, spin, life, handler set, fade
const u32 DEBRIS_FLAGS = 0x39E8;
const u32 EMBEDDED_FLAGS = 0x3980;
const u32 SPARKLE_FLAGS = PARTICLE_AGES | PARTICLE_USE_OFFSET | PARTICLE_CLASS_HANDLERS;
const u32 SPARKLE_GEOMETRY = 0x200005;

// The debris model of shot kinds 0..4; kind 5 throws none.
const s32 SHOT_DEBRIS_MODEL[IMPACT_SHOT_KINDS] = {52, 77, 87, 88, 12, -1};

// ---- The burst ----

// The frame the gibs fly out in: an up vector 1000 long and two unit side
// axes spanning the disc around it.
struct ThrowBasis {
    Vec3f up, sideA, sideB;
    bool surface;      // a surface was found along the throw
    // Set by the ray even when the hit is then rejected, so this and surfaceWord mean something
    // only while surface is true.
    s16 triangle[9];
    u32 surfaceWord;
};

void scaleTo(Vec3f* v, float length) {
    const float l = vec_length(v);
    // A zero vector has no direction to keep, and dividing by its length would spoil all three
    // parts.
    if (l == 0.0f) return;
    v->x *= length / l, v->y *= length / l, v->z *= length / l;
}

// Chooses among three frames: straight up for a character that did not move, the surface's own
// axes when one is close along the movement, and otherwise the reverse of the movement.
void throwBasis(const Character* ch, ThrowBasis* b) {
    // Clears surface too, so the two cases without a surface need not set it.
    memset(b, 0, sizeof *b);
    const Vec3f m = {ch->posX - ch->prevX, ch->posY - ch->prevY, ch->posZ - ch->prevZ};
    // A zero movement can serve neither as a ray direction nor as an axis, so it is handled before
    // both uses.
    if (m.x == 0.0f && m.y == 0.0f && m.z == 0.0f) {
        b->up = {0.0f, 1000.0f, 0.0f};
        b->sideA = {1.0f, 0.0f, 0.0f};
        b->sideB = {0.0f, 0.0f, 1.0f};
        return;
    }
    float distance = 0.0f;
    s32 prop = -1;
    // The order of the tests matters: the distance is only set by a hit, and the axes are only
    // built for a near one. If math_triangleAxes fails, the code falls through and writes all
    // three axes afresh.
    if (port_traced_cast_ray(ch->posX, ch->posY, ch->posZ, m.x, m.y, m.z, nullptr, b->triangle, nullptr, nullptr,
                             nullptr, &distance, &prop, &b->surfaceWord, 0.0f) &&
        distance < (float)BURST_SURFACE_REACH && math_triangleAxes(b->triangle, &b->sideA, &b->sideB, &b->up)) {
        // For a movement of (0, -5, 0) and a normal of (0, -1, 0) the dot product is 5, so the
        // normal is turned to (0, 1, 0) and gibs leave the floor upward.
        b->surface = true;
        // The normal faces back against the throw.
        if (b->up.x * m.x + b->up.y * m.y + b->up.z * m.z > 0.0f) b->up = {-b->up.x, -b->up.y, -b->up.z};
        // The lengths are part of the tuning: disc radii such as 759 are measured against an up
        // vector of 1000, and the side axes must be unit length for the radius to hold.
        scaleTo(&b->up, 1000.0f);
        scaleTo(&b->sideA, 1.0f);
        scaleTo(&b->sideB, 1.0f);
        return;
    }
    // With no near surface the gibs fly back the way the character came: a movement of (0, 0, 10)
    // gives an up vector of (0, 0, -1000).
    b->up = {-m.x, -m.y, -m.z};
    scaleTo(&b->up, 1000.0f);
    vec_perpendicularBasis(&b->up, &b->sideA, &b->sideB);
    scaleTo(&b->sideA, 1.0f);
    scaleTo(&b->sideB, 1.0f);
}

// The tuning of one gib group.
struct GibStyle {
    // The factor scales the 1000 long up vector into a velocity, so the body values give about 30
    // to 43 along the axis and the blood values about 5 to 25.
    float factorBase, factorRange;
    // Sets how wide the throw can be. A radius of 759 against the length of 1000 is about 37
    // degrees off the axis.
    float discRadius;
    // spinHalf must stay half of spinRange to keep the spin centred on zero: 38.444 and 19.222
    // give -19.222 to 19.222.
    float spinRange, spinHalf;
    // The range is taken off the base and the result negated, so body gibs get from -1.397 to
    // -0.749.
    float gravityBase, gravityRange;
    // The range is added to the base, ends included: 30 and 20 mean a life of 30 to 50.
    s32 lifeBase, lifeRange;
};
const GibStyle GIBS_BODY = {0.0298f, 0.0132f, 759.0f, 38.444f, 19.222f, 1.397f, 0.648f, 30, 20};
const GibStyle GIBS_BLOOD = {0.0052f, 0.02f, 723.0f, 40.45f, 20.225f, 1.089f, 0.626f, 40, 40};
const s32 GIB_BODY_MODELS[3] = {108, 109, 110};

// Picks a random point on the disc at the tip of the up vector and throws the gib toward it. The
// styles differ only in numbers, so body parts and blood chunks share this path and its order of
// draws.
void throwGib(Character* ch, const Vec3f* from, const ThrowBasis* b, const GibStyle& s, s32 model, s32 ownerTag,
              s32 list) {
    ModelParticleTemplate t;
    memset(&t, 0, sizeof t);
    t.position[0] = from->x, t.position[1] = from->y, t.position[2] = from->z;
    // The radius is drawn evenly, not by area, so gibs gather near the axis.
    const float radius = s.discRadius * math_randomUnit();
    const s32 angle = (s32)(port_traced_random_next() & 0xFF);
    const float c = math_cosByteWrapped(angle) * radius, sn = math_cosByteWrapped(angle - 64) * radius;
    // One factor scales all three parts and so changes the speed but not the direction. A gib at
    // the rim of the body disc is about 1.26 times as fast as one on the axis.
    const float factor = s.factorBase + s.factorRange * math_randomUnit();
    t.velocity[0] = (b->up.x + c * b->sideA.x + sn * b->sideB.x) * factor;
    t.velocity[1] = (b->up.y + c * b->sideA.y + sn * b->sideB.y) * factor;
    t.velocity[2] = (b->up.z + c * b->sideA.z + sn * b->sideB.z) * factor;
    for (s32 i = 0; i < 3; i++) t.rotation[i] = 360.0f * math_randomUnit();
    // Only axes 0 and 2 spin and draw a number; spin[1] keeps the zero from the memset.
    t.spin[0] = s.spinRange * math_randomUnit() - s.spinHalf;
    t.spin[2] = s.spinRange * math_randomUnit() - s.spinHalf;
    t.gravity = -(s.gravityBase - s.gravityRange * math_randomUnit());
    t.flags = GIB_FLAGS;
    t.life = (s16)math_randomRange(s.lifeBase, s.lifeRange);
    t.groundOffset = t.bounce = 1.0f;
    t.width = t.height = 1.0f;
    t.scale[0] = t.scale[1] = t.scale[2] = 1.0f;
    t.alpha = 255;
    t.modelId = (u16)model;
    t.motionHandler = GIB_MOTION;
    t.matrixHandler = GIB_MATRIX;
    t.drawHook = -1;
    t.lightMode = GIB_LIGHT_MODE;
    t.lightOwner = ch;
    t.lightOwnerId = ch->id;
    t.fadeStart = 12;
    t.fadeRate = 21;
    // The result is not needed, as nothing is written behind the particle; a failed spawn just
    // means one gib fewer.
    partmodel_spawn(&t, 0, 0, 0, ownerTag, list);
}

// Plays three sounds together: one chosen by the ground under the character, then one of 694 and
// 695, then one of 689 to 692. The last two each take a draw, so their order counts.
void burstSounds(Character* ch) {
    if (collision_surfaceKind(ch->groundSurface) == SURFACE_BURNS)
        sound_playAtCharacter(BURST_SOUND_BURNING, ch, 32000, 700, 2000);
    else
        sound_playAtCharacter(BURST_SOUND, ch, -32000, 700, 2000);
    sound_playAtCharacter(math_randomRange(BURST_SOUND_SPLIT, 1), ch, 32000, 1000, 3000);
    sound_playAtCharacter(math_randomRange(BURST_SOUND_SPLAT, 3), ch, 32000, 700, 2000);
}

void playerMarks(Character* ch, const Vec3f* at, const ThrowBasis* b, s32 ownerTag, s32 list) {
    if (ch->player == nullptr) return;
    // The flash appears only with a single player, and it comes before the surface test so that a
    // burst in the open still flashes.
    if (playerCountMinusOne == 0) impact_playerFlash(ch->playerNumber, ownerTag, list);
    // The marks lie on the triangle found by throwBasis, which is valid only when this flag is
    // set.
    if (!b->surface) return;
    if (collision_surfaceKind(b->surfaceWord) == SURFACE_BURNS)
        impact_burnMark(b->triangle, at, ownerTag, list);
    else
        explosion_scorchMark(b->triangle, at, ownerTag);
}

// ---- Shots ----

struct ShotSurface {
    // On all paths through findSurface, hittable is set only together with found.
    bool found;
    bool hittable;
    s16 triangle[9];
};

// Settles what the shot struck, either from the triangle the caller passes or by casting a ray
// from the point along the direction. A given triangle counts as hittable without asking for a
// prop flag.
void findSurface(const float* point, const float* direction, const s16* given, ShotSurface* s) {
    memset(s, 0, sizeof *s);
    if (given != nullptr) {
        // The caller's ray has already met this triangle of the world.
        s->found = s->hittable = true;
        memcpy(s->triangle, given, sizeof s->triangle);
        return;
    }
    s32 prop = -1;
    if (!port_traced_cast_ray(point[0], point[1], point[2], direction[0], direction[1], direction[2], nullptr,
                              s->triangle, nullptr, nullptr, nullptr, nullptr, &prop, nullptr, 0.0f)) {
        // The ray was handed this array to write into, so it is cleared to leave nothing behind
        // after a miss.
        memset(s->triangle, 0, sizeof s->triangle);
        return;
    }
    s->found = true;
    s->hittable = prop_hitFlag(prop) != 0;
}

// Kind 1 ricochets unless, on a hittable surface, the coin says thud.
bool shotSound(const float* point, s32 kind, bool hittable) {
    // Other kinds make no sound here and draw no random number. As the result is false, their
    // debris always takes the embedded form.
    if (kind != SHOT_RICOCHET_KIND) return false;
    // The coin is tossed only on a hittable surface; elsewhere the test stops early, no draw is
    // used and the shot ricochets.
    if (hittable && (port_traced_random_next() & 1) == 0) {
        sound_playAt(SHOT_THUD_SOUND, 26000, math_randomRange(0, 499) - 250, 0, 0, (s32)point[0], (s32)point[1],
                     (s32)point[2], 500, 800);
        return false;
    }
    // Picks 1113 to 1115 before the player count is looked at, so the draw is the same in both
    // cases. With one player the picked sound is queued and 262 played at once; with more, the
    // picked sound is played directly.
    s32 id = math_randomRange(SHOT_RICOCHET_SOUND, 2);
    if (playerCountMinusOne == 0) {
        sound_queue(id, (s32)point[0], (s32)point[1], (s32)point[2], 0x4000, 1200, 800, nullptr, 0, 0, 0, 0);
        id = SHOT_RICOCHET_QUEUED;
    }
    sound_playAt(id, 26000, math_randomRange(0, 499) - 250, 0, 0, (s32)point[0], (s32)point[1], (s32)point[2], 500,
                 800);
    return true;
}

// The embedded piece's wobble (motion 12): a timer, the phase, its speed and
// the swing in degrees.
struct EmbeddedWobble {
    // The motion handler finds this record in the particle's extra bytes, so the order and size of
    // the fields are a shared layout.
    s16 timer;
    u8 pad[2];
    float phase, phaseSpeed, amplitude;
};
// Two bytes of timer, two of padding and three floats. shotDebris asks for this many extra bytes
// and copies as many.
static_assert(sizeof(EmbeddedWobble) == 16);

// Spawns one piece in one of two forms: a ricochet flies back and falls, while an embedded piece
// stays at the point, turned along the shot and wobbling. The fields set before the branch serve
// both.
void shotDebris(const float* point, const float* direction, s32 model, bool ricochet, s32 ownerTag, s32 list) {
    ModelParticleTemplate t;
    memset(&t, 0, sizeof t);
    t.groundOffset = t.bounce = 1.0f;
    t.scale[0] = t.scale[1] = t.scale[2] = 1.0f;
    t.width = t.height = 1.0f;
    t.alpha = 255;
    t.modelId = (u16)model;
    t.drawHook = -1;
    memcpy(t.position, point, sizeof t.position);
    if (ricochet) {
        const float speed = 3.0f + 12.0f * math_randomUnit();
        // Sends the piece straight back along the shot. For a direction of length 1 the speed is
        // between 3 and 15.
        for (s32 i = 0; i < 3; i++) t.velocity[i] = -direction[i] * speed;
        t.flags = DEBRIS_FLAGS;
        t.life = (s16)math_randomRange(30, 10);
        // Works out to about -10.16 to 10.16 on each axis.
        for (s32 i = 0; i < 3; i++) t.spin[i] = (203280.0f * math_randomUnit() - 101640.0f) * 0.0001f;
        t.gravity = -(0.744f - 0.449f * math_randomUnit());
        // Replaces the 1.0 set above, for the flying piece only.
        t.width = t.height = 0.65f;
        t.motionHandler = GIB_MOTION;
        partmodel_spawn(&t, 0, 0, 0, ownerTag, list);
        return;
    }
    t.flags = EMBEDDED_FLAGS;
    t.life = 300;
    // The horizontal length lets the pitch come from an arctangent without a division, so a
    // vertical shot needs no special case. A direction of (1, 0, 0) gives pitch 0 and yaw 90
    // degrees.
    const float flat = sqrtf(direction[0] * direction[0] + direction[2] * direction[2]);
    t.rotation[0] = math_atan2(-direction[1], flat) * MATH_RAD_TO_DEG;
    t.rotation[1] = math_atan2(direction[0], direction[2]) * MATH_RAD_TO_DEG;
    // The wobble settles back onto the spin fields: they hold the rest pose.
    memcpy(t.spin, t.rotation, sizeof t.spin);
    t.motionHandler = SHOT_MOTION_EMBEDDED;
    EmbeddedWobble w;
    memset(&w, 0, sizeof w);
    // The wobble starts with a timer of 20 to 35, a swing of 1 to 2 degrees and a phase speed of
    // 0.4 to 2.5. The phase itself starts at zero.
    w.timer = (s16)math_randomRange(20, 15);
    w.amplitude = 1.0f + math_randomUnit();
    w.phaseSpeed = 0.4f + 2.1f * math_randomUnit();
    ModelParticle* p = partmodel_spawn(&t, 0, 0, sizeof w, ownerTag, list);
    // The extra bytes exist only once the particle does, so the wobble is copied in after the
    // spawn and skipped when the spawn fails.
    if (p != nullptr) memcpy(p->extra, &w, sizeof w);
}

// ---- The sparkle ring ----

void sparkleTemplate(ParticleTemplate* t, const Character* ch) {
    memset(t, 0, sizeof *t);
    t->geometrySet = SPARKLE_GEOMETRY;
    t->colour1[0] = t->colour1[1] = t->colour1[2] = t->colour1[3] = 255;
    t->colour2[0] = t->colour2[1] = t->colour2[2] = 255;
    t->brightness = 255;
    t->growFactor = 1.0f;
    t->position = {ch->posX, ch->posY + SPARKLE_RAISE, ch->posZ};
    t->behaviourHook = -1;
    t->deathHook = -1;
    t->preDrawHook = -1;
}

u32 mirrorBits() {
    // Both draws are taken whatever the first one gives, so each call uses up two numbers. The two
    // flips are independent, which gives four variants of a sprite.
    u32 bits = (port_traced_random_next() & 1) ? PARTICLE_MIRROR_X : 0;
    if (port_traced_random_next() & 1) bits |= PARTICLE_MIRROR_Y;
    return bits;
}

}  // namespace

void impact_pulseAt(const Vec3f* point, s32 ownerTag, s32 list) {
    // The values are drawn into locals because C++ does not fix the order in which call arguments
    // are evaluated; drawn inside the call, they could swap places. The ranges are about 8 to 11,
    // 1.305 to 1.708 and 100 to 150.
    const float duration = 8.0f + 3.0f * math_randomUnit();
    const float size = 1.305f + 0.403f * math_randomUnit();
    const float alpha = 100.0f + 50.0f * math_randomUnit();
    burst_pulsingModelParticle(point, ownerTag, list, duration, size, alpha);
}

void impact_growFadeAt(const Vec3f* point, s32 ownerTag, s32 list) {
    const float duration = 15.0f + 4.0f * math_randomUnit();
    // 200 to 255, the upper end being the most that a byte alpha can hold.
    const float alpha = (float)(math_randomRange(200, 55));
    burst_modelParticlesScaled(point, ownerTag, list, duration, 1.3746f, alpha, 0.0f);
}

void impact_burnMark(const s16* triangle, const Vec3f* point, s32 ownerTag, s32 list) {
    // Drawn in the order alpha, life, size, giving 130 to 200, 50 to 80 and about 150 to 250.
    const s32 alpha = 130 + (s32)math_randomBelow(71);
    const s32 life = math_randomRange(50, 30);
    const float size = 150.0f + 100.0f * math_randomUnit();
    burnmark_spawn(alpha, triangle, point, life, size, 0, 1, ownerTag, list);
}

void impact_playerFlash(s32 view, s32 ownerTag, s32 list) {
    // Alpha runs from 200 to 255 and the duration from 25 to 30. The view index is taken as given.
    const s32 alpha = 200 + (s32)math_randomBelow(56);
    const s32 duration = math_randomRange(25, 5);
    fade_startFlash(255, 255, 255, alpha, duration, view, ownerTag, list);
}

void impact_characterHit(Character* ch, s32 ownerTag, s32 list) {
    const s32 bloodKind = blood_kindForCharacter(ch);
    // Leaves before the sounds and before the corpse is made, so a character without a blood kind
    // is not touched at all.
    if (bloodKind == BLOOD_NONE) return;
    burstSounds(ch);
    const Vec3f at = {ch->posX, ch->posY + IMPACT_RAISE, ch->posZ};
    explosion_shakeViews(&at, ownerTag, list);
    explosion_rumblePlayers(&at, ownerTag, list);
    character_makeCorpse(ch);
    // By now the sounds, shaking, rumble and corpse are done; a character without joints gets
    // those but no gibs, marks or model bursts.
    if (ch->joints == nullptr) return;
    ThrowBasis b;
    // Computed once, so that all gibs and the mark agree on one direction and one surface.
    throwBasis(ch, &b);
    for (s32 model : GIB_BODY_MODELS) throwGib(ch, &at, &b, GIBS_BODY, model, ownerTag, list);
    // The kind indexes two tables below, so a value outside them throws body gibs only.
    if (bloodKind >= 0 && bloodKind < BLOOD_KINDS) {
        const s32* models = BloodChunkLists[bloodKind];
        // Starts at entry 2: a list of 5 throws entries 2, 3 and 4, and a list of 2 or fewer
        // throws none.
        for (s32 i = BURST_LIST_FIRST; i < bloodChunkCounts[bloodKind]; i++)
            throwGib(ch, &at, &b, GIBS_BLOOD, models[i], ownerTag, list);
    }
    playerMarks(ch, &at, &b, ownerTag, list);
    impact_pulseAt(&at, ownerTag, list);
    impact_growFadeAt(&at, ownerTag, list);
}

void impact_bulletHit(const float* point, const float* direction, const s16* triangle, s32 kind, s32 ownerTag,
                      s32 list) {
    // The kind indexes the debris table on the next line, so this test has to come first.
    if (kind < 0 || kind >= IMPACT_SHOT_KINDS) return;
    const s32 model = SHOT_DEBRIS_MODEL[kind];
    ShotSurface surface;
    findSurface(point, direction, triangle, &surface);
    // Must run before the debris, which takes its form from the result.
    const bool ricochet = shotSound(point, kind, surface.hittable);
    // The number is drawn for each shot that gets here, whatever the density; a density of 0.25
    // lets about one in four through.
    if (math_randomUnit() < level_fxDensity) impact_bulletSparks(point, ownerTag, list);
    // Debris is left out with three or more players and for a kind whose model is -1.
    if (model >= 0 && playerCountMinusOne < 2) shotDebris(point, direction, model, ricochet, ownerTag, list);
    if (surface.hittable && surface.found) {
        const Vec3f at = {point[0], point[1], point[2]};
        // The mark's size is 15 to 35. The triangle comes from the caller or from the ray in
        // findSurface, and a miss never gets this far.
        blood_spawnQuad(255, surface.triangle, &at, 300, 15.0f + 20.0f * math_randomUnit(), 0, 0, 0, ownerTag, list);
    }
}

void impact_landingMark(Character* ch, s32 ownerTag, s32 list) {
    // A character inside a placement of type 2 or 1 leaves no mark. This is asked first, which
    // saves the ray.
    if (placement_anyContaining(2, ch->posX, ch->posY, ch->posZ) ||
        placement_anyContaining(1, ch->posX, ch->posY, ch->posZ))
        return;
    s16 tri[9];
    s32 prop = -1;
    Vec3f at;
    // Casts straight down from the character. The hit fills both the triangle and the point that
    // the mark and dust use, and ground whose prop lacks the hit flag is passed over.
    if (!port_traced_cast_ray(ch->posX, ch->posY, ch->posZ, 0.0f, -1.0f, 0.0f, nullptr, tri, &at.x, &at.y, &at.z,
                              nullptr, &prop, nullptr, 0.0f) ||
        !prop_hitFlag(prop))
        return;
    impact_landingQuad(tri, &at, ownerTag, list);
    impact_landingDust(&at, ownerTag, list);
}

// The spark cone's record (a burst of particle systems whose two counts are 5
// and 4 shifted by the level's thinning) is a fixed table of the game's that
// no description holds: no sparks.
void impact_bulletSparks(const float* point, s32 ownerTag, s32 list) {
    (void)point, (void)ownerTag, (void)list;
    port_left_out("impact_bulletSparks");
}

// The mark is known only in part (a flat quad, flags 0x9F01, life 100 +
// random 0..50, sprite 6): its size, colours and presets are not, so no
// mark is laid.
void impact_landingQuad(const s16* triangle, const Vec3f* point, s32 ownerTag, s32 list) {
    (void)triangle, (void)point, (void)ownerTag, (void)list;
    port_left_out("impact_landingQuad");
}

// The dust burst's record is a fixed table of the game's: no dust.
void impact_landingDust(const Vec3f* point, s32 ownerTag, s32 list) {
    (void)point, (void)ownerTag, (void)list;
    port_left_out("impact_landingDust");
}

void impact_characterSparkles(Character* ch, s32 ownerTag, s32 list) {
    // 15 to 25 sparkles, each with its own draws.
    const s32 count = math_randomRange(15, 10);
    for (s32 i = 0; i < count; i++) {
        ParticleTemplate t;
        sparkleTemplate(&t, ch);
        t.sprite = SPARKLE_SPRITE;
        t.life = (s16)math_randomRange(8, 13);
        t.alpha = (u8)math_randomRange(100, 155);
        t.sizeX = t.sizeY = 238.0f + 207.0f * math_randomUnit();
        const float speed = 25.0f + 30.0f * math_randomUnit();
        const s32 yaw = (s32)(port_traced_random_next() & 0xFF);
        // The pitch runs from -25 to 10 byte steps, about -35 to +14 degrees, so more of the
        // sparkles head downward than up.
        const s32 pitch = (s32)math_randomBelow(36) - 25;
        const float flat = math_cosByteWrapped(pitch) * speed;
        // Turns yaw, pitch and speed into a vector whose length is still the speed. Yaw 64, pitch
        // 0 and speed 40 give (40, 0, 0).
        t.velocity = {math_cosByteWrapped(yaw - 64) * flat, math_cosByteWrapped(pitch - 64) * speed,
                      math_cosByteWrapped(yaw) * flat};
        t.flags = SPARKLE_FLAGS | mirrorBits();
        t.behaviourHook = SPARKLE_HOOK;
        t.handlerClass = SPARKLE_CLASS;
        // The 12 is the number of extra bytes requested and must match the memcpy below. Ring
        // sparkles carry only the start of FollowParticleData, while the glow gets the whole
        // record.
        Particle* p = particle_spawnFromTemplate(&t, 1, nullptr, 12, ownerTag, list);
        // Goes on to the next sparkle, so a failed spawn does not end the ring or skip the glow.
        if (p == nullptr) continue;
        FollowParticleData d;
        memset(&d, 0, sizeof d);
        d.character = ch, d.characterId = ch->id, d.elapsed = 0.8711f;
        memcpy(p->data, &d, 12);
    }
    // One glow follows the ring, built from a fresh template so that nothing of the last sparkle
    // carries over.
    ParticleTemplate t;
    sparkleTemplate(&t, ch);
    t.sprite = SPARKLE_GLOW_SPRITE;
    t.life = 300;
    t.flags = SPARKLE_FLAGS | mirrorBits();
    t.behaviourHook = SPARKLE_GLOW_HOOK;
    t.handlerClass = SPARKLE_GLOW_CLASS;
    FollowParticleData d;
    memset(&d, 0, sizeof d);
    d.character = ch, d.characterId = ch->id;
    d.duration = 9.0f + 3.0f * math_randomUnit();
    d.growth = 2392.16f;
    d.startAlpha = 100.0f + 80.0f * math_randomUnit();
    // Chosen so that the factor times the duration squared equals the start alpha: with a duration
    // of 10 and an alpha of 150 it is 1.5, and 1.5 times 100 is 150 again.
    d.fadeFactor = d.startAlpha / (d.duration * d.duration);
    Particle* p = particle_spawnFromTemplate(&t, 1, nullptr, sizeof d, ownerTag, list);
    if (p != nullptr) memcpy(p->data, &d, sizeof d);
}
