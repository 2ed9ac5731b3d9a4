// Physical voices: the updates they apply at 184-sample boundaries, and the
// chain of commands each writes for a sub-frame.
//
// The chain, from its source: ADPCM decoding of the wave table into 0x170
// (through its loop when it crosses the loop end), resampling by the pitch
// into 0x000, the overload and filter stages in place, then the envelope
// mixer into the main and auxiliary buffers with the volume ramps.
//
// Volumes are s16 (0x7FFF = 1.0); the ramps step once per 8 samples by a
// step and a 16-bit fraction; pitch ratios are quantised to 15 fraction
// bits for the resampler, which cannot go faster than just under 2.0.
#include <cmath>
#include <cstring>

#include "game/core/math_convert.h"
#include "game/core/math_trig.h"
#include "game/sound/synth.h"
#include "port_fpu.h"
#include "port_cart.h"
#include "port_os_fixed.h"
#include "port_ram.h"
#include "port_traps.h"

// Turns queued voice updates into audio commands, one 184-sample sub-frame at a time. Posters such
// as synth_setVolume append a timed update to the physical voice's list; synth_pullBusVoices later
// walks a bus and synth_pvoicePull applies what is due and has the audio written. Each stage of
// the chain first calls the stage that feeds it, so the decoder's commands land ahead of the
// resampler's and the envelope mixer's come last. The stages share the PhysicalVoice: position,
// ramp clock and dirty flags carry over between sub-frames, so the order of pulls and updates
// matters.
GAME_BSS u8 audio_monoMode;
GAME_BSS u8 audio_narrowMode;
GAME_BSS u8 audio_surroundMode;
GAME_BSS u8 audio_busStereoReturn[SYNTH_MAX_BUSES];
GAME_BSS u8 audio_busInvertReturn[SYNTH_MAX_BUSES];

void synth_freePVoiceNow(PhysicalVoice* pv);

// 32767 cos(i pi / 254), rounded: equal-power pan and the dry/wet split.
const s16 synth_panTable[128] = {
    32767, 32764, 32757, 32744, 32727, 32704, 32677, 32644, 32607, 32564, 32517, 32464,
    32407, 32344, 32277, 32205, 32127, 32045, 31958, 31866, 31770, 31668, 31561, 31450,
    31334, 31213, 31087, 30957, 30822, 30682, 30537, 30388, 30234, 30075, 29912, 29744,
    29572, 29395, 29214, 29028, 28838, 28643, 28444, 28241, 28033, 27821, 27605, 27385,
    27160, 26931, 26698, 26461, 26220, 25975, 25726, 25473, 25216, 24956, 24691, 24423,
    24151, 23875, 23596, 23313, 23026, 22736, 22442, 22145, 21845, 21541, 21234, 20924,
    20610, 20294, 19974, 19651, 19325, 18997, 18665, 18331, 17993, 17653, 17310, 16965,
    16617, 16266, 15913, 15558, 15200, 14840, 14477, 14113, 13746, 13377, 13006, 12633,
    12258, 11881, 11503, 11122, 10740, 10357, 9971,  9584,  9196,  8806,  8415,  8023,
    7630,  7235,  6839,  6442,  6044,  5646,  5246,  4845,  4444,  4042,  3640,  3237,
    2833,  2429,  2025,  1620,  1216,  810,   405,   0,
};

enum : u32 {
    ADPCM_FRAME = 16,         // samples of one ADPCM frame
    // Nine bytes hold 16 samples, so the frame of a sample starts at sample / 16 * 9: sample 100
    // lies in the frame at byte 54.
    ADPCM_FRAME_BYTES = 9,
    BOOK_TRAP_STATUS = 0x0F000003,
    OVERLOAD_FLOOR = 7723,    // the overload stage's lowest gain
    VOICE_FILTER_RATE = 22050,
};

static const float SYNTH_PI = 3.1415927f;
static const float PITCH_CEILING = 1.99993896484375f;  // 0xFFFE / 0x8000: the resampler's fastest
// This is PITCH_CEILING times 184 and must change together with it or with the sub-frame length.
static const float PITCH_CEILING_INPUT = 367.98877f;   // the input samples one sub-frame needs at it

static inline float synth_floatOf(u32 bits) { return math_floatFromBits(bits); }
static inline u32 synth_bitsOf(float f) { return math_floatBits(f); }
static inline u32 synth_phys(const void* p) { return port_os_to_physical(synth_address(p)); }

// A record of `bytes` bytes wholly inside the game's 4 MB.
static bool synth_inRam(const void* p, u32 bytes) {
    u32 a = synth_address(p);
    // The length is compared with the room left after the address, not added to it, so a huge size
    // cannot wrap around and pass.
    return a >= PORT_RAM_BASE && a - PORT_RAM_BASE <= PORT_RAM_SIZE && bytes <= PORT_RAM_SIZE - (a - PORT_RAM_BASE);
}

static inline s32 synth_roundUpToSubFrame(s32 samples) {
    // 0 stays 0, 1 gives 184 and 185 gives 368. The division truncates toward zero, so small
    // negative values give 0 and larger ones a negative multiple.
    return (samples + (s32)SYNTH_SUBFRAME - 1) / (s32)SYNTH_SUBFRAME * (s32)SYNTH_SUBFRAME;
}

// Pan values from outside are kept to the table.
static inline s16 synth_clampPan(s32 pan) { return (s16)(pan < 0 ? 0 : pan > 127 ? 127 : pan); }

// Narrow mode wins when both modes are set. It squeezes 0..127 into 32..95, so the result is still
// a valid index into synth_panTable.
static s16 synth_outputPan(s32 pan) {
    if (audio_narrowMode) return (s16)(pan / 2 + 32);
    if (audio_monoMode) return 64;
    return (s16)pan;
}

