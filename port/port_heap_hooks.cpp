/*
 * Wraps the game's heap allocation with two diagnostic switches, each read from the environment on
 * first use and then kept.
 */
#include "port_heap_hooks.h"

#include <cstring>

#include "game/core/heap.h"

// -1 means not read yet; afterwards presence alone decides, so even "0" turns it on.
static int port_trace_alloc = -1;
static int port_zero_alloc = -1;

void* port_heap_alloc(u32 size, s32 tag, s32 alignClass, s32 mode) {
    void* block = heap_alloc(size, tag, alignClass, 0, mode);
    if (port_trace_alloc < 0) port_trace_alloc = port_getenv("PORT_TRACE_ALLOC") != nullptr;
    // Logged after the allocation, so a null result shows too.
    if (port_trace_alloc)
        port_log("[alloc] %08X bytes tag %d align %d mode %d -> %p (from %p)\n", size, (int)tag, (int)alignClass,
                 (int)mode, block, __builtin_return_address(0));
    return block;
}

void port_heap_zero_new_block(void* block, u32 size) {
    if (port_zero_alloc < 0) port_zero_alloc = port_getenv("PORT_ZERO_ALLOC") != nullptr;
    if (port_zero_alloc) memset(block, 0, size);
}
