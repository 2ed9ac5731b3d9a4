// The cutscene fire.
#include "game/Effects/CutsceneFlame/cutsceneflame.h"

#include <cstdint>
#include <cstring>

#include "game/Effects/CharacterFlameThrower/characterflamethrower.h"
#include "game/core/timed_task.h"
#include "game/frontend/sprite.h"
#include "game/objects/burst_family.h"

namespace {

// Starts a character's flame thrower and, for variant 0, a fire with sparks at one fixed point.
// cutsceneflame_start makes one large ribbon burst and one spark burst at once, and creates a
// countdown task whose update adds smaller ribbon bursts. Both sizes of burst come from
// cutsceneflame_fire, so they share position, angles and look and differ only in size, speed and
// count.
const Vec3f CUTSCENEFLAME_POINT = {177.901749f, -13.388248f, -1708.023804f};

enum : s32 {
    SPARK_TEXTURE = 2982,
    SPARK_FORMAT_IA = 3,
    SPARK_SIZE_8BIT = 1,
};

// The sparks' one-frame 16 x 16 image.
const SpriteInfo sparkImage = {SPARK_TEXTURE, 1, 0, 16, 16, SPARK_FORMAT_IA, SPARK_SIZE_8BIT};

// The fire's particle-system burst; the update's bursts are smaller.
BurstRibbonAtParams cutsceneflame_fire(float sizeMin, float sizeRange, float speedMin, float speedRange,
                                        s16 countMin, s16 countRange) {
    BurstRibbonAtParams b;
    memset(&b, 0, sizeof b);
    b.position = CUTSCENEFLAME_POINT;
    b.halfWidthMin = sizeMin, b.halfWidthRange = sizeRange;
    b.gravityMin = 0.32f, b.gravityRange = 0.0f;
    b.speedMin = speedMin, b.speedRange = speedRange;
    b.countMin = countMin, b.countRange = countRange;
    // As 16 bits -75 becomes 65461, whose low byte 181 is the same angle in a 256-step turn.
    b.yawMin = (u16)-75, b.yawRange = 22;
    b.pitchMin = (u16)-38, b.pitchRange = 35;
    b.elementMin = 3, b.elementRange = 2;
    b.timerMin = 41, b.timerRange = 0;
    b.texture = 10, b.ribbonFlags = 40;
    const u32 words[6] = {1, 0, 0, 0, 0, 0};
    // Copies 24 bytes from steps onward, so this relies on six consecutive words being there.
    memcpy(&b.steps, words, sizeof words);
    b.brightness = 0xFF, b.alpha = 0xFF;
    return b;
}

}  // namespace

void cutsceneflame_start(Character* ch, s32 variant, s32 ownerTag) {
    // Without a character nothing starts, not even the fire at the fixed point.
    if (ch == nullptr) return;
    if (variant == 1) {
        flamethrower_create(ch, 2, ownerTag, 0);
        return;
    }
    if (variant != 0) return;
    flamethrower_create(ch, 1, ownerTag, 0);
    BurstRibbonAtParams fire = cutsceneflame_fire(3.0f, 3.0f, 9.0f, 8.0f, 8, 8);
    burst_particleSystemsAt(&fire, ownerTag);
    // The task keeps the owner tag; the update reads it back, so later bursts belong to the same
    // owner as the first.
    task_createSimple(CUTSCENEFLAME_FRAMES, -1, CUTSCENEFLAME_TASK_UPDATE, TASK_FLAG_COUNTDOWN, 0, 0, ownerTag, 0);
    BurstKind5Params s;
    memset(&s, 0, sizeof s);
    s.position = CUTSCENEFLAME_POINT;
    s.countMin = 6, s.countRange = 3;
    s.yawMin = (u16)-74, s.yawRange = 21;
    s.pitchMin = (u16)-38, s.pitchRange = 35;
    s.speedMin = 1285.0f, s.speedRange = 1149.0f;
    s.lifeMin = 14, s.lifeRange = 14;
    s.gravityMin = (u16)-61, s.gravityRange = 28;
    s.hookByte = 255, s.spriteFlags = 18;
    s.fadeMin = 6, s.fadeRange = 6;
    s.frameSpeed = 0;
    s.scaleAMin = 174, s.scaleARange = 115;
    s.scaleBMin = 115, s.scaleBRange = 135;
    s.image = (u32)(uintptr_t)&sparkImage;
    s.shade = 255, s.alpha = 255;
    burst_kind5SpritesFromRecord(&s, ownerTag, 1);
}

void cutsceneflame_update(TimedTask* task) {
    // Count 1 with range 2, against 8 and 8 at the start.
    BurstRibbonAtParams fire = cutsceneflame_fire(2.0f, 2.0f, 7.0f, 5.0f, 1, 2);
    burst_particleSystemsAt(&fire, task->ownerTag);
}
