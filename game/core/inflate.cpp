#include "game/core/inflate.h"

#include <cstring>

#include "port_ram.h"

// ---- RFC 1951 tables ----

static const u16 inflate_lengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                           31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
static const u8 inflate_lengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
static const u16 inflate_distBase[30] = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                         33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                         1025, 1537, 2049, 3073, 4097, 6145,  8193,  12289, 16385, 24577};
static const u8 inflate_distExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6,
                                         6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
static const u8 inflate_codeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
static const u32 inflate_mask[17] = {0x0000, 0x0001, 0x0003, 0x0007, 0x000F, 0x001F, 0x003F, 0x007F, 0x00FF,
                                     0x01FF, 0x03FF, 0x07FF, 0x0FFF, 0x1FFF, 0x3FFF, 0x7FFF, 0xFFFF};

enum {
    INFLATE_MAX_BITS = 15,
    INFLATE_FIXED_ENTRIES = 424,   // 392 literal/length entries and 32 distance entries
    INFLATE_LIT_ROOT = 9,          // first-level bits of dynamic blocks
    INFLATE_DIST_ROOT = 6,
    INFLATE_CODES_ROOT = 7,
    INFLATE_FIXED_LIT_ROOT = 7,
    INFLATE_FIXED_DIST_ROOT = 5,
};

// What the symbols of a table stand for.
enum InflateKind { INFLATE_CODES, INFLATE_LENS, INFLATE_DISTS };

// A built table: its first level inside an area of entries (sub-table links
// are indices into the same area).
struct InflateTable {
    const InflateEntry* area;
    u32 root;      // index of the first level in the area
    u32 rootBits;
};

// The fixed-code tables, built once.
GAME_BSS static InflateEntry inflate_fixedArea[INFLATE_FIXED_ENTRIES];
GAME_BSS static InflateTable inflate_fixedLit;
GAME_BSS static InflateTable inflate_fixedDist;
GAME_BSS static u32 inflate_fixedBuilt;

InflateTotals inflate_totals;
static int inflate_timeLoad = -1;

// The decoder's state for one stream. The bit buffer may hold, above its
// bitCount valid bits, the low bits of the next input bytes (a refill loads
// four bytes at once and takes only the whole ones); those bits are always
// the stream's own, so loading the same byte again ORs in the same value.
struct InflateState {
    const u8* in;       // next input byte
    u32 inLeft;         // input bytes left
    u32 bitBuf;         // bits not used yet, the next one lowest
    u32 bitCount;
    u8* out;            // output base
    u32 outIndex;
    u32 limit;
    InflateEntry* work; // work-area base
    u32 workUsed;       // entries taken from it
};

// ---- Bits ----

// Makes at least n (<= 16) bits available; false when the input ends first.
static inline bool inflate_need(InflateState* s, u32 n) {
    while (s->bitCount < n) {
        if (s->inLeft == 0) return false;
        s->inLeft--;
        s->bitBuf |= (u32)*s->in++ << s->bitCount;
        s->bitCount += 8;
    }
    return true;
}

// Loads up to n bits as far as the input goes; a table look-up near the end
// of a stream may look at more bits than its code has.
static inline void inflate_fill(InflateState* s, u32 n) {
    while (s->bitCount < n && s->inLeft != 0) {
        s->inLeft--;
        s->bitBuf |= (u32)*s->in++ << s->bitCount;
        s->bitCount += 8;
    }
}

static inline u32 inflate_peek(InflateState* s, u32 n) { return s->bitBuf & inflate_mask[n]; }

static inline void inflate_drop(InflateState* s, u32 n) {
    s->bitBuf >>= n;
    s->bitCount -= n;
}

// The input side of the code loop, kept in locals while it runs.
struct InflateCursor {
    const u8* in;
    u32 inLeft;
    u32 bitBuf;
    u32 bitCount;
};

