// The call trace of the game's collision, random-number and script functions.
#include "port_calltrace.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "game/characters/animation.h"
#include "game/characters/character.h"
#include "game/characters/character_kinds.h"
#include "game/collision/collision_boxtest.h"
#include "game/collision/collision_ground.h"
#include "game/collision/collision_cull.h"
#include "game/collision/collision_floor.h"
#include "game/collision/collision_props.h"
#include "game/collision/collision_world.h"
#include "gfx/gfx_dl.h"
#include "game/collision/collision_ray.h"
#include "game/collision/collision_sweep.h"
#include "game/collision/collision_visibility.h"
#include "game/core/prop.h"
#include "game/levels/prop_passes.h"
#include "game/core/heap.h"
#include "game/core/math_random.h"
#include "game/core/script.h"
#include "game/flow/task.h"
#include "port/gfx/gfx_dl.h"
#include "port_outputs.h"
#include "port_ram.h"
#include "port_task.h"

// Wraps a set of game functions so that, in the frames a setting selects, a call leaves one text
// line with its arguments, inputs and results; in other frames the wrapper just forwards the call.
// A wrapper asks port_calltrace_active first, then goes through begin, input fields, enter, the
// game function, leave, result fields and finish. Up to enter, text collects in a record on the
// wrapper's stack; after leave it goes to one shared buffer, so nested calls come out ahead of
// their caller. The buffer reaches the file when the frame changes or space runs out. The shared
// state has no locking.
enum : u32 {
    // A buffer that runs full is written out early, possibly in the middle of a line; later writes
    // append to the file, so the line still continues there.
    PORT_CALLTRACE_BUFFER = 0x100000,
    // Limits the part of a line gathered before the game function runs. Result fields go straight
    // to the shared buffer and are not cut by it.
    PORT_CALLTRACE_LINE = 4094,
    // Most elements (or records) one field takes, and the bound on the node walk, so that a wild
    // count or a circular link still ends. What lies past it enters neither the field's count nor
    // its hash.
    PORT_CALLTRACE_ARRAY_MAX = 400000,
    // Most heap blocks the table holds. The walk stops there, and an address past the last
    // recorded block prints as a raw address.
    PORT_CALLTRACE_BLOCKS = 32768,
    // A pointer within 64 KiB of the current call's record, on either side, counts as a stack
    // address and prints as "stk", which keeps the changing stack position out of the trace.
    PORT_CALLTRACE_STACK_NEAR = 0x10000,
};
// The 64-bit FNV-1a start value and prime. Traces can be compared by their field hashes only while
// both stay as they are.
static const u64 PORT_FNV64_BASIS = 0xCBF29CE484222325ull;
static const u64 PORT_FNV64_PRIME = 0x100000001B3ull;

// The values index port_traced_names, so a new entry needs its name at the same position there.
// Several shared wrappers also use them to choose which game function to run.
enum PortTraced {
    PORT_TRACED_POINT_QUERY = 0,
    PORT_TRACED_NODE_LIST_QUERY = 1,
    PORT_TRACED_CHARACTER_QUERY = 2,
    PORT_TRACED_NODE_LIST_APPLY = 3,
    PORT_TRACED_HIT_MESH = 4,
    PORT_TRACED_FIND_IN_BOX = 5,
    PORT_TRACED_FIND_AT = 6,
    PORT_TRACED_FIND_BELOW = 7,
    PORT_TRACED_DECODE_NODE_BITS = 8,
    PORT_TRACED_CAST_RAY = 9,
    PORT_TRACED_SWEEP = 10,
    PORT_TRACED_LEDGE = 11,
    PORT_TRACED_BONES = 12,
    PORT_TRACED_BUILD_VISIBLE_LIST = 13,
    PORT_TRACED_DECODE_INIT = 14,
    PORT_TRACED_EVALUATE = 15,
    PORT_TRACED_RANDOM = 16,
    PORT_TRACED_RANDOM_FLOAT = 17,
};

// The name printed on a call's line, in the order of PortTraced. The array size is spelled out, so
// it has to grow together with the enum.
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
    // The text stops at index 4093 at the latest and its terminator at 4094, so both fit in the
    // 4096 bytes.
    char line[PORT_CALLTRACE_LINE + 2];
    u32 length;
};

// The initializer below is positional: a field added in the middle needs its value at the same
// place there. The two that do not start at zero or null are last and frame_seen, both -1, and
// port_calltrace_reset has to set them again.
static struct {
    // Set once the setting has been looked at, usable or not, so that the environment is read a
    // single time until a reset.
    int parsed;
    // First and last traced frame, both included. With last at -1 no frame from 0 upwards falls in
    // the range, which is how tracing is off.
    long first, last;
    // Nonzero when fields list their elements as well as the count and hash.
    int full;
    // The frame number at the latest activity check. It is also the number printed at the head of
    // a line, so the check has to come before port_calltrace_begin.
    long frame_seen;
    int written;  // the file was replaced once this run
    // Traced calls now running around the current one; 0 for a call made from outside any traced
    // function.
    int depth;
    // Null until a usable setting is parsed; meanwhile text meant for the shared buffer is
    // dropped.
    char* buffer;
    u32 used;
    PortCallRecord* building;    // the line being begun, or null
    const void* stack_ref;       // the record of the innermost call in flight
    // While set, tokens are counted and hashed as elements of an array field; otherwise they go
    // out as plain text.
    int field_open;
    u32 field_count;
    u64 field_hash;
    // The block table is filled at the first pointer that needs it and then kept as it was at that
    // moment, until a reset clears this flag.
    int heap_built;
    u32 block_count;
    // The first address past the last block walked. Without it, any address above the last block's
    // start would be taken as belonging to that block.
    u32 blocks_end;
    // Node walks that ended at a link leading out of the node buffer.
    u32 broken_node_links;
} port_ct = {0, 0, -1, 0, -1, 0, 0, nullptr, 0, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0};

// Allocated at the first table build and kept across resets. A rebuild overwrites it, and
// block_count tells how many entries hold.
static u32* port_ct_blocks;

