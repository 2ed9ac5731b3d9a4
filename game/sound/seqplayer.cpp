// The sequence player.
//
// Volumes: a voice's volume is its envelope volume x tremolo volume x
// velocity (0..127 each) x the sound's sample volume x the player's and the
// channel's volume, scaled by the channel's level (255 = full).
#include "game/sound/seqplayer.h"
#include "game/sound/synth_fx.h"

#include <cstring>

#include "game/core/math_convert.h"
#include "game/core/math_trig.h"
#include "port_os_fixed.h"
#include "port_ram.h"

// Plays a compact sequence on synth voices by working through one time-ordered event queue.
// Requests, MIDI messages, envelope phases and oscillator updates are all posted there;
// seqplayer_handleEvent, called by the synth, handles what is due and returns the wait until the
// next event. A NEXT event reads one sequence event and posts the following NEXT, which keeps the
// song moving. Note-ons move voice records from the free list to the active list, and freeing a
// voice moves them back and flushes the events that carry its address. This array is indexed by
// channel alone, so the players share it.
GAME_BSS s32 seqplayer_lastDuration[16];

enum : s32 {
    SEQ_TICK_MICROS = 16000,
    SEQ_RETRY_MICROS = 33333,
    SEQ_STOP_RELEASE = 50000,
    SEQ_VOICE_END_EXTRA = 32000,
    SEQ_MIN_RELEASE = 16000,
    SEQ_TEMPO_START = 488,
};

// The first four are note states, the others envelope phases. NOTE_RELEASED_HELD is a note whose
// key is up but which the pedal keeps sounding. The controllers test these values as plain
// numbers, so they must stay in step.
enum : u8 {
    NOTE_SOUNDING = 0,
    NOTE_HELD = 2,
    NOTE_RELEASED = 3,
    NOTE_RELEASED_HELD = 4,
    PHASE_ATTACK = 0,
    PHASE_DECAY = 1,
    PHASE_RELEASE = 3,
};

void seqplayer_post(SeqPlayer* p, s16 type, u32 a, u32 b, u32 c, s32 delay) {
    AudioEvent e = {type, 0, a, b, c};
    evtq_postEvent(&p->queue, &e, delay, EVTQ_MASK_INTERRUPTS);
}

struct VoiceAndType {
    u32 voice;
    s16 type;
};
static bool seqplayer_isVoiceEvent(const AudioEvent* e, u32 arg) {
    const VoiceAndType* vt = (const VoiceAndType*)(uintptr_t)arg;
    return e->a == vt->voice && e->type == vt->type;
}
// The voice's pending events of a type; the decay and the voice end name
// the voice's SynthVoice, the oscillators the voice record.
static s32 seqplayer_flushVoiceEvents(SeqPlayer* p, SeqVoice* v, s16 type) {
    u32 key = type == SEQ_EVENT_DECAY || type == SEQ_EVENT_VOICE_END ? synth_address(&v->voice) : synth_address(v);
    // The queue's filter takes a single 32-bit argument, so the pair is passed by its address. It
    // lives on this stack frame, which outlasts the call.
    VoiceAndType vt = {key, type};
    return evtq_flushMatching(&p->queue, seqplayer_isVoiceEvent, synth_address(&vt));
}

// ---- Values ----

static const Envelope* seqplayer_envelope(const SeqVoice* v) { return v->sound->envelope; }

s16 seqplayer_voiceVolume(SeqPlayer* p, const SeqVoice* v) {
    const SeqChannel* ch = &p->channels[v->channel];
    // With sample, channel, envelope, tremolo and velocity at 127 and the player at 32767, this
    // gives 32257, the envelope product below 32005, and the result is 31505.
    s32 b = (v->sound->sampleVolume * p->volume * ch->volume) >> 14;
    s32 a = ch->currentLevel;
    // Level 255 skips the scaling, as 255 / 256 would make a full channel slightly too quiet.
    // Level 128 halves the volume.
    s32 scaled = a == 255 ? b : (a * b + 1) >> 8;
    s32 ev = (v->envelopeVolume * v->tremoloVolume * v->velocity) >> 6;
    // The product wraps in 32 bits, as the game's does: a bank's volumes past
    // their usual ranges (up to 255) take it past them.
    return (s16)((s32)((u32)ev * (u32)scaled * 2u) >> 16);
}

u8 seqplayer_voicePan(SeqPlayer* p, const SeqVoice* v) {
    // Both pans are centred on 64, so one of the two centres is taken off before clamping: 100 and
    // 120 add up to 156 and end at 127.
    s32 pan = p->channels[v->channel].pan + v->sound->samplePan - 64;
    return (u8)(pan < 0 ? 0 : pan > 127 ? 127 : pan);
}

// Used as the ramp time when a volume changes in mid-phase, so the envelope still ends on time.
// Once the phase is over, a short ramp of 1000 microseconds takes its place.
s32 seqplayer_timeLeft(SeqPlayer* p, const SeqVoice* v) {
    s32 left = v->phaseEnd - p->clock;
    return left < 0 ? 1000 : left;
}

static u8 seqplayer_voiceFx(SeqPlayer* p, const SeqChannel* ch) {
    // The offset is added before the scale is applied: level 40, offset 0.5 and scale 0.5 give (40
    // + 63) * 0.5, cut to 51. Bit 7 is a flag and passes through unscaled.
    s32 send = math_truncToInt(((float)(ch->fxMix & 0x7F) + (float)math_truncToInt(p->fxOffset * 127.0f)) * p->fxScale);
    send = send < 0 ? 0 : send > 127 ? 127 : send;
    return (u8)((ch->fxMix & 0x80) | send);
}

// ---- Voices ----

