// Texture loads and tile descriptors: where in RAM each load into texture
// memory came from, the eight tile descriptors, and the palettes. The
// interpreter keeps no texture memory; the texture import turns a tile and
// its load into a texture when a draw needs it.
#pragma once

#include <cstddef>

#include "port.h"

// N64 texel formats and sizes.
enum : u8 {
    GFX_FMT_RGBA = 0,
    GFX_FMT_YUV = 1,
    GFX_FMT_CI = 2,
    GFX_FMT_IA = 3,
    GFX_FMT_I = 4,
    GFX_SIZ_4 = 0,
    GFX_SIZ_8 = 1,
    GFX_SIZ_16 = 2,
    GFX_SIZ_32 = 3,
};

// Clamp/mirror bits of a tile direction.
enum : u8 { GFX_CM_MIRROR = 1, GFX_CM_CLAMP = 2 };

// One tile as G_SETTILE and G_SETTILESIZE describe it (corners in 10.2).
struct GfxTileDescriptor {
    u8 format;
    u8 size;
    u16 tmem;          // in 64-bit words
    u32 line;          // bytes per row in texture memory
    u8 palette;        // 16-colour bank of 4-bit textures
    u8 cmt, maskt, shiftt;
    u8 cms, masks, shifts;
    u8 pad;
    u16 uls, ult, lrs, lrt;
    u8 eff_cms;        // clamp/mirror after the mask rule
    u8 eff_cmt;
    u16 pad2;
};
static_assert(sizeof(GfxTileDescriptor) == 28);
static_assert(offsetof(GfxTileDescriptor, uls) == 16);
static_assert(offsetof(GfxTileDescriptor, eff_cms) == 24);

// What one load into texture memory read from RAM.
struct GfxLoadRecord {
    u32 address;       // game RAM address of the first texel loaded
    u32 bytes;
    u32 line;          // row bytes of a G_LOADTILE, 0 for a block
    u8 block;          // G_LOADBLOCK with dxt 0 and lrs not 0: odd rows stored swapped
};

enum { GFX_TILES = 8, GFX_PALETTE_BANKS = 16 };

struct GfxTileState {
    GfxTileDescriptor tile[GFX_TILES];  // index = (tile number - base) & 7
    u32 settile_raw[GFX_TILES][2];      // by tile number
    u32 settilesize_raw[GFX_TILES][2];
    u8 set_mask;                        // tile numbers seen in G_SETTILE
    u8 sized_mask;                      // ... in G_SETTILESIZE
    u8 base;                            // tile number of descriptor 0
    u8 second_sized;                    // descriptor 1 got a size
    // G_SETTIMG
    u32 image_address;
    u8 image_format;
    u8 image_size;
    u32 image_width;
    // Descriptor 0 as the draws read it.
    u8 format;
    u8 size;
    u32 palette;
    u16 texture_size[4];                // uls, ult, lrs, lrt of the current texture
    GfxLoadRecord load[4];
    s32 current_load;
    u32 bank[GFX_PALETTE_BANKS];
    u32 tlut_address;                   // image of the last G_LOADTLUT
    u8 texture_changed[2];              // units 0 and 1 must be imported again
    u32 bytes_loaded;                   // this frame
    u32 rebases;
};
extern GfxTileState gfx_tiles;

// The commands.
void gfx_dl_settimg(u32 w0, u32 w1);
void gfx_dl_settile(u32 w0, u32 w1);
void gfx_dl_settilesize(u32 w0, u32 w1);
void gfx_dl_loadblock(u32 w0, u32 w1);
void gfx_dl_loadtile(u32 w0, u32 w1);
void gfx_dl_loadtlut(u32 w0, u32 w1);
void gfx_tiles_task_reset();

// Descriptor (tile - base) & 7 rebuilt from the raw G_SETTILE words.
void gfx_update_tile(u32 tile);
// The clamp/mirror bits of one descriptor after the mask rule.
void gfx_tile_fix(GfxTileDescriptor* d);
// A new base tile: every descriptor rebuilt from its raw words.
void gfx_rebase_tiles(u32 tile);
// The load slot (0-3) for a TMEM address: equal, else containing, else 0.
s32 gfx_find_load_slot(u16 tmem);
// The palette a descriptor's colour-index texels read, 0 when none.
u32 gfx_tile_palette(const GfxTileDescriptor& d);
// Byte offset of texel (x, y) in the current G_SETTIMG image.
u32 gfx_texture_image_offset(u32 x, u32 y);

// "gfx: unsupported: ..." at the first occurrence in the run of each site,
// only while the log channel is live.
void gfx_unsupported(u8* reported, const char* what, const char* file, int line);
