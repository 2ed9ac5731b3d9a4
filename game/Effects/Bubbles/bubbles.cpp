// The bubble streams of a character. See bubbles.h.
#include "game/Effects/Bubbles/bubbles.h"

#include <cstring>

#include "game/Effects/Blood/emitter.h"
#include "game/Effects/Bubbles/wobble.h"
#include "game/Effects/joint_pair.h"
#include "game/characters/character.h"
#include "game/core/math_random.h"
#include "game/core/math_trig.h"
#include "game/flow/frame_state.h"
#include "game/particles/particle.h"
#include "port_calltrace.h"

namespace {

// The byte angles used here make a full turn in 256 steps, so 64 is a quarter turn, and the 16-bit
// shift takes the whole angle out of a 16.16 phase.
enum : s32 {
    QUARTER_TURN = 64,
    ANGLE_SHIFT = 16,
    BUBBLE_TYPE = 2,
    BUBBLE_SPRITE = 47,
    BUBBLE_HOOK = 4,          // bubble_wobble
    BUBBLE_MODES = 5,         // primitive and environment colour modes
    TRAIL_JOINT = 1,
    TRAIL_SPAWN_ROW = 7,
    TRAIL_CLASS = 6,
    TRAIL_LIFETIME = 300,
    LEVEL_OWNER = 255,
};

const u32 BUBBLE_GEOMETRY_SET = 0x200005;
const u16 BUBBLE_RENDER_PRESET = 0x0C01;

// Valid only for an emitter whose extra bytes hold a BubbleWave; nothing here checks which kind it
// is.
BubbleWave* waveOf(JointPairEmitter* e) { return (BubbleWave*)e->extra; }

// What tells the two kinds of bubble apart.
struct BubbleLook {
    s32 lifeBase;
    float sizeBase, sizeRange;
    s16 fadeStart, fadeRate;
    float riseBase, riseRange;  // thousandths of a unit per tick per tick
    u32 flags;
    float swayLimit, swayScale, ceiling;
};
// In both looks swayLimit times swayScale is about 1 (3.5 x 0.2857143, 4 x 0.25), so at the capped
// rising speed the sway reaches exactly its drawn amplitude. These flags lack 0x2000, the ceiling
// test, so the ceiling of 0 is never compared; trailBubble's 0x3207 has it.
const BubbleLook headBubble = {50, 31.0f, 39.0f, 20, 12, 73.0f, 70.0f, 0x1207, 3.5f, 0.2857143f, 0.0f};
const BubbleLook trailBubble = {106, 41.0f, 62.0f, 30, 8, 21.0f, 60.0f, 0x3207, 4.0f, 0.25f, 1000.0f};

// One bubble. The random draws come in this order: the two mirror bits,
// life, alpha, size, the two size rates, the two size amplitudes, the two
// sway rates, the two sway amplitudes, the rise.
void bubble_spawnLook(const BubbleLook& k, const Vec3f& at, const Vec3f& velocity) {
    ParticleTemplate t;
    memset(&t, 0, sizeof t);
    t.geometrySet = BUBBLE_GEOMETRY_SET;
    t.renderPreset = BUBBLE_RENDER_PRESET;
    t.flags = k.flags;
    if (port_traced_random_next() & 1) t.flags |= PARTICLE_MIRROR_X;
    if (port_traced_random_next() & 1) t.flags |= PARTICLE_MIRROR_Y;
    t.life = (s16)(k.lifeBase + (s32)math_randomBelow(51));
    t.alpha = (u8)(100 + math_randomBelow(101));
    t.brightness = 0xFF;
    t.sprite = BUBBLE_SPRITE;
    t.fadeStart = k.fadeStart, t.fadeRate = k.fadeRate;
    const float s = k.sizeBase + k.sizeRange * math_randomUnit();
    t.sizeX = t.sizeY = s;
    t.position = at;
    t.velocity = velocity;
    t.primMode = t.envMode = BUBBLE_MODES;
    t.behaviourHook = BUBBLE_HOOK, t.deathHook = -1, t.preDrawHook = -1;
    WobbleData w;
    memset(&w, 0, sizeof w);
    w.baseSize = s;
    // Four to eight angle steps per tick, so one breath takes 64 down to 32 ticks. The phases stay
    // zero from the memset, so each bubble starts from its base size.
    for (u8& r : w.sizeRate) r = (u8)(4 + math_randomBelow(5));
    // An amplitude of 15 to 40 percent of the size keeps the breathing sprite above 0.6 of its
    // base, never zero or negative.
    for (float& a : w.sizeAmp) a = s * (0.15f + 0.25f * math_randomUnit());
    w.swayLimit = k.swayLimit;
    w.swayScale = k.swayScale;
    for (u8& r : w.swayRate) r = (u8)(4 + math_randomBelow(5));
    for (float& a : w.swayAmp) a = s * (0.08f + 0.1f * math_randomUnit());
    w.ceiling = k.ceiling;
    t.gravity = (k.riseBase + k.riseRange * math_randomUnit()) * 0.001f;
    Particle* p = particle_spawnUnowned(&t, BUBBLE_TYPE, sizeof w);
    // The wobble data can only be filled in after the spawn, which reserved sizeof w bytes for it;
    // without a particle the bubble is simply dropped.
    if (p != nullptr) memcpy(p->data, &w, sizeof w);
}

}  // namespace

