// Speech and thought bubbles (object kind 81).
#include "game/core/math_interp.h"
#include "game/core/math_trig.h"
#include "game/frontend/bubble.h"

#include <cmath>
#include <cstring>

#include "game/characters/character.h"
#include "game/core/dl_cache.h"
#include "game/core/math_vec.h"
#include "game/core/view.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/frontend/font.h"
#include "game/frontend/frontend_page.h"
#include "game/frontend/msgbox.h"
#include "game/frontend/sprite.h"
#include "game/frontend/text.h"
#include "game/particles/pad_state.h"
#include "game/player/player_record.h"
#include "game/sound/mpeg_player.h"
#include "port_ram.h"

// One flag per character slot, set by bubble_create and cleared when the close state finishes.
GAME_BSS2 u8 bubble_speaking[CHARACTER_SLOTS];

enum : u8 {
    BUBBLE_FORMAT_IA = 3,
    BUBBLE_SIZE_8 = 1,
};

// The layout depends on these sizes: scales are worked out as the bubble's width and height over
// 64, the side of the body picture.
static const SpriteInfo bubble_speechBody = {4167, 0, 0, 64, 64, BUBBLE_FORMAT_IA, BUBBLE_SIZE_8};
static const SpriteInfo bubble_thoughtBody = {4168, 0, 0, 64, 64, BUBBLE_FORMAT_IA, BUBBLE_SIZE_8};
static const SpriteInfo bubble_tail = {4169, 0, 0, 16, 16, BUBBLE_FORMAT_IA, BUBBLE_SIZE_8};
static const SpriteInfo bubble_dot = {4170, 0, 0, 16, 16, BUBBLE_FORMAT_IA, BUBBLE_SIZE_8};
static const SpriteInfo bubble_longTail = {1204, 0, 0, 16, 32, BUBBLE_FORMAT_IA, BUBBLE_SIZE_8};


// Null or an object of another kind gives null, which turns the public calls below into no-ops.
static SpeechBubble* bubble_of(void* object) {
    ObjectHeader* h = (ObjectHeader*)object;
    if (h == nullptr || h->kind != BUBBLE_KIND) return nullptr;
    return (SpeechBubble*)h;
}

// The description calls back with the event's bit set around the call.
static void bubble_event(SpeechBubble* b, u32 bit, s32 page, s32 state) {
    BubbleDesc* d = b->desc;
    if (d->callback == nullptr) return;
    // Flags are read afresh after the call, so the callback may change other bits, but it must
    // leave the description in place.
    d->flags |= bit;
    d->callback(d, page, state);
    d->flags &= ~bit;
}

u8* bubble_pageText(const BubbleDesc* desc, s32 page, s32 textSource) {
    // The port's cutscene player hands its bubble records over directly, so
    // every description carries its own text.
    (void)textSource;
    u8* p = desc->text;
    if (p == nullptr) return nullptr;
    // Skips whole runs of zeros, so adjacent page breaks act as one. Nothing stops the walk at the
    // end of the text, so page must be below pageCount.
    for (s32 i = 0; i < page; i++) {
        while (*p != 0) p++;
        while (*p == 0) p++;
    }
    return p;
}

// Splits the text into pages in place; the number of pages.
static s32 bubble_splitPages(u8* text) {
    if (text == nullptr) return 0;
    // A break followed by another break or by the end adds no page: A, break, break, B counts 2.
    // The text must be writable and can be split only once, since a second run would stop at the
    // first zero and count one page.
    s32 pages = 1;
    for (u8* p = text; *p != 0; p++) {
        if (*p != BUBBLE_PAGE_BREAK) continue;
        *p = 0;
        if (p[1] != 0 && p[1] != BUBBLE_PAGE_BREAK) pages++;
    }
    // Capped because pageCount is a single byte.
    return pages > 255 ? 255 : pages;
}

