// Texture loads and tile descriptors (G_SETTIMG, G_SETTILE, G_SETTILESIZE,
// G_LOADBLOCK, G_LOADTILE, G_LOADTLUT).
//
// Descriptors are kept relative to the tile that G_TEXTURE names (the base):
// descriptor 0 is the render tile, descriptor 1 the second tile. The raw
// words of each command are kept by tile number so that a new base can
// rebuild every descriptor.
#include "gfx/gfx_tiles.h"

#include <cstring>

#include "gfx/gfx_frame.h"
#include "gfx/gfx_interp.h"
#include "gfx/gfx_log.h"
#include "gfx/gfx_ram_images.h"
#include "gfx/gfx_switches.h"
#include "gfx/gfx_triangles.h"

// Turns texture load and tile commands into records in gfx_tiles instead of copying texels. The
// image command sets a source address, format and row width; a later load works out which bytes of
// that image it covers and records them in the load slot of its tile's texture memory address, or,
// for a palette, in the bank table. Tile commands keep their raw words and decode them into
// descriptors. The image and the load tile must therefore be set before the load that uses them.
// Loads of texels and a new size for descriptor 0 mark both units for another import.
GfxTileState gfx_tiles;

// The source the unsupported-form reports name.
static const char GFX_SOURCE_PATH[] = "/src/port/build/gen/gfx/gfx_pc";

enum : u32 {
    GFX_LOAD_LIMIT = 4096,   // bytes of texture memory
    GFX_TLUT_TMEM = 0x100,   // palettes live in the upper half of texture memory
    GFX_LOAD_TILE = 7,
    GFX_PICTURE_ROWS = 216,
};

// Bytes per texel as a shift, by size code: 4-bit loads count like 8-bit.
static const u8 gfx_load_shift[4] = {0, 0, 1, 2};

void gfx_unsupported(u8* reported, const char* what, const char* file, int line) {
    if (*reported) return;
    *reported = 1;
    gfx_log("gfx: unsupported: %s (%s:%d)\n", what, file, line);
}

// One flag per reporting site; gfx_tiles_task_reset leaves them set, so a form is reported once
// per run and not once per task.
static u8 gfx_reported_uls, gfx_reported_ult, gfx_reported_block_bytes, gfx_reported_tile_bytes,
    gfx_reported_tlut_tile, gfx_reported_tlut_size;

// Descriptors, raw words, load records and palette banks carry over into the next task; only the
// change marks and the byte count start afresh.
void gfx_tiles_task_reset() {
    GfxTileState& T = gfx_tiles;
    T.texture_changed[0] = T.texture_changed[1] = 1;
    T.bytes_loaded = 0;
}

// The unsigned subtraction wraps and the mask brings it back into range: with base 2, tile 3 is
// descriptor 1 and tile 1 is descriptor 7.
static inline GfxTileDescriptor& gfx_descriptor_of(u32 tile) { return gfx_tiles.tile[(tile - gfx_tiles.base) & 7]; }

static void gfx_textures_changed() { gfx_tiles.texture_changed[0] = gfx_tiles.texture_changed[1] = 1; }

// ---------------------------------------------------------------------------
// Descriptors

// The mask rule of one direction: code cm, mask m, lr - ul in 10.2.
static u8 gfx_mask_rule(u8 cm, u8 m, s32 extent) {
    if (m == 0) return GFX_CM_CLAMP;  // no mask: the texture clamps
    // The corners are inclusive, hence the + 4: an extent of 124 gives 128 / 4 = 32 texels, which
    // just fits mask 5. Corners in reverse order give a small or negative width, which counts as
    // fitting.
    s32 w = (extent + 4) / 4;
    bool fits = w <= (1 << m);
    // A tile wider than its mask has to repeat inside its own extent, so the clamp bit goes and
    // the mirror bit stays: 64 texels with mask 5 show the 32-texel pattern twice.
    if ((cm & GFX_CM_CLAMP) && !fits && gfx_tilemask_enabled()) return cm & ~GFX_CM_CLAMP;
    // A tile no wider than its mask never reaches the mirrored half before the clamp takes over,
    // so clamp alone gives the same picture.
    if (cm == (GFX_CM_CLAMP | GFX_CM_MIRROR) && fits) return GFX_CM_CLAMP;
    return cm;
}

void gfx_tile_fix(GfxTileDescriptor* d) {
    d->eff_cms = gfx_mask_rule(d->cms, d->masks, (s32)d->lrs - (s32)d->uls);
    d->eff_cmt = gfx_mask_rule(d->cmt, d->maskt, (s32)d->lrt - (s32)d->ult);
}

