// The fixed sprite emitters and sprite groups that cutscenes, impacts, props
// and other effects start.
#include <cstring>

#include "game/characters/character.h"
#include "game/core/math_random.h"
#include "game/core/math_trig.h"
#include "game/core/math_vec.h"
#include "game/objects/frame_blocks.h"
#include "game/objects/spritefx.h"
#include "game/player/player_record.h"
#include "game/sound/sound_character.h"
#include "game/sound/sound_effects.h"
#include "port_calltrace.h"

namespace {

float byteSin(s32 a) { return math_cosByteWrapped(a - 64); }
float byteCos(s32 a) { return math_cosByteWrapped(a); }

using EmitterArgs = SpriteFxEmitterArgs;

SpriteFxEmitter* emit(const EmitterArgs& a, s32 ownerTag, s32 list) {
    return spritefx_createEmitterFrom(a, ownerTag, list);
}

// A pointer anchor: its high and low halves in anchorX and anchorY.
void setPointer(EmitterArgs& a, const void* p) {
    u32 v = (u32)(uintptr_t)p;
    a.anchor[0] = (s16)(v >> 16);
    a.anchor[1] = (s16)(v & 0xFFFF);
    a.anchor[2] = 0;
}

// An anchor on a character's joint through a row of the joint offset table.
void setJoint(EmitterArgs& a, s32 slot, s32 joint, s32 row) {
    a.character = slot;
    a.joint = joint;
    a.anchor[0] = row;
    a.flags = SPRITEFX_SQUARE | SPRITEFX_ANCHOR_SPEED;
}

}  // namespace

SpriteFxEmitter* spritefx_presetPointPuff(float* point, s32 life, s32 image, s32 ownerTag, s32 list) {
    EmitterArgs a;
    setPointer(a, point);
    a.flags = SPRITEFX_SQUARE | SPRITEFX_ANCHOR_F32;
    a.image = image;
    a.hook = 4;
    a.param[3] = a.param[4] = a.param[5] = 255;  // black to white
    a.param[7] = a.param[8] = 8;
    a.param[9] = 1;
    a.width = a.height = 341;
    a.widthRange = 341;
    a.life = life, a.interval = 4, a.spriteLife = 40;
    a.scatterXZ = 30, a.rise = 360, a.riseRange = 24;
    return emit(a, ownerTag, list);
}

SpriteFxEmitter* spritefx_presetCharacterGlow(s32 slot, s32 life, s32 ownerTag, s32 list) {
    if ((u32)slot >= CHARACTER_SLOTS || characters[slot].kind != 58) return nullptr;
    EmitterArgs a;
    setJoint(a, slot, 5, 5);
    a.image = 4, a.hook = 2, a.param[6] = 8;
    a.width = a.height = 292;
    a.life = life, a.interval = 2, a.spriteLife = 12;
    return emit(a, ownerTag, list);
}

SpriteFxEmitter* spritefx_presetPlayerSparkle(s32 player, s32 minGap, s32 ownerTag, s32 list) {
    if ((u32)player >= SPRITE_GATE_PLAYERS || spritefx_gates[player] < minGap) return nullptr;
    Player* pl = player_get(player);
    if (pl == nullptr || pl->character == nullptr) return nullptr;
    spritefx_gates[player] = 0;
    EmitterArgs a;
    setJoint(a, character_slotOf(pl->character), 12, 0);
    a.image = 4, a.hook = 2, a.param[6] = 0;
    a.width = a.height = 512;
    a.life = 30, a.interval = 8, a.spriteLife = 20;
    return emit(a, ownerTag, list);
}

SpriteFxEmitter* spritefx_presetSparkle(s32 slot, s32 life, s32 ownerTag, s32 list) {
    EmitterArgs a;
    setJoint(a, slot, 4, 2);
    a.image = 45, a.hook = 2, a.param[6] = 1;
    a.width = a.height = 80;
    a.life = life, a.interval = 4, a.spriteLife = 60;
    a.scatterXZ = a.scatterY = 10;
    a.trigger = 2;
    return emit(a, ownerTag, list);
}

