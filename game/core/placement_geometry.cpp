/*
 * Turns a placement's shape, sizes and angles into answers about the space it covers, and searches
 * the placement records by example. The geometry functions switch on the two shape bits, with the
 * point shape as the default case. The random functions draw from the traced generator, so the
 * number and order of draws per shape are part of their behaviour. Cylinder and box points in 3-D
 * go through placement_fromLocal, which applies yaw and pitch; the ground-plane version turns
 * boxes by yaw alone. The search depends on placement_records and placement_count being set
 * beforehand.
 */
#include "game/core/placement_geometry.h"

#include "game/core/math_convert.h"
#include "game/core/math_trig.h"
#include "port_ram.h"
#include "port/port_calltrace.h"

GAME_BSS Placement* placement_records;
GAME_BSS s32 placement_count;

namespace {

const float PLACEMENT_PI = 3.1415927f;
const float PLACEMENT_TWO_PI = 6.2831855f;
// The game's sphere "volume" is a·a·a·π/3 (a weight, not a true volume).
const float PLACEMENT_THIRD_PI = 1.0471976f;
// 256 / 360: degrees to byte angles.
const float PLACEMENT_DEGREES_TO_BYTE = 0.7111111f;

// The low two bits hold the shape and the bits above them the kind: 0x16 is kind 5, shape 2, a
// box.
u8 placement_shape(const Placement* p) { return p->kindShape & PLACEMENT_SHAPE_MASK; }

// The volume's local point (lateral w, up y', forward v) turned by the
// placement's two rotation pairs and moved to its position: the inverse of
// the frame the zone test takes a world point into, so that an unturned
// volume stands upright.
void placement_fromLocal(const Placement* p, float w, float up, float v, Vec3f* out) {
    // d is the forward distance after the pitch turn; the yaw turn then splits d and w between x
    // and z. With both sines 0 and both cosines 1 the result is the position plus (w, up, v).
    float d = p->cosPitch * v + p->sinPitch * up;
    out->x = p->x + p->sinYaw * d + p->cosYaw * w;
    out->y = p->y + p->cosPitch * up - p->sinPitch * v;
    out->z = p->z + p->cosYaw * d - p->sinYaw * w;
}

u32 placement_word(const Placement* p, u32 offset) {
    // Copied as raw bytes, so the comparison is bitwise whatever type the field has.
    u32 w;
    memcpy(&w, (const u8*)p + offset, 4);
    return w;
}

}  // namespace

void placement_randomPointXZ(const Placement* p, float* x, float* z, float* top, float* bottom) {
    switch (placement_shape(p)) {
    case PLACEMENT_CYLINDER:
    case PLACEMENT_SPHERE: {
        // The angle is drawn before the radius; swapping them would change the points that a given
        // random sequence yields. The radius is linear in its draw, not area-weighted, so points
        // gather towards the centre.
        u32 a = port_traced_random_next() & 0xFF;
        float r = p->sizeA * port_traced_random_float();
        *x = p->x + r * math_cosByte(a);
        *z = p->z - r * math_sinByte(a);
        *top = (float)(p->y + p->sizeB);
        *bottom = placement_shape(p) == PLACEMENT_SPHERE ? (float)(p->y - p->sizeB) : (float)p->y;
        return;
    }
    case PLACEMENT_BOX: {
        // Yaw in degrees becomes a byte angle: 90 gives 64, and the mask wraps -90 from -64 to
        // 192.
        u32 b = (u32)math_truncToInt(p->yaw * PLACEMENT_DEGREES_TO_BYTE) & 0xFF;
        // sizeA and sizeC are half extents: with sizeA 10, a draw of 0.75 gives 2 * 10 * 0.75 - 10
        // = 5.
        float lx = 2.0f * p->sizeA * port_traced_random_float() - p->sizeA;
        float lz = 2.0f * p->sizeC * port_traced_random_float() - p->sizeC;
        float c = math_cosByte(b), s = math_sinByte(b);
        *x = p->x + lx * c + lz * s;
        *z = p->z + lz * c - lx * s;
        *top = (float)(p->y + p->sizeB);
        *bottom = (float)p->y;
        return;
    }
    default:
        *x = p->x;
        *z = p->z;
        *top = (float)(p->y + p->sizeB);
        *bottom = (float)(p->y - p->sizeB);
        return;
    }
}

