// Props whose mesh moves vertex by vertex: bushes that shake when set off,
// meshes morphed between keyframes read from the ROM, chain links that
// follow their neighbours' turning and a jelly that wobbles and sinks under a
// player. Each writes the vertex buffer of the frame being built (in world
// space, as the props with buffers of their own are drawn) from the model's
// vertices, keeping its state in a heap block held in a work word.
#pragma once

#include <cstddef>

#include "game/core/prop.h"
#include "port.h"

// One morph entry: the ROM block holding its keyframes and their count past
// the first (a keyframe is three signed 16-bit coordinates a vertex).
struct PropMorphEntry {
    u8 block;
    u8 frames;
};
static_assert(sizeof(PropMorphEntry) == 2);

// A ROM block: its start and end address in the ROM.
struct PropRomBlock {
    u32 start;
    u32 end;
};
static_assert(sizeof(PropRomBlock) == 8);

// The morph table and the ROM block table come with the game data; until
// they are set (pointer and count) no morph has keyframes.
extern const PropMorphEntry* prop_morphTable;
extern s32 prop_morphCount;
extern const PropRomBlock* prop_romBlocks;
extern s32 prop_romBlockCount;

enum : s32 {
    PROP_CHAIN_LINKS = 8,        // vertices a chain link moves
    PROP_JELLY_PRESSED = 1024,   // the jelly's counter from here on: pressed
    PROP_JELLY_HELD = 1056,      // pressed by a hard landing: stays pressed
    PROP_JELLY_PRESS = 1055,     // pressed by a plain landing: 31 frames
    PROP_JELLY_REACH = 3072,     // squared distance within which a player presses it
};

// The shaking bush's block (in work1): this header, then per vertex a phase
// byte (rounded up to 4 bytes), the offset, weight 1 and weight 2 (floats).
struct BushBlock {
    float amplitude;     // 0
    float envelope;      // 4
    float threshold;     // 8
    u8 phase;            // 12
    u8 speed;            // 13
    u8 active;           // 14
    u8 pad15;            // 15
    u32 commandWord;     // 16: the texture frames' words
    u32 frameWord;       // 20
};
static_assert(sizeof(BushBlock) == 24);
static_assert(offsetof(BushBlock, phase) == 12);

void prop_updateShakingBush(Prop* prop);   // kind 34
void prop_updateMorph(Prop* prop);         // kind 76
void prop_updateChainLink(Prop* prop);     // kind 13
void prop_updateJelly(Prop* prop);         // kind 82
