// Blood: how much blood a hit character sheds and of which kind, and the
// pieces it makes (chunks that fly and bounce, mist, sprays, pools, wall
// splashes, splats, drips and streaks); the bleeding task that keeps drops
// hanging on a character's body until they fall. The pieces are ordinary
// objects of other kinds that live on by themselves.
//
// Every routine that starts from a character maps its kind byte to a blood
// kind first and does nothing for BLOOD_NONE.
#pragma once

#include <cstddef>

#include "game/Effects/Blood/emitter.h"
#include "game/collision/collision_ground.h"
#include "game/core/math_vec.h"
#include "game/core/object.h"
#include "port.h"

struct Character;
struct TimedTask;
struct FxSprite;
struct ModelParticle;
struct Particle;
struct Quad;
struct Splat;

enum : s32 {
    BLOOD_KINDS = 20,
    BLOOD_NONE = 99,
    BLOOD_CHARACTER_KINDS = 181,
    BLOOD_SEGMENTS = 27,
    BLOOD_CHUNK_SCALES = 15,
    BLOOD_MAX_CHUNKS = 12,
    BLOOD_CHUNK_HOOK = 6,        // model-particle message hook of the chunks
    BLOOD_CHUNK_MESSAGE = 69,    // a new spray ages every chunk
    BLEED_SLOTS = 11,
    BLEED_TASK_KIND = 15,
    BLEED_UPDATE = 19,
    BLEED_DATA_SIZE = 152,
    BLEED_MESSAGE = 19,          // ends the bleeding of the named character
    BLEED_DRIP_DATA_SIZE = 40,
};

// Ground styles of a blood kind.
enum : u8 {
    BLOOD_STYLE_PLAIN = 0,
    BLOOD_STYLE_SECOND = 1,
    BLOOD_STYLE_NO_MARKS = 2,  // no ground marks, no mist, no streams
};

struct BloodKindInfo {
    Vec3f woundOffset;  // 0: in the frame of joint 12, where a head wound opens
    u16 woundModel;     // 12: particle model of the piece that flies from it
    u8 groundStyle;     // 14
    u8 spare;
};
static_assert(sizeof(BloodKindInfo) == 16);

extern const s8 CharacterBloodKindTable[BLOOD_CHARACTER_KINDS];
extern const BloodKindInfo BloodKindInfoTable[BLOOD_KINDS];
extern const s32* const BloodChunkLists[BLOOD_KINDS];
extern const u8 bloodChunkCounts[BLOOD_KINDS];
extern const u8 bloodChunkLanding[BLOOD_KINDS];
extern const float BloodChunkScales[BLOOD_CHUNK_SCALES];

// The record of a spurt of bouncing drops (the callers keep it in their data).
struct BloodSpurtRecord {
    s16 count;             // 0
    u8 pad2[2];
    Vec3f position;        // 4
    s16 life;              // 16: frame ticks of each drop
    u8 pad18[2];
    float radius;          // 20
    u16 yawMin;            // 24: byte angles
    s16 yawRange;
    u16 pitchMin;          // 28
    s16 pitchRange;
    float speedMin, speedRange;      // 32
    float upwardMin, upwardRange;    // 40: mode 0
    Vec3f direction;                 // 48: modes 2 and 3
    float sizeMin, sizeRange;        // 60
    float gravityMin, gravityRange;  // 68
    float spinMin, spinRange;        // 76
    u8 landingBurst;       // 84
    u8 landingFlag;        // 85
    s16 landingValue1;     // 86
    s16 landingValue2;     // 88
    u8 pad90[2];
};
static_assert(offsetof(BloodSpurtRecord, position) == 4);
static_assert(offsetof(BloodSpurtRecord, life) == 16);
static_assert(offsetof(BloodSpurtRecord, yawMin) == 24);
static_assert(offsetof(BloodSpurtRecord, speedMin) == 32);
static_assert(offsetof(BloodSpurtRecord, direction) == 48);
static_assert(offsetof(BloodSpurtRecord, spinMin) == 76);
static_assert(offsetof(BloodSpurtRecord, landingBurst) == 84);
static_assert(offsetof(BloodSpurtRecord, landingValue2) == 88);

struct BloodSegment {
    u8 joint;
    u8 pad1[3];
    Vec3f pointA, pointB;  // local to the joint
};
static_assert(sizeof(BloodSegment) == 28);
extern const BloodSegment BloodSegmentTable[BLOOD_SEGMENTS];

