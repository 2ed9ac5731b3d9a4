// The props' per-frame passes: distance fades and the visible lists of each
// view, the update and contact passes, the attached effects, the matrices
// and drawing of each view, removal, the props' own sounds and the release
// of collision data that a prop no longer needs.
//
// Where the pass state lives in the 160-byte Prop record:
//   collision (79)  hit flags: PROP_HIT_* below
//   flags (111)     view bits: PROP_VIEW_* (bit 7 and bit 5 are the loader's)
//   modelFlags (112) state flags: PROP_STATE_*
//   byte110         alpha (255 opaque)
//   byte143         removed (1) or in play (0)
//   word72          the fade value of each view, one byte a view
//   half84          fade speed
//   word108         draw distance (0 the views' default far distance, 1 the far limit)
//   half118         carried yaw (1/65536 turns)
//   byte142         fade enabled (0 none)
//   second          touch function; kindByte: touches by anyone allowed
//   the kind updates' work words, spin and motion: see prop_fields.h
// Side arrays: a contacts word (prop_levelWords, bit n = character n) and a
// collision countdown byte (prop_levelBytes) a prop.
#pragma once

#include "game/core/math_vec.h"
#include "game/core/prop.h"
#include "gfx/gfx_dl.h"
#include "port.h"

struct Character;
struct ObjectHeader;

enum : s32 {
    PROP_MAX = 256,            // prop indexes are bytes
    PROP_VIEWS = 4,
    PROP_CONTACT_SLOTS = 25,   // characters 0-24 leave contacts
    PROP_FADE_BAND = 200,      // the fade-out band before the draw distance
    PROP_FADE_STEP = 10,       // per tick toward the target of a fade speed
    PROP_FAR_DISTANCE = 40000, // draw distance 1
    PROP_COLLISION_HOLD = 30,  // frames a countdown prop keeps its collision data
    PROP_LINK_KIND = 2,        // level links of this kind chain props (entities = prop indexes)
    PROP_VERTEX_SEGMENT = 1,   // the segment a prop's list reads its vertices through
};

enum : u8 {
    PROP_HIT_DISTANCE_FADE = 0x01,
    PROP_HIT_CARRY_MASK = 0x0C,
    PROP_HIT_CARRY = 0x04,        // a character stands on it this frame
    PROP_HIT_KEEP_EFFECT = 0x10,
    PROP_HIT_TOUCHED = 0x80,
    PROP_HIT_FRAME_BITS = 0x8C,   // cleared after the contacts pass
    PROP_VIEW_BITS = 0x0F,
    PROP_VIEW_UPDATE = 0x40,
    PROP_VIEW_COUNTDOWN = 0x80,
    PROP_STATE_KEEP_COLLISION = 0x01,
    PROP_STATE_ALWAYS_UPDATE = 0x04,
    PROP_STATE_REMOVED = 0x08,
    PROP_STATE_GROUP_SHIFT = 4,   // the number of following props that share the visibility test
    PROP_GROUP_BOUNDS = 0x01,     // bit 8 of the group flags word, in its high byte
};

// One entry of a view's visible list.
struct PropVisible {
    u16 index;
    u16 distance;
};
static_assert(sizeof(PropVisible) == 4);

typedef void (*PropTouchRoutine)(Prop* prop, Character* ch);

extern s32 prop_trailingRemoved;
extern PropVisible prop_visible[PROP_VIEWS][PROP_MAX];
extern s32 prop_visibleCount[PROP_VIEWS];
extern ObjectHeader* prop_effects[PROP_MAX];
extern void* prop_collisionData[PROP_MAX];

// Whether a prop is out of play (no update, drawing or collision).
bool prop_isRemoved(const Prop* p);

// Level start: no effects, collision data or visible lists.
void prop_resetPasses();

void prop_updateForViews(s32 flag);
void prop_updateAll();
void prop_updateContacts(s32 flag);
void prop_processContacts();
void prop_updateViewVisibility();
void prop_prepareDraw();
void prop_ageBuffers();
DisplayListCommand* prop_drawView(DisplayListCommand* gfx, s32 flag, s32 v);
DisplayListCommand* prop_drawOne(DisplayListCommand* gfx, Prop* prop, const FixedMatrix* matrix, s32 v, s32 flag);

s32 prop_isTouchedBy(Prop* prop, s32 n);
s32 prop_firstToucher(Prop* prop);
s32 prop_remove(s32 index);
void prop_playSound(Prop* prop, s32 sound, s32 parameter, s32 flags, s32 volume = 0x7FFF, s32 pitch = 0,
                    s32 extra = 0);
// The volume and pitch (cents) of the prop's managed sound (prop_playSound's).
void prop_setSoundPitchVolume(Prop* prop, s32 volume, s32 cents);
void prop_buildMatrix(FloatMatrix* matrix, Prop* prop);
void prop_transformPoint(s32 index, float* x, float* y, float* z);
void prop_carryCharacter(Character* ch, s32 index);
void prop_floatUpdate(Prop* prop);

// The fade value of view v of a prop at that distance from the camera with
// draw distance d: 0 beyond d, a ramp over the last PROP_FADE_BAND units,
// else `current` moved toward 255 or 0 by the fade speed.
u8 prop_fadeAt(s32 distance, s32 d, u8 current, u16 fadeSpeed, u32 ticks);
