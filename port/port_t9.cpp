// The table-9 conversion checker. Each model file of the ROM's table 9 is
// loaded twice: once through the loader and its converter, once as the
// ROM's plain bytes. Walking the plain copy's structure claims every word
// for one kind of field; each claimed word of the converted copy must then
// hold the ROM's value read the right way, and no word may be claimed twice
// or left holding data that nothing claimed.
#include "port_t9.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "game/Effects/EffectAsset/fxasset.h"
#include "game/core/heap.h"
#include "game/core/rom_assets.h"
#include "game/core/texture.h"
#include "game/frontend/menu_overlay.h"
#include "game/objects/partmodel.h"
#include "game/objects/swarm.h"
#include "port_convert.h"
#include "port_ram.h"

enum : u32 {
    PORT_T9_MAX_SIZE = 0x4000,
    PORT_T9_WORDS = PORT_T9_MAX_SIZE / 4,
    PORT_T9_PRINTED = 6,
    PORT_T9_DEPTH = 8,
    PORT_T9_TEXTURES = 7767,
    PORT_T9_REF_HEADER = 16,
    PORT_T9_VERTEX = 16,
    PORT_T9_VTX_MAX_END = 64,
    PORT_T9_DIR = 2,     // table 9 is the asset directory 2/9
    PORT_T9_TABLE = 9,
    PORT_T9_LIST_COMMANDS = 4096,
    PORT_T9_ANCHOR = 16,
    PORT_T9_ANCHOR_BONES = 64,
    PORT_T9_KEY_COMBINE0 = 0xFC127E05,
    PORT_T9_KEY_COMBINE1 = 0xFFFFF3F8,
};

enum PortT9Kind : u8 {
    T9_NONE = 0,
    T9_HEADER = 1,
    T9_RAW_HEADER = 2,
    T9_VERTEX = 3,
    T9_LIST = 4,
    T9_NORMALS = 5,
    T9_MATRIX = 6,
    T9_KINDS = 7,
};
static const char* const port_t9_kind_names[T9_KINDS] = {"padding", "header", "raw header", "vertex",
                                                         "list",    "normals", "matrix"};

// The file under check.
static struct {
    const char* name;
    int index;
    u8* file;   // the converted copy
    u8* plain;  // the ROM's bytes
    u32 size;
    u32 vertex_from, vertex_to;  // the file's vertex area (offsets)
    u32 set1_from, set1_to;      // the first entry's vertex set
    int errors;
    bool anchors;  // an anchor set: each record's first word keeps the ROM's bytes
    bool borrowed; // the converted copy belongs to the game's loader, which releases it
} port_t9;

static u8 port_t9_claims[PORT_T9_WORDS];
// One byte per byte offset: bit d set once a walk of a list starting there
// at depth d has ended.
static u8 port_t9_walked[PORT_T9_MAX_SIZE];
static_assert(PORT_T9_DEPTH <= 8, "a depth per bit");

static struct {
    int files, with_errors, compared, particles;
    u32 words[T9_KINDS];
} port_t9_totals;

static u32 port_t9_be32(const u8* p) { return (u32)p[0] << 24 | (u32)p[1] << 16 | (u32)p[2] << 8 | p[3]; }
static u32 port_t9_le32(const u8* p) { return (u32)p[3] << 24 | (u32)p[2] << 16 | (u32)p[1] << 8 | p[0]; }
static u32 port_t9_native32(const u8* p) {
    u32 v;
    memcpy(&v, p, 4);
    return v;
}
static u32 port_t9_address(const void* p) { return (u32)(uintptr_t)p; }

// A finding of the file under check: "[t9] kind index: text"; only the
// first few of a file are printed, all are counted.
static void port_t9_finding(const char* fmt, ...) PORT_PRINTF(1, 2);
static void port_t9_finding(const char* fmt, ...) {
    if (port_t9.errors++ >= (int)PORT_T9_PRINTED) return;
    char text[256];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    port_log("[t9] %s %03X: %s\n", port_t9.name, port_t9.index, text);
}

bool port_t9_in_file(u32 address) {
    u32 base = port_t9_address(port_t9.file);
    return port_t9.file != nullptr && address >= base && address - base < port_t9.size;
}

