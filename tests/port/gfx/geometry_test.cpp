// Matrices, lights and vertex loads: the matrix stack through G_MTX and
// G_POPMTX, vertex transforms against a double-precision reference (the NEON
// and scalar forms bit for bit equal), texture scale, fog, clip codes and
// lighting.
#include <cmath>
#include <cstring>
#include <random>

#include "gfx_fixture.h"

namespace {

using Geometry = GfxTest;

const float IDENTITY[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

void scale_matrix(float m[4][4], float s) {
    memcpy(m, IDENTITY, sizeof IDENTITY);
    m[0][0] = m[1][1] = m[2][2] = s;
}

TEST_F(Geometry, FixedPointMatrixDecodes) {
    float m[4][4] = {{1.5f, -2.25f, 0, 0}, {0, 1, 0, 0}, {0, 0, -0.0000152587890625f, 0}, {100.5f, -32768.0f, 3, 1}};
    dl_put_matrix(DATA, m);
    GfxMatrix out;
    gfx_matrix_from_fixed(&out, (const u32*)port_ram_ptr(DATA));
    for (int i = 0; i < 16; i++) EXPECT_EQ(out.m[i / 4][i % 4], m[i / 4][i % 4]) << i;
}

TEST_F(Geometry, StackPushLoadMultiplyPop) {
    float two[4][4], three[4][4];
    scale_matrix(two, 2);
    scale_matrix(three, 3);
    dl_put_matrix(DATA, two);
    dl_put_matrix(DATA + 64, three);
    DlAsm a(LIST_A);
    a.mtx(DATA, G_MTX_LOAD | G_MTX_NOPUSH);   // top = 2
    a.mtx(DATA + 64, 0);                      // push, top = 3 x 2
    a.end();
    walk(LIST_A);
    EXPECT_EQ(gfx_geo.stack.depth, 2);
    EXPECT_EQ(gfx_geo.stack.entry[0].m[0][0], 2.0f);
    EXPECT_EQ(gfx_geo.stack.entry[1].m[0][0], 6.0f);
    EXPECT_EQ(gfx_geo.combined.m[1][1], 6.0f);  // identity projection

    // From depth 1, 31 pushes reach 32; a further push overwrites the top.
    gfx_geometry_task_reset();
    DlAsm b(LIST_B);
    for (int i = 0; i < 32; i++) b.mtx(DATA, G_MTX_LOAD);
    b.mtx(DATA + 64, 0);
    b.end();
    walk(LIST_B);
    EXPECT_EQ(gfx_geo.stack.depth, 32);
    EXPECT_EQ(gfx_geo.stack.entry[31].m[0][0], 6.0f);
    EXPECT_EQ(gfx_geo.stack.entry[30].m[0][0], 2.0f);

    // Pops never go below depth 1.
    gfx_geo.stack.depth = 2;
    DlAsm c(LIST_C);
    c.popmtx(5);
    c.end();
    walk(LIST_C);
    EXPECT_EQ(gfx_geo.stack.depth, 1);
    EXPECT_EQ(gfx_geo.combined.m[0][0], gfx_geo.stack.entry[0].m[0][0]);

    // Within one walk (the walk above starts from a reset stack): two
    // pushes and a pop of one leave the first push on top; a pop of five
    // stops at the bottom.
    for (u32 pops : {1u, 5u}) {
        DlAsm d(LIST_C);
        d.mtx(DATA, G_MTX_LOAD | G_MTX_NOPUSH);  // top = 2
        d.mtx(DATA + 64, 0);                      // 6
        d.mtx(DATA + 64, 0);                      // 18
        d.popmtx(pops);
        d.end();
        walk(LIST_C);
        EXPECT_EQ(gfx_geo.stack.depth, pops == 1 ? 2 : 1) << pops;
        EXPECT_EQ(gfx_geo.combined.m[0][0], pops == 1 ? 6.0f : 2.0f) << pops;
    }
}

TEST_F(Geometry, ProjectionLoadAndMultiplyAndThePerspectiveFlag) {
    float persp[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, -1}, {0, 0, -2, 0}};
    float two[4][4];
    scale_matrix(two, 2);
    dl_put_matrix(DATA, persp);
    dl_put_matrix(DATA + 64, two);
    DlAsm a(LIST_A);
    a.mtx(DATA, G_MTX_PROJECTION | G_MTX_LOAD);
    a.mtx(DATA + 64, G_MTX_PROJECTION);  // projection = 2 x persp
    a.end();
    walk(LIST_A);
    EXPECT_TRUE(gfx_geo.perspective);
    EXPECT_EQ(gfx_geo.projection.m[2][3], -2.0f);
    EXPECT_EQ(gfx_geo.projection.m[3][2], -2.0f);
    EXPECT_EQ(gfx_geo.stack.depth, 1);  // the projection has no stack
}

TEST_F(Geometry, MatrixOutsideTheRamChangesNothing) {
    float two[4][4];
    scale_matrix(two, 2);
    GfxGeometry before = gfx_geo;
    DlAsm a(LIST_A);
    const uint32_t end = gfx_cached_window_end();  // the program's read-only data ends there
    a.mtx(end - 16, G_MTX_LOAD);  // 64 bytes would run past it
    a.mtx(end, G_MTX_PROJECTION | G_MTX_LOAD);
    a.mtx(0, G_MTX_LOAD);
    a.end();
    walk(LIST_A);
    EXPECT_EQ(memcmp(&before.stack, &gfx_geo.stack, sizeof before.stack), 0);
    EXPECT_EQ(memcmp(&before.projection, &gfx_geo.projection, sizeof before.projection), 0);
}

// A fixed-point matrix among the program's constants, as the game keeps its
// identity matrix: scale 3 (integer halves, then fractions).
const u32 constant_three[16] = {0x00030000, 0, 0x00000003, 0, 0, 0x00030000, 0, 0x00000001, 0, 0, 0, 0, 0, 0, 0, 0};

TEST_F(Geometry, AMatrixAmongTheProgramsConstantsIsRead) {
    ASSERT_GE((uintptr_t)constant_three, 0x80400000u);  // not game RAM
    DlAsm a(LIST_A);
    a.mtx((u32)(uintptr_t)constant_three, G_MTX_PROJECTION | G_MTX_LOAD);
    a.end();
    walk(LIST_A);
    EXPECT_EQ(gfx_geo.projection.m[0][0], 3.0f);
}

// Double-precision reference of the position transform.
void reference(const GfxMatrix& m, const GfxInputVertex& v, double out[4]) {
    for (int j = 0; j < 4; j++)
        out[j] = (double)v.x * m.m[0][j] + (double)v.y * m.m[1][j] + (double)v.z * m.m[2][j] + m.m[3][j];
}

GfxMatrix random_matrix(std::mt19937& rng) {
    std::uniform_real_distribution<float> d(-2.0f, 2.0f);
    GfxMatrix m;
    for (auto& row : m.m)
        for (float& e : row) e = d(rng);
    return m;
}

TEST_F(Geometry, TransformMatchesTheReferenceAndBothFormsAgreeBitForBit) {
    std::mt19937 rng(16);
    std::uniform_int_distribution<int> coord(-4000, 4000);
    for (int round = 0; round < 20; round++) {
        gfx_geo.stack.entry[0] = random_matrix(rng);
        gfx_geo.projection = random_matrix(rng);
        gfx_matrix_multiply(&gfx_geo.combined, &gfx_geo.stack.entry[0], &gfx_geo.projection);
        gfx_rdp.geometry_mode = round & 1 ? G_FOG : 0;
        gfx_rdp.texture_scale_s = 0x8000;
        gfx_rdp.texture_scale_t = 0xFFFF;
        gfx_rdp.fog_multiplier = 300;
        gfx_rdp.fog_offset = -50;
        gfx_rdp.clip_ratio = 2;
        GfxInputVertex in[16];
        for (GfxInputVertex& v : in) {
            v = {(s16)coord(rng), (s16)coord(rng), (s16)coord(rng), 0, (s16)coord(rng), (s16)coord(rng), {1, 2, 3, 4}};
        }
        GfxTransformParams p;
        gfx_transform_params(&p, in, 0);
        gfx_transform_vertices_neon(&p, 0, 16);
        GfxVertex neon[16];
        memcpy(neon, gfx_geo.vertex, sizeof neon);
        memset(gfx_geo.vertex, 0, sizeof neon);
        gfx_transform_vertices_scalar(&p, 0, 16);
        ASSERT_EQ(memcmp(neon, gfx_geo.vertex, sizeof neon), 0) << "round " << round;
        for (int i = 0; i < 16; i++) {
            double clip[4], view[4];
            reference(gfx_geo.combined, in[i], clip);
            reference(gfx_geo.stack.entry[0], in[i], view);
            const GfxVertex& v = gfx_geo.vertex[i];
            for (int j = 0; j < 4; j++) EXPECT_NEAR(v.clip[j], clip[j], 1e-5 * (1 + fabs(clip[j])) * 16);
            for (int j = 0; j < 3; j++) EXPECT_NEAR(v.view[j], view[j], 1e-5 * (1 + fabs(view[j])) * 16);
            EXPECT_EQ(v.view_depth, -v.view[2]);
            EXPECT_EQ(v.s, (float)((s64)in[i].s * 0x8000 >> 16));
            EXPECT_EQ(v.t, (float)((s64)in[i].t * 0xFFFF >> 16));
            EXPECT_EQ(v.clip_codes, gfx_clip_codes(v.clip, &p));
        }
    }
}

TEST_F(Geometry, ClipCodesOnBitPatternsEqualTheFloatComparisons) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> d(-10.0f, 10.0f);
    GfxTransformParams p = {};
    p.nearclip = 1;
    p.non = 1;
    p.near_epsilon = 1.0f / 64.0f;
    p.clip_ratio = 2.0f;
    for (int i = 0; i < 2000; i++) {
        float c[4] = {d(rng), d(rng), d(rng), i % 7 == 0 ? 0.0f : d(rng)};
        p.bit_flags = 0;
        u32 plain = gfx_clip_codes(c, &p);
        p.bit_flags = 1;
        ASSERT_EQ(gfx_clip_codes(c, &p), plain) << c[0] << " " << c[1] << " " << c[2] << " " << c[3];
    }
    // The named codes on a few points: w = 1. With near clipping off the far
    // plane lies at z = 2w and the near one at z = -w.
    struct Case {
        float x, y, z, w;
        u32 codes;
        bool nearclip = true;
    } cases[] = {
        {0, 0, 0, 1, 0},
        {-1.5f, 0, 0, 1, GFX_CLIP_X_LEFT},
        {2.5f, 0, 0, 1, GFX_CLIP_X_RIGHT | GFX_CLIP_RATIO},
        {0, 3.5f, 0, 1, GFX_CLIP_Y_TOP | GFX_CLIP_RATIO | GFX_CLIP_Y_ABOVE_3W},
        {0, 0, 1.5f, 1, GFX_CLIP_FAR},
        {0, 0, 0, 0.01f, GFX_CLIP_NEAR},  // w below 1/64
        {0, 0, 1.5f, 1, 0, false},
        {0, 0, 2.5f, 1, GFX_CLIP_FAR, false},
        {0, 0, -1.5f, 1, GFX_CLIP_NEAR, false},
    };
    p.bit_flags = 0;
    for (const Case& k : cases) {
        p.nearclip = k.nearclip;
        p.non = k.nearclip;
        float c[4] = {k.x, k.y, k.z, k.w};
        EXPECT_EQ(gfx_clip_codes(c, &p), k.codes) << k.x << " " << k.y << " " << k.z << " " << k.w << " " << k.nearclip;
    }
}

