// The texture arena: ids, uploads in both texel forms with their byte counts,
// the NEON conversions against the scalar ones, the arena's limits (including
// sizes that would wrap in 32 bits), samplers, the reset, the detail texture
// selection and the texture dump.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gfx/soft/soft_arena.h"
#include "gfx/soft/soft_backend.h"
#include "soft_state.h"
#include "support/child.h"

namespace {

bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

// An empty arena behind an initialised renderer; the drain and the box cache
// are not there yet and are skipped.
void fresh_arena() {
    setenv("PORT_SOFT_STUBS", "1", 1);
    if (gfx_soft_arena.base == nullptr) {
        gfx_soft_set_target_size(16, 16, 0, 0);
        gfx_soft_init();
    }
    gfx_soft_reset_arena();
}

// The rasteriser's state these tests change (slots, textures, the detail
// selection) is put back after each; the arena's set-up stays.
class SoftArena : public ::testing::Test {
protected:
    SoftStateSaver saved{SOFT_KEEP_TARGETS};
};

// A new id bound to slot 0, ready for uploads.
u32 bound_texture() {
    u32 id = gfx_soft_new_texture();
    gfx_soft_bind_texture(0, id);
    return id;
}

u32 widen5(u32 c) { return (c << 3) | (c >> 2); }

// The 32-bit form of a 16-bit texel, from the channel layout.
u32 expanded(u16 t) {
    return (t & 0x8000 ? 0xFF000000u : 0) | widen5(t & 0x1F) << 16 | widen5((t >> 5) & 0x1F) << 8 |
           widen5((t >> 10) & 0x1F);
}

TEST_F(SoftArena, IdsRunFrom1To4095BetweenResets) {
    fresh_arena();
    for (u32 i = 1; i < 4096; i++) ASSERT_EQ(gfx_soft_new_texture(), i);
    EXPECT_EQ(gfx_soft_new_texture(), 0u);
    EXPECT_EQ(gfx_soft_new_texture(), 0u);
    gfx_soft_reset_arena();
    EXPECT_EQ(gfx_soft_new_texture(), 1u);
}

TEST_F(SoftArena, ExpansionTablesWidenEveryTexel) {
    fresh_arena();
    const struct {
        u16 texel;
        u32 word;
    } cases[] = {{0x8000, 0xFF000000}, {0x7FFF, 0x00FFFFFF}, {0x001F, 0x00FF0000}, {0x0001, 0x00080000}};
    for (const auto& c : cases)
        EXPECT_EQ(gfx_soft_texel16_high[c.texel >> 8] | gfx_soft_texel16_low[c.texel & 0xFF], c.word);
    u32 bad = 0;
    for (u32 t = 0; t < 0x10000; t++)
        bad += (gfx_soft_texel16_high[t >> 8] | gfx_soft_texel16_low[t & 0xFF]) != expanded((u16)t);
    EXPECT_EQ(bad, 0u);
}

TEST_F(SoftArena, NeonConversionsGiveTheScalarWords) {
    fresh_arena();
    std::mt19937 rng(1234);
    // Lengths around the vector steps, and offsets that leave the source
    // unaligned.
    const u32 counts[] = {0, 1, 7, 8, 9, 15, 16, 17, 31, 33, 100, 1000};
    for (u32 n : counts) {
        for (u32 offset = 0; offset < 3; offset++) {
            std::vector<u8> bytes(4 * n + 8);
            for (auto& b : bytes) b = (u8)rng();
            std::vector<u16> texels(n + 4);
            for (auto& t : texels) t = (u16)rng();
            std::vector<u32> neon(n + 1, 0xDEADBEEF), scalar(n + 1, 0xDEADBEEF);

            gfx_soft_convert_rgba8_neon(neon.data(), bytes.data() + offset, n);
            gfx_soft_convert_rgba8_scalar(scalar.data(), bytes.data() + offset, n);
            EXPECT_EQ(neon, scalar) << "rgba " << n;
            for (u32 i = 0; i < n; i++) {
                const u8* p = bytes.data() + offset + 4 * i;
                ASSERT_EQ(scalar[i], (u32)p[3] << 24 | (u32)p[0] << 16 | (u32)p[1] << 8 | p[2]);
            }
            EXPECT_EQ(neon[n], 0xDEADBEEFu) << "wrote past the end";

            std::fill(neon.begin(), neon.end(), 0xDEADBEEF);
            gfx_soft_expand_texel16_neon(neon.data(), texels.data() + offset, n);
            gfx_soft_expand_texel16_scalar(scalar.data(), texels.data() + offset, n);
            EXPECT_EQ(neon, scalar) << "texel16 " << n;
            for (u32 i = 0; i < n; i++) ASSERT_EQ(scalar[i], expanded(texels[offset + i]));
            EXPECT_EQ(neon[n], 0xDEADBEEFu) << "wrote past the end";
        }
    }
}

TEST_F(SoftArena, UploadsOfBothForms) {
    fresh_arena();
    // Four bytes R, G, B, A become 0xAARRGGBB; 3x3 texels take 48 bytes.
    u32 id = bound_texture();
    u8 rgba[9 * 4];
    for (int i = 0; i < 9; i++) rgba[4 * i] = 0x11, rgba[4 * i + 1] = 0x22, rgba[4 * i + 2] = 0x33, rgba[4 * i + 3] = 0x44 + i;
    u32 generation = gfx_soft_texture_generation[id];
    gfx_soft_renderer_ops.upload_texture(rgba, 3, 3, GFX_SOFT_TEXELS_RGBA);
    const TextureArenaEntry& e = gfx_soft_textures[id];
    EXPECT_EQ(gfx_soft_arena.used, 48u);
    EXPECT_EQ(e.valid, 1);
    EXPECT_EQ(e.texels16, 0);
    EXPECT_EQ(e.width, 3);
    EXPECT_EQ(e.height, 3);
    EXPECT_EQ(e.texels, gfx_soft_arena.base);
    EXPECT_EQ(((const u32*)e.texels)[0], 0x44112233u);
    EXPECT_EQ(((const u32*)e.texels)[8], 0x4C112233u);
    EXPECT_EQ(gfx_soft_texture_generation[id], generation + 1);

    // 16-bit texels: small ones are widened, larger ones kept as they are
    // (ZUL_TEX32 unset: up to 4096 texels widened). Every start is 16-byte
    // aligned.
    std::vector<u16> t16(64 * 128);
    for (size_t i = 0; i < t16.size(); i++) t16[i] = (u16)(i * 2654435761u >> 7);
    u32 small = bound_texture();
    gfx_soft_upload_texture(t16.data(), 3, 1, GFX_SOFT_TEXELS16);  // 12 bytes taken as 16
    EXPECT_EQ(gfx_soft_arena.used, 48u + 16u);
    EXPECT_EQ(gfx_soft_textures[small].texels16, 0);
    EXPECT_EQ(((const u32*)gfx_soft_textures[small].texels)[2], expanded(t16[2]));
    u32 big = bound_texture();
    gfx_soft_upload_texture(t16.data(), 64, 128, GFX_SOFT_TEXELS16);
    EXPECT_EQ(gfx_soft_arena.used, 64u + 16384u);
    EXPECT_EQ(gfx_soft_textures[big].texels16, 1);
    EXPECT_EQ(memcmp(gfx_soft_textures[big].texels, t16.data(), 16384), 0);
    EXPECT_EQ((uintptr_t)gfx_soft_textures[big].texels % 16, 0u);

    // Uploads go to the slot bound last; ids 0 and out of range, and empty
    // sizes, store nothing.
    gfx_soft_bind_texture(1, 0);
    u32 used = gfx_soft_arena.used;
    gfx_soft_upload_texture(rgba, 3, 3, GFX_SOFT_TEXELS_RGBA);
    gfx_soft_bind_texture(0, 4096);
    gfx_soft_upload_texture(rgba, 3, 3, GFX_SOFT_TEXELS_RGBA);
    gfx_soft_bind_texture(0, id);
    gfx_soft_upload_texture(rgba, 0, 3, GFX_SOFT_TEXELS_RGBA);
    gfx_soft_upload_texture(rgba, 3, -1, GFX_SOFT_TEXELS_RGBA);
    EXPECT_EQ(gfx_soft_arena.used, used);
    EXPECT_EQ(gfx_soft_texture_generation[id], generation + 1);
    gfx_soft_bind_texture(2, 5);  // no such slot
    EXPECT_EQ(gfx_soft_texture_slots.current, 0u);
    EXPECT_EQ(gfx_soft_texture_slots.id[0], id);
}

// Byte counts under each ZUL_TEX32 mode, in child processes (the mode is read
// once).
TEST_F(SoftArena, Tex32ModesDecideTheStoredForm) {
    const struct {
        const char* scenario;
        const char* mode;       // null: unset
        const char* small;      // ZUL_TEX32SMALL, null: unset
        u8 kept_64x64, kept_64x128;
        u32 bytes_64x64, bytes_64x128;
        u32 fits_need;          // what gfx_soft_arena_fits counts for 8192 bytes
    } cases[] = {
        {"mode-unset", nullptr, nullptr, 0, 1, 16384, 16384, 16384},
        {"mode-0", "0", nullptr, 1, 1, 8192, 16384, 8192},
        {"mode-1", "1", nullptr, 0, 0, 16384, 32768, 16384},
        {"mode-7", "7", nullptr, 0, 1, 16384, 16384, 16384},
        {"small-100", "2", "100", 1, 1, 8192, 16384, 8192},
    };
    for (const auto& c : cases) {
        if (!in_scenario(c.scenario)) continue;
        fresh_arena();
        std::vector<u16> t16(64 * 128, 0x8421);
        u32 a = bound_texture();
        gfx_soft_upload_texture(t16.data(), 64, 64, GFX_SOFT_TEXELS16);
        EXPECT_EQ(gfx_soft_arena.used, c.bytes_64x64);
        EXPECT_EQ(gfx_soft_textures[a].texels16, c.kept_64x64);
        u32 b = bound_texture();
        gfx_soft_upload_texture(t16.data(), 64, 128, GFX_SOFT_TEXELS16);
        EXPECT_EQ(gfx_soft_arena.used, c.bytes_64x64 + c.bytes_64x128);
        EXPECT_EQ(gfx_soft_textures[b].texels16, c.kept_64x128);
        const TextureArenaEntry& e = gfx_soft_textures[b];
        EXPECT_EQ(e.texels16 ? ((const u16*)e.texels)[5] : ((const u32*)e.texels)[5],
                  e.texels16 ? 0x8421u : expanded(0x8421));

        gfx_soft_arena.used = GFX_SOFT_ARENA_BYTES - c.fits_need;
        EXPECT_EQ(gfx_soft_arena_fits(-1, 8192), 1);
        gfx_soft_arena.used++;
        EXPECT_EQ(gfx_soft_arena_fits(-1, 8192), 0);
        return;
    }
    if (getenv("TAMSEL_SCENARIO") != nullptr) return;
    for (const auto& c : cases) {
        std::vector<EnvChange> env = {{"ZUL_TEX32", c.mode ? c.mode : "", c.mode == nullptr},
                                      {"ZUL_TEX32SMALL", c.small ? c.small : "", c.small == nullptr}};
        ChildResult r = run_scenario("SoftArena.Tex32ModesDecideTheStoredForm", c.scenario, env);
        EXPECT_EQ(r.status, 0) << c.scenario << "\n" << r.err;
        EXPECT_TRUE(contains(r.out, "[  PASSED  ] 1 test")) << r.out << r.err;
    }
}

TEST_F(SoftArena, FillLevelAndTheLastBytes) {
    fresh_arena();
    gfx_soft_arena.used = 6 * 1024 * 1024;
    EXPECT_EQ(gfx_soft_arena_percent(), 50u);
    EXPECT_EQ(gfx_soft_has_texture_arena(), 1);

    // Exactly 12 MB still fits; a byte more does not.
    u32 id = bound_texture();
    u8 rgba[9 * 4] = {1, 2, 3, 4};
    gfx_soft_arena.used = GFX_SOFT_ARENA_BYTES - 48;
    gfx_soft_upload_texture(rgba, 3, 3, GFX_SOFT_TEXELS_RGBA);
    EXPECT_EQ(gfx_soft_arena.used, GFX_SOFT_ARENA_BYTES);
    EXPECT_EQ(gfx_soft_textures[id].valid, 1);
    EXPECT_EQ(gfx_soft_arena_percent(), 100u);
    const void* first = gfx_soft_textures[id].texels;
    u32 generation = gfx_soft_texture_generation[id];

    // A dropped re-upload leaves the first texels and size.
    gfx_soft_upload_texture(rgba, 1, 1, GFX_SOFT_TEXELS_RGBA);
    EXPECT_EQ(gfx_soft_arena.used, GFX_SOFT_ARENA_BYTES);
    EXPECT_EQ(gfx_soft_textures[id].texels, first);
    EXPECT_EQ(gfx_soft_textures[id].width, 3);
    EXPECT_EQ(gfx_soft_texture_generation[id], generation);

    // Re-uploads take new space each time.
    gfx_soft_arena.used = 0;
    gfx_soft_upload_texture(rgba, 3, 3, GFX_SOFT_TEXELS_RGBA);
    gfx_soft_upload_texture(rgba, 2, 1, GFX_SOFT_TEXELS_RGBA);
    EXPECT_EQ(gfx_soft_arena.used, 64u);
    EXPECT_EQ(gfx_soft_texture_generation[id], generation + 2);
    EXPECT_EQ(gfx_soft_textures[id].texels, gfx_soft_arena.base + 48);
    EXPECT_EQ(gfx_soft_textures[id].width, 2);
    EXPECT_EQ(gfx_soft_textures[id].height, 1);
}

// Widths and heights whose texel or byte counts wrap in 32 bits never fit:
// nothing is stored and the small source buffer is never read beyond its end.
TEST_F(SoftArena, OversizedUploadsNeverFit) {
    fresh_arena();
    const struct {
        s32 width, height, type;
    } cases[] = {
        {65536, 65536, GFX_SOFT_TEXELS_RGBA},  // 2^32 texels
        {65536, 65536, GFX_SOFT_TEXELS16},
        {32768, 65536, GFX_SOFT_TEXELS16},     // 2^31 texels: 2^32 bytes kept
        {46341, 46341, GFX_SOFT_TEXELS_RGBA},  // bytes wrap to a few
        {0x40000000, 4, GFX_SOFT_TEXELS_RGBA}, // 2^32 texels again
        {0x7FFFFFFF, 0x7FFFFFFF, GFX_SOFT_TEXELS16},
        {1, 3145729, GFX_SOFT_TEXELS_RGBA},    // 12 MB + 4 bytes
    };
    u8 source[64] = {};
    u32 id = bound_texture();
    u32 generation = gfx_soft_texture_generation[id];  // generations outlive resets
    for (const auto& c : cases) {
        gfx_soft_upload_texture(source, c.width, c.height, c.type);
        EXPECT_EQ(gfx_soft_arena.used, 0u) << c.width << "x" << c.height;
        EXPECT_EQ(gfx_soft_textures[id].valid, 0) << c.width << "x" << c.height;
        EXPECT_EQ(gfx_soft_texture_generation[id], generation);
    }
}

TEST_F(SoftArena, DroppedUploadsLogEightLinesAtMost) {
    if (in_scenario("drops")) {
        fresh_arena();
        bound_texture();
        u8 source[16] = {};
        gfx_soft_arena.used = GFX_SOFT_ARENA_BYTES - 8;
        for (int i = 0; i < 10; i++) gfx_soft_upload_texture(source, 3, i + 1, GFX_SOFT_TEXELS_RGBA);
        return;
    }
    ChildResult r = run_scenario("SoftArena.DroppedUploadsLogEightLinesAtMost", "drops", {{"TAMSEL_GFX_LOG", "1"}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "gfx_soft: tex arena full, dropping 3x1 upload\n")) << r.err;
    EXPECT_TRUE(contains(r.err, "gfx_soft: tex arena full, dropping 3x8 upload\n")) << r.err;
    EXPECT_FALSE(contains(r.err, "dropping 3x9 upload")) << r.err;
}

TEST_F(SoftArena, SamplerFlagsAndSizes) {
    fresh_arena();
    u32 id = gfx_soft_new_texture();
    gfx_soft_bind_texture(1, id);
    gfx_soft_renderer_ops.set_sampler(1, 1, 2, 3);  // clamp bit 1 of each mode
    const TextureArenaEntry& e = gfx_soft_textures[id];
    EXPECT_EQ(e.linear, 1);
    EXPECT_EQ(e.clamp_s, 1u);
    EXPECT_EQ(e.clamp_t, 1u);
    EXPECT_EQ(e.valid, 0);
    gfx_soft_set_sampler(1, 0, 1, 0);  // mirror alone is not kept
    EXPECT_EQ(e.linear, 0);
    EXPECT_EQ(e.clamp_s, 0u);
    gfx_soft_set_sampler(1, 1, 2, 2);
    gfx_soft_set_sampler(2, 0, 0, 0);  // no such slot
    EXPECT_EQ(e.linear, 1);

    s32 w = -7, h = -7;
    EXPECT_EQ(gfx_soft_texture_size(id, &w, &h), 0);  // not stored yet
    u8 rgba[8 * 4] = {};
    gfx_soft_upload_texture(rgba, 4, 2, GFX_SOFT_TEXELS_RGBA);
    EXPECT_EQ(e.linear, 1);  // the upload keeps the sampler's flags
    EXPECT_EQ(e.clamp_s, 1u);
    EXPECT_EQ(gfx_soft_texture_size(id, &w, &h), 1);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 2);
    w = h = -7;
    EXPECT_EQ(gfx_soft_texture_size(0, &w, &h), 0);
    EXPECT_EQ(gfx_soft_texture_size(4096, &w, &h), 0);
    EXPECT_EQ(w, -7);
    EXPECT_EQ(h, -7);

