// The interpreter's frame cycle: one call of gfx_run_task per graphics task
// (initialisation at the first, frame start, the walk, frame end, the cost
// record and the screenshot), the window operations and the texture-dump hook
// on the renderer's upload.
#include "gfx/gfx_frame.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gfx/gfx_geometry.h"
#include "gfx/gfx_interp.h"
#include "gfx/gfx_log.h"
#include "gfx/gfx_ram_images.h"
#include "gfx/gfx_switches.h"
#include "gfx/gfx_task.h"
#include "gfx/gfx_texture.h"
#include "gfx/gfx_triangles.h"
#include "gfx/soft/soft_2d.h"
#include "gfx/soft/soft_arena.h"
#include "gfx/soft/soft_backend.h"
#include "gfx/soft/soft_fbfx.h"
#include "gfx/soft/soft_profiler.h"
#include "gfx/soft/soft_shader.h"
#include "port_devices.h"
#include "port_os.h"
#include "port_ram.h"
#include "port_task.h"
#include "port_vi.h"

// Carries a graphics task from its display list to a finished picture. gfx_run_task_inline checks
// that output is wanted and calls gfx_run_task, which sets up the renderer once and then calls
// gfx_start_frame, gfx_run and gfx_end_frame in that order. They share gfx_frame: it holds the
// window and renderer tables, the render cache that the draw state compares against, the trace
// countdown, and the dropped mark by which gfx_run tells gfx_end_frame to skip its work. Uploads
// pass through a hook that can write them out as files.
GfxFrameState gfx_frame;
// While this is null the picture is still drawn, but gfx_window_swap hands it to nobody.
void (*gfx_present_hook)(const u32* pixels, s32 width, s32 height) = nullptr;

// The private copy of the renderer operations, its upload passing the dump hook.
static GfxRendererOps gfx_renderer_copy;

// The reset needs a fill strictly above this value: 86 percent triggers it, 85 does not.
enum : u32 { GFX_ARENA_RESET_PERCENT = 85 };

// ---------------------------------------------------------------------------
// Window operations

static struct {
    s32 width;
    s32 height;
    float aspect;
} gfx_window = {320, 240, 320.0f / 240.0f};

enum { GFX_MAX_SIDE = 2048 };

void gfx_window_init(const char* title, int flag) {
    s32 w = 320, h = 240;
    const char* res = port_getenv("TAMSEL_GFX_RES");
    // Both numbers have to be read for a match, while text after the second is not looked at.
    if (res != nullptr && sscanf(res, "%dx%d", &w, &h) == 2) {
        // The rasteriser refuses a target outside 1..2048 a side with a
        // fatal stop; a setting is not worth that.
        if (w < 1 || w > GFX_MAX_SIDE || h < 1 || h > GFX_MAX_SIDE) {
            port_log("[gfx] TAMSEL_GFX_RES=%s: each side must be 1 to %d; 320x240 used\n", res, GFX_MAX_SIDE);
            w = 320;
            h = 240;
        }
    } else {
        // Set but not a size: reported like any other unusable setting.
        if (res != nullptr && res[0] != 0) port_env_refuse("TAMSEL_GFX_RES", res, "a picture size WxH");
        // A partial match has already written to w: the text "640" leaves 640 there, so both sides
        // are set back.
        w = 320;
        h = 240;
    }
    gfx_window.width = w;
    gfx_window.height = h;
    gfx_window.aspect = (float)w / (float)h;
    gfx_picture.width = w;
    gfx_picture.height = h;
    gfx_picture.aspect = gfx_window.aspect;
    gfx_soft_set_target_size(w, h, w, h);
}

