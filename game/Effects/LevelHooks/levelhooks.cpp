// Level hooks of one effect file. See levelhooks.h.
#include "game/Effects/LevelHooks/levelhooks.h"

#include "game/Effects/LevelEffects/levelfx.h"
#include "game/characters/character.h"
#include "game/characters/character_find.h"
#include "game/collision/collision_world.h"
#include "game/core/dl_words.h"
#include "game/core/dl_cache.h"
#include "game/core/level_scene.h"
#include "game/core/math_random.h"
#include "game/core/placement_geometry.h"
#include "game/core/texture.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/levels/attachment.h"
#include "game/levels/attachment_handlers.h"
#include "game/levels/placement.h"
#include "game/sound/sound_effects.h"
#include "port_calltrace.h"
#include "port_ram.h"

GAME_BSS2 u8 level_scrollSpeeds[LEVEL_SCROLL_PLACEMENTS];
GAME_BSS2 u8 level_highlightIndex[2];
GAME_BSS2 u8 level_ambientTimer;

namespace {

enum : s32 {
    CONVEYOR_FRAME_TICKS = 5,   // ticks per shared texture frame
    CONVEYOR_FRAMES = 4,
    CONVEYOR_SPEED_SHIFT = 4,   // t advances by ticks x (counter >> 4)
    MOVER_FIRST_ID = 6,         // characters 6 and 7 carry placements 3 and 4
    MOVER_FIRST_PLACEMENT = 3,
    MOVERS = 2,
    SCROLL_TEXTURE_STOPPED = 1894,
    SCROLL_TEXTURE_FIRST_FRAME = 1895,  // 1895..1898 by the shared frame
    SCROLL_TEXTURE_PRIORITY = 3,
    HIGHLIGHT_SLOTS = 25,
    AMBIENT25_SOUND = 108,      // 108..110
    AMBIENT25_SOUNDS = 3,
    AMBIENT25_VOLUME = 24000,
    AMBIENT25_NEAR = 20000,
    AMBIENT25_FAR = 19000,
};

enum : u32 {
    SCROLL_SEGMENT_ADDRESS = 0x02000000,  // segment 2 + k for scroll placement k
    SCROLL_SEGMENT_STEP = 0x01000000,
    TILE_T_MASK = 0xFFF,
    TILE_STOPPED_WORD = dl_word(DL_OP_TILE_SIZE, 0x002002),
    FLAGS_B_HIGHLIGHT = 0x800000,         // the characters that use the occlusion test
    ATTACH_SCROLL_S_MASK = 0xFFF,
    ATTACH_SCROLL_T_WRAP = 64,
    AMBIENT25_TIMER_TOP = 0x80,           // a fresh wait of 128..255 ticks
};

// x^4 + z^4 above this: outside a rounded square of about 51 units.
constexpr float AMBIENT25_OUTSIDE = 6760000.0f;

// The attachment's scroll reads three fields of its owner that no record
// layout names: the per-class state word is the running flag, the float
// timer and the rate are the attack timer and the spare float value.
s32& scroll_flag(Character* ch) { return ch->specialState; }
float& scroll_timer(Character* ch) { return ch->attackTimer; }
float scroll_rate(const Character* ch) { return ch->auxValue; }

// The state byte of scroll placement k (0 when the level has no such placement).
u8 scroll_placementState(s32 k) {
    s32 index = LEVEL_SCROLL_FIRST_PLACEMENT + k;
    if (placement_records == nullptr || index >= placement_count) return 0;
    return placement_records[index].state;
}

void conveyor_placeMovers() {
    for (s32 i = 0; i < MOVERS; i++) {
        s32 placement = MOVER_FIRST_PLACEMENT + i;
        const Character* ch = character_findById(MOVER_FIRST_ID + i);
        if (ch == nullptr) {
            placement_setState(placement, PLACEMENT_DISABLED);
            continue;
        }
        placement_setState(placement, PLACEMENT_ENABLED);
        placement_set(placement, (s16)(s32)ch->posX, (s16)(s32)ch->posY, (s16)(s32)ch->posZ);
    }
}

void conveyor_stepCounters() {
    for (s32 k = 0; k < LEVEL_SCROLL_PLACEMENTS; k++) {
        if (scroll_placementState(k) == 0) {
            level_scrollSpeeds[k] = 0;
            continue;
        }
        u32 c = level_scrollSpeeds[k] + game_frameTicks;
        level_scrollSpeeds[k] = (u8)(c < (u32)LEVEL_SCROLL_COUNTER_MAX ? c : (u32)LEVEL_SCROLL_COUNTER_MAX);
    }
}

// The scroll placement whose segment a texture-image address names, or -1.
s32 conveyor_segmentOf(u32 address) {
    for (s32 k = 0; k < LEVEL_SCROLL_PLACEMENTS; k++)
        if (address == SCROLL_SEGMENT_ADDRESS + (u32)k * SCROLL_SEGMENT_STEP) return k;
    return -1;
}

void conveyor_rewriteTile(DisplayListCommand* c, s32 k) {
    s32 speed = level_scrollSpeeds[k];
    if (speed == 0) {
        c->w0 = TILE_STOPPED_WORD;
        return;
    }
    u32 t = c->w0 + game_frameTicks * (u32)(speed >> CONVEYOR_SPEED_SHIFT);
    c->w0 = (c->w0 & ~TILE_T_MASK) | (t & TILE_T_MASK);
}

// The scene list's tile size after each scroll texture's image command.
void conveyor_rewriteScene(DisplayListCommand* c) {
    if (c == nullptr) return;
    s32 pending = -1;
    for (; c->w0 >> 24 != DL_OP_ENDDL; c++) {
        u32 op = c->w0 >> 24;
        if (op == DL_OP_SET_TEXTURE_IMAGE) {
            pending = conveyor_segmentOf(c->w1);
        } else if (op == DL_OP_TILE_SIZE && pending >= 0) {
            conveyor_rewriteTile(c, pending);
            pending = -1;
        }
    }
}

}  // namespace

