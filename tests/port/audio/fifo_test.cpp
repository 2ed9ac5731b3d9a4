// The FIFO to tamsel-audio: the stream header and frames a reader gets,
// pacing by the state page the test writes as the helper would, the page's
// checks, the fall-back to the clock model and back, and a helper that stops
// reading.
#include <atomic>
#include <thread>

#include "sound_fixture.h"

namespace {

const char* const kStoodStill =
    "[audio] play mode: the helper's count stood still for 0.5 s: the clock model from here\n";

class FifoTest : public SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        fifo_path_ = path("sound.fifo");
        ASSERT_TRUE(fifo_.create(fifo_path_));
        setenv("PORT_PLAY", "1", 1);
        setenv("PORT_DSP", fifo_path_.c_str(), 1);
    }
    // Pushes `count` numbered frames in buffers of 512.
    void push(u32 first, u32 count) {
        std::vector<SoundFrame> frames = numbered_frames(first, count);
        for (u32 at = 0; at < count; at += 512) {
            u32 n = count - at < 512 ? count - at : 512;
            audio_push_buffer(frames.data() + at, n * 4, 22020);
        }
    }
    // Opens the output on a state page whose target is `frames_ahead`; the
    // log from here is captured.
    void open_paced(TestPage* page, u32 frames_ahead) {
        ASSERT_TRUE(page->create(fifo_path_ + ".state", frames_ahead));
        testing::internal::CaptureStderr();
        ASSERT_EQ(audio_open_output(22020), 1);
    }
    // Frames the reader got after the 16-byte header.
    u32 frames_got() const { return fifo_.got.size() < 16 ? 0 : (u32)(fifo_.got.size() - 16) / 4; }

    std::string fifo_path_;
    TestFifo fifo_;
};

TEST_F(FifoTest, ReaderGetsTheHeaderThenTheFramesPacedByThePageTarget) {
    struct {
        u32 frames_ahead, target;
    } cases[] = {{512, 512}, {200, 1024}, {9000, 1024}, {8192, 8192}};
    for (auto c : cases) {
        sound_output_reset();
        fifo_.drain(0.02);  // what the last case's writer left in the pipe
        fifo_.got.clear();
        TestPage page;
        ASSERT_TRUE(page.create(fifo_path_ + ".state", c.frames_ahead));
        testing::internal::CaptureStderr();
        ASSERT_EQ(audio_open_output(22020), 1);
        EXPECT_NE(testing::internal::GetCapturedStderr().find(
                      " (FIFO to tamsel-audio, paced by its device count), the game makes 22020 Hz, the device plays "
                      "22050 Hz\n"),
                  std::string::npos);
        push(0, 2048);
        // The helper consumed nothing: the writer stops at the target.
        u32 expect = c.target < 2048 ? c.target : 2048;
        ASSERT_TRUE(fifo_.read_until(16 + expect * 4, 2.0)) << c.frames_ahead << ": " << frames_got();
        fifo_.drain(0.15);
        EXPECT_EQ(frames_got(), expect) << c.frames_ahead;

        const u8* h = fifo_.got.data();
        EXPECT_EQ(memcmp(h, "TSAU", 4), 0);
        EXPECT_EQ(le32(h + 4), 22050u);
        EXPECT_EQ(le32(h + 8), 2u);
        EXPECT_EQ(le32(h + 12), 16u);
        std::vector<SoundFrame> sent = numbered_frames(0, expect);
        EXPECT_EQ(memcmp(h + 16, sent.data(), expect * 4), 0);

        if (c.target < 2048) {
            // The helper consumes 256: exactly 256 more may go.
            page.consume(256);
            ASSERT_TRUE(fifo_.read_until(16 + (expect + 256) * 4, 2.0)) << frames_got();
            fifo_.drain(0.1);
            EXPECT_EQ(frames_got(), expect + 256) << c.frames_ahead;
        }
        // What the writer took is what the audio interface retires by.
        EXPECT_GE(audio_frames_consumed(), frames_got());
    }
}

TEST_F(FifoTest, StandingCountFallsBackToTheClockModelAndAMovingOneResumesPacing) {
    TestPage page;
    ASSERT_NO_FATAL_FAILURE(open_paced(&page, 256));
    push(0, 4096);
    // 256 frames go at once; the rest wait on the page for 0.5 s, then the
    // clock model paces them (1024 ahead at 22,050 Hz).
    ASSERT_TRUE(fifo_.read_until(16 + 256 * 4, 1.0));
    ASSERT_TRUE(fifo_.read_until(16 + 4096 * 4, 3.0)) << frames_got();
    EXPECT_EQ(sound.page, nullptr);
    EXPECT_EQ(sound.fallback_consumed, 0u);
    // The helper's count moves: the page paces again.
    page.consume(300);
    test_sleep(0.1);
    EXPECT_EQ(sound.page, sound.page_map);
    sound_output_reset();
    std::string log = testing::internal::GetCapturedStderr();
    const char* moves = "[audio] play mode: the helper's count moves again: paced by it\n";
    ASSERT_NE(log.find(kStoodStill), std::string::npos) << log;
    EXPECT_EQ(log.find(kStoodStill), log.rfind(kStoodStill)) << log;
    EXPECT_NE(log.find(moves), std::string::npos) << log;
    EXPECT_EQ(log.find(moves), log.rfind(moves)) << "said once, when pacing resumes\n" << log;
    EXPECT_EQ(log.find("stopped for"), std::string::npos) << log;
}

