// The per-frame draw preparation of the characters: the joint-matrix pools,
// the pass that decides per view whether each character is seen, builds its
// root and joint matrices and fetches its animation keys, and the blob
// shadows of characters without a projected shadow.
#pragma once

#include "game/characters/animation.h"
#include "game/characters/character.h"
#include "game/core/math_vec.h"
#include "port.h"

// The joint matrices of all characters live in one pool per frame parity:
// frame n is drawn from one pool while frame n + 1 is posed into the other.
// The pools and their capacity (in matrices) are made at level load; the
// matrices are floats while the frame is posed and fixed point
// (mtx_jointMatricesFixed) once character_endDrawFrame has converted them.
extern FloatMatrix* character_jointPools[2];
extern u16 character_jointPoolCapacity;
// Per slot: the root travel the last pose reported.
extern float character_lastRootMotion[CHARACTER_SLOTS];
extern FloatMatrix* character_jointCursor;      // the next free matrix
extern FloatMatrix* character_jointFrameStart;  // the pool of the frame being posed
extern u16 character_jointsUsed;                // matrices used this frame
// Bit s: some character stands on the character of slot s this frame.
extern u32 character_stoodOnMask;
// Raises y to the other character's mesh under (x, z) and carries the point
// with the mesh's motion since the last frame.
void character_heightOnCharacter(Character* other, float* x, float* y, float* z, s32 triangles);

enum : u32 {
    CHARACTER_KEY_BUFFER = 2048,  // bytes of the scratch buffer the keys are fetched into
};

// Flag bytes of childKeepsScale (a child's placement flags).
enum : u8 {
    CHILD_NEVER_DRAWN = 0x01,
    CHILD_STAYS_PUT = 0x02,
    CHILD_NORMALISE_AXES = 0x04,
    CHILD_OWN_ROTATION = 0x10,
    CHILD_OWN_HEADING = 0x20,
    CHILD_OWN_ALPHA = 0x40,
    CHILD_NEAR_CAMERA_OK = 0x80,
};

void character_beginDrawFrame();
void character_endDrawFrame();
void character_prepareAll();
void character_prepareOne(Character* ch, s32 slot);
void character_updateViewHidden(s32 slot);
void character_buildRootMatrix(s32 slot, s32 rootOnly);
void character_poseJoints(const FloatMatrix* root, s32 slot);
u8* character_fetchKeys(AnimationState* state, Character* ch, u8* buffer);
s32 character_getBoneCount(s32 kind);
void character_followOwner(s32 slot);
void character_stepFaceFrames(s32 slot);
void character_applyFormRequest(Character* ch);
void character_updateHeadPoint(Character* ch);
void character_keepPreviousPose(Character* ch);
void character_rideCharacters();
void character_updateBlobShadows();
// The frame flow's names for the preparation and the blob-shadow pass.
void character_prepareDraw();
void character_cullForViews();
