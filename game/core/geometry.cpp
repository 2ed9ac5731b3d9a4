/*
 * Answers spatial questions for other modules and carries out small steps on animated sprites,
 * props, objects and characters. The sphere tests are layered: the segment test runs the ray test,
 * then judges the two distances it returns against the segment's length. Callers keep the results
 * and the animation counters; the two table pointers defined here must be set before the scaled
 * lookup and the sprite stepping read them. Projection, view masks and stepping also depend on the
 * current view, player count and frame ticks.
 */
#include "game/core/geometry.h"

#include "game/characters/character_find.h"
#include "game/characters/character_slots.h"
#include "game/characters/character_face.h"
#include "game/characters/character_look.h"
#include "gfx/gfx_dl.h"
#include "game/characters/animation.h"
#include "game/characters/character_draw.h"
#include "game/characters/character_kinds.h"
#include "game/characters/character_prepare.h"
#include "game/characters/character_death.h"
#include "game/characters/character_chain.h"
#include "game/characters/character_head.h"
#include "game/characters/shadow.h"
#include "game/characters/character_reflections.h"
#include "game/characters/character_status.h"
#include "game/characters/character_extras.h"
#include "game/characters/character_fade.h"
#include "game/characters/character_bounds.h"
#include "game/characters/character_update.h"
#include "game/core/math_convert.h"
#include "game/core/object.h"
#include "game/core/prop.h"
#include "game/core/view.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "port_fpu.h"
#include "port_ram.h"

GAME_BSS const float* math_scaleTable;
GAME_BSS const u8* objsprite_animationTable;

namespace {

enum : u32 {
    GEOMETRY_ANIM_ROW = 12,        // bytes per animation row
    GEOMETRY_ANIM_FRAMES = 4,      // the row's frame count byte
    GEOMETRY_VIEW_MASK = 2,        // the record's 16-bit view mask
    GEOMETRY_SWAP_MESSAGE = 45,
    GEOMETRY_CORPSE_STATE = 3,
    GEOMETRY_CORPSE_CLASS = 5,
    GEOMETRY_CORPSE_MAP = 51,     // the map on which a corpse only changes its state
    GEOMETRY_ANY_ID = 255,
};

// Classes that stay as corpses instead of fading out.
bool geometry_keepsCorpse(u32 classId) { return classId == 21 || classId == 1 || classId == 5; }

// The far limit of the clipped projection, in view depth units.
const float GEOMETRY_PROJECT_FAR = 6000.0f;
// Screen positions run this many pixels past each half size, so points just
// off the edge still place sprites that reach onto the screen.
const float GEOMETRY_PROJECT_MARGIN = 5.0f;
const float GEOMETRY_WORLD_HALF = 19500.0f;
const float GEOMETRY_WORLD_FLOOR = -9500.0f;

// The unit of t is the length of dir: a distance when dir is a unit vector, a fraction of the
// segment when it is a segment's delta.
void geometry_along(const Vec3f* origin, const Vec3f* dir, float t, Vec3f* out) {
    out->x = origin->x + t * dir->x;
    out->y = origin->y + t * dir->y;
    out->z = origin->z + t * dir->z;
}

}  // namespace

s32 math_raySphere(const Vec3f* origin, const Vec3f* dir, const Vec3f* centre, Vec3f* enter, float radius,
                   Vec3f* exit, float* tEnter, float* tExit) {
    Vec3f d;
    vec_subtract(centre, origin, &d);
    float h = vec_dot(dir, &d);
    // By Pythagoras, the squared distance from the centre to the ray's line; this holds only for a
    // unit dir. On a miss no output is written.
    float q = vec_dot(&d, &d) - h * h;
    float r2 = radius * radius;
    if (q > r2) return 0;
    float s = port_sqrtf(r2 - q);
    // Swaps the two crossings when the near one lies behind the origin. From inside, with h = 1
    // and s = 3, s becomes -3, so tEnter is 4 and tExit is -2.
    if (h < s) s = -s;
    *tEnter = h - s;
    *tExit = h + s;
    geometry_along(origin, dir, *tEnter, enter);
    geometry_along(origin, dir, *tExit, exit);
    Vec3f ahead;
    vec_subtract(enter, origin, &ahead);
    // A sphere wholly behind the origin returns 0 here, though the outputs have already been
    // filled in.
    return vec_dot(&ahead, dir) >= 0.0f ? 1 : 0;
}