TEST_F(Geometry, VertexLoadTakesWhatFitsTheBufferAndRefusesOutsideSources) {
    std::vector<GfxInputVertex> v(8, GfxInputVertex{10, 20, 30, 0, 0, 0, {9, 8, 7, 6}});
    dl_put_vertices(DATA, v);
    DlAsm a(LIST_A);
    a.vtx(DATA, 60, 8);  // vertices 60..63 only
    a.end();
    walk(LIST_A);
    EXPECT_EQ(gfx_frame.task_vertices, 4u);
    EXPECT_EQ(gfx_geo.vertex[63].r, 9);
    EXPECT_EQ(gfx_geo.vertex[63].clip[0], 10.0f);

    GfxGeometry before = gfx_geo;
    DlAsm b(LIST_B);
    const uint32_t end = gfx_cached_window_end();
    b.vtx(end - 16, 0, 2);  // 32 bytes past the window's end
    b.vtx(end, 0, 1);
    b.vtx(0x00000000, 0, 1);  // no segment base: 0 stays 0
    b.end();
    walk(LIST_B);
    EXPECT_EQ(memcmp(before.vertex, gfx_geo.vertex, sizeof before.vertex), 0);
}

TEST_F(Geometry, FogUsesThirtyTwoThousandForATinyW) {
    // Projection making w = 0.0005 and z = 1 for a vertex at the origin.
    GfxMatrix& proj = gfx_geo.projection;
    memset(&proj, 0, sizeof proj);
    proj.m[3][2] = 1.0f;
    proj.m[3][3] = 0.0005f;
    gfx_matrix_identity(&gfx_geo.stack.entry[0]);
    gfx_geo.stack.depth = 1;
    gfx_matrix_multiply(&gfx_geo.combined, &gfx_geo.stack.entry[0], &proj);
    gfx_rdp.geometry_mode = G_FOG;
    gfx_rdp.clip_ratio = 2;
    struct Case {
        s16 multiplier, offset;
        u8 fog;
    } cases[] = {
        {0, 100, 100},                // the offset alone
        {1, -32000, 255},  // -32000 + 32767 = 767: clamped to 255
        {-1, 100, 0},                 // 100 - 32767: clamped to 0
    };
    for (const Case& k : cases) {
        gfx_rdp.fog_multiplier = k.multiplier;
        gfx_rdp.fog_offset = k.offset;
        GfxInputVertex in = {0, 0, 0, 0, 0, 0, {1, 2, 3, 4}};
        gfx_load_vertices(1, 0, &in);
        EXPECT_EQ(gfx_geo.vertex[0].a, k.fog) << k.multiplier << " " << k.offset;
        EXPECT_EQ(gfx_geo.vertex[0].r, 1);
    }
}

