// The audio interface: a queue of at most two PCM buffers (one playing, one
// waiting), each ending on the virtual clock or by the sound output's count
// of frames consumed.
#pragma once

#include "port_os.h"

// Calls of the game.
u32 port_os_ai_set_frequency(u32 rate);
s32 port_os_ai_set_next_buffer(void* address, u32 length);
u32 port_os_ai_get_length();
u32 port_os_ai_get_status();
u32 port_os_ai_sync();
void port_os_ai_post_message();

// The status bits: two buffers queued, one queued.
enum : u32 { PORT_AI_STATUS_FULL = 0xC0000000u, PORT_AI_STATUS_BUSY = 0x40000000u };

// Buffers refused because two were queued (end-of-run statistics).
long port_ai_refused_count();

// Back to the state of a fresh start (tests).
void port_ai_reset();
