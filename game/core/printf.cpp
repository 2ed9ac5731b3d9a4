// The game's printf engine. The parser lays out each conversion from a field
// record (prefix, zero runs, text runs), so no conversion needs a buffer as
// long as its padding: zeros and spaces come from two 32-character fills.
#include "game/core/printf.h"

#include <cstring>

namespace {

const char PRINTF_SPACES[] = "                                ";
const char PRINTF_ZEROS[] = "00000000000000000000000000000000";
// Must not exceed the length of either fill string, because printf_fill emits up to this many
// characters from them in one piece.
const s32 PRINTF_FILL = 32;
// A flag's position here is its bit number: '-' is at index 2 and gives 1 << 2, PRINTF_FLAG_MINUS.
// Reordering the string would break the match with the enum.
const char PRINTF_FLAG_CHARS[] = " +-#0";
const char PRINTF_DIGITS_LOWER[] = "0123456789abcdef";
const char PRINTF_DIGITS_UPPER[] = "0123456789ABCDEF";
// Width and precision digits are taken only while the value is below this;
// later digits are skipped.
const s32 PRINTF_NUMBER_LIMIT = 999;
// Enough for a 64-bit value in octal, the longest case, which takes 22 digits.
const s32 PRINTF_INT_DIGITS = 24;
// Significant digits of the float converter (eight from each division step
// after the leading one; the last few are beyond a double's precision).
const s32 PRINTF_SIG_DIGITS = 19;

// Emits count characters; false once the output function has stopped.
struct PrintfOut {
    PrintfOutputFn fn;
    void* context;
    s32 written;
};

// An empty or negative count succeeds without calling the output function, so callers can pass
// runs unchecked. The returned context replaces the old one, and written grows only after the
// output function has accepted the bytes.
bool printf_put(PrintfOut* o, const char* bytes, s32 count) {
    if (count <= 0) return true;
    o->context = o->fn(o->context, bytes, count);
    if (o->context == nullptr) return false;
    o->written += count;
    return true;
}

// Splits a long run into pieces of the fill string: 70 becomes 32, 32 and 6. A negative count
// emits nothing.
bool printf_fill(PrintfOut* o, const char* fill, s32 count) {
    while (count > 0) {
        s32 piece = count < PRINTF_FILL ? count : PRINTF_FILL;
        if (!printf_put(o, fill, piece)) return false;
        count -= piece;
    }
    return true;
}

// w = 10·w + digit while w is below the limit; later digits are skipped.
s32 printf_number(const char** p) {
    // "12345" gives 1234: the value is still 123 when the 4 arrives, but 1234 is past the limit,
    // so the 5 is consumed and ignored. With no digits at all the result is 0, which makes "%.f"
    // mean precision 0.
    s32 w = 0;
    while (**p >= '0' && **p <= '9') {
        if (w < PRINTF_NUMBER_LIMIT) w = 10 * w + (**p - '0');
        (*p)++;
    }
    return w;
}

// Emits the runs in a fixed order around the padding. For "%6.3d" with 42, z0 is 1 and m1 is 2, so
// pad is 3 and the output is three spaces and "042". A field wider than its width has a negative
// pad, which prints nothing. The first refused piece ends the layout.
bool printf_layout(PrintfOut* o, const PrintfField* f) {
    s32 pad = f->width - (f->p0 + f->z0 + f->m1 + f->z1 + f->m2 + f->z2);
    bool left = (f->flags & PRINTF_FLAG_MINUS) != 0;
    if (!left && !printf_fill(o, PRINTF_SPACES, pad)) return false;
    if (!printf_put(o, f->prefix, f->p0)) return false;
    if (!printf_fill(o, PRINTF_ZEROS, f->z0)) return false;
    if (!printf_put(o, f->text, f->m1)) return false;
    if (!printf_fill(o, PRINTF_ZEROS, f->z1)) return false;
    if (!printf_put(o, f->text + f->m1, f->m2)) return false;
    if (!printf_fill(o, PRINTF_ZEROS, f->z2)) return false;
    if (left && !printf_fill(o, PRINTF_SPACES, pad)) return false;
    return true;
}

// A minus wins over the plus flag, and plus over space. It must run before the digits are
// converted, because zero padding subtracts p0 from the width.
void printf_signPrefix(PrintfField* f, bool negative) {
    if (negative)
        f->prefix[f->p0++] = '-';
    else if (f->flags & PRINTF_FLAG_PLUS)
        f->prefix[f->p0++] = '+';
    else if (f->flags & PRINTF_FLAG_SPACE)
        f->prefix[f->p0++] = ' ';
}

// ---- Float digits ----

// value = d[0].d[1..n) · 10^exp; n = 0 is zero.
struct FloatDigits {
    // The digits are characters without a terminating zero. After rounding, 1500 is held as "15"
    // with n = 2 and exp = 3.
    char d[PRINTF_SIG_DIGITS + 8];
    s32 n;
    s32 exp;
};

// 10^k for k >= 0 as a product of exact binary powers.
double printf_powerOfTen(s32 k) {
    // Entry i belongs to bit i of k, so k = 13 multiplies 1e1, 1e4 and 1e8. The exponents of a
    // double need k up to 308, which the nine entries cover.
    static const double powers[] = {1e1, 1e2, 1e4, 1e8, 1e16, 1e32, 1e64, 1e128, 1e256};
    double r = 1.0;
    for (s32 i = 0; k > 0; k >>= 1, i++)
        if (k & 1) r *= powers[i];
    return r;
}

// Scales |value| by the power of ten that the binary exponent suggests, to
// below 10, and reads the digits: the leading one, then eight at a time.
void printf_floatDigits(double value, s32 e2, FloatDigits* out) {
    double v = value < 0 ? -value : value;
    // 30103 / 100000 approximates log10(2). For 1500, e2 is 11, so dexp is 3 and v becomes 1.5.
    // The estimate can be too high but does not leave v at 10 or more, so the leading part is a
    // single digit.
    s32 dexp = (e2 * 30103) / 100000;
    if (dexp > 0)
        v /= printf_powerOfTen(dexp);
    else if (dexp < 0)
        v *= printf_powerOfTen(-dexp);

    char raw[1 + 3 * 8];
    u32 lead = (u32)v;
    raw[0] = (char)('0' + lead);
    v -= lead;
    s32 count = 1;
    while (count < (s32)sizeof(raw) && v > 0.0) {
        v *= 100000000.0;
        u32 chunk = (u32)v;
        v -= chunk;
        // Filled from the right so that a small chunk keeps its leading zeros: 500 becomes
        // "00000500".
        for (s32 j = 7; j >= 0; j--) {
            raw[count + j] = (char)('0' + chunk % 10);
            chunk /= 10;
        }
        count += 8;
    }
    // An estimate that was too high shows up as leading zeros. For 9, e2 is 4 and dexp 1, so v is
    // 0.9 and raw starts "09"; dropping one zero brings exp back to 0.
    s32 k = 0;
    while (k < count && raw[k] == '0') k++;
    out->n = count - k < PRINTF_SIG_DIGITS ? count - k : PRINTF_SIG_DIGITS;
    memcpy(out->d, raw + k, out->n);
    out->exp = dexp - k;
}

// Keeps keep digits, rounding half up (a carry may add a leading digit), and
// drops trailing zeros.
void printf_roundDigits(FloatDigits* g, s32 keep) {
    if (keep < g->n) {
        // A negative keep means that even the first digit lies below the last printed place, so
        // nothing rounds up. With keep 0 the first digit decides: 0.5 under "%.0f" becomes 1.
        bool up = keep >= 0 && g->d[keep] >= '5';
        g->n = keep < 0 ? 0 : keep;
        if (up) {
            s32 i = g->n - 1;
            while (i >= 0 && g->d[i] == '9') g->d[i--] = '0';
            if (i >= 0) {
                g->d[i]++;
            } else {
                // Every kept digit was a 9, or none was kept. For 9.996 with keep 3, "999" carries
                // over to "1" with exp 1, which is 10.
                g->d[0] = '1';
                g->n = 1;
                g->exp++;
            }
        }
    }
    while (g->n > 0 && g->d[g->n - 1] == '0') g->n--;
    // Zero gets exponent 0, so that "%e" prints e+00 and "%g" chooses fixed notation.
    if (g->n == 0) g->exp = 0;
}

// Fixed notation with precision digits after the point; trim drops the
// trailing zeros (and a point with nothing after it) unless the hash flag is
// set.
void printf_layoutFixed(PrintfField* f, const FloatDigits* g, s32 precision, bool trim) {
    // Expects digits already rounded to the precision, so the fraction does not outgrow it. Zeros
    // are described by runs and not stored, which keeps even a huge value inside the small buffer.
    char* b = f->buffer;
    bool hash = (f->flags & PRINTF_FLAG_HASH) != 0;
    bool keepZeros = !trim || hash;
    s32 fraction;  // fraction digits that come from the digit string
    if (g->n == 0 || g->exp < 0) {
        b[0] = '0';
        s32 len = 1;
        if (precision > 0 || hash) b[len++] = '.';
        if (g->n == 0) {
            f->m1 = (trim && !hash) ? 1 : len;
            f->z1 = keepZeros ? precision : 0;
            return;
        }
        // For 0.0015 with precision 6, the digits are "15" and exp is -3: "0.", two zeros from z1,
        // "15", then two zeros from z2 give 0.001500.
        s32 lead = -g->exp - 1;
        memcpy(b + len, g->d, g->n);
        f->m1 = len;
        f->z1 = lead;
        f->m2 = g->n;
        fraction = lead + g->n;
    } else if (g->n <= g->exp + 1) {
        // The digits end at or before the units place: 1500 is "15", two zeros from z1, then the
        // point. The point is always stored after the digits, and m2 decides whether it is
        // printed.
        memcpy(b, g->d, g->n);
        b[g->n] = '.';
        f->m1 = g->n;
        f->z1 = g->exp + 1 - g->n;
        bool point = trim ? hash : (precision > 0 || hash);
        f->m2 = point ? 1 : 0;
        fraction = 0;
    } else {
        // The point falls inside the digits: "1275" with exp 1 splits after two of them into
        // 12.75.
        s32 whole = g->exp + 1;
        memcpy(b, g->d, whole);
        b[whole] = '.';
        memcpy(b + whole + 1, g->d + whole, g->n - whole);
        f->m1 = g->n + 1;
        fraction = g->n - whole;
    }
    if (keepZeros) f->z2 = precision - fraction;
}

// d.ddd and the exponent (e+XX, at least two digits).
void printf_layoutExponent(PrintfField* f, const FloatDigits* g, s32 precision, bool trim, char letter) {
    // The exponent is stored directly after the digits because m2 continues where m1 ends in the
    // text; the padding zeros go between them as z1. For 1500 with precision 6 the runs are "1.5",
    // five zeros and "e+03".
    char* b = f->buffer;
    bool hash = (f->flags & PRINTF_FLAG_HASH) != 0;
    bool keepZeros = !trim || hash;
    s32 n = g->n;
    const char* d = n == 0 ? "0" : g->d;
    if (n == 0) n = 1;
    s32 len = 0;
    b[len++] = d[0];
    bool point = keepZeros ? (precision > 0 || hash) : n > 1;
    if (point) b[len++] = '.';
    memcpy(b + len, d + 1, n - 1);
    len += n - 1;
    f->m1 = len;
    f->z1 = keepZeros ? precision - (n - 1) : 0;

    s32 e = g->exp;
    char* x = b + len;
    s32 xl = 0;
    x[xl++] = letter;
    x[xl++] = e < 0 ? '-' : '+';
    if (e < 0) e = -e;
    char digits[4];
    s32 nd = 0;
    do {
        digits[nd++] = (char)('0' + e % 10);
        e /= 10;
    } while (e > 0);
    // The digits are collected in reverse, so the zero that pads a one-digit exponent is added
    // last and printed first.
    if (nd < 2) digits[nd++] = '0';
    while (nd > 0) x[xl++] = digits[--nd];
    f->m2 = xl;
}

}  // namespace

