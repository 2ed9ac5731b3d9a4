// Program entry: the command line, the message line and thread priorities.
#include "helper.h"

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

HelperSettings helper_settings;

// Gains one entry per priority_raise call. No lock guards it: stream_run_fifo adds the reader's
// entry before writer_start and reads the text only after writer_stop.
static char priority_summary[240];

static const char usage_text[] =
    "usage: tamsel-audio [options] FIFO\n"
    "       tamsel-audio [options] [--rate HZ] --tone HZ [--seconds S]\n"
    "options: --dsp PATH, --out-rate HZ (0: no resampling), --block FRAMES, --cushion MS, "
    "--cushion-max MS, --no-declick, --mute\n";
static_assert(sizeof usage_text - 1 == 225, "the usage text is 225 bytes");

// The zeroed fields matter too: tone_hz and probe_seconds at 0 and a null fifo_path mean that mode
// was not asked for, which is how helper_main picks one.
void helper_settings_reset() {
    helper_settings = HelperSettings{};
    helper_settings.dsp_path = "/dev/dsp";
    helper_settings.rate = 22050;
    helper_settings.out_rate = 48000;
    helper_settings.block = 256;
    helper_settings.cushion_ms = 40;
    helper_settings.cushion_max_ms = -1;  // the cushion
    helper_settings.declick = true;
    helper_settings.tone_seconds = 6;
    priority_summary[0] = 0;
}

// exit, not _exit: it ends every thread of the process and still closes open stdio streams such as
// the gaps list.
void helper_exit(int status) { exit(status); }

void helper_log(const char* fmt, ...) {
    // One write per line, so that the lines of two threads never mix.
    char line[1024];
    size_t n = (size_t)snprintf(line, sizeof line, "tamsel-audio: ");
    va_list ap;
    va_start(ap, fmt);
    // One byte is held back for the newline. The prefix takes 14, so at most 1008 characters of
    // message fit, plus the terminator.
    int m = vsnprintf(line + n, sizeof line - n - 1, fmt, ap);
    va_end(ap);
    // vsnprintf returns the length the whole message would have had, so a cut message counts as
    // the 1008 characters really stored; the newline then replaces the terminator at index 1022. A
    // negative result leaves just the prefix.
    if (m > 0) n += (size_t)m < sizeof line - n - 1 ? (size_t)m : sizeof line - n - 2;
    line[n++] = '\n';
    ssize_t w = write(2, line, n);
    (void)w;
}

// Adds neither prefix nor newline, so the text must bring its own.
static void write_stderr(const char* text) {
    ssize_t w = write(2, text, strlen(text));
    (void)w;
}

