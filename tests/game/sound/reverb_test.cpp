// The effect bus's reverb: bus 1's preset against a reference of its delay
// line over many sub-frames (the tail and its feedback echo), the parameter
// changes and their clamps, and the in-place negation of a stereo bus.
#include <algorithm>

#include "game/sound/audio_setup.h"
#include "game/sound/mpeg_player.h"
#include "game/sound/synth_fx.h"
#include "port/audio/rsp_hle/alist_fixture.h"
#include "sound_fixture.h"
#include "synth_frame.h"

using namespace sound_test;

namespace {

enum : u32 {
    SYNTH_RECORD = 0x0000,
    HEAP = 0x10000,
    HEAP_SIZE = 0x40000,
    SEND = 0x50000,      // the send of each sub-frame, left then right
    COMMANDS = 0x60000,
    OUTPUT = 0x70000,
    TASK_AREA = 0x80000,
    SEND_SUBFRAMES = 2,  // sub-frames with a send; silence after
};

u32 no_dma(u32, s32, u32) { return 0; }
SynthDmaFn no_dma_new(u32* state) {
    *state = 0;
    return no_dma;
}

// The bus's send comes from the test: loaded into the auxiliary buffers,
// then the real bus pull.
AudioCommand* send_then_reverb(s32 time, AudioCommand* c, s32 bus) {
    u32 sub = (u32)time / SYNTH_SUBFRAME;
    if (sub < SEND_SUBFRAMES) {
        u32 at = (AREA + SEND + sub * 2 * SYNTH_BUFFER_BYTES) & 0x1FFFFFFF;
        c = synth_emit(c, synth_op(ACMD_LOADBUFF) | SYNTH_BUFFER_BYTES << 12 | SYNTH_AUX_LEFT, at);
        c = synth_emit(c, synth_op(ACMD_LOADBUFF) | SYNTH_BUFFER_BYTES << 12 | SYNTH_AUX_RIGHT, at + SYNTH_BUFFER_BYTES);
    }
    return synth_fxPull(time, c, bus);
}

s16 sat(s32 v) { return v < -32768 ? -32768 : v > 32767 ? 32767 : (s16)v; }
s16 mix(s16 dst, s16 src, s16 gain) { return sat(dst + ((src * gain) >> 15)); }

class Reverb : public SoundArea {
protected:
    AudioHeap heap;
    SynthConfig config = {};
    Synthesizer* synth = nullptr;

    void start(const s32* params, u8 stereo, u8 invert) {
        synth_close();
        mpeg_playerActive = 0;
        audio_busStereoReturn[0] = stereo;
        audio_busInvertReturn[0] = invert;
        synth_heapInit(&heap, area(HEAP), HEAP_SIZE);
        config = {};
        config.physicalVoices = 1;
        config.updates = 4;
        config.buses = 1;
        config.dmaNew = no_dma_new;
        config.heap = &heap;
        config.outputRate = 22020;
        config.fxKind[0] = SYNTH_FX_CUSTOM;
        config.fxParams[0] = params;
        synth = (Synthesizer*)area(SYNTH_RECORD);
        synth_init(synth, &config);
    }
    void TearDown() override {
        synth_close();
        audio_busStereoReturn[0] = audio_busInvertReturn[0] = 0;
    }
};

}  // namespace

TEST_F(Reverb, BusOnesDelayLineGivesItsTailAndFeedbackEchoAsTheReference) {
    start(audio_fxParams[1], 0, 0);
    synth->output->pull = send_then_reverb;
    static SynthClient idle;
    idle.handler = [](SynthClient*) { return 1000000; };
    synth_addClient(&idle);
    std::mt19937 rng(33);
    std::vector<s16> send(SEND_SUBFRAMES * 2 * SYNTH_SUBFRAME);
    for (s16& v : send) v = (s16)((s32)(rng() % 40000) - 20000);
    memcpy(area(SEND), send.data(), 2 * send.size());

    // The reference: a mono send (left and right halved and summed, as the
    // mixer does it) written into the line, the input tap fed back from
    // 1536 samples earlier, the output tap returned at full gain.
    const u32 length = 1760, tap = 1536, subframes = 40;
    std::vector<s16> line(length, 0);
    u32 pos = 0;
    std::vector<s16> expect;
    for (u32 sub = 0; sub < subframes; sub++) {
        s16 in[SYNTH_SUBFRAME] = {}, ret[SYNTH_SUBFRAME];
        if (sub < SEND_SUBFRAMES)
            for (u32 k = 0; k < SYNTH_SUBFRAME; k++) {
                s16 l = send[sub * 2 * SYNTH_SUBFRAME + k], r = send[sub * 2 * SYNTH_SUBFRAME + SYNTH_SUBFRAME + k];
                in[k] = mix(mix(l, l, (s16)0xC000), r, 0x4000);
            }
        for (u32 k = 0; k < SYNTH_SUBFRAME; k++) line[(pos + k) % length] = in[k];
        for (u32 k = 0; k < SYNTH_SUBFRAME; k++) {
            s16 b = line[(pos + length - tap + k) % length];
            line[(pos + k) % length] = mix(line[(pos + k) % length], b, 13108);
            ret[k] = mix(0, b, 0x7FFF);
        }
        for (u32 k = 0; k < SYNTH_SUBFRAME; k++) {
            s16 out = mix(0, ret[k], 0x7FFF);
            expect.push_back(out);
            expect.push_back(out);
        }
        pos = (pos + SYNTH_SUBFRAME) % length;
    }

    std::vector<s16> got;
    for (u32 f = 0; f < subframes / 2; f++) {
        std::vector<s16> part = run_synth_frame(COMMANDS, OUTPUT, TASK_AREA);
        got.insert(got.end(), part.begin(), part.end());
    }
    audio_hle_reset();
    EXPECT_EQ(got, expect);
    // The tail: nothing for 1536 samples, the echo, its feedback echo.
    EXPECT_EQ(*std::max_element(expect.begin(), expect.begin() + 2 * 1536), 0);
    EXPECT_NE(*std::max_element(expect.begin() + 2 * 1536, expect.begin() + 2 * 1900), 0);
    EXPECT_NE(*std::max_element(expect.begin() + 2 * 3072, expect.begin() + 2 * 3500), 0);
}

