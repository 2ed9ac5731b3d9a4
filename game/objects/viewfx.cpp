// Effects that act on a whole view: a scrolling textured flash (object kind 60), a colour filter that re-draws a
// view's finished picture multiplied by a pulsing colour (kind 90), lightning made of timed tasks, and the colour-
// frame-buffer effect that pixelates a character's head.

#include "game/objects/viewfx.h"

#include <cstring>

#include "game/Effects/ScreenFx/screenfx.h"
#include "game/characters/character.h"
#include "game/characters/character_find.h"
#include "game/core/geometry.h"
#include "game/core/dl_cache.h"
#include "game/core/heap.h"
#include "game/core/math_random.h"
#include "game/core/math_vec.h"
#include "game/core/texture.h"
#include "game/core/video.h"
#include "game/core/view.h"
#include "game/core/dl_words.h"
#include "game/flow/frame_draw.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/frontend/fade.h"
#include "port.h"
#include "game/particles/lighting.h"
#include "game/sound/sound_env.h"
#include "port_calltrace.h"
#include "port_ram.h"

// Goes up once for each flash task that was really created and down in the kill and delete
// handlers, which stop at zero.
GAME_BSS2 s32 lightning_liveCount;
GAME_BSS2 void* fxutil_playerObjectCache[5];

namespace {

enum : s32 {
    // At speed 1 alpha climbs by 2 per count to its cap of 128 at counter 64, holds, starts to
    // drop after 264 and reaches 0 at 296. The formulas switch at 237, where both are above the
    // cap, so no step shows.
    FLASH_RISE_END = 237,
    FLASH_FADE_END = 296,
    FLASH_LIFE = 300,
    FLASH_ALPHA_MAX = 128,
    FILTER_RED_TOP = 256,
    FILTER_RED_BOTTOM = 143,
    FILTER_SOUND_MODE = 2,
    TMEM_BYTES = 4096,
    BAND_WIDTH = 256,
    MOSAIC_RIGHT = VIDEO_WIDTH - 1,   // 291
    MOSAIC_BOTTOM = VIDEO_HEIGHT - 1, // 215
};

// Display list words hold 32 bits, so only the low half of a wider pointer survives; what is
// passed here has to be identifiable by that.
u32 addr(const void* p) { return (u32)(uintptr_t)p; }

}  // namespace

// ---- View flashes ----

ViewFlash* viewflash_create(s32 view) {
    ViewFlash* f = (ViewFlash*)object_create(VIEWFLASH_KIND, VIEWFLASH_LIST, VIEWFLASH_SIZE, 0, OBJECT_NO_OWNER,
                                             HEAP_MODE_REFUSE);
    if (f == nullptr) return nullptr;
    f->counter = 0, f->view = (s16)view, f->scroll = 0, f->alpha = 0;
    // Counts forwards. viewflash_endForView later turns this negative to run the flash back out.
    viewflash_speed(f) = 1;
    return f;
}

void viewflash_endForView(s32 view) {
    for (ObjectHeader* o = object_lists.heads[VIEWFLASH_LIST][VIEWFLASH_KIND]; o != nullptr; o = o->next) {
        ViewFlash* f = (ViewFlash*)o;
        // Nothing is killed here. The counter now runs backwards at twice the pace, and
        // viewflash_update removes the flash once it drops below zero.
        if (f->view == view) viewflash_speed(f) = VIEWFLASH_END_SPEED;
    }
}

void viewflash_update(ObjectHeader* inst, ObjectHeader*) {
    ViewFlash* f = (ViewFlash*)inst;
    const s32 speed = viewflash_speed(f);
    f->counter = (s16)(f->counter + (s32)game_frameTicks * speed);
    s32 alpha;
    // A flash being ended uses the rising formula in reverse: at counter 32 alpha is 64, at 0 it
    // is 0.
    if (f->counter < FLASH_RISE_END || speed < 1) alpha = 2 * f->counter;
    else alpha = 4 * (FLASH_FADE_END - f->counter);
    if (alpha < 0) alpha = 0;
    if (alpha > FLASH_ALPHA_MAX) alpha = FLASH_ALPHA_MAX;
    f->alpha = (s16)alpha;
    // Moves one step per update whatever the tick count, and wraps from 255 to 0.
    f->scroll = (s16)((f->scroll + 1) & 0xFF);
    // The unsigned compare catches both ends: above 300 when running forwards, and below zero when
    // running backwards, where -2 reads as 65534.
    if ((u16)f->counter > FLASH_LIFE) object_kill(inst);
}

