// The sequence player on the synthesizer with a hand-built sequence and
// bank: program change, notes, tempo, controllers and a channel fade, with
// the voices' PCM through the interpreter; pitch bend, the channel mask
// and the sustain pedal.
#include <algorithm>
#include <cstdlib>

#include "game/sound/mpeg_player.h"
#include "game/sound/seqplayer.h"
#include "sound_player_fixture.h"
#include "synth_frame.h"

using namespace sound_test;

namespace {

enum : u32 {
    PLAYER = 0x0100,
    SEQUENCE = 0x58000,
    TASK_AREA = 0x80000,
};

// A bank of one instrument with one looping sound over every key.
Bank* make_bank() {
    u8* at = area(RECORDS);
    Bank* bank = (Bank*)at;
    Instrument* inst = (Instrument*)(at + 0x40);
    bank->instrumentCount = 1;
    bank->instruments[0] = synth_address(inst);
    *inst = {100, 64, 5, 1, 0, 0, 0, 0, 0, 0, 0, 0, 200, 1, {}};
    Sound* s = (Sound*)(at + 0x80);
    Envelope* e = (Envelope*)(at + 0xA0);
    KeyMap* k = (KeyMap*)(at + 0xC0);
    WaveTable* w = (WaveTable*)(at + 0xD0);
    AdpcmBook* book = (AdpcmBook*)(at + 0x100);
    AdpcmLoop* loop = (AdpcmLoop*)(at + 0x140);
    *e = {0, ENVELOPE_HOLD, 20000, 127, 127, {}};
    *k = {0, 127, 0, 127, 60, 0};
    book->order = 2;
    book->predictors = 1;
    const s16 coefficients[16] = {-1800, -1500, -1100, -700, -350, -50, 200, 380,
                                  3600,  2400,  1300,  400,  -250, -650, -850, -900};
    memcpy(book->book, coefficients, sizeof coefficients);
    std::mt19937 rng(34);
    for (u32 i = 0; i < 64 * 9; i++) area(SAMPLES)[i] = (u8)(i % 9 == 0 ? 0x90 : rng());
    *loop = {16, 1000, ADPCM_LOOP_FOREVER, {}};
    *w = {AREA + SAMPLES, 64 * 9, WAVE_ADPCM, 1, 0, 0, loop, book, 0};
    *s = {e, k, w, 64, 127, 1, 0};
    inst->sounds[0] = synth_address(s);
    return bank;
}

// Tracks 0, 1, ...: the bytes given, each ended by the end of its track.
u8* place_sequence(const std::vector<std::vector<u8>>& tracks, u32 division, u32* size) {
    std::vector<u8> block(CSEQ_HEADER_BYTES, 0);
    for (size_t t = 0; t < tracks.size(); t++) {
        if (tracks[t].empty()) continue;
        u32 at = (u32)block.size();
        memcpy(&block[4 * t], &at, 4);
        block.insert(block.end(), tracks[t].begin(), tracks[t].end());
        block.insert(block.end(), {0x00, 0xFF, 0x2F});
    }
    memcpy(&block[64], &division, 4);
    memcpy(area(SEQUENCE), block.data(), block.size());
    *size = (u32)block.size();
    return area(SEQUENCE);
}

class SequencePlayer : public SoundArea {
protected:
    AudioHeap heap;
    SynthConfig config = {};
    Synthesizer* synth = nullptr;
    SeqPlayer* player = nullptr;
    CompactSequence seq;

    void SetUp() override {
        SoundArea::SetUp();
        synth = start_synth(&heap, &config, 8);
        player = (SeqPlayer*)area(PLAYER);
        SeqPlayerConfig pc = {8, 64, 16, 0, {}, &heap, nullptr, nullptr, nullptr};
        seqplayer_new(player, &pc);
        seqplayer_setBank(player, make_bank());
    }
    void TearDown() override { synth_close(); }

    void start(const std::vector<std::vector<u8>>& tracks, u32 division = 96) {
        u32 size;
        u8* block = place_sequence(tracks, division, &size);
        cseq_new(&seq, block, size);
        seqplayer_setSeq(player, &seq);
        seqplayer_play(player);
    }

