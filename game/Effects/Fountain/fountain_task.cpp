// The stream fountain task of a level prop.
#include "game/Effects/Fountain/fountain_task.h"

#include <cstring>

#include "game/Effects/DropletStream/dropletstream.h"
#include "game/core/math_random.h"
#include "game/core/math_trig.h"
#include "game/core/prop.h"
#include "game/objects/burst_family.h"
#include "port_calltrace.h"

enum : s32 { FOUNTAIN_TASK_TIMER = 300 };

// Row 0 is all zeros: it never sprays.
const FountainSprayRow fountain_sprayTable[FOUNTAIN_SPRAY_ROWS] = {
    {},
    {0.0f, 0.033f, 5, 15, 6.0f, 9.0f, -2.205f, 0.753f, 20.1f, 10.1f, 3, 4, 16, 9, 6, 42, 6, {0, 0}, 0.99f},
};

FountainTask* fountain_startForProp(Prop* prop, s32 sprayRow) {
    if (sprayRow < 0 || sprayRow >= FOUNTAIN_SPRAY_ROWS) return nullptr;
    TimedTask* t = task_create(FOUNTAIN_TASK_TIMER, -1, FOUNTAIN_TASK_UPDATE, -1, 0, FOUNTAIN_TASK_KIND,
                               sizeof(FountainTask) - sizeof(TimedTask), OBJECT_NO_OWNER, 0);
    if (t == nullptr) return nullptr;
    FountainTask* f = (FountainTask*)t;
    f->prop = prop;
    f->accumulator = 0.0f;
    f->sprayRow = (u8)sprayRow;
    f->pad49[0] = f->pad49[1] = f->pad49[2] = 0;
    return f;
}

// The cone burst record: the row's values and the fixed part.
static void fountain_burst(const FountainTask* f, const FountainSprayRow& row) {
    const Prop* prop = f->prop;
    const float length = (float)prop->vertexCount;  // the prop's size word after its position
    const s32 yaw = (s32)math_randomBelow(256);
    const s32 pitch = 64 - (s32)math_randomBelow(128);
    const float flat = math_cosByte((u32)pitch & 0xFF) * length;
    BurstSet8Params b;
    memset(&b, 0, sizeof b);
    b.position = {prop->position[0] + math_sinByte((u32)yaw & 0xFF) * flat,
                  prop->position[1] + math_sinByte((u32)pitch & 0xFF) * length,
                  prop->position[2] + math_cosByte((u32)yaw & 0xFF) * flat};
    b.countMin = row.countMin, b.countRange = row.countRange;
    b.floatAMin = row.widthMin, b.floatARange = row.widthRange;
    b.floatBMin = row.gravityMin, b.floatBRange = row.gravityRange;
    b.speedMin = row.speedMin, b.speedRange = row.speedRange;
    b.elementMin = row.pointsMin, b.elementRange = row.pointsRange;
    b.timerMin = row.timerMin, b.timerRange = row.timerRange;
    b.yawMin = 0, b.yawRange = 255;
    b.pitchMin = -63, b.pitchRange = 80;
    b.systemFlags = PSYS_TIMED;
    // The stream block: flags byte (fade and shrink) and primitive mode 2,
    // environment mode 3, the colour bytes c0..c8, render preset 1, the
    // geometry words, fade, shrink, and no motion step with behaviour 0.
    b.blockHalf = (u16)((DROPSTREAM_FADES | DROPSTREAM_SHRINKS) | 2 << 8);
    b.blockByte = 3;
    static const u8 colourAMin[4] = {180, 0, 0, 155}, colourARange[4] = {50, 100, 0, 100};
    memcpy(b.colourAMin, colourAMin, 4);
    memcpy(b.colourARange, colourARange, 4);
    memset(b.colourBMin, 255, 4);
    b.extraMin = 255;
    b.blockBytes[0] = 1;
    b.blockWords[0] = 0x200005;
    b.blockWords[1] = 0x60600;
    b.blockWords[2] = (s32)((u32)(u16)row.fadeStart | (u32)(u16)row.fadeStep << 16);
    b.blockHalf2 = row.shrinkStart;
    memcpy(&b.blockWord4, &row.shrinkFactor, 4);
    b.blockHalf3 = 0x00FF;  // motion step -1, behaviour step 0
    burst_particleSystemsInCone(&b, f->task.ownerTag, f->task.list);
}

void fountain_taskUpdate(TimedTask* task) {
    FountainTask* f = (FountainTask*)task;
    const FountainSprayRow& row = fountain_sprayTable[f->sprayRow < FOUNTAIN_SPRAY_ROWS ? f->sprayRow : 0];
    f->accumulator += row.rate + math_randomUnit() * row.randomRate;
    while (f->accumulator > 1.0f) {
        fountain_burst(f, row);
        f->accumulator -= 1.0f;
    }
}
