// Kickable debris, beepers and comets. See debris.h.
#include "game/objects/debris.h"

#include <cmath>
#include <cstring>

#include "game/Effects/SourceTrail/sourcetrail.h"
#include "game/Effects/fxsprite.h"
#include "game/characters/character.h"
#include "game/characters/character_find.h"
#include "game/collision/collision_ground.h"
#include "game/collision/collision_ray.h"
#include "game/core/geometry.h"
#include "game/core/math_convert.h"
#include "game/core/math_random.h"
#include "game/core/math_trig.h"
#include "game/flow/lifecycle.h"
#include "game/levels/placement.h"
#include "game/objects/burst_family.h"
#include "game/objects/partmodel.h"
#include "game/sound/sound_effects.h"
#include "port_calltrace.h"
#include "port_ram.h"
#include "port/port_calltrace.h"

namespace {

// Supplies the handlers for three sorts of model particle. Flying debris has its hits sorted by
// speed: on the ground a slow piece comes to rest, a faster one bounces and a still faster one
// raises dust. A resting piece turns towards the player and waits in debris_kickCheck, which may
// send it flying again. In flight the rotation fields hold angles, at rest a point to look at, so
// each change of state has to convert or reset them. Beepers keep their pulse, and comets their
// trail, in the particle's extra bytes.
enum : s32 {
    PLAYER_ID = 1,
    SOUND_NEAR = 1000,
    SOUND_FAR = 4000,
    BEEP_SOUND = 0x502,
    BEEP_VOLUME = 24000,
    BEEP_NEAR = 100,
    BEEP_FAR = 500,
    IMPACT_VOLUME = 32000,
    SOFT_VOLUME = 64000,
    TOUCH_VOLUME = 25000,
    DUST_SPRITE = 4,
    DUST_UPDATE = 24,  // effect-sprite growth by the first extra word
    LAYING_SIZE = 500,
    BEEPER_MODEL = 2,
    BEEPER_GROUND = 6,   // partmodel_groundBounce
    BEEPER_MATRIX = 2,
    BEEPER_UNTIMED_LIFE = 300,
    COMET_MODEL = 210,
    COMET_MOTION = 8,    // partmodel_moveBallistic
    COMET_TRAIL_SOURCE = 1,
    // The areas where a hard contact leaves no dust (those that keep the
    // landing marks off too).
    QUIET_AREA_A = 1,
    QUIET_AREA_B = 2,
};

constexpr float SOFT_CONTACT = 6.0f;  // speed left beside the vertical one
constexpr float KICK_REACH_SQUARED = 2500.0f;
constexpr float GAZE_RISE = 50.0f;
constexpr float GAZE_STEP = 0.2f;
constexpr float COMET_SPEED = 80.0f;
constexpr float BEEP_PHASE = 29.9f;
constexpr float PULSE_PHASE = 4.0f * MATH_PI;  // two turns

// The effect file's sounds.
struct DebrisSounds {
    s16 bounce, impact[2], touch;
};
constexpr DebrisSounds debris_sounds = {161, {156, 157}, 105};

// The kick cache and the gaze cache hold the player's character; the last
// gaze point is where a resting piece looks when no player is found.
GAME_BSS2 Character* debris_kickCache;
GAME_BSS2 Character* debris_gazeCache;
// One point for all resting pieces, written by whichever call last found a player.
GAME_BSS2 float debris_lastGaze[3];

// The search by id runs only when the stored pointer is null, has class 0 or no longer carries the
// player's id. A failed search stores null, so the next call searches again and callers have to
// test the result.
Character* refreshPlayer(Character** cache) {
    Character* ch = *cache;
    if (ch == nullptr || ch->classId == 0 || ch->id != PLAYER_ID) *cache = ch = character_findById(PLAYER_ID);
    return ch;
}

void playSound(s32 id, s32 volume, float x, float y, float z) {
    sound_playAt(id, volume, 0, 0, 0, math_truncToInt(x), math_truncToInt(y), math_truncToInt(z), SOUND_NEAR,
                 SOUND_FAR);
}

void impactSound(float x, float y, float z) {
    playSound(debris_sounds.impact[port_traced_random_next() & 1], IMPACT_VOLUME, x, y, z);
}

// An effect sprite of dust laid on a triangle, growing by its first extra
// word; draws: life, half size, image flags, turn, growth.
void impactDust(const ModelParticle* p, const Vec3f& at, const s16* triangle) {
    FxSpriteTemplate t;
    memset(&t, 0, sizeof t);
    t.spriteId = DUST_SPRITE;
    t.renderPreset = 2;
    t.combinePreset = 59;
    t.life = (s16)(40 + math_randomBelow(31));
    memset(t.colour, 255, 4);
    // Comes to 0.025 to 0.05; the growth further down comes to 0.0005 to 0.0013.
    t.halfWidth = t.halfHeight = (25.0f + 25.0f * math_randomUnit()) * 0.001f;
    t.position = at;
    t.flags = 0xc5c0001;
    t.alpha = 255;
    t.brightness = 255;
    t.primMode = 0;
    t.envMode = 7;
    t.lightParam = p->ground.surface;
    t.fadeStart = 25;
    t.fadeRate = 10;
    // These draws go into locals before the call because C++ leaves the order of evaluating
    // arguments open, and the random sequence would then not be fixed.
    const s32 imageFlags = (s32)(port_traced_random_next() & 3);
    const s32 turn = (s32)(port_traced_random_next() & 0xFF);
    const float growth = (50.0f + 80.0f * math_randomUnit()) * 1e-5f;
    FxSprite* s = fxsprite_spawnAttached(&t, nullptr, DUST_UPDATE, 0, LAYING_SIZE, LAYING_SIZE, 0, imageFlags, turn,
                                         nullptr, triangle, (s32)p->lights.count, p->lights.lightWord, 0, 8,
                                         p->head.ownerTag, p->head.list);
    // The basis takes up the start of the extra bytes, so the growth has to go behind it. The
    // spawn can give null, and then there is nothing to write to.
    if (s != nullptr) memcpy(s->extra + FXSPRITE_BASIS_BYTES, &growth, sizeof growth);
}

// The puff's look, shared by the ground puff and the polygon puff.
void puffLook(const ModelParticle* p, s16* countMin, s16* countRange, u16* elementMin, s16* elementRange,
              u16* timerMin, s16* timerRange, u8* texture, u8* systemFlags, u8* ribbonFlags, BurstRibbonSteps* steps,
              u8* alphaMin, u8* alphaRange, s32* lightSets, s32* lightWord, RibbonRenderBlock* render, s32* fadeWord,
              s32* drawWord) {
    *countMin = 6, *countRange = 6;
    *elementMin = 3, *elementRange = 3;
    *timerMin = 50, *timerRange = 20;
    *texture = 1;
    *systemFlags = 0x21;
    *ribbonFlags = 0x48;
    memset(steps, 0, sizeof *steps);
    steps->motionStep = 1;
    *alphaMin = 155, *alphaRange = 100;
    *lightSets = (s32)p->lights.count;
    *lightWord = (s32)p->lights.lightWord;
    // Both puffs share these values and set only position, size, gravity, speed and spread
    // themselves. The fields come in as pointers because the two parameter blocks are different
    // types.
    memset(render, 0, sizeof *render);
    render->geometrySet = 0x220005;
    render->geometryClear = 0x1d0600;
    render->renderPreset = 1;
    render->combinePreset = 59;
    render->bitsB = 0x80;
    render->bitsC = 0x20;
    render->primMode = 7;
    render->envMode = 0;
    *fadeWord = 0x19000a;
    *drawWord = (s32)p->ground.surface;
}

void groundPuff(const ModelParticle* p, const Vec3f& at) {
    BurstRibbonParams b;
    memset(&b, 0, sizeof b);
    b.position = at;
    b.halfWidthMin = 3.0f, b.halfWidthRange = 3.0f;
    b.gravityMin = 0.661f, b.gravityRange = 0.0f;
    b.speedMin = 10.0f, b.speedRange = 10.0f;
    b.yawMin = 0, b.yawRange = 255;
    // The field is unsigned, so -63 is stored as 65473; adding the range of 29 gives 65502, the
    // same 16 bits as -34.
    b.pitchMin = (u16)-63, b.pitchRange = 29;
    puffLook(p, &b.countMin, &b.countRange, &b.elementMin, &b.elementRange, &b.timerMin, &b.timerRange, &b.texture,
             &b.systemFlags, &b.ribbonFlags, &b.steps, &b.alphaMin, &b.alphaRange, &b.lightSets, &b.lightWord,
             &b.render, &b.fadeWord, &b.drawWord);
    burst_particleSystemsBySine(&b, p->head.ownerTag, p->head.list);
}

void polygonPuff(const ModelParticle* p, const Vec3f& at, const s16* triangle, const Vec3f& facing) {
    BurstRibbonPolygonParams b;
    memset(&b, 0, sizeof b);
    b.position = at;
    b.facing = facing;
    // Copies as many bytes as b.tri holds, so the caller's triangle must be at least that large;
    // contactAt passes nine s16.
    memcpy(b.tri, triangle, sizeof b.tri);
    b.discRadius = 502.0f;
    b.halfWidthMin = 3.0f, b.halfWidthRange = 3.0f;
    b.gravityMin = 0.265f, b.gravityRange = 0.161f;
    b.speedMin = 0.0054f, b.speedRange = 0.0135f;
    puffLook(p, &b.countMin, &b.countRange, &b.elementMin, &b.elementRange, &b.timerMin, &b.timerRange, &b.texture,
             &b.systemFlags, &b.ribbonFlags, &b.steps, &b.alphaMin, &b.alphaRange, &b.lightSets, &b.lightWord,
             &b.render, &b.fadeWord, &b.drawWord);
    burst_particleSystemsOnPolygon(&b, p->head.ownerTag, p->head.list);
}

Vec3f positionOf(const ModelParticle* p) { return {p->t.position[0], p->t.position[1], p->t.position[2]}; }

// The contact of a flying piece with a prop's top or a wall at `contact`.
s32 contactAt(ModelParticle* p, const Vec3f& contact, const float* before) {
    ModelParticleTemplate* t = &p->t;
    // Only the speed beside the vertical part decides. At speed 20 a vertical velocity of -15
    // leaves 5, a soft contact, while -10 leaves 10 and goes on to the hard one. A straight drop
    // is therefore soft at any speed.
    if (p->speed - fabsf(t->velocity[1]) <= SOFT_CONTACT) {
        t->velocity[0] = t->velocity[2] = 0.0f;
        // Only a rising piece is damped; a falling one keeps its downward velocity, though its
        // sideways motion is gone either way.
        if (t->velocity[1] > 0.0f) t->velocity[1] *= t->bounce;
        for (float& s : t->spin) s *= t->bounce;
        t->position[0] = contact.x, t->position[1] = contact.y, t->position[2] = contact.z;
        playSound(debris_sounds.bounce, SOFT_VOLUME, contact.x, contact.y, contact.z);
        return 1;
    }
    const Vec3f at = positionOf(p);
    // In these areas a hard hit gives the sound alone. The test uses the contact point, but the
    // sound comes from the piece's own position.
    if (placement_anyContaining(QUIET_AREA_A, contact.x, contact.y, contact.z) ||
        placement_anyContaining(QUIET_AREA_B, contact.x, contact.y, contact.z)) {
        impactSound(at.x, at.y, at.z);
        return 0;
    }
    // The callers pass no triangle, so this move is cast again as a ray from the old position to
    // find the one that was hit. The ray is as long as the motion, and the length test below keeps
    // a zero direction out of the cast.
    const Vec3f motion = {at.x - before[0], at.y - before[1], at.z - before[2]};
    const float length = sqrtf(motion.x * motion.x + motion.y * motion.y + motion.z * motion.z);
    s16 tri[9];
    Vec3f hit;
    s32 prop = -1;
    if (length > 0.0f && port_traced_cast_ray(before[0], before[1], before[2], motion.x, motion.y, motion.z,
                                                nullptr, tri, &hit.x, &hit.y, &hit.z, nullptr, &prop, nullptr,
                                                length)) {
        // The dust mark depends on the prop's flag, while the puff follows every ray hit and faces
        // back along the motion.
        if (prop_hitFlag(prop)) impactDust(p, hit, tri);
        polygonPuff(p, hit, tri, {-motion.x, -motion.y, -motion.z});
    }
    // Played whether or not the ray found a triangle.
    impactSound(at.x, at.y, at.z);
    return 0;
}

}  // namespace

