// The fused row loops of the general, lean, lean-alpha, lean-z and lean sky
// pipelines against the row walker calling the same pipeline span by span:
// random triangles set up by the real setup, drawn under a table of pipeline
// states over the same prepared target; pixels, depth, coverage bytes, edge
// records and the returned counts must be equal.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gfx/soft/soft_edge.h"
#include "gfx/soft/soft_pipe_general.h"
#include "gfx/soft/soft_pipe_lean.h"
#include "gfx/soft/soft_pipe_lean_frame.h"
#include "gfx/soft/soft_walk_rows.h"
#include "walk_support.h"

namespace {

using namespace walk;

// Other addresses than the pipelines' own: the walker calls these per span.
void span_lean(const SpanSetup* s, u32* c, u16* d, s32 n, float z, float r, float g, float b, float a,
               float sq, float tq, float q, float w) {
    gfx_soft_span_lean(s, c, d, n, z, r, g, b, a, sq, tq, q, w);
}
void span_lean_alpha(const SpanSetup* s, u32* c, u16* d, s32 n, float z, float r, float g, float b,
                     float a, float sq, float tq, float q, float w) {
    gfx_soft_span_lean_alpha(s, c, d, n, z, r, g, b, a, sq, tq, q, w);
}
void span_lean_z(const SpanSetup* s, u32* c, u16* d, s32 n, float z, float r, float g, float b, float a,
                 float sq, float tq, float q, float w) {
    gfx_soft_span_lean_z(s, c, d, n, z, r, g, b, a, sq, tq, q, w);
}
void span_lean_sky(const SpanSetup* s, u32* c, u16* d, s32 n, float z, float r, float g, float b,
                   float a, float sq, float tq, float q, float w) {
    gfx_soft_span_lean_sky(s, c, d, n, z, r, g, b, a, sq, tq, q, w);
}
void span_general(const SpanSetup* s, u32* c, u16* d, s32 n, float z, float r, float g, float b,
                  float a, float sq, float tq, float q, float w) {
    gfx_soft_span_general(s, c, d, n, z, r, g, b, a, sq, tq, q, w);
}

// Each test starts it afresh (SetUp), so a test draws the same textures and
// triangles whichever tests ran before it.
u32 rng;
u32 rnd() {
    rng = rng * 1103515245u + 12345u;
    return rng >> 8;
}
float unit() { return (float)(rnd() & 0xFFFF) / 65536.0f; }

u32 tex32[8 * 8], tex_odd[6 * 5], second32[4 * 4];
u16 tex16[8 * 8];
const u32 KEY = 0x00102030;

enum Texture { POW2, CLAMPED, ODD };

// The first texture: 32- or 16-bit, wrapped by masks, clamped, or of a size
// that is no power of two.
void set_texture(SpanSetup& s, Texture kind, bool narrow) {
    const bool odd = kind == ODD;
    s.texels16 = narrow && !odd;
    s.texels = s.texels16 ? (const void*)tex16 : odd ? (const void*)tex_odd : tex32;
    s.tex_width = odd ? 6 : 8;
    s.tex_height = odd ? 5 : 8;
    s.mask_s = odd ? -1 : s.tex_width - 1;
    s.mask_t = odd ? -1 : s.tex_height - 1;
    s.clamp_s = s.clamp_t = kind == CLAMPED;
    s.tex_width_f = (float)s.tex_width;
    s.tex_height_f = (float)s.tex_height;
}

void set_second(SpanSetup& s) {
    s.detail_on = 1;
    s.detail_texels = second32;
    s.detail_width = 4;
    s.detail_mask_s = s.detail_mask_t = 3;
    s.detail_shift[0] = 1;
    s.detail_shift[3] = 1;
    s.detail_limit[0] = s.detail_limit[1] = (4 << 16) - 1;
    s.detail_offset[0] = 0x8000;
    s.detail_offset[1] = 0x14000;
    for (int i = 0; i < 4; i++) {
        s.detail_factor[i] = (u16)(60 * i + 20);
        s.detail_factor_inv[i] = (u16)(256 - s.detail_factor[i]);
    }
}

struct State {
    std::string name;
    SpanSetup setup;  // only the pipeline's fields; the triangle's gradients come from the setup
    SpanFunction real, walked;
    s32 leanz;
    bool map;
};

// The pipeline fields shared by every state.
SpanSetup base_fields() {
    SpanSetup s;
    memset(&s, 0, sizeof(s));
    set_texture(s, POW2, false);
    s.depth_write = 1;
    s.fog_colour[0] = 200;
    s.fog_colour[1] = 40;
    s.fog_colour[2] = 90;
    s.fog_mode = 150;
    s.coverage_level = 40;
    s.edge_flags = 0;
    s.edge_record = 1;
    s.backdrop = (s32)KEY;
    s.backdrop_mask = 0xFFFFFF;
    s.zskip_step = 4;
    return s;
}

// Every path of the lean pipeline: textures, texel width, fog, blend once or
// twice, the fast-depth loops with and without the overdraw map, the general
// opaque loops (bias, no depth write, ZUL_LEANZ "0").
std::vector<State> lean_states() {
    std::vector<State> out;
    for (int two = 0; two < 2; two++)
        for (int narrow = 0; narrow < 2 - two; narrow++)
            for (int fog = 0; fog < 2; fog++)
                for (int mode = 0; mode < 7; mode++) {
                    SpanSetup s = base_fields();
                    set_texture(s, POW2, narrow);
                    if (two) set_second(s);
                    s.fog_on = fog;
                    s32 leanz = 1;
                    bool map = false;
                    if (mode <= 1) {  // water: blended once or twice, always fogged
                        if (narrow) continue;
                        s.use_alpha = 1;
                        s.fog_on = 1;
                        s.fog_blend = mode;
                        s.depth_write = 0;
                    }
                    if (mode == 2) map = true;
                    if (mode == 3) s.decal_mode = 2;
                    if (mode == 4) s.depth_write = 0;
                    if (mode == 5) leanz = 0;
                    // mode 6: the fast-depth loops without the map.
                    out.push_back({"lean two" + std::to_string(two) + " narrow" + std::to_string(narrow) + " fog" +
                                       std::to_string(fog) + " mode" + std::to_string(mode),
                                   s, gfx_soft_span_lean, span_lean, leanz, map});
                }
    return out;
}

// Every class of the lean-alpha pipeline's choice: alpha on and off, the
// texture kinds, both addressing forms, fog, and the alpha sources with the
// values that fall into "other".
std::vector<State> lean_alpha_states() {
    std::vector<State> out;
    const s32 sources[] = {0, 1, 2, 3, 4, -1};
    int k = 0;
    for (int use_alpha = 0; use_alpha < 2; use_alpha++)
        for (int tex = 0; tex < 3; tex++)
            for (int form = 0; form < 3; form++)
                for (int fog = 0; fog < 2; fog++)
                    for (s32 source : sources) {
                        if (tex == 2 && form == 2) continue;  // the second texture needs 32-bit texels
                        SpanSetup s = base_fields();
                        set_texture(s, (Texture)form, tex == 1);
                        if (tex == 2) set_second(s);
                        s.use_alpha = use_alpha;
                        s.fog_on = fog;
                        s.cycle_mode = source;
                        s.depth_write = k % 3 != 0;
                        s.decal_mode = k % 5 == 1 ? 100 : 0;
                        s.zskip_step = k % 4 == 2 ? 0 : 4;
                        k++;
                        out.push_back({"alpha" + std::to_string(use_alpha) + " tex" + std::to_string(tex) + " form" +
                                           std::to_string(form) + " fog" + std::to_string(fog) + " source" +
                                           std::to_string(source),
                                       s, gfx_soft_span_lean_alpha, span_lean_alpha, 1, false});
                    }
    return out;
}

// Every loop class of the lean-z pipeline: the texel widths and addressing
// forms by the alpha sources (with a value that falls into "other"), the
// background key on and off, edge records on and off, a run rejection bias.
std::vector<State> lean_z_states() {
    std::vector<State> out;
    const s32 sources[] = {0, 1, 2, -1};
    int k = 0;
    for (int narrow = 0; narrow < 2; narrow++)
        for (int form = 0; form < 3; form++)
            for (s32 source : sources) {
                SpanSetup s = base_fields();
                set_texture(s, (Texture)form, narrow);
                s.use_alpha = 1;
                s.depth_write = 0;
                s.cycle_mode = source;
                s.edge_flags = k % 2;
                s.edge_record = k % 3 != 0;
                s.decal_mode = k % 5 == 1 ? 100 : 0;
                s.zskip_step = k % 4 == 2 ? 0 : 4;
                k++;
                out.push_back({"z narrow" + std::to_string(narrow) + " form" + std::to_string(form) +
                                   " source" + std::to_string(source),
                               s, gfx_soft_span_lean_z, span_lean_z, 1, false});
            }
    return out;
}

// The lean sky pipeline's loops: both texel widths by the addressing forms,
// and a texture of power-of-two size clamped on one axis only (the general
// form wrapping the other by its mask).
std::vector<State> lean_sky_states() {
    std::vector<State> out;
    for (int narrow = 0; narrow < 2; narrow++)
        for (int form = 0; form < 4; form++) {
            SpanSetup s = base_fields();
            set_texture(s, form == 3 ? POW2 : (Texture)form, narrow);
            if (form == 3) s.clamp_t = 1;
            s.depth_write = 0;
            out.push_back({"sky narrow" + std::to_string(narrow) + " form" + std::to_string(form), s,
                           gfx_soft_span_lean_sky, span_lean_sky, 1, false});
        }
    return out;
}

// The general pipeline's loop classes: texture forms and widths, point and
// bilinear, two textures (texture 1 point and bilinear), texel copies, and
// for each the opaque loops, the plain blends (by the combined alpha and by
// the other sources), the full blends (key, extra blends, tint) and the
// constant-alpha loops, with and without fog.
std::vector<State> general_states() {
    std::vector<State> out;
    int k = 0;
    for (int tex = 0; tex < 4; tex++)
        for (int form = 0; form < 3; form++)
            for (int bil = 0; bil < 2; bil++)
                for (int stage = 0; stage < 7; stage++) {
                    if (tex >= 2 && form == 2) continue;  // the second texture needs 32-bit texels
                    SpanSetup s = base_fields();
                    set_texture(s, (Texture)form, tex == 1);
                    if (tex >= 2) {
                        set_second(s);
                        s.second_bilinear_copy = tex == 3;
                    }
                    s.bilinear = bil;
                    s.fog_on = k % 2;
                    s.edge_flags = 1;
                    s.depth_write = k % 3 != 0;
                    s.decal_mode = k % 5 == 1 ? 100 : 0;
                    s.zskip_step = k % 4 == 2 ? 0 : 4;
                    k++;
                    switch (stage) {
                    case 0: break;                                            // opaque
                    case 1: s.second_bilinear = tex < 2; break;               // texel copy
                    case 2: s.use_alpha = 1; s.cycle_mode = 0; break;         // plain blend
                    case 3: s.use_alpha = 1; s.cycle_mode = k % 5; break;     // any source
                    case 4: s.use_alpha = 1; s.cycle_mode = 1; s.edge_flags = 0; break;
                    case 5:
                        s.use_alpha = 1;
                        s.cycle_mode = 2;
                        s.fog_blend = 1;
                        s.tint_factor = 90;
                        s.tint_multiply = k % 2;
                        s.tint_colour[0] = 255;
                        s.tint_colour[2] = 60;
                        break;
                    default:  // constant alpha with fog, key on every other state
                        s.use_alpha = 1;
                        s.fog_on = 1;
                        s.cycle_mode = 3;
                        s.fog_mode = 140;
                        s.edge_flags = k % 2;
                        break;
                    }
                    out.push_back({"general tex" + std::to_string(tex) + " form" + std::to_string(form) +
                                       " bilinear" + std::to_string(bil) + " stage" + std::to_string(stage),
                                   s, gfx_soft_span_general, span_general, 1, false});
                }
    return out;
}

// The fields of a state copied over a prepared triangle's setup; the
// gradients, perspective flags and shade steps stay the triangle's.
void apply(SpanSetup& to, const SpanSetup& from) {
    const SpanSetup keep = to;
    to = from;
    to.dq_dx = keep.dq_dx;
    to.dsq_dx = keep.dsq_dx;
    to.dtq_dx = keep.dtq_dx;
    to.dz_dx = keep.dz_dx;
    to.dr_dx = keep.dr_dx;
    to.dg_dx = keep.dg_dx;
    to.db_dx = keep.db_dx;
    to.da_dx = keep.da_dx;
    memcpy(to.dcolour_dx_fixed, keep.dcolour_dx_fixed, sizeof(to.dcolour_dx_fixed));
    to.shade_perspective = keep.shade_perspective;
    to.dz_dx_fixed = keep.dz_dx_fixed;
    to.perspective = keep.perspective;
}

class FusedRows : public Scene {
protected:
    std::vector<u8> coverage;
    std::vector<u8> map_bytes;

