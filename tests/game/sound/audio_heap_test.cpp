// The audio heap's rounding and limit, the event queue's ordering, reserve
// item and flushes, and a bank and a sequence table read from big-endian
// assets and relocated.
#include "game/sound/audio_heap.h"
#include "game/sound/synth_bank.h"
#include "sound_fixture.h"

using namespace sound_test;

TEST_F(SoundArea, TheHeapRoundsBlocksTo16AndRefusesOnlyPastItsEnd) {
    AudioHeap heap;
    synth_heapInit(&heap, area(0), 64);
    u8* a = (u8*)synth_heapAlloc(&heap, 3, 5);
    EXPECT_EQ(a, area(0));
    EXPECT_EQ(heap.current, area(16));
    EXPECT_EQ(synth_heapAlloc(&heap, 1, 49), nullptr);  // 64 bytes: past the end
    EXPECT_EQ(heap.current, area(16));
    EXPECT_EQ(synth_heapAlloc(&heap, 2, 24), area(16));  // ends exactly at the end
    EXPECT_EQ(heap.current, area(64));
    EXPECT_EQ(synth_heapAlloc(&heap, 1, 1), nullptr);
    EXPECT_EQ(heap.count, 0);
}

namespace {

struct Queue {
    EventQueue q;
    EventItem items[4];
    explicit Queue(s32 n = 4) { evtq_new(&q, items, n); }
    void post(s16 type, s32 delay, u32 flags = 0, u32 a = 0) {
        AudioEvent e = {type, 0, a, 0, 0};
        evtq_postEvent(&q, &e, delay, flags);
    }
    // (type, delta) of each pending item, in order.
    std::vector<std::pair<s16, s32>> pending() const {
        std::vector<std::pair<s16, s32>> v;
        for (EventItem* i = q.pending; i != nullptr; i = i->next) v.push_back({i->event.type, i->delta});
        return v;
    }
};

using Pending = std::vector<std::pair<s16, s32>>;

}  // namespace

TEST(EventQueue, EventsKeepTimeOrderAndEqualTimesKeepPostingOrder) {
    Queue a;
    a.post(1, 100);
    a.post(2, 100);
    a.post(3, 50);
    EXPECT_EQ(a.pending(), (Pending{{3, 50}, {1, 50}, {2, 0}}));
    AudioEvent e;
    EXPECT_EQ(evtq_nextEvent(&a.q, &e), 50);
    EXPECT_EQ(e.type, 3);
    EXPECT_EQ(evtq_nextEvent(&a.q, &e), 50);
    EXPECT_EQ(evtq_nextEvent(&a.q, &e), 0);
    EXPECT_EQ(e.type, 2);
    EXPECT_EQ(evtq_nextEvent(&a.q, &e), 0);
    EXPECT_EQ(e.type, EVTQ_NONE);

    Queue b;
    b.post(1, 10);
    b.post(2, 30);
    b.post(3, EVTQ_AFTER_ALL);
    EXPECT_EQ(b.pending(), (Pending{{1, 10}, {2, 20}, {3, 0}}));
    Queue c;
    c.post(4, EVTQ_AFTER_ALL);
    EXPECT_EQ(c.pending(), (Pending{{4, 0}}));
}

TEST(EventQueue, TheLastFreeItemIsTheTicksReserve) {
    Queue a(2);
    a.post(1, 5);
    a.post(2, 5);  // the last item: refused without the flag
    EXPECT_EQ(a.pending(), (Pending{{1, 5}}));
    a.post(3, 7, EVTQ_MAY_USE_LAST | EVTQ_MASK_INTERRUPTS);
    EXPECT_EQ(a.pending(), (Pending{{1, 5}, {3, 2}}));
    a.post(4, 1, EVTQ_MAY_USE_LAST);  // none left at all
    EXPECT_EQ(a.pending().size(), 2u);
    AudioEvent e;
    evtq_nextEvent(&a.q, &e);
    a.post(5, 0, EVTQ_MAY_USE_LAST);  // the item came back
    EXPECT_EQ(a.pending(), (Pending{{5, 0}, {3, 2}}));
}

TEST(EventQueue, AFlushRemovesEveryEventOfTheTypeAndKeepsTheOthersTimes) {
    Queue a;
    a.post(0, 10);
    a.post(2, 15);
    a.post(0, 22);
    EXPECT_EQ(evtq_flushType(&a.q, 0), 10);
    EXPECT_EQ(a.pending(), (Pending{{2, 15}}));
    EXPECT_EQ(evtq_flushType(&a.q, 7), 0);
    // The freed items are usable again.
    a.post(1, 20);
    a.post(1, 1);
    a.post(1, 2, EVTQ_MAY_USE_LAST);
    EXPECT_EQ(a.pending(), (Pending{{1, 1}, {1, 1}, {2, 13}, {1, 5}}));
    // By payload, as the players remove a state's events.
    Queue b;
    b.post(1, 4, 0, 7);
    b.post(1, 4, 0, 8);
    b.post(2, 4, 0, 7);
    EXPECT_EQ(evtq_flushMatching(&b.q, [](const AudioEvent* e, u32 arg) { return e->a == arg; }, 7), 4);
    EXPECT_EQ(b.pending(), (Pending{{1, 4}}));
    EXPECT_EQ(b.q.pending->event.a, 8u);
}

