// The sphere-in-view test that the characters, props and effects use to skip
// what no view can see. The view matrix is row-vector (p x M): its third
// column gives the view depth, negative ahead of the camera; the view's four
// side planes are (a, b) pairs over (x', depth) and (y', depth). Without a
// view nothing is seen.
#include "game/collision/collision_cull.h"

#include <cmath>

#include "game/core/math_convert.h"
#include "game/core/view.h"
#include "port_ram.h"

namespace {

float column(const FloatMatrix* m, s32 c, float x, float y, float z) {
    return x * m->m[0][c] + y * m->m[1][c] + z * m->m[2][c] + m->m[3][c];
}

}  // namespace

s32 cull_sphereInView(const View* view, const FloatMatrix* matrix, float x, float y, float z, float radius,
                      float verticalRadius, float far) {
    if (view == nullptr || matrix == nullptr) return 0;
    float d = column(matrix, 2, x, y, z);
    if (d - radius > -view_defaultNear || d + radius < -far) return 0;
    float u = column(matrix, 0, x, y, z), w = column(matrix, 1, x, y, z);
    for (s32 k = 0; k < 2; k++)
        if (-radius > view->cullPlanes[k].x * u + view->cullPlanes[k].z * d) return 0;
    for (s32 k = 2; k < 4; k++)
        if (-verticalRadius > view->cullPlanes[k].y * w + view->cullPlanes[k].z * d) return 0;
    s32 depth = math_roundToInt(d);
    return depth == 0 ? 1 : depth;
}

s32 cull_sphereInViewMatrix(const FloatMatrix* m, s32, float x, float y, float z, float a, float b, float depthLimit) {
    const float(*r)[4] = m->m;
    float scale = sqrtf(r[0][3] * r[0][3] + r[1][3] * r[1][3] + r[2][3] * r[2][3]);
    if (scale == 0.0f) return 0;
    float depth = column(m, 3, x, y, z) / scale;
    float reach = a > b ? a : b;
    if (depth > depthLimit || depth + reach < 0.0f) return 0;
    const float half = 0.70710677f;
    float ratioX = sqrtf(r[0][0] * r[0][0] + r[1][0] * r[1][0] + r[2][0] * r[2][0]) / scale;
    float ratioY = sqrtf(r[0][1] * r[0][1] + r[1][1] * r[1][1] + r[2][1] * r[2][1]) / scale;
    float u = column(m, 0, x, y, z) / scale, v = column(m, 1, x, y, z) / scale;
    if (fabsf(u) - a * half * ratioX > depth || fabsf(v) - b * half * ratioY > depth) return 0;
    s32 d = math_roundToInt(depth);
    return d == 0 ? 1 : d;
}