DisplayListCommand* viewflash_draw(DisplayListCommand* g, ObjectHeader* inst, s32 view) {
    ViewFlash* f = (ViewFlash*)inst;
    if (view != f->view || f->alpha == 0) return g;
    g = dl_emit(g, dl_word(DL_OP_TEXTURE, 0x000002), 0xFFFFFFFF);
    g = dl_emit(g, dl_word(DL_OP_PIPE_SYNC), 0);
    g = dl_emit(g, dl_word(DL_OP_COMBINE, 0x12D225), 0xFFA7FFFF);
    g = dl_emit(g, dl_word(DL_OP_OTHER_MODE, 0x002C3F), 0x00504244);
    g = dl_emit(g, dl_word(DL_OP_SET_TEXTURE_IMAGE, 0x700000), texture_getAddress(VIEWFLASH_TEXTURE, nullptr, 3, 0));
    g = dl_emit(g, dl_word(DL_OP_SET_TILE, 0x700000), 0x07018060);
    g = dl_emit(g, dl_word(DL_OP_LOAD_SYNC), 0);
    g = dl_emit(g, dl_word(DL_OP_LOAD_BLOCK), 0x077FF000);
    g = dl_emit(g, dl_word(DL_OP_PIPE_SYNC), 0);
    g = dl_emit(g, dl_word(DL_OP_SET_TILE, 0x681000), 0x00018060);
    g = dl_emit(g, dl_word(DL_OP_TILE_SIZE), 0x000FC0FC);
    // The scroll lands in the texture coordinate as quarter texels, so its 256 steps cover 64
    // texels, the width of the tile, and the wrap does not show.
    const u32 a = (u32)f->alpha & 0xFF, s = (u32)(f->scroll & 0xFF);
    const u32 rect0 = dl_word(DL_OP_TEXRECT, (320u << 2) << 12 | (240u << 2)), rect1 = 0;
    g = dl_emit(g, dl_word(DL_OP_ENV_COLOUR), 0x00FF0000 | a);
    g = dl_emit(g, rect0, rect1);
    g = dl_emit(g, dl_word(DL_OP_RDPHALF_1), s << 19 | 0x400);
    g = dl_emit(g, dl_word(DL_OP_RDPHALF_2), 0x04000400);
    g = dl_emit(g, dl_word(DL_OP_PIPE_SYNC), 0);
    // The second layer has half the alpha and half the texture step, so the same pattern appears
    // twice as large over the first.
    g = dl_emit(g, dl_word(DL_OP_ENV_COLOUR), 0xFF000000 | a / 2);
    g = dl_emit(g, rect0, rect1);
    g = dl_emit(g, dl_word(DL_OP_RDPHALF_1), s << 19);
    return dl_emit(g, dl_word(DL_OP_RDPHALF_2), 0x02000200);
}

// ---- View filters ----

ViewFilter* viewfx_create(s32 drawKind, s32 timer, s32 red, s32 green, s32 blue, s32 view, s32 messageKind,
                          s32 extraBytes) {
    ViewFilter* f = (ViewFilter*)object_create(VIEWFX_KIND, 0, VIEWFX_SIZE + (u32)extraBytes, 0, OBJECT_NO_OWNER,
                                               HEAP_MODE_REFUSE);
    if (f == nullptr) return nullptr;
    // Clears the fields and the extra bytes but starts behind the object header, which
    // object_create has already filled in.
    memset((u8*)f + sizeof(ObjectHeader), 0, VIEWFX_SIZE + (u32)extraBytes - sizeof(ObjectHeader));
    f->timer = timer;
    f->drawKind = (u8)drawKind;
    f->red = (u8)red, f->green = (u8)green, f->blue = (u8)blue;
    // Red starts on its way down; see viewfx_update.
    f->rising = 0;
    f->view = (u8)view;
    f->messageKind = (u8)messageKind;
    return f;
}

void viewfx_broadcast(s32 message, void* data) {
    static const u8 kinds[1] = {VIEWFX_KIND};
    object_sendToKinds(kinds, 1, data, message);
}

// Message class 1: the extra word names the player whose screen effect this
// is; a message that ends that player's layers ends the filter.
void viewfx_onMessage(ObjectHeader* inst, void* data, s32 message) {
    ViewFilter* f = (ViewFilter*)inst;
    if (f->messageKind != 1) return;
    // Read only after the class check, because other filters may have been created with no extra
    // bytes. A creator using class 1 has to reserve room for this pointer and store it.
    const Player* player = *(Player* const*)((u8*)f + VIEWFX_SIZE);
    if (screenfx_messageEnds(player, data, message)) object_kill(inst);
}

