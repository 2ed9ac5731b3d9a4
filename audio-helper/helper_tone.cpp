// Tone mode (a test sine through the stream's own road) and probe mode
// (timer, real-time policy and how a sound server reads its pipe).
#include "helper.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

// The remainder keeps the argument of sin small however long the tone runs. The phase starts again
// each second, which joins up smoothly for a whole number of hertz. At 48000 Hz, a 1000 Hz tone
// reaches its peak of 6000 at p = 12.
int16_t tone_sample(uint64_t p, double hz, int rate) {
    double x = (double)(p % (uint64_t)rate) * (hz * 2 * M_PI) / rate;
    return (int16_t)nearbyint(sin(x) * 6000);  // the default rounding: to nearest, ties to even
}

int tone_run(double hz, double seconds) {
    HelperSettings& s = helper_settings;
    helper_ring_reset();
    helper_output_reset();
    // writer_start clears these as well, but a chained run never calls it and still logs the
    // underruns at the end.
    helper_writer_counts = HelperWriterCounts{};
    double product = (double)s.rate * seconds;
    // A negative or NaN product becomes 0 frames, since converting a negative double to an
    // unsigned type is undefined.
    uint64_t total = product > 0 ? (uint64_t)product : 0;
    int status = device_open();
    if (status != 0) return status;
    // With a FIFO as output no writer thread runs: this loop hands its frames to
    // device_pace_chained. Otherwise it fills the ring and the writer thread empties it.
    bool chained = helper_output.output_kind == OUTPUT_FIFO;
    helper_log("tone: %.0f Hz for %.1f s made at %d Hz, played at %d Hz: in turn 2 s on both sides, 2 s left only, "
               "2 s right only",
               hz, seconds, s.rate, s.out_rate);
    if (!chained) writer_start();
    static int16_t frames[256][2];
    for (uint64_t p = 0; p < total;) {
        // The last chunk may be short: 1000 frames go out as 256, 256, 256 and 232.
        uint32_t n = total - p < 256 ? (uint32_t)(total - p) : 256;
        for (uint32_t k = 0; k < n; k++, p++) {
            int16_t v = tone_sample(p, hz, s.rate);
            // Two seconds a segment, in a cycle of three. At 48000 Hz, frame 96000 starts segment
            // 1 (left only), 192000 segment 2 (right only), and 288000 is segment 0 again.
            uint64_t segment = p / (2 * (uint64_t)s.rate) % 3;
            frames[k][0] = segment == 2 ? 0 : v;
            frames[k][1] = segment == 1 ? 0 : v;
        }
        if (chained)
            device_pace_chained(&frames[0][0], n);
        else
            ring_put(&frames[0][0], n);
    }
    // Waits until the writer has drained the ring, so it has to come before the device is closed
    // and the counts are logged.
    if (!chained) writer_stop();
    device_close();
    helper_log("tone: %llu frames written (%lu underruns)", (unsigned long long)helper_output.frames_written,
               (unsigned long)helper_writer_counts.underruns);
    return 0;
}

// ---- probe mode ---------------------------------------------------------------

// Shared between the measuring thread and the feeder.
static std::atomic<bool> probe_stop;
// The pass number of probe_run: 1 makes the feeder poll before each write, 0 lets it write
// straight away.
static std::atomic<int> probe_poll_mode;

// Writes silence until told to stop or a write fails. A failure ends only this thread; the
// measurement runs on to its full time.
static void* probe_feeder_thread(void*) {
    static const int16_t silence[4096][2] = {};
    const int fd = helper_output.device_fd;
    // Must not exceed the 4096 frames of the silence buffer.
    const uint32_t block = (uint32_t)helper_settings.block;
    while (!probe_stop.load()) {
        if (probe_poll_mode.load() == 1) {
            struct pollfd p = {fd, POLLOUT, 0};
            // The result is not looked at: after 50 ms at most the write follows, ready or not.
            poll(&p, 1, 50);
        }
        if (device_write_all(silence, (size_t)block * 4) != 0) break;
        // A plain counter is enough here, because probe_run reads it before this thread starts and
        // after it is joined.
        helper_output.frames_written += block;
    }
    return nullptr;
}

// Queued bytes asked of the kernel itself, -1 when the call fails.
static int raw_queued(int fd) {
    int q = -1;
    // The direct system call goes past the library's ioctl, which a preloaded wrapper such as
    // libpadsp can replace.
    if (syscall(SYS_ioctl, fd, FIONREAD, &q) != 0) return -1;
    return q;
}

static double ms(double seconds) { return seconds * 1000; }

static void probe_timer() {
    double lo = 1e9, hi = 0, sum = 0;
    for (int i = 0; i < 20; i++) {
        double a = helper_sys.now();
        helper_sys.sleep_seconds(0.001);
        double d = helper_sys.now() - a;
        lo = d < lo ? d : lo;
        hi = d > hi ? d : hi;
        sum += d;
    }
    helper_log("probe: nanosleep(1 ms) took %.2f / %.2f / %.2f ms (min / mean / max)", ms(lo), ms(sum / 20), ms(hi));
}

static void probe_policy() {
    struct sched_param sp = {};
    sp.sched_priority = 20;
    int err = pthread_setschedparam(pthread_self(), SCHED_FIFO, &sp);
    errno = 0;
    int nice_now = getpriority(PRIO_PROCESS, (id_t)syscall(SYS_gettid));
    helper_log("probe: SCHED_FIFO 20 for this thread: %s; nice now %d", err == 0 ? "allowed" : strerror(err), nice_now);
    sp.sched_priority = 0;
    // Back to the normal policy before measuring; the feeder asks for real-time through its own
    // attributes.
    pthread_setschedparam(pthread_self(), SCHED_OTHER, &sp);
}

