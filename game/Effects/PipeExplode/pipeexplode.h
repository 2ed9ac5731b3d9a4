// The pipe explosion: one of three fixed pipes of one level bursts with a
// camera quake, liquid spurts, heavy pellets, a spray, splashes, two
// particle-system bursts, a falling jet and two sounds. Fire-and-forget: the
// file keeps no state between frames.
#pragma once

#include "game/core/math_vec.h"
#include "port.h"

struct GroundHit;
struct ModelParticle;
struct ParticleSystem;

enum : s32 {
    PIPE_COUNT = 3,
    PIPE_SCATTER_PELLET = 9,
    PIPE_SCATTER_DEBRIS = 10,
    PIPE_DEBRIS_CONTACT = 5,   // row of the model particles' ground contacts
    PIPE_SPLASH_HOOK = 6,      // entry of the ribbon hooks: ground hook 5
    PIPE_SPLASH_SHRINK_STEP = 4,
};

struct PipeRow {
    float x, y, z;
    u8 heading;   // byte angle of the pipe's mouth
    u8 pad[3];
};
static_assert(sizeof(PipeRow) == 16);

// Three pipes and an unused all-zero row.
extern const PipeRow PipeTable[PIPE_COUNT + 1];

void pipeexplode_start(s32 pipe, s32 ownerTag);
// Scatter rows 9 and 10.
s32 pipeexplode_spawnPellet(s32 mode, s32 index, s32 angle, const Vec3f* point, const Vec3f* centre, float radius,
                            float factor, s32 heading, void* word0, s32 word1, s32 ownerTag);
s32 pipeexplode_spawnDebris(s32 mode, s32 index, s32 angle, const Vec3f* point, const Vec3f* centre, float radius,
                            float factor, s32 heading, void* word0, s32 word1, s32 ownerTag);
// Ground contact row 5 of the debris.
s32 pipeexplode_debrisContact(ModelParticle* piece, const s16* triangle, const float* before, float ground);
// The level load's reset: the burst keeps no state, so there is nothing to
// clear.
void pipeExplode_reset();
// The splash of a jet ribbon whose oldest point reached the ground at
// `height`: a puddle on the ground's triangle and a small spray; the ribbon
// then shrinks away. Ribbon hook entry 6 (ground hook 5).
s32 pipeexplode_jetSplash(ParticleSystem* s, const GroundHit* ground, float x, float y, float z, float height);

// The parameter record of a falling liquid jet, in its fields' order.
struct FallingJetParams {
    Vec3f velocity;
    float gravity;
    u8 byte16;
    float spreadA, spreadB;        // added to 4.0 by the jet
    u8 byte28;
    float value32;
    u8 byte36;
    u16 half38;
    float value40, value44;
    u8 bytes48[4];
    u8 bytes52[4];
    u8 byte56;
    float value60;
    s32 elements;                  // the jet's element count
};
// A falling liquid jet at the point, with its sound: a particle system of
// another effect file whose class and sound are not known, so it makes
// nothing (left out).
void fx_spawnFallingJet(const FallingJetParams* params, const Vec3f* point, s32 ownerTag, s32 list);
