// Screen images (object kind 94): pictures drawn in screen coordinates, made of the parts of a multi-part image,
// optionally with a rotating sprite on top, an animated frame, a colour, combiner and render-mode presets and a
// per-frame hook; and the scripted sequence of such images of level 5.

#include "game/objects/screenimg.h"

#include <cstdlib>
#include <cstring>

#include "game/Effects/RenderPresets/render_presets.h"
#include "game/core/dl_cache.h"
#include "game/core/heap.h"
#include "game/core/math_interp.h"
#include "game/core/objsprite.h"
#include "game/flow/frame_draw.h"
#include "game/flow/frame_state.h"
#include "game/objects/viewfx.h"
#include "port_ram.h"

// Keeps screen images as objects that carry a copy of their parameter record. An update runs the
// record's hook, then advances the frame and the timer, and the draw reads what they left. The
// hooks keep their own state in startX, endX and goal, so the meaning of these fields depends on
// the hook. For level 5, level5_runCommand carries out the number in level5_command, fills or
// kills numbered slots, and sets the command back to idle so that it runs once.
GAME_DATA2 u8 level5_command = LEVEL5_IDLE;
GAME_BSS2 ViewFilter* level5_filter;
GAME_BSS2 ScreenImage* level5_slots[LEVEL5_SLOTS];

namespace {

enum : s32 {
    FULL_SIZE = 4096,
    SCREEN_SIZE = 240,        // the screen's height word of the framing
    FRAME_SPOT_IMAGE = 6,
    SCROLL_IMAGE = 5,
    SCROLL_GOAL = 170,
    SCROLL_TOP = 140,
    SCROLL_WRAP = 200,
};

ScreenImageParams* paramsOf(ObjectHeader* inst) { return &((ScreenImage*)inst)->p; }
s32 ticks() { return (s32)game_frameTicks; }

const SpriteInfo* screenImage(s32 n) { return spriteImageTable != nullptr ? &spriteImageTable[n] : nullptr; }

// Fills a record with the common defaults: one frame, opaque white, no timer. Callers change
// single fields afterwards.
ScreenImageParams imageParams(s32 image, float x, float y, s32 w, s32 h, s32 pw, s32 ph, s32 hook, s32 combine) {
    ScreenImageParams p;
    memset(&p, 0, sizeof p);
    p.image = screenImage(image);
    p.x = x, p.y = y;
    p.width = (s16)w, p.height = (s16)h;
    p.partWidth = (s16)pw, p.partHeight = (s16)ph;
    p.hook = (u8)hook;
    p.frameCount = 1;
    p.colour[0] = p.colour[1] = p.colour[2] = p.colour[3] = 255;
    p.renderPreset = 7;
    p.combinePreset = (u8)combine;
    return p;
}

// Images put into slots have timer 0 and so do not end by themselves; a timed one would die and
// leave its pointer behind here.
void killSlot(s32 n) {
    if (level5_slots[n] != nullptr) object_kill(&level5_slots[n]->head);
    level5_slots[n] = nullptr;
}

// A failed creation stores null, which killSlot and command 2 both test for.
void fillSlot(s32 n, const ScreenImageParams& p) {
    killSlot(n);
    level5_slots[n] = fxk94_create(&p, OBJECT_NO_OWNER);
}

s32 absolute(s32 v) { return v < 0 ? -v : v; }

}  // namespace

// Copies the whole record, so a caller may pass a local one.
ScreenImage* fxk94_create(const ScreenImageParams* params, s32 ownerTag) {
    ScreenImage* s = (ScreenImage*)object_create(SCREENIMG_KIND, 0, SCREENIMG_SIZE, 0, ownerTag, HEAP_MODE_REFUSE);
    if (s == nullptr) return nullptr;
    memcpy(&s->p, params, sizeof s->p);
    return s;
}

void fxk94_createSimple(const u8* params) { fxk94_create((const ScreenImageParams*)params, OBJECT_NO_OWNER); }

void fxk94_update(ObjectHeader* inst, ObjectHeader*) {
    ScreenImageParams* p = paramsOf(inst);
    // The hook runs before the frame and timer change, so it sees the values of the last update.
    if (p->hook != 0 && p->hook < OBJSPRITE_STEP_CALLBACKS && objsprite_stepCallbacks[p->hook] != nullptr)
        objsprite_stepCallbacks[p->hook](inst);
    // Frames count in 1/256 of a picture and wrap at the end. With 15 pictures the span is 3840,
    // so frame 3800 at speed 77 goes to 37 after one tick. A negative result is lifted back into
    // the range.
    const s32 span = p->frameCount * 256;
    s32 frame = p->frame + p->frameSpeed * ticks();
    if (span > 0) {
        frame %= span;
        if (frame < 0) frame += span;
    }
    p->frame = (s16)frame;
    // Timer 0 means no time limit, which is why an image is killed in the same update in which its
    // timer runs down to 0 or below.
    if (p->timer != 0) {
        p->timer = (s16)(p->timer - ticks());
        if (p->timer <= 0) object_kill(inst);
    }
}

