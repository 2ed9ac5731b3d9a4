// Falling rocks. A rock falls under gravity until it passes below the ground
// height found under its start point; there it gives way to four to seven
// pieces thrown up and out, and a glow. Pieces larger than a quarter break
// again the same way; smaller ones fade as they near the height, and the
// stones that fall with each rock simply vanish there.
#include "game/objects/rockfall.h"

#include <cstring>

#include "port_calltrace.h"

#include "game/collision/collision_ground.h"
#include "game/core/math_convert.h"
#include "game/core/math_random.h"
#include "game/core/math_trig.h"
#include "game/objects/spritespray.h"

namespace {

// The counts, lifetimes and glow settings shared by the spawners and handlers below. PIECES_BASE
// is the least number of pieces, to which a random 0 to 3 is added, and ROCK_MODEL_BRIGHT is
// compared with the model id when a glow picks its colours.
enum : s32 {
    ROCK_LIFE = 300,
    PIECE_LIFE = 50,
    ROCK_LIGHT_SETS = 3,
    ROCK_USER_VALUE = 255,
    ROCK_LIST = 0,
    ROCK_MOTION = 1,           // the standard motion
    ROCK_LIGHT_MODE = 2,
    ROCK_MODEL_BRIGHT = 4,     // its breaks glow in colour set 1
    PIECES_BASE = 4,
    GLOW_RISE_BASE = 300,
    GLOW_RISE_RANGE = 200,
    GLOW_LIFE = 600,
    GLOW_FADE = 10,
};
// Gravity, move by velocity, spin, life timer, handler set and lighting.
constexpr u32 ROCK_FLAGS = 0x9e8;
constexpr float ROCK_BOUNCE = 0.4f;
constexpr float ROCK_GRAVITY = -1.3f;
constexpr float GROUND_START = 99999.9f;
constexpr float GROUND_LIMIT = -10000.0f;
constexpr float PIECE_BREAKS_ABOVE = 0.25f;  // larger pieces break again

// Byte-angle sine and cosine: the sine is the cosine a quarter turn back.
float byteCos(s32 a) { return math_cosByteWrapped(a); }
float byteSin(s32 a) { return math_cosByteWrapped(a - 64); }

// Valid only for particles made through spawnWithHeight, which asks for the extra bytes this cast
// reads.
RockfallExtra* extraOf(ModelParticle* p) { return (RockfallExtra*)p->extra; }

// Must run before any other field is set, because it clears the whole template. Velocity stays
// zero unless the caller sets it, so rocks and stones start at rest and only pieces are thrown.
void commonTemplate(ModelParticleTemplate* t) {
    memset(t, 0, sizeof *t);
    t->bounce = ROCK_BOUNCE;
    t->scale[0] = t->scale[1] = t->scale[2] = 1.0f;
    t->gravity = ROCK_GRAVITY;
    t->flags = ROCK_FLAGS;
    t->alpha = 255;
    t->motionHandler = ROCK_MOTION;
    t->drawHook = -1;
    t->lightMode = ROCK_LIGHT_MODE;
    t->fadeStart = 1;
    t->fadeRate = 255;
}

// The size is kept in groundOffset as well, and that field is what the shatter handler and the
// glow later read back as the size of the breaking particle.
void setSize(ModelParticleTemplate* t, float size) { t->groundOffset = t->width = t->height = size; }

void randomRotation(ModelParticleTemplate* t) {
    for (s32 i = 0; i < 3; i++) t->rotation[i] = 360.0f * math_randomUnit();
}

// Each of the first two axes gets a rate between 25 and -25: a random value of 0.5 gives 0, and
// 0.9 gives -20.
void randomSpin(ModelParticleTemplate* t) {
    t->spin[0] = 25.0f - 50.0f * math_randomUnit();
    t->spin[1] = 25.0f - 50.0f * math_randomUnit();
    t->spin[2] = 0.0f;
}

// The height goes in after the spawn because it lives in the new particle's extra bytes; all three
// behaviour handlers depend on it. A refused spawn is passed over silently.
void spawnWithHeight(const ModelParticleTemplate* t, float breakHeight, s32 ownerTag, s32 list) {
    ModelParticle* p = partmodel_spawn(t, ROCK_LIGHT_SETS, ROCK_USER_VALUE, sizeof(RockfallExtra), ownerTag, list);
    if (p != nullptr) extraOf(p)->breakHeight = breakHeight;
}

// Drops one to four stones scattered around and above the rock's start. They share the rock's
// break height instead of searching for ground under their own positions, so on a slope they
// vanish at the rock's level.
void spawnStones(const Vec3f& start, float size, s32 modelId, float breakHeight, s32 ownerTag) {
    const s32 n = 1 + (s32)(port_traced_random_next() & 3);
    for (s32 i = 0; i < n; i++) {
        ModelParticleTemplate t;
        commonTemplate(&t);
        const s32 b = (s32)(port_traced_random_next() & 0xFF);
        const float e = math_randomUnit() * size * 16.0f;
        setSize(&t, 0.1f + 0.3f * math_randomUnit());
        randomRotation(&t);
        t.position[0] = start.x + byteCos(b) * e;
        t.position[1] = start.y + 16.0f * size + 25.0f * math_randomUnit();
        t.position[2] = start.z - byteSin(b) * e;
        randomSpin(&t);
        t.life = ROCK_LIFE;
        t.modelId = (u16)modelId;
        t.behaviourHandler = ROCKFALL_VANISH;
        spawnWithHeight(&t, breakHeight, ownerTag, ROCK_LIST);
    }
}

// Scales the glow by the size of the broken particle: 0.25 gives scale 50 and alpha 127.
void breakGlow(const ModelParticle* p, float breakHeight) {
    const float g = p->t.groundOffset;
    GlowRecord r;
    memset(&r, 0, sizeof r);
    r.position[0] = p->t.position[0];
    r.position[1] = breakHeight;
    r.position[2] = p->t.position[2];
    r.scaleX = r.scaleY = (s16)math_truncToInt(200.0f * g);
    r.growthX = r.growthY = (s16)math_truncToInt((20.0f + 10.0f * math_randomUnit()) * g);
    r.speedY = (s16)math_randomRange(GLOW_RISE_BASE, GLOW_RISE_RANGE);
    r.life = GLOW_LIFE;
    const s16 set = p->t.modelId == ROCK_MODEL_BRIGHT ? 1 : 0;
    math_randomColour(set, &r.colour[0], &r.colour[1], &r.colour[2]);
    math_randomColour(set, &r.colour2[0], &r.colour2[1], &r.colour2[2]);
    r.intensity = 255;
    const s32 alpha = math_truncToInt(511.0f * g);
    // From a size of about 0.5 upwards the alpha is held at 255; without the limit, 0.6 would give
    // 306 and wrap to 50 in the byte.
    r.alpha = (u8)(alpha < 255 ? alpha : 255);
    r.fade = GLOW_FADE;
    fxutil_spawnGlowSprite(&r, 1);
}

}  // namespace

