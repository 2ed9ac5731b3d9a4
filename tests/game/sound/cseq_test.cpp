// The compact sequence reader on hand-assembled blocks: loops with counts,
// markers, running status with durations, back-references, the order of
// tracks, and tracks that would read outside their block.
#include <sys/mman.h>
#include <unistd.h>

#include "game/sound/cseq.h"
#include "sound_fixture.h"
#include "support/fuzz.h"

using namespace sound_test;

namespace {

typedef std::vector<u8> Bytes;

// A block in native order: the track offsets, the division, the tracks.
u8* place_block(const std::vector<Bytes>& tracks, u32 division, u32* size) {
    Bytes block(CSEQ_HEADER_BYTES, 0);
    for (size_t t = 0; t < tracks.size(); t++) {
        if (tracks[t].empty()) continue;
        u32 at = (u32)block.size();
        memcpy(&block[4 * t], &at, 4);
        block.insert(block.end(), tracks[t].begin(), tracks[t].end());
    }
    memcpy(&block[64], &division, 4);
    memcpy(area(0), block.data(), block.size());
    *size = (u32)block.size();
    return area(0);
}

struct Read {
    s16 type;
    u32 time;
    u8 status, d1, d2;
    s32 duration;
    bool operator==(const Read& o) const {
        return type == o.type && time == o.time && status == o.status && d1 == o.d1 && d2 == o.d2 &&
               duration == o.duration;
    }
};

std::ostream& operator<<(std::ostream& os, const Read& r) {
    return os << "{" << r.type << " t" << r.time << " " << std::hex << (int)r.status << " " << (int)r.d1 << " "
              << (int)r.d2 << std::dec << " dur " << r.duration << "}";
}

// Events up to and including the end of the sequence (at most `limit`).
std::vector<Read> read_all(CompactSequence* seq, s32 follow, size_t limit = 64) {
    std::vector<Read> v;
    SequenceEvent e;
    do {
        cseq_nextEvent(seq, &e, follow);
        Read r = {e.type, seq->time, 0, 0, 0, 0};
        if (e.type == CSEQ_EVENT_MIDI) r = {e.type, seq->time, e.midi.status, e.midi.data1, e.midi.data2, e.midi.duration};
        if (e.type == CSEQ_EVENT_LOOP_START) r.d1 = (u8)(e.loop.value >> 8);
        v.push_back(r);
    } while (e.type != CSEQ_EVENT_END && v.size() < limit);
    return v;
}

const u8 LOOP_NOTE = 0x3C;

// Loop 0 around one note, ended by a loop end whose counts are `count`.
Bytes looped_track(u8 count) {
    Bytes t = {0x00, 0xFF, 0x2E, 0x00, 0x01,                  // loop start 0
               0x0A, 0x93, LOOP_NOTE, 0x64, 0x05,             // note-on, duration 5
               0x0A, 0xFF, 0x2D, count, count, 0, 0, 0, 0,    // loop end
               0x00, 0xFF, 0x2F};
    // Back to the note's delta (offset 5): body at 13, so 13 + 6 - 5 = 14.
    t[18] = 14;
    return t;
}

}  // namespace

TEST_F(SoundArea, ALoopWithCountTwoPlaysThreeTimesAndLeavesItsCountForTheNextStart) {
    u32 size;
    u8* block = place_block({looped_track(2)}, 480, &size);
    CompactSequence seq;
    cseq_new(&seq, block, size);
    EXPECT_FLOAT_EQ(seq.quarterNotesPerTick, 1.0f / 480);
    std::vector<Read> want = {{CSEQ_EVENT_LOOP_START, 0, 0, 0, 0, 0},
                              {CSEQ_EVENT_MIDI, 10, 0x90, LOOP_NOTE, 0x64, 5},
                              {CSEQ_EVENT_LOOP_END, 20, 0, 0, 0, 0},
                              {CSEQ_EVENT_MIDI, 30, 0x90, LOOP_NOTE, 0x64, 5},
                              {CSEQ_EVENT_LOOP_END, 40, 0, 0, 0, 0},
                              {CSEQ_EVENT_MIDI, 50, 0x90, LOOP_NOTE, 0x64, 5},
                              {CSEQ_EVENT_LOOP_END, 60, 0, 0, 0, 0},
                              {CSEQ_EVENT_END, 60, 0, 0, 0, 0}};
    EXPECT_EQ(read_all(&seq, 1), want);
    EXPECT_EQ(block[CSEQ_HEADER_BYTES + 14], 2);  // the current count is back at its start
    cseq_new(&seq, block, size);
    EXPECT_EQ(read_all(&seq, 1), want);
    // Not following: one pass.
    cseq_new(&seq, block, size);
    EXPECT_EQ(read_all(&seq, 0).size(), 4u);
}

