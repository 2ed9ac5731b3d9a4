// The audio manager: the audio thread, the frame build and the synthesis
// library's sample and bank-record callbacks.
#include "game/sound/audiomgr.h"

#include <cstring>

#include "game/core/boot.h"
#include "game/core/math_convert.h"
#include "game/core/heap.h"
#include "game/sound/audio_heap.h"
#include "game/sound/speech.h"
#include "port_ai.h"
#include "port_convert.h"
#include "port_heap_hooks.h"
#include "port_os_fixed.h"
#include "port_ram.h"
#include "port_task.h"

// Runs the audio thread, which on every second retrace has the synthesizer write a command list,
// sends it to the scheduler as a task, and passes an earlier finished buffer to the audio
// interface. While the list is built, the synthesizer calls back for sample data and bank records,
// which come from ROM through two small caches. Neither callback waits: each returns an address,
// or 0 or null when the data cannot be given yet. Reads that have finished are collected at the
// start of the next frame, before anything new is requested. audiomgr_start must run first, since
// it installs the callbacks and creates the buffers and queues.
GAME_BSS u32 audiomgr_frameExact;
GAME_BSS u32 audiomgr_frameNormal;
GAME_BSS u32 audiomgr_frameShort;
GAME_BSS u32 audiomgr_frameMaximum;
// Frames that must still pass before another short one is allowed.
GAME_BSS u8 audiomgr_shortCountdown;
// Goes up once per frame built. It picks one of the three frame buffers and serves as the clock
// for the age of sample blocks.
GAME_BSS u32 audiomgr_frameCounter;
GAME_BSS AudioFrame* audiomgr_frames[3];
GAME_BSS u8 audiomgr_threadStarted;
// A request flag: when set, the next audiomgr_bankDmaComplete flushes unused sound records and
// clears it.
GAME_BSS u32 audiomgr_bankLoad;
// Kept in rising ROM address order; the search in audiomgr_dmaCallback depends on it.
GAME_BSS SampleCacheBlock* audiomgr_usedBlocks;
GAME_BSS SampleCacheBlock* audiomgr_freeBlocks;
// An entry normally goes from free to reading, ready, idle and back to free. An evicted entry goes
// from ready straight to reading.
GAME_BSS BankRecordLists audiomgr_bankLists;
GAME_BSS BankRecordEntry audiomgr_bankEntries[AUDIO_BANK_ENTRIES];
GAME_BSS MessageQueue audiomgr_frameQueue;
GAME_BSS MessageQueue audiomgr_doneQueue;
GAME_BSS OSThread audiomgr_threadRecord;

GAME_BSS static Synthesizer audiomgr_synth;
// Two lists in turn, so that one can be filled while the task of the frame before may still be
// reading the other.
GAME_BSS static AudioCommand* audiomgr_commandLists[2];
GAME_BSS static u32 audiomgr_commandIndex;
GAME_BSS static u32 audiomgr_commandCapacity;
GAME_BSS static SampleCacheBlock audiomgr_blocks[AUDIO_SAMPLE_BLOCKS];
GAME_BSS static u8 audiomgr_blocksReady;
// Reads started in the current frame: the index of the next request slot, and the number of
// messages audiomgr_dmaAge has to collect.
GAME_BSS static u32 audiomgr_sampleReads;
GAME_BSS static u32 audiomgr_sampleReadsLastFrame;
GAME_BSS static CartRequest audiomgr_sampleRequests[AUDIO_SAMPLE_READS];
GAME_BSS static MessageQueue audiomgr_sampleQueue;
GAME_BSS static u32 audiomgr_sampleMessages[AUDIO_SAMPLE_READS];
GAME_BSS static u32 audiomgr_bankReads;
GAME_BSS static CartRequest audiomgr_bankRequests[AUDIO_BANK_READS];
GAME_BSS static MessageQueue audiomgr_bankQueue;
GAME_BSS static u32 audiomgr_bankMessages[AUDIO_BANK_READS];
GAME_BSS static u32 audiomgr_frameMessages[AUDIO_FRAME_QUEUE];
GAME_BSS static u32 audiomgr_doneMessages[AUDIO_DONE_QUEUE];
GAME_BSS static SchedClient audiomgr_schedClient;
GAME_BSS static s32 audiomgr_fxParams[2][66];
// The audio microcode's data as the interpreter identifies it (its word at
// byte 16); where the game's own copy lies is not known here.
GAME_BSS alignas(16) static u8 audiomgr_microcodeData[AUDIO_MICROCODE_DATA_BYTES];