    // The bound id of the current slot can be replaced directly.
    gfx_soft_set_bound_texture(77);
    EXPECT_EQ(gfx_soft_texture_slots.id[1], 77u);
}

TEST_F(SoftArena, ResetKeepsSlotsGenerationsAndTheDetailFlags) {
    fresh_arena();
    u32 id = gfx_soft_new_texture();
    gfx_soft_bind_texture(1, id);
    u8 rgba[16 * 4] = {};
    gfx_soft_upload_texture(rgba, 4, 4, GFX_SOFT_TEXELS_RGBA);
    const u16 factors[4] = {1, 2, 3, 4};
    ASSERT_EQ(gfx_soft_select_texture(id, 1, 1, 0, 0, factors, 1, 1, 0, 4, 4), 1);
    u32 generation = gfx_soft_texture_generation[id];

    gfx_soft_reset_arena();
    EXPECT_EQ(gfx_soft_arena.used, 0u);
    EXPECT_EQ(gfx_soft_textures[id].valid, 0);
    EXPECT_EQ(gfx_soft_textures[id].texels, nullptr);
    EXPECT_EQ(gfx_soft_detail.id, 0u);
    EXPECT_EQ(gfx_soft_detail.clamp_s_on, 1u);
    EXPECT_EQ(gfx_soft_detail.factors[3], 4);
    EXPECT_EQ(gfx_soft_texture_generation[id], generation);
    EXPECT_EQ(gfx_soft_texture_slots.id[1], id);
    EXPECT_EQ(gfx_soft_texture_slots.current, 1u);
    EXPECT_EQ(gfx_soft_new_texture(), 1u);
}

