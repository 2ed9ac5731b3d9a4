// Wavy streamers: creation, the laying of points behind the source with
// their sides, the cut to the maximum length and the running wave, the
// flat strip, and the splash with its streamer-trailing particles.
#include "game/Effects/Streamer/streamer.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "game/Effects/RenderPresets/render_presets.h"
#include "game/characters/character.h"
#include "game/collision/collision_ground.h"
#include "game/core/dl_words.h"
#include "game/core/math_convert.h"
#include "game/core/math_random.h"
#include "port_calltrace.h"
#include "game/core/math_trig.h"
#include "game/core/math_vec.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/objects/burst_family.h"
#include "game/objects/frame_blocks.h"
#include "game/objects/quad.h"
#include "game/particles/particle.h"

// Lays a ribbon of points behind a moving source, keeps them in a ring and draws them as a strip;
// it also throws particles that each trail such a ribbon. streamer_lay adds a point when the
// source has moved, streamer_wave trims the old end and computes sideways offsets, and
// streamer_draw turns the points into vertex pairs. The head slot is the next one to fill, so each
// walk starts one slot before it, at the newest point. A thrown particle and its streamer point at
// each other, and the particle's kill and delete handlers kill the streamer first.
enum : u32 {
    STREAMER_GEOMETRY_SET = 0x00200005,
    STREAMER_GEOMETRY_CLEAR = 0x001F0600,
    STREAMER_COMBINE = 84,
    STREAMER_RENDER = 1,
    STREAMER_OTHER_HIGH = 0x00082CA0,
    STREAMER_PAIR = 32,
};

constexpr float STREAMER_MIN_MOVE = 0.0001f;
// A ribbon 400 long swings 15 to each side at its far end, one 800 long swings 30.
constexpr float STREAMER_WAVE_GROWTH = 0.0375f;   // amplitude per unit of length
// One full wave takes about 515 units of ribbon (two pi / 0.0122).
constexpr float STREAMER_WAVE_NUMBER = 0.0122f;   // radians per unit of length
constexpr float STREAMER_WAVE_SPEED = 0.709f;     // radians per unit of frame time

// The particle wins when both sources are set. With no particle the character is read unchecked,
// so one of the two must be given.
static void streamer_sourcePosition(const StreamerExtra* e, Vec3f* out) {
    if (e->source != nullptr)
        *out = e->source->t.position;
    else
        *out = {e->character->posX, e->character->posY, e->character->posZ};
}

ParticleSystem* psys_createSet15(Character* ch, Particle* source, s32 bend, s32 ownerTag, s32 list) {
    StreamerExtra e;
    memset(&e, 0, sizeof e);
    e.character = ch;
    // The id is kept beside the pointer so that streamer_lay can tell when the character record
    // has passed to someone else.
    e.characterId = ch != nullptr ? ch->id : 0;
    e.source = source;
    // Fallback side along z, used until the source first moves horizontally. It is 1 long, not 51,
    // so a source that starts straight up lays a very thin strip.
    e.sideX = 0.0f, e.sideZ = 1.0f;
    e.unitX = 0.0f, e.unitZ = 1.0f;
    e.flags = bend ? STREAMER_BEND : 0;
    e.maxLength = 400.0f + 400.0f * math_randomUnit();
    e.wavePhase = MATH_TWO_PI * math_randomUnit();
    ParticleSystemTemplate t;
    memset(&t, 0, sizeof t);
    // The origin serves as the source's previous position; streamer_lay overwrites it on each run
    // that reads the source.
    streamer_sourcePosition(&e, &t.origin);
    t.psClass = STREAMER_CLASS;
    t.capacity = STREAMER_CAPACITY;
    t.extraIndex = STREAMER_EXTRA;
    t.timer = 300;
    t.flags = PSYS_RUN_EXTRA;
    ParticleSystem* s = psys_create(&t, STREAMER_EXTRA_SIZE, STREAMER_POINT_SIZE, 0, STREAMER_HANDLERS,
                                    STREAMER_HANDLERS, 0, 0, nullptr, ownerTag, list);
    if (s == nullptr) return nullptr;
    *streamer_extra(s) = e;
    return s;
}