bool port_t9_check_loaded_file(const char* name, int index, void* converted, u32 size) {
    port_t9.name = name;
    port_t9.index = index;
    port_t9.file = (u8*)converted;
    port_t9.plain = nullptr;
    port_t9.size = size;
    port_t9.vertex_from = port_t9.vertex_to = 0;
    port_t9.set1_from = port_t9.set1_to = 0;
    port_t9.errors = 0;
    port_t9.anchors = port_t9.borrowed = false;
    memset(port_t9_claims, 0, sizeof port_t9_claims);
    memset(port_t9_walked, 0, sizeof port_t9_walked);
    port_t9_totals.files++;
    if (converted == nullptr || size == 0) {
        port_t9_finding("did not load");
        return false;
    }
    if (size > PORT_T9_MAX_SIZE) {
        port_t9_finding("size %X too big for the check", size);
        return false;
    }
    u32 plain_size = 0;
    port_t9.plain = (u8*)rom_loadAsset(&plain_size, 3, PORT_T9_DIR, PORT_T9_TABLE, index);
    if (port_t9.plain == nullptr || plain_size != size) {
        port_t9_finding("second load: %X bytes, not %X", plain_size, size);
        if (port_t9.plain != nullptr) heap_free(port_t9.plain);
        port_t9.plain = nullptr;
        return false;
    }
    return true;
}

void port_t9_report(u32 offset, u32 length, int kind) {
    if ((u64)offset + length > port_t9.size || (offset & 3) != 0) {
        port_t9_finding("%s %X+%X outside the file (%X)", port_t9_kind_names[kind], offset, length, port_t9.size);
        return;
    }
    for (u32 w = offset / 4; w < (offset + length + 3) / 4; w++) {
        u8 was = port_t9_claims[w];
        if (was != T9_NONE && was != kind)
            port_t9_finding("word %X is %s and %s", w * 4, port_t9_kind_names[was], port_t9_kind_names[kind]);
        else
            port_t9_claims[w] = (u8)kind;
    }
}

void port_t9_check_entry_table(u32 entries, u32 table_size) {
    port_t9_report(0, entries * 8, T9_HEADER);
    if (table_size > entries * 8) port_t9_report(entries * 8, table_size - entries * 8, T9_RAW_HEADER);
    for (u32 i = 0; i < entries && (i + 1) * 8 <= port_t9.size; i++) {
        u32 offset = port_t9_be32(port_t9.plain + 8 * i), size = port_t9_be32(port_t9.plain + 8 * i + 4);
        u32 want_size = size & ROM_ENTRY_SIZE_MASK;
        u32 want = offset == ROM_ENTRY_NONE || want_size == 0 ? 0 : port_t9_address(port_t9.file) + offset;
        u32 got = port_t9_native32(port_t9.file + 8 * i), got_size = port_t9_native32(port_t9.file + 8 * i + 4);
        if (got != want || got_size != want_size)
            port_t9_finding("entry %d is %08X/%X, not %08X/%X", (int)i, got, got_size, want, want_size);
    }
}

static bool port_t9_opcode_known(u32 op) {
    return (op >= 0x01 && op <= 0x07) || (op >= 0x10 && op <= 0x1F) || (op >= 0xD7 && op <= 0xDF) ||
           (op >= 0xE2 && op <= 0xE7) || (op >= 0xED && op <= 0xFD);
}

// One vertex load of the plain copy.
static void port_t9_check_vertex_load(u32 w0, u32 w1, u32 at) {
    u32 count = (w0 >> 12) & 0xFF, end = (w0 >> 1) & 0x7F;
    if (count == 0 || end > PORT_T9_VTX_MAX_END || end < count) {
        port_t9_finding("G_VTX %08X at %X", w0, at);
        return;
    }
    u32 segment = w1 >> 24, offset = w1 & 0xFFFFFF, bytes = count * PORT_T9_VERTEX;
    if (segment == 0) {
        if ((offset & 15) != 0 || offset < port_t9.vertex_from || (u64)offset + bytes > port_t9.vertex_to)
            port_t9_finding("vertices %X+%X at %X", offset, bytes, at);
    } else if (segment == 1) {
        if ((u64)offset + bytes > port_t9.set1_to - port_t9.set1_from)
            port_t9_finding("segment-1 vertices %X+%X of %X at %X", offset, bytes, port_t9.set1_to - port_t9.set1_from,
                            at);
    } else {
        port_t9_finding("vertices from segment %X at %X", segment, at);
    }
}

