// Heavy footsteps and dust trails. See stomp.h.
#include "game/objects/stomp.h"

#include <cmath>
#include <cstring>

#include "game/Effects/Ambient/ambient.h"
#include "game/Effects/ExpiryQueue/expiryqueue.h"
#include "game/Effects/FxUtil/fxutil.h"
#include "game/Effects/Scatter/scatter.h"
#include "game/Effects/fxsprite.h"
#include "game/characters/character.h"
#include "game/core/math_random.h"
#include "game/core/math_trig.h"
#include "game/core/timed_task.h"
#include "game/flow/frame_draw.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/objects/partmodel.h"
#include "game/objects/quad.h"
#include "game/objects/trackers.h"
#include "game/particles/particle.h"
#include "game/player/player_camera.h"
#include "game/player/player_record.h"
#include "port_calltrace.h"

namespace {

// Tuning values shared by the two footsteps and the two trails. The joint numbers index the
// character's joint matrices, so they hold only for a skeleton that has at least 48 joints.
enum : s32 {
    FOOT_JOINT_1 = 40,
    FOOT_JOINT_2 = 47,
    TRAIL_JOINT = 1,
    FLASH_PRESET = 7,
    MAP_MUD = 20,              // the level whose light footprints take the depth colour
    HEAVY_SPRITE_FOOT_1 = 76,
    HEAVY_SPRITE_FOOT_2 = 75,
    LIGHT_SPRITE = 80,
    DUST_SPRITE = 41,
    DEBRIS_MODEL = 32,
    DUST_HOOK = 10,            // horizontal damping by the particle's first data word
    SURFACE_TRAIL_TIMER = 35,
    LAYING_SIZE = 500,
    // Serves both as the life that stomp_footprintExpire hands out and as the limit below which
    // the footprints fade. It belongs with the factor 8 in fadeLast32: 32 x 8 = 256, just above
    // the highest byte alpha, so a fade can start from full alpha without a jump.
    FADE_TICKS = 32,
    OWNER_NONE = 255,
};

constexpr float GROUND_RISE = 100.0f;
constexpr float GROUND_DEPTH = 500.0f;
// Rumble: full strength within 1502 of the foot, none beyond 3000.
constexpr float RUMBLE_NEAR = 1502.0f;
constexpr float RUMBLE_FAR = 3000.0f;

// The cast to u16 comes before the shift so that a negative heading still gives 0 to 255: -256
// becomes 65280, and the result is 255.
s32 headingByte(const Character* ch) { return (u16)ch->heading >> 8; }

// The mirror bits of the dust particles: 0x40 on an odd draw, then 0x80.
u32 mirrorBits() {
    // Two separate statements fix the order of the draws, and both draws are made whatever the
    // first one gives, so each puff uses up the same count of random numbers here.
    u32 bits = (port_traced_random_next() & 1) ? PARTICLE_MIRROR_X : 0u;
    if (port_traced_random_next() & 1) bits |= PARTICLE_MIRROR_Y;
    return bits;
}

// The dust of the scatter rows and the trails: everything but the life,
// alpha, size, growth, position and velocity.
void dustTemplate(ParticleTemplate* t) {
    // Fields that neither this function nor its caller sets stay zero. The flags are already
    // filled on return, so callers must add the mirror bits with |= and not assign them.
    memset(t, 0, sizeof *t);
    t->geometrySet = 0x200005;
    t->renderPreset = 0xe03;
    const u8 first[4] = {64, 11, 106, 255};
    memcpy(t->colour1, first, 4);
    t->colour2[0] = 176, t->colour2[1] = 160, t->colour2[2] = 42;
    t->brightness = 255;
    t->sprite = DUST_SPRITE;
    t->flags = 0xe05;
    t->primMode = 3, t->envMode = 3;
    t->deathHook = -1;
    t->preDrawHook = -1;
}

void setGrowth(ParticleTemplate* t, float factor, s16 fadeStart, s16 fadeRate, s16 growStart) {
    t->growFactor = factor;
    t->fadeStart = fadeStart, t->fadeRate = fadeRate, t->growStart = growStart;
}

// Null when there are no player records, so callers must test the result before using it.
Player* currentPlayer() { return playerRecords != nullptr ? player_get(game_currentView) : nullptr; }

QuadColours sameCorners(u8 r, u8 g, u8 b, u8 a) {
    QuadColours c;
    memset(&c, 0, sizeof c);
    for (QuadColour& k : c.corner) k.red = r, k.green = g, k.blue = b, k.alpha = a;
    return c;
}

// Each channel is cut to a whole number through s32 before it is narrowed to a byte, because
// converting an out-of-range float straight to u8 is undefined.
QuadColours depthCorners(float height, u8 alpha) {
    float r, g, b;
    fxutil_colourByDepth(&r, &g, &b, height);
    return sameCorners((u8)(s32)r, (u8)(s32)g, (u8)(s32)b, alpha);
}

// The sprite's extra bytes begin with the surface basis, and the footprint data follows it. The
// pointer is valid only for sprites spawned with room for a StompFootprint, as both footstep
// functions do.
StompFootprint* footprintOf(FxSprite* s) { return (StompFootprint*)(s->extra + FXSPRITE_BASIS_BYTES); }

// Fills what the two footprints have in common. Life, half sizes, flags and alpha are left at zero
// and must be set by the caller before the spawn.
FxSpriteTemplate footprintTemplate(s32 sprite, s32 renderPreset, s32 combinePreset, const Vec3f& at) {
    FxSpriteTemplate t;
    memset(&t, 0, sizeof t);
    t.spriteId = (u8)sprite;
    t.renderPreset = (u8)renderPreset;
    t.combinePreset = (u8)combinePreset;
    memset(t.colour, 255, 4);
    t.position = at;
    t.scale = {1.0f, 1.0f, 1.0f};
    t.brightness = 255;
    t.primMode = 0;
    t.envMode = 6;
    return t;
}

// Both footprints: the grow time counts down while the halves grow.
void growFootprint(FxSprite* s, StompFootprint* d) {
    s->t.halfWidth += d->growth * game_frameTime;
    s->t.halfHeight += d->growth * game_frameTime;
}

// Only ever lowers the alpha, so a faint print keeps its value until the ramp gets below it. With
// alpha 120, life 15 gives 120 and changes nothing; life 14 gives 112 and the fade begins.
void fadeLast32(FxSprite* s) {
    const s32 v = (s32)s->t.life * 8;
    if (v < (s32)s->t.alpha) s->t.alpha = (u8)v;
}

DustTrailData* trailOf(TimedTask* task) { return (DustTrailData*)task->data; }

// Common start of both trails; they differ in timer, update handler, task kind, owner tag and
// list. If no task can be made, there is simply no trail. The character must not be null, because
// its id is read here and kept beside the pointer for dusttrail_onMessage.
void startTrail(Character* ch, s32 timer, s32 update, s32 kind, s32 ownerTag, s32 list) {
    TimedTask* task = task_createSimple(timer, -1, update, TASK_FLAG_COUNTDOWN, kind, sizeof(DustTrailData),
                                        ownerTag, list);
    if (task == nullptr) return;
    DustTrailData* d = trailOf(task);
    memset(d, 0, sizeof *d);
    d->character = ch;
    d->characterId = ch->id;
}

}  // namespace

