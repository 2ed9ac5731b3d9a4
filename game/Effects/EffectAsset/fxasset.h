// Effect asset slots: twenty reference-counted lists of attachment points on
// a character's joints, loaded from the ROM when the first user asks and
// released three frames after the last user lets go (the heap's per-frame
// ageing), so display lists still pointing into them finish drawing.
#pragma once

#include <cstddef>

#include "port.h"

enum : s32 {
    FXASSET_SLOTS = 20,
    FXASSET_DIR = 2,
    FXASSET_SUBDIR = 9,
    FXASSET_RELEASE_TAG = 4,   // aged 4, 3, 2, then freed
};

// One record of an asset (big-endian in the ROM, converted on load).
struct EffectAssetPoint {
    u8 joint;          // 0
    u8 reserved[3];    // 1: not read
    float point[3];    // 4: in the joint's frame
};
static_assert(sizeof(EffectAssetPoint) == 16);
static_assert(offsetof(EffectAssetPoint, point) == 4);

struct EffectAssetSlots {
    u8 useCount[FXASSET_SLOTS];
    EffectAssetPoint* data[FXASSET_SLOTS];
    u16 recordCount[FXASSET_SLOTS];
};

extern EffectAssetSlots fxasset_slots;
extern const u16 EffectAssetRomNumbers[FXASSET_SLOTS];

void fxasset_acquire(s32 n);
void fxasset_release(s32 n);
