// The burst members of sprite particles, particle-system presets, droplet
// streams, parameter ribbons, template particles and streaks, and the plane
// record with which the disc members spread their pieces.
#include "game/objects/burst_family.h"

#include <cstdint>
#include <cstring>

#include "game/Effects/DropletStream/dropletstream.h"
#include "game/Effects/ModelEffect/modelfx.h"
#include "game/Effects/Streak/streak.h"
#include "game/Effects/fxsprite.h"
#include "game/core/math_random.h"
#include "game/core/objsprite.h"
#include "game/objects/quad.h"
#include "game/objects/spritespray.h"
#include "game/core/geometry.h"
#include "game/core/math_trig.h"
#include "game/objects/burst_model.h"
#include "port.h"
#include "game/particles/lighting.h"
#include "game/particles/particle_presets.h"
#include "game/particles/particle.h"
#include "game/collision/collision_ground.h"
#include "game/core/math_vec.h"
#include "game/particles/particle_marks.h"
#include "port_calltrace.h"

// Spawns bursts of effects: a burst draws a random member count, then gives each member its own
// random values and hands it to the creator of that effect. Records store such values as a minimum
// and a range. Directions come either from a cone of yaw and pitch, in 256 steps a turn, or from a
// point on a plane's disc. A plane built from a polygon has to pass through burst_completePlane
// before its disc is used, because the velocity sums count on unit axes and a normal of fixed
// length. The order of the draws decides which random value each field receives, so moving a line
// changes the look of a burst.
enum : s32 {
    BURST_NORMAL_LENGTH = 1000,
    BURST_SET8_BLOCK = 60,
};

// The range is passed on as unsigned, so a negative one would turn into a huge range. Callers that
// narrow the result to a byte or a half need min plus range to fit.
static s32 burst_int(s32 min, s32 range) { return min + (s32)burst_randomRange((u32)range); }
// A 16-bit draw: min read unsigned, range signed.
static s32 burst_half(u16 min, s16 range) { return (s16)((u32)min + burst_randomRange((u32)(s32)range)); }
// The mask wraps the sum into one turn: 250 plus a draw of 10 gives 4, and a minimum of -16 with a
// draw of 0 gives 240.
static s32 burst_angle(s32 min, s32 range) { return (s32)(((u32)min + burst_randomRange((u32)range)) & 0xFF); }
// Yaw 0 points along +z and yaw 64 along +x. Positive pitch tips downwards: 64 is straight down
// and 192 straight up.
static Vec3f burst_direction(s32 yaw, s32 pitch, float length) {
    float cp = math_cosByte((u32)pitch & 0xFF), sp = math_sinByte((u32)pitch & 0xFF);
    return {length * cp * math_sinByte((u32)yaw & 0xFF), -length * sp, length * cp * math_cosByte((u32)yaw & 0xFF)};
}
// The same with the wrapped cosine table (sin a = cos(a - 64)).
static Vec3f burst_directionWrapped(s32 yaw, s32 pitch, float length) {
    // Unlike burst_direction this does not mask its angles, so yaw and pitch may arrive negative
    // or above 255 and the table function does the wrapping.
    float cp = math_cosByteWrapped(pitch), sp = math_cosByteWrapped(pitch - 64);
    return {length * cp * math_cosByteWrapped(yaw - 64), -length * sp, length * cp * math_cosByteWrapped(yaw)};
}
static Vec3f burst_scaled(const Vec3f& v, float k) { return {v.x * k, v.y * k, v.z * k}; }

// Makes only a raw plane: the normal and axes have whatever length math_triangleAxes gives them,
// and burst_completePlane brings them to the lengths the disc sums need.
void burst_planeFromPolygon(const BurstPolygon* polygon, BurstPlane* plane) {
    // Assigned, not OR-ed, because callers pass an uninitialised local plane; the two missing
    // flags tell burst_completePlane what is left to do.
    plane->flags = BURST_PLANE_AXES_SET;
    plane->radius = polygon->radius;
    if (!math_triangleAxes(polygon->tri, &plane->axisA, &plane->axisB, &plane->normal)) {
        // A degenerate triangle leaves a plane that cannot be completed.
        plane->normal = plane->axisA = plane->axisB = {0.0f, 0.0f, 0.0f};
        return;
    }
    const Vec3f& n = plane->normal;
    const Vec3f& f = polygon->facing;
    // The triangle's winding may put the normal on either side, so the facing vector decides: a
    // normal of (0, -1, 0) with a facing of (0, 1, 0) has a dot product of -1 and is flipped. The
    // axes can stay, since the disc is sampled over a whole turn.
    if (n.x * f.x + n.y * f.y + n.z * f.z < 0.0f) plane->normal = burst_scaled(n, -1.0f);
}

