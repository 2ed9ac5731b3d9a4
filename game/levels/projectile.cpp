// Projectile streaks (object kind 11): a flat textured ribbon that flies in a straight line toward a target, always
// turned to the viewer.

#include "game/levels/projectile.h"

#include <cstring>

#include "game/characters/character.h"
#include "game/characters/character_motion.h"
#include "game/collision/collision_nodes.h"
#include "game/collision/collision_ray.h"
#include "game/collision/collision_spheres.h"
#include "game/core/dl_cache.h"
#include "game/core/dl_words.h"
#include "game/core/math_random.h"
#include "game/core/math_trig.h"
#include "game/core/objsprite.h"
#include "game/core/view.h"
#include "game/Effects/Impact/surface_impact.h"
#include "game/core/math_vec.h"
#include "game/Effects/PlayerAim/aim_results.h"
#include "game/flow/frame_state.h"
#include "game/levels/effect_objects.h"
#include "game/frontend/sprite.h"
#include "game/player/player_camera.h"
#include "game/sound/sound_effects.h"
#include "port_fpu.h"
#include "port_ram.h"
#include "port/port_calltrace.h"

// Runs two kinds of instance on one struct: gunfire that stays with a source's joint and fires by
// a timer, and free streaks that fly by themselves. dbobj_createProjectile fills the object;
// dbobj_updateProjectile then counts life down, lets gunfire fire, and derives the direction from
// heading and pitch before moving the position. dbobj_drawProjectile builds the ribbon from that
// position, direction and length, so it depends on an update having run first. A shot in
// projectile_fire creates further free streaks through the same create function.
enum : u32 {
    PROJECTILE_OTHER_MODE_HIGH = 0x82CA0,
    PROJECTILE_OTHER_MODE_LOW = 0x504A50,
    PROJECTILE_VTX = dl_word(DL_OP_VTX, 0x004008),  // four vertices into slot 0
    PROJECTILE_TRI_A = dl_word(DL_OP_TRI1, 0x000206),                  // vertices 0, 1, 3
    PROJECTILE_TRI_B = dl_word(DL_OP_TRI1, 0x000604),                  // vertices 0, 3, 2
    // The ricochet adds a random 0 to 5 to this, giving sounds 43 to 48.
    PROJECTILE_SHOT_SOUND_BASE = 43,
};

// Distance from the muzzle to the aim point when no stored aim result fits. It is doubled at the
// call, so 4000 is handed over to get 2000.
#define PROJECTILE_AIM_REACH 2000.0f
// Shot speed times this is the length of the ray cast for a tracer. It equals the tracer's life in
// ticks, so the ray reaches as far as the tracer could fly: speed 40 gives 3000 units.
#define PROJECTILE_RAY_FACTOR 75.0f

const DisplayListCommand projectile_leadList[] = {
    {dl_word(DL_OP_PIPE_SYNC), 0},
    {dl_word(DL_OP_GEOMETRY_MODE, 0xFDF9FF), 0x00000000},
    {dl_word(DL_OP_COMBINE, 0xFFFFFF), 0xFFFCF279},
    {dl_word(DL_OP_ENDDL), 0},
};

// Both differences are negated because the update rebuilds the direction as (-sin heading, -cos
// heading). A target straight along -z gives heading 0, which turns back into (0, 0, -1). Changing
// a sign here needs the same change there.
void dbobj_aimProjectile(Projectile* p) {
    float dx = p->target.x - p->position.x, dy = p->target.y - p->position.y, dz = p->target.z - p->position.z;
    p->heading = math_atan2(-dx, -dz);
    p->pitch = math_atan2(dy, port_sqrtf(dx * dx + dz * dz));
}

// The normal must have unit length, or the result is no mirror image. With d = (1, -1, 0) and n =
// (0, 1, 0), k is -2 and the result is (1, 1, 0).
void dbobj_reflect(const Vec3f* d, const Vec3f* n, Vec3f* out) {
    float k = 2.0f * (d->x * n->x + d->y * n->y + d->z * n->z);
    out->x = d->x - k * n->x;
    out->y = d->y - k * n->y;
    out->z = d->z - k * n->z;
}