// Lines still waiting in the buffer are dropped, not written. As parsed goes back to 0, the next
// activity check reads the setting again and, if it is usable, empties the output file anew.
void port_calltrace_reset() {
    free(port_ct.buffer);
    port_ct = {};
    port_ct.last = -1;
    port_ct.frame_seen = -1;
}

// "first[,f][,last[,f]]" in decimal; unset, empty or unreadable: nothing.
static void port_calltrace_parse() {
    // Set before the checks below, so that an unusable setting returns early once and is not read
    // again at the next call.
    port_ct.parsed = 1;
    const char* text = port_getenv("PORT_CALLTRACE");
    if (text == nullptr || text[0] < '0' || text[0] > '9') return;
    char* end;
    // With "120", last stays 120 and one frame is traced. With "10,f,20", strtol stops at ",f,20",
    // the flag is taken and skipped, and ",20" then gives last = 20. "10,20,f" ends with the same
    // three values.
    long first = strtol(text, &end, 10), last = first;
    int full = 0;
    if (strncmp(end, ",f", 2) == 0) {
        full = 1;
        end += 2;
    }
    // Requiring a digit after the comma keeps strtol from accepting a sign or a space. Text that
    // does not match here is ignored and last stays equal to first.
    if (end[0] == ',' && end[1] >= '0' && end[1] <= '9') {
        last = strtol(end + 1, &end, 10);
        if (strncmp(end, ",f", 2) == 0) full = 1;
    }
    // A range such as "5,2" is stored as it stands and matches no frame; the output file is
    // emptied all the same.
    port_ct.first = first;
    port_ct.last = last;
    port_ct.full = full;
    port_ct.buffer = (char*)port_xmalloc(PORT_CALLTRACE_BUFFER);
    // The file is this run's from here on, even if the traced frames call
    // nothing or never come: an earlier run's lines would pass for them.
    port_calltrace_flush(0, 1);
    // From now on port_calltrace_end_frame appends, so the frames of one run add up in the file.
    port_ct.written = 1;
}

// The gate in front of each wrapper. It also does the housekeeping between frames: the first check
// in a new frame writes out the lines of the frame before. Those lines therefore reach the file
// one check late, and the last traced frame needs a later check or an explicit
// port_calltrace_end_frame.
bool port_calltrace_active() {
    if (!port_ct.parsed) port_calltrace_parse();
    long frame = port_gfx_task_count();
    if (frame != port_ct.frame_seen) {
        port_calltrace_end_frame();
        port_ct.frame_seen = frame;
    }
    // Both ends count: "12,14" traces frames 12, 13 and 14.
    return frame >= port_ct.first && frame <= port_ct.last;
}

// ---- The buffer and the file ----

void port_calltrace_flush(size_t length, int truncate) {
    // A length of 0 with truncate set still opens the file, which is how the parser empties it
    // before any call is traced. With neither there is nothing to do and the file is left alone.
    if (length > 0 || truncate) {
        char path[1024];
        // When the path does not fit, the array holds nothing usable, so the fatal message below
        // must not print it and names the setting instead.
        bool named = port_out_path(path, sizeof path, "calltrace.txt");
        int fd = named ? port_open_out(path, truncate) : -1;
        if (fd < 0) port_fatal("[calltrace] cannot write %s", named ? path : "calltrace.txt under PORT_OUT");
        const char* why = nullptr;
        if (!port_write_fd(fd, port_ct.buffer, length, &why)) port_fatal("[calltrace] cannot write %s (%s)", path, why);
        close(fd);
    }
    // The buffer counts as empty from here. Text appended later starts at its beginning.
    port_ct.used = 0;
}

void port_calltrace_end_frame() {
    // A run that never called a traced function reads the setting here, at
    // its end.
    if (!port_ct.parsed) port_calltrace_parse();
    // No buffer means tracing was not asked for. An empty one is skipped so that frames without
    // traced calls do not open the file.
    if (port_ct.buffer == nullptr || port_ct.used == 0) return;
    port_calltrace_flush(port_ct.used, !port_ct.written);
    port_ct.written = 1;
}

// Where the text goes depends on the phase of the call: into the record between begin and enter,
// into the shared buffer at other times. Moving a field across port_calltrace_enter therefore
// moves its place in the trace.
void port_calltrace_append(const char* text) {
    size_t len = strlen(text);
    if (port_ct.building != nullptr) {
        PortCallRecord* r = port_ct.building;
        size_t room = PORT_CALLTRACE_LINE - r->length;
        // Text past the limit is cut without a mark. With 4090 characters stored, a ten-character
        // token leaves its first four, and later appends to this record add nothing.
        if (len > room) len = room;
        memcpy(r->line + r->length, text, len);
        r->length += (u32)len;
        r->line[r->length] = 0;
        return;
    }
    if (port_ct.buffer == nullptr) return;
    // The buffer is written out whenever the text would not fit in what is left.
    if (port_ct.used + len > PORT_CALLTRACE_BUFFER) port_calltrace_end_frame();
    // The text is copied in one piece, so it must not be longer than the whole buffer, even just
    // after a flush. The longest one this code builds is a record's line of at most 4094
    // characters, against 1048576 bytes.
    memcpy(port_ct.buffer + port_ct.used, text, len);
    port_ct.used += (u32)len;
}

// ---- Tokens and fields ----

void port_calltrace_token(const char* token) {
    // Outside an array field the token is the value itself, as in " r=5", and takes no part in a
    // hash.
    if (!port_ct.field_open) {
        port_calltrace_append(token);
        return;
    }
    for (const char* c = token; *c; c++) port_ct.field_hash = (port_ct.field_hash ^ (u8)*c) * PORT_FNV64_PRIME;
    // The comma closes the token within the hash. Without it the elements 1,23 and 12,3 would both
    // feed "123" and give the same result.
    port_ct.field_hash = (port_ct.field_hash ^ (u8)',') * PORT_FNV64_PRIME;
    // The count and hash are built the same way in both modes. In full mode the elements 4, 5 and
    // 6 add ":4,5,6" between the field's name and its "=3#" ending.
    if (port_ct.full) {
        port_calltrace_append(port_ct.field_count == 0 ? ":" : ",");
        port_calltrace_append(token);
    }
    port_ct.field_count++;
}

