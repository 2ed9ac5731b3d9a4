// Flat pictures on the screen: one texture load and one texture rectangle
// each, written straight into the caller's display list.
#include "game/frontend/sprite.h"

#include "game/core/dl_cache.h"
#include "game/core/texture.h"
#include "game/core/view.h"
#include "game/flow/frame_draw.h"
#include "game/flow/frame_state.h"
#include "game/player/player_state.h"
#include "port_ram.h"

// Draws pictures by appending commands to a display list; each function returns the advanced list
// pointer, which the caller must carry on with. sprite_draw copies the picture's description into
// sprite_source and loads its texture; sprite_place then sizes a rectangle from that same source,
// emits it and advances the animation. Because source and rectangle are shared, a picture's load
// and placement must not be interrupted by another picture. Pictures in the world also need
// sprite_updateViewMatrices to have run for the current view. Multipart pictures load and place
// each part themselves.
float overlay_screenScaleX = 1.0f, overlay_screenScaleY = 1.0f;

GAME_BSS SpriteSource sprite_source;
GAME_BSS u32 sprite_lastTexture;
GAME_BSS u32 sprite_paletteMode;
GAME_BSS u8 sprite_colour[3];
// While this is non-zero, sprite_emitRect leaves out the colour command, so sprite_colour and the
// alpha have no effect.
GAME_BSS u8 sprite_modeFlag;
GAME_BSS SpriteRect sprite_rect;
GAME_BSS2 FloatMatrix sprite_viewMatrices[SPRITE_VIEWS];

const DisplayListCommand sprite_renderStateList[] = {
    {dl_word(DL_OP_TEXTURE, 0x000002), 0xFFFFFFFF}, {dl_word(DL_OP_PIPE_SYNC), 0},          {dl_word(DL_OP_COMBINE, 0xFFB3FF), 0xFF64FE7F}, {dl_word(DL_OP_BLEND_COLOUR), 32},
    {dl_word(DL_OP_GEOMETRY_MODE, 0xEEFFFF), 0},          {dl_word(DL_OP_OTHER_MODE, 0x002C0F), 0x0055307C}, {dl_word(DL_OP_ENDDL), 0},
};
static const DisplayListCommand sprite_emptyList[] = {{dl_word(DL_OP_ENDDL), 0}};

// By pixel size: load-block increment and shift, line bytes per texel,
// load-block texel size.
static const u8 sprite_sizeIncrement[4] = {3, 1, 0, 0};
static const u8 sprite_sizeShift[4] = {2, 1, 0, 0};
static const u8 sprite_sizeLineBytes[4] = {1, 1, 2, 2};
static const u8 sprite_sizeLoad[4] = {2, 2, 2, 3};

enum : s32 { SPRITE_FORMAT_CI = 2, SPRITE_FORMAT_RGBA_I4 = 5 };

static u32 sprite_maskBits(u32 size) {
    // Finds the smallest power of two that holds the size, and at least 1: 32 gives 5, 48 gives 6,
    // and 0 or 1 gives 1.
    u32 m = 1;
    while ((1u << m) < size) m++;
    return m;
}

DisplayListCommand* sprite_beginRenderState(DisplayListCommand* gfx) {
    sprite_lastTexture = 0;
    return dl_emit(gfx, dl_word(DL_OP_DL), (u32)(uintptr_t)sprite_renderStateList);
}

DisplayListCommand* sprite_emitRenderState(DisplayListCommand* gfx) {
    sprite_modeFlag = 0;
    // The called list holds nothing but its end, so this adds no state of its own; what counts is
    // clearing sprite_modeFlag, which brings the colour command back.
    return dl_emit(gfx, dl_word(DL_OP_DL), (u32)(uintptr_t)sprite_emptyList);
}

void sprite_setSource(const SpriteInfo* info, s32 frame, SpriteParams* params) {
    sprite_source.width = info->width;
    sprite_source.height = info->height;
    sprite_source.format = info->format;
    sprite_source.pixelSize = info->pixelSize;
    sprite_source.frameCount = info->frameCount;
    // A small value is a texture number. A larger one is the address of a table with one texture
    // per frame, and the frame is counted in 1/256 steps: frame 600 picks entry 2.
    if (info->texture < 0x10000000)
        sprite_source.texture = info->texture;
    else
        sprite_source.texture = ((const u32*)(uintptr_t)info->texture)[frame / 256];
    // The parameters point at the shared source, so what they see changes with the next call of
    // this function.
    if (params != nullptr) params->source = &sprite_source;
}

