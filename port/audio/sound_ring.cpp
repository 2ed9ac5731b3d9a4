// The sound ring and its writer thread, and the capture of every buffer into
// a WAV file.
//
// The game's thread hands each finished buffer to audio_push_buffer: it is
// captured and hashed when asked for, then queued into a ring of 8192 stereo
// frames. The writer thread takes at most 256 frames a turn and hands them
// to the paced write, which holds the turn until the output has room. The
// writer's count of frames taken is what the audio interface retires its
// buffers by.
//
// Samples are signed 16-bit; gains are Q15 (32768 = 1.0) and every product
// is divided by 32768 truncating towards zero, so a ramp never overshoots
// the sample it starts from.
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <fcntl.h>
#include <cstring>
#include <ctime>

#include "audio/audio_output.h"
#include "audio/sound_output.h"
#include "port_outputs.h"

static const u64 SOUND_HASH_START = 0x14650FB0739D0383ull;
static const u64 SOUND_FNV_PRIME = 0x100000001B3ull;
enum : u32 {
    SOUND_RING_MASK = SOUND_RING_FRAMES - 1,
    SOUND_Q15_ONE = 32768,
    SOUND_WRITER_PRIORITY = 18,
    SOUND_WRITER_NICE = (u32)-10,
    SOUND_EMPTY_WAIT_NS = 2000000,  // the writer looks at an empty ring every 2 ms
};

SoundOutput sound;

static void sound_init_sync() {
    pthread_mutex_init(&sound.mutex, nullptr);
    // Timed waits run on the monotonic clock: a change of the wall clock
    // must not stall or hurry the writer.
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(&sound.data, &attr);
    pthread_cond_init(&sound.consumed, &attr);
    pthread_condattr_destroy(&attr);
}

static void sound_init_fields() {
    sound.hash = -1;
    sound.pcm_hash = SOUND_HASH_START;
    sound.fd = -1;
}

static struct SoundInit {
    SoundInit() {
        sound_init_sync();
        sound_init_fields();
    }
} sound_init;

void sound_output_reset() {
    if (sound.writer_started) {
        sound.quit = 1;
        pthread_join(sound.writer, nullptr);
    }
    sound_close_output();
    if (sound.capture != nullptr) fclose(sound.capture);
    pthread_mutex_destroy(&sound.mutex);
    pthread_cond_destroy(&sound.data);
    pthread_cond_destroy(&sound.consumed);
    memset(&sound, 0, sizeof(sound));
    sound_init_sync();
    sound_init_fields();
}

// ---- Capture and hash ----

static void sound_put_u16(u8* p, u32 v) {
    p[0] = (u8)v;
    p[1] = (u8)(v >> 8);
}

static void sound_put_u32(u8* p, u32 v) {
    sound_put_u16(p, v);
    sound_put_u16(p + 2, v >> 16);
}

// The 44-byte header, rewritten in place at offset 0 and flushed, so that a
// run killed later still leaves a file whose header covers what it holds.
// False when it could not be written whole.
bool audio_wav_header(FILE* file, u32 rate, u32 data_bytes) {
    u8 h[SOUND_WAV_HEADER_BYTES];
    memcpy(h + 0, "RIFF", 4);
    sound_put_u32(h + 4, data_bytes + 36);
    memcpy(h + 8, "WAVE", 4);
    memcpy(h + 12, "fmt ", 4);
    sound_put_u32(h + 16, 16);  // the format block's size
    sound_put_u16(h + 20, 1);   // PCM
    sound_put_u16(h + 22, 2);   // channels
    sound_put_u32(h + 24, rate);
    sound_put_u32(h + 28, rate * SOUND_FRAME_BYTES);
    sound_put_u16(h + 32, SOUND_FRAME_BYTES);  // block align
    sound_put_u16(h + 34, 16);                 // bits per sample
    memcpy(h + 36, "data", 4);
    sound_put_u32(h + 40, data_bytes);
    bool ok = fseek(file, 0, SEEK_SET) == 0 && fwrite(h, 1, sizeof(h), file) == sizeof(h);
    ok &= fseek(file, 0, SEEK_END) == 0;
    return fflush(file) == 0 && ok;
}

// A write that fell short (a full disk) ends the capture with one line, as a
// capture that cannot be opened does: the file is cut to the whole frames
// that reached it and its header counts them. Both steps are best effort on a
// disk that refuses writes; shrinking and rewriting bytes in place need no
// new room.
static void sound_capture_fail() {
    port_log("[audio] cannot write %s\n", sound.capture_path);
    if (ftruncate(fileno(sound.capture), (off_t)SOUND_WAV_HEADER_BYTES + sound.capture_bytes) == 0)
        audio_wav_header(sound.capture, sound.capture_rate, sound.capture_bytes);
    fclose(sound.capture);
    sound.capture = nullptr;
}

static void sound_capture_append(const void* data, u32 bytes) {
    size_t written = fwrite(data, 1, bytes, sound.capture);
    sound.capture_bytes += (u32)written & ~(u32)(SOUND_FRAME_BYTES - 1);
    if (written != bytes) {
        sound_capture_fail();
        return;
    }
    if (sound.buffers % SOUND_WAV_HEADER_EVERY == 0 &&
        !audio_wav_header(sound.capture, sound.capture_rate, sound.capture_bytes))
        sound_capture_fail();
}