static void* gfx_window_pass(void* argument) { return argument; }
static int gfx_window_run_loop(int (*function)()) { return function(); }
static void gfx_window_dimensions(s32* width, s32* height) {
    *width = gfx_window.width;
    *height = gfx_window.height;
}
static void gfx_window_events(u32) {}
// gfx_run drops a task when this returns 0; this window accepts each one.
static int gfx_window_start_frame() { return 1; }
static void gfx_window_swap() {
    if (gfx_present_hook == nullptr) return;
    s32 w = 0, h = 0;
    const u32* pixels = gfx_soft_get_picture(&w, &h);
    if (pixels != nullptr) gfx_present_hook(pixels, w, h);
}
static void gfx_window_swap_end() {}
static double gfx_window_time() { return gfx_now_us() / 1e6; }

// The table is filled by position, so its order has to follow the members of GfxWindowOps.
// gfx_window_pass, which returns its argument, fills three slots.
const GfxWindowOps gfx_window_ops = {
    gfx_window_init,       gfx_window_pass,         gfx_window_pass,   gfx_window_pass,
    gfx_window_run_loop,   gfx_window_dimensions,   gfx_window_events, gfx_window_start_frame,
    gfx_window_swap,       gfx_window_swap_end,     gfx_window_time,
};

// ---------------------------------------------------------------------------
// Frame buffers

void gfx_add_frame_buffer(u32 address) {
    u32 a = gfx_to_kseg0(address);
    // An address already listed, or a new one when the table is full, is ignored without a
    // message.
    if (gfx_is_frame_buffer(a) || gfx_frame.frame_buffers >= GFX_FRAME_BUFFERS) return;
    gfx_frame.frame_buffer[gfx_frame.frame_buffers++] = a;
}

bool gfx_is_frame_buffer(u32 address) {
    // Only the low 23 bits are compared, so the cached and uncached views of one address match:
    // 0x80200000 and 0xA0200000 differ in higher bits alone.
    for (s32 i = 0; i < gfx_frame.frame_buffers; i++)
        if (((gfx_frame.frame_buffer[i] ^ address) & 0x7FFFFF) == 0) return true;
    return false;
}

// ---------------------------------------------------------------------------
// Initialisation

// Combiners the game uses from its first frame, created up front.
static const u32 gfx_initial_shaders[26] = {
    0x01200200, 0x00000045, 0x00000200, 0x01200A00, 0x00000A00, 0x01A00045, 0x00000551,
    0x01045045, 0x05A00A00, 0x01200045, 0x05045045, 0x01045A00, 0x01A00A00, 0x0000038D,
    0x01081081, 0x0120038D, 0x03200045, 0x03200A00, 0x01A00A6F, 0x01141045, 0x07A00A00,
    0x05200200, 0x03200200, 0x09200200, 0x0920038D, 0x09200045,
};

// The first four values must agree with the CACHE_ values in gfx_drawstate.cpp, because both index
// gfx_frame.render_cache.
enum { GFX_CACHE_DEPTH_TEST, GFX_CACHE_DEPTH_WRITE, GFX_CACHE_DECAL, GFX_CACHE_USE_ALPHA, GFX_CACHE_JOB };

// ZUL_DRAWDIST: a far-cull distance above 0 and below 1e9, the whole text a number.
static void gfx_read_draw_distance() {
    // This default is far beyond the accepted range and stays in force when the setting is absent
    // or refused.
    gfx_geo.far_cull = 1e30f;
    const char* v = port_getenv("ZUL_DRAWDIST");
    if (v == nullptr || v[0] == 0) return;
    char* end = nullptr;
    double d = strtod(v, &end);
    // The end pointer must have reached the terminator, so "500" is taken and "500m" is refused.
    // Zero, negative numbers, infinity and NaN fail the range tests.
    if (*end == 0 && d > 0.0 && d < 1e9) {
        gfx_geo.far_cull = (float)d;
        gfx_log("gfx: far cull at clip.w %.0f (ZUL_DRAWDIST)\n", d);
    } else {
        gfx_log("gfx: ignoring ZUL_DRAWDIST='%s' (want a positive number)\n", v);
    }
}

