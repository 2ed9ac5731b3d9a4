// A synthesizer and its sound player in the test area, with bank 0's
// instrument 0 of four sounds: 1 plain, 2 looping, 3 and 4 plain.
#pragma once

#include "game/sound/mpeg_player.h"
#include "game/sound/sndplayer.h"
#include "sound_fixture.h"

namespace sound_test {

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

inline u32 ram_dma(u32 romAddress, s32, u32) { return romAddress & 0x1FFFFFFF; }
inline SynthDmaFn ram_dma_new(u32* state) {
    *state = 0;
    return ram_dma;
}
// Records are in RAM from the start: the loader hands them out.
inline void* ram_loader(u32* slot, s32) { return synth_isRamPointer(*slot) ? (void*)(uintptr_t)*slot : nullptr; }
inline SynthRecordLoader ram_record_new(void*, Synthesizer*) { return ram_loader; }

struct Records {
    Bank* bank;
    Sound* sounds[SOUNDS];
    Envelope* envelopes[SOUNDS];
};

// Bank 0, instrument 0 with four sounds: 1 plain, 2 looping, 3 and 4 plain.
inline Records make_records() {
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

// A synthesizer in the test area with one bus, its voices loaded through
// the RAM loaders above; every output mode off and no stream playing.
inline Synthesizer* start_synth(AudioHeap* heap, SynthConfig* config, s32 voices) {
    synth_close();
    mpeg_playerActive = 0;
    audio_monoMode = audio_narrowMode = audio_surroundMode = 0;
    synth_heapInit(heap, area(HEAP), HEAP_SIZE);
    *config = {};
    config->physicalVoices = voices;
    config->updates = 64;
    config->buses = 1;
    config->dmaNew = ram_dma_new;
    config->recordNew = ram_record_new;
    config->heap = heap;
    config->outputRate = 22020;
    Synthesizer* synth = (Synthesizer*)area(SYNTH_RECORD);
    synth_init(synth, config);
    synth->output->pull = synth_pullBusVoices;
    return synth;
}

class SoundPlayerArea : public SoundArea {
protected:
    AudioHeap heap;
    SynthConfig config = {};
    Synthesizer* synth = nullptr;
    Records records;

    void SetUp() override {
        SoundArea::SetUp();
        synth = start_synth(&heap, &config, 24);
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

}  // namespace sound_test