// ---- Feet ----

s32 stomp_footPosition(Vec3f* out, Character* ch, GroundHit* ground, s32 foot) {
    if (foot != 1 && foot != 2) return 0;
    const Vec3f offset = {foot == 1 ? -7.0f : 7.0f, 0.0f, 0.0f};
    // The cast makes the index step over whole matrices. The 7-unit offset is mirrored between the
    // feet.
    mtx_localToWorld(&offset, out, (const FloatMatrix*)ch->joints + (foot == 1 ? FOOT_JOINT_1 : FOOT_JOINT_2));
    if (ground == nullptr) return 1;
    collision_loadCharacterGround(ground, ch);
    const Vec3f from = {out->x, out->y + GROUND_RISE, out->z};
    return collision_findGround(&from, 0, ground, out->y - GROUND_DEPTH);
}

s32 stomp_selectHeavy(s32, Character*) { return STOMP_EFFECT_HEAVY; }
s32 stomp_selectLight(s32, Character*) { return STOMP_EFFECT_LIGHT; }

// Nothing at all happens, not even the flash or rumble, unless the character has joints and ground
// is found under the foot. The footprint, dust and debris come after that test because the print
// needs the height and triangle it leaves in the ground record.
void stomp_footstep(Character* ch, s32 foot, s32) {
    if (ch == nullptr || ch->joints == nullptr) return;
    Vec3f p;
    GroundHit g;
    memset(&g, 0, sizeof g);
    if (!stomp_footPosition(&p, ch, &g, foot)) return;
    if (Player* player = currentPlayer()) player_startScreenFlash(player, FLASH_PRESET, 1);
    fxutil_rumbleAllPlayers(&p, 12, 15, OWNER_NONE, 0, RUMBLE_NEAR, RUMBLE_FAR, 1.0f / RUMBLE_FAR);

    // The footprint, laid on the ground and queued as a ground mark.
    float r, gr, b;
    fxutil_colourByDepth(&r, &gr, &b, p.y);
    const QuadColours colours = sameCorners((u8)(s32)r, (u8)(s32)gr, (u8)(s32)b, 255);
    FxSpriteTemplate t = footprintTemplate(foot == 1 ? HEAVY_SPRITE_FOOT_1 : HEAVY_SPRITE_FOOT_2, 3, 38,
                                           {p.x, g.height + 10.0f, p.z});
    // A placeholder: the print waits in the ground-mark queue, and stomp_footprintExpire replaces
    // this with the real closing life.
    t.life = 2;
    t.halfWidth = t.halfHeight = (325.0f + 50.0f * math_randomUnit()) * 0.001f;
    t.flags = 0x401c0000;
    t.alpha = (u8)(160 + math_randomBelow(51));
    StompFootprint extra;
    memset(&extra, 0, sizeof extra);
    // Gives 7 to 10 ticks of growth, counted down in stomp_footprintHeavy.
    extra.growTime = (s16)(7 + (port_traced_random_next() & 3));
    extra.growth = (30.0f + 30.0f * math_randomUnit()) * t.halfWidth * 0.001f;
    // Turns the print outward by 8 of 256 steps, the other way for the other foot. The mask wraps
    // it into a byte: heading 250 plus 8 is 258, which becomes 2.
    const s32 turn = (headingByte(ch) + (foot == 1 ? 8 : -8)) & 0xFF;
    FxSprite* s = fxsprite_spawnAttachedSimple(&t, &colours, 0, STOMP_FOOTPRINT_HEAVY, LAYING_SIZE, LAYING_SIZE, 0, 0,
                                               turn, nullptr, g.tri, 1, sizeof extra, OWNER_NONE, 0);
    // The spawn is told only the size of the footprint data, so the contents are copied in here,
    // and only if a sprite was made.
    if (s != nullptr) {
        *footprintOf(s) = extra;
        // The queue's callback is what starts the closing fade. A print the queue does not take
        // would never get that call, so it is ended at once.
        if (!expiryqueue_add(expiryqueue_level, s, STOMP_FOOTPRINT_EXPIRE)) object_kill(&s->head);
    }

    const s32 dust = 10 + (s32)(port_traced_random_next() & 15);
    const float dustRadius = 80.0f + 59.0f * math_randomUnit();
    scatter_fan(0, 255, dust, STOMP_SCATTER_DUST, &p, dustRadius, 0.0f, nullptr, 0, OWNER_NONE);
    const s32 debris = 5 + (s32)(port_traced_random_next() & 15);
    const float debrisRadius = 70.0f + 59.0f * math_randomUnit();
    const s32 tint = colours.corner[0].red << 24 | colours.corner[0].green << 16 | colours.corner[0].blue << 8;
    scatter_fan(0, 255, debris, STOMP_SCATTER_DEBRIS, &p, debrisRadius, 0.0f, nullptr, tint, OWNER_NONE);
}

