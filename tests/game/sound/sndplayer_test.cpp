// The sound player on the synthesizer: a sound's volume and envelope
// through attack, decay and release; looping sounds; the voiced-sound limit
// and the retries; the state a caller's reference reads.
#include "game/sound/mpeg_pending.h"
#include "game/sound/sndplayer.h"
#include "sound_fixture.h"

using namespace sound_test;

namespace {

enum : u32 {
    SYNTH_RECORD = 0x0000,
    HEAP = 0x10000,
    HEAP_SIZE = 0x40000,
    RECORDS = 0x50000,
    SAMPLES = 0x51000,
    COMMANDS = 0x60000,
    OUTPUT = 0x70000,
    SOUNDS = 4,
};

u32 ram_dma(u32 romAddress, s32, u32) { return romAddress & 0x1FFFFFFF; }
SynthDmaFn ram_dma_new(u32* state) {
    *state = 0;
    return ram_dma;
}
// Records are in RAM from the start: the loader hands them out.
void* ram_loader(u32* slot, s32) { return synth_isRamPointer(*slot) ? (void*)(uintptr_t)*slot : nullptr; }
SynthRecordLoader ram_record_new(void*, Synthesizer*) { return ram_loader; }

struct Records {
    Bank* bank;
    Sound* sounds[SOUNDS];
    Envelope* envelopes[SOUNDS];
};

// Bank 0, instrument 0 with four sounds: 1 plain, 2 looping, 3 and 4 plain.
Records make_records() {
    Records r;
    u8* at = area(RECORDS);
    r.bank = (Bank*)at;
    Instrument* inst = (Instrument*)(at + 0x40);
    r.bank->instrumentCount = 1;
    r.bank->instruments[0] = synth_address(inst);
    inst->soundCount = SOUNDS;
    WaveTable* wave = (WaveTable*)(at + 0x100);
    wave->base = AREA + SAMPLES;
    wave->length = 9 * 200;
    AdpcmBook* book = (AdpcmBook*)(at + 0x140);
    book->order = 2;
    book->predictors = 1;
    wave->book = book;
    for (u32 i = 0; i < SOUNDS; i++) {
        Sound* s = (Sound*)(at + 0x200 + 0x40 * i);
        Envelope* e = (Envelope*)(at + 0x200 + 0x40 * i + 0x10);
        KeyMap* k = (KeyMap*)(at + 0x200 + 0x40 * i + 0x20);
        *e = {100000, i == 1 ? ENVELOPE_HOLD : 50000, 100000, 127, 100, {}};
        *k = {0, 127, 1, 0x02, 60, 0};  // group 1, effect boost 2
        *s = {e, k, wave, 64, 127, 1, 0};
        inst->sounds[i] = synth_address(s);
        r.sounds[i] = s;
        r.envelopes[i] = e;
    }
    return r;
}

class SoundPlayerTest : public SoundArea {
protected:
    AudioHeap heap;
    SynthConfig config = {};
    Synthesizer* synth = nullptr;
    Records records;

    void SetUp() override {
        SoundArea::SetUp();
        synth_close();
        mpeg_playerActive = 0;
        audio_monoMode = audio_narrowMode = audio_surroundMode = 0;
        synth_heapInit(&heap, area(HEAP), HEAP_SIZE);
        config = {};
        config.physicalVoices = 24;
        config.updates = 64;
        config.buses = 1;
        config.dmaNew = ram_dma_new;
        config.recordNew = ram_record_new;
        config.heap = &heap;
        config.outputRate = 22020;
        synth = (Synthesizer*)area(SYNTH_RECORD);
        synth_init(synth, &config);
        synth->output->pull = synth_pullBusVoices;
        records = make_records();
        SndPlayerConfig sc = {64, 64, 20, &heap, 0, 8, 0};
        sndplayer_new(&sc);
    }
    void TearDown() override { synth_close(); }

    void frames(u32 n) {
        for (u32 i = 0; i < n; i++) {
            s32 count;
            synth_buildFrame((AudioCommand*)area(COMMANDS), &count, (AREA + OUTPUT) & 0x1FFFFFFF, 736);
        }
    }
};

}  // namespace

