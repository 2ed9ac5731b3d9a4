// The sequence player's controllers: volume, pan, sustain, the effect send
// and bus, the game's own channel levels with timed fades, a signal to the
// music code, speech lines and three voice parameters; and the routines with
// which the music code sends them.
#include <cmath>

#include "game/core/math_convert.h"
#include "game/sound/audio_setup.h"
#include "game/sound/seqplayer.h"
#include "game/sound/sound_messages.h"
#include "port_ram.h"

// Turns controller messages into channel settings, and builds such messages for the music code.
// Level, fade and effect routines queue a control change on a player, which later finds the
// handler by number in seqplayer_controllerHandlers and calls it. A handler stores the value for
// later events, and several also push it to voices already sounding. Mask changes, queue binding
// and the level reset write the player directly, without waiting for its queue.
enum : u8 {
    CTL_SET_LEVEL = 252,
    CTL_FADE_TIME = 253,
    CTL_FADE_STEP = 254,
    CTL_FADE_TO = 255,
    FADE_DOUBLE_UP = 0x80,
    FADE_DEFAULT = 0x88,  // eight units, upward fades doubled
};

// Phase 3 is the release. Such a voice is already ramping to silence, so volume and effect changes
// leave it alone.
static bool seqctl_released(const SeqVoice* v) { return v->envelopePhase == 3; }

// Each ramp lasts for the time left in the voice's envelope phase, so a change made during the
// attack still arrives when the attack ends.
void seqctl_applyVolume(SeqPlayer* p, u32 c) {
    for (SeqVoice* v = p->active; v != nullptr; v = v->next)
        if (v->channel == c && !seqctl_released(v))
            synth_setVolume(&v->voice, seqplayer_voiceVolume(p, v), seqplayer_timeLeft(p, v));
}

static void seqctl_volume(SeqPlayer* p, const AudioEvent*, u32 c, u8 value) {
    p->channels[c].volume = value;
    seqctl_applyVolume(p, c);
}

static void seqctl_pan(SeqPlayer* p, const AudioEvent*, u32 c, u8 value) {
    p->channels[c].pan = value;
    for (SeqVoice* v = p->active; v != nullptr; v = v->next)
        if (v->channel == c) synth_setPan(&v->voice, seqplayer_voicePan(p, v));
}

// This and the next value wait for a later event: the priority for the next note-on, the bank for
// the next program change.
static void seqctl_byte16(SeqPlayer* p, const AudioEvent*, u32 c, u8 value) { p->channels[c].priority = value; }
static void seqctl_byte32(SeqPlayer* p, const AudioEvent*, u32 c, u8 value) { p->channels[c].bankSelect = value; }

static void seqctl_speechLine(SeqPlayer* p, const AudioEvent*, u32, u8 value) {
    speech_play(value + 100 * p->speechBank, 32767, 64);
}

static void seqctl_speechBank(SeqPlayer* p, const AudioEvent*, u32, u8 value) { p->speechBank = value; }

static void seqctl_signal(SeqPlayer* p, const AudioEvent*, u32, u8 value) {
    if (p->notifyQueue == nullptr || p->seq == nullptr) return;
    // Bit 4 marks a signal, bits 0-2 hold the value and bits 8 and up the sequence time divided by
    // 8. Time 100 with value 3 gives 0xC13.
    u32 message = 0x10 | (value & 7) | ((p->seq->time << 5) & ~0xFFu);
    port_os_queue_send(p->notifyQueue, message, 0);
}

// The frequency a note of the channel filters at.
static void seqctl_applyNoteFrequency(SeqPlayer* p, u32 c) {
    SeqChannel* ch = &p->channels[c];
    for (SeqVoice* v = p->active; v != nullptr; v = v->next) {
        if (v->channel != c) continue;
        // Sent even when it is 0, so that sounding voices hear tracking being turned off; their
        // cutoff then stays as it was.
        synth_setFilterResonance(&v->voice, ch->filterTracking);
        if (ch->filterTracking == 0) continue;
        s32 semitones = v->key - v->sound->keyMap->baseKey + ch->filterKeyOffset - 64;
        synth_setFilterCutoff(&v->voice, 440.0f * synth_semitonesToRatio(semitones) * ch->pitchBend);
    }
}

