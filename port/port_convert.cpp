// Asset conversion framework (the file being converted, its conversion
// bitmap, display lists) and the converters of the model-like assets.
#include "port_convert.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "port_t9.h"
#include "port_unpack.h"

enum : u32 {
    PORT_DL_END = 0xDF,
    PORT_DL_MATRIX = 0xDA,
    PORT_DL_MOVE_MEMORY = 0xDC,
    PORT_DL_CALL = 0xDE,
    PORT_DL_MAX_DEPTH = 8,
    PORT_DL_MOVE_NORMALS = 14,  // move-memory index of the vertex normals
    PORT_SEGMENT_LIMIT = 0x01000000,
    PORT_MODEL_PAIRS = 7,
    PORT_MODEL_HEADER = PORT_MODEL_PAIRS * 8,
    PORT_MODEL_ASSET_HEADER = 40,
    PORT_VERTEX_SIZE = 16,
    PORT_VERTEX_HALVES = 12,  // position, flag, texture s and t; the colour bytes stay
};

// The file being converted.
static u8* port_convert_base;
static u32 port_convert_length;  // bytes
static u32 port_convert_words;   // the length rounded up to words
static u8* port_convert_bitmap;  // one bit per word, in scratch buffer B
// One byte per word: 1 + the least depth at which a display list starting
// there was walked; 0 when none was.
static u8* port_convert_walked;
static u32 port_convert_walked_capacity;

// The table-9 check runs before the first model file of the run.
static bool port_convert_t9_started;

static u32 port_convert_read32(const u8* p) {
    u32 w;
    memcpy(&w, p, 4);
    return w;
}

static u32 port_convert_read_be32(const u8* p) { return __builtin_bswap32(port_convert_read32(p)); }

static PortAssetPair port_convert_pair(const u8* file, int i) {
    PortAssetPair pair;
    memcpy(&pair, file + 8 * i, 8);
    return pair;
}

// Offset of a pair's address from the file (0 for no address; an address
// below the file wraps to a huge offset, which no range check lets through).
static u32 port_convert_offset(const u8* file, u32 address) {
    return address != 0 ? address - (u32)(uintptr_t)file : 0;
}

static bool port_convert_inside(u64 offset, u64 length, u32 size) { return offset + length <= size; }

void port_convert_begin(void* base, u32 length) {
    port_convert_base = (u8*)base;
    port_convert_length = length;
    port_convert_words = (u32)(((u64)length + 3) / 4);
    u32 bytes = (port_convert_words + 7) / 8;
    port_convert_bitmap = (u8*)port_scratch_b(bytes != 0 ? bytes : 1);
    memset(port_convert_bitmap, 0, bytes);
    if (port_convert_walked_capacity < port_convert_words) {
        free(port_convert_walked);
        port_convert_walked = (u8*)port_xmalloc(port_convert_words);
        port_convert_walked_capacity = port_convert_words;
    }
    if (port_convert_words != 0) memset(port_convert_walked, 0, port_convert_words);
}

static bool port_convert_marked(u32 word) { return (port_convert_bitmap[word >> 3] >> (word & 7)) & 1; }
static void port_convert_mark(u32 word) { port_convert_bitmap[word >> 3] |= (u8)(1u << (word & 7)); }

// The word index of an address inside the file, -1 outside.
static s64 port_convert_word_of(const void* address) {
    s64 offset = (s64)(uintptr_t)address - (s64)(uintptr_t)port_convert_base;
    if (offset < 0 || offset >= (s64)port_convert_words * 4) return -1;
    return offset / 4;
}

bool port_convert_in_file(const void* address, u64 bytes) {
    s64 offset = (s64)(uintptr_t)address - (s64)(uintptr_t)port_convert_base;
    return offset >= 0 && (u64)offset + bytes <= port_convert_length;
}

bool port_convert_word_marked(const void* address) {
    s64 w = port_convert_word_of(address);
    return w >= 0 && port_convert_marked((u32)w);
}