// Brings the caller's plane to a normal of length 1000 and two unit axes, and returns 0 when a
// vector cannot be normalised or no axes can be found. The flags record each finished stage, so a
// plane may enter with its axes missing, raw or ready.
s32 burst_completePlane(BurstPlane* plane) {
    if (!(plane->flags & BURST_PLANE_NORMAL_SCALED)) {
        Vec3f n;
        if (!vec_normalize(&plane->normal, &n, nullptr, nullptr)) return 0;
        plane->flags |= BURST_PLANE_NORMAL_SCALED;
        // The fixed length makes the disc radius a measure of spread. With radius 1000 a member at
        // the rim leaves at 45 degrees to the normal; with radius 500 the sideways part is at most
        // half the forward part.
        plane->normal = burst_scaled(n, (float)BURST_NORMAL_LENGTH);
        if (!(plane->flags & BURST_PLANE_AXES_SET)) {
            // Without given axes any perpendicular pair will do, as the disc is round. The pair is
            // marked as unit at once and skips the normalising below.
            if (!vec_perpendicularBasis(&plane->normal, &plane->axisA, &plane->axisB)) return 0;
            plane->flags |= BURST_PLANE_AXES_SET | BURST_PLANE_AXES_UNIT;
            return 1;
        }
    } else if (!(plane->flags & BURST_PLANE_AXES_SET)) {
        // Reached when the normal already carries the scaled flag but no axes were given; the
        // normal is then used as it stands.
        if (!vec_perpendicularBasis(&plane->normal, &plane->axisA, &plane->axisB)) return 0;
        plane->flags |= BURST_PLANE_AXES_SET | BURST_PLANE_AXES_UNIT;
        return 1;
    }
    // A finished plane leaves here unchanged, so one plane can serve several bursts.
    if (plane->flags & BURST_PLANE_AXES_UNIT) return 1;
    // The unit flag is set only after both axes succeed, so a plane that fails here is not taken
    // for a finished one later.
    if (!vec_normalize(&plane->axisA, &plane->axisA, nullptr, nullptr)) return 0;
    if (!vec_normalize(&plane->axisB, &plane->axisB, nullptr, nullptr)) return 0;
    plane->flags |= BURST_PLANE_AXES_UNIT;
    return 1;
}

// Returns an offset from the disc's centre plus the normal, all times scale; no world position is
// added, and the callers use it as a velocity. With a normal of 1000, a scale of 0.02 gives 20
// along the normal.
void burst_randomPointOnDisc(const BurstPlane* plane, Vec3f* out, float scale) {
    s32 angle = (s32)(port_traced_random_next() & 0xFF);
    float u, v;
    // The distance from the centre is drawn evenly, not by area, so members crowd towards the
    // middle: about half fall within half the radius, which is a quarter of the disc.
    math_polarXZByte(angle, &u, &v, math_randomUnit() * plane->radius);
    out->x = (plane->axisA.x * u + plane->axisB.x * v + plane->normal.x) * scale;
    out->y = (plane->axisA.y * u + plane->axisB.y * v + plane->normal.y) * scale;
    out->z = (plane->axisA.z * u + plane->axisB.z * v + plane->normal.z) * scale;
}

// Sprite particles ----------------------------------------------------------

// A member's velocity: along a random direction of the cone, or to a random
// point of the plane's disc when there is no cone.
static void burst_velocity(const BurstCone* cone, const BurstPlane* plane, float speedMin, float speedRange,
                           Vec3f* velocity) {
    // The cone wins when there is one. Without it the plane must be present and already completed.
    if (cone != nullptr) {
        s32 yaw = burst_angle(cone->yawMin, cone->yawRange);
        s32 pitch = burst_angle(cone->pitchMin, cone->pitchRange);
        *velocity = burst_direction(yaw, pitch, speedMin + math_randomUnit() * speedRange);
    } else {
        // Here the speed multiplies a vector at least 1000 long, while in a cone it is the length
        // itself. A speed of 0.02 therefore means 20 or more on a disc but 0.02 in a cone, and
        // records cannot be swapped between the two.
        burst_randomPointOnDisc(plane, velocity, speedMin + math_randomUnit() * speedRange);
    }
}

// Shared by the disc and cone entries, which pass null for the source they do not use. A count of
// zero or less spawns nothing.
static void burst_spriteParticles(const BurstCone* cone, const BurstPlane* plane, const BurstSpriteParams* p,
                                  const GroundHit* ground, s32 ownerTag, s32 list) {
    s32 count = burst_int(p->countMin, p->countRange);
    for (s32 i = 0; i < count; i++) {
        Vec3f velocity;
        burst_velocity(cone, plane, p->speedMin, p->speedRange, &velocity);
        float sizeA = p->sizeAMin + math_randomUnit() * p->sizeARange;
        s32 life = burst_int(p->lifeMin, p->lifeRange);
        s32 shade = burst_int(p->shadeMin, p->shadeRange);
        float sizeB = p->sizeBMin + math_randomUnit() * p->sizeBRange;
        // The chance is the share of members that get the flag: 0.25 sets it on about one in four.
        s32 flagA = math_randomUnit() < p->chanceA;
        s32 flagB = math_randomUnit() < p->chanceB;
        particle_spawnSprite(&p->position, &velocity, p->picker, life, sizeA, sizeB, 1.4f, 1.4f, shade, flagA, 1,
                             ground, p->styleByte, flagB, ownerTag, list);
    }
}

// The plane is not const because completing it writes back into it. One that cannot be completed
// drops the whole burst silently, before any random draw.
void burst_spriteParticlesOnPlane(BurstPlane* plane, const BurstSpriteParams* p, const GroundHit* ground,
                                  s32 ownerTag, s32 list) {
    if (!burst_completePlane(plane)) return;
    burst_spriteParticles(nullptr, plane, p, ground, ownerTag, list);
}

// Works on a local plane, so the polygon stays as it was and the plane is completed afresh on each
// call.
void burst_spriteParticlesOnPolygon(const BurstPolygon* polygon, const BurstSpriteParams* p, const GroundHit* ground,
                                    s32 ownerTag, s32 list) {
    BurstPlane plane;
    burst_planeFromPolygon(polygon, &plane);
    burst_spriteParticlesOnPlane(&plane, p, ground, ownerTag, list);
}

