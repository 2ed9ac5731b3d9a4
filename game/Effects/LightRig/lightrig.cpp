// The rotating light rig: a task that owns six light effects and puts each where one of six rays from a turning
// star meets the world, brighter the further its ray travels.

#include "game/Effects/LightRig/lightrig.h"

#include <cstring>

#include "game/collision/collision_ray.h"
#include "game/core/math_convert.h"
#include "game/core/math_vec.h"
#include "game/core/object.h"
#include "game/core/timed_task.h"
#include "game/Effects/Light/light.h"
#include "game/Effects/Light/light_behaviours.h"
#include "game/particles/light_record.h"
#include "port/port_calltrace.h"

const float LightRigDirections[LIGHTRIG_LIGHTS][3] = {
    {0, 10, 0}, {0, -10, 0}, {10, 0, 0}, {-10, 0, 0}, {0, 0, 10}, {0, 0, -10},
};

static LightRigTaskData* lightrig_data(TimedTask* task) { return (LightRigTaskData*)task->data; }

// A light that ended on its own (its group's end message, its owner's, a
// list purge) is no longer among the live light effects: the rig forgets it
// instead of writing into a freed object.
static bool lightrig_lightLive(const LightEffect* e) { return object_isListed(&e->head, LIGHT_KIND); }

static void lightrig_forgetEnded(LightRigTaskData* r) {
    for (LightEffect*& e : r->lights)
        if (e != nullptr && !lightrig_lightLive(e)) e = nullptr;
}

void lightrig_update(TimedTask* task) {
    LightRigTaskData* r = lightrig_data(task);
    lightrig_forgetEnded(r);
    if (r->running & 1) return lightrig_sweep(task);
    for (LightEffect* e : r->lights)
        if (e != nullptr) e->light->off = 1;
}

void lightrig_sweep(TimedTask* task) {
    LightRigTaskData* r = lightrig_data(task);
    float dt = light_frameTime();
    for (s32 k = 0; k < 3; k++) r->angles[k] += dt * r->spin[k];
    FloatMatrix m;
    mtx_rotationDegrees(&m, r->angles[0], r->angles[1], r->angles[2]);
    m.m[3][0] = m.m[3][1] = m.m[3][2] = 0.0f;
    for (s32 i = 0; i < LIGHTRIG_LIGHTS; i++) {
        LightEffect* e = r->lights[i];
        if (e == nullptr) continue;
        const float* row = LightRigDirections[i];
        float dx, dy, dz;
        mtx_transformPoint(&m, &dx, &dy, &dz, row[0], row[1], row[2]);
        float x, y, z, distance;
        Light* l = e->light;
        if (!port_traced_cast_ray(r->origin[0], r->origin[1], r->origin[2], dx, dy, dz, nullptr, nullptr, &x, &y,
                                    &z, &distance, nullptr, nullptr, 0.0f)) {
            l->off = 1;
            continue;
        }
        l->x = (s16)math_truncToInt(x);
        l->y = (s16)math_truncToInt(y);
        l->z = (s16)math_truncToInt(z);
        l->off = 0;
        l->intensity = light_toByte(r->intensityFactor * distance);
    }
}

void lightrig_onMessage(TimedTask* task, void* data, s32 message) {
    LightRigTaskData* r = lightrig_data(task);
    switch (message) {
    case LIGHTRIG_MSG_SPIN: {
        float words[4];
        memcpy(words, data, sizeof words);
        memcpy(r->spin, words, sizeof r->spin);
        r->intensityFactor = words[3];
        return;
    }
    case LIGHTRIG_MSG_ON:
        if (data == r->placement) r->running |= 1;
        return;
    case LIGHTRIG_MSG_OFF:
        if (data == r->placement) r->running &= (u8)~1;
        return;
    case LIGHTRIG_MSG_STOP_TURNING: r->spin[0] = r->spin[1] = r->spin[2] = 0.0f; return;
    case LIGHTRIG_MSG_END: object_kill((ObjectHeader*)task); return;
    default: return;
    }
}

// The rig's lights end with it; one that ended first is left alone.
static void lightrig_killLights(TimedTask* task) {
    LightRigTaskData* r = lightrig_data(task);
    lightrig_forgetEnded(r);
    for (LightEffect*& e : r->lights) {
        if (e != nullptr) object_kill(&e->head);
        e = nullptr;
    }
}

// Ended as every other task kind ends: the kill row through the deferred
// kill, the delete row through the immediate free.
void lightrig_kill(TimedTask* task) {
    lightrig_killLights(task);
    task_kill(task);
}

void lightrig_delete(TimedTask* task) {
    lightrig_killLights(task);
    task_free(task);
}
