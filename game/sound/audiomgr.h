// The audio manager: the game's audio thread, which builds one audio frame
// on every second retrace with the synthesis library, sends it to the
// scheduler as an audio task and queues the frame rendered two builds
// earlier to the audio interface; and the synthesis library's data
// callbacks: sample data through a cache of 2048-byte blocks, and bank
// records read from the ROM on demand.
#pragma once

#include <cstddef>

#include "game/core/sched.h"
#include "game/sound/synth.h"
#include "port_cart.h"

struct AudioManagerConfig {
    u32 rate;      // requested output rate, Hz
    u32 factor;    // 1/30-second periods a frame covers
    u32 capacity;  // commands a command list holds
};

struct AudioFrame;

// The done message of a frame's task: type 2 and the frame.
struct AudioDoneMessage {
    s16 type;
    s16 unused2;
    AudioFrame* frame;
};

struct AudioFrame {
    s16* buffer;   // maximum x 4 bytes
    s16* samples;  // the buffer, or 16 bytes in
    s16 count;     // stereo sample frames
    s16 unused10;
    SchedTask task;
    AudioDoneMessage done;
};
static_assert(offsetof(AudioFrame, task) == 12);
static_assert(offsetof(AudioFrame, done) == 108);
static_assert(sizeof(AudioFrame) == 116);

struct SampleCacheBlock {
    SampleCacheBlock* next;
    SampleCacheBlock* prev;
    u32 romAddress;  // always even
    u32 lastUse;     // the frame counter at its last use
    u8* buffer;      // 2048 bytes
};
static_assert(sizeof(SampleCacheBlock) == 20);

enum : u8 { BANK_ENTRY_READING = 0, BANK_ENTRY_LOADED = 1, BANK_ENTRY_CLAIMED = 2 };
enum : u8 { BANK_KIND_SOUND = 0, BANK_KIND_INSTRUMENT = 1 };

struct BankRecordEntry {
    BankRecordEntry* next;
    BankRecordEntry* prev;
    u32 reference;  // the odd word the slot held before the record was loaded
    u32* slot;
    void* record;   // a block of the game heap
    s8 useCount;
    u8 state;
    u8 kind;
    u8 unused23;
};
static_assert(sizeof(BankRecordEntry) == 24);

struct BankRecordLists {
    BankRecordEntry* ready;
    BankRecordEntry* free;
    BankRecordEntry* reading;
    BankRecordEntry* idle;
    u8 initialised;
};

enum : u32 {
    AUDIO_SAMPLE_BLOCKS = 52,
    AUDIO_SAMPLE_BLOCK_BYTES = 2048,
    AUDIO_SAMPLE_READS = 32,     // new blocks a frame
    AUDIO_BANK_ENTRIES = 50,
    AUDIO_BANK_READS = 40,       // outstanding record reads
    AUDIO_QUEUED_SHORT = 248,    // queued frames above which a short frame may be built
    AUDIO_THREAD_ID = 4,
    AUDIO_FRAME_QUEUE = 8,
    AUDIO_DONE_QUEUE = 8,
    AUDIO_MICROCODE_DATA_BYTES = 2048,
    AUDIO_DONE_MESSAGE = 2,
    AUDIO_STOP_MESSAGE = 10,
    AUDIO_PRE_NMI_MESSAGE = 4,
};

extern u32 audiomgr_frameExact;
extern u32 audiomgr_frameNormal;
extern u32 audiomgr_frameShort;
extern u32 audiomgr_frameMaximum;
extern u8 audiomgr_shortCountdown;
extern u32 audiomgr_frameCounter;
extern AudioFrame* audiomgr_frames[3];
extern u8 audiomgr_threadStarted;
extern u32 audiomgr_bankLoad;  // the level load's request to flush unused records
extern SampleCacheBlock* audiomgr_usedBlocks;
extern SampleCacheBlock* audiomgr_freeBlocks;
extern BankRecordLists audiomgr_bankLists;
extern BankRecordEntry audiomgr_bankEntries[AUDIO_BANK_ENTRIES];
extern MessageQueue audiomgr_frameQueue;
extern MessageQueue audiomgr_doneQueue;
extern OSThread audiomgr_threadRecord;

void audiomgr_start(SynthConfig* config, s32 priority, const AudioManagerConfig* managerConfig);
void audiomgr_stopThread();
void audiomgr_thread(u32 arg);
s32 audiomgr_buildFrame(AudioFrame* frame, AudioFrame* previous);

SynthDmaFn audiomgr_dmaNew(u32* state);
u32 audiomgr_dmaCallback(u32 romAddress, s32 length, u32 state);
void audiomgr_dmaAge();

SynthRecordLoader audiomgr_bankDmaNew(void* player, Synthesizer* synth);
void* audiomgr_bankDmaCallback(u32* slot, s32 kind);
void audiomgr_bankRecordUse(u32 slotValue);
void audiomgr_bankRecordUnuse(u32 slotValue);
void audiomgr_bankRecordRelease(u32 slotValue);
void audiomgr_bankDmaComplete();
void audiomgr_bankFlushUnused();
