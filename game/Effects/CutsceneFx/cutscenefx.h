// Small fixed effects: the bursts, scatter lines and tracking emitter that
// cutscene events start, the ground slam of a character, three effect tasks
// that spray particles from a character or a point for a while, and two
// per-level player rules. Each fills a parameter record with its own values
// and hands it to a shared spawner.
#pragma once

#include <cstddef>

#include "game/collision/collision_ground.h"
#include "game/core/math_vec.h"
#include "game/core/timed_task.h"
#include "port.h"

struct Character;
struct ObjectHeader;
struct Player;

enum : s32 {
    KIND82_UPDATE = 82,  // task update handlers and task kinds
    KIND82_TASK_KIND = 63,
    JOINT_PARTICLES_UPDATE = 21,
    JOINT_PARTICLES_TASK_KIND = 17,
    POINT_PARTICLES_UPDATE = 73,
    POINT_PARTICLES_TASK_KIND = 0,
    CUTSCENEFX_SCATTER_SYSTEMS = 1,  // scatter spawner rows
    CUTSCENEFX_SCATTER_CONE = 3,
    CUTSCENEFX_TRACKER_SPAWN = 6,    // tracking-emitter spawn row
    GROUND_SLAM_SELECTOR = 3,        // footstep selector and the effect it picks
    GROUND_SLAM_EFFECT = 9,
};

// The data of the character tasks: the character, its id byte and the
// rate accumulator.
struct CutsceneFxCharacterTask {
    Character* character;  // 0
    u8 characterId;        // 4
    u8 pad5[3];
    float accumulator;     // 8
};
static_assert(offsetof(CutsceneFxCharacterTask, accumulator) == 8);
static_assert(sizeof(CutsceneFxCharacterTask) == 12);

// The data of the point task: where it sprays and its accumulator.
struct CutsceneFxPointTask {
    Vec3f position;     // 0
    float accumulator;  // 12
};
static_assert(sizeof(CutsceneFxPointTask) == 16);

// The 16 bytes behind each particle of the point task (its behaviour hook's).
struct PointParticleData {
    s16 zero;        // 0
    u8 bytes[2];     // 2
    float drift[2];  // 4
    float drag;      // 12
};
static_assert(sizeof(PointParticleData) == 16);

// out = the character's x, floor height (its y when the floor is -9500 or
// lower) and z. With a probe, the ground 100 above to 100 below that point is
// looked up into it and whether it was found is returned; without one, 1.
s32 cutscenefx_groundPoint(Vec3f* out, Character* ch, GroundHit* probe);

// Cutscene event entry points.
void cutscenefx_coneAndSystemBursts(s32 ownerTag);
void cutscenefx_systemBurst(s32 ownerTag);
void cutscenefx_scatterLines(s32 ownerTag);
// A tracking emitter that follows the three floats for `value` ticks.
void cutscenefx_emitterAt(float* xRef, float* yRef, float* zRef, s32 value, s32 ownerTag, s32 list);

// The ground slam (character effect 9) and the selector that picks it.
s32 charfx_selectGroundSlam(s32 material, Character* ch);
void charfx_groundSlam(Character* ch, s32 foot, s32 remaining);

// Effect tasks.
TimedTask* fxtask_characterKind82(Character* ch, s32 ownerTag, s32 list);
TimedTask* fxtask_characterKind21(Character* ch);
TimedTask* fxtask_pointParticles(const Vec3f* position, s32 ownerTag, s32 list);
void fxtask_posePointParticles(const PoseRecord* pose, s32 ownerTag, s32 list);
void fxtask_kind82Update(TimedTask* task);
void fxtask_jointParticlesUpdate(TimedTask* task);
void fxtask_pointParticlesUpdate(TimedTask* task);

// Per-level player rules 29 and 21.
void levelrule_zoneFlags(Player* player, s32 map, u32* state);
void levelrule_progressSpeeds(Player* player, s32 map, u32* state);

// Shared-table rows.
s32 scatterrow_systemsBySine(s32 mode, s32 index, s32 angle, const Vec3f* point, const Vec3f* centre, float radius,
                             float extra, s32 baseAngle, void* word0, s32 word1, s32 byte);
s32 scatterrow_spriteCone(s32 mode, s32 index, s32 angle, const Vec3f* point, const Vec3f* centre, float radius,
                          float extra, s32 baseAngle, void* word0, s32 word1, s32 byte);
void particlehook_spawnScaledSprite(ObjectHeader* emitter, float x, float y, float z, float dx, float dy, float dz);
