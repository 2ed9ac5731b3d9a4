// MPEG Layer III test support: the standard's Huffman tables, the game's
// three ROM assets built from them (directory, 8-bit lookup, trees), and a
// writer of synthetic low-sampling-frequency mono frames.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mp3_test {

// One code table of the standard: dim x dim value pairs (16 quadruples for
// the count1 tables 32 and 33), codes and lengths row by row.
struct HuffmanSource {
    int table;
    int dim;
    const uint16_t* codes;
    const uint8_t* lengths;
};
extern const HuffmanSource huffman_sources[];
extern const int huffman_source_count;

// The code table that big-value table t (0..31) or count1 table 32 / 33
// uses: 16..23 share 16's codes, 24..31 share 24's; null for 0, 4 and 14.
const HuffmanSource* huffman_source_for(int t);
int huffman_linbits(int t);

// The assets as the ROM holds them: the directory of 36 big-endian words
// (word t: the byte offset of table t's root in the tree data; word 0 and the
// unused ones 0), the lookup (34 x 256 value bytes, then 34 x 256 code
// lengths, 0 for codes longer than 8 bits) and the trees (4-byte nodes: the
// child for a 0 bit and for a 1 bit as node counts forward, value x or 0xFF
// for an inner node, value y).
struct HuffmanAssets {
    std::vector<uint8_t> directory, lookup, trees;
};
HuffmanAssets huffman_build_assets();

// Bits most significant first.
struct BitWriter {
    std::vector<uint8_t> bytes;
    uint32_t bits = 0;
    void put(uint32_t value, int n);
    void pad_to_byte();
};

// One channel's granule of a synthetic frame.
struct FrameGranule {
    int globalGain = 150;
    int scalefacCompress = 0;   // 0: no scale-factor bits
    int scalefacScale = 0;
    int blockType = 0;          // 0 long (no window switching), 1, 2, 3 with window switching
    int mixed = 0;
    int tables[3] = {0, 0, 0};
    int subblockGain[3] = {0, 0, 0};
    int region0Count = 15, region1Count = 7;
    int count1Table = 0;
    std::vector<int> values;     // 576 quantised values, big values then count1
    int bigValues = 0;           // pairs coded with the tables
    std::vector<int> scalefactors;  // written with the slen the compress value gives
};

// A mono MPEG-2 Layer III frame (0xFF 0xF3 ...) of `bitrateIndex` at the
// sampling-frequency index, with main_data_begin 0 and the main data in the
// frame itself (zero padded); empty when the data does not fit. copyright
// sets the header's bit.
std::vector<uint8_t> write_frame(const FrameGranule& g, int bitrateIndex = 14, int rateIndex = 0,
                                 bool copyright = false);
// Codes of a granule's values (scale factors, big values, count1) appended.
void write_granule_data(BitWriter* w, const FrameGranule& g);

// Reads a whole file; empty when it cannot.
std::vector<uint8_t> read_file(const std::string& path);

}  // namespace mp3_test
