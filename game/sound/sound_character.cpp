// Character sound channels and the request callbacks.
#include "game/sound/sound_character.h"

#include "game/characters/character.h"
#include "game/core/math_convert.h"
#include "game/flow/frame_state.h"
#include "port/port_calltrace.h"

// Plays sounds on a character's two channels, directly or through the manager's request list, and
// supplies the callbacks that steer requests. On a channel, a character with a player keeps the
// voice's own handle, while other characters get a request found again by callback, character
// pointer and key, so queueing, searching and stopping must use the same three. The request pass
// calls a callback after working out the frame's gain and before touching the voice: a nonzero
// result removes the request, and an id set to 0 ends its pass without starting anything. The
// delayed starts keep their state in the request's id, owner and key.
enum : s32 {
    CHANNEL_A = 0,
    CHANNEL_B = 1,
    CLASS_FREE = 0,
    CLASS_INERT = 5,
    SIZED_NEAR = 500,
};

// Owner and key are 32-bit words, so a character's address has to fit in 32 bits to come back
// whole through sound_characterOf.
static u32 sound_word(const void* p) { return (u32)(uintptr_t)p; }
static Character* sound_characterOf(u32 word) { return (Character*)(uintptr_t)word; }

// Also the null check for the callers, which read the character's fields right after it.
static s32 sound_isSounded(const Character* ch) {
    return ch != nullptr && ch->classId != CLASS_FREE && ch->classId != CLASS_INERT;
}

// The character's effect send: 0, 32, 64 or 96 from bits 7-8 of its spawn flags.
static s32 sound_characterFxSend(const Character* ch) { return (s32)((ch->flagsB >> 7) & 3) * 32; }

// The id sits in the low byte and the channel above it: id 5 gives 0x10005 on channel A and
// 0x20005 on B. sound_followCharacter takes the id back with a mask of 0xFF.
static u32 sound_channelKey(const Character* ch, s32 channel) {
    return ch->id + (channel == CHANNEL_A ? SOUND_KEY_CHANNEL_A : SOUND_KEY_CHANNEL_B);
}

static u16* sound_channelHandle(Character* ch, s32 channel) {
    return channel == CHANNEL_A ? &ch->soundHandleA : &ch->soundHandleB;
}

// Doppler and centring by kind, channel and carrying.
static u32 sound_channelFlags(const Character* ch, s32 channel) {
    u32 flags = 0;
    s32 kind = ch->kind;
    if (kind == 79 || kind == 131 || (channel == CHANNEL_A && kind == 5)) flags |= SOUND_REQ_DOPPLER;
    if (ch->carrying != 0 && (kind == 138 || (channel == CHANNEL_A && kind == 35))) flags |= SOUND_REQ_CENTRED;
    return flags;
}

// Whatever was started is written to the channel's stored handle, so a start that fails leaves 0
// there.
static s32 sound_playOnChannel(s32 id, Character* ch, s32 volume, s32 near, s32 far, s32 channel) {
    if (!sound_isSounded(ch)) return 0;
    u16* stored = sound_channelHandle(ch, channel);
    u32 flags = sound_channelFlags(ch, channel);
    // A negative volume asks for no panning: -20000 plays at 20000 with the pan centred. The
    // direct start below is centred in either case and uses only the volume.
    if (volume < 0) {
        volume = -volume;
        flags |= SOUND_REQ_CENTRED;
    }
    // Handing over the stored handle makes sound_start stop the channel's previous voice and reuse
    // its slot.
    if (ch->player != nullptr) {
        *stored = (u16)sound_start(*stored, id, volume, SOUND_CENTRE, 0, sound_characterFxSend(ch),
                                   sound_defaultGroup);
        return *stored;
    }
    // This kind is heard at full volume twice as far out. If that passes the far limit, near is
    // set 200 short of it: near 400 and far 700 give 800 first, then 500.
    if (ch->kind == 22) {
        near *= 2;
        if (far < near) near = far - 200;
    }
    u32 key = sound_channelKey(ch, channel);
    // sound_queue does not look for duplicates, so the channel's old request has to go first or
    // both would play under one key.
    sound_stopOwner(sound_followCharacter, sound_word(ch), key);
    *stored = (u16)sound_queue(id, math_truncToInt(ch->posX), math_truncToInt(ch->posY), math_truncToInt(ch->posZ),
                               volume, far, near, sound_followCharacter, sound_word(ch), key, flags, 0);
    return *stored;
}