// ---- Pitch and ramps ----

static float synth_powerBySquaring(float base, u32 n) {
    // The factor x runs through base, base^2, base^4 and so on, and is multiplied in where n has a
    // bit set: n = 5 takes base and base^4. At most 32 rounds are needed, however large the
    // interval.
    float r = 1.0f;
    for (float x = base; n != 0; n >>= 1, x *= x)
        if (n & 1) r *= x;
    return r;
}

float synth_centsToRatio(s32 cents) {
    if (cents > 0) return synth_powerBySquaring(1.0005778f, (u32)cents);
    // Downward steps use their own factor just below 1, so the exponent handed on is a positive
    // count.
    if (cents < 0) return synth_powerBySquaring(0.99942255f, (u32)-cents);
    return 1.0f;
}

float synth_semitonesToRatio(s32 semitones) {
    if (semitones > 0) return synth_powerBySquaring(1.0594631f, (u32)semitones);
    if (semitones < 0) return synth_powerBySquaring(0.9438743f, (u32)-semitones);
    return 1.0f;
}

// Splits the change per 8 samples into a signed whole step and a fraction that is never negative.
// From 1 to 1000 over 184 samples the change is 43.43, giving step 43 and fraction 0.43 * 65535.
// The ramp length must not be 0, since it is a divisor; synth_rampRate catches that case.
s16 synth_rampRateFromTime(s32 ramp, u16* fraction, s16 current, s16 target) {
    float c = current <= 0 ? 1.0f : (float)current;
    float t = target < 1 ? 1.0f : (float)target;
    float a = (t - c) * (1.0f / (float)ramp) * 8.0f;
    s32 whole = math_truncToInt(a);
    // Adding 1 here and taking it off again in the return value keeps the remainder positive for
    // falling ramps: -43.43 becomes step -44 with fraction 0.57, not -43 with a negative fraction.
    float rest = a - (float)whole + 1.0f;
    s32 restWhole = math_truncToInt(rest);
    float f = (rest - (float)restWhole) * 65535.0f;
    float r = f;
    asm("vcvt.u32.f32 %0, %0" : "+t"(r));
    *fraction = (u16)port_fpu_fix_u32_from_f32(math_floatBits(r), math_floatBits(f));
    return (s16)(whole - 1 + restWhole);
}

s16 synth_rampRate(s32 ramp, u16* fraction, s16 current, s16 target) {
    if (ramp != 0) return synth_rampRateFromTime(ramp, fraction, current, target);
    // No ramp: the mixer jumps to the target at its first step.
    if (current > target) {
        *fraction = 0;
        return -32768;
    }
    *fraction = 0xFFFF;
    // Equal volumes also take this branch, so a steady voice is sent the steepest rise toward a
    // target it has already reached.
    return 32767;
}

// Only whole groups of 8 samples count. With step 43, fraction 0x8000 and 20 samples elapsed, n is
// 2 and the volume grows by 86 + 1.
s16 synth_rampAdvance(s16 volume, s32 elapsed, s16 step, u16 fraction) {
    if (elapsed < 8) return volume;
    s32 n = elapsed >> 3;
    return (s16)(volume + step * n + (s32)(((u32)fraction * (u32)n) >> 16));
}

// ---- Filters ----

void synth_updateFilter(FilterState* filter, s32 rate) {
    // Resonance 0 means the filter is off, and the table is left as it was. Any other value below
    // 10 is raised to 10 in the state itself, which makes q at least 1.
    if (filter->resonance == 0) return;
    float q;
    if (filter->resonance < 10) {
        filter->resonance = 10;
        q = 1.0f;
    } else {
        q = (float)filter->resonance / 10.0f;
    }
    s32 fc = filter->cutoff + 10;
    // The cutoff is held 200 below the rate: at 22050 it cannot pass 21850.
    if (fc > rate - 200) fc = rate - 200;
    float k = math_atan2(SYNTH_PI * (float)fc, (float)rate);
    float kk = k * k;
    float s = k * 1.4142137f / q;
    float d = kk + 1.0f + s;
    float b0 = kk / d;
    float b1 = 2.0f * b0;
    float a1 = 2.0f * (kk - 1.0f) / d;
    float a2 = (kk + 1.0f - s) / d;
    // The input gain falls as resonance rises, to leave room for the peak at the cutoff: resonance
    // 10 gives 25488 and resonance 100 gives 13968.
    float gain = (float)(26768 - 128 * filter->resonance);
    memset(filter->table, 0, sizeof filter->table);
    filter->table[0] = (s16)math_truncToInt(gain * b0);
    filter->table[1] = (s16)math_truncToInt(gain * b1);
    // The feedback terms are stored negated with 16384 as 1.0, while the two input terms above are
    // scaled by the gain instead.
    filter->table[8] = (s16)math_truncToInt(-16384.0f * a1);
    filter->table[9] = (s16)math_truncToInt(-16384.0f * a2);
}

// The overload stage's gain and divisor for n = level + 1.
static u32 synth_overloadWord(u32 n, u32 sqrtAbove) {
    // Up to sqrtAbove the gain is 1/n in 16 fraction bits, beyond it the gain falls with the
    // square root only. The constant 26755 makes the curves meet at 6, where both give about
    // 10922. n has to be at least 2, since 65536 for n = 1 does not fit the upper half of the
    // word.
    float g = n <= sqrtAbove ? 65536.0f / (float)n : 26755.0f / port_sqrtf((float)n);
    float r = g;
    asm("vcvt.u32.f32 %0, %0" : "+t"(r));
    u32 gain = port_fpu_fix_u32_from_f32(math_floatBits(r), math_floatBits(g));
    return gain << 16 | n;
}

