// Reflections of characters: the surface list and its mirrored matrices.
#include "game/characters/character_reflections.h"

#include "game/characters/character_prepare.h"
#include "game/core/math_vec.h"
#include "port_ram.h"

GAME_BSS2 ReflectionEntry reflectionEntries[REFLECTION_ENTRIES];
GAME_BSS2 u8 reflectionCount;

enum : s32 {
    MIRROR_FADE_IN_HEIGHT = 10,  // a placement mirror fades in over its lowest 10 units
    COLLAPSE_JOINTS = 32,        // joints the part bits can name
};

void character_clearSurfaceList() { reflectionCount = 0; }

// The alpha of the reflection from the subject's distance to the plane.
static s32 mirror_alpha(s32 mode, float distance, float nearDist, float farDist, s32 maxAlpha) {
    if (distance > farDist) return 0;
    if (distance >= nearDist) {
        if (farDist == nearDist) return maxAlpha;  // no fade range: nothing to divide by
        return (s32)((float)maxAlpha - (distance - nearDist) * (float)maxAlpha / (farDist - nearDist));
    }
    if (mode == REFLECTION_MIRROR && distance < (float)MIRROR_FADE_IN_HEIGHT) {
        // Below the plane the fade-in would turn negative: nothing shows.
        s32 a = (s32)((float)maxAlpha / 10.0f * distance);
        return a > 0 ? a : 0;
    }
    return maxAlpha;
}

static void mirror_source(const void* source, s32 i, s32 sourceIsFixed, FloatMatrix* m) {
    if (sourceIsFixed) {
        mtx_fixedToFloat(m, (const FixedMatrix*)source + i);
        return;
    }
    *m = ((const FloatMatrix*)source)[i];
    m->m[0][3] = m->m[1][3] = m->m[2][3] = 0.0f;
    m->m[3][3] = 1.0f;
}

// The lost parts of a character shrink to their joints in the mirror as in
// the character itself.
static void mirror_collapseParts(const Character* ch, FloatMatrix* out, s32 count) {
    s32 last = character_getBoneCount(ch->kind) - 1;
    if (last > COLLAPSE_JOINTS - 1) last = COLLAPSE_JOINTS - 1;
    if (last > count - 1) last = count - 1;
    for (s32 n = last; n >= 0; n--) {
        if (!(ch->partBits >> n & 1)) continue;
        for (s32 r = 0; r < 3; r++)
            for (s32 c = 0; c < 3; c++) out[n].m[r][c] = 0.0f;
    }
}

void character_buildMirrorMatrices(Character* ch, ReflectionEntry* entry, s32 mode, const void* source, float planeX,
                                   float planeY, float planeZ, float angle, float subjectX, float subjectY,
                                   float subjectZ, float nearDist, float farDist, s32 maxAlpha, void* out, s32 count,
                                   s32 sourceIsFixed, s32 outputFixed) {
    (void)subjectZ;
    FloatMatrix* dst = (FloatMatrix*)out;
    FloatMatrix flip;
    s32 alpha;
    if (mode == REFLECTION_MIRROR || mode == REFLECTION_LIQUID) {
        mtx_scale(&flip, 1.0f, -1.0f, 1.0f);
        for (s32 i = 0; i < count; i++) {
            FloatMatrix m;
            mirror_source(source, i, sourceIsFixed, &m);
            mtx_multiply(&m, &flip, &dst[i]);
            dst[i].m[3][1] = 2.0f * planeY - m.m[3][1];
        }
        alpha = mirror_alpha(mode, subjectY - planeY, nearDist, farDist, maxAlpha);
    } else if (mode == REFLECTION_WALL) {
        FloatMatrix r1, r2, a, b;
        mtx_rotationDegrees(&r1, 0.0f, -angle, 0.0f);
        mtx_rotationDegrees(&r2, 0.0f, angle, 0.0f);
        mtx_scale(&flip, -1.0f, 1.0f, 1.0f);
        // The plane's turn undone, x negated, the turn done again.
        mtx_multiply(&r1, &flip, &a);
        mtx_multiply(&a, &r2, &b);
        for (s32 i = 0; i < count; i++) {
            FloatMatrix m;
            mirror_source(source, i, sourceIsFixed, &m);
            m.m[3][0] -= planeX;
            m.m[3][1] -= planeY;
            m.m[3][2] -= planeZ;
            mtx_multiply(&m, &b, &dst[i]);
            dst[i].m[3][0] += planeX;
            dst[i].m[3][1] += planeY;
            dst[i].m[3][2] += planeZ;
        }
        s32 d = math_approxDistance2i((s32)planeX, (s32)planeZ, (s32)subjectX, (s32)subjectZ);
        alpha = mirror_alpha(mode, (float)d, nearDist, farDist, maxAlpha);
    } else {
        return;
    }
    entry->alpha = (u8)alpha;
    if (ch != nullptr && ch->partBits != 0) mirror_collapseParts(ch, dst, count);
    if (outputFixed)
        for (s32 i = 0; i < count; i++) {
            FloatMatrix m = dst[i];
            mtx_toFixedTruncated(&m, (FixedMatrix*)&dst[i]);
        }
}