static void port_t9_walk_commands(u32 offset, int depth) {
    for (u32 at = offset;; at += 8) {
        if ((u64)at + 8 > port_t9.size) {
            port_t9_finding("list runs out of the file at %X", at);
            return;
        }
        port_t9_report(at, 8, T9_LIST);
        u32 w0 = port_t9_be32(port_t9.plain + at), w1 = port_t9_be32(port_t9.plain + at + 4);
        u32 op = w0 >> 24, segment = w1 >> 24;
        if (!port_t9_opcode_known(op)) {
            port_t9_finding("opcode %02X at %X", op, at);
            continue;
        }
        switch (op) {
            case 0x01: port_t9_check_vertex_load(w0, w1, at); break;
            case 0x05:
            case 0x06:
            case 0x07:
                if ((w0 & 0x00808080) != 0)
                    port_t9_finding("triangle %08X at %X", w0, at);
                else if (op != 0x05 && (w1 & 0x00808080) != 0)
                    port_t9_finding("triangle %08X %08X at %X", w0, w1, at);
                break;
            case 0xFD:
                if (segment == 0 && (w1 & 0x3FFFFF) > PORT_T9_TEXTURES) port_t9_finding("texture %08X at %X", w1, at);
                break;
            case 0xDA:
                if (segment == 0 && w1 != 0) port_t9_report(w1, 64, T9_MATRIX);
                break;
            case 0xDC:
                if (segment == 0) {
                    if ((w0 & 0xFF) == 14)
                        port_t9_report(w1, (((w0 >> 19) & 0x1F) + 1) * 8, T9_NORMALS);
                    else
                        port_t9_finding("G_MOVEMEM %08X by offset at %X", w0, at);
                }
                break;
            case 0xDE:
                if (segment == 0) {
                    if (depth + 1 >= (int)PORT_T9_DEPTH)
                        port_t9_finding("lists nested too deep at %X", at);
                    else
                        port_t9_walk_display_list(w1, depth + 1);
                } else if (segment != 8) {
                    port_t9_finding("list from segment %X at %X", segment, at);
                }
                if (((w0 >> 16) & 0xFF) == 1) return;
                break;
            case 0xDF: return;
            default: break;
        }
    }
}

void port_t9_walk_display_list(u32 offset, int depth) {
    // A walk of the same list at the same depth claims the same words and
    // finds the same faults again: each list is walked once per depth, not
    // once per path, so lists that call each other many times stay cheap.
    // A list still being walked is walked again, so one that calls itself
    // nests until it is reported.
    bool known = offset < port_t9.size && depth >= 0 && depth < (int)PORT_T9_DEPTH;
    if (known && (port_t9_walked[offset] >> depth & 1) != 0) return;
    port_t9_walk_commands(offset, depth);
    if (known) port_t9_walked[offset] |= (u8)(1u << depth);
}

// The file's entries by kind: lists are walked, vertex sets claimed, empty
// entries must be {0, 0}.
enum PortT9Entry : u8 { T9E_EMPTY, T9E_LIST, T9E_VERTICES };

static void port_t9_check_file(const PortT9Entry* kinds, u32 entries) {
    for (u32 i = 0; i < entries && (i + 1) * 8 <= port_t9.size; i++) {
        u32 offset = port_t9_be32(port_t9.plain + 8 * i);
        u32 size = port_t9_be32(port_t9.plain + 8 * i + 4) & ROM_ENTRY_SIZE_MASK;
        bool empty = offset == ROM_ENTRY_NONE || size == 0;
        switch (kinds[i]) {
            case T9E_EMPTY:
                if (!empty) port_t9_finding("entry %d is not empty", (int)i);
                break;
            case T9E_LIST:
                if (!empty) port_t9_walk_display_list(offset, 0);
                break;
            case T9E_VERTICES:
                if (empty) break;
                if ((offset & 15) != 0 || (size & 15) != 0) port_t9_finding("vertex set %d at %X+%X", (int)i, offset, size);
                port_t9_report(offset, size, T9_VERTEX);
                break;
        }
    }
}