// Brings the buffer to at least 24 bits, or to whatever the input still has:
// one four-byte load while four bytes are left, byte by byte at the end.
static inline void inflate_topUp(InflateCursor* c) {
    if (c->bitCount >= 24) return;
    if (c->inLeft >= 4) {
        u32 word;
        memcpy(&word, c->in, 4);
        c->bitBuf |= word << c->bitCount;
        u32 taken = (31 - c->bitCount) >> 3;
        c->in += taken;
        c->inLeft -= taken;
        c->bitCount |= 24;
        return;
    }
    while (c->bitCount <= 24 && c->inLeft != 0) {
        c->inLeft--;
        c->bitBuf |= (u32)*c->in++ << c->bitCount;
        c->bitCount += 8;
    }
}

// ---- Tables ----

static InflateEntry inflate_entryFor(InflateKind kind, u32 symbol, u32 bits) {
    InflateEntry e = {INFLATE_OP_INVALID, (u8)bits, 0};
    switch (kind) {
    case INFLATE_CODES:
        e.op = INFLATE_OP_LITERAL;
        e.value = (u16)symbol;
        break;
    case INFLATE_LENS:
        if (symbol < 256) {
            e.op = INFLATE_OP_LITERAL;
            e.value = (u16)symbol;
        } else if (symbol == 256) {
            e.op = INFLATE_OP_END;
        } else if (symbol < 286) {
            e.op = inflate_lengthExtra[symbol - 257];
            e.value = inflate_lengthBase[symbol - 257];
        }
        break;
    case INFLATE_DISTS:
        if (symbol < 30) {
            e.op = inflate_distExtra[symbol];
            e.value = inflate_distBase[symbol];
        }
        break;
    }
    return e;
}

// Takes count entries from the area, marked invalid unless every one of them
// is written afterwards (complete codes); false when they do not fit.
static bool inflate_take(InflateEntry* area, u32 capacity, u32* used, u32 count, bool complete, u32* index) {
    u32 at = *used;
    if (count > capacity - at) return false;
    *index = at;
    const InflateEntry invalid = {INFLATE_OP_INVALID, 1, 0};
    InflateEntry* e = area + at;
    if (!complete)
        for (u32 i = 0; i < count; i++) e[i] = invalid;
    *used = at + count;
    return true;
}

// Bytes with their bits in reverse order.
struct InflateReverse {
    u8 byte[256];
};
static constexpr InflateReverse inflate_makeReverse() {
    InflateReverse r{};
    for (u32 i = 0; i < 256; i++) {
        u32 v = 0;
        for (u32 b = 0; b < 8; b++) v |= ((i >> b) & 1) << (7 - b);
        r.byte[i] = (u8)v;
    }
    return r;
}
static constexpr InflateReverse inflate_reverse = inflate_makeReverse();

// A code of len (<= 15) bits with its bits reversed: the stream sends a
// code's top bit first.
static inline u32 inflate_reverseCode(u32 code, u32 len) {
    u32 r = (u32)inflate_reverse.byte[code & 0xFF] << 8 | inflate_reverse.byte[code >> 8];
    return r >> (16 - len);
}

