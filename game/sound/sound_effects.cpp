// The sound-effect manager: voice slots and their handles, positional gain
// and pan from the nearest listener, the managed request list with its
// per-frame update, deferred stops, group volume glides and variants.
//
// A handle's low four bits are its slot; the rest changes with every start
// in the slot, so a stale handle never matches the slot's current one.
// Handles below 16 are never given out: they name a slot alone.
#include "game/sound/sound_effects.h"

#include <cmath>

#include "game/characters/character_find.h"
#include "game/characters/character_spawn.h"
#include "game/core/math_convert.h"
#include "game/core/math_trig.h"
#include "game/core/math_vec.h"
#include "game/core/view.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/player/player_record.h"
#include "game/sound/audio_setup.h"
#include "game/sound/sndplayer.h"
#include "port_heap_hooks.h"
#include "port_os_fixed.h"
#include "port_ram.h"
#include "port/port_calltrace.h"

// Maps short handles onto a fixed set of voice slots and keeps a list of requests whose gain and
// pan are worked out anew each frame. sound_start fills a slot and returns its handle; sound_stop
// and sound_setParam ignore that handle once the slot has moved on. sound_queue adds a request and
// runs it at once. From then on sound_update refreshes the listeners, runs deferred stops, walks
// the requests and closes the gaps last. Removal only marks a request, so indices and pointers
// stay valid during a walk.
GAME_BSS SoundSlot sound_slots[SOUND_SLOTS];
GAME_BSS SoundRequest sound_requests[SOUND_REQUESTS];
GAME_BSS s32 sound_requestCount;
GAME_BSS SoundListener sound_listeners[SOUND_LISTENERS];
GAME_BSS SoundDeferredStop sound_deferredStops[SOUND_DEFERRED_STOPS];
GAME_BSS s32 sound_deferredCount;
// The volume moves toward the target by the glide fraction of the remaining difference in each
// sound_update.
GAME_BSS s32 sound_groupVolume;
GAME_BSS s32 sound_groupTarget;
GAME_BSS float sound_groupGlide;
// One byte per base id, used by sound_pickVariant: bit 7 says the byte is in use, the low seven
// bits are the variants not yet played.
GAME_BSS u8* sound_variants;
// The applied flag trails the requested one by an update; the difference tells sound_update that
// the group volumes must be sent.
GAME_BSS u8 sound_mutedApplied;
GAME_BSS u8 sound_mutedRequest;
// Added to the effect send of every sound that sound_start plays.
GAME_BSS u8 sound_defaultFxSend;
GAME_BSS u8 sound_defaultGroup;

enum : s32 {
    SOUND_HANDLE_STEP = 16,
    SOUND_GROUP_LEVEL = 2,           // the group that keeps its volume while muted
    SOUND_GROUP_DEFAULT_VOLUME = 23000,
    SOUND_PATH_NEAR = 28000,         // squared distance within which a path's nearest point will do
    SOUND_DOPPLER_LIMIT = 1100,      // approach per frame beyond which the pitch doubles
    SOUND_LISTENER_VIEW_MASK = 0x80000,  // movement state: listen from the player, not the camera
};

static const float SOUND_PI = 3.14159265f;

// ---- Slots ----

static s32 sound_voicePlays(SoundSlot* slot) {
    return slot->voice != nullptr && sndplayer_getState(&slot->voice) != SOUND_FREE;
}

// The slot's voice is no longer its own: its end must not touch the slot.
static void sound_forgetVoice(SoundSlot* slot) {
    if (slot->voice != nullptr && slot->voice->owner == &slot->voice) slot->voice->owner = nullptr;
    slot->voice = nullptr;
}

// Zero is refused explicitly because a stopped slot also has handle 0 and slot 0 would match it.
static SoundSlot* sound_currentSlot(s32 handle) {
    SoundSlot* slot = &sound_slots[handle & 15];
    return handle != 0 && slot->handle == (u16)handle ? slot : nullptr;
}

// In slot 3 the handles run 19, 35 and so on up to 65523. Adding 16 to that wraps to 3, so 32 is
// added instead and the series begins again at 19.
static void sound_advanceHandle(SoundSlot* slot) {
    slot->handle = slot->nextHandle;
    u16 next = (u16)(slot->nextHandle + SOUND_HANDLE_STEP);
    // A wrap into 0..15 would give out a bare slot number.
    if (next < SOUND_HANDLE_STEP) next = (u16)(slot->nextHandle + 2 * SOUND_HANDLE_STEP);
    slot->nextHandle = next;
}

// A current handle restarts its own slot. Otherwise the slot named by the low four bits is taken
// if it is free, and failing that the first free one; with none left the result is 0.
s32 sound_start(s32 handle, s32 id, s32 volume, s32 pan, s32 cents, s32 effect, s32 group) {
    s32 s = handle & 15;
    SoundSlot* slot = &sound_slots[s];
    if (handle != 0 && (u16)handle == slot->handle) {
        // The old voice is stopped before the arguments are checked, so a restart with a volume
        // under 100 or a bad id ends the old sound and returns 0.
        if (sound_voicePlays(slot)) sndplayer_stop(slot->voice);
        sound_forgetVoice(slot);
    } else if (sound_voicePlays(slot) || (slot->id & SOUND_ID_HELD)) {
        slot = nullptr;
        // A slot with the held bit in its id stays reserved after its voice has ended, until
        // sound_stop clears the id.
        for (s32 i = 0; i < SOUND_SLOTS && slot == nullptr; i++)
            if (!sound_voicePlays(&sound_slots[i]) && !(sound_slots[i].id & SOUND_ID_HELD)) slot = &sound_slots[i];
        if (slot == nullptr) return 0;
    }
    if (volume <= 99 || id == 0 || (id & 0x7FFF) > SOUND_IDS) return 0;
    sound_advanceHandle(slot);
    slot->id = (s16)id;
    sound_forgetVoice(slot);
    // Only the low seven bits are the send; bit 7 is a separate flag that must survive the sum.
    // With a default of 60, 0xA8 (send 40) becomes 0xE4 (send 100), and a send of 100 is capped at
    // 127.
    s32 send = (effect & 0x7F) + sound_defaultFxSend;
    u8 fx = (u8)(send > 127 ? (effect | 0x7F) : effect + sound_defaultFxSend);
    // Ids count from 1 and the player's sounds from 0. Without a bank the slot still gets a new
    // handle, but no voice.
    if (audio_bank != nullptr)
        sndplayer_play(audio_bank, (s16)((id & 0x7FFF) - 1), (s16)volume, (u8)pan, synth_centsToRatio(cents), fx,
                       (u8)group, &slot->voice);
    return slot->handle;
}