    void SetUp() override {
        Scene::SetUp();
        rng = 4242;
        for (u32& t : tex32) t = rnd() ^ rnd() << 8;
        for (u32& t : tex_odd) t = rnd() ^ rnd() << 8;
        for (u32& t : second32) t = rnd() ^ rnd() << 8;
        for (u16& t : tex16) t = (u16)rnd();
        for (int i = 0; i < 8; i++) tex32[i] &= 0x00FFFFFFu;  // a transparent row for the skip
        gfx_soft_overdraw_map = {0, nullptr, nullptr, 0};
    }
    void TearDown() override {
        gfx_soft_overdraw_map = {0, nullptr, nullptr, 0};
        gfx_soft_frame_edges.count = 0;
        gfx_soft_edge_list_base = nullptr;
    }

    // A target with surfaces at several depths and stretches of untouched
    // background in the key colour.
    void prepare_target(u32 seed) {
        target(48, 40);
        u32 r = seed;
        for (size_t i = 0; i < colour.size(); i++) {
            r = r * 1664525u + 1013904223u;
            colour[i] = r >> 4 | 0xFF000000u;
            depth[i] = (u16)(0x3000 + (r >> 16) % 0xA000);
            if ((i / 7) % 3 == 0) {
                colour[i] = KEY;
                depth[i] = 0xFFFF;
            }
        }
        coverage.assign(colour.size(), 0);
        map_bytes.assign(colour.size(), 0);
    }