    // One frame through the interpreter; the largest sample magnitude.
    s32 frame() {
        std::vector<s16> out = run_synth_frame(COMMANDS, OUTPUT, TASK_AREA);
        audio_hle_reset();
        s32 peak = 0;
        for (s16 v : out) peak = std::max(peak, (s32)std::abs(v));
        return peak;
    }
};

}  // namespace

TEST_F(SequencePlayer, ASequencePlaysWithTempoControllersAndAChannelFade) {
    start({{0x00, 0xC0, 0x00,              // program 0
           0x00, 0xB0, 0x07, 0x7F,        // volume 127
           0x00, 0x90, 0x3C, 0x7F, 0x00,  // note 60, no duration
           0x60, 0xFF, 0x51, 0x07, 0xA1, 0x20,  // tempo 500000 after a quarter note
           0x00, 0xB0, 0xFD, 0x0A,        // fade time 10 (1000 ticks)
           0x00, 0xB0, 0xFF, 0x00,        // fade to 0
           0x83, 0x60, 0x80, 0x3C, 0x00}}, // note-off 480 ticks later
          480);
    EXPECT_EQ(seqplayer_getState(player), SEQ_STOPPED);
    std::vector<s32> peaks;
    for (u32 f = 0; f < 12; f++) peaks.push_back(frame());
    EXPECT_EQ(seqplayer_getState(player), SEQ_PLAYING);
    ASSERT_NE(player->active, nullptr);
    EXPECT_EQ(player->channels[0].instrument, (Instrument*)(uintptr_t)player->bank->instruments[0]);
    // The tempo: 500000 microseconds a quarter note at 480 ticks.
    EXPECT_EQ(player->tempo, 1041);
    EXPECT_NEAR(seqplayer_getTempo(player), 499680, 1);
    EXPECT_GT(peaks[1], 1000);
    // The fade: down by 25 a step every 100 x 1041 x 25 / 25.5 microseconds.
    EXPECT_LT(player->channels[0].currentLevel, 255);
    EXPECT_EQ(player->channels[0].targetLevel, 0);
    EXPECT_NEAR(player->channels[0].fadeStep, 25.5f, 1e-4);
    u8 level = player->channels[0].currentLevel;
    for (u32 f = 0; f < 100 && player->channels[0].currentLevel != 0; f++) frame();
    EXPECT_EQ(player->channels[0].currentLevel, 0);
    EXPECT_LT(player->channels[0].currentLevel, level);
    EXPECT_FALSE(player->channelMask & 1);  // a level of 0 is inaudible
    for (u32 f = 0; f < 60; f++) frame();
    EXPECT_EQ(frame(), 0);
    EXPECT_EQ(seqplayer_getState(player), SEQ_STOPPED);
    EXPECT_EQ(player->active, nullptr);
    EXPECT_EQ(player->channels[0].instrument, nullptr);  // given back at the stop
}