enum : u32 {
    AUDIO_MICROCODE_WORD = 0x1AB0140C,
    AUDIO_UCODE_BOOT = 0x100290D0,   // constants nothing here reads
    AUDIO_UCODE_BOOT_SIZE = 208,
    AUDIO_UCODE = 0x10029190,
    AUDIO_YIELD_SIZE = 1024,
    AUDIO_SCHED_FLAGS = 2,
};

static inline u32 audiomgr_phys(const void* p) { return port_os_to_physical(synth_address(p)); }

// ---- Start ----

static void audiomgr_frameLengths(u32 rate, u32 factor) {
    // Samples in a 30th of a second times the factor: 22020 with factor 1 gives 734.
    float f = (float)rate * (float)factor / 30.0f;
    u32 exact = (u32)math_truncToInt(f);
    // A fraction rounds up, so 734.33 becomes 735.
    if ((float)exact < f) exact++;
    audiomgr_frameExact = exact;
    // One subframe more than the whole ones in the exact length, even when it divides evenly. The
    // normal frame is therefore longer than the exact length and the short frame is no longer than
    // it, so mixing the two can hold the output queue steady.
    audiomgr_frameNormal = (exact / SYNTH_SUBFRAME + 1) * SYNTH_SUBFRAME;
    audiomgr_frameShort = audiomgr_frameNormal - SYNTH_SUBFRAME;
    // Used to size the buffers. The extra room covers the 16 bytes by which audiomgr_buildFrame
    // may shift the samples.
    audiomgr_frameMaximum = audiomgr_frameNormal + 84;
    audiomgr_shortCountdown = 0;
}

