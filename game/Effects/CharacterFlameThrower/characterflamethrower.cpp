// The flame thrower: a particle system whose elements leave a nozzle between
// two joint-local points, spread over the path the nozzle swept since the
// last frame; they rise, age, grow and burst into puffs, and are drawn as
// one camera-facing ribbon.
#include "game/Effects/CharacterFlameThrower/characterflamethrower.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "game/Effects/Ribbon/ribbon.h"
#include "game/Effects/fxsprite.h"
#include "game/Effects/RenderPresets/render_presets.h"
#include "game/characters/character.h"
#include "game/characters/hit.h"
#include "game/core/dl_words.h"
#include "game/core/geometry.h"
#include "game/core/math_interp.h"
#include "game/core/math_random.h"
#include "game/core/object.h"
#include "game/core/math_convert.h"
#include "game/core/math_trig.h"
#include "game/core/objsprite.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/levels/placement.h"
#include "game/levels/placement_spawn.h"
#include "game/collision/collision_nodes.h"
#include "game/objects/swarm.h"
#include "game/objects/frame_blocks.h"
#include "game/objects/quad.h"
#include "game/particles/charfire.h"
#include "game/particles/charfx.h"
#include "game/particles/charkind.h"
#include "game/particles/particle_presets.h"
#include "port.h"
#include "game/player/player_camera.h"
#include "game/sound/sound_effects.h"
#include "port_calltrace.h"
#include "port_ram.h"

// Simulates a jet of flame as a ring of elements and draws them as one textured ribbon facing the
// camera. Creation copies a table row into the system's state and runs its start hooks. Emission
// then places new elements along the path the nozzle swept, motion ages them, bursts them into
// puffs and runs the row's hit and sound hooks, and drawing walks the ring from newest to oldest.
// Emission also refreshes the world origin that the smoke, the sparks and the ribbon's first point
// use. A stop lets the elements in flight burn out, and kill and delete both run the end hooks
// before the default cleanup.
enum : s32 {
    FLAME_GEOMETRY_SET = 0x1,          // depth buffer
    FLAME_GEOMETRY_CLEAR = 0x160600,   // both culls, lighting, texture generation, LOD
    FLAME_COMBINE = 11,
    FLAME_OTHER_HIGH = 0x82ca0,
    FLAME_RENDER_MODE = 0x5049d8,
    FLAME_HIT_KIND = 6,
    FLAME_FIRE_KIND = 11,
    FLAME_ZONE_FIRST_ID = 6,
    FLAME_ZONE_LAST_ID = 11,
    FLAME_SOUND_NEAR = 500,
    FLAME_SOUND_FAR = 5000,
    FLAME_PUFF_FLAGS = 0x40000001,
    FLAME_SPARK_TEXTURE = 2982,
};

// Base half width of a puff, and the factor by which its quad is stretched from head towards tail.
// The puff row scales both: row 1 gives 24.22 * 0.656 = 15.89 wide and 3.44 * 1.3 = 4.47 long.
#define FLAME_PUFF_WIDTH 24.222889f
#define FLAME_PUFF_STRETCH 3.4404585f

// ---- Tables.

// Rows named field by field; every row fades in and out in 6 steps of 42,
// and the timed rows (30 ticks) carry template flag 0x1 beside 0x2.
const FlameThrowerRow FlameThrowerRows[FLAMETHROWER_ROWS] = {
    /* 0 */ {
        .timer = 600, .lift = 1.141f, .rate = 1.04f, .grey = 255, .capacity = 20, .joint = 12,
        .nozzleStart = {0, 0, 80}, .nozzleEnd = {0, -2, 102},
        .power = 0, .decay = 30, .life = 155, .delay = 20, .growth = 4.8f, .size = 17.0f,
        .hookCreate = -1, .hookHit = 0, .hookKill = -1, .hookSoundStart = -1, .hookSoundUpdate = -1,
        .hookSoundStop = -1, .hookFrame = 0,
        .flags = 0x2, .puffIndex = 0, .burstThreshold = 127, .puffsPerBurst = 0.726f,
        .smokeIndex = 0, .smokeRate = 0.226f, .sparkIndex = 0, .sparkRate = 0.135f,
        .fadeInCount = 6, .fadeInStep = 42, .fadeOutCount = 6, .fadeOutStep = 42,
    },
    /* 1 */ {
        .timer = 30, .lift = 0.1f, .rate = 0.49f, .grey = 255, .capacity = 24, .joint = 0,
        .nozzleStart = {0, 40, 8}, .nozzleEnd = {0, 40, 10},
        .power = 2, .decay = 192, .life = 255, .delay = 8, .growth = 1.2f, .size = 0.9f,
        .hookCreate = -1, .hookHit = -1, .hookKill = -1, .hookSoundStart = -1, .hookSoundUpdate = -1,
        .hookSoundStop = -1, .hookFrame = -1,
        .flags = 0x3, .puffIndex = 0, .burstThreshold = 127, .puffsPerBurst = 0.726f,
        .smokeIndex = 0, .smokeRate = 0.226f, .sparkIndex = 0, .sparkRate = 0.135f,
        .fadeInCount = 6, .fadeInStep = 42, .fadeOutCount = 6, .fadeOutStep = 42,
    },
    /* 2 */ {
        .timer = 30, .lift = 0.1f, .rate = 0.49f, .grey = 255, .capacity = 24, .joint = 0,
        .nozzleStart = {0, 40, 8}, .nozzleEnd = {0, 40, 10},
        .power = 2, .decay = 192, .life = 255, .delay = 8, .growth = 1.2f, .size = 0.9f,
        .hookCreate = -1, .hookHit = -1, .hookKill = -1, .hookSoundStart = -1, .hookSoundUpdate = -1,
        .hookSoundStop = -1, .hookFrame = -1,
        .flags = 0x3, .puffIndex = 0, .burstThreshold = 127, .puffsPerBurst = 0.726f,
        .smokeIndex = 0, .smokeRate = 0.226f, .sparkIndex = 0, .sparkRate = 0.135f,
        .fadeInCount = 6, .fadeInStep = 42, .fadeOutCount = 6, .fadeOutStep = 42,
    },
    /* 3 */ {
        .timer = 600, .lift = 1.141f, .rate = 1.04f, .grey = 255, .capacity = 20, .joint = 13,
        .nozzleStart = {22, 22, 165}, .nozzleEnd = {22, 22, 180},
        .power = 0, .decay = 40, .life = 255, .delay = 19, .growth = 4.8f, .size = 17.0f,
        .hookCreate = 0, .hookHit = -1, .hookKill = 0, .hookSoundStart = 0, .hookSoundUpdate = 0,
        .hookSoundStop = 0, .hookFrame = -1,
        .flags = 0x2, .puffIndex = 0, .burstThreshold = 127, .puffsPerBurst = 0.726f,
        .smokeIndex = 0, .smokeRate = 0.226f, .sparkIndex = 0, .sparkRate = 0.135f,
        .fadeInCount = 6, .fadeInStep = 42, .fadeOutCount = 6, .fadeOutStep = 42,
    },
    /* 4 */ {
        .timer = 600, .lift = 0.0f, .rate = 2.14f, .grey = 255, .capacity = 20, .joint = 9,
        .nozzleStart = {-4.734001f, -111.957596f, 33.473396f}, .nozzleEnd = {-8.837997f, -159.75f, 33.473396f},
        .power = 0, .decay = 12, .life = 200, .delay = 0, .growth = 4.0f, .size = 9.0f,
        .hookCreate = -1, .hookHit = -1, .hookKill = -1, .hookSoundStart = -1, .hookSoundUpdate = -1,
        .hookSoundStop = -1, .hookFrame = 0,
        .flags = 0x2, .puffIndex = 1, .burstThreshold = 100, .puffsPerBurst = 0.8f,
        .smokeIndex = 1, .smokeRate = 0.15f, .sparkIndex = 1, .sparkRate = 0.2f,
        .fadeInCount = 6, .fadeInStep = 42, .fadeOutCount = 6, .fadeOutStep = 42,
    },
    /* 5 */ {
        .timer = 600, .lift = 0.0f, .rate = 2.14f, .grey = 255, .capacity = 20, .joint = 9,
        .nozzleStart = {-4.734001f, -111.957596f, 33.473396f}, .nozzleEnd = {-8.837997f, -159.75f, 33.473396f},
        .power = 0, .decay = 12, .life = 200, .delay = 0, .growth = 4.0f, .size = 9.0f,
        .hookCreate = -1, .hookHit = 1, .hookKill = -1, .hookSoundStart = -1, .hookSoundUpdate = -1,
        .hookSoundStop = -1, .hookFrame = 0,
        .flags = 0x2, .puffIndex = 1, .burstThreshold = 100, .puffsPerBurst = 0.8f,
        .smokeIndex = 1, .smokeRate = 0.15f, .sparkIndex = 1, .sparkRate = 0.2f,
        .fadeInCount = 6, .fadeInStep = 42, .fadeOutCount = 6, .fadeOutStep = 42,
    },
    /* 6 */ {
        .timer = 600, .lift = 0.0f, .rate = 2.14f, .grey = 255, .capacity = 20, .joint = 9,
        .nozzleStart = {12, -44, 136}, .nozzleEnd = {12, -54, 175},
        .power = 0, .decay = 12, .life = 200, .delay = 0, .growth = 4.0f, .size = 9.0f,
        .hookCreate = -1, .hookHit = 2, .hookKill = -1, .hookSoundStart = 0, .hookSoundUpdate = 0,
        .hookSoundStop = 0, .hookFrame = 0,
        .flags = 0x2, .puffIndex = 1, .burstThreshold = 100, .puffsPerBurst = 0.8f,
        .smokeIndex = 1, .smokeRate = 0.15f, .sparkIndex = 1, .sparkRate = 0.2f,
        .fadeInCount = 6, .fadeInStep = 42, .fadeOutCount = 6, .fadeOutStep = 42,
    },
};