// The writer's clock for the sleep test, moved by the test alone.
std::atomic<u64> sleep_clock_ns{0};
double sleep_clock() { return (double)sleep_clock_ns.load() * 1e-9; }

// Moves the writer's clock on by `seconds` in steps of `step`, each held
// for 25 ms of real time: the writer, which looks every 20 ms, sees a smooth
// clock.
void walk_sleep_clock(double seconds, double step = 0.05) {
    for (double done = 0.0; done < seconds - 1e-9; done += step) {
        sleep_clock_ns += (u64)(step * 1e9);
        test_sleep(0.025);
    }
}

TEST_F(FifoTest, ASystemSleepIsNoStandstillOfTheHelper) {
    sleep_clock_ns = 1000000000000ull;
    sound_clock = sleep_clock;
    TestPage page;
    ASSERT_NO_FATAL_FAILURE(open_paced(&page, 256));
    push(0, 1024);
    // The first 256 frames go; the next block waits on the helper's count.
    ASSERT_TRUE(fifo_.read_until(16 + 256 * 4, 1.0));
    test_sleep(0.1);
    // Two sleeps of 5 s, each followed by 0.3 s of a standing count: the
    // count's half second starts again after each sleep.
    for (int sleep = 0; sleep < 2; sleep++) {
        sleep_clock_ns += 5000000000ull;
        test_sleep(0.1);
        walk_sleep_clock(0.3);
        EXPECT_EQ(sound.page, sound.page_map) << sleep;
    }
    // A count that then stands for more than 0.5 s hands pacing to the
    // clock model. Small steps: a writer kept waiting by a loaded machine
    // still sees no gap of a sleep.
    double start = test_now();
    while (sound.page != nullptr && test_now() - start < 10.0) walk_sleep_clock(0.01, 0.01);
    EXPECT_EQ(sound.page, nullptr);
    sound_output_reset();
    std::string log = testing::internal::GetCapturedStderr();
    const char* stopped = "[audio] play mode: the writer was stopped for 5.";
    ASSERT_NE(log.find(stopped), std::string::npos) << log;
    EXPECT_EQ(log.find("stopped for"), log.rfind("stopped for")) << log;
    ASSERT_NE(log.find(kStoodStill), std::string::npos) << log;
    EXPECT_EQ(log.find(kStoodStill), log.rfind(kStoodStill)) << log;
}

TEST_F(FifoTest, PageIsUsedOnlyWhenWholeAndMarkedAndItsPathFits) {
    struct {
        const char* what;
        off_t size;
        u32 magic;
    } cases[] = {{"short", 32, SOUND_PAGE_MAGIC}, {"empty", 0, SOUND_PAGE_MAGIC}, {"unmarked", 64, 0x12345678}};
    const char* no_page = " (FIFO to tamsel-audio, no <FIFO>.state: paced by the clock model)";
    for (auto c : cases) {
        sound_output_reset();
        TestPage page;
        ASSERT_TRUE(page.create(fifo_path_ + ".state", 512, c.magic, c.size));
        testing::internal::CaptureStderr();
        ASSERT_EQ(audio_open_output(22020), 1) << c.what;
        EXPECT_NE(testing::internal::GetCapturedStderr().find(no_page), std::string::npos) << c.what;
        EXPECT_EQ(sound.page_map, nullptr) << c.what;
        EXPECT_EQ(sound.page, nullptr) << c.what;
    }
    // The clock model paces the FIFO: a buffer still arrives whole.
    push(0, 1500);
    ASSERT_TRUE(fifo_.read_until(16 + 1500 * 4, 2.0)) << frames_got();

    // A FIFO whose "<FIFO>.state" would pass 511 characters: the page path
    // is refused, not cut to a file that happens to exist.
    sound_output_reset();
    std::string deep = dir_;
    while (deep.size() < 300) {
        deep += "/" + std::string(60, 'd');
        mkdir(deep.c_str(), 0755);
    }
    std::string name = std::string(512 - 6 - deep.size() - 1, 'f');
    std::string long_fifo = deep + "/" + name;  // 506 characters: with ".state", 512
    ASSERT_EQ(long_fifo.size() + 6, 512u);
    TestFifo second;
    ASSERT_TRUE(second.create(long_fifo));
    TestPage full, cut;
    ASSERT_TRUE(full.create(long_fifo + ".state", 512));
    ASSERT_TRUE(cut.create(long_fifo + ".stat", 512));
    ScopedEnv dsp("PORT_DSP", long_fifo.c_str());
    testing::internal::CaptureStderr();
    ASSERT_EQ(audio_open_output(22020), 1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(no_page), std::string::npos);
    EXPECT_EQ(sound.page_map, nullptr);
}

