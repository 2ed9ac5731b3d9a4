// The sound output's devices and pacing, and the sound report.
//
// In play mode the writer thread's pieces go to one of four outputs, chosen
// by PORT_DSP: the OSS device (/dev/dsp), the FIFO of tamsel-audio with its
// state page "<FIFO>.state", a plain file, or nowhere ("none"). Every piece
// waits until the output holds no more than a target number of frames, so
// the game, whose audio interface retires buffers by the writer's count,
// runs at the speed the listener hears. How much an output still holds is
// known from the helper's page (its consumed count), from the device
// (SNDCTL_DSP_GETODELAY), or else from a clock model: frames played since a
// base time at the output's rate.
#include <fcntl.h>
#include <linux/futex.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/soundcard.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "audio/audio_output.h"
#include "audio/rsp_hle/audio_hle.h"
#include "audio/sound_output.h"
#include "port_ai.h"
#include "port_os.h"

enum : u32 {
    SOUND_FRAGMENTS = 0x0004000A,  // 4 fragments of 2^10 bytes: the device's own buffer paces its writes
    SOUND_FORMAT_S16_LE = 16,
    SOUND_PIPE_BYTES = 4096,
    SOUND_RATE_NEAR_22050_LOW = 22001,
    SOUND_RATE_NEAR_22050_HIGH = 22099,
    SOUND_RATE_22050 = 22050,
    SOUND_FUTEX_WAIT_NS = 20000000,
    SOUND_POLL_MS = 20,
};
// A gap between two passes longer than this means the process was stopped
// (a system sleep), not that the helper stopped reading.
static const double SOUND_STOP_GAP = 0.25;
static const double SOUND_STANDSTILL = 0.5;  // the helper's count stood still this long: the clock model
static const double SOUND_FIFO_PATIENCE = 1.0;
static const double SOUND_POLL_SLEEP = 0.0021;
static const double SOUND_SLEEP_MARGIN = 0.0001;
static const double SOUND_FAILED_WRITE_PAUSE = 0.005;

static const SoundFrame sound_silence[SOUND_CHUNK_FRAMES] = {};

static int sound_ioctl(int fd, unsigned long request, int* value) { return ioctl(fd, request, value); }
SoundDeviceControl sound_device_control = sound_ioctl;

// ---- Small helpers ----

double sound_monotonic_now() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}
SoundClock sound_clock = sound_monotonic_now;

double sound_now() { return sound_clock(); }

// Sleeps to an absolute time on the monotonic clock, so a signal only
// resumes the sleep and never shortens or lengthens it.
void sound_sleep(double seconds) {
    if (seconds <= 0.0) return;
    timespec until;
    clock_gettime(CLOCK_MONOTONIC, &until);
    long long ns = (long long)until.tv_nsec + (long long)(seconds * 1e9);
    until.tv_sec += (time_t)(ns / 1000000000);
    until.tv_nsec = (long)(ns % 1000000000);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

u32 sound_page_word(const SoundStatePage* page, const u32* word) {
    // The helper stores behind a full barrier; reading behind one sees every
    // store it made before this word.
    __sync_synchronize();
    return *(const volatile u32*)word;
}

const char* sound_delay_source_name(u32 index) {
    static const char* const names[] = {"-", "SNDCTL_DSP_GETODELAY", "SNDCTL_DSP_GETOSPACE", "a clock model",
                                        "its blocking writes"};
    return index < sizeof(names) / sizeof(names[0]) ? names[index] : "-";
}

bool sound_path_with_suffix(char* out, const char* path, const char* suffix) {
    size_t a = strlen(path), b = strlen(suffix);
    out[0] = 0;
    // A cut path would name another file: refuse it whole.
    if (a + b > SOUND_PATH_CHARS) return false;
    memcpy(out, path, a);
    memcpy(out + a, suffix, b + 1);
    return true;
}

// The model counts every frame handed over (a failed write still takes its
// playing time); the report only those the output took.
static void sound_count_written(u32 count, u32 taken) {
    sound.model_written += count;
    pthread_mutex_lock(&sound.mutex);
    sound.total_written += taken;
    pthread_mutex_unlock(&sound.mutex);
}

void sound_close_output() {
    if (sound.fd >= 0) close(sound.fd);
    sound.fd = -1;
    if (sound.page_map != nullptr) munmap((void*)sound.page_map, SOUND_PAGE_BYTES);
    sound.page_map = sound.page = nullptr;
}

// ---- Opening ----

// The helper's page "<FIFO>.state", mapped read-only and shared, or null.
static const SoundStatePage* sound_map_page(const char* fifo) {
    char path[SOUND_PATH_CHARS + 1];
    if (!sound_path_with_suffix(path, fifo, ".state")) return nullptr;
    // O_NONBLOCK: a FIFO or device of that name is refused below instead of
    // holding the open (and the game's sound) until someone writes to it.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    // Only the helper's regular file is a page; a file shorter than the page
    // would fault at the first read past its end.
    struct stat st;
    void* map = MAP_FAILED;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= (off_t)SOUND_PAGE_BYTES)
        map = mmap(nullptr, SOUND_PAGE_BYTES, PROT_READ, MAP_SHARED, fd, 0);
    close(fd);  // the mapping stays
    if (map == MAP_FAILED) return nullptr;
    const SoundStatePage* page = (const SoundStatePage*)map;
    if (sound_page_word(page, &page->magic) != SOUND_PAGE_MAGIC) {
        munmap(map, SOUND_PAGE_BYTES);
        return nullptr;
    }
    return page;
}