// Whether any of the `count` words from the address was converted already.
static bool port_convert_any_marked(const u8* address, u32 count) {
    for (u32 i = 0; i < count; i++) {
        s64 w = port_convert_word_of(address + 4 * i);
        if (w >= 0 && port_convert_marked((u32)w)) return true;
    }
    return false;
}

void port_convert_swap_words_once(void* address, u32 bytes) {
    u8* p = (u8*)address;
    for (u32 i = 0; i + 4 <= bytes; i += 4) {
        s64 offset = (s64)(uintptr_t)(p + i) - (s64)(uintptr_t)port_convert_base;
        if (offset < 0 || offset + 4 > (s64)port_convert_length)
            port_fatal("conversion of %p+%X leaves the file %p+%X", (void*)p, bytes, (void*)port_convert_base,
                       port_convert_length);
        u32 w = (u32)(offset / 4);
        if (port_convert_marked(w)) continue;
        port_convert_mark(w);
        port_swap32(p + i, 4);
    }
}

// Marks the words of [offset, offset + bytes) that lie inside the file.
static void port_convert_mark_range(s64 offset, s64 bytes) {
    s64 start = offset < 0 ? 0 : offset;
    s64 end = offset + bytes;
    if (end > (s64)port_convert_words * 4) end = (s64)port_convert_words * 4;
    for (s64 at = start & ~(s64)3; at < end; at += 4) port_convert_mark((u32)(at / 4));
}

void port_convert_mark_words(const void* address, u32 bytes) {
    port_convert_mark_range((s64)(uintptr_t)address - (s64)(uintptr_t)port_convert_base, bytes);
}

u8* port_convert_display_list(u32 offset, int depth) {
    // A list walked from here before at this depth or less has had its
    // commands converted and its calls followed at least as deep: it is not
    // walked again, so lists that call each other many times cost one walk
    // per depth at most instead of one per path.
    if (offset < port_convert_length) {
        u8* walked = &port_convert_walked[offset / 4];
        if (*walked != 0 && *walked - 1 <= depth) return port_convert_base + offset;
        *walked = (u8)(depth + 1);
    }
    u64 at = offset;
    while (at + 8 <= port_convert_length) {
        u8* command = port_convert_base + at;
        port_convert_swap_words_once(command, 8);
        u32 w0 = port_convert_read32(command);
        u32 w1 = port_convert_read32(command + 4);
        u32 op = w0 >> 24;
        at += 8;
        if (op == PORT_DL_END) break;
        if (op == PORT_DL_MATRIX) {
            if (w1 > 0 && w1 < PORT_SEGMENT_LIMIT && port_convert_inside(w1, 64, port_convert_length))
                port_convert_swap_words_once(port_convert_base + w1, 64);
        } else if (op == PORT_DL_MOVE_MEMORY) {
            // Vertex normals are bytes: only marked, so no vertex pass swaps them.
            if ((w0 & 0xFF) == PORT_DL_MOVE_NORMALS && w1 >= 1 && w1 < PORT_SEGMENT_LIMIT)
                port_convert_mark_range(w1, (((w0 >> 19) & 0x1F) + 1) * 8);
        } else if (op == PORT_DL_CALL) {
            if (depth < (int)PORT_DL_MAX_DEPTH && w1 < PORT_SEGMENT_LIMIT) port_convert_display_list(w1, depth + 1);
            if (((w0 >> 16) & 0xFF) == 1) break;  // a jump: this list goes no further
        }
    }
    // A list that starts past the file has nothing converted: the file's end
    // (its offset would make a pointer far past it).
    return port_convert_base + (at < port_convert_length ? at : port_convert_length);
}

static void port_convert_boundary_candidate(u32 offset, u32 from, u32* best) {
    if (offset > from && offset < *best) *best = offset;
}

u32 port_asset_next_boundary(const void* asset, const u32 offsets[4], u32 table, u32 from, u32 limit) {
    const u8* a = (const u8*)asset;
    u32 best = limit;
    for (int i = 0; i < 4; i++) port_convert_boundary_candidate(offsets[i], from, &best);
    if (table != 0) {
        for (u64 entry = table; entry + 12 <= limit; entry += 12) {
            u32 first = port_convert_read_be32(a + entry);
            if (first == 0) break;
            port_convert_boundary_candidate(first, from, &best);
            port_convert_boundary_candidate(port_convert_read_be32(a + entry + 4), from, &best);
        }
    }
    return best;
}

