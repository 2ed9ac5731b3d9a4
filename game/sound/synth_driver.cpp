// The synthesis driver: clients, physical-voice allocation, the update pool
// and the writer of one audio frame's command list.
//
// A frame is written in sub-frames of 184 samples: each clears the main and
// auxiliary buffers, pulls every bus (its voices, its effect, the effect's
// return into the main buffers, the bus output filter), then interleaves
// the main buffers and stores the 736 bytes into the frame's buffer.
#include "game/sound/mpeg_player.h"
#include "game/sound/synth.h"

#include <cstring>

#include "game/core/math_convert.h"
#include "port_cart.h"
#include "port_os_fixed.h"
#include "port_ram.h"

// Runs one synthesizer at a time, reached through this global by most functions here, so
// synth_init must come before the rest. A physical voice moves from the free list to the allocated
// list, then to the to-free list, and returns to the free list when a frame ends. For each frame,
// due clients run first and may post timed updates drawn from a fixed pool; the commands that pull
// the buses are written after that. Heap memory is taken during set-up, so later shortages of
// voices or updates show up as null results.
GAME_BSS Synthesizer* synth_global;

// Callers rely on the zero fill: fields and pointers they do not set start as 0 or null. A full
// heap ends in port_fatal, so the result is not tested.
void* synth_heapNeed(AudioHeap* heap, s32 count, s32 size, const char* what) {
    void* p = synth_heapAlloc(heap, count, size);
    if (p == nullptr) port_fatal("audio heap full: no room for %d x %d bytes of %s", count, size, what);
    memset(p, 0, (size_t)count * (size_t)size);
    return p;
}

// ---- Physical-voice lists ----

static void synth_listUnlink(PVoiceList* list, PhysicalVoice* pv) {
    // The list passed must be the one holding the voice. A voice without a predecessor changes the
    // head only when it is the head.
    if (pv->prev != nullptr)
        pv->prev->next = pv->next;
    else if (list->head == pv)
        list->head = pv->next;
    if (pv->next != nullptr) pv->next->prev = pv->prev;
    pv->next = pv->prev = nullptr;
}

static void synth_listPush(PVoiceList* list, PhysicalVoice* pv) {
    pv->prev = nullptr;
    pv->next = list->head;
    if (list->head != nullptr) list->head->prev = pv;
    list->head = pv;
}

static void synth_busUnlink(Synthesizer* synth, PhysicalVoice* pv) {
    if (pv->busPrev != nullptr) {
        pv->busPrev->busNext = pv->busNext;
    } else {
        // A voice does not record its bus, so the first voice of a bus is found by comparing every
        // bus head. A voice on no bus matches none and the call changes nothing.
        for (s32 b = 0; b < synth->busCount; b++)
            if (synth->buses[b].voices == pv) synth->buses[b].voices = pv->busNext;
    }
    if (pv->busNext != nullptr) pv->busNext->busPrev = pv->busPrev;
    pv->busNext = pv->busPrev = nullptr;
}

static void synth_busPush(EffectBus* bus, PhysicalVoice* pv) {
    pv->busPrev = nullptr;
    pv->busNext = bus->voices;
    if (bus->voices != nullptr) bus->voices->busPrev = pv;
    bus->voices = pv;
}

// A physical voice moved from the allocated list to the to-free list.
static void synth_releasePVoice(Synthesizer* synth, PhysicalVoice* pv) {
    // Only the allocation links change here. The voice stays on its bus until
    // synth_collectFreedVoices or a new allocation unlinks it.
    synth_listUnlink(&synth->allocVoices, pv);
    synth_listPush(&synth->toFreeVoices, pv);
}

void synth_freePVoiceNow(PhysicalVoice* pv) {
    pv->stealOffset = 0;
    synth_releasePVoice(synth_global, pv);
}

// ---- Set-up ----

