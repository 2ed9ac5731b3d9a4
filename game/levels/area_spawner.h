// Area spawners: timed tasks that sprinkle effects over a circle or a
// placement's floor at a rate proportional to its area; the nine presets that
// wrap them with a light; the placement handler that makes one for a
// placement; a one-shot scatter on the ground; a spark flash at a character.
#pragma once

#include <cstddef>

#include "game/collision/collision_ground.h"
#include "game/core/timed_task.h"
#include "port.h"

struct Character;
struct CollisionNode;
struct Placement;

enum : s32 {
    AREA_SPAWNER_TASK_KIND = 34,
    AREA_SPAWNER_UPDATE = 37,  // entry of the task update table
    AREA_SPAWNER_LIFE = 300,
    AREA_SPAWNER_PRESETS = 9,
    AREA_SPAWNER_EXTRA = 44,   // the preset parameters after the 88 bytes
    AREA_SPAWNER_PLACEMENT_TYPES = 8,
    AREA_SPAWNER_TYPE_SWITCHED = 1,  // answers the enable and disable messages
    AREA_SPAWNER_TYPE_PRESET = 2,
    AREA_SPAWNER_MSG_ENABLE = 23,
    AREA_SPAWNER_MSG_DISABLE = 24,
    AREA_HOOK_NONE = -1,
    AREA_HOOK_QUAD = 0,
    AREA_HOOK_SPRITE = 1,
    AREA_SPAWN_HOOKS = 4,
    AREA_EXTRA_TYPE_BYTE = 0,  // a placement spawner keeps its type here
    EFFECT_OWNER_NONE = 255,
};

// The description's flag byte.
enum : u8 {
    AREA_ACTIVE = 0x1,
    AREA_ON_PLACEMENT = 0x2,   // the area is the placement's volume
    AREA_VIEW_MASKED = 0x4,    // idle while no view sees the centre's node
    AREA_NO_GROUND = 0x8,      // spawn at the fallback height
};

// The preset parameters' flag byte (set from the preset call's flags 8 and 16).
enum : u8 {
    AREA_EXTRA_IMAGE_B = 0x1,  // the sprite takes the third image
    AREA_EXTRA_MODE_0 = 0x2,   // the sprite is drawn in mode 0
};

// What a creator describes (the first 40 bytes of the spawner).
struct AreaSpawnerDesc {
    u8 flags;              // 0
    u8 pad1[3];
    Placement* placement;  // 4
    float rateBase;        // 8: spawns per unit of area per frame-time unit
    float rateRandom;      // 12: added times a random number
    float centre[3];       // 16
    float height;          // 28: fallback height of the spawned items
    float radius;          // 32
    u8 type;               // 36
    s8 conditionHook;      // 37: -1 none
    s8 spawnHook;          // 38: -1 none
    u8 pad39;
};
static_assert(sizeof(AreaSpawnerDesc) == 40);

struct AreaSpawner {
    AreaSpawnerDesc d;     // 0
    float accumulator;     // 40: fractional spawns carried over
    GroundHit ground;      // 44
    CollisionNode* node;   // 80
    float area;            // 84
    u8 extra[0];           // 88
};
static_assert(sizeof(AreaSpawner) == 88);
static_assert(offsetof(AreaSpawner, ground) == 44);
static_assert(offsetof(AreaSpawner, area) == 84);

// The 44 bytes a preset copies into the spawner's extra area.
struct AreaSpawnParams {
    u8 flags;         // 0: AREA_EXTRA_*
    u8 frameMin;      // 1
    u8 frameRange;    // 2
    u8 pad3;
    s16 spriteSize[2];  // 4: the two sizes handed to the sprite spawner
    float sizeBase;   // 8
    float sizeRange;  // 12
    u8 pad16[28];
};
static_assert(sizeof(AreaSpawnParams) == AREA_SPAWNER_EXTRA);

struct AreaSpawnerPreset {
    float rateBase;
    float rateRandom;
    u8 colour[3];
    u8 lightSetting;
    u8 lightKind;
    u8 pad[3];
    const AreaSpawnParams* params;
};
static_assert(sizeof(AreaSpawnerPreset) == 20);
extern const AreaSpawnerPreset areaSpawnerPresets[AREA_SPAWNER_PRESETS];

// The data of a spawn hook's call: what the point routine said, the spawner,
// the point, and 1.
typedef void (*AreaSpawnHookFn)(s32 value, AreaSpawner* s, const Vec3f* point, s32 one);
extern const AreaSpawnHookFn areaSpawnHooks[AREA_SPAWN_HOOKS];

static inline AreaSpawner* areaSpawner_of(TimedTask* task) { return (AreaSpawner*)task->data; }
static inline TimedTask* areaSpawner_task(AreaSpawner* s) { return (TimedTask*)((u8*)s - TASK_HEADER_SIZE); }

TimedTask* dbobj_createAreaSpawner(const AreaSpawnerDesc* desc, u32 extraBytes, s32 ownerTag, s32 list);
void dbobj_updateAreaSpawner(TimedTask* task);
void dbobj_onAreaSpawnerMessage(TimedTask* task, void* data, s32 message);
s32 dbobj_areaPointFromCircle(AreaSpawner* s, Vec3f* out);
s32 dbobj_areaPointFromPlacement(AreaSpawner* s, Vec3f* out);
void dbobj_spawnAreaQuad(s32 value, AreaSpawner* s, const Vec3f* point, s32 one);
void dbobj_spawnAreaSprite(s32 value, AreaSpawner* s, const Vec3f* point, s32 one);

// Preset call flags.
enum : s32 {
    PRESET_NODE_MASK = 0x1,    // becomes AREA_VIEW_MASKED
    PRESET_NO_GROUND = 0x2,    // becomes AREA_NO_GROUND
    PRESET_LIGHT = 0x4,
    PRESET_IMAGE_B = 0x8,
    PRESET_MODE_0 = 0x10,
    PRESET_LIFE_DEFAULT = -1,
};
// (fallback height, radius, flags, preset n, a placement or other record that
// begins with a short position, or null, a float centre or null, life or -1).
// A preset number of 9 or more makes nothing.
TimedTask* dbobj_spawnPreset(float height, float radius, s32 flags, s32 n, const s16* shortPos, const float* floatPos,
                             s32 life);
// A preset 7 spawner at a position (the level set-up's).
void dbobj_spawnPreset7(const float* position);

s32 dbobj_placementSpawnerHandler(Placement* p);
void dbobj_placementAreaSpawner(Placement* p, s32 type);

typedef void (*ScatterHookFn)(const Vec3f* point, GroundHit* ground, s32 valueA, s32 valueB);
void dbobj_scatterOnGround(const Vec3f* centre, GroundHit* ground, s32 count, s32 hook, float ceiling, float radius,
                           s32 valueA, s32 valueB);
void dbobj_sparkFlashAtCharacter(Character* ch, s32 yaw, s32 pitch);
