// The renderer operations table and the back end behind it: option block,
// render targets, frame start and end, deferred clear, viewport, scissor,
// read-back and the two frame diagnostics.
#include "gfx/soft/soft_backend.h"

#include <arm_neon.h>

#include <cstdlib>
#include <cstring>

#include "gfx/gfx_frame.h"
#include "gfx/gfx_log.h"
#include "gfx/soft/soft_arena.h"
#include "gfx/soft/soft_batch.h"
#include "gfx/soft/soft_drainstat.h"
#include "gfx/soft/soft_edge.h"
#include "gfx/soft/soft_fbfx.h"
#include "gfx/soft/soft_shader.h"
#include "gfx/soft/soft_sky.h"
#include "gfx/soft/soft_span_support.h"

// Owns the render targets and carries a frame from start to end. The start drains earlier work,
// brings the targets to the requested size, resets depth and the per-frame flags and makes the
// scene's target current; viewport, scissor and draw-state calls then steer the drawing. The end
// finishes open passes, runs the main picture's clear if it is still pending, composites the
// second target if the scene used it, and returns to the main target. The current target holds
// copies of buffer pointers, so gfx_soft_reset_frame_state has to follow a reallocation.
GfxSwitchCache gfx_soft_switches = {
    .option = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
               -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    .pld = -1,
    .scalarstat = -1,
    .framehash = -1,
    .halfwater = -1,
};

// A name's position is its index in gfx_soft_switches.option, so the names and the option numbers
// have to change together.
const char* const gfx_soft_option_names[GFX_SOFT_OPTIONS] = {
    "ZUL_CMNEON",    "ZUL_BIL64",     "ZUL_CMSPEC",   "ZUL_WATERLEAN", "ZUL_OPAQUELEAN",
    "ZUL_ALPHALEAN", "ZUL_SKYLEAN",   "ZUL_LEANZ",    "ZUL_LERPLEAN",  "ZUL_DETCLAMP",
    "ZUL_DETLERP",   "ZUL_NOZLEAN",   "ZUL_CLAMPTAP", "ZUL_ALPHASKIP", "ZUL_ZSKIP",
    "ZUL_FASTROWS",  "ZUL_UILOOP",    "ZUL_PSVCVT",   "ZUL_2DGEN",     "ZUL_2DLERP",
    "ZUL_MAGBIL2D",  "ZUL_NEARIN",    "ZUL_UINEON",   "ZUL_TPEFAST",   "ZUL_TPEROWS",
    "ZUL_BLENDNEON", "ZUL_CRACKFILL", "ZUL_CRACKSCAN", "ZUL_EDGETINT", "ZUL_SKYDEFER",
    "YK_SKYRUNS",    "YK_SKYLERP",    "YK_SKYZ",
};

u32 gfx_soft_texel16_high[256];
u32 gfx_soft_texel16_low[256];

SoftTargets gfx_soft_targets;
SoftCurrentTarget gfx_soft_current;
SoftFrameState gfx_soft_frame;
SoftSkyLayerClip gfx_soft_sky_clip;
SoftPipelineStats gfx_soft_stats;

enum {
    GFX_SOFT_STAT_FRAMES = 300,
    GFX_SOFT_STAT_LINES = 12,
};

// ---------------------------------------------------------------------------
// Switches and tables

static s32 gfx_soft_read_decimal(const char* name) {
    const char* v = port_getenv(name);
    return v != nullptr ? (s32)strtol(v, nullptr, 10) : 0;
}

// An option is on unless its value begins with 0; ZUL_PLD is the reverse and needs a leading 1.
// Only entries still at -1 are read, so a second init keeps the values. The sky-runs option has a
// third state, 2, for a value that begins with a.
static void gfx_soft_read_options() {
    for (int i = 0; i < GFX_SOFT_OPTIONS; i++) {
        if (gfx_soft_switches.option[i] >= 0) continue;
        const char* v = port_getenv(gfx_soft_option_names[i]);
        s32 on = 1;
        if (v != nullptr && v[0] == '0') on = 0;
        else if (i == GFX_SOFT_OPT_SKYRUNS && v != nullptr && v[0] == 'a') on = 2;
        gfx_soft_switches.option[i] = on;
    }
    if (gfx_soft_switches.pld < 0) {
        const char* v = port_getenv("ZUL_PLD");
        gfx_soft_switches.pld = v != nullptr && v[0] == '1';
    }
    gfx_soft_read_nearw();
}