void audiomgr_start(SynthConfig* config, s32 priority, const AudioManagerConfig* managerConfig) {
    AudioHeap* heap = config->heap;
    speech_init(heap);
    // The callbacks and the output rate go into the config before synth_init receives it.
    config->dmaNew = audiomgr_dmaNew;
    config->recordNew = audiomgr_bankDmaNew;
    config->recordUnuse = audiomgr_bankRecordUnuse;
    config->recordUse = audiomgr_bankRecordUse;
    config->recordRelease = audiomgr_bankRecordRelease;
    // The rate the hardware call returns is used from here on, not the one asked for.
    config->outputRate = (s32)port_os_ai_set_frequency(managerConfig->rate);
    audiomgr_frameLengths((u32)config->outputRate, managerConfig->factor);

    for (u32 b = 0; b < 2; b++) {
        memset(audiomgr_fxParams[b], 0, sizeof audiomgr_fxParams[b]);
        if (config->fxParams[b] != nullptr) {
            // Two leading words and eight per section: 8 sections make 66 words, 1 section makes
            // 10. The cap keeps a larger section count inside the array.
            u32 count = 2 + 8 * (u32)config->fxParams[b][0];
            if (count > 66) count = 66;
            memcpy(audiomgr_fxParams[b], config->fxParams[b], count * 4);
        }
        // The synthesizer is given these copies instead of the caller's tables; a bus without
        // parameters gets one of zeros.
        config->fxParams[b] = audiomgr_fxParams[b];
    }
    synth_init(&audiomgr_synth, config);

    for (u32 i = 0; i < AUDIO_SAMPLE_BLOCKS; i++)
        audiomgr_blocks[i].buffer = (u8*)synth_heapNeed(heap, 1, AUDIO_SAMPLE_BLOCK_BYTES, "sample cache");
    memset(audiomgr_bankEntries, 0, sizeof audiomgr_bankEntries);
    // Chains the entries in array order. audiomgr_bankDmaNew makes entry 0 the head of the free
    // list, so the whole chain is free at the start.
    for (u32 i = 0; i < AUDIO_BANK_ENTRIES; i++) {
        audiomgr_bankEntries[i].next = i + 1 < AUDIO_BANK_ENTRIES ? &audiomgr_bankEntries[i + 1] : nullptr;
        audiomgr_bankEntries[i].prev = i > 0 ? &audiomgr_bankEntries[i - 1] : nullptr;
    }
    audiomgr_commandCapacity = managerConfig->capacity;
    for (u32 i = 0; i < 2; i++)
        audiomgr_commandLists[i] =
            (AudioCommand*)synth_heapNeed(heap, (s32)managerConfig->capacity, sizeof(AudioCommand), "command list");
    for (u32 i = 0; i < 3; i++) {
        AudioFrame* f = (AudioFrame*)synth_heapNeed(heap, 1, sizeof(AudioFrame), "audio frame");
        // Four bytes for each sample: a left and a right 16-bit value.
        f->buffer = (s16*)synth_heapNeed(heap, (s32)audiomgr_frameMaximum, 4, "audio frame buffer");
        f->samples = f->buffer;
        f->done.type = AUDIO_DONE_MESSAGE;
        // Points back to its frame, so the thread can tell from a done message which buffer is
        // ready to play.
        f->done.frame = f;
        audiomgr_frames[i] = f;
    }
    u32 word = AUDIO_MICROCODE_WORD;
    memcpy(audiomgr_microcodeData + 16, &word, 4);

    port_os_queue_create(&audiomgr_frameQueue, audiomgr_frameMessages, AUDIO_FRAME_QUEUE);
    port_os_queue_create(&audiomgr_doneQueue, audiomgr_doneMessages, AUDIO_DONE_QUEUE);
    port_os_queue_create(&audiomgr_sampleQueue, audiomgr_sampleMessages, AUDIO_SAMPLE_READS);
    port_os_queue_create(&audiomgr_bankQueue, audiomgr_bankMessages, AUDIO_BANK_READS);
    port_os_thread_create(&audiomgr_threadRecord, AUDIO_THREAD_ID, audiomgr_thread, 0, nullptr, priority);
    audiomgr_threadStarted = 1;
    // Started last, because the thread uses the frames, command lists and queues made above.
    port_os_thread_start(&audiomgr_threadRecord);
}

void audiomgr_stopThread() {
    if (audiomgr_threadStarted) port_os_thread_stop(&audiomgr_threadRecord);
}

// ---- The thread ----

void audiomgr_thread(u32) {
    bool first = true;
    u32 skip = 0;
    AudioFrame* previous = nullptr;
    sched_addClient(&audiomgr_schedClient, &audiomgr_frameQueue);
    for (;;) {
        u32 message = 0;
        port_os_queue_receive(&audiomgr_frameQueue, &message, 1);
        s16 type = ((SchedMessage*)(uintptr_t)message)->type;
        // A pending reset overrides whatever message arrived.
        if (preNmi_resetFlag) type = AUDIO_PRE_NMI_MESSAGE;
        if (type == AUDIO_PRE_NMI_MESSAGE || type == AUDIO_STOP_MESSAGE) {
            synth_close();
            // The thread does not return after closing; it goes on emptying the queue so that
            // messages still being sent do not fill it.
            for (;;) port_os_queue_receive(&audiomgr_frameQueue, nullptr, 1);
        }
        if (type != SCHED_MESSAGE_RETRACE) continue;
        // One frame every second retrace.
        if (skip == 1) {
            skip = 2;
            continue;
        }
        s32 sent = audiomgr_buildFrame(audiomgr_frames[audiomgr_frameCounter % 3], previous);
        skip = 1;
        // Nothing was sent, so no done message will come, and waiting for one would block the
        // thread.
        if (!sent) continue;
        // The first frame sent is not waited for, which keeps the thread one frame ahead. After
        // sending frame B it waits for frame A, and A's buffer is queued when C is built.
        if (first) {
            first = false;
            continue;
        }
        port_os_queue_receive(&audiomgr_doneQueue, &message, 1);
        previous = ((AudioDoneMessage*)(uintptr_t)message)->frame;
    }
}

