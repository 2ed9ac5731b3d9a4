// The game's own post-mortem screen: given the saved register context of a
// faulted thread it paints text straight into the shown frame buffer and
// lets a controller page through the exception registers, the floating-point
// state and a view of the stack. Nothing in this program opens it (the port
// reports faults itself); it stays part of the game's code.
#pragma once

#include <cstddef>

#include "port.h"

// The N64 operating system's saved thread context (64-bit general
// registers, then the special and floating-point registers).
struct CrashContext {
    u64 at, v0, v1, a0, a1, a2, a3;
    u64 t0, t1, t2, t3, t4, t5, t6, t7;
    u64 s0, s1, s2, s3, s4, s5, s6, s7;
    u64 t8, t9, gp, sp, s8, ra;
    u64 lo, hi;
    u32 sr, pc, cause, badvaddr, rcp;
    u32 fpcsr;
    u32 fpr[32];    // the floating-point registers as stored words
};
static_assert(offsetof(CrashContext, lo) == 232);
static_assert(offsetof(CrashContext, sr) == 248);
static_assert(offsetof(CrashContext, pc) == 252);
static_assert(offsetof(CrashContext, fpcsr) == 268);
static_assert(offsetof(CrashContext, fpr) == 272);

enum : u16 {
    CRASH_WHITE = 0xFFFF,
    CRASH_RED = 0xF801,
    CRASH_GREEN = 0x07C1,
    CRASH_BLUE = 0x843F,
    CRASH_PINK = 0xFC21,
    CRASH_LIGHT_BLUE = 0xC63F,
    CRASH_YELLOW = 0x87E1,
    CRASH_BACKGROUND = 0x0001,  // black with the coverage bit
};

enum : s32 {
    CRASH_COLUMNS = 32,
    CRASH_LAST_POSITION = 832,  // 26 rows
    CRASH_STACK_ROWS = 22,
    CRASH_STACK_MAX = 200,      // the stack view's offset in words
};

enum : u32 {
    CRASH_FALLBACK_BUFFER = 0x80350000u,
    CRASH_INPUT_REDRAW = 1,
    CRASH_INPUT_CLEAR = 2,
    CRASH_INPUT_LEAVE = 4,
};

// The screen's state (the game's variables).
struct CrashState {
    u16* frameBuffer;
    const CrashContext* context;
    s32 page;
    s32 subPage;
    s32 cursor;
    s32 stackOffset;
    s32 scrollRow;
    u32 held;
    u32 pressed;
    s8 stickX, stickY;
    u8 debugTrap;
    u8 continueOffered;
    u16 colour;
    u8 enabled;
    u8 pad;
};
extern CrashState crash_state;
// The 8x8 font (8 bytes a character from character 32); given by the game's data.
extern const u8* crash_font;
// Where the screen's controller input comes from (the PIF reader).
typedef void (*CrashPadReader)(u16* buttons, s8* stickX, s8* stickY);
extern CrashPadReader crash_readPads;
// The 32 mapped 8 KB pages of the 0x15000000 area; bit 1 marks a valid one.
extern u32 crash_mappedPages[32];

u16 crash_colour(u8 r, u8 g, u8 b);
void crash_drawText(s32 position, const char* text);
// kind 0: eight upper-case hexadecimal digits; 1: signed decimal; 2: a float
// (the value's bits) through crash_sprintf, "NaN" for NaN patterns.
void crash_printLine(s32 position, s32 kind, u32 value);
void crash_fillRect(s32 x, s32 y, s32 w, s32 h);
void crash_clearScreen();
// Draws the current page; its input routine's result bits.
void crash_drawPage();
u32 crash_inputPage();
// 1 when the faulted thread may go on, 0 otherwise.
s32 crash_run(CrashContext* context);

// Serial access to the controllers through PIF RAM.
s32 si_isBusy();
void si_rawDma(s32 direction, void* address);
s32 si_rawDmaChecked(s32 direction, void* address);
void crash_readController(u16* buttons, s8* stickX, s8* stickY);
