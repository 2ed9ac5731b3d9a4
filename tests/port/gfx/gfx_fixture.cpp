// The recording renderer and the interpreter tests' fixture.
#include "gfx_fixture.h"

#include <cstring>

#include "gfx/gfx_batch.h"
#include "gfx/gfx_log.h"
#include "gfx/soft/soft_shader.h"

// Stands in for a real renderer under the interpreter: operations in the table turn calls into
// text lines, or keep copies of texels and vertices, in globals that a test reads afterwards.
// SetUp clears the recordings and the interpreter's state, then starts the interpreter on that
// table, so it has to run before a list is walked. The last functions write matrices, vertices and
// two linked display lists into game RAM, ready to be drawn as a frame.
std::vector<std::string> gfx_recorded;
std::vector<uint32_t> gfx_marks;
int gfx_recorder_known_shaders = 0;
std::vector<uint8_t> gfx_uploaded;
std::vector<BatchVertex> gfx_drawn;
uint8_t gfx_recorder_uses[2] = {0, 0};

namespace {

void rec(const std::string& line) { gfx_recorded.push_back(line); }
std::string n(long v) { return std::to_string(v); }

// Shader records by id: find answers only ids created before.
SoftShaderRecord shaders[64];
// Counts records created since SetUp, not slots in use, so it can pass 64.
int shader_count = 0;

int rz() { return 1; }
void runload(SoftShaderRecord* r) { rec("unload_shader"); }
void rload(SoftShaderRecord* r) { rec("load_shader " + n(r ? (long)r->cc_id : -1)); }
// Slots are reused in a ring: the 65th record overwrites slot 0, and pointers to the first record
// then see the new id.
SoftShaderRecord* rnew(u32 id) {
    rec("new_shader " + n(id));
    SoftShaderRecord* r = &shaders[shader_count++ % 64];
    r->cc_id = id;
    gfx_recorder_known_shaders = shader_count;
    return r;
}
SoftShaderRecord* rfind(u32 id) {
    for (int i = 0; i < shader_count && i < 64; i++)
        if (shaders[i].cc_id == id) return &shaders[i];
    return nullptr;
}
void rinfo(SoftShaderRecord*, u8* inputs, u8* uses) {
    *inputs = 0;
    uses[0] = gfx_recorder_uses[0];
    uses[1] = gfx_recorder_uses[1];
}
u32 texture_ids = 0;
// Ids start at 1 in each test, so 0 is never handed out unless the counter wraps.
u32 rnewtex() {
    rec("new_texture");
    return ++texture_ids;
}
void rbind(u32 slot, u32 id) { rec("bind " + n(slot) + " " + n(id)); }
void rupload(const void* texels, s32 w, s32 h, s32 kind) {
    rec("upload " + n(w) + " " + n(h) + " " + n(kind));
    const uint8_t* p = (const uint8_t*)texels;
    // Kind 3 takes 4 bytes a texel, other kinds 2: a 32 x 32 upload of kind 3 keeps 4096 bytes.
    gfx_uploaded.assign(p, p + (size_t)w * h * (kind == 3 ? 4 : 2));
}
void rsampler(u32 slot, u8 linear, u32 s, u32 t) {
    rec("sampler " + n(slot) + " " + n(linear) + " " + n(s) + " " + n(t));
}
void rdepth_test(bool on) { rec("depth_test " + n(on)); }
void rdepth_write(bool on) { rec("depth_write " + n(on)); }
void rdecal(bool on) { rec("decal " + n(on)); }
void rviewport(s32 x, s32 y, s32 w, s32 h) { rec("viewport " + n(x) + " " + n(y) + " " + n(w) + " " + n(h)); }
void rscissor(s32 x, s32 y, s32 w, s32 h) { rec("scissor " + n(x) + " " + n(y) + " " + n(w) + " " + n(h)); }
void ruse_alpha(bool on) { rec("use_alpha " + n(on)); }
// The count is in triangles, so three vertices each are appended; successive draws accumulate
// until the next SetUp.
void rdraw(const BatchVertex* v, u32, u32 count) {
    rec("draw " + n(count));
    gfx_drawn.insert(gfx_drawn.end(), v, v + 3 * count);
}
void rinit() { rec("init"); }
void rresize() { rec("resize"); }
void rstart() { rec("start_frame"); }
void rend() { rec("end_frame"); }
void rfinish() { rec("finish"); }

GfxStep mark_handler(const DisplayListCommand& c, const DisplayListCommand**) {
    gfx_marks.push_back(c.w1);
    return GFX_NEXT;
}

}  // namespace

