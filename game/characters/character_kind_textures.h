// Animated surfaces of character kinds: tile scrolls in the shared kind
// display lists and cycled face sets, stepped once per frame.
#pragma once

#include "game/characters/character.h"
#include "port.h"

// The state of the texture animations, cleared at level start.
struct KindTextureState {
    float angles[2];   // 0: kind 36's two rotation angles, degrees
    s8 jitter;         // 8: kind 36's t jitter
    u8 counter;        // 9: kind 44's offset, 0 to 40
    s8 direction;      // 10: kind 44's step, +1 or -1 (1 after the clear)
    u8 phases[4];      // 11: kind 58's phase bytes
    u8 ticks;          // 15: kind 75's face tick counter
    u8 brightness;     // 16: kind 84's brightness
    u8 pad[7];
};
static_assert(sizeof(KindTextureState) == 24);
static_assert(offsetof(KindTextureState, direction) == 10);
static_assert(offsetof(KindTextureState, ticks) == 15);

extern KindTextureState character_kindTextureState;

void character_clearKindTextureState();
// Edits the tile-size command `command` of display list `list` of a loaded
// kind: sets its upper-left (s, t) when absolute, else moves it by (ds, dt)
// wrapping within the tile's extent.
void character_scrollTile(s32 kind, s32 command, s32 ds, s32 dt, s32 list, s32 absolute);
// Scrolls the texture coordinates of `count` vertices of the character's
// current form: this frame's buffer is written from the other one moved by
// the steps, each step wrapped back by its limit when the first vertex's
// coordinate is above the limit or negative. The first vertex is vertex 0, or
// the vertex whose index is word `block` of the kind's first model block.
void character_scrollVertexTexCoords(Character* ch, s32 block, s32 limitS, s32 limitT, s32 count, s32 stepS,
                                     s32 stepT);
// Rotates a group of the kind's vertex texture coordinates from its copy
// (left out: the centre's texture is not known); the IfAny form only for a
// kind with a copy.
void character_rotateKindTexCoords(s32 kind, s32 block, s32 group, float angle);
void character_rotateKindTexCoordsIfAny(s32 kind, s32 block, s32 group, float angle);
void character_animateKindTextures();