// Returns 1 when a task was sent and 0 when the synthesizer produced no commands. The thread uses
// this to decide whether to wait for a done message.
s32 audiomgr_buildFrame(AudioFrame* frame, AudioFrame* previous) {
    u32 address = audiomgr_phys(frame->buffer);
    // Both collect finished reads, so they come before synth_buildFrame, whose callbacks look for
    // that data and start new reads.
    audiomgr_dmaAge();
    audiomgr_bankDmaComplete();
    // The hardware counts bytes; divided by 4, this is in stereo samples like the frame lengths.
    u32 queued = port_os_ai_get_length() / 4;
    if (previous != nullptr) port_os_ai_set_next_buffer(previous->samples, (u32)previous->count * 4);
    // A short frame now and then lets a full audio interface drain, at most
    // once in three frames.
    u32 length = audiomgr_frameNormal;
    if (queued > AUDIO_QUEUED_SHORT) {
        if (audiomgr_shortCountdown == 0) {
            length = audiomgr_frameShort;
            audiomgr_shortCountdown = 2;
        } else {
            audiomgr_shortCountdown--;
        }
    } else if (audiomgr_shortCountdown > 0) {
        audiomgr_shortCountdown--;
    }
    frame->count = (s16)length;
    // The buffer never ends on an 8192-byte boundary.
    frame->samples = frame->buffer;
    // Moves the start by 16 bytes, which is 8 values or 4 stereo samples. The address and the
    // pointer must move together: the synthesizer writes through one, and the audio interface
    // later plays from the other.
    if ((address + length * 4) % 8192 == 0) {
        address += 16;
        frame->samples = frame->buffer + 8;
    }
    AudioCommand* list = audiomgr_commandLists[audiomgr_commandIndex];
    s32 count = 0;
    AudioCommand* end = synth_buildFrame(list, &count, address, (s32)length);
    if (count == 0) return 0;
    if ((u32)count > audiomgr_commandCapacity)
        port_fatal("audio frame: %d commands, more than the list's %u", count, audiomgr_commandCapacity);

    SchedTask* t = &frame->task;
    t->next = 0;
    t->flags = AUDIO_SCHED_FLAGS;
    t->frameBuffer = 0;
    t->doneQueue = &audiomgr_doneQueue;
    // The scheduler returns this address through doneQueue, and the thread casts it back to an
    // AudioDoneMessage.
    t->doneMessage = synth_address(&frame->done);
    OSTask* task = &t->task;
    task->type = PORT_TASK_AUDIO;
    task->flags = 0;
    task->ucode_boot = AUDIO_UCODE_BOOT;
    task->ucode_boot_size = AUDIO_UCODE_BOOT_SIZE;
    task->ucode = AUDIO_UCODE;
    task->ucode_data = synth_address(audiomgr_microcodeData);
    task->ucode_data_size = AUDIO_MICROCODE_DATA_BYTES;
    task->data_ptr = synth_address(list);
    task->data_size = (u32)((u8*)end - (u8*)list);
    task->yield_data_ptr = 0;
    task->yield_data_size = AUDIO_YIELD_SIZE;
    // The signal processor reads RAM and not the processor's cache, so the list and task must be
    // written back before the task is sent.
    port_os_dcache_writeback_all();
    port_os_queue_send(&sched_audioQueue, synth_address(t), 1);
    // Switched only after a task is sent; a frame without commands leaves the same list for the
    // next one.
    audiomgr_commandIndex ^= 1;
    return 1;
}

// ---- Sample data ----