void rockfall_spawn(const Vec3f* point, s32 count, s32 modelId, s32 ownerTag, float radius, float size) {
    if (point == nullptr) return;
    for (s32 i = 0; i < count; i++) {
        ModelParticleTemplate t;
        commonTemplate(&t);
        const s32 a = (s32)(port_traced_random_next() & 0xFF);
        const float d = math_randomUnit() * radius;
        randomRotation(&t);
        Vec3f start;
        start.x = point->x + byteCos(a) * d;
        // Height is drawn separately from the horizontal offset, from radius above the point
        // (random 0) to radius below it (random 1).
        start.y = point->y + radius - 2.0f * math_randomUnit() * radius;
        start.z = point->z - byteSin(a) * d;
        randomSpin(&t);

        GroundHit hit;
        memset(&hit, 0, sizeof hit);
        hit.height = GROUND_START;
        // With no ground there is no height to break at, so this rock and its stones are skipped
        // and not replaced; fewer than count rocks may appear.
        if (!collision_findGround(&start, 0, &hit, GROUND_LIMIT)) continue;

        setSize(&t, size);
        t.position[0] = start.x, t.position[1] = start.y, t.position[2] = start.z;
        t.life = ROCK_LIFE;
        t.modelId = (u16)modelId;
        t.behaviourHandler = ROCKFALL_SHATTER;
        spawnWithHeight(&t, hit.height, ownerTag, ROCK_LIST);
        spawnStones(start, size, modelId, hit.height, ownerTag);
    }
}