// Loads one frame as a block, describes it as a tile, and adds a second tile or a palette when the
// format needs it. The line is the place in texture memory, in 64-bit words.
DisplayListCommand* sprite_emit(DisplayListCommand* gfx, const SpriteSource* source, s32 line, s32 tile, s32 frame,
                                s32 sOffset, s32 clamp, s32 sOrigin, s32 tOrigin, s32 loadFlags) {
    u32 size = source->pixelSize & 3, format = source->format;
    s32 width = source->width, height = source->height;
    u32 address = texture_getAddress((s32)source->texture, nullptr, loadFlags, 0);
    // Stored before the frame offset is added, so that callers can compare it with
    // SPRITE_TEXTURE_MISSING.
    sprite_lastTexture = address;
    s32 texels = width * height + (format == SPRITE_FORMAT_RGBA_I4 ? width * height / 4 : 0);
    // The block is counted in load texels. A 4-bit picture of 32 x 32 gives (3 + 1024) >> 2 = 256
    // units of 16 bits, so its frames lie 512 bytes apart.
    s32 n = (sprite_sizeIncrement[size] + texels) >> sprite_sizeShift[size];
    if (source->frameCount != 0 && address != SPRITE_TEXTURE_MISSING) address += (u32)(frame * n * 2);
    u32 maskS = sprite_maskBits((u32)width), maskT = sprite_maskBits((u32)height);
    u32 formatBits = format == SPRITE_FORMAT_RGBA_I4 ? 0 : format << 21;
    u32 loadBits = formatBits | (u32)sprite_sizeLoad[size] << 19;
    gfx = dl_emit(gfx, dl_word(DL_OP_PIPE_SYNC), 0);
    gfx = dl_emit(gfx, dl_word(DL_OP_SET_TEXTURE_IMAGE) | loadBits, address);
    gfx = dl_emit(gfx, dl_word(DL_OP_SET_TILE) | loadBits | (u32)line, 0x07000000);
    // The count is stored less one and limited to 2047, the largest the command is given here; 256
    // units give 0x070FF000.
    gfx = dl_emit(gfx, dl_word(DL_OP_LOAD_BLOCK), n - 1 >= 2047 ? 0x077FF000 : 0x07000000 | (u32)(n - 1) << 12);
    s32 w = size == 0 ? width / 2 : width;
    u32 clampMask = (u32)clamp << 18 | maskT << 14 | (u32)clamp << 8 | maskS << 4;
    // The tile's line length is rounded up to whole 64-bit words: 32 texels take 2 words at 4 bits
    // and 8 words at 16 bits. At 32 bits it is also 8, since the hardware splits such texels over
    // two halves of texture memory.
    gfx = dl_emit(gfx, dl_word(DL_OP_SET_TILE) | formatBits | size << 19 | (u32)((w * sprite_sizeLineBytes[size] + 7) >> 3) << 9 | (u32)line,
                     (u32)tile << 24 | clampMask);
    // Tile corners are in quarter texels, 12 bits each, and the lower right one is inclusive,
    // hence the - 1.
    u32 corner0 = (u32)(sOffset + sOrigin * 4) << 12 | (u32)(tOrigin * 4);
    u32 corner1 = (u32)(sOffset + (width + sOrigin - 1) * 4) << 12 | (u32)((height + tOrigin - 1) * 4);
    gfx = dl_emit(gfx, dl_word(DL_OP_TILE_SIZE) | (corner0 & 0xFFFFFF), (u32)tile << 24 | (corner1 & 0xFFFFFF));
    // The 4-bit plane lies directly behind the 16-bit one. For 32 x 32 that is 32 * 32 / 4 = 256
    // words further on, and it becomes tile + 1 with the same corners.
    if (format == SPRITE_FORMAT_RGBA_I4) {
        gfx = dl_emit(gfx, dl_word(DL_OP_SET_TILE, 0x800000) | (u32)((w / 2 + 7) >> 3) << 9 | (u32)(line + w * height / 4),
                         (u32)(tile + 1) << 24 | clampMask);
        gfx = dl_emit(gfx, dl_word(DL_OP_TILE_SIZE) | (corner0 & 0xFFFFFF), (u32)(tile + 1) << 24 | (corner1 & 0xFFFFFF));
    }
    if (format == SPRITE_FORMAT_CI) {
        // The palette follows the pixels: 512 bytes after the start for 32 x 32 at 4 bits, 1024 at
        // 8 bits. Then 16 or 256 colours are loaded, after a sync that waits for the pixel load.
        gfx = dl_emit(gfx, dl_word(DL_OP_SET_TEXTURE_IMAGE, 0x100000), address + (size == 0 ? 4u : 8u) * (u32)(width * height) / 8);
        gfx = dl_emit(gfx, dl_word(DL_OP_LOAD_SYNC), 0);
        gfx = dl_emit(gfx, dl_word(DL_OP_LOAD_TLUT), size == 0 ? 0x0603C000 : 0x063FC000);
        sprite_paletteMode = SPRITE_PALETTE_MODE;
    } else {
        sprite_paletteMode = 0;
    }
    return gfx;
}

