// The synthesis library: one synthesizer with a pool of physical voices,
// the effect buses, a pool of time-stamped voice updates and its clients
// (the sequence players and the sound player). Once an audio frame the audio
// manager has it write the frame's audio command list.
//
// Units: synthesizer time in output samples; player time in microseconds;
// volumes 0..32767; pan 0..127 with 64 the centre; the effect byte carries
// the send in bits 0-6 and the rear bit in bit 7.
#pragma once

#include <cstddef>

#include "game/sound/audio_heap.h"
#include "game/sound/synth_bank.h"
#include "port.h"

// One audio command: opcode in the top byte of the first word.
struct AudioCommand {
    u32 w0;
    u32 w1;
};
static_assert(sizeof(AudioCommand) == 8);

// The work-buffer layout that the writers use (offsets the commands name).
enum : u32 {
    SYNTH_SUBFRAME = 184,         // samples of one sub-frame
    SYNTH_BUFFER_BYTES = 368,     // one sub-frame of 16-bit samples
    SYNTH_VOICE_OUT = 0x000,      // resampled voice; effect scratch A; the interleaved result
    SYNTH_DECODE_OUT = 0x170,     // ADPCM output and its loop passes; effect scratch B
    SYNTH_MAIN_LEFT = 0x4E0,
    SYNTH_MAIN_RIGHT = 0x650,
    SYNTH_AUX_LEFT = 0x7C0,       // the effect send; the effect's return
    SYNTH_AUX_RIGHT = 0x930,
    SYNTH_FRAME_BYTES = 736,      // one interleaved stereo sub-frame
};

enum : u32 {
    ACMD_OVERLOAD = 0,
    ACMD_ADPCM = 1,
    ACMD_CLEARBUFF = 2,
    ACMD_ENVMIXER = 3,
    ACMD_LOADBUFF = 4,
    ACMD_RESAMPLE = 5,
    ACMD_SAVEBUFF = 6,
    ACMD_SETVOL = 9,
    ACMD_DMEMMOVE = 10,
    ACMD_LOADADPCM = 11,
    ACMD_MIXER = 12,
    ACMD_INTERLEAVE = 13,
    ACMD_POLEF = 14,
    ACMD_SETLOOP = 15,
};

struct Synthesizer;
struct PhysicalVoice;
struct ReverbEffect;

// Sample data: the RAM address of `length` bytes at the ROM address, or 0.
typedef u32 (*SynthDmaFn)(u32 romAddress, s32 length, u32 state);
// Called once per physical voice with the address of its DMA state word.
typedef SynthDmaFn (*SynthDmaNewFn)(u32* state);
// The bank-record loader: the record a bank slot names (kind 1 instrument,
// 0 sound), or null while it is not there.
typedef void* (*SynthRecordLoader)(u32* slot, s32 kind);
typedef SynthRecordLoader (*SynthRecordNewFn)(void* player, Synthesizer* synth);
typedef void (*SynthRecordFn)(u32 slotValue);

// The output stage's pull: one bus's voices and effect for one sub-frame.
typedef AudioCommand* (*SynthPullFn)(s32 time, AudioCommand* commands, s32 bus);

struct SynthClient;
// Runs the client's due events; the microseconds until it wants to run again.
typedef s32 (*SynthHandlerFn)(SynthClient* client);

struct SynthClient {
    SynthClient* next;
    void* owner;
    SynthHandlerFn handler;
    u32 unused12;
    s32 dueTime;  // samples
};
static_assert(sizeof(SynthClient) == 20);
static_assert(offsetof(SynthClient, dueTime) == 16);

enum : u32 { SYNTH_MAX_BUSES = 2 };

struct SynthConfig {
    s32 virtualVoices;  // not read by the synthesizer
    s32 physicalVoices;
    s32 updates;
    s32 buses;          // clamped to 1..2
    SynthDmaNewFn dmaNew;
    SynthRecordNewFn recordNew;
    SynthRecordFn recordUnuse;
    SynthRecordFn recordUse;
    SynthRecordFn recordRelease;
    u32 sampleBase;     // ROM address of the sample data
    AudioHeap* heap;
    s32 outputRate;
    u8 fxKind[SYNTH_MAX_BUSES];  // 0 none, 6 the bus's own parameters
    u8 unused50[2];
    const s32* fxParams[SYNTH_MAX_BUSES];
};
static_assert(offsetof(SynthConfig, sampleBase) == 36);
static_assert(offsetof(SynthConfig, fxKind) == 48);
static_assert(offsetof(SynthConfig, fxParams) == 52);
static_assert(sizeof(SynthConfig) == 60);