static void sound_open_fifo(const char* path) {
    sound.fifo = 1;
    // Non-blocking: the open fails at once (ENXIO) when no helper reads the
    // FIFO, and a helper that stops reading never blocks the writer.
    sound.fd = open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (sound.fd < 0) return;
    // A small pipe keeps the latency in the helper's hands; the kernel may
    // round the size, and any size works.
    fcntl(sound.fd, F_SETPIPE_SZ, (int)SOUND_PIPE_BYTES);
    sound.page_map = sound_map_page(path);
    sound.page = sound.page_map;
}

static void sound_open_other(const char* path) {
    sound.fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    struct stat st;
    if (sound.fd >= 0 && fstat(sound.fd, &st) == 0 && !S_ISCHR(st.st_mode)) sound.plain = 1;
}

// Format, channels and rate, stopping at the first refusal; the device is
// then used with whatever it accepted.
static void sound_set_up_device(const char* path) {
    int fragments = (int)SOUND_FRAGMENTS;
    sound_device_control(sound.fd, SNDCTL_DSP_SETFRAGMENT, &fragments);
    int format = SOUND_FORMAT_S16_LE, channels = 2, rate = (int)sound.rate;
    if (sound_device_control(sound.fd, SNDCTL_DSP_SETFMT, &format) < 0 ||
        sound_device_control(sound.fd, SNDCTL_DSP_CHANNELS, &channels) < 0 ||
        sound_device_control(sound.fd, SNDCTL_DSP_SPEED, &rate) < 0) {
        port_log("[audio] play mode: %s refused a setting (format %d, channels %d, rate %d)\n", path, format, channels,
                 rate);
        return;
    }
    if (rate > 0) sound.rate = (u32)rate;
}

static const char* sound_mode_text() {
    if (sound.plain) return " (stand-in file, paced as a device)";
    if (!sound.fifo) return "";
    if (sound.page != nullptr) return " (FIFO to tamsel-audio, paced by its device count)";
    return " (FIFO to tamsel-audio, no <FIFO>.state: paced by the clock model)";
}

