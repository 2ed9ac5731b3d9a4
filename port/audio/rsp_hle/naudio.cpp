// The game's command table: 16 opcodes, each decoding its fields from the
// two command words and running one operation.
//
// Buffer fields are relative to NAUDIO_MAIN; the writers use six fixed
// buffers of 184 samples (NAUDIO_COUNT bytes) at the offsets below.
#include "audio/rsp_hle/alist.h"
#include "audio/rsp_hle/memory.h"

enum : u32 {
    NAUDIO_MAIN = 0x4F0,    // buffer A: a voice's samples; the interleaved output
    NAUDIO_MAIN2 = 0x660,   // buffer B: decoded ADPCM, effect scratch
    NAUDIO_DRY_LEFT = 0x9D0,
    NAUDIO_DRY_RIGHT = 0xB40,
    NAUDIO_WET_LEFT = 0xCB0,
    NAUDIO_WET_RIGHT = 0xE20,
    NAUDIO_COUNT = 0x170,   // bytes one command processes
    NAUDIO_ADDRESS = 0xFFFFFF,
};

static s16 low16(u32 w) { return (s16)(w & 0xFFFF); }
static s16 high16(u32 w) { return (s16)(w >> 16); }

static void naudio_overload(AudioHleState* hle, u32 w0, u32 w1) {
    alist_overload(hle, (w0 & 0xFFF) + NAUDIO_MAIN, NAUDIO_COUNT, low16(w1), (u16)(w1 >> 16));
}

static void naudio_adpcm(AudioHleState* hle, u32 w0, u32 w1) {
    bool init = (w1 >> 28) & 1, loop = (w1 >> 29) & 1;
    // The count is the output's bytes, rounded up to whole frames (32 bytes):
    // the decoder makes exactly the frames asked for, so the frame it keeps
    // as the state is the last one the writer uses.
    u32 bytes = (((w1 >> 16) & 0xFFF) + 31) & ~31u;
    u32 dmemi = ((w1 >> 12) & 0xF) + NAUDIO_MAIN, dmemo = (w1 & 0xFFF) + NAUDIO_MAIN;
    alist_adpcm(hle, init, loop, false, dmemo, dmemi, bytes / 2, hle->naudio.table, hle->naudio.loop,
                w0 & NAUDIO_ADDRESS);
}

static void naudio_clearbuff(AudioHleState* hle, u32 w0, u32 w1) {
    alist_clear(hle, ((w0 & 0xFFFF) + NAUDIO_MAIN) & 0xFFF, w1 & 0xFFF);
}

static void naudio_envmixer(AudioHleState* hle, u32 w0, u32 w1) {
    NaudioState* n = &hle->naudio;
    n->vol_right = low16(w0);
    const s16 vol[2] = {n->vol_left, n->vol_right}, target[2] = {n->target_left, n->target_right};
    const s32 rate[2] = {n->rate_left, n->rate_right};
    alist_envmix(hle, (w0 >> 16) & 1, NAUDIO_DRY_LEFT, NAUDIO_DRY_RIGHT, NAUDIO_WET_LEFT, NAUDIO_WET_RIGHT,
                 NAUDIO_MAIN, NAUDIO_COUNT, n->dry, n->wet, vol, target, rate, w1 & NAUDIO_ADDRESS);
}

// LOADBUFF and SAVEBUFF: the buffer at a word, game RAM at 8 bytes, the count
// up to 8 bytes (a count field of 0xFFF moves the whole 4096 bytes).
static void naudio_buffer_fields(u32 w0, u32 w1, u32* dmem, u32* count, u32* address) {
    *dmem = ((w0 & 0xFFF) + NAUDIO_MAIN) & ~3u;
    *count = (((w0 >> 12) & 0xFFF) + 7) & ~7u;
    *address = w1 & NAUDIO_ADDRESS & ~7u;
}

static void naudio_loadbuff(AudioHleState* hle, u32 w0, u32 w1) {
    u32 dmem, count, address;
    naudio_buffer_fields(w0, w1, &dmem, &count, &address);
    alist_load(hle, dmem, address, count);
}

static void naudio_resample(AudioHleState* hle, u32 w0, u32 w1) {
    u32 pitch = ((w1 >> 14) & 0xFFFF) << 1;
    u32 dmemi = ((w1 >> 2) & 0xFFF) + NAUDIO_MAIN;
    u32 dmemo = (w1 & 3) != 0 ? NAUDIO_MAIN2 : NAUDIO_MAIN;
    alist_resample(hle, (w1 >> 30) & 1, false, dmemo, dmemi, NAUDIO_COUNT, pitch, w0 & NAUDIO_ADDRESS);
}

static void naudio_savebuff(AudioHleState* hle, u32 w0, u32 w1) {
    u32 dmem, count, address;
    naudio_buffer_fields(w0, w1, &dmem, &count, &address);
    alist_save(hle, dmem, address, count);
}

enum : u32 { MP3_GRANULE_BYTES = 1160 };

