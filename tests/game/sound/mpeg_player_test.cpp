// The streamed sound player: its states, the commands it writes into each
// sub-frame and, run through the interpreter, the samples they bring into
// the mix; the speech ring fed by the stream's texts.
#include "game/flow/lifecycle.h"
#include "game/sound/mpeg_player.h"
#include "game/sound/speech.h"
#include "tests/game/sound/mpeg_fixture.h"
#include "tests/port/audio/rsp_hle/alist_fixture.h"

#include <algorithm>

using namespace mpeg_test;

namespace {

const u32 kRomBase = 0x01000000;         // the stream's ROM address
const u32 kRomArea = 0x80300000;         // where the test's "ROM" lies in game RAM
const u32 kHeapArea = 0x80380000;
const u32 kCommands = 0x80390000;

std::vector<u32> g_reads;  // ROM addresses asked for

u32 rom_dma(u32 romAddress, s32 length, u32) {
    g_reads.push_back(romAddress);
    if (romAddress < kRomBase || length < 0) return 0;
    return (kRomArea + (romAddress - kRomBase)) & 0x1FFFFFFF;
}
SynthDmaFn rom_dma_new(u32* state) {
    *state = 0;
    return rom_dma;
}

struct SubFrame {
    s32 result;
    std::vector<AudioCommand> commands;
};

class MpegPlayer : public Mpeg {
protected:
    Synthesizer synth{};
    AudioHeap heap{};
    void SetUp() override {
        Mpeg::SetUp();
        alist_test::set_ucode_word(0x1AB0140C);  // the game's audio microcode
        synth.dmaNew = rom_dma_new;
        synth_global = &synth;
        synth_heapInit(&heap, port_ram_ptr(kHeapArea), 0x8000);
        game_currentMap = 0;
        mpeg_playerActive = 0;
        speech_init(&heap);
        // The tables as mpeg_open leaves them once loaded.
        mpeg_stream.tablesLoaded = 1;
        g_reads.clear();
    }
    void TearDown() override {
        mpeg_stream.tablesLoaded = 0;
        mpeg_stream.state = MPEG_IDLE;
        mpeg_playerActive = 0;
        synth_global = nullptr;
    }
    void place(const std::vector<u8>& bytes) {
        memcpy(port_ram_ptr(kRomArea), bytes.data(), bytes.size());
        ASSERT_EQ(mpeg_open(kRomBase, (u32)bytes.size()), 1);
    }
    SubFrame update() {
        AudioCommand* start = (AudioCommand*)port_ram_ptr(kCommands);
        AudioCommand* c = start;
        SubFrame f;
        f.result = mpeg_update(SYNTH_SUBFRAME, &c);
        f.commands.assign(start, c);
        return f;
    }
};

u32 op(const AudioCommand& c) { return c.w0 >> 24; }
std::vector<u32> ops(const SubFrame& f) {
    std::vector<u32> v;
    for (const AudioCommand& c : f.commands) v.push_back(op(c));
    return v;
}
// LOADBUFF: (samples, work-buffer field).
std::vector<std::pair<u32, u32>> loads(const SubFrame& f) {
    std::vector<std::pair<u32, u32>> v;
    for (const AudioCommand& c : f.commands)
        if (op(c) == ACMD_LOADBUFF) v.push_back({(c.w0 >> 12 & 0xFFF) / 2, c.w0 & 0xFFF});
    return v;
}

}  // namespace

TEST_F(MpegPlayer, StartsAfterFiveSubFramesAndPausesOnTheWay) {
    place(fixture("speech.mp3"));
    EXPECT_EQ(mpeg_stream.state, MPEG_STARTING);
    EXPECT_EQ(mpeg_getState(), MPEG_STARTING);
    for (int i = 0; i < 3; i++) EXPECT_EQ(update().result, 0);
    // Paused before the fifth sub-frame: nothing starts until a resume and
    // five more sub-frames.
    mpeg_pause();
    EXPECT_EQ(mpeg_stream.state, MPEG_PAUSED_STARTING);
    for (int i = 0; i < 10; i++) EXPECT_EQ(update().result, 0);
    mpeg_resume();
    EXPECT_EQ(mpeg_stream.state, MPEG_STARTING);
    for (int i = 0; i < 5; i++) EXPECT_EQ(update().result, 0);
    EXPECT_FALSE(g_reads.empty());  // prefetching meanwhile
    EXPECT_EQ(g_reads.front(), kRomBase);
    SubFrame f = update();
    EXPECT_EQ(f.result, 1);
    EXPECT_EQ(mpeg_stream.state, MPEG_PLAYING);
    // A playing stream paused goes through resuming (five sub-frames).
    mpeg_pause();
    EXPECT_EQ(mpeg_getState(), MPEG_PAUSED);
    EXPECT_EQ(update().result, 0);
    mpeg_resume();
    EXPECT_EQ(mpeg_getState(), MPEG_RESUMING);
    for (int i = 0; i < 5; i++) EXPECT_EQ(update().result, 0);
    EXPECT_EQ(update().result, 1);
    EXPECT_EQ(mpeg_getState(), MPEG_PLAYING);
}

