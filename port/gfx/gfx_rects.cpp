// Texture rectangles and 2D rectangles. By colour image, a texture rectangle
// is drawn by the rasteriser's 2D drawer (the picture), written into the
// depth target as well (rectangles with primitive depth), copied in software
// into a 16-bit picture in RAM, blurred inside an 8-bit shadow picture, or
// dropped.
#include "gfx/gfx_rects.h"

#include <cmath>
#include <cstring>

#include "gfx/gfx_frame.h"
#include "gfx/gfx_hud.h"
#include "gfx/gfx_interp.h"
#include "gfx/gfx_log.h"
#include "gfx/gfx_ram_images.h"
#include "gfx/gfx_switches.h"
#include "gfx/gfx_task.h"
#include "gfx/gfx_texture.h"
#include "gfx/gfx_tiles.h"
#include "gfx/gfx_triangles.h"
#include "gfx/soft/soft_2d.h"
#include "gfx/soft/soft_arena.h"
#include "gfx/soft/soft_backend.h"
#include "gfx/soft/soft_texcoord.h"
#include "port_ram.h"

// Shared state between the routines below: gfx_texrect_picture leaves the corner texture
// coordinates and exact steps here for gfx_draw_2d_rect, which reads them without parameters, and
// gfx_rect_map remembers the last small message box here for the shadow that follows it.
GfxRectState gfx_rects;

// Clearing box_known makes the next small box be placed on its own merits instead of being taken
// for a shadow of an earlier one.
void gfx_rects_forget() { gfx_rects = {}; }

enum : u32 {
    COPY_CC_ID = 0x200200,       // colour and alpha are texel 0
    GAME_W = 288,
    GAME_H = 216,
    WIDE_IMAGE = 576,            // the frame-buffer-effect picture's width
    WIDE_IMAGE_ROWS = 454,
    SHADOW_SIDE = 128,           // shadow pictures are at most 128 x 128
    RAM_PICTURE_ROWS = 432,      // rows of a RAM picture the depth check covers
    EXACT_STEP = 1024,           // one texel a pixel in s5.10
};


bool gfx_zrect_enabled() { return gfx_switch(GFX_SW_ZRECT) != 0; }

// Turns a target column into a column of the 320-wide picture. A squashed target scales straight
// across; otherwise the height sets the scale: in a 960 x 480 target column 160 gives (160 - 480)
// * 0.5 + 160 = 0, the left edge of the centred 4:3 picture. The height test also keeps the
// division from meeting zero.
float gfx_target_point(s32 width, s32 height, float x) {
    if (gfx_rdp.squashed || height < 1) return x * 320.0f / (float)width;
    // The 4:3 picture is centred in the target; its offset is the centring.
    return (x - (float)width / 2) * 240.0f / (float)height + 160.0f;
}

// ---------------------------------------------------------------------------
// Corner mapping

void gfx_rect_map(s32 ulx, s32 uly, s32 lrx, s32 lry, s32 w, s32 h, u16 out[4]) {
    // Input corners are in quarter pixels of the 288 x 216 picture; v collects left, top, right
    // and bottom in target pixels, rounded only at the end.
    float W = (float)w, H = (float)h;
    float a = H > 0 ? W / H : 0.0f;
    float v[4];
    // The limit lies just under 4:3, so a 4:3 target takes the centred branch below, where f is
    // about 1 and the result is a plain stretch. Narrower targets, and a zero height, come through
    // here, where the HUD state decides the horizontal placement.
    if (a < 1.3233334f) {
        float sx = W / GAME_W, sy = H / GAME_H;
        v[1] = uly / 4.0f * sy;
        v[3] = lry / 4.0f * sy;
        const GfxHudState& hud = gfx_hud;
        float x0 = ulx / 4.0f, x1 = lrx / 4.0f;
        float region = (float)hud.region_value;
        if (hud.region_value < 0 && hud.centre_column < 0) {
            v[0] = x0 * sx;
            v[2] = x1 * sx;
        } else if (hud.region_value < 0) {
            // The rectangle moves as a whole with its centre.
            float c = (float)(ulx + lrx) / 8.0f;
            // Only the centre goes through the spread; both edges keep their scaled distance from
            // it, so the width is the same as in the plain stretch.
            float at = gfx_hud_spread_x(c, sx);
            v[0] = at + (x0 - c) * sx;
            v[2] = at + (x1 - c) * sx;
        } else if (hud.msgbox_mode < 0) {
            // Widths use the vertical scale here, so the content keeps its proportions (times
            // region_scale) instead of being squeezed with the narrow target.
            float at = gfx_hud_spread_x(region, sx);
            v[0] = at + (x0 - region) * sy * hud.region_scale;
            v[2] = at + (x1 - region) * sy * hud.region_scale;
        } else {
            // Shrinks the vertical scale until 256 picture pixels fit across the target. At 480 x
            // 640, sy is 2.963 and 256 pixels would need about 758, so s0 is about 0.633; when
            // they already fit, it stays 1.
            float s0 = fminf(1.0f, W / (sy * 256.0f));
            float b = (float)(lrx - ulx) / 4.0f;
            // Pieces wider than 40 picture pixels shrink by s0 about the region's centre. Narrower
            // ones keep their full sy size, and only the distance of their centre from the
            // region's centre is scaled, by k.
            if (b > 40.0f) {
                v[0] = W / 2 + (x0 - region) * sy * s0;
                v[2] = W / 2 + (x1 - region) * sy * s0;
            } else {
                GfxRectState& R = gfx_rects;
                float k = hud.msgbox_mode == 0 ? 1.0f : hud.msgbox_mode == 1 ? s0 : gfx_hud_msgscale();
                s32 bw = lrx - ulx, bh = lry - uly;
                // A box one pixel left of and above the last one of its size
                // is its shadow: it keeps its place against the box.
                if (R.box_known && bw == R.box_width && bh == R.box_height && ulx == R.box_ulx - 4 &&
                    uly == R.box_uly - 4)
                    v[0] = R.box_x0 - 1;
                else
                    v[0] = floorf(W / 2 + ((float)(ulx + lrx) / 8.0f - region) * sy * k - b / 2 * sy + 0.5f);
                // The right edge follows from the left one already snapped to a whole pixel, so
                // boxes of one size have the same width wherever they land.
                v[2] = v[0] + b * sy;
                // Recorded for a shadow as well as for a box, so each small box is compared with
                // the one mapped just before it.
                R.box_known = 1;
                R.box_width = bw;
                R.box_height = bh;
                R.box_ulx = ulx;
                R.box_uly = uly;
                R.box_x0 = v[0];
            }
        }
    } else {
        // The picture keeps a 4:3 shape centred in the target.
        float f = 1.3333334f / a;
        v[0] = W / 2 + ((float)ulx / 576.0f - 1) * f * W / 2;
        v[2] = W / 2 + ((float)lrx / 576.0f - 1) * f * W / 2;
        v[1] = H / 2 + ((float)uly / 432.0f - 1) * H / 2;
        v[3] = H / 2 + ((float)lry / 432.0f - 1) * H / 2;
    }
    // Rounds halves up (10.5 becomes 11) and turns negative positions into 0, which the unsigned
    // result could not hold.
    for (int i = 0; i < 4; i++) out[i] = v[i] > 0.0f ? (u16)(u32)(v[i] + 0.5f) : 0;
}

