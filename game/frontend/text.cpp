// The text print queue: styled lines and icons queued by the frame's logic
// and drawn once by the frame step.
#include "game/frontend/text.h"

#include <stdarg.h>
#include <string.h>

#include "game/characters/character.h"
#include "game/core/dl_cache.h"
#include "game/core/heap.h"
#include "game/core/printf.h"
#include "game/core/view.h"
#include "game/flow/frame_draw.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/frontend/overlay_draw.h"
#include "game/frontend/sprite.h"
#include "port_ram.h"

GAME_BSS u8 text_startByte;

const DisplayListCommand text_renderStateList[] = {
    {dl_word(DL_OP_PIPE_SYNC), 0}, {dl_word(DL_OP_OTHER_MODE, 0x002C0F), 0x00504244}, {dl_word(DL_OP_SET_TILE, 0x900000), 0x01080200}, {dl_word(DL_OP_COMBINE, 0xFFB3FF), 0xFF65FEFF}, {dl_word(DL_OP_ENDDL), 0},
};

// The two pass mode words are the halves of one command and the two icon combine words those of
// another. Each pair has to be emitted together, high word first.
enum : u32 {
    TEXT_PASS_MODE_HIGH = dl_word(DL_OP_OTHER_MODE, 0x002C3F),  // one-cycle, bilinear, no alpha dither
    TEXT_PASS_MODE_LOW = 0x00504240,   // translucent surface blending in both cycles
    TEXT_ICON_COMBINE_HIGH = dl_word(DL_OP_COMBINE, 0x12D225),
    TEXT_ICON_COMBINE_LOW = 0xFFA7FFFF,
    TEXT_ENV_COLOUR = dl_word(DL_OP_ENV_COLOUR),
};

// Icon codes count from 1, so code 26 is the table row with texture 2023. TEXT_ROW_SCALE_ONE is
// 1.0 in the table's 1/128 steps.
enum : u8 {
    TEXT_ICON_ANIMATED = 26,
    TEXT_ROW_SCALE_ONE = 128,
};