u32 gfx_tile_palette(const GfxTileDescriptor& d) {
    const GfxTileState& T = gfx_tiles;
    // Only 4-bit texels choose a bank; other sizes start at bank 0. A bank still at 0 falls back
    // to the image of the last palette load.
    u32 bank = d.size == GFX_SIZ_4 ? T.bank[d.palette & 15] : T.bank[0];
    return bank != 0 ? bank : T.tlut_address;
}

void gfx_update_tile(u32 tile) {
    GfxTileState& T = gfx_tiles;
    u32 w0 = T.settile_raw[tile & 7][0], w1 = T.settile_raw[tile & 7][1];
    GfxTileDescriptor& d = gfx_descriptor_of(tile);
    d.format = w0 >> 21 & 7;
    d.size = w0 >> 19 & 3;
    d.line = (w0 >> 9 & 0x1FF) * 8;
    d.tmem = w0 & 0x1FF;
    d.palette = w1 >> 20 & 15;
    d.cmt = w1 >> 18 & 3;
    d.maskt = w1 >> 14 & 15;
    d.shiftt = w1 >> 10 & 15;
    d.cms = w1 >> 8 & 3;
    d.masks = w1 >> 4 & 15;
    d.shifts = w1 & 15;
    gfx_tile_fix(&d);
    // The draws read these copies for descriptor 0. The palette lookup depends on the size and
    // bank decoded above, so it comes last.
    if (&d == &T.tile[0]) {
        T.format = d.format;
        T.size = d.size;
        T.palette = gfx_tile_palette(d);
    }
}

static void gfx_apply_tile_size(u32 tile) {
    GfxTileState& T = gfx_tiles;
    u32 w0 = T.settilesize_raw[tile & 7][0], w1 = T.settilesize_raw[tile & 7][1];
    GfxTileDescriptor& d = gfx_descriptor_of(tile);
    d.uls = w0 >> 12 & 0xFFF;
    d.ult = w0 & 0xFFF;
    d.lrs = w1 >> 12 & 0xFFF;
    d.lrt = w1 & 0xFFF;
    gfx_tile_fix(&d);
    if (&d == &T.tile[1]) {
        T.second_sized = 1;
        gfx_rdp.draw_state_valid = 0;
    } else if (&d == &T.tile[0]) {
        gfx_rdp.draw_state_valid = 0;
        T.texture_size[0] = d.uls;
        T.texture_size[1] = d.ult;
        T.texture_size[2] = d.lrs;
        T.texture_size[3] = d.lrt;
        gfx_textures_changed();
    }
}

void gfx_rebase_tiles(u32 tile) {
    GfxTileState& T = gfx_tiles;
    // The waiting triangles belong to the old base, so they are drawn before any descriptor is
    // overwritten.
    gfx_flush_triangles();
    T.base = tile & 7;
    T.rebases++;
    gfx_frame.task_tile_switches++;
    for (u32 t = 0; t < GFX_TILES; t++) {
        // The masks keep tile numbers that no command has set from being decoded out of zeroed raw
        // words. The new base must already be stored, because both calls place their result
        // relative to it.
        if (T.set_mask >> t & 1) gfx_update_tile(t);
        if (T.sized_mask >> t & 1) gfx_apply_tile_size(t);
    }
    T.texture_changed[1] = 1;
    gfx_rdp.draw_state_valid = 0;
}

// ---------------------------------------------------------------------------
// Commands

void gfx_dl_settimg(u32 w0, u32 w1) {
    GfxTileState& T = gfx_tiles;
    u32 address = gfx_snapshot_translate(gfx_resolve_segment(w1));
    // An image whose first texels cannot be read is no image.
    if (address < 0x40000000u || !gfx_range_readable(address, 8, "G_SETTIMG")) address = 0;
    T.image_address = address;
    T.image_format = w0 >> 21 & 7;
    T.image_size = w0 >> 19 & 3;
    T.image_width = (w0 & 0xFFF) + 1;
    gfx_log("  settimg fmt %u siz %u width %u addr %p\n", T.image_format, T.image_size, T.image_width,
            (void*)(uintptr_t)address);
}

void gfx_dl_settile(u32 w0, u32 w1) {
    u32 tile = w1 >> 24 & 7;
    gfx_tiles.settile_raw[tile][0] = w0;
    gfx_tiles.settile_raw[tile][1] = w1;
    gfx_tiles.set_mask |= (u8)(1u << tile);
    gfx_update_tile(tile);
}

void gfx_dl_settilesize(u32 w0, u32 w1) {
    u32 tile = w1 >> 24 & 7;
    gfx_tiles.settilesize_raw[tile][0] = w0;
    gfx_tiles.settilesize_raw[tile][1] = w1;
    gfx_tiles.sized_mask |= (u8)(1u << tile);
    gfx_apply_tile_size(tile);
}

