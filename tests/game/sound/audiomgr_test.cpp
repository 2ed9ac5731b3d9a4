// The audio manager and set-up on the real scheduler with a builder
// cartridge that holds a synthetic sound bank and sequence table: one audio
// task every second retrace, the frame lengths, the sample cache and the
// bank-record loads.
#include "game/core/heap.h"
#include "game/core/sched.h"
#include "game/sound/audio_setup.h"
#include "game/sound/audiomgr.h"
#include "game/characters/character.h"
#include "game/sound/mpeg_player.h"
#include "game/sound/speech.h"
#include "game/sound/seqplayer.h"
#include "port/audio/rsp_hle/audio_hle.h"
#include "sound_fixture.h"
#include "support/cartridge.h"
#include "support/child.h"
#include "support/game_run.h"
#include "support/mp3_huffman.h"

using namespace sound_test;

namespace {

const u32 kRoot = CART_ASSET_ROOT, kDir2 = kRoot + 0x100, kSound = kRoot + 0x200, kAssets = kRoot + 0x1000;
const u32 kPattern = 0x40000;  // bytes i & 0xFF from here on
const u32 kSoundRecord = 0x48000;  // a sound record with its envelope and key map
const u32 kZeroSoundInstrument = 0x48100;  // an instrument whose one sound offset is 0
const u32 kLines = kRoot + 0x300;  // 2/22: the speech lines (0 none, 1 speech, 2 stereo)

std::vector<u8> bank_file() {
    BigEndian m(64);
    m.w16(0, BANK_FILE_TAG);
    m.w16(2, 1);
    m.w32(4, 8);
    m.w16(8, 2);  // two instruments: 0 in the file, 1 a reference
    m.w32(12, 22020);
    m.w32(16, 0);
    m.w32(20, 28);
    m.w32(24, 0x001205);
    m.w16(28 + 12, 200);  // instrument 0, no sounds
    return m.bytes;
}

std::vector<u8> sequence_table() {
    BigEndian m(4 + 3 * 8);
    m.w16(0, 1);
    m.w16(2, 2);
    m.w32(4, 0x100);  // sequence 0: loop start 100, a note
    m.w32(8, 100);
    m.w32(12, 0x80);
    m.w32(16, 51);  // odd: 52 in the lengths
    // Whatever follows the rows lies inside the 32 bytes the set-up reads.
    m.w32(20, 0x0C0C0C0C);
    m.w32(24, 0x0C0C0C0C);
    return m.bytes;
}

u8* sound_rom() {
    static u8* image = nullptr;
    if (image != nullptr) return image;
    std::string path = test_tmp_dir("audiomgr_" + std::to_string(getpid())) + "/sound.z64";
    Cartridge cart;
    EXPECT_TRUE(cart_create(&cart, path, CART_Z64));
    u32 at = kAssets;
    std::vector<CartDirEntry> sound;
    for (const std::vector<u8>& asset : {bank_file(), std::vector<u8>(256, 1), std::vector<u8>(4096, 2), sequence_table()}) {
        sound.push_back(cart_put_asset(&cart, kSound, at, asset));
        at += 0x2000;
    }
    // The MPEG decoder's Huffman directory, lookup and trees (2/23/4..6),
    // the trees packed.
    mp3_test::HuffmanAssets huffman = mp3_test::huffman_build_assets();
    sound.push_back(cart_put_asset(&cart, kSound, at, huffman.directory));
    sound.push_back(cart_put_asset(&cart, kSound, at + 0x1000, huffman.lookup));
    sound.push_back(cart_put_asset(&cart, kSound, at + 0x6000, huffman.trees, true));
    at += 0xA000;
    cart_put_dir(&cart, kSound, sound);
    std::vector<CartDirEntry> lines = {{0, 0}};
    for (const char* name : {"speech.mp3", "stereo.mp3"}) {
        std::vector<u8> bytes = mp3_test::read_file(std::string(TAMSEL_TEST_SOURCE_DIR) + "/game/sound/fixtures/" + name);
        EXPECT_FALSE(bytes.empty()) << name;
        lines.push_back(cart_put_asset(&cart, kLines, at, bytes));
        at += (u32)(bytes.size() + 0x100) & ~0xFFu;
    }
    cart_put_dir(&cart, kLines, lines);
    std::vector<CartDirEntry> d2(24, CartDirEntry{0, 0});
    d2[22] = {kLines - kDir2, 3 * 8};
    d2[23] = {kSound - kDir2, 7 * 8};
    cart_put_dir(&cart, kDir2, d2);
    cart_put_dir(&cart, kRoot, {{0, 0}, {0, 0}, {kDir2 - kRoot, 24 * 8}});
    std::vector<u8> pattern(0x4000);
    for (u32 i = 0; i < pattern.size(); i++) pattern[i] = (u8)i;
    cart_write(&cart, kPattern, pattern.data(), pattern.size());
    BigEndian rec(64);
    rec.w32(0, 16);
    rec.w32(4, 32);
    rec.w8(12, 64);
    rec.w8(13, 127);
    rec.w32(16, 1000);
    rec.w32(20, 2000);
    rec.w32(24, 3000);
    rec.w8(28, 127);
    rec.w8(36, 60);
    cart_write(&cart, kSoundRecord, rec.bytes.data(), rec.bytes.size());
    BigEndian inst(64);
    inst.w16(12, 200);
    inst.w16(14, 1);
    inst.w32(16, 0);
    inst.w32(24, 0x02000000);  // what the instrument's bytes would give as a sound's wave offset
    cart_write(&cart, kZeroSoundInstrument, inst.bytes.data(), inst.bytes.size());
    BigEndian seq(100);
    seq.w32(0, CSEQ_HEADER_BYTES);
    seq.w32(64, 96);
    const u8 track[] = {0x00, 0xFF, 0x2E, 100, 0x00, 0x10, 0x90, 0x3C, 0x7F, 0x00, 0x00, 0xFF, 0x2F};
    for (u32 k = 0; k < sizeof track; k++) seq.w8(CSEQ_HEADER_BYTES + k, track[k]);
    cart_write(&cart, kAssets + 3 * 0x2000 + 0x100, seq.bytes.data(), seq.bytes.size());
    cart_close(&cart);
    image = cart_map_image(path);
    return image;
}

MessageQueue g_frames;
u32 g_frameMessages[8];

// Runs a body on the sound cartridge after the scheduler and the audio
// manager are set up, with the audio task runner reset before and after.
void run_with_audio_manager(std::function<void()> body) {
    audio_hle_reset();
    game_test_run_on_cart(sound_rom(), [&body] {
        port_os_queue_create(&g_frames, g_frameMessages, 8);
        sched_init(&g_frames);
        audiomgr_init();
        body();
    });
    audio_hle_reset();
}

}  // namespace

