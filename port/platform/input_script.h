// Controller scripts (the format is described in input_script.cpp): parsing,
// the button names and the recorded line.
#pragma once

#include <cstddef>

#include "port.h"

enum {
    PORT_SCRIPT_STATES = 4096,
    PORT_SCRIPT_BYTES = 262144,  // a script must be smaller than this
    PORT_BUTTON_NAMES = 14,
};

// One controller state of a script.
struct InputScriptState {
    s32 frame;
    u16 buttons;  // N64 bit layout
    s8 stick_x;
    s8 stick_y;
};
static_assert(sizeof(InputScriptState) == 8);

struct PortButtonName {
    const char* name;
    u16 bit;
};
extern const PortButtonName port_button_names[PORT_BUTTON_NAMES];

// The result of a parse: the states, or the first error's message (as the
// fatal stop prints it) and its line (0 when the error has none).
struct PortScriptParse {
    InputScriptState states[PORT_SCRIPT_STATES];
    int count;
    int error_line;
    char error[600];
};

// One number field [start, end): optional sign, then decimal digits or 0x and
// hexadecimal digits, nothing else; false when it is not one or leaves the
// 32-bit range.
bool port_input_parse_number(const char* start, const char* end, s32* value);
// `text` holds `len` bytes ending with a LF; `path` names it in messages.
bool port_input_script_parse(const char* text, size_t len, const char* path, PortScriptParse* r);
// The buttons as a recorded line writes them, and a whole recorded line.
void port_input_format_buttons(u16 buttons, char* out, size_t size);
int port_input_format_line(const InputScriptState* s, long retraces, char* out, size_t size);
