// The streamed sound player's state machine and its commands.
//
// A granule of 576 samples serves three sub-frames of 184 and leaves 24,
// which open the next sub-frame before the next granule's samples. The MP3
// command synthesises a granule in place in its decoder buffer, so the
// LOADBUFF commands that follow read PCM from that buffer (6 buffers turn,
// so the remainder of the previous granule is still there).
#include "game/sound/mpeg_player.h"

#include <cstring>

#include "game/core/heap.h"
#include "game/core/rom_assets.h"
#include "game/flow/lifecycle.h"
#include "port_cart.h"
#include "port_heap_hooks.h"
#include "port_os_fixed.h"
#include "port_ram.h"

GAME_BSS2 MpegStream mpeg_stream;
GAME_BSS u8 mpeg_playerActive;
// The second channel's synthesis history (the stream area holds the first's):
// the interpreter continues each channel's history from the record the
// MP3ADDY before its MP3 names.
GAME_BSS2 static u8 mpeg_secondArea[MPEG_AREA_BYTES];

enum : u32 {
    MPEG_ACMD_MP3 = 7,
    MPEG_ACMD_MP3ADDY = 8,
    MPEG_STOP_WAIT_MAP = 53,      // a stop waits while this map is loaded
    // A DMA answer is one 2048-byte cache block: a read asks for at most
    // this much at a time so that it never runs past the block.
    MPEG_READ_CHUNK = 1024,
    MPEG_HUFF_LOOKUP_MIN = MPEG_HUFF_LOOKUP_BYTES,
    MPEG_HUFF_DIRECTORY_BYTES = MPEG_HUFF_DIRECTORY_WORDS * 4,
};

static u32 mpeg_phys(const void* p) { return port_os_to_physical(synth_address(p)); }


void mpeg_init(AudioHeap* heap) {
    MpegStream* s = &mpeg_stream;
    memset(s, 0, MPEG_CLEARED_BYTES);
    s->envelope = (u8*)synth_heapNeed(heap, 1, MPEG_ENVELOPE_BYTES, "stream envelope");
    s->area = (u8*)synth_heapNeed(heap, 1, MPEG_AREA_BYTES, "stream area");
    s->filter.state = (s16*)synth_heapNeed(heap, 1, MPEG_FILTER_STATE_BYTES, "stream filter state");
    s->pan = s->targetPan = 64;
    s->panIndex = 64;
    s->volume = 32767;
    s->leftVolume = (s16)(synth_panTable[64] * 32767 >> 15);
    s->rightVolume = (s16)(synth_panTable[63] * 32767 >> 15);
    s->volumeUpdate = 1;
    s->dryGain = 32764;
    s->wetGain = 0;
    s->state = MPEG_IDLE;
    s->filter.resonance = 0;
    s->targetVolume = 32767;
    s->read = mpeg_readRom;
    mpeg_playerActive = 1;
}

// ---- The decoder's tables ----

static void mpeg_freeTables(MpegStream* s) {
    if (s->huffDirectory) heap_free(s->huffDirectory);
    if (s->huffLookup) heap_free(s->huffLookup);
    if (s->huffTrees) heap_free(s->huffTrees);
    if (s->power) heap_free(s->power);
    s->huffDirectory = nullptr;
    s->huffLookup = nullptr;
    s->huffTrees = nullptr;
    s->power = nullptr;
    s->tablesLoaded = 0;
}