// ---- Integer converter ----

void lib_printfInteger(PrintfField* f, char code) {
    // Expects value and prefix to be set already. Codes other than o, x, X and p are decimal.
    s32 base = code == 'o' ? 8 : (code == 'x' || code == 'X' || code == 'p') ? 16 : 10;
    const char* table = code == 'X' ? PRINTF_DIGITS_UPPER : PRINTF_DIGITS_LOWER;
    u64 v = (u64)f->value.i;
    // Negated as unsigned, so that the most negative 64-bit value does not overflow. The sign
    // itself is already in the prefix.
    if ((code == 'd' || code == 'i') && f->value.i < 0) v = 0 - v;

    char* end = f->buffer + PRINTF_INT_DIGITS;
    char* p = end;
    // A zero value with an explicit precision of 0 yields no digits; otherwise zero yields one,
    // because the test comes after the first step.
    if (!(v == 0 && f->precision == 0)) {
        do {
            *--p = table[v % base];
            v /= base;
        } while (v != 0 && p > f->buffer);
    }
    f->text = p;
    f->m1 = (s32)(end - p);
    if (f->m1 < f->precision) f->z0 = f->precision - f->m1;
    // The zero flag counts only without a precision and without left alignment. For "%06d" with
    // -42, z is 6 - 1 - 2 = 3, giving -00042.
    if (f->precision < 0 && (f->flags & (PRINTF_FLAG_ZERO | PRINTF_FLAG_MINUS)) == PRINTF_FLAG_ZERO) {
        s32 z = f->width - f->p0 - f->m1;
        if (z > 0) f->z0 = z;
    }
}

