// Text is painted straight into the shown frame buffer (big-endian RGBA
// 5551): a 32-column grid of 8x8 glyphs, 8 pixels from the left and 2 lines
// from the top, rows 8 pixels high on the 292-wide screen and 10 otherwise.
#include "game/core/crash.h"

#include <cstring>

#include "game/core/heap.h"
#include "game/core/printf.h"
#include "game/core/video.h"
#include "game/flow/frame_state.h"
#include "port_ram.h"
#include "port_traps.h"

// crash_run fills in the buffer, context and colour on each run, but not the page, cursor,
// sub-page or stack offset: a second run opens where the last one stopped.
GAME_BSS CrashState crash_state;
GAME_BSS const u8* crash_font;
GAME_BSS u32 crash_mappedPages[32];
// A pointer, so that the input source can be replaced; crash_readInput calls through it once a
// pass.
CrashPadReader crash_readPads = crash_readController;

namespace {

enum : u32 {
    CRASH_NARROW_WIDTH = 292,
    CRASH_LEFT = 8,
    CRASH_TOP = 2,
    CRASH_CELL = 8,
    CRASH_CLEAR_LINES_NARROW = 215,
    CRASH_CLEAR_LINES = 264,

    // Buttons, and the stick's derived direction bits.
    CRASH_A = 0x8000, CRASH_B = 0x4000,
    CRASH_C_UP = 0x0008, CRASH_C_DOWN = 0x0004, CRASH_C_LEFT = 0x0002, CRASH_C_RIGHT = 0x0001,
    CRASH_STICK_LEFT = 0x10000, CRASH_STICK_RIGHT = 0x20000, CRASH_STICK_UP = 0x40000, CRASH_STICK_DOWN = 0x80000,

    CRASH_CAUSE_BREAK = 9,
    CRASH_CAUSE_CONTINUE = 32,  // the cause word that lets CONTINUE go on
    CRASH_RETRY_WORD = 4,
    CRASH_MAPPED_BASE = 0x15000000u,
    CRASH_MAPPED_END = 0x15FFFFFFu,
    CRASH_PAGE_SHIFT = 13,       // 8 KB pages
    CRASH_STACK_LOW = 0x80000000u,
    CRASH_STACK_HIGH = 0x80000000u + PORT_RAM_SIZE,  // only the game's RAM is there to read

    // PIF RAM and the serial interface.
    SI_DRAM_ADDR = 0xA4800000u,
    SI_PIF_READ = 0xA4800004u,
    SI_PIF_WRITE = 0xA4800010u,
    SI_STATUS = 0xA4800018u,
    SI_BUSY_BITS = 0x3,
    PIF_RAM_ADDRESS = 0x1FC007C0u,
    PIF_BLOCK = 64,
    PIF_CONTROLLERS = 4,
    PIF_END = 0xFE,
    PIF_ERROR_STATUS = 64,  // a status byte at or above this carries error bits
};

// The stick counts as a direction beyond this deflection.
const s32 CRASH_STICK_DEADZONE = 50;
// Lower than the menu's threshold and tested on the stick itself, not on a new press, so a held
// stick keeps scrolling.
const s32 CRASH_STACK_STICK = 40;

// Indexed by the exception code, bits 2 to 6 of the cause word.
const char* const CRASH_CAUSES[16] = {
    "Interupt",         "TLB Modification", "TLB Refill (l/i)", "TLB Refill (s)", "Addr Error (l/i)",
    "Addr Error (s)",   "Bus Error (i)",    "Bus Error (data)", "Syscall",        "Brk Point",
    "Reserved Inst",    "Cpr     unusable", "Arithmetic ovflo", "Trap",           "---",
    "Floating point",
};
// In the order of the fpcsr cause bits, from bit 12 (inexact) up to bit 17 (unimplemented).
const char* const CRASH_FP_CAUSES[6] = {"Inexact op", "Underflow", "Overflow", "Div by 0", "Invalid op",
                                        "Unimplemented op"};
const char* const CRASH_REGISTER_NAMES[28] = {"v0", "v1", "a0", "a1", "a2", "a3", "t0", "t1", "t2", "t3",
                                              "t4", "t5", "t6", "t7", "t8", "t9", "s0", "s1", "s2", "s3",
                                              "s4", "s5", "s6", "s7", "s8", "sp", "gp", "ra"};
// Each name's slot among the context's 64-bit registers (at is slot 0).
const u8 CRASH_REGISTER_SLOTS[28] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,
                                     23, 24, 15, 16, 17, 18, 19, 20, 21, 22, 27, 26, 25, 28};