// ---- Debris ----

s32 debris_onGround(ModelParticle* p, const s16*, const float*, float ground) {
    ModelParticleTemplate* t = &p->t;
    // Done first because the gaze point and the bounce sound below both use the corrected height.
    t->position[1] = ground + t->groundOffset;
    const float s = p->speed;
    if (s <= DEBRIS_REST_SPEED) {
        // At rest: no more contacts, gravity, motion, spin or life; the
        // rotation fields hold the point the piece looks at.
        t->flags &= ~0xFFu;
        t->behaviourHandler = DEBRIS_BEHAVIOUR;
        t->matrixHandler = DEBRIS_MATRIX;
        FloatMatrix m;
        // Takes a point 200 units ahead of the piece as it lies, so that the look-at matrix starts
        // from its present facing without a jump. With all angles zero and the piece at (10, 5,
        // 30) the point is (10, 5, 230). The angles must be read before the fields are
        // overwritten.
        mtx_rotationDegrees(&m, t->rotation[0], t->rotation[1], t->rotation[2]);
        float x, y, z;
        mtx_transformPoint(&m, &x, &y, &z, 0.0f, 0.0f, 200.0f);
        t->rotation[0] = x + t->position[0];
        t->rotation[1] = y + t->position[1];
        t->rotation[2] = z + t->position[2];
        return 1;
    }
    if (s <= DEBRIS_IMPACT_SPEED) {
        t->velocity[0] *= t->bounce;
        t->velocity[2] *= t->bounce;
        for (float& v : t->spin) v *= t->bounce;
        // Turns the fall into a rise: with a bounce of 0.5 a velocity of (4, -8, 2) becomes (2, 4,
        // 1).
        t->velocity[1] *= -t->bounce;
        playSound(debris_sounds.bounce, IMPACT_VOLUME, t->position[0], t->position[1], t->position[2]);
        return 1;
    }
    // Above the impact speed the mark and the puff go to ground height, not to the raised position
    // of the piece. Its velocity stays as it was, and the result is 0 where the other branches
    // give 1.
    const Vec3f at = {t->position[0], ground, t->position[2]};
    impactDust(p, at, p->ground.tri);
    groundPuff(p, at);
    impactSound(at.x, ground + 25.0f, at.z);
    return 0;
}