void gfx_init(const GfxWindowOps* window, const GfxRendererOps* renderer, const char* title, int flag) {
    gfx_frame.window = window;
    gfx_frame.renderer = renderer;
    // The window goes first: gfx_window_init gives the rasteriser its target size before the
    // renderer is initialised.
    window->init(title, flag);
    renderer->init();
    if (gfx_switch(GFX_SW_BOOTSYNC)) {
        const s32* c = gfx_frame.render_cache;
        // The test is for above 0, so a slot holding -1 for unknown is sent as off, just like 0.
        renderer->set_depth_test(c[GFX_CACHE_DEPTH_TEST] > 0);
        renderer->set_depth_write(c[GFX_CACHE_DEPTH_WRITE] > 0);
        renderer->set_decal(c[GFX_CACHE_DECAL] > 0);
        renderer->set_use_alpha(c[GFX_CACHE_USE_ALPHA] > 0);
    }
    gfx_read_draw_distance();
    for (u32 id : gfx_initial_shaders) gfx_shader_lookup(id);
    gfx_matrix_identity(&gfx_geo.projection);
    gfx_matrix_identity(&gfx_geo.stack.entry[0]);
    // Entry 0 holds the identity, so the stack starts with one usable matrix and not empty.
    gfx_geo.stack.depth = 1;
    gfx_matrix_identity(&gfx_geo.combined);
    s32 w = 0, h = 0;
    window->dimensions(&w, &h);
    // The height is a divisor in the aspect below.
    if (h == 0) h = 1;
    gfx_picture.width = w;
    gfx_picture.height = h;
    gfx_picture.aspect = (float)w / (float)h;
}

// ---------------------------------------------------------------------------
// One frame

void gfx_start_frame(GfxTaskCosts* costs) {
    port_prof_frame();
    gfx_frame.frame_counter++;
    memset(gfx_frame.per_frame, 0, sizeof gfx_frame.per_frame);
    memset(gfx_frame.per_frame_words, 0, sizeof gfx_frame.per_frame_words);
    // No switch has the value -1, so gfx_send_flag sends each setting again at its first use in
    // the frame.
    for (s32& c : gfx_frame.render_cache) c = -1;
    gfx_dl_frame_reset();
    // A requested reset already empties the arena, so the fill level is checked only when there
    // was no request.
    if (gfx_frame.texture_reset_requested) {
        gfx_frame.texture_reset_requested = 0;
        gfx_reset_textures(0);
    } else {
        u32 percent = gfx_soft_arena_percent();
        if (percent > GFX_ARENA_RESET_PERCENT) {
            gfx_log("gfx: frame %u arena reset at %u%% (%u mid-frame resets last frame)\n", gfx_frame.frame_counter,
                    percent, gfx_frame.mid_frame_resets);
            gfx_reset_textures(0);
        }
    }
    // The counter moves on only after the log line above has reported it as last frame's count.
    gfx_frame.mid_frame_resets_last = gfx_frame.mid_frame_resets;
    gfx_frame.mid_frame_resets = 0;
    gfx_frame.frame_start_us = gfx_now_us();
    gfx_frame.window->events(gfx_frame.frame_start_us);
}

// The statistics of the task drawn before this one.
static void gfx_task_statistics() {
    GfxFrameState& f = gfx_frame;
    if (f.previous_traced || gfx_switch(GFX_SW_GFX_STATS))
        gfx_print("tamsel gfx: last task %lu vertices (%lu lit), %lu triangles, %lu shadow triangles, %lu texture "
                  "bytes, %lu tile switches\n",
                  (unsigned long)f.task_vertices, (unsigned long)f.task_lit, (unsigned long)f.task_triangles,
                  (unsigned long)f.task_shadow_triangles, (unsigned long)f.task_texture_bytes,
                  (unsigned long)f.task_tile_switches);
    // The counters are cleared whether or not they were printed, so each report covers a single
    // task.
    f.task_vertices = f.task_lit = f.task_triangles = f.task_shadow_triangles = 0;
    f.task_texture_bytes = f.task_tile_switches = 0;
}

