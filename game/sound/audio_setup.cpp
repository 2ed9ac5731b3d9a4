// The game's sound start-up and output modes.
#include "game/sound/audio_setup.h"

#include <cstring>

#include "game/core/heap.h"
#include "game/core/math_convert.h"
#include "game/core/pi.h"
#include "game/core/rom_assets.h"
#include "game/sound/audiomgr.h"
#include "game/sound/seqplayer.h"
#include "game/sound/sndplayer.h"
#include "port_convert.h"
#include "port_heap_hooks.h"
#include "port_os.h"
#include "port_ram.h"

// Starts the sound system in a fixed order: audio heap, audio manager, bank, sequence table,
// sequence players, sound player and output mode. After that it is a thin layer over the sequence
// players, addressed by index. Calls with an index out of range, or made before audiomgr_init has
// created the players, do nothing or return a stopped or failed result. Loading a sequence stops
// the player, reads the data from ROM unless that player already holds it, and attaches a fresh
// reader; playing is a separate call.
GAME_BSS AudioHeap audio_heap;
GAME_BSS SynthConfig audio_synthConfig;
GAME_BSS Bank* audio_bank;
GAME_BSS SequenceTable* audio_sequenceTable;
// Lengths rounded up to an even number; 0 for ids the table does not have.
GAME_BSS u16 audio_sequenceLengths[AUDIO_SEQUENCES];
GAME_BSS SeqPlayer* audio_players[AUDIO_PLAYERS];
// The id whose data is in audio_sequenceData, or -1 for none. sequence_load compares against it to
// avoid reading the same data again.
GAME_BSS s16 audio_loadedSequence[AUDIO_PLAYERS];
GAME_BSS u8* audio_sequenceData[AUDIO_PLAYERS];
GAME_BSS CompactSequence audio_sequenceReaders[AUDIO_PLAYERS];
GAME_BSS SequenceMarker audio_markers[AUDIO_PLAYERS][AUDIO_MARKERS];
// How many entries of audio_markers are valid for the data now loaded; sequence_gotoMarker refuses
// anything beyond it.
GAME_BSS static s32 audio_markerCount[AUDIO_PLAYERS];
// The kind last set on each bus, kept so that a change of output mode can work out the routing
// again.
GAME_BSS u8 audio_busKind[SYNTH_MAX_BUSES];
GAME_BSS static AudioManagerConfig audio_managerConfig;
GAME_BSS static SndPlayerConfig audio_soundConfig;
GAME_BSS static SeqPlayerConfig audio_playerConfig;

// The two buses' reverbs: section count, delay length, then per section
// input tap, output tap, feedback, feed-forward, gain, chorus rate and
// depth, low-pass coefficient.
const s32 audio_fxParams[SYNTH_MAX_BUSES][AUDIO_FX_PARAM_WORDS] = {
    {8,    6712,                                       //
     0,    192,  9830,  -9830,  0,     0,   0,  0,     //
     192,  392,  9830,  -9830,  11140, 0,   0,  9472,  //
     880,  2816, 16384, -16384, 4587,  0,   0,  12288, //
     1056, 2112, 8192,  -8192,  0,     0,   0,  0,     //
     3520, 6160, 16384, -16384, 4587,  0,   0,  13568, //
     3696, 5280, 8192,  -8192,  0,     0,   0,  0,     //
     5280, 5944, 8192,  -8192,  0,     0,   0,  0,     //
     0,    6512, 13000, -13000, 0,     380, 10, 17664},
    {1, 1760, 0, 1536, 13108, 0, 29493, 0, 0, 0},
};

enum : s32 {
    AUDIO_VIRTUAL_VOICES = 44,
    AUDIO_PHYSICAL_VOICES = 40,
    AUDIO_UPDATES = 64,
    AUDIO_RATE = 22020,
    AUDIO_COMMANDS = 3072,
    SEQ_MAX_VOICES = 44,
    SEQ_MAX_EVENTS = 104,
    SEQ_CHANNELS = 16,
    SOUND_STATES = 64,
    SOUND_EVENTS = 64,
    SOUND_VOICED = 20,
    SOUND_GROUPS = 8,
};

// The ROM's sound assets: directory 2/23.
enum : s32 { ASSET_SOUND = 2, ASSET_SOUND_DIR = 23, ASSET_BANK = 0, ASSET_RECORDS = 1, ASSET_SAMPLES = 2, ASSET_SEQUENCES = 3 };