// Entries match the members of GfxRendererOps by position. Several share a signature, so swapping
// two of those would still compile.
const GfxRendererOps gfx_recording_ops = {
    rz,      runload,    rload,        rnew,   rfind,     rinfo,      rnewtex,    rbind,
    rupload, rsampler,   rdepth_test,  rdepth_write, rdecal, rviewport, rscissor, ruse_alpha,
    rdraw,   rinit,      rresize,      rstart, rend,      rfinish,
};

void GfxTest::SetUp() {
    // The two-texture planners and the HUD state are still placeholders.
    setenv("PORT_SOFT_STUBS", "1", 1);
    port_map_game_ram();
    // Clears 0x80200000 to 0x802FFFFF, which holds the lists and records but not the images at
    // FRAME_FB and FRAME_ZB.
    memset(port_ram_ptr(LIST_A), 0, 0x100000);
    // Switch values are cached, so they are dropped here for the variable set above to be read.
    gfx_switches_forget();
    gfx_frame_forget();
    gfx_rdp = {};
    gfx_geo = {};
    gfx_view = {};
    gfx_load_slots = {};
    gfx_ram_fill_pixels = 0;
    gfx_recorded.clear();
    gfx_marks.clear();
    shader_count = 0;
    texture_ids = 0;
    gfx_uploaded.clear();
    gfx_drawn.clear();
    gfx_recorder_uses[0] = gfx_recorder_uses[1] = 0;
    gfx_dl_table[MARK_OP] = mark_handler;
    gfx_init(&gfx_window_ops, &gfx_recording_ops, "test", 1);
    // Drops whatever gfx_init recorded, so a test sees only calls made after the setup.
    gfx_recorded.clear();
}

// Puts the handler of the neighbouring opcode 0x21 in the marker's place, so marks stop with the
// test.
void GfxTest::TearDown() { gfx_dl_table[MARK_OP] = gfx_dl_table[0x21]; }

void GfxTest::run_frame(uint32_t address) {
    gfx_start_frame(&gfx_task_costs);
    gfx_run(address);
    gfx_end_frame();
}

void GfxTest::walk(uint32_t address) {
    gfx_dl_task_reset();
    gfx_run_dl((const DisplayListCommand*)port_ram_ptr(address));
}

// The triangle stage of the interpreter is not written yet: the stand-in
// projects the three vertices with the interpreter's viewport, as the batch
// vertices are defined, and hands the triangle to the renderer's draw
// operation with a shade-only combiner.
static const u32 SHADE_ONLY = 4u << 9 | 4u << 21;  // colour and alpha: shade

GfxStep gfx_stand_in_triangle(const DisplayListCommand& c, const DisplayListCommand**) {
    const GfxRendererOps* r = gfx_frame.renderer;
    if (gfx_view.changed) {
        const s16* v = gfx_view.viewport;
        const s16* s = gfx_view.scissor;
        r->set_viewport(v[0], v[1], v[2], v[3]);
        r->set_scissor(s[0], s[1], s[2], s[3]);
        gfx_view.changed = 0;
    }
    r->load_shader(gfx_shader_lookup(SHADE_ONLY));
    // Each index sits one bit up in its byte, that is, doubled: vertex 2 in the top byte is stored
    // as 4.
    u32 index[3] = {c.w0 >> 17 & 0x7F, c.w0 >> 9 & 0x7F, c.w0 >> 1 & 0x7F};
    BatchVertex b[3];
    for (int k = 0; k < 3; k++) {
        const GfxVertex& v = gfx_geo.vertex[index[k]];
        float q = 1.0f / v.clip[3];
        const s16* vp = gfx_view.viewport;
        b[k] = {};
        b[k].x = vp[0] + (0.5f + v.clip[0] * q * 0.5f) * vp[2];
        // Clip y points up and picture y down, hence the minus: y/w of 1 lands on the viewport's
        // top edge, -1 on its bottom.
        b[k].y = vp[1] + (0.5f - v.clip[1] * q * 0.5f) * vp[3];
        b[k].z = v.clip[2] * q * 0.5f + 0.5f;
        b[k].q = q;
        b[k].r = v.r;
        b[k].g = v.g;
        b[k].b = v.b;
        b[k].a = v.a;
    }
    r->draw_triangles(b, sizeof b, 1);
    return GFX_NEXT;
}

