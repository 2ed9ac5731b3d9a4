// The task input snapshot. While the render thread draws a task the game
// goes on and may overwrite the lists, vertices, matrices, lights and
// textures the task reads. At the hand-over the game thread walks the task's
// lists, gathers the RAM ranges they read, and copies them into a private
// 8 MB buffer; the interpreter reads every address through
// gfx_snapshot_translate, which maps a copied RAM address into the buffer.
//
// The walk also finds the images the task draws into (never copied: the task
// makes them) and counts its texture rectangles into images in RAM, which is
// what the hand-over's waits for draws into RAM count on.
//
// The game's RAM is seen through two windows: the cached view from
// 0x80000000 on, which runs past the game's 4 MB into the program's
// read-only data at 0x80400000 (the game's constant lists and matrices lie
// there, as they lay in the N64's RAM) up to its end, and the uncached view,
// the 4 MB at 0xA0000000 alone. Nothing else is read.
#include <sys/mman.h>

#include <cstdlib>
#include <cstring>

#include "gfx/gfx_interp.h"
#include "gfx/gfx_render.h"
#include "gfx/gfx_task.h"
#include "port_ram.h"
#include "port_task.h"
#include "port_vi.h"

GfxSnapshot gfx_snapshot;

enum : u32 {
    GFX_SNAPSHOT_HINT = 0x90000000u,
    GFX_SNAPSHOT_LOW = 0x40000000u,   // the buffer must lie above segmented addresses
    GFX_SNAPSHOT_HIGH = 0xC0000000u,
    GFX_CACHED_RESERVED_END = 0x80800000u,
    GFX_IMAGE_AREA = 0x26000u,        // a 320x240 16-bit picture and then some
    GFX_WALK_COMMANDS = 400000u,
    GFX_WALK_DEPTH = 25u,
    GFX_WALK_IMAGES = 16u,
    GFX_WALK_AREAS = 64u,
    GFX_LOAD_MAX = 0x10000u,          // bytes a texture load may name
    GFX_RAMDRAW_LINES = 400u,
    GFX_RANGES_FIRST = 4096u,
    GFX_TEXTURES_FIRST = 1024u,
};

// ---------------------------------------------------------------------------
// Windows

extern "C" char __port_rodata_end[];

u32 gfx_cached_window_end() {
    u32 end = (u32)(uintptr_t)__port_rodata_end;
    return end < GFX_CACHED_RESERVED_END ? end : GFX_CACHED_RESERVED_END;
}

// The end of the window the address lies in; 0 outside both.
static u64 gfx_window_end(u32 address) {
    if (address >= PORT_RAM_BASE && address < gfx_cached_window_end()) return gfx_cached_window_end();
    if (address >= PORT_RAM_UNCACHED && address - PORT_RAM_UNCACHED < PORT_RAM_SIZE)
        return (u64)PORT_RAM_UNCACHED + PORT_RAM_SIZE;
    return 0;
}

static bool gfx_ram_window(u32 address, u32 length) {
    u64 end = gfx_window_end(address);
    return end != 0 && (u64)address + length <= end;
}

bool gfx_window_readable(u32 address, u32 length) {
    if (gfx_ram_window(address, length)) return true;
    const GfxSnapshot& s = gfx_snapshot;
    u32 first = (u32)(uintptr_t)s.buffer;
    return s.size != 0 && address >= first && (u64)address + length <= (u64)first + s.size;
}

enum : u32 { GFX_REFUSED_REPORTS = 16 };
static u32 gfx_refused_count;

static bool gfx_refuse(u32 address, u32 length, const char* what) {
    // Capped: a bad list repeats its bad address every frame.
    if (gfx_refused_count++ < GFX_REFUSED_REPORTS)
        port_log("[gfx] %s at %08X (%u bytes) lies outside the game's RAM: refused\n", what, address, length);
    return false;
}

bool gfx_range_readable(u32 address, u32 length, const char* what) {
    return gfx_window_readable(address, length) || gfx_refuse(address, length, what);
}

bool gfx_range_writable(u32 address, u32 length, const char* what) {
    u32 base = address & 0xF0000000u;
    bool ram = (base == PORT_RAM_BASE || base == PORT_RAM_UNCACHED) && (u64)(address - base) + length <= PORT_RAM_SIZE;
    return ram || gfx_refuse(address, length, what);
}

// ---------------------------------------------------------------------------
// Growing arrays