// Loads the bank file itself into memory, while records and samples are passed on as ROM
// addresses. It needs audio_synthConfig.sampleBase, so audiomgr_init sets that first. If the asset
// or the memory is missing, audio_bank is not touched.
static void audio_loadBank() {
    u32 recordBase = rom_findAsset(nullptr, 3, ASSET_SOUND, ASSET_SOUND_DIR, ASSET_RECORDS);
    u32 size = rom_getAssetSize(3, ASSET_SOUND, ASSET_SOUND_DIR, ASSET_BANK);
    BankFile* file = size != 0 ? (BankFile*)port_heap_alloc(size, 255, 2, 0) : nullptr;
    if (file == nullptr) return;
    size = rom_loadAssetInto(file, size, 3, ASSET_SOUND, ASSET_SOUND_DIR, ASSET_BANK);
    synth_bankSetup(file, audio_synthConfig.sampleBase, recordBase, size);
    // A file with the wrong tag or without banks gives a null bank, which the players are then
    // handed as it is.
    audio_bank = (u16)file->tag == BANK_FILE_TAG && file->bankCount > 0 ? (Bank*)(uintptr_t)file->banks[0] : nullptr;
}

static void audio_loadSequenceTable() {
    u32 rom = rom_findAsset(nullptr, 3, ASSET_SOUND, ASSET_SOUND_DIR, ASSET_SEQUENCES);
    if (rom == 0) return;
    // The table's size depends on its count, so the first 16 bytes are read into a temporary block
    // just to learn it.
    u8* head = (u8*)port_heap_alloc(16, HEAP_TAG_LEVEL, 2, 0);
    pi_readRomChunked(rom, head, 16);
    // The count is big-endian in bytes 2 and 3: 0x00 0x96 gives 150.
    u32 count = (u32)head[2] << 8 | head[3];
    heap_free(head);
    // The block holds what is read into it: the rounded size.
    u32 bytes = (count * 8 + 19) & ~15u;
    audio_sequenceTable = (SequenceTable*)port_heap_alloc(bytes, 255, 2, 0);
    if (audio_sequenceTable == nullptr) return;
    pi_readRomChunked(rom, audio_sequenceTable, bytes);
    // Runs before the loop below, which takes the lengths from the table's entries.
    synth_sequenceTableSetup(audio_sequenceTable, rom, bytes);
    // Rows beyond the table's count are refused: their length is 0.
    for (u32 i = 0; i < AUDIO_SEQUENCES; i++) {
        u32 length = i < count ? audio_sequenceTable->entries[i].length : 0;
        // An odd length goes up by one, so 1001 becomes 1002.
        audio_sequenceLengths[i] = (u16)(length + (length & 1));
    }
}

// Each step uses results of earlier ones: the manager takes its memory from the heap, and the
// players take the heap and the bank. Calling anything else here earlier would find null players.
void audiomgr_init() {
    synth_heapInit(&audio_heap, port_ram_ptr(AUDIO_HEAP_ADDRESS), AUDIO_HEAP_BYTES);
    SynthConfig* c = &audio_synthConfig;
    memset(c, 0, sizeof *c);
    c->virtualVoices = AUDIO_VIRTUAL_VOICES;
    c->physicalVoices = AUDIO_PHYSICAL_VOICES;
    c->updates = AUDIO_UPDATES;
    c->buses = SYNTH_MAX_BUSES;
    // Set before audiomgr_start and audio_loadBank, which both work from this config.
    c->sampleBase = rom_findAsset(nullptr, 3, ASSET_SOUND, ASSET_SOUND_DIR, ASSET_SAMPLES);
    c->heap = &audio_heap;
    c->fxKind[0] = c->fxKind[1] = SYNTH_FX_CUSTOM;
    c->fxParams[0] = audio_fxParams[0];
    c->fxParams[1] = audio_fxParams[1];
    audio_managerConfig = {AUDIO_RATE, 1, AUDIO_COMMANDS};
    // The audio thread is started in here, before the bank is loaded and before any player exists.
    audiomgr_start(c, AUDIO_THREAD_PRIORITY, &audio_managerConfig);

    audio_loadBank();
    audio_loadSequenceTable();
    // One config serves all the players; each gets its own SeqPlayer from the audio heap.
    audio_playerConfig = {SEQ_MAX_VOICES, SEQ_MAX_EVENTS, SEQ_CHANNELS, 0, {}, &audio_heap, nullptr, nullptr, nullptr};
    for (u32 i = 0; i < AUDIO_PLAYERS; i++) {
        audio_loadedSequence[i] = -1;
        audio_sequenceData[i] = nullptr;
        audio_players[i] = (SeqPlayer*)synth_heapNeed(&audio_heap, 1, sizeof(SeqPlayer), "sequence player");
        memset(audio_markers[i], 0, sizeof audio_markers[i]);
        audio_markerCount[i] = 0;
        seqplayer_new(audio_players[i], &audio_playerConfig);
        seqplayer_setBank(audio_players[i], audio_bank);
    }
    audio_soundConfig = {SOUND_STATES, SOUND_EVENTS, SOUND_VOICED, &audio_heap, c->sampleBase, SOUND_GROUPS, 0};
    sndplayer_new(&audio_soundConfig);
    // This call reapplies the stored kinds, which are still 0, so both buses start with no stereo
    // and no inverted return. The two calls after it set kind 2, which in rear mode turns the
    // inverted return on.
    sound_setOutputMode(OUTPUT_REAR);
    sound_configureEffectBus(0, 2);
    sound_configureEffectBus(1, 2);
}

