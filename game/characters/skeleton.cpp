// The skeleton builder: decodes the current key pair of each channel of an
// animation state, blends poses, builds each joint's local matrix and chains
// the matrices from the root.
#include <cmath>
#include <cstring>

#include "game/characters/animation.h"
#include "gfx/gfx_dl.h"
#include "game/characters/character_draw.h"
#include "game/characters/character_kinds.h"
#include "game/characters/character_prepare.h"
#include "game/characters/character_face.h"
#include "game/characters/character_death.h"
#include "game/characters/character_chain.h"
#include "game/characters/character_head.h"
#include "game/characters/shadow.h"
#include "game/characters/character_reflections.h"
#include "game/characters/character_status.h"
#include "game/characters/character_extras.h"
#include "game/core/math_convert.h"
#include "port_ram.h"

// Turns packed animation keys into one matrix per joint, placed in the world by a root matrix.
// anim_buildBoneMatrices runs the whole path: it decodes one or two poses into anim_poses, turns
// them into local matrices directly or through a quaternion blend, then chains these to their
// parents in place. The entry count, the key fraction and the root motion pass between the steps
// in globals, so one skeleton must be finished before the next is begun. Other code can pick up
// the turn angle and the root motion from the globals afterwards.
GAME_BSS2 s16 anim_rootTurnAngle;
// Travel over the whole animation, from the header. 0 after a build means that channel 0 supplied
// none, and anim_rootMotion then still holds an older value.
GAME_BSS2 s32 anim_rootMotionTotal;
// Travel at the current frame in 1024ths of a key unit, a finer scale than pose->root, which holds
// 32nds.
GAME_BSS2 s32 anim_rootMotion;
// Equals the total travel while the frame lies past the last one, else 0.
GAME_BSS2 s32 anim_rootMotionWrapped;
// Pose 0 is the one blended from and also receives the blended scales and deltas; pose 1 is the
// one blended towards.
AnimPose anim_poses[2];

// A joint's hook code is its index here plus one, so the order must match the codes in the hook
// tables.
static const JointHook anim_jointHooks[JOINT_HOOKS] = {jointHook_lookHumanoid, jointHook_lookCreature,
                                                      jointHook_pinJoint, jointHook_scaleJoint,
                                                      jointHook_lookAndScale};

static bool anim_keyInterpolation;
// Weight saved by anim_decodePose for animations whose keys are blended as quaternions, read back
// by anim_buildBoneMatrices.
static s32 anim_keyFraction;
static s32 anim_entries;  // entries of the poses being built

static u16 anim_be16(const u8* p) { return (u16)(p[0] << 8 | p[1]); }

static float anim_beFloat(const u8* p) {
    u32 w = (u32)p[0] << 24 | (u32)p[1] << 16 | (u32)p[2] << 8 | p[3];
    float f;
    memcpy(&f, &w, 4);
    return f;
}

// sin(i pi / 1024) for a quarter wave.
static const float* anim_sineTable() {
    // 513 entries, not 512, because the mirrored lookup t[512 - index] reaches entry 512 when the
    // index is 0.
    static float table[513];
    static bool built = false;
    if (!built) {
        // In double precision, as the table was made: M_PI, not the float constants.
        for (s32 i = 0; i <= 512; i++) table[i] = (float)sin(i * M_PI / 1024.0);
        built = true;
    }
    return table;
}

// Cosine and sine of an angle given as a quadrant and an index into it.
static void anim_quadrant(u32 quadrant, u32 index, float* c, float* s) {
    const float* t = anim_sineTable();
    switch (quadrant & 3) {
    case 0: *s = t[index]; *c = t[512 - index]; break;
    case 1: *s = t[512 - index]; *c = -t[index]; break;
    case 2: *s = -t[index]; *c = -t[512 - index]; break;
    default: *s = -t[512 - index]; *c = t[index]; break;
    }
}

// The top two bits pick the quadrant, the next nine the table entry, and the low five are dropped.
// 0x2000 gives quadrant 0, entry 256, which is 45 degrees.
void anim_sinCos(u16 angle, float* c, float* s) { anim_quadrant(angle >> 14, angle >> 5 & 0x1FF, c, s); }

