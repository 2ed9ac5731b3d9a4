// The visibility stream: rows chosen here, coded by a test-side Huffman
// encoder, decoded back into the nodes of a built tree.
#include <map>
#include <queue>

#include "collision_fixture.h"
#include "game/collision/collision_visibility.h"

namespace {

struct Code {
    u32 bits = 0, length = 0;
};

// Huffman code lengths from the symbols' counts, then canonical codes.
std::vector<Code> huffman(const std::vector<u8>& symbols) {
    std::map<int, u64> freq;
    for (u8 s : symbols) freq[s]++;
    std::vector<Code> codes(256);
    if (freq.size() == 1) {
        codes[freq.begin()->first] = {0, 1};
        return codes;
    }
    struct Item {
        u64 weight;
        std::vector<int> members;
        bool operator>(const Item& o) const { return weight > o.weight; }
    };
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> q;
    for (auto [s, f] : freq) q.push({f, {s}});
    while (q.size() > 1) {
        Item a = q.top();
        q.pop();
        Item b = q.top();
        q.pop();
        for (int s : a.members) codes[s].length++;
        for (int s : b.members) codes[s].length++;
        a.members.insert(a.members.end(), b.members.begin(), b.members.end());
        q.push({a.weight + b.weight, a.members});
    }
    u32 next = 0, length = 0;
    for (u32 len = 1; len <= 32; len++)
        for (int s = 0; s < 256; s++)
            if (codes[s].length == len) {
                next <<= (len - length);
                length = len;
                codes[s].bits = next++;
            }
    return codes;
}

void put_be32(u8* p, u32 v) { p[0] = (u8)(v >> 24), p[1] = (u8)(v >> 16), p[2] = (u8)(v >> 8), p[3] = (u8)v; }

TEST(CollisionVisibility, RowSymbols) {
    const s32 cases[][2] = {{1, 16}, {3, 16}, {128, 16}, {129, 32}, {256, 32}, {257, 48}};
    for (const auto& c : cases) EXPECT_EQ(collision_visibilityRowSymbols(c[0]), c[1]) << c[0];
}

TEST(CollisionVisibility, RowsCodedHereDecodeIntoTheNodes) {
    collision_fresh_ram();
    std::mt19937 rng(5706);
    collision_build_soup(random_soup(rng, 300));
    s32 nodes = collision_mapNodeCount, leaves = collision_mapLeafCount;
    s32 R = collision_visibilityRowSymbols(nodes);
    ASSERT_GT(leaves, 20);
    // Rows: mostly visible (a few common symbols), some random bytes.
    std::vector<std::vector<u8>> rows(leaves, std::vector<u8>(R));
    std::vector<u8> all;
    std::uniform_int_distribution<int> byte(0, 255), pick(0, 9);
    for (auto& row : rows)
        for (u8& s : row) {
            int p = pick(rng);
            s = p < 5 ? 0 : p < 7 ? 0xFF : (u8)byte(rng);
            all.push_back(s);
        }
    std::vector<Code> codes = huffman(all);
    std::vector<u8> stream;
    u32 acc = 0, used = 0;
    for (u8 s : all)
        for (s32 b = (s32)codes[s].length - 1; b >= 0; b--) {
            acc = acc << 1 | (codes[s].bits >> b & 1);
            if (++used == 8) stream.push_back((u8)acc), acc = 0, used = 0;
        }
    if (used) stream.push_back((u8)(acc << (8 - used)));
    u8* table = (u8*)port_heap_alloc(4 + 256 * 8, 1, 0, 0);
    put_be32(table, 6 * 600);
    for (int s = 0; s < 256; s++) put_be32(table + 4 + 8 * s, codes[s].bits), put_be32(table + 8 + 8 * s, codes[s].length);
    u8* bits = (u8*)port_heap_alloc((u32)stream.size(), 1, 0, 0);
    memcpy(bits, stream.data(), stream.size());
    collision_visStreamSize = (u32)stream.size();
    s32 end = func_150183D0(R, leaves, bits, table);
    EXPECT_EQ(end, (s32)stream.size() - 1);
    for (s32 row : {0, 1, leaves / 2, leaves - 1}) {
        collision_viewLeaf[1] = (s16)row;
        func_150A6760(1);
        // Depth-first over every node: first child, else next.
        s32 k = 0;
        for (CollisionNode* n = collision_curTree; n != nullptr; k++) {
            bool hidden = rows[row][k / 8] >> (k % 8) & 1;
            ASSERT_EQ(((u16)n->lowY >> 1 & 1) != 0, hidden) << "row " << row << " node " << k;
            CollisionNode* c = collision_nodeChild(n);
            n = c != nullptr ? c : collision_nodeNext(n);
        }
        EXPECT_EQ(k, nodes);
    }
    // A stream cut short: the rows past its end decode as visible, and
    // nothing is read past it.
    collision_visStreamSize = 3;
    func_150183D0(R, leaves, bits, table);
    collision_viewLeaf[0] = (s16)(leaves - 1);
    func_150A6760(0);
    for (CollisionNode* n = collision_curTree; n != nullptr;) {
        EXPECT_EQ(n->lowY & 1, 0);
        CollisionNode* c = collision_nodeChild(n);
        n = c != nullptr ? c : collision_nodeNext(n);
    }
    // A tree that needs more than the size the table gives is not built:
    // no stream, nothing hidden.
    put_be32(table, 12);
    EXPECT_EQ(func_150183D0(R, leaves, bits, table), 0);
    EXPECT_EQ(collision_visStream, nullptr);
}

}  // namespace
