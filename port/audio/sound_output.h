// The sound output's shared record: the ring between the game's thread and
// the writer thread, the output the writer feeds (a sound device, the FIFO of
// tamsel-audio, a plain file) and how it is paced. sound_ring.cpp holds the
// ring, the capture file and the writer thread; sound_device.cpp opens the
// output, paces every write and prints the report.
//
// Threads: the game's thread pushes buffers and opens the output; the writer
// thread is the only one that writes to the output; the main thread prints
// the report at the end. The ring's counts and counters are read and written
// under `mutex`.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <cstdio>

#include "port.h"

enum : u32 {
    SOUND_RING_FRAMES = 8192,  // a power of two: frame k lives in slot k & (SOUND_RING_FRAMES - 1)
    SOUND_CHUNK_FRAMES = 256,  // the writer's largest take, about 12 ms at 22,050 Hz
    SOUND_FRAME_BYTES = 4,     // signed 16-bit left, then right
    SOUND_RAMP_OUT_FRAMES = 66,
    SOUND_RAMP_IN_FRAMES = 220,
    SOUND_TOP_UP_FRAMES = 64,     // silence for a device or file that runs dry
    SOUND_LOW_WATER_FRAMES = 128,  // below this a device or file gets silence
    SOUND_WAV_HEADER_BYTES = 44,
    SOUND_WAV_HEADER_EVERY = 600,  // buffers: about 20 s of game sound
    SOUND_TARGET_FRAMES = 1024,    // queued ahead when the helper names no target
    SOUND_TARGET_MIN = 256,
    SOUND_TARGET_MAX = 8192,
    SOUND_PATH_CHARS = 511,  // "<FIFO>.state" and the other derived paths, without the NUL
    SOUND_PAGE_BYTES = 64,
};

struct SoundFrame {
    s16 left, right;
};
static_assert(sizeof(SoundFrame) == SOUND_FRAME_BYTES, "a frame is two 16-bit samples");

// tamsel-audio's state page "<FIFO>.state" as this side reads it: 32-bit
// words in the machine's (little-endian) order, written by the helper only.
struct SoundStatePage {
    u32 magic;            // "TSAS"
    u32 frames_consumed;  // stream frames the device took; the futex word
    u32 frames_received;
    u32 device_rate;
    u32 delay_source;  // 0..4, see sound_delay_source_name
    u32 underruns;
    u32 silence_frames;
    u32 updates;
    u32 frames_ahead;  // what the helper wants queued ahead; used within 256..8192
    u32 reserved[7];
};
static_assert(sizeof(SoundStatePage) == SOUND_PAGE_BYTES, "the state page is 64 bytes");
static_assert(offsetof(SoundStatePage, frames_consumed) == 4, "consumed count at byte 4");
static_assert(offsetof(SoundStatePage, frames_received) == 8, "frames received at byte 8");
static_assert(offsetof(SoundStatePage, delay_source) == 16, "delay source at byte 16");
static_assert(offsetof(SoundStatePage, frames_ahead) == 32, "frames ahead at byte 32");

// The FIFO's first 16 bytes; interleaved stereo 16-bit frames follow.
struct SoundStreamHeader {
    u32 magic;  // "TSAU" in file order
    u32 rate;
    u32 channels;
    u32 bits;
};
static_assert(sizeof(SoundStreamHeader) == 16, "the stream header is 16 bytes");

enum : u32 {
    SOUND_STREAM_MAGIC = 0x55415354u,  // "TSAU" read as a little-endian word
    SOUND_PAGE_MAGIC = 0x53415354u,    // "TSAS"
};

struct SoundOutput {
    // ---- The ring (under `mutex`) ----
    SoundFrame ring[SOUND_RING_FRAMES];
    u32 write_count, read_count;  // only grow; the ring holds write - read frames
    pthread_mutex_t mutex;
    pthread_cond_t data;      // signalled by the producer
    pthread_cond_t consumed;  // broadcast by the writer after each take
    u64 underruns, overruns, silence_frames;
    u32 total_written;

    // ---- The writer's own ----
    SoundFrame chunk[SOUND_CHUNK_FRAMES];
    SoundFrame last;       // the last frame handed to the output
    volatile int paused;   // set by the game's thread, read without the lock
    int faded;             // the ramp to silence has been written
    u32 fade_in;           // frames of ramp-in still to apply
    int empty_spell;       // the ring ran dry; one underrun per spell
    double take_time;      // monotonic time of the last take

    // ---- Capture and hash (the game's thread) ----
    u32 buffers;
    int capture_tried;
    FILE* capture;
    const char* capture_path;
    u32 capture_rate, capture_bytes;
    int hash;  // -1 until PORT_AUDIO_HASH is read
    u64 pcm_hash, pcm_bytes;

    // ---- The output ----
    int open;       // an output runs (the writer exists)
    int test_pace;  // PORT_AUDIO_TEST_PACE
    int fd;         // -1: none (or the FIFO closed)
    u32 rate;       // the output's rate
    int fifo, plain;
    const char* path;
    const SoundStatePage* page_map;  // the helper's page, mapped for the run
    const SoundStatePage* page;      // the same while pacing by it, else null
    u32 fallback_consumed;           // its count when the clock model took over
    // Clock model: frames played = base + (now - start) x rate.
    double model_start;
    u64 model_base, model_written;
    int futex_refused;
    u32 stop_messages;
    u64 age_count;
    double age_sum, age_max;
    u64 dropped;
    u64 dropped_frames;  // counted as written, never reached the helper

    pthread_t writer;
    int writer_started;
    volatile int quit;  // tests: ends the writer thread
};

extern SoundOutput sound;

// The sound device's controls, behind one pointer so tests can answer for a
// device this machine does not have: ioctl() by default.
typedef int (*SoundDeviceControl)(int fd, unsigned long request, int* value);
extern SoundDeviceControl sound_device_control;

// The writer's clock in seconds, behind one pointer so tests can move time
// themselves: the monotonic clock by default. Sleeps always take real time.
typedef double (*SoundClock)();
extern SoundClock sound_clock;
double sound_monotonic_now();
double sound_now();
void sound_sleep(double seconds);
// One word of the helper's page, read after a barrier.
u32 sound_page_word(const SoundStatePage* page, const u32* word);
const char* sound_delay_source_name(u32 index);
// "<path><suffix>" into `out` (SOUND_PATH_CHARS + 1 bytes); false, and `out`
// left empty, when it would not fit.
bool sound_path_with_suffix(char* out, const char* path, const char* suffix);

// The ring: queues frames (what fits), and the writer's steps on a chunk.
bool audio_wav_header(FILE* file, u32 rate, u32 data_bytes);
void sound_ring_put(const SoundFrame* frames, u32 count);
void sound_fade_in(SoundFrame* frames, u32 count);
void sound_ramp_out(SoundFrame* out, SoundFrame last);
void* audio_writer_thread(void*);
bool sound_start_writer();

// Opens the PORT_AUDIO_OUT capture (at the first buffer) with its header.
void sound_capture_open(u32 rate);

// The output's side (sound_device.cpp).
void audio_paced_write(u32 count);
u32 audio_frames_queued();
u32 audio_clock_model_queued(double now);
void audio_fifo_write(const void* block, size_t bytes);
// Closes the output's descriptor and unmaps the helper's page.
void sound_close_output();
// Back to the state of a fresh start: the writer ended and joined, the
// output closed, the page unmapped, the capture closed (tests).
void sound_output_reset();
