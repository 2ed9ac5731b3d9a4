// The writer thread: takes chunks from the ring and writes them to the
// output, silence when the ring cannot supply one, with de-click ramps, a
// cushion before each start and the state page's counts after each chunk.
#include "helper.h"

#include <cerrno>
#include <poll.h>
#include <sys/ioctl.h>

HelperWriterCounts helper_writer_counts;

static pthread_t writer_thread;

// A turn this much later than the previous one restarts the sound with a
// ramp (the process was stopped, or the device stalled).
constexpr double WRITER_LATE_SECONDS = 0.25;
// An underrun whose data came back sooner than this grows the cushion.
constexpr double WRITER_SHORT_GAP_SECONDS = 0.3;

// These index ring_levels, so their order must match the way that array is read.
enum { LEVEL_SHORT, LEVEL_UNDER_10MS, LEVEL_10_20MS, LEVEL_20_40MS, LEVEL_MORE };

// The gain is a fraction of 32768: 16384 turns a sample of 1000 into 500. Full gain times the
// lowest sample still fits 32 bits.
static void scale_frame(int16_t* frame, uint32_t gain) {
    frame[0] = (int16_t)(((int32_t)gain * frame[0]) >> 15);
    frame[1] = (int16_t)(((int32_t)gain * frame[1]) >> 15);
}

// Ramps in frames [from, to) while the gain is below full; returns where it stopped.
static void ramp_in(int16_t (*frames)[2], uint32_t from, uint32_t to, uint32_t ramp_step, uint32_t* gain) {
    for (uint32_t k = from; k < to && *gain < 32768; k++) {
        *gain = *gain + ramp_step < 32768 ? *gain + ramp_step : 32768;
        scale_frame(frames[k], *gain);
    }
}

// Here restart means that this chunk is the last before silence, so its end fades out. A ramp in
// carries on from chunk to chunk through gain; the fade leaves gain alone, and the next start sets
// it anew.
void writer_declick(int16_t (*frames)[2], uint32_t n, bool restart, uint32_t fade_len, uint32_t ramp_step,
                    uint32_t* gain) {
    if (!restart) {
        ramp_in(frames, 0, n, ramp_step, gain);
        return;
    }
    uint32_t fade_from = 0;
    // With n = 512 and fade_len = 144, frames 0 to 367 may still ramp in and the last 144 fade. A
    // shorter chunk fades over its whole length.
    if (n > fade_len) {
        fade_from = n - fade_len;
        ramp_in(frames, 0, fade_from, ramp_step, gain);
    }
    // Starts just below the current gain; the last frame is 0.
    uint32_t len = n - fade_from;
    // For len = 144 at full gain the factors run from 32540 down to 0. With len = 0 the loop does
    // not run, so nothing is divided by zero.
    for (uint32_t k = 0; k < len; k++)
        scale_frame(frames[fade_from + k], (uint32_t)((uint64_t)(len - 1 - k) * *gain / len));
}

void state_publish_count(uint64_t played, uint32_t* last_published) {
    uint32_t step = helper_output.step;
    // The step is a 16.16 ratio of received frames to played ones: at 32768, 48000 played frames
    // count as 24000 received.
    uint64_t value = step == 65536 ? played : (played * step) >> 16;
    // A 64-bit count: read under the lock, a plain read can tear on a 32-bit machine.
    pthread_mutex_lock(&helper_ring.lock);
    uint64_t received = helper_ring.frames_received;
    pthread_mutex_unlock(&helper_ring.lock);
    // Never reports more frames consumed than have arrived.
    if (value > received) value = received;
    // Only the low 32 bits are published, so the value wraps and must be compared by unsigned
    // difference.
    uint32_t low = (uint32_t)value;
    if (low == *last_published) return;
    *last_published = low;
    helper_page_store_consumed(low);
}

// The whole frames still waiting in the FIFO, counted at the device's rate.
static uint64_t fifo_backlog() {
    int q = 0;
    // Without a FIFO, or when the call fails, the backlog is 0 and a start depends on the ring
    // alone.
    if (helper_fifo_fd < 0 || ioctl(helper_fifo_fd, FIONREAD, &q) != 0 || q <= 0) return 0;
    // Four bytes a frame: 4096 bytes made at 24000 Hz and played at 48000 Hz are 1024 frames,
    // counted as 2048.
    return (uint64_t)(q / 4) * (uint64_t)helper_settings.out_rate / (uint64_t)helper_settings.rate;
}

