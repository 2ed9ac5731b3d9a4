// The ring's queueing and the writer's ramps, on their own (no writer
// thread runs here).
#include "sound_fixture.h"

namespace {

TEST_F(SoundTest, RingTakesWhatFitsAndCountsOneOverrunPerCutBuffer) {
    std::vector<SoundFrame> full = numbered_frames(0, SOUND_RING_FRAMES);
    sound_ring_put(full.data(), SOUND_RING_FRAMES);
    EXPECT_EQ(sound.write_count, SOUND_RING_FRAMES);
    EXPECT_EQ(sound.overruns, 0u);
    SoundFrame one{1, 1};
    sound_ring_put(&one, 1);
    EXPECT_EQ(sound.write_count, SOUND_RING_FRAMES);
    EXPECT_EQ(sound.overruns, 1u);

    // After the writer took 100, a buffer of 300 keeps its first 100 frames,
    // written across the ring's end.
    sound.read_count = 100;
    std::vector<SoundFrame> more = numbered_frames(20000, 300);
    sound_ring_put(more.data(), 300);
    EXPECT_EQ(sound.write_count, SOUND_RING_FRAMES + 100);
    EXPECT_EQ(sound.overruns, 2u);
    EXPECT_EQ(sound.ring[0].left, 20000);
    EXPECT_EQ(sound.ring[99].left, 20099);
    EXPECT_EQ(sound.ring[100].left, 100);  // still the first buffer's frame
}

TEST_F(SoundTest, PushQueuesOnlyOnceAnOutputRuns) {
    std::vector<SoundFrame> frames = numbered_frames(0, 10);
    audio_push_buffer(frames.data(), 40, 22050);
    EXPECT_EQ(sound.write_count, 0u);
    sound.open = 1;  // as audio_open_output leaves it
    audio_push_buffer(frames.data(), 40, 22050);
    EXPECT_EQ(sound.write_count, 10u);
    EXPECT_EQ(sound.ring[9].right, -9);
    EXPECT_EQ(sound.buffers, 2u);
}

TEST_F(SoundTest, RampToSilenceStartsOneStepBelowTheLastFrameAndEndsAtZero) {
    SoundFrame out[SOUND_RAMP_OUT_FRAMES];
    struct {
        s16 left, right;
    } cases[] = {{32767, -32768}, {1000, -1}, {65, 66}, {0, 0}};
    for (auto c : cases) {
        sound_ramp_out(out, SoundFrame{c.left, c.right});
        for (u32 i = 0; i < SOUND_RAMP_OUT_FRAMES; i++) {
            s32 gain = (s32)((65 - i) * 32768 / 66);
            EXPECT_EQ(out[i].left, (s16)(c.left * gain / 32768)) << c.left << " frame " << i;
            EXPECT_EQ(out[i].right, (s16)(c.right * gain / 32768)) << c.right << " frame " << i;
            // Truncation towards zero: never past the start, never across zero.
            EXPECT_LE(abs(out[i].left), abs(c.left));
            EXPECT_GE(out[i].right * c.right, 0);
        }
        EXPECT_EQ(out[SOUND_RAMP_OUT_FRAMES - 1].left, 0);
        EXPECT_EQ(out[SOUND_RAMP_OUT_FRAMES - 1].right, 0);
    }
    sound_ramp_out(out, SoundFrame{-32768, 32767});
    EXPECT_EQ(out[0].left, -32271);  // -32768 x 32271 / 32768 (gain 65/66 in Q15)
}

TEST_F(SoundTest, FadeInSpansChunksAndLeavesLaterFramesAlone) {
    // 220 frames of ramp carried over chunks of 100, 100 and 256 frames.
    sound.fade_in = SOUND_RAMP_IN_FRAMES;
    std::vector<SoundFrame> all(456, SoundFrame{-30000, 30000});
    sound_fade_in(all.data(), 100);
    EXPECT_EQ(sound.fade_in, 120u);
    sound_fade_in(all.data() + 100, 100);
    sound_fade_in(all.data() + 200, 256);
    EXPECT_EQ(sound.fade_in, 0u);
    for (u32 j = 0; j < 456; j++) {
        s32 gain = j < 220 ? (s32)(j * 32768 / 220) : 32768;
        EXPECT_EQ(all[j].left, (s16)(-30000 * gain / 32768)) << j;
        EXPECT_EQ(all[j].right, (s16)(30000 * gain / 32768)) << j;
    }
    EXPECT_EQ(all[0].left, 0);
    EXPECT_EQ(all[1].left, -135);  // gain 148: -30000 x 148 / 32768 towards zero
}

}  // namespace
