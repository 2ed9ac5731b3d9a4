// The texture arena: one 12 MB block of texels handed out by a bump pointer,
// described per texture id by a table of 4096 entries; texture slots, the
// per-id generations and the detail-texture selection for the next draws.
#pragma once

#include <cstddef>

#include "port.h"

enum : u32 {
    GFX_SOFT_ARENA_BYTES = 0xC00000,  // 12 MB
    GFX_SOFT_TEXTURE_IDS = 4096,      // id 0 means no texture
};

// Upload texel types: 1 is 16-bit texels (bit 15 A, 14-10 B, 9-5 G, 4-0 R);
// any other value is four bytes R, G, B, A a texel.
enum : s32 { GFX_SOFT_TEXELS16 = 1, GFX_SOFT_TEXELS_RGBA = 3 };

struct TextureArena {
    u8* base;  // 16-byte aligned, allocated once by the renderer init
    u32 used;  // bytes handed out
};
static_assert(sizeof(TextureArena) == 8);

struct TextureArenaEntry {
    void* texels;  // first texel of row 0, rows without padding
    s32 width;
    s32 height;
    u32 clamp_s;   // 0 or 1
    u32 clamp_t;
    u8 valid;      // texels were stored
    u8 texels16;   // 1: kept as 16-bit texels, 0: 32-bit 0xAARRGGBB
    u8 linear;     // linear-filter flag of the sampler
};
static_assert(sizeof(TextureArenaEntry) == 24);
static_assert(offsetof(TextureArenaEntry, width) == 4);
static_assert(offsetof(TextureArenaEntry, clamp_s) == 12);
static_assert(offsetof(TextureArenaEntry, valid) == 20);
static_assert(offsetof(TextureArenaEntry, linear) == 22);

struct TextureSlots {
    u32 id[2];
    u32 current;  // the slot bound last
};

// The detail texture for the next triangles.
struct DetailTextureSelection {
    u32 id;              // 0: none
    u32 s_left_shift;
    u32 s_right_shift;
    u32 t_left_shift;
    u32 t_right_shift;
    s32 s_offset;        // 16.16 texels, wrapped into the width
    s32 t_offset;
    u16 factors[4];      // three colour weights then alpha, each at most 256
    float scale;         // 2 ^ (s shift + t shift)
    s32 enable;
    u32 clamp_s_on;
    u32 clamp_t_on;
    s32 raw_s_offset;
    s32 raw_t_offset;
    s32 s_limit;         // s clamp size * 65536 - 1, or 0
    s32 t_limit;
};
static_assert(sizeof(DetailTextureSelection) == 68);
static_assert(offsetof(DetailTextureSelection, factors) == 28);
static_assert(offsetof(DetailTextureSelection, scale) == 36);
static_assert(offsetof(DetailTextureSelection, s_limit) == 60);

extern TextureArena gfx_soft_arena;
extern TextureArenaEntry gfx_soft_textures[GFX_SOFT_TEXTURE_IDS];
extern u32 gfx_soft_texture_generation[GFX_SOFT_TEXTURE_IDS];  // never reset
extern TextureSlots gfx_soft_texture_slots;
extern DetailTextureSelection gfx_soft_detail;

// Bytes an allocation of n takes: n rounded up to 16.
constexpr u64 gfx_soft_round16(u64 n) { return (n + 15) & ~u64(15); }

// Takes round16(bytes) from the arena; null when it does not fit. Also used by
// the two-texture passes.
void* gfx_soft_arena_alloc(u64 bytes);

// Operations-table slots 6-9.
u32 gfx_soft_new_texture();
void gfx_soft_bind_texture(u32 slot, u32 id);
void gfx_soft_upload_texture(const void* texels, s32 width, s32 height, s32 type);
void gfx_soft_set_sampler(u32 slot, u8 linear, u32 clamp_s_mode, u32 clamp_t_mode);

void gfx_soft_set_bound_texture(u32 id);
int gfx_soft_texture_size(u32 id, s32* width, s32* height);
int gfx_soft_select_texture(u32 id, s32 s_shift, s32 t_shift, s32 s_offset, s32 t_offset,
                            const u16* factors, s32 enable, s32 clamp_s, s32 clamp_t,
                            s32 s_clamp_size, s32 t_clamp_size);
int gfx_soft_arena_fits(s32 unused, u32 bytes);
int gfx_soft_tex32_choice(s32 texels);
int gfx_soft_tex32_mode();
u32 gfx_soft_arena_percent();
int gfx_soft_has_texture_arena();
void gfx_soft_reset_arena();
void gfx_soft_texture_reset_hook();

// The two upload conversions; the NEON forms need dst and src not to overlap
// and give the same words as the scalar ones.
void gfx_soft_convert_rgba8_scalar(u32* dst, const u8* src, u32 count);
void gfx_soft_convert_rgba8_neon(u32* dst, const u8* src, u32 count);
void gfx_soft_expand_texel16_scalar(u32* dst, const u16* src, u32 count);
void gfx_soft_expand_texel16_neon(u32* dst, const u16* src, u32 count);