// The quieter step: no flash, rumble or debris. Its print is not queued either; it is given its
// full life of 88 to 148 here and fades by itself.
void stomp_footstepLight(Character* ch, s32 foot, s32) {
    if (ch == nullptr || ch->joints == nullptr) return;
    Vec3f p;
    GroundHit g;
    memset(&g, 0, sizeof g);
    if (!stomp_footPosition(&p, ch, &g, foot)) return;
    const QuadColours colours = game_currentMap == MAP_MUD ? depthCorners(p.y, 180) : sameCorners(255, 255, 255, 180);
    FxSpriteTemplate t = footprintTemplate(LIGHT_SPRITE, 2, 37, {p.x, g.height, p.z});
    t.life = (s16)(88 + math_randomBelow(61));
    t.halfWidth = t.halfHeight = (91.0f + 21.0f * math_randomUnit()) * 0.001f;
    t.flags = 0x401c0001;
    t.alpha = (u8)(80 + math_randomBelow(41));
    StompFootprint extra;
    memset(&extra, 0, sizeof extra);
    // For this print growTime is not a countdown but a threshold on life, 8 to 13 below the
    // starting value. With life 100 and a draw of 3 it is 89, so the print grows while its life is
    // 90 or more. It must therefore be set after the life.
    extra.growTime = (s16)(t.life - 8 - (s32)math_randomBelow(6));
    extra.growth = (51.0f + 40.0f * math_randomUnit()) * t.halfWidth * 0.001f;
    const s32 turn = (headingByte(ch) + (foot == 1 ? 10 : -10)) & 0xFF;
    FxSprite* s = fxsprite_spawnAttachedSimple(&t, &colours, 0, STOMP_FOOTPRINT_LIGHT, LAYING_SIZE, LAYING_SIZE, 0, 0,
                                               turn, nullptr, g.tri, 1, sizeof extra, OWNER_NONE, 0);
    if (s != nullptr) *footprintOf(s) = extra;
    const s32 count = 5 + (s32)math_randomBelow(11);
    const float radius = 29.0f + 17.0f * math_randomUnit();
    scatter_fan(0, 255, count, STOMP_SCATTER_DUST_LIGHT, &p, radius, 0.0f, nullptr, 0, OWNER_NONE);
}