// At most one of the three flags is set; OUTPUT_STEREO clears them all. The flags must change
// before the buses are configured, because the routing is derived from them.
void sound_setOutputMode(s32 mode) {
    audio_monoMode = mode == OUTPUT_MONO;
    audio_narrowMode = mode == OUTPUT_NARROW;
    audio_surroundMode = mode == OUTPUT_REAR;
    sound_configureEffectBus(0, 0);
    sound_configureEffectBus(1, 0);
}

void sound_configureEffectBus(s32 bus, s32 kind) {
    if (bus < 0 || bus >= (s32)SYNTH_MAX_BUSES) return;
    // Kind 0 means "keep the kind, work out the routing again", which is how sound_setOutputMode
    // uses it.
    if (kind == 0) kind = audio_busKind[bus];
    u8 stereo = 0, invert = 0;
    // Kinds 2 and 3 have an effect in surround mode alone, kinds 4 and 5 in every mode but mono.
    // Any other kind leaves both returns at 0.
    switch (kind) {
    case 2:
        invert = audio_surroundMode;
        break;
    case 3:
        stereo = audio_surroundMode;
        break;
    case 4:
        stereo = !audio_monoMode;
        break;
    case 5:
        stereo = invert = !audio_monoMode;
        break;
    default:
        break;
    }
    audio_busStereoReturn[bus] = stereo;
    audio_busInvertReturn[bus] = invert;
    audio_busKind[bus] = (u8)kind;
}

// ---- Sequences on the players ----

static bool audio_playerIndex(s32 i) { return i >= 0 && i < (s32)AUDIO_PLAYERS && audio_players[i] != nullptr; }

// Waits while player i is not stopped, the counter running up to `limit`;
// false when it ran out.
static bool audio_waitStopped(s32 i, u32* counter, u32 limit) {
    while (seqplayer_getState(audio_players[i]) != SEQ_STOPPED) {
        // Gives up once the counter has reached the limit. The limit must not be 0, or the
        // subtraction would wrap.
        if (*counter > limit - 1) return false;
        *counter = port_music_wait_step(*counter, limit) + 1;
    }
    return true;
}

