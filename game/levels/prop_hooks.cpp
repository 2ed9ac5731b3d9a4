#include "game/levels/prop_hooks.h"

#include "game/Effects/effects_pending_levels.h"
#include "game/core/math_convert.h"
#include "game/core/math_trig.h"
#include "game/player/player_record.h"
#include "game/sound/music.h"
#include "port_calltrace.h"
#include "port_ram.h"

GAME_BSS2 u8 levelhook_inArea;

s32 prop_projectPoint(const float* m, float* marginX, float* marginY, float x, float y, float z, float near, float far,
                      float fx, float fy) {
    // Row r of a column-major matrix: m[r], m[4 + r], m[8 + r], m[12 + r].
    auto row = [&](s32 r) { return m[r] * x + m[4 + r] * y + m[8 + r] * z + m[12 + r]; };
    float depth = -row(2);
    if (depth < near || depth > far) return 1;
    float ax = row(0), ay = row(1);
    if (ax < 0.0f) ax = -ax;
    if (ay < 0.0f) ay = -ay;
    if (depth < ax * fx || depth < ay * fy) return 1;
    if (marginX != nullptr) *marginX = 1.0f - ax * fx / depth;
    if (marginY != nullptr) *marginY = 1.0f - ay * fy / depth;
    return 0;
}

enum : s32 {
    AREA_X = -2418,
    AREA_Z = 1775,
    AREA_FLOOR = 2301,        // the view at this height or above is in the area
    AREA_RADIUS_SQ = 1440000, // 1200 around (AREA_X, AREA_Z)
    DRIFT_TOP = 1583,         // particles drift below this height
    DRIFT_RADIUS_SQ = 810000, // 900 around the same point
    DRIFT_RADIUS = 900,
    SONG_AREA = 95,
    SONG_LEVEL = 15,
    SONG_SECOND = 16,
};

void levelhook_areaMusic(s32 player) {
    const Player* p = player_get(player);
    s32 px = math_truncToInt(p->eye[0]), py = math_truncToInt(p->eye[1]), pz = math_truncToInt(p->eye[2]);
    s32 dx = px - AREA_X, dz = pz - AREA_Z;
    s32 d2 = dx * dx + dz * dz;
    bool inside = py >= AREA_FLOOR && d2 < AREA_RADIUS_SQ;
    if (inside && !levelhook_inArea) {
        music_play(SONG_AREA, SONG_LEVEL, 6);
        music_stop(SONG_SECOND, 4);
        levelhook_inArea = 1;
    } else if (!inside && levelhook_inArea) {
        music_play(SONG_LEVEL, SONG_AREA, 4);
        music_play(SONG_SECOND, 0, 3);
        levelhook_inArea = 0;
    }
    if (py < DRIFT_TOP && d2 < DRIFT_RADIUS_SQ && (port_traced_random_next() & 0xE000) == 0) {
        s32 d = (s32)(port_traced_random_next() % DRIFT_RADIUS);
        u32 a = port_traced_random_next() & 0xFF;
        s32 x = AREA_X + math_truncToInt((float)d * math_cosByte(a));
        s32 z = AREA_Z + math_truncToInt((float)d * math_sinByte(a));
        drift_create((s32)(port_traced_random_next() & 1), (s16)x, DRIFT_TOP, (s16)z, 7, 1200, 37, 10, 30, 3, 8);
    }
}

void levelhook_none(s32) {}
