// The audio helper's parts driven in this process: the page and its
// formula, the resampler and ring, the de-click ramps, the stand-in file's
// clock model, pacing into a reader's page, and the OSS set-up and server
// pipe through a fake device.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <sys/soundcard.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "helper.h"
#include "support/child.h"
#include "helper_reference.h"

namespace {

// A clock that moves only when the code sleeps or the test says so.
double fake_clock;
double fake_now() { return fake_clock; }
void fake_sleep(double s) { fake_clock += s; }

void fresh_helper() {
    helper_sys_reset();
    helper_settings_reset();
    helper_output_reset();
    helper_ring_reset();
    helper_writer_counts = HelperWriterCounts{};
    helper_page = nullptr;
    fake_clock = 1000;
}

void fresh_helper_with_fake_clock() {
    fresh_helper();
    helper_sys.now = fake_now;
    helper_sys.sleep_seconds = fake_sleep;
}

std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

std::vector<int16_t> noise_frames(size_t frames, uint32_t seed) {
    std::vector<int16_t> v(frames * 2);
    for (auto& s : v) {
        seed = seed * 1664525u + 1013904223u;
        s = (int16_t)(seed >> 16);
    }
    return v;
}

std::vector<int16_t> ring_contents() {
    std::vector<int16_t> v;
    for (uint32_t i = helper_ring.read_index; i != helper_ring.write_index; i++) {
        v.push_back(helper_ring.frames[i & (RING_FRAMES - 1)][0]);
        v.push_back(helper_ring.frames[i & (RING_FRAMES - 1)][1]);
    }
    return v;
}

}  // namespace

TEST(AudioHelperFormats, FramesAheadAndDelayNames) {
    struct Case {
        int rate, cushion, block, device, expect;
    } cases[] = {
        {22050, 40, 256, 48000, 882 + 117 + 257},  // the defaults: 1256
        {22050, 40, 256, 0, 882 + 256 + 257},      // no device rate: the stream's own
        {96000, 300, 4096, 8000, 28800 + 49152 + 257},
        {4000, 5, 64, 96000, 20 + 2 + 257},
    };
    for (const Case& c : cases)
        EXPECT_EQ(helper_frames_ahead(c.rate, c.cushion, c.block, c.device), (uint32_t)c.expect) << c.rate;
    EXPECT_STREQ(helper_delay_source_name(0), "-");
    EXPECT_STREQ(helper_delay_source_name(3), "a clock model");
    EXPECT_STREQ(helper_delay_source_name(4), "its blocking writes");
    EXPECT_STREQ(helper_delay_source_name(5), "-");
    EXPECT_EQ(device_fragment_word(256), 0x0002000a);
    EXPECT_EQ(device_fragment_word(257), 0x0002000b);
    EXPECT_EQ(device_fragment_word(64), 0x00020008);
}

