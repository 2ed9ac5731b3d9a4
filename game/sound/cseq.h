// Compact MIDI sequences: up to 16 tracks in one block, repeated passages
// replaced by back-references, loop points as meta events and note lengths
// carried by the note-on. The reader merges the tracks into one stream of
// events in time order, and saves and restores its whole position.
//
// Every read stays inside the block's bytes: a track that would read outside
// them, or that holds a meta event the format does not have, ends there with
// a log line.
#pragma once

#include <cstddef>

#include "port.h"

enum : u32 {
    CSEQ_TRACKS = 16,
    CSEQ_HEADER_BYTES = 68,  // 16 track offsets and the division
};

struct CompactSequenceHeader {
    u32 trackOffsets[CSEQ_TRACKS];  // from the start of the block; 0 = no track
    u32 division;                   // ticks per quarter note
};
static_assert(sizeof(CompactSequenceHeader) == CSEQ_HEADER_BYTES);

struct CompactSequence {
    u8* base;
    u32 validTracks;          // one bit per track still playing
    float quarterNotesPerTick;
    u32 time;                 // ticks
    u32 lastDelta;            // ticks
    s32 deltaPending;         // the last delta is still to be taken off every track
    u8* track[CSEQ_TRACKS];
    u8* backRef[CSEQ_TRACKS];
    u8 backRefLeft[CSEQ_TRACKS];
    u8 runningStatus[CSEQ_TRACKS];
    u32 nextDelta[CSEQ_TRACKS];
    u32 size;                 // the block's bytes: every read stays below
};
static_assert(offsetof(CompactSequence, track) == 24);
static_assert(offsetof(CompactSequence, backRefLeft) == 152);
static_assert(offsetof(CompactSequence, nextDelta) == 184);
static_assert(sizeof(CompactSequence) == 252);

struct SequenceMarker {
    u32 validTracks;
    u32 time;
    u32 lastDelta;
    u8* track[CSEQ_TRACKS];
    u8* backRef[CSEQ_TRACKS];
    u8 backRefLeft[CSEQ_TRACKS];
    u8 runningStatus[CSEQ_TRACKS];
    u32 nextDelta[CSEQ_TRACKS];
};
static_assert(sizeof(SequenceMarker) == 236);
static_assert(offsetof(SequenceMarker, nextDelta) == 172);

enum : s16 {
    CSEQ_EVENT_MIDI = 1,
    CSEQ_EVENT_TEMPO = 3,
    CSEQ_EVENT_END = 4,         // the last track ended
    CSEQ_EVENT_TRACK_END = 19,  // a track ended, or no event
    CSEQ_EVENT_LOOP_START = 20,
    CSEQ_EVENT_LOOP_END = 21,
};

enum : u8 {
    MIDI_NOTE_ON = 0x90,
    MIDI_PROGRAM = 0xC0,
    MIDI_META = 0xFF,
    META_TEMPO = 0x51,
    META_END_OF_TRACK = 0x2F,
    META_LOOP_START = 0x2E,
    META_LOOP_END = 0x2D,
    CSEQ_BACK_REFERENCE = 0xFE,
    CSEQ_LOOP_FOREVER = 255,
};

struct SequenceEvent {
    s16 type;
    s16 unused2;
    u32 delta;  // ticks
    union {
        struct {
            u8 status;  // track | status nibble
            u8 data1;
            u8 data2;
            u8 unused;
            s32 duration;  // ticks, note-on only; 0 = no automatic note-off
        } midi;
        struct {
            u8 status;  // MIDI_META
            u8 type;    // META_TEMPO
            u8 unused;
            u8 tempo[3];  // microseconds per quarter note, most significant first
            u8 pad[2];
        } tempo;
        struct {
            u32 unused;
            u32 value;  // the loop number in the high byte
        } loop;
    };
};
static_assert(sizeof(SequenceEvent) == 16);
static_assert(offsetof(SequenceEvent, midi.duration) == 12);
static_assert(offsetof(SequenceEvent, tempo.tempo) == 11);
static_assert(offsetof(SequenceEvent, loop.value) == 12);

// Faults of the run's sequences so far; the first 8 are logged.
extern u32 cseq_faultLines;

// The reader on a block of `size` bytes.
void cseq_new(CompactSequence* seq, u8* block, u32 size);
void cseq_nextEvent(CompactSequence* seq, SequenceEvent* event, s32 followLoops);
// 0 when no track is left, else 1 with the smallest pending delta.
s32 cseq_nextDeltaTicks(CompactSequence* seq, u32* delta);
// Saves, into markers[n - first], the position just before the first loop
// start numbered n, for n in [first, first + count).
void cseq_newMarker(const CompactSequence* seq, SequenceMarker* markers, s32 count, s32 first);
void cseq_setLocation(CompactSequence* seq, const SequenceMarker* marker);
void cseq_saveLocation(const CompactSequence* seq, SequenceMarker* marker);