void synth_init(Synthesizer* synth, SynthConfig* config) {
    // A second call while a synthesizer is open is ignored, along with its config, until
    // synth_close clears the pointer.
    if (synth_global != nullptr) return;
    // Set before synth_new, which takes the object it fills from this global.
    synth_global = synth;
    synth_new(config);
}

void synth_close() {
    if (synth_global == nullptr) return;
    // Must come before the pointer is cleared, because it reads synth_global.
    synth_removeClients();
    synth_global = nullptr;
}

void synth_new(SynthConfig* config) {
    Synthesizer* synth = synth_global;
    AudioHeap* heap = config->heap;
    synth->heap = heap;  // the voices take their state buffers from it
    synth->clients = nullptr;
    synth->currentTime = 0;
    synth->updateTime = 0;
    synth->subFrame = SYNTH_SUBFRAME;
    synth->outputRate = config->outputRate;
    synth->dmaNew = config->dmaNew;
    synth->recordNew = config->recordNew;
    synth->recordUnuse = config->recordUnuse;
    synth->recordUse = config->recordUse;
    synth->recordRelease = config->recordRelease;
    synth->sampleBase = config->sampleBase;
    synth->voiceCount = (u32)config->physicalVoices;

    // At least one bus is always made, which lets synth_allocVoice fall back to bus 0.
    s32 buses = config->buses < 1 ? 1 : config->buses > (s32)SYNTH_MAX_BUSES ? (s32)SYNTH_MAX_BUSES : config->buses;
    synth->busCount = buses;
    synth->buses = (EffectBus*)synth_heapNeed(heap, buses, sizeof(EffectBus), "effect buses");
    for (s32 b = 0; b < buses; b++) {
        EffectBus* bus = &synth->buses[b];
        bus->voices = nullptr;
        bus->fx = bus->fxNew = nullptr;
        if (config->fxKind[b] != SYNTH_FX_NONE) {
            synth_fxNew(&bus->fxNew, config, b, heap);
            bus->fx = bus->fxNew;
        }
        // Every bus gets a filter, even while it is off, so synth_firstBus and synth_busFilter
        // read enableCount without a null test.
        bus->filter = (StereoFilter*)synth_heapNeed(heap, 1, sizeof(StereoFilter), "bus filter");
        bus->filter->enableCount = 0;
        bus->filter->f.state = (s16*)synth_heapNeed(heap, 1, 8, "bus filter state");
        bus->filter->stateRight = (s16*)synth_heapNeed(heap, 1, 8, "bus filter state");
    }

    synth->output = (SynthOutputStage*)synth_heapNeed(heap, 1, sizeof(SynthOutputStage), "output stage");
    synth->output->pull = synth_fxPull;

    synth->freeVoices.head = synth->allocVoices.head = synth->toFreeVoices.head = nullptr;
    synth->freeVoices.unused = synth->allocVoices.unused = synth->toFreeVoices.unused = 0;
    PhysicalVoice* voices =
        (PhysicalVoice*)synth_heapNeed(heap, config->physicalVoices, sizeof(PhysicalVoice), "physical voices");
    for (s32 i = 0; i < config->physicalVoices; i++) {
        PhysicalVoice* pv = &voices[i];
        synth_listPush(&synth->freeVoices, pv);  // the last one made is handed out first
        pv->owner = nullptr;
        synth_pvoiceInit(pv, synth);
    }

    VoiceUpdate* updates = (VoiceUpdate*)synth_heapNeed(heap, config->updates, sizeof(VoiceUpdate), "voice updates");
    synth->freeUpdates = nullptr;
    // Counting down leaves the pool in array order: with 3 updates, 2, 1 and 0 are pushed, so
    // update 0 is handed out first.
    for (s32 i = config->updates - 1; i >= 0; i--) {
        updates[i].next = synth->freeUpdates;
        synth->freeUpdates = &updates[i];
    }
}

// ---- Clients ----