s32 math_segmentHitsSphere(const Vec3f* origin, const Vec3f* dir, const Vec3f* centre, Vec3f* enter, float radius,
                           float length, Vec3f* exit, float* tEnter, float* tExit) {
    if (!math_raySphere(origin, dir, centre, enter, radius, exit, tEnter, tExit)) return 0;
    if (*tEnter < 0.0f && *tExit < 0.0f) return 0;
    // A negative exit with a forward entry means the origin is inside the sphere, which counts as
    // a hit whatever the length.
    if (*tEnter >= 0.0f && *tExit < 0.0f) return 1;
    // The comparison is strict, so a segment that just reaches the surface does not hit.
    return length > *tEnter ? 1 : 0;
}

void math_closestPointOnSegment(const Vec3f* start, const Vec3f* delta, const Vec3f* point, Vec3f* out, float* t) {
    float len2 = vec_dot(delta, delta);
    // The parameter is handed out before clamping, so callers can tell when the point lies beyond
    // an end: on a segment from x = 0 to 10, a point at x = 15 gives t = 1.5 and out at x = 10. A
    // zero-length segment gives t = 0 and its start.
    float u = len2 == 0.0f ? 0.0f : (vec_dot(delta, point) - vec_dot(delta, start)) / len2;
    if (t != nullptr) *t = u;
    if (len2 == 0.0f || u < 0.0f)
        *out = *start;
    else if (u > 1.0f)
        vec_add(start, delta, out);
    else
        geometry_along(start, delta, u, out);
}

s32 math_triangleAxes(const s16 tri[9], Vec3f* axisA, Vec3f* axisB, Vec3f* normal) {
    auto same = [&](s32 i, s32 j) {
        return tri[3 * i] == tri[3 * j] && tri[3 * i + 1] == tri[3 * j + 1] && tri[3 * i + 2] == tri[3 * j + 2];
    };
    if (same(0, 1) || same(1, 2) || same(0, 2)) return 0;
    // Both edges leave the middle corner, p1. Crossing the first edge with the normal then gives
    // axisA, in the triangle's plane and at right angles to axisB; none of the three is scaled to
    // unit length.
    Vec3f e1 = {(float)(tri[0] - tri[3]), (float)(tri[1] - tri[4]), (float)(tri[2] - tri[5])};
    Vec3f e2 = {(float)(tri[6] - tri[3]), (float)(tri[7] - tri[4]), (float)(tri[8] - tri[5])};
    Vec3f n;
    vec_cross(&e1, &e2, &n);
    if (normal != nullptr) *normal = n;
    vec_cross(&e1, &n, axisA);
    *axisB = e1;
    return 1;
}

s32 math_pointInViewBox(const FloatMatrix* m, float x, float y, float z, float halfX, float halfY, float near,
                        float far, float limitX, float limitY) {
    float vx, vy, vz;
    mtx_transformPoint(m, &vx, &vy, &vz, x, y, z);
    // The view looks down negative z, so points in front get a positive depth. The half sizes
    // widen only the x and y tests; depth is tested at the point itself.
    float depth = -vz;
    if (depth < near || depth > far) return 0;
    if (vx - halfX > limitX || vx + halfX < -limitX) return 0;
    if (vy - halfY > limitY || vy + halfY < -limitY) return 0;
    return math_truncToInt(depth);
}

s32 view_projectPointClipped(const Vec3f* p, float screen[2], float* z, float* w, float* invDepth, u8 view) {
    float x, y, pz, pw;
    mtx_transformPointW(&view_cameraProjection[view], &x, &y, &pz, p->x, p->y, p->z, &pw);
    // The outputs z and w are written even for a rejected point, while invDepth and screen change
    // only on success.
    if (z != nullptr) *z = pz;
    if (w != nullptr) *w = pw;
    if (pw >= GEOMETRY_PROJECT_FAR || pw <= view_defaultNear || pw == 0.0f) return 0;
    float inv = 1.0f / pw;
    if (invDepth != nullptr) *invDepth = inv;
    const View* v = &view_views[view];
    screen[0] = v->centreX + (v->halfWidth + GEOMETRY_PROJECT_MARGIN) * x * inv;
    // Subtracted because screen y grows downwards while view y grows upwards.
    screen[1] = v->centreY - (v->halfHeight + GEOMETRY_PROJECT_MARGIN) * y * inv;
    return 1;
}

s32 math_insideWorldBounds(const Vec3f* p) {
    return port_fabsf(p->x) <= GEOMETRY_WORLD_HALF && port_fabsf(p->z) <= GEOMETRY_WORLD_HALF &&
           p->y >= GEOMETRY_WORLD_FLOOR && p->y <= GEOMETRY_WORLD_HALF;
}

float math_scaledTableValue(float x, float y, float scale) {
    return y * math_scaleTable[math_truncToInt(100.0f * x * scale)];
}