// The piece keeps its own x and z, and the given surface height serves as y.
s32 debris_onContact(ModelParticle* p, const float* before, float ground) {
    return contactAt(p, {p->t.position[0], ground, p->t.position[2]}, before);
}

// Takes the whole contact point from the position of the Character passed in, not from the piece.
s32 debris_onContact(ModelParticle* p, const Character* sweep, const float* before) {
    return contactAt(p, {sweep->posX, sweep->posY, sweep->posZ}, before);
}

s32 debris_kickCheck(ModelParticle* p) {
    ModelParticleTemplate* t = &p->t;
    if (Character* player = refreshPlayer(&debris_kickCache)) {
        const float dx = player->posX - t->position[0], dy = player->posY - t->position[1],
                    dz = player->posZ - t->position[2];
        // The squares are added, not the distances: with a ground offset of 30 the limit is 900 +
        // 2500 = 3400, a reach of about 58 units, not 80.
        if (dx * dx + dy * dy + dz * dz < t->groundOffset * t->groundOffset + KICK_REACH_SQUARED) {
            // The random bit is drawn only if the player is fast enough. When it comes up 0, a
            // fast touch ends like a slow one, in the dust below.
            if (player->speed > DEBRIS_KICK_SPEED && (port_traced_random_next() & 1)) {
                // Undoes the rest state: debris_onGround cleared the whole low byte of the flags,
                // and without these bits the piece would stay where it is.
                t->flags |= 0x7d | PARTMODEL_LIFE_TIMER;
                t->motionHandler = t->groundHandler = t->wallHandler = 1;
                t->matrixHandler = 0;
                // The heading's high byte, 0 to 255. Adding 64, a quarter of 256, gives the other
                // axis and can reach 319, hence the wrapped lookup.
                const s32 h = (u16)player->heading >> 8;
                const float v = player->speed;
                t->velocity[0] = math_cosByteWrapped(h) * v * 1.3f;
                t->velocity[1] = 10.0f + 15.0f * math_randomUnit();
                t->velocity[2] = math_cosByteWrapped(h + 64) * v * 1.3f;
                // At rest these held a point in the world, so they are reset along with the change
                // of matrixHandler before they are read as angles.
                t->rotation[0] = t->rotation[1] = t->rotation[2] = 0.0f;
                t->life = 300;
                return 1;
            }
            // Searches from 100 units above the piece to 2000 below it. The result goes into
            // p->ground, from which impactDust takes its surface. With no ground found there is no
            // mark, but the puff and sound still follow.
            const Vec3f probe = {t->position[0], t->position[1] + 100.0f, t->position[2]};
            if (collision_findGround(&probe, 0, &p->ground, t->position[1] - 2000.0f))
                impactDust(p, {t->position[0], p->ground.height, t->position[2]}, p->ground.tri);
            groundPuff(p, positionOf(p));
            playSound(debris_sounds.touch, TOUCH_VOLUME, t->position[0], t->position[1], t->position[2]);
            return 0;
        }
    }
    // Reached when the player is too far away or not found. Without a player the last point stays,
    // and the piece goes on turning to it.
    if (Character* player = refreshPlayer(&debris_gazeCache)) {
        debris_lastGaze[0] = player->posX;
        debris_lastGaze[1] = player->posY + GAZE_RISE;
        debris_lastGaze[2] = player->posZ;
    }
    // Closes a fifth of the gap per call, whatever the frame time: a gap of 100 goes to 80, then
    // to 64.
    for (s32 i = 0; i < 3; i++) t->rotation[i] += (debris_lastGaze[i] - t->rotation[i]) * GAZE_STEP;
    return 1;
}