TEST(AudioHelperFormats, PageIsCreatedWholeAndMappedOnlyWhenComplete) {
    fresh_helper();
    std::string dir = test_tmp_dir("helper_page");
    std::string fifo = dir + "/f";
    ASSERT_TRUE(helper_page_create(fifo.c_str()));
    std::string bytes = read_file(fifo + ".state");
    ASSERT_EQ(bytes.size(), 64u);
    EXPECT_EQ(bytes.substr(0, 4), "TSAS");
    uint32_t words[16];
    memcpy(words, bytes.data(), 64);
    EXPECT_EQ(words[8], 1256u);  // frames_ahead from the settings
    EXPECT_EQ(words[4], 0u);     // delay source "-" until a device is opened
    for (int i = 9; i < 16; i++) EXPECT_EQ(words[i], 0u);
    EXPECT_NE(helper_page_map_readonly((fifo + ".state").c_str()), nullptr);

    // A page file of another process is mapped only when it is a regular
    // file of 64 bytes or more with the magic.
    std::string short_page = dir + "/short.state", foreign = dir + "/foreign.state", link = dir + "/link.state";
    std::ofstream(short_page, std::ios::binary) << std::string("TSAS", 4) << std::string(28, '\0');
    std::ofstream(foreign, std::ios::binary) << std::string("XXXX", 4) << std::string(60, '\0');
    ASSERT_EQ(symlink((fifo + ".state").c_str(), link.c_str()), 0);
    EXPECT_EQ(helper_page_map_readonly(short_page.c_str()), nullptr);
    EXPECT_EQ(helper_page_map_readonly(foreign.c_str()), nullptr);
    EXPECT_EQ(helper_page_map_readonly(link.c_str()), nullptr);
    EXPECT_EQ(helper_page_map_readonly((dir + "/none.state").c_str()), nullptr);

    // The creator writes no page through a link or into a FIFO of that name.
    helper_page = nullptr;
    std::string fifo2 = dir + "/g";
    ASSERT_EQ(mkfifo((fifo2 + ".state").c_str(), 0644), 0);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(helper_page_create(fifo2.c_str()));
    EXPECT_FALSE(helper_page_create((dir + "/link").c_str()));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("(not a regular file): the game will use its clock model"), std::string::npos) << err;
    EXPECT_NE(err.find("link.state ("), std::string::npos) << err;
    EXPECT_EQ(helper_page, nullptr);

    // On a full disk the page is refused before it is mapped: a store into
    // a page without its block would end the helper with a bus error.
    helper_sys.reserve = [](int, off_t) { return ENOSPC; };
    std::string fifo3 = dir + "/full";
    testing::internal::CaptureStderr();
    EXPECT_FALSE(helper_page_create(fifo3.c_str()));
    err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "tamsel-audio: no " + fifo3 + ".state (No space left on device): the game will use its clock model\n");
    EXPECT_EQ(helper_page, nullptr);
    helper_sys_reset();
}

// "%s.state" and "%s.gaps" that do not fit the path buffer are refused, not
// cut: a cut name would make a page or list under another name.
TEST(AudioHelperFormats, DerivedPathsThatDoNotFitAreRefusedNotCut) {
    fresh_helper_with_fake_clock();
    const std::string dir = test_long_dir("helper_long_names", 4000);
    // 4092 characters: the path fits, the path with ".state" or ".gaps" not.
    const std::string name = dir + "/" + std::string(4092 - dir.size() - 1, 'f');
    testing::internal::CaptureStderr();
    EXPECT_FALSE(helper_page_create(name.c_str()));
    helper_settings.dsp_path = name.c_str();
    helper_settings.dsp_given = true;
    ASSERT_EQ(device_open(), 0);
    EXPECT_EQ(helper_output.gaps_file, nullptr);
    device_close();
    testing::internal::GetCapturedStderr();  // the lines are cut at 1024 bytes
    EXPECT_EQ(helper_page, nullptr);
    // Only the stand-in file itself.
    EXPECT_EQ(folder_names(dir), std::vector<std::string>{name.substr(dir.size() + 1)});
}

TEST(AudioHelperRing, ResamplesAcrossCallsAsOneStream) {
    struct Case {
        int rate, out_rate;
    } cases[] = {{22050, 48000}, {48000, 48000}, {96000, 8000}, {4000, 96000}, {32000, 44100}, {44100, 22050}};
    for (const Case& c : cases) {
        fresh_helper();
        helper_output.step = (uint32_t)((uint64_t)c.rate * 65536 / c.out_rate);
        std::vector<int16_t> in = noise_frames(1000, (uint32_t)c.rate);  // fits the ring at 4000 on 96000
        // Pieces of odd lengths, a piece of 0 among them.
        size_t at = 0;
        for (uint32_t n : {1u, 0u, 7u, 300u, 1u, 500u}) {
            ring_put(&in[2 * at], n);
            at += n;
        }
        ring_put(&in[2 * at], (uint32_t)(in.size() / 2 - at));
        EXPECT_EQ(ring_contents(), reference_resample(in, helper_output.step)) << c.rate << " on " << c.out_rate;
        EXPECT_EQ(helper_ring.frames_received, 1000u);
    }
}

