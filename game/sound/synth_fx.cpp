// The effect buses' reverb.
//
// One sub-frame of a bus: its voices are mixed (the send lands in the
// auxiliary buffers), the send is stored at the delay line's current
// position, then each section loads its input tap into scratch A and its
// output tap into scratch B, mixes A into B (feed-forward) and B back into A
// (feedback, stored again at the input tap), low-pass filters B, stores it
// at the output tap and adds it, scaled by its gain, into the return. The
// return ends in the auxiliary left buffer. Positions are byte addresses in
// the delay lines, which wrap at 2 x length bytes.
#include "game/sound/synth_fx.h"

#include <cstring>

#include "game/core/math_convert.h"
#include "port_cart.h"
#include "port_fpu.h"
#include "port_ram.h"

enum : u32 {
    FX_SCRATCH_A = SYNTH_VOICE_OUT,
    FX_SCRATCH_B = SYNTH_DECODE_OUT,
    FX_CHORUS_INPUT = 0x2E0,  // the modulated tap's samples before resampling
    FX_STEREO_SHARE = 0x5A82, // 1/sqrt(2): channel 0's share of the other side
};

static const float FX_CHORUS_DEPTH_SCALE = 173123.4f;
static const s32 fx_defaultParams[FX_PARAM_HEADER] = {0, 0};  // no sections, no delay line

static inline u32 fx_phys(const void* p) { return port_os_to_physical(synth_address(p)); }

static s32 fx_outputRate() { return synth_global->outputRate; }

static float fx_chorusRate(s32 rate) { return 2.0f * ((float)rate / 1000.0f) / (float)fx_outputRate(); }

void synth_initPoleFilter(StereoFilter* filter) {
    FilterState* f = &filter->f;
    f->flags = 0;
    for (u32 i = 0; i < 8; i++) f->table[i] = 0;  // the first 16 bytes
    // The coefficient (Q15) as a 14-bit fraction: c0 = coefficient / 2.
    float q = (float)f->cutoff * 16384.0f;
    float r = q;
    asm("vcvt.s32.f32 %0, %0" : "+t"(r));
    s32 c0 = port_fpu_fix_s32_from_f32_q14(math_floatBits(r), math_floatBits((float)f->cutoff)) >> 15;
    f->table[8] = (s16)c0;
    f->gain = (s16)(16384 - c0);
    float a = (float)c0 / 16384.0f, power = a;
    for (u32 k = 9; k < 16; k++) {
        power *= a;
        f->table[k] = (s16)math_truncToInt(power * 16384.0f);
    }
}

void synth_fxNew(ReverbEffect** effect, const SynthConfig* config, s32 bus, AudioHeap* heap) {
    ReverbEffect* e = (ReverbEffect*)synth_heapNeed(heap, 1, sizeof(ReverbEffect), "reverb");
    const s32* params = config->fxKind[bus] == SYNTH_FX_CUSTOM && config->fxParams[bus] != nullptr
                            ? config->fxParams[bus]
                            : fx_defaultParams;
    s32 count = params[0];
    e->sectionCount = (u8)count;
    e->length = (u32)params[1];
    e->sections = (ReverbSection*)synth_heapNeed(heap, count, sizeof(ReverbSection), "reverb sections");
    for (u32 ch = 0; ch < 2; ch++) {
        e->base[ch] = (s16*)synth_heapNeed(heap, (s32)e->length, 2, "delay line");
        e->current[ch] = e->base[ch];
    }
    for (s32 i = 0; i < count; i++) {
        const s32* p = params + FX_PARAM_HEADER + FX_PARAM_SECTION * i;
        ReverbSection* s = &e->sections[i];
        s->inputTap = p[FX_INPUT];
        s->outputTap = p[FX_OUTPUT];
        s->feedback = (s16)p[FX_FEEDBACK];
        s->feedForward = (s16)p[FX_FEED_FORWARD];
        s->gain = (s16)p[FX_GAIN];
        if (p[FX_CHORUS_RATE] != 0) {
            s->chorusRate = 2.0f * ((float)p[FX_CHORUS_RATE] / 1000.0f) / (float)config->outputRate;
            s->chorusPhase = 1.0f;
            s->chorusOffset = 0;
            s->chorusDepth = (float)p[FX_CHORUS_DEPTH] / FX_CHORUS_DEPTH_SCALE * (float)(s->outputTap - s->inputTap);
            s->chorus = (ChorusState*)synth_heapNeed(heap, 1, sizeof(ChorusState), "chorus");
            s->chorus->state[0] = (s16*)synth_heapNeed(heap, 1, 32, "chorus state");
            s->chorus->state[1] = (s16*)synth_heapNeed(heap, 1, 32, "chorus state");
            s->chorus->fraction = 0.0f;
            s->chorus->first = 1;
        }
        if (p[FX_LOW_PASS] != 0) {
            s->lowPass = (StereoFilter*)synth_heapNeed(heap, 1, sizeof(StereoFilter), "low-pass");
            s->lowPass->f.state = (s16*)synth_heapNeed(heap, 1, 8, "low-pass state");
            s->lowPass->stateRight = (s16*)synth_heapNeed(heap, 1, 8, "low-pass state");
            s->lowPass->f.cutoff = (s16)p[FX_LOW_PASS];
            synth_initPoleFilter(s->lowPass);
        }
    }
    *effect = e;
}