// Returns nothing: it stores the switch and logs when it is on. Unlike the options above, the
// setting is read again on each call.
void gfx_soft_halfwater_enabled() {
    const char* v = port_getenv("ZUL_HALFWATER");
    gfx_soft_switches.halfwater = (v != nullptr && v[0] == '0') ? 0 : 1;
    if (gfx_soft_switches.halfwater) gfx_log("gfx: half-resolution water (halfwater=0 turns it off)\n");
}

// Lets a 16-bit texel be widened with two lookups and an OR. Green straddles the bytes: its low
// three bits come through the low table, its top two through the high one. Texel 0x03E0 (green 31)
// takes 0xC600 from high entry 0x03 and 0x3900 from low entry 0xE0, together 0xFF00.
void gfx_soft_build_texel16_tables() {
    for (u32 i = 0; i < 256; i++) {
        u32 g3 = (i >> 5) << 11;
        u32 r5 = (i & 0x1F) << 19;
        // The mask keeps the repeated top bits inside their own channel; without it green would
        // spill into blue and red into green.
        gfx_soft_texel16_low[i] = g3 | r5 | (((g3 | r5) >> 5) & 0x070707);
        u32 a = (i & 0x80) ? 0xFF000000u : 0;
        u32 m = ((i & 3) << 14) | (((i >> 2) & 0x1F) << 3);
        // No mask is needed here: the two green bits land on bits 10 and 9, and blue's lower bits
        // are shifted out.
        gfx_soft_texel16_high[i] = a | m | (m >> 5);
    }
}

// ---------------------------------------------------------------------------
// Render targets

void gfx_soft_set_target_size(s32 main_w, s32 main_h, s32 second_w, s32 second_h) {
    s32* r = gfx_soft_targets.requested;
    r[0] = main_w;
    r[1] = main_h;
    r[2] = second_w <= 0 ? main_w : second_w;
    r[3] = second_h <= 0 ? main_h : second_h;
}

static void gfx_soft_check_size(s32 w, s32 h) {
    if (w < 1 || w > GFX_SOFT_MAX_SIDE || h < 1 || h > GFX_SOFT_MAX_SIDE)
        port_fatal("gfx_soft: render target %dx%d refused: each side must be 1 to %d", w, h,
                   (int)GFX_SOFT_MAX_SIDE);
}

// Gives the target buffers of w x h pixels; an unchanged pair stays. Returns
// whether the size changed.
static bool gfx_soft_realloc_pair(SoftTarget* t, s32 w, s32 h) {
    // The frame start comes through here each time, so a pair of the right size keeps its buffers
    // and contents.
    if (t->colour != nullptr && t->depth != nullptr && t->width == w && t->height == h) return false;
    bool changed = t->width != w || t->height != h;
    free(t->colour);
    free(t->depth);
    u64 pixels = (u64)w * (u64)h;
    t->colour = (u32*)malloc((size_t)(pixels * 4));
    t->depth = (u16*)malloc((size_t)(pixels * 2));
    if (t->colour == nullptr || t->depth == nullptr)
        port_fatal("gfx_soft: cannot allocate the %dx%d render target", w, h);
    t->width = w;
    t->height = h;
    return changed;
}

// Entry i is i * to / from, rounded down. From 960 to 640, entries 1, 2 and 3 hold 0, 1 and 2, and
// the last, 959, holds 639, so a result stays below the target side.
static void gfx_soft_fill_scale(u16* table, s32 from, s32 to) {
    s32 n = from < GFX_SOFT_SCALE_ENTRIES ? from : GFX_SOFT_SCALE_ENTRIES;
    for (s32 i = 0; i < n; i++) table[i] = (u16)((s64)i * to / from);
}