TEST_F(SoftArena, DetailSelection) {
    fresh_arena();
    u8 rgba[64 * 32 * 4] = {};
    u32 pot = bound_texture();
    gfx_soft_upload_texture(rgba, 64, 32, GFX_SOFT_TEXELS_RGBA);
    u32 odd = bound_texture();
    gfx_soft_upload_texture(rgba, 48, 32, GFX_SOFT_TEXELS_RGBA);
    u32 empty = gfx_soft_new_texture();
    const u16 factors[4] = {300, 256, 255, 0};
    DetailTextureSelection& d = gfx_soft_detail;

    const struct {
        u32 id;
        s32 s_shift, t_shift;
        int result;
        u32 id_after;
    } cases[] = {
        {0, 0, 0, 1, 0},       {4096, 0, 0, 0, 0},   {pot, 16, 0, 0, 0}, {pot, 0, -16, 0, 0},
        {odd, 0, 0, 0, 0},     {empty, 0, 0, 0, 0},  {pot, 3, -5, 1, pot},
    };
    for (const auto& c : cases) {
        d.id = 999;
        EXPECT_EQ(gfx_soft_select_texture(c.id, c.s_shift, c.t_shift, 0x7FFFFFFF, 0x123456, factors, 1, 1, 0, 8, 0),
                  c.result)
            << c.id << " " << c.s_shift;
        EXPECT_EQ(d.id, c.id_after);
        // The flags of the first step are set whether or not a texture is taken.
        EXPECT_EQ(d.enable, 1);
        EXPECT_EQ(d.clamp_s_on, 1u);
        EXPECT_EQ(d.clamp_t_on, 0u);
        EXPECT_EQ(d.raw_s_offset, 0x7FFFFFFF);
        EXPECT_EQ(d.s_limit, 8 * 65536 - 1);
        EXPECT_EQ(d.t_limit, 0);
    }
    // The one taken: shifts 3 and -5.
    EXPECT_EQ(d.s_left_shift, 3u);
    EXPECT_EQ(d.s_right_shift, 0u);
    EXPECT_EQ(d.t_left_shift, 0u);
    EXPECT_EQ(d.t_right_shift, 5u);
    EXPECT_FLOAT_EQ(d.scale, 0.25f);
    EXPECT_EQ(d.s_offset, 0x3FFFFF);             // width 64
    EXPECT_EQ(d.t_offset, 0x123456 & 0x1FFFFF);  // height 32
    EXPECT_EQ(d.factors[0], 256);
    EXPECT_EQ(d.factors[1], 256);
    EXPECT_EQ(d.factors[2], 255);
    EXPECT_EQ(d.factors[3], 0);

    // Clamps need the enable flag.
    EXPECT_EQ(gfx_soft_select_texture(pot, 2, 3, 0, 0, factors, 0, 1, 1, 8, 8), 1);
    EXPECT_EQ(d.clamp_s_on, 0u);
    EXPECT_EQ(d.clamp_t_on, 0u);
    EXPECT_FLOAT_EQ(d.scale, 32.0f);
}