s32 view_isMaskedOut(const void* record) {
    s32 active = playerCountMinusOne + 1;
    if (active <= 0) return 1;
    u16 mask = *(const u16*)((const u8*)record + GEOMETRY_VIEW_MASK);
    // Keeps one bit for each active view: with two players the filter is 3, so a mask of 4 counts
    // as masked out.
    return (mask & ((1u << active) - 1)) == 0 ? 1 : 0;
}

s32 prop_hitFlag(s32 index) {
    if (index < 0) return 1;
    return (prop_array[index].flags >> 7) & 1;
}

void object_sendSwapReferences(void* a, void* b) {
    // The message data lives on this function's stack, so it is valid only until the send returns.
    ObjectSwapData data = {a, b, ((u8*)a)[OBJECT_RECORD_ID_OFFSET], ((u8*)b)[OBJECT_RECORD_ID_OFFSET]};
    object_sendToAll(&data, GEOMETRY_SWAP_MESSAGE);
}

u32 objsprite_stepAnimation(s32 anim, s32* speed, s32* counter, u8 mode) {
    s32 frames = objsprite_animationTable[anim * GEOMETRY_ANIM_ROW + GEOMETRY_ANIM_FRAMES];
    // The last 16.16 position inside the final frame: 2 frames give 131071. Past this end the
    // report bit outranks stopping, stopping outranks bouncing, and with none of them set the
    // counter wraps.
    s32 end = frames * 65536 - 1;
    s32 c = *counter + (s32)game_frameTicks * *speed;
    *counter = c;
    if (c > end) {
        // The counter stays past the end and the speed is kept, so the caller has to deal with
        // both.
        if (mode & OBJSPRITE_STEP_REPORT_END) return 1;
        // The report bit is known to be clear here, so masking with it sets the speed to 0. A
        // bounce instead mirrors the overshoot: end + 100 becomes end - 100.
        if (mode & OBJSPRITE_STEP_STOP_END) {
            *speed = mode & OBJSPRITE_STEP_REPORT_END;
            *counter = end;
        } else if (mode & OBJSPRITE_STEP_BOUNCE) {
            *counter = end - c % end;
            *speed = -*speed;
            // This bit was ruled out above, so a bounce returns 0.
            return mode & OBJSPRITE_STEP_STOP_END;
        } else {
            while (c > end) c -= end;
            *counter = c;
        }
    } else if (c < 0) {
        // The counter is left negative, so a later step continues from there.
        if (mode & OBJSPRITE_STEP_IGNORE_START) return 0;
        if (mode & OBJSPRITE_STEP_STOP_START) {
            *speed = *counter = mode & OBJSPRITE_STEP_IGNORE_START;
        } else if (mode & OBJSPRITE_STEP_BOUNCE) {
            *counter = -c % end;
            *speed = -*speed;
        } else {
            while (c < 0) c += end;
            *counter = c;
        }
    }
    return 0;
}

// The mask wraps the quarter turn: a heading of 49152 gives 192 + 64 = 256, which becomes 0.
s32 character_headingByteAngle(const Character* ch) { return ((ch->heading / 256) + 64) & 0xFF; }

s32 character_headingByteRelative(const Character* ch) {
    if (ch->brain == nullptr) return ch->heading >> 8;
    // The 16-bit cast wraps the difference to the shorter way round, so the result is signed:
    // heading 0 with offset 16384 gives -64.
    return (s16)(ch->heading - ch->brain->moveHeadingOffset) >> 8;
}

void character_makeCorpse(Character* ch) {
    ch->kindMode = GEOMETRY_CORPSE_STATE;
    if (game_currentMap == GEOMETRY_CORPSE_MAP) return;
    // Multiplayer corpses stay whatever their class; those that stay take the corpse class and
    // have their behaviour state cleared.
    if (!game_multiplayer && !geometry_keepsCorpse(ch->classId)) {
        character_startFadeOut(ch);
        return;
    }
    ch->classId = GEOMETRY_CORPSE_CLASS;
    if (ch->brain != nullptr) ch->brain->state = 0;
}

Character* character_getIfModelled(s32 id, Character* ch) {
    // Needs a non-null ch even when another character is asked for, since its id is compared
    // first.
    if (id == GEOMETRY_ANY_ID || id == ch->id) return ch->joints != nullptr ? ch : nullptr;
    Character* other = character_findById(id);
    return other != nullptr && other->joints != nullptr ? other : nullptr;
}

// The limits do not clamp the value.
s32 debug_tweakValue(s32, const char*, s32, s32, s32 value) { return value; }
