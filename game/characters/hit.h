// What a hit does.
#pragma once

#include <cstddef>

#include "port.h"

// One 40-byte hit record; a kind's hit table is an array of them.
struct HitRecord {
    u8 reactionCode;      // 0: bits 0..6; bit 7 wins over the default record's code
    u8 bytes01[3];        // 1
    u32 soundWord;        // 4: played at the victim
    u8 impactHandler;     // 8: 0 take the default record's
    u8 strikeTurn;        // 9
    u8 reach;             // 10
    u8 byte11;            // 11
    s16 strikeHeight;     // 12
    u8 strikeRadius;      // 14
    u8 damage;            // 15: bits 0..3 damage, bit 5 hit flag 2, bit 6 keep the victim's heading
    u8 victimTurn;        // 16
    u8 bytes17[3];        // 17
    float pushSpeed;      // 20
    float verticalSpeed;  // 24
    float gravity;        // 28
    u8 brake;             // 32: tenths, copied to reactionBrake
    u8 byte33;            // 33
    u8 guard;             // 34: with bit 7, guardTimer = bits 0..5
    u8 byte35;            // 35
    u16 flags;            // 36
    u8 bytes38[2];        // 38
};
static_assert(sizeof(HitRecord) == 40);
static_assert(offsetof(HitRecord, soundWord) == 4);
static_assert(offsetof(HitRecord, strikeHeight) == 12);
static_assert(offsetof(HitRecord, pushSpeed) == 20);
static_assert(offsetof(HitRecord, gravity) == 28);
static_assert(offsetof(HitRecord, brake) == 32);
static_assert(offsetof(HitRecord, flags) == 36);
