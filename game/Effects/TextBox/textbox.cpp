// Typed and cross-faded text boxes: a timed task (task kind 71, later draw group) that shows a multi-line message
// one line at a time at a fixed place on the screen.

#include "game/Effects/TextBox/textbox.h"

#include <cstring>

#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/frontend/text.h"
#include "game/objects/moneyfx.h"
#include "port_ram.h"

namespace {

// Shows one line of a multi-line text at a time from a timed task whose data block holds the box,
// the draw style's own bytes and two line buffers. Creation copies the first line into buffer 0;
// each step to the next line flips to the other buffer and copies there, so the old line stays
// available for a cross-fade. Drawing goes through a table of style functions, and the new-line
// flag makes a style restart its fade or typing on the first draw after a change. The text is only
// pointed at, never copied whole, so it must stay in memory as long as the box can still step.
enum : s32 {
    TEXTBOX_FLAG_NEW_LINE = 1,
    TEXTBOX_TASK_FLAGS = TASK_FLAG_COUNTDOWN | TASK_FLAG_LATE_GROUP,
    CONSOLE_PRINT_BYTES = 128,
};

// The cross-faded styles: colour, place, the count a new line starts with
// and the alpha step per count.
struct FadeStyle {
    u8 colour[3];
    s16 x, y;
    u8 printFlags;
    s8 count;
    s32 step;
};
// Both alphas come from step times count, so that product must stay within 255: 31 x 8 = 248 here
// and 12 x 20 = 240 for the caption.
const FadeStyle kSubtitle = {{206, 196, 97}, 146, 190, 0x81, 8, 31};
const FadeStyle kCaption = {{255, 255, 255}, 20, 20, 0x80, 20, 12};

constexpr float CONSOLE_TYPE_RATE = 0.437f;

u8* currentLine(TextBox* b) { return b->buffers[b->currentBuffer]; }
u8* previousLine(TextBox* b) { return b->buffers[b->currentBuffer ^ 1]; }

// The room of each line buffer (without its terminating zero).
s32 bufferRoom(const TextBox* b) { return (s32)(b->buffers[1] - b->buffers[0]) - 1; }

void printLine(const FadeStyle& st, const u8* line, s32 alpha) {
    text_setColour(st.colour[0], st.colour[1], st.colour[2], alpha & 0xFF);
    text_printAt(st.x, st.y, st.printFlags, "%s", (const char*)line);
}

// The new line fades in over `count` ticks while the previous one fades
// out. A count that the frame ticks took below 0 counts as 0, so a long
// frame ends the fade instead of flashing a wrapped alpha.
s32 drawFaded(TimedTask*, TextBox* b, const FadeStyle& st) {
    s8* count = (s8*)b->styleState;
    if (b->flags & TEXTBOX_FLAG_NEW_LINE) {
        *count = (s8)(st.count - (s32)game_frameTicks);
        // The first draw uses the full count, not the one just stored, so a new subtitle starts at
        // alpha 7 over the old line at 248. With one tick per frame 7 is stored, and the next draw
        // works with 6, giving 69 and 186.
        printLine(st, currentLine(b), 255 - st.step * st.count);
        printLine(st, previousLine(b), st.step * st.count);
        return 1;
    }
    if (*count > 0) {
        s32 c = *count - (s32)game_frameTicks;
        if (c < 0) c = 0;
        *count = (s8)c;
        printLine(st, currentLine(b), 255 - st.step * c);
        if (((st.step * c) & 0xFF) != 0) printLine(st, previousLine(b), st.step * c);
        return 1;
    }
    // Reached once the count is 0 or less, also when a long first frame stored a negative count.
    printLine(st, currentLine(b), 255);
    return 1;
}

s32 drawSubtitle(TimedTask* t, TextBox* b) { return drawFaded(t, b, kSubtitle); }
s32 drawCaption(TimedTask* t, TextBox* b) { return drawFaded(t, b, kCaption); }

struct ConsoleState {
    float typed;  // fractional characters owed
    s16 shown;    // characters of the line shown
};

// The console types the line at 0.437 characters per unit of frame time
// behind a prompt and ahead of a cursor.
s32 drawConsole(TimedTask*, TextBox* b) {
    // The state lies over the style bytes, so a box with this style must be created with at least
    // sizeof(ConsoleState) of them.
    ConsoleState* st = (ConsoleState*)b->styleState;
    if (b->flags & TEXTBOX_FLAG_NEW_LINE) {
        st->typed = 0.0f;
        st->shown = 0;
    }
    s32 length = (s32)(b->lineEnd - b->lineStart);
    if (length > bufferRoom(b)) length = bufferRoom(b);
    if (length > st->shown) {
        // Fractions carry over between frames: at a frame time of 1 the sum runs 0.437, 0.874,
        // 1.311, so the third draw shows the first character and keeps 0.311. Nothing is added
        // once the whole line is shown.
        st->typed += game_frameTime * CONSOLE_TYPE_RATE;
        while (st->typed > 1.0f) {
            st->typed -= 1.0f;
            st->shown++;
            if (st->shown > length) st->shown = (s16)length;
        }
    }
    char out[CONSOLE_PRINT_BYTES];
    s32 n = 0;
    memcpy(out, "C:> ", 4);
    n = 4;
    s32 shown = st->shown < 0 ? 0 : st->shown;
    // The 7 bytes kept back are the prompt (4), the space, the cursor and the final zero, so at
    // most 121 characters of the line fit in the 128.
    if (shown > CONSOLE_PRINT_BYTES - 7) shown = CONSOLE_PRINT_BYTES - 7;
    memcpy(out + n, currentLine(b), (size_t)shown);
    n += shown;
    out[n++] = ' ';
    out[n++] = (char)TEXTBOX_CURSOR;
    out[n] = 0;
    text_setColour(0, 255, 0, 150);
    text_printAt(15, 190, 0x80, "%s", out);
    return 1;
}

// Copies the line [start, start + length) into the buffer, within its room.
void copyLine(TextBox* b, u8* buffer, const u8* start, s32 length) {
    s32 room = bufferRoom(b);
    if (length > room) length = room;
    if (length < 0) length = 0;
    memcpy(buffer, start, (size_t)length);
    buffer[length] = 0;
}

}  // namespace

