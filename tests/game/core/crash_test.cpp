// The crash screen: glyphs on the grid, its number lines, the stack view's
// colours, and whole runs through its pages with a scripted controller.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/core/crash.h"
#include "game/core/video.h"
#include "game/flow/frame_state.h"
#include "port_ram.h"

namespace {

const u32 kBufferA = 0x80200000u, kBufferB = 0x80240000u;

u16 pixel(s32 x, s32 y) {
    u16 v = crash_state.frameBuffer[y * video_screenWidth + x];
    return (u16)(v >> 8 | v << 8);
}

class Crash : public ::testing::Test {
protected:
    static inline u8 font[96 * 8];
    void SetUp() override {
        port_map_game_ram();
        video_screenWidth = 292;
        video_screenHeight = 216;
        // Glyph k: row r has bit (k + r) % 8 set (from the left).
        for (int k = 0; k < 96; k++)
            for (int r = 0; r < 8; r++) font[k * 8 + r] = (u8)(0x80 >> ((k + r) % 8));
        crash_font = font;
        memset(&crash_state, 0, sizeof(crash_state));
        crash_state.enabled = 1;
        crash_state.colour = CRASH_YELLOW;
        crash_state.frameBuffer = (u16*)port_ram_ptr(kBufferA);
        memset(crash_state.frameBuffer, 0, 292 * 216 * 2);
    }
    // The text as this test's font paints it at a position, in a spare buffer.
    std::vector<u16> painted(s32 position, const char* text) {
        u16* saved = crash_state.frameBuffer;
        crash_state.frameBuffer = (u16*)port_ram_ptr(kBufferB);
        memset(crash_state.frameBuffer, 0, 292 * 216 * 2);
        crash_drawText(position, text);
        std::vector<u16> out(crash_state.frameBuffer, crash_state.frameBuffer + 292 * 216);
        crash_state.frameBuffer = saved;
        return out;
    }
};

TEST_F(Crash, TextLandsOnTheGridAndStopsAtItsEdges) {
    crash_drawText(33, "!A");  // row 1, columns 1 and 2
    for (int r = 0; r < 8; r++)
        for (int b = 0; b < 8; b++) {
            // '!' is glyph 1, 'A' glyph 33; rows start at y = 2 + 8.
            EXPECT_EQ(pixel(16 + b, 10 + r), b == (1 + r) % 8 ? CRASH_YELLOW : CRASH_BACKGROUND) << b << "," << r;
            EXPECT_EQ(pixel(24 + b, 10 + r), b == (33 + r) % 8 ? CRASH_YELLOW : CRASH_BACKGROUND) << b << "," << r;
        }
    EXPECT_EQ(pixel(15, 10), 0);
    // Characters below 32 take the first glyph.
    EXPECT_EQ(painted(0, "\x01"), painted(0, " "));
    // Nothing past position 832; nothing on rows above the scroll row.
    std::vector<u16> blank(292 * 216, 0);
    EXPECT_EQ(painted(833, "X"), blank);
    EXPECT_NE(painted(832, "X"), blank);
    std::vector<u16> top = painted(0, "X");
    crash_state.scrollRow = 2;
    EXPECT_EQ(painted(63, "X"), blank);
    EXPECT_EQ(painted(64, "X"), top) << "the scroll row is drawn at the top";
    crash_state.scrollRow = 0;
    // Rows are 10 pixels high on other screen widths.
    video_screenWidth = 320;
    crash_drawText(32, "X");
    video_screenWidth = 292;
    EXPECT_EQ(crash_colour(255, 255, 255), 0xFFFF);
    EXPECT_EQ(crash_colour(0x80, 0x40, 0x20), (u16)(0x8000 | 0x200 | 0x8 | 1));
}

TEST_F(Crash, NumberLines) {
    struct Case {
        s32 kind;
        u32 value;
        const char* text;
    };
    const Case cases[] = {
        {0, 0xBEEF, "0000BEEF"}, {1, (u32)-42, "-42"}, {1, 7, "7"},
        {2, 0x3FC00000u, "1.500000"}, {2, 0x7FC00000u, "NaN"}, {2, 0x7F800000u, "Inf"}, {2, 0xC0000000u, "-2.000000"},
    };
    for (const Case& c : cases) {
        memset(crash_state.frameBuffer, 0, 292 * 216 * 2);
        crash_printLine(100, c.kind, c.value);
        std::vector<u16> got(crash_state.frameBuffer, crash_state.frameBuffer + 292 * 216);
        EXPECT_EQ(got, painted(100, c.text)) << c.text;
    }
}

// A controller script: each entry is one read.
struct Input {
    u16 buttons;
    s8 y;
};
std::vector<Input> g_script;
size_t g_next;
void scripted(u16* buttons, s8* x, s8* y) {
    Input in = g_next < g_script.size() ? g_script[g_next++] : Input{0x8000, 0};
    *buttons = in.buttons;
    *x = 0;
    *y = in.y;
}

TEST_F(Crash, RunsThroughItsPagesAndLeaves) {
    crash_readPads = scripted;
    video_frameBuffers[0] = (u16*)port_ram_ptr(kBufferA);
    video_frameBuffers[1] = (u16*)port_ram_ptr(kBufferA);
    static CrashContext c;
    struct Case {
        u32 pc, cause;
        u32 page;  // crash_mappedPages[0]
        s32 result;
        u32 pcAfter, rcp;
    };
    const Case cases[] = {
        {0x80001000u, 32, 0, 1, 0x80001004u, 0},  // CONTINUE
        {0x80001000u, 9 << 2, 0, 0, 0x80001000u, 0},  // HOSTDEBUG (a break, not the syscall word 32)
        {0x15000010u, 32, 0, 1, 0x15000010u, 4},  // RETRY CODE: the page is not valid
        {0x15000010u, 32, 2, 1, 0x15000014u, 0},  // a valid mapped page
    };
    for (const Case& k : cases) {
        memset(&c, 0, sizeof(c));
        c.pc = k.pc;
        c.cause = k.cause;
        c.sp = 0x80300000u;
        crash_mappedPages[0] = k.page;
        // A to the menu; down twice (wrapping stays in 0..2); up and down
        // again; C-down on the stack page... then A on the third item.
        g_script = {{0x8000, 0}, {0, 0}, {0, -80}, {0, 0}, {0, -80}, {0, 0}, {0, 80}, {0, 0}, {0, -80}, {0, 0}, {0x8000, 0}};
        g_next = 0;
        crash_state.page = 0;
        crash_state.cursor = 0;
        crash_state.held = 0;
        EXPECT_EQ(crash_run(&c), k.result) << k.pc << " " << k.cause;
        EXPECT_EQ(crash_state.cursor, 2);
        EXPECT_EQ(c.pc, k.pcAfter);
        EXPECT_EQ(c.rcp, k.rcp);
    }
    // Pages 2 and 3 and back.
    crash_state.page = 1;
    crash_state.cursor = 1;
    crash_state.pressed = 0x8000;
    EXPECT_EQ(crash_inputPage(), (u32)CRASH_INPUT_CLEAR);
    EXPECT_EQ(crash_state.page, 3);
    crash_state.pressed = 0x0004;  // C-down: one word on
    crash_inputPage();
    crash_state.pressed = 0x0008;  // C-up: back, not below 0
    crash_inputPage();
    crash_inputPage();
    EXPECT_EQ(crash_state.stackOffset, 0);
    crash_state.pressed = 0x4000;
    crash_inputPage();
    EXPECT_EQ(crash_state.page, 1);
    crash_state.page = 2;
    crash_state.pressed = 0x0002;  // C-left from sub-page 0 wraps to 2
    crash_inputPage();
    EXPECT_EQ(crash_state.subPage, 2);
    crash_drawPage();  // floating-point registers draw without faults

    // Without frame buffers the screen does not open.
    video_frameBuffers[1] = nullptr;
    EXPECT_EQ(crash_run(&c), 0);
    EXPECT_EQ((u32)(uintptr_t)video_frameBuffers[0], CRASH_FALLBACK_BUFFER);
    EXPECT_EQ((u32)(uintptr_t)video_frameBuffers[1], CRASH_FALLBACK_BUFFER);
    crash_readPads = crash_readController;
}

TEST_F(Crash, StackViewColoursByWhereWordsPoint) {
    static CrashContext c;
    memset(&c, 0, sizeof(c));
    c.sp = 0x80300000u;
    const u32 words[4] = {0x80123456u, 0x10000000u, 0x16000000u, 0x00000042u};
    memcpy(port_ram_ptr(0x80300000u), words, 16);
    crash_state.context = &c;
    crash_state.page = 3;
    crash_drawPage();
    // Word text of row r starts at grid position 64 + 32 r + 10; compare
    // against the same text painted in the expected colour.
    const u16 colours[4] = {CRASH_BLUE, CRASH_RED, CRASH_YELLOW, CRASH_WHITE};
    const char* texts[4] = {"80123456", "10000000", "16000000", "00000042"};
    std::vector<u16> got(crash_state.frameBuffer, crash_state.frameBuffer + 292 * 216);
    for (int r = 0; r < 4; r++) {
        crash_state.colour = colours[r];
        std::vector<u16> want = painted(64 + 32 * r + 10, texts[r]);
        s32 y0 = 2 + (2 + r) * 8;
        for (int y = y0; y < y0 + 8; y++)
            for (int x = 8 + 10 * 8; x < 8 + 18 * 8; x++) ASSERT_EQ(got[y * 292 + x], want[y * 292 + x]) << r;
    }
    // A misaligned or outside view shows nothing.
    memset(crash_state.frameBuffer, 0, 292 * 216 * 2);
    crash_state.colour = CRASH_WHITE;
    c.sp = 0x80300002u;
    crash_drawPage();
    std::vector<u16> titleOnly = painted(0, "STACK-VIEW");
    EXPECT_EQ(std::vector<u16>(crash_state.frameBuffer, crash_state.frameBuffer + 292 * 216), titleOnly);
    // Outside above the RAM, and a word that would end past the top of the
    // address space (a wrecked stack pointer).
    for (u32 sp : {0x80600000u, 0xFFFFFFFCu}) {
        c.sp = sp;
        memset(crash_state.frameBuffer, 0, 292 * 216 * 2);
        crash_drawPage();
        EXPECT_EQ(std::vector<u16>(crash_state.frameBuffer, crash_state.frameBuffer + 292 * 216), titleOnly) << sp;
    }
}

}  // namespace
