// Viewport and scissor in picture pixels, fills into 16-bit images in game
// RAM, texture load slots and shader lookup.
//
// The game draws for a frame of 288 x 216 pixels, its coordinates in quarter
// pixels (1152 x 864); the picture has the size of gfx_picture.
#include <cmath>
#include <cstring>

#include "gfx/gfx_frame.h"
#include "gfx/gfx_interp.h"
#include "gfx/gfx_log.h"
#include "gfx/gfx_ram_images.h"
#include "gfx/gfx_switches.h"
#include "gfx/soft/soft_backend.h"
#include "port_ram.h"

GfxViewState gfx_view;
GfxLoadSlots gfx_load_slots;
u32 gfx_ram_fill_pixels;

constexpr s32 GFX_GAME_W = 288;
constexpr s32 GFX_GAME_H = 216;
constexpr u32 GFX_WIDE_IMAGE = 576;      // a picture this wide is scissored in its own units
constexpr u32 GFX_WIDE_IMAGE_ROWS = 454;
constexpr u32 GFX_RAM_IMAGE_ROWS = 216;  // rows of a 16-bit image in RAM the fills and write-backs cover

SoftShaderRecord* gfx_current_shader;

// ---------------------------------------------------------------------------
// Viewport and scissor

void gfx_apply_viewport(const s16* record) {
    GfxViewState& v = gfx_view;
    v.changed = 1;
    v.stage_flag = 0;
    bool saved = v.viewport_saved && memcmp(record, v.saved_viewport, sizeof v.saved_viewport) == 0;
    if (!saved) v.new_viewport = 1;
    float W = (float)gfx_picture.width, H = (float)gfx_picture.height;
    float g = record[0] * 2 * 0.25f;
    float h = record[1] * 2 * 0.25f;
    v.viewport[0] = (s16)(s32)(W / GFX_GAME_W * (record[4] * 0.25f - g * 0.5f));
    v.viewport[1] = (s16)(s32)(H / GFX_GAME_H * (record[5] * 0.25f - h * 0.5f));
    v.viewport[2] = (s16)(s32)(W / GFX_GAME_W * g);
    v.viewport[3] = (s16)(s32)(H / GFX_GAME_H * h);
    if (!saved) {
        memcpy(v.saved_viewport, record, sizeof v.saved_viewport);
        v.viewport_saved = 1;
    }
}

// The stored viewport two pixels to the left: the game's frame starts 8
// quarter pixels in.
void gfx_apply_viewport_shifted() {
    s16 r[8];
    memcpy(r, gfx_rdp.viewport_raw, sizeof r);
    r[4] = (s16)(r[4] - 8);
    gfx_apply_viewport(r);
}

void gfx_apply_scissor(u32 ulx, u32 uly, u32 lrx, u32 lry) {
    if (gfx_rdp.cimg_width == GFX_WIDE_IMAGE && gfx_rdp.cimg_kind == GFX_CIMG_MAIN) {
        ulx = (u32)((u64)ulx * GFX_GAME_W / GFX_WIDE_IMAGE);
        lrx = (u32)((u64)lrx * GFX_GAME_W / GFX_WIDE_IMAGE);
        uly = (u32)((u64)uly * GFX_GAME_H / GFX_WIDE_IMAGE_ROWS);
        lry = (u32)((u64)lry * GFX_GAME_H / GFX_WIDE_IMAGE_ROWS);
    }
    // The game's full-frame scissor stops a pixel short; it means the edge.
    if (lrx >= 1148 && lrx <= 1151) lrx = 1152;
    if (lry >= 860 && lry <= 863) lry = 864;
    bool r23 = gfx_switch(GFX_SW_R23) != 0;
    if (r23) {
        if (ulx < 5) ulx = 0;
        if (uly < 5) uly = 0;
    }
    float W = (float)gfx_picture.width, H = (float)gfx_picture.height;
    float x = ulx * 0.25f * W / GFX_GAME_W;
    float w = ((float)lrx - (float)ulx) * 0.25f * W / GFX_GAME_W;
    float y = uly * 0.25f * H / GFX_GAME_H;
    float h = ((float)lry - (float)uly) * 0.25f * H / GFX_GAME_H;
    s16* s = gfx_view.scissor;
    if (r23 && lrx >= ulx && lry >= uly) {
        // Pixel centres: a pixel is inside when its centre is.
        s32 x0 = (s32)ceilf(x - 0.5f), x1 = (s32)ceilf(x + w - 0.5f);
        s32 y0 = (s32)ceilf(y - 0.5f), y1 = (s32)ceilf(y + h - 0.5f);
        s[0] = (s16)x0;
        s[1] = (s16)y0;
        s[2] = (s16)(x1 - x0 > 0 ? x1 - x0 : 0);
        s[3] = (s16)(y1 - y0 > 0 ? y1 - y0 : 0);
    } else {
        s[0] = (s16)(s32)x;
        s[1] = (s16)(s32)y;
        s[2] = (s16)(s32)w;
        s[3] = (s16)(s32)h;
    }
    gfx_view.scissor_raw[0] = ulx;
    gfx_view.scissor_raw[1] = uly;
    gfx_view.scissor_raw[2] = lrx;
    gfx_view.scissor_raw[3] = lry;
    gfx_view.changed = 1;
    gfx_view.stage_flag = 0;
}