// Compares the converted copy with `there`: the ROM's bytes (big-endian,
// offsets from 0) or a reference's converted copy (native, addresses from
// `there_base`). Returns the number of differences.
int port_t9_compare_words(const u8* there, u32 there_base, bool rom, bool print) {
    int differences = 0;
    const u32 here_base = port_t9_address(port_t9.file);
    auto read = [&](u32 at) { return rom ? port_t9_be32(there + at) : port_t9_le32(there + at); };
    auto relative = [](u32 v, u32 base) { return v == 0 ? 0u : v - base; };
    auto differ = [&](const char* fmt, u32 a, u32 b, u32 c, const char* kind) {
        differences++;
        if (!print) return;
        if (kind != nullptr)
            port_log(fmt, kind, a, b, c);
        else
            port_log(fmt, a, b, c);
    };
    for (u32 w = 0; w < port_t9.size / 4; w++) {
        u32 at = w * 4, here = port_t9_native32(port_t9.file + at), value = read(at);
        u8 kind = port_t9_claims[w];
        switch (kind) {
            case T9_HEADER: {
                bool size_word = (at & 4) != 0 && at < 8 * 64;
                bool same;
                if (size_word)
                    same = here == (rom ? value & ROM_ENTRY_SIZE_MASK : value);
                else if (rom)
                    same = value == ROM_ENTRY_NONE ? here == 0 : here == 0 || here - here_base == value;
                else
                    same = relative(here, here_base) == relative(value, there_base);
                if (!same) differ("[t9]   header word %X: %08X here, %08X there\n", at, here, value, nullptr);
                break;
            }
            case T9_LIST:
            case T9_MATRIX:
                // A segment-0 address may have become an address of the file.
                if (here != value && relative(here, here_base) != relative(value, rom ? 0 : there_base))
                    differ("[t9]   %s word %X: %08X here, %08X there\n", at, here, value, port_t9_kind_names[kind]);
                break;
            case T9_VERTEX: {
                if ((at & 15) != 0) break;
                for (int f = 0; f < 8 && at + 16 <= port_t9.size; f++) {
                    u16 h;
                    memcpy(&h, port_t9.file + at + 2 * f, 2);
                    const u8* t = there + at + 2 * f;
                    // Six halfwords, then the colour bytes as they are.
                    u16 want = f < 6 ? (rom ? (u16)(t[0] << 8 | t[1]) : (u16)(t[1] << 8 | t[0])) : (u16)(t[1] << 8 | t[0]);
                    if (h != want) {
                        differences++;
                        if (print) port_log("[t9]   vertex %X: field %d differs\n", at, f);
                    }
                }
                break;
            }
            case T9_NORMALS:
                if (memcmp(port_t9.file + at, there + at, 4) != 0)
                    differ("[t9]   %s %X: %08X here, %08X there\n", at, here, port_t9_native32(there + at),
                           port_t9_kind_names[kind]);
                break;
            case T9_RAW_HEADER:
                // An anchor's bone and padding bytes are bytes, as the ROM has them.
                if (port_t9.anchors && (at & 15) == 0 ? memcmp(port_t9.file + at, there + at, 4) != 0 : here != value)
                    differ("[t9]   %s %X: %08X here, %08X there\n", at, here, value, port_t9_kind_names[kind]);
                break;
            default:
                // Nothing claimed the word: it keeps the ROM's bytes.
                if (here != (rom ? port_t9_native32(there + at) : value))
                    differ("[t9]   %s %X: %08X here, %08X there\n", at, here, port_t9_native32(there + at),
                           port_t9_kind_names[kind]);
                break;
        }
    }
    return differences;
}

void port_t9_compare_reference() {
    // A file that could not be checked (not loaded, too big, a second load
    // of another size) has only its finding.
    if (port_t9.plain == nullptr) {
        if (port_t9.file != nullptr && !port_t9.borrowed) heap_free(port_t9.file);
        port_t9.file = nullptr;
        port_t9_totals.with_errors++;
        return;
    }
    for (u32 w = 0; w < port_t9.size / 4; w++) {
        port_t9_totals.words[port_t9_claims[w]]++;
        u32 here = port_t9_native32(port_t9.file + 4 * w);
        if (port_t9_claims[w] == T9_NONE && here != 0)
            port_t9_finding("word %X (%08X) belongs to nothing", w * 4, here);
    }
    if (port_t9_compare_words(port_t9.plain, 0, true, port_t9.errors < (int)PORT_T9_PRINTED) != 0)
        port_t9_finding("converted fields differ from the N64's values");
    const char* folder = port_getenv("PORT_CHECK_T9REF");
    if (folder != nullptr && folder[0] != 0) {
        char path[1024];
        int n = snprintf(path, sizeof path, "%s/%03X.bin", folder, port_t9.index);
        static u8 ref[PORT_T9_REF_HEADER + PORT_T9_MAX_SIZE + 1];
        long got = n > 0 && n < (int)sizeof path ? port_file_read_whole(path, ref, sizeof ref) : -1;
        if (got == (long)(PORT_T9_REF_HEADER + port_t9.size) && memcmp(ref, "T9RF", 4) == 0 &&
            port_t9_le32(ref + 4) == (u32)port_t9.index && port_t9_le32(ref + 12) == port_t9.size) {
            u32 address = port_t9_le32(ref + 8);
            port_log("[t9] %s %03X: against the reference's copy at %08X\n", port_t9.name, port_t9.index, address);
            int differ = port_t9_compare_words(ref + PORT_T9_REF_HEADER, address, false, true);
            port_log("[t9]   %d fields differ from the reference\n", differ);
            port_t9_totals.compared++;
            if (differ != 0) port_t9.errors++;
        } else {
            port_t9_finding("reference %s does not match (size %X)", path, port_t9.size);
        }
    }
    heap_free(port_t9.plain);
    if (!port_t9.borrowed) heap_free(port_t9.file);
    port_t9.plain = port_t9.file = nullptr;
    if (port_t9.errors > 0) port_t9_totals.with_errors++;
}

