// Frame-buffer read-back and image effects. Each operation drains the queued
// drawing first (its own reason code for the drain statistics); those that
// read the whole picture also wait for the worker's posted job. Colour
// divisions by 255 here are plain integer divisions: these run a few times a
// frame and their products can be negative before the clamp.
#include "gfx/soft/soft_fbfx.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "gfx/gfx_frame.h"
#include "gfx/gfx_log.h"
#include "gfx/soft/soft_backend.h"
#include "gfx/soft/soft_batch.h"
#include "gfx/soft/soft_worker.h"
#include "port.h"

// Works on whole pictures with the CPU, one pixel at a time. The composite, the screen save, the
// image pass, the tint and the screenshot use the main target's 32-bit colour words, while the
// background copy and the coverage marking use whatever target is current. An operation that
// changes the picture first drains, checks its buffers and carries out a pending clear where it
// applies, then loops over its pixels and sets main_drawn_outside_scene in the shared frame state.
// Scaling takes one source pixel per result pixel, without filtering. The picture-file writer
// depends on no target; the screenshot routine passes it the main colour buffer.
enum {
    FBFX_DRAIN_COMPOSITE = 4388,
    FBFX_DRAIN_SAVE = 4857,
    FBFX_DRAIN_IMAGE_OVER = 4925,
    FBFX_DRAIN_MONO = 4979,
    FBFX_DRAIN_BG = 5009,
    FBFX_DRAIN_PPM = 5827,
};

// Queued drawing finished and no worker job left writing the picture.
static void fbfx_settle(s32 reason) {
    // The join follows the drain, so work handed to the worker while draining would be waited for
    // as well.
    gfx_soft_drain(reason);
    if (gfx_worker_is_on()) gfx_worker_join();
}

static const SoftTarget& fbfx_main() { return gfx_soft_targets.target[GFX_SOFT_MAIN]; }

// With lo greater than hi the result is not a valid index, so callers that pass size - 1 must
// reject sizes of zero or less beforehand.
static s32 fbfx_clamp(s32 v, s32 lo, s32 hi) { return v < lo ? lo : v > hi ? hi : v; }

// ---------------------------------------------------------------------------
// Overlay composite

void gfx_soft_composite_overlay() {
    gfx_soft_drain(FBFX_DRAIN_COMPOSITE);
    const SoftTarget& m = fbfx_main();
    const SoftTarget& s = gfx_soft_targets.target[GFX_SOFT_SECOND];
    if (s.colour == nullptr || m.colour == nullptr || s.width <= 0 || s.height <= 0) return;
    const u32 t0 = gfx_now_us();
    // A clear still pending has to happen before the overlay goes down, or it would wipe the
    // composed pixels later.
    gfx_soft_clear_if_pending();

    if (m.width == s.width && m.height == s.height) {
        const u32 n = (u32)m.width * (u32)m.height;
        // The alpha byte is only a yes or no here: a pixel with alpha 1 replaces the main one as
        // completely as one with alpha 255, with no blending.
        for (u32 i = 0; i < n; i++)
            if (s.colour[i] >> 24) m.colour[i] = s.colour[i];
    } else {
        // Columns mapped once for every row; any side up to the largest target.
        u16 column[GFX_SOFT_MAX_SIDE];
        // Since c is below m.width, the result is below s.width. With a main width of 640 and a
        // second width of 320, column 3 gives 3 * 320 / 640 = 1.
        for (s32 c = 0; c < m.width; c++) column[c] = (u16)gfx_soft_scale_index(c, m.width, s.width);
        for (s32 r = 0; r < m.height; r++) {
            const u32* src = s.colour + (size_t)gfx_soft_scale_index(r, m.height, s.height) * s.width;
            u32* dst = m.colour + (size_t)r * m.width;
            for (s32 c = 0; c < m.width; c++) {
                const u32 p = src[column[c]];
                if (p >> 24) dst[c] = p;
            }
        }
    }

    // The memset must come after the copy, and it is what makes second_known_clear true. The early
    // return above leaves both flags and pixels as they were.
    memset(s.colour, 0, (size_t)s.width * (size_t)s.height * 4);
    gfx_soft_targets.second_known_clear = 1;
    gfx_soft_frame.scene_in_second = 0;
    gfx_soft_frame.main_drawn_outside_scene = 1;
    gfx_task_costs.cost[GFX_COST_COMP] += gfx_now_us() - t0;
}

