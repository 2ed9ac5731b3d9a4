// The emulated N64 devices that the scheduler loop and the event pass call:
// video retrace, audio interface, coprocessor tasks, play-mode pacing, the
// save file and the unpacking of the game's initial data.
#pragma once

#include "port_os.h"

void port_os_vi_retrace();
void port_os_ai_buffer_end();
void port_os_sp_done_collect();
void port_os_gfx_done_event();
int port_draw_early();

void port_play_init();
void port_play_report();
u64 port_play_clock();
int port_play_wait_due(u64 due);

void port_save_load();
void port_unpack_game_data();