// A power is a factor on the world vector from nozzle start to nozzle end, so the nozzle's length
// sets the speed too. Row 0's nozzle is about 22.1 long, which at 1.32 gives a speed of about
// 29.2.
static float flamethrower_powerLow() { return 1.32f; }
// The tweak value is in hundredths: 250 gives a power of 2.5.
static float flamethrower_powerTuned() {
    return (float)debug_tweakValue(0, "power", 1, 500, 250) * 0.01f;
}
static float flamethrower_powerHigh() { return 10.9f; }
const FlameThrowerPowerFn FlameThrowerPowerTable[3] = {flamethrower_powerLow, flamethrower_powerTuned,
                                                       flamethrower_powerHigh};

// Ranges for one puff style. The life is the base plus a random part, and the two scales multiply
// the puff width and stretch constants.
struct FlamePuffRow {
    u8 lifeBase, lifeRange;
    float widthScale, stretchScale;
};
static const FlamePuffRow kPuffRows[2] = {{9, 12, 1.0f, 1.0f}, {5, 12, 0.656f, 1.3f}};

// Ranges for one smoke style: the radius scatters the point the smoke is aimed at, the speed is a
// factor on the distance to that point, p becomes the ribbon's half width and q its gravity.
struct FlameSmokeRow {
    float radius, speedBase, speedRange, pBase, pRange, qBase, qRange;
    u16 timerBase;
    s16 timerRange;
    u8 capacityBase;
    s16 capacityRange;
};
static const FlameSmokeRow kSmokeRows[2] = {
    {20, 0.114f, 0.506f, 5, 12, 0, 0.47f, 55, 10, 3, 7},
    {20, 0.5f, 0.8f, 5, 5, 1, 1, 17, 10, 3, 2},
};

// Ranges for one spark style. The radius and speed work as for the smoke; a becomes the vertical
// acceleration, b the fade and c both the width and the height.
struct FlameSparkRow {
    float radius, speedBase, speedRange;
    s16 aBase, aRange;
    u8 bBase;
    s16 bRange;
    s16 cBase, cRange;
};
static const FlameSparkRow kSparkRows[2] = {
    {45.19f, 40, 25, -314, 186, 8, 11, 385, 386},
    {40, 30, 20, -100, 70, 10, 20, 200, 150},
};

typedef void (*FlameHookFn)(ParticleSystem* s);
// The result matters for the hit hooks, where 0 ends the whole system, and for the sound start
// hook, where it is the sound handle.
typedef s32 (*FlameResultHookFn)(ParticleSystem* s);
static const FlameHookFn kCreateHooks[] = {flamethrower_openZone};
// A row's hookHit indexes this table, so the order here must match the rows: row 0 uses entry 0,
// row 5 entry 1 and row 6 entry 2.
static const FlameResultHookFn kHitHooks[] = {flamethrower_hitPlayer, flamethrower_burnSwarm,
                                              flamethrower_blockAtCharacters};
static const FlameHookFn kKillHooks[] = {flamethrower_closeZone};
static const FlameResultHookFn kSoundStartHooks[] = {flamethrower_startSound};
static const FlameHookFn kSoundUpdateHooks[] = {flamethrower_updateSound};
static const FlameHookFn kSoundStopHooks[] = {flamethrower_stopSound};
static const FlameHookFn kFrameHooks[] = {flamethrower_idleHook};

template <typename Fn, s32 N>
static Fn flame_hook(const Fn (&table)[N], s32 index) {
    return (index >= 0 && index < N) ? table[index] : nullptr;
}

// ---- Helpers.

static FlameElement* flame_element(ParticleSystem* s, s32 slot) {
    // The element size passed here must be the one given to psys_create, or the slots would be
    // read at the wrong stride.
    return (FlameElement*)psys_element(s, slot, sizeof(FlameElement));
}
// Emission writes at headSlot and then pushes, so headSlot is the next slot to fill and the newest
// element sits one before it. The result means nothing while the ring is empty.
static s32 flame_newestSlot(const ParticleSystem* s) { return psys_ringPrevious(s, s->headSlot); }

static const void* flame_jointMatrix(const Character* ch, s32 joint) {
    return (const FloatMatrix*)ch->joints + joint;
}

// A random point on a sphere of the radius given: two random byte angles u, v.
static Vec3f flame_sphereOffset(float radius) {
    // The angles are drawn evenly, so the points crowd towards the poles on the y axis. The length
    // comes out as the radius, because the squares of the three factors add up to 1.
    u32 u = port_traced_random_next() & 0xFF, v = port_traced_random_next() & 0xFF;
    float cv = math_cosByte(v);
    return {math_sinByte(u) * cv * radius, -math_sinByte(v) * radius, math_cosByte(u) * cv * radius};
}