enum : u8 { SYNTH_FX_NONE = 0, SYNTH_FX_CUSTOM = 6 };

// A one- or two-pole filter: its coefficient table goes to LOADADPCM, its
// state to POLEF/IIRF.
struct FilterState {
    s16 cutoff;     // Hz minus 10
    s16 resonance;  // quality factor x 10; 0 off; below 10 counts as 10
    s16 gain;       // the one-pole low-pass's input gain
    s16 unused6;
    s16 table[16];
    s32 flags;      // voice: bit 0 start, bit 1 changed; bus: dirty
    s16* state;     // 8 bytes (left)
};
static_assert(sizeof(FilterState) == 48);
static_assert(offsetof(FilterState, table) == 8);
static_assert(offsetof(FilterState, flags) == 40);

// A filter over both channels (the bus output filter, an effect's low-pass).
struct StereoFilter {
    FilterState f;
    s16* stateRight;  // 8 bytes
    u32 enableCount;  // the bus output filter runs while above 0
};
static_assert(sizeof(StereoFilter) == 56);

enum : s32 { FILTER_START = 1, FILTER_CHANGED = 2 };

struct EffectBus {
    u8 unused0[20];
    PhysicalVoice* voices;  // through each voice's bus links
    u32 unused24;
    ReverbEffect* fx;       // the copy the frame writer reads
    ReverbEffect* fxNew;    // where the effect is created
    u8 unused36[28];
    StereoFilter* filter;
};
static_assert(sizeof(EffectBus) == 68);
static_assert(offsetof(EffectBus, voices) == 20);
static_assert(offsetof(EffectBus, filter) == 64);

struct SynthOutputStage {
    u32 unused0;
    SynthPullFn pull;
    u32 unused8[3];
};
static_assert(sizeof(SynthOutputStage) == 20);

struct SynthVoice {
    void* link[2];          // the player's list links
    PhysicalVoice* pvoice;  // bound physical voice, or null
    u32 unused12;
    void* player;           // the sequence player keeps its own voice record here
    u32 recordHandle;       // for the unuse callback; 0 = none
    s16 unused24;
    s16 priority;
    s16 bus;
    s16 noResample;
};
static_assert(sizeof(SynthVoice) == 32);
static_assert(offsetof(SynthVoice, pvoice) == 8);
static_assert(offsetof(SynthVoice, recordHandle) == 20);
static_assert(offsetof(SynthVoice, priority) == 26);

struct SynthVoiceConfig {
    s16 priority;
    s16 bus;
    u8 noResample;
    u8 unused5[3];
    u32 recordHandle;
};
static_assert(sizeof(SynthVoiceConfig) == 12);

enum : s16 {
    UPDATE_FREE = 0,
    UPDATE_RESET = 4,
    UPDATE_WAVE = 5,
    UPDATE_PITCH = 7,
    UPDATE_NO_RESAMPLE = 8,
    UPDATE_ACTIVATE = 9,
    UPDATE_VOLUME = 11,
    UPDATE_PAN = 12,
    UPDATE_START = 13,
    UPDATE_WAVE_ACTIVATE = 14,
    UPDATE_STOP = 15,
    UPDATE_FX_MIX = 16,
    UPDATE_OVERLOAD = 17,
    UPDATE_RESONANCE = 18,
    UPDATE_CUTOFF = 19,
    PVOICE_APPEND_UPDATE = 3,  // `synth_pvoiceSetParam` only: append the update given
};

