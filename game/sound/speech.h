// Speech lines: spoken lines streamed from the ROM (assets 2/22/n) through
// the streamed sound player, one at a time, and the messages that the stream
// carries (the lip-sync events) passed to the game through a ring of
// length-prefixed messages.
#pragma once

#include "game/sound/audio_heap.h"
#include "port.h"

struct Character;

// A ring of messages: each a 32-bit length L (the payload rounded up to a
// multiple of 4) and L bytes, wrapping at the end of the data. Read equal to
// write is empty; the writer never fills up to the read index.
struct ByteRing {
    u8* data;
    s32 size;
    s32 read;
    s32 write;
};
static_assert(sizeof(ByteRing) == 16);

enum : s32 { SPEECH_RING_BYTES = 64, SPEECH_LINE_NO_FILTER = 210 };

void bytering_init(ByteRing* ring, u8* data, s32 size);
// 0 stored (or an empty message, ignored), 1 full (nothing stored).
s32 bytering_put(ByteRing* ring, const void* data, s32 n);
// The next message's length L (0 when empty). A message longer than the
// capacity is cut to capacity - 1 bytes and a zero byte; the rest is skipped.
s32 bytering_get(ByteRing* ring, void* buffer, s32 capacity);
s32 bytering_copyIn(u8* data, s32 size, s32 position, const void* source, s32 n);
s32 bytering_copyOut(const u8* data, s32 size, s32 position, void* destination, s32 n);

extern ByteRing speech_ring;
extern s16 speech_lastLine;

void speech_init(AudioHeap* heap);
s32 speech_ringPut(void* unused, const void* data, s32 n);
s32 speech_readMessages(void* buffer, s32 capacity);
void speech_play(s32 line, s32 volume, s32 pan);
// A player's character speaks at the volume, centred; any other is placed
// like a sound effect between the near and far limits. Always 1.
s32 speech_playOnCharacter(s32 line, Character* character, s32 volume, s32 near, s32 far);
s32 speech_isPlaying();
void speech_stopForLevel(s32 map);
