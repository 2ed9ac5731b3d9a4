// Ray casts against the world and the characters.
#include "game/Effects/Blood/blood.h"
#include "game/Effects/Blood/head_wound.h"
#include "game/characters/character_raycast.h"

#include "game/characters/character.h"
#include "game/characters/character_effect_presets.h"
#include "game/characters/character_services.h"
#include "game/characters/character_sounds.h"
#include "game/characters/animation.h"
#include "game/characters/character_face.h"
#include "game/characters/character_fade.h"
#include "game/characters/character_kinds.h"
#include "game/characters/hit.h"
#include "game/core/math_trig.h"
#include "game/Effects/fxsprite.h"
#include "game/objects/rope.h"
#include "game/objects/weapons/explosion.h"
#include "game/Effects/Streamer/streamer.h"
#include "game/Effects/Impact/shot_impact.h"
#include "game/Effects/Gunfire/spritefx_callbacks.h"
#include "game/flow/lifecycle.h"
#include "game/objects/fxpresets.h"
#include "game/objects/impact_character.h"
#include "port_calltrace.h"
#include "game/collision/collision_ray.h"
#include "game/collision/collision_spheres.h"
#include "game/Effects/Bubbles/bubble_particles.h"
#include "game/core/geometry.h"
#include "game/core/prop.h"
#include "game/levels/attachment_handlers.h"
#include "game/objects/weapons/weapon_fire.h"

namespace {

constexpr float UNLIMITED_DISTANCE = 9999999.0f;

// Filter 4 skips the characters of kind 40 (the test lives with the levels' objects).
s32 rayFilterKind40(Character* candidate, Character*, s32) { return dbobj_raycastFilterKind40(candidate); }

}  // namespace

// Indexed by the filter argument of character_raycast, so the order is part of its interface. A
// non-zero result keeps the candidate, zero skips it.
RayFilter character_rayFilters[RAY_FILTERS] = {raycast_skipKinds, weapon_filterNotKind152, weapon_filterNotAllies,
                                               weapon_filterNotListed, rayFilterKind40};

// Scales y by bodySquash so that the body becomes a sphere, intersects there and scales the points
// back. With a squash of 0.5 and a radius of 10, the body reaches 20 units above and below its
// centre. bodyStretch has to be the reciprocal of bodySquash, or the returned points leave the
// surface.
s32 character_rayHitsBody(const Vec3f* origin, const Vec3f* direction, const Character* ch, Vec3f* entry,
                          Vec3f* exit, float* entryDistance, float* exitDistance) {
    float squash = ch->bodySquash;
    Vec3f o = {origin->x, origin->y * squash, origin->z};
    Vec3f d = {direction->x, direction->y * squash, direction->z};
    Vec3f unit;
    if (!vec_normalize(&d, &unit, nullptr, nullptr)) return 0;
    // The squash applies to the whole world height, as it does for the origin. Scaling bodyCentreY
    // alone would shift the sphere against the ray.
    Vec3f centre = {ch->posX, (ch->bodyCentreY + ch->posY) * squash, ch->posZ};
    float tEnter, tExit;
    if (!math_raySphere(&o, &unit, &centre, entry, ch->bodyRadius, exit, &tEnter, &tExit)) return 0;
    entry->y *= ch->bodyStretch;
    exit->y *= ch->bodyStretch;
    Vec3f v;
    // tEnter and tExit are lengths in squashed space, so the distances are measured again between
    // world points. Otherwise they could not be compared with the world and sphere hits.
    vec_subtract(entry, origin, &v);
    *entryDistance = vec_length(&v);
    vec_subtract(exit, origin, &v);
    *exitDistance = vec_length(&v);
    return 1;
}