// Tiles across, tiles down, scale, flags, first texture id.
#define ROW(a, d, t) {a, d, TEXT_ROW_SCALE_ONE, 0, t}
// A pulsing row must directly follow the row of its base picture, because text_drawIcon reaches
// that picture as the row before. Code 13 (2005) is drawn over code 12 (2003), so inserting or
// sorting rows breaks such pairs as well as the codes that callers pass.
#define PULSE(a, d, t) {a, d, TEXT_ROW_SCALE_ONE, TEXT_ICON_PULSE, t}
#define SMALL(a, d, t) {a, d, TEXT_ROW_SCALE_ONE, TEXT_ICON_SMALL_TILES, t}
// 85/128 is about 0.66, so these rows repeat earlier pictures at roughly two thirds of their size.
#define SCALED(a, d, t) {a, d, 85, 0, t}
const TextIcon TextIconTable[TEXT_ICONS] = {
    ROW(1, 1, 2196),    ROW(1, 1, 2197),    ROW(1, 1, 2198),    ROW(1, 1, 2199),    ROW(1, 1, 2171),
    ROW(1, 1, 2166),    ROW(1, 1, 2167),    ROW(1, 1, 2215),    ROW(1, 1, 2211),    ROW(1, 1, 2220),
    ROW(1, 1, 2203),    ROW(2, 1, 2003),    PULSE(2, 1, 2005),  ROW(2, 1, 2044),    PULSE(2, 1, 2046),
    ROW(2, 1, 1997),    ROW(1, 1, 1988),    ROW(1, 1, 1989),    ROW(2, 1, 2072),    ROW(2, 1, 2074),
    ROW(1, 1, 2029),    ROW(2, 1, 2039),    PULSE(2, 1, 2041),  ROW(2, 1, 2007),    PULSE(2, 1, 2009),
    ROW(1, 1, 2023),    ROW(2, 1, 2066),    PULSE(2, 1, 2068),  ROW(1, 1, 2033),    PULSE(1, 1, 2034),
    ROW(1, 1, 2095),    PULSE(1, 1, 2096),  ROW(2, 1, 2062),    PULSE(2, 1, 2064),  ROW(2, 1, 2048),
    PULSE(2, 1, 2050),  ROW(2, 1, 2052),    PULSE(2, 1, 2054),  ROW(2, 1, 2076),    PULSE(2, 1, 2078),
    ROW(2, 1, 2085),    PULSE(2, 1, 2087),  ROW(2, 1, 1984),    PULSE(2, 1, 1986),  ROW(2, 1, 1999),
    PULSE(2, 1, 2001),  ROW(2, 1, 1990),    PULSE(2, 1, 1992),  ROW(3, 1, 2030),    ROW(2, 1, 2064),
    ROW(2, 1, 2046),    ROW(1, 1, 2172),    ROW(1, 1, 2187),    ROW(1, 1, 2186),    ROW(1, 1, 2185),
    ROW(1, 1, 2218),    ROW(1, 1, 2202),    ROW(1, 1, 2208),    SMALL(1, 1, 2224),  SMALL(1, 1, 2225),
    ROW(1, 1, 2222),    ROW(1, 1, 2205),    ROW(1, 1, 2116),    ROW(1, 1, 2114),    ROW(1, 1, 2149),
    ROW(3, 1, 2108),    ROW(3, 1, 2126),    ROW(3, 1, 2102),    ROW(3, 1, 2099),    ROW(3, 1, 2117),
    ROW(3, 1, 2123),    ROW(3, 1, 2120),    ROW(3, 1, 2111),    ROW(3, 1, 2105),    ROW(2, 1, 2070),
    ROW(2, 1, 2147),    ROW(2, 1, 2129),    ROW(3, 1, 2136),    ROW(3, 1, 2159),    ROW(3, 1, 2150),
    ROW(2, 1, 2153),    ROW(2, 1, 2162),    ROW(2, 1, 2155),    ROW(3, 1, 2144),    ROW(3, 1, 2133),
    ROW(2, 1, 2157),    ROW(2, 1, 2139),    ROW(2, 1, 2131),    SCALED(2, 1, 2147), SCALED(2, 1, 2129),
    SCALED(3, 1, 2136), SCALED(3, 1, 2159),
};
#undef ROW
#undef PULSE
#undef SMALL
#undef SCALED

// The animated icon's texture step by (draw passes / 2) modulo 10.
static const u8 text_animationSteps[10] = {0, 1, 2, 3, 4, 5, 4, 3, 2, 1};

GAME_BSS2 TextStyle text_style;
// Head and tail are either both null or the two ends of one list linked by next.
GAME_BSS2 TextRecord* text_queueHead;
GAME_BSS2 TextRecord* text_queueTail;
// Counts passes with an empty queue too, so the animated icon's step does not depend on whether
// anything was printed.
GAME_BSS2 u32 text_drawPasses;
GAME_BSS2 u8 frontend_controllerCount;

// anchorHeight is left alone, as it is read only when an anchor is set and text_setAnchor writes
// both.
static void text_resetStyle() {
    TextStyle& s = text_style;
    s.x = TEXT_DEFAULT_X, s.y = TEXT_DEFAULT_Y;
    s.flags = 0;
    memset(s.colour, 255, sizeof s.colour);
    s.style[0] = s.style[1] = s.style[2] = 0, s.style[3] = 128;
    s.scale = 1.0f;
    s.anchor = nullptr;
}

void text_resetQueue() {
    // Both pointers must be cleared together: with a stale tail, text_newRecord would link the
    // next record behind it and leave the head null, so nothing would be drawn.
    text_queueHead = text_queueTail = nullptr;
    text_resetStyle();
}

void text_setPosition(s32 x, s32 y) { text_style.x = (s16)x, text_style.y = (s16)y; }
void text_setFlags(s32 flags) { text_style.flags = (u8)flags; }
void text_setScale(float scale) { text_style.scale = scale; }

// Only the low byte of each value is kept, so 255 is the maximum and 256 turns into 0.
void text_setColour(s32 r, s32 g, s32 b, s32 a) {
    u8* c = text_style.colour;
    c[0] = (u8)r, c[1] = (u8)g, c[2] = (u8)b, c[3] = (u8)a;
}