TEST_F(FifoTest, StatePageThatIsAFifoIsRefusedWithoutBlocking) {
    // "<FIFO>.state" made a FIFO (by mistake or on purpose): opening it for
    // reading must not wait for a writer. Should the open wait, a rescuer
    // opens the other end after 2 s, so the test fails instead of hanging.
    std::string state = fifo_path_ + ".state";
    ASSERT_EQ(mkfifo(state.c_str(), 0644), 0);
    std::atomic<bool> opened{false};
    std::thread rescuer([&] {
        double end = test_now() + 2.0;
        while (!opened && test_now() < end) test_sleep(0.01);
        while (!opened) {
            int fd = open(state.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                close(fd);
                return;
            }
            test_sleep(0.01);
        }
    });
    double start = test_now();
    testing::internal::CaptureStderr();
    int result = audio_open_output(22020);
    std::string log = testing::internal::GetCapturedStderr();
    opened = true;
    rescuer.join();
    EXPECT_LT(test_now() - start, 1.0);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(sound.page_map, nullptr);
    EXPECT_NE(log.find("no <FIFO>.state: paced by the clock model"), std::string::npos) << log;
}

TEST_F(FifoTest, HelperThatStopsReadingLosesBlocksAfterOneSecondWithOneLine) {
    // No page: the clock model paces; a high rate makes it quick. The
    // reader never reads, so the pipe fills.
    testing::internal::CaptureStderr();
    ASSERT_EQ(audio_open_output(192000), 1);
    int pipe_bytes = fcntl(fifo_.fd, F_GETPIPE_SZ);
    ASSERT_GT(pipe_bytes, 0);
    u32 frames = (u32)pipe_bytes / 4 + 3 * 256;  // fills the pipe, then three blocks that cannot go
    for (u32 at = 0; at < frames; at += 1024) {
        // Never more than the ring holds.
        while (at - audio_frames_consumed() > 4096) test_sleep(0.01);
        push(at, frames - at < 1024 ? frames - at : 1024);
    }
    double start = test_now();
    while (sound.dropped < 2 && test_now() - start < 5.0) test_sleep(0.05);
    u64 dropped = sound.dropped;
    sound_output_reset();
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_GE(dropped, 2u);
    const char* line = "[audio] play mode: the helper took nothing for 1 s: samples dropped\n";
    ASSERT_NE(log.find(line), std::string::npos) << log;
    EXPECT_EQ(log.find(line), log.rfind(line)) << log;
    EXPECT_EQ(log.find("closed the FIFO"), std::string::npos) << log;
}

TEST_F(FifoTest, ClosedFifoSilencesTheOutputAndTheClockModelPacesOn) {
    TestPage page;
    ASSERT_NO_FATAL_FAILURE(open_paced(&page, 1024));
    push(0, 256);
    ASSERT_TRUE(fifo_.read_until(16 + 256 * 4, 1.0));
    close(fifo_.fd);
    fifo_.fd = -1;
    push(256, 2048);
    // The writer goes on taking from the ring at the clock model's pace.
    double start = test_now();
    while (audio_frames_consumed() < 2304 && test_now() - start < 3.0) test_sleep(0.02);
    EXPECT_EQ(audio_frames_consumed(), 2304u);
    EXPECT_EQ(sound.fd, -1);
    EXPECT_EQ(sound.page, nullptr);
    sound_output_reset();
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[audio] play mode: the helper closed the FIFO (Broken pipe): silent from here\n"),
              std::string::npos)
        << log;
}

TEST_F(FifoTest, AHelperThatCatchesUpAfterDroppedBlocksPacesTheStreamAgain) {
    // Frames ahead 256: one dropped block counted as queued would hold every
    // later block back.
    TestPage page;
    ASSERT_NO_FATAL_FAILURE(open_paced(&page, 256));
    // The helper reads nothing: 256 frames go on its count, the rest on the
    // clock model once the count stood still, until the pipe is full; then
    // a block is dropped.
    push(0, 4096);
    double start = test_now();
    while (sound.dropped < 1 && test_now() - start < 5.0) test_sleep(0.02);
    ASSERT_GE(sound.dropped, 1u);
    // The helper comes back and keeps up: it plays every frame it reads at
    // once. The rest of the ring reaches it paced by its count, with no
    // second standstill.
    start = test_now();
    while (test_now() - start < 1.5) {
        fifo_.drain(0.01);
        page.consume(frames_got());
    }
    u64 dropped = sound.dropped;
    EXPECT_EQ(sound.page, sound.page_map);
    sound_output_reset();
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(frames_got() + dropped * SOUND_CHUNK_FRAMES, 4096u) << log;
    ASSERT_NE(log.find(kStoodStill), std::string::npos) << log;
    EXPECT_EQ(log.find(kStoodStill), log.rfind(kStoodStill)) << log;
}

}  // namespace