// One directional light and an ambient one, lighting on.
void set_lights(u8 amb, int8_t dx, int8_t dy, int8_t dz) {
    dl_put_light(DATA, 200, 100, 50, dx, dy, dz);
    dl_put_light(DATA + 48, amb, amb, amb, 0, 0, 0);
    DlAsm a(LIST_C);
    a.movemem(G_MV_LIGHT, 2 * 48, DATA);        // light slot 0
    a.movemem(G_MV_LIGHT, 3 * 48, DATA + 48);   // slot 1: the ambient of one light
    a.moveword(G_MW_NUMLIGHT, 0, 48);
    a.geometry(0xFFFFFF, G_LIGHTING);
    a.end();
    gfx_run_dl((const DisplayListCommand*)port_ram_ptr(LIST_C));
}

TEST_F(Geometry, ClassicLightingAddsTheLightByTheNormalsCosine) {
    ScopedEnv fast("ZUL_VTXFAST", "0");
    gfx_switches_forget();
    gfx_dl_task_reset();
    set_lights(51, 0, 0, 127);  // ambient 0.2, light along +z
    GfxInputVertex in[3] = {
        {0, 0, 0, 0, 0, 0, {0, 0, 127, 255}},          // facing the light
        {0, 0, 0, 0, 0, 0, {0, 0, (u8)-127, 255}},     // facing away: ambient only
        {0, 0, 0, 0x8000, 0, 0, {11, 22, 33, 44}},     // flag bit 15: not lit
    };
    gfx_load_vertices(3, 0, in);
    const GfxVertex* v = gfx_geo.vertex;
    EXPECT_NEAR(v[0].r, 51 + 200, 1);  // ambient + light x 1
    EXPECT_NEAR(v[0].g, 51 + 100, 1);
    EXPECT_NEAR(v[0].b, 51 + 50, 1);
    EXPECT_NEAR(v[1].r, 51, 1);
    EXPECT_EQ(v[2].r, 11);
    EXPECT_EQ(v[2].a, 44);
    EXPECT_EQ(gfx_frame.task_lit, 3u);
}

