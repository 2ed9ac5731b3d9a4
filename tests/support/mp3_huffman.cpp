/*
 * Turns the standard's Huffman code tables into lookup bytes for a decoder, and writes synthetic
 * frames with the same codes. huffman_build_assets lays every source table out as a tree, then
 * points the directory at the tree roots and fills the lookup from the short codes. write_frame
 * codes the granule's main data first, through write_granule_data, because the side information
 * has to state its length in bits; only then does it join header, side information and data.
 * BitWriter keeps the bit position for both parts.
 */
#include "support/mp3_huffman.h"

#include <cstdio>
#include <cstdlib>
#include <deque>

namespace mp3_test {

// Extra bits for an escaped magnitude, indexed by the table number itself and not by its source:
// 16 to 23 share codes but differ here, from 1 bit to 13.
static const int linbits[32] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                1, 2, 3, 4, 6, 8, 10, 13, 4, 5, 6, 7, 8, 9, 11, 13};

// Long-block band boundaries of the three low sampling frequencies (for the
// region boundaries of written frames).
static const int long_bands[3][23] = {
    {0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
    {0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 114, 136, 162, 194, 232, 278, 332, 394, 464, 540, 576},
    {0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
};
// Scale-factor counts by scheme, block kind (long, short, mixed) and slen group; a long block in
// scheme 0 has 6 + 5 + 5 + 5 = 21.
static const int nr_of_sfb[3][3][4] = {
    {{6, 5, 5, 5}, {9, 9, 9, 9}, {6, 9, 9, 9}},
    {{6, 5, 7, 3}, {9, 9, 12, 6}, {6, 9, 12, 6}},
    {{11, 10, 0, 0}, {18, 18, 0, 0}, {15, 18, 0, 0}},
};

const HuffmanSource* huffman_source_for(int t) {
    int source = t >= 24 && t < 32 ? 24 : t >= 16 && t < 24 ? 16 : t;
    for (int i = 0; i < huffman_source_count; i++)
        if (huffman_sources[i].table == source) return &huffman_sources[i];
    return nullptr;
}

int huffman_linbits(int t) { return t < 32 ? linbits[t] : 0; }

static int entries(const HuffmanSource* s) { return s->table >= 32 ? 16 : s->dim * s->dim; }
// A pair packs x in the low nibble and y in the high one: with dim 16, index 35 is x 2, y 3 and
// gives 0x32. A quadruple keeps its index, one bit per value.
static uint8_t value_byte(const HuffmanSource* s, int index) {
    return s->table >= 32 ? (uint8_t)index : (uint8_t)(index / s->dim | (index % s->dim) << 4);
}

// Lays one code table out as a tree, breadth first with the two children of
// a node side by side, so that a child is never far ahead of its parent.
static uint32_t build_tree(const HuffmanSource* s, std::vector<uint8_t>* out) {
    struct Trie {
        int child[2] = {-1, -1};
        int value = -1;
    };
    std::vector<Trie> trie(1);
    for (int i = 0; i < entries(s); i++) {
        int node = 0;
        for (int b = s->lengths[i] - 1; b >= 0; b--) {
            int bit = s->codes[i] >> b & 1;
            if (trie[node].child[bit] < 0) {
                trie[node].child[bit] = (int)trie.size();
                trie.push_back(Trie());
            }
            node = trie[node].child[bit];
        }
        trie[node].value = value_byte(s, i);
    }
    std::vector<int> order, place(trie.size(), -1);
    std::deque<int> queue{0};
    place[0] = 0;
    int next = 1;
    while (!queue.empty()) {
        int n = queue.front();
        queue.pop_front();
        order.push_back(n);
        // An inner node needs both children here, as a missing one (-1) would index place out of
        // range: each table must be a complete prefix code.
        if (trie[n].value < 0)
            for (int bit = 0; bit < 2; bit++) {
                place[trie[n].child[bit]] = next++;
                queue.push_back(trie[n].child[bit]);
            }
    }
    uint32_t root = (uint32_t)out->size();
    for (int n : order) {
        uint8_t node[4];
        if (trie[n].value >= 0) {
            node[0] = node[1] = 0;
            node[2] = (uint8_t)(trie[n].value & 15);
            node[3] = (uint8_t)(trie[n].value >> 4);
        } else {
            for (int bit = 0; bit < 2; bit++) {
                // Offsets count nodes from the parent, so trees can be appended one after another
                // without patching; the root's children lie 1 and 2 ahead. Each offset has to fit
                // one byte.
                int offset = place[trie[n].child[bit]] - place[n];
                if (offset < 1 || offset > 255) {
                    fprintf(stderr, "tree of table %d: a child %d nodes ahead\n", s->table, offset);
                    abort();
                }
                node[bit] = (uint8_t)offset;
            }
            // A leaf's x is at most 15, so 0xFF in this byte is enough to tell an inner node from
            // a leaf.
            node[2] = 0xFF;
            node[3] = 0;
        }
        out->insert(out->end(), node, node + 4);
    }
    return root;
}

HuffmanAssets huffman_build_assets() {
    HuffmanAssets a;
    a.directory.assign(36 * 4, 0);
    a.lookup.assign(2 * 34 * 256, 0);
    std::vector<uint32_t> roots(huffman_source_count);
    for (int i = 0; i < huffman_source_count; i++) roots[i] = build_tree(&huffman_sources[i], &a.trees);
    for (int t = 1; t < 34; t++) {
        const HuffmanSource* s = huffman_source_for(t);
        if (!s) continue;
        uint32_t root = roots[s - huffman_sources];
        for (int b = 0; b < 4; b++) a.directory[4 * t + b] = (uint8_t)(root >> (24 - 8 * b));
        for (int i = 0; i < entries(s); i++) {
            int len = s->lengths[i];
            if (len > 8) continue;
            // A short code fills every 8-bit value that begins with it: code 101 of length 3 takes
            // the 32 entries 0xA0 to 0xBF. Unfilled entries keep length 0, which sets them apart
            // from a real value byte of 0.
            uint32_t first = (uint32_t)s->codes[i] << (8 - len);
            for (uint32_t v = first; v < first + (1u << (8 - len)); v++) {
                a.lookup[t * 256 + v] = value_byte(s, i);
                a.lookup[34 * 256 + t * 256 + v] = (uint8_t)len;
            }
        }
    }
    return a;
}

// Writes the low n bits of value and drops any above them; n = 0 writes nothing. On an empty
// writer put(5, 3) leaves the byte 0xA0.
void BitWriter::put(uint32_t value, int n) {
    for (int b = n - 1; b >= 0; b--) {
        if (bits % 8 == 0) bytes.push_back(0);
        if (value >> b & 1) bytes.back() |= (uint8_t)(0x80 >> (bits % 8));
        bits++;
    }
}

void BitWriter::pad_to_byte() {
    while (bits % 8) put(0, 1);
}

// Splits the compress value into four bit widths, with the range choosing the scheme: 100 gives 1,
// 1, 1, 0 in scheme 0, 450 gives 2, 2, 2, 0 in scheme 1, and 510 gives 3, 1, 0, 0 in scheme 2.
static void slen_of(int sfc, int slen[4], int* scheme) {
    if (sfc < 400) {
        slen[0] = (sfc >> 4) / 5, slen[1] = (sfc >> 4) % 5, slen[2] = (sfc & 15) >> 2, slen[3] = sfc & 3;
        *scheme = 0;
    } else if (sfc < 500) {
        sfc -= 400;
        slen[0] = (sfc >> 2) / 5, slen[1] = (sfc >> 2) % 5, slen[2] = sfc & 3, slen[3] = 0;
        *scheme = 1;
    } else {
        sfc -= 500;
        slen[0] = sfc / 3, slen[1] = sfc % 3, slen[2] = 0, slen[3] = 0;
        *scheme = 2;
    }
}

static void put_pair(BitWriter* w, int t, int x, int y) {
    const HuffmanSource* s = huffman_source_for(t);
    int lb = linbits[t];
    int ax = abs(x), ay = abs(y);
    // 15 doubles as the escape when the table has linbits: with 1 linbit, x = -16 is coded as 15,
    // then the excess 1, then the sign bit 1. A zero gets no sign bit. Without linbits, both
    // magnitudes must be below the table's dim.
    int cx = ax > 15 ? 15 : ax, cy = ay > 15 ? 15 : ay;
    int index = cx * s->dim + cy;
    w->put(s->codes[index], s->lengths[index]);
    if (lb && cx == 15) w->put((uint32_t)(ax - 15), lb);
    if (ax) w->put(x < 0, 1);
    if (lb && cy == 15) w->put((uint32_t)(ay - 15), lb);
    if (ay) w->put(y < 0, 1);
}

void write_granule_data(BitWriter* w, const FrameGranule& g) {
    int slen[4], scheme;
    slen_of(g.scalefacCompress, slen, &scheme);
    int kind = g.blockType == 2 ? (g.mixed ? 2 : 1) : 0;
    size_t k = 0;
    for (int p = 0; p < 4; p++)
        for (int i = 0; i < nr_of_sfb[scheme][kind][p]; i++, k++)
            w->put(k < g.scalefactors.size() ? (uint32_t)g.scalefactors[k] : 0, slen[p]);
    int big = 2 * g.bigValues;
    int r1, r2;
    // Window switching leaves no region counts in the frame, so the bounds are fixed: 36 for pure
    // short blocks, 54 otherwise, and no third region.
    if (g.blockType) {
        r1 = g.blockType == 2 && !g.mixed ? 36 : long_bands[0][8], r2 = 576;
    } else {
        // The counts are stored less one, and the sums are capped at the last band: the defaults
        // 15 and 7 give bands 16 and 24, so r1 is 238 and r2 is 576.
        int i1 = g.region0Count + 1, i2 = g.region0Count + g.region1Count + 2;
        r1 = long_bands[0][i1 < 22 ? i1 : 22];
        r2 = long_bands[0][i2 < 22 ? i2 : 22];
    }
    // A count of big values past the granule (a frame the decoder must
    // refuse) writes zeros for the pairs past its 576 values.
    const int have = (int)g.values.size();
    for (int i = 0; i < big; i += 2) {
        int t = g.tables[i < r1 ? 0 : i < r2 ? 1 : 2];
        if (t) put_pair(w, t, i < have ? g.values[i] : 0, i + 1 < have ? g.values[i + 1] : 0);
    }
    // Reads all 576 values, so the vector must hold that many even when bigValues covers fewer.
    // Quadruples stop after the last nonzero value; the rest of the granule is left uncoded.
    int last = 0;
    for (int i = 0; i < 576; i++)
        if (g.values[i]) last = i + 1;
    const HuffmanSource* s = huffman_source_for(32 + g.count1Table);
    for (int i = big; i < last && i + 4 <= 576; i += 4) {
        int index = 0;
        // The first value becomes the top bit: 1, 0, 0, -1 gives index 9, followed by sign bits 0
        // and 1. Only zero or nonzero is coded, so values here must be -1, 0 or 1.
        for (int q = 0; q < 4; q++) index = index << 1 | (g.values[i + q] != 0);
        w->put(s->codes[index], s->lengths[index]);
        for (int q = 0; q < 4; q++)
            if (g.values[i + q]) w->put(g.values[i + q] < 0, 1);
    }
}

std::vector<uint8_t> write_frame(const FrameGranule& g, int bitrateIndex, int rateIndex, bool copyright) {
    static const int kbps[15] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    static const int rates[3] = {22050, 24000, 16000};
    // Rounded down, matching the padding bit of 0: 160 kbit/s at 22050 Hz gives 522 bytes, of
    // which 509 remain after the 4-byte header and 9 bytes of side information. Bitrate index 0
    // gives 0 bytes, so the result is empty.
    int frameBytes = kbps[bitrateIndex] * 1000 * 72 / rates[rateIndex];
    BitWriter data;
    write_granule_data(&data, g);
    int part23 = (int)data.bits;
    int mainBytes = frameBytes - 4 - 9;
    if ((int)data.bytes.size() > mainBytes) return {};
    BitWriter f;
    f.put(0xFFF3, 16);
    f.put((uint32_t)bitrateIndex, 4);
    f.put((uint32_t)rateIndex, 2);
    f.put(0, 2);                  // padding, private
    f.put(3, 2);                  // mono
    f.put(0, 2);
    f.put(copyright ? 1 : 0, 1);
    f.put(0, 3);                  // original, emphasis
    f.put(0, 8);                  // main_data_begin
    f.put(0, 1);                  // private bit
    f.put((uint32_t)part23, 12);
    f.put((uint32_t)g.bigValues, 9);
    f.put((uint32_t)g.globalGain, 8);
    f.put((uint32_t)g.scalefacCompress, 9);
    // Both branches write 22 bits after the flag, which keeps the side information at 72 bits, so
    // the main data starts on a byte boundary.
    if (g.blockType) {
        f.put(1, 1);
        f.put((uint32_t)g.blockType, 2);
        f.put((uint32_t)g.mixed, 1);
        f.put((uint32_t)g.tables[0], 5);
        f.put((uint32_t)g.tables[1], 5);
        for (int i = 0; i < 3; i++) f.put((uint32_t)g.subblockGain[i], 3);
    } else {
        f.put(0, 1);
        for (int i = 0; i < 3; i++) f.put((uint32_t)g.tables[i], 5);
        f.put((uint32_t)g.region0Count, 4);
        f.put((uint32_t)g.region1Count, 3);
    }
    f.put((uint32_t)g.scalefacScale, 1);
    f.put((uint32_t)g.count1Table, 1);
    std::vector<uint8_t> frame = f.bytes;
    frame.insert(frame.end(), data.bytes.begin(), data.bytes.end());
    frame.resize((size_t)frameBytes, 0);
    return frame;
}

// A file that cannot be opened and an empty one give the same empty result, so callers cannot tell
// them apart.
std::vector<uint8_t> read_file(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return bytes;
    uint8_t buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    fclose(f);
    return bytes;
}

}  // namespace mp3_test