// A pause finds a stream that plays or starts; in any other state it changes
// nothing. (An idle or stopping stream "paused" and resumed would play on
// through a decoder that was never started or whose tables are freed; a
// second pause while starting would lose the start.)
TEST_F(MpegPlayer, APauseOnlyHoldsAStreamThatPlaysOrStarts) {
    mpeg_pause();  // idle
    EXPECT_EQ(mpeg_stream.state, MPEG_IDLE);
    mpeg_resume();
    for (int i = 0; i < 7; i++) EXPECT_EQ(update().result, 0);
    EXPECT_EQ(mpeg_stream.state, MPEG_IDLE);

    place(fixture("speech.mp3"));
    mpeg_pause();
    mpeg_pause();  // say a cutscene's and then the game's pause
    EXPECT_EQ(mpeg_stream.state, MPEG_PAUSED_STARTING);
    mpeg_resume();
    EXPECT_EQ(mpeg_stream.state, MPEG_STARTING);
    for (int i = 0; i < 5; i++) EXPECT_EQ(update().result, 0);
    EXPECT_EQ(update().result, 1);
    EXPECT_EQ(mpeg_stream.state, MPEG_PLAYING);

    mpeg_stop();
    mpeg_pause();  // the stop holds
    EXPECT_EQ(mpeg_stream.state, MPEG_STOPPING);
    mpeg_resume();
    EXPECT_EQ(update().result, 0);
    EXPECT_EQ(mpeg_stream.state, MPEG_IDLE);
}

TEST_F(MpegPlayer, GranulesServeSubFramesAndAMonoStreamEndsWithTheEnvelope) {
    place(fixture("speech.mp3"));
    for (int i = 0; i < 5; i++) update();
    // First sub-frame: the first frame gives no granule, so nothing loads.
    SubFrame f = update();
    EXPECT_TRUE(loads(f).empty());
    // Then: 184 from a new granule (MP3 first), 184, 184, then the 24 left
    // open the next sub-frame before 160 of the next granule.
    std::vector<std::vector<std::pair<u32, u32>>> expected = {
        {{184, 0}}, {{184, 0}}, {{184, 0}}, {{24, 0}, {160, 48}}, {{184, 0}}, {{184, 0}}, {{48, 0}, {136, 96}},
    };
    for (size_t k = 0; k < expected.size(); k++) {
        f = update();
        EXPECT_EQ(loads(f), expected[k]) << "sub-frame " << k;
        std::vector<u32> o = ops(f);
        bool newGranule = k == 0 || k == 3 || k == 6;
        EXPECT_EQ(std::count(o.begin(), o.end(), 7u), newGranule ? 1 : 0) << k;
        EXPECT_EQ(o.back(), (u32)ACMD_ENVMIXER) << k;
        EXPECT_EQ(std::count(o.begin(), o.end(), (u32)ACMD_CLEARBUFF), 2) << k;
    }
    // The synthesis index falls by 36 a granule (three so far).
    EXPECT_EQ(mpeg_stream.synthIndex, (u32)(0 - 3 * 36) & 0x1E);
}