// The null entry stands for the leave item, whose wording crash_leaveItem picks from the kind of
// fault.
const char* const CRASH_MENU_ITEMS[3] = {"REGISTERS", "STACK", nullptr};
// Rows 3, 4 and 5 at column 12: 108 = 3 * 32 + 12.
const s32 CRASH_MENU_POSITIONS[3] = {108, 140, 172};
const s32 CRASH_VERSION = 1;

u8 crash_pifCommand[PIF_BLOCK];
u8 crash_pifResult[PIF_BLOCK];

s32 crash_rowHeight() { return video_screenWidth == (s32)CRASH_NARROW_WIDTH ? 8 : 10; }

// Clips to the screen, so callers may pass any coordinates. The bytes are swapped for the
// big-endian buffer: on a little-endian host red, 0xF801, is stored as 0x01F8 and lies in memory
// as F8 01.
void crash_put(s32 x, s32 y, u16 colour) {
    if (x < 0 || y < 0 || x >= video_screenWidth || y >= video_screenHeight) return;
    crash_state.frameBuffer[y * video_screenWidth + x] = (u16)(colour >> 8 | colour << 8);
}

// Paints the unset bits in the background colour too, so new text replaces old text in the same
// cell without a clear. Control characters, and a missing font, give a blank cell. 'A' (65) is
// glyph 33, at byte 264 of the font; bit 7 is the leftmost pixel.
void crash_drawGlyph(s32 x, s32 y, char c) {
    s32 index = (u8)c < 32 ? 0 : (u8)c - 32;
    for (s32 line = 0; line < (s32)CRASH_CELL; line++) {
        u8 bits = crash_font != nullptr ? crash_font[index * 8 + line] : 0;
        for (s32 b = 0; b < (s32)CRASH_CELL; b++)
            crash_put(x + b, y + line, (bits & (0x80 >> b)) ? crash_state.colour : (u16)CRASH_BACKGROUND);
    }
}

// Treats the registers from at to ra as one array of 29 words of 64 bits; this holds only while
// CrashContext keeps them together and in this order.
const u64* crash_registers(const CrashContext* c) { return &c->at; }

// Glyphs take their colour from the shared state, so it is swapped in for this text and put back;
// values printed by crash_printLine afterwards keep the colour set by crash_run.
void crash_text(s32 position, const char* text, u16 colour) {
    u16 saved = crash_state.colour;
    crash_state.colour = colour;
    crash_drawText(position, text);
    crash_state.colour = saved;
}

// ---- Pages ----

void crash_drawPressButton() { crash_text(278, "PRESS BUTTON", CRASH_WHITE); }

// Tests the same conditions in the same order as the end of crash_run. Change the two together, or
// the menu will promise a different outcome from the one that follows.
const char* crash_leaveItem() {
    if (!crash_state.continueOffered) return "RETRY CODE";
    return crash_state.context->cause == CRASH_CAUSE_CONTINUE && !crash_state.debugTrap ? "CONTINUE" : "HOSTDEBUG";
}

void crash_drawMainMenu() {
    crash_text(12, "MAIN MENU", CRASH_WHITE);
    for (s32 i = 0; i < 3; i++) {
        const char* item = CRASH_MENU_ITEMS[i] != nullptr ? CRASH_MENU_ITEMS[i] : crash_leaveItem();
        crash_text(CRASH_MENU_POSITIONS[i], item, i == crash_state.cursor ? CRASH_RED : CRASH_WHITE);
    }
    crash_text(611, "Version", CRASH_WHITE);
    crash_printLine(619, 1, CRASH_VERSION);
    crash_text(643, "Built", CRASH_WHITE);
    crash_text(651, "Dec 19 2000", CRASH_WHITE);
    crash_text(663, "09:57:42", CRASH_WHITE);
}

