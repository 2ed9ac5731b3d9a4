// The tether (object kind 70): a flat band from a fixed point A to a point B that a hook keeps on a character, its
// position or a point of one of its joints.

#include "game/levels/tether.h"

#include <cstring>

#include "game/characters/character.h"
#include "game/core/dl_cache.h"
#include "game/core/dl_words.h"
#include "game/Effects/RenderPresets/render_presets.h"
#include "game/flow/frame_state.h"
#include "game/frontend/sprite.h"
#include "game/particles/charfire.h"
#include "game/particles/charfx.h"
#include "game/particles/charkind.h"
#include "game/particles/particle_presets.h"
#include "port.h"
#include "game/player/player_record.h"
#include "game/player/player_state.h"
#include "port_ram.h"
#include "port_fpu.h"

// Gives the straight-line distance between the two ends. The result is kept in the band's length
// field, which the corner code reads to stretch the texture along the band.
static float tether_length(const Vec3f& a, const Vec3f& b) {
    float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return port_sqrtf(x * x + y * y + z * z);
}

// A negative extraBytes counts as 0, so the object is never smaller than the fixed 200 bytes. The
// parameters are copied in, but ref and the extra bytes are not filled here; the caller must write
// them before an update runs a hook that reads them.
Tether* dbobj_createTether(const TetherParams* params, s32 extraBytes) {
    u32 size = (u32)(TETHER_FIXED_SIZE + (extraBytes > 0 ? extraBytes : 0));
    Tether* t = (Tether*)object_create(TETHER_KIND, TETHER_LIST, size, 1, TETHER_OWNER_TAG, 1);
    if (t == nullptr) return nullptr;
    t->p = *params;
    t->flags = TETHER_ACTIVE;
    t->second = 0;
    // Set here because the update only measures again when the ends move relative to each other.
    t->length = tether_length(t->p.a, t->p.b);
    return t;
}

// The joint data starts right behind the fixed struct, so this is only valid for a band created
// with at least 16 extra bytes.
TetherJoint* dbobj_tetherJoint(Tether* t) { return (TetherJoint*)(t + 1); }

// A result of 0, for no character or one whose classId is 0, makes the update end the band.
s32 dbobj_tetherToPosition(Tether* t) {
    Character* ch = t->ref.ch;
    if (ch == nullptr || ch->classId == 0) return 0;
    t->p.b = {ch->posX, ch->posY, ch->posZ};
    return 1;
}

s32 dbobj_tetherToJoint(Tether* t) {
    if (!dbobj_refValid(&t->ref)) return 0;
    Character* ch = t->ref.ch;
    // A character without joint matrices still holds the band, at its own position, instead of
    // ending it.
    if (ch->joints == nullptr) {
        t->p.b = {ch->posX, ch->posY, ch->posZ};
        return 1;
    }
    const TetherJoint* j = dbobj_tetherJoint(t);
    mtx_localToWorld(&j->offset, &t->p.b, (const u8*)ch->joints + (u32)j->joint * sizeof(FloatMatrix));
    return 1;
}

typedef s32 (*TetherHookFn)(Tether* t);
// Indexed by the params' hook value, so the order must match TETHER_HOOK_POSITION (0) and
// TETHER_HOOK_JOINT (1).
static const TetherHookFn tether_hooks[] = {dbobj_tetherToPosition, dbobj_tetherToJoint};

void dbobj_updateTether(ObjectHeader* inst, ObjectHeader*) {
    Tether* t = (Tether*)inst;
    if (!(t->flags & TETHER_ACTIVE)) return;
    Vec3f before = {t->p.a.x - t->p.b.x, t->p.a.y - t->p.b.y, t->p.a.z - t->p.b.z};
    s32 hook = t->p.hook;
    // The range test comes before the table access: TETHER_HOOK_NONE (-1) skips the table and
    // leaves point B as it was.
    if (hook >= 0 && (u32)hook < sizeof tether_hooks / sizeof tether_hooks[0] && tether_hooks[hook](t) == 0) {
        object_kill(inst);
        return;
    }
    Vec3f now = {t->p.a.x - t->p.b.x, t->p.a.y - t->p.b.y, t->p.a.z - t->p.b.z};
    if (now.x != before.x || now.y != before.y || now.z != before.z) t->length = tether_length(t->p.a, t->p.b);
}

