// Opening the output in play mode: which output PORT_DSP names, the rate it
// plays at, the device's settings, and the refusals.
#include <pthread.h>
#include <signal.h>
#include <sys/soundcard.h>
#include <termios.h>

#include "sound_fixture.h"

namespace {

struct OpenCase {
    const char* play;
    const char* dsp;  // "@file" names a fresh file in the test's folder
    u32 game_rate;
    int result;
    u32 output_rate;
    const char* log;  // a line the open logs ("@file" again the file)
};

std::string with_file(std::string text, const std::string& file) {
    size_t at = text.find("@file");
    if (at != std::string::npos) text.replace(at, 5, file);
    return text;
}

TEST_F(SoundTest, OpenChoosesTheOutputAndItsRate) {
    const OpenCase cases[] = {
        {nullptr, "@file", 22020, 0, 0, ""},
        {"0", "@file", 22020, 0, 0, ""},
        {"1", "none", 22020, 0, 22050, "[audio] play mode: PORT_DSP=none: silent\n"},
        {"1", "@file", 22020, 1, 22050,
         "[audio] play mode: @file (stand-in file, paced as a device), the game makes 22020 Hz, the device plays "
         "22050 Hz\n"},
        {"1", "@file", 22000, 1, 22000, "the device plays 22000 Hz\n"},
        {"1", "@file", 22100, 1, 22100, "the device plays 22100 Hz\n"},
        {"1", "@file", 22001, 1, 22050, "the device plays 22050 Hz\n"},
        {"1", "@file", 22099, 1, 22050, "the device plays 22050 Hz\n"},
    };
    std::string file = path("stand-in.raw");
    for (const OpenCase& c : cases) {
        sound_output_reset();
        ScopedEnv play("PORT_PLAY", c.play);
        ScopedEnv dsp("PORT_DSP", with_file(c.dsp, file).c_str());
        testing::internal::CaptureStderr();
        int result = audio_open_output(c.game_rate);
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, c.result) << c.dsp << " " << c.game_rate;
        EXPECT_EQ(sound.open, c.result);
        if (c.output_rate != 0) EXPECT_EQ(sound.rate, c.output_rate) << c.game_rate;
        if (c.log[0] == 0)
            EXPECT_EQ(log, "");
        else
            EXPECT_NE(log.find(with_file(c.log, file)), std::string::npos) << log;
        if (result) EXPECT_EQ(sound.plain, 1);
    }
}

TEST_F(SoundTest, OpenFailuresLeaveTheGameOnItsOwnTiming) {
    ScopedEnv play("PORT_PLAY", "1");
    {
        std::string missing = path("no-folder/dsp");
        ScopedEnv dsp("PORT_DSP", missing.c_str());
        testing::internal::CaptureStderr();
        EXPECT_EQ(audio_open_output(22050), 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "[audio] play mode: cannot open " + missing + " (No such file or directory): silent\n");
    }
    {
        sound_output_reset();
        std::string fifo = path("fifo");
        ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
        ScopedEnv dsp("PORT_DSP", fifo.c_str());
        testing::internal::CaptureStderr();
        EXPECT_EQ(audio_open_output(22050), 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "[audio] play mode: cannot open " + fifo +
                      " (No such device or address: no helper reads the FIFO): silent\n");
        EXPECT_EQ(sound.fifo, 0);
    }
    // Without an output a pause changes nothing and a wait returns at once.
    audio_set_paused(1);
    EXPECT_EQ(sound.paused, 0);
    audio_wait_consumed(1000);
}

// A sound device this machine lacks: /dev/null is a character device, and
// the fake answers its controls.
struct FakeDevice {
    std::vector<std::pair<unsigned long, int>> asked;
    unsigned long refuse = 0;
    int speed_answer = 0;
    int delay_bytes = 4096;
};
FakeDevice fake;

int fake_control(int fd, unsigned long request, int* value) {
    if (request != SNDCTL_DSP_GETODELAY) fake.asked.push_back({request, *value});
    if (request == fake.refuse) return -1;
    if (request == SNDCTL_DSP_SPEED && fake.speed_answer != 0) *value = fake.speed_answer;
    if (request == SNDCTL_DSP_GETODELAY) *value = fake.delay_bytes;
    return 0;
}

