// Triangle batches, the drain and the pick diagnostics.
#include "gfx/soft/soft_batch.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gfx/gfx_frame.h"
#include "gfx/gfx_log.h"
#include "gfx/soft/soft_2d.h"
#include "gfx/soft/soft_arena.h"
#include "gfx/soft/soft_backend.h"
#include "gfx/soft/soft_bands.h"
#include "gfx/soft/soft_choice.h"
#include "gfx/soft/soft_drainstat.h"
#include "gfx/soft/soft_fbfx.h"
#include "gfx/soft/soft_hfx.h"
#include "gfx/soft/soft_setup.h"
#include "gfx/soft/soft_shader.h"
#include "gfx/soft/soft_sky_defer.h"
#include "gfx/soft/soft_worker.h"

// Raised by batch_draw_one just for the first setup of a marked triangle and lowered again before
// a second one. The common path of gfx_soft_draw_triangles clears it up front.
u8 gfx_soft_blend_twice = 0;
u8 gfx_soft_blend_twice_taken = 0;
u8 gfx_soft_batch_queues = 0;
// One byte per triangle of the batch, indexed by triangle and not by vertex. Null means no
// triangle is marked, which the common path requires.
const u8* gfx_soft_blend_twice_bytes = nullptr;
s32 gfx_soft_deferred_count = 0;
SoftPickState gfx_soft_pick = {-1, 0, 0, 0};
// Set once per texture id, so picking the same texture again does not write its picture again.
u8 gfx_soft_pick_dumped[4096];

static_assert(sizeof(gfx_soft_pick_dumped) == GFX_SOFT_TEXTURE_IDS);

// Batch switches, -1 until read.
s32 gfx_soft_band_chunk_rows = -1;  // YK_BATCHBAND: 0 off, 1000 automatic
// 1 leaves the queue filled at the end of a batch so that later batches add to it, 0 drains it
// there, and 2 drains it only while gfx_auto_flag is 0.
static s32 batch_band_carry = -1;   // YK_BANDCARRY: 0, 1, 2 automatic
static s32 batch_stream = -1;       // YK_STREAMDRAW: 0, 1, 2 automatic
u8 gfx_soft_batch_streams = 0;      // streaming byte of the current batch

// Must equal BAND_AUTOMATIC in soft_bands.cpp, because bands_run tests the same
// gfx_soft_band_chunk_rows against that value.
enum { BATCH_AUTOMATIC_ROWS = 1000 };

// Each variable is read once and cached. Unset or empty selects the default, and a value starting
// with 'a' selects automatic.
static void batch_read_switches() {
    if (gfx_soft_band_chunk_rows < 0) {
        const char* v = port_getenv("YK_BATCHBAND");
        if (v == nullptr || v[0] == '\0')
            gfx_soft_band_chunk_rows = 8;
        else if (v[0] == 'a')
            gfx_soft_band_chunk_rows = BATCH_AUTOMATIC_ROWS;
        else {
            long n = strtol(v, nullptr, 10);
            // Negative input becomes 0, since a negative cache value would mean unread. "16" gives
            // 16 rows, "-3" gives 0, and text without digits also gives 0, which turns queueing
            // off.
            gfx_soft_band_chunk_rows = n < 0 ? 0 : n > 0x7FFFFFFF ? 0x7FFFFFFF : (s32)n;
        }
    }
    if (batch_band_carry < 0) {
        const char* v = port_getenv("YK_BANDCARRY");
        if (v == nullptr || v[0] == '\0')
            batch_band_carry = 1;
        else if (v[0] == 'a')
            batch_band_carry = 2;
        else
            batch_band_carry = strtol(v, nullptr, 10) != 0 ? 1 : 0;
    }
    if (batch_stream < 0) {
        const char* v = port_getenv("YK_STREAMDRAW");
        if (v == nullptr || v[0] == '\0')
            batch_stream = 1;
        else if (v[0] == 'a')
            batch_stream = 2;
        else
            batch_stream = strtol(v, nullptr, 10) != 0 ? 1 : 0;
    }
}

