// The audio list: its command loop, and the operations its commands run on
// the work buffer (buffer offsets are work-buffer offsets, counts in bytes
// unless said otherwise). Each command's fields are decoded in naudio.cpp.
#pragma once

#include "audio/rsp_hle/hle.h"

typedef void (*AcmdHandler)(AudioHleState* hle, u32 w0, u32 w1);

// Runs the task's list (its address and size in the task copy) through
// `table`; an opcode past the table is warned about and skipped.
void alist_run_list(AudioHleState* hle, const AcmdHandler* table, u32 count);

// Seconds and calls per opcode while a profile is kept (null: none).
struct AlistProfile {
    double seconds[16];
    u32 calls[16];
};
extern AlistProfile* alist_profile;

// The vector forms run wherever their ranges neither wrap nor overlap; off,
// every operation takes its sample-by-sample form (the two give the same
// samples; tests hold them to it).
void alist_use_vector(bool on);
bool alist_vector_on();

void alist_clear(AudioHleState* hle, u32 dmem, u32 count);
void alist_load(AudioHleState* hle, u32 dmem, u32 address, u32 count);
void alist_save(AudioHleState* hle, u32 dmem, u32 address, u32 count);
void alist_move(AudioHleState* hle, u32 dmemo, u32 dmemi, u32 count);
void alist_mix(AudioHleState* hle, u32 dmemo, u32 dmemi, u32 count, s16 gain);
void alist_interleave(AudioHleState* hle, u32 dmemo, u32 left, u32 right, u32 count);
void alist_overload(AudioHleState* hle, u32 dmem, u32 count, s16 gain1, u16 gain2);

void alist_adpcm(AudioHleState* hle, bool init, bool loop, bool two_bit_per_sample, u32 dmemo, u32 dmemi, u32 count,
                 const s16* codebook, u32 loop_address, u32 last_frame_address);
void adpcm_compute_residuals(s16* dst, const s16* residuals, const s16* book, const s16* previous, u32 count);
void alist_resample(AudioHleState* hle, bool init, bool flag2, u32 dmemo, u32 dmemi, u32 count, u32 pitch,
                    u32 address);
// The first input sample past the ones a resample of `count` bytes reads
// (counted from the four history samples before its input).
u32 alist_resample_span(u32 count, u32 pitch, u32 fraction);
extern const s16 alist_resample_table[64][4];

// A volume ramp: the volume in Q16 moving by `step` a sample until it meets
// `target`.
struct EnvmixRamp {
    s64 value;
    s64 step;
    s64 target;
};
void alist_envmix_ramp(EnvmixRamp* ramp, s16* out, u32 count);
void alist_envmix(AudioHleState* hle, bool init, u32 dmem_dl, u32 dmem_dr, u32 dmem_wl, u32 dmem_wr, u32 dmemi,
                  u32 count, s16 dry, s16 wet, const s16* vol, const s16* target, const s32* rate, u32 address);
void alist_filter(AudioHleState* hle, bool init, u32 dmemo, u32 dmemi, u32 count, u16 gain, s16* table, u32 address);
void alist_filter_table(AudioHleState* hle, bool init, u32 dmemo, u32 dmemi, u32 count, const s16* table,
                        u32 address);

// The command table of the game's dialect and its names (profile report).
extern const AcmdHandler naudio_table[16];
extern const char* const naudio_names[16];
// Runs the list of the task in DMEM, then ends the task.
void naudio_run_task(AudioHleState* hle);

// The MP3 command: one granule's subband synthesis.
void mp3_decode_task(AudioHleState* hle, u32 index, u32 address);
// The synthesis history (the last 16 time slots' matrixing, 16 rows of 32
// samples) as a record in the game's RAM: loaded before a granule and stored
// after it, so that a stream's channel continues its own history.
enum : u32 { MP3_HISTORY_BYTES = 1024 };
void mp3_load_history(AudioHleState* hle, u32 address);
void mp3_store_history(AudioHleState* hle, u32 address);
// The MP3 command's matrixing of one time slot, in place (32 values).
void mp3_synth_butterflies(s32 v[32]);