// The angle is halved as an unsigned value, so the half angle runs from 0 to just under 180
// degrees and two quadrants are enough. 0x4000 gives entry 256, 45 degrees; 0x8000 gives quadrant
// 1, entry 0, 90 degrees.
void anim_halfSinCos(u16 angle, float* c, float* s) {
    anim_quadrant((s16)angle < 0 ? 1u : 0u, angle >> 6 & 0x1FF, c, s);
}

// Quaternions are stored w, x, y, z. The product is built in a local array, so out may be one of
// the inputs.
static void anim_quatMul(const float* a, const float* b, float* out) {
    float r[4] = {a[0] * b[0] - a[1] * b[1] - a[2] * b[2] - a[3] * b[3],
                  a[0] * b[1] + a[1] * b[0] + a[2] * b[3] - a[3] * b[2],
                  a[0] * b[2] - a[1] * b[3] + a[2] * b[0] + a[3] * b[1],
                  a[0] * b[3] + a[1] * b[2] - a[2] * b[1] + a[3] * b[0]};
    memcpy(out, r, sizeof r);
}

// The rotation of the roll-pitch-yaw matrix: z, then y, then x applied to a
// column vector.
void anim_eulerToQuat(const s16* angles, float* q) {
    float c[3], s[3];
    for (s32 i = 0; i < 3; i++) anim_halfSinCos((u16)angles[i], &c[i], &s[i]);
    const float qx[4] = {c[0], s[0], 0, 0}, qy[4] = {c[1], 0, s[1], 0}, qz[4] = {c[2], 0, 0, s[2]};
    float zy[4];
    anim_quatMul(qz, qy, zy);
    anim_quatMul(zy, qx, q);
}

void anim_copyMatrix(float** cursor, const float* source) {
    memcpy(*cursor, source, 16 * sizeof(float));
    *cursor += 16;
}

// Two keys read field by field, most significant bit first.
struct AnimKeyReader {
    const u8* cur;
    const u8* next;
    // One bit position serves both keys, since they share a layout; both must advance together.
    u32 bit;
};

static u32 anim_readBits(const u8* p, u32 bit, u32 width) {
    u32 v = 0;
    for (u32 i = 0; i < width; i++, bit++) v = v << 1 | (p[bit >> 3] >> (7 - (bit & 7)) & 1);
    return v;
}

static void anim_readField(AnimKeyReader* r, u32 width, s32* a, s32* b) {
    *a = *b = 0;
    // A field of width 0 takes no bits from the stream and reads as 0 in both keys.
    if (width == 0) return;
    *a = (s32)anim_readBits(r->cur, r->bit, width);
    *b = (s32)anim_readBits(r->next, r->bit, width);
    r->bit += width;
}

// The result is in 32nds of a key unit: a = 10, b = 14, t = 512 gives 12288 >> 5 = 384, which is
// 12 * 32.
static s32 anim_lerpFixed(s32 a, s32 b, s32 t) { return (a * 1024 + (b - a) * t) >> 5; }

// The weight of the frame between its two keys, 0..1024.
static s32 anim_keyWeight(float frame, float count, s32 interval) {
    float fraction;
    float last = count - 1.0f;
    if (frame < last) {
        float lastKey = (float)interval * floorf(last / (float)interval);
        // If the last frame is itself a key, lastKey equals last and this branch never divides by
        // zero, because frame is below last here.
        fraction = frame >= lastKey ? (frame - lastKey) / (last - lastKey) : frame / (float)interval;
    } else {
        fraction = frame;
    }
    fraction -= floorf(fraction);
    return math_roundToInt(fraction * 1024.0f);
}

// Read in place of a missing key copy: each field decodes to 0, which leaves the base values of
// the header.
static const u8 anim_zeroKey[ANIM_CHANNEL_SIZE] = {};

