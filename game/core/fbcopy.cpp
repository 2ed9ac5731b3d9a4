// Frame images are the N64 frame buffer: RGBA 5551, big-endian, one row of
// video_screenWidth pixels after another.
#include "game/core/dl_words.h"
#include "game/core/fbcopy.h"

#include "game/core/dl_cache.h"
#include "game/core/heap.h"
#include "game/core/video.h"
#include "game/core/view.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "port.h"
#include "game/frontend/font.h"
#include "game/frontend/setup.h"
#include "game/frontend/msgbox.h"
#include "game/frontend/menu_overlay.h"
#include "game/frontend/overlay_screens.h"
#include "game/frontend/text.h"
#include "port_heap_hooks.h"
#include "port_ram.h"

GAME_BSS u8 fbcopy_alpha;
GAME_BSS u8 fbcopy_pass;
GAME_BSS u16* fbcopy_buffer;

namespace {

enum : u32 {
    FBCOPY_OP_CLEAR_GEOMETRY = dl_word(DL_OP_GEOMETRY_MODE),  // clear all, set none
    FBCOPY_OP_TEXTURE_ON = dl_word(DL_OP_TEXTURE, 2),
    FBCOPY_OP_SET_IMAGE_16 = dl_word(DL_OP_SET_TEXTURE_IMAGE, 0x100000),  // RGBA 16-bit; | width - 1
    FBCOPY_OP_SET_TILE_16 = dl_word(DL_OP_SET_TILE, 0x100000),  // RGBA 16-bit; | line << 9
    FBCOPY_LOAD_TILE = 0x07000000u,          // tile 7, the load tile

    // Combine and other modes of the three stages.
    FBCOPY_BLEND_COMBINE_HI = 0x11FE23u, FBCOPY_BLEND_COMBINE_LO = 0xFFFFF7FBu,  // texture, prim alpha
    FBCOPY_BLEND_MODE_HI = 0x000CFFu, FBCOPY_BLEND_MODE_LO = 0x00504240u,
    FBCOPY_COPY_COMBINE_HI = 0xFFFFFFu, FBCOPY_COPY_COMBINE_LO = 0xFFFCF279u,    // texture colour only
    // Copy mode (cycle type 2, bits 20-21): the copy's rectangles step 4.0
    // texels a pixel, one texel a pixel in copy mode's units.
    FBCOPY_COPY_MODE_HI = 0x200CFFu, FBCOPY_COPY_MODE_LO = 0x0F0A4000u,
    FBCOPY_COPY_END_MODE_HI = 0x080C3Fu,
    FBCOPY_RESTORE_MODE_HI = 0x082C3Fu, FBCOPY_RESTORE_MODE_LO = 0x00552230u,
    FBCOPY_RESTORE_GEOMETRY = 0x220405u,

    FBCOPY_RELEASE_TAG = 3,   // freed by the third following ageing pass
    FBCOPY_ALIGN_CLASS = 3,
};

const s32 FBCOPY_BLEND_ROWS = 4;     // rows of the copy per blended strip
const s32 FBCOPY_COPY_ROWS = 16;     // rows and columns of one copied block: 4 KB of texels
const s32 FBCOPY_COPY_COLUMNS = 128;

// Texture-rectangle steps in 5.10: copy mode takes four texels a cycle.
const u32 FBCOPY_STEP_ONE = 0x0400;
const u32 FBCOPY_STEP_COPY = 0x1000;

u32 fbcopy_address(const void* p) { return (u32)(uintptr_t)p; }

// The tile's line in 64-bit words for a row of 16-bit texels.
u32 fbcopy_line(s32 texels) { return (u32)(texels * 2 + 7) / 8; }

u32 fbcopy_corner(s32 x, s32 y) { return (u32)(x * 4) << 12 | (u32)(y * 4); }

DisplayListCommand* fbcopy_textureStage(DisplayListCommand* gfx, u32 combineHi, u32 combineLo, u32 modeHi,
                                        u32 modeLo) {
    gfx = dl_emit(gfx, dl_word(DL_OP_COMBINE) | combineHi, combineLo);
    gfx = dl_emit(gfx, dl_word(DL_OP_OTHER_MODE) | modeHi, modeLo);
    gfx = dl_emit(gfx, FBCOPY_OP_CLEAR_GEOMETRY, 0);
    return dl_emit(gfx, FBCOPY_OP_TEXTURE_ON, 0xFFFFFFFFu);
}

// A texture rectangle over [x0, x1) x [y0, y1) from texel (s0, t0); copy
// mode's lower-right corner is inclusive.
DisplayListCommand* fbcopy_rectangle(DisplayListCommand* gfx, s32 x0, s32 y0, s32 x1, s32 y1, s32 s0, s32 t0,
                                     bool copy) {
    u32 lower = copy ? fbcopy_corner(x1 - 1, y1 - 1) : fbcopy_corner(x1, y1);
    gfx = dl_emit(gfx, dl_word(DL_OP_TEXRECT) | lower, fbcopy_corner(x0, y0));
    gfx = dl_emit(gfx, dl_word(DL_OP_RDPHALF_1), (u32)(s0 << 5) << 16 | (u32)(t0 << 5));
    return dl_emit(gfx, dl_word(DL_OP_RDPHALF_2), (copy ? FBCOPY_STEP_COPY : FBCOPY_STEP_ONE) << 16 | FBCOPY_STEP_ONE);
}

}  // namespace

