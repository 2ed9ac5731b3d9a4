// ADPCM, resampling, the envelope mixer and the filters on tasks built by
// hand, against scalar references of their formulas; the vector forms
// against the sample-by-sample forms on random inputs; and a whole voice
// from an ADPCM wave table to interleaved PCM in game RAM.
#include "alist_fixture.h"

using namespace alist_test;

namespace {

// Offsets in game RAM. The random test fills 0x200 bytes of records from STATE, across LOOP_STATE
// and right up to CODEBOOK, so a longer block of records would run over the codebook.
enum : u32 { STATE = DATA, LOOP_STATE = DATA + 0x100, CODEBOOK = DATA + 0x200, INPUT = DATA + 0x1000 };

// `count` samples: the field holds their bytes.
Cmd adpcm_cmd(bool init, bool loop, u32 count, u32 in_field, u32 out_field, u32 state) {
    // The byte count sits from bit 16 up to the init flag at bit 28, so `count` has to stay below
    // 2048; `in_field` has four bits (0 to 15) before it runs into the count.
    return cmd(OP_ADPCM, state, ((u32)loop << 29) | ((u32)init << 28) | (2 * count << 16) | (in_field << 12) | out_field);
}
Cmd resample_cmd(bool init, u32 pitch, u32 in_field, bool to_b, u32 state) {
    // The pitch loses its lowest bit here: 0x1FFFE is stored as 0xFFFF, which just fills bits 14
    // to 29 below the init flag. A test that compares with a reference must use an even pitch.
    return cmd(OP_RESAMPLE, state, ((u32)init << 30) | ((pitch >> 1) << 14) | (in_field << 2) | (to_b ? 1 : 0));
}

// A random codebook whose predictions stay mostly in range, some entries loud.
void random_codebook(std::mt19937& rng, s16* book) {
    // Eight entries of 16 coefficients. Values run from -4096 to 4095, and the first of each
    // entry's second half (i % 16 == 8) is raised by 2048, to at most 6143.
    for (u32 i = 0; i < 128; i++) book[i] = (s16)((s32)(rng() % 8192) - 4096 + ((i % 16 == 8) ? 2048 : 0));
}

}  // namespace

// ---- ADPCM ----

TEST_F(Alist, AdpcmDecodesFramesFromTheStateTheLoopOrSilence) {
    std::mt19937 rng(29);
    s16 book[128];
    random_codebook(rng, book);
    memcpy(ram(CODEBOOK), book, sizeof(book));
    s16 state[16], loop_state[16];
    // The subtraction is unsigned and wraps below zero; the cast to s16 brings it back to
    // -10000..9999. The loop state has another range, 0..1999, so that taking the wrong record
    // shows in the samples.
    for (int i = 0; i < 16; i++) state[i] = (s16)(rng() % 20000 - 10000), loop_state[i] = (s16)(rng() % 2000);
    const u32 frames = 8;
    u8 frames_in[frames * 9];
    fill_random(frames_in, sizeof(frames_in), rng);
    // The high nibble of a header is the scale and the low one the codebook entry: 0xC3 is scale
    // 12 with entry 3.
    frames_in[0] = 0xC3;  // scale 12: unshifted residuals
    frames_in[9] = 0x05;  // scale 0: shifted by 12
    frames_in[18] = 0xF0;

    struct Case {
        bool init, loop;
        // The 16 samples that the decoder is expected to start from.
        const s16* history;
    };
    const s16 zero[16] = {};
    // The third case sets both flags and expects silence, so init takes precedence over loop.
    for (Case c : {Case{false, false, state}, Case{false, true, loop_state}, Case{true, true, zero}}) {
        memcpy(ram(STATE), state, 32);
        memcpy(ram(LOOP_STATE), loop_state, 32);
        memset(work(0), 0, 0x1000);
        // The input field counts from 0x4F0, so the 4 in the command means 0x4F4. The output field
        // 0x170 lands on BUF_B, and a field of 0 on BUF_A.
        memcpy(work(0x4F0 + 4), frames_in, sizeof(frames_in));
        run_list({cmd(OP_LOADADPCM, 256, CODEBOOK), cmd(OP_SETLOOP, 0, LOOP_STATE),
                  adpcm_cmd(c.init, c.loop, 16 * frames, 4, 0x170, STATE)});
        s16 history[16];
        // A copy, because ref_adpcm leaves the last decoded frame in it, which is compared with
        // the saved state below.
        memcpy(history, c.history, 32);
        // The command writes the 16 samples of history ahead of the decoded ones, so the first
        // frame begins 32 bytes into the output.
        std::vector<s16> expect(c.history, c.history + 16);
        std::vector<s16> decoded = ref_adpcm(book, history, frames_in, frames);
        expect.insert(expect.end(), decoded.begin(), decoded.end());
        std::vector<s16> got = samples_at(work(BUF_B), 16 + 16 * frames);
        for (size_t i = 0; i < got.size(); i++) ASSERT_EQ(got[i], expect[i]) << i;
        EXPECT_EQ(0, memcmp(ram(STATE), history, 32));
        // Starting from the loop record must not write to it: the new state goes to STATE in all
        // three cases.
        EXPECT_EQ(0, memcmp(ram(LOOP_STATE), loop_state, 32));
    }

    // Count 0: the history goes to the output and back unchanged; the count
    // field (bytes) rounds up to whole frames (17 samples become two frames,
    // 48 exactly three, the third kept as the state).
    memcpy(ram(STATE), state, 32);
    // No codebook is loaded from here on; the runs below decode with the table that the loop's
    // last list left in place.
    run_list({adpcm_cmd(false, false, 0, 0, 0, STATE)});
    EXPECT_EQ(samples_at(work(BUF_A), 16), std::vector<s16>(state, state + 16));
    EXPECT_EQ(0, memcmp(ram(STATE), state, 32));
    // The count 0 command has just written its 16 samples to BUF_A, over the start of the frames,
    // so they are put back.
    memcpy(work(0x4F0 + 4), frames_in, sizeof(frames_in));
    run_list({adpcm_cmd(true, false, 17, 4, 0x170, STATE)});
    s16 history[16] = {};
    std::vector<s16> two = ref_adpcm(book, history, frames_in, 2);
    EXPECT_EQ(samples_at(work(BUF_B + 32), 32), two);
    EXPECT_EQ(0, memcmp(ram(STATE), history, 32));
    // A fence right behind the third frame: 32 bytes of history and 3 x 32 bytes of samples come
    // before it.
    memset(work(BUF_B + 32 + 96), 0x5A, 32);
    run_list({adpcm_cmd(true, false, 48, 4, 0x170, STATE)});
    s16 history3[16] = {};
    std::vector<s16> three = ref_adpcm(book, history3, frames_in, 3);
    EXPECT_EQ(samples_at(work(BUF_B + 32), 48), three);
    EXPECT_EQ(0, memcmp(ram(STATE), history3, 32));
    EXPECT_EQ(get16(work(BUF_B + 32 + 96)), 0x5A5A);  // no fourth frame
}