s32 sound_playOnCharacter(s32 id, Character* ch, s32 volume, s32 near, s32 far) {
    return sound_playOnChannel(id, ch, volume, near, far, CHANNEL_A);
}

s32 sound_playOnCharacter2(s32 id, Character* ch, s32 volume, s32 near, s32 far) {
    return sound_playOnChannel(id, ch, volume, near, far, CHANNEL_B);
}

// Queues at the character's present position without flags; the callback decides what owner and
// key mean.
static s32 sound_queueAtCharacter(s32 id, Character* ch, s32 volume, s32 near, s32 far,
                                  SoundRequestCallback callback, u32 owner, u32 key) {
    return sound_queue(id, math_truncToInt(ch->posX), math_truncToInt(ch->posY), math_truncToInt(ch->posZ), volume,
                       far, near, callback, owner, key, 0, 0);
}

// While waiting, the owner word holds the delay and the key the character, the reverse of the
// following requests. The result is 0 for a delayed sound, because sound_queue runs the callback
// at once and that only parks the id.
s32 sound_playOnCharacterDelayed(s32 id, Character* ch, s32 volume, s32 near, s32 far, s32 frames) {
    if (frames <= 0) return sound_playOnCharacter2(id, ch, volume, near, far);
    if (!sound_isSounded(ch)) return 0;
    return sound_queueAtCharacter(id, ch, volume, near, far, sound_startChannel2AfterDelay, (u32)frames & 0xFFFF,
                                  sound_word(ch));
}

// The key is the bare id without channel bits, so channel stops and queries pass over this request
// and several such sounds can follow one character together.
s32 sound_playAtCharacter(s32 id, Character* ch, s32 volume, s32 near, s32 far) {
    if (!sound_isSounded(ch)) return 0;
    return sound_queueAtCharacter(id, ch, volume, near, far, sound_followCharacter, sound_word(ch), ch->id);
}

s32 sound_playAtCharacterDelayed(s32 id, Character* ch, s32 volume, s32 near, s32 far, s32 frames) {
    if (frames <= 0) return sound_playAtCharacter(id, ch, volume, near, far);
    if (!sound_isSounded(ch)) return 0;
    // The delay is read back as a signed 16-bit number, so it can be at most 32767 ticks.
    return sound_queueAtCharacter(id, ch, volume, near, far, sound_startAtCharacterAfterDelay,
                                  (u32)frames & 0xFFFF, sound_word(ch));
}

// Works on the caller's handle instead of a channel: a current handle has its voice replaced, and
// the position is taken once and not followed.
s32 sound_playSizedOnCharacter(s32 handle, s32 id, s32 volume, s32 cents, s32 effect, Character* ch) {
    if (!sound_isSounded(ch)) return 0;
    if (ch->player != nullptr) return sound_start(handle, id, volume, SOUND_CENTRE, cents, effect, sound_defaultGroup);
    // The body radius is the kind's base size times the scale in x.
    float size = (float)ch->bodyRadius;
    s32 far;
    // The formula meets both fixed values at its ends: size 80 gives 0.3125 * 2000 + 501 = 1126
    // and size 256 gives 2501. A size of 160 gives 1751.
    if (ch->kind == 255 || size < 80.0f)
        far = 1126;
    else if (size > 256.0f)
        far = 2501;
    else
        far = math_truncToInt(size / 256.0f * 2000.0f + 501.0f);
    return sound_startAt(handle, id, volume, cents, effect, 0, math_truncToInt(ch->posX), math_truncToInt(ch->posY),
                         math_truncToInt(ch->posZ), SIZED_NEAR, far);
}

// ---- Channel queries and stops ----

