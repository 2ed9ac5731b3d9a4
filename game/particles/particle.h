// Particles (object kinds 43, 71 and 82): small camera-facing textured
// rectangles with their own motion, life, fading, growth and sprite
// animation. A spawner fills a ParticleTemplate and creates the particle with
// it; the update moves and ages it and runs its hooks by index from
// ParticleHookTables, through which the effect modules attach behaviour.
#pragma once

#include <cstddef>
#include <cstring>

#include "game/collision/collision_ground.h"
#include "game/core/math_vec.h"
#include "game/core/object.h"
#include "port.h"

enum : s32 {
    PARTICLE_KIND = 43,
    PARTICLE_KIND_TYPE2 = 71,
    PARTICLE_KIND_TYPE1 = 82,
    PARTICLE_SIZE = 164,          // the behaviour data follows
    PARTICLE_HOOKS = 45,          // behaviour 0..39, death 40 + d, pre-draw 41 + p
    PARTICLE_DEATH_BASE = 40,
    PARTICLE_PREDRAW_BASE = 41,
    PARTICLE_CLASSES = 12,
    PARTICLE_GROUND_HOOKS = 1,
    PARTICLE_MATERIALS = 13,
    PARTICLE_PICKERS = 26,        // sprite pickers 0..12, ground-mark pickers 13..25
    PARTICLE_NO_OWNER = 255,
};

enum : u32 {
    PARTICLE_AGES = 0x1,
    PARTICLE_GRAVITY = 0x2,
    PARTICLE_MOVES = 0x4,
    PARTICLE_PING_PONG = 0x8,
    PARTICLE_END_AT_LAST = 0x10,
    PARTICLE_END_AT_FIRST = 0x20,
    PARTICLE_MIRROR_X = 0x40,
    PARTICLE_MIRROR_Y = 0x80,
    PARTICLE_TWO_CYCLE = 0x100,
    PARTICLE_FADES = 0x200,
    PARTICLE_GROWS = 0x400,
    PARTICLE_GROW_MULTIPLY = 0x800,
    PARTICLE_USE_OFFSET = 0x1000,
    PARTICLE_CLASS_HANDLERS = 0x4000,
    PARTICLE_PREDRAW = 0x8000,
    PARTICLE_LIT = 0x10000,
    PARTICLE_VIEW_SOURCE = 0x20000,
    PARTICLE_VIEW_MASK = 0x40000,
    PARTICLE_GROW_X_ONLY = 0x80000,
    PARTICLE_GROW_Y_ONLY = 0x100000,
    PARTICLE_MAX_SIZE = 0x200000,
    PARTICLE_MIN_SIZE = 0x400000,
    PARTICLE_RETAIN = 0x800000,
};

// The creation record; a particle keeps its own copy and changes it.
struct ParticleTemplate {
    u32 geometrySet;       // 0
    u32 geometryClear;     // 4: the draw adds 0x110000
    u16 renderPreset;      // 8: combiner preset << 8 | render-mode preset
    s16 life;              // 10
    s32 animPos;           // 12: 16.16 frame index
    s32 animSpeed;         // 16: 16.16 frames a tick, 0 none
    u8 colour1[4];         // 20: r, g, b, a
    u8 colour2[3];         // 24
    u8 alpha;              // 27
    u8 brightness;         // 28
    u8 sprite;             // 29
    s16 fadeStart;         // 30
    s16 fadeRate;          // 32
    s16 growStart;         // 34
    float growFactor;      // 36
    float sizeX, sizeY;    // 40: world half sizes
    Vec3f position;        // 48
    Vec3f offset;          // 60
    Vec3f velocity;        // 72
    float gravity;         // 84
    u32 flags;             // 88
    const void* viewMaskSource;  // 92: a record whose second s16 is a view mask
    u8 primMode;           // 96
    u8 envMode;            // 97
    s8 behaviourHook;      // 98: -1 none
    s8 deathHook;          // 99
    s8 preDrawHook;        // 100
    u8 handlerClass;       // 101
    u8 viewMask;           // 102
    u8 pad103;
    s16 minScreenSize;     // 104
    u16 pad106;
    float maxScreenSize;   // 108
};
static_assert(sizeof(void*) == 4);
static_assert(offsetof(ParticleTemplate, life) == 10);
static_assert(offsetof(ParticleTemplate, colour1) == 20);
static_assert(offsetof(ParticleTemplate, sprite) == 29);
static_assert(offsetof(ParticleTemplate, growFactor) == 36);
static_assert(offsetof(ParticleTemplate, position) == 48);
static_assert(offsetof(ParticleTemplate, velocity) == 72);
static_assert(offsetof(ParticleTemplate, flags) == 88);
static_assert(offsetof(ParticleTemplate, primMode) == 96);
static_assert(offsetof(ParticleTemplate, minScreenSize) == 104);
static_assert(sizeof(ParticleTemplate) == 112);