// ---------------------------------------------------------------------------
// The 2D drawer

// The period shift of one axis: a whole number of texture periods that
// brings the upper-left corner within one period of the tile origin.
static s32 gfx_period_shift(s32 s0, u32 origin, u8 cm, u8 mask, bool planned, u32 plan_side) {
    // A clamped axis, or one with neither a mask nor a planned texture, has no period, and
    // shifting it would change which texels are seen.
    if ((cm & GFX_CM_CLAMP) || (mask == 0 && !planned)) return 0;
    // Periods are in 1/32 texel: mask 5 gives 32 << 5 = 1024, or 32 texels, and mirroring doubles
    // it because the pattern repeats only after the reflected copy.
    s32 period = planned ? (s32)plan_side * 32 : 32 << (mask + (cm & GFX_CM_MIRROR));
    if (period <= 0) return 0;
    // The tile origin is in quarter texels, hence the factor 8. Floor rather than truncation keeps
    // the remainder non-negative: with origin 0 and period 1024, 2500 shifts by 2048 and leaves
    // 452, while -100 shifts by -1024 and leaves 924.
    s32 d = s0 - 8 * (s32)origin;
    return (s32)floorf((float)d / (float)period) * period;
}

static inline s32 gfx_round_away(float v) { return (s32)lroundf(v); }