TEST(AudioManager, TheAudioThreadSendsOneTaskEveryOtherRetraceAndTheSetUpReadsTheBank) {
    run_with_audio_manager([] {
        // The audio heap after set-up: the stream's blocks first (80, 1088
        // and 8 bytes), then the synthesizer 53536 (buses and reverbs, 40
        // voices, 64 updates), the sample cache 106496, two command lists
        // 49152, three frames 10224, three sequence players 21024 and the
        // sound player 7440, each block rounded to 16 bytes.
        const u8* base = audio_heap.base;
        EXPECT_EQ(mpeg_stream.envelope, base);
        EXPECT_EQ(mpeg_stream.area, base + 80);
        EXPECT_EQ((const u8*)mpeg_stream.filter.state, base + 80 + 1088);
        EXPECT_EQ(audio_heap.size - (audio_heap.current - base), 0x3E000 - 249056);
        EXPECT_EQ(audiomgr_frameNormal, 736u);
        EXPECT_EQ(audiomgr_frameShort, 552u);
        EXPECT_EQ(audiomgr_frameMaximum, 820u);
        ASSERT_NE(audio_bank, nullptr);
        EXPECT_EQ(audio_bank->relocated, 1);
        EXPECT_EQ(audio_bank->sampleRate, 22020);
        EXPECT_EQ(audio_bank->instruments[1], 0x001205u + ((kAssets + 0x2000) << 5));
        EXPECT_EQ(audio_sequenceLengths[0], 100);
        EXPECT_EQ(audio_sequenceLengths[1], 52);
        EXPECT_EQ(audio_sequenceLengths[2], 0);  // beyond the table
        EXPECT_EQ(audio_sequenceTable->entries[1].offset, kAssets + 3 * 0x2000 + 0x80);
        EXPECT_EQ(audio_busInvertReturn[0], 1);  // rear mode, kind 2
        EXPECT_EQ(audio_busStereoReturn[0], 0);

        u64 before = audio_task_count();
        u32 framesBefore = audiomgr_frameCounter;
        port_os_thread_sleep(40ull * PORT_RETRACE_COUNTS);
        u64 tasks = audio_task_count() - before;
        EXPECT_GE(tasks, 19u);
        EXPECT_LE(tasks, 21u);
        EXPECT_NEAR(audiomgr_frameCounter - framesBefore, 20.0, 1.0);

        // The sample cache: a miss reads the block from the even address
        // below; what fits in it is a hit; a range past its end is a miss.
        u32 a = audiomgr_dmaCallback(kPattern + 0x101, 16, 0);
        ASSERT_NE(a, 0u);
        EXPECT_EQ(*port_ram_ptr(0x80000000 | a), 0x01);
        u32 b = audiomgr_dmaCallback(kPattern + 0x100 + 2046, 1, 0);
        EXPECT_EQ(b, a - 1 + 2046);
        u32 c = audiomgr_dmaCallback(kPattern + 0x100 + 2047, 2, 0);
        EXPECT_NE(c, a - 1 + 2047);
        EXPECT_EQ(*port_ram_ptr(0x80000000 | c), (u8)(0x100 + 2047));

        // A sound record named by a reference: read on the first call,
        // there after the completion, back to its reference when released.
        audiomgr_bankDmaNew(nullptr, nullptr);
        u32 slot = ((kSoundRecord / 8) << 8) | 0x3F;  // 64 bytes
        const u32 reference = slot;
        EXPECT_EQ(audiomgr_bankDmaCallback(&slot, 0), nullptr);
        EXPECT_FALSE(slot & 1);
        EXPECT_EQ(audiomgr_bankDmaCallback(&slot, 0), nullptr);  // still reading
        audiomgr_bankDmaComplete();
        Sound* record = (Sound*)audiomgr_bankDmaCallback(&slot, 0);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(synth_address(record->envelope), 16u);  // converted, relocated by its user
        EXPECT_EQ(record->samplePan, 64);
        EXPECT_EQ(((Envelope*)((u8*)record + 16))->decayTime, 2000);
        BankRecordEntry* e = (BankRecordEntry*)(uintptr_t)slot;
        EXPECT_EQ(e->useCount, 2);
        audiomgr_bankRecordRelease(slot);
        audiomgr_bankRecordRelease(slot);
        EXPECT_EQ(slot, reference);
        EXPECT_EQ(audiomgr_bankLists.idle, e);
        audiomgr_bankDmaComplete();  // not an instrument: freed
        EXPECT_EQ(e->record, nullptr);
        // Instrument 0 lives in the bank file: its slot holds its address
        // (even, yet no entry). The record is there at once and use counts
        // leave it and its slot alone.
        u32* inFile = &audio_bank->instruments[0];
        const u32 address = *inFile;
        ASSERT_EQ(address, synth_address(audio_bank) - 8 + 28);
        const Instrument held = *(const Instrument*)(uintptr_t)address;
        EXPECT_EQ(audiomgr_bankDmaCallback(inFile, 1), (void*)(uintptr_t)address);
        audiomgr_bankRecordUse(address);
        audiomgr_bankRecordUnuse(address);
        audiomgr_bankRecordRelease(address);
        EXPECT_EQ(*inFile, address);
        EXPECT_EQ(memcmp(&held, (const void*)(uintptr_t)address, sizeof held), 0);
        EXPECT_EQ(held.bendRange, 200);

        // A sequence loaded on player 0 with its marker, and the wrappers'
        // events on the player's queue.
        ASSERT_EQ(sequence_load(0, 0), 0);
        EXPECT_EQ(audio_loadedSequence[0], 0);
        EXPECT_EQ(sequence_load(0, 2), -1);  // beyond the table
        sequence_saveMarker(0, 1, 100);
        CompactSequence* reader = &audio_sequenceReaders[0];
        SequenceEvent ev;
        cseq_nextEvent(reader, &ev, 1);
        cseq_nextEvent(reader, &ev, 1);
        EXPECT_EQ(ev.type, CSEQ_EVENT_MIDI);
        sequence_gotoMarker(0, 0);
        cseq_nextEvent(reader, &ev, 1);
        EXPECT_EQ(ev.type, CSEQ_EVENT_LOOP_START);
        sequence_setEffectParams(0, 1, 9, 0, 77);
        bool posted = false;
        for (EventItem* item = audio_players[0]->queue.pending; item != nullptr; item = item->next)
            posted |= item->event.type == SEQ_EVENT_BUS_PARAM && item->event.a == (1u | 9u << 8) && item->event.b == 77;
        EXPECT_TRUE(posted);

        // A table row shorter than a sequence's header: its block is only
        // that long, and nothing past it is swapped (the next heap block's
        // header keeps its link back).
        audio_sequenceLengths[1] = 16;
        ASSERT_EQ(sequence_load(0, 1), 0);
        const u32 block = (u32)(uintptr_t)audio_sequenceData[0] - 12;
        const u32 next = heap_blockNext(block);
        ASSERT_NE(next, 0u);
        EXPECT_EQ(heap_blockPrev(next), block);
        EXPECT_EQ(audio_sequenceReaders[0].validTracks, 0u);
    });
}

