// The audio task runner as the rest of the port sees it: the end report's
// lines, and what tests reach.
#pragma once

#include "audio/rsp_hle/hle.h"

// The interpreter's lines of the end report: the task line (when a task
// ran), the hash line (PORT_AUDIO_HASH) with the sound output's PCM hash and
// byte count, and the per-command profile (PORT_AUDIO_PROF). `buffers` is
// the count of audio buffers the sound output was given.
void audio_hle_report(u32 buffers, u64 pcm_hash, u64 pcm_bytes);

u64 audio_task_count();

// Tests: the interpreter's state, and back to a fresh start (settings read
// again, counters and the log budget at zero, the microcode not yet seen).
AudioHleState* audio_hle_state();
void audio_hle_reset();