static s32 mpeg_loadTables(MpegStream* s) {
    s->power = (float*)port_heap_alloc(MPEG_POWER_BYTES, HEAP_TAG_PERMANENT, 2, 0);
    if (s->power == nullptr) return 0;
    u32 sizes[3] = {0, 0, 0};
    s->huffDirectory = (u32*)rom_loadAsset(&sizes[0], 3, 2, 23, 4);
    s->huffLookup = (u8*)rom_loadAsset(&sizes[1], 3, 2, 23, 5);
    s->huffTrees = (u8*)rom_loadAsset(&sizes[2], 3, 2, 23, 6);
    // The decoder indexes the directory and the lookup by table and
    // look-ahead: assets shorter than that would be read past their end.
    if (!s->huffDirectory || !s->huffLookup || !s->huffTrees || sizes[0] < MPEG_HUFF_DIRECTORY_BYTES ||
        sizes[1] < MPEG_HUFF_LOOKUP_MIN || sizes[2] < 4) {
        mpeg_freeTables(s);
        return 0;
    }
    heap_setTag(s->huffDirectory, HEAP_TAG_PERMANENT);
    heap_setTag(s->huffLookup, HEAP_TAG_PERMANENT);
    heap_setTag(s->huffTrees, HEAP_TAG_PERMANENT);
    for (u32 i = 0; i < MPEG_HUFF_DIRECTORY_WORDS; i++) s->huffDirectory[i] = __builtin_bswap32(s->huffDirectory[i]);
    mpeg_initTables(s->huffDirectory, s->huffLookup, s->huffTrees, sizes[2], s->power);
    s->tablesLoaded = 1;
    return 1;
}

s32 mpeg_open(u32 romAddress, u32 length) {
    MpegStream* s = &mpeg_stream;
    if (s->read == nullptr) return 0;
    s->state = MPEG_OPENING;
    if (!s->tablesLoaded && !mpeg_loadTables(s)) return 0;
    s->romAddress = romAddress;
    s->length = length;
    s->readOffset = 0;
    s->rampTime = 0;
    s->countdown = MPEG_START_COUNTDOWN;
    s->state = MPEG_STARTING;
    return 1;
}

// ---- Control from the game's threads (interrupts masked) ----

void mpeg_stop() {
    u32 mask = port_os_set_int_mask(1);
    mpeg_stream.state = MPEG_STOPPING;
    port_os_set_int_mask(mask);
}

// Only a stream that plays or starts is held. An idle, opening or stopping
// stream taken to "paused" would be resumed into playing through a decoder
// that never started or whose tables are freed, and a second pause while
// starting would skip the start.
void mpeg_pause() {
    u32 mask = port_os_set_int_mask(1);
    MpegStream* s = &mpeg_stream;
    if (s->state == MPEG_STARTING)
        s->state = MPEG_PAUSED_STARTING;
    else if (s->state == MPEG_PLAYING || s->state == MPEG_RESUMING)
        s->state = MPEG_PAUSED;
    port_os_set_int_mask(mask);
}

void mpeg_resume() {
    u32 mask = port_os_set_int_mask(1);
    MpegStream* s = &mpeg_stream;
    if (s->state == MPEG_PAUSED) {
        s->state = MPEG_RESUMING;
        s->countdown = MPEG_START_COUNTDOWN;
    } else if (s->state == MPEG_PAUSED_STARTING) {
        s->state = MPEG_STARTING;
        s->countdown = MPEG_START_COUNTDOWN;
    }
    port_os_set_int_mask(mask);
}

s32 mpeg_getState() {
    u32 mask = port_os_set_int_mask(1);
    s32 state = mpeg_stream.state;
    port_os_set_int_mask(mask);
    switch (state) {
    case MPEG_PLAYING:
    case MPEG_PAUSED:
    case MPEG_STARTING:
    case MPEG_PAUSED_STARTING:
    case MPEG_RESUMING:
        return state;
    default:
        return 0;
    }
}

void mpeg_setVolume(s32 volume, s32 rampTime) {
    u32 mask = port_os_set_int_mask(1);
    mpeg_stream.targetVolume = volume < 0 ? 0 : volume > 32767 ? 32767 : volume;
    mpeg_stream.rampTime = rampTime;
    port_os_set_int_mask(mask);
}

void mpeg_setPan(s32 pan, s32 atOnce) {
    s16 p = (s16)(pan < 0 ? 0 : pan > 127 ? 127 : pan);
    mpeg_stream.targetPan = p;
    if (atOnce) mpeg_stream.pan = p;
}