// Gives null while no image table is loaded. Creation then counts the image size as 0, and drawing
// emits nothing.
static const SpriteInfo* projectile_image(s32 image) {
    return spriteImageTable != nullptr ? &spriteImageTable[image] : nullptr;
}

// Returns null when no object can be made or when gunfire has no source, so callers that use the
// result must check it. For gunfire the start and target passed in are placeholders: the first
// shot replaces them with points taken from the joint.
Projectile* dbobj_createProjectile(s32, s32 life, s32 image, s32 gunfire, float startX, float startY, float startZ,
                                   float targetX, float targetY, float targetZ, float speed, float stopDistance,
                                   float width, float length, float muzzleX, float muzzleY, float muzzleZ, float aimX,
                                   float aimY, float aimZ, s32 period, s32 pause, Character* source, s32 sourceId,
                                   s32 joint, s32 animation, s32 impactList, s32 hitsCharacters) {
    Projectile* p = (Projectile*)object_create(PROJECTILE_KIND, 0, PROJECTILE_SIZE, 1, OBJECT_NO_OWNER, 1);
    if (p == nullptr) return nullptr;
    p->life = (s16)life;
    p->position = {startX, startY, startZ};
    p->image = (s16)image;
    p->target = {targetX, targetY, targetZ};
    p->speed = speed;
    p->stopDistance = stopDistance;
    p->width = width;
    p->length = length;
    p->impactList = (u8)impactList;
    p->hitsCharacters = (u8)hitsCharacters;
    p->source = source;
    p->gunfire = (u8)gunfire;
    dbobj_aimProjectile(p);
    // With a zero direction projectile_corners fails, so nothing is drawn before an update has
    // computed the real one.
    p->direction = {0, 0, 0};
    p->refreshCountdown = 0;
    // Starting at 0 makes the first shot a tracer shot.
    p->shotCounter = 0;
    if (gunfire) {
        // The firing code reads through source without a null check, so gunfire without one is
        // refused here.
        if (source == nullptr) {
            object_delete(&p->head);
            return nullptr;
        }
        p->period = (s16)period;
        p->pause = (s16)pause;
        // Puts the timer right at the firing limit, so the first update that counts a tick fires.
        // With pause 5 the timer starts at -5, one tick makes it -6, and -6 is below -5.
        p->fireTimer = (s16)-pause;
        p->sourceId = (u8)sourceId;
        p->joint = (u8)joint;
        p->animation = (s16)animation;
        p->localMuzzle = {muzzleX, muzzleY, muzzleZ};
        p->localAim = {aimX, aimY, aimZ};
    } else {
        // Free streaks don't count this timer down, so it stays above 0 and they move and draw
        // from the start.
        p->fireTimer = 1;
        p->animation = PROJECTILE_ANY_ANIMATION;
    }
    // Texture coordinates in S10.5: the image's far edges at (size + 255) x 32.
    const SpriteInfo* info = projectile_image(image);
    // The near edges lie at 0x2000, which is 256 texels. An image 32 wide ends at (32 + 255) * 32
    // = 9184. Sizes above 768 would no longer fit in an s16.
    s16 far_s = (s16)(((info != nullptr ? info->width : 0) + 255) * 32);
    s16 far_t = (s16)(((info != nullptr ? info->height : 0) + 255) * 32);
    // The order must match the corners written by the draw: 0 and 1 at the position, 2 and 3 at
    // the far end. So s runs along the ribbon and t across it.
    const s16 st[4][2] = {{far_s, 0x2000}, {far_s, far_t}, {0x2000, 0x2000}, {0x2000, far_t}};
    // Drawing rewrites just x, y and z, so the texture coordinates have to be set in both parity
    // sets here.
    for (s32 set = 0; set < 2; set++)
        for (s32 i = 0; i < 4; i++) {
            p->vertices[set][i].s = st[i][0];
            p->vertices[set][i].t = st[i][1];
            p->vertices[set][i].flag = 0;
        }
    p->drawnOnce = 0;
    return p;
}