// ---- The files ----

// Vertex area of an attachment model: after its entries up to the first
// entry's data.
static void port_t9_attachment_vertex_area(u32 entries) {
    u32 from = entries * 8, to = port_t9.size;
    for (u32 i = 0; i < entries; i++) {
        u32 offset = port_t9_be32(port_t9.plain + 8 * i);
        u32 size = port_t9_be32(port_t9.plain + 8 * i + 4) & ROM_ENTRY_SIZE_MASK;
        if (offset != ROM_ENTRY_NONE && size != 0 && offset < to) to = offset;
    }
    port_t9.vertex_from = from;
    port_t9.vertex_to = to;
    port_t9.set1_from = from;
    port_t9.set1_to = to;
    if (to > from) port_t9_report(from, to - from, T9_VERTEX);
}

static void port_t9_check_effect_model(int index) {
    u32 size = 0;
    s32 count = 0;
    AssetDirEntry* file = rom_loadAssetTable(&size, 0, &count, 3, PORT_T9_DIR, PORT_T9_TABLE, index);
    if (file != nullptr) port_convert_effect_model(file, size, count);
    if (port_t9_check_loaded_file("swarm", index, file, size)) {
        if (count != 4) port_t9_finding("%d entries", (int)count);
        u32 entries = count < 4 ? (u32)count : 4;
        port_t9_check_entry_table(entries, entries * 8);
        // The area spans both vertex sets.
        u32 from = port_t9.size, to = 0;
        for (u32 i = 0; i < 2 && i < entries; i++) {
            u32 offset = port_t9_be32(port_t9.plain + 8 * i);
            u32 bytes = port_t9_be32(port_t9.plain + 8 * i + 4) & ROM_ENTRY_SIZE_MASK;
            if (offset == ROM_ENTRY_NONE || bytes == 0) continue;
            if (offset < from) from = offset;
            if (offset + bytes > to) to = offset + bytes;
            if (i == 0) {
                port_t9.set1_from = offset;
                port_t9.set1_to = offset + bytes;
            }
        }
        port_t9.vertex_from = from;
        port_t9.vertex_to = to;
        static const PortT9Entry kinds[4] = {T9E_VERTICES, T9E_VERTICES, T9E_LIST, T9E_LIST};
        port_t9_check_file(kinds, entries);
    }
    port_t9_compare_reference();
}

// Attachment models: their first entry a display list, the vertices between
// the entries and it. An attachment table's entries run up to the one whose
// size has bit 7 set, an attachment list's up to the loader's last entry.
static void port_t9_check_attachments(const char* name, int index, bool table) {
    u32 size = 0;
    s32 count = 0;
    AssetDirEntry* file = rom_loadAssetTable(&size, 0, &count, 3, PORT_T9_DIR, PORT_T9_TABLE, index);
    if (file != nullptr) {
        if (table)
            port_convert_attachment_table(file, size);
        else
            port_convert_attachment_list(file, size, count, 0);
    }
    if (port_t9_check_loaded_file(name, index, file, size)) {
        u32 entries = count > 0 ? (u32)count : 0;
        if (entries > 64) entries = 64;
        port_t9_check_entry_table(entries, entries * 8);
        port_t9_attachment_vertex_area(entries);
        PortT9Entry kinds[64];
        for (u32 i = 0; i < 64; i++) kinds[i] = T9E_LIST;
        port_t9_check_file(kinds, entries);
    }
    port_t9_compare_reference();
}

// ---- Lists in RAM, as the game's loaders leave them ----

