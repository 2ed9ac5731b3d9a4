// The synthesis driver and its voices: one voice on a synthetic ADPCM wave
// table gives the expected command list and, through the audio-list
// interpreter, the PCM of a reference computed here; the clients' timing,
// voice stealing and the voice stages' parameters.
#include <algorithm>
#include <cmath>
#include <functional>

#include "game/sound/mpeg_player.h"
#include "game/sound/synth.h"
#include "port/audio/rsp_hle/alist_fixture.h"
#include "sound_fixture.h"

using namespace sound_test;

namespace {

enum : u32 {
    SYNTH_RECORD = 0x0000,
    HEAP = 0x10000,
    HEAP_SIZE = 0x40000,
    WAVE_RECORDS = 0x50000,
    SAMPLES = 0x51003,  // sample data, 3 bytes past an 8-byte boundary
    COMMANDS = 0x60000,
    OUTPUT = 0x70000,
    TASK_AREA = 0x80000,
};

u32 test_dma(u32 romAddress, s32, u32) { return romAddress & 0x1FFFFFFF; }  // "ROM" is RAM here
SynthDmaFn test_dma_new(u32* state) {
    *state = 0;
    return test_dma;
}

AudioCommand* test_pull(s32 time, AudioCommand* c, s32 bus) { return synth_pullBusVoices(time, c, bus); }

// A client whose handler is a test function.
struct TestClient {
    SynthClient client;
    std::function<s32()> run;
};
s32 test_handler(SynthClient* c) { return ((TestClient*)c)->run(); }

class Synth : public SoundArea {
protected:
    Synthesizer* synth = nullptr;
    AudioHeap heap;
    SynthConfig config = {};

    void SetUp() override {
        SoundArea::SetUp();
        synth_close();
        mpeg_playerActive = 0;
        audio_monoMode = audio_narrowMode = audio_surroundMode = 0;
        memset(audio_busStereoReturn, 0, sizeof audio_busStereoReturn);
        memset(audio_busInvertReturn, 0, sizeof audio_busInvertReturn);
        start(4, 1);
    }
    void TearDown() override { synth_close(); }

    void start(s32 voices, s32 buses) {
        synth_close();
        synth_heapInit(&heap, area(HEAP), HEAP_SIZE);
        config = {};
        config.physicalVoices = voices;
        config.updates = 64;
        config.buses = buses;
        config.dmaNew = test_dma_new;
        config.heap = &heap;
        config.outputRate = 22020;
        synth = (Synthesizer*)area(SYNTH_RECORD);
        synth_init(synth, &config);
        synth->output->pull = test_pull;  // the voices alone, no reverb
    }

