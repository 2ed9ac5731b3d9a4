// Pipeline choice: draw states against the kind they are given, whether they
// may use a span pipeline at all, and the pipeline statistics.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gfx/soft/soft_2d.h"
#include "gfx/soft/soft_backend.h"
#include "gfx/soft/soft_batch.h"
#include "gfx/soft/soft_choice.h"
#include "gfx/soft/soft_pipe_general.h"
#include "gfx/soft/soft_pipe_lean.h"
#include "gfx/soft/soft_setup.h"
#include "gfx/soft/soft_shader.h"
#include "gfx/soft/soft_sky.h"
#include "shader_ids.h"
#include "soft_state.h"
#include "support/child.h"
#include "walk_support.h"

namespace {

// The triangle used throughout reaches x 40 and y 35, so a 64 x 48 target holds it whole and the
// pixel estimates below are not cut by the picture's edge.
const s32 W = 64, H = 48;
u32 colour_buffer[W * H];
u16 depth_buffer[W * H];
// One block of memory stands behind each texture here, read as 32-bit or 16-bit texels as the case
// asks. At 64 x 64 words it covers the largest shape in the tables, 48 x 16.
u32 texels[64 * 64];

// Depth 0.5, alpha 255 and 1/w 1 are the same for every vertex, so cases differ by draw state and
// not by what the vertices carry.
BatchVertex vtx(float x, float y, u8 r, u8 g, u8 b, float s, float t) {
    return walk::vtx(x, y, 0.5f, r, g, b, 255, 1.0f, s, t);
}

const u32 TEXEL_ONLY = 5 | 5 << 12;
// Used for one row of kCases, which is otherwise the plain opaque draw: changing only the shader
// id to this one is enough to lose the span pipeline.
const u32 INPUT6_TIMES_CONST = 6 | 1 << 6 | 5 << 12 | 1 << 18;

// One draw state of the table.
enum Sw : u32 {
    // Each value is a single bit, so a case can switch off several things by or-ing them into its
    // off member. prepare() turns the bits into switch values.
    OFF_CMNEON = 1 << 0, OFF_BIL64 = 1 << 1, OFF_WATER = 1 << 2, OFF_OPAQUE = 1 << 3,
    OFF_ALPHA = 1 << 4, OFF_SKY = 1 << 5, OFF_NOZ = 1 << 6, OFF_LERP = 1 << 7,
    OFF_SKYLERP = 1 << 8, OFF_CMFGA = 1 << 9,
    // Leaves CMNEON, BIL64 and CMFGA on. A plain opaque draw can therefore still use a span
    // pipeline with every lean one off; it then gets the general one, kind 0x0000.
    OFF_LEANS = OFF_WATER | OFF_OPAQUE | OFF_ALPHA | OFF_SKY | OFF_NOZ | OFF_LERP | OFF_SKYLERP,
};

// The tables fill this by position, so a member added or moved here shifts the columns of every
// row. Members left off the end of a row are 0, which the half-resolution table relies on for may
// and kind.
struct ChoiceCase {
    const char* name;
    u32 cc_id;
    s32 width, height;
    // A nonzero texels16 makes the texture 16-bit. The clamp is applied to the s direction only,
    // which is already enough to move an opaque draw from kind 0x0001 to 0x0100.
    u8 texels16, clamp;
    u8 depth, blend, depth_write;
    u8 hint, shade_lerp, texel_lerp, two_cycle;
    u8 fog;        // per-pixel fog with fog mode 100
    u8 detail;
    u32 off;       // switches set to "0"
    u8 may;        // may use a span pipeline
    // The low byte is the setup's lean flag and the high byte its lean_kind: 0x0001 is lean 1 with
    // kind 0, and 0x0300 is lean 0 with kind 3.
    u16 kind;
};

class Choice : public ::testing::Test {
protected:
    SoftStateSaver saved;
    // gfx_soft_current_shader points at this record, so it has to live as long as the test and
    // cannot be a local of prepare().
    SoftShaderRecord rec;

    // Sets the state that prepare() leaves alone, such as the target, the HUD flag, the HUD filter
    // and the statistics. The colour and depth buffers are not cleared here; the test that reads
    // pixels back fills them itself.
    void SetUp() override {
        gfx_soft_current = soft_test_target(colour_buffer, depth_buffer, W, H);
        gfx_soft_texture_slots = {};
        gfx_soft_detail = {};
        for (s32& o : gfx_soft_switches.option) o = 1;
        gfx_soft_switches.pld = 0;
        gfx_soft_switches.scalarstat = 0;
        gfx_soft_cmfga_switch = 1;
        gfx_soft_hud_filter_switch = 1;
        gfx_soft_hud_flag = 0;
        gfx_soft_stats = {};
    }