// A cone needs no preparation, so this goes straight to the shared loop.
void burst_spriteParticlesInCone(const BurstCone* cone, const BurstSpriteParams* p, const GroundHit* ground,
                                 s32 ownerTag, s32 list) {
    burst_spriteParticles(cone, nullptr, p, ground, ownerTag, list);
}

// Quad sprites on surfaces ---------------------------------------------------

// Each attempt casts a ray of length 100 from the origin in a random
// direction of the cone; a hit on a marked surface nearer than maxDistance
// lays a textured quad there. Missed rays still count as attempts.
void burst_quadSpritesOnSurfaces(const BurstQuadParams* p, s32 ownerTag, s32 list) {
    // This counts rays, not quads, so it is only an upper limit on what appears.
    s32 attempts = burst_int(p->countMin, p->countRange);
    for (s32 i = 0; i < attempts; i++) {
        s32 yaw = burst_angle(p->yawMin, p->yawRange);
        s32 pitch = burst_angle(p->pitchMin, p->pitchRange);
        Vec3f ray = burst_direction(yaw, pitch, 100.0f);
        s16 tri[9];
        Vec3f hit;
        float distance = 0.0f;
        // Starts at -1 so that prop_hitFlag never reads an unset value if the ray leaves it alone.
        s32 prop = -1;
        if (!port_traced_cast_ray(p->origin.x, p->origin.y, p->origin.z, ray.x, ray.y, ray.z, nullptr, tri, &hit.x,
                                  &hit.y, &hit.z, &distance, &prop, nullptr, 0.0f))
            continue;
        // Written as a negated "less than", so a hit exactly at maxDistance is dropped, and so is
        // a distance that is not a number.
        if (!prop_hitFlag(prop) || !(distance < p->maxDistance)) continue;
        float size = p->sizeMin + math_randomUnit() * p->sizeRange;
        // 100 + 155 = 255, so the range ends at the top of a byte and even the faintest quad
        // starts at 100.
        s32 alpha = burst_int(100, 155);
        s32 life = burst_int(p->lifeMin, p->lifeRange);
        // The triangle found by the ray goes along with the hit point, giving the spawner the
        // surface as well as the place.
        particle_spawnQuadSprite(p->picker, alpha, tri, &hit, size, life, 1, 1, 1, ownerTag, list);
    }
}

// Particle-system presets ---------------------------------------------------

static void burst_systemPresets(const BurstCone* cone, const BurstPlane* plane, const BurstPresetParams* p,
                                const GroundHit* ground, s32 ownerTag, s32 list) {
    // Follows the same pattern as burst_spriteParticles: exactly one of cone and plane is set, and
    // the velocity is drawn before the other values.
    s32 count = burst_int(p->countMin, p->countRange);
    for (s32 i = 0; i < count; i++) {
        Vec3f velocity;
        burst_velocity(cone, plane, p->speedMin, p->speedRange, &velocity);
        float scaleA = p->scaleAMin + math_randomUnit() * p->scaleARange;
        // Reading the minimum as unsigned does not lose a negative one: -2 becomes 65534, a draw
        // of 5 makes 65539, and narrowing to 16 bits gives 3.
        s32 life = burst_half((u16)p->lifeMin, p->lifeRange);
        // The shade is wrapped into a byte, not held at its top: 260 would become 4.
        s32 shade = burst_int(p->shadeMin, p->shadeRange) & 0xFF;
        float scaleB = p->scaleBMin + math_randomUnit() * p->scaleBRange;
        s32 valueE = burst_half((u16)p->valueEMin, p->valueERange);
        s32 flag = math_randomUnit() < p->chance;
        // The cast is there because this argument is not taken as a const GroundHit; the record
        // still belongs to the caller.
        particle_spawnSystemPreset(&p->position, &velocity, life, shade, scaleA, scaleB, 1.7f, 1.7f, valueE, flag, 1,
                                   p->preset, (void*)ground, p->styleA, p->styleB, p->styleC, ownerTag, list);
    }
}

// Completes the caller's plane in place, and spawns nothing if that fails.
void burst_systemPresetsOnDisc(BurstPlane* plane, const BurstPresetParams* p, const GroundHit* ground, s32 ownerTag,
                               s32 list) {
    if (!burst_completePlane(plane)) return;
    burst_systemPresets(nullptr, plane, p, ground, ownerTag, list);
}

// Goes through the disc entry, not the shared loop, because the plane built from the polygon still
// has to be completed.
void burst_systemPresetsOnPolygon(const BurstPolygon* polygon, const BurstPresetParams* p, const GroundHit* ground,
                                  s32 ownerTag, s32 list) {
    BurstPlane plane;
    burst_planeFromPolygon(polygon, &plane);
    burst_systemPresetsOnDisc(&plane, p, ground, ownerTag, list);
}

void burst_systemPresetsInCone(const BurstCone* cone, const BurstPresetParams* p, const GroundHit* ground,
                               s32 ownerTag, s32 list) {
    burst_systemPresets(cone, nullptr, p, ground, ownerTag, list);
}

// Droplet streams -------------------------------------------------------------

