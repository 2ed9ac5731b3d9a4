// The overlay's drawing blocks.
#include "game/frontend/overlay_draw.h"

#include "game/core/dl_cache.h"
#include "game/core/texture.h"
#include "game/frontend/sprite.h"

const s32 overlay_digitTextures[10] = {2226, 2192, 2219, 2216, 2178, 2177, 2210, 2209, 2176, 2191};

DisplayListCommand* overlay_emitTexRect(DisplayListCommand* gfx, s32 x0, s32 y0, s32 x1, s32 y1, s32 tile, s32 s,
                                        s32 t, s32 dsdx, s32 dtdy) {
    if (overlay_screenScaleX != 1.0f) {
        x0 = (s32)(x0 * overlay_screenScaleX), x1 = (s32)(x1 * overlay_screenScaleX);
        y0 = (s32)(y0 * overlay_screenScaleY), y1 = (s32)(y1 * overlay_screenScaleY);
        dsdx = (s32)(dsdx / overlay_screenScaleX), dtdy = (s32)(dtdy / overlay_screenScaleY);
    }
    u32 rx1 = (u32)(x1 > 0 ? x1 : 0) & 0xFFF, ry1 = (u32)(y1 > 0 ? y1 : 0) & 0xFFF;
    u32 rx0 = (u32)(x0 > 0 ? x0 : 0) & 0xFFF, ry0 = (u32)(y0 > 0 ? y0 : 0) & 0xFFF;
    if (x0 < 0) s -= ((s32)(s16)x0 * (s32)(s16)dsdx) >> 7;
    if (y0 < 0) t -= ((s32)(s16)y0 * (s32)(s16)dtdy) >> 7;
    gfx = dl_emit(gfx, 0xE4000000 | rx1 << 12 | ry1, (u32)(tile & 7) << 24 | rx0 << 12 | ry0);
    gfx = dl_emit(gfx, 0xE1000000, (u32)(s & 0xFFFF) << 16 | (u32)(t & 0xFFFF));
    return dl_emit(gfx, 0xF1000000, (u32)(dsdx & 0xFFFF) << 16 | (u32)(dtdy & 0xFFFF));
}

DisplayListCommand* overlay_drawDigitNumber(DisplayListCommand* gfx, s32 x, s32 y, s32 value) {
    if (value < 0) value = 0;
    if (value > OVERLAY_DIGIT_MAX) value = OVERLAY_DIGIT_MAX;
    bool started = false;
    for (s32 place = 1000000; place >= 1; place /= 10) {
        s32 digit = value / place % 10;
        if (digit == 0 && !started && place != 1) continue;
        started = true;
        u32 address = texture_getAddress(overlay_digitTextures[digit], nullptr, 3, 0);
        if (address != SPRITE_TEXTURE_MISSING) {
            gfx = dl_emit(gfx, 0xFD180000, address);
            gfx = dl_emit(gfx, 0xF5180000, 0x07094250);
            gfx = dl_emit(gfx, 0xE6000000, 0);
            gfx = dl_emit(gfx, 0xF3000000, 0x073FF000);
            gfx = dl_emit(gfx, 0xE7000000, 0);
            gfx = dl_emit(gfx, 0xF5181000, 0x00094250);
            gfx = dl_emit(gfx, 0xF2000000, 0x0007C07C);
            gfx = overlay_emitTexRect(gfx, x * 4, y * 4, (x + OVERLAY_DIGIT_SIZE) * 4, (y + OVERLAY_DIGIT_SIZE) * 4, 0, 0,
                                      0, 1024, 1024);
        }
        x += OVERLAY_DIGIT_STEP;
    }
    return gfx;
}
