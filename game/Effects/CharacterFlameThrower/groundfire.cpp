// Ground fire under a flame. See groundfire.h.
#include "game/Effects/CharacterFlameThrower/groundfire.h"

#include <cstring>

#include "game/Effects/Blood/emitter.h"
#include "game/Effects/StateWatch/statewatch.h"
#include "game/Effects/Wake/wake.h"
#include "game/characters/character.h"
#include "game/collision/collision_ground.h"
#include "game/core/math_random.h"
#include "game/objects/quad.h"
#include "game/particles/particle.h"
#include "port_calltrace.h"

namespace {

// Makes, marks and lets go of two pieces of ground fire for a StateWatch: a glow quad and a spark
// emitter. The watch's hooks.glow and hooks.sparks point at the pieces and their extra bytes point
// back at the watch, so both directions have to be cleared when a piece ends. The two keep
// functions create a missing piece or set its keepAlive byte. groundfire_sparksAlive reads and
// clears that byte, so an emitter not marked again before the next check reports itself finished.
// While it lives, groundfire_spark turns its spawn calls into particles.
enum : s32 {
    GLOW_SPRITE = 56,
    GLOW_ALPHA = 150,
    GLOW_COMBINE = 68,
    GLOW_RENDER = 1,
    GLOW_ENV_MODE = 6,
    GLOW_LIFE = 300,
    GLOW_FRAME_SPEED = 0xA666,
    SPARK_SPRITE = 47,
    SPARK_TYPE = 2,
    SPARK_HOOK = 4,
    EMITTER_LIFETIME = 300,
};

constexpr float GLOW_SEARCH = 200.0f;
constexpr float SPARK_SEARCH_UP = 5000.0f;
constexpr float SPARK_SEARCH_DOWN = 100.0f;

// The flame's point: its character's first joint, or the character's
// position without joint matrices.
Vec3f flamePoint(const Character* ch) {
    if (ch->joints == nullptr) return {ch->posX, ch->posY, ch->posZ};
    const Vec3f zero = {0.0f, 0.0f, 0.0f};
    Vec3f out;
    mtx_localToWorld(&zero, &out, ch->joints);
    return out;
}

// A piece writes into its owner only while the owner is still the watch it
// was made for (a kind-46 object watching the same character).
bool ownerStill(const StateWatch* w, u8 id) {
    return w != nullptr && w->head.kind == STATEWATCH_KIND && w->id == id;
}

// Gives null when no ground lies within 200 units above or below the flame point, or when no quad
// can be had. groundfire_keepGlow stores that null, so its next call tries again.
Quad* createGlow(StateWatch* w) {
    const Vec3f at = flamePoint(w->character);
    const Vec3f from = {at.x, at.y + GLOW_SEARCH, at.z};
    GroundHit ground;
    memset(&ground, 0, sizeof ground);
    if (!collision_findPropGround(&from, 0, &ground, at.y - GLOW_SEARCH)) return nullptr;
    QuadTemplate t;
    memset(&t, 0, sizeof t);
    t.flags = QUAD_LOAD_MODE_62 | QUAD_USE_ENV_MODE | QUAD_USE_PRIM_MODE;
    t.life = GLOW_LIFE;
    t.spriteId = GLOW_SPRITE;
    t.framePos = 0;
    t.frameSpeed = GLOW_FRAME_SPEED;
    t.alpha = GLOW_ALPHA;
    t.brightness = 255;
    const u8* colour = wake_levelColour();
    t.red = colour[0], t.green = colour[1], t.blue = colour[2];
    t.colourAlpha = 255;
    t.primMode = 0;
    t.envMode = GLOW_ENV_MODE;
    t.presets = (u32)GLOW_COMBINE << 16 | GLOW_RENDER;
    // A random unit of 0.5 gives a half size of 250, used on both axes so that the quad is square.
    // The draws stand in separate statements because each one advances the random sequence: size,
    // angle, then the two image bits.
    const float half = 200.0f + 100.0f * math_randomUnit();
    const s32 angle = (s32)(port_traced_random_next() & 0xFF);
    s32 imageFlags = (s32)(port_traced_random_next() & 1);
    imageFlags |= (s32)(port_traced_random_next() & 1) << 1;
    Quad* q = quad_spawnAttached(&t, GROUNDFIRE_GLOW_UPDATE, GROUNDFIRE_GLOW_EXPIRY, ground.tri, at.x, ground.height,
                                 at.z, half, half, angle, imageFlags, sizeof(GroundGlowData), w->head.ownerTag,
                                 w->head.list);
    if (q == nullptr) return nullptr;
    GroundGlowData* g = (GroundGlowData*)q->extra;
    memset(g, 0, sizeof *g);
    g->owner = w;
    g->keepAlive = 1;
    g->ownerId = w->id;
    g->flickerBase = 26214.4f;
    g->flickerRange = 32768.0f;
    g->flickerTarget = 0.0f;
    g->flickerTimer = 0;
    g->timerBase = 10;
    g->timerRange = 10;
    g->flickerRate = 0.231f;
    return q;
}

// Builds an emitter that follows the character's joint 0 and carries the ground height its sparks
// will need. The height is looked up once, here, and is not refreshed while the emitter lives.
Emitter* createSparks(StateWatch* w) {
    Character* ch = w->character;
    const Vec3f from = {ch->posX, ch->posY + SPARK_SEARCH_UP, ch->posZ};
    GroundHit ground;
    memset(&ground, 0, sizeof ground);
    // This start value stands when the search finds no ground, leaving the height 5000 above the
    // character.
    float height = ch->posY + SPARK_SEARCH_UP;
    if (collision_findPropGround(&from, 0, &ground, ch->posY - SPARK_SEARCH_DOWN)) height = ground.height;
    EmitterParams p;
    memset(&p, 0, sizeof p);
    p.followedId = ch->id;
    p.followed = ch;
    p.joint = 0;
    p.offset = {0.0f, 0.0f, 0.0f};
    p.size = 80.0f;
    p.rate = 0.605f;
    p.lifetime = EMITTER_LIFETIME;
    p.flags = EMITTER_AT_JOINT | EMITTER_NO_PREVIOUS;
    p.spawnKind = GROUNDFIRE_SPARK_KIND;
    p.behaviour = GROUNDFIRE_SPARK_BEHAVIOUR;
    p.emitterClass = GROUNDFIRE_SPARK_CLASS;
    Emitter* e = emitter_create(&p, sizeof(SparkEmitterData), OBJECT_NO_OWNER, 0);
    if (e == nullptr) return nullptr;
    SparkEmitterData* d = (SparkEmitterData*)e->extra;
    memset(d, 0, sizeof *d);
    d->owner = w;
    // Starts marked, so that the first groundfire_sparksAlive check passes even if no keep call
    // comes before it.
    d->keepAlive = 1;
    d->ownerId = w->id;
    d->groundHeight = height;
    return e;
}

// Breaks the link from both ends. The hook is cleared only if it still points at this emitter, so
// a newer one stored there is left alone. With owner null, a second call fails ownerStill and
// changes nothing.
void forgetSparks(ObjectHeader* e) {
    SparkEmitterData* d = (SparkEmitterData*)((Emitter*)e)->extra;
    StateWatch* w = d->owner;
    if (ownerStill(w, d->ownerId) && w->hooks.sparks == e) w->hooks.sparks = nullptr;
    d->owner = nullptr;
}

}  // namespace