void viewfx_update(ObjectHeader* inst, ObjectHeader*) {
    ViewFilter* f = (ViewFilter*)inst;
    const s32 ticks = (s32)game_frameTicks;
    // A timer of 0 means endless, so it must not be counted. One that runs out kills the filter
    // and returns before the colour or the sound is touched.
    if (f->timer != 0) {
        f->timer -= ticks;
        if (f->timer <= 0) {
            object_kill(inst);
            return;
        }
    }
    if (f->messageKind == 0) sound_setEffectMode(FILTER_SOUND_MODE);
    // Worked out in 32 bits, since 254 + 2 would wrap to 0 in the byte field. Red swings between
    // 255 and 144 by 2 per tick, about 56 ticks each way. A starting red below 144 jumps to 144 at
    // the first update.
    s32 red = f->red;
    if (f->rising) {
        red += 2 * ticks;
        if (red >= FILTER_RED_TOP) red = 255, f->rising = 0;
    } else {
        red -= 2 * ticks;
        if (red <= FILTER_RED_BOTTOM) red = 144, f->rising = 1;
    }
    f->red = (u8)red;
}

// Multiplies the finished picture by the filter colour by loading the view's part of the frame
// buffer as a texture, piece by piece, and drawing each piece back over its own place.
DisplayListCommand* viewfx_drawTint(DisplayListCommand* g, ViewFilter* f, s32 view) {
    g = dl_emit(g, dl_word(DL_OP_PIPE_SYNC), 0);
    g = dl_emit(g, dl_word(DL_OP_COMBINE, 0x119623), 0xFF2FFFFF);
    g = dl_emit(g, dl_word(DL_OP_PRIM_COLOUR), (u32)f->red << 24 | (u32)f->green << 16 | (u32)f->blue << 8 | 0xFF);
    g = view_setScissor(g, view, 0, 0);
    g = dl_emit(g, dl_word(DL_OP_OTHER_MODE, 0x000C00), 0x0F0A4004);
    if (view_views != nullptr && video_frameBuffers[game_frameParity & 1] != nullptr) {
        const View& v = view_views[view];
        // The row length of the buffer, not of the view: it tells the loader how far apart rows
        // lie.
        const s32 screen = video_screenWidth > 0 ? video_screenWidth : VIDEO_WIDTH;
        const s32 left = (s32)v.left, top = (s32)v.top, right = (s32)v.right, bottom = (s32)v.bottom;
        const u32 fb = addr(video_frameBuffers[game_frameParity & 1]);
        for (s32 x0 = left; x0 < right; x0 += BAND_WIDTH) {
            const s32 x1 = x0 + BAND_WIDTH < right ? x0 + BAND_WIDTH : right;
            // A piece is as tall as 4096 bytes of two-byte pixels allow: 8 rows at 256 wide, 56
            // rows for the 36 columns left over in a 292 wide view. The loop condition keeps the
            // width above zero, so the division is defined.
            const s32 rows = TMEM_BYTES / ((x1 - x0) * 2);
            // Bytes per row rounded up to 8-byte words, the unit of the tile's line field: 64 for
            // 256 pixels, 9 for 36.
            const u32 line = (u32)(((x1 - x0) * 2 + 7) / 8);
            for (s32 y0 = top; y0 < bottom; y0 += rows) {
                const s32 y1 = y0 + rows < bottom ? y0 + rows : bottom;
                g = dl_emit(g, dl_word(DL_OP_SET_TEXTURE_IMAGE, 0x100000) | (u32)(screen - 1), fb);
                g = dl_emit(g, dl_word(DL_OP_SET_TILE, 0x100000) | line << 9, 0x07000000);
                g = dl_emit(g, dl_word(DL_OP_LOAD_SYNC), 0);
                // Tile corners are in quarter pixels and include the last one, hence x1 - 1 and y1
                // - 1, while the rectangle below ends at x1 and y1.
                g = dl_emit(g, dl_word(DL_OP_LOAD_TILE) | (u32)(x0 << 2) << 12 | (u32)(y0 << 2),
                         0x07000000 | (u32)((x1 - 1) << 2) << 12 | (u32)((y1 - 1) << 2));
                g = dl_emit(g, dl_word(DL_OP_PIPE_SYNC), 0);
                g = dl_emit(g, dl_word(DL_OP_SET_TILE, 0x100000) | line << 9, 0);
                g = dl_emit(g, dl_word(DL_OP_TILE_SIZE) | (u32)(x0 << 2) << 12 | (u32)(y0 << 2),
                         (u32)((x1 - 1) << 2) << 12 | (u32)((y1 - 1) << 2));
                g = dl_emit(g, dl_word(DL_OP_TEXRECT, (u32)(x1 << 2) << 12 | (u32)(y1 << 2)),
                         (u32)(x0 << 2) << 12 | (u32)(y0 << 2));
                // Texture coordinates count 1/32 texel. Starting at x0 and y0, the tile's own
                // origin, with a step of one keeps each texel on the pixel it came from.
                g = dl_emit(g, dl_word(DL_OP_RDPHALF_1), (u32)(x0 << 5) << 16 | (u32)(y0 << 5));
                g = dl_emit(g, dl_word(DL_OP_RDPHALF_2), 0x04000400);
            }
        }
    }
    g = dl_emit(g, dl_word(DL_OP_PIPE_SYNC), 0);
    return dl_emit(g, dl_word(DL_OP_OTHER_MODE, 0x002C00), 0x0F0A4004);
}