// ---- The decoder's parameters ----

static void synth_decoderReset(PhysicalVoice* pv) {
    // Puts the decoder back at the first frame with no history. The loop count stays 0 until
    // synth_setWave reads the loop again, so a voice that is only reset would play straight
    // through.
    pv->partial = 0;
    pv->samplePos = 0;
    pv->firstDecode = 1;
    if (pv->wave != nullptr) {
        pv->loopCount = 0;
        pv->sampleAddress = (s32)pv->wave->base;
    }
}

static void synth_setWave(PhysicalVoice* pv, WaveTable* wave) {
    // A wave table outside the game's RAM is not read: the voice is silent.
    if (wave != nullptr && !synth_inRam(wave, sizeof(WaveTable))) wave = nullptr;
    pv->wave = wave;
    pv->samplePos = 0;
    // Clearing the loop first means that every early return below leaves a voice that plays
    // without looping.
    pv->loopStart = pv->loopEnd = pv->loopCount = 0;
    if (wave == nullptr) return;
    pv->sampleAddress = (s32)wave->base;
    // The length is cut to whole 9-byte frames in the wave table itself; doing it again changes
    // nothing. synth_adpcmPlain relies on this when it turns the bytes past the end into a whole
    // number of frames.
    wave->length = wave->length / (s32)ADPCM_FRAME_BYTES * (s32)ADPCM_FRAME_BYTES;
    AdpcmBook* book = wave->book;
    if (!synth_isRamPointer(synth_address(book)) || !synth_inRam(book, offsetof(AdpcmBook, book))) return;
    // The size is in bytes: order 2 with 4 predictors gives 128. A negative count turns into a
    // huge unsigned one and is stopped by the test below.
    u64 size = (u64)(u32)book->order * (u32)book->predictors * 16;
    if (size > PORT_RAM_SIZE) return;
    pv->bookSize = (u32)size;
    AdpcmLoop* loop = (AdpcmLoop*)wave->loop;
    if (loop == nullptr || !synth_inRam(loop, sizeof(AdpcmLoop))) return;
    // A loop that ends at or before its start would never end: it plays
    // through instead.
    if (loop->end <= loop->start) return;
    pv->loopStart = loop->start;
    pv->loopEnd = loop->end;
    pv->loopCount = loop->count;
    // The voice keeps its own copy of the loop history, because the SETLOOP command is given the
    // address of that copy.
    memcpy(pv->loopState, loop->state, sizeof loop->state);
}

static void synth_adpcmSetParam(PhysicalVoice* pv, s32 type, u32 value) {
    if (type == UPDATE_WAVE) synth_setWave(pv, (WaveTable*)(uintptr_t)value);
}

// ---- The chain ----

// One decode run: s samples from b bytes at the voice's sample address to
// offset o. A failed sample read mutes the voice.
static AudioCommand* synth_adpcmDecodeCommands(PhysicalVoice* pv, AudioCommand* c, s32 s, s32 b, u32 o, u32 loop) {
    u32 a = 0;
    if (b > 0) {
        // Asks for the b bytes and gets the address they can be read from, which need not be
        // 8-byte aligned.
        a = pv->dma((u32)pv->sampleAddress, b, pv->dmaState);
        if (a == 0) {
            pv->volume = 0;
            pv->firstDecode = 0;
            // synth_envMixerPull looks at this flag after the decoder has run, so the mute takes
            // effect in the same sub-frame.
            pv->volumeDirty = 1;
            return c;
        }
        // Loads whole 8-byte units from the aligned address below a. For 108 bytes at a
        // misalignment of 5 that is 113 / 8 + 1 = 15 units. The shift by 15 is 3 to turn units
        // into bytes and 12 to reach the count's place in the command.
        u32 words = (((u32)b + (a & 7)) >> 3) + 1;
        c = synth_emit(c, synth_op(ACMD_LOADBUFF) | ((words << 15) & 0xFFFFFF), a & ~7u);
    }
    // Bit 0 starts the decoder without history and bit 1 makes it take the history from the loop
    // state. The misalignment a & 7 goes into the ADPCM word so that decoding skips the extra
    // bytes loaded in front.
    u32 flags = (u32)pv->firstDecode | (loop ? 2u : 0u);
    if (loop) c = synth_emit(c, synth_op(ACMD_SETLOOP), synth_phys(pv->loopState) & 0x1FFFFFFF);
    c = synth_emit(c, synth_op(ACMD_ADPCM) | (synth_phys(pv->adpcmState) & 0xFFFFFF),
                   (((u32)s * 2) << 16 & 0xFFFFFFF) | flags << 28 | (a & 7) << 12 | (o & 0xFFF));
    pv->firstDecode = 0;
    return c;
}

static inline s32 synth_frames(s32 samples) { return (samples + 15) >> 4; }
static inline s32 synth_max0(s32 v) { return v > 0 ? v : 0; }