SpeechBubble* bubble_create(s32 index, s32 speaker, s32 spare, BubbleCallback callback, BubbleDesc* desc,
                            s32 ownerTag) {
    if (desc == nullptr) {
        // Record tables of bubble descriptions are not part of the port's
        // cutscene files: there is nothing to show.
        port_log("[bubble] no description for row %d\n", (int)index);
        return nullptr;
    }
    SpeechBubble* b = (SpeechBubble*)object_create(BUBBLE_KIND, 0, BUBBLE_SIZE, 1, ownerTag, 2);
    if (b == nullptr) return nullptr;
    // The fields before textSource stay as object_create left them.
    memset((u8*)b + offsetof(SpeechBubble, textSource), 0, BUBBLE_SIZE - offsetof(SpeechBubble, textSource));
    b->textSource = 2;
    // While this is set, the shown page ignores the player's buttons.
    b->locked = 1;
    b->timerA = (s16)desc->pageTime;
    // Has to precede the measuring below, which reads each page as a zero-terminated string.
    desc->pageCount = (u8)bubble_splitPages(desc->text);
    b->desc = desc;
    b->descFlags = (u8)(desc->flags & 15);
    desc->speaker = (u8)speaker;
    desc->spare = (u8)spare;
    desc->callback = callback;
    b->state = BUBBLE_OPEN;

    // The box is sized for the largest page, so it keeps its size when the page turns.
    s32 widest = 0, tallest = 0;
    for (s32 i = 0; i < desc->pageCount; i++) {
        s32 w = 0, h = 0, r = 0;
        font_measureString((const char*)bubble_pageText(desc, i, 2), &w, &h, &r);
        if (w > widest) widest = w;
        if (h > tallest) tallest = h;
    }
    bool thought = (desc->flags & BUBBLE_THOUGHT) != 0;
    // A widest line of 100 gives 109 * 1.15 = 125.35 for speech and 112.5 * 1.15 = 129.375 for a
    // thought.
    b->width = ((float)widest + (thought ? 12.5f : 9.0f)) * 1.15f;
    b->height = ((float)tallest + (thought ? 25.0f : 18.0f)) * 1.04f;
    // A description may have served an earlier bubble; a leftover shown bit would be delivered as
    // an event.
    desc->flags &= ~(BUBBLE_EVENT_CLOSED | BUBBLE_EVENT_NEXT_PAGE | BUBBLE_EVENT_SHOWN);
    if ((u32)speaker < (u32)CHARACTER_SLOTS) bubble_speaking[speaker] = 1;
    b->page = 0;
    b->pageText = bubble_pageText(desc, 0, 2);
    return b;
}

// Ends the bubble at once, without a fade and without the closed event. The state is written after
// object_kill, so that call has to leave the record's memory in place.
void bubble_kill(void* bubble) {
    SpeechBubble* b = bubble_of(bubble);
    if (b == nullptr) return;
    b->desc->pageCount = 0;
    object_kill((ObjectHeader*)b);
    b->state = BUBBLE_DONE;
}

void bubble_skipToEnd(void* bubble) {
    SpeechBubble* b = bubble_of(bubble);
    if (b == nullptr) return;
    b->desc->flags = (b->desc->flags | BUBBLE_ADVANCE) & ~BUBBLE_INSTANT;
    // The page-out state adds one to this, reaches pageCount and closes the bubble. The text on
    // screen still fades out first, because pageText is not changed.
    b->page = (s8)(b->desc->pageCount - 1);
}

void bubble_nextPage(void* bubble) {
    SpeechBubble* b = bubble_of(bubble);
    if (b == nullptr) return;
    // The request waits in the flags until the shown state picks it up. Clearing BUBBLE_INSTANT
    // lets the fades play.
    b->desc->flags = (b->desc->flags | BUBBLE_ADVANCE) & ~BUBBLE_INSTANT;
}

void bubble_nextPageNow(void* bubble) {
    SpeechBubble* b = bubble_of(bubble);
    if (b == nullptr) return;
    // The state machine does not clear BUBBLE_INSTANT, so later pages also skip their fades until
    // one of the two calls above resets it.
    b->desc->flags |= BUBBLE_ADVANCE | BUBBLE_INSTANT;
}

