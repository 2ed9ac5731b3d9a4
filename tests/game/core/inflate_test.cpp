// The DEFLATE decoder against zlib as the oracle, and against corrupt streams
// in buffers fenced by inaccessible pages, so that a read or write outside
// them faults.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

#include <gtest/gtest.h>

#include "game/core/inflate.h"
#include "support/cartridge.h"
#include "support/child.h"
#include "support/fuzz.h"

namespace {

// A buffer with an inaccessible page right after its end (or, with
// at_start, right before its start).
struct Fenced {
    u8* map = nullptr;
    size_t map_size = 0;
    u8* data = nullptr;

    Fenced(size_t size, bool at_start = false) {
        size_t page = (size_t)sysconf(_SC_PAGESIZE);
        size_t body = (size + page - 1) / page * page;
        if (body == 0) body = page;
        map_size = body + 2 * page;
        map = (u8*)mmap(nullptr, map_size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        EXPECT_NE(map, MAP_FAILED);
        mprotect(map + page, body, PROT_READ | PROT_WRITE);
        data = at_start ? map + page : map + page + body - size;
    }
    ~Fenced() { munmap(map, map_size); }
    Fenced(const Fenced&) = delete;
    Fenced& operator=(const Fenced&) = delete;
};

// Inflates `packed` from a fenced copy into a fenced output of limit bytes,
// with a fenced work area; the packed size is passed when `sized`.
u32 inflate_fenced(const std::vector<u8>& packed, u32 limit, std::vector<u8>* out = nullptr, bool sized = true,
                   bool out_at_start = false, u32* consumed = nullptr) {
    Fenced src(packed.size()), dst(limit, out_at_start), work(INFLATE_WORK_SIZE);
    if (!packed.empty()) memcpy(src.data, packed.data(), packed.size());
    const u32 size = sized ? (u32)packed.size() : INFLATE_SIZE_UNKNOWN;
    u32 n = inflate_decompress(src.data, dst.data, work.data, limit, size, consumed);
    // Checking the stream without writing comes to the same verdict, size
    // and length.
    u32 measured_length = 0, length = consumed != nullptr ? *consumed : 0;
    EXPECT_EQ(inflate_measure(src.data, work.data, limit, size, consumed != nullptr ? &measured_length : nullptr), n);
    if (consumed != nullptr) EXPECT_EQ(measured_length, length);
    if (out != nullptr) out->assign(dst.data, dst.data + (n <= limit ? n : 0));
    return n;
}

std::vector<u8> random_bytes(size_t n, u32 seed) {
    std::mt19937 rng(seed);
    std::vector<u8> v(n);
    for (auto& b : v) b = (u8)rng();
    return v;
}

// Words from a small vocabulary: literals and matches at every distance.
std::vector<u8> text_bytes(size_t n, u32 seed) {
    static const char* words[] = {"tamsel ", "wollimar ", "the ", "heap ", "block ", "of ", "level ",
                                  "frame ", "\n", "texture ", "a ", "sound ", "0123456789 "};
    std::mt19937 rng(seed);
    std::vector<u8> v;
    while (v.size() < n) {
        const char* w = words[rng() % (sizeof words / sizeof words[0])];
        v.insert(v.end(), w, w + strlen(w));
    }
    v.resize(n);
    return v;
}

// Long runs (overlapping copies of distance 1 and length 258) and far repeats
// of earlier random chunks (distances up to the window).
std::vector<u8> run_bytes(size_t n, u32 seed) {
    std::mt19937 rng(seed);
    std::vector<u8> v;
    while (v.size() < n) {
        if (rng() % 3 == 0 && v.size() > 1000) {
            size_t from = v.size() - 1 - rng() % std::min<size_t>(v.size() - 1, 30000);
            size_t len = 3 + rng() % 300;
            for (size_t i = 0; i < len; i++) v.push_back(v[from + i]);
        } else if (rng() % 2 == 0) {
            v.insert(v.end(), 1 + rng() % 700, (u8)rng());
        } else {
            for (int i = 0, k = 1 + rng() % 64; i < k; i++) v.push_back((u8)rng());
        }
    }
    v.resize(n);
    return v;
}

// Writes a DEFLATE bit stream: values least significant bit first, Huffman
// codes most significant bit first.
struct BitWriter {
    std::vector<u8> bytes;
    u32 bit = 0;
    void put(u32 value, u32 n) {
        for (u32 i = 0; i < n; i++) {
            if (bit == 0) bytes.push_back(0);
            bytes.back() |= (u8)(((value >> i) & 1) << bit);
            bit = (bit + 1) & 7;
        }
    }
    void code(u32 c, u32 n) {
        for (u32 i = n; i-- > 0;) put((c >> i) & 1, 1);
    }
    // Fixed codes.
    void literal(u32 v) {
        if (v < 144)
            code(0x30 + v, 8);
        else if (v < 256)
            code(0x190 + v - 144, 9);
        else if (v < 280)
            code(v - 256, 7);
        else
            code(0xC0 + v - 280, 8);
    }
    void distance(u32 symbol) { code(symbol, 5); }
    // With the 4-byte header of the unpacked size.
    std::vector<u8> packed(u32 size) const {
        std::vector<u8> v = {(u8)(size >> 24), (u8)(size >> 16), (u8)(size >> 8), (u8)size};
        v.insert(v.end(), bytes.begin(), bytes.end());
        return v;
    }
};

int first_block_type(const std::vector<u8>& packed, size_t header) { return (packed[header] >> 1) & 3; }

TEST(Inflate, MatchesZlibOnGeneratedStreams) {
    inflate_buildFixedTables();
    struct Source {
        const char* name;
        std::vector<u8> (*make)(size_t, u32);
    };
    const Source sources[] = {{"random", random_bytes}, {"text", text_bytes}, {"runs", run_bytes}};
    struct Setting {
        int level, window, strategy;
        bool short_header;
    };
    const Setting settings[] = {
        {0, 15, Z_DEFAULT_STRATEGY, false},  // stored blocks
        {1, 15, Z_DEFAULT_STRATEGY, false},  {6, 15, Z_DEFAULT_STRATEGY, true},
        {9, 15, Z_DEFAULT_STRATEGY, false},  {6, 9, Z_DEFAULT_STRATEGY, false},
        {9, 12, Z_DEFAULT_STRATEGY, false},  {6, 15, Z_FIXED, false},  // fixed-code blocks
        {9, 10, Z_FIXED, true},              {6, 15, Z_HUFFMAN_ONLY, false},
        {6, 15, Z_RLE, false},
    };
    const size_t sizes[] = {1, 300, 20000, 70000};
    bool seen_type[3] = {};
    u32 seed = 1;
    for (const Source& source : sources)
        for (size_t size : sizes) {
            std::vector<u8> data = source.make(size, seed++);
            for (const Setting& s : settings) {
                SCOPED_TRACE(std::string(source.name) + " size " + std::to_string(size) + " level " +
                             std::to_string(s.level) + " window " + std::to_string(s.window) + " strategy " +
                             std::to_string(s.strategy));
                std::vector<u8> packed = cart_pack(data.data(), data.size(), s.level, s.window, s.strategy,
                                                   s.short_header);
                seen_type[first_block_type(packed, s.short_header ? 2 : 4)] = true;
                std::vector<u8> out;
                u32 consumed = 0;
                ASSERT_EQ(inflate_fenced(packed, (u32)size + 1, &out, true, false, &consumed), size);
                ASSERT_TRUE(out == data);
                // The stream's end is found however many bytes follow it.
                EXPECT_EQ(consumed, packed.size());
                std::vector<u8> followed = packed;
                followed.insert(followed.end(), {0x5A, 0xFF, 0x00, 0x81, 0x7E});
                consumed = 0;
                ASSERT_EQ(inflate_fenced(followed, (u32)size + 1, nullptr, true, false, &consumed), size);
                EXPECT_EQ(consumed, packed.size());
            }
        }
    EXPECT_TRUE(seen_type[0] && seen_type[1] && seen_type[2]);
}

TEST(Inflate, HeaderLengthFollowsTheFirstHalfword) {
    std::vector<u8> data = text_bytes(500, 7);
    std::vector<u8> packed = cart_pack(data.data(), data.size());
    std::vector<u8> out;
    // A 4-byte header whose first bytes are not 0x11 0x72 is skipped whole.
    packed[0] = 0x11;
    packed[1] = 0x73;
    EXPECT_EQ(inflate_fenced(packed, 501, &out), 500u);
    EXPECT_TRUE(out == data);
    // 0x11 0x72: the stream starts two bytes in.
    std::vector<u8> short_form = cart_pack(data.data(), data.size(), 6, 15, Z_DEFAULT_STRATEGY, true);
    EXPECT_EQ(short_form[0], 0x11);
    EXPECT_EQ(inflate_fenced(short_form, 501, &out), 500u);
    EXPECT_TRUE(out == data);
}

TEST(Inflate, LimitIsExclusiveForCopiesAndStoredBlocks) {
    struct Case {
        const char* what;
        std::vector<u8> packed;
        u32 size;
        bool fits_exactly;  // decodes with limit == size
    };
    std::vector<u8> runs(400, 'a');
    std::vector<u8> text = text_bytes(400, 3);
    BitWriter literals;  // fixed block of literals only
    literals.put(1, 1);
    literals.put(1, 2);
    for (int i = 0; i < 5; i++) literals.literal('x');
    literals.literal(256);
    const Case cases[] = {
        {"stored block", cart_pack(text.data(), text.size(), 0), 400, false},
        {"ends with a copy", cart_pack(runs.data(), runs.size(), 9), 400, false},
        {"ends with a literal", literals.packed(5), 5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(inflate_fenced(c.packed, c.size + 1), c.size);
        EXPECT_EQ(inflate_fenced(c.packed, c.size), c.fits_exactly ? c.size : 0u);
        EXPECT_EQ(inflate_fenced(c.packed, c.size - 1), 0u);
    }
}

TEST(Inflate, RefusesCorruptStreams) {
    inflate_buildFixedTables();
    std::vector<u8> text = text_bytes(3000, 11);
    std::vector<u8> good = cart_pack(text.data(), text.size(), 9);
    std::vector<u8> stored = cart_pack(text.data(), 100, 0);

    struct Case {
        std::string what;
        std::vector<u8> packed;
        u32 limit;
        bool out_at_start;
    };
    std::vector<Case> cases;

    // Cut short anywhere: the input ends inside the stream.
    for (size_t cut : {(size_t)0, (size_t)1, (size_t)3, (size_t)4, (size_t)5, good.size() / 2, good.size() - 1})
        cases.push_back({"truncated to " + std::to_string(cut), std::vector<u8>(good.begin(), good.begin() + cut),
                         4000, false});
    for (size_t cut = 5; cut < stored.size(); cut += 17)
        cases.push_back({"stored truncated to " + std::to_string(cut),
                         std::vector<u8>(stored.begin(), stored.begin() + cut), 4000, false});

    // Five fixed literals and the end code, whose last two bits (zeros) fill
    // the last byte: without that byte the end code is incomplete.
    BitWriter literals;
    literals.put(1, 1);
    literals.put(1, 2);
    for (int i = 0; i < 5; i++) literals.literal('x');
    literals.literal(256);
    std::vector<u8> cut_end = literals.packed(5);
    EXPECT_EQ(inflate_fenced(cut_end, 100), 5u);
    cut_end.pop_back();
    cases.push_back({"end code cut short", cut_end, 100, false});

    std::vector<u8> bad_nlen = stored;
    bad_nlen[4 + 3] ^= 0x01;  // NLEN's low byte, after the block header byte and LEN
    cases.push_back({"bad NLEN", bad_nlen, 4000, false});

    BitWriter type3;
    type3.put(1, 1);
    type3.put(3, 2);
    cases.push_back({"block type 3", type3.packed(0), 4000, false});

    // Code-length code with 19 codes of length 1.
    BitWriter over_cl;
    over_cl.put(1, 1);
    over_cl.put(2, 2);
    over_cl.put(0, 5);
    over_cl.put(0, 5);
    over_cl.put(15, 4);
    for (int i = 0; i < 19; i++) over_cl.put(1, 3);
    cases.push_back({"over-subscribed code-length code", over_cl.packed(10), 4000, false});

    // A valid code-length code (symbols 0 and 1 of length 1), then 258
    // literal/length and distance codes all of length 1.
    BitWriter over_lit;
    over_lit.put(1, 1);
    over_lit.put(2, 2);
    over_lit.put(0, 5);
    over_lit.put(0, 5);
    over_lit.put(14, 4);  // 18 code-length codes: up to symbol 1 in the transmission order
    for (int i = 0; i < 18; i++) over_lit.put(i == 3 || i == 17 ? 1 : 0, 3);  // symbols 0 and 1
    for (int i = 0; i < 258; i++) over_lit.code(1, 1);                        // length 1 everywhere
    cases.push_back({"over-subscribed literal/length code", over_lit.packed(10), 4000, false});

    BitWriter too_many;  // HLIT field 30: 287 literal/length codes
    too_many.put(1, 1);
    too_many.put(2, 2);
    too_many.put(30, 5);
    too_many.put(0, 5);
    too_many.put(0, 4);
    cases.push_back({"HLIT above 29", too_many.packed(10), 4000, false});

    BitWriter repeat_past;  // code 18 repeating zeros past the 258 lengths
    repeat_past.put(1, 1);
    repeat_past.put(2, 2);
    repeat_past.put(0, 5);
    repeat_past.put(0, 5);
    repeat_past.put(0, 4);  // 4 code-length codes: 16, 17, 18, 0
    repeat_past.put(0, 3);
    repeat_past.put(0, 3);
    repeat_past.put(1, 3);  // 18: length 1, code 1 (symbol 0 comes first: code 0)
    repeat_past.put(1, 3);  // 0: length 1
    repeat_past.code(1, 1);
    repeat_past.put(127, 7);  // 138 zeros
    repeat_past.code(1, 1);
    repeat_past.put(127, 7);  // 276 in all: past 258
    cases.push_back({"repeat past the code count", repeat_past.packed(10), 4000, false});

    // 'A', then a copy of length 3 from distance 2: before the output.
    BitWriter before;
    before.put(1, 1);
    before.put(1, 2);
    before.literal('A');
    before.literal(257);
    before.distance(1);
    before.literal(256);
    cases.push_back({"distance before the output", before.packed(4), 4000, true});
    BitWriter first_copy;  // a copy before any byte was written
    first_copy.put(1, 1);
    first_copy.put(1, 2);
    first_copy.literal(257);
    first_copy.distance(0);
    first_copy.literal(256);
    cases.push_back({"copy at the very start", first_copy.packed(3), 4000, true});

    BitWriter bad_dist;  // fixed distance code 30 does not exist
    bad_dist.put(1, 1);
    bad_dist.put(1, 2);
    bad_dist.literal('A');
    bad_dist.literal(257);
    bad_dist.distance(30);
    bad_dist.literal(256);
    cases.push_back({"fixed distance code 30", bad_dist.packed(4), 4000, false});
    BitWriter bad_len;  // fixed literal/length code 286 does not exist
    bad_len.put(1, 1);
    bad_len.put(1, 2);
    bad_len.literal('A');
    bad_len.literal(286);
    bad_len.distance(0);
    bad_len.literal(256);
    cases.push_back({"fixed length code 286", bad_len.packed(4), 4000, false});

    cases.push_back({"copy past the limit", good, 2000, false});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(inflate_fenced(c.packed, c.limit, nullptr, true, c.out_at_start), 0u);
    }
}

// zlib's raw inflater on the stream after the 4-byte header: the bytes it
// produces, or false when it refuses the stream.
bool zlib_inflates(const std::vector<u8>& packed, std::vector<u8>* out) {
    z_stream z = {};
    if (inflateInit2(&z, -15) != Z_OK) return false;
    std::vector<u8> input(packed.begin() + 4, packed.end()), buffer(1 << 16);
    z.next_in = input.data();
    z.avail_in = (uInt)input.size();
    z.next_out = buffer.data();
    z.avail_out = (uInt)buffer.size();
    int ret = inflate(&z, Z_FINISH);
    buffer.resize(z.total_out);
    inflateEnd(&z);
    *out = buffer;
    return ret == Z_STREAM_END;
}

// One final dynamic block from its code lengths. The code-length code gives
// each of the symbols in `cl_symbols` 4 bits (canonical order: the n-th
// listed symbol in ascending order has code n), so 16 of them make it
// complete. `lengths` is the sequence of code-length symbols with the extra
// bits of a repeat, `body` writes the block's codes.
struct DynamicBlock {
    std::vector<u32> cl_symbols;
    u32 lit_count, dist_count;
    std::vector<std::pair<u32, u32>> lengths;  // symbol, extra bits (for 16, 17, 18)
};

void put_dynamic_header(BitWriter* w, const DynamicBlock& b) {
    w->put(1, 1);
    w->put(2, 2);
    w->put(b.lit_count - 257, 5);
    w->put(b.dist_count - 1, 5);
    w->put(19 - 4, 4);
    for (u32 i = 0; i < 19; i++) {
        static const u8 order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
        bool used = false;
        for (u32 sym : b.cl_symbols) used = used || sym == order[i];
        w->put(used ? 4 : 0, 3);
    }
    std::vector<u32> sorted = b.cl_symbols;
    std::sort(sorted.begin(), sorted.end());
    for (const auto& [symbol, extra] : b.lengths) {
        u32 code = (u32)(std::find(sorted.begin(), sorted.end(), symbol) - sorted.begin());
        w->code(code, 4);
        if (symbol == 16) w->put(extra, 2);
        if (symbol == 17) w->put(extra, 3);
        if (symbol == 18) w->put(extra, 7);
    }
}

// The code-length symbols of 258 literal/length lengths, where only 'A', the
// end code and length code 257 have codes (lengths a, end and len257), then
// the distance lengths.
std::vector<std::pair<u32, u32>> lengths_for(u32 a, u32 end, u32 len257, const std::vector<u32>& dists) {
    std::vector<std::pair<u32, u32>> v;
    v.push_back({18, 65 - 11});  // 0..64 unused
    v.push_back({a, 0});         // 'A' = 65
    v.push_back({18, 138 - 11});
    v.push_back({18, 256 - 66 - 138 - 11});  // 66..255 unused
    v.push_back({end, 0});
    v.push_back({len257, 0});
    for (u32 d : dists) v.push_back({d, 0});
    return v;
}

std::vector<u32> all_lengths() {
    std::vector<u32> v;
    for (u32 i = 0; i < 15; i++) v.push_back(i);
    v.push_back(18);
    return v;
}

// Streams that a conforming inflater refuses and ones that it takes,
// hand-made around each rule of the code sets; the decoder agrees with zlib.
TEST(Inflate, CodeSetsAgreeWithZlib) {
    inflate_buildFixedTables();
    struct Case {
        const char* what;
        std::vector<u8> packed;
    };
    std::vector<Case> cases;
    // The body: 'A', a copy of 3 from distance 1, the end code, with the
    // codes of a literal/length set where 'A' has 1 bit, the end and 257 2
    // bits each (lengths a, end, len257: codes 0, 10, 11 when complete).
    auto block = [](std::vector<u32> cl_symbols, std::vector<std::pair<u32, u32>> lengths, u32 dist_count,
                    bool copy) {
        BitWriter w;
        put_dynamic_header(&w, {cl_symbols, 258, dist_count, lengths});
        w.code(0, 1);  // 'A'
        if (copy) {
            w.code(3, 2);  // 257: length 3
            w.code(0, 1);  // distance code 0 (1 bit): distance 1
        }
        w.code(2, 2);  // end
        return w.packed(copy ? 4 : 1);
    };
    struct Set {
        const char* what;
        std::vector<u32> cl_symbols;
        std::vector<std::pair<u32, u32>> lengths;
        u32 dist_count;
        bool copy;
    };
    std::vector<u32> with16 = all_lengths();
    with16[15] = 16;  // 0..14 and 16: complete, but no 18
    std::vector<std::pair<u32, u32>> repeat_first = {{16, 0}};  // three lengths of "the previous"
    for (int i = 3; i < 65; i++) repeat_first.push_back({0, 0});
    repeat_first.push_back({1, 0});
    for (int i = 66; i < 256; i++) repeat_first.push_back({0, 0});
    for (u32 l : {2u, 2u, 1u}) repeat_first.push_back({l, 0});
    std::vector<u32> short_cl = all_lengths();
    short_cl.erase(short_cl.begin() + 14);  // 15 codes of 4 bits: incomplete
    std::vector<u32> dist31(31, 0);  // a complete set, but a block has at most 30 distance lengths
    dist31[0] = dist31[1] = 1;
    const Set sets[] = {
        {"complete sets", all_lengths(), lengths_for(1, 2, 2, {1, 1}), 2, true},
        {"one distance code of one bit", all_lengths(), lengths_for(1, 2, 2, {1}), 1, true},
        {"no distance codes in a block of literals", all_lengths(), lengths_for(1, 1, 0, {0}), 1, false},
        {"incomplete literal/length set", all_lengths(), lengths_for(1, 2, 0, {1}), 1, false},
        {"incomplete distance set", all_lengths(), lengths_for(1, 2, 2, {1, 0, 2}), 3, true},
        {"incomplete code-length set", short_cl, lengths_for(1, 2, 2, {1}), 1, true},
        {"repeat of a length before any", with16, repeat_first, 1, true},
        {"31 distance codes", all_lengths(), lengths_for(1, 2, 2, dist31), 31, true},
    };
    for (const Set& set : sets) cases.push_back({set.what, block(set.cl_symbols, set.lengths, set.dist_count, set.copy)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<u8> expected, out;
        bool zlib_ok = zlib_inflates(c.packed, &expected);
        u32 n = inflate_fenced(c.packed, 100, &out);
        EXPECT_EQ(n != 0, zlib_ok);
        if (zlib_ok) EXPECT_TRUE(out == expected);
    }
    // The verdicts the cases are for.
    std::vector<u8> ignored;
    EXPECT_TRUE(zlib_inflates(cases[0].packed, &ignored) && zlib_inflates(cases[1].packed, &ignored) &&
                zlib_inflates(cases[2].packed, &ignored));
    for (size_t i = 3; i < cases.size(); i++) EXPECT_FALSE(zlib_inflates(cases[i].packed, &ignored)) << cases[i].what;
}

// Damaged streams decode to something or to 0, but never touch memory
// outside the input, the output and the work area.
TEST(Inflate, DamagedStreamsStayInsideTheirBuffers) {
    std::mt19937 rng(99);
    std::vector<std::vector<u8>> streams;
    std::vector<u8> text = text_bytes(6000, 5), runs = run_bytes(6000, 6);
    streams.push_back(cart_pack(text.data(), text.size(), 9));
    streams.push_back(cart_pack(runs.data(), runs.size(), 6, 10));
    streams.push_back(cart_pack(runs.data(), runs.size(), 6, 15, Z_FIXED));
    for (int round = 0; round < 300; round++) {
        std::vector<u8> s = streams[round % streams.size()];
        for (int k = 0, flips = 1 + rng() % 4; k < flips; k++) s[4 + rng() % (s.size() - 4)] ^= (u8)(1 + rng() % 255);
        s.resize(4 + rng() % (s.size() - 3));
        u32 limit = 1 + rng() % 8000;
        u32 n = inflate_fenced(s, limit, nullptr, true, round & 1);
        EXPECT_LE(n, limit);
    }
}

TEST(Inflate, BoundedLimitStopsAtAPackedCopyAbove) {
    // The packed copy loaded at the top of its destination: the output may
    // not run into it.
    std::vector<u8> data(5000, 'a');  // ends with a copy
    std::vector<u8> packed = cart_pack(data.data(), data.size(), 6);
    std::vector<u8> buffer(20000);
    std::vector<u8> work(INFLATE_WORK_SIZE + 20000);  // a work area far above
    u8* dest = buffer.data();
    for (size_t at : {(size_t)5001, (size_t)5000, (size_t)4000}) {
        SCOPED_TRACE(at);
        memcpy(dest + at, packed.data(), packed.size());
        u32 n = inflate_decompressBounded(dest + at, dest, work.data() + 20000, (u32)packed.size());
        EXPECT_EQ(n, at > 5000 ? 5000u : 0u);
    }
    // The work area bounds it as well.
    memcpy(work.data(), packed.data(), packed.size());
    EXPECT_EQ(inflate_decompressBounded(work.data(), dest, dest + 5000, (u32)packed.size()), 0u);
    EXPECT_EQ(inflate_decompressBounded(work.data(), dest, dest + 5001, (u32)packed.size()), 5000u);
}

TEST(Inflate, EmptyFinalStoredBlockGivesZero) {
    BitWriter w;
    w.put(1, 1);
    w.put(0, 2);
    w.put(0, 5);
    w.put(0x0000, 16);
    w.put(0xFFFF, 16);
    EXPECT_EQ(inflate_fenced(w.packed(0), 100), 0u);
}

// The timed entry counts streams and bytes when PORT_TIME_LOAD is set (read
// once, so in a process of its own).
TEST(Inflate, TimedEntryCountsWithLoadTiming) {
    if (getenv("INFLATE_TIMED_CHILD") != nullptr) {
        std::vector<u8> data = text_bytes(3000, 4);
        std::vector<u8> packed = cart_pack(data.data(), data.size());
        std::vector<u8> out(4000), work(INFLATE_WORK_SIZE);
        EXPECT_EQ(inflate_decompressTimed(packed.data(), out.data(), work.data(), (u32)packed.size()), 3000u);
        EXPECT_EQ(inflate_decompressTimed(packed.data(), out.data(), work.data()), 3000u);
        EXPECT_EQ(inflate_totals.streams, 2u);
        EXPECT_EQ(inflate_totals.bytes, 6000u);
        EXPECT_GE(inflate_totals.seconds, 0.0);
        return;
    }
    ChildResult r = run_child(self_path(), {"--gtest_filter=Inflate.TimedEntryCountsWithLoadTiming"},
                              {{"INFLATE_TIMED_CHILD", "1"}, {"PORT_TIME_LOAD", "1"}});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
}

// Mutated streams (disabled by default, see support/fuzz.h): the decoder
// stays inside its buffers, and a stream that zlib inflates whole well below
// the limit comes out the same.
void fuzz_inflate(const std::vector<u8>& input) {
    const u32 limit = 16384;
    std::vector<u8> out;
    u32 n = inflate_fenced(input, limit, &out);
    if (n > limit) abort();
    u16 first = input.size() >= 2 ? (u16)(input[0] | input[1] << 8) : 0;
    size_t header = first == INFLATE_SHORT_HEADER ? 2 : 4;
    if (input.size() < header) return;
    z_stream z = {};
    if (inflateInit2(&z, -15) != Z_OK) abort();
    std::vector<u8> want(limit);
    z.next_in = (Bytef*)input.data() + header;
    z.avail_in = (uInt)(input.size() - header);
    z.next_out = want.data();
    z.avail_out = (uInt)want.size();
    int r = inflate(&z, Z_FINISH);
    size_t got = z.total_out;
    inflateEnd(&z);
    if (r != Z_STREAM_END || got + 258 >= limit) return;
    if (n != got || (got != 0 && memcmp(out.data(), want.data(), got) != 0)) abort();
}

TEST(Inflate, DISABLED_FuzzStreams) {
    std::vector<u8> text = text_bytes(3000, 5), runs = run_bytes(3000, 6);
    std::vector<std::vector<u8>> seeds = {cart_pack(text.data(), text.size(), 9),
                                          cart_pack(runs.data(), runs.size(), 6, 10),
                                          cart_pack(runs.data(), runs.size(), 6, 15, Z_FIXED),
                                          cart_pack(text.data(), 40, 0)};
    EXPECT_EQ(fuzz_run("inflate", seeds, fuzz_inflate, fuzz_ends_normally, 8192).size(), 0u);
}

}  // namespace