// No hook replaces a task's picture in this program.
static bool gfx_load_picture_hook() { return false; }

int gfx_run(u32 display_list) {
    GfxFrameState& f = gfx_frame;
    gfx_dl_task_reset();
    // This has to run before the trace marks are updated, since previous_traced still belongs to
    // the task whose counters are printed.
    gfx_task_statistics();
    f.traced = f.trace_countdown > 0;
    f.previous_traced = f.traced;
    gfx_rdp.trace_on = f.traced;
    bool replaced = gfx_switch(GFX_SW_LOADPIC) && gfx_load_picture_hook();
    // A dropped task returns before the renderer starts, and the mark makes gfx_end_frame skip
    // finish and swap_end too.
    if (replaced || f.window->start_frame() == 0) {
        f.dropped = 1;
        return 0;
    }
    f.dropped = 0;
    f.run_start_us = gfx_now_us();
    f.renderer->start_frame();
    // A list can end with HUD drawing still on; the filter is turned off so that it does not reach
    // into this task.
    if (gfx_rdp.hud_drawing) {
        gfx_rdp.hud_drawing = 0;
        gfx_soft_set_hud_filter(0);
    }
    gfx_triangles_frame_reset();
    // The viewport and scissor are compared again at the next draw and sent only if they differ
    // from the last ones.
    gfx_view.changed = 1;

    // The address goes through the segment table first, then through the snapshot translation, and
    // only the result is turned into a pointer.
    u32 list = gfx_snapshot_translate(gfx_resolve_segment(display_list));
    gfx_run_dl((const DisplayListCommand*)port_ram_ptr(list));

    u32* m = gfx_geo.modify_count;
    if (gfx_switch(GFX_SW_PROBE) && (m[0] | m[1] | m[2] | m[3]) != 0)
        gfx_print("PROBE modifyvtx frame %u rgba %u st %u xyscreen %u zscreen %u\n", f.frame_counter, m[0], m[1], m[2],
                  m[3]);
    memset(gfx_geo.modify_count, 0, sizeof gfx_geo.modify_count);
    // The countdown drops after the walk, so the value 1 set by gfx_run_task traces exactly this
    // task.
    if (f.trace_countdown > 0) {
        f.trace_countdown--;
        gfx_log("dl done\n");
    }
    // The last batch has had no state change to push it out, so it is drawn here before the frame
    // closes.
    gfx_flush_triangles();
    f.renderer->end_frame();
    f.ended = 1;
    // With the hold set, the frame is finished but not presented, and the task still counts as
    // drawn.
    if (!gfx_rdp.swap_hold) f.window->swap();
    return 1;
}

void gfx_end_frame() {
    if (!gfx_frame.dropped) {
        gfx_frame.renderer->finish();
        gfx_frame.window->swap_end();
    }
    gfx_frame.frame_end_us = gfx_now_us();
}

// ---------------------------------------------------------------------------
// Files: screenshots and texture dumps

bool gfx_write_screenshot(long number) {
    // An unset or empty folder falls back to /tmp, so number 42 becomes /tmp/shot_00042.ppm.
    const char* folder = port_getenv("PORT_OUT");
    if (folder == nullptr || folder[0] == 0) folder = "/tmp";
    char path[GFX_PATH_MAX];
    int n = snprintf(path, sizeof path, "%s/shot_%05ld.ppm", folder, number);
    // A cut path would name another file.
    if (n < 0 || n >= (int)sizeof path) {
        port_log("[gfx] frame %ld: the screenshot path in %s is longer than %d characters: not written\n", number,
                 folder, GFX_PATH_MAX - 1);
        return false;
    }
    if (!gfx_soft_write_ppm(path)) return false;
    port_log("[gfx] frame %ld -> %s\n", number, path);
    return true;
}

