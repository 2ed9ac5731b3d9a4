// The preset bursts and ground spawns: the numbered impact bursts that fan
// particle systems out from a hit point, the heavy ground burst of a landing
// or slam, and the dust and ground mark under a character's foot; with the
// scatter spawners of the burst pieces.
#pragma once

#include <cstddef>

#include "game/Effects/ParticleSystem/psys.h"
#include "game/collision/collision_ground.h"
#include "game/core/math_vec.h"
#include "port.h"

struct Character;

enum : s32 {
    BURST_PRESETS = 6,
    BURST_FAN_ROWS = 5,
    BURST_SYSTEM_ROWS = 5,
    BURST_EXTRA_ROWS = 5,
    EFFECT_SETTINGS = 16,
    // Scatter spawner rows of these pieces.
    SCATTER_DUST_PUFF = 5,
    SCATTER_PEBBLE = 6,
    SCATTER_BURST_SYSTEM = 11,
    SCATTER_BURST_SPRITE = 12,
    SCATTER_SMALL_SYSTEM = 21,
};

// The columns of a preset: rows of fan A, of the burst systems (read by
// spawner 11), of fan B, of spawner 12's sprite sets and of the extra table;
// -1 none.
enum : s32 {
    BURST_COLUMN_FAN_A = 0,
    BURST_COLUMN_SYSTEM = 1,
    BURST_COLUMN_FAN_B = 2,
    BURST_COLUMN_SPRITE = 3,
    BURST_COLUMN_EXTRA = 4,
    BURST_COLUMNS = 5,
};

struct BurstFanRow {
    float speed;
    u16 countBase;
    u16 countRange;  // count = base + rand mod (range + 1)
};
static_assert(sizeof(BurstFanRow) == 8);

struct BurstExtraRow {
    float value;
    s16 count;
    u8 spare[6];
};
static_assert(sizeof(BurstExtraRow) == 12);

// A range is base + rand mod (range + 1) for integers, base + frand x range
// for floats.
struct BurstSystemRow {
    u8 countBase, countRange;
    s8 pitchBase;          // byte angle, negative upward
    u8 pitchRange;
    float speedBase, speedRange;
    u8 byteBase, byteRange;
    s16 lifeBase;
    s16 lifeRange;
    u8 pad18[2];
    float floatABase, floatARange;
    float floatBBase, floatBRange;
    float alternate;       // chance of the alternate form
    u8 pad40[8];
};
static_assert(offsetof(BurstSystemRow, speedBase) == 4);
static_assert(offsetof(BurstSystemRow, floatABase) == 20);
static_assert(sizeof(BurstSystemRow) == 48);

// The data block that the preset bursts hand their fan pieces.
struct BurstData {
    const GroundHit* groundHit;
    s32 list;
    s32 setting;  // the level's effect setting
};

extern const s8 BurstPresetTable[BURST_PRESETS][BURST_COLUMNS];
extern const BurstFanRow BurstFanTableA[BURST_FAN_ROWS];
extern const BurstFanRow BurstFanTableB[BURST_FAN_ROWS];
extern const BurstExtraRow BurstExtraTable[BURST_EXTRA_ROWS];
extern const BurstSystemRow BurstSystemRows[BURST_SYSTEM_ROWS];
extern const u8 EffectSettingColours[EFFECT_SETTINGS];
extern const u8 EffectSettingFlags[EFFECT_SETTINGS];

void fx_spawnPresetBurst(const Vec3f* position, const GroundHit* groundHit, s32 preset, s32 ownerTag, s32 list);
void fx_spawnGroundBurst(Character* source, Character* character, const Vec3f* position, s32 attackMode,
                         s32 attackParam, s32 ownerTag, s32 list);
void fx_spawnGroundQuads(Character* character, s32 foot, s32 ownerTag);
// Scatter spawners 11 and 21 (each returns 1). A burst system is a
// parameter ribbon: a short streak of `byte` points thrown along the fan's
// yaw, textured in the level's effect colour, that fades over its last 32
// ticks; in the alternate form it tests the ground and leaves a mark there.
s32 fx_scatterBurstSystem(const Vec3f* point, s32 yaw, s32 pitch, const BurstData* data, s32 preset);
s32 fx_scatterSmallSystem(const Vec3f* point, s32 yaw, s32 pitch, s32 ownerTag);
// Scatter rows 5 and 6: a drifting dust puff and a bouncing pebble thrown
// along the fan's yaw; the byte of the layout is the owner tag.
s32 fx_scatterDustPuff(const Vec3f* point, s32 yaw, s32 ownerTag);
s32 fx_scatterPebble(const Vec3f* point, s32 yaw, s32 ownerTag);
// The burst systems' hooks: fade step 8 (alpha lowered to timer x 8 over the
// last 32 ticks) and ground hook entry 7 (a mark where the oldest point
// lands, then the streak shrinks away).
s32 fx_systemFadeAlpha(ParticleSystem* s);
s32 fx_systemSpawnSprite(ParticleSystem* s, const GroundHit* ground, float x, float y, float z, float height);
struct Quad;
// Expiry hook 1: the queued ground quad leaves the queue and fades out over
// 50 ticks through quad update 6, fx_quadFade (while the life is below the
// fade start in its extra bytes 0, alpha = min(alpha, life x the step at
// extra bytes 2)).
void fx_quadLanded(void* record, s32 arg);
s32 fx_quadFade(Quad* q);
// A velocity of `speed` along a byte-angle yaw and pitch (pitch negative upward).
Vec3f fx_byteAngleVelocity(float speed, s32 yaw, s32 pitch);
