// The level geometry's view culling: set 0's tree walked against a view's
// frustum (skipping the nodes its leaf cannot see), the visible leaves'
// triangles marked, and the level display list copied keeping only the
// triangle commands with a visible triangle, the render state between them
// held back and written once before the next kept triangle.
#pragma once

#include "game/core/math_vec.h"
#include "gfx/gfx_dl.h"
#include "port.h"

// What the culling reads of a view: its camera matrix (rotation rows and
// translation), the projection's two ratios negated and the depth limit
// (view space looks down -z, so the limit is negative).
struct CullFrustum {
    FloatMatrix view;
    float ratioX, ratioY;
    float nearLimit;
};
static_assert(sizeof(CullFrustum) == 76);
static_assert(offsetof(CullFrustum, ratioX) == 64);
static_assert(offsetof(CullFrustum, nearLimit) == 72);

enum : u32 {
    CULL_OUT_LEFT = 1,    // w < 0 outside
    CULL_OUT_RIGHT = 2,   // u >= 0 outside
    CULL_OUT_TOP = 4,     // w >= 0 outside
    CULL_OUT_BOTTOM = 8,  // u < 0 outside
    CULL_OUT_FAR = 16,
    CULL_OUT_BEHIND = 32,
};

// Each player view's frustum, rebuilt before its level list is copied.
extern CullFrustum cull_viewFrusta[4];

struct View;

// 0 when the sphere at (x, y, z) lies outside the view (in front of its near
// plane, beyond far, or outside a side plane: radius for the two horizontal
// ones, verticalRadius for the two vertical ones); otherwise its view depth,
// rounded (negative ahead of the camera; 1 for 0, 0x7FFFFFFF out of range).
// matrix: the view's camera matrix.
s32 cull_sphereInView(const View* view, const FloatMatrix* matrix, float x, float y, float z, float radius,
                      float verticalRadius, float far);

// The same against a view given only by its projecting matrix (p x M; the
// last column gives the depth ahead of the eye, scaled as the first two):
// 0 when the box of extents a (across) and b (up) around the centre lies
// beyond depthLimit, behind the eye or outside a side (the extents taken at
// 0.70710677 against the matrix's two projection ratios); otherwise its
// depth, rounded (1 for 0).
s32 cull_sphereInViewMatrix(const FloatMatrix* m, s32 unused, float x, float y, float z, float a, float b,
                            float depthLimit);

// The outcode of a world point against the frustum.
u32 cull_outcode(const CullFrustum* f, float x, float y, float z);
// View v's frustum from its camera and projection matrices of this frame.
void cull_viewFrustum(s32 v, CullFrustum* out);
DisplayListCommand* gfx_copyLevelDlCulled(DisplayListCommand* source, DisplayListCommand* gfx, void* frustum,
                                          s32 unusedA, s32 unusedB, s32 viewBit);

// A prop's geometry list copied for drawing, with the triangles that lie
// wholly outside one side of the view dropped. The side test and the layout
// of the matrix record are not given (left out): the list is copied whole up
// to its end command, so nothing is lost. Returns the end of the copy.
DisplayListCommand* cull_clipGeometryList(const DisplayListCommand* source, DisplayListCommand* gfx,
                                          const void* matrixRecord, s32 unused3, s32 unused4, s32 vertexBase);

// The world culling's per-level limit word, set for each view before it is drawn.
extern s32 collision_cullLimit;
