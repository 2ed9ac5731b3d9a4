// A tiny assembler for condition scripts: builds a task record image (its
// native 32-byte header, the bytecode in big-endian order, and a zeroed data
// area) from instructions written as calls.
//
//     ScriptAsm a;
//     a.ins(sasm::ADD, sasm::D(0), sasm::D(4), sasm::I(1));  // data[0] = data[4] + 1
//     a.ins(sasm::RET);
//     std::vector<uint8_t> image = a.finish();
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace sasm {

enum Opcode : uint8_t {
    ADD = 1, SUB, MUL, DIV, REM, NEG, NOT, COM, AND, OR, XOR, SHL, SAR, MOV,
    JMP, JZ, JNZ, LT, GT, LE, GE, EQ, NE,
    PUSH, CALL, RETV, ENTER, RET, LDX, STX,
};

// An operand: its kind (0..7), its word, whether it is a long immediate (two
// words), and the label whose offset it holds (-1: none). Kind 0xFF: absent.
struct Operand {
    uint8_t kind = 0xFF;
    int32_t value = 0;
    bool isLong = false;
    int label = -1;
};

Operand F(int16_t offset);    // frame word at FP + offset
Operand D(int16_t offset);    // data word
Operand S(int16_t offset);    // static address
Operand I(int16_t value);     // immediate (kind 3)
Operand I4(int16_t value);    // immediate (kind 4)
Operand L(int32_t value);     // long immediate: must be the instruction's first immediate
Operand P(int16_t index);     // primitive number (kind 6)
Operand R();                  // the result cell
Operand K(int16_t offset);    // kind 7: continue the previous instruction (a frame word)

class ScriptAsm {
public:
    ScriptAsm();
    // Offset of the next instruction from the record's start.
    uint16_t here() const;
    // Labels: an immediate operand that holds a label's offset.
    int label();
    void bind(int label);
    Operand at(int label) const;
    // One instruction; operands are given in positions 1, 2 and 3. A kind 7
    // operand 1 stands for operands 1 and 2 (leave position 2 absent).
    void ins(uint8_t opcode, Operand a = {}, Operand b = {}, Operand c = {});
    // Raw halfwords and words (big-endian), e.g. static data in the code.
    void half(uint16_t value);
    void word(uint32_t value);
    // Entry point n (1..4) starts here; entry point 0 is offset 32.
    void entry(int n);
    // The static area starts here.
    void staticHere();
    void setKey(uint16_t keyFlags);
    // The record: the code padded to 8 bytes, then `dataBytes` of zeros.
    std::vector<uint8_t> finish(uint16_t dataBytes = 128);

private:
    std::vector<uint8_t> bytes_;
    std::vector<int> labelAt_;
    std::vector<std::pair<size_t, int>> fixups_;
    uint16_t entries_[4] = {};
    uint16_t static_ = 0;
    uint16_t key_ = 0;
};

}  // namespace sasm

using sasm::ScriptAsm;
