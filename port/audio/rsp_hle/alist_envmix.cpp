// The envelope mixer and the two filters.
//
// Mixer: each side's volume is a Q16 ramp that moves by its step every sample
// until it meets its target; the four gains of a sample are the side's volume
// times the dry or wet gain, rounded in Q15 and limited to 32767, and every
// output adds (input x gain) >> 15 with saturation. Pole filter: an 8-sample
// block predictor in Q14 (the same arithmetic as the ADPCM predictor). IIR
// filter: a second-order section in Q15 that wraps instead of saturating.
#include "audio/rsp_hle/alist.h"
#include "audio/rsp_hle/alist_vector.h"

// The envelope state record: read whole, written back whole.
enum : u32 {
    ENVMIX_RECORD_BYTES = 80,
    ENVMIX_WET = 0,
    ENVMIX_DRY = 4,
    ENVMIX_TARGET = 8,  // left, right: 4 bytes apart
    ENVMIX_STEP = 16,
    ENVMIX_VALUE = 32,
    ENVMIX_OUTPUTS = 4,  // main left, main right, auxiliary left, auxiliary right
    ENVMIX_MAX_SAMPLES = HLE_WORK_SIZE / 2,
    // The rate register counts eighths of a step.
    ENVMIX_RATE_PER_STEP = 8,
};
enum : u32 { POLEF_RECORD_BYTES = 8, POLEF_LAST = 4, IIRF_RECORD_BYTES = 12, IIRF_OUTPUTS = 4, IIRF_INPUTS = 8 };

static s16 record16(const u8* r, u32 at) {
    s16 v;
    memcpy(&v, r + at, 2);
    return v;
}
static s32 record32(const u8* r, u32 at) {
    s32 v;
    memcpy(&v, r + at, 4);
    return v;
}
static void record_put16(u8* r, u32 at, s16 v) { memcpy(r + at, &v, 2); }
static void record_put32(u8* r, u32 at, s32 v) { memcpy(r + at, &v, 4); }

// ---- Envelope mixer ----

void alist_envmix_ramp(EnvmixRamp* ramp, s16* out, u32 count) {
    s64 value = ramp->value, step = ramp->step, target = ramp->target;
    for (u32 i = 0; i < count; i++) {
        value += step;
        // A step of 0 counts as falling: at or below its target it takes it.
        if ((step <= 0 && value <= target) || (step > 0 && value >= target)) {
            value = target;
            step = 0;
        }
        out[i] = (s16)(value >> 16);
    }
    ramp->value = value;
    ramp->step = step;
}

static s16 envmix_gain(s16 volume, s16 gain) {
    s32 g = (volume * gain + 0x4000) >> 15;
    return g > 32767 ? 32767 : (s16)g;
}

// Per-sample volumes and gains of one command (the interpreter runs one
// command at a time).
static s16 envmix_volumes[2][ENVMIX_MAX_SAMPLES];
static s16 envmix_gains[ENVMIX_OUTPUTS][ENVMIX_MAX_SAMPLES];

static bool envmix_apart(const u32* range, u32 count) {
    for (u32 a = 0; a < ENVMIX_OUTPUTS + 1; a++)
        for (u32 b = a + 1; b < ENVMIX_OUTPUTS + 1; b++)
            if (range[a] < range[b] + count && range[b] < range[a] + count) return false;
    return true;
}

static void envmix_mix(AudioHleState* hle, const u32* out, u32 in, u32 n) {
    u32 k = 0;
    if (alist_vector_on() && envmix_apart(out, 2 * n)) {
        for (; k + 8 <= n; k += 8) {
            int16x8_t s = alist_load8(hle->alist_buffer + in + 2 * k);
            for (u32 o = 0; o < ENVMIX_OUTPUTS; o++) {
                u8* d = hle->alist_buffer + out[o] + 2 * k;
                alist_store8(d, alist_mix8(alist_load8(d), s, vld1q_s16(envmix_gains[o] + k)));
            }
        }
    }
    for (; k < n; k++) {
        s16 s = work_get16(hle, in + 2 * k);
        for (u32 o = 0; o < ENVMIX_OUTPUTS; o++)
            work_put16(hle, out[o] + 2 * k, alist_mix1(work_get16(hle, out[o] + 2 * k), s, envmix_gains[o][k]));
    }
}

