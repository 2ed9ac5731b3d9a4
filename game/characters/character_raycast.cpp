// Ray casts against the world and the characters.
#include "game/characters/character_raycast.h"

#include "game/characters/character.h"
#include "game/collision/collision_ray.h"
#include "game/collision/collision_spheres.h"
#include "game/core/geometry.h"
#include "game/core/prop.h"
#include "game/levels/attachment_handlers.h"

namespace {

constexpr float UNLIMITED_DISTANCE = 9999999.0f;

// Filters whose modules are not ported yet stop the game.
s32 rayFilterPending(Character*, Character*, s32) { return port_not_ported("character_raycast filter"); }
s32 rayFilterKind40(Character* candidate, Character*, s32) { return dbobj_raycastFilterKind40(candidate); }

}  // namespace

RayFilter character_rayFilters[RAY_FILTERS] = {rayFilterPending, rayFilterPending, rayFilterPending,
                                               rayFilterPending, rayFilterKind40};

s32 character_rayHitsBody(const Vec3f* origin, const Vec3f* direction, const Character* ch, Vec3f* entry,
                          Vec3f* exit, float* entryDistance, float* exitDistance) {
    float squash = ch->bodySquash;
    Vec3f o = {origin->x, origin->y * squash, origin->z};
    Vec3f d = {direction->x, direction->y * squash, direction->z};
    Vec3f unit;
    if (!vec_normalize(&d, &unit, nullptr, nullptr)) return 0;
    Vec3f centre = {ch->posX, (ch->bodyCentreY + ch->posY) * squash, ch->posZ};
    float tEnter, tExit;
    if (!math_raySphere(&o, &unit, &centre, entry, ch->bodyRadius, exit, &tEnter, &tExit)) return 0;
    entry->y *= ch->bodyStretch;
    exit->y *= ch->bodyStretch;
    Vec3f v;
    vec_subtract(entry, origin, &v);
    *entryDistance = vec_length(&v);
    vec_subtract(exit, origin, &v);
    *exitDistance = vec_length(&v);
    return 1;
}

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
        u8 owner = characters[i].ownerSlotPlus1;
        if (owner != 0 && owner <= CHARACTER_SEARCH_SLOTS) childOf[owner - 1] = (s8)i;
    }

    if (!skipWorld) {
        float x, y, z, distance;
        s32 prop;
        u32 surface;
        if (collision_castRayWorld(ox, oy, oz, dx, dy, dz, nullptr, hit->triangle, &x, &y, &z, &distance, &prop,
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
    Vec3f end = {ox + unit.x * maxDistance, oy + unit.y * maxDistance, oz + unit.z * maxDistance};
    s32 casterSlot = caster != nullptr ? character_slotOf(caster) : -1;
    s32 sourceSlot = caster != nullptr ? caster->relatedSlot - 1 : -1;

    for (s32 slot = 0; slot < CHARACTER_SEARCH_SLOTS; slot++) {
        Character* ch = &characters[slot];
        if ((skipMask & (1u << slot)) != 0 || slot == sourceSlot || ch->classId == 0 || slot == casterSlot ||
            ch->kindMode == 3 || (ch->flagsB & 0x40) == 0)
            continue;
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
            if (found < 0)
                found = character_rayHitsBody(&origin, &direction, ch, &entry, &second, &distance, &exitDistance);
            else
                kind = RAYHIT_SPHERE;
        }
        if (found <= 0 || distance >= maxDistance) continue;
        if (hit->kind != RAYHIT_NONE && distance >= hit->distance) continue;
        if (hit->character != nullptr && childOf[slot] == character_slotOf(hit->character)) continue;

        hit->kind = kind;
        hit->character = ch;
        hit->distance = distance;
        hit->point = entry;
        hit->second = second;
        hit->prop = nullptr;
        if (kind == RAYHIT_SPHERE) {
            hit->sphereCentre = centre;
            hit->joint = (s16)joint;
            hit->priority = (u8)priority;
            hit->sphere = (u8)sphere;
        }
    }
    return hit->kind;
}
