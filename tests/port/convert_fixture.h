// Hand-made assets for the converter tests: the big-endian bytes the ROM
// holds and the native bytes expected after conversion, built side by side,
// and a buffer fenced by inaccessible pages so that any read or write outside
// the asset faults.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "port.h"

// The asset's bytes end where an inaccessible page begins (the start is
// aligned down to 8 bytes, so sizes that are multiples of 8 end exactly at
// it); an inaccessible page also lies before the first data page.
struct GuardedAsset {
    u8* base = nullptr;
    u32 size = 0;
    u8* map = nullptr;
    size_t mapLength = 0;

    explicit GuardedAsset(u32 bytes) : size(bytes) {
        size_t page = (size_t)sysconf(_SC_PAGESIZE);
        size_t data = (bytes + page - 1) / page * page;
        if (data == 0) data = page;
        mapLength = data + 2 * page;
        map = (u8*)mmap(nullptr, mapLength, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        mprotect(map, page, PROT_NONE);
        mprotect(map + page + data, page, PROT_NONE);
        base = (u8*)(((uintptr_t)(map + page + data) - bytes) & ~(uintptr_t)7);
    }
    ~GuardedAsset() { munmap(map, mapLength); }
    GuardedAsset(const GuardedAsset&) = delete;
    GuardedAsset& operator=(const GuardedAsset&) = delete;

    u32 address(u32 offset) const { return (u32)(uintptr_t)(base + offset); }
};

// The ROM image of an asset and the image expected after conversion.
struct AssetImage {
    std::vector<u8> rom, want;
    u32 base;  // the address the asset is converted at

    AssetImage(u32 size, u32 baseAddress) : rom(size), want(size), base(baseAddress) {
        for (u32 i = 0; i < size; i++) rom[i] = want[i] = (u8)(0xA5 ^ (i * 37));
    }

    u32 addr(u32 offset) const { return base + offset; }

    void put_be(std::vector<u8>& to, u32 at, u32 v, int n) {
        for (int i = 0; i < n; i++) to[at + i] = (u8)(v >> (8 * (n - 1 - i)));
    }
    void put_le(std::vector<u8>& to, u32 at, u32 v, int n) {
        for (int i = 0; i < n; i++) to[at + i] = (u8)(v >> (8 * i));
    }
    // A word or halfword field: big-endian in the ROM, native after.
    void w32(u32 at, u32 v) {
        put_be(rom, at, v, 4);
        put_le(want, at, v, 4);
    }
    void w16(u32 at, u32 v) {
        put_be(rom, at, v, 2);
        put_le(want, at, v, 2);
    }
    void f32(u32 at, float f) {
        u32 v;
        memcpy(&v, &f, 4);
        w32(at, v);
    }
    void byte(u32 at, u8 v) { rom[at] = want[at] = v; }
    // A value the loader already made native (addresses of a relocated table).
    void native32(u32 at, u32 v) {
        put_le(rom, at, v, 4);
        put_le(want, at, v, 4);
    }
    // A big-endian value that the conversion must leave alone.
    void raw32(u32 at, u32 v) {
        put_be(rom, at, v, 4);
        put_be(want, at, v, 4);
    }
    void raw16(u32 at, u32 v) {
        put_be(rom, at, v, 2);
        put_be(want, at, v, 2);
    }
    // Pair i of a relocated table: {address of the offset, or 0; size}.
    void pair(int i, u32 offset, u32 size) {
        native32(8 * i, offset != 0 || size != 0 ? addr(offset) : 0);
        native32(8 * i + 4, size);
    }
    // Fields by layout, from `at`: 'b' a byte kept, 'h' a halfword swapped,
    // 'w' a word reversed (their values are the image's filler bytes).
    // Returns the offset after the fields.
    u32 fields(u32 at, const char* spec) {
        for (const char* c = spec; *c; c++) {
            int n = *c == 'w' ? 4 : *c == 'h' ? 2 : 1;
            for (int i = 0; i < n; i++) want[at + i] = rom[at + n - 1 - i];
            at += n;
        }
        return at;
    }
    // A display-list command.
    void command(u32 at, u32 w0, u32 w1) {
        w32(at, w0);
        w32(at + 4, w1);
    }
    // A vertex: six halfwords, then four colour bytes kept.
    void vertex(u32 at) { fields(at, "hhhhhhbbbb"); }
};

// The offset of the first byte that differs from the expected image, or -1.
inline long first_difference(const u8* got, const std::vector<u8>& want) {
    for (size_t i = 0; i < want.size(); i++)
        if (got[i] != want[i]) return (long)i;
    return -1;
}

inline std::string hex_around(const u8* p, size_t size, long at) {
    std::string s;
    char b[8];
    for (long i = at < 4 ? 0 : at - 4; i < at + 8 && i < (long)size; i++) {
        snprintf(b, sizeof b, "%02X%s", p[i], i == at ? "* " : " ");
        s += b;
    }
    return s;
}