TEST_F(Alist, AdpcmResidualsOfScaleTwelveAndAboveAreUnshiftedAndScaleZeroShiftsByTwelve) {
    // A codebook of zeros leaves the residual alone: sample = residual x 2048 >> 11.
    memset(hle()->naudio.table, 0, 256);
    // The first code byte 0x7F holds the codes 7 and -1, the last byte 0x81 holds -8 and 1. At
    // scale 4 the code 7 becomes 7 << 12 = 28672, shifted right by 12 - 4 = 8 to 112; at scale 15
    // there is no shift, as at scale 12.
    const u8 frames[] = {0xC0, 0x7F, 0, 0, 0, 0, 0, 0, 0x81,  // scale 12
                         0xF0, 0x7F, 0, 0, 0, 0, 0, 0, 0x81,  // scale 15
                         0x00, 0x7F, 0, 0, 0, 0, 0, 0, 0x81,  // scale 0
                         0x40, 0x7F, 0, 0, 0, 0, 0, 0, 0x81}; // scale 4
    memcpy(work(0x4F0), frames, sizeof(frames));
    run_list({adpcm_cmd(true, false, 64, 0, 0x170, STATE)});
    // Samples 0, 1, 14 and 15 of each frame: codes 7, -1, -8 and 1.
    const s16 expect[4][4] = {{28672, -4096, -32768, 4096}, {28672, -4096, -32768, 4096}, {7, -1, -8, 1},
                              {112, -16, -128, 16}};
    for (u32 f = 0; f < 4; f++) {
        // Skips the 16 samples of history, then 32 bytes for each frame before this one.
        const u8* out = work(BUF_B + 32 + 32 * f);
        EXPECT_EQ(get16(out + 0), expect[f][0]) << f;
        EXPECT_EQ(get16(out + 2), expect[f][1]) << f;
        EXPECT_EQ(get16(out + 28), expect[f][2]) << f;
        EXPECT_EQ(get16(out + 30), expect[f][3]) << f;
    }
}

