// The output: an OSS device, a FIFO into another reader of the stream, or a
// stand-in file paced as a device with its silences listed beside it.
#include "helper.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/soundcard.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

HelperOutput helper_output;

// The stand-in file plays as a device whose buffer holds this many frames
// (or one whole chunk, when a chunk is larger).
constexpr uint64_t FILE_DEVICE_FRAMES = 1024;
// Silence that fills a gap of the modelled device goes in pieces this long.
constexpr uint64_t FILE_GAP_PIECE = 256;

void helper_output_reset() {
    helper_output = HelperOutput{};
    helper_output.device_fd = -1;
    helper_output.step = 65536;
}

int device_fragment_word(int block) {
    int bytes = block * 4;
    int n = 1;
    while ((1 << n) < bytes) n++;
    return 2 * 65536 + n;
}

HelperOutputKind device_kind() {
    switch (helper_sys.file_kind(helper_settings.dsp_path)) {
    case HELPER_FILE_CHAR: return OUTPUT_OSS;
    case HELPER_FILE_FIFO: return OUTPUT_FIFO;
    default: return OUTPUT_FILE;
    }
}

static void open_gaps_list(const char* path, char* gaps_path, size_t size) {
    if (!helper_path_with_suffix(gaps_path, size, path, ".gaps")) {
        snprintf(gaps_path, size, "(none: the path is too long)");
        return;
    }
    // O_NOFOLLOW and the regular-file check: the list is never written
    // through a link or into a device or FIFO of that name.
    int fd = open(gaps_path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) return;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ftruncate(fd, 0) != 0) {
        close(fd);
        return;
    }
    helper_output.gaps_file = fdopen(fd, "w");
    if (helper_output.gaps_file == nullptr) close(fd);
}

// Sets up the OSS device: fragments, format, channels, rate; reports what the
// device answered and whether its descriptor is a sound server's pipe.
static void oss_setup(const char* path) {
    HelperSettings& s = helper_settings;
    HelperOutput& o = helper_output;
    int fd = o.device_fd;
    o.fragment_word = device_fragment_word(s.block);
    int frag = o.fragment_word;
    helper_sys.dsp_ioctl(fd, SNDCTL_DSP_SETFRAGMENT, &frag);  // the answer does not matter

    int format = AFMT_S16_LE, channels = 2, speed = s.out_rate;
    if (helper_sys.dsp_ioctl(fd, SNDCTL_DSP_SETFMT, &format) != 0 ||
        helper_sys.dsp_ioctl(fd, SNDCTL_DSP_CHANNELS, &channels) != 0 ||
        helper_sys.dsp_ioctl(fd, SNDCTL_DSP_SPEED, &speed) != 0)
        helper_log("%s refused a setting (format %d, channels %d, rate %d)", path, format, channels, speed);
    if (format != AFMT_S16_LE || channels != 2)
        helper_log("%s took format %d, %d channels: the sound will be wrong", path, format, channels);
    if (speed >= 8000 && speed <= 96000) s.out_rate = speed;

    int odelay = -1;
    audio_buf_info space = {};
    helper_sys.dsp_ioctl(fd, SNDCTL_DSP_GETODELAY, &odelay);
    helper_sys.dsp_ioctl(fd, SNDCTL_DSP_GETOSPACE, &space);
    o.delay_source = DELAY_BLOCKING_WRITES;

    // Asked of the kernel itself: a preloaded OSS emulation wraps the C
    // library's calls and would answer for the sound server instead.
    int queued = -1;
    long pipe_size = syscall(SYS_fcntl, fd, F_GETPIPE_SZ);
    long rc = syscall(SYS_ioctl, fd, FIONREAD, &queued);
    o.server_pipe = rc == 0 && queued >= 0 && pipe_size > 0;
    helper_log("%s: OSS, S16_LE stereo, %d Hz, chunks of %d frames; the shim says GETODELAY %d, GETOSPACE %d x %d "
               "(not used); %s",
               path, s.out_rate, s.block, odelay, space.fragstotal, space.fragsize,
               o.server_pipe ? "it is the server's pipe: a chunk each time the server has read the last one"
                             : "not a pipe: the blocking writes keep time");
    if (o.server_pipe && pipe_size > 4096)
        helper_log("the pipe holds %d bytes, not one page: chunks may queue in it", (int)pipe_size);
    helper_sys.lock_memory();
}