// The message data is a character pointer with the id byte at offset 4, the layout
// flamethrower_stop fills in. Either match counts, so a stop still finds the flame when just one
// of the two agrees.
static bool flame_ownerMatches(const FlameThrowerState* st, const void* data) {
    const u8* d = (const u8*)data;
    Character* ch;
    memcpy(&ch, d, sizeof ch);
    return ch == st->owner || d[4] == st->ownerId;
}

// ---- Creation and stopping.

ParticleSystem* flamethrower_create(Character* ch, s32 row, s32 ownerTag, s32 list) {
    // A character without joints has no matrix to place the nozzle with, so no flame is made for
    // it.
    if (ch == nullptr || ch->joints == nullptr || row < 0 || row >= FLAMETHROWER_ROWS) return nullptr;
    const FlameThrowerRow& r = FlameThrowerRows[row];
    const void* m = flame_jointMatrix(ch, (s32)r.joint);
    ParticleSystemTemplate t;
    memset(&t, 0, sizeof t);
    mtx_localToWorld(&r.nozzleStart, &t.origin, m);
    t.timer = (s16)r.timer;
    t.flags = r.flags;
    t.psClass = FLAMETHROWER_CLASS;
    t.extraIndex = -1;
    t.capacity = (u8)r.capacity;

    FlameThrowerState st;
    memset(&st, 0, sizeof st);
    st.owner = ch;
    st.ownerId = ch->id;
    st.joint = (u8)r.joint;
    // The tail fade softens the first elements' end of the ribbon until one of them burns out;
    // flamethrower_move then clears the flag.
    st.stateFlags = FLAMETHROWER_TAIL_FADE;
    st.powerSelector = r.power;
    st.nozzleStart = r.nozzleStart;
    st.nozzleEnd = r.nozzleEnd;
    // The previous nozzle starts at its present place. Left at zero, the first emission would
    // spread its elements along a line from the world's origin.
    st.prevStart = t.origin;
    mtx_localToWorld(&r.nozzleEnd, &st.prevEnd, m);
    st.lift = r.lift;
    st.rate = r.rate;
    st.grey = r.grey;
    st.decay = r.decay;
    st.life = r.life;
    st.delay = r.delay;
    st.growth = r.growth;
    st.size = r.size;
    st.hookCreate = r.hookCreate, st.hookHit = r.hookHit, st.hookKill = r.hookKill;
    st.hookSoundStart = r.hookSoundStart, st.hookSoundUpdate = r.hookSoundUpdate, st.hookSoundStop = r.hookSoundStop;
    st.hookFrame = r.hookFrame;
    st.puffIndex = r.puffIndex;
    st.burstThreshold = r.burstThreshold;
    st.puffsPerBurst = r.puffsPerBurst;
    st.smokeIndex = (u8)r.smokeIndex;
    st.smokeRate = r.smokeRate;
    st.sparkIndex = (u8)r.sparkIndex;
    st.sparkRate = r.sparkRate;
    st.fadeInCount = r.fadeInCount, st.fadeInStep = r.fadeInStep;
    st.fadeOutCount = r.fadeOutCount, st.fadeOutStep = r.fadeOutStep;

    ParticleSystem* s = psys_create(&t, sizeof(FlameThrowerState), sizeof(FlameElement), FLAMETHROWER_HANDLERS,
                                    FLAMETHROWER_HANDLERS, FLAMETHROWER_HANDLERS, 0, 0, nullptr, ownerTag, list);
    if (s == nullptr) return nullptr;
    // The hooks below read their state through the system, so the state has to be copied in before
    // any of them runs.
    memcpy(s->extra, &st, sizeof st);
    FlameThrowerState* ps = flamethrower_state(s);
    FlameResultHookFn start = flame_hook(kSoundStartHooks, ps->hookSoundStart);
    // Handle 0 stands for no sound, and flamethrower_updateSound skips it.
    ps->soundHandle = start != nullptr ? (u16)start(s) : 0;
    // Starts the power at its present value, so that the first emission does not ramp up from 0.
    ps->prevPower = ps->powerSelector >= 0 && ps->powerSelector < 3 ? FlameThrowerPowerTable[ps->powerSelector]() : 0.0f;
    FlameHookFn create = flame_hook(kCreateHooks, ps->hookCreate);
    if (create != nullptr) create(s);
    return s;
}

// Sends the stop to the particle systems instead of keeping a handle; flamethrower_onMessage picks
// out the flames of this character.
void flamethrower_stop(Character* ch) {
    if (ch == nullptr) return;
    u8 data[8] = {};
    memcpy(data, &ch, sizeof ch);
    data[4] = ch->id;
    psys_sendMessage(data, FLAMETHROWER_MSG_STOP);
}

// Stops the supply but leaves the elements in flight. Without FLAME_AT_NOZZLE the ribbon begins at
// its newest element instead of at the nozzle, the head fade softens that loose end, and the
// stopping flag lets flamethrower_move end the system once fewer than two elements remain.
void flamethrower_stopNow(ParticleSystem* s) {
    s->behaviour = 0;
    s->t.flags &= (u16)~FLAME_AT_NOZZLE;
    flamethrower_state(s)->stateFlags |= FLAMETHROWER_STOPPING | FLAMETHROWER_HEAD_FADE;
}

// ---- Side spawners.

enum : u32 { FLAME_SMOKE_COLOUR_WORD = 0x82ff0a28 };
enum : s32 {
    FLAME_SMOKE_MOTION = 1,  // the ribbon grows from the nozzle, then drifts
    FLAME_SMOKE_FADE = 8,    // and fades over its last 32 ticks
};
// The smoke's fixed mode words 0, 1, 0x160600, 3, 16, 128, 32, 0x900: the
// render block of the cutscene sparks (the last word: primitive colour
// mode 0, environment colour mode 9).
static const RibbonRenderBlock flame_smokeRenderBlock = {0,   0x1, 0x160600, 3, 16, {0, 0, 0},
                                                         128, 32,  0,        9, {0, 0}};

// Aims a smoke ribbon from the nozzle start at a random point around the given position. The speed
// is that distance times k, so a wider scatter radius also gives faster smoke.
static void flamethrower_spawnSmoke(ParticleSystem* s, const Vec3f* from) {
    const FlameThrowerState* st = flamethrower_state(s);
    const FlameSmokeRow& r = kSmokeRows[st->smokeIndex & 1];
    Vec3f off = flame_sphereOffset(r.radius);
    float k = r.speedBase + math_randomUnit() * r.speedRange;
    ParticleSystemTemplate t;
    memset(&t, 0, sizeof t);
    t.origin = s->t.origin;
    t.timer = (s16)(r.timerBase + math_randomUpTo(r.timerRange));
    t.flags = PSYS_TIMED;
    t.extraIndex = -1;
    t.capacity = (u8)(r.capacityBase + math_randomUpTo(r.capacityRange));
    // A parameter ribbon: p is its half width and q its gravity; the colour
    // word 0x82ff0a28 holds, from its low byte up, the flags 0x28 (t runs
    // downward), texture 10, brightness 255 and alpha 0x82.
    RibbonParams params;
    memset(&params, 0, sizeof params);
    // The offset is added to the nozzle's end while the speed is measured from its start, so the
    // smoke leaves broadly along the nozzle.
    Vec3f P = {from->x + off.x, from->y + off.y, from->z + off.z};
    params.xSpeed = (P.x - s->t.origin.x) * k;
    params.startSpeed = (P.y - s->t.origin.y) * k;
    params.zSpeed = (P.z - s->t.origin.z) * k;
    params.halfWidth = r.pBase + math_randomUnit() * r.pRange;
    params.gravity = r.qBase + math_randomUnit() * r.qRange;
    params.flags = FLAME_SMOKE_COLOUR_WORD & 0xFF;
    params.texture = (FLAME_SMOKE_COLOUR_WORD >> 8) & 0xFF;
    params.brightness = (FLAME_SMOKE_COLOUR_WORD >> 16) & 0xFF;
    params.alpha = FLAME_SMOKE_COLOUR_WORD >> 24;
    psys_createWithParams(&t, &params, 0, FLAME_SMOKE_MOTION, FLAME_SMOKE_FADE, 0, 0, 0, 0, 0, 0,
                          &flame_smokeRenderBlock, nullptr, s->head.ownerTag, s->head.list);
}

