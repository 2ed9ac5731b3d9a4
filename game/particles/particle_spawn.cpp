// Particle creation: the raw creation from a template, the material tables
// and the ready-made spawners of sprite drops, tinted particles, fixed
// sprites and puffs, with the hooks of the sprite drops.
#include <cstring>

#include "game/core/geometry.h"
#include "game/core/math_random.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/levels/placement.h"
#include "game/particles/particle.h"
#include "game/collision/collision_ground.h"
#include "game/core/math_vec.h"
#include "port.h"
#include "game/particles/particle_marks.h"
#include "game/particles/lighting.h"
#include "game/particles/particle_presets.h"
#include "game/particles/pad.h"
#include "gfx/gfx_dl.h"
#include "game/particles/glow.h"
#include "game/particles/charkind.h"
#include "game/particles/pad_state.h"
#include "port/port_calltrace.h"
#include "port_fpu.h"

// ---- Material tables ----

const ParticleMaterial particle_materials[PARTICLE_MATERIALS] = {
    {1, 119, {255, 255, 255}, 13, 0}, {1, 118, {255, 255, 255}, 0, 0}, {1, 29, {190, 100, 0}, 9, 0},
    {1, 147, {255, 255, 255}, 6, 0},  {0, 91, {255, 255, 255}, 4, 0},  {1, 45, {255, 255, 255}, 5, 0},
    {0, 103, {30, 200, 10}, 11, 1},   {0, 149, {255, 255, 255}, 12, 1}, {0, 119, {255, 255, 255}, 12, 1},
    {0, 159, {255, 255, 255}, 14, 0}, {0, 179, {255, 255, 255}, 15, 0}, {0, 118, {255, 255, 255}, 8, 0},
    {0, 97, {255, 255, 255}, 10, 0},
};

// "one of": the entry at the next random number modulo the count.
template <s32 N>
static s32 pickOne(const u8 (&ids)[N]) {
    // The array length is deduced from the argument, so the index stays within the list and a
    // sprite can be added by editing the array alone.
    return ids[math_randomBelow((u32)N)];
}
// "a or b": a on an odd random number, b on an even one (a choice, not a range: no shared helper).
static s32 pickPair(s32 a, s32 b) { return (port_traced_random_next() & 1) ? a : b; }

// These lists feed the pickers below: the pick lists give drop sprites, the mark lists ground
// marks. Repeating a number in a list would make that sprite more likely.
static const u8 pick0[] = {88, 64, 62}, pick5[] = {46, 48, 45, 51, 52}, pick12[] = {96, 97, 98, 99};
static const u8 mark0[] = {0, 1, 2, 58, 59, 60, 61}, mark1[] = {143, 144, 145}, mark2[] = {29, 30},
                mark3[] = {15, 16, 17}, mark5[] = {49, 50, 51, 13, 14}, mark6[] = {150, 151, 152},
                mark9[] = {160, 161, 162}, mark11[] = {185, 186, 187};

// The pickers share one signature without arguments so that a single table can hold them. Those
// that return a fixed number use up no random draw, so the material also decides how many draws a
// spawn takes.
static s32 spritePick0() { return pickOne(pick0); }
static s32 spritePick1() { return 117; }
static s32 spritePick2() { return 29; }
static s32 spritePick3() { return pickPair(17, 147); }
static s32 spritePick4() { return pickPair(90, 91); }
static s32 spritePick5() { return pickOne(pick5); }
static s32 spritePick6() { return pickPair(102, 103); }
static s32 spritePick7() { return 149; }
static s32 spritePick9() { return 159; }
static s32 spritePick10() { return 179; }
static s32 spritePick12() { return pickOne(pick12); }
static s32 markPick0() { return pickOne(mark0); }
static s32 markPick1() { return pickOne(mark1); }
static s32 markPick2() { return pickOne(mark2); }
static s32 markPick3() { return pickOne(mark3); }
static s32 markPick4() { return pickPair(8, 9); }
static s32 markPick5() { return pickOne(mark5); }
static s32 markPick6() { return pickOne(mark6); }
static s32 markPick7() { return pickPair(27, 28); }
static s32 markPick9() { return pickOne(mark9); }
static s32 markPick11() { return pickOne(mark11); }