SynthDmaFn audiomgr_dmaNew(u32* state) {
    // The block lists are built on the first call; later calls share the same cache. Only links
    // are set here, and the buffers come from audiomgr_start.
    if (!audiomgr_blocksReady) {
        audiomgr_usedBlocks = nullptr;
        audiomgr_freeBlocks = nullptr;
        // Going backwards leaves block 0 at the head of the free list.
        for (s32 i = AUDIO_SAMPLE_BLOCKS - 1; i >= 0; i--) {
            SampleCacheBlock* b = &audiomgr_blocks[i];
            b->prev = nullptr;
            b->next = audiomgr_freeBlocks;
            if (audiomgr_freeBlocks != nullptr) audiomgr_freeBlocks->prev = b;
            audiomgr_freeBlocks = b;
        }
        audiomgr_blocksReady = 1;
    }
    *state = 0;
    return audiomgr_dmaCallback;
}

static void audiomgr_blockUnlink(SampleCacheBlock** head, SampleCacheBlock* b) {
    if (b->prev != nullptr)
        b->prev->next = b->next;
    else
        *head = b->next;
    if (b->next != nullptr) b->next->prev = b->prev;
    b->next = b->prev = nullptr;
}

// Links b after `at`, or at the head when `at` is null.
static void audiomgr_blockInsert(SampleCacheBlock** head, SampleCacheBlock* at, SampleCacheBlock* b) {
    if (at == nullptr) {
        b->prev = nullptr;
        b->next = *head;
        if (*head != nullptr) (*head)->prev = b;
        *head = b;
        return;
    }
    b->prev = at;
    b->next = at->next;
    if (at->next != nullptr) at->next->prev = b;
    at->next = b;
}

u32 audiomgr_dmaCallback(u32 romAddress, s32 length, u32) {
    SampleCacheBlock* at = nullptr;
    if (audiomgr_usedBlocks != nullptr && romAddress >= audiomgr_usedBlocks->romAddress) {
        // Stops at the first block that starts beyond the address. `at` ends as the last block
        // starting at or before it, the place where a new block keeps the list sorted; it stays
        // null when the new block belongs at the head.
        for (SampleCacheBlock* b = audiomgr_usedBlocks; b != nullptr && b->romAddress <= romAddress; b = b->next) {
            // The block has to hold the whole range; one that covers just its beginning is passed
            // over.
            if ((u64)b->romAddress + AUDIO_SAMPLE_BLOCK_BYTES >= (u64)romAddress + (u32)length) {
                b->lastUse = audiomgr_frameCounter;
                return audiomgr_phys(b->buffer) + (romAddress - b->romAddress);
            }
            at = b;
        }
    }
    SampleCacheBlock* b = audiomgr_freeBlocks;
    // Returns 0 when every block is in use or this frame's reads are used up.
    if (b == nullptr || audiomgr_sampleReads >= AUDIO_SAMPLE_READS) return 0;
    audiomgr_blockUnlink(&audiomgr_freeBlocks, b);
    audiomgr_blockInsert(&audiomgr_usedBlocks, at, b);
    // Cartridge transfers need an even ROM address. For 0x1001 the read starts at 0x1000, and the
    // address returned below is one byte into the buffer.
    b->romAddress = romAddress & ~1u;
    b->lastUse = audiomgr_frameCounter;
    port_os_pi_start_dma(&audiomgr_sampleRequests[audiomgr_sampleReads], 1, 0, b->romAddress, b->buffer,
                         AUDIO_SAMPLE_BLOCK_BYTES, &audiomgr_sampleQueue);
    audiomgr_sampleReads++;
    // Returned before the transfer has finished; audiomgr_dmaAge waits for it at the start of the
    // next frame.
    return audiomgr_phys(b->buffer) + (romAddress & 1);
}