// Decodes one channel into anim_poses[which], reading the key in stream order: translations, root,
// then angles and scales. anim_entries must be set first. The pose and the channel are chosen
// separately because quaternion blending decodes two keys of channel 0 into both poses.
s32 anim_decodePose(s32 which, s32 channelIndex, const u8* keyCopy, s32 keyStride, float frame, const u8* header,
                    const AnimationState* state, const PoseAdjustment* adjustments, s32 yOffset) {
    AnimPose* pose = &anim_poses[which];
    const u8 flags = header[ANIM_H_FLAGS];
    const s32 n = anim_entries;
    const float count = state->frameCount[channelIndex];
    // The header stores the key interval less one, so the divisor in anim_keyWeight cannot be 0.
    s32 t = anim_keyWeight(frame, count, header[ANIM_H_KEY_INTERVAL] + 1);
    s32 fraction = t;
    // Quaternion keys must not be mixed as angles: with t at 0 and both pointers on the same key,
    // this pose is exactly one key, and the true weight is left for the blend.
    if (flags & ANIM_F_KEY_QUATERNION) {
        anim_keyFraction = t;
        t = 0;
    }
    AnimKeyReader r;
    r.cur = keyCopy != nullptr ? keyCopy : anim_zeroKey;
    r.next = keyCopy != nullptr && !(flags & ANIM_F_KEY_QUATERNION) ? keyCopy + keyStride : r.cur;
    r.bit = 0;

    // The turning and root motion flags each put two more bytes ahead of the translation mask and
    // the descriptors.
    u32 tail = ANIM_H_TAIL + (flags & ANIM_F_TURNING ? 2 : 0) + (flags & ANIM_F_ROOT_MOTION ? 2 : 0);
    // Joints without a translation must read as 0, since the matrix builders use the deltas of
    // each posed joint once hasDeltas is set.
    memset(pose->deltas, 0, sizeof pose->deltas);
    pose->hasDeltas = (flags & ANIM_F_TRANSLATION) != 0;
    if (pose->hasDeltas) {
        u64 mask = 0;
        for (u32 i = 0; i < 8; i++) mask = mask << 8 | header[tail + i];
        // Eight bytes were loaded, but the mask fills only one halfword per 16 entries: 20 entries
        // take 4 bytes. The surplus bits belong to what follows and are never tested, as j stays
        // below n.
        tail += 2 * (((u32)n + 15) / 16);
        for (s32 j = 0; j < n && j < (s32)ANIM_TRANSLATED_JOINTS; j++) {
            if (!(mask >> (63 - j) & 1)) continue;
            for (s32 k = 0; k < 3; k++) {
                // Translations are whole big-endian halfwords ahead of the packed bits. Moving
                // both pointers past them lets the bit position start at 0.
                s32 a = (s16)anim_be16(r.cur + 2 * k), b = (s16)anim_be16(r.next + 2 * k);
                pose->deltas[3 * j + k] = (s16)(a + ((b - a) * t >> 10));
            }
            r.cur += 6;
            r.next += 6;
        }
    }

    // The root.
    s32 a, b;
    const u32 widthX = header[ANIM_H_WIDTHS_XY] >> 4, widthY = header[ANIM_H_WIDTHS_XY] & 15,
              widthZ = flags & ANIM_F_WIDTH_Z;
    anim_readField(&r, widthX, &a, &b);
    // Root values are in 1024ths of a unit: a base step of 1 is 4096, or 4 units, and a key step
    // of 1 is 32, or 1/32 unit.
    pose->root[0] = (s8)header[ANIM_H_ROOT_X] * 4096 + (widthX != 0 ? anim_lerpFixed(a, b, t) : 0);
    anim_readField(&r, widthY, &a, &b);
    pose->root[1] = (s8)header[ANIM_H_ROOT_Y] * 4096 + (widthY != 0 ? anim_lerpFixed(a, b, t) : 0) + yOffset * 4096;
    // The Z field is read even if it becomes root motion, because the angle fields start right
    // after it.
    anim_readField(&r, widthZ, &a, &b);
    if ((flags & ANIM_F_ROOT_MOTION) && widthZ != 0) {
        // The travel is reported in anim_rootMotion instead of moving the root, so it is not
        // applied twice if the caller moves the character by it. Only channel 0 reports it.
        pose->root[2] = 0;
        if (channelIndex == 0) {
            s32 total = (s16)anim_be16(header + ANIM_H_ROOT_TRAVEL);
            anim_rootMotionTotal = total;
            // Past the last frame the motion heads for the full travel, not for the value in the
            // following key.
            if (frame > count - 1.0f) {
                b = total;
                anim_rootMotionWrapped = total;
            }
            anim_rootMotion = a * 1024 + (b - a) * t;
        }
    } else {
        pose->root[2] = (s8)header[ANIM_H_ROOT_Z] * 4096 + (widthZ != 0 ? anim_lerpFixed(a, b, t) : 0);
    }

    // Angles, each perhaps followed by its scale. The descriptors end with
    // the channel buffer.
    const u8* desc = header + tail;
    const u8* end = header + ANIM_CHANNEL_SIZE;
    for (s32 i = 0; i < 3 * n; i++) {
        // A descriptor beyond the channel buffer counts as 0: no key bits, base angle 0 and no
        // scale.
        u16 d = desc + 2 <= end ? anim_be16(desc) : 0;
        desc += 2;
        u32 width = d & ANIM_DESC_WIDTH;
        anim_readField(&r, width, &a, &b);
        // Angle keys count 2048 steps to a turn. Keeping the low 11 bits of the difference,
        // sign-extended, takes the short way round: from 2040 to 8 the difference -2032 becomes
        // 16. Halfway, v is 2048, and v << 5 wraps to angle 0 in the 16-bit cast.
        s32 delta = (s32)((u32)(b - a) << 21) >> 21;
        s32 v = a + ((delta * t) >> 10);
        pose->angles[i] = (s16)(width != 0 ? (d & ANIM_DESC_BASE) + (v << 5) : (d & ANIM_DESC_BASE));
        // A scale of 0 stands for no scale and counts as 1.0, which is otherwise 0x4000.
        pose->scales[i] = 0;
        if (!(d & ANIM_DESC_SCALE_BIT)) continue;
        u16 sd = desc + 2 <= end ? anim_be16(desc) : 0;
        desc += 2;
        width = sd & ANIM_DESC_WIDTH;
        anim_readField(&r, width, &a, &b);
        pose->scales[i] = (u16)((sd & ANIM_DESC_BASE) + (width != 0 ? anim_lerpFixed(a, b, t) : 0));
    }

    // Adjustments; targets outside this pose are ignored.
    for (const PoseAdjustment* p = adjustments; p != nullptr && p->target != POSE_ADJUST_END; p++) {
        // Targets are byte offsets into arrays of halfwords, hence the halving. Those below
        // POSE_ADJUST_SCALES add to an angle; the others multiply a scale, so 0x2000 on 0x6000
        // gives 0x3000, or 0.5 * 1.5 = 0.75.
        if (p->target < POSE_ADJUST_SCALES) {
            u32 i = p->target / 2u;
            if (i < 3u * (u32)n) pose->angles[i] = (s16)(pose->angles[i] + p->value);
        } else {
            u32 i = (p->target - POSE_ADJUST_SCALES) / 2u;
            if (i >= 3u * (u32)n) continue;
            s32 s = pose->scales[i] != 0 ? pose->scales[i] : 0x4000;
            pose->scales[i] = (u16)((p->value * s) >> 14);
        }
    }
    return fraction;
}