// Keeps the nearest hit: the world is cast first, then each character in slot order has to beat
// what is already stored. On a miss the kind is RAYHIT_NONE, the distance stays -1 and the points
// are not set.
s32 character_raycast(Character* caster, RayHit* hit, s32 skipWorld, s32 worldOnly, float ox, float oy, float oz,
                      float dx, float dy, float dz, float maxDistance, s32 bodyOnly, s32 filter, s32 filterArg,
                      u32 skipMask) {
    hit->character = nullptr;
    hit->distance = -1.0f;
    hit->kind = RAYHIT_NONE;
    hit->prop = nullptr;
    hit->surface = 0;
    hit->origin = Vec3f{ox, oy, oz};
    hit->direction = Vec3f{dx, dy, dz};
    if (maxDistance == 0.0f) maxDistance = UNLIMITED_DISTANCE;

    // Each owner remembers its child (the last one in slot order), so that
    // it never takes a hit away from it.
    s8 childOf[CHARACTER_SEARCH_SLOTS];
    for (s32 i = 0; i < CHARACTER_SEARCH_SLOTS; i++) childOf[i] = -1;
    for (s32 i = 0; i < CHARACTER_SEARCH_SLOTS; i++) {
        // Owner numbers are one-based and 0 means no owner: an ownerSlotPlus1 of 3 in slot 5 sets
        // childOf[2] to 5. Owners beyond the searched slots are ignored, which keeps the index
        // inside the array.
        u8 owner = characters[i].ownerSlotPlus1;
        if (owner != 0 && owner <= CHARACTER_SEARCH_SLOTS) childOf[owner - 1] = (s8)i;
    }

    if (!skipWorld) {
        float x, y, z, distance;
        s32 prop;
        u32 surface;
        if (port_traced_cast_ray(ox, oy, oz, dx, dy, dz, nullptr, hit->triangle, &x, &y, &z, &distance, &prop,
                                   &surface, 0.0f) &&
            distance < maxDistance) {
            hit->distance = distance;
            hit->point = Vec3f{x, y, z};
            hit->second = hit->point;
            hit->surface = surface;
            hit->prop = prop >= 0 ? &prop_array[prop] : nullptr;
            hit->kind = RAYHIT_WORLD;
        }
    }
    if (worldOnly) return hit->kind;

    Vec3f origin = {ox, oy, oz};
    Vec3f direction = {dx, dy, dz};
    Vec3f unit = {0.0f, 0.0f, 0.0f};
    vec_normalize(&direction, &unit, nullptr, nullptr);
    // The sphere test takes a segment, so its end must come from the unit vector: direction (0, 0,
    // 2) with a limit of 500 ends 500 units away, not 1000.
    Vec3f end = {ox + unit.x * maxDistance, oy + unit.y * maxDistance, oz + unit.z * maxDistance};
    s32 casterSlot = caster != nullptr ? character_slotOf(caster) : -1;
    // relatedSlot is one-based too; 0 gives -1, which matches no slot, just as a null caster does.
    s32 sourceSlot = caster != nullptr ? caster->relatedSlot - 1 : -1;

    for (s32 slot = 0; slot < CHARACTER_SEARCH_SLOTS; slot++) {
        Character* ch = &characters[slot];
        // Bit s of skipMask leaves out slot s. A character can be hit only while bit 0x40 of its
        // flagsB is set.
        if ((skipMask & (1u << slot)) != 0 || slot == sourceSlot || ch->classId == 0 || slot == casterSlot ||
            ch->kindMode == 3 || (ch->flagsB & 0x40) == 0)
            continue;
        // The unsigned comparison also catches negative numbers, so a filter outside the table
        // rejects every character instead of reading past the array.
        if (filter != RAY_NO_FILTER &&
            ((u32)filter >= RAY_FILTERS || !character_rayFilters[filter](ch, caster, filterArg)))
            continue;

        Vec3f entry, second, centre = {}, offset;
        float distance, exitDistance;
        s32 sphere = 0, joint = 0, priority = 0;
        u8 kind = RAYHIT_BODY;
        s32 found;
        if (bodyOnly) {
            found = character_rayHitsBody(&origin, &direction, ch, &entry, &second, &distance, &exitDistance);
        } else {
            found = collision_rayHitsActorSpheres(ch, &origin, &end, &entry, &second, &centre, &distance, &sphere,
                                                  &joint, &priority, &offset);
            // Only a negative result falls back to the body test. A 0 is a final miss, even if the
            // ray crosses the body.
            if (found < 0)
                found = character_rayHitsBody(&origin, &direction, ch, &entry, &second, &distance, &exitDistance);
            else
                kind = RAYHIT_SPHERE;
        }
        // The body test has no length limit of its own, so maxDistance is enforced here.
        if (found <= 0 || distance >= maxDistance) continue;
        // Ties keep the earlier hit: a character at exactly the world's distance loses to the
        // world, and of two equal characters the lower slot wins.
        if (hit->kind != RAYHIT_NONE && distance >= hit->distance) continue;
        // Reached only when this character is nearer than the stored hit, so this is the one case
        // where the nearest does not win.
        if (hit->character != nullptr && childOf[slot] == character_slotOf(hit->character)) continue;

        hit->kind = kind;
        hit->character = ch;
        hit->distance = distance;
        hit->point = entry;
        hit->second = second;
        hit->prop = nullptr;
        // These fields are written for sphere hits only, so check the kind before reading them.
        if (kind == RAYHIT_SPHERE) {
            hit->sphereCentre = centre;
            hit->joint = (s16)joint;
            hit->priority = (u8)priority;
            hit->sphere = (u8)sphere;
        }
    }
    return hit->kind;
}