int device_open() {
    HelperSettings& s = helper_settings;
    HelperOutput& o = helper_output;
    const char* path = s.dsp_path;
    HelperFileKind file = helper_sys.file_kind(path);
    // A stand-in file only where one was asked for: without --dsp a missing
    // device must not become a regular file growing without limit.
    if (!s.dsp_given && file != HELPER_FILE_CHAR && file != HELPER_FILE_FIFO) {
        helper_log("cannot open %s: %s", path, strerror(file == HELPER_FILE_MISSING ? ENOENT : ENODEV));
        return 1;
    }
    o.output_kind = file == HELPER_FILE_CHAR ? OUTPUT_OSS : file == HELPER_FILE_FIFO ? OUTPUT_FIFO : OUTPUT_FILE;
    int flags = O_WRONLY;
    if (o.output_kind == OUTPUT_FILE) flags |= O_CREAT | O_TRUNC;
    // A FIFO is opened without waiting for its reader: none there is an
    // error, not a wait without end.
    if (o.output_kind == OUTPUT_FIFO) flags |= O_NONBLOCK;
    o.device_fd = helper_sys.open_output(path, flags, 0644);
    if (o.device_fd < 0) {
        if (o.output_kind == OUTPUT_FIFO && errno == ENXIO)
            helper_log("cannot open %s: no process reads the FIFO", path);
        else
            helper_log("cannot open %s: %s", path, strerror(errno));
        return 1;
    }
    if (o.output_kind == OUTPUT_FIFO) {
        int fl = fcntl(o.device_fd, F_GETFL);
        if (fl >= 0) fcntl(o.device_fd, F_SETFL, fl & ~O_NONBLOCK);
    }
    if (s.out_rate == 0 || o.output_kind == OUTPUT_FIFO) s.out_rate = s.rate;

    if (o.output_kind == OUTPUT_OSS) {
        oss_setup(path);
    } else if (o.output_kind == OUTPUT_FIFO) {
        StreamHeader h = {HELPER_STREAM_MAGIC, (uint32_t)s.rate, 2, 16};
        if (device_write_all(&h, sizeof h) != 0) helper_exit(0);
        o.delay_source = DELAY_CLOCK_MODEL;
        helper_log("%s: a FIFO, the stream with its header at %d Hz", path, s.rate);
    } else {
        o.delay_source = DELAY_CLOCK_MODEL;
        char gaps_path[HELPER_PATH_MAX];
        open_gaps_list(path, gaps_path, sizeof gaps_path);
        helper_log("%s: a stand-in file (ioctls skipped), paced as a 1,024-frame device at %d Hz; silence listed in %s",
                   path, s.out_rate, gaps_path);
    }

    o.step = (uint32_t)((uint64_t)s.rate * 65536 / (uint64_t)s.out_rate);
    o.model_time = helper_sys.now();
    if (helper_page != nullptr) {
        helper_page_store(&helper_page->device_rate, (uint32_t)s.out_rate);
        helper_page_store(&helper_page->delay_source, o.delay_source);
    }
    return 0;
}

int device_write_all(const void* buf, size_t bytes) {
    const char* p = (const char*)buf;
    while (bytes > 0) {
        ssize_t n = write(helper_output.device_fd, p, bytes);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return -1;
        p += n;
        bytes -= (size_t)n;
    }
    return 0;
}

void device_write_chunk(const int16_t* frames, uint32_t count, bool silent) {
    HelperOutput& o = helper_output;
    if (silent && o.gaps_file != nullptr) {
        fprintf((FILE*)o.gaps_file, "%llu %u\n", (unsigned long long)o.frames_written, count);
        fflush((FILE*)o.gaps_file);
    }
    if (device_write_all(frames, (size_t)count * 4) != 0) {
        if (o.output_kind == OUTPUT_FIFO) helper_exit(0);  // its reader has gone
        // A device or file that refuses a write (a full disk, an I/O error)
        // takes no more: the run ends, not thousands of failures a minute.
        o.write_failures++;
        helper_log("write to %s failed: %s", helper_settings.dsp_path, strerror(errno));
        helper_exit(1);
    }
    o.frames_written += count;
}

void device_pace_file() {
    static const int16_t silence[FILE_GAP_PIECE][2] = {};
    HelperOutput& o = helper_output;
    const double rate = helper_settings.out_rate;
    const uint64_t block = (uint64_t)helper_settings.block;
    const uint64_t buffer = block > FILE_DEVICE_FRAMES ? block : FILE_DEVICE_FRAMES;
    for (;;) {
        double now = helper_sys.now();
        double elapsed = now - o.model_time;
        uint64_t position = o.model_base + (uint64_t)(elapsed * rate);
        uint64_t wait;
        if (position < o.frames_written) {
            wait = block + (o.frames_written - position);
        } else {
            if (position > o.frames_written && o.frames_written != 0) {
                uint64_t missing = position - o.frames_written;
                while (missing > 0) {
                    uint32_t piece = (uint32_t)(missing < FILE_GAP_PIECE ? missing : FILE_GAP_PIECE);
                    device_write_chunk(&silence[0][0], piece, true);
                    missing -= piece;
                }
            }
            o.model_base = o.frames_written;
            o.model_time = now;
            wait = block;
        }
        if (wait <= buffer) return;
        helper_sys.sleep_seconds((double)(wait - buffer) / rate + 0.0001);
    }
}

uint64_t device_pace_chained(const int16_t* frames, uint32_t count) {
    HelperOutput& o = helper_output;
    const char* path = helper_settings.dsp_path;
    if (!o.chained_tried) {
        o.chained_tried = true;
        char page_path[HELPER_PATH_MAX];
        if (helper_path_with_suffix(page_path, sizeof page_path, path, ".state"))
            o.chained_page = helper_page_map_readonly(page_path);
        helper_log("%s: %s", path,
                   o.chained_page != nullptr ? "paced by the reader's count, as the game" : "no state: blocking writes only");
    }
    if (o.chained_page != nullptr && !o.chained_given_up) {
        double start = helper_sys.now();
        for (;;) {
            uint32_t ahead = __atomic_load_n(&o.chained_page->frames_ahead, __ATOMIC_ACQUIRE);
            uint32_t consumed = __atomic_load_n(&o.chained_page->frames_consumed, __ATOMIC_ACQUIRE);
            if (ahead == 0) ahead = 1024;
            int32_t queued = (int32_t)((uint32_t)o.chained_count - consumed + count);
            if (queued <= (int32_t)ahead) break;
            if (helper_sys.now() - start > 0.5) {
                helper_log("the reader's count stood still for 0.5 s: blocking writes only from here");
                o.chained_given_up = true;
                break;
            }
            helper_sys.sleep_seconds(0.002);
        }
    }
    if (count > 0) device_write_chunk(frames, count, false);
    o.chained_count += count;
    return o.chained_count;
}

void device_close() {
    HelperOutput& o = helper_output;
    if (o.gaps_file != nullptr) fclose((FILE*)o.gaps_file);
    o.gaps_file = nullptr;
    if (o.device_fd >= 0) close(o.device_fd);
    o.device_fd = -1;
}