TEST(AudioHelperRing, FirstFramesOfAnUpsampledStreamAndOneFrameCalls) {
    fresh_helper();
    helper_output.step = 30105;  // 22050 Hz on 48000 Hz
    int16_t two[4] = {0, 0, 1000, -1000};
    ring_put(two, 2);
    std::vector<int16_t> got = ring_contents();
    ASSERT_GE(got.size(), 4u);
    EXPECT_EQ(got[0], 0);
    EXPECT_EQ(got[2], 459);
    EXPECT_EQ(got[3], -460);  // toward minus infinity

    fresh_helper();
    helper_output.step = 786432;  // 96000 Hz on 8000 Hz: one output frame every twelve stream frames
    int produced_at[3] = {};
    int n = 0;
    for (int call = 0; call < 36; call++) {
        int16_t f[2] = {(int16_t)call, 0};
        uint32_t before = helper_ring.write_index;
        ring_put(f, 1);
        if (helper_ring.write_index != before && n < 3) produced_at[n++] = call;
    }
    EXPECT_EQ(helper_ring.write_index, 3u);
    EXPECT_EQ(produced_at[1] - produced_at[0], 12);
    EXPECT_EQ(produced_at[2] - produced_at[1], 12);
}

TEST(AudioHelperRing, TheReaderWaitsForRoom) {
    fresh_helper();
    helper_output.step = 30105;
    const uint32_t count = 100;
    const uint32_t need = (uint32_t)((uint64_t)count * 65536 / 30105) + 2;
    helper_ring.write_index = RING_FRAMES - need + 1;  // one frame short of the room
    std::vector<int16_t> in = noise_frames(count, 7);
    std::atomic<bool> done{false};
    std::thread reader([&] {
        ring_put(in.data(), count);
        done = true;
    });
    usleep(100 * 1000);
    EXPECT_FALSE(done.load());
    pthread_mutex_lock(&helper_ring.lock);
    helper_ring.read_index += 1;
    pthread_cond_signal(&helper_ring.space);
    pthread_mutex_unlock(&helper_ring.lock);
    reader.join();
    EXPECT_TRUE(done.load());
    EXPECT_EQ(helper_ring.frames_received, count);
}

TEST(AudioHelperWriter, RampInAndFadeOut) {
    struct Case {
        uint32_t n, fade_len, ramp_step, gain;
        bool restart;
    } cases[] = {
        {600, 144, 68, 0, false},     // 48000 Hz: full after 482 frames
        {300, 66, 148, 0, false},     // 22050 Hz: full after 222 frames
        {256, 144, 68, 32768, true},  // a short ring at full gain: the last 144 frames fade
        {100, 144, 68, 32768, true},  // less sound than a fade: all of it fades
        {400, 144, 68, 0, true},      // a ramp that is cut by a fade
    };
    for (const Case& c : cases) {
        std::vector<int16_t> frames(c.n * 2);
        for (uint32_t k = 0; k < c.n; k++) {
            frames[2 * k] = 20000;
            frames[2 * k + 1] = -20000;
        }
        // The expected frames, frame by frame.
        std::vector<int16_t> expect = frames;
        uint32_t g = c.gain;
        uint32_t ramp_end = c.restart ? (c.n > c.fade_len ? c.n - c.fade_len : 0) : c.n;
        uint32_t full_at = 0;
        for (uint32_t k = 0; k < ramp_end && g < 32768; k++) {
            g = std::min<uint32_t>(g + c.ramp_step, 32768);
            expect[2 * k] = (int16_t)((int32_t)(g * 20000) >> 15);
            expect[2 * k + 1] = (int16_t)((-(int32_t)g * 20000) >> 15);
            if (g == 32768 && full_at == 0) full_at = k + 1;
        }
        if (c.restart) {
            uint32_t len = c.n - ramp_end;
            for (uint32_t k = 0; k < len; k++) {
                int32_t gk = (int32_t)((uint64_t)(len - 1 - k) * g / len);
                expect[2 * (ramp_end + k)] = (int16_t)((gk * 20000) >> 15);
                expect[2 * (ramp_end + k) + 1] = (int16_t)((gk * -20000) >> 15);
            }
        }
        uint32_t gain = c.gain;
        writer_declick((int16_t(*)[2])frames.data(), c.n, c.restart, c.fade_len, c.ramp_step, &gain);
        EXPECT_EQ(frames, expect) << c.n << " " << c.restart;
        if (c.restart) {
            EXPECT_EQ(frames[2 * (c.n - 1)], 0);
        } else {
            EXPECT_EQ(gain, 32768u);
            EXPECT_EQ(frames[0], (int16_t)((c.ramp_step * 20000) >> 15));
        }
        if (c.n == 600) EXPECT_EQ(full_at, 482u);
        if (c.n == 300) EXPECT_EQ(full_at, 222u);
    }
}