static void seqplayer_stopOscillators(SeqPlayer* p, SeqVoice* v) {
    // Bit 0 stands for the tremolo, bit 1 for the vibrato. The pending update is flushed before
    // the oscillator is given back, or it would later advance one that belongs to another voice.
    if (v->oscFlags & 1) {
        seqplayer_flushVoiceEvents(p, v, SEQ_EVENT_TREMOLO);
        if (p->oscStop) p->oscStop(v->tremolo);
    }
    if (v->oscFlags & 2) {
        seqplayer_flushVoiceEvents(p, v, SEQ_EVENT_VIBRATO);
        if (p->oscStop) p->oscStop(v->vibrato);
    }
    v->oscFlags = 0;
}

// Unlinks the voice from the active list and gives it back. Its events
// still pending go with it: a voice freed by the stop that ends a song can
// still have its end or decay ahead, which would free the record again (or
// act on the note that plays on it next).
static void seqplayer_freeVoice(SeqPlayer* p, SeqVoice* v) {
    synth_stopVoice(&v->voice);
    synth_freeVoice(&v->voice);
    seqplayer_stopOscillators(p, v);
    seqplayer_flushVoiceEvents(p, v, SEQ_EVENT_VOICE_END);
    seqplayer_flushVoiceEvents(p, v, SEQ_EVENT_DECAY);
    SeqVoice* prev = nullptr;
    for (SeqVoice* at = p->active; at != nullptr; prev = at, at = at->next) {
        if (at != v) continue;
        if (prev != nullptr)
            prev->next = v->next;
        else
            p->active = v->next;
        // Without this the next note-on would link its voice behind a record that is no longer on
        // the active list.
        if (p->activeTail == v) p->activeTail = prev;
        break;
    }
    v->next = p->freeVoices;
    p->freeVoices = v;
    p->activeCount--;
}

void seqplayer_releaseVoice(SeqPlayer* p, SeqVoice* v, s32 release) {
    // In the attack the decay event is still ahead; left in the queue it would raise the volume
    // again during the release. In the later phases it has already run.
    if (v->envelopePhase == PHASE_ATTACK) seqplayer_flushVoiceEvents(p, v, SEQ_EVENT_DECAY);
    // The zeros make each later volume calculation for this voice come out as 0, so a change of
    // the player's volume can't bring it back.
    v->velocity = 0;
    v->envelopeVolume = 0;
    v->envelopePhase = PHASE_RELEASE;
    v->phaseEnd = p->clock + release;
    synth_setPriority(&v->voice, 0);
    synth_setVolume(&v->voice, 0, release);
    // The record is freed some time after the ramp ends, so the voice is not cut off before it
    // reaches silence.
    seqplayer_post(p, SEQ_EVENT_VOICE_END, synth_address(&v->voice), 0, 0, release + SEQ_VOICE_END_EXTRA);
}

static s32 seqplayer_releaseTime(const SeqChannel* ch, const SeqVoice* v) {
    return ch->overrideFlag ? ch->overrideRelease : seqplayer_envelope(v)->releaseTime;
}

// ---- Channels ----

static void seqplayer_resetChannel(SeqChannel* ch) {
    // The range is in cents, so a full bend reaches two semitones. The instrument, the program and
    // the override values are left as they are; a program change sets those.
    ch->bendRange = 200;
    ch->pan = 64;
    ch->priority = 5;
    ch->bankSelect = 0;
    ch->volume = 127;
    ch->fxMix = 0;
    ch->bus = 0;
    ch->sustain = 0;
    ch->currentLevel = ch->targetLevel = 255;
    ch->fadeTime = 0;
    ch->filterTracking = 0;
    ch->filterKeyOffset = 0;
    ch->overload = 0;
    ch->notifyFlags = 0;
    ch->pitchBend = 1.0f;
}

static void seqplayer_resetChannels(SeqPlayer* p) {
    for (u32 c = 0; c < p->channelCount; c++) seqplayer_resetChannel(&p->channels[c]);
}

// The channel's instrument for the program: 1 when it is not there yet.
static s32 seqplayer_setProgram(SeqPlayer* p, s32 program, u32 c) {
    SeqChannel* ch = &p->channels[c];
    u32* entry = &p->bank->instruments[program];
    SynthRecordLoader loader = p->synth->recordNew != nullptr ? p->synth->recordNew(p, p->synth) : nullptr;
    void* record = loader != nullptr ? loader(entry, 1) : nullptr;
    // A missing loader, a failed load or an address outside RAM all count as an instrument that
    // has not arrived yet.
    Instrument* inst = synth_isRamPointer(synth_address(record)) ? (Instrument*)record : nullptr;
    if (ch->instrument != nullptr) {
        // Uses the old program number, so it has to run before ch->program is overwritten at the
        // end.
        if (p->synth->recordRelease != nullptr) p->synth->recordRelease(p->bank->instruments[ch->program]);
        ch->instrument = nullptr;
    }
    if (inst != nullptr) {
        for (s32 i = 0; i < inst->soundCount; i++) {
            Sound* s = (Sound*)(uintptr_t)inst->sounds[i];
            // An envelope value of 0xFFFFF or less marks a sound that has not been set up. The
            // test keeps a sound shared with an earlier program change from being set up twice.
            if (synth_isRamPointer(inst->sounds[i]) && synth_address(s->envelope) <= 0xFFFFF)
                synth_soundSetup(s, synth_address(inst), p->synth->sampleBase);
        }
        const Envelope* env = inst->soundCount > 0 && synth_isRamPointer(inst->sounds[0])
                                  ? ((Sound*)(uintptr_t)inst->sounds[0])->envelope
                                  : nullptr;
        if (env != nullptr && synth_isRamPointer(synth_address(env))) {
            // The overrides start from the first sound's envelope, but take effect only when
            // overrideFlag is set, and that is cleared below.
            ch->overrideAttack = env->attackTime;
            ch->overrideDecay = env->decayTime;
            ch->overrideRelease = env->releaseTime;
            ch->overrideAttackVolume = env->attackVolume;
            ch->overrideDecayVolume = env->decayVolume;
        }
        // The instrument's own pan, volume and priority replace the channel's, so controllers sent
        // before the program change are lost.
        ch->pan = inst->pan;
        ch->volume = inst->volume;
        ch->priority = inst->priority;
        ch->bendRange = inst->bendRange;
        ch->tremoloType = inst->tremoloType;
        ch->tremoloRate = inst->tremoloRate;
        ch->tremoloDepth = inst->tremoloDepth;
        ch->tremoloDelay = inst->tremoloDelay;
        ch->vibratoType = inst->vibratoType;
        ch->vibratoRate = inst->vibratoRate;
        ch->vibratoDepth = inst->vibratoDepth;
        ch->vibratoDelay = inst->vibratoDelay;
        ch->programPending = 0;
        ch->instrument = inst;
    } else {
        // While this is set, the channel's other messages are put off. The result of 1 makes the
        // caller post the program change again.
        ch->programPending = 1;
    }
    ch->pitchOffset = 0;
    ch->overrideFlag = 0;
    ch->oscArgument = 0;
    ch->program = (s16)program;
    return inst == nullptr;
}