// ---- Banks ----

namespace {

// A bank file: one bank, a percussion instrument, instrument 0 with two
// sounds (ADPCM with loop and book, raw with a loop) and instrument 1 named
// by a reference.
BigEndian bank_file(u16 tag) {
    BigEndian m(304);
    m.w16(0, tag);
    m.w16(2, 1);
    m.w32(4, 8);
    m.w16(8, 2);  // the bank
    m.w32(12, 22050);
    m.w32(16, 40);
    m.w32(20, 64);
    m.w32(24, 0x12301);  // a reference word
    m.w8(40 + 2, 9);     // percussion: priority 9
    m.w16(52, 100);
    m.w16(54, 1);
    m.w32(56, 96);
    for (u32 i = 0; i < 12; i++) m.w8(64 + i, i == 3 ? 0 : (u8)(i + 1));  // instrument 0 (byte 3: relocated)
    m.w16(76, 200);
    m.w16(78, 2);
    m.w32(80, 96);
    m.w32(84, 112);
    m.w32(96, 128);  // sound A
    m.w32(100, 144);
    m.w32(104, 152);
    m.w8(108, 64);
    m.w8(109, 127);
    m.w32(112, 128);  // sound B shares the envelope
    m.w32(116, 144);
    m.w32(120, 176);
    m.w8(124, 30);
    m.w8(125, 90);
    m.w32(128, 1000);  // envelope
    m.w32(132, 0xFFFFFFFF);
    m.w32(136, 5000);
    m.w8(140, 127);
    m.w8(141, 100);
    const u8 keys[6] = {0, 127, 3, 0x21, 60, 0xFB};
    for (u32 i = 0; i < 6; i++) m.w8(144 + i, keys[i]);
    m.w32(152, 0x100);  // ADPCM wave table
    m.w32(156, 900);
    m.w32(164, 200);
    m.w32(168, 244);
    m.w32(172, 0xDEAD);
    m.w32(176, 0x400);  // raw wave table
    m.w32(180, 64);
    m.w8(184, 1);
    m.w32(188, 292);
    m.w32(200, 16);  // ADPCM loop: for ever, with its state
    m.w32(204, 320);
    m.w32(208, 0xFFFFFFFF);
    for (u32 i = 0; i < 16; i++) m.w16(212 + 2 * i, (u32)(s16)(i * 100 - 700) & 0xFFFF);
    m.w32(244, 2);  // book: order 2, one predictor
    m.w32(248, 1);
    for (u32 i = 0; i < 16; i++) m.w16(252 + 2 * i, (u32)(s16)(-i * 33) & 0xFFFF);
    m.w32(292, 8);  // raw loop
    m.w32(296, 32);
    m.w32(300, 3);
    return m;
}

}  // namespace

