// The record of one scripted level event (a task of the task list): a
// native header, the condition script's bytecode (left big-endian as loaded)
// and the task's data area.
#pragma once

#include <cstddef>

#include "port.h"

enum : u16 {
    TASK_KEY_MASK = 0x03FF,         // the key: the task's progress bit number
    TASK_FLAG_KEEP_SETUP = 0x0400,  // keep the set-up mark on a reload; skip the pass-1 entry
    TASK_FLAG_KEEP_DATA = 0x0800,   // keep the data area on a reload
    TASK_FLAG_MAP_BOUND = 0x1000,   // bound to the map in `map`
    TASK_FLAG_OWN_MAP = 0x2000,     // runs only on its own map
    TASK_FLAG_START_PENDING = 0x4000,  // set-up done, level-start entry 1 pending
    TASK_FLAG_ENDED = 0x8000,       // ended at level load
    TASK_CODE_START = 32,           // entry point 0 and the bytecode begin here
};

struct Task {
    u16 keyFlags;      // 0: the key (bits 0-9) and the flags above
    u16 map;           // 2: the map current when the task was loaded
    u16 size;          // 4: code size as loaded; then the size of the whole record
    u16 dataSize;      // 6: bytes of the data area
    u16 staticOffset;  // 8: base of the script's static area
    u16 dataOffset;    // 10: the data area; the end of the bytecode
    u16 unused12;      // 12
    u16 entries[4];    // 14: offsets of entry points 1 to 4
    u16 unused22;      // 22
    Task* next;        // 24: the task list, sorted by key
    Task* prev;        // 28
    u8 code[0];        // 32: bytecode, an alignment gap, then the data area
};
static_assert(offsetof(Task, staticOffset) == 8);
static_assert(offsetof(Task, dataOffset) == 10);
static_assert(offsetof(Task, entries) == 14);
static_assert(offsetof(Task, next) == 24);
static_assert(offsetof(Task, prev) == 28);
static_assert(offsetof(Task, code) == TASK_CODE_START);
static_assert(sizeof(Task) == 32);
