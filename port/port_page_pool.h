// The game's pool of 4 KB pages, taken from the game's heap.
#pragma once

#include "port.h"

// The pool's variables (the game's, in its RAM).
extern s16 port_page_count;
extern u16 port_page_limit_low;       // 508
extern u16 port_page_limit_high;      // 1023
extern u32 port_page_pool_address;    // the pool block's address with its top 4 bits cleared; 0: none
extern u32 port_page_bitmap_first;    // first and last byte of the page bitmap (one bit a page)
extern u32 port_page_bitmap_last;

void port_page_pool_create(s32 count);
u32 port_page_pool_reset(u32 value);
