// The audio-list interpreter's state: the coprocessor it stands in for (its
// memories and register cells), the work buffer the commands run on, the
// list registers, and the host's callbacks.
#pragma once

#include <cstdarg>

#include "port.h"

enum : u32 {
    HLE_DMEM_SIZE = 0x1000,
    HLE_IMEM_SIZE = 0x1000,
    HLE_WORK_SIZE = 0x1000,       // the work buffer every buffer field names
    HLE_MP3_WORK_SIZE = 0x1000,   // the MP3 command's history and blocks
    HLE_RDRAM_SIZE = 0x400000,    // the game's RAM: a command's address is an offset into it
    HLE_RDRAM_MASK = 0xFFFFFF,    // a command's address field: 24 bits
    HLE_TASK_DMEM = 0xFC0,        // where the 64-byte task record is copied
    HLE_TASK_UCODE_DATA = 0xFD8,  // words of the task copy the runner reads
    HLE_TASK_DATA_PTR = 0xFF0,
    HLE_TASK_DATA_SIZE = 0xFF4,
};

// The register cells, in the order the set-up takes them.
enum : u32 {
    HLE_MI_INTR,
    HLE_SP_MEM_ADDR,
    HLE_SP_DRAM_ADDR,
    HLE_SP_RD_LEN,
    HLE_SP_WR_LEN,
    HLE_SP_STATUS,
    HLE_SP_DMA_FULL,
    HLE_SP_DMA_BUSY,
    HLE_SP_PC,
    HLE_SP_SEMAPHORE,
    HLE_DPC_START,
    HLE_DPC_END,
    HLE_DPC_CURRENT,
    HLE_DPC_STATUS,
    HLE_DPC_CLOCK,
    HLE_DPC_BUFBUSY,
    HLE_DPC_PIPEBUSY,
    HLE_DPC_TMEM,
    HLE_REG_COUNT,
};

enum : u32 {
    HLE_SP_STATUS_HALT_BROKE = 3,  // halt and broke, set at every task end
    HLE_SP_STATUS_INTR_BREAK = 0x40,
    HLE_MI_INTR_SP = 1,
};

// The list registers that commands set and read (native byte order).
struct NaudioState {
    s16 dry;  // gain into the main buffers (Q15)
    s16 wet;  // gain into the auxiliary buffers (Q15)
    s16 vol_left;
    s16 vol_right;
    s16 target_left;
    s16 target_right;
    s32 rate_left;
    s32 rate_right;
    u32 loop;        // game-RAM offset of the ADPCM loop state
    s16 table[128];  // ADPCM codebook, or the filter coefficients
};
static_assert(sizeof(NaudioState) == 280);
static_assert(offsetof(NaudioState, rate_left) == 12);
static_assert(offsetof(NaudioState, loop) == 20);
static_assert(offsetof(NaudioState, table) == 24);

enum : u32 { NAUDIO_TABLE_SIZE = 128 };

struct AudioHleState {
    u8* dram;  // the game's RAM at its N64 address
    u8* dmem;
    u8* imem;
    u32* regs[HLE_REG_COUNT];
    void* user;  // host data pointer, handed back to the callbacks
    alignas(16) u8 alist_buffer[HLE_WORK_SIZE];
    NaudioState naudio;
    alignas(16) u8 mp3_buffer[HLE_MP3_WORK_SIZE];
    // The game-RAM record of the synthesis history that the MP3 commands
    // after an MP3ADDY continue (each channel of a stream has its own);
    // until an MP3ADDY names one, the history stays in the MP3 work buffer.
    u32 mp3_history;
    bool mp3_history_named;
    // The command being run and the task it belongs to, for the one refusal
    // line a task may log.
    u32 command[2];
    u64 task_number;
    bool refusal_logged;
};

void hle_setup(AudioHleState* hle, u8* dram, u8* dmem, u8* imem, u32* const regs[HLE_REG_COUNT], void* user);
// Ends the task: the status bits, and the interrupt when the status asks for it.
void hle_task_break(AudioHleState* hle, u32 bits);

// True when [address, address + length) lies inside the game's RAM. When it
// does not, the command being run is refused: the first refusal of a task is
// logged, and the caller skips the command.
bool hle_check_dram(AudioHleState* hle, u32 address, u32 length);
// The same for a range of the work buffer (no wrap) and of the codebook.
bool hle_check_work(AudioHleState* hle, u32 offset, u32 length);
bool hle_check_table(AudioHleState* hle, u32 count);

// Host callbacks.
void audio_hle_warning(void* user, const char* fmt, ...) PORT_PRINTF(2, 3);
double audio_hle_now();
void audio_hle_check_interrupts(void* user);

// The interpreter's log: "[audio] <kind>: <text>", 21 lines a run at most.
void audio_log(const char* kind, const char* fmt, ...) PORT_PRINTF(2, 3);
void audio_log_v(const char* kind, const char* fmt, va_list ap);