struct Particle {
    ObjectHeader head;     // 0
    ParticleTemplate t;    // 16
    GroundHit ground;      // 128: the ground cache
    u8 data[4];            // 164: the behaviour hook's own bytes begin here
};
static_assert(offsetof(Particle, t) == 16);
static_assert(offsetof(Particle, ground) == 128);
static_assert(offsetof(Particle, data) == PARTICLE_SIZE);

// The ground block of the bouncing hooks.
struct ParticleGroundBlock {
    u8 bits;               // bit 0: active
    s8 hook;               // ground hook index, -1 none
    u16 pad;
    float restitution;
};
static_assert(sizeof(ParticleGroundBlock) == 8);

// Behaviour data of the sprite drops.
struct ParticleDropData {
    float baseSize;        // 0
    u8 angle[2];           // 4
    s8 rate[2];            // 6
    float amplitude[2];    // 8
    float markScale;       // 16
    float splashScale;     // 20
    u8 material;           // 24
    u8 options;            // 25: bit 0 no wobble, bit 1 bounce
    u8 pad[2];
};
static_assert(sizeof(ParticleDropData) == 28);

// Behaviour data of particle_driftOffsets.
struct ParticleDriftData {
    u8 mode;               // 0: bit 0 drift, bit 1 damping
    u8 pad1[3];
    float factor;          // 4
    u8 angle[3];           // 8
    s8 rate[3];            // 11
    u8 pad14[2];
    float amplitude[3];    // 16
};
static_assert(sizeof(ParticleDriftData) == 28);

// Behaviour data of particle_wobbleSize.
struct ParticleWobbleData {
    u8 angle[2];
    s8 rate[2];
    float base;
    float amplitude[2];
};
static_assert(sizeof(ParticleWobbleData) == 16);

// Behaviour data of particle_expandAndFade.
struct ParticlePuffData {
    float time, endTime, sizeFactor, alphaStart, alphaDecay;
};
static_assert(sizeof(ParticlePuffData) == 20);

// One hook form for the three uses: behaviour hooks get the position before
// this frame's motion and return 0 to end the particle; death hooks get
// neither; pre-draw hooks get the view and return 0 to skip drawing.
typedef s32 (*ParticleHook)(Particle* p, const Vec3f* oldPosition, s32 view);
typedef s32 (*ParticleGroundHook)(Particle* p, const Vec3f* oldPosition, const Vec3f* groundPoint,
                                  ParticleGroundBlock* block);
typedef void (*ParticleMessageFn)(ObjectHeader* inst, void* data, s32 message);

// The hook tables. An empty entry belongs to a module not built yet.
struct ParticleHookTables {
    ParticleHook hooks[PARTICLE_HOOKS];
    ObjectKillFn kill[PARTICLE_CLASSES];
    ObjectKillFn destroy[PARTICLE_CLASSES];
    ParticleMessageFn message[PARTICLE_CLASSES];
    ParticleGroundHook ground[PARTICLE_GROUND_HOOKS];
};
extern ParticleHookTables particle_hookTables;

// The rows of kinds 43, 71 and 82.
void particle_update(ObjectHeader* inst, ObjectHeader* next);
DisplayListCommand* particle_draw(DisplayListCommand* gfx, ObjectHeader* inst, s32 view);
void particle_onMessage(ObjectHeader* inst, void* data, s32 message);
void particle_kill(ObjectHeader* inst);
void particle_delete(ObjectHeader* inst);
void particle_killDefault(ObjectHeader* inst);
void particle_deleteDefault(ObjectHeader* inst);
extern const DisplayListCommand particle_leadList[];
extern const DisplayListCommand particle_trailList[];
void particle_sendMessage(void* data, s32 message);

// The colour modes of the drawing: 16-bit components 0..255.
void particle_primColourForMode(s16* r, s16* g, s16* b, s16* a, const Particle* p);
void particle_envColourForMode(s16* r, s16* g, s16* b, s16* a, const Particle* p);

// The sine of a byte angle (256 a turn).
float particle_sine(s32 angle);