    AudioCommand* commands() { return (AudioCommand*)area(COMMANDS); }
    // One frame; the number of commands written.
    s32 frame(s32 samples) {
        s32 count = -1;
        AudioCommand* end = synth_buildFrame(commands(), &count, (AREA + OUTPUT) & 0x1FFFFFFF, samples);
        EXPECT_EQ(end - commands(), count);
        return count;
    }
};

// 20 ADPCM frames of predictor entry 0 and a book of order 2.
struct Wave {
    WaveTable* table;
    AdpcmBook* book;
    std::vector<u8> frames;
};

Wave make_wave(u32 count) {
    Wave w;
    w.book = (AdpcmBook*)area(WAVE_RECORDS + 0x100);
    w.book->order = 2;
    w.book->predictors = 1;
    const s16 coefficients[16] = {-1800, -1500, -1100, -700, -350, -50, 200, 380,
                                  3600,  2400,  1300,  400,  -250, -650, -850, -900};
    memcpy(w.book->book, coefficients, sizeof coefficients);
    std::mt19937 rng(32);
    for (u32 f = 0; f < count; f++) {
        w.frames.push_back((u8)((7 + rng() % 4) << 4));  // scale 7..10, entry 0
        for (int i = 0; i < 8; i++) w.frames.push_back((u8)rng());
    }
    memcpy(area(SAMPLES), w.frames.data(), w.frames.size());
    w.table = (WaveTable*)area(WAVE_RECORDS);
    w.table->base = AREA + SAMPLES;
    w.table->length = (s32)w.frames.size() + 5;  // rounded down to whole frames
    w.table->kind = WAVE_ADPCM;
    w.table->loop = nullptr;
    w.table->book = w.book;
    return w;
}


// A client that takes a voice and starts the wave on it at full volume,
// centred, at its own pitch, and asks to be called again only much later.
void play_wave(TestClient* client, SynthVoice* voice, WaveTable* table) {
    client->client = {};
    client->run = [voice, table]() {
        SynthVoiceConfig vc = {5, 0, 0, {}, 0};
        synth_allocVoice(voice, &vc);
        synth_startVoice(voice, table, 0x7FFF, 64, 1.0f, 0.0f, 0, 0, 0, 0);
        return 1000000;
    };
    client->client.handler = test_handler;
    synth_addClient(&client->client);
}

// Runs the frame's list through the interpreter.
void run_commands(AudioCommand* list, s32 count) {
    using namespace alist_test;
    set_ucode_word(0x1AB0140C);
    OSTask* task = (OSTask*)area(TASK_AREA);
    memset(task, 0, sizeof *task);
    task->type = PORT_TASK_AUDIO;
    task->ucode_data = PORT_RAM_BASE + UCODE_DATA;
    task->data_ptr = synth_address(list);
    task->data_size = 8 * (u32)count;
    audio_run_task(task);
}

// The PCM of a voice at pitch 1.0, volume 0x7FFF, pan 64 and no send whose
// k-th input sample is decoded sample stream(k) (past the table: silence).
std::vector<s16> expected_pcm(const Wave& w, u32 samples, const std::function<u32(u32)>& stream) {
    using namespace alist_test;
    s16 history[16] = {};
    std::vector<s16> decoded = ref_adpcm(w.book->book, history, w.frames.data(), (u32)w.frames.size() / 9);
    std::vector<s16> in(4, 0);
    for (u32 k = 0; k < samples + 8; k++) {
        u32 at = stream(k);
        in.push_back(at < decoded.size() ? decoded[at] : 0);
    }
    const s16 g_left = gain_of(23025, 32764), g_right = gain_of(23312, 32764);
    std::vector<s16> expect;
    for (u32 sub = 0; sub < samples / 184; sub++) {
        std::vector<s16> part(in.begin() + 184 * sub, in.end());
        u32 fraction = 0, pos = 0;
        std::vector<s16> v = ref_resample(part, 0x10000, &fraction, &pos);
        for (u32 k = 0; k < 184; k++) {
            expect.push_back(sat((v[k] * g_left) >> 15));
            expect.push_back(sat((v[k] * g_right) >> 15));
        }
    }
    return expect;
}

}  // namespace

// Builds frames of `samples` on the synthesizer, runs them through the
// interpreter and checks the PCM.
#define expect_pcm(w, samples, stream)                                                        \
    do {                                                                                      \
        std::vector<s16> pcm_;                                                                \
        for (u32 done_ = 0; done_ < (samples); done_ += 368) {                                 \
            s32 n_ = frame(368);                                                              \
            audio_hle_reset();                                                                \
            run_commands(commands(), n_);                                                     \
            std::vector<s16> part_ = alist_test::samples_at(area(OUTPUT), 2 * 368);           \
            pcm_.insert(pcm_.end(), part_.begin(), part_.end());                              \
        }                                                                                     \
        std::vector<s16> want_ = expected_pcm(w, (samples), stream);                          \
        EXPECT_EQ(pcm_, want_);                                                               \
        EXPECT_NE(want_[2 * 100], 0);                                                         \
        audio_hle_reset();                                                                    \
    } while (0)