// Reads that cannot start (all 40 outstanding) hand their entries back: once
// the reads are in, the slots that were refused get theirs.
TEST(AudioManager, RecordReadsThatCannotStartLeaveTheirEntriesFree) {
    run_with_audio_manager([] {
        audiomgr_bankDmaNew(nullptr, nullptr);
        const u32 reference = ((kSoundRecord / 8) << 8) | 0x3F;
        static u32 slots[AUDIO_BANK_READS + 10];
        for (u32& slot : slots) {
            slot = reference;
            EXPECT_EQ(audiomgr_bankDmaCallback(&slot, 0), nullptr);
        }
        for (u32 i = 0; i < AUDIO_BANK_READS + 10; i++) EXPECT_EQ(slots[i] & 1, i < AUDIO_BANK_READS ? 0u : 1u) << i;
        audiomgr_bankDmaComplete();
        for (u32 i = AUDIO_BANK_READS; i < AUDIO_BANK_READS + 10; i++) {
            EXPECT_EQ(audiomgr_bankDmaCallback(&slots[i], 0), nullptr);
            EXPECT_EQ(slots[i] & 1, 0u) << i;
        }
    });
}

// An instrument record's sound offset of 0 names no sound: the conversion
// passes it over, and the relocation leaves it 0 rather than pointing it at
// the instrument itself, whose bytes a note would take for a sound record.
TEST(AudioManager, AnInstrumentsSoundOffsetOfZeroStaysNoSound) {
    run_with_audio_manager([] {
        audiomgr_bankDmaNew(nullptr, nullptr);
        static u32 slot;
        slot = ((kZeroSoundInstrument / 8) << 8) | 0x3F;
        EXPECT_EQ(audiomgr_bankDmaCallback(&slot, BANK_KIND_INSTRUMENT), nullptr);
        audiomgr_bankDmaComplete();
        const Instrument* inst = (const Instrument*)audiomgr_bankDmaCallback(&slot, BANK_KIND_INSTRUMENT);
        ASSERT_NE(inst, nullptr);
        EXPECT_EQ(inst->bendRange, 200);
        ASSERT_EQ(inst->soundCount, 1);
        EXPECT_EQ(inst->sounds[0], 0u);
    });
}