// ---------------------------------------------------------------------------
// The screen saved into RAM and drawn back over it

void gfx_soft_save_screen_rgba16(u16* dst, s32 w, s32 h) {
    fbfx_settle(FBFX_DRAIN_SAVE);
    const SoftTarget& m = fbfx_main();
    if (m.colour == nullptr || m.width <= 0 || m.height <= 0 || w <= 0 || h <= 0) return;
    gfx_soft_clear_if_pending();
    gfx_log("  fbfx: the screen saved to %p (%dx%d)\n", (void*)dst, (int)w, (int)h);
    u8* out = (u8*)dst;
    // Counts over the result and looks up the source, so dst is filled without gaps whatever the
    // two sizes are. It must have room for w * h * 2 bytes.
    for (s32 i = 0; i < h; i++) {
        const u32* row = m.colour + (size_t)gfx_soft_scale_index(i, h, m.height) * m.width;
        for (s32 j = 0; j < w; j++, out += 2) {
            // The alpha bit always comes out as 1. Opaque red 0xFFFF0000 becomes 0xF801, stored as
            // the bytes F8 and 01.
            const u16 v = gfx_soft_rgba16_from_colour(row[gfx_soft_scale_index(j, w, m.width)]);
            out[0] = (u8)(v >> 8);  // the game reads its images big-endian
            out[1] = (u8)v;
        }
    }
}

s32 gfx_soft_cc_input_value(s32 selector, s32 slot, s32 texel, s32 texel_alpha, s32 prim,
                            s32 prim_alpha, s32 env, s32 env_alpha, s32 lod_fraction) {
    // Slot C has a wider selector range than the others: it can also pick the alphas (7 to 12) and
    // the LOD fraction (14) as a colour factor. That is why it is decoded apart, and its selector
    // 6 gives 0.
    if (slot == 2) {
        switch (selector) {
        case 0: case 1: case 2: return texel;
        case 3: return prim;
        case 4: return 255;
        case 5: return env;
        case 7: case 8: case 9: return texel_alpha;
        case 10: return prim_alpha;
        case 11: return 255;
        case 12: return env_alpha;
        case 14: return lod_fraction;
        default: return 0;
        }
    }
    // Selector 6 means the constant one only in slots A and D; in slot B it falls through to 0.
    if (selector == 6 && (slot == 0 || slot == 3)) return 255;
    switch (selector) {
    case 0: case 1: case 2: return texel;
    case 3: return prim;
    case 4: return 255;
    case 5: return env;
    default: return 0;
    }
}

// One alpha input of the image-over blend (slot 2 is C).
static s32 fbfx_alpha_input(s32 selector, s32 slot, s32 texel_alpha, s32 prim_alpha,
                            s32 env_alpha, s32 lod_fraction) {
    // Selectors 0 and 6 change meaning with the slot, so the slot must be passed correctly: in C
    // they give 0 and the LOD fraction, elsewhere the texel alpha and 255.
    switch (selector) {
    case 0: return slot == 2 ? 0 : texel_alpha;
    case 1: case 2: return texel_alpha;
    case 3: return prim_alpha;
    case 4: return 255;
    case 5: return env_alpha;
    case 6: return slot == 2 ? lod_fraction : 255;
    default: return 0;
    }
}

static s32 fbfx_image_index(float origin, float centre, float frame_start, float step, s32 size) {
    // centre and frame_start are in the same 320 x 240 units, and step is texels per unit.
    // Positions outside the image repeat its edge texel.
    return fbfx_clamp((s32)(origin + (centre - frame_start) * step), 0, size - 1);
}

