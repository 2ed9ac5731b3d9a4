// Reference scenes for the software rasteriser, drawn through the renderer
// operations table the way the display-list interpreter drives it (shader
// records, textures, draw state, batches of at most 1024 triangles) into a
// 320 x 240 target. For each scene it prints the pixels the scene left drawn
// (colour or depth changed from the cleared frame), the fragments the frame
// handed to span code, and the picture hash.
//
//   raster_bench [--lean] [scene [repeats]]    scene: a, b, c, d or all (default all, 1)
//
// Without --lean, 32-bit bilinear draws stay off the lean pipelines
// (ZUL_BIL64 "0") so that the general one takes them; --lean lets the lean
// pipelines take every draw the pipeline choice gives them.
//
// Every scene is one frame, drawn `repeats` times; the figures are those of
// the last frame. The scenes come from a fixed generator, so the output is
// the same on every run of the same program. The renderer worker draws with
// the caller unless TAMSEL_THREADS=1; the pictures are the same either way,
// and standard error tells how many jobs the worker took in each scene.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gfx/gfx_batch.h"
#include "gfx/soft/soft_arena.h"
#include "gfx/soft/soft_backend.h"
#include "gfx/soft/soft_batch.h"
#include "gfx/soft/soft_setup.h"
#include "gfx/soft/soft_shader.h"
#include "gfx/soft/soft_worker.h"

namespace {

const s32 W = 320, H = 240;

// A linear congruential generator: the scenes are the same on every run.
struct Random {
    u32 state;
    u32 next() {
        state = state * 1664525u + 1013904223u;
        return state;
    }
    float unit() { return (float)(next() >> 8) * (1.0f / 16777216.0f); }  // [0, 1)
    float range(float lo, float hi) { return lo + (hi - lo) * unit(); }
    u32 below(u32 n) { return (u32)(((u64)next() * n) >> 32); }
    u8 byte(u32 lo, u32 hi) { return (u8)(lo + below(hi - lo + 1)); }
};

// The interpreter's own copy of the table.
GfxRendererOps ops;

// Combiner ids: colour and alpha (A - B) * C + D with the input codes 0 zero,
// 1 the first constant input (here the vertex colour), 5 texel 0.
const u32 CC_TEXEL_TIMES_SHADE = 5 | 1 << 6 | 5 << 12 | 1 << 18;
const u32 CC_TEXEL = 5 << 9 | 5 << 21;
const u32 CC_SHADE = 1 << 9 | 1 << 21;

void flush();

// Shader, texture and draw state change between batches only: the batch
// gathered so far is drawn first, as the interpreter does.
void use_shader(u32 cc_id) {
    flush();
    SoftShaderRecord* r = ops.find_shader(cc_id);
    if (r == nullptr)
        ops.new_shader(cc_id);
    else
        ops.load_shader(r);
}

// ---------------------------------------------------------------------------
// Textures, made once and uploaded as the interpreter does: new id, bind,
// sampler, upload.

u32 tex_ground;  // 32 x 32 opaque, 32-bit
u32 tex_glass;   // 64 x 64 with varying alpha, 32-bit
u32 tex_font;    // 64 x 32 glyph cells of 8 x 8, alpha 0 around the glyphs
u32 tex_wall;    // 128 x 64 16-bit texels (kept in that form: above the small-texture limit)

u8 upload_bytes[128 * 64 * 4];

u32 upload(const void* texels, s32 width, s32 height, s32 type) {
    const u32 id = ops.new_texture();
    ops.bind_texture(0, id);
    ops.set_sampler(0, 1, 0, 0);
    ops.upload_texture(texels, width, height, type);
    return id;
}

void make_textures() {
    Random rnd = {0x5EED0001u};
    u8* p = upload_bytes;
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 32; x++, p += 4) {
            const bool mortar = (y % 8) == 0 || ((x + (y / 8) * 4) % 16) == 0;
            const u32 n = rnd.below(40);
            p[0] = (u8)(mortar ? 150 + n : 120 + n * 2);
            p[1] = (u8)(mortar ? 140 + n : 60 + n);
            p[2] = (u8)(mortar ? 130 + n : 40 + n);
            p[3] = 255;
        }
    tex_ground = upload(upload_bytes, 32, 32, GFX_SOFT_TEXELS_RGBA);