// Builds the decoding table of a canonical code from its code lengths: a
// first level of up to rootBits bits and, for longer codes, one sub-table per
// first-level prefix, as wide as the longest code under that prefix needs.
// False for an over-subscribed or incomplete set, a length above 15 or a
// table that does not fit in the area. Two incomplete sets are still taken,
// as every conforming inflater takes them: a set with no codes at all (a
// block of literals only has no distances; any look-up is invalid) and a
// literal/length or distance set of one code of one bit (the other one-bit
// code stays invalid).
static bool inflate_buildTable(InflateEntry* area, u32 capacity, u32* used, const u8* lengths, u32 n,
                               InflateKind kind, u32 rootBits, InflateTable* table) {
    u32 count[INFLATE_MAX_BITS + 1] = {};
    for (u32 i = 0; i < n; i++) {
        if (lengths[i] > INFLATE_MAX_BITS) return false;
        count[lengths[i]]++;
    }
    count[0] = 0;
    u32 maxLen = 0;
    for (u32 len = 1; len <= INFLATE_MAX_BITS; len++)
        if (count[len] != 0) maxLen = len;

    s32 left = 1;
    for (u32 len = 1; len <= INFLATE_MAX_BITS; len++) {
        left <<= 1;
        left -= (s32)count[len];
        if (left < 0) return false;  // over-subscribed
    }
    if (left > 0 && maxLen != 0 && (kind == INFLATE_CODES || maxLen != 1)) return false;  // incomplete

    if (maxLen == 0) maxLen = 1;  // no codes at all: every look-up is invalid
    if (rootBits > maxLen) rootBits = maxLen;

    // Canonical codes, bit-reversed: the stream sends a code's top bit first.
    u32 nextCode[INFLATE_MAX_BITS + 2] = {};
    u32 code = 0;
    for (u32 len = 1; len <= INFLATE_MAX_BITS; len++) {
        code = (code + count[len - 1]) << 1;
        nextCode[len] = code;
    }
    u16 reversed[320];
    u8 subBits[1 << INFLATE_LIT_ROOT];
    const bool hasSubTables = maxLen > rootBits;
    if (hasSubTables) memset(subBits, 0, sizeof subBits);
    for (u32 i = 0; i < n; i++) {
        u32 len = lengths[i];
        if (len == 0) continue;
        u32 r = inflate_reverseCode(nextCode[len]++, len);
        reversed[i] = (u16)r;
        if (len > rootBits) {
            u32 prefix = r & inflate_mask[rootBits];
            if (len - rootBits > subBits[prefix]) subBits[prefix] = (u8)(len - rootBits);
        }
    }

    u32 root;
    // A complete code covers every entry of its tables.
    const bool complete = left == 0;
    if (!inflate_take(area, capacity, used, 1u << rootBits, complete, &root)) return false;
    if (hasSubTables) {
        for (u32 prefix = 0; prefix < (1u << rootBits); prefix++) {
            if (subBits[prefix] == 0) continue;
            u32 sub;
            if (!inflate_take(area, capacity, used, 1u << subBits[prefix], complete, &sub)) return false;
            area[root + prefix] = {(u8)(INFLATE_OP_LITERAL + subBits[prefix]), (u8)rootBits, (u16)sub};
        }
    }

    for (u32 i = 0; i < n; i++) {
        u32 len = lengths[i];
        if (len == 0) continue;
        u32 r = reversed[i];
        if (len <= rootBits) {
            InflateEntry e = inflate_entryFor(kind, i, len);
            for (u32 k = r; k < (1u << rootBits); k += 1u << len) area[root + k] = e;
        } else {
            const InflateEntry& link = area[root + (r & inflate_mask[rootBits])];
            u32 width = link.op - INFLATE_OP_LITERAL, rest = len - rootBits;
            InflateEntry e = inflate_entryFor(kind, i, rest);
            for (u32 k = r >> rootBits; k < (1u << width); k += 1u << rest) area[link.value + k] = e;
        }
    }
    table->area = area;
    table->root = root;
    table->rootBits = rootBits;
    return true;
}

void inflate_buildFixedTables() {
    u8 lengths[288];
    for (u32 i = 0; i < 144; i++) lengths[i] = 8;
    for (u32 i = 144; i < 256; i++) lengths[i] = 9;
    for (u32 i = 256; i < 280; i++) lengths[i] = 7;
    for (u32 i = 280; i < 288; i++) lengths[i] = 8;
    u32 used = 0;
    bool ok = inflate_buildTable(inflate_fixedArea, INFLATE_FIXED_ENTRIES, &used, lengths, 288, INFLATE_LENS,
                                 INFLATE_FIXED_LIT_ROOT, &inflate_fixedLit);
    for (u32 i = 0; i < 30; i++) lengths[i] = 5;
    lengths[30] = lengths[31] = 5;
    ok = ok && inflate_buildTable(inflate_fixedArea, INFLATE_FIXED_ENTRIES, &used, lengths, 32, INFLATE_DISTS,
                                  INFLATE_FIXED_DIST_ROOT, &inflate_fixedDist);
    if (!ok) port_fatal("inflate: the fixed tables do not fit their area");
    inflate_fixedBuilt = 1;
}

// ---- Decoding ----