void burst_particleSystemsInCone(const BurstSet8Params* p, s32 ownerTag, s32 list) {
    // What all streams have in common is set once here; the loop replaces only the capacity and
    // the timer.
    ParticleSystemTemplate t;
    memset(&t, 0, sizeof t);
    t.origin = p->position;
    t.flags = p->systemFlags;
    t.extraIndex = -1;
    s32 count = burst_int(p->countMin, p->countRange);
    for (s32 i = 0; i < count; i++) {
        // The capacity is kept in a byte, so minimum plus range has to stay within 255: 300 would
        // become 44.
        t.capacity = (u8)burst_int(p->elementMin, p->elementRange);
        t.timer = (s16)burst_int(p->timerMin, p->timerRange);
        float floatA = p->floatAMin + math_randomUnit() * p->floatARange;
        float floatB = p->floatBMin + math_randomUnit() * p->floatBRange;
        s32 yaw = burst_angle(p->yawMin, p->yawRange);
        s32 pitch = burst_angle(p->pitchMin, p->pitchRange);
        Vec3f velocity = burst_direction(yaw, pitch, p->speedMin + math_randomUnit() * p->speedRange);
        u8 colourA[4], colourB[4];
        // Each channel has its own draw, so the hue varies as well as the brightness. All of
        // colourA is drawn before colourB.
        for (s32 k = 0; k < 4; k++) colourA[k] = (u8)burst_int(p->colourAMin[k], p->colourARange[k]);
        for (s32 k = 0; k < 4; k++) colourB[k] = (u8)burst_int(p->colourBMin[k], p->colourBRange[k]);
        u8 extra = (u8)burst_int(p->extraMin, p->extraRange);
        // The creation block in its field order.
        u8 block[BURST_SET8_BLOCK];
        // Clearing first matters because the copies below leave gaps: bytes 34 to 35, 51 and 58 to
        // 59 are never written and must not carry stack contents.
        memset(block, 0, sizeof block);
        // The offsets are the layout the creator reads. Copying by bytes also allows fields at odd
        // offsets, such as the colours at 23 and 27.
        memcpy(block + 0, &floatA, 4);
        memcpy(block + 4, &velocity, 12);
        memcpy(block + 16, &floatB, 4);
        memcpy(block + 20, &p->blockHalf, 2);
        block[22] = p->blockByte;
        memcpy(block + 23, colourA, 4);
        memcpy(block + 27, colourB, 4);
        block[31] = extra;
        memcpy(block + 32, p->blockBytes, 2);
        memcpy(block + 36, p->blockWords, 12);
        memcpy(block + 48, &p->blockHalf2, 2);
        block[50] = p->blockByte2;
        memcpy(block + 52, &p->blockWord4, 4);
        memcpy(block + 56, &p->blockHalf3, 2);
        psys_createSet8(&t, 0, block, nullptr, ownerTag, list);
    }
}

// Parameter ribbons -------------------------------------------------------------

static void burst_ribbon(const Vec3f* position, u16 systemFlags, s32 drawWord, s32 timer, s32 elements,
                         float halfWidth, const Vec3f& velocity, float gravity, u8 ribbonFlags, u8 texture,
                         u8 brightness, u8 alpha, s32 fadeWord, const BurstRibbonSteps* steps, s32 lightSets,
                         s32 lightWord, const RibbonRenderBlock* render, s32 ownerTag, s32 list) {
    // Splits the arguments between two records: the template holds what concerns the system
    // (origin, timer, capacity, flags) and the parameters hold what concerns the ribbon's shape
    // and motion. Both are cleared first, so fields not named here are zero.
    ParticleSystemTemplate t;
    memset(&t, 0, sizeof t);
    t.origin = *position;
    t.timer = (s16)timer;
    t.flags = systemFlags;
    t.extraIndex = -1;
    t.capacity = (u8)elements;
    t.lightingWord = (u32)drawWord;
    RibbonParams p;
    memset(&p, 0, sizeof p);
    p.halfWidth = halfWidth;
    // The velocity is taken apart: x and z keep their own speeds, and the vertical part becomes
    // startSpeed.
    p.xSpeed = velocity.x, p.startSpeed = velocity.y, p.zSpeed = velocity.z;
    p.gravity = gravity;
    p.flags = ribbonFlags;
    p.texture = texture;
    p.brightness = brightness;
    p.alpha = alpha;
    // One word packs two halves, the signed start on top and the unsigned rate below: 0x00140100
    // gives a start of 20 and a rate of 256.
    p.fadeStart = (s16)(fadeWord >> 16);
    p.fadeRate = (u16)fadeWord;
    // The masks pass each step as a plain byte value, so one held as -1 would arrive as 255.
    psys_createWithParams(&t, &p, 0, steps->motionStep & 0xFF, steps->fadeStep & 0xFF, steps->endHook & 0xFF,
                          steps->groundHook & 0xFF, steps->altGroundHook & 0xFF, steps->spareByte & 0xFF, lightSets,
                          (u32)lightWord, render, nullptr, ownerTag, list);
}

