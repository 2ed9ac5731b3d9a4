// The display-list walk: one table dispatch per 8-byte command, segments,
// nesting, branches, the runaway guard, the RDP state the commands set and
// the game's marker tags.
//
// Every address a command names is resolved through the segment table (and
// into the task's snapshot when drawing from one) and must lie whole inside
// the game's RAM as lists name it (gfx_window_readable) before anything is
// read there.
#include <cstring>

#include "gfx/gfx_background.h"
#include "gfx/gfx_frame.h"
#include "gfx/gfx_geometry.h"
#include "gfx/gfx_hud.h"
#include "gfx/gfx_interp.h"
#include "gfx/gfx_log.h"
#include "gfx/gfx_ram_images.h"
#include "gfx/gfx_rects.h"
#include "gfx/gfx_switches.h"
#include "gfx/gfx_tiles.h"
#include "gfx/gfx_triangles.h"
#include "gfx/soft/soft_2d.h"
#include "gfx/soft/soft_fbfx.h"
#include "gfx/soft/soft_sky.h"
#include "port_ram.h"

// Shared by the handlers below and kept across nested lists: gfx_run_dl passes a nested call
// nothing but its list pointer, so what a called list sets stays in force for its caller.
GfxRdpState gfx_rdp;
GfxPicture gfx_picture = {320, 240, 320.0f / 240.0f};

enum : u32 {
    GFX_UNRESOLVED_REPORTS = 32,
    GFX_NESTING_REPORTS = 4,
    GFX_SEGMENT_REPORTS = 8,
    GFX_SEGMENT_LOOKUPS = 4,
    GFX_RAM_END = PORT_RAM_BASE + PORT_RAM_SIZE,
};

// ---------------------------------------------------------------------------
// Addresses

static bool gfx_in_ram(u32 address, u32 length) {
    // The sum is made in 64 bits: in 32, an address near the top plus its length could wrap to a
    // small number and pass.
    return address >= PORT_RAM_BASE && (u64)address + length <= GFX_RAM_END;
}

// A segment's base may itself be a segmented address, so the result is looked up again, at most
// four times, which also ends a chain that leads back to itself. Example: with segment 6 at
// 0x80200000, 0x06001000 becomes 0x80201000, and the next round returns it because it is not below
// 0x40000000. A base of 0 counts as a segment not set.
u32 gfx_resolve_segment(u32 address) {
    for (u32 i = 0; i < GFX_SEGMENT_LOOKUPS; i++) {
        if (address == 0 || address >= 0x40000000u || (address >> 24) > 15) return address;
        u32 base = gfx_rdp.segment[address >> 24];
        if (base == 0) return gfx_to_kseg0(address);
        address = base + (address & 0xFFFFFF);
    }
    return address;
}

static u32 gfx_address(u32 w1) { return gfx_snapshot_translate(gfx_resolve_segment(w1)); }

// The counter goes on past the limit but only the first 32 cases are logged. Callers pass the word
// as the command held it, since the segment printed is picked from its top byte.
void gfx_report_unresolved(const char* what, u32 address) {
    if (gfx_rdp.unresolved_reports++ < (s32)GFX_UNRESOLVED_REPORTS)
        gfx_log("gfx: %s to unresolved %08X (rsp seg %08X)\n", what, address, gfx_rdp.segment[address >> 24 & 15]);
}

static inline const DisplayListCommand* gfx_command_at(u32 address) {
    return (const DisplayListCommand*)port_ram_ptr(address);
}

// Keeps the low 32 bits of the host pointer, so range checks on the walk's position rely on RAM
// being mapped where those bits equal the game's address.
static inline u32 gfx_address_of(const void* p) { return (u32)(uintptr_t)p; }

// ---------------------------------------------------------------------------
// Resets

void gfx_dl_task_reset() {
    // The runaway guard counts from here, over the task's lists and the lists they call. Segments,
    // colours and image addresses are not touched.
    gfx_rdp.command_count = 0;
    gfx_rdp.cimg_kind = GFX_CIMG_MAIN;
    gfx_rdp.ucode_load = 0;
    gfx_rdp.draw_state_valid = 0;
    gfx_rdp.clip_ratio = 2;
    gfx_rdp.squashed = 0;
    gfx_rdp.nesting = 0;
    gfx_geometry_task_reset();
    gfx_tiles_task_reset();
}

void gfx_dl_frame_reset() {
    // gfx_resolve_segment reads a zero base as not set, so no address can go through a base left
    // from an earlier frame.
    memset(gfx_rdp.segment, 0, sizeof gfx_rdp.segment);
    gfx_rdp.hud_mode = 0;
    gfx_hud_frame_reset();
}

s32 gfx_aspect_setup() {
    s32 crop = gfx_crop3d_mode();
    // gfx_dl_task_reset clears this flag, so the setup has to come after the reset to have an
    // effect.
    gfx_rdp.squashed = gfx_switch(GFX_SW_JPEGSQUASH) && crop == 0;
    return crop;
}

// ---------------------------------------------------------------------------
// The combiner id

// Input codes of the id: texel 0, texel 1, prim, shade, env, texel 0 alpha
// (N64 8) and the LOD fraction (N64 13); everything else is 0.
static u8 gfx_cc_map(u8 n64) {
    // The results fit in three bits, the room gfx_combiner_pack gives each input. A constant one
    // (6) also maps to 0 and is told apart by the id's top four bits.
    switch (n64) {
    case 1: case 2: case 3: case 4: case 5: return n64;
    case 8: return 6;
    case 13: return 7;
    default: return 0;
    }
}

enum : u8 { CC_ONE = 6, CC_COMBINED = 0, CC_ZERO_C = 31, CC_ALPHA_ZERO = 7, CC_ALPHA_ONE = 6, CC_LOD = 13 };