TEST_F(SoundPlayerTest, ASoundGoesThroughAttackDecayAndReleaseAtItsVolume) {
    SoundState* ref = nullptr;
    SoundState* s = sndplayer_play(records.bank, 1, 32767, 64, 1.0f, 10, 0, &ref);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(ref, s);
    EXPECT_EQ(sndplayer_getState(&ref), SOUND_LOADING);
    frames(1);  // loaded and started
    EXPECT_EQ(s->sound, records.sounds[0]);
    EXPECT_EQ(s->state, SOUND_PLAYING);
    EXPECT_EQ(s->priority, 64);
    EXPECT_EQ(s->flags, SOUND_FLAG_STARTED | SOUND_FLAG_VOICED);
    ASSERT_NE(s->voice.pvoice, nullptr);
    PhysicalVoice* pv = s->voice.pvoice;
    // Attack volume 127, sample volume 127, volume 32767, group 32767.
    EXPECT_EQ(pv->volume, 32766);
    EXPECT_EQ(pv->pan, 64);
    EXPECT_EQ(pv->wetGain & ~3, synth_panTable[127 - (10 + 2 * 8)] & ~3);  // the send with the key map's boost
    EXPECT_EQ(sndplayer_voiced, 1);
    // Decay after 100 ms to volume 100, then the stop after 50 ms and the
    // release over 100 ms: the state is free and the reference cleared.
    frames(3);
    EXPECT_EQ(s->sampleVolume, 100);
    EXPECT_EQ(s->state, SOUND_PLAYING);
    frames(5);
    EXPECT_EQ(s->state, SOUND_FREE);
    EXPECT_EQ(ref, nullptr);
    EXPECT_EQ(sndplayer_getState(&ref), 0);
    EXPECT_EQ(sndplayer_voiced, 0);
}

TEST_F(SoundPlayerTest, ALoopingSoundPlaysUntilStoppedAtPriority65) {
    SoundState* ref = nullptr;
    sndplayer_play(records.bank, 2, 20000, 64, 1.0f, 0, 0, &ref);
    frames(20);
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(ref->state, SOUND_PLAYING);
    EXPECT_EQ(ref->priority, 65);
    EXPECT_EQ(ref->voice.priority, 65);
    EXPECT_TRUE(ref->flags & SOUND_FLAG_LOOPING);
    SoundState* s = ref;
    sndplayer_stopLooping();
    frames(1);
    EXPECT_EQ(s->state, SOUND_RELEASING);
    frames(4);
    EXPECT_EQ(s->state, SOUND_FREE);
    EXPECT_EQ(ref, nullptr);
}

TEST_F(SoundPlayerTest, BeyondTheVoicedLimitASoundWaitsThenIsGivenUp) {
    std::vector<SoundState*> refs(21, nullptr);
    for (u32 i = 0; i < 20; i++) sndplayer_play(records.bank, 2, 20000, 64, 1.0f, 0, 0, &refs[i]);
    sndplayer_play(records.bank, 3, 20000, 64, 1.0f, 0, 0, &refs[20]);
    frames(1);
    EXPECT_EQ(sndplayer_voiced, 20);
    ASSERT_NE(refs[20], nullptr);
    EXPECT_EQ(refs[20]->state, SOUND_WAITING);
    frames(4);  // two retries of 33 ms, then it is freed
    EXPECT_EQ(refs[20], nullptr);
    EXPECT_EQ(sndplayer_voiced, 20);
    // Sound number 0 plays nothing; a null state is ignored.
    SoundState* none = (SoundState*)1;
    EXPECT_EQ(sndplayer_play(records.bank, 0, 1, 64, 1.0f, 0, 0, &none), nullptr);
    EXPECT_EQ(none, nullptr);
    sndplayer_stop(nullptr);
    EXPECT_EQ(sndplayer_getState(&none), 0);
}

TEST_F(SoundPlayerTest, AGroupVolumeChangeReachesItsPlayingSounds) {
    SoundState* ref = nullptr;
    sndplayer_play(records.bank, 2, 32767, 64, 1.0f, 0, 0, &ref);
    frames(1);
    ASSERT_NE(ref, nullptr);
    sndplayer_setGroupVolume(1, 16384);
    frames(1);
    // (127 x 127 x 32767 / 16129) x 16384 / 32767 - 1
    EXPECT_EQ(ref->voice.pvoice->volume, 16383);
    sndplayer_setParam(ref, SOUND_EVENT_PAN, 100);
    frames(1);
    EXPECT_EQ(ref->voice.pvoice->pan, 100);
}
