// The character drawing's add-ons kept outside the record: the level-load
// buffers, the string's middle point and the vertex colour ramps.
#include "game/characters/character_extras.h"

#include <cstring>

#include "game/characters/animation.h"
#include "game/characters/character.h"
#include "game/characters/character_kinds.h"
#include "game/core/heap.h"
#include "game/flow/frame_state.h"
#include "game/levels/level_state.h"
#include "game/levels/attachment.h"
#include "game/levels/cast.h"
#include "game/levels/effect_objects.h"
#include "port_heap_hooks.h"
#include "port_ram.h"

GAME_BSS2 GfxInputVertex* playerStringVertices[STRING_PLAYERS];
GAME_BSS2 s16 stringMiddle[CHARACTER_SLOTS][3];
GAME_BSS2 u8 character_playerExtraByte;

enum : s32 {
    JOINT_POOL_ALIGN = 3,
    STRING_ALIGN = 2,
    COLOUR_GROUP_SHIFT = 8,   // a vertex's colour group: bits 8-14 of its flag word
    COLOUR_GROUP_MASK = 0x7F,
};

// x, y, z, flag, s, t, colour (white, opaque).
GfxInputVertex stringTemplate[STRING_VERTICES] = {
    {-7, -17, -7, 0, 0x2000, 0x2100, {255, 255, 255, 255}},
    {-14, -19, 57, 0, 0x2400, 0x2000, {255, 255, 255, 255}},
    {-21, -21, 60, 0, 0x2400, 0x2200, {255, 255, 255, 255}},
    {26, -7, 60, 0, 0x2400, 0x2000, {255, 255, 255, 255}},
    {14, -5, 57, 0, 0x2400, 0x2200, {255, 255, 255, 255}},
};

void character_allocJointBuffers() {
    character_jointPoolCapacity = level_descriptor != nullptr ? level_descriptor->jointCount : 0;
    for (s32 parity = 0; parity < 2; parity++)
        character_jointPools[parity] =
            character_jointPoolCapacity == 0
                ? nullptr
                : (FloatMatrix*)port_heap_alloc((u32)character_jointPoolCapacity * sizeof(FloatMatrix), HEAP_TAG_LEVEL,
                                                JOINT_POOL_ALIGN, HEAP_MODE_STOP);
}

void character_allocPlayerExtras() {
    playerStringVertices[0] = stringTemplate;
    for (s32 p = 1; p < STRING_PLAYERS; p++) {
        playerStringVertices[p] = nullptr;
        if (p >= playerCount) continue;
        GfxInputVertex* copy =
            (GfxInputVertex*)port_heap_alloc(sizeof stringTemplate, HEAP_TAG_LEVEL, STRING_ALIGN, HEAP_MODE_STOP);
        memcpy(copy, stringTemplate, sizeof stringTemplate);
        playerStringVertices[p] = copy;
    }
}

void character_clearAttachmentList() { attach_listHead = nullptr; }

void character_resetExtraByte() { character_playerExtraByte = PLAYER_EXTRA_BYTE_START; }

// ---- The string's middle point ----

enum : s16 {
    ANIM_STRING_HELD_A = 65,
    ANIM_STRING_HELD_B = 62,
    ANIM_STRING_DRAW = 312,      // held from frame 36 on
    ANIM_STRING_PULL_A = 217,    // held beyond frame 21
    ANIM_STRING_PULL_B = 61,
    ANIM_STRING_RELEASE = 313,
};