// Takes the LOD fraction out of the combiner. A cycle computes (a - b) * c + d; where c is the LOD
// fraction, a, b and c are set to their all-ones codes, which read as zero, and only d is left.
// All ones can be ORed in without clearing the field first.
void gfx_combiner_rewrite(u32* w0, u32* w1) {
    // First cycle, colour: 0x1FF from bit 15 covers c (bits 15 to 19) and a (bits 20 to 23); b is
    // the top four bits of the other word.
    if ((*w0 >> 15 & 0x1F) == CC_LOD) {
        *w0 |= 0x1FFu << 15;
        *w1 |= 0xFu << 28;
    }
    // In the alpha c slot the LOD fraction is code 0, not 13. First cycle: c and a lie side by
    // side in bits 9 to 14 of the first word.
    if ((*w0 >> 9 & 7) == 0) {
        *w0 |= 0x3Fu << 9;
        *w1 |= 7u << 12;
    }
    if ((*w0 & 0x1F) == CC_LOD) {
        *w0 |= 0x1FFu;
        *w1 |= 0xFu << 24;
    }
    // In the second cycle alpha's a and c lie in the second word, so this case leaves the first
    // word as it is.
    if ((*w1 >> 18 & 7) == 0) {
        *w1 |= 0x3Fu << 18;
        *w1 |= 7u << 3;
    }
}

// Unpacks both cycles as a, b, c, d of the colour, then a, b, c, d of the alpha. The id describes
// the first cycle alone: eight three-bit codes in bits 0 to 23 and the "is one" flags in bits 28
// to 31. The second cycle shows only in cycles and in pass, which says that it hands the first
// result on unchanged.
u32 gfx_combiner_pack(u32 w0, u32 w1, u8 cycles[2][8], u8* pass) {
    u8* c0 = cycles[0];
    u8* c1 = cycles[1];
    c0[0] = w0 >> 20 & 0xF; c0[1] = w1 >> 28 & 0xF; c0[2] = w0 >> 15 & 0x1F; c0[3] = w1 >> 15 & 7;
    c0[4] = w0 >> 12 & 7;   c0[5] = w1 >> 12 & 7;   c0[6] = w0 >> 9 & 7;     c0[7] = w1 >> 9 & 7;
    c1[0] = w0 >> 5 & 0xF;  c1[1] = w1 >> 24 & 0xF; c1[2] = w0 & 0x1F;       c1[3] = w1 >> 6 & 7;
    c1[4] = w1 >> 21 & 7;   c1[5] = w1 >> 3 & 7;    c1[6] = w1 >> 18 & 7;    c1[7] = w1 & 7;
    u32 id = 0;
    for (int i = 0; i < 8; i++) id |= (u32)gfx_cc_map(c0[i]) << (3 * i);
    // gfx_cc_map turns both a constant one and a zero into 0; without these flags two different
    // combiners would share an id.
    if (c0[0] == CC_ONE) id |= 1u << 28;
    if (c0[4] == CC_ALPHA_ONE) id |= 1u << 29;
    if (c0[3] == CC_ONE) id |= 1u << 30;
    if (c0[7] == CC_ALPHA_ONE) id |= 1u << 31;
    // The colour passes through when d is the combined input and the product drops out, because c
    // is zero or a and b hold the same code.
    bool colour = c1[3] == CC_COMBINED && (c1[2] == CC_ZERO_C || c1[0] == c1[1]);
    bool alpha = (c1[7] == CC_COMBINED && (c1[4] == c1[5] || c1[6] == CC_ALPHA_ZERO)) ||
                 (c1[4] == CC_COMBINED && c1[5] == CC_ALPHA_ZERO && c1[6] == CC_ALPHA_ONE && c1[7] == CC_ALPHA_ZERO);
    *pass = colour && alpha;
    return id;
}

// ---------------------------------------------------------------------------
// Command handlers. Each gets the command (a copy) and the walk's position;
// a branch moves the position and returns GFX_BRANCH.

typedef const DisplayListCommand* Pc;

// Clears the flag and leaves it alone otherwise, so a command that changes nothing cannot hide an
// earlier change.
static inline void gfx_invalidate_if(bool changed) {
    if (changed) gfx_rdp.draw_state_valid = 0;
}

static GfxStep gfx_op_ignored(const DisplayListCommand&, Pc*) { return GFX_NEXT; }

static void gfx_hud_drawing(u8 on) {
    // A repeated marker returns here and so does not break up the triangles gathered so far. On a
    // real change they are flushed first, while the old filter is still set.
    if (gfx_rdp.hud_drawing == on) return;
    gfx_flush_triangles();
    gfx_rdp.hud_drawing = on;
    gfx_soft_set_hud_filter(on);
}

static GfxStep gfx_op_noop(const DisplayListCommand& c, Pc*) {
    // The no-op's second word carries the tag; a value that matches none of the cases has no
    // effect.
    u32 tag = c.w1;
    // Run for its effect on the squashed flag; the crop mode it returns is not needed here.
    if (tag == GFX_TAG_PRER) gfx_aspect_setup();
    if (tag == GFX_TAG_UIIB || tag == GFX_TAG_UIIE) {
        gfx_hud_drawing(tag == GFX_TAG_UIIB);
    } else if (tag == GFX_TAG_MONO) {
        gfx_flush_triangles();
        // The filter takes the primitive and environment colours as they stand at the marker, so
        // the list has to set them before it.
        gfx_soft_mono_filter(gfx_rdp.prim, gfx_rdp.env);
    } else if (tag == GFX_TAG_SKYB || tag == GFX_TAG_SKYE) {
        gfx_flush_triangles();
        gfx_soft_sky_pass(tag == GFX_TAG_SKYB);
    } else if (tag >> 16 == GFX_TAG_HUD_REGION) {
        gfx_hud_region_marker(tag);
    } else if (tag >= GFX_TAG_HUD0 && tag <= GFX_TAG_HUD2) {
        s32 mode = (s32)(tag - GFX_TAG_HUD0);
        // The three tags follow each other, giving modes 0 to 2. Triangles gathered under the old
        // mode are flushed before it changes.
        if (mode != gfx_rdp.hud_mode) gfx_flush_triangles();
        gfx_rdp.hud_mode = mode;
    }
    return GFX_NEXT;
}

static GfxStep gfx_op_vtx(const DisplayListCommand& c, Pc*) {
    // The command names the slot after the last one, not the first: a count of 4 with an end of 12
    // loads slots 8 to 11.
    u32 n = c.w0 >> 12 & 0xFF;
    u32 end = c.w0 >> 1 & 0x7F;
    u32 address = gfx_address(c.w1);
    const GfxInputVertex* src = nullptr;
    // An unreadable source is not skipped here: gfx_load_vertices is still called, with a null
    // pointer.
    if (gfx_range_readable(address, n * sizeof(GfxInputVertex), "G_VTX"))
        src = (const GfxInputVertex*)port_ram_ptr(address);
    gfx_load_vertices(n, end - n, src);
    return GFX_NEXT;
}