// Position is meaning here: entry n picks the drop sprite of material n, and entry
// PARTICLE_MATERIALS + n its ground mark. Some materials share a picker, such as 7 and 8, or 1 and
// 11 for drops, while 10 and 12 use the same picker in both halves. An entry inserted in the
// middle would shift the sprites of all later ones.
const SpritePicker SpritePickerTable[PARTICLE_PICKERS] = {
    spritePick0, spritePick1, spritePick2, spritePick3, spritePick4,  spritePick5,  spritePick6,
    spritePick7, spritePick7, spritePick9, spritePick10, spritePick1, spritePick12,
    markPick0,   markPick1,   markPick2,   markPick3,    markPick4,   markPick5,    markPick6,
    markPick7,   markPick7,   markPick9,   spritePick10, markPick11,  spritePick12,
};

static void particle_checkMaterial(s32 n, const char* what) {
    if ((u32)n >= (u32)PARTICLE_MATERIALS) port_fatal("%s: material %d outside the material tables", what, (int)n);
}

// ---- Kind initialisers ----

// The colour bytes the kinds share, each one traced draw (kept by name: several kinds use each range).
static u8 low80() { return (u8)math_randomRange(80, 55); }     // 80..135
static u8 high180() { return (u8)math_randomRange(180, 45); }  // 180..225
static u8 top200() { return (u8)math_randomRange(200, 55); }   // 200..255
// Takes a count of values, while math_randomRange takes the distance to the highest one, hence the
// minus one: span(100, 56) gives 100 to 155.
static u8 span(s32 lo, s32 count) { return (u8)math_randomRange(lo, count - 1); }

// Sets red, green and blue alone. The fourth byte of colour1 is left to particle_spawnKind, which
// fills it in after the initialiser has run.
static void setColours(ParticleTemplate* t, u8 r1, u8 g1, u8 b1, u8 r2, u8 g2, u8 b2) {
    t->colour1[0] = r1, t->colour1[1] = g1, t->colour1[2] = b1;
    t->colour2[0] = r2, t->colour2[1] = g2, t->colour2[2] = b2;
}

static void kindInit0(ParticleTemplate* t) {
    // The draws go into locals before the call because C++ does not fix the order in which
    // arguments are evaluated; drawn inside the call, the values could change places.
    u8 a = low80(), b = high180();
    setColours(t, a, 0, 0, b, 0, 0);
}
static void kindInit1(ParticleTemplate* t) {
    // One draw serves both red and green, so they stay equal and the result is a pure yellow, dark
    // in the first colour and bright in the second.
    u8 v = span(100, 56), w = high180();
    setColours(t, v, v, 0, w, w, 0);
}
static void kindInit2(ParticleTemplate* t) {
    // Separate draws for red and green let the hue vary from particle to particle, unlike the
    // shared draw in kindInit1.
    u8 r1 = low80(), g1 = low80(), r2 = high180(), g2 = high180();
    setColours(t, r1, g1, 0, r2, g2, 0);
}
static void kindInit5(ParticleTemplate* t) { setColours(t, 255, 255, 255, 180, 200, 200); }
static void kindInit6(ParticleTemplate* t) { setColours(t, 0, 200, 0, 0, 200, 0); }
static void kindInit7(ParticleTemplate* t) {
    u8 a = low80(), b = high180();
    setColours(t, 0, a, 0, 0, b, 0);
}
static void kindInit8(ParticleTemplate* t) {
    // The first colour lies within 95 to 115 for red and green and 45 to 55 for blue. The second
    // is darker in all three channels, where the other kinds with two drawn shades mostly go from
    // dark to bright.
    u8 r1 = span(95, 21), g1 = span(95, 21), b1 = span(45, 11);
    u8 r2 = span(58, 16), g2 = span(60, 16), b2 = span(25, 11);
    setColours(t, r1, g1, b1, r2, g2, b2);
}
static void kindInit9(ParticleTemplate* t) {
    u8 v = low80(), w = high180();
    setColours(t, 0, v, v, 0, w, w);
}
static void kindInit10(ParticleTemplate* t) {
    u8 r1 = low80(), b1 = low80(), r2 = high180(), b2 = high180();
    setColours(t, r1, 0, b1, r2, 0, b2);
}
static void kindInit12(ParticleTemplate* t) {
    u8 r1 = top200(), g1 = top200(), b1 = top200(), r2 = top200(), g2 = top200(), b2 = top200();
    setColours(t, r1, g1, b1, r2, g2, b2);
}