void dbobj_onTetherMessage(ObjectHeader* inst, void* data, s32 message) {
    Tether* t = (Tether*)inst;
    // Only linked bands react to messages, and the stop message is filtered out before the
    // reference sees it.
    if (t->p.type != TETHER_TYPE_LINKED || message == DBOBJ_MSG_STOP) return;
    if (dbobj_refMessage(&t->ref, data, message, DBOBJ_NO_SIDE)) object_kill(inst);
}

// A linked band takes its link off the character before it goes.
static void tether_unlink(Tether* t) {
    if (t->p.type == TETHER_TYPE_LINKED && t->ref.ch != nullptr) charfx_removeForEffect(&t->head, t->ref.ch);
}

void dbobj_killTether(ObjectHeader* inst) {
    // The unlink needs the band's header and its character reference, so it has to come before the
    // default kill; the delete handler keeps the same order ahead of the free.
    tether_unlink((Tether*)inst);
    object_killDefault(inst);
}

void dbobj_deleteTether(ObjectHeader* inst) {
    tether_unlink((Tether*)inst);
    object_free(inst);
}

s32 dbobj_signalTetherStart(Character* ch) { return charfx_signalKind(ch, TETHER_EFFECT_KIND, TETHER_SIGNAL_START, 0); }

s32 dbobj_stopEffectKind21(Character* ch) { return charfx_signalKind(ch, TETHER_EFFECT_KIND, TETHER_SIGNAL_STOP, 0); }

// ---- Drawing ----

GAME_BSS2 u8 hudViewColours[HUD_VIEW_COLOUR_TABLES][HUD_VIEWS][3];

enum : u32 {
    TETHER_IMAGE = 54,
    TETHER_GEOMETRY_SET = 1,
    TETHER_GEOMETRY_CLEAR = 0x600,
    TETHER_PLAIN_PRESET = 19,
    TETHER_TINTED_PRESET = 30,
    TETHER_PRIM_MIN_LOD = 0xF2,
    TETHER_OTHER_HIGH = 0x82CA0,
    TETHER_OTHER_LOW = 0x005049D8,
    TETHER_VTX = dl_word(DL_OP_VTX, 0x004008),
    TETHER_TRI_A = dl_word(DL_OP_TRI1, 0x000204),
    TETHER_TRI_B = dl_word(DL_OP_TRI1, 0x000406),
    TETHER_TEX_FAR = 0x3C0,
};
#define TETHER_HALF_WIDTH 8.4f

