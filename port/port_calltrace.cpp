// The call trace of the game's collision, random-number and script functions.
#include "port_calltrace.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/collision/collision_pending_scene.h"
#include "game/core/heap.h"
#include "game/core/math_random.h"
#include "game/core/script.h"
#include "game/flow/task.h"
#include "port/gfx/gfx_dl.h"
#include "port_ram.h"
#include "port_task.h"

enum : u32 {
    PORT_CALLTRACE_BUFFER = 0x100000,
    PORT_CALLTRACE_LINE = 4094,
    PORT_CALLTRACE_ARRAY_MAX = 400000,
    PORT_CALLTRACE_BLOCKS = 32768,
    PORT_CALLTRACE_STACK_NEAR = 0x10000,
};
static const u64 PORT_FNV64_BASIS = 0xCBF29CE484222325ull;
static const u64 PORT_FNV64_PRIME = 0x100000001B3ull;

enum PortTraced {
    PORT_TRACED_NODE_LIST_APPLY = 3,
    PORT_TRACED_BUILD_VISIBLE_LIST = 13,
    PORT_TRACED_EVALUATE = 15,
    PORT_TRACED_RANDOM = 16,
    PORT_TRACED_RANDOM_FLOAT = 17,
};

static const char* const port_traced_names[18] = {
    "collision_gatherGroundTris",   "collision_gatherPropGroundTris", "collision_gatherActorGroundTris",
    "collision_transformPropTris",  "collision_updateActorHitMesh",   "collision_findPropsInBox",
    "collision_findPropsAt",        "collision_findPropsBelow",       "func_150A6760",
    "collision_castRayWorld",       "collision_resolveMapWalls",      "collision_findLedge",
    "anim_buildBoneMatrices",       "gfx_copyLevelDlCulled",          "func_150183D0",
    "script_runTask",               "math_random",                    "math_randomFloat",
};

// The line of one traced call, on the stack of its logging twin.
struct PortCallRecord {
    char line[PORT_CALLTRACE_LINE + 2];
    u32 length;
};

static struct {
    int parsed;
    long first, last;
    int full;
    long frame_seen;
    int written;  // the file was replaced once this run
    int depth;
    char* buffer;
    u32 used;
    PortCallRecord* building;    // the line being begun, or null
    const void* stack_ref;       // the record of the innermost call in flight
    int field_open;
    u32 field_count;
    u64 field_hash;
    int heap_built;
    u32 block_count;
    u32 blocks_end;
} port_ct = {0, 0, -1, 0, -1, 0, 0, nullptr, 0, nullptr, nullptr, 0, 0, 0, 0, 0, 0};

static u32* port_ct_blocks;

void port_calltrace_reset() {
    free(port_ct.buffer);
    port_ct = {};
    port_ct.last = -1;
    port_ct.frame_seen = -1;
}

// "first[,f][,last[,f]]" in decimal; unset, empty or unreadable: nothing.
static void port_calltrace_parse() {
    port_ct.parsed = 1;
    const char* text = port_getenv("PORT_CALLTRACE");
    if (text == nullptr || text[0] < '0' || text[0] > '9') return;
    char* end;
    long first = strtol(text, &end, 10), last = first;
    int full = 0;
    if (strncmp(end, ",f", 2) == 0) {
        full = 1;
        end += 2;
    }
    if (end[0] == ',' && end[1] >= '0' && end[1] <= '9') {
        last = strtol(end + 1, &end, 10);
        if (strncmp(end, ",f", 2) == 0) full = 1;
    }
    port_ct.first = first;
    port_ct.last = last;
    port_ct.full = full;
    port_ct.buffer = (char*)port_xmalloc(PORT_CALLTRACE_BUFFER);
    // The file is this run's from here on, even if the traced frames call
    // nothing or never come: an earlier run's lines would pass for them.
    port_calltrace_flush(0, 1);
    port_ct.written = 1;
}

bool port_calltrace_active() {
    if (!port_ct.parsed) port_calltrace_parse();
    long frame = port_gfx_task_count();
    if (frame != port_ct.frame_seen) {
        port_calltrace_end_frame();
        port_ct.frame_seen = frame;
    }
    return frame >= port_ct.first && frame <= port_ct.last;
}