SpriteFxEmitter* spritefx_presetSparklePair(s32 slot, s32 life, s32 spriteLife2, s32 trigger2, s32 ownerTag,
                                           s32 list) {
    EmitterArgs a;
    setJoint(a, slot, 1, 3);
    a.image = 43, a.hook = 2, a.param[6] = 2;
    a.width = a.height = 80;
    a.scatterXZ = a.scatterY = 4;
    a.life = life, a.interval = 4, a.spriteLife = 16;
    SpriteFxEmitter* first = emit(a, ownerTag, list);
    a.param[6] = 3;
    a.life = 7, a.interval = 5, a.spriteLife = spriteLife2;
    a.trigger = trigger2;
    emit(a, ownerTag, list);
    return first;
}

SpriteFxEmitter* spritefx_presetSmokePair(s32 x, s32 y, s32 z, s32 life, s32 soundLevel, s32 xSpeedHigh,
                                         s32 riseSpeed, s32 zSpeedHigh, s32 size, s32 sizeRange, s32 scatter,
                                         s32 subType1, s32 subType2, s32 ownerTag, s32 list) {
    (void)soundLevel;
    EmitterArgs a;
    a.anchor[0] = x, a.anchor[1] = y, a.anchor[2] = z;
    a.flags = SPRITEFX_SQUARE;
    a.image = 13, a.hook = 2;
    a.param[0] = xSpeedHigh, a.param[2] = zSpeedHigh;
    a.colour[0] = 103, a.colour[1] = 23, a.colour[2] = 13;
    a.env[0] = 0, a.env[1] = 18, a.env[2] = 0;
    a.width = a.height = size;
    a.widthRange = sizeRange;
    a.scatterXZ = scatter, a.scatterY = 20;
    a.rise = riseSpeed, a.riseRange = 200;
    a.life = life, a.spriteLife = 16;
    a.param[6] = subType1, a.interval = 0;
    SpriteFxEmitter* first = emit(a, ownerTag, list);
    a.param[6] = subType2, a.interval = 6;
    emit(a, ownerTag, list);
    sound_queue(7, x, y, z, 14000, 1000, 100, sound_fadeOutAfter, (u32)life, 0, 0, 0);
    return first;
}

SpriteFxEmitter* spritefx_presetBurst(s32 x, s32 y, s32 z, s32 laterGroup, s32 ownerTag, s32 list) {
    EmitterArgs a;
    a.anchor[0] = x, a.anchor[1] = y, a.anchor[2] = z;
    a.flags = SPRITEFX_SQUARE | SPRITEFX_BURST;
    a.image = 27, a.hook = 3;
    a.width = a.height = 1024;
    a.life = 2, a.interval = 0, a.perWave = 10, a.chance = 255, a.spriteLife = 15;
    a.burstSpeed = 90, a.burstRadius = 5;
    a.laterGroup = laterGroup;
    return emit(a, ownerTag, list);
}

SpriteFxEmitter* spritefx_presetSmokeAtCharacter(s32 slot, s32 life, s32 ownerTag, s32 list) {
    if ((u32)slot >= CHARACTER_SLOTS) return nullptr;
    Character* ch = &characters[slot];
    EmitterArgs a;
    a.image = 0, a.hook = 0;
    a.width = a.height = 170;
    a.widthRange = 170;
    a.life = life, a.interval = 4, a.spriteLife = 30;
    a.scatterXZ = 30, a.rise = 360, a.riseRange = 24;
    const bool player = ch->classId == 1;
    if (player) {
        a.character = slot;
        a.anchor[0] = 4;
        a.flags = SPRITEFX_SQUARE;
        a.joint = 25;
    } else {
        setPointer(a, &ch->posX);
        a.flags = SPRITEFX_SQUARE | SPRITEFX_ANCHOR_F32;
    }
    a.param[0] = 0;  // flame ramp
    SpriteFxEmitter* first = emit(a, ownerTag, list);
    if (player) a.joint = 27, a.anchor[0] = 4;
    a.param[0] = 8;  // smoke ramp
    emit(a, ownerTag, list);
    return first;
}

