// Animated surfaces of character kinds.
#include "game/characters/character_kind_textures.h"

#include <string.h>

#include "game/Effects/LevelHooks/charhooks.h"
#include "game/Effects/effects_pending_characters.h"
#include "game/characters/character_kinds.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "gfx/gfx_dl.h"
#include "port_calltrace.h"
#include "port_ram.h"

void character_clearKindTextureState() {
    memset(&character_kindTextureState, 0, sizeof character_kindTextureState);
    character_kindTextureState.direction = 1;
}

// One coordinate of a tile scroll: moved by d and kept within 0 to w.
static u32 kindTex_wrap(s32 value, s32 d, s32 w) {
    value += d;
    if (value > w) value -= w;
    if (value < 0) value += w;
    return (u32)value & 0xFFF;
}

void character_scrollTile(s32 kind, s32 command, s32 ds, s32 dt, s32 list, s32 absolute) {
    if (!character_isKind(kind) || kindDisplayLists[kind] == nullptr || list < 0 ||
        list >= kindDisplayListCounts[kind] || command < 0)
        return;
    u32 address = kindDisplayLists[kind][list];
    if (address == 0) return;
    DisplayListCommand* cmd = (DisplayListCommand*)port_ram_ptr(address) + command;
    u32 w0 = cmd->w0, w1 = cmd->w1;
    u32 s, t;
    if (absolute) {
        s = (u32)ds & 0xFFF;
        t = (u32)dt & 0xFFF;
    } else {
        s = kindTex_wrap((s32)(w0 >> 12 & 0xFFF), ds, (s32)(w1 >> 12 & 0xFFF) + 2);
        t = kindTex_wrap((s32)(w0 & 0xFFF), dt, (s32)(w1 & 0xFFF) + 2);
    }
    cmd->w0 = (w0 & 0xFF000000u) | s << 12 | t;
}

static void kindTex_scrollAll(s32 kind, const u16* commands, s32 n, s32 ds, s32 dt) {
    for (s32 i = 0; i < n; i++) character_scrollTile(kind, commands[i], ds, dt, 0, 0);
}

static void kindTex_kind19(Character*) {
    static const u16 c[] = {94, 96, 98, 100};
    kindTex_scrollAll(19, c, 4, 0, -1);
}

static void kindTex_kind35(Character*) {
    static const u16 c[] = {489, 491, 493, 495};
    kindTex_scrollAll(35, c, 4, 0, -1);
}

static float kindTex_wrapDegrees(float a) {
    while (a < 0.0f) a += 360.0f;
    while (a >= 360.0f) a -= 360.0f;
    return a;
}

// The t jitter of the tile; the state angles fall for the rotated vertex
// groups of the kind.
static void kindTex_kind36(Character*) {
    KindTextureState* s = &character_kindTextureState;
    if (port_traced_random_next() % 1000u < 300u) s->jitter = (s8)((s32)(port_traced_random_next() % 5u) - 2);
    character_scrollTile(36, 4, -4, s->jitter, 0, 0);
    float ticks = (float)game_frameTicks;
    s->angles[0] = kindTex_wrapDegrees(s->angles[0] - 4.0f * ticks);
    s->angles[1] = kindTex_wrapDegrees(s->angles[1] - 0.5f * ticks);
}

static void kindTex_kind44(Character*) {
    KindTextureState* s = &character_kindTextureState;
    s32 next = (s32)s->counter + s->direction;
    if (next > 40 || next < 0) {
        s->direction = (s8)-s->direction;
        next = (s32)s->counter + s->direction;
    }
    s->counter = (u8)next;
    character_scrollTile(44, 170, s->counter, 0, 0, 1);
}

static void kindTex_kind63(Character*) { character_scrollTile(63, 4, 0, -4, 0, 0); }
static void kindTex_kind67(Character*) { character_scrollTile(67, 4, 20, 8, 0, 0); }

// Three tiles scroll at different rates; every fourth tick the mouth steps
// through 0 to 5 and the eyes follow 15, 16, 17, 17, 16, 15.
static void kindTex_kind75(Character* ch) {
    character_scrollTile(75, 371, -4, 0, 0, 0);
    character_scrollTile(75, 373, -2, 0, 0, 0);
    character_scrollTile(75, 375, -1, 0, 0, 0);
    KindTextureState* s = &character_kindTextureState;
    s->ticks = (u8)(s->ticks + game_frameTicks);
    if (s->ticks <= 3) return;
    s->ticks = 0;
    s32 old = ch->faceMouthSet, next = old + 1;
    if (next > 5) {
        ch->faceMouthSet = 0;
        ch->faceEyeSet = 15;
        return;
    }
    ch->faceMouthSet = (u8)next;
    ch->faceEyeSet = (u8)(next <= 2 ? old + 16 : 20 - next);
}

static void kindTex_kind69(Character* ch) {
    s32 f = ch->lidFrame[1];
    ch->faceEyeSet = (u8)(f <= 9 ? (f + 3) * 2 : f - 10);
}

static void kindTex_kind138(Character* ch) {
    if (game_currentMap == 48 || ch->animId != 1) return;
    character_scrollTile(138, 595, 0, 16, 0, 0);
    character_scrollTile(138, 597, 0, 8, 0, 0);
    character_scrollTile(138, 599, 0, 4, 0, 0);
}

static void kindTex_kind66(Character* ch) {
    if (ch->animId != 1 && ch->animId != 2) {
        ch->faceEyeSet = 13;
        return;
    }
    if (ch->faceEyeSet == 13) ch->faceEyeSet = 12;
    if ((port_traced_random_next() & 3) == 0) ch->faceEyeSet = ch->faceEyeSet == 21 ? 12 : 21;
}

static void kindTex_kind123(Character* ch) { charfx_setFace(ch); }

static void kindTex_kind146(Character*) {
    static const u16 c[] = {4, 315, 525};
    kindTex_scrollAll(146, c, 3, 0, -2);
}

// Shared work runs once per kind per frame; per-character work (faces) for
// every character of the kind.
struct KindTextureRow {
    u8 kind;
    bool perCharacter;
    void (*step)(Character* ch);
};
static const KindTextureRow kindTextureRows[] = {
    {19, false, kindTex_kind19},   {35, false, kindTex_kind35},  {36, false, kindTex_kind36},
    {44, false, kindTex_kind44},   {63, false, kindTex_kind63},  {67, false, kindTex_kind67},
    {75, false, kindTex_kind75},   {69, true, kindTex_kind69},   {138, false, kindTex_kind138},
    {66, true, kindTex_kind66},    {123, true, kindTex_kind123}, {146, false, kindTex_kind146},
};
enum : s32 { KIND_TEXTURE_ROWS = (s32)(sizeof kindTextureRows / sizeof kindTextureRows[0]) };

void character_animateKindTextures() {
    bool done[KIND_TEXTURE_ROWS] = {};
    for (s32 slot = 0; slot < 25; slot++) {
        Character* ch = &characters[slot];
        if (ch->classId == 0 || !ch->drawnThisFrame) continue;
        for (s32 r = 0; r < KIND_TEXTURE_ROWS; r++) {
            const KindTextureRow& row = kindTextureRows[r];
            if (row.kind != ch->kind) continue;
            if (!row.perCharacter) {
                if (done[r]) break;
                done[r] = true;
            }
            row.step(ch);
            break;
        }
    }
}