void crash_drawRegisters() {
    const CrashContext* c = crash_state.context;
    if (crash_state.subPage == 0) {
        crash_text(0, "Pc", CRASH_GREEN);
        crash_printLine(8, 0, c->pc);
        crash_text(32, "Cause", CRASH_GREEN);
        // A cause of 0x24 gives code 9, "Brk Point"; codes 16 to 31 have no name and show dashes.
        u32 code = (c->cause >> 2) & 0x1F;
        crash_text(40, code < 16 ? CRASH_CAUSES[code] : "---", CRASH_WHITE);
        // For an unusable coprocessor, bits 28 and 29 hold its number. The name fills positions 40
        // to 55, so 57 leaves one blank before it.
        if (code == 11) crash_printLine(57, 1, (c->cause >> 28) & 3);
        crash_text(64, "Sr", CRASH_GREEN);
        crash_printLine(72, 0, c->sr);
        crash_text(96, "Badvadr", CRASH_GREEN);
        crash_printLine(104, 0, c->badvaddr);
        crash_text(128, "Thread", CRASH_GREEN);
        if (crash_state.debugTrap) crash_text(144, "Lockup_Now", CRASH_RED);
        const u64* regs = crash_registers(c);
        for (s32 i = 0; i < 28; i++) {
            // Three registers a row from row 6, 11 columns apart: two for the name, eight for the
            // digits, one blank. The third starts at column 22 and ends exactly at the row's edge,
            // so a wider field would spill into the next row.
            s32 at = 192 + (i / 3) * 32 + (i % 3) * 11;
            crash_text(at, CRASH_REGISTER_NAMES[i], CRASH_LIGHT_BLUE);
            // Only the low 32 bits of each 64-bit register are shown.
            crash_printLine(at + 2, 0, (u32)regs[CRASH_REGISTER_SLOTS[i]]);
        }
        return;
    }
    // Sub-pages 1 and 2 both repeat the status word and its causes, then show half of the
    // registers each.
    crash_text(0, "Fpcsr:", CRASH_GREEN);
    crash_printLine(7, 0, c->fpcsr);
    // Each cause that is set takes the next row. Six of them fill rows 1 to 6, which stays clear
    // of the registers from row 8 (position 256) down.
    s32 at = 32;
    for (s32 b = 0; b < 6; b++)
        if (c->fpcsr & (1u << (12 + b))) {
            crash_text(at, CRASH_FP_CAUSES[b], CRASH_WHITE);
            at += 32;
        }
    // Sub-page 1 starts at register 0, sub-page 2 at register 16.
    s32 first = (crash_state.subPage - 1) * 16;
    for (s32 i = 0; i < 16; i++) {
        s32 row = 256 + (i / 2) * 32 + (i % 2) * 16;
        char name[8];
        crash_sprintf(name, "fp%02d", first + i);
        crash_text(row, name, CRASH_LIGHT_BLUE);
        crash_printLine(row + 5, 2, c->fpr[first + i]);
    }
}

// Colours a word by its range: 0x80123456 shows blue, 0x15002000 red, 0x16000000 yellow, and a
// word in none of the ranges white.
u16 crash_wordColour(u32 word) {
    if (word >= 0x80000000u && word <= 0x80FFFFFFu) return CRASH_BLUE;
    if ((word >> 24) == 0x10 || (word >> 24) == 0x15) return CRASH_RED;
    if ((word >> 24) == 0x16) return CRASH_YELLOW;
    return CRASH_WHITE;
}

// Addresses in the game's code and data show blue, in its heap pink.
u16 crash_addressColour(s32 row, u32 address) {
    // The first row is red whatever its address, to mark where the view starts.
    if (row == 0) return CRASH_RED;
    if (address < HEAP_START) return CRASH_BLUE;
    if (address < HEAP_END) return CRASH_PINK;
    return CRASH_WHITE;
}

void crash_drawStack() {
    crash_text(0, "STACK-VIEW", CRASH_WHITE);
    // The offset counts words: 3 moves the view 12 bytes up from the stack pointer.
    u32 base = (u32)crash_state.context->sp + (u32)crash_state.stackOffset * 4;
    // A stack pointer off a word boundary leaves the page with its title alone.
    if ((base & 3) != 0) return;
    for (s32 row = 0; row < CRASH_STACK_ROWS; row++) {
        u32 address = base + (u32)row * 4;
        // (address + 4 would wrap to 0 for the last word of the address space.)
        if (address < CRASH_STACK_LOW || address > CRASH_STACK_HIGH - 4) return;
        u32 word;
        memcpy(&word, port_ram_ptr(address), 4);
        s32 at = 64 + row * 32;
        char text[12];
        crash_sprintf(text, "%08X", address);
        crash_text(at, text, crash_addressColour(row, address));
        crash_text(at + 8, ":", CRASH_WHITE);
        crash_sprintf(text, "%08X", word);
        crash_text(at + 10, text, crash_wordColour(word));
    }
}

