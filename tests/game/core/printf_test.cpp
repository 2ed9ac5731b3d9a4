// The game's printf engine against the host's snprintf where the two agree,
// and its own rules where they differ.
#include <cstdarg>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "game/core/printf.h"

namespace {

std::string game(const char* format, ...) {
    char buffer[2048];
    memset(buffer, 0x5A, sizeof(buffer));
    va_list args;
    va_start(args, format);
    s32 n = lib_printfFormat(
        [](void* c, const char* b, s32 k) -> void* {
            memcpy(c, b, k);
            return (char*)c + k;
        },
        buffer, format, args);
    va_end(args);
    EXPECT_LT(n, (s32)sizeof(buffer));
    EXPECT_EQ(buffer[n], 0x5A) << "written past the count";
    return std::string(buffer, n);
}

std::string host(const char* format, ...) {
    char buffer[2048];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    return std::string(buffer, n);
}

#pragma GCC diagnostic ignored "-Wformat"
#pragma GCC diagnostic ignored "-Wformat-extra-args"

#define AGREES(...) EXPECT_EQ(game(__VA_ARGS__), host(__VA_ARGS__)) << #__VA_ARGS__

TEST(Printf, AgreesWithTheHostOnIntegersStringsAndCharacters) {
    AGREES("plain text, no conversions");
    AGREES("%d|%i|%d|%d", 0, 42, -42, (s32)0x80000000);
    AGREES("%5d|%-5d|%05d|%+d|% d|%+d", 42, 42, -42, 42, 42, -7);
    AGREES("%.3d|%8.3d|%-8.3d|%08.3d", 5, -5, 5, 5);
    AGREES("%*d|%-*d|%*d|%.*d", 6, 1, 6, 2, -6, 3, 4, 7);
    AGREES("%u|%u|%o|%x|%X", 0u, 4000000000u, 8u, 0xBEEFu, 0xBEEFu);
    AGREES("%#o|%#x|%#X|%#08x|%08X", 8u, 255u, 255u, 255u, 0xABCu);
    AGREES("%hd|%hu|%hx", 70000, 70000, 0x12345);
    AGREES("%lld|%lld|%llx|%llu", (s64)1 << 40, -((s64)1 << 40), 0x123456789ABCull, ~0ull);
    AGREES("%c%c|%3c|%-3c|", 'a', 'Z', 'q', 'r');
    AGREES("%s|%5s|%-5s|%.2s|%10.3s|%.0s|", "abc", "abc", "abc", "abc", "abcdef", "abc");
    AGREES("%%|100%%");
    AGREES("%1234d|", 7);
    AGREES("%d and %s and %x then %c", 12, "word", 0xC0DEu, '!');
}

TEST(Printf, AgreesWithTheHostOnDoubles) {
    AGREES("%f|%f|%f|%f", 0.0, 1.0, -2.5, 3.14159265358979);
    AGREES("%.0f|%.1f|%.3f|%.10f", 2.4, 0.05078125, 1.0 / 3, 2.0 / 3);
    AGREES("%10.2f|%-10.2f|%010.2f|%+.2f|% .2f", 3.14159, 3.14159, -3.14159, 2.0, 2.0);
    AGREES("%#.0f|%.0f|%f|%f", 3.0, 7.0, 123456789.0, 1e-7);
    AGREES("%e|%e|%E|%.2e|%.0e|%#.0e", 0.0, 12345.678, 0.000123, -9.999e10, 4.0, 4.0);
    AGREES("%e|%e|%e", 1e100, 1e-100, 1.7976931348623157e308);
    AGREES("%g|%g|%g|%g|%g|%g", 0.0, 100000.0, 1000000.0, 0.0001, 0.00001, 123.456);
    AGREES("%G|%.3g|%.10g|%#g|%g|%g", 1e-10, 3.14159, 2.0 / 3, 1.5, 1e15, -0.5);
    AGREES("%12.4e|%-12.3g|%012.3f", 98765.4321, 0.000123456, -1.5);
    AGREES("%f|%e", 1.0e15, 2.2250738585072014e-308);
    AGREES("%.15g|%.17g", 0.1, 1.0 / 7);
}

TEST(Printf, FollowsItsOwnRulesWhereTheHostDiffers) {
    struct Case {
        std::string got, want;
    };
    const Case cases[] = {
        // Width digits stop growing once the value reaches 999.
        {game("%99999d|", 5), std::string(998, ' ') + "5|"},
        {game("%.99999d", 1).size() == 999 ? "ok" : "bad", "ok"},
        // 'l' sign-extends the 32-bit argument to 64 bits.
        {game("%lx|%x", -1, -1), "ffffffffffffffff|ffffffff"},
        {game("%lu", -2), "18446744073709551614"},
        {game("%.0d|%.0x|", 0, 0u), "||"},
        // The hash prefix does not depend on the value.
        {game("%#x|%#o", 0u, 0u), "0x0|00"},
        // 'p' is 'x' without a prefix.
        {game("%p", (void*)0x8012ABCD), "8012abcd"},
        {game("%y|%5y|%-3w|%3%", 1), "y|    y|w  |  %"},
        {game("%f|%f|%e|%5f|%-5f|", 1.0 / 0.0, -1.0 / 0.0, 0.0 / 0.0, 1.0 / 0.0, 1.0 / 0.0),
         "Inf|-Inf|NaN|  Inf|Inf  |"},
        // Rounding is half up on the generated digits, not to even.
        {game("%.2f|%.0f|%.0f|%.1e", 0.125, 0.5, 2.5, 2.25), "0.13|1|3|2.3e+00"},
        // A '%' at the very end ends the text.
        {game("abc%"), "abc"},
        {game("%-"), ""},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Printf, CountsStoresAndStops) {
    s32 n32 = -1;
    s16 n16 = -1;
    u32 n64[2] = {0xFFFFFFFF, 0xFFFFFFFF};
    EXPECT_EQ(game("abc%n%hnde%Ln|", &n32, &n16, n64), "abcde|");
    EXPECT_EQ(n32, 3);
    EXPECT_EQ(n16, 3);
    u64 v;
    memcpy(&v, n64, 8);
    EXPECT_EQ(v, 5u);

    // Long fills go out in pieces; the count is the whole text.
    EXPECT_EQ(lib_sprintf("%100d|%-70s|", 1, "x"), 172);

    // An output function that refuses on its third call: the count stops at
    // what it took.
    struct Sink {
        int calls;
        s32 taken;
    } sink = {0, 0};
    auto refuseThird = [](void* c, const char*, s32 k) -> void* {
        Sink* s = (Sink*)c;
        if (++s->calls == 3) return nullptr;
        s->taken += k;
        return s;
    };
    auto run = [&](const char* format, ...) {
        va_list args;
        va_start(args, format);
        s32 n = lib_printfFormat(refuseThird, &sink, format, args);
        va_end(args);
        return n;
    };
    EXPECT_EQ(run("ab%5dcd%s", 7, "never"), sink.taken);
    EXPECT_EQ(sink.taken, 2 + 4);

    char buffer[32];
    memset(buffer, 'X', sizeof(buffer));
    EXPECT_EQ(crash_sprintf(buffer, "%s%s%f", "", "-", 1.5), 9);
    EXPECT_STREQ(buffer, "-1.500000");
    EXPECT_EQ(game_sprintf(buffer, "%03d:%s", 7, "ok"), 6);
    EXPECT_STREQ(buffer, "007:ok");
}

}  // namespace