Projectile* dbobj_launchProjectileA(Character* source, s32 sourceId, s32 joint, s32 animation, float muzzleX,
                                    float muzzleY, float muzzleZ, float aimX, float aimY, float aimZ, s32 period,
                                    s32 pause, s32 life, s32 hitsCharacters) {
    // Speed 0 gives each shot a random speed and leaves the muzzle streak standing at the joint,
    // since its step is then 0.
    return dbobj_createProjectile(0, life, PROJECTILE_GUNFIRE_IMAGE, 1, 0, 0, 0, 0, 0, 0, 0.0f, 0.0f, 40.0f, 400.0f,
                                  muzzleX, muzzleY, muzzleZ, aimX, aimY, aimZ, period, pause, source, sourceId, joint,
                                  animation, 0, hitsCharacters);
}

Projectile* dbobj_launchProjectileB(Character* source, s32 sourceId, s32 joint, s32 animation, float muzzleX,
                                    float muzzleY, float muzzleZ, float aimX, float aimY, float aimZ, float width,
                                    float length, float speed, s32 period, s32 pause, s32 life, s32 hitsCharacters) {
    // A nonzero speed is used for the tracers and also moves the muzzle streak along its direction
    // until its position is next taken from the joint.
    return dbobj_createProjectile(0, life, PROJECTILE_GUNFIRE_IMAGE, 1, 0, 0, 0, 0, 0, 0, speed, 0.0f, width, length,
                                  muzzleX, muzzleY, muzzleZ, aimX, aimY, aimZ, period, pause, source, sourceId, joint,
                                  animation, 0, hitsCharacters);
}

// The muzzle and aim points from the source's joint.
static void projectile_fromJoint(Projectile* p) {
    const u8* m = (const u8*)p->source->joints + (u32)p->joint * sizeof(FloatMatrix);
    // Overwrites position and target but leaves heading and pitch alone; a caller that wants the
    // new line must call dbobj_aimProjectile afterwards.
    mtx_localToWorld(&p->localMuzzle, &p->position, m);
    mtx_localToWorld(&p->localAim, &p->target, m);
}

static bool projectile_sourceHeld(const Projectile* p) {
    // The id is compared as well as the joints because the same Character address may come to hold
    // a different character.
    return p->source->joints != nullptr && p->source->id == p->sourceId;
}