void synth_addClient(SynthClient* client) {
    Synthesizer* synth = synth_global;
    // The interrupt mask is held while the list changes and then restored. A due time of now makes
    // the client run in the next frame built.
    u32 mask = port_os_set_int_mask(1);
    client->dueTime = (s32)synth->currentTime;
    client->next = synth->clients;
    synth->clients = client;
    port_os_set_int_mask(mask);
}

// Clients are dropped without being called. With the list empty, synth_buildFrame writes no
// commands and the clock stands still.
void synth_removeClients() { synth_global->clients = nullptr; }

// The client due first (times from now compared unsigned); the first in list
// order wins ties.
static SynthClient* synth_nextClient(Synthesizer* synth) {
    // The list must not be empty, as its head is read at once; synth_buildFrame tests for that
    // first.
    SynthClient* best = synth->clients;
    // Unsigned differences keep the order right when the sample clock wraps. A due time behind the
    // clock would look very far away, but synth_buildFrame runs every client due within a frame
    // before the clock passes it.
    for (SynthClient* c = best->next; c != nullptr; c = c->next)
        if ((u32)(c->dueTime - (s32)synth->currentTime) < (u32)(best->dueTime - (s32)synth->currentTime)) best = c;
    return best;
}

static s32 synth_microsToSamples(Synthesizer* synth, s32 micros) {
    // Adding 0.5 before truncation rounds to the nearest sample: at a rate of 32000, 16667
    // microseconds give 533.3 + 0.5, so 533.
    float f = (float)synth->outputRate * (float)micros / 1000000.0f + 0.5f;
    return math_truncToInt(f);
}

// Rounds down to the 16-sample grid that update times use: 533 becomes 528.
s32 synth_microsToSamples16(s32 micros) { return synth_microsToSamples(synth_global, micros) & ~15; }

// ---- The frame ----

static AudioCommand* synth_clearBuffer(AudioCommand* c, u32 offset, u32 bytes) {
    return synth_emit(c, synth_op(ACMD_CLEARBUFF) | offset, bytes);
}

static AudioCommand* synth_mix(AudioCommand* c, u32 gain, u32 from, u32 to) {
    return synth_emit(c, synth_op(ACMD_MIXER) | (gain & 0xFFFF), from << 16 | to);
}

// The first bus of a sub-frame: with two or more buses the last one of index
// 1 or above whose output filter runs, else bus 0.
static s32 synth_firstBus(Synthesizer* synth) {
    // Buses add into the same main buffers, and a bus filter works on whatever is there so far.
    // Starting at a filtered bus keeps the other buses out of its filter. With 4 buses and filters
    // on 1 and 3, the order is 3, 0, 1, 2, so the filter of bus 1 also acts on 3 and 0.
    s32 first = 0;
    for (s32 b = 1; b < synth->busCount; b++)
        if (synth->buses[b].filter->enableCount > 0) first = b;
    return first;
}

static AudioCommand* synth_busReturn(AudioCommand* c, s32 bus) {
    // Gains are signed 16-bit fractions: 0x7FFF is just under +1 and 0x8000 is -1, which flips the
    // phase.
    bool invert = audio_busInvertReturn[bus] != 0;
    // A mono return goes to both sides, and inversion flips only the right one.
    if (!audio_busStereoReturn[bus]) {
        c = synth_mix(c, invert ? 0x8000 : 0x7FFF, SYNTH_AUX_LEFT, SYNTH_MAIN_RIGHT);
        return synth_mix(c, 0x7FFF, SYNTH_AUX_LEFT, SYNTH_MAIN_LEFT);
    }
    // The other channel of a stereo return was mixed by the effect.
    if (invert) return synth_mix(c, 0x8000, SYNTH_AUX_LEFT, SYNTH_MAIN_LEFT);
    return synth_mix(c, 0x7FFF, SYNTH_AUX_LEFT, SYNTH_MAIN_RIGHT);
}