void audiomgr_dmaAge() {
    // Every read started in the last frame is collected before its block
    // can be used again.
    for (u32 i = 0; i < audiomgr_sampleReads; i++)
        if (port_os_queue_receive(&audiomgr_sampleQueue, nullptr, 0) != 0)
            port_os_queue_receive(&audiomgr_sampleQueue, nullptr, 1);
    SampleCacheBlock* b = audiomgr_usedBlocks;
    while (b != nullptr) {
        // Fetched first, because unlinking clears b->next.
        SampleCacheBlock* next = b->next;
        // Blocks used in either of the last two frames stay, since a task already sent may still
        // read them. At counter 12, last uses of 11 and 12 are kept and 10 is released.
        if (b->lastUse + 1 < audiomgr_frameCounter) {
            audiomgr_blockUnlink(&audiomgr_usedBlocks, b);
            audiomgr_blockInsert(&audiomgr_freeBlocks, audiomgr_freeBlocks, b);
        }
        b = next;
    }
    // The request slots may be reused now that every read has been collected.
    audiomgr_sampleReads = 0;
    audiomgr_frameCounter++;
}

// ---- Bank records ----

static void audiomgr_entryUnlink(BankRecordEntry** head, BankRecordEntry* e) {
    // The head moves only if it really is this entry, so an entry that is on another list does not
    // disturb this one.
    if (e->prev != nullptr)
        e->prev->next = e->next;
    else if (*head == e)
        *head = e->next;
    if (e->next != nullptr) e->next->prev = e->prev;
    e->next = e->prev = nullptr;
}

// After the list's head, or as its head.
static void audiomgr_entryInsert(BankRecordEntry** head, BankRecordEntry* e) {
    BankRecordEntry* h = *head;
    if (h == nullptr) {
        e->next = e->prev = nullptr;
        *head = e;
        return;
    }
    e->prev = h;
    e->next = h->next;
    if (h->next != nullptr) h->next->prev = e;
    h->next = e;
}

static void audiomgr_entryPushHead(BankRecordEntry** head, BankRecordEntry* e) {
    e->prev = nullptr;
    e->next = *head;
    if (*head != nullptr) (*head)->prev = e;
    *head = e;
}

SynthRecordLoader audiomgr_bankDmaNew(void*, Synthesizer*) {
    BankRecordLists* l = &audiomgr_bankLists;
    if (!l->initialised) {
        l->ready = l->reading = l->idle = nullptr;
        l->free = &audiomgr_bankEntries[0];
        l->initialised = 1;
    }
    return audiomgr_bankDmaCallback;
}

static u32 audiomgr_referenceSize(u32 reference, s32 kind) {
    // The low byte of a reference holds the size. For an instrument, 0x07 means 3 units of 128, or
    // 384 bytes; for a sound, 0x47 means 72 bytes, rounded up to 80.
    u32 size = kind == BANK_KIND_INSTRUMENT ? ((reference & 0xFE) >> 1) * 128 : (reference & 0xFF) + 1;
    return (size + 15) & ~15u;
}

// The entry a slot value names, or null: besides an odd reference word, a
// slot holds an even value that is no entry when its record lives in the
// bank file itself (instrument 0 and the percussion instrument, relocated to
// their addresses) or when it is empty.
static BankRecordEntry* audiomgr_entryOf(u32 slotValue) {
    // An address below the array wraps to a large offset and fails the range check; the remainder
    // test rejects addresses inside an entry.
    u32 offset = slotValue - synth_address(&audiomgr_bankEntries[0]);
    if (offset >= sizeof audiomgr_bankEntries || offset % sizeof(BankRecordEntry) != 0) return nullptr;
    return &audiomgr_bankEntries[offset / sizeof(BankRecordEntry)];
}