// One shot of a gunfire instance; false when the instance was killed.
static bool projectile_fire(Projectile* p) {
    // The streak shows while the timer is above 0 and the next shot comes once it is below -pause.
    // With period 3, pause 2 and one tick a frame, it runs 3, 2, 1, 0, -1, -2 and fires on the
    // sixth frame after the shot.
    p->fireTimer = p->period;
    if (!projectile_sourceHeld(p)) {
        object_kill(&p->head);
        return false;
    }
    projectile_fromJoint(p);
    bool third = p->shotCounter == 0;
    // Runs 0, 2, 1, 0, so shots 1, 4, 7 and so on send a tracer.
    p->shotCounter = third ? 2 : (u8)(p->shotCounter - 1);
    float shotSpeed = p->speed != 0.0f ? p->speed : (float)(40 + math_randomStep() % 70);

    Character* ch = p->source;
    s32 tracerImage;
    float tracerStop = 0.0f;
    s32 impact = 0;
    // Player number 255 marks a character without a player. Its ray is cast on tracer shots alone,
    // because nothing but the tracer uses the hit point.
    if (ch->playerNumber == 255) {
        tracerImage = PROJECTILE_TRACER_IMAGE;
        if (third) {
            Vec3f d = {p->target.x - p->position.x, p->target.y - p->position.y, p->target.z - p->position.z};
            float len = port_sqrtf(d.x * d.x + d.y * d.y + d.z * d.z);
            if (len > 0.0f) {
                float k = shotSpeed * PROJECTILE_RAY_FACTOR / len;
                float hx, hy, hz;
                s32 prop = -1;
                u32 surface = 0;
                if (port_traced_cast_ray(p->position.x, p->position.y, p->position.z, d.x * k, d.y * k, d.z * k,
                                           nullptr, nullptr, &hx, &hy, &hz, nullptr, &prop, &surface, 0.0f)) {
                    p->target = {hx, hy, hz};
                    // A nonzero stop distance makes the tracer end at the hit point; with 0 it
                    // flies until its life runs out.
                    tracerStop = 1.0f;
                    // The surface kind picks the impact sprites the tracer leaves on arrival. A
                    // hit on a prop keeps 0, which spawns none.
                    if (prop < 0) impact = collision_surfaceKind(surface);
                }
            }
        }
    } else {
        tracerImage = PROJECTILE_PLAYER_IMAGE;
        const PlayerAimResult* aim = &fx_playerAimResults[ch->playerNumber & 3];
        // The subtraction wraps in 16 bits, so headings on both sides of zero compare correctly:
        // 100 - 200 becomes 65436, which reads as -100 when signed.
        u16 aimHeading = (u16)((u16)ch->headingTarget - (u16)(ch->brain != nullptr ? ch->brain->aimAngle : 0));
        // The stored aim result holds for one heading and pitch. If the character has turned
        // since, the target is worked out from the angles instead.
        if ((s16)aimHeading == aim->headingKey && ch->aimPitchByte == aim->pitchKey) {
            Vec3f shot = {aim->point.x - p->position.x, aim->point.y - p->position.y, aim->point.z - p->position.z};
            p->target = aim->point;
            tracerStop = 1.0f;
            // Ricochets appear with a single player only. The chance is a percentage: 25 accepts
            // the remainders 0 to 24 out of 100.
            if (playerCountMinusOne == 0 && (s32)(math_randomStep() % 100) < aim->ricochetChance) {
                Vec3f r;
                dbobj_reflect(&shot, &aim->normal, &r);
                // The reflected vector only sets the line of flight. Stop distance 0 lets the
                // streak fly past that point until its 30 ticks are over, and with no source and
                // hitsCharacters 0 it tests no characters.
                dbobj_createProjectile(0, PROJECTILE_RICOCHET_LIFE, PROJECTILE_PLAYER_IMAGE, 0, aim->point.x,
                                       aim->point.y, aim->point.z, aim->point.x + r.x, aim->point.y + r.y,
                                       aim->point.z + r.z, (float)(20 + math_randomStep() % 35), 0.0f, 8.0f, 320.0f,
                                       0, 0, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, PROJECTILE_ANY_ANIMATION, 0, 0);
                sound_playAt(PROJECTILE_SHOT_SOUND_BASE + (s32)(math_randomStep() % 6), 10000, 0, 0, 0,
                             (s32)aim->point.x, (s32)aim->point.y, (s32)aim->point.z, 500, 2000);
            }
        } else {
            // The offset routine gives half the length it is handed.
            float o[3];
            float pitchDeg = math_headingToDegrees((float)(ch->aimPitchByte * 200));
            math_polarOffset(o, aimHeading, pitchDeg, 2.0f * PROJECTILE_AIM_REACH);
            p->target = {p->position.x + o[0], p->position.y + o[1], p->position.z + o[2]};
        }
        // Gives 80, 160 or 240, so the muzzle flash varies from shot to shot.
        p->length = (float)(80 + 80 * (s32)(math_randomStep() % 3));
    }
    // Has to follow the target changes above, as heading and pitch come from the final target.
    dbobj_aimProjectile(p);
    p->direction = {0, 0, 0};
    // The tracer takes no required animation, so it flies on when the source changes animation,
    // although the gunfire instance itself ends then.
    if (third)
        dbobj_createProjectile(0, PROJECTILE_TRACER_LIFE, tracerImage, 0, p->position.x, p->position.y,
                               p->position.z, p->target.x, p->target.y, p->target.z, shotSpeed, tracerStop, 15.0f,
                               820.0f, 0, 0, 0, 0, 0, 0, 0, 0, p->source, 0, 0, PROJECTILE_ANY_ANIMATION, impact,
                               p->hitsCharacters);
    return true;
}