static AudioCommand* synth_busFilter(Synthesizer* synth, AudioCommand* c, StereoFilter* filter) {
    if (filter->enableCount == 0) return c;
    // Coefficients are recomputed only when the flags report a change; the flags are cleared once
    // the commands are written.
    if (filter->f.flags != 0) synth_updateFilter(&filter->f, synth->outputRate);
    // The 32 bytes are the 16 coefficients, loaded once for both channels. Each channel keeps its
    // own state, so its filter history carries over between sub-frames.
    c = synth_emit(c, synth_op(ACMD_LOADADPCM) | 32, port_os_to_physical(synth_address(filter->f.table)));
    c = synth_emit(c, synth_op(ACMD_POLEF) | SYNTH_MAIN_LEFT, port_os_to_physical(synth_address(filter->f.state)) & 0xFFFFFF);
    c = synth_emit(c, synth_op(ACMD_POLEF) | SYNTH_MAIN_RIGHT,
                   port_os_to_physical(synth_address(filter->stateRight)) & 0xFFFFFF);
    filter->f.flags = 0;
    return c;
}

static AudioCommand* synth_pullSubFrame(Synthesizer* synth, s32 time, AudioCommand* c) {
    // When the MPEG player reports that it handled the sub-frame, no clears are written, and the
    // buses mix onto what its commands left.
    if (!(mpeg_playerActive && mpeg_update(SYNTH_SUBFRAME, &c))) {
        c = synth_clearBuffer(c, SYNTH_MAIN_LEFT, SYNTH_FRAME_BYTES);
        c = synth_clearBuffer(c, SYNTH_AUX_LEFT, SYNTH_FRAME_BYTES);
    }
    s32 bus = synth_firstBus(synth);
    for (s32 k = 0; k < synth->busCount; k++) {
        // Only the auxiliary buffers are cleared between buses, so one send does not leak into the
        // next; the main buffers keep the running sum.
        if (k > 0) c = synth_clearBuffer(c, SYNTH_AUX_LEFT, SYNTH_FRAME_BYTES);
        c = synth->output->pull(time, c, bus);
        c = synth_busReturn(c, bus);
        c = synth_busFilter(synth, c, synth->buses[bus].filter);
        bus = bus + 1 == synth->busCount ? 0 : bus + 1;
    }
    return c;
}

// Voices released during the frame go back to the free list.
static void synth_collectFreedVoices(Synthesizer* synth) {
    // Runs after the frame's commands are written. Until then a released voice is still on its bus
    // list and is seen when the bus is pulled.
    while (synth->toFreeVoices.head != nullptr) {
        PhysicalVoice* pv = synth->toFreeVoices.head;
        synth_listUnlink(&synth->toFreeVoices, pv);
        synth_listPush(&synth->freeVoices, pv);
        synth_busUnlink(synth, pv);
    }
}

// Each sub-frame stores a full 736 bytes, even a short last one. For 400 samples the steps are
// 184, 184 and 32, so the output needs room for 552 samples, while the clock advances by 400.
AudioCommand* synth_buildFrame(AudioCommand* commands, s32* count, u32 output, s32 samples) {
    Synthesizer* synth = synth_global;
    if (synth->clients == nullptr) {
        *count = 0;
        return commands;
    }
    // Every client whose time comes within this frame runs; updates it posts
    // take effect at its due time, on a 16-sample grid.
    SynthClient* client = synth_nextClient(synth);
    // Set even when no client is due, so updates posted between frames are stamped with the next
    // client's time.
    synth->updateTime = client->dueTime;
    while ((u32)(client->dueTime - (s32)synth->currentTime) < (u32)samples) {
        synth->updateTime = client->dueTime & ~15;
        // The handler returns the microseconds until its next call. They must round to at least
        // one sample, or the due time stands still and this loop does not end.
        s32 micros = client->handler(client);
        // The exact due time is advanced, not the rounded one, so grid rounding does not build up:
        // due at 1003 posts at 992, and 533 samples later is 1536.
        client->dueTime += synth_microsToSamples(synth, micros);
        client = synth_nextClient(synth);
        synth->updateTime = client->dueTime;
    }
    synth->updateTime &= ~15;

    AudioCommand* c = commands;
    while (samples > 0) {
        s32 n = samples < (s32)SYNTH_SUBFRAME ? samples : (s32)SYNTH_SUBFRAME;
        c = synth_pullSubFrame(synth, (s32)synth->currentTime, c);
        c->w0 = synth_op(ACMD_INTERLEAVE);  // its second word is not read
        c++;
        c = synth_emit(c, synth_op(ACMD_SAVEBUFF) | SYNTH_FRAME_BYTES << 12, output);
        output += (u32)n * 4;
        synth->currentTime += (u32)n;
        samples -= n;
    }
    *count = (s32)(c - commands);
    synth_collectFreedVoices(synth);
    return c;
}

