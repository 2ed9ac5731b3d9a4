// The WAV capture of PORT_AUDIO_OUT, the PCM hash and the sound report,
// without an output (no play mode): every buffer pushed reaches the file.
#include <signal.h>
#include <sys/resource.h>

#include "sound_fixture.h"

namespace {

void expect_wav_header(const std::vector<u8>& f, u32 rate, u32 data_bytes) {
    ASSERT_GE(f.size(), 44u);
    EXPECT_EQ(memcmp(f.data(), "RIFF", 4), 0);
    EXPECT_EQ(le32(&f[4]), data_bytes + 36);
    EXPECT_EQ(memcmp(&f[8], "WAVEfmt ", 8), 0);
    EXPECT_EQ(le32(&f[16]), 16u);
    EXPECT_EQ(le16(&f[20]), 1u);  // PCM
    EXPECT_EQ(le16(&f[22]), 2u);
    EXPECT_EQ(le32(&f[24]), rate);
    EXPECT_EQ(le32(&f[28]), rate * 4);
    EXPECT_EQ(le16(&f[32]), 4u);
    EXPECT_EQ(le16(&f[34]), 16u);
    EXPECT_EQ(memcmp(&f[36], "data", 4), 0);
    EXPECT_EQ(le32(&f[40]), data_bytes);
}

TEST_F(SoundTest, CaptureHoldsEveryBufferBehindAValidHeaderAndTheReportSaysSo) {
    std::string wav = path("out.wav");
    ScopedEnv out("PORT_AUDIO_OUT", wav.c_str());
    std::vector<SoundFrame> a = numbered_frames(1, 735), b = numbered_frames(1000, 552);
    audio_push_buffer(a.data(), 735 * 4, 22020);
    // A length that is not whole frames loses its odd bytes.
    audio_push_buffer(b.data(), 552 * 4 + 3, 32000);
    testing::internal::CaptureStderr();
    audio_report();
    std::string log = testing::internal::GetCapturedStderr();

    std::vector<u8> f = read_file(wav);
    u32 bytes = (735 + 552) * 4;
    expect_wav_header(f, 22020, bytes);  // the first buffer's rate
    ASSERT_EQ(f.size(), 44 + bytes);
    EXPECT_EQ(memcmp(&f[44], a.data(), 735 * 4), 0);
    EXPECT_EQ(memcmp(&f[44 + 735 * 4], b.data(), 552 * 4), 0);
    EXPECT_NE(log.find("[audio] 5148 bytes of sound at 22020 Hz -> " + wav + "\n"), std::string::npos) << log;
    // No output ran: no play-mode lines.
    EXPECT_EQ(log.find("play mode"), std::string::npos) << log;
}

TEST_F(SoundTest, HeaderIsRewrittenEverySixHundredBuffersSoAKilledRunLeavesAValidFile) {
    std::string wav = path("long.wav");
    ScopedEnv out("PORT_AUDIO_OUT", wav.c_str());
    std::vector<SoundFrame> frames = numbered_frames(0, 16);
    for (int i = 0; i < 599; i++) audio_push_buffer(frames.data(), 64, 22050);
    // Before the 600th buffer the file on disk still says 0 bytes.
    expect_wav_header(read_file(wav), 22050, 0);
    audio_push_buffer(frames.data(), 64, 22050);
    std::vector<u8> f = read_file(wav);
    expect_wav_header(f, 22050, 600 * 64);
    EXPECT_EQ(f.size(), 44u + 600 * 64);
    // The capture goes on behind the rewritten header.
    audio_push_buffer(frames.data(), 64, 22050);
    EXPECT_EQ(read_file(wav).size(), 44u + 601 * 64);
}

TEST_F(SoundTest, UnwritableCaptureLogsOnceAndTheRunGoesOn) {
    std::string wav = path("missing-folder/out.wav");
    ScopedEnv out("PORT_AUDIO_OUT", wav.c_str());
    std::vector<SoundFrame> frames = numbered_frames(0, 16);
    testing::internal::CaptureStderr();
    audio_push_buffer(frames.data(), 64, 22050);
    audio_push_buffer(frames.data(), 64, 22050);
    audio_report();
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, "[audio] cannot write " + wav + "\n");
}

// A file size limit stands in for a full disk: a write past it stops short
// (EFBIG; SIGXFSZ ignored) as one on a full disk does (ENOSPC).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        old_signal_ = signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old_);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        ok_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        signal(SIGXFSZ, old_signal_);
    }
    bool ok() const { return ok_; }

private:
    rlimit old_;
    sighandler_t old_signal_;
    bool ok_ = false;
};

TEST_F(SoundTest, CaptureThatRunsOutOfRoomKeepsAHeaderThatCountsWhatTheFileHolds) {
    // Buffers of 64 frames (256 bytes) into a file that may grow to `room`
    // bytes (the limit holds for the captured log too: it must stay above
    // the log's length); data_bytes is what the header then says.
    struct Case {
        const char* what;
        rlim_t room;
        u32 data_bytes;
    } cases[] = {
        {"room for a buffer and 36.5 frames", 44 + 256 + 146, 256 + 144},
        {"room for whole buffers", 44 + 2 * 256, 2 * 256},
    };
    std::vector<SoundFrame> frames = numbered_frames(0, 64 * 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sound_output_reset();
        std::string wav = path("full.wav");
        unlink(wav.c_str());
        ScopedEnv out("PORT_AUDIO_OUT", wav.c_str());
        std::string log;
        {
            FileSizeLimit limit(c.room);
            ASSERT_TRUE(limit.ok());
            testing::internal::CaptureStderr();
            for (int i = 0; i < 4; i++) audio_push_buffer(frames.data() + 64 * i, 256, 22050);
            audio_report();
            log = testing::internal::GetCapturedStderr();
        }
        // The failure is told once, like a capture that cannot be opened.
        EXPECT_EQ(log, "[audio] cannot write " + wav + "\n");
        std::vector<u8> f = read_file(wav);
        expect_wav_header(f, 22050, c.data_bytes);
        ASSERT_EQ(f.size(), 44u + c.data_bytes);
        EXPECT_EQ(memcmp(&f[44], frames.data(), c.data_bytes), 0);
    }
}

TEST_F(SoundTest, RunWithoutBuffersLeavesAnEmptyWavAtTheInterfaceRate) {
    std::string wav = path("empty.wav");
    ScopedEnv out("PORT_AUDIO_OUT", wav.c_str());
    testing::internal::CaptureStderr();
    audio_report();
    std::string log = testing::internal::GetCapturedStderr();
    std::vector<u8> f = read_file(wav);
    expect_wav_header(f, 22050, 0);
    EXPECT_EQ(f.size(), 44u);
    EXPECT_NE(log.find("[audio] 0 bytes of sound at 22050 Hz -> " + wav + "\n"), std::string::npos) << log;
}

TEST_F(SoundTest, PcmHashFoldsOneWordPerFrameIntoTheReport) {
    ScopedEnv hash("PORT_AUDIO_HASH", "1");
    std::vector<SoundFrame> frames = numbered_frames(7, 100);
    audio_push_buffer(frames.data(), 100 * 4 + 2, 22050);
    u64 expect = 0x14650FB0739D0383ull;
    for (const SoundFrame& f : frames) {
        u32 word;
        memcpy(&word, &f, 4);
        expect = (expect ^ word) * 0x100000001B3ull;
    }
    EXPECT_EQ(sound.pcm_hash, expect);
    EXPECT_EQ(sound.pcm_bytes, 400u);
    EXPECT_EQ(sound.buffers, 1u);
}

}  // namespace
