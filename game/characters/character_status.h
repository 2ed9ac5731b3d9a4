// Break-apart status of characters: selected joints of a character's
// skeleton become pieces that fly off, fall, bounce and come to rest, or ride
// on a parent piece; and the decomposition of matrices into position, angles
// and scales that the pieces start from.
#pragma once

#include "game/characters/character.h"
#include "port.h"

struct FloatMatrix;

enum : s32 {
    STATUS_RECORDS = 25,  // slots 0 to 24
    STATUS_KINDS = 3,
    STATUS_VARIANTS = 3,
    STATUS_VARIANT_ALL = -1,
    STATUS_MAX_PIECES = 45,
};

// The state byte of a status record.
enum : u8 {
    STATUS_STATE_NONE = 0,
    STATUS_STATE_RUNNING = 1,
    STATUS_STATE_REQUESTED = 2,
    STATUS_STATE_MAKING = 3,  // pieces made without marking the character
};

// Entries of the parent lists.
enum : u8 {
    STATUS_NOT_IN_STATE = 254,
    STATUS_FREE_PIECE = 255,
};

struct StatusPiece {
    float startPos[3];
    float startAngles[3];  // degrees
    float startScales[3];
    float pos[3];
    float angles[3];
    float scales[3];
    float velocity[3];
    float spin[3];  // degrees per tick
    float gravity;  // added to the y velocity per tick
    u8 made;
};
static_assert(sizeof(StatusPiece) == 104);
static_assert(offsetof(StatusPiece, velocity) == 72);
static_assert(offsetof(StatusPiece, made) == 100);

struct CharacterStatus {
    StatusPiece* pieces;  // one per joint of the kind's table, or null
    u32 jointMaskLow;     // bit n: joint n, 0 to 31
    u32 jointMaskHigh;    // bit n: joint 32 + n
    s16 timer;            // frame ticks left
    u8 kind;
    u8 state;
};
static_assert(sizeof(CharacterStatus) == 16);
static_assert(offsetof(CharacterStatus, timer) == 12);

extern CharacterStatus characterStatus[STATUS_RECORDS];
extern const u8 statusJointCounts[STATUS_KINDS];
extern const u8* const statusParents[STATUS_KINDS];
extern const u32 statusVariants[STATUS_VARIANTS][2];  // low and high mask words
// The two words of the character-status list head.
extern u32 characterStatus_listHead[2];

// Requests a break-apart state: variant -1 selects every joint, otherwise
// the variant's joints are added to the selection.
void character_setStatusMask(Character* ch, s32 kind, s32 variant);
void character_updateStatus(s32 slot);
void character_clearStatus(s32 slot);
void character_clearStatusAll();
void characterStatus_clearListHead();
bool character_statusHasVariant(s32 kind, s32 variant, s32 slot);
void character_makeStatusPiece(s32 slot, s32 joint, StatusPiece* piece);
void character_initStatusPiece(StatusPiece* piece, bool coarse, float spreadAcross, float spreadUp);
void character_bounceStatusPieces(s32 slot);
void character_moveStatusPieces(s32 slot);
void character_poseStatusPieces(s32 slot);

// Position, Euler angles in degrees (as mtx_rotationDegrees takes them) and
// scales of a float matrix.
void mtx_decompose(const FloatMatrix* m, float* posX, float* posY, float* posZ, float* angleX, float* angleY,
                   float* angleZ, float* scaleX, float* scaleY, float* scaleZ);
// The same for a stored joint matrix, float or 16.16 fixed point.
void mtx_decomposeJoint(const void* joint, float* posX, float* posY, float* posZ, float* angleX, float* angleY,
                        float* angleZ, float* scaleX, float* scaleY, float* scaleZ);