static float projectile_distance(const Vec3f* a, const Vec3f* b) {
    float dx = b->x - a->x, dy = b->y - a->y, dz = b->z - a->z;
    return port_sqrtf(dx * dx + dy * dy + dz * dz);
}

void dbobj_updateProjectile(ObjectHeader* inst, ObjectHeader*) {
    Projectile* p = (Projectile*)inst;
    s32 t = (s32)game_frameTicks;
    p->life = (s16)(p->life - t);
    // Gunfire bound to an animation ends as soon as its source plays another one. Life has to drop
    // below 0, so a streak with life 0 still gets this update.
    if (p->life < 0 ||
        (p->source != nullptr && p->animation != PROJECTILE_ANY_ANIMATION && p->source->animId != p->animation)) {
        object_kill(inst);
        return;
    }
    if (p->gunfire) {
        // Counts updates, not ticks. After a refresh sets 3, three updates count it down and the
        // fourth recomputes the points. Heading and pitch keep the values of the last shot
        // meanwhile.
        if (p->refreshCountdown != 0) {
            p->refreshCountdown--;
        } else if (projectile_sourceHeld(p) && p->source->playerNumber != 255) {
            projectile_fromJoint(p);
            p->refreshCountdown = PROJECTILE_REFRESH_FRAMES;
        }
        p->fireTimer = (s16)(p->fireTimer - t);
        // A false result means the instance was just killed, so nothing below may run on it.
        if (p->fireTimer < -p->pause && !projectile_fire(p)) return;
    }
    if (p->fireTimer <= 0) return;

    // Until the first draw call the direction has half length, which halves both the step and the
    // ribbon: speed 100 and length 820 give a first step of 50 and a ribbon of 410 for one tick.
    float half = p->drawnOnce ? 1.0f : 0.5f;
    float cp = math_cosine(p->pitch);
    p->direction = {cp * -math_sine(p->heading) * half, math_sine(p->pitch) * half,
                    cp * -math_cosine(p->heading) * half};
    float remaining = p->stopDistance != 0.0f ? projectile_distance(&p->position, &p->target) : 0.0f;
    float step = (float)t * p->speed;
    // Keeps the streak from overshooting. With 30 units left and a step of 60, both step and
    // length become 30.
    if (p->stopDistance != 0.0f && remaining < step) {
        step = remaining;
        p->length = remaining;
    }
    Vec3f to = {p->position.x + step * p->direction.x, p->position.y + step * p->direction.y,
                p->position.z + step * p->direction.z};
    // Tests the stretch covered in this update, so it must run before the position is overwritten.
    if (p->hitsCharacters == 1)
        collision_findCharacterOnLine(p->source, 0, 0, p->position.x, p->position.y, p->position.z, to.x, to.y, to.z);
    p->position = to;
    if (p->stopDistance != 0.0f) {
        float d = projectile_distance(&p->position, &p->target);
        // Arrived when nearer than the stop distance, or when the distance grew, which means the
        // streak has passed the target.
        if (p->stopDistance > d || d > remaining) {
            if (p->impactList != 0)
                fx_spawnRotatingSprites(1, p->impactList, nullptr, nullptr, p->target.x, p->target.y, p->target.z);
            object_kill(inst);
            return;
        }
        // Pulls the far end back to the target: with 200 units left, a ribbon of 820 is cut to
        // 200.
        if (p->length > d) p->length = d;
    }
}

