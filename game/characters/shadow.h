// Projected character shadows: the per-map settings, the shadow state, and
// the clipping of ground triangles into the light's projection volume.
#pragma once

#include "game/collision/collision_shadow.h"
#include "gfx/gfx_dl.h"
#include "port.h"

enum : s32 {
    SHADOW_PICTURE_SIZE = 64,  // the picture is 64 x 64, one byte per pixel
    SHADOW_MAX_PER_FRAME = 8,
    SHADOW_CLIP_PLANES = 10,
    SHADOW_CLIP_MAX = 16,      // vertices a clipped piece can reach (9 from a triangle)
    SHADOW_PIECES = 4,
};

struct ShadowSettings {
    s32 budgetMax;        // budget above which the shadow distance shrinks
    s32 growBelow;        // budget below which it grows
    s32 budgetMin;        // lowest budget
    s32 depthScale;       // depth translation of the shadow viewport, in 1024ths
    u8 lightsOff;         // 1: the default light, no point lights
    u8 perCharacter;      // shadows per character, one per light
    u8 steepLight;        // 1: the light stays at least 30 degrees above the character
    u8 visibleOnly;       // 1: only map triangles of the visible list
    float lightScale;     // scale of the default light offset and the light range
};
static_assert(sizeof(ShadowSettings) == 24);

// Working vertex of the clipper: the volume coordinates and the world position.
struct ShadowClipVertex {
    float u, v, depth;
    s16 x, y, z;
    s16 pad;
};
static_assert(sizeof(ShadowClipVertex) == 20);

// The display vertex of the shadow's ground triangles.
struct ShadowDisplayVertex {
    s16 x, y, z;
    u16 flag;
    s16 s, t;  // 1/32 texel
    u8 r, g, b, a;
};
static_assert(sizeof(ShadowDisplayVertex) == 16);

extern ShadowSettings shadowSettings;
extern ShadowVolume shadowVolume;  // the volume of the shadow being built
extern float shadowDarkness;       // darkness of the shadow being built (0 to 185)
extern s32 shadowBudget;           // ground vertices the coming frame may use
extern float shadowDistance;       // how far past the character the volume reaches
extern float shadowDefaultLight[3];  // the default light's offset from the character
// The picture the silhouettes are drawn into and the ground reads.
// The two shadow masks of the zones (bit n = character slot n, slots 0..7).
extern u8 shadow_zoneMasks[2];
extern u8 shadowPicture[SHADOW_PICTURE_SIZE * SHADOW_PICTURE_SIZE];

// The shadows of the qualifying characters of view 0.
DisplayListCommand* shadow_drawAll(DisplayListCommand* gfx, s32 view);
// Non-zero when the character may cast a shadow (its distance from the
// player, at least 1); fills its half extents.
s32 shadow_prepare(s32 slot, s32 player, float* ex, float* ey, float* ez);
// Half extents of the posed character.
void shadow_measureExtent(s32 slot, float* ex, float* ey, float* ez);
// Sets up the light, the volume and the picture projection of shadow n;
// the light distance, 0 when there is no shadow.
float shadow_project(s32 slot, s32 n, float ex, float ey, float ez, float previous);
DisplayListCommand* shadow_renderSilhouette(DisplayListCommand* gfx, s32 slot, s32 n, s32 view);
// The map's triangles under (x, z) in the volume, as vertex records; their count.
s32 shadow_gatherMapPolygons(s32 x, s32 z, s32 half, ShadowVertex* buffer, ShadowVolume* volume,
                             const ShadowVertex* limit);
// The hit triangles of the props under (x, z) appended after soFar records;
// the total count. The IfAny form does nothing in a level without props.
s32 shadow_gatherPropPolygons(s32 x, s32 z, s32 half, ShadowVertex* buffer, ShadowVolume* volume,
                              const ShadowVertex* limit, s32 soFar);
s32 shadow_gatherPropPolygonsIfAny(s32 x, s32 z, s32 half, ShadowVertex* buffer, ShadowVolume* volume,
                                   const ShadowVertex* limit, s32 soFar);

// Sets the shadow settings of a map.
void shadow_reset(s32 map);
// Clips ground triangle records (count 3) into the volume and writes display
// vertices; ends[i] is the vertex count after piece i (all four the same
// without split, else the four quadrants around the volume's axis).
void shadow_clipPolygon(const ShadowVertex* records, s32 count, ShadowDisplayVertex* out, s32 ends[SHADOW_PIECES],
                        s32 split);
// One Sutherland-Hodgman pass against plane 0 to 9; returns the out count.
s32 shadow_clipAgainstPlane(const ShadowClipVertex* in, s32 count, s32 plane, ShadowClipVertex* out);