// ---- The buffer and the file ----

void port_calltrace_flush(size_t length, int truncate) {
    if (length > 0 || truncate) {
        char path[1024];
        bool named = port_out_path(path, sizeof path, "calltrace.txt");
        int fd = named ? port_open_out(path, truncate) : -1;
        if (fd < 0) port_fatal("[calltrace] cannot write %s", named ? path : "calltrace.txt under PORT_OUT");
        const char* p = port_ct.buffer;
        size_t left = length;
        while (left > 0) {
            ssize_t n = write(fd, p, left);
            if (n <= 0) port_fatal("[calltrace] cannot write %s", path);
            p += n;
            left -= (size_t)n;
        }
        close(fd);
    }
    port_ct.used = 0;
}

void port_calltrace_end_frame() {
    // A run that never called a traced function reads the setting here, at
    // its end.
    if (!port_ct.parsed) port_calltrace_parse();
    if (port_ct.buffer == nullptr || port_ct.used == 0) return;
    port_calltrace_flush(port_ct.used, !port_ct.written);
    port_ct.written = 1;
}

void port_calltrace_append(const char* text) {
    size_t len = strlen(text);
    if (port_ct.building != nullptr) {
        PortCallRecord* r = port_ct.building;
        size_t room = PORT_CALLTRACE_LINE - r->length;
        if (len > room) len = room;
        memcpy(r->line + r->length, text, len);
        r->length += (u32)len;
        r->line[r->length] = 0;
        return;
    }
    if (port_ct.buffer == nullptr) return;
    // The buffer is written out whenever the text would not fit in what is left.
    if (port_ct.used + len > PORT_CALLTRACE_BUFFER) port_calltrace_end_frame();
    memcpy(port_ct.buffer + port_ct.used, text, len);
    port_ct.used += (u32)len;
}

// ---- Tokens and fields ----

void port_calltrace_token(const char* token) {
    if (!port_ct.field_open) {
        port_calltrace_append(token);
        return;
    }
    for (const char* c = token; *c; c++) port_ct.field_hash = (port_ct.field_hash ^ (u8)*c) * PORT_FNV64_PRIME;
    port_ct.field_hash = (port_ct.field_hash ^ (u8)',') * PORT_FNV64_PRIME;
    if (port_ct.full) {
        port_calltrace_append(port_ct.field_count == 0 ? ":" : ",");
        port_calltrace_append(token);
    }
    port_ct.field_count++;
}

void port_calltrace_int(s32 value) {
    char t[16];
    snprintf(t, sizeof t, "%d", (int)value);
    port_calltrace_token(t);
}

void port_calltrace_code_address(u32 bits) {
    char t[16];
    snprintf(t, sizeof t, "f%08x", (unsigned)bits);
    port_calltrace_token(t);
}

// The game heap's blocks in address order, walked once along the links
// while each leads to a RAM address above the block before.
static void port_calltrace_build_heap_table() {
    port_ct.heap_built = 1;
    if (port_ct_blocks == nullptr) port_ct_blocks = (u32*)port_xmalloc(PORT_CALLTRACE_BLOCKS * 4);
    u32 n = 0, block = heap_firstBlock, end = 0;
    while (n < PORT_CALLTRACE_BLOCKS && block >= PORT_RAM_BASE && block < PORT_RAM_BASE + PORT_RAM_SIZE - 12) {
        port_ct_blocks[n++] = block;
        end = block + HEAP_HEADER_SIZE + heap_blockSize(block);
        u32 next = heap_blockNext(block);
        if (next <= block) break;
        block = next;
    }
    port_ct.block_count = n;
    port_ct.blocks_end = end;
}