static GfxStep gfx_op_modifyvtx(const DisplayListCommand& c, Pc*) {
    gfx_modify_vertex(c.w0 >> 1 & 0x7FFF, c.w0 >> 16 & 0xFF, c.w1);
    return GFX_NEXT;
}

// Clip bits of the cull test: x < -w, x > w, y < -w, y > w, z < -w.
static u32 gfx_cull_bits(const GfxVertex& v) {
    // There is no bit for the far side, so a list beyond it is kept. A comparison with NaN is
    // false and sets no bit.
    float x = v.clip[0], y = v.clip[1], z = v.clip[2], w = v.clip[3];
    return (x < -w) | (x > w) << 1 | (y < -w) << 2 | (y > w) << 3 | (z < -w) << 4;
}

static GfxStep gfx_op_culldl(const DisplayListCommand& c, Pc*) {
    u32 first = c.w0 >> 1 & 0x7FFF, last = c.w1 >> 1 & 0x7FFF;
    // A range outside the vertex buffer, a reversed one or a projection without perspective gives
    // no verdict, and the list is drawn.
    if (first >= GFX_VERTICES || last >= GFX_VERTICES || first > last || !gfx_geo.perspective) return GFX_NEXT;
    u32 all = 0x1F;
    // ANDing the bits leaves one set only if every vertex lies outside the same plane. One vertex
    // off the left (1) and one off the right (2) give 0: the object may span the view and is kept.
    for (u32 i = first; i <= last; i++) all &= gfx_cull_bits(gfx_geo.vertex[i]);
    if (gfx_log_on()) {
        gfx_log("  culldl %u..%u %s\n", first, last, all ? "CULLED" : "kept");
        for (u32 i = first; i <= last; i++) {
            const float* p = gfx_geo.vertex[i].clip;
            gfx_log("    v%u clip %.1f %.1f %.1f w %.1f\n", i, p[0], p[1], p[2], p[3]);
        }
    }
    // Culling ends this list alone; a list that called it goes on after its G_DL.
    return all ? GFX_RETURN : GFX_NEXT;
}

// A branch to `target` (a command's address word): GFX_BRANCH with the
// position moved, or GFX_RETURN when it cannot be followed.
static GfxStep gfx_branch(const char* what, u32 word, Pc* pc) {
    // A value still below 0x40000000 did not resolve to an address. Failure ends the list, unlike
    // a failed call in gfx_op_dl, because what follows a branch is not meant to be run.
    u32 address = gfx_address(word);
    if (address < 0x40000000u || !gfx_window_readable(address, sizeof(DisplayListCommand))) {
        gfx_report_unresolved(what, word);
        return GFX_RETURN;
    }
    *pc = gfx_command_at(address);
    return GFX_BRANCH;
}

// The branch is taken without a depth test, to the address the last G_RDPHALF_1 stored. If that
// command came since the last branch, an address of 0 ends the list; if not, the stored address is
// used again, and 0 makes this command a no-op.
static GfxStep gfx_op_branch_z(const DisplayListCommand&, Pc* pc) {
    if (gfx_rdp.half_pending) {
        gfx_rdp.half_pending = 0;
        if (gfx_rdp.rdp_half == 0) return GFX_RETURN;
    } else if (gfx_rdp.rdp_half == 0) {
        return GFX_NEXT;
    }
    return gfx_branch("G_BRANCH_Z", gfx_rdp.rdp_half, pc);
}

// Indices are stored doubled, one to a byte: 0x00020406 gives 1, 2, 3. Seven bits are kept, so a
// result is at most 127.
static void gfx_triple(u32 word, u32* t) {
    t[0] = word >> 17 & 0x7F;
    t[1] = word >> 9 & 0x7F;
    t[2] = word >> 1 & 0x7F;
}

// Fills tri from the front and returns how many triangles it holds, 0 to 4. Opcodes other than the
// three named ones are decoded as the four-triangle form, so callers must pass triangle commands
// only.
s32 gfx_triangle_command(const DisplayListCommand& c, u32 tri[4][3], u8* blend_twice) {
    u32 op = c.w0 >> 24, w0 = c.w0, w1 = c.w1;
    *blend_twice = 0;
    if (op == G_TRI1) {
        gfx_triple(w0, tri[0]);
        return 1;
    }
    // The same triangle in both halves is meant to blend two times over. With the switch on it
    // comes back once with the flag set; with it off it falls through and counts as two triangles.
    if (op == G_TRI2 && (w0 & 0xFFFFFF) == (w1 & 0xFFFFFF) && gfx_switch(GFX_SW_BLENDTWICE)) {
        gfx_triple(w0, tri[0]);
        *blend_twice = 1;
        return 1;
    }
    if (op == G_TRI2 || op == G_QUAD) {
        gfx_triple(w0, tri[0]);
        gfx_triple(w1, tri[1]);
        return 2;
    }
    // The game's four-triangle command: twelve five-bit indices; the
    // opcode's low four bits are the first index's top bits. A triple with two
    // equal indices is no triangle.
    u32 i[12] = {w0 >> 23 & 31, w0 >> 18 & 31, (w0 >> 15 & 7) * 4 + (w1 >> 30 & 3), w0 >> 10 & 31,
                 w0 >> 5 & 31,  w0 & 31,       w1 >> 25 & 31, w1 >> 20 & 31,
                 w1 >> 15 & 31, w1 >> 10 & 31, w1 >> 5 & 31,  w1 & 31};
    // Skipped triples leave no gaps in tri: if only the second and fourth are real, they land in
    // entries 0 and 1. A command with all indices 0 returns 0.
    s32 n = 0;
    for (int k = 0; k < 12; k += 3) {
        if (i[k] == i[k + 1] || i[k + 1] == i[k + 2] || i[k] == i[k + 2]) continue;
        tri[n][0] = i[k];
        tri[n][1] = i[k + 1];
        tri[n][2] = i[k + 2];
        n++;
    }
    return n;
}

