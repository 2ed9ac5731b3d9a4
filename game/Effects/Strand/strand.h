// Strands (object kind 51): a rope, cable or beam of ten points between two
// end points, drawn as a ribbon that faces the viewer. End-point hooks place
// the ends each frame; a shape hook lays the points along the chord:
// straight, as an upright half circle, hanging with a given length, or
// hanging and swinging with spring motion.
#pragma once

#include <cstddef>

#include "game/core/math_vec.h"
#include "game/core/object.h"
#include "port.h"

struct Character;

enum : s32 {
    STRAND_KIND = 51,
    STRAND_POINTS = 10,
    STRAND_END_HOOKS = 2,
    STRAND_SHAPES = 6,
    STRAND_RENDERS = 2,
    STRAND_CLASSES = 3,
    STRAND_FRAME_BLOCK = 960,
    STRAND_IMAGE = 54,
};

enum : u8 {
    STRAND_TIMED = 0x01,
    STRAND_RESET = 0x02,   // the next shape step snaps the points
    STRAND_LOST_A = 0x04,
    STRAND_LOST_B = 0x08,
    STRAND_HIDDEN = STRAND_RESET | STRAND_LOST_A | STRAND_LOST_B,
};

struct StrandTemplate {
    u8 flags;          // 0
    u8 byte1;
    s16 timer;         // 2: frame ticks (STRAND_TIMED)
    Vec3f endA;        // 4
    Vec3f endB;        // 16
    s8 endAHook;       // 28: -1 none
    s8 endBHook;       // 29
    u8 renderHook;     // 30
    u8 byte31;
    float halfWidth;   // 32
    s8 shapeHook;      // 36: -1 none
    u8 pad37[3];
    float length;      // 40
    float spring;      // 44
    float keep;        // 48
    u8 classId;        // 52
    u8 pad53[3];
};
static_assert(offsetof(StrandTemplate, endA) == 4);
static_assert(offsetof(StrandTemplate, endAHook) == 28);
static_assert(offsetof(StrandTemplate, halfWidth) == 32);
static_assert(offsetof(StrandTemplate, length) == 40);
static_assert(offsetof(StrandTemplate, classId) == 52);
static_assert(sizeof(StrandTemplate) == 56);

struct StrandPoint {
    Vec3f position;
    Vec3f velocity;
};

struct Strand {
    ObjectHeader head;                 // 0
    StrandTemplate t;                  // 16
    StrandPoint points[STRAND_POINTS]; // 72: from end A to end B
    float sag;                         // 312: 2 length^2 / pi^2
    s32 textureStep;                   // 316: Q12
    void* frameBlocks[4];              // 320: one per view
    u8 extra[8];                       // 336: the end-point hooks' data
};
static_assert(sizeof(void*) == 4);
static_assert(offsetof(Strand, points) == 72);
static_assert(offsetof(Strand, sag) == 312);
static_assert(offsetof(Strand, frameBlocks) == 320);
static_assert(offsetof(Strand, extra) == 336);

enum : u32 { STRAND_FIXED_SIZE = offsetof(Strand, extra) };

// The extra data of end-point hook 0.
struct StrandCharacterEnd {
    Character* character;
    u8 id;
    u8 pad[3];
};

// What a render hook fills.
struct StrandRender {
    u32 geometryClear, geometrySet;
    u8 env[4], prim[4];
    u32 renderWord;
    s32 renderRow;
    s32 combinePreset;
};

typedef s32 (*StrandEndHook)(Strand* s, Vec3f* point, s32 isEndA);
typedef s32 (*StrandShapeHook)(Strand* s);
typedef s32 (*StrandRenderHook)(Strand* s, StrandRender* out);
extern const StrandEndHook strand_endHooks[STRAND_END_HOOKS];
extern const StrandShapeHook strand_shapeHooks[STRAND_SHAPES];
extern const StrandRenderHook strand_renderHooks[STRAND_RENDERS];
extern const DisplayListCommand strand_leadList[];
extern const DisplayListCommand strand_trailList[];

Strand* fx_createKind51(const StrandTemplate* t, s32 extraSize, s32 ownerTag, s32 list, float scale);

void strand_update(ObjectHeader* inst, ObjectHeader* next);
DisplayListCommand* strand_draw(DisplayListCommand* gfx, ObjectHeader* inst, s32 view);
void strand_onMessage(ObjectHeader* inst, void* data, s32 code);
void strand_kill(ObjectHeader* inst);
void strand_delete(ObjectHeader* inst);

s32 strand_endAtCharacter(Strand* s, Vec3f* point, s32 isEndA);
s32 strand_shapeStraight(Strand* s);
s32 strand_shapeArc(Strand* s);
s32 strand_shapeHanging(Strand* s);
s32 strand_shapeSwinging(Strand* s);
s32 strand_shapeAlongX(Strand* s);
s32 strand_shapeTestLine(Strand* s);
s32 strand_renderPlain(Strand* s, StrandRender* out);
s32 strand_renderTinted(Strand* s, StrandRender* out);