// The longest value, "-2147483648", takes 12 bytes with its terminator.
void port_calltrace_int(s32 value) {
    char t[16];
    snprintf(t, sizeof t, "%d", (int)value);
    port_calltrace_token(t);
}

// Prints a 32-bit word as "f" and eight hex digits. Floats come through here as their bit
// patterns, so that no rounding in the text hides a difference: 1.0f prints as "f3f800000".
void port_calltrace_code_address(u32 bits) {
    char t[16];
    snprintf(t, sizeof t, "f%08x", (unsigned)bits);
    port_calltrace_token(t);
}

// The game heap's blocks in address order, walked once along the links
// while each leads to a RAM address above the block before.
static void port_calltrace_build_heap_table() {
    // Set first and left set even if the walk finds no block, so an empty heap is not walked again
    // for later pointers.
    port_ct.heap_built = 1;
    if (port_ct_blocks == nullptr) port_ct_blocks = (u32*)port_xmalloc(PORT_CALLTRACE_BLOCKS * 4);
    u32 n = 0, block = heap_firstBlock, end = 0;
    // A block address is checked against the RAM range before its header is read, so a broken link
    // ends the walk instead of being followed.
    while (n < PORT_CALLTRACE_BLOCKS && block >= PORT_RAM_BASE && block < PORT_RAM_BASE + PORT_RAM_SIZE - 12) {
        port_ct_blocks[n++] = block;
        end = block + HEAP_HEADER_SIZE + heap_blockSize(block);
        u32 next = heap_blockNext(block);
        // Blocks must rise in address: this ends a circular chain, and the binary search in
        // port_calltrace_heap_handle relies on the sorted table.
        if (next <= block) break;
        block = next;
    }
    port_ct.block_count = n;
    port_ct.blocks_end = end;
}

// Turns a pointer into text that does not depend on where the stack lies. Null gives "0", an
// address near the current record "stk", and one within the walked heap the block's number and
// offset. Anything else, such as static data or a code address, prints as "@" and the address in
// hex.
void port_calltrace_heap_handle(const void* pointer) {
    char t[32];
    uintptr_t p = (uintptr_t)pointer, ref = (uintptr_t)port_ct.stack_ref;
    if (p == 0) {
        port_calltrace_token("0");
        return;
    }
    // The larger address is the one subtracted from, since the difference is unsigned and would
    // wrap for a pointer below the record.
    if (ref != 0 && (p > ref ? p - ref : ref - p) <= PORT_CALLTRACE_STACK_NEAR) {
        port_calltrace_token("stk");
        return;
    }
    if (!port_ct.heap_built) port_calltrace_build_heap_table();
    u32 n = port_ct.block_count;
    // Both limits are needed: the search below assumes that the first block lies at or below p,
    // and blocks_end rejects addresses past the last block.
    if (n > 0 && p >= port_ct_blocks[0] && p < port_ct.blocks_end) {
        u32 lo = 0, hi = n;  // the last block at or below p
        // Throughout, block lo starts at or below p, and block hi, if there is one, starts above
        // it. With three blocks and p in the last, lo = 0 and hi = 3 give mid 1, then mid 2, and
        // the loop ends with lo = 2.
        while (hi - lo > 1) {
            u32 mid = (lo + hi) / 2;
            if (port_ct_blocks[mid] <= p)
                lo = mid;
            else
                hi = mid;
        }
        // The offset counts from the end of the block's header: 8 bytes into the contents of the
        // third block is "h2.8". A pointer into the header itself gives a negative offset.
        snprintf(t, sizeof t, "h%u.%d", (unsigned)lo, (int)(p - (port_ct_blocks[lo] + HEAP_HEADER_SIZE)));
        port_calltrace_token(t);
        return;
    }
    snprintf(t, sizeof t, "@%x", (unsigned)p);
    port_calltrace_token(t);
}

// Starts a field with a single value. The token that follows is written as it is, because no array
// field is open.
void port_calltrace_separator(const char* name) {
    port_calltrace_append(" ");
    port_calltrace_append(name);
    port_calltrace_append("=");
}

// Opens an array field; port_calltrace_field_end must follow before another field starts. The name
// is appended without "=", since in full mode the elements come between the two.
void port_calltrace_field_begin(const char* name) {
    port_calltrace_append(" ");
    port_calltrace_append(name);
    port_ct.field_open = 1;
    port_ct.field_count = 0;
    port_ct.field_hash = PORT_FNV64_BASIS;
}