struct VoiceUpdate {
    VoiceUpdate* next;
    s32 time;      // samples
    s16 type;
    s16 shortArg;  // the no-resample flag of types 13 and 14
    u32 value;     // integer, float bits or pointer by type
    union {
        s32 volumeRamp;  // type 11: the ramp in samples
        struct {
            s16 volume;
            u8 pan;
            u8 fxMix;
            u8 overload;
            u8 resonance;
            u8 unused22[2];
        } start;  // type 13
    };
    float cutoff;     // 24: type 13
    s32 ramp;         // 28: type 13, samples
    WaveTable* wave;  // 32: type 13
};
static_assert(sizeof(VoiceUpdate) == 36);
static_assert(offsetof(VoiceUpdate, value) == 12);
static_assert(offsetof(VoiceUpdate, cutoff) == 24);
static_assert(offsetof(VoiceUpdate, wave) == 32);

struct PhysicalVoice {
    PhysicalVoice* next;
    PhysicalVoice* prev;
    PhysicalVoice* busNext;
    PhysicalVoice* busPrev;
    SynthVoice* owner;
    s16* adpcmState;    // 32 bytes
    s16* loopState;     // 32 bytes
    u32 loopStart;
    u32 loopEnd;
    u32 loopCount;      // ADPCM_LOOP_FOREVER for ever, 0 plays through
    WaveTable* wave;
    u32 bookSize;       // bytes
    SynthDmaFn dma;
    u32 dmaState;
    s32 samplePos;
    s32 partial;        // samples of the current 16-sample frame already used
    s32 firstDecode;
    s32 sampleAddress;  // the next byte to read
    s16* resampleState; // 32 bytes
    float pitch;
    s32 noResample;
    float resampleFraction;
    s32 resampleFirst;
    s16* envMixState;   // 80 bytes
    s16 pan;
    s16 volume;
    s16 currentLeft;
    s16 currentRight;
    s16 dryGain;        // bits 2..15 the gain, bit 0 phase invert, bit 1 changed
    s16 wetGain;
    u16 leftFraction;
    s16 leftStep;
    s16 leftTarget;
    u16 rightFraction;
    s16 rightStep;
    s16 rightTarget;
    s32 envTime;
    s32 rampEnd;
    s32 volumeDirty;
    VoiceUpdate* updates;
    VoiceUpdate* updatesTail;
    s32 active;
    s32 stealOffset;    // samples; not 0 while the voice is being taken over
    u8 unused148[5];
    u8 overload;        // 0 none, 1..63 own, 64..255 the bus group's
    u8 unused154[6];
    FilterState filter;
};
static_assert(sizeof(PhysicalVoice) == 208);
static_assert(offsetof(PhysicalVoice, owner) == 16);
static_assert(offsetof(PhysicalVoice, samplePos) == 56);
static_assert(offsetof(PhysicalVoice, resampleState) == 72);
static_assert(offsetof(PhysicalVoice, pan) == 96);
static_assert(offsetof(PhysicalVoice, leftFraction) == 108);
static_assert(offsetof(PhysicalVoice, envTime) == 120);
static_assert(offsetof(PhysicalVoice, updates) == 132);
static_assert(offsetof(PhysicalVoice, overload) == 153);
static_assert(offsetof(PhysicalVoice, filter) == 160);

// A list head: the first record and a word kept 0.
struct PVoiceList {
    PhysicalVoice* head;
    u32 unused;
};

struct Synthesizer {
    SynthClient* clients;  // newest first
    PVoiceList freeVoices;
    PVoiceList allocVoices;
    PVoiceList toFreeVoices;  // released during this frame
    s32 updateTime;           // samples: when updates posted now take effect
    u32 currentTime;          // samples written since start
    SynthDmaNewFn dmaNew;
    SynthRecordNewFn recordNew;
    SynthRecordFn recordUnuse;
    SynthRecordFn recordUse;
    SynthRecordFn recordRelease;
    u32 sampleBase;
    AudioHeap* heap;
    VoiceUpdate* freeUpdates;
    SynthOutputStage* output;
    EffectBus* buses;
    u32 voiceCount;
    s32 busCount;
    s32 outputRate;
    u32 subFrame;             // always SYNTH_SUBFRAME
};
static_assert(offsetof(Synthesizer, updateTime) == 28);
static_assert(offsetof(Synthesizer, dmaNew) == 36);
static_assert(offsetof(Synthesizer, heap) == 60);
static_assert(offsetof(Synthesizer, output) == 68);
static_assert(sizeof(Synthesizer) == 92);