static void* gfx_grow(void* old, u32 count, u32* capacity, u32 first, size_t item) {
    if (count < *capacity) return old;
    u32 wanted = *capacity == 0 ? first : *capacity * 2;
    void* fresh = port_xmalloc((size_t)wanted * item);
    if (old != nullptr) {
        memcpy(fresh, old, (size_t)count * item);
        free(old);
    }
    *capacity = wanted;
    return fresh;
}

struct TextureRange {
    u32 start, end;
};

struct SnapshotImage {
    u32 address;
    u32 row_bytes;
    u32 rows;       // rows touched by fills and texture rectangles
    u8 triangles;   // triangles drew into it
};

struct SnapshotArea {
    u32 address;    // cached view
    u32 size;
};

// The walk of one task.
static struct {
    u32 segment[16];
    u32 timg, timg_width, timg_size;
    u32 rdp_half;
    u32 cimg;
    s32 cimg_index;
    u32 commands;
    TextureRange* textures;
    u32 texture_count, texture_capacity;
    SnapshotImage images[GFX_WALK_IMAGES];
    u32 image_count;
    SnapshotArea areas[GFX_WALK_AREAS];
    u32 area_count;
    SnapshotDraws draws;
    u32 frame_buffer;
    s32 task_ordinal;
} gfx_walk;

static u32 gfx_range_capacity;
static u32 gfx_ramdraw_lines;

static u32 gfx_cached(u32 address) { return (address & 0x1FFFFFFFu) | PORT_RAM_BASE; }

// [a, a + n) into the range list, cut at the end of its window.
void gfx_snapshot_add_range(u32 address, u32 length) {
    u64 window_end = gfx_window_end(address);
    if (window_end == 0 || length == 0) return;
    u64 end = (u64)address + length;
    if (end > window_end) end = window_end;
    GfxSnapshot& s = gfx_snapshot;
    s.ranges =
        (SnapshotRange*)gfx_grow(s.ranges, (u32)s.count, &gfx_range_capacity, GFX_RANGES_FIRST, sizeof(SnapshotRange));
    s.ranges[s.count++] = {address, (u32)end, 0};
}

static void gfx_walk_texture(u32 length) {
    if (gfx_walk.timg == 0) return;
    gfx_walk.textures = (TextureRange*)gfx_grow(gfx_walk.textures, gfx_walk.texture_count,
                                                &gfx_walk.texture_capacity, GFX_TEXTURES_FIRST, sizeof(TextureRange));
    u64 end = (u64)gfx_walk.timg + gfx_snapshot.slack + length;
    gfx_walk.textures[gfx_walk.texture_count++] = {gfx_walk.timg, end > 0xFFFFFFFFu ? 0xFFFFFFFFu : (u32)end};
}

static void gfx_walk_area(u32 address, u32 size) {
    if (gfx_walk.area_count < GFX_WALK_AREAS) gfx_walk.areas[gfx_walk.area_count++] = {gfx_cached(address), size};
}

// ---------------------------------------------------------------------------
// The walk

// A list's address word resolved through the walk's own segment table.
static u32 gfx_walk_resolve(u32 v) {
    for (int i = 0; i < 4 && v >= 1 && v <= 0x3FFFFFFFu; i++) {
        u32 segment = v >> 24;
        if (segment > 15) break;
        u32 base = gfx_walk.segment[segment];
        if (base == 0) return (v & 0x7FFFFFu) | PORT_RAM_BASE;
        v = base + (v & 0xFFFFFFu);
    }
    return v;
}

static void gfx_walk_rows(u32 w0) {
    if (gfx_walk.cimg_index < 0) return;
    SnapshotImage& image = gfx_walk.images[gfx_walk.cimg_index];
    u32 rows = (w0 >> 2 & 0x3FF) + 1;
    if (rows > image.rows) image.rows = rows;
}

// A texture rectangle: a draw into RAM when the current colour image is not
// the task's frame buffer.
static void gfx_walk_texrect(u32 w0) {
    u32 image = gfx_walk.cimg;
    if (image != 0 && !gfx_same_image(image, gfx_walk.frame_buffer)) {
        SnapshotDraws& d = gfx_walk.draws;
        s32 k = ++d.count;
        if (gfx_depth_row_image(image)) {
            d.zrow_ordinal = k;
        } else if (!gfx_ram_image_known(image)) {
            d.unknown_ordinal = k;
            if (gfx_snapshot.ramdraw_log && gfx_ramdraw_lines < GFX_RAMDRAW_LINES) {
                gfx_ramdraw_lines++;
                port_log("[ramdraw] task %ld, draw %d into %08X (picture %08X) from %08X\n", (long)gfx_walk.task_ordinal,
                         k, image, gfx_walk.frame_buffer, gfx_walk.timg);
            }
        }
    }
    gfx_walk_rows(w0);
}