void streamer_onMessage(ParticleSystem* s, void* data, s32 code) {
    StreamerExtra* e = streamer_extra(s);
    // A streamer that follows a particle holds no character reference to maintain.
    if (e->character == nullptr) return;
    object_handleRefMessage(data, code, (void**)&e->character, &e->characterId, &s->head);
}

// Turns a point's side across the local bend of the path: the difference of
// the unit directions toward its newer and from its older neighbour.
static void streamer_bend(ParticleSystem* s) {
    // Needs three points in the ring and must run after the push, so that the slot before the head
    // is the point just laid.
    const s32 newestSlot = psys_ringPrevious(s, s->headSlot);
    const s32 middleSlot = psys_ringPrevious(s, newestSlot);
    const StreamerPoint* n = streamer_point(s, newestSlot);
    StreamerPoint* m = streamer_point(s, middleSlot);
    const StreamerPoint* o = streamer_point(s, psys_ringPrevious(s, middleSlot));
    // Each point's inverseStep belongs to the move that ended at it: the newest point's value
    // scales the newer segment, the middle point's value the older one. Both terms are thus unit
    // vectors pointing away from the middle point.
    const float ax = (n->x - m->x) * n->inverseStep - (o->x - m->x) * m->inverseStep;
    const float az = (n->z - m->z) * n->inverseStep - (o->z - m->z) * m->inverseStep;
    const float lengthSquared = ax * ax + az * az;
    if (lengthSquared > 0.0001f) {
        const float k = 1.0f / sqrtf(lengthSquared);
        m->unitX = -az * k, m->unitZ = ax * k;
        m->sideX = STREAMER_HALF_WIDTH * m->unitX, m->sideZ = STREAMER_HALF_WIDTH * m->unitZ;
    } else {
        // On a straight stretch the two directions cancel and there is nothing to normalise; the
        // point then gets neither width nor wave.
        m->unitX = m->unitZ = m->sideX = m->sideZ = 0.0f;
    }
}

s32 streamer_lay(ParticleSystem* s, s32) {
    StreamerExtra* e = streamer_extra(s);
    Character* ch = e->character;
    // Returns 0 once the character has class 0 or another id; the other paths return 1.
    if (ch != nullptr && (ch->classId == 0 || ch->id != e->characterId)) return 0;
    if (game_frameTicks == 0) return 1;
    Vec3f at;
    streamer_sourcePosition(e, &at);
    float dx = 0.0f, dy = 0.0f, dz = 0.0f;
    // The first run has no previous position, so the move stays 0 and the source is merely
    // recorded.
    if (s->t.flags & STREAMER_SOURCE_READ) {
        dx = at.x - s->t.origin.x, dy = at.y - s->t.origin.y, dz = at.z - s->t.origin.z;
    }
    const float horizontal = sqrtf(dx * dx + dz * dz);
    if (horizontal != 0.0f && !(e->flags & STREAMER_SIDE_KNOWN)) {
        // The move turned by a quarter in the horizontal plane. A move of (3, 0, 4) is 5 long and
        // gives the unit (-0.8, 0.6) and the side (-40.8, 30.6). This is done once; later points
        // reuse the side unless bending replaces it.
        e->unitX = -dz / horizontal, e->unitZ = dx / horizontal;
        e->sideX = STREAMER_HALF_WIDTH * e->unitX, e->sideZ = STREAMER_HALF_WIDTH * e->unitZ;
        e->flags |= STREAMER_SIDE_KNOWN;
    }
    // The origin moves on before the length test below, so steps too small to lay a point are
    // dropped and do not add up.
    s->t.origin = at;
    s->t.flags |= STREAMER_SOURCE_READ;
    const float length = sqrtf(dx * dx + dy * dy + dz * dz);
    if (length <= STREAMER_MIN_MOVE) return 1;
    StreamerPoint* p = streamer_point(s, s->headSlot);
    p->x = at.x, p->y = at.y, p->z = at.z;
    p->segment = length;
    // A purely vertical move has no horizontal length; 1 avoids the division by 0.
    p->inverseStep = horizontal != 0.0f ? 1.0f / horizontal : 1.0f;
    p->wave = 0.0f;
    p->sideX = e->sideX, p->sideZ = e->sideZ;
    p->unitX = e->unitX, p->unitZ = e->unitZ;
    // The head slot must be filled before the push, which makes it the newest point.
    psys_ringPush(s);
    if ((e->flags & STREAMER_BEND) && s->count > 2) streamer_bend(s);
    return 1;
}

