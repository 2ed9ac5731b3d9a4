// The game's printf engine: formats through an output function, so one
// engine serves string buffers, counting and the crash screen.
#pragma once

#include <cstdarg>

#include "port.h"

// Takes count bytes; returns the context for the next call, or null to stop
// the formatting.
typedef void* (*PrintfOutputFn)(void* context, const char* bytes, s32 count);

enum : s32 {
    PRINTF_FLAG_SPACE = 1,
    PRINTF_FLAG_PLUS = 2,
    PRINTF_FLAG_MINUS = 4,
    PRINTF_FLAG_HASH = 8,
    PRINTF_FLAG_ZERO = 16,
};

// One conversion as it is laid out: the prefix (sign, "0", "0x") from the
// field's own buffer, z0 zeros, m1 characters from text, z1 zeros, m2 more
// characters from text (after the first m1), z2 zeros.
struct PrintfField {
    union {
        s64 i;
        double d;
    } value;
    const char* text;
    s32 p0, z0, m1, z1, m2, z2;
    s32 precision;  // -1 when absent
    s32 width;
    s32 written;
    s32 flags;
    char size;      // 0, 'h', 'l' or 'L'
    char prefix[3];
    char buffer[48];  // digits, point and exponent
};

// Formats and returns the number of characters written; when the output
// function stops it, the count written before.
s32 lib_printfFormat(PrintfOutputFn output, void* context, const char* format, va_list args);
void lib_printfConvert(PrintfField* f, char code, va_list* args);
void lib_printfInteger(PrintfField* f, char code);
void lib_printfFloat(PrintfField* f, char code);

// The engine's conversions follow its own rules, not the host's (%lx takes a
// 32-bit value and sign-extends it, %p has no "0x"), so the compiler's format
// checks are not asked for.

// The length the text would have; writes nothing.
s32 lib_sprintf(const char* format, ...);
// Into a buffer, with a terminating zero when the count is not negative.
s32 game_sprintf(char* buffer, const char* format, ...);
s32 crash_sprintf(char* buffer, const char* format, ...);