// The fields of a light record that positional lighting reads: the
// position's three halfwords at byte 32 and the factor at byte 12.
TEST_F(Geometry, ALightRecordGivesItsColourPositionAndFactor) {
    u8* b = port_ram_ptr(DATA);
    memset(b, 0, 48);
    b[0] = 51;
    b[12] = 40;  // factor 2.5
    const s16 pos[3] = {100, -200, 300};
    memcpy(b + 32, pos, 6);
    DlAsm a(LIST_A);
    a.movemem(G_MV_LIGHT, 2 * 48, DATA);  // slot 0
    a.end();
    walk(LIST_A);
    const GfxLight& l = gfx_geo.light[0];
    EXPECT_EQ(l.colour[0], 51 / 255.0f);
    EXPECT_EQ((std::vector<s16>{l.pos[0], l.pos[1], l.pos[2]}), (std::vector<s16>{100, -200, 300}));
    EXPECT_EQ(l.factor, 2.5f);
}

TEST_F(Geometry, FastLightingScalesTheVertexColourAndAZeroDirectionAddsNothing) {
    gfx_dl_task_reset();
    gfx_rdp.ucode_load = 1;
    set_lights(128, 0, 0, 0);  // zero-length direction
    EXPECT_EQ(gfx_geo.light[0].dir[0], 0.0f);
    EXPECT_EQ(gfx_geo.light[0].dir[2], 0.0f);
    GfxInputVertex in = {0, 0, 0, 0, 0, 0, {200, 100, 50, 77}};
    gfx_load_vertices(1, 0, &in);
    const GfxVertex& v = gfx_geo.vertex[0];
    float amb = 128 / 255.0f;
    EXPECT_EQ(v.r, (u8)(200 * amb));
    EXPECT_EQ(v.g, (u8)(100 * amb));
    EXPECT_EQ(v.b, (u8)(50 * amb));
    EXPECT_EQ(v.a, 77);
}