u32 gfx_texture_image_offset(u32 x, u32 y) {
    // With an image width of 32, texel (4, 2) is number 68: byte 34 at 4 bits, 68 at 8 bits, 136
    // at 16 bits and 272 at 32 bits.
    u32 texel = y * gfx_tiles.image_width + x;
    switch (gfx_tiles.image_size) {
    case GFX_SIZ_4: return texel / 2;
    case GFX_SIZ_8: return texel;
    case GFX_SIZ_16: return texel * 2;
    default: return texel * 4;
    }
}

// Rows of a drawn picture or depth image in RAM that a load reads are
// written back first, so the texels are the drawn ones.
static void gfx_write_back_before_load(u32 address, u32 bytes) {
    if (gfx_ram_images_mode() == 0 || address == 0 || bytes == 0) return;
    u32 first = 0, end = 0;
    if (gfx_rdp.main_drawn && gfx_rows_overlap(address, bytes, gfx_rdp.main_address, gfx_rdp.main_width, &first, &end))
        gfx_write_ram_picture(first, end);
    // A depth image without a width of its own is taken to have the row width of the main picture.
    u32 depth_width = gfx_rdp.zimg_width != 0 ? gfx_rdp.zimg_width : gfx_rdp.main_width;
    if (gfx_rdp.depth_cleared && gfx_rdp.zimg_address != 0 &&
        gfx_rows_overlap(address, bytes, gfx_rdp.zimg_address, depth_width, &first, &end))
        gfx_write_ram_depth(first, end);
}

// The slot of a load into the tile's texture memory.
static s32 gfx_load_slot_for(u16 tmem) {
    for (s32 i = 0; i < 4; i++)
        if (gfx_load_slots.slot[i].in_use && gfx_load_slots.slot[i].tmem == tmem) return i;
    return gfx_load_slot(tmem);
}

// An exact start wins over a containing load, so a small load placed inside a larger one is found
// first.
s32 gfx_find_load_slot(u16 tmem) {
    const GfxLoadSlots& L = gfx_load_slots;
    for (s32 i = 0; i < 4; i++)
        if (L.slot[i].in_use && L.slot[i].tmem == tmem) return i;
    for (s32 i = 0; i < 4; i++) {
        // Slot i and load record i describe the same load. Bytes round up to 64-bit words: 2048
        // bytes at tmem 0 cover words 0 to 255, so a tile at tmem 128 finds that slot.
        u32 start = L.slot[i].tmem, words = (gfx_tiles.load[i].bytes + 7) / 8;
        if (L.slot[i].in_use && start < tmem && tmem < start + words) return i;
    }
    return 0;
}

// A load can change the texels behind an unchanged descriptor, so both units are marked even when
// no tile command follows.
static void gfx_after_load() {
    gfx_tile_fix(&gfx_tiles.tile[0]);
    gfx_tile_fix(&gfx_tiles.tile[1]);
    gfx_textures_changed();
}

void gfx_dl_loadblock(u32 w0, u32 w1) {
    GfxTileState& T = gfx_tiles;
    u32 uls = w0 >> 12 & 0xFFF, ult = w0 & 0xFFF, lrs = w1 >> 12 & 0xFFF, dxt = w1 & 0xFFF, tile = w1 >> 24 & 7;
    gfx_rdp.draw_state_valid = 0;
    if (uls != 0) gfx_unsupported(&gfx_reported_uls, "uls == 0", GFX_SOURCE_PATH, __LINE__);
    if (ult != 0) gfx_unsupported(&gfx_reported_ult, "ult == 0", GFX_SOURCE_PATH, __LINE__);
    s32 slot = gfx_load_slot_for(gfx_descriptor_of(tile).tmem);
    // lrs is the index of the last texel: 1023 with 16-bit texels gives 1024 << 1 = 2048 bytes. A
    // size above the limit is reported but still recorded in full.
    u32 bytes = (lrs + 1) << gfx_load_shift[T.image_size];
    if (bytes > GFX_LOAD_LIMIT)
        gfx_unsupported(&gfx_reported_block_bytes, "size_bytes <= 4096", GFX_SOURCE_PATH, __LINE__);
    T.bytes_loaded += bytes;
    gfx_frame.task_texture_bytes += bytes;
    // Must come before the import reads the texels, since the RAM may not yet hold what was drawn
    // there.
    gfx_write_back_before_load(T.image_address, bytes);
    GfxLoadRecord& r = T.load[slot];
    r.address = T.image_address;
    r.bytes = bytes;
    r.line = 0;
    r.block = dxt == 0 && lrs != 0;
    T.current_load = slot;
    gfx_after_load();
}