TEST_F(Synth, OneVoiceWritesTheExpectedListAndTheInterpreterMakesTheReferencePcm) {
    Wave w = make_wave(20);  // 320 samples: the second sub-frame runs past the end
    SynthVoice voice = {};
    TestClient client = {{}, [&]() {
                             SynthVoiceConfig vc = {5, 0, 0, {}, 0};
                             EXPECT_EQ(synth_allocVoice(&voice, &vc), 1);
                             synth_startVoice(&voice, w.table, 0x7FFF, 64, 1.0f, 0.0f, 0, 0, 0, 0);
                             return 1000000;
                         }};
    client.client.handler = test_handler;
    synth_addClient(&client.client);
    ASSERT_EQ(frame(368), 26);
    EXPECT_EQ(w.table->length, 180);
    EXPECT_EQ(w.table->used, 1);
    EXPECT_EQ(client.client.dueTime, 22020);

    PhysicalVoice* pv = voice.pvoice;
    ASSERT_NE(pv, nullptr);
    const u32 a = (AREA + SAMPLES) & 0x1FFFFFFF;
    const u32 book = phys(w.book) + 8, state = phys(pv->adpcmState), resample = phys(pv->resampleState);
    const u32 env = phys(pv->envMixState), out = (AREA + OUTPUT) & 0x1FFFFFFF;
    const u32 pitch = 0x8000u << 14;
    std::vector<std::pair<u32, u32>> want = {
        {0x020004E0, 736}, {0x020007C0, 736},  // clear main and auxiliary
        {0x0B000020, book},
        {0x04000000 | (14 << 15), a & ~7u},  // 108 bytes from 3 past a boundary
        {0x01000000 | state, (384u << 16) | (1u << 28) | (3 << 12) | 0x170},
        {0x05000000 | resample, (0x190 << 2) | (1u << 30) | pitch},
        {0x09060000 | 23025, (32764u << 16) | 0},
        {0x09040000 | 23312, 0x7FFFFFFF},
        {0x09000000 | 23025, 0x7FFFFFFF},
        {0x03010000 | 23312, env},
        {0x0C007FFF, (0x7C0 << 16) | 0x650}, {0x0C007FFF, (0x7C0 << 16) | 0x4E0},  // the bus's return
        {0x0D000000, 0}, {0x062E0000, out},
        // The second sub-frame: 8 samples left in the last frame, 8 more
        // frames up to the end (72 bytes, 7 past a boundary), 48 of silence.
        {0x020004E0, 736}, {0x020007C0, 736},
        {0x0B000020, book},
        {0x04000000 | (10 << 15), (a + 108) & ~7u},
        {0x01000000 | state, (256u << 16) | (7 << 12) | 0x170},
        {0x02000290, 96},
        {0x05000000 | resample, (0x180 << 2) | pitch},
        {0x03000000, env},
        {0x0C007FFF, (0x7C0 << 16) | 0x650}, {0x0C007FFF, (0x7C0 << 16) | 0x4E0},
        {0x0D000000, 0}, {0x062E0000, out + 736},
    };
    std::vector<std::pair<u32, u32>> got;
    for (s32 i = 0; i < 26; i++) got.push_back({commands()[i].w0, commands()[i].w1});
    EXPECT_EQ(got, want);


    // Through the interpreter.
    audio_hle_reset();
    run_commands(commands(), 26);
    std::vector<s16> want_pcm = expected_pcm(w, 368, [](u32 k) { return k; });
    EXPECT_EQ(alist_test::samples_at(area(OUTPUT), 2 * 368), want_pcm);
    EXPECT_NE(want_pcm[2 * 300], 0);
    EXPECT_EQ(want_pcm[2 * 367], 0);  // past the wave's end
    audio_hle_reset();
}

TEST_F(Synth, ALoopedVoicePlaysItsLoopOverAndOverFromTheLoopState) {
    Wave w = make_wave(12);
    s16 history[16] = {};
    std::vector<s16> decoded = alist_test::ref_adpcm(w.book->book, history, w.frames.data(), 12);
    AdpcmLoop* loop = (AdpcmLoop*)area(WAVE_RECORDS + 0x200);
    loop->start = 40;  // inside frame 2: the loop state is that frame
    loop->end = 150;
    loop->count = ADPCM_LOOP_FOREVER;
    memcpy(loop->state, &decoded[32], 32);
    w.table->loop = loop;
    SynthVoice voice = {};
    TestClient client;
    play_wave(&client, &voice, w.table);
    expect_pcm(w, 3 * 368, [](u32 k) { return k < 150 ? k : 40 + (k - 150) % 110; });
    EXPECT_EQ(voice.pvoice->loopCount, ADPCM_LOOP_FOREVER);
}