u32 crash_inputPressButton() {
    if (crash_state.pressed & (CRASH_A | CRASH_B)) {
        crash_state.page = 1;
        return CRASH_INPUT_CLEAR;
    }
    return 0;
}

// The cursor wraps over the three items. Moving it asks for no clear, since the same cells are
// painted again in new colours; crash_run draws on each pass anyway.
u32 crash_inputMainMenu() {
    u32 p = crash_state.pressed;
    if (p & CRASH_STICK_UP) {
        crash_state.cursor = crash_state.cursor == 0 ? 2 : crash_state.cursor - 1;
        return CRASH_INPUT_REDRAW;
    }
    if (p & CRASH_STICK_DOWN) {
        crash_state.cursor = crash_state.cursor == 2 ? 0 : crash_state.cursor + 1;
        return CRASH_INPUT_REDRAW;
    }
    if (p & CRASH_A) {
        // Only asks to leave; crash_run works out which of the three endings applies.
        if (crash_state.cursor == 2) return CRASH_INPUT_LEAVE;
        crash_state.page = crash_state.cursor == 0 ? 2 : 3;
        return CRASH_INPUT_CLEAR;
    }
    return 0;
}

// Leaves the sub-page and the stack offset alone, so a page opened again shows the same place.
u32 crash_backToMenu() {
    crash_state.page = 1;
    return CRASH_INPUT_CLEAR;
}

u32 crash_inputRegisters() {
    u32 p = crash_state.pressed;
    if (p & CRASH_B) return crash_backToMenu();
    if (p & (CRASH_C_RIGHT | CRASH_C_DOWN)) {
        crash_state.subPage = (crash_state.subPage + 1) % 3;
        return CRASH_INPUT_CLEAR;
    }
    if (p & (CRASH_C_LEFT | CRASH_C_UP)) {
        // Adding 2 modulo 3 steps back one without going negative: 0 becomes 2.
        crash_state.subPage = (crash_state.subPage + 2) % 3;
        return CRASH_INPUT_CLEAR;
    }
    return 0;
}

// Moves one word a pass while the stick is held, or one word for each press of a C button. The
// offset stays within 0 to CRASH_STACK_MAX.
u32 crash_inputStack() {
    u32 p = crash_state.pressed;
    if (p & CRASH_B) return crash_backToMenu();
    if ((crash_state.stickY > CRASH_STACK_STICK || (p & CRASH_C_UP)) && crash_state.stackOffset > 0) {
        crash_state.stackOffset--;
        return CRASH_INPUT_CLEAR;
    }
    if ((crash_state.stickY < -CRASH_STACK_STICK || (p & CRASH_C_DOWN)) && crash_state.stackOffset < CRASH_STACK_MAX) {
        crash_state.stackOffset++;
        return CRASH_INPUT_CLEAR;
    }
    return 0;
}

struct CrashPage {
    void (*draw)();
    u32 (*input)();
};
// Indexed by crash_state.page. The input routines store these numbers directly (1 menu, 2
// registers, 3 stack), so the order here must match them.
const CrashPage CRASH_PAGES[4] = {
    {crash_drawPressButton, crash_inputPressButton},
    {crash_drawMainMenu, crash_inputMainMenu},
    {crash_drawRegisters, crash_inputRegisters},
    {crash_drawStack, crash_inputStack},
};

void crash_readInput() {
    // The reader may return without writing these; the zeros then count as nothing pressed and a
    // centred stick.
    u16 buttons = 0;
    s8 x = 0, y = 0;
    crash_readPads(&buttons, &x, &y);
    u32 held = buttons;
    // The direction bits lie above the 16 button bits, so both share one word, and a push of the
    // stick counts as a press just as a button does.
    if (x < -CRASH_STICK_DEADZONE) held |= CRASH_STICK_LEFT;
    if (x > CRASH_STICK_DEADZONE) held |= CRASH_STICK_RIGHT;
    if (y > CRASH_STICK_DEADZONE) held |= CRASH_STICK_UP;
    if (y < -CRASH_STICK_DEADZONE) held |= CRASH_STICK_DOWN;
    // Keeps only what was up on the last pass: 0x8000 held before and 0x8008 now gives 0x0008. It
    // must come before held is overwritten.
    crash_state.pressed = held & ~crash_state.held;
    crash_state.held = held;
    crash_state.stickX = x;
    crash_state.stickY = y;
}

