// The sound player: one-shot and looping sounds of a bank on the
// synthesizer. Each playing sound is a state that goes through loading (its
// record may still have to be read), waiting for a voice, attack, decay and
// release; every request is an event on the player's own queue. Sounds
// belong to volume groups whose volumes the game sets as a whole.
#pragma once

#include <cstddef>

#include "game/sound/synth.h"

struct SndPlayerConfig {
    s32 maxStates;
    s32 maxEvents;
    s32 maxVoiced;
    AudioHeap* heap;
    u32 sampleBase;
    s16 groupCount;
    s16 unused22;
};

struct SoundState {
    SoundState* next;
    SoundState* prev;
    u32 unused8;
    Sound* sound;        // null until loaded
    SynthVoice voice;
    float basePitch;     // from the key map
    float pitch;         // the requested ratio
    SoundState** owner;  // where the caller keeps its reference
    Bank* bank;          // sound k is entry k - 1 of instrument 0
    s32 retries;
    s16 volume;
    s16 sampleVolume;    // the envelope's current volume
    s32 phaseEnd;        // player clock
    s16 soundIndex;
    u8 priority;
    u8 pan;
    u8 fxMix;
    u8 bus;
    u8 overload;
    u8 flags;
    u8 state;
    u8 unused85[3];
};
static_assert(sizeof(SoundState) == 88);
static_assert(offsetof(SoundState, voice) == 16);
static_assert(offsetof(SoundState, retries) == 64);
static_assert(offsetof(SoundState, soundIndex) == 76);
static_assert(offsetof(SoundState, state) == 84);

struct SoundPlayer {
    SynthClient client;
    EventQueue queue;
    AudioEvent current;
    Synthesizer* synth;
    SoundState* lastStarted;
    SoundState* states;
    s32 maxVoiced;
    s32 tickPeriod;
    s32 delay;
    s32 clock;  // microseconds
    u32 sampleBase;
};
static_assert(offsetof(SoundPlayer, queue) == 20);
static_assert(offsetof(SoundPlayer, current) == 40);
static_assert(sizeof(SoundPlayer) == 88);

enum : u8 {
    SOUND_FREE = 0,
    SOUND_PLAYING = 1,
    SOUND_RELEASING = 2,
    SOUND_WAITING = 4,
    SOUND_LOADING = 5,
};

enum : u8 {
    SOUND_FLAG_STARTED = 1,
    SOUND_FLAG_LOOPING = 2,
    SOUND_FLAG_VOICED = 4,
    SOUND_FLAG_PERSIST = 16,  // beyond the voiced limit, and waits for a voice for ever
    SOUND_FLAG_SLIDE = 32,
};

enum : u16 {
    SOUND_EVENT_START = 1,
    SOUND_EVENT_STOP = 2,
    SOUND_EVENT_PAN = 4,
    SOUND_EVENT_VOLUME = 8,
    SOUND_EVENT_PITCH = 16,
    SOUND_EVENT_TICK = 32,
    SOUND_EVENT_DECAY = 64,
    SOUND_EVENT_END = 128,
    SOUND_EVENT_FX_MIX = 256,
    SOUND_EVENT_RESTART = 512,
    SOUND_EVENT_STOP_REQUEST = 1024,
    SOUND_EVENT_GROUP_VOLUME = 2048,
    SOUND_EVENT_STOP_LOOPING = 4096,
    SOUND_EVENT_BUS = 8192,
    SOUND_EVENT_LOAD = 16384,
    SOUND_EVENT_OVERLOAD = 32768,
};

enum : s32 {
    SOUND_RETRY_MICROS = 33333,
    SOUND_TICK_MICROS = 16000,
    SOUND_RETRIES = 2,
};

extern SoundPlayer sndplayer_player;
extern SoundState* sndplayer_active;
extern SoundState* sndplayer_activeTail;
extern SoundState* sndplayer_free;
extern s16 sndplayer_voiced;
extern s16* sndplayer_groupVolumes;
extern s16 sndplayer_groupCount;

void sndplayer_new(const SndPlayerConfig* config);
SoundState* sndplayer_play(Bank* bank, s16 sound, s16 volume, u8 pan, float pitch, u8 fxMix, u8 bus,
                           SoundState** owner);
void sndplayer_stop(SoundState* state);
void sndplayer_stopAll(u8 mask);
void sndplayer_stopStarted();
void sndplayer_stopLooping();
void sndplayer_setParam(SoundState* state, u16 type, u32 value);
void sndplayer_setGroupVolume(s32 group, s16 volume);
u8 sndplayer_getState(SoundState** reference);
s32 sndplayer_clientHandler(SynthClient* client);