// Decodes across the loop end: the part up to it, then whole passes of the
// loop (from its start frame, with the loop state as history) moved into
// place behind it.
static AudioCommand* synth_adpcmLoop(PhysicalVoice* pv, AudioCommand* c, s32 n, u32* decode) {
    // When the last load stopped exactly on the loop end, m is 0: nothing new is decoded here and
    // the first pass supplies all the samples.
    s32 m = synth_max0((s32)(pv->loopEnd - (u32)pv->samplePos));
    // partial is how many samples of the last decoded frame are used up. With partial 5, 11
    // samples are still at hand, so only m - 11 new ones have to be decoded.
    s32 s = pv->partial ? synth_max0(m + pv->partial - 16) : m;
    c = synth_adpcmDecodeCommands(pv, c, s, synth_frames(s) * ADPCM_FRAME_BYTES, *decode, 0);
    s32 frames = synth_frames(s), samples = m;
    *decode += pv->partial ? (u32)pv->partial * 2 : 32;
    u32 dest = *decode;
    pv->partial = (s32)(pv->loopStart & 15);
    pv->samplePos = (s32)pv->loopStart;
    // The loop state already holds the samples of the frame that contains the loop start, so
    // reading resumes one frame later. For loopStart 100 partial is 4 and the address is base + 6
    // * 9 + 9.
    pv->sampleAddress = (s32)(pv->wave->base + (pv->loopStart >> 4) * ADPCM_FRAME_BYTES + ADPCM_FRAME_BYTES);
    // Ends only because synth_setWave accepts no loop whose end is at or before its start; with an
    // empty loop m would stay 0 and n would not shrink.
    while (n > m) {
        n -= m;
        // A finite count drops by one at each jump back. Once it is 0, synth_adpcmLoad takes the
        // plain path and the wave plays on past its loop end.
        if (pv->loopCount != 0 && pv->loopCount != ADPCM_LOOP_FOREVER) pv->loopCount--;
        m = n < (s32)(pv->loopEnd - pv->loopStart) ? n : (s32)(pv->loopEnd - pv->loopStart);
        // The pass is decoded to a 32-byte aligned place behind the frames already there. This
        // must be worked out before dest moves on, as frames still describes the data that starts
        // at the old dest.
        u32 out = (dest + (u32)frames * 32 + 48) & ~31u;
        dest += (u32)samples * 2;
        // The first 16 - partial samples of a pass come from the loop state's frame, so that many
        // fewer are decoded.
        s = synth_max0(m - 16 + pv->partial);
        c = synth_adpcmDecodeCommands(pv, c, s, synth_frames(s) * ADPCM_FRAME_BYTES, out, 1);
        c = synth_emit(c, synth_op(ACMD_DMEMMOVE) | ((out + (u32)pv->partial * 2) & 0xFFFF), dest << 16 | (u32)m * 2);
        frames = synth_frames(s);
        samples = m;
    }
    // n is now the length of the last pass alone, so position and partial are counted from the
    // loop start.
    pv->partial = (n + pv->partial) & 15;
    pv->samplePos += n;
    pv->sampleAddress += frames * (s32)ADPCM_FRAME_BYTES;
    return c;
}

// Decodes up to the wave table's end; what lies past it is silence.
static AudioCommand* synth_adpcmPlain(PhysicalVoice* pv, AudioCommand* c, s32 n, u32* decode) {
    // Samples left over in the last decoded frame. With n = 184 and partial 5, skip is 11, k is
    // 173, whole is 176 and bytes is 99.
    s32 skip = pv->partial ? 16 - pv->partial : 0;
    s32 k = pv->partial ? synth_max0(n + pv->partial - 16) : synth_max0(n);
    s32 whole = (k + 15) & ~15;
    s32 bytes = synth_frames(k) * (s32)ADPCM_FRAME_BYTES;
    s32 overflow = synth_max0(pv->sampleAddress + bytes - (s32)(pv->wave->base + (u32)pv->wave->length));
    // Frames past the end become samples of silence. In the case above, 18 bytes too many give a
    // tail of 32: 144 samples are decoded from 81 bytes, and with the 11 left over the silence
    // starts at sample 155.
    s32 tail = overflow / (s32)ADPCM_FRAME_BYTES * 16;
    if (tail > whole + skip) tail = whole + skip;
    if ((tail & ~15) < n) {
        // With a partial frame the tail can reach into the samples already
        // decoded: nothing new is decoded then.
        c = synth_adpcmDecodeCommands(pv, c, synth_max0(whole - tail), synth_max0(bytes - overflow), *decode, 0);
        *decode += pv->partial ? (u32)pv->partial * 2 : 32;
        pv->partial = (n + pv->partial) & 15;
        pv->samplePos += n;
        pv->sampleAddress += bytes;
        if (tail != 0) {
            pv->partial = 0;
            c = synth_emit(c, synth_op(ACMD_CLEARBUFF) | ((*decode + 2 * (u32)(whole + skip - tail)) & 0xFFFF),
                           2 * (u32)tail);
        }
        return c;
    }
    // The request lies wholly past the end. The address still moves on, so later loads find
    // themselves past the end as well and stay silent.
    pv->sampleAddress += bytes;
    pv->partial = 0;
    return synth_emit(c, synth_op(ACMD_CLEARBUFF) | (*decode & 0xFFFF), 2 * (u32)tail);
}

// n samples of the wave table, decoded from *decode on (which moves to where
// the samples begin).
static AudioCommand* synth_adpcmLoad(PhysicalVoice* pv, AudioCommand* c, s32 n, u32* decode) {
    if (n == 0) return c;
    if (pv->wave == nullptr) return synth_emit(c, synth_op(ACMD_CLEARBUFF) | (*decode & 0xFFFF), 2 * (u32)n);
    u32 book = (synth_address(pv->wave->book) + 8) & 0x1FFFFFFF;
    // The room is compared after the subtraction, so the sum of address and size cannot wrap.
    if (book > PORT_RAM_SIZE || pv->bookSize > PORT_RAM_SIZE - book) {
        port_trap_status = BOOK_TRAP_STATUS;
        boot_debugTrap();
    }
    c = synth_emit(c, synth_op(ACMD_LOADADPCM) | (pv->bookSize & 0xFFFF), book);
    // Reaching the loop end exactly still counts as plain; the next load then starts with the jump
    // back. A loop count of 0 turns looping off.
    if (pv->loopEnd < (u32)(pv->samplePos + n) && pv->loopCount != 0) return synth_adpcmLoop(pv, c, n, decode);
    return synth_adpcmPlain(pv, c, n, decode);
}

