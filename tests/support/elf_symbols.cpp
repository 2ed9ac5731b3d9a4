/*
 * Loads a whole ELF file and walks its section headers for symbol tables, comparing the entries'
 * names with the one asked for. A symbol table points to its string table through its link field,
 * and the names are looked up there. The two readers give 0 past the end of the file, so a section
 * header cut off there reads as type 0 and is skipped.
 */
#include "support/elf_symbols.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

uint32_t read32(const std::vector<uint8_t>& f, size_t at) {
    return at + 4 <= f.size() ? (uint32_t)f[at] | f[at + 1] << 8 | f[at + 2] << 16 | (uint32_t)f[at + 3] << 24 : 0;
}
uint16_t read16(const std::vector<uint8_t>& f, size_t at) {
    return at + 2 <= f.size() ? (uint16_t)(f[at] | f[at + 1] << 8) : 0;
}

enum : uint32_t {
    ELF_SHT_SYMTAB = 2,
    ELF_SECTION_HEADER_SIZE = 40,
    ELF_SYMBOL_SIZE = 16,
};

}  // namespace

bool elf_symbol_address(const std::string& path, const std::string& name, uint32_t* address) {
    FILE* in = fopen(path.c_str(), "rb");
    if (in == nullptr) return false;
    std::vector<uint8_t> f;
    uint8_t chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, in)) > 0) f.insert(f.end(), chunk, chunk + n);
    fclose(in);
    // ELF magic, 32-bit class, little-endian data.
    if (f.size() < 52 || memcmp(f.data(), "\x7F" "ELF", 4) != 0 || f[4] != 1 || f[5] != 1) return false;
    uint32_t shoff = read32(f, 32);
    uint16_t shnum = read16(f, 48);
    for (uint32_t s = 0; s < shnum; s++) {
        size_t sh = shoff + (size_t)s * ELF_SECTION_HEADER_SIZE;
        if (read32(f, sh + 4) != ELF_SHT_SYMTAB) continue;
        uint32_t symOff = read32(f, sh + 16), symSize = read32(f, sh + 20), link = read32(f, sh + 24);
        size_t strSh = shoff + (size_t)link * ELF_SECTION_HEADER_SIZE;
        uint32_t strOff = read32(f, strSh + 16), strSize = read32(f, strSh + 20);
        // Both tables must lie inside the file before an entry is read. The sums are made in 64
        // bits because two 32-bit values can wrap.
        if ((uint64_t)symOff + symSize > f.size() || (uint64_t)strOff + strSize > f.size()) return false;
        for (uint32_t at = 0; at + ELF_SYMBOL_SIZE <= symSize; at += ELF_SYMBOL_SIZE) {
            uint32_t nameAt = read32(f, symOff + at);
            if (nameAt >= strSize) continue;
            const char* symbol = (const char*)&f[strOff + nameAt];
            size_t room = strSize - nameAt;
            // The length is compared first, so "view" does not match "view_x"; strnlen stops at
            // the table's end when no zero byte follows.
            if (strnlen(symbol, room) == name.size() && memcmp(symbol, name.data(), name.size()) == 0) {
                *address = read32(f, symOff + at + 4);
                return true;
            }
        }
    }
    return false;
}
