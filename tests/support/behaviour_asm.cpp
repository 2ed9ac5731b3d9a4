/*
 * Appends five-byte instructions and one-byte labels to a single byte vector and hands back each
 * one's offset.
 */
#include "support/behaviour_asm.h"

#include <cassert>

size_t BehaviourAsm::ins(uint8_t opcode, uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    size_t at = bytes_.size();
    bytes_.insert(bytes_.end(), {opcode, a, b, c, d});
    return at;
}

size_t BehaviourAsm::label(uint8_t value) {
    assert(value >= 247);
    bytes_.push_back(value);
    return bytes_.size() - 1;
}