void gfx_soft_alloc_targets() {
    SoftTargets& T = gfx_soft_targets;
    // Queued drawing may still point into buffers that are freed below.
    gfx_soft_drain(4651);
    s32* r = T.requested;
    // The picture size is stored as the request and so is taken only once. It could not be read
    // afresh each frame, because gfx_soft_reset_frame_state overwrites it with the current
    // target's size.
    if (r[0] <= 0) {
        r[0] = r[2] = gfx_picture_width;
        r[1] = r[3] = gfx_picture_height;
    }
    if (r[2] <= 0) r[2] = r[0];
    if (r[3] <= 0) r[3] = r[1];
    gfx_soft_check_size(r[0], r[1]);
    gfx_soft_check_size(r[2], r[3]);

    bool changed = gfx_soft_realloc_pair(&T.target[GFX_SOFT_MAIN], r[0], r[1]);
    changed |= gfx_soft_realloc_pair(&T.target[GFX_SOFT_SECOND], r[2], r[3]);

    const SoftTarget& m = T.target[GFX_SOFT_MAIN];
    const SoftTarget& s = T.target[GFX_SOFT_SECOND];
    T.same_size = m.width == s.width && m.height == s.height;
    u64 main_area = (u64)m.width * (u64)m.height;
    u64 second_area = (u64)s.width * (u64)s.height;
    // A main target of 960x544 and a second one of 480x272 give 0.25.
    T.area_ratio = main_area == 0 || second_area == 0 ? 1.0f : (float)second_area / (float)main_area;
    // The tables depend on the sizes alone. New buffers hold arbitrary values, so the second
    // target no longer counts as clear.
    if (changed) {
        gfx_soft_fill_scale(T.main_to_second_x, m.width, s.width);
        gfx_soft_fill_scale(T.main_to_second_y, m.height, s.height);
        gfx_soft_fill_scale(T.second_to_main_x, s.width, m.width);
        gfx_soft_fill_scale(T.second_to_main_y, s.height, m.height);
        T.second_known_clear = 0;
    }
}

// Makes a target current: the second one only in the scene phase and only if the sizes differ,
// otherwise the main one. Viewport and scissor return to the whole target, so settings made before
// the call are lost. The global picture size and aspect follow the chosen target.
void gfx_soft_reset_frame_state(s32 scene_phase) {
    SoftTargets& T = gfx_soft_targets;
    SoftCurrentTarget& c = gfx_soft_current;
    gfx_soft_drain(4371);
    c.scene_phase = scene_phase;
    const SoftTarget& t = T.target[scene_phase && !T.same_size ? GFX_SOFT_SECOND : GFX_SOFT_MAIN];
    c.colour = t.colour;
    c.depth = t.depth;
    c.width = t.width;
    c.height = t.height;
    c.overlay_colour = T.target[T.same_size ? GFX_SOFT_MAIN : GFX_SOFT_SECOND].colour;
    c.crack_map = nullptr;
    c.crack_colour = nullptr;
    // The map is attached only if it covers the whole target; after a failed allocation it is null
    // and both fields stay null.
    if (scene_phase && gfx_soft_frame.crack_map != nullptr &&
        (u64)gfx_soft_frame.crack_size >= (u64)t.width * (u64)t.height) {
        c.crack_map = gfx_soft_frame.crack_map;
        c.crack_colour = t.colour;
    }
    c.scissor[0] = 0;
    c.scissor[1] = 0;
    // The scissor stores right and bottom edges, the viewport below a width and a height. The
    // numbers agree here only because the origin is 0, 0.
    c.scissor[2] = t.width;
    c.scissor[3] = t.height;
    c.viewport[0] = 0;
    c.viewport[1] = 0;
    c.viewport[2] = t.width;
    c.viewport[3] = t.height;
    gfx_picture_width = t.width;
    gfx_picture_height = t.height;
    gfx_picture_aspect = t.height != 0 ? (float)t.width / (float)t.height : 1.0f;
}

// ---------------------------------------------------------------------------
// Deferred clear and read-back