    struct Drawn {
        std::vector<u32> colour;
        std::vector<u16> depth;
        std::vector<u8> coverage, map;
        std::vector<s32> edges;
        s32 result;
    };

    // fill: every stored depth set to it (when not negative).
    Drawn draw(SoftTriangle tri, SpanFunction fn, const State& st, s32 first, s32 end, u32 seed,
               s32 fill = -1) {
        prepare_target(seed);
        if (fill >= 0)
            for (u16& d : depth) d = (u16)fill;
        tri.colour = colour.data();
        tri.depth = depth.data();
        tri.coverage = seed & 1 ? coverage.data() : nullptr;
        tri.span_fn = fn;
        gfx_soft_switches.option[GFX_SOFT_OPT_LEANZ] = st.leanz;
        gfx_soft_overdraw_map = {(u8)st.map, colour.data(), map_bytes.data(), (u32)colour.size()};
        gfx_soft_edge_list_base = colour.data();
        gfx_soft_frame_edges.count = 0;
        Drawn d;
        d.result = gfx_soft_walk_rows(&tri, first, end);
        for (s32 i = 0; i < gfx_soft_frame_edges.count; i++) {
            d.edges.push_back(gfx_soft_frame_edges.pixel_index[i]);
            d.edges.push_back(gfx_soft_frame_edges.depth[i] << 8 | gfx_soft_frame_edges.coverage[i]);
        }
        d.colour = colour;
        d.depth = depth;
        d.coverage = coverage;
        d.map = map_bytes;
        return d;
    }