TEST_F(MpegPlayer, AStereoStreamPlaysItsSamplesIntoTheMainBuffers) {
    // The commands run through the interpreter, a SAVEBUFF after each
    // sub-frame: the main buffers hold the decoder's samples in order.
    std::vector<u8> stream = fixture("stereo.mp3");
    ASSERT_FALSE(stream.empty());
    Decoded expected = decode(stream);
    ASSERT_EQ(expected.right.size(), expected.pcm.size());
    memset(audio_hle_state()->mp3_buffer, 0, HLE_MP3_WORK_SIZE);
    place(stream);
    for (int i = 0; i < 5; i++) update();
    std::vector<s16> left, right;
    int volumeCommands = 0;
    for (int k = 0; k < 200 && (k == 0 || mpeg_stream.state == MPEG_PLAYING); k++) {
        SubFrame f = update();
        ASSERT_EQ(f.result, 1);
        // Until its first granule the stream counts as mono.
        if (k > 0)
            for (const AudioCommand& c : f.commands)
                volumeCommands += op(c) == ACMD_SETVOL || op(c) == ACMD_ENVMIXER || op(c) == ACMD_POLEF;
        std::vector<alist_test::Cmd> list;
        for (const AudioCommand& c : f.commands) list.push_back({c.w0, c.w1});
        list.push_back(alist_test::cmd(alist_test::OP_SAVEBUFF, SYNTH_BUFFER_BYTES << 12 | SYNTH_MAIN_LEFT, alist_test::DATA));
        list.push_back(alist_test::cmd(alist_test::OP_SAVEBUFF, SYNTH_BUFFER_BYTES << 12 | SYNTH_MAIN_RIGHT, alist_test::DATA + 0x200));
        alist_test::run_list(list);
        if (k == 0) continue;  // the first frame gives no granule
        std::vector<s16> l = alist_test::samples_at(alist_test::ram(alist_test::DATA), SYNTH_SUBFRAME);
        std::vector<s16> r = alist_test::samples_at(alist_test::ram(alist_test::DATA + 0x200), SYNTH_SUBFRAME);
        left.insert(left.end(), l.begin(), l.end());
        right.insert(right.end(), r.begin(), r.end());
    }
    EXPECT_EQ(volumeCommands, 0);
    size_t n = std::min(left.size(), expected.pcm.size());
    ASSERT_GT(n, 576u * 10);
    EXPECT_EQ(std::vector<s16>(left.begin(), left.begin() + (long)n), std::vector<s16>(expected.pcm.begin(), expected.pcm.begin() + (long)n));
    EXPECT_EQ(std::vector<s16>(right.begin(), right.begin() + (long)n), std::vector<s16>(expected.right.begin(), expected.right.begin() + (long)n));
    // The end of the data stops the stream; the next sub-frame frees the
    // tables and goes idle.
    EXPECT_EQ(mpeg_stream.state, MPEG_STOPPING);
    EXPECT_EQ(update().result, 0);
    EXPECT_EQ(mpeg_stream.state, MPEG_IDLE);
    EXPECT_EQ(mpeg_stream.tablesLoaded, 0);
}

// A line cut off mid-way leaves the synthesis in the middle of its sound:
// the next stream's first granules must not carry its tail.
TEST_F(MpegPlayer, EveryStreamStartsItsSynthesisFromSilence) {
    // The PCM the MP3 commands leave in the granule buffers (channel 0).
    auto play = [&](const char* name, int subFrames) {
        place(fixture(name));
        std::vector<s16> pcm;
        for (int k = 0; k < 5 + subFrames; k++) {
            SubFrame f = update();
            std::vector<alist_test::Cmd> list;
            for (const AudioCommand& c : f.commands) list.push_back({c.w0, c.w1});
            if (!list.empty()) alist_test::run_list(list);
            for (size_t i = 0; i < f.commands.size(); i++)
                if (op(f.commands[i]) == 7 && (i < 2 || op(f.commands[i - 2]) != 7)) {
                    std::vector<s16> g = alist_test::samples_at(alist_test::ram(f.commands[i].w1), 576);
                    pcm.insert(pcm.end(), g.begin(), g.end());
                }
        }
        mpeg_stop();
        update();
        mpeg_stream.tablesLoaded = 1;  // as the fixture has them
        return pcm;
    };
    std::vector<s16> alone = play("speech.mp3", 12);
    ASSERT_EQ(alone.size(), 4u * 576);
    play("stereo.mp3", 9);
    EXPECT_EQ(play("speech.mp3", 12), alone);
    play("speech.mp3", 7);
    EXPECT_EQ(play("speech.mp3", 12), alone);
}

// A line cut off mid-way leaves its filter in the middle of its sound too:
// the next line's filter starts from silence, not from that line's tail.
TEST_F(MpegPlayer, EveryStreamStartsItsFilterFromSilence) {
    // The mix a filtered mono stream leaves in main left, sub-frame by sub-frame.
    auto play = [&](int subFrames) {
        mpeg_setFilter(10, 11000);  // the speech lines' filter
        place(fixture("speech.mp3"));
        std::vector<s16> mix;
        int filters = 0;
        for (int k = 0; k < 5 + subFrames; k++) {
            SubFrame f = update();
            if (f.result == 0) continue;
            std::vector<alist_test::Cmd> list;
            for (const AudioCommand& c : f.commands) {
                list.push_back({c.w0, c.w1});
                filters += op(c) == ACMD_POLEF;
            }
            alist_test::run_list(list);
            std::vector<s16> main = alist_test::samples_at(alist_test::work(0x4F0 + SYNTH_MAIN_LEFT), SYNTH_SUBFRAME);
            mix.insert(mix.end(), main.begin(), main.end());
        }
        EXPECT_EQ(filters, subFrames);
        mpeg_stop();
        update();
        mpeg_stream.tablesLoaded = 1;  // as the fixture has them
        return mix;
    };
    std::vector<s16> alone = play(12);
    ASSERT_GT(alone.size() - (size_t)std::count(alone.begin(), alone.end(), 0), 1000u);
    play(7);  // stopped while it sounds
    EXPECT_EQ(play(12), alone);
}