s32 sound_play(s32 id, s32 volume, s32 pan, s32 cents, s32 effect) {
    return sound_start(0, id, volume, pan, cents, effect, sound_defaultGroup);
}

// Positional start: the volume is multiplied by the gain over 32768, so 20000 at gain 16384 starts
// at 10000.
s32 sound_startAt(s32 handle, s32 id, s32 volume, s32 cents, s32 effect, s32, s32 x, s32 y, s32 z, s32 near,
                  s32 far) {
    u8 pan = SOUND_CENTRE;
    s32 gain = sound_computeGainAt(x, y, z, near, far, &pan);
    s32 v = (s32)((s64)volume * gain / 32768);
    // Out of earshot, nothing is started and a sound already playing under the handle is left
    // alone.
    if (v < 1) return 0;
    // The pan byte carries a flag in bit 7, which the player takes with the effect, so it is moved
    // across.
    return sound_start(handle, id, v, pan & 0x7F, cents, effect | (pan & 0x80), sound_defaultGroup);
}

s32 sound_playAt(s32 id, s32 volume, s32 cents, s32 effect, s32 unused, s32 x, s32 y, s32 z, s32 near, s32 far) {
    return sound_startAt(0, id, volume, cents, effect, unused, x, y, z, near, far);
}

void sound_stop(s32 handle) {
    SoundSlot* slot = sound_currentSlot(handle);
    if (slot == nullptr) return;
    // Clearing the id also drops the held bit, which makes the slot available again.
    slot->handle = 0;
    slot->id = 0;
    if (slot->voice != nullptr) sndplayer_stop(slot->voice);
    sound_forgetVoice(slot);
}

// Puts the stop off until the next sound_update that is not muted. With the list full the voice is
// stopped right away.
void sound_stopDeferred(s32 handle) {
    SoundSlot* slot = sound_currentSlot(handle);
    if (slot == nullptr || slot->voice == nullptr) return;
    if (sound_deferredCount >= SOUND_DEFERRED_STOPS) {
        sndplayer_stop(slot->voice);
        return;
    }
    sound_deferredStops[sound_deferredCount++] = {(u16)handle, 1, (u8)(handle & 15)};
}

static void sound_runDeferredStops() {
    s32 kept = 0;
    for (s32 i = 0; i < sound_deferredCount; i++) {
        SoundDeferredStop d = sound_deferredStops[i];
        // Entries are added with a count of 1, so they expire at the first run.
        if (d.frames > 0) d.frames--;
        if (d.frames > 0) {
            // Survivors move down within the same array; kept never exceeds i, so no unread entry
            // is overwritten.
            sound_deferredStops[kept++] = d;
            continue;
        }
        SoundSlot* slot = &sound_slots[d.slot & 15];
        // The slot may have been restarted since the request, and the new sound must not be
        // stopped.
        if (slot->handle == d.handle) sound_stop(d.handle);
    }
    sound_deferredCount = kept;
}

s32 sound_isPlaying(s32 handle) {
    SoundSlot* slot = &sound_slots[handle & 15];
    if (slot->voice == nullptr) return 0;
    // A number from 0 to 15 skips the comparison and asks about whatever the slot is playing.
    if (handle != (handle & 15) && (u16)handle != slot->handle) return 0;
    return sndplayer_getState(&slot->voice) != SOUND_FREE;
}

s32 sound_isLooping(s32 handle) {
    SoundSlot* slot = sound_currentSlot(handle);
    if (slot == nullptr) return 0;
    // The voice pointer and the state behind it are read with interrupts off so that they belong
    // together.
    u32 mask = port_os_disable_interrupts();
    // A sound the player has not loaded yet may still turn out to loop; the
    // callers stop what loops and let the rest play out, and a loop they
    // let go would play on with nobody left to stop it.
    const SoundState* v = slot->voice;
    s32 looping = v != nullptr && (v->sound == nullptr || (v->flags & SOUND_FLAG_LOOPING) != 0);
    port_os_restore_interrupts(mask);
    return looping;
}

s32 sound_isIdPlaying(s32 id) {
    for (s32 i = 0; i < SOUND_SLOTS; i++) {
        SoundSlot* slot = &sound_slots[i];
        // Both ids are compared without the top bit, so a held sound is found too.
        if (slot->voice != nullptr && (slot->id & 0x7FFF) == (id & 0x7FFF) && sound_voicePlays(slot)) return 1;
    }
    return 0;
}

s32 sound_getId(s32 handle) {
    SoundSlot* slot = sound_currentSlot(handle);
    return slot != nullptr ? slot->id & 0x7FFF : -1;
}

