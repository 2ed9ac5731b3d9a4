// Ground fire under a flame: where a character's flame points at the
// ground, a flickering glow quad lies on the ground (quad update 9, expiry
// 3) and sparks rise around the character from an emitter (spawn kind 5,
// behaviour 2, kill and delete class 3). The flame effect keeps both alive
// by calling its condition hooks 19 and 20 every frame while it burns; each
// hook creates its piece the first time and afterwards only marks it as
// still wanted. A piece not marked in a frame ends.
#pragma once

#include <cstddef>

#include "game/core/math_vec.h"
#include "game/core/object.h"
#include "port.h"

struct Emitter;
struct Quad;
struct StateWatch;

enum : s32 {
    GROUNDFIRE_GLOW_UPDATE = 9,
    GROUNDFIRE_GLOW_EXPIRY = 3,
    GROUNDFIRE_SPARK_KIND = 5,
    GROUNDFIRE_SPARK_BEHAVIOUR = 2,
    GROUNDFIRE_SPARK_CLASS = 3,
    GROUNDFIRE_HOOK_GLOW = 19,
    GROUNDFIRE_HOOK_SPARKS = 20,
};

// The glow quad's 32 extra bytes (the wandering animation speed of quad
// updates 7 to 9).
struct GroundGlowData {
    StateWatch* owner;   // 0: null once it has let go
    u8 keepAlive;        // 4
    u8 ownerId;          // 5: the owner's character id byte when made
    u8 pad6[2];
    float flickerBase;   // 8
    float flickerRange;  // 12
    float flickerTarget; // 16
    s16 flickerTimer;    // 20
    s16 timerBase;       // 22
    s16 timerRange;      // 24
    u8 pad26[2];
    float flickerRate;   // 28
};
static_assert(sizeof(void*) == 4);
static_assert(offsetof(GroundGlowData, flickerTimer) == 20);
static_assert(sizeof(GroundGlowData) == 32);

// The spark emitter's 12 extra bytes.
struct SparkEmitterData {
    StateWatch* owner;   // 0
    u8 keepAlive;        // 4
    u8 ownerId;          // 5: the owner's character id byte when made
    u8 pad6[2];
    float groundHeight;  // 8
};
static_assert(sizeof(SparkEmitterData) == 12);

// The 40 extra bytes of a spark: the flame spark hook's wobble and sway.
struct GroundSparkData {
    float baseSize;          // 0
    u8 angle[2];             // 4
    u8 angleStep[2];         // 6
    float wobble[2];         // 8
    float four;              // 16: 4.0
    float quarter;           // 20: 0.25
    u8 swayAngle[2];         // 24
    u8 swayStep[2];          // 26
    float sway[2];           // 28
    float groundHeight;      // 36
};
static_assert(sizeof(GroundSparkData) == 40);

// Condition hooks 19 and 20.
Quad* groundfire_keepGlow(StateWatch* flame);
Emitter* groundfire_keepSparks(StateWatch* flame);

s32 groundfire_glowExpire(Quad* q);
void groundfire_spark(ObjectHeader* emitter, float x, float y, float z, float dx, float dy, float dz);
s32 groundfire_sparksAlive(ObjectHeader* emitter);
void groundfire_sparksKill(ObjectHeader* emitter);
void groundfire_sparksDelete(ObjectHeader* emitter);
