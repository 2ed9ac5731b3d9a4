// tamsel-audio: plays the game's sound stream from a FIFO on the OSS device
// (or into a stand-in file, or into another tamsel-audio), publishing in a
// 64-byte state page how far the device has played.
//
// Threads: the main thread reads the FIFO into the ring (resampled to the
// device's rate); the writer thread takes chunks from the ring and never
// waits for data, writing silence instead. One mutex guards the ring's
// indices, `finish` and `frames_received`.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <pthread.h>
#include <sys/types.h>

// ---- the two formats shared with tamsel-port --------------------------------

// The FIFO's optional first 16 bytes; stereo 16-bit little-endian frames follow.
struct StreamHeader {
    uint32_t magic;     // "TSAU" in file order
    uint32_t rate;      // Hz
    uint32_t channels;  // 2
    uint32_t bits;      // 16
};
static_assert(sizeof(StreamHeader) == 16, "StreamHeader is 16 bytes");

// "<FIFO>.state": created by the reading helper, mapped read-only by the
// stream's writer. Words in the machine's byte order.
struct StatePage {
    uint32_t magic;            // "TSAS", stored last at creation
    uint32_t frames_consumed;  // stream frames the device took; a futex word
    uint32_t frames_received;  // low 32 bits of the frames read from the FIFO
    uint32_t device_rate;
    uint32_t delay_source;     // index into helper_delay_source_name
    uint32_t underruns;
    uint32_t silence_frames;
    uint32_t updates;
    uint32_t frames_ahead;     // frames the stream's writer keeps queued ahead
    uint32_t reserved[7];
};
static_assert(sizeof(StatePage) == 64, "StatePage is 64 bytes");
static_assert(offsetof(StatePage, frames_consumed) == 4, "frames_consumed at 4");
static_assert(offsetof(StatePage, delay_source) == 16, "delay_source at 16");
static_assert(offsetof(StatePage, frames_ahead) == 32, "frames_ahead at 32");

constexpr uint32_t HELPER_STREAM_MAGIC = 0x55415354u;  // "TSAU" read as a little-endian word
constexpr uint32_t HELPER_PAGE_MAGIC = 0x53415354u;    // "TSAS"

enum : uint32_t {
    DELAY_NONE = 0,
    DELAY_GETODELAY = 1,
    DELAY_GETOSPACE = 2,
    DELAY_CLOCK_MODEL = 3,
    DELAY_BLOCKING_WRITES = 4,
};
const char* helper_delay_source_name(uint32_t index);

// floor(rate x cushion / 1000) + floor(rate x block / device_rate) + 257.
uint32_t helper_frames_ahead(int rate, int cushion_ms, int block, int device_rate);

// Derived paths ("%s.state", "%s.gaps") are built whole or refused.
constexpr size_t HELPER_PATH_MAX = 4096;
bool helper_path_with_suffix(char* out, size_t size, const char* path, const char* suffix);

// The page this process created (FIFO mode), or null; every store is skipped
// without one.
extern StatePage* helper_page;
bool helper_page_create(const char* fifo_path);
// Stores one word of the page behind a full barrier.
void helper_page_store(uint32_t* word, uint32_t value);
// Stores frames_consumed and wakes every futex waiter on it.
void helper_page_store_consumed(uint32_t value);
// Maps another process's page read-only: null unless it is a regular file of
// at least 64 bytes whose magic matches.
const StatePage* helper_page_map_readonly(const char* page_path);

// ---- settings (written by helper_main before any thread starts) ------------

struct HelperSettings {
    const char* dsp_path;
    bool dsp_given;  // --dsp was on the command line
    int rate;
    int out_rate;
    int block;
    int cushion_ms;
    int cushion_max_ms;
    bool declick;
    bool mute;
    double tone_hz;
    double tone_seconds;
    double probe_seconds;
    const char* fifo_path;
};
extern HelperSettings helper_settings;
void helper_settings_reset();

// The program's entry: returns the exit status (0, 1 or 2).
int helper_main(int argc, char** argv);