void mpeg_setFilter(s32 resonance, s32 cutoff) {
    FilterState* f = &mpeg_stream.filter;
    f->resonance = (s16)resonance;
    f->cutoff = (s16)cutoff;
    if (f->flags == 0) f->flags = FILTER_CHANGED;
}

void mpeg_setTextCallback(MpegTextFn text) {
    mpeg_stream.text = text;
    mpeg_decoder.text = text;
}

void mpeg_setReadCallback(MpegReadFn read) { mpeg_stream.read = read; }

// ---- Reading the stream ----

s32 mpeg_readRom(void* dst, s32 count, s32 offset) {
    MpegStream* s = &mpeg_stream;
    if (offset >= 0) s->readOffset = (u32)offset;
    if (count <= 0 || s->readOffset >= s->length || synth_global == nullptr) return 0;
    u32 n = (u32)count < s->length - s->readOffset ? (u32)count : s->length - s->readOffset;
    u32 done = 0;
    while (done < n) {
        u32 part = n - done < MPEG_READ_CHUNK ? n - done : MPEG_READ_CHUNK;
        u32 state;
        SynthDmaFn dma = synth_global->dmaNew(&state);
        u32 answer = dma(s->romAddress + s->readOffset, (s32)part, state);
        if (answer == 0) break;
        u8* from = port_ram_ptr(PORT_RAM_BASE | answer);
        port_os_dcache_invalidate(from, (s32)part);
        memcpy((u8*)dst + done, from, part);
        s->readOffset += part;
        done += part;
    }
    return (s32)done;
}

void mpeg_prefetch() {
    MpegStream* s = &mpeg_stream;
    if (s->readOffset >= s->length || synth_global == nullptr) return;
    u32 state;
    SynthDmaFn dma = synth_global->dmaNew(&state);
    dma(s->romAddress + s->readOffset, MPEG_PREFETCH_BYTES, state);
}

// ---- The mix ----

static void mpeg_updateMix(MpegStream* s) {
    if (s->volume == s->targetVolume && s->panIndex == s->pan) return;
    if (s->rampPosition < s->rampLength) {
        s->leftVolume = synth_rampAdvance(s->leftVolume, s->rampPosition, (s16)(s->leftRate >> 16), (u16)s->leftRate);
        s->rightVolume = synth_rampAdvance(s->rightVolume, s->rampPosition, (s16)(s->rightRate >> 16), (u16)s->rightRate);
    } else {
        s->leftVolume = s->leftTarget = (s16)(s->volume * synth_panTable[s->panIndex] >> 15);
        s->rightVolume = s->rightTarget = (s16)(s->volume * synth_panTable[127 - s->panIndex] * 2 >> 16);
        s->rampPosition = s->rampLength;
    }
    s->volume = (s16)s->targetVolume;
    if (s->leftVolume == 0) s->leftVolume = 1;
    if (s->rightVolume == 0) s->rightVolume = 1;
    if (s->targetVolume == 0 && s->rampTime != 0) s->state = MPEG_STOPPING;
    if (s->pan != s->panIndex)
        s->panIndex = audio_narrowMode ? (s16)(s->pan / 2 + 32) : audio_monoMode ? (s16)64 : s->pan;
    s->rampPosition = 0;
    s->rampLength = (s->rampTime + SYNTH_SUBFRAME - 1) / SYNTH_SUBFRAME * SYNTH_SUBFRAME;
    s->volumeUpdate = 1;
}

static AudioCommand* mpeg_loadBuffer(AudioCommand* c, s32 samples, u32 field, const u8* from) {
    return synth_emit(c, synth_op(ACMD_LOADBUFF) | (((u32)samples << 13) & 0xFFE000) | (field & 0xFFF), mpeg_phys(from));
}