void placement_randomPoint(const Placement* p, Vec3f* out) {
    switch (placement_shape(p)) {
    case PLACEMENT_SPHERE: {
        // Separate statements fix the order of the draws, which C++ leaves open for the arguments
        // of one call.
        float u1 = port_traced_random_float();
        float u2 = port_traced_random_float();
        float u3 = port_traced_random_float();
        math_directionFromAngles(out, u1 * PLACEMENT_TWO_PI, u2 * PLACEMENT_TWO_PI, u3 * p->sizeA);
        out->x += p->x;
        out->y += p->y;
        out->z += p->z;
        return;
    }
    case PLACEMENT_CYLINDER: {
        // Radius, angle and height are drawn in this order. The height runs from the base upwards,
        // not around the centre.
        float rho = p->sizeA * port_traced_random_float();
        u32 t = port_traced_random_next() & 0xFF;
        float up = p->sizeB * port_traced_random_float();
        placement_fromLocal(p, rho * math_sinByte(t), up, rho * math_cosByte(t), out);
        return;
    }
    case PLACEMENT_BOX: {
        float lx = 2.0f * p->sizeA * port_traced_random_float() - p->sizeA;
        float up = p->sizeB * port_traced_random_float();
        float lz = 2.0f * p->sizeC * port_traced_random_float() - p->sizeC;
        placement_fromLocal(p, lx, up, lz, out);
        return;
    }
    default:
        out->x = p->x;
        out->y = p->y;
        out->z = p->z;
        return;
    }
}

float placement_area(const Placement* p) {
    float a = p->sizeA;
    switch (placement_shape(p)) {
    case PLACEMENT_CYLINDER:
    case PLACEMENT_SPHERE: return PLACEMENT_PI * a * a;
    // Half extents of 10 and 5 cover 20 by 10, and 4 * 10 * 5 gives that 200.
    case PLACEMENT_BOX: return 4.0f * a * p->sizeC;
    default: return 1.0f;
    }
}

float placement_volume(const Placement* p) {
    float a = p->sizeA;
    switch (placement_shape(p)) {
    case PLACEMENT_CYLINDER: return PLACEMENT_PI * a * a * p->sizeB;
    case PLACEMENT_SPHERE: return a * a * a * PLACEMENT_THIRD_PI;
    case PLACEMENT_BOX: return a * p->sizeC * p->sizeB;
    default: return 1.0f;
    }
}

Placement* placement_findInRange(s32 first, s32 last, u32 select, const Placement* tmpl) {
    if (tmpl == nullptr) return nullptr;
    // The bounds may come in either order: 8 and 3 search records 3 to 7. A range left empty by
    // the clamping returns null.
    s32 from = first < last ? first : last;
    s32 to = first < last ? last : first;
    if (to > placement_count) to = placement_count;
    if (from < 0) from = 0;
    bool all = (select & PLACEMENT_MATCH_ALL) != 0;
    Placement* found = nullptr;
    for (s32 i = from; i < to; i++) {
        const Placement* r = &placement_records[i];
        // One result per selected field, in the order of the select bits.
        struct Test {
            u32 bit;
            bool same;
        };
        // The results are worked out before the select bits are looked at, so the whole template
        // must be readable, even its unselected fields. Positions must be exactly equal.
        const Test tests[] = {
            {PLACEMENT_MATCH_POSITION, r->x == tmpl->x && r->y == tmpl->y && r->z == tmpl->z},
            {PLACEMENT_MATCH_SIZES, r->sizeA == tmpl->sizeA && r->sizeB == tmpl->sizeB},
            {PLACEMENT_MATCH_WORD12, placement_word(r, 12) == placement_word(tmpl, 12)},
            {PLACEMENT_MATCH_WORD16, placement_word(r, 16) == placement_word(tmpl, 16)},
            {PLACEMENT_MATCH_STATE, r->state == tmpl->state},
            // The template holds the kind itself, the record kind << 2 | shape.
            {PLACEMENT_MATCH_KIND, (r->kindShape >> 2) == tmpl->kindShape},
            {PLACEMENT_MATCH_FLAGS, r->flags == tmpl->flags},
            {PLACEMENT_MATCH_SUBKIND, r->subKind == tmpl->subKind},
            {PLACEMENT_MATCH_VALUE_A, r->valueA == tmpl->valueA},
            {PLACEMENT_MATCH_VALUE_B, r->valueB == tmpl->valueB},
            {PLACEMENT_MATCH_EMITTER, r->valueC == tmpl->valueC},
        };
        // With no field bit selected, any stays false and every stays true: the call then finds
        // nothing in the default mode, but the last record of the range with PLACEMENT_MATCH_ALL.
        bool any = false, every = true;
        for (const Test& t : tests) {
            if (!(select & t.bit)) continue;
            any |= t.same;
            every &= t.same;
        }
        if (all ? every : any) found = &placement_records[i];
    }
    return found;
}
