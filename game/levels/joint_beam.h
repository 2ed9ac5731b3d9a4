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
    JOINT_BEAM_LIFE = 300,
    // Effect-sprite update row of the beam: row 28 holds the ceiling drip's
    // fall, so the beam takes the free row 30.
    JOINT_BEAM_UPDATE = 30,
    JOINT_BEAM_GLOW_UPDATE = 29,      // effect-sprite update row of the glow
    JOINT_BEAM_GLOW_ROW = 10,         // the glow's class-3 handler row
    JOINT_BEAM_SPARK_UPDATE = 34,     // timed-task update row
    JOINT_BEAM_SPARK_TASK_KIND = 32,
    JOINT_BEAM_LIGHT_CLASS = 33,
    JOINT_BEAM_BOLT_POINTS = 16,
    // The bolts' type: the one whose kill and delete clear the beam's slot
    // and whose messages follow the owner.
    JOINT_BEAM_BOLT_TYPE = 1,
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

// The glow's record, in the class-3 data's parameter words.
struct BeamGlowData {
    Character* owner;  // 0
    u8 ownerId;        // 4
    u8 side;           // 5
    u8 pad[2];
    FxSprite* beam;    // 8
};
static_assert(sizeof(BeamGlowData) == 12);

// The spark task's data.
struct BeamSparkTask {
    FxSprite* beam;
    float accumulator;  // spark systems owed
};
static_assert(sizeof(BeamSparkTask) == 8);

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
// The same as the effect sprites' message handler of class 7.
void dbobj_onJointBeamMessageSlot(ObjectHeader* beam, void* data, s32 message);

struct Bolt;
struct LightEffect;
struct TimedTask;

// Starts a beam and its five parts: null for a missing character, a side
// above 1 or when the heap refuses the beam.
FxSprite* dbobj_startJointBeam(Character* ch, s32 side);
// The parts' table rows that are set at run time (the spark task's).
void dbobj_registerJointBeam();
FxSprite* dbobj_createBeamGlow(FxSprite* beam, Character* owner, s32 side);
LightEffect* dbobj_createBeamLight(FxSprite* beam);
// The character action: the beam of a side that is not hidden, with a short
// light and a burst of sparks at the eye.
void dbobj_zapFromEye(Character* ch, s32 side);
void dbobj_eyeSparkBurst(const Vec3f* point);

// Kill and delete of class 7: the parts still present go first.
void dbobj_killJointBeam(ObjectHeader* beam);
void dbobj_deleteJointBeam(ObjectHeader* beam);

// The parts: each clears its slot in the beam before it goes.
s32 dbobj_updateBeamGlow(FxSprite* glow);
void dbobj_killBeamGlow(ObjectHeader* glow);
void dbobj_deleteBeamGlow(ObjectHeader* glow);
void dbobj_onBeamGlowMessage(ObjectHeader* glow, void* data, s32 message);
void dbobj_updateBeamSparks(TimedTask* task);
void dbobj_killBeamSparks(TimedTask* task);
void dbobj_deleteBeamSparks(TimedTask* task);
void dbobj_onBeamLightMessage(LightEffect* light, void* data, s32 message);
void dbobj_killBeamLight(LightEffect* light);
void dbobj_deleteBeamLight(LightEffect* light);
// The bolts' type-1 kill and delete hook.
void dbobj_releaseBeamBolt(Bolt* bolt);