// ---- Voices ----

// A physical voice for the priority; `stolen` when it was taken from a
// sounding voice of no higher priority.
static PhysicalVoice* synth_allocPVoice(Synthesizer* synth, s16 priority, bool* stolen) {
    // Tries just-released voices, then free ones, and only then looks for one to steal.
    PhysicalVoice* pv = synth->toFreeVoices.head;
    PVoiceList* from = &synth->toFreeVoices;
    if (pv == nullptr) {
        pv = synth->freeVoices.head;
        from = &synth->freeVoices;
    }
    *stolen = false;
    if (pv != nullptr) {
        synth_listUnlink(from, pv);
        synth_listPush(&synth->allocVoices, pv);
        return pv;
    }
    PhysicalVoice* best = nullptr;
    for (PhysicalVoice* v = synth->allocVoices.head; v != nullptr; v = v->next) {
        // Skips voices already being taken over and those with a higher-priority owner.
        if (v->stealOffset != 0 || v->owner == nullptr || v->owner->priority > priority) continue;
        // Accepting ties picks the match nearest the tail, where voices allocated earlier sit. For
        // priority 5 and owners 3, 7, 3 from the head, the second 3 is taken.
        if (best == nullptr || v->owner->priority <= best->owner->priority) best = v;
    }
    *stolen = best != nullptr;
    return best;
}

// Pool entries keep old contents. The value and volume ramp are not reset here, so a caller whose
// update type needs them must set them.
static VoiceUpdate* synth_updateFor(PhysicalVoice* pv, s16 type, s32 time) {
    VoiceUpdate* u = synth_allocUpdate();
    if (u == nullptr) return nullptr;
    u->next = nullptr;
    u->time = time;
    u->type = type;
    u->shortArg = 0;
    return u;
}

// Returns 1 with a physical voice attached, or 0 with pvoice null. The settings are copied either
// way, so the record handle is there for synth_freeVoice.
s32 synth_allocVoice(SynthVoice* voice, const SynthVoiceConfig* config) {
    Synthesizer* synth = synth_global;
    voice->priority = config->priority;
    voice->bus = config->bus;
    voice->noResample = config->noResample;
    voice->recordHandle = config->recordHandle;
    voice->pvoice = nullptr;
    voice->unused12 = 0;
    voice->unused24 = 0;
    bool stolen;
    PhysicalVoice* pv = synth_allocPVoice(synth, config->priority, &stolen);
    if (pv == nullptr) return 0;
    if (!stolen) {
        pv->stealOffset = 0;
        pv->owner = voice;
        voice->pvoice = pv;
        // A voice from the to-free list may still be on its old bus; one from the free list is on
        // none.
        synth_busUnlink(synth, pv);
        // A bus the synthesizer does not have plays on bus 0.
        s32 bus = config->bus >= 0 && config->bus < synth->busCount ? config->bus : 0;
        synth_busPush(&synth->buses[bus], pv);
        pv->wave = nullptr;
        return 1;
    }
    pv->stealOffset = SYNTH_STEAL_OFFSET;
    // The former owner loses its link, so freeing it later cannot release the voice that now
    // belongs to someone else.
    pv->owner->pvoice = nullptr;
    pv->owner = voice;
    voice->pvoice = pv;
    // The old sound fades out; the new one's updates come after the stop.
    VoiceUpdate* fade = synth_updateFor(pv, UPDATE_VOLUME, synth->updateTime);
    if (fade != nullptr) {
        fade->value = 0;
        fade->volumeRamp = SYNTH_STEAL_FADE;
        synth_pvoiceSetParam(pv, PVOICE_APPEND_UPDATE, synth_address(fade));
    }
    // Queued even when no update was left for the fade, so the old sound still stops, only without
    // the ramp.
    VoiceUpdate* stop = synth_updateFor(pv, UPDATE_STOP, synth->updateTime + SYNTH_STEAL_OFFSET);
    if (stop != nullptr) synth_pvoiceSetParam(pv, PVOICE_APPEND_UPDATE, synth_address(stop));
    return 1;
}

