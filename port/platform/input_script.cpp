// Controller scripts: the text format that PORT_INPUT replays and PORT_RECORD
// writes, one controller state per line, keyed by the frame number (the
// count of graphics tasks the game has started):
//
//   <frame> <buttons> [<stick x> <stick y>]   # comment
//
// Blanks are space, tab and CR; '#' starts a comment; a line without a field
// is skipped. Numbers are decimal or 0x hexadecimal with an optional sign.
// Frames rise strictly from line to line. Buttons are "-" for none, or
// tokens joined by '+', each a number (its bits are ORed in) or a button
// name (any case) of the table below. Sticks lie in -128..127 (x to the
// right, y up); absent, both are 0. At most 4096 states, 262,143 bytes.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/input_script.h"
#include "port.h"

// The button names in the order recorded lines list them.
const PortButtonName port_button_names[PORT_BUTTON_NAMES] = {
    {"A", 0x8000},  {"B", 0x4000},  {"Z", 0x2000},  {"START", 0x1000}, {"DU", 0x0800},
    {"DD", 0x0400}, {"DL", 0x0200}, {"DR", 0x0100}, {"L", 0x0020},     {"R", 0x0010},
    {"CU", 0x0008}, {"CD", 0x0004}, {"CL", 0x0002}, {"CR", 0x0001},
};

static const char PORT_SCRIPT_SHAPE[] = "expected <frame> <buttons> [<stick x> <stick y>]";

static bool port_script_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

static int port_script_digit(char c, int base) {
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : 99;
    return d < base ? d : -1;
}

// The magnitude is gathered in 64 bits and refused once it leaves the 32-bit
// range, so a long run of digits cannot wrap round into a small number.
bool port_input_parse_number(const char* start, const char* end, s32* value) {
    const char* p = start;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    int base = 10;
    if (end - p >= 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        base = 16;
        p += 2;
    }
    if (p == end) return false;
    const s64 limit = negative ? 0x80000000ll : 0x7FFFFFFFll;
    s64 magnitude = 0;
    for (; p < end; p++) {
        int d = port_script_digit(*p, base);
        if (d < 0) return false;
        magnitude = magnitude * base + d;
        if (magnitude > limit) return false;
    }
    *value = (s32)(negative ? -magnitude : magnitude);
    return true;
}

static bool port_script_name_is(const char* name, const char* start, const char* end) {
    size_t len = (size_t)(end - start);
    if (strlen(name) != len) return false;
    for (size_t i = 0; i < len; i++) {
        char c = start[i];
        if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
        if (c != name[i]) return false;
    }
    return true;
}

// One buttons field: "-", or '+'-joined numbers and names. A number stands
// for the controller's 16 bits, so one beyond them is refused.
static bool port_script_buttons(const char* start, const char* end, u16* buttons) {
    *buttons = 0;
    if (end - start == 1 && *start == '-') return true;
    const char* token = start;
    for (;;) {
        const char* token_end = token;
        while (token_end < end && *token_end != '+') token_end++;
        if (token_end == token) return false;
        s32 number;
        bool found = false;
        if (port_input_parse_number(token, token_end, &number)) {
            if (number < 0 || number > 0xFFFF) return false;
            *buttons |= (u16)number;
            found = true;
        }
        for (int i = 0; i < PORT_BUTTON_NAMES && !found; i++)
            if (port_script_name_is(port_button_names[i].name, token, token_end)) {
                *buttons |= port_button_names[i].bit;
                found = true;
            }
        if (!found) return false;
        if (token_end == end) return true;
        token = token_end + 1;
    }
}

static bool port_script_stick(const char* start, const char* end, s8* v) {
    s32 n;
    if (!port_input_parse_number(start, end, &n) || n < -128 || n > 127) return false;
    *v = (s8)n;
    return true;
}

static bool port_script_fail(PortScriptParse* r, int line, const char* fmt, ...) PORT_PRINTF(3, 4);
static bool port_script_fail(PortScriptParse* r, int line, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(r->error, sizeof r->error, fmt, ap);
    va_end(ap);
    r->error_line = line;
    return false;
}

// One state line split into its fields: true with the state, or false with
// the reason in r->error (`count` states already stand before it).
static bool port_script_line(PortScriptParse* r, const char* path, int line, const char* const* field,
                             const char* const* field_end, int fields, InputScriptState* state) {
    if (fields != 2 && fields != 4) return port_script_fail(r, line, "[input] %s:%d: %s", path, line, PORT_SCRIPT_SHAPE);
    s32 frame;
    state->stick_x = 0;
    state->stick_y = 0;
    if (!port_input_parse_number(field[0], field_end[0], &frame) || frame < 0 ||
        !port_script_buttons(field[1], field_end[1], &state->buttons) ||
        (fields == 4 && (!port_script_stick(field[2], field_end[2], &state->stick_x) ||
                         !port_script_stick(field[3], field_end[3], &state->stick_y))))
        return port_script_fail(r, line, "[input] %s:%d: %s", path, line, PORT_SCRIPT_SHAPE);
    if (r->count > 0 && frame <= r->states[r->count - 1].frame)
        return port_script_fail(r, line, "[input] %s:%d: frame %ld does not follow frame %ld", path, line, (long)frame,
                                (long)r->states[r->count - 1].frame);
    if (r->count == PORT_SCRIPT_STATES)
        return port_script_fail(r, line, "[input] %s: more than %d lines", path, PORT_SCRIPT_STATES);
    state->frame = frame;
    return true;
}

// The text must end with a LF. Fills r->states; false with the first error.
bool port_input_script_parse(const char* text, size_t len, const char* path, PortScriptParse* r) {
    r->count = 0;
    r->error[0] = 0;
    r->error_line = 0;
    const char* p = text;
    const char* end = text + len;
    for (int line = 1; p < end; line++) {
        const char* field[4];
        const char* field_end[4];
        int fields = 0;
        while (*p != '\n') {
            if (port_script_blank(*p)) {
                p++;
                continue;
            }
            if (*p == '#') {
                while (*p != '\n') p++;
                break;
            }
            if (fields == 4) return port_script_fail(r, line, "[input] %s:%d: more than 4 fields", path, line);
            field[fields] = p;
            while (*p != '\n' && *p != '#' && !port_script_blank(*p)) p++;
            field_end[fields++] = p;
        }
        p++;
        if (fields == 0) continue;
        InputScriptState state;
        if (!port_script_line(r, path, line, field, field_end, fields, &state)) return false;
        r->states[r->count++] = state;
    }
    return true;
}

// "-", or the names of the set bits in table order, then any bits without a
// name as one hexadecimal number, joined by '+'.
void port_input_format_buttons(u16 buttons, char* out, size_t size) {
    size_t len = 0;
    out[0] = 0;
    if (buttons == 0) {
        snprintf(out, size, "-");
        return;
    }
    u16 left = buttons;
    for (int i = 0; i < PORT_BUTTON_NAMES; i++)
        if (buttons & port_button_names[i].bit) {
            len += (size_t)snprintf(out + len, size - len, "%s%s", len ? "+" : "", port_button_names[i].name);
            left = (u16)(left & ~port_button_names[i].bit);
        }
    if (left != 0) snprintf(out + len, size - len, "%s0x%04X", len ? "+" : "", (unsigned)left);
}

int port_input_format_line(const InputScriptState* s, long retraces, char* out, size_t size) {
    char buttons[96];
    port_input_format_buttons(s->buttons, buttons, sizeof buttons);
    return snprintf(out, size, "%ld %s %d %d # vi %ld\n", (long)s->frame, buttons, (int)s->stick_x, (int)s->stick_y,
                    retraces);
}