// Expects the corner coordinates and exact steps in gfx_rects to be set already. It borrows the
// viewport, geometry mode and filter bits for one draw and puts them back at the end.
void gfx_draw_2d_rect(s32 ulx, s32 uly, s32 lrx, s32 lry) {
    GfxRectState& R = gfx_rects;
    if (gfx_backend.layer != 0) gfx_select_layer(0);
    // Queued triangles go out before anything changes, so they keep their place in the drawing
    // order and are drawn under the state they were queued with.
    gfx_flush_triangles();
    u32 saved_h = gfx_rdp.othermode_h;
    bool copy = gfx_cycle_type() == GFX_CYCLE_COPY;
    // Copy mode moves texels unfiltered, so the filter bits must be gone before the draw state is
    // set up from them.
    if (copy) gfx_rdp.othermode_h &= ~GFX_OM_H_FILTER;

    s32 w = gfx_picture.width, h = gfx_picture.height;
    u16 m[4];
    gfx_rect_map(ulx, uly, lrx, lry, w, h, m);
    GfxRectCorner* c = R.corner;
    c[0].x = m[0], c[0].y = m[1], c[1].x = m[2], c[1].y = m[3];

    // One texel a target pixel when the mapping is 1:1.
    if (gfx_switch(GFX_SW_PIXEXACT)) {
        // Recomputes the far coordinate from the rounded target width. For ulx 40 and lrx 200
        // mapped to columns 10 and 50, 40 * 4 equals 160, so the span becomes 40 * 32 = 1280,
        // exactly 40 texels. A step of -1 runs the same distance backwards.
        if (R.exact_s && fabsf((float)(m[2] - m[0]) * 4 - (float)(lrx - ulx)) < 0.02f)
            c[1].s = c[0].s + (m[2] - m[0]) * R.exact_s * 32;
        if (R.exact_t && fabsf((float)(m[3] - m[1]) * 4 - (float)(lry - uly)) < 0.02f)
            c[1].t = c[0].t + (m[3] - m[1]) * R.exact_t * 32;
    }

    // The whole target is the viewport, without geometry modes.
    GfxViewState saved_view = gfx_view;
    u32 saved_geometry = gfx_rdp.geometry_mode;
    gfx_view.viewport[0] = gfx_view.viewport[1] = 0;
    gfx_view.viewport[2] = (s16)w;
    gfx_view.viewport[3] = (s16)h;
    gfx_view.changed = 1;
    gfx_rdp.geometry_mode = 0;
    // Forces the setup on the next line to rebuild from the borrowed modes instead of reusing the
    // state of the last triangles.
    gfx_rdp.draw_state_valid = 0;
    gfx_draw_state_rect_setup();
    const GfxDrawState& D = gfx_draw;
    gfx_log("  2d: cc %08X\n", D.cc);
    gfx_log("  2d: prg %p\n", (void*)gfx_current_shader);

    // Texture coordinates of the corners.
    const GfxTileDescriptor& tile = gfx_tiles.tile[0];
    s16 st[2][2] = {{0, 0}, {0, 0}};
    u16 filter = 0;
    if (D.textured) {
        // The shift is taken from the first corner and applied to both, so the distance between
        // the corners, and with it the texture scale, is unchanged.
        s32 shift_s = gfx_period_shift(c[0].s, tile.uls, tile.eff_cms, tile.masks, D.planned, D.plan_width);
        s32 shift_t = gfx_period_shift(c[0].t, tile.ult, tile.eff_cmt, tile.maskt, D.planned, D.plan_height);
        bool bilinear = false;
        s32 fs[2], ft[2];
        if (gfx_filtering() && !copy && gfx_switch(GFX_SW_RECTBILIN)) {
            float ks = gfx_tile_shift_scale(tile.shifts), kt = gfx_tile_shift_scale(tile.shiftt);
            bool fits = true;
            for (int k = 0; k < 2; k++) {
                fs[k] = gfx_round_away(c[k].s * ks) - 8 * (s32)tile.uls - shift_s;
                ft[k] = gfx_round_away(c[k].t * kt) - 8 * (s32)tile.ult - shift_t;
                // The request stores 16-bit coordinates; a corner that would overflow them turns
                // bilinear off and falls back to whole texels, which are 32 times smaller.
                fits = fits && fs[k] >= -32768 && fs[k] <= 32767 && ft[k] >= -32768 && ft[k] <= 32767;
            }
            s32 ds = abs(fs[1] - fs[0]), dt = abs(ft[1] - ft[0]);
            s32 dx = abs((s32)m[2] - (s32)m[0]), dy = abs((s32)m[3] - (s32)m[1]);
            // Filters when both axes are magnified more than twice, or magnified at all on a
            // rectangle at least three quarters of the target wide. 32 texels over 80 pixels give
            // 2 * 1024 < 32 * 80 and pass; over 60 pixels the limit is 1920 and they fail unless
            // the rectangle counts as wide.
            bool twice = 2 * ds < 32 * dx && 2 * dt < 32 * dy;
            bool wide = ds < 32 * dx && dt < 32 * dy && 4 * dx >= 3 * w;
            bilinear = fits && (twice || wide);
        }
        for (int k = 0; k < 2; k++) {
            if (bilinear) {
                st[k][0] = (s16)fs[k];
                st[k][1] = (s16)ft[k];
            } else {
                // Without bilinear filtering the corners are whole texels, and the division drops
                // the fraction towards zero.
                st[k][0] = (s16)((c[k].s - 8 * (s32)tile.uls - shift_s) / 32);
                st[k][1] = (s16)((c[k].t - 8 * (s32)tile.ult - shift_t) / 32);
            }
        }
        // The mode and the coordinate units go together: 5 accompanies 1/32 texels, 0 accompanies
        // whole texels. Changing one without the other would scale the texture by 32.
        if (bilinear) filter = 5;
    }
    gfx_log("  2d: inputs %d tex %d %d\n", D.inputs, D.textured, (int)filter);

    // The corner colours: the combiner at each corner with the rectangle's
    // own two-cycle decision.
    Soft2DRect request;
    u8 saved_two_cycle = gfx_cc.two_cycle;
    gfx_cc.two_cycle = D.two_cycle;
    for (int k = 0; k < 2; k++) {
        Soft2DVertex& v = request.corner[k];
        u8 out[4];
        gfx_eval_combiner(D.cc, gfx_rdp.rect_colour[k], 0, out);
        // The corner record keeps the rectangle's colour before combining, while the request gets
        // the combined result.
        memcpy(c[k].colour, gfx_rdp.rect_colour[k], 4);
        v.s = st[k][0];
        v.t = st[k][1];
        v.r = out[0], v.g = out[1], v.b = out[2], v.a = out[3];
        v.x = c[k].x;
        v.y = c[k].y;
        v.mode = filter;
    }
    gfx_cc.two_cycle = saved_two_cycle;

    gfx_log("  2d: draw (%d,%d)-(%d,%d)\n", m[0], m[1], m[2], m[3]);
    gfx_soft_draw_2d(&request, 0, 1);
    gfx_log("  2d: drawn\n");

    // Only the viewport is put back from the copy; the changed flag stays set so that the next
    // user picks up the old viewport again.
    gfx_view.viewport[0] = saved_view.viewport[0];
    gfx_view.viewport[1] = saved_view.viewport[1];
    gfx_view.viewport[2] = saved_view.viewport[2];
    gfx_view.viewport[3] = saved_view.viewport[3];
    gfx_view.changed = 1;
    gfx_rdp.geometry_mode = saved_geometry;
    gfx_rdp.othermode_h = saved_h;
    // The draw state was built with no geometry mode and perhaps no filter, so the next draw must
    // not reuse it.
    gfx_rdp.draw_state_valid = 0;
}

// ---------------------------------------------------------------------------
// Shadow pictures: the blur of an 8-bit picture into itself