static void gfx_walk_setcimg(u32 w0, u32 w1) {
    u32 address = gfx_walk_resolve(w1);
    gfx_walk.cimg = address;
    gfx_walk.cimg_index = -1;
    for (u32 i = 0; i < gfx_walk.image_count; i++)
        if (gfx_walk.images[i].address == address) gfx_walk.cimg_index = (s32)i;
    if (gfx_walk.cimg_index < 0 && gfx_walk.image_count < GFX_WALK_IMAGES) {
        u32 row_bytes = ((w0 & 0xFFF) + 1) << (w0 >> 19 & 3) >> 1;
        gfx_walk.cimg_index = (s32)gfx_walk.image_count;
        gfx_walk.images[gfx_walk.image_count++] = {address, row_bytes, 0, 0};
    }
}

// The bytes a G_LOADBLOCK or G_LOADTILE reads of the current texture image.
static u32 gfx_walk_row_bytes() { return gfx_walk.timg_width << gfx_walk.timg_size >> 1; }

static u32 gfx_load_bytes(u64 bytes) { return bytes < GFX_LOAD_MAX ? (u32)bytes : GFX_LOAD_MAX; }

void gfx_snapshot_walk_dl(u32 address, s32 depth) {
    if (depth >= (s32)GFX_WALK_DEPTH) return;
    u32 start = address;
    for (u32 pc = address;; pc += 8) {
        if (gfx_walk.commands++ >= GFX_WALK_COMMANDS || !gfx_ram_window(pc, 8)) {
            gfx_snapshot_add_range(start, pc + 8 - start);
            return;
        }
        DisplayListCommand c;
        memcpy(&c, port_ram_ptr(pc), sizeof c);  // a list may start at any byte
        u32 w0 = c.w0, w1 = c.w1;
        switch (w0 >> 24) {
        case 0x01: {  // G_VTX
            u32 n = w0 >> 12 & 0xFF;
            if (n != 0) gfx_snapshot_add_range(gfx_walk_resolve(w1), n * 16);
            break;
        }
        case 0x04: gfx_snapshot_walk_dl(gfx_walk_resolve(gfx_walk.rdp_half), depth + 1); break;  // G_BRANCH_Z
        case 0x05:
        case 0x06:
        case 0x07:  // triangles
            if (gfx_walk.cimg_index >= 0) gfx_walk.images[gfx_walk.cimg_index].triangles = 1;
            break;
        case 0xDA: gfx_snapshot_add_range(gfx_walk_resolve(w1), 64); break;  // G_MTX
        case 0xDB:                                                         // G_MOVEWORD
            if ((w0 >> 16 & 0xFF) == 6) gfx_walk.segment[(w0 & 0x3C) / 4] = w1 >= 0xC0000000u ? w1 + 0x80000000u : w1;
            break;
        case 0xDC: gfx_snapshot_add_range(gfx_walk_resolve(w1), (w0 >> 19 & 0x1F) * 8 + 8); break;  // G_MOVEMEM
        case 0xDE:                                                                               // G_DL
            if (w0 >> 16 & 1) {
                // A branch that does not return: this list ends here.
                gfx_snapshot_add_range(start, pc + 8 - start);
                start = gfx_walk_resolve(w1);
                pc = start - 8;
            } else {
                gfx_snapshot_walk_dl(gfx_walk_resolve(w1), depth + 1);
            }
            break;
        case 0xDF:  // G_ENDDL
            gfx_snapshot_add_range(start, pc + 8 - start);
            return;
        case 0xE1: gfx_walk.rdp_half = w1; break;  // G_RDPHALF_1
        case 0xE4:
        case 0xE5: gfx_walk_texrect(w0); break;  // texture rectangles
        case 0xF0: gfx_walk_texture(((w1 >> 14 & 0x3FF) + 1) * 2); break;  // G_LOADTLUT
        case 0xF3: {                                                     // G_LOADBLOCK
            u64 bytes = (u64)(w0 & 0xFFF) * gfx_walk_row_bytes() + 8 + (((w1 >> 12 & 0xFFF) + 1) << gfx_walk.timg_size >> 1);
            gfx_walk_texture(gfx_load_bytes(bytes));
            break;
        }
        case 0xF4: {  // G_LOADTILE
            u64 bytes = (u64)((w1 >> 2 & 0x3FF) + 1) * gfx_walk_row_bytes() + 8;
            gfx_walk_texture(gfx_load_bytes(bytes));
            break;
        }
        case 0xF6: gfx_walk_rows(w0); break;  // G_FILLRECT
        case 0xFD:                            // G_SETTIMG
            gfx_walk.timg = gfx_walk_resolve(w1);
            gfx_walk.timg_width = (w0 & 0xFFF) + 1;
            gfx_walk.timg_size = w0 >> 19 & 3;
            break;
        case 0xFE: {  // G_SETZIMG
            u32 address = gfx_walk_resolve(w1);
            if (address != 0) gfx_walk_area(address, GFX_IMAGE_AREA);
            break;
        }
        case 0xFF: gfx_walk_setcimg(w0, w1); break;  // G_SETCIMG
        default: break;
        }
    }
}

