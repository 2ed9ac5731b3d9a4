// The sound output as the audio interface and the coprocessor task start
// reach it: the audio-list interpreter and the ring its writer plays from.
#pragma once

#include "port.h"

struct OSTask;

// Interprets an audio task's command list at once; its PCM goes to game RAM.
void audio_run_task(OSTask* task);

// Opens the output at the first audio buffer: above 0 when the output reports
// the frames it consumed (a frame is 4 bytes: two 16-bit channels).
int audio_open_output(u32 rate);
// Copies one buffer's samples into the output's ring.
void audio_push_buffer(const void* address, u32 length, u32 rate);
// Frames the writer has taken so far, and a wait until it has taken `frames`.
u32 audio_frames_consumed();
void audio_wait_consumed(u32 frames);
// Fades the writer to silence (1) or resumes it (0): the port's menu and the
// screen-off pause.
void audio_set_paused(int paused);
// The sound output's report of the end of a run.
void audio_report();
