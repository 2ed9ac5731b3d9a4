// The sequence player: one compact sequence played with the instruments of
// one bank on the synthesizer. It is a synthesizer client whose handler
// takes the due events off its own queue: notes with envelopes and
// oscillators, controllers, program changes, pitch bend and tempo. Every
// request of the game is an event on that queue, so it takes effect in the
// player's own time line.
//
// Times: player time in microseconds; sequence time in ticks, the tempo in
// microseconds a tick.
#pragma once

#include <cstddef>

#include "game/sound/cseq.h"
#include "game/sound/synth.h"
#include "port_os.h"

typedef s32 (*OscStartFn)(void** osc, float* value, u8 type, u8 rate, u8 depth, u8 delay, u8 argument);
typedef s32 (*OscUpdateFn)(void* osc, float* value);
typedef void (*OscStopFn)(void* osc);

struct SeqPlayerConfig {
    s32 maxVoices;
    s32 maxEvents;
    u8 channels;
    u8 copied;  // copied into the player, not read
    u8 unused6[2];
    AudioHeap* heap;
    OscStartFn oscStart;
    OscUpdateFn oscUpdate;
    OscStopFn oscStop;
};

struct SeqChannel {
    Instrument* instrument;
    s16 bendRange;  // cents
    u8 pan;
    u8 priority;
    u8 bankSelect;  // program = data + bank select x 128
    u8 volume;
    u8 fxMix;       // bit 7 rear
    u8 bus;
    u8 sustain;
    u8 currentLevel;
    u8 targetLevel;
    u8 fadeTime;    // bits 0-6 in 100-tick units, bit 7 doubles upward fades
    float fadeStep;
    u8 filterTracking;  // 0 off, else the resonance of its notes
    u8 filterKeyOffset;
    u8 overload;
    u8 notifyFlags;     // bit 0 note-on, bit 1 note-off, bits 2-7 the code
    float pitchBend;
    s32 overrideAttack, overrideDecay, overrideRelease;
    u8 overrideFlag;
    u8 overrideAttackVolume;
    u8 overrideDecayVolume;
    s8 pitchOffset;
    u8 tremoloType, tremoloRate, tremoloDepth, tremoloDelay;
    u8 vibratoType, vibratoRate, vibratoDepth, vibratoDelay;
    u8 oscArgument;
    u8 programPending;
    s16 program;
    u8 unused56[4];
};
static_assert(sizeof(SeqChannel) == 60);
static_assert(offsetof(SeqChannel, fadeStep) == 16);
static_assert(offsetof(SeqChannel, pitchBend) == 24);
static_assert(offsetof(SeqChannel, overrideFlag) == 40);
static_assert(offsetof(SeqChannel, program) == 54);

struct SeqVoice {
    SeqVoice* next;
    SynthVoice voice;  // its player word points back here
    Sound* sound;
    s32 phaseEnd;
    float pitchRatio;
    float vibratoRatio;
    u8 envelopeVolume;
    u8 channel;
    u8 key;
    u8 velocity;
    u8 envelopePhase;  // 0 attack, 1 decay, 3 release
    u8 noteState;      // 0 sounding, 2 held, 3 released, 4 released while held
    u8 tremoloVolume;
    u8 oscFlags;       // bit 0 tremolo, bit 1 vibrato
    void* tremolo;
    void* vibrato;
};
static_assert(sizeof(SeqVoice) == 68);
static_assert(offsetof(SeqVoice, sound) == 36);
static_assert(offsetof(SeqVoice, envelopeVolume) == 52);