void port_calltrace_field_end() {
    // Closed before the ending is written, so that later single values are not hashed. An empty
    // field still shows up, as "=0#cbf29ce484222325", the untouched start value.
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
    // The element's own type decides its sign: the halfword 0xFFFF prints as 65535 from a u16
    // array and as -1 from an s16 one. A null array gives an empty field whatever the count says.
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

// The nodes of set 0's tree, walked within the node buffer.
void port_calltrace_field_nodes(const char* name, u32 offset) {
    // A node adds one token, the halfword at offset. The walk goes to the first child when there
    // is one and otherwise along the next link; the next link of a node with a child is not taken
    // from that node. A node order that differs changes the hash even if the values are the same.
    port_calltrace_field_begin(name);
    const u8 *start = nullptr, *end = nullptr;
    collision_nodeArea(&start, &end);
    const u8* node = (const u8*)collision_setTree[COLLISION_SET_MAP];
    auto inside = [&](const u8* n) {
        // The whole node has to fit before the end of the buffer, not just its first byte, because
        // three halfwords are read from it.
        return n != nullptr && start != nullptr && n >= start && end - n >= (ptrdiff_t)sizeof(CollisionNode);
    };
    for (u32 n = 0; node != nullptr && n < PORT_CALLTRACE_ARRAY_MAX && offset + 2 <= sizeof(CollisionNode); n++) {
        if (!inside(node)) {
            port_ct.broken_node_links++;
            break;
        }
        s16 value, child, next;
        memcpy(&value, node + offset, 2);
        memcpy(&child, node + offsetof(CollisionNode, firstChild), 2);
        memcpy(&next, node + offsetof(CollisionNode, next), 2);
        port_calltrace_int(value);
        s16 link = child != 0 ? child : next;
        // Links are signed byte distances from the current node, not indices. Zero means there is
        // no link, and the walk ends.
        node = link != 0 ? node + link : nullptr;
    }
    port_calltrace_field_end();
}

u32 port_calltrace_broken_node_links() { return port_ct.broken_node_links; }

// ---- A traced call's line ----

// The argument of one signature letter.
union PortTraceArg {
    // The signature letter selects the member that is read: f for "f", i for "i", "h", "H" and
    // "o", and p for any other letter. A wrapper must fill the member its letter calls for.
    s32 i;
    float f;
    const void* p;
};

// Begins the line: frame, depth, name, "a=" and the arguments by the
// signature's letters.
static void port_calltrace_begin(PortCallRecord* r, int index, const char* signature, const PortTraceArg* args) {
    r->length = 0;
    r->line[0] = 0;
    // From here text goes to this record, and the wrapper's input fields may follow the arguments
    // until port_calltrace_enter.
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
            // "h" keeps the low 16 bits as a signed value and "H" as an unsigned one: 65535 prints
            // as -1 under "h", and -1 as 65535 under "H". The game function still receives the
            // full value.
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
    // An inner call sets building for its own record, so the outer record, already complete in its
    // arguments and inputs, stays untouched while the game function runs.
    port_ct.building = nullptr;
    port_ct.depth++;
}

// Then the begun line goes to the buffer, and the result fields follow it.
static void port_calltrace_leave(PortCallRecord* r) {
    port_ct.depth--;
    // With building null the text goes to the shared buffer, behind the lines of inner calls. A
    // call at depth 0 thus follows the depth 1 lines it caused.
    port_calltrace_append(r->line);
    // Set again because a finished inner call has cleared it, and result fields still need it to
    // recognise stack pointers.
    port_ct.stack_ref = r;
}

static void port_calltrace_finish() {
    port_calltrace_append("\n");
    port_ct.stack_ref = nullptr;
}

// Shared by the two integer generators, so their lines carry the same name, math_random. The
// caller's return address is the single argument and shows where the number was drawn.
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

// Kept out of line so that the return address is the place in the game code that asked for the
// number. Inlined, it would belong to some function further out.
__attribute__((noinline)) u32 port_traced_random_next() {
    if (!port_calltrace_active()) return math_random();
    return port_traced_random(__builtin_return_address(0), math_random);
}

__attribute__((noinline)) u32 port_traced_random_bits() {
    if (!port_calltrace_active()) return math_randomAlt();
    return port_traced_random(__builtin_return_address(0), math_randomAlt);
}

// Its line has the caller but no result field, unlike the integer generators.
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
    // Read before the run, while the begun line is still open, so it shows the flags as the call
    // found them.
    port_calltrace_separator("i.task");
    port_calltrace_int(record != nullptr ? record->keyFlags : 0);
    port_calltrace_enter();
    script_runTask(record, entry);
    port_calltrace_leave(&r);
    // The data block is located with the record's offset and size as they stand after the run. It
    // is logged in whole words: a size of 10 gives two, and the last two bytes are left out.
    if (record != nullptr)
        port_calltrace_field_i32s("bss", (const s32*)((const u8*)record + record->dataOffset), record->dataSize / 4u);
    port_calltrace_separator("result");
    port_calltrace_int(script_result);
    port_calltrace_finish();
}

// ---- Fields of the collision and animation functions ----

static u32 port_calltrace_bits(float f) {
    u32 bits;
    memcpy(&bits, &f, 4);
    return bits;
}

static void port_calltrace_floats(const float* values, u32 count) {
    for (u32 i = 0; values != nullptr && i < port_calltrace_bound(count); i++)
        port_calltrace_code_address(port_calltrace_bits(values[i]));
}

// " name=" and one integer.
static void port_calltrace_single(const char* name, s32 value) {
    port_calltrace_separator(name);
    port_calltrace_int(value);
}

static void port_calltrace_single_handle(const char* name, const void* pointer) {
    port_calltrace_separator(name);
    port_calltrace_heap_handle(pointer);
}

// The character's slot, -1 for a record that is not one of the slots.
static s32 port_calltrace_slot(const Character* ch) {
    uintptr_t p = (uintptr_t)ch, first = (uintptr_t)&characters[0];
    // Compared as integers, since the record may lie outside the array. An address inside a slot,
    // not just at its start, gives that slot's number.
    if (p < first || p >= first + sizeof characters) return -1;
    return (s32)((p - first) / sizeof(Character));
}

// "i.slot" and "i.pos" of a character argument.
static void port_calltrace_character_inputs(const Character* ch) {
    // These fields belong between begin and enter: they must show the position before the game
    // function moves the character.
    port_calltrace_single("i.slot", port_calltrace_slot(ch));
    port_calltrace_field_begin("i.pos");
    if (ch != nullptr) {
        const float pos[3] = {ch->posX, ch->posY, ch->posZ};
        port_calltrace_floats(pos, 3);
    }
    port_calltrace_field_end();
}

// The result and the candidate table's first entries (at most 40).
static void port_calltrace_candidates(s32 result) {
    port_calltrace_single("r", result);
    port_calltrace_field_begin("cand");
    // An entry adds four tokens, so a result of 3 gives a field count of 12. A result above the
    // table's size is logged as it is in "r", while the entries stop at the end of the table.
    for (s32 i = 0; i < result && i < (s32)COLLISION_CANDIDATES; i++) {
        const TriCandidate& c = collision_candidates[i];
        port_calltrace_int(c.height);
        port_calltrace_heap_handle(c.tri);
        port_calltrace_heap_handle((const void*)(uintptr_t)c.base);
        port_calltrace_int(c.owner);
    }
    port_calltrace_field_end();
}

