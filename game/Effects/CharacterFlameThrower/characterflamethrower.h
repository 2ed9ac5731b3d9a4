// Flames from a character's joint: the flame thrower (particle-system class
// 3, handler set 2), a ribbon of flame elements breathed from a nozzle with
// puffs, smoke and sparks, described by one of seven fixed rows; and the
// flame jet (class 14, handler set 12, extra handler 0), a long ballistic
// jet cut at its length or at the first wall, with a scrolling texture, a
// faded tip, impact puffs, an optional light and damage along its length.
#pragma once

#include <cstddef>

#include "game/Effects/ParticleSystem/psys.h"
#include "game/Effects/flame_jet_params.h"
#include "game/core/math_vec.h"
#include "port.h"

struct Character;
struct FxSprite;
struct LightEffect;
struct TimedTask;

enum : s32 {
    FLAMETHROWER_ROWS = 7,
    FLAMETHROWER_CLASS = 3,
    FLAMETHROWER_HANDLERS = 2,
    FLAMEJET_CLASS = 14,
    FLAMEJET_HANDLERS = 12,
    FLAMEJET_EXTRA = 0,
    FLAMEJET_LIGHT_CLASS = 34,
    FLAMETHROWER_MSG_STOP = 8,
    FLAMEJET_MSG_STOP = 38,
    FLAMETHROWER_SOUND = 426,
    FLAMEPUFF_UPDATE = 10,
    FLAMEPUFF_SECOND = 11,
    FLAMEPUFF_BUILDER = 9,
    JETPUFF_UPDATE = 31,
    JETPUFF_SECOND = 34,
    JETPUFF_BUILDER = 26,
    FLAMEJET_TASK_EXPIRY = 7,
    FLAMEJET_TASK_UPDATE = 35,
    FLAME_VERTEX_BYTES = 32,  // a pair of 16-byte vertices
};

// Template flags of the two classes.
enum : u16 {
    FLAME_TIMED = 0x1,
    FLAME_AT_NOZZLE = 0x2,  // the ribbon starts at the nozzle (cleared once stopped)
};

// One row of the flame thrower's table (96 bytes, stored data).
struct FlameThrowerRow {
    u16 timer;            // 0: frame ticks (timed rows)
    u8 pad2[2];
    float lift;           // 4: added to the vertical velocity per unit of frame time
    float rate;           // 8: elements per unit of frame time
    u8 grey;              // 12
    u8 pad13[3];
    u32 capacity;         // 16: the low byte is used
    u32 joint;            // 20
    Vec3f nozzleStart;    // 24: joint-local
    Vec3f nozzleEnd;      // 36
    s8 power;             // 48: -1 power 0
    u8 decay;             // 49: life lost per tick once the delay is over
    u8 life;              // 50
    u8 delay;             // 51
    float growth;         // 52
    float size;           // 56
    s8 hookCreate, hookHit, hookKill, hookSoundStart, hookSoundUpdate, hookSoundStop, hookFrame;  // 60: -1 none
    u8 pad67;
    u16 flags;            // 68: template flags
    u8 puffIndex;         // 70
    u8 burstThreshold;    // 71
    float puffsPerBurst;  // 72
    u32 smokeIndex;       // 76
    float smokeRate;      // 80
    u32 sparkIndex;       // 84
    float sparkRate;      // 88
    u8 fadeInCount, fadeInStep, fadeOutCount, fadeOutStep;  // 92
};
static_assert(offsetof(FlameThrowerRow, nozzleStart) == 24);
static_assert(offsetof(FlameThrowerRow, power) == 48);
static_assert(offsetof(FlameThrowerRow, hookCreate) == 60);
static_assert(offsetof(FlameThrowerRow, flags) == 68);
static_assert(offsetof(FlameThrowerRow, smokeIndex) == 76);
static_assert(offsetof(FlameThrowerRow, fadeInCount) == 92);
static_assert(sizeof(FlameThrowerRow) == 96);

extern const FlameThrowerRow FlameThrowerRows[FLAMETHROWER_ROWS];
typedef float (*FlameThrowerPowerFn)();
extern const FlameThrowerPowerFn FlameThrowerPowerTable[3];

// State flags of the flame thrower.
enum : u8 {
    FLAMETHROWER_STOPPING = 0x01,  // ends when fewer than 2 elements are left
    FLAMETHROWER_TAIL_FADE = 0x02,
    FLAMETHROWER_HEAD_FADE = 0x04,
};

