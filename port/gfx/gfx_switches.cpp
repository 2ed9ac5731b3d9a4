// The switch table: each variable's name, how its text is read and its
// default. A word is read once; later changes to the environment do not reach
// it.
#include "gfx/gfx_switches.h"

#include <cstdlib>
#include <cstring>

#include "gfx/gfx_log.h"

GfxSwitchBlock gfx_switches;

// How a variable's text becomes its word.
enum GfxSwitchRule : u8 {
    RULE_ON_UNLESS_0,   // unset: on; set: off when it begins with '0'
    RULE_OFF_UNLESS_1,  // unset: off; set: on when it begins with '1'
    RULE_INTEGER,       // base 10, the default when unset
    RULE_PRESENT,       // on when set, whatever its value
    RULE_MODIFYVTX,     // "0" off, "ab" alternating, anything else on
    RULE_CLIPEDGES,     // "1..." gives 1, anything else 2
    RULE_FIRST_DIGIT,   // '0'..max as the first character picks that value, else the default
    RULE_HUD,           // the HUD feature mask
    RULE_RAM_IMAGES,    // "0..." off, "c..." copy (2), anything else 1
};

struct GfxSwitchSpec {
    const char* name;
    GfxSwitchRule rule;
    s32 fallback;  // the default; for RULE_FIRST_DIGIT also the largest digit taken is fallback
};

static const GfxSwitchSpec gfx_switch_specs[GFX_SW_COUNT] = {
    {"ZUL_TRACEMAX", RULE_INTEGER, 4000},
    {"ZUL_BLENDTWICE", RULE_ON_UNLESS_0, 1},
    {"ZUL_TEXRECTINV", RULE_OFF_UNLESS_1, 0},
    {"ZUL_NEARCLIP", RULE_ON_UNLESS_0, 1},
    {"ZUL_NON", RULE_ON_UNLESS_0, 1},
    {"ZUL_VTXFAST", RULE_ON_UNLESS_0, 1},
    {"ZUL_VTXFLAGS", RULE_OFF_UNLESS_1, 0},
    {"ZUL_TEXGENLIN", RULE_ON_UNLESS_0, 1},
    {"ZUL_TEXGENSIGN", RULE_ON_UNLESS_0, 1},
    {"ZUL_LOOKAT", RULE_ON_UNLESS_0, 1},
    {"ZUL_NORMFIX", RULE_ON_UNLESS_0, 1},
    {"ZUL_MODIFYVTX", RULE_MODIFYVTX, GFX_MODIFYVTX_ON},
    {"ZUL_CLIPEDGES", RULE_CLIPEDGES, 2},
    {"ZUL_EDGEOPAQUE", RULE_ON_UNLESS_0, 1},
    {"ZUL_FILLRULE", RULE_ON_UNLESS_0, 1},
    {"ZUL_FOGPX", RULE_FIRST_DIGIT, 2},
    {"ZUL_FOGTEXA", RULE_ON_UNLESS_0, 1},
    {"ZUL_FOGZ", RULE_OFF_UNLESS_1, 0},
    {"ZUL_TILESHIFT", RULE_ON_UNLESS_0, 1},
    {"ZUL_TILEMASK", RULE_ON_UNLESS_0, 1},
    {"ZUL_TPE", RULE_ON_UNLESS_0, 1},
    {"ZUL_TPEKLERP", RULE_ON_UNLESS_0, 1},
    {"ZUL_TPEMIRROR", RULE_ON_UNLESS_0, 1},
    {"ZUL_TPESHARED", RULE_ON_UNLESS_0, 1},
    {"ZUL_DETAIL", RULE_ON_UNLESS_0, 1},
    {"ZUL_DETAILREBASE", RULE_ON_UNLESS_0, 1},
    {"ZUL_BLENDFRAC", RULE_ON_UNLESS_0, 1},
    {"ZUL_BLENDMIRROR", RULE_ON_UNLESS_0, 1},
    {"ZUL_VCPROG", RULE_INTEGER, 1},
    {"ZUL_VCNEON", RULE_ON_UNLESS_0, 1},
    {"ZUL_SHADELERP", RULE_ON_UNLESS_0, 1},
    {"ZUL_TEXLERP2", RULE_ON_UNLESS_0, 1},
    {"ZUL_TEXLERP2M", RULE_ON_UNLESS_0, 1},
    {"ZUL_SAMPFIX", RULE_ON_UNLESS_0, 1},
    {"ZUL_TEXSTRESS", RULE_INTEGER, 0},
    {"ZUL_EPOCHFIX", RULE_ON_UNLESS_0, 1},
    {"ZUL_PIXEXACT", RULE_ON_UNLESS_0, 1},
    {"ZUL_RECT2T", RULE_ON_UNLESS_0, 1},
    {"ZUL_RECTBILIN", RULE_ON_UNLESS_0, 1},
    {"ZUL_ZIMGRECT", RULE_OFF_UNLESS_1, 0},
    {"ZUL_HUD", RULE_HUD, 1012},
    {"ZUL_MSGBOX1TO1", RULE_ON_UNLESS_0, 1},
    {"ZUL_JPEGSQUASH", RULE_ON_UNLESS_0, 1},
    {"ZUL_CROP3D", RULE_FIRST_DIGIT, 2},
    {"ZUL_FLARE", RULE_ON_UNLESS_0, 1},
    {"ZUL_LOADSYNC", RULE_ON_UNLESS_0, 1},
    {"ZUL_BOOTSYNC", RULE_ON_UNLESS_0, 1},
    {"ZUL_LOADPIC", RULE_ON_UNLESS_0, 1},
    {"ZUL_PROBE", RULE_OFF_UNLESS_1, 0},
    {"ZUL_R23", RULE_ON_UNLESS_0, 1},
    {"YK_SWAPHOLD", RULE_ON_UNLESS_0, 1},
    {"YK_ZRECT", RULE_ON_UNLESS_0, 1},
    {"YK_FBFX", RULE_ON_UNLESS_0, 1},
    {"TAMSEL_RAM_IMAGES", RULE_RAM_IMAGES, 1},
    {"TAMSEL_GFX_STATS", RULE_PRESENT, 0},
    {"PORT_GFX", RULE_PRESENT, 0},
    {"PORT_SHOT", RULE_PRESENT, 0},
};

