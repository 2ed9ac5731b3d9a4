// The interpreter's stand-in for the coprocessor: its memories and register
// cells, the end of a task, and the range checks every command passes.
#include "audio/rsp_hle/hle.h"

#include "audio/rsp_hle/memory.h"

void hle_setup(AudioHleState* hle, u8* dram, u8* dmem, u8* imem, u32* const regs[HLE_REG_COUNT], void* user) {
    hle->dram = dram;
    hle->dmem = dmem;
    hle->imem = imem;
    for (u32 i = 0; i < HLE_REG_COUNT; i++) hle->regs[i] = regs[i];
    hle->user = user;
}

void hle_task_break(AudioHleState* hle, u32 bits) {
    *hle->regs[HLE_SP_STATUS] |= bits | HLE_SP_STATUS_HALT_BROKE;
    if ((*hle->regs[HLE_SP_STATUS] & HLE_SP_STATUS_INTR_BREAK) != 0) {
        *hle->regs[HLE_MI_INTR] |= HLE_MI_INTR_SP;
        audio_hle_check_interrupts(hle->user);
    }
}

// A command's addresses are 24-bit fields but the game has 4 MB of RAM, and
// its buffer fields reach past the 4 KB work buffer: a range outside is
// refused whole, so nothing outside is ever read or written. One line a task
// says so (a broken list tends to repeat its fault in every command).
static bool hle_refuse(AudioHleState* hle, const char* what, u32 start, u32 length, const char* area) {
    if (!hle->refusal_logged) {
        hle->refusal_logged = true;
        audio_log("error", "task %llu: command %08X %08X: %s %X+%X outside the %s; skipped",
                  (unsigned long long)hle->task_number, hle->command[0], hle->command[1], what, start, length, area);
    }
    return false;
}

bool hle_check_dram(AudioHleState* hle, u32 address, u32 length) {
    address &= HLE_RDRAM_MASK;
    if (address <= HLE_RDRAM_SIZE && length <= HLE_RDRAM_SIZE - address) return true;
    return hle_refuse(hle, "RAM range", address, length, "game's 4 MB");
}

bool hle_check_work(AudioHleState* hle, u32 offset, u32 length) {
    if (work_range_inside(offset, length)) return true;
    return hle_refuse(hle, "buffer range", offset, length, "work buffer");
}

bool hle_check_table(AudioHleState* hle, u32 count) {
    if (count <= NAUDIO_TABLE_SIZE) return true;
    return hle_refuse(hle, "codebook range", 0, 2 * count, "128-value table");
}