TEST(AudioManager, SpeechLinesStreamFromTheRomThroughTheAudioFrames) {
    // The decoder's tables load from the ROM when the first line opens; the
    // line plays through the audio thread's frames to its end, which frees
    // them again.
    run_with_audio_manager([] {
        EXPECT_EQ(mpeg_playerActive, 1);
        speech_play(0, 32767, 64);  // no asset: nothing plays
        EXPECT_EQ(speech_lastLine, 0);
        EXPECT_EQ(mpeg_stream.state, MPEG_IDLE);
        speech_play(1, 30000, 20);
        EXPECT_EQ(speech_lastLine, 1);
        EXPECT_EQ(mpeg_stream.state, MPEG_STARTING);
        EXPECT_EQ(mpeg_stream.tablesLoaded, 1);
        EXPECT_EQ(mpeg_stream.filter.resonance, 10);  // every line but 210 is filtered
        EXPECT_EQ(mpeg_stream.pan, 20);
        EXPECT_EQ(speech_isPlaying(), 1);
        port_os_thread_sleep(20ull * PORT_RETRACE_COUNTS);
        EXPECT_EQ(mpeg_getState(), MPEG_PLAYING);
        EXPECT_GT(mpeg_stream.synthIndex + mpeg_stream.used, 0);
        // About 3.4 seconds of speech: done within 240 retraces.
        port_os_thread_sleep(240ull * PORT_RETRACE_COUNTS);
        EXPECT_EQ(mpeg_getState(), 0);
        EXPECT_EQ(speech_isPlaying(), 0);
        EXPECT_EQ(mpeg_stream.tablesLoaded, 0);
        EXPECT_EQ(mpeg_decoder.stop, MPEG_STOP_END);
        // From a character: a player's speaks centred at the volume; any
        // other is placed like a sound effect (here far beyond its limit:
        // silent, centred).
        static Character speaker;
        memset(&speaker, 0, sizeof speaker);
        static u8 playerRecord[4];
        speaker.player = playerRecord;
        EXPECT_EQ(speech_playOnCharacter(2, &speaker, 20000, 100, 1000), 1);
        EXPECT_EQ(mpeg_stream.state, MPEG_STARTING);
        EXPECT_EQ(mpeg_stream.targetVolume, 20000);
        EXPECT_EQ(mpeg_stream.pan, 64);
        mpeg_stream.pan = 10;
        speaker.player = nullptr;
        speaker.posX = 100000.0f;
        EXPECT_EQ(speech_playOnCharacter(2, &speaker, 20000, 100, 1000), 1);
        EXPECT_EQ(mpeg_stream.targetVolume, 0);
        EXPECT_EQ(mpeg_stream.pan, 64);
        mpeg_stop();
    });
}
