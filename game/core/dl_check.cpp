/*
 * Walks a display list command by command and stops the game at the first one that breaks a rule.
 * debug_checkDisplayList clears the shared walk state, then dl_scan and dl_check call each other,
 * one level deeper per nested branch. Segment writes, drawing and syncs update that state, and
 * later commands are judged by it. A fault travels back up with the innermost command, and
 * dl_report prints commands around it before the trap. The dump is a separate walk that reads the
 * segment table but never writes it.
 */
#include "game/core/dl_check.h"

#include "game/core/dl_words.h"
#include "game/core/texture.h"
#include "port_ram.h"
#include "port_traps.h"

GAME_BSS u32 debug_dlSegments[DL_CHECK_SEGMENTS];
GAME_BSS u8 debug_dlDrawn;
GAME_BSS u8 debug_dlDepth;
GAME_BSS u32 debug_dlLastImage;

namespace {

enum : u32 {
    DL_TRI_ODD_BITS = 0x010101,  // bit 0 of each doubled vertex index
    DL_BRANCH_NO_PUSH = 1,       // a G_DL whose parameter byte is 1 does not return
    DL_TARGET_LOW = 0x80000001,
    DL_TARGET_HIGH = 0x9FFFFFFF,
    DL_REPORT_BEFORE = 20,
    DL_REPORT_AFTER = 10,
    DL_DUMP_STACK = 16,
};

enum DlOpClass : u8 { DL_PASS, DL_DRAW, DL_BAD, DL_STATE };

// What each opcode is, for the checks that only need its class.
struct DlOpTable {
    u8 op[256];
    // The fill with DL_PASS comes first because the later loops overwrite it. Opcodes with their
    // own case in dl_check return before the table is read, so their entries here have no effect.
    constexpr DlOpTable() : op() {
        for (u32 i = 0; i < 256; i++) op[i] = DL_PASS;
        for (u32 i = 0x09; i <= 0x0F; i++) op[i] = DL_BAD;
        for (u32 i = 0x20; i <= 0xD2; i++) op[i] = DL_BAD;
        const u8 draws[] = {0x06, 0x07, 0xE4, 0xE5, 0xF6};
        for (u8 o : draws) op[o] = DL_DRAW;
        for (u32 i = 0x10; i <= 0x1F; i++) op[i] = DL_DRAW;
        const u8 states[] = {0xE2, 0xE3, 0xEA, 0xEB, 0xEC, 0xED, 0xEE, 0xF7, 0xF8, 0xF9, 0xFB, 0xFC, 0xFE, 0xFF};
        for (u8 o : states) op[o] = DL_STATE;
    }
};
constexpr DlOpTable dl_opTable;

u32 dl_opcode(const DisplayListCommand* c) { return c->w0 >> 24; }

// The address a G_DL names through the segment table, with bit 31 set.
u32 dl_branchTarget(u32 w1) { return (debug_dlSegments[(w1 >> 24) & 0xF] + (w1 & 0xFFFFFF)) | 0x80000000u; }

void dl_printNothing(const DisplayListCommand*) {}

DlCheckFault dl_scan(const DisplayListCommand* list, const void* end, const DisplayListCommand** at);

// The commands around the fault through their printers, then the texture
// that was set last, then the stop.
[[noreturn]] void dl_report(const DisplayListCommand* list, const void* end, const DisplayListCommand* at) {
    // The window is kept inside the walked list: commands before its start
    // or past its end may not be readable.
    const DisplayListCommand* first = at - list > DL_REPORT_BEFORE ? at - DL_REPORT_BEFORE : list;
    const DisplayListCommand* last = at + DL_REPORT_AFTER;
    // The print loop includes last, hence the step back from end: a fault on command 95 of a list
    // of 100 prints commands 75 to 99.
    if (end != nullptr && (const void*)last >= end) last = (const DisplayListCommand*)end - 1;
    for (const DisplayListCommand* c = first; c <= last; c++) debug_dlPrinters[dl_opcode(c)](c);
    if (debug_dlLastImage != 0) texture_findIdByAddress(debug_dlLastImage);
    port_trap_status = DL_CHECK_STATUS;
    debug_fatalTrap();
}

DlCheckFault dl_check(const DisplayListCommand* c, const DisplayListCommand** at) {
    u32 op = dl_opcode(c);
    switch (op) {
    case DL_OP_VTX:
        // Half the low byte is the slot after the last one loaded, so it must not be less than the
        // count: 0x01004008 loads 4 vertices and ends at slot 8 / 2 = 4, which passes.
        if ((c->w0 & 0xFF) / 2 < ((c->w0 >> 12) & 0xFF) || (c->w1 & 7) != 0) return DL_CHECK_VERTEX_LOAD;
        return DL_CHECK_OK;
    case DL_OP_TRI1:
        debug_dlDrawn = 1;
        return (c->w0 & DL_TRI_ODD_BITS) != 0 ? DL_CHECK_TRIANGLE_INDEX : DL_CHECK_OK;
    case DL_OP_MOVEWORD: {
        // The segment's offset is (w0 & 0xFFFC) / 4; words past the table
        // are not the table's and are left alone.
        u32 index = (c->w0 & 0xFFFC) / 4;
        if (((c->w0 >> 16) & 0xFF) == DL_MW_SEGMENT && index < DL_CHECK_SEGMENTS) debug_dlSegments[index] = c->w1;
        return DL_CHECK_OK;
    }
    case DL_OP_DL: {
        // The count covers branches still open. From a cleared state the twentieth nested one
        // faults, which also ends a list that branches to itself.
        if (++debug_dlDepth >= DL_CHECK_MAX_DEPTH) return DL_CHECK_BRANCH_DEPTH;
        u32 target = dl_branchTarget(c->w1);
        // This also catches a segment that was not set: 0xFFFFFFFF plus an offset of 8 wraps to 7
        // and gives 0x80000007, which is not 8-aligned.
        if (target < DL_TARGET_LOW || target > DL_TARGET_HIGH || (target & 7) != 0) return DL_CHECK_BRANCH_TARGET;
        DlCheckFault f = dl_scan((const DisplayListCommand*)(uintptr_t)target, nullptr, at);
        if (f != DL_CHECK_OK) return f;
        debug_dlDepth--;
        return DL_CHECK_OK;
    }
    case DL_OP_PIPE_SYNC: debug_dlDrawn = 0; return DL_CHECK_OK;
    case DL_OP_SET_TEXTURE_IMAGE: debug_dlLastImage = c->w1; return DL_CHECK_OK;
    default: break;
    }
    switch (dl_opTable.op[op]) {
    case DL_DRAW: debug_dlDrawn = 1; return DL_CHECK_OK;
    case DL_BAD: return DL_CHECK_OPCODE;
    case DL_STATE:
        if (debug_dlDrawn) {
            debug_dlDrawn = 0;
            return DL_CHECK_NO_SYNC;
        }
        return DL_CHECK_OK;
    default: return DL_CHECK_OK;
    }
}

DlCheckFault dl_scan(const DisplayListCommand* list, const void* end, const DisplayListCommand** at) {
    for (const DisplayListCommand* c = list;; c++) {
        // Tested before the command is read, so an empty list passes. When an end is given, an
        // end-of-list command does not stop the walk.
        if (end != nullptr && (const void*)c >= end) return DL_CHECK_OK;
        DlCheckFault f = dl_check(c, at);
        if (f != DL_CHECK_OK) {
            // A fault inside a branch keeps the innermost command.
            if (*at == nullptr) *at = c;
            return f;
        }
        if (end == nullptr && dl_opcode(c) == DL_OP_ENDDL) return DL_CHECK_OK;
    }
}

}  // namespace

