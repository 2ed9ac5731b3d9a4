// The sound player.
//
// Volumes: the state's volume (0..32767) times the envelope's current
// volume and the sound's sample volume (0..127 each, 16129 = 127 x 127)
// times the group volume; times in microseconds, envelope times divided by
// the pitch (a sound played faster ends sooner).
#include "game/sound/sndplayer.h"

#include <cstring>

#include "game/core/math_convert.h"
#include "port_os_fixed.h"
#include "port_ram.h"

// Plays single sounds of a bank, each tracked by a state that moves between the active list and a
// free list. Callers take a state and post events; nearly all later work happens when
// sndplayer_clientHandler takes those events off the queue. A state loads its record, waits for a
// voice if need be, then runs attack, decay and release, each phase posting the event that ends
// it. Events carry the state's address, so a state leaving the active list must also have its
// pending events flushed.
GAME_BSS SoundPlayer sndplayer_player;
GAME_BSS SoundState* sndplayer_active;
GAME_BSS SoundState* sndplayer_activeTail;
GAME_BSS SoundState* sndplayer_free;
// Counts the states with SOUND_FLAG_VOICED set. sndplayer_start raises it and
// sndplayer_removeState lowers it, and it is checked against maxVoiced.
GAME_BSS s16 sndplayer_voiced;
GAME_BSS s16* sndplayer_groupVolumes;
GAME_BSS s16 sndplayer_groupCount;

// ---- Posting ----

static void sndplayer_post(u16 type, SoundState* state, u32 b, u32 c, s32 delay, u32 flags) {
    AudioEvent e = {(s16)type, 0, synth_address(state), b, c};
    evtq_postEvent(&sndplayer_player.queue, &e, delay, flags | EVTQ_MASK_INTERRUPTS);
}

// Matches events of any type for one state, which lets sndplayer_flushEvents clear everything
// still queued for it.
static bool sndplayer_isState(const AudioEvent* e, u32 state) { return e->a == state; }

struct StateAndType {
    u32 state, type;
};

// The argument is the address of a StateAndType on the caller's stack, so it may be used only
// while the flush call runs.
static bool sndplayer_isStateEvent(const AudioEvent* e, u32 arg) {
    const StateAndType* st = (const StateAndType*)(uintptr_t)arg;
    return e->a == st->state && (u16)e->type == st->type;
}

// ---- Values ----

static const KeyMap* sndplayer_keyMap(const SoundState* s) { return s->sound->keyMap; }

// The low five bits of the key map's keyLow hold the group number, 0 to 31.
static s16 sndplayer_groupVolume(const SoundState* s) {
    u32 group = sndplayer_keyMap(s)->keyLow & 0x1F;
    // A group the player does not have plays at full volume.
    return group < (u32)sndplayer_groupCount ? sndplayer_groupVolumes[group] : 0x7FFF;
}

// Dividing by 16129 before the group factor keeps the product within 32 bits. With both sample
// volumes 127 and the state and group at 32767, v is 32767 x 32767 and the result 32766. Anything
// that would scale below 1 gives 0 instead of -1.
static s16 sndplayer_voiceVolume(const SoundState* s) {
    s32 v = (s->sampleVolume * s->sound->sampleVolume * s->volume) / 16129 * sndplayer_groupVolume(s);
    return (s16)(v >= 32767 ? v / 32767 - 1 : 0);
}

// At base pitch 1.0 and pitch 2.0, an envelope time of 100000 becomes 50000 microseconds.
static s32 sndplayer_scaled(const SoundState* s, s32 time) {
    return math_truncToInt((float)time / s->basePitch / s->pitch);
}

// Both pans are centred on 64, so one 64 is taken off the sum: 64 and 64 give 64, 100 and 100 give
// 136, clamped to 127.
static u8 sndplayer_voicePan(const SoundState* s) {
    s32 pan = s->sound->samplePan + s->pan - 64;
    return (u8)(pan < 0 ? 0 : pan > 127 ? 127 : pan);
}