void sound_capture_open(u32 rate) {
    sound.capture_tried = 1;
    const char* path = port_getenv("PORT_AUDIO_OUT");
    if (path != nullptr && path[0] != 0 && port_output_allowed("PORT_AUDIO_OUT", path, "the sound is not captured")) {
        int fd = port_open_file(path, O_WRONLY | O_CREAT | O_TRUNC, false, nullptr);
        if (fd >= 0) {
            sound.capture = fdopen(fd, "wb");
            if (sound.capture == nullptr) close(fd);
        }
        if (sound.capture == nullptr) port_log("[audio] cannot write %s\n", path);
        // Unbuffered: what a write reports is what the file holds, so the
        // header never counts bytes that a failed flush lost later.
        if (sound.capture != nullptr) setvbuf(sound.capture, nullptr, _IONBF, 0);
        sound.capture_path = path;
    }
    sound.capture_rate = rate;
    if (sound.capture != nullptr && !audio_wav_header(sound.capture, rate, 0)) sound_capture_fail();
}

// FNV-1a over the buffer's 32-bit words, one a frame.
static void sound_hash(const u8* bytes, u32 frames) {
    u64 hash = sound.pcm_hash;
    for (u32 i = 0; i < frames; i++) {
        u32 word;
        memcpy(&word, bytes + i * SOUND_FRAME_BYTES, 4);
        hash = (hash ^ word) * SOUND_FNV_PRIME;
    }
    sound.pcm_hash = hash;
    sound.pcm_bytes += (u64)frames * SOUND_FRAME_BYTES;
}

// ---- The ring ----

void sound_ring_put(const SoundFrame* frames, u32 count) {
    pthread_mutex_lock(&sound.mutex);
    u32 room = SOUND_RING_FRAMES - (sound.write_count - sound.read_count);
    if (count > room) {
        // What is queued stays; the tail of the new buffer is lost.
        sound.overruns++;
        count = room;
    }
    u32 at = sound.write_count & SOUND_RING_MASK;
    u32 first = count < SOUND_RING_FRAMES - at ? count : SOUND_RING_FRAMES - at;
    memcpy(sound.ring + at, frames, first * sizeof(SoundFrame));
    memcpy(sound.ring, frames + first, (count - first) * sizeof(SoundFrame));
    sound.write_count += count;
    pthread_cond_signal(&sound.data);
    pthread_mutex_unlock(&sound.mutex);
}

void audio_push_buffer(const void* address, u32 length, u32 rate) {
    sound.buffers++;
    u32 frames = length / SOUND_FRAME_BYTES;
    u32 bytes = frames * SOUND_FRAME_BYTES;
    if (!sound.capture_tried) sound_capture_open(rate);
    if (sound.hash < 0) sound.hash = port_env_int("PORT_AUDIO_HASH", 0) != 0;
    if (sound.hash) sound_hash((const u8*)address, frames);
    if (sound.capture != nullptr) sound_capture_append(address, bytes);
    if (!sound.open) return;
    sound_ring_put((const SoundFrame*)address, frames);
}

u32 audio_frames_consumed() {
    pthread_mutex_lock(&sound.mutex);
    u32 read = sound.read_count;
    pthread_mutex_unlock(&sound.mutex);
    return read;
}

void audio_wait_consumed(u32 frames) {
    if (!sound.open || !sound.test_pace) return;
    pthread_mutex_lock(&sound.mutex);
    while ((s32)(sound.read_count - frames) < 0) pthread_cond_wait(&sound.consumed, &sound.mutex);
    pthread_mutex_unlock(&sound.mutex);
}

void audio_set_paused(int paused) {
    if (sound.open) sound.paused = paused;
}

// ---- The writer's steps on a chunk ----

static s16 sound_gain(s16 sample, s32 gain) { return (s16)((s32)sample * gain / (s32)SOUND_Q15_ONE); }

// The first frames after a pause rise from silence over 220 frames; the
// count carries over from one chunk to the next.
void sound_fade_in(SoundFrame* frames, u32 count) {
    u32 remaining = sound.fade_in;
    for (u32 i = 0; i < count && remaining > 0; i++, remaining--) {
        s32 gain = (s32)((SOUND_RAMP_IN_FRAMES - remaining) * SOUND_Q15_ONE / SOUND_RAMP_IN_FRAMES);
        frames[i].left = sound_gain(frames[i].left, gain);
        frames[i].right = sound_gain(frames[i].right, gain);
    }
    sound.fade_in = remaining;
}

// 66 frames from one step below `last` down to 0: a pause ends without a click.
void sound_ramp_out(SoundFrame* out, SoundFrame last) {
    for (u32 i = 0; i < SOUND_RAMP_OUT_FRAMES; i++) {
        s32 gain = (s32)((SOUND_RAMP_OUT_FRAMES - 1 - i) * SOUND_Q15_ONE / SOUND_RAMP_OUT_FRAMES);
        out[i].left = sound_gain(last.left, gain);
        out[i].right = sound_gain(last.right, gain);
    }
}

