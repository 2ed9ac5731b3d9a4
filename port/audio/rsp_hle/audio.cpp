// The audio task runner: recognises the game's microcode once, runs each
// task's list at once on the calling thread, and keeps the statistics, the
// state hash, the command trace, the profile and the bench window that the
// settings ask for.
#include <cinttypes>
#include <cstdio>
#include <ctime>

#include "audio/audio_output.h"
#include "audio/rsp_hle/alist.h"
#include "audio/rsp_hle/audio_hle.h"
#include "audio/rsp_hle/memory.h"
#include "port_ram.h"
#include "port_task.h"

// Each task record is copied into the emulated data memory, and the later steps read it from
// there. The first task decides whether the microcode is known; for a known one, the list is
// scanned for statistics and then handed to the interpreter, with clocks read around it. Counters
// and settings live in audio_run and the interpreter's memory in audio_hle. Both persist from task
// to task and have no lock, so tasks, a reset and the end report must not overlap. A reset puts
// both back so that the next task sets everything up again.
enum : u32 {
    AUDIO_LOG_LINES = 21,
    AUDIO_LOG_TEXT = 256,
    AUDIO_NOT_N64_LINES = 10,
    AUDIO_TRACE_TASKS = 30,
    AUDIO_SCAN_COMMANDS = 4096,
    AUDIO_BENCH_FRAMES = 300,
    AUDIO_UCODE_WORD = 16,  // the word of the microcode's data that names it
    NAUDIO_UCODE_MAGIC = 0x1AB0140C,
    NAUDIO_UCODE_MAGIC_SWAPPED = 0x0C14B01A,
};
static const u64 AUDIO_HASH_START = 0x14650FB0739D0383ull;
static const u64 AUDIO_FNV_PRIME = 0x100000001B3ull;

static AudioHleState audio_hle;
alignas(16) static u8 audio_dmem[HLE_DMEM_SIZE];
alignas(16) static u8 audio_imem[HLE_IMEM_SIZE];
static u32 audio_regs[HLE_REG_COUNT];

struct AudioRun {
    int ucode;  // 0 not yet seen, 1 recognised, -1 refused
    // Settings, -1 until read.
    int no_audio, bench, hash, prof, trace;
    // Counts only tasks that reached the interpreter; those dropped for a refused microcode or by
    // PORT_NO_AUDIO leave it unchanged. The per-task averages divide by it.
    u64 tasks;
    double thread_cpu, process_cpu;
    // Trace since the last trace line.
    u64 trace_bytes;
    // Runs on when a trace line is printed, unlike the byte and opcode totals, because it serves
    // as both the printed task number and the 30-task divider.
    u32 traced_tasks;
    u32 opcode_counts[16];
    u32 not_n64;
    AlistProfile profile;
    u64 state_hash;
    // Bench window.
    long bench_first;
    double bench_wall, bench_cpu, bench_hle_wall, bench_hle_cpu;
    u32 bench_tasks;
    u32 log_calls;
};
static AudioRun audio_run;

// Zeroing ucode matters as much as clearing the memories: audio_hle loses its RAM and register
// pointers here, and only recognition of the next task's microcode calls hle_setup to restore
// them.
void audio_hle_reset() {
    audio_run = {};
    audio_run.no_audio = audio_run.bench = audio_run.hash = audio_run.prof = audio_run.trace = -1;
    audio_run.state_hash = AUDIO_HASH_START;
    audio_run.bench_first = -1;
    alist_profile = nullptr;
    audio_hle = {};
    memset(audio_dmem, 0, sizeof(audio_dmem));
    memset(audio_regs, 0, sizeof(audio_regs));
}

// Runs during static initialisation. Without it the settings would start at 0, which means read
// and off, so the environment would never be consulted.
static struct AudioRunInit {
    AudioRunInit() { audio_hle_reset(); }
} audio_run_init;

AudioHleState* audio_hle_state() { return &audio_hle; }
u64 audio_task_count() { return audio_run.tasks; }

// ---- Log and host callbacks ----

void audio_log_v(const char* kind, const char* fmt, va_list ap) {
    // The count is tested before it is raised, so calls 0 to 20 print and later ones are dropped.
    // Warnings and errors share this budget.
    if (audio_run.log_calls++ >= AUDIO_LOG_LINES) return;
    char text[AUDIO_LOG_TEXT];
    // Longer text is cut to 255 characters plus the terminator.
    vsnprintf(text, sizeof(text), fmt, ap);
    port_log("[audio] %s: %s\n", kind, text);
}