// The low nibble of keyHigh adds to the send in steps of 8, while bit 7 of fxMix passes through
// untouched. A nibble of 5 with fxMix 0x90 gives 40 + 16 = 56, returned as 0xB8.
static u8 sndplayer_voiceFx(const SoundState* s) {
    s32 send = (sndplayer_keyMap(s)->keyHigh & 0x0F) * 8 + (s->fxMix & 0x7F);
    return (u8)((s->fxMix & 0x80) | (send > 127 ? 127 : send));
}

// Returns the address of the table word, not the record: the loader is given this address, while
// voice allocation reads the word itself.
static u32* sndplayer_entry(const SoundState* s) {
    Instrument* inst = (Instrument*)(uintptr_t)s->bank->instruments[0];
    return &inst->sounds[s->soundIndex - 1];
}

// ---- States ----

static void sndplayer_flushEvents(SoundState* s) {
    evtq_flushMatching(&sndplayer_player.queue, sndplayer_isState, synth_address(s));
}

// Returns a state to the free list from any stage. It is also valid before a voice was allocated,
// because sndplayer_play clears the voice and pvoice is then null.
static void sndplayer_removeState(SoundState* s) {
    if (s->voice.pvoice != nullptr) {
        synth_stopVoice(&s->voice);
        synth_freeVoice(&s->voice);
    }
    if (s->prev != nullptr)
        s->prev->next = s->next;
    else
        sndplayer_active = s->next;
    if (s->next != nullptr)
        s->next->prev = s->prev;
    else
        sndplayer_activeTail = s->prev;
    s->prev = nullptr;
    // The free list reuses the next link, so the neighbours must be joined before this point.
    s->next = sndplayer_free;
    sndplayer_free = s;
    if (s->flags & SOUND_FLAG_VOICED) sndplayer_voiced--;
    s->flags &= ~SOUND_FLAG_VOICED;
    s->state = SOUND_FREE;
    // The owner's pointer is cleared only if it still names this state. After a restart it already
    // names the newer one and must stay.
    if (s->owner != nullptr && *s->owner == s) *s->owner = nullptr;
    s->owner = nullptr;
    // The next sndplayer_play may hand out this same address, and a leftover event would then act
    // on the new sound.
    sndplayer_flushEvents(s);
}

void sndplayer_new(const SndPlayerConfig* config) {
    SoundPlayer* p = &sndplayer_player;
    p->maxVoiced = config->maxVoiced;
    p->sampleBase = config->sampleBase;
    p->tickPeriod = SOUND_TICK_MICROS;
    p->lastStarted = nullptr;
    p->synth = synth_global;
    p->clock = 0;
    p->states = (SoundState*)synth_heapNeed(config->heap, config->maxStates, sizeof(SoundState), "sound states");
    sndplayer_free = nullptr;
    sndplayer_active = sndplayer_activeTail = nullptr;
    sndplayer_voiced = 0;
    // Built from the back, so states[0] is the first one handed out.
    for (s32 i = config->maxStates - 1; i >= 0; i--) {
        p->states[i].next = sndplayer_free;
        sndplayer_free = &p->states[i];
    }
    EventItem* items = (EventItem*)synth_heapNeed(config->heap, config->maxEvents, sizeof(EventItem), "sound events");
    evtq_new(&p->queue, items, config->maxEvents);
    sndplayer_groupCount = config->groupCount;
    sndplayer_groupVolumes = (s16*)synth_heapNeed(config->heap, config->groupCount, 2, "group volumes");
    for (s32 i = 0; i < config->groupCount; i++) sndplayer_groupVolumes[i] = 0x7FFF;
    p->client.owner = p;
    p->client.handler = sndplayer_clientHandler;
    synth_addClient(&p->client);
    // The tick posts itself again each time it is handled, which keeps an event in the queue for
    // sndplayer_clientHandler to wait on.
    sndplayer_post(SOUND_EVENT_TICK, nullptr, 0, 0, p->tickPeriod, EVTQ_MAY_USE_LAST);
    // The handler works on current before it fetches anything, so current must hold an event
    // before the first call.
    evtq_nextEvent(&p->queue, &p->current);
}

