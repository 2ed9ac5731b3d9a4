// Particle-system bursts of a material: the preset ribbon whose points can
// leave marks where they land, its two landing hooks, and the fixed
// two-stage showers and the cutscene shower built from it.
#pragma once

#include "game/Effects/ParticleSystem/psys.h"
#include "game/collision/collision_ground.h"
#include "game/core/math_vec.h"
#include "port.h"

enum : s32 {
    PRESET_SYSTEM_EXTRA = 12,  // mark scale, splash scale, material behind the ribbon block
};

// The bytes a preset system keeps behind its 72-byte ribbon block.
struct PresetSystemExtra {
    float markScale;
    float splashScale;
    u8 material;
    u8 pad9[3];
};
static_assert(sizeof(PresetSystemExtra) == PRESET_SYSTEM_EXTRA);

// The hooks a ribbon runs when its oldest point lands (ground hook 7 and
// alternative ground hook 4 of the ribbons' shared list).
s32 particle_systemLandMark(ParticleSystem* s, const GroundHit* ground, float x, float y, float z, float height);
s32 particle_systemLandSplash(ParticleSystem* s, const GroundHit* ground, float x, float y, float z, float height);

void particle_emitPresetA(const Vec3f* point, const GroundHit* ground, s32 n, s32 ownerTag, s32 list);
void particle_emitPresetB(const Vec3f* point, const GroundHit* ground, s32 n, s32 ownerTag, s32 list);
void particle_spawnCutsceneBurst(const Vec3f* position, s32 count, s32 n, s32 ownerTag, s32 list);
// The cutscene's particle effect at joint point `point` of a character
// (whose data is not known: nothing).
void particle_atJointPoint(Character* ch, s32 point, float size, s32 table);

// One small particle-system burst whose look comes from a row of the
// particle preset table; null when none was made.
void* particle_spawnSystemPreset(const Vec3f* point, const Vec3f* velocity, s32 life, s32 byte, float valueA,
                                 float valueB, float valueC, float valueD, s32 particles, s32 flagA, s32 flagB,
                                 s32 presetRow, void* data, s32 wordA, s32 wordB, s32 wordC, s32 ownerTag, s32 list);