void gfx_soft_draw_image_over(const u16* image, s32 iw, s32 ih, const u8* sel, float frame_x0,
                              float frame_y0, float frame_x1, float frame_y1, float image_x,
                              float image_y, float step_x, float step_y, const u8* prim,
                              const u8* env, u8 lod_fraction, s32 blend) {
    fbfx_settle(FBFX_DRAIN_IMAGE_OVER);
    const SoftTarget& m = fbfx_main();
    if (image == nullptr || m.colour == nullptr || iw <= 0 || ih <= 0) return;
    gfx_soft_clear_if_pending();

    const s32 W = m.width, H = m.height;
    // Factors from 320 x 240 units to target pixels. At a width of 640, sx is 2, and a frame_x0 of
    // 10 gives x0 = (s32)20.5 = 20.
    const float sx = (float)W / 320.0f, sy = (float)H / 240.0f;
    s32 x0 = (s32)(0.5f + sx * frame_x0), x1 = (s32)(0.5f + sx * frame_x1);
    s32 y0 = (s32)(0.5f + sy * frame_y0), y1 = (s32)(0.5f + sy * frame_y1);
    // Clipping only limits which pixels are visited. The texel lookup below still measures from
    // the unclipped frame_x0 and frame_y0, so the image does not shift at a screen edge.
    if (x0 < 0) x0 = 0;
    if (y0 < 0) y0 = 0;
    if (x1 > W) x1 = W;
    if (y1 > H) y1 = H;

    const u8* bytes = (const u8*)image;
    for (s32 y = y0; y < y1; y++) {
        // Samples at the pixel centre. In the example of width 640 and frame_x0 10, with image_x 0
        // and step_x 1, pixel 20 has its centre at 20.5 / 2 = 10.25 and takes texel 0; pixel 22,
        // at 11.25, takes texel 1.
        const s32 v = fbfx_image_index(image_y, ((float)y + 0.5f) / sy, frame_y0, step_y, ih);
        u32* row = m.colour + (size_t)y * W;
        for (s32 x = x0; x < x1; x++) {
            const s32 u = fbfx_image_index(image_x, ((float)x + 0.5f) / sx, frame_x0, step_x, iw);
            const u8* p = bytes + ((size_t)v * iw + u) * 2;
            const u32 texel = gfx_soft_colour_from_rgba16((u32)p[0] << 8 | p[1]);
            // The converted colour is always opaque, so the texel's own alpha has to be taken from
            // the raw low byte.
            const s32 T = (p[1] & 1) ? 255 : 0;
            s32 channel[3];
            for (int k = 0; k < 3; k++) {
                const s32 shift = 16 - 8 * k;
                const s32 t = (s32)(texel >> shift) & 0xFF;
                s32 in[4];
                for (int slot = 0; slot < 4; slot++)
                    in[slot] = gfx_soft_cc_input_value(sel[slot], slot, t, T, prim[k], prim[3],
                                                       env[k], env[3], lod_fraction);
                // This is (A - B) * C / 255 + D. With A 200, B 50, C 128 and D 10 it gives 19200 /
                // 255 = 75, plus 10 = 85. With A 0, B 100, C 255 and D 60 it gives -40, which the
                // clamp turns into 0.
                channel[k] = fbfx_clamp(in[3] + in[2] * (in[0] - in[1]) / 255, 0, 255);
            }
            if (blend) {
                s32 a[4];
                for (int slot = 0; slot < 4; slot++)
                    a[slot] = fbfx_alpha_input(sel[4 + slot], slot, T, prim[3], env[3], lod_fraction);
                const u32 va = (u32)fbfx_clamp(a[3] + a[2] * (a[0] - a[1]) / 255, 0, 255);
                const u32 old = row[x];
                for (int k = 0; k < 3; k++) {
                    const u32 o = (old >> (16 - 8 * k)) & 0xFF;
                    // Both weights add up to 255, so the result stays within a byte. A channel of
                    // 200 at alpha 51 over an old 100 gives (10200 + 20400) / 255 = 120.
                    channel[k] = (s32)(((u32)channel[k] * va + (255 - va) * o) / 255);
                }
            }
            row[x] = 0xFF000000u | (u32)channel[0] << 16 | (u32)channel[1] << 8 | (u32)channel[2];
        }
    }
    gfx_soft_frame.main_drawn_outside_scene = 1;
}

// ---------------------------------------------------------------------------
// Monochrome tint

