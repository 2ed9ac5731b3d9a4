// The triangles under a character's shadow: the map's candidates (a bit list
// over set 0) or the listed props' hit triangles whose ground-plane boxes
// meet the shadow's box, projected through the light's view and written as
// records into the shadow code's buffer.
#pragma once

#include <cstddef>

#include "game/collision/collision_world.h"
#include "port.h"

// What the shadow code gives a gather.
struct ShadowVolume {
    float transform[4][3];  // 0: the light's view, row-vector (p x M, last row the translation)
    float scaleU, scaleV;   // 48
    float nearDepth;        // 56: depth at or below: outcode 0x10
    float farDepth;         // 60: depth at or above: outcode 0x20
    float minX, maxX;       // 64: the ground-plane box
    float minZ, maxZ;       // 72
    CollisionTri* triangles;  // 80: the map's triangle array
    const u32* bitsEnd;       // 84: the end of the map's candidate bit list
};
static_assert(sizeof(ShadowVolume) == 88);
static_assert(offsetof(ShadowVolume, scaleU) == 48);
static_assert(offsetof(ShadowVolume, minX) == 64);
static_assert(offsetof(ShadowVolume, triangles) == 80);

// One projected vertex of a shadow triangle record (three make a record).
struct ShadowVertex {
    float u, v, depth;
    u32 outcode;
    u32 vertex;  // the vertex's address
};
static_assert(sizeof(ShadowVertex) == 20);

enum : u32 {
    SHADOW_RECORD_SIZE = 3 * sizeof(ShadowVertex),
    SHADOW_OUT_V_ABOVE = 0x01,
    SHADOW_OUT_U_BELOW = 0x02,
    SHADOW_OUT_V_BELOW = 0x04,
    SHADOW_OUT_U_ABOVE = 0x08,
    SHADOW_OUT_NEAR = 0x10,
    SHADOW_OUT_FAR = 0x20,
};

// The map's candidates (bit k of word w: triangle 32w + k of set 0, up to the
// volume's bitsEnd). Records are written from out while a whole record fits
// before outEnd (one ending exactly at outEnd does not count); returns the
// write position.
u8* collision_gatherMapTrisInBox(const u32* bits, u8* out, const ShadowVolume* volume, u8* outEnd);
// The hit triangles of the listed props (count of them), through their
// world-space vertices of this frame.
u8* collision_gatherPropTrisInBox(const u16* propIndexList, s32 count, u8* out, const ShadowVolume* volume,
                                  u8* outEnd);