void burst_particleSystemsBySine(const BurstRibbonParams* p, s32 ownerTag, s32 list) {
    s32 count = burst_int(p->countMin, p->countRange);
    for (s32 i = 0; i < count; i++) {
        // Yaw and pitch stay unmasked 16-bit values, which is why the wrapped direction function
        // is used below.
        s32 yaw = burst_half(p->yawMin, p->yawRange);
        s32 pitch = burst_half(p->pitchMin, p->pitchRange);
        float speed = p->speedMin + math_randomUnit() * p->speedRange;
        s32 alpha = burst_int(p->alphaMin, p->alphaRange);
        // Drawn as a 16-bit value but narrowed to a byte in burst_ribbon, so a record must keep it
        // within 255.
        s32 elements = burst_half(p->elementMin, p->elementRange);
        s32 timer = burst_half(p->timerMin, p->timerRange);
        float halfWidth = p->halfWidthMin + math_randomUnit() * p->halfWidthRange;
        float gravity = p->gravityMin + math_randomUnit() * p->gravityRange;
        Vec3f velocity = burst_directionWrapped(yaw, pitch, speed);
        burst_ribbon(&p->position, p->systemFlags, p->drawWord, timer, elements, halfWidth, velocity, gravity,
                     p->ribbonFlags, p->texture, p->brightness, (u8)alpha, p->fadeWord, &p->steps, p->lightSets,
                     p->lightWord, &p->render, ownerTag, list);
    }
}

// The plainer form of burst_particleSystemsBySine: alpha is taken from the record instead of
// drawn, and the system flags, fade word, lighting, render block and list are fixed in the call.
void burst_particleSystemsAt(const BurstRibbonAtParams* p, s32 ownerTag) {
    s32 count = burst_int(p->countMin, p->countRange);
    for (s32 i = 0; i < count; i++) {
        s32 yaw = burst_half(p->yawMin, p->yawRange);
        s32 pitch = burst_half(p->pitchMin, p->pitchRange);
        float speed = p->speedMin + math_randomUnit() * p->speedRange;
        s32 elements = burst_half(p->elementMin, p->elementRange);
        s32 timer = burst_half(p->timerMin, p->timerRange);
        float halfWidth = p->halfWidthMin + math_randomUnit() * p->halfWidthRange;
        float gravity = p->gravityMin + math_randomUnit() * p->gravityRange;
        Vec3f velocity = burst_directionWrapped(yaw, pitch, speed);
        burst_ribbon(&p->position, PSYS_TIMED, 0, timer, elements, halfWidth, velocity, gravity, p->ribbonFlags,
                     p->texture, p->brightness, p->alpha, 0, &p->steps, 0, 0, &ribbon_sparkRenderBlock, ownerTag, 1);
    }
}

void burst_particleSystemsOnPolygon(const BurstRibbonPolygonParams* p, s32 ownerTag, s32 list) {
    BurstPolygon polygon;
    // The triangle, facing and radius sit loose in the record, so they are gathered into a polygon
    // to reuse the plane code.
    polygon.facing = p->facing;
    memcpy(polygon.tri, p->tri, sizeof polygon.tri);
    polygon.radius = p->discRadius;
    BurstPlane plane;
    burst_planeFromPolygon(&polygon, &plane);
    // Ends before the first random draw when the triangle is degenerate.
    if (!burst_completePlane(&plane)) return;
    s32 count = burst_int(p->countMin, p->countRange);
    for (s32 i = 0; i < count; i++) {
        // The same disc sum as burst_randomPointOnDisc, written out because the draws come in
        // another order: here angle, distance, then speed, while there the caller has already
        // drawn the speed. Calling that function instead would hand the random values to different
        // fields.
        s32 angle = (s32)(port_traced_random_next() & 0xFF);
        float u, v;
        math_polarXZByte(angle, &u, &v, math_randomUnit() * p->discRadius);
        float speed = p->speedMin + math_randomUnit() * p->speedRange;
        s32 alpha = burst_int(p->alphaMin, p->alphaRange);
        s32 elements = burst_half(p->elementMin, p->elementRange);
        s32 timer = burst_half(p->timerMin, p->timerRange);
        float halfWidth = p->halfWidthMin + math_randomUnit() * p->halfWidthRange;
        float gravity = p->gravityMin + math_randomUnit() * p->gravityRange;
        // Needs the completed plane: the axes are unit vectors and the normal is 1000 long, so
        // speed is a small factor, not a length.
        Vec3f velocity = {(plane.axisA.x * u + plane.axisB.x * v + plane.normal.x) * speed,
                          (plane.axisA.y * u + plane.axisB.y * v + plane.normal.y) * speed,
                          (plane.axisA.z * u + plane.axisB.z * v + plane.normal.z) * speed};
        burst_ribbon(&p->position, p->systemFlags, p->drawWord, timer, elements, halfWidth, velocity, gravity,
                     p->ribbonFlags, p->texture, p->brightness, (u8)alpha, p->fadeWord, &p->steps, p->lightSets,
                     p->lightWord, &p->render, ownerTag, list);
    }
}

// Template particles ---------------------------------------------------------------