// The sound of the key and velocity: a binary search over the key maps.
static Sound* seqplayer_lookupSound(const SeqChannel* ch, u8 key, u8 velocity) {
    const Instrument* inst = ch->instrument;
    if (inst == nullptr) return nullptr;
    s32 low = 0, high = inst->soundCount - 1;
    // Works only if the sounds are sorted by their key and velocity ranges without overlap. A key
    // in no range ends with low above high and returns null, so the note is not played.
    while (low <= high) {
        s32 mid = (low + high) / 2;
        if (!synth_isRamPointer(inst->sounds[mid])) return nullptr;
        Sound* s = (Sound*)(uintptr_t)inst->sounds[mid];
        const KeyMap* k = s->keyMap;
        if (key < k->keyLow || velocity < k->velocityLow)
            high = mid - 1;
        else if (key > k->keyHigh || velocity > k->velocityHigh)
            low = mid + 1;
        else
            return s;
    }
    return nullptr;
}

// ---- MIDI ----

static void seqplayer_notify(SeqPlayer* p, u32 message) {
    if (p->notifyQueue != nullptr) port_os_queue_send(p->notifyQueue, message, 0);
}

static float seqplayer_trackingCutoff(const SeqChannel* ch, s32 semitones, float factor) {
    return 440.0f * synth_semitonesToRatio(semitones) * factor;
}

static void seqplayer_noteOn(SeqPlayer* p, u32 c, u8 key, u8 velocity, s32 duration) {
    SeqChannel* ch = &p->channels[c];
    if (p->state != SEQ_PLAYING || !(p->channelMask & (1u << c))) {
        // The note stays silent, but its length is still recorded and its note-off posted, so the
        // channel's note-off report goes out at the usual time.
        if (duration != 0) {
            s32 length = p->tempo * duration;
            seqplayer_post(p, SEQ_EVENT_MIDI, seq_midiWord((u8)(0x80 | c), key, 0), 0, 0, length);
            seqplayer_lastDuration[c] = length;
        }
        return;
    }
    // Looked up before a voice is taken, so a key without a sound leaves both lists unchanged.
    Sound* sound = seqplayer_lookupSound(ch, key, velocity);
    if (sound == nullptr) return;
    SeqVoice* v = p->freeVoices;
    if (v == nullptr || p->activeCount >= p->maxVoices) return;
    p->freeVoices = v->next;
    v->next = nullptr;
    if (p->activeTail != nullptr)
        p->activeTail->next = v;
    else
        p->active = v;
    // New voices go to the end, which keeps the list in order of age; a note-off therefore finds
    // the oldest matching note first.
    p->activeTail = v;
    p->activeCount++;
    v->channel = (u8)c;
    v->key = key;
    v->velocity = velocity;
    SynthVoiceConfig vc = {ch->priority, ch->bus, 0, {}, 0};
    synth_allocVoice(&v->voice, &vc);  // an unbound voice posts nothing
    // The decay and voice-end events carry the SynthVoice's address, and this pointer leads them
    // back to the record.
    v->voice.player = v;
    v->envelopePhase = PHASE_ATTACK;
    v->sound = sound;
    v->noteState = ch->sustain > 63 ? NOTE_HELD : NOTE_SOUNDING;
    // Key 64 on a sound based at 60 with a detune of 5 gives 405 cents.
    s32 cents = sound->keyMap->detune + (key - sound->keyMap->baseKey) * 100;
    if (ch->overrideFlag) cents += ch->pitchOffset;
    v->pitchRatio = synth_centsToRatio(cents);
    s32 attack;
    if (ch->overrideFlag) {
        v->envelopeVolume = ch->overrideAttackVolume;
        attack = ch->overrideAttack;
    } else {
        v->envelopeVolume = sound->envelope->attackVolume;
        attack = sound->envelope->attackTime;
    }
    v->phaseEnd = p->clock + attack;
    v->oscFlags = 0;
    const Instrument* inst = ch->instrument;
    u8 tremolo[4] = {inst->tremoloType, inst->tremoloRate, inst->tremoloDepth, inst->tremoloDelay};
    u8 vibrato[4] = {inst->vibratoType, inst->vibratoRate, inst->vibratoDepth, inst->vibratoDelay};
    if (ch->overrideFlag) {
        // Copies type, rate, depth and delay in one go, so those four bytes must stay adjacent and
        // in this order in SeqChannel.
        memcpy(tremolo, &ch->tremoloType, 4);
        memcpy(vibrato, &ch->vibratoType, 4);
    }
    // Full volume is the neutral value, kept when there is no tremolo or no free oscillator.
    float value = 127.0f;
    if (tremolo[0] != 0 && p->oscStart != nullptr) {
        s32 delay = p->oscStart(&v->tremolo, &value, tremolo[0], tremolo[1], tremolo[2], tremolo[3], ch->oscArgument);
        if (delay != 0) {
            // Carries both the voice and its oscillator, so the update needs no search.
            seqplayer_post(p, SEQ_EVENT_TREMOLO, synth_address(v), synth_address(v->tremolo), 0, delay);
            v->oscFlags |= 1;
        }
    }
    v->tremoloVolume = (u8)(u32)value;
    value = 1.0f;
    if (vibrato[0] != 0 && p->oscStart != nullptr) {
        s32 delay = p->oscStart(&v->vibrato, &value, vibrato[0], vibrato[1], vibrato[2], vibrato[3], ch->oscArgument);
        if (delay != 0) {
            seqplayer_post(p, SEQ_EVENT_VIBRATO, synth_address(v), synth_address(v->vibrato), c, delay);
            v->oscFlags |= 2;
        }
    }
    v->vibratoRatio = value;
    float cutoff = ch->filterTracking ? seqplayer_trackingCutoff(ch, ch->filterKeyOffset + cents / 100 - 64, ch->pitchBend) : 127.0f;
    synth_startVoice(&v->voice, sound->wave, seqplayer_voiceVolume(p, v), seqplayer_voicePan(p, v),
                     ch->pitchBend * v->pitchRatio * v->vibratoRatio, cutoff, seqplayer_voiceFx(p, ch), ch->filterTracking,
                     ch->overload, attack);
    s32 decay = ch->overrideFlag ? ch->overrideDecay : sound->envelope->decayTime;
    u8 decayVolume = ch->overrideFlag ? ch->overrideDecayVolume : sound->envelope->decayVolume;
    // Due when the attack ends. The decay's length and target volume travel in the event, so a
    // later program change does not alter this note.
    seqplayer_post(p, SEQ_EVENT_DECAY, synth_address(&v->voice), (u32)decay, decayVolume, attack);
    if (duration != 0) {
        s32 length = p->tempo * duration;
        seqplayer_lastDuration[c] = length;
        // Has a type of its own, by which a tempo change finds the automatic note-offs and moves
        // them.
        seqplayer_post(p, SEQ_EVENT_NOTE_OFF, seq_midiWord((u8)(0x80 | c), key, 0), 0, 0, length);
    }
    // The low byte holds the flags above bit 1, the rest the length. 48 ticks at tempo 488 last
    // 23424 microseconds (0x5B80); with flags 0x0D the message is 0x5B03. A note without a
    // duration reports the channel's previous length.
    if (ch->notifyFlags & 1) seqplayer_notify(p, ((u32)seqplayer_lastDuration[c] & ~0xFFu) | (u32)(ch->notifyFlags >> 2));
}