// ---- Placement ----

static const SpriteInfo* bubble_tailPicture(const SpeechBubble* b) {
    return (b->desc->flags & BUBBLE_LONG_TAIL) ? &bubble_longTail : &bubble_tail;
}

// position is the tip of the tail, not the box. The bottom test comes last and wins if the box is
// taller than the view.
static void bubble_clampToView(SpeechBubble* b) {
    const View* v = view_get(0);
    float* pos = b->position;
    if (pos[1] - b->height < v->top) pos[1] = v->top + b->height;
    if (pos[1] > v->bottom) pos[1] = v->bottom;
    // The body's centre follows from the tip by the tail angle, at the present size, so a growing
    // bubble is clamped by what is visible.
    float cx = pos[0] + cosf(b->tailAngle + MATH_PI) * b->width / 2 * 1.15f * b->size -
               (b->width / 64) * 16 * 0.25f * b->size;
    float half = b->width * 1.15f * b->size / 2;
    // Shifts the tip by the overhang: with left = 10 and a body edge at -5 it moves 15 to the
    // right. Only one side is corrected per call.
    if (cx - half < v->left)
        pos[0] += v->left - (cx - half);
    else if (cx + half > v->right)
        pos[0] -= cx + half - v->right;
    pos[0] = truncf(pos[0]);
    pos[1] = truncf(pos[1]);
}

void bubble_place(SpeechBubble* b) {
    BubbleDesc* d = b->desc;
    const View* v = view_get(0);
    if (d->flags & BUBBLE_ON_SCREEN) {
        // The screen values are percentages read through pointers each frame, so their owner can
        // move the bubble. Height counts from the bottom: 25 in a view 240 high gives y = 180.
        b->position[0] = *d->screen[0] / 100.0f * v->width;
        b->position[1] = (1.0f - *d->screen[1] / 100.0f) * v->height;
        float t = *d->screen[2] / 100.0f;
        // Maps 0 to 100 percent onto 55 to 125 degrees; 50 gives 90, a body straight above the
        // tip.
        float deg = t < 0.0f ? 55.0f : t > 1.0f ? 125.0f : t * 70.0f + 55.0f;
        b->tailAngle = deg * MATH_DEG_TO_RAD;
        if (d->flags & BUBBLE_IN_VIEW) bubble_clampToView(b);
    } else {
        Vec3f point = {d->worldPoint[0], d->worldPoint[1], d->worldPoint[2]};
        float x = 0, y = 0, depth = 0;
        view_projectPointDepth(0, &point, &x, &y, &depth);
        // The screen point and relative heading are taken once. Later frames reuse them, so the
        // bubble stays put when the camera or speaker moves.
        if (!b->placed) {
            b->captured[0] = x, b->captured[1] = y;
            float heading = (u32)d->speaker < (u32)CHARACTER_SLOTS ? characters[d->speaker].headingDeg : 0.0f;
            b->relHeading = heading - player_get(0)->viewYaw - 180.0f;
            b->placed = 1;
        }
        b->position[0] = b->captured[0], b->position[1] = b->captured[1];
        // Folds the heading into -180 to 180, then mirrors the far half into -90 to 90. A heading
        // of 270 becomes -90 and gives 125 degrees; 0 gives 90 and 120 becomes 60, about 66.7
        // degrees.
        float h = fmodf(b->relHeading, 360.0f);
        if (h > 180.0f) h -= 360.0f;
        if (h < -180.0f) h += 360.0f;
        if (h > 90.0f) h = 180.0f - h;
        if (h < -90.0f) h = -180.0f - h;
        b->tailAngle = ((h / -180.0f) + 0.5f) * 70.0f * MATH_DEG_TO_RAD + 55.0f * MATH_DEG_TO_RAD;
        bubble_clampToView(b);
    }
    const SpriteInfo* tail = bubble_tailPicture(b);
    float tx = truncf(b->width / 64 * tail->width * 0.25f);
    float ty = truncf(b->height / 64 * tail->height * 0.5f);
    // Half a turn is added because the body lies on the far side of the tail's direction. b->size
    // is left out, so the text sits where the full-grown body will be.
    b->textCentre[0] = truncf(b->position[0] + b->width / 2 * cosf(b->tailAngle + MATH_PI) * 1.15f - tx);
    b->textCentre[1] = b->position[1] + b->height / 2 * sinf(b->tailAngle + MATH_PI) * 1.04f - ty;
}