// A bleeding: one task of kind 15 per character.
struct BleedSlot {
    FxSprite* drip;   // null when free
    s32 timer;        // frame ticks before the drip falls
    BleedSlot* next;  // the ring of free slots while they are counted
};
static_assert(sizeof(BleedSlot) == 12);

struct BleedTaskData {
    Character* character;  // 0
    u8 characterId;        // 4
    u8 pad5[3];
    s32 activeCount;       // 8
    BleedSlot slots[BLEED_SLOTS];  // 12
    float accumulator;     // 144: drips owed
    u8 style;              // 148: 1 for ground style 1
    u8 pad149[3];
};
static_assert(offsetof(BleedTaskData, slots) == 12);
static_assert(offsetof(BleedTaskData, accumulator) == 144);
static_assert(sizeof(BleedTaskData) == BLEED_DATA_SIZE);

struct BleedPoint {
    u32 joint;  // the low byte is read
    Vec3f point;
};
static_assert(sizeof(BleedPoint) == 16);
extern const BleedPoint BleedPointTables[2][BLEED_SLOTS];

// The extra bytes of a drip sprite.
struct BleedDripData {
    Vec3f velocity;      // 0: set when the drip falls
    float gravity;       // 12
    u8 wobbleA, wobbleB;          // 16: byte angles
    u8 wobbleRateA, wobbleRateB;  // 18
    float widthBase, heightBase, widthSwing, heightSwing;  // 20
    u8 marksGround;      // 36
    u8 style;            // 37
    u8 pad38[2];
};
static_assert(offsetof(BleedDripData, widthBase) == 20);
static_assert(offsetof(BleedDripData, marksGround) == 36);
static_assert(sizeof(BleedDripData) == BLEED_DRIP_DATA_SIZE);

// ---- Kinds and hit sprays ----
s32 blood_kindForCharacter(const Character* ch);
float blood_getPower();
void blood_sprayFromCharacter(Character* ch, s32 quadSplashes, s32 groundScatter, s32 chunks, s32 finalDrops,
                              s32 fewerChunks, s32 ownerTag, s32 list);
void blood_bleedFromCharacter(Character* ch, s32 ownerTag, s32 list);
void blood_spawnBurst(Character* ch, const float* pointA, const float* pointB, const float* direction, s32 ownerTag,
                      s32 list);
void blood_sprayFromShot(const float* pointA, const float* pointB, const float* direction, s32 particleKind,
                         s32 ownerTag, s32 list);
// 0 failed, 1 done, 2 done with the fallback perpendicular basis.
s32 blood_shotFrame(const float* pointA, const float* pointB, const float* direction, Vec3f* a, Vec3f* b, Vec3f* d,
                    Vec3f* p, Vec3f* q);
void blood_burstAroundCharacter(Character* ch, s32 ownerTag, s32 list);
void blood_modelSpray(const Vec3f* position, const s32* modelList, const float* scales, s32 count, float scale,
                      s32 bloodKind, s32 landing, Character* ch, const GroundHit* ground, s32 ownerTag, s32 list);
void blood_chunkBurst(const Vec3f* position, s32 ownerTag, s32 list);
void blood_chunkBurstSmall(const Vec3f* position, s32 ownerTag, s32 list);

// ---- Drops, splats and drips ----
void blood_sprayAlongSegment(Character* ch, s32 segmentIndex, s32 ownerTag, s32 list);
void blood_impactOnGround(const Vec3f* a, const Vec3f* b, s32 ownerTag, s32 list, float scale);
void blood_spawnPoolDisc(Character* ch, float radius, s32 ownerTag, s32 list);
// A cutscene key's blood splat on the ground below the point (owner tag of
// the cutscene, list 1).
void blood_splatBelow(const float* position, s32 ownerTag);
// The cutscene keys' blood drop with random sizes, lasting `duration` ticks,
// and spurt of a random count from `count`: the sizes and the spurt's record
// are not known, so both make nothing (left out).
void blood_cutsceneDrop(const float* position, s32 duration, s32 ownerTag);
void blood_cutsceneSpurt(const float* position, s32 count, s32 ownerTag);
FxSprite* blood_spawnSplat(s32 alpha, s32 blend, s32 life, const GroundHit* surface, float size, float growth,
                           const Vec3f* position, s32 sideFlag, s32 fadeFlag, s32 ownerTag, s32 list);