TEST_F(SoundArea, AForeverLoopKeepsLoopingAndMarkersReadThroughItOnce) {
    Bytes t = looped_track(CSEQ_LOOP_FOREVER);
    t[3] = 3;  // loop number 3
    u32 size;
    u8* block = place_block({Bytes{}, t}, 96, &size);
    CompactSequence seq;
    cseq_new(&seq, block, size);
    std::vector<Read> got = read_all(&seq, 1, 40);
    EXPECT_EQ(got.size(), 40u);
    EXPECT_EQ(got.back().type, CSEQ_EVENT_MIDI);
    EXPECT_EQ(block[CSEQ_HEADER_BYTES + 14], CSEQ_LOOP_FOREVER);

    SequenceMarker markers[3];
    cseq_newMarker(&seq, markers, 3, 2);  // loops 2, 3 and 4: only 3 exists
    EXPECT_EQ(markers[0].time, 0u);
    EXPECT_EQ(markers[1].validTracks, 2u);
    EXPECT_EQ(markers[1].track[1], block + CSEQ_HEADER_BYTES + 1);  // just before the loop start
    SequenceMarker first[1];
    cseq_newMarker(&seq, first, 1, 3);  // the first loop asked for is the one there
    EXPECT_EQ(first[0].validTracks, 2u);
    EXPECT_EQ(first[0].track[1], block + CSEQ_HEADER_BYTES + 1);
    // Jumping there replays from the loop start with the saved times.
    cseq_setLocation(&seq, &markers[1]);
    SequenceEvent e;
    cseq_nextEvent(&seq, &e, 1);
    EXPECT_EQ(e.type, CSEQ_EVENT_LOOP_START);
    EXPECT_EQ(e.loop.value, 0x0301u);
    EXPECT_EQ(seq.time, 0u);
    cseq_nextEvent(&seq, &e, 1);
    EXPECT_EQ(e.type, CSEQ_EVENT_MIDI);
    EXPECT_EQ(seq.time, 10u);
}

TEST_F(SoundArea, RunningStatusBackReferencesAndTiesReadAsTheFormatSays) {
    Bytes t0 = {0x00, 0xB5, 0x07, 0x64,        // 0: controller 7 = 100 (the stored channel is ignored)
                0x05, 0x92, 0x40, 0x50, 0x81, 0x00,  // 4: note-on, duration 128
                0x03, 0x42, 0x51, 0x03,        // 10: running status: a note-on with duration 3
                0xFE, 0x00, 0x0E, 0x03,        // 14: 3 bytes from offset 0: delta 0, 0xB5, 0x07...
                0x7F,                          // 18: ...the event ends after the reference
                0x00, 0xC1, 0x09,              // program change: one data byte
                0x00, 0xFF, 0x2F};
    Bytes t1 = {0x00, 0xFF, 0x51, 0x07, 0xA1, 0xFE, 0xFE,  // tempo 0x07A1FE, its 0xFE escaped
                0x08, 0xFF, 0x2F};
    u32 size;
    u8* block = place_block({t0, t1}, 480, &size);
    CompactSequence seq;
    cseq_new(&seq, block, size);
    SequenceEvent e;
    cseq_nextEvent(&seq, &e, 1);  // both tracks at 0: track 0 first
    EXPECT_EQ(e.type, CSEQ_EVENT_MIDI);
    EXPECT_EQ(e.midi.status, 0xB0);
    cseq_nextEvent(&seq, &e, 1);
    ASSERT_EQ(e.type, CSEQ_EVENT_TEMPO);
    EXPECT_EQ(e.delta, 0u);
    EXPECT_EQ(e.tempo.tempo[0], 0x07);
    EXPECT_EQ(e.tempo.tempo[1], 0xA1);
    EXPECT_EQ(e.tempo.tempo[2], 0xFE);
    u32 next;
    ASSERT_EQ(cseq_nextDeltaTicks(&seq, &next), 1);
    EXPECT_EQ(next, 5u);
    std::vector<Read> want = {{CSEQ_EVENT_MIDI, 5, 0x90, 0x40, 0x50, 128},
                              {CSEQ_EVENT_MIDI, 8, 0x90, 0x42, 0x51, 3},
                              {CSEQ_EVENT_MIDI, 8, 0xB0, 0x07, 0x7F, 0},
                              {CSEQ_EVENT_MIDI, 8, 0xC0, 0x09, 0, 0},
                              {CSEQ_EVENT_TRACK_END, 8, 0, 0, 0, 0},  // track 1 ends at 8
                              {CSEQ_EVENT_END, 8, 0, 0, 0, 0}};
    EXPECT_EQ(read_all(&seq, 1), want);
    EXPECT_EQ(cseq_nextDeltaTicks(&seq, &next), 0);
}