// The local matrix of one joint from a rotation matrix's rows, its scales
// and its translation.
static void anim_finishLocal(float* m, float rows[3][3], const u16* scales, const JointRecord* jr, const s16* deltas) {
    for (s32 row = 0; row < 3; row++) {
        float s = scales[row] != 0 ? (float)scales[row] / 16384.0f : 1.0f;
        for (s32 col = 0; col < 3; col++) m[4 * row + col] = rows[row][col] * s;
    }
    for (s32 k = 0; k < 3; k++) {
        float t = anim_beFloat(jr->offset[k]);
        // Deltas are in 16ths of a unit and add to the joint's fixed offset.
        if (deltas != nullptr) t += (float)deltas[k] / 16.0f;
        m[12 + k] = t;
    }
}

static const s16 anim_zeroEntry[3] = {};
// Zeros, because a scale of 0 is read as 1.0.
static const u16 anim_unitScales[3] = {};

// The joint's matrix, or null for a slot outside the table.
static float* anim_slotMatrix(float* matrices, u32 slot, s32 jointCount) {
    return slot < (u32)jointCount ? matrices + 16 * slot : nullptr;
}

// Used when a single pose is enough; reads pose 0 only and writes each matrix at the joint's slot,
// still relative to its parent.
void anim_buildLocalMatrices(float* matrices, const u8* header, const JointRecord* joints, s32 jointCount) {
    const AnimPose* pose = &anim_poses[0];
    for (s32 j = 0; j < jointCount; j++) {
        const JointRecord* jr = &joints[j];
        float* m = anim_slotMatrix(matrices, jr->slot, jointCount);
        if (m == nullptr) continue;
        // A joint without an entry in the pose keeps its offset, unrotated and unscaled.
        bool inPose = jr->poseIndex < anim_entries;
        const s16* angles = inPose ? &pose->angles[3 * jr->poseIndex] : anim_zeroEntry;
        const u16* scales = inPose ? &pose->scales[3 * jr->poseIndex] : anim_unitScales;
        float cx, sx, cy, sy, cz, sz;
        anim_sinCos((u16)angles[0], &cx, &sx);
        anim_sinCos((u16)angles[1], &cy, &sy);
        anim_sinCos((u16)angles[2], &cz, &sz);
        // Rows are for row vectors turned about x, then y, then z, the same rotation that
        // anim_eulerToQuat describes, so blended and unblended poses agree.
        float rows[3][3] = {{cy * cz, cy * sz, -sy},
                            {sx * sy * cz - cx * sz, sx * sy * sz + cx * cz, sx * cy},
                            {cx * sy * cz + sx * sz, cx * sy * sz - sx * cz, cx * cy}};
        anim_finishLocal(m, rows, scales, jr, pose->hasDeltas && inPose ? &pose->deltas[3 * jr->poseIndex] : nullptr);
    }
    anim_rootTurnAngle = (header[ANIM_H_FLAGS] & ANIM_F_TURNING) ? pose->angles[1] : 0;
}

