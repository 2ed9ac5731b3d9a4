// Launched explosive projectiles: the launch (launch point, aim, the path cast
// through panes, the model particle and its followers), the flight (motion
// handler 10) with its three impacts, the damage dealt at an impact, and the
// followers' own handlers (the glow's update, the sound's position).
#include "game/objects/weapons/projectile_launch.h"

#include <cmath>
#include <cstring>

#include "game/Effects/Blood/blood.h"
#include "game/Effects/Blood/emitter.h"
#include "game/Effects/FxUtil/fxutil.h"
#include "game/Effects/Light/light.h"
#include "game/Effects/CharacterRibbon/charribbon.h"
#include "game/core/math_random.h"
#include "game/objects/burst_model.h"
#include "game/objects/fxpresets.h"
#include "game/objects/spritefx.h"
#include "game/objects/spritespray.h"
#include "game/objects/weapons/weapon_fire.h"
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
#include "game/Effects/fxsprite.h"
#include "game/Effects/light_effect.h"
#include "game/characters/character.h"
#include "game/characters/character_queries.h"
#include "game/characters/character_sounds.h"
#include "game/characters/character_tint.h"
#include "game/characters/character_head.h"
#include "game/core/math_convert.h"
#include "game/core/math_trig.h"
#include "game/core/object.h"
#include "game/core/prop.h"
#include "game/core/view.h"
#include "game/flow/lifecycle.h"
#include "game/objects/burst_family.h"
#include "game/objects/partmodel.h"
#include "game/objects/quad.h"
#include "game/objects/weapons/weapon_muzzle.h"
#include "game/levels/level_setup.h"
#include "game/objects/weapons/explosion.h"
#include "game/objects/weapons/shot.h"
#include "game/particles/particle.h"
#include "game/particles/particle_presets.h"
#include "game/particles/light_record.h"
#include "game/player/player_modes.h"
#include "game/player/player_record.h"
#include "game/sound/sound_effects.h"
#include "port_calltrace.h"

// A prop counts as a pane when, of the two class bits masked by 0x60, just 0x40 is set; 0x20 or
// 0x60 does not match.
enum : s32 {
    KIND_MOUNT_GUN = 40,
    KIND_TWIN_GUN = 119,
    MAP_NO_MASK = 36,
    FILTER_NOT_LISTED = 3,
    LAUNCH_JOINT_MOUNTED = 4,
    LAUNCH_JOINT = 9,
    PANE_CLASS_BITS = 0x60,
    PANE_CLASS = 0x40,
    PANE_HIT_TYPE = 0x307,
    PROJECTILE_FLAGS = 0x500920,
    PROJECTILE_LIFE = 300,
    PROJECTILE_LIGHT_OWNED = 2,  // owns its light, not timed
    FLIGHT_SOUND = 750,
    GLOW_FLAGS = 0x0CCC0000,
    SMOKE_FLAGS = 0x84C000,
    IMPACT_ATTACK_A = 36,
    IMPACT_ATTACK_B = 37,
    MSG_SWAP_CHARACTERS = 45,
};

// Turns a path's length into flight time: 1000 units give 5, and the 5000 of a path that met
// nothing gives 25. It must change together with PROJECTILE_SPEED, or the impact no longer falls
// where the path ends.
static const float kPathFactor = 0.005f;  // 1 / PROJECTILE_SPEED
// How far behind a pane the next cast starts, so that it does not meet the same pane again.
static const float kPaneStep = 0.1f;

// Valid just for particles spawned with sizeof(ProjectileState) bytes of extra data, as
// weapon_effectsForCharacter does.
ProjectileState* projectile_state(ModelParticle* p) { return (ProjectileState*)p->extra; }

static Vec3f projectile_position(const ModelParticle* p) {
    return {p->t.position[0], p->t.position[1], p->t.position[2]};
}

// A zero vector returns false and stays as it was; callers take that as having no direction.
static bool projectile_normalise(Vec3f* v) {
    const float length = sqrtf(v->x * v->x + v->y * v->y + v->z * v->z);
    if (length == 0.0f) return false;
    v->x /= length, v->y /= length, v->z /= length;
    return true;
}

// ---- The path ----