static void seqplayer_noteOff(SeqPlayer* p, u32 c, u8 key) {
    SeqChannel* ch = &p->channels[c];
    for (SeqVoice* v = p->active; v != nullptr; v = v->next) {
        if (v->channel != c || v->key != key || v->noteState == NOTE_RELEASED || v->noteState == NOTE_RELEASED_HELD)
            continue;
        if (v->noteState == NOTE_HELD) {
            v->noteState = NOTE_RELEASED_HELD;
        } else {
            v->noteState = NOTE_RELEASED;
            seqplayer_releaseVoice(p, v, seqplayer_releaseTime(ch, v));
        }
        // One note-off ends one note, so a key struck twice needs two.
        break;
    }
    // Bit 3 marks a note-off report and the key sits from bit 16 up. It is sent even when no voice
    // matched.
    if (ch->notifyFlags & 2) seqplayer_notify(p, (u32)(ch->notifyFlags >> 2) | (u32)key << 16 | 8);
}

static void seqplayer_pitchBend(SeqPlayer* p, u32 c, u8 d1, u8 d2) {
    SeqChannel* ch = &p->channels[c];
    // The two 7-bit halves form a value centred on 8192. With d2 = 96 and d1 = 0 it is 12288, half
    // the way up, so a range of 200 gives 100 cents.
    s32 v = ch->bendRange * (d1 + d2 * 128 - 8192) / 8192;
    ch->pitchBend = synth_centsToRatio(v);
    for (SeqVoice* voice = p->active; voice != nullptr; voice = voice->next) {
        if (voice->channel != c) continue;
        synth_setPitch(&voice->voice, ch->pitchBend * voice->pitchRatio * voice->vibratoRatio);
        if (ch->filterTracking)
            synth_setFilterCutoff(&voice->voice,
                                  seqplayer_trackingCutoff(ch, ch->filterKeyOffset - 64 + voice->key - voice->sound->keyMap->baseKey,
                                                           ch->pitchBend * voice->vibratoRatio));
    }
}