int audio_open_output(u32 rate) {
    const char* dsp = port_getenv("PORT_DSP");
    if (port_env_int("PORT_PLAY", 0) <= 0) return 0;
    sound.test_pace = port_env_int("PORT_AUDIO_TEST_PACE", 0) != 0;
    // The game asks for 22,020 Hz; devices know 22,050.
    sound.rate = rate >= SOUND_RATE_NEAR_22050_LOW && rate <= SOUND_RATE_NEAR_22050_HIGH ? SOUND_RATE_22050 : rate;
    if (dsp != nullptr && strcmp(dsp, "none") == 0) {
        port_log("[audio] play mode: PORT_DSP=none: silent\n");
        return 0;
    }
    const char* path = dsp != nullptr && dsp[0] != 0 ? dsp : "/dev/dsp";
    sound.path = path;
    struct stat st;
    if (path == dsp && stat(path, &st) == 0 && S_ISFIFO(st.st_mode))
        sound_open_fifo(path);
    else if (path != dsp)
        sound.fd = open(path, O_WRONLY | O_CLOEXEC);
    else
        sound_open_other(path);
    if (sound.fd < 0) {
        int err = errno;
        port_log("[audio] play mode: cannot open %s (%s%s): silent\n", path, strerror(err),
                 sound.fifo && err == ENXIO ? ": no helper reads the FIFO" : "");
        sound.fifo = 0;
        return 0;
    }
    if (!sound.fifo && !sound.plain) sound_set_up_device(path);
    sound.model_start = sound_now();
    if (!sound_start_writer()) {
        port_log("[audio] play mode: no writer thread: silent\n");
        sound_close_output();
        return 0;
    }
    port_log("[audio] play mode: %s%s, the game makes %u Hz, the device plays %d Hz\n", path, sound_mode_text(),
             (unsigned)rate, (int)sound.rate);
    sound.open = 1;
    return 1;
}

// ---- How much the output holds ----

u32 audio_clock_model_queued(double now) {
    double elapsed = now - sound.model_start;
    u64 played = sound.model_base + (elapsed > 0.0 ? (u64)(elapsed * (double)sound.rate) : 0);
    if (played <= sound.model_written) return (u32)(sound.model_written - played);
    // The model ran dry. A file is read later as if it had played in real
    // time, so the gap is filled with silence; after a stop of minutes (a
    // system sleep) one second of it says as much as the whole gap would.
    if (sound.model_written > 0 && sound.plain) {
        u64 gap = played - sound.model_written;
        if (gap > sound.rate) gap = sound.rate;
        for (u64 filled = 0; filled < gap;) {
            u32 n = gap - filled < SOUND_CHUNK_FRAMES ? (u32)(gap - filled) : SOUND_CHUNK_FRAMES;
            ssize_t bytes = (ssize_t)n * SOUND_FRAME_BYTES;
            if (write(sound.fd, sound_silence, (size_t)bytes) != bytes) break;
            filled += n;
        }
        pthread_mutex_lock(&sound.mutex);
        sound.silence_frames += gap;
        pthread_mutex_unlock(&sound.mutex);
        sound.model_written += gap;
    }
    sound.model_start = now;
    sound.model_base = sound.model_written;
    return 0;
}

u32 audio_frames_queued() {
    if (sound.page != nullptr) {
        // The helper's count can only cover the frames that reached it.
        u32 sent = (u32)(sound.model_written - sound.dropped_frames);
        s32 queued = (s32)(sent - sound_page_word(sound.page, &sound.page->frames_consumed));
        return queued > 0 ? (u32)queued : 0;
    }
    if (!sound.fifo && !sound.plain && sound.fd >= 0) {
        int bytes = 0;
        if (sound_device_control(sound.fd, SNDCTL_DSP_GETODELAY, &bytes) == 0)
            return bytes > 0 ? (u32)bytes / SOUND_FRAME_BYTES : 0;
    }
    return audio_clock_model_queued(sound_now());
}

// ---- Writing ----

