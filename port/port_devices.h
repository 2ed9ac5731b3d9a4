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
// The pacing's vsync phase lock, lag, per-period sums and presentation. Times
// in ns of the monotonic clock.
struct PortPacing {
    u64 vsync_seen;          // the last vsync time seen
    s64 phase;               // cumulative correction, within one retrace period
    u64 vsyncs_used, vsyncs_in_step;
    u64 step_error_sum, step_error_max;
    s64 correction_total;
    s64 catch_ups;           // +1 two retraces at one vsync, -1 a vsync without one
    bool caught_up;          // one late retrace is expected and not counted
    u32 wake_count;          // the watch thread's count last seen
    u64 lag_total, lag_at_period;
    u64 draw_ns, draw_max_ns, idle_ns, present_ns;
    long frame_at_period;
    s64 retraces_at_period;
    long late, swaps_without_picture;
    u32 drawn_frame_buffer;  // the last drawn task's
    s32 drawn_frame;
    u32 drawn_us;
    s32 presented_frame;
    s64 retraces_at_present;
};
extern PortPacing port_pacing;
// One step of the real-time clock with the readings it needs (the monotonic
// time, the last vsync and its period, the watch thread's wake count).
void port_play_advance(u64 now, u64 vsync, u32 period, u32 wake_count);
// Back to the state of a fresh start (tests).
void port_play_forget();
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
// Whether the game is in the middle of writing a record: its queued writer
// holds blocks still to go, or a block came in the last 29 retraces (the
// writer sends one a frame at most, so a longer quiet means it is whole).
bool port_save_in_progress();
// At a quit (a quit signal, EXIT GAME; not the retrace limit): true while
// the run should go on because a record is being written, for at most 90
// retraces from the first call.
bool port_save_hold_end();
// The save written at the end of the run: the image when no record is half
// written, else the last one in which none was; a line says which.
void port_save_at_end();
// On a fatal stop: an orderly one (`fault` false) writes the changes not yet
// saved (never a record half written); after a fault they are only counted
// in the report.
void port_save_at_fatal(bool fault);
// Whether the EEPROM image holds block writes that are not in the save file
// yet; stores the retrace count of the last block write.
bool port_eeprom_dirty(s64* last_write_retrace);
void port_unpack_game_data();