TEST(AudioHelperDevice, StandInFileFillsTheModelledDevicesGapWithListedSilence) {
    fresh_helper_with_fake_clock();
    std::string dir = test_tmp_dir("helper_pace_file");
    std::string out = dir + "/out.raw";
    helper_settings.dsp_path = out.c_str();
    helper_settings.dsp_given = true;
    helper_settings.out_rate = 32768;  // whole frames per binary fraction of a second
    testing::internal::CaptureStderr();
    ASSERT_EQ(device_open(), 0);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("a stand-in file (ioctls skipped), paced as a 1,024-frame device at 32768 Hz; silence listed in " +
                       out + ".gaps"),
              std::string::npos)
        << err;
    static const int16_t sound[256][2] = {{1, 1}};

    // Four chunks go at once (the modelled device holds 1,024 frames), the
    // fifth waits for the model.
    double t0 = fake_clock;
    for (int i = 0; i < 4; i++) {
        device_pace_file();
        device_write_chunk(&sound[0][0], 256, false);
    }
    EXPECT_EQ(fake_clock, t0);
    device_pace_file();
    EXPECT_GT(fake_clock, t0);
    device_write_chunk(&sound[0][0], 256, false);

    // The writer stands still until the device has played everything and
    // 4,288 frames more: that much silence, in pieces of 256, each listed.
    uint64_t written = helper_output.frames_written;
    fake_clock = helper_output.model_time + (double)(written - helper_output.model_base) / 32768 + 0.130859375;
    device_pace_file();
    EXPECT_EQ(helper_output.frames_written, written + 4288);
    device_close();
    std::string gaps = read_file(out + ".gaps");
    std::string expect;
    for (int i = 0; i < 16; i++) expect += std::to_string(written + 256 * i) + " 256\n";
    expect += std::to_string(written + 4096) + " 192\n";
    EXPECT_EQ(gaps, expect);
    EXPECT_EQ(read_file(out).size(), (size_t)(written + 4288) * 4);
}

TEST(AudioHelperDevice, LargeChunksStillGoOnAStandInFile) {
    // A chunk larger than 1,024 frames must not wait for ever: the modelled
    // device holds one whole chunk then. A pacing that never ends stops the
    // test program here, its file kept small meanwhile.
    alarm(20);
    FileSizeLimit limit(1 << 20);
    fresh_helper_with_fake_clock();
    std::string dir = test_tmp_dir("helper_pace_big");
    std::string out = dir + "/out.raw";
    helper_settings.dsp_path = out.c_str();
    helper_settings.dsp_given = true;
    helper_settings.block = 4096;
    testing::internal::CaptureStderr();
    ASSERT_EQ(device_open(), 0);
    testing::internal::GetCapturedStderr();
    static const int16_t sound[4096][2] = {};
    for (int i = 0; i < 3; i++) {
        double before = fake_clock;
        device_pace_file();
        device_write_chunk(&sound[0][0], 4096, false);
        if (i > 0) EXPECT_NEAR(fake_clock - before, 4096.0 / 48000, 0.002);
    }
    device_close();
    alarm(0);
}