// Swaps the first 12 bytes of each 16-byte vertex in [from, end) as halfwords
// and marks its words, unless one of its words was converted already.
static void port_convert_vertices(u8* file, u64 from, u64 end) {
    for (u64 at = from; at + PORT_VERTEX_SIZE <= end; at += PORT_VERTEX_SIZE) {
        u8* v = file + at;
        if (port_convert_any_marked(v, 4)) continue;
        port_swap16(v, PORT_VERTEX_HALVES);
        port_convert_mark_words(v, PORT_VERTEX_SIZE);
    }
}

// ---- Trace lines ----

// A log line built in pieces; written whole, or in chunks when very long.
struct PortTraceLine {
    char text[1024];
    int used;
};

static void port_trace_flush(PortTraceLine* line) {
    if (line->used > 0) port_log("%s", line->text);
    line->used = 0;
    line->text[0] = 0;
}

static void port_trace_add(PortTraceLine* line, const char* fmt, ...) PORT_PRINTF(2, 3);

static void port_trace_add(PortTraceLine* line, const char* fmt, ...) {
    char piece[128];
    va_list args;
    va_start(args, fmt);
    int n = vsnprintf(piece, sizeof piece, fmt, args);
    va_end(args);
    if (n < 0) return;
    if (n >= (int)sizeof piece) n = (int)sizeof piece - 1;
    if (line->used + n >= (int)sizeof line->text) port_trace_flush(line);
    memcpy(line->text + line->used, piece, (size_t)n + 1);
    line->used += n;
}

static void port_trace_pairs(PortTraceLine* line, const u8* file, int count) {
    for (int i = 0; i < count; i++) {
        PortAssetPair p = port_convert_pair(file, i);
        port_trace_add(line, " %X/%X", port_convert_offset(file, p.address), p.size);
    }
    port_trace_add(line, "\n");
    port_trace_flush(line);
}

// ---- Model files ----

void port_convert_model(void* file, u32 size) {
    if (file == nullptr) return;
    if (!port_convert_t9_started && port_getenv("PORT_CHECK_TABLE9") != nullptr) {
        port_convert_t9_started = true;
        port_t9_check_all();
    }
    u8* f = (u8*)file;
    if (size < PORT_MODEL_HEADER) port_fatal("model %p: %X bytes, no room for its header", (void*)f, size);

    PortAssetPair pairs[PORT_MODEL_PAIRS];
    u32 offsets[PORT_MODEL_PAIRS];
    for (int i = 0; i < (int)PORT_MODEL_PAIRS; i++) {
        pairs[i] = port_convert_pair(f, i);
        offsets[i] = port_convert_offset(f, pairs[i].address);
    }
    if (port_getenv("PORT_TRACE_MODEL") != nullptr) {
        PortTraceLine line = {};
        port_trace_add(&line, "[model] %p size %X sections:", (void*)f, size);
        port_trace_pairs(&line, f, PORT_MODEL_PAIRS);
    }

    // The sections that get converted must lie inside the file.
    static const int converted[] = {0, 1, 3, 5};
    for (int i : converted) {
        if (pairs[i].address != 0 && !port_convert_inside(offsets[i], pairs[i].size, size))
            port_fatal("model %p: section %d at %X+%X outside its %X bytes", (void*)f, i, offsets[i], pairs[i].size,
                       size);
    }

    port_convert_begin(f, size);
    port_convert_mark_words(f, PORT_MODEL_HEADER);

    // The data section; it ends the vertex area, else the first list table does.
    u32 vertexEnd = 0;
    if (pairs[0].address != 0) {
        port_convert_swap_words_once(f + offsets[0], pairs[0].size);
        vertexEnd = offsets[0];
    } else if (pairs[1].address != 0) {
        vertexEnd = offsets[1];
    }

    // 12-byte records: two words, then two halfwords.
    if (pairs[3].address != 0) {
        for (u32 at = 0; at + 12 <= pairs[3].size; at += 12) {
            u8* r = f + offsets[3] + at;
            port_convert_swap_words_once(r, 8);
            if (!port_convert_any_marked(r + 8, 1)) {
                port_swap16(r + 8, 4);
                port_convert_mark_words(r + 8, 4);
            }
        }
    }

    // The display-list tables: offsets, or segment addresses that stay.
    static const int tables[] = {1, 5};
    for (int t : tables) {
        if (pairs[t].address == 0) continue;
        u8* table = f + offsets[t];
        port_convert_swap_words_once(table, pairs[t].size);
        for (u32 at = 0; at + 4 <= pairs[t].size; at += 4) {
            u32 entry = port_convert_read32(table + at);
            if (entry != 0 && (entry & 0x0F000000) == 0) port_convert_display_list(entry, 0);
        }
    }

    port_convert_vertices(f, PORT_MODEL_HEADER, vertexEnd);
}