// Fills n bytes at p with the 32-bit word `pattern` repeated from p on (in
// memory order), 128 bytes a step: four 32-byte stores of two registers that
// hold the word in every lane, each moving the pointer on. The frame's clears.
static void gfx_soft_fill(void* p, u32 pattern, size_t n) {
    u8* d = (u8*)p;
    // The loop takes whole steps of 128 bytes and the last line the rest: 1000 bytes split into
    // 896 and 104.
    u8* const end = d + (n & ~(size_t)127);
    // The loop tests for its end only after a step, so entering it with nothing to do would run
    // past the buffer.
    if (d != end) {
        // The instructions name d16 to d19 outright, which are q8 and q9, so the two values are
        // pinned to those registers.
        register uint32x4_t low asm("q8") = vdupq_n_u32(pattern);
        register uint32x4_t high asm("q9") = low;
        asm volatile(
            "1:\n\t"
            "vst1.8 {d16-d19}, [%0]!\n\t"
            "vst1.8 {d16-d19}, [%0]!\n\t"
            "vst1.8 {d16-d19}, [%0]!\n\t"
            "vst1.8 {d16-d19}, [%0]!\n\t"
            "cmp %0, %1\n\t"
            "bne 1b"
            : "+r"(d)
            : "r"(end), "w"(low), "w"(high)
            : "cc", "memory");
    }
    // The tail starts at a multiple of 128 and so at a word boundary; it writes the word's lowest
    // byte first, as the vector stores do.
    for (size_t i = n & ~(size_t)127; i < n; i++, d++) *d = (u8)(pattern >> (8 * (i & 3)));
}

// Clears the colour of the main target only; its depth is filled at the frame start. The pending
// mark is dropped even when there is no buffer.
void gfx_soft_clear_picture() {
    gfx_soft_run_queued(4243);
    const SoftTarget& m = gfx_soft_targets.target[GFX_SOFT_MAIN];
    if (m.colour != nullptr) {
        const u32 n = (u32)m.width * (u32)m.height;
        gfx_soft_fill(m.colour, gfx_soft_frame.clear_colour, (size_t)n * 4);
    }
    gfx_soft_frame.clear_pending = 0;
}

void gfx_soft_clear_if_pending() {
    if (gfx_soft_frame.clear_pending) gfx_soft_clear_picture();
}

// Does not apply a pending clear, unlike gfx_soft_get_buffers; gfx_soft_end_frame has done so by
// the time a frame is complete. Either size pointer may be null.
u32* gfx_soft_get_picture(s32* width, s32* height) {
    gfx_soft_drain(4349);
    const SoftTarget& m = gfx_soft_targets.target[GFX_SOFT_MAIN];
    if (width != nullptr) *width = m.width;
    if (height != nullptr) *height = m.height;
    return m.colour;
}

// Colour and depth are handed out together only while both targets have one size; otherwise the
// scene's depth lies in the second target and would not match the main colour. A null result
// leaves the outputs unwritten, but the queue has been run and the clear applied.
u32* gfx_soft_get_buffers(u16** depth, s32* width, s32* height) {
    gfx_soft_run_queued(4354);
    gfx_soft_drain(4355);
    gfx_soft_clear_if_pending();
    const SoftTarget& m = gfx_soft_targets.target[GFX_SOFT_MAIN];
    if (!gfx_soft_targets.same_size || m.colour == nullptr || m.depth == nullptr) return nullptr;
    if (depth != nullptr) *depth = m.depth;
    if (width != nullptr) *width = m.width;
    if (height != nullptr) *height = m.height;
    return m.colour;
}

// Picks the depth buffer the scene phase draws with: the second target's when the sizes differ,
// else the main one's. The size returned belongs to that buffer and may differ from the picture's.
u16* gfx_soft_depth_target(s32* width, s32* height) {
    const SoftTarget& s = gfx_soft_targets.target[GFX_SOFT_SECOND];
    const SoftTarget& t = !gfx_soft_targets.same_size && s.depth != nullptr
                              ? s
                              : gfx_soft_targets.target[GFX_SOFT_MAIN];
    if (width != nullptr) *width = t.width;
    if (height != nullptr) *height = t.height;
    return t.depth;
}

// The mark lasts for one frame: gfx_soft_start_frame clears it and gfx_soft_end_frame copies it to
// gfx_scene_default_next.
void gfx_soft_mark_perspective_drawn() { gfx_soft_frame.perspective_drawn = 1; }

// ---------------------------------------------------------------------------
// Draw-state switches, viewport and scissor

int gfx_soft_z() { return 1; }
void gfx_soft_set_depth_test(bool on) { gfx_soft_draw_state.depth_test = on; }
void gfx_soft_set_depth_write(bool on) { gfx_soft_draw_state.depth_write = on; }
void gfx_soft_set_decal(bool on) { gfx_soft_draw_state.decal = on; }
void gfx_soft_set_use_alpha(bool on) { gfx_soft_draw_state.use_alpha = on; }