static void port_calltrace_props_field(const char* name, const u16* list, s32 count) {
    port_calltrace_field_begin(name);
    for (s32 i = 0; list != nullptr && i < count && i < (s32)PORT_CALLTRACE_ARRAY_MAX; i++) port_calltrace_int(list[i]);
    port_calltrace_field_end();
}

static const Prop* port_calltrace_prop(u16 n) {
    // Prop numbers come from lists handed in by the game, so they are checked against both the
    // current count and the array's size before they index anything. Callers treat null as a prop
    // with nothing to show.
    return prop_array != nullptr && n < prop_count && n < PROP_MAX ? &prop_array[n] : nullptr;
}

// What bringing props into world space leaves: each listed prop's use
// countdown, its vertex buffer, the buffer's coordinates and set 2's bounds
// and height ranges of its hit triangles.
static void port_calltrace_prop_results(s32 count, const u16* list) {
    // With no list or a negative count the fields below are still written, empty, so that the line
    // keeps its layout.
    if (list == nullptr || count < 0) count = 0;
    if (count > (s32)PORT_CALLTRACE_ARRAY_MAX) count = (s32)PORT_CALLTRACE_ARRAY_MAX;
    port_calltrace_field_begin("delay");
    for (s32 i = 0; i < count; i++)
        port_calltrace_int(port_calltrace_prop(list[i]) != nullptr && prop_levelBytes != nullptr ? prop_levelBytes[list[i]]
                                                                                                 : -1);
    port_calltrace_field_end();
    port_calltrace_field_begin("block");
    for (s32 i = 0; i < count; i++)
        port_calltrace_heap_handle(port_calltrace_prop(list[i]) != nullptr ? prop_collisionData[list[i]] : nullptr);
    port_calltrace_field_end();
    port_calltrace_field_begin("vtx");
    for (s32 i = 0; i < count; i++) {
        const Prop* p = port_calltrace_prop(list[i]);
        const u8* v = p != nullptr ? (const u8*)prop_collisionData[list[i]] : nullptr;
        // A vertex gives three tokens, the halfwords at its start; the rest of its
        // PROP_VERTEX_SIZE bytes is skipped. A listed prop that is invalid or has no buffer adds
        // nothing, so later props move up in the field.
        for (u32 k = 0; v != nullptr && k < p->vertexCount; k++) {
            s16 c[3];
            memcpy(c, v + PROP_VERTEX_SIZE * k, sizeof c);
            for (s16 x : c) port_calltrace_int(x);
        }
    }
    port_calltrace_field_end();
    port_calltrace_field_begin("bounds");
    const CollisionBounds* b = collision_setBounds[COLLISION_SET_PROPS];
    const CollisionHeight* h = collision_setHeights[COLLISION_SET_PROPS];
    for (s32 i = 0; i < count && b != nullptr && h != nullptr; i++) {
        const Prop* p = port_calltrace_prop(list[i]);
        for (u32 t = 0; p != nullptr && t < p->hitPolyCount; t++) {
            // The prop's triangles sit in one run of set 2's arrays, and the same index serves the
            // bounds and the heights. With firstHitPoly 30 and a hitPolyCount of 2, entries 30 and
            // 31 give twelve tokens.
            const u32 n = p->firstHitPoly + t;
            for (s16 x : {b[n].minX, b[n].minZ, b[n].maxX, b[n].maxZ, h[n].minY, h[n].maxY}) port_calltrace_int(x);
        }
    }
    port_calltrace_field_end();
}

// halfwords of `count` records of `stride` bytes, the first `take` of each.
static void port_calltrace_halves(const char* name, const void* base, u32 count, u32 stride, u32 take) {
    // For records that mix values of interest with others: 20 vertices with take 3 make 60 tokens,
    // whatever the stride. The element limit applies to records here, not to tokens.
    port_calltrace_field_begin(name);
    const u8* p = (const u8*)base;
    for (u32 i = 0; p != nullptr && i < port_calltrace_bound(count); i++)
        for (u32 k = 0; k < take; k++) {
            s16 x;
            memcpy(&x, p + stride * i + 2 * k, 2);
            port_calltrace_int(x);
        }
    port_calltrace_field_end();
}

// What a character's hit mesh holds after its update.
static void port_calltrace_hit_mesh_results(const Character* ch) {
    const void* mesh = ch != nullptr ? ch->hitMesh : nullptr;
    const void* box = ch != nullptr ? ch->hitBox : nullptr;
    const void* limits = ch != nullptr ? ch->hitYLimit : nullptr;
    // The kind indexes the count tables, so it is checked first. An invalid one gives counts of 0
    // and empty arrays, while the three pointers are logged all the same.
    const bool kind = ch != nullptr && character_isKind(ch->kind);
    const u32 vertices = kind ? kindVertexCounts[ch->kind] : 0, triangles = kind ? kindTriangleCounts[ch->kind] : 0;
    port_calltrace_single_handle("hit_vtx", mesh);
    port_calltrace_single_handle("hit_box", box);
    port_calltrace_single_handle("hit_ylimit", limits);
    port_calltrace_halves("vtx", mesh, vertices, KIND_VERTEX_SIZE, 3);
    port_calltrace_halves("box", box, triangles, sizeof(CollisionBounds), 4);
    port_calltrace_halves("ylimit", limits, triangles, sizeof(CollisionHeight), 2);
    port_calltrace_single("groups", kind ? kindVertexRunCounts[ch->kind] : 0);
}

