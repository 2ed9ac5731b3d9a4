// The colour frame-buffer effect: creation, the per-frame update, messages,
// the application to each finished frame buffer and the picture treatments
// of its apply table (pixelation and monochrome; the lens is the per-player
// screen effects').
#include "game/Effects/ColourFrameBuffer/colourfb.h"

#include <cstring>

#include "game/Effects/ScreenFx/screenfx.h"
#include "game/objects/viewfx.h"
#include "game/Effects/Blood/emitter.h"
#include "game/core/geometry.h"
#include "game/core/video.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/frame_state.h"
#include "game/frontend/fade.h"
#include "port_ram.h"

GAME_BSS2 ColourFbState colourfb_state;

static const ColourFbBehaviourFn ColourFrameBufferBehaviours[] = {
    /* 0 */ colourfb_readTuning,
    /* 1 */ colourfb_trackHead,
};
static const ColourFbApplyFn ColourFrameBufferApply[] = {
    /* 0 */ colourfb_pixelate,
    /* 1 */ screenfx_lensApply,
    /* 2 */ colourfb_monochrome,
};
static const ColourFbMessageFn ColourFrameBufferMessages[COLOURFB_MESSAGE_CLASSES] = {
    /* 0 */ nullptr,
    /* 1 */ screenfx_lensMessage,
    /* 2 */ colourfb_refMessage,
};
enum : s32 {
    COLOURFB_BEHAVIOURS = sizeof ColourFrameBufferBehaviours / sizeof ColourFrameBufferBehaviours[0],
    COLOURFB_APPLIES = sizeof ColourFrameBufferApply / sizeof ColourFrameBufferApply[0],
};

ColourFrameBufferEffect* colourfb_create(const ColourFbParams* params, u32 extraBytes, s32 ownerTag, s32 list) {
    ColourFrameBufferEffect* e = (ColourFrameBufferEffect*)object_create(
        COLOURFB_KIND, list, sizeof(ColourFrameBufferEffect) + extraBytes, 1, ownerTag, 1);
    if (e == nullptr) return nullptr;
    e->params = *params;
    return e;
}

// Timed: the timer falls by the frame ticks as a 16-bit value and the effect
// ends once it reads negative. Then the behaviour runs; 0 ends the effect.
void colourfb_update(ObjectHeader* inst, ObjectHeader*) {
    ColourFrameBufferEffect* e = (ColourFrameBufferEffect*)inst;
    if (e->params.flags & COLOURFB_TIMED) {
        e->params.timer = (u16)(e->params.timer - game_frameTicks);
        if ((s16)e->params.timer < 0) {
            object_kill(inst);
            return;
        }
    }
    s32 b = e->params.behaviour;
    if (b == COLOURFB_NONE) return;
    if (b < 0 || b >= COLOURFB_BEHAVIOURS)
        port_fatal("colour frame-buffer effect: behaviour %d outside its table", (int)b);
    if (ColourFrameBufferBehaviours[b](e) == 0) object_kill(inst);
}

void colourfb_onMessage(ObjectHeader* inst, void* data, s32 code) {
    ColourFrameBufferEffect* e = (ColourFrameBufferEffect*)inst;
    if (e->params.messageClass >= COLOURFB_MESSAGE_CLASSES)
        port_fatal("colour frame-buffer effect: message class %d outside its table", (int)e->params.messageClass);
    ColourFbMessageFn fn = ColourFrameBufferMessages[e->params.messageClass];
    if (fn != nullptr) fn(e, data, code);
}

// Whether an effect is held back this frame (the skip-once flag is spent
// here).
static bool colourfb_heldBack(ColourFrameBufferEffect* e) {
    if (e->params.flags & COLOURFB_SKIP_ONCE) {
        e->params.flags &= (u8)~COLOURFB_SKIP_ONCE;
        return true;
    }
    if (e->params.apply == COLOURFB_NONE) return true;
    if ((e->params.flags & COLOURFB_NOT_IN_CUTSCENE) && cutscene_running) return true;
    if ((e->params.flags & COLOURFB_NOT_ZOOMED) && (!viewzoom_isOff(0) || fade_getAlpha(0) != 0)) return true;
    return false;
}

// Once per finished graphics task: every effect of list 0, then of list 1,
// walked with the object system's walk stack so that an apply handler may
// end its own effect.
void colourfb_applyToFrameBuffer(void* frameBuffer) {
    colourfb_state.lastFrameBuffer = frameBuffer;
    colourfb_state.applications++;
    for (s32 list = 0; list < OBJECT_LIST_COUNT; list++) {
        ObjectHeader* head = object_lists.heads[list][COLOURFB_KIND];
        if (head == nullptr) continue;
        if (object_walkDepth >= OBJECT_WALK_DEPTH - 1)
            port_fatal("object walks nested deeper than %d (the effects stack)", (int)OBJECT_WALK_DEPTH);
        ObjectHeader** saved = &object_lists.walkNext[++object_walkDepth];
        for (ObjectHeader* inst = head; inst != nullptr; inst = *saved) {
            *saved = inst->next;
            ColourFrameBufferEffect* e = (ColourFrameBufferEffect*)inst;
            if (colourfb_heldBack(e)) continue;
            s32 a = e->params.apply;
            if (a < 0 || a >= COLOURFB_APPLIES)
                port_fatal("colour frame-buffer effect: apply handler %d outside its table", (int)a);
            ColourFrameBufferApply[a](e, (u16*)frameBuffer);
        }
        object_walkDepth--;
    }
}

void colourfb_sendMessage(void* data, s32 code) {
    static const u8 kinds[1] = {COLOURFB_KIND};
    object_sendToKinds(kinds, 1, data, code);
}