static void gfx_texrect_blur(u32 ulx, u32 uly, u32 lrx, u32 lry, s16 s, s16 t, s16 dsdx, s16 dtdy, int flip) {
    u32 image = gfx_rdp.cimg_address, width = gfx_rdp.cimg_width;
    // Copy mode handles four pixels a step, so its horizontal step is four times as large: 4096 /
    // 4 = 1024 is one texel a pixel.
    s32 step_s = gfx_cycle_type() == GFX_CYCLE_COPY ? dsdx / 4 : dsdx;
    // Handles an unflipped 1:1 copy whose texture image is the colour image itself; other
    // rectangles into an 8-bit picture leave it as it was.
    if (flip || step_s != EXACT_STEP || dtdy != EXACT_STEP || gfx_tiles.image_address != image) return;
    if (width < 1 || width > SHADOW_SIDE) return;
    u32 x0 = ulx / 4, y0 = uly / 4;
    u32 x1 = lrx / 4 < width ? lrx / 4 : width;
    u32 y1 = lry / 4 < SHADOW_SIDE ? lry / 4 : SHADOW_SIDE;
    if (x0 >= x1 || y0 >= y1) return;
    // One row more than is drawn, where there is room, because a vertical half-texel offset
    // averages each row with the one below: drawing to row 64 needs 65 rows.
    u32 rows = y1 + 1 < SHADOW_SIDE ? y1 + 1 : SHADOW_SIDE;
    if (!gfx_range_writable(image, rows * width, "shadow picture")) return;
    static u8 copy[SHADOW_SIDE][SHADOW_SIDE];
    // The source is snapshotted first, since the writes go into the same picture and later pixels
    // would otherwise average bytes that are already blurred.
    for (u32 y = 0; y < rows; y++) memcpy(copy[y], port_ram_ptr(image + y * width), width);
    s32 ds = (s >> 5) - (s32)(ulx >> 2), dt = (t >> 5) - (s32)(uly >> 2);
    // Any fraction counts as exactly half a texel; its size does not weight the average.
    bool fs = (s & 31) != 0, ft = (t & 31) != 0;
    for (u32 y = y0; y < y1; y++) {
        s32 sy = (s32)y + dt;
        if (sy < 0) sy = 0;
        // Sources above or left of the picture use its first row or column, but those past the end
        // leave the destination byte untouched.
        if ((u32)sy >= rows) continue;
        u32 sy1 = (u32)sy + 1 < rows ? (u32)sy + 1 : rows - 1;
        u8* out = port_ram_ptr(image + y * width);
        for (u32 x = x0; x < x1; x++) {
            s32 sx = (s32)x + ds;
            if (sx < 0) sx = 0;
            if ((u32)sx >= width) continue;
            u32 sx1 = (u32)sx + 1 < width ? (u32)sx + 1 : width - 1;
            u32 a = copy[sy][sx];
            // The added 2 rounds the average to nearest: 10, 11, 12 and 14 sum to 47, and 49 >> 2
            // gives 12.
            if (fs && ft) out[x] = (u8)((a + copy[sy][sx1] + copy[sy1][sx] + copy[sy1][sx1] + 2) >> 2);
            else if (fs) out[x] = (u8)((a + copy[sy][sx1] + 1) >> 1);
            else if (ft) out[x] = (u8)((a + copy[sy1][sx] + 1) >> 1);
            else out[x] = (u8)a;
        }
    }
}

// ---------------------------------------------------------------------------
// The software copy into a 16-bit picture in RAM

