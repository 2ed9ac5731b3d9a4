// ADPCM decoding and pitch resampling.
//
// ADPCM: 9-byte frames (a header byte with the scale in its high nibble and
// the predictor entry in its low one, then 16 four-bit codes, high nibble
// first) become 16 samples each; the last 16 samples are the history that
// the next command (or the loop point) starts from. Resampling: a Q16.16
// pitch accumulator walks the input; each output is a 4-tap interpolation
// with the table row picked by the top 6 bits of the fraction.
#include <cassert>

#include "audio/rsp_hle/alist.h"
#include "audio/rsp_hle/alist_vector.h"

enum : u32 {
    ADPCM_FRAME_BYTES = 9,
    ADPCM_FRAME_SAMPLES = 16,
    ADPCM_HISTORY_BYTES = 32,  // the state record: the last 16 samples
    ADPCM_ENTRY_VALUES = 16,   // a predictor entry: book 1 then book 2
    RESAMPLE_STATE_BYTES = 10,
    RESAMPLE_FRACTION = 8,     // byte of the state record's fraction
    RESAMPLE_TAPS = 4,
};

// ---- ADPCM ----

void adpcm_compute_residuals(s16* dst, const s16* residuals, const s16* book, const s16* previous, u32 count) {
    assert(count <= 8);
    // Each residual enters at 2048 (Q11); the sum goes back by 11.
    AlistPredictor p = {2048, book, previous[0], book + 8, previous[1], book + 8, 11};
    alist_predict(dst, residuals, p, count);
}

// The 16 residuals of a frame's code bytes: the nibble as the top of a
// 16-bit value, brought down by 12 - scale (not at all from scale 12 on).
static void adpcm_residuals(s16* r, const u8* codes, u32 scale) {
    u32 shift = scale < 12 ? 12 - scale : 0;
    for (u32 i = 0; i < 8; i++) {
        r[2 * i] = (s16)((s16)((codes[i] >> 4) << 12) >> shift);
        r[2 * i + 1] = (s16)((s16)((codes[i] & 15) << 12) >> shift);
    }
}

// One frame decoded from the input at `in` to 16 samples in `frame` (whose
// history, samples 14 and 15 of the previous frame, is in `last`).
static void adpcm_frame(const u8* in, const s16* codebook, const s16* last, s16* frame, bool vector) {
    u32 scale = in[0] >> 4, entry = in[0] & 15;
    s16 r[ADPCM_FRAME_SAMPLES];
    adpcm_residuals(r, in + 1, scale);
    // The header can name 16 entries but the table holds 8: an entry past it
    // predicts nothing (its samples are the residuals alone) rather than
    // reading past the registers.
    static const s16 no_book[ADPCM_ENTRY_VALUES] = {};
    const s16* book = entry < NAUDIO_TABLE_SIZE / ADPCM_ENTRY_VALUES ? codebook + ADPCM_ENTRY_VALUES * entry : no_book;
    if (vector) {
        alist_predict8(frame, r, {2048, book, last[0], book + 8, last[1], book + 8, 11});
        alist_predict8(frame + 8, r + 8, {2048, book, frame[6], book + 8, frame[7], book + 8, 11});
        return;
    }
    adpcm_compute_residuals(frame, r, book, last, 8);
    adpcm_compute_residuals(frame + 8, r + 8, book, frame + 6, 8);
}