void gfx_dl_loadtile(u32 w0, u32 w1) {
    GfxTileState& T = gfx_tiles;
    u32 uls = w0 >> 12 & 0xFFF, ult = w0 & 0xFFF, lrs = w1 >> 12 & 0xFFF, lrt = w1 & 0xFFF, tile = w1 >> 24 & 7;
    gfx_rdp.draw_state_valid = 0;
    s32 slot = gfx_load_slot_for(gfx_descriptor_of(tile).tmem);
    gfx_log("  loadtile uls %u ult %u lrs %u lrt %u (u10.2) imgw %u\n", uls, ult, lrs, lrt, T.image_width);
    // Corners are inclusive 10.2 values: 0 to 124 is 32 columns. Reversed corners count as one,
    // which also keeps rows from being 0 in the division below.
    u32 columns = lrs >= uls ? (lrs - uls) / 4 + 1 : 1;
    u32 rows = lrt >= ult ? (lrt - ult) / 4 + 1 : 1;
    u32 bytes = (columns * rows) << gfx_load_shift[T.image_size];
    if (bytes > GFX_LOAD_LIMIT)
        gfx_unsupported(&gfx_reported_tile_bytes, "size_bytes <= 4096", GFX_SOURCE_PATH, __LINE__);
    T.bytes_loaded += bytes;
    gfx_frame.task_texture_bytes += bytes;
    // The record starts at the first texel of the rectangle, so the import needs no corner offset;
    // without an image it stays 0 rather than becoming a bare offset.
    u32 address = T.image_address != 0 ? T.image_address + gfx_texture_image_offset(uls / 4, ult / 4) : 0;
    u32 line = gfx_texture_image_offset(0, 1);
    // The rectangle spans rows of the image, not the loaded bytes alone.
    gfx_write_back_before_load(address, (rows - 1) * line + (bytes / rows));
    GfxLoadRecord& r = T.load[slot];
    r.address = address;
    r.bytes = bytes;
    r.line = line;
    r.block = 0;
    T.current_load = slot;
    // gfx_apply_tile_size writes the same four values for descriptor 0, so whichever command comes
    // last decides them.
    T.texture_size[0] = (u16)uls;
    T.texture_size[1] = (u16)ult;
    T.texture_size[2] = (u16)lrs;
    T.texture_size[3] = (u16)lrt;
    gfx_after_load();
}

void gfx_dl_loadtlut(u32 w0, u32 w1) {
    GfxTileState& T = gfx_tiles;
    u32 tile = w1 >> 24 & 7, count = w1 >> 14 & 0x3FF;
    gfx_rdp.draw_state_valid = 0;
    if (tile != GFX_LOAD_TILE)
        gfx_unsupported(&gfx_reported_tlut_tile, "tile == G_TX_LOADTILE", GFX_SOURCE_PATH, __LINE__);
    if (T.image_size != GFX_SIZ_16)
        gfx_unsupported(&gfx_reported_tlut_size, "rdp.texture_to_load.siz == G_IM_SIZ_16b", GFX_SOURCE_PATH,
                        __LINE__);
    // count is the number of colours less one, at two bytes each: 255 gives 512 bytes.
    u32 bytes = (count + 1) * 2;
    T.bytes_loaded += bytes;
    gfx_frame.task_texture_bytes += bytes;
    gfx_write_back_before_load(T.image_address, bytes);
    u32 address = T.image_address;
    T.tlut_address = address;
    u32 tmem = gfx_descriptor_of(tile).tmem;
    if (tmem >= GFX_TLUT_TMEM) {
        // A bank is 16 colours, 16 words of texture memory and 32 bytes of RAM. tmem 0x120 starts
        // at bank 2; count 15 fills one bank and count 16 touches a second. The loop bound drops
        // banks past the end of the table.
        u32 b = (tmem - GFX_TLUT_TMEM) / 16, n = (count + 16) / 16;
        for (u32 i = 0; i < n && b + i < GFX_PALETTE_BANKS; i++) T.bank[b + i] = address + 32 * i;
    }
    // Descriptor 0 may have been set before this palette arrived, so its cached address is looked
    // up again.
    T.palette = gfx_tile_palette(T.tile[0]);
    // gfx_dl_settimg checked eight bytes at this address, which covers the six printed.
    if (gfx_log_on() && address != 0) {
        const u8* p = (const u8*)(uintptr_t)address;
        gfx_log("  loadtlut addr %p first %02X%02X %02X%02X %02X%02X\n", (const void*)p, p[0], p[1], p[2], p[3], p[4],
                p[5]);
    }
}