static void seqctl_voiceParam18(SeqPlayer* p, const AudioEvent*, u32 c, u8 value) {
    p->channels[c].filterTracking = value;
    seqctl_applyNoteFrequency(p, c);
}

static void seqctl_noteOffset(SeqPlayer* p, const AudioEvent*, u32 c, u8 value) {
    p->channels[c].filterKeyOffset = value;
    seqctl_applyNoteFrequency(p, c);
}

static void seqctl_voiceParam17(SeqPlayer* p, const AudioEvent*, u32 c, u8 value) {
    p->channels[c].overload = value;
    for (SeqVoice* v = p->active; v != nullptr; v = v->next)
        if (v->channel == c) synth_setOverload(&v->voice, value);
}

static void seqctl_sustain(SeqPlayer* p, const AudioEvent*, u32 c, u8 value) {
    SeqChannel* ch = &p->channels[c];
    ch->sustain = value;
    for (SeqVoice* v = p->active; v != nullptr; v = v->next) {
        if (v->channel != c || v->noteState == 3) continue;
        // From 64 up the pedal is down. A sounding note (0) becomes held (2), which makes its
        // note-off wait for the pedal.
        if (value > 63) {
            if (v->noteState == 0) v->noteState = 2;
            continue;
        }
        if (v->noteState == 2) {
            v->noteState = 0;
        } else if (v->noteState == 4) {
            // The key went up while the pedal was down, so the postponed release starts now,
            // lasting at least 16000 microseconds. The voice stays on the active list, so the walk
            // can continue.
            v->noteState = 3;
            s32 release = ch->overrideFlag ? ch->overrideRelease : v->sound->envelope->releaseTime;
            seqplayer_releaseVoice(p, v, release < 16000 ? 16000 : release);
        }
    }
}

static void seqctl_applyFx(SeqPlayer* p, u32 c) {
    u8 fx = p->channels[c].fxMix;
    for (SeqVoice* v = p->active; v != nullptr; v = v->next)
        if (v->channel == c && !seqctl_released(v)) synth_setFxMix(&v->voice, fx);
}

static void seqctl_fxFlag(SeqPlayer* p, const AudioEvent*, u32 c, u8 value) {
    SeqChannel* ch = &p->channels[c];
    ch->fxMix = (u8)((ch->fxMix & 0x7F) | (value & 1) << 7);
    seqctl_applyFx(p, c);
}

static void seqctl_fxLevel(SeqPlayer* p, const AudioEvent*, u32 c, u8 value) {
    SeqChannel* ch = &p->channels[c];
    ch->fxMix = (u8)((ch->fxMix & 0x80) | (value & 0x7F));
    seqctl_applyFx(p, c);
}

static void seqctl_fxBus(SeqPlayer* p, const AudioEvent*, u32 c, u8 value) {
    if (value < p->synth->busCount) p->channels[c].bus = value;
}

static void seqctl_setMask(SeqPlayer* p, u32 c, u8 level) {
    if (level != 0)
        p->channelMask |= (u16)(1u << c);
    else
        p->channelMask &= (u16)~(1u << c);
}

static void seqctl_setLevel(SeqPlayer* p, const AudioEvent*, u32 c, u8 value) {
    SeqChannel* ch = &p->channels[c];
    // Equal levels also end a running fade: a step still queued finds no distance left, moves by 0
    // and posts no successor.
    ch->currentLevel = ch->targetLevel = value;
    seqctl_setMask(p, c, value);
    seqctl_applyVolume(p, c);
}

static void seqctl_fadeTime(SeqPlayer* p, const AudioEvent*, u32 c, u8 value) { p->channels[c].fadeTime = value; }