// ---- Floating converter ----

void lib_printfFloat(PrintfField* f, char code) {
    if (f->precision < 0) f->precision = 6;
    if (f->precision == 0 && (code == 'g' || code == 'G')) f->precision = 1;
    f->text = f->buffer;

    u64 bits;
    memcpy(&bits, &f->value.d, 8);
    s32 field = (s32)((bits >> 52) & 0x7FF);
    // An all-ones exponent marks infinity or NaN. Returning here skips the zero fill, so these are
    // padded with spaces.
    if (field == 0x7FF) {
        f->text = (bits & 0xFFFFFFFFFFFFFull) ? "NaN" : "Inf";
        f->m1 = 3;
        return;
    }

    FloatDigits g;
    g.n = 0;
    g.exp = 0;
    // Field 0 covers zero and the subnormals, which print as zero. Subtracting 1022 instead of the
    // bias 1023 gives e2 with |value| below 2^e2.
    if (field != 0) printf_floatDigits(f->value.d, field - 1022, &g);

    s32 p = f->precision;
    bool upper = code == 'E' || code == 'G';
    if (code == 'f') {
        // exp + 1 digits stand before the point, so 12.346 with precision 2 keeps 4 digits,
        // "1235".
        printf_roundDigits(&g, p + g.exp + 1);
        printf_layoutFixed(f, &g, p, false);
    } else if (code == 'e' || code == 'E') {
        printf_roundDigits(&g, p + 1);
        printf_layoutExponent(f, &g, p, false, upper ? 'E' : 'e');
    } else {
        // Rounding comes before the choice of notation because it can raise the exponent: 999999.5
        // with precision 6 becomes 1 with exp 6, and prints as 1e+06.
        printf_roundDigits(&g, p);
        if (g.exp < -4 || g.exp >= p)
            printf_layoutExponent(f, &g, p - 1, true, upper ? 'E' : 'e');
        else
            printf_layoutFixed(f, &g, p - 1 - g.exp, true);
    }

    if ((f->flags & (PRINTF_FLAG_ZERO | PRINTF_FLAG_MINUS)) == PRINTF_FLAG_ZERO) {
        s32 z = f->width - (f->p0 + f->m1 + f->z1 + f->m2 + f->z2);
        if (z > 0) f->z0 = z;
    }
}