static void summary_append(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
static void summary_append(const char* fmt, ...) {
    size_t used = strlen(priority_summary);
    if (used + 1 >= sizeof priority_summary) return;
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(priority_summary + used, sizeof priority_summary - used, fmt, ap);  // cut at 240 bytes
    va_end(ap);
}

void priority_raise(int priority, const char* name) {
    // Chosen before anything is appended, so the first entry gets no leading comma.
    const char* sep = priority_summary[0] != 0 ? ", " : "";
    int err = helper_sys.set_fifo_priority(priority);
    if (err == 0) {
        summary_append("%s%s SCHED_FIFO %d", sep, name, priority);
    } else if (helper_sys.set_nice(-10) == 0) {
        // Names the SCHED_FIFO error, since that explains why the thread fell back to nice.
        summary_append("%s%s nice -10 (SCHED_FIFO: %s)", sep, name, strerror(err));
    } else {
        summary_append("%s%s normal (SCHED_FIFO and nice refused)", sep, name);
    }
}

const char* helper_priority_summary() { return priority_summary; }

// Decimal with an optional sign; text that is no number reads 0, trailing
// text is ignored, and long digit strings saturate instead of overflowing.
static int parse_int(const char* text) {
    const char* p = text;
    while (*p == ' ' || *p == '\t') p++;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+') p++;
    int64_t v = 0;
    while (*p >= '0' && *p <= '9') {
        v = v * 10 + (*p - '0');
        // Held one above INT32_MAX, so that a minus sign can still reach INT32_MIN; the next digit
        // makes about 21 billion, far inside 64 bits, and is held again.
        if (v > INT32_MAX) v = (int64_t)INT32_MAX + 1;
        p++;
    }
    if (negative) v = -v;
    if (v > INT32_MAX) v = INT32_MAX;
    if (v < INT32_MIN) v = INT32_MIN;
    return (int)v;
}

// A real number; NaN reads 0 and anything beyond +-1e9 (infinities
// included) is held there, so later conversions to whole numbers are defined.
static double parse_real(const char* text) {
    double v = strtod(text, nullptr);
    if (std::isnan(v)) return 0;
    if (v > 1e9) return 1e9;
    if (v < -1e9) return -1e9;
    return v;
}

// Replaces an out-of-range value instead of clamping it: --block 5000 gives 256, not 4096.
static int range_or(int v, int lo, int hi, int fallback) { return v >= lo && v <= hi ? v : fallback; }

int helper_main(int argc, char** argv) {
    helper_settings_reset();
    HelperSettings& s = helper_settings;
    // A write into a FIFO whose reader has gone must fail with EPIPE (and end
    // the helper with status 0), not kill it.
    signal(SIGPIPE, SIG_IGN);

    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        // A valued option that comes last has no value to take, falls through to the check below
        // and ends in the usage text.
        bool has_value = i + 1 < argc;
        if (strcmp(a, "--no-declick") == 0) {
            s.declick = false;
            continue;
        }
        if (strcmp(a, "--mute") == 0) {
            s.mute = true;
            continue;
        }
        if (has_value) {
            const char* v = argv[i + 1];
            bool taken = true;
            if (strcmp(a, "--dsp") == 0) {
                s.dsp_path = v;
                s.dsp_given = true;
            } else if (strcmp(a, "--rate") == 0) {
                s.rate = parse_int(v);
            } else if (strcmp(a, "--out-rate") == 0) {
                s.out_rate = parse_int(v);
            } else if (strcmp(a, "--block") == 0) {
                s.block = parse_int(v);
            } else if (strcmp(a, "--cushion") == 0) {
                s.cushion_ms = parse_int(v);
            } else if (strcmp(a, "--cushion-max") == 0) {
                s.cushion_max_ms = parse_int(v);
            } else if (strcmp(a, "--tone") == 0) {
                s.tone_hz = parse_real(v);
            } else if (strcmp(a, "--seconds") == 0) {
                s.tone_seconds = parse_real(v);
            } else if (strcmp(a, "--probe") == 0) {
                s.probe_seconds = parse_real(v);
            } else {
                taken = false;
            }
            if (taken) {
                // Steps over the value, which is taken even when it begins with a dash, as in
                // --cushion -5.
                i++;
                continue;
            }
        }
        // Reached by unknown options and by plain arguments; just one of the latter, the FIFO, is
        // accepted.
        if (a[0] == '-' || s.fifo_path != nullptr) {
            write_stderr(usage_text);
            return 2;
        }
        s.fifo_path = a;
    }

    // The resampler's output buffer is sized for 4000 Hz into 96000 Hz, so widening these limits
    // means resizing it. A stream header may still replace the rate later.
    s.rate = range_or(s.rate, 4000, 96000, 22050);
    // 0 is kept as a request: device_open turns it into the stream's own rate.
    s.out_rate = s.out_rate == 0 ? 0 : range_or(s.out_rate, 8000, 96000, 48000);
    s.block = range_or(s.block, 64, 4096, 256);
    s.cushion_ms = range_or(s.cushion_ms, 5, 300, 40);
    // Needs the final cushion_ms. A maximum below the cushion or above 300 becomes the cushion
    // itself: --cushion 100 --cushion-max 50 gives 100.
    if (s.cushion_max_ms == -1 || s.cushion_max_ms > 300 || s.cushion_max_ms < s.cushion_ms)
        s.cushion_max_ms = s.cushion_ms;

    // Probe wins over tone and tone over the FIFO, so a path given along with either is accepted
    // but not streamed. Zero or negative values leave a mode off.
    if (s.probe_seconds > 0) return probe_run(s.probe_seconds);
    if (s.tone_hz > 0) return tone_run(s.tone_hz, s.tone_seconds);
    if (s.fifo_path != nullptr) return stream_run_fifo(s.fifo_path);
    write_stderr("tamsel-audio: no FIFO given (or --tone HZ)\n");
    return 2;
}