// Cuts the ribbon to the maximum length from the newest point back: the
// point where the length runs out moves along its segment to that place and
// the older points go.
static void streamer_cut(ParticleSystem* s, float maxLength) {
    s32 slot = psys_ringPrevious(s, s->headSlot);
    StreamerPoint* newer = streamer_point(s, slot);
    float total = 0.0f;
    // The newest point is already counted by starting at 1, so a ring of one point has no segment
    // to measure.
    for (s32 walked = 1; walked < s->count; walked++) {
        slot = psys_ringPrevious(s, slot);
        StreamerPoint* p = streamer_point(s, slot);
        const float dx = p->x - newer->x, dy = p->y - newer->y, dz = p->z - newer->z;
        const float length = sqrtf(dx * dx + dy * dy + dz * dz);
        if (total + length > maxLength) {
            // With a limit of 500 and two segments of 300, the second has 200 left: its older end
            // moves to two thirds of the way, and the count becomes 3.
            const float keep = maxLength - total;
            const float k = length > 0.0f ? keep / length : 0.0f;
            p->x = newer->x + dx * k, p->y = newer->y + dy * k, p->z = newer->z + dz * k;
            // A segment is stored in its newer point, and streamer_wave adds these lengths up, so
            // the shortened one must be corrected here.
            newer->segment = keep;
            s->tail = (s8)slot;
            s->count = (s8)(walked + 1);
            return;
        }
        total += length;
        newer = p;
    }
}

s32 streamer_wave(ParticleSystem* s, s32) {
    StreamerExtra* e = streamer_extra(s);
    if (s->count >= 2) {
        // Cutting comes first so that the walk below sees the final count and lengths.
        streamer_cut(s, e->maxLength);
        float amplitude = 0.0f, phase = e->wavePhase;
        s32 slot = psys_ringPrevious(s, s->headSlot);
        for (s32 i = 0; i < s->count; i++) {
            StreamerPoint* p = streamer_point(s, slot);
            // The amplitude is still 0 at the newest point, which keeps the ribbon attached to the
            // source. After a segment of 100 the next point has amplitude 3.75 and a phase 1.22
            // further on.
            p->wave = sinf(phase) * amplitude;
            amplitude += p->segment * STREAMER_WAVE_GROWTH;
            phase += p->segment * STREAMER_WAVE_NUMBER;
            slot = psys_ringPrevious(s, slot);
        }
    }
    // The wave runs away from the source.
    e->wavePhase = math_wrapRadians(e->wavePhase - STREAMER_WAVE_SPEED * game_frameTime);
    return 1;
}

