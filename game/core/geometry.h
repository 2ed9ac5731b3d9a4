// Geometry queries (rays against spheres, segments, triangles, view boxes,
// the clipped screen projection, world bounds) and small routines that other
// modules ask of props, objects and animated sprites.
#pragma once

#include "game/core/math_vec.h"
#include "port.h"

// dir is a unit vector. 1 when the ray meets the sphere with its entry point
// ahead of the origin (from inside the sphere, "enter" is the forward exit).
s32 math_raySphere(const Vec3f* origin, const Vec3f* dir, const Vec3f* centre, Vec3f* enter, float radius,
                   Vec3f* exit, float* tEnter, float* tExit);
s32 math_segmentHitsSphere(const Vec3f* origin, const Vec3f* dir, const Vec3f* centre, Vec3f* enter, float radius,
                           float length, Vec3f* exit, float* tEnter, float* tExit);
void math_closestPointOnSegment(const Vec3f* start, const Vec3f* delta, const Vec3f* point, Vec3f* out, float* t);
// Corners p0, p1, p2 as shorts x, y, z; 0 when two corners are equal.
s32 math_triangleAxes(const s16 tri[9], Vec3f* axisA, Vec3f* axisB, Vec3f* normal);
// The truncated depth of a box around the point when it lies in the view
// box, else 0.
s32 math_pointInViewBox(const FloatMatrix* m, float x, float y, float z, float halfX, float halfY, float near,
                        float far, float limitX, float limitY);
// 1 with the screen position when the point lies in front of the view and
// nearer than 6000 units; z, w and invDepth may be null.
s32 view_projectPointClipped(const Vec3f* p, float screen[2], float* z, float* w, float* invDepth, u8 view);
s32 math_insideWorldBounds(const Vec3f* p);
// y · T[trunc(100 · x · scale)]; the caller keeps the index in range.
extern const float* math_scaleTable;
float math_scaledTableValue(float x, float y, float scale);
// 1 when the 16-bit view mask at byte 2 of the record names no active view.
s32 view_isMaskedOut(const void* record);

// 1 for a negative hit index (level geometry), else bit 7 of the prop's flags.
s32 prop_hitFlag(s32 index);
// Message 45 to every object kind: swap references from one record to another.
void object_sendSwapReferences(void* a, void* b);

// Animation rows of 12 bytes, the frame count in the byte at offset 4.
extern const u8* objsprite_animationTable;
enum : u32 {
    OBJSPRITE_STEP_REPORT_END = 1,  // past the end: report it, nothing else
    OBJSPRITE_STEP_STOP_END = 2,
    OBJSPRITE_STEP_BOUNCE = 4,
    OBJSPRITE_STEP_IGNORE_START = 8,
    OBJSPRITE_STEP_STOP_START = 16,
};
// counter (16.16 frames) += frame ticks · speed, then the end rules of mode.
u32 objsprite_stepAnimation(s32 anim, s32* speed, s32* counter, u8 mode);

// Character routines (headings are 16-bit, 65,536 to the turn).
struct Character;
// The heading as a byte angle, a quarter turn on.
s32 character_headingByteAngle(const Character* ch);
// The heading less the behaviour record's heading offset, as a byte angle.
s32 character_headingByteRelative(const Character* ch);
// Turns a character into a corpse (a fading one outside multiplayer, unless
// its class keeps it).
void character_makeCorpse(Character* ch);
// The character of an id (255: ch itself) when it has joint matrices.
Character* character_getIfModelled(s32 id, Character* ch);

// A tuning hook: the value is used as given.
s32 debug_tweakValue(s32 slot, const char* name, s32 min, s32 max, s32 value);