static AudioCommand* synth_resamplePull(PhysicalVoice* pv, AudioCommand* c, u32 out) {
    u32 decode = SYNTH_DECODE_OUT;
    if (pv->noResample) {
        // Without resampling one sub-frame needs exactly 184 input samples, which are moved to the
        // voice's output as they are.
        c = synth_adpcmLoad(pv, c, SYNTH_SUBFRAME, &decode);
        return synth_emit(c, synth_op(ACMD_DMEMMOVE) | (decode & 0xFFFF), out << 16 | SYNTH_BUFFER_BYTES);
    }
    float input;
    if ((double)pv->pitch > 1.99996) {
        pv->pitch = PITCH_CEILING;
        input = PITCH_CEILING_INPUT;
    } else {
        float q = pv->pitch * 32768.0f;
        // The sample count must come from the same rounded ratio that the command gets, or decoder
        // and resampler would drift apart. Pitch 1.5 is sent as 49152 and needs 276 samples.
        pv->pitch = (float)math_truncToInt(q) / 32768.0f;
        input = pv->pitch * (float)SYNTH_SUBFRAME;
    }
    input += pv->resampleFraction;
    s32 n = math_truncToInt(input);
    // The unused part of a sample is carried over. A ratio needing 184.18 samples loads 184 for
    // five sub-frames and 185 in the sixth.
    pv->resampleFraction = input - (float)n;
    c = synth_adpcmLoad(pv, c, n, &decode);
    u32 ratio = (u32)math_truncToInt(pv->pitch * 32768.0f) & 0xFFFF;
    c = synth_emit(c, synth_op(ACMD_RESAMPLE) | (synth_phys(pv->resampleState) & 0xFFFFFF),
                   (decode & 0xFFF) << 2 | (u32)pv->resampleFirst << 30 | ratio << 14);
    pv->resampleFirst = 0;  // the resampler's state carries the history from now on
    return c;
}

static AudioCommand* synth_filterPull(PhysicalVoice* pv, AudioCommand* c, u32 out) {
    c = synth_resamplePull(pv, c, out);
    u32 level = pv->overload;
    // Levels 1 to 63 overload this voice alone. Levels from 64 on belong to the group that
    // synth_pullBusVoices treats as a whole, so they are skipped here.
    if (level >= 1 && level <= 63) {
        u32 word = synth_overloadWord(level + 1, 6);
        // The floor takes hold from level 12 on: n = 12 gives a gain of 7723, n = 13 only about
        // 7420.
        if ((word >> 16) < OVERLOAD_FLOOR) word = OVERLOAD_FLOOR << 16 | (level + 1);
        c = synth_emit(c, synth_op(ACMD_OVERLOAD) | out, word);
    }
    FilterState* f = &pv->filter;
    if (f->resonance > 0) {
        if (f->flags != 0) synth_updateFilter(f, VOICE_FILTER_RATE);
        // The coefficients go through the same load command as the decoder's book, which is why
        // synth_adpcmLoad sends the book again for every load.
        c = synth_emit(c, synth_op(ACMD_LOADADPCM) | 32, synth_phys(f->table));
        // A mere change of parameters recomputes the table but sends flag 0, so the filter
        // continues from its saved state; a start sends a nonzero flag.
        u32 flag = f->flags == FILTER_CHANGED ? 0 : (u32)f->flags & 0xFF;
        c = synth_emit(c, synth_op(ACMD_POLEF) | flag << 16 | out, synth_phys(f->state) & 0xFFFFFF);
        f->flags = 0;
    }
    return c;
}

static AudioCommand* synth_envMixerPull(PhysicalVoice* pv, AudioCommand* c, u32* out) {
    // The earlier stages must run first, since a failed sample read in them changes the volume and
    // sets the flag tested below.
    c = synth_filterPull(pv, c, *out);
    u32 state = synth_phys(pv->envMixState);
    if (!pv->volumeDirty) {
        c = synth_emit(c, synth_op(ACMD_ENVMIXER), state);
    } else {
        pv->volumeDirty = 0;
        // Full volume at pan 64 gives 23025 on the left and 23312 on the right. Doubling the
        // largest product, 32767 * 32767, still fits a signed 32-bit value.
        pv->leftTarget = (s16)((synth_panTable[pv->pan] * pv->volume * 2) >> 16);
        pv->rightTarget = (s16)((synth_panTable[127 - pv->pan] * pv->volume * 2) >> 16);
        pv->leftStep = synth_rampRate(pv->rampEnd, &pv->leftFraction, pv->currentLeft, pv->leftTarget);
        pv->rightStep = synth_rampRate(pv->rampEnd, &pv->rightFraction, pv->currentRight, pv->rightTarget);
        c = synth_emit(c, synth_op(ACMD_SETVOL) | 0x060000 | (u16)pv->currentLeft,
                       (u32)(u16)pv->dryGain << 16 | (u16)pv->wetGain);
        c = synth_emit(c, synth_op(ACMD_SETVOL) | 0x040000 | (u16)pv->rightTarget,
                       (u32)(u16)pv->rightStep << 16 | pv->rightFraction);
        c = synth_emit(c, synth_op(ACMD_SETVOL) | 0x000000 | (u16)pv->leftTarget,
                       (u32)(u16)pv->leftStep << 16 | pv->leftFraction);
        // The flag 0x010000 goes with the freshly sent volumes. Without it, in the branch above,
        // the mixer runs on from its saved state. The right channel's current volume travels in
        // this command because the three SETVOL words are full.
        c = synth_emit(c, synth_op(ACMD_ENVMIXER) | 0x010000 | (u16)pv->currentRight, state);
    }
    *out += SYNTH_BUFFER_BYTES;
    pv->envTime += SYNTH_SUBFRAME;
    // Gains that changed are sent once more in the next sub-frame.
    if ((pv->dryGain | pv->wetGain) & 2) {
        // Bit 1 of a gain is a one-time mark set by synth_applyFxMix. It is removed here, and the
        // dirty flag makes the next sub-frame send the gains without it.
        pv->dryGain &= ~2;
        pv->wetGain &= ~2;
        pv->volumeDirty = 1;
    }
    return c;
}