static void seqplayer_handleMidiEvent(SeqPlayer* p, u8 status, u8 d1, u8 d2, s32 duration) {
    u32 c = status & 0x0F;
    if (c >= p->channelCount) return;
    SeqChannel* ch = &p->channels[c];
    u8 kind = status & 0xF0;
    // Until the instrument arrives, everything but a program change goes back into the queue. The
    // duration travels along, so a delayed note keeps its length.
    if (ch->programPending && kind != 0xC0) {
        seqplayer_post(p, SEQ_EVENT_MIDI, seq_midiWord(status, d1, d2), (u32)duration, 0, SEQ_RETRY_MICROS);
        return;
    }
    switch (kind) {
    case 0xB0: {
        // Folds the four high controllers into the table's end: 255 becomes 93 and 252 becomes 96.
        // Numbers 93 to 251 have no handler.
        s32 index = d1 < 93 ? d1 : d1 >= 252 ? 348 - d1 : -1;
        if (index >= 0 && seqplayer_controllerHandlers[index] != nullptr) {
            // The handler gets the message as an event, so that a fade can post it again for its
            // next step.
            AudioEvent e = {SEQ_EVENT_MIDI, 0, seq_midiWord(status, d1, d2), (u32)duration, 0};
            seqplayer_controllerHandlers[index](p, &e, c, d2);
        }
        break;
    }
    case 0xC0: {
        s32 program = d1 + ch->bankSelect * 128;
        // The range check comes first, because seqplayer_setProgram indexes the bank and changes
        // the channel. A number past the bank's end is ignored.
        if (p->bank != nullptr && program < p->bank->instrumentCount && seqplayer_setProgram(p, program, c))
            seqplayer_post(p, SEQ_EVENT_MIDI, seq_midiWord((u8)(0xC0 | c), d1, d2), 0, 0, SEQ_RETRY_MICROS);
        break;
    }
    case 0x90:
        // A note-on with velocity 0 is a note-off, as MIDI defines it.
        if (d2 != 0) {
            seqplayer_noteOn(p, c, d1, d2, duration);
            break;
        }
        seqplayer_noteOff(p, c, d1);
        break;
    case 0x80:
        seqplayer_noteOff(p, c, d1);
        break;
    case 0xA0:
        for (SeqVoice* v = p->active; v != nullptr; v = v->next)
            if (v->channel == c && v->key == d1) {
                v->velocity = d2;
                synth_setVolume(&v->voice, seqplayer_voiceVolume(p, v), seqplayer_timeLeft(p, v));
            }
        break;
    case 0xD0:
        for (SeqVoice* v = p->active; v != nullptr; v = v->next)
            if (v->channel == c) {
                v->velocity = d1;
                synth_setVolume(&v->voice, seqplayer_voiceVolume(p, v), seqplayer_timeLeft(p, v));
            }
        break;
    case 0xE0:
        seqplayer_pitchBend(p, c, d1, d2);
        break;
    default:
        break;
    }
}

// ---- The sequence ----

static void seqplayer_postNext(SeqPlayer* p) {
    u32 ticks;
    // With no delta left, nothing is posted and the song stops advancing.
    if (p->state != SEQ_PLAYING || p->seq == nullptr || !cseq_nextDeltaTicks(p->seq, &ticks)) return;
    seqplayer_post(p, SEQ_EVENT_NEXT, 0, 0, 0, (s32)ticks * p->tempo);
}

struct NoteOff {
    AudioEvent event;
    s32 time;
};

// A new tempo: pending automatic note-offs keep their share of the music.
static void seqplayer_setTempo(SeqPlayer* p, u32 microsPerQuarter) {
    s32 old = p->tempo;
    // The tempo is held in microseconds per tick: 500000 per quarter note at 480 ticks gives 1041.
    p->tempo = p->seq != nullptr ? math_truncToInt(p->seq->quarterNotesPerTick * (float)microsPerQuarter) : SEQ_TEMPO_START;
    // A tempo of 0 would post every later event at once, for ever.
    if (p->tempo < 1) p->tempo = 1;
    // Room for every event the queue can hold (the player refuses a bigger
    // queue), so none is lost.
    NoteOff offs[SEQ_EVENTS_MAX];
    u32 n = 0;
    s32 time = 0;
    for (EventItem* i = p->queue.pending; i != nullptr; i = i->next) {
        // Each item stores the time since the one before it, so the deltas of all events are
        // summed, not just those of note-offs.
        time += i->delta;
        if (i->event.type == SEQ_EVENT_NOTE_OFF) offs[n++] = {i->event, time};
    }
    if (n == 0) return;
    evtq_flushType(&p->queue, SEQ_EVENT_NOTE_OFF);
    // Times become whole ticks of the old tempo, then microseconds of the new. A note-off 5000
    // away at tempo 500 is 10 ticks ahead, and at tempo 250 it lands at 2500.
    for (u32 k = 0; k < n; k++)
        evtq_postEvent(&p->queue, &offs[k].event, p->tempo * (offs[k].time / (old > 0 ? old : 1)), EVTQ_MASK_INTERRUPTS);
}

static void seqplayer_handleSeqEvent(SeqPlayer* p) {
    if (p->seq == nullptr || p->state == SEQ_PAUSED) return;
    SequenceEvent e;
    cseq_nextEvent(p->seq, &e, 1);
    switch (e.type) {
    case CSEQ_EVENT_MIDI:
        seqplayer_handleMidiEvent(p, e.midi.status, e.midi.data1, e.midi.data2, e.midi.duration);
        seqplayer_postNext(p);
        break;
    case CSEQ_EVENT_TEMPO:
        // The three bytes run from high to low: 07 A1 20 is 500000. The tempo is set before the
        // next event is posted, so the coming delta already uses it.
        seqplayer_setTempo(p, (u32)e.tempo.tempo[0] << 16 | (u32)e.tempo.tempo[1] << 8 | e.tempo.tempo[2]);
        seqplayer_postNext(p);
        break;
    case CSEQ_EVENT_END:
        // The notes ring out first: their note-offs and voice ends are still queued, and STOPPED
        // is posted to come after them.
        p->state = SEQ_STOPPING;
        seqplayer_post(p, SEQ_EVENT_STOPPED, 0, 0, 0, EVTQ_AFTER_ALL);
        break;
    default:
        seqplayer_postNext(p);
        break;
    }
}

static void seqplayer_stopAllVoices(SeqPlayer* p) {
    while (p->active != nullptr) seqplayer_freeVoice(p, p->active);
}