// ---- Scatter rows ----

// One dust puff along the piece's angle; draws: life, alpha, size, pitch,
// speed, the two mirror bits.
static s32 stomp_dustPiece(s32 angle, const Vec3f* point, s32 ownerTag, bool light) {
    ParticleTemplate t;
    dustTemplate(&t);
    t.life = (s16)(light ? 25 + (port_traced_random_next() & 15) : 40 + math_randomBelow(41));
    t.alpha = (u8)(100 + math_randomBelow(156));
    t.sizeX = t.sizeY = light ? 101.0f + 202.0f * math_randomUnit() : 300.0f + 401.0f * math_randomUnit();
    const s32 pitch = light ? -20 + (s32)math_randomBelow(21) : -25 + (s32)math_randomBelow(26);
    const float speed = light ? 5.0f + 3.01f * math_randomUnit() : 10.0f + 5.0f * math_randomUnit();
    math_directionFromByteAngles(angle, pitch, &t.velocity, speed);
    t.flags |= mirrorBits();
    if (light) setGrowth(&t, 1.04f, 15, 17, 25);
    else setGrowth(&t, 1.02f, 25, 10, 60);
    t.position = *point;
    t.behaviourHook = light ? 6 : 7;
    particle_spawnWithDrag(&t, light ? 0.949f : 0.962f, ownerTag, 1);
    return 1;
}

// The parameters follow the common form of a scatter row. Only the angle, the piece point and the
// caller byte are used, the last as the owner tag.
s32 stomp_scatterDust(s32, s32, s32 angle, const Vec3f* point, const Vec3f*, float, float, s32, void*, s32,
                      s32 byte) {
    return stomp_dustPiece(angle, point, byte, false);
}

s32 stomp_scatterDustLight(s32, s32, s32 angle, const Vec3f* point, const Vec3f*, float, float, s32, void*, s32,
                           s32 byte) {
    return stomp_dustPiece(angle, point, byte, true);
}