// The position is the style number that the create functions pass: 0 plain, 1 console, 2 caption.
// Reordering the table changes what existing boxes draw.
GAME_DATA2 TextBoxDrawFn textbox_drawStyles[TEXTBOX_DRAW_STYLES] = {drawSubtitle, drawConsole, drawCaption, /* 3 */ moneyfx_drawText};
GAME_DATA2 TaskMessageFn textbox_messageStyles[TEXTBOX_MESSAGE_STYLES] = {nullptr, /* 1 */ moneyfx_onMessage};

const u8* textbox_lineEnd(const u8* line) {
    while (*line != 0 && *line != TEXTBOX_SEPARATOR) line++;
    return line;
}

const u8* textbox_stringEnd(const u8* text) {
    while (*text != 0) text++;
    return text;
}

s32 textbox_lineLength(const u8* line, const u8** end) {
    const u8* e = textbox_lineEnd(line);
    if (end != nullptr) *end = e;
    return (s32)(e - line);
}

s32 textbox_longestLine(const u8* text) {
    s32 longest = 0;
    for (;;) {
        const u8* end;
        s32 n = textbox_lineLength(text, &end);
        if (n > longest) longest = n;
        // Tested before stepping on, because at the final zero end + 1 would already lie outside
        // the string.
        if (*end == 0) return longest;
        text = end + 1;
    }
}

// Called on every create, so both handlers are in place before a task that refers to them exists.
static void textbox_register() {
    task_drawHandlers[TEXTBOX_DRAW] = textbox_draw;
    task_messageHandlers[TEXTBOX_TASK_KIND] = textbox_onMessage;
}