    p = upload_bytes;
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++, p += 4) {
            p[0] = (u8)(60 + x * 2);
            p[1] = (u8)(120 + rnd.below(60));
            p[2] = (u8)(250 - y * 2);
            p[3] = (u8)(64 + ((x ^ y) & 31) * 4 + rnd.below(32));
        }
    tex_glass = upload(upload_bytes, 64, 64, GFX_SOFT_TEXELS_RGBA);

    p = upload_bytes;
    u8 glyph[32][8];
    for (auto& g : glyph)
        for (u8& row : g) row = (u8)(rnd.next() >> 24) & 0x7E;
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 64; x++, p += 4) {
            const int cell = (y / 8) * 8 + x / 8;
            const bool on = (y % 8) != 0 && (y % 8) != 7 && (glyph[cell][y % 8] >> (x % 8) & 1);
            p[0] = p[1] = p[2] = 255;
            p[3] = on ? 255 : 0;
        }
    tex_font = upload(upload_bytes, 64, 32, GFX_SOFT_TEXELS_RGBA);

    u16* q = (u16*)upload_bytes;
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 128; x++) {
            const u32 r = 8 + (x >> 3) + rnd.below(4), g = 6 + (y >> 2) + rnd.below(4);
            const u32 b = ((x ^ y) >> 2 & 7) + 10;
            *q++ = (u16)(0x8000u | (b & 31) << 10 | (g & 31) << 5 | (r & 31));
        }
    tex_wall = upload(upload_bytes, 128, 64, GFX_SOFT_TEXELS16);
}

void use_texture(u32 id, bool clamp) {
    flush();
    ops.bind_texture(0, id);
    ops.set_sampler(0, 1, clamp ? 2 : 0, clamp ? 2 : 0);
}

// ---------------------------------------------------------------------------
// The batch: triangles gather until the batch is full or the state changes.

BatchVertex batch[GFX_SOFT_BATCH_MAX * 3];
u32 batch_count;

void flush() {
    if (batch_count == 0) return;
    ops.draw_triangles(batch, batch_count * 3 * (u32)sizeof(BatchVertex), batch_count);
    batch_count = 0;
}

void add(const BatchVertex& a, const BatchVertex& b, const BatchVertex& c) {
    BatchVertex* v = &batch[batch_count * 3];
    v[0] = a;
    v[1] = b;
    v[2] = c;
    if (++batch_count == GFX_SOFT_BATCH_MAX) flush();
}

BatchVertex vertex(float x, float y, float z, float q, float s, float t, u8 r, u8 g, u8 b, u8 a) {
    return BatchVertex{s, t, r, g, b, a, x, y, z, q};
}

// Depth test, depth write, alpha blending; the shader and texture are set by
// the caller.
void state(bool depth_test, bool depth_write, bool blend) {
    flush();
    ops.set_depth_test(depth_test);
    ops.set_depth_write(depth_write);
    ops.set_decal(false);
    ops.set_use_alpha(blend);
}

// A triangle of about the given radius around (cx, cy) at a random depth,
// each vertex with its own 1/w and colour, texture coordinates from a random
// origin at texels_per_pixel texels a pixel.
void small_triangle(Random& rnd, float cx, float cy, float radius, float texels_per_pixel,
                    float tex_size, u8 alpha_lo, u8 alpha_hi) {
    const float z = rnd.range(0.05f, 0.95f);
    const float s0 = rnd.range(0.0f, 4.0f), t0 = rnd.range(0.0f, 4.0f);
    const float turn = rnd.range(0.0f, 6.2831853f);
    BatchVertex v[3];
    for (int i = 0; i < 3; i++) {
        const float angle = turn + 2.0943951f * (float)i + rnd.range(-0.3f, 0.3f);
        const float dx = radius * cosf(angle), dy = radius * sinf(angle);
        // Generator draws outside argument lists, whose order is unspecified.
        const float q = rnd.range(0.6f, 1.0f);
        const float vz = z + rnd.range(-0.02f, 0.02f);
        const u8 r = rnd.byte(128, 255), g = rnd.byte(128, 255), b = rnd.byte(128, 255);
        const u8 a = rnd.byte(alpha_lo, alpha_hi);
        v[i] = vertex(cx + dx, cy + dy, vz, q, s0 + dx * texels_per_pixel / tex_size,
                      t0 + dy * texels_per_pixel / tex_size, r, g, b, a);
    }
    add(v[0], v[1], v[2]);
}

