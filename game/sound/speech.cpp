/*
 * Streams one speech line at a time from a ROM asset and queues the messages that arrive with the
 * stream. speech_init must come first: it sets up the stream player, gives the ring its storage
 * and registers speech_ringPut as the text callback. From then on the player's messages enter
 * speech_ring through that callback, and speech_readMessages takes them out in order, one per
 * call.
 */
#include "game/sound/speech.h"

#include <cstring>

#include "game/characters/character.h"
#include "game/core/math_convert.h"
#include "game/core/rom_assets.h"
#include "game/flow/lifecycle.h"
#include "game/sound/mpeg_player.h"
#include "game/sound/sound_effects.h"
#include "port_ram.h"

GAME_BSS ByteRing speech_ring;
GAME_BSS static u8 speech_ringData[SPEECH_RING_BYTES];
GAME_BSS s16 speech_lastLine;

enum : s32 {
    SPEECH_CARRY_FROM_MAP = 27,   // a line playing when this map gives way to the next one goes on
    SPEECH_CARRY_TO_MAP = 30,
    SPEECH_FADE_SAMPLES = 11010,
    SPEECH_FILTER_RESONANCE = 10,
    SPEECH_FILTER_CUTOFF = 11000,
};

// ---- The byte ring ----

void bytering_init(ByteRing* ring, u8* data, s32 size) {
    if (ring == nullptr) return;
    ring->data = data;
    ring->size = size;
    ring->read = 0;
    ring->write = 0;
}

// Copies in up to two or more parts, split at the end of the ring. The returned position is
// already wrapped, so calls can be chained; the caller must have checked that the bytes fit.
s32 bytering_copyIn(u8* data, s32 size, s32 position, const void* source, s32 n) {
    const u8* src = (const u8*)source;
    while (n > 0) {
        s32 part = size - position < n ? size - position : n;
        memcpy(data + position, src, (size_t)part);
        src += part;
        n -= part;
        position += part;
        if (position == size) position = 0;
    }
    return position;
}

s32 bytering_copyOut(const u8* data, s32 size, s32 position, void* destination, s32 n) {
    u8* dst = (u8*)destination;
    while (n > 0) {
        s32 part = size - position < n ? size - position : n;
        // A null destination only advances the position, which is how bytering_get skips a
        // message.
        if (dst) {
            memcpy(dst, data + position, (size_t)part);
            dst += part;
        }
        n -= part;
        position += part;
        if (position == size) position = 0;
    }
    return position;
}

s32 bytering_put(ByteRing* ring, const void* data, s32 n) {
    if (n <= 0 || data == nullptr) return 0;
    // Room for the 4-byte length plus the payload rounded up to a multiple of 4: n = 5 gives d =
    // 12 and a stored length of 8.
    s32 d = (n + 7) & ~3;
    // Equality counts as full, because write landing on read would look like an empty ring. With
    // 64 bytes and both indices at 0, the largest payload that fits is 56 bytes.
    if (ring->write >= ring->read ? ring->write + d - ring->size >= ring->read : ring->write + d >= ring->read) return 1;
    s32 length = d - 4;
    s32 at = bytering_copyIn(ring->data, ring->size, ring->write, &length, 4);
    at = bytering_copyIn(ring->data, ring->size, at, data, n);
    // The padding up to the rounded length: zeros, not the bytes behind the
    // caller's message.
    static const u8 zeros[3] = {0, 0, 0};
    at = bytering_copyIn(ring->data, ring->size, at, zeros, length - n);
    ring->write = at;
    return 0;
}

s32 bytering_get(ByteRing* ring, void* buffer, s32 capacity) {
    if (ring->read == ring->write) return 0;
    s32 length;
    s32 at = bytering_copyOut(ring->data, ring->size, ring->read, &length, 4);
    // A length the ring cannot hold would only come from broken memory:
    // the ring is emptied rather than read past its data.
    if (length < 0 || length >= ring->size) {
        ring->read = ring->write;
        return 0;
    }
    u8* out = (u8*)buffer;
    // For length 20 and capacity 8, 7 bytes and a zero are written. The first copy's position is
    // dropped on purpose, so the second starts at the payload again and skips all 20. The result
    // is still 20, not the number of bytes written.
    if (length > capacity) {
        s32 keep = capacity > 0 ? capacity - 1 : 0;
        bytering_copyOut(ring->data, ring->size, at, out, keep);
        if (capacity > 0) out[capacity - 1] = 0;
        at = bytering_copyOut(ring->data, ring->size, at, nullptr, length);
    } else {
        at = bytering_copyOut(ring->data, ring->size, at, out, length);
    }
    ring->read = at;
    return length;
}

// ---- Speech lines ----

void speech_init(AudioHeap* heap) {
    mpeg_init(heap);
    bytering_init(&speech_ring, speech_ringData, SPEECH_RING_BYTES);
    mpeg_setTextCallback(speech_ringPut);
}

s32 speech_ringPut(void*, const void* data, s32 n) { return bytering_put(&speech_ring, data, n); }

s32 speech_readMessages(void* buffer, s32 capacity) { return bytering_get(&speech_ring, buffer, capacity); }

void speech_play(s32 line, s32 volume, s32 pan) {
    u32 size = 0;
    u32 address = rom_findAsset(&size, 3, 2, 22, line);
    // Recorded before the asset check, so it also names a line that was not found.
    speech_lastLine = (s16)line;
    if (address == 0 || size == 0) return;
    // Volume, pan and filter are set before the stream is opened.
    mpeg_setVolume(volume, 0);
    mpeg_setPan(pan, 1);
    if (line == SPEECH_LINE_NO_FILTER)
        mpeg_setFilter(0, 0);
    else
        mpeg_setFilter(SPEECH_FILTER_RESONANCE, SPEECH_FILTER_CUTOFF);
    mpeg_open(address, size);
}

s32 speech_playOnCharacter(s32 line, Character* character, s32 volume, s32 near, s32 far) {
    // The position and the near and far limits are not used for a player's character.
    if (character->player != nullptr) {
        speech_play(line, volume, 64);
        return 1;
    }
    SoundGain gain;
    gain.pan = 64;
    sound_gainAt(math_truncToInt(character->posX), math_truncToInt(character->posY), math_truncToInt(character->posZ),
                 volume, near, far, &gain, 1);
    // A silent source keeps the centre; the rear bit has no meaning for
    // the stream's pan.
    speech_play(line, gain.scaled, gain.volume == 0 ? 64 : gain.pan & 0x7F);
    return 1;
}

s32 speech_isPlaying() {
    s32 state = mpeg_getState();
    // A paused or starting line counts as playing too.
    return state == MPEG_PLAYING || state == MPEG_PAUSED || state == MPEG_STARTING;
}

void speech_stopForLevel(s32 map) {
    if (map == SPEECH_CARRY_TO_MAP && game_previousMap == SPEECH_CARRY_FROM_MAP) return;
    s32 state = mpeg_getState();
    // A playing line fades to volume 0 instead of being cut off; in another state that is not
    // idle, the stream is stopped at once.
    if (state == MPEG_PLAYING)
        mpeg_setVolume(0, SPEECH_FADE_SAMPLES);
    else if (mpeg_stream.state != MPEG_IDLE)
        mpeg_stop();
}