// A back reference may copy a loop end; its six bytes come from the copy and
// the track goes on after it.
TEST_F(SoundArea, ALoopEndCopiedByABackReferenceIsReadFromTheCopy) {
    Bytes t = looped_track(1);
    t.resize(19);  // loop start, note, loop end (its 0xFF at 11)
    Bytes tail = {0x0A, 0xFE, 0x00, 0x09, 0x08,  // 19: delta 10, the loop end's 8 bytes from 11
                  0x00, 0xFF, 0x2F};
    t.insert(t.end(), tail.begin(), tail.end());
    u32 size;
    u8* block = place_block({t}, 480, &size);
    CompactSequence seq;
    cseq_new(&seq, block, size);
    std::vector<Read> want = {{CSEQ_EVENT_LOOP_START, 0, 0, 0, 0, 0},
                              {CSEQ_EVENT_MIDI, 10, 0x90, LOOP_NOTE, 0x64, 5},
                              {CSEQ_EVENT_LOOP_END, 20, 0, 0, 0, 0},
                              {CSEQ_EVENT_LOOP_END, 30, 0, 0, 0, 0},
                              {CSEQ_EVENT_END, 30, 0, 0, 0, 0}};
    EXPECT_EQ(read_all(&seq, 0), want);
}

TEST_F(SoundArea, ATrackThatWouldReadOutsideItsBlockOrHoldsAnUnknownMetaEventEnds) {
    struct Case {
        const char* name;
        Bytes track;
        const char* line;
    };
    const Case cases[] = {
        {"unknown meta", {0x00, 0xFF, 0x01, 0x03, 0x41, 0x42, 0x43, 0x00, 0xFF, 0x2F}, "meta event"},
        {"runs off the end", {0x00, 0x90, 0x40}, "outside"},
        {"endless delta", {0x00, 0x90, 0x40, 0x40, 0x00, 0x80, 0x80, 0x80, 0x80, 0x80}, "outside"},
        {"reference before the block", {0x00, 0xFE, 0x40, 0x00, 0x02}, "outside"},
        {"loop back before the block", {0x00, 0xFF, 0x2D, 0x01, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0xFF, 0x2F}, "outside"},
        {"loop back past the address space", {0x00, 0xFF, 0x2D, 0x01, 0x01, 0x80, 0x00, 0x10, 0x00, 0x00, 0xFF, 0x2F},
         "outside"},
    };
    cseq_faultLines = 0;  // a run logs only its first faults: this test's are the first
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes other = {0x00, 0x91, 0x30, 0x40, 0x00, 0x05, 0xFF, 0x2F};
        u32 size;
        u8* block = place_block({other, c.track}, 480, &size);  // the faulty track last
        CompactSequence seq;
        testing::internal::CaptureStderr();
        cseq_new(&seq, block, size);
        std::vector<Read> got = read_all(&seq, 1);
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(lines_with(log, c.line), 1) << log;
        EXPECT_EQ(got.back().type, CSEQ_EVENT_END);
        // The other track plays to its end.
        int notes = 0;
        for (const Read& r : got) notes += r.type == CSEQ_EVENT_MIDI && r.status == 0x90 && r.d1 == 0x30;
        EXPECT_EQ(notes, 1);
    }
}

