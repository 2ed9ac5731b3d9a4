// The liquid surface effects that a character's state watch fires: splashes
// when it walks, falls or is thrown into liquid, drips when it climbs out,
// bubble streams while it is under, wet footprints after it leaves; and the
// other character action effects of the same source file (a dust puff at a
// joint, impact bursts, a sparkle spray, falling drops, the particle-system
// fade hook and one level camera rule).
#pragma once

#include <cstddef>

#include "game/Effects/Blood/emitter.h"
#include "port.h"

struct Character;
struct Player;
struct Quad;
struct StateWatch;
struct TimedTask;

enum : s32 {
    SURFACE_JOINT_EFFECTS_KIND = 32,
    SURFACE_MSG_SPLASH = 12,        // to the joint effects about the character
    SURFACE_MSG_SURFACED = 10,      // to the particle systems and timed tasks
    SURFACE_STREAM_EXTRA = 24,
    SURFACE_EMITTER_EXTRA = 12,
    SURFACE_SPARKLE_TASK_KIND = 9,
    SURFACE_SPARKLE_UPDATE = 14,
    SURFACE_DROPS_TASK_KIND = 43,
    SURFACE_DROPS_UPDATE = 58,
    SURFACE_FLICKER_UPDATE = 71,
    SURFACE_ZONE_RULE = 31,
};

// The bubble stream's extra bytes (the joint-pair emitter's).
struct SurfaceStreamBytes {
    StateWatch* watch;  // 0
    u8 keepAlive;       // 4
    u8 pad5[3];
    u32 phase;          // 8: 16.16 byte angle
    u32 phaseStep;      // 12: per frame tick
    float base;         // 16
    float amplitude;    // 20
};
static_assert(offsetof(SurfaceStreamBytes, phase) == 8);
static_assert(sizeof(SurfaceStreamBytes) == SURFACE_STREAM_EXTRA);

// The ripple quad's 32 extra bytes, in the layout of the wandering quad
// updates 7 to 9: the owning watch, its keep byte and the size's wander.
struct SurfaceRippleBytes {
    StateWatch* watch;  // 0: null once either side has let go
    u8 keep;            // 4: set by the watch every frame
    u8 pad5[3];
    float base;         // 8
    float spread;       // 12
    float target;       // 16
    s16 timer;          // 20
    u16 minimum;        // 22
    s16 range;          // 24
    u8 pad26[2];
    float ease;         // 28
};
static_assert(offsetof(SurfaceRippleBytes, timer) == 20);
static_assert(sizeof(SurfaceRippleBytes) == 32);

// The sparkle spray task's data.
struct SparkleSprayData {
    Character* character;  // 0
    u8 id;                 // 4
    u8 pad5;
    s16 animation;         // 6: the animation it sprays during
    float counter;         // 8
    float rate;            // 12
    float value;           // 16
    u8 setting;            // 20: the level's effect setting
    u8 pad21[3];
};
static_assert(offsetof(SparkleSprayData, counter) == 8);
static_assert(sizeof(SparkleSprayData) == 24);

// The falling drops task's data (made by a character effect).
struct DropsData {
    Character* character;  // 0
    u8 id;                 // 4
    u8 pad5[3];
    float accumulator;     // 8
};
static_assert(sizeof(DropsData) == 12);

// ---- Watch hooks 0 to 16 and 21 ----
void surface_splashWalkShallow(StateWatch* w);
void surface_splashWalkDeep(StateWatch* w);
void surface_splashFallShallow(StateWatch* w);
void surface_splashFallDeep(StateWatch* w);
void surface_splashSpecialShallow(StateWatch* w);
void surface_splashSpecialDeep(StateWatch* w);
void surface_drip(StateWatch* w);
void surface_onMoveAtSurface(StateWatch* w);
void surface_onStopAtSurface(StateWatch* w);
void surface_keepBubbling(StateWatch* w);
void surface_keepRipple(StateWatch* w);
void surface_splashDive(StateWatch* w);
void surface_startWetFootprints(StateWatch* w);
void surface_dripJoints(StateWatch* w);

// Quad expiry 1: the ripple lets go of its watch and plays out once more.
s32 surface_rippleEnd(Quad* q);
// An ending watch lets go of the pieces it keeps (bubble stream, bubble
// emitter, ripple), so that they never write back into it.
void surface_releaseWatch(StateWatch* w);
// The start and stop routines of the liquid-surface effect (watch hooks 9,
// 12 and 10, 11, and the watch's end): what they start and end is not
// known, so they do nothing (left out).
void surface_startEffect(StateWatch* w);
void statewatch_releaseHookObjects(StateWatch* w);

// The splash searches' start: the character's x and z, 100 above its liquid
// surface when it has one, else 150 above its height.
Vec3f surface_point(const Character* ch);

// ---- The bubble stream and bubble emitter rows ----
// Sets this file's rows of the emitter tables.
void surface_registerRows();
s32 surface_bubbleStreamRestart(JointPairEmitter* e);
float surface_bubbleStreamRate(JointPairEmitter* e);
s32 surface_bubbleStreamKeep(ObjectHeader* e);
void surface_bubbleStreamKill(ObjectHeader* e);
void surface_bubbleStreamDelete(ObjectHeader* e);
void surface_bubbleEmitterKill(ObjectHeader* e);
// Emitter spawn kind 3: one trail bubble drifting against the path, ending at
// the liquid-surface height in the emitter's extra bytes.
void surface_spawnRisingBubble(ObjectHeader* emitter, float x, float y, float z, float dx, float dy, float dz);
void surface_bubbleEmitterDelete(ObjectHeader* e);

// ---- Character action effects ----
void fx_spawnGroundPuffAtJoint(Character* ch, s32 slot);
void fx_impactBurst(Character* victim, Character* attacker);
void fx_startSparkleSpray(Character* ch);
s32 fx_passThrough(s32 value);
void fx_sparkleSprayUpdate(TimedTask* task);
void fx_sparkleSprayOnMessage(TimedTask* task, void* data, s32 message);
void fx_dropsUpdate(TimedTask* task);
void fx_dropsOnMessage(TimedTask* task, void* data, s32 message);
void levelRule_zoneFlag(Player* player, s32 map, u32* state);