s32 projectile_castThroughPanes(RayHit* hit, const Vec3f* origin, const Vec3f* direction, Character* shooter,
                                u32 ignoreMask) {
    Vec3f from = *origin;
    float total = 0.0f;
    // At most eight casts run. Seven panes can be passed; if the eighth cast meets a pane too,
    // that pane stays in hit as the result.
    for (s32 pane = 0;; pane++) {
        character_raycast(shooter, hit, 0, 0, from.x, from.y, from.z, direction->x, direction->y, direction->z, 0.0f,
                          0, RAY_NO_FILTER, 0, ignoreMask);
        const bool isPane = hit->kind != RAYHIT_NONE && hit->prop != nullptr &&
                            (hit->prop->collision & PANE_CLASS_BITS) == PANE_CLASS;
        // A row of panes larger than the table ends at the last one counted.
        if (!isPane || pane + 1 >= PROJECTILE_PANES) break;
        // The sum includes the small step over the pane. With panes at 100 and 50 further on, then
        // a wall 200 behind the second, the distance becomes 100.1 + 50.1 + 200 = 350.2.
        total += hit->distance + kPaneStep;
        from = {hit->point.x + direction->x * kPaneStep, hit->point.y + direction->y * kPaneStep,
                hit->point.z + direction->z * kPaneStep};
    }
    // After a miss the distance is left alone, since the callers replace it through
    // projectile_farPath.
    if (hit->kind != RAYHIT_NONE) hit->distance += total;
    // The last cast may have started behind a pane, so the start is put back to the caller's. This
    // is done on a miss as well, because the flight takes its direction from the path even then.
    hit->origin = *origin;
    hit->direction = *direction;
    return hit->kind;
}

// Completes a path whose cast met nothing. The kind stays RAYHIT_NONE, which later makes
// projectile_motion end the flight without an impact.
static void projectile_farPath(RayHit* path, const Vec3f* origin, const Vec3f* direction) {
    const float reach = (float)PROJECTILE_REACH;
    path->distance = reach;
    path->point = {origin->x + direction->x * reach, origin->y + direction->y * reach, origin->z + direction->z * reach};
}

// With an aim pair this casts twice: first along the aim to find the point aimed at, then from the
// launch point toward that point. The projectile so leaves the weapon yet converges on the aim,
// and the second cast catches whatever stands between the weapon and that point. A result of 0
// means that there is no usable path.
s32 projectile_aim(RayHit* path, const Vec3f* launchPoint, const Vec3f* direction, const Vec3f* aimOrigin,
                   const Vec3f* aimDirection, Character* shooter, u32 ignoreMask) {
    // Both halves of the aim pair are needed; with one missing, the plain direction is used.
    if (aimOrigin == nullptr || aimDirection == nullptr) {
        Vec3f d = *direction;
        if (!projectile_normalise(&d)) return 0;
        if (projectile_castThroughPanes(path, launchPoint, &d, shooter, ignoreMask) == RAYHIT_NONE)
            projectile_farPath(path, launchPoint, &d);
        return 1;
    }
    Vec3f aim = *aimDirection;
    if (!projectile_normalise(&aim)) return 0;
    if (projectile_castThroughPanes(path, aimOrigin, &aim, shooter, ignoreMask) == RAYHIT_NONE)
        projectile_farPath(path, aimOrigin, &aim);
    // When both rays start at the same point, the first cast already is the flight path.
    if (launchPoint->x == aimOrigin->x && launchPoint->y == aimOrigin->y && launchPoint->z == aimOrigin->z) return 1;
    // Taken before the next cast overwrites path. If the aimed point is the launch point itself,
    // the length is zero and the launch is given up.
    Vec3f d = {path->point.x - launchPoint->x, path->point.y - launchPoint->y, path->point.z - launchPoint->z};
    if (!projectile_normalise(&d)) return 0;
    // This cast does not stop at the aimed point. It may end sooner on something nearer to the
    // weapon, or run the full reach from the launch point.
    if (projectile_castThroughPanes(path, launchPoint, &d, shooter, ignoreMask) == RAYHIT_NONE)
        projectile_farPath(path, launchPoint, &d);
    return 1;
}

// ---- The launch ----

void projectile_launchPoint(Character* ch, Vec3f* out) {
    static const Vec3f origin = {0.0f, 0.0f, 0.0f};
    // The two gun kinds launch from joint 4, all others from joint 9, at zero offset from the
    // joint.
    const s32 joint = ch->kind == KIND_MOUNT_GUN || ch->kind == KIND_TWIN_GUN ? LAUNCH_JOINT_MOUNTED : LAUNCH_JOINT;
    weapon_jointPoint(ch, joint, &origin, out);
}