// ---- Delay-line transfers ----

// One transfer of `bytes` between the delay line of channel ch at `at` and
// the work buffer; one past the line's end is split in two, the rest from
// the line's start.
static AudioCommand* fx_transfer(AudioCommand* c, u32 op, const ReverbEffect* e, u32 ch, u32 at, u32 dmem, u32 bytes) {
    u32 base = synth_address(e->base[ch]), size = 2 * e->length;
    if (at < base) at += size;
    if (at + bytes > base + size) {
        u32 first = base + size - at;
        c = synth_emit(c, synth_op(op) | ((first << 12) & 0xFFF000) | (dmem & 0xFFF), port_os_to_physical(at));
        return synth_emit(c, synth_op(op) | (((bytes - first) << 12) & 0xFFF000) | ((dmem + first) & 0xFFF),
                          port_os_to_physical(base));
    }
    return synth_emit(c, synth_op(op) | ((bytes << 12) & 0xFFF000) | (dmem & 0xFFF), port_os_to_physical(at));
}

static AudioCommand* fx_load(AudioCommand* c, const ReverbEffect* e, u32 ch, u32 at, u32 dmem, u32 bytes) {
    return fx_transfer(c, ACMD_LOADBUFF, e, ch, at, dmem, bytes);
}

static AudioCommand* fx_save(AudioCommand* c, const ReverbEffect* e, u32 ch, u32 at, u32 dmem) {
    return fx_transfer(c, ACMD_SAVEBUFF, e, ch, at, dmem, SYNTH_BUFFER_BYTES);
}

static AudioCommand* fx_mix(AudioCommand* c, u32 gain, u32 from, u32 to) {
    return synth_emit(c, synth_op(ACMD_MIXER) | (gain & 0xFFFF), from << 16 | to);
}

static inline u32 fx_q15(float v) { return (u32)math_truncToInt(v * 32768.0f); }

// The output tap through the chorus: read at a pitch that follows a
// triangle wave, so the tap's delay swings by the depth.
static AudioCommand* fx_loadChorusTap(AudioCommand* c, const ReverbEffect* e, ReverbSection* s, u32 ch, u32 p,
                                      u32 b) {
    s->chorusPhase += s->chorusRate * (float)SYNTH_SUBFRAME;
    if (s->chorusPhase > 2.0f) s->chorusPhase -= 4.0f;
    float t = (s->chorusPhase < 0.0f ? -s->chorusPhase : s->chorusPhase) - 1.0f;
    float v = t * s->chorusDepth / (float)(s->outputTap - s->inputTap);
    v = (float)(s32)fx_q15(v) / 32768.0f;
    float ratio = 1.0f - v;
    ChorusState* ch_state = s->chorus;
    float count = ch_state->fraction + ratio * (float)SYNTH_SUBFRAME;
    s32 n = math_truncToInt(count);
    ch_state->fraction = count - (float)n;
    u32 a = p - 2 * (u32)(s->outputTap - s->chorusOffset);
    u32 m = (a >> 1) & 3;
    c = fx_load(c, e, ch, a - 2 * m, FX_CHORUS_INPUT, 2 * ((u32)n + m));
    c = synth_emit(c, synth_op(ACMD_RESAMPLE) | (fx_phys(ch_state->state[ch]) & 0xFFFFFF),
                   ((b >> 8) & 3) | (u32)ch_state->first << 30 | (FX_CHORUS_INPUT + 2 * m) << 2 |
                       (fx_q15(ratio) & 0xFFFF) << 14);
    ch_state->first = 0;
    s->chorusOffset += n - (s32)SYNTH_SUBFRAME;
    return c;
}