static void gfx_texrect_into_ram(u32 ulx, u32 uly, u32 lrx, u32 lry, u32 tile_number, s16 s, s16 t, s16 dsdx,
                                 s16 dtdy, int flip) {
    gfx_flush_ram_images_before_fill();
    u32 width = gfx_rdp.cimg_width, image = gfx_rdp.cimg_address;
    // Texels are copied as raw byte pairs without conversion, so both the picture and, below, the
    // tile have to be 16-bit.
    if (gfx_rdp.cimg_size != GFX_SIZ_16 || width < 1 || width > 1024) return;
    if (tile_number != gfx_tiles.base) gfx_rebase_tiles(tile_number);
    const GfxTileDescriptor& tile = gfx_tiles.tile[0];
    if (tile.size != GFX_SIZ_16) return;
    // The load record says where in RAM the tile's texels were loaded from; they are read from
    // there and not from a texture memory copy. With no recorded address there is nothing to copy.
    const GfxLoadRecord& load = gfx_tiles.load[gfx_find_load_slot(tile.tmem)];
    if (load.address == 0) return;
    u32 cycle = gfx_cycle_type();
    if (cycle == GFX_CYCLE_FILL) return;
    // Pictures only: a copy out of the depth image would read what was never
    // written back.
    if (gfx_ram_images_mode() == 2 && gfx_rdp.zimg_address != 0) {
        // A depth image without a width of its own takes the main picture's. The product is added
        // to a byte address: 320 * 432 is 138240 bytes, or 216 rows of 320 two-byte words.
        u32 zw = gfx_rdp.zimg_width != 0 ? gfx_rdp.zimg_width : gfx_rdp.main_width;
        if (load.address >= gfx_rdp.zimg_address && (u64)load.address < (u64)gfx_rdp.zimg_address + (u64)zw * RAM_PICTURE_ROWS)
            return;
    }
    bool copy = cycle == GFX_CYCLE_COPY;
    const u32* sc = gfx_rdp.scissor_raw;
    u32 x0 = (ulx > sc[0] ? ulx : sc[0]) >> 2, y0 = (uly > sc[1] ? uly : sc[1]) >> 2;
    // Copy mode includes its lower-right pixel, other modes exclude it and round up: lrx 1276 ends
    // at 1276 / 4 + 1 = 320 in copy mode, and 1277 to 1280 all end at 320 otherwise.
    u32 x1 = copy ? lrx / 4 + 1 : (lrx + 3) / 4, y1 = copy ? lry / 4 + 1 : (lry + 3) / 4;
    if (sc[2] / 4 < x1) x1 = sc[2] / 4;
    if (sc[3] / 4 < y1) y1 = sc[3] / 4;
    if (width < x1) x1 = width;
    if (x0 >= x1 || y0 >= y1) return;
    // Computed in 64 bits so a high address cannot wrap round. The range runs from the first pixel
    // to the end of the last one, including the stretches between rows.
    u64 first = (u64)image + ((u64)y0 * width + x0) * 2;
    u64 end = (u64)image + ((u64)(y1 - 1) * width + x1) * 2;
    if (first > 0xFFFFFFFFu || !gfx_range_writable((u32)first, (u32)(end - first), "texture rectangle into a RAM image"))
        return;
    s32 step_s = copy ? dsdx / 4 : dsdx;
    s32 tw = (s32)(tile.lrs >> 2) - (s32)(tile.uls >> 2) + 1, th = (s32)(tile.lrt >> 2) - (s32)(tile.ult >> 2) + 1;
    if (tw < 1) tw = 1;
    if (th < 1) th = 1;
    u32 stride = load.line != 0 ? load.line : tile.line;
    bool alpha_compare = (gfx_rdp.othermode_l & 3) != 0;
    // Texture positions count from the rectangle's own corner, not the clipped one, so the scissor
    // hides texels without sliding the picture.
    s32 px0 = (s32)(ulx >> 2), py0 = (s32)(uly >> 2);
    for (u32 y = y0; y < y1; y++) {
        u8* row = port_ram_ptr(image + y * width * 2);
        for (u32 x = x0; x < x1; x++) {
            s32 along_s = flip ? (s32)y - py0 : (s32)x - px0, along_t = flip ? (s32)x - px0 : (s32)y - py0;
            // s has 5 fraction bits and the step has 10, so s is multiplied by 32 first. With s =
            // 64, a step of 1024 and the fourth pixel, (2048 + 3072) >> 10 is texel 5.
            s32 ts = ((s32)s * 32 + along_s * step_s) >> 10, tt = ((s32)t * 32 + along_t * dtdy) >> 10;
            ts -= tile.uls >> 2;
            tt -= tile.ult >> 2;
            // Positions outside the tile repeat its edge texel, whatever the tile's wrap or mirror
            // modes say.
            ts = ts < 0 ? 0 : ts >= tw ? tw - 1 : ts;
            tt = tt < 0 ? 0 : tt >= th ? th - 1 : tt;
            u32 offset = (u32)tt * stride + 2 * (u32)ts;
            // Odd rows of a block load have the two 4-byte halves of each 8 bytes exchanged, so
            // the offset swaps them back: with a stride of 64, row 1 texel 0 is read at 68 and
            // texel 2 at 64.
            if (load.block && (tt & 1)) offset ^= 4;
            u32 source = load.address + offset;
            if (!gfx_window_readable(source, 2)) continue;
            const u8* texel = port_ram_ptr(source);
            // The lowest bit of the big-endian RGBA5551 word is its alpha; with alpha compare on,
            // transparent texels leave the picture as it is.
            if (alpha_compare && !(texel[1] & 1)) continue;
            row[2 * x] = texel[0];
            row[2 * x + 1] = texel[1];
        }
    }
    // Counts the whole clipped area, including pixels skipped as transparent or unreadable.
    gfx_ram_fill_pixels += (y1 - y0) * (x1 - x0);
}

// ---------------------------------------------------------------------------
// The picture

// The constant program of the 2D drawer: each combiner selector of the first
// cycle as a constant, a texel channel (-1) or the texel's alpha (-2).
static s16 gfx_program_colour(u8 sel, int slot, int ch) {
    // The same selector means different things by slot: 6 is full intensity in slots 0 and 3 but
    // zero in 1 and 2, and selectors from 8 up are decoded for slot 2, the multiplier. Anything
    // not listed yields 0.
    switch (sel) {
    case 1: case 2: return -1;
    case 3: return gfx_rdp.prim[ch];
    case 5: return gfx_rdp.env[ch];
    case 6: return slot == 0 || slot == 3 ? 255 : 0;
    default: break;
    }
    if (slot != 2) return 0;
    switch (sel) {
    case 8: case 9: return -2;
    case 10: return gfx_rdp.prim[3];
    case 12: return gfx_rdp.env[3];
    case 14: return gfx_rdp.prim_lod;
    default: return 0;
    }
}

// The caller picks the marker that stands for the texel, because gfx_rect_program uses -2 for its
// alpha and gfx_rect_depth uses -1. Selector 6 is the primitive LOD fraction in slot 2 and 255
// elsewhere.
static s16 gfx_program_alpha(u8 sel, int slot, s16 texel) {
    switch (sel) {
    case 1: case 2: return texel;
    case 3: return gfx_rdp.prim[3];
    case 5: return gfx_rdp.env[3];
    case 6: return slot == 2 ? gfx_rdp.prim_lod : 255;
    default: return 0;
    }
}