// The granule's history comes from the record the last MP3ADDY named and
// goes back there: the channels of a stereo stream, which share their
// indices, each continue their own.
static void naudio_mp3(AudioHleState* hle, u32 w0, u32 w1) {
    u32 address = w1 & NAUDIO_ADDRESS, history = hle->mp3_history;
    if (!hle_check_dram(hle, address, MP3_GRANULE_BYTES)) return;
    if (!hle->mp3_history_named) {
        mp3_decode_task(hle, w0 & 0x1E, address);
        return;
    }
    if (!hle_check_dram(hle, history, MP3_HISTORY_BYTES)) return;
    mp3_load_history(hle, history);
    mp3_decode_task(hle, w0 & 0x1E, address);
    mp3_store_history(hle, history);
}

static void naudio_mp3addy(AudioHleState* hle, u32 w0, u32 w1) {
    hle->mp3_history = w1 & NAUDIO_ADDRESS;
    hle->mp3_history_named = true;
}

enum : u32 { SETVOL_RIGHT = 2, SETVOL_VOLUME = 4 };

static void naudio_setvol(AudioHleState* hle, u32 w0, u32 w1) {
    NaudioState* n = &hle->naudio;
    u32 flags = (w0 >> 16) & 0xFF;
    if ((flags & SETVOL_VOLUME) != 0 && (flags & SETVOL_RIGHT) != 0) {
        n->vol_left = low16(w0);
        n->dry = high16(w1);
        n->wet = low16(w1);
    } else if ((flags & SETVOL_VOLUME) != 0) {
        n->target_right = low16(w0);
        n->rate_right = (s32)w1;
    } else {
        n->target_left = low16(w0);
        n->rate_left = (s32)w1;
    }
}

static void naudio_dmemmove(AudioHleState* hle, u32 w0, u32 w1) {
    u32 dmemi = ((w0 & 0xFFFF) + NAUDIO_MAIN) & 0xFFFF;
    u32 dmemo = ((w1 >> 16) + NAUDIO_MAIN) & 0xFFFF;
    alist_move(hle, dmemo, dmemi, (w1 + 3) & 0xFFFC);
}

static void naudio_loadadpcm(AudioHleState* hle, u32 w0, u32 w1) {
    u32 count = (w0 & 0xFFFF) / 2, address = w1 & NAUDIO_ADDRESS;
    if (!hle_check_table(hle, count) || !hle_check_dram(hle, address, 2 * count)) return;
    memcpy(hle->naudio.table, dram_ptr(hle, address), 2 * count);
}

static void naudio_mixer(AudioHleState* hle, u32 w0, u32 w1) {
    u32 dmemo = ((w1 & 0xFFFF) + NAUDIO_MAIN) & 0xFFFF;
    u32 dmemi = ((w1 >> 16) + NAUDIO_MAIN) & 0xFFFF;
    alist_mix(hle, dmemo, dmemi, NAUDIO_COUNT, low16(w0));
}

static void naudio_interleave(AudioHleState* hle, u32 w0, u32 w1) {
    alist_interleave(hle, NAUDIO_MAIN, NAUDIO_DRY_LEFT, NAUDIO_DRY_RIGHT, NAUDIO_COUNT);
}

// The pole filter while the first two coefficients are 0, else the IIR filter.
static void naudio_polef(AudioHleState* hle, u32 w0, u32 w1) {
    bool init = (w0 >> 16) & 1;
    u32 address = w1 & NAUDIO_ADDRESS;
    s16* table = hle->naudio.table;
    if (table[0] == 0 && table[1] == 0) {
        u32 dmem = (w1 >> 24) != 0 ? NAUDIO_MAIN2 : NAUDIO_MAIN;
        alist_filter(hle, init, dmem, dmem, NAUDIO_COUNT, (u16)w0, table, address);
        return;
    }
    u32 dmem = ((w0 & 0xFFFF) + NAUDIO_MAIN) & 0xFFF;
    alist_filter_table(hle, init, dmem, dmem, NAUDIO_COUNT, table, address);
}

static void naudio_setloop(AudioHleState* hle, u32 w0, u32 w1) { hle->naudio.loop = w1 & NAUDIO_ADDRESS; }

const AcmdHandler naudio_table[16] = {
    naudio_overload,  naudio_adpcm,    naudio_clearbuff, naudio_envmixer,   naudio_loadbuff, naudio_resample,
    naudio_savebuff,  naudio_mp3,      naudio_mp3addy,   naudio_setvol,     naudio_dmemmove, naudio_loadadpcm,
    naudio_mixer,     naudio_interleave, naudio_polef,   naudio_setloop,
};

const char* const naudio_names[16] = {
    "OVERLOAD", "ADPCM",    "CLEARBUFF", "ENVMIXER", "LOADBUFF", "RESAMPLE",   "SAVEBUFF",   "MP3",
    "MP3ADDY",  "SETVOL",   "DMEMMOVE",  "LOADADPCM", "MIXER",   "INTERLEAVE", "POLEF/IIRF", "SETLOOP",
};

enum : u32 { NAUDIO_TASK_DONE = 0x200 };

void naudio_run_task(AudioHleState* hle) {
    alist_run_list(hle, naudio_table, 16);
    hle_task_break(hle, NAUDIO_TASK_DONE);
}