// The anchor serves one print, since text_format clears it at its end, while the centre flag stays
// in the style until the flags are set again or the style is reset. A negative height survives the
// unsigned field: -5 is stored as 65531 and text_finishRecord casts it back to -5.
void text_setAnchor(Character* ch, s32 height) {
    text_style.anchor = ch;
    text_style.anchorHeight = (u16)height;
    text_style.flags |= TEXT_FLAG_CENTRE;
}

// ---- Formatting ----

// A line being written: never more than TEXT_LINE_CHARS characters.
struct TextLine {
    char* at;
    // One past the last character that may be written. In a full line, at equals end, which is the
    // byte kept for the closing zero.
    char* end;
};

// The output callback given to lib_printfFormat. Bytes beyond the line's room are dropped without
// a sign to the caller, so a long line is cut at 63 characters.
static void* text_lineOutput(void* context, const char* bytes, s32 count) {
    TextLine* line = (TextLine*)context;
    for (s32 i = 0; i < count && line->at < line->end; i++) *line->at++ = bytes[i];
    return line;
}

static void text_lineFormat(TextLine* line, const char* conversion, ...) {
    va_list args;
    va_start(args, conversion);
    lib_printfFormat(text_lineOutput, line, conversion, args);
    va_end(args);
}

static bool text_isClosing(char c) {
    return c == 'd' || c == 'x' || c == 'X' || c == 's' || c == 'f' || c == 'F' || c == '%';
}

// Flags, width and precision are passed on; size letters, '*' and other
// conversion letters would make the formatter read words of another size or
// more words than the conversion names, and are left out.
static bool text_isKept(char c) {
    return c == ' ' || c == '+' || c == '-' || c == '#' || c == '.' || (c >= '0' && c <= '9');
}

// The argument words one print can use: those its format names, at most
// TEXT_ARGS; the rest read as 0.
struct TextArgs {
    const u32* words;
    s32 used;
};

// Past the last word it returns 0 and does not advance, so a surplus conversion prints 0 or an
// empty string instead of reading beyond the array.
static u32 text_nextWord(TextArgs* a) {
    if (a->used >= TEXT_ARGS) return 0;
    return a->words[a->used++];
}

// One conversion of the format at p (its "%"). Returns the format behind it.
static const char* text_convert(const char* p, TextLine* line, TextArgs* args) {
    // Room for the "%", seven kept characters, the closing letter and the zero, ten bytes in all.
    // The bound on kept characters below leaves the last two places free.
    char conversion[2 + TEXT_CONVERSION_CHARS + 1];
    s32 n = 0;
    conversion[n++] = '%';
    const char* q = p + 1;
    // Looks at up to eight characters: seven of the conversion and its closing letter.
    // text_wordsNamed uses the same limit and the two must agree, or later conversions would take
    // the wrong words.
    for (s32 behind = 0; behind < TEXT_CONVERSION_CHARS + 1; behind++, q++) {
        char c = *q;
        if (c == 0 || c == '\n') break;
        if (text_isClosing(c)) {
            conversion[n++] = c == 'F' ? 'f' : c;
            conversion[n] = 0;
            if (c == '%') {
                text_lineOutput(line, "%", 1);
            } else if (c == 's') {
                u32 word = text_nextWord(args);
                // The word is the string's 32-bit address; 0 prints as an empty string.
                const char* s = word != 0 ? (const char*)(uintptr_t)word : "";
                text_lineFormat(line, conversion, s);
            } else if (c == 'f' || c == 'F') {
                u32 word = text_nextWord(args);
                // A float is passed by address, not by value: a float given through "..." becomes
                // a double, which does not fit the single word read per conversion.
                double value = word != 0 ? (double)*(const float*)(uintptr_t)word : 0.0;
                text_lineFormat(line, conversion, value);
            } else {
                text_lineFormat(line, conversion, (s32)text_nextWord(args));
            }
            return q + 1;
        }
        if (text_isKept(c) && n < (s32)sizeof conversion - 2) conversion[n++] = c;
    }
    // No closing letter within the conversion's room, or before the end of
    // the line: the "%" is written as a plain character.
    text_lineOutput(line, "%", 1);
    // Only the "%" is consumed, so the characters after it are read again as ordinary text.
    return p + 1;
}

