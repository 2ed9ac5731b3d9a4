// The electric arc (object kind 64): a discharge along a cubic Bezier curve
// from a start to an end point, its inner points pushed sideways at random
// and re-drawn at random intervals; a hook keeps its start on a character.
#pragma once

#include <cstddef>

#include "game/core/math_vec.h"
#include "game/core/object.h"
#include "game/levels/effect_objects.h"
#include "gfx/gfx_dl.h"
#include "gfx/gfx_geometry.h"
#include "port.h"

enum : s32 {
    ARC_KIND = 64,
    ARC_FIXED_SIZE = 136,
    ARC_CURVE_SIZE = 52,
    ARC_HOOK_NONE = -1,
    ARC_HOOK_CHARACTER = 0,
    ARC_HOOK_JOINT = 1,
    ARC_TYPE_FOLLOW = 2,   // data: ArcFollowData
};

enum : u8 {
    ARC_TIMED = 0x01,
};

// The creation bytes.
struct ArcParams {
    s16 life;            // 0: ticks, counted with ARC_TIMED
    u8 flags;            // 2
    u8 pad3;
    Vec3f control[4];    // 4: P0 start, P1 and P2 inner, P3 end
    s8 hook;             // 52: ARC_HOOK_*
    u8 pad53[3];
    s32 count;           // 56: curve points between the ends
    float jitter;        // 60: largest sideways offset
    s16 regenMin;        // 64: ticks until the next zigzag, at least
    s16 regenRange;      // 66: ... plus 0 to this many
    u8 colour[4];        // 68: environment colour
    u8 type;             // 72: kill, delete and message hooks
    u8 pad73[3];
    float width;         // 76: half width of the drawn band
};
static_assert(offsetof(ArcParams, control) == 4);
static_assert(offsetof(ArcParams, hook) == 52);
static_assert(offsetof(ArcParams, colour) == 68);
static_assert(sizeof(ArcParams) == 80);

// One point of the curve table: its parameter, the curve point, its tangent
// and two unit vectors across it.
struct ArcCurvePoint {
    float t;
    Vec3f point;
    Vec3f tangent;
    Vec3f side1;
    Vec3f side2;
};
static_assert(sizeof(ArcCurvePoint) == ARC_CURVE_SIZE);

struct Arc {
    ObjectHeader head;
    ArcParams p;             // 16
    void* data;              // 96: the creator's data, after the tables
    float step;              // 100: 1 / (n + 1)
    s16 regenTimer;          // 104: ticks
    u8 pad106[2];
    void* glows[2];          // 108: the end glows at P0 and P3
    void* frameBlocks[4];    // 116
    s32 vertexBlockSize;     // 132: n x 48 + 96
    // Then the curve table (n points) and the jagged points (n + 2, the ends
    // included), then the creator's data.
};
static_assert(sizeof(void*) == 4);
static_assert(offsetof(Arc, p) == 16);
static_assert(offsetof(Arc, data) == 96);
static_assert(offsetof(Arc, glows) == 108);
static_assert(sizeof(Arc) == ARC_FIXED_SIZE);

// The data of an arc that follows a character: the character, the byte
// angles of its effect point, and for the joint hook the joint and the point
// in its space.
struct ArcFollowData {
    CharacterRef ref;   // 0
    u8 yaw;             // 8
    u8 pitch;           // 9
    u8 joint;           // 10
    u8 pad11;
    Vec3f offset;       // 12
};
static_assert(sizeof(ArcFollowData) == 24);

ArcCurvePoint* dbobj_arcCurve(Arc* arc);
Vec3f* dbobj_arcPoints(Arc* arc);

Arc* dbobj_createArc(const ArcParams* params, s32 extraBytes, s32 ownerTag, s32 list);
void dbobj_arcBuildBasis(Arc* arc);
void dbobj_arcJitter(Arc* arc);
void dbobj_updateArc(ObjectHeader* inst, ObjectHeader* next);
void dbobj_onArcMessage(ObjectHeader* inst, void* data, s32 message);
// Hooks: 0 the arc goes; *rebuild is set when the curve must be worked out again.
s32 dbobj_arcFollowCharacter(Arc* arc, s32* rebuild);
s32 dbobj_arcFollowJoint(Arc* arc, s32* rebuild);
void dbobj_thirdPoints(const Vec3f* a, const Vec3f* b, Vec3f* out1, Vec3f* out2);
// The character's effect point for two byte angles, and the direction of
// length given by its effect box.
void dbobj_characterEffectPoint(Character* ch, s32 yaw, s32 pitch, Vec3f* point, Vec3f* direction);

// The colour block of an arc shot from a character: a 16-bit word holding
// red (high byte) and green (low byte), blue, and the alpha.
struct DbSparkColour {
    u16 colour;
    u8 level;
    u8 alpha;
};
static_assert(sizeof(DbSparkColour) == 4);
// An arc from the character's effect point (two byte angles) to whatever the
// ray along them hits, its start kept on the character; life -1 lasts (300
// ticks, not counted) until the character goes. Null without a model this
// frame or when the ray hits nothing.
struct Character;
Arc* dbobj_spawnFromCharacter(Character* ch, s32 yaw, s32 pitch, s32 life, float jitter, float width, s32 count,
                              s32 regenMin, s32 regenRange, const DbSparkColour* colour, s32 ownerTag, s32 list);

// Kill and delete: the type's hook (an arc of a chain segment clears the
// chain's live arc), the end glows killed, the frame blocks released, then
// the default.
void dbobj_killArc(ObjectHeader* inst);
void dbobj_deleteArc(ObjectHeader* inst);
// A band along the jagged points, three vertices across each point.
DisplayListCommand* dbobj_drawArc(DisplayListCommand* gfx, ObjectHeader* inst, s32 view);
// The geometry of one cross-section: the point minus the side vector, the
// point, the point plus it; the side is dir x (eye - point) at the width.
void dbobj_arcCrossSection(const Vec3f* point, const Vec3f* dir, const Vec3f* eye, float width, GfxInputVertex* out);
