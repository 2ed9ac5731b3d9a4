// A small reader of a 32-bit little-endian ELF file's symbol table, for tests
// that find a program's variables in its memory dumps.
#pragma once

#include <cstdint>
#include <string>

// The value (address) of the named symbol in the file's .symtab; false when
// the file cannot be read, is no 32-bit little-endian ELF file, or has no such
// symbol.
bool elf_symbol_address(const std::string& path, const std::string& name, uint32_t* address);