static GfxStep gfx_op_triangles(const DisplayListCommand& c, Pc*) {
    u32 tri[4][3];
    u8 twice = 0;
    s32 n = gfx_triangle_command(c, tri, &twice);
    for (s32 k = 0; k < n; k++) {
        // Raised just around the draw call, so nothing drawn later inherits it.
        gfx_rdp.blend_twice = twice;
        gfx_draw_triangle(tri[k][0], tri[k][1], tri[k][2]);
        gfx_rdp.blend_twice = 0;
    }
    return GFX_NEXT;
}

static GfxStep gfx_op_bg(const DisplayListCommand& c, Pc*) {
    gfx_draw_bg((c.w0 >> 24) == G_BG_COPY, gfx_address(c.w1));
    return GFX_NEXT;
}

static GfxStep gfx_op_texture(const DisplayListCommand& c, Pc*) {
    // The scales are 16-bit fractions: 0x8000 is a half and 0xFFFF just under one. The command's
    // on/off field is not kept.
    gfx_rdp.texture_tile = c.w0 >> 8 & 7;
    gfx_rdp.texture_scale_s = (u16)(c.w1 >> 16);
    gfx_rdp.texture_scale_t = (u16)c.w1;
    return GFX_NEXT;
}

static GfxStep gfx_op_popmtx(const DisplayListCommand& c, Pc*) {
    // The word counts bytes and a matrix takes 64, so 128 pops two.
    gfx_pop_matrix(c.w1 / 64);
    return GFX_NEXT;
}

static GfxStep gfx_op_geometrymode(const DisplayListCommand& c, Pc*) {
    u32 old = gfx_rdp.geometry_mode;
    // The low 24 bits of the first word are the bits to keep, not those to clear; the second
    // word's bits are then set.
    gfx_rdp.geometry_mode = (old & (c.w0 & 0xFFFFFF)) | c.w1;
    // Of the mode bits only depth and culling are part of the draw state; a change to lighting or
    // fog bits alone leaves it valid.
    gfx_invalidate_if(((old ^ gfx_rdp.geometry_mode) & (G_ZBUFFER | G_CULL_FRONT | G_CULL_BACK)) != 0);
    return GFX_NEXT;
}

static GfxStep gfx_op_mtx(const DisplayListCommand& c, Pc*) {
    gfx_load_matrix(c.w0 & 0xFF, gfx_address(c.w1));
    return GFX_NEXT;
}

static void gfx_set_segment(u32 index, u32 value) {
    if (value >= 0xC0000000u) {
        // The sum wraps in 32 bits and in effect flips the top bit: 0xC0200000 becomes 0x40200000.
        // That is high enough for gfx_resolve_segment to take as a final address.
        u32 stored = value + 0x80000000u;
        if (gfx_rdp.segment_reports++ < (s32)GFX_SEGMENT_REPORTS)
            gfx_log("gfx: segment %u base %08X is a physical form: %08X used\n", index, value, stored);
        value = stored;
    }
    gfx_rdp.segment[index] = value;
}

static GfxStep gfx_op_moveword(const DisplayListCommand& c, Pc*) {
    u32 index = c.w0 >> 16 & 0xFF, offset = c.w0 & 0xFFFF;
    switch (index) {
    case G_MW_NUMLIGHT: gfx_set_light_count(c.w1 / 48); break;
    case G_MW_CLIP:
        // A ratio outside 1 to 6, or another offset, leaves the current one in force.
        if (offset == 4 && (c.w1 & 0xFFFF) >= 1 && (c.w1 & 0xFFFF) <= 6) gfx_rdp.clip_ratio = (s32)(c.w1 & 0xFFFF);
        break;
    // The offset counts bytes in a table of words: 24 means segment 6.
    case G_MW_SEGMENT: gfx_set_segment(offset / 4 & 15, c.w1); break;
    case G_MW_FOG: {
        s16 m = (s16)(c.w1 >> 16), o = (s16)c.w1;
        // Flushed before the new values are stored, so triangles already gathered keep the fog
        // they were sent with.
        if (m != gfx_rdp.fog_multiplier || o != gfx_rdp.fog_offset) gfx_flush_triangles();
        gfx_rdp.fog_multiplier = m;
        gfx_rdp.fog_offset = o;
        break;
    }
    case G_MW_COEFFS: gfx_set_coefficients(offset, c.w1); break;
    default: break;
    }
    return GFX_NEXT;
}

static void gfx_apply_stored_scissor();

static GfxStep gfx_op_movemem(const DisplayListCommand& c, Pc*) {
    u32 index = c.w0 & 0xFF;
    u32 address = gfx_address(c.w1);
    if (address < 0x40000000u) return GFX_NEXT;
    switch (index) {
    case G_MV_VIEWPORT:
        // While the target is an image in RAM the viewport is only stored; gfx_op_setcimg applies
        // it when drawing returns to the picture or the depth image.
        if (!gfx_range_readable(address, sizeof gfx_rdp.viewport_raw, "G_MOVEMEM viewport")) break;
        memcpy(gfx_rdp.viewport_raw, port_ram_ptr(address), sizeof gfx_rdp.viewport_raw);
        if (gfx_rdp.cimg_kind == GFX_CIMG_MAIN || gfx_rdp.cimg_kind == GFX_CIMG_DEPTH) gfx_apply_viewport_shifted();
        break;
    // The offset starts at bit 8 in units of eight bytes; shifting by 5 instead of 8 turns it into
    // bytes, so a field of 6 gives 48.
    case G_MV_LIGHT: gfx_load_light(c.w0 >> 5 & 0x3FFF, address); break;
    // Only the address is kept and nothing is read or checked here.
    case G_MV_NORMALS: gfx_geo.normals = address; break;
    default: break;
    }
    return GFX_NEXT;
}

static GfxStep gfx_op_load_ucode(const DisplayListCommand&, Pc*) {
    gfx_rdp.ucode_load = 1;
    return GFX_NEXT;
}

