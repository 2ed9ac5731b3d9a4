// Model particles (object kinds 25 and 72): a small display-list model (a
// "particle model" of the ROM's table 9) that flies, spins, bounces, fades
// and dies as one object. The spawner fills a ModelParticleTemplate and picks
// every behaviour by byte indices into shared handler tables (motion,
// behaviour, contacts, death, bounce, matrix, draw hook and the kill, delete
// and message variants). Particle models are loaded by the first particle
// that needs one and shared, counted, by every particle of that id.
#pragma once

#include <cstddef>

#include "game/collision/collision_ground.h"
#include "game/core/dl_cache.h"
#include "game/core/math_vec.h"
#include "game/core/object.h"
#include "port.h"

struct Character;

enum : s32 {
    PARTMODEL_KIND = 25,
    PARTMODEL_KIND_LATE = 72,
    PARTMODEL_MODELS = 233,       // particle model ids 0..232
    PARTMODEL_SIZE = 368,         // the spawner's extra bytes follow
    PARTMODEL_LIVE_LIMIT = 300,   // a spawn is refused while more are alive
    PARTMODEL_LIST_WALK = 100,    // model-list entries searched for a loaded id
    PARTMODEL_MOTIONS = 24,
    PARTMODEL_BEHAVIOURS = 7,
    PARTMODEL_GROUNDS = 14,
    PARTMODEL_GROUNDS3 = 2,
    PARTMODEL_WALLS = 1,
    PARTMODEL_DEATHS = 2,
    PARTMODEL_BOUNCES = 1,
    PARTMODEL_MATRICES = 6,
    PARTMODEL_DRAW_HOOKS = 3,
    PARTMODEL_HANDLER_SETS = 9,
};

enum : u32 {
    PARTMODEL_GROUND_TEST = 0x1,
    PARTMODEL_CONTACT_TEST = 0x2,
    PARTMODEL_WALL_TEST = 0x4,
    PARTMODEL_GRAVITY = 0x8,
    PARTMODEL_BOUNCE_MODE = 0x10,
    PARTMODEL_MOVE = 0x20,
    PARTMODEL_SPIN = 0x40,
    PARTMODEL_LIFE_TIMER = 0x80,
    PARTMODEL_HANDLER_SET = 0x100,
    PARTMODEL_VIEW_SOURCE = 0x400,
    PARTMODEL_LIT = 0x800,
    PARTMODEL_GEOMETRY_BIT = 0x1000,
    PARTMODEL_FADE = 0x2000,
    PARTMODEL_LATE_KIND = 0x4000,
    PARTMODEL_DRAW_HOOK = 0x10000,
    PARTMODEL_HIDDEN = 0x20000,
    PARTMODEL_MATRIX_VALID = 0x40000,
    PARTMODEL_FROZEN = 0x80000,
    PARTMODEL_RESIDENT = 0x100000,
    PARTMODEL_DRAWABLE = 0x200000,
    PARTMODEL_HEAP_MODE_2 = 0x400000,
};

// The bits of ModelParticle::contacts.
enum : u8 {
    PARTMODEL_CONTACT_GROUND = 0x1,
    PARTMODEL_CONTACT_GROUND3 = 0x2,
    PARTMODEL_CONTACT_WALL = 0x4,
    PARTMODEL_BOUNCE_GROUND = 0x8,
    PARTMODEL_BOUNCE_WALL = 0x10,
};

// The creation record, copied whole into the particle.
struct ModelParticleTemplate {
    float groundOffset;     // 0: the origin's height above the lowest point
    float bounce;           // 4: restitution
    float width;            // 8: scale along local x and z
    float height;           // 12: scale along local y
    float rotation[3];      // 16: degrees
    float scale[3];         // 28: squash along the world axes
    float position[3];      // 40
    float velocity[3];      // 52: per unit of frame time
    float spin[3];          // 64: degrees per unit of frame time
    float gravity;          // 76
    u32 flags;              // 80: PARTMODEL_*
    s16 life;               // 84: ticks left
    u16 modelId;            // 86
    u8 handlerSet;          // 88
    u8 pad89[3];
    void* viewSource;       // 92: a record with a view mask
    u8 alpha;               // 96
    u8 motionHandler;       // 97: 1-based, 0 none
    u8 behaviourHandler;    // 98
    u8 groundHandler;       // 99
    u8 ground3Handler;      // 100
    u8 wallHandler;         // 101
    u8 deathHandler;        // 102
    u8 bounceHandler;       // 103: 0-based
    u8 matrixHandler;       // 104: 0-based
    s8 drawHook;            // 105: 0-based, -1 none
    u8 lightMode;           // 106
    u8 pad107;
    Character* lightOwner;  // 108
    u8 lightOwnerId;        // 112
    u8 pad113;
    s16 fadeStart;          // 114
    s16 fadeRate;           // 116
    u8 pad118[2];
    u32 soundWord;          // 120: a sound the particle carries (its handlers start and stop it), 0 none
};
static_assert(offsetof(ModelParticleTemplate, position) == 40);
static_assert(offsetof(ModelParticleTemplate, gravity) == 76);
static_assert(offsetof(ModelParticleTemplate, flags) == 80);
static_assert(offsetof(ModelParticleTemplate, modelId) == 86);
static_assert(offsetof(ModelParticleTemplate, viewSource) == 92);
static_assert(offsetof(ModelParticleTemplate, alpha) == 96);
static_assert(offsetof(ModelParticleTemplate, drawHook) == 105);
static_assert(offsetof(ModelParticleTemplate, lightOwner) == 108);
static_assert(offsetof(ModelParticleTemplate, fadeStart) == 114);
static_assert(offsetof(ModelParticleTemplate, soundWord) == 120);
static_assert(sizeof(ModelParticleTemplate) == 124);

