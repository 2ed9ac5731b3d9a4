// The compact sequence reader.
//
// A track is a stream of (variable-length delta, event) pairs. Bytes come
// from the track's read pointer, or from its back-reference while bytes are
// left there; 0xFE hh ll cc starts a back-reference of cc bytes at the 0xFE
// minus hhll, and 0xFE 0xFE is one literal 0xFE.
#include "game/sound/cseq.h"

#include <cstring>

#include "game/core/math_convert.h"
#include "port_fpu.h"

enum : u32 { CSEQ_LOG_LINES = 8 };  // fault lines a run; later ones are not shown

u32 cseq_faultLines;

static void cseq_fault(CompactSequence* seq, u32 t, const char* why) {
    if (cseq_faultLines < CSEQ_LOG_LINES)
        port_log("[audio] sequence %p: track %u %s; the track ends there\n", (void*)seq->base, t, why);
    cseq_faultLines++;
}

static bool cseq_inside(const CompactSequence* seq, const u8* p, u32 bytes) {
    return p >= seq->base && (u32)(p - seq->base) <= seq->size && bytes <= seq->size - (u32)(p - seq->base);
}

// One byte of track t; false when it would lie outside the block.
static bool cseq_readByteOf(CompactSequence* seq, u32 t, u8* out) {
    if (seq->backRefLeft[t] != 0) {
        if (!cseq_inside(seq, seq->backRef[t], 1)) return false;
        *out = *seq->backRef[t]++;
        seq->backRefLeft[t]--;
        return true;
    }
    u8* p = seq->track[t];
    if (!cseq_inside(seq, p, 1)) return false;
    if (p[0] != CSEQ_BACK_REFERENCE) {
        seq->track[t] = p + 1;
        *out = p[0];
        return true;
    }
    if (!cseq_inside(seq, p, 2)) return false;
    if (p[1] == CSEQ_BACK_REFERENCE) {
        seq->track[t] = p + 2;
        *out = CSEQ_BACK_REFERENCE;
        return true;
    }
    if (!cseq_inside(seq, p, 4)) return false;
    u32 back = (u32)p[1] << 8 | p[2];
    u8 count = p[3];
    if ((u32)(p - seq->base) < back || count == 0) return false;
    u8* from = p - back;
    if (!cseq_inside(seq, from, count)) return false;
    seq->track[t] = p + 4;
    seq->backRef[t] = from + 1;
    seq->backRefLeft[t] = count - 1;
    *out = from[0];
    return true;
}

static bool cseq_readVarLenOf(CompactSequence* seq, u32 t, u32* out) {
    u32 value = 0;
    for (u32 i = 0; i < 5; i++) {
        u8 b;
        if (!cseq_readByteOf(seq, t, &b)) return false;
        value = (value << 7) | (b & 0x7F);
        if (!(b & 0x80)) {
            *out = value;
            return true;
        }
    }
    return false;  // longer than any 32-bit value
}

// Ends track t: its bit leaves the mask; the event says whether it was the last.
static void cseq_endTrack(CompactSequence* seq, u32 t, SequenceEvent* event) {
    seq->validTracks &= ~(1u << t);
    event->type = seq->validTracks == 0 ? CSEQ_EVENT_END : CSEQ_EVENT_TRACK_END;
}

// The loop end's six bytes at b: initial count, current count, distance back.
static bool cseq_loopEnd(CompactSequence* seq, u32 t, s32 followLoops) {
    bool inBackRef = seq->backRefLeft[t] != 0;
    u8* b = inBackRef ? seq->backRef[t] : seq->track[t];
    if (!cseq_inside(seq, b, 6) || (inBackRef && seq->backRefLeft[t] < 6)) return false;
    u32 distance = (u32)b[2] << 24 | (u32)b[3] << 16 | (u32)b[4] << 8 | b[5];
    if (followLoops && b[1] != 0) {
        // A distance back past the block's start is refused before it makes
        // a pointer, which could otherwise wrap around the address space.
        if (distance > (u32)(b + 6 - seq->base)) return false;
        u8* to = b + 6 - distance;
        if (!cseq_inside(seq, to, 1)) return false;
        if (b[1] != CSEQ_LOOP_FOREVER) b[1]--;
        seq->track[t] = to;
        seq->backRefLeft[t] = 0;
        return true;
    }
    b[1] = b[0];
    if (inBackRef) {
        seq->backRef[t] += 6;
        seq->backRefLeft[t] -= 6;
    } else {
        seq->track[t] += 6;
    }
    return true;
}