// A screen-aligned quad of w x h pixels at (x, y) showing the texel
// rectangle (u, v) of (tw, th) texels at one texel a pixel.
void quad(float x, float y, float w, float h, float u, float v, float tw, float th, u8 r, u8 g,
          u8 b, u8 a) {
    const BatchVertex p0 = vertex(x, y, 0.0f, 1.0f, u / tw, v / th, r, g, b, a);
    const BatchVertex p1 = vertex(x + w, y, 0.0f, 1.0f, (u + w) / tw, v / th, r, g, b, a);
    const BatchVertex p2 = vertex(x + w, y + h, 0.0f, 1.0f, (u + w) / tw, (v + h) / th, r, g, b, a);
    const BatchVertex p3 = vertex(x, y + h, 0.0f, 1.0f, u / tw, (v + h) / th, r, g, b, a);
    add(p0, p1, p2);
    add(p0, p2, p3);
}

// ---------------------------------------------------------------------------
// The scenes.

// (a) 2,000 small textured, depth-tested, bilinear triangles covering the
// target about three times.
void scene_a() {
    Random rnd = {0xA0000001u};
    state(true, true, false);
    use_shader(CC_TEXEL_TIMES_SHADE);
    use_texture(tex_ground, false);
    for (int i = 0; i < 2000; i++) {
        const float x = rnd.range(0.0f, (float)W), y = rnd.range(0.0f, (float)H);
        const float radius = rnd.range(7.0f, 12.0f);
        small_triangle(rnd, x, y, radius, 1.0f, 32.0f, 255, 255);
    }
    flush();
}

// (b) 200 large alpha-blended textured triangles, depth-tested without depth
// writes.
void scene_b() {
    Random rnd = {0xB0000002u};
    state(true, false, true);
    use_shader(CC_TEXEL_TIMES_SHADE);
    use_texture(tex_glass, false);
    for (int i = 0; i < 200; i++) {
        const float z = rnd.range(0.1f, 0.9f);
        BatchVertex v[3];
        for (BatchVertex& p : v) {
            const float x = rnd.range(-16.0f, W + 16.0f), y = rnd.range(-16.0f, H + 16.0f);
            const float q = rnd.range(0.7f, 1.0f);
            const float s = rnd.range(-2.0f, 2.0f), t = rnd.range(-2.0f, 2.0f);
            const u8 r = rnd.byte(96, 255), g = rnd.byte(96, 255), b = rnd.byte(96, 255);
            const u8 a = rnd.byte(96, 224);
            p = vertex(x, y, z, q, s, t, r, g, b, a);
        }
        add(v[0], v[1], v[2]);
    }
    flush();
}

// (c) A HUD: blended panels, lines of text and opaque icons, all quads on
// whole pixels without depth.
void scene_c() {
    Random rnd = {0xC0000003u};
    // Panels: the translucent texture under the status lines.
    state(false, false, true);
    use_shader(CC_TEXEL_TIMES_SHADE);
    use_texture(tex_glass, false);
    quad(8, 8, 304, 40, 0, 0, 64, 64, 90, 110, 200, 160);
    quad(8, 192, 304, 40, 0, 0, 64, 64, 200, 110, 90, 160);
    quad(232, 60, 80, 120, 0, 0, 64, 64, 120, 200, 120, 128);
    // Text: eight lines of glyphs, shaded by the text colour.
    use_texture(tex_font, false);
    const float lines_y[8] = {14, 24, 34, 198, 208, 218, 70, 80};
    for (int line = 0; line < 8; line++) {
        const u8 r = rnd.byte(160, 255), g = rnd.byte(160, 255), b = rnd.byte(60, 255);
        const int count = line < 6 ? 36 : 8;
        const float x0 = line < 6 ? 14.0f : 240.0f;
        for (int k = 0; k < count; k++) {
            const u32 cell = rnd.below(32);
            quad(x0 + 8.0f * (float)k, lines_y[line], 8, 8, (float)(cell % 8 * 8),
                 (float)(cell / 8 * 8), 64, 32, r, g, b, 255);
        }
    }
    // Icons: opaque, the texel alone.
    state(false, false, false);
    use_shader(CC_TEXEL);
    use_texture(tex_ground, false);
    for (int k = 0; k < 6; k++)
        quad(240.0f + (float)(k % 2) * 36.0f, 100.0f + (float)(k / 2) * 26.0f, 32, 24, 0, 0, 32,
             32, 255, 255, 255, 255);
    flush();
}

