// The byte ring of the speech messages and the speech lines' level change.
#include "game/flow/lifecycle.h"
#include "game/sound/mpeg_player.h"
#include "game/sound/speech.h"
#include "sound_fixture.h"

#include <gtest/gtest.h>

using namespace sound_test;

TEST_F(SoundArea, ByteRingStoresLengthPrefixedMessages) {
    ByteRing ring;
    u8* data = area(0);
    bytering_init(&ring, data, 64);
    // A 5-byte message takes 12 bytes: its length word 8, then 8 bytes.
    EXPECT_EQ(bytering_put(&ring, "hello", 5), 0);
    EXPECT_EQ(ring.write, 12);
    s32 length;
    memcpy(&length, data, 4);
    EXPECT_EQ(length, 8);
    EXPECT_EQ(memcmp(data + 4, "hello\0\0\0", 8), 0);
    // Empty messages are not stored.
    EXPECT_EQ(bytering_put(&ring, "x", 0), 0);
    EXPECT_EQ(bytering_put(&ring, nullptr, 3), 0);
    EXPECT_EQ(ring.write, 12);
    // At most 60 bytes in use: never up to the read index.
    u8 payload[64] = {};
    EXPECT_EQ(bytering_put(&ring, payload, 44), 0);  // 48 more: 60 in use
    EXPECT_EQ(ring.write, 60);
    EXPECT_EQ(bytering_put(&ring, payload, 1), 1);
    u8 out[64];
    EXPECT_EQ(bytering_get(&ring, out, sizeof(out)), 8);
    EXPECT_STREQ((const char*)out, "hello");
    EXPECT_EQ(bytering_get(&ring, out, sizeof(out)), 44);
    EXPECT_EQ(bytering_get(&ring, out, sizeof(out)), 0);

    struct Case {
        s32 size, read, write, n, full;
    } cases[] = {
        {16, 12, 8, 1, 1},   // 8 + 8 reaches 12
        {16, 0, 0, 9, 1},    // 16 bytes would fill the ring
        {16, 0, 0, 8, 0},
        {16, 4, 12, 1, 1},   // 12 + 8 - 16 reaches 4
        {16, 8, 12, 1, 0},   // 12 + 8 - 16 stops short of 8
    };
    for (const Case& c : cases) {
        ByteRing r = {data, c.size, c.read, c.write};
        EXPECT_EQ(bytering_put(&r, payload, c.n), c.full) << c.size << " " << c.read << " " << c.write << " " << c.n;
        EXPECT_EQ(r.write, c.full ? c.write : (c.write + ((c.n + 7) & ~3)) % c.size);
    }
}

TEST_F(SoundArea, ByteRingWrapsAndCutsLongMessages) {
    ByteRing ring;
    u8* data = area(0);
    bytering_init(&ring, data, 32);
    ring.read = ring.write = 24;
    // The length word fills the last 4 bytes... then the payload wraps.
    const char text[16] = "abcdefghij";  // 10 bytes: 12 with the rounding
    ASSERT_EQ(bytering_put(&ring, text, 10), 0);
    EXPECT_EQ(ring.write, 24 + 16 - 32);
    u8 out[16] = {};
    EXPECT_EQ(bytering_get(&ring, out, sizeof(out)), 12);
    EXPECT_EQ(memcmp(out, text, 10), 0);
    EXPECT_EQ(ring.read, ring.write);
    // A 12-byte message read with capacity 4: 3 bytes and a zero, its full
    // length, and the next get starts at the following message.
    bytering_put(&ring, text, 12);
    bytering_put(&ring, "Z", 1);
    memset(out, 0x55, sizeof(out));
    EXPECT_EQ(bytering_get(&ring, out, 4), 12);
    EXPECT_EQ(memcmp(out, "abc\0", 4), 0);
    EXPECT_EQ(out[4], 0x55);
    EXPECT_EQ(bytering_get(&ring, out, 4), 4);
    EXPECT_EQ(out[0], 'Z');
    // The copy helpers: a position landing on the end becomes 0; n = 0
    // leaves it.
    EXPECT_EQ(bytering_copyIn(data, 32, 28, "wxyz", 4), 0);
    EXPECT_EQ(bytering_copyOut(data, 32, 30, out, 4), 2);
    EXPECT_EQ(bytering_copyIn(data, 32, 7, "", 0), 7);
}

TEST_F(SoundArea, LevelLoadsFadeOrStopTheLine) {
    struct Case {
        s32 state;
        u32 previous, map;
        s32 stateAfter, target, ramp;
    } cases[] = {
        {MPEG_PLAYING, 27, 30, MPEG_PLAYING, 32767, 0},   // the line carries over
        {MPEG_PLAYING, 26, 30, MPEG_PLAYING, 0, 11010},   // fades out
        {MPEG_PLAYING, 27, 31, MPEG_PLAYING, 0, 11010},
        {MPEG_STARTING, 5, 12, MPEG_STOPPING, 32767, 0},  // stopped
        {MPEG_PAUSED, 5, 12, MPEG_STOPPING, 32767, 0},
        {MPEG_IDLE, 5, 12, MPEG_IDLE, 32767, 0},
    };
    for (const Case& c : cases) {
        mpeg_stream.state = c.state;
        mpeg_stream.targetVolume = 32767;
        mpeg_stream.rampTime = 0;
        game_previousMap = c.previous;
        speech_stopForLevel((s32)c.map);
        EXPECT_EQ(mpeg_stream.state, c.stateAfter) << c.state << " " << c.map;
        EXPECT_EQ(mpeg_stream.targetVolume, c.target) << c.state << " " << c.map;
        EXPECT_EQ(mpeg_stream.rampTime, c.ramp) << c.state << " " << c.map;
        EXPECT_EQ(speech_isPlaying(), c.stateAfter == MPEG_PLAYING || c.stateAfter == MPEG_STARTING) << c.state;
    }
    mpeg_stream.state = MPEG_IDLE;
}