// The header names entries 0..15; the codebook holds 8. Entry 7 is the last
// in it; entries 8 and 15 lie past it and predict nothing, so their samples
// are the residuals whatever the history and whatever lies after the table
// (fenced with loud coefficients here).
TEST_F(Alist, AdpcmEntriesPastTheCodebookOfEightPredictNothing) {
    std::mt19937 rng(31);
    s16 book[128];
    random_codebook(rng, book);
    memcpy(ram(CODEBOOK), book, sizeof(book));
    s16 state[16];
    for (s16& v : state) v = (s16)(rng() % 20000 - 10000);
    // Scale 12: the codes 7, -1, ... as residuals 28672, -4096, ...
    const u8 codes[8] = {0x7F, 0x12, 0x34, 0x56, 0x9A, 0xBC, 0xDE, 0x81};
    for (bool vector : {true, false}) {
        for (u32 entry : {7u, 8u, 15u}) {
            SCOPED_TRACE(testing::Message() << "entry " << entry << (vector ? " vector" : " scalar"));
            alist_use_vector(vector);
            u8* after = (u8*)(hle()->naudio.table + NAUDIO_TABLE_SIZE);
            memset(after, 0x11, 8 * 16 * sizeof(s16));
            memcpy(ram(STATE), state, 32);
            // Scale 12 in the high nibble keeps the residuals unshifted, so the expected samples
            // can be taken straight from the codes.
            u8 frame[9] = {(u8)(0xC0 | entry)};
            memcpy(frame + 1, codes, 8);
            memcpy(work(0x4F0), frame, 9);
            // Init is off, so the loud random state is the history; an entry past the eighth that
            // did predict would move the samples away from the bare residuals.
            run_list({cmd(OP_LOADADPCM, 256, CODEBOOK), adpcm_cmd(false, false, 16, 0, 0x170, STATE)});
            std::vector<s16> want(16);
            if (entry < 8) {
                s16 history[16];
                memcpy(history, state, 32);
                want = ref_adpcm(book, history, frame, 1);
            } else {
                for (u32 i = 0; i < 16; i++) {
                    // The high nibble of a byte comes first: even samples take it, odd ones the
                    // low nibble.
                    const u32 nibble = i & 1 ? codes[i / 2] & 15 : codes[i / 2] >> 4;
                    // Moving the code to the top four bits lets the cast supply the sign: 0xF
                    // becomes 0xF000, which is -4096.
                    want[i] = (s16)(nibble << 12);
                }
            }
            EXPECT_EQ(samples_at(work(BUF_B + 32), 16), want);
        }
    }
}

// ---- Resampling ----

TEST_F(Alist, ResampleInterpolatesAtThePitchAndCarriesItsState) {
    struct Case {
        bool init;
        u32 pitch, fraction;
    };
    const Case cases[] = {
        {true, 0x10000, 0}, {false, 0x10000, 0x1234}, {false, 0x8000, 0xFFFF}, {false, 0x1FFFE, 0x8000},
        {false, 0x0, 0x4321}, {true, 0x17A0A, 0},
    };
    std::mt19937 rng(31);
    for (const Case& c : cases) {
        fill_random(work(0), 0x1000, rng);
        s16 history[4];
        for (s16& h : history) h = (s16)rng();
        memcpy(ram(STATE), history, 8);
        // The record holds four samples in its first 8 bytes and then the 16-bit fraction.
        put16(ram(STATE + 8), (s16)c.fraction);
        // The place where a decoded voice begins in BUF_B, past the 32 bytes of history.
        const u32 input = 0x660 + 0x20;
        std::vector<s16> in(history, history + 4);
        // With init both the samples and the fraction of the record are ignored; the random ones
        // stay in RAM to show it.
        if (c.init) in.assign(4, 0);
        // Enough for the highest pitch: 0x1FFFE is just under 2.0, so 184 outputs move on by about
        // 368 samples, and the four taps need a few more.
        std::vector<s16> rest = samples_at(work(input), 400);
        in.insert(in.end(), rest.begin(), rest.end());
        u32 fraction = c.init ? 0 : c.fraction, pos = 0;
        // Moves `fraction` and `pos` on to where the next command has to start. The four input
        // samples from `pos` are what the record should hold afterwards.
        std::vector<s16> expect = ref_resample(in, c.pitch, &fraction, &pos);

        run_list({resample_cmd(c.init, c.pitch, input - MAIN, false, STATE)});
        EXPECT_EQ(samples_at(work(BUF_A), SAMPLES), expect) << std::hex << c.pitch;
        EXPECT_EQ(samples_at(ram(STATE), 4), std::vector<s16>(in.begin() + pos, in.begin() + pos + 4));
        EXPECT_EQ((u16)get16(ram(STATE + 8)), fraction);
        if (c.pitch == 0) {
            // Pitch 0 repeats one value and leaves the state as it was.
            EXPECT_EQ(expect, std::vector<s16>(SAMPLES, expect[0]));
            EXPECT_EQ(0, memcmp(ram(STATE), history, 8));
        }
    }
    // Pitch 1.0 from fraction 0 takes row 0 for every output: one sample
    // after silent history meets the four taps in turn.
    memset(work(0), 0, 0x1000);
    // A single sample of 10000 in silence. It is the fifth input, after the four zeros of the
    // history, so output 0 misses it, output 1 meets it with the last tap and output 4 with the
    // first.
    put16(work(0x700), 10000);
    run_list({resample_cmd(true, 0x10000, 0x700 - MAIN, true, STATE)});
    const s32 taps[5] = {0, -33, 3398, 26285, 3129};
    // The shift rounds down, also for negative products: 10000 x -33 >> 15 is -11, not -10.
    for (u32 k = 0; k < 5; k++) EXPECT_EQ(get16(work(BUF_B + 2 * k)), (10000 * taps[k]) >> 15) << k;
    // By the sixth output the sample has left the four taps.
    EXPECT_EQ(get16(work(BUF_B + 10)), 0);
}

