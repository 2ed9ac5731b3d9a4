// The triangles under a character's shadow: the map's candidates (a bit list over set 0) or the listed props' hit
// triangles whose ground-plane boxes meet the shadow's box, projected through the light's view and written as
// records into the shadow code's buffer.

#include "game/collision/collision_shadow.h"

#include <cstring>

#include "game/collision/collision_props.h"
#include "game/core/prop.h"
#include "port_ram.h"

namespace {

float absf(float a) { return a < 0.0f ? -a : a; }

bool inBox(const ShadowVolume* vol, const CollisionBounds& b) {
    return b.minX <= vol->maxX && b.maxX >= vol->minX && b.minZ <= vol->maxZ && b.maxZ >= vol->minZ;
}

void project(const ShadowVolume* vol, const s16* p, u32 address, ShadowVertex* out) {
    const float(*t)[3] = vol->transform;
    float x = p[0], y = p[1], z = p[2];
    float depth = x * t[0][2] + y * t[1][2] + z * t[2][2] + t[3][2];
    float u = (x * t[0][0] + y * t[1][0] + z * t[2][0] + t[3][0]) * vol->scaleU;
    float v = (x * t[0][1] + y * t[1][1] + z * t[2][1] + t[3][1]) * vol->scaleV;
    u32 code = 0;
    if (depth <= vol->nearDepth) code |= SHADOW_OUT_NEAR;
    if (depth >= vol->farDepth) code |= SHADOW_OUT_FAR;
    if (!(absf(u) <= -depth)) code |= u < 0.0f ? SHADOW_OUT_U_BELOW : SHADOW_OUT_U_ABOVE;
    if (!(absf(v) <= -depth)) code |= v < 0.0f ? SHADOW_OUT_V_BELOW : SHADOW_OUT_V_ABOVE;
    *out = {u, v, depth, code, address};
}

// Projects one triangle and writes its record at *write when it faces the
// light and is not wholly outside; false once the buffer has no room left
// for a record (nothing is written then).
bool emit(const ShadowVolume* vol, const CollisionTri& t, u32 base, u8** write, u8* outEnd) {
    ShadowVertex r[3];
    for (s32 k = 0; k < 3; k++) {
        // The record keeps the address the vertex was read from (a prop's
        // absolute references are not offsets into its vertices).
        const s16* p = collision_vertex(base, t.v[k]);
        project(vol, p, (u32)(uintptr_t)p, &r[k]);
    }
    if (r[0].outcode & r[1].outcode & r[2].outcode) return true;
    if ((r[0].u - r[2].u) * (r[0].v - r[1].v) >= (r[0].u - r[1].u) * (r[0].v - r[2].v)) return true;
    if (*write >= outEnd || (size_t)(outEnd - *write) <= SHADOW_RECORD_SIZE) return false;
    memcpy(*write, r, SHADOW_RECORD_SIZE);
    *write += SHADOW_RECORD_SIZE;
    return true;
}

}  // namespace

u8* collision_gatherMapTrisInBox(const u32* bits, u8* out, const ShadowVolume* vol, u8* outEnd) {
    u8* write = out;
    const CollisionBounds* bounds = collision_setBounds[COLLISION_SET_MAP];
    s32 count = collision_setCount[COLLISION_SET_MAP];
    if (bits == nullptr || vol->triangles == nullptr || bounds == nullptr) return write;
    for (const u32* w = bits; w < vol->bitsEnd; w++) {
        if (*w == 0) continue;
        for (s32 k = 0; k < 32; k++) {
            s32 i = 32 * (s32)(w - bits) + k;
            if (!(*w >> k & 1) || i >= count || !inBox(vol, bounds[i])) continue;
            if (!emit(vol, vol->triangles[i], 0, &write, outEnd)) return write;
        }
    }
    return write;
}

u8* collision_gatherPropTrisInBox(const u16* propIndexList, s32 count, u8* out, const ShadowVolume* vol, u8* outEnd) {
    u8* write = out;
    const CollisionTri* tris = collision_setTriangles[COLLISION_SET_PROPS];
    const CollisionBounds* bounds = collision_setBounds[COLLISION_SET_PROPS];
    if (tris == nullptr || bounds == nullptr) return write;
    for (s32 i = 0; i < count; i++) {
        s32 n = propIndexList[i];
        const u8* vertices = collision_propVertices(n);
        if (vertices == nullptr || n >= prop_count) continue;
        const Prop* p = &prop_array[n];
        for (u32 t = p->firstHitPoly; t < p->firstHitPoly + p->hitPolyCount; t++) {
            if (!inBox(vol, bounds[t])) continue;
            if (!emit(vol, tris[t], (u32)(uintptr_t)vertices, &write, outEnd)) return write;
        }
    }
    return write;
}