static AudioCommand* fx_sections(AudioCommand* c, ReverbEffect* e, u32 ch, bool stereo, bool invert) {
    u32 a = FX_SCRATCH_A, b = FX_SCRATCH_B;
    u32 p = synth_address(e->current[ch]);
    u32 lastOut = 0;
    bool haveLast = false;
    for (u32 i = 0; i < e->sectionCount; i++) {
        ReverbSection* s = &e->sections[i];
        u32 in = p - 2 * (u32)s->inputTap, out = p - 2 * (u32)s->outputTap;
        // Channel 0 runs with the coefficients negated, channel 1 with them
        // back as they were.
        if (stereo && invert) {
            s->feedback = (s16)-s->feedback;
            s->feedForward = (s16)-s->feedForward;
        }
        if (haveLast && in == lastOut) {
            u32 t = a;  // the last section's output tap is this one's input
            a = b;
            b = t;
        } else {
            c = fx_load(c, e, ch, in, a, SYNTH_BUFFER_BYTES);
        }
        if (s->chorus == nullptr)
            c = fx_load(c, e, ch, out, b, SYNTH_BUFFER_BYTES);
        else
            c = fx_loadChorusTap(c, e, s, ch, p, b);
        if (s->feedForward != 0) c = fx_mix(c, (u16)s->feedForward, a, b);
        if (s->feedback != 0) {
            c = fx_mix(c, (u16)s->feedback, b, a);
            c = fx_save(c, e, ch, in, a);
        }
        if (s->lowPass != nullptr) {
            FilterState* f = &s->lowPass->f;
            s16* state = ch == 0 ? f->state : s->lowPass->stateRight;
            c = synth_emit(c, synth_op(ACMD_LOADADPCM) | 32, fx_phys(f->table));
            c = synth_emit(c, synth_op(ACMD_POLEF) | ((u32)f->flags & 0xFF) << 16 | (u16)f->gain,
                           (b >> 8) << 24 | (fx_phys(state) & 0xFFFFFF));
            f->flags = 0;
        }
        if (s->chorus == nullptr) c = fx_save(c, e, ch, out, b);
        if (s->gain != 0) {
            u32 gain = (u16)s->gain;
            if (!stereo) {
                float g = (float)s->gain * 1.4142f, r = g;
                asm("vcvt.u32.f32 %0, %0" : "+t"(r));
                gain = port_fpu_fix_u32_from_f32(math_floatBits(r), math_floatBits(g));
                if (gain > 0x7FFF) gain = 0x7FFF;
            }
            c = fx_mix(c, gain, b, SYNTH_AUX_RIGHT);
        }
        lastOut = out;
        haveLast = true;
    }
    return c;
}