// ---- Conversions ----

void lib_printfConvert(PrintfField* f, char code, va_list* args) {
    // The arguments come through a pointer, so each va_arg here also advances the parser's list.
    // The type read must match the one the caller passed.
    switch (code) {
    case 'd':
    case 'i': {
        if (f->size == 'L')
            f->value.i = va_arg(*args, s64);
        else
            f->value.i = va_arg(*args, s32);
        // Keeps the low 16 bits with their sign, so 65535 prints as -1.
        if (f->size == 'h') f->value.i = (s16)f->value.i;
        printf_signPrefix(f, f->value.i < 0);
        lib_printfInteger(f, code);
        return;
    }
    case 'o':
    case 'u':
    case 'x':
    case 'X':
    case 'p': {
        if (f->size == 'L') {
            f->value.i = va_arg(*args, s64);
        } else {
            u32 w = code == 'p' ? (u32)(uintptr_t)va_arg(*args, void*) : va_arg(*args, u32);
            if (f->size == 'l')
                f->value.i = (s32)w;
            else if (f->size == 'h')
                f->value.i = (u16)w;
            else
                f->value.i = w;
        }
        // Added before the digits so that zero padding leaves room for it. It does not depend on
        // the value: "%#x" with 0 gives 0x0.
        if (f->flags & PRINTF_FLAG_HASH) {
            if (code == 'o') f->prefix[f->p0++] = '0';
            if (code == 'x' || code == 'X') {
                f->prefix[f->p0++] = '0';
                f->prefix[f->p0++] = code;
            }
        }
        lib_printfInteger(f, code);
        return;
    }
    case 'c':
        f->buffer[0] = (char)va_arg(*args, int);
        f->text = f->buffer;
        f->m1 = 1;
        return;
    case 's': {
        const char* s = va_arg(*args, const char*);
        // The length is measured before the precision cuts it, so the string must be
        // zero-terminated even when a precision is given.
        s32 len = (s32)strlen(s);
        if (f->precision >= 0 && f->precision < len) len = f->precision;
        f->text = s;
        f->m1 = len;
        return;
    }
    case 'n': {
        // Stores the count as it stood before this field.
        void* p = va_arg(*args, void*);
        if (f->size == 'h') {
            *(s16*)p = (s16)f->written;
        } else if (f->size == 'L') {
            u32* w = (u32*)p;
            u64 v = (u32)f->written;
            memcpy(w, &v, 8);
        } else {
            *(s32*)p = f->written;
        }
        return;
    }
    case 'e':
    case 'E':
    case 'f':
    case 'g':
    case 'G': {
        f->value.d = va_arg(*args, double);
        u64 bits;
        memcpy(&bits, &f->value.d, 8);
        // Taken from the sign bit, since a comparison with zero would miss -0.0.
        printf_signPrefix(f, (bits >> 63) != 0);
        lib_printfFloat(f, code);
        return;
    }
    default:  // '%' and any other character print themselves
        f->buffer[0] = code;
        f->text = f->buffer;
        f->m1 = 1;
        return;
    }
}