void* audiomgr_bankDmaCallback(u32* slot, s32 kind) {
    BankRecordLists* l = &audiomgr_bankLists;
    u32 value = *slot;
    // An odd slot value is a ROM reference still to be loaded, an even one an address. Null means
    // "not there yet", and the caller has to ask again.
    if (!(value & 1)) {
        BankRecordEntry* e = audiomgr_entryOf(value);
        if (e == nullptr) return (void*)(uintptr_t)value;  // in the bank file: always there
        if (e->state == BANK_ENTRY_READING) return nullptr;
        // Loading already counted one use. The first claim of an instrument takes that over, while
        // other calls add their own.
        if (kind == BANK_KIND_INSTRUMENT && e->state == BANK_ENTRY_LOADED)
            e->state = BANK_ENTRY_CLAIMED;
        else
            e->useCount++;
        return e->record;
    }
    // The upper 24 bits are the ROM address in units of 8: 0x00010007 gives 0x100 * 8 = 0x800.
    u32 rom = (value >> 8) * 8, size = audiomgr_referenceSize(value, kind);
    BankRecordEntry* e = l->free;
    if (e != nullptr) {
        audiomgr_entryUnlink(&l->free, e);
    } else {
        // Evict the last claimed sound record that nobody uses.
        for (BankRecordEntry* r = l->ready; r != nullptr; r = r->next)
            if (r->useCount == 0 && r->kind == BANK_KIND_SOUND && r->state == BANK_ENTRY_CLAIMED) e = r;
        // With no free entry and none to evict, the slot keeps its reference and a later call can
        // try again.
        if (e == nullptr) return nullptr;
        *e->slot = e->reference;
        heap_setTag(e->record, 4);  // freed by the heap's ageing a few frames later
        e->record = nullptr;
        e->slot = nullptr;
        audiomgr_entryUnlink(&l->ready, e);
    }
    audiomgr_entryInsert(&l->reading, e);
    e->reference = value;
    e->slot = slot;
    e->kind = (u8)kind;
    e->useCount = 0;
    e->state = BANK_ENTRY_READING;
    void* block = nullptr;
    // With all read slots taken, block stays null and the case is handled like a failed
    // allocation.
    if (audiomgr_bankReads < AUDIO_BANK_READS) block = port_heap_alloc(size, 255, 2, 0);
    if (block == nullptr) {
        // The read was never started: the entry is free again and the slot
        // keeps its reference, so a later call asks once more.
        e->record = nullptr;
        e->slot = nullptr;
        audiomgr_entryUnlink(&l->reading, e);
        audiomgr_entryPushHead(&l->free, e);
        return nullptr;
    }
    memset(block, 0, size);
    e->record = block;
    port_os_pi_start_dma(&audiomgr_bankRequests[audiomgr_bankReads], 1, 0, rom, block, size, &audiomgr_bankQueue);
    audiomgr_bankReads++;
    *slot = synth_address(e);
    // The slot now names the entry, so further calls return null until audiomgr_bankDmaComplete
    // marks it loaded, and no second read starts.
    return nullptr;
}

void audiomgr_bankRecordUse(u32 slotValue) {
    BankRecordEntry* e = audiomgr_entryOf(slotValue);
    if (e == nullptr) return;
    // The first use after loading: a sound takes over the count made at loading and stays at 1,
    // while an instrument goes from 1 to 2.
    if (e->state == BANK_ENTRY_LOADED) {
        if (e->kind == BANK_KIND_INSTRUMENT) e->useCount++;
        e->state = BANK_ENTRY_CLAIMED;
    } else {
        e->useCount++;
    }
}

void audiomgr_bankRecordUnuse(u32 slotValue) {
    BankRecordEntry* e = audiomgr_entryOf(slotValue);
    // Just lowers the count; the record stays on the ready list even at 0. Moving it to the idle
    // list is left to audiomgr_bankRecordRelease or a flush.
    if (e != nullptr) e->useCount--;
}

// Back to the slot's reference, the record waiting on the idle list.
static void audiomgr_entryToIdle(BankRecordEntry* e) {
    // The slot is a ROM reference again, so the next request loads a new copy even while this one
    // is still in memory.
    if (e->slot != nullptr) *e->slot = e->reference;
    audiomgr_entryUnlink(&audiomgr_bankLists.ready, e);
    audiomgr_entryInsert(&audiomgr_bankLists.idle, e);
}

void audiomgr_bankRecordRelease(u32 slotValue) {
    BankRecordEntry* e = audiomgr_entryOf(slotValue);
    if (e == nullptr) return;
    if (--e->useCount == 0) audiomgr_entryToIdle(e);
}

