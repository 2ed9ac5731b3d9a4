// Animated surfaces of character kinds.
#include "game/characters/character_kind_textures.h"

#include <math.h>
#include <string.h>

#include "game/Effects/LevelHooks/charhooks.h"
#include "game/Effects/fxsprite.h"
#include "game/core/math_trig.h"
#include "game/objects/rope.h"
#include "game/objects/weapons/explosion.h"
#include "game/Effects/Streamer/streamer.h"
#include "game/objects/fxpresets.h"
#include "game/Effects/Impact/shot_impact.h"
#include "game/Effects/Gunfire/spritefx_callbacks.h"
#include "game/characters/character_extras.h"
#include "game/characters/character_kinds.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "gfx/gfx_dl.h"
#include "port_calltrace.h"
#include "port_ram.h"

enum : u32 { MAP_VERTEX_SCROLL = 48 };  // kind 138 scrolls its vertices there instead of its tiles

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

void character_scrollVertexTexCoords(Character* ch, s32 block, s32 limitS, s32 limitT, s32 count, s32 stepS,
                                     s32 stepT) {
    if (!character_isKind(ch->kind) || (u32)ch->lodIndex >= CHARACTER_FORMS) return;
    u8* now = (u8*)ch->formVertexBuffers[2 * ch->lodIndex + (game_frameParity & 1)];
    const u8* other = (const u8*)ch->formVertexBuffers[2 * ch->lodIndex + (~game_frameParity & 1)];
    if (now == nullptr || other == nullptr) return;
    u32 first = 0;
    if (block != -1) {
        if (kindModelWord0[ch->kind] == nullptr) return;
        memcpy(&first, kindModelWord0[ch->kind] + 4 * block, 4);
    }
    // The vertices stay within the kind's vertex array.
    const u32 vertices = kindVertexCounts[ch->kind];
    if (first >= vertices) return;
    if ((u32)count > vertices - first) count = (s32)(vertices - first);
    s16 st[2];
    memcpy(st, other + first * KIND_VERTEX_SIZE + KIND_VERTEX_TEXCOORD, sizeof st);
    auto step = [](s32 value, s32 step, s32 limit) {
        if (step == 0) return 0;
        if (value > limit) return step - limit;
        if (value < 0) return step + limit;
        return step;
    };
    const s32 ds = step(st[0], stepS, limitS), dt = step(st[1], stepT, limitT);
    for (s32 i = 0; i < count; i++) {
        const u32 at = (first + (u32)i) * KIND_VERTEX_SIZE + KIND_VERTEX_TEXCOORD;
        memcpy(st, other + at, sizeof st);
        st[0] = (s16)(st[0] + ds);
        st[1] = (s16)(st[1] + dt);
        memcpy(now + at, st, sizeof st);
    }
}

// The rotation centre is the size of one of the kind's textures, which no
// description names; the rotation is left out and the coordinates stay.
void character_rotateKindTexCoords(s32, s32, s32, float) { port_left_out("character_rotateKindTexCoords"); }

void character_rotateKindTexCoordsIfAny(s32 kind, s32 block, s32 group, float angle) {
    if (character_isKind(kind) && kindTexCoords[kind] != nullptr) character_rotateKindTexCoords(kind, block, group, angle);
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
    character_rotateKindTexCoordsIfAny(36, 0, 0, s->angles[0]);
    character_rotateKindTexCoordsIfAny(36, 1, 1, s->angles[1]);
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

static void kindTex_kind138Tiles(Character* ch) {
    if (game_currentMap == MAP_VERTEX_SCROLL || ch->animId != 1) return;
    character_scrollTile(138, 595, 0, 16, 0, 0);
    character_scrollTile(138, 597, 0, 8, 0, 0);
    character_scrollTile(138, 599, 0, 4, 0, 0);
}

// On map 48 each character's own vertices scroll in t while animation 1 plays.
static void kindTex_kind138Vertices(Character* ch) {
    if (game_currentMap != MAP_VERTEX_SCROLL) return;
    const s32 stepT = ch->animId == 1 ? -40 * (s32)game_frameTicks : 0;
    character_scrollVertexTexCoords(ch, -1, 0x1000, 0x1000, 12, 0, stepT);
}

// Kind 58's four phases step once a frame; each character of the kind takes
// their ramp positions, (cos + 1) / 2 of the byte angles, one per colour group.
static void kindTex_kind58Phases(Character* ch) {
    if (ch->joints == nullptr) return;
    static const u8 steps[4] = {4, 6, 4, 5};
    for (s32 i = 0; i < 4; i++) character_kindTextureState.phases[i] = (u8)(character_kindTextureState.phases[i] + steps[i]);
}
static void kindTex_kind58Ramps(Character* ch) {
    if (ch->joints == nullptr) return;
    // Group 5 has no phase of its own: it takes the start of its ramp.
    float values[5] = {};
    for (s32 i = 0; i < 4; i++)
        values[i] = (cosf((float)character_kindTextureState.phases[i] * (MATH_TWO_PI / 256.0f)) + 1.0f) * 0.5f;
    character_applyColourRamps(ch, values, 1);
}

// Kind 84's brightness follows a counter of its behaviour update that no
// description names; it is left out.
static void kindTex_kind84(Character*) { port_left_out("kindTex_kind84"); }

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
    {19, false, kindTex_kind19},           {35, false, kindTex_kind35},   {36, false, kindTex_kind36},
    {44, false, kindTex_kind44},           {58, false, kindTex_kind58Phases}, {58, true, kindTex_kind58Ramps},
    {63, false, kindTex_kind63},           {67, false, kindTex_kind67},   {75, false, kindTex_kind75},
    {69, true, kindTex_kind69},            {84, true, kindTex_kind84},    {138, false, kindTex_kind138Tiles},
    {138, true, kindTex_kind138Vertices},  {66, true, kindTex_kind66},    {123, true, kindTex_kind123},
    {146, false, kindTex_kind146},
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
                if (done[r]) continue;
                done[r] = true;
            }
            row.step(ch);
        }
    }
}