void audio_log(const char* kind, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    audio_log_v(kind, fmt, ap);
    va_end(ap);
}

void audio_hle_warning(void* user, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    audio_log_v("warning", fmt, ap);
    va_end(ap);
}

static double audio_clock(clockid_t clock) {
    struct timespec ts;
    clock_gettime(clock, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

double audio_hle_now() { return audio_clock(CLOCK_MONOTONIC); }
void audio_hle_check_interrupts(void* user) {}

// ---- The runner's steps ----

static void audio_read_settings() {
    // The comparison stores 0 or 1 even for a negative setting, so a stored value can't be
    // mistaken for the unread mark -1.
    audio_run.no_audio = port_env_int("PORT_NO_AUDIO", 0) != 0;
    audio_run.bench = port_env_int("PORT_BENCH", 0) != 0;
    audio_run.hash = port_env_int("PORT_AUDIO_HASH", 0) != 0;
    audio_run.prof = port_env_int("PORT_AUDIO_PROF", 0) != 0;
    // The pointer stays null when profiling is off, and the end report uses that to leave out the
    // profile.
    if (audio_run.prof) alist_profile = &audio_run.profile;
}

static u32 audio_task_word(u32 at) {
    u32 v;
    memcpy(&v, audio_dmem + at, 4);
    return v;
}

// The game's microcode is told by one word of its data; anything else is
// refused for the rest of the run.
static void audio_recognise_ucode() {
    // Cell i must be audio_regs[i] in the order of the HLE_ register enum. hle_setup copies the
    // pointers, so this array may go once it returns, while the cells are static.
    u32* const regs[HLE_REG_COUNT] = {
        &audio_regs[0],  &audio_regs[1],  &audio_regs[2],  &audio_regs[3],  &audio_regs[4],  &audio_regs[5],
        &audio_regs[6],  &audio_regs[7],  &audio_regs[8],  &audio_regs[9],  &audio_regs[10], &audio_regs[11],
        &audio_regs[12], &audio_regs[13], &audio_regs[14], &audio_regs[15], &audio_regs[16], &audio_regs[17],
    };
    // Must come before the dram_get32 below, which reads through the RAM pointer set here.
    hle_setup(&audio_hle, port_ram_ptr(PORT_RAM_BASE), audio_dmem, audio_imem, regs, nullptr);
    u32 data = audio_task_word(HLE_TASK_UCODE_DATA);
    // Drops the segment bits and aligns to a word: data 80123456 gives 80123466, then 123466, then
    // 123464. Being a multiple of 4 below 4 MB, the whole word lies inside the RAM.
    u32 at = (data + AUDIO_UCODE_WORD) & HLE_RDRAM_MASK & ~3u;
    // A data address past the game's RAM names no microcode at all.
    u32 word = at < HLE_RDRAM_SIZE ? (u32)dram_get32(&audio_hle, at) : 0;
    // The same word is accepted in either byte order.
    if (word == NAUDIO_UCODE_MAGIC || word == NAUDIO_UCODE_MAGIC_SWAPPED) {
        audio_run.ucode = 1;
        port_log("[audio] audio microcode: naudio, Tamsel's variant (data at %08X)\n", data);
        return;
    }
    audio_run.ucode = -1;
    port_log("[audio] audio microcode not recognised (data at %08X, word 0x10 %08X): audio tasks skipped\n", data,
             word);
}

// The commands that carry a game-RAM address in word 1: LOADBUFF, SAVEBUFF,
// LOADADPCM and SETLOOP.
static bool audio_carries_address(u32 opcode) { return (opcode & 0x0D) == 4 || (opcode & 0x0B) == 0x0B; }

static void audio_scan_list() {
    u32 start = audio_task_word(HLE_TASK_DATA_PTR) & 0xFFFFFC, size = audio_task_word(HLE_TASK_DATA_SIZE);
    // A list outside the game's RAM is refused by the run itself; its scan reads nothing.
    if (start > HLE_RDRAM_SIZE || size > HLE_RDRAM_SIZE - start) return;
    // size - at can't wrap, since at grows only after 8 bytes were found to remain. A size of 20
    // reads commands at 0 and 8 and stops at 16, where 4 bytes are left.
    for (u32 at = 0, n = 0; size - at >= 8 && n < AUDIO_SCAN_COMMANDS; at += 8, n++) {
        u32 w0 = (u32)dram_get32(&audio_hle, start + at), w1 = (u32)dram_get32(&audio_hle, start + at + 4);
        u32 opcode = w0 >> 24;
        // Of opcodes 0 to 15, the test picks 4, 6, 0B and 0F. An address with anything in its top
        // byte is reported, so 00123456 passes and 80123456 is logged. This only logs: the command
        // still goes to the interpreter.
        if (audio_carries_address(opcode) && w1 >= 0x01000000 && audio_run.not_n64++ < AUDIO_NOT_N64_LINES)
            port_log("[audio] task %lu: command %08X %08X: not an N64 address\n", (unsigned long)audio_run.tasks, w0,
                     w1);
        audio_run.opcode_counts[opcode & 15]++;
    }
}

static void audio_trace_task() {
    audio_run.trace_bytes += audio_task_word(HLE_TASK_DATA_SIZE);
    audio_run.traced_tasks++;
    if (audio_run.traced_tasks % AUDIO_TRACE_TASKS != 0) return;
    char text[AUDIO_LOG_TEXT] = "";
    size_t used = 0;
    for (u32 op = 0; op < 16; op++) {
        // snprintf returns the length it wanted, so used can pass the end of text; this test keeps
        // the remaining size below from wrapping.
        if (audio_run.opcode_counts[op] == 0 || used >= sizeof(text)) continue;
        // Whole-number average: 45 uses in 30 tasks print as 1, and fewer than 30 print as 0.
        int n = snprintf(text + used, sizeof(text) - used, " %02X:%u", op, audio_run.opcode_counts[op] / AUDIO_TRACE_TASKS);
        if (n > 0) used += (size_t)n;
    }
    port_log("[audio] task %u: %u bytes a list; commands:%s\n", audio_run.traced_tasks,
             (u32)(audio_run.trace_bytes / AUDIO_TRACE_TASKS), text);
    audio_run.trace_bytes = 0;
    memset(audio_run.opcode_counts, 0, sizeof(audio_run.opcode_counts));
}

// FNV-1a over 32-bit words.
static u64 audio_hash_words(u64 hash, const void* data, size_t bytes) {
    const u8* p = (const u8*)data;
    // A tail shorter than 4 bytes would be left out; the three blocks hashed here are all
    // multiples of 4.
    for (size_t i = 0; i + 4 <= bytes; i += 4) {
        u32 word;
        memcpy(&word, p + i, 4);
        hash = (hash ^ word) * AUDIO_FNV_PRIME;
    }
    return hash;
}

// Each task's hash continues from the last, so one differing task changes every later value.
// NaudioState has no padding, so no stray bytes enter the hash.
static void audio_hash_state() {
    u64 h = audio_hash_words(audio_run.state_hash, audio_hle.alist_buffer, sizeof(audio_hle.alist_buffer));
    h = audio_hash_words(h, audio_hle.mp3_buffer, sizeof(audio_hle.mp3_buffer));
    audio_run.state_hash = audio_hash_words(h, &audio_hle.naudio, sizeof(audio_hle.naudio));
}

static void audio_bench_task(double wall_start, double cpu_start) {
    long frame = port_gfx_task_count();
    double now = audio_hle_now(), cpu = port_cpu_seconds();
    // The first task only opens the window; its own time is not counted.
    if (audio_run.bench_first < 0) {
        audio_run.bench_first = frame;
        audio_run.bench_wall = now;
        audio_run.bench_cpu = cpu;
        return;
    }
    audio_run.bench_hle_wall += now - wall_start;
    audio_run.bench_hle_cpu += cpu - cpu_start;
    audio_run.bench_tasks++;
    long first = audio_run.bench_first;
    // A line is due when the frame number enters another block of 300. A window from frame 10
    // stays open at 299 and closes at 300, averaged over 290 frames. The second test keeps that
    // divisor above zero.
    if (first / AUDIO_BENCH_FRAMES == frame / AUDIO_BENCH_FRAMES || frame <= first) return;
    double frames = (double)(frame - first);
    port_log("[bench] frames %ld-%ld: %.2f ms a frame (wall), audio HLE %.2f ms a frame (wall; %u tasks, CPU %.2f), "
             "process CPU %.2f ms a frame; boot clock %.2f s\n",
             first, frame, (now - audio_run.bench_wall) * 1000.0 / frames, audio_run.bench_hle_wall * 1000.0 / frames,
             audio_run.bench_tasks, audio_run.bench_hle_cpu * 1000.0 / frames,
             (cpu - audio_run.bench_cpu) * 1000.0 / frames, audio_clock(CLOCK_BOOTTIME));
    // The next window starts at the frame and clocks where this one ended, so no time falls
    // between them.
    audio_run.bench_first = frame;
    audio_run.bench_wall = now;
    audio_run.bench_cpu = cpu;
    audio_run.bench_hle_wall = audio_run.bench_hle_cpu = 0.0;
    audio_run.bench_tasks = 0;
}

void audio_run_task(OSTask* task) {
    double cpu_start = port_cpu_seconds();
    // no_audio stands for the whole group read together; trace has its own unread mark and is read
    // only once the microcode is known.
    if (audio_run.no_audio < 0) audio_read_settings();
    if (audio_run.no_audio) return;
    double wall_start = audio_run.bench ? audio_hle_now() : 0.0;
    // The 64-byte record fills the data memory from FC0 to its end. Recognition and the scan both
    // read this copy, so it has to come first.
    memcpy(audio_dmem + HLE_TASK_DMEM, task, sizeof(OSTask));

    if (audio_run.ucode == 0) audio_recognise_ucode();
    if (audio_run.ucode < 0) return;
    if (audio_run.trace < 0) audio_run.trace = port_env_int("PORT_AUDIO_TRACE", 0) != 0;

    audio_scan_list();
    if (audio_run.trace) audio_trace_task();

    audio_hle.task_number = audio_run.tasks;
    // Allows one refusal line for each task; left set, it would silence the refusals of every
    // later task.
    audio_hle.refusal_logged = false;
    // This clock covers the interpreter alone, while process_cpu also takes in the scan, trace and
    // hash.
    double thread_start = audio_clock(CLOCK_THREAD_CPUTIME_ID);
    naudio_run_task(&audio_hle);
    audio_run.thread_cpu += audio_clock(CLOCK_THREAD_CPUTIME_ID) - thread_start;

    if (audio_run.hash) audio_hash_state();
    audio_run.tasks++;
    audio_run.process_cpu += port_cpu_seconds() - cpu_start;
    if (audio_run.bench) audio_bench_task(wall_start, cpu_start);
}

// ---- End report ----

void audio_hle_report(u32 buffers, u64 pcm_hash, u64 pcm_bytes) {
    double tasks = (double)audio_run.tasks;
    if (audio_run.tasks > 0)
        port_log("[audio] %lu audio tasks, %.2f s CPU, %.3f ms a task; %u buffers; the HLE's own thread CPU %.3f ms "
                 "a task\n",
                 (unsigned long)audio_run.tasks, audio_run.process_cpu, audio_run.process_cpu * 1000.0 / tasks,
                 buffers, audio_run.thread_cpu * 1000.0 / tasks);
    // Tested as above 0 because the setting is still -1, which counts as true, when no task ever
    // arrived.
    if (audio_run.hash > 0)
        port_log("[audio] hash: PCM %016llx (%lu bytes), HLE state %016llx (%lu tasks)\n",
                 (unsigned long long)pcm_hash, (unsigned long)pcm_bytes, (unsigned long long)audio_run.state_hash,
                 (unsigned long)audio_run.tasks);
    // Leaving here when no task ran also keeps the averages below from dividing by zero.
    if (alist_profile == nullptr || audio_run.tasks == 0) return;
    double sum = 0.0;
    for (u32 op = 0; op < 16; op++) sum += alist_profile->seconds[op];
    port_log("[audio] prof: %.3f ms a task in the commands\n", sum * 1000.0 / tasks);
    for (u32 op = 0; op < 16; op++) {
        u32 calls = alist_profile->calls[op];
        // Skips unused commands, which would otherwise divide by zero in the time per call.
        if (calls == 0) continue;
        double seconds = alist_profile->seconds[op];
        port_log("[audio] prof: %-10s %7.3f ms a task (%4.1f%%), %6.2f calls a task, %7.2f us a call\n",
                 naudio_names[op], seconds * 1000.0 / tasks, sum > 0.0 ? seconds * 100.0 / sum : 0.0,
                 (double)calls / tasks, seconds * 1e6 / calls);
    }
}