// The playing state's commands for one sub-frame.
static AudioCommand* mpeg_play(MpegStream* s, AudioCommand* c) {
    s32 n = SYNTH_SUBFRAME;
    s32 r = 0;
    u8* remainder = nullptr;
    bool ended = false;
    if (s->used + n > s->granuleSamples) {
        r = s->granuleSamples - s->used;
        remainder = s->granule ? s->granule + 2 * s->used : nullptr;
        s->used = 0;
        s->granuleSamples = 0;
        u8* buffer;
        s32 channels;
        if (mpeg_nextGranule(s->decoder, &buffer, &channels)) {
            for (s32 ch = 0; ch < channels; ch++) {
                c = synth_emit(c, synth_op(MPEG_ACMD_MP3ADDY), mpeg_phys(ch == 0 ? s->area : mpeg_secondArea));
                c = synth_emit(c, synth_op(MPEG_ACMD_MP3) | (u32)s->synthIndex, mpeg_phys(buffer) + MPEG_GRANULE_BYTES * (u32)ch);
            }
            s->granule = buffer;
            s->granuleSamples = 576;
            s->stereo = channels == 2;
            s->synthIndex = (s->synthIndex - 36) & 0x1E;
        } else if (s->decoder->stop != MPEG_STOP_NONE) {
            // The end of the data or a broken frame; this sub-frame still
            // plays what it has, then silence.
            s->state = MPEG_STOPPING;
            ended = true;
        }
    }
    mpeg_prefetch();
    // The buffers by the stream's channels, known from its first granule on
    // (the remainder is of the same stream): a stereo stream's first
    // granule goes to main left too.
    u32 left = s->stereo ? (u32)SYNTH_MAIN_LEFT : 0u;
    u32 right = SYNTH_MAIN_RIGHT;
    if (r != 0 && remainder) {
        c = mpeg_loadBuffer(c, r, left, remainder);
        if (s->stereo) c = mpeg_loadBuffer(c, r, right, remainder + MPEG_GRANULE_BYTES);
        left += 2 * (u32)r;
        right = SYNTH_MAIN_RIGHT + 2 * (u32)r;
        n -= r;
    }
    if (n > 0 && s->granule && ended) {
        // Not the last granule's start again: it has been played.
        c = synth_emit(c, synth_op(ACMD_CLEARBUFF) | left, 2 * (u32)n);
        if (s->stereo) c = synth_emit(c, synth_op(ACMD_CLEARBUFF) | right, 2 * (u32)n);
    } else if (n > 0 && s->granule) {
        const u8* from = s->granule + 2 * s->used;
        c = mpeg_loadBuffer(c, n, left, from);
        if (s->stereo) c = mpeg_loadBuffer(c, n, right, from + MPEG_GRANULE_BYTES);
        s->used += n;
    }
    // Before the first granule nothing is loaded: the envelope mixer would
    // mix the last voice's samples still in buffer A.
    if (s->granule == nullptr) c = synth_emit(c, synth_op(ACMD_CLEARBUFF), SYNTH_BUFFER_BYTES);
    return c;
}

// A mono stream's filter, volume and envelope commands.
static AudioCommand* mpeg_monoMix(MpegStream* s, AudioCommand* c) {
    c = synth_emit(c, synth_op(ACMD_CLEARBUFF) | SYNTH_MAIN_LEFT, SYNTH_FRAME_BYTES);
    c = synth_emit(c, synth_op(ACMD_CLEARBUFF) | SYNTH_AUX_LEFT, SYNTH_FRAME_BYTES);
    FilterState* f = &s->filter;
    if (f->resonance > 0) {
        if (f->flags != 0) synth_updateFilter(f, MPEG_OUTPUT_RATE);
        c = synth_emit(c, synth_op(ACMD_LOADADPCM) | 32, mpeg_phys(f->table) & 0xFFFFFF);
        if (f->flags == FILTER_CHANGED) f->flags = 0;
        c = synth_emit(c, synth_op(ACMD_POLEF) | (u32)f->flags << 16, mpeg_phys(f->state) & 0xFFFFFF);
        f->flags = 0;
    }
    u32 envelope = mpeg_phys(s->envelope);
    if (s->volumeUpdate) {
        s->volumeUpdate = 0;
        u16 fraction;
        s->leftTarget = (s16)(synth_panTable[s->panIndex] * s->volume >> 15);
        s16 step = synth_rampRate(s->rampLength, &fraction, s->leftVolume, s->leftTarget);
        s->leftRate = (u32)(u16)step << 16 | fraction;
        s->rightTarget = (s16)(synth_panTable[127 - s->panIndex] * s->volume >> 15);
        step = synth_rampRate(s->rampLength, &fraction, s->rightVolume, s->rightTarget);
        s->rightRate = (u32)(u16)step << 16 | fraction;
        c = synth_emit(c, synth_op(ACMD_SETVOL) | 0x060000 | (u16)s->leftVolume,
                       (u32)(u16)s->dryGain << 16 | (u16)s->wetGain);
        c = synth_emit(c, synth_op(ACMD_SETVOL) | 0x040000 | (u16)s->rightTarget, s->rightRate);
        c = synth_emit(c, synth_op(ACMD_SETVOL) | 0x000000 | (u16)s->leftTarget, s->leftRate);
        c = synth_emit(c, synth_op(ACMD_ENVMIXER) | 0x010000 | (u16)s->rightVolume, envelope);
    } else {
        c = synth_emit(c, synth_op(ACMD_ENVMIXER), envelope);
    }
    return c;
}