void colourfb_reset() { memset(&colourfb_state, 0, sizeof colourfb_state); }

void colourfb_createPreset(s32 value, s32 ownerTag, s32 list) {
    ColourFbParams p = {};
    p.flags = COLOURFB_TIMED;
    p.behaviour = COLOURFB_NONE;
    p.apply = COLOURFB_APPLY_MONOCHROME;
    p.timer = (u16)value;
    p.messageClass = COLOURFB_MESSAGES_NONE;
    colourfb_create(&p, 0, ownerTag, list);
}

// ---- Behaviour 0: the pixelation rectangle and step from the tuning values ----

s32 colourfb_readTuning(ColourFrameBufferEffect* effect) {
    ColourFbPixelation* p = (ColourFbPixelation*)effect->extra;
    p->posS = (float)debug_tweakValue(0, "pos s", -2000, 2000, 0) * 0.001f;
    p->posT = (float)debug_tweakValue(1, "pos t", -2000, 2000, 0) * 0.001f;
    p->sizeS = (float)debug_tweakValue(2, "size s", 0, 2000, 500) * 0.001f;
    p->sizeT = (float)debug_tweakValue(3, "size t", 0, 2000, 500) * 0.001f;
    p->step = debug_tweakValue(4, "pixelation", 0, COLOURFB_STEP_ONE, COLOURFB_STEP_ONE);
    return 1;
}

// ---- Apply 0: pixelation ----

// Source index of each index of [first, end): it moves up to the current
// index each time the 16.16 accumulator, stepped by `step`, passes 1.0.
static void colourfb_buildMap(s32* map, s32 first, s32 end, s32 step) {
    s32 source = first;
    u32 acc = 0;
    for (s32 i = first; i < end; i++) {
        acc += (u32)step;
        if (acc >= (u32)COLOURFB_STEP_ONE) {
            acc -= COLOURFB_STEP_ONE;
            source = i;
        }
        map[i - first] = source;
    }
}

void framebuffer_pixelate(u16* fb, s32 width, s32 height, s32 x0, s32 y0, s32 x1, s32 y1, s32 step) {
    if (x0 < 0) x0 = 0;
    if (y0 < 0) y0 = 0;
    if (x1 > width) x1 = width;
    if (y1 > height) y1 = height;
    if (x0 >= x1 || y0 >= y1 || step < 0) return;
    s32 columns[VIDEO_WIDTH], rows[VIDEO_HEIGHT];
    if (x1 - x0 > VIDEO_WIDTH || y1 - y0 > VIDEO_HEIGHT)
        port_fatal("pixelation rectangle %dx%d larger than the picture", (int)(x1 - x0), (int)(y1 - y0));
    colourfb_buildMap(columns, x0, x1, step);
    colourfb_buildMap(rows, y0, y1, step);
    // Bottom up: a row's source row is never below it, so it is still
    // untouched; a row sharing the next row's source copies that finished row.
    for (s32 y = y1 - 1; y >= y0; y--) {
        u16* row = fb + (size_t)y * width;
        s32 source = rows[y - y0];
        if (y + 1 < y1 && rows[y + 1 - y0] == source) {
            memcpy(row + x0, row + width + x0, (size_t)(x1 - x0) * 2);
            continue;
        }
        const u16* from = fb + (size_t)source * width;
        for (s32 x = x0; x < x1; x++) row[x] = from[columns[x - x0]];
    }
}

void colourfb_pixelate(ColourFrameBufferEffect* effect, u16* frameBuffer) {
    // An effect that follows a character's head keeps its rectangle in the
    // head block.
    if (effect->params.behaviour == COLOURFB_BEHAVIOUR_FOLLOW_HEAD) {
        colourfb_mosaic(effect, frameBuffer);
        return;
    }
    const ColourFbPixelation* p = (const ColourFbPixelation*)effect->extra;
    const float halfW = VIDEO_WIDTH * 0.5f, halfH = VIDEO_HEIGHT * 0.5f;
    s32 x0 = (s32)(halfW * (1.0f + p->posS - p->sizeS)), x1 = (s32)(halfW * (1.0f + p->posS + p->sizeS));
    s32 y0 = (s32)(halfH * (1.0f + p->posT - p->sizeT)), y1 = (s32)(halfH * (1.0f + p->posT + p->sizeT));
    framebuffer_pixelate(frameBuffer, video_screenWidth, VIDEO_HEIGHT, x0, y0, x1, y1, p->step);
}

// ---- Apply 2: monochrome ----

void framebuffer_makeMonochrome(u16* start, u16* end) {
    for (u8* px = (u8*)start; px + 2 <= (u8*)end; px += 2) {
        u32 v = (u32)px[0] << 8 | px[1];
        u32 g = (v >> 6) & 0x1F;
        v = g << 11 | g << 6 | g << 1 | (v & 1);
        px[0] = (u8)(v >> 8);
        px[1] = (u8)v;
    }
}

void colourfb_monochrome(ColourFrameBufferEffect*, u16* frameBuffer) {
    framebuffer_makeMonochrome(frameBuffer, frameBuffer + (size_t)VIDEO_WIDTH * VIDEO_HEIGHT);
}

// ---- Message class 2 ----

// Message 0 naming the effect's character, or that character's id, ends
// the effect; message 45 moves it to the other character of the exchange.
void colourfb_refMessage(ColourFrameBufferEffect* effect, void* data, s32 code) {
    ColourFbReference* r = (ColourFbReference*)effect->extra;
    object_handleRefMessage(data, code, &r->record, &r->id, &effect->header);
}