// ---- The frame step ----

static s16 bubble_countDown(s16 t) {
    // Worked out in 32 bits and stopped at 0, because the states test for exactly 0 and a long
    // frame may overshoot.
    s32 v = (s32)t - (s32)game_frameTicks;
    return (s16)(v < 0 ? 0 : v);
}

static void bubble_measurePage(SpeechBubble* b) {
    s32 w = 0, h = 0, r = 0;
    if (b->pageText != nullptr) font_measureString((const char*)b->pageText, &w, &h, &r);
    // The integer halving keeps the text on whole pixels.
    b->halfTextW = (float)(w / 2);
    b->halfTextH = (float)(h / 2);
}

// Expects 0 to 10: a timer of 10 gives 0, 5 gives 127 and 0 gives 255.
static u8 bubble_fadeIn(s16 timerB) { return (u8)((10 - timerB) / 10.0f * 255.0f); }

// The state machine; false when the bubble ended.
static bool bubble_step(SpeechBubble* b) {
    BubbleDesc* d = b->desc;
    bool instant = (d->flags & BUBBLE_INSTANT) != 0;
    bool thought = (d->flags & BUBBLE_THOUGHT) != 0;
    // Speech goes from open through grow and settle to page in; a thought goes through the dots
    // instead. Both then cycle through page in, shown and page out until the pages run out and
    // close follows. One case runs per call, so a new state takes effect on the next frame.
    switch (b->state) {
    case BUBBLE_OPEN:
        b->timerA = b->timerB = 0;
        b->textAlpha = 0;
        b->halfTextW = b->halfTextH = 1.0f;
        b->sizeSpeed = instant ? 1.0f : 1.0f / 3.0f;
        if (!thought) {
            b->state = BUBBLE_GROW;
        } else {
            b->dotAlpha[0] = b->dotAlpha[1] = b->dotAlpha[2] = 0;
            b->dotIndex = 2;
            b->size = 1.0f;
            b->timerA = 4;
            b->timerB = 10;
            b->state = BUBBLE_DOTS;
            // Placed here already, because tailX takes its start from the tip. The size has to be
            // set before, since the clamping uses it.
            bubble_place(b);
            b->visible = 1;
            b->tailX = b->position[0];
        }
        break;
    case BUBBLE_GROW:
        bubble_measurePage(b);
        b->size += b->sizeSpeed * game_frameTime;
        if (instant) b->timerB = 0;
        // The text starts to appear at three quarters of full size. The settle state carries on
        // with the same timer if the fade is not over by then.
        if (b->size > 0.75f && b->timerB == 0) b->timerB = 10;
        if (b->timerB != 0) {
            b->timerB = bubble_countDown(b->timerB);
            b->textAlpha = bubble_fadeIn(b->timerB);
        }
        if (b->size > 1.0f) {
            b->size = 1.0f;
            b->state = BUBBLE_SETTLE;
            b->timerA = 180;
        }
        b->visible = 1;
        break;
    case BUBBLE_SETTLE: {
        if (b->timerB != 0) {
            b->timerB = bubble_countDown(b->timerB);
            b->textAlpha = bubble_fadeIn(b->timerB);
        }
        // 180 falling by 45 per tick gives a pause of 4 ticks.
        s32 a = instant ? 0 : (s32)b->timerA - 45 * (s32)game_frameTicks;
        b->timerA = (s16)(a < 0 ? 0 : a);
        if (b->timerA == 0) b->state = BUBBLE_PAGE_IN;
        break;
    }
    case BUBBLE_DOTS:
        b->timerA = bubble_countDown(b->timerA);
        // The small dot at the tip, index 2, comes first, then the middle dot, then the body at
        // index 0. Each takes 4 ticks to reach 170.
        if (b->dotIndex < 3) b->dotAlpha[b->dotIndex] = (u8)((4 - b->timerA) * 0.25f * 170.0f);
        if (b->timerA == 0) {
            b->dotIndex--;
            // The end test relies on the step below 0 wrapping round to a value above 100, so
            // dotIndex has to be an unsigned type.
            if (b->dotIndex <= 100) {
                b->timerA = 4;
            } else {
                b->state = BUBBLE_PAGE_IN;
                b->timerB = 10;
            }
        }
        break;
    case BUBBLE_PAGE_IN:
        bubble_measurePage(b);
        // The first speech page arrives with its fade running or finished, so its timer may be 0
        // already and the page counts as shown in this same frame.
        b->timerB = bubble_countDown(b->timerB);
        b->textAlpha = bubble_fadeIn(b->timerB);
        if (instant) b->timerB = 0, b->textAlpha = 255;
        if (b->timerB == 0) {
            b->state = BUBBLE_PAGE_SHOWN;
            b->timerA = (s16)d->pageTime;
            d->flags |= BUBBLE_EVENT_SHOWN;  // delivered by the shown state
        }
        break;
    case BUBBLE_PAGE_SHOWN: {
        if (d->flags & BUBBLE_EVENT_SHOWN) {
            // The bit served as a reminder from the page-in state; it is dropped first because
            // bubble_event sets and clears it around the callback.
            d->flags &= ~BUBBLE_EVENT_SHOWN;
            bubble_event(b, BUBBLE_EVENT_SHOWN, b->page, BUBBLE_PAGE_SHOWN);
        }
        b->timerA = bubble_countDown(b->timerA);
        bool advance = false;
        if ((d->flags & BUBBLE_PLAYER_TURNS) && !b->locked &&
            (!(d->flags & BUBBLE_WAIT_SPEECH) || mpeg_getState() == 0)) {
            u16 pressed = pad_pressed[0];
            bool last = b->page >= d->pageCount - 1;
            if (last && (d->flags & BUBBLE_B_RESTARTS)) {
                if (pressed & PAD_BUTTON_B) {
                    // The page-out state adds one, which leads back to page 0.
                    b->page = -1;
                    msgbox_speechIndex = 0;
                    advance = true;
                }
                if (pressed & PAD_BUTTON_A) advance = true;
            } else {
                if (pressed & PAD_BUTTON_A) advance = true;
                if ((pressed & PAD_BUTTON_B) && !(d->flags & BUBBLE_B_NO_JUMP)) {
                    // Like bubble_skipToEnd: the increment in page-out then closes the bubble.
                    // When A and B are pressed together, B decides.
                    b->page = (s8)(d->pageCount - 1);
                    advance = true;
                }
            }
        }
        if (d->flags & BUBBLE_ADVANCE) {
            // The request is used up even when BUBBLE_HOLD keeps the page on screen.
            d->flags &= ~BUBBLE_ADVANCE;
            advance = true;
        }
        if (advance && !(d->flags & BUBBLE_HOLD)) {
            b->state = BUBBLE_PAGE_OUT;
            b->timerA = 10;
        }
        break;
    }
    case BUBBLE_PAGE_OUT:
        b->timerA = instant ? 0 : bubble_countDown(b->timerA);
        b->textAlpha = (u8)(b->timerA / 10.0f * 255.0f);
        if (b->timerA == 0) {
            // Kept for the event, which reports the page being left; after a restart with B this
            // is -1.
            s32 previous = b->page;
            b->page++;
            if (b->page < d->pageCount) {
                b->pageText = bubble_pageText(d, b->page, b->textSource);
                b->timerB = 10;
                b->state = BUBBLE_PAGE_IN;
                bubble_event(b, BUBBLE_EVENT_NEXT_PAGE, previous, BUBBLE_PAGE_IN);
            } else {
                b->timerB = 5;
                b->size = 1.0f;
                b->sizeSpeed = 0.25f;
                b->state = BUBBLE_CLOSE;
            }
        }
        break;
    case BUBBLE_CLOSE:
        if (!thought) {
            b->size -= b->sizeSpeed * game_frameTime;
        } else {
            b->timerB = bubble_countDown(b->timerB);
            u8 a = (u8)(b->timerB / 5.0f * 85.0f);
            b->dotAlpha[0] = b->dotAlpha[1] = b->dotAlpha[2] = a;
        }
        // Speech ends by its size, as its timer stays at 5 here. A thought keeps size 1 and ends
        // by the timer.
        if (b->size < 0.0f || b->timerB == 0) {
            b->state = BUBBLE_DONE;
            b->page = 0;
            b->size = 0.0f;
            // Called while the page count and the object are still intact. The description is used
            // again below, so the callback must not free it.
            bubble_event(b, BUBBLE_EVENT_CLOSED, 0, BUBBLE_DONE);
            if ((u32)d->speaker < (u32)CHARACTER_SLOTS) bubble_speaking[d->speaker] = 0;
            d->pageCount = 0;
            object_kill((ObjectHeader*)b);
            // Tells bubble_update not to place a bubble that has just been killed.
            return false;
        }
        break;
    default: break;
    }
    return true;
}