void gfx_soft_mono_filter(const u8* prim, const u8* env) {
    fbfx_settle(FBFX_DRAIN_MONO);
    const SoftTarget& m = fbfx_main();
    if (m.colour == nullptr) return;
    gfx_soft_clear_if_pending();
    const s32 a = prim[3];
    // At zero strength the mix would return the old colours, so the picture is left alone and not
    // flagged as drawn.
    if (a == 0) return;

    // The tint of each of the 256 luminances is the same for every pixel.
    u8 tint[3][256];
    // Luminance 0 gives env and 255 gives prim. The difference may be negative: env 200, prim 100
    // and luminance 128 give 200 - 50 = 150.
    for (s32 l = 0; l < 256; l++)
        for (int k = 0; k < 3; k++)
            tint[k][l] = (u8)fbfx_clamp(env[k] + l * (prim[k] - env[k]) / 255, 0, 255);

    const u32 n = (u32)m.width * (u32)m.height;
    for (u32 i = 0; i < n; i++) {
        const u32 c = m.colour[i];
        // Only the top five bits of each channel count. A grey of 128 becomes 16 in each, so the
        // luminance is 112 * 255 / 217 = 131; the largest value, 255, still fits the table.
        const u32 r5 = (c >> 19) & 31, g5 = (c >> 11) & 31, b5 = (c >> 3) & 31;
        // The weights 1, 2, 4 sum to 7; 7 x 31 = 217 maps to 255.
        const u32 l = (b5 + 2 * r5 + 4 * g5) * 255 / 217;
        u32 out = 0xFF000000u;
        for (int k = 0; k < 3; k++) {
            const u32 shift = 16 - 8 * k;
            const u32 old = (c >> shift) & 0xFF;
            out |= (((255 - (u32)a) * old + (u32)a * tint[k][l]) / 255) << shift;
        }
        m.colour[i] = out;
    }
    gfx_soft_frame.main_drawn_outside_scene = 1;
}

// ---------------------------------------------------------------------------
// Background copy and coverage

void gfx_soft_mark_covered(s32 x0, s32 y0, s32 x1, s32 y1) {
    const SoftCurrentTarget& c = gfx_soft_current;
    // The map may be written only while it belongs to the current colour buffer; otherwise the
    // marks would describe another picture.
    if (c.crack_map == nullptr || c.crack_colour != c.colour || c.colour == nullptr) return;
    // The map holds one byte per pixel. The product is taken in 64 bits so that it cannot wrap and
    // let a map that is too small pass.
    if ((u64)gfx_soft_frame.crack_size < (u64)c.width * (u64)c.height) return;
    if (x0 < 0) x0 = 0;
    if (y0 < 0) y0 = 0;
    if (x1 > c.width) x1 = c.width;
    if (y1 > c.height) y1 = c.height;
    // An empty box must stop here: a negative width cast to size_t would make the memset enormous.
    if (x1 <= x0 || y1 <= y0) return;
    for (s32 y = y0; y < y1; y++) memset(c.crack_map + (size_t)y * c.width + x0, 1, (size_t)(x1 - x0));
}

void gfx_soft_draw_bg(const void* image, s32 iw, s32 ih, s32 palette_mode, float image_x,
                      float image_y, float step_x, float step_y, const u8* palette, s32 x0, s32 y0,
                      s32 x1, s32 y1) {
    gfx_soft_drain(FBFX_DRAIN_BG);
    if (ih <= 0 || iw <= 0 || image == nullptr || (palette_mode == 1 && palette == nullptr)) return;
    const SoftCurrentTarget& t = gfx_soft_current;
    if (t.colour == nullptr) return;

    // cx and cy count the columns and rows cut off at the left and top. With x0 10 and a scissor
    // starting at 30, cx is 20 and the first pixel drawn samples at image_x + 20.5 * step_x, as it
    // would without the scissor.
    const s32 cx = t.scissor[0] > x0 ? t.scissor[0] - x0 : 0;
    const s32 cy = t.scissor[1] > y0 ? t.scissor[1] - y0 : 0;
    x0 += cx;
    y0 += cy;
    // The scissor is the only limit on the writes below, so it must lie inside the target.
    if (x1 > t.scissor[2]) x1 = t.scissor[2];
    if (y1 > t.scissor[3]) y1 = t.scissor[3];
    if (t.colour == fbfx_main().colour) gfx_soft_clear_if_pending();
    // Marked after clipping, so the map matches the pixels written. The copy ignores the alpha bit
    // and fills the whole rectangle, so all of it counts as covered.
    gfx_soft_mark_covered(x0, y0, x1, y1);
    const u32 t0 = gfx_now_us();

    for (s32 r = 0; y0 + r < y1; r++) {
        const s32 v = fbfx_clamp((s32)(image_y + ((float)(cy + r) + 0.5f) * step_y), 0, ih - 1);
        u32* row = t.colour + (size_t)(y0 + r) * t.width;
        // u advances by repeated addition along the row, while v is computed afresh for each row.
        float u = image_x + ((float)cx + 0.5f) * step_x;
        for (s32 x = x0; x < x1; x++, u += step_x) {
            const size_t at = (size_t)v * iw + fbfx_clamp((s32)u, 0, iw - 1);
            u32 p;
            if (palette_mode == 1) {
                const u8* e = palette + 2 * ((const u8*)image)[at];
                p = (u32)e[0] << 8 | e[1];
            } else {
                p = ((const u16*)image)[at];
            }
            row[x] = gfx_soft_colour_from_rgba16(p);
        }
    }
    gfx_soft_frame.main_drawn_outside_scene = 1;
    gfx_task_costs.cost[GFX_COST_2D] += gfx_now_us() - t0;
}