// "tamsel-audio: " + message + newline on standard error.
void helper_log(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Raises the calling thread (SCHED_FIFO, else nice -10) and notes the outcome
// in the priority summary.
void priority_raise(int priority, const char* name);
const char* helper_priority_summary();

// Ends the program (standard error is unbuffered; nothing else to flush).
[[noreturn]] void helper_exit(int status);

// ---- the system below the output (tests replace it) ------------------------

enum HelperFileKind { HELPER_FILE_MISSING, HELPER_FILE_CHAR, HELPER_FILE_FIFO, HELPER_FILE_OTHER };

struct HelperSys {
    HelperFileKind (*file_kind)(const char* path);
    int (*open_output)(const char* path, int flags, int mode);
    int (*dsp_ioctl)(int fd, unsigned long request, void* arg);
    double (*now)();              // monotonic seconds
    void (*sleep_seconds)(double s);
    void (*lock_memory)();
    int (*set_fifo_priority)(int priority);  // 0 or an errno
    int (*set_nice)(int nice);               // 0 or an errno
    int (*reserve)(int fd, off_t size);      // the file's blocks on the disk: 0 or an errno
};
extern HelperSys helper_sys;
void helper_sys_reset();

// ---- the output (device, FIFO or stand-in file) ----------------------------

enum HelperOutputKind { OUTPUT_OSS, OUTPUT_FIFO, OUTPUT_FILE };

struct HelperOutput {
    int device_fd;
    HelperOutputKind output_kind;
    uint32_t delay_source;
    bool server_pipe;
    void* gaps_file;  // FILE*
    uint64_t frames_written;
    uint32_t write_failures;
    uint32_t step;  // stream frames per device frame, 16.16
    double model_time;
    uint64_t model_base;
    const StatePage* chained_page;
    bool chained_given_up;
    bool chained_tried;
    uint64_t chained_count;
    int fragment_word;  // the fragment request made (0 when none)
};
extern HelperOutput helper_output;
void helper_output_reset();

// The fragment request for a chunk: two fragments of 2^N bytes.
int device_fragment_word(int block);
// Looks at the output's kind without opening it.
HelperOutputKind device_kind();
int device_open();  // 0, else the exit status to end with
int device_write_all(const void* buf, size_t bytes);
void device_write_chunk(const int16_t* frames, uint32_t count, bool silent);
void device_pace_file();
uint64_t device_pace_chained(const int16_t* frames, uint32_t count);
void device_close();

// ---- the ring and FIFO mode -------------------------------------------------

constexpr uint32_t RING_FRAMES = 32768;

struct HelperRing {
    int16_t frames[RING_FRAMES][2];
    uint32_t write_index;
    uint32_t read_index;
    pthread_mutex_t lock;
    pthread_cond_t space;
    bool finish;
    uint64_t frames_received;
    uint32_t phase;
    int16_t last_left, last_right;
};
extern HelperRing helper_ring;
void helper_ring_reset();

// Resamples `count` stream frames into the ring, waiting for room.
void ring_put(const int16_t* frames, uint32_t count);
// The interpolation alone: fills `out` (room for floor(count x 65536 / step) + 2
// frames) and returns the frames produced; carries phase and the last frame.
uint32_t ring_resample(const int16_t* in, uint32_t count, uint32_t step, uint32_t* phase,
                       int16_t* last, int16_t (*out)[2]);

// The FIFO being read (FIFO mode), or -1: the writer asks it for its backlog.
extern int helper_fifo_fd;

int stream_run_fifo(const char* fifo_path);

// ---- the writer thread ------------------------------------------------------

struct HelperWriterCounts {
    uint32_t underruns;
    uint32_t silence_frames;
    uint32_t restarts;
    uint32_t ring_levels[5];  // short, <10 ms, 10-20, 20-40, more
};
extern HelperWriterCounts helper_writer_counts;

void writer_start();  // ends the program with status 1 when it cannot
void writer_stop();
void state_publish_count(uint64_t played, uint32_t* last_published);

// The de-click pass over one chunk's n frames of sound: a ramp-in while the
// gain is below full, and with `restart` a fade to 0 over the last frames.
void writer_declick(int16_t (*frames)[2], uint32_t n, bool restart, uint32_t fade_len,
                    uint32_t ramp_step, uint32_t* gain);

// ---- tone and probe ---------------------------------------------------------

int16_t tone_sample(uint64_t p, double hz, int rate);
int tone_run(double hz, double seconds);
int probe_run(double seconds);