// While the sky layer is active a rectangle is kept at full resolution for the
// layer's end and applied at half size.
static void gfx_soft_sky_halve(s32* saved, s32& x, s32& y, s32& w, s32& h) {
    saved[0] = x;
    saved[1] = y;
    saved[2] = w;
    saved[3] = h;
    x /= 2;
    y /= 2;
    // Sizes round up, so a width of 5 becomes 3 and a one-pixel rectangle does not vanish.
    w = (w + 1) / 2;
    h = (h + 1) / 2;
}

// Stored without clipping to the target, unlike the scissor. With the sky layer active the halved
// values are stored here and the full ones kept aside.
void gfx_soft_set_viewport(s32 x, s32 y, s32 width, s32 height) {
    SoftCurrentTarget& c = gfx_soft_current;
    if (gfx_soft_sky_clip.active) gfx_soft_sky_halve(gfx_soft_sky_clip.saved_viewport, x, y, width, height);
    c.viewport[0] = x;
    c.viewport[1] = y;
    c.viewport[2] = width;
    c.viewport[3] = height;
    if (gfx_trace_active > 0)
        gfx_log("  soft: viewport %d,%d %dx%d (target %dx%d %s)\n", x, y, width, height, c.width,
                c.height,
                c.colour == gfx_soft_targets.target[GFX_SOFT_MAIN].colour ? "native" : "internal");
}

void gfx_soft_set_scissor(s32 x, s32 y, s32 width, s32 height) {
    SoftCurrentTarget& c = gfx_soft_current;
    if (gfx_soft_sky_clip.active) gfx_soft_sky_halve(gfx_soft_sky_clip.saved_scissor, x, y, width, height);
    // The edges are worked out before x and y are raised to 0, so x -10 with width 100 becomes
    // columns [0, 90). The 64-bit sum cannot overflow.
    s64 right = (s64)x + width;
    s64 bottom = (s64)y + height;
    c.scissor[0] = x > 0 ? x : 0;
    c.scissor[1] = y > 0 ? y : 0;
    // A rectangle wholly outside ends up with right at or below left: x 1000 and width 50 on a
    // 960-wide target give [1000, 960), which is empty.
    c.scissor[2] = (s32)(right < c.width ? right : c.width);
    c.scissor[3] = (s32)(bottom < c.height ? bottom : c.height);
    if (gfx_trace_active > 0)
        gfx_log("  soft: scissor %d,%d %dx%d -> [%d,%d)x[%d,%d) (target %dx%d)\n", x, y, width,
                height, c.scissor[0], c.scissor[2], c.scissor[1], c.scissor[3], c.width, c.height);
}

// ---------------------------------------------------------------------------
// Statistics and the frame hash

static const char* gfx_soft_stat_name(u32 signature) {
    // Bit 24 marks the lean loops and the bits from 25 up choose among them; without it bit 23
    // tells neon from scalar. The report prints only the 23 bits below these.
    if (signature & (1u << 24)) {
        switch (signature >> 25) {
        case 99: return "lean ";
        case 0: return "neonC";
        case 1: return "leana";
        case 2: return "leans";
        case 3: return "leanl";
        case 4: return "leanz";
        default: return "leanlz";
        }
    }
    return (signature & (1u << 23)) ? "neon" : "scal";
}

