// A small display-list reader for tests: names each 8-byte command as the
// game writes it, so that a test can compare an emitted list with the one it
// works out, line by line. The companion of dl_asm (which writes lists).
//
//     std::vector<std::string> got = dl_read(start, end);
//     // {"DL 80123400", "PIPESYNC", "SEGMENT 3 = 80200000", ...}
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gfx/gfx_dl.h"

// One command in words: "PIPESYNC", "DL 80123400", "END", "SEGMENT 3 =
// 80200000", "MTX 00123400 3" (address, parameter bits), "GEOMETRY clear
// 000600 set 000400" (the bits the command clears and sets), "OTHERMODE
// 182C3F 04D12078", "FOG 000000FF", "PRIM 11223300" (with ", lod 00F2" when
// its low bytes are set), "ENV 445566FF", "CONVERT 000000FF", "TILESIZE 5
// s t w h" (as read: s and t less 2 in 1/4 texels of the upper left, width
// and height in texels from the lower right) and any other as "OP xx
// w0 w1".
std::string dl_describe(const DisplayListCommand& c);
// The commands from start up to (not including) end.
std::vector<std::string> dl_read(const DisplayListCommand* start, const DisplayListCommand* end);
// The commands of a list up to its G_ENDDL (not included), at most `limit`.
std::vector<std::string> dl_read_list(const DisplayListCommand* list, size_t limit = 4096);
// The G_MOVEWORD segment value that a list sets last for `segment`, 0 when none.
uint32_t dl_segment(const std::vector<std::string>& lines, uint32_t segment);