// The aim record of a player's character, or null.
static PlayerLook* projectile_lookOf(const Character* ch) {
    if (ch->player == nullptr) return nullptr;
    return player_look((const Player*)ch->player);
}

// Chooses the launch point in two steps: the weapon joint, or 65 above the character's position
// without a model, and then, for a player's character while playerCountMinusOne is 0, a point near
// the eye that replaces it.
static void projectile_startPoint(Character* ch, Vec3f* out) {
    if (weapon_hasModel(ch)) projectile_launchPoint(ch, out);
    else *out = {ch->posX, ch->posY + 65.0f, ch->posZ};
    PlayerLook* look = projectile_lookOf(ch);
    if (playerCountMinusOne != 0 || look == nullptr) return;
    if (ch->brain != nullptr && ch->brain->aimFromView) {
        // The point lies 25 units from the eye on the level, at the eye's height: yaw 0 moves it
        // to z - 25, yaw 90 to x + 25. The other case just drops it 13 below the eye.
        const float h = look->lookYaw * MATH_DEG_TO_RAD;
        *out = {look->eye[0] + 25.0f * sinf(h), look->eye[1], look->eye[2] - 25.0f * cosf(h)};
    } else {
        *out = {look->eye[0], look->eye[1] - 13.0f, look->eye[2]};
    }
}

// Creates what accompanies the projectile and stores it in the live state, where the flight and
// the release find it. A creation that fails may leave null, so the users of these pointers test
// them.
static void projectile_followers(ModelParticle* p, ProjectileState* s, const Vec3f* at, s32 ownerTag, s32 list) {
    u8 params[6] = {PROJECTILE_LIGHT_OWNED, 255, 0, 0, 0, 0};
    const s16 timer = PROJECTILE_LIFE;
    // The timer fills bytes 2 and 3 of the parameters; memcpy avoids writing an s16 through a byte
    // array.
    memcpy(params + 2, &timer, 2);
    const s32 position[3] = {(s32)at->x, (s32)at->y, (s32)at->z};
    s->light = light_create(params, position, 40, 255, 255, 255, 255, 0, 0, ownerTag, list);
    s->smoke = projectile_spawnSmoke(p);
    const s32 id = FLIGHT_SOUND + (s32)math_randomBelow(3);
    // The particle's address is the sound's owner key. The position callback turns it back into
    // the particle, and projectile_release stops the sound by the same callback and key.
    s->sound = (u16)sound_queue(id, (s32)at->x, (s32)at->y, (s32)at->z, 30000, 1000, 500, projectile_soundPosition,
                                (u32)(uintptr_t)p, 0, 0, 0);
    s->glow = projectile_spawnGlow(p);
    // The trail is left out when there are many players; its pointer then stays null from the
    // cleared state.
    if (playerCountMinusOne < 2 && playerCount < 4) s->trail = projectile_spawnTrail(p);
}

static void projectile_muzzleEffects(Character* ch, s32 ownerTag, s32 list) {
    // The effects are placed by joint 9, so they are skipped without a model, for a hidden weapon
    // and for the two kinds that launch from joint 4.
    if (!weapon_hasModel(ch) || weapon_isHidden(ch) || ch->kind == KIND_TWIN_GUN || ch->kind == KIND_MOUNT_GUN)
        return;
    // Offsets from the joint: the jet runs 75 units along the joint's y axis, while the drops and
    // the light start on the opposite side, at y -50.
    static const Vec3f from = {3, 125, 35}, to = {3, 200, 35}, drop = {6, -50, 35};
    WeaponSmoke smoke;
    smoke.sizeA = 25.0f + 10.0f * math_randomUnit();
    smoke.sizeB = 2.013f + 1.009f * math_randomUnit();
    smoke.count = 8 + (s32)math_randomBelow(3);
    smoke.speed = 601.0f + 204.0f * math_randomUnit();
    smoke.alpha = 200 + (s32)math_randomBelow(56);
    weapon_smokeJet(ch, LAUNCH_JOINT, &from, &to, &smoke, ownerTag, list);
    Vec3f at;
    weapon_jointPoint(ch, LAUNCH_JOINT, &drop, &at);
    const float speed = 601.0f + 204.0f * math_randomUnit();
    const s32 count = 8 + (s32)math_randomBelow(3);
    const float position[3] = {at.x, at.y, at.z};
    // The drops share the jet's alpha but have their own count and speed, drawn anew above.
    blood_spawnDrop(count, smoke.alpha, position, 255, speed, ownerTag, list);
    projectile_launchLight(&at, ownerTag, list);
}