// An instrument record whose sounds' wave tables were played since the last
// look; the marks are cleared.
static bool audiomgr_instrumentPlayed(const BankRecordEntry* e) {
    const Instrument* inst = (const Instrument*)e->record;
    bool played = false;
    for (s32 i = 0; i < inst->soundCount; i++) {
        if (!synth_isRamPointer(inst->sounds[i])) continue;
        Sound* s = (Sound*)(uintptr_t)inst->sounds[i];
        if (!synth_isRamPointer(synth_address(s->wave))) continue;
        if (s->wave->used) played = true;
        // Cleared for every sound, which is why the loop does not stop at the first one played.
        s->wave->used = 0;
    }
    return played;
}

void audiomgr_bankDmaComplete() {
    BankRecordLists* l = &audiomgr_bankLists;
    u32 taken = 0;
    for (u32 i = 0; i < audiomgr_bankReads; i++) {
        u32 message;
        // Does not wait: reads still under way are left for a later frame.
        if (port_os_queue_receive(&audiomgr_bankQueue, &message, 0) != 0) break;
        taken++;
        const CartRequest* request = (const CartRequest*)(uintptr_t)message;
        BankRecordEntry* e = l->reading;
        while (e != nullptr && synth_address(e->record) != request->ramAddress) e = e->next;
        // The finished read is matched to its entry by the RAM address it was written to.
        if (e == nullptr) continue;
        audiomgr_entryUnlink(&l->reading, e);
        audiomgr_entryInsert(&l->ready, e);
        // Must come before soundCount and the offsets are used below, as it converts the record in
        // place.
        port_convert_audio_block(e->record, e->kind, request->size);
        if (e->kind == BANK_KIND_INSTRUMENT) {
            // An offset of 0 names no sound (the conversion passed it over):
            // made an address, it would point at the instrument itself.
            Instrument* inst = (Instrument*)e->record;
            for (s32 s = 0; s < inst->soundCount; s++)
                if (inst->sounds[s] != 0) inst->sounds[s] += synth_address(inst);
        }
        e->state = BANK_ENTRY_LOADED;
        // The count of 1 stands for the user who asked for the record, and keeps
        // audiomgr_bankFlushUnused away from it until it is taken over.
        e->useCount++;
    }
    audiomgr_bankReads -= taken;
    BankRecordEntry* e = l->idle;
    while (e != nullptr) {
        BankRecordEntry* next = e->next;
        // Idle records are freed here, except an instrument whose sounds were played since the
        // last look. The check clears the marks, so it goes on the first pass without new playing.
        if (!(e->kind == BANK_KIND_INSTRUMENT && audiomgr_instrumentPlayed(e))) {
            e->useCount = 0;
            e->state = 0;
            heap_free(e->record);
            e->record = nullptr;
            e->slot = nullptr;
            audiomgr_entryUnlink(&l->idle, e);
            audiomgr_entryInsert(&l->free, e);
        }
        e = next;
    }
    // Comes after the idle sweep, so records flushed now stay in memory until the next call.
    if (audiomgr_bankLoad) {
        audiomgr_bankFlushUnused();
        audiomgr_bankLoad = 0;
    }
}

void audiomgr_bankFlushUnused() {
    BankRecordEntry* e = audiomgr_bankLists.ready;
    while (e != nullptr) {
        BankRecordEntry* next = e->next;
        // Only sounds nobody uses are flushed; instruments stay on the ready list whatever their
        // count.
        if (e->useCount == 0 && e->kind == BANK_KIND_SOUND) {
            // Gives the slot its ROM reference back, so that it does not go on naming an entry
            // about to be reused.
            if (e->slot != nullptr) *e->slot = e->reference;
            e->slot = nullptr;
            audiomgr_entryUnlink(&audiomgr_bankLists.ready, e);
            audiomgr_entryInsert(&audiomgr_bankLists.idle, e);
        }
        e = next;
    }
}