void rockfall_spawnModel4(const Vec3f* point, s32 count, s32 ownerTag, float radius, float size) {
    rockfall_spawn(point, count, ROCK_MODEL_BRIGHT, ownerTag, radius, size);
}

// Returns 1 while the rock is at or above its break height. Below it, the pieces and the glow are
// spawned and 0 ends the rock.
s32 rockfall_behaviourShatter(ModelParticle* p) {
    const float breakHeight = extraOf(p)->breakHeight;
    if (p->t.position[1] >= breakHeight) return 1;
    const s32 n = PIECES_BASE + (s32)(port_traced_random_next() & 3);
    for (s32 i = 0; i < n; i++) {
        ModelParticleTemplate t;
        commonTemplate(&t);
        // A piece is at most 0.05 plus half its parent's size, so the chain of breaks dies out:
        // from size 1.0 the largest pieces are 0.55, then 0.325, then 0.2125, which is under the
        // limit and fades.
        const float g = 0.05f + 0.5f * p->t.groundOffset * math_randomUnit();
        setSize(&t, g);
        const s32 a = (s32)(port_traced_random_next() & 0xFF);
        // 32 to 63 steps above level.
        const s32 pitch = (-32 - (s32)(port_traced_random_next() & 31)) & 0xFF;
        const float v = 5.0f + 10.0f * math_randomUnit();
        // The pitch is a negative angle, so its sine is negative and the minus sign below turns it
        // into upward speed. With v = 10 and pitch 224 (45 degrees), the piece gets about 7.07 up
        // and 7.07 sideways; near pitch 193 it goes almost straight up.
        t.velocity[0] = v * byteCos(pitch) * byteSin(a);
        t.velocity[1] = -v * byteSin(pitch);
        t.velocity[2] = v * byteCos(pitch) * byteCos(a);
        randomRotation(&t);
        randomSpin(&t);
        t.position[0] = p->t.position[0];
        // Starting exactly at the break height is enough to survive, since the handlers end a
        // particle only when it is strictly below.
        t.position[1] = breakHeight;
        t.position[2] = p->t.position[2];
        t.life = PIECE_LIFE;
        // Pieces inherit the model id, so the glow colour set chosen by it carries through every
        // later break.
        t.modelId = p->t.modelId;
        t.behaviourHandler = g > PIECE_BREAKS_ABOVE ? ROCKFALL_SHATTER : ROCKFALL_FADE;
        spawnWithHeight(&t, breakHeight, p->head.ownerTag, p->head.list);
    }
    breakGlow(p, breakHeight);
    return 0;
}

s32 rockfall_behaviourVanish(ModelParticle* p) { return p->t.position[1] >= extraOf(p)->breakHeight ? 1 : 0; }

// Alpha is the smallest of four times the life left, 255 and half the height above the break
// level. With life 50 and height 100 it is min(200, 50) = 50; with life 10 it is 40. At height 0
// the piece is invisible but still kept, and it ends only below that.
s32 rockfall_behaviourFade(ModelParticle* p) {
    const float h = p->t.position[1] - extraOf(p)->breakHeight;
    if (h < 0.0f) return 0;
    s32 alpha = 4 * p->t.life;
    if (alpha > 255) alpha = 255;
    const s32 byHeight = math_truncToInt(h) >> 1;
    if (byHeight < alpha) alpha = byHeight;
    if (alpha < 0) return 0;
    p->t.alpha = (u8)alpha;
    return 1;
}