// (d) A mix of the common modes in runs of 40 triangles: textured opaque,
// untextured Gouraud, textured blended, clamped 16-bit texels alone, 32-bit
// texels alone.
void scene_d() {
    Random rnd = {0xD0000004u};
    for (int run = 0; run < 20; run++) {
        const int mode = run % 5;
        float tex_size = 32.0f;
        u8 alpha_lo = 255;
        switch (mode) {
        case 0:
            state(true, true, false);
            use_shader(CC_TEXEL_TIMES_SHADE);
            use_texture(tex_ground, false);
            break;
        case 1:
            state(true, true, false);
            use_shader(CC_SHADE);
            break;
        case 2:
            state(true, false, true);
            use_shader(CC_TEXEL_TIMES_SHADE);
            use_texture(tex_glass, false);
            tex_size = 64.0f;
            alpha_lo = 96;
            break;
        case 3:
            state(true, true, false);
            use_shader(CC_TEXEL);
            use_texture(tex_wall, true);
            tex_size = 128.0f;
            break;
        default:
            state(true, true, false);
            use_shader(CC_TEXEL);
            use_texture(tex_ground, false);
            break;
        }
        for (int i = 0; i < 40; i++) {
            const float x = rnd.range(0.0f, (float)W), y = rnd.range(0.0f, (float)H);
            const float radius = rnd.range(8.0f, 24.0f);
            small_triangle(rnd, x, y, radius, 0.75f, tex_size, alpha_lo, 255);
        }
    }
    flush();
}

struct Scene {
    const char* name;
    void (*draw)();
};
const Scene scenes[] = {{"a", scene_a}, {"b", scene_b}, {"c", scene_c}, {"d", scene_d}};

// One frame of the scene, as the interpreter frames it, through the frame
// end and its passes (the crack filler of the scene among them).
void draw_frame(const Scene& scene) {
    ops.start_frame();
    ops.set_viewport(0, 0, W, H);
    ops.set_scissor(0, 0, W, H);
    scene.draw();
    ops.end_frame();
}

// The picture as the interpreter takes it after the frame end.
void report(const Scene& scene, u64 fragments) {
    s32 width = 0, height = 0, depth_width = 0, depth_height = 0;
    const u32* colour = gfx_soft_get_picture(&width, &height);
    const u16* depth = gfx_soft_depth_target(&depth_width, &depth_height);
    if (colour == nullptr || depth == nullptr || depth_width != width || depth_height != height) {
        fprintf(stderr, "raster_bench: no picture\n");
        exit(1);
    }
    const u32 count = (u32)width * (u32)height;
    u32 drawn = 0;
    for (u32 i = 0; i < count; i++) drawn += colour[i] != 0 || depth[i] != 0xFFFF;
    printf("scene %s: pixels %u fragments %llu hash %08x\n", scene.name, drawn,
           (unsigned long long)fragments, gfx_soft_frame_hash(colour, count));
    // The renderer worker's part, on standard error so that the pictures'
    // lines stay the same with the worker on and off.
    if (gfx_worker_is_on()) {
        static u32 stolen_before = 0;
        u32 jobs = 0;
        gfx_worker_take_stats(&jobs, nullptr);
        const u32 stolen = gfx_worker_stolen_count();
        fprintf(stderr, "[bench] scene %s: worker %u jobs, %u run by the caller\n", scene.name, jobs,
                stolen - stolen_before);
        stolen_before = stolen;
    }
}

int usage() {
    fprintf(stderr, "usage: raster_bench [--lean] [a|b|c|d|all [repeats]]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const bool lean = argc > 1 && strcmp(argv[1], "--lean") == 0;
    if (lean) {
        argc--;
        argv++;
    }
    const char* which = argc > 1 ? argv[1] : "all";
    long repeats = 1;
    if (argc > 2) {
        char* end = nullptr;
        repeats = strtol(argv[2], &end, 10);
        if (end == argv[2] || *end != '\0' || repeats < 1) return usage();
    }
    if (argc > 3) return usage();
    bool known = strcmp(which, "all") == 0;
    for (const Scene& s : scenes) known |= strcmp(which, s.name) == 0;
    if (!known) return usage();

    // Draws that reach a part of the rasteriser not there yet must stop the
    // program rather than be skipped.
    // Drawing threads run with flush-to-zero, as in the game program; the
    // renderer worker inherits the mode and checks it.
    port_fpu_enable_flush_to_zero();
    unsetenv("PORT_SOFT_STUBS");
    if (!lean) setenv("ZUL_BIL64", "0", 1);

    ops = gfx_soft_renderer_ops;
    gfx_soft_set_target_size(W, H, W, H);
    ops.init();
    make_textures();

    for (const Scene& s : scenes) {
        if (strcmp(which, "all") != 0 && strcmp(which, s.name) != 0) continue;
        u64 fragments = 0;
        for (long r = 0; r < repeats; r++) {
            const u64 before = gfx_soft_fragments;
            draw_frame(s);
            fragments = gfx_soft_fragments - before;
        }
        report(s, fragments);
    }
    return 0;
}
