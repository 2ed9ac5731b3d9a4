// The joint beam: an effect sprite (class 7) that runs from one of a
// character's two eye joints to the character with id 18 and hurts what it
// crosses; two bolts ride along it while it is aimed.
#pragma once

#include <cstddef>

#include "game/core/math_vec.h"
#include "game/Effects/fxsprite.h"
#include "game/levels/bolt.h"
#include "game/levels/effect_objects.h"
#include "port.h"

struct Character;

enum : s32 {
    JOINT_BEAM_CLASS = 7,
    JOINT_BEAM_TARGET_ID = 18,
    JOINT_BEAM_SIDES = 2,
    JOINT_BEAM_HIT_KIND = 0xA0038,
};

enum : u8 {
    JOINT_BEAM_AIMED = 0x01,   // the direction could be normalised
};

// The beam's data, in the effect sprite's data area. Its start and end are
// the sprite's head and tail points, its width and alpha the sprite's own.
struct JointBeamData {
    CharacterRef owner;    // 0
    CharacterRef target;   // 8: id 18, side at byte 13
    float phase[2];        // 16: the width and alpha oscillators, radians
    u8 flags;              // 24: JOINT_BEAM_AIMED
    u8 pad25[3];
    Bolt* bolts[2];        // 28
    void* sparkTask;       // 36
    void* glow;            // 40
    void* light;           // 44: a LightEffect
    Vec3f direction;       // 48: unit
    float length;          // 60
    float inverseLength;   // 64
};
static_assert(sizeof(void*) == 4);
static_assert(offsetof(JointBeamData, phase) == 16);
static_assert(offsetof(JointBeamData, bolts) == 28);
static_assert(offsetof(JointBeamData, direction) == 48);
static_assert(sizeof(JointBeamData) == 68);

static inline JointBeamData* jointBeam_of(FxSprite* s) { return (JointBeamData*)s->extra; }
static inline u8& jointBeam_side(JointBeamData* b) { return b->target.pad[0]; }

// The beam bolts' data: the owner and the beam.
struct JointBeamBoltData {
    CharacterRef owner;
    FxSprite* beam;
};

// The side tables: eye joint, hidden-part bit, and the eye and glow points
// in the joint's space.
extern const u8 jointBeam_eyeJoint[JOINT_BEAM_SIDES];
extern const u32 jointBeam_hiddenBit[JOINT_BEAM_SIDES];
extern const Vec3f jointBeam_eyeOffset[JOINT_BEAM_SIDES];
extern const Vec3f jointBeam_glowOffset[JOINT_BEAM_SIDES];

void dbobj_eyePoint(const Character* ch, s32 side, const Vec3f* offset, Vec3f* out);
s32 dbobj_updateJointBeam(FxSprite* beam);
// Stop request (message 67 {character, id, side}) to every effect sprite:
// the character's beams of that side end.
void dbobj_stopJointBeams(Character* ch, s32 side);
void dbobj_onJointBeamMessage(FxSprite* beam, void* data, s32 message);