    // Random triangles, small to large, with and without perspective and
    // flat shading, the last ones with a level edge (two vertices on one
    // row), each drawn under every state by both routes.
    void check(const std::vector<State>& states, s32 min_edges) {
        bind_texture(tex32, 8, 8, 0);
        s32 pixels = 0, edges = 0, tris = 0;
        for (int t = 0; t < 30; t++) {
            const float size = t % 3 == 0 ? 6.0f : t % 3 == 1 ? 20.0f : 60.0f;
            const float cx = 4 + unit() * 40, cy = 4 + unit() * 32;
            BatchVertex v[3];
            for (int i = 0; i < 3; i++) {
                const float q = t % 4 == 0 ? 1.0f : 0.3f + unit() * 1.2f;
                v[i] = vtx(cx + (unit() - 0.5f) * size, cy + (unit() - 0.5f) * size, unit() * 0.9f,
                           (u8)rnd(), (u8)rnd(), (u8)rnd(), (u8)rnd(), q, unit() * 3 - 1, unit() * 3 - 1);
            }
            if (t >= 24) v[t % 2 + 1].y = v[0].y;
            SoftSetupWork work;
            if (gfx_soft_setup_prepare(&v[0], &v[1], &v[2], &work) < 0) continue;
            tris++;
            const SpanSetup triangle = work.setup;
            for (const State& st : states) {
                SpanSetup s = triangle;
                apply(s, st.setup);
                SoftTriangle tri = work.tri;
                tri.setup = &s;
                tri.flat = t % 5 == 4;
                const s32 first = work.y_min + (t % 7 == 6 ? 3 : 0), end = work.y_end - (t % 7 == 5 ? 2 : 0);
                const u32 seed = 77 + t;
                const Drawn want = draw(tri, st.walked, st, first, end, seed);
                const Drawn got = draw(tri, st.real, st, first, end, seed);
                ASSERT_EQ(got.result, want.result) << st.name << " triangle " << t;
                ASSERT_TRUE(got.colour == want.colour) << st.name << " triangle " << t;
                ASSERT_TRUE(got.depth == want.depth) << st.name << " triangle " << t;
                ASSERT_TRUE(got.coverage == want.coverage) << st.name << " triangle " << t;
                ASSERT_TRUE(got.map == want.map) << st.name << " triangle " << t;
                ASSERT_TRUE(got.edges == want.edges) << st.name << " triangle " << t;
                pixels += got.result;
                edges += (s32)got.edges.size() / 2;
            }
        }
        EXPECT_GT(tris, 15);
        EXPECT_GT(pixels, 10000);
        EXPECT_GE(edges, min_edges);
        // An empty range draws nothing.
        SoftSetupWork work;
        ASSERT_EQ(gfx_soft_setup_prepare(&v0, &v1, &v2, &work), 0);
        for (const State& st : {states.front(), states.back()}) {
            SpanSetup s = work.setup;
            apply(s, st.setup);
            SoftTriangle tri = work.tri;
            tri.setup = &s;
            tri.span_fn = st.real;
            EXPECT_EQ(gfx_soft_walk_rows(&tri, 10, 10), 0);
            EXPECT_EQ(gfx_soft_walk_rows(&tri, 12, 3), 0);
        }
    }