// One loaded particle model in the model list.
struct ParticleModelRef {
    u32* block;              // 0: the loaded asset; its first word is the display list
    ParticleModelRef* next;  // 4: older entry
    ParticleModelRef* prev;  // 8: newer entry
    u16 modelId;             // 12
    u8 resident;             // 14
    u8 pad15;
};
static_assert(sizeof(ParticleModelRef) == 16);

struct ModelParticle {
    ObjectHeader head;          // 0
    ModelParticleTemplate t;    // 16
    ParticleModelRef* modelRef; // 140
    FixedMatrix matrices[2];    // 144: one per frame-buffer parity
    GroundHit ground;           // 272
    float savedPosition[3];     // 308: before the last contact move
    float speed;                // 320
    float inverseSpeed;         // 324
    u8 contacts;                // 328: PARTMODEL_CONTACT_* and PARTMODEL_BOUNCE_*
    s8 bouncePhase;             // 329: byte angle of the running squash
    u8 bounceHeading;           // 330: byte angle of the wall normal
    u8 pad331;
    ObjectLightBlock lights;    // 332: lightWord is the spawner's value
    u8 pad364[4];
    u8 extra[4];                // 368: the handlers' own bytes begin here
};
static_assert(offsetof(ModelParticle, t) == 16);
static_assert(offsetof(ModelParticle, modelRef) == 140);
static_assert(offsetof(ModelParticle, matrices) == 144);
static_assert(offsetof(ModelParticle, ground) == 272);
static_assert(offsetof(ModelParticle, contacts) == 328);
static_assert(offsetof(ModelParticle, lights) == 332);
static_assert(offsetof(ModelParticle, extra) == PARTMODEL_SIZE);

// Module state.
extern ParticleModelRef* partmodel_listHead;  // newest
extern ParticleModelRef* partmodel_listTail;
extern s16 partmodel_modelUseCount[PARTMODEL_MODELS];
extern u16* partmodel_modelTextures[PARTMODEL_MODELS];
extern s32 partmodel_liveCount;
// The ROM's table-9 file of each particle model id.
extern const u16 partmodel_assetIndex[PARTMODEL_MODELS];

// Spawns: the particle, or null when refused (too many alive, the heap, a
// model that does not load or an id past the model table).
ModelParticle* partmodel_spawnFromTemplate(const ModelParticleTemplate* t, u32 lightSets, u32 userValue,
                                           const GroundHit* ground, u32 extraBytes, s32 ownerTag, s32 list);
ModelParticle* partmodel_spawn(const ModelParticleTemplate* t, u32 lightSets, u32 userValue, u32 extraBytes,
                               s32 ownerTag, s32 list);
void partmodel_broadcast(void* data, s32 message);
// Forgets every model (the level loader, before a level starts).
void partmodel_resetModels();
// Loads and converts the model of the id into the entry's block.
bool partmodel_loadModel(s32 modelId, ParticleModelRef* ref);
void partmodel_release(ModelParticle* p);
void partmodel_killDefault(ModelParticle* p);
void partmodel_deleteDefault(ModelParticle* p);

// The kind slots.
void partmodel_update(ObjectHeader* inst, ObjectHeader* next);
void partmodel_preDraw(ObjectHeader* inst, ObjectHeader* next);
DisplayListCommand* partmodel_draw(DisplayListCommand* gfx, ObjectHeader* inst, s32 view);
void partmodel_onMessage(ObjectHeader* inst, void* data, s32 message);
void partmodel_kill(ObjectHeader* inst);
void partmodel_delete(ObjectHeader* inst);

