// The needle burst (object kind 6): twelve thin needles fly outward from a
// point in three rings of four, one ring about each axis, each fading as it
// travels; then the whole burst is removed.
#pragma once

#include <cstddef>

#include "game/core/math_vec.h"
#include "game/core/object.h"
#include "gfx/gfx_dl.h"
#include "port.h"

enum : s32 {
    NEEDLE_KIND = 6,
    NEEDLE_COUNT = 12,
    NEEDLE_REMOVED = -10,      // the burst's age once it has run out
    NEEDLE_DRAW_COMMANDS = 7,  // display-list commands (fourteen words) per needle
};

struct Needle {
    FixedMatrix matrices[2];  // 0: one per frame parity
    float angle[3];           // 128: degrees
    float speed;              // 140
    float offset;             // 144: along the needle
    u16 age;                  // 148
    u16 life;                 // 150
    u8 order;                 // 152: 0 the usual rotation, 1 needle_rotationAlt
    u8 pad153[7];
};
static_assert(offsetof(Needle, angle) == 128);
static_assert(offsetof(Needle, age) == 148);
static_assert(offsetof(Needle, order) == 152);
static_assert(sizeof(Needle) == 160);

struct NeedleBurst {
    ObjectHeader head;        // 0
    FixedMatrix matrices[2];  // 16: the burst's position, one per frame parity
    float position[3];        // 144
    float crossScale;         // 156: the needles' y and z
    float lengthScale;        // 160: along the needle
    Needle* needles;          // 164: NEEDLE_COUNT from the top of the heap
    s16 age;                  // 168: frame ticks
    s16 life;                 // 170
};
static_assert(offsetof(NeedleBurst, position) == 144);
static_assert(offsetof(NeedleBurst, needles) == 164);
static_assert(offsetof(NeedleBurst, age) == 168);
static_assert(sizeof(NeedleBurst) == 172);

extern const DisplayListCommand needle_leadList[];
extern const DisplayListCommand needle_trailList[];

void fx_createKind6(s32 speedBase, s32 life, s32 lifeJitterMask, float x, float y, float z, float crossScale,
                    float lengthScale);
void needle_update(ObjectHeader* inst, ObjectHeader* next);
DisplayListCommand* needle_draw(DisplayListCommand* gfx, ObjectHeader* inst, s32 view);
// The alternative rotation order of the third ring.
void needle_rotationAlt(FloatMatrix* m, float x, float y, float z);