void fbcopy_setMode(s32 alpha, s32 pass) {
    if (game_currentMap == FBCOPY_TRAIL_MAP && !heap_use8MB) return;
    if (alpha != 0 && pass != 0) {
        fbcopy_alpha = (u8)alpha;
        fbcopy_pass = (u8)pass;
        return;
    }
    fbcopy_alpha = 0;
    fbcopy_pass = 0;
    if (fbcopy_buffer != nullptr) {
        heap_setTag(fbcopy_buffer, FBCOPY_RELEASE_TAG);
        fbcopy_buffer = nullptr;
    }
}

DisplayListCommand* fbcopy_draw(DisplayListCommand* gfx) {
    if (fbcopy_alpha == 0 || overlay_activeScreen != 0) return gfx;
    s32 width = video_screenWidth, height = video_screenHeight;
    gfx = dl_emit(gfx, dl_word(DL_OP_PIPE_SYNC), 0);
    if (fbcopy_buffer != nullptr) {
        gfx = fbcopy_drawBlended(gfx, fbcopy_buffer, fbcopy_alpha);
    } else {
        fbcopy_buffer = (u16*)port_heap_alloc((u32)(width * height * 2), HEAP_TAG_LEVEL, FBCOPY_ALIGN_CLASS,
                                              HEAP_MODE_REFUSE);
        if (fbcopy_buffer == nullptr) return gfx;
    }
    gfx = dl_emit(gfx, DL_SET_COLOUR_IMAGE_16 | (u32)(width - 1), fbcopy_address(fbcopy_buffer));
    gfx = dl_emit(gfx, dl_word(DL_OP_SCISSOR), fbcopy_corner(width, height));
    gfx = fbcopy_drawAsTexture(gfx, video_frameBuffers[game_frameParity]);
    gfx = dl_emit(gfx, dl_word(DL_OP_OTHER_MODE) | FBCOPY_RESTORE_MODE_HI, FBCOPY_RESTORE_MODE_LO);
    gfx = dl_emit(gfx, DL_GEOMETRY_SET, FBCOPY_RESTORE_GEOMETRY);
    return view_setColourImage(gfx);
}

DisplayListCommand* fbcopy_drawBlended(DisplayListCommand* gfx, const u16* copy, s32 alpha) {
    s32 width = video_screenWidth, height = video_screenHeight;
    u32 line = fbcopy_line(width);
    // Whole rows are contiguous, so each strip is one block load.
    u32 dxt = (2048 + line - 1) / line;
    gfx = dl_emit(gfx, dl_word(DL_OP_PRIM_COLOUR), (u32)(alpha & 0xFF));
    gfx = fbcopy_textureStage(gfx, FBCOPY_BLEND_COMBINE_HI, FBCOPY_BLEND_COMBINE_LO, FBCOPY_BLEND_MODE_HI,
                              FBCOPY_BLEND_MODE_LO);
    for (s32 y = 0; y < height; y += FBCOPY_BLEND_ROWS) {
        s32 rows = height - y < FBCOPY_BLEND_ROWS ? height - y : FBCOPY_BLEND_ROWS;
        gfx = dl_emit(gfx, FBCOPY_OP_SET_IMAGE_16 | (u32)(width - 1), fbcopy_address(copy + y * width));
        gfx = dl_emit(gfx, FBCOPY_OP_SET_TILE_16 | line << 9, FBCOPY_LOAD_TILE);
        gfx = dl_emit(gfx, dl_word(DL_OP_LOAD_BLOCK), FBCOPY_LOAD_TILE | (u32)(rows * width - 1) << 12 | dxt);
        gfx = dl_emit(gfx, FBCOPY_OP_SET_TILE_16 | line << 9, 0);
        gfx = dl_emit(gfx, dl_word(DL_OP_TILE_SIZE), fbcopy_corner(width - 1, rows - 1));
        // The strip's first row is texel row 0 of its tile.
        gfx = fbcopy_rectangle(gfx, 0, y, width, y + rows, 0, 0, false);
    }
    return gfx;
}