// The sparks' image record (texture 2982, 16 x 16) is one of the shared
// image records, which are not in the game's data image: without it no
// spark is made.
static const SpriteInfo* flame_sparkImage() { return nullptr; }

// Works as the smoke does, with a single sprite in place of a ribbon.
static void flamethrower_spawnSpark(ParticleSystem* s, const Vec3f* from) {
    const FlameThrowerState* st = flamethrower_state(s);
    const FlameSparkRow& r = kSparkRows[st->sparkIndex & 1];
    Vec3f off = flame_sphereOffset(r.radius);
    float k = r.speedBase + math_randomUnit() * r.speedRange;
    s16 a = (s16)(r.aBase + math_randomUpTo(r.aRange));
    s32 b = r.bBase + math_randomUpTo(r.bRange);
    s16 c = (s16)(r.cBase + math_randomUpTo(r.cRange));
    const SpriteInfo* image = flame_sparkImage();
    // The random draws are made before this test, so the random sequence moves on by the same
    // amount whether or not a spark is made.
    if (image == nullptr) return;
    const Vec3f& o = s->t.origin;
    Vec3f P = {from->x + off.x, from->y + off.y, from->z + off.z};
    ObjSpriteExtended rec;
    memset(&rec, 0, sizeof rec);
    rec.anim = image;
    rec.pos[0] = (s16)math_truncToInt(o.x);
    rec.pos[1] = (s16)math_truncToInt(o.y);
    rec.pos[2] = (s16)math_truncToInt(o.z);
    rec.velX = (s16)math_truncToInt((P.x - o.x) * k);
    rec.velY = (s16)math_truncToInt((P.y - o.y) * k);
    rec.velZ = (s16)math_truncToInt((P.z - o.z) * k);
    rec.accY = a;
    rec.fade = (s8)b;
    rec.width = rec.height = c;
    rec.life = 300;
    rec.update = -1;
    rec.end = 18;
    rec.prim[0] = 0xff;
    objsprite_createExtended(&rec.anim, 0, 0, -1, s->head.ownerTag, s->head.list);
}

// ---- Emission.

s32 flamethrower_emit(ParticleSystem* s, s32) {
    FlameThrowerState* st = flamethrower_state(s);
    Character* ch = st->owner;
    if (ch == nullptr || ch->joints == nullptr) return 0;
    float power = (st->powerSelector >= 0 && st->powerSelector < 3) ? FlameThrowerPowerTable[st->powerSelector]() : 0.0f;
    st->power = power;
    const void* m = flame_jointMatrix(ch, st->joint);
    Vec3f start, end;
    mtx_localToWorld(&st->nozzleStart, &start, m);
    mtx_localToWorld(&st->nozzleEnd, &end, m);
    // Refreshed even when nothing is emitted, because the ribbon's first point is drawn at this
    // origin while the flame is on.
    s->t.origin = start;
    st->accumulator += game_frameTime * st->rate;
    // The previous nozzle is left as it was here, so the next emission covers the whole path moved
    // since the last one.
    if (!(st->accumulator > 1.0f)) return 1;

    float t = game_frameTime + st->carriedTime;
    const float t0 = t, a0 = st->accumulator;
    Vec3f is = st->prevStart, ie = st->prevEnd;
    // The first element emitted is the oldest, so it starts with t worth of growth already added;
    // dsize then brings the later ones back towards the nozzle's own size.
    float ip = st->prevPower, isize = st->size + t * st->growth;
    // The sweep is divided by the whole accumulator, fraction included. With 2.5, each step is 0.4
    // of the path: two elements go out at 0 and 0.4, and the nozzle is saved at 0.8 with 0.5 left
    // in the accumulator, so the next emission goes on from there without a gap.
    const float inv = 1.0f / a0;
    const Vec3f ds = {(start.x - is.x) * inv, (start.y - is.y) * inv, (start.z - is.z) * inv};
    const Vec3f de = {(end.x - ie.x) * inv, (end.y - ie.y) * inv, (end.z - ie.z) * inv};
    const float dp = (power - ip) * inv, dsize = (st->size - isize) * inv;
    while (st->accumulator > 1.0f) {
        // Smoke and sparks are charged per element and not per frame, so they thin out with the
        // emission rate. At 0.226 the first smoke comes with the fifth element, when the sum
        // reaches 1.13.
        st->smokeAccumulator += st->smokeRate;
        while (st->smokeAccumulator > 1.0f) {
            flamethrower_spawnSmoke(s, &end);
            st->smokeAccumulator -= 1.0f;
        }
        st->sparkAccumulator += st->sparkRate;
        while (st->sparkAccumulator > 1.0f) {
            flamethrower_spawnSpark(s, &end);
            st->sparkAccumulator -= 1.0f;
        }
        FlameElement* e = flame_element(s, s->headSlot);
        e->position = is;
        // The interpolated nozzle vector serves as the direction, and its length times the power
        // as the speed.
        e->velocity = {(ie.x - is.x) * ip, (ie.y - is.y) * ip, (ie.z - is.z) * ip};
        e->size = isize;
        e->life = st->life;
        e->delay = (s8)st->delay;
        e->alpha = 255;
        e->texCounter = st->texCounter;
        e->burst = 0;
        // Moves the texture on by a small random step so that the flame does not repeat evenly.
        // The byte wraps past 255, and flame_drawRibbon handles the jump.
        st->texCounter = (u8)(st->texCounter + 3 + math_randomBelow(6));
        // Moves the element on by the time since it should have left the nozzle, so that elements
        // made in one frame do not bunch together. The lift is added before the move, the same
        // order flamethrower_move uses.
        e->velocity.y += t * st->lift;
        e->position.x += t * e->velocity.x;
        e->position.y += t * e->velocity.y;
        e->position.z += t * e->velocity.z;
        psys_ringPush(s);
        // Later elements are younger by an equal share: with 2.5 in the accumulator, t falls by
        // 0.4 of its start for each one, and after two elements 0.2 of it is carried over.
        t -= t0 / a0;
        st->accumulator -= 1.0f;
        is = {is.x + ds.x, is.y + ds.y, is.z + ds.z};
        ie = {ie.x + de.x, ie.y + de.y, ie.z + de.z};
        ip += dp;
        isize += dsize;
    }
    st->prevStart = is;
    st->prevEnd = ie;
    st->prevPower = ip;
    st->carriedTime = t;
    return 1;
}