DisplayListCommand* viewfx_draw(DisplayListCommand* g, ObjectHeader* inst, s32 view) {
    ViewFilter* f = (ViewFilter*)inst;
    // Other draw kinds emit nothing here, and a tint shows only in the view it was made for.
    if (f->drawKind == 0 && view == f->view) return viewfx_drawTint(g, f, view);
    return g;
}

// ---- Lightning ----

TimedTask* lightning_startFlash(s32 life, s32 onAlpha, s32 offAlpha, s32 ownerTag, float onTime, float offTime,
                                s32 list) {
    TimedTask* t = task_create(life, -1, LIGHTNING_FLASH_UPDATE, LIGHTNING_FLASH_DRAW, TASK_FLAG_COUNTDOWN,
                               LIGHTNING_FLASH_TASK_KIND, sizeof(LightningFlashTask), ownerTag, list);
    if (t == nullptr) return nullptr;
    LightningFlashTask* f = (LightningFlashTask*)t->data;
    memset(f, 0, sizeof *f);
    // The phase starts at zero, so a flash begins lit and then alternates for the rest of its
    // life.
    f->onTime = onTime, f->offTime = offTime, f->period = onTime + offTime;
    f->onAlpha = (u8)onAlpha, f->offAlpha = (u8)offAlpha;
    lightning_liveCount++;
    return t;
}

void lightning_updateFlash(TimedTask* t) {
    LightningFlashTask* f = (LightningFlashTask*)t->data;
    // Wrapping subtracts whole periods and keeps the remainder. With 2 on and 3 off, a phase of 6
    // becomes 1, which is lit. A zero period has to skip the loop, as it would never end.
    f->phase += game_frameTime;
    while (f->period > 0.0f && f->phase > f->period) f->phase -= f->period;
    if (f->phase <= f->onTime) {
        f->on = 1;
        // Offered again at each update while lit; the dark part offers nothing.
        lighting_offerAmbient(255, 255, 255, 255);
    } else {
        f->on = 0;
    }
}

void lightning_updateSource(TimedTask* t) {
    LightningSource* s = (LightningSource*)t->data;
    s->wait -= (s32)game_frameTicks;
    // Counts in whole ticks and fires only below zero, so a wait of exactly 0 lasts one more
    // update.
    if (s->wait >= 0) return;
    s32 life = math_randomRange(s->lifeMin, s->lifeRange);
    lightning_startFlash(life, s->onAlpha, s->offAlpha, s->ownerTag, s->onTime, s->offTime, s->list);
    // Drawn whether or not the flash could be created, and independent of its life, so a new flash
    // may start while an older one still runs.
    s->wait = math_randomRange(s->nextMin, s->nextRange);
}

DisplayListCommand* lightning_drawFlash(DisplayListCommand* g, TimedTask* t, s32 view) {
    const LightningFlashTask* f = (const LightningFlashTask*)t->data;
    // The dark part draws too: a black rectangle at offAlpha instead of the white one.
    return f->on ? fade_emitRect(g, f->onAlpha, 255, 255, 255, view) : fade_emitRect(g, f->offAlpha, 0, 0, 0, view);
}

void lightning_killFlash(TimedTask* t) {
    if (lightning_liveCount > 0) lightning_liveCount--;
    task_kill(t);
}

void lightning_deleteFlash(TimedTask* t) {
    if (lightning_liveCount > 0) lightning_liveCount--;
    task_free(t);
}

// ---- The character head mosaic ----