// Works in a fixed order: launch point, aim, ignore mask, path, particle, followers. Nothing is
// spawned until the path is known, so the early returns have nothing to undo.
void weapon_effectsForCharacter(Character* ch, Character* target, const WeaponImpactRequest* request, s32 impactKind,
                                s32 ownerTag, s32 list) {
    Vec3f launch;
    projectile_startPoint(ch, &launch);

    Vec3f aimPoint, direction;
    const Vec3f *aimOrigin = nullptr, *aimDirection = nullptr;
    Vec3f eye, view;
    PlayerLook* look = projectile_lookOf(ch);
    // The target is tested for presence only. A player's character with a target, or aiming from
    // its view, uses the look's aim ray; otherwise the character's own aim direction is used from
    // the launch point.
    if (look != nullptr && (target != nullptr || (ch->brain != nullptr && ch->brain->aimFromView))) {
        eye = {look->aimStart[0], look->aimStart[1], look->aimStart[2]};
        view = {look->aimDirection[0], look->aimDirection[1], look->aimDirection[2]};
        aimOrigin = &eye, aimDirection = &view;
        direction = view;
    } else {
        character_aimDirection(ch, &aimPoint, &direction);
        // The scale does not alter the flight, because projectile_aim normalises the direction
        // again.
        direction = {direction.x * 0.001f, direction.y * 0.001f, direction.z * 0.001f};
    }
    // Characters that the aim ray misses at launch are put in the mask, and the path casts and the
    // flight casts both use it. A character so marked is not hit even if it steps into the path
    // later. On map 36 the mask stays 0 and nobody is excluded.
    u32 mask = 0;
    if (game_currentMap != MAP_NO_MASK)
        mask = fxutil_charactersMissedByRay(aimOrigin != nullptr ? aimOrigin : &launch, &direction, ch,
                                            FILTER_NOT_LISTED);

    ProjectileState s;
    // Clearing the state leaves the follower pointers null and, without a request, the impact
    // parameters zero.
    memset(&s, 0, sizeof s);
    if (projectile_aim(&s.path, &launch, &direction, aimOrigin, aimDirection, ch, mask) == 0) return;
    s.timeLeft = s.path.distance * kPathFactor;
    s.speed = (float)PROJECTILE_SPEED;
    s.shooter = ch;
    if (request != nullptr) memcpy(s.impactParams, request, sizeof s.impactParams);
    s.impactKind = (u8)impactKind;
    s.ignoreMask = mask;

    ModelParticleTemplate t;
    memset(&t, 0, sizeof t);
    t.groundOffset = 1.0f;
    t.bounce = 1.0f;
    t.width = t.height = 0.047f;
    // The model is turned along the path's direction, not the aim's; the two differ when the
    // weapon and the eye are apart.
    const Vec3f& d = s.path.direction;
    vec_toYawPitchDegrees(&d, &t.rotation[1], &t.rotation[0]);
    t.scale[0] = t.scale[1] = t.scale[2] = 1.0f;
    t.position[0] = launch.x, t.position[1] = launch.y, t.position[2] = launch.z;
    const float speed = (float)PROJECTILE_SPEED;
    // The movement uses this velocity, while the cast ahead of it uses the state's speed. Both
    // come from PROJECTILE_SPEED and must stay equal, or the tested stretch would not match the
    // distance moved.
    t.velocity[0] = d.x * speed, t.velocity[1] = d.y * speed, t.velocity[2] = d.z * speed;
    t.flags = PROJECTILE_FLAGS;
    t.life = PROJECTILE_LIFE;
    t.modelId = PROJECTILE_MODEL;
    // Selects the kill, delete and message variants below, which let go of the followers when the
    // particle ends.
    t.handlerSet = PROJECTILE_HANDLER_SET;
    t.alpha = 255;
    t.motionHandler = PROJECTILE_MOTION;
    t.matrixHandler = 2;
    t.drawHook = -1;
    t.lightMode = 2;
    t.fadeStart = 1;
    t.fadeRate = 255;
    ModelParticle* p = partmodel_spawn(&t, 3, 255, sizeof(ProjectileState), ownerTag, list);
    if (p == nullptr) return;
    // The state is copied before the followers are made, because they write their pointers into
    // the live copy and a later copy would erase them.
    ProjectileState* live = projectile_state(p);
    *live = s;
    projectile_followers(p, live, &launch, ownerTag, list);
    projectile_muzzleEffects(ch, ownerTag, list);
}