// ---------------------------------------------------------------------------
// Sorting, merging and placing the ranges

int gfx_compare_ranges(const void* a, const void* b) {
    u32 x = ((const SnapshotRange*)a)->start, y = ((const SnapshotRange*)b)->start;
    return x < y ? -1 : x > y ? 1 : 0;
}

// Two stable counting passes over bits 0-11 and 12-23, for ranges whose
// starts share their top byte (the common case: all in one 16 MB view).
static void gfx_radix_sort(SnapshotRange* ranges, u32 count) {
    static SnapshotRange* scratch = nullptr;
    static u32 scratch_capacity = 0;
    if (count > scratch_capacity) {
        free(scratch);
        scratch = (SnapshotRange*)port_xmalloc((size_t)count * sizeof(SnapshotRange));
        scratch_capacity = count;
    }
    static u32 counts[4096];
    SnapshotRange* from = ranges;
    SnapshotRange* to = scratch;
    for (u32 shift = 0; shift <= 12; shift += 12) {
        memset(counts, 0, sizeof counts);
        for (u32 i = 0; i < count; i++) counts[from[i].start >> shift & 0xFFF]++;
        u32 sum = 0;
        for (u32& c : counts) {
            u32 n = c;
            c = sum;
            sum += n;
        }
        for (u32 i = 0; i < count; i++) to[counts[from[i].start >> shift & 0xFFF]++] = from[i];
        SnapshotRange* t = from;
        from = to;
        to = t;
    }
    // Two passes: the result is back in `ranges`.
}

static void gfx_sort_ranges() {
    GfxSnapshot& s = gfx_snapshot;
    if (s.count < 2) return;
    u32 top = s.ranges[0].start >> 24;
    bool one_region = true;
    for (s32 i = 1; i < s.count && one_region; i++) one_region = s.ranges[i].start >> 24 == top;
    if (one_region)
        gfx_radix_sort(s.ranges, (u32)s.count);
    else
        qsort(s.ranges, (size_t)s.count, sizeof(SnapshotRange), gfx_compare_ranges);
}

static void gfx_merge_ranges() {
    GfxSnapshot& s = gfx_snapshot;
    s32 kept = 0;
    for (s32 i = 0; i < s.count; i++) {
        if (kept > 0 && s.ranges[i].start <= s.ranges[kept - 1].end) {
            if (s.ranges[i].end > s.ranges[kept - 1].end) s.ranges[kept - 1].end = s.ranges[i].end;
        } else {
            s.ranges[kept++] = s.ranges[i];
        }
    }
    s.count = kept;
}

// Offsets in the buffer; the list ends before the range that would not fit.
// Each copy lies as its RAM lies modulo 8, so that commands and records read
// from it are as aligned as they are in RAM (whatever the lengths before it).
static void gfx_place_ranges() {
    GfxSnapshot& s = gfx_snapshot;
    u32 total = 0;
    s32 i = 0;
    for (; i < s.count; i++) {
        u32 length = s.ranges[i].end - s.ranges[i].start;
        u32 offset = total + ((s.ranges[i].start - total) & 7);
        if ((u64)offset + length > GFX_SNAPSHOT_BYTES) break;
        s.ranges[i].offset = offset;
        total = offset + length;
    }
    s.count = i;
    s.size = total;
    // The first range whose middle reaches half the total starts the second half.
    s.split = s.count;
    if (!gfx_render.copy_split) return;
    for (i = 0; i < s.count; i++) {
        u32 length = s.ranges[i].end - s.ranges[i].start;
        if (s.ranges[i].offset + length / 2 >= total / 2) {
            s.split = i;
            return;
        }
    }
}

