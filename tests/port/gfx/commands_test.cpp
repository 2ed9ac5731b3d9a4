// The RDP state commands, the combiner id, triangle commands, colour images,
// fills into RAM images, viewport, scissor and load slots.
#include <cstring>

#include "gfx_fixture.h"

namespace {

using Commands = GfxTest;

TEST_F(Commands, TriangleCommandsDecodeTheirIndices) {
    struct Case {
        DisplayListCommand cmd;
        const char* blend_twice;  // ZUL_BLENDTWICE
        std::vector<std::vector<u32>> tris;
        u8 twice;
    };
    auto w = [](u32 a, u32 b, u32 c) { return a << 17 | b << 9 | c << 1; };
    std::vector<Case> cases = {
        {{0x05000000u | w(1, 2, 3), 0}, nullptr, {{1, 2, 3}}, 0},
        {{0x06000000u | w(4, 5, 6), w(7, 8, 9)}, nullptr, {{4, 5, 6}, {7, 8, 9}}, 0},
        {{0x06000000u | w(4, 5, 6), w(4, 5, 6)}, nullptr, {{4, 5, 6}}, 1},  // the same triangle twice
        {{0x06000000u | w(4, 5, 6), w(4, 5, 6)}, "0", {{4, 5, 6}, {4, 5, 6}}, 0},
        {{0x07000000u | w(0, 1, 2), w(0, 2, 3)}, nullptr, {{0, 1, 2}, {0, 2, 3}}, 0},
    };
    // Four-triangle commands from the assembler: one triple with two equal indices.
    uint32_t idx[12] = {31, 17, 6, 3, 3, 7, 0, 1, 2, 29, 30, 28};
    DlAsm a(LIST_A);
    a.tri4(idx);
    cases.push_back({*a.list(), nullptr, {{31, 17, 6}, {0, 1, 2}, {29, 30, 28}}, 0});
    uint32_t idx2[12] = {5, 6, 6, 8, 9, 8, 10, 11, 12, 1, 1, 1};  // only the third is a triangle
    DlAsm a2(LIST_B);
    a2.tri4(idx2);
    cases.push_back({*a2.list(), nullptr, {{10, 11, 12}}, 0});
    for (const Case& k : cases) {
        ScopedEnv env("ZUL_BLENDTWICE", k.blend_twice);
        gfx_switches_forget();
        u32 tri[4][3];
        u8 twice = 9;
        s32 n = gfx_triangle_command(k.cmd, tri, &twice);
        std::vector<std::vector<u32>> got;
        for (s32 i = 0; i < n; i++) got.push_back({tri[i][0], tri[i][1], tri[i][2]});
        EXPECT_EQ(got, k.tris) << std::hex << k.cmd.w0 << " " << k.cmd.w1;
        EXPECT_EQ(twice, k.twice);
    }
    EXPECT_EQ(a.list()->w0 >> 24, 0x1Fu);  // index 31's top bits in the opcode
}

TEST_F(Commands, CombinerIdPacksCycleZeroAndTheCycleOnePassThrough) {
    // Hand-checked ids: colour (a, b, c, d) and alpha (a, b, c, d) in N64 codes.
    struct Inputs {
        u8 c[4], a[4];       // cycle 0
        u8 c1[4], a1[4];     // cycle 1
        u32 id;
        u8 pass;
    } table[] = {
        {{15, 15, 31, 4}, {7, 7, 7, 4}, {15, 15, 31, 0}, {7, 7, 7, 0}, 0x00800800, 1},
        {{1, 15, 4, 7}, {1, 7, 4, 7}, {0, 0, 31, 0}, {0, 0, 7, 0}, 0x00000000 | 1 | 4 << 6 | 1 << 12 | 4 << 18, 1},
        {{6, 3, 8, 6}, {6, 5, 3, 6}, {1, 2, 31, 4}, {0, 7, 6, 7}, 0, 0},
        {{5, 13, 2, 1}, {2, 3, 5, 1}, {2, 2, 5, 0}, {3, 3, 1, 0}, 5 | 7 << 3 | 2 << 6 | 1 << 9 | 2 << 12 | 3 << 15 | 5 << 18 | 1 << 21, 1},
        {{15, 15, 31, 4}, {7, 7, 7, 4}, {15, 15, 31, 1}, {7, 7, 7, 0}, 0x00800800, 0},  // cycle 1 adds texel 0
    };
    // The third row: colour a = 6 (one) sets bit 28, colour d = 6 bit 30, alpha a = 6 bit 29, alpha d = 6 bit 31;
    // 8 is texel 0 alpha (6); cycle 1 has a d of 4: no pass-through, its alpha is the (0, 1, one, 1) form.
    table[2].id = 0 | 3 << 3 | 6 << 6 | 0 << 9 | 0 << 12 | 5 << 15 | 3 << 18 | 0 << 21 | 1u << 28 | 1u << 29 | 1u << 30 |
                  1u << 31;
    for (const Inputs& k : table) {
        u32 w0 = (u32)k.c[0] << 20 | (u32)k.c[2] << 15 | (u32)k.a[0] << 12 | (u32)k.a[2] << 9 | (u32)k.c1[0] << 5 |
                 k.c1[2];
        u32 w1 = (u32)k.c[1] << 28 | (u32)k.c1[1] << 24 | (u32)k.a1[0] << 21 | (u32)k.a1[2] << 18 |
                 (u32)k.c[3] << 15 | (u32)k.a[1] << 12 | (u32)k.a[3] << 9 | (u32)k.c1[3] << 6 | (u32)k.a1[1] << 3 |
                 k.a1[3];
        u8 cycles[2][8];
        u8 pass = 9;
        EXPECT_EQ(gfx_combiner_pack(w0, w1, cycles, &pass), k.id) << std::hex << w0 << " " << w1;
        EXPECT_EQ(pass, k.pass) << std::hex << w0 << " " << w1;
        EXPECT_EQ(cycles[0][2], k.c[2]);
        EXPECT_EQ(cycles[1][7], k.a1[3]);
    }
}

TEST_F(Commands, SetCombineRewritesTheLodFractionInACopy) {
    // Cycle 0 colour c = 13 (LOD fraction): the cycle's colour becomes its d.
    u32 w0 = 0xFC000000u | 1u << 20 | 13u << 15 | 7u << 12 | 7u << 9 | 31u;  // cycle 1 c = 31
    u32 w1 = 2u << 28 | 4u << 15 | 7u << 12 | 4u << 9 | 7u << 21 | 7u << 18;
    DlAsm a(LIST_A);
    a.cmd(w0, w1);
    a.end();
    walk(LIST_A);
    EXPECT_EQ(gfx_rdp.cycle[0][0], 15);  // a = 15, b = 15, c = 31
    EXPECT_EQ(gfx_rdp.cycle[0][1], 15);
    EXPECT_EQ(gfx_rdp.cycle[0][2], 31);
    EXPECT_EQ(gfx_rdp.cycle[0][3], 4);
    EXPECT_EQ(gfx_rdp.combiner_id, 4u << 9 | 4u << 21);
    EXPECT_EQ(((DisplayListCommand*)port_ram_ptr(LIST_A))->w0, w0);  // the list is untouched

    // Cycle 0 alpha c = 0 (LOD fraction): the cycle's alpha becomes its d;
    // an alpha c of 1 (texel 0) stays.
    for (u32 c : {0u, 1u}) {
        u32 a0 = 0xFC000000u | 15u << 20 | 31u << 15 | 1u << 12 | c << 9 | 31u;
        u32 a1 = 15u << 28 | 4u << 15 | 2u << 12 | 4u << 9 | 7u << 21 | 7u << 18;
        DlAsm b(LIST_B);
        b.cmd(a0, a1);
        b.end();
        walk(LIST_B);
        const u8 want[2][4] = {{7, 7, 7, 4}, {1, 2, 1, 4}};
        EXPECT_EQ(0, memcmp(&gfx_rdp.cycle[0][4], want[c], 4)) << "alpha c " << c;
    }
    // The same in cycle 1.
    for (u32 c : {0u, 1u}) {
        u32 a0 = 0xFC000000u | 15u << 20 | 31u << 15 | 7u << 12 | 7u << 9 | 31u;
        u32 a1 = 15u << 28 | 4u << 15 | 7u << 12 | 4u << 9 | 1u << 21 | c << 18 | 2u << 3 | 4u;
        DlAsm b(LIST_B);
        b.cmd(a0, a1);
        b.end();
        walk(LIST_B);
        const u8 want[2][4] = {{7, 7, 7, 4}, {1, 2, 1, 4}};
        EXPECT_EQ(0, memcmp(&gfx_rdp.cycle[1][4], want[c], 4)) << "cycle 1 alpha c " << c;
    }
}

TEST_F(Commands, StateCommandsStoreTheirFieldsAndInvalidateOnChange) {
    DlAsm a(LIST_A);
    a.fillcolor(0xF801F801);             // red, alpha bit set
    a.primcolor(0x11223344, 0x80);
    a.envcolor(0x55667788);
    a.cmd((uint32_t)G_SETFOGCOLOR << 24, 0x0A0B0C0D);
    a.cmd((uint32_t)G_SETBLENDCOLOR << 24, 0x000000EE);
    a.cmd((uint32_t)G_SETPRIMDEPTH << 24, 0x12340000);
    a.cmd((uint32_t)G_SETCONVERT << 24, 0x1F0);  // negative K5
    a.texture(0x8000, 0x4000, 3);
    a.geometry(0, G_ZBUFFER | G_LIGHTING);
    a.othermode_l(3, 2, 3u << 3);
    a.othermode_h(20, 2, 3u << 20);
    a.moveword(G_MW_FOG, 0, 0x0100FF00);
    a.moveword(G_MW_CLIP, 4, 6);
    a.moveword(G_MW_CLIP, 4, 7);                 // outside 1..6: unchanged
    a.cmd((uint32_t)G_LOAD_UCODE << 24, 0);
    a.end();
    walk(LIST_A);
    const GfxRdpState& r = gfx_rdp;
    EXPECT_EQ(r.fill_rgba[0], 255);
    EXPECT_EQ(r.fill_rgba[1], 0);
    EXPECT_EQ(r.fill_rgba[3], 255);
    EXPECT_EQ(r.prim[0], 0x11);
    EXPECT_EQ(r.prim[3], 0x44);
    EXPECT_EQ(r.prim_lod, 0x80);
    EXPECT_EQ(r.env[2], 0x77);
    EXPECT_EQ(r.fog[1], 0x0B);
    EXPECT_EQ(r.blend_alpha, 0xEE);
    EXPECT_EQ(r.prim_depth, 0x1234);
    EXPECT_EQ(r.convert_k5, 255u);
    EXPECT_EQ(r.texture_scale_s, 0x8000);
    EXPECT_EQ(r.texture_tile, 3);
    EXPECT_EQ(r.geometry_mode, G_ZBUFFER | G_LIGHTING);
    EXPECT_EQ(r.othermode_l, 3u << 3);
    EXPECT_EQ(r.othermode_h, 3u << 20);
    EXPECT_EQ(r.fog_multiplier, 0x0100);
    EXPECT_EQ(r.fog_offset, -256);
    EXPECT_EQ(r.clip_ratio, 6);
    EXPECT_EQ(r.ucode_load, 1);

    // Only a change clears the draw state's validity.
    gfx_rdp.draw_state_valid = 1;
    DlAsm b(LIST_B);
    b.envcolor(0x55667788);
    b.geometry(0xFFFFFF, G_FOG);  // no depth or cull bit changes
    b.othermode_l(3, 2, 3u << 3);
    b.end();
    walk(LIST_B);
    gfx_rdp.draw_state_valid = 1;  // the task reset cleared it
    gfx_run_dl((const DisplayListCommand*)port_ram_ptr(LIST_B));
    EXPECT_EQ(gfx_rdp.draw_state_valid, 1);
    DlAsm c(LIST_C);
    c.geometry(0xFFFFFF, G_CULL_BACK);
    c.end();
    gfx_run_dl((const DisplayListCommand*)port_ram_ptr(LIST_C));
    EXPECT_EQ(gfx_rdp.draw_state_valid, 0);

    // Each of these changes something, so each clears it; a field set to 0
    // is cleared, the one at bit 0 too.
    struct Change {
        const char* what;
        void (*put)(DlAsm&);
        u32 othermode_l;
    } changes[] = {
        {"env alpha", [](DlAsm& d) { d.envcolor(0x55667789); }, 3u << 3},
        {"prim alpha", [](DlAsm& d) { d.primcolor(0x11223345, 0x80); }, 3u << 3},
        {"prim lod", [](DlAsm& d) { d.primcolor(0x11223345, 0x81); }, 3u << 3},
        {"othermode L field to 0", [](DlAsm& d) { d.othermode_l(3, 2, 0); }, 0},
        {"othermode L bits 0-1", [](DlAsm& d) { d.othermode_l(0, 2, 3); }, 3},
        {"othermode L bits 0-1 to 0", [](DlAsm& d) { d.othermode_l(0, 2, 0); }, 0},
        {"othermode L alone", [](DlAsm& d) { d.cmd((uint32_t)G_RDPSETOTHERMODE << 24 | 3u << 20, 5); }, 5},
    };
    for (const Change& k : changes) {
        DlAsm d(LIST_C);
        k.put(d);
        d.end();
        gfx_rdp.draw_state_valid = 1;
        gfx_run_dl((const DisplayListCommand*)port_ram_ptr(LIST_C));
        EXPECT_EQ(gfx_rdp.draw_state_valid, 0) << k.what;
        EXPECT_EQ(gfx_rdp.othermode_l, k.othermode_l) << k.what;
        EXPECT_EQ(gfx_rdp.othermode_h, 3u << 20) << k.what;
    }

    // A combiner whose id and pass-through stay but whose second cycle
    // changes is a change too.
    for (u32 a : {2u, 3u}) {
        DlAsm d(LIST_C);
        d.combine(15u << 20 | 31u << 15 | 7u << 12 | 7u << 9 | a << 5 | 31u,
                  15u << 28 | a << 24 | 4u << 15 | 7u << 12 | 4u << 9 | 7u << 21 | 7u << 18 | 7u << 3);
        d.end();
        gfx_rdp.draw_state_valid = 1;
        gfx_run_dl((const DisplayListCommand*)port_ram_ptr(LIST_C));
    }
    EXPECT_EQ(gfx_rdp.draw_state_valid, 0);
}

// The game's coefficient block by G_MOVEWORD: where each word's halves go.
TEST_F(Commands, CoefficientWordsFillTheirFloats) {
    struct Case {
        const char* what;
        u32 offset, value;
        std::vector<std::pair<int, float>> floats;  // index, value after
    } cases[] = {
        {"signed halves at k = 0", 0x00, 0xFFFE0003, {{0, -2.0f}, {1, 3.0f}}},
        {"fractions at k = 1, with their sums", 0x12, 0x80004000,
         {{5, 0.5f}, {6, 0.25f}, {13, 3.0f + 0.5f}, {14, 0.25f}}},
        {"signed halves at k = 2 of the third group", 0x24, 0x0007FFF9, {{10, 7.0f}, {11, -7.0f}}},
        {"fractions at k = 3: the sum past the block is not written", 0x16, 0x40000000,
         {{7, 0.25f}, {8, 0.0f}, {15, 0.25f}}},
        {"offset bit 3: ignored", 0x0A, 0x00050005, {{1, 3.0f}, {2, 0.0f}}},
        {"group 3: ignored", 0x30, 0x00050005, {{0, -2.0f}, {1, 3.0f}}},
    };
    DlAsm a(LIST_A);
    for (const Case& k : cases) a.moveword(G_MW_COEFFS, k.offset, k.value);
    a.end();
    memset(gfx_geo.coeff, 0, sizeof gfx_geo.coeff);
    gfx_run_dl((const DisplayListCommand*)port_ram_ptr(LIST_A));
    for (const Case& k : cases)
        for (const auto& [index, value] : k.floats) EXPECT_EQ(gfx_geo.coeff[index], value) << k.what << ", float " << index;
}

TEST_F(Commands, ColourImageKinds) {
    gfx_add_frame_buffer(0x80100000);
    struct Case {
        uint32_t size, address;
        s32 kind;
    } cases[] = {
        {2, 0x80100000, GFX_CIMG_MAIN},
        {2, 0xA0100000, GFX_CIMG_MAIN},   // the uncached view of the same buffer
        {2, 0x80120000, GFX_CIMG_RAM},    // 16-bit, not a frame buffer
        {1, 0x80120000, GFX_CIMG_RAM8},
        {1, 0x80500000, GFX_CIMG_RAM},    // 8-bit but beyond the RAM
        {2, 0x80130000, GFX_CIMG_DEPTH},  // the depth image
    };
    for (const Case& k : cases) {
        DlAsm a(LIST_A);
        a.zimg(0x80130000);
        a.cimg(k.size, 320, k.address);
        a.end();
        walk(LIST_A);
        EXPECT_EQ(gfx_rdp.cimg_kind, k.kind) << std::hex << k.address;
    }
    EXPECT_EQ(gfx_rdp.zimg_width, 320u);
}

TEST_F(Commands, FrameBufferListHoldsFourDistinctBuffers) {
    gfx_add_frame_buffer(0x80100000);
    gfx_add_frame_buffer(0xA0100000);  // the same entry
    gfx_add_frame_buffer(0x00100000);  // a physical address: the same
    gfx_add_frame_buffer(0x80200000);
    gfx_add_frame_buffer(0x80300000);
    gfx_add_frame_buffer(0x80380000);
    gfx_add_frame_buffer(0x80390000);  // a fifth: ignored
    EXPECT_EQ(gfx_frame.frame_buffers, 4);
    EXPECT_TRUE(gfx_is_frame_buffer(0x80380000));
    EXPECT_FALSE(gfx_is_frame_buffer(0x80390000));
}

TEST_F(Commands, FillIntoAnEightBitImage) {
    u8* img = port_ram_ptr(DATA);
    memset(img, 0, 64 * 8);
    DlAsm a(LIST_A);
    a.cimg(1, 64, DATA);
    a.fillcolor(0x11223344);
    a.fillrect(4 * 2, 4 * 1, 4 * 100, 4 * 2);  // columns 2..63 (beyond the width: the last), rows 1..2
    a.end();
    walk(LIST_A);
    EXPECT_EQ(img[64 * 1 + 1], 0);
    EXPECT_EQ(img[64 * 1 + 2], 0x33);  // column x: the colour shifted right by 8 x (3 - x mod 4)
    EXPECT_EQ(img[64 * 1 + 3], 0x44);
    EXPECT_EQ(img[64 * 2 + 4], 0x11);
    EXPECT_EQ(img[64 * 2 + 63], 0x44);
    EXPECT_EQ(img[64 * 3 + 2], 0);

    // A fill of one row and one column.
    DlAsm c(LIST_C);
    c.cimg(1, 64, DATA);
    c.fillcolor(0x11223344);
    c.fillrect(4 * 5, 4 * 6, 4 * 5, 4 * 6);
    c.end();
    walk(LIST_C);
    EXPECT_EQ(img[64 * 6 + 5], 0x22);
    EXPECT_EQ(img[64 * 6 + 4], 0);

    // An image whose rows run past the RAM's end is left alone whole.
    u8* last = port_ram_ptr(0x803FFF00);
    memset(last, 0, 0x100);
    DlAsm b(LIST_B);
    b.cimg(1, 64, 0x803FFF00);
    b.fillrect(0, 0, 4 * 63, 4 * 7);  // 8 rows of 64 bytes: 512 bytes
    b.end();
    walk(LIST_B);
    for (int i = 0; i < 0x100; i++) ASSERT_EQ(last[i], 0) << i;
}

TEST_F(Commands, FillIntoASixteenBitRamImageStopsAtTheScissor) {
    const u32 width = 320;
    u8* img = port_ram_ptr(DATA);
    memset(img, 0, width * 2 * 8);
    DlAsm a(LIST_A);
    a.cimg(2, width, DATA);  // a RAM image: no frame buffer is registered but one was added below
    a.othermode_h(20, 2, 3u << 20);  // fill cycle
    a.scissor(0, 0, 4 * 10, 4 * 3);  // columns 0..9, rows 0..2
    a.fillcolor(0xABCD1234);
    a.fillrect(4 * 8, 4 * 1, 4 * 40, 4 * 6);
    a.end();
    gfx_add_frame_buffer(0x80100000);
    walk(LIST_A);
    ASSERT_EQ(gfx_rdp.cimg_kind, GFX_CIMG_RAM);
    auto px = [&](u32 x, u32 y) { return (u32)img[(y * width + x) * 2] << 8 | img[(y * width + x) * 2 + 1]; };
    EXPECT_EQ(px(8, 1), 0xABCDu);  // even column: the upper half, high byte first
    EXPECT_EQ(px(9, 1), 0x1234u);
    EXPECT_EQ(px(10, 1), 0u);      // the scissor's right edge
    EXPECT_EQ(px(8, 3), 0u);       // and its bottom
    EXPECT_EQ(px(7, 1), 0u);
    EXPECT_EQ(gfx_ram_fill_pixels, 4u);
}

TEST_F(Commands, ViewportInPicturePixels) {
    // The game's full frame: scale 576 x 432 quarter pixels, centre 584, 432
    // (the frame starts 8 quarter pixels in; the shifted form takes them off).
    dl_put_viewport(DATA, 576, 432, 511, 584, 432, 511);
    DlAsm a(LIST_A);
    a.viewport(DATA);
    a.end();
    walk(LIST_A);
    EXPECT_EQ(gfx_view.viewport[0], 0);
    EXPECT_EQ(gfx_view.viewport[1], 0);
    EXPECT_EQ(gfx_view.viewport[2], 320);
    EXPECT_EQ(gfx_view.viewport[3], 240);
    EXPECT_TRUE(gfx_view.changed);
    EXPECT_EQ(gfx_rdp.viewport_raw[4], 584);  // the stored record is the list's

    // A viewport record running past the window's end is refused.
    DlAsm b(LIST_B);
    b.viewport(gfx_cached_window_end() - 8);
    b.end();
    walk(LIST_B);
    EXPECT_EQ(gfx_rdp.viewport_raw[4], 584);
}

TEST_F(Commands, ScissorInPicturePixels) {
    struct Case {
        const char* r23;
        u32 ulx, uly, lrx, lry;
        s16 x, y, w, h;
    } cases[] = {
        {nullptr, 0, 0, 1150, 862, 0, 0, 320, 240},     // the game's full frame
        {nullptr, 4, 4, 576, 432, 0, 0, 160, 120},       // a corner below 5 snaps to 0
        {"0", 4, 0, 1152, 864, 1, 0, 318, 240},          // kept without ZUL_R23; truncated
        {nullptr, 600, 400, 500, 300, 166, 111, -27, -27},  // inverted: truncated, not snapped
    };
    for (const Case& k : cases) {
        ScopedEnv env("ZUL_R23", k.r23);
        gfx_switches_forget();
        gfx_apply_scissor(k.ulx, k.uly, k.lrx, k.lry);
        const s16* s = gfx_view.scissor;
        EXPECT_EQ((std::vector<s16>{s[0], s[1], s[2], s[3]}), (std::vector<s16>{k.x, k.y, k.w, k.h}))
            << k.ulx << "," << k.uly << " " << k.lrx << "," << k.lry;
    }
    // G_SETSCISSOR takes 8 quarter pixels off both x bounds.
    gfx_switches_forget();
    DlAsm a(LIST_A);
    a.scissor(8, 0, 1160, 864);
    a.end();
    walk(LIST_A);
    EXPECT_EQ(gfx_view.scissor_raw[0], 0u);
    EXPECT_EQ(gfx_view.scissor_raw[2], 1152u);
    EXPECT_EQ(gfx_rdp.scissor_raw[2], 1160u);
}

// A scissor set while the colour image is a RAM image is kept for the
// picture: it takes effect when the picture is the colour image again.
TEST_F(Commands, AScissorSetWhileDrawingIntoARamImageTakesEffectBackInThePicture) {
    DlAsm a(LIST_A);
    a.cimg(2, 320, FRAME_FB);
    a.scissor(8, 0, 1160, 864);
    a.cimg(1, 64, DATA);
    a.scissor(48, 20, 408, 300);
    a.end();
    walk(LIST_A);
    ASSERT_EQ(gfx_rdp.cimg_kind, GFX_CIMG_RAM8);
    EXPECT_EQ(gfx_view.scissor_raw[0], 0u);  // the picture's is still the first
    EXPECT_EQ((std::vector<u32>(gfx_rdp.scissor_raw, gfx_rdp.scissor_raw + 4)),
              (std::vector<u32>{48, 20, 408, 300}));
    DlAsm b(LIST_B);
    b.cimg(2, 320, FRAME_FB);
    b.end();
    gfx_run_dl((const DisplayListCommand*)port_ram_ptr(LIST_B));
    ASSERT_EQ(gfx_rdp.cimg_kind, GFX_CIMG_MAIN);
    EXPECT_EQ((std::vector<u32>(gfx_view.scissor_raw, gfx_view.scissor_raw + 4)),
              (std::vector<u32>{40, 20, 400, 300}));
}

TEST_F(Commands, LoadSlotsRotateAroundTheCurrentTiles) {
    for (u16 t = 0; t < 4; t++) EXPECT_EQ(gfx_load_slot(0x10 * t), t);
    gfx_load_slots.next = 3;
    gfx_load_slots.draw_tmem[0] = 0x100;
    gfx_load_slots.draw_tmem[1] = 0x100;
    EXPECT_EQ(gfx_load_slot(0x200), 3);  // slot 3 (address 0x30) is free of the draw's tiles
    EXPECT_EQ(gfx_load_slots.next, 0);
    gfx_load_slots.next = 3;
    gfx_load_slots.draw_tmem[0] = 0x200;  // now slot 3 holds a tile of the draw
    EXPECT_EQ(gfx_load_slot(0x300), 0);
    EXPECT_EQ(gfx_load_slots.slot[0].tmem, 0x300);
}

}  // namespace
