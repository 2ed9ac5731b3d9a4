// The background commands. The frame of a background is given in the game's
// 288 x 216 picture; it is stretched onto the target (crop mode 0) or, in
// crop modes 1 and 2, scaled by the height alone and centred, so the picture
// keeps its shape and a frame that then starts left of the target is cut,
// its image starting later by as many texels.
#include "gfx/gfx_background.h"

#include <cstring>

#include "gfx/gfx_hud.h"
#include "gfx/gfx_interp.h"
#include "gfx/gfx_log.h"
#include "gfx/gfx_ram_images.h"
#include "gfx/gfx_switches.h"
#include "gfx/gfx_tiles.h"
#include "gfx/gfx_triangles.h"
#include "gfx/soft/soft_fbfx.h"
#include "gfx/soft/soft_texcoord.h"
#include "port_ram.h"

enum : u32 {
    GFX_BG_MIN_ADDRESS = 0x40000000,   // below: not a resolved address
    GFX_BG_PALETTE_BYTES = 256 * 2,    // 256 big-endian 16-bit entries
};

static const float GFX_BG_PICTURE_W = 288.0f, GFX_BG_PICTURE_H = 216.0f;
static const float GFX_BG_SCALE_ONE = 1024.0f;  // 5.10

// Texels per target pixel in each direction: 1 for G_BG_COPY, the record's
// scales for G_BG_1CYC (1 when either is 0).
static void gfx_bg_scales(const GfxBgRecord& r, int copy, float* sx, float* sy) {
    *sx = *sy = 1.0f;
    if (copy || r.scale_x == 0 || r.scale_y == 0) return;
    *sx = (float)r.scale_x / GFX_BG_SCALE_ONE;
    *sy = (float)r.scale_y / GFX_BG_SCALE_ONE;
}

void gfx_bg_place(const GfxBgRecord& r, int copy, s32 crop, s32 width, s32 height, GfxBgPlacement* out) {
    float scale_x, scale_y;
    gfx_bg_scales(r, copy, &scale_x, &scale_y);
    const float xs = (float)width / GFX_BG_PICTURE_W, ys = (float)height / GFX_BG_PICTURE_H;
    const float left = (float)r.frame_x / 4.0f, right = (float)(r.frame_x + r.frame_w) / 4.0f;
    const float top = (float)r.frame_y / 4.0f, bottom = (float)(r.frame_y + r.frame_h) / 4.0f;
    out->y0 = (s32)(0.5f + top * ys);
    out->y1 = (s32)(0.5f + bottom * ys);
    out->image_x = (float)r.image_x / 32.0f;
    out->image_y = (float)r.image_y / 32.0f;
    out->step_y = scale_y / ys;
    if (crop == 0) {
        out->x0 = (s32)(0.5f + left * xs);
        out->x1 = (s32)(0.5f + right * xs);
        out->step_x = scale_x / xs;
        return;
    }
    // The picture's centre column (144) on the target's.
    const float centre = (float)width / 2.0f, half = GFX_BG_PICTURE_W / 2.0f;
    s32 x0 = (s32)(centre + (left - half) * ys + 0.5f), x1 = (s32)(centre + (right - half) * ys + 0.5f);
    out->step_x = scale_x / ys;
    out->x1 = x1 < width ? x1 : width;
    out->x0 = x0 > 0 ? x0 : 0;
    if (x0 < 0) out->image_x += (float)-x0 * out->step_x;
}

// The host address of a background's image or palette, or null when it does
// not lie whole in the game's RAM (the rasteriser reads it unchecked).
static const void* gfx_bg_source(u32 address, u32 bytes, const char* what) {
    if (!gfx_range_writable(gfx_snapshot_to_ram(address), bytes, what)) return nullptr;
    if (!gfx_range_readable(address, bytes, what)) return nullptr;
    return port_ram_ptr(address);
}

static const char* gfx_bg_name(int copy) { return copy ? "copy" : "1cyc"; }