// ---- Shots ----

namespace {

// The default hit record of each shot kind when it hits a character.
const u8 shotHitCodes[SHOT_KINDS] = {0, 0, 16, 16, 0, 19, 16, 18, 35, 36, 37, 16, 16, 16, 16, 60, 26, 16, 16};

constexpr s32 HEAD_SOUND = 263;
constexpr s32 BEHEAD_SOUND = 170;
constexpr s32 HEAD_HIT_CODE = 32;
constexpr s32 HEAD_HIT_CODE_SCRIPTED = 61;
constexpr s32 SHOT_EFFECT_WORLD = 2, SHOT_EFFECT_CHARACTER = 3;
constexpr float FAR_SHOT = 1000.0f;

// On the world the preset replaces the bullet impact; on a character it comes on top of the blood
// or sparks.
bool effectShot(s32 shot) { return shot == 5 || shot == 9 || shot == 10; }

// The impact kind of a shot on the world.
s32 worldImpactKind(s32 shot) {
    switch (shot) {
    case 2: return 1;
    case 6: return 0;
    case 11: return 3;
    case 12: return 2;
    case 18: return 4;
    default: return 5;
    }
}

bool headless(const Character* victim) { return victim->brain != nullptr && victim->brain->headless != 0; }

// The beheading step (before the sticking step): the hit code it leaves.
s32 behead(Character* victim, const RayHit* hit, s32 shot, s32 code) {
    // These shots leave the head on and the code unchanged. Health drops to 1, which then makes
    // the sticking step in headRules turn the code into HEAD_HIT_CODE. A health of 0 is left
    // alone, so a dead victim is not revived.
    if (shot == 2 || shot == 18) {
        character_playSound(HEAD_SOUND, victim);
        if (victim->health != 0) victim->health = 1;
        return code;
    }
    // Health is untouched here, so the sticking step changes the code only if the victim was
    // already at 1 or below.
    if (shot == 11 || shot == 12) {
        character_playSound(HEAD_SOUND, victim);
        return code;
    }
    character_stripAttachments(victim);
    if (victim->brain != nullptr) victim->brain->headless = 1;
    if (victim->kind == 128 && hit->sphere == 0 && hit->point.y > hit->sphereCentre.y + 5.5f)
        character_playSoundOneShot(739 + (s32)(port_traced_random_next() % 8), victim);
    blood_sprayFromJoint(victim, 255, 1);
    code = HEAD_HIT_CODE;
    // The head code replaces the shot's own code, and these two kinds get a different one while
    // scriptPoint is set.
    if ((victim->kind == 159 || victim->kind == 160) && victim->scriptPoint != 0) code = HEAD_HIT_CODE_SCRIPTED;
    character_playSound(BEHEAD_SOUND, victim);
    if (victim->health != 0) victim->health = 1;
    return code;
}

// The head rules of a sphere hit: the hit code they leave.
s32 headRules(Character* victim, const RayHit* hit, s32 shot, s32 code) {
    const bool head = hit->priority == HIT_SPHERE_HEAD_PRIORITY;
    bool beheads;
    if (game_multiplayer) {
        beheads = head && !headless(victim);
    } else if (victim->kind == 159 || victim->kind == 160) {
        // For these two kinds distance decides: a head hit at 800 beheads, while one at 1200 sets
        // health to 7 and leaves the damage stage alone.
        const bool far = hit->distance > FAR_SHOT;
        if (head && (headless(victim) || far)) {
            if (victim->health != 0) victim->health = 7;
            if (!far) character_setDamageStage(victim, hit->priority);
            beheads = false;
        } else if (head) {
            beheads = true;
        } else {
            if (victim->health != 0) victim->health = 7;
            character_setDamageStage(victim, hit->priority);
            beheads = false;
        }
    } else {
        beheads = head && !headless(victim);
    }
    if (beheads) code = behead(victim, hit, shot, code);
    // The sticking step: the shots that stick an object into the joint hit
    // make a head hit a head hit's code.
    if ((shot == 2 || shot == 11 || shot == 12 || shot == 18) && victim->health <= 1 && head) code = HEAD_HIT_CODE;
    return code;
}

}  // namespace