static bool gfx_area_overlaps(u32 start, u32 end) {
    u32 a = gfx_cached(start), b = a + (end - start);
    for (u32 i = 0; i < gfx_walk.area_count; i++) {
        const SnapshotArea& e = gfx_walk.areas[i];
        if (a < e.address + e.size && e.address < b) return true;
    }
    return false;
}

void gfx_snapshot_gather(u32 display_list, u32 frame_buffer, s32 task_ordinal, SnapshotDraws* draws) {
    GfxSnapshot& s = gfx_snapshot;
    s.count = 0;
    s.size = 0;
    s.split = 0;
    TextureRange* textures = gfx_walk.textures;
    u32 texture_capacity = gfx_walk.texture_capacity;
    memset(&gfx_walk, 0, sizeof gfx_walk);
    gfx_walk.textures = textures;
    gfx_walk.texture_capacity = texture_capacity;
    gfx_walk.cimg_index = -1;
    gfx_walk.frame_buffer = frame_buffer;
    gfx_walk.task_ordinal = task_ordinal;

    u32 shown[3] = {frame_buffer, (u32)(uintptr_t)port_os_vi_next_framebuffer(),
                    (u32)(uintptr_t)port_os_vi_current_framebuffer()};
    for (u32 fb : shown)
        if (fb != 0) gfx_walk_area(fb, GFX_IMAGE_AREA);

    gfx_snapshot_walk_dl(display_list, 0);

    for (u32 i = 0; i < gfx_walk.image_count; i++) {
        const SnapshotImage& image = gfx_walk.images[i];
        if (image.address == 0) continue;
        bool whole = image.triangles || image.rows == 0;
        gfx_walk_area(image.address, whole ? GFX_IMAGE_AREA : image.row_bytes * image.rows + 8);
    }
    if (s.textures) {
        for (u32 i = 0; i < gfx_walk.texture_count; i++) {
            const TextureRange& t = gfx_walk.textures[i];
            if (t.end <= t.start || (t.start & 0xE0000000u) != PORT_RAM_BASE || gfx_area_overlaps(t.start, t.end))
                continue;
            gfx_snapshot_add_range(t.start, t.end - t.start);
        }
    }
    gfx_sort_ranges();
    gfx_merge_ranges();
    gfx_place_ranges();
    *draws = gfx_walk.draws;
}

// ---------------------------------------------------------------------------
// The buffer