// Fits resting pieces only: the rotation fields go in as the look-at target, so angles would be
// taken for a place in the world.
s32 debris_buildMatrix(FixedMatrix* m, ModelParticle* p) {
    const ModelParticleTemplate* t = &p->t;
    mtx_lookAtFixed(m, t->width, t->height, t->scale[0], t->scale[1], t->scale[2], t->position[0], t->position[1],
                    t->position[2], t->rotation[0], t->rotation[1], t->rotation[2]);
    return 1;
}

// ---- Beepers ----

ModelParticle* beeper_spawn(const float* position, const float* velocity, const float* rotation, const float* spin,
                            float size, float gravity, float bounce, s32 life, s32 alpha, u32, s32 fadeShift,
                            s32 groundFlag, s32 ownerTag, s32 list) {
    // Each step of fadeShift halves the fade: 3 gives 32 ticks, and 9 gives none.
    const s32 fadeTicks = 256 >> fadeShift;
    ModelParticleTemplate t;
    memset(&t, 0, sizeof t);
    t.groundOffset = 24.7f * size;
    t.bounce = bounce;
    t.width = t.height = size;
    memcpy(t.rotation, rotation, sizeof t.rotation);
    t.scale[0] = t.scale[1] = t.scale[2] = 1.0f;
    memcpy(t.position, position, sizeof t.position);
    if (velocity != nullptr) memcpy(t.velocity, velocity, sizeof t.velocity);
    if (spin != nullptr) memcpy(t.spin, spin, sizeof t.spin);
    t.gravity = gravity;
    // A life of -1 means untimed, and the two words differ only in bit 0x80. The bits for moving
    // and spinning are added only when those arguments are given; otherwise the fields keep the
    // zeros from the memset.
    t.flags = life != -1 ? 0xb988 : 0xb908;
    if (velocity != nullptr) t.flags |= PARTMODEL_MOVE;
    if (spin != nullptr) t.flags |= PARTMODEL_SPIN;
    if (groundFlag) t.flags |= PARTMODEL_GROUND_TEST;
    // The fade is added to the life asked for: 100 with a shift of 3 gives 132 ticks.
    t.life = (s16)(life != -1 ? life + fadeTicks : BEEPER_UNTIMED_LIFE);
    t.modelId = BEEPER_MODEL;
    t.alpha = (u8)alpha;
    t.motionHandler = BEEPER_MOTION;
    t.groundHandler = BEEPER_GROUND;
    t.deathHandler = BEEPER_DEATH;
    t.matrixHandler = BEEPER_MATRIX;
    t.fadeStart = (s16)fadeTicks;
    // Whole steps, so 32 ticks give 255 / 32 = 7. The test avoids a division by zero when there is
    // no fade.
    t.fadeRate = (s16)(fadeTicks != 0 ? 255 / fadeTicks : 0);
    ModelParticle* p = partmodel_spawn(&t, 3, 255, sizeof(BeeperData), ownerTag, list);
    if (p == nullptr) return nullptr;
    // The phase starts at zero, so the first beep comes after a full cycle. The size is kept
    // because the pulse overwrites width and height.
    const BeeperData d = {0.0f, size};
    memcpy(p->extra, &d, sizeof d);
    return p;
}

