/*
 * Looks up a character's kind in a constant table of kind ranges and starts a joint trail with the
 * first matching row's numbers, passing the caller's timer, tag and list through unchanged.
 */
#include "game/objects/jointtrail_presets.h"

#include "game/characters/character.h"
#include "game/objects/objects_pending_impacts.h"

namespace {

enum : s32 {
    TRAIL_ALPHA_BASE = 100,
    TRAIL_ALPHA_RANGE = 155,
};

struct TrailRow {
    u8 firstKind, lastKind;
    u8 joint;
    Vec3f offset;  // in the joint's space
    float rateBase, rateRange;
    float gravityBase, gravityRange;
    float sizeBase, sizeRange;
    float groundChance;
    s16 lifeBase, lifeRange;
    u8 picker;
};

const TrailRow TRAIL_ROWS[] = {
    {0, 4, 15, {0, -6, 9}, 0.11055f, 0.35678f, -0.259f, 0.103f, 126.1f, 146.0f, 0.011f, 40, 0, 4},
    {16, 16, 5, {0, 12, 30}, 0.4f, 0.48718f, -0.655f, 0.302f, 350.6f, 206.7f, 0.006f, 25, 15, 4},
    {88, 88, 8, {0, -12, 24}, 0.11055f, 0.35678f, -0.259f, 0.103f, 126.1f, 146.0f, 0.011f, 40, 0, 4},
    {121, 121, 2, {0, 0, -91}, 0.11055f, 0.35678f, -0.259f, 0.103f, 124.0f, 176.2f, 0.011f, 50, 30, 2},
};

}  // namespace

TimedTask* burst_fxSpritesForCharacter(Character* ch, s32 timer, s32 ownerTag, s32 list) {
    if (ch == nullptr) return nullptr;
    for (const TrailRow& r : TRAIL_ROWS) {
        // Both ends of a range count: kind 3 takes the 0 to 4 row, while kind 5 matches no row and
        // falls through to the null return.
        if (ch->kind < r.firstKind || ch->kind > r.lastKind) continue;
        // The offset is passed by address, which stays valid because the table has static storage.
        return fxtask_jointTrail(ch, &r.offset, r.joint, timer, r.rateBase, r.rateRange, r.gravityBase,
                                 r.gravityRange, r.lifeBase, r.lifeRange, TRAIL_ALPHA_BASE, TRAIL_ALPHA_RANGE,
                                 r.sizeBase, r.sizeRange, r.groundChance, r.picker, ownerTag, list);
    }
    return nullptr;
}
