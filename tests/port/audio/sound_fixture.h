// Shared set-up of the sound output tests: settings, a fresh output, the
// helper's side of a FIFO (its reader and its state page) and file reading.
#pragma once

#include <fcntl.h>
#include <linux/futex.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio/audio_output.h"
#include "audio/sound_output.h"
#include "support/child.h"
#include "support/scoped_env.h"

// Every test starts and ends with a fresh output; the settings the output
// reads are unset unless the test sets them.
class SoundTest : public testing::Test {
protected:
    void SetUp() override {
        port_fpu_enable_flush_to_zero();
        sound_output_reset();
        dir_ = test_tmp_dir(std::string("sound_") + testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    void TearDown() override {
        sound_output_reset();
        sound_device_control = saved_control_;
        sound_clock = saved_clock_;
    }
    std::string path(const char* name) const { return dir_ + "/" + name; }

    std::string dir_;
    ScopedEnv play_{"PORT_PLAY", nullptr}, dsp_{"PORT_DSP", nullptr}, out_{"PORT_AUDIO_OUT", nullptr},
        hash_{"PORT_AUDIO_HASH", nullptr}, pace_{"PORT_AUDIO_TEST_PACE", nullptr};
    SoundDeviceControl saved_control_ = sound_device_control;
    SoundClock saved_clock_ = sound_clock;
};

inline std::vector<u8> read_file(const std::string& path) {
    std::vector<u8> bytes;
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr) return bytes;
    u8 buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    fclose(f);
    return bytes;
}

inline u32 le32(const u8* p) { return p[0] | p[1] << 8 | p[2] << 16 | (u32)p[3] << 24; }
inline u32 le16(const u8* p) { return p[0] | p[1] << 8; }

inline double test_now() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

inline void test_sleep(double seconds) { usleep((useconds_t)(seconds * 1e6)); }

// Stereo frames whose samples tell their index apart.
inline std::vector<SoundFrame> numbered_frames(u32 first, u32 count) {
    std::vector<SoundFrame> frames(count);
    for (u32 i = 0; i < count; i++) frames[i] = SoundFrame{(s16)(first + i), (s16)-(s32)(first + i)};
    return frames;
}

// The helper's state page: a 64-byte file mapped for writing, as
// tamsel-audio keeps it.
struct TestPage {
    SoundStatePage* page = nullptr;
    bool create(const std::string& path, u32 frames_ahead, u32 magic = SOUND_PAGE_MAGIC, off_t size = 64) {
        int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || ftruncate(fd, size) != 0) return false;
        if (size >= 64) page = (SoundStatePage*)mmap(nullptr, 64, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        close(fd);
        if (page == MAP_FAILED) page = nullptr;
        if (page == nullptr) return size < 64;
        page->frames_ahead = frames_ahead;
        __sync_synchronize();
        page->magic = magic;
        return true;
    }
    void consume(u32 frames) {
        __sync_synchronize();
        page->frames_consumed = frames;
        syscall(SYS_futex, &page->frames_consumed, FUTEX_WAKE, 0x7FFFFFFF, nullptr, nullptr, 0);
    }
    ~TestPage() {
        if (page != nullptr) munmap(page, 64);
    }
};

// The reading end of a FIFO, opened first (without blocking) so that the
// output's non-blocking open for writing finds a reader.
struct TestFifo {
    int fd = -1;
    std::vector<u8> got;
    bool create(const std::string& path) {
        unlink(path.c_str());
        if (mkfifo(path.c_str(), 0644) != 0) return false;
        fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
        return fd >= 0;
    }
    // Reads whatever arrives within `seconds`.
    void drain(double seconds) {
        double end = test_now() + seconds;
        for (;;) {
            u8 buf[4096];
            ssize_t n = read(fd, buf, sizeof(buf));
            if (n > 0) {
                got.insert(got.end(), buf, buf + n);
                continue;
            }
            double left = end - test_now();
            if (left <= 0) return;
            pollfd p = {fd, POLLIN, 0};
            poll(&p, 1, (int)(left * 1000) + 1);
        }
    }
    // Reads until `bytes` have arrived, for at most `seconds`.
    bool read_until(size_t bytes, double seconds) {
        double end = test_now() + seconds;
        while (got.size() < bytes && test_now() < end) drain(0.01);
        return got.size() >= bytes;
    }
    ~TestFifo() {
        if (fd >= 0) close(fd);
    }
};