// The meta event after 0xFF; false for a read outside the block.
static bool cseq_readMeta(CompactSequence* seq, u32 t, SequenceEvent* event, s32 followLoops) {
    u8 type;
    if (!cseq_readByteOf(seq, t, &type)) return false;
    switch (type) {
    case META_TEMPO:
        event->type = CSEQ_EVENT_TEMPO;
        event->tempo.status = MIDI_META;
        event->tempo.type = META_TEMPO;
        for (u32 i = 0; i < 3; i++)
            if (!cseq_readByteOf(seq, t, &event->tempo.tempo[i])) return false;
        seq->runningStatus[t] = 0;
        return true;
    case META_END_OF_TRACK:
        cseq_endTrack(seq, t, event);
        return true;
    case META_LOOP_START: {
        u8 hi, lo;
        if (!cseq_readByteOf(seq, t, &hi) || !cseq_readByteOf(seq, t, &lo)) return false;
        event->loop.value = (u32)hi << 8 | lo;
        seq->runningStatus[t] = 0;
        event->type = CSEQ_EVENT_LOOP_START;
        return true;
    }
    case META_LOOP_END:
        if (!cseq_loopEnd(seq, t, followLoops)) return false;
        seq->runningStatus[t] = 0;
        event->type = CSEQ_EVENT_LOOP_END;
        return true;
    default:
        // The format has no other meta events and gives no length to skip.
        cseq_fault(seq, t, "holds a meta event the format does not have");
        cseq_endTrack(seq, t, event);
        return true;
    }
}

// The MIDI event whose first byte is `first`.
static bool cseq_readMidi(CompactSequence* seq, u32 t, SequenceEvent* event, u8 first) {
    u8 status, data1;
    if (first & 0x80) {
        status = (u8)(t | (first & 0xF0));
        if (!cseq_readByteOf(seq, t, &data1)) return false;
        seq->runningStatus[t] = status;
    } else {
        status = seq->runningStatus[t];
        data1 = first;
    }
    event->type = CSEQ_EVENT_MIDI;
    event->midi.status = status;
    event->midi.data1 = data1;
    event->midi.data2 = 0;
    event->midi.unused = 0;
    event->midi.duration = 0;
    if ((status & 0xE0) == MIDI_PROGRAM) return true;  // program change, channel pressure
    if (!cseq_readByteOf(seq, t, &event->midi.data2)) return false;
    if ((status & 0xF0) == MIDI_NOTE_ON) {
        u32 duration;
        if (!cseq_readVarLenOf(seq, t, &duration)) return false;
        event->midi.duration = (s32)duration;
    }
    return true;
}

static void cseq_readEvent(CompactSequence* seq, u32 t, SequenceEvent* event, s32 followLoops) {
    u8 first;
    bool ok = cseq_readByteOf(seq, t, &first);
    if (ok) ok = first == MIDI_META ? cseq_readMeta(seq, t, event, followLoops) : cseq_readMidi(seq, t, event, first);
    if (!ok) {
        cseq_fault(seq, t, "reads outside the sequence's bytes");
        cseq_endTrack(seq, t, event);
    }
}

void cseq_new(CompactSequence* seq, u8* block, u32 size) {
    seq->base = block;
    seq->size = size;
    seq->validTracks = 0;
    seq->time = 0;
    seq->lastDelta = 0;
    seq->deltaPending = 1;
    CompactSequenceHeader header = {};
    if (size >= sizeof header) memcpy(&header, block, sizeof header);
    for (u32 t = 0; t < CSEQ_TRACKS; t++) {
        seq->backRef[t] = nullptr;
        seq->backRefLeft[t] = 0;
        seq->runningStatus[t] = 0;
        seq->nextDelta[t] = 0;
        seq->track[t] = nullptr;
        if (header.trackOffsets[t] == 0) continue;
        // The offset is checked before it makes a pointer: one past the
        // block may lie past the end of the address space.
        if (header.trackOffsets[t] < size) seq->track[t] = block + header.trackOffsets[t];
        if (seq->track[t] == nullptr || !cseq_readVarLenOf(seq, t, &seq->nextDelta[t])) {
            cseq_fault(seq, t, "reads outside the sequence's bytes");
            continue;
        }
        seq->validTracks |= 1u << t;
    }
    // Unsigned: the division converted as an unsigned value.
    seq->quarterNotesPerTick = 1.0f / port_fpu_fix_f32_from_u32((float)header.division, header.division, 0);
}

