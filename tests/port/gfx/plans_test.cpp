// Two-texture planning: the relative shift codes, the planners' choices and
// refusals on a table of draws, a baked texel against the combine rule, the
// detail binding sent once per change, the coordinate rebase factor, and the
// cache's least-recently-used order.
#include <cstring>

#include "gfx_fixture.h"
#include "gfx/gfx_plans.h"
#include "gfx/gfx_texture.h"
#include "gfx/gfx_tiles.h"
#include "gfx/soft/soft_arena.h"
#include "gfx/soft/soft_backend.h"
#include "soft/soft_state.h"

namespace {

// Source textures of the tests, in the rasteriser's arena table.
const u32 ID0 = 4000, ID1 = 4001;
u32 texels0[256 * 256];
u32 texels1[64 * 64];

class Plans : public GfxTest {
protected:
    void SetUp() override {
        GfxTest::SetUp();
        if (gfx_soft_arena.base == nullptr) {
            gfx_soft_set_target_size(16, 16, 0, 0);
            gfx_soft_init();
        }
        gfx_soft_reset_arena();
        gfx_soft_build_texel16_tables();
        gfx_plans_forget();
        gfx_texcache = {};
        gfx_tiles = {};
        gfx_soft_detail = {};
        for (u32 i = 0; i < 256 * 256; i++) texels0[i] = i * 0x9E3779B9u;
        for (u32 i = 0; i < 64 * 64; i++) texels1[i] = i * 0x85EBCA6Bu + 0x01020304u;
        texture(0, ID0, texels0, 32, 32);
        texture(1, ID1, texels1, 16, 16);
        // Two loads: tile 0 at TMEM 0, tile 1 at 256.
        gfx_load_slots.slot[0] = {0, 1};
        gfx_load_slots.slot[1] = {256, 1};
        gfx_tiles.load[0].bytes = gfx_tiles.load[1].bytes = 2048;
        tile(0, 0, 32, 0, 0);
        tile(1, 256, 16, 4, 0);
        // Colour: texel 0 to texel 1 by prim; alpha texel 0.
        cycle({2, 1, 3, 1, 1, 7, 7, 7});
        memcpy(gfx_rdp.prim, "\x40\x80\xC0\xFF", 4);
        gfx_frame.frame_counter = 1;
    }
    // Texture-cache entry `unit`, bound, over arena texture `id`.
    static void texture(int unit, u32 id, u32* texels, u16 w, u16 h, u8 mirror = 0) {
        soft_test_texture(id, texels, w * (mirror & 1 ? 2 : 1), h * (mirror & 2 ? 2 : 1));
        GfxTextureCacheEntry& e = gfx_texcache.pool[unit];
        e = {};
        e.address = 0x80100000u + 0x10000u * unit;
        e.texture_id = id;
        e.width = w;
        e.height = h;
        e.mirror = mirror;
        gfx_texcache.bound[unit] = &e;
    }
    // Descriptor `i`: a square tile of `side` texels at `tmem`, shift codes,
    // mask log2(side), wrapping.
    static void tile(int i, u16 tmem, u32 side, u8 shift, u8 cm) {
        GfxTileDescriptor& d = gfx_tiles.tile[i];
        d = {};
        d.tmem = tmem;
        d.shifts = d.shiftt = shift;
        u8 mask = 0;
        while ((1u << mask) < side) mask++;
        d.masks = d.maskt = mask;
        d.cms = d.cmt = cm;
        d.lrs = d.lrt = (u16)((side - 1) * 4);
        gfx_tile_fix(&d);
    }
    static void cycle(std::initializer_list<u8> c) { std::copy(c.begin(), c.end(), gfx_rdp.cycle[0]); }
    static int new_textures() {
        int n = 0;
        for (const std::string& s : gfx_recorded) n += s == "new_texture";
        return n;
    }
};

TEST_F(Plans, RelativeShiftCodes) {
    struct Case {
        u8 code0, code1;
        const char* tileshift;
        s32 want;
    } cases[] = {
        {0, 0, nullptr, 0},      // equal shifts
        {5, 5, nullptr, 0},
        {0, 1, nullptr, 1},      // tile 1 halved: d = -1
        {0, 15, nullptr, 15},    // tile 1 doubled: d = 1
        {3, 0, nullptr, 13},     // tile 0 at 1/8: d = 3
        {0, 11, nullptr, 11},    // d = 5
        {10, 12, nullptr, 11},   // d = 14: beyond the left shifts
        {12, 10, nullptr, 10},   // d = -14
        {3, 7, "0", 7},          // without tile shifts: tile 1's own code
    };
    for (const Case& k : cases) {
        ScopedEnv env("ZUL_TILESHIFT", k.tileshift);
        gfx_switches_forget();
        gfx_tiles.tile[0].shifts = gfx_tiles.tile[0].shiftt = k.code0;
        gfx_tiles.tile[1].shifts = gfx_tiles.tile[1].shiftt = k.code1;
        EXPECT_EQ(gfx_tile_shift_delta(0), k.want) << (int)k.code0 << " " << (int)k.code1;
        EXPECT_EQ(gfx_tile_shift_delta(1), k.want);
    }
}

TEST_F(Plans, ThePlannersChoicesOnATableOfDraws) {
    enum Planner { TPE1, TPE3, BLEND, DETAIL, FORCED };
    struct Draw {
        const char* what;
        Planner planner;
        u8 cycle[8];
        u16 w0, h0;          // texture 0
        u8 mirror0, mirror1;
        u8 shift0, shift1;
        u8 clamp1;
        bool same_load;      // tile 1 reads tile 0's load
        bool planned;
        u32 w, h;
    } draws[] = {
        {"tpe over both tiles", TPE1, {2, 1, 3, 1, 1, 7, 7, 7}, 32, 32, 0, 0, 0, 0, 0, false, true, 32, 32},
        {"tpe grown to tile 1's repeat", TPE3, {2, 1, 3, 1, 1, 7, 7, 7}, 8, 8, 0, 0, 0, 0, 0, false, true, 16, 16},
        {"tpe 256 x 256", TPE1, {2, 1, 3, 1, 1, 7, 7, 7}, 256, 256, 0, 0, 0, 0, 0, false, true, 256, 256},
        {"tpe 512 x 256 is too large", TPE1, {2, 1, 3, 1, 1, 7, 7, 7}, 512, 256, 0, 0, 0, 0, 0, false, false, 0, 0},
        {"tpe mirrors: doubled", TPE1, {2, 1, 3, 1, 1, 7, 7, 7}, 32, 32, 1, 0, 0, 0, 0, false, true, 64, 32},
        {"tpe: tile 1 without a load", TPE1, {2, 1, 3, 1, 1, 7, 7, 7}, 32, 32, 0, 0, 0, 0, 0, true, false, 0, 0},
        {"blend by prim", BLEND, {2, 1, 3, 1, 1, 7, 7, 7}, 32, 32, 0, 0, 0, 0, 0, false, true, 32, 32},
        {"blend by texel 0 alpha", BLEND, {2, 1, 8, 1, 2, 1, 0, 1}, 32, 32, 0, 0, 0, 0, 0, false, true, 32, 32},
        {"blend by shade: no constant", BLEND, {2, 1, 4, 1, 1, 7, 7, 7}, 32, 32, 0, 0, 0, 0, 0, false, false, 0, 0},
        {"blend of texel 0 alone", BLEND, {1, 7, 7, 7, 1, 7, 7, 7}, 32, 32, 0, 0, 0, 0, 0, false, false, 0, 0},
        {"blend: texture 0 mirrors", BLEND, {2, 1, 3, 1, 1, 7, 7, 7}, 32, 32, 1, 0, 0, 0, 0, false, false, 0, 0},
        {"blend: texture 1 mirrors", BLEND, {2, 1, 3, 1, 1, 7, 7, 7}, 32, 32, 0, 2, 0, 0, 0, false, true, 32, 32},
        {"detail: tile 1 finer", DETAIL, {2, 1, 3, 1, 1, 7, 7, 7}, 32, 32, 0, 0, 0, 15, 0, false, true, 0, 0},
        {"detail: no finer tile", DETAIL, {2, 1, 3, 1, 1, 7, 7, 7}, 32, 32, 0, 0, 0, 0, 0, false, false, 0, 0},
        {"detail forced: no finer tile", FORCED, {1, 8, 2, 7, 1, 7, 7, 7}, 32, 32, 0, 0, 0, 0, 0, false, true, 0, 0},
        {"detail es = 8", DETAIL, {2, 1, 3, 1, 1, 7, 7, 7}, 32, 32, 0, 0, 3, 11, 0, false, true, 0, 0},
        {"detail es = 9", DETAIL, {2, 1, 3, 1, 1, 7, 7, 7}, 32, 32, 0, 0, 4, 11, 0, false, false, 0, 0},
        {"detail: tile 1 clamps", DETAIL, {2, 1, 3, 1, 1, 7, 7, 7}, 32, 32, 0, 0, 0, 15, 2, false, false, 0, 0},
        {"detail by texel alpha", DETAIL, {2, 1, 8, 1, 1, 7, 7, 7}, 32, 32, 0, 0, 0, 15, 0, false, false, 0, 0},
    };
    for (const Draw& d : draws) {
        SCOPED_TRACE(d.what);
        gfx_plans_forget();
        gfx_soft_detail = {};
        cycle({d.cycle[0], d.cycle[1], d.cycle[2], d.cycle[3], d.cycle[4], d.cycle[5], d.cycle[6], d.cycle[7]});
        texture(0, ID0, texels0, d.w0, d.h0, d.mirror0);
        texture(1, ID1, texels1, 16, 16, d.mirror1);
        tile(0, 0, d.w0, d.shift0, 0);
        tile(1, d.same_load ? 0 : 256, 16, d.shift1, d.clamp1);
        u32 w = 0, h = 0, id = 0;
        int detail = 0;
        switch (d.planner) {
        case TPE1: id = gfx_plan_tpe(1, &w, &h); break;
        case TPE3: id = gfx_plan_tpe(3, &w, &h); break;
        case BLEND: id = gfx_plan_blend(&w, &h); break;
        case DETAIL: detail = gfx_plan_detail(0); break;
        case FORCED: detail = gfx_plan_detail(1); break;
        }
        if (d.planner == DETAIL || d.planner == FORCED) {
            EXPECT_EQ(detail != 0, d.planned);
            EXPECT_EQ(gfx_soft_detail.id, d.planned ? ID1 : 0u);
            continue;
        }
        EXPECT_EQ(id != 0, d.planned);
        if (!d.planned) continue;
        EXPECT_EQ(w, d.w);
        EXPECT_EQ(h, d.h);
        EXPECT_EQ(gfx_soft_textures[id].width, (s32)d.w);
        EXPECT_EQ(gfx_soft_textures[id].height, (s32)d.h);
    }
}

TEST_F(Plans, ABlendTexelFollowsTheCombineRule) {
    tile(1, 256, 16, 1, 0);  // tile 1 at half tile 0's scale: code 1
    u32 w = 0, h = 0;
    u32 id = gfx_plan_blend(&w, &h);
    ASSERT_NE(id, 0u);
    const u32* out = (const u32*)gfx_soft_textures[id].texels;
    for (u32 j : {0u, 5u, 31u})
        for (u32 i : {0u, 7u, 30u}) {
            u32 a = texels0[j * 32 + i], b = texels1[(j >> 1) * 16 + (i >> 1)];
            u32 want = a & 0xFF000000u;
            for (int c = 0; c < 3; c++) {
                int shift = 16 - 8 * c;
                s32 x = a >> shift & 255, y = b >> shift & 255;
                want |= (u32)(x + (y - x) * gfx_rdp.prim[c] / 255) << shift;
            }
            EXPECT_EQ(out[j * 32 + i], want) << i << "," << j;
        }
}

TEST_F(Plans, TheDetailBindingIsSentOncePerChange) {
    tile(1, 256, 16, 15, 0);  // tile 1 twice as fine
    gfx_tiles.tile[0].uls = 8;  // two texels in
    ASSERT_EQ(gfx_plan_detail(0), 1);
    EXPECT_EQ(gfx_soft_detail.id, ID1);
    EXPECT_EQ(gfx_soft_detail.s_left_shift, 1u);
    EXPECT_EQ(gfx_soft_detail.raw_s_offset, 4 << 16);  // 2 texels at twice the scale
    EXPECT_EQ(gfx_soft_detail.factors[0], 0x40);
    EXPECT_EQ(gfx_soft_detail.factors[2], 0xC0);
    EXPECT_EQ(gfx_soft_detail.factors[3], 0);  // alpha: texel 0 alone
    // The same binding again is not sent: a change made behind the planner's
    // back stays.
    gfx_soft_detail.id = 0;
    ASSERT_EQ(gfx_plan_detail(0), 1);
    EXPECT_EQ(gfx_soft_detail.id, 0u);
    gfx_rdp.prim[0] = 0x41;
    ASSERT_EQ(gfx_plan_detail(0), 1);
    EXPECT_EQ(gfx_soft_detail.id, ID1);
    EXPECT_EQ(gfx_soft_detail.factors[0], 0x41);
    // A refused binding (a size the rasteriser cannot wrap) forgets it.
    gfx_soft_textures[ID1].width = 12;
    gfx_rdp.prim[0] = 0x42;
    EXPECT_EQ(gfx_plan_detail(0), 0);
    EXPECT_FALSE(gfx_plans.detail_sent);
}

TEST_F(Plans, DetailRebaseFactor) {
    EXPECT_FLOAT_EQ(gfx_detail_rebase(1, 16, 32), 1.0f);   // 32 texels at twice the scale cover 16 four times
    EXPECT_FLOAT_EQ(gfx_detail_rebase(-3, 16, 32), 4.0f);   // 32 texels at 1/8 are 4 of the 16
    EXPECT_FLOAT_EQ(gfx_detail_rebase(-3, 16, 24), 16.0f);  // 24 at 1/8 are 3: 16 periods make 48
    EXPECT_FLOAT_EQ(gfx_detail_rebase(-10, 2048, 1), 1048576.0f);  // 2^21, capped at 2^20
    EXPECT_FLOAT_EQ(gfx_detail_rebase(-3, 0, 32), 1.0f);
    ScopedEnv off("ZUL_DETAILREBASE", "0");
    gfx_switches_forget();
    EXPECT_FLOAT_EQ(gfx_detail_rebase(-3, 16, 32), 1.0f);
}

TEST_F(Plans, TheCacheReplacesTheLeastRecentlyUsedPlan) {
    u32 id[34] = {};
    u32 w, h;
    // 32 distinct plans (the prim colour is part of the key), one a frame.
    for (u32 i = 0; i < 32; i++) {
        gfx_frame.frame_counter = 10 + i;
        gfx_rdp.prim[0] = (u8)i;
        id[i] = gfx_plan_tpe(1, &w, &h);
        ASSERT_NE(id[i], 0u);
    }
    EXPECT_EQ(new_textures(), 32);
    // Plan 0 used again: a hit, and now the most recent.
    gfx_frame.frame_counter = 50;
    gfx_rdp.prim[0] = 0;
    EXPECT_EQ(gfx_plan_tpe(1, &w, &h), id[0]);
    // The 33rd distinct plan takes plan 1's slot and texture.
    gfx_frame.frame_counter = 51;
    gfx_rdp.prim[0] = 32;
    EXPECT_EQ(gfx_plan_tpe(1, &w, &h), id[1]);
    EXPECT_EQ(new_textures(), 32);
    // Plan 0 is still there; plan 1 is built again, in plan 2's slot.
    gfx_frame.frame_counter = 52;
    gfx_rdp.prim[0] = 0;
    EXPECT_EQ(gfx_plan_tpe(1, &w, &h), id[0]);
    gfx_rdp.prim[0] = 1;
    EXPECT_EQ(gfx_plan_tpe(1, &w, &h), id[2]);
    // A bake that fails frees its slot, which the next plan takes first.
    gfx_frame.frame_counter = 53;
    gfx_rdp.prim[0] = 40;
    gfx_soft_textures[ID0].valid = 0;
    EXPECT_EQ(gfx_plan_tpe(1, &w, &h), 0u);
    gfx_soft_textures[ID0].valid = 1;
    EXPECT_EQ(gfx_plan_tpe(1, &w, &h), id[3]);
    // The blend and tpe plans of one draw are two entries.
    gfx_rdp.prim[0] = 41;
    u32 tpe = gfx_plan_tpe(1, &w, &h), blend = gfx_plan_blend(&w, &h);
    EXPECT_NE(tpe, blend);
    // Forgetting the plans forgets their textures.
    gfx_plans_forget();
    EXPECT_NE(gfx_plan_tpe(1, &w, &h), 0u);
    EXPECT_EQ(new_textures(), 33);
}

}  // namespace