// A voice being taken over whose free finds no update left to carry it:
// it stops and goes at once, its pending changes back to the pool (waiting
// for an update that never comes, it would stay allocated for good).
static void synth_freeTakenVoiceNow(Synthesizer* synth, PhysicalVoice* pv) {
    while (pv->updates != nullptr) {
        VoiceUpdate* u = pv->updates;
        // The link is read before synth_freeUpdate overwrites it with the pool's.
        pv->updates = u->next;
        synth_freeUpdate(u);
    }
    pv->updatesTail = nullptr;
    synth_pvoiceSetParam(pv, UPDATE_RESET, 0);
    pv->stealOffset = 0;
    synth_releasePVoice(synth, pv);
}

void synth_freeVoice(SynthVoice* voice) {
    Synthesizer* synth = synth_global;
    PhysicalVoice* pv = voice->pvoice;
    if (pv != nullptr) {
        if (pv->stealOffset != 0) {
            // A voice being taken over still has its fade and stop queued. The free is placed the
            // same offset ahead, so it does not overtake the stop.
            VoiceUpdate* u = synth_updateFor(pv, UPDATE_FREE, synth->updateTime + pv->stealOffset);
            if (u != nullptr) {
                u->value = synth_address(pv);
                synth_pvoiceSetParam(pv, PVOICE_APPEND_UPDATE, synth_address(u));
            } else {
                synth_freeTakenVoiceNow(synth, pv);
            }
        } else {
            synth_releasePVoice(synth, pv);
        }
        voice->pvoice = nullptr;
    }
    // Outside the test above, so the record is let go even if the voice was stolen or never got a
    // physical voice. The handle is kept, so a second call would report it again.
    if (voice->recordHandle != 0 && synth->recordUnuse != nullptr) synth->recordUnuse(voice->recordHandle);
}

// Returns null when the pool is empty, and callers must cope with that.
VoiceUpdate* synth_allocUpdate() {
    Synthesizer* synth = synth_global;
    VoiceUpdate* u = synth->freeUpdates;
    if (u != nullptr) synth->freeUpdates = u->next;
    return u;
}

// The update must already be off any voice's list, because its next link is reused for the pool.
void synth_freeUpdate(VoiceUpdate* update) {
    Synthesizer* synth = synth_global;
    update->next = synth->freeUpdates;
    synth->freeUpdates = update;
}

void synth_useRecord(u32 slotValue) {
    if (synth_global->recordUse != nullptr) synth_global->recordUse(slotValue);
}

ReverbEffect* synth_getFx(s32 bus) {
    Synthesizer* synth = synth_global;
    // Effects belong to the synth_fxPull stage, so any other stage gives null. An unknown bus also
    // gives null rather than falling back to bus 0, and so does a bus set up without an effect.
    if (synth->output->pull != synth_fxPull || bus < 0 || bus >= synth->busCount) return nullptr;
    return synth->buses[bus].fx;
}

StereoFilter* synth_getBusFilter(s32 bus) {
    Synthesizer* synth = synth_global;
    if (synth->output->pull != synth_fxPull || bus < 0 || bus >= synth->busCount) return nullptr;
    return synth->buses[bus].filter;
}