    const BatchVertex v0 = vtx(2, 2), v1 = vtx(40, 5), v2 = vtx(10, 30);
};

TEST_F(FusedRows, GeneralRowsEqualTheWalkerWithThePipeline) {
    const s32 switches[2] = {gfx_soft_switches.option[GFX_SOFT_OPT_CMSPEC],
                             gfx_soft_switches.option[GFX_SOFT_OPT_BIL64]};
    gfx_soft_switches.option[GFX_SOFT_OPT_CMSPEC] = 1;  // the constant-alpha loops are eligible
    gfx_soft_switches.option[GFX_SOFT_OPT_BIL64] = 1;
    check(general_states(), 100);
    gfx_soft_switches.option[GFX_SOFT_OPT_CMSPEC] = switches[0];
    gfx_soft_switches.option[GFX_SOFT_OPT_BIL64] = switches[1];
}

TEST_F(FusedRows, LeanRowsEqualTheWalkerWithThePipeline) { check(lean_states(), 0); }

// A level triangle over stored depths equal to its own depth: every pixel
// passes (its depth is at most the stored one), so the whole-run rejection
// takes no run; one step nearer, every pixel of the draws without a depth
// bias fails. Both routes, under every lean state.
TEST_F(FusedRows, LeanRowsDrawOverTheirOwnDepthOnly) {
    bind_texture(tex32, 8, 8, 0);
    const BatchVertex a = vtx(1, 1, 0.5f), b = vtx(46, 4, 0.5f), c = vtx(6, 38, 0.5f);
    SoftSetupWork work;
    ASSERT_EQ(gfx_soft_setup_prepare(&a, &b, &c, &work), 0);
    const std::vector<State> states = lean_states();
    // The triangle's depth, as the first state (which stores it) leaves it.
    s32 own = -1;
    {
        SpanSetup s = work.setup;
        apply(s, states.back().setup);
        SoftTriangle tri = work.tri;
        tri.setup = &s;
        const Drawn d = draw(tri, states.back().real, states.back(), work.y_min, work.y_end, 2, 0xFFFF);
        for (u16 z : d.depth)
            if (z != 0xFFFF) own = z;
        ASSERT_GE(own, 1);
        for (u16 z : d.depth) ASSERT_TRUE(z == 0xFFFF || z == own);
    }
    prepare_target(2);
    const std::vector<u32> before = colour;
    for (const State& st : states) {
        SpanSetup s = work.setup;
        apply(s, st.setup);
        SoftTriangle tri = work.tri;
        tri.setup = &s;
        for (s32 level : {own, own - 1}) {
            const Drawn want = draw(tri, st.walked, st, work.y_min, work.y_end, 2, level);
            const Drawn got = draw(tri, st.real, st, work.y_min, work.y_end, 2, level);
            ASSERT_EQ(got.result, want.result) << st.name << " level " << level;
            ASSERT_TRUE(got.colour == want.colour) << st.name << " level " << level;
            ASSERT_TRUE(got.depth == want.depth) << st.name << " level " << level;
            s32 changed = 0;
            for (size_t i = 0; i < before.size(); i++) changed += got.colour[i] != before[i];
            if (level == own) EXPECT_GT(changed, 500) << st.name;
            else if (s.decal_mode == 0) EXPECT_EQ(changed, 0) << st.name;
        }
    }
}

// A pass whose first run is longer than the short-run loops take (its
// record holds no per-pixel steps) before shorter ones, drawn right after a
// triangle of another depth slope through the same loop: both routes under
// every lean state, over stored depths at the level of the rows near the
// lower vertex (their pixels pass on one side only).
TEST_F(FusedRows, LeanRowsAfterALongFirstRunEqualTheWalker) {
    bind_texture(tex32, 8, 8, 0);
    // A level top 42 pixels wide down to a point; the primer's depth step
    // is about five times as large.
    const BatchVertex a = vtx(2, 3, 0.2f, 200, 90, 40, 255, 1.0f, 0.0f, 0.0f),
                      b = vtx(44, 3, 0.5f, 40, 200, 90, 255, 0.7f, 2.5f, 0.3f),
                      c = vtx(20, 37, 0.35f, 90, 40, 200, 255, 0.9f, 1.0f, 2.0f);
    const BatchVertex pa = vtx(40, 2, 0.05f), pb = vtx(46, 30, 0.95f), pc = vtx(30, 36, 0.5f);
    SoftSetupWork work, primer;
    ASSERT_EQ(gfx_soft_setup_prepare(&a, &b, &c, &work), 0);
    ASSERT_EQ(gfx_soft_setup_prepare(&pa, &pb, &pc, &primer), 0);
    for (const State& st : lean_states()) {
        SpanSetup s = work.setup, ps = primer.setup;
        apply(s, st.setup);
        apply(ps, st.setup);
        SoftTriangle tri = work.tri, pre = primer.tri;
        tri.setup = &s;
        pre.setup = &ps;
        Drawn want, got;
        for (int route = 0; route < 2; route++) {
            const SpanFunction fn = route ? st.real : st.walked;
            draw(pre, fn, st, primer.y_min, primer.y_end, 5);
            (route ? got : want) = draw(tri, fn, st, work.y_min, work.y_end, 6, 0x5990);
        }
        ASSERT_EQ(got.result, want.result) << st.name;
        ASSERT_TRUE(got.colour == want.colour) << st.name;
        ASSERT_TRUE(got.depth == want.depth) << st.name;
        ASSERT_TRUE(got.map == want.map) << st.name;
    }
}

// One triangle through the same row loop again and again while the texture
// changes under it: its texels, width and height each in turn (and back),
// both routes under every lean state.
TEST_F(FusedRows, LeanRowsFollowTheTextureFromTriangleToTriangle) {
    bind_texture(tex32, 8, 8, 0);
    SoftSetupWork work;
    ASSERT_EQ(gfx_soft_setup_prepare(&v0, &v1, &v2, &work), 0);
    struct Form {
        bool other;  // the 4 x 4 texels (32-bit states only)
        s32 width, height;
    };
    const Form forms[] = {{false, 8, 8}, {true, 4, 4}, {false, 4, 4}, {false, 4, 8}, {false, 8, 4}, {false, 8, 8}};
    for (const State& st : lean_states()) {
        for (const Form& f : forms) {
            SpanSetup s = work.setup;
            apply(s, st.setup);
            if (f.other) {
                if (s.texels16) continue;
                s.texels = second32;
            }
            s.tex_width = f.width;
            s.tex_height = f.height;
            s.mask_s = f.width - 1;
            s.mask_t = f.height - 1;
            s.tex_width_f = (float)f.width;
            s.tex_height_f = (float)f.height;
            SoftTriangle tri = work.tri;
            tri.setup = &s;
            const Drawn want = draw(tri, st.walked, st, work.y_min, work.y_end, 9);
            const Drawn got = draw(tri, st.real, st, work.y_min, work.y_end, 9);
            const std::string name = st.name + " " + std::to_string(f.width) + "x" + std::to_string(f.height);
            ASSERT_EQ(got.result, want.result) << name;
            ASSERT_TRUE(got.colour == want.colour) << name;
            ASSERT_TRUE(got.depth == want.depth) << name;
        }
    }
}

TEST_F(FusedRows, LeanAlphaRowsEqualTheWalkerWithThePipeline) { check(lean_alpha_states(), 100); }

// Triangles whose middle rows are longer than a run and whose rows at both
// ends are shorter, in one pass and over two, with partial alphas over the
// untouched background: every state of the pipelines whose alpha stage
// records edge pixels lists them in the walker's order (rows top to bottom,
// a long row's entries before those of the short rows under it).
TEST_F(FusedRows, EdgeRecordsComeInTheWalkersOrder) {
    bind_texture(tex32, 8, 8, 0);
    const BatchVertex tris[][3] = {
        {vtx(20, 2, 0.3f, 255, 200, 90, 250, 1.0f, 0.0f, 0.0f),
         vtx(46, 14, 0.5f, 90, 255, 200, 160, 0.6f, 3.0f, 0.5f),
         vtx(6, 31, 0.7f, 200, 90, 255, 90, 1.3f, 0.5f, 2.5f)},  // rows 2 to 31: one pass
        {vtx(1, 1, 0.6f, 255, 200, 90, 90, 1.0f, 0.0f, 0.0f),
         vtx(46, 20, 0.4f, 90, 255, 200, 250, 0.8f, 2.0f, 1.5f),
         vtx(8, 39, 0.2f, 200, 90, 255, 170, 1.2f, 1.0f, 3.0f)},  // rows 1 to 39: two passes
    };
    std::vector<State> states = lean_alpha_states();
    for (const std::vector<State>& more : {lean_z_states(), general_states()})
        states.insert(states.end(), more.begin(), more.end());
    s32 edges = 0;
    for (const auto& v : tris) {
        SoftSetupWork work;
        ASSERT_EQ(gfx_soft_setup_prepare(&v[0], &v[1], &v[2], &work), 0);
        for (const State& st : states) {
            SpanSetup s = work.setup;
            apply(s, st.setup);
            SoftTriangle tri = work.tri;
            tri.setup = &s;
            const Drawn want = draw(tri, st.walked, st, work.y_min, work.y_end, 3);
            const Drawn got = draw(tri, st.real, st, work.y_min, work.y_end, 3);
            ASSERT_TRUE(got.colour == want.colour) << st.name << " rows " << work.y_min;
            ASSERT_TRUE(got.edges == want.edges) << st.name << " rows " << work.y_min;
            edges += (s32)got.edges.size() / 2;
        }
    }
    EXPECT_GT(edges, 20000);
}

TEST_F(FusedRows, LeanZRowsEqualTheWalkerWithThePipeline) { check(lean_z_states(), 100); }

TEST_F(FusedRows, LeanSkyRowsEqualTheWalkerWithThePipeline) { check(lean_sky_states(), 0); }

float from_bits(u32 bits) {
    float f;
    memcpy(&f, &bits, 4);
    return f;
}

// The row set-up's reciprocals and short quotients in lanes give the
// divider's results: 1/q for every significand of a binade of each sign and
// the bounds' binades (the all-ones significand among them), 1/n and q / n
// for n up to 16 over a spread of significands.
TEST(FusedRowsLanes, ReciprocalsAndShortQuotientsAreTheDividers) {
    const s32 exponents[] = {-125, 0, 124};
    s32 wrong = 0;
    for (s32 e : exponents) {
        for (u32 sign = 0; sign < 2; sign++) {
            const u32 step = e == 0 ? 4 : 4 * 1021;
            for (u32 m = 0; m < 0x800000u; m += step) {
                float q[4], r[4];
                for (u32 j = 0; j < 4; j++)
                    q[j] = from_bits(sign << 31 | (u32)(e + 127) << 23 | ((m + j) & 0x7FFFFFu));
                if (m + step >= 0x800000u) q[3] = from_bits(sign << 31 | (u32)(e + 127) << 23 | 0x7FFFFFu);
                vst1q_f32(r, lean_reciprocal_lanes(vld1q_f32(q)));
                for (int j = 0; j < 4; j++) {
                    const volatile float divided = 1.0f / q[j];
                    const float expect = divided;
                    if (memcmp(&expect, &r[j], 4) != 0 && wrong++ < 5) ADD_FAILURE() << "1/" << q[j];
                }
            }
        }
    }
    for (s32 n = 1; n <= LEAN_RUN; n++) {
        const float32x4_t nf = vdupq_n_f32((float)n);
        const volatile float reciprocal = 1.0f / (float)n;
        const float32x4_t inv_n = vdupq_n_f32(reciprocal);
        const float short_reciprocal = vgetq_lane_f32(lean_reciprocal_short(nf), 0);
        EXPECT_EQ(memcmp(&short_reciprocal, (const float*)&reciprocal, 4), 0) << "1/" << n;
        for (u32 m = 0; m < 0x800000u; m += 4 * 61) {
            float a[4], r[4];
            for (u32 j = 0; j < 4; j++) a[j] = from_bits((j & 1) << 31 | (120u + j) << 23 | (m + j));
            vst1q_f32(r, lean_divide_short(vld1q_f32(a), nf, inv_n));
            for (int j = 0; j < 4; j++) {
                const volatile float divided = a[j] / (float)n;
                const float expect = divided;
                if (memcmp(&expect, &r[j], 4) != 0 && wrong++ < 5) ADD_FAILURE() << a[j] << "/" << n;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

// Four runs' 1/w at both ends: 1/q where q is above 1e-12 (and, at the
// first pixel, the lane is taken), else 0, whether the lanes go through the
// vector steps or (a taken q negative, at 2^125 or above, infinite or NaN)
// the divider.
TEST(FusedRowsLanes, ReciprocalsOfFourRunsTakeOnlyQAbove1e12) {
    const float low = 1e-12f;
    u32 low_bits;
    memcpy(&low_bits, &low, 4);
    const float qs[] = {0.5f, 3.0f, 0.0f, -0.0f, low, from_bits(low_bits + 1), from_bits(low_bits - 1),
                        -2.0f, from_bits(0x7DFFFFFFu), from_bits(0x7E000000u), from_bits(0x7F000000u),
                        from_bits(0x7F800000u), from_bits(0x7FC00000u), from_bits(0xFFC00000u),
                        1e-30f, 7.25f};
    const s32 count = (s32)(sizeof qs / sizeof qs[0]);
    const auto expect = [&](float q, bool taken) {
        if (!taken || !(q > low)) return 0.0f;
        const volatile float divided = 1.0f / q;
        return (float)divided;
    };
    // Every q with every other q beside it in the other vector, each lane
    // taken and not.
    for (s32 i = 0; i < count; i++) {
        for (s32 j = 0; j < count; j++) {
            for (u32 taken = 0; taken < 2; taken++) {
                const float a[4] = {qs[i], 1.0f, qs[j], 0.25f}, b[4] = {qs[j], qs[i], 2.0f, 1.0f};
                const u32 mask[4] = {taken ? ~0u : 0u, ~0u, taken ? 0u : ~0u, ~0u};
                float32x4_t r0, r1;
                lean_reciprocals4(vld1q_f32(a), vld1q_f32(b), vld1q_u32(mask), r0, r1);
                float got0[4], got1[4];
                vst1q_f32(got0, r0);
                vst1q_f32(got1, r1);
                for (int l = 0; l < 4; l++) {
                    const float want0 = expect(a[l], mask[l] != 0), want1 = expect(b[l], true);
                    ASSERT_EQ(memcmp(&got0[l], &want0, 4), 0) << "1/" << a[l] << " lane " << l;
                    ASSERT_EQ(memcmp(&got1[l], &want1, 4), 0) << "1/" << b[l] << " lane " << l;
                }
            }
        }
    }
}

}  // namespace