// A loop that ends at or before its start has no length to repeat: the
// voice plays through to the table's end as an unlooped one.
TEST_F(Synth, ALoopEndingAtOrBeforeItsStartPlaysThrough) {
    for (u32 end : {40u, 39u, 0u}) {
        start(4, 1);
        Wave w = make_wave(12);
        AdpcmLoop* loop = (AdpcmLoop*)area(WAVE_RECORDS + 0x200);
        *loop = {40, end, ADPCM_LOOP_FOREVER, {}};
        w.table->loop = loop;
        SynthVoice voice = {};
        TestClient client;
        play_wave(&client, &voice, w.table);
        SCOPED_TRACE(end);
        expect_pcm(w, 368, [](u32 k) { return k; });
        EXPECT_EQ(voice.pvoice->loopCount, 0u);
    }
}

// A wave table, book or loop that does not lie wholly inside the game's 4 MB
// is not read: the voice is silent, or plays without that record (a voice
// without its book has no loop either).
TEST_F(Synth, WaveRecordsPastTheGameRamAreNotRead) {
    const u32 end = PORT_RAM_BASE + PORT_RAM_SIZE;
    enum Record { NONE, WAVE, BOOK, LOOP };
    const struct Case {
        Record record;
        u32 address;
    } cases[] = {{NONE, 0}, {WAVE, end - 16}, {WAVE, end}, {BOOK, end}, {BOOK, end + 0x100000}, {LOOP, end - 8}, {LOOP, end}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.record << " at " << std::hex << c.address);
        start(4, 1);
        Wave w = make_wave(12);
        AdpcmLoop* loop = (AdpcmLoop*)area(WAVE_RECORDS + 0x200);
        *loop = {40, 150, ADPCM_LOOP_FOREVER, {}};
        w.table->loop = loop;
        WaveTable* table = w.table;
        if (c.record == WAVE) table = (WaveTable*)(uintptr_t)c.address;
        if (c.record == BOOK) w.table->book = (AdpcmBook*)(uintptr_t)c.address;
        if (c.record == LOOP) w.table->loop = (AdpcmLoop*)(uintptr_t)c.address;
        SynthVoice voice = {};
        TestClient client = {{}, [&]() {
                                 SynthVoiceConfig vc = {5, 0, 0, {}, 0};
                                 synth_allocVoice(&voice, &vc);
                                 synth_startVoice(&voice, table, 0x7FFF, 64, 1.0f, 0.0f, 0, 0, 0, 0);
                                 return 1000000;
                             }};
        client.client.handler = test_handler;
        synth_addClient(&client.client);
        frame(368);
        ASSERT_NE(voice.pvoice, nullptr);
        const PhysicalVoice* pv = voice.pvoice;
        EXPECT_EQ(pv->wave, c.record == WAVE ? nullptr : w.table);
        EXPECT_EQ(pv->bookSize, c.record == NONE || c.record == LOOP ? 32u : 0u);
        EXPECT_EQ(pv->loopEnd, c.record == NONE ? 150u : 0u);
    }
}

TEST_F(Synth, ClientsRunWhenDueWithinTheFrameTimedFromTheirDueTimes) {
    EXPECT_EQ(frame(368), 0);  // no client: nothing written
    std::vector<std::pair<int, s32>> runs;
    TestClient a = {{}, [&]() {
                        runs.push_back({1, synth->updateTime});
                        return 10000;  // 220.2 samples at 22020 Hz
                    }};
    TestClient b = {{}, [&]() {
                        runs.push_back({2, synth->updateTime});
                        return 16000;  // 352.32
                    }};
    a.client.handler = b.client.handler = test_handler;
    synth_addClient(&a.client);
    synth_addClient(&b.client);  // added last: first on equal times
    EXPECT_EQ(frame(368), 2 * 6);
    EXPECT_EQ(runs, (std::vector<std::pair<int, s32>>{{2, 0}, {1, 0}, {1, 208}, {2, 352}}));
    EXPECT_EQ(a.client.dueTime, 440);  // from 220, not from the grid's 208
    EXPECT_EQ(b.client.dueTime, 704);
    EXPECT_EQ(synth->updateTime, 432);
    runs.clear();
    frame(368);
    EXPECT_EQ(runs, (std::vector<std::pair<int, s32>>{{1, 432}, {1, 656}, {2, 704}}));
    EXPECT_EQ(synth->currentTime, 736u);
}