s32 sequence_load(s32 i, s32 id) {
    if (!audio_playerIndex(i)) return -1;
    seqplayer_stop(audio_players[i]);
    // Both waits share this counter, so the second starts where the first ran out, near 2000000,
    // and goes on to 4000000.
    u32 counter = 0;
    // A player that does not stop in time is asked again; after the second
    // wait the load goes on regardless.
    if (!audio_waitStopped(i, &counter, 2000000)) {
        seqplayer_stop(audio_players[i]);
        audio_waitStopped(i, &counter, 4000000);
    }
    // Rows beyond the table are refused.
    if (id < 0 || audio_sequenceTable == nullptr || id >= audio_sequenceTable->count || id >= (s32)AUDIO_SEQUENCES)
        return -1;
    u32 length = audio_sequenceLengths[id];
    // The same id again skips the read and keeps the markers; the reader and the player are still
    // set up afresh below.
    if (id != audio_loadedSequence[i]) {
        if (audio_sequenceData[i] != nullptr) heap_free(audio_sequenceData[i]);
        // The block holds what is read into it: the rounded size.
        u32 bytes = (length + 15) & ~15u;
        audio_sequenceData[i] = bytes != 0 ? (u8*)port_heap_alloc(bytes, 255, 2, 2) : nullptr;
        // A row of length 0 ends here too, as no block is allocated for it. Forgetting the id
        // makes the next call try again.
        if (audio_sequenceData[i] == nullptr) {
            audio_loadedSequence[i] = -1;
            return -1;
        }
        pi_readRom(audio_sequenceTable->entries[id].offset, audio_sequenceData[i], bytes, 1);
        // Only a whole header is converted: a sequence shorter than one has no
        // tracks (the reader takes no header from it), and its block is
        // shorter than the header.
        if (length >= CSEQ_HEADER_BYTES) port_convert_sequence_header(audio_sequenceData[i]);
        audio_loadedSequence[i] = (s16)id;
        audio_markerCount[i] = 0;  // the old markers name the old data
    }
    // The reader gets the length from the table, not the rounded block size: 1002 bytes of data
    // sit in a block of 1008.
    cseq_new(&audio_sequenceReaders[i], audio_sequenceData[i], length);
    seqplayer_setSeq(audio_players[i], &audio_sequenceReaders[i]);
    sequence_resetChannelLevels(audio_players[i]);
    // sequence_getState passes its answer through the wait begun here, and sequence_stop cancels
    // it.
    port_music_wait_begin(i);
    return 0;
}

void sequence_play(s32 i) {
    if (!audio_playerIndex(i)) return;
    s32 state = seqplayer_getState(audio_players[i]);
    // In any other state the request is ignored, so a sequence that is already playing does not
    // restart.
    if (state == SEQ_STOPPED || state == SEQ_PAUSED) seqplayer_play(audio_players[i]);
}

s32 sequence_getState(s32 i) {
    if (!audio_playerIndex(i)) return SEQ_STOPPED;
    return port_music_wait_check(i, seqplayer_getState(audio_players[i]));
}

void sequence_stop(s32 i) {
    if (!audio_playerIndex(i)) return;
    port_music_wait_cancel(i);
    seqplayer_stop(audio_players[i]);
}

void sequence_pause(s32 i) {
    if (audio_playerIndex(i)) seqplayer_pause(audio_players[i]);
}

void sequence_setVolume(s32 i, s16 volume) {
    if (audio_playerIndex(i)) seqplayer_setVolume(audio_players[i], volume);
}

void sequence_setChannelPan(s32 i, s32 channel, u8 pan) {
    if (audio_playerIndex(i) && channel >= 0 && channel < 16) seqplayer_setChannelPan(audio_players[i], (u8)channel, pan);
}

void sequence_setEffectParam(s32 i, float offset, float scale) {
    // The event's payload words are integers, so the floats travel as their bit patterns.
    if (audio_playerIndex(i))
        seqplayer_post(audio_players[i], SEQ_EVENT_FX_SCALE, math_floatBits(offset), math_floatBits(scale), 0, 0);
}

void sequence_setEffectParams(s32 i, s32 bus, s32 parameter, s32 section, s32 value) {
    if (!audio_playerIndex(i)) return;
    // Three bytes share one word: bus 1, parameter 2 and section 3 give 0x030201. The value keeps
    // a whole word to itself.
    u32 a = (u32)(bus & 0xFF) | (u32)(parameter & 0xFF) << 8 | (u32)(section & 0xFF) << 16;
    seqplayer_post(audio_players[i], SEQ_EVENT_BUS_PARAM, a, (u32)value, 0, 0);
}

// Replaces the player's earlier markers. A count above AUDIO_MARKERS is cut down and a negative
// one becomes 0, so the array cannot overflow.
void sequence_saveMarker(s32 i, s32 count, s32 first) {
    if (!audio_playerIndex(i) || audio_sequenceData[i] == nullptr) return;
    if (count > (s32)AUDIO_MARKERS) count = AUDIO_MARKERS;
    if (count < 0) count = 0;
    cseq_newMarker(&audio_sequenceReaders[i], audio_markers[i], count, first);
    audio_markerCount[i] = count;
}

void sequence_gotoMarker(s32 i, s32 marker) {
    // Loading different data sets the count to 0, so a marker must be saved again before it can be
    // used.
    if (!audio_playerIndex(i) || marker < 0 || marker >= audio_markerCount[i]) return;
    cseq_setLocation(&audio_sequenceReaders[i], &audio_markers[i][marker]);
}
