// Mirrored joint matrices against the reflection of transformed points
// computed directly (a point mirrored in y = planeY, or in the vertical plane
// through a point turned by an angle), the alpha by height and distance, the
// fixed-point output and the collapsed parts.
#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "game/characters/character.h"
#include "game/characters/character_kinds.h"
#include "game/characters/character_reflections.h"
#include "game/levels/attachment.h"
#include "game/core/math_vec.h"

namespace {

struct V3 {
    double x, y, z;
};

V3 apply(const FloatMatrix& m, V3 p) {
    return {p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
            p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
            p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]};
}

FloatMatrix randomJoint(std::mt19937& rng) {
    std::uniform_real_distribution<float> turn(0, 360), pos(-500, 500), sc(0.5f, 2.0f);
    FloatMatrix m;
    mtx_rotationDegrees(&m, turn(rng), turn(rng), turn(rng));
    mtx_scaleAxesSetTranslation(&m, sc(rng), sc(rng), sc(rng), pos(rng), pos(rng), pos(rng));
    m.m[0][3] = 5;  // a float source's fourth column is not trusted
    return m;
}

TEST(Reflections, MirroredPointsMatchTheirReflections) {
    std::mt19937 rng(183);
    std::uniform_real_distribution<float> any(-200, 200), turn(0, 360);
    FloatMatrix src[6], out[6];
    for (FloatMatrix& m : src) m = randomJoint(rng);
    ReflectionEntry e = {};
    for (int round = 0; round < 20; round++) {
        float py = any(rng), px = any(rng), pz = any(rng), angle = turn(rng);
        V3 p = {any(rng), any(rng), any(rng)};
        // Horizontal plane: (x, y, z) -> (x, 2 planeY - y, z).
        character_buildMirrorMatrices(nullptr, &e, REFLECTION_LIQUID, src, 0, py, 0, 0, 0, py + 60, 0, 100, 150, 127,
                                      out, 6, 0, 0);
        for (int i = 0; i < 6; i++) {
            FloatMatrix s = src[i];
            s.m[0][3] = 0;
            V3 w = apply(s, p), r = apply(out[i], p);
            EXPECT_NEAR(r.x, w.x, 1e-2);
            EXPECT_NEAR(r.y, 2.0 * py - w.y, 1e-2);
            EXPECT_NEAR(r.z, w.z, 1e-2);
        }
        // Vertical plane through (px, pz) whose normal is the x axis turned
        // by angle about y (as the game's rotation turns it).
        character_buildMirrorMatrices(nullptr, &e, REFLECTION_WALL, src, px, 0, pz, angle, px, 0, pz, 100, 150, 127,
                                      out, 6, 0, 0);
        FloatMatrix turnM;
        mtx_rotationDegrees(&turnM, 0, angle, 0);
        V3 n = apply(turnM, {1, 0, 0});
        n = {n.x - turnM.m[3][0], n.y - turnM.m[3][1], n.z - turnM.m[3][2]};
        for (int i = 0; i < 6; i++) {
            FloatMatrix s = src[i];
            s.m[0][3] = 0;
            V3 w = apply(s, p), r = apply(out[i], p);
            double d = (w.x - px) * n.x + (w.y) * n.y + (w.z - pz) * n.z;
            EXPECT_NEAR(r.x, w.x - 2 * d * n.x, 2e-2) << round;
            EXPECT_NEAR(r.y, w.y - 2 * d * n.y, 2e-2) << round;
            EXPECT_NEAR(r.z, w.z - 2 * d * n.z, 2e-2) << round;
        }
    }
}

TEST(Reflections, AlphaByHeightAndDistance) {
    FloatMatrix src, out;
    mtx_identity(&src);
    ReflectionEntry e = {};
    struct Row {
        s32 mode;
        float planeY, subjectY;
        float planeX, subjectX;
        u8 alpha;
        const char* what;
    } rows[] = {
        {1, 0, 60, 0, 0, 127, "below near: full"},
        {1, 0, 125, 0, 0, 63, "127 - 25 x 127 / 50 = 63.5"},
        {1, 0, 150, 0, 0, 0, "at far: 127 - 127"},
        {1, 0, 151, 0, 0, 0, "beyond far"},
        {1, 0, 5, 0, 0, 127, "liquid: no fade-in"},
        {0, 0, 5, 0, 0, 63, "mirror fade-in: 127 / 10 x 5"},
        {0, 20, 15, 0, 0, 0, "below the mirror: nothing"},
        {2, 0, 0, 0, 50, 127, "wall, nearer than near"},
        {2, 0, 0, 0, 125, 63, "wall, between"},
        {2, 0, 0, 0, 200, 0, "wall, beyond far"},
    };
    for (const Row& r : rows) {
        e.alpha = 99;
        character_buildMirrorMatrices(nullptr, &e, r.mode, &src, r.planeX, r.planeY, 0, 0, r.subjectX, r.subjectY, 0,
                                      100, 150, 127, &out, 1, 0, 0);
        EXPECT_EQ(e.alpha, r.alpha) << r.what;
    }
    e.alpha = 99;
    character_buildMirrorMatrices(nullptr, &e, 3, &src, 0, 0, 0, 0, 0, 0, 0, 100, 150, 127, &out, 1, 0, 0);
    EXPECT_EQ(e.alpha, 99) << "other modes do nothing";
}

