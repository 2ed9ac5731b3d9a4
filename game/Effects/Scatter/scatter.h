// Scatter layouts: a number of like pieces thrown around a point. Four
// layouts (a line, a ring, a horizontal fan and a vertical fan) compute where
// each piece sits and at which byte angle; a row of the shared scatter
// spawner table spawns the piece there and may stop the layout by returning
// 0. The rows belong to the effects that use them; the table only gathers
// them so that the layouts can be shared.
#pragma once

#include "game/core/math_vec.h"
#include "port.h"

enum : s32 {
    SCATTER_ROWS = 26,
    SCATTER_MODE_LINE = 0,
    SCATTER_MODE_RING = 1,
    SCATTER_MODE_FAN = 2,
    SCATTER_MODE_VERTICAL_FAN = 3,
};

// A piece spawner: the layout mode, the piece index, the piece's byte angle
// (0 for the line), the piece point, the layout centre (the line's start),
// the radius (0 for the line), the caller's extra value, the base angle of
// the layout, and the caller's two words and byte (by convention the owner
// tag of the spawned objects). Returns non-zero to go on, 0 to stop.
typedef s32 (*ScatterRowFn)(s32 mode, s32 index, s32 angle, const Vec3f* point, const Vec3f* centre, float radius,
                            float extra, s32 baseAngle, void* word0, s32 word1, s32 byte);

extern ScatterRowFn ScatterSpawnerTable[SCATTER_ROWS];

s32 scatter_call(ScatterRowFn row, s32 mode, s32 index, s32 angle, const Vec3f* point, const Vec3f* centre,
                 float radius, float extra, s32 baseAngle, void* word0, s32 word1, s32 byte);
// `count` pieces on a circle from startAngle, angleStep apart.
s32 scatter_ring(s32 startAngle, s32 angleStep, s32 count, s32 row, const Vec3f* centre, float radius, float extra,
                 void* word0, s32 word1, s32 byte);
// `count` pieces (a float: a fraction gives one more piece, the last beyond
// the end) evenly from start to end.
void scatter_line(s32 row, void* word0, s32 word1, s32 byte, float startX, float startY, float startZ, float endX,
                  float endY, float endZ, float count, float extra);
// `count` pieces at random byte angles between the two bounds (the arc from
// the smaller to the larger, never the wrap-around one).
s32 scatter_fan(s32 angleA, s32 angleB, s32 count, s32 row, const Vec3f* centre, float radius, float extra,
                void* word0, s32 word1, s32 byte);
// The same in the vertical plane through `heading`: angle 0 along the heading,
// 64 straight below the centre, 192 straight above.
s32 scatter_verticalFan(s32 heading, s32 angleA, s32 angleB, s32 count, s32 row, const Vec3f* centre, float radius,
                        float extra, void* word0, s32 word1, s32 byte);

enum : s32 {
    SCATTER_BURST_PIECES = 3,
    SCATTER_BURST_STEP = 85,  // a third of a turn
};
static const float SCATTER_BURST_RADIUS = 80.0f;
// A ring of three scatter pieces of row 0 round the point (radius 80),
// passing the value on as their byte.
void fx_scatterBurst(float x, float y, float z, s32 value);