static void batch_read_pick() {
    if (gfx_soft_pick.on >= 0) return;
    const char* v = port_getenv("ZUL_PICK");
    int x = 0, y = 0;
    // Both numbers are needed: "120,80" turns picking on, "120" leaves it off. The result is
    // cached either way, so the variable is parsed once.
    gfx_soft_pick.on = (v != nullptr && sscanf(v, "%d,%d", &x, &y) == 2) ? 1 : 0;
    gfx_soft_pick.x = x;
    gfx_soft_pick.y = y;
}

bool gfx_soft_pick_active() {
    batch_read_pick();
    return gfx_soft_pick.on > 0;
}

// ---------------------------------------------------------------------------
// Drain

void gfx_soft_run_queued(s32 reason) {
    // A started streaming job has to be stopped and joined even with nothing queued, because it
    // may still be waiting on the worker for more draws.
    if (gfx_soft_queue.queued_count == 0 && !gfx_soft_queue.stream_started) return;
    // Latched so that begin and end stay paired even if the switch changes during the drain.
    const bool timed = gfx_soft_drain_stats.enabled != 0;
    if (timed) gfx_soft_drainstat_begin(reason);
    gfx_soft_run_bands();
    if (timed) gfx_soft_drainstat_end();
}

void gfx_soft_flush_queued() {
    // The queued triangles go first, so the deferred draws land after them.
    gfx_soft_run_queued(2471);
    gfx_soft_deferred_draw_all();
}

void gfx_soft_flush_effects_using(const void* texels) {
    // The queue is run without asking which texels its draws read; only the deferred draws are
    // checked against the given texels.
    gfx_soft_run_queued(2510);
    if (gfx_soft_deferred_count > 0 && gfx_soft_deferred_uses(texels)) gfx_soft_flush_queued();
}

void gfx_soft_flush_half_res() {
    gfx_soft_run_queued(299);
    if (!gfx_soft_hfx_active) return;
    // Lowered before the flush and the resolve, so a nested call returns at the test above instead
    // of resolving twice.
    gfx_soft_hfx_active = 0;
    if (gfx_soft_deferred_count > 0) gfx_soft_flush_queued();
    gfx_soft_hfx_resolve();
}

// Finishes pending work in a fixed order: queued triangles, deferred draws, then the
// half-resolution picture. A step with nothing pending is skipped, and repeated queue runs return
// at once.
void gfx_soft_drain(s32 reason) {
    gfx_soft_run_queued(reason);
    if (gfx_soft_deferred_count > 0) gfx_soft_flush_queued();
    if (gfx_soft_hfx_active) gfx_soft_flush_half_res();
}

// ---------------------------------------------------------------------------
// Pick diagnostics

int gfx_soft_write_texture_ppm(const char* path, u32 id) {
    if (id == 0 || id >= GFX_SOFT_TEXTURE_IDS) return 0;
    const TextureArenaEntry* e = &gfx_soft_textures[id];
    if (!e->valid || e->texels == nullptr || e->width <= 0 || e->height <= 0) return 0;
    return gfx_soft_write_picture_file(path, GFX_SOFT_PPM_RGB, e->texels, e->texels16, e->width,
                                       e->height);
}

static void batch_dump_texture(u32 id) {
    if (id == 0 || id >= GFX_SOFT_TEXTURE_IDS || gfx_soft_pick_dumped[id]) return;
    if (!gfx_soft_textures[id].valid) return;
    // Marked before the folder is looked up, so a texture is tried once even when ZUL_DUMP is
    // unset or the write fails. An entry that is not yet valid stays unmarked and can be dumped
    // later.
    gfx_soft_pick_dumped[id] = 1;
    const char* folder = port_getenv("ZUL_DUMP");
    if (folder == nullptr || folder[0] == '\0') return;
    char path[1024];
    // A name that does not fit is skipped: cut, it would name another file.
    const int n = snprintf(path, sizeof(path), "%s/pick_tex_%u.ppm", folder, id);
    // snprintf returns the full length without the terminator: 1023 still fits, 1024 is already
    // cut.
    if (n <= 0 || n >= (int)sizeof(path)) return;
    gfx_soft_write_texture_ppm(path, id);  // a file that cannot be opened is skipped
}