void port_calltrace_heap_handle(const void* pointer) {
    char t[32];
    uintptr_t p = (uintptr_t)pointer, ref = (uintptr_t)port_ct.stack_ref;
    if (p == 0) {
        port_calltrace_token("0");
        return;
    }
    if (ref != 0 && (p > ref ? p - ref : ref - p) <= PORT_CALLTRACE_STACK_NEAR) {
        port_calltrace_token("stk");
        return;
    }
    if (!port_ct.heap_built) port_calltrace_build_heap_table();
    u32 n = port_ct.block_count;
    if (n > 0 && p >= port_ct_blocks[0] && p < port_ct.blocks_end) {
        u32 lo = 0, hi = n;  // the last block at or below p
        while (hi - lo > 1) {
            u32 mid = (lo + hi) / 2;
            if (port_ct_blocks[mid] <= p)
                lo = mid;
            else
                hi = mid;
        }
        snprintf(t, sizeof t, "h%u.%d", (unsigned)lo, (int)(p - (port_ct_blocks[lo] + HEAP_HEADER_SIZE)));
        port_calltrace_token(t);
        return;
    }
    snprintf(t, sizeof t, "@%x", (unsigned)p);
    port_calltrace_token(t);
}

void port_calltrace_separator(const char* name) {
    port_calltrace_append(" ");
    port_calltrace_append(name);
    port_calltrace_append("=");
}

void port_calltrace_field_begin(const char* name) {
    port_calltrace_append(" ");
    port_calltrace_append(name);
    port_ct.field_open = 1;
    port_ct.field_count = 0;
    port_ct.field_hash = PORT_FNV64_BASIS;
}

void port_calltrace_field_end() {
    port_ct.field_open = 0;
    char t[48];
    snprintf(t, sizeof t, "=%u#%016llx", (unsigned)port_ct.field_count, (unsigned long long)port_ct.field_hash);
    port_calltrace_append(t);
}

static u32 port_calltrace_bound(u32 count) { return count < PORT_CALLTRACE_ARRAY_MAX ? count : PORT_CALLTRACE_ARRAY_MAX; }

// An array field of integers: each element one "%d" token.
template <typename T>
static void port_calltrace_field_ints(const char* name, const T* values, u32 count) {
    port_calltrace_field_begin(name);
    for (u32 i = 0; values != nullptr && i < port_calltrace_bound(count); i++) port_calltrace_int(values[i]);
    port_calltrace_field_end();
}

void port_calltrace_field_u16s(const char* name, const u16* values, u32 count) {
    port_calltrace_field_ints(name, values, count);
}

void port_calltrace_field_i16s(const char* name, const s16* values, u32 count) {
    port_calltrace_field_ints(name, values, count);
}

void port_calltrace_field_i32s(const char* name, const s32* values, u32 count) {
    port_calltrace_field_ints(name, values, count);
}

void port_calltrace_field_code_addresses(const char* name, const u32* values, u32 count) {
    port_calltrace_field_begin(name);
    for (u32 i = 0; values != nullptr && i < port_calltrace_bound(count); i++) port_calltrace_code_address(values[i]);
    port_calltrace_field_end();
}

// ---- A traced call's line ----

// The argument of one signature letter.
union PortTraceArg {
    s32 i;
    float f;
    const void* p;
};

// Begins the line: frame, depth, name, "a=" and the arguments by the
// signature's letters.
static void port_calltrace_begin(PortCallRecord* r, int index, const char* signature, const PortTraceArg* args) {
    r->length = 0;
    r->line[0] = 0;
    port_ct.building = r;
    port_ct.stack_ref = r;
    char head[96];
    snprintf(head, sizeof head, "%ld %d %s a=", port_ct.frame_seen, port_ct.depth, port_traced_names[index]);
    port_calltrace_append(head);
    for (int k = 0; signature[k] != 0; k++) {
        if (k > 0) port_calltrace_append(",");
        const PortTraceArg& a = args[k];
        switch (signature[k]) {
            case 'i': port_calltrace_int(a.i); break;
            case 'h': port_calltrace_int((s16)a.i); break;
            case 'H': port_calltrace_int((u16)a.i); break;
            case 'f': {
                u32 bits;
                memcpy(&bits, &a.f, 4);
                port_calltrace_code_address(bits);
                break;
            }
            case 'o': port_calltrace_token(a.i != 0 ? "1" : "0"); break;
            default: port_calltrace_heap_handle(a.p); break;
        }
    }
}

// The game function runs: inner traced calls write their own lines first.
static void port_calltrace_enter() {
    port_ct.building = nullptr;
    port_ct.depth++;
}

// Then the begun line goes to the buffer, and the result fields follow it.
static void port_calltrace_leave(PortCallRecord* r) {
    port_ct.depth--;
    port_calltrace_append(r->line);
    port_ct.stack_ref = r;
}