// ---- Parser ----

s32 lib_printfFormat(PrintfOutputFn output, void* context, const char* format, va_list args) {
    PrintfOut o = {output, context, 0};
    // The copy leaves the caller's list untouched. It also gives a real va_list whose address can
    // be passed on; where va_list is an array type, a parameter is only a pointer.
    va_list ap;
    va_copy(ap, args);
    const char* p = format;
    for (;;) {
        const char* start = p;
        while (*p != '\0' && *p != '%') p++;
        if (!printf_put(&o, start, (s32)(p - start))) break;
        // A '%' at the very end has no conversion letter: the text ends there.
        if (*p == '\0' || p[1] == '\0') break;
        p++;

        PrintfField f;
        // Clears the runs and the size, so a conversion sets only what it uses.
        memset(&f, 0, sizeof(f));
        f.written = o.written;
        const char* flag;
        // The test for the end is needed because strchr also finds the terminating zero of the
        // flag string.
        while (*p != '\0' && (flag = strchr(PRINTF_FLAG_CHARS, *p)) != nullptr) {
            f.flags |= 1 << (flag - PRINTF_FLAG_CHARS);
            p++;
        }
        if (*p == '*') {
            f.width = va_arg(ap, s32);
            // A negative width from the arguments means left alignment: -8 acts like "-8" in the
            // format.
            if (f.width < 0) {
                f.width = -f.width;
                f.flags |= PRINTF_FLAG_MINUS;
            }
            p++;
        } else {
            f.width = printf_number(&p);
        }
        f.precision = -1;
        if (*p == '.') {
            p++;
            if (*p == '*') {
                // A negative value counts as no precision, since the converters test for less than
                // 0.
                f.precision = va_arg(ap, s32);
                p++;
            } else {
                f.precision = printf_number(&p);
            }
        }
        if (*p == 'h' || *p == 'l' || *p == 'L') {
            f.size = *p++;
            if (f.size == 'l' && *p == 'l') {
                f.size = 'L';
                p++;
            }
        }
        // A format that ends inside a conversion prints nothing for it.
        if (*p == '\0') break;
        lib_printfConvert(&f, *p++, &ap);
        if (!printf_layout(&o, &f)) break;
    }
    va_end(ap);
    return o.written;
}

// ---- Entry points ----

namespace {

// Returning the address after the copied bytes lets the next piece follow on. No length limit is
// known here, so the caller's buffer must hold the whole text and its zero.
void* printf_copy(void* context, const char* bytes, s32 count) {
    memcpy(context, bytes, count);
    return (char*)context + count;
}

void* printf_count(void* context, const char*, s32) { return context; }

s32 printf_intoBuffer(char* buffer, const char* format, va_list args) {
    s32 n = lib_printfFormat(printf_copy, buffer, format, args);
    if (n >= 0) buffer[n] = '\0';
    return n;
}

}  // namespace

s32 lib_sprintf(const char* format, ...) {
    // Only its address matters: a null context would stop the formatting after the first piece.
    static char nothing;
    va_list args;
    va_start(args, format);
    s32 n = lib_printfFormat(printf_count, &nothing, format, args);
    va_end(args);
    return n;
}

s32 game_sprintf(char* buffer, const char* format, ...) {
    va_list args;
    va_start(args, format);
    s32 n = printf_intoBuffer(buffer, format, args);
    va_end(args);
    return n;
}

s32 crash_sprintf(char* buffer, const char* format, ...) {
    va_list args;
    va_start(args, format);
    s32 n = printf_intoBuffer(buffer, format, args);
    va_end(args);
    return n;
}