// Sound k is entry k - 1 of instrument 0's sounds: a number outside them
// would read a word past the table as a record.
static bool sndplayer_inBank(const Bank* bank, s16 sound) {
    if (sound <= 0 || bank == nullptr || !synth_isRamPointer(bank->instruments[0])) return false;
    return sound <= ((const Instrument*)(uintptr_t)bank->instruments[0])->soundCount;
}

// Only reserves and fills a state; the record is loaded later by the handler. With a bad sound
// number or no free state it returns null and sets the owner's pointer to null.
SoundState* sndplayer_play(Bank* bank, s16 sound, s16 volume, u8 pan, float pitch, u8 fxMix, u8 bus,
                           SoundState** owner) {
    SoundState* s = sndplayer_inBank(bank, sound) ? sndplayer_free : nullptr;
    if (s == nullptr) {
        if (owner != nullptr) *owner = nullptr;
        return nullptr;
    }
    sndplayer_free = s->next;
    SynthVoice cleared = {};
    s->voice = cleared;
    // A null sound marks the state as not loaded: sndplayer_handleEvent holds its events back, and
    // sndplayer_setGroupVolume skips it.
    s->sound = nullptr;
    s->basePitch = 1.0f;
    s->bank = bank;
    s->soundIndex = sound;
    s->retries = SOUND_RETRIES;
    s->sampleVolume = 0;
    s->phaseEnd = 0;
    s->priority = 64;
    s->overload = 0;
    s->state = SOUND_LOADING;
    s->pan = pan;
    s->volume = volume;
    s->pitch = pitch;
    s->fxMix = fxMix;
    s->bus = bus;
    s->owner = owner;
    s->flags = SOUND_FLAG_STARTED;
    // New states join at the head.
    s->prev = nullptr;
    s->next = sndplayer_active;
    if (sndplayer_active != nullptr)
        sndplayer_active->prev = s;
    else
        sndplayer_activeTail = s;
    sndplayer_active = s;
    sndplayer_post(SOUND_EVENT_LOAD, s, 0, 0, 1, 0);
    if (owner != nullptr) *owner = s;
    sndplayer_player.lastStarted = s;
    return s;
}

void sndplayer_stop(SoundState* s) {
    if (s == nullptr) return;
    // Without the persist flag, a sound still waiting for a voice is again bound by the voice
    // limit and, unless looping, by its retries.
    s->flags &= ~SOUND_FLAG_PERSIST;
    sndplayer_post(SOUND_EVENT_STOP_REQUEST, s, 0, 0, 0, 0);
}

// A state must have all the bits of the mask. Stopping only posts an event, so the list does not
// change during the walk.
void sndplayer_stopAll(u8 mask) {
    for (SoundState* s = sndplayer_active; s != nullptr; s = s->next)
        if ((s->flags & mask) == mask) sndplayer_stop(s);
}

void sndplayer_stopStarted() { sndplayer_stopAll(SOUND_FLAG_STARTED); }
void sndplayer_stopLooping() { sndplayer_stopAll(SOUND_FLAG_STARTED | SOUND_FLAG_LOOPING); }

// The value travels as raw bits; for SOUND_EVENT_PITCH it must be the bits of a float, since the
// handler converts it back with math_floatFromBits.
void sndplayer_setParam(SoundState* s, u16 type, u32 value) {
    if (s != nullptr) sndplayer_post(type, s, value, 0, 0, 0);
}

void sndplayer_setGroupVolume(s32 group, s16 volume) {
    if (group < 0 || group >= sndplayer_groupCount) return;
    sndplayer_groupVolumes[group] = volume;
    // States without a record cannot tell their group yet; they read the table when they start.
    for (SoundState* s = sndplayer_active; s != nullptr; s = s->next)
        if (s->sound != nullptr && (s32)(sndplayer_keyMap(s)->keyLow & 0x1F) == group)
            sndplayer_post(SOUND_EVENT_GROUP_VOLUME, s, 0, 0, 0, 0);
}

