// The skeleton builder against a test-side encoder of the bit-packed key
// format and a double-precision reference of the pose rules: angles (the
// short way round), axis scales, translations, the root and the chain from
// the root matrix, at key times and in between; cross-fades and key blends
// through quaternions; pose adjustments; the null state.
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "game/characters/animation.h"

namespace {

// One angle (and perhaps scale) descriptor with its two key values.
struct Track {
    // Only the bits in 0xFFE0 reach the descriptor. Bit 4 of the stored word says that a scale
    // word follows and bits 0 to 3 hold the width, so anything set there in the base is masked off
    // by encode.
    u16 base = 0;
    // Bits per key value, at most 15 because it has to fit the descriptor's low four bits. Zero
    // makes the angle constant: the keys are then ignored and take no room in the stream.
    u8 width = 0;
    u32 key[2] = {0, 0};
    bool scaled = false;
    // Counts in 1/16384, so 0x4000 is a scale of 1.0. The low four bits give way to scaleWidth in
    // the encoded word.
    u16 scaleBase = 0;
    u8 scaleWidth = 0;
    u32 scaleKey[2] = {0, 0};
};

// One animation in plain values. encode packs it for the builder while refAngle, refScale and
// refLocal read the same fields, so both sides start from one source. The tracks must be resized
// to three per entry before use, since refLocal indexes them by 3 * entry.
struct Anim {
    u8 entries = 2;
    u8 frames = 10;
    u8 interval = 9;
    u8 flags = 0;
    // The base counts 4096 and a root key step 32, in units of 1/1024. Base 1 with key 10 is 4096
    // + 320 = 4416, a shift of 4.3125.
    s8 rootBase[3] = {0, 0, 0};
    u8 rootWidth[3] = {0, 0, 0};
    u32 rootKey[3][2] = {};
    s16 travel = 0;
    u64 mask = 0;                                       // translation mask, bit 63 = joint 0
    std::vector<std::array<s16, 3>> deltas[2];          // per translated joint, per key
    std::vector<Track> tracks;                          // entries x 3
};

// Appends fields with the highest bit first. The position counts from the start of the vector, so
// a writer that continues behind existing bytes has to be given eight times their number.
struct BitWriter {
    std::vector<u8>* out;
    u32 bit = 0;
    void put(u32 value, u32 width) {
        for (u32 i = 0; i < width; i++, bit++) {
            // A zero byte is added when the first bit of it is reached, so a put of width 0 leaves
            // the vector as it was.
            if (bit / 8 >= out->size()) out->push_back(0);
            // Value 5 in width 3 at bit 0 sets 0x80 and 0x20, giving the byte 0xA0.
            if (value >> (width - 1 - i) & 1) (*out)[bit / 8] |= (u8)(0x80 >> (bit % 8));
        }
    }
};

void be16(u8* p, u16 v) {
    p[0] = (u8)(v >> 8);
    p[1] = (u8)v;
}

// Writes the header and descriptors into `header` (a channel buffer) and the
// two keys into `keys`; returns the key size.
u32 encode(const Anim& a, u8* header, std::vector<u8>& keys) {
    // Bytes that no field below writes, such as the two reserved for turning, rely on this zero.
    memset(header, 0, ANIM_CHANNEL_SIZE);
    header[0] = (u8)a.rootBase[0];
    header[1] = a.entries;
    header[2] = (u8)a.rootBase[1];
    header[3] = a.frames;
    header[4] = (u8)a.rootBase[2];
    header[6] = (u8)(a.rootWidth[0] << 4 | a.rootWidth[1]);
    // The third root width shares this byte with the flags, so it must stay below 16 and the flags
    // must leave the low four bits clear.
    header[7] = (u8)(a.flags | a.rootWidth[2]);
    header[8] = (u8)(a.interval - 1);
    u32 at = 10;
    if (a.flags & ANIM_F_ROOT_MOTION) be16(header + 10, (u16)a.travel);
    // Each of these flags pushes the mask and the descriptors back by two bytes. The travel has
    // already been written at byte 10, the first of those places.
    at += (a.flags & ANIM_F_TURNING ? 2 : 0) + (a.flags & ANIM_F_ROOT_MOTION ? 2 : 0);
    if (a.flags & ANIM_F_TRANSLATION) {
        // The mask is rounded up to whole 16-bit words: 2 entries need one word, 66 entries need
        // five.
        u32 words = (a.entries + 15u) / 16u;
        // A 64-bit mask fills eight bytes at most, and a ninth would make the shift negative. With
        // 66 entries the last two of the ten bytes stay zero, while the position still moves on by
        // all ten.
        for (u32 i = 0; i < 2 * words && i < 8; i++) header[at + i] = (u8)(a.mask >> (56 - 8 * i));
        at += 2 * words;
    }
    for (const Track& t : a.tracks) {
        // A base of 0x0800 with a scale and width 11 becomes 0x081B.
        be16(header + at, (u16)((t.base & 0xFFE0) | (t.scaled ? 0x10 : 0) | t.width));
        at += 2;
        if (t.scaled) {
            be16(header + at, (u16)((t.scaleBase & 0xFFF0) | t.scaleWidth));
            at += 2;
        }
    }
    std::vector<u8> key[2];
    for (int k = 0; k < 2; k++) {
        // The order within a key is fixed: whole 16-bit deltas first, then the root fields, then
        // the tracks as one run of bits. No joint number is stored, so the n-th triple belongs to
        // the n-th joint whose mask bit is set.
        for (const auto& d : a.deltas[k])
            for (s16 v : d) {
                key[k].push_back((u8)((u16)v >> 8));
                key[k].push_back((u8)v);
            }
        // Starts the bit fields on the byte right behind the deltas.
        BitWriter w{&key[k], (u32)key[k].size() * 8};
        for (int r = 0; r < 3; r++) w.put(a.rootKey[r][k], a.rootWidth[r]);
        for (const Track& t : a.tracks) {
            w.put(t.key[k], t.width);
            if (t.scaled) w.put(t.scaleKey[k], t.scaleWidth);
        }
    }
    u32 size = (u32)std::max(key[0].size(), key[1].size()) + 8;  // room for a window read past the fields
    // Both keys are padded to one size because the second is found by adding the stride to the
    // start of the first.
    key[0].resize(size);
    key[1].resize(size);
    header[5] = (u8)size;
    keys = key[0];
    keys.insert(keys.end(), key[1].begin(), key[1].end());
    return size;
}

// The reference, in doubles.
typedef std::array<double, 16> M;

// The cast makes the subtraction run in double. With unsigned operands a falling pair such as 6 to
// 2 would wrap to a huge number.
double interp(u32 a, u32 b, double t) { return a + ((double)b - a) * t; }

// The angle of a track at weight t (0..1), in radians.
double refAngle(const Track& tr, double t) {
    // The scale flag counts as part of the angle, so a scaled track with base 0x0800 starts from
    // 0x0810. The width bits do not count.
    double v = (tr.base & 0xFFE0) | (tr.scaled ? 0x10 : 0);
    if (tr.width != 0) {
        s32 d = (s32)(tr.key[1] - tr.key[0]);
        // Shifting up and back down sign-extends the low 11 bits. From 0x7F0 to 0x010 the plain
        // difference is -2016, which becomes +32: a small step forward through zero instead of
        // nearly a full turn back.
        d = (s32)((u32)d << 21) >> 21;  // the short way round an 11-bit circle
        // One key step is 32 angle units, since 2048 steps cover the 65536 units of a full turn.
        v += 32.0 * (tr.key[0] + d * t);
    }
    return v * 2.0 * M_PI / 65536.0;
}

double refScale(const Track& tr, double t) {
    if (!tr.scaled) return 1.0;
    // Scales are interpolated straight, without the wrap that angles get. Base 0x3000 with key 64
    // gives 12288 + 2048 = 14336, a scale of 0.875.
    double v = (tr.scaleBase & 0xFFF0) + (tr.scaleWidth != 0 ? interp(tr.scaleKey[0], tr.scaleKey[1], t) * 32.0 : 0);
    return v / 16384.0;
}

M rotation(double x, double y, double z) {
    // Row-vector rotations about x, then y, then z: Rx Ry Rz.
    auto mul = [](const M& a, const M& b) {
        M r{};
        for (int i = 0; i < 4; i++)
            for (int j = 0; j < 4; j++)
                for (int k = 0; k < 4; k++) r[4 * i + j] += a[4 * i + k] * b[4 * k + j];
        return r;
    };
    M rx{1, 0, 0, 0, 0, cos(x), sin(x), 0, 0, -sin(x), cos(x), 0, 0, 0, 0, 1};
    M ry{cos(y), 0, -sin(y), 0, 0, 1, 0, 0, sin(y), 0, cos(y), 0, 0, 0, 0, 1};
    M rz{cos(z), sin(z), 0, 0, -sin(z), cos(z), 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    return mul(mul(rx, ry), rz);
}

// Takes local first and parent second, as row vectors do. The fourth column of both is taken to be
// 0, 0, 0, 1 and is not read; the new translation is the parent's plus the local one turned by the
// parent's rows.
M chain(const M& local, const M& parent) {
    M r{};
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            for (int k = 0; k < 3; k++) r[4 * i + j] += local[4 * i + k] * parent[4 * k + j];
    for (int j = 0; j < 3; j++) {
        r[12 + j] = parent[12 + j];
        for (int k = 0; k < 3; k++) r[12 + j] += local[12 + k] * parent[4 * k + j];
    }
    r[15] = 1;
    return r;
}

// A joint's local matrix at weight t: its angles and scales, offset + delta / 16.
M refLocal(const Anim& a, int entry, double t, const double offset[3], const double delta[3]) {
    // Each entry owns three tracks in x, y, z order, so joint 1 reads tracks 3 to 5.
    const Track* tr = &a.tracks[3 * entry];
    M m = rotation(refAngle(tr[0], t), refAngle(tr[1], t), refAngle(tr[2], t));
    // Track n scales the whole of row n, which stretches the joint along its own axis before the
    // rotation. Scaling columns would stretch along the parent's axes instead.
    for (int row = 0; row < 3; row++)
        for (int col = 0; col < 3; col++) m[4 * row + col] *= refScale(tr[row], t);
    for (int k = 0; k < 3; k++) m[12 + k] = offset[k] + delta[k] / 16.0;
    return m;
}

// Stores each float as big-endian bytes whatever the host's order: 1.0f, with the bits 0x3F800000,
// becomes 3F 80 00 00.
void putOffset(JointRecord* jr, const double offset[3]) {
    for (int k = 0; k < 3; k++) {
        float f = (float)offset[k];
        u32 w;
        memcpy(&w, &f, 4);
        for (int i = 0; i < 4; i++) jr->offset[k][i] = (u8)(w >> (24 - 8 * i));
    }
}

void expectMatrix(const float* got, const M& want, double tolerance, const char* what) {
    for (int i = 0; i < 16; i++) {
        // The fourth column is left out of the comparison, so a mismatch there does not show up
        // here.
        if (i % 4 == 3) continue;
        EXPECT_NEAR(got[i], want[i], tolerance) << what << " element " << i;
    }
}

// Holds what one build needs. The state keeps raw pointers into the key vectors, so the rig has to
// stay in place between load and build, and loading a channel again replaces its keys.
struct Rig {
    alignas(16) AnimationState state;
    std::vector<u8> keys[2];
    JointRecord joints[2];
    double offsets[2][3] = {{1.0, 2.0, 3.0}, {0.0, 10.0, -4.0}};
    M root{};
    // Room for the two joints' matrices plus a third that the builder should leave alone, as a
    // guard area.
    float out[2 * 16 + 16];
    const PoseAdjustment none[1] = {{POSE_ADJUST_END, 0}};

    Rig() {
        memset(&state, 0, sizeof state);
        joints[0] = {0, 0, 0, 0, {}};
        joints[1] = {0, 1, 1, 0, {}};
        putOffset(&joints[0], offsets[0]);
        putOffset(&joints[1], offsets[1]);
        // The placement: a quarter turn about y, moved to (100, 0, -50).
        root = rotation(0, M_PI / 2, 0);
        root[12] = 100;
        root[14] = -50;
    }
    // Repeats some header values in the state's own fields, so frame count and stride here must
    // agree with what encode wrote.
    void load(int channel, const Anim& a, float frame) {
        u32 size = encode(a, state.channel[channel], keys[channel]);
        state.frameCount[channel] = a.frames;
        state.frame[channel] = frame;
        state.keyCopy[channel] = keys[channel].data();
        state.keyStride[channel] = (u8)size;
        state.keyStream[channel] = 0x1000;
    }
    // Fills the output with a marker value before the call, so a test can tell an element that was
    // not written. Each use also checks that the cursor moved on by two matrices, 32 floats.
    void build(const PoseAdjustment* adj = nullptr) {
        float rm[16];
        for (int i = 0; i < 16; i++) rm[i] = (float)root[i];
        for (float& f : out) f = -12345.0f;
        float* cursor = out;
        anim_buildBoneMatrices(&cursor, rm, &state, joints, 2, adj != nullptr ? adj : none, nullptr, 0);
        EXPECT_EQ(cursor, out + 32);
    }
    // The root translation is turned by the placement's rows before it is added, so it moves the
    // figure along its own axes. Joints without a parent joint chain from this matrix, not from
    // the plain root.
    M rootParent(const double rootT[3]) {
        M p = root;
        for (int k = 0; k < 3; k++)
            for (int j = 0; j < 3; j++) p[12 + j] += rootT[k] / 1024.0 * root[4 * k + j];
        return p;
    }
};

// Two joints, every axis keyed, joint 1's y axis scaled, translation deltas
// on joint 1 only, root x and y keyed.
Anim twoJoints() {
    Anim a;
    a.entries = 2;
    a.flags = ANIM_F_TRANSLATION;
    a.mask = 1ull << 62;  // joint 1
    // One triple per key is enough because the mask names a single joint.
    a.deltas[0] = {{16, -32, 48}};
    a.deltas[1] = {{48, 32, -16}};
    a.rootBase[0] = 1;
    a.rootBase[1] = -1;
    a.rootWidth[0] = 6;
    a.rootKey[0][0] = 10;
    a.rootKey[0][1] = 30;
    a.rootWidth[1] = 4;
    a.rootKey[1][0] = 2;
    a.rootKey[1][1] = 6;
    a.tracks.resize(6);
    // Some pairs rise and some fall. The largest step, 400 to 1000, is 600 and stays below half of
    // 2048, so no track here crosses zero the short way round.
    const u32 k0[6] = {0, 100, 200, 300, 400, 500}, k1[6] = {40, 60, 260, 340, 1000, 444};
    for (int i = 0; i < 6; i++) {
        a.tracks[i].base = (u16)(0x0200 * i);
        a.tracks[i].width = 11;
        a.tracks[i].key[0] = k0[i];
        a.tracks[i].key[1] = k1[i];
    }
    Track& s = a.tracks[4];
    s.scaled = true;
    s.base &= ~0x10;
    // The y scale runs from 0.75 at the first key to 0.875 at the second, as 64 steps of 32 add
    // 2048 to 0x3000.
    s.scaleBase = 0x3000;
    s.scaleWidth = 10;
    s.scaleKey[0] = 0;
    s.scaleKey[1] = 64;
    return a;
}

TEST(Skeleton, DecodedPosesChainFromTheRootAsTheReferenceAtKeysAndBetween) {
    struct Case {
        float frame;
        double t;  // the weight of the next key
    } cases[] = {{0.0f, 0.0}, {4.5f, 0.5}, {2.25f, 0.25}, {9.0f, 0.0}, {9.5f, 0.5}};
    // The loaded pair stands for the keys around whatever frame is set. With an interval of 9,
    // frame 2.25 weighs 2.25 / 9 = 0.25. Frame 9 is the last of ten, so it shows the first key of
    // the pair, and 9.5 uses its own fraction of 0.5.
    for (const Case& c : cases) {
        Rig r;
        Anim a = twoJoints();
        r.load(0, a, c.frame);
        r.build();
        double rootT[3] = {1 * 4096 + interp(10, 30, c.t) * 32, -1 * 4096 + interp(2, 6, c.t) * 32, 0};
        double none[3] = {0, 0, 0};
        double delta[3];
        // Halfway, the x delta is 16 + 32 * 0.5 = 32 sixteenths, which moves the joint by 2.
        for (int k = 0; k < 3; k++) delta[k] = a.deltas[0][0][k] + (a.deltas[1][0][k] - a.deltas[0][0][k]) * c.t;
        M w0 = chain(refLocal(a, 0, c.t, r.offsets[0], none), r.rootParent(rootT));
        M w1 = chain(refLocal(a, 1, c.t, r.offsets[1], delta), w0);
        // The wide tolerance of 0.4 suits positions around 100; the rotation elements of joint 1
        // are held to 0.003 further down.
        expectMatrix(r.out, w0, 2e-3 * 200, "joint 0");
        expectMatrix(r.out + 16, w1, 2e-3 * 200, "joint 1");
        // Rotation parts tighter than the translations.
        for (int i = 0; i < 11; i++)
            if (i % 4 != 3) EXPECT_NEAR(r.out[16 + i], w1[i], 3e-3) << c.frame << " element " << i;
        EXPECT_EQ(r.out[32], -12345.0f) << "wrote past the joints";
    }
}

TEST(Skeleton, KeyWeightsFollowTheKeyIntervalAndTheFinalStretch) {
    // Count 13, a key every 4 frames: keys at 0, 4, 8, 12; the frame past the
    // last frame runs by its own fraction.
    struct Case {
        float frame;
        double t;
    } cases[] = {{10.0f, 0.5}, {5.0f, 0.25}, {12.25f, 0.25}, {12.0f, 0.0}};
    // Frame 10 lies two frames past the key at 8, so 2 / 4 = 0.5. Frame 12.25 is beyond the last
    // key and weighs 0.25, not 0.25 / 4.
    for (const Case& c : cases) {
        Rig r;
        Anim a;
        a.frames = 13;
        a.interval = 4;
        a.tracks.resize(6);
        a.tracks[3].width = 11;
        a.tracks[3].key[1] = 512;  // a quarter turn about x
        r.load(0, a, c.frame);
        r.build();
        double x = 512 * c.t * 32 * 2 * M_PI / 65536;
        // Offsets are left out because only rotation elements are compared below.
        M want = chain(rotation(x, 0, 0), chain(rotation(0, 0, 0), r.root));
        for (int i = 0; i < 11; i++)
            if (i % 4 != 3) EXPECT_NEAR(r.out[16 + i], want[i], 1e-3) << c.frame << " element " << i;
    }
}

TEST(Skeleton, AnglesTakeTheShortWayAndConstantDescriptorsReadNothing) {
    Rig r;
    Anim a;
    a.tracks.resize(6);
    a.tracks[0].base = 0x1220;  // constant: its base exactly
    a.tracks[3].width = 11;     // joint 1 x: 0x7F0 toward 0x010 passes 0
    a.tracks[3].key[0] = 0x7F0;
    // At frame 4.5 the weight is 0.5: 0x7F0 + 16 = 0x800 steps, times 32 is 0x10000, which wraps
    // to 0 in 16 bits. The long way round would land on half a turn.
    a.tracks[3].key[1] = 0x010;
    a.tracks[4].width = 3;      // read after it: a constant before it took no bits
    a.tracks[4].key[0] = 5;
    a.tracks[4].key[1] = 5;
    r.load(0, a, 4.5f);
    r.build();
    // The decoded pose stays in this global table after the build, and the next build of channel 0
    // overwrites it.
    EXPECT_EQ(anim_poses[0].angles[0], 0x1220);
    EXPECT_EQ(anim_poses[0].angles[3], 0);
    EXPECT_EQ(anim_poses[0].angles[4], 5 << 5);
}

TEST(Skeleton, TranslationsOnlyForMaskedJointsAndNeverPastSixtyFour) {
    // 66 entries with every mask bit set: 64 joints carry deltas, joints 64
    // and 65 none.
    Rig r;
    Anim a;
    a.entries = 66;
    a.flags = ANIM_F_TRANSLATION;
    a.mask = ~0ull;
    a.tracks.resize(66 * 3);
    // Each joint gets its own numbers, so a triple read from a neighbour's place would show: joint
    // 63 holds 64, 126 and -63.
    for (int k = 0; k < 2; k++)
        for (int j = 0; j < 64; j++) a.deltas[k].push_back({(s16)(j + 1), (s16)(2 * j), (s16)-j});
    r.load(0, a, 0.0f);
    // The rig asks for two matrices, yet the expectations cover all 66 entries, because the whole
    // pose is decoded and not just the joints drawn.
    r.build();
    EXPECT_EQ(anim_poses[0].deltas[3 * 63], 64);
    EXPECT_EQ(anim_poses[0].deltas[3 * 63 + 1], 126);
    for (int j = 64; j < 66; j++)
        for (int k = 0; k < 3; k++) EXPECT_EQ(anim_poses[0].deltas[3 * j + k], 0) << j;

    // A joint without its bit gets zeros.
    Rig r2;
    Anim b = twoJoints();
    r2.load(0, b, 0.0f);
    r2.build();
    // The build before left a 1 in the first delta, so a zero here shows that it was written and
    // not merely skipped.
    for (int k = 0; k < 3; k++) EXPECT_EQ(anim_poses[0].deltas[k], 0);
    EXPECT_EQ(anim_poses[0].deltas[3], 16);
}

TEST(Skeleton, PoseAdjustmentsAddToAnglesScaleScalesAndStayInsideThePose) {
    struct Case {
        std::vector<PoseAdjustment> list;
        s16 angle3;   // joint 1 x
        u16 scale4;   // joint 1 y
    } cases[] = {
        {{{POSE_ADJUST_END, 0}}, 0x0400, 0},
        {{{6, 0x100}, {POSE_ADJUST_END, 0}}, 0x0500, 0},
        {{{POSE_ADJUST_SCALES + 8, 0x2000}, {POSE_ADJUST_END, 0}}, 0x0400, 0x2000},  // 1.0 halved
        {{{2 * 3 * 2, 0x100}, {POSE_ADJUST_SCALES + 2 * 3 * 2, 0x100}, {POSE_ADJUST_END, 0}}, 0x0400, 0},  // outside
    };
    // Adjustment indices count bytes in a table of 16-bit values: 6 means angle 3, and 8 behind
    // the scales mark means scale 4. Two entries have six angles, so index 12 is the first one
    // outside.
    for (const Case& c : cases) {
        Rig r;
        Anim a;
        a.tracks.resize(6);
        a.tracks[3].base = 0x0400;
        r.load(0, a, 0.0f);
        // These cells belong to an entry the pose does not have. An earlier pose with more entries
        // may have filled them, so they are cleared before the check that they stay zero.
        anim_poses[0].angles[6] = 0;
        anim_poses[0].scales[6] = 0;
        r.build(c.list.data());
        EXPECT_EQ(anim_poses[0].angles[3], c.angle3);
        EXPECT_EQ(anim_poses[0].scales[4], c.scale4);
        EXPECT_EQ(anim_poses[0].angles[6], 0);  // past the pose's two entries: untouched
        EXPECT_EQ(anim_poses[0].scales[6], 0);
    }
}

TEST(Skeleton, ANullStateCopiesTheRootIntoOneMatrix) {
    float root[16], out[32];
    for (int i = 0; i < 16; i++) root[i] = (float)i;
    for (float& f : out) f = -1.0f;
    float* cursor = out;
    const PoseAdjustment none[1] = {{POSE_ADJUST_END, 0}};
    // Five joints are asked for, but without a state there is just one matrix to write, and the
    // joint table may be null too.
    anim_buildBoneMatrices(&cursor, root, nullptr, nullptr, 5, none, nullptr, 0);
    EXPECT_EQ(cursor, out + 16);
    EXPECT_EQ(memcmp(out, root, sizeof root), 0);
    EXPECT_EQ(out[16], -1.0f);
}

// The quaternion of a rotation matrix (row-vector form), by the standard
// trace method, for the reference blends.
std::array<double, 4> quatOf(const M& m) {
    // Column-vector matrix R = transpose(m).
    auto R = [&](int i, int j) { return m[4 * j + i]; };
    // Rounding can push the sum slightly below zero, where the square root would give NaN, hence
    // the clamp. Only sizes come from the diagonal; w is taken as positive and the other signs
    // follow from the off-diagonal differences.
    double w = sqrt(std::max(0.0, 1 + R(0, 0) + R(1, 1) + R(2, 2))) / 2;
    double x = sqrt(std::max(0.0, 1 + R(0, 0) - R(1, 1) - R(2, 2))) / 2;
    double y = sqrt(std::max(0.0, 1 - R(0, 0) + R(1, 1) - R(2, 2))) / 2;
    double z = sqrt(std::max(0.0, 1 - R(0, 0) - R(1, 1) + R(2, 2))) / 2;
    x = copysign(x, R(2, 1) - R(1, 2));
    y = copysign(y, R(0, 2) - R(2, 0));
    z = copysign(z, R(1, 0) - R(0, 1));
    return {w, x, y, z};
}

M matrixOf(std::array<double, 4> q) {
    // A weighted sum of two unit quaternions is shorter than one unless they are equal, so it has
    // to be normalized before the formula below, which holds for unit length.
    double n = sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    for (double& v : q) v /= n;
    double w = q[0], x = q[1], y = q[2], z = q[3];
    // Column-vector rotation, stored transposed.
    double R[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
                      {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
                      {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)}};
    M m{};
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) m[4 * i + j] = R[j][i];
    m[15] = 1;
    return m;
}

M nlerp(const M& a, const M& b, double w) {
    auto qa = quatOf(a), qb = quatOf(b);
    double dot = qa[0] * qb[0] + qa[1] * qb[1] + qa[2] * qb[2] + qa[3] * qb[3];
    std::array<double, 4> q;
    // A quaternion and its negative are the same rotation. Flipping the second when the dot
    // product is negative keeps the blend on the shorter arc.
    for (int i = 0; i < 4; i++) q[i] = (1 - w) * qa[i] + w * (dot < 0 ? -qb[i] : qb[i]);
    return matrixOf(q);
}

// Joint 1 only rotates; channel 0 and channel 1 hold different constant poses.
Anim constantPose(u16 x, u16 y, u16 z, bool deltas, s16 d) {
    Anim a;
    a.tracks.resize(6);
    a.tracks[3].base = x;
    a.tracks[4].base = y;
    a.tracks[5].base = z;
    if (deltas) {
        a.flags = ANIM_F_TRANSLATION;
        a.mask = 1ull << 62;
        // Both keys hold the same triple and the tracks have width 0, so the pose does not depend
        // on the frame.
        a.deltas[0] = a.deltas[1] = {{d, d, d}};
    }
    return a;
}

TEST(Skeleton, CrossFadesBlendRotationsSphericallyAndFadeLoneDeltas) {
    struct Case {
        s16 weight;
        bool deltas0, deltas1;
    } cases[] = {{512, true, false}, {256, false, true}, {1023, true, true}, {100, false, false}};
    for (const Case& c : cases) {
        Rig r;
        Anim a0 = constantPose(0x2000, 0x1000, 0xF000, c.deltas0, 160);
        Anim a1 = constantPose(0xE000, 0x3000, 0x0800, c.deltas1, -320);
        r.load(0, a0, 0.0f);
        r.load(1, a1, 0.0f);
        r.state.blendWeight = c.weight;
        r.build();
        // The weight is the share of channel 1 out of 1024: 512 is an even mix and 1023 almost all
        // of channel 1.
        double w = c.weight / 1024.0;
        auto rad = [](u16 v) { return (v & 0xFFF0) * 2 * M_PI / 65536; };
        M rot = nlerp(rotation(rad(0x2000), rad(0x1000), rad(0xF000)), rotation(rad(0xE000), rad(0x3000), rad(0x0800)),
                      w);
        double d0 = c.deltas0 ? 160 : 0, d1 = c.deltas1 ? -320 : 0;
        // A channel without deltas counts as zero and still takes its share. With weight 256 and
        // -320 on channel 1 alone the result is -80 sixteenths, or -5 on each axis.
        double d = d0 + (d1 - d0) * w;
        for (int k = 0; k < 3; k++) rot[12 + k] = r.offsets[1][k] + d / 16.0;
        double origin[3] = {0, 0, 0};
        // Joint 0 has the same constant pose in both channels, so the blend leaves it alone and
        // the reference needs only channel 0.
        M w0 = chain(refLocal(a0, 0, 0, r.offsets[0], origin), r.rootParent(origin));
        M w1 = chain(rot, w0);
        expectMatrix(r.out + 16, w1, 0.05, "blended joint 1");
        for (int i = 0; i < 11; i++)
            if (i % 4 != 3) EXPECT_NEAR(r.out[16 + i], w1[i], 2e-3) << c.weight << " element " << i;
    }
}

TEST(Skeleton, QuaternionKeysBlendTheKeyPairByTheKeyFraction) {
    Rig r;
    Anim a;
    a.flags = ANIM_F_KEY_QUATERNION;
    a.tracks.resize(6);
    a.tracks[3].width = 11;
    a.tracks[3].key[0] = 0;
    a.tracks[3].key[1] = 0x400;  // a half turn about x by the next key
    a.tracks[5].width = 11;
    a.tracks[5].key[0] = 0x100;
    a.tracks[5].key[1] = 0x200;
    r.load(0, a, 2.25f);  // fraction 0.25
    r.build();
    auto rad = [](u32 v) { return v * 32 * 2 * M_PI / 65536; };
    // Each key is turned into a complete rotation first and the two are then blended, which
    // differs from interpolating the x and z angles one by one.
    M rot = nlerp(rotation(rad(0), 0, rad(0x100)), rotation(rad(0x400), 0, rad(0x200)), 0.25);
    for (int k = 0; k < 3; k++) rot[12 + k] = r.offsets[1][k];
    double origin[3] = {0, 0, 0};
    M w1 = chain(rot, chain(refLocal(a, 0, 0, r.offsets[0], origin), r.rootParent(origin)));
    for (int i = 0; i < 11; i++)
        if (i % 4 != 3) EXPECT_NEAR(r.out[16 + i], w1[i], 2e-3) << " element " << i;
}

TEST(Skeleton, JointSlotsAndPoseIndicesOutsideTheTableWriteNothingOutside) {
    Rig r;
    Anim a = twoJoints();
    r.joints[1].slot = 2;        // one past the two matrices
    r.joints[0].poseIndex = 9;   // past the pose's two entries: no rotation
    r.load(0, a, 0.0f);
    r.build();
    // Checks the whole guard matrix, since slot 2 would begin exactly at element 32.
    for (int i = 32; i < 48; i++) EXPECT_EQ(r.out[i], -12345.0f) << i;
    double origin[3] = {1 * 4096 + 10 * 32, -1 * 4096 + 2 * 32, 0};
    double none[3] = {0, 0, 0};
    // A joint without a usable pose entry still gets its offset and the root translation; only its
    // own rotation falls back to none.
    M w0 = chain(refLocal(constantPose(0, 0, 0, false, 0), 0, 0, r.offsets[0], none), r.rootParent(origin));
    for (int k = 0; k < 3; k++) EXPECT_NEAR(r.out[12 + k], w0[12 + k], 0.05) << k;
    for (int i = 0; i < 11; i++)
        if (i % 4 != 3) EXPECT_NEAR(r.out[i], w0[i], 1e-3) << i;
}

}  // namespace