void burst_particlesFromTemplate(const BurstTemplateParams* p, s32 viewMask, s32 ownerTag, s32 list) {
    s32 count = burst_int(p->countMin, p->countRange);
    // Nothing to spawn, so the template is not built at all.
    if (count <= 0) return;
    ParticleTemplate t;
    memset(&t, 0, sizeof t);
    t.geometrySet = p->geometrySet;
    t.geometryClear = p->geometryClear;
    t.renderPreset = p->renderPreset;
    memcpy(t.colour1, p->colour1, 4);
    memcpy(t.colour2, p->colour2, 3);
    t.brightness = p->brightness;
    t.sprite = p->sprite;
    t.fadeStart = p->fadeStart;
    t.fadeRate = p->fadeRate;
    t.growStart = p->growStart;
    t.growFactor = p->growFactor;
    t.position = p->position;
    t.flags = p->flags;
    // One half packs both modes, the primary in the high byte and the environment in the low:
    // 0x0308 gives 3 and 8.
    t.primMode = (u8)(p->colourModes >> 8);
    t.envMode = (u8)p->colourModes;
    t.behaviourHook = p->behaviourHook;
    t.deathHook = p->deathHook;
    t.preDrawHook = -1;
    t.viewMask = (u8)viewMask;
    for (s32 i = 0; i < count; i++) {
        // From here on only the drawn fields change. Whatever was set above the loop is shared by
        // all the members.
        s32 yaw = burst_angle(p->yawMin, p->yawRange);
        s32 pitch = burst_angle(p->pitchMin, p->pitchRange);
        t.velocity = burst_direction(yaw, pitch, p->speedMin + math_randomUnit() * p->speedRange);
        t.life = (s16)burst_int(p->lifeMin, p->lifeRange);
        t.animSpeed = burst_int(p->animSpeedMin, p->animSpeedRange);
        // A single draw feeds both sides, which keeps each particle square.
        t.sizeX = t.sizeY = p->sizeMin + math_randomUnit() * p->sizeRange;
        t.gravity = p->gravityMin + math_randomUnit() * p->gravityRange;
        t.alpha = (u8)burst_int(p->alphaMin, p->alphaRange);
        // The 4 asks for as many extra bytes as the next line fills, so the two sizes must change
        // together. The spawner may return null, and that member is then skipped.
        Particle* made = particle_spawnFromTemplate(&t, p->typeByte, nullptr, 4, ownerTag, list);
        if (made != nullptr) memcpy(made->data, &p->tailWord, 4);
    }
}

// Streaks -------------------------------------------------------------------

void burst_streaksFromRecord(const BurstStreakParams* p, s32 ownerTag) {
    // There is no early return here; a count of zero or less simply never enters the loop.
    s32 count = burst_int(p->countMin, p->countRange);
    StreakParams s;
    memset(&s, 0, sizeof s);
    s.start = p->start;
    memcpy(s.wideColour, p->wideColour, 4);
    memcpy(s.tipColour, p->tipColour, 4);
    s.flags = p->flags;
    s.presets = p->presets;
    s.fadeStart = p->fadeStart;
    s.fadeRate = p->fadeRate;
    for (s32 i = 0; i < count; i++) {
        s32 yaw = burst_angle(p->yawMin, p->yawRange);
        s32 pitch = burst_angle(p->pitchMin, p->pitchRange);
        // The direction has a fixed length of 10, so the variety in speed comes only from
        // wideSpeed and tipSpeed. Those are drawn apart, so the two may differ within one streak.
        s.direction = burst_direction(yaw, pitch, 10.0f);
        s.wideSpeed = p->wideSpeedMin + math_randomUnit() * p->wideSpeedRange;
        s.tipSpeed = p->tipSpeedMin + math_randomUnit() * p->tipSpeedRange;
        s.life = (s16)burst_int(p->lifeMin, p->lifeRange);
        s.halfWidth = p->halfWidthMin + math_randomUnit() * p->halfWidthRange;
        // Narrowed to a byte, so the record's alpha minimum plus range must not pass 255.
        s.alpha = (u8)burst_int(p->alphaMin, p->alphaRange);
        fxk44_create(&s, p->typeByte, 0, ownerTag, 0);
    }
}

// Kind-5 sprites -------------------------------------------------------------

void burst_kind5SpritesFromRecord(const BurstKind5Params* p, s32 ownerTag, s32 list) {
    s32 count = burst_int(p->countMin, p->countRange);
    if (count <= 0) return;
    SpriteRecord r;
    memset(&r, 0, sizeof r);
    // The image is stored as a number and is widened through uintptr_t before it becomes a
    // pointer.
    r.image = (const void*)(uintptr_t)p->image;
    r.animSpeed = (s16)p->frameSpeed;
    const float at[3] = {p->position.x, p->position.y, p->position.z};
    u8 fraction[3];
    for (s32 i = 0; i < 3; i++) {
        // Splits a coordinate into a whole part and 256ths: 12.75 gives 12, and 12.75 x 256 =
        // 3264, whose low byte is 192, or three quarters.
        r.pos[i] = (s16)(s32)at[i];
        fraction[i] = (u8)(s32)(at[i] * 256.0f);
    }
    r.fracX = fraction[0], r.fracY = fraction[1], r.fracZ = fraction[2];
    r.frameHook = (s8)p->hookByte;
    r.colour[0] = r.colour[1] = r.colour[2] = p->shade;
    r.colour[3] = p->alpha;
    r.flags = p->spriteFlags;
    for (s32 i = 0; i < count; i++) {
        // burst_half can return a negative angle; the mask brings it into 0 to 255 before the
        // quarter-turn shifts below.
        s32 yaw = burst_half(p->yawMin, p->yawRange) & 0xFF;
        s32 pitch = burst_half(p->pitchMin, p->pitchRange) & 0xFF;
        float speed = p->speedMin + math_randomUnit() * p->speedRange;
        r.life = (s16)burst_half(p->lifeMin, p->lifeRange);
        r.gravity = (s16)burst_half(p->gravityMin, p->gravityRange);
        // Kept in a signed byte, so a drawn value of 200 would turn into -56.
        r.fade = (s8)burst_half(p->fadeMin, p->fadeRange);
        // Width and height are drawn separately, so these sprites can come out stretched.
        r.scaleX = (s16)burst_half(p->scaleAMin, p->scaleARange);
        r.scaleY = (s16)burst_half(p->scaleBMin, p->scaleBRange);
        float cp = math_cosByteWrapped(pitch), sp = math_cosByteWrapped(pitch - 64);
        // The same direction as burst_directionWrapped, but cut to whole units towards zero: a
        // component of 0.9 becomes 0, so slow members lose part of their direction.
        r.speedX = (s16)(s32)(speed * cp * math_cosByteWrapped(yaw - 64));
        r.speedZ = (s16)(s32)(speed * cp * math_cosByteWrapped(yaw));
        r.speedY = (s16)(s32)(-speed * sp);
        objsprite_createExtended(&r, 0, 0, -1, ownerTag, list);
    }
}