void gfx_snapshot_decide() {
    GfxSnapshot& s = gfx_snapshot;
    if (s.decided) return;
    s.decided = 1;
    long copy = port_env_int("PORT_DRAW_COPY", 2);
    long slack = 4096;
    if (!port_env_number("PORT_DRAW_SLACK", 0, 0, &slack, "a number of bytes, 0 or more")) slack = 4096;
    s.slack = (u32)slack;
    s.ramdraw_log = port_getenv("PORT_RAMDRAW_LOG") != nullptr;
    s.textures = copy != 1;
    if (copy == 0) {
        port_log("[gfx] render thread: PORT_DRAW_COPY=0, the RSP's inputs read from RAM while drawing\n");
        return;
    }
    void* p = mmap((void*)(uintptr_t)GFX_SNAPSHOT_HINT, GFX_SNAPSHOT_BYTES, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    uintptr_t a = (uintptr_t)p;
    // Addresses into the buffer must never be taken for segmented addresses
    // or for the game's RAM.
    bool placed = p != MAP_FAILED && a >= GFX_SNAPSHOT_LOW && a + GFX_SNAPSHOT_BYTES <= GFX_SNAPSHOT_HIGH &&
                  (a + GFX_SNAPSHOT_BYTES <= PORT_RAM_BASE || a >= GFX_CACHED_RESERVED_END);
    if (!placed) {
        port_log("[gfx] render thread: no room for the copy of the RSP's inputs (%p): drawn from RAM\n", p);
        if (p != MAP_FAILED) munmap(p, GFX_SNAPSHOT_BYTES);
        return;
    }
    s.buffer = (u8*)p;
}

void gfx_snapshot_copy(s32 first, s32 last) {
    const GfxSnapshot& s = gfx_snapshot;
    for (s32 i = first; i < last; i++) {
        const SnapshotRange& r = s.ranges[i];
        memcpy(s.buffer + r.offset, port_ram_ptr(r.start), r.end - r.start);
    }
}

bool gfx_snapshot_unchanged() {
    const GfxSnapshot& s = gfx_snapshot;
    for (s32 i = 0; i < s.count; i++) {
        const SnapshotRange& r = s.ranges[i];
        if (memcmp(s.buffer + r.offset, port_ram_ptr(r.start), r.end - r.start) != 0) return false;
    }
    return true;
}

// The last range whose start (or offset) is at or below `key`; 0 when none
// is. Both fields grow along the sorted list.
static s32 gfx_range_before(u32 key, u32 SnapshotRange::*field) {
    const GfxSnapshot& s = gfx_snapshot;
    s32 lo = 0, hi = s.count;
    while (hi - lo > 1) {
        s32 mid = (lo + hi) / 2;
        if (s.ranges[mid].*field <= key)
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

u32 gfx_snapshot_translate(u32 address) {
    static u32 calls = 0;
    if (gfx_render.guard_armed && (++calls & 7) == 0) gfx_render_wake_if_due();
    const GfxSnapshot& s = gfx_snapshot;
    if (s.size == 0 || s.count == 0) return address;
    const SnapshotRange& r = s.ranges[gfx_range_before(address, &SnapshotRange::start)];
    if (address < r.start || address >= r.end) return address;
    return (u32)(uintptr_t)s.buffer + r.offset + (address - r.start);
}

u32 gfx_snapshot_to_ram(u32 address) {
    const GfxSnapshot& s = gfx_snapshot;
    u32 first = (u32)(uintptr_t)s.buffer;
    if (s.size == 0 || address < first || address - first >= s.size) return address;
    u32 at = address - first;
    const SnapshotRange& r = s.ranges[gfx_range_before(at, &SnapshotRange::offset)];
    return r.start + (at - r.offset);
}

// ---------------------------------------------------------------------------
// Build and post

s32 gfx_snapshot_build(OSTask* task, s32 number, u32 frame_buffer, s32* expectation) {
    RenderState& r = gfx_render;
    GfxSnapshot& s = gfx_snapshot;
    gfx_wait_render_idle(GFX_WAIT_HAND_OVER);
    r.job.task = task;
    r.job.display_list = task->data_ptr;
    r.ram_target = 0;
    r.ram_draws = 0;
    u64 t0 = gfx_now_ns();

    gfx_snapshot_decide();
    s.count = 0;
    s.size = 0;
    SnapshotDraws draws = {};
    bool copying = s.buffer != nullptr;
    if (copying) gfx_snapshot_gather(task->data_ptr, frame_buffer, r.posted + 1, &draws);

    __atomic_store_n(&r.claim, 0u, __ATOMIC_SEQ_CST);
    __atomic_store_n(&r.halves, 0u, __ATOMIC_SEQ_CST);
    r.job.copy = copying;
    r.job.frame_buffer = (u32)(uintptr_t)port_os_vi_next_framebuffer();
    r.job.number = number;
    r.posted++;
    *expectation = 0;
    s32 target = 1;
    if (copying && r.zrow_wait) {
        target = draws.unknown_ordinal;
        *expectation = draws.zrow_ordinal;
    } else if (copying) {
        target = draws.count;
    }
    pthread_cond_signal(&r.work);

    if (copying) {
        pthread_mutex_unlock(&r.mutex);
        u64 c0 = gfx_now_ns();
        gfx_snapshot_copy(0, s.split);
        __atomic_add_fetch(&r.halves, 1u, __ATOMIC_SEQ_CST);
        u32 free_claim = 0;
        bool mine = __atomic_compare_exchange_n(&r.claim, &free_claim, 2u, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
        if (mine) gfx_task_done();
        while (__atomic_load_n(&r.halves, __ATOMIC_ACQUIRE) != 2) gfx_cpu_relax();
        u64 c1 = gfx_now_ns();
        pthread_mutex_lock(&r.mutex);
        if (!mine) r.stats.second_half_render++;
        r.stats.copy_ns += c1 - c0;
        r.stats.copy_bytes += s.size;
        r.stats.copy_tasks++;
        r.stats.build_ns += gfx_now_ns() - t0;
    }
    return target;
}

void gfx_snapshot_forget() {
    GfxSnapshot& s = gfx_snapshot;
    s.count = 0;
    s.size = 0;
    s.split = 0;
    s.decided = 0;
    if (s.buffer != nullptr) munmap(s.buffer, GFX_SNAPSHOT_BYTES);
    s.buffer = nullptr;
    gfx_ramdraw_lines = 0;
    gfx_refused_count = 0;
}