void sound_setParam(s32 handle, s32 type, s32 value) {
    // Bare slot numbers, 0 among them, are not accepted here, unlike in sound_isPlaying.
    if ((u32)handle < SOUND_SLOTS) return;
    SoundSlot* slot = sound_currentSlot(handle);
    if (slot == nullptr || !sound_voicePlays(slot)) return;
    switch (type) {
    case SOUND_PARAM_CENTS:
        // Pitch travels as the bit pattern of a float ratio, since the event's value is a 32-bit
        // integer. SOUND_PARAM_RATIO expects its caller to pass such bits already.
        sndplayer_setParam(slot->voice, SOUND_EVENT_PITCH, math_floatBits(synth_centsToRatio(value)));
        break;
    case SOUND_PARAM_RATIO: sndplayer_setParam(slot->voice, SOUND_EVENT_PITCH, (u32)value); break;
    case SOUND_PARAM_PAN:
    case SOUND_PARAM_VOLUME:
    // The type is passed on as the player's event number, so these three constants must keep the
    // values of the matching SOUND_EVENT entries.
    case SOUND_PARAM_EFFECT: sndplayer_setParam(slot->voice, (u16)type, (u32)value); break;
    default: break;
    }
}

static void sound_setRatio(s32 handle, float ratio) {
    sound_setParam(handle, SOUND_PARAM_RATIO, (s32)math_floatBits(ratio));
}

// Recomputes everything from the position and sends it unconditionally; the request list sends
// only what changed.
void sound_updatePosition(s32 handle, s32 volume, s32 cents, s32 effect, s32, s32 x, s32 y, s32 z, s32 near,
                          s32 far) {
    u8 pan = SOUND_CENTRE;
    s32 gain = sound_computeGainAt(x, y, z, near, far, &pan);
    sound_setParam(handle, SOUND_PARAM_VOLUME, (s32)((s64)volume * gain / 32768));
    sound_setParam(handle, SOUND_PARAM_PAN, pan & 0x7F);
    sound_setParam(handle, SOUND_PARAM_EFFECT, (effect & 0xFF) | (pan & 0x80));
    sound_setParam(handle, SOUND_PARAM_CENTS, cents);
}

void sound_setPanFromPosition(s32 handle, s32 x, s32 y, s32 z) {
    u8 pan = SOUND_CENTRE;
    // Only the pan is wanted. The very large range keeps the gain from falling silent, in which
    // case the pan would not be written.
    sound_computeGainAt(x, y, z, 32760, 32765, &pan);
    sound_setParam(handle, SOUND_PARAM_PAN, pan & 0x7F);
    sound_setParam(handle, SOUND_PARAM_EFFECT, pan & 0x80);
}

// ---- Gain and pan ----

u8 sound_panFromAngle(s32 t) {
    // The quarter around 0 sweeps the whole pan range: -32 gives 0, 0 gives 64 and 31 gives 126.
    // In the other quarters bit 7 is set; the side ones run from the edge back to the middle, so
    // 32 gives 127, 64 gives 95 and -64 gives 33, and the last one stays at 64.
    if (t >= -32 && t <= 31) return (u8)(64 + 2 * t);
    if (t >= 32 && t <= 95) return (u8)((159 - t) | 0x80);
    if (t >= -96 && t <= -33) return (u8)((-31 - t) | 0x80);
    return 0xC0;
}

// The direction (dx, dz) as a 256-step angle, turned by offset (in 256ths)
// and wrapped into a signed byte.
static s32 sound_relativeAngle(s32 dx, s32 dz, float offset) {
    float r = sqrtf((float)dx * (float)dx + (float)dz * (float)dz);
    // Right on the spot there is no direction, and the test avoids dividing by zero.
    float s = r > 0.01f ? (float)dx / r : 0.0f;
    s32 a = math_truncToInt(math_asinf(s) * 128.0f / SOUND_PI);
    // The arcsine covers only -64 to 64, half the circle, so a positive dz is mirrored into the
    // other half: 30 becomes 98 and -30 becomes -98.
    if (dz > 0) a = a >= 0 ? 128 - a : -128 - a;
    // The narrowing does the wrapping: 98 turned by 60 is 158, which becomes -98.
    return (s8)(u8)math_truncToInt((float)a + offset);
}

u8 sound_panFromDirection(s32 angleOffset, s32 x, s32 z) {
    // Very near sounds are centred, as small movements there would swing the pan from side to
    // side.
    if (math_approxDistance2i(x, z, 0, 0) <= SOUND_NEAR_PAN) return SOUND_CENTRE;
    return sound_panFromAngle(sound_relativeAngle(x, z, (float)(s8)angleOffset));
}

s32 sound_gainFromDistance(s32 dx2, s32 dy2, s32 dz2, s32 dx1, s32 dy1, s32 dz1, float heading, s32 near, s32 far,
                           u8* pan, s32* distance) {
    (void)dy2;
    s32 d;
    // The flag shares a word with the distance, so it has to be cleared before far is used as a
    // number. It leaves height out of the distance.
    if (far & SOUND_FAR_HORIZONTAL) {
        far &= ~SOUND_FAR_HORIZONTAL;
        d = math_approxDistance2i(dx1, dz1, 0, 0);
    } else {
        d = math_approxLength3i(dx1, dy1, dz1);
    }
    // Stored before the silent return, so the distance is valid even when the gain is 0.
    if (distance != nullptr) *distance = d;
    s64 gain;
    if (far == near) {
        // No fall-off range: full volume up to the limit, nothing beyond.
        gain = d <= near ? SOUND_FULL : 0;
    } else {
        // A straight line from full at near to silence at far. With near 500 and far 1500, a
        // distance of 1000 subtracts 16384, half the scale; nearer than near the result exceeds
        // full and is capped below.
        gain = (s64)(near - d) * 32768 / (far - near) + SOUND_FULL;
    }
    // The pan is left as it was in this case, so callers have to set it beforehand.
    if (gain <= SOUND_SILENT_GAIN) return 0;
    s32 volume = gain > SOUND_FULL ? SOUND_FULL : (s32)gain;
    if (pan != nullptr) {
        // Loudness uses the first point's offset and panning the second's, because the two are
        // measured from different places when the camera is the listener.
        if (math_approxDistance2i(dx2, dz2, 0, 0) <= SOUND_NEAR_PAN)
            *pan = SOUND_CENTRE;
        else
            *pan = sound_panFromAngle(sound_relativeAngle(dx2, dz2, heading * 256.0f / 360.0f));
    }
    return volume;
}

