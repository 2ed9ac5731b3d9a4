// Pacing: the clock model on a plain file, a pause with its ramps, the
// audio interface paced by the writer's count, and the report's text.
#include <atomic>

#include "port_ai.h"
#include "sound_fixture.h"

namespace {

TEST_F(SoundTest, ClockModelFillsAGapOnAFileWithAtMostOneSecondOfSilence) {
    std::string file = path("model.raw");
    sound.fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(sound.fd, 0);
    sound.plain = 1;
    // A rate and times that are exact in binary: the counts come out whole.
    sound.rate = 32768;
    sound.model_start = 16.0;
    double frame = 1.0 / 32768;

    // Nothing written yet: an empty model only rebases.
    EXPECT_EQ(audio_clock_model_queued(16.0 + 100 * frame), 0u);
    EXPECT_EQ(sound.model_start, 16.0 + 100 * frame);
    EXPECT_EQ(read_file(file).size(), 0u);

    sound.model_written = 500;
    EXPECT_EQ(audio_clock_model_queued(16.0 + 300 * frame), 300u);  // 200 played of 500
    // 3000 frames behind: the file gets them as silence, 11 blocks of 256 and one of 184.
    double now = 16.0 + 3600 * frame;
    EXPECT_EQ(audio_clock_model_queued(now), 0u);
    EXPECT_EQ(read_file(file).size(), 3000u * 4);
    EXPECT_EQ(sound.model_written, 3500u);
    EXPECT_EQ(sound.model_base, 3500u);
    EXPECT_EQ(sound.silence_frames, 3000u);
    // Five seconds away (a system sleep): one second of silence, then a new base.
    now += 5.0;
    EXPECT_EQ(audio_clock_model_queued(now), 0u);
    EXPECT_EQ(read_file(file).size(), (3000u + 32768) * 4);
    EXPECT_EQ(sound.model_written, 3500u + 32768);
    EXPECT_EQ(audio_clock_model_queued(now), 0u);
    sound.model_written += 100;
    EXPECT_EQ(audio_clock_model_queued(now + 10 * frame), 90u);
    std::vector<u8> f = read_file(file);
    for (u8 b : f) ASSERT_EQ(b, 0);
}

// The frames of a plain-file output, from the first frame of sound on.
std::vector<SoundFrame> frames_from_first_sound(const std::string& file) {
    std::vector<u8> bytes = read_file(file);
    std::vector<SoundFrame> frames(bytes.size() / 4);
    memcpy(frames.data(), bytes.data(), frames.size() * 4);
    size_t first = 0;
    while (first < frames.size() && frames[first].left == 0) first++;
    return std::vector<SoundFrame>(frames.begin() + first, frames.end());
}

// The writer's time for the pause test: it moves only when the test moves
// it, so how late the machine runs the writer changes nothing in the file.
std::atomic<u64> fake_clock_ns{0};
double fake_clock() { return (double)fake_clock_ns.load() * 1e-9; }

u32 writer_underruns() {
    pthread_mutex_lock(&sound.mutex);
    u32 n = sound.underruns;
    pthread_mutex_unlock(&sound.mutex);
    return n;
}

// Moves the writer's clock on from `start` (seconds) in 4 ms steps until it
// reads `until` and `done()` holds. A step is taken only once the writer has
// written past the time it leads to, so the clock model never runs dry and
// fills no gap with silence: the file holds only what the writer chose to
// write. False if that takes more than 60 s of real time.
template <class Done>
bool run_writer_clock(double start, u32 rate, double until, Done done) {
    const u64 step = 4000000;
    double give_up = test_now() + 60.0;
    while (test_now() < give_up) {
        double now = fake_clock();
        if (now >= until && done()) return true;
        pthread_mutex_lock(&sound.mutex);
        u64 written = sound.total_written;
        pthread_mutex_unlock(&sound.mutex);
        double played = (now - start + step * 1e-9) * rate;
        if ((double)written >= played + 2.0)
            fake_clock_ns += step;
        else
            test_sleep(0.0005);
    }
    return false;
}

TEST_F(SoundTest, PauseRampsOutThenKeepsTheFileFedAndResumingRampsIn) {
    std::string file = path("paused.raw");
    ScopedEnv play("PORT_PLAY", "1");
    ScopedEnv dsp("PORT_DSP", file.c_str());
    fake_clock_ns = 1000000000000ull;
    sound_clock = fake_clock;
    const double start = fake_clock();
    testing::internal::CaptureStderr();
    // At 8000 Hz the buffer lasts long past the pause's start.
    ASSERT_EQ(audio_open_output(8000), 1);
    // The first empty spell: one underrun, and the file kept fed.
    ASSERT_TRUE(run_writer_clock(start, 8000, start + 0.05, [] { return writer_underruns() == 1; }));
    std::vector<SoundFrame> loud(4096, SoundFrame{20000, -20000});
    audio_push_buffer(loud.data(), 2048 * 4, 8000);
    audio_set_paused(1);
    std::vector<SoundFrame> got;
    // The buffer, the ramp and at least one top-up of silence, by 0.65 s.
    ASSERT_TRUE(run_writer_clock(start, 8000, start + 0.65, [&] {
        got = frames_from_first_sound(file);
        return got.size() >= 2048u + 66 + 64;
    }));
    for (u32 i = 0; i < 2048; i++) ASSERT_EQ(got[i].left, 20000) << i;
    SoundFrame ramp[SOUND_RAMP_OUT_FRAMES];
    sound_ramp_out(ramp, SoundFrame{20000, -20000});
    EXPECT_EQ(memcmp(&got[2048], ramp, sizeof(ramp)), 0);
    for (size_t i = 2048 + 66; i < got.size(); i++) ASSERT_EQ(got[i].left | got[i].right, 0) << i;
    // About 0.3 s of paused silence, none of it counted as an underrun.
    EXPECT_GE(got.size(), 2048u + 66 + 2000);
    EXPECT_EQ(writer_underruns(), 1u);

    audio_set_paused(0);
    audio_push_buffer(loud.data(), 500 * 4, 8000);  // two chunks: the ramp carries over
    size_t at = 2048 + 66;
    // The resumed sound, then the spell after it: the second underrun.
    ASSERT_TRUE(run_writer_clock(start, 8000, start + 0.95, [&] {
        if (writer_underruns() < 2) return false;
        got = frames_from_first_sound(file);
        at = 2048 + 66;
        while (at < got.size() && got[at].left == 0) at++;
        return got.size() >= at + 499;
    }));
    // `at` is the ramp's second frame (its first is silent).
    for (u32 j = 1; j < 500; j++) {
        s32 gain = j < 220 ? (s32)(j * 32768 / 220) : 32768;
        ASSERT_EQ(got[at + j - 1].left, (s16)(20000 * gain / 32768)) << j;
        ASSERT_EQ(got[at + j - 1].right, (s16)(-20000 * gain / 32768)) << j;
    }
    for (size_t i = at + 499; i < got.size(); i++) ASSERT_EQ(got[i].left | got[i].right, 0) << i;
    EXPECT_EQ(writer_underruns(), 2u);
    sound_output_reset();
    testing::internal::GetCapturedStderr();
}

TEST_F(SoundTest, PauseAfterTheOutputRanDryRampsFromTheSilenceItLastWrote) {
    std::string file = path("dry.raw");
    ScopedEnv play("PORT_PLAY", "1");
    ScopedEnv dsp("PORT_DSP", file.c_str());
    fake_clock_ns = 1000000000000ull;
    sound_clock = fake_clock;
    const double start = fake_clock();
    testing::internal::CaptureStderr();
    ASSERT_EQ(audio_open_output(8000), 1);
    ASSERT_TRUE(run_writer_clock(start, 8000, start + 0.05, [] { return writer_underruns() == 1; }));
    // Loud sound, then the ring runs dry: the file gets silence after it.
    std::vector<SoundFrame> loud(300, SoundFrame{20000, -20000});
    audio_push_buffer(loud.data(), 300 * 4, 8000);
    ASSERT_TRUE(run_writer_clock(start, 8000, start + 0.1, [] { return writer_underruns() == 2; }));
    // A pause now ramps down from that silence: no jump back to the loud
    // level the output left long ago.
    audio_set_paused(1);
    std::vector<SoundFrame> got;
    ASSERT_TRUE(run_writer_clock(start, 8000, start + 0.3, [&] {
        got = frames_from_first_sound(file);
        return got.size() >= 300u + 64 + 66 + 64;
    }));
    for (u32 i = 0; i < 300; i++) ASSERT_EQ(got[i].left, 20000) << i;
    for (size_t i = 300; i < got.size(); i++) ASSERT_EQ(got[i].left | got[i].right, 0) << i;
    sound_output_reset();
    testing::internal::GetCapturedStderr();
}

TEST_F(SoundTest, AudioInterfaceRetiresBuffersByTheWritersCount) {
    std::string file = path("ai.raw");
    ScopedEnv play("PORT_PLAY", "1");
    ScopedEnv dsp("PORT_DSP", file.c_str());
    std::vector<SoundFrame> frames = numbered_frames(1, 2000);
    testing::internal::CaptureStderr();
    for (int paced = 0; paced < 2; paced++) {
        sound_output_reset();
        port_ai_reset();
        ScopedEnv pace("PORT_AUDIO_TEST_PACE", paced ? "1" : nullptr);
        // 8000 Hz: the writer takes the first 2000 frames over about 0.12 s.
        port_os_ai_set_frequency(8000);
        EXPECT_EQ(port_os_ai_set_next_buffer(frames.data(), 8000), 0);
        EXPECT_EQ(port_os_ai_set_next_buffer(frames.data(), 8000), 0);
        double start = test_now();
        s32 third = port_os_ai_set_next_buffer(frames.data(), 8000);
        if (!paced) {
            // Without the test setting a full queue refuses at once.
            EXPECT_EQ(third, -1);
            EXPECT_EQ(port_ai_refused_count(), 1);
            continue;
        }
        // With it the call waits until the first buffer was taken.
        EXPECT_EQ(third, 0);
        EXPECT_GE(test_now() - start, 0.03);
        EXPECT_GE(audio_frames_consumed(), 2000u);
        EXPECT_EQ(port_ai_refused_count(), 0);
        EXPECT_EQ(port_os_ai_get_status(), PORT_AI_STATUS_FULL);
        // All three buffers are taken in time, and the queue empties.
        start = test_now();
        while (port_os_ai_get_status() != 0 && test_now() - start < 3.0) test_sleep(0.02);
        EXPECT_EQ(port_os_ai_get_status(), 0u);
        EXPECT_EQ(port_os_ai_get_length(), 0u);
        EXPECT_EQ(audio_frames_consumed(), 6000u);
    }
    sound_output_reset();
    port_ai_reset();
    testing::internal::GetCapturedStderr();
}

TEST_F(SoundTest, ReportGivesThePlayAndHelperLines) {
    TestPage page;
    ASSERT_TRUE(page.create(path("report.state"), 1024));
    page.page->frames_received = 5000;
    page.page->device_rate = 48000;
    page.page->delay_source = 4;
    page.page->underruns = 7;
    page.page->silence_frames = 640;
    sound.open = 1;
    sound.fifo = 1;
    sound.page = page.page;
    sound.total_written = 1000;
    sound.underruns = 3;
    sound.silence_frames = 192;
    sound.overruns = 2;
    sound.age_count = 4;
    sound.age_sum = 0.050;
    sound.age_max = 0.030;
    sound.dropped = 4;
    testing::internal::CaptureStderr();
    audio_report();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[audio] play mode: 1000 frames written, 3 underruns (192 frames of silence), 2 overruns\n"
              "[audio] helper: 5000 frames received, device at 48000 Hz, its delay from its blocking writes; 7 "
              "underruns (640 frames of silence)\n"
              "[audio] helper: the server read each block 12.5 ms (mean), 30.0 ms (max) after the AI played it\n"
              "[audio] play mode: 4 blocks dropped (the helper took nothing)\n");

    // Paced by the clock model at the end, no blocks timed, none dropped.
    sound.page = nullptr;
    sound.age_count = 0;
    sound.dropped = 0;
    testing::internal::CaptureStderr();
    audio_report();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[audio] play mode: 1000 frames written, 3 underruns (192 frames of silence), 2 overruns\n");
    sound.open = 0;

    const char* names[] = {"-", "SNDCTL_DSP_GETODELAY", "SNDCTL_DSP_GETOSPACE", "a clock model",
                           "its blocking writes", "-", "-"};
    for (u32 i = 0; i < 7; i++) EXPECT_STREQ(sound_delay_source_name(i == 6 ? 0xFFFFFFFFu : i), names[i]) << i;
}

}  // namespace