// Returns the watch's glow, new or already burning, or null when createGlow failed. An existing
// quad is not moved or resized; it is only marked as wanted.
Quad* groundfire_keepGlow(StateWatch* w) {
    Quad* q = (Quad*)w->hooks.glow;
    if (q != nullptr) {
        ((GroundGlowData*)q->extra)->keepAlive = 1;
        return q;
    }
    q = createGlow(w);
    w->hooks.glow = q;
    return q;
}

Emitter* groundfire_keepSparks(StateWatch* w) {
    Emitter* e = (Emitter*)w->hooks.sparks;
    if (e != nullptr) {
        ((SparkEmitterData*)e->extra)->keepAlive = 1;
        return e;
    }
    e = createSparks(w);
    w->hooks.sparks = e;
    return e;
}

// Unhooks the quad from its watch and lets it run out by itself. Once the hook is null, the next
// groundfire_keepGlow makes a fresh quad while this one is still finishing.
s32 groundfire_glowExpire(Quad* q) {
    GroundGlowData* g = (GroundGlowData*)q->extra;
    StateWatch* w = g->owner;
    if (ownerStill(w, g->ownerId) && w->hooks.glow == q) w->hooks.glow = nullptr;
    g->owner = nullptr;
    q->t.flags |= QUAD_END_AT_LAST;
    // Both handlers go, so later updates no longer run the glow's code, which works on an owner
    // that is now null.
    quad_setHandlers(q, 0, 0);
    return 0;
}