static GfxStep gfx_op_dl(const DisplayListCommand& c, Pc* pc) {
    bool branch = (c.w0 >> 16 & 1) != 0;
    // When the hook returns true the command is dropped, whether call or branch.
    if (gfx_dl_patch_hook()) return GFX_NEXT;
    if (branch) return gfx_branch("G_DL", c.w1, pc);
    u32 address = gfx_address(c.w1);
    if (address < 0x40000000u || !gfx_window_readable(address, sizeof(DisplayListCommand))) {
        // A call that cannot be followed is skipped and the calling list goes on.
        gfx_report_unresolved("G_DL", c.w1);
        return GFX_NEXT;
    }
    // Each nested list is a recursive gfx_run_dl on the host's stack, so this limit also bounds
    // stack use. Branches move the position instead and do not count.
    if (gfx_rdp.nesting >= (s32)GFX_MAX_NESTING) {
        if (gfx_rdp.nesting_reports++ < (s32)GFX_NESTING_REPORTS)
            gfx_log("gfx_run_dl: display list nesting past 18 at %p: call skipped\n", (const void*)*pc);
        return GFX_NEXT;
    }
    gfx_rdp.nesting++;
    gfx_run_dl(gfx_command_at(address));
    gfx_rdp.nesting--;
    return GFX_NEXT;
}

static GfxStep gfx_op_enddl(const DisplayListCommand&, Pc*) { return GFX_RETURN; }

static GfxStep gfx_op_rdphalf_1(const DisplayListCommand& c, Pc*) {
    gfx_rdp.rdp_half = c.w1;
    // Marks the address as fresh for gfx_op_branch_z, which treats a fresh 0 and an old 0
    // differently.
    gfx_rdp.half_pending = 1;
    return GFX_NEXT;
}

// Bits shift .. shift + len - 1 of the mode replaced by the data (which is
// not masked); a field that does not fit the word clears nothing.
static void gfx_set_othermode(u32* mode, u32 w0, u32 data) {
    // The length is stored less one and the shift is counted from the top. A two-bit field at bit
    // 20 comes as length byte 1 and shift byte 10: 32 - 10 - 2 = 20, mask 0x300000.
    s32 len = (s32)(w0 & 0xFF) + 1;
    s32 shift = 32 - (s32)(w0 >> 8 & 0xFF) - len;
    // Shifting a 32-bit value by 32 or more is undefined in C++, so a full-width field gets its
    // mask directly.
    u32 mask = len >= 32 ? 0xFFFFFFFFu : (1u << len) - 1;
    mask = shift >= 0 && shift < 32 ? mask << shift : 0;
    u32 old = *mode;
    *mode = (old & ~mask) | data;
    gfx_invalidate_if(*mode != old);
}

static GfxStep gfx_op_othermode_l(const DisplayListCommand& c, Pc*) {
    gfx_set_othermode(&gfx_rdp.othermode_l, c.w0, c.w1);
    return GFX_NEXT;
}

static GfxStep gfx_op_othermode_h(const DisplayListCommand& c, Pc*) {
    gfx_set_othermode(&gfx_rdp.othermode_h, c.w0, c.w1);
    return GFX_NEXT;
}

// The two commands after a texture rectangle carry its texture start and
// steps; they are consumed whatever their opcodes.
static GfxStep gfx_op_texrect(const DisplayListCommand& c, Pc* pc) {
    // The position still points at the rectangle command itself, so the three commands checked are
    // this one and its two followers.
    u32 here = gfx_address_of(*pc);
    if (!gfx_range_readable(here, 3 * sizeof(DisplayListCommand), "G_TEXRECT")) return GFX_RETURN;
    // Read as bytes, as every command is: the list may start at any byte.
    DisplayListCommand st, steps;
    memcpy(&st, *pc + 1, sizeof st);
    memcpy(&steps, *pc + 2, sizeof steps);
    // Corners are in quarter pixels, and the lower right one comes first in the command. Start and
    // steps are signed, so a texture may start left of its origin or run backwards.
    gfx_texrect(c.w1 >> 12 & 0xFFF, c.w1 & 0xFFF, c.w0 >> 12 & 0xFFF, c.w0 & 0xFFF, c.w1 >> 24 & 7,
                (s16)(st.w1 >> 16), (s16)st.w1, (s16)(steps.w1 >> 16), (s16)steps.w1,
                (c.w0 >> 24) == G_TEXRECTFLIP);
    *pc += 2;
    // The walk adds one more step, so the next command read is the third after the rectangle.
    return GFX_NEXT;
}

static GfxStep gfx_op_setconvert(const DisplayListCommand& c, Pc*) {
    u32 k5 = c.w1 & 0x1FF;
    // Of the conversion constants only this nine-bit one is kept. With bit 8 set it is stored as
    // 255, so the result stays within 0 to 255.
    u32 value = (k5 & 0x100) ? 255 : k5;
    gfx_invalidate_if(value != gfx_rdp.convert_k5);
    gfx_rdp.convert_k5 = value;
    return GFX_NEXT;
}

// Moves an x bound left by 8 quarter pixels, that is two pixels, and stops at 0 instead of
// wrapping: 40 becomes 32 and 5 becomes 0.
static inline u32 gfx_x_bound(u32 x) { return (x > 8 ? x : 8) - 8; }

static void gfx_apply_stored_scissor() {
    const u32* s = gfx_rdp.scissor_raw;
    gfx_apply_scissor(gfx_x_bound(s[0]), s[1], gfx_x_bound(s[2]), s[3]);
}

static GfxStep gfx_op_setscissor(const DisplayListCommand& c, Pc*) {
    u32* s = gfx_rdp.scissor_raw;
    s[0] = c.w0 >> 12 & 0xFFF;
    s[1] = c.w0 & 0xFFF;
    s[2] = c.w1 >> 12 & 0xFFF;
    s[3] = c.w1 & 0xFFF;
    // The raw values are kept for every target but applied only for the picture and the depth
    // image. After an image in RAM, gfx_op_setcimg applies them again.
    if (gfx_rdp.cimg_kind != GFX_CIMG_RAM8 && gfx_rdp.cimg_kind != GFX_CIMG_RAM) gfx_apply_stored_scissor();
    return GFX_NEXT;
}

static GfxStep gfx_op_setprimdepth(const DisplayListCommand& c, Pc*) {
    // The upper half is the depth; the depth step in the lower half is not kept.
    gfx_rdp.prim_depth = (u16)(c.w1 >> 16);
    return GFX_NEXT;
}

static GfxStep gfx_op_rdpsetothermode(const DisplayListCommand& c, Pc*) {
    u32 h = c.w0 & 0xFFFFFF;
    // Compared before either word is stored. Unlike the two partial commands, this one replaces
    // both modes whole.
    gfx_invalidate_if(h != gfx_rdp.othermode_h || c.w1 != gfx_rdp.othermode_l);
    gfx_rdp.othermode_h = h;
    gfx_rdp.othermode_l = c.w1;
    return GFX_NEXT;
}