// ---- Updates ----

static void synth_markUsed(PhysicalVoice* pv) {
    if (pv->wave != nullptr) pv->wave->used = 1;
}

// Brings the current volumes to where the ramp stands now.
static void synth_volumesNow(PhysicalVoice* pv) {
    if (pv->envTime < pv->rampEnd) {
        s32 n = pv->envTime >> 3;
        if (n != 0) {
            pv->currentLeft = (s16)(pv->currentLeft + n * pv->leftStep + (s32)(((u32)n * pv->leftFraction) >> 16));
            pv->currentRight = (s16)(pv->currentRight + n * pv->rightStep + (s32)(((u32)n * pv->rightFraction) >> 16));
        }
    } else {
        pv->leftTarget = pv->currentLeft = (s16)((synth_panTable[pv->pan] * pv->volume * 2) >> 16);
        pv->rightTarget = pv->currentRight = (s16)((synth_panTable[127 - pv->pan] * pv->volume * 2) >> 16);
        pv->envTime = pv->rampEnd;
    }
    // A current volume is kept at 1 or more, the same lowest value synth_rampRateFromTime assumes
    // for its start.
    if (pv->currentLeft == 0) pv->currentLeft = 1;
    if (pv->currentRight == 0) pv->currentRight = 1;
}

// The low 7 bits split the sound between dry and wet: 0 is all dry and 127 all wet. Bits 0 and 1
// of each gain are flags, so table values are masked with ~3 first. The exclusive-or of both bit
// 0s is the present rear state, and flipping either one switches it; the pan decides which.
static void synth_applyFxMix(PhysicalVoice* pv, u32 value) {
    s32 rear = ((s32)value + 1) >> 7;
    if (rear != ((pv->dryGain ^ pv->wetGain) & 1) && audio_surroundMode) {
        if (pv->pan <= 64) {
            pv->wetGain ^= 1;
            if (pv->pan > 16) pv->wetGain |= 2;
        } else {
            pv->dryGain ^= 1;
            if (pv->pan <= 110) pv->dryGain |= 2;
        }
    }
    pv->dryGain = (s16)((synth_panTable[value & 0x7F] & ~3) | (pv->dryGain & 3));
    pv->wetGain = (s16)((synth_panTable[~value & 0x7F] & ~3) | (pv->wetGain & 3));
}

static void synth_applyStart(PhysicalVoice* pv, const VoiceUpdate* u) {
    if (u->shortArg) pv->noResample = 1;
    synth_setWave(pv, u->wave);
    pv->envTime = 0;
    pv->active = 1;
    pv->volumeDirty = 1;
    // envTime advances in steps of 184, so the ramp has to end on such a step: 200 samples become
    // 368.
    pv->rampEnd = synth_roundUpToSubFrame(u->ramp);
    pv->volume = u->start.volume;
    u32 fx = u->start.fxMix;
    pv->dryGain = (s16)((synth_panTable[fx & 0x7F] & ~3) | (audio_surroundMode ? (fx >> 7) & 1 : 0));
    pv->wetGain = (s16)(synth_panTable[~fx & 0x7F] & ~3);
    pv->pan = synth_outputPan(synth_clampPan(u->start.pan));
    if (pv->rampEnd != 0) {
        pv->currentLeft = pv->currentRight = 1;  // the voice ramps up from silence
    } else {
        // The pan has to be set before this. Current and target then agree, so the voice starts at
        // its level without a ramp.
        pv->currentLeft = (s16)((pv->volume * synth_panTable[pv->pan]) >> 15);
        pv->currentRight = (s16)((pv->volume * synth_panTable[127 - pv->pan]) >> 15);
    }
    pv->pitch = synth_floatOf(u->value);
    pv->filter.resonance = u->start.resonance;
    pv->filter.flags = FILTER_START;
    pv->filter.cutoff = (s16)math_truncToInt(u->cutoff);
    pv->overload = u->start.overload;
}

// Leaves the voice ready for the next start: decoder at its beginning, resampler without history,
// resampling on again. The wave table stays attached, and the volume is 1, not 0.
static void synth_applyStop(PhysicalVoice* pv) {
    pv->active = 0;
    pv->volumeDirty = 1;
    pv->volume = 1;
    pv->resampleFirst = 1;
    pv->resampleFraction = 0.0f;
    pv->rampEnd = 0;
    pv->noResample = 0;
    pv->filter.resonance = 0;
    synth_decoderReset(pv);
}