// Indexed by material number, with kindInit2 serving materials 2, 3 and 4 and kindInit1 serving 1
// and 11. The order must match particle_materials and the picker table.
const ParticleKindInit ParticleKindInitTable[PARTICLE_MATERIALS] = {
    kindInit0, kindInit1, kindInit2, kindInit2, kindInit2, kindInit5,  kindInit6,
    kindInit7, kindInit8, kindInit9, kindInit10, kindInit1, kindInit12,
};

// ---- Creation ----

static s32 particle_kindFor(s32 type) {
    // Types 1 and 2 have object kinds of their own; any other number falls back to the plain kind.
    return type == 1 ? PARTICLE_KIND_TYPE1 : type == 2 ? PARTICLE_KIND_TYPE2 : PARTICLE_KIND;
}

Particle* particle_spawnFromTemplate(const ParticleTemplate* t, s32 type, const GroundHit* groundHit, s32 extraBytes,
                                     s32 ownerTag, s32 list) {
    // Reserves the hook data in the same block, behind the particle itself. Those extra bytes are
    // not filled here: callers that ask for them copy their record into p->data once the result is
    // known not to be null.
    Particle* p = (Particle*)object_create(particle_kindFor(type), list, (u32)(PARTICLE_SIZE + extraBytes), 1,
                                           ownerTag, 1);
    if (p == nullptr) return nullptr;
    p->t = *t;
    // Without a hit, clearing the flags is what marks the ground record as empty; its other fields
    // are not written here.
    if (groundHit != nullptr) p->ground = *groundHit;
    else p->ground.flags = 0;
    return p;
}

Particle* particle_spawn(const ParticleTemplate* t, s32 type, s32 extraBytes, s32 ownerTag, s32 list) {
    return particle_spawnFromTemplate(t, type, nullptr, extraBytes, ownerTag, list);
}

Particle* particle_spawnUnowned(const ParticleTemplate* t, s32 type, s32 extraBytes) {
    return particle_spawnFromTemplate(t, type, nullptr, extraBytes, PARTICLE_NO_OWNER, 0);
}

static u32 randomFlips() {
    // Both draws are made whatever the first one gives, so a call takes two random numbers and the
    // four mirror combinations are equally likely.
    u32 f = (port_traced_random_next() & 1) ? PARTICLE_MIRROR_Y : 0;
    if (port_traced_random_next() & 1) f |= PARTICLE_MIRROR_X;
    return f;
}

void* particle_spawnSprite(const Vec3f* position, const Vec3f* velocity, s32 n, s32 life, float gravity, float size,
                           float markScale, float splashScale, s32 alpha, s32 landing, s32 lit,
                           const GroundHit* groundHit, s32 wobble, s32 bounce, s32 ownerTag, s32 list) {
    particle_checkMaterial(n, "particle_spawnSprite");
    s32 sprite = SpritePickerTable[n]();
    ParticleTemplate t;
    memset(&t, 0, sizeof t);
    t.geometrySet = 0x00200005;
    t.renderPreset = lit ? 0x4403 : 0x2203;
    t.colour1[3] = 255;
    t.alpha = (u8)alpha;
    t.brightness = 255;
    t.sprite = (u8)sprite;
    t.growStart = 1;
    t.growFactor = 1.0f;
    // Two of the sprites are shown at 70 percent, so a size of 10 becomes 7. The change has to
    // come before size is used for the template, the base size and the wobble amplitudes, or these
    // would disagree.
    if (sprite == 103 || sprite == 64) size *= 0.7f;
    t.sizeX = t.sizeY = size;
    t.position = *position;
    t.velocity = *velocity;
    t.gravity = gravity;
    t.primMode = 6;
    t.envMode = 8;
    t.behaviourHook = landing ? 33 : 34;
    t.deathHook = t.preDrawHook = -1;
    t.viewMask = 0xFF;
    t.maxScreenSize = 10000.0f;
    u32 ages = 0;
    // A life of -99 asks for a drop that does not age: PARTICLE_AGES stays out of the flags and
    // 300 just fills the life field.
    if (life == -99) {
        t.life = 300;
        t.fadeStart = 1;
        t.fadeRate = 255;
    } else {
        // The 18 ticks added match the 18 given to fadeStart: a life of 40 becomes 58, and 18
        // steps of 14 take 252 off the alpha.
        t.life = (s16)(life + 18);
        t.fadeStart = 18;
        t.fadeRate = 14;
        ages = PARTICLE_AGES;
    }
    t.flags = PARTICLE_GRAVITY | PARTICLE_MOVES | 0xC200 | randomFlips() | ages | (lit ? PARTICLE_LIT : 0) |
              (particle_materials[n].retain ? PARTICLE_RETAIN : 0);
    ParticleDropData d;
    memset(&d, 0, sizeof d);
    d.baseSize = size;
    // Random starting angles keep drops launched together from wobbling in step. Rates of 5 to 10
    // units per tick make one wobble last about 51 to 26 ticks, and the amplitudes below are 20 to
    // 45 percent of the size.
    d.angle[0] = (u8)port_traced_random_next();
    d.angle[1] = (u8)port_traced_random_next();
    d.rate[0] = (s8)(5 + math_randomBelow(6));
    d.rate[1] = (s8)(5 + math_randomBelow(6));
    d.amplitude[0] = (0.2f + 0.25f * math_randomUnit()) * size;
    d.amplitude[1] = (0.2f + 0.25f * math_randomUnit()) * size;
    d.markScale = markScale;
    d.splashScale = splashScale;
    d.material = (u8)n;
    // Bit 1 is inverted: it is set when the drop should not wobble, and the hooks skip the wobble
    // when they find it. Bit 2 makes the drop bounce instead of leaving a mark. A wobbling drop
    // without bounce therefore has options 0.
    d.options = (u8)((wobble == 0 ? 1 : 0) | (bounce != 0 ? 2 : 0));
    Particle* p = particle_spawnFromTemplate(&t, 1, groundHit, sizeof d, ownerTag, list);
    // The record is built on the stack and copied in at the end, since there is nothing to copy
    // into when creation fails.
    if (p != nullptr) memcpy(p->data, &d, sizeof d);
    return p;
}