void crash_writeWord(u32 address, u32 value) { memcpy(port_ram_ptr(address), &value, 4); }

}  // namespace

// Keeps the top five bits of each component and sets the coverage bit: (255, 0, 0) gives 0xF801,
// the same as CRASH_RED.
u16 crash_colour(u8 r, u8 g, u8 b) {
    return (u16)(((r << 8) & 0xF800) | ((g << 3) & 0x7C0) | ((b >> 2) & 0x3E) | 1);
}

// A position is row * 32 + column, and long text runs on into the next row. Position 108 is row 3,
// column 12, so x is 8 + 96 = 104 and y is 2 + 30 = 32 with rows of 10 pixels.
void crash_drawText(s32 position, const char* text) {
    for (s32 p = position; *text != '\0'; p++, text++) {
        if (p > CRASH_LAST_POSITION) return;
        s32 row = p / CRASH_COLUMNS;
        // Rows scrolled off the top are skipped but still counted, so the rest of the text keeps
        // its place.
        if (row < crash_state.scrollRow) continue;
        s32 x = CRASH_LEFT + (p % CRASH_COLUMNS) * CRASH_CELL;
        s32 y = CRASH_TOP + (row - crash_state.scrollRow) * crash_rowHeight();
        crash_drawGlyph(x, y, *text);
    }
}

// A kind other than 0 or 1 takes the float path.
void crash_printLine(s32 position, s32 kind, u32 value) {
    char text[64];
    if (kind == 0) {
        crash_sprintf(text, "%08X", value);
    } else if (kind == 1) {
        crash_sprintf(text, "%d", (s32)value);
    } else if ((value & 0x7F800000u) == 0x7F800000u && (value & 0x7FFFFF) != 0) {
        // An exponent of all ones with a non-zero fraction is NaN; 0x7F800000 itself is infinity
        // and goes on to the float format.
        strcpy(text, "NaN");
    } else {
        float f;
        // Copies the bits without converting the number: 0x3F800000 becomes 1.0.
        memcpy(&f, &value, 4);
        crash_sprintf(text, "%s%s%f", "", "", (double)f);
    }
    crash_drawText(position, text);
}

// Fills with the current text colour; a width or height of zero or less paints nothing.
void crash_fillRect(s32 x, s32 y, s32 w, s32 h) {
    for (s32 j = y; j < y + h; j++)
        for (s32 i = x; i < x + w; i++) crash_put(i, j, crash_state.colour);
}

void crash_clearScreen() {
    s32 lines = video_screenWidth == (s32)CRASH_NARROW_WIDTH ? CRASH_CLEAR_LINES_NARROW : CRASH_CLEAR_LINES;
    for (s32 y = 0; y < lines; y++)
        for (s32 x = 0; x < video_screenWidth; x++) crash_put(x, y, CRASH_BACKGROUND);
}

// The page number is not checked, so it must stay within 0 to 3.
void crash_drawPage() { CRASH_PAGES[crash_state.page].draw(); }

u32 crash_inputPage() { return CRASH_PAGES[crash_state.page].input(); }