static void seqplayer_handlePlayerEvent(SeqPlayer* p, const AudioEvent* e) {
    switch (e->type) {
    case SEQ_EVENT_NEXT:
        seqplayer_handleSeqEvent(p);
        break;
    case SEQ_EVENT_MIDI:
    case SEQ_EVENT_NOTE_OFF:
        seqplayer_handleMidiEvent(p, (u8)e->a, (u8)(e->a >> 8), (u8)(e->a >> 16), (s32)e->b);
        break;
    case SEQ_EVENT_VOICE_END: {
        SynthVoice* sv = (SynthVoice*)(uintptr_t)e->a;
        seqplayer_freeVoice(p, (SeqVoice*)sv->player);
        break;
    }
    case SEQ_EVENT_DECAY: {
        SynthVoice* sv = (SynthVoice*)(uintptr_t)e->a;
        SeqVoice* v = (SeqVoice*)sv->player;
        if (v->envelopePhase == PHASE_ATTACK) v->envelopePhase = PHASE_DECAY;
        // The clock stands at the end of the attack here, so the decay is timed from that point.
        v->phaseEnd = p->clock + (s32)e->b;
        v->envelopeVolume = (u8)e->c;
        synth_setVolume(&v->voice, seqplayer_voiceVolume(p, v), (s32)e->b);
        break;
    }
    case SEQ_EVENT_TEMPO:
        seqplayer_setTempo(p, e->a);
        break;
    case SEQ_EVENT_TICK:
        seqplayer_post(p, SEQ_EVENT_TICK, 0, 0, 0, p->tickPeriod);
        break;
    case SEQ_EVENT_VOLUME:
        // The volume was sent as 16 unsigned bits, and the cast restores its sign.
        p->volume = (s16)e->a;
        for (SeqVoice* v = p->active; v != nullptr; v = v->next)
            synth_setVolume(&v->voice, seqplayer_voiceVolume(p, v), seqplayer_timeLeft(p, v));
        break;
    case SEQ_EVENT_PRIORITY:
        if ((e->a & 0xFF) < p->channelCount) p->channels[e->a & 0xFF].priority = (u8)(e->a >> 8);
        break;
    case SEQ_EVENT_SET_SEQ:
        p->seq = (CompactSequence*)(uintptr_t)e->a;
        p->channelMask = 0xFFFF;
        if (p->bank != nullptr) seqplayer_resetChannels(p);
        break;
    case SEQ_EVENT_SET_BANK:
        p->bank = (Bank*)(uintptr_t)e->a;
        seqplayer_resetChannels(p);
        break;
    case SEQ_EVENT_PLAY:
        if (p->state != SEQ_PLAYING && p->seq != nullptr) {
            // Read before the state changes. A paused song resumes with the wait it had left;
            // otherwise the wait comes from the sequence's next delta.
            bool paused = p->state == SEQ_PAUSED;
            p->state = SEQ_PLAYING;
            u32 ticks;
            if (paused)
                seqplayer_post(p, SEQ_EVENT_NEXT, 0, 0, 0, p->savedDelay);
            else if (cseq_nextDeltaTicks(p->seq, &ticks))
                seqplayer_post(p, SEQ_EVENT_NEXT, 0, 0, 0, (s32)ticks * p->tempo);
        }
        break;
    case SEQ_EVENT_PAUSE:
        if (p->state == SEQ_PLAYING) {
            p->state = SEQ_PAUSED;
            // Keeps the time that was left until the next sequence event. Note-offs stay queued,
            // so timed notes still end during the pause.
            p->savedDelay = evtq_flushType(&p->queue, SEQ_EVENT_NEXT);
        }
        break;
    case SEQ_EVENT_STOPPED:
        // A play request handled in the meantime has set the state back to playing, and this late
        // event must not cut the song off.
        if (p->state != SEQ_STOPPING) break;
        seqplayer_stopAllVoices(p);
        p->state = SEQ_STOPPED;
        for (u32 c = 0; c < p->channelCount; c++) {
            SeqChannel* ch = &p->channels[c];
            if (ch->instrument == nullptr) continue;
            if (p->synth->recordRelease != nullptr && p->bank != nullptr)
                p->synth->recordRelease(p->bank->instruments[ch->program]);
            // Without an instrument the sound lookup finds nothing, so a channel stays silent
            // until its next program change.
            ch->instrument = nullptr;
        }
        break;
    case SEQ_EVENT_STOP:
        if (p->state != SEQ_PLAYING && p->state != SEQ_PAUSED) break;
        // Removes whatever could start or change notes, including fade steps and retried messages.
        evtq_flushType(&p->queue, SEQ_EVENT_NEXT);
        evtq_flushType(&p->queue, SEQ_EVENT_NOTE_OFF);
        evtq_flushType(&p->queue, SEQ_EVENT_MIDI);
        for (SeqVoice* v = p->active; v != nullptr; v = v->next) {
            // Gives the time left until the voice's end, or 0 when none was pending. A voice with
            // more than 50000 microseconds to go gets a new, shorter release in its place.
            s32 end = seqplayer_flushVoiceEvents(p, v, SEQ_EVENT_VOICE_END);
            if (end != 0 && end <= SEQ_STOP_RELEASE) {
                // Its end was due soon anyway: put it back.
                seqplayer_post(p, SEQ_EVENT_VOICE_END, synth_address(&v->voice), 0, 0, end);
                continue;
            }
            seqplayer_releaseVoice(p, v, SEQ_STOP_RELEASE);
        }
        for (u32 c = 0; c < p->channelCount; c++) {
            SeqChannel* ch = &p->channels[c];
            // The fade steps were just flushed, so unfinished fades jump to their targets, and the
            // mask is brought into line with them.
            ch->currentLevel = ch->targetLevel;
            if (ch->currentLevel != 0)
                p->channelMask |= (u16)(1u << c);
            else
                p->channelMask &= (u16)~(1u << c);
        }
        p->state = SEQ_STOPPING;
        seqplayer_post(p, SEQ_EVENT_STOPPED, 0, 0, 0, EVTQ_AFTER_ALL);
        break;
    case SEQ_EVENT_TREMOLO: {
        SeqVoice* v = (SeqVoice*)(uintptr_t)e->a;
        float value = 127.0f;
        s32 delay = p->oscUpdate != nullptr ? p->oscUpdate((void*)(uintptr_t)e->b, &value) : 0;
        v->tremoloVolume = (u8)math_truncToInt(value);
        synth_setVolume(&v->voice, seqplayer_voiceVolume(p, v), seqplayer_timeLeft(p, v));
        // Posts itself again with the same arguments, which keeps the tremolo running until the
        // voice is freed and its events flushed.
        seqplayer_post(p, SEQ_EVENT_TREMOLO, e->a, e->b, e->c, delay);
        break;
    }
    case SEQ_EVENT_VIBRATO: {
        SeqVoice* v = (SeqVoice*)(uintptr_t)e->a;
        SeqChannel* ch = &p->channels[v->channel];
        float value = 1.0f;
        s32 delay = p->oscUpdate != nullptr ? p->oscUpdate((void*)(uintptr_t)e->b, &value) : 0;
        v->vibratoRatio = value;
        // The same three factors are multiplied as in a pitch bend, so a vibrato update keeps the
        // bend and a bend keeps the vibrato.
        synth_setPitch(&v->voice, value * v->pitchRatio * ch->pitchBend);
        if (ch->filterTracking)
            synth_setFilterCutoff(&v->voice, seqplayer_trackingCutoff(ch, v->key + ch->filterKeyOffset - 64 - v->sound->keyMap->baseKey,
                                                                      ch->pitchBend * v->vibratoRatio));
        seqplayer_post(p, SEQ_EVENT_VIBRATO, e->a, e->b, e->c, delay);
        break;
    }
    case SEQ_EVENT_FX_SCALE:
        // The two floats travel as raw bits in the event's integer fields.
        p->fxOffset = math_floatFromBits(e->a);
        p->fxScale = math_floatFromBits(e->b);
        for (SeqVoice* v = p->active; v != nullptr; v = v->next)
            if (v->envelopePhase != PHASE_RELEASE) synth_setFxMix(&v->voice, seqplayer_voiceFx(p, &p->channels[v->channel]));
        break;
    case SEQ_EVENT_BUS_PARAM: {
        // The low byte of the word is the bus, the next the parameter, the third the section.
        // Section 2 with parameter 3 becomes effect parameter 19.
        s32 bus = (s32)(e->a & 0xFF), parameter = (s32)((e->a >> 8) & 0xFF), section = (s32)((e->a >> 16) & 0xFF);
        s32 value = (s32)e->b;
        if (parameter < 8)
            synth_setFxParam(bus, (parameter & 7) | section << 3, &value);
        else
            synth_setBusFilterParam(bus, parameter, &value);
        break;
    }
    default:
        break;
    }
}