static bool port_t9_in_ram(u32 address, u32 bytes) {
    return address >= PORT_RAM_BASE && address - PORT_RAM_BASE <= PORT_RAM_SIZE &&
           bytes <= PORT_RAM_SIZE - (address - PORT_RAM_BASE);
}

// A loaded block's end: the heap block that holds it.
static u32 port_t9_block_end(u32 block) { return block + heap_blockSize(block - HEAP_HEADER_SIZE); }

void port_t9_begin_game_loader(int index) {
    port_t9.name = "game loader";
    port_t9.index = index;
    port_t9.file = port_t9.plain = nullptr;
    port_t9.size = 0;
    port_t9.errors = 0;
}

int port_t9_check_lists(const void* list, u32 area_from, u32 area_to, u32 normals_to, bool key) {
    const int before = port_t9.errors;
    const u32 at = port_t9_address(list);
    // A loader that hands back no list, or one outside the game's RAM, is
    // reported; nothing is read there.
    if (list == nullptr || !port_t9_in_ram(at, 8)) {
        port_t9_finding("list %p: not in game RAM", list);
        return port_t9.errors - before;
    }
    for (u32 n = 0; n < PORT_T9_LIST_COMMANDS; n++) {
        const u32 address = at + 8 * n;
        if (!port_t9_in_ram(address, 8)) {
            port_t9_finding("list %p: runs out of game RAM at %d", list, (int)n);
            return port_t9.errors - before;
        }
        const DisplayListCommand* c = (const DisplayListCommand*)port_ram_ptr(address);
        const u32 op = c->w0 >> 24;
        if (!port_t9_opcode_known(op)) {
            port_t9_finding("list %p: opcode %02X at %d", list, op, (int)n);
            continue;
        }
        switch (op) {
            case 0x01: {
                const u32 count = (c->w0 >> 12) & 0xFF, bytes = count * PORT_T9_VERTEX;
                if (area_from == 0) {
                    if ((c->w1 >> 24) != 1) port_t9_finding("list %p: vertices %08X", list, c->w1);
                } else if (c->w1 < area_from || c->w1 > area_to || bytes > area_to - c->w1) {
                    port_t9_finding("list %p: vertices %08X+%X outside %08X..%08X", list, c->w1, bytes, area_from,
                                    area_to);
                    break;
                }
                if (key && port_t9_in_ram(c->w1, bytes < 32 ? 32 : bytes)) {
                    // A key's first two vertices carry the colour word
                    // 0xFF000000. Vertex colours stay in the ROM's byte
                    // order, so the words are read as the N64 reads them:
                    // the first's top byte 0xFF and low byte 0, the
                    // second's upper halfword 0xFF00.
                    const u8* v = port_ram_ptr(c->w1);
                    const u32 colour = port_t9_be32(v + 12);
                    const u32 shade = port_t9_be32(v + 28) >> 16;
                    if ((colour >> 24) != 0xFF || (colour & 0xFF) != 0 || shade != 0xFF00)
                        port_t9_finding("key %p: colours", list);
                } else if (key) {
                    port_t9_finding("key %p: colours", list);
                }
                break;
            }
            case 0xDC:
                if ((c->w0 & 0xFF) == 14 &&
                    (c->w1 < area_from || c->w1 > normals_to ||
                     (((c->w0 >> 19) & 0x1F) + 1) * 8 > normals_to - c->w1))
                    port_t9_finding("list %p: normals %08X", list, c->w1);
                break;
            case 0xFD:
                if ((c->w1 >> 24) > 0x0F && !port_t9_in_ram(c->w1, 1))
                    port_t9_finding("list %p: texture %08X", list, c->w1);
                break;
            case 0xFC:
                if (key && (c->w0 != PORT_T9_KEY_COMBINE0 || c->w1 != PORT_T9_KEY_COMBINE1))
                    port_t9_finding("key %p: combiner", list);
                break;
            case 0xDE:
                // A jump ends the list as its end command would.
                if (((c->w0 >> 16) & 0xFF) == 1) return port_t9.errors - before;
                break;
            case 0xDF: return port_t9.errors - before;
            default: break;
        }
    }
    port_t9_finding("list %p: no G_ENDDL", list);
    return port_t9.errors - before;
}

// ---- Particle models, anchor sets and the game's own loaders ----

