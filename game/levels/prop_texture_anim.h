// Props whose look changes without moving: texture frames cycled from a
// table, texture scrolls, offset and wobbling texture coordinates, a tile
// offset that follows another prop's height and a rolling shutter. They
// rewrite the prop's display list words or the texture coordinates of the
// vertex buffer of the frame being built.
#pragma once

#include <cstddef>

#include "game/core/prop.h"
#include "gfx/gfx_dl.h"
#include "port.h"

enum : s32 {
    PROP_TEXANIM_ROWS = 24,
    PROP_TEXANIM_LOOP = 1,
    PROP_TEXANIM_PINGPONG = 0,
    PROP_TEXANIM_ANY_MODEL = 255,
    PROP_TEXANIM_ANY_MAP = -1,
};

// One row of the texture animation table.
struct PropTextureAnimRow {
    const u16* textures;   // 0
    u8 frames;             // 4
    u8 model;              // 5: 255 any
    s8 map;                // 6: -1 any
    u8 step;               // 7: ticks per frame
    u8 mode;               // 8: PROP_TEXANIM_LOOP or PROP_TEXANIM_PINGPONG
    u8 pad9[3];            // 9
};
static_assert(sizeof(PropTextureAnimRow) == 12);
static_assert(offsetof(PropTextureAnimRow, frames) == 4);
static_assert(offsetof(PropTextureAnimRow, mode) == 8);

extern const PropTextureAnimRow PropTextureAnimTable[PROP_TEXANIM_ROWS];

// The first table row that fits the prop on the current map, or null.
const PropTextureAnimRow* prop_textureAnimRow(const Prop* prop);
// Advances the prop's texture frame. commandWord: 0 until the display list
// was searched, then the first and second set-texture-image indexes (low and
// high halves); frameWord: counter (low half) and direction (high half).
void prop_animateTextures(Prop* prop, u32* commandWord, u32* frameWord);
// The index of the first set-texture-image command of the list (0 when there
// is none); *second gets the index of the second one (0 none). The search
// stops at the end command and at the end of the heap block holding the list.
s32 dl_findTextureCommands(const DisplayListCommand* displayList, s32* second);
// The index of the first command with that opcode, or -1, bounded the same way.
s32 dl_findCommand(const DisplayListCommand* displayList, u32 opcode);
// The number of commands from the list to the end of the heap block that
// holds it; -1 when the list lies in no heap block (only its end command
// bounds a walk then).
s32 dl_commandsInBlock(const DisplayListCommand* displayList);

void prop_startTexScroll(Prop* prop);           // kind 53
void prop_updateScrollAnimated(Prop* prop);     // kind 25
void prop_offsetTexCoords(Prop* prop);
void prop_updateTexWobble(Prop* prop);          // kind 21
void prop_updateTexRotate(Prop* prop);          // kind 62
void prop_updateLinkedTexSway(Prop* prop);      // kind 20
void prop_updateWaterSurface(Prop* prop);       // kind 19

// A water surface's state (kind 19, in work0): the wave that raises its
// vertices, read by the texture sway of kind 20.
struct WaterSurfaceBlock {
    u16 phase;          // 0: the wave's phase (256 a byte angle)
    u16 speed;          // 2: its fall a tick
    float height;       // 4: the wave's height
    s32 scroll;         // 8: the texture scroll record
    u8 pulsePhase;      // 12: the alpha pulse's byte angle
    u8 pulseOffset;     // 13
    u8 pulse;           // 14: the alpha pulses
    u8 speedOffset;     // 15: phase offset of the speed wave
    u8 phases[1];       // 16: one a vertex
};
static_assert(offsetof(WaterSurfaceBlock, pulsePhase) == 12);
static_assert(offsetof(WaterSurfaceBlock, phases) == 16);

// One row of the texture sway table.
struct TexSwayRow {
    float followGain;     // 0
    float maxChange;      // 4: largest change of the sway speed a frame
    u16 sBase;            // 8
    u16 sGain;            // 10
    s8 phaseOffset;       // 12: byte angle
    u8 pad13;
    u16 tGain;            // 14
    u8 alphaOffset;       // 16: byte angle
    u8 alphaPhase;        // 17: running
    u8 pad18[2];
};
static_assert(sizeof(TexSwayRow) == 20);
extern TexSwayRow prop_texSwayTable[2];
void prop_updateTileFromHeight(Prop* prop);     // kind 26
void prop_updateShutter(Prop* prop);            // kind 37
void prop_updateCharacterTexShift(Prop* prop);  // kind 11