TEST_F(Synth, AVoiceOfNoHigherPriorityIsStolenFadedAndItsSuccessorDelayed) {
    start(2, 1);
    TestClient idle = {{}, []() { return 1000000; }};
    idle.client.handler = test_handler;
    synth_addClient(&idle.client);
    SynthVoice low = {}, mid = {}, next = {}, high = {};
    SynthVoiceConfig c3 = {3, 0, 0, {}, 0}, c5 = {5, 0, 0, {}, 0}, c4 = {4, 0, 0, {}, 0};
    ASSERT_EQ(synth_allocVoice(&low, &c3), 1);
    ASSERT_EQ(synth_allocVoice(&mid, &c5), 1);
    PhysicalVoice* taken = low.pvoice;
    ASSERT_EQ(synth_allocVoice(&next, &c5), 1);
    EXPECT_EQ(next.pvoice, taken);
    EXPECT_EQ(low.pvoice, nullptr);
    EXPECT_EQ(taken->owner, &next);
    EXPECT_EQ(taken->stealOffset, SYNTH_STEAL_OFFSET);
    ASSERT_NE(taken->updates, nullptr);
    EXPECT_EQ(taken->updates->type, UPDATE_VOLUME);
    EXPECT_EQ(taken->updates->value, 0u);
    EXPECT_EQ(taken->updates->volumeRamp, SYNTH_STEAL_FADE);
    EXPECT_EQ(taken->updates->time, 0);
    EXPECT_EQ(taken->updates->next->type, UPDATE_STOP);
    EXPECT_EQ(taken->updates->next->time, 552);
    synth_setPan(&next, 10);
    EXPECT_EQ(taken->updatesTail->time, 552);  // after the old sound's stop
    // Nothing is left to steal for priority 4: the stolen voice is busy
    // being taken over and the other has priority 5.
    EXPECT_EQ(synth_allocVoice(&high, &c4), 0);

    // Freed while being taken over: it goes back only when its time comes.
    synth_freeVoice(&next);
    EXPECT_EQ(taken->updatesTail->type, UPDATE_FREE);
    frame(368);
    EXPECT_EQ(synth->freeVoices.head, nullptr);
    frame(368);
    EXPECT_EQ(synth->freeVoices.head, taken);
    EXPECT_EQ(taken->stealOffset, 0);
    EXPECT_EQ(taken->updates, nullptr);
    EXPECT_EQ(synth_allocVoice(&high, &c4), 1);
    EXPECT_EQ(high.pvoice, taken);
}