static void wait_writable(int fd) {
    struct pollfd p = {fd, POLLOUT, 0};
    for (;;) {
        int rc = poll(&p, 1, 100);
        // Timeouts and interrupted calls poll again. An error or hang-up on the descriptor also
        // makes poll return above 0, and is left to the write.
        if (rc > 0 || (rc < 0 && errno != EINTR)) return;
    }
}

static void* writer_main(void*) {
    HelperSettings& s = helper_settings;
    HelperOutput& o = helper_output;
    HelperRing& r = helper_ring;
    HelperWriterCounts& c = helper_writer_counts;
    static int16_t chunk[4096][2];
    static const int16_t silence[4096][2] = {};

    double previous_turn = helper_sys.now();
    if (o.output_kind == OUTPUT_OSS) priority_raise(20, "writer");
    const uint32_t out_rate = (uint32_t)s.out_rate;
    const uint32_t block = (uint32_t)s.block;
    uint32_t cushion_frames = (uint32_t)((uint64_t)out_rate * (uint32_t)s.cushion_ms / 1000);
    const uint32_t fade_len = (uint32_t)((uint64_t)out_rate * 3 / 1000);
    // A normal turn leaves at least fade_len frames behind, so if nothing more arrives the next
    // chunk still has sound to fade over.
    const uint32_t need = s.declick ? block + fade_len : block;
    // Reaches full gain in about 10 ms: at 48000 Hz the step is 68, which takes 482 frames.
    const uint32_t ramp_step = 32768 / (out_rate / 100);
    // Used as a divisor below, so the output rate must be at least 1000.
    const uint32_t frames_per_ms = out_rate / 1000;
    const uint32_t stall_limit = out_rate / 10;
    const bool server_pipe = o.output_kind == OUTPUT_OSS && o.server_pipe;

    bool running = false, sounded = false, gap_pending = false;
    uint32_t gain = 0, prev_level = 0, stall = 0, last_published = 0;
    // A gap_len of -1 means that no data has come back since the underrun.
    double gap_start = 0, gap_len = -1;
    uint64_t played = 0;

    for (;;) {
        if (server_pipe) {
            // Waiting before the ring is looked at lets the chunk be chosen as late as possible,
            // with what has arrived by then.
            wait_writable(o.device_fd);
            state_publish_count(played, &last_published);
        } else if (o.output_kind == OUTPUT_FILE) {
            device_pace_file();
        }
        double now = helper_sys.now();
        bool late = now - previous_turn > WRITER_LATE_SECONDS;
        previous_turn = now;

        pthread_mutex_lock(&r.lock);
        // The indices run freely and wrap, and unsigned subtraction stays right: write 5 and read
        // 4294967291 give 10.
        uint32_t level = r.write_index - r.read_index;
        // The thread ends only once the ring is empty, so everything put in before the finish is
        // played.
        if (level == 0 && r.finish) {
            if (running && !late) c.ring_levels[LEVEL_SHORT]++;
            pthread_mutex_unlock(&r.lock);
            break;
        }
        bool take = true;
        if (!running || late) {
            // Waiting for a (re)start.
            if (gap_pending && gap_len < 0 && level > 0) gap_len = now - gap_start;
            uint64_t backlog = level >= block ? fifo_backlog() : 0;
            // A start needs a full turn's frames and the cushion, where frames still in the FIFO
            // count too. After the finish any remainder will do, as no more is coming.
            bool start = (level >= need && level + backlog >= cushion_frames) || (r.finish && level > 0);
            // A sound shorter than the cushion would wait forever, so a level that stays the same
            // for about 100 ms starts anyway. With blocks of 480 at 48000 Hz that is ten unchanged
            // turns.
            if (!start && !r.finish && level > 0 && level == prev_level) {
                stall += block;
                start = stall >= stall_limit;
            }
            if (start) {
                gain = s.declick ? 0 : 32768;
                if (sounded) c.restarts++;
                if (gap_pending) {
                    // The cushion grows by 10 ms a time, only after a short gap, with more than
                    // five seconds received and within the maximum. A long gap is treated as a
                    // pause in the sound.
                    if (gap_len >= 0 && gap_len < WRITER_SHORT_GAP_SECONDS && r.frames_received > 5 * (uint64_t)s.rate &&
                        s.cushion_ms + 10 <= s.cushion_max_ms) {
                        s.cushion_ms += 10;
                        cushion_frames = (uint32_t)((uint64_t)out_rate * (uint32_t)s.cushion_ms / 1000);
                        uint32_t ahead = helper_frames_ahead(s.rate, s.cushion_ms, s.block, s.out_rate);
                        if (helper_page != nullptr) helper_page_store(&helper_page->frames_ahead, ahead);
                        helper_log("a gap of %.0f ms: cushion %d ms, the game keeps %u frames ahead", gap_len * 1000,
                                   s.cushion_ms, ahead);
                    }
                    gap_pending = false;
                    gap_len = -1;
                }
                prev_level = level;
                stall = 0;
            } else {
                if (level != prev_level) stall = 0;
                prev_level = level;
                take = false;
                running = false;  // a late turn waits for a start like any other
            }
        }

        uint32_t n = 0;
        bool restart = false;
        if (take) {
            if (level < need) {
                c.ring_levels[LEVEL_SHORT]++;
                // Too little for a normal turn means an underrun, unless the stream is finishing:
                // then the rest plays out without a fade.
                restart = !r.finish;
            } else {
                uint32_t ms = level / frames_per_ms;
                c.ring_levels[ms <= 9 ? LEVEL_UNDER_10MS : ms <= 19 ? LEVEL_10_20MS : ms <= 39 ? LEVEL_20_40MS
                                                                                               : LEVEL_MORE]++;
            }
            n = level < block ? level : block;
            for (uint32_t k = 0; k < n; k++) {
                // The mask works only while RING_FRAMES is a power of two.
                uint32_t slot = (r.read_index + k) & (RING_FRAMES - 1);
                chunk[k][0] = r.frames[slot][0];
                chunk[k][1] = r.frames[slot][1];
            }
            r.read_index += n;
            if (n > 0) pthread_cond_signal(&r.space);
        }
        // Released before the device writes, which can block, so that the ring's producer is not
        // held up by them.
        pthread_mutex_unlock(&r.lock);
        played += n;

        if (s.declick && n > 0) writer_declick(chunk, n, restart, fade_len, ramp_step, &gain);
        if (take) {
            if (restart) {
                gap_pending = true;
                gap_start = now;
                gap_len = -1;
                stall = 0;
                prev_level = 0;
                c.underruns++;
                running = false;
            } else {
                running = true;
            }
        }
        // Comes after the counting, so muted sound uses up frames as usual.
        if (s.mute)
            for (uint32_t k = 0; k < n; k++) chunk[k][0] = chunk[k][1] = 0;

        if (n > 0) device_write_chunk(&chunk[0][0], n, false);
        // Silence fills the chunk up, so each turn writes exactly one block, even when nothing was
        // taken.
        if (block > n) device_write_chunk(&silence[0][0], block - n, true);
        if (n > 0) sounded = true;
        // Silence before the first sound is not counted.
        if (sounded) c.silence_frames += block - n;

        if (!server_pipe) state_publish_count(played, &last_published);
        if (helper_page != nullptr) {
            helper_page_store(&helper_page->underruns, c.underruns);
            helper_page_store(&helper_page->silence_frames, c.silence_frames);
            uint32_t updates = __atomic_load_n(&helper_page->updates, __ATOMIC_RELAXED);
            helper_page_store(&helper_page->updates, updates + 1);
        }
    }
    return nullptr;
}

void writer_start() {
    // Cleared before the thread exists, so the two cannot race over the counts.
    helper_writer_counts = HelperWriterCounts{};
    if (pthread_create(&writer_thread, nullptr, writer_main, nullptr) != 0) {
        helper_log("no writer thread");
        helper_exit(1);
    }
}

// Returns only when the writer has played out the ring. The producer must have put in its last
// frames before this call.
void writer_stop() {
    pthread_mutex_lock(&helper_ring.lock);
    helper_ring.finish = true;
    pthread_mutex_unlock(&helper_ring.lock);
    pthread_join(writer_thread, nullptr);
    // Gives the last blocks time to sound before the caller closes the device.
    if (helper_output.output_kind == OUTPUT_OSS) helper_sys.sleep_seconds(0.1);
}
