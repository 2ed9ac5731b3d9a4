// Scatter layouts: a number of like pieces thrown around a point.

#include "game/Effects/Scatter/scatter.h"
#include "game/Effects/CutsceneFx/cutscenefx.h"
#include "game/Effects/PipeExplode/pipeexplode.h"
#include "game/Effects/TwinBarrel/twinbarrel.h"
#include "game/Effects/GroundSlam/groundslam.h"

#include "game/Effects/Drip/drip.h"

#include "game/Effects/PresetBurst/burst.h"
#include "game/core/math_random.h"
#include "game/core/math_trig.h"
#include "game/objects/fxcallbacks.h"
#include "game/objects/spritespray.h"
#include "game/objects/stomp.h"
#include "port_calltrace.h"

namespace {

// Row 11: a particle system of a burst preset along the piece's angle; word 0
// is the burst data, word 1 the preset.
s32 scatterrow_burstSystem(s32, s32, s32 angle, const Vec3f* point, const Vec3f*, float, float, s32, void* word0,
                           s32 word1, s32) {
    return fx_scatterBurstSystem(point, angle, 0, (const BurstData*)word0, word1);
}

// Rows 5 and 6: the dust puff and the pebble along the piece's angle; the
// byte is the owner tag.
s32 scatterrow_dustPuff(s32, s32, s32 angle, const Vec3f* point, const Vec3f*, float, float, s32, void*, s32,
                        s32 byte) {
    return fx_scatterDustPuff(point, angle, byte);
}
s32 scatterrow_pebble(s32, s32, s32 angle, const Vec3f* point, const Vec3f*, float, float, s32, void*, s32, s32 byte) {
    return fx_scatterPebble(point, angle, byte);
}

// Row 21: a small particle-system burst along the piece's two angles: the
// layout's base angle as the yaw and the piece's angle as the pitch, which in
// a vertical fan is the direction from the centre to the piece.
s32 scatterrow_smallSystem(s32, s32, s32 angle, const Vec3f* point, const Vec3f*, float, float, s32 baseAngle, void*,
                           s32, s32 byte) {
    return fx_scatterSmallSystem(point, baseAngle, angle, byte);
}

}  // namespace

// The rows of the effects not built yet are empty.
ScatterRowFn ScatterSpawnerTable[SCATTER_ROWS] = {
    /* 0 */ nullptr,
    /* 1 */ scatterrow_systemsBySine,
    /* 2 */ scatter_ribbonPiece,
    /* 3 */ scatterrow_spriteCone,
    /* 4 */ scatter_spriteRow,
    /* 5 */ scatterrow_dustPuff,
    /* 6 */ scatterrow_pebble,
    /* 7 */ nullptr,
    /* 8 */ scatter_kind44Streak,
    /* 9 */ pipeexplode_spawnPellet,
    /* 10 */ pipeexplode_spawnDebris,
    /* 11 */ scatterrow_burstSystem,
    /* 12 */ scatter_presetSpriteRow,
    /* 13 */ nullptr,
    /* 14 */ stomp_scatterDust,
    /* 15 */ stomp_scatterDebris,
    /* 16 */ stomp_scatterDustLight,
    /* 17 */ scatter_rowSparkParticle,
    /* 18 */ scatter_rowModelChip,
    /* 19 */ groundslam_spawnDust,
    /* 20 */ groundslam_spawnClod,
    /* 21 */ scatterrow_smallSystem,
    /* 22..24 */ nullptr, nullptr, nullptr,
    /* 25 */ scatter_puffParticle,
};

namespace {

float byteSin(s32 a) { return math_cosByteWrapped(a - 64); }
float byteCos(s32 a) { return math_cosByteWrapped(a); }

// A row index outside the table runs nothing.
ScatterRowFn scatter_row(s32 row) { return (u32)row < SCATTER_ROWS ? ScatterSpawnerTable[row] : nullptr; }
bool scatter_rowValid(s32 row) { return (u32)row < SCATTER_ROWS; }

}  // namespace

s32 scatter_call(ScatterRowFn row, s32 mode, s32 index, s32 angle, const Vec3f* point, const Vec3f* centre,
                 float radius, float extra, s32 baseAngle, void* word0, s32 word1, s32 byte) {
    return row(mode, (s16)index, angle, point, centre, radius, extra, baseAngle, word0, word1, byte);
}

