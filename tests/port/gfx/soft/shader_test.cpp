// Shader records by combiner id, their flag bytes and the shader flags the
// interpreter asks for.
#include <gtest/gtest.h>

#include "gfx/soft/soft_backend.h"
#include "gfx/soft/soft_shader.h"

namespace {

// Checks how a combiner id is unpacked into a shader record, how the table of 64 records fills,
// and how the current record sets the shader flags. The tests work through the renderer's function
// table: new_shader stores a record and makes it current, find_shader looks one up by id, and
// load_shader and unload_shader move the current pointer that gfx_soft_get_shader_flags depends
// on. Count and pointer are globals that outlive a test, so each test resets them here first.
void empty_shader_table() {
    gfx_soft_shader_count = 0;
    gfx_soft_current_shader = nullptr;
}

TEST(SoftShader, DecodedIdAndFlagBytes) {
    empty_shader_table();
    const GfxRendererOps& ops = gfx_soft_renderer_ops;
    const struct {
        // Three bits per input: colour A, B, C, D from bit 0, alpha from bit 12, then one option
        // bit each from bit 24. 0x00000C00 has bits 10 and 11 set, so bits 9-11 give colour D = 6.
        u32 id;
        u8 colour_texel, colour_const, alpha_texel, alpha_const, colour_texel1;
        // The highest constant number used, not how many are used: the third row reads constant 4
        // alone and expects 4.
        s32 inputs;
        u8 tex0, tex1;
    } cases[] = {
        // colour 5, 0, 1, 0: texel 0 times the first constant
        {0x00000045, 1, 1, 0, 0, 0, 1, 1, 0},
        // colour D 6 (texel 0 alpha): a texel input, texel-1 flag, texture 0
        {0x00000C00, 1, 0, 0, 0, 1, 0, 1, 0},
        // colour A 7 (texel 1); alpha C 4 (a constant)
        {0x00100007, 1, 0, 0, 1, 0, 4, 0, 1},
        // alpha inputs 5 and 7 only, option bits set
        {0x0F1C5000 | (7u << 15), 0, 0, 1, 0, 0, 0, 1, 1},
        // all zero
        {0x00000000, 0, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SoftShaderRecord* r = ops.new_shader(c.id);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(gfx_soft_current_shader, r);
        EXPECT_EQ(r->cc_id, c.id);
        EXPECT_EQ(r->colour_texel, c.colour_texel) << std::hex << c.id;
        EXPECT_EQ(r->colour_const, c.colour_const) << std::hex << c.id;
        EXPECT_EQ(r->alpha_texel, c.alpha_texel) << std::hex << c.id;
        EXPECT_EQ(r->alpha_const, c.alpha_const) << std::hex << c.id;
        EXPECT_EQ(r->colour_texel1, c.colour_texel1) << std::hex << c.id;
        // Seeded with a value no row expects, so an output that shader_info left unwritten would
        // fail even where 0 is expected.
        u8 inputs = 0xEE, uses[2] = {0xEE, 0xEE};
        ops.shader_info(r, &inputs, uses);
        EXPECT_EQ(inputs, c.inputs) << std::hex << c.id;
        EXPECT_EQ(uses[0], c.tex0) << std::hex << c.id;
        EXPECT_EQ(uses[1], c.tex1) << std::hex << c.id;
    }

    // The description of 0x00000045 in full.
    const GfxShaderDescription& f = ops.find_shader(0x45)->features;
    const u8 colour[4] = {5, 0, 1, 0};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(f.colour_in[i], colour[i]);
        EXPECT_EQ(f.alpha_in[i], 0);
        EXPECT_EQ(f.option[i], 0);
    }
    // Colour C is 1 while alpha C is 0; B and D are 0 in both halves, so they count as zero and as
    // equal.
    EXPECT_EQ(f.colour_c_zero, 0);
    EXPECT_EQ(f.alpha_c_zero, 1);
    EXPECT_EQ(f.colour_bd_zero, 1);
    EXPECT_EQ(f.alpha_bd_zero, 1);
    EXPECT_EQ(f.colour_d_eq_b, 1);
    EXPECT_EQ(f.alpha_d_eq_b, 1);
    EXPECT_EQ(f.colour_eq_alpha, 0);
    const GfxShaderDescription& g = ops.find_shader(0x0F1C5000 | (7u << 15))->features;
    EXPECT_EQ(g.option[0], 1);
    EXPECT_EQ(g.option[1], 1);
    EXPECT_EQ(g.option[2], 1);
    EXPECT_EQ(g.option[3], 1);
    EXPECT_EQ(g.alpha_in[0], 5);
    EXPECT_EQ(g.alpha_in[1], 7);
    EXPECT_EQ(g.alpha_in[2], 7);  // bits 18-20 of 0x1C0000
    EXPECT_EQ(ops.find_shader(0)->features.colour_eq_alpha, 1);
}

TEST(SoftShader, FullTableRecyclesTheLastRecord) {
    empty_shader_table();
    const GfxRendererOps& ops = gfx_soft_renderer_ops;
    for (u32 i = 0; i < 64; i++) EXPECT_EQ(ops.new_shader(0x100 + i), &gfx_soft_shaders[i]);
    EXPECT_EQ(gfx_soft_shader_count, 64);
    EXPECT_EQ(ops.find_shader(0x100 + 63), &gfx_soft_shaders[63]);

    // With the table full, the new id takes over the last slot, so a pointer kept to that record
    // now describes 0x999 and id 0x13F can't be found.
    EXPECT_EQ(ops.new_shader(0x999), &gfx_soft_shaders[63]);  // the 65th
    EXPECT_EQ(gfx_soft_shader_count, 64);
    EXPECT_EQ(ops.find_shader(0x100 + 63), nullptr);
    EXPECT_EQ(ops.new_shader(0x100 + 63), &gfx_soft_shaders[63]);
    EXPECT_EQ(ops.find_shader(0x999), nullptr);
    EXPECT_EQ(ops.find_shader(0x100), &gfx_soft_shaders[0]);
}

TEST(SoftShader, CurrentRecordAndShaderFlags) {
    empty_shader_table();
    const GfxRendererOps& ops = gfx_soft_renderer_ops;
    u8 a = 9, b = 9, c = 9;
    gfx_soft_get_shader_flags(&a, &b, &c);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(c, 1);

    SoftShaderRecord* texel_only = ops.new_shader(0x00005005);      // texel 0, alpha texel 0
    SoftShaderRecord* with_const = ops.new_shader(0x00001001);      // first constant in both
    // Needed because creating with_const made it the current record.
    ops.load_shader(texel_only);
    gfx_soft_set_two_cycle(0);
    gfx_soft_get_shader_flags(&a, &b, &c);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(c, 0);
    gfx_soft_set_two_cycle(1);
    gfx_soft_get_shader_flags(&a, &b, &c);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(c, 1);
    // Back to one cycle, so the flags below come from the constant inputs and not from the
    // two-cycle setting, which gives the same values.
    gfx_soft_set_two_cycle(0);
    ops.load_shader(with_const);
    gfx_soft_get_shader_flags(&a, &b, &c);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(c, 1);

    // Unloading another record changes nothing; the current one or null clears.
    ops.unload_shader(texel_only);
    EXPECT_EQ(gfx_soft_current_shader, with_const);
    ops.unload_shader(with_const);
    EXPECT_EQ(gfx_soft_current_shader, nullptr);
    // Gives the null unload a current record to clear.
    ops.load_shader(texel_only);
    ops.unload_shader(nullptr);
    EXPECT_EQ(gfx_soft_current_shader, nullptr);
}

}  // namespace
