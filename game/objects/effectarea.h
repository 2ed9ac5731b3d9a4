// Area effects of one effect file: the area spawner task that keeps
// scattering flickering sprites over a region of the level, the lightning
// flash that message 53 sets off over a region, and the glowing burn mark
// laid on a polygon.
#pragma once

#include <cstddef>

#include "game/Effects/fxsprite.h"
#include "game/collision/collision_ground.h"
#include "game/core/math_vec.h"
#include "game/core/timed_task.h"
#include "game/levels/placement.h"
#include "port.h"

struct LightEffect;
struct Quad;

enum : s32 {
    AREAFX_SPAWNER_UPDATE = 6,   // task update handler
    AREAFX_SPAWNER_TASK_KIND = 10,
    LIGHTNING_STRIKE_TASK_KIND = 44,
    LIGHTNING_MESSAGE = 53,
    LIGHTNING_BUILDER = 32,      // effect-sprite vertex builder of the bolt
    LIGHTNING_SECOND = 40,       // effect-sprite second handler of the flash
    AREA_READY = 1,              // state byte: the spawner pauses, lightning may strike
};

// The region a spawner or a lightning task points to is a level placement:
// centre (x, y, z), half extent x (sizeA), height h (sizeB), half extent z
// (sizeC), the angle in degrees (yaw), the state byte and the shape in the
// low two bits of kindShape.
typedef Placement EffectArea;

// The shapes of an area.
enum : s32 {
    AREA_DISC_ON_CENTRE = 0,     // from the centre up to h
    AREA_DISC = 1,               // h below and above the centre
    AREA_TURNED_BOX = 2,
    AREA_CENTRE = 3,
};

// The spawner task's data (112 bytes). A level placement makes it
// (areafx_startSpawner): the floor area as the rate, the top height as the
// sprites' ceiling, the rest from its row of the level's area-effect table.
struct AreaFxSpawner {
    EffectArea* area;      // 0
    float rate;            // 4
    float rateFactor;      // 8
    float accumulator;     // 12
    float maxHeight;       // 16: handed to every sprite
    float sizeMin, sizeRange;    // 20
    float shapeMin, shapeRange;  // 28
    s16 lifeMin, lifeRange;      // 36
    float riseMin, riseRange;    // 40
    float shrinkMin, shrinkRange;  // 48
    float growMin, growRange;    // 56
    u8 onGround;           // 64
    u8 alphaMin;           // 65
    u8 alphaRange;         // 66
    u8 pad67;
    u16 sound;             // 68: the area's loop sound, 0 none
    u8 pad70[2];
    GroundHit ground;      // 72: the ground query's result
    const void* viewRecord;  // 108: its view mask can switch the spawner off; null always on
};
static_assert(offsetof(AreaFxSpawner, lifeMin) == 36);
static_assert(offsetof(AreaFxSpawner, onGround) == 64);
static_assert(offsetof(AreaFxSpawner, sound) == 68);
static_assert(offsetof(AreaFxSpawner, ground) == 72);
static_assert(offsetof(AreaFxSpawner, viewRecord) == 108);
static_assert(sizeof(AreaFxSpawner) == 112);

// One row of the level's area-effect table (56 bytes): whether the spawner
// follows the view mask of its placement's node and plays the area's loop
// sound, and the spawner's own values.
enum : u8 {
    AREA_ROW_NODE = 0x1,
    AREA_ROW_SOUND = 0x2,
};
struct AreaEffectRow {
    u8 flags;          // 0: AREA_ROW_NODE, AREA_ROW_SOUND
    u8 onGround;       // 1
    u8 alphaMin;       // 2
    u8 alphaRange;     // 3
    float rateFactor;  // 4: sprites per unit of floor area and of frame time
    float sizeMin, sizeRange;      // 8
    float shapeMin, shapeRange;    // 16
    s16 lifeMin, lifeRange;        // 24
    float riseMin, riseRange;      // 28
    float shrinkMin, shrinkRange;  // 36
    float growMin, growRange;      // 44
    u8 pad52[4];
};
static_assert(offsetof(AreaEffectRow, lifeMin) == 24);
static_assert(offsetof(AreaEffectRow, growRange) == 48);
static_assert(sizeof(AreaEffectRow) == 56);

// The spawner task of a placement (task update 6, kind 10): null when the
// task system refuses. `viewRecord` (the placement's node, or null) and
// `sound` (the loop sound's handle, or 0) as the row asks.
TimedTask* areafx_startSpawner(EffectArea* area, float floorArea, float top, const AreaEffectRow* row,
                               const void* viewRecord, u16 sound, s32 ownerTag, s32 list);

// A lightning task's data.
struct LightningTask {
    EffectArea* area;      // 0
    u8 id;                 // 4: the id message 53 lists
    u8 pad5[3];
    void* viewSource;      // 8: handed to the flash
    u8 flags;              // 12: LIGHTNING_MAKE_LIGHT, LIGHTNING_EVENT
    u8 pad13[3];
    s32 value;             // 16: of the last message that struck
};
static_assert(offsetof(LightningTask, viewSource) == 8);
static_assert(sizeof(LightningTask) == 20);
enum : u8 {
    LIGHTNING_MAKE_LIGHT = 0x1,
    LIGHTNING_EVENT = 0x2,
};

// Message 53's data.
struct LightningMessage {
    s32 count;
    const u8* ids;
    s32 value;
};

// The extra data of the flash sprite.
struct LightningFlash {
    EffectArea* area;      // 0
    float sOffset;         // 4: advanced by the flash's second handler
    float sRate;           // 8
    float sLength;         // 12
    LightEffect* light;    // 16: null without a light
    u8 phase;              // 20
    u8 phaseStep;          // 21
    u8 bottomAlpha;        // 22
    u8 eventFlag;          // 23: 0, or 2
    u32 word24;
};
static_assert(offsetof(LightningFlash, light) == 16);
static_assert(offsetof(LightningFlash, bottomAlpha) == 22);
static_assert(sizeof(LightningFlash) == 28);

void areafx_spawnerUpdate(TimedTask* task);
void areafx_spawnerKill(TimedTask* task);
void areafx_spawnerDelete(TimedTask* task);

void lightning_onMessage(TimedTask* task, void* data, s32 message);
void lightning_strike(EffectArea* area, void* viewSource, s32 makeLight, s32 eventFlag, s32 ownerTag, s32 list);
void* lightning_buildBolt(FxSprite* sprite, s32 view);

// A burn mark on the triangle at the point; null, with no random drawn, for
// a life below 1.
Quad* burnmark_spawn(s32 alpha, const s16* triangle, const Vec3f* position, s32 life, float size, s32 lit, s32 dim,
                     s32 ownerTag, s32 list);