TimedTask* textbox_create(s32 id, const u8* text, s32 timer, s32 stateBytes, s32 drawStyle, s32 messageStyle,
                          s32 ownerTag, s32 list) {
    textbox_register();
    const u8* end;
    s32 first = textbox_lineLength(text, &end);
    s32 longest = textbox_longestLine(text);
    if (stateBytes < 0) stateBytes = 0;
    // One allocation holds everything. With 8 state bytes and a longest line of 3 it is 40 + 8 + 2
    // x 4 = 56 bytes, with the state at 40 and the buffers at 48 and 52; bufferRoom gets the 3
    // back from the distance between the buffers.
    u32 extra = (u32)sizeof(TextBox) + (u32)stateBytes + 2u * (u32)(longest + 1);
    TimedTask* task =
        task_create(timer, -1, -1, TEXTBOX_DRAW, TEXTBOX_TASK_FLAGS, TEXTBOX_TASK_KIND, extra, ownerTag, list);
    if (task == nullptr) return nullptr;
    TextBox* b = textbox_of(task);
    // This clears the record only. The state bytes behind it keep whatever the allocation held, so
    // the creators below set the ones they need.
    memset(b, 0, sizeof *b);
    b->id = (u8)id;
    b->text = text;
    b->flags = TEXTBOX_FLAG_NEW_LINE;
    b->lineStart = text;
    b->lineEnd = end;
    b->lineLength = (s8)first;
    b->currentBuffer = 0;
    b->styleState = (u8*)(b + 1);
    b->buffers[0] = b->styleState + stateBytes;
    b->buffers[1] = b->buffers[0] + longest + 1;
    b->buffers[0][0] = 0;
    b->buffers[1][0] = 0;
    b->drawStyle = (s8)drawStyle;
    b->messageStyle = (u8)messageStyle;
    copyLine(b, b->buffers[0], text, first);
    return task;
}

TimedTask* textbox_createPlain(s32 id, const u8* text, s32 timer, s32 ownerTag, s32 list) {
    TimedTask* t = textbox_create(id, text, timer, TEXTBOX_STATE_BYTES, 0, 0, ownerTag, list);
    if (t != nullptr) textbox_of(t)->styleState[0] = 0;
    return t;
}

TimedTask* textbox_createConsole(s32 id, const u8* text, s32 timer, s32 ownerTag, s32 list) {
    TimedTask* t = textbox_create(id, text, timer, TEXTBOX_STATE_BYTES, 1, 0, ownerTag, list);
    if (t != nullptr) memset(textbox_of(t)->styleState, 0, TEXTBOX_STATE_BYTES);
    return t;
}

TimedTask* textbox_createStyle2(s32 id, const u8* text, s32 timer, s32 ownerTag, s32 list) {
    TimedTask* t = textbox_create(id, text, timer, TEXTBOX_STATE_BYTES, 2, 0, ownerTag, list);
    if (t != nullptr) textbox_of(t)->styleState[0] = 0;
    return t;
}

DisplayListCommand* textbox_draw(DisplayListCommand* gfx, TimedTask* task, s32) {
    TextBox* b = textbox_of(task);
    // drawStyle is signed, so -1 fails the lower bound and the box draws nothing.
    if (b->drawStyle >= 0 && b->drawStyle < TEXTBOX_DRAW_STYLES && textbox_drawStyles[b->drawStyle] != nullptr) {
        if (textbox_drawStyles[b->drawStyle](task, b) == 0) {
            // A style ends its box by returning 0; the new-line flag then stays as it is.
            task->timer = -1;
            return gfx;
        }
    }
    // Cleared after the style has run, so the style sees the flag on one draw per line.
    b->flags &= (u8)~TEXTBOX_FLAG_NEW_LINE;
    return gfx;
}

void textbox_nextLine(TextBox* b) {
    // On the last line the box stays as it is, without a new fade.
    if (*b->lineEnd == 0) return;
    const u8* start = b->lineEnd + 1;
    const u8* end;
    s32 length = textbox_lineLength(start, &end);
    b->lineStart = start;
    b->lineEnd = end;
    b->lineLength = (s8)length;
    // Flip before copying: the line shown so far becomes the previous line and the copy overwrites
    // the older one.
    b->currentBuffer ^= 1;
    copyLine(b, currentLine(b), start, length);
    b->flags |= TEXTBOX_FLAG_NEW_LINE;
}

void textbox_onMessage(TimedTask* task, void* data, s32 message) {
    TextBox* b = textbox_of(task);
    if (message == TEXTBOX_MSG_NEXT_LINE) {
        // Message 81 ends here even when the id belongs to another box, so a message style never
        // receives it.
        if (data != nullptr && *(const u8*)data == b->id) textbox_nextLine(b);
        return;
    }
    if (b->messageStyle < TEXTBOX_MESSAGE_STYLES && textbox_messageStyles[b->messageStyle] != nullptr)
        textbox_messageStyles[b->messageStyle](task, data, message);
}