// ---- Envelope mixer ----

namespace {

// The mixer's reference on a copy of the work buffer and the record.
void ref_envmix(u8* wb, u8* record, bool init, const NaudioState& regs) {
    // Index 0 is the left side, 1 the right. Volumes and targets are carried with 16 fraction
    // bits.
    Ramp ramps[2];
    s16 dry = regs.dry, wet = regs.wet;
    if (init) {
        // The rate is for eight samples, the step for one: 0x80000 / 8 is 65536, one whole volume
        // unit a sample. The division truncates towards zero.
        ramps[0] = {(s64)regs.vol_left * 65536, regs.rate_left / 8, (s64)regs.target_left * 65536};
        ramps[1] = {(s64)regs.vol_right * 65536, regs.rate_right / 8, (s64)regs.target_right * 65536};
    } else {
        // Without init the registers count for nothing and the record supplies it all: wet at byte
        // 0, dry at 4, the targets at 8 and 12, the steps at 16 and 20, the values at 32 and 36,
        // left before right.
        wet = get16(record);
        dry = get16(record + 4);
        for (int s = 0; s < 2; s++)
            ramps[s] = {get32(record + 32 + 4 * s), get32(record + 16 + 4 * s), (s64)get16(record + 8 + 4 * s) * 65536};
    }
    const u32 outs[4] = {DRY_L, DRY_R, WET_L, WET_R};
    for (u32 k = 0; k < SAMPLES; k++) {
        // Both ramps move once per sample, before the gains are taken, so the first sample already
        // has the stepped volume.
        s16 l = ramp_next(ramps[0]), r = ramp_next(ramps[1]);
        const s16 g[4] = {gain_of(l, dry), gain_of(r, dry), gain_of(l, wet), gain_of(r, wet)};
        s32 in = get16(wb + BUF_A + 2 * k);
        for (int o = 0; o < 4; o++) {
            u8* p = wb + outs[o] + 2 * k;
            // The product is shifted down first and then added to what the buffer holds; the sum
            // saturates.
            put16(p, sat(get16(p) + ((in * g[o]) >> 15)));
        }
    }
    // Also written after an init, so that a following command without init can go on from here.
    // The bytes between the fields stay as they were.
    put16(record, wet);
    put16(record + 4, dry);
    for (int s = 0; s < 2; s++) {
        put16(record + 8 + 4 * s, (s16)(ramps[s].target >> 16));
        put32(record + 16 + 4 * s, (s32)ramps[s].step);
        put32(record + 32 + 4 * s, (s32)ramps[s].value);
    }
}

}  // namespace

