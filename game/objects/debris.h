// Model-particle handlers of the kickable debris, the beepers and the comets.
// Debris bounces, comes to rest, turns to watch the player, can be kicked
// away and vanishes in a puff; a hard landing raises dust and ends it. A
// beeper pulses and beeps as it flies; a comet carries a source trail.
#pragma once

#include <cstddef>

#include "game/core/math_vec.h"
#include "port.h"

struct Character;
struct FixedMatrix;
struct ModelParticle;

constexpr float DEBRIS_REST_SPEED = 15.0f;    // a landing at or below this comes to rest
constexpr float DEBRIS_IMPACT_SPEED = 30.0f;  // above this it raises dust and ends
constexpr float DEBRIS_KICK_SPEED = 15.0f;    // the player's forward speed that may kick

enum : s32 {
    DEBRIS_BEHAVIOUR = 1,       // behaviour and matrix handlers of a resting piece
    DEBRIS_MATRIX = 1,
    BEEPER_MOTION = 5,
    BEEPER_DEATH = 2,
    COMET_HANDLER_SET = 7,
};

// A beeper's 8 extra bytes.
struct BeeperData {
    float phase;     // 0: units of frame time
    float baseSize;  // 4
};
static_assert(sizeof(BeeperData) == 8);

// Ground handler 1, source-3 ground handler 2 and wall handler 1 (the same
// contact, with the contact point taken from the ground height or the wall
// sweep), behaviour 1 and matrix 1.
s32 debris_onGround(ModelParticle* p, const s16* triangle, const float* before, float ground);
s32 debris_onContact(ModelParticle* p, const float* before, float ground);
s32 debris_onContact(ModelParticle* p, const Character* sweep, const float* before);
s32 debris_kickCheck(ModelParticle* p);
s32 debris_buildMatrix(FixedMatrix* m, ModelParticle* p);

// A piece spawner of the emitters; the particle or null. velocity and spin
// may be null (no motion, no spin); life -1 lives 300 ticks untimed.
ModelParticle* beeper_spawn(const float* position, const float* velocity, const float* rotation, const float* spin,
                            float size, float gravity, float bounce, s32 life, s32 alpha, u32 unused, s32 fadeShift,
                            s32 groundFlag, s32 ownerTag, s32 list);
s32 beeper_motion(ModelParticle* p);
s32 beeper_stopSound(ModelParticle* p);

// A comet from one point toward another with its source trail; nothing when
// the points coincide.
void comet_spawn(const Vec3f* from, const Vec3f* to, s32 ownerTag, s32 list);
void comet_kill(ModelParticle* p);
void comet_delete(ModelParticle* p);
