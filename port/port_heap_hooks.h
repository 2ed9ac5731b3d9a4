// The port's hooks around the game's heap allocator.
#pragma once

#include "port.h"

// The game modules' allocation entry: the game's heap_alloc from the bottom,
// logged with PORT_TRACE_ALLOC.
void* port_heap_alloc(u32 size, s32 tag, s32 alignClass, s32 mode);
// Called by the allocator for every new block: zero-filled with PORT_ZERO_ALLOC.
void port_heap_zero_new_block(void* block, u32 size);