TEST_F(Synth, TheVoiceStagesHonourPitchLimitsOutputModesOverloadAndFilters) {
    Wave w = make_wave(100);
    SynthVoice voice = {};
    SynthVoiceConfig vc = {5, 0, 0, {}, 0};
    // Changes are posted from the client, at the start of each frame.
    std::function<void()> action;
    TestClient ticker = {{}, [&]() {
                             if (action) action();
                             action = nullptr;
                             return 16712;  // 368 samples
                         }};
    ticker.client.handler = test_handler;
    synth_addClient(&ticker.client);
    ASSERT_EQ(synth_allocVoice(&voice, &vc), 1);
    PhysicalVoice* pv = voice.pvoice;

    // A pitch of 2.5 plays at the resampler's fastest, carrying the fraction.
    action = [&]() { synth_startVoice(&voice, w.table, 0x7FFF, 0, 2.5f, 0.0f, 0, 0, 12, 0); };
    s32 n = frame(368);
    EXPECT_EQ(pv->pitch, 1.99993896484375f);
    EXPECT_EQ(pv->samplePos, 367 + 368);
    u32 resamples = 0, overloads = 0;
    for (s32 i = 0; i < n; i++) {
        u32 op = commands()[i].w0 >> 24;
        if (op == ACMD_RESAMPLE) {
            resamples++;
            EXPECT_EQ((commands()[i].w1 >> 14) & 0xFFFF, 0xFFFEu);
        }
        // Level 12: 26755 / sqrt(13) is below the floor.
        if (op == ACMD_OVERLOAD) {
            overloads++;
            EXPECT_EQ(commands()[i].w1, 7723u << 16 | 13);
        }
    }
    EXPECT_EQ(resamples, 2u);
    EXPECT_EQ(overloads, 2u);

    // Pan: narrow halves it, mono centres it; with both, narrow wins.
    struct Mode {
        u8 mono, narrow;
        s16 pan;
    };
    for (Mode m : {Mode{0, 0, 0}, Mode{1, 0, 64}, Mode{0, 1, 32}, Mode{1, 1, 32}}) {
        audio_monoMode = m.mono;
        audio_narrowMode = m.narrow;
        action = [&]() { synth_setPan(&voice, 0); };
        frame(368);
        EXPECT_EQ(pv->pan, m.pan) << (int)m.mono << (int)m.narrow;
        if (m.pan != 64) continue;
        // Mono at volume 0x7FFF: entry 64 on the left, 63 on the right.
        EXPECT_EQ(pv->leftTarget, (23026 * 0x7FFF * 2) >> 16);
        EXPECT_EQ(pv->rightTarget, (23313 * 0x7FFF * 2) >> 16);
    }
    audio_monoMode = audio_narrowMode = 0;

    // Surround: moving the effect mix's rear bit inverts the phase of the wet
    // gain of a voice on the left half (pan up to 64), of the dry gain on the
    // right.
    audio_surroundMode = 1;
    const struct {
        u8 pan;
        s16 dryPhase, wetPhase;
    } rears[] = {{10, 0, 1}, {64, 0, 1}, {65, 1, 0}, {120, 1, 0}};
    for (const auto& c : rears) {
        action = [&]() { synth_startVoice(&voice, w.table, 0x7FFF, c.pan, 1.0f, 0.0f, 0, 0, 0, 0); };
        frame(368);
        action = [&]() { synth_setFxMix(&voice, 0x80); };
        frame(368);
        EXPECT_EQ(pv->dryGain & 1, c.dryPhase) << (int)c.pan;
        EXPECT_EQ(pv->wetGain & 1, c.wetPhase) << (int)c.pan;
    }
    audio_surroundMode = 0;

    // The bus group's overload: levels of 64 and up overload the main mix,
    // from the sub-frame after the one that applied the level.
    action = [&]() { synth_setOverload(&voice, 70); };
    n = frame(368);
    std::vector<std::pair<u32, u32>> group;
    for (s32 i = 0; i < n; i++)
        if (commands()[i].w0 >> 24 == ACMD_OVERLOAD) group.push_back({commands()[i].w0, commands()[i].w1});
    const u32 word = 9459u << 16 | 8;  // 26755 / sqrt(8)
    EXPECT_EQ(group, (std::vector<std::pair<u32, u32>>{{0x4E0, word}, {0x650, word}}));
}

