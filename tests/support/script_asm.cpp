/*
 * Builds the record in one growing byte vector that starts with room for the header, so here() is
 * already an offset from the record's start. Instructions and raw data are appended big-endian;
 * label uses are noted as fixups, which finish patches once the labels are bound, before it adds
 * the data area and fills in the header.
 */
#include "support/script_asm.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace sasm {

static Operand make(uint8_t kind, int32_t value) {
    Operand o;
    o.kind = kind;
    o.value = value;
    return o;
}

Operand F(int16_t offset) { return make(0, offset); }
Operand D(int16_t offset) { return make(1, offset); }
Operand S(int16_t offset) { return make(2, offset); }
Operand I(int16_t value) { return make(3, value); }
Operand I4(int16_t value) { return make(4, value); }
Operand L(int32_t value) {
    Operand o = make(3, value);
    o.isLong = true;
    return o;
}
Operand P(int16_t index) { return make(6, index); }
Operand R() { return make(5, 0); }
Operand K(int16_t offset) { return make(7, offset); }

[[noreturn]] static void misuse(const char* what) {
    fprintf(stderr, "script_asm: %s\n", what);
    abort();
}

static const uint16_t kCodeStart = 32;

ScriptAsm::ScriptAsm() : bytes_(kCodeStart, 0) {}

uint16_t ScriptAsm::here() const { return (uint16_t)bytes_.size(); }

int ScriptAsm::label() {
    labelAt_.push_back(-1);
    return (int)labelAt_.size() - 1;
}

void ScriptAsm::bind(int label) { labelAt_.at(label) = here(); }

Operand ScriptAsm::at(int label) const {
    Operand o = make(3, 0);
    o.label = label;
    return o;
}

void ScriptAsm::half(uint16_t value) {
    bytes_.push_back((uint8_t)(value >> 8));
    bytes_.push_back((uint8_t)value);
}

void ScriptAsm::word(uint32_t value) {
    half((uint16_t)(value >> 16));
    half((uint16_t)value);
}

// The opcode takes the low 6 bits, the long flag is 0x40, and the kinds sit at bits 13, 10 and 7:
// ADD with D(0), D(4), I(1) gives 0x2581, then the words 0, 4 and 1. An absent operand adds no
// word and leaves kind 0, the same bits as F.
void ScriptAsm::ins(uint8_t opcode, Operand a, Operand b, Operand c) {
    const Operand* ops[3] = {&a, &b, &c};
    const int shifts[3] = {13, 10, 7};
    uint16_t w = opcode & 0x3F;
    bool sawImmediate = false;
    for (int i = 0; i < 3; i++) {
        const Operand& o = *ops[i];
        if (o.kind == 0xFF) continue;
        bool immediate = o.kind == 3 || o.kind == 4 || o.kind == 6;
        if (o.isLong) {
            // The single flag bit does not say which operand is long, so it has to be the first
            // immediate; this also limits an instruction to one.
            if (sawImmediate) misuse("a long immediate must be the instruction's first immediate");
            w |= 0x40;
        }
        if (immediate) sawImmediate = true;
        w |= (uint16_t)(o.kind << shifts[i]);
    }
    half(w);
    for (int i = 0; i < 3; i++) {
        const Operand& o = *ops[i];
        if (o.kind == 0xFF) continue;
        // The size is taken before the operand is written, so it is the offset of the word to
        // patch.
        if (o.label >= 0) fixups_.push_back({bytes_.size(), o.label});
        if (o.isLong)
            word((uint32_t)o.value);
        else
            half((uint16_t)o.value);
    }
}

void ScriptAsm::entry(int n) {
    if (n < 1 || n > 4) misuse("entry points 1 to 4 come from the header");
    entries_[n - 1] = here();
}

void ScriptAsm::staticHere() { static_ = here(); }

void ScriptAsm::setKey(uint16_t keyFlags) { key_ = keyFlags; }

std::vector<uint8_t> ScriptAsm::finish(uint16_t dataBytes) {
    for (const auto& f : fixups_) {
        int at = labelAt_.at(f.second);
        if (at < 0) misuse("a label was used but never bound");
        bytes_[f.first] = (uint8_t)(at >> 8);
        bytes_[f.first + 1] = (uint8_t)at;
    }
    std::vector<uint8_t> out = bytes_;
    while (out.size() % 8 != 0) out.push_back(0);
    // Taken after the padding: 6 bytes of code end at 38, pad to 40, and with 128 data bytes the
    // record is 168 long.
    uint16_t codeEnd = (uint16_t)out.size();
    out.resize(out.size() + dataBytes, 0);
    // The header, native as the loader leaves it.
    auto put16 = [&](size_t offset, uint16_t v) { memcpy(&out[offset], &v, 2); };
    put16(0, key_);
    put16(4, (uint16_t)out.size());
    put16(6, dataBytes);
    put16(8, static_);
    put16(10, codeEnd);
    for (int i = 0; i < 4; i++) put16(14 + 2 * i, entries_[i]);
    return out;
}

}  // namespace sasm
