// The display-list interpreter: its state, the command walk, segments and the
// small routines (viewport, scissor, RAM fills, load slots, shader ids) that
// the commands share.
#pragma once

#include <cstddef>

#include "gfx/gfx_dl.h"
#include "port.h"

struct SoftShaderRecord;

// Colour-image kinds that G_SETCIMG chooses.
enum : s32 {
    GFX_CIMG_MAIN = 0,    // the picture
    GFX_CIMG_DEPTH = 1,   // the depth image used as a colour image
    GFX_CIMG_RAM8 = 2,    // an 8-bit image in game RAM
    GFX_CIMG_RAM = 3,     // any other image in game RAM
};

enum : u32 {
    GFX_MAX_NESTING = 18,           // G_DL calls deeper than this are skipped
    GFX_RUNAWAY_COMMANDS = 400000,  // a task's list is cut after this many commands
    GFX_SEGMENTS = 16,
};

// The RDP and dispatcher state the commands set. Colours are R, G, B, A.
struct GfxRdpState {
    u32 command_count;     // commands dispatched in the current task
    s32 trace_on;          // > 0 while the task is traced
    s32 nesting;           // active G_DL calls
    s32 nesting_reports;   // messages printed, counted whether printed or not
    s32 segment_reports;
    s32 unresolved_reports;
    u32 rdp_half;          // w1 of the last G_RDPHALF_1
    u32 half_pending;
    u32 othermode_h;
    u32 othermode_l;
    u32 geometry_mode;
    u8 prim[4];
    u8 env[4];
    u8 fog[4];
    u8 prim_lod;
    u8 blend_alpha;
    u16 prim_depth;
    u32 fill_raw;
    u8 fill_rgba[4];
    u32 convert_k5;
    u32 combiner_id;
    u8 cycle[2][8];        // a, b, c, d, Aa, Ab, Ac, Ad of cycles 0 and 1
    u8 cycle1_pass;        // cycle 1 only passes cycle 0's result on
    u8 draw_state_valid;
    u8 ucode_load;         // the microcode-load command was seen this task
    u8 hud_drawing;        // between the "UIIB" and "UIIE" markers
    u8 blend_twice;        // the triangle being drawn is blended twice (G_TRI2)
    u8 rect_colour[2][4];  // vertex colours of the next 2D rectangle
    s32 cimg_kind;
    u32 cimg_address;
    u32 cimg_width;
    u32 cimg_size;
    u32 zimg_address;
    u32 zimg_width;        // width of the depth image when it was the colour image
    u32 main_address;      // the picture as the list last named it
    u32 main_width;
    u8 main_drawn;         // drawn on since it was named
    u8 depth_cleared;
    u16 depth_clear_value;
    u32 scissor_raw[4];    // ulx, uly, lrx, lry in quarter pixels
    s16 viewport_raw[8];   // scale x, y, z, pad, translation x, y, z, pad
    s16 fog_multiplier;
    s16 fog_offset;
    u16 texture_scale_s;
    u16 texture_scale_t;
    u8 texture_tile;
    u8 swap_hold;
    s32 clip_ratio;
    s32 hud_mode;          // 0, 1, 2 from the "HUD0".."HUD2" markers
    u8 squashed;           // 3D x is not corrected for the aspect
    u32 segment[GFX_SEGMENTS];
};
static_assert(offsetof(GfxRdpState, othermode_h) == 32);
static_assert(offsetof(GfxRdpState, segment) == sizeof(GfxRdpState) - 64);

extern GfxRdpState gfx_rdp;

// Fields of the two other-mode words that the stages read.
enum : u32 {
    GFX_OM_H_CYCLE_SHIFT = 20,       // the cycle type, two bits (GFX_CYCLE_*)
    GFX_OM_H_COPY_FILL = 1u << 21,   // the copy and fill cycle types
    GFX_OM_H_FILTER = 3u << 12,      // the texture filter; 0: point sampled
    GFX_OM_L_ZSRC_PRIM = 1u << 2,    // depth from the primitive depth
    GFX_OM_L_AA = 1u << 3,
    GFX_OM_L_Z_UPDATE = 1u << 5,
    GFX_OM_L_ZMODE_DECAL = 3u << 10,
    GFX_OM_L_CVG_X_ALPHA = 1u << 12,
    GFX_OM_L_FORCE_BLEND = 1u << 14,
};
enum : u32 { GFX_CYCLE_ONE = 0, GFX_CYCLE_TWO = 1, GFX_CYCLE_COPY = 2, GFX_CYCLE_FILL = 3 };

// The cycle type the other-mode word H sets.
inline u32 gfx_cycle_type() { return gfx_rdp.othermode_h >> GFX_OM_H_CYCLE_SHIFT & 3; }
// Textures are filtered (any filter but point sampling).
inline bool gfx_filtering() { return (gfx_rdp.othermode_h & GFX_OM_H_FILTER) != 0; }

// The picture as the interpreter sees it: target size and aspect.
struct GfxPicture {
    s32 width;
    s32 height;
    float aspect;
};
extern GfxPicture gfx_picture;