static void gfx_rect_program(s16 out[GFX_SOFT_2D_SELECTORS]) {
    // Entries 0 to 11 are colours at slot * 3 + channel, so green of slot 2 is entry 7; entries 12
    // to 15 are the alpha slots.
    const u8* c = gfx_rdp.cycle[0];
    for (int slot = 0; slot < 4; slot++)
        for (int ch = 0; ch < 3; ch++) out[slot * 3 + ch] = gfx_program_colour(c[slot], slot, ch);
    for (int slot = 0; slot < 4; slot++) out[12 + slot] = gfx_program_alpha(c[4 + slot], slot, -2);
}

// The rectangle into the depth target as well: where the alpha combine of
// the texel passes the threshold, the primitive depth is written.
static void gfx_rect_depth(s32 ulx, s32 uly, s32 lrx, s32 lry, s16 s, s16 t, s32 dsdx, s32 dtdy) {
    GfxTileState& T = gfx_tiles;
    // The texture may still be waiting for import. Queued triangles are flushed first because they
    // need the texture bound until now, and unit0_id is kept in step with the binding.
    if (T.texture_changed[0]) {
        gfx_flush_triangles();
        gfx_import_texture(0);
        T.texture_changed[0] = 0;
        const GfxTextureCacheEntry* e = gfx_texcache.bound[0];
        if (e != nullptr) {
            gfx_frame.renderer->bind_texture(0, e->texture_id);
            gfx_backend.unit0_id = e->texture_id;
            gfx_frame.renderer->set_sampler(0, gfx_filtering(), T.tile[0].eff_cms,
                                            T.tile[0].eff_cmt);
        }
    }
    const u8* c = gfx_rdp.cycle[0];
    s16 inputs[4];
    for (int slot = 0; slot < 4; slot++) inputs[slot] = gfx_program_alpha(c[4 + slot], slot, -1);
    u32 l = gfx_rdp.othermode_l;
    // With alpha compare off, or the field at bits 12 and 13 equal to 2, the threshold is 0.
    // Compare mode 1 uses the blend alpha, the remaining modes a fixed 128.
    s32 threshold = (l & 3) == 0 || (l >> 12 & 3) == 2 ? 0 : (l & 3) == 1 ? gfx_rdp.blend_alpha : 128;
    // Stretches 15-bit primitive depth over 16 bits: 0x7FFF becomes 65535 and 0x4000 becomes
    // 32768. The largest product still fits in 32 bits.
    u16 depth = (u16)((u32)(gfx_rdp.prim_depth & 0x7FFF) * 65535u / 32767u);
    const GfxTileDescriptor& d = T.tile[0];
    s32 tw = (s32)(d.lrs >> 2) - (s32)(d.uls >> 2) + 1, th = (s32)(d.lrt >> 2) - (s32)(d.ult >> 2) + 1;
    s32 sampler[GFX_SOFT_TEXRECT_SAMPLER_WORDS];
    // A 0 in the clamp or mask words means that the axis does not clamp or wrap; otherwise they
    // hold a size in texels, such as 32 for mask 5.
    sampler[GFX_SOFT_TEXRECT_CLAMP_S] = (d.eff_cms & GFX_CM_CLAMP) ? tw : 0;
    sampler[GFX_SOFT_TEXRECT_MASK_S] = d.masks >= 1 && d.masks <= 15 ? 1 << d.masks : 0;
    sampler[GFX_SOFT_TEXRECT_MIRROR_S] = d.eff_cms & GFX_CM_MIRROR;
    sampler[GFX_SOFT_TEXRECT_CLAMP_T] = (d.eff_cmt & GFX_CM_CLAMP) ? th : 0;
    sampler[GFX_SOFT_TEXRECT_MASK_T] = d.maskt >= 1 && d.maskt <= 15 ? 1 << d.maskt : 0;
    sampler[GFX_SOFT_TEXRECT_MIRROR_T] = d.eff_cmt & GFX_CM_MIRROR;
    // The rectangle and its texture mapping in the 320 x 240 picture.
    const float kx = 320.0f / GAME_W, ky = 240.0f / GAME_H;
    float x0 = ulx / 4.0f * kx, y0 = uly / 4.0f * ky, x1 = lrx / 4.0f * kx, y1 = lry / 4.0f * ky;
    float fs = gfx_tile_shift_scale(d.shifts), ft = gfx_tile_shift_scale(d.shiftt);
    float ds = dsdx / 1024.0f / kx * fs, dt = dtdy / 1024.0f / ky * ft;
    // The texture coordinate is carried back to x = 0 of the 320-wide picture, so clipping x0
    // below does not move the texture. With s = 0, a left edge at 40 and ds 0.9, s0 is -36, which
    // comes back to 0 at column 40.
    float s0 = (s / 32.0f) * fs - d.uls / 4.0f - x0 * ds;
    float t0 = (t / 32.0f) * ft - d.ult / 4.0f - y0 * dt;
    // Clipped to the rasteriser's clip rectangle when one is set.
    const SoftCurrentTarget& cur = gfx_soft_current;
    const s32* sc = cur.scissor;
    if (cur.width > 0 && cur.height > 0 && sc[2] > sc[0] && sc[3] > sc[1]) {
        x0 = fmaxf(x0, gfx_target_point(cur.width, cur.height, (float)sc[0]));
        x1 = fminf(x1, gfx_target_point(cur.width, cur.height, (float)sc[2]));
        y0 = fmaxf(y0, (float)sc[1] * 240.0f / (float)cur.height);
        y1 = fminf(y1, (float)sc[3] * 240.0f / (float)cur.height);
    }
    gfx_soft_texrect(inputs, threshold, depth, sampler, x0, y0, x1, y1, s0, ds, t0, dt);
    gfx_note_depth_drawn();
}