void alist_adpcm(AudioHleState* hle, bool init, bool loop, bool two_bit_per_sample, u32 dmemo, u32 dmemi, u32 count,
                 const s16* codebook, u32 loop_address, u32 last_frame_address) {
    assert((count & 0xf) == 0);
    u32 history_address = loop ? loop_address : last_frame_address;
    if (!hle_check_dram(hle, last_frame_address, ADPCM_HISTORY_BYTES)) return;
    if (!init && !hle_check_dram(hle, history_address, ADPCM_HISTORY_BYTES)) return;

    s16 history[ADPCM_FRAME_SAMPLES] = {};
    if (!init) memcpy(history, dram_ptr(hle, history_address), sizeof(history));
    for (u32 i = 0; i < ADPCM_FRAME_SAMPLES; i++) work_put16(hle, dmemo + 2 * i, history[i]);
    dmemo += 2 * ADPCM_FRAME_SAMPLES;

    // Frames are read and written one after the other in both forms, so an
    // output that overlaps the input gives the same samples either way.
    u32 frames = count / ADPCM_FRAME_SAMPLES;
    bool vector = alist_vector_on() && work_range_inside(dmemi & 0xFFF, frames * ADPCM_FRAME_BYTES) &&
                  work_range_inside(dmemo & 0xFFF, count * 2);
    for (u32 f = 0; f < frames; f++) {
        u8 in[ADPCM_FRAME_BYTES];
        for (u32 i = 0; i < ADPCM_FRAME_BYTES; i++) in[i] = *work_ptr(hle, dmemi + i);
        dmemi += ADPCM_FRAME_BYTES;
        s16 frame[ADPCM_FRAME_SAMPLES];
        adpcm_frame(in, codebook, history + 14, frame, vector);
        if (vector)
            memcpy(work_ptr(hle, dmemo), frame, sizeof(frame));
        else
            for (u32 i = 0; i < ADPCM_FRAME_SAMPLES; i++) work_put16(hle, dmemo + 2 * i, frame[i]);
        dmemo += 2 * ADPCM_FRAME_SAMPLES;
        memcpy(history, frame, sizeof(frame));
    }
    memcpy(dram_ptr(hle, last_frame_address), history, sizeof(history));
}

// ---- Resampling ----

// Rows 0..31 of the interpolation table (Q15); row 63 - k is row k reversed.
static const s16 resample_half[32][4] = {
    {3129, 26285, 3398, -33},   {2873, 26262, 3679, -40},   {2628, 26217, 3971, -48},   {2394, 26150, 4276, -56},
    {2173, 26061, 4592, -65},   {1963, 25950, 4920, -74},   {1764, 25817, 5260, -84},   {1576, 25663, 5611, -95},
    {1399, 25487, 5974, -106},  {1233, 25291, 6347, -118},  {1077, 25075, 6732, -130},  {932, 24838, 7127, -143},
    {796, 24583, 7532, -156},   {671, 24309, 7947, -170},   {554, 24016, 8371, -184},   {446, 23706, 8804, -198},
    {347, 23379, 9246, -212},   {257, 23036, 9696, -226},   {174, 22678, 10153, -240},  {99, 22304, 10618, -254},
    {31, 21917, 11088, -268},   {-30, 21517, 11564, -280},  {-84, 21104, 12045, -293},  {-132, 20679, 12531, -304},
    {-173, 20244, 13020, -314}, {-210, 19799, 13512, -323}, {-241, 19345, 14006, -330}, {-267, 18882, 14501, -336},
    {-289, 18413, 14997, -340}, {-306, 17937, 15493, -341}, {-320, 17456, 15988, -340}, {-330, 16970, 16480, -337},
};

struct ResampleTable {
    s16 rows[64][4];
};
static constexpr ResampleTable resample_build() {
    ResampleTable t = {};
    for (int k = 0; k < 32; k++)
        for (int c = 0; c < 4; c++) {
            t.rows[k][c] = resample_half[k][c];
            t.rows[63 - k][c] = resample_half[k][3 - c];
        }
    return t;
}
static constexpr ResampleTable resample_full = resample_build();
alignas(8) const s16 alist_resample_table[64][4] = {
#define ROW(k) {resample_full.rows[k][0], resample_full.rows[k][1], resample_full.rows[k][2], resample_full.rows[k][3]}
    ROW(0),  ROW(1),  ROW(2),  ROW(3),  ROW(4),  ROW(5),  ROW(6),  ROW(7),  ROW(8),  ROW(9),  ROW(10),
    ROW(11), ROW(12), ROW(13), ROW(14), ROW(15), ROW(16), ROW(17), ROW(18), ROW(19), ROW(20), ROW(21),
    ROW(22), ROW(23), ROW(24), ROW(25), ROW(26), ROW(27), ROW(28), ROW(29), ROW(30), ROW(31), ROW(32),
    ROW(33), ROW(34), ROW(35), ROW(36), ROW(37), ROW(38), ROW(39), ROW(40), ROW(41), ROW(42), ROW(43),
    ROW(44), ROW(45), ROW(46), ROW(47), ROW(48), ROW(49), ROW(50), ROW(51), ROW(52), ROW(53), ROW(54),
    ROW(55), ROW(56), ROW(57), ROW(58), ROW(59), ROW(60), ROW(61), ROW(62), ROW(63),
#undef ROW
};

