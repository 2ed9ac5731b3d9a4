// FIFO mode: the state page, the stream header, the reader loop and the ring
// with its linear resampler.
#include "helper.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

HelperRing helper_ring;
int helper_fifo_fd = -1;

// ring_put takes the stream in pieces this long, so that the room a piece
// needs always fits the ring and the 16.16 phase stays within 32 bits.
constexpr uint32_t RING_PUT_PIECE = 1024;

void helper_ring_reset() {
    HelperRing& r = helper_ring;
    r.write_index = r.read_index = 0;
    r.finish = false;
    r.frames_received = 0;
    r.phase = 65536;
    r.last_left = r.last_right = 0;
    pthread_mutex_init(&r.lock, nullptr);
    pthread_cond_init(&r.space, nullptr);
}

uint32_t ring_resample(const int16_t* in, uint32_t count, uint32_t step, uint32_t* phase, int16_t* last,
                       int16_t (*out)[2]) {
    uint32_t produced = 0;
    uint32_t p = *phase;
    for (uint32_t i = p >> 16; i < count; i = p >> 16) {
        int64_t f = p & 0xFFFF;
        const int16_t* prev = i == 0 ? last : in + 2 * (i - 1);
        const int16_t* cur = in + 2 * i;
        for (int c = 0; c < 2; c++) {
            // An arithmetic shift: rounds toward minus infinity.
            out[produced][c] = (int16_t)(prev[c] + (((int64_t)(cur[c] - prev[c]) * f) >> 16));
        }
        produced++;
        p += step;
    }
    *phase = p - count * 65536u;
    if (count > 0) {
        last[0] = in[2 * (count - 1)];
        last[1] = in[2 * (count - 1) + 1];
    }
    return produced;
}

static void ring_put_piece(const int16_t* frames, uint32_t count) {
    HelperRing& r = helper_ring;
    const uint32_t step = helper_output.step;
    uint32_t need = step == 65536 ? count : (uint32_t)((uint64_t)count * 65536 / step) + 2;

    pthread_mutex_lock(&r.lock);
    while (RING_FRAMES - (r.write_index - r.read_index) < need) pthread_cond_wait(&r.space, &r.lock);
    uint32_t start = r.write_index;
    pthread_mutex_unlock(&r.lock);

    // The slots from write_index on are the reader's alone: the writer reads
    // only below write_index.
    // The smallest step, a 4000 Hz stream on a 96000 Hz device, makes at
    // most 24.01 device frames of one stream frame.
    static int16_t produced_frames[RING_PUT_PIECE * 25 + 2][2];
    const int16_t(*src)[2];
    uint32_t produced;
    if (step == 65536) {
        src = (const int16_t(*)[2])frames;
        produced = count;
    } else {
        int16_t last[2] = {r.last_left, r.last_right};
        produced = ring_resample(frames, count, step, &r.phase, last, produced_frames);
        r.last_left = last[0];
        r.last_right = last[1];
        src = produced_frames;
    }
    for (uint32_t k = 0; k < produced; k++) {
        uint32_t slot = (start + k) & (RING_FRAMES - 1);
        r.frames[slot][0] = src[k][0];
        r.frames[slot][1] = src[k][1];
    }

    pthread_mutex_lock(&r.lock);
    r.write_index += produced;
    r.frames_received += count;
    uint64_t received = r.frames_received;
    pthread_mutex_unlock(&r.lock);
    if (helper_page != nullptr) helper_page_store(&helper_page->frames_received, (uint32_t)received);
}

void ring_put(const int16_t* frames, uint32_t count) {
    while (count > 0) {
        uint32_t n = count < RING_PUT_PIECE ? count : RING_PUT_PIECE;
        ring_put_piece(frames, n);
        frames += 2 * n;
        count -= n;
    }
}

// Reads up to `want` bytes, continuing after short and interrupted reads;
// returns the bytes read (fewer at the end of the stream or on an error).
static size_t read_fully(int fd, uint8_t* buf, size_t want) {
    size_t got = 0;
    while (got < want) {
        ssize_t n = read(fd, buf + got, want - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += (size_t)n;
    }
    return got;
}

static uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }

int stream_run_fifo(const char* fifo_path) {
    HelperSettings& s = helper_settings;
    helper_ring_reset();
    helper_output_reset();
    // Only a FIFO carries the game's stream: a folder or a file of that
    // name is refused before anything is made beside it.
    struct stat st;
    if (stat(fifo_path, &st) != 0) {
        helper_log("cannot open %s: %s", fifo_path, strerror(errno));
        return 1;
    }
    if (!S_ISFIFO(st.st_mode)) {
        helper_log("cannot open %s: not a FIFO", fifo_path);
        return 1;
    }
    char page_path[HELPER_PATH_MAX];
    bool page_new = helper_path_with_suffix(page_path, sizeof page_path, fifo_path, ".state") &&
                    lstat(page_path, &st) != 0 && errno == ENOENT;
    helper_page_create(fifo_path);

    // Waits for the game to open the FIFO: the helper is started first.
    int fd;
    do fd = open(fifo_path, O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        helper_log("cannot open %s: %s", fifo_path, strerror(errno));
        if (page_new && helper_page != nullptr) unlink(page_path);
        return 1;
    }
    helper_fifo_fd = fd;

    alignas(4) static uint8_t buf[4096];
    size_t pending = read_fully(fd, buf, 16);
    if (pending == 16 && le32(buf) == HELPER_STREAM_MAGIC) {
        uint32_t rate = le32(buf + 4), channels = le32(buf + 8), bits = le32(buf + 12);
        if (rate >= 4000 && rate <= 96000) s.rate = (int)rate;
        if (channels != 2 || bits != 16)
            helper_log("header: %u channels, %u bits: taken as stereo 16-bit", channels, bits);
        pending = 0;
    } else {
        helper_log("no header: the stream is taken as stereo 16-bit at %d Hz", s.rate);
        if (pending == 0) {
            close(fd);
            return 0;
        }
    }

    // Looked at before the open: opening a FIFO would wait for a reader and
    // then put a header into a stream that is not ours.
    if (device_kind() == OUTPUT_FIFO) {
        helper_log("%s: copying into a FIFO is not supported", s.dsp_path);
        close(fd);
        return 2;
    }
    int status = device_open();
    if (status != 0) {
        close(fd);
        return status;
    }
    uint32_t ahead = helper_frames_ahead(s.rate, s.cushion_ms, s.block, s.out_rate);
    if (helper_page != nullptr) helper_page_store(&helper_page->frames_ahead, ahead);
    if (helper_output.output_kind == OUTPUT_OSS) priority_raise(19, "reader");
    helper_log("the stream at %d Hz, the device at %d Hz; cushion %d ms, the game keeps %u frames (%.1f ms) ahead of "
               "the server's reads%s",
               s.rate, s.out_rate, s.cushion_ms, ahead, ahead * 1000.0 / s.rate, s.mute ? "; muted" : "");
    writer_start();

    for (;;) {
        ssize_t n = read(fd, buf + pending, sizeof buf - pending);
        if (n == 0 || (n < 0 && errno != EINTR)) break;
        if (n > 0) pending += (size_t)n;
        uint32_t frames = (uint32_t)(pending / 4);
        ring_put((const int16_t*)buf, frames);
        size_t rest = pending % 4;
        memmove(buf, buf + frames * 4, rest);
        pending = rest;
    }
    // A stream shorter than its 16 first bytes leaves them here, whole
    // frames included; an incomplete last frame is dropped.
    if (pending >= 4) ring_put((const int16_t*)buf, (uint32_t)(pending / 4));

    writer_stop();
    pthread_mutex_lock(&helper_ring.lock);
    unsigned long long received = helper_ring.frames_received;
    pthread_mutex_unlock(&helper_ring.lock);
    const HelperWriterCounts& c = helper_writer_counts;
    helper_log("end of stream: %llu frames from the FIFO at %d Hz, played at %d Hz; %lu underruns (%lu frames of "
               "silence after the first sound, %lu restarts after a gap); the delay from %s",
               received, s.rate, s.out_rate, (unsigned long)c.underruns, (unsigned long)c.silence_frames,
               (unsigned long)c.restarts, helper_delay_source_name(helper_output.delay_source));
    const char* summary = helper_priority_summary();
    helper_log("the ring at each chunk: short %lu, under 10 ms %lu, 10-20 ms %lu, 20-40 ms %lu, more %lu; the cushion "
               "at the end %d ms; priority: %s",
               (unsigned long)c.ring_levels[0], (unsigned long)c.ring_levels[1], (unsigned long)c.ring_levels[2],
               (unsigned long)c.ring_levels[3], (unsigned long)c.ring_levels[4], s.cushion_ms,
               summary[0] != 0 ? summary : "normal");
    device_close();
    helper_fifo_fd = -1;
    close(fd);
    return 0;
}