// Blocks the caller until the user picks the menu's last item. The context is both shown and
// changed: two of the endings alter it to tell the thread how to go on.
s32 crash_run(CrashContext* context) {
    if (!crash_state.enabled) return 0;
    // Without frame buffers nothing is shown this time. Both are pointed at a fixed address, so a
    // later call has somewhere to paint.
    if (video_frameBuffers[0] == nullptr || video_frameBuffers[1] == nullptr) {
        video_frameBuffers[0] = video_frameBuffers[1] = (u16*)port_ram_ptr(CRASH_FALLBACK_BUFFER);
        return 0;
    }
    crash_state.frameBuffer = video_frameBuffers[game_frameParity ^ 1];
    crash_state.context = context;
    crash_state.colour = CRASH_WHITE;
    u32 code = (context->cause >> 2) & 0x1F;
    // A break exception at debug_fatalTrap is the program's own deliberate stop; the register page
    // marks it in red.
    crash_state.debugTrap = code == CRASH_CAUSE_BREAK && context->pc == (u32)(uintptr_t)debug_fatalTrap;
    bool mapped = context->pc >= CRASH_MAPPED_BASE && context->pc <= CRASH_MAPPED_END;
    u32 page = (context->pc - CRASH_MAPPED_BASE) >> CRASH_PAGE_SHIFT;
    // In the mapped area the page must be marked valid: pc 0x15004010 lies in page 2. The area is
    // larger than the table, so the page < 32 test must come first, and pages beyond it count as
    // not valid. Outside the area the page number is meaningless and never looked at.
    crash_state.continueOffered = !mapped || (page < 32 && (crash_mappedPages[page] & 2) != 0);
    crash_clearScreen();
    for (;;) {
        crash_drawPage();
        crash_readInput();
        u32 result = crash_inputPage();
        if (result & CRASH_INPUT_LEAVE) break;
        // A page paints only the cells it uses, so the old page must be wiped before the next
        // draw.
        if (result & CRASH_INPUT_CLEAR) crash_clearScreen();
    }
    if (!crash_state.continueOffered) {
        // The retry ending leaves pc alone and passes its answer in the rcp word.
        context->rcp = CRASH_RETRY_WORD;
        return 1;
    }
    // Compares the whole cause word, not just its code: 32 is code 8 with no other bit set. Adding
    // 4 steps over the instruction that faulted, so the thread does not stop on it again.
    if (context->cause == CRASH_CAUSE_CONTINUE && !crash_state.debugTrap) {
        context->pc += 4;
        return 1;
    }
    return 0;
}

// ---- Serial interface ----

s32 si_isBusy() {
    u32 status;
    memcpy(&status, port_ram_ptr(SI_STATUS), 4);
    return (status & SI_BUSY_BITS) != 0;
}

// The order matters: writing the PIF address register starts the transfer, so the memory address
// must already be in place. The mask turns it into a physical address, 0x80123450 into 0x00123450.
// Direction 1 sends to PIF RAM, anything else reads from it.
void si_rawDma(s32 direction, void* address) {
    crash_writeWord(SI_DRAM_ADDR, (u32)(uintptr_t)address & 0x1FFFFFFF);
    crash_writeWord(direction == 1 ? SI_PIF_WRITE : SI_PIF_READ, PIF_RAM_ADDRESS);
}

// Starts nothing and returns -1 for an address off a word boundary or while a transfer runs;
// si_rawDma tests neither.
s32 si_rawDmaChecked(s32 direction, void* address) {
    if (((uintptr_t)address & 3) != 0 || si_isBusy()) return -1;
    si_rawDma(direction, address);
    return 0;
}

// Controller 1 through PIF RAM: the read request for the four controllers,
// then their answers; one with error bits in its status keeps the last input.
void crash_readController(u16* buttons, s8* stickX, s8* stickY) {
    memset(crash_pifCommand, 0, sizeof(crash_pifCommand));
    for (s32 c = 0; c < (s32)PIF_CONTROLLERS; c++) {
        // Each controller has 8 bytes, and its answer is read from the same places in the result:
        // status in byte 2, buttons in 4 and 5, stick in 6 and 7.
        const u8 request[8] = {0xFF, 1, 4, 1, 0xFF, 0xFF, 0xFF, 0xFF};
        memcpy(crash_pifCommand + c * 8, request, 8);
    }
    // The end mark follows the four requests, at byte 32.
    crash_pifCommand[PIF_CONTROLLERS * 8] = PIF_END;
    while (si_isBusy()) {
    }
    si_rawDma(1, crash_pifCommand);
    // The requests must have reached PIF RAM before the answers are fetched.
    while (si_isBusy()) {
    }
    si_rawDma(0, crash_pifResult);
    const u8* r = crash_pifResult;
    // Only the first controller's answer is used. Its buttons come high byte first: 0x80 and 0x08
    // make 0x8008, A with C-up.
    if (r[2] < PIF_ERROR_STATUS) {
        *buttons = (u16)(r[4] << 8 | r[5]);
        *stickX = (s8)r[6];
        *stickY = (s8)r[7];
    }
}