TEST_F(Reverb, ParameterChangesAreRoundedAndClampedToTheDelayLine) {
    start(audio_fxParams[1], 0, 0);
    ReverbEffect* e = synth->buses[0].fx;
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(synth_getFx(0), e);
    struct Case {
        s32 parameter, value, input, output;
    };
    const Case cases[] = {
        {FX_INPUT, 100, 1744, 1752},   // 2202 rounds to 2200, clamped to 1760 - 16
        {FX_INPUT, 10, 216, 1752},     // 220.2 to 216
        {FX_OUTPUT, 5, 216, 224},      // at or below the input: 8 behind it
        {FX_OUTPUT, 1000, 216, 1752},  // past the line: its end - 8
        {8 + FX_INPUT, 10, 216, 1752}, // a section the bus does not have: ignored
    };
    for (const Case& c : cases) {
        synth_fxSetParam(e, c.parameter, &c.value);
        EXPECT_EQ(e->sections[0].inputTap, c.input) << c.parameter << " " << c.value;
        EXPECT_EQ(e->sections[0].outputTap, c.output) << c.parameter << " " << c.value;
    }
    const s32 gain = 1234;
    synth_setFxParam(0, FX_GAIN, &gain);
    EXPECT_EQ(e->sections[0].gain, 1234);
    const s32 resonance = 55, cutoff = 3000;
    synth_setBusFilterParam(0, FX_BUS_RESONANCE, &resonance);
    synth_setBusFilterParam(0, FX_BUS_CUTOFF, &cutoff);
    EXPECT_EQ(synth->buses[0].filter->f.resonance, 10);  // 5.5 raised to 10
    EXPECT_EQ(synth->buses[0].filter->f.cutoff, 3000);
    EXPECT_NE(synth->buses[0].filter->f.table[0], 0);
}

TEST_F(Reverb, AStereoInvertedBusNegatesItsCoefficientsPerChannelAndRestoresThem) {
    start(audio_fxParams[0], 1, 1);
    static SynthClient idle;
    idle.handler = [](SynthClient*) { return 1000000; };
    synth_addClient(&idle);
    ReverbEffect* e = synth->buses[0].fx;
    std::vector<std::pair<s16, s16>> before;
    for (u32 i = 0; i < e->sectionCount; i++) before.push_back({e->sections[i].feedback, e->sections[i].feedForward});
    s32 count = 0;
    AudioCommand* list = (AudioCommand*)area(COMMANDS);
    synth_buildFrame(list, &count, (AREA + OUTPUT) & 0x1FFFFFFF, 368);
    for (u32 i = 0; i < e->sectionCount; i++)
        EXPECT_EQ(before[i], std::make_pair(e->sections[i].feedback, e->sections[i].feedForward)) << i;
    // Channel 0's first feed-forward mix runs with the negated coefficient,
    // channel 1's with the stored one.
    std::vector<u32> feedForward;
    for (s32 i = 0; i < count; i++)
        if (list[i].w0 >> 24 == ACMD_MIXER && (list[i].w1 == (0x000u << 16 | 0x170))) feedForward.push_back(list[i].w0 & 0xFFFF);
    ASSERT_GE(feedForward.size(), 2u);
    EXPECT_EQ(feedForward[0], (u32)(u16)9830);
    // Both delay lines moved on by the two sub-frames.
    EXPECT_EQ(e->current[0], e->base[0] + 368);
    EXPECT_EQ(e->current[1], e->base[1] + 368);
}