// The two corners of one end of the ribbon; false when the eye lies on the
// ribbon's line there.
static bool projectile_corners(const Vec3f* e, const Vec3f* eye, const Vec3f* dir, float width, GfxInputVertex* plus,
                               GfxInputVertex* minus) {
    Vec3f a = {e->x - eye->x, e->y - eye->y, e->z - eye->z};
    // The cross product of the line of sight and the direction is at right angles to both, so a
    // ribbon widened along it faces the eye. It is scaled to width on each side, so width 15 gives
    // a ribbon 30 across.
    Vec3f c = {a.y * dir->z - a.z * dir->y, a.z * dir->x - a.x * dir->z, a.x * dir->y - a.y * dir->x};
    float len = port_sqrtf(c.x * c.x + c.y * c.y + c.z * c.z);
    if (len == 0.0f) return false;
    float k = width / len;
    plus->x = (s16)(e->x + c.x * k), plus->y = (s16)(e->y + c.y * k), plus->z = (s16)(e->z + c.z * k);
    minus->x = (s16)(e->x - c.x * k), minus->y = (s16)(e->y - c.y * k), minus->z = (s16)(e->z - c.z * k);
    return true;
}

DisplayListCommand* dbobj_drawProjectile(DisplayListCommand* gfx, ObjectHeader* inst, s32 view) {
    Projectile* p = (Projectile*)inst;
    DisplayListCommand* start = gfx;
    if (p->fireTimer <= 0) {
        // A hidden instance counts as drawn too, so gunfire that was hidden first shows its streak
        // at full length.
        p->drawnOnce = 1;
        return gfx;
    }
    const float* eyeWords = player_getPosition(view);
    if (eyeWords == nullptr) return gfx;
    Vec3f eye = {eyeWords[0], eyeWords[1], eyeWords[2]};
    Vec3f far = {p->position.x + p->length * p->direction.x, p->position.y + p->length * p->direction.y,
                 p->position.z + p->length * p->direction.z};
    // The display list keeps a pointer to these vertices, so the previous frame's set must stay
    // untouched while this one is written.
    GfxInputVertex* v = p->vertices[game_frameParity & 1];
    if (!projectile_corners(&p->position, &eye, &p->direction, p->width, &v[0], &v[1]) ||
        !projectile_corners(&far, &eye, &p->direction, p->width, &v[2], &v[3]))
        return gfx;
    const SpriteInfo* info = projectile_image(p->image);
    if (info == nullptr) return gfx;  // no images loaded: nothing to show
    SpriteParams params;
    memset(&params, 0, sizeof(params));
    u8 sync = 1;
    gfx = sprite_draw(gfx, info, 0, &params, 0, 0, 0, 2, 3);
    gfx = dl_setOtherMode(gfx, sprite_paletteMode | PROJECTILE_OTHER_MODE_HIGH, PROJECTILE_OTHER_MODE_LOW, &sync);
    gfx = dl_emit(gfx, PROJECTILE_VTX, (u32)(uintptr_t)v);
    gfx = dl_emit(gfx, PROJECTILE_TRI_A, 0);
    gfx = dl_emit(gfx, PROJECTILE_TRI_B, 0);
    // Returning the start drops the commands just written, and drawnOnce stays unset.
    if (dbobj_overBudget(gfx)) return start;
    p->drawnOnce = 1;
    return gfx;
}

DisplayListCommand* dbobj_projectileDrawEnd(DisplayListCommand* gfx, s32, s32) { return gfx; }

void dbobj_onProjectileMessage(ObjectHeader* inst, void* data, s32 message) {
    if (message != OBJECT_MSG_SWAP_REFERENCES) return;
    Projectile* p = (Projectile*)inst;
    const u8* d = (const u8*)data;
    Character* a = *(Character* const*)d;
    Character* b = *(Character* const*)(d + 4);
    // The data holds two Character pointers followed by their ids, byte 8 for the first and byte 9
    // for the second. Pointer and id must change together, or projectile_sourceHeld fails and the
    // next shot kills the instance. The else keeps a source just swapped from being swapped back.
    if (p->source == a)
        p->source = b, p->sourceId = d[9];
    else if (p->source == b)
        p->source = a, p->sourceId = d[8];
}

void dbobj_launchCutsceneGunfire(Character*, float, float, s32) { port_left_out("dbobj_launchCutsceneGunfire"); }