void colourfb_createForCharacter(Character* ch, s32 value, s32 ownerTag, s32 list) {
    if (ch == nullptr) return;
    ColourFbParams p = {};
    p.flags = COLOURFB_TIMED;
    p.behaviour = COLOURFB_BEHAVIOUR_FOLLOW_HEAD;
    p.apply = COLOURFB_APPLY_PIXELATE;
    // The value is cut to 16 bits on its way into the timer.
    p.timer = (u16)(s16)value;
    p.messageClass = COLOURFB_MESSAGES_REFERENCE;
    ColourFrameBufferEffect* e = colourfb_create(&p, COLOURFB_HEAD_BLOCK, ownerTag, list);
    if (e == nullptr) return;
    ColourFbHead* h = (ColourFbHead*)e->extra;
    // Clears the mosaic flag too, so nothing is pixelated until colourfb_trackHead has placed the
    // rectangle.
    memset(h, 0, sizeof *h);
    h->character = ch;
    // Kept beside the pointer so that colourfb_trackHead can notice when the character there has
    // another id.
    h->id = ch->id;
    h->sizeX = h->sizeY = 30000.0f;
    h->step = 10000;
    h->flags = 0;
}

s32 colourfb_stopMosaic(ColourFrameBufferEffect* e) {
    ((ColourFbHead*)e->extra)->flags &= (u8)~1u;
    return 1;
}

s32 colourfb_trackHead(ColourFrameBufferEffect* e) {
    ColourFbHead* h = (ColourFbHead*)e->extra;
    Character* ch = h->character;
    // Only a lost character returns 0. Missing joints or a failed projection merely switch the
    // mosaic off and return 1, and a later call can switch it on again.
    if (ch == nullptr || ch->id != h->id) return 0;
    if (ch->joints == nullptr) return colourfb_stopMosaic(e);
    const Vec3f head = {0.0f, 0.0f, 0.0f};
    Vec3f p;
    // Joint matrices are 64 bytes each, so joint 52 begins at byte 3328. Transforming the local
    // origin gives the joint's world position.
    mtx_localToWorld(&head, &p, (const u8*)ch->joints + COLOURFB_HEAD_JOINT * 64);
    float screen[2], w = 1.0f;
    if (!view_projectPointClipped(&p, screen, nullptr, &w, nullptr, (u8)game_currentView))
        return colourfb_stopMosaic(e);
    // The tuned sizes are world sizes over the projection's w.
    const float sx = w > 0.0f ? h->sizeX / w : h->sizeX, sy = w > 0.0f ? h->sizeY / w : h->sizeY;
    // Limits are tested before the cast, so a far off-screen value never reaches the integer
    // conversion.
    auto clamp = [](float v, s32 hi) { return (s16)(v < 0.0f ? 0 : v > (float)hi ? hi : (s32)v); };
    // With w at 600 the half width is 30000 / 600 = 50 pixels. A head at x 20 gives -30 and 70,
    // stored as 0 and 70.
    h->x0 = clamp(screen[0] - sx, MOSAIC_RIGHT);
    h->x1 = clamp(screen[0] + sx, MOSAIC_RIGHT);
    h->y0 = clamp(screen[1] - sy, MOSAIC_BOTTOM);
    h->y1 = clamp(screen[1] + sy, MOSAIC_BOTTOM);
    // Set last, once all four edges are valid.
    h->flags |= 1;
    return 1;
}

// Pixelates the head rectangle (both ends included) with the step.
void colourfb_mosaic(ColourFrameBufferEffect* e, u16* frameBuffer) {
    const ColourFbHead* h = (const ColourFbHead*)e->extra;
    if (!(h->flags & 1)) return;
    const s32 width = video_screenWidth > 0 ? video_screenWidth : VIDEO_WIDTH;
    // The stored edges are inclusive, at most 291 and 215, while the call takes exclusive ends,
    // hence the + 1.
    framebuffer_pixelate(frameBuffer, width, VIDEO_HEIGHT, h->x0, h->y0, h->x1 + 1, h->y1 + 1, h->step);
}


// ---- The player's object ----

void fxutil_cachePlayerObject() {
    // May be null when no such character exists, and is cached as it is. The pointer is not
    // refreshed until the next call.
    Character* ch = character_findById(1);
    fxutil_playerObjectCache[0] = ch;
    fxutil_playerObjectCache[1] = fxutil_playerObjectCache[2] = fxutil_playerObjectCache[3] = nullptr;
    fxutil_playerObjectCache[4] = ch;
}
