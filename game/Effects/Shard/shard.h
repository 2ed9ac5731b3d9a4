// Solid shards (object kinds 55 and 85): small vertex-coloured solids
// (splinters, leaves, a translucent octahedron) placed by a matrix that a
// hook builds each frame, optionally lit, optionally flying with drag and
// spin and fading at the end of their life.
#pragma once

#include <cstddef>

#include "game/core/dl_cache.h"
#include "game/core/math_vec.h"
#include "game/core/object.h"
#include "port.h"

enum : s32 {
    SHARD_KIND = 55,
    SHARD_KIND_LATE = 85,
    SHARD_SHAPES = 5,
    SHARD_UPDATE_HOOKS = 3,
    SHARD_PREDRAW_HOOKS = 3,
    SHARD_OTHER_MODE_HIGH = 0x82C00,
};

enum : u8 {
    SHARD_TIMED = 0x01,
    SHARD_LIT = 0x02,
    SHARD_LIGHT_OPTION = 0x04,
};

struct ShardTemplate {
    u8 flags;              // 0
    u8 byte1;
    s8 updateHook;         // 2: -1 none
    s8 preDrawHook;        // 3: -1 none
    s16 timer;             // 4: frame ticks (SHARD_TIMED)
    u8 shape;              // 6: 0..4
    u8 byte7;
    u32 otherModeA;        // 8
    u32 geometryClear;     // 12
    u32 geometrySet;       // 16
    u32 renderModeRow;     // 20
    u32 combinePreset;     // 24
    u32 otherModeB;        // 28
    u32 otherModeC;        // 32
    u8 primMode;           // 36
    u8 envMode;            // 37
    u8 pad38[2];
    u8 colourA[4];         // 40: rgba; its alpha is the one that fades
    u8 colourB[4];         // 44
    void* reference;       // 48: the record whose lights the shard takes
    u8 referenceTag;       // 52
    u8 lightMode;          // 53
    u8 pad54[2];
    Vec3f position;        // 56
};
static_assert(sizeof(void*) == 4);
static_assert(offsetof(ShardTemplate, otherModeA) == 8);
static_assert(offsetof(ShardTemplate, primMode) == 36);
static_assert(offsetof(ShardTemplate, colourA) == 40);
static_assert(offsetof(ShardTemplate, reference) == 48);
static_assert(offsetof(ShardTemplate, position) == 56);
static_assert(sizeof(ShardTemplate) == 68);

struct Shard {
    ObjectHeader head;       // 0
    ShardTemplate t;         // 16
    u32 pad84;
    FixedMatrix matrix[2];   // 88: per frame parity
    ObjectLightBlock lights; // 216
    u8 extra[8];             // 248: the hooks' data begins here
};
static_assert(offsetof(Shard, matrix) == 88);
static_assert(offsetof(Shard, lights) == 216);
static_assert(offsetof(Shard, extra) == 248);

enum : u32 { SHARD_FIXED_SIZE = offsetof(Shard, extra) };

// The extra data of the flying shard (update 0, pre-draw 0).
struct ShardFlight {
    Vec3f angles;    // 0: degrees
    float scale;     // 12
    Vec3f velocity;  // 16
    Vec3f spin;      // 28: degrees per frame-scale unit
    float gravity;   // 40
    float drag;      // 44: per frame tick
};
static_assert(sizeof(ShardFlight) == 48);

// The extra data of the fading shard (update 2).
struct ShardFade {
    s32 fadeStart;   // its low 16 bits, signed
    s32 fadeRate;
};

typedef s32 (*ShardUpdateHook)(Shard* s);
typedef s32 (*ShardPreDrawHook)(FixedMatrix* slot, Shard* s);
extern const ShardUpdateHook shard_updateHooks[SHARD_UPDATE_HOOKS];
extern const ShardPreDrawHook shard_preDrawHooks[SHARD_PREDRAW_HOOKS];
extern const DisplayListCommand* const shard_shapes[SHARD_SHAPES];
extern const DisplayListCommand shard_leadList[];
extern const DisplayListCommand shard_trailList[];

Shard* shard_create(const ShardTemplate* t, s32 lightSetCount, u32 lightWord, s32 laterGroup, s32 extraSize,
                    s32 ownerTag, s32 list);
Shard* shard_createUnlit(const ShardTemplate* t, s32 laterGroup, s32 extraSize, s32 ownerTag, s32 list);

void shard_update(ObjectHeader* inst, ObjectHeader* next);
DisplayListCommand* shard_draw(DisplayListCommand* gfx, ObjectHeader* inst, s32 view);
void shard_onMessage(ObjectHeader* inst, void* data, s32 code);
void shard_kill(ObjectHeader* inst);
void shard_delete(ObjectHeader* inst);

s32 shard_fly(Shard* s);
s32 shard_fade(Shard* s);
s32 shard_matrixTurned(FixedMatrix* slot, Shard* s);
s32 shard_matrixSized(FixedMatrix* slot, Shard* s);
// The flight's rotation (degrees), scaled by its scale and moved to the
// position, into the display matrix.
void shard_flightMatrix(FixedMatrix* slot, const Vec3f* position, const ShardFlight* f);