static s32 sound_channelPlaying(Character* ch, s32 channel) {
    // For a character without a player the request itself counts as playing, whatever its voice
    // does. The handle test in the other case is needed because sound_isPlaying takes 0 as a
    // question about slot 0.
    u16* stored = sound_channelHandle(ch, channel);
    s32 playing;
    if (ch->player != nullptr)
        playing = *stored != 0 && sound_isPlaying(*stored);
    else
        playing = sound_findRequest(sound_followCharacter, (s32)sound_word(ch), (s32)sound_channelKey(ch, channel)) >= 0;
    // Clearing the stored handle here keeps a later call from acting on a sound that is over.
    if (!playing) *stored = 0;
    return playing;
}

s32 sound_isCharacterSoundPlaying(Character* ch) { return ch != nullptr && sound_channelPlaying(ch, CHANNEL_A); }
s32 sound_isCharacterSound2Playing(Character* ch) { return ch != nullptr && sound_channelPlaying(ch, CHANNEL_B); }

void sound_setCharacterSoundVolume(Character* ch, s32 volume) {
    // A volume of 0 is ignored, so this cannot be used to silence the channel.
    if (ch == nullptr || volume == 0) return;
    if (ch->player != nullptr) {
        // This value goes to the voice as it is, while a request's volume below is still scaled by
        // distance in the next pass.
        sound_setParam(ch->soundHandleA, SOUND_PARAM_VOLUME, volume);
        return;
    }
    u32 key = sound_channelKey(ch, CHANNEL_A);
    for (s32 i = 0; i < sound_requestCount; i++) {
        SoundRequest* r = &sound_requests[i];
        if (r->callback == sound_followCharacter && r->owner == sound_word(ch) && r->key == key) r->volume = volume;
    }
}

// Stops loops and one-shots alike, unlike sound_stopCharacterSounds.
static void sound_stopChannel(Character* ch, s32 channel) {
    if (ch == nullptr) return;
    u16* stored = sound_channelHandle(ch, channel);
    if (ch->player != nullptr)
        sound_stop(*stored);
    else
        sound_stopOwner(sound_followCharacter, sound_word(ch), sound_channelKey(ch, channel));
    *stored = 0;
}

void sound_stopCharacterSound(Character* ch) { sound_stopChannel(ch, CHANNEL_A); }
void sound_stopCharacterSound2(Character* ch) { sound_stopChannel(ch, CHANNEL_B); }

void sound_stopCharacterSounds(Character* ch) {
    if (ch == nullptr) return;
    for (s32 channel = CHANNEL_A; channel <= CHANNEL_B; channel++) {
        u16* stored = sound_channelHandle(ch, channel);
        if (ch->player != nullptr) {
            // A one-shot is left to finish; its handle is cleared below, so the character no
            // longer controls it.
            if (sound_isLooping(*stored)) sound_stop(*stored);
        } else {
            // Finds the request by its handle as well as its key, so it has to be the very one
            // whose start was stored.
            s32 i = sound_findRequestByHandle(*stored, sound_word(ch), sound_channelKey(ch, channel));
            if (i >= 0) {
                SoundRequest* r = &sound_requests[i];
                // A one-shot plays out; a loop would never end on its own.
                if (sound_isLooping(r->handle)) sound_stop(r->handle);
                // Dropping the request without stopping the voice lets a one-shot end at its last
                // volume and pan.
                r->flags |= SOUND_REQ_DROPPED;
            }
        }
        *stored = 0;
    }
}

// ---- Callbacks ----

static void sound_followPosition(SoundRequest* r, const Character* ch, s32* effect) {
    *effect = sound_characterFxSend(ch);
    // The pass has already computed its gain when the callback runs, so the new position is heard
    // from the next pass on.
    r->x = (s16)math_truncToInt(ch->posX);
    r->y = (s16)math_truncToInt(ch->posY);
    r->z = (s16)math_truncToInt(ch->posZ);
}