TEST_F(Alist, EnvmixerRampsBothSidesAndMixesIntoTheFourBuffers) {
    struct Case {
        bool init;
        s16 vol_left, vol_right, target_left, target_right;
        s32 rate_left, rate_right;
        s16 dry, wet;
    };
    const Case cases[] = {
        {true, 0, 0x7FFF, 0x7FFF, 0, 0x80000, -0x80000, 0x7FFF, 0x7FFF},   // rising and falling to their targets
        {true, 100, 30000, 200, 100, 0, 0, 0x4000, -0x4000},                // step 0: at or below takes the target, above holds
        {true, 5000, 5000, 0, 0, -7, -8, 0x6000, 0x2000},                   // -7 / 8 is 0, -8 / 8 is -1
        {true, -32768, 32767, -32768, 32767, 0, 0, -32768, -32768},        // extreme gains, limited at the top
        {false, 0, 0, 0, 0, 0, 0, 0, 0},                                   // from the record
    };
    std::mt19937 rng(3);
    for (const Case& c : cases) {
        fill_random(work(0), 0x1000, rng);
        u8 record[80];
        // Random bytes in the gaps between the fields: the comparison of all 80 bytes at the end
        // fails if the mixer writes there.
        fill_random(record, 80, rng);
        // Ramps that do not arrive within the command: the left goes from 500 by 0x1234 / 65536 a
        // sample, about 13 in 184 samples, towards 1000; the right falls by about 48 from 200
        // towards -3000.
        put16(record + 8, 1000);
        put16(record + 12, -3000);
        put32(record + 16, 0x1234);
        put32(record + 20, -0x4321);
        put32(record + 32, 500 << 16);
        put32(record + 36, 200 << 16);
        // Must come before ref_envmix, which updates the local record in place.
        memcpy(ram(STATE), record, 80);
        std::vector<u8> wb(work(0), work(0) + 0x1000);
        NaudioState regs = hle()->naudio;
        regs.vol_left = c.vol_left, regs.vol_right = c.vol_right, regs.target_left = c.target_left;
        regs.target_right = c.target_right, regs.rate_left = c.rate_left, regs.rate_right = c.rate_right;
        regs.dry = c.dry, regs.wet = c.wet;
        ref_envmix(wb.data(), record, c.init, regs);

        // The volumes arrive in pieces: flag 6 gives the left volume with dry and wet, 4 the right
        // target and rate, 0 the left target and rate. The right volume comes with the mixer
        // command itself.
        run_list({
            cmd(OP_SETVOL, (6 << 16) | (u16)c.vol_left, ((u32)(u16)c.dry << 16) | (u16)c.wet),
            cmd(OP_SETVOL, (4 << 16) | (u16)c.target_right, (u32)c.rate_right),
            cmd(OP_SETVOL, (0 << 16) | (u16)c.target_left, (u32)c.rate_left),
            cmd(OP_ENVMIXER, ((u32)c.init << 16) | (u16)c.vol_right, STATE),
        });
        EXPECT_EQ(0, memcmp(wb.data(), work(0), 0x1000)) << c.init << " " << c.vol_left;
        EXPECT_EQ(0, memcmp(record, ram(STATE), 80));
    }

    // Step 0 with the value above the target holds it for the whole command;
    // at or below, the target comes on the first sample.
    EnvmixRamp above = {300 << 16, 0, 200 << 16}, below = {100 << 16, 0, 200 << 16};
    s16 vols[8];
    alist_envmix_ramp(&above, vols, 8);
    EXPECT_EQ(std::vector<s16>(vols, vols + 8), std::vector<s16>(8, 300));
    alist_envmix_ramp(&below, vols, 8);
    EXPECT_EQ(std::vector<s16>(vols, vols + 8), std::vector<s16>(8, 200));

    // Dry and wet 0: the outputs stay as they were whatever the input.
    fill_random(work(0), 0x1000, rng);
    std::vector<u8> before(work(0), work(0) + 0x1000);
    run_list({cmd(OP_SETVOL, (6 << 16) | 0x7FFF, 0), cmd(OP_ENVMIXER, (1 << 16) | 0x7FFF, STATE)});
    EXPECT_EQ(0, memcmp(before.data(), work(0), 0x1000));
}

// ---- Filters ----

namespace {

void ref_polef(u8* wb, u32 buf, s16* table, u16 gain, s16* l1, s16* l2, s16 last[4]) {
    s16 b2[8];
    // The unscaled second book is kept, since the term for `l2` uses it while the sum over the
    // block's earlier inputs uses the scaled one.
    memcpy(b2, table + 8, 16);
    s16 scaled[8];
    // The scaled book also replaces the one in the table, so the next command starts from it. A
    // gain of 0x4000 is 1.0; the 0x5A00 used below is about 1.41.
    for (int i = 0; i < 8; i++) scaled[i] = table[8 + i] = (s16)((table[8 + i] * gain) >> 14);
    for (u32 block = 0; block < SAMPLES / 8; block++) {
        s16 x[8], y[8];
        // The whole block is read before any of it is written, because the sums below need the
        // original inputs.
        for (int i = 0; i < 8; i++) x[i] = get16(wb + buf + 16 * block + 2 * i);
        for (int i = 0; i < 8; i++) {
            s64 acc = (s64)x[i] * gain + (s64)table[i] * *l1 + (s64)b2[i] * *l2;
            for (int j = 0; j < i; j++) acc += (s64)scaled[j] * x[i - 1 - j];
            // The casts apply before the shift: the sum wraps to 32 bits, is shifted down by 14
            // and only then saturated to 16 bits.
            y[i] = sat((s32)(u32)acc >> 14);
            put16(wb + buf + 16 * block + 2 * i, y[i]);
        }
        *l1 = y[6];
        *l2 = y[7];
        // The record is the last four outputs. Its elements 2 and 3 are y[6] and y[7], the two
        // values the next command takes as `l1` and `l2`.
        memcpy(last, y + 4, 8);
    }
}

// A fractional product rounded to nearest. It stays 32 bits wide because -32768 x -32768 gives
// 32768, which an s16 can't hold.
s32 m(s16 a, s16 b) { return (a * b + 0x4000) >> 15; }

}  // namespace