// ---- The flight ----

void projectile_impactDamage(const Vec3f* point, const Vec3f* direction, Character* shooter, s32 impactKind,
                             const RayHit*) {
    // The hook is optional and takes whole s16 coordinates, so the fractions are cut off.
    if (level_explosionHook != nullptr)
        level_explosionHook((s16)math_truncToInt(point->x), (s16)math_truncToInt(point->y),
                            (s16)math_truncToInt(point->z));
    // The attacks come from behind the point along the direction, so no
    // character's size is needed to raise them.
    switch (impactKind) {
    case 1: fxutil_attackToward(point, direction, shooter, 0, IMPACT_ATTACK_A); break;
    case 2: fxutil_attackToward(point, direction, shooter, 0, IMPACT_ATTACK_B); break;
    case 3: fxutil_attackAtPoint(point, direction, shooter, nullptr, 22, 38, 0); break;
    default: fxutil_attackAtPoint(point, direction, shooter, nullptr, 22, 21, 0); break;
    }
}

static void projectile_impactSound(s32 kind, const Vec3f* at) {
    character_playImpactSound((s32)at->x, (s32)at->y, (s32)at->z, kind);
}

// Tests the coming step before moving: first the level hook, then characters, then the end of the
// path. The first that applies ends the flight, so a level object wins over a character in the
// same frame. Returning 1 keeps the particle, 0 ends it.
s32 projectile_motion(ModelParticle* p) {
    ProjectileState* s = projectile_state(p);
    const s32 ownerTag = p->head.ownerTag, list = p->head.list;
    const Vec3f dir = s->path.direction;
    // The last step is cut to the time left, so the character test does not reach beyond the
    // path's end. With 0.3 left and a frame time of 1, the step is 0.3 x 200 = 60, not 200.
    const float step = fminf(s->timeLeft, game_frameTime) * s->speed;
    Vec3f position = projectile_position(p);
    const Vec3f stepVector = {dir.x * step, dir.y * step, dir.z * step};

    Vec3f met;
    // The vectors are passed by their x member and read as three floats in a row; the hook gives
    // the meeting point back in met.
    if (level_projectileHook != nullptr && level_projectileHook(&position.x, &stepVector.x, &met.x) != 0) {
        projectile_impactSound(0, &met);
        projectile_impactDamage(&met, &dir, s->shooter, s->impactKind, nullptr);
        explosion_inAir(&met, &dir, 1, ownerTag, list);
        return 0;
    }
    // With no frame time or no time left there is no stretch to test.
    if (step > 0.0f) {
        RayHit hit;
        character_raycast(s->shooter, &hit, 1, 0, position.x, position.y, position.z, dir.x, dir.y, dir.z, step, 0,
                          RAY_NO_FILTER, 0, s->ignoreMask);
        // World hits are passed over here, since the cast at launch already fixed where the
        // projectile meets the world.
        if (hit.kind == RAYHIT_BODY || hit.kind == RAYHIT_SPHERE) {
            projectile_impactSound(1, &hit.point);
            projectile_impactDamage(&hit.point, &dir, s->shooter, s->impactKind, nullptr);
            explosion_onGround(&hit.point, hit.character, 1, ownerTag, list);
            return 0;
        }
    }
    // This moves by the whole frame time and can overshoot the path's end; the impact below
    // therefore uses the stored path point, not the particle's position.
    for (s32 n = 0; n < 3; n++) p->t.position[n] += p->t.velocity[n] * game_frameTime;
    s->timeLeft -= game_frameTime;
    if (s->timeLeft <= 0.0f) {
        // A path that met nothing, or that ended on a character who has since moved away, ends
        // here without sound, damage or explosion.
        if (s->path.kind == RAYHIT_WORLD) {
            projectile_impactSound(0, &s->path.point);
            projectile_impactDamage(&s->path.point, &dir, s->shooter, s->impactKind, &s->path);
            // The polygon hit, turned toward the side the projectile came from.
            BurstPolygon polygon;
            memset(&polygon, 0, sizeof polygon);
            polygon.facing = {-dir.x, -dir.y, -dir.z};
            memcpy(polygon.tri, s->path.triangle, sizeof polygon.tri);
            // The explosion receives the full velocity, 200 long, where the other two impacts pass
            // the unit direction or none.
            const Vec3f velocity = {p->t.velocity[0], p->t.velocity[1], p->t.velocity[2]};
            explosion_onPolygon(&polygon, &s->path.point, &velocity, 1, ownerTag, list);
        }
        return 0;
    }
    // The light and the smoke have to be moved by hand. The glow and the sound read the particle
    // in their own handlers, and the trail emitter holds pointers to its position.
    if (s->light != nullptr && s->light->light != nullptr) {
        s->light->light->x = (s16)p->t.position[0];
        s->light->light->y = (s16)p->t.position[1];
        s->light->light->z = (s16)p->t.position[2];
    }
    if (s->smoke != nullptr) s->smoke->t.position = projectile_position(p);
    return 1;
}