// The next code of a table; null for an invalid code or when the input ends
// inside the code.
static const InflateEntry* inflate_decodeSymbol(InflateState* s, const InflateTable* t) {
    inflate_fill(s, t->rootBits);
    const InflateEntry* e = &t->area[t->root + inflate_peek(s, t->rootBits)];
    if (e->op > INFLATE_OP_LITERAL && e->op != INFLATE_OP_INVALID) {
        if (e->bits > s->bitCount) return nullptr;
        inflate_drop(s, e->bits);
        u32 width = e->op - INFLATE_OP_LITERAL;
        inflate_fill(s, width);
        e = &t->area[e->value + inflate_peek(s, width)];
    }
    if (e->op == INFLATE_OP_INVALID || e->bits > s->bitCount) return nullptr;
    inflate_drop(s, e->bits);
    return e;
}

// A table's first level and the mask of its first-level bits.
struct InflateLookup {
    const InflateEntry* area;
    const InflateEntry* root;
    u32 mask;
};

static inline InflateLookup inflate_lookup(const InflateTable* t) {
    return {t->area, t->area + t->root, inflate_mask[t->rootBits]};
}

// The next code through a table, its bits dropped; op INFLATE_OP_INVALID for
// an invalid code or when the input ends inside the code. The caller has
// topped the buffer up.
static inline InflateEntry inflate_nextCode(InflateCursor* c, const InflateLookup& t) {
    InflateEntry e = t.root[c->bitBuf & t.mask];
    if (e.op > INFLATE_OP_LITERAL && e.op != INFLATE_OP_INVALID) {
        if (e.bits > c->bitCount) return {INFLATE_OP_INVALID, 0, 0};
        c->bitBuf >>= e.bits;
        c->bitCount -= e.bits;
        e = t.area[e.value + (c->bitBuf & inflate_mask[e.op - INFLATE_OP_LITERAL])];
    }
    if (e.bits > c->bitCount) return {INFLATE_OP_INVALID, 0, 0};
    c->bitBuf >>= e.bits;
    c->bitCount -= e.bits;
    return e;
}

// The extra bits of a length or distance code added to its base; false when
// the input ends first.
static inline bool inflate_extra(InflateCursor* c, const InflateEntry& e, u32* value) {
    u32 n = e.op;
    if (c->bitCount < n) {
        inflate_topUp(c);
        if (c->bitCount < n) return false;
    }
    *value = e.value + (c->bitBuf & inflate_mask[n]);
    c->bitBuf >>= n;
    c->bitCount -= n;
    return true;
}

// Copies length bytes from distance bytes back. Overlapping copies repeat
// what they have just written, as if byte by byte; four bytes a step when
// the source lies at least four bytes back. Writes nothing past the copy.
static inline void inflate_copy(u8* to, u32 distance, u32 length) {
    const u8* from = to - distance;
    u32 i = 0;
    if (distance >= 4) {
        for (; i + 4 <= length; i += 4) {
            u32 word;
            memcpy(&word, from + i, 4);
            memcpy(to + i, &word, 4);
        }
    } else if (distance == 1) {
        memset(to, from[0], length);
        return;
    }
    for (; i < length; i++) to[i] = from[i];
}

// Decodes one block's codes. With Write false nothing is written: the
// stream is only checked and its output counted (the same checks, so a
// stream that counts to n bytes inflates to those n bytes).
template <bool Write>
static bool inflate_codes(InflateState* s, const InflateTable* litTable, const InflateTable* distTable) {
    const InflateLookup lit = inflate_lookup(litTable), dist = inflate_lookup(distTable);
    InflateCursor c = {s->in, s->inLeft, s->bitBuf, s->bitCount};
    u8* const out = s->out;
    const u32 limit = s->limit;
    u32 outIndex = s->outIndex;
    bool ok = false;
    for (;;) {
        inflate_topUp(&c);
        InflateEntry e = inflate_nextCode(&c, lit);
        if (e.op == INFLATE_OP_LITERAL) {
            if (outIndex >= limit) break;
            if (Write) out[outIndex] = (u8)e.value;
            outIndex++;
            // While the longest code still fits, the next one needs no refill.
            if (c.bitCount < INFLATE_MAX_BITS) continue;
            e = inflate_nextCode(&c, lit);
            if (e.op == INFLATE_OP_LITERAL) {
                if (outIndex >= limit) break;
                if (Write) out[outIndex] = (u8)e.value;
                outIndex++;
                continue;
            }
        }
        if (e.op == INFLATE_OP_END) {
            ok = true;
            break;
        }
        u32 length, distance;
        if (e.op > INFLATE_OP_END || !inflate_extra(&c, e, &length)) break;

        inflate_topUp(&c);
        e = inflate_nextCode(&c, dist);
        if (e.op >= INFLATE_OP_END || !inflate_extra(&c, e, &distance)) break;

        // A distance must stay within what has been written; a copy must end
        // below the limit.
        if (distance > outIndex) break;
        if (outIndex >= limit || length >= limit - outIndex) break;
        if (Write) inflate_copy(out + outIndex, distance, length);
        outIndex += length;
    }
    s->in = c.in;
    s->inLeft = c.inLeft;
    s->bitBuf = c.bitBuf;
    s->bitCount = c.bitCount;
    s->outIndex = outIndex;
    return ok;
}