// What a sweep leaves: the character's position and touch, the props it
// touched, the ledge found, the last triangle plane and set 0's triangles.
static void port_calltrace_sweep_results(const Character* ch) {
    port_calltrace_field_begin("pos");
    if (ch != nullptr) {
        const float pos[3] = {ch->posX, ch->posY, ch->posZ};
        port_calltrace_floats(pos, 3);
    }
    port_calltrace_field_end();
    port_calltrace_single("touching", ch != nullptr ? ch->touching : 0);
    port_calltrace_field_begin("touched");
    for (s32 n = 0; prop_array != nullptr && n < prop_count && n < (s32)PROP_MAX; n++)
        if (prop_array[n].collision & SWEEP_PROP_TOUCHED) port_calltrace_int(n);
    port_calltrace_field_end();
    port_calltrace_field_begin("ledge");
    // The field has seven tokens in a fixed order: two heights, two angles, the grab position's X
    // and Z, and the entry for this character's slot.
    port_calltrace_floats(collision_ledgeHeight, 2);
    port_calltrace_floats(collision_ledgeAngle, 2);
    port_calltrace_floats(&collision_ledgeGrabX, 1);
    port_calltrace_floats(&collision_ledgeGrabZ, 1);
    s32 slot = port_calltrace_slot(ch);
    // The entry table is indexed by slot, so a character outside the slots logs -1 instead of
    // reading in front of the array.
    port_calltrace_int(slot >= 0 ? collision_ledgeEntry[slot] : -1);
    port_calltrace_field_end();
    port_calltrace_field_begin("plane");
    const float plane[4] = {collision_plane.nx, collision_plane.ny, collision_plane.nz, collision_plane.d};
    port_calltrace_floats(plane, 4);
    port_calltrace_field_end();
    port_calltrace_single_handle("curMapTris", collision_setTriangles[COLLISION_SET_MAP]);
}

// ---- The wrappers of the collision and animation functions ----

// The queries that fill the candidate table: indices 0 to 2.
static s32 port_traced_query(int index, s32 x, s32 z, s32 propCount, const u16* list) {
    PortCallRecord r;
    PortTraceArg a[4];
    a[0].i = x;
    a[1].i = z;
    a[2].i = propCount;
    a[3].p = list;
    // The point and character queries have two arguments; the list count and pointer are filled in
    // but read only under the longer signature.
    port_calltrace_begin(&r, index, index == PORT_TRACED_NODE_LIST_QUERY ? "iiip" : "ii", a);
    // The list is logged before the call, as an input. Its contents matter because the pointer
    // among the arguments says nothing about them.
    if (index == PORT_TRACED_NODE_LIST_QUERY) port_calltrace_props_field("i.props", list, propCount);
    port_calltrace_enter();
    s32 result = index == PORT_TRACED_POINT_QUERY        ? collision_gatherGroundTris(x, z)
                 : index == PORT_TRACED_NODE_LIST_QUERY ? collision_gatherPropGroundTris(x, z, propCount, list)
                                                         : collision_gatherActorGroundTris(x, z);
    port_calltrace_leave(&r);
    port_calltrace_candidates(result);
    port_calltrace_finish();
    return result;
}

s32 port_traced_point_query(s32 x, s32 z) {
    if (!port_calltrace_active()) return collision_gatherGroundTris(x, z);
    return port_traced_query(PORT_TRACED_POINT_QUERY, x, z, 0, nullptr);
}

s32 port_traced_node_list_query(s32 x, s32 z, s32 propCount, const u16* propIndexList) {
    if (!port_calltrace_active()) return collision_gatherPropGroundTris(x, z, propCount, propIndexList);
    return port_traced_query(PORT_TRACED_NODE_LIST_QUERY, x, z, propCount, propIndexList);
}

s32 port_traced_character_query(s32 x, s32 z) {
    if (!port_calltrace_active()) return collision_gatherActorGroundTris(x, z);
    return port_traced_query(PORT_TRACED_CHARACTER_QUERY, x, z, 0, nullptr);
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
    // Logged before the call for the same reason as in the query: the pointer alone does not tell
    // which props were meant.
    port_calltrace_props_field("i.props", indexList, count);
    port_calltrace_enter();
    collision_transformPropTris(count, indexList, mode);
    port_calltrace_leave(&r);
    port_calltrace_prop_results(count, indexList);
    port_calltrace_finish();
}

void port_traced_collision_759(Character* ch) {
    if (!port_calltrace_active()) {
        collision_updateActorHitMesh(ch);
        return;
    }
    PortCallRecord r;
    PortTraceArg a[1];
    a[0].p = ch;
    port_calltrace_begin(&r, PORT_TRACED_HIT_MESH, "p", a);
    // The position is taken before the update; the mesh, boxes and height limits it leads to are
    // taken after it.
    port_calltrace_character_inputs(ch);
    port_calltrace_enter();
    collision_updateActorHitMesh(ch);
    port_calltrace_leave(&r);
    port_calltrace_hit_mesh_results(ch);
    port_calltrace_finish();
}

// The box searches: indices 5 to 7.
static s32 port_traced_box(int index, const char* signature, const PortTraceArg* a, s32 (*search)(const s32*, s32*),
                           const s32* v, s32* countBOut) {
    // The three searches take different arguments, so the wrappers pass them packed in v, with a
    // small function that unpacks them for the real call. The array a holds the same values in the
    // form the signature prints.
    PortCallRecord r;
    port_calltrace_begin(&r, index, signature, a);
    port_calltrace_enter();
    s32 result = search(v, countBOut);
    port_calltrace_leave(&r);
    port_calltrace_candidates(result);
    port_calltrace_finish();
    return result;
}

s32 port_traced_find_in_box(s32 x1, s32 z1, s32* countBOut, s32 skip, s32 x2, s32 z2, s32 yLow, s32 yHigh) {
    if (!port_calltrace_active()) return collision_findPropsInBox(x1, z1, countBOut, skip, x2, z2, yLow, yHigh);
    // Index 2 stands for the output pointer, which travels separately as countBOut; the unpacking
    // function skips that index.
    const s32 v[8] = {x1, z1, 0, skip, x2, z2, yLow, yHigh};
    PortTraceArg a[8];
    for (int k = 0; k < 8; k++) a[k].i = v[k];
    // Replaces the placeholder copied from v: the line shows whether the caller asked for the
    // second count, not its address.
    a[2].i = countBOut != nullptr;
    return port_traced_box(PORT_TRACED_FIND_IN_BOX, "hhoHiiii", a,
                           [](const s32* v, s32* out) { return collision_findPropsInBox(v[0], v[1], out, v[3], v[4], v[5], v[6], v[7]); },
                           v, countBOut);
}