struct SeqPlayer {
    SynthClient client;
    Synthesizer* synth;
    CompactSequence* seq;
    s32 clock;
    Bank* bank;
    s32 tempo;  // microseconds a tick
    s32 delay;
    s32 state;
    u16 channelMask;
    s16 volume;
    u8 channelCount;
    u8 copied;
    u8 speechBank;
    u8 unused55;
    AudioEvent current;
    EventQueue queue;
    s32 tickPeriod;
    SeqChannel* channels;
    SeqVoice* active;
    SeqVoice* activeTail;
    SeqVoice* freeVoices;
    OscStartFn oscStart;
    OscUpdateFn oscUpdate;
    OscStopFn oscStop;
    float fxOffset;
    float fxScale;
    MessageQueue* notifyQueue;
    s32 savedDelay;
    u8 maxVoices;
    u8 activeCount;
    u8 unused142[2];
};
static_assert(offsetof(SeqPlayer, current) == 56);
static_assert(offsetof(SeqPlayer, queue) == 72);
static_assert(offsetof(SeqPlayer, channels) == 96);
static_assert(offsetof(SeqPlayer, fxOffset) == 124);
static_assert(sizeof(SeqPlayer) == 144);

// The most events a player's queue may hold (the game's players hold 104).
enum : u32 { SEQ_EVENTS_MAX = 128 };

enum : s32 { SEQ_STOPPED = 0, SEQ_PLAYING = 1, SEQ_STOPPING = 2, SEQ_PAUSED = 3 };

enum : s16 {
    SEQ_EVENT_NEXT = 0,
    SEQ_EVENT_MIDI = 2,
    SEQ_EVENT_VOICE_END = 5,
    SEQ_EVENT_DECAY = 6,
    SEQ_EVENT_TEMPO = 7,
    SEQ_EVENT_TICK = 9,
    SEQ_EVENT_VOLUME = 10,
    SEQ_EVENT_PRIORITY = 12,
    SEQ_EVENT_SET_SEQ = 13,
    SEQ_EVENT_SET_BANK = 14,
    SEQ_EVENT_PLAY = 15,
    SEQ_EVENT_PAUSE = 16,
    SEQ_EVENT_STOPPED = 17,
    SEQ_EVENT_STOP = 18,
    SEQ_EVENT_NOTE_OFF = 22,
    SEQ_EVENT_TREMOLO = 23,
    SEQ_EVENT_VIBRATO = 24,
    SEQ_EVENT_FX_SCALE = 25,
    SEQ_EVENT_BUS_PARAM = 26,
};

// A MIDI event on the queue: a = status | data1 << 8 | data2 << 16, b = the
// note's duration in ticks.
static inline u32 seq_midiWord(u8 status, u8 d1, u8 d2) { return (u32)status | (u32)d1 << 8 | (u32)d2 << 16; }

extern s32 seqplayer_lastDuration[16];

void seqplayer_new(SeqPlayer* player, const SeqPlayerConfig* config);
void seqplayer_play(SeqPlayer* player);
void seqplayer_stop(SeqPlayer* player);
void seqplayer_pause(SeqPlayer* player);
void seqplayer_setSeq(SeqPlayer* player, CompactSequence* sequence);
void seqplayer_setBank(SeqPlayer* player, Bank* bank);
void seqplayer_setVolume(SeqPlayer* player, s16 volume);
void seqplayer_sendMidi(SeqPlayer* player, s32 delay, u8 status, u8 d1, u8 d2);
void seqplayer_setChannelPan(SeqPlayer* player, u8 channel, u8 pan);
s32 seqplayer_getState(SeqPlayer* player);
s32 seqplayer_getTempo(SeqPlayer* player);
s32 seqplayer_handleEvent(SynthClient* client);
void seqplayer_post(SeqPlayer* player, s16 type, u32 a, u32 b, u32 c, s32 delay);

// Voice values the controllers share.
s16 seqplayer_voiceVolume(SeqPlayer* player, const SeqVoice* voice);
u8 seqplayer_voicePan(SeqPlayer* player, const SeqVoice* voice);
s32 seqplayer_timeLeft(SeqPlayer* player, const SeqVoice* voice);
void seqplayer_releaseVoice(SeqPlayer* player, SeqVoice* voice, s32 release);

void osc_setup(SeqPlayerConfig* config, s32 count, AudioHeap* heap);

// ---- Controllers and channel levels ----
typedef void (*SeqControllerFn)(SeqPlayer* player, const AudioEvent* event, u32 channel, u8 value);
extern const SeqControllerFn seqplayer_controllerHandlers[97];
void sequence_resetChannelLevels(SeqPlayer* player);