void levelfx_conveyorScroll(s32 skip) {
    if (skip != 0) return;
    fx_stepByteCounter(CONVEYOR_FRAME_TICKS, CONVEYOR_FRAMES);
    conveyor_placeMovers();
    conveyor_stepCounters();
    conveyor_rewriteScene(level_sceneSets[0].displayList);
}

DisplayListCommand* levelfx_segmentTextures(DisplayListCommand* gfx) {
    for (s32 k = 0; k < LEVEL_SCROLL_PLACEMENTS; k++) {
        s32 id = scroll_placementState(k) != 0 ? SCROLL_TEXTURE_FIRST_FRAME + animFrameIndex : SCROLL_TEXTURE_STOPPED;
        u32 address = texture_getAddress(id, nullptr, SCROLL_TEXTURE_PRIORITY, 0);
        u32 segment = (u32)(LEVEL_SCROLL_FIRST_SEGMENT + k);
        gfx = dl_emit(gfx, dl_word(DL_OP_MOVEWORD, DL_MW_SEGMENT << 16 | segment * 4), address);
    }
    return gfx;
}

// The boxes are the nodes of the area's tree: outside a box the walk takes
// its next, inside one with the bit its first child, and a box with the bit
// but no child blocks. The offsets come from level data, so the walk stops,
// not blocked, at a next of 0, at an offset that leaves the node area, and
// after as many steps as the area has room for nodes (a loop).
s32 levelfx_zoneBlocks(s32 x, s32 z, u32 bit) {
    collision_selectArea(COLLISION_SET_MAP);
    const u8 *start, *end;
    collision_nodeArea(&start, &end);
    if (collision_curTree == nullptr || start == nullptr || end <= start) return 1;
    // The walk keeps its place as a byte position in the area, so that an
    // offset is checked before any pointer is made from it.
    const ptrdiff_t size = end - start;
    ptrdiff_t at = (const u8*)collision_curTree - start;
    for (ptrdiff_t steps = size / (ptrdiff_t)sizeof(CollisionNode); steps > 0; steps--) {
        if (at < 0 || at > size - (ptrdiff_t)sizeof(CollisionNode)) return 1;
        const CollisionNode* n = (const CollisionNode*)(start + at);
        s32 offset = n->next;
        if (collision_nodeHolds(n, x, z)) {
            if (((u32)(u16)n->highY & bit) == 0) return 1;
            if (n->firstChild == 0) return 0;
            offset = n->firstChild;
        }
        if (offset == 0) return 1;
        at += offset;
    }
    return 1;
}