void bubble_update(ObjectHeader* inst, ObjectHeader* next) {
    (void)next;
    SpeechBubble* b = (SpeechBubble*)inst;
    // A bubble tied to a cutscene goes with it at once, without a closing phase or a closed event.
    if (b->desc->cutsceneBound && cutscene_running == 0) {
        b->desc->pageCount = 0;
        object_kill(inst);
        return;
    }
    // Saved before the step: the body is drawn from this position and the tail from the new one,
    // so the body follows one frame behind.
    b->prevPos[0] = b->position[0], b->prevPos[1] = b->position[1];
    if (!bubble_step(b)) return;
    bubble_place(b);
}

// ---- Drawing ----

static bool bubble_overBudget(const DisplayListCommand* gfx) {
    // Counts commands, not bytes. It is tested after pictures are written, so the budget must
    // leave room for those commands before the list's real end.
    return gfx - game_frameDisplayLists[game_frameParity] > game_displayListBudget;
}

static DisplayListCommand* bubble_modes(DisplayListCommand* gfx) {
    // The sync lets earlier drawing finish before the combine and blend modes change.
    gfx = dl_emit(gfx, dl_word(DL_OP_PIPE_SYNC), 0);
    gfx = dl_emit(gfx, dl_word(DL_OP_COMBINE, 0x30B261), 0xFF67FFFF);
    return dl_emit(gfx, dl_word(DL_OP_OTHER_MODE, 0x002C0F), 0x00504244);
}