// A device or file that refuses a write ends the helper with status 1 and
// one line, instead of failing hundreds of times a second for ever.
TEST(AudioHelperDevice, AFailedWriteEndsTheHelperWithStatusOne) {
    fresh_helper_with_fake_clock();
    helper_output.output_kind = OUTPUT_FILE;
    helper_output.device_fd = open("/dev/null", O_RDONLY);  // every write fails
    helper_settings.dsp_path = "/dev/null";
    static const int16_t sound[256][2] = {};
    EXPECT_EXIT(device_write_chunk(&sound[0][0], 256, false), testing::ExitedWithCode(1),
                "^tamsel-audio: write to /dev/null failed: Bad file descriptor\n$");
    device_close();
}

TEST(AudioHelperDevice, PacingIntoAReadersPage) {
    fresh_helper_with_fake_clock();
    std::string dir = test_tmp_dir("helper_chained");
    std::string out = dir + "/out";
    helper_settings.dsp_path = out.c_str();
    // The reader's page: frames_ahead 0 (1024), nothing consumed.
    std::string page(64, '\0');
    memcpy(&page[0], "TSAS", 4);
    std::ofstream(out + ".state", std::ios::binary) << page;
    int p[2];
    ASSERT_EQ(pipe2(p, O_NONBLOCK), 0);
    fcntl(p[0], F_SETPIPE_SZ, 1 << 20);
    helper_output.output_kind = OUTPUT_FIFO;
    helper_output.device_fd = p[1];
    static const int16_t block[256][2] = {};

    testing::internal::CaptureStderr();
    double t0 = fake_clock;
    for (int i = 0; i < 4; i++) EXPECT_EQ(device_pace_chained(&block[0][0], 256), 256u * (i + 1));
    EXPECT_EQ(fake_clock, t0);  // 1,024 frames ahead of a count of 0 need no wait
    EXPECT_EQ(device_pace_chained(&block[0][0], 256), 1280u);
    EXPECT_GT(fake_clock - t0, 0.5);  // waited for the count, then gave up
    double t1 = fake_clock;
    EXPECT_EQ(device_pace_chained(&block[0][0], 256), 1536u);
    EXPECT_EQ(fake_clock, t1);  // blocking writes only from here
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(out + ": paced by the reader's count, as the game"), std::string::npos) << err;
    EXPECT_NE(err.find("the reader's count stood still for 0.5 s: blocking writes only from here"), std::string::npos);
    EXPECT_EQ(helper_output.frames_written, 1536u);
    close(p[0]);
    close(p[1]);

    // A page too short to hold its words is not used.
    fresh_helper();
    std::ofstream(out + ".state", std::ios::binary | std::ios::trunc) << std::string("TSAS", 4);
    helper_settings.dsp_path = out.c_str();
    helper_output.device_fd = open("/dev/null", O_WRONLY);
    testing::internal::CaptureStderr();
    device_pace_chained(&block[0][0], 0);
    err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(out + ": no state: blocking writes only"), std::string::npos) << err;
    close(helper_output.device_fd);
}

// ---- a fake OSS device: its descriptor is a real pipe, as a sound server's is