void audio_fifo_write(const void* block, size_t bytes) {
    double window = sound_now(), last_poll = window;
    const char* reason = nullptr;
    while (sound.fd >= 0) {
        ssize_t n = write(sound.fd, block, bytes);
        if (n == (ssize_t)bytes) return;
        if (n >= 0) {
            reason = "short write";
            break;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            reason = strerror(errno);
            break;
        }
        double now = sound_now();
        // A stop of the whole process is not the helper's fault.
        if (now - last_poll > SOUND_STOP_GAP) window = now;
        if (now - window >= SOUND_FIFO_PATIENCE) {
            if (sound.dropped++ == 0) port_log("[audio] play mode: the helper took nothing for 1 s: samples dropped\n");
            return;
        }
        pollfd p = {sound.fd, POLLOUT, 0};
        poll(&p, 1, SOUND_POLL_MS);
        last_poll = sound_now();
    }
    if (reason == nullptr) return;
    port_log("[audio] play mode: the helper closed the FIFO (%s): silent from here\n", reason);
    close(sound.fd);
    sound.fd = -1;
    sound.page = nullptr;
    sound.model_base = sound.model_written;
    sound.model_start = sound_now();
}

// Waits up to 20 ms for the helper's count to leave `seen`.
static void sound_futex_wait(const u32* word, u32 seen) {
    timespec timeout = {0, SOUND_FUTEX_WAIT_NS};  // relative, on the monotonic clock
    if (syscall(SYS_futex, word, FUTEX_WAIT, seen, &timeout, nullptr, 0) == 0) return;
    if (errno == ETIMEDOUT || errno == EAGAIN || errno == EINTR) return;
    port_log("[audio] play mode: futex wait refused (%s): the count is read every 2 ms\n", strerror(errno));
    sound.futex_refused = 1;
}

static void sound_count_block_age(double now, u32 queued) {
    // Blocks that waited in the ring through a stop say nothing of the helper.
    if (now - sound.take_time >= SOUND_STOP_GAP) return;
    double age = (now - sound.take_time) + (double)queued / sound.rate;
    sound.age_count++;
    sound.age_sum += age;
    if (age > sound.age_max) sound.age_max = age;
}

static u32 sound_target(const SoundStatePage* page) {
    if (page == nullptr) return SOUND_TARGET_FRAMES;
    u32 ahead = sound_page_word(page, &page->frames_ahead);
    return ahead >= SOUND_TARGET_MIN && ahead <= SOUND_TARGET_MAX ? ahead : SOUND_TARGET_FRAMES;
}

// Holds the writer until the FIFO or file has room for `count` more frames.
static void sound_wait_for_room(u32 count) {
    double previous = sound_now(), still_since = previous;
    u32 last_seen = sound.page != nullptr ? sound_page_word(sound.page, &sound.page->frames_consumed) : 0;
    while (!sound.quit) {
        double now = sound_now();
        const SoundStatePage* page = sound.page;
        u32 seen = 0, queued;
        if (page != nullptr) {
            seen = sound_page_word(page, &page->frames_consumed);
            queued = audio_frames_queued();
        } else {
            queued = audio_clock_model_queued(now);
        }
        u32 target = sound_target(page);
        if (queued + count <= target) {
            if (page != nullptr) sound_count_block_age(now, queued);
            return;
        }
        if (now - previous > SOUND_STOP_GAP) {
            if (sound.stop_messages++ == 0)
                port_log("[audio] play mode: the writer was stopped for %.1f s (a sleep): goes on\n", now - previous);
            still_since = now;
        }
        previous = now;
        double excess = (double)(queued + count - target) / sound.rate;
        if (page == nullptr) {
            sound_sleep(excess + SOUND_SLEEP_MARGIN);
            continue;
        }
        if (seen != last_seen) {
            last_seen = seen;
            still_since = now;
        }
        if (now - still_since > SOUND_STANDSTILL) {
            port_log("[audio] play mode: the helper's count stood still for 0.5 s: the clock model from here\n");
            sound.model_start = now;
            sound.model_base = sound.model_written;
            sound.fallback_consumed = seen;
            sound.page = nullptr;
            return;
        }
        if (!sound.futex_refused)
            sound_futex_wait(&page->frames_consumed, seen);
        else if (excess > 0.002)
            sound_sleep(SOUND_POLL_SLEEP);
        else
            sound_sleep(excess + SOUND_SLEEP_MARGIN);
    }
}