DisplayListCommand* sprite_draw(DisplayListCommand* gfx, const SpriteInfo* info, s32 frame, SpriteParams* params,
                                s32 line, s32 tile, s32 sOffset, s32 clamp, s32 loadFlags) {
    return sprite_drawScaled(gfx, info, frame, params, line, tile, sOffset, clamp, SPRITE_ORIGIN, SPRITE_ORIGIN,
                             loadFlags);
}

DisplayListCommand* sprite_drawScaled(DisplayListCommand* gfx, const SpriteInfo* info, s32 frame, SpriteParams* params,
                                      s32 line, s32 tile, s32 sOffset, s32 clamp, s32 sOrigin, s32 tOrigin,
                                      s32 loadFlags) {
    if (info == nullptr) return gfx;  // no image: nothing to load
    sprite_setSource(info, frame, params);
    // The frame is 0 here because sprite_setSource has already used it to choose the texture.
    return sprite_emit(gfx, &sprite_source, line, tile, 0, sOffset, clamp, sOrigin, tOrigin, loadFlags);
}

// Centres the rectangle on x, y and tells whether it overlaps the current view. It measures
// sprite_source, so the picture must be the last one set. A zero scale returns false and leaves
// the previous rectangle in place.
bool sprite_computeRect(const SpriteParams* params, float scaleX, float scaleY, float x, float y, float divisor) {
    if (params->scaleX == 0 || params->scaleY == 0) return false;
    SpriteRect& r = sprite_rect;
    r.scaleX = params->scaleX * overlay_screenScaleX * scaleX;
    r.scaleY = params->scaleY * overlay_screenScaleY * scaleY;
    r.divisor = divisor;
    // 32 texels at scale 2048 with divisor 4096 are 16 pixels wide.
    r.width = sprite_source.width * r.scaleX / divisor;
    r.height = sprite_source.height * r.scaleY / divisor;
    r.left = x - r.width / 2;
    r.top = y - r.height / 2;
    const View* view = view_get(game_currentView);
    return r.left < view->right && r.left + r.width > view->left && r.top < view->bottom &&
           r.top + r.height > view->top;
}