// Blends pose 0 towards pose 1, with weight 0 for the first and 1024 for the second. The scales
// and deltas of pose 0 are overwritten, so it must be decoded again before another blend.
void anim_blendPoses(float* matrices, const u8* header, const JointRecord* joints, s32 jointCount, s32 weight,
                     float* root) {
    AnimPose* first = &anim_poses[0];
    const AnimPose* second = &anim_poses[1];
    const s32 n = anim_entries, w = weight;
    for (s32 i = 0; i < 3 * n; i++) {
        s32 s1 = first->scales[i], s2 = second->scales[i];
        // A scale missing on one side blends as 0x4000: none against 0x8000 at weight 512 gives
        // 0x6000, or 1.5. If both are missing, the 0 stays and still means 1.0.
        if (s2 != 0) {
            s32 from = s1 != 0 ? s1 : 0x4000;
            first->scales[i] = (u16)(from + ((w * (s2 - from)) >> 10));
        } else if (s1 != 0) {
            first->scales[i] = (u16)(s1 + ((w * (0x4000 - s1)) >> 10));
        }
    }
    // A pose without translations counts as having zero deltas, so the other pose's deltas fade in
    // or out with the weight.
    bool deltas = first->hasDeltas || second->hasDeltas;
    for (s32 i = 0; i < 3 * n; i++) {
        s32 d1 = first->deltas[i], d2 = second->deltas[i];
        if (first->hasDeltas && second->hasDeltas) first->deltas[i] = (s16)(d1 + ((w * (d2 - d1)) >> 10));
        else if (first->hasDeltas) first->deltas[i] = (s16)(d1 + (-(w * d1) >> 10));
        else if (second->hasDeltas) first->deltas[i] = (s16)((w * d2) >> 10);
    }
    const float keep = 1.0f - (float)w / 1024.0f, take = (float)w / 1024.0f;
    for (s32 k = 0; k < 3; k++) root[k] = (float)second->root[k] + keep * (float)(first->root[k] - second->root[k]);

    for (s32 j = 0; j < jointCount; j++) {
        const JointRecord* jr = &joints[j];
        float* m = anim_slotMatrix(matrices, jr->slot, jointCount);
        if (m == nullptr) continue;
        bool inPose = jr->poseIndex < n;
        u32 at = 3u * jr->poseIndex;
        float q1[4], q2[4];
        anim_eulerToQuat(inPose ? &first->angles[at] : anim_zeroEntry, q1);
        anim_eulerToQuat(inPose ? &second->angles[at] : anim_zeroEntry, q2);
        float dot = q1[0] * q2[0] + q1[1] * q2[1] + q1[2] * q2[2] + q1[3] * q2[3];
        // q and -q are the same rotation, so a negative dot product calls for a flip to take the
        // shorter arc. Angles of 10 and 350 degrees have half angles of 5 and 175, whose dot
        // product is negative.
        float sign = dot < 0.0f ? -1.0f : 1.0f;
        float q[4];
        for (s32 k = 0; k < 4; k++) q[k] = keep * q1[k] + take * sign * q2[k];
        // The mixed quaternion is not of unit length; dividing by its squared length here
        // normalises the matrix. After the flip that square is at least one half for weights 0 to
        // 1024, so it cannot be 0.
        float s = 2.0f / (q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
        float qw = q[0], qx = q[1], qy = q[2], qz = q[3];
        float rows[3][3] = {{1 - s * (qy * qy + qz * qz), s * (qx * qy + qw * qz), s * (qx * qz - qw * qy)},
                            {s * (qx * qy - qw * qz), 1 - s * (qx * qx + qz * qz), s * (qy * qz + qw * qx)},
                            {s * (qx * qz + qw * qy), s * (qy * qz - qw * qx), 1 - s * (qx * qx + qy * qy)}};
        anim_finishLocal(m, rows, inPose ? &first->scales[at] : anim_unitScales, jr,
                         deltas && inPose ? &first->deltas[at] : nullptr);
    }
    anim_rootTurnAngle = (header[ANIM_H_FLAGS] & ANIM_F_TURNING) ? second->angles[1] : 0;
}

// out = a x b for the 3 x 3 rotations and the translations of row-vector matrices.
static void anim_multiply(const float* a, const float* b, float* out) {
    float r[16];
    for (s32 row = 0; row < 4; row++) {
        if (row == 3) continue;
        for (s32 col = 0; col < 3; col++)
            r[4 * row + col] = a[4 * row] * b[col] + a[4 * row + 1] * b[4 + col] + a[4 * row + 2] * b[8 + col];
    }
    for (s32 col = 0; col < 3; col++)
        r[12 + col] = a[12] * b[col] + a[13] * b[4 + col] + a[14] * b[8 + col] + b[12 + col];
    for (s32 row = 0; row < 4; row++)
        for (s32 col = 0; col < 3; col++) out[4 * row + col] = r[4 * row + col];
}

// Replaces each local matrix by its product with its parent's. A parent must come before its
// children in the joint list, or they would be chained to a matrix that is still local.
void anim_chainJoints(float* matrices, const float* rootMatrix, const JointRecord* joints, s32 jointCount,
                      const u8* jointHooks, const float* root) {
    float rootParent[16];
    memcpy(rootParent, rootMatrix, sizeof rootParent);
    for (s32 k = 0; k < 3; k++) {
        float r = root[k] / 1024.0f;
        // The root offset is added along the rows of the root matrix, so it follows the
        // character's rotation and scale. A root value of 4096 moves it 4 units.
        for (s32 col = 0; col < 3; col++) rootParent[12 + col] += r * rootMatrix[4 * k + col];
    }
    for (s32 j = 0; j < jointCount; j++) {
        const JointRecord* jr = &joints[j];
        float* m = anim_slotMatrix(matrices, jr->slot, jointCount);
        if (m == nullptr) continue;
        // Joint 0 hangs from the shifted root whatever its parent slot says, as does a joint whose
        // parent slot is outside the table.
        const float* parent = j == 0 ? rootParent : anim_slotMatrix(matrices, jr->parentSlot, jointCount);
        if (parent == nullptr) parent = rootParent;
        anim_multiply(m, parent, m);
        if (jointHooks == nullptr) continue;
        u8 code = jointHooks[j == 0 ? 0 : jr->slot];
        // The hook runs once this joint is chained and before later joints, so a change it makes
        // to this matrix carries on to children still to come. Code 0 means no hook, and codes
        // above the table are ignored.
        if (code >= 1 && code <= JOINT_HOOKS) anim_jointHooks[code - 1](matrices);
    }
}

void anim_buildBoneMatrices(float** matrixCursor, const float* rootMatrix, const AnimationState* state,
                            const JointRecord* joints, s32 jointCount, const PoseAdjustment* adjustments,
                            const u8* jointHooks, s32 yOffset) {
    float* matrices = *matrixCursor;
    // Cleared for each build so that the travel of the previous skeleton is not taken for this
    // one's.
    anim_rootMotionTotal = 0;
    anim_rootMotionWrapped = 0;
    anim_keyInterpolation = false;
    if (state == nullptr) {
        // Without a state only the root matrix is written and the cursor moves by one matrix, not
        // by jointCount.
        anim_copyMatrix(matrixCursor, rootMatrix);
        return;
    }
    const u8* header0 = state->channel[0];
    // Both uses need the two pose buffers, so a blend between channels takes precedence over
    // quaternion blending between keys.
    if (state->blendWeight <= 0) anim_keyInterpolation = (header0[ANIM_H_FLAGS] & ANIM_F_KEY_QUATERNION) != 0;
    // Must come before the first decode. Channel 1 is also decoded with this count from channel 0.
    anim_entries = header0[ANIM_H_JOINTS];
    anim_decodePose(0, 0, state->keyCopy[0], state->keyStride[0], state->frame[0], header0, state, adjustments,
                    yOffset);
    float root[3];
    if (anim_keyInterpolation) {
        // The second decode overwrites anim_rootMotion with the travel at the next key, so the
        // first value is saved.
        s32 kept = anim_rootMotion;
        const u8* next = state->keyCopy[0] != nullptr ? state->keyCopy[0] + state->keyStride[0] : nullptr;
        anim_decodePose(1, 0, next, 0, state->frame[0], header0, state, adjustments, yOffset);
        s32 weight = anim_keyFraction;
        // Each decode ran with t at 0, so the travel between the two keys is interpolated here.
        // Past the last frame the value of the first decode is kept.
        if (anim_rootMotionTotal != 0 && anim_rootMotionWrapped == 0)
            anim_rootMotion = kept + (((anim_rootMotion - kept) * weight) >> 10);
        else if (anim_rootMotionTotal != 0)
            anim_rootMotion = kept;
        anim_blendPoses(matrices, header0, joints, jointCount, weight, root);
    } else if (state->blendWeight > 0) {
        anim_decodePose(1, 1, state->keyCopy[1], state->keyStride[1], state->frame[1], state->channel[1], state,
                        adjustments, yOffset);
        anim_blendPoses(matrices, state->channel[1], joints, jointCount, state->blendWeight, root);
    } else {
        anim_buildLocalMatrices(matrices, header0, joints, jointCount);
        for (s32 k = 0; k < 3; k++) root[k] = (float)anim_poses[0].root[k];
    }
    anim_chainJoints(matrices, rootMatrix, joints, jointCount, jointHooks, root);
    *matrixCursor += 16 * jointCount;
}

// The pose of an animated scenery model: no description gives its steps, so
// it is left out. The list keeps the end mark its caller wrote and both key
// copies are dropped, so the model is drawn in its rest pose and never from
// keys of an earlier frame's scratch block.
void character_buildPose(AnimationState* state, PoseAdjustment*) {
    port_left_out("character_buildPose");
    if (state == nullptr) return;
    // anim_decodePose reads anim_zeroKey for a null copy, so the joints take the base angles and
    // scales of the channel header.
    state->keyCopy[0] = state->keyCopy[1] = nullptr;
}
