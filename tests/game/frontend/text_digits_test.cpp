// A conversion holding the digit 9, and conversions that fill their room
// exactly or pass it by one.
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/core/heap.h"
#include "game/core/view.h"
#include "game/flow/frame_state.h"
#include "game/frontend/text.h"
#include "port_ram.h"

namespace {

TEST(TextDigits, ConversionsWithTheDigitNineAndAtTheirRoom) {
    struct Case {
        const char* format;
        u32 word;
        std::string want;
    } cases[] = {
        {"%9d", 1, "        1"},
        {"%-9d|", 1, "1        |"},
        {"%19x", 0xAB, std::string(17, ' ') + "ab"},
        {"%.9d", 42, "000000042"},
        {"%0000009d", 1, "000000001"},    // seven characters kept: the room is full
        {"%00000009d", 1, "%00000009d"},  // eight: the "%" is plain, the rest copied
        {"%8d", 1, "       1"},
    };
    for (const Case& c : cases) {
        port_map_game_ram();
        heap_setBounds();
        heap_init();
        heap_findLargestFree();
        text_resetQueue();
        u32 words[TEXT_ARGS] = {c.word};
        text_format(c.format, words);
        ASSERT_NE(text_queueHead, nullptr) << c.format;
        EXPECT_EQ(std::string(text_queueHead->text), c.want) << c.format;
        text_resetQueue();
    }
}

}  // namespace