// ---- Motion.

// Drops every element older than the one in `slot`, which stays the oldest.
static void flame_dropOlder(ParticleSystem* s, s32 slot, s32 keptFromNewest) {
    // The count includes the kept slot itself, so callers pass their walk index plus one.
    s->tail = (s8)slot;
    s->count = (s8)keptFromNewest;
}

// Moves the elements from newest to oldest, then applies the fades and runs the hooks. The result
// 0 ends the system, either because a stopped flame has run out or because the hit hook asked for
// it.
s32 flamethrower_move(ParticleSystem* s, s32) {
    FlameThrowerState* st = flamethrower_state(s);
    // Fewer than two elements make no ribbon, so a stopped flame has nothing left to show.
    if ((st->stateFlags & FLAMETHROWER_STOPPING) && s->count < 2) return 0;
    const float ft = game_frameTime;
    s32 slot = flame_newestSlot(s);
    for (s32 i = 0, n = s->count; i < n; i++, slot = psys_ringPrevious(s, slot)) {
        FlameElement* e = flame_element(s, slot);
        e->position.x += ft * e->velocity.x;
        e->velocity.y += ft * st->lift;
        e->position.y += ft * e->velocity.y;
        e->position.z += ft * e->velocity.z;
        e->alpha = 255;
        // Life stands still until the delay has run out. In row 0, at 2 ticks a frame, ten frames
        // use up the delay of 20; life 155 then falls by 60 a frame to 95, 35 and -25, so the
        // element bursts on the eleventh move and is dropped on the thirteenth.
        if (e->delay > 0)
            e->delay = (s8)(e->delay - (s32)game_frameTicks);
        else
            e->life = (s16)(e->life - (s32)game_frameTicks * st->decay);
        // Tested before the check for burnt-out elements, so one whose life falls past both limits
        // in a single frame still gives its puffs. The burst mark keeps it from bursting again.
        // The newer neighbour the puff reads has already been moved, because the walk runs from
        // the newest.
        if (e->life < st->burstThreshold && !e->burst) flamethrower_burst(s, slot);
        e->size += ft * st->growth;
        if (e->life < 0) {
            // From here on the falling life fades the tail by itself, so the stepped fade is no
            // longer needed.
            st->stateFlags &= (u8)~FLAMETHROWER_TAIL_FADE;
            // Everything older goes with it, and the walk stops without moving those elements.
            // This one stays as the ribbon's last point, and its life of 0 makes its alpha 0, so
            // the flame ends softly.
            flame_dropOlder(s, slot, i + 1);
            e->life = 0;
            break;
        }
    }
    if (st->stateFlags & FLAMETHROWER_TAIL_FADE) {
        s32 at = s->tail;
        // From the tail forward, the rows' step of 42 and count of 6 give alphas 0, 42, 84, 126,
        // 168 and 210; elements beyond that keep the 255 set above.
        u8 a = 0;
        for (s32 i = 0; i < s->count && i < st->fadeInCount; i++) {
            flame_element(s, at)->alpha = a;
            a = (u8)(a + st->fadeInStep);
            at = math_ringNext(at, s->t.capacity);
        }
    }
    if (st->stateFlags & FLAMETHROWER_HEAD_FADE) {
        s32 at = flame_newestSlot(s);
        u8 f = 0;
        for (s32 i = 0; i < s->count && i < st->fadeOutCount; i++) {
            FlameElement* e = flame_element(s, at);
            // Multiplies instead of setting, so on a short ribbon where the two fades overlap both
            // take effect. The newest element gets 0 and the next one 255 * 42 / 256 = 41.
            e->alpha = (u8)((e->alpha * f) >> 8);
            f = (u8)(f + st->fadeOutStep);
            at = psys_ringPrevious(s, at);
        }
    }
    FlameHookFn update = flame_hook(kSoundUpdateHooks, st->hookSoundUpdate);
    if (update != nullptr) update(s);
    FlameHookFn frame = flame_hook(kFrameHooks, st->hookFrame);
    if (frame != nullptr) frame(s);
    FlameResultHookFn hit = flame_hook(kHitHooks, st->hookHit);
    // The hit hook may shorten the ring, so the light position is read after it, from whatever
    // tail is left.
    if (hit != nullptr && hit(s) == 0) return 0;
    s->lightPosition = s->count > 0 ? flame_element(s, s->tail)->position : Vec3f{0.0f, 0.0f, 0.0f};
    return 1;
}

// ---- Puffs.

void flamethrower_burst(ParticleSystem* s, s32 slot) {
    FlameThrowerState* st = flamethrower_state(s);
    FlameElement* e = flame_element(s, slot);
    e->burst = 1;
    // With 0.726 per burst the first gives no puff, the second reaches 1.452 and gives one, the
    // third reaches 1.178 and gives one, and the fourth stops at 0.904.
    st->puffAccumulator += st->puffsPerBurst;
    const s32 newest = flame_newestSlot(s);
    // The newest element has no newer neighbour to stretch a puff to, so its charge stays for a
    // later burst.
    while (st->puffAccumulator > 1.0f && slot != newest) {
        st->puffAccumulator -= 1.0f;
        s32 newerSlot = math_ringNext(slot, s->t.capacity);
        const FlameElement* newer = flame_element(s, newerSlot);
        const FlamePuffRow& row = kPuffRows[st->puffIndex & 1];
        FxSpriteTemplate t;
        memset(&t, 0, sizeof t);
        t.spriteId = (u8)(19 + (port_traced_random_next() & 1));
        t.variant = 0x03;
        t.renderPreset = 0x01;
        t.life = (s16)(row.lifeBase + math_randomUpTo(row.lifeRange));
        Vec3f off = flame_sphereOffset(0.8f * newer->size);
        t.framePos = 0;
        t.frameSpeed = 15935;
        t.colour[0] = 0x68;
        t.halfWidth = FLAME_PUFF_WIDTH * row.widthScale;
        t.halfHeight = FLAME_PUFF_STRETCH * row.stretchScale;
        t.position = {newer->position.x + off.x, newer->position.y + off.y, newer->position.z + off.z};
        // The rotation field is reused as the puff's second end point. Both ends get the same
        // random offset, so the puff keeps the direction of the flame's segment.
        t.rotation = {e->position.x + off.x, e->position.y + off.y, e->position.z + off.z};
        t.scale = {1.0f, 0.0f, 1.0f};
        t.flags = FLAME_PUFF_FLAGS;
        t.alpha = 255;
        t.fadeRate = (s16)0xffff;
        // The two ends take the velocities of the two elements, so the puff goes on stretching or
        // shrinking as the flame would.
        FlamePuffData d = {newer->velocity, e->velocity, st->lift, 0.828f, 0.753f, -0.012f, 8, 32};
        FxSprite* sp =
            fxsprite_createWhite(&t, FLAMEPUFF_UPDATE, FLAMEPUFF_SECOND, 0, FLAMEPUFF_BUILDER,
                                 (s32)(2 | (port_traced_random_next() & 1)), sizeof d, s->head.ownerTag, s->head.list);
        // The motion data can be filled in only once the sprite exists. When no sprite could be
        // made, the charge is spent all the same.
        if (sp != nullptr) memcpy(sp->extra, &d, sizeof d);
    }
}