TrackingEmitter* blood_createTrackingSpray(float* pointerX, float* pointerY, float* pointerZ, s32 lifetime,
                                           s32 ownerTag, s32 list);
Emitter* blood_startDrip(Character* ch, s32 lifetime, s32 ownerTag, s32 list, float rate);
Emitter* blood_startPlayerDrip(Character* ch, s32 ownerTag, s32 list);
Emitter* blood_startSprayEmitter(Character* ch, s32 ownerTag, s32 list);
Emitter* blood_startNeckDrip(Character* ch, s32 ownerTag, s32 list);
// Emitter and tracker spawn rows.
void blood_trackerSprayParticle(ObjectHeader* emitter, float x, float y, float z, float dx, float dy, float dz);
void blood_dripSpawn(ObjectHeader* emitter, float x, float y, float z, float dx, float dy, float dz);
void blood_spraySpawn(ObjectHeader* emitter, float x, float y, float z, float dx, float dy, float dz);
void blood_neckDripSpawn(ObjectHeader* emitter, float x, float y, float z, float dx, float dy, float dz);
void blood_playerDripSpawn(ObjectHeader* emitter, float x, float y, float z, float dx, float dy, float dz);

// ---- Spurts, streaks, single drops, decals and screen splats ----
// Message hook 6 of the chunks: message 69 ages them.
void blood_chunkAgeing(ModelParticle* chunk, void* data, s32 message);
void blood_spawnFromRecord(const BloodSpurtRecord* record, s32 mode, s32 ownerTag, s32 list);
// Model-particle behaviour 5, landing 4 and death 1 of the spurt drops.
s32 blood_spurtFrameHook(ModelParticle* drop);
s32 blood_spurtLands(ModelParticle* drop, const s16* triangle, const float* before, float ground);
s32 blood_spurtKillHook(ModelParticle* drop);
// Tracker spawn row 1: the trail of a spurt drop.
void blood_trailParticle(ObjectHeader* emitter, float x, float y, float z, float dx, float dy, float dz);
Particle* blood_spawnDrop(s32 life, s32 alpha, const float* position, s32 viewMask, float size, s32 ownerTag,
                          s32 list);
// widthAndSpan: the ribbon's width, then the share of the way from A to B it covers.
FxSprite* blood_spurtAtJoint(Character* ch, s32 joint, const Vec3f* pointA, const Vec3f* pointB, float dropSize,
                             const float* widthAndSpan, s32 life, s32 alpha, const Vec3f* dropPosition, s32 viewMask,
                             s32 extraSize, s32 attachmentId, s32 ownerTag, s32 list);
// Effect-sprite update 41, vertex builder 22 and message handler 2 of the streak.
s32 blood_streakFollow(FxSprite* sprite);
void* blood_streakDraw(FxSprite* sprite, s32 view);
void blood_streakMessage(ObjectHeader* inst, void* data, s32 message);
Quad* blood_spawnQuad(s32 alpha, const s16* attachTarget, const Vec3f* position, s32 life, float size, s32 sideFlag,
                      s32 fadeFlag, u32 surface, s32 ownerTag, s32 list);
// Effect-sprite second update 26 of the splat sprites.
s32 blood_splatGrowHook(FxSprite* sprite);
// screenPoint: x and y relative to the view's centre.
Splat* blood_spawnScreenSplat(const float* screenPoint, s32 alpha, s32 blend, s32 dripTime, float size,
                              float acceleration, float widening, s32 timer, s32 fadeStart, s32 fadeStep,
                              s32 ownerTag, s32 list);
// Screen-splat handler 3.
s32 blood_screenSplatDrip(Splat* s);

// ---- Bleeding ----
void blood_spray(Character* ch, Character* source);
void blood_burstAroundCharacterB(Character* ch, s32 ownerTag, s32 list);
TimedTask* blood_startBleeding(Character* ch, Character* source, s32 duration, s32 ownerTag, s32 list);
void bleed_update(TimedTask* task);
void bleed_onMessage(TimedTask* task, void* data, s32 message);
void bleed_kill(TimedTask* task);
void bleed_delete(TimedTask* task);
void bleed_clearSlots(TimedTask* task);
// The drip sprite's handlers.
s32 drip_wobble(FxSprite* sprite);
s32 drip_fall(FxSprite* sprite);
s32 drip_fadeOut(FxSprite* sprite);
void* drip_buildVertices(FxSprite* sprite, s32 view);
