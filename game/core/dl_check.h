// A debugging pass over a finished display list: stops the game on the first
// command that the graphics coprocessor would mishandle.
#pragma once

#include "gfx/gfx_dl.h"
#include "port.h"

// Why a list was refused.
enum DlCheckFault : u32 {
    DL_CHECK_OK = 0,
    DL_CHECK_VERTEX_LOAD,     // fewer vertex slots than vertices, or a source not 8-aligned
    DL_CHECK_TRIANGLE_INDEX,  // a vertex index that is not doubled
    DL_CHECK_OPCODE,          // outside the command set
    DL_CHECK_BRANCH_DEPTH,    // 20 nested branches
    DL_CHECK_BRANCH_TARGET,   // outside the game's address range or not 8-aligned
    DL_CHECK_NO_SYNC,         // a state change after drawing without a pipe sync
};

enum : u32 {
    DL_CHECK_SEGMENTS = 16,
    DL_CHECK_MAX_DEPTH = 20,
    DL_CHECK_STATUS = 0x0C00005B,  // the trap status of a refused list
};

// The walk's state (the game's variables).
extern u32 debug_dlSegments[DL_CHECK_SEGMENTS];  // 0xFFFFFFFF: not set
extern u8 debug_dlDrawn;                         // drawn since the last pipe sync
extern u8 debug_dlDepth;
extern u32 debug_dlLastImage;                    // the last texture image set, 0 none

// The per-opcode printers that the report calls (empty in this program).
typedef void (*DlPrinterFn)(const DisplayListCommand* cmd);
extern DlPrinterFn debug_dlPrinters[256];

// Resets the state and walks; stops the game on a fault. With a null end the
// walk ends after the end-of-list command, otherwise where it reaches end.
void debug_checkDisplayList(const DisplayListCommand* list, const void* end);
void debug_checkDisplayListWalk(const DisplayListCommand* list, const void* end);
// The walk without the stop: the fault and the command it lies on.
DlCheckFault debug_scanDisplayList(const DisplayListCommand* list, const void* end, const DisplayListCommand** at);
// Calls the printer of every command from `from` on, walking from start to
// the end command `last`, following branches through a 16-entry return stack
// and the segment table.
void debug_dumpDisplayList(const DisplayListCommand* start, const DisplayListCommand* last,
                           const DisplayListCommand* from);