// Moves the two end points separately. Horizontal speed is damped once per call, without regard to
// the frame time, while the lift and the positions do scale with it.
s32 flamepuff_move(FxSprite* sp) {
    FlamePuffData* d = (FlamePuffData*)sp->extra;
    const float ft = game_frameTime, g = ft * d->lift;
    d->headVelocity.x *= d->headDamping, d->headVelocity.z *= d->headDamping, d->headVelocity.y += g;
    d->tailVelocity.x *= d->tailDamping, d->tailVelocity.z *= d->tailDamping, d->tailVelocity.y += g;
    Vec3f& h = sp->t.position;
    Vec3f& t = sp->t.rotation;
    h = {h.x + ft * d->headVelocity.x, h.y + ft * d->headVelocity.y, h.z + ft * d->headVelocity.z};
    t = {t.x + ft * d->tailVelocity.x, t.y + ft * d->tailVelocity.y, t.z + ft * d->tailVelocity.z};
    return 1;
}

s32 flamepuff_fade(FxSprite* sp) {
    const FlamePuffData* d = (const FlamePuffData*)sp->extra;
    // A negative change makes the puff grow: at -0.012 a half width of 24 becomes 24.288. Length
    // changes by the same proportion as width.
    sp->t.halfWidth -= sp->t.halfWidth * d->widthChange;
    sp->t.halfHeight -= sp->t.halfHeight * d->widthChange;
    // Below the limit alpha is the remaining life times the step, so it falls to 0 together with
    // the life; the clamp holds it within a byte.
    if (sp->t.life < (s16)d->fadeStart) {
        s32 a = d->fadeStep * sp->t.life;
        sp->t.alpha = (u8)math_clampByte(a);
    }
    return 1;
}

// Gives the vertices to write for this view. A new block is filled in both halves from the
// sprite's own vertices, because the builder later rewrites just the corner positions and flags
// and relies on the rest being there.
static EffectVertex* flame_spriteBlock(FxSprite* sp, s32 view) {
    s32 created = 0;
    void* half = fxutil_getFrameBlock(sp->frameBlocks, view, FXSPRITE_BLOCK, &created);
    if (half == nullptr) return nullptr;
    if (created) {
        u8* block = (u8*)sp->frameBlocks[view];
        memcpy(block, sp->vertices, FXSPRITE_BLOCK);
        memcpy(block + FXSPRITE_BLOCK, sp->vertices, FXSPRITE_BLOCK);
    }
    return (EffectVertex*)half;
}

// One corner, to the side that sign chooses. The coordinates are cut to whole units because the
// vertices hold 16-bit integers.
static void flame_corner(EffectVertex* v, const Vec3f& p, float sign, const Vec3f& side) {
    v->x = (s16)math_truncToInt(p.x + sign * side.x);
    v->y = (s16)math_truncToInt(p.y + sign * side.y);
    v->z = (s16)math_truncToInt(p.z + sign * side.z);
    v->flag = 0;
}

// The side vector across the segment and the line to the eye, `width` long;
// zero when they are parallel.
static Vec3f flame_side(const Vec3f& seg, const Vec3f& at, const float* eye, float width) {
    Vec3f toEye = {at.x - eye[0], at.y - eye[1], at.z - eye[2]};
    Vec3f c;
    vec_cross(&seg, &toEye, &c);
    float len = sqrtf(c.x * c.x + c.y * c.y + c.z * c.z);
    // Guards the division below. The quad or ribbon pair then collapses to a line instead of
    // getting undefined corners.
    if (len == 0.0f) return {0.0f, 0.0f, 0.0f};
    float k = width / len;
    return {c.x * k, c.y * k, c.z * k};
}

// Builds a quad from the sprite's head along the line to its second end, turned to face the eye.
// Null means there is nothing to draw in this view.
void* flame_buildStretched(FxSprite* sp, s32 view, bool nearestSide) {
    const float* eye = player_getPosition(view);
    if (eye == nullptr) return nullptr;
    EffectVertex* out = flame_spriteBlock(sp, view);
    if (out == nullptr) return nullptr;
    const Vec3f& h = sp->t.position;
    const Vec3f& tail = sp->t.rotation;
    const float k = sp->t.halfHeight;
    // The half height is used as a factor on the gap between the ends: a gap of 10 at 3.44 gives a
    // quad 34.4 long, reaching past the second end.
    Vec3f seg = {(tail.x - h.x) * k, (tail.y - h.y) * k, (tail.z - h.z) * k};
    Vec3f end = {h.x + seg.x, h.y + seg.y, h.z + seg.z};
    Vec3f sideHead = flame_side(seg, h, eye, sp->t.halfWidth), sideEnd = flame_side(seg, end, eye, sp->t.halfWidth);
    if (nearestSide) {
        Vec3f eyeP = {eye[0], eye[1], eye[2]}, near;
        float at;
        math_closestPointOnSegment(&h, &seg, &eyeP, &near, &at);
        // Both ends share one side vector, so the quad keeps parallel edges even when the eye is
        // close to it; with separate sides the ends could twist against each other.
        sideHead = sideEnd = flame_side(seg, near, eye, sp->t.halfWidth);
    }
    // The corners go round the quad: down the head's side and back up the far end's, so that
    // neighbouring indices share an edge.
    flame_corner(&out[0], h, 1.0f, sideHead);
    flame_corner(&out[1], h, -1.0f, sideHead);
    flame_corner(&out[2], end, -1.0f, sideEnd);
    flame_corner(&out[3], end, 1.0f, sideEnd);
    return out;
}

void* flamepuff_buildQuad(FxSprite* sp, s32 view) { return flame_buildStretched(sp, view, false); }

// ---- The ribbon.

static void flame_pair(EffectVertex* v, const Vec3f& p, const Vec3f& side, s16 s, u8 alpha) {
    flame_corner(&v[0], p, 1.0f, side);
    flame_corner(&v[1], p, -1.0f, side);
    v[0].s = v[1].s = s;
    v[0].t = 0x47c0;
    v[1].t = 0x4000;
    for (s32 i = 0; i < 2; i++) v[i].r = v[i].g = v[i].b = 255, v[i].a = alpha;
}

// Appends one pair; false when the block is full (the pair is not written).
static bool flame_ribbonPut(FlameRibbon* r, const Vec3f& p, const Vec3f& side, s16 s, u8 alpha) {
    if (r->written >= r->pairs) return false;
    flame_pair((EffectVertex*)(r->block + r->written * FLAME_VERTEX_BYTES), p, side, s, alpha);
    r->written++;
    return true;
}

// The segment between the last two pairs written: four vertices, two triangles.
static DisplayListCommand* flame_ribbonSegment(DisplayListCommand* gfx, const FlameRibbon* r) {
    const u8* at = r->block + (r->written - 2) * FLAME_VERTEX_BYTES;
    return dl_emitStripQuad(gfx, at);
}