// Writes the chunk whole to the device or file; returns the bytes that
// could not be written. A blocking write that a signal cuts short (EINTR, or
// part of the chunk taken) goes on with the rest: dropping it would lose
// sound, and a part that ends inside a frame would put every later sample
// out of step.
static size_t sound_write_whole(size_t bytes) {
    const u8* at = (const u8*)sound.chunk;
    while (bytes > 0) {
        ssize_t n = write(sound.fd, at, bytes);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        at += n;
        bytes -= (size_t)n;
    }
    return bytes;
}

void audio_paced_write(u32 count) {
    size_t bytes = (size_t)count * SOUND_FRAME_BYTES;
    size_t left = 0;
    if (sound.fifo || sound.plain) {
        sound_wait_for_room(count);
        if (sound.fifo) {
            u64 dropped = sound.dropped;
            bool open = sound.fd >= 0;
            audio_fifo_write(sound.chunk, bytes);
            if (sound.dropped != dropped) sound.dropped_frames += count;
            if (sound.dropped != dropped || !open || sound.fd < 0) left = bytes;
        } else if ((left = sound_write_whole(bytes)) != 0)
            sound_sleep(SOUND_FAILED_WRITE_PAUSE);
    } else {
        // A device: its own buffer of 4 x 1024 bytes paces the blocking write.
        if (sound.model_written == sound.model_base) sound.model_start = sound_now();
        // A failed write still takes the playing time of what it could not
        // write: the count the game retires its buffers by must not run
        // ahead of the sound.
        left = sound_write_whole(bytes);
        if (left != 0) sound_sleep((double)left / SOUND_FRAME_BYTES / sound.rate);
    }
    sound_count_written(count, count - (u32)((left + SOUND_FRAME_BYTES - 1) / SOUND_FRAME_BYTES));
}

// ---- The report ----

static void sound_report_helper() {
    const SoundStatePage* page = sound.page;
    if (page != nullptr)
        port_log("[audio] helper: %u frames received, device at %u Hz, its delay from %s; %u underruns (%u frames of "
                 "silence)\n",
                 sound_page_word(page, &page->frames_received), sound_page_word(page, &page->device_rate),
                 sound_delay_source_name(sound_page_word(page, &page->delay_source)),
                 sound_page_word(page, &page->underruns), sound_page_word(page, &page->silence_frames));
    if (sound.age_count > 0)
        port_log("[audio] helper: the server read each block %.1f ms (mean), %.1f ms (max) after the AI played it\n",
                 sound.age_sum * 1000.0 / (double)sound.age_count, sound.age_max * 1000.0);
    if (sound.dropped > 0)
        port_log("[audio] play mode: %lu blocks dropped (the helper took nothing)\n", (unsigned long)sound.dropped);
}

void audio_report() {
    if (sound.open) port_play_report_lost();
    audio_hle_report(sound.buffers, sound.pcm_hash, sound.pcm_bytes);
    // A run that never gave a buffer still leaves the file it was asked
    // for: a valid WAV holding no sound, at the audio interface's rate.
    if (!sound.capture_tried) sound_capture_open(port_os_ai_set_frequency(0));
    if (sound.capture != nullptr) {
        bool written = audio_wav_header(sound.capture, sound.capture_rate, sound.capture_bytes);
        fclose(sound.capture);
        sound.capture = nullptr;
        if (written)
            port_log("[audio] %u bytes of sound at %u Hz -> %s\n", sound.capture_bytes, sound.capture_rate,
                     sound.capture_path);
        else
            port_log("[audio] cannot write %s\n", sound.capture_path);
    }
    if (!sound.open) return;
    pthread_mutex_lock(&sound.mutex);
    unsigned long written = sound.total_written, underruns = (unsigned long)sound.underruns;
    unsigned long silence = (unsigned long)sound.silence_frames, overruns = (unsigned long)sound.overruns;
    pthread_mutex_unlock(&sound.mutex);
    port_log("[audio] play mode: %lu frames written, %lu underruns (%lu frames of silence), %lu overruns\n", written,
             underruns, silence, overruns);
    if (sound.fifo) sound_report_helper();
}