u8 sndplayer_getState(SoundState** reference) {
    // With interrupts off, the handler cannot clear the reference or free the state between
    // reading the pointer and reading through it.
    u32 mask = port_os_disable_interrupts();
    SoundState* s = *reference;
    u8 state = s != nullptr ? s->state : 0;
    port_os_restore_interrupts(mask);
    return state;
}

// ---- Playing ----

static void sndplayer_postSlide(SoundState* s) {
    float next = synth_centsToRatio(sndplayer_keyMap(s)->detune) * s->pitch;
    sndplayer_post(SOUND_EVENT_PITCH, s, math_floatBits(next), 0, SOUND_RETRY_MICROS, 0);
}

static void sndplayer_decay(SoundState* s) {
    // A looping sound has no decay and gets no stop event; it stays at its attack volume until it
    // is stopped.
    if (s->flags & SOUND_FLAG_LOOPING) return;
    const Envelope* env = s->sound->envelope;
    // Must be set before sndplayer_voiceVolume is called, which reads it as the target of the
    // ramp.
    s->sampleVolume = env->decayVolume;
    s32 d = sndplayer_scaled(s, env->decayTime);
    s->phaseEnd = sndplayer_player.clock + d;
    synth_setVolume(&s->voice, sndplayer_voiceVolume(s), d);
    sndplayer_post(SOUND_EVENT_STOP, s, 0, 0, d, 0);
    if (s->flags & SOUND_FLAG_SLIDE) sndplayer_postSlide(s);
}

static void sndplayer_start(SoundState* s) {
    // A start event can arrive after the state has moved on; starting again would allocate a
    // second voice over the first.
    if (s->state != SOUND_WAITING && s->state != SOUND_LOADING) return;
    SynthVoiceConfig vc = {s->priority, s->bus, 0, {}, *sndplayer_entry(s)};
    bool voiced = false;
    // Persistent sounds may go past maxVoiced, but still need the synthesizer to grant a voice.
    if (sndplayer_voiced < sndplayer_player.maxVoiced || (s->flags & SOUND_FLAG_PERSIST))
        voiced = synth_allocVoice(&s->voice, &vc) != 0;
    if (!voiced) {
        // Looping and persistent sounds keep trying for a voice however long it takes; others are
        // dropped once their retries are used up.
        if (!(s->flags & (SOUND_FLAG_LOOPING | SOUND_FLAG_PERSIST)) && s->retries <= 0) {
            sndplayer_removeState(s);
            return;
        }
        s->retries--;
        s->state = SOUND_WAITING;
        sndplayer_post(SOUND_EVENT_START, s, 0, 0, SOUND_RETRY_MICROS, 0);
        return;
    }
    const Envelope* env = s->sound->envelope;
    s->flags |= SOUND_FLAG_VOICED;
    s->sampleVolume = env->attackVolume;
    s32 t = sndplayer_scaled(s, env->attackTime);
    s->phaseEnd = sndplayer_player.clock + t;
    synth_useRecord(*sndplayer_entry(s));
    synth_startVoice(&s->voice, s->sound->wave, sndplayer_voiceVolume(s), sndplayer_voicePan(s), s->pitch * s->basePitch,
                     0.0f, sndplayer_voiceFx(s), 0, 0, t);
    s->state = SOUND_PLAYING;
    sndplayer_voiced++;
    if (s->flags & SOUND_FLAG_LOOPING) return;
    // With no attack time the decay begins at once, without a trip through the queue.
    if (t != 0)
        sndplayer_post(SOUND_EVENT_DECAY, s, 0, 0, t, 0);
    else
        sndplayer_decay(s);
}

