// The game's sound start-up: the audio heap, the synthesis library through
// the audio manager, the sound bank and the sequence table, the three
// sequence players of the music and the sound player; the output modes and
// the effect buses' routing; the layer through which the music code loads,
// starts and stops sequences.
#pragma once

#include "game/sound/cseq.h"
#include "game/sound/synth.h"
#include "port_os.h"

enum : u32 {
    AUDIO_HEAP_ADDRESS = 0x80044B20,
    AUDIO_HEAP_BYTES = 0x3E000,
    AUDIO_SEQUENCES = 150,
    AUDIO_PLAYERS = 3,
    AUDIO_FX_PARAM_WORDS = 66,
    AUDIO_THREAD_PRIORITY = 12,
    AUDIO_MARKERS = 8,  // markers a player records
};

enum : s32 {
    OUTPUT_MONO = 1,
    OUTPUT_STEREO = 2,
    OUTPUT_NARROW = 3,
    OUTPUT_REAR = 4,
};

struct SeqPlayer;

extern AudioHeap audio_heap;
extern SynthConfig audio_synthConfig;
extern Bank* audio_bank;               // the bank file's first bank
extern SequenceTable* audio_sequenceTable;
extern u16 audio_sequenceLengths[AUDIO_SEQUENCES];
extern SeqPlayer* audio_players[AUDIO_PLAYERS];
extern s16 audio_loadedSequence[AUDIO_PLAYERS];
extern u8* audio_sequenceData[AUDIO_PLAYERS];
extern CompactSequence audio_sequenceReaders[AUDIO_PLAYERS];
extern SequenceMarker audio_markers[AUDIO_PLAYERS][AUDIO_MARKERS];
extern u8 audio_busKind[SYNTH_MAX_BUSES];
extern const s32 audio_fxParams[SYNTH_MAX_BUSES][AUDIO_FX_PARAM_WORDS];

void audiomgr_init();
void sound_setOutputMode(s32 mode);
void sound_configureEffectBus(s32 bus, s32 kind);
// Loads sequence `id` on player i (0..2): 0, or -1 when it has no block.
s32 sequence_load(s32 i, s32 id);
void sequence_play(s32 i);
s32 sequence_getState(s32 i);
void sequence_stop(s32 i);
void sequence_pause(s32 i);
void sequence_setVolume(s32 i, s16 volume);
void sequence_setChannelPan(s32 i, s32 channel, u8 pan);
// Effect event 25 (offset and scale of the players' effect sends) and 26 (a
// bus parameter: bus, parameter, section, value).
void sequence_setEffectParam(s32 i, float offset, float scale);
void sequence_setEffectParams(s32 i, s32 bus, s32 parameter, s32 section, s32 value);
// Records the positions of the loop starts numbered first .. first + count - 1
// (at most AUDIO_MARKERS); `sequence_gotoMarker` moves the sequence to one.
void sequence_saveMarker(s32 i, s32 count, s32 first);
void sequence_gotoMarker(s32 i, s32 marker);

// The music code's channel routines: channel levels (controller 252, and
// timed fades through 253 and 255), the audible mask, pans, effect flags and
// buses, and the queue and report flags of the music tracks.
void sequence_channelOff(s32 i, s32 c);
void sequence_fadeChannel(s32 i, s32 c, u8 target, s32 frames);
void sequence_fadeChannels(s32 i, u32 mask, u8 target, s32 frames);
void sequence_setChannelLevel(s32 i, s32 c, u8 level);
void sequence_setChannelsLevel(s32 i, u32 mask, u8 level);
void sequence_switchChannels(s32 i, u32 mask, s32 on);
void sequence_setAudibleMask(s32 i, u32 mask, s32 on);
u8 sequence_getChannelLevel(s32 i, s32 c);
void sequence_setChannelFxFlag(s32 i, s32 c, u8 value);
void sequence_setChannelsFxBus(s32 i, u32 mask, u8 bus);
void sequence_bindQueue(s32 i, MessageQueue* queue);
void sequence_setChannelReport(s32 i, s32 c, u8 flags);