// Draws the points given (newest first) as a ribbon into the block; `wrapDrop`
// is what a pair's s loses where the coordinate wraps, and `wraps` tells
// whether it wraps from the newer point to the older.
DisplayListCommand* flame_drawRibbon(DisplayListCommand* gfx, FlameRibbon* r, const FlameRibbonPoint* pts, s32 n,
                                     const float* eye, s32 wrapDrop, bool olderAbove) {
    // The last point has no older neighbour and reuses the previous segment's direction. A single
    // point keeps the zero vector, which gives it no width.
    Vec3f lastSeg = {0.0f, 0.0f, 0.0f};
    for (s32 i = 0; i < n; i++) {
        const FlameRibbonPoint& p = pts[i];
        Vec3f seg = lastSeg;
        if (i + 1 < n)
            seg = {p.position.x - pts[i + 1].position.x, p.position.y - pts[i + 1].position.y,
                   p.position.z - pts[i + 1].position.z};
        lastSeg = seg;
        Vec3f side = flame_side(seg, p.position, eye, p.size);
        if (i > 0) {
            // Newer elements have the larger s, so s should fall along the walk. An older point
            // with a higher s means that the counter wrapped between the two.
            bool wrapped = olderAbove ? p.s > pts[i - 1].s : p.s < pts[i - 1].s;
            if (wrapped) {
                // Writes the point twice. Newer counter 2 has s 16512 and older counter 250 has s
                // 32384; less 0x4000 that is 16000, so this segment runs on smoothly from 16512.
                if (!flame_ribbonPut(r, p.position, side, (s16)(p.s - wrapDrop), p.alpha)) break;
                gfx = flame_ribbonSegment(gfx, r);
                // The second copy has the unshifted s and starts the next segment. No segment is
                // drawn between the two copies, as they lie in the same place.
                if (!flame_ribbonPut(r, p.position, side, p.s, p.alpha)) break;
                continue;
            }
        }
        // A full block ends the ribbon early; the segments already put in the list remain valid.
        if (!flame_ribbonPut(r, p.position, side, p.s, p.alpha)) break;
        if (i > 0) gfx = flame_ribbonSegment(gfx, r);
    }
    return gfx;
}

// Collects the points from newest to oldest and hands them to flame_drawRibbon. When the view has
// no eye position or no block can be had, the display list is returned unchanged.
DisplayListCommand* flamethrower_draw(ParticleSystem* s, DisplayListCommand* gfx, s32 view) {
    if (s->count < 2) return gfx;
    const float* eye = player_getPosition(view);
    if (eye == nullptr) return gfx;
    // Room for one pair per element, the extra nozzle point and a few doubled pairs at texture
    // wraps.
    const s32 pairs = s->t.capacity + 5;
    u8* block = (u8*)fxutil_getFrameBlock(s->frameBlocks, view, pairs * FLAME_VERTEX_BYTES, nullptr);
    if (block == nullptr) return gfx;
    FlameThrowerState* st = flamethrower_state(s);
    u8 sync = 0;
    // The flame's texture comes from the shared texture descriptors, which
    // are not in the game's data image: the ribbon is drawn with the modes
    // below and whatever texture is loaded.
    gfx = dl_setEnvColour(gfx, st->grey, st->grey, st->grey, 255, &sync);
    gfx = dl_setGeometryMode(gfx, FLAME_GEOMETRY_SET, FLAME_GEOMETRY_CLEAR);
    gfx = dl_setCombinePreset(gfx, FLAME_COMBINE, &sync);
    gfx = dl_setOtherMode(gfx, FLAME_OTHER_HIGH, FLAME_RENDER_MODE, &sync);

    // One place beyond 256 for the nozzle point that goes in ahead of the elements.
    FlameRibbonPoint pts[256 + 1];
    s32 n = 0;
    const s32 newest = flame_newestSlot(s);
    const FlameElement* en = flame_element(s, newest);
    const FlameElement* e2 = flame_element(s, psys_ringPrevious(s, newest));
    // Combines the fade with the remaining life: alpha 255 at life 155 gives 154. The clamp covers
    // values outside a byte.
    auto alphaOf = [](const FlameElement* e) {
        s32 a = (e->alpha * e->life) / 256;
        return (u8)math_clampByte(a);
    };
    // Adding 256 keeps s between 16384 and 32704, which fits in 16 bits, and leaves room to take
    // off 0x4000 at a wrap without going negative.
    auto sOf = [](const FlameElement* e) { return (s16)((e->texCounter + 256) * 64); };
    s32 slot = newest;
    if (s->t.flags & FLAME_AT_NOZZLE) {
        // Ties the ribbon to the nozzle's present place. It borrows the newest element's s, so the
        // first segment cannot be taken for a wrap.
        pts[n++] = {s->t.origin, st->size, sOf(en), alphaOf(en)};
    } else {
        // A loose flame begins at its newest element, with the size and alpha of the second; the
        // walk below then starts at that second element, so the newest is not added twice.
        pts[n++] = {en->position, e2->size, sOf(en), alphaOf(e2)};
        slot = psys_ringPrevious(s, slot);
    }
    for (s32 i = (s->t.flags & FLAME_AT_NOZZLE) ? 0 : 1; i < s->count; i++, slot = psys_ringPrevious(s, slot)) {
        const FlameElement* e = flame_element(s, slot);
        pts[n++] = {e->position, e->size, sOf(e), alphaOf(e)};
    }
    FlameRibbon r = {block, pairs, 0};
    return flame_drawRibbon(gfx, &r, pts, n, eye, 0x4000, true);
}

// ---- Messages, kill and delete.

void flamethrower_onMessage(ParticleSystem* s, void* data, s32 code) {
    FlameThrowerState* st = flamethrower_state(s);
    if (code == 0 || code == 2 || code == FLAMETHROWER_MSG_STOP) {
        if (flame_ownerMatches(st, data)) flamethrower_stopNow(s);
    } else if (code == OBJECT_MSG_SWAP_REFERENCES) {
        // The helper works on an untyped pointer, so the owner goes through a local and is written
        // back.
        void* owner = st->owner;
        object_swapReference(&owner, &st->ownerId, (const ObjectSwapData*)data);
        st->owner = (Character*)owner;
    }
}

// Runs before the default kill or delete, while the state holding the sound handle and the owner
// can still be read.
static void flamethrower_endHooks(ParticleSystem* s) {
    FlameThrowerState* st = flamethrower_state(s);
    FlameHookFn stop = flame_hook(kSoundStopHooks, st->hookSoundStop);
    if (stop != nullptr) stop(s);
    FlameHookFn kill = flame_hook(kKillHooks, st->hookKill);
    if (kill != nullptr) kill(s);
}

void flamethrower_kill(ParticleSystem* s) {
    flamethrower_endHooks(s);
    psys_killDefault(s);
}

void flamethrower_delete(ParticleSystem* s) {
    flamethrower_endHooks(s);
    psys_deleteDefault(s);
}

// ---- Hooks.

// Whether an element lies inside the character's cylinder, stretched by
// `extra` on the squared radius.
static bool flame_inside(const FlameElement* e, const Character* c, float extra) {
    // The test is an ellipsoid around the body's centre, and a height of 0 counts as 1 to avoid
    // dividing by it. With radius 40 and height 80 the vertical factor is 0.75, so a point 40
    // above the centre counts as 30 away and is inside. An extra of 2500 widens the reach from 40
    // to about 64.
    float r = c->radius, h = c->height != 0 ? c->height : 1;
    float dx = e->position.x - c->posX, dz = e->position.z - c->posZ;
    float dy = (r / h + 1.0f) * 0.5f * (e->position.y - (c->posY + c->centreY));
    return dx * dx + dy * dy + dz * dz < r * r + extra;
}