void* particle_spawnKind(s32 k, const Vec3f* position, const Vec3f* velocity, s32 life, float size, float growFactor,
                         float damping, float gravity, s32 alpha, s32 fadeStart, s32 fadeRate, s32 drift,
                         s32 ownerTag, s32 list) {
    particle_checkMaterial(k, "particle_spawnKind");
    ParticleDriftData d;
    memset(&d, 0, sizeof d);
    // Bit 1 stands for drift and bit 2 for damping. A damping of exactly 1.0 would change nothing
    // when multiplied, so it leaves bit 2 clear.
    d.mode = (u8)((drift != 0 ? 1 : 0) | (damping != 1.0f ? 2 : 0));
    d.factor = damping;
    if (drift != 0) {
        // The draw of 0 to 6 is made signed before 3 is taken off, giving rates from -3 to 3. A
        // rate of 0 is possible and leaves that axis without drift.
        for (s32 i = 0; i < 3; i++) d.rate[i] = (s8)((s32)math_randomBelow(7) - 3);
        // Drift reaches 5 to 10 percent of the size along x and z and 3 to 6 percent along y, so
        // particles sway more sideways than up and down.
        d.amplitude[0] = (0.05f + 0.05f * math_randomUnit()) * size;
        d.amplitude[1] = (0.03f + 0.03f * math_randomUnit()) * size;
        d.amplitude[2] = (0.05f + 0.05f * math_randomUnit()) * size;
    }
    ParticleTemplate t;
    memset(&t, 0, sizeof t);
    // Has to run after the memset, which would otherwise wipe the colours it chooses. The material
    // number doubles as the kind.
    ParticleKindInitTable[k](&t);
    t.geometrySet = 0x00200005;
    t.geometryClear = 0x009F0600;
    t.sprite = 108;
    t.renderPreset = 0x5103;
    t.colour1[3] = 255;
    t.brightness = 255;
    t.sizeX = t.sizeY = size;
    t.growFactor = growFactor;
    t.alpha = (u8)alpha;
    t.fadeStart = (s16)fadeStart;
    t.fadeRate = (s16)fadeRate;
    t.gravity = gravity;
    t.position = *position;
    t.velocity = *velocity;
    t.primMode = 8;
    t.envMode = 6;
    t.behaviourHook = 5;
    t.deathHook = t.preDrawHook = -1;
    t.viewMask = 0xFF;
    t.minScreenSize = 1000;
    t.maxScreenSize = 1000.0f;
    u32 ages = 0;
    // Here -1 is the value for a particle that does not age, while particle_spawnSprite uses -99.
    // Passing one function's value to the other would give an ageing particle with a negative
    // number worked into its life.
    if (life == -1) {
        t.life = 300;
        t.growStart = 1;
    } else {
        t.life = (s16)life;
        t.growStart = (s16)life;
        ages = PARTICLE_AGES;
    }
    // The offset flag goes together with the drift data: without drift the rates and amplitudes
    // stay zero from the memset.
    t.flags = PARTICLE_GRAVITY | PARTICLE_MOVES | 0x840000 | 0xCE00 | randomFlips() |
              (drift != 0 ? PARTICLE_USE_OFFSET : 0) | ages;
    Particle* p = particle_spawnFromTemplate(&t, 1, nullptr, sizeof d, ownerTag, list);
    if (p != nullptr) memcpy(p->data, &d, sizeof d);
    return p;
}