// Effect sprites on a triangle's disc -------------------------------------------

void burst_fxSpritesOnPolygon(const BurstFxSpriteParams* p, s32 ownerTag, s32 list) {
    BurstPolygon polygon;
    polygon.facing = p->facing;
    memcpy(polygon.tri, p->tri, sizeof polygon.tri);
    polygon.radius = p->discRadius;
    BurstPlane plane;
    burst_planeFromPolygon(&polygon, &plane);
    // A degenerate triangle yields no sprites; the template below is not even filled.
    if (!burst_completePlane(&plane)) return;
    FxSpriteTemplate t;
    memset(&t, 0, sizeof t);
    t.spriteId = p->spriteWord[0];
    t.variant = p->spriteWord[1];
    t.renderPreset = p->spriteWord[2];
    t.combinePreset = p->spriteWord[3];
    // Sets all the colour bytes, the fourth included; the varying opacity goes through the
    // separate alpha field in the loop.
    memset(t.colour, 255, sizeof t.colour);
    t.position = p->position;
    t.scale = {1.0f, 1.0f, 1.0f};
    // One flag bit is forced on for every sprite of this burst, whatever the record holds.
    t.flags = (u32)p->spriteFlags | 0x8000000u;
    t.brightness = 255;
    t.primMode = (u8)(p->colourModes >> 8);
    t.envMode = (u8)p->colourModes;
    // Packed like the ribbon's fade word, but here the low half is read as signed too, so a rate
    // of 0x8000 or more comes out negative.
    t.fadeStart = (s16)(p->fadeWord >> 16);
    t.fadeRate = (s16)p->fadeWord;
    s32 count = burst_int(p->countMin, p->countRange);
    for (s32 i = 0; i < count; i++) {
        // Angle, distance and speed are drawn in the same order as in
        // burst_particleSystemsOnPolygon.
        s32 angle = (s32)(port_traced_random_next() & 0xFF);
        float u, v;
        math_polarXZByte(angle, &u, &v, math_randomUnit() * p->discRadius);
        float speed = p->speedMin + math_randomUnit() * p->speedRange;
        // Life is drawn as a float and cut to a whole number, unlike the integer draws of the
        // other bursts.
        t.life = (s16)(s32)(p->lifeMin + math_randomUnit() * p->lifeRange);
        t.halfWidth = t.halfHeight = p->halfSizeMin + math_randomUnit() * p->halfSizeRange;
        // Steps through x, y and z as an array, which relies on the three floats lying next to
        // each other in Vec3f. Each gets its own angle in degrees.
        for (s32 k = 0; k < 3; k++) (&t.rotation.x)[k] = math_randomUnit() * 360.0f;
        t.alpha = (u8)burst_int(p->alphaMin, p->alphaRange);
        // Not cleared first, so a field added to this struct holds garbage unless it is set in
        // this loop.
        BurstFxSpriteExtra e;
        e.value = p->valueMin + math_randomUnit() * p->valueRange;
        // Centres the spin on zero: with a spin of 3, draws of 0, 0.5 and nearly 1 give -3, 0 and
        // nearly 3. Y gets no spin.
        e.spinX = 2.0f * p->spin * math_randomUnit() - p->spin;
        e.spinZ = 2.0f * p->spin * math_randomUnit() - p->spin;
        e.spinY = 0.0f;
        // Two separate random bits form a value from 0 to 3, so the four variants are equally
        // likely.
        s32 imageFlags = (s32)(port_traced_random_next() & 1) | (s32)(port_traced_random_next() & 1) << 1;
        e.velocity = {(plane.axisA.x * u + plane.axisB.x * v + plane.normal.x) * speed,
                      (plane.axisA.y * u + plane.axisB.y * v + plane.normal.y) * speed,
                      (plane.axisA.z * u + plane.axisB.z * v + plane.normal.z) * speed};
        e.extraWord = p->extraWord;
        FxSprite* s = fxsprite_create(&t, nullptr, 25, 0, 0, 23, imageFlags, p->lightSets, (u32)p->lightWord,
                                      (s32)sizeof e, ownerTag, list);
        // The extra bytes can be filled only once the sprite exists, and a refused sprite is
        // skipped while the loop goes on.
        if (s != nullptr) memcpy(s->extra, &e, sizeof e);
    }
}

// ---- Model effects in a cone ----

// A template word's four bytes in the game's order (r, g, b, a).
static void burst_wordBytes(u32 word, u8* out) {
    // Shifting gives the same order on any host: 0x11223344 becomes 0x11, 0x22, 0x33, 0x44. A
    // plain memcpy would reverse it on a little-endian machine.
    out[0] = (u8)(word >> 24), out[1] = (u8)(word >> 16), out[2] = (u8)(word >> 8), out[3] = (u8)word;
}