enum : s32 {
    SYNTH_STEAL_OFFSET = 552,  // a stolen voice's new sound starts this much later
    SYNTH_STEAL_FADE = 368,    // over which the old sound fades
};

// The global synthesizer (null until `synth_init`).
extern Synthesizer* synth_global;

// Output modes (set by the audio set-up) and the effect buses' routing.
extern u8 audio_monoMode;      // every pan becomes 64
extern u8 audio_narrowMode;    // every pan becomes pan / 2 + 32
extern u8 audio_surroundMode;  // the fx byte's bit 7 inverts the dry gain's phase
extern u8 audio_busStereoReturn[SYNTH_MAX_BUSES];
extern u8 audio_busInvertReturn[SYNTH_MAX_BUSES];

extern const s16 synth_panTable[128];

// ---- The driver ----
void synth_init(Synthesizer* synth, SynthConfig* config);
void synth_close();
void synth_new(SynthConfig* config);
void synth_addClient(SynthClient* client);
void synth_removeClients();
// `output`: the physical address of the frame's sample buffer.
AudioCommand* synth_buildFrame(AudioCommand* commands, s32* count, u32 output, s32 samples);
s32 synth_allocVoice(SynthVoice* voice, const SynthVoiceConfig* config);
void synth_freeVoice(SynthVoice* voice);
VoiceUpdate* synth_allocUpdate();
void synth_freeUpdate(VoiceUpdate* update);
ReverbEffect* synth_getFx(s32 bus);
StereoFilter* synth_getBusFilter(s32 bus);
s32 synth_microsToSamples16(s32 micros);
void synth_useRecord(u32 slotValue);
// A block of the audio heap for the synthesis library's records; the heap is
// sized for them, so running out is fatal.
void* synth_heapNeed(AudioHeap* heap, s32 count, s32 size, const char* what);

// ---- Voices ----
void synth_pvoiceInit(PhysicalVoice* pv, Synthesizer* synth);
AudioCommand* synth_pvoicePull(PhysicalVoice* pv, s32 time, AudioCommand* commands);
void synth_pvoiceSetParam(PhysicalVoice* pv, s32 type, u32 value);
AudioCommand* synth_pullBusVoices(s32 time, AudioCommand* commands, s32 bus);
void synth_updateFilter(FilterState* filter, s32 rate);

void synth_startVoice(SynthVoice* voice, WaveTable* wave, s16 volume, u8 pan, float pitch, float cutoff, u8 fxMix,
                      u8 resonance, u8 overload, s32 rampMicros);
void synth_stopVoice(SynthVoice* voice);
void synth_setVolume(SynthVoice* voice, s16 volume, s32 rampMicros);
void synth_setPan(SynthVoice* voice, u8 pan);
void synth_setPitch(SynthVoice* voice, float ratio);
void synth_setFxMix(SynthVoice* voice, u8 fxMix);
void synth_setOverload(SynthVoice* voice, u8 level);
void synth_setFilterResonance(SynthVoice* voice, s16 value);
void synth_setFilterCutoff(SynthVoice* voice, float cutoff);
void synth_setPriority(SynthVoice* voice, s16 priority);

float synth_centsToRatio(s32 cents);
float synth_semitonesToRatio(s32 semitones);
s16 synth_rampRate(s32 ramp, u16* fraction, s16 current, s16 target);
s16 synth_rampRateFromTime(s32 ramp, u16* fraction, s16 current, s16 target);
s16 synth_rampAdvance(s16 volume, s32 elapsed, s16 step, u16 fraction);

// ---- Effect buses ----
void synth_fxNew(ReverbEffect** effect, const SynthConfig* config, s32 bus, AudioHeap* heap);
AudioCommand* synth_fxPull(s32 time, AudioCommand* commands, s32 bus);

// Commands are written through one helper.
static inline AudioCommand* synth_emit(AudioCommand* c, u32 w0, u32 w1) {
    c->w0 = w0;
    c->w1 = w1;
    return c + 1;
}
static inline u32 synth_op(u32 op) { return op << 24; }