// ---- Handler set 1 ----

void projectile_release(ModelParticle* p) {
    // The pointers are cleared once used, so a second release, such as a delete after a kill, does
    // not touch the followers again.
    ProjectileState* s = projectile_state(p);
    if (s->light != nullptr) object_kill(&s->light->head);
    if (s->smoke != nullptr) object_kill(&s->smoke->head);
    if (s->trail != nullptr) object_kill(s->trail);
    s->light = nullptr, s->smoke = nullptr, s->trail = nullptr;
    // The glow is not killed: zeroing its pointer to the particle detaches it, and
    // projectile_updateGlow then lets it run out by itself.
    if (s->glow != nullptr) memset(s->glow->extra, 0, sizeof(ModelParticle*));
    s->glow = nullptr;
    // The sound's callback reads the particle, so the sound must stop before the particle goes.
    sound_stopOwner(projectile_soundPosition, (u32)(uintptr_t)p, 0);
}

void projectile_kill(ModelParticle* p) {
    // The release reads the state held in the particle, so it comes before the default handler;
    // projectile_delete keeps the same order.
    projectile_release(p);
    partmodel_killDefault(p);
}

void projectile_delete(ModelParticle* p) {
    projectile_release(p);
    partmodel_deleteDefault(p);
}

void projectile_onMessage(ModelParticle* p, void* data, s32 message) {
    if (message != MSG_SWAP_CHARACTERS || data == nullptr) return;
    ProjectileState* s = projectile_state(p);
    Character* const* pair = (Character* const*)data;
    // When two characters change places the shooter follows: with the pair A, B, a shooter A
    // becomes B. The else matters, as a second plain test would turn B straight back into A.
    if (s->shooter == pair[0]) s->shooter = pair[1];
    else if (s->shooter == pair[1]) s->shooter = pair[0];
}

s32 projectile_soundPosition(SoundRequest* r, s32*, s32* volume, s32*, s32*, s32*, s32*) {
    ModelParticle* p = (ModelParticle*)(uintptr_t)r->owner;
    // An ownerless request is silenced; otherwise the position is updated and the other outputs
    // are left as they were.
    if (p == nullptr) {
        *volume = 0;
        return 0;
    }
    r->x = (s16)p->t.position[0];
    r->y = (s16)p->t.position[1];
    r->z = (s16)p->t.position[2];
    return 0;
}

// ---- Followers ----

FxSprite* projectile_spawnGlow(ModelParticle* p) {
    FxSpriteTemplate t;
    memset(&t, 0, sizeof t);
    t.spriteId = FXSPRITE_NO_SPRITE;
    t.renderPreset = 1;
    t.combinePreset = 89;
    t.life = 50;
    t.colour[0] = 255, t.colour[1] = 230, t.colour[2] = 182, t.colour[3] = 255;
    t.halfWidth = 9.0f;
    t.halfHeight = 1.0f;
    t.position = projectile_position(p);
    // The streak has two ends, and the rotation field holds the second as a point. Both start at
    // the projectile.
    t.rotation = t.position;
    // The scale field holds the second end's velocity, a quarter of the projectile's. The ends
    // move at 200 and 50, so the streak grows by 150 per unit of time, to 300 after 2.
    t.scale = {p->t.velocity[0] * 0.25f, p->t.velocity[1] * 0.25f, p->t.velocity[2] * 0.25f};
    t.flags = GLOW_FLAGS;
    t.alpha = 200;
    t.brightness = 255;
    t.envMode = 6;
    t.viewMask[0] = 255;
    t.fadeStart = 50;
    t.fadeRate = 5;
    QuadColours colours;
    memset(&colours, 0, sizeof colours);
    for (s32 n = 0; n < 4; n++) {
        colours.corner[n].red = colours.corner[n].green = colours.corner[n].blue = 255;
        // Two corners are opaque and two transparent, so the streak fades across its quad.
        colours.corner[n].alpha = n < 2 ? 255 : 0;
    }
    FxSprite* s = fxsprite_create(&t, &colours, PROJECTILE_GLOW_UPDATE, 0, 0, PROJECTILE_GLOW_BUILDER, 0, 0, 0,
                                  sizeof(ModelParticle*), p->head.ownerTag, p->head.list);
    // The extra data is one pointer back to the projectile, which projectile_release zeroes later.
    if (s != nullptr) memcpy(s->extra, &p, sizeof p);
    return s;
}