static void synth_applyUpdate(PhysicalVoice* pv, const VoiceUpdate* u) {
    switch (u->type) {
    case UPDATE_FREE:
        synth_freePVoiceNow((PhysicalVoice*)(uintptr_t)u->value);
        break;
    case UPDATE_PITCH:
        pv->pitch = synth_floatOf(u->value);
        break;
    case UPDATE_NO_RESAMPLE:
        pv->noResample = 1;
        break;
    case UPDATE_VOLUME:
    case UPDATE_PAN:
    case UPDATE_FX_MIX:
        synth_volumesNow(pv);
        if (u->type == UPDATE_VOLUME) {
            pv->envTime = 0;
            pv->volume = (s16)u->value;
            pv->rampEnd = synth_roundUpToSubFrame(u->volumeRamp);
        } else if (u->type == UPDATE_PAN) {
            pv->pan = synth_outputPan(synth_clampPan((s32)u->value));
        } else {
            synth_applyFxMix(pv, u->value);
        }
        pv->volumeDirty = 1;
        break;
    case UPDATE_START:
        synth_applyStart(pv, u);
        break;
    case UPDATE_WAVE_ACTIVATE:
        if (u->shortArg) pv->noResample = 1;
        synth_setWave(pv, (WaveTable*)(uintptr_t)u->value);
        pv->active = 1;
        break;
    case UPDATE_STOP:
        synth_applyStop(pv);
        break;
    default:
        // Types not handled here fall through to synth_pvoiceSetParam and from there to the
        // decoder, which ignores what it does not know.
        synth_pvoiceSetParam(pv, u->type, u->value);
        break;
    }
}

void synth_pvoiceSetParam(PhysicalVoice* pv, s32 type, u32 value) {
    switch (type) {
    // The list is first in, first out, and synth_pvoicePull looks only at its head, so an update
    // with a later time holds back those queued behind it. The voice keeps the pointer until the
    // update has been applied.
    case PVOICE_APPEND_UPDATE: {
        VoiceUpdate* u = (VoiceUpdate*)(uintptr_t)value;
        u->next = nullptr;
        if (pv->updatesTail != nullptr)
            pv->updatesTail->next = u;
        else
            pv->updates = u;
        pv->updatesTail = u;
        break;
    }
    case UPDATE_RESET:
        synth_applyStop(pv);
        break;
    case UPDATE_ACTIVATE:
        pv->active = 1;
        break;
    case UPDATE_OVERLOAD:
        pv->overload = (u8)value;
        break;
    case UPDATE_RESONANCE:
        pv->filter.resonance = (s16)value;
        pv->filter.flags |= FILTER_CHANGED;
        break;
    case UPDATE_CUTOFF:
        pv->filter.cutoff = (s16)math_truncToInt(synth_floatOf(value));
        pv->filter.flags |= FILTER_CHANGED;
        break;
    default:
        synth_adpcmSetParam(pv, type, value);
        break;
    }
}

static bool synth_updateWritesFirst(s16 type) {
    // The other types alter a voice that may be sounding, so the audio before their boundary must
    // be written with the old settings.
    return type != UPDATE_FREE && type != UPDATE_START && type != UPDATE_WAVE_ACTIVATE;
}

AudioCommand* synth_pvoicePull(PhysicalVoice* pv, s32 time, AudioCommand* c) {
    u32 out = SYNTH_VOICE_OUT;
    s32 remaining = SYNTH_SUBFRAME;
    s32 last = time;
    while (pv->updates != nullptr) {
        VoiceUpdate* u = pv->updates;
        // An update applies at the next 184-sample boundary; one already due
        // applies at once.
        s32 delta = synth_roundUpToSubFrame(u->time - last);
        if (delta < 0) delta = 0;
        if (delta != 0) last = u->time;
        if (delta > remaining) break;
        bool writes = synth_updateWritesFirst(u->type);
        // A nonzero delta that gets this far equals the whole sub-frame, so remaining drops to 0
        // and the pull after the loop is skipped: one call writes at most one sub-frame.
        if (writes && pv->active && delta != 0) c = synth_envMixerPull(pv, c, &out);
        synth_applyUpdate(pv, u);
        // The link has to be read before synth_freeUpdate gives the update back.
        pv->updates = u->next;
        if (pv->updates == nullptr) pv->updatesTail = nullptr;
        synth_freeUpdate(u);
        remaining -= delta;
        if (writes) synth_markUsed(pv);
    }
    if (pv->active && remaining != 0) c = synth_envMixerPull(pv, c, &out);
    synth_markUsed(pv);
    // Once the ramp is over, its clock is held at the end. This keeps it from growing without
    // limit, and synth_volumesNow then takes the finished branch.
    if (pv->rampEnd < pv->envTime) pv->envTime = pv->rampEnd;
    return c;
}

void synth_pvoiceInit(PhysicalVoice* pv, Synthesizer* synth) {
    AudioHeap* heap = synth->heap;
    // The states hold what the audio commands carry from one sub-frame to the next, so each voice
    // needs its own set for as long as it exists.
    pv->adpcmState = (s16*)synth_heapNeed(heap, 1, 32, "ADPCM state");
    pv->loopState = (s16*)synth_heapNeed(heap, 1, 32, "ADPCM loop state");
    pv->resampleState = (s16*)synth_heapNeed(heap, 1, 32, "resampler state");
    pv->envMixState = (s16*)synth_heapNeed(heap, 1, 80, "envelope mixer state");
    pv->filter.state = (s16*)synth_heapNeed(heap, 1, 8, "filter state");
    pv->dma = synth->dmaNew(&pv->dmaState);
    pv->partial = 0;
    pv->sampleAddress = 0;
    pv->firstDecode = 1;
    pv->pitch = 1.0f;
    pv->resampleFraction = 0.0f;
    pv->resampleFirst = 1;
    pv->noResample = 0;
    // Makes the first pull send the full set of volumes, as the mixer has no saved state to
    // continue from yet.
    pv->volumeDirty = 1;
    pv->active = 0;
    pv->pan = 0;
    pv->volume = 1;
    pv->currentLeft = pv->currentRight = 1;
    pv->leftTarget = pv->rightTarget = 1;
    pv->dryGain = pv->wetGain = 0;
    pv->leftStep = 1;
    pv->leftFraction = 0;
    pv->envTime = pv->rampEnd = 0;
    pv->updates = pv->updatesTail = nullptr;
    pv->overload = 0;
    pv->filter.cutoff = pv->filter.resonance = 0;
    pv->filter.flags = 0;
}