namespace {

struct FakeOss {
    int answer_rate = 44100;
    bool refuse_speed = false;
    int fragment = 0;
    int pipe_read = -1, pipe_write = -1;
} fake_oss;

HelperFileKind fake_kind(const char* path) {
    return strcmp(path, "/fake/dsp") == 0 ? HELPER_FILE_CHAR : HELPER_FILE_MISSING;
}
int fake_open(const char*, int, int) { return dup(fake_oss.pipe_write); }
int fake_ioctl(int, unsigned long request, void* arg) {
    int* v = (int*)arg;
    switch (request) {
    case SNDCTL_DSP_SETFRAGMENT: fake_oss.fragment = *v; return 0;
    case SNDCTL_DSP_SETFMT: return 0;
    case SNDCTL_DSP_CHANNELS: return 0;
    case SNDCTL_DSP_SPEED:
        if (fake_oss.refuse_speed) return -1;
        *v = fake_oss.answer_rate;
        return 0;
    case SNDCTL_DSP_GETODELAY: *v = 0; return 0;
    case SNDCTL_DSP_GETOSPACE: {
        audio_buf_info* b = (audio_buf_info*)arg;
        b->fragments = 2;
        b->fragstotal = 2;
        b->fragsize = 1024;
        b->bytes = 2048;
        return 0;
    }
    default: errno = ENOTTY; return -1;
    }
}
void no_lock() {}
int refuse_priority(int) { return EPERM; }

void use_fake_oss(int answer_rate, bool refuse_speed) {
    fresh_helper();
    fake_oss = FakeOss{};
    fake_oss.answer_rate = answer_rate;
    fake_oss.refuse_speed = refuse_speed;
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    fake_oss.pipe_read = p[0];
    fake_oss.pipe_write = p[1];
    helper_sys.file_kind = fake_kind;
    helper_sys.open_output = fake_open;
    helper_sys.dsp_ioctl = fake_ioctl;
    helper_sys.lock_memory = no_lock;
    helper_sys.set_fifo_priority = refuse_priority;
    helper_sys.set_nice = refuse_priority;
    helper_settings.dsp_path = "/fake/dsp";
    helper_settings.dsp_given = true;
}

}  // namespace

TEST(AudioHelperOss, SetUpTakesTheDevicesRateAndKnowsTheServersPipe) {
    struct Case {
        int answer;
        bool refuse;
        int out_rate;
        const char* message;
    } cases[] = {
        {44100, false, 44100, "/fake/dsp: OSS, S16_LE stereo, 44100 Hz, chunks of 256 frames; the shim says GETODELAY 0, "
                              "GETOSPACE 2 x 1024 (not used); it is the server's pipe: a chunk each time the server "
                              "has read the last one"},
        {7000, false, 48000, "/fake/dsp: OSS, S16_LE stereo, 48000 Hz"},
        {44100, true, 48000, "/fake/dsp refused a setting (format 16, channels 2, rate 48000)"},
    };
    for (const Case& c : cases) {
        use_fake_oss(c.answer, c.refuse);
        testing::internal::CaptureStderr();
        ASSERT_EQ(device_open(), 0);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        EXPECT_NE(err.find("the pipe holds 65536 bytes, not one page: chunks may queue in it"), std::string::npos);
        EXPECT_EQ(helper_settings.out_rate, c.out_rate);
        EXPECT_EQ(helper_output.step, (uint32_t)((uint64_t)22050 * 65536 / c.out_rate));
        EXPECT_EQ(fake_oss.fragment, 0x0002000a);
        EXPECT_EQ(helper_output.output_kind, OUTPUT_OSS);
        EXPECT_EQ(helper_output.delay_source, (uint32_t)DELAY_BLOCKING_WRITES);
        EXPECT_TRUE(helper_output.server_pipe);
        device_close();
        close(fake_oss.pipe_read);
        close(fake_oss.pipe_write);
    }
}