TEST_F(SoundTest, DeviceGetsItsSettingsInOrderAndPlaysAtTheRateItAnswers) {
    ScopedEnv play("PORT_PLAY", "1");
    ScopedEnv dsp("PORT_DSP", "/dev/null");
    sound_device_control = fake_control;
    fake = FakeDevice{};
    fake.speed_answer = 44100;
    testing::internal::CaptureStderr();
    ASSERT_EQ(audio_open_output(22020), 1);
    std::vector<std::pair<unsigned long, int>> expect = {
        {SNDCTL_DSP_SETFRAGMENT, 0x0004000A}, {SNDCTL_DSP_SETFMT, 16}, {SNDCTL_DSP_CHANNELS, 2}, {SNDCTL_DSP_SPEED, 22050}};
    EXPECT_EQ(fake.asked, expect);
    EXPECT_EQ(sound.rate, 44100u);
    EXPECT_EQ(sound.plain, 0);
    EXPECT_EQ(sound.fifo, 0);
    // The device reports 1024 frames queued: the writer adds no silence.
    test_sleep(0.05);
    EXPECT_EQ(audio_frames_queued(), 1024u);
    sound_output_reset();
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[audio] play mode: /dev/null, the game makes 22020 Hz, the device plays 44100 Hz\n"),
              std::string::npos)
        << log;
    // The writer asked for real-time priority and said what it got.
    EXPECT_NE(log.find("[audio] play mode: the writer thread "), std::string::npos) << log;

    // A refused setting stops the requests and is logged with the values
    // as they stand; the device is used all the same.
    fake = FakeDevice{};
    fake.refuse = SNDCTL_DSP_CHANNELS;
    testing::internal::CaptureStderr();
    ASSERT_EQ(audio_open_output(22020), 1);
    sound_output_reset();
    log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(fake.asked.size(), 3u);
    EXPECT_NE(log.find("[audio] play mode: /dev/null refused a setting (format 16, channels 2, rate 22050)\n"),
              std::string::npos)
        << log;
}

TEST_F(SoundTest, DeviceRunningDryGetsSilenceAndOneUnderrunPerSpell) {
    ScopedEnv play("PORT_PLAY", "1");
    ScopedEnv dsp("PORT_DSP", "/dev/null");
    sound_device_control = fake_control;
    fake = FakeDevice{};
    fake.delay_bytes = 0;  // it played everything
    testing::internal::CaptureStderr();
    ASSERT_EQ(audio_open_output(22050), 1);
    test_sleep(0.1);
    std::vector<SoundFrame> frames = numbered_frames(1, 300);
    audio_push_buffer(frames.data(), 300 * 4, 22050);
    test_sleep(0.1);
    pthread_mutex_lock(&sound.mutex);
    u64 underruns = sound.underruns, silence = sound.silence_frames;
    u32 written = sound.total_written;
    pthread_mutex_unlock(&sound.mutex);
    sound_output_reset();
    testing::internal::GetCapturedStderr();
    // One spell before the buffer, one after it; silence in steps of 64.
    EXPECT_EQ(underruns, 2u);
    EXPECT_GT(silence, 0u);
    EXPECT_EQ(silence % 64, 0u);
    // (The silence counter moves just before its frames are written.)
    EXPECT_LE(written, 300 + silence);
    EXPECT_GE(written + 64, 300 + silence);
}