static DisplayListCommand* bubble_picture(DisplayListCommand* gfx, const SpriteInfo* info, float sx, float sy, float x,
                                          float y, s32 alpha, u8 mirror) {
    SpriteParams p = {};
    p.scaleX = (s16)sx;
    p.scaleY = (s16)sy;
    p.alpha = (u8)math_clampByte(alpha);
    p.flags = mirror;
    gfx = sprite_draw(gfx, info, 0, &p, 0, 0, 0, 0, 0);
    return sprite_place(gfx, &p, 1.0f, 1.0f, x, y, 4096.0f);
}

DisplayListCommand* bubble_draw(DisplayListCommand* gfx, ObjectHeader* inst, s32 arg) {
    (void)arg;
    SpeechBubble* b = (SpeechBubble*)inst;
    if (!b->visible || frontend_bubbleOpacity == 0) return gfx;
    DisplayListCommand* entry = gfx;
    const BubbleDesc* d = b->desc;
    // Adding one lets the division by 256 keep full values: opacity 255 leaves 255 as 255, and 127
    // turns it into 127.
    s32 o = frontend_bubbleOpacity + 1;
    bool thought = (d->flags & BUBBLE_THOUGHT) != 0, dark = (d->flags & BUBBLE_DARK) != 0;
    float a = b->tailAngle, size = b->size;
    float tx = b->width / 64 * 16 * 0.25f * size, ty = b->height / 64 * 16 * 0.5f * size;
    // The offset from the tip shrinks with size, so the body grows out of the tail.
    b->bodyCentre[0] = b->prevPos[0] + (b->width / 2 * cosf(a + MATH_PI) * 1.15f * size - tx);
    b->bodyCentre[1] = b->prevPos[1] + (b->height / 2 * sinf(a + MATH_PI) * 1.04f * size - ty);
    float shadowX = (2 * b->width + 1) / 64 * 2355.2f * size, shadowY = (b->height + 1) / 64 * 4259.84f * size;
    float tailX = b->width / 64 * 2355.2f * size, tailY = b->height / 64 * 4259.84f * size;
    float bodyX = 2 * b->width / 64 * 2355.2f * size, bodyY = b->height / 64 * 4259.84f * size;
    u8 mirror = 0;
    // bubble_place gives angles from 55 to 125 degrees, so only the X mirror comes into play,
    // above 90.
    if (a <= 0.0f || a >= MATH_PI) mirror |= SPRITE_MIRROR_Y;
    if (a > MATH_PI / 2 && a < 3 * MATH_PI / 2) mirror |= SPRITE_MIRROR_X;
    float ahead = a > MATH_PI / 2 ? 1.0f : -1.0f;
    const float* pos = b->position;
    const SpriteInfo* body = thought ? &bubble_thoughtBody : &bubble_speechBody;

    // The shadow.
    sprite_colour[0] = sprite_colour[1] = sprite_colour[2] = 0;
    gfx = bubble_modes(gfx);
    if (!dark) {
        // At full opacity a speech shadow has alpha 64, and a thought's reaches 170 * 64 / 255 =
        // 42, in step with its body.
        s32 alpha = thought ? o * (b->dotAlpha[0] * 64 / 255) / 256 : o / 4;
        gfx = bubble_picture(gfx, body, shadowX, shadowY, b->bodyCentre[0] + 5, b->bodyCentre[1] - 5, alpha, 0);
        // Returning the list's start drops the whole bubble, so no half-drawn one is shown.
        if (bubble_overBudget(gfx)) return entry;
        if (!thought) {
            gfx = bubble_picture(gfx, bubble_tailPicture(b), tailX, tailY, pos[0] + ahead * tx - ahead * 2.5f,
                                 pos[1] - ty - 2.5f, o / 4, mirror);
            if (bubble_overBudget(gfx)) return entry;
        }
    }
    if (thought) {
        if (b->state == BUBBLE_OPEN) b->tailX = pos[0];
        // Closes 30 percent of the gap on each drawn frame, so the middle dot trails sideways: a
        // gap of 10 becomes 7. Dark thoughts need it too, since the dot is also drawn further
        // down.
        b->tailX += (pos[0] + ahead * tx - b->tailX) * 0.3f;
        if (!dark) {
            gfx = bubble_picture(gfx, &bubble_dot, tailX, tailY, b->tailX, pos[1] - ty,
                                 o * (b->dotAlpha[1] * 64 / 255) / 256, 0);
            gfx = bubble_picture(gfx, &bubble_dot, tailX / 2, tailY / 2, pos[0] + ahead * 2.5f, pos[1] - 2.5f,
                                 o * (b->dotAlpha[2] * 64 / 255) / 256, 0);
            if (bubble_overBudget(gfx)) return entry;
        }
    }

    // The bubble.
    s32 alpha = o * 255 / 256;
    if (dark) {
        sprite_colour[0] = sprite_colour[1] = sprite_colour[2] = 0;
        alpha = o * 85 / 256;
    } else {
        memcpy(sprite_colour, d->colour, 3);
    }
    gfx = bubble_modes(gfx);
    if (!thought) {
        gfx = bubble_picture(gfx, bubble_tailPicture(b), tailX, tailY, pos[0] + ahead * tx, pos[1] - ty, alpha,
                             mirror);
        if (bubble_overBudget(gfx)) return entry;
    } else {
        gfx = bubble_picture(gfx, &bubble_dot, tailX, tailY, b->tailX, pos[1] - ty, o * b->dotAlpha[1] / 256, 0);
        gfx = bubble_picture(gfx, &bubble_dot, tailX / 2, tailY / 2, pos[0], pos[1], o * b->dotAlpha[2] / 256, 0);
        if (bubble_overBudget(gfx)) return entry;
        // The body fades with dot 0, so it appears last, after both dots.
        alpha = o * b->dotAlpha[0] / 256;
    }
    gfx = bubble_picture(gfx, body, bodyX, bodyY, truncf(b->bodyCentre[0]), truncf(b->bodyCentre[1]), alpha, 0);
    if (bubble_overBudget(gfx)) return entry;

    static const u8 black[3] = {0, 0, 0};
    return bubble_drawText(gfx, b, black, o * b->textAlpha / 256);
}

