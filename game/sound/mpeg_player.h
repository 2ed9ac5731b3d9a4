// The streamed sound player: one MPEG Layer III stream at a time from the
// ROM, decoded a granule at a time (mpeg.h) and brought into each sub-frame's
// mix by the commands that mpeg_update writes (MP3, LOADBUFF, and for a mono
// stream the filter, volume and envelope commands).
#pragma once

#include "game/sound/mpeg.h"
#include "game/sound/synth.h"

enum MpegState : s32 {
    MPEG_IDLE = 0,
    MPEG_PLAYING = 1,
    MPEG_PAUSED = 2,
    MPEG_STOPPING = 3,
    MPEG_OPENING = 4,
    MPEG_STARTING = 5,
    MPEG_PAUSED_STARTING = 6,
    MPEG_RESUMING = 7,
};

enum : u32 {
    MPEG_ENVELOPE_BYTES = 80,
    MPEG_AREA_BYTES = 1088,       // a channel's synthesis history (the interpreter keeps 1024 bytes there)
    MPEG_FILTER_STATE_BYTES = 8,
    MPEG_CLEARED_BYTES = 160,     // what mpeg_init clears of the record
    MPEG_START_COUNTDOWN = 5,     // sub-frames of prefetching before a start or resume
    MPEG_PREFETCH_BYTES = 2064,
    MPEG_OUTPUT_RATE = 22020,
};

struct MpegStream {
    u32 romAddress;
    MpegDecoder* decoder;
    void* envelope;          // the envelope mixer's state (audio heap)
    s16 panIndex;            // 0..127, 64 the centre
    s16 volume;              // current volume
    s16 leftVolume;          // the envelope's present values
    s16 rightVolume;
    s16 dryGain;
    s16 wetGain;
    u32 leftRate;            // step in the high half, fraction in the low half
    s16 leftTarget;
    s16 pad30;
    u32 rightRate;
    s16 rightTarget;
    s16 volumeUpdate;
    s32 rampPosition;        // samples
    s32 rampLength;
    FilterState filter;
    u32 length;              // stream bytes
    u32 readOffset;
    u8* granule;             // the current granule's buffer
    s32 granuleSamples;      // 576, or 0 when none
    s32 used;                // samples of it already used
    u8* area;                // channel 0's synthesis history, named by MP3ADDY (audio heap)
    s32 synthIndex;          // even, 0..30
    MpegReadFn read;
    MpegTextFn text;
    s32 state;               // MpegState
    s32 targetVolume;
    s32 rampTime;            // samples; with a target of 0 it also asks for a stop
    s16 pan;                 // current pan
    s16 targetPan;
    u8 countdown;
    u8 stereo;
    u8 spare150;
    u8 pad151;
    u32* huffDirectory;      // ROM assets 2/23/4..6
    u8* huffLookup;
    u8* huffTrees;
    u8 tablesLoaded;
    u8 pad165[3];
    float* power;            // game heap
};
static_assert(offsetof(MpegStream, leftRate) == 24);
static_assert(offsetof(MpegStream, rampPosition) == 40);
static_assert(offsetof(MpegStream, filter) == 48);
static_assert(offsetof(MpegStream, length) == 96);
static_assert(offsetof(MpegStream, state) == 132);
static_assert(offsetof(MpegStream, pan) == 144);
static_assert(offsetof(MpegStream, huffDirectory) == 152);
static_assert(sizeof(MpegStream) == 172);

extern MpegStream mpeg_stream;
// Set once the player is set up; the synthesis driver then lets it write
// each sub-frame's opening commands.
extern u8 mpeg_playerActive;

void mpeg_init(AudioHeap* heap);
// 1 when the stream will start, 0 when the decoder's tables cannot be had.
s32 mpeg_open(u32 romAddress, u32 length);
void mpeg_stop();
void mpeg_pause();
void mpeg_resume();
s32 mpeg_getState();
void mpeg_setVolume(s32 volume, s32 rampTime);
void mpeg_setPan(s32 pan, s32 atOnce);
void mpeg_setFilter(s32 resonance, s32 cutoff);
void mpeg_setTextCallback(MpegTextFn text);
void mpeg_setReadCallback(MpegReadFn read);
// 1 when it wrote the sub-frame's opening commands, 0 when the caller writes
// its own (always 184 samples).
s32 mpeg_update(s32 samples, AudioCommand** commands);
s32 mpeg_readRom(void* dst, s32 count, s32 offset);
void mpeg_prefetch();
