// Parts of the sound output that are not ported yet.
#include "audio/audio_output.h"

// The helper's result becomes the answer here, and only a value above 0 promises a consumed-frame
// count.
int audio_open_output(u32 rate) { return port_not_ported("audio_open_output"); }
void audio_push_buffer(const void* address, u32 length, u32 rate) { port_not_ported("audio_push_buffer"); }
void audio_set_paused(int paused) { port_not_ported("audio_set_paused"); }
void audio_report() { port_not_ported("audio_report"); }
// The cast is modular: a helper result of -1 would read as 4294967295 frames.
u32 audio_frames_consumed() { return (u32)port_not_ported("audio_frames_consumed"); }
void audio_wait_consumed(u32 frames) { port_not_ported("audio_wait_consumed"); }