// A record at the queue's tail, or null when the heap refuses.
static TextRecord* text_newRecord() {
    TextRecord* r = (TextRecord*)heap_allocFromBottom(sizeof(TextRecord), HEAP_TAG_LEVEL, 0, HEAP_MODE_REFUSE);
    if (r == nullptr) return nullptr;
    r->next = nullptr;
    r->icon = 0;
    r->text[0] = 0;
    // Appending at the tail keeps print order, which is also drawing order: later records cover
    // earlier ones.
    if (text_queueTail != nullptr) text_queueTail->next = r;
    else text_queueHead = r;
    text_queueTail = r;
    return r;
}

// The record takes the current style at the end of its line.
static void text_finishRecord(TextRecord* r) {
    TextStyle& s = text_style;
    r->flags = s.flags;
    r->scale = s.scale;
    memcpy(r->colour, s.colour, sizeof r->colour);
    memcpy(r->style, s.style, sizeof r->style);
    r->x = s.x;
    r->anchor = s.anchor;
    if (s.anchor != nullptr) {
        r->flags |= TEXT_FLAG_CENTRE;
        r->y = (s16)s.anchorHeight;
        // Doubles the record's scale only; the style keeps its own, so the factor does not build
        // up from line to line.
        if (frontend_controllerCount > 1) r->scale *= 2.0f;
    } else {
        r->y = s.y;
    }
    // An icon is drawn in its own colours, keeping only the style's alpha, and does not move y, so
    // text printed next starts on the same line.
    if (r->icon != 0) r->colour[0] = r->colour[1] = r->colour[2] = 255;
    else s.y = (s16)(s.y + TEXT_LINE_STEP);
}

void text_format(const char* format, const u32* words) {
    // This return comes before the anchor is cleared, so an anchor set for an empty print passes
    // to the next one.
    if (format == nullptr || format[0] == 0) return;
    TextArgs args = {words, 0};
    const char* p = format;
    // Each turn makes one record. From the default position "A\nB" gives records at y 10 and 21;
    // "A\n" gives just one, as the newline ends its line and nothing follows.
    while (*p != 0) {
        TextRecord* r = text_newRecord();
        if (r == nullptr) return;  // the anchor stays until the next draw pass
        TextLine line = {r->text, r->text + TEXT_LINE_CHARS};
        while (*p != 0 && *p != '\n') {
            if (*p == '%') {
                p = text_convert(p, &line, &args);
            } else if (*p == '#') {
                // A "#" turns the whole record into an icon, and other characters of that line are
                // stored but not drawn. The code comes from the next argument word, and the
                // character behind the "#" is skipped whatever it is. A code of 0 leaves a text
                // line.
                r->icon = (u8)text_nextWord(&args);
                p += p[1] != 0 ? 2 : 1;
            } else {
                text_lineOutput(&line, p, 1);
                p++;
            }
        }
        *line.at = 0;
        text_finishRecord(r);
        if (*p == '\n') p++;
    }
    text_style.anchor = nullptr;
}

// How many argument words a format names (at most TEXT_ARGS): each closed
// conversion but "%%", and each "#".
static s32 text_wordsNamed(const char* format) {
    s32 n = 0;
    for (const char* p = format; *p != 0 && n < TEXT_ARGS; p++) {
        if (*p == '#') {
            n++;
            if (p[1] != 0) p++;
        } else if (*p == '%') {
            const char* q = p + 1;
            s32 behind = 0;
            while (*q != 0 && *q != '\n' && !text_isClosing(*q) && behind < TEXT_CONVERSION_CHARS + 1) q++, behind++;
            if (*q != 0 && text_isClosing(*q) && behind <= TEXT_CONVERSION_CHARS) {
                if (*q != '%') n++;
                p = q;
            }
        }
    }
    return n;
}