static void batch_report_pick(const BatchVertex* v, u32 before, u32 after) {
    const u32 id = gfx_soft_texture_slots.id[0];
    const TextureArenaEntry* e = (id < GFX_SOFT_TEXTURE_IDS) ? &gfx_soft_textures[id] : nullptr;
    TextureArenaEntry none = {};
    // An id beyond the table is logged from a zeroed entry, as a 0x0 texture, and
    // batch_dump_texture then rejects it.
    if (e == nullptr) e = &none;
    gfx_log("  PICK (%d,%d) %08X -> %08X  tex %u %dx%d%s wrap %d/%d bilin %d (scr %.1f uvc %.1f) "
            "detail %u/%d  uv (%.3f,%.3f) (%.3f,%.3f) (%.3f,%.3f)\n",
            gfx_soft_pick.x, gfx_soft_pick.y, before, after, id, e->width, e->height,
            e->texels16 ? " 16b" : "", (int)e->clamp_s, (int)e->clamp_t, gfx_soft_pick.bilinear,
            0.0, 0.0, gfx_soft_detail.id, gfx_soft_detail.enable, v[0].s, v[0].t, v[1].s, v[1].t,
            v[2].s, v[2].t);
    batch_dump_texture(id);
}

// ---------------------------------------------------------------------------
// Batches

// Sets one triangle up; a blend-twice triangle that the setup did not take
// itself is set up a second time without the mark.
static void batch_draw_one(SoftSetupDraw* draw, const BatchVertex* v, u8 twice) {
    if (twice) {
        gfx_soft_blend_twice = 1;
        gfx_soft_setup_triangle_drawn(draw, &v[0], &v[1], &v[2]);
        gfx_soft_blend_twice = 0;
        if (!gfx_soft_blend_twice_taken) gfx_soft_setup_triangle_drawn(draw, &v[0], &v[1], &v[2]);
    } else {
        gfx_soft_blend_twice = 0;
        gfx_soft_setup_triangle_drawn(draw, &v[0], &v[1], &v[2]);
    }
}