TEST_F(SoundTest, ADeviceWhoseWritesFailIsStillTakenAtItsRate) {
    // Every write to /dev/full fails. The writer's count, by which the game
    // retires its buffers, must still move at the device's rate: the game
    // must not run faster than its sound would play.
    ScopedEnv play("PORT_PLAY", "1");
    ScopedEnv dsp("PORT_DSP", "/dev/full");
    sound_device_control = fake_control;
    fake = FakeDevice{};
    testing::internal::CaptureStderr();
    ASSERT_EQ(audio_open_output(22050), 1);
    std::vector<SoundFrame> frames = numbered_frames(1, 4096);
    double start = test_now();
    audio_push_buffer(frames.data(), 4096 * 4, 22050);
    while (audio_frames_consumed() < 4096 && test_now() - start < 3.0) test_sleep(0.002);
    double taken = test_now() - start;
    audio_report();
    sound_output_reset();
    std::string log = testing::internal::GetCapturedStderr();
    // 16 chunks of 256 frames: the last is taken once 15 have played,
    // 15 x 256 / 22050 = 0.174 s.
    EXPECT_GE(taken, 0.17);
    // The end report counts what the device took: nothing.
    EXPECT_NE(log.find("[audio] play mode: 0 frames written, "), std::string::npos) << log;
}

void no_op_signal(int) {}

// A blocking write into a full device returns early when a signal comes:
// with part of the chunk taken, or with EINTR and none of it. The stand-in
// device is a pseudo-terminal in raw mode (a character device whose writes
// block once the reading side holds 64 KB or so); the test fills it, signals
// the writer while it waits in its write, then reads everything: every
// frame must come out once, in order, and whole.
TEST_F(SoundTest, ADeviceWriteCutShortByASignalGoesOnWithTheRest) {
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    std::string device = ptsname(master);
    int slave = open(device.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    termios raw;
    ASSERT_EQ(tcgetattr(slave, &raw), 0);
    cfmakeraw(&raw);
    ASSERT_EQ(tcsetattr(slave, TCSANOW, &raw), 0);
    struct sigaction interrupt = {}, saved;
    interrupt.sa_handler = no_op_signal;  // no SA_RESTART: the write returns
    sigaction(SIGUSR2, &interrupt, &saved);

    ScopedEnv play("PORT_PLAY", "1");
    ScopedEnv dsp("PORT_DSP", device.c_str());
    sound_device_control = fake_control;
    fake = FakeDevice{};  // 1024 frames queued: no silence is added
    testing::internal::CaptureStderr();
    ASSERT_EQ(audio_open_output(22050), 1);
    ASSERT_EQ(sound.plain, 0);

    // Frames in until the writer stands in a write that the full device holds.
    const u32 kPiece = 4096;
    u32 pushed = 0, stuck_at = 0;
    double still_since = test_now();
    while (pushed < 400000 && test_now() - still_since < 0.3) {
        pthread_mutex_lock(&sound.mutex);
        u32 queued = sound.write_count - sound.read_count, read = sound.read_count;
        pthread_mutex_unlock(&sound.mutex);
        if (read != stuck_at) {
            stuck_at = read;
            still_since = test_now();
        }
        if (queued <= SOUND_RING_FRAMES - kPiece) {
            std::vector<SoundFrame> frames = numbered_frames(pushed, kPiece);
            audio_push_buffer(frames.data(), kPiece * 4, 22050);
            pushed += kPiece;
        }
        test_sleep(0.005);
    }
    ASSERT_LT(pushed, 400000u) << "the device never filled";
    for (int i = 0; i < 3; i++) {
        pthread_kill(sound.writer, SIGUSR2);
        test_sleep(0.1);
    }

    // Read until all has come, or nothing more comes for 3 s (a loaded
    // machine may hold the writer for a while).
    std::vector<u8> got;
    double quiet_since = test_now();
    while (test_now() - quiet_since < 3.0 && got.size() < (size_t)pushed * 4) {
        u8 buf[16384];
        pollfd p = {master, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) continue;
        got.insert(got.end(), buf, buf + n);
        quiet_since = test_now();
    }
    sound_output_reset();
    testing::internal::GetCapturedStderr();
    sigaction(SIGUSR2, &saved, nullptr);
    close(slave);
    close(master);

    ASSERT_EQ(got.size(), (size_t)pushed * 4);
    std::vector<SoundFrame> expect = numbered_frames(0, pushed);
    EXPECT_EQ(memcmp(got.data(), expect.data(), got.size()), 0);
}

}  // namespace