// ---- The writer thread ----

static void sound_raise_priority() {
    sched_param param = {};
    param.sched_priority = SOUND_WRITER_PRIORITY;
    int rc = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
    if (rc == 0) {
        port_log("[audio] play mode: the writer thread runs at SCHED_FIFO %d\n", SOUND_WRITER_PRIORITY);
        return;
    }
    char why[128];
    snprintf(why, sizeof(why), "%s", strerror(rc));
    // The nice value of one thread is set through its thread id.
    if (setpriority(PRIO_PROCESS, (id_t)syscall(SYS_gettid), (int)SOUND_WRITER_NICE) == 0)
        port_log("[audio] play mode: the writer thread at nice -10 (SCHED_FIFO: %s)\n", why);
    else
        port_log("[audio] play mode: the writer thread at normal priority (SCHED_FIFO: %s)\n", why);
}

// Takes up to one chunk out of the ring, waiting 2 ms when it is empty.
static u32 sound_take() {
    pthread_mutex_lock(&sound.mutex);
    if (sound.write_count == sound.read_count) {
        timespec until;
        clock_gettime(CLOCK_MONOTONIC, &until);
        until.tv_nsec += SOUND_EMPTY_WAIT_NS;
        if (until.tv_nsec >= 1000000000) {
            until.tv_sec++;
            until.tv_nsec -= 1000000000;
        }
        pthread_cond_timedwait(&sound.data, &sound.mutex, &until);
    }
    u32 n = sound.write_count - sound.read_count;
    if (n > SOUND_CHUNK_FRAMES) n = SOUND_CHUNK_FRAMES;
    u32 at = sound.read_count & SOUND_RING_MASK;
    u32 first = n < SOUND_RING_FRAMES - at ? n : SOUND_RING_FRAMES - at;
    memcpy(sound.chunk, sound.ring + at, first * sizeof(SoundFrame));
    memcpy(sound.chunk + first, sound.ring, (n - first) * sizeof(SoundFrame));
    sound.read_count += n;
    pthread_cond_broadcast(&sound.consumed);
    pthread_mutex_unlock(&sound.mutex);
    sound.take_time = sound_now();
    return n;
}

// Pacing by the helper's page resumes once its count moves again.
static void sound_check_page_resumes() {
    if (sound.page_map == nullptr || sound.page != nullptr || sound.fd < 0) return;
    if (sound_page_word(sound.page_map, &sound.page_map->frames_consumed) == sound.fallback_consumed) return;
    sound.page = sound.page_map;
    port_log("[audio] play mode: the helper's count moves again: paced by it\n");
}

static void sound_writer_turn() {
    u32 n = sound_take();
    sound_check_page_resumes();
    if (n > 0) {
        sound.faded = 0;
        sound.empty_spell = 0;
        if (sound.fade_in > 0) sound_fade_in(sound.chunk, n);
        sound.last = sound.chunk[n - 1];
        audio_paced_write(n);
    } else if (sound.paused && !sound.faded) {
        sound_ramp_out(sound.chunk, sound.last);
        sound.last = SoundFrame{0, 0};
        sound.faded = 1;
        sound.fade_in = SOUND_RAMP_IN_FRAMES;
        audio_paced_write(SOUND_RAMP_OUT_FRAMES);
    } else if (!sound.fifo) {
        // tamsel-audio covers its own gaps; a device or file is kept fed.
        if (audio_frames_queued() >= SOUND_LOW_WATER_FRAMES) return;
        pthread_mutex_lock(&sound.mutex);
        if (!sound.empty_spell && !sound.paused) sound.underruns++;
        sound.silence_frames += SOUND_TOP_UP_FRAMES;
        pthread_mutex_unlock(&sound.mutex);
        sound.empty_spell = 1;
        for (u32 i = 0; i < SOUND_TOP_UP_FRAMES; i++) sound.chunk[i] = SoundFrame{0, 0};
        // The output now ends in silence: a pause ramps down from there.
        sound.last = SoundFrame{0, 0};
        audio_paced_write(SOUND_TOP_UP_FRAMES);
    }
}

void* audio_writer_thread(void*) {
    port_fpu_check_flush_to_zero("audio");
    if (!sound.plain) sound_raise_priority();
    // A FIFO whose reader went away gives a write error, not a signal.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    if (sound.fifo) {
        u8 h[sizeof(SoundStreamHeader)];
        sound_put_u32(h + 0, SOUND_STREAM_MAGIC);
        sound_put_u32(h + 4, sound.rate);
        sound_put_u32(h + 8, 2);
        sound_put_u32(h + 12, 16);
        audio_fifo_write(h, sizeof(h));
    }
    while (!sound.quit) sound_writer_turn();
    return nullptr;
}

bool sound_start_writer() {
    if (pthread_create(&sound.writer, nullptr, audio_writer_thread, nullptr) != 0) return false;
    sound.writer_started = 1;
    return true;
}