DisplayListCommand* streamer_draw(ParticleSystem* s, DisplayListCommand* gfx, s32 view) {
    if (s->count < 2) return gfx;
    // The block is sized by capacity, 25 pairs of 32 bytes or 800 in all, so the request stays the
    // same while the ribbon grows.
    const s32 pairs = s->t.capacity;
    u8* block = (u8*)fxutil_getFrameBlock(s->frameBlocks, view, pairs * STREAMER_PAIR, nullptr);
    if (block == nullptr) return gfx;
    u8 sync = 0;
    gfx = dl_setEnvColour(gfx, 237, 210, 133, 200, &sync);
    gfx = dl_setGeometryMode(gfx, STREAMER_GEOMETRY_SET, STREAMER_GEOMETRY_CLEAR);
    gfx = dl_setCombinePreset(gfx, STREAMER_COMBINE, &sync);
    gfx = dl_setOtherMode(gfx, STREAMER_OTHER_HIGH, renderPreset_mode(STREAMER_RENDER), &sync);
    s32 slot = psys_ringPrevious(s, s->headSlot);
    for (s32 i = 0; i < s->count && i < pairs; i++) {
        const StreamerPoint* p = streamer_point(s, slot);
        // The wave shifts the centre along the unit side before the edges are placed, so both
        // edges move together and the width does not change.
        const float x = p->x + p->wave * p->unitX, z = p->z + p->wave * p->unitZ;
        EffectVertex* v = (EffectVertex*)(block + i * STREAMER_PAIR);
        for (s32 k = 0; k < 2; k++) {
            const float sign = k == 0 ? 1.0f : -1.0f;
            v[k].x = (s16)math_truncToInt(x + sign * p->sideX);
            v[k].y = (s16)math_truncToInt(p->y);
            v[k].z = (s16)math_truncToInt(z + sign * p->sideZ);
            v[k].flag = 0;
            v[k].s = v[k].t = 0;
            v[k].r = v[k].g = v[k].b = v[k].a = 255;
        }
        // A quad joins the previous pair to this one, so the first pair emits nothing.
        if (i > 0) {
            gfx = dl_emitStripQuad(gfx, block + (i - 1) * STREAMER_PAIR);
        }
        slot = psys_ringPrevious(s, slot);
    }
    return gfx;
}

// ---- Particle class 11.

void streamer_killHeld(Particle* p) {
    ObjectHeader* held;
    // The data area is raw bytes, so the pointer is copied out rather than read through a cast.
    memcpy(&held, p->data, sizeof held);
    // Null is normal here: it is what gets stored when no streamer could be created.
    if (held != nullptr) object_kill(held);
}

// The streamer goes first, while the particle's data can still be read.
void streamer_particleKill(ObjectHeader* inst) {
    streamer_killHeld((Particle*)inst);
    particle_killDefault(inst);
}

void streamer_particleDelete(ObjectHeader* inst) {
    streamer_killHeld((Particle*)inst);
    particle_deleteDefault(inst);
}

// ---- The splash.

static const Vec3f streamer_splashA = {0.0f, -26.0f, -20.0f};
// Both points are local to the joint. A is where the splash starts, and the line from A to B, (0,
// 55, 151) before the joint's transform, is its direction.
static const Vec3f streamer_splashB = {0.0f, 29.0f, 131.0f};
enum : s32 { STREAMER_SPLASH_JOINT = 2 };

static void streamer_splashDust(BurstPlane* plane, const Vec3f& a, const GroundHit* ground, s32 ownerTag, s32 list) {
    BurstSpriteParams sprites;
    memset(&sprites, 0, sizeof sprites);
    sprites.position = a;
    sprites.countMin = 6, sprites.countRange = 8;
    sprites.speedMin = 0.04f, sprites.speedRange = 0.03f;
    sprites.lifeMin = 30, sprites.lifeRange = 30;
    sprites.sizeAMin = -1.467f, sprites.sizeARange = 0.756f;
    sprites.shadeMin = 155, sprites.shadeRange = 100;
    sprites.sizeBMin = 403.0f, sprites.sizeBRange = 455.0f;
    sprites.picker = 2;
    sprites.chanceA = 0.0f;
    sprites.styleByte = 1;
    sprites.chanceB = 0.0f;
    burst_spriteParticlesOnPlane(plane, &sprites, ground, ownerTag, list);

    BurstPresetParams presets;
    memset(&presets, 0, sizeof presets);
    presets.position = a;
    presets.scaleBMin = 10.0f, presets.scaleBRange = 25.0f;
    presets.scaleAMin = 1.253f, presets.scaleARange = 0.823f;
    presets.speedMin = 0.035f, presets.speedRange = 0.032f;
    presets.countMin = 15, presets.countRange = 8;
    presets.valueEMin = 3, presets.valueERange = 2;
    presets.lifeMin = 30, presets.lifeRange = 25;
    presets.shadeMin = 155, presets.shadeRange = 100;
    presets.preset = 2;
    presets.chance = 0.0f;
    presets.styleA = 16, presets.styleB = 15, presets.styleC = 0;
    burst_systemPresetsOnDisc(plane, &presets, ground, ownerTag, list);
}

