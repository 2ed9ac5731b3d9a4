// The tether (object kind 70): a flat band from a fixed point A to a point B
// that a hook keeps on a character, its position or a point of one of its
// joints. The character effects start it as their kind 21 and link it to the
// character; cutscene events signal that effect kind to start and stop.
#pragma once

#include <cstddef>

#include "game/core/math_vec.h"
#include "game/core/object.h"
#include "game/levels/effect_objects.h"
#include "gfx/gfx_dl.h"
#include "gfx/gfx_geometry.h"
#include "port.h"

struct Character;

enum : s32 {
    TETHER_KIND = 70,
    TETHER_FIXED_SIZE = 200,
    TETHER_LIST = 0,
    TETHER_OWNER_TAG = 255,
    TETHER_HOOK_NONE = -1,
    TETHER_HOOK_POSITION = 0,
    TETHER_HOOK_JOINT = 1,
    TETHER_TYPE_PLAIN = 0,
    TETHER_TYPE_LINKED = 1,   // a character effect's band: its link goes with it
    TETHER_EFFECT_KIND = 21,  // the character effect kind that starts one
    TETHER_SIGNAL_START = 1,
    TETHER_SIGNAL_STOP = 2,
};

enum : u32 {
    TETHER_ACTIVE = 0x01,
};

// The caller's creation bytes, point A to the type byte.
struct TetherParams {
    Vec3f a;             // 0: the fixed end
    Vec3f b;             // 12: the end the hook keeps
    s8 hook;             // 24: TETHER_HOOK_*
    u8 pad25[3];
    float textureScale;  // 28: texture repeats per unit of length
    u8 type;             // 32: TETHER_TYPE_*
    u8 pad33[3];
};
static_assert(sizeof(TetherParams) == 36);

struct Tether {
    ObjectHeader head;
    u32 flags;              // 16: TETHER_ACTIVE
    u32 second;             // 20
    TetherParams p;         // 24
    u8 vertices[2][4][16];  // 60: one set per frame parity
    float length;           // 188: |A - B|
    CharacterRef ref;       // 192: the character the hook follows (written by the caller)
    // The caller's extra bytes follow: the joint and the point in its space.
};
static_assert(sizeof(void*) == 4);
static_assert(offsetof(Tether, p) == 24);
static_assert(offsetof(Tether, vertices) == 60);
static_assert(offsetof(Tether, length) == 188);
static_assert(sizeof(Tether) == TETHER_FIXED_SIZE);

// The joint hook's data, in the caller's extra bytes.
struct TetherJoint {
    u8 joint;
    u8 pad[3];
    Vec3f offset;   // in the joint's space
};
static_assert(sizeof(TetherJoint) == 16);

Tether* dbobj_createTether(const TetherParams* params, s32 extraBytes);
TetherJoint* dbobj_tetherJoint(Tether* t);
void dbobj_updateTether(ObjectHeader* inst, ObjectHeader* next);
s32 dbobj_tetherToPosition(Tether* t);
s32 dbobj_tetherToJoint(Tether* t);
void dbobj_onTetherMessage(ObjectHeader* inst, void* data, s32 message);
void dbobj_killTether(ObjectHeader* inst);
void dbobj_deleteTether(ObjectHeader* inst);

// Signal 1 (start) or 2 (stop) to the character's effects of kind 21 (and
// those of its group); 1 when any of them answered.
s32 dbobj_signalTetherStart(Character* ch);
s32 dbobj_stopEffectKind21(Character* ch);

// The two per-view colour tables that the HUD writes for the band (3 bytes a
// view): environment colour A and primitive colour B.
enum : s32 {
    HUD_VIEW_COLOUR_TABLES = 2,
    HUD_VIEWS = 4,
};
extern u8 hudViewColours[HUD_VIEW_COLOUR_TABLES][HUD_VIEWS][3];

// The band's four corners, turned toward the eye, half width 8.4.
void dbobj_tetherCorners(Tether* t, const Vec3f* eye, GfxInputVertex* out);
DisplayListCommand* dbobj_drawTether(DisplayListCommand* gfx, ObjectHeader* inst, s32 view);

struct Character;
// Character effect kind 21: a band from a fixed point of the level to joint 6
// of the character (left out: the fixed point and the texture scale are not
// given). Null.
Tether* dbobj_startCharacterTether(Character* ch);
