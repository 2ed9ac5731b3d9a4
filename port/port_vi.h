// The video interface: the retrace every 781,250 counts, the retrace message
// to the game and the frame-buffer swap.
#pragma once

#include "port_os.h"

// Calls of the game.
void port_os_vi_set_event(MessageQueue* queue, u32 message, u32 interval);
void port_os_vi_swap_buffer(void* frame_buffer);
void* port_os_vi_current_framebuffer();
void* port_os_vi_next_framebuffer();
// Accepted and ignored: each returns its argument.
s32 port_os_vi_manager_create(s32 priority);
void* port_os_vi_set_mode(void* mode);
u32 port_os_vi_setting_noop(u32 value);
u32 port_os_prenmi_video_noop(u32 value);

// How many times the shown frame buffer changed (end-of-run statistics).
long port_vi_buffers_shown();

// Back to the state of a fresh start (tests).
void port_vi_reset();