// Inaudible requests are given up instead of being kept for the character's return into range.
s32 sound_followCharacter(SoundRequest* r, s32*, s32* volume, s32*, s32*, s32* effect, s32*) {
    Character* ch = sound_characterOf(r->owner);
    if (ch == nullptr || *volume == 0) return 1;
    // The character is gone or its record now holds another id. A loop is removed; a one-shot
    // returns 0 and plays out where it was last heard.
    if (ch->classId == CLASS_FREE || ch->id != (r->key & 0xFF)) return sound_isLooping(r->handle);
    sound_followPosition(r, ch, effect);
    return 0;
}

// Before the voice has started only the first animation of the zero-terminated list counts;
// afterwards each listed one keeps the sound going.
static s32 sound_animationListed(const Character* ch, const s16* list, s32 any) {
    if (list == nullptr) return 0;
    if (!any) return list[0] != 0 && ch->animId == list[0];
    for (; *list != 0; list++)
        if (ch->animId == *list) return 1;
    return 0;
}

// The sound that closes an animation's sound, and whether a clatter follows.
static void sound_endOfAnimation(const SoundRequest* r, Character* ch) {
    s32 end = 0;
    switch (r->id) {
    case 202: end = 203; break;
    case 719: end = 727; break;
    case 722: end = 730; break;
    default: return;
    }
    // This appends to the request list while it may be being walked. The walk's end was fixed
    // beforehand, and sound_queue runs the new entry itself.
    sound_playAtCharacter(end, ch, r->volume, r->near, r->far);
    // Picks one of 747, 748 and 749, at a fixed volume instead of the request's.
    if (end != 203) sound_playAtCharacter(747 + (s32)(port_traced_random_next() % 3), ch, 16000, r->near, r->far);
}

s32 sound_followWhileAnimating(SoundRequest* r, s32* distance, s32* volume, s32* pan, s32* cents, s32* effect,
                               s32* id) {
    Character* ch = sound_characterOf(r->owner);
    if (ch == nullptr) return 1;
    const s16* list = (const s16*)(uintptr_t)r->key;
    // A request whose one-shot has played out arrives here with id 0, so sound_endOfAnimation
    // finds nothing to close for it.
    if (ch->classId != CLASS_FREE && sound_animationListed(ch, list, r->flags & SOUND_REQ_STARTED)) {
        if (*volume == 0) return 1;
        sound_followPosition(r, ch, effect);
        (void)distance, (void)pan, (void)cents, (void)id;
        return 0;
    }
    // Only a character still in use gets the closing sound; a freed one just loses its request.
    if (ch->classId != CLASS_FREE) sound_endOfAnimation(r, ch);
    return 1;
}

// The delay in the owner's low 16 bits, counted down by the frame ticks:
// whether it has run out.
static s32 sound_countDown(SoundRequest* r) {
    // The high half of the owner is left as it is, since sound_parkedId keeps the sound id there.
    // With 5 left and 2 ticks in the frame, 3 remain and the wait goes on.
    s32 left = (s16)(r->owner & 0xFFFF) - (s32)game_frameTicks;
    r->owner = (r->owner & 0xFFFF0000u) | ((u32)left & 0xFFFF);
    return left <= 0;
}

s32 sound_startAfterDelay(SoundRequest* r, s32*, s32* volume, s32* pan, s32* cents, s32* effect, s32* id) {
    // The request's id doubles as the state: nonzero means the first call, zero means the id is
    // parked and the countdown runs.
    if (r->id != 0) {
        // Parked: nothing plays while waiting.
        r->key = (u32)(u16)r->id;
        r->id = 0;
        *id = 0;
        return 0;
    }
    *id = 0;
    if (!sound_countDown(r)) return 0;
    // The volume is this frame's, so a position out of earshot when the delay ends plays nothing
    // and the request still goes. Bit 7 of the pan travels in the effect byte.
    if (*volume != 0)
        sound_start(0, (s32)r->key, *volume, *pan & 0x7F, *cents, (*effect & 0x7F) | (*pan & 0x80),
                    sound_defaultGroup);
    return 1;
}

