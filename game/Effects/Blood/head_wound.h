// Head wounds and gibs: a wound at a point of the head joint (12), a blood
// mist from it, a short stream from the neck, and a head that breaks into
// model pieces chosen by the blood kind: the pieces of a random mask stay on
// the character, the others fly, bounce and leave pools where they land.
// Also the two joint streams a cutscene can start.
#pragma once

#include "game/Effects/Blood/blood.h"
#include "game/objects/partmodel.h"
#include "port.h"

struct Character;

enum : s32 {
    HEAD_JOINT = 12,
    HEAD_STREAM_JOINT_LOW = 1,
    HEAD_STREAM_SOUND = 1278,
    JOINT_PAIR_SPAWN_STREAM = 1,  // blood_streamParticle
    JOINT_PAIR_SPAWN_DROP = 5,    // blood_jointPairDrop
    JOINT_PAIR_RESTART_RANDOM = 5,
    PIECE_LANDS_A = 8,            // ground-contact rows of the model particles
    PIECE_LANDS_B = 9,
};

// One row of the head-break tables: the masks drawn from, and per piece its
// stuck model, flying model and joint-12 offset.
struct HeadBreakTable {
    const u8* masks;
    u8 maskCount;
    u8 pieceCount;
    u8 pad[2];
    const u16* stuckModels;
    const u16* flyingModels;
    const Vec3f* offsets;
};

enum : s32 {
    HEAD_BREAK_A = 0,  // blood kinds 3, 5, 6
    HEAD_BREAK_B,      // 2, 15
    HEAD_BREAK_C,      // 0, 7
    HEAD_BREAK_D0,     // 8
    HEAD_BREAK_D1,     // 9
    HEAD_BREAK_E,      // 16
    HEAD_BREAK_DEFAULT,
    HEAD_BREAK_TABLES,
};
extern const HeadBreakTable HeadBreakTables[HEAD_BREAK_TABLES];

void blood_sprayFromJoint(Character* ch, s32 ownerTag, s32 list);
void blood_woundAtHead(Character* ch, s32 ownerTag, s32 list);
void blood_startWoundStream(Character* ch, s32 bloodKind, s32 atHead);
void blood_woundMist(const Vec3f* position, s32 bloodKind, const GroundHit* ground, s32 ownerTag, s32 list);
void blood_spawnWoundPiece(Character* ch, const Vec3f* position, s32 bloodKind, const GroundHit* ground,
                           s32 ownerTag, s32 list);
void blood_breakPiecesA(Character* ch, const Vec3f* position, s32 flag, const GroundHit* ground, s32 ownerTag,
                        s32 list);
void blood_breakPiecesB(Character* ch, const Vec3f* position, float factor, const GroundHit* ground, s32 ownerTag,
                        s32 list);
void blood_breakPiecesC(Character* ch, const Vec3f* position, const GroundHit* ground, s32 ownerTag, s32 list);
void blood_breakPiecesD(Character* ch, const Vec3f* position, s32 variant, const GroundHit* ground, s32 ownerTag,
                        s32 list);
void blood_breakPiecesE(Character* ch, const Vec3f* position, const GroundHit* ground, s32 ownerTag, s32 list);
void blood_breakPiecesDefault(Character* ch, const Vec3f* position, const GroundHit* ground, s32 ownerTag,
                              s32 list);
// Ground-contact rows 8 and 9 of the model particles.
s32 blood_pieceLandsA(ModelParticle* piece, const s16* triangle, const float* before, float groundHeight);
s32 blood_pieceLandsB(ModelParticle* piece, const s16* triangle, const float* before, float groundHeight);
// Joint-pair spawn rows 5 and 1.
void blood_jointPairDrop(Vec3f* a, Vec3f* b, Vec3f* velocityA, Vec3f* velocityB, JointPairEmitter* emitter,
                         float t);
void altblood_jointPairDrop(Vec3f* a, Vec3f* b, Vec3f* velocityA, Vec3f* velocityB, JointPairEmitter* emitter,
                            float t);
void blood_streamParticle(Vec3f* a, Vec3f* b, Vec3f* velocityA, Vec3f* velocityB, JointPairEmitter* emitter,
                          float t);
// A blood drop's values from a joint-pair emitter's spawn arguments: the two
// points at time t, the velocity between them, gravity, life, alpha, size.
void blood_dropParameters(const Vec3f* a, const Vec3f* b, const Vec3f* velocityA, const Vec3f* velocityB, float t,
                          JointPairEmitter* emitter, Vec3f* pa, Vec3f* pb, Vec3f* velocity, float* gravity, s16* life,
                          u8* alpha, float* size);
// The cutscene's two streams from joints 13 and 12; lifetime 0: 300 ticks,
// not timed.
void blood_startJointStreams(Character* ch, s32 lifetime);
