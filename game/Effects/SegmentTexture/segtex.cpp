// Segment textures. See segtex.h.
#include "game/Effects/SegmentTexture/segtex.h"

#include <cstring>

#include "game/core/dl_words.h"
#include "game/core/heap.h"
#include "game/core/math_random.h"
#include "game/core/texture.h"
#include "game/Effects/Ambient/ambient.h"
#include "game/Effects/MassFx/massfx.h"
#include "game/objects/screenimg.h"
#include "game/Effects/LevelHooks/levelhooks.h"
#include "game/Effects/SceneShake/sceneshake.h"
#include "game/objects/fxcallbacks.h"
#include "game/Effects/Bubbles/bubbles.h"
#include "game/Effects/LevelTasks/leveltasks.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "port_calltrace.h"
#include "port_heap_hooks.h"
#include "port_ram.h"

GAME_BSS2 SegmentTextureSlot* segtex_slots;

const u16 SegmentTextureSets[SEGTEX_SETS][SEGTEX_FRAMES] = {
    {4702, 4704, 4706, 4708, 4710},
    {4697, 4698, 4699, 4700, 4701},
};

namespace {

enum : s32 {
    EASE_PER_TICK = 16,
    START_LEVEL = 100,
    SLOTS_PER_SET = 5,
    LAST_FRAME = SEGTEX_FRAMES - 1,
    TEXTURE_PRIORITY = 0,
};

s16 ease(s16 speed, s16 target, s32 step) {
    s32 goal = speed < 0 ? -target : target;
    s32 gap = goal - speed;
    if (gap >= step) return (s16)(speed + step);
    if (-gap >= step) return (s16)(speed - step);
    return (s16)goal;
}

// Reflects a position that left 0..1279 back inside, turning the slot round.
void move(SegmentTextureSlot* s, s32 wholeFrames) {
    s16 p = (s16)(s->position + s->direction * wholeFrames * s->speed);
    if (p >= SEGTEX_POSITION_END) {
        s->direction = (s8)-s->direction;
        s32 q = 2 * SEGTEX_POSITION_END - p;
        s->position = (s16)(q > SEGTEX_POSITION_END - 1 ? SEGTEX_POSITION_END - 1 : q);
    } else if (p < 0) {
        s->direction = (s8)-s->direction;
        s32 q = -p;
        s->position = (s16)(q < 0 ? 0 : q);
    } else {
        s->position = p;
    }
}

}  // namespace

void segtex_createTable() {
    SegmentTextureSlot* t = (SegmentTextureSlot*)port_heap_alloc(sizeof(SegmentTextureSlot) * SEGTEX_SLOTS,
                                                                 HEAP_TAG_LEVEL, 0, HEAP_MODE_NULL);
    if (t == nullptr) return;
    memset(t, 0, sizeof(SegmentTextureSlot) * SEGTEX_SLOTS);
    for (s32 i = 0; i < SEGTEX_SLOTS; i++) {
        t[i].textureSet = (u8)(i / SLOTS_PER_SET);
        t[i].direction = -1;
        t[i].position = (s16)math_randomBelow(SEGTEX_FRAMES);
    }
    segtex_slots = t;
    segtex_setLevel(START_LEVEL);
    for (s32 i = 0; i < SEGTEX_SLOTS; i++) t[i].speed = t[i].target;
}

void segtex_update() {
    if (segtex_slots == nullptr) return;
    s32 step = EASE_PER_TICK * (s32)game_frameTicks;
    for (s32 i = 0; i < SEGTEX_SLOTS; i++) {
        SegmentTextureSlot* s = &segtex_slots[i];
        if (s->speed != s->target) s->speed = ease(s->speed, s->target, step);
        move(s, game_halfTicks);
    }
}

void segtex_levelHook(s32 arg) {
    if (arg == 0) segtex_update();
}

void segtex_setLevel(s32 level) {
    if (segtex_slots == nullptr) return;
    fxutil_setWeatherLevel(level);
    u32 range = (u32)(((level * 50) >> 8) + 50);
    s32 base = (level * 300) >> 8;
    for (s32 i = 0; i < SEGTEX_SLOTS; i++)
        segtex_slots[i].target = (s16)((s32)math_randomBelow(range) + base);
}

DisplayListCommand* segtex_bindSegments(DisplayListCommand* gfx) {
    if (segtex_slots == nullptr) return gfx;
    for (s32 i = 0; i < SEGTEX_SLOTS; i++) {
        SegmentTextureSlot* s = &segtex_slots[i];
        s32 frame = (s8)(s->position >> 8);
        if (frame < 0) frame = 0;
        if (frame > LAST_FRAME - 1) frame = LAST_FRAME;
        // A guard on a set number out of range, not a ring step.
        if (s->textureSet >= SEGTEX_SETS) s->textureSet = 0;
        u32 address = texture_getAddress(SegmentTextureSets[s->textureSet][frame], nullptr, TEXTURE_PRIORITY, 0);
        gfx->w0 = dl_word(DL_OP_MOVEWORD, DL_MW_SEGMENT << 16 | (u32)(i + 1) * 4);
        gfx->w1 = address;
        gfx++;
    }
    return gfx;
}
