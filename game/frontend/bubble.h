// Speech and thought bubbles: a comic-style body with a tail (or a cloud with
// three dots) that shows a text page by page next to a character or at a
// fixed place on the screen. Each bubble is an object of kind 81; it reads a
// description record its creator owns and reports page events through a
// callback in it.
#pragma once

#include <cstddef>

#include "game/core/object.h"
#include "gfx/gfx_dl.h"
#include "port.h"

struct BubbleDesc;
typedef void (*BubbleCallback)(BubbleDesc* desc, s32 page, s32 state);

enum : u32 {
    BUBBLE_THOUGHT = 1u << 1,
    BUBBLE_DARK = 1u << 2,          // no shadow; body and tail black at alpha 85; text at the exact x
    BUBBLE_LONG_TAIL = 1u << 3,
    BUBBLE_PLAYER_TURNS = 1u << 4,  // the player may turn pages
    BUBBLE_WAIT_SPEECH = 1u << 5,   // not while streamed speech plays
    BUBBLE_B_NO_JUMP = 1u << 6,     // B does not jump to the end
    BUBBLE_B_RESTARTS = 1u << 7,    // B on the last page starts again from the first page
    BUBBLE_ADVANCE = 1u << 8,       // advance request
    BUBBLE_HOLD = 1u << 9,          // hold, no advance
    BUBBLE_INSTANT = 1u << 10,      // no growing and no fading
    BUBBLE_EVENT_CLOSED = 1u << 12,
    BUBBLE_EVENT_NEXT_PAGE = 1u << 13,
    BUBBLE_EVENT_SHOWN = 1u << 14,
    BUBBLE_ON_SCREEN = 1u << 15,
    BUBBLE_IN_VIEW = 1u << 16,
    BUBBLE_CENTRED = 1u << 17,
    BUBBLE_WHITE_TEXT = 1u << 18,
};

enum : u8 {
    BUBBLE_OPEN = 1,
    BUBBLE_GROW = 2,
    BUBBLE_SETTLE = 4,
    BUBBLE_DOTS = 8,
    BUBBLE_PAGE_IN = 16,
    BUBBLE_PAGE_SHOWN = 32,
    BUBBLE_PAGE_OUT = 64,
    BUBBLE_CLOSE = 128,
    BUBBLE_DONE = 0,
};

enum : s32 {
    BUBBLE_KIND = 81,
    BUBBLE_SIZE = 116,
    BUBBLE_PAGE_BREAK = 0xBD,
    BUBBLE_LINE_CHARS = 83,  // a longer line is cut to this many characters
};

// Owned by the creator; it must outlive the bubble.
struct BubbleDesc {
    u32 flags;                // 0: BUBBLE_*
    u8* text;                 // 4: pages separated by 0xBD, lines by newlines
    u8 pageCount;             // 8: 0 once the bubble closed
    u8 speaker;               // 9: the speaking character's slot
    u8 spare;                 // 10: stored, not read
    u8 pad11;
    float worldPoint[3];      // 12: the point a character bubble points at
    float* screen[3];         // 24: screen x and y in percent, tail 0..100
    u16 halfWord;             // 36: not read
    u16 pageTime;             // 38: frame ticks
    u8 colour[3];             // 40: body colour
    u8 cutsceneBound;         // 43: the bubble dies as soon as no cutscene runs
    BubbleCallback callback;  // 44
};
static_assert(offsetof(BubbleDesc, pageCount) == 8);
static_assert(offsetof(BubbleDesc, worldPoint) == 12);
static_assert(offsetof(BubbleDesc, screen) == 24);
static_assert(offsetof(BubbleDesc, pageTime) == 38);
static_assert(offsetof(BubbleDesc, cutsceneBound) == 43);
static_assert(sizeof(BubbleDesc) == 48);

struct SpeechBubble {
    // The object header's fields; the kind's data begins at 13.
    u8 kind, list;
    u16 unused;
    ObjectHeader* prev;
    ObjectHeader* next;
    u8 ownerTag;          // 12
    u8 textSource;        // 13: 0/1 the cutscene's record tables, 2 the description's own text
    u8 visible;           // 14
    u8 descFlags;         // 15: the description's flags & 15
    BubbleDesc* desc;     // 16
    u8 locked;            // 20
    u8 state;             // 21
    s16 timerA, timerB;   // 22
    u8 textAlpha;         // 26
    u8 dotAlpha[3];       // 27
    u8 dotIndex;          // 30
    u8 placed;            // 31
    s8 page;              // 32
    u8 pad33[3];
    u8* pageText;         // 36
    float size;           // 40
    float sizeSpeed;      // 44
    float halfTextW, halfTextH;  // 48
    float width, height;  // 56
    float prevPos[2];     // 64
    float bodyCentre[2];  // 72
    float textCentre[2];  // 80
    float tailAngle;      // 88: radians
    float position[2];    // 92
    float captured[2];    // 100
    float relHeading;     // 108: degrees
    float tailX;          // 112
};
static_assert(offsetof(SpeechBubble, textSource) == 13);
static_assert(offsetof(SpeechBubble, desc) == 16);
static_assert(offsetof(SpeechBubble, timerA) == 22);
static_assert(offsetof(SpeechBubble, pageText) == 36);
static_assert(offsetof(SpeechBubble, tailAngle) == 88);
static_assert(sizeof(SpeechBubble) == BUBBLE_SIZE);

// The speaking byte of each character slot: 1 while a bubble of the
// character is open.
extern u8 bubble_speaking[];

// desc none: the description is row `index` of the cutscene's first record
// table (index >= 256: row index - 256 of the second).
SpeechBubble* bubble_create(s32 index, s32 speaker, s32 spare, BubbleCallback callback, BubbleDesc* desc,
                            s32 ownerTag);
void bubble_update(ObjectHeader* inst, ObjectHeader* next);
DisplayListCommand* bubble_draw(DisplayListCommand* gfx, ObjectHeader* inst, s32 arg);
void bubble_kill(void* bubble);
void bubble_skipToEnd(void* bubble);
void bubble_nextPage(void* bubble);
void bubble_nextPageNow(void* bubble);
u8* bubble_pageText(const BubbleDesc* desc, s32 page, s32 textSource);
void bubble_place(SpeechBubble* b);
DisplayListCommand* bubble_drawText(DisplayListCommand* gfx, SpeechBubble* b, const u8* colour, s32 alpha);
