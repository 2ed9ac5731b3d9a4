// RAM images: the game's frame-buffer picture and depth image written back
// into its RAM in N64 formats, from the rasteriser's buffers, when the game is
// about to read them.
#pragma once

#include "port.h"

enum : u32 {
    GFX_RAM_IMAGE_COLUMNS = 288,  // the game's picture, sampled from the target
    GFX_RAM_IMAGE_ROWS_DRAWN = 216,
    GFX_RAM_IMAGE_MIN_WIDTH = 290,
};

struct RamImage {
    u8 picture;            // drawn into the main target since the last report
    u32 picture_address;   // the picture the main target stands for when it was drawn
    u32 picture_width;
    u8 depth;              // drawn with depth writes while a depth image is set
    s16 z_scale;           // the viewport's z scale and translation when depth was drawn
    s16 z_translation;
    u32 picture_rows, depth_rows;  // counters for the report (with gfx_ram_fill_pixels)
    u64 micros;            // time spent writing back
};
extern RamImage gfx_ram_pending;

// The main picture was drawn on: written back when it is read or at the
// end of the task.
void gfx_note_picture_drawn();
// Depth was written while a depth image is set: written back at the end of
// the task, converted through the viewport's z range of now.
void gfx_note_depth_drawn();
// Rows [first, min(end, 216)) of the picture or the depth image.
void gfx_write_ram_picture(u32 first_row, u32 end_row);
void gfx_write_ram_depth(u32 first_row, u32 end_row);
// The end of a task: drawn images written back, the report, counters cleared.
void gfx_ram_images_report();
// Frame-buffer effects (the picture register is never set in this program).
bool gfx_fbfx_enabled();
bool gfx_fbfx_rect(u32 ulx, u32 uly, u32 lrx, u32 lry);
// The frame-buffer-effect picture register (0: none).
void gfx_set_fbfx_picture(u32 address);
u32 gfx_fbfx_picture_address();

enum : u32 {
    GFX_RAM_BLOCK_PIXELS = 8,  // picture pixels converted together
    GFX_RAM_BLOCKS = GFX_RAM_IMAGE_COLUMNS / GFX_RAM_BLOCK_PIXELS,
    GFX_RAM_BLOCK_REACH = 16,  // target pixels one block may sample from
    GFX_RAM_ROW_LIMIT = 640,   // target pixels of a row converted at once
};

// The sampling maps: target column and row of each of the 288 x 216 pixels.
// Each block of eight columns also has its first target column and, for the
// two bytes of each of its pixels, their places among the 32 bytes of
// converted 16-bit pixels from there, read as four interleaved lanes of
// eight (byte o is place o % 4 * 8 + o / 4); blocks_fit says whether every block reaches less
// than 16 target pixels within the first 640 (else pixels go one at a time).
struct GfxRamImageMaps {
    s32 width, height;     // the target size they were built for
    u16 column[GFX_RAM_IMAGE_COLUMNS];
    u16 row[GFX_RAM_IMAGE_ROWS_DRAWN];
    u16 block_start[GFX_RAM_BLOCKS];
    u8 block_bytes[GFX_RAM_BLOCKS][2 * GFX_RAM_BLOCK_PIXELS];
    u8 blocks_fit;
    // The columns repeat every nine samples as 0, 1, 2, 3, 5, 6, 7, 8, 9
    // (ten pixels further on): a 320-pixel target.
    u8 columns_of_320;
};
extern GfxRamImageMaps gfx_ram_image_maps_built;
void gfx_ram_image_maps(s32 width, s32 height);
// One row of the picture: the 288 samples of the target row `row` (as the
// built maps give them) as big-endian RGBA5551 from pixel 2 of `dst`, the
// first two pixels and those from 290 to `width` copies of the nearest.
void gfx_ram_picture_row(const u32* row, u8* dst, u32 width);

// One range of rows to convert.
struct GfxRowJob {
    const void* source;    // colour or depth buffer
    s32 source_width;
    u32 width;             // destination pixels a row
    u32 first, end;
    u32 address;           // destination image
};
typedef void (*GfxRowWriter)(const GfxRowJob* job);
// Runs a job, the second half on the renderer worker when the range is long.
void gfx_write_ram_rows(const GfxRowJob* job, GfxRowWriter writer);
// The N64 depth word (big-endian) of a rasteriser depth value.
u16 gfx_ram_depth_word(u16 depth);
void gfx_ram_images_forget();