// ---------------------------------------------------------------------------
// Picture files

bool gfx_soft_write_picture_file(const char* path, SoftPictureFile kind, const void* pixels,
                                 u8 texels16, s32 width, s32 height) {
    const int fd = port_open_out(path, 1);
    if (fd < 0) return false;
    FILE* f = fdopen(fd, "wb");
    if (f == nullptr) {
        // close may change errno, so the reason fdopen failed is kept across it.
        const int e = errno;
        close(fd);
        errno = e;
        return false;
    }
    // Asked while the descriptor is still open, because fclose closes it too. The answer keeps the
    // cleanup from unlinking a path that is not a regular file.
    const bool regular = port_fd_is_regular(fd);
    const bool rgb = kind == GFX_SOFT_PPM_RGB;
    bool ok = fprintf(f, rgb ? "P6\n%d %d\n255\n" : "P5\n%d %d\n255\n", width, height) > 0;
    u8 buffer[3 * 256];
    u32 filled = 0;
    const u32 n = (u32)width * (u32)height;
    for (u32 i = 0; i < n && ok; i++) {
        u32 c;
        if (texels16) {
            const u16 t = ((const u16*)pixels)[i];
            c = gfx_soft_texel16_high[t >> 8] | gfx_soft_texel16_low[t & 0xFF];
        } else {
            c = ((const u32*)pixels)[i];
        }
        if (rgb) {
            buffer[filled++] = (u8)(c >> 16);
            buffer[filled++] = (u8)(c >> 8);
            buffer[filled++] = (u8)c;
        } else {
            buffer[filled++] = (u8)(c >> 24);
        }
        // Flushes when a further RGB pixel might not fit: after 256 pixels (768 bytes) for a PPM,
        // after 766 bytes for a PGM.
        if (filled + 3 > sizeof buffer) {
            ok = fwrite(buffer, 1, filled, f) == filled;
            filled = 0;
        }
    }
    if (ok && filled != 0) ok = fwrite(buffer, 1, filled, f) == filled;
    // Taken before fclose, which can overwrite errno. The file is closed even after a failed
    // write, but the first error is the one reported.
    int e = ok ? 0 : errno;
    // The data reach the file only at the close: a full disk shows there.
    if (fclose(f) != 0 && ok) {
        ok = false;
        e = errno;
    }
    if (!ok) {
        // A picture cut short is not left behind.
        if (regular) unlink(path);
        // Set last, since unlink may have changed it; the caller's log message relies on this
        // value.
        errno = e;
    }
    return ok;
}

bool gfx_soft_write_ppm(const char* path) {
    gfx_soft_drain(FBFX_DRAIN_PPM);
    const SoftTarget& m = fbfx_main();
    if (m.colour == nullptr) {
        gfx_print("gfx_soft: screenshot %s not written: no picture\n", path);
        return false;
    }
    // The 0 marks the pixels as 32-bit words, so the 16-bit texel tables are not used.
    if (!gfx_soft_write_picture_file(path, GFX_SOFT_PPM_RGB, m.colour, 0, m.width, m.height)) {
        gfx_print("gfx_soft: screenshot %s not written: %s\n", path, strerror(errno));
        return false;
    }
    return true;
}