// The folder of texture dumps, TAMSEL_TEXDUMP, or null.
static const char* gfx_texdump_folder() {
    const char* v = port_getenv("TAMSEL_TEXDUMP");
    return v != nullptr && v[0] != 0 ? v : nullptr;
}

// One texel as three bytes R, G, B by the upload kind.
static void gfx_texdump_rgb(const u8* texels, u32 i, s32 kind, u8* rgb) {
    // Kind 3 has four bytes a texel, and the fourth is left out because the PPM format has no
    // alpha.
    if (kind == 3) {
        memcpy(rgb, texels + 4 * i, 3);
        return;
    }
    u8 lo = texels[2 * i], hi = texels[2 * i + 1];
    if (kind == 2) {
        // Four bits are widened by 17, so 0 stays 0 and 15 becomes 255. Red is in the low half of
        // the first byte.
        rgb[0] = (u8)((lo & 15) * 17);
        rgb[1] = (u8)((lo >> 4) * 17);
        rgb[2] = (u8)((hi & 15) * 17);
        return;
    }
    // The two bytes form a little-endian word with red in the lowest five bits; 31 becomes 255 and
    // 16 becomes 131. The top bit is not used.
    u32 v = lo | (u32)hi << 8;
    rgb[0] = (u8)((v & 31) * 255 / 31);
    rgb[1] = (u8)((v >> 5 & 31) * 255 / 31);
    rgb[2] = (u8)((v >> 10 & 31) * 255 / 31);
}

static void gfx_texdump_write(const char* folder, const void* texels, s32 width, s32 height, s32 kind) {
    // The number is taken before anything can fail, so a dump that could not be written still
    // counts towards GFX_TEXDUMP_MAX.
    s32 index = gfx_frame.texdumps++;
    char path[GFX_PATH_MAX];
    int n = snprintf(path, sizeof path, "%s/tex_%03d_%dx%d_t%u.ppm", folder, index, width, height, (unsigned)kind);
    if (n < 0 || n >= (int)sizeof path) return;
    int fd = port_open_out(path, 1);
    if (fd < 0) return;
    FILE* f = fdopen(fd, "wb");
    if (f == nullptr) {
        // When fdopen fails the descriptor still belongs to this function; after it succeeds,
        // fclose closes both.
        close(fd);
        return;
    }
    fprintf(f, "P6\n%d %d\n255\n", width, height);
    const u8* t = (const u8*)texels;
    u32 count = (u32)width * (u32)height;
    for (u32 i = 0; i < count; i++) {
        u8 rgb[3];
        gfx_texdump_rgb(t, i, kind, rgb);
        fwrite(rgb, 1, 3, f);
    }
    // Closing writes out what is still buffered, so the dump is logged only if that worked.
    if (fclose(f) == 0) gfx_log("  texdump %s\n", path);
}

void gfx_texdump_hook(const void* texels, s32 width, s32 height, s32 kind) {
    const char* folder = gfx_texdump_folder();
    if (folder != nullptr && gfx_frame.texdump_on && gfx_frame.texdumps < GFX_TEXDUMP_MAX && width > 0 && height > 0)
        gfx_texdump_write(folder, texels, width, height, kind);
    // The upload goes on whether or not a dump was written. It uses the saved function, because
    // the renderer table's own entry is this hook and would call itself.
    gfx_frame.saved_upload(texels, width, height, kind);
}

// ---------------------------------------------------------------------------
// Tasks

