// Level hooks of one effect file, each called from another module's table or
// pass: the conveyor level's per-frame scroll driven by three placements and
// its segment textures, the walk of the level's box tree that tells whether a
// point is blocked for a bit, the cycle through the characters that use the
// occlusion test, the scrolling texture of attachment handler 10, the
// ambient sound of level hook 25 and an empty hook.
#pragma once

#include "gfx/gfx_dl.h"
#include "port.h"

struct Attachment;
struct Character;

enum : s32 {
    LEVEL_SCROLL_PLACEMENTS = 3,
    LEVEL_SCROLL_FIRST_PLACEMENT = 59,  // placements 59, 60 and 61 drive segments 2, 3 and 4
    LEVEL_SCROLL_FIRST_SEGMENT = 2,
    LEVEL_SCROLL_COUNTER_MAX = 96,
};

// One counter per scroll placement (0..96); cleared by the level start.
extern u8 level_scrollSpeeds[LEVEL_SCROLL_PLACEMENTS];
// {active, current}: the cycle runs while active is non-zero; current is a
// character slot 0..24.
extern u8 level_highlightIndex[2];
// Ticks to the next ambient sound of level hook 25.
extern u8 level_ambientTimer;

// Level effect hook 7 (nothing when skip is non-zero).
void levelfx_conveyorScroll(s32 skip);
// The three segment commands of the conveyor level's scroll textures; returns
// the list after them.
DisplayListCommand* levelfx_segmentTextures(DisplayListCommand* gfx);
// 1 when the point is not blocked for `bit` by the boxes of collision area 0.
s32 levelfx_zoneBlocks(s32 x, s32 z, u32 bit);
// The same for the character's position with its zone bits.
s32 levelfx_characterZoneBlocks(const Character* ch);
// Moves the cycle on to the next character slot that uses the occlusion test.
void levelfx_nextHighlight();
// Attachment handler 10: scrolls the attachment's first tile while the
// owner's scroll runs; non-zero when the scroll has ended.
s32 levelfx_scrollAttachment(Attachment* a, Character* owner);
// Level effect hook 25 (slot: the character heard).
void levelfx_ambientSound25(s32 slot);
// An empty hook.
s32 levelfx_noop(s32 x);
// Nonzero when the level has its feature for the map (the feature byte and
// the levels' tests are game data the port does not hold: 0).
s32 level_checkFeature(s32 map);