s32 scatter_ring(s32 startAngle, s32 angleStep, s32 count, s32 row, const Vec3f* centre, float radius, float extra,
                 void* word0, s32 word1, s32 byte) {
    if (!scatter_rowValid(row)) return 0;
    ScatterRowFn fn = scatter_row(row);
    s32 angle = startAngle;
    for (s32 i = 0; i < (s16)count; i++) {
        Vec3f p = {centre->x + byteSin(angle) * radius, centre->y, centre->z + byteCos(angle) * radius};
        if (fn != nullptr &&
            scatter_call(fn, SCATTER_MODE_RING, i, angle, &p, centre, radius, extra, startAngle, word0, word1, byte) ==
                0)
            break;
        angle = (angle + angleStep) & 255;
    }
    return 0;
}

void scatter_line(s32 row, void* word0, s32 word1, s32 byte, float startX, float startY, float startZ, float endX,
                  float endY, float endZ, float count, float extra) {
    if (!scatter_rowValid(row) || count < 2.0f) return;
    ScatterRowFn fn = scatter_row(row);
    const Vec3f start = {startX, startY, startZ};
    const float n = count - 1.0f;
    const Vec3f step = {(endX - startX) / n, (endY - startY) / n, (endZ - startZ) / n};
    Vec3f p = start;
    float remaining = count;
    for (s32 i = 0; remaining > 0.0f; i++) {
        if (fn != nullptr &&
            scatter_call(fn, SCATTER_MODE_LINE, i, 0, &p, &start, 0.0f, extra, 0, word0, word1, byte) == 0)
            return;
        p.x += step.x, p.y += step.y, p.z += step.z;
        remaining -= 1.0f;
    }
}

s32 scatter_fan(s32 angleA, s32 angleB, s32 count, s32 row, const Vec3f* centre, float radius, float extra,
                void* word0, s32 word1, s32 byte) {
    if (!scatter_rowValid(row)) return 0;
    ScatterRowFn fn = scatter_row(row);
    s32 lo = angleA < angleB ? angleA : angleB;
    u32 span = (u32)(angleA > angleB ? angleA - angleB : angleB - angleA) + 1;
    for (s32 i = 0; i < (s16)count; i++) {
        s32 angle = (s32)((lo + math_randomBelow(span)) & 255);
        Vec3f p = {centre->x + byteSin(angle) * radius, centre->y, centre->z + byteCos(angle) * radius};
        if (fn != nullptr &&
            scatter_call(fn, SCATTER_MODE_FAN, i, angle, &p, centre, radius, extra, angleA, word0, word1, byte) == 0)
            break;
    }
    return 0;
}

s32 scatter_verticalFan(s32 heading, s32 angleA, s32 angleB, s32 count, s32 row, const Vec3f* centre, float radius,
                        float extra, void* word0, s32 word1, s32 byte) {
    if (!scatter_rowValid(row)) return 0;
    ScatterRowFn fn = scatter_row(row);
    const float hs = byteSin(heading), hc = byteCos(heading);
    s32 lo = angleA < angleB ? angleA : angleB;
    u32 span = (u32)(angleA > angleB ? angleA - angleB : angleB - angleA) + 1;
    for (s32 i = 0; i < (s16)count; i++) {
        s32 u = (s32)((lo + math_randomBelow(span)) & 255);
        float cu = byteCos(u);
        Vec3f p = {centre->x + hs * cu * radius, centre->y - byteSin(u) * radius, centre->z + hc * cu * radius};
        if (fn != nullptr && scatter_call(fn, SCATTER_MODE_VERTICAL_FAN, i, u, &p, centre, radius, extra, heading,
                                          word0, word1, byte) == 0)
            break;
    }
    return 0;
}

// A ring of three pieces of row 0 round the point at radius 80; the value
// goes on as the pieces' byte.
void fx_scatterBurst(float x, float y, float z, s32 value) {
    const Vec3f centre = {x, y, z};
    scatter_ring(0, SCATTER_BURST_STEP, SCATTER_BURST_PIECES, 0, &centre, SCATTER_BURST_RADIUS, 0.0f, nullptr, 0, value);
}