DisplayListCommand* fxk94_draw(DisplayListCommand* gfx, ObjectHeader* inst, s32) {
    ScreenImageParams* p = paramsOf(inst);
    if (p->width == 0 || p->height == 0) return gfx;
    u8 sync = 0;
    gfx = dl_setCombinePreset(gfx, p->combinePreset, &sync);
    gfx = dl_emit(gfx, dl_word(DL_OP_PRIM_COLOUR, 0x000100),
                  (u32)p->colour[0] << 24 | (u32)p->colour[1] << 16 | (u32)p->colour[2] << 8 | p->colour[3]);
    // The overlay enters the list ahead of the image's parts, and it is drawn even when the record
    // has no image.
    if ((p->flags & SCREENIMG_OVERLAY) && p->overlay != nullptr) {
        SpriteParams sp = {};
        sp.scaleX = sp.scaleY = 256;
        sp.alpha = p->colour[3];
        sp.animPhase = (p->flags & SCREENIMG_OVERLAY_TURN) ? (s8)(p->overlayTurn >> 3) : 0;
        gfx = sprite_draw(gfx, p->overlay, 0, &sp, 0, 0, 0, 0, 0);
        gfx = sprite_drawCentred(gfx, &sp, p->x, p->y);
    }
    if (p->flags & SCREENIMG_DEPTH) gfx = dl_emit(gfx, dl_word(DL_OP_PRIM_DEPTH), 0x795A0000);
    // Mode 2 adds the bit for two-cycle drawing.
    u32 high = sprite_paletteMode | 0x2CA0 | (p->mode == 2 ? 0x100000u : 0u);
    gfx = dl_setOtherMode(gfx, high, renderPreset_mode(p->renderPreset) | 4, &sync);
    if (p->image == nullptr) return gfx;
    return sprite_drawMultipart(gfx, p->image, p->partWidth, p->partHeight, (float)p->width, (float)p->height, p->x,
                                p->y, (p->flags >> 2) & 7, 0, 0, p->frame >> 8);
}

// ---- Hooks ----

void screenimg_spin(ObjectHeader* inst) {
    ScreenImageParams* p = paramsOf(inst);
    s32 turn = (s16)(p->overlayTurn & 0xFFFF) + 48 * ticks();
    if (turn > 2048) turn = -3072;
    // The turn is a signed count in the low 16 bits; the upper half of the word is put back
    // unchanged.
    p->overlayTurn = (s32)(((u32)p->overlayTurn & 0xFFFF0000u) | (u16)turn);
}

void screenimg_scrollLine(ObjectHeader* inst) {
    ScreenImageParams* p = paramsOf(inst);
    // Here endX is the step, startX the frame at which the line may stop, and goal its resting
    // height. At step 0 the line keeps scrolling; command 2 sets step 1.
    s16& step = p->endX;
    s32 y = (s32)p->y;
    if (step != 0 && p->frame == p->startX) {
        const s32 goal = p->goal, move = 3 * ticks();
        if (y != goal) {
            y = y < goal ? (y + move > goal ? goal : y + move) : (y - move < goal ? goal : y - move);
            p->y = (float)y;
            p->colour[3] = (u8)math_clampByte(255 - 9 * absolute(y - SCROLL_GOAL));
            return;
        }
        // Lines resting above or below the middle are hidden, leaving the one at 170.
        if (goal != SCROLL_GOAL) {
            p->colour[3] = 0;
            return;
        }
        // The middle line arrives opaque, so step 1 passes at once and sets alpha to 0. It then
        // fades in by 8 a tick, which takes 32 ticks, and step 2 swaps in the next image and hands
        // over to hook 8.
        s32 alpha = p->colour[3] + 8 * ticks();
        if (alpha < 256) {
            p->colour[3] = (u8)alpha;
            return;
        }
        if (step == 2) {
            step = 3;
            p->image = screenImage(SCROLL_IMAGE);
            p->partWidth = 128, p->partHeight = 16;
            p->colour[3] = 255;
            p->hook = 8;
            p->frame = 0;
            p->startX = 0;
        } else {
            step++;
            p->colour[3] = 0;
        }
        return;
    }
    y -= 3 * ticks();
    if (y <= SCROLL_TOP) {
        const s32 span = p->frameCount * 256;
        p->frame = (s16)(span > 0 ? (p->frame + 256) % span : 0);
        // Carries the overshoot along: 138 becomes 198. The loop is 60 high, so three lines
        // started 20 apart stay evenly spaced.
        y = SCROLL_WRAP - (SCROLL_TOP - y);
    }
    p->y = (float)y;
    // Brightest at 170, fading to 15 at distance 30, so the jump from bottom to top hardly shows.
    p->colour[3] = (u8)math_clampByte(255 - 8 * absolute(y - SCROLL_GOAL));
}