// Each table-9 file that the particle-model table names, once.
static void port_t9_check_particle_files() {
    static bool seen[0x10000];
    memset(seen, 0, sizeof seen);
    for (u32 id = 0; id < PARTMODEL_MODELS; id++) {
        const u16 index = partmodel_assetIndex[id];
        if (seen[index]) continue;
        seen[index] = true;
        port_t9_totals.particles++;
        port_t9_check_attachments("particle", index, false);
    }
}

// The anchor sets, loaded into the effect asset slots by the game's loader:
// 16-byte records of a bone number, three zero bytes and three floats.
static void port_t9_check_anchor_sets() {
    for (s32 slot = 0; slot < FXASSET_SLOTS; slot++) {
        const int index = EffectAssetRomNumbers[slot];
        fxasset_acquire(slot);
        u8* data = (u8*)fxasset_slots.data[slot];
        const u32 size = (u32)fxasset_slots.recordCount[slot] * PORT_T9_ANCHOR;
        const bool loaded = port_t9_check_loaded_file("anchors", index, data, size);
        port_t9.borrowed = true;
        port_t9.anchors = true;
        for (u32 at = 0; loaded && at + PORT_T9_ANCHOR <= size; at += PORT_T9_ANCHOR) {
            port_t9_report(at, PORT_T9_ANCHOR, T9_RAW_HEADER);
            const u8* r = data + at;
            if (r[0] >= PORT_T9_ANCHOR_BONES || r[1] != 0 || r[2] != 0 || r[3] != 0)
                port_t9_finding("anchor %X: bone %d, padding %02X%02X%02X", at, r[0], r[1], r[2], r[3]);
            for (int k = 0; k < 3; k++) {
                const u32 here = port_t9_native32(r + 4 + 4 * k);
                if (here != port_t9_be32(port_t9.plain + at + 4 + 4 * k))
                    port_t9_finding("anchor %X: word %d not the N64's value", at, k + 1);
                float f;
                memcpy(&f, &here, 4);
                if (!(f >= -5000.0f && f <= 5000.0f)) port_t9_finding("anchor %X: offset %d out of range", at, k);
            }
        }
        port_t9_compare_reference();
        fxasset_release(slot);
    }
}

// The particle models loaded one by one through the particle module's own
// loader, each list walked in RAM: its vertices between the block's start and
// the list, its normals within the block.
static int port_t9_load_particle_models() {
    int walked = 0;
    for (s32 id = 0; id < (s32)PARTMODEL_MODELS; id++) {
        port_t9_begin_game_loader(partmodel_assetIndex[id]);
        ParticleModelRef ref = {};
        if (!partmodel_loadModel(id, &ref) || ref.block == nullptr) {
            port_t9_finding("model %d did not load", (int)id);
            port_t9_totals.with_errors++;
            continue;
        }
        const u32 block = port_t9_address(ref.block);
        const u32 end = port_t9_block_end(block);
        const u32 list = ref.block[0];
        port_t9_check_lists(port_ram_ptr(list), block, list, end, false);
        heap_free(ref.block);
        if (port_t9.errors > 0) port_t9_totals.with_errors++;
        else walked++;
    }
    return walked;
}

static bool port_t9_in_slot_block(u32 address, u32 bytes) {
    for (s32 n = 0; n < SWARM_SLOTS; n++) {
        const u32 block = port_t9_address(swarm_slots[n].block);
        if (block != 0 && address >= block && (u64)address + bytes <= (u64)block + swarm_slotSizes[n]) return true;
    }
    return false;
}

// One effect-model slot as the flock loaders leave it: both vertex words in
// its block, a set-up list and a draw list (which slots 1 and 9 take from
// the slot before them) in a loaded block, both walked. The flyers draw with
// segment 1 set to the slot's vertex word, so every vertex load is a
// segment-1 address.
static bool port_t9_check_slot(s32 n) {
    port_t9_begin_game_loader(SWARM_ASSET_BASE + n);
    const ModelSlot& s = swarm_slots[n];
    if (s.block == nullptr) {
        port_t9_finding("slot %d not loaded", (int)n);
        return false;
    }
    const u32 block = port_t9_address(s.block), end = block + swarm_slotSizes[n];
    auto inBlock = [&](u32 word) { return word >= block && (u64)word + PORT_T9_VERTEX <= end; };
    if (!inBlock(s.modelWord) || !inBlock(s.vertices))
        port_t9_finding("slot %d: vertices %p %p", (int)n, (void*)(uintptr_t)s.modelWord, (void*)(uintptr_t)s.vertices);
    const u32 setup = swarm_setupLists[n];
    if (setup == 0 || s.drawList == 0) {
        port_t9_finding("slot %d: no list", (int)n);
        return false;
    }
    port_t9_check_lists(port_ram_ptr(setup), 0, 0, end, false);
    if (!port_t9_in_slot_block(s.drawList, 8))
        port_t9_finding("slot %d: second list %p", (int)n, (void*)(uintptr_t)s.drawList);
    else if (s.drawList != setup)
        port_t9_check_lists(port_ram_ptr(s.drawList), 0, 0, end, false);
    return port_t9.errors == 0;
}