namespace {

// Runs a sub-frame's commands over main and effect buffers still full of an
// earlier sub-frame's mix: what of it is left in main, and in the effect
// buffers, in samples.
struct Leftover {
    size_t main, aux;  // samples of the old mix
    size_t sound;      // samples in main that are not silent
};
Leftover run_over_old_mix(const SubFrame& f) {
    const u32 base = 0x4F0;  // buffer fields count from here in the game's microcode
    const s16 old = 0x5A5A;
    // Buffer A too: the last voice's samples.
    for (u32 at = 0; at < SYNTH_BUFFER_BYTES; at += 2) alist_test::put16(alist_test::work(base + at), old);
    for (u32 at = SYNTH_MAIN_LEFT; at < SYNTH_AUX_LEFT + SYNTH_FRAME_BYTES; at += 2)
        alist_test::put16(alist_test::work(base + at), old);
    std::vector<alist_test::Cmd> list;
    for (const AudioCommand& c : f.commands) list.push_back({c.w0, c.w1});
    if (!list.empty()) alist_test::run_list(list);
    std::vector<s16> main = alist_test::samples_at(alist_test::work(base + SYNTH_MAIN_LEFT), SYNTH_FRAME_BYTES / 2);
    std::vector<s16> aux = alist_test::samples_at(alist_test::work(base + SYNTH_AUX_LEFT), SYNTH_FRAME_BYTES / 2);
    return {(size_t)std::count(main.begin(), main.end(), old), (size_t)std::count(aux.begin(), aux.end(), old),
            main.size() - (size_t)std::count(main.begin(), main.end(), 0)};
}

}  // namespace

// The sub-frame in which the data ends holds the last granule's remainder
// and then silence, not the last granule's start played again.
TEST_F(MpegPlayer, TheLastSubFrameEndsInSilence) {
    for (const char* name : {"sweep.mp3", "stereo.mp3"}) {  // both end while they sound
        memset(audio_hle_state()->mp3_buffer, 0, HLE_MP3_WORK_SIZE);
        place(fixture(name));
        SubFrame last;
        for (int k = 0; k < 400 && mpeg_stream.state != MPEG_STOPPING; k++) {
            last = update();
            std::vector<alist_test::Cmd> list;
            for (const AudioCommand& c : last.commands) list.push_back({c.w0, c.w1});
            if (!list.empty()) alist_test::run_list(list);  // the granules' synthesis
        }
        ASSERT_EQ(mpeg_stream.state, MPEG_STOPPING) << name;
        std::vector<std::pair<u32, u32>> l = loads(last);
        ASSERT_FALSE(l.empty()) << name;
        u32 r = l[0].first;  // the remainder, still sounding
        ASSERT_LT(r, (u32)SYNTH_SUBFRAME) << name;
        run_over_old_mix(last);
        for (u32 side : {(u32)SYNTH_MAIN_LEFT, (u32)SYNTH_MAIN_RIGHT}) {
            std::vector<s16> main = alist_test::samples_at(alist_test::work(0x4F0 + side), SYNTH_SUBFRAME);
            EXPECT_LT(std::count(main.begin(), main.begin() + r, 0), (long)r / 2) << name;  // the remainder sounds
            EXPECT_EQ(std::count(main.begin() + r, main.end(), 0), (long)(SYNTH_SUBFRAME - r))
                << name << (side == SYNTH_MAIN_LEFT ? " left" : " right");
        }
        mpeg_stop();
        update();
        mpeg_stream.tablesLoaded = 1;  // as the fixture has them
    }
}