// Handler tables (null entries do nothing and let the particle live).
typedef s32 (*PartModelHandler)(ModelParticle* p);
typedef s32 (*PartModelGroundHandler)(ModelParticle* p, const s16* triangle, const float* before, float ground);
typedef s32 (*PartModelGround3Handler)(ModelParticle* p, const float* before, float ground);
typedef s32 (*PartModelWallHandler)(ModelParticle* p, const Character* sweep, const float* before);
typedef s32 (*PartModelMatrixHandler)(FixedMatrix* m, ModelParticle* p);
typedef DisplayListCommand* (*PartModelDrawHook)(DisplayListCommand* gfx, ModelParticle* p);
typedef void (*PartModelKillFn)(ModelParticle* p);
typedef void (*PartModelMessageFn)(ModelParticle* p, void* data, s32 message);
extern PartModelHandler partmodel_motionHandlers[PARTMODEL_MOTIONS];
extern PartModelHandler partmodel_behaviourHandlers[PARTMODEL_BEHAVIOURS];
extern PartModelGroundHandler partmodel_groundHandlers[PARTMODEL_GROUNDS];
extern PartModelGround3Handler partmodel_ground3Handlers[PARTMODEL_GROUNDS3];
extern PartModelWallHandler partmodel_wallHandlers[PARTMODEL_WALLS];
extern PartModelHandler partmodel_deathHandlers[PARTMODEL_DEATHS];
extern PartModelHandler partmodel_bounceHandlers[PARTMODEL_BOUNCES];
extern PartModelMatrixHandler partmodel_matrixHandlers[PARTMODEL_MATRICES];
extern PartModelDrawHook partmodel_drawHooks[PARTMODEL_DRAW_HOOKS];
extern PartModelKillFn partmodel_killVariants[PARTMODEL_HANDLER_SETS];
extern PartModelKillFn partmodel_deleteVariants[PARTMODEL_HANDLER_SETS];
extern PartModelMessageFn partmodel_messageVariants[PARTMODEL_HANDLER_SETS];

// The handlers of this module.
s32 partmodel_moveStandard(ModelParticle* p);
s32 partmodel_moveBallistic(ModelParticle* p);
s32 partmodel_moveBallisticGround(ModelParticle* p);
s32 partmodel_moveWobble(ModelParticle* p);
s32 partmodel_moveUntilWater(ModelParticle* p);
s32 partmodel_groundBounce(ModelParticle* p, const s16* triangle, const float* before, float ground);
s32 partmodel_groundStop(ModelParticle* p, const s16* triangle, const float* before, float ground);
s32 partmodel_groundSettle(ModelParticle* p, const s16* triangle, const float* before, float ground);
s32 partmodel_groundSettleSoundA(ModelParticle* p, const s16* triangle, const float* before, float ground);
s32 partmodel_groundSettleSoundB(ModelParticle* p, const s16* triangle, const float* before, float ground);
s32 partmodel_squash(ModelParticle* p);
s32 partmodel_matrixScaled(FixedMatrix* m, ModelParticle* p);
s32 partmodel_drawHelper(FixedMatrix* m, ModelParticle* p);
s32 partmodel_matrixFromJoint(FixedMatrix* m, ModelParticle* p);
DisplayListCommand* partmodel_bindSpriteSegment(DisplayListCommand* gfx, s32 spriteId, s32 segment, s32 priority);
DisplayListCommand* partmodel_hookSprite(DisplayListCommand* gfx, ModelParticle* p);
DisplayListCommand* partmodel_hookSpriteAfterWord(DisplayListCommand* gfx, ModelParticle* p);
DisplayListCommand* partmodel_hookSprites(DisplayListCommand* gfx, ModelParticle* p);
void partmodel_killWithOwner(ModelParticle* p, void* data, s32 message);

// Left-outs: routines whose game data no description gives; each logs its
// name once and does nothing (a null or unchanged result).
// A flat model piece lying on the ground (two looks).
void* partmodel_spawnPresetA(const Vec3f* position, const Vec3f* velocity, float rotX, float rotY, float rotZ, const Vec3f* spin, float scale, float valueA, float valueB, s32 life, s32 alpha, s32 brightness, s32 lightSets, s32 lightWord, s32 ownerTag, s32 list);
void* partmodel_spawnPresetB(const Vec3f* position, const Vec3f* velocity, float rotX, float rotY, float rotZ, const Vec3f* spin, float scale, float valueA, float valueB, s32 life, s32 alpha, s32 brightness, s32 lightSets, s32 lightWord, s32 ownerTag, s32 list);