TEST_F(Alist, PoleFilterRunsInPlaceAndScalesBookTwoInTheTableEachTime) {
    std::mt19937 rng(7);
    for (bool init : {true, false}) {
        fill_random(work(0), 0x1000, rng);
        s16 table[128];
        random_codebook(rng, table);
        table[0] = table[1] = 0;  // the pole filter
        memcpy(ram(CODEBOOK), table, 256);
        s16 record[4] = {11, -22, 3000, -4000};
        memcpy(ram(STATE), record, 8);
        std::vector<u8> wb(work(0), work(0) + 0x1000);
        s16 l1 = init ? 0 : record[2], l2 = init ? 0 : record[3], last[4];
        const u16 gain = 0x5A00;
        // Same order as the commands: BUF_B first, chosen by the 0x01000000 in the address word,
        // then BUF_A, which goes on from the history that the first run left.
        ref_polef(wb.data(), BUF_B, table, gain, &l1, &l2, last);
        ref_polef(wb.data(), BUF_A, table, gain, &l1, &l2, last);  // again: book 2 scaled twice
        run_list({cmd(OP_LOADADPCM, 256, CODEBOOK), cmd(OP_POLEF, ((u32)init << 16) | gain, 0x01000000 | STATE),
                  cmd(OP_POLEF, gain, STATE)});
        EXPECT_EQ(0, memcmp(wb.data(), work(0), 0x1000)) << init;
        // Checks that the table in memory was scaled by both commands, not just used scaled.
        EXPECT_EQ(0, memcmp(hle()->naudio.table, table, 256));
        EXPECT_EQ(0, memcmp(ram(STATE), last, 8));
    }
}

TEST_F(Alist, IirFilterFollowsItsSectionAndWrapsInsteadOfSaturating) {
    std::mt19937 rng(17);
    struct Case {
        bool init;
        u32 field;
        s16 t0, t1, t8, t9;
    };
    const Case cases[] = {
        {true, 0x000, 0x2000, 0x4000, 0x3000, -0x1000},
        {false, 0x4E0, 0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF},  // loud: wraps
        {false, 0xFF0 - MAIN, 0x1000, -0x2000, 0x0800, 0x0400},  // the buffer wraps at 4096
    };
    for (const Case& c : cases) {
        fill_random(work(0), 0x1000, rng);
        s16 table[128] = {};
        table[0] = c.t0, table[1] = c.t1, table[8] = c.t8, table[9] = c.t9;
        memcpy(ram(CODEBOOK), table, 256);
        u8 record[12];
        fill_random(record, 12, rng);
        memcpy(ram(STATE), record, 12);
        std::vector<u8> wb(work(0), work(0) + 0x1000);
        s16 y2 = 0, y1 = 0, x2 = 0, x1 = 0;
        // The record keeps the older output at byte 4, the newer at 6, then the older and newer
        // input at 8 and 10. Bytes 0 to 3 belong to none of them and must come back unchanged.
        if (!c.init) y2 = get16(record + 4), y1 = get16(record + 6), x2 = get16(record + 8), x1 = get16(record + 10);
        u32 buf = (c.field + MAIN) & 0xFFF;
        bool wrapped = false;
        for (u32 k = 0; k < SAMPLES; k++) {
            // The wrap is taken for each sample: from 0xFF0 the first eight lie at the end of the
            // buffer and the ninth at 0.
            u8* p = &wb[(buf + 2 * k) & 0xFFF];
            s16 x = get16(p);
            // The two feedback products count double, so a coefficient of 0x4000 stands for 1.0
            // there, against 0x8000 for the input side. The sum is kept in 32 bits to let the next
            // line see whether it fits.
            s32 y = m(c.t0, x) + m(c.t1, x1) + m(c.t0, x2) + 2 * m(c.t8, y1) + 2 * m(c.t9, y2);
            wrapped |= y != (s16)y;
            put16(p, (s16)y);
            // The older values must be filled before the newer ones are replaced. The output is
            // fed back as it was stored, after the wrap.
            x2 = x1, x1 = x, y2 = y1, y1 = (s16)y;
        }
        put16(record + 4, y2), put16(record + 6, y1), put16(record + 8, x2), put16(record + 10, x1);
        // Here the low half of the first word is the buffer's offset, not a gain, and the top byte
        // of the address must make no difference.
        run_list({cmd(OP_LOADADPCM, 256, CODEBOOK), cmd(OP_POLEF, ((u32)c.init << 16) | c.field, 0xFF000000 | STATE)});
        EXPECT_EQ(0, memcmp(wb.data(), work(0), 0x1000)) << c.field;
        EXPECT_EQ(0, memcmp(record, ram(STATE), 12));
        if (c.t0 == 0x7FFF) {
            // Proves that the loud case really left the 16-bit range; otherwise a saturating
            // filter would pass as well.
            EXPECT_TRUE(wrapped);
        }
    }
}