void* particle_spawnFromSpriteTable(const Vec3f* position, s32 alpha, s32 life, s32 n, float size, s32 ownerTag,
                                    s32 list) {
    particle_checkMaterial(n, "particle_spawnFromSpriteTable");
    ParticleTemplate t;
    memset(&t, 0, sizeof t);
    t.geometrySet = 0x00200005;
    t.geometryClear = 0x009F0600;
    t.renderPreset = 0x4403;
    t.life = (s16)life;
    memset(t.colour1, 255, 4);
    memset(t.colour2, 255, 3);
    t.alpha = (u8)alpha;
    t.brightness = 255;
    // Uses the material's fixed sprite instead of a picker, so particles of one material differ
    // just in their random mirroring and in what the caller passes.
    t.sprite = particle_materials[n].fixedSprite;
    t.fadeStart = 4;
    t.fadeRate = 63;
    t.growStart = 1;
    t.growFactor = 1.0f;
    t.sizeX = t.sizeY = size;
    t.position = *position;
    t.flags = 0x1C201 | randomFlips() | (particle_materials[n].retain ? PARTICLE_RETAIN : 0);
    t.primMode = 6;
    t.envMode = 8;
    // No hooks are attached, so no extra bytes are requested below and nothing needs copying after
    // creation.
    t.behaviourHook = t.deathHook = t.preDrawHook = -1;
    t.viewMask = 0xFF;
    t.minScreenSize = 1000;
    t.maxScreenSize = 1000.0f;
    return particle_spawnFromTemplate(&t, 1, nullptr, 0, ownerTag, list);
}

Particle* particle_spawnPuff(const Vec3f* position, s32 ownerTag, s32 list, float sizeFactor) {
    ParticlePuffData d;
    d.time = 0.0f;
    d.endTime = 5.0f + 2.0f * math_randomUnit();
    d.sizeFactor = sizeFactor * 594.49f;
    d.alphaStart = 240.0f + 15.0f * math_randomUnit();
    // Chosen so that alphaStart - alphaDecay * t * t reaches zero exactly at endTime. With a start
    // of 250 and an end of 5 the decay is 10, which leaves 160 at time 3 and 0 at time 5. endTime
    // is at least 5, so the division is sound.
    d.alphaDecay = d.alphaStart / (d.endTime * d.endTime);
    ParticleTemplate t;
    memset(&t, 0, sizeof t);
    t.geometrySet = 0x00200004;
    t.geometryClear = 0x1;
    t.renderPreset = 0x4417;
    t.life = 300;
    memset(t.colour1, 255, 4);
    memset(t.colour2, 255, 3);
    // Starts the template at the same alpha as the puff's data, cut to a whole number. sizeX and
    // sizeY stay zero in the template; the size the caller asked for travels in sizeFactor alone.
    t.alpha = (u8)(s32)d.alphaStart;
    t.brightness = 255;
    t.sprite = 105;
    t.fadeStart = 1;
    t.fadeRate = 255;
    t.growStart = 1;
    t.growFactor = 1.0f;
    t.position = *position;
    t.flags = 0x4C000 | randomFlips();
    t.primMode = 6;
    t.envMode = 6;
    t.behaviourHook = 39;
    t.deathHook = t.preDrawHook = -1;
    t.viewMask = 0xFF;
    Particle* p = particle_spawnFromTemplate(&t, 1, nullptr, sizeof d, ownerTag, list);
    if (p != nullptr) memcpy(p->data, &d, sizeof d);
    return p;
}

s32 particle_levelSetting() {
    // Map 0 overrides the stored setting with 10 while the zone query gives a nonzero answer. The
    // query is skipped on other maps because the map test comes first.
    if (game_currentMap == 0 && zone_query(0, 28) != 0) return 10;
    return particle_settingWord;
}