static void seqctl_fadeStep(SeqPlayer* p, const AudioEvent* e, u32 c, u8) {
    SeqChannel* ch = &p->channels[c];
    s32 d = ch->targetLevel - ch->currentLevel;
    float s = ch->fadeStep, share;
    s32 n;
    if (d > 0) {
        // From 0 to 100 in the default time the step is 100 / 8 = 12.5. Doubled to 25, it gets
        // there in four steps instead of eight.
        if (ch->fadeTime & FADE_DOUBLE_UP) s *= 2.0f;
        n = math_truncToInt(s);
        if (n == 0) {
            n = 1;
            share = 1.0f / s;
        } else {
            // The wait shrinks with the rounding, which keeps the speed right: a step of 25.5
            // moves 25 units and waits 25 / 25.5 of the full time.
            share = (float)n / s;
        }
        if (n > d) n = d;
    } else {
        n = math_truncToInt(s);
        if (n != 0) {
            share = (float)n / s;
            n = -n;
        } else {
            n = -1;
            share = s;
        }
        if (n < d) n = d;
    }
    ch->currentLevel = (u8)(ch->currentLevel + n);
    if (ch->currentLevel != ch->targetLevel) {
        // A full step waits 100 sequence ticks, so fades follow the tempo. At 488 microseconds per
        // tick that is 48800.
        s32 delay = math_truncToInt(100.0f * (float)p->tempo * share);
        AudioEvent again = *e;
        evtq_postEvent(&p->queue, &again, delay, EVTQ_MASK_INTERRUPTS);
    }
    seqctl_setMask(p, c, ch->currentLevel);
    seqctl_applyVolume(p, c);
}

static void seqctl_fadeTo(SeqPlayer* p, const AudioEvent* e, u32 c, u8 value) {
    SeqChannel* ch = &p->channels[c];
    if (ch->fadeTime == 0) ch->fadeTime = FADE_DEFAULT;
    if (value == ch->targetLevel) return;
    s32 d = value - ch->currentLevel;
    ch->fadeStep = (float)(d < 0 ? -d : d) / (float)(ch->fadeTime & 0x7F);
    // Must be read before the target changes. A running fade has a step queued that will pick up
    // the new target; starting a second chain would make it too fast.
    bool running = ch->targetLevel != ch->currentLevel;
    ch->targetLevel = value;
    if (running) return;
    AudioEvent step = *e;
    // The second byte of the MIDI word is the controller number, so the reposted event comes back
    // to the step handler.
    step.a = (step.a & ~0xFF00u) | (u32)CTL_FADE_STEP << 8;
    seqctl_fadeStep(p, &step, c, value);
}

// Controllers 0..92 by number; 255, 254, 253 and 252 at 93..96.
const SeqControllerFn seqplayer_controllerHandlers[97] = {
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,  // 0..5
    nullptr, seqctl_volume, nullptr, nullptr, seqctl_pan, nullptr,  // 6..11
    nullptr, nullptr, nullptr, nullptr, seqctl_byte16, nullptr,  // 12..17
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,  // 18..23
    nullptr, nullptr, seqctl_speechLine, seqctl_speechBank, nullptr, nullptr,  // 24..29
    seqctl_signal, nullptr, seqctl_byte32, seqctl_voiceParam18, seqctl_noteOffset, seqctl_voiceParam17,  // 30..35
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,  // 36..41
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,  // 42..47
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,  // 48..53
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,  // 54..59
    nullptr, nullptr, nullptr, nullptr, seqctl_sustain, seqctl_fxFlag,  // 60..65
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,  // 66..71
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,  // 72..77
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,  // 78..83
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,  // 84..89
    nullptr, seqctl_fxLevel, seqctl_fxBus, seqctl_fadeTo, seqctl_fadeStep, seqctl_fadeTime,  // 90..95
    seqctl_setLevel,  // 96..96
};

// ---- The music code's channel routines ----

static SeqPlayer* seqctl_player(s32 i) { return i >= 0 && i < (s32)AUDIO_PLAYERS ? audio_players[i] : nullptr; }

