// Hit spheres on characters' joints, reach and ray tests against them, and
// the line attack.
#include "game/collision/collision_spheres.h"

#include "game/characters/character.h"
#include "game/characters/character_kinds.h"
#include "game/characters/character_slots.h"
#include "game/objects/moneyfx.h"
#include "game/characters/hit.h"
#include "game/characters/character_spawn.h"
#include "game/characters/character_face.h"
#include "game/characters/character_look.h"
#include "game/characters/character_fade.h"
#include "game/characters/character_route.h"
#include "game/characters/character_status.h"
#include "game/characters/character_death.h"
#include "game/characters/character_motion.h"
#include "game/collision/lookat.h"
#include "game/core/geometry.h"
#include "game/core/math_trig.h"
#include "port_ram.h"

namespace {

// Joint matrices lie back to back, 64 bytes each, so joint 3 starts 192 bytes in.
constexpr s32 JOINT_MATRIX_SIZE = 64;
constexpr float LINE_MARGIN = 10.0f;

// Steps in bytes and does no checking: callers must have ruled out null joints first, as both
// sphere tests do on entry.
const void* jointMatrix(const Character* ch, s32 joint) {
    return (const u8*)ch->joints + joint * JOINT_MATRIX_SIZE;
}

// Only the centre goes through the joint's matrix. The sphere's radius does not, which is why
// callers multiply it by the target's scaleX themselves.
void sphereCentre(const Character* ch, const HitSphere* s, Vec3f* out) {
    Vec3f offset = {(float)s->offset[0], (float)s->offset[1], (float)s->offset[2]};
    mtx_localToWorld(&offset, out, jointMatrix(ch, s->joint));
}

}  // namespace

// Several kinds may share one set: kinds 0 to 4 all use set 1. The searches take the first
// matching row, so a kind listed twice would use its earlier row.
const HitSphereKind collision_hitSphereKinds[HIT_SPHERE_KIND_ENTRIES] = {
    {83, 0, 0},   {0, 1, 0},    {1, 1, 0},    {2, 1, 0},    {3, 1, 0},    {4, 1, 0},
    {59, 2, 0},   {90, 3, 0},   {116, 3, 0},  {122, 3, 0},  {117, 4, 0},  {128, 5, 0},
    {136, 6, 0},  {144, 7, 0},  {150, 8, 0},  {159, 10, 0}, {160, 10, 0}, {156, 11, 0},
    {157, 11, 0}, {178, 11, 0}, {180, 11, 0}, {176, 11, 0}, {177, 11, 0},
};

// Indexed by set, in step with collision_hitSphereSets. The loops trust these counts, so an
// installed array must hold at least that many records.
const u8 collision_hitSphereCounts[HIT_SPHERE_SETS] = {7, 42, 43, 21, 35, 42, 31, 27, 37, 4, 37, 37};
GAME_BSS2 const HitSphere* collision_hitSphereSets[HIT_SPHERE_SETS];

// Returns the row, not the set: kind 90 gives row 7, whose set is 3. It does not look at whether
// the set's records are installed.
s32 collision_sphereSetIndex(const Character* ch) {
    for (s32 i = 0; i < HIT_SPHERE_KIND_ENTRIES; i++)
        if (collision_hitSphereKinds[i].kind == ch->kind) return i;
    return -1;
}

s32 collision_sphereSetOfKind(s32 kind) {
    for (s32 i = 0; i < HIT_SPHERE_KIND_ENTRIES; i++) {
        if (collision_hitSphereKinds[i].kind != kind) continue;
        s32 set = collision_hitSphereKinds[i].set;
        return collision_hitSphereSets[set] != nullptr ? set : -1;
    }
    return -1;
}