// ---- The bus's voices ----

static bool synth_owned(const PhysicalVoice* pv) { return pv->owner != nullptr && pv->owner->pvoice == pv; }

AudioCommand* synth_pullBusVoices(s32 time, AudioCommand* c, s32 bus) {
    EffectBus* b = &synth_global->buses[bus];
    u32 largest = 1;
    bool pulled = false;
    // Voices of the overloaded group first: they are overloaded together.
    for (PhysicalVoice* pv = b->voices; pv != nullptr; pv = pv->busNext) {
        if (!synth_owned(pv) || pv->overload < 64) continue;
        c = synth_pvoicePull(pv, time, c);
        pulled = true;
        if (pv->overload > largest) largest = pv->overload;
    }
    if (pulled) {
        // The stage works in place on all that has been mixed into the main buffers so far, so the
        // other voices may only be added afterwards. The loudest level sets the gain: 64 gives n =
        // 2 and half gain, and no floor is applied here.
        u32 word = synth_overloadWord(largest - 62, 6);
        c = synth_emit(c, synth_op(ACMD_OVERLOAD) | SYNTH_MAIN_LEFT, word);
        c = synth_emit(c, synth_op(ACMD_OVERLOAD) | SYNTH_MAIN_RIGHT, word);
    }
    // Then the others, those no player owns any more too (a freed voice
    // plays to its stop; one freed while it was being taken over goes back
    // only when its free update applies here).
    for (PhysicalVoice* pv = b->voices; pv != nullptr; pv = pv->busNext) {
        if (synth_owned(pv) && pv->overload >= 64) continue;
        c = synth_pvoicePull(pv, time, c);
    }
    return c;
}

// ---- Posters ----

static VoiceUpdate* synth_newUpdate(SynthVoice* voice, s16 type) {
    PhysicalVoice* pv = voice->pvoice;
    if (pv == nullptr) return nullptr;
    // With no physical voice or no update to be had, the request is dropped and the caller gets
    // null. stealOffset shifts all of a voice's updates alike, which keeps their order.
    VoiceUpdate* u = synth_allocUpdate();
    if (u == nullptr) return nullptr;
    u->next = nullptr;
    u->time = synth_global->updateTime + pv->stealOffset;
    u->type = type;
    u->shortArg = 0;
    u->value = 0;
    return u;
}

static void synth_post(SynthVoice* voice, VoiceUpdate* u) {
    synth_pvoiceSetParam(voice->pvoice, PVOICE_APPEND_UPDATE, synth_address(u));
}

static void synth_postValue(SynthVoice* voice, s16 type, u32 value) {
    VoiceUpdate* u = synth_newUpdate(voice, type);
    if (u == nullptr) return;
    u->value = value;
    synth_post(voice, u);
}

void synth_startVoice(SynthVoice* voice, WaveTable* wave, s16 volume, u8 pan, float pitch, float cutoff, u8 fxMix,
                      u8 resonance, u8 overload, s32 rampMicros) {
    VoiceUpdate* u = synth_newUpdate(voice, UPDATE_START);
    if (u == nullptr) return;
    u->shortArg = voice->noResample;
    // The value field is an integer, so floats travel as their bit pattern and synth_applyStart
    // turns them back.
    u->value = synth_bitsOf(pitch);
    u->start.volume = volume;
    u->start.pan = pan;
    u->start.fxMix = fxMix;
    u->start.overload = overload;
    u->start.resonance = resonance;
    u->cutoff = cutoff;
    // Ramp times arrive in microseconds and are queued in samples; rounding to whole sub-frames
    // waits until the update is applied.
    u->ramp = synth_microsToSamples16(rampMicros);
    u->wave = wave;
    synth_post(voice, u);
}

void synth_setVolume(SynthVoice* voice, s16 volume, s32 rampMicros) {
    VoiceUpdate* u = synth_newUpdate(voice, UPDATE_VOLUME);
    if (u == nullptr) return;
    // The sign is extended into the 32-bit value, and synth_applyUpdate cuts it back to 16 bits
    // unchanged.
    u->value = (u32)(s32)volume;
    u->volumeRamp = synth_microsToSamples16(rampMicros);
    synth_post(voice, u);
}

// The voice keeps sounding up to the update's 184-sample boundary and is made inactive there.
void synth_stopVoice(SynthVoice* voice) { synth_postValue(voice, UPDATE_STOP, 0); }
void synth_setPan(SynthVoice* voice, u8 pan) { synth_postValue(voice, UPDATE_PAN, pan); }
void synth_setPitch(SynthVoice* voice, float ratio) { synth_postValue(voice, UPDATE_PITCH, synth_bitsOf(ratio)); }
void synth_setFxMix(SynthVoice* voice, u8 fxMix) { synth_postValue(voice, UPDATE_FX_MIX, fxMix); }
void synth_setOverload(SynthVoice* voice, u8 level) { synth_postValue(voice, UPDATE_OVERLOAD, level); }
void synth_setFilterResonance(SynthVoice* voice, s16 value) {
    synth_postValue(voice, UPDATE_RESONANCE, (u32)(s32)value);
}
void synth_setFilterCutoff(SynthVoice* voice, float cutoff) {
    synth_postValue(voice, UPDATE_CUTOFF, synth_bitsOf(cutoff));
}
// Takes effect at once and does not pass through the update list, so it also works for a voice
// without a physical one.
void synth_setPriority(SynthVoice* voice, s16 priority) { voice->priority = priority; }