void screenimg_unfold(ObjectHeader* inst) {
    ScreenImageParams* p = paramsOf(inst);
    const s32 grow = 256 * ticks();
    // The width grows to full size first, then the height. From 81, at one tick an update, each
    // takes 16 updates.
    if (p->width < FULL_SIZE) p->width = (s16)(p->width + grow > FULL_SIZE ? FULL_SIZE : p->width + grow);
    else if (p->height < FULL_SIZE) p->height = (s16)(p->height + grow > FULL_SIZE ? FULL_SIZE : p->height + grow);
}

// The image runs from (endX, endY) while its timer is full to (startX,
// startY) as the timer runs out.
void screenimg_slide(ObjectHeader* inst) {
    ScreenImageParams* p = paramsOf(inst);
    s32 r;
    // The remaining share of the time in 1/65536: timer 25 of goal 100 gives 16384, so t is 0.25
    // and the image is a quarter of the way out from its start point. Goal 0 would divide by zero
    // and leaves it at the start point.
    if (p->goal == -1) r = -p->timer;
    else if (p->goal != 0) r = (s32)(((s64)p->timer << 16) / p->goal);
    else r = 0;
    const float t = (float)r / 65536.0f;
    p->x = (float)p->startX + (float)(p->endX - p->startX) * t;
    p->y = (float)p->startY + (float)(p->endY - p->startY) * t;
}

void screenimg_settle(ObjectHeader* inst) {
    ScreenImageParams* p = paramsOf(inst);
    s16& c = p->startX;
    // The image first moves for 15 ticks, from (230, 170) to (146, 120), while startX counts to
    // 30; after that alpha rises by 8 a tick.
    if (c < 30) {
        c = (s16)(c + 2 * ticks() > 30 ? 30 : c + 2 * ticks());
    } else {
        p->colour[3] = (u8)(p->colour[3] + 8 * ticks());
    }
    p->x = 230.0f - 84.0f * (float)c / 30.0f;
    p->y = 170.0f - 50.0f * (float)c / 30.0f;
}

// ---- Creators ----

void screenimg_frameSpot(s32 y, s32 x, s32 ticksTotal, s32 ownerTag) {
    // Takes the larger distance from the spot to the top or bottom edge: 180 for y = 60. The side
    // images start that far to the left and right.
    const s32 f = y < SCREEN_SIZE / 2 ? SCREEN_SIZE - y : y;
    const s16 from[4][2] = {{(s16)(x - f), (s16)y}, {(s16)(x + f), (s16)y}, {(s16)x, 0}, {(s16)x, (s16)SCREEN_SIZE}};
    const u8 flags[4] = {0, 8, 4, 0};
    for (s32 i = 0; i < 4; i++) {
        ScreenImageParams p = imageParams(FRAME_SPOT_IMAGE, (float)from[i][0], (float)from[i][1], FULL_SIZE, FULL_SIZE,
                                          16, 16, 7, 17);
        p.colour[1] = p.colour[2] = 0;
        // The spot is the start point and the outer place the end point, the order in which
        // screenimg_slide brings an image inwards. Timer and goal begin equal, so the way starts
        // at its full length.
        p.startX = (s16)x, p.startY = (s16)y;
        p.endX = from[i][0], p.endY = from[i][1];
        p.timer = (s16)ticksTotal;
        p.goal = ticksTotal;
        p.flags = flags[i];
        if (i == 2) p.frame = 256;
        fxk94_create(&p, ownerTag);
    }
}