s32 port_traced_find_in_box_default(s32 x, s32 z, s32* countBOut, s32 skip) {
    if (!port_calltrace_active()) return collision_findPropsAt(x, z, countBOut, skip);
    // Here the presence flag sits in v itself, so the plain copy below already gives the "o"
    // argument its 0 or 1.
    const s32 v[4] = {x, z, countBOut != nullptr, skip};
    PortTraceArg a[4];
    for (int k = 0; k < 4; k++) a[k].i = v[k];
    return port_traced_box(PORT_TRACED_FIND_AT, "hhoH", a,
                           [](const s32* v, s32* out) { return collision_findPropsAt(v[0], v[1], out, v[3]); }, v,
                           countBOut);
}

s32 port_traced_find_in_box_low(s32 x, s32 z, s32* countBOut, s32 yHigh) {
    if (!port_calltrace_active()) return collision_findPropsBelowAlt(x, z, countBOut, yHigh);
    // The line carries the name collision_findPropsBelow, while the function run in both branches
    // is collision_findPropsBelowAlt.
    const s32 v[4] = {x, z, countBOut != nullptr, yHigh};
    PortTraceArg a[4];
    for (int k = 0; k < 4; k++) a[k].i = v[k];
    return port_traced_box(PORT_TRACED_FIND_BELOW, "hhoi", a,
                           [](const s32* v, s32* out) { return collision_findPropsBelowAlt(v[0], v[1], out, v[3]); },
                           v, countBOut);
}

void port_traced_decode_node_bits(s32 v) {
    if (!port_calltrace_active()) {
        func_150A6760(v);
        return;
    }
    PortCallRecord r;
    PortTraceArg a[1];
    a[0].i = v;
    port_calltrace_begin(&r, PORT_TRACED_DECODE_NODE_BITS, "i", a);
    port_calltrace_enter();
    func_150A6760(v);
    port_calltrace_leave(&r);
    // The nodes' lowY halfwords are read after the call, so the field shows what it left in the
    // map set's tree.
    port_calltrace_field_nodes("zones", offsetof(CollisionNode, lowY));
    port_calltrace_finish();
}

s32 port_traced_cast_ray(float x, float y, float z, float dx, float dy, float dz, CollisionTri* triangleOut,
                         s16* verticesOut, float* hitXOut, float* hitYOut, float* hitZOut, float* distanceOut,
                         s32* propOut, u32* surfaceOut, float maxDistance) {
    if (!port_calltrace_active())
        return collision_castRayWorld(x, y, z, dx, dy, dz, triangleOut, verticesOut, hitXOut, hitYOut, hitZOut,
                                      distanceOut, propOut, surfaceOut, maxDistance);
    PortCallRecord r;
    PortTraceArg a[15];
    const float f[6] = {x, y, z, dx, dy, dz};
    for (int k = 0; k < 6; k++) a[k].f = f[k];
    const void* outs[8] = {triangleOut, verticesOut, hitXOut, hitYOut, hitZOut, distanceOut, propOut, surfaceOut};
    // Arguments 6 to 13 record which outputs the caller asked for. Together with them, a shorter
    // result field can be told apart from one with different values.
    for (int k = 0; k < 8; k++) a[6 + k].i = outs[k] != nullptr;
    a[14].f = maxDistance;
    port_calltrace_begin(&r, PORT_TRACED_CAST_RAY, "ffffffoooooooof", a);
    port_calltrace_enter();
    s32 result = collision_castRayWorld(x, y, z, dx, dy, dz, triangleOut, verticesOut, hitXOut, hitYOut, hitZOut,
                                        distanceOut, propOut, surfaceOut, maxDistance);
    port_calltrace_leave(&r);
    // Outputs the caller did not ask for are left out of their fields
    // ("-" for a single value).
    port_calltrace_field_begin("tri");
    for (int k = 0; triangleOut != nullptr && k < 3; k++) port_calltrace_heap_handle((const void*)(uintptr_t)triangleOut->v[k]);
    port_calltrace_field_end();
    port_calltrace_field_i16s("triv", verticesOut, verticesOut != nullptr ? 9 : 0);
    port_calltrace_field_begin("hit");
    // A null output adds no token, so a caller that wants just the distance gets a field count of
    // 1. The flags in the arguments say which of the four it is.
    for (const float* p : {(const float*)hitXOut, (const float*)hitYOut, (const float*)hitZOut, (const float*)distanceOut})
        port_calltrace_floats(p, 1);
    port_calltrace_field_end();
    port_calltrace_separator("object");
    if (propOut != nullptr) port_calltrace_int(*propOut);
    else port_calltrace_token("-");
    port_calltrace_separator("surface");
    if (surfaceOut != nullptr) port_calltrace_int((s32)*surfaceOut);
    else port_calltrace_token("-");
    port_calltrace_single_handle("curMapTris", collision_setTriangles[COLLISION_SET_MAP]);
    port_calltrace_finish();
    return result;
}

// The sweeps: indices 10 and 11, logged with the position first.
static s32 port_traced_sweep(int index, Character* ch, s32 flag, float x, float y, float z) {
    PortCallRecord r;
    PortTraceArg a[5];
    // The arguments are filled in the printed order, position first, which is not the order in
    // which the game functions take them.
    a[0].f = x;
    a[1].f = y;
    a[2].f = z;
    a[3].p = ch;
    a[4].i = flag;
    port_calltrace_begin(&r, index, "fffpi", a);
    port_calltrace_character_inputs(ch);
    port_calltrace_enter();
    // The index picks the function as well as the name on the line. Its return value goes back to
    // the caller and has no field of its own.
    s32 result = index == PORT_TRACED_SWEEP ? collision_resolveMapWalls(ch, flag, x, y, z)
                                            : collision_findLedge(ch, flag, x, y, z);
    port_calltrace_leave(&r);
    port_calltrace_sweep_results(ch);
    port_calltrace_finish();
    return result;
}

s32 port_traced_sweep_character(Character* ch, s32 recordContacts, float x, float y, float z) {
    if (!port_calltrace_active()) return collision_resolveMapWalls(ch, recordContacts, x, y, z);
    return port_traced_sweep(PORT_TRACED_SWEEP, ch, recordContacts, x, y, z);
}