// Takes the last delta off every track once, before the next choice.
static void cseq_applyPending(CompactSequence* seq) {
    if (!seq->deltaPending) return;
    for (u32 t = 0; t < CSEQ_TRACKS; t++)
        if (seq->validTracks & (1u << t)) seq->nextDelta[t] -= seq->lastDelta;
    seq->deltaPending = 0;
}

// The track with the smallest pending delta (the lowest wins ties); -1 when none.
static s32 cseq_firstTrack(const CompactSequence* seq) {
    s32 best = -1;
    for (u32 t = 0; t < CSEQ_TRACKS; t++)
        if ((seq->validTracks & (1u << t)) && (best < 0 || seq->nextDelta[t] < seq->nextDelta[best])) best = (s32)t;
    return best;
}

void cseq_nextEvent(CompactSequence* seq, SequenceEvent* event, s32 followLoops) {
    cseq_applyPending(seq);
    s32 t = cseq_firstTrack(seq);
    u32 delta = 0;
    memset(event, 0, sizeof *event);
    if (t < 0) {
        event->type = CSEQ_EVENT_TRACK_END;
    } else {
        delta = seq->nextDelta[t];
        cseq_readEvent(seq, (u32)t, event, followLoops);
    }
    event->delta = delta;
    seq->lastDelta = delta;
    seq->time += delta;
    // A track that just ended has no delta after its last event.
    if (t >= 0 && (seq->validTracks & (1u << t))) {
        u32 next;
        if (cseq_readVarLenOf(seq, (u32)t, &next)) {
            seq->nextDelta[t] += next;
        } else {
            cseq_fault(seq, (u32)t, "reads outside the sequence's bytes");
            seq->validTracks &= ~(1u << t);
        }
    }
    seq->deltaPending = 1;
}

s32 cseq_nextDeltaTicks(CompactSequence* seq, u32* delta) {
    cseq_applyPending(seq);
    s32 t = cseq_firstTrack(seq);
    if (t < 0) return 0;
    *delta = seq->nextDelta[t];
    return 1;
}

void cseq_saveLocation(const CompactSequence* seq, SequenceMarker* marker) {
    marker->validTracks = seq->validTracks;
    marker->time = seq->time;
    marker->lastDelta = seq->lastDelta;
    memcpy(marker->track, seq->track, sizeof marker->track);
    memcpy(marker->backRef, seq->backRef, sizeof marker->backRef);
    memcpy(marker->backRefLeft, seq->backRefLeft, sizeof marker->backRefLeft);
    memcpy(marker->runningStatus, seq->runningStatus, sizeof marker->runningStatus);
    memcpy(marker->nextDelta, seq->nextDelta, sizeof marker->nextDelta);
}

void cseq_setLocation(CompactSequence* seq, const SequenceMarker* marker) {
    seq->validTracks = marker->validTracks;
    seq->time = marker->time;
    seq->lastDelta = marker->lastDelta;
    memcpy(seq->track, marker->track, sizeof seq->track);
    memcpy(seq->backRef, marker->backRef, sizeof seq->backRef);
    memcpy(seq->backRefLeft, marker->backRefLeft, sizeof seq->backRefLeft);
    memcpy(seq->runningStatus, marker->runningStatus, sizeof seq->runningStatus);
    memcpy(seq->nextDelta, marker->nextDelta, sizeof seq->nextDelta);
    // Markers are taken between events, where the last delta is still to be
    // taken off the tracks.
    seq->deltaPending = 1;
}

void cseq_newMarker(const CompactSequence* from, SequenceMarker* markers, s32 count, s32 first) {
    CompactSequence seq;
    cseq_new(&seq, from->base, from->size);
    // Loop numbers are one byte: no more markers than that can be saved.
    bool saved[256] = {};
    if (count > 256) count = 256;
    for (s32 i = 0; i < count; i++) markers[i].time = 0;
    s32 left = count;
    SequenceMarker snapshot;
    SequenceEvent event;
    while (left > 0) {
        cseq_saveLocation(&seq, &snapshot);
        cseq_nextEvent(&seq, &event, 0);
        s32 n = (s32)(event.loop.value >> 8) - first;
        if (event.type == CSEQ_EVENT_LOOP_START && n >= 0 && n < count && !saved[n]) {
            markers[n] = snapshot;
            saved[n] = true;
            left--;
        }
        if (event.type == CSEQ_EVENT_END || seq.validTracks == 0) break;
    }
}