// A texture rectangle on tile 0 (corners in quarter pixels): a corner left
// or above the screen is clamped at 0 and the texture moved on to match.
static DisplayListCommand* sprite_texRect(DisplayListCommand* gfx, s32 x0, s32 y0, s32 x1, s32 y1, s32 s, s32 t,
                                          s32 dsdx, s32 dtdy) {
    // Corners are in 1/4 pixel, steps in 1/1024 texel and s in 1/32 texel, which together make the
    // shift of 7. Ten pixels off the left, x0 = -40 with step 1024 moves s on by 320, ten texels.
    if (x0 < 0) s -= ((s32)(s16)x0 * (s32)(s16)dsdx) >> 7, x0 = 0;
    if (y0 < 0) t -= ((s32)(s16)y0 * (s32)(s16)dtdy) >> 7, y0 = 0;
    // Corners are cut to 12 bits below, so a negative one would come out as a large coordinate at
    // the far side.
    if (x1 < 0) x1 = 0;
    if (y1 < 0) y1 = 0;
    gfx = dl_emit(gfx, dl_word(DL_OP_TEXRECT) | (u32)(x1 & 0xFFF) << 12 | (u32)(y1 & 0xFFF), (u32)(x0 & 0xFFF) << 12 | (u32)(y0 & 0xFFF));
    gfx = dl_emit(gfx, dl_word(DL_OP_RDPHALF_1), (u32)(s & 0xFFFF) << 16 | (u32)(t & 0xFFFF));
    return dl_emit(gfx, dl_word(DL_OP_RDPHALF_2), (u32)(dsdx & 0xFFFF) << 16 | (u32)(dtdy & 0xFFFF));
}

DisplayListCommand* sprite_emitRect(DisplayListCommand* gfx, const SpriteParams* params) {
    SpriteRect& r = sprite_rect;
    // A scale under one unit would divide by 0: such a sprite is left out.
    if ((s32)r.scaleX == 0 || (s32)r.scaleY == 0) return gfx;
    // For a width under 2, left + (s32)(width - 1) would put the right edge on the left one.
    if (r.width < 2.0f) r.width = 2.0f;
    // 1024 is one texel per pixel. Scale 2048 with divisor 4096 gives 2048, two texels for each
    // pixel of a halved picture.
    s32 dsdx = (s32)r.divisor * 1024 / (s32)r.scaleX, dtdy = (s32)r.divisor * 1024 / (s32)r.scaleY;
    if (!sprite_modeFlag)
        gfx = dl_emit(gfx, dl_word(DL_OP_PRIM_COLOUR, 0x000100),
                         (u32)sprite_colour[0] << 24 | (u32)sprite_colour[1] << 16 | (u32)sprite_colour[2] << 8 | params->alpha);
    s32 left = (s32)r.left, top = (s32)r.top;
    // The rectangle starts on a whole pixel and the lost fraction goes into the texture start
    // instead. At full size, left = 10.25 gives pixel 10 and 32 - 8 = 24, three quarters of a
    // texel.
    s32 fracS = (s32)((32.0f - 32.0f * (r.left - left)) * r.divisor / r.scaleX);
    s32 fracT = (s32)((32.0f - 32.0f * (r.top - top)) * r.divisor / r.scaleY);
    // Texture coordinates begin at texel 256, so the tile must have been set up with the same
    // origin. Mirrored, they begin at the last texel, 256 + width - 1, and step backwards.
    s32 s = 256 * 32 + fracS, t = 256 * 32 + fracT;
    if (params->flags & SPRITE_MIRROR_X) s = (sprite_source.width + 255) * 32, dsdx = -dsdx;
    if (params->flags & SPRITE_MIRROR_Y) t = (sprite_source.height + 255) * 32 - fracT, dtdy = -dtdy;
    return sprite_texRect(gfx, left * 4, top * 4, (left + (s32)(r.width - 1)) * 4, (top + (s32)(r.height - 1)) * 4, s,
                          t, dsdx, dtdy);
}

// The parameters' animation phase moves on by the frame's steps.
static void sprite_animate(SpriteParams* params) {
    u32 count = sprite_source.frameCount;
    if (count == 0) return;
    s32 step = (s8)(params->animSpeed * game_frameTicks);
    // Phases count eighths of a frame. Without bit 7 in the frame count the animation loops: four
    // frames wrap at 32, so phase 30 plus 3 becomes 1.
    if (!(count & 0x80)) {
        s32 phase = params->animPhase + step, wrap = (s32)count * 8;
        if (wrap > 0) phase %= wrap;
        params->animPhase = (s8)phase;
        return;
    }
    // With bit 7 set it runs to and fro, and bit 7 of the phase means backwards. With four frames,
    // 30 plus 3 passes 32 and becomes 0x80 | 32; the next step gives 0x80 | 29, and at 0 it turns
    // forwards again.
    s32 last = (s32)(count & 127) * 8;
    u8 phase = (u8)params->animPhase;
    if (!(phase & 0x80)) {
        s32 p = phase + step;
        if (p >= last) p = 0x80 | last;
        phase = (u8)p;
    } else {
        s32 p = (phase & 0x7F) - step;
        phase = p <= 0 ? 0 : (u8)(0x80 | p);
    }
    params->animPhase = (s8)phase;
}