u32 alist_resample_span(u32 count, u32 pitch, u32 fraction) {
    // 184 outputs at a pitch below 2.0 move at most ~368 samples: no overflow.
    return (u32)(((u64)fraction + (u64)(count / 2) * pitch) >> 16) + RESAMPLE_TAPS;
}

static inline s16 resample_one(const s16* s, u32 fraction) {
    const s16* c = alist_resample_table[fraction >> 10];
    return clamp16((s[0] * c[0] + s[1] * c[1] + s[2] * c[2] + s[3] * c[3]) >> 15);
}

static inline s16 resample_one_vector(const u8* s, u32 fraction) {
    int32x4_t p = vmull_s16(vreinterpret_s16_u8(vld1_u8(s)), vld1_s16(alist_resample_table[fraction >> 10]));
    int32x2_t sum = vpadd_s32(vget_low_s32(p), vget_high_s32(p));
    sum = vpadd_s32(sum, sum);
    return clamp16(vget_lane_s32(sum, 0) >> 15);
}

void alist_resample(AudioHleState* hle, bool init, bool flag2, u32 dmemo, u32 dmemi, u32 count, u32 pitch,
                    u32 address) {
    if (flag2) audio_hle_warning(hle->user, "alist_resample: flag2 is not implemented");
    hle_assert_aligned(address, 1, "u16");
    if (!hle_check_dram(hle, address, RESAMPLE_STATE_BYTES)) return;
    u32 fraction = 0;
    if (!init) fraction = (u16)dram_get16(hle, address + RESAMPLE_FRACTION);
    // Positions count samples (byte offset / 2). The input, from the four
    // history samples before it to the last sample the taps reach, must lie
    // inside the work buffer.
    u32 pos = dmemi / 2 - RESAMPLE_TAPS;
    if (dmemi / 2 < RESAMPLE_TAPS || !hle_check_work(hle, 2 * pos, 2 * alist_resample_span(count, pitch, fraction)) ||
        !hle_check_work(hle, dmemo, count))
        return;

    for (u32 i = 0; i < RESAMPLE_TAPS; i++)
        work_put16(hle, 2 * (pos + i), init ? 0 : dram_get16(hle, address + 2 * i));

    // Outputs are written one by one after their inputs are read in both
    // forms, so an output that overlaps the input gives the same samples.
    bool vector = alist_vector_on();
    for (u32 k = 0; k < count / 2; k++) {
        s16 out;
        if (vector) {
            out = resample_one_vector(hle->alist_buffer + 2 * pos, fraction);
        } else {
            s16 s[RESAMPLE_TAPS];
            for (u32 t = 0; t < RESAMPLE_TAPS; t++) s[t] = work_get16(hle, 2 * (pos + t));
            out = resample_one(s, fraction);
        }
        work_put16(hle, dmemo + 2 * k, out);
        fraction += pitch;
        pos += fraction >> 16;
        fraction &= 0xFFFF;
    }
    for (u32 i = 0; i < RESAMPLE_TAPS; i++) dram_put16(hle, address + 2 * i, work_get16(hle, 2 * (pos + i)));
    dram_put16(hle, address + RESAMPLE_FRACTION, (s16)fraction);
}