    // Prepares the case's triangle; false when the setup rejected it.
    bool prepare(const ChoiceCase& c, SoftSetupWork* w) {
        rec = record_for(c.cc_id);
        gfx_soft_current_shader = &rec;
        TextureArenaEntry& e = soft_test_texture(7, texels, c.width, c.height, c.texels16);
        e.clamp_s = c.clamp;
        // A width of 0 stands for the invalid texture: slot 0 still names texture 7, but its entry
        // is marked unusable.
        e.valid = c.width > 0;
        gfx_soft_texture_slots.id[0] = 7;
        gfx_soft_detail = {};
        if (c.detail) {
            soft_test_texture(8, texels, 16, 16);
            gfx_soft_detail.id = 8;
        }
        // Starts from zero so that a field no case mentions is off, rather than left from an
        // earlier draw.
        SoftDrawState d = {};
        d.depth_test = c.depth;
        d.depth_write = c.depth_write;
        d.use_alpha = c.blend;
        d.combiner_hint = c.hint;
        d.shade_lerp_on = c.shade_lerp;
        // Three different values, so that the check on lerp_colour also catches swapped channels.
        d.shade_lerp_r = 10;
        d.shade_lerp_g = 20;
        d.shade_lerp_b = 30;
        d.texel_lerp_on = c.texel_lerp;
        d.two_cycle = c.two_cycle;
        d.fog_on = c.fog;
        // -1 means no fog mode. Fog and its mode go on together here, so no row has per-pixel fog
        // without a mode.
        d.fog_mode = c.fog ? 100 : -1;
        gfx_soft_draw_state = d;
        // Pairs each OFF_ bit with its place in the option array. OFF_CMFGA is missing because
        // that switch is a variable of its own, set after the loop.
        static const struct { u32 bit; int option; } names[] = {
            {OFF_CMNEON, GFX_SOFT_OPT_CMNEON},     {OFF_BIL64, GFX_SOFT_OPT_BIL64},
            {OFF_WATER, GFX_SOFT_OPT_WATERLEAN},  {OFF_OPAQUE, GFX_SOFT_OPT_OPAQUELEAN},
            {OFF_ALPHA, GFX_SOFT_OPT_ALPHALEAN},  {OFF_SKY, GFX_SOFT_OPT_SKYLEAN},
            {OFF_NOZ, GFX_SOFT_OPT_NOZLEAN},      {OFF_LERP, GFX_SOFT_OPT_LERPLEAN},
            {OFF_SKYLERP, GFX_SOFT_OPT_SKYLERP},
        };
        // Also resets the options that have no OFF_ bit, which the next loop does not reach.
        for (s32& o : gfx_soft_switches.option) o = 1;
        for (const auto& n : names) gfx_soft_switches.option[n.option] = (c.off & n.bit) ? 0 : 1;
        gfx_soft_cmfga_switch = (c.off & OFF_CMFGA) ? 0 : 1;
        BatchVertex p[3] = {vtx(2, 2, 10, 20, 30, 0, 0), vtx(40, 6, 40, 50, 60, 1, 0),
                            vtx(9, 35, 70, 80, 90, 0, 1)};
        // The setup returns 0 when it accepted the triangle, hence the comparison.
        return gfx_soft_setup_prepare(&p[0], &p[1], &p[2], w) == 0;
    }
};

// ---------------------------------------------------------------------------

const ChoiceCase kCases[] = {
    // name                        cc_id               w   h  16 cl  D  B  Z  H  SL TL 2C fog det off                may kind
    {"opaque 16-bit lean",         TEXEL_TIMES_CONST, 16, 16, 1, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0,                 1, 0x0001},
    {"opaque 32-bit lean",         TEXEL_TIMES_CONST, 16, 16, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0,                 1, 0x0001},
    {"opaque 32-bit, BIL64 0",     TEXEL_TIMES_CONST, 16, 16, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, OFF_BIL64,         1, 0x0000},
    {"opaque 16-bit, BIL64 0",     TEXEL_TIMES_CONST, 16, 16, 1, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, OFF_BIL64,         1, 0x0001},
    {"blended 32-bit lean-alpha",  TEXEL_TIMES_CONST, 16, 16, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0,                 1, 0x0100},
    {"blended 32-bit, BIL64 0",    TEXEL_TIMES_CONST, 16, 16, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, OFF_BIL64,         1, 0x0000},
    {"blended 32-bit clamped",     TEXEL_TIMES_CONST, 16, 16, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, OFF_BIL64,         1, 0x0100},
    {"opaque 48 wide: mask -1",    TEXEL_TIMES_CONST, 48, 16, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0,                 1, 0x0100},
    {"opaque clamped",             TEXEL_TIMES_CONST, 16, 16, 0, 1, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0,                 1, 0x0100},
    {"opaque, opaque lean 0",      TEXEL_TIMES_CONST, 16, 16, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, OFF_OPAQUE,        1, 0x0000},
    {"no depth test: sky",         TEXEL_ONLY,        16, 16, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0,                 1, 0x0200},
    {"sky, 32-bit BIL64 0",        TEXEL_ONLY,        16, 16, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, OFF_BIL64,         1, 0x0000},
    {"sky, 48 wide BIL64 0",       TEXEL_ONLY,        48, 16, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, OFF_BIL64,         1, 0x0200},
    {"sky lean 0",                 TEXEL_ONLY,        16, 16, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, OFF_SKY,           1, 0x0000},
    {"lean-z",                     TEXEL_TIMES_CONST, 16, 16, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0,                 1, 0x0400},
    {"lean-z, NOZLEAN 0",          TEXEL_TIMES_CONST, 16, 16, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, OFF_NOZ,           0, 0x0000},
    {"lean-z, ALPHALEAN 0",        TEXEL_TIMES_CONST, 16, 16, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, OFF_ALPHA,         0, 0x0000},
    {"lean-z, BIL64 0 fails T",    TEXEL_TIMES_CONST, 16, 16, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, OFF_BIL64,         0, 0x0000},
    {"lerp",                       TEXEL_TIMES_CONST, 16, 16, 0, 0, 1, 0, 1, 0, 1, 0, 0, 0, 0, 0,                 1, 0x0300},
    {"lerp blended",               TEXEL_TIMES_CONST, 16, 16, 0, 0, 1, 1, 1, 0, 1, 0, 0, 0, 0, 0,                 1, 0x0300},
    {"lerp, LERPLEAN 0",           TEXEL_TIMES_CONST, 16, 16, 0, 0, 1, 0, 1, 0, 1, 0, 0, 0, 0, OFF_LERP,          0, 0x0000},
    {"shade and texel lerp",       TEXEL_TIMES_CONST, 16, 16, 0, 0, 1, 0, 1, 0, 1, 1, 0, 0, 0, 0,                 0, 0x0000},
    {"lerp-z",                     TEXEL_TIMES_CONST, 16, 16, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0,                 1, 0x0500},
    {"lerp-z, SKYLERP 0",          TEXEL_TIMES_CONST, 16, 16, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, OFF_SKYLERP,       0, 0x0000},
    {"lerp-z blended",             TEXEL_TIMES_CONST, 16, 16, 0, 0, 0, 1, 1, 0, 1, 0, 0, 0, 0, 0,                 0, 0x0000},
    {"combiner hint",              TEXEL_TIMES_CONST, 16, 16, 0, 0, 1, 0, 1, 1, 0, 0, 0, 0, 0, 0,                 0, 0x0000},
    {"input 6",                    INPUT6_TIMES_CONST,16, 16, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0,                 0, 0x0000},
    {"untextured shader",          CONST_ONLY,        16, 16, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0,                 0, 0x0000},
    {"invalid texture",            TEXEL_TIMES_CONST,  0,  0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0,                 0, 0x0000},
    {"detail texture",             TEXEL_TIMES_CONST, 16, 16, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 1, 0,                 0, 0x0000},
    {"depth test, texel only",     TEXEL_ONLY,        16, 16, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0,                 0, 0x0000},
    {"two-cycle counts as K",      TEXEL_ONLY,        16, 16, 0, 0, 1, 0, 1, 0, 0, 0, 1, 0, 0, 0,                 1, 0x0001},
    {"fogged water lean",          TEXEL_TIMES_CONST, 16, 16, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0,                 1, 0x0001},
    {"fogged, depth writes on",    TEXEL_TIMES_CONST, 16, 16, 0, 0, 1, 1, 1, 0, 0, 0, 0, 1, 0, 0,                 1, 0x0100},
    {"fogged, CMFGA 0",            TEXEL_TIMES_CONST, 16, 16, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1, 0, OFF_CMFGA,         0, 0x0000},
    {"fogged lerp, CMFGA 0",       TEXEL_TIMES_CONST, 16, 16, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 0, OFF_CMFGA,         1, 0x0300},
    {"fogged, no depth test",      TEXEL_ONLY,        16, 16, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0,                 0, 0x0000},
    {"leans 0: core general",      TEXEL_TIMES_CONST, 16, 16, 1, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, OFF_LEANS,         1, 0x0000},
    {"leans 0: candidate walker",  TEXEL_TIMES_CONST, 16, 16, 0, 0, 1, 0, 1, 0, 1, 0, 0, 0, 0, OFF_LEANS,         0, 0x0000},
    {"CMNEON 0",                   TEXEL_TIMES_CONST, 16, 16, 1, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, OFF_CMNEON,        0, 0x0000},
};

// Kind 0x0000 alone is ambiguous: "opaque 32-bit, BIL64 0" has it with may 1 and runs the general
// pipeline, while "combiner hint" has it with may 0 and runs none. That is why each row states
// both values.
TEST_F(Choice, DrawStatesGetTheirKind) {
    for (const ChoiceCase& c : kCases) {
        SoftSetupWork w;
        ASSERT_TRUE(prepare(c, &w)) << c.name;
        // Asked before the choice is made, then compared with what the choice itself returns, so
        // the two functions cannot drift apart.
        EXPECT_EQ(gfx_soft_may_use_pipeline(&w), c.may) << c.name;
        const u8 may = gfx_soft_choose_pipeline(&w);
        EXPECT_EQ(may, c.may) << c.name;
        const u16 kind = (u16)(w.setup.lean | w.setup.lean_kind << 8);
        EXPECT_EQ(kind, c.kind) << c.name;
        // Holds for rows with may 0 too: their kind bytes are 0, so the function expected there is
        // the general one.
        EXPECT_EQ(w.tri.span_fn, gfx_soft_span_for_kind(w.setup.lean, w.setup.lean_kind)) << c.name;
        // Only kinds 3 and 5 take the colour. Rows that ask for a shade lerp but end with kind 0,
        // such as "lerp, LERPLEAN 0", must leave it at zero.
        const bool lerp = c.kind == 0x0300 || c.kind == 0x0500;
        // The colour is stored blue first: prepare() sets red 10, green 20 and blue 30, so entries
        // 0 to 2 read 30, 20, 10, and entry 3 stays 0.
        EXPECT_EQ(w.setup.lerp_colour[0], lerp ? 30 : 0) << c.name;
        EXPECT_EQ(w.setup.lerp_colour[1], lerp ? 20 : 0) << c.name;
        EXPECT_EQ(w.setup.lerp_colour[2], lerp ? 10 : 0) << c.name;
        EXPECT_EQ(w.setup.lerp_colour[3], 0) << c.name;
    }
}

// A nonzero lean byte wins over the kind byte, as the pair 1, 3 shows. Kinds past the last known
// one, here 6 and 255, fall back to the general pipeline instead of failing.
TEST_F(Choice, KindBytesMapToTheirPipelines) {
    const struct { u8 lean, kind; SpanFunction fn; } table[] = {
        {0, 0, gfx_soft_span_general},     {1, 0, gfx_soft_span_lean},
        {1, 3, gfx_soft_span_lean},        {0, 1, gfx_soft_span_lean_alpha},
        {0, 2, gfx_soft_span_lean_sky},    {0, 3, gfx_soft_span_lean_lerp},
        {0, 4, gfx_soft_span_lean_z},      {0, 5, gfx_soft_span_lean_lerp_z},
        {0, 6, gfx_soft_span_general},     {0, 255, gfx_soft_span_general},
    };
    for (const auto& t : table)
        EXPECT_EQ(gfx_soft_span_for_kind(t.lean, t.kind), t.fn) << (int)t.lean << " " << (int)t.kind;
}

// A HUD triangle with nearest texels is left to the band walker's box filter
// while ZUL_HUDFILTER is above 0.
TEST_F(Choice, NearestHudTrianglesUseTheBandWalker) {
    // The last two columns are not read in this test; the expected answer comes from the filter
    // value below.
    const ChoiceCase c = {"hud", TEXEL_TIMES_CONST, 16, 16, 1, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (s32 filter : {1, 0}) {
        gfx_soft_hud_filter_switch = filter;
        // Has to come before prepare(), since it is the setup that turns bilinear off for a HUD
        // triangle.
        gfx_soft_hud_flag = 1;
        SoftSetupWork w;
        ASSERT_TRUE(prepare(c, &w));
        // The filter only concerns nearest texels, so without this the check below would prove
        // nothing.
        ASSERT_EQ(w.setup.bilinear, 0);  // ZUL_HUDTRI unset: nearest
        // The expectation runs opposite to the switch: filter 1 gives 0, the band walker, and
        // filter 0 gives 1, a span pipeline for the very same triangle.
        EXPECT_EQ(gfx_soft_choose_pipeline(&w), filter > 0 ? 0 : 1) << filter;
    }
}

// ---------------------------------------------------------------------------
// Half-resolution water

// A blended draw with per-pixel fog and a fog mode is water for the
// half-resolution layer unless one of the route's conditions fails.
TEST_F(Choice, HalfResolutionWaterCandidates) {
    // Conditions that lie outside a draw state and so have no column in ChoiceCase. Each row
    // changes at most one of them, so a refusal can be traced to it.
    enum Tweak { NONE, SWITCH_OFF, DRAWING, PICK, SKY_LAYER, SKY_BRACKET, HUD };
    const struct {
        const char* name;
        // Most rows carry OFF_CMFGA because otherwise a lean pipeline takes the fogged, blended
        // draw, and such draws are no candidates; the two "kind" rows show that. "untextured"
        // needs no such bit, as its shader gets no span pipeline anyway.
        ChoiceCase draw;
        Tweak tweak;
        bool want;
    } cases[] = {
        // name                 cc_id               w   h  16 cl  D  B  Z  H  SL TL 2C fog det off
        {"fogged blended",     {"", TEXEL_TIMES_CONST, 16, 16, 0, 0, 1, 1, 1, 0, 0, 0, 0, 1, 0, OFF_CMFGA}, NONE, true},
        {"untextured",         {"", CONST_ONLY,        16, 16, 0, 0, 1, 1, 1, 0, 0, 0, 0, 1, 0, 0},         NONE, true},
        {"halfwater 0",        {"", TEXEL_TIMES_CONST, 16, 16, 0, 0, 1, 1, 1, 0, 0, 0, 0, 1, 0, OFF_CMFGA}, SWITCH_OFF, false},
        {"layer drawing",      {"", TEXEL_TIMES_CONST, 16, 16, 0, 0, 1, 1, 1, 0, 0, 0, 0, 1, 0, OFF_CMFGA}, DRAWING, false},
        {"pick",               {"", TEXEL_TIMES_CONST, 16, 16, 0, 0, 1, 1, 1, 0, 0, 0, 0, 1, 0, OFF_CMFGA}, PICK, false},
        {"sky layer",          {"", TEXEL_TIMES_CONST, 16, 16, 0, 0, 1, 1, 1, 0, 0, 0, 0, 1, 0, OFF_CMFGA}, SKY_LAYER, false},
        {"sky bracket open",   {"", TEXEL_TIMES_CONST, 16, 16, 0, 0, 1, 1, 1, 0, 0, 0, 0, 1, 0, OFF_CMFGA}, SKY_BRACKET, false},
        {"hud",                {"", TEXEL_TIMES_CONST, 16, 16, 0, 0, 1, 1, 1, 0, 0, 0, 0, 1, 0, OFF_CMFGA}, HUD, false},
        {"no fog",             {"", TEXEL_TIMES_CONST, 16, 16, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, OFF_CMFGA}, NONE, false},
        {"opaque",             {"", TEXEL_TIMES_CONST, 16, 16, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, OFF_CMFGA}, NONE, false},
        {"water lean kind",    {"", TEXEL_TIMES_CONST, 16, 16, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0},         NONE, false},
        {"lean-alpha kind",    {"", TEXEL_TIMES_CONST, 16, 16, 0, 0, 1, 1, 1, 0, 0, 0, 0, 1, 0, 0},         NONE, false},
        {"clamped",            {"", TEXEL_TIMES_CONST, 16, 16, 0, 1, 1, 1, 1, 0, 0, 0, 0, 1, 0, OFF_CMFGA}, NONE, false},
        {"16-bit texels",      {"", TEXEL_TIMES_CONST, 16, 16, 1, 0, 1, 1, 1, 0, 0, 0, 0, 1, 0, OFF_CMFGA}, NONE, false},
        {"48 wide",            {"", TEXEL_TIMES_CONST, 48, 16, 0, 0, 1, 1, 1, 0, 0, 0, 0, 1, 0, OFF_CMFGA}, NONE, false},
        {"detail texture",     {"", TEXEL_TIMES_CONST, 16, 16, 0, 0, 1, 1, 1, 0, 0, 0, 0, 1, 1, OFF_CMFGA}, NONE, false},
    };
    // Kept whole so that the pick state can be put back after the loop, which changes its on flag
    // for every row.
    const SoftPickState pick = gfx_soft_pick;
    for (const auto& c : cases) {
        gfx_soft_hud_flag = c.tweak == HUD;
        SoftSetupWork w;
        ASSERT_TRUE(prepare(c.draw, &w)) << c.name;
        // The candidate check looks at the kind chosen for w, so the choice has to be made first.
        gfx_soft_choose_pipeline(&w);
        // This and the tweaks below are assigned for every row, on or off, so a row cannot inherit
        // the one before. A value of 1 rather than -1 also keeps the environment from being read.
        gfx_soft_switches.halfwater = c.tweak == SWITCH_OFF ? 0 : 1;
        gfx_soft_hfx_drawing = c.tweak == DRAWING;
        gfx_soft_pick.on = c.tweak == PICK;
        gfx_soft_sky_clip.active = c.tweak == SKY_LAYER;
        gfx_soft_sky_flags[0] = gfx_soft_sky_flags[1] = c.tweak == SKY_BRACKET;
        EXPECT_EQ(gfx_soft_halfwater_candidate(&w), c.want) << c.name;
    }
    gfx_soft_hfx_drawing = 0;
    gfx_soft_pick = pick;
    gfx_soft_sky_clip.active = 0;
    gfx_soft_sky_flags[0] = gfx_soft_sky_flags[1] = 0;
}

// ZUL_HALFWATER is read on the first candidate, into the switch cache, and
// logged when on. A candidate triangle lands in the picture at the drain
// when it goes to the layer, at once when the switch is off.
TEST_F(Choice, HalfResolutionWaterSwitchIsReadOnceAndLogged) {
    // Doubles as the child's script and the parent's list. "0ff" counts as 0, so the text need not
    // be a clean number, while an empty value behaves like an unset one and leaves the water on.
    const struct {
        const char* scenario;
        const char* value;  // null: unset
        s32 want;
    } cases[] = {{"unset", nullptr, 1}, {"zero", "0", 0}, {"zero-text", "0ff", 0},
                 {"one", "1", 1}, {"empty", "", 1}};
    const ChoiceCase water = {"", TEXEL_TIMES_CONST, 16, 16, 0, 0, 1, 1, 1, 0, 0, 0, 0, 1, 0, OFF_CMFGA};
    for (const auto& c : cases) {
        // True only in a child process started for this scenario. In the parent no row matches,
        // and the loop ends without drawing.
        if (!in_scenario(c.scenario)) continue;
        SoftSetupWork w;
        ASSERT_TRUE(prepare(water, &w));
        // -1 marks the switch as not read yet; the next candidate check then fetches it from the
        // environment and stores 0 or 1.
        gfx_soft_switches.halfwater = -1;
        EXPECT_EQ(gfx_soft_halfwater_candidate(&w), c.want == 1);
        EXPECT_EQ(gfx_soft_switches.halfwater, c.want);
        EXPECT_EQ(gfx_soft_halfwater_candidate(&w), c.want == 1);  // read once, logged once
        // Opaque grey texels, so that a drawn pixel differs from the zeroed colour buffer and the
        // last check can tell the two apart.
        for (u32& t : texels) t = 0xFF808080u;
        memset(colour_buffer, 0, sizeof(colour_buffer));
        // The farthest depth, so the triangle at 0.5 passes the depth test everywhere.
        for (u16& z : depth_buffer) z = 0xFFFF;
        BatchVertex p[3] = {vtx(2, 2, 10, 20, 30, 0, 0), vtx(40, 6, 40, 50, 60, 1, 0),
                            vtx(9, 35, 70, 80, 90, 0, 1)};
        // Runs the whole route with the draw state that prepare() left behind, unlike the
        // candidate checks above, which draw nothing.
        const s32 drawn = gfx_soft_setup_triangle(&p[0], &p[1], &p[2]);
        // The triangle covers about 613 pixels at full size and about 153 at half width and half
        // height, so the limits of 500 and 100 fit one route each.
        EXPECT_GT(drawn, c.want == 1 ? 100 : 500);  // the layer has a quarter of the pixels
        // The limit of 100 would pass for a full-size draw as well, so this is the check that the
        // layer was really used.
        EXPECT_EQ(gfx_soft_hfx_active, c.want);
        // Needed before reading the picture: until the drain, water on the layer has not reached
        // colour_buffer.
        gfx_soft_drain(4798);
        // Column 12, row 20 lies well inside the triangle, whose edges cross that row near columns
        // 6 and 25.
        EXPECT_NE(colour_buffer[20 * W + 12], 0u);
        return;
    }
    // A child whose scenario is not in the table must stop here; going on would make it start
    // children of its own.
    if (getenv("TAMSEL_SCENARIO") != nullptr) return;
    for (const auto& c : cases) {
        std::vector<EnvChange> env = {{"TAMSEL_GFX_LOG", "1"}};
        // The third member removes the variable, which differs from the "empty" case, where it is
        // set to no text. It also keeps a value in the parent's environment from reaching the
        // child.
        env.push_back(c.value ? EnvChange{"ZUL_HALFWATER", c.value} : EnvChange{"ZUL_HALFWATER", "", true});
        ChildResult r = run_scenario("Choice.HalfResolutionWaterSwitchIsReadOnceAndLogged", c.scenario, env);
        EXPECT_EQ(r.status, 0) << c.scenario << "\n" << r.out << r.err;
        // The exit status alone is not enough, because a run whose filter matches no test also
        // ends with 0.
        EXPECT_TRUE(r.out.find("[  PASSED  ] 1 test") != std::string::npos) << c.scenario << r.out;
        const std::string line = "gfx: half-resolution water (halfwater=0 turns it off)\n";
        const size_t at = r.err.find(line);
        EXPECT_EQ(at != std::string::npos, c.want == 1) << c.scenario << "\n" << r.err;
        // Searching again from just past the first hit finds a second copy. The child asks for a
        // candidate more than once, so a line logged per call would show up here.
        if (at != std::string::npos) EXPECT_EQ(r.err.find(line, at + 1), std::string::npos) << r.err;
    }
}

// ---------------------------------------------------------------------------
// Statistics

TEST_F(Choice, SignatureCarriesTheDrawAndItsWalker) {
    const ChoiceCase c = {"lean", TEXEL_TIMES_CONST, 16, 16, 1, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 1};
    SoftSetupWork w;
    ASSERT_TRUE(prepare(c, &w));
    // The signature's top byte depends on the pipeline chosen, so the choice has to come before it
    // is taken.
    gfx_soft_choose_pipeline(&w);
    const u32 fast = gfx_soft_draw_signature(&w, GFX_SOFT_STAT_FAST);
    // textured, depth-tested textured, no hint nor input 6, texel with a
    // constant, texel, alpha constant, alpha texel, bilinear, 16-bit,
    // perspective; the lean pipeline's top byte.
    const u32 low = 1u | 1u << 1 | 1u << 2 | 1u << 7 | 1u << 8 | 1u << 10 | 1u << 11 | 1u << 15 |
                    1u << 16 | 1u << 18 | 1u << 19;
    // The bits above add up to 0x000D8D87, so the whole signature is 0xC70D8D87.
    EXPECT_EQ(fast, 0xC7000000u | low);
    // The same draw keeps its low bits under another walker; only the part naming the walker
    // changes, here to the fixed mark instead of the pipeline's byte.
    EXPECT_EQ(gfx_soft_draw_signature(&w, GFX_SOFT_STAT_SCALAR), low | GFX_SOFT_SIG_FIXED);

    // Clamped, blended 32-bit texels lead to kind 0x0100, so the same w now carries the lean-alpha
    // pipeline and another top byte.
    const ChoiceCase a = {"alpha", TEXEL_TIMES_CONST, 16, 16, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0x100};
    ASSERT_TRUE(prepare(a, &w));
    gfx_soft_choose_pipeline(&w);
    EXPECT_EQ(gfx_soft_draw_signature(&w, GFX_SOFT_STAT_FAST) >> 24, 0x03u);
    EXPECT_NE(gfx_soft_draw_signature(&w, GFX_SOFT_STAT_FAST) & 1u << 21, 0u);  // clamp
    EXPECT_NE(gfx_soft_draw_signature(&w, GFX_SOFT_STAT_FAST) & 1u << 14, 0u);  // blending
}

TEST_F(Choice, StatisticsCountEstimatesAndFillTheTable) {
    const ChoiceCase c = {"lean", TEXEL_TIMES_CONST, 16, 16, 1, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 1};
    SoftSetupWork w;
    ASSERT_TRUE(prepare(c, &w));
    gfx_soft_choose_pipeline(&w);
    // Triangle (2,2) (40,6) (9,35): |A| / 2 = 613.5, box 39 x 34 columns and rows.
    const u64 estimate = 613;

    // The three levels are tried in rising order on one set of counters, so each later check
    // builds on the totals left by the earlier ones.
    gfx_soft_switches.scalarstat = 0;
    gfx_soft_count_draw(&w, GFX_SOFT_STAT_FAST);
    EXPECT_EQ(gfx_soft_stats.pixels[0], 0u);

    gfx_soft_switches.scalarstat = 1;  // fast draws only counted
    gfx_soft_count_draw(&w, GFX_SOFT_STAT_FAST);
    EXPECT_EQ(gfx_soft_stats.pixels[GFX_SOFT_STAT_FAST], estimate);
    EXPECT_EQ(gfx_soft_stats.slot[0].pixels, 0u);
    // At level 1 a scalar draw does enter the table, and takes slot 0 because the fast draw before
    // it left the table empty.
    gfx_soft_count_draw(&w, GFX_SOFT_STAT_SCALAR);
    EXPECT_EQ(gfx_soft_stats.pixels[GFX_SOFT_STAT_SCALAR], estimate);
    // A slot adds one more than the running counter does: 614 for this triangle against 613.
    EXPECT_EQ(gfx_soft_stats.slot[0].pixels, estimate + 1);
    EXPECT_EQ(gfx_soft_stats.slot[0].triangles, 1u);

    gfx_soft_switches.scalarstat = 2;  // fast draws go to the table too
    gfx_soft_count_draw(&w, GFX_SOFT_STAT_FAST);
    gfx_soft_count_draw(&w, GFX_SOFT_STAT_FAST);
    EXPECT_EQ(gfx_soft_stats.slot[1].signature, gfx_soft_draw_signature(&w, GFX_SOFT_STAT_FAST));
    // Both draws share a signature and so share slot 1: 2 * 614 = 1228 pixels and 2 triangles,
    // with no third slot used.
    EXPECT_EQ(gfx_soft_stats.slot[1].pixels, 2 * (estimate + 1));
    EXPECT_EQ(gfx_soft_stats.slot[1].triangles, 2u);

    // HUD draws are not counted.
    gfx_soft_hud_flag = 1;
    // A second work record, because the HUD flag has to be set while the triangle is prepared and
    // w is still needed, unchanged, for the full-table check.
    SoftSetupWork hud;
    ASSERT_TRUE(prepare(c, &hud));
    // No earlier step counted this walker, so its counter stays at 0 only if the HUD draw is
    // skipped.
    gfx_soft_count_draw(&hud, GFX_SOFT_STAT_ROWS_NEON);
    EXPECT_EQ(gfx_soft_stats.pixels[GFX_SOFT_STAT_ROWS_NEON], 0u);
    gfx_soft_hud_flag = 0;

    // A full table drops a new signature; the counters still grow.
    for (int i = 0; i < GFX_SOFT_STAT_SLOTS; i++) {
        // Made-up signatures, all different from each other and from the one w gives, so the next
        // draw finds neither a match nor a free slot.
        gfx_soft_stats.slot[i].signature = 0xFFFF0000u + (u32)i;
        gfx_soft_stats.slot[i].pixels = 5;
        gfx_soft_stats.slot[i].triangles = 1;
    }
    const SoftPipelineStats before = gfx_soft_stats;
    gfx_soft_count_draw(&w, GFX_SOFT_STAT_SCALAR);
    // Compares the whole table, so evicting an entry or adding to a wrong one would show.
    EXPECT_EQ(memcmp(before.slot, gfx_soft_stats.slot, sizeof(before.slot)), 0);
    // One scalar draw was counted at level 1 and one just now: 2 * 613 = 1226. The counter does
    // not depend on finding a slot.
    EXPECT_EQ(gfx_soft_stats.pixels[GFX_SOFT_STAT_SCALAR], 2 * estimate);
}

}  // namespace
