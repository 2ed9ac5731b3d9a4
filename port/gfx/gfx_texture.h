// Texture import: the texels of a tile converted from the N64 formats in game
// RAM into the rasteriser's arena, with a cache keyed by address, format,
// size and a content hash.
#pragma once

#include <cstddef>

#include "port.h"

// One imported texture, 36 bytes.
struct GfxTextureCacheEntry {
    GfxTextureCacheEntry* next;  // next entry of the same bucket
    u32 address;                 // game RAM address of the loaded texels
    u8 format;                   // N64 format of the import (2 whenever a palette is active)
    u8 size;                     // N64 texel size code
    u16 pad;
    u32 hash;
    u32 frame;                   // the interpreter's frame at the last use
    u32 texture_id;
    u8 sampler_cms;              // the sampler last sent for the texture
    u8 sampler_cmt;
    u8 sampler_linear;
    u8 mirror;                   // bit 0: holds its s mirror copy; bit 1: t
    u16 width;                   // before mirroring
    u16 height;
    u32 line;                    // row stride of a tile load, 0 for a block load
};
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(GfxTextureCacheEntry) == 36);
static_assert(offsetof(GfxTextureCacheEntry, texture_id) == 20);
static_assert(offsetof(GfxTextureCacheEntry, line) == 32);
#endif

enum : u32 {
    GFX_TEXTURE_POOL = 512,
    GFX_TEXTURE_BUCKETS = 1024,
    GFX_MAX_IMPORT_TEXELS = 8192,
    GFX_MAX_MIRRORED_TEXELS = 16384,
    GFX_MAX_TEXTURE_SIDE = 1024,
};

// Upload kinds of the renderer: 16-bit R 0-4, G 5-9, B 10-14, A 15; 32-bit
// bytes R, G, B, A.
enum : s32 { GFX_UPLOAD_16 = 1, GFX_UPLOAD_32 = 3 };

struct GfxTextureCache {
    GfxTextureCacheEntry pool[GFX_TEXTURE_POOL];
    u32 used;                                    // entries below this count
    GfxTextureCacheEntry* bucket[GFX_TEXTURE_BUCKETS];
    GfxTextureCacheEntry* bound[2];              // per texture unit
    u32 epoch;                                   // resets so far
    u32 new_textures;                            // for ZUL_TEXSTRESS
    u8 forced_last;                              // the last new texture forced a reset
    u32 imports, hits, reimports;                // statistics
};
extern GfxTextureCache gfx_texcache;

// Makes the texture of the render tile current on unit 0 or 1.
void gfx_import_texture(u32 unit);
// The size rule of the render tile for a unit's load.
void gfx_texture_size(u32 unit, u32* width, u32* height);
// FNV-1a over bytes; long aligned runs hash one word in four.
u32 gfx_hash_bytes(u32 hash, const void* data, u32 bytes);
// Address of a source row; odd rows of a swapped block load are copied into
// a scratch row with their 4-byte (8-byte for 32-bit texels) groups exchanged.
const u8* gfx_texture_row(const u8* base, u32 stride, u32 row, u32 texel_size, int swapped, u32 width);
// Mirror expansion and upload of the scratch texels.
void gfx_upload_texels(u32 width, u32 height, u32 bytes_per_texel, s32 kind, u32 mirror);
// The coordinate factor of a tile shift code.
float gfx_tile_shift_scale(u32 shift);
// Empties the arena and the cache; flush: the batch is drawn first.
void gfx_reset_textures(int flush);

static constexpr u32 GFX_FNV_BASIS = 2166136261u;
static constexpr u32 GFX_FNV_PRIME = 16777619u;
