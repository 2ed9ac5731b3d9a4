// The interpreter's tuning switches: environment variables read once, the
// first time each is needed, and cached for the life of the process.
#pragma once

#include "port.h"

// One word per switch, in this order. The rule of each is in the table of
// gfx_switches.cpp.
enum GfxSwitch {
    GFX_SW_TRACEMAX, GFX_SW_BLENDTWICE, GFX_SW_TEXRECTINV, GFX_SW_NEARCLIP, GFX_SW_NON,
    GFX_SW_VTXFAST, GFX_SW_VTXFLAGS, GFX_SW_TEXGENLIN, GFX_SW_TEXGENSIGN, GFX_SW_LOOKAT,
    GFX_SW_NORMFIX, GFX_SW_MODIFYVTX, GFX_SW_CLIPEDGES, GFX_SW_EDGEOPAQUE, GFX_SW_FILLRULE,
    GFX_SW_FOGPX, GFX_SW_FOGTEXA, GFX_SW_FOGZ, GFX_SW_TILESHIFT, GFX_SW_TILEMASK, GFX_SW_TPE,
    GFX_SW_TPEKLERP, GFX_SW_TPEMIRROR, GFX_SW_TPESHARED, GFX_SW_DETAIL, GFX_SW_DETAILREBASE,
    GFX_SW_BLENDFRAC, GFX_SW_BLENDMIRROR, GFX_SW_VCPROG, GFX_SW_VCNEON, GFX_SW_SHADELERP,
    GFX_SW_TEXLERP2, GFX_SW_TEXLERP2M, GFX_SW_SAMPFIX, GFX_SW_TEXSTRESS, GFX_SW_EPOCHFIX,
    GFX_SW_PIXEXACT, GFX_SW_RECT2T, GFX_SW_RECTBILIN, GFX_SW_ZIMGRECT, GFX_SW_HUD,
    GFX_SW_MSGBOX1TO1, GFX_SW_JPEGSQUASH, GFX_SW_CROP3D, GFX_SW_FLARE, GFX_SW_LOADSYNC,
    GFX_SW_BOOTSYNC, GFX_SW_LOADPIC, GFX_SW_PROBE, GFX_SW_R23, GFX_SW_SWAPHOLD, GFX_SW_ZRECT,
    GFX_SW_FBFX, GFX_SW_RAM_IMAGES, GFX_SW_GFX_STATS, GFX_SW_PORT_GFX, GFX_SW_PORT_SHOT,
    GFX_SW_COUNT
};

// Float switches.
enum GfxFloatSwitch { GFX_SWF_NORMFLOOR, GFX_SWF_HUD_MSGSCALE, GFX_SWF_HUD_BTNSPREAD, GFX_SWF_COUNT };

// The switch block: a word per switch and a byte saying it was read.
struct GfxSwitchBlock {
    s32 word[GFX_SW_COUNT];
    float value[GFX_SWF_COUNT];
    u8 read[GFX_SW_COUNT];
    u8 read_float[GFX_SWF_COUNT];
};
extern GfxSwitchBlock gfx_switches;

// The cached value, reading the variable on first use.
s32 gfx_switch(GfxSwitch which);
float gfx_switch_float(GfxFloatSwitch which);
// Forgets every cached value (tests).
void gfx_switches_forget();

// The rule of a switch as a pure function of the variable's text (null when
// unset): what gfx_switch caches.
s32 gfx_switch_parse(GfxSwitch which, const char* text);
float gfx_switch_parse_float(GfxFloatSwitch which, const char* text);
const char* gfx_switch_name(GfxSwitch which);

// Accessors the other parts of the interpreter call.
static inline bool gfx_nearclip_enabled() { return gfx_switch(GFX_SW_NEARCLIP) != 0; }
static inline bool gfx_non_enabled() { return gfx_switch(GFX_SW_NON) && gfx_nearclip_enabled(); }
static inline bool gfx_query_nearclip() { return gfx_nearclip_enabled(); }
static inline bool gfx_lookat_enabled() { return gfx_switch(GFX_SW_LOOKAT) != 0; }
static inline bool gfx_texgenlin_enabled() { return gfx_switch(GFX_SW_TEXGENLIN) != 0; }
static inline bool gfx_msgbox1to1_enabled() { return gfx_switch(GFX_SW_MSGBOX1TO1) != 0; }
static inline bool gfx_tilemask_enabled() { return gfx_switch(GFX_SW_TILEMASK) != 0; }
static inline s32 gfx_crop3d_mode() { return gfx_switch(GFX_SW_CROP3D); }
static inline s32 gfx_ram_images_mode() { return gfx_switch(GFX_SW_RAM_IMAGES); }
static inline bool gfx_hud_feature_on(int n) {
    return n >= 0 && n < 32 && ((u32)gfx_switch(GFX_SW_HUD) >> n & 1) != 0;
}
static inline float gfx_hud_msgscale() { return gfx_switch_float(GFX_SWF_HUD_MSGSCALE); }

// ZUL_MODIFYVTX: 0 off, 1 on, 2 alternating every 100 frames.
enum { GFX_MODIFYVTX_OFF = 0, GFX_MODIFYVTX_ON = 1, GFX_MODIFYVTX_AB = 2 };