// ---- Vector and sample-by-sample forms ----

TEST_F(Alist, VectorAndSampleBySampleFormsGiveTheSameSamplesOnRandomInputs) {
    std::mt19937 rng(2026);
    for (int round = 0; round < 40; round++) {
        u8 wb[0x1000], records[0x200];
        fill_random(wb, sizeof(wb), rng);
        fill_random(records, sizeof(records), rng);
        // Quarters every second sample in the first half of the records, so that both loud and
        // moderate histories occur.
        for (u32 i = 0; i < 0x100; i += 4) put16(records + i, (s16)(get16(records + i) / 4));  // some quieter state
        s16 table[128];
        random_codebook(rng, table);
        if (round % 4 == 0) fill_random((u8*)table, 256, rng);  // wild coefficients: the sums wrap
        memcpy(ram(CODEBOOK), table, 256);
        u32 pitch = rng() % 0x20000, gain = rng() & 0xFFFF;
        // Built once and run by both forms, so they get the same random fields. The records lie
        // apart: the mixer's 80 bytes from 0xC0 end at 0x110, before the filter's at 0x120.
        std::vector<Cmd> list = {
            cmd(OP_LOADADPCM, 256, CODEBOOK),
            adpcm_cmd(round % 3 == 0, false, 64 + 32 * (rng() % 4), rng() % 16, 0x170 + 2 * (rng() % 8), STATE),
            adpcm_cmd(false, false, 32, 0, 0xFF0 - MAIN, STATE + 0x40),  // the output wraps
            resample_cmd(round % 5 == 0, pitch, 0x170 + 4 * (rng() % 16), round % 2 == 1, STATE + 0x80),
            cmd(OP_MIXER, rng() & 0xFFFF, ((u32)(rng() % 0x400) << 16) | (0x400 + rng() % 0x400)),
            cmd(OP_SETVOL, (6 << 16) | (rng() & 0xFFFF), rng()),
            cmd(OP_SETVOL, (4 << 16) | (rng() & 0xFFFF), rng() % 0x100000 - 0x80000),
            cmd(OP_SETVOL, (0 << 16) | (rng() & 0xFFFF), rng() % 0x100000 - 0x80000),
            cmd(OP_ENVMIXER, ((round & 1) << 16) | (rng() & 0xFFFF), STATE + 0xC0),
            cmd(OP_LOADADPCM, 32, CODEBOOK + 0x100),  // table[0..15]: the pole filter when both first are 0
            cmd(OP_POLEF, ((round & 1) << 16) | gain, ((round & 2) << 23) | (STATE + 0x120)),
        };
        s16 pole[16];
        memcpy(pole, table, 32);
        // Two zeros at the start choose the pole filter; the 32-byte load replaces just the first
        // entry of the table and leaves the others for the comparison.
        pole[0] = pole[1] = 0;
        memcpy(ram(CODEBOOK + 0x100), pole, 32);

        std::vector<u8> results[2], states[2];
        NaudioState regs[2];
        for (int form = 0; form < 2; form++) {
            // Form 0 is the vector one, form 1 the sample-by-sample one.
            alist_use_vector(form == 0);
            memcpy(work(0), wb, sizeof(wb));
            memcpy(ram(STATE), records, sizeof(records));
            // The first run leaves volumes and a scaled table behind; without a fresh state the
            // second would not start from the same point.
            hle()->naudio = NaudioState{};
            run_list(list);
            results[form].assign(work(0), work(0) + 0x1000);
            states[form].assign(ram(STATE), ram(STATE) + sizeof(records));
            regs[form] = hle()->naudio;
        }
        ASSERT_EQ(results[0], results[1]) << "round " << round;
        ASSERT_EQ(states[0], states[1]) << "round " << round;
        ASSERT_EQ(0, memcmp(&regs[0], &regs[1], sizeof(NaudioState))) << "round " << round;
    }
}

// ---- A whole voice ----