struct FlameThrowerState {
    Character* owner;
    u8 ownerId;
    u8 joint;
    u8 stateFlags;
    s8 powerSelector;
    Vec3f nozzleStart, nozzleEnd;  // joint-local
    Vec3f prevStart, prevEnd;      // world: where the next frame's path begins
    float prevPower, carriedTime;
    float lift, power, rate, accumulator;
    u8 texCounter, grey, decay, life;
    u8 delay;
    u8 pad45[3];
    float growth, size;
    s8 hookCreate, hookHit, hookKill, hookSoundStart, hookSoundUpdate, hookSoundStop;
    u16 soundHandle;
    s8 hookFrame;
    u8 puffIndex, burstThreshold;
    u8 pad67;
    float puffsPerBurst, puffAccumulator;
    u8 smokeIndex;
    u8 pad77[3];
    float smokeRate, smokeAccumulator;
    u8 sparkIndex;
    u8 pad89[3];
    float sparkRate, sparkAccumulator;
    u8 fadeInCount, fadeInStep, fadeOutCount, fadeOutStep;
};
static_assert(sizeof(FlameThrowerState) == 144);

struct FlameElement {
    Vec3f position;
    Vec3f velocity;  // per unit of frame time
    float size;      // half-width of the ribbon
    s16 life;
    s8 delay;
    u8 alpha;
    u8 texCounter;
    u8 burst;
    u8 pad34[2];
};
static_assert(sizeof(FlameElement) == 36);

// The extra data of a flame puff (an effect sprite).
struct FlamePuffData {
    Vec3f headVelocity, tailVelocity;
    float lift, headDamping, tailDamping, widthChange;
    u16 fadeStart, fadeStep;
};
static_assert(sizeof(FlamePuffData) == 44);

// Flame jet state flags.
enum : u8 {
    FLAMEJET_FALLBACK_NOZZLE = 0x01,
    FLAMEJET_REPORT_EVENT = 0x02,
    FLAMEJET_CUT = 0x04,
    FLAMEJET_RUMBLES = 0x08,
    FLAMEJET_OWNER_HIDDEN = 0x10,
    FLAMEJET_UNDRAWN_WHEN_HIDDEN = 0x20,
};

struct FlameJetState {
    // The head, as the parameters give it.
    Character* owner;
    u8 ownerId;
    u8 joint;
    u8 pad6[2];
    float nozzleStart[3], nozzleEnd[3];
    float gravity, emissionRate, maxLength, baseSize, sizeGrowth;
    s8 hookCreate, hookDamage, hookKill, hookSoundStart, hookSoundUpdate, hookSoundStop;
    u8 maxAlpha;
    u8 pad59;
    float fadeStart, scrollSpeed, scrollRepeat;
    s8 hookKeepGoing;
    u8 pad73[3];
    FlameJetImpactBlock impact;
    FlameJetSmokeBlock smoke;
    FlameJetSparkBlock spark;
    // Working state.
    Vec3f prevStart, prevEnd;
    float carriedTime, accumulator;
    u16 soundHandle;
    u8 pad306[2];
    float impactAccumulator, smokeAccumulator, sparkAccumulator;
    float maxAlphaF;
    float scroll;
    LightEffect* light;
    float length;
    u8 flags;
    u8 ticks;
    s16 rumbleTimer;
};
static_assert(offsetof(FlameJetState, impact) == 76);
static_assert(sizeof(FlameJetState) == 340);

struct FlameJetElement {
    Vec3f position;
    Vec3f velocity;
    float size;
    float segment;  // the length to the newer neighbour
    u8 alpha;
    u8 pad33[3];
    float texCoord;
};
static_assert(sizeof(FlameJetElement) == 40);

// The extra data of a jet's impact puff.
struct JetPuffData {
    Vec3f headVelocity, tailVelocity;
    float lift, headDamping, tailDamping, widthChange;
    s16 fadeStart, fadeStep;
};
static_assert(sizeof(JetPuffData) == 44);

static inline FlameThrowerState* flamethrower_state(ParticleSystem* s) { return (FlameThrowerState*)s->extra; }
static inline FlameJetState* flamejet_state(ParticleSystem* s) { return (FlameJetState*)s->extra; }

