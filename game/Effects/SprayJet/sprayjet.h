// The character spray jet (particle-system class 2; motion 14, behaviour 1,
// extra 5, draw 17): a stream of drops leaves the character 20 units above
// its position along its aim, falls under gravity, splashes where it meets a
// surface or a character, pushes or hits the characters it meets and moves
// its looping sound to the point of impact. It stops by itself when the
// character leaves the spraying state or dies.
#pragma once

#include <cstddef>

#include "game/Effects/ParticleSystem/psys.h"
#include "game/core/math_vec.h"
#include "port.h"

struct Character;
struct Particle;

enum : s32 {
    JET_CLASS = 2,
    JET_MOTION = 14,
    JET_BEHAVIOUR = 1,
    JET_EXTRA = 5,
    JET_DRAW = 17,
    JET_CAPACITY = 50,
    JET_DROP_SIZE = 36,
    JET_DATA_SIZE = 80,
    JET_SPEED_MESSAGE = 68,
    JET_SPLASH_HOOK = 36,
};

enum : u16 {
    JET_TIMED = 0x01,
    JET_SPRAYING = 0x02,
    JET_FADING = 0x08,
    JET_START_FLAGS = 0x36,
};

constexpr float JET_MAX_LENGTH = 1195.0f;
constexpr float JET_SPEED_MIN = 0.017241f;
constexpr float JET_SPEED_MAX = 0.042931f;

struct JetDrop {
    float x, y, z;
    float vx, vy, vz;
    float segment;    // 24: distance to the next newer drop
    u8 alpha;         // 28
    u8 pad29[3];
    float s;          // 32: texture coordinate
};
static_assert(sizeof(JetDrop) == JET_DROP_SIZE);

struct JetData {
    Character* character;     // 0
    u8 characterId;           // 4
    u8 pad5[3];
    Vec3f start;              // 8
    Vec3f lastPoint;          // 20
    Vec3f lastAim;            // 32
    float ageCarry;           // 44
    u16 sound;                // 48
    u8 pad50[2];
    float accumulator;        // 52
    float phase;              // 56
    float speed;              // 60
    float dropSplash;         // 64
    float burst;              // 68
    float softSplash;         // 72
    u8 flags;                 // 76: bit 0 speed control
    s8 useCounter;            // 77
    u8 pad78[2];
};
static_assert(offsetof(JetData, sound) == 48);
static_assert(offsetof(JetData, speed) == 60);
static_assert(offsetof(JetData, flags) == 76);
static_assert(sizeof(JetData) == JET_DATA_SIZE);

// The data of message 68.
struct JetSpeedMessage {
    Character* character;
    u8 characterId;
    u8 pad5[3];
    float speed;
};
static_assert(sizeof(JetSpeedMessage) == 12);

static inline JetData* jet_data(ParticleSystem* s) { return (JetData*)s->extra; }
static inline JetDrop* jet_drop(ParticleSystem* s, s32 slot) {
    return (JetDrop*)psys_element(s, slot, JET_DROP_SIZE);
}

ParticleSystem* jet_start(Character* ch);
void jet_setSpeed(Character* ch, float speed);
s32 jet_emit(ParticleSystem* s, s32);
s32 jet_move(ParticleSystem* s, s32);
s32 jet_impact(ParticleSystem* s, s32);
// The heading a character hit by a jet running along (dx, dz) is hit from.
s32 jet_hitHeading(float dx, float dz);
DisplayListCommand* jet_draw(ParticleSystem* s, DisplayListCommand* gfx, s32 view);
void jet_kill(ParticleSystem* s);
void jet_delete(ParticleSystem* s);
void jet_onMessage(ParticleSystem* s, void* data, s32 code);
// Particle behaviour hook 36: the wobble and damping of a soft splash.
s32 jet_splashDropHook(Particle* p, const Vec3f* oldPosition, s32);