DisplayListCommand* fbcopy_drawAsTexture(DisplayListCommand* gfx, void* image) {
    s32 width = video_screenWidth, height = video_screenHeight;
    gfx = dl_emit(gfx, dl_word(DL_OP_PIPE_SYNC), 0);
    gfx = fbcopy_textureStage(gfx, FBCOPY_COPY_COMBINE_HI, FBCOPY_COPY_COMBINE_LO, FBCOPY_COPY_MODE_HI,
                              FBCOPY_COPY_MODE_LO);
    // A block is a rectangle of the image, not a run of it, so it is loaded
    // as a tile (a block load would take whole rows' worth of texels).
    for (s32 y = 0; y < height; y += FBCOPY_COPY_ROWS) {
        s32 y1 = y + FBCOPY_COPY_ROWS < height ? y + FBCOPY_COPY_ROWS : height;
        for (s32 x = 0; x < width; x += FBCOPY_COPY_COLUMNS) {
            s32 x1 = x + FBCOPY_COPY_COLUMNS < width ? x + FBCOPY_COPY_COLUMNS : width;
            u32 line = fbcopy_line(x1 - x);
            gfx = dl_emit(gfx, FBCOPY_OP_SET_IMAGE_16 | (u32)(width - 1), fbcopy_address(image));
            gfx = dl_emit(gfx, FBCOPY_OP_SET_TILE_16 | line << 9, FBCOPY_LOAD_TILE);
            gfx = dl_emit(gfx, dl_word(DL_OP_LOAD_TILE) | fbcopy_corner(x, y),
                              FBCOPY_LOAD_TILE | fbcopy_corner(x1 - 1, y1 - 1));
            gfx = dl_emit(gfx, FBCOPY_OP_SET_TILE_16 | line << 9, 0);
            gfx = dl_emit(gfx, dl_word(DL_OP_TILE_SIZE) | fbcopy_corner(x, y), fbcopy_corner(x1 - 1, y1 - 1));
            gfx = fbcopy_rectangle(gfx, x, y, x1, y1, x, y, true);
            gfx = dl_emit(gfx, dl_word(DL_OP_PIPE_SYNC), 0);
        }
    }
    return dl_emit(gfx, dl_word(DL_OP_OTHER_MODE) | FBCOPY_COPY_END_MODE_HI, FBCOPY_COPY_MODE_LO);
}

void fbcopy_swapBytes16(u16* values, s32 count) {
    for (s32 i = 0; i < count; i++) values[i] = (u16)(values[i] >> 8 | values[i] << 8);
}

// Each channel becomes (c + l/2 + r/2) / 2 from the values before the pass,
// every term halved on its own (so a flat row can lose a step to rounding);
// the alpha bit is set. Pixels 0, 1 and width - 1 of each row stay.
void fbcopy_blurFrame(void* image) {
    s32 width = video_screenWidth, height = video_screenHeight;
    u16* px = (u16*)image;
    fbcopy_swapBytes16(px, width * height);
    for (s32 y = 0; y < height; y++) {
        u16* row = px + y * width;
        u16 left = row[1];
        for (s32 x = 2; x <= width - 2; x++) {
            u16 c = row[x], r = row[x + 1];
            u16 out = 1;
            for (s32 shift = 1; shift <= 11; shift += 5) {
                u32 cc = (c >> shift) & 0x1F, lc = (left >> shift) & 0x1F, rc = (r >> shift) & 0x1F;
                out |= (u16)(((cc + lc / 2 + rc / 2) / 2) << shift);
            }
            row[x] = out;
            left = c;
        }
    }
    fbcopy_swapBytes16(px, width * height);
}