// Shared routines of the behaviour hooks; all step by the frame ticks.
void particle_sineOffsets(Particle* p, const float* amplitudes, u8* angles, const s8* rates);
void particle_sineOffsetsOut(u8* angles, const s8* rates, const float* amplitudes, float* outX, float base,
                             float* outY);
void particle_dampVector(float* vector, float factor);
void particle_dampVectorXZ(float* vector, float factor);
s32 particle_groundCheck(Particle* p, const Vec3f* oldPosition, ParticleGroundBlock* block);

// This module's hooks.
s32 particle_driftOffsets(Particle* p, const Vec3f* oldPosition, s32);
s32 particle_dampVelocityXZ(Particle* p, const Vec3f* oldPosition, s32);
s32 particle_dampVelocity(Particle* p, const Vec3f* oldPosition, s32);
s32 particle_dampVelocityY(Particle* p, const Vec3f* oldPosition, s32);
s32 particle_bounceCheck(Particle* p, const Vec3f* oldPosition, s32);
s32 particle_dampAndBounce(Particle* p, const Vec3f* oldPosition, s32);
s32 particle_dampXZAndBounce(Particle* p, const Vec3f* oldPosition, s32);
s32 particle_wobbleAndLand(Particle* p, const Vec3f* oldPosition, s32);
s32 particle_wobble(Particle* p, const Vec3f* oldPosition, s32);
s32 particle_landCheck(Particle* p, const Vec3f* oldPosition, s32);
s32 particle_wobbleSize(Particle* p, const Vec3f* oldPosition, s32);
s32 particle_expandAndFade(Particle* p, const Vec3f* oldPosition, s32);
s32 particle_hookNever(Particle* p, const Vec3f* oldPosition, s32);
s32 particle_bounceOnGround(Particle* p, const Vec3f* oldPosition, const Vec3f* groundPoint,
                            ParticleGroundBlock* block);
void particle_wobbleStep(Particle* p);

// ---- Spawning ----

typedef s32 (*SpritePicker)();
extern const SpritePicker SpritePickerTable[PARTICLE_PICKERS];
typedef void (*ParticleKindInit)(ParticleTemplate* t);
extern const ParticleKindInit ParticleKindInitTable[PARTICLE_MATERIALS];

// One row of the material tables.
struct ParticleMaterial {
    u8 retain;             // textures with retention level 62
    u8 fixedSprite;
    u8 colour[3];          // the colour preset
    u8 burstParameter;
    u8 burstFlag;
};
extern const ParticleMaterial particle_materials[PARTICLE_MATERIALS];

Particle* particle_spawnFromTemplate(const ParticleTemplate* t, s32 type, const GroundHit* groundHit, s32 extraBytes,
                                     s32 ownerTag, s32 list);
Particle* particle_spawn(const ParticleTemplate* t, s32 type, s32 extraBytes, s32 ownerTag, s32 list);
// A type-1 particle whose behaviour hook slows it by the factor kept in its
// first data word.
inline Particle* particle_spawnWithDrag(const ParticleTemplate* t, float drag, s32 ownerTag, s32 list) {
    Particle* p = particle_spawn(t, 1, sizeof drag, ownerTag, list);
    if (p != nullptr) memcpy(p->data, &drag, sizeof drag);
    return p;
}
Particle* particle_spawnUnowned(const ParticleTemplate* t, s32 type, s32 extraBytes);
Particle* particle_spawnPuff(const Vec3f* position, s32 ownerTag, s32 list, float sizeFactor);

// The level's effect colour setting (0..15).
s32 particle_levelSetting();
extern s32 particle_settingWord;  // the particle setting, by the level mode

// One particle of the sprite table at a point.
void* particle_spawnFromSpriteTable(const Vec3f* point, s32 byteA, s32 byteB, s32 kind, float size, s32 ownerTag,
                                    s32 list);
// A tinted particle of kind k.
void* particle_spawnKind(s32 k, const Vec3f* position, const Vec3f* velocity, s32 life, float size, float growFactor,
                         float damping, float gravity, s32 alpha, s32 fadeStart, s32 fadeRate, s32 drift,
                         s32 ownerTag, s32 list);
// A sprite drop of material n that wobbles and, with landing, leaves a mark
// where it lands; life -99: it never ages.
void* particle_spawnSprite(const Vec3f* position, const Vec3f* velocity, s32 n, s32 life, float gravity, float size,
                           float markScale, float splashScale, s32 alpha, s32 landing, s32 lit,
                           const GroundHit* groundHit, s32 wobble, s32 bounce, s32 ownerTag, s32 list);