s32 projectile_updateGlow(FxSprite* s) {
    ModelParticle* p;
    memcpy(&p, s->extra, sizeof p);
    if (p == nullptr) {
        // After the projectile is gone both ends stand still, and the timed flag is set to let the
        // streak expire.
        s->t.flags |= FXSPRITE_TIMED;
        return 1;
    }
    s->t.position = projectile_position(p);
    s->t.rotation.x += game_frameTime * s->t.scale.x;
    s->t.rotation.y += game_frameTime * s->t.scale.y;
    s->t.rotation.z += game_frameTime * s->t.scale.z;
    return 1;
}

ObjectHeader* projectile_spawnTrail(ModelParticle* p) {
    TrackingEmitterParams params;
    memset(&params, 0, sizeof params);
    // The emitter keeps these pointers and follows the particle without further calls, so it must
    // be killed before the particle's memory is given up.
    params.pointerX = &p->t.position[0];
    params.pointerY = &p->t.position[1];
    params.pointerZ = &p->t.position[2];
    params.size = 10.0f;
    // The density setting of the level scales the rate: 1 gives 0.2075, and 0.5 about 0.104.
    params.rate = level_fxDensity * 0.2075f;
    params.lifetime = PROJECTILE_LIFE;
    params.spawnKind = PROJECTILE_TRAIL_SPAWN;
    params.behaviour = -1;
    TrackingEmitter* e = emitter_createTracker(&params, 0, p->head.ownerTag, p->head.list);
    // The header is returned so that the state can hold the emitter as a plain object and end it
    // through object_kill.
    return e != nullptr ? &e->head : nullptr;
}

Particle* projectile_spawnSmoke(ModelParticle* p) {
    ParticleTemplate t;
    memset(&t, 0, sizeof t);
    t.colour1[0] = t.colour1[1] = t.colour1[2] = t.colour1[3] = 255;
    t.colour2[0] = t.colour2[1] = t.colour2[2] = 255;
    t.alpha = 255;
    t.brightness = 255;
    t.behaviourHook = t.deathHook = t.preDrawHook = -1;
    // One of four sprites, a size from 900 up to 1400 and two independent mirror draws make the
    // puffs differ from one another.
    t.sprite = (u8)(port_traced_random_next() & 3);
    t.life = PROJECTILE_LIFE;
    t.sizeX = t.sizeY = 900.0f + 500.0f * math_randomUnit();
    t.position = projectile_position(p);
    t.flags = SMOKE_FLAGS;
    if (port_traced_random_next() & 1) t.flags |= PARTICLE_MIRROR_X;
    if (port_traced_random_next() & 1) t.flags |= PARTICLE_MIRROR_Y;
    return particle_spawnFromTemplate(&t, 1, nullptr, 0, p->head.ownerTag, p->head.list);
}

void projectile_launchLight(const Vec3f* point, s32 ownerTag, s32 list) {
    // The timer is 5 to 9 and the next argument 5 to 15, so the flash varies between launches.
    const s32 timer = 5 + (s32)math_randomBelow(5);
    weapon_light(point, timer, 5 + (s32)math_randomBelow(11), 255, 255, 255, ownerTag, list);
}

// The projectile of the current character by variant (0 or 1): its launch
// points and values are game data the port does not hold.
void dbobj_launchFromCharacter(s32 variant) {
    (void)variant;
    port_left_out("dbobj_launchFromCharacter");
}