// ---------------------------------------------------------------------------
// Fills into 16-bit images in RAM

bool gfx_rows_overlap(u32 a, u32 n, u32 c, u32 d, u32* first_row, u32* last_row) {
    u64 image_end = (u64)c + (u64)d * (2 * GFX_RAM_IMAGE_ROWS);
    u64 range_end = (u64)a + n;
    if (d == 0 || n == 0 || image_end <= a || c >= range_end) return false;
    u64 from = a > c ? a : c;
    u64 to = range_end < image_end ? range_end : image_end;
    if (first_row != nullptr) *first_row = (u32)((from - c) / (2 * (u64)d));
    if (last_row != nullptr) *last_row = (u32)((to - c + 2 * (u64)d - 1) / (2 * (u64)d));
    return true;
}

void gfx_flush_ram_images_before_fill() {
    RamImage& p = gfx_ram_pending;
    u32 target = gfx_rdp.cimg_address, length = gfx_rdp.cimg_width * (2 * GFX_RAM_IMAGE_ROWS);
    if (p.picture && gfx_rows_overlap(target, length, p.picture_address, p.picture_width, nullptr, nullptr)) {
        gfx_write_ram_picture(0, GFX_RAM_IMAGE_ROWS);
        p.picture = 0;
    }
    if ((p.depth || gfx_rdp.depth_cleared) && gfx_rdp.zimg_address != 0) {
        u32 width = gfx_rdp.zimg_width != 0 ? gfx_rdp.zimg_width : gfx_rdp.main_width;
        if (gfx_rows_overlap(target, length, gfx_rdp.zimg_address, width, nullptr, nullptr)) {
            if (p.depth) gfx_write_ram_depth(0, GFX_RAM_IMAGE_ROWS);
            p.depth = 0;
            // What is drawn now into the depth image's RAM is newer than the
            // rasteriser's depth: loads from it read it as it is, until the
            // next depth clear.
            gfx_rdp.depth_cleared = 0;
        }
    }
}

enum : u32 { GFX_SIZE_16 = 2 };

void gfx_fill_ram_image(u32 ulx, u32 uly, u32 lrx, u32 lry) {
    u32 width = gfx_rdp.cimg_width;
    if (gfx_rdp.cimg_size != GFX_SIZE_16 || width < 1 || width > 1024 || gfx_cycle_type() != GFX_CYCLE_FILL) return;
    const u32* sc = gfx_rdp.scissor_raw;
    u32 x0 = (ulx > sc[0] ? ulx : sc[0]) >> 2;
    u32 x1 = lrx / 4 + 1;
    if (sc[2] / 4 < x1) x1 = sc[2] / 4;
    if (width < x1) x1 = width;
    u32 y0 = (uly > sc[1] ? uly : sc[1]) >> 2;
    u32 y1 = lry / 4 + 1;
    if (sc[3] / 4 < y1) y1 = sc[3] / 4;
    if (x0 >= x1 || y0 >= y1) return;
    u64 first = (u64)gfx_rdp.cimg_address + ((u64)y0 * width + x0) * 2;
    u64 end = (u64)gfx_rdp.cimg_address + ((u64)(y1 - 1) * width + x1) * 2;
    if (first > 0xFFFFFFFFu || !gfx_range_writable((u32)first, (u32)(end - first), "fill of a RAM image")) return;
    u32 fill = gfx_rdp.fill_raw;
    for (u32 y = y0; y < y1; y++) {
        u8* row = port_ram_ptr(gfx_rdp.cimg_address + y * width * 2);
        for (u32 x = x0; x < x1; x++) {
            u16 px = (x & 1) ? (u16)fill : (u16)(fill >> 16);
            row[2 * x] = (u8)(px >> 8);
            row[2 * x + 1] = (u8)px;
        }
    }
    gfx_ram_fill_pixels += (y1 - y0) * (x1 - x0);
}

// ---------------------------------------------------------------------------
// Load slots and shaders

s32 gfx_load_slot(u16 tmem) {
    GfxLoadSlots& L = gfx_load_slots;
    s32 taken = -1;
    for (s32 i = 0; i < 4 && taken < 0; i++)
        if (!L.slot[i].in_use) taken = i;
    if (taken < 0) {
        // All in use: the first from the rotating index that the current
        // draw's tiles do not read.
        for (s32 i = 0; i < 4 && taken < 0; i++) {
            s32 k = (L.next + i) & 3;
            if (L.slot[k].tmem != L.draw_tmem[0] && L.slot[k].tmem != L.draw_tmem[1]) taken = k;
        }
        if (taken < 0) taken = L.next;
        L.next = (u8)((taken + 1) & 3);
    }
    L.slot[taken].tmem = tmem;
    L.slot[taken].in_use = 1;
    return taken;
}

SoftShaderRecord* gfx_shader_lookup(u32 cc_id) {
    const GfxRendererOps* r = gfx_frame.renderer;
    SoftShaderRecord* found = r->find_shader(cc_id);
    if (found != nullptr) return found;
    r->unload_shader(gfx_current_shader);
    gfx_current_shader = r->new_shader(cc_id);
    return gfx_current_shader;
}