void gfx_soft_draw_triangles(const BatchVertex* vertices, u32 bytes, u32 count) {
    const u32 start = gfx_now_us();
    SoftFrameState* F = &gfx_soft_frame;
    const SoftCurrentTarget* t = &gfx_soft_current;

    // The pending clear must happen before the first triangle reaches the main picture, or it
    // would wipe that triangle. The test compares colour buffers, not target numbers.
    if (t->colour == gfx_soft_targets.target[GFX_SOFT_MAIN].colour && F->clear_pending)
        gfx_soft_clear_picture();
    if (!gfx_soft_targets.same_size) {
        if (t->scene_phase) {
            F->scene_in_second = 1;
            gfx_soft_targets.second_known_clear = 0;
        } else {
            F->main_drawn_outside_scene = 1;
        }
    }
    if (t->scene_phase && gfx_soft_draw_state.depth_write && !gfx_soft_sky_clip.active)
        F->crack_fill_pending = 1;

    const bool picking = gfx_soft_pick_active();
    // Earlier queued and deferred work must land first; otherwise its pixels could appear between
    // the two reads and be blamed on the wrong triangle.
    if (picking) gfx_soft_drain(3721);

    // This also starts the worker, so it has to come before gfx_worker_is_on is asked below.
    if (gfx_soft_band_switches.split_min_pixels < 0) gfx_soft_split_setup();
    batch_read_switches();
    // While picking every triangle is drawn before the pixel is read again:
    // nothing is queued.
    const bool queue = !picking && !gfx_soft_hud_flag && gfx_soft_band_chunk_rows != 0 &&
                       (gfx_soft_band_chunk_rows != BATCH_AUTOMATIC_ROWS || gfx_auto_flag != 0) &&
                       gfx_worker_is_on();
    if (queue) {
        gfx_soft_batch_queues = 1;
        gfx_soft_batch_streams = batch_stream == 2 ? gfx_auto_flag != 0 : (u8)batch_stream;
    } else {
        gfx_soft_batch_queues = 0;
        gfx_soft_batch_streams = 0;
        // This batch draws its triangles at once, so those queued by earlier batches must be drawn
        // first to keep the drawing order.
        gfx_soft_run_queued(3727);
    }

    // The state is the same for every triangle of the batch: its part of
    // the setup is worked out once.
    SoftSetupDraw draw;
    gfx_soft_setup_draw(&draw);
    const u8* twice = gfx_soft_blend_twice_bytes;
    if (!picking && !gfx_soft_sky_clip.active && twice == nullptr) {
        // The common batch: each triangle set up once, as it is.
        gfx_soft_blend_twice = 0;
        draw.route_quiet = gfx_soft_route_quiet();
        gfx_soft_setup_row_choice(&draw);
        const BatchVertex* const end = vertices + 3 * count;
        for (const BatchVertex* v = vertices; v != end; v += 3) {
            // Tested before each triangle because the choice may be set already or become set
            // during a setup call.
            if (__builtin_expect(draw.row_choice != nullptr, 0)) {
                // Once set the row choice holds to the batch's end: the row
                // route changes no choice and leaves the batch quiet.
                for (; v != end; v += 3) gfx_soft_setup_triangle_row(&draw, &v[0], &v[1], &v[2]);
                // The inner loop has left v at end; without the break the outer step would move v
                // past it and the loop would miss its stop.
                break;
            }
            gfx_soft_setup_triangle_drawn(&draw, &v[0], &v[1], &v[2]);
        }
    } else {
        for (u32 i = 0; i < count; i++) {
            const BatchVertex* v = &vertices[i * 3];
            BatchVertex halved[3];
            if (gfx_soft_sky_clip.active) {
                for (int k = 0; k < 3; k++) {
                    // Works on a copy, so the caller's vertices stay as they are. Only x and y are
                    // halved: (320, 200) becomes (160, 100).
                    halved[k] = v[k];
                    halved[k].x = v[k].x * 0.5f;
                    halved[k].y = v[k].y * 0.5f;
                }
                v = halved;
            }
            // The picked pixel is read before and after the draw.
            const bool watch = picking && gfx_soft_pick.x >= 0 && gfx_soft_pick.y >= 0 &&
                               gfx_soft_pick.x < t->width && gfx_soft_pick.y < t->height &&
                               t->colour != nullptr && t->depth != nullptr;
            u32 colour_before = 0;
            u16 depth_before = 0;
            // Rows are t->width pixels apart: at width 320, pixel (5, 2) is index 645. The range
            // tests in watch keep the index inside the picture.
            const u32 at = watch ? (u32)gfx_soft_pick.y * (u32)t->width + (u32)gfx_soft_pick.x : 0;
            if (watch) {
                colour_before = t->colour[at];
                depth_before = t->depth[at];
            }
            // twice can be null here, since picking or the sky clip alone also leads to this path.
            batch_draw_one(&draw, v, twice != nullptr && twice[i] != 0);
            if (watch) {
                const u32 colour_after = t->colour[at];
                // A change of depth alone is reported too, and then both logged colours are equal.
                if (colour_after != colour_before || t->depth[at] != depth_before)
                    batch_report_pick(v, colour_before, colour_after);
            }
        }
    }

    // Pixels of queued triangles are added separately by gfx_soft_run_bands when they are drained.
    gfx_soft_fragments += draw.fragments;
    if (batch_band_carry == 0 || (batch_band_carry == 2 && gfx_auto_flag == 0))
        gfx_soft_run_queued(3760);
    gfx_soft_batch_queues = 0;
    gfx_soft_batch_streams = 0;

    // The time includes any drain run inside the batch, so triangles carried over from earlier
    // batches are charged to the batch that drains them.
    gfx_task_costs.cost[t->scene_phase == 1 ? GFX_COST_3D : GFX_COST_2D] += gfx_now_us() - start;
}
