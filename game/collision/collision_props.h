// Props and characters in collision. A prop's hit triangles live in set 2 as
// byte offsets into its own vertex list; before a query reads them they are
// brought into world space for the frame, the first time a query needs that
// prop. A character's hit mesh is rebuilt from its joint matrices each frame
// while another character is near it. The box searches sort the props near a
// point into list A (collision mode 0) and list B (modes 2 and 3).
#pragma once

#include "game/core/math_vec.h"
#include "port.h"

struct Character;
struct Prop;

enum : u32 {
    COLLISION_PROP_LIST = 40,
    COLLISION_PROP_MODE_MASK = 0x60,   // the hit flags' collision mode
    COLLISION_PROP_MODE_NONE = 0x20,   // mode 1: no part in collision
    COLLISION_PROP_NO_HEIGHT = 0x40,   // modes 2 and 3: the box search skips the height test
    COLLISION_PROP_USE_FRAMES = 3,     // frames a kept prop buffer outlives its last use
    COLLISION_PROP_SHARED_MATRIX = 255,  // matrix slot: the shared prop matrix of the frame parity
    COLLISION_ACTOR_SLOTS = 25,        // slots 0 to 24 carry hit meshes
    COLLISION_ACTOR_SOLID = 0x4000,    // Character flagsB: its hit mesh takes part
};

// Prop lists A (colliding props of mode 0) and B (modes 2 and 3): prop indices.
extern u16 collision_propListA[COLLISION_PROP_LIST];
extern u16 collision_propListB[COLLISION_PROP_LIST];
// Their counts from the last search.
extern s32 collision_propCountA;
extern s32 collision_propCountB;
// The level's character step height (set at level load by the characters).
extern float character_stepHeight;
// The prop module's shared prop matrix of each frame parity (matrix slot 255).
extern FloatMatrix prop_sharedMatrices[2];

// The box searches: lists A and B get the props whose collision boxes overlap
// the box (strict edges); A's count is returned and B's stored. skip is a
// prop index + 1 to leave out (0 none). Props past a list's 40 are left out.
s32 collision_findPropsInBox(s32 x1, s32 z1, s32* countBOut, s32 skip, s32 x2, s32 z2, s32 yLow, s32 yHigh);
s32 collision_findPropsAt(s32 x, s32 z, s32* countBOut, s32 skip);
s32 collision_findPropsBelow(s32 x, s32 z, s32* countBOut, s32 yHigh);
s32 collision_findPropsBelowAlt(s32 x, s32 z, s32* countBOut, s32 yHigh);
s32 collision_findPropsInRect(s32 x1, s32 z1, s32* countBOut, s32 skip, s32 x2, s32 z2);
// Set 2 selected, lists A and B filled with the props whose boxes hold the point.
void collision_findPropsAtPoint(const Vec3f* point, s32 skipProp, s32* countAOut, s32* countBOut);

// Brings each listed prop's hit polygons into world space for this frame;
// temporary (the level load): the triangle bounds only, no buffer kept.
void collision_transformPropTris(s32 count, const u16* propIndexList, s32 temporary);
void collision_transformProp(s32 n, s32 temporary, s32 parity);
void collision_buildPropMatrix(const Prop* prop, s32 parity, FloatMatrix* out);
void collision_transformPropVertices(const Prop* prop, u8* out, const FloatMatrix* m);
// Set 2's bounds and height limits of the prop's hit triangles, from its
// vertices in world space.
void collision_propTriBounds(const Prop* prop, const u8* vertices);
// A prop's world-space vertices of this frame (null when not transformed).
u8* collision_propVertices(s32 prop);
// A prop's surface word for one of its hit triangles (set 2 index).
u32 collision_propSurface(s32 prop, s32 triangle);

// The candidates of the listed props' hit polygons under (x, z); their count.
s32 collision_gatherPropGroundTris(s32 x, s32 z, s32 propCount, const u16* propIndexList);
// The candidates of the characters' hit meshes under (x, z); their count.
s32 collision_gatherActorGroundTris(s32 x, s32 z);

// Rebuilds a character's hit mesh while another character is within its
// hitRadius; frees it when none is.
void collision_updateActorHitMesh(Character* ch);
void collision_freeActorHitMesh(Character* ch);