// Throws one model piece along the piece's angle. The pitch of -55 to -20 is steeper than the
// dust's, and the speed is 20 to 40 units.
s32 stomp_scatterDebris(s32, s32, s32 angle, const Vec3f* point, const Vec3f*, float, float, s32, void*, s32,
                        s32 byte) {
    ModelParticleTemplate t;
    memset(&t, 0, sizeof t);
    t.groundOffset = 1.0f;
    t.bounce = 0.2f;
    t.width = t.height = (101.0f + 300.0f * math_randomUnit()) * 0.001f;
    t.scale[0] = t.scale[1] = t.scale[2] = 1.0f;
    t.position[0] = point->x, t.position[1] = point->y, t.position[2] = point->z;
    const s32 pitch = -55 + (s32)math_randomBelow(36);
    const float speed = 20.0f + 20.0f * math_randomUnit();
    Vec3f v;
    math_directionFromByteAngles(angle, pitch, &v, speed);
    t.velocity[0] = v.x, t.velocity[1] = v.y, t.velocity[2] = v.z;
    // Spin runs from -14.9 to 15.1 about the first and third axes; the middle one stays zero from
    // the memset.
    t.spin[0] = (300.0f * math_randomUnit() - 149.0f) * 0.1f;
    t.spin[2] = (300.0f * math_randomUnit() - 149.0f) * 0.1f;
    // Always negative, from about -2.4 to -1.8, so stomp_debrisMotion pulls the piece down.
    t.gravity = (603.0f * math_randomUnit() - 2402.0f) * 0.001f;
    t.flags = 0x29e8;
    t.life = (s16)(32 + math_randomBelow(33));
    t.modelId = DEBRIS_MODEL;
    t.alpha = (u8)(155 + math_randomBelow(101));
    t.motionHandler = STOMP_DEBRIS_MOTION;
    t.lightMode = 2;
    t.fadeStart = 32;
    t.fadeRate = 7;
    partmodel_spawn(&t, 3, 255, 0, byte, 0);
    return 1;
}

s32 stomp_debrisMotion(ModelParticle* p) {
    ModelParticleTemplate* t = &p->t;
    const float f = game_frameTime;
    t->position[0] += f * t->velocity[0];
    t->position[2] += f * t->velocity[2];
    for (s32 i = 0; i < 3; i++) t->rotation[i] += f * t->spin[i];
    // Height uses the speed from before this step plus the half-square term, so the fall does not
    // depend on how time is cut into frames. The speed must be updated afterwards: with f = 2,
    // speed 10 and gravity -2 the height gains 20 - 4 = 16 and the speed becomes 6; the other
    // order would give only 8.
    t->position[1] += f * t->velocity[1] + 0.5f * f * f * t->gravity;
    t->velocity[1] += f * t->gravity;
    return 1;
}

// ---- Footprints ----

s32 stomp_footprintHeavy(FxSprite* s) {
    StompFootprint* d = footprintOf(s);
    if (d->growTime > 0) {
        // The step that uses up the last ticks still grows the print. From 7 with 2 ticks a frame
        // the count goes 5, 3, 1, -1, which makes four growth steps.
        d->growTime = (s16)(d->growTime - (s32)game_frameTicks);
        growFootprint(s, d);
    }
    // The timed flag is tested first because a print still waiting in the queue has a small life
    // that must not dim it.
    if ((s->t.flags & FXSPRITE_TIMED) && s->t.life <= FADE_TICKS - 1) fadeLast32(s);
    return 1;
}

s32 stomp_footprintLight(FxSprite* s) {
    if (!(s->t.flags & FXSPRITE_TIMED)) return 1;
    if (s->t.life < FADE_TICKS) fadeLast32(s);
    StompFootprint* d = footprintOf(s);
    // Growth goes by the remaining life, so growTime itself is never changed here.
    if (s->t.life > d->growTime) growFootprint(s, d);
    return 1;
}

// Starts the end of a heavy print. The life is set along with the timed flag, or the print would
// run out from its placeholder life without a visible fade.
void stomp_footprintExpire(void* sprite, s32) {
    FxSprite* s = (FxSprite*)sprite;
    s->t.life = FADE_TICKS;
    s->t.flags |= FXSPRITE_TIMED;
}

// ---- Dust trails ----

void dusttrail_onSurface(Character* ch) {
    startTrail(ch, SURFACE_TRAIL_TIMER, DUSTTRAIL_SURFACE_UPDATE, DUSTTRAIL_SURFACE_KIND, OWNER_NONE, 1);
}

void dusttrail_start(Character* ch, s32 duration, s32 ownerTag, s32 list) {
    if (ch == nullptr) return;
    startTrail(ch, duration, DUSTTRAIL_CUTSCENE_UPDATE, DUSTTRAIL_CUTSCENE_KIND, ownerTag, list);
}