// The 11 effect-model slots, loaded as the flocks load them: slot 1 as slot
// 0's second part, slot 9 with slot 8, slot 10 from slot 7's set, the others
// alone. Slots the game already held are walked as they are and kept; the
// others are released again.
static int port_t9_load_slots() {
    bool held[SWARM_SLOTS];
    for (s32 n = 0; n < SWARM_SLOTS; n++) held[n] = swarm_slots[n].block != nullptr;
    swarm_loadSlotWithPart(0);
    for (s32 n = 2; n <= 7; n++) swarm_ensureSlot(n);
    swarm_loadSlotAndNext(8);
    swarm_loadSlotFrom(7, 10);
    int walked = 0;
    for (s32 n = 0; n < SWARM_SLOTS; n++) {
        if (port_t9_check_slot(n)) walked++;
        else port_t9_totals.with_errors++;
    }
    for (s32 n = 0; n < SWARM_SLOTS; n++)
        if (!held[n]) swarm_freeSlot(n);
    return walked;
}

// The 30 letter models of the code-entry screen as the menu's loader leaves
// them: vertices moved into the block before the list, the key's combiner
// and colours. Models the menu already holds are walked as they are.
static int port_t9_load_keys() {
    const bool held = overlay_letterModels != nullptr;
    if (!held) overlay_loadScreenModels();
    int walked = 0;
    for (s32 i = 0; i < LETTER_MODELS; i++) {
        port_t9_begin_game_loader(LETTER_FIRST_MODEL + i);
        const LetterModel* m = overlay_letterModels != nullptr ? &overlay_letterModels[i] : nullptr;
        if (m == nullptr || m->list == nullptr || m->asset == nullptr) {
            port_t9_finding("key %d", (int)i);
        } else {
            const u32 block = port_t9_address(m->asset);
            port_t9_check_lists(m->list, block, port_t9_address(m->list), port_t9_block_end(block), true);
        }
        if (port_t9.errors > 0) port_t9_totals.with_errors++;
        else walked++;
    }
    if (!held && overlay_letterBlock != nullptr) {
        for (s32 i = 0; i < LETTER_MODELS; i++) {
            LetterModel& m = overlay_letterModels[i];
            if (m.textures != nullptr) texture_releaseList(m.textures);
            if (m.asset != nullptr) heap_free(m.asset);
        }
        heap_free(overlay_letterBlock);
        overlay_letterBlock = nullptr;
        overlay_letterModels = nullptr;
    }
    return walked;
}

void port_t9_check_all() {
    port_t9_totals = {};
    port_log("[t9] checking the table-9 conversions\n");
    for (int i = 173; i <= 183; i++) port_t9_check_effect_model(i);
    port_t9_check_particle_files();
    for (int i = 453; i <= 482; i++) port_t9_check_attachments("hud key", i, true);
    for (int i = 427; i <= 431; i++) port_t9_check_attachments("dynmodel", i, false);
    port_t9_check_anchor_sets();
    const int slots = port_t9_load_slots();
    const int particles = port_t9_load_particle_models();
    const int keys = port_t9_load_keys();
    port_log("[t9] game loaders: %d effect model slots, %d particle models, %d code-entry keys loaded and walked\n",
             slots, particles, keys);
    port_log("[t9] %d files (%d particle models), %d with errors; %d compared with the reference\n",
             port_t9_totals.files, port_t9_totals.particles, port_t9_totals.with_errors, port_t9_totals.compared);
    const u32* w = port_t9_totals.words;
    port_log("[t9] words: %u header, %u raw header or anchor set, %u vertex, %u list, %u normals, %u matrix, %u padding\n",
             w[T9_HEADER], w[T9_RAW_HEADER], w[T9_VERTEX], w[T9_LIST], w[T9_NORMALS], w[T9_MATRIX], w[T9_NONE]);
    port_exit(port_t9_totals.with_errors > 0 ? 1 : 0);
}