s32 mpeg_update(s32 samples, AudioCommand** commands) {
    (void)samples;  // always one sub-frame
    MpegStream* s = &mpeg_stream;
    if (s->pan - s->targetPan > 2)
        s->pan -= 2;
    else if (s->targetPan - s->pan > 2)
        s->pan += 2;
    else
        s->pan = s->targetPan;

    switch (s->state) {
    case MPEG_STARTING:
        mpeg_prefetch();
        if (s->countdown > 0) {
            s->countdown--;
            return 0;
        }
        s->decoder = mpeg_start(0, s->read, s->length);
        if (s->decoder == nullptr) {
            // Retried from the stream's start five sub-frames later.
            s->readOffset = 0;
            s->rampTime = 0;
            s->countdown = MPEG_START_COUNTDOWN;
            mpeg_prefetch();
            s->state = MPEG_STARTING;
            return 0;
        }
        s->decoder->text = s->text;
        s->granule = nullptr;
        s->granuleSamples = 0;
        s->used = 0;
        s->synthIndex = 0;
        // Mono until the first granule tells; a stereo flag left from the
        // last stream would answer 1 for a sub-frame with no commands.
        s->stereo = 0;
        s->state = MPEG_PLAYING;
        s->volumeUpdate = 1;
        // Each channel's synthesis starts from silence, not from the last
        // stream's final granules.
        memset(s->area, 0, MPEG_AREA_BYTES);
        memset(mpeg_secondArea, 0, MPEG_AREA_BYTES);
        // Its filter likewise, not from the last stream's final samples.
        s->filter.flags = FILTER_START;
        break;
    case MPEG_RESUMING:
        mpeg_prefetch();
        if (s->countdown > 0) {
            s->countdown--;
            return 0;
        }
        s->state = MPEG_PLAYING;
        break;
    case MPEG_STOPPING:
        if (game_currentMap == MPEG_STOP_WAIT_MAP) return 0;
        if (s->tablesLoaded) mpeg_freeTables(s);
        s->state = MPEG_IDLE;
        return 0;
    case MPEG_PLAYING:
        break;
    default:
        return 0;
    }

    AudioCommand* c = mpeg_play(s, *commands);
    mpeg_updateMix(s);
    *commands = c;
    // A stereo stream's PCM fills the main buffers: the voices mix on top.
    // The caller clears nothing for a sub-frame the stream opens, so the
    // effect buffers are cleared here (else the last sub-frame's effect
    // return would be mixed in again).
    if (s->stereo) {
        *commands = synth_emit(c, synth_op(ACMD_CLEARBUFF) | SYNTH_AUX_LEFT, SYNTH_FRAME_BYTES);
        return 1;
    }
    c = mpeg_monoMix(s, c);
    s->rampPosition += SYNTH_SUBFRAME;
    if (s->rampPosition > s->rampLength) s->rampPosition = s->rampLength;
    *commands = c;
    return 1;
}