// ---- Sprite drop hooks ----

void particle_wobbleStep(Particle* p) {
    ParticleDropData* d = (ParticleDropData*)p->data;
    s8 t = (s8)game_frameTicks;
    // Angles wrap at 256, a full turn, through the cast to a byte.
    for (s32 i = 0; i < 2; i++) d->angle[i] = (u8)(d->angle[i] + d->rate[i] * t);
    // Both sizes are worked out afresh from baseSize, so rounding does not build up. It also means
    // that a size written into the template by other code is lost at the next wobble.
    p->t.sizeX = d->baseSize + d->amplitude[0] * particle_sine(d->angle[0]);
    p->t.sizeY = d->baseSize + d->amplitude[1] * particle_sine(d->angle[1]);
}

s32 particle_wobble(Particle* p, const Vec3f*, s32) {
    if (!(((ParticleDropData*)p->data)->options & 1)) particle_wobbleStep(p);
    return 1;
}

s32 particle_wobbleAndLand(Particle* p, const Vec3f* old, s32) {
    // The wobble runs before the landing check, so a mark left in this step takes its size from
    // the updated drop. The result of the check is passed on: 1 to carry on, 0 when the drop is
    // finished.
    if (!(((ParticleDropData*)p->data)->options & 1)) particle_wobbleStep(p);
    return particle_landCheck(p, old, 0) != 0 ? 1 : 0;
}

s32 particle_landCheck(Particle* p, const Vec3f* old, s32) {
    ParticleTemplate& q = p->t;
    // Just a falling drop can land; one that rose or kept its height carries on without a ground
    // search.
    if (!(q.position.y < old->y)) return 1;
    // The probe takes the new x and z but the old height, and the search gets the new height as
    // its limit. That covers the whole fall of this step, so a fast drop does not slip through the
    // ground between two frames.
    Vec3f probe = {q.position.x, old->y, q.position.z};
    // A drop that has left the world ends here without leaving a mark.
    if (!math_insideWorldBounds(&probe)) return 0;
    if (!collision_findGround(&probe, 0, &p->ground, q.position.y)) return 1;
    Vec3f at = {q.position.x, p->ground.height + 2.0f, q.position.z};
    ParticleDropData* d = (ParticleDropData*)p->data;
    if (d->options & 2) {
        // Puts the drop back above the ground it has just passed, by 6 percent of its height on
        // top of the 2 units, so that the next check starts from above the surface.
        q.position.y = at.y + q.sizeY * 0.06f;
        q.velocity.x *= 0.399f;
        q.velocity.z *= 0.399f;
        // Reverses the fall and keeps 39.9 percent of the speed: -5 becomes about 2. The sideways
        // speeds shrink by the same factor.
        q.velocity.y *= -0.399f;
        // Compares the speed after the bounce, so a drop comes to rest when it hits at less than
        // about 0.82. Clearing the flags along with speed and gravity keeps it lying there, and as
        // it no longer falls, later calls return at the first test.
        if (port_fabsf(q.velocity.y) < 0.326f) {
            q.velocity = {0.0f, 0.0f, 0.0f};
            q.gravity = 0.0f;
            q.flags &= ~(PARTICLE_GRAVITY | PARTICLE_MOVES);
        }
        return 1;
    }
    // Averages the current width and height, so the wobble at the moment of landing affects the
    // size of the mark.
    float s = (q.sizeX + q.sizeY) / 2.0f;
    s32 owner = p->head.ownerTag, list = p->head.list;
    // Ground with source 3 gets the splash; on other ground a random draw chooses between a quad
    // and an upright sprite. For a drop of size 100 with both scales at 1, that means a splash of
    // 100, a quad of 9 or a sprite of 2.5.
    if (p->ground.source == 3) {
        particle_spawnGroundSplash(d->material, q.alpha, p->ground.tri, &at, s * d->splashScale, owner, list);
    } else if (port_traced_random_next() & 1) {
        particle_spawnQuadSprite(d->material, q.alpha, p->ground.tri, &at, s * 0.09f * d->markScale, 100, 0, 1, 0,
                                 owner, list);
    } else {
        particle_spawnFxSprite(d->material, q.alpha, &at, 1, s * 0.025f * d->markScale, owner, list);
    }
    return 0;
}