static void streamer_splashParticle(const BurstPlane* plane, const Vec3f& a, s32 life, s32 ownerTag, s32 list) {
    ParticleTemplate t;
    memset(&t, 0, sizeof t);
    t.geometrySet = 0x00200005;
    t.geometryClear = 0;
    t.renderPreset = 0x2203;
    t.life = (s16)life;
    t.colour1[3] = 255;
    t.alpha = 0;
    t.brightness = 255;
    t.sprite = 62;
    t.fadeStart = 1, t.fadeRate = 255, t.growStart = 1;
    t.growFactor = 1.0f;
    t.position = a;
    const float scale = 0.05f + 0.04f * math_randomUnit();
    burst_randomPointOnDisc(plane, &t.velocity, scale);
    // Gravity falls between -2.329 and -0.989, so it is negative for every particle.
    t.gravity = 1.34f * math_randomUnit() - 2.329f;
    t.flags = 0xC007;
    t.primMode = 6, t.envMode = 8;
    t.behaviourHook = t.deathHook = t.preDrawHook = -1;
    t.handlerClass = STREAMER_PARTICLE_CLASS;
    t.viewMask = 255;
    t.minScreenSize = 0;
    t.maxScreenSize = 10000.0f;
    // The extra bytes hold exactly one pointer, the streamer that the class's kill and delete
    // handlers look for.
    Particle* p = particle_spawnFromTemplate(&t, 1, nullptr, sizeof(ParticleSystem*), ownerTag, list);
    if (p == nullptr) return;
    // The particle is the source and no character is given. If this fails, the particle still
    // flies, with a null stored in its data.
    ParticleSystem* streamer = psys_createSet15(nullptr, p, 0, ownerTag, list);
    memcpy(p->data, &streamer, sizeof streamer);
}

void streamer_splash(Character* ch, s32 ownerTag, s32 list) {
    if (ch->joints == nullptr) return;
    const FloatMatrix* joint = (const FloatMatrix*)ch->joints + STREAMER_SPLASH_JOINT;
    Vec3f a, b;
    mtx_localToWorld(&streamer_splashA, &a, joint);
    mtx_localToWorld(&streamer_splashB, &b, joint);
    GroundHit ground;
    collision_loadCharacterGround(&ground, ch);
    BurstPlane plane;
    memset(&plane, 0, sizeof plane);
    plane.normal = {b.x - a.x, b.y - a.y, b.z - a.z};
    plane.radius = 750.0f;
    streamer_splashDust(&plane, a, &ground, ownerTag, list);
    // The dust uses the narrower disc; the radius is widened before the plane is completed for the
    // particles.
    plane.radius = 1000.0f;
    if (burst_completePlane(&plane) == 0) return;
    // Gives 5 to 10 particles, which share a single life of 40 to 50.
    const s32 count = 5 + (s32)math_randomBelow(6);
    const s32 life = 40 + (s32)math_randomBelow(11);
    for (s32 i = 0; i < count; i++) streamer_splashParticle(&plane, a, life, ownerTag, list);
}