s32 bubbles_restartWave(JointPairEmitter* emitter) {
    waveOf(emitter)->phase = 0;
    return 1;
}

float bubbles_waveRate(JointPairEmitter* emitter) {
    BubbleWave* w = waveOf(emitter);
    // Taking a quarter turn off makes the cosine a sine: phase 0 gives the base rate, and phase 64
    // << 16 gives base plus amplitude.
    float rate = w->base + w->amplitude * math_cosByteWrapped((w->phase >> ANGLE_SHIFT) - QUARTER_TURN);
    w->phase += w->phaseStep * (s32)game_frameTicks;
    return rate;
}

void bubbles_spawnFromJoint(Vec3f* a, Vec3f* b, Vec3f*, Vec3f*, JointPairEmitter* emitter, float t) {
    // The hook value scales the whole A to B vector, so speed grows with the distance: 10 units
    // apart at 0.1 gives speed 1, and t = 0.5 starts the bubble half a unit from A.
    const float k = emitter->hookValue;
    const Vec3f v = {(b->x - a->x) * k, (b->y - a->y) * k, (b->z - a->z) * k};
    const Vec3f at = {a->x + v.x * t, a->y + v.y * t, a->z + v.z * t};
    bubble_spawnLook(headBubble, at, v);
}

void bubbles_startTrail(Character* ch, s32 duration, s32, s32) {
    EmitterParams p;
    memset(&p, 0, sizeof p);
    p.followedId = ch->id;
    p.followed = ch;
    p.joint = TRAIL_JOINT;
    p.size = 25.0f;
    p.rate = 0.265f;
    if (duration == -1) {
        p.lifetime = TRAIL_LIFETIME;
        p.flags = EMITTER_AT_JOINT | EMITTER_NO_PREVIOUS;
    } else {
        // The emitter keeps its lifetime in 16 bits, so a duration has to stay within 32767.
        p.lifetime = (s16)duration;
        p.flags = EMITTER_AT_JOINT | EMITTER_NO_PREVIOUS | EMITTER_TIMED;
    }
    p.spawnKind = TRAIL_SPAWN_ROW;
    p.behaviour = -1;
    p.emitterClass = TRAIL_CLASS;
    emitter_create(&p, 0, LEVEL_OWNER, 0);
}

void bubbles_spawnTrail(ObjectHeader*, float x, float y, float z, float dx, float, float dz) {
    // A path step of 10 along x gives a drift of -2. The vertical speed starts at zero, so the
    // bubble rises, and sways, only once its gravity value has acted.
    bubble_spawnLook(trailBubble, {x, y, z}, {-0.2f * dx, 0.0f, -0.2f * dz});
}

void bubbles_spawnTrailBelow(const Vec3f* at, float dx, float dz, float ceiling) {
    // Works on a copy, so the ceiling changes for this bubble and not for the shared trail look.
    BubbleLook look = trailBubble;
    look.ceiling = ceiling;
    bubble_spawnLook(look, *at, {-0.2f * dx, 0.0f, -0.2f * dz});
}

void prop_updateKind60(Prop*) { port_left_out("prop_updateKind60"); }
void levelfx_forwardRow3(s32) { port_left_out("levelfx_forwardRow3"); }