// The sound's record from the bank: relocated and started, or not there yet.
static bool sndplayer_load(SoundState* s) {
    SynthRecordLoader loader = synth_global->recordNew != nullptr ? synth_global->recordNew(&sndplayer_player, synth_global) : nullptr;
    void* record = loader != nullptr ? loader(sndplayer_entry(s), 0) : nullptr;
    // False makes the caller post the load event again later, which is also the outcome when there
    // is no loader.
    if (!synth_isRamPointer(synth_address(record))) return false;
    Sound* sound = (Sound*)record;
    // A low envelope word is still an offset. Once relocated it fails this test, so a record
    // shared by several plays is not relocated twice.
    if (synth_address(sound->envelope) < 0x1000000)
        synth_soundSetup(sound, synth_address(sound), sndplayer_player.sampleBase);
    if (!synth_isRamPointer(synth_address(sound->envelope))) return true;
    s->sound = sound;
    bool hold = sound->envelope->decayTime == ENVELOPE_HOLD;
    s->priority = hold ? 65 : 64;
    // The upper four bits of keyHigh are the sound's own flags; looping comes from an envelope
    // whose decay time is ENVELOPE_HOLD.
    s->flags = (u8)((sound->keyMap->keyHigh & 0xF0) | SOUND_FLAG_STARTED | (hold ? SOUND_FLAG_LOOPING : 0));
    // Key 60 is the natural pitch: 60 gives 0 cents, 72 gives 1200 and so a ratio of 2.
    s32 cents = sound->keyMap->baseKey * 100 - 6000;
    if (!(s->flags & SOUND_FLAG_SLIDE)) cents += sound->keyMap->detune;
    s->basePitch = synth_centsToRatio(cents);
    sndplayer_start(s);
    return true;
}

// Fades a playing sound over its release time and removes one that has no voice yet. A state
// already releasing matches neither branch, so a repeated stop does not restart the fade.
static void sndplayer_stopState(SoundState* s) {
    if (s->state == SOUND_PLAYING) {
        StateAndType st = {synth_address(s), SOUND_EVENT_DECAY};
        // A decay event still pending would set a new volume ramp in the middle of the release.
        evtq_flushMatching(&sndplayer_player.queue, sndplayer_isStateEvent, synth_address(&st));
        s32 r = sndplayer_scaled(s, s->sound->envelope->releaseTime);
        synth_setVolume(&s->voice, 0, r);
        if (r != 0) {
            sndplayer_post(SOUND_EVENT_END, s, 0, 0, r, 0);
            s->state = SOUND_RELEASING;
        } else {
            sndplayer_removeState(s);
        }
    } else if (s->state == SOUND_WAITING || s->state == SOUND_LOADING) {
        sndplayer_removeState(s);
    }
}

// Settings sent while a sound loads do not use up its retries, so a caller that adjusts it often
// does not make it give up sooner.
static bool sndplayer_keepsRetries(u16 type) {
    return type == SOUND_EVENT_PAN || type == SOUND_EVENT_VOLUME || type == SOUND_EVENT_PITCH ||
           type == SOUND_EVENT_FX_MIX || type == SOUND_EVENT_GROUP_VOLUME || type == SOUND_EVENT_BUS;
}