s32 seqplayer_handleEvent(SynthClient* client) {
    SeqPlayer* p = (SeqPlayer*)client->owner;
    s32 delay;
    do {
        // The tick does no work of its own. Posting it anew each time keeps an event in the queue,
        // so there is a next delay to return even when no song plays.
        if (p->current.type == SEQ_EVENT_TICK) {
            AudioEvent tick = {SEQ_EVENT_TICK, 0, 0, 0, 0};
            evtq_postEvent(&p->queue, &tick, p->tickPeriod, EVTQ_MAY_USE_LAST | EVTQ_MASK_INTERRUPTS);
        } else {
            seqplayer_handlePlayerEvent(p, &p->current);
        }
        // A delay of 0 means another event is due at the same moment, so it is handled before
        // control goes back to the synth.
        delay = evtq_nextEvent(&p->queue, &p->current);
    } while (delay == 0);
    p->delay = delay;
    // Moved ahead to the time of the event just fetched, which is handled on the next call. Phase
    // ends computed there are then based on the right moment.
    p->clock += delay;
    return delay;
}

// ---- Set-up and requests ----

void seqplayer_new(SeqPlayer* p, const SeqPlayerConfig* config) {
    memset(p, 0, sizeof *p);
    p->client.owner = p;
    p->client.handler = seqplayer_handleEvent;
    p->synth = synth_global;
    p->tempo = SEQ_TEMPO_START;
    p->state = SEQ_STOPPED;
    p->volume = 0x7FFF;
    p->channelMask = 0xFFFF;
    p->channelCount = config->channels;
    p->copied = config->copied;
    p->tickPeriod = SEQ_TICK_MICROS;
    p->oscStart = config->oscStart;
    p->oscUpdate = config->oscUpdate;
    p->oscStop = config->oscStop;
    p->fxOffset = 0.0f;
    p->fxScale = 1.0f;
    // Kept in a byte, so the configured number must not pass 255.
    p->maxVoices = (u8)config->maxVoices;
    if (config->maxEvents > (s32)SEQ_EVENTS_MAX)
        port_fatal("sequence player: %d events, more than the %u a tempo change can move", config->maxEvents,
                   SEQ_EVENTS_MAX);
    p->channels = (SeqChannel*)synth_heapNeed(config->heap, config->channels, sizeof(SeqChannel), "channels");
    for (u32 c = 0; c < config->channels; c++) {
        p->channels[c].instrument = nullptr;
        seqplayer_resetChannel(&p->channels[c]);
    }
    SeqVoice* voices = (SeqVoice*)synth_heapNeed(config->heap, config->maxVoices, sizeof(SeqVoice), "sequence voices");
    // Built from the back, so the first record ends up at the head of the free list.
    for (s32 i = config->maxVoices - 1; i >= 0; i--) {
        voices[i].next = p->freeVoices;
        p->freeVoices = &voices[i];
    }
    EventItem* items = (EventItem*)synth_heapNeed(config->heap, config->maxEvents, sizeof(EventItem), "sequence events");
    evtq_new(&p->queue, items, config->maxEvents);
    // The first call of the handler then finds a tick and starts the chain. The client is added
    // last, when the lists and the queue are ready.
    p->current.type = SEQ_EVENT_TICK;
    synth_addClient(&p->client);
}

