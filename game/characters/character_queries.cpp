// Small queries on a character for other modules.
#include "game/characters/character_queries.h"

#include "game/characters/animation.h"
#include "game/characters/character.h"
#include "game/characters/character_kinds.h"
#include "game/core/math_trig.h"
#include "game/levels/attachment.h"
#include "game/levels/cast.h"
#include "game/levels/effect_objects.h"

enum : s32 { KIND_OWN_HEADING = 150 };  // its facing is its heading, without the behaviour's offset

static const float AIM_POINT_DISTANCE = 2000.0f;
static const float AIM_DIRECTION_LENGTH = 1000.0f;

s32 character_animCounterPositive(const Character* ch) {
    const AnimationState* state = (const AnimationState*)ch->anim;
    return state != nullptr && state->blendWeight > 0;
}

// The facing is the heading's direction: ahead of heading a lies (cos a, -sin a).
void character_aimDirection(const Character* ch, Vec3f* point, Vec3f* dir) {
    s32 heading = ch->heading;
    if (ch->kind != KIND_OWN_HEADING && ch->brain != nullptr) heading -= ch->brain->moveHeadingOffset;
    float yaw = math_headingToDegrees((float)heading) * MATH_DEG_TO_RAD, pitch = 0.0f;
    if (ch->brain != nullptr && ch->brain->aimMode != 0) {
        yaw += (float)ch->brain->carryAimYaw * (MATH_TWO_PI / 65536.0f);
        pitch = (float)ch->brain->carryAimPitch * (MATH_TWO_PI / 65536.0f);
    }
    float flat = math_cosf(pitch);
    dir->x = math_cosf(yaw) * flat * AIM_DIRECTION_LENGTH;
    dir->y = math_sinf(pitch) * AIM_DIRECTION_LENGTH;
    dir->z = -math_sinf(yaw) * flat * AIM_DIRECTION_LENGTH;
    const float ahead = AIM_POINT_DISTANCE / AIM_DIRECTION_LENGTH;
    point->x = ch->posX + dir->x * ahead;
    point->y = ch->posY + dir->y * ahead;
    point->z = ch->posZ + dir->z * ahead;
}

s32 character_jointWorldPositions(const Character* ch, const void* attachment, s32, const Vec3f** offsets, Vec3f** outs,
                                  s32 n) {
    if (ch->joints == nullptr) return 0;
    const void* m = nullptr;
    const void* root = nullptr;
    if (attachment == nullptr ||
        attach_getMatrices((Attachment*)attachment, (Character*)ch, &m, &root) == 0 || m == nullptr)
        return 0;
    // A joint of the character itself is read as the joint matrices are kept
    // this frame; the attachment's own blocks and its model's joints are
    // fixed-point matrices.
    const u8* joints = (const u8*)ch->joints;
    u32 count = character_isKind(ch->kind) ? kindJointCounts[ch->kind] : 1;
    if ((const u8*)m >= joints && (const u8*)m < joints + sizeof(FloatMatrix) * count) {
        mtx_localToWorldMany(offsets, outs, m, n);
        return 1;
    }
    FloatMatrix f;
    mtx_fixedToFloat(&f, (const FixedMatrix*)m);
    for (s32 i = 0; i < n; i++)
        mtx_transformPoint(&f, &outs[i]->x, &outs[i]->y, &outs[i]->z, offsets[i]->x, offsets[i]->y,
                           offsets[i]->z);
    return 1;
}