static void port_calltrace_finish() {
    port_calltrace_append("\n");
    port_ct.stack_ref = nullptr;
}

static u32 port_traced_random(const void* caller, u32 (*generator)()) {
    PortCallRecord r;
    PortTraceArg a[1];
    a[0].p = caller;
    port_calltrace_begin(&r, PORT_TRACED_RANDOM, "r", a);
    port_calltrace_enter();
    u32 result = generator();
    port_calltrace_leave(&r);
    port_calltrace_separator("r");
    port_calltrace_int((s32)result);
    port_calltrace_finish();
    return result;
}

__attribute__((noinline)) u32 port_traced_random_next() {
    if (!port_calltrace_active()) return math_random();
    return port_traced_random(__builtin_return_address(0), math_random);
}

__attribute__((noinline)) u32 port_traced_random_bits() {
    if (!port_calltrace_active()) return math_randomAlt();
    return port_traced_random(__builtin_return_address(0), math_randomAlt);
}

__attribute__((noinline)) float port_traced_random_float() {
    if (!port_calltrace_active()) return math_randomFloat();
    PortCallRecord r;
    PortTraceArg a[1];
    a[0].p = __builtin_return_address(0);
    port_calltrace_begin(&r, PORT_TRACED_RANDOM_FLOAT, "r", a);
    port_calltrace_enter();
    float result = math_randomFloat();
    port_calltrace_leave(&r);
    port_calltrace_finish();
    return result;
}

void port_traced_evaluate_protected(Task* record, u32 entry) {
    if (!port_calltrace_active()) {
        script_runTask(record, entry);
        return;
    }
    PortCallRecord r;
    PortTraceArg a[2];
    a[0].p = record;
    a[1].i = (s32)entry;
    port_calltrace_begin(&r, PORT_TRACED_EVALUATE, "pi", a);
    port_calltrace_separator("i.task");
    port_calltrace_int(record != nullptr ? record->keyFlags : 0);
    port_calltrace_enter();
    script_runTask(record, entry);
    port_calltrace_leave(&r);
    if (record != nullptr)
        port_calltrace_field_i32s("bss", (const s32*)((const u8*)record + record->dataOffset), record->dataSize / 4u);
    port_calltrace_separator("result");
    port_calltrace_int(script_result);
    port_calltrace_finish();
}

void port_traced_node_list_apply(s32 count, const u16* indexList, s32 mode) {
    if (!port_calltrace_active()) {
        collision_transformPropTris(count, indexList, mode);
        return;
    }
    PortCallRecord r;
    PortTraceArg a[3];
    a[0].i = count;
    a[1].p = indexList;
    a[2].i = mode;
    port_calltrace_begin(&r, PORT_TRACED_NODE_LIST_APPLY, "ipi", a);
    port_calltrace_field_begin("i.props");
    for (s32 i = 0; indexList != nullptr && i < count && i < (s32)PORT_CALLTRACE_ARRAY_MAX; i++)
        port_calltrace_int(indexList[i]);
    port_calltrace_field_end();
    port_calltrace_enter();
    collision_transformPropTris(count, indexList, mode);
    port_calltrace_leave(&r);
    port_calltrace_finish();
}

DisplayListCommand* port_traced_build_visible_list(DisplayListCommand* displayList, DisplayListCommand* gfx,
                                                   void* frustum, s32 a, s32 b, s32 viewBit) {
    if (!port_calltrace_active()) return gfx_copyLevelDlCulled(displayList, gfx, frustum, a, b, viewBit);
    PortCallRecord r;
    PortTraceArg arg[6];
    arg[0].p = displayList;
    arg[1].p = gfx;
    arg[2].p = frustum;
    arg[3].i = a;
    arg[4].i = b;
    arg[5].i = viewBit;
    port_calltrace_begin(&r, PORT_TRACED_BUILD_VISIBLE_LIST, "pppiii", arg);
    port_calltrace_enter();
    DisplayListCommand* result = gfx_copyLevelDlCulled(displayList, gfx, frustum, a, b, viewBit);
    port_calltrace_leave(&r);
    port_calltrace_finish();
    return result;
}