static bool inflate_codesFor(InflateState* s, const InflateTable* lit, const InflateTable* dist) {
    return s->out != nullptr ? inflate_codes<true>(s, lit, dist) : inflate_codes<false>(s, lit, dist);
}

static bool inflate_stored(InflateState* s) {
    inflate_drop(s, s->bitCount & 7);
    if (!inflate_need(s, 16)) return false;
    u32 length = inflate_peek(s, 16);
    inflate_drop(s, 16);
    if (!inflate_need(s, 16)) return false;
    u32 complement = inflate_peek(s, 16);
    inflate_drop(s, 16);
    if (complement != (~length & 0xFFFF)) return false;
    if (s->outIndex >= s->limit || length >= s->limit - s->outIndex) return false;
    // Whole bytes still in the bit buffer come first.
    while (length != 0 && s->bitCount >= 8) {
        if (s->out != nullptr) s->out[s->outIndex] = (u8)s->bitBuf;
        s->outIndex++;
        inflate_drop(s, 8);
        length--;
    }
    if (length == 0) return true;
    // The buffer is empty here; bits read ahead belong to the bytes copied.
    s->bitBuf = 0;
    if (length > s->inLeft) return false;
    if (s->out != nullptr) memcpy(s->out + s->outIndex, s->in, length);
    s->in += length;
    s->inLeft -= length;
    s->outIndex += length;
    return true;
}

static bool inflate_dynamic(InflateState* s) {
    if (!inflate_need(s, 14)) return false;
    u32 litCount = inflate_peek(s, 5) + 257;
    u32 distCount = (inflate_peek(s, 10) >> 5) + 1;
    u32 codeCount = (inflate_peek(s, 14) >> 10) + 4;
    inflate_drop(s, 14);
    if (litCount > 286 || distCount > 30) return false;

    u8 lengths[286 + 30];
    u8 codeLengths[19] = {};
    for (u32 i = 0; i < codeCount; i++) {
        if (!inflate_need(s, 3)) return false;
        codeLengths[inflate_codeLengthOrder[i]] = (u8)inflate_peek(s, 3);
        inflate_drop(s, 3);
    }
    InflateTable codes, lit, dist;
    if (!inflate_buildTable(s->work, INFLATE_WORK_SIZE / sizeof(InflateEntry), &s->workUsed, codeLengths, 19,
                            INFLATE_CODES, INFLATE_CODES_ROOT, &codes))
        return false;

    u32 total = litCount + distCount, i = 0, previous = 0;
    while (i < total) {
        const InflateEntry* e = inflate_decodeSymbol(s, &codes);
        if (e == nullptr) return false;
        u32 symbol = e->value;
        if (symbol < 16) {
            lengths[i++] = (u8)symbol;
            previous = symbol;
            continue;
        }
        u32 repeat, value;
        if (symbol == 16) {
            if (i == 0) return false;  // nothing to repeat yet
            if (!inflate_need(s, 2)) return false;
            repeat = 3 + inflate_peek(s, 2);
            inflate_drop(s, 2);
            value = previous;
        } else if (symbol == 17) {
            if (!inflate_need(s, 3)) return false;
            repeat = 3 + inflate_peek(s, 3);
            inflate_drop(s, 3);
            value = previous = 0;
        } else {
            if (!inflate_need(s, 7)) return false;
            repeat = 11 + inflate_peek(s, 7);
            inflate_drop(s, 7);
            value = previous = 0;
        }
        if (repeat > total - i) return false;
        while (repeat--) lengths[i++] = (u8)value;
    }

    const u32 capacity = INFLATE_WORK_SIZE / sizeof(InflateEntry);
    if (!inflate_buildTable(s->work, capacity, &s->workUsed, lengths, litCount, INFLATE_LENS, INFLATE_LIT_ROOT,
                            &lit) ||
        !inflate_buildTable(s->work, capacity, &s->workUsed, lengths + litCount, distCount, INFLATE_DISTS,
                            INFLATE_DIST_ROOT, &dist))
        return false;
    return inflate_codesFor(s, &lit, &dist);
}