static void text_formatArgs(const char* format, va_list args) {
    if (format == nullptr) return;
    u32 words[TEXT_ARGS] = {};
    s32 n = text_wordsNamed(format);
    // Reads no more arguments than the format names, since reading ones that were not passed is
    // undefined. Words not read stay 0.
    for (s32 i = 0; i < n; i++) words[i] = va_arg(args, u32);
    text_format(format, words);
}

void text_printAt(s32 x, s32 y, s32 flags, const char* format, ...) {
    text_style.x = (s16)x, text_style.y = (s16)y;
    text_style.flags = (u8)flags;
    va_list args;
    va_start(args, format);
    text_formatArgs(format, args);
    va_end(args);
}

void text_printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    text_formatArgs(format, args);
    va_end(args);
}

// ---- Drawing ----

static DisplayListCommand* text_openPass(DisplayListCommand* gfx) {
    // The called list sets its own other-mode, so the pass mode must be emitted after it to take
    // effect.
    gfx = dl_emit(gfx, dl_word(DL_OP_DL), (u32)(uintptr_t)text_renderStateList);
    return dl_emit(gfx, TEXT_PASS_MODE_HIGH, TEXT_PASS_MODE_LOW);
}

static u32 text_rgba(u8 r, u8 g, u8 b, u8 a) { return (u32)r << 24 | (u32)g << 16 | (u32)b << 8 | a; }

// One picture of the icon table at the record's place.
static DisplayListCommand* text_drawIconImage(DisplayListCommand* gfx, const TextIcon* row, u32 texture, float scale,
                                              s32 x, s32 y) {
    // The shared image is borrowed for one call and its texture put back at once, so other users
    // find it unchanged.
    overlay_sharedImage.texture = texture;
    gfx = overlay_drawImage(gfx, &overlay_sharedImage, x, y, scale, row->across, row->down, 0);
    overlay_sharedImage.texture = OVERLAY_SHARED_TEXTURE;
    return gfx;
}

static DisplayListCommand* text_drawIcon(DisplayListCommand* gfx, const TextRecord* r) {
    // Code 0 would index before the table, but text_drawQueue sends such records to text_drawLine.
    if (r->icon > TEXT_ICONS) return gfx;  // no such row: nothing to draw
    const TextIcon* row = &TextIconTable[r->icon - 1];
    float scale = row->scale / 128.0f;
    gfx = dl_emit(gfx, TEXT_ICON_COMBINE_HIGH, TEXT_ICON_COMBINE_LOW);
    if (row->flags & TEXT_ICON_SMALL_TILES) overlay_sharedImage.width = overlay_sharedImage.height = 16;
    u8 alpha = r->colour[3];
    // The previous row's picture is drawn first at the record's full alpha, then this row's over
    // it with the changing alpha. The code test keeps row - 1 inside the table.
    if ((row->flags & TEXT_ICON_PULSE) && r->icon >= 2) {
        const TextIcon* under = row - 1;
        gfx = dl_emit(gfx, dl_word(DL_OP_PIPE_SYNC), 0);
        gfx = dl_emit(gfx, TEXT_ENV_COLOUR, text_rgba(r->colour[0], r->colour[1], r->colour[2], alpha));
        gfx = text_drawIconImage(gfx, under, under->texture, scale, r->x, r->y);
        // A triangle wave over 64 ticks: v runs through the even numbers 0 to 126, and t climbs to
        // 63 and falls back to 1. With alpha 255 the result swings between 62 (t = 0) and 251 (t =
        // 63).
        s32 v = (2 * game_totalTicks) & 126;
        s32 t = v <= 63 ? v : 127 - v;
        alpha = (u8)(alpha * (3 * t + 63) / 256);
    }
    u32 texture = row->texture;
    // Each step lasts two passes, a full cycle twenty. At pass 6 the step is 3, giving texture
    // 2026.
    if (r->icon == TEXT_ICON_ANIMATED) texture += text_animationSteps[(text_drawPasses / 2) % 10];
    gfx = dl_emit(gfx, dl_word(DL_OP_PIPE_SYNC), 0);
    gfx = dl_emit(gfx, TEXT_ENV_COLOUR, text_rgba(r->colour[0], r->colour[1], r->colour[2], alpha));
    gfx = text_drawIconImage(gfx, row, texture, scale, r->x, r->y);
    // The icon replaced the combine mode, so the text state is set up again for the next record.
    gfx = text_openPass(gfx);
    if (row->flags & TEXT_ICON_SMALL_TILES) overlay_sharedImage.width = overlay_sharedImage.height = 32;
    return gfx;
}

