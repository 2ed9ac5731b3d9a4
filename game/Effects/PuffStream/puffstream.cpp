// The joint puff streams' presets and creator.
#include "game/Effects/PuffStream/puffstream.h"

#include <cstring>

#include "game/characters/character.h"
#include "game/core/math_vec.h"
#include "port.h"
#include "port_ram.h"

// rise, rate, grey, capacity, joint, offset, life, fade delay, fade rate,
// start size, growth, drag, follow, frame step base and range, the ramps.
const PuffPreset PuffPresetTable[PUFF_PRESETS] = {
    {0.6f, 0.37f, 255, {}, 11, 22, {}, {0, 45, 0}, 255, 6, 18, {}, 4.0f, 0.4f, 0.3f, 1.0f, 0, 7, 2, 127, 2, 127},
    {0.6f, 0.37f, 255, {}, 11, 6, {}, {35, 27, 59}, 100, 6, 4, {}, 7.0f, 0.6f, 0.3f, 0.4f, 0, 32, 2, 127, 2, 127},
    {0.15f, 0.38f, 255, {}, 10, 15, {}, {-21, -12, 32}, 150, 16, 6, {}, 2.8f, 0.1f, 0.3f, 1.0f, 0, 5, 2, 127, 2, 127},
    {0.15f, 0.38f, 127, {}, 15, 4, {}, {-5.3f, -93, 39}, 150, 45, 7, {}, 6.2f, 0.17f, 0.3f, 0.5f, 0, 7, 2, 127, 2, 127},
    {0.15f, 0.38f, 127, {}, 15, 9, {}, {5.3f, -93, 39}, 150, 45, 7, {}, 6.2f, 0.17f, 0.3f, 0.5f, 0, 7, 2, 127, 2, 127},
};

GAME_BSS2 static u8 puff_presetReported;

ParticleSystem* psys_createSet3(Character* ch, s32 preset, s32 life, s32 timed, s32 ownerTag, s32 list) {
    if (ch == nullptr) return nullptr;
    if ((u32)preset >= PUFF_PRESETS) {
        if (!puff_presetReported) port_log("puff stream preset %d is past the %d presets: no stream\n", (int)preset, PUFF_PRESETS);
        puff_presetReported = 1;
        return nullptr;
    }
    const PuffPreset* p = &PuffPresetTable[preset];
    PuffStreamData d;
    memset(&d, 0, sizeof d);
    d.character = ch;
    d.characterId = ch->id;
    d.joint = p->joint;
    d.streamFlags = PUFF_TAIL_RAMP;
    d.offset = p->offset;
    d.rise = p->rise;
    d.rate = p->rate;
    d.drag = p->drag;
    d.growth = p->growth;
    d.startSize = p->startSize;
    d.follow = p->follow;
    d.grey = p->grey;
    d.startLife = p->startLife;
    d.fadeDelay = p->fadeDelay;
    d.fadeRate = p->fadeRate;
    d.frameStepBase = p->frameStepBase;
    d.frameStepRange = p->frameStepRange;
    d.presetIndex = (u8)preset;
    d.lastCharacterPosition = {ch->posX, ch->posY, ch->posZ};
    d.tailRampCount = p->tailRampCount, d.tailRampStep = p->tailRampStep;
    d.headRampCount = p->headRampCount, d.headRampStep = p->headRampStep;

    ParticleSystemTemplate t;
    memset(&t, 0, sizeof t);
    t.timer = (s16)life;
    t.flags = (u16)(PUFF_EMITTING | (timed ? PSYS_TIMED : 0));
    t.psClass = PUFF_CLASS;
    t.extraIndex = -1;
    t.capacity = (u8)p->capacity;
    if (ch->joints != nullptr) {
        mtx_localToWorld(&p->offset, &t.origin, (const FloatMatrix*)ch->joints + p->joint);
        d.lastEmission = t.origin;
        t.flags |= PUFF_POINT_FOUND;
    }
    ParticleSystem* s = psys_create(&t, PUFF_DATA_SIZE, PUFF_SIZE, PUFF_HANDLER_SET, PUFF_HANDLER_SET, PUFF_HANDLER_SET,
                                    0, 0, nullptr, ownerTag, list);
    if (s == nullptr) return nullptr;
    memcpy(s->extra, &d, sizeof d);
    return s;
}