// ---- The flame thrower.
ParticleSystem* flamethrower_create(Character* ch, s32 row, s32 ownerTag, s32 list);
void flamethrower_stop(Character* ch);
void flamethrower_stopNow(ParticleSystem* s);
s32 flamethrower_emit(ParticleSystem* s, s32 arg);
s32 flamethrower_move(ParticleSystem* s, s32 arg);
DisplayListCommand* flamethrower_draw(ParticleSystem* s, DisplayListCommand* gfx, s32 view);
void flamethrower_onMessage(ParticleSystem* s, void* data, s32 code);
void flamethrower_kill(ParticleSystem* s);
void flamethrower_delete(ParticleSystem* s);
void flamethrower_burst(ParticleSystem* s, s32 slot);
s32 flamethrower_hitPlayer(ParticleSystem* s);
s32 flamethrower_burnSwarm(ParticleSystem* s);
s32 flamethrower_blockAtCharacters(ParticleSystem* s);
void flamethrower_openZone(ParticleSystem* s);
void flamethrower_closeZone(ParticleSystem* s);
s32 flamethrower_startSound(ParticleSystem* s);
void flamethrower_updateSound(ParticleSystem* s);
void flamethrower_stopSound(ParticleSystem* s);
void flamethrower_idleHook(ParticleSystem* s);
s32 flamepuff_move(FxSprite* sprite);
s32 flamepuff_fade(FxSprite* sprite);
void* flamepuff_buildQuad(FxSprite* sprite, s32 view);

// ---- The flame jet.
ParticleSystem* flamethrower_createJet(s32 extraBytes, const FlameJetParams* params, s32 ownerTag, s32 list);
void flamethrower_stopJet(Character* ch);
s32 flamejet_emit(ParticleSystem* s, s32 arg);
s32 flamejet_move(ParticleSystem* s, s32 arg);
s32 flamejet_measure(ParticleSystem* s, s32 arg);
DisplayListCommand* flamejet_draw(ParticleSystem* s, DisplayListCommand* gfx, s32 view);
void flamejet_onMessage(ParticleSystem* s, void* data, s32 code);
void flamejet_kill(ParticleSystem* s);
void flamejet_delete(ParticleSystem* s);
void flamejet_burnClose(ParticleSystem* s);
void flamejet_burnMedium(ParticleSystem* s);
void flamejet_burnDense(ParticleSystem* s);
void flamejet_openZone(ParticleSystem* s);
void flamejet_closeZone(ParticleSystem* s);
void flamejet_updateSound(ParticleSystem* s);
void flamejet_stopSound(ParticleSystem* s);
s32 flamejet_whileAnimating(ParticleSystem* s);
s32 jetpuff_move(FxSprite* sprite);
s32 jetpuff_fade(FxSprite* sprite);
void* jetpuff_buildQuad(FxSprite* sprite, s32 view);
void flamejet_lightKill(LightEffect* light);
void flamejet_lightDelete(LightEffect* light);
// The delayed jet's task handlers.
void flamejet_startDelayed(TimedTask* task);
void flamejet_checkOwner(TimedTask* task);
void flamejet_fillDelayedPreset(FlameJetParams* out, Character* owner);

// The ribbon both classes draw: pairs of vertices written into a frame
// block of `capacity + 5` pairs; pairs past the block are not written.
struct FlameRibbon {
    u8* block;
    s32 pairs;     // pairs the block holds
    s32 written;   // pairs written so far
};

// One point of a ribbon, newest first: its place, half-width, texture s and alpha.
struct FlameRibbonPoint {
    Vec3f position;
    float size;
    s16 s;
    u8 alpha;
};
// Draws the points as a camera-facing ribbon: one vertex load and two
// triangles a segment. Where s wraps from a point to the older one (rises
// with olderAbove, else falls) the older pair is written twice, the copy
// closing the segment with s lowered by wrapDrop.
DisplayListCommand* flame_drawRibbon(DisplayListCommand* gfx, FlameRibbon* r, const FlameRibbonPoint* pts, s32 n,
                                     const float* eye, s32 wrapDrop, bool olderAbove);
// A quad stretched from the sprite's position toward the point kept in its
// rotation (by halfHeight), halfWidth wide across the view's line of sight:
// at each end, or with nearestSide at the segment's point nearest the eye.
void* flame_buildStretched(FxSprite* sp, s32 view, bool nearestSide);
// The zone of owners with ids 6..11 (placement slot id - 6): state 0 enabled, 1 disabled.
void flame_setZone(const Character* owner, s32 state);