TEST_F(SoundArea, ABankIsConvertedAndItsRecordsRelocatedFieldByField) {
    BankFile* file = (BankFile*)bank_file(BANK_FILE_TAG).place(0);
    const u32 f = synth_address(file);
    const u32 r = 0x1000 << 5;  // the reference of instrument base 0x1000
    synth_bankSetup(file, 0, 0x1000, 304);

    ASSERT_EQ(file->banks[0], f + 8);
    Bank* bank = (Bank*)(uintptr_t)file->banks[0];
    EXPECT_EQ(bank->instrumentCount, 2);
    EXPECT_EQ(bank->relocated, 1);
    EXPECT_EQ(bank->sampleRate, 22050);
    EXPECT_EQ(bank->percussion, f + 40);
    EXPECT_EQ(bank->instruments[0], f + 64);
    EXPECT_EQ(bank->instruments[1], 0x12301u + r);
    Instrument* drums = (Instrument*)(uintptr_t)bank->percussion;
    EXPECT_EQ(drums->priority, 9);
    EXPECT_EQ(drums->relocated, 1);
    EXPECT_EQ(drums->soundCount, 1);
    EXPECT_EQ(drums->sounds[0], 96 + r);
    Instrument* inst = (Instrument*)(uintptr_t)bank->instruments[0];
    EXPECT_EQ(inst->volume, 1);
    EXPECT_EQ(inst->vibratoDelay, 12);
    EXPECT_EQ(inst->bendRange, 200);
    EXPECT_EQ(inst->sounds[0], 96 + r);
    EXPECT_EQ(inst->sounds[1], 112 + r);
    EXPECT_TRUE(synth_isRamPointer(bank->instruments[0]));
    EXPECT_FALSE(synth_isRamPointer(bank->instruments[1]));

    // The record loader's part: a sound relocated against its record base.
    const u32 samples = 0x00654320;
    Sound* a = (Sound*)area(96);
    Sound* b = (Sound*)area(112);
    synth_soundSetup(a, f, samples);
    synth_soundSetup(b, f, samples);
    synth_soundSetup(a, f, samples);  // relocated once only
    EXPECT_EQ(synth_address(a->envelope), f + 128);
    EXPECT_EQ(synth_address(a->keyMap), f + 144);
    EXPECT_EQ(synth_address(a->wave), f + 152);
    EXPECT_EQ(a->samplePan, 64);
    EXPECT_EQ(a->sampleVolume, 127);
    EXPECT_EQ(a->relocated, 1);
    EXPECT_EQ(a->envelope->attackTime, 1000);
    EXPECT_EQ(a->envelope->decayTime, ENVELOPE_HOLD);
    EXPECT_EQ(a->envelope->releaseTime, 5000);
    EXPECT_EQ(a->envelope->attackVolume, 127);
    EXPECT_EQ(a->envelope->decayVolume, 100);
    EXPECT_EQ(a->keyMap->keyLow, 3);
    EXPECT_EQ(a->keyMap->keyHigh, 0x21);
    EXPECT_EQ(a->keyMap->baseKey, 60);
    EXPECT_EQ(a->keyMap->detune, -5);
    WaveTable* w = a->wave;
    EXPECT_EQ(w->base, 0x100 + samples);
    EXPECT_EQ(w->length, 900);
    EXPECT_EQ(w->kind, WAVE_ADPCM);
    EXPECT_EQ(w->relocated, 1);
    EXPECT_EQ(w->cleared, 0u);
    AdpcmLoop* loop = (AdpcmLoop*)w->loop;
    EXPECT_EQ(synth_address(loop), f + 200);
    EXPECT_EQ(loop->start, 16u);
    EXPECT_EQ(loop->end, 320u);
    EXPECT_EQ(loop->count, ADPCM_LOOP_FOREVER);
    EXPECT_EQ(loop->state[15], 800);
    EXPECT_EQ(synth_address(w->book), f + 244);
    EXPECT_EQ(w->book->order, 2);
    EXPECT_EQ(w->book->predictors, 1);
    EXPECT_EQ(w->book->book[15], -15 * 33);
    WaveTable* raw = b->wave;
    EXPECT_EQ(raw->base, 0x400 + samples);
    EXPECT_EQ(raw->kind, WAVE_RAW16);
    RawLoop* rl = (RawLoop*)raw->loop;
    EXPECT_EQ(synth_address(rl), f + 292);
    EXPECT_EQ(rl->start, 8u);
    EXPECT_EQ(rl->end, 32u);
    EXPECT_EQ(rl->count, 3u);
    EXPECT_EQ(raw->book, nullptr);
}

// The flag byte of a record fresh from the ROM says nothing: a sound whose
// pointers are still offsets is set up whatever the byte holds (left as
// offsets, the next note read its key map at address 0x90).
TEST_F(SoundArea, ASoundWhoseRomFlagByteIsSetIsSetUpAllTheSame) {
    BankFile* file = (BankFile*)bank_file(BANK_FILE_TAG).place(0);
    const u32 f = synth_address(file);
    synth_bankSetup(file, 0, 0x1000, 304);
    Sound* a = (Sound*)area(96);
    for (u8 flag : {1, 2, 0xFF}) {
        SCOPED_TRACE(flag);
        a->envelope = (Envelope*)128;
        a->keyMap = (KeyMap*)144;
        a->wave = (WaveTable*)152;
        a->relocated = flag;
        synth_soundSetup(a, f, 0);
        EXPECT_EQ(synth_address(a->envelope), f + 128);
        EXPECT_EQ(synth_address(a->keyMap), f + 144);
        EXPECT_EQ(synth_address(a->wave), f + 152);
        EXPECT_EQ(a->relocated, 1);
    }
}

TEST_F(SoundArea, AFileWithoutTheB1TagIsConvertedButNotRelocated) {
    BankFile* file = (BankFile*)bank_file(0x4232).place(0);
    synth_bankSetup(file, 0, 0x1000, 304);
    EXPECT_EQ(file->banks[0], 8u);
    Bank* bank = (Bank*)area(8);
    EXPECT_EQ(bank->relocated, 0);
    EXPECT_EQ(bank->percussion, 40u);
    EXPECT_EQ(bank->instruments[0], 64u);
}

TEST_F(SoundArea, TheSequenceTableGetsItsRomBase) {
    BigEndian m(4 + 3 * 8);
    m.w16(0, 7);
    m.w16(2, 3);
    const u32 entries[3][2] = {{0x100, 1235}, {0x600, 40}, {0, 0}};
    for (u32 i = 0; i < 3; i++) {
        m.w32(4 + 8 * i, entries[i][0]);
        m.w32(8 + 8 * i, entries[i][1]);
    }
    SequenceTable* table = (SequenceTable*)m.place(0);
    synth_sequenceTableSetup(table, 0x02000000, 28);
    EXPECT_EQ(table->revision, 7);
    ASSERT_EQ(table->count, 3);
    for (u32 i = 0; i < 3; i++) {
        EXPECT_EQ(table->entries[i].offset, entries[i][0] + 0x02000000) << i;
        EXPECT_EQ(table->entries[i].length, entries[i][1]) << i;
    }
}