// Tests character 0 against the elements, starting nearest the nozzle. The first contact hits it,
// sets it on fire and cuts the flame off there, so at most one hit is given per call. The result
// is 1 either way, so this hook does not end the flame.
s32 flamethrower_hitPlayer(ParticleSystem* s) {
    FlameThrowerState* st = flamethrower_state(s);
    Character* c = &characters[0];
    s32 slot = flame_newestSlot(s);
    for (s32 i = 0; i < s->count; i++, slot = psys_ringPrevious(s, slot)) {
        if (!flame_inside(flame_element(s, slot), c, 0.0f)) continue;
        character_hit(c, FLAME_HIT_KIND | HIT_UNLESS_GUARDING | HIT_UNLESS_REACTING, c->heading,
                      st->owner != nullptr ? character_slotOf(st->owner) : CHARACTER_SEARCH_SLOTS);
        charfire_start(c, FLAME_FIRE_KIND, 0, 1, s->head.ownerTag, s->head.list, "Characterflamethrower");
        flame_dropOlder(s, slot, i + 1);
        return 1;
    }
    return 1;
}

// Cuts the flame at the characters it touches without hurting them. Empty records, those with an
// owner slot and the flame's own character are passed over. Each cut lowers the count, so later
// characters are tested only against what is left.
s32 flamethrower_blockAtCharacters(ParticleSystem* s) {
    FlameThrowerState* st = flamethrower_state(s);
    for (s32 k = 0; k < CHARACTER_SEARCH_SLOTS; k++) {
        const Character* c = &characters[k];
        if (c->classId == 0 || c->ownerSlotPlus1 != 0 || c->id == st->ownerId) continue;
        s32 slot = flame_newestSlot(s);
        for (s32 i = 0; i < s->count; i++, slot = psys_ringPrevious(s, slot)) {
            if (!flame_inside(flame_element(s, slot), c, 2500.0f)) continue;
            flame_dropOlder(s, slot, i + 1);
            break;
        }
    }
    return 1;
}

// The flyers of kinds 21 to 23 that the flame reaches fall as kind 24. The
// flame burns only while its owner's behaviour record is in idle mode 1 (the
// mode the flame-throwing action sets); in another mode the owner's flag
// 0x100 is cleared and the flame ends.
enum : s32 {
    SWARM_BURN_FIRST_KIND = 21,
    SWARM_BURN_LAST_KIND = 23,
    SWARM_FALLING_KIND = 24,
    SWARM_FALLING_SLOT = 5,
    SWARM_FALLING_STATE = 5,
    SWARM_BURN_MODE = 1,
};
constexpr u32 SWARM_BURN_OWNER_FLAG = 0x100;
constexpr float SWARM_BURN_REACH = 900.0f;  // added to the element's squared size

static void flame_dropFlyer(Flyer* f) {
    // The falling kind's slot is made ready before the flyer is given that kind.
    swarm_ensureSlot(SWARM_FALLING_SLOT);
    object_setKind(&f->head, SWARM_FALLING_KIND);
    f->state = SWARM_FALLING_STATE;
    f->climb = 0.0f;
    // Stores the ground height below the place where it was hit, after the switch to the falling
    // state.
    f->groundY = (float)collision_groundHeightAt((s32)f->x, (s32)f->y, (s32)f->z, nullptr);
}

s32 flamethrower_burnSwarm(ParticleSystem* s) {
    FlameThrowerState* st = flamethrower_state(s);
    Character* owner = st->owner;
    // Returning 0 makes flamethrower_move report the end of the system.
    if (owner == nullptr || owner->brain == nullptr) return 0;
    if (owner->brain->idleMode != SWARM_BURN_MODE) {
        owner->flagsB &= ~SWARM_BURN_OWNER_FLAG;
        return 0;
    }
    if (object_walkDepth >= OBJECT_WALK_DEPTH - 1)
        port_fatal("object walks nested deeper than %d (the flame's swarm walk)", (int)OBJECT_WALK_DEPTH);
    // Each nested walk has its own saved next pointer in the shared table. The depth has to be
    // lowered again after the loops, so nothing between may return early.
    ObjectHeader** saved = &object_lists.walkNext[++object_walkDepth];
    for (s32 kind = SWARM_BURN_FIRST_KIND; kind <= SWARM_BURN_LAST_KIND; kind++) {
        for (ObjectHeader* inst = object_lists.heads[0][kind]; inst != nullptr; inst = *saved) {
            *saved = inst->next;
            Flyer* f = (Flyer*)inst;
            s32 slot = flame_newestSlot(s);
            for (s32 i = 0; i < s->count; i++, slot = psys_ringPrevious(s, slot)) {
                const FlameElement* e = flame_element(s, slot);
                const float dx = f->x - e->position.x, dy = f->y - e->position.y, dz = f->z - e->position.z;
                // Reach grows with the element: at size 9 the limit is 81 + 900 = 981, a distance
                // of about 31.3.
                if (dx * dx + dy * dy + dz * dz >= e->size * e->size + SWARM_BURN_REACH) continue;
                flame_dropFlyer(f);
                // One touching element is enough, and the flyer has changed kind by now, so the
                // others are not tested.
                break;
            }
        }
    }
    object_walkDepth--;
    return 1;
}

// Ids 6 to 11 map to placement slots 0 to 5, so id 9 sets slot 3. Other owners, and slots with no
// placement, are left alone.
void flame_setZone(const Character* owner, s32 state) {
    if (owner == nullptr || owner->id < FLAME_ZONE_FIRST_ID || owner->id > FLAME_ZONE_LAST_ID) return;
    Placement* p = placement_slots[owner->id - FLAME_ZONE_FIRST_ID];
    if (p != nullptr) p->state = (u8)state;
}

// State 0 is set when the flame is created and 1 when it is killed or deleted, so a row that names
// one of these hooks needs the other as well.
void flamethrower_openZone(ParticleSystem* s) { flame_setZone(flamethrower_state(s)->owner, 0); }
void flamethrower_closeZone(ParticleSystem* s) { flame_setZone(flamethrower_state(s)->owner, 1); }

// Starts the sound without a position; flamethrower_updateSound places it as the flame moves.
s32 flamethrower_startSound(ParticleSystem*) { return sound_play(FLAMETHROWER_SOUND, 0x7fff, 64, 0, 0); }

void flamethrower_updateSound(ParticleSystem* s) {
    FlameThrowerState* st = flamethrower_state(s);
    // An empty ring has no tail element to take the position from.
    if (s->count == 0 || st->soundHandle == 0) return;
    // The sound follows the oldest element, at the far end of the flame, and not the nozzle.
    const Vec3f& p = flame_element(s, s->tail)->position;
    sound_updatePosition(st->soundHandle, 0x7fff, 0, 0, 0, (s32)p.x, (s32)p.y, (s32)p.z, FLAME_SOUND_NEAR,
                         FLAME_SOUND_FAR);
}

void flamethrower_stopSound(ParticleSystem* s) { sound_stop(flamethrower_state(s)->soundHandle); }

// Rows with hookFrame 0 call this one, to the same effect as the -1 that names no hook.
void flamethrower_idleHook(ParticleSystem*) {}

// The jet's stretched puff quad takes its side at the segment's point
// nearest to the camera.
void* jetpuff_buildQuad(FxSprite* sp, s32 view) { return flame_buildStretched(sp, view, true); }