TEST_F(SoundArea, TrackOffsetsPastTheBlockAndTheAddressSpaceEndTheTrack) {
    // Offsets read as unsigned words: past the block and past the end of
    // the address space from it.
    Bytes other = {0x00, 0x91, 0x30, 0x40, 0x00, 0x05, 0xFF, 0x2F};
    const u32 offsets[] = {0x7FFFFFFF, 0xC0000000, 0xFFFFFFF0};
    cseq_faultLines = 0;
    for (u32 offset : offsets) {
        SCOPED_TRACE(offset);
        u32 size;
        u8* block = place_block({other, Bytes{0x00, 0xFF, 0x2F}}, 480, &size);
        memcpy(block + 4, &offset, 4);
        CompactSequence seq;
        testing::internal::CaptureStderr();
        cseq_new(&seq, block, size);
        std::vector<Read> got = read_all(&seq, 1);
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(lines_with(log, "outside"), 1) << log;
        ASSERT_EQ(got.size(), 2u);  // the other track's note, then the end
        EXPECT_EQ(got[0].d1, 0x30);
        EXPECT_EQ(got.back().type, CSEQ_EVENT_END);
    }
}

namespace {

// Reads a mutated block placed against an inaccessible page after it, then
// before it: up to 3000 events, then the markers of its first loops.
void fuzz_read(u8* block, u32 size) {
    CompactSequence seq;
    cseq_new(&seq, block, size);
    read_all(&seq, 1, 3000);
    static SequenceMarker markers[8];
    cseq_newMarker(&seq, markers, 8, 0);
}

void fuzz_sequence(const std::vector<u8>& input) {
    size_t page = (size_t)sysconf(_SC_PAGESIZE), inner = (input.size() + page - 1) / page * page + page;
    u8* map = (u8*)mmap(nullptr, inner + 2 * page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    mprotect(map + page, inner, PROT_READ | PROT_WRITE);
    u8* at_end = map + page + inner - input.size();
    if (!input.empty()) memcpy(at_end, input.data(), input.size());
    fuzz_read(at_end, (u32)input.size());
    if (!input.empty()) memcpy(map + page, input.data(), input.size());
    fuzz_read(map + page, (u32)input.size());
    munmap(map, inner + 2 * page);
}

}  // namespace

// Mutated sequence blocks (disabled by default, see support/fuzz.h): the
// reader stays inside the block and ends.
TEST_F(SoundArea, DISABLED_FuzzSequences) {
    Bytes t0 = {0x00, 0xB5, 0x07, 0x64, 0x05, 0x92, 0x40, 0x50, 0x81, 0x00, 0x03, 0x42, 0x51, 0x03,
                0xFE, 0x00, 0x0E, 0x03, 0x7F, 0x00, 0xC1, 0x09, 0x00, 0xFF, 0x2F};
    Bytes t1 = {0x00, 0xFF, 0x51, 0x07, 0xA1, 0xFE, 0xFE, 0x08, 0xFF, 0x2F};
    std::vector<std::vector<u8>> seeds;
    for (const std::vector<Bytes>& tracks : std::vector<std::vector<Bytes>>{
             {t0, t1}, {Bytes{}, looped_track(2)}, {looped_track(CSEQ_LOOP_FOREVER), t0, t1}}) {
        u32 size;
        u8* block = place_block(tracks, 480, &size);
        seeds.emplace_back(block, block + size);
    }
    EXPECT_EQ(fuzz_run("sequence", seeds, fuzz_sequence, fuzz_ends_normally, 1024).size(), 0u);
}