DisplayListCommand* sprite_place(DisplayListCommand* gfx, SpriteParams* params, float scaleX, float scaleY, float x,
                                 float y, float divisor) {
    if (sprite_computeRect(params, scaleX, scaleY, x, y, divisor)) gfx = sprite_emitRect(gfx, params);
    // The animation advances even when the rectangle is outside the view, so a picture does not
    // fall behind while it is hidden.
    sprite_animate(params);
    return gfx;
}

DisplayListCommand* sprite_drawCentred(DisplayListCommand* gfx, SpriteParams* params, float x, float y) {
    const View* view = view_get(game_currentView);
    // With the divisor 4096, a combined scale of 4096 draws one texel per pixel.
    return sprite_place(gfx, params, view->scaleX, view->scaleY, x, y, 4096.0f);
}

// Combines camera and projection of the current frame parity into one matrix for the view. It has
// to run after either changes, or sprite_projectAnchor places sprites by the old camera.
void sprite_updateViewMatrices(s32 v) {
    if (v < 0 || v >= SPRITE_VIEWS) port_fatal("sprite_updateViewMatrices: view %d", (int)v);
    FloatMatrix camera, projection;
    mtx_fixedToFloat(&camera, (game_frameParity == 0 ? playerMatrixA : playerMatrixB) + v);
    mtx_fixedToFloat(&projection, &view_get(v)->fixedProjection[game_frameParity]);
    mtx_multiply(&camera, &projection, &sprite_viewMatrices[v]);
}

s32 sprite_projectAnchor(float* x, float* y, float* z, float* w, float wx, float wy, float wz, float farLimit) {
    s32 v = game_currentView;
    if (v < 0 || v >= SPRITE_VIEWS) return 0;
    float px, py, pz, pw;
    mtx_transformPointW(&sprite_viewMatrices[v], &px, &py, &pz, wx, wy, wz, &pw);
    // The outputs stay unwritten when 0 is returned. The negated comparisons also turn away a w
    // that is not a number.
    if (!(pw < farLimit) || !(pw > view_defaultNear)) return 0;
    // A point with px / pw = 1 lands halfWidth + 5 right of the centre. The y term is subtracted
    // because screen y grows downwards.
    const View* view = view_get(v);
    *x = view->centreX + (view->halfWidth + 5.0f) * px / pw;
    *y = view->centreY - (view->halfHeight + 5.0f) * py / pw;
    *z = pz;
    *w = pw;
    return 1;
}

// Needs the picture loaded by sprite_draw beforehand. The whole rectangle gets the one depth of
// its anchor point, so it is hidden or shown against the scene as if it faced the screen flat.
DisplayListCommand* sprite_drawAtWorld(DisplayListCommand* gfx, SpriteParams* params) {
    float x, y, z, w;
    if (!sprite_projectAnchor(&x, &y, &z, &w, params->x, params->y, params->z, SPRITE_WORLD_FAR)) return gfx;
    const View* view = view_get(game_currentView);
    const ViewViewport& vp = view->viewports[game_frameParity];
    s32 depth = (s32)(((z / w) * vp.scale[2] + vp.translate[2]) * 32.0f);
    gfx = dl_emit(gfx, dl_word(DL_OP_PIPE_SYNC), 0);
    gfx = dl_emit(gfx, dl_word(DL_OP_PRIM_DEPTH), (u32)(depth & 0xFFFF) << 16);
    // Passing w as the divisor shrinks the picture with distance: twice the w halves its width.
    return sprite_place(gfx, params, view->projFactorX, view->projFactorY, x, y, w);
}

// ---- Pictures made of parts ----

static float sprite_fraction(float v) { return v - (float)(s32)v; }