TEST_F(Alist, AVoiceFromAnAdpcmWaveTableBecomesTheReferencePcm) {
    // A short wave table: 4 frames of a decaying wave, one codebook entry of
    // a second-order predictor and one of none, looped from its start.
    s16 book[32] = {};
    // The second entry of the book stays zero, so the frames whose header ends in 1 are plain
    // residuals.
    const s16 b1[8] = {-1800, -1500, -1100, -700, -350, -50, 200, 380};
    const s16 b2[8] = {3600, 2400, 1300, 400, -250, -650, -850, -900};
    memcpy(book, b1, 16);
    memcpy(book + 8, b2, 16);
    memcpy(ram(CODEBOOK), book, sizeof(book));
    const u8 wave[4 * 9] = {0xB0, 0x17, 0x7F, 0x31, 0xE9, 0x02, 0xA4, 0x5C, 0xD6,  // entry 0
                            0x91, 0x70, 0x0F, 0x8B, 0x23, 0x66, 0xF1, 0x4A, 0x9C,  // entry 1
                            0x80, 0x35, 0xC2, 0x7E, 0x19, 0xB4, 0x06, 0xE8, 0x53,
                            0x71, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
    // The command decodes 8 frames: the 4 of the wave, then silent codes.
    u8 frames[8 * 9] = {};
    // The zero headers name entry 0, so its predictor goes on from the last samples of the wave:
    // the codes are silent, the output not at once.
    memcpy(frames, wave, sizeof(wave));
    memcpy(ram(INPUT), wave, sizeof(wave));
    // The list loads 40 bytes but the wave has 36; the last 4 come from here and have to be zero.
    memset(ram(INPUT + sizeof(wave)), 0, 64);
    const u32 pcm = DATA + 0x8000;
    const u32 pitch = 0xC000;  // 0.75: 138 input samples for 184 outputs

    // The decoder reads 72 bytes of frames and 40 are loaded, and the resampler reads past the 128
    // decoded samples; both must find zeros.
    memset(work(0), 0, 0x1000);
    std::vector<Cmd> list = {
        cmd(OP_LOADADPCM, sizeof(book), CODEBOOK),
        cmd(OP_SETLOOP, 0, LOOP_STATE),
        cmd(OP_LOADBUFF, (40 << 12) | 0x4, INPUT),  // the frames at 0x4F4
        cmd(OP_ADPCM, STATE, (1u << 28) | (256u << 16) | (4 << 12) | 0x170),  // 8 frames
        cmd(OP_CLEARBUFF, 0x4E0, 0x170 * 4),  // the four output buffers
        cmd(OP_RESAMPLE, STATE + 0x40, (1u << 30) | ((pitch >> 1) << 14) | ((0x170 + 32) << 2)),
        cmd(OP_SETVOL, (6 << 16) | 0x6000, (0x7FFF << 16) | 0x2000),
        cmd(OP_SETVOL, (4 << 16) | 0x3000, (u32)-0x40000),
        cmd(OP_SETVOL, (0 << 16) | 0x7FFF, 0x40000),
        cmd(OP_ENVMIXER, (1 << 16) | 0x5000, STATE + 0x80),
        cmd(OP_INTERLEAVE, 0, 0),
        cmd(OP_SAVEBUFF, (0x2E0 << 12) | 0, pcm),
    };
    run_list(list);

    // The reference: decode, resample, ramp and mix, interleave.
    s16 history[16] = {};
    std::vector<s16> decoded = ref_adpcm(book, history, frames, 8);
    // The resampler starts with init, so four silent samples precede the voice.
    std::vector<s16> in(4, 0);
    in.insert(in.end(), decoded.begin(), decoded.end());
    // The zeros stand for the cleared buffer behind the decoded samples; 138 samples and the taps
    // reach past the 128 there are.
    in.resize(4 + 300, 0);
    u32 fraction = 0, pos = 0;
    std::vector<s16> voice = ref_resample(in, pitch, &fraction, &pos);
    // A step of 0x40000 / 8 is half a volume unit: over 184 samples the left side rises by 92 from
    // 0x6000 and the right falls by 92 from 0x5000, both far from their targets.
    Ramp left = {0x6000 * 65536, 0x40000 / 8, 0x7FFF * 65536}, right = {0x5000 * 65536, -0x40000 / 8, 0x3000 * 65536};
    std::vector<s16> expect;
    for (u32 k = 0; k < SAMPLES; k++) {
        s16 l = ramp_next(left), r = ramp_next(right);
        // Nothing is added to the product because the list clears the output buffers first. The
        // PCM holds the dry pair, so the wet gain of 0x2000 does not appear.
        expect.push_back(sat((voice[k] * gain_of(l, 0x7FFF)) >> 15));
        expect.push_back(sat((voice[k] * gain_of(r, 0x7FFF)) >> 15));
    }
    EXPECT_EQ(samples_at(ram(pcm), 2 * SAMPLES), expect);
    // Rules out a match of silence with silence.
    EXPECT_NE(expect, std::vector<s16>(2 * SAMPLES, 0));
    EXPECT_EQ(audio_task_count(), 1u);
}