s32 port_traced_sweep_character_contacts(Character* ch, s32 unused, float x, float y, float z) {
    if (!port_calltrace_active()) return collision_findLedge(ch, unused, x, y, z);
    return port_traced_sweep(PORT_TRACED_LEDGE, ch, unused, x, y, z);
}

void port_traced_move_along_surface(float** matrixCursor, const float* rootMatrix, const AnimationState* state,
                                    const JointRecord* joints, s32 jointCount, const PoseAdjustment* adjustments,
                                    const u8* jointHooks, s32 yOffset) {
    if (!port_calltrace_active()) {
        anim_buildBoneMatrices(matrixCursor, rootMatrix, state, joints, jointCount, adjustments, jointHooks, yOffset);
        return;
    }
    PortCallRecord r;
    PortTraceArg a[8];
    a[0].p = matrixCursor;
    a[1].p = rootMatrix;
    a[2].p = state;
    a[3].p = joints;
    a[4].i = jointCount;
    a[5].p = adjustments;
    a[6].p = jointHooks;
    a[7].i = yOffset;
    port_calltrace_begin(&r, PORT_TRACED_BONES, "ppppippi", a);
    // Saved before the call, because the length of the output is worked out from how far the
    // cursor has moved.
    const float* before = matrixCursor != nullptr ? *matrixCursor : nullptr;
    port_calltrace_single_handle("i.cursor", before);
    // The transform without its projective column.
    port_calltrace_field_begin("i.transform");
    // Indices 3, 7, 11 and 15 are skipped, which leaves 12 tokens. A null matrix leaves the field
    // empty.
    for (int k = 0; rootMatrix != nullptr && k < 16; k++)
        if (k % 4 != 3) port_calltrace_floats(rootMatrix + k, 1);
    port_calltrace_field_end();
    port_calltrace_enter();
    anim_buildBoneMatrices(matrixCursor, rootMatrix, state, joints, jointCount, adjustments, jointHooks, yOffset);
    port_calltrace_leave(&r);
    const float* after = matrixCursor != nullptr ? *matrixCursor : nullptr;
    port_calltrace_field_begin("mtx");
    // The cursor counts in floats: two 4 by 4 matrices move it by 32 and give 32 tokens. If it did
    // not advance, the field is empty.
    if (before != nullptr && after > before) port_calltrace_floats(before, (u32)(after - before));
    port_calltrace_field_end();
    port_calltrace_single_handle("cursor", after);
    port_calltrace_single("modAngle", anim_rootTurnAngle);
    // The two root-motion words the build leaves beside the angle.
    port_calltrace_single("D_80088554", anim_rootMotionTotal);
    port_calltrace_single("D_80088558", anim_rootMotion);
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
    port_calltrace_field_begin("i.view");
    // Taken as 16 floats and logged before the call, since the copy depends on this view.
    port_calltrace_floats((const float*)frustum, frustum != nullptr ? 16 : 0);
    port_calltrace_field_end();
    port_calltrace_enter();
    DisplayListCommand* result = gfx_copyLevelDlCulled(displayList, gfx, frustum, a, b, viewBit);
    port_calltrace_leave(&r);
    // The commands written, the visible-triangle marks and the nodes' view bits.
    port_calltrace_field_begin("dl");
    // The function returns the end of what it wrote, so the commands lie between gfx and result.
    // Ten commands give 20 tokens, two words apiece.
    for (const DisplayListCommand* c = gfx; gfx != nullptr && c < result && c - gfx < (ptrdiff_t)PORT_CALLTRACE_ARRAY_MAX; c++) {
        port_calltrace_code_address(c->w0);
        port_calltrace_code_address(c->w1);
    }
    port_calltrace_field_end();
    port_calltrace_field_begin("faces");
    s32 count = collision_setCount[COLLISION_SET_MAP];
    // The marks, one byte per triangle, are read only if the list exists and has room for the
    // whole count; otherwise the field stays empty. The comparison is made in 64 bits so that the
    // addresses are not cut short.
    if (count > 0 && cull_visibleTriList != 0 && (u64)(u32)count <= (u64)cull_visibleTriListEnd - cull_visibleTriList) {
        const u8* marks = port_ram_ptr(cull_visibleTriList);
        for (s32 i = 0; i < count && i < (s32)PORT_CALLTRACE_ARRAY_MAX; i++) port_calltrace_int(marks[i]);
    }
    port_calltrace_field_end();
    // Walks the same tree as the "zones" field, but takes the highY halfword of the nodes.
    port_calltrace_field_nodes("views", offsetof(CollisionNode, highY));
    port_calltrace_finish();
    return result;
}

s32 port_traced_decode_init(s32 symbols, s32 rows, u8* stream, const u8* table) {
    if (!port_calltrace_active()) return func_150183D0(symbols, rows, stream, table);
    PortCallRecord r;
    PortTraceArg a[4];
    a[0].i = symbols;
    a[1].i = rows;
    a[2].p = stream;
    a[3].p = table;
    port_calltrace_begin(&r, PORT_TRACED_DECODE_INIT, "iipp", a);
    port_calltrace_enter();
    s32 result = func_150183D0(symbols, rows, stream, table);
    port_calltrace_leave(&r);
    // The stream kept, its rows, the decoding tree and where each row starts.
    port_calltrace_single_handle("bitmap", collision_visStream);
    port_calltrace_single("rows", collision_visRows);
    // The tree's size is in bytes, so half of it is the number of halfwords; a size of 64 gives 32
    // tokens. A missing tree gives an empty field.
    port_calltrace_halves("tree", collision_visTree, collision_visTree != nullptr ? collision_visTreeSize / 2 : 0, 2, 1);
    // One record per row with two halfwords taken from it, so 8 rows give 16 tokens. The row count
    // is the one the call has just stored.
    port_calltrace_halves("starts", collision_visRowStarts, collision_visRowStarts != nullptr ? (u32)collision_visRows : 0,
                          sizeof(VisibilityRowStart), 2);
    port_calltrace_single("codes", collision_visRowSymbols);
    port_calltrace_finish();
    return result;
}