// Draws a large picture as a grid of textures numbered down each column and then on to the next.
// It reuses sprite_source, so a single picture must be loaded again before it is placed.
DisplayListCommand* sprite_drawMultipart(DisplayListCommand* gfx, const SpriteInfo* info, s32 totalWidth,
                                         s32 totalHeight, float scaleX, float scaleY, float centreX, float centreY,
                                         s32 flags, s32 sOffset, s32 rightExtension, s32 frame) {
    bool bordered = flags & SPRITE_PARTS_BORDERED;
    // Bordered parts carry one extra texel on each side, which counts for loading but not for the
    // layout.
    s32 border = bordered ? 2 : 0;
    s32 pw = info->width - border, ph = info->height - border;
    // Parts without texels, or scales that would divide by 0, draw nothing.
    if (pw <= 0 || ph <= 0 || !(scaleX > 0.0f) || !(scaleY > 0.0f)) return gfx;
    // Rounded up: a width of 100 with parts of 32 takes 4 columns, the last 4 texels wide. The
    // short row is the first one instead, so a height of 40 starts with a row of 8.
    s32 across = (totalWidth + pw - 1) / pw, down = (totalHeight + ph - 1) / ph;
    if (across <= 0 || down <= 0) return gfx;
    s32 lastWidth = totalWidth - pw * (across - 1), firstHeight = totalHeight - ph * (down - 1);
    // 4194304 is 4096 * 1024, so scale 4096 steps one texel per pixel. The step must fit 16 bits,
    // which needs a scale above 128.
    s32 dsdx = (s16)(s32)(4194304.0 / scaleX), dtdy = (s16)(s32)(4194304.0 / scaleY);
    s32 s0 = 256 * 32, t0 = 256 * 32;
    // Mirroring turns the texels within each part; the order of the parts stays the same.
    if (flags & SPRITE_PARTS_MIRROR_X) dsdx = -dsdx, s0 = (info->width + 255) * 32;
    if (flags & SPRITE_PARTS_MIRROR_Y) dtdy = -dtdy, t0 = (info->height + 255) * 32;
    s0 += sOffset;
    float left = centreX - totalWidth * scaleX / 8192.0f;
    float top = centreY - totalHeight * scaleY / 8192.0f;
    u32 texture = info->texture + (u32)(frame * across * down);
    float columnLeft = left;
    for (s32 c = 0; c < across; c++) {
        s32 columnTexels = c == across - 1 ? lastWidth : pw;
        // Each column starts exactly where the last one ended, and both edges are truncated the
        // same way, so rounding opens no gaps between parts.
        float columnRight = columnLeft + columnTexels * scaleX / 4096.0f;
        float rowTop = top;
        for (s32 r = 0; r < down; r++, texture++) {
            s32 rowTexels = r == 0 ? firstHeight : ph;
            float rowBottom = rowTop + rowTexels * scaleY / 4096.0f;
            SpriteInfo part = {texture, 1, 0, (u16)info->width, (u16)info->height, info->format, info->pixelSize};
            if (c == across - 1) part.width = (u16)(lastWidth + border);
            if (r == 0) part.height = (u16)(firstHeight + border);
            gfx = sprite_draw(gfx, &part, 0, nullptr, 0, 0, 0, SPRITE_PART_CLAMP, SPRITE_PART_LOAD_FLAGS);
            // A missing part leaves a hole, but the texture number and the position still move on,
            // so the other parts keep their places.
            if (sprite_lastTexture != SPRITE_TEXTURE_MISSING) {
                s32 s = s0, t = t0;
                if (bordered) {
                    // At scale 4096 and a whole pixel position this adds 32, one texel, which
                    // skips the border; a fraction of a pixel reduces it.
                    s += (s32)(32.0f - sprite_fraction(columnLeft) * 32.0f * 4096.0f / scaleX);
                    t += (s32)(32.0f - sprite_fraction(rowTop) * 32.0f * 4096.0f / scaleY);
                }
                s32 x0 = (s16)((s32)columnLeft * 4), y0 = (s16)((s32)rowTop * 4);
                s32 x1 = ((s32)columnRight + rightExtension) * 4, y1 = (s32)rowBottom * 4;
                gfx = sprite_texRect(gfx, x0, y0, x1, y1, s, t, dsdx, dtdy);
            }
            rowTop = rowBottom;
        }
        columnLeft = columnRight;
    }
    return gfx;
}
