// The audio list's command loop and the commands that move, clear, mix,
// interleave or scale buffers.
//
// Samples are signed 16-bit in the host's byte order; "clamped" is always to
// -32768..32767. A mix adds (source x gain) >> 15 with the product in 32 bits
// and the sum clamped, so a full-scale sample at full gain never wraps.
#include "audio/rsp_hle/alist.h"

#include <arm_neon.h>

#include "audio/rsp_hle/alist_vector.h"
#include "audio/rsp_hle/memory.h"

AlistProfile* alist_profile;

static bool alist_vector = true;
void alist_use_vector(bool on) { alist_vector = on; }
bool alist_vector_on() { return alist_vector; }

enum : u32 { ALIST_COMMAND_BYTES = 8, ALIST_OPCODE_SHIFT = 24, ALIST_OPCODE_MASK = 0x7F };

void alist_run_list(AudioHleState* hle, const AcmdHandler* table, u32 count) {
    u32 start = 0, size = 0;
    memcpy(&start, hle->dmem + HLE_TASK_DATA_PTR, 4);
    memcpy(&size, hle->dmem + HLE_TASK_DATA_SIZE, 4);
    start &= HLE_RDRAM_MASK;
    size &= ~3u;
    // The list itself must lie inside the game's RAM: none of it is read otherwise.
    hle->command[0] = hle->command[1] = 0;
    if (!hle_check_dram(hle, start, size)) return;

    for (u32 at = 0; size - at >= ALIST_COMMAND_BYTES; at += ALIST_COMMAND_BYTES) {
        u32 w0 = (u32)dram_get32(hle, start + at), w1 = (u32)dram_get32(hle, start + at + 4);
        u32 opcode = (w0 >> ALIST_OPCODE_SHIFT) & ALIST_OPCODE_MASK;
        if (opcode >= count) {
            audio_hle_warning(hle->user, "Invalid ABI command %u", opcode);
            continue;
        }
        hle->command[0] = w0;
        hle->command[1] = w1;
        if (alist_profile == nullptr) {
            table[opcode](hle, w0, w1);
            continue;
        }
        double before = audio_hle_now();
        table[opcode](hle, w0, w1);
        alist_profile->seconds[opcode] += audio_hle_now() - before;
        alist_profile->calls[opcode]++;
    }
}

// ---- Buffer commands ----

void alist_clear(AudioHleState* hle, u32 dmem, u32 count) {
    dmem &= HLE_WORK_SIZE - 1;
    if (work_range_inside(dmem, count)) {
        memset(hle->alist_buffer + dmem, 0, count);
        return;
    }
    for (u32 i = 0; i < count; i++) *work_ptr(hle, dmem + i) = 0;
}

void alist_load(AudioHleState* hle, u32 dmem, u32 address, u32 count) {
    if (!hle_check_work(hle, dmem, count) || !hle_check_dram(hle, address, count)) return;
    memcpy(hle->alist_buffer + dmem, dram_ptr(hle, address), count);
}

void alist_save(AudioHleState* hle, u32 dmem, u32 address, u32 count) {
    if (!hle_check_work(hle, dmem, count) || !hle_check_dram(hle, address, count)) return;
    memcpy(dram_ptr(hle, address), hle->alist_buffer + dmem, count);
}

// Byte by byte in ascending order: a destination inside the source range
// above its start repeats the bytes already copied, as the coprocessor did.
void alist_move(AudioHleState* hle, u32 dmemo, u32 dmemi, u32 count) {
    dmemo &= HLE_WORK_SIZE - 1;
    dmemi &= HLE_WORK_SIZE - 1;
    bool plain = work_range_inside(dmemo, count) && work_range_inside(dmemi, count) &&
                 (dmemo <= dmemi || dmemo >= dmemi + count);
    if (plain) {
        memmove(hle->alist_buffer + dmemo, hle->alist_buffer + dmemi, count);
        return;
    }
    for (u32 i = 0; i < count; i++) *work_ptr(hle, dmemo + i) = *work_ptr(hle, dmemi + i);
}

void alist_mix(AudioHleState* hle, u32 dmemo, u32 dmemi, u32 count, s16 gain) {
    if (!hle_check_work(hle, dmemo, count) || !hle_check_work(hle, dmemi, count)) return;
    u32 n = count / 2, i = 0;
    bool apart = dmemo == dmemi || dmemo + count <= dmemi || dmemi + count <= dmemo;
    if (alist_vector && apart) {
        int16x8_t g = vdupq_n_s16(gain);
        for (; i + 8 <= n; i += 8) {
            u8* d = hle->alist_buffer + dmemo + 2 * i;
            alist_store8(d, alist_mix8(alist_load8(d), alist_load8(hle->alist_buffer + dmemi + 2 * i), g));
        }
    }
    for (; i < n; i++)
        work_put16(hle, dmemo + 2 * i, alist_mix1(work_get16(hle, dmemo + 2 * i), work_get16(hle, dmemi + 2 * i), gain));
}

// Left and right samples in turn: left[k], right[k], left[k + 1], ...
void alist_interleave(AudioHleState* hle, u32 dmemo, u32 left, u32 right, u32 count) {
    u32 n = count / 2;
    if (!hle_check_work(hle, dmemo, 2 * count) || !hle_check_work(hle, left, count) ||
        !hle_check_work(hle, right, count))
        return;
    for (u32 k = 0; k < n; k++) {
        s16 l = work_get16(hle, left + 2 * k), r = work_get16(hle, right + 2 * k);
        work_put16(hle, dmemo + 4 * k, l);
        work_put16(hle, dmemo + 4 * k + 2, r);
    }
}

// Amplifies by gain 1 with saturation, then scales by gain 2 / 65536: with
// gain 2 = 65536 / gain 1 the level comes back and the loud parts are clipped.
void alist_overload(AudioHleState* hle, u32 dmem, u32 count, s16 gain1, u16 gain2) {
    if (!hle_check_work(hle, dmem, count)) return;
    for (u32 i = 0; i < count / 2; i++) {
        s32 v = clamp16((s32)work_get16(hle, dmem + 2 * i) * gain1);
        work_put16(hle, dmem + 2 * i, (s16)((v * (s32)gain2) >> 16));
    }
}
