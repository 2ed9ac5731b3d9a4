// The game's pool of 4 KB pages, taken from the game's heap.
#pragma once

#include "port.h"

enum : u32 {
    PORT_PAGE_SIZE = 4096,
    PORT_PAGE_LIMIT_LOW = 508,
    PORT_PAGE_LIMIT_HIGH = 1023,
};

// The pool's variables (the game's, in its RAM).
extern s16 port_page_count;
extern u16 port_page_limit_low;       // 508
extern u16 port_page_limit_high;      // 1023
extern u32 port_page_pool_address;    // the pool block's address with its top 4 bits cleared; 0: none
extern u32 port_page_bitmap_first;    // first and last byte of the page bitmap (one bit a page),
extern u32 port_page_bitmap_last;     // without the address's top bit; 0: none

// A pool of count pages from the top of the heap, or of the count it had
// before when count pages cannot be had; fatal when neither can. The bitmap
// is a heap block of its own.
void port_page_pool_create(s32 count);
// Marks every page of the pool free; returns its argument.
u32 port_page_pool_reset(u32 value);
