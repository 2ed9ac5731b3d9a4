// The running spray: a character running fast through marked ground throws sprite particles from the edges of its
// footprint, from the back edge and from both sides, moving outwards and slightly up.

#include "game/Effects/Spray/spray.h"

#include <cstring>

#include "game/characters/character.h"
#include "game/core/math_random.h"
#include "game/core/math_trig.h"
#include "game/core/timed_task.h"
#include "port_calltrace.h"

void spray_footPoint(const Character* character, const Character* record, const Vec3f* direction,
                     const Vec3f* side, Vec3f* point, s32* angle) {
    *angle = (s32)(character->headingDeg * MATH_DEG_TO_BYTE_ANGLE - 128.0f);
    float e = 248.0f * math_randomUnit();
    float u = math_randomUnit() - 0.5f;
    Vec3f offset;
    if (e < 122.0f) {
        offset = {-31.5f * direction->x + 122.0f * u * side->x, 0.0f,
                  -31.5f * direction->z + 122.0f * u * side->z};
    } else if (e - 122.0f < 63.0f) {
        offset = {-61.0f * side->x + 63.0f * u * direction->x, 0.0f, -61.0f * side->z + 63.0f * u * direction->z};
        *angle += 64;
    } else {
        offset = {61.0f * side->x + 63.0f * u * direction->x, 0.0f, 61.0f * side->z + 63.0f * u * direction->z};
        *angle -= 64;
    }
    *point = {character->posX + offset.x, record->floorY, character->posZ + offset.z};
}

TimedTask* spray_start(Character* character) { return spray_startWith(character, OBJECT_NO_OWNER, 1); }

TimedTask* spray_startWith(Character* character, s32 ownerTag, s32 list) {
    TimedTask* task = task_create(SPRAY_TASK_TIMER, -1, SPRAY_TASK_UPDATE, -1, 0, SPRAY_TASK_KIND,
                                  sizeof(SprayTaskData), ownerTag, list);
    if (task == nullptr) return nullptr;
    SprayTaskData* d = (SprayTaskData*)task->data;
    memset(d, 0, sizeof *d);
    d->character = character;
    d->id = character->id;
    return task;
}

// The particles of one frame. They are thrown only while the character
// runs over the ground kind that its behaviour record marks, fast enough by
// its speed or its record's second speed; where those two lie is not known,
// so the character never sprays (as on any ground but the marked one).
void spray_emit(TimedTask*) { port_left_out("spray_emit"); }

void spray_update(TimedTask* task) {
    const SprayTaskData* d = (const SprayTaskData*)task->data;
    if (d->character->classId == 0 || d->character->id != d->id) {
        task->timer = -1;
        return;
    }
    spray_emit(task);
}

void spray_onMessage(TimedTask* task, void* data, s32 message) {
    SprayTaskData* d = (SprayTaskData*)task->data;
    task_handleRefMessage(data, message, (void**)&d->character, &d->id, task);
}