// Parks the id in the owner's high 16 bits on the first call; at the end of
// the delay gives the id to start (0 while waiting).
static s32 sound_parkedId(SoundRequest* r, s32* id) {
    *id = 0;
    // Id 202 with a delay of 30 becomes owner 0x00CA001E.
    if (r->id != 0) {
        r->owner = (r->owner & 0xFFFF) | ((u32)(u16)r->id << 16);
        r->id = 0;
        return 0;
    }
    return sound_countDown(r) ? (s32)(r->owner >> 16) : 0;
}

s32 sound_startChannel2AfterDelay(SoundRequest* r, s32*, s32*, s32*, s32*, s32*, s32* id) {
    // The character sits in the key here, because the owner word is taken by the delay and the
    // parked id.
    s32 start = sound_parkedId(r, id);
    if (start == 0) return 0;
    Character* ch = sound_characterOf(r->key);
    // If channel B is busy when the delay ends, the delayed sound is given up, not postponed. The
    // request's unscaled volume is passed on, since the new sound does its own scaling.
    if (sound_isSounded(ch) && !sound_isCharacterSound2Playing(ch))
        sound_playOnCharacter2(start, ch, r->volume, r->near, r->far);
    return 1;
}

s32 sound_startAtCharacterAfterDelay(SoundRequest* r, s32*, s32*, s32*, s32*, s32*, s32* id) {
    s32 start = sound_parkedId(r, id);
    if (start == 0) return 0;
    Character* ch = sound_characterOf(r->key);
    // The character is checked again, as it may have been freed during the wait.
    if (sound_isSounded(ch)) sound_playAtCharacter(start, ch, r->volume, r->near, r->far);
    return 1;
}

s32 sound_fadeOutAfter(SoundRequest* r, s32*, s32*, s32*, s32*, s32*, s32*) {
    // The owner is the hold time in ticks. Once it is used up the volume loses 1000 per tick, so
    // 16000 is gone after 16 ticks, and the request is removed when it falls below zero.
    s32 hold = (s32)r->owner;
    if (hold > 0) {
        r->owner = (u32)(hold - (s32)game_frameTicks);
        return 0;
    }
    r->volume -= 1000 * (s32)game_frameTicks;
    return r->volume < 0;
}

s32 sound_stopWhenSilent(SoundRequest* r, s32*, s32* volume, s32*, s32*, s32*, s32* id) {
    // A voice that ended earlier in this pass may have set the dropped flag; the decision is made
    // here instead, by the id.
    r->flags &= ~SOUND_REQ_DROPPED;
    // A one-shot without the keep flag that played out has lost its id: it
    // can never start again, so it goes rather than hold a slot for ever.
    if (r->id == 0) return 1;
    // Clearing the handle and started flag lets the pass start the sound afresh when it is audible
    // again. The zero id ends this pass before its silence test, which would remove a request
    // without the keep flag.
    if (*volume == 0) {
        sound_stop(r->handle);
        r->handle = 0;
        r->flags &= ~SOUND_REQ_STARTED;
        *id = 0;
    }
    return 0;
}

s32 sound_repeatRandomly(SoundRequest* r, s32*, s32* volume, s32* pan, s32* cents, s32* effect, s32* id) {
    // Each play is a one-shot of its own: the request never holds a voice.
    r->handle = 0;
    r->flags &= ~SOUND_REQ_STARTED;
    *pan = SOUND_CENTRE;
    // The id is saved because the one given back must be 0, or the pass would start a voice of its
    // own for this request.
    s32 play = r->id;
    *id = 0;
    // Returning before the countdown means the waiting time stands still while the sound is
    // suppressed.
    if (characters[0].liquidState != 0 || *volume == 0) {
        *volume = 0;
        return 0;
    }
    s32 left = (s32)r->owner - (s32)game_frameTicks;
    r->owner = (u32)left;
    if (left > 0) {
        *volume = 0;
        return 0;
    }
    sound_start(0, play, *volume, SOUND_CENTRE, *cents, *effect, sound_defaultGroup);
    // The next play comes 128 to 255 ticks later with id 108, 109 or 110; the queued id is used
    // for the first play alone.
    r->owner = 128 + (port_traced_random_next() & 0x7F);
    r->id = (s16)(108 + port_traced_random_next() % 3);
    return 0;
}