// ZUL_FOGPX takes 0-2, ZUL_CROP3D 0-1 from the first character.
static s32 gfx_switch_largest_digit(GfxSwitch which) { return which == GFX_SW_FOGPX ? 2 : 1; }

// The HUD mask: unset gives features 2 and 4-9; "1" or "all" every feature
// 1-9; otherwise each digit 1-9 in the text turns its feature on.
enum : s32 { GFX_HUD_ALL = 1022 };

s32 gfx_switch_parse(GfxSwitch which, const char* v) {
    const GfxSwitchSpec& s = gfx_switch_specs[which];
    switch (s.rule) {
    case RULE_ON_UNLESS_0: return v == nullptr ? 1 : v[0] != '0';
    case RULE_OFF_UNLESS_1: return v != nullptr && v[0] == '1';
    case RULE_INTEGER: return v == nullptr ? s.fallback : (s32)strtol(v, nullptr, 10);
    case RULE_PRESENT: return v != nullptr;
    case RULE_MODIFYVTX:
        if (v == nullptr) return GFX_MODIFYVTX_ON;
        if (v[0] == '0') return GFX_MODIFYVTX_OFF;
        return strcmp(v, "ab") == 0 ? GFX_MODIFYVTX_AB : GFX_MODIFYVTX_ON;
    case RULE_CLIPEDGES: return v != nullptr && v[0] == '1' ? 1 : 2;
    case RULE_FIRST_DIGIT:
        if (v != nullptr && v[0] >= '0' && v[0] <= '0' + gfx_switch_largest_digit(which)) return v[0] - '0';
        return s.fallback;
    case RULE_HUD: {
        if (v == nullptr) return s.fallback;
        if (strcmp(v, "1") == 0 || strcmp(v, "all") == 0) return GFX_HUD_ALL;
        s32 mask = 0;
        for (const char* p = v; *p; p++)
            if (*p >= '1' && *p <= '9') mask |= 1 << (*p - '0');
        return mask;
    }
    case RULE_RAM_IMAGES:
        if (v == nullptr) return 1;
        if (v[0] == '0') return 0;
        return v[0] == 'c' ? 2 : 1;
    }
    return s.fallback;
}

const char* gfx_switch_name(GfxSwitch which) { return gfx_switch_specs[which].name; }

s32 gfx_switch(GfxSwitch which) {
    if (!gfx_switches.read[which]) {
        const char* v = port_getenv(gfx_switch_specs[which].name);
        gfx_switches.word[which] = gfx_switch_parse(which, v);
        gfx_switches.read[which] = 1;
        if (which == GFX_SW_MODIFYVTX && gfx_switches.word[which] != GFX_MODIFYVTX_ON)
            gfx_log("gfx: ZUL_MODIFYVTX %s\n", gfx_switches.word[which] == GFX_MODIFYVTX_OFF
                                                   ? "off"
                                                   : "ab (off, then on, every 100 frames)");
    }
    return gfx_switches.word[which];
}

// Float switches: name, default, and the range in which a value is kept
// (lowest, whether the lowest itself is kept, highest).
struct GfxFloatSwitchSpec {
    const char* name;
    float fallback;
    float low;
    bool low_kept;
    float high;
};

static const GfxFloatSwitchSpec gfx_float_specs[GFX_SWF_COUNT] = {
    // The shortest length a transformed normal is divided by; any positive value.
    {"ZUL_NORMFLOOR", 0.015f, 0.0f, false, 1e30f},
    {"ZUL_HUD_MSGSCALE", 0.92f, 0.5f, false, 1.0f},
    {"ZUL_HUD_BTNSPREAD", 1.15f, 1.0f, true, 1.34f},
};

float gfx_switch_parse_float(GfxFloatSwitch which, const char* v) {
    const GfxFloatSwitchSpec& s = gfx_float_specs[which];
    if (v == nullptr) return s.fallback;
    char* end = nullptr;
    float f = strtof(v, &end);
    if (end == v) return s.fallback;
    bool above = s.low_kept ? f >= s.low : f > s.low;
    return above && f <= s.high ? f : s.fallback;
}

float gfx_switch_float(GfxFloatSwitch which) {
    if (!gfx_switches.read_float[which]) {
        gfx_switches.value[which] = gfx_switch_parse_float(which, port_getenv(gfx_float_specs[which].name));
        gfx_switches.read_float[which] = 1;
    }
    return gfx_switches.value[which];
}

void gfx_switches_forget() { memset(&gfx_switches, 0, sizeof gfx_switches); }