void cutscenefx_screenImage(s32 a, s32 b, s32 c) {
    ScreenImageParams p;
    memset(&p, 0, sizeof p);
    p.image = screenImage(3);
    p.startX = (s16)b, p.startY = (s16)a;
    // Packs two numbers: the total in the low half and c in the high half. For 30, 60 and 20 that
    // is 110 + 20 * 65536 = 1310830.
    p.goal = (a + b + c) | (c << 16);
    p.endX = 10000, p.endY = 0;
    p.timer = (s16)(a + b + c);
    p.x = 228.0f;
    u32 yBits = 0x437c97b4;
    memcpy(&p.y, &yBits, 4);
    p.width = 6396, p.height = 6674;
    p.partWidth = 64, p.partHeight = 32;
    p.hook = 10;
    p.frameCount = 1;
    p.colour[0] = p.colour[1] = p.colour[2] = 255;
    p.colour[3] = 0;
    p.renderPreset = 7;
    p.combinePreset = 17;
    fxk94_create(&p, OBJECT_NO_OWNER);
}

// The arguments change places here, because screenimg_frameSpot takes y first.
void fxk94_createAt(float x, float y, s32 duration, s32 owner) {
    screenimg_frameSpot((s32)y, (s32)x, duration, owner);
}

void fxk94_createPhased(s32 lead, s32 middle, s32 tail) { cutscenefx_screenImage(lead, middle, tail); }

// ---- The level-5 sequence ----

void level5_reset() {
    level5_command = LEVEL5_IDLE;
    level5_filter = nullptr;
    memset(level5_slots, 0, sizeof level5_slots);
}

void level5_runCommand(s32) {
    switch (level5_command) {
    case 1:
        if (level5_filter != nullptr) object_kill(&level5_filter->head);
        level5_filter = viewfx_create(0, 0, 255, 0, 0, game_currentView, 0, 0);
        memset(level5_slots, 0, sizeof level5_slots);
        break;
    case 2:
        // Sets the step of the three scrolling lines, so that screenimg_scrollLine starts bringing
        // them to rest.
        for (s32 n = 5; n <= 7; n++)
            if (level5_slots[n] != nullptr) level5_slots[n]->p.endX = 1;
        break;
    case 4:
        if (level5_filter != nullptr) object_kill(&level5_filter->head);
        level5_filter = nullptr;
        for (s32 n = 0; n < LEVEL5_SLOTS; n++) killSlot(n);
        break;
    case 5: {
        ScreenImageParams p = imageParams(0, 60, 60, 81, 81, 88, 88, 6, 21);
        p.colour[1] = p.colour[2] = 0;
        fillSlot(0, p);
        break;
    }
    case 6: {
        // The growing red image gives way to a full-size animated one in slot 3, which runs
        // through its 15 pictures in about 50 ticks.
        killSlot(0);
        ScreenImageParams p = imageParams(0, 60, 60, FULL_SIZE, FULL_SIZE, 88, 88, 0, 17);
        p.frameCount = 15, p.frameSpeed = 77;
        fillSlot(3, p);
        break;
    }
    case 7: fillSlot(1, imageParams(1, 60, 170, 81, 81, 88, 64, 6, 21)); break;
    case 8: {
        killSlot(1);
        ScreenImageParams p = imageParams(2, 60, 170, FULL_SIZE, FULL_SIZE, 64, 64, 4, 18);
        p.overlay = screenImage(3);
        p.overlayTurn = 653312;
        p.renderPreset = 13, p.mode = 2, p.flags = SCREENIMG_OVERLAY | SCREENIMG_OVERLAY_TURN;
        fillSlot(4, p);
        ScreenImageParams q = imageParams(1, 60, 170, FULL_SIZE, FULL_SIZE, 88, 64, 0, 17);
        q.overlay = screenImage(3);
        q.mode = 1;
        fillSlot(8, q);
        break;
    }
    case 9: fillSlot(2, imageParams(1, 230, 170, 81, 81, 88, 64, 6, 21)); break;
    case 10: {
        killSlot(2);
        const s32 heights[3] = {150, 170, 190}, alphas[3] = {128, 255, 128};
        for (s32 i = 0; i < 3; i++) {
            ScreenImageParams p = imageParams(4, 230, (float)heights[i], FULL_SIZE, FULL_SIZE, 64, 16, 5, 17);
            p.frameCount = 2;
            p.goal = heights[i];
            // The starting frame is also the one at which the line may later stop.
            p.frame = p.startX = (s16)(256 * i);
            p.colour[3] = (u8)alphas[i];
            fillSlot(5 + i, p);
        }
        fillSlot(9, imageParams(1, 230, 170, FULL_SIZE, FULL_SIZE, 88, 64, 0, 17));
        break;
    }
    default: break;
    }
    // Reached for unknown numbers too, so they are dropped.
    level5_command = LEVEL5_IDLE;
}