// This and the requests below only post an event. The state and settings change when the handler
// reaches it, so seqplayer_getState can still return the old state just after a call.
void seqplayer_play(SeqPlayer* p) { seqplayer_post(p, SEQ_EVENT_PLAY, 0, 0, 0, 0); }
void seqplayer_stop(SeqPlayer* p) { seqplayer_post(p, SEQ_EVENT_STOP, 0, 0, 0, 0); }
void seqplayer_pause(SeqPlayer* p) { seqplayer_post(p, SEQ_EVENT_PAUSE, 0, 0, 0, 0); }
void seqplayer_setSeq(SeqPlayer* p, CompactSequence* s) { seqplayer_post(p, SEQ_EVENT_SET_SEQ, synth_address(s), 0, 0, 0); }
void seqplayer_setBank(SeqPlayer* p, Bank* b) { seqplayer_post(p, SEQ_EVENT_SET_BANK, synth_address(b), 0, 0, 0); }
// Passing through u16 keeps a negative volume from filling the upper half of the word.
void seqplayer_setVolume(SeqPlayer* p, s16 v) { seqplayer_post(p, SEQ_EVENT_VOLUME, (u32)(u16)v, 0, 0, 0); }

void seqplayer_sendMidi(SeqPlayer* p, s32 delay, u8 status, u8 d1, u8 d2) {
    seqplayer_post(p, SEQ_EVENT_MIDI, seq_midiWord(status, d1, d2), 0, 0, delay);
}

void seqplayer_setChannelPan(SeqPlayer* p, u8 channel, u8 pan) { seqplayer_sendMidi(p, 0, (u8)(0xB0 | channel), 10, pan); }

s32 seqplayer_getState(SeqPlayer* p) { return p->state; }

s32 seqplayer_getTempo(SeqPlayer* p) {
    if (p->seq == nullptr) return 0;
    // Undoes the conversion in seqplayer_setTempo, less what truncation lost: 1041 at 480 ticks
    // comes back as about 499680, not 500000.
    return math_truncToInt((float)p->tempo / p->seq->quarterNotesPerTick);
}

// ---- Oscillators ----

struct Oscillator {
    Oscillator* next;
    u8 type;
    u8 unused5[3];
    float half;      // tremolo
    float base;
    float depthRatio;  // vibrato
    s32 period;
    s32 count;
    u8 unused28[16];
};
static_assert(sizeof(Oscillator) == 44);

enum : u8 { OSC_TREMOLO = 1, OSC_VIBRATO = 128 };

// One pool serves all the players that were given these functions.
GAME_BSS static Oscillator* osc_free;

static s32 osc_init(void** out, float* value, u8 type, u8 rate, u8 depth, u8 delay, u8) {
    Oscillator* o = osc_free;
    *out = o;
    // With the pool empty the result is 0 and the value stays untouched, so the note plays without
    // the effect.
    if (o == nullptr) return 0;
    osc_free = o->next;
    o->type = type;
    o->count = 0;
    // Counted in updates of 16000 microseconds: rate 255 gives a cycle of 4 updates, rate 0 one of
    // 259, a little over four seconds.
    o->period = 259 - rate;
    if (type == OSC_TREMOLO) {
        // The swing hangs below full volume, so the peak can't pass 127: depth 40 gives half 20
        // and base 107, a range of 87 to 127.
        o->half = (float)(depth / 2);
        o->base = 127.0f - o->half;
        *value = o->base;
    } else if (type == OSC_VIBRATO) {
        float r = 1.0f;
        // The depth grows by about 3 percent per step. Depth 100 gives about 21, which the update
        // uses as the swing in cents.
        for (u32 i = 0; i < depth; i++) r *= 1.030993f;
        o->depthRatio = r;
        *value = 1.0f;
    }
    // Each unit of delay is 16384 microseconds, so 10 holds the effect back for 163840.
    return delay == 0 ? 0 : delay * 16384;
}

static s32 osc_update(void* osc, float* value) {
    Oscillator* o = (Oscillator*)osc;
    // Without an oscillator the value is left as the caller set it, and the usual interval is
    // returned.
    if (o == nullptr) return SEQ_TICK_MICROS;
    if (++o->count >= o->period) o->count = 0;
    float x = math_sinf(2.0f * 3.1415927f * (float)o->count / (float)o->period);
    if (o->type == OSC_TREMOLO) *value = o->base + o->half * x;
    if (o->type == OSC_VIBRATO) *value = synth_centsToRatio(math_truncToInt(x * o->depthRatio));
    return SEQ_TICK_MICROS;
}

static void osc_stop(void* osc) {
    Oscillator* o = (Oscillator*)osc;
    if (o == nullptr) return;
    o->next = osc_free;
    osc_free = o;
}

// Has to run before seqplayer_new, which copies the three functions out of the config. The count
// is shared by tremolo and vibrato, so a voice using both takes two.
void osc_setup(SeqPlayerConfig* config, s32 count, AudioHeap* heap) {
    Oscillator* all = (Oscillator*)synth_heapNeed(heap, count, sizeof(Oscillator), "oscillators");
    osc_free = nullptr;
    for (s32 i = count - 1; i >= 0; i--) {
        all[i].next = osc_free;
        osc_free = &all[i];
    }
    config->oscStart = osc_init;
    config->oscUpdate = osc_update;
    config->oscStop = osc_stop;
}