s32 levelfx_characterZoneBlocks(const Character* ch) {
    return levelfx_zoneBlocks((s16)(s32)ch->posX, (s16)(s32)ch->posZ, ch->zoneBits);
}

void levelfx_nextHighlight() {
    if (level_highlightIndex[0] == 0) return;
    s32 current = level_highlightIndex[1];
    for (s32 step = 1; step < HIGHLIGHT_SLOTS; step++) {
        s32 slot = (current + step) % HIGHLIGHT_SLOTS;
        if (characters[slot].flagsB & FLAGS_B_HIGHLIGHT) {
            level_highlightIndex[1] = (u8)slot;
            return;
        }
    }
}

s32 levelfx_scrollAttachment(Attachment* a, Character* owner) {
    float f = 0.0f;
    if (scroll_flag(owner) == 0) {
        a->state[0] = 0;
    } else {
        a->state[0] = 2;
        scroll_timer(owner) -= game_frameTime;
        if (scroll_timer(owner) < 0.0f) {
            scroll_flag(owner) = 0;
            return 1;
        }
        f = 1.0f - scroll_timer(owner) * scroll_rate(owner);
    }
    u32* w = attach_tileSizeCommand(a, 0);
    if (w == nullptr) return 0;
    s32 u = (s32)(w[0] >> 12 & 0xFFF);
    s32 s = (s32)(2.0f + 500.0f * f);
    s32 t = ((2 - u / 3) % ATTACH_SCROLL_T_WRAP + ATTACH_SCROLL_T_WRAP) % ATTACH_SCROLL_T_WRAP;
    w[0] = dl_word(DL_OP_TILE_SIZE, ((u32)s & ATTACH_SCROLL_S_MASK) << 12 | (u32)t);
    return 0;
}

void levelfx_ambientSound25(s32 slot) {
    if (level_ambientTimer != 0) {
        level_ambientTimer = (u8)(level_ambientTimer > game_frameTicks ? level_ambientTimer - game_frameTicks : 0);
        return;
    }
    if ((u32)slot >= CHARACTER_SLOTS) return;
    const Character* ch = &characters[slot];
    float x2 = ch->posX * ch->posX, z2 = ch->posZ * ch->posZ;
    if (x2 * x2 + z2 * z2 <= AMBIENT25_OUTSIDE) return;
    SoundGain g = {0, 0, 0, SOUND_CENTRE};
    sound_gainAt((s32)ch->posX, (s32)ch->posY, (s32)ch->posZ, 0x7FFF, AMBIENT25_NEAR, AMBIENT25_FAR, &g, 1);
    level_ambientTimer = (u8)(port_traced_random_next() | AMBIENT25_TIMER_TOP);
    s32 id = AMBIENT25_SOUND + (s32)math_randomBelow(AMBIENT25_SOUNDS);
    sound_play(id, AMBIENT25_VOLUME, g.pan, 0, 0);
}

s32 levelfx_noop(s32 x) { return x; }

// The level's feature test for a map: the level record's feature byte and
// the levels' own tests are game data the port does not hold, so no level
// has the feature.
s32 level_checkFeature(s32 map) {
    (void)map;
    port_left_out("level_checkFeature");
    return 0;
}
