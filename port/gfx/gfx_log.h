// The interpreter's output channels, clock and the few words of its state that
// the software rasteriser reads or writes.
#pragma once

#include "port.h"

// Unconditional print to standard error; no line end is added.
void gfx_print(const char* fmt, ...) PORT_PRINTF(1, 2);

// Print to standard error only while the graphics log is on: TAMSEL_GFX_LOG
// present (any value, looked up on the first call) or switched on by frame
// tracing (gfx_log_enable).
void gfx_log(const char* fmt, ...) PORT_PRINTF(1, 2);
void gfx_log_enable();
bool gfx_log_on();

// CLOCK_MONOTONIC in microseconds, wrapping at 32 bits; only differences of
// two readings mean anything.
u32 gfx_now_us();

// Called by the rasteriser's row loops on the render thread and its worker
// before each piece of rows: while the game thread waits for the render
// thread's signal (the guard is armed), every 4th call on the calling thread
// checks whether the game thread is due to be woken.
void gfx_render_poll_wake();

// Non-zero selects the shared variant of the rasteriser's automatic ("a")
// settings.
extern s32 gfx_auto_flag;

// 1 while a task selected by PORT_GFX_TRACE is drawn, else 0.
extern s32 gfx_trace_active;

// The picture size and aspect the coordinate mapping reads; the rasteriser
// overwrites them with its current target's whenever it resets its frame.
extern s32 gfx_picture_width;
extern s32 gfx_picture_height;
extern float gfx_picture_aspect;

// A column coordinate x of a width x height target as the x coordinate in the
// 320-wide picture of the game (the squash and aspect rules).
float gfx_target_point(s32 width, s32 height, float x);

// Whether orthographic triangles drawn before the first perspective triangle
// of the next frame belong to the scene (0 or 1), set by the rasteriser's
// frame end.
extern s32 gfx_scene_default_next;