struct ProbePass {
    int reads;
    int classes[6];  // <=512 B, <=1K, <=2K, <=3K, <=4K, more
    double interval_sum, interval_max;
    int empty_count;
    double empty_longest;
    int events;
    // Seconds since the start of the pass, paired with the queued bytes seen at that moment.
    double event_time[20000];
    int event_bytes[20000];
};

// Samples the pipe's fill level in a busy loop and works from its changes: a fall counts as one
// read by the server. A read and a write between two samples show only as their net change.
static void probe_measure(ProbePass& pp, double length) {
    static const int limits[5] = {512, 1024, 2048, 3072, 4096};
    const int fd = helper_output.device_fd;
    double start = helper_sys.now(), last_read = 0, empty_start = -1;
    // raw_queued never returns -2, so the first sample is always recorded as an event, and being
    // negative it cannot count as a read.
    int prev = -2;
    for (double now = start; now - start < length; now = helper_sys.now()) {
        int q = raw_queued(fd);
        if (q != prev) {
            if (pp.events < 20000) {
                pp.event_time[pp.events] = now - start;
                pp.event_bytes[pp.events] = q;
                pp.events++;
            }
            if (prev >= 0 && q < prev) {
                // A fall from 8192 to 5120 is 3072 bytes: it passes three limits, stops at the
                // fourth and lands in class 3, up to 3K.
                int bytes = prev - q, c = 0;
                while (c < 5 && bytes > limits[c]) c++;
                pp.classes[c]++;
                // The first read has nothing before it, so n reads give n - 1 intervals; the mean
                // in probe_run divides by that.
                if (pp.reads > 0) {
                    double d = now - last_read;
                    pp.interval_sum += d;
                    pp.interval_max = d > pp.interval_max ? d : pp.interval_max;
                }
                pp.reads++;
                last_read = now;
            }
            if (q == 0) empty_start = now;
            // The level has just left 0, so the empty spell ends here. A spell still open when the
            // pass ends is not counted.
            if (prev == 0 && empty_start >= 0) {
                pp.empty_count++;
                double d = now - empty_start;
                pp.empty_longest = d > pp.empty_longest ? d : pp.empty_longest;
            }
            prev = q;
        }
        sched_yield();
    }
}

int probe_run(double seconds) {
    HelperSettings& s = helper_settings;
    helper_output_reset();
    probe_timer();
    probe_policy();
    s.out_rate = 48000;
    int status = device_open();
    if (status != 0) return status;
    const int fd = helper_output.device_fd;

    int lib_queued = -1;
    // The same question through the library's ioctl, so the log shows whether a wrapper answers
    // differently from the kernel.
    int lib_rc = ioctl(fd, FIONREAD, &lib_queued);
    helper_log("probe: raw FIONREAD %d, through libpadsp's ioctl %d (rc %d), pipe size %d", raw_queued(fd), lib_queued,
               lib_rc, (int)syscall(SYS_fcntl, fd, F_GETPIPE_SZ));

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // Without this the new thread would inherit the creator's policy and the two settings below
    // would be ignored.
    pthread_attr_setinheritsched(&attr, PTHREAD_EXPLICIT_SCHED);
    pthread_attr_setschedpolicy(&attr, SCHED_FIFO);
    struct sched_param sp = {};
    sp.sched_priority = 20;
    pthread_attr_setschedparam(&attr, &sp);

    static const char* const labels[2] = {"blocking writes", "one block when empty"};
    // Static because the event arrays alone take 240000 bytes, a lot for a stack.
    static ProbePass pp;
    for (int pass = 0; pass < 2; pass++) {
        probe_stop.store(false);
        probe_poll_mode.store(pass);
        pp = ProbePass{};
        uint64_t written_before = helper_output.frames_written;
        pthread_t feeder;
        // If the real-time thread is refused, a second try uses default attributes; the pass is
        // given up only when both fail.
        if (pthread_create(&feeder, &attr, probe_feeder_thread, nullptr) != 0 &&
            pthread_create(&feeder, nullptr, probe_feeder_thread, nullptr) != 0)
            break;
        double start = helper_sys.now();
        probe_measure(pp, seconds / 2);
        double length = helper_sys.now() - start;
        probe_stop.store(true);
        // The feeder may still be inside a write. Joining it first makes the frame count final and
        // keeps two feeders from overlapping.
        pthread_join(feeder, nullptr);

        double frames = (double)(helper_output.frames_written - written_before);
        helper_log("probe %s: %.0f frames/s; %d server reads (<=512 B %d, <=1K %d, <=2K %d, <=3K %d, <=4K %d, more "
                   "%d), between reads mean %.2f max %.2f ms; the pipe empty %d times, longest %.2f ms",
                   labels[pass], length > 0 ? frames / length : 0.0, pp.reads, pp.classes[0], pp.classes[1],
                   pp.classes[2], pp.classes[3], pp.classes[4], pp.classes[5],
                   pp.reads > 1 ? ms(pp.interval_sum / (pp.reads - 1)) : 0.0, ms(pp.interval_max), pp.empty_count,
                   ms(pp.empty_longest));
        char list[2048];
        size_t used = 0;
        list[0] = 0;
        // Stops at 60 events or with fewer than 33 bytes left in the list.
        for (int e = 0; e < pp.events && e < 60 && used <= 2015; e++) {
            int n = snprintf(list + used, sizeof list - used, " %.1f:%d", ms(pp.event_time[e]), pp.event_bytes[e]);
            if (n < 0 || (size_t)n >= sizeof list - used) break;
            used += (size_t)n;
        }
        helper_log("probe %d first events (ms:bytes):%s", pass, list);
    }
    pthread_attr_destroy(&attr);
    device_close();
    return 0;
}