u32 inflate_decompress(const void* source, void* dest, void* workArea, u32 limit, u32 sourceSize, u32* consumed) {
    if (!inflate_fixedBuilt) inflate_buildFixedTables();
    const u8* src = (const u8*)source;
    if (sourceSize < 2) return 0;
    u16 first;
    memcpy(&first, src, 2);
    u32 header = first == INFLATE_SHORT_HEADER ? 2 : 4;
    if (sourceSize < header) return 0;

    InflateState s;
    s.in = src + header;
    s.inLeft = sourceSize == INFLATE_SIZE_UNKNOWN ? INFLATE_SIZE_UNKNOWN : sourceSize - header;
    s.bitBuf = 0;
    s.bitCount = 0;
    s.out = (u8*)dest;
    s.outIndex = 0;
    s.limit = limit;
    s.work = (InflateEntry*)workArea;

    for (;;) {
        if (!inflate_need(&s, 3)) return 0;
        u32 last = inflate_peek(&s, 1);
        u32 type = inflate_peek(&s, 3) >> 1;
        inflate_drop(&s, 3);
        s.workUsed = 0;
        bool ok;
        switch (type) {
        case 0:
            ok = inflate_stored(&s);
            break;
        case 1:
            ok = inflate_codesFor(&s, &inflate_fixedLit, &inflate_fixedDist);
            break;
        case 2:
            ok = inflate_dynamic(&s);
            break;
        default:
            ok = false;
            break;
        }
        if (!ok) return 0;
        if (last) {
            // Whole bytes still in the buffer were read ahead of the stream's end.
            if (consumed != nullptr) *consumed = (u32)(s.in - src) - s.bitCount / 8;
            return s.outIndex;
        }
    }
}

u32 inflate_decompressBounded(const void* source, void* dest, void* workArea, u32 sourceSize) {
    uintptr_t d = (uintptr_t)dest, w = (uintptr_t)workArea, src = (uintptr_t)source;
    u32 limit = (u32)(w - d);
    if (src > d && src - d < limit) limit = (u32)(src - d);
    return inflate_decompress(source, dest, workArea, limit, sourceSize);
}

u32 inflate_decompressTimed(const void* source, void* dest, void* workArea, u32 sourceSize) {
    if (inflate_timeLoad < 0) inflate_timeLoad = port_env_int("PORT_TIME_LOAD", 0) > 0;
    if (!inflate_timeLoad) return inflate_decompressBounded(source, dest, workArea, sourceSize);
    double start = port_cpu_seconds();
    u32 n = inflate_decompressBounded(source, dest, workArea, sourceSize);
    inflate_totals.seconds += port_cpu_seconds() - start;
    inflate_totals.streams++;
    inflate_totals.bytes += n;
    return n;
}

u32 inflate_decompressUnbounded(const void* source, void* dest, void* workArea, u32 sourceSize) {
    return inflate_decompress(source, dest, workArea, INFLATE_UNBOUNDED_LIMIT, sourceSize);
}

u32 inflate_measure(const void* source, void* workArea, u32 limit, u32 sourceSize, u32* consumed) {
    return inflate_decompress(source, nullptr, workArea, limit, sourceSize, consumed);
}