// A 16-bit picture drawn through the combiner over the screen: the effects
// that fade or tint a picture read back from the frame.
static bool gfx_bg_over_screen(const GfxBgRecord& r, u32 image) {
    const u8* c = gfx_rdp.cycle[0];
    bool through_combiner = gfx_rdp.env[3] != 255 || c[3] != 7 || c[0] == 3;
    if (r.image_format != GFX_FMT_RGBA || r.image_size != GFX_SIZ_16 || !through_combiner) return false;
    gfx_flush_triangles();
    s32 iw = r.image_w / 4, ih = r.image_h / 4;
    const void* pixels = gfx_bg_source(image, (u32)(iw * ih * 2), "G_BG image");
    if (pixels == nullptr) return true;
    float scale_x, scale_y;
    gfx_bg_scales(r, 0, &scale_x, &scale_y);
    s32 blend = (gfx_rdp.othermode_l & GFX_OM_L_FORCE_BLEND) != 0;
    gfx_soft_draw_image_over((const u16*)pixels, iw, ih, c, r.frame_x / 4.0f, r.frame_y / 4.0f,
                             (r.frame_x + r.frame_w) / 4.0f, (r.frame_y + r.frame_h) / 4.0f, r.image_x / 32.0f,
                             r.image_y / 32.0f, scale_x, scale_y, gfx_rdp.prim,
                             gfx_rdp.env, gfx_rdp.prim_lod, blend);
    gfx_log("  fbfx: %p drawn over the screen: cc1 %u %u %u %u / %u %u %u %u blend %d\n", pixels, c[0], c[1], c[2],
            c[3], c[4], c[5], c[6], c[7], blend);
    return true;
}

// One image whatever view of the RAM names it, read through the task's
// snapshot or not.
static bool gfx_bg_same_image(u32 a, u32 b) {
    return gfx_same_image(gfx_snapshot_to_ram(a), gfx_snapshot_to_ram(b));
}

// The game saving the screen: the picture being drawn, as an image, into a
// 16-bit colour image of its own. The rasteriser holds that picture, so it
// copies it, scaled to the image's texels, into the image in RAM; the screen
// is left as it is.
static bool gfx_bg_save_screen(const GfxBgRecord& r, u32 image) {
    enum : s32 { MAX_W = 640, MAX_H = 480 };
    const u32 picture = gfx_rdp.main_address, dst = gfx_snapshot_to_ram(gfx_rdp.cimg_address);
    if (gfx_rdp.cimg_size != GFX_SIZ_16 || picture == 0 || !gfx_bg_same_image(image, picture) ||
        gfx_bg_same_image(dst, picture) || gfx_bg_same_image(dst, gfx_fbfx_picture_address()))
        return false;
    const s32 w = r.image_w / 4, h = r.image_h / 4;
    if (w < 1 || w > MAX_W || h < 1 || h > MAX_H) return false;
    gfx_flush_triangles();
    if (gfx_range_writable(dst, (u32)(w * h * 2), "screen saved"))
        gfx_soft_save_screen_rgba16((u16*)port_ram_ptr(dst), w, h);
    return true;
}

void gfx_draw_bg(int copy, u32 address) {
    if (address < GFX_BG_MIN_ADDRESS || !gfx_range_readable(address, sizeof(GfxBgRecord), "G_BG")) return;
    GfxBgRecord r;
    memcpy(&r, port_ram_ptr(address), sizeof r);
    u32 image = gfx_snapshot_translate(gfx_resolve_segment(r.image_address));
    if (image < GFX_BG_MIN_ADDRESS) {
        gfx_report_unresolved("G_BG", r.image_address);
        return;
    }
    if (gfx_rdp.zimg_address == 0) {
        gfx_flush_triangles();
        gfx_soft_restore_depth();
    }
    if (gfx_fbfx_enabled() && gfx_bg_save_screen(r, image)) return;
    if (!copy && gfx_fbfx_enabled() && gfx_bg_over_screen(r, image)) return;

    gfx_flush_triangles();
    if (gfx_backend.layer == 1) gfx_select_layer(0);
    GfxBgPlacement p;
    gfx_bg_place(r, copy, gfx_crop3d_mode(), gfx_picture.width, gfx_picture.height, &p);
    float scale_x, scale_y;
    gfx_bg_scales(r, copy, &scale_x, &scale_y);
    gfx_log("  bg %s img %p %ux%u fmt %u siz %u frame (%d,%d)-(%d,%d) scale %.3f\n", gfx_bg_name(copy),
            (void*)(uintptr_t)image, (unsigned)(r.image_w / 4), (unsigned)(r.image_h / 4), r.image_format,
            r.image_size, p.x0, p.y0, p.x1, p.y1, (double)scale_x);

    s32 iw = r.image_w / 4, ih = r.image_h / 4;
    bool texels16 = r.image_size == GFX_SIZ_16;
    const void* pixels = gfx_bg_source(image, (u32)(iw * ih * (texels16 ? 2 : 1)), "G_BG image");
    const void* palette = nullptr;
    if (!texels16 && gfx_tiles.tlut_address != 0)
        palette = gfx_bg_source(gfx_tiles.tlut_address, GFX_BG_PALETTE_BYTES, "G_BG palette");
    if (pixels != nullptr && (texels16 || palette != nullptr))
        gfx_soft_draw_bg(pixels, iw, ih, texels16 ? 0 : 1, p.image_x, p.image_y, p.step_x, p.step_y,
                         (const u8*)palette, p.x0, p.y0, p.x1, p.y1);
    gfx_aspect_setup();
}
