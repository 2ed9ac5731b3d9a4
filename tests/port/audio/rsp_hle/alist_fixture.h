// Audio tasks built by hand in game RAM, the interpreter's work buffer and
// registers, and scalar references of the commands' per-sample formulas.
#pragma once

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio/audio_output.h"
#include "audio/rsp_hle/alist.h"
#include "audio/rsp_hle/audio_hle.h"
#include "port_ram.h"
#include "port_task.h"

namespace alist_test {

// Where the tasks live in game RAM (offsets; nothing of the test program
// lies above 0x200000).
enum : u32 {
    TASK = 0x200000,
    UCODE_DATA = 0x200100,
    LIST = 0x201000,
    DATA = 0x210000,  // records and inputs
    AREA_END = 0x240000,
    MAIN = 0x4F0,  // buffer fields count from here
    BUF_A = 0x4F0,
    BUF_B = 0x660,
    DRY_L = 0x9D0,
    DRY_R = 0xB40,
    WET_L = 0xCB0,
    WET_R = 0xE20,
    SAMPLES = 184,
};

enum : u32 {
    OP_OVERLOAD = 0,
    OP_ADPCM = 1,
    OP_CLEARBUFF = 2,
    OP_ENVMIXER = 3,
    OP_LOADBUFF = 4,
    OP_RESAMPLE = 5,
    OP_SAVEBUFF = 6,
    OP_MP3 = 7,
    OP_MP3ADDY = 8,
    OP_SETVOL = 9,
    OP_DMEMMOVE = 10,
    OP_LOADADPCM = 11,
    OP_MIXER = 12,
    OP_INTERLEAVE = 13,
    OP_POLEF = 14,
    OP_SETLOOP = 15,
};

inline u8* ram(u32 offset) { return port_ram_ptr(PORT_RAM_BASE + offset); }
inline AudioHleState* hle() { return audio_hle_state(); }
inline u8* work(u32 offset) { return hle()->alist_buffer + offset; }

inline s16 get16(const u8* p) {
    s16 v;
    memcpy(&v, p, 2);
    return v;
}
inline void put16(u8* p, s16 v) { memcpy(p, &v, 2); }
inline s32 get32(const u8* p) {
    s32 v;
    memcpy(&v, p, 4);
    return v;
}
inline void put32(u8* p, s32 v) { memcpy(p, &v, 4); }

inline std::vector<s16> samples_at(const u8* p, u32 n) {
    std::vector<s16> v(n);
    memcpy(v.data(), p, 2 * n);
    return v;
}
inline void put_samples(u8* p, const std::vector<s16>& v) { memcpy(p, v.data(), 2 * v.size()); }

inline s16 sat(s64 v) { return v < -32768 ? -32768 : v > 32767 ? 32767 : (s16)v; }

// One command's two words.
struct Cmd {
    u32 w0, w1;
};
inline Cmd cmd(u32 op, u32 w0_low24, u32 w1) { return {(op << 24) | (w0_low24 & 0xFFFFFF), w1}; }

// Builds the task record and the list in RAM and runs it.
inline void run_list(const std::vector<Cmd>& list, u32 list_offset = LIST) {
    for (size_t i = 0; i < list.size(); i++) {
        memcpy(ram(list_offset + 8 * (u32)i), &list[i].w0, 4);
        memcpy(ram(list_offset + 8 * (u32)i + 4), &list[i].w1, 4);
    }
    OSTask* task = (OSTask*)ram(TASK);
    memset(task, 0, sizeof(OSTask));
    task->type = PORT_TASK_AUDIO;
    task->ucode_data = PORT_RAM_BASE + (u32)UCODE_DATA;
    task->data_ptr = PORT_RAM_BASE + list_offset;
    task->data_size = 8 * (u32)list.size();
    audio_run_task(task);
}

inline void set_ucode_word(u32 word) { memcpy(ram((u32)UCODE_DATA + 16), &word, 4); }

class Alist : public ::testing::Test {
protected:
    void SetUp() override {
        port_map_game_ram();
        memset(ram(TASK), 0, (u32)AREA_END - (u32)TASK);
        set_ucode_word(0x1AB0140C);
        audio_hle_reset();
        alist_use_vector(true);
    }
    void TearDown() override {
        alist_use_vector(true);
        audio_hle_reset();
    }
};

// Fills bytes with a seeded pattern.
inline void fill_random(u8* p, size_t n, std::mt19937& rng) {
    for (size_t i = 0; i < n; i++) p[i] = (u8)rng();
}

// ---- Scalar references of the per-sample formulas ----

// ADPCM: `frames` 9-byte frames from `in`, starting from `history` (the last
// 16 samples); returns the samples, and leaves the last frame in `history`.
inline std::vector<s16> ref_adpcm(const s16* book_table, s16* history, const u8* in, u32 frames) {
    std::vector<s16> out;
    s16 prev_old = history[14], prev_new = history[15];
    for (u32 f = 0; f < frames; f++, in += 9) {
        int scale = in[0] >> 4, entry = in[0] & 15;
        // The table holds 8 entries; one past them predicts nothing.
        static const s16 none[16] = {};
        const s16* b1 = entry < 8 ? book_table + 16 * entry : none;
        const s16* b2 = b1 + 8;
        s16 r[16];
        for (int i = 0; i < 16; i++) {
            int nibble = (i & 1) ? in[1 + i / 2] & 15 : in[1 + i / 2] >> 4;
            s16 v = (s16)(nibble << 12);
            r[i] = scale < 12 ? (s16)(v >> (12 - scale)) : v;
        }
        s16 frame[16];
        for (int half = 0; half < 2; half++) {
            for (int i = 0; i < 8; i++) {
                s64 acc = (s64)r[8 * half + i] * 2048 + (s64)b1[i] * prev_old + (s64)b2[i] * prev_new;
                for (int j = 0; j < i; j++) acc += (s64)b2[j] * r[8 * half + i - 1 - j];
                frame[8 * half + i] = sat((s32)(u32)acc >> 11);
            }
            prev_old = frame[8 * half + 6];
            prev_new = frame[8 * half + 7];
        }
        out.insert(out.end(), frame, frame + 16);
        memcpy(history, frame, 32);
    }
    return out;
}

// The interpolation table as the format gives it: rows 0..31, and row 63 - k
// is row k reversed.
inline const s16* ref_resample_row(u32 row) {
    static const s16 half[32][4] = {
        {3129, 26285, 3398, -33},   {2873, 26262, 3679, -40},   {2628, 26217, 3971, -48},
        {2394, 26150, 4276, -56},   {2173, 26061, 4592, -65},   {1963, 25950, 4920, -74},
        {1764, 25817, 5260, -84},   {1576, 25663, 5611, -95},   {1399, 25487, 5974, -106},
        {1233, 25291, 6347, -118},  {1077, 25075, 6732, -130},  {932, 24838, 7127, -143},
        {796, 24583, 7532, -156},   {671, 24309, 7947, -170},   {554, 24016, 8371, -184},
        {446, 23706, 8804, -198},   {347, 23379, 9246, -212},   {257, 23036, 9696, -226},
        {174, 22678, 10153, -240},  {99, 22304, 10618, -254},   {31, 21917, 11088, -268},
        {-30, 21517, 11564, -280},  {-84, 21104, 12045, -293},  {-132, 20679, 12531, -304},
        {-173, 20244, 13020, -314}, {-210, 19799, 13512, -323}, {-241, 19345, 14006, -330},
        {-267, 18882, 14501, -336}, {-289, 18413, 14997, -340}, {-306, 17937, 15493, -341},
        {-320, 17456, 15988, -340}, {-330, 16970, 16480, -337},
    };
    static s16 reversed[32][4];
    if (row < 32) return half[row];
    for (int c = 0; c < 4; c++) reversed[63 - row][c] = half[63 - row][3 - c];
    return reversed[63 - row];
}

// Resampling of `in` (the 4 history samples first): 184 outputs; `pos` and
// `fraction` come back where the walk ended.
inline std::vector<s16> ref_resample(const std::vector<s16>& in, u32 pitch, u32* fraction, u32* pos) {
    std::vector<s16> out;
    u32 f = *fraction, p = 0;
    for (u32 k = 0; k < SAMPLES; k++) {
        const s16* c = ref_resample_row(f >> 10);
        s32 acc = in[p] * c[0] + in[p + 1] * c[1] + in[p + 2] * c[2] + in[p + 3] * c[3];
        out.push_back(sat(acc >> 15));
        f += pitch;
        p += f >> 16;
        f &= 0xFFFF;
    }
    *fraction = f;
    *pos = p;
    return out;
}

// The envelope mixer's ramp: 16.16 fixed point, one step a sample, held at
// its target once reached.
struct Ramp {
    s64 value, step, target;
};

inline s16 ramp_next(Ramp& r) {
    r.value += r.step;
    if ((r.step <= 0 && r.value <= r.target) || (r.step > 0 && r.value >= r.target)) {
        r.value = r.target;
        r.step = 0;
    }
    return (s16)(r.value >> 16);
}

// A volume scaled by a dry or wet gain, rounded, at most 0x7FFF.
inline s16 gain_of(s16 volume, s16 gain) {
    s32 g = (volume * gain + 0x4000) >> 15;
    return g > 32767 ? 32767 : (s16)g;
}

}  // namespace alist_test