#define DL_PRINT4 dl_printNothing, dl_printNothing, dl_printNothing, dl_printNothing
#define DL_PRINT16 DL_PRINT4, DL_PRINT4, DL_PRINT4, DL_PRINT4
#define DL_PRINT64 DL_PRINT16, DL_PRINT16, DL_PRINT16, DL_PRINT16
DlPrinterFn debug_dlPrinters[256] = {DL_PRINT64, DL_PRINT64, DL_PRINT64, DL_PRINT64};

// Clears the result first because dl_scan fills it only while it is null. The walk state is not
// reset here, so segments and the drawn flag carry over from the previous walk.
DlCheckFault debug_scanDisplayList(const DisplayListCommand* list, const void* end, const DisplayListCommand** at) {
    *at = nullptr;
    return dl_scan(list, end, at);
}

void debug_checkDisplayListWalk(const DisplayListCommand* list, const void* end) {
    const DisplayListCommand* at = nullptr;
    if (debug_scanDisplayList(list, end, &at) != DL_CHECK_OK) dl_report(list, end, at);
}

void debug_checkDisplayList(const DisplayListCommand* list, const void* end) {
    debug_dlLastImage = 0;
    debug_dlDrawn = 0;
    debug_dlDepth = 0;
    for (u32 i = 0; i < DL_CHECK_SEGMENTS; i++) debug_dlSegments[i] = 0xFFFFFFFFu;
    // Segment 0 is zero so that plain addresses resolve to themselves: 0x80123450 selects segment
    // 0, becomes 0x00123450 and gets bit 31 back.
    debug_dlSegments[0] = 0;
    debug_checkDisplayListWalk(list, end);
}

void debug_dumpDisplayList(const DisplayListCommand* start, const DisplayListCommand* last,
                           const DisplayListCommand* from) {
    const DisplayListCommand* stack[DL_DUMP_STACK];
    s32 depth = 0;
    bool printing = false;
    const DisplayListCommand* c = start;
    for (;;) {
        if (c == from) printing = true;
        u32 op = dl_opcode(c);
        if (printing) debug_dlPrinters[op](c);
        // Tested after printing and before following a branch, so a last command that is itself a
        // branch is printed but not entered.
        if (c == last) return;
        if (op == DL_OP_DL) {
            // A branch that does not return leaves the stack alone, so the end of its target goes
            // back to the latest branch that did push, or ends the dump when the stack is empty.
            if (((c->w0 >> 16) & 0xFF) != DL_BRANCH_NO_PUSH) {
                if (depth == DL_DUMP_STACK)
                    port_fatal("display-list dump: more than %d nested display lists", DL_DUMP_STACK);
                stack[depth++] = c + 1;
            }
            c = (const DisplayListCommand*)(uintptr_t)dl_branchTarget(c->w1);
            continue;
        }
        if (op == DL_OP_ENDDL) {
            if (depth == 0) return;
            c = stack[--depth];
            continue;
        }
        c++;
    }
}