// Fills a particle template and a GroundSparkData block for one spark at the given point. The
// block is built on the stack first, because the particle's own storage exists only after the
// spawn.
void groundfire_spark(ObjectHeader* inst, float x, float y, float z, float dx, float, float dz) {
    const SparkEmitterData* e = (const SparkEmitterData*)((Emitter*)inst)->extra;
    ParticleTemplate t;
    memset(&t, 0, sizeof t);
    t.geometrySet = 0x200005;
    t.geometryClear = 0;
    t.renderPreset = 0xC01;
    t.brightness = 255;
    t.sprite = SPARK_SPRITE;
    t.fadeStart = 30, t.fadeRate = 8, t.growStart = 0;
    t.growFactor = 0.0f;
    t.position = {x, y, z};
    // A fifth of the incoming horizontal direction, reversed: dx = 10 gives -2. The vertical part
    // is ignored and starts at zero.
    t.velocity = {-0.2f * dx, 0.0f, -0.2f * dz};
    t.flags = 0x3207;
    if (port_traced_random_next() & 1) t.flags |= PARTICLE_MIRROR_X;
    if (port_traced_random_next() & 1) t.flags |= PARTICLE_MIRROR_Y;
    t.life = (s16)math_randomRange(106, 50);
    t.alpha = (u8)math_randomRange(100, 100);
    // One draw sets both sides, so the spark is square: 0.5 gives 41 + 31 = 72. The wobble and
    // sway below are fractions of this size and must be worked out after it.
    t.sizeX = t.sizeY = 41.0f + 62.0f * math_randomUnit();
    t.primMode = 5, t.envMode = 5;
    t.behaviourHook = SPARK_HOOK, t.deathHook = -1, t.preDrawHook = -1;
    t.handlerClass = 0;
    GroundSparkData d;
    memset(&d, 0, sizeof d);
    d.baseSize = t.sizeX;
    d.angleStep[0] = (u8)math_randomRange(4, 4);
    d.angleStep[1] = (u8)math_randomRange(4, 4);
    // For a size of 72 and a draw of 0.5 this is 0.275 * 72 = 19.8. The two axes draw separately,
    // so they don't move in step.
    d.wobble[0] = (0.15f + 0.25f * math_randomUnit()) * d.baseSize;
    d.wobble[1] = (0.15f + 0.25f * math_randomUnit()) * d.baseSize;
    d.four = 4.0f;
    d.quarter = 0.25f;
    d.swayStep[0] = (u8)math_randomRange(4, 4);
    d.swayStep[1] = (u8)math_randomRange(4, 4);
    d.sway[0] = (0.08f + 0.1f * math_randomUnit()) * d.baseSize;
    d.sway[1] = (0.08f + 0.1f * math_randomUnit()) * d.baseSize;
    // Copied by value, so the spark can go on using it after the emitter has gone.
    d.groundHeight = e->groundHeight;
    t.gravity = (21.0f + 60.0f * math_randomUnit()) * 0.001f;
    Particle* p = particle_spawnUnowned(&t, SPARK_TYPE, sizeof d);
    // A failed spawn just loses this spark; the emitter goes on.
    if (p != nullptr) memcpy(p->data, &d, sizeof d);
}

// Reading uses up the mark: a second call without groundfire_keepSparks in between returns 0.
s32 groundfire_sparksAlive(ObjectHeader* inst) {
    SparkEmitterData* d = (SparkEmitterData*)((Emitter*)inst)->extra;
    u8 alive = d->keepAlive;
    d->keepAlive = 0;
    return alive != 0;
}

// The link is dropped first, while the emitter's extra bytes can still be read, and then the
// default kill runs. groundfire_sparksDelete keeps the same order for the delete path.
void groundfire_sparksKill(ObjectHeader* e) {
    forgetSparks(e);
    emitter_killDefault(e);
}

void groundfire_sparksDelete(ObjectHeader* e) {
    forgetSparks(e);
    emitter_deleteDefault(e);
}