s32 beeper_motion(ModelParticle* p) {
    BeeperData d;
    memcpy(&d, p->extra, sizeof d);
    ModelParticleTemplate* t = &p->t;
    // At a frame time of 1 the phase passes 29.9 on the 30th call, at 30.06, so there is a beep
    // every 30 frames. It then goes back to zero, and the overshoot is not carried over.
    d.phase += 1.002f * game_frameTime;
    if (d.phase > BEEP_PHASE) {
        sound_playAt(BEEP_SOUND, BEEP_VOLUME, 0, 0, 0, math_truncToInt(t->position[0]),
                     math_truncToInt(t->position[1]), math_truncToInt(t->position[2]), BEEP_NEAR, BEEP_FAR);
        d.phase = 0.0f;
    }
    // Two sine turns of up to 5 percent follow each reset, until the phase reaches about 12.57;
    // the sine is near zero there, so the size meets its base without a jump. Working from
    // baseSize keeps the pulse from building up.
    t->width = t->height = d.phase < PULSE_PHASE ? d.baseSize * (1.0f + 0.05f * math_sinf(d.phase)) : d.baseSize;
    // d is a copy, so without this the phase would not advance.
    memcpy(p->extra, &d, sizeof d);
    return partmodel_moveBallisticGround(p);
}