// Which targets a rectangle writes: colour is the normal case, both applies when primitive depth
// is written too, and depth alone applies when the blender would leave the colour unchanged.
enum RectForm { FORM_COLOUR, FORM_COLOUR_AND_DEPTH, FORM_DEPTH_ONLY };

// The blender of the active cycle keeps the picture's colour (A = 0 alpha,
// M = memory colour, B = 1 - A).
static bool gfx_blender_keeps_picture() {
    // In two-cycle mode the second cycle's fields decide, since that cycle produces the final
    // colour. The match means source times 0 plus memory times 1.
    u32 l = gfx_rdp.othermode_l;
    u32 a, m, b;
    if (gfx_cycle_type() == GFX_CYCLE_TWO) a = l >> 24 & 3, m = l >> 20 & 3, b = l >> 16 & 3;
    else a = l >> 26 & 3, m = l >> 22 & 3, b = l >> 18 & 3;
    return a == 3 && m == 1 && b == 0;
}

// Moves the rectangle into target coordinates, works out the corner texture coordinates, then
// picks which targets to write. The combiner id and the tile's effective modes are changed for the
// draw, so exits after those changes must restore them.
static void gfx_texrect_picture(s32 ulx, s32 uly, s32 lrx, s32 lry, u32 tile_number, s16 s, s16 t, s32 dsdx,
                                s32 dtdy, int flip) {
    GfxRectState& R = gfx_rects;
    gfx_note_picture_drawn();
    if (tile_number != gfx_tiles.base) gfx_rebase_tiles(tile_number);
    bool copy = gfx_cycle_type() == GFX_CYCLE_COPY;

    // The game's picture starts two pixels left of the target.
    bool cut = ulx < 8 && lrx != 8 && lrx >= 8 && gfx_tiles.image_width == gfx_rdp.main_width;
    ulx -= 8;
    lrx -= 8;
    if (cut) {
        // A copy of the picture: the part cut off on the left moves the texture.
        s32 lost = -ulx;
        // lost is in quarter pixels and the step in 1/1024 texel, so dividing by 128 gives 1/32
        // texels: 8 lost quarters at a step of 1024 move the texture by 64, two whole texels.
        if (flip) t = (s16)(t + dtdy * lost / 128);
        else s = (s16)(s + (copy ? dsdx / 4 : dsdx) * lost / 128);
        ulx = 0;
    }
    if (gfx_fbfx_rect((u32)(ulx < 0 ? 0 : ulx), (u32)uly, (u32)(lrx < 0 ? 0 : lrx), (u32)lry)) return;
    if (gfx_rdp.cimg_width == WIDE_IMAGE && gfx_rdp.cimg_address == gfx_fbfx_picture_address() &&
        gfx_fbfx_picture_address() != 0) {
        // Positions shrink from 576 to 288 columns, so the steps below grow by the inverse ratio,
        // 1024 becoming 2048 across. They are held to the 16-bit range the command uses.
        ulx = ulx * (s32)GAME_W / (s32)WIDE_IMAGE;
        lrx = lrx * (s32)GAME_W / (s32)WIDE_IMAGE;
        uly = uly * (s32)GAME_H / (s32)WIDE_IMAGE_ROWS;
        lry = lry * (s32)GAME_H / (s32)WIDE_IMAGE_ROWS;
        s32 ws = dsdx * (s32)WIDE_IMAGE / (s32)GAME_W, hs = dtdy * (s32)WIDE_IMAGE_ROWS / (s32)GAME_H;
        dsdx = ws > 32767 ? 32767 : ws < -32768 ? -32768 : ws;
        dtdy = hs > 32767 ? 32767 : hs < -32768 ? -32768 : hs;
    }
    gfx_log("  texrect othermode_l %08X h %08X combine %08X\n", gfx_rdp.othermode_l, gfx_rdp.othermode_h,
            gfx_rdp.combiner_id);
    // Colour image and depth image are the same memory here, so the rectangle aims at the depth
    // image; without the switch it is not drawn into the picture.
    if (gfx_rdp.zimg_address != 0 && gfx_rdp.cimg_address == gfx_rdp.zimg_address) {
        if (gfx_rdp.cimg_address != gfx_fbfx_picture_address()) {
            gfx_flush_triangles();
            gfx_soft_restore_depth();
        }
        if (!gfx_switch(GFX_SW_ZIMGRECT)) return;
    }

    u32 saved_id = gfx_rdp.combiner_id;
    if (copy) {
        // Copy mode bypasses the combiner, so a texel-only combine stands in for it, and a draw
        // state built for another one is dropped.
        gfx_rdp.combiner_id = COPY_CC_ID;
        if (saved_id != COPY_CC_ID) gfx_rdp.draw_state_valid = 0;
        // Copy rectangles include their last pixel, so the exclusive edges used from here on lie
        // one pixel, four quarters, further.
        lrx += 4;
        lry += 4;
        dsdx /= 4;
    } else {
        // A rectangle ending within the last picture pixel is stretched to the full edge, 288 * 4
        // = 1152 or 216 * 4 = 864. On a target 1152 pixels wide, 1148 would leave four columns
        // uncovered.
        if (lrx >= 1148 && lrx <= 1151) lrx = 1152;
        if (lry >= 860 && lry <= 863) lry = 864;
    }

    // The texture at the corners.
    s32 sx = dsdx, ty = dtdy, across = lrx - ulx, down = lry - uly;
    if (flip) {
        sx = -sx;
        ty = -ty;
        s32 swap = across;
        across = down;
        down = swap;
    }
    R.corner[0].s = s;
    R.corner[0].t = t;
    // Quarter pixels times a 1/1024 texel step, over 128, gives 1/32 texels: 160 quarters at 1024
    // add 1280, which is 40 texels.
    R.corner[1].s = ((s32)s * 128 + across * sx) >> 7;
    R.corner[1].t = ((s32)t * 128 + down * ty) >> 7;

    if ((lry < uly || lrx < ulx) && !gfx_switch(GFX_SW_TEXRECTINV)) {
        // Copy mode may have replaced the combiner id above, so this exit has to put it back too.
        gfx_rdp.combiner_id = saved_id;
        return;
    }
    // Noted after the copy-mode division, so a copy step of 4096 counts as exact. Flipped
    // rectangles get 0, which switches off the 1:1 correction in gfx_draw_2d_rect.
    R.exact_s = flip ? 0 : dsdx == EXACT_STEP ? 1 : dsdx == -EXACT_STEP ? -1 : 0;
    R.exact_t = flip ? 0 : dtdy == EXACT_STEP ? 1 : dtdy == -EXACT_STEP ? -1 : 0;

    bool zrect = gfx_zrect_enabled();
    u32 l = gfx_rdp.othermode_l;
    RectForm form = FORM_COLOUR;
    if (zrect && !flip && (l & GFX_OM_L_ZSRC_PRIM) && (l & GFX_OM_L_Z_UPDATE) && !(gfx_rdp.othermode_h & GFX_OM_H_COPY_FILL))
        form = (l & GFX_OM_L_FORCE_BLEND) && gfx_blender_keeps_picture() ? FORM_DEPTH_ONLY : FORM_COLOUR_AND_DEPTH;

    // A clamped and mirrored direction whose mask covers the tile keeps its
    // mirror for the rectangle.
    GfxTileDescriptor& tile = gfx_tiles.tile[0];
    u8 saved_cms = tile.eff_cms, saved_cmt = tile.eff_cmt;
    if (zrect) {
        s32 tw = (s32)(tile.lrs >> 2) - (s32)(tile.uls >> 2) + 1, th = (s32)(tile.lrt >> 2) - (s32)(tile.ult >> 2) + 1;
        // A mirrored pair spans 2 << masks texels; when it covers the tile, clamping stops the
        // coordinate before the pattern repeats. Mask 5 covers tiles up to 64 texels wide, but not
        // 65.
        if (tile.cms == 3 && tile.masks >= 1 && tile.masks <= 14 && (2 << tile.masks) >= tw) tile.eff_cms = tile.cms;
        if (tile.cmt == 3 && tile.maskt >= 1 && tile.maskt <= 14 && (2 << tile.maskt) >= th) tile.eff_cmt = tile.cmt;
    }

    if (form == FORM_DEPTH_ONLY) {
        // The 2D drawer stands aside (the picture keeps its colour); the
        // software rectangle writes the depth.
        gfx_soft_set_rect_blend(1);
        gfx_draw_2d_rect(ulx, uly, lrx, lry);
        gfx_soft_set_rect_blend(0);
        gfx_rect_depth(ulx, uly, lrx, lry, s, t, dsdx, dtdy);
    } else {
        const u8* c0 = gfx_rdp.cycle[0];
        // Entries 1 and 5 are slot 1, the subtracted input, of the colour and alpha combines. A
        // texel there is handed over as a full selector program rather than through the corner
        // colours alone.
        bool texel_b = c0[1] == 1 || c0[1] == 2 || c0[5] == 1 || c0[5] == 2;
        if (gfx_cycle_type() == GFX_CYCLE_ONE && zrect && texel_b) {
            s16 program[GFX_SOFT_2D_SELECTORS];
            gfx_rect_program(program);
            gfx_soft_set_2d_program(program, (l & 3) == 1 ? gfx_rdp.blend_alpha : 0);
            gfx_draw_2d_rect(ulx, uly, lrx, lry);
            // The program stays in force until removed, so it is cleared before another rectangle
            // can be drawn with it.
            gfx_soft_set_2d_program(nullptr, 0);
        } else {
            gfx_draw_2d_rect(ulx, uly, lrx, lry);
        }
        if (form == FORM_COLOUR_AND_DEPTH) gfx_rect_depth(ulx, uly, lrx, lry, s, t, dsdx, dtdy);
    }
    tile.eff_cms = saved_cms;
    tile.eff_cmt = saved_cmt;
    if (gfx_rdp.combiner_id != saved_id) gfx_rdp.draw_state_valid = 0;
    gfx_rdp.combiner_id = saved_id;
}

// Picks the path by the kind of colour image. The main picture returns early, while the paths that
// may write into RAM go on to the row-read count at the end.
void gfx_texrect(u32 ulx, u32 uly, u32 lrx, u32 lry, u32 tile, s16 s, s16 t, s16 dsdx, s16 dtdy, int flip) {
    switch (gfx_rdp.cimg_kind) {
    case GFX_CIMG_MAIN:
        gfx_texrect_picture((s32)ulx, (s32)uly, (s32)lrx, (s32)lry, tile, s, t, dsdx, dtdy, flip);
        return;
    case GFX_CIMG_RAM8:
        gfx_texrect_blur(ulx, uly, lrx, lry, s, t, dsdx, dtdy, flip);
        break;
    default:
        // Other kinds of colour image are written in software only while RAM images are switched
        // on; otherwise the rectangle is dropped.
        if (gfx_ram_images_mode()) gfx_texrect_into_ram(ulx, uly, lrx, lry, tile, s, t, dsdx, dtdy, flip);
        break;
    }
    // The game may be waiting for this draw into its RAM.
    gfx_count_depth_row_read();
}