static void sndplayer_handleEvent(const AudioEvent* e) {
    SoundState* s = (SoundState*)(uintptr_t)e->a;
    u16 type = (u16)e->type;
    // An event already taken off the queue is beyond the reach of a flush, so a freed state is
    // also caught here.
    if (s == nullptr || s->state == SOUND_FREE) return;
    if (s->sound == nullptr) {
        if (type == SOUND_EVENT_LOAD && sndplayer_load(s)) return;
        // Not loaded yet: the event waits. A sound that does not load
        // within its retries is given up.
        if (s->retries <= 0) {
            sndplayer_removeState(s);
            return;
        }
        if (type == SOUND_EVENT_LOAD) s->state = SOUND_LOADING;
        if (!sndplayer_keepsRetries(type)) s->retries--;
        evtq_postEvent(&sndplayer_player.queue, e, SOUND_RETRY_MICROS, EVTQ_MASK_INTERRUPTS);
        return;
    }
    // Settings are stored in any state but reach the voice only while playing; a waiting sound
    // picks up pan, volume, pitch and effect mix when it starts.
    bool playing = s->state == SOUND_PLAYING;
    switch (type) {
    case SOUND_EVENT_START:
        sndplayer_start(s);
        break;
    case SOUND_EVENT_STOP_LOOPING:
        if (s->flags & SOUND_FLAG_LOOPING) sndplayer_stopState(s);
        break;
    case SOUND_EVENT_STOP:
    case SOUND_EVENT_STOP_REQUEST:
        sndplayer_stopState(s);
        break;
    case SOUND_EVENT_DECAY:
        sndplayer_decay(s);
        break;
    case SOUND_EVENT_END:
        sndplayer_removeState(s);
        break;
    case SOUND_EVENT_PAN:
        s->pan = (u8)e->b;
        if (playing) synth_setPan(&s->voice, sndplayer_voicePan(s));
        break;
    case SOUND_EVENT_VOLUME: {
        s->volume = (s16)e->b;
        // The new volume is reached by the end of the current phase: phaseEnd 250000 at clock
        // 240000 leaves 10000. Past the phase end, as in a held loop, the ramp takes 1000
        // microseconds.
        s32 left = s->phaseEnd - sndplayer_player.clock;
        if (playing) synth_setVolume(&s->voice, sndplayer_voiceVolume(s), left > 1000 ? left : 1000);
        break;
    }
    case SOUND_EVENT_PITCH:
        s->pitch = math_floatFromBits(e->b);
        if (playing) {
            synth_setPitch(&s->voice, s->pitch * s->basePitch);
            // Each step posts the next, so the slide ends by itself once the sound is no longer
            // playing.
            if (s->flags & SOUND_FLAG_SLIDE) sndplayer_postSlide(s);
        }
        break;
    case SOUND_EVENT_FX_MIX:
        s->fxMix = (u8)e->b;
        if (playing) synth_setFxMix(&s->voice, sndplayer_voiceFx(s));
        break;
    case SOUND_EVENT_GROUP_VOLUME:
        if (playing) synth_setVolume(&s->voice, sndplayer_voiceVolume(s), sndplayer_scaled(s, s->sound->envelope->releaseTime));
        break;
    case SOUND_EVENT_BUS:
        // A bus number the synthesizer does not have falls back to bus 0.
        s->bus = e->b < (u32)synth_global->busCount ? (u8)e->b : 0;
        if (playing) s->voice.bus = s->bus;  // only later allocations see it
        break;
    case SOUND_EVENT_OVERLOAD:
        s->overload = (u8)e->b;
        if (playing) synth_setOverload(&s->voice, s->overload);
        break;
    case SOUND_EVENT_RESTART:
        // b holds the sound number in its low 16 bits and c the bank's address. The new state
        // takes over the owner's pointer and the current settings; this one is not stopped here.
        if (s->flags & SOUND_FLAG_PERSIST)
            sndplayer_play((Bank*)(uintptr_t)e->c, (s16)(e->b & 0xFFFF), s->volume, s->pan, s->pitch, s->fxMix, s->bus,
                           s->owner);
        break;
    default:
        break;
    }
}

// Handles every event due now, then returns the microseconds until the next. With following delays
// of 0, 0 and 5000 it handles three events and returns 5000.
s32 sndplayer_clientHandler(SynthClient*) {
    SoundPlayer* p = &sndplayer_player;
    s32 delay;
    do {
        if ((u16)p->current.type == SOUND_EVENT_TICK)
            sndplayer_post(SOUND_EVENT_TICK, nullptr, 0, 0, p->tickPeriod, EVTQ_MAY_USE_LAST);
        else
            sndplayer_handleEvent(&p->current);
        delay = evtq_nextEvent(&p->queue, &p->current);
    } while (delay == 0);
    p->delay = delay;
    // The clock moves ahead to the time of the event now in current, which the next call handles,
    // so phaseEnd values are computed from the event's own time.
    p->clock += delay;
    return delay;
}