void character_updateStringMiddle(s32 slot, const FloatMatrix* hand, const FloatMatrix* bow) {
    const Character* ch = &characters[slot];
    const AnimationState* state = (const AnimationState*)ch->anim;
    float frame = state != nullptr ? state->frame[0] : 0.0f;
    s16 anim = ch->animId;
    bool pulling = anim == ANIM_STRING_PULL_A || anim == ANIM_STRING_PULL_B;
    if (slot >= STRING_PLAYERS || playerStringVertices[slot] == nullptr) return;
    GfxInputVertex* v = playerStringVertices[slot];
    s16* middle = stringMiddle[slot];
    float x, y, z;
    if (anim == ANIM_STRING_HELD_A || anim == ANIM_STRING_HELD_B || (anim == ANIM_STRING_DRAW && frame >= 36.0f) ||
        (pulling && frame > 21.0f)) {
        mtx_transformPoint(hand, &x, &y, &z, stringTemplate[0].x, stringTemplate[0].y, stringTemplate[0].z);
        middle[0] = (s16)(s32)x;
        middle[1] = (s16)(s32)y;
        middle[2] = (s16)(s32)z;
    } else {
        mtx_transformPoint(bow, &x, &y, &z, (v[2].x + v[3].x) * 0.5f, (v[2].y + v[3].y) * 0.5f,
                           (v[2].z + v[3].z) * 0.5f);
        bool straight = anim == ANIM_STRING_DRAW || (pulling && frame > 7.0f) || anim == ANIM_STRING_RELEASE;
        float k = straight ? 1.0f : 0.7f;
        middle[0] = (s16)(s32)(middle[0] + (x - middle[0]) * k);
        middle[1] = (s16)(s32)(middle[1] + (y - middle[1]) * k);
        middle[2] = (s16)(s32)(middle[2] + (z - middle[2]) * k);
    }
    v[0].x = middle[0];
    v[0].y = middle[1];
    v[0].z = middle[2];
}

// ---- Colour ramps ----

struct ColourRamp {
    u8 length;
    u8 rgb[4][3];
};

static const ColourRamp colourRamps[COLOUR_RAMP_GROUPS] = {
    {4, {{255, 100, 0}, {255, 0, 0}, {255, 255, 255}, {255, 255, 255}}},
    {4, {{255, 100, 0}, {255, 0, 0}, {255, 255, 255}, {255, 255, 255}}},
    {3, {{255, 90, 0}, {255, 30, 0}, {255, 255, 255}}},
    {3, {{180, 60, 0}, {180, 0, 0}, {255, 255, 255}}},
    {2, {{255, 255, 255}, {255, 0, 0}}},
};

// The ramp's colour at position v (0 to 1). The last colour has no
// successor to blend toward: from 1.0 on it is held, and below 0 (or for a
// position that is not a number) the first is.
static void colourRamp_at(const ColourRamp* ramp, float v, u8* out) {
    s32 last = ramp->length - 1;
    if (v >= 1.0f) {
        memcpy(out, ramp->rgb[last], 3);
        return;
    }
    if (!(v >= 0.0f)) {
        memcpy(out, ramp->rgb[0], 3);
        return;
    }
    float t = v * (float)last;
    s32 i = (s32)t & 0xFF;
    if (i >= last) i = last - 1;  // a position just below 1.0 that rounds up
    float f = t - (float)i;
    for (s32 c = 0; c < 3; c++) {
        s32 a = ramp->rgb[i][c], b = ramp->rgb[i + 1][c];
        out[c] = (u8)(s32)((float)a + (float)(b - a) * f);
    }
}

void character_applyColourRamps(Character* ch, const float* values, s32 perGroup) {
    if (!character_isKind(ch->kind) || kindVertexCounts[ch->kind] == 0) return;
    if ((u32)ch->lodIndex >= CHARACTER_FORMS) return;
    GfxInputVertex* v = (GfxInputVertex*)ch->formVertexBuffers[2 * ch->lodIndex + game_frameParity];
    // The kind's shared vertices are not the character's own to recolour.
    if (v == nullptr || (u8*)v == kindModels[ch->kind]) return;
    s32 previousGroup = 0;
    const u8* previous = nullptr;
    for (s32 n = 0; n < kindVertexCounts[ch->kind]; n++) {
        s32 g = v[n].flag >> COLOUR_GROUP_SHIFT & COLOUR_GROUP_MASK;
        if (g == 0 || g > COLOUR_RAMP_GROUPS) continue;
        if (g == previousGroup) {
            memcpy(v[n].c, previous, 3);
        } else {
            colourRamp_at(&colourRamps[g - 1], values[perGroup ? g - 1 : 0], v[n].c);
            previousGroup = g;
        }
        previous = v[n].c;
    }
}

// The string's material list and image are game data that no description
// gives; the string is left out and draws nothing.
DisplayListCommand* character_drawString(DisplayListCommand* gfx, s32, s32) {
    port_left_out("character_drawString");
    return gfx;
}