// Tests a single point, the tip of the reach, first against one bounding sphere and then against
// the joint spheres in record order. The first sphere touched wins, even if a later one is nearer.
s32 collision_reachHitsSpheres(Character* attacker, Character* target, s32 set, s32 attack, float reach, float radius) {
    if (set < 0 || set >= HIT_SPHERE_SETS || target->joints == nullptr) return 0;
    const HitSphere* spheres = collision_hitSphereSets[set];
    if (spheres == nullptr) return 0;
    const CharacterKindData* data = character_kindDataOf(target->kind);
    if (data == nullptr) return 0;

    float s = attacker->scaleX;
    float p = attacker->pitch * MATH_DEG_TO_RAD;
    float h = attacker->headingDeg * MATH_DEG_TO_RAD;
    float cp = math_cosf(p);
    // Heading 0 points along +Z and a positive pitch lowers the point. With scale 1, pitch 0,
    // heading 90 and reach 50, the point lies 50 units along +X.
    Vec3f reachPoint = {attacker->posX + s * reach * cp * math_sinf(h), attacker->posY - s * reach * math_sinf(p),
                        attacker->posZ + s * reach * cp * math_cosf(h)};

    Vec3f centre = {target->posX, target->posY + data->centreHeight * target->scaleY, target->posZ};
    Vec3f d;
    vec_subtract(&reachPoint, &centre, &d);
    float bound = data->radius * target->scaleX;
    // Rejects distant targets before any joint matrix is used. The swing's radius is not added
    // here, so the point itself must lie within the bound.
    if (bound * bound < vec_dot(&d, &d)) return 0;

    for (s32 i = 0; i < collision_hitSphereCounts[set]; i++) {
        const HitSphere* sphere = &spheres[i];
        Vec3f world;
        sphereCentre(target, sphere, &world);
        // Each radius takes its owner's scale. With both scales 1, a swing of 10 and a sphere of
        // 15 meet up to 25 apart, compared as 625 to avoid a square root.
        float r = s * radius + sphere->radius * target->scaleX;
        vec_subtract(&reachPoint, &world, &d);
        if (vec_dot(&d, &d) > r * r) continue;
        // A guarded target still counts as hit and its joint is returned; only the attack is
        // withheld.
        if (target->guardTimer == 0)
            character_attackAt(attack, character_slotOf(attacker), 0, 0, (s32)target->posX, (s32)target->posY,
                               (s32)target->posZ, nullptr);
        // The added 1 keeps a hit on joint 0 distinct from the 0 that means a miss.
        return sphere->joint + 1;
    }
    return 0;
}

s32 collision_reachHitsKind(Character* attacker, Character** targetOut, s32 attack, s32 kind, float reach,
                            float radius) {
    *targetOut = nullptr;
    for (s32 slot = 0; slot < CHARACTER_SEARCH_SLOTS; slot++) {
        Character* ch = &characters[slot];
        if (ch->classId == 0 || ch->joints == nullptr || ch->kind != kind) continue;
        s32 index = collision_sphereSetIndex(ch);
        if (index < 0) continue;
        // The row must be turned into a set here. The search stops at the first hit, so one call
        // attacks at most one character.
        s32 joint = collision_reachHitsSpheres(attacker, ch, collision_hitSphereKinds[index].set, attack, reach, radius);
        if (joint != 0) {
            *targetOut = ch;
            return joint;
        }
    }
    return 0;
}