void burst_modelEffectsInCone(const BurstModelFxParams* p, s32 ownerTag, s32 list) {
    const s32 count = burst_int(p->countMin, p->countRange);
    if (count <= 0) return;
    ModelEffectParams t;
    memset(&t, 0, sizeof t);
    // Bit 1 is forced on whatever the record says; the record's other flags pass through.
    t.flags = (u8)(p->effectFlags | 0x2);
    t.updateHook = 0;
    t.checkHook = 1;
    t.preDrawHook = -1;
    t.postDrawHook = -1;
    t.model = p->templateWordA;
    t.modelVariant = p->templateWordB;
    // From here to the environment mode the drawing state is fixed, so each effect of this burst
    // is drawn alike apart from its model, colours and fade.
    t.geometryClear = 0x220405;
    t.geometrySet = 0x40200;
    t.renderModeRow = 1;
    t.combinePreset = 56;
    t.renderModeB = 0x80;
    t.renderModeC = 0x20;
    t.envColourMode = 8;
    burst_wordBytes(p->templateWordC, t.colourA);
    burst_wordBytes(p->templateWordD, t.colourB);
    t.lightMode = 2;
    t.position = p->position;
    t.fadeStart = (s16)p->templateHalfA;
    t.fadeRate = p->templateHalfB;
    for (s32 i = 0; i < count; i++) {
        t.timer = (s16)burst_half(p->timerMin, p->timerRange);
        ModelEffectMotionBlock m;
        // Cleared for each member, so nothing carries over from the one before.
        memset(&m, 0, sizeof m);
        // A random starting attitude in degrees on each axis, so that pieces of the same model do
        // not look alike.
        m.angles.x = 360.0f * math_randomUnit();
        m.angles.y = 360.0f * math_randomUnit();
        m.angles.z = 360.0f * math_randomUnit();
        m.scale = p->floatAMin + math_randomUnit() * p->floatARange;
        // Masked because the draw is a signed 16-bit value and the angles are wanted as bytes.
        const s32 yaw = burst_half(p->yawMin, p->yawRange) & 0xFF;
        const s32 pitch = burst_half(p->pitchMin, p->pitchRange) & 0xFF;
        math_directionFromByteAngles(yaw, pitch, &m.velocity, p->lengthMin + math_randomUnit() * p->lengthRange);
        // Each axis has its own minimum and range, so a record can favour spinning about one of
        // them.
        m.spin.x = p->scaleMin[0] + math_randomUnit() * p->scaleRange[0];
        m.spin.y = p->scaleMin[1] + math_randomUnit() * p->scaleRange[1];
        m.spin.z = p->scaleMin[2] + math_randomUnit() * p->scaleRange[2];
        m.gravity = p->floatBMin + math_randomUnit() * p->floatBRange;
        // Copies the word's bits as they are, with no numeric conversion; a plain assignment could
        // change the value.
        memcpy(&m.drag, &p->dataWord, sizeof m.drag);
        m.motionFlags = p->dataByte;
        // Drawn last and passed beside the block, separately from the scale held inside it.
        const float size = p->sizeMin + math_randomUnit() * p->sizeRange;
        modelfx_createWithData(&t, &m, (s32)p->modelWord, 0, 0, size, 0, ownerTag, list);
    }
}

// ---- Left-outs ----
// Its game data (template, table or record) is given by no description: it logs once and does nothing.

void altblood_spawnBurst(const Vec3f* pointA, const Vec3f* pointB, const Vec3f* direction, s32 a, s32 b, s32 c, s32 ownerTag, s32 list) {
    (void)pointA, (void)pointB, (void)direction, (void)a, (void)b, (void)c, (void)ownerTag, (void)list;
    port_left_out("altblood_spawnBurst");
}

void altblood_spawnDrops(const Vec3f* position, const GroundHit* ground, s32 ownerTag, s32 list) {
    (void)position, (void)ground, (void)ownerTag, (void)list;
    port_left_out("altblood_spawnDrops");
}

void altblood_spawnDrop(float gravity, float factor, float size, const Vec3f* position, const Vec3f* velocity, s32 alpha, s32 life, s32 flag, const GroundHit* ground, s32 ownerTag, s32 list) {
    (void)gravity, (void)factor, (void)size, (void)position, (void)velocity, (void)alpha, (void)life, (void)flag, (void)ground, (void)ownerTag, (void)list;
    port_left_out("altblood_spawnDrop");
}

void fx_spawnLandingBurst(s32 count, s32 value1, s32 value2, s32 flag, const Vec3f* point, float sizeA, float sizeB, float sizeC, float sizeD, float sizeE, s32 ownerTag, s32 list) {
    (void)count, (void)value1, (void)value2, (void)flag, (void)point, (void)sizeA, (void)sizeB, (void)sizeC, (void)sizeD, (void)sizeE, (void)ownerTag, (void)list;
    port_left_out("fx_spawnLandingBurst");
}

// ---- Bursts whose records are game data the port does not hold ----

// Particle bursts on a disc at the character's ground point.
void fx_groundDiscBurst(Character* ch, s32 ownerTag, s32 list) {
    (void)ch, (void)ownerTag, (void)list;
    port_left_out("fx_groundDiscBurst");
}

// A preset cone burst of model particles at a point on the ground.
void burst_chipsAtPoint(const float* point, const GroundHit* ground, s32 preset, s32 count, s32 ownerTag, s32 list) {
    (void)point, (void)ground, (void)preset, (void)count, (void)ownerTag, (void)list;
    port_left_out("burst_chipsAtPoint");
}