TEST_F(SequencePlayer, PitchBendMaskAndSustainActOnTheChannelsVoices) {
    // A track's channel is its number: track 1 plays on channel 1.
    start({{},
           {0x00, 0xC0, 0x00,              // program 0
            0x00, 0xB0, 0x40, 0x40,        // sustain down: 64 is the lowest value that holds
            0x00, 0x90, 0x40, 0x7F, 0x00,  // note 64
            0x00, 0xE0, 0x00, 0x00,        // pitch bend to the bottom
            0x10, 0x80, 0x40, 0x00,        // note-off while held
            0x87, 0x00, 0xB0, 0x07, 0x7F}, // a long tail
           {0x60, 0x90, 0x30, 0x7F, 0x10,  // track 2: a masked channel's note with a duration
            0x87, 0x00, 0xB0, 0x07, 0x7F}},
          96);
    frame();  // the sequence is set: every channel audible
    player->channelMask = (u16)~(1u << 2);
    for (u32 f = 0; f < 4; f++) frame();
    EXPECT_NEAR(player->channels[1].pitchBend, synth_centsToRatio(-200), 1e-6);
    ASSERT_NE(player->active, nullptr);
    EXPECT_EQ(player->active->noteState, 4);  // released while held: still sounding
    EXPECT_EQ(player->active->next, nullptr);  // the masked note did not sound
    EXPECT_EQ(seqplayer_lastDuration[2], player->tempo * 0x10);
    seqplayer_sendMidi(player, 0, 0xB1, 0x40, 0x3F);  // pedal up at 63: the note is released
    frame();
    EXPECT_EQ(player->active->noteState, 3);
    EXPECT_EQ(player->active->envelopePhase, 3);
    // A sounding note is held by the pedal at 64 and let go at 63.
    seqplayer_sendMidi(player, 0, 0x91, 0x41, 0x7F);
    frame();
    auto note65 = [&] {
        for (SeqVoice* v = player->active; v != nullptr; v = v->next)
            if (v->key == 0x41) return v;
        return (SeqVoice*)nullptr;
    };
    ASSERT_NE(note65(), nullptr);
    const struct {
        u8 pedal, state;
    } steps[] = {{0x40, 2}, {0x3F, 0}};
    for (const auto& k : steps) {
        seqplayer_sendMidi(player, 0, 0xB1, 0x40, k.pedal);
        frame();
        EXPECT_EQ(note65()->noteState, k.state) << "pedal " << (int)k.pedal;
    }
}

TEST_F(SequencePlayer, PausingAndPlayingResumesAfterTheTimeThatWasLeft) {
    start({{0x00, 0xC0, 0x00, 0x83, 0x60, 0x90, 0x3C, 0x7F, 0x00,  // a note after 480 ticks
            0x83, 0x60, 0x80, 0x3C, 0x00}},
          96);
    frame();
    seqplayer_pause(player);
    frame();
    EXPECT_EQ(seqplayer_getState(player), SEQ_PAUSED);
    s32 saved = player->savedDelay;
    EXPECT_GT(saved, 0);
    for (u32 f = 0; f < 30; f++) frame();
    EXPECT_EQ(player->active, nullptr);
    seqplayer_play(player);
    u32 f = 0;
    for (; f < 40 && player->active == nullptr; f++) frame();
    EXPECT_NEAR(f * 368 * 1000000.0 / 22020, saved, 368 * 1000000.0 / 22020 + 1);
}

// A voice whose note-off comes after the song's end is freed by the stop
// that ends the song; its voice-end event, still pending then, must not free
// it a second time (the free list would loop on itself and the count of
// active voices wrap, so that no note of a later song could sound).
TEST_F(SequencePlayer, ANoteHeldPastTheSongsEndIsFreedOnlyOnce) {
    start({{0x00, 0xC0, 0x00,                // program 0
            0x00, 0x90, 0x3C, 0x7F, 0x60}},  // note 60 for 96 ticks; the track ends at once
          96);
    for (u32 f = 0; f < 40; f++) frame();
    EXPECT_EQ(seqplayer_getState(player), SEQ_STOPPED);
    EXPECT_EQ(player->active, nullptr);
    EXPECT_EQ(player->activeCount, 0);
    std::vector<SeqVoice*> free;
    for (SeqVoice* v = player->freeVoices; v != nullptr && free.size() <= 8; v = v->next) free.push_back(v);
    std::sort(free.begin(), free.end());
    EXPECT_EQ(free.size(), 8u);
    EXPECT_EQ(std::unique(free.begin(), free.end()), free.end());
    // The next song's note sounds.
    start({{0x00, 0xC0, 0x00, 0x00, 0x90, 0x3C, 0x7F, 0x00, 0x87, 0x00, 0x80, 0x3C, 0x00}}, 96);
    s32 peak = 0;
    for (u32 f = 0; f < 4; f++) peak = std::max(peak, frame());
    EXPECT_NE(player->active, nullptr);
    EXPECT_GT(peak, 1000);
}