// The accumulator gains 0.312 to 0.911 per unit of frame time, and each puff costs 1, so the rate
// does not hang on the frame rate. From 0.9, a middle draw and frame time 2 add 1.223: two puffs
// are made and 0.123 is carried over.
void dusttrail_updateSurface(TimedTask* task) {
    DustTrailData* d = trailOf(task);
    d->accumulator += (0.312f + 0.599f * math_randomUnit()) * game_frameTime;
    if (d->accumulator <= 1.0f) return;
    Vec3f* v = nullptr;
    Character* ch = d->character;
    if (!fxutil_attachedFxPosition(ch, &v)) return;
    while (d->accumulator > 1.0f) {
        ParticleTemplate t;
        dustTemplate(&t);
        const float side = (port_traced_random_next() & 1) ? 20.0f : -20.0f;
        float dx, dz;
        math_polarXZByte(headingByte(ch), &dx, &dz, side);
        t.position = {ch->posX + dx, ch->floorY + 20.0f, ch->posZ + dz};
        // The vector obtained above serves as a velocity: the dust flies the opposite way at 1.516
        // times its length. It is read only after the call has reported success.
        t.velocity = {-1.516f * v->x, -1.516f * v->y, -1.516f * v->z};
        t.life = (s16)(20 + math_randomBelow(31));
        t.alpha = (u8)(100 + math_randomBelow(156));
        t.sizeX = t.sizeY = 100.0f + 150.0f * math_randomUnit();
        setGrowth(&t, 1.04f, 20, 12, 35);
        t.flags |= mirrorBits();
        t.behaviourHook = DUST_HOOK;
        particle_spawnWithDrag(&t, 0.95f, task->ownerTag, task->list);
        d->accumulator -= 1.0f;
    }
}

void dusttrail_updateCutscene(TimedTask* task) {
    DustTrailData* d = trailOf(task);
    d->accumulator += (0.792f + 1.202f * math_randomUnit()) * game_frameTime;
    if (d->accumulator <= 1.0f) return;
    Character* ch = d->character;
    // The dust leaves joint 1: without a model nothing is spawned and only the
    // fraction is kept, so that no burst is saved up for the model's return.
    if (ch->joints == nullptr) {
        d->accumulator -= floorf(d->accumulator);
        return;
    }
    // Adds a quarter turn (64 of 256) to the heading; the puffs then spread to either side of this
    // direction.
    const s32 h = headingByte(ch) + 64;
    while (d->accumulator > 1.0f) {
        // A spread of 80 to 130 byte steps. With heading 0 and a spread of 100 the yaw is -36 on
        // an odd draw and 164 on an even one; the start point's x is mirrored along with it, so
        // each side of the joint has its own direction.
        const s32 e = 130 - (s32)math_randomBelow(51);
        Vec3f local;
        local.x = 30.0f + 20.0f * math_randomUnit();
        local.y = 60.0f * math_randomUnit() - 20.0f;
        local.z = 0.0f;
        s32 yaw;
        if (port_traced_random_next() & 1) {
            local.x = -local.x;
            yaw = h - e;
        } else {
            yaw = h + e;
        }
        ParticleTemplate t;
        dustTemplate(&t);
        t.life = (s16)(30 + math_randomBelow(11));
        t.alpha = (u8)(100 + math_randomBelow(101));
        t.sizeX = t.sizeY = 100.0f + 150.0f * math_randomUnit();
        // Needs the joint matrices, which is why a missing model is turned away before the loop.
        mtx_localToWorld(&local, &t.position, (const FloatMatrix*)ch->joints + TRAIL_JOINT);
        const s32 pitch = (s32)math_randomBelow(28) - 25;
        math_directionFromByteAngles(yaw, pitch, &t.velocity, 3.998f * math_randomUnit());
        setGrowth(&t, 1.02f, 25, 10, 35);
        t.flags |= mirrorBits();
        t.behaviourHook = DUST_HOOK;
        particle_spawnWithDrag(&t, 0.9709f, task->ownerTag, task->list);
        d->accumulator -= 1.0f;
    }
}

// Serves either trail, as both keep the same data. The handler works on a void pointer, so the
// character goes through a local variable and is written back; without that, a change the handler
// makes to the reference would be lost and the updates would go on using the old pointer.
void dusttrail_onMessage(TimedTask* task, void* data, s32 message) {
    DustTrailData* d = trailOf(task);
    void* ref = d->character;
    task_handleRefMessage(data, message, &ref, &d->characterId, task);
    d->character = (Character*)ref;
}
