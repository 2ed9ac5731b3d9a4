// The level descriptor: the small record of bytes and halfwords that sets up
// a map's environment, hooks, buffers, music and lighting.
#pragma once

#include <cstddef>

#include "port.h"

// Asset 2/21/map. Its halfwords are big-endian in the ROM and native once
// loaded; every other byte stays as the ROM has it.
struct LevelDescriptor {
    u16 nearDistance;       // 0x00: near distance of the projection when the colour set has -1 there
    u16 farDistance;        // 0x02: far distance, likewise
    u8 byte04;              // 0x04
    u8 fillRed;             // 0x05: background fill colour
    u8 fillGreen;           // 0x06
    u8 fillBlue;            // 0x07
    u8 skyKind;             // 0x08: 1 star field, 2 colour gradient, 4 environment texture set
    u8 envTextureSet;       // 0x09: asset 2/13/n
    u8 initIndex;           // 0x0A: per-level init function run by level_init
    u8 effectHook;          // 0x0B: per-frame effect hook
    u8 drawHookA;           // 0x0C
    u8 drawHookB;           // 0x0D
    u8 playerSettings;      // 0x0E
    u8 levelRule;           // 0x0F: per-frame level rule, 0 none
    u8 sunGlow;             // 0x10: entry of the level glow table
    u8 byte11;              // 0x11
    u8 secondCount;         // 0x12: halfwords in the descriptor's second block
    u8 landingDivisor;      // 0x13: landing effect gets 4096 / value when non-zero
    u8 hasHeightLimit;      // 0x14
    u8 byte15;              // 0x15
    s16 heightLimit;        // 0x16
    u16 soundEmitterCount;  // 0x18: 14-byte sound emitter records to allocate
    u16 jointCount;         // 0x1A: joints of the per-frame joint-matrix buffers
    u16 displayListSize;    // 0x1C: commands per frame display list; 0 means 8400, else + 400
    u16 word1E;             // 0x1E: no reader
    u8 byte20;              // 0x20
    u8 colourAnimFlags;     // 0x21: bit 0 scene blocks, bit 1 props, bit 2 per-key saved colours
    u8 bytes22[7];          // 0x22
    u8 viewPalette;         // 0x29
    u8 byte2A;              // 0x2A
    u8 dataBlockSelect;     // 0x2B: below 2 the first pair of ROM ranges, else the second
    s16 musicFirstSong;     // 0x2C: the music block, 0x2C to 0x39, read whole by the music code
    u16 musicSetting2;      // 0x2E
    u16 musicSetting3;      // 0x30
    s16 musicSecondSong;    // 0x32
    u16 musicSetting5;      // 0x34
    u16 musicSetting6;      // 0x36
    u8 musicMode;           // 0x38: 1 to 4
    u8 musicFlag;           // 0x39
    u16 envValueA;          // 0x3A: environment colour set 0
    u16 envValueB;          // 0x3C
    s16 envValueC;          // 0x3E: non-zero: characters use the level's light
    u16 envValueD;          // 0x40: 100 on use when B and D are both 0
    u8 envColour[4];        // 0x42: red, green, blue, alpha
    s8 envColourSet;        // 0x46: -1 set 0 with the per-frame rules, else a fixed set
    u8 bytes47[2];          // 0x47
    u8 characterHookA;      // 0x49
    u8 characterHookB;      // 0x4A: 0 none
    u8 preloadList;         // 0x4B: texture preload list, 0 none
};
static_assert(sizeof(LevelDescriptor) == 0x4C);
static_assert(offsetof(LevelDescriptor, secondCount) == 0x12);
static_assert(offsetof(LevelDescriptor, heightLimit) == 0x16);
static_assert(offsetof(LevelDescriptor, word1E) == 0x1E);
static_assert(offsetof(LevelDescriptor, musicFirstSong) == 0x2C);
static_assert(offsetof(LevelDescriptor, envValueD) == 0x40);
static_assert(offsetof(LevelDescriptor, envColour) == 0x42);
static_assert(offsetof(LevelDescriptor, preloadList) == 0x4B);
