// Access to the game's RAM and to the work buffer, in the host's byte order
// (the game writes its lists and records natively: nothing is swapped).
//
// Game RAM: a command's address is masked to 24 bits and its whole range is
// checked against the 4 MB (hle_check_dram) before any access here. Work
// buffer: an offset is taken AND 0xFFF at each access, so a range that runs
// past the end continues at the start and nothing outside is touched.
#pragma once

#include <cstring>

#include "audio/rsp_hle/hle.h"

// The records whose fields are read as 16- or 32-bit words must be aligned;
// the game's always are, so a misaligned one is a broken list.
static inline void hle_assert_aligned(u32 address, u32 mask, const char* access) {
    if ((address & mask) != 0)
        port_fatal("audio: %s at %06X: assertion \"(address & %u) == 0\" failed", access, address, mask);
}

static inline u8* dram_ptr(AudioHleState* hle, u32 address) { return hle->dram + (address & HLE_RDRAM_MASK); }

static inline s16 dram_get16(AudioHleState* hle, u32 address) {
    s16 v;
    memcpy(&v, dram_ptr(hle, address), 2);
    return v;
}
static inline void dram_put16(AudioHleState* hle, u32 address, s16 v) { memcpy(dram_ptr(hle, address), &v, 2); }
static inline s32 dram_get32(AudioHleState* hle, u32 address) {
    s32 v;
    memcpy(&v, dram_ptr(hle, address), 4);
    return v;
}
static inline void dram_put32(AudioHleState* hle, u32 address, s32 v) { memcpy(dram_ptr(hle, address), &v, 4); }

static inline u8* work_ptr(AudioHleState* hle, u32 offset) { return hle->alist_buffer + (offset & (HLE_WORK_SIZE - 1)); }

// A sample of the work buffer: two bytes, each offset wrapping on its own.
static inline s16 work_get16(const AudioHleState* hle, u32 offset) {
    u8 b[2] = {hle->alist_buffer[offset & (HLE_WORK_SIZE - 1)], hle->alist_buffer[(offset + 1) & (HLE_WORK_SIZE - 1)]};
    s16 v;
    memcpy(&v, b, 2);
    return v;
}
static inline void work_put16(AudioHleState* hle, u32 offset, s16 v) {
    u8 b[2];
    memcpy(b, &v, 2);
    hle->alist_buffer[offset & (HLE_WORK_SIZE - 1)] = b[0];
    hle->alist_buffer[(offset + 1) & (HLE_WORK_SIZE - 1)] = b[1];
}

// True when [offset, offset + length) lies inside the work buffer unwrapped.
static inline bool work_range_inside(u32 offset, u32 length) {
    return offset <= HLE_WORK_SIZE && length <= HLE_WORK_SIZE - offset;
}

static inline s16 clamp16(s32 v) { return v < -32768 ? -32768 : v > 32767 ? 32767 : (s16)v; }