// ---- Level and scene models ----

void port_convert_model_asset(void* asset, u32 size, u32 list, u32 second, u32 third, u32 table) {
    u8* a = (u8*)asset;
    if (list == 0 || list > size) port_fatal("model asset %p: display list at %X of %X", (void*)a, list, size);
    if (second > size) port_fatal("model asset %p: second list at %X of %X", (void*)a, second, size);

    // The part table and its halfword arrays must lie inside the asset: checked
    // on the big-endian entries before anything is swapped.
    u32 parts = 0;
    if (table != 0) {
        for (u64 entry = table;; entry += 12) {
            if (entry + 12 > size) port_fatal("model asset %p: part table at %X of %X", (void*)a, table, size);
            if (port_convert_read_be32(a + entry) == 0) break;
            u32 at = port_convert_read_be32(a + entry + 4);
            u32 count = port_convert_read_be32(a + entry + 8);
            if (!port_convert_inside(at, (u64)count * 2, size))
                port_fatal("model asset %p: part %u has %X halfwords at %X of %X", (void*)a, parts, count, at, size);
            parts++;
        }
    }

    for (u32 at = PORT_MODEL_ASSET_HEADER; at + PORT_VERTEX_SIZE <= list; at += PORT_VERTEX_SIZE)
        port_swap16(a + at, PORT_VERTEX_HALVES);

    const u32 offsets[4] = {list, second, third, table};
    u32 end = port_asset_next_boundary(a, offsets, table, list, size) & ~3u;
    if (end > list) port_swap32(a + list, end - list);
    if (second != 0) {
        end = port_asset_next_boundary(a, offsets, table, second, size) & ~3u;
        if (end > second) port_swap32(a + second, end - second);
    }

    // The entries were checked before anything was swapped; a table lying
    // among the vertices or lists, or under an earlier part's halfwords, has
    // been changed since, so each entry is checked again as it is used.
    if (table != 0) {
        port_swap32(a + table, (parts + 1) * 12);
        for (u32 k = 0; k < parts; k++) {
            u8* entry = a + table + 12 * k;
            u32 at = port_convert_read32(entry + 4);
            u32 count = port_convert_read32(entry + 8);
            if (!port_convert_inside(at, (u64)count * 2, size))
                port_fatal("model asset %p: part table at %X changed by the conversion of the vertices or lists (part "
                           "%u: %X halfwords at %X)",
                           (void*)a, table, k, count, at);
            port_swap16(a + at, count * 2);
        }
    }
}

void port_convert_level_model(void* asset, u32 size) {
    if (asset == nullptr) return;
    if (size < PORT_MODEL_ASSET_HEADER) port_fatal("model asset %p: header outside its %X bytes", asset, size);
    port_swap32(asset, PORT_MODEL_ASSET_HEADER);
    u32 h[10];
    memcpy(h, asset, sizeof h);
    port_convert_model_asset(asset, size, h[0], h[2], h[4], h[8]);
}

void port_convert_scene_model(void* asset, u32 size) {
    if (asset == nullptr) return;
    if (size < PORT_MODEL_ASSET_HEADER) port_fatal("model asset %p: header outside its %X bytes", asset, size);
    const u8* a = (const u8*)asset;
    u32 h[10];
    memcpy(h, asset, sizeof h);
    port_convert_model_asset(asset, size, port_convert_offset(a, h[0]), port_convert_offset(a, h[2]),
                             port_convert_offset(a, h[4]), port_convert_offset(a, h[8]));
}