SpriteFxEmitter* spritefx_presetSplash(s32 x, s32 y, s32 z, s32 angle, s32 single, s32 ownerTag, s32 list) {
    float s = byteCos((s32)(math_randomStep() % 50));
    s32 heading = single != 0 ? angle & 255 : characters[0].heading & 255;
    s32 vx = (s32)(2.0f * s * byteCos(heading) * 256.0f), vz = (s32)(-2.0f * s * byteSin(heading) * 256.0f);
    if (single == 0) {
        EmitterArgs a;
        a.anchor[0] = x, a.anchor[1] = y, a.anchor[2] = z;
        a.image = 42, a.hook = 6;
        a.param[0] = (u8)((u32)vx >> 8), a.param[1] = (u8)vx, a.param[2] = (u8)((u32)vz >> 8), a.param[3] = (u8)vz;
        a.width = 512, a.height = 358;
        a.life = 20, a.interval = 1, a.spriteLife = 255;
        a.rise = -50, a.riseRange = 200;
        a.flags = SPRITEFX_SQUARE | SPRITEFX_BURST;
        a.burstSpeed = 50, a.burstRadius = 20;
        return emit(a, ownerTag, list);
    }
    spritefx_createSprite(x, y, z, 42, 0, 255, 255, 255, 0, 0, 0, 0, 6, (u8)((u32)vx >> 8), (u8)vx,
                          (u8)((u32)vz >> 8), (u8)vz, 0, 0, 0, 0, 0, 0, 512, 358, 255, -50, 0, 0, ownerTag, list);
    return nullptr;
}

void spritefx_sprayAt(s32 x, s32 y, s32 z, s32 count, s32 speed, s32 ownerTag, s32 list) {
    for (s32 i = 0; i < count; i++) {
        float dx, dy, dz;
        spritefx_randomDirection(SPRITEFX_UPPER_HALF, &dx, &dy, &dz);
        s32 vx = (s32)(speed * dx), vz = (s32)(speed * dz), rise = (s32)(2.0f * speed * dy);
        spritefx_createSprite(x, y, z, 47, 0, 255, 255, 255, 0, 255, 0, 0, 7, (u8)((u32)vx >> 8), (u8)vx,
                              (u8)((u32)vz >> 8), (u8)vz, 0, 0, 0, 0, 0, 0, 512, 512, 40, rise, 0, 0, ownerTag, list);
    }
}

void spritefx_alongOutline(const Vec3f* corners, s32 subType, s32 colourIndex, s32 countA, float centreX,
                           float centreZ, float scale, s32 countB, s32 ownerTag, s32 list) {
    static const u8 colours[3][3] = {{134, 106, 60}, {200, 190, 180}, {255, 210, 128}};
    static const s32 riseRanges[3] = {571, 130, 130};
    const s32 c = (u32)colourIndex < 3 ? colourIndex : 0;
    for (s32 edge = 0; edge < 4; edge++) {
        const Vec3f& a = corners[edge];
        const Vec3f& b = corners[(edge + 1) & 3];
        s32 n = (edge & 1) ? countB : countA;
        if (n <= 0) continue;
        float midX = (a.x + b.x) * 0.5f, midZ = (a.z + b.z) * 0.5f;
        s32 vx = (s32)(2.0f * (midX - centreX)), vz = (s32)(2.0f * (midZ - centreZ));
        for (s32 j = 0; j < n; j++) {
            float f = n > 1 ? (float)j / (float)(n - 1) : 0.0f;
            s32 sizeMod = (s32)(836.0f * scale), riseMod = (s32)(scale * riseRanges[c]);
            s32 size = (s32)(731.0f * scale) + (sizeMod != 0 ? (s32)math_randomBelow((u32)sizeMod) : 0);
            s32 life = 15 + (s32)(port_traced_random_next() & 31);
            s32 rise = (s32)(143.0f * scale) + (riseMod != 0 ? (s32)math_randomBelow((u32)riseMod) : 0);
            spritefx_createSprite((s32)(a.x + (b.x - a.x) * f), (s32)(a.y + (b.y - a.y) * f),
                                  (s32)(a.z + (b.z - a.z) * f), 13, 0, colours[c][0], colours[c][1], colours[c][2], 0,
                                  0, 0, 0, 2, (u8)((u32)vx >> 8), (u8)vx, (u8)((u32)vz >> 8), (u8)vz, 0, 0, subType,
                                  0, 0, 0, size, size, life, rise, 0, 0, ownerTag, list);
        }
    }
}
