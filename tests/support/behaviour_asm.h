// A tiny assembler for character behaviour scripts: 5-byte instructions and
// one-byte labels, in the order written.
//
//     BehaviourAsm s;
//     s.ins(1, 20);          // wait 20 frames
//     s.ins(167, 250);       // jump to label 250
//     s.label(250);
//     std::vector<uint8_t> bytes = s.bytes();
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class BehaviourAsm {
public:
    // Returns the instruction's offset.
    size_t ins(uint8_t opcode, uint8_t a = 0, uint8_t b = 0, uint8_t c = 0, uint8_t d = 0);
    // A label byte (247..255); returns its offset.
    size_t label(uint8_t value);
    size_t here() const { return bytes_.size(); }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};
