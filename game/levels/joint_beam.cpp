#include "game/levels/joint_beam.h"

#include "game/characters/character.h"
#include "game/characters/character_raycast.h"
#include "game/characters/character_tint.h"
#include "game/characters/hit.h"
#include "game/core/math_trig.h"
#include "game/Effects/light_effect.h"
#include "game/flow/lifecycle.h"
#include "game/objects/objects_pending_msg.h"
#include "game/particles/light_record.h"
#include "port_fpu.h"

const u8 jointBeam_eyeJoint[JOINT_BEAM_SIDES] = {22, 26};
const u32 jointBeam_hiddenBit[JOINT_BEAM_SIDES] = {0x40, 0x20};
const Vec3f jointBeam_eyeOffset[JOINT_BEAM_SIDES] = {{-78.0f, 0.0f, 0.0f}, {78.0f, 0.0f, 0.0f}};
const Vec3f jointBeam_glowOffset[JOINT_BEAM_SIDES] = {{-78.0f, 20.0f, 0.0f}, {78.0f, 20.0f, 0.0f}};

namespace {

constexpr float TWO_PI = 6.28318531f;
constexpr float PHASE_RATE = 0.16f;
enum : s32 {
    KIND_NONE = 255,
    TINT_ALPHA = 0x90,
};

float advance(float phase) {
    phase += game_frameTime * PHASE_RATE;
    while (phase >= TWO_PI) phase -= TWO_PI;
    return phase;
}

bool live(const CharacterRef* r) { return dbobj_refValid(r) && r->ch->kind != KIND_NONE; }

Light* lightOf(JointBeamData* b) { return b->light != nullptr ? ((LightEffect*)b->light)->light : nullptr; }

}  // namespace

void dbobj_eyePoint(const Character* ch, s32 side, const Vec3f* offset, Vec3f* out) {
    mtx_localToWorld(offset, out, (const FloatMatrix*)ch->joints + jointBeam_eyeJoint[side]);
}

s32 dbobj_updateJointBeam(FxSprite* s) {
    JointBeamData* b = jointBeam_of(s);
    s32 side = jointBeam_side(b);
    if (side >= JOINT_BEAM_SIDES || !live(&b->owner) || !live(&b->target)) return 0;
    Character* owner = b->owner.ch;
    if (owner->hiddenParts & jointBeam_hiddenBit[side]) return 0;
    b->flags &= (u8)~JOINT_BEAM_AIMED;
    Vec3f& start = s->t.position;
    Vec3f& end = s->t.rotation;
    if (owner->joints != nullptr) {
        dbobj_eyePoint(owner, side, &jointBeam_eyeOffset[side], &start);
        Character* target = b->target.ch;
        end = {target->posX, target->posY, target->posZ};
        Vec3f d = {end.x - start.x, end.y - start.y, end.z - start.z};
        float length = port_sqrtf(d.x * d.x + d.y * d.y + d.z * d.z);
        b->length = length;
        if (length != 0.0f) {
            b->inverseLength = 1.0f / length;
            b->direction = {d.x * b->inverseLength, d.y * b->inverseLength, d.z * b->inverseLength};
            b->flags |= JOINT_BEAM_AIMED;
        }
    }
    b->phase[0] = advance(b->phase[0]);
    s->t.halfWidth = 5.0f * math_sinf(b->phase[0]) + 16.0f;
    b->phase[1] = advance(b->phase[1]);
    s->t.alpha = (u8)(s32)(25.0f * math_sinf(b->phase[1]) + 230.0f);
    Light* light = lightOf(b);
    if (!(b->flags & JOINT_BEAM_AIMED)) {
        if (light != nullptr) light->off = 1;
        return 1;
    }
    if (light != nullptr) {
        light->off = 0;
        light->x = (s16)(s32)start.x;
        light->y = (s16)(s32)start.y;
        light->z = (s16)(s32)start.z;
    }
    RayHit hit;
    s32 kind = character_raycast(owner, &hit, 0, 0, start.x, start.y, start.z, b->direction.x, b->direction.y,
                                 b->direction.z, b->length, 0, RAY_NO_FILTER, 0, 0);
    if (kind != RAYHIT_NONE && kind != RAYHIT_WORLD && hit.character != nullptr) {
        character_setTint(hit.character, 255, 0, 0, TINT_ALPHA, 0, 0);
        character_hit(hit.character, JOINT_BEAM_HIT_KIND, 0, character_slotOf(owner));
    }
    return 1;
}

// The bolts ride the beam while it is aimed; their second axis runs toward
// the side's glow point.
s32 dbobj_updateBeamBolt(Bolt* bolt) {
    JointBeamBoltData* d = (JointBeamBoltData*)bolt->data;
    FxSprite* s = d->beam;
    JointBeamData* b = s != nullptr ? jointBeam_of(s) : nullptr;
    Character* owner = d->owner.ch;
    if (b == nullptr || owner == nullptr || owner->joints == nullptr || !(b->flags & JOINT_BEAM_AIMED)) {
        bolt->p.flags &= (u8)~BOLT_VISIBLE;
        return 1;
    }
    s32 side = jointBeam_side(b) < JOINT_BEAM_SIDES ? jointBeam_side(b) : 0;
    bolt->p.start = s->t.position;
    bolt->p.end = s->t.rotation;
    Vec3f glow;
    dbobj_eyePoint(owner, side, &jointBeam_glowOffset[side], &glow);
    bolt->p.reference = {glow.x - bolt->p.start.x, glow.y - bolt->p.start.y, glow.z - bolt->p.start.z};
    bolt->p.length = b->length;
    bolt->p.inverseLength = b->inverseLength;
    bolt->p.flags |= BOLT_VISIBLE;
    return 1;
}

void dbobj_stopJointBeams(Character* ch, s32 side) {
    DbobjStopData data = {ch, ch != nullptr ? ch->id : (u8)0, (u8)side};
    fxsprite_broadcast(&data, DBOBJ_MSG_STOP);
}

void dbobj_onJointBeamMessage(FxSprite* s, void* data, s32 message) {
    JointBeamData* b = jointBeam_of(s);
    switch (message) {
    case DBOBJ_MSG_GONE:
        if (dbobj_refMessage(&b->owner, data, message, DBOBJ_NO_SIDE)) object_kill(&s->head);
        break;
    case DBOBJ_MSG_SWAPPED: {
        u8 side = jointBeam_side(b);
        dbobj_refMessage(&b->owner, data, message, DBOBJ_NO_SIDE);
        dbobj_refMessage(&b->target, data, message, DBOBJ_NO_SIDE);
        jointBeam_side(b) = side;
        break;
    }
    case DBOBJ_MSG_STOP: {
        const DbobjStopData* d = (const DbobjStopData*)data;
        bool owner = (void*)b->owner.ch == d->record || b->owner.id == d->id;
        if (owner && d->side == jointBeam_side(b)) object_kill(&s->head);
        break;
    }
    default: break;
    }
}