// Zero means there is no sound to stop. Clearing the word makes a second call do nothing.
s32 beeper_stopSound(ModelParticle* p) {
    if (p->t.soundWord != 0) {
        sound_stop((s32)p->t.soundWord);
        p->t.soundWord = 0;
    }
    return 1;
}

// ---- Comets ----

void comet_spawn(const Vec3f* from, const Vec3f* to, s32 ownerTag, s32 list) {
    Vec3f direction = {to->x - from->x, to->y - from->y, to->z - from->z};
    // Two equal points give no direction, and then no comet is made. The distance between them has
    // no effect on the speed, which is always COMET_SPEED.
    if (!vec_normalize(&direction, &direction, nullptr, nullptr)) return;
    ModelParticleTemplate t;
    memset(&t, 0, sizeof t);
    t.groundOffset = 1.0f;
    t.bounce = 1.0f;
    t.width = t.height = 0.7f;
    float yaw, pitch;
    vec_toYawPitchDegrees(&direction, &yaw, &pitch);
    t.rotation[0] = pitch, t.rotation[1] = yaw;
    t.scale[0] = t.scale[1] = t.scale[2] = 1.0f;
    t.position[0] = from->x, t.position[1] = from->y, t.position[2] = from->z;
    t.velocity[0] = direction.x * COMET_SPEED;
    t.velocity[1] = direction.y * COMET_SPEED;
    t.velocity[2] = direction.z * COMET_SPEED;
    t.flags = 0x19a0;
    t.life = 300;
    t.modelId = COMET_MODEL;
    t.handlerSet = COMET_HANDLER_SET;
    t.alpha = 255;
    t.motionHandler = COMET_MOTION;
    t.matrixHandler = 2;
    t.fadeStart = 1;
    t.fadeRate = 255;
    // The extra bytes hold one pointer, the trail's. The comet has to exist first because the
    // trail's source refers to it.
    ModelParticle* comet = partmodel_spawnFromTemplate(&t, 3, 255, nullptr, sizeof(ParticleSystem*), ownerTag, list);
    if (comet == nullptr) return;
    struct {
        ModelParticle* comet;
        u32 zero;
    } source = {comet, 0};
    ParticleSystem* trail = psys_createSet14(&source, COMET_TRAIL_SOURCE, sizeof source, ownerTag, list);
    // Stored even when null, which tells comet_killTrail that there is no trail.
    memcpy(comet->extra, &trail, sizeof trail);
}

// Clears the stored pointer after the kill, so that a comet_kill followed by a comet_delete does
// not kill the trail twice.
static void comet_killTrail(ModelParticle* p) {
    ParticleSystem* trail;
    memcpy(&trail, p->extra, sizeof trail);
    if (trail != nullptr) object_kill(&trail->head);
    trail = nullptr;
    memcpy(p->extra, &trail, sizeof trail);
}

void comet_kill(ModelParticle* p) {
    // The trail goes first because its pointer lives in the comet's own extra bytes, which must
    // still be readable.
    comet_killTrail(p);
    partmodel_killDefault(p);
}

// Needs the same order as comet_kill: the trail pointer has to be read before the comet is
// deleted.
void comet_delete(ModelParticle* p) {
    comet_killTrail(p);
    partmodel_deleteDefault(p);
}