// Returns 0 for no hit, 1 for the world and 2 for a character, even when the victim takes no
// damage. The shot is counted before the hit is looked at, so misses count as well.
s32 character_applyShot(Character* shooter, RayHit* hit, s32 shotKind) {
    if (shooter->brain != nullptr) shooter->brain->shotCount++;
    if (hit->kind == RAYHIT_NONE) return 0;
    const float* point = &hit->point.x;
    const float* direction = &hit->direction.x;
    if (hit->kind == RAYHIT_WORLD) {
        if (effectShot(shotKind)) {
            character_spawnEffectPreset(shooter, SHOT_EFFECT_WORLD, nullptr);
        } else if (shotKind == 13) {
            fx_spawnEmitterPairAt(hit->triangle, point, direction, 255, 1);
        } else {
            impact_bulletHit(point, direction, hit->triangle, worldImpactKind(shotKind), 255, 1);
        }
        return 1;
    }

    Character* victim = hit->character;
    if (effectShot(shotKind)) character_spawnEffectPreset(shooter, SHOT_EFFECT_CHARACTER, nullptr);
    // Dead victims still go through the head rules and bleed, but get no character_hit.
    const bool alive = victim->health != 0;
    // While either timer runs, a living victim ignores the shot: no blood, head rules or damage,
    // though an effect shot's preset has already been spawned.
    if (alive && (victim->guardTimer != 0 || victim->reactionTimer != 0)) return 2;

    // A shot kind outside the table, negative ones included, falls back to code 0.
    s32 code = (u32)shotKind < (u32)SHOT_KINDS ? shotHitCodes[shotKind] : 0;
    if (shotKind == 7 && game_currentMap == 43) code = 39;
    float yaw, pitch;
    vec_toYawPitchDegrees(&hit->direction, &yaw, &pitch);

    // Sparks replace the blood only for a body hit on kind 148; a sphere hit on the same kind
    // bleeds.
    const bool sparks = hit->kind == RAYHIT_BODY && victim->kind == 148;
    if (sparks) burst_presetSparksAt(&hit->point, 255, 1);
    if (hit->kind == RAYHIT_SPHERE) code = headRules(victim, hit, shotKind, code);
    if (!sparks) blood_spawnBurst(victim, point, &hit->second.x, direction, 255, 1);
    if (shotKind == 13) fx_spawnEmitterPair(point, 255, 1);
    // The angle goes through s32 first so that it wraps into 16 bits: 40000 becomes -25536.
    // Converting an out-of-range float straight to s16 would be undefined.
    if (alive)
        character_hit(victim, code | HIT_WITH_RULES, (s16)(s32)((yaw - 90.0f) * MATH_DEG_TO_HEADING),
                      character_slotOf(shooter));
    return 2;
}

// Sets a living character's health to 7 and updates the damage stage, except for a head hit with
// flag set, which changes health only.
void character_onJointShot(Character* ch, s32 priority, s32 flag) {
    if (game_multiplayer) return;
    if (ch->health != 0) ch->health = 7;
    if (!(priority == HIT_SPHERE_HEAD_PRIORITY && flag)) character_setDamageStage(ch, priority);
}