void alist_envmix(AudioHleState* hle, bool init, u32 dmem_dl, u32 dmem_dr, u32 dmem_wl, u32 dmem_wr, u32 dmemi,
                  u32 count, s16 dry, s16 wet, const s16* vol, const s16* target, const s32* rate, u32 address) {
    // The input last: envmix_apart compares all five ranges.
    const u32 ranges[ENVMIX_OUTPUTS + 1] = {dmem_dl, dmem_dr, dmem_wl, dmem_wr, dmemi};
    if (!hle_check_dram(hle, address, ENVMIX_RECORD_BYTES)) return;
    for (u32 r : ranges)
        if (!hle_check_work(hle, r, count)) return;

    u8 record[ENVMIX_RECORD_BYTES];
    memcpy(record, dram_ptr(hle, address), sizeof(record));
    EnvmixRamp ramps[2];
    for (u32 side = 0; side < 2; side++) {
        if (init) {
            ramps[side] = {(s64)vol[side] << 16, rate[side] / (s32)ENVMIX_RATE_PER_STEP, (s64)target[side] << 16};
        } else {
            ramps[side] = {record32(record, ENVMIX_VALUE + 4 * side), record32(record, ENVMIX_STEP + 4 * side),
                           (s64)record16(record, ENVMIX_TARGET + 4 * side) << 16};
        }
    }
    if (!init) {
        wet = record16(record, ENVMIX_WET);
        dry = record16(record, ENVMIX_DRY);
    }

    u32 n = count / 2;
    alist_envmix_ramp(&ramps[0], envmix_volumes[0], n);
    alist_envmix_ramp(&ramps[1], envmix_volumes[1], n);
    for (u32 k = 0; k < n; k++) {
        envmix_gains[0][k] = envmix_gain(envmix_volumes[0][k], dry);
        envmix_gains[1][k] = envmix_gain(envmix_volumes[1][k], dry);
        envmix_gains[2][k] = envmix_gain(envmix_volumes[0][k], wet);
        envmix_gains[3][k] = envmix_gain(envmix_volumes[1][k], wet);
    }
    envmix_mix(hle, ranges, dmemi, n);

    record_put16(record, ENVMIX_WET, wet);
    record_put16(record, ENVMIX_DRY, dry);
    for (u32 side = 0; side < 2; side++) {
        record_put16(record, ENVMIX_TARGET + 4 * side, (s16)(ramps[side].target >> 16));
        record_put32(record, ENVMIX_STEP + 4 * side, (s32)ramps[side].step);
        record_put32(record, ENVMIX_VALUE + 4 * side, (s32)ramps[side].value);
    }
    memcpy(dram_ptr(hle, address), record, sizeof(record));
}

// ---- Pole filter ----

void alist_filter(AudioHleState* hle, bool init, u32 dmemo, u32 dmemi, u32 count, u16 gain, s16* table, u32 address) {
    hle_assert_aligned(address, 3, "u32");
    if (!hle_check_dram(hle, address, POLEF_RECORD_BYTES)) return;
    s16 l1 = 0, l2 = 0;
    if (!init) {
        l1 = dram_get16(hle, address + 4);
        l2 = dram_get16(hle, address + 6);
    }
    // Book 2 scaled by the gain stays in the table: a second pole filter
    // without a fresh load scales it again.
    s16 book2[8];
    memcpy(book2, table + 8, sizeof(book2));
    for (u32 i = 0; i < 8; i++) table[8 + i] = (s16)((table[8 + i] * gain) >> 14);

    u32 blocks = (count + 15) / 16;
    bool vector = alist_vector_on();
    s16 out[8] = {};
    for (u32 b = 0; b < blocks; b++) {
        s16 x[8];
        for (u32 i = 0; i < 8; i++) x[i] = work_get16(hle, dmemi + 16 * b + 2 * i);
        AlistPredictor p = {gain, table, l1, book2, l2, table + 8, 14};
        if (vector)
            alist_predict8(out, x, p);
        else
            alist_predict(out, x, p, 8);
        for (u32 i = 0; i < 8; i++) work_put16(hle, dmemo + 16 * b + 2 * i, out[i]);
        l1 = out[6];
        l2 = out[7];
    }
    if (blocks > 0) memcpy(dram_ptr(hle, address), out + POLEF_LAST, POLEF_RECORD_BYTES);
}

// ---- IIR filter ----

static s32 iir_product(s16 a, s16 b) { return (a * b + 0x4000) >> 15; }

void alist_filter_table(AudioHleState* hle, bool init, u32 dmemo, u32 dmemi, u32 count, const s16* table,
                        u32 address) {
    hle_assert_aligned(address, 1, "u16");
    if (!hle_check_dram(hle, address, IIRF_RECORD_BYTES)) return;
    s16 y2 = 0, y1 = 0, x2 = 0, x1 = 0;
    if (!init) {
        y2 = dram_get16(hle, address + IIRF_OUTPUTS);
        y1 = dram_get16(hle, address + IIRF_OUTPUTS + 2);
        x2 = dram_get16(hle, address + IIRF_INPUTS);
        x1 = dram_get16(hle, address + IIRF_INPUTS + 2);
    }
    s16 t0 = table[0], t1 = table[1], t8 = table[8], t9 = table[9];
    u32 n = (count + 15) / 16 * 8;
    for (u32 k = 0; k < n; k++) {
        s16 x = work_get16(hle, dmemi + 2 * k);
        s32 y = iir_product(t0, x) + iir_product(t1, x1) + iir_product(t0, x2) + 2 * iir_product(t8, y1) +
                2 * iir_product(t9, y2);
        // The low 16 bits: the filter wraps, it does not saturate.
        s16 out = (s16)y;
        work_put16(hle, dmemo + 2 * k, out);
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = out;
    }
    dram_put16(hle, address + IIRF_OUTPUTS, y2);
    dram_put16(hle, address + IIRF_OUTPUTS + 2, y1);
    dram_put16(hle, address + IIRF_INPUTS, x2);
    dram_put16(hle, address + IIRF_INPUTS + 2, x1);
}