// A tempo change moves every pending automatic note-off, however many there
// are (a queue holds up to 104 events; note-offs of notes already ended by
// another note-off stay pending): none may be lost, or its note would hold.
TEST_F(SequencePlayer, ATempoChangeMovesEveryPendingNoteOff) {
    SeqPlayer* big = (SeqPlayer*)area(PLAYER + 0x100);
    SeqPlayerConfig pc = {8, 104, 16, 0, {}, &heap, nullptr, nullptr, nullptr};
    seqplayer_new(big, &pc);
    u32 size;
    cseq_new(&seq, place_sequence({{0x00, 0x80, 0x3C, 0x00}}, 96, &size), size);
    seqplayer_setSeq(big, &seq);
    // 96 x 976 microseconds a quarter note: twice the starting 488 a tick.
    seqplayer_post(big, SEQ_EVENT_TEMPO, 96 * 976, 0, 0, 0);
    const u32 offs = 100;
    for (u32 k = 0; k < offs; k++)
        seqplayer_post(big, SEQ_EVENT_NOTE_OFF, seq_midiWord(0x80, (u8)k, 0), 0, 0, 488 * (s32)(100 + k));
    frame();
    EXPECT_EQ(big->tempo, 976);
    std::vector<s32> times;
    s32 time = big->clock;
    for (EventItem* i = big->queue.pending; i != nullptr; i = i->next) {
        time += i->delta;
        if (i->event.type != SEQ_EVENT_NOTE_OFF) continue;
        EXPECT_EQ((u8)(i->event.a >> 8), times.size());
        times.push_back(time);
    }
    ASSERT_EQ(times.size(), offs);
    for (u32 k = 0; k < offs; k++) EXPECT_EQ(times[k], 976 * (s32)(100 + k));
}

// A tempo meta event of 0 microseconds a quarter note leaves one microsecond
// a tick: at 0 every later event would come due at once, and a looping song
// would never let its frame end.
TEST_F(SequencePlayer, ATempoOfZeroIsKeptAtOne) {
    start({{0x00, 0x90, 0x3C, 0x7F, 0x60, 0x80, 0x3C, 0x00}});
    seqplayer_post(player, SEQ_EVENT_TEMPO, 0, 0, 0, 0);
    frame();
    EXPECT_EQ(player->tempo, 1);
}

// A voice's volume: the bank's, the player's, the channel's and the note's
// volumes multiplied in 32 bits, wrapping as the game's own products do when
// a bank's volumes pass their usual ranges (the sound tests run the player
// with signed overflow checked).
TEST(SequencePlayerVolume, AVoicesVolumeProductWrapsIn32Bits) {
    struct Case {
        u8 level;
        s32 want;
    } cases[] = {{127, 31505}, {255, -20357}};
    for (const Case& c : cases) {
        SCOPED_TRACE((int)c.level);
        Sound sound = {};
        sound.sampleVolume = c.level;
        SeqChannel channel = {};
        channel.volume = c.level;
        channel.currentLevel = 255;
        SeqPlayer player = {};
        player.volume = 0x7FFF;
        player.channels = &channel;
        SeqVoice voice = {};
        voice.sound = &sound;
        voice.envelopeVolume = voice.tremoloVolume = voice.velocity = c.level;
        EXPECT_EQ(seqplayer_voiceVolume(&player, &voice), c.want);
    }
}

// A note started while the pedal stands at a value: from 64 up it starts
// held (state 2), below it sounding (state 0).
TEST_F(SequencePlayer, ANoteStartedAtThePedalsThresholdStartsHeld) {
    const struct {
        u8 pedal, state;
    } cases[] = {{0x3F, 0}, {0x40, 2}, {0x41, 2}, {0x7F, 2}, {0x00, 0}};
    start({{}, {0x00, 0xC0, 0x00, 0x87, 0x00, 0xB0, 0x07, 0x7F}}, 96);  // channel 1: program 0, a long tail
    frame();
    u8 key = 0x30;
    for (const auto& c : cases) {
        seqplayer_sendMidi(player, 0, 0xB1, 0x40, c.pedal);
        seqplayer_sendMidi(player, 0, 0x91, key, 0x7F);
        frame();
        SeqVoice* v = player->active;
        while (v != nullptr && v->key != key) v = v->next;
        ASSERT_NE(v, nullptr) << "pedal " << (int)c.pedal;
        EXPECT_EQ(v->noteState, c.state) << "pedal " << (int)c.pedal;
        key++;
    }
}