static void gfx_soft_print_stats() {
    SoftPipelineStats& S = gfx_soft_stats;
    u64 c0 = S.pixels[0], c1 = S.pixels[1], c2 = S.pixels[2];
    // The extra 1 keeps the percentages from dividing by zero when nothing was drawn.
    u64 total = c0 + c1 + c2 + 1;
    gfx_print("SCALAR px/frame: fast %llu (%d%%) | rows+neon %llu (%d%%) | scalar %llu (%d%%)\n",
              (unsigned long long)(c0 / GFX_SOFT_STAT_FRAMES), (int)(c0 * 100 / total),
              (unsigned long long)(c1 / GFX_SOFT_STAT_FRAMES), (int)(c1 * 100 / total),
              (unsigned long long)(c2 / GFX_SOFT_STAT_FRAMES), (int)(c2 * 100 / total));
    for (int line = 0; line < GFX_SOFT_STAT_LINES; line++) {
        int best = 0;
        for (int i = 1; i < GFX_SOFT_STAT_SLOTS; i++)
            if (S.slot[i].pixels > S.slot[best].pixels) best = i;
        SoftStatSlot& s = S.slot[best];
        if (s.pixels == 0) break;
        gfx_print("SCALAR   %s sig %06x: %llu px/frame (%d%%), %u tris\n", gfx_soft_stat_name(s.signature),
                  s.signature & 0x7FFFFF, (unsigned long long)(s.pixels / GFX_SOFT_STAT_FRAMES),
                  (int)(s.pixels * 100 / total), s.triangles / GFX_SOFT_STAT_FRAMES);
        // Zeroing the slot just printed lets the next pass find the next largest, so the lines
        // come out in falling order.
        s.pixels = 0;
    }
    // Also returns the frame count to 0, which starts the next 300-frame span.
    memset(&S, 0, sizeof S);
}

// Mixes in one whole pixel per step, so the order of pixels matters. The top byte is masked off:
// pictures that differ only in alpha hash alike.
u32 gfx_soft_frame_hash(const u32* pixels, u32 count) {
    u32 h = 0x811C9DC5u;
    for (u32 i = 0; i < count; i++) h = (h ^ (pixels[i] & 0xFFFFFF)) * 0x01000193u;
    return h;
}

// ---------------------------------------------------------------------------
// Init, frame start and end

void gfx_soft_init() {
    gfx_soft_build_texel16_tables();
    gfx_soft_read_options();
    // A second init keeps the block and its fill level. The 16-byte alignment of the base, with
    // sizes rounded to 16, keeps allocated blocks aligned too.
    if (gfx_soft_arena.base == nullptr) {
        void* p = nullptr;
        if (posix_memalign(&p, 16, GFX_SOFT_ARENA_BYTES) != 0 || p == nullptr)
            port_fatal("gfx_soft: cannot allocate the %u MB texture arena", 12u);
        gfx_soft_arena.base = (u8*)p;
        gfx_soft_arena.used = 0;
    }
    // The targets have to exist before the next call copies their pointers.
    gfx_soft_alloc_targets();
    gfx_soft_reset_frame_state(0);
}

// Reallocation may free the buffers the current target points to, so the state is set again, in
// the same phase.
void gfx_soft_resize() {
    gfx_soft_alloc_targets();
    gfx_soft_reset_frame_state(gfx_soft_current.scene_phase);
}

// Grows a per-pixel byte map to `need` bytes; a failed allocation leaves
// nothing (size 0).
static void gfx_soft_grow_map(u8** map, u32* size, u64 need, bool zeroed) {
    // Maps grow but do not shrink, and growing discards the old contents. Zeroing happens only on
    // growth, not on later calls.
    if (*size >= need) return;
    free(*map);
    *map = (u8*)(zeroed ? calloc((size_t)need, 1) : malloc((size_t)need));
    *size = *map != nullptr ? (u32)need : 0;
}