static GfxStep gfx_op_settimg(const DisplayListCommand& c, Pc*) { gfx_dl_settimg(c.w0, c.w1); return GFX_NEXT; }
static GfxStep gfx_op_settile(const DisplayListCommand& c, Pc*) { gfx_dl_settile(c.w0, c.w1); return GFX_NEXT; }
static GfxStep gfx_op_settilesize(const DisplayListCommand& c, Pc*) { gfx_dl_settilesize(c.w0, c.w1); return GFX_NEXT; }
static GfxStep gfx_op_loadblock(const DisplayListCommand& c, Pc*) { gfx_dl_loadblock(c.w0, c.w1); return GFX_NEXT; }
static GfxStep gfx_op_loadtile(const DisplayListCommand& c, Pc*) { gfx_dl_loadtile(c.w0, c.w1); return GFX_NEXT; }
static GfxStep gfx_op_loadtlut(const DisplayListCommand& c, Pc*) { gfx_dl_loadtlut(c.w0, c.w1); return GFX_NEXT; }

// ---------------------------------------------------------------------------
// Fill rectangles

enum : u32 {
    GFX_COVERAGE_FILL = 0x0FA54040,  // othermode L of the coverage-only fill, low 3 bits aside
    // In gfx_combiner_pack's layout this is code 4, shade, as d of the colour (bits 9 to 11) and
    // of the alpha (bits 21 to 23), with all else zero: the result is the rectangle's own colour.
    GFX_FILL_CC_ID = 0x00800800,
};

// An 8-bit image in RAM filled byte by byte with the fill colour's bytes.
static void gfx_fill_ram8(u32 ulx, u32 uly, u32 lrx, u32 lry) {
    u32 width = gfx_rdp.cimg_width;
    // Quarter pixels become whole ones and both ends are inclusive. gfx_op_setcimg stores a width
    // of at least 1, so width - 1 below cannot wrap.
    u32 x0 = ulx / 4, y0 = uly / 4, x1 = lrx / 4, y1 = lry / 4;
    if (x1 >= width) x1 = width - 1;
    if (x0 > x1 || y0 > y1) return;
    // One check covers the span from the first byte to the last, including the bytes between rows,
    // so the loops need none of their own. The 64-bit sums catch a fill that would run past the
    // 32-bit address space.
    u64 first = (u64)gfx_rdp.cimg_address + (u64)y0 * width + x0;
    u64 last = (u64)gfx_rdp.cimg_address + (u64)y1 * width + x1;
    if (last > 0xFFFFFFFFu || !gfx_range_writable((u32)first, (u32)(last - first + 1), "fill of an 8-bit image"))
        return;
    for (u32 y = y0; y <= y1; y++) {
        u8* row = port_ram_ptr(gfx_rdp.cimg_address + y * width);
        // The colour's bytes repeat every four pixels from the top byte down, by x and not by
        // address: 0x11223344 puts 0x11 at x 0, 0x44 at x 3 and 0x22 at x 5.
        for (u32 x = x0; x <= x1; x++) row[x] = (u8)(gfx_rdp.fill_raw >> (8 * (3 - x % 4)));
    }
}

static void gfx_fill_picture(u32 ulx, u32 uly, u32 lrx, u32 lry) {
    // Until a depth image has been set no fill is drawn, not even one to the colour picture.
    if (gfx_rdp.zimg_address == 0) return;
    if (gfx_fbfx_enabled()) {
        // The low three bits are left out of the comparison, so the fill is recognised whatever
        // they hold.
        if ((gfx_rdp.othermode_l & ~7u) == GFX_COVERAGE_FILL) gfx_log("  fbfx: the coverage fill (VISCVG) dropped\n");
        else gfx_fbfx_rect(ulx, uly, lrx, lry);
        return;
    }
    // The fill may borrow the combiner id, so both exits below put it back. A return added between
    // them has to do the same.
    u32 saved_id = gfx_rdp.combiner_id;
    if (gfx_rdp.othermode_h & GFX_OM_H_COPY_FILL) {
        // Copy and fill cycles take inclusive bounds.
        lrx += 4;
        lry += 4;
        gfx_rdp.combiner_id = GFX_FILL_CC_ID;
    } else {
        // Ends close to the edge are snapped to it, so no thin strip stays unfilled: 1152 and 864
        // quarter pixels are 288 columns and 216 rows.
        if (lrx > 1147) lrx = 1152;
        if (lry >= 860) lry = 864;
    }
    // Tested after the bounds are adjusted, so a one-pixel copy or fill rectangle with equal
    // corners is not taken for an inverted one.
    if ((ulx > lrx || uly > lry) && !gfx_switch(GFX_SW_TEXRECTINV)) {
        gfx_rdp.combiner_id = saved_id;
        return;
    }
    memcpy(gfx_rdp.rect_colour[0], gfx_rdp.fill_rgba, 4);
    memcpy(gfx_rdp.rect_colour[1], gfx_rdp.fill_rgba, 4);
    // A fill has no texture coordinates of its own: a combiner that samples
    // a texture reads it at the tile origin, not where the last texture
    // rectangle left off.
    GfxRectState& R = gfx_rects;
    R.corner[0].s = R.corner[0].t = R.corner[1].s = R.corner[1].t = 0;
    R.exact_s = R.exact_t = 0;
    gfx_draw_2d_rect(ulx, uly, lrx, lry);
    gfx_rdp.combiner_id = saved_id;
}