// The cross product of the band's direction and the line from the eye to B gives a side vector
// square to both, which turns the flat face to the eye. With A (0,0,0), B (100,0,0) and the eye at
// (0,0,100), the side is 8.4 units along y, and the corners are cut to y 8 and -8.
void dbobj_tetherCorners(Tether* t, const Vec3f* eye, GfxInputVertex* v) {
    const Vec3f& a = t->p.a;
    const Vec3f& b = t->p.b;
    Vec3f d = {b.x - a.x, b.y - a.y, b.z - a.z};
    Vec3f e = {b.x - eye->x, b.y - eye->y, b.z - eye->z};
    Vec3f side;
    vec_cross(&d, &e, &side);
    float len = port_sqrtf(side.x * side.x + side.y * side.y + side.z * side.z);
    // The cross product is zero when A meets B or the eye lies in line with the band; a factor of
    // 0 then folds the quad onto its segment instead of dividing by zero.
    float k = len != 0.0f ? TETHER_HALF_WIDTH / len : 0.0f;
    side = {side.x * k, side.y * k, side.z * k};
    // A length of 100 with a scale of 0.05 gives 320. The length times the scale has to stay below
    // 512 to fit the signed 16 bits.
    s16 far_t = (s16)(s32)(t->length * t->p.textureScale * 64.0f);
    const Vec3f* ends[4] = {&b, &b, &a, &a};
    // Together with the order of the ends, these signs walk round the quad's edge: two corners at
    // B, then two at A. Changing one table alone would cross the sides.
    const float sign[4] = {1.0f, -1.0f, -1.0f, 1.0f};
    const s16 s[4] = {0, TETHER_TEX_FAR, TETHER_TEX_FAR, 0};
    const s16 tt[4] = {0, 0, far_t, far_t};
    for (s32 i = 0; i < 4; i++) {
        v[i].x = (s16)(ends[i]->x + sign[i] * side.x);
        v[i].y = (s16)(ends[i]->y + sign[i] * side.y);
        v[i].z = (s16)(ends[i]->z + sign[i] * side.z);
        v[i].flag = 0;
        v[i].s = s[i];
        v[i].t = tt[i];
        v[i].c[0] = v[i].c[1] = v[i].c[2] = v[i].c[3] = 255;
    }
}

DisplayListCommand* dbobj_drawTether(DisplayListCommand* gfx, ObjectHeader* inst, s32 view) {
    Tether* t = (Tether*)inst;
    DisplayListCommand* start = gfx;
    if (!(t->flags & TETHER_ACTIVE)) return gfx;
    Vec3f eye;
    if (!dbobj_eye(view, &eye)) return gfx;
    u8 sync = 1;
    gfx = dl_setGeometryMode(gfx, TETHER_GEOMETRY_SET, TETHER_GEOMETRY_CLEAR);
    gfx = dbobj_setEffectImage(gfx, TETHER_IMAGE, &sync);
    // The view's range is checked first because it also indexes the four-row colour tables below,
    // and the player records must exist before one is read.
    bool tinted = view >= 0 && view < HUD_VIEWS && playerRecords != nullptr && (player_get(view)->colourFlags & 1);
    if (!tinted) {
        gfx = dl_setEnvColour(gfx, 0, 0, 0, 0, &sync);
        gfx = dl_setPrimColour(gfx, 0, 0, 0, 0, 0, 0, &sync);
        gfx = dl_setCombinePreset(gfx, TETHER_PLAIN_PRESET, &sync);
    } else {
        const u8* ca = hudViewColours[0][view];
        const u8* cb = hudViewColours[1][view];
        gfx = dl_setEnvColour(gfx, ca[0], ca[1], ca[2], 255, &sync);
        gfx = dl_setPrimColour(gfx, TETHER_PRIM_MIN_LOD, 0, cb[0], cb[1], cb[2], 255, &sync);
        gfx = dl_setCombinePreset(gfx, TETHER_TINTED_PRESET, &sync);
    }
    gfx = dl_setOtherMode(gfx, sprite_paletteMode | TETHER_OTHER_HIGH, TETHER_OTHER_LOW, &sync);
    // The two vertex sets alternate by frame parity, so filling this frame's set leaves the one
    // used by the previous frame's list untouched.
    GfxInputVertex* v = (GfxInputVertex*)t->vertices[game_frameParity & 1];
    dbobj_tetherCorners(t, &eye, v);
    // The list stores the address of the vertices inside the object, not a copy; the cast to 32
    // bits relies on the 4-byte pointers asserted in the header.
    gfx = dl_emit(gfx, TETHER_VTX, (u32)(uintptr_t)v);
    gfx = dl_emit(gfx, TETHER_TRI_A, 0);
    gfx = dl_emit(gfx, TETHER_TRI_B, 0);
    // Returning the saved start drops every command added here, so the band is left out whole
    // rather than cut off midway.
    if (dbobj_overBudget(gfx)) return start;
    return gfx;
}

Tether* dbobj_startCharacterTether(Character*) {
    port_left_out("dbobj_startCharacterTether");
    return nullptr;
}