void gfx_run_task(u32 display_list, s32 number, u32 frame_buffer) {
    GfxFrameState& f = gfx_frame;
    if (!f.initialised) {
        f.initialised = 1;
        // The table is copied so that the hook can be put in without changing
        // gfx_soft_renderer_ops. The real upload function must be saved before its slot is
        // overwritten.
        gfx_renderer_copy = gfx_soft_renderer_ops;
        f.saved_upload = gfx_renderer_copy.upload_texture;
        gfx_renderer_copy.upload_texture = gfx_texdump_hook;
        gfx_init(&gfx_window_ops, &gfx_renderer_copy, "Tamsel's Wollimar", 1);
    }
    // Zero means that no frame buffer is known for this task.
    if (frame_buffer != 0) gfx_add_frame_buffer(frame_buffer);
    f.texdump_on = 0;
    gfx_trace_active = 0;
    if (port_env_in_ranges("PORT_GFX_TRACE", number)) {
        gfx_log_enable();
        f.texdump_on = 1;
        f.trace_countdown = 1;
        gfx_trace_active = 1;
        // Textures already in the cache would not be uploaded again and so would miss the dump
        // hook; the reset makes the traced task upload what it uses.
        if (gfx_texdump_folder() != nullptr) gfx_reset_textures(1);
    }
    // The clock starts after the setup and trace preparation, so neither counts in the task's
    // cost.
    u32 t0 = gfx_now_us();
    memset(gfx_task_costs.cost, 0, sizeof gfx_task_costs.cost);
    gfx_start_frame(&gfx_task_costs);
    gfx_run(display_list);
    gfx_end_frame();
    gfx_ram_images_report();
    gfx_cost_add_task(gfx_task_costs.frame_index, gfx_now_us() - t0);
    gfx_task_costs.frame_index++;
    // The screenshot waits until gfx_end_frame has let the renderer finish the picture.
    if (port_env_in_ranges("PORT_SHOT", number)) gfx_write_screenshot(number);
}

bool gfx_output_wanted() {
    return gfx_switch(GFX_SW_PORT_SHOT) || gfx_switch(GFX_SW_PORT_GFX) || port_play_mode();
}

int gfx_run_task_inline(OSTask* task, s32 number) {
    if (!gfx_output_wanted()) return 0;
    // This time, unlike the one in gfx_run_task, includes the first task's initialisation; it is
    // passed on only in play mode.
    u32 t0 = gfx_now_us();
    gfx_run_task(task->data_ptr, number, (u32)(uintptr_t)port_os_vi_next_framebuffer());
    if (!port_play_mode()) return 0;
    return port_play_note_task_drawn(task, number, gfx_now_us() - t0);
}

// ---------------------------------------------------------------------------
// Entries nothing in the program calls

void gfx_set_swap_hold(u32 flag) { gfx_rdp.swap_hold = gfx_switch(GFX_SW_SWAPHOLD) && (flag & 1); }

void gfx_reset_rdp_state() {
    gfx_rdp.othermode_h = gfx_rdp.othermode_l = 0;
    gfx_rdp.combiner_id = 0;
    gfx_rdp.cycle1_pass = 0;
    memset(gfx_rdp.cycle, 0, sizeof gfx_rdp.cycle);
    gfx_soft_set_fog(0, 0, 0, 0, -1);
    gfx_soft_set_shade_lerp(0, 0, 0, 0);
    gfx_soft_set_texel_lerp(0);
    gfx_soft_clear_combiner_hint();
    gfx_soft_set_two_cycle(0);
    gfx_soft_set_fill_rule(0);
    gfx_soft_set_edge_mode(0);
    // The next draw has to work out its state again from the cleared modes.
    gfx_rdp.draw_state_valid = 0;
    if (gfx_switch(GFX_SW_LOADSYNC)) {
        const GfxRendererOps* r = gfx_frame.renderer;
        r->set_depth_test(false);
        r->set_depth_write(false);
        r->set_decal(false);
        r->set_use_alpha(true);
    }
}

void gfx_frame_forget() {
    gfx_triangles_forget();
    // This also clears the initialised mark and the renderer and window pointers, so a later
    // gfx_run_task repeats the whole first-time setup.
    gfx_frame = {};
    gfx_task_costs = {};
}