// ---- Attachment and effect models ----

void port_convert_attachments(void* file, u32 size, int count, int withTable) {
    if (file == nullptr) return;
    u8* f = (u8*)file;
    if (count < 0) count = 0;
    u64 header = (u64)count * 8;
    if (header > size) port_fatal("attachment model %p: header outside the file", (void*)f);
    port_convert_begin(f, size);
    port_convert_mark_words(f, (u32)header);

    u64 vertexEnd = 0;
    bool found = false;
    for (int i = 0; i < count; i++) {
        PortAssetPair p = port_convert_pair(f, i);
        if (p.size == 0 || p.address == 0) continue;
        u32 at = port_convert_offset(f, p.address);
        if (!found || at < vertexEnd) vertexEnd = at;
        found = true;
    }
    if (!found) vertexEnd = size;
    if (vertexEnd > size) port_fatal("attachment model %p: vertices outside the file", (void*)f);

    if (port_getenv("PORT_TRACE_MODEL") != nullptr) {
        PortTraceLine line = {};
        port_trace_add(&line, "[attach] %p size %X %s entries:", (void*)f, size, withTable ? "table" : "list");
        port_trace_pairs(&line, f, count);
    }

    if (count >= 1) {
        PortAssetPair first = port_convert_pair(f, 0);
        u32 firstAt = port_convert_offset(f, first.address);
        if (withTable) {
            if (!port_convert_inside(firstAt, first.size, size))
                port_fatal("attachment model %p: table outside the file", (void*)f);
            port_convert_swap_words_once(f + firstAt, first.size);
            for (u32 at = 0; at + 4 <= first.size; at += 4) {
                u32 entry = port_convert_read32(f + firstAt + at);
                if (entry != 0 && entry < PORT_SEGMENT_LIMIT) port_convert_display_list(entry, 0);
            }
            for (int i = 1; i <= 2 && i < count; i++) {
                PortAssetPair p = port_convert_pair(f, i);
                if (p.address != 0) port_convert_mark_words((const void*)(uintptr_t)p.address, p.size);
            }
        } else if (first.address != 0) {
            port_convert_display_list(firstAt, 0);
        }
    }

    port_convert_vertices(f, header, vertexEnd);
}

void port_convert_attachment_list(void* file, u32 size, int count, int withTable) {
    if (file == nullptr || count < 1) return;
    port_convert_attachments(file, size, count, withTable);
}

void port_convert_attachment_table(void* file, u32 size) {
    if (file == nullptr) return;
    const u8* f = (const u8*)file;
    // The pairs run until one whose size word has bit 7 set (included), or
    // until the file ends.
    int count = 1;
    for (u32 i = 1; (u64)8 * (i + 1) <= size; i++) {
        count = (int)i + 1;
        if (port_convert_pair(f, (int)i).size & 0x80) break;
    }
    port_convert_attachments(file, size, count, 0);
}

void port_convert_effect_model(void* file, u32 size, int count) {
    if (file == nullptr || count < 1) return;
    u8* f = (u8*)file;
    if ((u64)count * 8 > size) port_fatal("effect model %p: header outside the file", (void*)f);
    port_convert_begin(f, size);
    port_convert_mark_words(f, (u32)count * 8);

    for (int i = 2; i <= 3 && i < count; i++) {
        PortAssetPair p = port_convert_pair(f, i);
        if (p.address != 0) port_convert_display_list(port_convert_offset(f, p.address), 0);
    }
    for (int i = 0; i <= 1 && i < count; i++) {
        PortAssetPair p = port_convert_pair(f, i);
        if (p.address == 0) continue;
        u32 at = port_convert_offset(f, p.address);
        if (!port_convert_inside(at, p.size, size)) port_fatal("effect model %p: vertices outside the file", (void*)f);
        port_convert_vertices(f, at, (u64)at + p.size);
    }
}
