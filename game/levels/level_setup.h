// Per-level set-up: the reset before it, the table of the 37 set-up
// functions that descriptor byte 0x0A picks, the effect density by view and
// player count, the map-43 and frame-copy resets, and the character-effect
// starters kept with them.
#pragma once

#include "port.h"

struct Character;
struct Placement;

enum : s32 {
    LEVEL_INIT_ENTRIES = 38,  // entry 0 is empty
    LEVEL_FLAG_BLOCK = 20,
    LEVEL_MESSAGE_FLAGS = 14,
    LEVEL_COUNTDOWNS = 4,
    LEVEL_GATES = 3,
    LEVEL_SCROLL_HANDLES = 4,
    LEVEL_QUADS = 4,
    LEVEL_MAP43 = 43,
};

typedef void (*LevelInitFn)();
extern const LevelInitFn LevelInitTable[LEVEL_INIT_ENTRIES];

// Effect density: a shift and a scale by view count and by player count.
struct EffectDensity {
    u8 shift;
    u8 pad[3];
    float scale;
};
extern EffectDensity level_densityByViews;
extern EffectDensity level_densityByPlayers;

// The per-level state words that set-up functions fill and level effects read.
struct LevelSetupState {
    u8 flagBytes[3];
    u8 objectByte;
    u16 messageCounters[2];
    u8 messageFlags[2][LEVEL_MESSAGE_FLAGS];
    void* quads[LEVEL_QUADS];
    void* task;                      // level 12
    void* segmentSlots;              // level 12: the animated-texture slot block
    s32 scrollHandles[LEVEL_SCROLL_HANDLES];  // level 33
    void* collisionNode;             // level 33
    float baseLight[8];              // levels 5 and 11: the tremor flicker's base colours
    u8 soundByte;                    // level 16
    u8 level37Byte;
    u8 level14Bytes[5];
    u8 pad;
};
extern LevelSetupState level_setupState;
extern u16 level_countdowns[LEVEL_COUNTDOWNS];   // levels 26, 28, 29 and map 43
extern Placement* level_gateBlock[LEVEL_GATES];  // levels 28 and map 43
extern u8 level_flagBlock[LEVEL_FLAG_BLOCK];

// The weapon and effect code's share of the effect density: a shift that
// halves effect counts per step and a factor on chances and rates (the pair
// by view count), written by level_setEffectDensity.
extern u8 level_fxThinning;
extern float level_fxDensity;

// The level's hooks into the combat code, cleared at every level start
// (level_resetSetupState) before the set-up function may install one.
// The explosion hook is told of every projectile impact point (whole units).
typedef void (*LevelExplosionHook)(s16 x, s16 y, s16 z);
typedef void (*LevelAttackHook)();
// A tracer that hit a prop has ended: the hit point and the prop's index.
typedef void (*LevelShotHitPropHook)(const float* position, s32 propIndex);
// Non-zero when a projectile's step from position along step meets something
// of the level; the point met in pointOut.
typedef s32 (*LevelProjectileHook)(const float* position, const float* step, float* pointOut);
extern LevelExplosionHook level_explosionHook;
extern LevelAttackHook level_attackHook;
extern LevelShotHitPropHook level_shotHitPropHook;
extern LevelProjectileHook level_projectileHook;

void level_resetSetupState();
void level_runSetup(s32 index);
void level_setEffectDensity();
void level_resetMap43State(s32 map);
void fbcopy_reset();

void charfx44_start(Character* ch);
void charfx41_startTask(Character* ch, s32 ownerTag, s32 list);
void charfx49_startSprite(Character* ch, s32 ownerTag, s32 list);
void charfx49_startTask(Character* ch, s32 ownerTag, s32 list);

struct Player;
// The player's falling screen streaks: a task that keeps spawning thin
// splats down the player's view until the view's layers are removed.
void screenStreaks_start(Player* player, s32 owner, s32 list);