// Returns the index of the closest listener by its second point, the lower index on a tie. A
// single player needs no search.
s32 sound_nearestListener(s32 x, s32 y, s32 z) {
    s32 players = playerCountMinusOne + 1;
    if (players <= 1) return 0;
    if (players > SOUND_LISTENERS) players = SOUND_LISTENERS;
    s32 best = 0;
    u32 bestDistance = 0xFFFFFFFFu;
    for (s32 i = 0; i < players; i++) {
        const SoundListener* l = &sound_listeners[i];
        // Unsigned arithmetic still squares negative differences correctly: -3 becomes 0xFFFFFFFD,
        // whose square in 32 bits is 9.
        u32 dx = (u32)(x - l->x2), dy = (u32)(y - l->y2), dz = (u32)(z - l->z2);
        u32 d = dx * dx + dy * dy + dz * dz;
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

static s32 sound_gainFromListener(const SoundListener* l, s32 x, s32 y, s32 z, s32 near, s32 far, u8* pan,
                                  s32* distance) {
    return sound_gainFromDistance(x - l->x2, y - l->y2, z - l->z2, x - l->x1, y - l->y1, z - l->z1, l->heading, near,
                                  far, pan, distance);
}

s32 sound_computeGainAt(s32 x, s32 y, s32 z, s32 near, s32 far, u8* pan) {
    const SoundListener* l = &sound_listeners[sound_nearestListener(x, y, z)];
    return sound_gainFromListener(l, x, y, z, near, far, pan, nullptr);
}

// Like sound_computeGainAt, but also gives the distance and the volume after scaling. The pan in
// the result stays untouched without withPan or when silent.
void sound_gainAt(s32 x, s32 y, s32 z, s32 volume, s32 near, s32 far, SoundGain* out, s32 withPan) {
    const SoundListener* l = &sound_listeners[sound_nearestListener(x, y, z)];
    out->volume = sound_gainFromListener(l, x, y, z, near, far, withPan ? &out->pan : nullptr, &out->distance);
    out->scaled = (s32)((s64)out->volume * volume / 32768);
}

static s64 sound_squared(s32 dx, s32 dy, s32 dz) { return (s64)dx * dx + (s64)dy * dy + (s64)dz * dz; }

// Where on the segment a..b the point p projects to; t below 0 keeps a.
static void sound_projectOnSegment(const SpawnPathPoint* a, const SpawnPathPoint* b, s32 px, s32 py, s32 pz,
                                   s32 out[3]) {
    // 64-bit values, because the sum of squared differences can pass 32 bits.
    s64 ex = b->x - a->x, ey = b->y - a->y, ez = b->z - a->z;
    s64 length = ex * ex + ey * ey + ez * ez;
    s64 t = (px - a->x) * ex + (py - a->y) * ey + (pz - a->z) * ez;
    // For a segment of no length t and length are both 0, so b is taken, which is the same point,
    // and the division below is avoided.
    const SpawnPathPoint* end = t >= length ? b : a;
    if (length == 0 || t >= length || t <= 0) {
        out[0] = end->x;
        out[1] = end->y;
        out[2] = end->z;
        return;
    }
    // Reached only for a point strictly between the ends. From (0,0,0) to (100,0,0) with p at
    // (25,40,0), t is 2500 of 10000 and the result is (25,0,0).
    float f = (float)t / (float)length;
    out[0] = a->x + math_truncToInt((float)ex * f);
    out[1] = a->y + math_truncToInt((float)ey * f);
    out[2] = a->z + math_truncToInt((float)ez * f);
}

// Whether the projection of p falls between a and b, both ends included.
static s32 sound_segmentHolds(const SpawnPathPoint* a, const SpawnPathPoint* b, s32 px, s32 py, s32 pz) {
    s64 ex = b->x - a->x, ey = b->y - a->y, ez = b->z - a->z;
    s64 t = (px - a->x) * ex + (py - a->y) * ey + (pz - a->z) * ez;
    return t >= 0 && t <= ex * ex + ey * ey + ez * ez;
}

// Finds the place on a polyline from which its sound should come: the nearest corner first, then a
// refinement on one of the segments meeting there. The count must be at least 1.
void sound_pathSource(const SpawnPathPoint* path, s32 count, s32 px, s32 py, s32 pz, s32 source[3]) {
    s32 k = 0;
    s64 nearest = -1;
    for (s32 i = 0; i < count; i++) {
        s64 d = sound_squared(path[i].x - px, path[i].y - py, path[i].z - pz);
        if (nearest < 0 || d < nearest) {
            nearest = d;
            k = i;
        }
    }
    source[0] = path[k].x;
    source[1] = path[k].y;
    source[2] = path[k].z;
    // Within about 167 units, the root of the limit, the corner itself is near enough.
    if (count <= 1 || nearest <= SOUND_PATH_NEAR) return;
    s64 before = k > 0 ? sound_squared(path[k - 1].x - px, path[k - 1].y - py, path[k - 1].z - pz) : -1;
    s64 after = k + 1 < count ? sound_squared(path[k + 1].x - px, path[k + 1].y - py, path[k + 1].z - pz) : -1;
    // Prefers the segment toward the nearer neighbour. At the first corner before is -1, which
    // selects the segment after it; at the last one only the segment before it exists.
    s32 ending = k == count - 1 || (before >= 0 && before < after);
    s32 a = ending ? k - 1 : k;
    // If p does not project onto the chosen segment the other one is tried, where it exists. If
    // that fails too, the projection is clamped to a segment end.
    if (!sound_segmentHolds(&path[a], &path[a + 1], px, py, pz)) {
        s32 other = ending ? k : k - 1;
        if (other >= 0 && other + 1 < count) a = other;
    }
    sound_projectOnSegment(&path[a], &path[a + 1], px, py, pz, source);
}

s32 sound_gainAlongPath(const SoundRequest* request, s32 near, s32 far, u8* pan, s32* distance) {
    s32 count = 0;
    // For a path request y is not a coordinate but the spawn record's index, put there by
    // sound_queue.
    const SpawnPathPoint* path = character_spawnPath(request->y, &count);
    // -1 tells a missing path apart from a gain of 0.
    if (path == nullptr || count <= 0) return -1;
    // Listener 0 is used regardless of the number of players.
    const SoundListener* l = &sound_listeners[0];
    s32 source[3];
    sound_pathSource(path, count, l->x1, l->y1, l->z1, source);
    return sound_gainFromListener(l, source[0], source[1], source[2], near, far, pan, distance);
}

// ---- Listeners ----

void sound_updateListeners() {
    // Without player records the listeners keep their former values.
    if (playerRecords == nullptr) return;
    s32 players = playerCountMinusOne + 1;
    if (players > SOUND_LISTENERS) players = SOUND_LISTENERS;
    for (s32 i = 0; i < players; i++) {
        const Player* p = player_get(i);
        SoundListener* l = &sound_listeners[i];
        l->x2 = math_truncToInt(p->target[0]);
        l->y2 = math_truncToInt(p->target[1]);
        l->z2 = math_truncToInt(p->target[2]);
        // The first point, used for loudness, is the camera for a single player unless the view
        // mask is set, and otherwise the target. The second point, used for panning and for
        // choosing the listener, is the target in every case.
        const float* from = players == 1 && !(p->modeMask[0] & SOUND_LISTENER_VIEW_MASK) ? p->eye : p->target;
        l->x1 = math_truncToInt(from[0]);
        l->y1 = math_truncToInt(from[1]);
        l->z1 = math_truncToInt(from[2]);
        l->heading = p->yaw;
    }
}

// ---- Requests ----

s32 sound_queue(s32 id, s32 x, s32 y, s32 z, s32 volume, s32 far, s32 near, SoundRequestCallback callback, u32 owner,
                u32 key, u32 flags, s32 cents) {
    // With the list full the sound is given up, and the caller sees the same 0 as for one that did
    // not start.
    if (sound_requestCount >= SOUND_REQUESTS) return 0;
    if (flags & SOUND_REQ_PATH) {
        // On a path the low byte of x names the spawn, and y is replaced by the record found for
        // it.
        y = character_findSpawnRecord(x & 0xFF);
        if (y < 0) return 0;
    }
    // The count must include the new entry before it is run, since the walk also stops at the
    // count.
    s32 index = sound_requestCount++;
    SoundRequest* r = &sound_requests[index];
    *r = {};
    r->id = (s16)id;
    r->x = (s16)x;
    r->y = (s16)y;
    r->z = (s16)z;
    r->far = (u16)far;
    r->near = (s16)near;
    r->volume = volume;
    // With a callback the caller's flags are kept in full; without one only keep and centred are.
    if (callback != nullptr)
        r->flags = flags | SOUND_REQ_MANAGED | SOUND_REQ_CALLBACK;
    else
        r->flags = (flags & (SOUND_REQ_KEEP | SOUND_REQ_CENTRED)) | SOUND_REQ_MANAGED;
    r->callback = callback;
    r->owner = owner;
    r->key = key;
    r->cents = (s16)cents;
    r->ratio = synth_centsToRatio(cents);
    // Running just this entry starts the sound now, so there is a handle to return.
    sound_updateRequests(sound_requests, &sound_requestCount, index, index + 1);
    // The entry stays in the list, marked, until sound_update closes the gaps.
    if (r->flags & SOUND_REQ_DROPPED) return 0;
    // Set only after the run above, which would otherwise skip the entry. It makes the next walk
    // pass over a request that has just been handled.
    r->flags |= SOUND_REQ_QUEUED;
    return r->handle;
}

// Does not shift the list, so callers may go on looping over indices.
void sound_removeRequest(s32 index) {
    SoundRequest* r = &sound_requests[index];
    sound_stop(r->handle);
    r->flags |= SOUND_REQ_DROPPED;
}

void sound_stopRequest(s32 id, s32 x, s32 y, s32 z, s32 far) {
    for (s32 i = 0; i < sound_requestCount; i++) {
        const SoundRequest* r = &sound_requests[i];
        // Values are cut to 16 bits as sound_queue stored them. The top bit of far is left out of
        // the comparison. A request moved by its callback no longer matches its starting position.
        if (r->id == (s16)id && r->x == (s16)x && r->y == (s16)y && r->z == (s16)z &&
            (r->far & 0x7FFF) == (far & 0x7FFF))
            sound_removeRequest(i);
    }
}

void sound_stopOwner(SoundRequestCallback callback, u32 owner, u32 key) {
    for (s32 i = 0; i < sound_requestCount; i++) {
        const SoundRequest* r = &sound_requests[i];
        if (r->callback == callback && r->owner == owner && r->key == key) sound_removeRequest(i);
    }
}

// An owner or key of -1 matches anything, so those cannot be searched for as values.
s32 sound_findRequest(SoundRequestCallback callback, s32 owner, s32 key) {
    for (s32 i = 0; i < sound_requestCount; i++) {
        const SoundRequest* r = &sound_requests[i];
        if ((r->flags & SOUND_REQ_DROPPED) || r->callback != callback) continue;
        if ((owner == -1 || r->owner == (u32)owner) && (key == -1 || r->key == (u32)key)) return i;
    }
    return -1;
}

// The exact form: no wildcards, and the handle must match as well.
s32 sound_findRequestByHandle(s32 handle, u32 owner, u32 key) {
    for (s32 i = 0; i < sound_requestCount; i++) {
        const SoundRequest* r = &sound_requests[i];
        if (!(r->flags & SOUND_REQ_DROPPED) && r->handle == (u16)handle && r->owner == owner && r->key == key)
            return i;
    }
    return -1;
}

void sound_setRequestPitchVolume(SoundRequestCallback callback, u32 owner, u32 key, s32 volume, s32 cents) {
    for (s32 i = 0; i < sound_requestCount; i++) {
        SoundRequest* r = &sound_requests[i];
        if (r->callback != callback || r->owner != owner || r->key != key) continue;
        r->volume = volume;
        // The frame's step takes the ratio from the cents and sends it to the
        // playing voice because it differs from the ratio last sent: setting
        // the ratio here as well would hide the change from that step.
        r->cents = (s16)cents;
    }
}

// Passes running requests to a new callback and owner without interrupting their voices.
void sound_rekeyRequests(SoundRequestCallback callback, u32 owner, u32 key, SoundRequestCallback newCallback,
                         u32 newOwner, u32 newKey) {
    for (s32 i = 0; i < sound_requestCount; i++) {
        SoundRequest* r = &sound_requests[i];
        if (r->callback != callback || r->owner != owner || r->key != key) continue;
        r->callback = newCallback;
        r->owner = newOwner;
        r->key = newKey;
    }
}

// The voice of a request ended: back to waiting (keep) or dropped.
static void sound_requestVoiceEnded(SoundRequest* r) {
    r->flags &= ~SOUND_REQ_STARTED;
    // A kept request retains its id and, with its handle now 0, can start again in the same pass,
    // which is how a one-shot repeats. Without the flag the zero id prevents that.
    if (!(r->flags & SOUND_REQ_KEEP)) {
        r->id = 0;
        r->flags |= SOUND_REQ_DROPPED;
    }
    r->ratio = 1.0f;
    r->lastVolume = 0;
    r->lastPan = 0;
    r->handle = 0;
}

static float sound_dopplerRatio(const SoundRequest* r, float target, s32 distance) {
    // Positive while the source comes closer.
    s32 v = (s32)game_frameTicks * (r->lastDistance - distance);
    float factor;
    // At 1101 the divisor below would be zero and beyond it negative, so fast approaches are
    // settled here.
    if (v > SOUND_DOPPLER_LIMIT) {
        factor = 2.0f;
    } else {
        // 367 units a frame is the speed of sound here: an approach at that
        // speed doubles the pitch, a retreat at it halves it.
        factor = 367.0f / (367.0f - (float)v / 3.0f);
        if (factor < 0.5f) factor = 0.5f;
        if (factor > 2.0f) factor = 2.0f;
    }
    // Only three tenths of the difference is taken per pass to smooth jumps: from 1.0 toward 1.5
    // the next ratio is 1.15.
    return r->ratio + (target * factor - r->ratio) * 0.3f;
}

// Sends what changed to the request's playing voice.
static float sound_sendChanges(SoundRequest* r, s32 volume, s32 p, s32 e, s32 cents, s32 distance) {
    if (volume != r->lastVolume) sound_setParam(r->handle, SOUND_PARAM_VOLUME, volume);
    // lastPan combines the seven pan bits with bit 7 of the effect byte, and r->effect holds the
    // other seven, so both comparisons rebuild their byte from the two fields.
    if ((p | (e & 0x80)) != r->lastPan) sound_setParam(r->handle, SOUND_PARAM_PAN, p);
    if (e != ((r->lastPan & 0x80) | r->effect)) sound_setParam(r->handle, SOUND_PARAM_EFFECT, e);
    float target = synth_centsToRatio(cents);
    float ratio = r->flags & SOUND_REQ_DOPPLER ? sound_dopplerRatio(r, target, distance) : target;
    if (ratio != r->ratio) sound_setRatio(r->handle, ratio);
    // Returned for the caller to store, as the next comparison and the smoothing start from it.
    return ratio;
}

static s32 sound_requestGroup(u32 flags) {
    // Group 1 wins when both flags are set.
    if (flags & SOUND_REQ_GROUP1) return 1;
    if (flags & SOUND_REQ_GROUP0) return 0;
    return sound_defaultGroup;
}

// One pass over the entries from first up to end. For each it settles a finished voice, works out
// volume and pan, lets the callback change or remove them, then starts a voice or updates the
// running one.
void sound_updateRequests(SoundRequest* list, s32* count, s32 first, s32 end) {
    for (s32 i = first; i < end && i < *count; i++) {
        SoundRequest* r = &list[i];
        if (r->flags & SOUND_REQ_DROPPED) continue;
        if (r->flags & SOUND_REQ_QUEUED) {
            r->flags &= ~SOUND_REQ_QUEUED;
            continue;
        }
        if (r->flags & SOUND_REQ_STARTED) {
            if (!sound_isPlaying(r->handle))
                sound_requestVoiceEnded(r);
            else if (!(r->flags & SOUND_REQ_MANAGED))
                continue;
        } else if (r->handle != 0 && !(r->flags & SOUND_REQ_MANAGED)) {
            continue;
        }
        // This frame's values.
        u8 panByte = SOUND_CENTRE;
        u8* panOut = r->flags & SOUND_REQ_CENTRED ? nullptr : &panByte;
        s32 distance = 0, volume;
        if (r->flags & SOUND_REQ_PATH) {
            s32 gain = sound_gainAlongPath(r, r->near, r->far, panOut, &distance);
            // A missing path counts as silence.
            volume = gain < 0 ? 0 : (s32)((s64)gain * r->volume / 32768);
        } else {
            SoundGain g = {0, 0, 0, SOUND_CENTRE};
            // The pan starts centred, as a silent gain does not write it.
            sound_gainAt(r->x, r->y, r->z, r->volume, r->near, r->far, &g, panOut != nullptr);
            if (panOut != nullptr) panByte = g.pan;
            volume = g.scaled;
            distance = g.distance;
        }
        // Done before the callback, so callbacks also see the silence and those that give up at
        // volume 0 do so.
        if (game_levelState != 0) volume = 0;
        s32 pan = panByte, cents = r->cents, effect = r->effect, id = r->id;
        // The callback may change each value through its pointer; the changes apply to this pass,
        // while edits to the request itself last.
        if (r->callback != nullptr && r->callback(r, &distance, &volume, &pan, &cents, &effect, &id) != 0) {
            sound_removeRequest(i);
            continue;
        }
        // Must come before the silence test: a waiting or pausing callback returns id 0, often
        // with volume 0, and its request has to survive.
        if (id == 0) continue;
        if (volume <= 0) {
            // A kept request gives up its voice while silent and gets a new one when it is audible
            // again.
            if (r->flags & SOUND_REQ_KEEP) {
                sound_stop(r->handle);
                r->flags &= ~SOUND_REQ_STARTED;
                r->handle = 0;
            } else {
                sound_removeRequest(i);
            }
            continue;
        }
        s32 p = pan & 0x7F;
        s32 e = ((pan & 0x80) | effect) & 0xFF;
        if (r->flags & SOUND_REQ_MIRRORED) {
            // Reflects the pan about 64: 1 becomes 127, 64 stays and 127 becomes 1. The formula
            // would turn 0 into 128, which does not fit in seven bits.
            p = p == 0 ? 127 : 128 - p;
            e ^= 0x80;
        }
        float ratio = synth_centsToRatio(cents);
        if (r->handle == 0) {
            // On failure, such as no free slot or a volume under 100, the handle stays 0 and the
            // next pass tries again.
            s32 h = sound_start(0, id, volume, p, cents, e, sound_requestGroup(r->flags));
            if (h != 0) {
                // The callback may have chosen another id; it becomes the request's own.
                r->id = (s16)id;
                r->flags |= SOUND_REQ_STARTED;
            }
            r->handle = (u16)h;
        } else {
            ratio = sound_sendChanges(r, volume, p, e, cents, distance);
        }
        // These are the values the next pass compares with to decide what to send.
        r->lastDistance = (s16)distance;
        r->lastVolume = (s16)volume;
        r->lastPan = (u8)(p | (e & 0x80));
        r->effect = (u8)(e & 0x7F);
        r->ratio = ratio;
    }
}

// ---- Frame and level ----

static void sound_compactRequests() {
    // Keeps the order of the remaining requests. It moves entries, so it must not run while a walk
    // holds an index or pointer.
    s32 kept = 0;
    for (s32 i = 0; i < sound_requestCount; i++)
        if (!(sound_requests[i].flags & SOUND_REQ_DROPPED)) {
            if (kept != i) sound_requests[kept] = sound_requests[i];
            kept++;
        }
    sound_requestCount = kept;
}

static void sound_setGroupVolumes(s32 volume) {
    // SOUND_GROUP_LEVEL is not touched, so neither muting nor the glide reaches it.
    sndplayer_setGroupVolume(0, (s16)volume);
    sndplayer_setGroupVolume(1, (s16)volume);
}

void sound_update() {
    // Both flags have to be clear, so requests stand still while muted and resume in the update
    // after the volumes are restored.
    if (!sound_mutedRequest && !sound_mutedApplied) {
        // The listeners come first because the request pass measures from them.
        sound_updateListeners();
        sound_runDeferredStops();
        if (sound_requestCount > 0) {
            sound_updateRequests(sound_requests, &sound_requestCount, 0, sound_requestCount);
            sound_compactRequests();
        }
    }
    if (sound_groupVolume != sound_groupTarget || sound_mutedApplied != sound_mutedRequest) {
        sound_setGroupVolumes(sound_mutedRequest ? 0 : sound_groupVolume);
        s32 step = math_truncToInt((float)(sound_groupTarget - sound_groupVolume) * sound_groupGlide);
        // With a glide of 0.1, 23000 toward 14000 steps by -900 to 22100. A step that truncates to
        // 0 sets the target directly, or the glide would never finish.
        sound_groupVolume = step == 0 ? sound_groupTarget : sound_groupVolume + step;
    }
    sound_mutedApplied = sound_mutedRequest;
}

// Only records the wish; sound_update carries it out.
void sound_setMuted(s32 flag) { sound_mutedRequest = (u8)(flag != 0); }

void sound_reset() {
    sound_requestCount = 0;
    sound_defaultFxSend = 0;
    sound_defaultGroup = 1;
    // Slot i will give out i + 16 as its first handle, the lowest that is not a bare slot number.
    for (s32 i = 0; i < SOUND_SLOTS; i++) sound_slots[i] = {0, (u16)(i + SOUND_HANDLE_STEP), 0, 0, nullptr};
    sound_deferredCount = 0;
    sndplayer_stopAll(0);
    sound_mutedApplied = 0;
    sound_mutedRequest = 0;
}

// How one map starts: default group and effect send for its sounds, and the group volume with its
// target and glide.
struct SoundLevelSetting {
    s16 map;
    u8 defaultGroup;
    u8 fxSend;
    float glide;
    s32 volume;
    s32 target;
};

// Map 4 fades in slowly from 0 and map 49 sinks from 23000 to 14000; the other rows start at their
// target.
static const SoundLevelSetting sound_levelSettings[] = {
    {4, 1, 0, 0.01f, 0, 23000},      {39, 0, 40, 0.1f, 23000, 23000}, {53, 0, 0, 0.1f, 23000, 23000},
    {54, 0, 0, 0.1f, 23000, 23000},  {58, 0, 60, 0.1f, 23000, 23000}, {60, 0, 60, 0.1f, 23000, 23000},
    {64, 0, 60, 0.1f, 23000, 23000}, {49, 1, 0, 0.1f, 23000, 14000},
};
static const SoundLevelSetting sound_otherLevels = {-1, 1, 0, 0.1f, 23000, 23000};

void sound_initLevel(s32 map) {
    // Has to come first, because it sets the default group and send that the row then replaces.
    sound_reset();
    const SoundLevelSetting* s = &sound_otherLevels;
    for (const SoundLevelSetting& row : sound_levelSettings)
        if (row.map == map) s = &row;
    sound_groupGlide = s->glide;
    sound_groupVolume = s->volume;
    sound_groupTarget = s->target;
    sound_defaultGroup = s->defaultGroup;
    sound_defaultFxSend = s->fxSend;
    // Tag 1: released with the level.
    sound_variants = (u8*)port_heap_alloc(SOUND_IDS, 1, 0, 0);
    // Without this memory the level still runs, and sound_pickVariant falls back to a plain random
    // choice.
    if (sound_variants != nullptr) memset(sound_variants, 0, SOUND_IDS);
    sound_setGroupVolumes(sound_groupVolume);
    sndplayer_setGroupVolume(SOUND_GROUP_LEVEL, SOUND_GROUP_DEFAULT_VOLUME);
}

// ---- Variants and materials ----

s32 sound_pickVariant(s32 base, s32 count) {
    // Drawn before the early returns, so each call advances the random sequence by one whatever
    // its arguments.
    u32 r = port_traced_random_next();
    if (base > SOUND_IDS - 1) return 1;
    if (count <= 1) return base;
    s32 v = (s32)(r % (u32)count);
    if (sound_variants == nullptr) return base + v;
    u8* mask = &sound_variants[base];
    // Seven variants are the most that fit beside bit 7; larger sets are chosen at random with
    // repeats possible.
    if (count > 7) {
        *mask = (u8)(v + 1);
        return base + v;
    }
    u8 all = (u8)((1u << count) - 1);
    // A byte not yet in use, or without a remaining variant of this set, starts with all of them
    // free.
    u8 free = (*mask & 0x80) && (*mask & all) ? (u8)(*mask & all) : all;
    s32 taken = v;
    for (s32 i = 0; i < count; i++) {
        // Searches upward from the random variant and wraps around, so with 2 already played a
        // draw of 2 gives 3 if that is free.
        s32 c = (v + i) % count;
        if (free & (1u << c)) {
            taken = c;
            break;
        }
    }
    free &= (u8)~(1u << taken);
    // When the last one is taken the set is refilled without it, so a new round never opens with
    // the sound just heard. Two variants therefore alternate.
    if (free == 0) free = (u8)(all & ~(1u << taken));
    *mask = (u8)(0x80 | free);
    return base + taken;
}

// Indexed by surface kind and use; each entry is the first sound id and the number of consecutive
// variants. A count of 0 or 1 means the id is played as it is, and id 0 is no sound.
const SoundMaterialEntry sound_materialTable[SOUND_MATERIALS][SOUND_MATERIAL_USES] = {
    {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}},                          // 0
    {{602, 4}, {596, 4}, {600, 2}, {595, 1}, {683, 4}},                // 1
    {{584, 4}, {588, 4}, {592, 2}, {594, 1}, {683, 4}},                // 2
    {{624, 4}, {618, 4}, {622, 2}, {617, 1}, {683, 4}},                // 3
    {{668, 4}, {662, 4}, {666, 2}, {661, 1}, {683, 4}},                // 4
    {{573, 4}, {577, 4}, {581, 2}, {583, 1}, {683, 4}},                // 5
    {{613, 4}, {607, 4}, {611, 2}, {606, 1}, {683, 4}},                // 6
    {{679, 4}, {673, 4}, {677, 2}, {672, 1}, {683, 4}},                // 7
    {{584, 4}, {588, 4}, {592, 2}, {594, 1}, {683, 4}},                // 8
    {{635, 4}, {629, 4}, {633, 2}, {628, 1}, {683, 4}},                // 9
    {{646, 4}, {640, 4}, {644, 2}, {639, 1}, {683, 4}},                // 10
    {{646, 4}, {640, 4}, {644, 2}, {639, 1}, {683, 4}},                // 11
    {{158, 1}, {158, 1}, {158, 1}, {158, 1}, {683, 4}},                // 12
    {{602, 4}, {596, 4}, {600, 2}, {595, 1}, {683, 4}},                // 13
    {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}},                          // 14
    {{657, 4}, {651, 4}, {655, 2}, {650, 1}, {683, 4}},                // 15
    {{159, 0}, {159, 0}, {159, 0}, {159, 0}, {683, 4}},                // 16
    {{657, 4}, {651, 4}, {655, 2}, {650, 1}, {683, 4}},                // 17
    {{160, 0}, {160, 0}, {160, 0}, {160, 0}, {683, 4}},                // 18
    {{646, 4}, {640, 4}, {644, 2}, {639, 1}, {683, 4}},                // 19
};

s32 sound_pickMaterialSound(u32 surface, s32* share, s32 use) {
    u32 material = surface & 0x1F;  // the surface kind
    if (share != nullptr) {
        // Shared among the views: 16383 each for two, 8191 for four.
        *share = playerCountMinusOne == 0 ? SOUND_FULL : SOUND_FULL / (playerCountMinusOne + 1);
    }
    // The share has been written by now, so it is valid even when no sound is found.
    if (material >= SOUND_MATERIALS || use < 0 || use >= SOUND_MATERIAL_USES) return 0;
    const SoundMaterialEntry* e = &sound_materialTable[material][use];
    // A single sound skips sound_pickVariant and so draws no random number.
    return e->count <= 1 ? e->base : sound_pickVariant(e->base, e->count);
}

// Class 1 is the started flag of the sound player's states.
void sound_stopAllClass() { sndplayer_stopStarted(); }
