// Typed and cross-faded text boxes: a timed task (task kind 71, later draw
// group) that shows a multi-line message one line at a time at a fixed place
// on the screen. Lines are separated by the byte 189; message 81 with the
// box's id steps to the next line. A draw style picks how a line is drawn
// (a cross-faded subtitle, a typing console, a caption) and a message style
// can take the task's other messages.
#pragma once

#include <cstddef>

#include "game/core/timed_task.h"
#include "port.h"

enum : s32 {
    TEXTBOX_TASK_KIND = 71,
    TEXTBOX_DRAW = 5,
    TEXTBOX_MSG_NEXT_LINE = 81,
    TEXTBOX_SEPARATOR = 189,
    TEXTBOX_CURSOR = 187,
    TEXTBOX_DRAW_STYLES = 4,
    TEXTBOX_MESSAGE_STYLES = 2,
    TEXTBOX_STATE_BYTES = 8,
};

struct TextBox {
    u8 id;               // 0: compared with the first byte of message 81
    u8 pad1[3];
    const u8* text;      // 4: the whole text
    u8 flags;            // 8: bit 0 a new line has just been shown
    u8 pad9[3];
    const u8* lineStart; // 12
    const u8* lineEnd;   // 16: its 189 or NUL
    s8 lineLength;       // 20: kept for the record's layout; the length used is lineEnd - lineStart
    u8 currentBuffer;    // 21: 0 or 1
    u8 pad22[2];
    u8* buffers[2];      // 24: each longest line + 1 bytes
    u8* styleState;      // 32
    s8 drawStyle;        // 36: -1 none
    u8 messageStyle;     // 37
    u8 pad38[2];
};
static_assert(offsetof(TextBox, text) == 4);
static_assert(offsetof(TextBox, lineStart) == 12);
static_assert(offsetof(TextBox, lineLength) == 20);
static_assert(offsetof(TextBox, buffers) == 24);
static_assert(offsetof(TextBox, drawStyle) == 36);
static_assert(sizeof(TextBox) == 40);

typedef s32 (*TextBoxDrawFn)(TimedTask* task, TextBox* box);
extern TextBoxDrawFn textbox_drawStyles[TEXTBOX_DRAW_STYLES];
extern TaskMessageFn textbox_messageStyles[TEXTBOX_MESSAGE_STYLES];

inline TextBox* textbox_of(TimedTask* task) { return (TextBox*)task->data; }

// Line routines: the end of a line (its 189 or NUL), the end of the string,
// a line's length (its end written back) and the longest line of a text.
const u8* textbox_lineEnd(const u8* line);
const u8* textbox_stringEnd(const u8* text);
s32 textbox_lineLength(const u8* line, const u8** end);
s32 textbox_longestLine(const u8* text);

TimedTask* textbox_create(s32 id, const u8* text, s32 timer, s32 stateBytes, s32 drawStyle, s32 messageStyle,
                          s32 ownerTag, s32 list);
TimedTask* textbox_createPlain(s32 id, const u8* text, s32 timer, s32 ownerTag, s32 list);
TimedTask* textbox_createConsole(s32 id, const u8* text, s32 timer, s32 ownerTag, s32 list);
TimedTask* textbox_createStyle2(s32 id, const u8* text, s32 timer, s32 ownerTag, s32 list);

DisplayListCommand* textbox_draw(DisplayListCommand* gfx, TimedTask* task, s32 arg);
void textbox_onMessage(TimedTask* task, void* data, s32 message);
// Message 81: the next line, when there is one.
void textbox_nextLine(TextBox* box);