// colour is used only for dark bubbles without BUBBLE_WHITE_TEXT; other text is white or black.
DisplayListCommand* bubble_drawText(DisplayListCommand* gfx, SpeechBubble* b, const u8* colour, s32 alpha) {
    DisplayListCommand* entry = gfx;
    if (b->pageText == nullptr) return gfx;
    const BubbleDesc* d = b->desc;
    // Runs the shared text state first, because the pictures drawn before left their own modes
    // set.
    gfx = dl_emit(gfx, dl_word(DL_OP_DL), (u32)(uintptr_t)text_renderStateList);
    const u8* p = b->pageText;
    while (*p == '\n') p++;
    float y = b->textCentre[1] - b->halfTextH;
    bool first = true;
    u8 a = (u8)math_clampByte(alpha);
    while (*p != 0) {
        // One line into the line buffer; a longer line is cut to its size.
        char line[BUBBLE_LINE_CHARS + 1];
        s32 n = 0;
        while (p[n] != 0 && p[n] != '\n') n++;
        s32 kept = n > BUBBLE_LINE_CHARS ? BUBBLE_LINE_CHARS : n;
        memcpy(line, p, (size_t)kept);
        line[kept] = 0;
        // Moves on by the full length, not by kept, so the cut-off rest is dropped and does not
        // become a line of its own.
        p += n;
        if (*p == '\n') p++;
        s32 w = 0, h = 0, rise = 0;
        font_measureString(line, &w, &h, &rise);
        // The first line sits at the top of the block; each later one moves down by its own height
        // plus the rise of the line before.
        if (!first) y += (float)h;
        first = false;
        // Centred text is placed line by line; otherwise all lines share the left edge of the
        // page's block.
        float x = (d->flags & BUBBLE_CENTRED) ? b->textCentre[0] - (float)(w / 2) - 1 : b->textCentre[0] - b->halfTextW;
        if (d->flags & BUBBLE_WHITE_TEXT)
            gfx = font_drawString(gfx, line, 255, 255, 255, a, kept, x + 1, y, 4096.0f, 4096.0f);
        else if (d->flags & BUBBLE_DARK)
            gfx = font_drawString(gfx, line, colour[0], colour[1], colour[2], a, kept, x, y, 4096.0f, 4096.0f);
        else
            gfx = font_drawString(gfx, line, 0, 0, 0, a, kept, x + 1, y, 4096.0f, 4096.0f);
        // entry lies after the pictures when called from bubble_draw, so only the text is dropped
        // and the bubble itself stays.
        if (bubble_overBudget(gfx)) return entry;
        y += (float)rise;
    }
    return gfx;
}