// Viewport and scissor in picture pixels and the flags the triangle and
// rectangle stages read.
struct GfxViewState {
    s16 viewport[4];        // x, y, width, height
    s16 scissor[4];         // x, y, width, height
    u32 scissor_raw[4];     // the last scissor applied: ulx, uly, lrx, lry in quarter pixels
    s16 saved_viewport[8];  // the last viewport record applied
    u8 viewport_saved;
    u8 new_viewport;        // a viewport other than the saved one arrived
    u8 changed;             // viewport or scissor changed since the stages looked
    u8 stage_flag;          // the stages' second flag, cleared here
};
extern GfxViewState gfx_view;

// Texture load slots: the TMEM address each slot holds. The texture import
// keeps the rest of a load's description beside it.
struct GfxLoadSlot {
    u16 tmem;
    u8 in_use;
};
struct GfxLoadSlots {
    GfxLoadSlot slot[4];
    u8 next;               // rotating index 0-3
    u16 draw_tmem[2];      // TMEM addresses of the current draw's two tiles
};
extern GfxLoadSlots gfx_load_slots;

// ---------------------------------------------------------------------------
// The walk

// Interprets the list at `list` until G_ENDDL, a taken G_CULLDL, an
// unresolvable branch or the runaway stop.
void gfx_run_dl(const DisplayListCommand* list);
// A segmented or game-RAM address resolved through the segment table.
u32 gfx_resolve_segment(u32 address);
// The task snapshot's view of an address (the address itself when it was not
// copied, or when drawing straight from game RAM), and back.
u32 gfx_snapshot_translate(u32 address);
u32 gfx_snapshot_to_ram(u32 address);
// Images are told apart by their low 29 bits: the cached and uncached views of
// one image are the same image.
inline bool gfx_same_image(u32 a, u32 b) { return ((a ^ b) & 0x1FFFFFFFu) == 0; }
// Whether [address, address + length) lies whole inside the game's RAM as a
// list may name it (the cached view up to the end of the program's read-only
// data, where the game's constants lie; the uncached view's 4 MB) or the used
// part of the task's snapshot; the second form refuses with a log line naming
// `what`.
u32 gfx_cached_window_end();
bool gfx_window_readable(u32 address, u32 length);
bool gfx_range_readable(u32 address, u32 length, const char* what);
// Whether [address, address + length) lies whole inside the game's 4 MB of
// RAM (cached or uncached view), the only memory a list may have written;
// outside is refused with the same log line.
bool gfx_range_writable(u32 address, u32 length, const char* what);
void gfx_report_unresolved(const char* what, u32 address);

// One handler per opcode; the walk calls table[opcode] with a copy of the
// command and its position in the list. GFX_NEXT goes on after the position
// (a handler that consumes following commands moves it), GFX_BRANCH at the
// position the handler set, GFX_RETURN ends this level.
enum GfxStep { GFX_NEXT, GFX_RETURN, GFX_BRANCH };
typedef GfxStep (*GfxCommandHandler)(const DisplayListCommand& cmd, const DisplayListCommand** pc);
extern GfxCommandHandler gfx_dl_table[256];

// The triangles of a triangle command (G_TRI1, G_TRI2, G_QUAD, the game's
// four-triangle command): their count and index triples, and whether the one
// triangle of a G_TRI2 that names it twice is blended twice.
s32 gfx_triangle_command(const DisplayListCommand& cmd, u32 tri[4][3], u8* blend_twice);

// Per-task reset of the dispatcher state (before gfx_run_dl) and per-frame
// reset of the segment table.
void gfx_dl_task_reset();
void gfx_dl_frame_reset();

// The combiner id packed from cycle 0 of a G_SETCOMBINE (after its rewrite),
// with the decoded cycles and the cycle-1 pass-through byte.
u32 gfx_combiner_pack(u32 w0, u32 w1, u8 cycles[2][8], u8* pass);
// The rewrite of a G_SETCOMBINE whose inputs name the LOD fraction.
void gfx_combiner_rewrite(u32* w0, u32* w1);

// ---------------------------------------------------------------------------
// Viewport, scissor, RAM fills, load slots, shader ids

void gfx_apply_viewport(const s16* record);
void gfx_apply_viewport_shifted();
void gfx_apply_scissor(u32 ulx, u32 uly, u32 lrx, u32 lry);
void gfx_flush_ram_images_before_fill();
bool gfx_rows_overlap(u32 start, u32 length, u32 image, u32 width, u32* first_row, u32* last_row);
void gfx_fill_ram_image(u32 ulx, u32 uly, u32 lrx, u32 lry);
s32 gfx_load_slot(u16 tmem);
SoftShaderRecord* gfx_shader_lookup(u32 cc_id);
// The shader the renderer draws with, as the interpreter last set it.
extern SoftShaderRecord* gfx_current_shader;
static inline u32 gfx_to_kseg0(u32 address) { return address == 0 ? 0 : (address & 0x7FFFFF) | 0x80000000u; }
static inline int gfx_dl_patch_hook() { return 0; }
// The "PRER" marker: whether 3D x stays uncorrected; returns the crop mode.
s32 gfx_aspect_setup();
// Pixels filled by gfx_fill_ram_image.
extern u32 gfx_ram_fill_pixels;