static GfxStep gfx_op_fillrect(const DisplayListCommand& c, Pc*) {
    u32 lrx = c.w0 >> 12 & 0xFFF, lry = c.w0 & 0xFFF, ulx = c.w1 >> 12 & 0xFFF, uly = c.w1 & 0xFFF;
    switch (gfx_rdp.cimg_kind) {
    case GFX_CIMG_RAM8: gfx_fill_ram8(ulx, uly, lrx, lry); break;
    case GFX_CIMG_RAM:
        if (gfx_ram_images_mode()) {
            // Has to come before the fill: drawing still held back would otherwise land on top of
            // it.
            gfx_flush_ram_images_before_fill();
            gfx_fill_ram_image(ulx, uly, lrx, lry);
        }
        break;
    case GFX_CIMG_MAIN:
        // Written back when read or at the task's end, like any drawing.
        gfx_note_picture_drawn();
        // The x bounds move left by two pixels, as the scissor's do, so fill and clip stay
        // aligned. The depth case below passes them unshifted.
        gfx_fill_picture(gfx_x_bound(ulx), uly, gfx_x_bound(lrx), lry);
        break;
    default:
        // Reached with the depth image as target. The low 16 bits of the fill word are noted as
        // the clear value, whatever part of the image the rectangle covers.
        gfx_rdp.depth_cleared = 1;
        gfx_rdp.depth_clear_value = (u16)gfx_rdp.fill_raw;
        gfx_fill_picture(ulx, uly, lrx, lry);
        break;
    }
    return GFX_NEXT;
}

// ---------------------------------------------------------------------------
// Colours and the combiner

static GfxStep gfx_op_setfillcolor(const DisplayListCommand& c, Pc*) {
    u32 v = c.w1 & 0xFFFF;
    // The whole word is kept as well: an 8-bit fill uses its four bytes and a depth clear its low
    // half.
    gfx_rdp.fill_raw = c.w1;
    // Five bits are stretched to eight so that 31 gives 255; 16 gives 131, rounded down. The
    // lowest bit is the alpha, all or nothing.
    gfx_rdp.fill_rgba[0] = (u8)((v >> 11 & 31) * 255 / 31);
    gfx_rdp.fill_rgba[1] = (u8)((v >> 6 & 31) * 255 / 31);
    gfx_rdp.fill_rgba[2] = (u8)((v >> 1 & 31) * 255 / 31);
    gfx_rdp.fill_rgba[3] = (v & 1) ? 255 : 0;
    return GFX_NEXT;
}

// R, G, B, A from the top byte down.
static bool gfx_set_rgba(u8* out, u32 w) {
    u8 v[4] = {(u8)(w >> 24), (u8)(w >> 16), (u8)(w >> 8), (u8)w};
    bool changed = memcmp(out, v, 4) != 0;
    memcpy(out, v, 4);
    return changed;
}

// The draw state sends the fog colour to per-pixel fog and decides by it
// whether fog is drawn at all: a new colour sets it up again.
static GfxStep gfx_op_setfogcolor(const DisplayListCommand& c, Pc*) {
    gfx_invalidate_if(gfx_set_rgba(gfx_rdp.fog, c.w1));
    return GFX_NEXT;
}

static GfxStep gfx_op_setblendcolor(const DisplayListCommand& c, Pc*) {
    // Only the alpha of the blend colour is kept, and the draw state stays valid.
    gfx_rdp.blend_alpha = (u8)c.w1;
    return GFX_NEXT;
}

static GfxStep gfx_op_setprimcolor(const DisplayListCommand& c, Pc*) {
    // gfx_set_rgba must stay on the left of the ||: it also stores the colour, and as the right
    // operand it would be skipped whenever the LOD value had changed.
    bool changed = gfx_set_rgba(gfx_rdp.prim, c.w1) || gfx_rdp.prim_lod != (u8)c.w0;
    gfx_rdp.prim_lod = (u8)c.w0;
    gfx_invalidate_if(changed);
    return GFX_NEXT;
}

static GfxStep gfx_op_setenvcolor(const DisplayListCommand& c, Pc*) {
    gfx_invalidate_if(gfx_set_rgba(gfx_rdp.env, c.w1));
    return GFX_NEXT;
}

static GfxStep gfx_op_setcombine(const DisplayListCommand& c, Pc*) {
    u8 cycles[2][8];
    u8 pass = 0;
    // The words were already rewritten by gfx_run_dl, so the LOD fraction does not reach the id
    // through a c slot.
    u32 id = gfx_combiner_pack(c.w0, c.w1, cycles, &pass);
    // The id alone is not enough: inputs without a code of their own all map to 0, and the second
    // cycle is not in it. The raw cycles show those differences.
    bool changed = id != gfx_rdp.combiner_id || pass != gfx_rdp.cycle1_pass ||
                   memcmp(cycles, gfx_rdp.cycle, sizeof cycles) != 0;
    gfx_rdp.combiner_id = id;
    gfx_rdp.cycle1_pass = pass;
    memcpy(gfx_rdp.cycle, cycles, sizeof cycles);
    gfx_invalidate_if(changed);
    return GFX_NEXT;
}

// ---------------------------------------------------------------------------
// Colour and depth images

static GfxStep gfx_op_setzimg(const DisplayListCommand& c, Pc*) {
    // Does not reclassify the current colour image; the new address counts from the next G_SETCIMG
    // on.
    gfx_rdp.zimg_address = gfx_address(c.w1);
    return GFX_NEXT;
}

enum : u32 { GFX_SIZE_8 = 1, GFX_SIZE_16 = 2, GFX_PICTURE_ROWS = 216 };

// The order of the tests matters. The depth image is 16-bit too, and while no frame buffers are
// known any 16-bit image passes for the main picture, so depth has to be ruled out first.
static s32 gfx_cimg_kind(u32 address, u32 size) {
    if (gfx_rdp.zimg_address != 0 && address == gfx_rdp.zimg_address) return GFX_CIMG_DEPTH;
    if (size == GFX_SIZE_16 && (gfx_frame.frame_buffers == 0 || gfx_is_frame_buffer(address))) return GFX_CIMG_MAIN;
    if (size == GFX_SIZE_8 && gfx_in_ram(address, 1)) return GFX_CIMG_RAM8;
    return GFX_CIMG_RAM;
}