static void seqctl_send(s32 i, s32 c, u8 controller, u8 value) {
    SeqPlayer* p = seqctl_player(i);
    if (p != nullptr && c >= 0 && c < 16) seqplayer_sendMidi(p, 0, (u8)(0xB0 | c), controller, value);
}

void sequence_channelOff(s32 i, s32 c) { seqctl_send(i, c, CTL_SET_LEVEL, 0); }

void sequence_fadeChannel(s32 i, s32 c, u8 target, s32 frames) {
    // Six frames make one unit, so 60 frames give 10. The cap keeps the time in 7 bits: 768 frames
    // would give 128, which is the doubling flag.
    s32 time = frames < 1 ? 0 : frames >= 768 ? 127 : frames * 10 / 60;
    // One to five frames round down to 0, which the fade handler would replace with its default of
    // 8 units.
    if (frames >= 1 && time < 1) time = 1;
    // The time goes first, because the fade-to handler works out its step from it.
    seqctl_send(i, c, CTL_FADE_TIME, (u8)time);
    seqctl_send(i, c, CTL_FADE_TO, target);
}

void sequence_fadeChannels(s32 i, u32 mask, u8 target, s32 frames) {
    for (s32 c = 0; c < 16; c++)
        if (mask & (1u << c)) sequence_fadeChannel(i, c, target, frames);
}

void sequence_setChannelLevel(s32 i, s32 c, u8 level) { seqctl_send(i, c, CTL_SET_LEVEL, level); }

void sequence_setChannelsLevel(s32 i, u32 mask, u8 level) {
    for (s32 c = 0; c < 16; c++)
        if (mask & (1u << c)) sequence_setChannelLevel(i, c, level);
}

void sequence_switchChannels(s32 i, u32 mask, s32 on) {
    SeqPlayer* p = seqctl_player(i);
    if (p == nullptr) return;
    for (s32 c = 0; c < 16; c++) {
        if (!(mask & (1u << c))) continue;
        // Opened at once, so that notes due before the queued level is handled are not dropped.
        if (on) p->channelMask |= (u16)(1u << c);
        seqctl_send(i, c, CTL_SET_LEVEL, on ? 255 : 0);
    }
}

void sequence_setAudibleMask(s32 i, u32 mask, s32 on) {
    SeqPlayer* p = seqctl_player(i);
    if (p == nullptr) return;
    if (on)
        p->channelMask |= (u16)mask;
    else
        p->channelMask &= (u16)~mask;
}

u8 sequence_getChannelLevel(s32 i, s32 c) {
    SeqPlayer* p = seqctl_player(i);
    return p != nullptr && c >= 0 && c < p->channelCount ? p->channels[c].currentLevel : 0;
}

void sequence_setChannelFxFlag(s32 i, s32 c, u8 value) { seqctl_send(i, c, 65, value); }

void sequence_setChannelsFxBus(s32 i, u32 mask, u8 bus) {
    for (s32 c = 0; c < 16; c++)
        if (mask & (1u << c)) seqctl_send(i, c, 92, bus);
}

void sequence_resetChannelLevels(SeqPlayer* p) {
    p->channelMask = 0xFFFF;
    for (u32 c = 0; c < p->channelCount; c++) p->channels[c].currentLevel = p->channels[c].targetLevel = 255;
}

void sequence_bindQueue(s32 i, MessageQueue* queue) {
    SeqPlayer* p = seqctl_player(i);
    if (p != nullptr) p->notifyQueue = queue;
}

// Bit 0 asks for note-on reports, bit 1 for note-off reports, and the higher bits go into the
// message. A channel reset clears them, so set them after a new song or bank has been handled.
void sequence_setChannelReport(s32 i, s32 c, u8 flags) {
    SeqPlayer* p = seqctl_player(i);
    if (p != nullptr && c >= 0 && c < p->channelCount) p->channels[c].notifyFlags = flags;
}