// A sub-frame for which the stream answers 1 is the stream's to open: the
// caller clears nothing, so no earlier mix may stay in main or in the effect
// buffers (the voices' effect sends are added there next).
TEST_F(MpegPlayer, ASubFrameTheStreamOpensHoldsNothingOfTheLastMix) {
    memset(audio_hle_state()->mp3_buffer, 0, HLE_MP3_WORK_SIZE);
    place(fixture("stereo.mp3"));
    for (int i = 0; i < 5; i++) update();
    for (int k = 0; k < 12; k++) {
        SubFrame f = update();
        ASSERT_EQ(f.result, 1);
        Leftover left = run_over_old_mix(f);
        EXPECT_EQ(left.aux, 0u) << "stereo sub-frame " << k;
        if (k > 0) EXPECT_LT(left.main, 8u) << "stereo sub-frame " << k;  // samples of its own
    }
    ASSERT_TRUE(mpeg_stream.stereo);
    mpeg_stop();
    update();
    mpeg_stream.tablesLoaded = 1;  // as the fixture has them
    // A mono stream after it: its first sub-frame has no granule yet, so
    // it is silent (not the last voice's samples left in buffer A).
    place(fixture("speech.mp3"));
    for (int i = 0; i < 5; i++) update();
    SubFrame f = update();
    ASSERT_EQ(f.result, 1);
    Leftover left = run_over_old_mix(f);
    EXPECT_EQ(left.main, 0u);
    EXPECT_EQ(left.aux, 0u);
    EXPECT_EQ(left.sound, 0u);
}

TEST_F(MpegPlayer, VolumeZeroWithARampStopsAfterTheRampAndPansAreClamped) {
    place(fixture("speech.mp3"));
    for (int i = 0; i < 8; i++) update();
    ASSERT_EQ(mpeg_stream.state, MPEG_PLAYING);
    mpeg_setVolume(0, 11010);
    SubFrame f = update();  // ramps
    EXPECT_EQ(f.result, 1);
    EXPECT_EQ(mpeg_stream.state, MPEG_STOPPING);
    EXPECT_EQ(mpeg_stream.rampLength, 11040);  // rounded up to whole sub-frames
    // The stop waits while map 53 is loaded.
    game_currentMap = 53;
    EXPECT_EQ(update().result, 0);
    EXPECT_EQ(mpeg_stream.state, MPEG_STOPPING);
    game_currentMap = 0;
    EXPECT_EQ(update().result, 0);
    EXPECT_EQ(mpeg_stream.state, MPEG_IDLE);
    EXPECT_EQ(mpeg_getState(), 0);

    struct Case {
        s32 pan, atOnce, current, target;
    } cases[] = {{200, 1, 127, 127}, {-5, 1, 0, 0}, {100, 0, 0, 100}};
    for (const Case& c : cases) {
        mpeg_setPan(c.pan, c.atOnce);
        EXPECT_EQ(mpeg_stream.pan, c.current) << c.pan;
        EXPECT_EQ(mpeg_stream.targetPan, c.target) << c.pan;
    }
    // The glide: 2 a sub-frame, the last step exact.
    mpeg_stream.pan = 95;
    update();
    EXPECT_EQ(mpeg_stream.pan, 97);
    mpeg_stream.pan = 99;
    update();
    EXPECT_EQ(mpeg_stream.pan, 100);
}

TEST_F(MpegPlayer, TextsOfTheStreamReachTheSpeechRing) {
    // A real stream with texts after two of its frames (copyright bit set).
    std::vector<u8> stream = fixture("speech.mp3");
    std::vector<u8> withTexts;
    size_t at = 0;
    int frame = 0;
    while (at + 4 <= stream.size()) {
        // Frame size from the header: 32 kbit/s at 16 kHz, plus padding.
        size_t size = 32000 * 72 / 16000 + (stream[at + 2] >> 1 & 1);
        std::vector<u8> f(stream.begin() + (long)at, stream.begin() + (long)std::min(stream.size(), at + size));
        if (frame == 3 || frame == 5) f[3] |= 0x08;
        withTexts.insert(withTexts.end(), f.begin(), f.end());
        if (frame == 3) withTexts.insert(withTexts.end(), {'l', 'i', 'p', 's', 0});
        if (frame == 5) withTexts.insert(withTexts.end(), {'A', 0});
        at += size;
        frame++;
    }
    ASSERT_EQ(at, stream.size());
    place(withTexts);
    for (int i = 0; i < 40; i++) update();
    u8 buffer[16];
    EXPECT_EQ(speech_readMessages(buffer, sizeof(buffer)), 8);  // 6 bytes rounded up
    EXPECT_STREQ((const char*)buffer, "lips");
    EXPECT_EQ(speech_readMessages(buffer, sizeof(buffer)), 4);
    EXPECT_STREQ((const char*)buffer, "A");
    EXPECT_EQ(speech_readMessages(buffer, sizeof(buffer)), 0);
    EXPECT_EQ(mpeg_stream.state, MPEG_PLAYING);  // the search went on behind each text
}