static GfxStep gfx_op_setcimg(const DisplayListCommand& c, Pc*) {
    // The width is stored less one, so the result runs from 1 to 2048.
    u32 size = c.w0 >> 19 & 3, fmt = c.w0 >> 21 & 7, width = (c.w0 & 0x7FF) + 1;
    u32 address = gfx_address(c.w1);
    s32 kind = gfx_cimg_kind(address, size);
    s32 old = gfx_rdp.cimg_kind;
    gfx_rdp.cimg_address = address;
    gfx_rdp.cimg_width = width;
    gfx_rdp.cimg_size = size;
    gfx_rdp.cimg_kind = kind;
    if (kind != old) {
        gfx_flush_triangles();
        gfx_log(" tamsel: colour image %08X fmt %u siz %u width %u -> target %d\n", address, fmt, size, width, kind);
        // Viewport and scissor commands met while an image in RAM was the target were only stored,
        // so they take effect here.
        if ((old == GFX_CIMG_RAM8 || old == GFX_CIMG_RAM) && (kind == GFX_CIMG_MAIN || kind == GFX_CIMG_DEPTH)) {
            gfx_apply_viewport_shifted();
            gfx_apply_stored_scissor();
        }
    }
    if (kind == GFX_CIMG_MAIN && (address != gfx_rdp.main_address || width != gfx_rdp.main_width)) {
        // The old picture is written back before its address and width are replaced below, and
        // only if something was drawn in it.
        if (gfx_rdp.main_drawn && gfx_ram_images_mode()) gfx_write_ram_picture(0, GFX_PICTURE_ROWS);
        gfx_rdp.main_address = address;
        gfx_rdp.main_width = width;
        gfx_rdp.main_drawn = 0;
    }
    if (kind == GFX_CIMG_DEPTH) gfx_rdp.zimg_width = width;
    return GFX_NEXT;
}

// ---------------------------------------------------------------------------
// The table and the walk

static GfxCommandHandler gfx_table_entry(u32 op) {
    // The four-triangle command spends its opcode's low four bits on an index, so a whole range of
    // opcodes leads to one handler.
    if (op >= G_TRI4_FIRST && op <= G_TRI4_LAST) return gfx_op_triangles;
    switch (op) {
    case G_NOOP: return gfx_op_noop;
    case G_VTX: return gfx_op_vtx;
    case G_MODIFYVTX: return gfx_op_modifyvtx;
    case G_CULLDL: return gfx_op_culldl;
    case G_BRANCH_Z: return gfx_op_branch_z;
    case G_TRI1: case G_TRI2: case G_QUAD: return gfx_op_triangles;
    case G_BG_1CYC: case G_BG_COPY: return gfx_op_bg;
    case G_TEXTURE: return gfx_op_texture;
    case G_POPMTX: return gfx_op_popmtx;
    case G_GEOMETRYMODE: return gfx_op_geometrymode;
    case G_MTX: return gfx_op_mtx;
    case G_MOVEWORD: return gfx_op_moveword;
    case G_MOVEMEM: return gfx_op_movemem;
    case G_LOAD_UCODE: return gfx_op_load_ucode;
    case G_DL: return gfx_op_dl;
    case G_ENDDL: return gfx_op_enddl;
    case G_RDPHALF_1: return gfx_op_rdphalf_1;
    case G_SETOTHERMODE_L: return gfx_op_othermode_l;
    case G_SETOTHERMODE_H: return gfx_op_othermode_h;
    case G_TEXRECT: case G_TEXRECTFLIP: return gfx_op_texrect;
    case G_SETCONVERT: return gfx_op_setconvert;
    case G_SETSCISSOR: return gfx_op_setscissor;
    case G_SETPRIMDEPTH: return gfx_op_setprimdepth;
    case G_RDPSETOTHERMODE: return gfx_op_rdpsetothermode;
    case G_LOADTLUT: return gfx_op_loadtlut;
    case G_SETTILESIZE: return gfx_op_settilesize;
    case G_LOADBLOCK: return gfx_op_loadblock;
    case G_LOADTILE: return gfx_op_loadtile;
    case G_SETTILE: return gfx_op_settile;
    case G_FILLRECT: return gfx_op_fillrect;
    case G_SETFILLCOLOR: return gfx_op_setfillcolor;
    case G_SETFOGCOLOR: return gfx_op_setfogcolor;
    case G_SETBLENDCOLOR: return gfx_op_setblendcolor;
    case G_SETPRIMCOLOR: return gfx_op_setprimcolor;
    case G_SETENVCOLOR: return gfx_op_setenvcolor;
    case G_SETCOMBINE: return gfx_op_setcombine;
    case G_SETTIMG: return gfx_op_settimg;
    case G_SETZIMG: return gfx_op_setzimg;
    case G_SETCIMG: return gfx_op_setcimg;
    default: return gfx_op_ignored;
    }
}

struct GfxTableBuilder {
    GfxTableBuilder() {
        // Every one of the 256 opcodes gets a handler, so the walk can index with the command's
        // top byte and call without a null check.
        for (u32 op = 0; op < 256; op++) gfx_dl_table[op] = gfx_table_entry(op);
    }
};

GfxCommandHandler gfx_dl_table[256];
// Its constructor fills the table during static initialisation. Until then the entries are null,
// so no list may be walked from another file's static constructors.
static GfxTableBuilder gfx_table_builder;

void gfx_run_dl(const DisplayListCommand* list) {
    const DisplayListCommand* pc = list;
    s32 trace_max = gfx_switch(GFX_SW_TRACEMAX);
    for (;;) {
        // Checked anew for each command, since a list has no stated length and a branch can move
        // the position anywhere.
        if (!gfx_range_readable(gfx_address_of(pc), sizeof(DisplayListCommand), "display list")) return;
        // A list may start at any byte: the command is read as bytes.
        DisplayListCommand c;
        memcpy(&c, pc, sizeof c);
        u32 op = c.w0 >> 24;
        // Works on the copy, so the list in RAM stays as the game wrote it. The rewrite reaches no
        // higher than bit 23 of the first word, and the opcode survives.
        if (op == G_SETCOMBINE) gfx_combiner_rewrite(&c.w0, &c.w1);
        if (gfx_rdp.trace_on > 0 && gfx_rdp.command_count < (u32)trace_max)
            gfx_log("dl %p: %08X %08X\n", (const void*)pc, c.w0, c.w1);
        // The count is shared by nested lists and is not reset when one gives up, so each caller
        // stops at its next command too and the whole task unwinds.
        if (++gfx_rdp.command_count > GFX_RUNAWAY_COMMANDS) {
            gfx_log("gfx_run_dl: runaway display list at %p (op %02X)\n", (const void*)pc, op);
            return;
        }
        GfxStep step = gfx_dl_table[op](c, &pc);
        if (step == GFX_RETURN) return;
        // After a branch the position already stands on the target; stepping on would skip its
        // first command.
        if (step == GFX_NEXT) pc++;
    }
}