TEST_F(Geometry, TextureGenerationFromTheLookAtPair) {
    gfx_dl_task_reset();
    dl_put_light(DATA2, 0, 0, 0, 127, 0, 0);   // look-at X along +x
    dl_put_light(DATA2 + 48, 0, 0, 0, 0, 127, 0);  // look-at Y along +y
    DlAsm a(LIST_A);
    a.movemem(G_MV_LIGHT, 0, DATA2);
    a.movemem(G_MV_LIGHT, 48, DATA2 + 48);
    a.geometry(0xFFFFFF, G_LIGHTING | G_TEXTURE_GEN);
    a.texture(0xFFFF, 0xFFFF);
    a.end();
    walk(LIST_A);
    gfx_set_light_count(0);
    GfxInputVertex in = {0, 0, 0, 0, 0, 0, {127, 0, 0, 255}};  // normal along +x
    gfx_load_vertices(1, 0, &in);
    // s = (1 + 1) x 512 x 32 = 32768, clamped to 32767, then x 0xFFFF >> 16.
    EXPECT_EQ(gfx_geo.vertex[0].s, (float)((s64)32767 * 0xFFFF >> 16));
    EXPECT_EQ(gfx_geo.vertex[0].t, (float)((s64)16384 * 0xFFFF >> 16));
}

TEST_F(Geometry, ModifyVertexWritesColourCoordinatesAndScreenPosition) {
    gfx_geo.vertex[5].clip[3] = 2.0f;
    dl_put_viewport(DATA, 640, 480, 511, 640, 480, 511);
    DlAsm a(LIST_A);
    a.viewport(DATA);
    a.cmd((uint32_t)G_MODIFYVTX << 24 | 0x10 << 16 | 5 << 1, 0x11223344);
    a.cmd((uint32_t)G_MODIFYVTX << 24 | 0x14 << 16 | 5 << 1, 0xFFFE0003);
    a.cmd((uint32_t)G_MODIFYVTX << 24 | 0x18 << 16 | 5 << 1, (uint32_t)(640 + 320) << 16 | (480 - 240));
    a.cmd((uint32_t)G_MODIFYVTX << 24 | 0x10 << 16 | 64 << 1, 0);  // above 63: ignored
    a.end();
    walk(LIST_A);
    const GfxVertex& v = gfx_geo.vertex[5];
    EXPECT_EQ(v.r, 0x11);
    EXPECT_EQ(v.a, 0x44);
    EXPECT_EQ(v.s, -2.0f);
    EXPECT_EQ(v.t, 3.0f);
    EXPECT_FLOAT_EQ(v.clip[0], 320.0f / 640.0f * 2.0f);
    EXPECT_FLOAT_EQ(v.clip[1], 240.0f / 480.0f * 2.0f);
    EXPECT_EQ(gfx_geo.modify_count[0], 1u);
    EXPECT_EQ(gfx_geo.modify_count[2], 1u);
}

}  // namespace
