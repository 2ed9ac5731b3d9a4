// What the characters of one kind share: the kind data and the head of the
// kind's behaviour block.
#pragma once

#include <cstddef>

#include "port.h"

// The 64-byte model definition (entry 0 of the kind data asset, path 17/kind).
// Its halfwords and the landing sound are big-endian in the ROM and native
// once loaded; the bytes stay.
struct CharacterKindData {
    s16 headAxisLength;  // 0: the head record's upward axis
    u16 kindWord;        // 2
    u8 formCount;        // 4: 0 one form, the kind itself
    u8 formList;         // 5: index into the game's table of form lists
    s16 baseValue;       // 6: copied as a float by character_setKind
    u8 bytes08[6];       // 8
    u16 radius;          // 14: sphere radius of the hit geometry
    s16 centreHeight;    // 16: centre of the view test and hit geometry
    u8 kindMode;         // 18
    u8 byte19;           // 19
    s16 topOffset;       // 20: offset length of the top point
    u8 byte22;           // 22
    u8 scriptByte;       // 23: read by a script command
    u8 bytes24[2];       // 24
    s16 baseSizes[6];    // 26: base sizes for character_setScale
    u8 headJoint;        // 38
    u8 topJoint;         // 39: joint of the top point
    u8 corpseFlags;      // 40
    u8 headLook;         // 41: non-zero: a head-look state
    u16 drawDistance;    // 42: default draw distance
    u8 drawBytes44[4];   // 44: drawing values
    s8 headAxisB;        // 48: the head record's axis length
    u8 bytes49[2];       // 49
    s8 bouncePercent;    // 51
    u32 landingSound;    // 52
    u8 extraForms;       // 56: extra forms behind the regular ones in the form list
    u8 kindDrawByte;     // 57
    u8 headAxisC;        // 58: the head record's axis length
    u8 eyeSet;           // 59: face eye set
    u8 mouthSet;         // 60: face mouth set
    u8 byte61;           // 61
    u16 drawValue62;     // 62: drawing value
};
static_assert(sizeof(CharacterKindData) == 64);
static_assert(offsetof(CharacterKindData, radius) == 14);
static_assert(offsetof(CharacterKindData, kindMode) == 18);
static_assert(offsetof(CharacterKindData, topOffset) == 20);
static_assert(offsetof(CharacterKindData, baseSizes) == 26);
static_assert(offsetof(CharacterKindData, drawDistance) == 42);
static_assert(offsetof(CharacterKindData, headAxisB) == 48);
static_assert(offsetof(CharacterKindData, landingSound) == 52);
static_assert(offsetof(CharacterKindData, mouthSet) == 60);
static_assert(offsetof(CharacterKindData, drawValue62) == 62);

// The 16 bytes at the start of a behaviour block (asset 15/kind); the kind's
// animation table (AnimationEntry) follows at offset 16. The words are offsets
// from the block; the loader makes the first three addresses.
struct CharacterBehaviourHeader {
    u32 scriptList;         // 0: ScriptListEntry run, offsets relative to the animation table
    u32 hitTable;           // 4: HitRecord array
    u32 reactionTable;      // 8: ReactionRecord array
    u32 reactionTableSize;  // 12: its size in bytes
};
static_assert(sizeof(CharacterBehaviourHeader) == 16);
static_assert(offsetof(CharacterBehaviourHeader, reactionTableSize) == 12);