static DisplayListCommand* text_drawLine(DisplayListCommand* gfx, const TextRecord* r) {
    float x = r->x, y = r->y;
    if (!(r->flags & TEXT_FLAG_SCREEN_PIXELS)) {
        x = (float)(s32)(r->x * overlay_screenScaleX);
        y = (float)(s32)(r->y * overlay_screenScaleY);
    }
    if (r->anchor != nullptr) {
        // sprite_projectAnchor works through the current view, so anchored text is placed by view
        // 0. The current view stays 0 afterwards.
        game_currentView = 0;
        const Character* ch = r->anchor;
        float px, py, pz, pw;
        if (!sprite_projectAnchor(&px, &py, &pz, &pw, ch->posX, ch->posY + r->y, ch->posZ, TEXT_ANCHOR_FAR))
            return gfx;
        x = px, y = py;
    }
    // Centres only if no flag besides screen pixels and shadow accompanies the centre flag: 1, 65,
    // 129 and 193 centre, 3 does not.
    if ((r->flags & ~(TEXT_FLAG_SCREEN_PIXELS | TEXT_FLAG_SHADOW)) == TEXT_FLAG_CENTRE) {
        s32 w, h, rise;
        font_measureString(r->text, &w, &h, &rise);
        x -= (float)((s32)(w * r->scale) >> 1);
    }
    s32 length = (s32)strnlen(r->text, TEXT_FIELD);
    // font_drawString is given its scales in units where 4096 is 1.0.
    float scale = r->scale * 4096.0f;
    // The shadow is the same text in black, one pixel right and down, drawn first so that the
    // coloured text covers it.
    if (r->flags & TEXT_FLAG_SHADOW)
        gfx = font_drawString(gfx, r->text, 0, 0, 0, r->colour[3], length, x + 1.0f, y + 1.0f, scale, scale);
    return font_drawString(gfx, r->text, r->colour[0], r->colour[1], r->colour[2], r->colour[3], length, x, y, scale,
                           scale);
}

// Counts commands from the start of this frame's list, so gfx must point into the list of the
// current parity. Reaching the budget exactly is still allowed.
static bool text_overBudget(const DisplayListCommand* gfx) {
    return gfx - game_frameDisplayLists[game_frameParity] > game_displayListBudget;
}

DisplayListCommand* text_drawQueue(DisplayListCommand* gfx) {
    text_drawPasses++;
    if (text_queueHead == nullptr) {
        // Style changes made without a print must not leak into the next frame either.
        text_resetStyle();
        return gfx;
    }
    gfx = text_openPass(gfx);
    TextRecord* r = text_queueHead;
    // The list is detached before drawing; from here the loop alone owns the records and frees
    // each one, drawn or dropped.
    text_queueHead = text_queueTail = nullptr;
    while (r != nullptr) {
        // Read before heap_free releases the record that holds it.
        TextRecord* next = r->next;
        // Dropping a record means moving the write position back here, so its state changes vanish
        // with it and the next commands overwrite it. Later records are still tried, and a shorter
        // one may fit.
        DisplayListCommand* before = gfx;
        gfx = r->icon != 0 ? text_drawIcon(gfx, r) : text_drawLine(gfx, r);
        // A record that crosses the frame's command budget is dropped whole.
        if (text_overBudget(gfx)) gfx = before;
        gfx = dl_emit(gfx, dl_word(DL_OP_PIPE_SYNC), 0);
        heap_free(r);
        r = next;
    }
    gfx = dl_emit(gfx, dl_word(DL_OP_PIPE_SYNC), 0);
    text_resetStyle();
    return gfx;
}