void gfx_soft_start_frame() {
    SoftTargets& T = gfx_soft_targets;
    SoftFrameState& F = gfx_soft_frame;
    if (gfx_soft_switches.scalarstat < 0) gfx_soft_switches.scalarstat = gfx_soft_read_decimal("YK_SCALARSTAT");
    if (gfx_soft_switches.scalarstat > 0 && ++gfx_soft_stats.frames >= GFX_SOFT_STAT_FRAMES)
        gfx_soft_print_stats();

    gfx_soft_drain(4769);
    gfx_soft_alloc_targets();
    u32 t0 = gfx_now_us();

    // The main colour is only marked here; gfx_soft_clear_if_pending or gfx_soft_clear_picture
    // fills it later.
    F.clear_pending = 1;
    F.clear_colour = 0;

    const SoftTarget& m = T.target[GFX_SOFT_MAIN];
    const SoftTarget& s = T.target[GFX_SOFT_SECOND];
    u64 main_pixels = (u64)m.width * (u64)m.height;
    u64 second_pixels = (u64)s.width * (u64)s.height;
    // Sets each 16-bit depth to 65535, the largest value.
    gfx_soft_fill(m.depth, 0xFFFFFFFFu, (size_t)(main_pixels * 2));
    if (!T.same_size) {
        // The colour fill is skipped while the second target is known to be clear, but its depth
        // is filled regardless.
        if (!T.second_known_clear) gfx_soft_fill(s.colour, 0, (size_t)(second_pixels * 4));
        gfx_soft_fill(s.depth, 0xFFFFFFFFu, (size_t)(second_pixels * 2));
    }

    // The maps serve whichever target is current, so they are sized for the larger one.
    u64 larger = main_pixels > second_pixels ? main_pixels : second_pixels;
    if (gfx_soft_switches.option[GFX_SOFT_OPT_CRACKFILL]) {
        gfx_soft_grow_map(&F.crack_map, &F.crack_size, larger, false);
        // Filled every frame, since gfx_soft_grow_map leaves an existing map untouched.
        if (F.crack_map != nullptr) gfx_soft_fill(F.crack_map, 0, F.crack_size);
    }
    gfx_soft_frame_edges.count = 0;
    if (gfx_soft_switches.option[GFX_SOFT_OPT_EDGETINT])
        gfx_soft_grow_map(&F.edge_marks, &F.edge_marks_size, larger, true);

    F.scene_in_second = 0;
    F.main_drawn_outside_scene = 0;
    F.perspective_drawn = 0;
    F.crack_fill_pending = 0;
    F.depth_copy_saved = 0;
    gfx_task_costs.cost[GFX_COST_CLEAR] += gfx_now_us() - t0;

    // Comes last because it picks up the crack map, which may just have been reallocated.
    gfx_soft_reset_frame_state(1);
}

void gfx_soft_end_frame() {
    SoftFrameState& F = gfx_soft_frame;
    gfx_soft_drain(4798);
    gfx_soft_drain_report();
    if (gfx_soft_sky_clip.active) gfx_soft_sky_pass(0);
    if (gfx_soft_current.scene_phase) {
        gfx_soft_vi_edge_filter();
        if (F.crack_fill_pending && gfx_soft_current.scene_phase) gfx_soft_fill_cracks();
    }
    // Has to come before the composite: a clear still pending afterwards would wipe the combined
    // picture.
    gfx_soft_clear_if_pending();
    if (!gfx_soft_targets.same_size && F.scene_in_second) gfx_soft_composite_overlay();
    F.frame_number++;
    gfx_scene_default_next = F.perspective_drawn;
    // Makes the main target current again and sets the global picture size back to it.
    gfx_soft_reset_frame_state(0);

    if (gfx_soft_switches.framehash < 0) {
        const char* v = port_getenv("YK_FRAMEHASH");
        gfx_soft_switches.framehash = v != nullptr && v[0] == '1';
    }
    // The hash is taken after the composite, so it covers the finished picture; the frame number
    // has already been raised.
    const SoftTarget& m = gfx_soft_targets.target[GFX_SOFT_MAIN];
    if (gfx_soft_switches.framehash && m.colour != nullptr)
        gfx_print("FHASH %lu %08x\n", (unsigned long)F.frame_number,
                  gfx_soft_frame_hash(m.colour, (u32)m.width * (u32)m.height));
}

void gfx_soft_finish() {}

// ---------------------------------------------------------------------------
// The operations table

const GfxRendererOps gfx_soft_renderer_ops = {
    gfx_soft_z,
    gfx_soft_unload_shader,
    gfx_soft_load_shader,
    gfx_soft_new_shader,
    gfx_soft_find_shader,
    gfx_soft_shader_info,
    gfx_soft_new_texture,
    gfx_soft_bind_texture,
    gfx_soft_upload_texture,
    gfx_soft_set_sampler,
    gfx_soft_set_depth_test,
    gfx_soft_set_depth_write,
    gfx_soft_set_decal,
    gfx_soft_set_viewport,
    gfx_soft_set_scissor,
    gfx_soft_set_use_alpha,
    gfx_soft_draw_triangles,
    gfx_soft_init,
    gfx_soft_resize,
    gfx_soft_start_frame,
    gfx_soft_end_frame,
    gfx_soft_finish,
};