TEST(Reflections, FixedPointInAndOutAndCollapsedParts) {
    std::mt19937 rng(7);
    FloatMatrix src[3], expect[3];
    FixedMatrix fixedSrc[3];
    for (int i = 0; i < 3; i++) {
        src[i] = randomJoint(rng);
        src[i].m[0][3] = 0;
        mtx_toFixed(&src[i], &fixedSrc[i]);
    }
    ReflectionEntry e = {};
    character_buildMirrorMatrices(nullptr, &e, REFLECTION_LIQUID, src, 0, 10, 0, 0, 0, 70, 0, 100, 150, 127, expect, 3,
                                  0, 0);
    // A fixed source gives the same mirror; a fixed output converts it.
    FloatMatrix fromFixed[3];
    character_buildMirrorMatrices(nullptr, &e, REFLECTION_LIQUID, fixedSrc, 0, 10, 0, 0, 0, 70, 0, 100, 150, 127,
                                  fromFixed, 3, 1, 1);
    for (int i = 0; i < 3; i++) {
        FloatMatrix back;
        mtx_fixedToFloat(&back, (const FixedMatrix*)&fromFixed[i]);
        for (int r = 0; r < 4; r++)
            for (int c = 0; c < 4; c++) EXPECT_NEAR(back.m[r][c], expect[i].m[r][c], 2e-3) << i << r << c;
    }
    // A character that lost part 1: joint 1's axes are zero, its place kept.
    static Character ch;
    ch = Character{};
    ch.kind = 7;
    ch.partBits = 1u << 1;
    kindJointCounts[7] = 3;
    FloatMatrix out[3];
    character_buildMirrorMatrices(&ch, &e, REFLECTION_LIQUID, src, 0, 10, 0, 0, 0, 70, 0, 100, 150, 127, out, 3, 0, 0);
    kindJointCounts[7] = 0;
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) {
            EXPECT_EQ(out[1].m[r][c], 0.0f);
            EXPECT_FLOAT_EQ(out[0].m[r][c], expect[0].m[r][c]);
        }
    EXPECT_FLOAT_EQ(out[1].m[3][1], expect[1].m[3][1]);
}

}  // namespace

// An attachment's reflections: the entries of its owner id and kind, each
// with its mirrored matrices in segment 3, the colour with the entry's alpha
// times the attachment's visibility, the render modes and the part lists; the
// other entries are not drawn.
TEST(Reflections, AnAttachmentDrawsTheEntriesOfItsOwnerAndKind) {
    static u32 parts[3] = {0x80100000u, 0, 0x80100200u};
    static FloatMatrix mirroredA, mirroredB;
    Attachment a = {};
    a.ownerId = 9;
    a.kind = 2;
    a.visibility = 128;
    a.displayLists = parts;
    a.partCount = 3;
    reflectionCount = 4;
    reflectionEntries[0] = {&mirroredA, 100, 0, 0, 0, 1, 9, 2, 1};  // drawn
    reflectionEntries[1] = {&mirroredB, 100, 0, 0, 0, 1, 9, 2, 0};  // the owner's own entry
    reflectionEntries[2] = {&mirroredB, 100, 0, 0, 0, 1, 9, 3, 1};  // another kind
    reflectionEntries[3] = {&mirroredB, 50, 0, 0, 0, 2, 8, 2, 1};   // another owner
    DisplayListCommand list[16] = {};
    DisplayListCommand* end = character_drawSurfaceEntries(list, &a, 0x11, 0x22, 0x33);
    ASSERT_EQ(end - list, 8);
    EXPECT_EQ(list[0].w0, 0xD9FFFFFFu);
    EXPECT_EQ(list[0].w1, 0x200u);
    EXPECT_EQ(list[1].w0, 0xE7000000u);
    EXPECT_EQ(list[2].w0, 0xDB06000Cu);
    EXPECT_EQ(list[2].w1, (u32)(uintptr_t)&mirroredA);
    EXPECT_EQ(list[3].w0, 0xFB000000u);
    EXPECT_EQ(list[3].w1, 0x11223300u | (100 * 128 >> 8)) << "alpha 100 x 128 / 256 = 50";
    EXPECT_EQ(list[4].w0, 0xDB060020u);
    EXPECT_EQ(list[5].w1, parts[0]);
    EXPECT_EQ(list[6].w1, parts[2]) << "an empty part has no list";
    EXPECT_EQ(list[7].w0, 0xD9FFFDFFu);
    EXPECT_EQ(list[7].w1, 0u);

    reflectionCount = 0;
    EXPECT_EQ(character_drawSurfaceEntries(list, &a, 0, 0, 0), list) << "no entries, nothing written";
}
