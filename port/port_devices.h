// The emulated N64 devices that the scheduler loop and the event pass call:
// video retrace, audio interface, coprocessor tasks, play-mode pacing, the
// save file and the unpacking of the game's initial data.
#pragma once

#include "port_os.h"

struct OSTask;

void port_os_vi_retrace();
void port_os_ai_buffer_end();
void port_os_sp_done_collect();
void port_os_gfx_done_event();
int port_draw_early(u64 due);

void port_play_init();
void port_play_report();
// The real-time clock's origin (the monotonic time of virtual count 0) and
// the start of the statistics period, in ns; pauses move both forward.
struct PortPlayTime {
    bool real_time;
    u64 origin;
    u64 period_start;
};
extern PortPlayTime port_play_time;
// The controller read's pauses: the port's menu on a MENU request, and the
// wait while the screen is off.
void port_play_menu(long frame);
void port_play_screen_off(long frame);
u64 port_play_clock();
int port_play_wait_due(u64 due);
void port_play_statistics();
// A drawn graphics task (its frame buffer, number and drawing time are kept),
// and the game's buffer swap that may present it.
int port_play_note_task_drawn(OSTask* task, s32 frame, u32 micros);
void port_play_present_frame(u32 frame_buffer);

void port_save_load();
void port_save_flush();
// Whether the EEPROM image holds block writes that are not in the save file
// yet; stores the retrace count of the last block write.
bool port_eeprom_dirty(s64* last_write_retrace);
void port_unpack_game_data();