static GfxInputVertex frame_vertex(s16 x, s16 y, u32 rgba) {
    return GfxInputVertex{x, y, 0, 0, 0, 0, {(u8)(rgba >> 24), (u8)(rgba >> 16), (u8)(rgba >> 8), (u8)rgba}};
}

void gfx_put_frame_view() {
    // Model units of 1/100: the modelview scales, the projection is the identity.
    float scale[4][4] = {{0.01f, 0, 0, 0}, {0, 0.01f, 0, 0}, {0, 0, 0.01f, 0}, {0, 0, 0, 1}};
    float identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    dl_put_matrix(FRAME_MATRICES, scale);
    dl_put_matrix(FRAME_MATRICES + 64, identity);
    dl_put_viewport(FRAME_VIEWPORT, 576, 432, 511, 584, 432, 511);  // the whole frame
}

void gfx_put_triangle_frame(int k, uint32_t combine_w0, uint32_t combine_w1) {
    gfx_put_frame_view();
    s16 d = (s16)(10 * k);
    // The low byte is 0 for any k, so the XOR leaves alpha alone: in frame 1, 0xFF0000FF becomes
    // 0xEF2030FF.
    u32 c = 0x10203000u * (u32)k;  // alpha stays
    dl_put_vertices(FRAME_VERTS, {
        frame_vertex(-90 + d, -90, 0xFF0000FF ^ c), frame_vertex(-10, -90 + d, 0xFF0000FF),
        frame_vertex(-90, 80, 0xFF0000FF),  // red
        frame_vertex(10, -90, 0x00FF00FF), frame_vertex(90 - d, -90, 0x00FF00FF ^ c),
        frame_vertex(90, 80, 0x00FF00FF),  // green
        frame_vertex(-40, 40 - d, 0x0000FFFF), frame_vertex(40, 40, 0x0000FFFF),
        frame_vertex(0, 90, 0x0000FFFF ^ c),  // blue
    });
    DlAsm a(LIST_A), b(LIST_B);
    // The mask turns 0x80280000 into the offset 0x280000, so segmented address 0x06000000 means
    // FRAME_VERTS.
    a.segment(6, FRAME_VERTS & 0x7FFFFF);
    a.cimg(2, 320, FRAME_FB);
    a.zimg(FRAME_ZB);
    a.viewport(FRAME_VIEWPORT);
    a.scissor(0, 0, 1150, 862);
    if (combine_w0 != 0) a.cmd(combine_w0, combine_w1);
    // Both matrices come before the vertex loads, because vertices are transformed as they are
    // loaded.
    a.mtx(FRAME_MATRICES + 64, G_MTX_PROJECTION | G_MTX_LOAD | G_MTX_NOPUSH);
    a.mtx(FRAME_MATRICES, G_MTX_LOAD | G_MTX_NOPUSH);
    a.vtx(0x06000000, 0, 6);
    a.tri1(0, 1, 2);
    a.tri1(3, 4, 5);
    a.dl(LIST_B);
    a.end();
    // Skips the six vertices of 16 bytes that LIST_A loaded. The blue ones overwrite slots 0 to 2,
    // which is fine only after the red triangle is drawn.
    b.vtx(0x06000000 + 6 * 16, 0, 3);
    b.tri1(0, 1, 2);
    b.end();
}