s32 collision_rayHitsActorSpheres(Character* target, const Vec3f* start, const Vec3f* end, Vec3f* hitOut,
                                  Vec3f* normalOut, Vec3f* centreOut, float* distanceOut, s32* sphereOut,
                                  s32* jointOut, s32* priorityOut, Vec3f* offsetOut) {
    if (target->joints == nullptr) return -1;
    s32 set = collision_sphereSetOfKind(target->kind);
    const CharacterKindData* data = character_kindDataOf(target->kind);
    // Missing kind data also gives -1, since the bounding sphere below needs it.
    if (set < 0 || data == nullptr) return -1;
    const HitSphere* spheres = collision_hitSphereSets[set];

    Vec3f delta, dir;
    vec_subtract(end, start, &delta);
    float length;
    // A segment without a direction counts as a miss.
    if (!vec_normalize(&delta, &dir, &length, nullptr)) return 0;

    Vec3f entry, exit;
    float tEnter, tExit;
    Vec3f bound = {target->posX, target->posY + data->centreHeight * target->scaleY, target->posZ};
    // Because dir has unit length, tEnter is a distance and can be compared with the segment's
    // length. Missing the bounding sphere skips all the joint work.
    if (!math_raySphere(start, &dir, &bound, &entry, data->radius * target->scaleX, &exit, &tEnter, &tExit) ||
        tEnter > length)
        return 0;

    s32 best = -1;
    Vec3f bestEntry = {}, bestCentre = {};
    float bestDistance = 0.0f;
    for (s32 i = 0; i < collision_hitSphereCounts[set]; i++) {
        const HitSphere* sphere = &spheres[i];
        // A set bit in partBits takes that joint's spheres out of the test. Joints from 32 up have
        // no bit and are always tested; the range check also keeps the shift valid.
        if (sphere->joint < 32 && (target->partBits & (1u << sphere->joint)) != 0) continue;
        Vec3f centre;
        sphereCentre(target, sphere, &centre);
        float r = sphere->radius * target->scaleX;
        if (!math_raySphere(start, &dir, &centre, &entry, r, &exit, &tEnter, &tExit) || tEnter > length) continue;
        // A later sphere replaces the choice only if it is nearer and its priority is no lower.
        // After priority 5 at distance 40, priority 3 at 30 is refused, priority 5 at 35 is taken,
        // and priority 10 at 45 is refused for being farther. Record order therefore matters.
        if (best >= 0 && !(tEnter < bestDistance && sphere->priority >= spheres[best].priority)) continue;
        best = i;
        // Copied because the next ray test overwrites entry and tEnter.
        bestEntry = entry;
        bestCentre = centre;
        bestDistance = tEnter;
    }
    if (best < 0) return 0;

    const HitSphere* sphere = &spheres[best];
    if (hitOut != nullptr) *hitOut = bestEntry;
    if (normalOut != nullptr) {
        Vec3f n;
        vec_subtract(&bestEntry, &bestCentre, &n);
        // If the entry point coincides with the centre there is no direction, so the normal
        // becomes zero.
        if (!vec_normalize(&n, normalOut, nullptr, nullptr)) *normalOut = Vec3f{0.0f, 0.0f, 0.0f};
    }
    if (centreOut != nullptr) *centreOut = bestCentre;
    if (distanceOut != nullptr) *distanceOut = bestDistance;
    if (sphereOut != nullptr) *sphereOut = best;
    // The plain joint number, without the 1 that the reach tests add.
    if (jointOut != nullptr) *jointOut = sphere->joint;
    if (priorityOut != nullptr) *priorityOut = sphere->priority;
    if (offsetOut != nullptr) *offsetOut = Vec3f{(float)sphere->offset[0], (float)sphere->offset[1], (float)sphere->offset[2]};
    return 1;
}

s32 collision_findCharacterOnLine(Character* attacker, s32 skipSlot, s32 attack, float fromX, float fromY,
                                  float fromZ, float toX, float toY, float toZ) {
    FloatMatrix view;
    math_lookAtMatrix(&view, fromX, fromY, fromZ, toX, toY, toZ, 0.0f, 1.0f, 0.0f);
    Vec3f delta = {toX - fromX, toY - fromY, toZ - fromZ};
    float length = vec_length(&delta);

    Character* nearest = nullptr;
    s32 nearestDepth = 0;
    for (s32 slot = 0; slot < CHARACTER_SEARCH_SLOTS; slot++) {
        Character* ch = &characters[slot];
        // Guarded characters are passed over entirely here, so one standing behind them can be
        // struck instead.
        if (ch->classId == 0 || slot == skipSlot || ch->health == 0 || ch->guardTimer != 0) continue;
        // relatedSlot counts from one: 3 excludes slot 2, and 0 gives -1, which excludes nobody.
        if (slot == attacker->relatedSlot - 1) continue;
        s32 depth = math_pointInViewBox(&view, ch->posX, ch->posY + ch->centreY, ch->posZ, ch->radius, ch->height,
                                        0.0f, length, LINE_MARGIN, LINE_MARGIN);
        // Only a positive depth counts as inside the box. On equal depths the lower slot stays
        // chosen.
        if (depth > 0 && (nearest == nullptr || depth < nearestDepth)) {
            nearest = ch;
            nearestDepth = depth;
        }
    }
    if (nearest == nullptr) return 0;
    character_attackAt(attack, character_currentSlot, 0, 0, (s32)nearest->posX, (s32)(nearest->posY + nearest->centreY),
                       (s32)nearest->posZ, nullptr);
    // Written after the attack, so this heading stands whatever the call left there.
    nearest->headingTarget = attacker->headingTarget;
    // Means that somebody was found and attacked; the outcome of the attack is not passed on.
    return 1;
}