AudioCommand* synth_fxPull(s32 time, AudioCommand* c, s32 bus) {
    c = synth_pullBusVoices(time, c, bus);
    ReverbEffect* e = synth_global->buses[bus].fx;
    // A bus without a delay line has no reverb: its send is its return.
    if (e == nullptr || e->length == 0) return c;
    bool stereo = audio_busStereoReturn[bus] != 0, invert = audio_busInvertReturn[bus] != 0;
    if (!stereo) {
        c = fx_mix(c, 0xC000, SYNTH_AUX_LEFT, SYNTH_AUX_LEFT);  // (left + right) / 2
        c = fx_mix(c, 0x4000, SYNTH_AUX_RIGHT, SYNTH_AUX_LEFT);
    }
    c = fx_save(c, e, 0, synth_address(e->current[0]), SYNTH_AUX_LEFT);
    if (stereo) c = fx_save(c, e, 1, synth_address(e->current[1]), SYNTH_AUX_RIGHT);
    u32 channels = stereo ? 2 : 1;
    for (u32 ch = 0; ch < channels; ch++) {
        c = synth_emit(c, synth_op(ACMD_CLEARBUFF) | SYNTH_AUX_RIGHT, SYNTH_BUFFER_BYTES);
        c = fx_sections(c, e, ch, stereo, invert);
        if (stereo && ch == 0) c = fx_mix(c, FX_STEREO_SHARE, SYNTH_AUX_RIGHT, invert ? SYNTH_MAIN_RIGHT : SYNTH_MAIN_LEFT);
        c = synth_emit(c, synth_op(ACMD_DMEMMOVE) | SYNTH_AUX_RIGHT, SYNTH_AUX_LEFT << 16 | SYNTH_BUFFER_BYTES);
        // A position exactly at the end stays: the next transfer splits there.
        s16* next = e->current[ch] + SYNTH_SUBFRAME;
        if (next > e->base[ch] + e->length) next -= e->length;
        e->current[ch] = next;
    }
    return c;
}

// ---- Parameters ----

void synth_fxSetParam(ReverbEffect* effect, s32 parameter, const s32* value) {
    s32 section = parameter >> 3, field = parameter & 7;
    if (section >= effect->sectionCount) return;
    ReverbSection* s = &effect->sections[section];
    s32 v = *value;
    switch (field) {
    case FX_INPUT:
        s->inputTap = (fx_outputRate() * v / 1000) & ~7;
        break;
    case FX_OUTPUT:
        s->outputTap = (fx_outputRate() * v / 1000) & ~7;
        break;
    case FX_FEEDBACK:
        s->feedback = (s16)v;
        break;
    case FX_FEED_FORWARD:
        s->feedForward = (s16)v;
        break;
    case FX_GAIN:
        s->gain = (s16)v;
        break;
    case FX_CHORUS_RATE:
        s->chorusRate = fx_chorusRate(v);
        break;
    case FX_LOW_PASS:
        if (s->lowPass != nullptr) {
            s->lowPass->f.cutoff = (s16)v;
            synth_initPoleFilter(s->lowPass);
        }
        break;
    default:
        break;
    }
    u32 length = effect->length;
    if ((u32)s->inputTap >= length - 16) s->inputTap = (s32)(length - 16);
    if ((u32)s->inputTap >= length - 8) s->inputTap = (s32)(length - 8);
    if ((u32)s->outputTap <= (u32)s->inputTap) s->outputTap = s->inputTap + 8;
    // An output tap past the line's end would be stored below the line.
    if ((u32)s->outputTap > length - 8) s->outputTap = (s32)(length - 8);
    if (s->chorus != nullptr) {
        if (field == FX_CHORUS_DEPTH)
            s->chorusDepth = (float)v / FX_CHORUS_DEPTH_SCALE * (float)(s->outputTap - s->inputTap);
        else if (s->outputTap == s->inputTap)
            s->chorusDepth = 0.0f;
    }
}

void synth_setFxParam(s32 bus, s32 parameter, const s32* value) {
    ReverbEffect* e = synth_getFx(bus);
    if (e != nullptr) synth_fxSetParam(e, parameter, value);
}

void synth_setBusFilterParam(s32 bus, s32 parameter, const s32* value) {
    StereoFilter* filter = synth_getBusFilter(bus);
    if (filter == nullptr) return;
    if (parameter == FX_BUS_RESONANCE) filter->f.resonance = (s16)math_truncToInt((float)*value * 0.1f);
    if (parameter == FX_BUS_CUTOFF) filter->f.cutoff = (s16)*value;
    synth_updateFilter(&filter->f, fx_outputRate());
}