TEST_F(SoftArena, TextureDumpWritesColourAndAlphaPictures) {
    if (in_scenario("dump")) {
        fresh_arena();
        u32 id = bound_texture();
        const u8 rgba[2 * 4] = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80};
        gfx_soft_upload_texture(rgba, 2, 1, GFX_SOFT_TEXELS_RGBA);
        const u16 t16[1] = {0x801F};  // opaque red, kept 16-bit under ZUL_TEX32 0
        gfx_soft_upload_texture(t16, 1, 1, GFX_SOFT_TEXELS16);
        printf("id %u\n", id);
        return;
    }
    std::string dir = test_tmp_dir("arena_texdump");
    ChildResult r = run_scenario("SoftArena.TextureDumpWritesColourAndAlphaPictures", "dump",
                                 {{"ZUL_TEXDUMP", dir}, {"ZUL_TEX32", "0"}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "id 1\n")) << r.out;
    auto read = [](const std::string& path) {
        std::string s;
        FILE* f = fopen(path.c_str(), "rb");
        if (f == nullptr) return std::string("(missing)");
        char buf[256];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
        fclose(f);
        return s;
    };
    EXPECT_EQ(read(dir + "/tex_0000_id1_2x1.ppm"), std::string("P6\n2 1\n255\n\x10\x20\x30\x50\x60\x70"));
    EXPECT_EQ(read(dir + "/tex_0000_id1_2x1_a.pgm"), std::string("P5\n2 1\n255\n\x40\x80"));
    EXPECT_EQ(read(dir + "/tex_0001_id1_1x1.ppm"), std::string("P6\n1 1\n255\n\xFF\x00\x00", 14));
    EXPECT_EQ(read(dir + "/tex_0001_id1_1x1_a.pgm"), std::string("P5\n1 1\n255\n\xFF"));

    // A folder whose file names do not fit the 512-byte name: nothing is
    // written, neither in it nor, under a cut name, in the folders above.
    dir = test_long_dir("arena_texdump_long", 520);
    const std::string above = dir.substr(0, dir.rfind('/'));
    r = run_scenario("SoftArena.TextureDumpWritesColourAndAlphaPictures", "dump",
                     {{"ZUL_TEXDUMP", dir}, {"ZUL_TEX32", "0"}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(folder_names(dir).size(), 0u);
    EXPECT_EQ(folder_names(above), std::vector<std::string>{dir.substr(above.size() + 1)});
}

}  // namespace