TEST(AudioHelperOss, ServerPipeGetsAChunkEachTimeItReadAndTheCountIsPublished) {
    use_fake_oss(44100, false);
    helper_settings.declick = false;
    std::string dir = test_tmp_dir("helper_server_pipe");
    ASSERT_TRUE(helper_page_create((dir + "/f").c_str()));
    testing::internal::CaptureStderr();
    ASSERT_EQ(device_open(), 0);
    close(fake_oss.pipe_write);  // the output holds its own copy

    // The whole stream is in the ring before the writer starts: no gap.
    std::vector<int16_t> in = noise_frames(4410, 99);
    ring_put(in.data(), 4410);
    std::vector<int16_t> expect = reference_resample(in, helper_output.step);

    std::vector<int16_t> heard;
    std::thread server([&] {
        int16_t buf[1024];
        for (;;) {
            usleep(1000);  // a server reads one chunk at a time, now and then
            ssize_t n = read(fake_oss.pipe_read, buf, sizeof buf);
            if (n <= 0) break;
            heard.insert(heard.end(), buf, buf + n / 2);
        }
    });
    // The stream has ended already, so that a slow start of this thread
    // cannot make the writer run short of it.
    helper_ring.finish = true;
    writer_start();
    writer_stop();
    device_close();
    server.join();
    close(fake_oss.pipe_read);
    testing::internal::GetCapturedStderr();

    ASSERT_GE(heard.size(), expect.size());
    EXPECT_EQ(std::vector<int16_t>(heard.begin(), heard.begin() + expect.size()), expect);
    for (size_t i = expect.size(); i < heard.size(); i++) ASSERT_EQ(heard[i], 0) << i;  // the last chunk's padding
    EXPECT_EQ(heard.size() % (256 * 2), 0u);
    EXPECT_EQ(strcmp(helper_priority_summary(), "writer normal (SCHED_FIFO and nice refused)"), 0)
        << helper_priority_summary();
    // Every device frame played, counted back at the stream's rate, but
    // never more than was received.
    uint64_t played = expect.size() / 2;
    EXPECT_EQ(helper_page->frames_consumed, (uint32_t)std::min<uint64_t>((played * helper_output.step) >> 16, 4410));
    EXPECT_EQ(helper_page->frames_received, 4410u);
    EXPECT_EQ(helper_page->device_rate, 44100u);
    EXPECT_EQ(helper_page->delay_source, (uint32_t)DELAY_BLOCKING_WRITES);
    EXPECT_EQ(helper_page->underruns, 0u);
    EXPECT_EQ(helper_page->updates, (uint32_t)(heard.size() / 512));
}

namespace {

// A clock for the writer's late turn: it jumps one second once the first
// chunk is out; the stream ends once the sound has started again (or, should
// it never, after 1,000,000 frames).
std::atomic<bool> late_jumped;
double late_clock_now() {
    if (!late_jumped && helper_output.frames_written >= 256) {
        late_jumped = true;
        fake_clock += 1.0;
    }
    if (helper_writer_counts.restarts > 0 || helper_output.frames_written >= 1000000) {
        pthread_mutex_lock(&helper_ring.lock);
        helper_ring.finish = true;
        pthread_mutex_unlock(&helper_ring.lock);
    }
    return fake_clock;
}

}  // namespace

TEST(AudioHelperWriter, ALateTurnWithoutTheCushionWaitsForItAndRampsIn) {
    // 48000 Hz, the cushion 1,920 frames: 2,000 frames start the sound; after
    // the first chunk the writer is a second late and the ring holds 1,744.
    fresh_helper_with_fake_clock();
    helper_sys.now = late_clock_now;
    late_jumped = false;
    std::string dir = test_tmp_dir("helper_late_turn");
    std::string out = dir + "/out.raw";
    helper_settings.dsp_path = out.c_str();
    helper_settings.dsp_given = true;
    helper_settings.rate = 48000;  // no resampling
    testing::internal::CaptureStderr();
    ASSERT_EQ(device_open(), 0);
    std::vector<int16_t> in(2000 * 2, 10000);
    ring_put(in.data(), 2000);
    writer_start();
    writer_stop();
    device_close();
    testing::internal::GetCapturedStderr();

    std::string bytes = read_file(out);
    std::vector<int16_t> file(bytes.size() / 2);
    memcpy(file.data(), bytes.data(), file.size() * 2);
    ASSERT_EQ(file[0], (int16_t)((68 * 10000) >> 15));  // the first ramp-in
    // The late turn goes back through a start: the ring holds less than the
    // cushion, so the sound comes back once it has stood still for 100 ms of
    // chunks, ramped in again, and plays to the end without an underrun.
    size_t first = 256 * 2;
    while (first < file.size() && file[first] == 0) first++;
    ASSERT_LT(first, file.size());
    EXPECT_EQ(file[first], (int16_t)((68 * 10000) >> 15)) << "frame " << first / 2;
    EXPECT_EQ(helper_writer_counts.restarts, 1u);
    EXPECT_EQ(helper_writer_counts.underruns, 0u);
}