TEST(SynthFilter, TheCoefficientsFollowTheTwoPoleFormulaAndLowResonanceIsRaised) {
    struct Case {
        s16 cutoff, resonance, stored;
        s32 rate;
    };
    for (Case c : {Case{1000, 5, 10, 22050}, Case{4000, 40, 40, 22020}, Case{30000, 120, 120, 22050}}) {
        FilterState f = {};
        f.cutoff = c.cutoff;
        f.resonance = c.resonance;
        synth_updateFilter(&f, c.rate);
        EXPECT_EQ(f.resonance, c.stored);
        double fc = std::min<double>(c.cutoff + 10, c.rate - 200), q = c.stored / 10.0;
        double k = std::atan(M_PI * fc / c.rate), s = k * std::sqrt(2.0) / q, d = k * k + 1 + s;
        double gain = 26768 - 128 * c.stored;
        const double want[4] = {gain * k * k / d, 2 * gain * k * k / d, -16384 * 2 * (k * k - 1) / d,
                                -16384 * (k * k + 1 - s) / d};
        const int at[4] = {0, 1, 8, 9};
        for (int i = 0; i < 4; i++) EXPECT_NEAR(f.table[at[i]], want[i], 2.0) << c.cutoff << " entry " << at[i];
        EXPECT_EQ(f.table[2] | f.table[7] | f.table[10] | f.table[15], 0);
    }
    FilterState off = {};
    off.table[0] = 99;
    synth_updateFilter(&off, 22050);
    EXPECT_EQ(off.table[0], 99);  // resonance 0: the filter is off
}

TEST(SynthPitch, CentsAndSemitonesBecomeRatios) {
    EXPECT_EQ(synth_centsToRatio(0), 1.0f);
    EXPECT_NEAR(synth_centsToRatio(1200), 2.0f, 2e-4);
    EXPECT_NEAR(synth_centsToRatio(-1200), 0.5f, 1e-4);
    EXPECT_NEAR(synth_semitonesToRatio(12), 2.0f, 2e-4);
    EXPECT_NEAR(synth_semitonesToRatio(-24), 0.25f, 1e-4);
    EXPECT_EQ(synth_centsToRatio(1), 1.0005778f);
    EXPECT_EQ(synth_rampAdvance(100, 7, 50, 0), 100);
    EXPECT_EQ(synth_rampAdvance(100, 16, 50, 0x8000), 100 + 2 * 50 + 1);
}

// A voice taken over and then freed goes back when its free update comes,
// on whichever bus it plays (the voices no player owns any more are pulled
// on every bus), and also when no update is left in the pool to carry the
// free (it goes at once, its pending changes given back): either way lost,
// the physical voice would stay allocated for good.
TEST_F(Synth, AVoiceTakenOverAndFreedComesBack) {
    struct Case {
        s16 bus;
        bool poolEmpty;
    };
    for (Case k : {Case{0, false}, Case{1, false}, Case{0, true}, Case{1, true}}) {
        SCOPED_TRACE(testing::Message() << "bus " << k.bus << (k.poolEmpty ? ", no update left" : ""));
        start(2, 2);
        TestClient idle = {{}, []() { return 16000; }};  // a player's tick
        idle.client.handler = test_handler;
        synth_addClient(&idle.client);
        SynthVoice first = {}, second = {}, next = {};
        SynthVoiceConfig c = {5, k.bus, 0, {}, 0};
        ASSERT_EQ(synth_allocVoice(&first, &c), 1);
        ASSERT_EQ(synth_allocVoice(&second, &c), 1);
        PhysicalVoice* taken = first.pvoice;
        synth_startVoice(&first, nullptr, 1000, 64, 1.0f, 127.0f, 0, 0, 0, 0);
        frame(368);
        ASSERT_EQ(taken->active, 1);
        ASSERT_EQ(synth_allocVoice(&next, &c), 1);
        ASSERT_EQ(next.pvoice, taken);
        if (k.poolEmpty)
            while (synth->freeUpdates != nullptr) synth_setPan(&next, 10);
        synth_freeVoice(&next);
        for (u32 f = 0; f < 3; f++) frame(368);
        EXPECT_EQ(synth->freeVoices.head, taken);
        EXPECT_EQ(taken->updates, nullptr);
        EXPECT_EQ(taken->active, 0);
        EXPECT_EQ(synth->buses[k.bus].voices, second.pvoice);
        u32 updates = 0;
        for (VoiceUpdate* u = synth->freeUpdates; u != nullptr; u = u->next) updates++;
        EXPECT_EQ(updates, 64u);
        SynthVoice again = {};
        EXPECT_EQ(synth_allocVoice(&again, &c), 1);
        EXPECT_EQ(again.pvoice, taken);
    }
}
