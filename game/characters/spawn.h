// Spawn records: where and how a level's characters come to life.
#pragma once

#include <cstddef>

#include "port.h"

// The flags word of a spawn record.
enum : u16 {
    SPAWN_FLAG_AGAIN = 1 << 0,        // may spawn again after its character is gone
    SPAWN_FLAG_DISTANCE_SHIFT = 1,    // bits 1 and 2: the distance class, and a fade-in
    SPAWN_FLAG_DISTANCE_MASK = 3,
    SPAWN_FLAG_UNSEEN = 1 << 3,       // spawns only while no view sees the place
    SPAWN_FLAG_AFTER_DEATH = 1 << 5,  // may spawn again after a death
};

enum : s16 {
    SPAWN_X_DISABLED = 32767,
};

// One 48-byte spawn record. The halfwords and words are big-endian in the ROM
// and native once loaded.
struct CharacterSpawnRecord {
    u16 flags;           // 0
    u8 used;             // 2: 1 used up
    u8 classId;          // 3
    u8 kind;             // 4: 255 none
    u8 byte05;           // 5
    s16 x;               // 6: 32767 disables the record
    s16 y;               // 8
    s16 z;               // 10
    u8 heading;          // 12: the high byte of a 16-bit angle
    u8 scriptId;         // 13
    u8 health;           // 14: low four bits
    u8 turnRate;         // 15
    u8 drawFlags;        // 16
    u8 zoneSetId;        // 17
    u8 byte18;           // 18
    u8 linkedProp;       // 19: low seven bits; bit 7 becomes the keep bit
    s16 linkedPropLift;  // 20
    u8 bytes22[2];       // 22
    u32 spawnFlags;      // 24: copied to flagsB
    u8 spawnByte28;      // 28
    u8 sightRange;       // 29
    u8 bytes30[2];       // 30
    float scaleX;        // 32
    float scaleY;        // 36
    u8 id;               // 40: 0 none
    u8 attachmentSet;    // 41: 1-based, 0 none
    u16 viewRadius;      // 42: 0 no visibility test
    u16 drawDistance;    // 44: 0 the kind's default, 1 none
    u8 modelKeepTime;    // 46: units of 30 frames, 255 never unload
    u8 lightSets;        // 47
};
static_assert(sizeof(CharacterSpawnRecord) == 48);
static_assert(offsetof(CharacterSpawnRecord, x) == 6);
static_assert(offsetof(CharacterSpawnRecord, heading) == 12);
static_assert(offsetof(CharacterSpawnRecord, linkedPropLift) == 20);
static_assert(offsetof(CharacterSpawnRecord, spawnFlags) == 24);
static_assert(offsetof(CharacterSpawnRecord, scaleX) == 32);
static_assert(offsetof(CharacterSpawnRecord, id) == 40);
static_assert(offsetof(CharacterSpawnRecord, viewRadius) == 42);
static_assert(offsetof(CharacterSpawnRecord, lightSets) == 47);
