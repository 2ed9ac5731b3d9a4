// A character's move against the world: the segment from where it was to
// where it is now is swept against the walls of every enabled collision set
// (the level geometry, scene block 3, the props and the other characters' hit
// meshes). The character is a sphere of its contact radius; each wall
// triangle it would pass into pushes its end point back out, along the
// triangle's normal or away from the nearest edge. The same walk can look for
// a ledge in front of the character that its hands could grab.
#pragma once

#include <cstddef>

#include "game/characters/character.h"
#include "game/collision/collision_world.h"
#include "port.h"

enum : u32 {
    SWEEP_MODE_WALLS = 0,
    SWEEP_MODE_LEDGE = 1,
    SWEEP_VISITED = 100,                 // map triangles remembered per sweep
    SWEEP_LEDGE_SURFACE = 0x0E000000,    // surface bits a ledge needs, all of them
    SWEEP_WALL_BIT = 0x1000000,          // a floor-like triangle that blocks as a wall
    SWEEP_PROP_TOUCHED = 0x80,           // the prop's hit flags: a swept character touched it
};

constexpr float SWEEP_STEP_LIMIT = 60.0f;   // the end is first pulled back to this distance from the start
constexpr float LEDGE_NONE = -32768.0f;

// One sweep's state, on the caller's stack.
struct SweepContext {
    s32 mode;                  // 0: SWEEP_MODE_*
    const CollisionNode* node; // 4: next node of the tree walk
    s32 propCount;             // 8: props of prop list A swept (set 2)
    s32 boxMinX, boxMaxX;      // 12: the ground-plane box of the segment, widened by the width size
    s32 boxMinZ, boxMaxZ;      // 20
    s32 triIndex;              // 28
    const u8* listPos;         // 32: read position in the leaf's triangle list
    s32 endHeight;             // 36: the end height, rounded
    s32 visitedCount;          // 40
    const CollisionBounds* boundsArray;  // 44
    const CollisionHeight* limitsArray;  // 48
    u32 surfaceMask;           // 52: bits a triangle must all have
    float frameA, frameB;      // 56: the sweep frame's axes (-uz, ux)
    float endX, endY, endZ;    // 64: the resolved end
    float startX, startY, startZ;  // 76
    float verticalSpeed;       // 88: cleared by a ceiling met while rising
    float rise;                // 92
    float yOffset;             // 96
    float boxHalfX, boxHalfY, boxHalfZ;  // 100
    s32 lastIndex;             // 112: base of one-byte list differences
    u16 visited[SWEEP_VISITED];  // 116: 0xFFFF free
    float midX, midY, midZ;    // 316
    Character* character;      // 328
    s32 source;                // 332: prop index (set 2) or slot (set 3); -1 none
    s32 first;                 // 336: first hit triangle of the current prop; end of the current character's mesh
    u32 vertexBase;            // 340: transformed vertices of the prop or hit mesh of the character
    s32 listIndex;             // 344: position in prop list A, or the character scan counter
    s32 widthSize, depthSize;  // 348
    float contactRadius;       // 356
    s32 moved;                 // 360: a contact changed the end
    s32 recordContacts;        // 364
    u32 wallBit;               // 368
    float ledgeLow, ledgeHigh; // 372
    float ledgeCandidate[6];   // 380: distance, slope, intercept, side, the two end values
    float bestLedge;           // 404
    float frameTri[9];         // 408
};
static_assert(sizeof(void*) == 4);
static_assert(offsetof(SweepContext, visited) == 116);
static_assert(offsetof(SweepContext, character) == 328);
static_assert(offsetof(SweepContext, frameTri) == 408);
static_assert(sizeof(SweepContext) == 444);

// The sweep switches that the character and player code set.
extern u8 collision_wallsIncludeFloors;   // floor-like triangles block too
extern u8 collision_preferFaceResponse;   // restored by collision_collideCharacterWalls
extern u8 collision_noStepClamp;          // no pull-back to 60 units
// The sweep box's height and vertical offset for the character being swept.
extern float collision_sweepHeight;
extern float collision_sweepOffset;

// The ledge results of the last sweep: heights (LEDGE_NONE when none) and
// angles (degrees) of the ledge in front of (0) and behind (1) the frame
// centre, the grab point, and per slot the ledge entry: the prop index + 1 of
// the prop the ledge was found on, 0 for the level geometry or no ledge.
extern float collision_ledgeHeight[2];
extern float collision_ledgeAngle[2];
extern float collision_ledgeGrabX;
extern float collision_ledgeGrabZ;
extern u16 collision_ledgeEntry[CHARACTER_SLOTS];

// Sweeps the character from the start point to its position against sets 3,
// 2, 1, 0 (and, with findLedges, looks for ledges in sets 0, 1 and 2);
// the number of sets whose sweep moved it. Leaves set 0 selected.
s32 collision_collideCharacterWalls(Character* ch, s32 recordContacts, s32 findLedges, float startX, float startY,
                                    float startZ);
// One wall sweep of the current set; 1 when it moved the character.
s32 collision_resolveMapWalls(Character* ch, s32 recordContacts, float x, float y, float z);
// One ledge search of the current set; nothing while the character rises.
s32 collision_findLedge(Character* ch, s32 unused, float x, float y, float z);
s32 collision_sweepCharacter(SweepContext* c, Character* ch, s32 recordContacts, float x, float y, float z);
void collision_setSweepHeight(Character* ch, float startY);

enum : s32 { COLLISION_LEDGE_SLOTS = 26 };
// Per character slot: the ledge flag that the character's move against the
// walls leaves (0 none); the characters' update pass reads it.
extern u16 collision_ledgeFlags[COLLISION_LEDGE_SLOTS];
